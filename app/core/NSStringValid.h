#pragma once
// The text category "Valid".

#include <string_view>

class NSStringValid {
public:
    // True when the text is one or more characters, all in U+4E00 to U+9FA5.
    static bool isChinese(std::string_view text);
};
