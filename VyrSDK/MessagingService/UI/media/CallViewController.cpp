/*
 * Draws the call screen, one instance shared by all calls, and moves it between the states in
 * status_: Idle, CallingOut, Incoming and Talking. viewDidLoad makes the controls; the two setup
 * methods record the state and the chatter, and setupSubviews turns them into texts, button places
 * and visibility. answerAction goes to Talking through the same redraw. hangupAction goes back to
 * Idle, without which no new call could be set up.
 */
#include "VyrSDK/MessagingService/UI/media/CallViewController.h"

#include "platform/kit/graphics/Image.h"
#include "platform/kit/runtime/WeakCallback.h"
#include "platform/kit/ui/NavigationController.h"

namespace {

// The .0 keeps the divisions in floating point: 191 / 255.0 is about 0.749, while the integer
// division 191 / 255 would give 0.
const kit::Color kButtonColour = kit::Color::rgba(191 / 255.0, 48 / 255.0, 49 / 255.0, 1);

std::shared_ptr<kit::Label> WhiteLabel(const kit::Rect& frame, double fontSize) {
    auto label = std::make_shared<kit::Label>(frame);
    label->setFont(kit::Font::system(fontSize));
    label->setTextColor(kit::Color::white());
    label->setBackgroundColor(kit::Color::clear());
    label->setTextAlignment(kit::TextAlignment::Center);
    return label;
}

// Both pictures are set up front, one per control state, so the actions need only flip the
// selected state to change what is drawn.
std::shared_ptr<kit::Button> Toggle(const kit::Rect& frame, const std::string& image, const std::string& selected) {
    auto button = std::make_shared<kit::Button>(kit::ButtonType::Custom, frame);
    button->setImage(kit::Image::named(image), kit::ControlState::Normal);
    button->setImage(kit::Image::named(selected), kit::ControlState::Selected);
    return button;
}

}  // namespace

// Made on the first call and kept until the program ends. Views, status_ and _chatter therefore
// outlive a single call, and whatever a call changes has to be put back for the next one.
std::shared_ptr<CallViewController> CallViewController::shareController() {
    static const auto instance = std::make_shared<CallViewController>();
    return instance;
}

void CallViewController::viewDidLoad() {
    kit::ViewController::viewDidLoad();
    auto v = view();
    v->setBackgroundColor(kit::Color::white());
    const double width = v->bounds().width(), height = v->bounds().height();

    _bgImageView = std::make_shared<kit::ImageView>(kit::Rect(0, 20, width, height));
    _bgImageView->setContentMode(kit::ContentMode::ScaleToFill);
    _bgImageView->setImage(kit::Image::named("Resource.bundle/images/EMChat/ChatView/callBg.png"));
    v->addSubview(_bgImageView);

    _statusLabel = WhiteLabel(kit::Rect(0, 0, width, 80), 15);
    v->addSubview(_statusLabel);

    // Centred and stacked by the frame above: at width 320 the picture starts at x 135 and y 100,
    // and the name label below it at y 155.
    _headerImageView = std::make_shared<kit::ImageView>(
        kit::Rect((width - 50) / 2, _statusLabel->frame().maxY() + 20, 50, 50));
    _headerImageView->setImage(kit::Image::named("Resource.bundle/images/EMChat/chatListCell/chatListCellHead"));
    v->addSubview(_headerImageView);

    _nameLabel = WhiteLabel(kit::Rect(0, _headerImageView->frame().maxY() + 5, width, 20), 14);
    v->addSubview(_nameLabel);

    // A toggle (its picture, its picture when on) with its caption under it.
    auto addToggle = [&](double x, const std::string& image, const std::string& caption,
                         void (CallViewController::*action)(), std::shared_ptr<kit::Label>& label) {
        // The selected picture's name is the normal one with "_h" added, so "call_silence" needs a
        // "call_silence_h" beside it.
        auto button = Toggle(kit::Rect(x, height - 230, 40, 40), "Resource.bundle/images/EMChat/ChatView/" + image,
                             "Resource.bundle/images/EMChat/ChatView/" + image + "_h");
        button->setAccessibilityLabel(caption);
        // The action is captured by value, since it is used long after addToggle has returned. The
        // weak callback keeps the button, which the screen holds, from holding the screen in turn.
        button->addTarget(kit::weakCallback(*this, [action](CallViewController& self, kit::Control&) { (self.*action)(); }),
                          kit::ControlEvent::TouchUpInside);
        v->addSubview(button);
        // Written through the reference into the caller's field, so that setToggleRowHidden can
        // later hide the caption with its button.
        label = WhiteLabel(kit::Rect(x, button->frame().maxY() + 5, 40, 20), 13);
        label->setText(caption);
        v->addSubview(label);
        return button;
    };
    // Each toggle is centred in its half of the screen: at width 320 the left one starts at 60 and
    // the right one at 160 + 60 = 220.
    _silenceButton =
        addToggle((width / 2 - 40) / 2, "call_silence", "静音", &CallViewController::silenceAction, _silenceLabel);
    _speakerOutButton = addToggle(width / 2 + (width / 2 - 40) / 2, "call_out", "免提",
                                  &CallViewController::speakerOutAction, _outLabel);

    _hangupButton = std::make_shared<kit::Button>(kit::ButtonType::Custom,
                                                  kit::Rect((width - 200) / 2, height - 120, 200, 40));
    _hangupButton->setTitle("挂断", kit::ControlState::Normal);
    _hangupButton->setBackgroundColor(kButtonColour);
    _hangupButton->addTarget(
        kit::weakCallback(*this, [](CallViewController& self, kit::Control&) { self.hangupAction(); }),
        kit::ControlEvent::TouchUpInside);
    v->addSubview(_hangupButton);

    // Added only while a call comes in.
    _answerButton = std::make_shared<kit::Button>(
        kit::ButtonType::Custom, kit::Rect(width / 2 + (width / 2 - 100) / 2, height - 120, 100, 40));
    _answerButton->setTitle("接听", kit::ControlState::Normal);
    _answerButton->setBackgroundColor(kButtonColour);
    _answerButton->addTarget(
        kit::weakCallback(*this, [](CallViewController& self, kit::Control&) { self.answerAction(); }),
        kit::ControlEvent::TouchUpInside);
}

