#pragma once
// A bar button that opens a command panel for the camera being played: while
// it is the first responder its input view is the panel. The title chooses
// the panel: "对讲" talk-back, "录制" recording, any other the PTZ panel (pad,
// zoom, aperture, focus and presets), whose codes go to the camera through the
// SDK. A clear layer over the key window closes the panel on a tap outside it.
//
// Whatever closes the panel (that layer, the close button, another first
// responder) also stops a camera movement still held and ends a talk-back or
// recording still running, so no code, microphone or timer outlives it.

#include <memory>
#include <string>

#include "platform/kit/runtime/RunLoop.h"
#include "platform/kit/ui/Button.h"
#include "platform/kit/ui/ImageView.h"
#include "platform/kit/ui/Label.h"
#include "platform/kit/ui/SegmentedControl.h"

class VoiceRecorderHud;

class MonitorButton : public kit::Button {
public:
    static constexpr const char* kTalkTitle = "对讲";
    static constexpr const char* kRecordTitle = "录制";
    static constexpr int kDismissTag = 100;
    static constexpr int kTalkTag = 200;
    static constexpr int kRecordTag = 201;
    static constexpr int kStopCode = 15;
    static constexpr int kRecordLimit = 120;

    using kit::Button::Button;
    ~MonitorButton() override;

    // The panel's views (made anew each time the panel opens).
    std::shared_ptr<kit::View> bgView;
    std::shared_ptr<kit::ImageView> angleView;
    std::shared_ptr<kit::View> sectionView;
    std::shared_ptr<kit::SegmentedControl> segment;
    std::shared_ptr<kit::View> presetView;
    std::shared_ptr<kit::Control> control;
    std::shared_ptr<kit::Label> statusLabel;
    std::shared_ptr<kit::Label> statusLabel2;
    std::shared_ptr<kit::Timer> counterTimer;
    std::shared_ptr<VoiceRecorderHud> voiceHud;

    bool canBecomeFirstResponder() const override { return true; }
    std::shared_ptr<kit::View> inputView() override;
    void didResignFirstResponder() override;

    void makesubview();
    void hideSelf();
    void buttonAction(kit::Control& sender);
    void angleAction(kit::Control& sender);
    void stopPtz();
    void minusAction(kit::Control& sender);
    void plusAction(kit::Control& sender);
    void segmentAction(kit::Control& sender);
    void statusChange(kit::Control& sender);
    void cancelRecordingAction(kit::Control& sender);
    void recordTimer();
    void callAction(kit::Control& sender);
    void setAction(kit::Control& sender);

    // The recording counter, one for the whole process.
    static int recordSeconds();
    // "已录制 mm:ss" for n seconds.
    static std::string recordedText(int seconds);
    // The talk-back recording's file: the application's home + "/Documents/MySound.caf".
    static std::string talkFilePath();

private:
    std::string panelTitle() const;
    void sendPtz(int code);
    void removeDismissLayer();
    void stopRecordingTimer();
    void endTalkOrRecording();
    bool ptzHeld_ = false;
    bool talking_ = false;
};
