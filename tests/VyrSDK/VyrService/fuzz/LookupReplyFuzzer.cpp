// Feeds arbitrary bodies to the look-up reply reader.
#include <cstddef>
#include <cstdint>
#include <string>

#include "VyrSDK/VyrService/NSGetServerByHttp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kit::HttpResponse r;
    r.ok = true;
    r.status = 200;
    r.body.assign(reinterpret_cast<const char*>(data), size);
    NSGetServerByHttp lookup;
    (void)lookup.GetServerDataFromHttp(r);
    return 0;
}
