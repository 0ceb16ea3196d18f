/*
 * Turns taps, typing and keyboard movements into frame changes and delegate calls, with the bar's
 * bottom edge held in place. The bar's height is the row's height plus whatever lies under it:
 * willShowInputTextViewToHeight changes the first part, willShowBottomHeight the second, and both
 * report the result to the delegate. The keyboard and the two panels compete for the same space,
 * so one has to give way when another arrives. Setup has two stages: configure makes the
 * backgrounds and the keyboard observer, and the controls follow when the bar first gets a
 * superview.
 */
#include "VyrSDK/MessagingService/UI/conversations/DXMessageToolBar.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "VyrSDK/MessagingService/UI/conversations/ConvertToCommonEmoticonsHelper.h"
#include "VyrSDK/MessagingService/UI/conversations/DXChatBarMoreView.h"
#include "VyrSDK/MessagingService/UI/conversations/DXRecordView.h"
#include "platform/kit/graphics/Image.h"
#include "platform/kit/runtime/WeakCallback.h"
#include "platform/kit/ui/Keyboard.h"
#include "platform/kit/ui/Screen.h"
#include "platform/kit/ui/Window.h"

namespace {

std::shared_ptr<kit::Image> barImage(const std::string& name) {
    return kit::Image::named(std::string(DXMessageToolBar::kImageFolder) + name);
}

// Null when the key is missing. The pointer leads into the notification's own map, so it must not
// outlive the notification.
const kit::Value* infoValue(const kit::Notification& n, const char* key) {
    auto it = n.userInfo.find(key);
    return it == n.userInfo.end() ? nullptr : &it->second;
}

// Code points that belong to the character before them.
bool extendsPrevious(uint32_t cp) {
    // Combining marks, variation selectors, skin tones, the zero-width joiner and the enclosing
    // keycap. lastCharacterStart uses this to avoid leaving half a character behind.
    return (cp >= 0x300 && cp <= 0x36F) || (cp >= 0xFE00 && cp <= 0xFE0F) || (cp >= 0x1F3FB && cp <= 0x1F3FF) ||
           cp == 0x200D || cp == 0x20E3 || (cp >= 0xE0100 && cp <= 0xE01EF);
}

// The code point starting at byte i of valid UTF-8.
uint32_t codePointAt(const std::string& s, size_t i) {
    // The lead byte gives the length and the top bits, and each further byte adds six. E4 BD A0
    // goes 0x4, 0x13D, 0x4F60. The loop also stops at the end of the string, so a cut-off sequence
    // is not read past it.
    const auto c = static_cast<unsigned char>(s[i]);
    const size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    uint32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    for (size_t k = 1; k < n && i + k < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    return cp;
}

size_t previousCodePointStart(const std::string& s, size_t end) {
    // Steps back over continuation bytes (binary 10xxxxxx) to a lead byte. For "a你", 4 bytes long,
    // end 4 gives 1. An end of 0 gives 0.
    size_t i = end;
    while (i > 0) {
        --i;
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) break;
    }
    return i;
}

}  // namespace

std::shared_ptr<DXMessageToolBar> DXMessageToolBar::create(const kit::Rect& frame) {
    // Two steps, because configure hands out weak callbacks to the bar, and those need a
    // shared_ptr that already owns it. Inside the constructor there is none yet.
    auto bar = std::make_shared<DXMessageToolBar>(frame);
    bar->configure();
    return bar;
}

DXMessageToolBar::DXMessageToolBar(const kit::Rect& frame) : kit::View(frame) {
    // The base constructor has taken the frame as given, so a height below 46 is raised here
    // through this class's setFrame.
    if (frame.height() < kDefaultHeight) setFrame(frame);
}

DXMessageToolBar::~DXMessageToolBar() {
    // The observer was registered under this address, so it has to go before the address becomes
    // invalid.
    kit::NotificationCenter::defaultCenter().removeObserversOf(this);
    delegate_.reset();
}

void DXMessageToolBar::setFrame(const kit::Rect& frame) {
    kit::Rect f = frame;
    // The minimum applies to later frame changes too, not just the first. The origin stays, so a
    // frame that is too short is extended downwards.
    if (f.size.height < kDefaultHeight) f.size.height = kDefaultHeight;
    kit::View::setFrame(f);
}

