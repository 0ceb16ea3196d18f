#pragma once
// The edit menu: one shared bar of item buttons (copy, delete, ...) that points
// at a rectangle of a view and stands in the window's alert level above it
// (below it when there is no room). A tap on an item hides the menu, then runs
// the item's action; a touch anywhere else only hides it. The pasteboard beside
// it holds one text (the desktop's clipboard while a desktop window is open).
// Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/kit/ui/View.h"

namespace kit {

struct MenuItem {
    std::string title;
    std::function<void()> action;
};

class MenuController {
public:
    static constexpr double kItemHeight = 36;

    static MenuController& shared();

    const std::vector<MenuItem>& menuItems() const { return items_; }
    void setMenuItems(std::vector<MenuItem> items) { items_ = std::move(items); }
    // The rectangle the menu points at, in `view`'s coordinates (held weakly).
    void setTargetRect(const Rect& rect, const View& view);
    bool isMenuVisible() const;
    void setMenuVisible(bool visible, bool animated);
    // The bar while it shows (its buttons carry the items' titles).
    std::shared_ptr<View> menuView() const { return menu_; }

private:
    std::vector<MenuItem> items_;
    Rect target_;
    std::weak_ptr<View> targetView_;
    std::shared_ptr<View> menu_;
};

// Where the pasteboard keeps its text: the process's own memory unless a front end installs
// the desktop's clipboard.
class PasteboardStore {
public:
    virtual ~PasteboardStore() = default;
    virtual std::string string() = 0;
    virtual void setString(const std::string& text) = 0;
};

class Pasteboard {
public:
    static Pasteboard& general();
    std::string string() const;
    void setString(std::string text);
    bool hasString() const { return !string().empty(); }
    // nullptr: the in-process store again (what it held before is kept there).
    void setStore(std::shared_ptr<PasteboardStore> store) { store_ = std::move(store); }

private:
    std::string text_;
    std::shared_ptr<PasteboardStore> store_;
};

}  // namespace kit
