/*
 * Shows a picker screen for photos or the camera and hands its delegate one answer each time it
 * comes on screen: a picture, a movie path or a cancel. Every route, from a button, the file
 * chooser or a finished recording, passes through isWaiting and ends in answer. With the camera,
 * the capture thread stores the newest frame and feeds the movie writer, while the main loop shows
 * previews and works the buttons; both sides meet in the shared Camera struct under its two locks.
 * The chooser, the recordings folder, camera availability and the list of shown pickers are shared
 * by the whole process.
 */
#include "platform/kit/ui/ImagePickerController.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "platform/kit/media/CameraDevice.h"
#include "platform/kit/media/CaptureSession.h"
#include "platform/kit/media/MovieFile.h"
#include "platform/kit/runtime/DispatchQueue.h"
#include "platform/kit/runtime/Log.h"
#include "platform/kit/runtime/RunLoop.h"
#include "platform/kit/runtime/WeakCallback.h"
#include "platform/kit/ui/DesktopServices.h"
#include "platform/kit/ui/Button.h"
#include "platform/kit/ui/ImageView.h"
#include "platform/kit/ui/Label.h"
#include "platform/kit/ui/Screen.h"

namespace kit {

namespace fs = std::filesystem;

namespace {
// False until setCameraAvailable is called, so setSourceType refuses the camera by default.
bool cameraAvailable = false;
// A static inside a function is built at first use, so it does not depend on the order in which
// other files' globals are set up.
std::shared_ptr<FileChooser>& chooserSlot() {
    static std::shared_ptr<FileChooser> chooser;
    return chooser;
}
std::string& recordingFolderSlot() {
    static std::string folder;
    return folder;
}
// A new name in the recordings folder (made owner-only); empty when the folder cannot be made.
std::string newRecordingPath(const std::string& extension) {
    static std::atomic<int> serial{0};
    const std::string folder = ImagePickerController::recordingFolder();
    std::error_code ec;
    fs::create_directories(folder, ec);
    // This line decides whether the folder can be used, as the result of create_directories is not
    // looked at. chmod fails when the folder is missing, and for an ordinary user also when
    // someone else owns it.
    if (::chmod(folder.c_str(), 0700) != 0 || !fs::is_directory(folder, ec)) return {};
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    // The time, the process id and the counter together keep names apart: two requests in
    // millisecond 5000 of process 42 give capture-5000-42-0.mov and capture-5000-42-1.mov.
    return folder + "/capture-" + std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(now).count()) +
           "-" + std::to_string(::getpid()) + "-" + std::to_string(serial++) + extension;
}
// The pickers that came on screen, the latest last.
std::vector<std::weak_ptr<ImagePickerController>>& shown() {
    // Weak pointers, so that being listed keeps no picker alive; dead entries are swept out in
    // viewDidAppear.
    static std::vector<std::weak_ptr<ImagePickerController>> list;
    return list;
}
}  // namespace

// The default answer to a cancel. A delegate that overrides it has to dismiss the picker itself,
// as answer does so only when there is no delegate.
void ImagePickerControllerDelegate::imagePickerDidCancel(ImagePickerController& picker) {
    picker.dismissViewController(true);
}

// What the capture thread and the main thread share: the newest picture and the recording.
// Two locks: the preview's never waits for a picture being encoded.
struct ImagePickerController::Camera {
    std::mutex mutex;  // newest, showPending
    std::optional<CameraFrame> newest;
    // True while a preview is posted to the main loop and not yet shown. Frames arriving meanwhile
    // replace newest without posting again, so a slow main loop does not pile up work.
    bool showPending = false;
    std::mutex recordMutex;  // the rest
    // A non-null writer is what counts as recording. The main thread creates and takes it away;
    // the capture thread opens and feeds it.
    std::unique_ptr<MovieWriter> writer;
    std::string recordingPath;
    // Set at the first recorded frame, not at the button press, so the movie's time starts near
    // zero.
    std::chrono::steady_clock::time_point recordingStart;
    // Once set, the capture thread stops writing; the next press of the button reads it and
    // reports the failure.
    bool recordingFailed = false;
};

ImagePickerController::ImagePickerController() = default;

ImagePickerController::~ImagePickerController() { stopCamera(); }

void ImagePickerController::setRecordingFolder(std::string folder) { recordingFolderSlot() = std::move(folder); }

std::string ImagePickerController::recordingFolder() {
    // An explicitly set folder wins. The default carries the user id, so users sharing one
    // temporary directory get different folders.
    if (!recordingFolderSlot().empty()) return recordingFolderSlot();
    std::error_code ec;
    return (fs::temp_directory_path(ec) / ("vyr-recordings-" + std::to_string(::getuid()))).string();
}

