#pragma once
// The process-wide keeper of picture viewing for the chat screen: it shows
// pictures full screen in a photo browser presented over the key window's
// root screen. The browser, its navigation controller and the photo list are
// made once and reused for every viewing.

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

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

    size_t numberOfPhotosInPhotoBrowser() override { return photos_.size(); }
    std::optional<PhotoItem> photoAtIndex(size_t index) override;

private:
    std::shared_ptr<PhotoBrowser> photoBrowser_;
    std::shared_ptr<kit::NavigationController> photoNavigationController_;
    std::vector<PhotoItem> photos_;
    std::weak_ptr<kit::Window> keyWindow_;
};
