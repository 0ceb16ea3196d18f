/*
 * One table of emoji and codes drives both directions of the conversion, the panel's list and the
 * single-face test. Each conversion copies the text and runs one replacement pass over it per
 * table entry, so the cost grows with the text length times the table size.
 */
#include "VyrSDK/MessagingService/UI/conversations/ConvertToCommonEmoticonsHelper.h"

#include <array>

#include "VyrSDK/MessagingService/UI/conversations/Emoji.h"

namespace {

// Each code has one "[" at its start and one "]" at its end, so no code contains or overlaps
// another and the order of the passes does not change the result. A new code must keep that form.
// The array size must match the entries: a surplus slot would hold an empty code.
constexpr std::array<ConvertToCommonEmoticonsHelper::Face, 35> kFaces = {{
    {0x1F60A, "[):]"},  {0x1F603, "[:D]"},  {0x1F609, "[;)]"},  {0x1F62E, "[:-o]"}, {0x1F60B, "[:p]"},
    {0x1F60E, "[(H)]"}, {0x1F621, "[:@]"},  {0x1F616, "[:s]"},  {0x1F633, "[:$]"},  {0x1F61E, "[:(]"},
    {0x1F62D, "[:'(]"}, {0x1F610, "[:|]"},  {0x1F607, "[(a)]"}, {0x1F62C, "[8o|]"}, {0x1F606, "[8-|]"},
    {0x1F631, "[+o(]"}, {0x1F385, "[<o)]"}, {0x1F634, "[|-)]"}, {0x1F615, "[*-)]"}, {0x1F637, "[:-#]"},
    {0x1F62F, "[:-*]"}, {0x1F60F, "[^o)]"}, {0x1F611, "[8-)]"}, {0x1F496, "[(|)]"}, {0x1F494, "[(u)]"},
    {0x1F319, "[(S)]"}, {0x1F31F, "[(*)]"}, {0x1F31E, "[(#)]"}, {0x1F308, "[(R)]"}, {0x1F60D, "[({)]"},
    {0x1F61A, "[(})]"}, {0x1F48B, "[(k)]"}, {0x1F339, "[(F)]"}, {0x1F342, "[(W)]"}, {0x1F44D, "[(D)]"},
}};

// Replaces every occurrence of `from` in `text`, left to right, never
// rescanning what was put in. UTF-8 is self-synchronising and both sides are
// whole characters, so no other character is ever split.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    std::string out;
    size_t pos = 0;
    for (size_t hit; (hit = text.find(from, pos)) != std::string::npos; pos = hit + from.size()) {
        out.append(text, pos, hit - pos);
        out.append(to);
    }
    // pos is still 0 only when nothing was found, so the text stays as it is without a copy.
    if (pos == 0) return;
    out.append(text, pos, std::string::npos);
    text = std::move(out);
}

}  // namespace

std::span<const ConvertToCommonEmoticonsHelper::Face> ConvertToCommonEmoticonsHelper::panelFaces() {
    return kFaces;
}

std::string ConvertToCommonEmoticonsHelper::convertToCommonEmoticons(std::string_view text) {
    std::string result(text);
    for (const auto& face : kFaces) ReplaceAll(result, Emoji::emojiWithCode(face.codePoint), face.code);
    return result;
}

// A code the user typed by hand turns into an emoji too, as nothing marks where a code came from.
std::string ConvertToCommonEmoticonsHelper::convertToSystemEmoticons(std::string_view text) {
    std::string result(text);
    for (const auto& face : kFaces) ReplaceAll(result, face.code, Emoji::emojiWithCode(face.codePoint));
    return result;
}

// The whole text is compared, so two emoji in a row or an emoji with a space after it give false.
bool ConvertToCommonEmoticonsHelper::stringIsFace(std::string_view text) {
    for (const auto& face : kFaces)
        if (text == Emoji::emojiWithCode(face.codePoint)) return true;
    return false;
}