bool ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType type) {
    return type != ImagePickerSourceType::Camera || cameraAvailable;
}

void ImagePickerController::setCameraAvailable(bool available) { cameraAvailable = available; }

bool ImagePickerController::setSourceType(ImagePickerSourceType type) {
    if (!isSourceTypeAvailable(type)) {
        log("ImagePickerController: source type %d is not available", int(type));
        return false;
    }
    // Only the choice is stored here. A screen already built for another source is rebuilt in
    // viewWillAppear.
    source_ = type;
    return true;
}

void ImagePickerController::loadView() {
    auto root = std::make_shared<View>(Screen::main().bounds());
    buildContent(*root);
    setView(root);
}

// The screen of the source and media types as they are now; a picker used again
// for another source is built again as it comes on screen.
void ImagePickerController::buildContent(View& root) {
    while (!root.subviews().empty()) root.subviews().back()->removeFromSuperview();
    // The old controls have just left the view, so these pointers are dropped too. Those the new
    // screen does not create stay null, which setStatus and showNewestPicture check for.
    status_.reset();
    preview_.reset();
    shutter_.reset();
    // Remembers what this screen was built for; viewWillAppear compares it with the current
    // settings.
    builtFor_ = {source_, mediaTypes_};
    const Rect b = root.bounds();
    const bool camera = source_ == ImagePickerSourceType::Camera;
    root.setBackgroundColor(camera ? Color::black() : Color::white());
    auto title = std::make_shared<Label>(Rect(60, 20, b.width() - 120, 44));
    title->setText(camera ? "相机" : "照片");
    title->setTextAlignment(TextAlignment::Center);
    title->setTextColor(camera ? Color::white() : Color::black());
    root.addSubview(title);
    auto cancelButton = std::make_shared<Button>(ButtonType::System, Rect(b.width() - 70, 20, 60, 44));
    cancelButton->setTitle("取消", ControlState::Normal);
    cancelButton->setTitleColor(camera ? Color::white() : Color::rgb255(0, 122, 255), ControlState::Normal);
    cancelButton->addTarget(weakCallback(*this, [](ImagePickerController& self, Control&) { self.cancel(); }),
                            ControlEvent::TouchUpInside);
    root.addSubview(cancelButton);
    // Without an installed chooser the photo screen has neither the choose button nor a status
    // label.
    if (!camera && fileChooser()) {
        auto choose = std::make_shared<Button>(ButtonType::System, Rect(60, 120, b.width() - 120, 44));
        choose->setTitle("选择图片…", ControlState::Normal);
        choose->setTitleColor(Color::rgb255(0, 122, 255), ControlState::Normal);
        choose->addTarget(weakCallback(*this, [](ImagePickerController& self, Control&) { self.chooseFile(); }),
                          ControlEvent::TouchUpInside);
        root.addSubview(choose);
        status_ = std::make_shared<Label>(Rect(20, 80, b.width() - 40, 30));
        status_->setTextAlignment(TextAlignment::Center);
        status_->setTextColor(Color::rgb255(200, 40, 40));
        root.addSubview(status_);
    }
    if (camera) loadCameraView(root);
}

void ImagePickerController::loadCameraView(View& root) {
    const Rect b = root.bounds();
    // The shutter records only when movies are offered and pictures are not; with both offered it
    // takes pictures.
    const bool movies = offers(kMediaTypeMovie) && !offers(kMediaTypeImage);
    // Leaves 64 above for the title and 100 below for the buttons: on a 320 by 480 screen the
    // preview is 316 high and the shutter sits at (115, 402).
    preview_ = std::make_shared<ImageView>(Rect(0, 64, b.width(), b.height() - 64 - 100));
    preview_->setContentMode(ContentMode::ScaleAspectFit);
    preview_->setClipsToBounds(true);
    preview_->setBackgroundColor(Color::black());
    root.addSubview(preview_);
    status_ = std::make_shared<Label>(Rect(20, 80, b.width() - 40, 30));
    status_->setTextAlignment(TextAlignment::Center);
    status_->setTextColor(Color::rgb255(255, 90, 90));
    root.addSubview(status_);
    shutter_ = std::make_shared<Button>(ButtonType::Custom, Rect((b.width() - 90) / 2, b.height() - 78, 90, 56));
    shutter_->setTitle(movies ? "录像" : "拍照", ControlState::Normal);
    shutter_->setTitleColor(Color::black(), ControlState::Normal);
    shutter_->setBackgroundColor(Color::white());
    // Half of the button's height of 56, which makes its ends round.
    shutter_->layer().setCornerRadius(28);
    // movies is captured as a fixed value. That holds because changed media types lead to a new
    // screen with a new button.
    shutter_->addTarget(weakCallback(*this, [movies](ImagePickerController& self, Control&) {
                            if (movies)
                                self.toggleRecording();
                            else
                                self.takePicture();
                        }),
                        ControlEvent::TouchUpInside);
    root.addSubview(shutter_);
    if (movies && fileChooser()) {
        auto choose = std::make_shared<Button>(ButtonType::System, Rect(8, b.height() - 72, 90, 44));
        choose->setTitle("选择视频…", ControlState::Normal);
        choose->setTitleColor(Color::white(), ControlState::Normal);
        choose->addTarget(weakCallback(*this, [](ImagePickerController& self, Control&) { self.chooseVideoFile(); }),
                          ControlEvent::TouchUpInside);
        root.addSubview(choose);
    }
}

