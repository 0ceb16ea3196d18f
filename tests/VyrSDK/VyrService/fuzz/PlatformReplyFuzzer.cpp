// Feeds arbitrary bytes to the platform reply reader and the parsers that read
// lists out of it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "VyrSDK/VyrService/Internal/PlatformReply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PlatformReply r;
    if (!r.Read(std::string_view(reinterpret_cast<const char*>(data), size))) return 0;
    // Every key a platform reply is read for.
    for (const char* key :
         {"nodeNameList", "nodeIdList", "activeList", "cameraCountList", "cameraOnlineCountList", "cameraIdList",
          "cameraNameList", "transpondIPList", "transpondPortList", "expiredList", "userNameList", "nickList",
          "headList", "tipIdList", "tipKindIdList", "tipKindNameList", "tipGroupIdList", "tipTitleList",
          "tipDatetimeList", "userId", "transpondPort", "transpondIP", "uploadUrl", "enableList", "userName",
          "password", "status"}) {
        std::vector<std::string> list = r.List(key);
        for (size_t i = 0; i < list.size() + 2; ++i) (void)TextNumber(ListEntry(list, i));
        (void)SaturateToInt32(r.Number(key));
        (void)r.Text(key);
    }
    return 0;
}
