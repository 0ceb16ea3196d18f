/*
 * Supplies the panel shown in the keyboard's place for a monitor button and runs the gestures made
 * on it. The button's own title picks a talk, record or PTZ panel in inputView, which also lays a
 * clear layer over the window so that a tap outside closes the panel. Presses start something, a
 * recorder, a counter or a camera movement, and releases end it. Closing goes through
 * didResignFirstResponder, which ends whatever is still running, because a release may not arrive
 * by then.
 */
#include "monitor/screens/MonitorButton.h"

#include <cstdio>

#include "VyrSDK/VyrService/VyrSdkApi.h"
#include "monitor/screens/VoiceRecorderHud.h"
#include "platform/kit/runtime/WeakCallback.h"
#include "platform/kit/storage/AppHome.h"
#include "platform/kit/ui/Application.h"
#include "platform/kit/ui/Screen.h"
#include "platform/kit/ui/TextField.h"
#include "platform/kit/ui/Window.h"

namespace {

using kit::ControlEvent::TouchCancel;
using kit::ControlEvent::TouchDown;
using kit::ControlEvent::TouchUpInside;
using kit::ControlEvent::TouchUpOutside;
using kit::ControlState::Highlighted;
using kit::ControlState::Normal;

// Lives at file scope, so all buttons share one count. A new record press zeroes it and
// recordTimer advances it; a release leaves it alone, so recordSeconds() still gives the last
// length afterwards.
int g_recordSeconds = 0;

// One key of the direction pad: its position inside angleView, the code handed to SdkPtzControl,
// and the base name of its picture, to which "_pressed" is added for the highlighted one.
struct PadKey {
    double x, y;
    int code;
    const char* image;
};
// Listed clockwise from the top left corner. The code becomes the button's tag, so pressing the
// key at (5, 0) sends 11.
constexpr PadKey kPad[] = {
    {5, 0, 11, "tag_angle_01"},    {105, 0, 1, "tag_angle_02"},  {200, 0, 13, "tag_angle_03"},
    {200, 30, 4, "tag_angle_04"},  {200, 60, 14, "tag_angle_05"}, {105, 60, 2, "tag_angle_06"},
    {5, 60, 12, "tag_angle_07"},   {5, 30, 3, "tag_angle_08"},
};

std::shared_ptr<kit::Label> PanelLabel(const kit::Rect& frame, double size) {
    auto label = std::make_shared<kit::Label>(frame);
    label->setFont(kit::Font::boldSystem(size));
    label->setTextColor(kit::Color::white());
    label->setTextAlignment(kit::TextAlignment::Center);
    label->setBackgroundColor(kit::Color::clear());
    return label;
}

// Pads values below ten only: 7 gives "07", 12 stays "12" and 100 keeps its three digits. Expects
// a value that is not negative.
std::string TwoDigits(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

}  // namespace

// The timer is scheduled on the run loop and the layer sits in the window, both outside this
// button. They are taken down here, or the clear layer could stay behind and go on taking touches.
MonitorButton::~MonitorButton() {
    stopRecordingTimer();
    if (voiceHud) voiceHud->cancelRecording();
    removeDismissLayer();
}

int MonitorButton::recordSeconds() { return g_recordSeconds; }

// Splits into minutes and seconds: 75 gives 1 and 15, shown as "已录制 01:15".
std::string MonitorButton::recordedText(int seconds) {
    return "已录制 " + TwoDigits(seconds / 60) + ":" + TwoDigits(seconds % 60);
}

// A fixed name, so each talk press hands the recorder the same path.
std::string MonitorButton::talkFilePath() { return kit::AppHome::path() + "/Documents/MySound.caf"; }

std::string MonitorButton::panelTitle() const { return titleForState(Normal).value_or(""); }

void MonitorButton::makesubview() {
    // A layer left by an earlier opening would swallow every touch.
    removeDismissLayer();
    auto window = kit::Application::shared().keyWindow();
    // With no key window there is no layer, and control stays null, which removeDismissLayer
    // accepts.
    if (!window) return;
    auto layer = std::make_shared<kit::Control>(kit::Screen::main().bounds());
    layer->setBackgroundColor(kit::Color::clear());
    layer->setTag(kDismissTag);
    layer->addTarget(kit::weakCallback(*this, [](MonitorButton& self, kit::Control&) { self.hideSelf(); }),
                     TouchUpInside);
    window->addSubview(layer);
    control = layer;
}

// Can be called repeatedly, as the closing paths overlap: the reset turns a second call into a
// no-op.
void MonitorButton::removeDismissLayer() {
    if (control) control->removeFromSuperview();
    control.reset();
}

// Builds a fresh panel on each call. The handlers tell which panel is up by which members are set:
// statusLabel for talk and record, segment and its pages for PTZ. Members of the other panel must
// therefore be null.
std::shared_ptr<kit::View> MonitorButton::inputView() {
    makesubview();
    if (kit::Device::current().userInterfaceIdiom() == kit::UserInterfaceIdiom::Pad) return nullptr;

    // One callback shared by the pad keys and the minus and plus buttons, since the same stop code
    // ends any of their movements.
    auto stop = kit::weakCallback(*this, [](MonitorButton& self, kit::Control&) { self.stopPtz(); });

    // The panel is drawn for a 320-point width; the window widens it to the keyboard's width
    // (568 in landscape), and its content keeps to the middle.
    auto centred = [this] {
        // Covers only the views already added, so it has to run last, at each return. Nested
        // buttons need no mask because they move with their container.
        for (auto& sub : bgView->subviews())
            sub->setAutoresizingMask(kit::Autoresizing::FlexibleLeftMargin | kit::Autoresizing::FlexibleRightMargin);
        return bgView;
    };
    bgView = std::make_shared<kit::View>(kit::Rect(0, 0, 320, 210));
    bgView->setBackgroundColor(kit::Color::white(0, 0.8));
    auto label = PanelLabel(kit::Rect(0, 30, 320, 18), 18);
    bgView->addSubview(label);
    // Centred to within a point: 117 on the left, and 320 - 117 - 85 = 118 on the right.
    auto action = std::make_shared<kit::Button>(kit::Rect(117, 85, 85, 85));
    bgView->addSubview(action);
    // Drops what an earlier panel left, before the branches below fill in their own members.
    angleView.reset();
    sectionView.reset();
    segment.reset();
    presetView.reset();
    statusLabel.reset();
    statusLabel2.reset();
    voiceHud.reset();

    const std::string title = panelTitle();
    // Any other title falls through to the PTZ panel.
    if (title == kTalkTitle || title == kRecordTitle) {
        const bool talk = title == kTalkTitle;
        label->setText(talk ? "按住讲话" : "按住录制");
        statusLabel = label;
        if (talk) {
            // Centred exactly, 96 + 128 + 96 = 320. It spans y 12 to 54 and so covers the prompt
            // label at 30 to 48, which is why statusChange hides that label while the HUD shows.
            voiceHud = std::make_shared<VoiceRecorderHud>(kit::Rect(96, 12, 128, 42));
            voiceHud->setHidden(true);
            bgView->addSubview(voiceHud);
        }
        statusLabel2 = PanelLabel(kit::Rect(0, 55, 320, 18), 12);
        bgView->addSubview(statusLabel2);
        // statusLabel2 was added after the HUD and would otherwise lie above it.
        if (voiceHud) bgView->bringSubviewToFront(voiceHud.get());
        // Talk and record share their press and release handlers, which tell them apart by this
        // tag.
        action->setTag(talk ? kTalkTag : kRecordTag);
        action->setImage(kit::Image::named(talk ? "float_btn_speak_fault" : "float_btn_video_fault"), Normal);
        action->setImage(kit::Image::named(talk ? "float_btn_speak_choosed" : "float_btn_video_chossed"),
                         Highlighted);
        action->addTarget(kit::weakCallback(*this, &MonitorButton::statusChange), TouchDown);
        // Released anywhere, or taken by the system: the gesture ends.
        action->addTarget(kit::weakCallback(*this, &MonitorButton::cancelRecordingAction),
                          TouchUpInside | TouchUpOutside | TouchCancel);
        return centred();
    }

    // PTZ
    label->removeFromSuperview();
    // The large button and the prompt belong to the other panels; without them the PTZ panel needs
    // 160 points instead of 210.
    action->removeFromSuperview();
    bgView->setFrame(kit::Rect(0, 0, 320, 160));

    auto close = std::make_shared<kit::Button>(kit::Rect(140, 0, 40, 40));
    close->setBackgroundImage(kit::Image::named("btn_float_colse"), Normal);
    close->addTarget(kit::weakCallback(*this, &MonitorButton::buttonAction), TouchUpInside);
    bgView->addSubview(close);

    segment = std::make_shared<kit::SegmentedControl>(std::vector<std::string>{"角度", "缩放", "光圈", "焦距", "预置"},
                                                      kit::Rect(15, 40, 290, 21));
    segment->setTintColor(kit::Color::white());
    // Matches the starting visibility below: the pad is shown, and the other two pages start
    // hidden.
    segment->setSelectedSegmentIndex(0);
    segment->addTarget(kit::weakCallback(*this, &MonitorButton::segmentAction), kit::ControlEvent::ValueChanged);
    bgView->addSubview(segment);

    angleView = std::make_shared<kit::ImageView>(kit::Rect(45, 65, 230, 83));
    // The pad's keys are children of this image view, so it has to let touches through to them.
    angleView->setUserInteractionEnabled(true);
    for (const PadKey& key : kPad) {
        auto b = std::make_shared<kit::Button>(kit::Rect(key.x, key.y, 34, 34));
        b->setTag(key.code);
        b->setImage(kit::Image::named(key.image), Normal);
        b->setImage(kit::Image::named(std::string(key.image) + "_pressed"), Highlighted);
        // Movement starts on the press and lasts until the stop code, so a key is held rather than
        // tapped.
        b->addTarget(kit::weakCallback(*this, &MonitorButton::angleAction), TouchDown);
        // A finger that slides off or is cancelled must stop the camera too.
        b->addTarget(stop, TouchUpInside | TouchUpOutside | TouchCancel);
        angleView->addSubview(b);
    }
    bgView->addSubview(angleView);

    // One pair of buttons serves segments 1 to 3. Their handlers look up the selected segment at
    // the moment of the press, so no codes are stored in the tags.
    sectionView = std::make_shared<kit::View>(kit::Rect(0, 95, 320, 32));
    sectionView->setBackgroundColor(kit::Color::clear());
    sectionView->setHidden(true);
    struct Side {
        double x;
        const char* normal;
        const char* pressed;
        void (MonitorButton::*action)(kit::Control&);
    } sides[] = {{70, "btn_minus_fault", "btn_minus_pressed", &MonitorButton::minusAction},
                 {215, "btn_plus_fault", "btn_plus_pressed", &MonitorButton::plusAction}};
    for (const Side& s : sides) {
        auto b = std::make_shared<kit::Button>(kit::Rect(s.x, 0, 32, 32));
        b->setImage(kit::Image::named(s.normal), Normal);
        b->setImage(kit::Image::named(s.pressed), Highlighted);
        b->setShowsTouchWhenHighlighted(true);
        b->addTarget(kit::weakCallback(*this, s.action), TouchDown);
        b->addTarget(stop, TouchUpInside | TouchUpOutside | TouchCancel);
        sectionView->addSubview(b);
    }
    bgView->addSubview(sectionView);

    presetView = std::make_shared<kit::View>(kit::Rect(0, 100, 320, 25));
    presetView->setBackgroundColor(kit::Color::clear());
    presetView->setHidden(true);
    auto field = std::make_shared<kit::TextField>(kit::Rect(15, 0, 170, 25));
    field->setBackground(kit::Image::named("tag_input"));
    presetView->addSubview(field);
    struct Preset {
        double x;
        const char* title;
        void (MonitorButton::*action)(kit::Control&);
    } presets[] = {{200, "调用", &MonitorButton::callAction}, {260, "设置", &MonitorButton::setAction}};
    for (const Preset& p : presets) {
        auto b = std::make_shared<kit::Button>(kit::Rect(p.x, 0, 44, 25));
        b->setBackgroundImage(kit::Image::named("tag_btn_fault"), Normal);
        b->setTitle(p.title, Normal);
        b->titleLabel()->setFont(kit::Font::boldSystem(14));
        b->setTitleColor(kit::Color::rgb255(255, 90, 0), Normal);
        b->addTarget(kit::weakCallback(*this, p.action), TouchUpInside);
        presetView->addSubview(b);
    }
    bgView->addSubview(presetView);
    return centred();
}

void MonitorButton::didResignFirstResponder() {
    kit::Button::didResignFirstResponder();
    // The panel is going: nothing it started may keep running.
    if (ptzHeld_) stopPtz();
    // Runs after the camera is stopped and needs no check, as it does nothing when neither talk
    // nor recording is active.
    endTalkOrRecording();
    removeDismissLayer();
}

// Resigning already removes the layer through didResignFirstResponder. The second removal covers a
// button that was not first responder, and is harmless otherwise.
void MonitorButton::hideSelf() {
    resignFirstResponder();
    removeDismissLayer();
}

void MonitorButton::buttonAction(kit::Control&) { hideSelf(); }

// The panel's camera commands all pass through here, which keeps ptzHeld_ true: it is set by any
// code but the stop code, and tells didResignFirstResponder whether a stop is still owed.
void MonitorButton::sendPtz(int code) {
    ptzHeld_ = code != kStopCode;
    SdkPtzControl(code);
}

void MonitorButton::angleAction(kit::Control& sender) { sendPtz(sender.tag()); }

void MonitorButton::stopPtz() { sendPtz(kStopCode); }

void MonitorButton::minusAction(kit::Control&) {
    if (!segment) return;
    // Segments 0 and 4 send nothing, as these buttons are hidden on those pages.
    switch (segment->selectedSegmentIndex()) {
        case 1: sendPtz(10); break;
        case 2: sendPtz(8); break;
        case 3: sendPtz(6); break;
        default: break;
    }
}

void MonitorButton::plusAction(kit::Control&) {
    if (!segment) return;
    // On each page the plus code is one below the minus code: 9 against 10, 7 against 8, 5 against
    // 6.
    switch (segment->selectedSegmentIndex()) {
        case 1: sendPtz(9); break;
        case 2: sendPtz(7); break;
        case 3: sendPtz(5); break;
        default: break;
    }
}

void MonitorButton::segmentAction(kit::Control&) {
    // These four exist together, on the PTZ panel only.
    if (!segment || !angleView || !sectionView || !presetView) return;
    const int page = segment->selectedSegmentIndex();
    angleView->setHidden(page != 0);
    // Page 2, for example, hides the pad and the presets and shows this view. With no segment
    // selected, an index of -1 would hide all three.
    sectionView->setHidden(!(page >= 1 && page <= 3));
    presetView->setHidden(page != 4);
}

void MonitorButton::statusChange(kit::Control& sender) {
    if (!statusLabel || !statusLabel2) return;
    if (sender.tag() == kTalkTag) {
        statusLabel->setHidden(true);
        if (voiceHud) {
            voiceHud->setHidden(false);
            // Ends any earlier recording before the same file path is used again.
            voiceHud->cancelRecording();
            if (!voiceHud->startForFilePath(talkFilePath()))
                std::printf("talk-back recorder: %s\n", voiceHud->recorder().error().c_str());
        }
        // Set even if the recorder failed to start, which is only logged, so the release and the
        // closing of the panel still put the HUD away.
        talking_ = true;
        statusLabel2->setText("松手完成");
    } else if (sender.tag() == kRecordTag) {
        statusLabel->setText("已录制");
        // Zeroed before the timer starts; the first tick comes a second later and shows "00:01".
        g_recordSeconds = 0;
        // One timer at a time: a second press must not leave the first one counting.
        stopRecordingTimer();
        counterTimer =
            kit::RunLoop::main().scheduleTimer(1.0, kit::weakCallback(*this, &MonitorButton::recordTimer));
        statusLabel2->setText("松手完成");
    }
}

void MonitorButton::recordTimer() {
    if (!statusLabel) return;
    const int n = ++g_recordSeconds;
    // The limit itself is not displayed: the prompt returns instead, even if the finger is still
    // down. The later release then repeats the same reset without effect.
    if (n >= kRecordLimit) {
        stopRecordingTimer();
        statusLabel->setText("按住录制");
        statusLabel->setHidden(false);
        if (statusLabel2) statusLabel2->setText("");
        return;
    }
    statusLabel->setText(recordedText(n));
}

// Reverses statusChange for the same tag, whether the finger lifted inside, outside or was
// cancelled. Hiding and restoring must stay paired with the press, or the prompt would remain
// hidden after a talk.
void MonitorButton::cancelRecordingAction(kit::Control& sender) {
    if (!statusLabel || !statusLabel2) return;
    if (sender.tag() == kTalkTag) {
        statusLabel->setHidden(false);
        statusLabel2->setText("");
        if (voiceHud) {
            voiceHud->setHidden(true);
            voiceHud->cancelRecording();
        }
        talking_ = false;
    } else if (sender.tag() == kRecordTag) {
        statusLabel->setText("按住录制");
        stopRecordingTimer();
        statusLabel->setHidden(false);
        statusLabel2->setText("");
    }
}

void MonitorButton::stopRecordingTimer() {
    // Invalidated before the pointer is dropped, so stopping does not depend on who else holds the
    // timer. A null timer is accepted, as after the limit was reached.
    if (counterTimer) counterTimer->invalidate();
    counterTimer.reset();
}

// Does the work of a release when the panel closes first. There is no sender to ask, so talking_
// and counterTimer tell what is running.
void MonitorButton::endTalkOrRecording() {
    if (talking_ && voiceHud) {
        voiceHud->setHidden(true);
        voiceHud->cancelRecording();
    }
    talking_ = false;
    // A live timer means a recording in progress; once the limit has cleared it, the labels
    // already show the prompt and are left alone.
    if (counterTimer) {
        stopRecordingTimer();
        if (statusLabel) {
            statusLabel->setText("按住录制");
            statusLabel->setHidden(false);
        }
        if (statusLabel2) statusLabel2->setText("");
    }
}

void MonitorButton::callAction(kit::Control&) {}

void MonitorButton::setAction(kit::Control&) {}