void DXMessageToolBar::configure() {
    version_ = std::atof(kit::Screen::main().profile().systemVersion.c_str());
    maxTextInputViewHeight_ = kTextMaxHeight;
    activityButtomView_.reset();
    isShowButtomView_ = false;

    // Covers the whole bar, including the space under the row, and stretches with it. It is added
    // first so that it lies behind the row.
    backgroundImageView_ = std::make_shared<kit::ImageView>(bounds());
    backgroundImageView_->setBackgroundColor(kit::Color::clear());
    backgroundImageView_->setAutoresizingMask(kit::Autoresizing::FlexibleWidth | kit::Autoresizing::FlexibleHeight);
    setBackgroundImage(barImage("messageToolbarBg")->stretchable(0, 10));
    addSubview(backgroundImageView_);

    // The row gets no autoresizing mask: its height must follow the text alone and not the bar,
    // because willShowBottomHeight adds the bottom space to the row's height.
    toolbarView_ = std::make_shared<kit::View>(kit::Rect(0, 0, bounds().width(), kDefaultHeight));
    toolbarView_->setBackgroundColor(kit::Color::clear());
    toolbarBackgroundImageView_ = std::make_shared<kit::ImageView>(toolbarView_->bounds());
    toolbarBackgroundImageView_->setBackgroundColor(kit::Color::clear());
    toolbarBackgroundImageView_->setAutoresizingMask(kit::Autoresizing::FlexibleWidth |
                                                     kit::Autoresizing::FlexibleHeight);
    toolbarView_->addSubview(toolbarBackgroundImageView_);
    addSubview(toolbarView_);

    kit::NotificationCenter::defaultCenter().addObserverFor(
        this, kit::kKeyboardWillChangeFrameNotification,
        kit::weakCallback(*this, [](DXMessageToolBar& self, const kit::Notification& n) {
            self.keyboardWillChangeFrame(n);
        }));
}

// Only the limit changes here; the field keeps its present height until the text is next measured.
// A limit below 36 wins over the minimum height, since the clamps apply it last.
void DXMessageToolBar::setMaxTextInputViewHeight(double h) { maxTextInputViewHeight_ = std::min(h, kTextMaxHeight); }

void DXMessageToolBar::setBackgroundImage(std::shared_ptr<kit::Image> image) {
    backgroundImage_ = std::move(image);
    if (backgroundImageView_) backgroundImageView_->setImage(backgroundImage_);
}

void DXMessageToolBar::setToolbarBackgroundImage(std::shared_ptr<kit::Image> image) {
    toolbarBackgroundImage_ = std::move(image);
    if (toolbarBackgroundImageView_) toolbarBackgroundImageView_->setImage(toolbarBackgroundImage_);
}

// A null superview means removal and builds nothing. Until the first real superview the buttons
// and the text field are null, and panels the owner sets before then are kept.
void DXMessageToolBar::willMoveToSuperview(kit::View* newSuperview) {
    // The row is built once: the chat screen adds the bar to its view a single time.
    if (newSuperview && !built_) setupSubviews();
    kit::View::willMoveToSuperview(newSuperview);
}

std::shared_ptr<kit::Button> DXMessageToolBar::rowButton(const kit::Rect& frame, unsigned margins, int tag) {
    auto button = std::make_shared<kit::Button>(kit::ButtonType::Custom, frame);
    button->setAutoresizingMask(margins);
    button->setTag(tag);
    // The row's buttons share one handler, which tells them apart by tag. The cast holds because
    // the target is attached to a Button here.
    button->addTarget(kit::weakCallback(*this, [](DXMessageToolBar& self, kit::Control& c) {
                          self.buttonAction(static_cast<kit::Button&>(c));
                      }),
                      kit::ControlEvent::TouchUpInside);
    return button;
}

