#pragma once
// Emoji travel in text messages as short bracketed ASCII codes ("[):]" for 😊):
// texts are converted to codes before sending and back to emoji for display.
// Only the panel's 35 emoji are converted; everything else passes unchanged.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

class ConvertToCommonEmoticonsHelper {
public:
    struct Face {
        uint32_t codePoint;
        std::string_view code;
    };
    // The panel's emoji with their codes, in panel order.
    static std::span<const Face> panelFaces();

    // Every panel emoji in `text` replaced by its code.
    static std::string convertToCommonEmoticons(std::string_view text);
    // Every code in `text` replaced by its emoji.
    static std::string convertToSystemEmoticons(std::string_view text);
    // True when `text` is exactly one panel emoji.
    static bool stringIsFace(std::string_view text);
};
