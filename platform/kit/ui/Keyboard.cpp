/*
 * Builds the keys of the on-screen keyboard from the current page and shift state, and turns
 * presses into edits of the window's first responder. build() fills the buttons and their names in
 * step, and layoutSubviews() pairs them by index to size the keys. press() acts on a key's name:
 * page and shift changes rebuild all the keys, the others go to the text field or text view that
 * has the focus. The keyboard's height and animation numbers are kept here too, shared by the
 * whole process.
 */
#include "platform/kit/ui/Keyboard.h"

#include "platform/kit/ui/Button.h"
#include "platform/kit/ui/Label.h"
#include "platform/kit/ui/TextField.h"
#include "platform/kit/ui/TextView.h"
#include "platform/kit/ui/Window.h"

namespace kit {

namespace {
double gHeight = 216;
double gDuration = 0.25;
int gCurve = 7;
}  // namespace

Value valueFromRect(const Rect& r) {
    Dictionary d;
    d["x"] = r.origin.x;
    d["y"] = r.origin.y;
    d["width"] = r.size.width;
    d["height"] = r.size.height;
    return Value(std::move(d));
}

// Reads back what valueFromRect() writes, so the four key names must match. Null or a value that
// is no dictionary gives an empty rectangle; a missing key counts as 0.
Rect rectFromValue(const Value* v) {
    if (!v || !v->isDictionary()) return Rect();
    auto num = [&](const char* k) {
        const Value* x = v->get(k);
        return x ? x->asReal() : 0.0;
    };
    return Rect(num("x"), num("y"), num("width"), num("height"));
}

double Keyboard::height() { return gHeight; }
void Keyboard::setHeight(double h) { gHeight = h; }
double Keyboard::animationDuration() { return gDuration; }
void Keyboard::setAnimationDuration(double seconds) { gDuration = seconds; }
int Keyboard::animationCurve() { return gCurve; }
void Keyboard::setAnimationCurve(int curve) { gCurve = curve; }

namespace {

const char* const kLetterRows[3] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
const char* const kDigitRows[3] = {"1234567890", "-/:;()$&@\"", ".,?!'"};

// These names serve as identifiers in build(), layoutSubviews() and press(). All are longer than
// one character, so no typed key can be mistaken for one.
bool isSpecial(const std::string& key) {
    return key == "shift" || key == "delete" || key == "123" || key == "ABC" || key == "space" || key == "return";
}

}  // namespace

KeyboardView::KeyboardView(const Rect& frame) : View(frame) {
    setAccessibilityLabel("keyboard");
    build();
}

void KeyboardView::build() {
    // The old buttons must leave the view before the list forgets them, or they would stay on
    // screen under the new ones.
    for (auto& row : rows_)
        for (auto& key : row) key->removeFromSuperview();
    rows_.clear();
    const auto& chars = page_ == Page::Letters ? kLetterRows : kDigitRows;
    std::vector<std::vector<std::string>> names(4);
    for (int r = 0; r < 3; ++r)
        for (const char* c = chars[r]; *c; ++c) {
            std::string key(1, *c);
            // Works because the letter table holds only lower-case ASCII letters.
            if (page_ == Page::Letters && shifted_) key[0] = char(key[0] - 'a' + 'A');
            names[size_t(r)].push_back(key);
        }
    // With shift in front and delete behind, the third letter row has nine keys; the digit page
    // has no shift there and ends up with six.
    if (page_ == Page::Letters) names[2].insert(names[2].begin(), "shift");
    names[2].push_back("delete");
    names[3] = {page_ == Page::Letters ? "123" : "ABC", "space", "return"};
    returnKey_.reset();
    for (auto& rowNames : names) {
        std::vector<std::shared_ptr<Button>> row;
        for (auto& name : rowNames) {
            auto key = std::make_shared<Button>(Rect());
            key->setTitle(name, ControlState::Normal);
            key->setTitleColor(Color::black(), ControlState::Normal);
            key->setTitleColor(Color::rgb255(120, 124, 130), ControlState::Disabled);
            key->titleLabel()->setFont(isSpecial(name) ? Font::system(13) : Font::system(18));
            // Special keys are grey; the shift turns white while it holds.
            const bool grey = isSpecial(name) && !(name == "shift" && shifted_);
            key->setBackgroundColor(grey ? Color::rgb255(172, 179, 188) : Color::white());
            key->layer().setCornerRadius(5);
            key->setAccessibilityLabel(name);
            // The keyboard is held by its window; a key never outlives it, so a raw pointer does.
            key->addTarget([this, name](Control&) { press(name); }, ControlEvent::TouchUpInside);
            addSubview(key);
            if (name == "return") returnKey_ = key;
            row.push_back(key);
        }
        rows_.push_back(std::move(row));
    }
    // The names are kept apart from the button titles because the return key's title changes, to
    // "Go" for example, while its width and its action still depend on "return".
    names_ = std::move(names);
    // The new return key still carries its plain name as title, so it needs the focused field's
    // wording and state again.
    refreshReturnKey();
    setNeedsLayout();
}

std::string returnKeyTitle(ReturnKeyType type) {
    switch (type) {
        case ReturnKeyType::Default: return "return";
        case ReturnKeyType::Go: return "Go";
        case ReturnKeyType::Google: return "Google";
        case ReturnKeyType::Join: return "Join";
        case ReturnKeyType::Next: return "Next";
        case ReturnKeyType::Route: return "Route";
        case ReturnKeyType::Search: return "Search";
        case ReturnKeyType::Send: return "Send";
        case ReturnKeyType::Yahoo: return "Yahoo";
        case ReturnKeyType::Done: return "Done";
        case ReturnKeyType::EmergencyCall: return "Emergency Call";
    }
    return "return";
}

// The constructor builds the keys before there is a window, so the first responder can be looked
// up only from here on.
void KeyboardView::didMoveToWindow() { refreshReturnKey(); }

void KeyboardView::refreshReturnKey() {
    if (!returnKey_) return;
    Window* w = window();
    auto taker = w ? w->firstResponder() : nullptr;
    ReturnKeyType type = ReturnKeyType::Default;
    bool enabled = true;
    if (auto* field = dynamic_cast<TextField*>(taker.get())) {
        type = field->returnKeyType();
        // The key is disabled only when the field asks for it and is empty. With no text field or
        // text view in focus it stays an enabled "return".
        enabled = !field->enablesReturnKeyAutomatically() || !field->text().empty();
    } else if (auto* text = dynamic_cast<TextView*>(taker.get())) {
        type = text->returnKeyType();
        enabled = !text->enablesReturnKeyAutomatically() || !text->text().empty();
    }
    const std::string title = returnKeyTitle(type);
    returnKey_->setTitle(title, ControlState::Normal);
    returnKey_->setAccessibilityLabel(title);
    returnKey_->setEnabled(enabled);
}

void KeyboardView::layoutSubviews() {
    const Rect b = bounds();
    const double gap = 6, top = 8;
    const double rowH = (b.height() - top - gap) / 4;
    // The width is shared out in tenths, as the widest rows take ten units: ten letters, or 1.5 +
    // 7 + 1.5 for the third letter row. A width of 326 gives a unit of 32.
    const double unit = (b.width() - gap) / 10;
    for (size_t r = 0; r < rows_.size(); ++r) {
        auto& row = rows_[r];
        const double y = top + double(r) * rowH;
        // Width of each key in units of a letter key.
        std::vector<double> widths;
        for (const std::string& name : names_[r])
            widths.push_back(name == "space" ? 5 : name == "return" ? 2.5 : isSpecial(name) ? 1.5 : 1);
        double total = 0;
        for (double w : widths) total += w;
        // Shorter rows are centred: nine letters at 32 take 288 of 326, so the row starts at x 19.
        double x = (b.width() - total * unit) / 2;
        for (size_t i = 0; i < row.size(); ++i) {
            const double w = widths[i] * unit;
            // Each key gives up half the gap on every side, which leaves a full gap of 6 between
            // neighbours.
            row[i]->setFrame(Rect(x + gap / 2, y + gap / 2, w - gap, rowH - gap));
            x += w;
        }
    }
}

void KeyboardView::draw(Painter& p, const Rect&) { p.fillRect(bounds(), Color::rgb255(209, 213, 219)); }

// build() may release the button whose handler holds this string, so it comes last in each branch
// and key is not read after it.
void KeyboardView::press(const std::string& key) {
    if (key == "shift") {
        shifted_ = !shifted_;
        build();
    } else if (key == "123" || key == "ABC") {
        page_ = key == "123" ? Page::Digits : Page::Letters;
        // Leaving a page drops the shift, so it is never on while digits show, and the letters
        // come back in lower case.
        shifted_ = false;
        build();
    } else if (key == "delete") {
        Window* w = window();
        auto taker = w ? w->firstResponder() : nullptr;
        if (auto* field = dynamic_cast<TextField*>(taker.get())) field->deleteBackward();
        else if (auto* text = dynamic_cast<TextView*>(taker.get())) text->deleteBackward();
    } else if (key == "return") {
        // Keeps a disabled return key without effect even if this is called other than by a tap.
        if (returnKey_ && !returnKey_->isEnabled()) return;
        Window* w = window();
        auto taker = w ? w->firstResponder() : nullptr;
        // A text field handles return in its own way; a text view takes it as a line break.
        if (auto* field = dynamic_cast<TextField*>(taker.get())) field->returnKey();
        else if (auto* text = dynamic_cast<TextView*>(taker.get())) text->insertText("\n");
    } else if (key == "space") {
        // A space leaves the shift on, so shift, space, "a" still types "A".
        type(" ");
    } else {
        type(key);
        // The shift holds for one letter.
        if (shifted_) {
            shifted_ = false;
            build();
        }
    }
}

// Text is dropped when there is no window or the first responder is neither kind of text input.
void KeyboardView::type(const std::string& text) {
    Window* w = window();
    auto taker = w ? w->firstResponder() : nullptr;
    if (auto* field = dynamic_cast<TextField*>(taker.get())) field->insertText(text);
    else if (auto* view = dynamic_cast<TextView*>(taker.get())) view->insertText(text);
}

}  // namespace kit
