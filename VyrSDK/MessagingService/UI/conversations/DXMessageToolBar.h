#pragma once
// The input bar at the bottom of the chat screen: a voice/keyboard switch, a
// growing text field (or, in voice mode, a press-and-hold record button), an
// emoji button and a more button in one row; under the row the keyboard's
// space, the emoji panel or the more panel. The bar's frame reaches from the
// top of its row to the bottom of the chat view: it grows upwards by whatever
// shows under the row and by the text's growth, and reports each new height.
// It never talks to the messaging library; everything goes to its delegate.
//
// States (switch / emoji / more, what shows under the row):
//   idle text  off/off/off, nothing        typing  off/off/off, the keyboard
//   voice      on/off/off, nothing (record button instead of the field)
//   emoji      off/on/off, the emoji panel more    off/off/on, the more panel
// The keyboard follows "UIKeyboardWillChangeFrameNotification" of the window.
//
// Made with create() (it observes the keyboard and hands itself out as the
// text field's and the emoji panel's delegate, weakly); main thread only.

#include <memory>
#include <optional>
#include <string>

#include "VyrSDK/MessagingService/UI/conversations/FacialView.h"
#include "VyrSDK/MessagingService/UI/conversations/XHMessageTextView.h"
#include "platform/kit/runtime/NotificationCenter.h"
#include "platform/kit/ui/Button.h"
#include "platform/kit/ui/ImageView.h"
#include "platform/kit/ui/View.h"

class DXMessageToolBarDelegate {
public:
    virtual ~DXMessageToolBarDelegate() = default;
    virtual void didChangeFrameToHeight(double toHeight) = 0;
    virtual void didStyleChangeToRecord(bool /*changedToRecord*/) {}
    virtual void inputTextViewDidBeginEditing(XHMessageTextView&) {}
    virtual void inputTextViewWillBeginEditing(XHMessageTextView&) {}
    virtual void didSendText(const std::string& /*text*/) {}
    virtual void didSendFace(const std::string& /*face*/) {}
    virtual void didStartRecordingVoiceAction(kit::View& /*recordView*/) {}
    virtual void didCancelRecordingVoiceAction(kit::View& /*recordView*/) {}
    virtual void didFinishRecoingVoiceAction(kit::View& /*recordView*/) {}
    virtual void didDragOutsideAction(kit::View& /*recordView*/) {}
    virtual void didDragInsideAction(kit::View& /*recordView*/) {}
};

class DXMessageToolBar : public kit::View, public kit::TextViewDelegate, public DXFaceDelegate {
public:
    static constexpr double kDefaultHeight = 46;
    static constexpr double kTextMinHeight = 36;
    static constexpr double kTextMaxHeight = 200;
    static constexpr double kHorizontalPadding = 8;
    static constexpr double kVerticalPadding = 5;
    static constexpr double kButtonSize = 36;
    static constexpr const char* kImageFolder = "Resource.bundle/images/EMChat/ChatView/ChatBarImages/MessageToolbarImages/";
    static constexpr const char* kPlaceholder = "输入新消息";
    enum Tag { StyleTag = 0, FaceTag = 1, MoreTag = 2 };

    static std::shared_ptr<DXMessageToolBar> create(const kit::Rect& frame);
    // Use create(); a bar made here observes nothing until configured.
    explicit DXMessageToolBar(const kit::Rect& frame);
    ~DXMessageToolBar() override;
    static double defaultHeight() { return kDefaultHeight; }

    void setFrame(const kit::Rect& frame) override;
    void willMoveToSuperview(kit::View* newSuperview) override;

    DXMessageToolBarDelegate* delegate() const { return delegate_.lock().get(); }
    void setDelegate(std::weak_ptr<DXMessageToolBarDelegate> d) { delegate_ = std::move(d); }