void DXMessageToolBar::setupSubviews() {
    built_ = true;
    const double w = bounds().width();
    using namespace kit::Autoresizing;
    using kit::ControlState::Highlighted, kit::ControlState::Normal, kit::ControlState::Selected;

    // The flexible top margin keeps the buttons at the bottom of the row while the text field
    // grows upwards.
    styleChangeButton_ = rowButton(kit::Rect(kHorizontalPadding, kVerticalPadding, kButtonSize, kButtonSize),
                                   FlexibleTopMargin, StyleTag);
    styleChangeButton_->setImage(barImage("chatBar_record"), Normal);
    styleChangeButton_->setImage(barImage("chatBar_keyboard"), Selected);
    styleChangeButton_->setAccessibilityLabel("voice");

    moreButton_ = rowButton(kit::Rect(w - kHorizontalPadding - kButtonSize, kVerticalPadding, kButtonSize, kButtonSize),
                            FlexibleLeftMargin | FlexibleTopMargin, MoreTag);
    moreButton_->setImage(barImage("chatBar_more"), Normal);
    moreButton_->setImage(barImage("chatBar_moreSelected"), Highlighted);
    moreButton_->setImage(barImage("chatBar_keyboard"), Selected);
    moreButton_->setAccessibilityLabel("more");

    // Placed from the more button's left edge, so that button has to exist first. At width 320 the
    // more button starts at 276 and this one at 232.
    faceButton_ = rowButton(kit::Rect(moreButton_->frame().minX() - kButtonSize - kHorizontalPadding, kVerticalPadding,
                                      kButtonSize, kButtonSize),
                            FlexibleLeftMargin | FlexibleTopMargin, FaceTag);
    faceButton_->setImage(barImage("chatBar_face"), Normal);
    faceButton_->setImage(barImage("chatBar_faceSelected"), Highlighted);
    faceButton_->setImage(barImage("chatBar_keyboard"), Selected);
    faceButton_->setAccessibilityLabel("emoji");

    // The buttons take 44 + 36 + 20 + 36 + 12 = 148; the field starts 6 after the switch.
    const double taken = styleChangeButton_->frame().maxX() + moreButton_->frame().width() + 20 +
                         faceButton_->frame().width() + 12;
    // At width 320 the field starts at 50 and is 172 wide, so it ends at 222, 10 before the emoji
    // button.
    const double textX = styleChangeButton_->frame().maxX() + 6;
    inputTextView_ = std::make_shared<XHMessageTextView>(kit::Rect(textX, kVerticalPadding, w - taken, kTextMinHeight));
    // The field's height is not set directly when the text grows: the row's frame changes and this
    // mask passes the difference on.
    inputTextView_->setAutoresizingMask(FlexibleHeight);
    inputTextView_->setScrollEnabled(true);
    inputTextView_->setReturnKeyType(kit::ReturnKeyType::Send);
    inputTextView_->setEnablesReturnKeyAutomatically(true);
    inputTextView_->setPlaceHolder(kPlaceholder);
    // sharedView needs the bar to be owned by a shared_ptr, as create arranges.
    inputTextView_->setTextDelegate(std::static_pointer_cast<DXMessageToolBar>(sharedView()));
    inputTextView_->setBackgroundColor(kit::Color::clear());
    inputTextView_->layer().setBorderColor(kit::Color::white(0.8, 1));
    inputTextView_->layer().setBorderWidth(0.65);
    inputTextView_->layer().setCornerRadius(6);
    inputTextView_->setAccessibilityLabel("message text");
    // The starting point for later growth. It is clamped as in willShowInputTextViewToHeight, so
    // text that needs no more room causes no frame change.
    previousTextViewContentHeight_ = std::min(std::max(getTextViewContentH(), kTextMinHeight), maxTextInputViewHeight_);

    // Lies exactly over the field, and only one of the two is shown. It keeps this one-line size,
    // which fits because going to voice mode empties the text first.
    recordButton_ = std::make_shared<kit::Button>(kit::ButtonType::Custom, inputTextView_->frame());
    recordButton_->titleLabel()->setFont(kit::Font::system(15));
    recordButton_->setTitleColor(kit::Color::darkGray(), Normal);
    recordButton_->setBackgroundImage(barImage("chatBar_recordBg")->stretchable(10, 10), Normal);
    recordButton_->setBackgroundImage(barImage("chatBar_recordSelectedBg")->stretchable(10, 10), Highlighted);
    recordButton_->setTitle("按住说话", Normal);
    recordButton_->setTitle("松开发送", Highlighted);
    recordButton_->setHidden(true);
    // The stored callbacks capture only the member pointer and receive the bar as self. The
    // helper's own capture of this is used only during setup.
    auto on = [this](unsigned event, void (DXMessageToolBar::*fn)()) {
        recordButton_->addTarget(kit::weakCallback(*this, [fn](DXMessageToolBar& self, kit::Control&) { (self.*fn)(); }),
                                 event);
    };
    on(kit::ControlEvent::TouchDown, &DXMessageToolBar::recordTouchDown);
    on(kit::ControlEvent::TouchUpOutside, &DXMessageToolBar::recordTouchUpOutside);
    on(kit::ControlEvent::TouchUpInside, &DXMessageToolBar::recordTouchUpInside);
    on(kit::ControlEvent::TouchDragExit, &DXMessageToolBar::recordDragOutside);
    on(kit::ControlEvent::TouchDragEnter, &DXMessageToolBar::recordDragInside);

    // The default is the group form, without a call button. A one-to-one chat needs its own panel
    // set before this point.
    if (!moreView_) {
        auto more = std::make_shared<DXChatBarMoreView>(kit::Rect(0, kDefaultHeight, w, 80), DXChatBarMoreView::Group);
        more->setBackgroundColor(kit::Color::lightGray());
        // With the top margin flexible, an open panel stays at the bar's bottom when the text
        // makes the row taller.
        more->setAutoresizingMask(FlexibleTopMargin);
        moreView_ = more;
    }
    if (!faceView_) {
        // The bar makes itself the delegate only of the panel it creates; one supplied by the
        // owner keeps the delegate it came with. The y here is provisional, as willShowBottomView
        // places the panel when it opens.
        auto face = DXFaceView::create(kit::Rect(0, kDefaultHeight, w, 200));
        face->setDelegate(std::static_pointer_cast<DXMessageToolBar>(sharedView()));
        face->setBackgroundColor(kit::Color::lightGray());
        face->setAutoresizingMask(FlexibleTopMargin);
        faceView_ = face;
    }
    // Centred across a width of 320 (90 + 140 + 90). The bar does not add it to any view: the
    // delegate receives it when recording starts, and the bar takes it down afterwards.
    if (!recordView_) recordView_ = std::make_shared<DXRecordView>(kit::Rect(90, 130, 140, 140));

    toolbarView_->addSubview(styleChangeButton_);
    toolbarView_->addSubview(moreButton_);
    toolbarView_->addSubview(faceButton_);
    toolbarView_->addSubview(inputTextView_);
    toolbarView_->addSubview(recordButton_);
}

