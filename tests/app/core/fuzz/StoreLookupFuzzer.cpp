// The store look-up's reply, whatever bytes arrive: read without a crash, and
// a result only when it names an application and a text version; comparing
// that version with the running one is ordered whatever its text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/core/VersionCheckReply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    auto result = VersionCheckReply::firstResult(body);
    if (!result) return 0;
    auto version = result->find("version");
    if (result->find("bundleId") == result->end() || version == result->end() || !version->second.isText())
        std::abort();
    const std::string& v = version->second.asText();
    // Never both newer and older: the comparison is a strict order.
    if (VersionCheckReply::isNewer(v, "1.0") && VersionCheckReply::isNewer("1.0", v)) std::abort();
    if (!v.empty() && VersionCheckReply::isNewer(v, v)) std::abort();
    VersionCheckReply::isWebLink(v);
    return 0;
}
