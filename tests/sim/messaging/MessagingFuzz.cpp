// Fuzz target: arbitrary bytes from a client, cut into frames and handled as
// requests of a signed-in user. Nothing may crash; refusals are fine.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "sim/messaging/MessagingState.h"
#include "sim/messaging/WireFrame.h"
#include "tests/support/TempFolder.h"

namespace {
sim::messaging::MessagingState& state() {
    // The folder goes when the run ends, after the state (made after it).
    static vyrtest::TempFolder folder;
    static std::unique_ptr<sim::messaging::MessagingState> s = [] {
        auto st = std::make_unique<sim::messaging::MessagingState>(folder.path());
        st->createAccount("alice", "pw");
        st->createAccount("bob", "pw");
        return st;
    }();
    return *s;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    sim::messaging::FrameCutter cutter;
    cutter.feed(reinterpret_cast<const char*>(data), size);
    sim::messaging::WireFrame frame;
    for (int i = 0; i < 16 && cutter.next(frame) == sim::messaging::FrameCutter::Status::Frame; ++i) {
        auto req = nlohmann::json::parse(frame.json, nullptr, false);
        if (req.is_discarded() || !req.is_object() || !req.contains("op") || !req["op"].is_string()) continue;
        sim::messaging::Effects fx;
        std::string out;
        try {
            state().handle("alice", req["op"].get<std::string>(), req, frame.binary, out, fx);
        } catch (const sim::messaging::OpFailure&) {
        }
        for (auto& [user, ev] : fx.events) state().keepForLater(user, ev);
        // Bob reads and acknowledges, so the inbox stays small across runs.
        std::vector<int64_t> seqs;
        for (const auto& ev : state().takePending("bob"))
            if (ev.value("ev", "") == "offline")
                for (const auto& m : ev["messages"]) seqs.push_back(m["seq"].get<int64_t>());
        state().acknowledge("bob", seqs);
    }
    return 0;
}