// ---- heights

double DXMessageToolBar::getTextViewContentH() const {
    // Rounding to float first drops tiny excesses: 36.0000000001 becomes 36 and not 37 after the
    // ceiling. Whole heights also make the equality test in willShowInputTextViewToHeight
    // dependable.
    return std::ceil(static_cast<float>(inputTextView_->sizeThatFits(inputTextView_->frame().size).height));
}

void DXMessageToolBar::willShowInputTextViewToHeight(double toHeight) {
    toHeight = std::min(std::max(toHeight, kTextMinHeight), maxTextInputViewHeight_);
    if (toHeight == previousTextViewContentHeight_) return;
    // Negative when the text shrinks. Going from 36 to 53 gives 17: a bar at y 500 with height 46
    // moves to y 483 with height 63, and its bottom stays at 546.
    const double d = toHeight - previousTextViewContentHeight_;
    kit::Rect f = frame();
    f.origin.y -= d;
    f.size.height += d;
    setFrame(f);
    // The row takes the same difference, so the space left for the keyboard or a panel is
    // unchanged.
    kit::Rect row = toolbarView_->frame();
    row.size.height += d;
    toolbarView_->setFrame(row);
    previousTextViewContentHeight_ = toHeight;
    // The text field keeps its last line in sight once it stops growing.
    const double overflow = inputTextView_->contentSize().height - inputTextView_->bounds().height();
    if (overflow > 0) inputTextView_->setContentOffset(kit::Point{0, overflow});
    if (auto d2 = delegate_.lock()) d2->didChangeFrameToHeight(frame().height());
}

