#include "platform/kit/ui/ImagePickerController.h"

#include <algorithm>

#include "platform/kit/runtime/Log.h"
#include "platform/kit/runtime/WeakCallback.h"
#include "platform/kit/ui/DesktopServices.h"
#include "platform/kit/ui/Button.h"
#include "platform/kit/ui/Label.h"
#include "platform/kit/ui/Screen.h"

namespace kit {

namespace {
bool cameraAvailable = false;
std::shared_ptr<FileChooser>& chooserSlot() {
    static std::shared_ptr<FileChooser> chooser;
    return chooser;
}
// The pickers that came on screen, the latest last.
std::vector<std::weak_ptr<ImagePickerController>>& shown() {
    static std::vector<std::weak_ptr<ImagePickerController>> list;
    return list;
}
}  // namespace

void ImagePickerControllerDelegate::imagePickerDidCancel(ImagePickerController& picker) {
    picker.dismissViewController(true);
}

ImagePickerController::ImagePickerController() = default;

bool ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType type) {
    return type != ImagePickerSourceType::Camera || cameraAvailable;
}

void ImagePickerController::setCameraAvailable(bool available) { cameraAvailable = available; }

bool ImagePickerController::setSourceType(ImagePickerSourceType type) {
    if (!isSourceTypeAvailable(type)) {
        log("ImagePickerController: source type %d is not available", int(type));
        return false;
    }
    source_ = type;
    return true;
}

void ImagePickerController::loadView() {
    const Rect b = Screen::main().bounds();
    auto root = std::make_shared<View>(b);
    const bool camera = source_ == ImagePickerSourceType::Camera;
    root->setBackgroundColor(camera ? Color::black() : Color::white());
    auto title = std::make_shared<Label>(Rect(60, 20, b.width() - 120, 44));
    title->setText(camera ? "相机" : "照片");
    title->setTextAlignment(TextAlignment::Center);
    title->setTextColor(camera ? Color::white() : Color::black());
    root->addSubview(title);
    auto cancelButton = std::make_shared<Button>(ButtonType::System, Rect(b.width() - 70, 20, 60, 44));
    cancelButton->setTitle("取消", ControlState::Normal);
    cancelButton->setTitleColor(camera ? Color::white() : Color::rgb255(0, 122, 255), ControlState::Normal);
    cancelButton->addTarget(weakCallback(*this, [](ImagePickerController& self, Control&) { self.cancel(); }),
                            ControlEvent::TouchUpInside);
    root->addSubview(cancelButton);
    if (!camera && fileChooser()) {
        auto choose = std::make_shared<Button>(ButtonType::System, Rect(60, 120, b.width() - 120, 44));
        choose->setTitle("选择图片…", ControlState::Normal);
        choose->setTitleColor(Color::rgb255(0, 122, 255), ControlState::Normal);
        choose->addTarget(weakCallback(*this, [](ImagePickerController& self, Control&) { self.chooseFile(); }),
                          ControlEvent::TouchUpInside);
        root->addSubview(choose);
        status_ = std::make_shared<Label>(Rect(20, 80, b.width() - 40, 30));
        status_->setTextAlignment(TextAlignment::Center);
        status_->setTextColor(Color::rgb255(200, 40, 40));
        root->addSubview(status_);
    }
    setView(root);
}

void ImagePickerController::setFileChooser(std::shared_ptr<FileChooser> chooser) { chooserSlot() = std::move(chooser); }

std::shared_ptr<FileChooser> ImagePickerController::fileChooser() { return chooserSlot(); }

std::string ImagePickerController::statusText() const { return status_ ? status_->text() : std::string(); }

void ImagePickerController::chooseFile() {
    auto chooser = fileChooser();
    if (!chooser || choosing_ || !isWaiting() || source_ == ImagePickerSourceType::Camera) return;
    choosing_ = true;
    chooser->chooseImageFile("选择图片", weakCallback(*this, [](ImagePickerController& self,
                                                          const std::optional<std::string>& path) {
        self.choosing_ = false;
        if (!self.isWaiting()) return;
        if (!path) {
            self.cancel();
            return;
        }
        auto image = Image::fromFile(*path);
        if (!image) {
            log("ImagePickerController: %s is no PNG or JPEG picture", path->c_str());
            if (self.status_) self.status_->setText("所选文件不是图片");
            return;
        }
        if (self.status_) self.status_->setText("");
        self.finishWithImage(image);
    }));
}

void ImagePickerController::viewDidAppear(bool) {
    answered_ = false;
    auto& list = shown();
    list.erase(std::remove_if(list.begin(), list.end(),
                              [this](auto& w) {
                                  auto p = w.lock();
                                  return !p || p.get() == this;
                              }),
               list.end());
    list.push_back(std::static_pointer_cast<ImagePickerController>(sharedController()));
    if (source_ != ImagePickerSourceType::Camera) chooseFile();
}

bool ImagePickerController::isWaiting() const { return !answered_ && presentingViewController() != nullptr; }

std::shared_ptr<ImagePickerController> ImagePickerController::waitingPicker() {
    auto& list = shown();
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (auto p = it->lock(); p && p->isWaiting()) return p;
    return nullptr;
}

bool ImagePickerController::offers(const std::string& mediaType) const {
    return std::find(mediaTypes_.begin(), mediaTypes_.end(), mediaType) != mediaTypes_.end();
}

void ImagePickerController::answer(const ImagePickerInfo* info) {
    answered_ = true;
    auto keep = sharedController();
    auto d = delegate_.lock();
    if (!info) {
        if (d) d->imagePickerDidCancel(*this);
        else dismissViewController(true);
        return;
    }
    if (d) d->imagePickerDidFinishPicking(*this, *info);
}

bool ImagePickerController::finishWithImage(std::shared_ptr<Image> image) {
    if (!image || !isWaiting() || !offers(kMediaTypeImage)) return false;
    ImagePickerInfo info{{kImagePickerMediaType, std::string(kMediaTypeImage)}, {kImagePickerOriginalImage, image}};
    if (allowsEditing_) {
        // The square the person would have kept: the largest one in the middle.
        const int side = std::min(image->pixelWidth(), image->pixelHeight());
        const Rect square((image->pixelWidth() - side) / 2, (image->pixelHeight() - side) / 2, side, side);
        info[kImagePickerEditedImage] = image->cropped(square);
    }
    answer(&info);
    return true;
}

bool ImagePickerController::finishWithMovie(const std::string& path) {
    if (path.empty() || !isWaiting() || !offers(kMediaTypeMovie)) return false;
    ImagePickerInfo info{{kImagePickerMediaType, std::string(kMediaTypeMovie)}, {kImagePickerMediaURL, path}};
    answer(&info);
    return true;
}

bool ImagePickerController::cancel() {
    if (!isWaiting()) return false;
    answer(nullptr);
    return true;
}

}  // namespace kit
