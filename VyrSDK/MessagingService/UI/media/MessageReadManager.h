#pragma once
// The process-wide keeper of picture viewing and voice play state for the
// chat screen. Pictures: shown full screen in a photo browser presented over
// the key window's root screen; the browser, its navigation controller and the
// photo list are made once and reused for every viewing. Voice: which one
// message is playing, in its model, and the played mark, in the model and in
// the stored message; starting the audio is the chat screen's part.
//
// Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "VyrSDK/MessagingService/UI/conversations/MessageModel.h"
#include "platform/kit/graphics/Image.h"
#include "platform/kit/ui/BarButtonItem.h"
#include "platform/kit/ui/Button.h"
#include "platform/kit/ui/ImageView.h"
#include "platform/kit/ui/Label.h"
#include "platform/kit/ui/NavigationController.h"
#include "platform/kit/ui/ViewController.h"

// A picture to show: one in memory, or a file ("file://" URL or plain path) read when shown.
using PhotoItem = std::variant<std::shared_ptr<kit::Image>, std::string>;

class PhotoBrowserDelegate {
public:
    virtual ~PhotoBrowserDelegate() = default;
    virtual size_t numberOfPhotosInPhotoBrowser() = 0;
    // Nothing for an index at or past the end.
    virtual std::optional<PhotoItem> photoAtIndex(size_t index) = 0;
};

// One picture at a time, scaled to fit the screen on black; "完成" closes it,
// the arrows step through the pictures and the title counts them.
class PhotoBrowser : public kit::ViewController {
public:
    explicit PhotoBrowser(std::weak_ptr<PhotoBrowserDelegate> delegate);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // Asks the delegate again and shows the current photo.
    void reloadData();
    void setCurrentPhotoIndex(size_t index);
    size_t currentIndex() const { return current_; }
    size_t photoCount() const { return count_; }
    // The picture shown, none when the photo could not be read.
    std::shared_ptr<kit::Image> shownImage() const { return imageView_ ? imageView_->image() : nullptr; }
    std::shared_ptr<kit::Label> failureLabel() const { return failureLabel_; }

private:
    void showCurrent();
    void close();

    std::weak_ptr<PhotoBrowserDelegate> delegate_;
    size_t count_ = 0;
    size_t current_ = 0;
    std::shared_ptr<kit::ImageView> imageView_;
    std::shared_ptr<kit::Label> failureLabel_;
    std::shared_ptr<kit::View> arrowBar_;
    std::shared_ptr<kit::Button> previousButton_, nextButton_;
};

class MessageReadManager : public PhotoBrowserDelegate, public std::enable_shared_from_this<MessageReadManager> {
public:
    static std::shared_ptr<MessageReadManager> defaultManager();

    // Replaces the photo list when `images` has items (an empty list keeps the
    // previous one), then presents the browser on its first photo.
    void showBrowserWithImages(const std::vector<PhotoItem>& images);

    std::shared_ptr<PhotoBrowser> photoBrowser();
    std::shared_ptr<kit::NavigationController> photoNavigationController();
    const std::vector<PhotoItem>& photos() const { return photos_; }

    // ---- voice
    // (previous, current): the models whose rows must be redrawn; either may be none.
    using AudioUpdate = std::function<void(const MessageModelPtr& previous, const MessageModelPtr& current)>;
    // A tap on a voice message. True: it is now the playing one and its audio should
    // start. A second tap on the playing one stops it (false). A tap on another while
    // one plays asks the library to stop the first, so only one ever sounds. Not a
    // voice message: false, nothing changes, no update. `client`: the one that stores
    // the played mark and stops the audio (the shared one when none is given).
    bool prepareMessageAudioModel(const MessageModelPtr& model, const AudioUpdate& updateViewCompletion,
                                  const std::shared_ptr<im::Client>& client = nullptr);
    // The end of a playback: the model that was playing (none if it was not) and no
    // model held any more. Given the model whose playback ended, it acts only when that
    // is still the held one: the end of a playback cut short for another message does
    // not stop the new one.
    MessageModelPtr stopMessageAudioModel(const MessageModelPtr& ended = nullptr);
    const MessageModelPtr& audioMessageModel() const { return audioMessageModel_; }

    size_t numberOfPhotosInPhotoBrowser() override { return photos_.size(); }
    std::optional<PhotoItem> photoAtIndex(size_t index) override;

private:
    std::shared_ptr<PhotoBrowser> photoBrowser_;
    std::shared_ptr<kit::NavigationController> photoNavigationController_;
    std::vector<PhotoItem> photos_;
    std::weak_ptr<kit::Window> keyWindow_;
    MessageModelPtr audioMessageModel_;
};
