#pragma once
// The application layer's toolbox: stateless operations for small, recurring
// questions and chores. This header holds the operations that need no user
// interface. The device tests, text measurement, the alert, the shaded
// background, image scaling and dialling belong to the same class but need
// the screen, the views and the system's address opening: they join it with
// the user-interface layer, defined in their own source file of vyr_app.
//
// Protocol-data files live in Documents/protocl/temp, one "<name>.dat" per
// name. Names are refused (false or nothing, with a log line) when they could
// leave that folder.

#include <optional>
#include <string>

#include "app/LocationCoordinate2D.h"
#include "platform/kit/runtime/Value.h"

class BaseUtil {
public:
    // Empty and null tests. "Absent" is std::nullopt or nullptr; "the null
    // object" is a kit::Value that isNull().
    // Absent, or no characters at all (white space counts as content).
    static bool isEmpty(const std::optional<std::string>& text);
    // Absent, the null object, or a text that is empty once white space and
    // line ends are trimmed. Any other value (a number) is not empty.
    static bool isEmptyOrNull(const kit::Value* value);
    static bool isEmptyOrNull(const std::optional<std::string>& text);
    // Absent or the null object; an empty text is not null.
    static bool isNull(const kit::Value* value);
    // isEmpty, or a text whose integer value is 0 ("0", "0.7", "abc").
    static bool isEmptyLoction(const std::optional<std::string>& text);
    // Absent, or a latitude or longitude of exactly -180 or 0.
    static bool emptyLocation(const std::optional<LocationCoordinate2D>& location);

    // How long ago "yyyy-MM-dd HH:mm:ss" was, in Chinese: minutes below one
    // hour, hours below one day, else days ("%.0f"); the empty text at exactly
    // one hour or one day. A text that does not parse counts as 1970.
    static std::string intervalSinceNow(const std::string& text);
    // "未知" for an absent, empty or short (14 characters or fewer) text, else intervalSinceNow.
    static std::string timesFrom(const std::optional<std::string>& text);

    // Protocol-data files.
    static bool saveProtocolData(const kit::Data& data, const std::string& name);
    static std::optional<kit::Data> readProtocolData(const std::string& name);
    static bool isExistProtocolData(const std::string& name);
    static bool removeCacheItem(const std::string& name);
    // Removes the folder "temp" with everything in it; "protocl" stays.
    static bool removeCacheData();

    // Phone numbers.
    // The whole text is one of the mainland mobile number plans (11 digits from 1).
    static bool isMobileNumber(const std::string& text);
    // Only the characters of "1234567890-+", in their order; absent stays absent.
    static std::optional<std::string> sanitizedPhoneNumberFromString(const std::optional<std::string>& text);

    // Address book and photo library readers. The platform has neither, so
    // they read nothing (they kept nothing anyway).
    void getContactsNew();
    void getContacts();
    static void getAllPictures();

    // Reads a file line by line into a 100-byte buffer and keeps nothing.
    static void testFileContent(const char* path);
};