void ImagePickerController::setStatus(const std::string& text) {
    if (status_) status_->setText(text);
}

void ImagePickerController::startCamera() {
    // A picker that comes back for the same source keeps its session and only starts it again.
    if (session_) {
        if (!session_->isRunning()) session_->startRunning();
        return;
    }
    std::string error;
    auto device = CameraDevice::defaultDevice(&error);
    if (!device) {
        log("camera picker without a camera: %s", error.c_str());
        setStatus("没有可用的相机");
        return;
    }
    camera_ = std::make_shared<Camera>();
    session_ = std::make_unique<CaptureSession>(std::move(device));
    // The picker owns the session and the session holds the handler, so a strong pointer in there
    // would keep the picker alive forever.
    std::weak_ptr<ImagePickerController> weak = std::static_pointer_cast<ImagePickerController>(sharedController());
    // On the capture thread: keep the newest picture, record it, and ask the main loop
    // to show it unless it has not shown the last one yet.
    session_->setFrameHandler([camera = camera_, weak](const CameraFrame& frame) {
        // This lock is released before the preview's lock is taken. The two are not held together
        // here, so showing a picture does not wait for encoding.
        std::unique_lock record(camera->recordMutex);
        if (camera->writer && !camera->recordingFailed) {
            // The file is opened with the first frame because only then are the width and height
            // known.
            if (!camera->writer->isOpen()) {
                std::string why;
                camera->recordingStart = std::chrono::steady_clock::now();
                if (!camera->writer->open(camera->recordingPath, frame.width, frame.height, &why)) {
                    log("camera picker: cannot record: %s", why.c_str());
                    camera->recordingFailed = true;
                }
            }
            // Frames are stamped with the time that really passed, so an uneven camera rate does
            // not change the movie's speed.
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - camera->recordingStart).count();
            if (!camera->recordingFailed &&
                !camera->writer->addFrame(frame.rgba.data(), frame.width, frame.height, seconds))
                camera->recordingFailed = true;
        }
        record.unlock();
        std::lock_guard lock(camera->mutex);
        camera->newest = frame;
        if (camera->showPending) return;
        camera->showPending = true;
        RunLoop::main().post([weak, camera] {
            // The post may arrive after the picker is gone or has replaced its camera; both cases
            // are dropped. The comparison also ensures that camera_ is not null in
            // showNewestPicture.
            if (auto self = weak.lock(); self && self->camera_ == camera) self->showNewestPicture();
        });
    });
    session_->startRunning();
}

void ImagePickerController::stopCamera() {
    // The session and the shared state stay, so startCamera can resume them.
    if (session_) session_->stopRunning();
}

void ImagePickerController::showNewestPicture() {
    std::optional<CameraFrame> frame;
    {
        std::lock_guard lock(camera_->mutex);
        // Cleared under the same lock as the copy: a frame that comes later posts a new preview,
        // so none is missed. Building the image happens after the lock is released.
        camera_->showPending = false;
        frame = camera_->newest;
    }
    if (!frame || !preview_) return;
    preview_->setImage(Image::fromPixels(frame->rgba, frame->width, frame->height));
    ++picturesShown_;
}

bool ImagePickerController::takePicture() {
    // Also fails before the first frame has arrived, further down; the picker then goes on
    // waiting.
    if (!camera_ || !isWaiting()) return false;
    std::optional<CameraFrame> frame;
    {
        std::lock_guard lock(camera_->mutex);
        frame = camera_->newest;
    }
    if (!frame) return false;
    return finishWithImage(Image::fromPixels(frame->rgba, frame->width, frame->height));
}