void CallViewController::viewWillAppear(bool animated) {
    kit::ViewController::viewWillAppear(animated);
    if (auto nav = navigationController()) nav->setNavigationBarHidden(true);
}

void CallViewController::setupCallOutWithChatter(const std::string& chatter) {
    // A call-out is taken only from Idle, so a call in progress keeps its state and its chatter.
    if (status_ != Idle) return;
    status_ = CallingOut;
    _chatter = chatter;
    setupSubviews();
}

void CallViewController::setupCallInWithChatter(const std::string& chatter) {
    // During another call the new chatter is dropped, and the redraw below repeats the current
    // state: a call from B while talking to A still shows A and Talking.
    if (status_ == Idle) {
        status_ = Incoming;
        _chatter = chatter;
    }
    setupSubviews();
}

void CallViewController::setToggleRowHidden(bool hidden) {
    // The list's element type turns buttons and labels into plain views, so one loop serves both.
    // The four fields must be filled, which view() in setupSubviews sees to.
    for (const auto& v : std::initializer_list<std::shared_ptr<kit::View>>{_silenceButton, _silenceLabel,
                                                                            _speakerOutButton, _outLabel})
        v->setHidden(hidden);
}

void CallViewController::setupSubviews() {
    // The first call-out comes before the screen has ever shown: its views are made first.
    const auto v = view();
    const double width = v->bounds().width(), height = v->bounds().height();
    const char* text = nullptr;
    switch (status_) {
        case CallingOut: text = "正在建立连接..."; break;
        case Incoming: text = "等待接听..."; break;
        case Talking: text = "正在通话"; break;
        // Idle has no text and no layout of its own, so the screen is left as it was and text is
        // never null below.
        default: return;
    }
    _statusLabel->setText(text);
    _nameLabel->setText(_chatter);
    if (status_ == Incoming) {
        v->addSubview(_answerButton);
        // Makes room for the answer button: at width 320 hang-up spans 30 to 130 and answer 190 to
        // 290, each centred in its half.
        _hangupButton->setFrame(kit::Rect((width / 2 - 100) / 2, height - 120, 100, 40));
        setToggleRowHidden(true);
    } else {
        // Undoes the incoming layout, because the same views serve the next call. Without it,
        // answering would leave the answer button up, the hang-up button narrow and the toggles
        // hidden.
        _answerButton->removeFromSuperview();
        _hangupButton->setFrame(kit::Rect((width - 200) / 2, height - 120, 200, 40));
        setToggleRowHidden(false);
    }
}

void CallViewController::silenceAction() { _silenceButton->setSelected(!_silenceButton->isSelected()); }

void CallViewController::speakerOutAction() { _speakerOutButton->setSelected(!_speakerOutButton->isSelected()); }

// Resets the state but not the labels, which keep the last call's text while the screen is
// dismissed; the next setup overwrites them.
void CallViewController::hangupAction() {
    status_ = Idle;
    _chatter.clear();
    dismissViewController(true);
}

// Does not check the state itself; it relies on the answer button being on screen only while a
// call is Incoming. The status must change before setupSubviews, which reads it.
void CallViewController::answerAction() {
    status_ = Talking;
    setupSubviews();
}