    bool isShowButtomView() const { return isShowButtomView_; }
    double maxTextInputViewHeight() const { return maxTextInputViewHeight_; }
    // At most 200.
    void setMaxTextInputViewHeight(double h);
    std::shared_ptr<kit::Image> backgroundImage() const { return backgroundImage_; }
    void setBackgroundImage(std::shared_ptr<kit::Image> image);
    std::shared_ptr<kit::Image> toolbarBackgroundImage() const { return toolbarBackgroundImage_; }
    void setToolbarBackgroundImage(std::shared_ptr<kit::Image> image);

    // The owner may supply the panels and the overlay before the bar enters a superview.
    std::shared_ptr<kit::View> moreView() const { return moreView_; }
    void setMoreView(std::shared_ptr<kit::View> v) { moreView_ = std::move(v); }
    std::shared_ptr<kit::View> faceView() const { return faceView_; }
    void setFaceView(std::shared_ptr<kit::View> v) { faceView_ = std::move(v); }
    std::shared_ptr<kit::View> recordView() const { return recordView_; }
    void setRecordView(std::shared_ptr<kit::View> v) { recordView_ = std::move(v); }

    std::shared_ptr<XHMessageTextView> inputTextView() const { return inputTextView_; }
    std::shared_ptr<kit::View> toolbarView() const { return toolbarView_; }
    std::shared_ptr<kit::Button> styleChangeButton() const { return styleChangeButton_; }
    std::shared_ptr<kit::Button> faceButton() const { return faceButton_; }
    std::shared_ptr<kit::Button> moreButton() const { return moreButton_; }
    std::shared_ptr<kit::Button> recordButton() const { return recordButton_; }
    std::shared_ptr<kit::View> activityButtomView() const { return activityButtomView_; }

    // Ends editing, deselects the emoji and more buttons and hides any panel.
    bool endEditing(bool force);
    // Stops and removes the record overlay without telling the delegate.
    void cancelTouchRecord();

    // The emoji panel's delegate.
    void selectedFacialView(const std::optional<std::string>& face, bool isDelete) override;
    void sendFace() override;

    // The text field's delegate.
    bool textViewShouldBeginEditing(kit::TextView&) override;
    void textViewDidBeginEditing(kit::TextView&) override;
    void textViewDidEndEditing(kit::TextView&) override;
    bool textViewShouldChangeText(kit::TextView&, kit::TextRange, const std::string& replacement) override;
    void textViewDidChange(kit::TextView&) override;

    // Where the last character of `text` starts (bytes): a whole code point with the
    // joiners, variation selectors and modifiers that belong to it.
    static size_t lastCharacterStart(const std::string& text);

private:
    void configure();
    void setupSubviews();
    std::shared_ptr<kit::Button> rowButton(const kit::Rect& frame, unsigned margins, int tag);
    void buttonAction(kit::Button& button);
    double getTextViewContentH() const;
    void willShowInputTextViewToHeight(double toHeight);
    void willShowBottomHeight(double bottomHeight);
    void willShowBottomView(const std::shared_ptr<kit::View>& bottomView);
    void keyboardWillChangeFrame(const kit::Notification& n);
    void willShowKeyboardFromFrame(const kit::Rect& begin, const kit::Rect& end);
    void sendTypedText();
    void recordTouchDown();
    void recordTouchUpOutside();
    void recordTouchUpInside();
    void recordDragOutside();
    void recordDragInside();

    double previousTextViewContentHeight_ = kTextMinHeight;
    bool isShowButtomView_ = false;
    std::weak_ptr<DXMessageToolBarDelegate> delegate_;
    std::shared_ptr<kit::Image> toolbarBackgroundImage_, backgroundImage_;
    std::shared_ptr<kit::View> moreView_, faceView_, recordView_;
    std::shared_ptr<XHMessageTextView> inputTextView_;
    double maxTextInputViewHeight_ = kTextMaxHeight;
    double version_ = 7;
    std::shared_ptr<kit::ImageView> toolbarBackgroundImageView_, backgroundImageView_;
    std::shared_ptr<kit::View> toolbarView_;
    std::shared_ptr<kit::Button> styleChangeButton_, moreButton_, faceButton_, recordButton_;
    std::shared_ptr<kit::View> activityButtomView_;
    bool built_ = false;
};
