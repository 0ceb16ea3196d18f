/*
 * Holds small stateless helpers: empty and null tests, texts for the age of a moment, a file store
 * for protocol data and phone number checks. The protocol operations that take a name get their
 * path from one helper, which yields nothing for a name it refuses, so they stop before touching
 * the disk. Removing the whole folder takes no name and skips that step.
 */
#include "app/core/BaseUtil.h"

#include <cstdio>
#include <cstring>

#include "app/core/NSDateFormatterCategory.h"
#include "app/core/SafePath.h"
#include "platform/kit/runtime/Log.h"
#include "platform/kit/storage/AppHome.h"
#include "platform/kit/storage/FileManager.h"
#include "platform/kit/text/Format.h"
#include "platform/kit/text/Regex.h"
#include "platform/kit/text/Strings.h"

namespace {

std::string protocolFolder() { return kit::format("%@/%@/%@", kit::AppHome::documentsPath(), "protocl", "temp"); }

// The file of a name, or nothing (logged) when the name could leave the folder.
std::optional<std::string> protocolFile(const std::string& name) {
    // An empty name is turned away without a log line; one that fails the component test is logged
    // in printable form.
    if (BaseUtil::isEmpty(name)) return std::nullopt;
    if (!SafePath::isSafeComponent(name)) {
        kit::log("protocol data refused the name \"%s\"", SafePath::printable(name).c_str());
        return std::nullopt;
    }
    return kit::format("%@/%@", protocolFolder(), kit::format("%@.dat", name));
}

// Length in UTF-16 units, as the platform counts the characters of a text.
size_t utf16Length(const std::string& text) {
    size_t units = 0;
    // Counted from the lead bytes alone. A three-byte Chinese character adds 1; a four-byte emoji
    // passes both tests and adds 2, its surrogate pair.
    for (unsigned char c : text) {
        if ((c & 0xC0) != 0x80) ++units;  // a lead byte starts a character
        if ((c & 0xF8) == 0xF0) ++units;  // beyond the basic plane: two units
    }
    return units;
}

}  // namespace

bool BaseUtil::isEmpty(const std::optional<std::string>& text) { return !text || text->empty(); }

bool BaseUtil::isEmptyOrNull(const kit::Value* value) {
    if (!value || value->isNull()) return true;
    // The type is checked first, so a number such as 0 is never read as a text and counts as not
    // empty.
    return value->isText() && isEmptyOrNull(value->asText());
}

bool BaseUtil::isEmptyOrNull(const std::optional<std::string>& text) {
    return !text || kit::trimWhitespaceAndNewlines(*text).empty();
}

bool BaseUtil::isNull(const kit::Value* value) { return !value || value->isNull(); }

bool BaseUtil::isEmptyLoction(const std::optional<std::string>& text) {
    return isEmpty(text) || kit::intValue(*text) == 0;
}

bool BaseUtil::emptyLocation(const std::optional<LocationCoordinate2D>& location) {
    if (!location) return true;
    auto blank = [](double degrees) { return degrees == -180 || degrees == 0; };
    return blank(location->latitude) || blank(location->longitude);
}

std::string BaseUtil::intervalSinceNow(const std::string& text) {
    kit::Date moment = NSDateFormatterCategory::defaultDateFormatter().dateFromString(text).value_or(kit::Date{0});
    // Each figure is rounded by itself: 90 minutes is 1.5 hours and reads "2小时前", and 59 minutes
    // 40 seconds reads "60分钟前". A moment still ahead gives negative seconds and falls into the
    // minutes case.
    double seconds = kit::Date::now().timeIntervalSince(moment);
    double hours = seconds / 3600;
    double days = seconds / 86400;
    std::string result;
    if (hours < 1) result = kit::format("%.0f分钟前", seconds / 60);
    if (hours > 1 && days < 1) result = kit::format("%.0f小时前", hours);
    if (days > 1) result = kit::format("%.0f天前", days);
    return result;
}

std::string BaseUtil::timesFrom(const std::optional<std::string>& text) {
    // A bare "yyyy-MM-dd" has 10 units and is unknown; the full form has 19 and goes on.
    if (isEmpty(text) || utf16Length(*text) <= 14) return "未知";
    return intervalSinceNow(*text);
}

bool BaseUtil::saveProtocolData(const kit::Data& data, const std::string& name) {
    auto file = protocolFile(name);
    if (!file) return false;
    // Needed before every write, since removeCacheData takes the folder away.
    kit::FileManager::createDirectory(protocolFolder());  // a failure shows in the write
    return kit::FileManager::writeFileAtomically(*file, std::span<const uint8_t>(data));
}

std::optional<kit::Data> BaseUtil::readProtocolData(const std::string& name) {
    auto file = protocolFile(name);
    if (!file) return std::nullopt;
    return kit::FileManager::readFile(*file);
}

bool BaseUtil::isExistProtocolData(const std::string& name) {
    auto file = protocolFile(name);
    // The refused name is tested first, so `*file` is never read when it is empty.
    return file && kit::FileManager::fileExists(*file);
}

bool BaseUtil::removeCacheItem(const std::string& name) {
    auto file = protocolFile(name);
    return file && kit::FileManager::removeItem(*file);
}

bool BaseUtil::removeCacheData() { return kit::FileManager::removeItem(protocolFolder()); }

bool BaseUtil::isMobileNumber(const std::string& text) {
    // Compiled once, on the first call. Each pattern is anchored at both ends and takes 1 plus
    // either two digits and eight more, or three digits and seven more. Separators are not
    // skipped, so a number with hyphens, which sanitizedPhoneNumberFromString keeps, matches none.
    static const kit::Regex plans[] = {
        kit::Regex(R"(^1(3[0-9]|5[0-35-9]|8[025-9])\d{8}$)"),
        kit::Regex(R"(^1(34[0-8]|(3[5-9]|5[017-9]|8[278])\d)\d{7}$)"),
        kit::Regex(R"(^1(3[0-2]|5[256]|8[56])\d{8}$)"),
        kit::Regex(R"(^1((33|53|8[09])[0-9]|349)\d{7}$)"),
    };
    for (const auto& plan : plans)
        if (plan.matches(text)) return true;
    return false;
}

std::optional<std::string> BaseUtil::sanitizedPhoneNumberFromString(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    static constexpr std::string_view kKept = "1234567890-+";
    std::string kept;
    // Bytes of multi-byte characters are never ASCII, so filtering bytes is safe.
    for (char c : *text)
        if (kKept.find(c) != std::string_view::npos) kept.push_back(c);
    // "+86 (10) 12-34" becomes "+861012-34". A text with none of the kept characters gives an
    // empty text, not an absent one.
    return kept;
}

void BaseUtil::getContactsNew() {}

void BaseUtil::getContacts() {}

void BaseUtil::getAllPictures() {}

void BaseUtil::testFileContent(const char* path) {
    if (!path) return;
    FILE* file = std::fopen(path, "r");
    if (!file) return;
    char line[100];
    // fgets takes at most 99 bytes and adds a NUL, so a line of 250 characters arrives as 99, 99
    // and 52 plus its line end.
    while (std::fgets(line, sizeof line, file)) {
        // Cut the line end only: a piece may be empty (a line starting with NUL)
        // or be the unfinished part of a long line.
        size_t length = std::strlen(line);
        if (length > 0 && line[length - 1] == '\n') line[length - 1] = '\0';
    }
    std::fclose(file);
}
