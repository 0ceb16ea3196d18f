/*
 * Builds one table row from views and arranges them by cell style, accessory, editing state and
 * delete button. Setters swap a subview and ask for a new layout; layoutSubviews then works out
 * every position from the current state, so the order in which setters were called does not matter
 * to it. Highlight and selection take a shorter path: refreshSelection puts a background under the
 * content or takes it away at once. Two small private views draw the accessory pictures and the
 * editing controls. Before a cell serves another row, prepareForReuse clears the state that
 * belonged to the old one.
 */
#include "platform/kit/ui/TableViewCell.h"

#include <algorithm>
#include <cmath>

#include "platform/kit/graphics/Path.h"
#include "platform/kit/ui/Control.h"

namespace kit {

namespace {

constexpr double kCellMargin = 15;
const Color kDetailGrey = Color::rgb255(142, 142, 147);
const Color kMarkGrey = Color::rgb255(199, 199, 204);
const Color kBlue = Color::rgb255(0, 122, 255);
const Color kRed = Color::rgb255(255, 59, 48);
const Color kSelectedGrey = Color::white(0.85, 1);

// The picture of an accessory type: a chevron, a tick, an info circle.
class AccessoryMark : public View {
public:
    explicit AccessoryMark(TableViewCellAccessoryType type) : View(Rect(0, 0, 22, 22)), type_(type) {
        setUserInteractionEnabled(false);
    }
    TableViewCellAccessoryType type() const { return type_; }
    void draw(Painter& p, const Rect& rect) override {
        const Point c = rect.center();
        // Takes its middle as x because the combined type draws the circle and the chevron side by
        // side, each off centre.
        auto chevron = [&](double x) {
            Path path;
            path.moveTo({x - 3, c.y - 6});
            path.lineTo({x + 3, c.y});
            path.lineTo({x - 3, c.y + 6});
            p.strokePath(path, kMarkGrey, 2);
        };
        auto info = [&](double x) {
            p.strokePath(Path::ellipse(Rect(x - 9, c.y - 9, 18, 18)), kBlue, 1);
            p.fillRect(Rect(x - 1, c.y - 2, 2, 7), kBlue);
            p.fillRect(Rect(x - 1, c.y - 6, 2, 2), kBlue);
        };
        switch (type_) {
        case TableViewCellAccessoryType::DisclosureIndicator: chevron(c.x); break;
        case TableViewCellAccessoryType::Checkmark: {
            Path path;
            path.moveTo({c.x - 6, c.y});
            path.lineTo({c.x - 2, c.y + 5});
            path.lineTo({c.x + 7, c.y - 6});
            p.strokePath(path, kBlue, 2);
            break;
        }
        case TableViewCellAccessoryType::DetailButton: info(c.x); break;
        case TableViewCellAccessoryType::DetailDisclosureButton:
            info(c.x - 6);
            chevron(c.x + 10);
            break;
        case TableViewCellAccessoryType::None: break;
        }
    }

private:
    TableViewCellAccessoryType type_;
};

// The control at the left of an editing row: a red minus, a green plus, or a selection circle.
class EditingMark : public Control {
public:
    explicit EditingMark(TableViewCellEditingStyle style) : Control(Rect(0, 0, TableViewCell::kEditingControlWidth, 44)),
                                                            style_(style) {
        // A selection circle only shows the row's state: the row takes the tap.
        if (style_ == TableViewCellEditingStyle::MultipleSelection) setUserInteractionEnabled(false);
    }
    // Can be called on a mark of whatever style: only the multiple-selection drawing reads
    // checked_.
    void setChecked(bool c) { checked_ = c; setNeedsDisplay(); }
    void draw(Painter& p, const Rect& rect) override {
        const Point c = rect.center();
        const Rect circle(c.x - 11, c.y - 11, 22, 22);
        switch (style_) {
        case TableViewCellEditingStyle::Delete:
            p.fillPath(Path::ellipse(circle), kRed);
            p.fillRect(Rect(c.x - 6, c.y - 1, 12, 2), Color::white());
            break;
        case TableViewCellEditingStyle::Insert:
            p.fillPath(Path::ellipse(circle), Color::rgb255(76, 217, 100));
            p.fillRect(Rect(c.x - 6, c.y - 1, 12, 2), Color::white());
            p.fillRect(Rect(c.x - 1, c.y - 6, 2, 12), Color::white());
            break;
        case TableViewCellEditingStyle::MultipleSelection:
            if (checked_) {
                p.fillPath(Path::ellipse(circle), kBlue);
                Path tick;
                tick.moveTo({c.x - 5, c.y});
                tick.lineTo({c.x - 1, c.y + 4});
                tick.lineTo({c.x + 5, c.y - 4});
                p.strokePath(tick, Color::white(), 2);
            } else {
                // The inset of half a point keeps the outline inside the circle's square: a stroke
                // 1 wide on radius 10.5 covers 10 to 11, the same outer edge as the filled circle.
                p.strokePath(Path::ellipse(circle.insetBy(0.5, 0.5)), kMarkGrey, 1);
            }
            break;
        case TableViewCellEditingStyle::None: break;
        }
    }

private:
    TableViewCellEditingStyle style_;
    bool checked_ = false;
};

}  // namespace

// The frame is provisional, as layoutSubviews derives everything from the bounds at that time. The
// content view goes in first, because refreshSelection later places the selection background
// relative to it.
TableViewCell::TableViewCell(TableViewCellStyle style, std::string reuseIdentifier)
    : View(Rect(0, 0, 320, kDefaultHeight)), style_(style), reuseIdentifier_(std::move(reuseIdentifier)) {
    setBackgroundColor(Color::white());
    contentView_ = std::make_shared<TableViewCellContentView>(bounds());
    addSubview(contentView_);
    imageView_ = std::make_shared<ImageView>();
    contentView_->addSubview(imageView_);
    textLabel_ = std::make_shared<Label>();
    contentView_->addSubview(textLabel_);
    // The default style has no detail label, so detailTextLabel_ stays null there. Code that
    // touches it must stay inside the branches of the other styles, as the switches here and in
    // layoutSubviews do.
    if (style_ != TableViewCellStyle::Default) {
        detailTextLabel_ = std::make_shared<Label>();
        contentView_->addSubview(detailTextLabel_);
    }
    switch (style_) {
    case TableViewCellStyle::Value1:
        detailTextLabel_->setTextColor(kDetailGrey);
        detailTextLabel_->setTextAlignment(TextAlignment::Right);
        break;
    case TableViewCellStyle::Value2:
        textLabel_->setFont(Font::boldSystem(12));
        textLabel_->setTextColor(kBlue);
        textLabel_->setTextAlignment(TextAlignment::Right);
        detailTextLabel_->setFont(Font::boldSystem(12));
        break;
    case TableViewCellStyle::Subtitle: detailTextLabel_->setFont(Font::system(12)); break;
    case TableViewCellStyle::Default: break;
    }
    separator_ = std::make_shared<View>();
    separator_->setUserInteractionEnabled(false);
    separator_->setHidden(true);
    addSubview(separator_);
}

// An accessory mark cannot change its type, so a new type means a new view. The early return keeps
// the present one when a reused cell is given the same type again.
void TableViewCell::setAccessoryType(TableViewCellAccessoryType t) {
    if (accessoryType_ == t) return;
    accessoryType_ = t;
    if (accessoryTypeView_) accessoryTypeView_->removeFromSuperview();
    accessoryTypeView_.reset();
    if (t != TableViewCellAccessoryType::None) {
        accessoryTypeView_ = std::make_shared<AccessoryMark>(t);
        addSubview(accessoryTypeView_);
    }
    setNeedsLayout();
}

void TableViewCell::setAccessoryView(std::shared_ptr<View> v) {
    if (accessoryView_ == v) return;
    // The old view may have been moved to another parent meanwhile; it is removed only if it still
    // sits in this cell, so that the other parent keeps it.
    if (accessoryView_ && accessoryView_->superviewPtr() == this) accessoryView_->removeFromSuperview();
    accessoryView_ = std::move(v);
    if (accessoryView_) addSubview(accessoryView_);
    setNeedsLayout();
}

void TableViewCell::setBackgroundView(std::shared_ptr<View> v) {
    if (backgroundView_) backgroundView_->removeFromSuperview();
    backgroundView_ = std::move(v);
    if (backgroundView_) insertSubview(backgroundView_, 0);
    setNeedsLayout();
}

// The old view must leave before the field changes, since refreshSelection knows only the new one.
// Passing null brings back the default grey background.
void TableViewCell::setSelectedBackgroundView(std::shared_ptr<View> v) {
    if (selectedBackgroundView_) selectedBackgroundView_->removeFromSuperview();
    selectedBackgroundView_ = std::move(v);
    refreshSelection();
    setNeedsLayout();
}

void TableViewCell::setSelected(bool selected, bool) {
    selected_ = selected;
    if (auto mark = std::dynamic_pointer_cast<EditingMark>(editingControl_)) mark->setChecked(selected);
    refreshSelection();
}

void TableViewCell::setHighlighted(bool highlighted, bool) {
    highlighted_ = highlighted;
    refreshSelection();
}

// Keeps at most one selection background in the cell: the caller's view if there is one, else a
// grey view made on first need and kept for later. Selected or highlighted is enough to show it,
// provided showsSelection() agrees.
void TableViewCell::refreshSelection() {
    const bool shown = (selected_ || highlighted_) && showsSelection();
    std::shared_ptr<View> want = selectedBackgroundView_;
    if (!want) {
        if (!defaultSelectedBackground_) {
            defaultSelectedBackground_ = std::make_shared<View>();
            defaultSelectedBackground_->setBackgroundColor(kSelectedGrey);
            defaultSelectedBackground_->setUserInteractionEnabled(false);
        }
        want = defaultSelectedBackground_;
    } else if (defaultSelectedBackground_) {
        defaultSelectedBackground_->removeFromSuperview();
    }
    if (!shown) {
        if (want->superviewPtr() == this) want->removeFromSuperview();
        return;
    }
    if (want->superviewPtr() != this) {
        // Above the background view, below the content.
        insertSubviewBelow(want, contentView_.get());
    }
    // Set here as well as in layoutSubviews, because a selection change asks for no layout and the
    // bounds may have changed while the view was out of the cell.
    want->setFrame(bounds());
}

// Turning editing on only sets the flag; the control at the left comes from setEditingStyleShown.
// Turning it off removes that control too.
void TableViewCell::setEditing(bool editing, bool) {
    editing_ = editing;
    if (!editing) setEditingStyleShown(TableViewCellEditingStyle::None);
    setNeedsLayout();
}

void TableViewCell::setEditingStyleShown(TableViewCellEditingStyle style) {
    if (editingStyleShown_ == style && (style == TableViewCellEditingStyle::None || editingControl_)) return;
    editingStyleShown_ = style;
    if (editingControl_) editingControl_->removeFromSuperview();
    editingControl_.reset();
    if (style != TableViewCellEditingStyle::None) {
        auto mark = std::make_shared<EditingMark>(style);
        // A control made for a row that is already selected must start ticked, since setSelected
        // informs only the control that exists when it is called.
        mark->setChecked(selected_);
        editingControl_ = mark;
        addSubview(editingControl_);
    }
    setNeedsLayout();
}

// A button already showing is dropped first, so there is never more than one. The button's target
// holds onTap, which must contain a function: calling an empty std::function throws.
void TableViewCell::showDeleteConfirmation(const std::string& title, std::function<void()> onTap) {
    hideDeleteConfirmation();
    deleteButton_ = std::make_shared<Button>();
    deleteButton_->setBackgroundColor(kRed);
    deleteButton_->setTitle(title, ControlState::Normal);
    deleteButton_->setTitleColor(Color::white(), ControlState::Normal);
    deleteButton_->addTarget([onTap = std::move(onTap)](Control&) { onTap(); }, ControlEvent::TouchUpInside);
    addSubview(deleteButton_);
    setNeedsLayout();
}

void TableViewCell::hideDeleteConfirmation() {
    if (!deleteButton_) return;
    deleteButton_->removeFromSuperview();
    deleteButton_.reset();
    setNeedsLayout();
}

// The frame is computed only here; the resizing mask keeps the line at the bottom and stretches it
// when the cell's size changes later. In a cell of 320 by 44 with an inset of 15 it is (15, 43.5,
// 305, 0.5). An inset wider than the cell gives width 0.
void TableViewCell::setSeparator(bool shown, Color color, double leftInset) {
    separator_->setHidden(!shown);
    separator_->setBackgroundColor(color);
    const Rect b = bounds();
    separator_->setFrame(Rect(leftInset, b.height() - 0.5, std::max(0.0, b.width() - leftInset), 0.5));
    separator_->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleTopMargin);
}