bool ImagePickerController::isRecording() const {
    if (!camera_) return false;
    std::lock_guard lock(camera_->recordMutex);
    // False as soon as toggleRecording has taken the writer, even while the movie is still being
    // finished.
    return camera_->writer != nullptr;
}

void ImagePickerController::toggleRecording() {
    // finishingRecording_ blocks the button until recordingEnded has dealt with the previous
    // movie.
    if (!camera_ || !isWaiting() || finishingRecording_) return;
    std::unique_ptr<MovieWriter> writer;
    std::string path;
    bool failed = false;
    {
        std::lock_guard lock(camera_->recordMutex);
        // The first press only sets up the writer and the path. The capture thread opens the file
        // at its next frame.
        if (!camera_->writer) {
            camera_->recordingPath = newRecordingPath(".mov");
            if (camera_->recordingPath.empty()) {
                setStatus("无法录像");
                return;
            }
            camera_->writer = std::make_unique<MovieWriter>();
            camera_->recordingFailed = false;
            setStatus("");
            if (shutter_) shutter_->setTitle("停止", ControlState::Normal);
            return;
        }
        // Taking the writer out under the lock leaves null for the capture thread, so no frame is
        // added from here on and finish can run without the lock.
        writer = std::move(camera_->writer);
        path = camera_->recordingPath;
        failed = camera_->recordingFailed;
    }
    if (shutter_) shutter_->setTitle("录像", ControlState::Normal);
    // A failed recording is not finished: the writer is destroyed on return and only the failure
    // is reported.
    if (failed) {
        recordingEnded(std::nullopt);
        return;
    }
    // The encoder's last pictures are written off the main thread.
    finishingRecording_ = true;
    std::weak_ptr<ImagePickerController> weak = std::static_pointer_cast<ImagePickerController>(sharedController());
    // The shared pointer keeps the lambda below copyable, which one holding a unique_ptr would not
    // be.
    std::shared_ptr<MovieWriter> finishing(std::move(writer));
    globalQueue().async([finishing, path, weak] {
        std::string why;
        const bool ok = finishing->finish(&why);
        if (!ok) log("camera picker: recording failed: %s", why.c_str());
        RunLoop::main().post([weak, ok, path] {
            if (auto self = weak.lock()) self->recordingEnded(ok ? std::optional<std::string>(path) : std::nullopt);
        });
    });
}

void ImagePickerController::recordingEnded(const std::optional<std::string>& path) {
    // Reset on both outcomes, so another recording can be started after a failure.
    finishingRecording_ = false;
    if (!path) {
        setStatus("录像失败");
        return;
    }
    // Refused when the picker was answered or dismissed while the movie was being finished. Nobody
    // has received the path then, so the file is deleted.
    if (!finishWithMovie(*path)) {
        std::error_code ec;
        fs::remove(*path, ec);
    }
}

void ImagePickerController::chooseVideoFile() {
    auto chooser = fileChooser();
    // choosing_ keeps a second chooser from opening while one is still unanswered.
    if (!chooser || choosing_ || !isWaiting() || !offers(kMediaTypeMovie)) return;
    choosing_ = true;
    chooser->chooseVideoFile("选择视频", weakCallback(*this, [](ImagePickerController& self,
                                                          const std::optional<std::string>& path) {
        // Cleared before anything else, so the person can choose again whatever comes next. A
        // cancel here only goes back to the camera screen, while in chooseFile it cancels the
        // picker.
        self.choosing_ = false;
        if (!self.isWaiting() || !path) return;
        // A copy of the picker's own, as a phone hands over: the receiver may delete it.
        const std::string copy = newRecordingPath(fs::path(*path).extension().string());
        std::error_code ec;
        // The tests run in this order, and copying starts only with a usable target name and a
        // regular source file.
        if (copy.empty() || !fs::is_regular_file(*path, ec) || !fs::copy_file(*path, copy, ec)) {
            log("camera picker: cannot take %s: %s", path->c_str(), ec.message().c_str());
            self.setStatus("无法读取所选文件");
            return;
        }
        // A copy can take over the mode of its source. This sets it to owner read and write
        // whatever the chosen file had.
        fs::permissions(copy, fs::perms::owner_read | fs::perms::owner_write, ec);
        self.finishWithMovie(copy);
    }));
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
            // On the photo source the chooser stands for the whole picker, so cancelling it is
            // passed on as the picker's own cancel.
            self.cancel();
            return;
        }
        auto image = Image::fromFile(*path);
        // An unreadable picture leaves the picker open with a message, and the choose button can
        // be used again.
        if (!image) {
            log("ImagePickerController: %s is no PNG or JPEG picture", path->c_str());
            if (self.status_) self.status_->setText("所选文件不是图片");
            return;
        }
        if (self.status_) self.status_->setText("");
        self.finishWithImage(image);
    }));
}