void DXMessageToolBar::willShowBottomHeight(double bottomHeight) {
    const kit::Rect from = frame();
    // With a row of 46 and a keyboard of 216 the total is 262, so a bar ending at 480 gets its top
    // at 218. A new bottom height replaces the old one and is not added to it.
    const double toHeight = toolbarView_->frame().height() + bottomHeight;
    const kit::Rect to(from.minX(), from.maxY() - toHeight, from.width(), toHeight);
    // Nothing is under the row and nothing is wanted, so the delegate is spared a report.
    if (bottomHeight == 0 && from.height() == toolbarView_->frame().height()) return;
    // True for the keyboard's space as well as for a panel.
    isShowButtomView_ = bottomHeight != 0;
    setFrame(to);
    if (auto d = delegate_.lock()) d->didChangeFrameToHeight(toHeight);
}

void DXMessageToolBar::willShowBottomView(const std::shared_ptr<kit::View>& bottomView) {
    // A null request with no panel open must still go on, because the keyboard's space may need
    // closing.
    if (activityButtomView_ && bottomView == activityButtomView_) return;
    willShowBottomHeight(bottomView ? bottomView->frame().height() : 0);
    if (bottomView) {
        // The row may have grown since the panel was made, so its y is taken from the row's
        // present bottom edge.
        kit::Rect r = bottomView->frame();
        r.origin.y = toolbarView_->frame().maxY();
        bottomView->setFrame(r);
        addSubview(bottomView);
    }
    if (activityButtomView_ && activityButtomView_ != bottomView) activityButtomView_->removeFromSuperview();
    activityButtomView_ = bottomView;
}

void DXMessageToolBar::keyboardWillChangeFrame(const kit::Notification& n) {
    const kit::Rect begin = kit::rectFromValue(infoValue(n, kit::kKeyboardFrameBeginUserInfoKey));
    const kit::Rect end = kit::rectFromValue(infoValue(n, kit::kKeyboardFrameEndUserInfoKey));
    const kit::Value* duration = infoValue(n, kit::kKeyboardAnimationDurationUserInfoKey);
    const kit::Value* curve = infoValue(n, kit::kKeyboardAnimationCurveUserInfoKey);
    // Masking leaves a curve from 0 to 3, so a value of 7 becomes 3. Without the keyboard's own
    // figures the change takes 0.25 seconds with curve 0. The block borrows both rectangles by
    // reference, so it has to run before this method returns.
    const int c = curve ? static_cast<int>(curve->asInteger()) : 0;
    kit::View::animate(duration ? duration->asReal() : 0.25, 0, static_cast<kit::AnimationCurve>(c & 3),
                       [&] { willShowKeyboardFromFrame(begin, end); });
}

void DXMessageToolBar::willShowKeyboardFromFrame(const kit::Rect& begin, const kit::Rect& end) {
    // Another window's keyboard is none of this bar's business.
    if (!window()) return;
    const double screenHeight = window()->bounds().height();
    // A keyboard that starts at the window's bottom edge is coming in, one that ends there is
    // leaving, and otherwise it is changing size. In a window 480 high, a move from y 480 to 264
    // opens 216.
    if (begin.minY() == screenHeight) {
        willShowBottomHeight(end.height());
        // The panel is removed directly: willShowBottomView(nullptr) would set the bottom height
        // back to 0 and undo the line above.
        if (activityButtomView_) activityButtomView_->removeFromSuperview();
        activityButtomView_.reset();
    } else if (end.minY() == screenHeight) {
        willShowBottomHeight(0);
    } else {
        willShowBottomHeight(end.height());
    }
}

// ---- the buttons

