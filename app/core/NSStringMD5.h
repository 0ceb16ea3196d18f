#pragma once
// The text category "MD5".

#include <string>
#include <string_view>

class NSStringMD5 {
public:
    // MD5 (RFC 1321) of the text's UTF-8 bytes up to the first NUL, as 32
    // lower-case hexadecimal digits.
    static std::string md5(std::string_view text);
};
