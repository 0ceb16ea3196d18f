// Feeds arbitrary bytes to the pinyin conversion: as UTF-8 (damaged or not)
// and as GB 18030 bytes walked directly. The key holds only ASCII.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "VyrSDK/MessagingService/UI/contacts/ChineseToPinyin.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (const auto& key : {ChineseToPinyin::pinyinFromChineseString(bytes).value_or(""),
                            ChineseToPinyin::keyFromGb18030(bytes)}) {
        for (char c : key)
            if (static_cast<unsigned char>(c) >= 0x80) __builtin_trap();
    }
    char title = ChineseToPinyin::sortSectionTitle(bytes);
    if (title != '#' && (title < 'A' || title > 'Z')) __builtin_trap();
    return 0;
}
