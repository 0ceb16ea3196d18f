#pragma once
// The panel under the input bar's row for the extra ways to send: a photo from
// the library, the location, a picture from the camera, a video and, in a
// one-to-one chat, a voice call. It only reports the taps to its delegate.

#include <memory>

#include "platform/kit/ui/Button.h"
#include "platform/kit/ui/View.h"

class DXChatBarMoreView;

class DXChatBarMoreViewDelegate {
public:
    virtual ~DXChatBarMoreViewDelegate() = default;
    virtual void moreViewTakePicAction(DXChatBarMoreView&) {}
    virtual void moreViewPhotoAction(DXChatBarMoreView&) {}
    virtual void moreViewLocationAction(DXChatBarMoreView&) {}
    virtual void moreViewVideoAction(DXChatBarMoreView&) {}
    virtual void moreViewAudioCallAction(DXChatBarMoreView&) {}
};

class DXChatBarMoreView : public kit::View {
public:
    enum Type { OneToOne = 0, Group = 1 };
    static constexpr const char* kImageFolder =
        "Resource.bundle/images/EMChat/ChatView/ChatBarImages/MessageToolbarImages/Color/";

    // Built for the type at once; the height becomes 150 (one to one) or 80 (group).
    DXChatBarMoreView(const kit::Rect& frame, int type);

    DXChatBarMoreViewDelegate* delegate() const { return delegate_.lock().get(); }
    // Held weakly: the chat screen owns the panel.
    void setDelegate(std::weak_ptr<DXChatBarMoreViewDelegate> d) { delegate_ = std::move(d); }

    std::shared_ptr<kit::Button> photoButton() const { return photoButton_; }
    std::shared_ptr<kit::Button> takePicButton() const { return takePicButton_; }
    std::shared_ptr<kit::Button> locationButton() const { return locationButton_; }
    std::shared_ptr<kit::Button> videoButton() const { return videoButton_; }
    // None in a group chat.
    std::shared_ptr<kit::Button> audioCallButton() const { return audioCallButton_; }

private:
    void setupSubviewsForType(int type);
    std::shared_ptr<kit::Button> makeButton(double x, double y, const char* image,
                                            void (DXChatBarMoreViewDelegate::*report)(DXChatBarMoreView&));

    std::weak_ptr<DXChatBarMoreViewDelegate> delegate_;
    std::shared_ptr<kit::Button> photoButton_, takePicButton_, locationButton_, videoButton_, audioCallButton_;
};