// Texts, image, accessories and editing state stay as they were, so whoever takes the cell for the
// next row must set them.
void TableViewCell::prepareForReuse() {
    hideDeleteConfirmation();
    selected_ = false;
    highlighted_ = false;
    refreshSelection();
    // selected_ was cleared directly, not through setSelected, so the tick has to be cleared
    // separately.
    if (auto mark = std::dynamic_pointer_cast<EditingMark>(editingControl_)) mark->setChecked(false);
    setAlpha(1);
    setHidden(false);
    setTransform(AffineTransform::identity());
}

void TableViewCell::layoutSubviews() {
    const Rect b = bounds();
    const double w = b.width(), h = b.height();
    if (backgroundView_) backgroundView_->setFrame(b);
    if (selectedBackgroundView_) selectedBackgroundView_->setFrame(b);
    if (defaultSelectedBackground_) defaultSelectedBackground_->setFrame(b);

    double left = 0, right = w;
    // A row in editing mode without a control keeps its content at the left edge, though its
    // accessory is still hidden.
    if (editing_ && editingControl_) {
        editingControl_->setFrame(Rect(0, 0, kEditingControlWidth, h));
        left = kEditingControlWidth;
    }
    // The shift moves the content without narrowing it. With a width of 320, no editing control
    // and a button 70 wide, the content runs from -70 to 250, where the button begins.
    double shift = 0;
    if (deleteButton_) {
        const double bw = std::ceil(deleteButton_->titleLabel()->font().measure(deleteButton_->currentTitle()).width) + 30;
        deleteButton_->setFrame(Rect(w - bw, 0, bw, h));
        shift = bw;
    }
    // The accessory view wins over the accessory type; neither shows while editing or confirming.
    const bool accessoryShown = !deleteButton_ && !editing_;
    if (accessoryView_) {
        accessoryView_->setHidden(!accessoryShown);
        const Rect f = accessoryView_->frame();
        accessoryView_->setFrame(Rect(w - kCellMargin - f.width(), std::round((h - f.height()) / 2), f.width(), f.height()));
        // An accessory 50 wide in a cell of 320 starts at 255, and the content ends at 250.
        if (accessoryShown) right = w - kCellMargin - f.width() - 5;
    }
    if (accessoryTypeView_) {
        accessoryTypeView_->setHidden(!accessoryShown || accessoryView_ != nullptr);
        accessoryTypeView_->setFrame(Rect(w - kAccessoryWidth + 2, std::round((h - 22) / 2), 22, 22));
        if (accessoryShown && !accessoryView_) right = w - kAccessoryWidth;
    }
    contentView_->setFrame(Rect(left - shift, 0, std::max(0.0, right - left), h));

    // The content view's own parts, by style.
    const double cw = contentView_->bounds().width();
    double x = kCellMargin;
    auto image = imageView_->image();
    imageView_->setHidden(!image);
    if (image) {
        Size s = image->size();
        // An image taller than the row shrinks in proportion: 60 by 88 in a row of 44 becomes 30
        // by 44, and the text then starts at 15 + 30 + 15 = 60. Smaller images are not enlarged.
        if (s.height > h) s = {s.width * h / s.height, h};
        imageView_->setFrame(Rect(kCellMargin, std::round((h - s.height) / 2), s.width, s.height));
        x = kCellMargin + s.width + kCellMargin;
    }
    const double avail = std::max(0.0, cw - x - kCellMargin);
    switch (style_) {
    case TableViewCellStyle::Default: textLabel_->setFrame(Rect(x, 0, avail, h)); break;
    case TableViewCellStyle::Value1: {
        // The title takes the width it needs and the detail gets the rest. In a content width of
        // 320 without an image, a title 100 wide puts the detail at 125 with width 180; a title
        // filling all 290 leaves it 0.
        const double tw = std::min(avail, textLabel_->sizeThatFits({0, 0}).width);
        textLabel_->setFrame(Rect(x, 0, tw, h));
        const double dx = x + tw + 10;
        detailTextLabel_->setFrame(Rect(dx, 0, std::max(0.0, cw - kCellMargin - dx), h));
        break;
    }
    case TableViewCellStyle::Value2: {
        // The fixed column lines up the details of successive rows, at 15 + 79 + 6 = 100 when
        // there is no image.
        const double column = 79;
        textLabel_->setFrame(Rect(x, 0, column, h));
        const double dx = x + column + 6;
        detailTextLabel_->setFrame(Rect(dx, 0, std::max(0.0, cw - kCellMargin - dx), h));
        break;
    }
    case TableViewCellStyle::Subtitle: {
        // An empty label counts as height 0, so the other is centred alone. With heights 21 and 15
        // in a row of 44 the title starts at 4 and the detail at 25.
        const double th = textLabel_->text().empty() ? 0 : std::ceil(textLabel_->font().lineHeight());
        const double dh = detailTextLabel_->text().empty() ? 0 : std::ceil(detailTextLabel_->font().lineHeight());
        const double top = std::round((h - th - dh) / 2);
        textLabel_->setFrame(Rect(x, top, avail, th));
        detailTextLabel_->setFrame(Rect(x, top + th, avail, dh));
        break;
    }
    }
    // Accessories, editing controls and delete buttons are added after the separator and would
    // otherwise cover it.
    bringSubviewToFront(separator_.get());
}

}  // namespace kit