void DXMessageToolBar::buttonAction(kit::Button& button) {
    // Switched before the branches run, so isSelected below means the state the tap leads to.
    button.setSelected(!button.isSelected());
    const auto showField = [this](bool recording) {
        kit::View::animate(0.2, [this, recording] {
            recordButton_->setHidden(!recording);
            inputTextView_->setHidden(recording);
        });
    };
    switch (button.tag()) {
        case StyleTag:
            if (button.isSelected()) {
                faceButton_->setSelected(false);
                moreButton_->setSelected(false);
                willShowBottomView(nullptr);
                inputTextView_->setText("");
                // Measured at once so that the row is back to its smallest height before the
                // record button takes the field's place. Text typed so far is dropped on entering
                // voice mode.
                textViewDidChange(*inputTextView_);
                inputTextView_->resignFirstResponder();
            } else {
                inputTextView_->becomeFirstResponder();
            }
            showField(button.isSelected());
            if (auto d = delegate_.lock()) d->didStyleChangeToRecord(button.isSelected());
            break;
        case FaceTag:
        case MoreTag: {
            auto& other = button.tag() == FaceTag ? moreButton_ : faceButton_;
            const auto& panel = button.tag() == FaceTag ? faceView_ : moreView_;
            if (button.isSelected()) {
                other->setSelected(false);
                // In voice mode the field has already given up the keyboard, so only the switch
                // needs turning off. Otherwise the keyboard must leave before the panel opens,
                // because its leaving sets the bottom height to 0.
                if (styleChangeButton_->isSelected())
                    styleChangeButton_->setSelected(false);
                else
                    inputTextView_->resignFirstResponder();
                willShowBottomView(panel);
                showField(false);
            } else if (button.tag() == FaceTag) {
                if (styleChangeButton_->isSelected())
                    willShowBottomView(nullptr);
                else
                    inputTextView_->becomeFirstResponder();
            } else {
                styleChangeButton_->setSelected(false);
                // The panel is not closed here: the arriving keyboard takes over its space and
                // removes it in willShowKeyboardFromFrame.
                inputTextView_->becomeFirstResponder();
            }
            break;
        }
        default: break;
    }
}

bool DXMessageToolBar::endEditing(bool force) {
    const bool result = kit::View::endEditing(force);
    // The checks allow a call before the row is built. The voice switch is left alone, so voice
    // mode outlasts the end of editing.
    if (faceButton_) faceButton_->setSelected(false);
    if (moreButton_) moreButton_->setSelected(false);
    if (toolbarView_) willShowBottomView(nullptr);
    return result;
}

void DXMessageToolBar::cancelTouchRecord() {
    // The touch-up call only stops the level timer. An overlay of another class set by the owner
    // is left untouched.
    if (auto record = std::dynamic_pointer_cast<DXRecordView>(recordView_)) {
        record->recordButtonTouchUpInside();
        record->removeFromSuperview();
    }
}

// ---- typing

bool DXMessageToolBar::textViewShouldBeginEditing(kit::TextView&) {
    // The delegate hears first, while the buttons still show the mode being left. Deselecting them
    // here covers a direct tap on the field as well as focus given by buttonAction.
    if (auto d = delegate_.lock()) d->inputTextViewWillBeginEditing(*inputTextView_);
    faceButton_->setSelected(false);
    styleChangeButton_->setSelected(false);
    moreButton_->setSelected(false);
    return true;
}

void DXMessageToolBar::textViewDidBeginEditing(kit::TextView&) {
    if (auto d = delegate_.lock()) d->inputTextViewDidBeginEditing(*inputTextView_);
}

void DXMessageToolBar::textViewDidEndEditing(kit::TextView&) {}

bool DXMessageToolBar::textViewShouldChangeText(kit::TextView&, kit::TextRange, const std::string& replacement) {
    // Only a replacement that is exactly one line break counts as Send; pasted text with line
    // breaks among other characters goes in unchanged.
    if (replacement != "\n") return true;
    // The keyboard's Send key: the line break never reaches the text.
    sendTypedText();
    return false;
}

void DXMessageToolBar::sendTypedText() {
    auto d = delegate_.lock();
    // Without a delegate the text stays in the field.
    if (!d) return;
    const std::string text = inputTextView_->text();
    // Cleared before the delegate hears of it, so a second Send in its answer finds nothing.
    inputTextView_->setText("");
    // The field shrinks first, so any height report reaches the delegate before the text does.
    willShowInputTextViewToHeight(getTextViewContentH());
    d->didSendText(text);
}

