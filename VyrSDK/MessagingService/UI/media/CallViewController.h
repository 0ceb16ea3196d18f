#pragma once
// The screen of a voice call with one messaging user: the other person's name,
// a status line, a head image, mute and speaker toggles, hang-up and answer.
// It only moves through the states of a call; it places no call and carries no
// audio. One instance for the process; its views and toggles live on.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/kit/ui/Button.h"
#include "platform/kit/ui/ImageView.h"
#include "platform/kit/ui/Label.h"
#include "platform/kit/ui/ViewController.h"

class CallViewController : public kit::ViewController {
public:
    enum Status : int32_t { Idle = 0, CallingOut = 1, Incoming = 2, Talking = 3 };

    static std::shared_ptr<CallViewController> shareController();
    CallViewController() = default;

    int32_t status() const { return status_; }
    void setStatus(int32_t s) { status_ = s; }
    const std::string& chatter() const { return _chatter; }

    void setupCallOutWithChatter(const std::string& chatter);
    void setupCallInWithChatter(const std::string& chatter);
    void setupSubviews();

    void silenceAction();
    void speakerOutAction();
    void hangupAction();
    void answerAction();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    std::shared_ptr<kit::Label> statusLabel() const { return _statusLabel; }
    std::shared_ptr<kit::Label> nameLabel() const { return _nameLabel; }
    std::shared_ptr<kit::Button> silenceButton() const { return _silenceButton; }
    std::shared_ptr<kit::Button> speakerOutButton() const { return _speakerOutButton; }
    std::shared_ptr<kit::Button> hangupButton() const { return _hangupButton; }
    std::shared_ptr<kit::Button> answerButton() const { return _answerButton; }
    std::shared_ptr<kit::Label> silenceLabel() const { return _silenceLabel; }
    std::shared_ptr<kit::Label> outLabel() const { return _outLabel; }

private:
    void setToggleRowHidden(bool hidden);

    int32_t status_ = Idle;
    std::string _chatter;
    std::shared_ptr<kit::ImageView> _bgImageView;
    std::shared_ptr<kit::Label> _statusLabel;
    std::shared_ptr<kit::ImageView> _headerImageView;
    std::shared_ptr<kit::Label> _nameLabel;
    std::shared_ptr<kit::Button> _silenceButton;
    std::shared_ptr<kit::Label> _silenceLabel;
    std::shared_ptr<kit::Button> _speakerOutButton;
    std::shared_ptr<kit::Label> _outLabel;
    std::shared_ptr<kit::Button> _hangupButton;
    std::shared_ptr<kit::Button> _answerButton;
};
