/*
 * Shows lists of pictures in a reusable full-screen browser and keeps track of which voice message
 * is playing. The manager owns the photo list and is the browser's delegate: the browser asks it
 * for the count on reloadData and for a single photo each time it draws. For voice, a tap goes
 * through prepareMessageAudioModel and the end of playback through stopMessageAudioModel; both
 * work on the one held model and its isPlaying flag. Nothing is locked after the instance is made,
 * so calls must stay on one thread.
 */
#include "VyrSDK/MessagingService/UI/media/MessageReadManager.h"

#include <mutex>

#include "platform/im/Client.h"
#include "platform/kit/runtime/WeakCallback.h"
#include "platform/kit/ui/Application.h"
#include "platform/kit/ui/Button.h"
#include "platform/kit/ui/NavigationBar.h"
#include "platform/kit/ui/Window.h"

namespace {

constexpr double kArrowBarHeight = 44;

std::shared_ptr<kit::Image> LoadPhoto(const PhotoItem& item) {
    if (const auto* image = std::get_if<std::shared_ptr<kit::Image>>(&item)) return *image;
    std::string path = std::get<std::string>(item);
    if (path.rfind("file://", 0) == 0) path.erase(0, 7);
    return path.empty() ? nullptr : kit::Image::fromFile(path);
}

// Both arrows start at the left edge of the bar; the caller moves the "next" one to the right.
std::shared_ptr<kit::Button> Arrow(const std::string& title, const std::string& label) {
    auto button = std::make_shared<kit::Button>(kit::ButtonType::Custom, kit::Rect(0, 0, 60, kArrowBarHeight));
    button->setTitle(title, kit::ControlState::Normal);
    button->setTitleColor(kit::Color::white(), kit::ControlState::Normal);
    button->setTitleColor(kit::Color::gray(), kit::ControlState::Disabled);
    button->setAccessibilityLabel(label);
    return button;
}

}  // namespace

// ---- the browser ---------------------------------------------------------------------------

PhotoBrowser::PhotoBrowser(std::weak_ptr<PhotoBrowserDelegate> delegate) : delegate_(std::move(delegate)) {}

void PhotoBrowser::viewDidLoad() {
    kit::ViewController::viewDidLoad();
    auto v = view();
    v->setBackgroundColor(kit::Color::black());
    const kit::Rect bounds = v->bounds();

    imageView_ = std::make_shared<kit::ImageView>(bounds);
    imageView_->setContentMode(kit::ContentMode::ScaleAspectFit);
    imageView_->setAutoresizingMask(kit::Autoresizing::FlexibleWidth | kit::Autoresizing::FlexibleHeight);
    v->addSubview(imageView_);

    // Half of its 30 points lies above the middle, so a 480 high view puts it at 225. The flexible
    // top and bottom margins keep it centred when the height changes.
    failureLabel_ = std::make_shared<kit::Label>(kit::Rect(0, bounds.height() / 2 - 15, bounds.width(), 30));
    failureLabel_->setText("图片无法显示");
    failureLabel_->setTextColor(kit::Color::white());
    failureLabel_->setTextAlignment(kit::TextAlignment::Center);
    failureLabel_->setAutoresizingMask(kit::Autoresizing::FlexibleWidth | kit::Autoresizing::FlexibleTopMargin |
                                       kit::Autoresizing::FlexibleBottomMargin);
    failureLabel_->setHidden(true);
    v->addSubview(failureLabel_);

    arrowBar_ = std::make_shared<kit::View>(
        kit::Rect(0, bounds.height() - kArrowBarHeight, bounds.width(), kArrowBarHeight));
    arrowBar_->setBackgroundColor(kit::Color::white(0, 0.5));
    arrowBar_->setAutoresizingMask(kit::Autoresizing::FlexibleWidth | kit::Autoresizing::FlexibleTopMargin);
    previousButton_ = Arrow("‹", "previous photo");
    previousButton_->addTarget(kit::weakCallback(*this, [](PhotoBrowser& self, kit::Control&) {
                                   // The index is unsigned, so 0 - 1 would wrap to a huge number.
                                   if (self.current_ > 0) self.setCurrentPhotoIndex(self.current_ - 1);
                               }),
                               kit::ControlEvent::TouchUpInside);
    nextButton_ = Arrow("›", "next photo");
    nextButton_->setFrame(kit::Rect(bounds.width() - 60, 0, 60, kArrowBarHeight));
    nextButton_->setAutoresizingMask(kit::Autoresizing::FlexibleLeftMargin);
    nextButton_->addTarget(kit::weakCallback(*this, [](PhotoBrowser& self, kit::Control&) {
                               // Needs no check of its own: on the last of 3 photos this asks for
                               // index 3, which setCurrentPhotoIndex refuses.
                               self.setCurrentPhotoIndex(self.current_ + 1);
                           }),
                           kit::ControlEvent::TouchUpInside);
    arrowBar_->addSubview(previousButton_);
    arrowBar_->addSubview(nextButton_);
    v->addSubview(arrowBar_);

    navigationItem().setLeftBarButtonItem(std::make_shared<kit::BarButtonItem>(
        "完成", kit::BarButtonItemStyle::Done,
        kit::weakCallback(*this, [](PhotoBrowser& self, kit::BarButtonItem&) { self.close(); })));
    // Comes last because it touches the image view, the label, both arrows and the bar.
    showCurrent();
}