void DXMessageToolBar::textViewDidChange(kit::TextView&) { willShowInputTextViewToHeight(getTextViewContentH()); }

size_t DXMessageToolBar::lastCharacterStart(const std::string& text) {
    // "a" with a thumbs-up and a skin tone is 9 bytes: the start goes from 5, the tone, to 1, the
    // thumb, and stops there. Empty text gives 0.
    size_t start = previousCodePointStart(text, text.size());
    // Joiners, selectors and modifiers go with the character they follow; a joiner also
    // takes the character before it (one emoji made of several).
    while (start > 0) {
        const uint32_t cp = codePointAt(text, start);
        const size_t before = previousCodePointStart(text, start);
        const uint32_t prev = codePointAt(text, before);
        // For man, joiner, woman (4 + 3 + 4 bytes) the start moves from 7 to 4 because a joiner
        // comes before, then to 0 because the joiner itself extends.
        if (extendsPrevious(cp) || prev == 0x200D) {
            start = before;
            continue;
        }
        break;
    }
    return start;
}

void DXMessageToolBar::selectedFacialView(const std::optional<std::string>& face, bool isDelete) {
    std::string text = inputTextView_->text();
    // Only a non-empty face without the delete flag is added, at the end of the text wherever the
    // cursor is. Everything else goes on to the delete path.
    if (!isDelete && face && !face->empty()) {
        inputTextView_->setText(text + *face);
        textViewDidChange(*inputTextView_);
        return;
    }
    if (text.empty()) {
        textViewDidChange(*inputTextView_);
        return;
    }
    // Cutting at a character boundary keeps the text valid UTF-8: "hi😀" is 6 bytes, the start is 2
    // and "hi" remains.
    const size_t start = lastCharacterStart(text);
    const bool wasFace = ConvertToCommonEmoticonsHelper::stringIsFace(std::string_view(text).substr(start));
    inputTextView_->setText(text.substr(0, start));
    // A panel emoji goes as it came, without measuring again.
    if (!wasFace) textViewDidChange(*inputTextView_);
}

void DXMessageToolBar::sendFace() {
    if (!inputTextView_->text().empty()) sendTypedText();
}

// ---- the record button

void DXMessageToolBar::recordTouchDown() {
    // An owner's overlay of another class gets no meter calls, but it is still handed to the
    // delegate.
    if (auto record = std::dynamic_pointer_cast<DXRecordView>(recordView_)) record->recordButtonTouchDown();
    if (auto d = delegate_.lock(); d && recordView_) d->didStartRecordingVoiceAction(*recordView_);
}

// A release outside the button cancels. The overlay is stopped and removed even when no delegate
// is left.
void DXMessageToolBar::recordTouchUpOutside() {
    if (auto d = delegate_.lock(); d && recordView_) d->didCancelRecordingVoiceAction(*recordView_);
    if (auto record = std::dynamic_pointer_cast<DXRecordView>(recordView_)) record->recordButtonTouchUpOutside();
    if (recordView_) recordView_->removeFromSuperview();
}

void DXMessageToolBar::recordTouchUpInside() {
    if (auto record = std::dynamic_pointer_cast<DXRecordView>(recordView_)) record->recordButtonTouchUpInside();
    if (auto d = delegate_.lock(); d && recordView_) d->didFinishRecoingVoiceAction(*recordView_);
    // Removed last, so the delegate can still use the overlay where it stands while it answers.
    if (recordView_) recordView_->removeFromSuperview();
}

// Dragging out only changes the hint; the outcome depends on where the finger is lifted, so
// sliding back in can still finish the recording.
void DXMessageToolBar::recordDragOutside() {
    if (auto record = std::dynamic_pointer_cast<DXRecordView>(recordView_)) record->recordButtonDragOutside();
    if (auto d = delegate_.lock(); d && recordView_) d->didDragOutsideAction(*recordView_);
}

void DXMessageToolBar::recordDragInside() {
    if (auto record = std::dynamic_pointer_cast<DXRecordView>(recordView_)) record->recordButtonDragInside();
    if (auto d = delegate_.lock(); d && recordView_) d->didDragInsideAction(*recordView_);
}
