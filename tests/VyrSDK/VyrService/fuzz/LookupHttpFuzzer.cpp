// Feeds arbitrary bytes as the look-up service's HTTP response, as a connection
// would deliver them (in pieces whose sizes the input's first byte picks), then
// reads a complete reply as the sign-in does.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "VyrSDK/VyrService/NSGetServerByHttp.h"
#include "platform/kit/net/HttpResponseParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t piece = size_t(data[0] % 64) + 1;
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    size_t left = size - 1;
    // Small bounds, so that the fuzzer reaches them.
    kit::HttpResponseParser parser(256, 1024);
    while (left > 0 && parser.state() == kit::HttpResponseParser::State::Incomplete) {
        size_t n = std::min(piece, left);
        parser.feed(bytes, n);
        bytes += n;
        left -= n;
    }
    if (parser.finish() != kit::HttpResponseParser::State::Complete) return 0;
    if (parser.body().size() > 1024) __builtin_trap();
    kit::HttpResponse r;
    r.ok = true;
    r.status = parser.status();
    r.body = parser.body();
    NSGetServerByHttp lookup;
    (void)lookup.GetServerDataFromHttp(r);
    return 0;
}
