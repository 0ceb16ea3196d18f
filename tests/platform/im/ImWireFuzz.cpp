// Fuzz target: bytes as if from the messaging server, fed to the client's
// frame reader and its event checks and decoding, without a socket. Nothing
// may crash; a message the checks let through must decode without throwing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/im/Connection.h"
#include "platform/im/WireEvent.h"
#include "platform/im/WireJson.h"
#include "platform/im/WireMessage.h"

namespace {

bool onEvent(const nlohmann::json& ev) {
    if (im::checkEvent(ev)) return false;
    static const std::filesystem::path files = "/nonexistent/im-fuzz/files";  // paths are made, never opened
    std::string name = im::wire::text(ev, "ev");
    nlohmann::json list = nlohmann::json::array();
    if (name == "message") list.push_back(ev["message"]);
    if (name == "offline") list = ev["messages"];
    for (const auto& m : list) {
        if (im::checkMessage(m)) continue;  // refused alone
        try {
            im::messageFromWire(m, "alice", files);
        } catch (const std::exception&) {
            std::abort();  // the checks and the decoding disagree
        }
    }
    im::pushOptionsFromJson(im::wire::object(ev, "options"));
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    im::Connection conn(onEvent, nullptr, nullptr);
    // Two reads, split where the first byte says: frames cut anywhere.
    size_t cut = size > 0 ? data[0] % (size + 1) : 0;
    auto bytes = reinterpret_cast<const char*>(data);
    if (conn.receive(bytes, cut)) conn.receive(bytes + cut, size - cut);
    return 0;
}