void ImagePickerController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    // Settings changed since the screen was built. The old camera is stopped and dropped before
    // the new screen is made, and previews still posted for it are ignored, as camera_ no longer
    // matches.
    if (builtFor_ != std::make_pair(source_, mediaTypes_)) {
        stopCamera();
        session_.reset();
        camera_.reset();
        buildContent(*view());
    }
}

void ImagePickerController::viewDidAppear(bool) {
    // Makes a picker that was answered before ready to give one new answer.
    answered_ = false;
    auto& list = shown();
    // Removes dead entries and this picker's earlier one, so that it is listed once and at the
    // end.
    list.erase(std::remove_if(list.begin(), list.end(),
                              [this](auto& w) {
                                  auto p = w.lock();
                                  return !p || p.get() == this;
                              }),
               list.end());
    list.push_back(std::static_pointer_cast<ImagePickerController>(sharedController()));
    if (source_ != ImagePickerSourceType::Camera)
        chooseFile();
    else
        startCamera();
}

void ImagePickerController::viewWillDisappear(bool animated) {
    ViewController::viewWillDisappear(animated);
    // Stopping comes before recordMutex is taken, so a frame still being handled is not held up by
    // this method.
    stopCamera();
    // A recording not ended by its button goes with the picker.
    if (camera_) {
        std::lock_guard lock(camera_->recordMutex);
        // Destroys a writer still in place without calling finish. One that toggleRecording has
        // already taken is not touched and finishes in the background.
        camera_->writer.reset();
    }
}

// True from coming on screen until an answer is given, and only while presented. The methods that
// finish or cancel depend on this to answer at most once.
bool ImagePickerController::isWaiting() const { return !answered_ && presentingViewController() != nullptr; }

std::shared_ptr<ImagePickerController> ImagePickerController::waitingPicker() {
    auto& list = shown();
    // Searches from the latest shown backwards, so the picker on top is found before the one
    // beneath it.
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (auto p = it->lock(); p && p->isWaiting()) return p;
    return nullptr;
}

bool ImagePickerController::offers(const std::string& mediaType) const {
    return std::find(mediaTypes_.begin(), mediaTypes_.end(), mediaType) != mediaTypes_.end();
}

void ImagePickerController::answer(const ImagePickerInfo* info) {
    // Set before the delegate is called: if it calls cancel or a finish method in turn, isWaiting
    // is already false and no second answer goes out.
    answered_ = true;
    // The delegate may dismiss the picker and release the last other reference to it while this
    // method still runs.
    auto keep = sharedController();
    auto d = delegate_.lock();
    if (!info) {
        if (d) d->imagePickerDidCancel(*this);
        else dismissViewController(true);
        return;
    }
    // Unlike a cancel without a delegate, a pick does not dismiss the picker here; that is left to
    // the delegate.
    if (d) d->imagePickerDidFinishPicking(*this, *info);
}

bool ImagePickerController::finishWithImage(std::shared_ptr<Image> image) {
    // False tells the caller that nothing was delivered; the picker's state is unchanged.
    if (!image || !isWaiting() || !offers(kMediaTypeImage)) return false;
    ImagePickerInfo info{{kImagePickerMediaType, std::string(kMediaTypeImage)}, {kImagePickerOriginalImage, image}};
    if (allowsEditing_) {
        // The square the person would have kept: the largest one in the middle.
        const int side = std::min(image->pixelWidth(), image->pixelHeight());
        // For a picture of 400 by 300 pixels the side is 300 and the square starts at (50, 0). The
        // original picture is passed on uncropped beside it.
        const Rect square((image->pixelWidth() - side) / 2, (image->pixelHeight() - side) / 2, side, side);
        info[kImagePickerEditedImage] = image->cropped(square);
    }
    answer(&info);
    return true;
}

bool ImagePickerController::finishWithMovie(const std::string& path) {
    // Only the path's presence is checked, not the file behind it. On false the file stays with
    // the caller, which is why recordingEnded removes it.
    if (path.empty() || !isWaiting() || !offers(kMediaTypeMovie)) return false;
    ImagePickerInfo info{{kImagePickerMediaType, std::string(kMediaTypeMovie)}, {kImagePickerMediaURL, path}};
    answer(&info);
    return true;
}

bool ImagePickerController::cancel() {
    // A late cancel, after an answer or a dismissal, has no effect and returns false.
    if (!isWaiting()) return false;
    answer(nullptr);
    return true;
}

}  // namespace kit
