/*
 * Builds the edit menu from scratch each time it is shown. setMenuVisible first removes the menu
 * that is up, then puts a row of buttons on a shield covering the alert level, so the items and
 * the target rectangle have to be set before the call that shows it. Taps come back through the
 * shared controller, which removes the shield together with its buttons. The pasteboard forwards
 * to a store while one is installed.
 */
#include "platform/kit/ui/MenuController.h"

#include <algorithm>

#include "platform/kit/graphics/Font.h"
#include "platform/kit/ui/Animation.h"
#include "platform/kit/ui/Button.h"
#include "platform/kit/ui/Window.h"

namespace kit {

namespace {

// Covers the alert level so that a touch beside the menu hides it instead of reaching the
// screen below, as the phone's menu does.
class MenuShield : public View {
public:
    explicit MenuShield(const Rect& frame) : View(frame) {}
    std::function<void()> onTouch;
    void touchesBegan(const Touches&) override {
        // The callback makes the controller drop its reference to this shield, so the member could
        // be destroyed during the call; the local copy keeps the callable alive.
        if (auto f = onTouch) f();
    }
};

}  // namespace

MenuController& MenuController::shared() {
    static MenuController menu;
    return menu;
}

void MenuController::setTargetRect(const Rect& rect, const View& view) {
    target_ = rect;
    targetView_ = std::const_pointer_cast<View>(std::static_pointer_cast<const View>(view.shared_from_this()));
}

bool MenuController::isMenuVisible() const { return menu_ && menu_->window(); }

void MenuController::setMenuVisible(bool visible, bool animated) {
    AnimationLog::record("menu", animated);
    if (menu_) {
        menu_->removeFromSuperview();
        menu_.reset();
    }
    auto view = targetView_.lock();
    // The old menu is gone by now, so a request that cannot be met, such as one whose target view
    // has died, leaves no menu up.
    if (!visible || !view || !view->window() || items_.empty()) return;
    auto window = view->sharedWindow();
    auto level = window->alertLevel();
    const Rect target = view->convertRect(target_, level.get());

    auto shield = std::make_shared<MenuShield>(level->bounds());
    shield->onTouch = [] { MenuController::shared().setMenuVisible(false, true); };
    std::vector<std::shared_ptr<Button>> buttons;
    double width = 0;
    for (size_t i = 0; i < items_.size(); ++i) {
        auto b = std::make_shared<Button>(ButtonType::Custom);
        b->setTitle(items_[i].title, ControlState::Normal);
        b->setTitleColor(Color::white(), ControlState::Normal);
        b->titleLabel()->setFont(Font::system(14));
        const double w = std::max(52.0, b->sizeThatFits(Size{}).width + 24);
        b->setFrame(Rect(width, 0, w, kItemHeight));
        auto action = items_[i].action;
        b->addTarget(
            [action](Control&) {
                MenuController::shared().setMenuVisible(false, false);
                if (action) action();
            },
            ControlEvent::TouchUpInside);
        width += w;
        buttons.push_back(b);
    }
    auto bar = std::make_shared<View>(Rect(0, 0, width, kItemHeight));
    bar->setBackgroundColor(Color::rgba(0.1, 0.1, 0.1, 0.9));
    bar->layer().setCornerRadius(6);
    bar->setClipsToBounds(true);
    for (auto& b : buttons) bar->addSubview(b);
    const Rect bounds = level->bounds();
    // A 104-point bar in 320-point bounds with the target's middle at 300 would start at 248 and
    // is held at 212. The inner max keeps the upper limit from falling below 4 for a very wide
    // bar, as std::clamp requires.
    double x = std::clamp(target.midX() - width / 2, 4.0, std::max(4.0, bounds.width() - width - 4));
    // Above the target when there is room under the status bar, else below it.
    double y = target.minY() - kItemHeight - 6;
    // A target from 60 to 80 gives y = 18, so the bar goes below it, to 86.
    if (y < 24) y = std::min(target.maxY() + 6, bounds.height() - kItemHeight);
    bar->setFrame(Rect(x, y, width, kItemHeight));
    shield->addSubview(bar);
    level->addSubview(shield);
    menu_ = shield;
}

Pasteboard& Pasteboard::general() {
    static Pasteboard board;
    return board;
}

std::string Pasteboard::string() const { return store_ ? store_->string() : text_; }

void Pasteboard::setString(std::string text) {
    if (store_) store_->setString(text);
    else text_ = std::move(text);
}

}  // namespace kit
