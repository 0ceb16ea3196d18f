#pragma once
// The application layer's toolbox: stateless operations for small, recurring
// questions and chores. The operations at the end of the class (device
// tests, text measurement, the alert, the shaded background, image scaling,
// dialling) need the screen, the views and the system's address opening:
// they are defined in BaseUtilViews.cpp, part of vyr_app_base, so vyr_app_core
// stays free of the user-interface layer.
//
// Protocol-data files live in Documents/protocl/temp, one "<name>.dat" per
// name. Names are refused (false or nothing, with a log line) when they could
// leave that folder.

#include <memory>
#include <optional>
#include <string>

#include "app/core/LocationCoordinate2D.h"
#include "platform/kit/graphics/Font.h"
#include "platform/kit/graphics/Geometry.h"
#include "platform/kit/graphics/Image.h"
#include "platform/kit/runtime/Value.h"

namespace kit {
class View;
}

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

    // ---- with the user interface (BaseUtilViews.cpp, in vyr_app_base)

    // Device tests, from the main screen and the device. A device that cannot
    // tell its idiom counts as a phone.
    static bool isDeviceiPhone();
    // The main screen is exactly 480 points high.
    static bool isDeviceiPhone4();
    // A phone (or no idiom) whose main screen is more than 480 points high.
    static bool isDeviceiPhone5();
    // The main screen's scale is exactly 2.
    static bool isDeviceRetina();

    // The text's bounding size within (width, 20), not rounded.
    static kit::Size returnSizeFromString(const std::string& text, const kit::Font& font, double width);

    // A gradient from white to light grey-blue with rounded corners, inserted
    // under everything the view shows, and a black shadow `shadowHeight` below.
    // Each call adds a new pair of layers; they keep the bounds of the moment.
    static void drawShadow(kit::View& view, double shadowHeight);
    static void drawShadow(kit::View& view, double shadowHeight, double cornerRadius);

    // A system alert with the title, the message, no delegate and the one button "确定".
    static void alertWithTitle(const std::string& title, const std::string& message);

    // Drawn into a new image of exactly `size` at scale 1, stretched.
    static std::shared_ptr<kit::Image> scaleToSize(const kit::Image& image, kit::Size size);
    // The same with the image's size times `scale`.
    static std::shared_ptr<kit::Image> scaleImage(const kit::Image& image, float scale);

    // Dials "tel:" with the sanitized number; whether the system opened it.
    static bool phoneWithNumber(const std::optional<std::string>& number);
    // Opens "telprompt://<number>" with the number as given.
    static void callAndBack(const std::string& number);
    // Dials "tel:<number>" through a web view; the platform has none, so it
    // only logs (the dialling addresses are the phone's).
    static void callAndBackWeb(const std::string& number);
};
