/*
 * Models one bar item and builds the button that represents it when there is no custom view. The
 * fields hold the truth: makeView copies them into a new button once and keeps it, and later
 * setters update both the field and that button. A tap on the button comes back through trigger,
 * which decides whether the action runs. Changes to the custom view, title, image or tint also
 * call the change callback, so that the bar can lay itself out again.
 */
#include "platform/kit/ui/BarButtonItem.h"

#include "platform/kit/ui/Button.h"

namespace kit {

BarButtonItem::BarButtonItem(std::shared_ptr<View> customView) : customView_(std::move(customView)) {}

BarButtonItem::BarButtonItem(std::string title, BarButtonItemStyle style, Action action)
    : title_(std::move(title)), style_(style), action_(std::move(action)) {}

BarButtonItem::BarButtonItem(std::shared_ptr<Image> image, BarButtonItemStyle style, Action action)
    : image_(std::move(image)), style_(style), action_(std::move(action)) {}

BarButtonItem::BarButtonItem(BarButtonSystemItem item, Action action)
    : isSystem_(true), system_(item), action_(std::move(action)) {
    if (item == BarButtonSystemItem::Done) style_ = BarButtonItemStyle::Done;
}

void BarButtonItem::setCustomView(std::shared_ptr<View> v) {
    // A button made earlier is kept; it stands for the item again if the custom view is later set
    // to null.
    customView_ = std::move(v);
    changed();
}

void BarButtonItem::setTitle(std::string t) {
    title_ = std::move(t);
    // The button is stored as a plain View, hence the cast. Before makeView has run the cast gives
    // null, and the title waits in the field until the button is made.
    if (auto b = std::dynamic_pointer_cast<Button>(button_)) b->setTitle(title_, ControlState::Normal);
    changed();
}

void BarButtonItem::setImage(std::shared_ptr<Image> i) {
    image_ = std::move(i);
    if (auto b = std::dynamic_pointer_cast<Button>(button_)) b->setImage(image_, ControlState::Normal);
    changed();
}

void BarButtonItem::setEnabled(bool e) {
    enabled_ = e;
    if (auto b = std::dynamic_pointer_cast<Button>(button_)) b->setEnabled(e);
    // A custom view takes part only if it is a Control; other views keep their own state. The
    // change callback is not called for this.
    if (auto c = std::dynamic_pointer_cast<Control>(customView_)) c->setEnabled(e);
}

void BarButtonItem::setTintColor(Color c) {
    tint_ = c;
    if (button_) button_->setTintColor(c);
    changed();
}

void BarButtonItem::trigger() {
    if (customView_ || !enabled_ || !action_) return;
    // The action may drop the last outside reference to this item, for example by replacing the
    // bar's items, so a reference is held until it returns. This requires the item to be owned by
    // a shared_ptr; otherwise shared_from_this throws.
    auto keep = shared_from_this();
    action_(*this);
}

std::string BarButtonItem::systemTitle(BarButtonSystemItem item) {
    switch (item) {
        case BarButtonSystemItem::Done: return "完成";
        case BarButtonSystemItem::Cancel: return "取消";
        case BarButtonSystemItem::Edit: return "编辑";
        case BarButtonSystemItem::Save: return "存储";
        case BarButtonSystemItem::Add: return "+";
        case BarButtonSystemItem::FlexibleSpace:
        case BarButtonSystemItem::FixedSpace: return "";
        case BarButtonSystemItem::Compose: return "✎";
        case BarButtonSystemItem::Reply: return "↩";
        case BarButtonSystemItem::Action: return "⇪";
        case BarButtonSystemItem::Organize: return "▤";
        case BarButtonSystemItem::Bookmarks: return "☰";
        case BarButtonSystemItem::Search: return "⌕";
        case BarButtonSystemItem::Refresh: return "↻";
        case BarButtonSystemItem::Stop: return "✕";
        case BarButtonSystemItem::Camera: return "◉";
        case BarButtonSystemItem::Trash: return "删除";
        case BarButtonSystemItem::Play: return "▶";
        case BarButtonSystemItem::Pause: return "❚❚";
        case BarButtonSystemItem::Rewind: return "◀◀";
        case BarButtonSystemItem::FastForward: return "▶▶";
        case BarButtonSystemItem::Undo: return "撤销";
        case BarButtonSystemItem::Redo: return "重做";
    }
    // Reached only for a value outside the enumeration, since the switch returns for every named
    // item.
    return "";
}

std::shared_ptr<View> BarButtonItem::view() const { return customView_ ? customView_ : button_; }

std::shared_ptr<View> BarButtonItem::makeView() {
    if (customView_) return customView_;
    // Returning the same button keeps its place in the bar and avoids attaching a second tap
    // handler.
    if (button_) return button_;
    auto b = std::make_shared<Button>(ButtonType::System);
    const std::string text = isSystem_ ? systemTitle(system_) : title_;
    if (!text.empty()) b->setTitle(text, ControlState::Normal);
    if (image_) b->setImage(image_, ControlState::Normal);
    b->titleLabel()->setFont(style_ == BarButtonItemStyle::Done ? Font::boldSystem(17) : Font::system(17));
    // Runs after the style's font is set so that the plus sign's larger size wins.
    if (isSystem_ && system_ == BarButtonSystemItem::Add) b->titleLabel()->setFont(Font::system(28));
    b->setEnabled(enabled_);
    if (tint_) b->setTintColor(*tint_);
    // The item owns the button and the button owns this handler, so a strong reference here would
    // form a cycle and neither would be freed.
    std::weak_ptr<BarButtonItem> weak = weak_from_this();
    b->addTarget([weak](Control&) {
        if (auto self = weak.lock()) self->trigger();
    }, ControlEvent::TouchUpInside);
    b->sizeToFit();
    // Sized after title, image and font are in place, because the fit depends on them. A narrow
    // result is widened to 30 with its height kept: 18 by 34 becomes 30 by 34.
    if (b->frame().width() < 30) b->setFrame(Rect(0, 0, 30, b->frame().height()));
    button_ = b;
    return button_;
}

void BarButtonItem::changed() {
    if (onChange_) onChange_();
}

}  // namespace kit
