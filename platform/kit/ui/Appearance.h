#pragma once
// Class-wide style settings: what the start-up sets for every bar of a class
// (optionally only inside a container of some class), read by the bars when
// they lay out and paint. An entry for the class inside one of the view's
// containers (nearest first) wins over the plain entry. Class names are the
// unqualified names ("NavigationBar", "BaseNavigationController") and match
// exactly. Main thread only.

#include <any>
#include <optional>
#include <string>
#include <vector>

#include "platform/kit/graphics/Color.h"
#include "platform/kit/graphics/Font.h"
#include "platform/kit/graphics/Geometry.h"

namespace kit {

class View;

// Title text attributes; unset parts keep the bar's defaults.
struct TextAttributes {
    std::optional<Font> font;
    std::optional<Color> color;
    std::optional<Color> shadowColor;
    Size shadowOffset{0, 0};
};

// Keys and the type each value has.
namespace AppearanceKey {
inline constexpr char TintColor[] = "tintColor";                                // Color
inline constexpr char BarTintColor[] = "barTintColor";                          // Color
inline constexpr char BackgroundImage[] = "backgroundImage";                    // shared_ptr<Image>
inline constexpr char ShadowImage[] = "shadowImage";                            // shared_ptr<Image>
inline constexpr char TitleTextAttributes[] = "titleTextAttributes";            // TextAttributes
inline constexpr char SelectedTitleTextAttributes[] = "selectedTitleTextAttributes";  // TextAttributes
inline constexpr char TitleVerticalPositionAdjustment[] = "titleVerticalPositionAdjustment";  // double
inline constexpr char BackButtonBackgroundImage[] = "backButtonBackgroundImage";  // shared_ptr<Image>
inline constexpr char BackButtonTitlePositionAdjustment[] = "backButtonTitlePositionAdjustment";  // Point
inline constexpr char SelectionIndicatorImage[] = "selectionIndicatorImage";    // shared_ptr<Image>
inline constexpr char SelectedImageTintColor[] = "selectedImageTintColor";      // Color
}  // namespace AppearanceKey

class Appearance {
public:
    struct Entry {
        std::string className;
        std::string container;  // empty: everywhere
        std::string key;
        std::any value;
    };

    static void set(const std::string& className, const std::string& key, std::any value,
                    const std::string& container = "");
    // The entry set for exactly this class, key and container.
    static const std::any* find(const std::string& className, const std::string& key, const std::string& container = "");
    // What applies inside the given containers (nearest first).
    static const std::any* lookup(const std::string& className, const std::string& key,
                                  const std::vector<std::string>& containers);
    template <class T>
    static std::optional<T> value(const std::string& className, const std::string& key,
                                  const std::vector<std::string>& containers = {}) {
        const std::any* a = lookup(className, key, containers);
        if (!a) return std::nullopt;
        if (const T* v = std::any_cast<T>(a)) return *v;
        return std::nullopt;
    }
    // The class names of the views above `view` and of the controllers that own them, nearest first.
    static std::vector<std::string> containersOf(const View& view);
    static const std::vector<Entry>& entries();
    // Counts changes, so a bar can tell that its style may have changed since it last looked.
    static unsigned long generation();
    // Tests: forget every setting.
    static void reset();
};

}  // namespace kit