// The browser is reused, so its view may have loaded for an earlier list; each appearance draws
// the current photo again.
void PhotoBrowser::viewWillAppear(bool animated) {
    kit::ViewController::viewWillAppear(animated);
    showCurrent();
}

// The count is kept until the next reload, so this must run after the delegate's list changes. An
// index beyond the new end returns to the first photo: at index 4, a new list of 3 gives 0.
void PhotoBrowser::reloadData() {
    auto delegate = delegate_.lock();
    count_ = delegate ? delegate->numberOfPhotosInPhotoBrowser() : 0;
    if (current_ >= count_) current_ = 0;
    if (isViewLoaded()) showCurrent();
}

// An index past the end is ignored and the current photo stays. With a count of 0 even index 0 is
// refused.
void PhotoBrowser::setCurrentPhotoIndex(size_t index) {
    if (index >= count_) return;
    current_ = index;
    if (isViewLoaded()) showCurrent();
}

// Needs the views made in viewDidLoad, hence the isViewLoaded checks in the callers that may run
// earlier.
void PhotoBrowser::showCurrent() {
    std::shared_ptr<kit::Image> image;
    if (auto delegate = delegate_.lock())
        if (auto item = delegate->photoAtIndex(current_)) image = LoadPhoto(*item);
    imageView_->setImage(image);
    // The failure text appears only when there are photos but the current one gave no image; an
    // empty list shows plain black.
    failureLabel_->setHidden(image != nullptr || count_ == 0);
    setTitle(count_ == 0 ? std::string() : std::to_string(current_ + 1) + " / " + std::to_string(count_));
    previousButton_->setEnabled(current_ > 0);
    // Adding to the index instead of subtracting from the count keeps this right for a count of 0,
    // where an unsigned count - 1 would wrap.
    nextButton_->setEnabled(current_ + 1 < count_);
    arrowBar_->setHidden(count_ < 2);
}

void PhotoBrowser::close() {
    if (auto nav = navigationController()) nav->dismissViewController(true);
}

// ---- the manager ---------------------------------------------------------------------------

std::shared_ptr<MessageReadManager> MessageReadManager::defaultManager() {
    static std::once_flag once;
    static std::shared_ptr<MessageReadManager> instance;
    std::call_once(once, [] { instance = std::make_shared<MessageReadManager>(); });
    return instance;
}

std::shared_ptr<PhotoBrowser> MessageReadManager::photoBrowser() {
    // weak_from_this only works when a shared_ptr owns the manager, as defaultManager ensures;
    // otherwise the browser would have no delegate and show nothing. The weak link also avoids a
    // cycle, since the manager owns the browser.
    if (!photoBrowser_) photoBrowser_ = std::make_shared<PhotoBrowser>(weak_from_this());
    return photoBrowser_;
}

