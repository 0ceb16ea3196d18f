// Feeds arbitrary bytes, as a received text, to the link finder: links lie in
// the text, in order, without overlap, their character positions agree with
// their bytes, and each is a web or mail address taken from the text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "VyrSDK/MessagingService/UI/conversations/ChatLinks.h"

namespace {
long fuzzCharsBefore(const std::string& text, size_t byte) {
    long n = 0;
    for (size_t i = 0; i < byte; ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++n;
    return n;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    size_t lastEnd = 0;
    for (const auto& link : findChatLinks(text)) {
        if (link.byteLength == 0 || link.byteStart < lastEnd || link.byteStart + link.byteLength > text.size())
            __builtin_trap();
        lastEnd = link.byteStart + link.byteLength;
        if (link.charStart != fuzzCharsBefore(text, link.byteStart) ||
            link.charStart + link.charLength != fuzzCharsBefore(text, lastEnd))
            __builtin_trap();
        const std::string shown = text.substr(link.byteStart, link.byteLength);
        for (char c : shown)
            if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F) __builtin_trap();
        std::string lowered = shown;
        for (size_t k = 0; k < lowered.size() && lowered[k] != ':'; ++k)
            if (lowered[k] >= 'A' && lowered[k] <= 'Z') lowered[k] = char(lowered[k] - 'A' + 'a');
        const bool web = link.url.rfind("http://", 0) == 0 || link.url.rfind("https://", 0) == 0;
        const bool mail = link.url == "mailto:" + shown;
        if (!mail && !(web && (link.url == lowered || link.url == "http://" + shown))) __builtin_trap();
    }
    return 0;
}
