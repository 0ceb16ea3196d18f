#pragma once
// A button of a navigation bar: a custom view, a title, an image or a system
// item. The bar makes a button for the ones without a custom view; a custom
// view handles its own touches (the item's action is not sent for it).

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/kit/graphics/Image.h"
#include "platform/kit/ui/View.h"

namespace kit {

// As the phone numbers them.
enum class BarButtonSystemItem {
    Done, Cancel, Edit, Save, Add, FlexibleSpace, FixedSpace, Compose, Reply, Action, Organize, Bookmarks,
    Search, Refresh, Stop, Camera, Trash, Play, Pause, Rewind, FastForward, Undo, Redo
};
enum class BarButtonItemStyle { Plain, Bordered, Done };

class BarButtonItem : public std::enable_shared_from_this<BarButtonItem> {
public:
    using Action = std::function<void(BarButtonItem& sender)>;

    BarButtonItem() = default;
    explicit BarButtonItem(std::shared_ptr<View> customView);
    BarButtonItem(std::string title, BarButtonItemStyle style, Action action = nullptr);
    BarButtonItem(std::shared_ptr<Image> image, BarButtonItemStyle style, Action action = nullptr);
    BarButtonItem(BarButtonSystemItem item, Action action = nullptr);

    std::shared_ptr<View> customView() const { return customView_; }
    void setCustomView(std::shared_ptr<View> v);
    const std::string& title() const { return title_; }
    void setTitle(std::string t);
    std::shared_ptr<Image> image() const { return image_; }
    void setImage(std::shared_ptr<Image> i);
    bool isSystemItem() const { return isSystem_; }
    BarButtonSystemItem systemItem() const { return system_; }
    BarButtonItemStyle style() const { return style_; }
    void setStyle(BarButtonItemStyle s) { style_ = s; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool e);
    int tag() const { return tag_; }
    void setTag(int t) { tag_ = t; }
    // Width for a fixed space, and a minimum for the others (0: fit).
    double width() const { return width_; }
    void setWidth(double w) { width_ = w; }
    // The colour of the item's own button; unset, it takes the bar's tint.
    std::optional<Color> tintColor() const { return tint_; }
    void setTintColor(Color c);
    const Action& action() const { return action_; }
    void setAction(Action a) { action_ = std::move(a); }
    // Sends the action (not for a custom view, nor when disabled).
    void trigger();

    // The text a system item shows ("+" for Add); empty for the spaces.
    static std::string systemTitle(BarButtonSystemItem item);
    // The view that stands for the item in a bar: its custom view or the button the bar made.
    std::shared_ptr<View> view() const;
    // Used by the bar: makes (once) the button for an item without a custom view.
    std::shared_ptr<View> makeView();
    // Told when something shown changes (the bar lays itself out again).
    void setOnChange(std::function<void()> f) { onChange_ = std::move(f); }

private:
    void changed();
    std::shared_ptr<View> customView_;
    std::shared_ptr<View> button_;
    std::string title_;
    std::shared_ptr<Image> image_;
    bool isSystem_ = false;
    BarButtonSystemItem system_ = BarButtonSystemItem::Done;
    BarButtonItemStyle style_ = BarButtonItemStyle::Plain;
    bool enabled_ = true;
    int tag_ = 0;
    double width_ = 0;
    std::optional<Color> tint_;
    Action action_;
    std::function<void()> onChange_;
};

}  // namespace kit