std::shared_ptr<kit::NavigationController> MessageReadManager::photoNavigationController() {
    if (!photoNavigationController_) photoNavigationController_ = std::make_shared<kit::NavigationController>(photoBrowser());
    // Runs on every call, not just the first, so the reused browser picks up the present photo
    // list.
    photoBrowser()->reloadData();
    return photoNavigationController_;
}

std::optional<PhotoItem> MessageReadManager::photoAtIndex(size_t index) {
    if (index >= photos_.size()) return std::nullopt;
    return photos_[index];
}

void MessageReadManager::showBrowserWithImages(const std::vector<PhotoItem>& images) {
    if (!images.empty()) photos_ = images;
    // Kept from the first viewing; read again only once that window is gone.
    if (keyWindow_.expired()) keyWindow_ = kit::Application::shared().keyWindow();
    // Reloads the count from the new list, which has to happen before the index is set: on a first
    // viewing the count is still 0 and index 0 would be refused.
    auto nav = photoNavigationController();
    photoBrowser()->setCurrentPhotoIndex(0);
    auto window = keyWindow_.lock();
    auto root = window ? window->rootViewController() : nullptr;
    // Without a window or root screen nothing is presented, but the new photo list and index
    // remain.
    if (root) root->presentViewController(nav, true);
}

// ---- voice ---------------------------------------------------------------------------------

bool MessageReadManager::prepareMessageAudioModel(const MessageModelPtr& model, const AudioUpdate& updateViewCompletion,
                                                  const std::shared_ptr<im::Client>& client) {
    if (!model || model->type != 5) return false;
    auto library = client ? client : im::Client::shared();
    // Kept before the held model is replaced, since the stop below and the final callback both
    // need it.
    MessageModelPtr previous = audioMessageModel_;
    MessageModelPtr current = model;
    audioMessageModel_ = model;
    bool play = false;
    if (!model->isPlaying) {
        // Another message still sounding stops before this one starts.
        if (previous && previous != model && previous->isPlaying && library) library->stopPlayingAudio();
        model->isPlaying = true;
        if (previous && previous != model) previous->isPlaying = false;
        if (!model->isPlayed) {
            model->isPlayed = true;
            // Stored with the message, so the mark outlives a new start; a message
            // without an ext is marked in the model only.
            if (auto ext = model->message ? model->message->ext() : std::nullopt) {
                auto it = ext->find(MessageModelManager::kIsPlayedKey);
                if (it == ext->end() || !it->second.asBool(false)) {
                    (*ext)[MessageModelManager::kIsPlayedKey] = kit::Value(true);
                    // ext is a local copy, so the changed map has to be put back into the message
                    // before the message is stored. A mark that is already true causes no write.
                    model->message->setExt(ext);
                    if (library) library->updateMessage(model->message);
                }
            }
        }
        play = true;
    } else {
        model->isPlaying = false;
        // With no model held, a later stopMessageAudioModel for this playback returns null and
        // changes nothing.
        audioMessageModel_ = nullptr;
        current = nullptr;
        if (library) library->stopPlayingAudio();
    }
    // Called after all flags are set, so redrawn rows read the new state. Tapping B while A plays
    // passes (A, B); tapping B again passes (B, null).
    if (updateViewCompletion) updateViewCompletion(previous, current);
    return play;
}

// Without an argument, whichever model is held is ended. If A was cut short for B, a late call
// with A finds B held and returns null, leaving B playing.
MessageModelPtr MessageReadManager::stopMessageAudioModel(const MessageModelPtr& ended) {
    if (!audioMessageModel_ || audioMessageModel_->type != 5) return nullptr;
    if (ended && ended != audioMessageModel_) return nullptr;
    // Read before the flag is cleared on the next line; afterwards the result would be null every
    // time.
    MessageModelPtr result = audioMessageModel_->isPlaying ? audioMessageModel_ : nullptr;
    audioMessageModel_->isPlaying = false;
    audioMessageModel_ = nullptr;
    return result;
}
