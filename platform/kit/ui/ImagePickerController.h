#pragma once
// Takes a picture from the camera or the photo library. The picker is
// presented like any screen; what the person picks arrives from outside: a
// test, or the window front end, answers the picker on screen with an image
// (or a recorded movie's file) or a cancel. The answer goes to the delegate
// as an info map keyed as on the phone: the media type, the original image,
// the edited image (a centred square when editing is allowed) or the movie's
// path. A delegate that does not handle a cancel gets the picker dismissed.
//
// With a file chooser set (the desktop window sets the desktop's; tests a
// stand-in), a library picker asks it for a picture file as it comes on
// screen, and again from its "选择图片…" button: the chosen file answers the
// picker, a cancelled choice cancels it, and a file that is no picture leaves
// the picker waiting with a line saying so. The camera is a source of its own.

#include <any>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/kit/graphics/Image.h"
#include "platform/kit/ui/ViewController.h"

namespace kit {

class Button;
class CaptureSession;
class FileChooser;
class ImagePickerController;
class ImageView;
class Label;

enum class ImagePickerSourceType { PhotoLibrary = 0, Camera = 1, SavedPhotosAlbum = 2 };

inline constexpr const char* kImagePickerMediaType = "UIImagePickerControllerMediaType";
inline constexpr const char* kImagePickerOriginalImage = "UIImagePickerControllerOriginalImage";
inline constexpr const char* kImagePickerEditedImage = "UIImagePickerControllerEditedImage";
inline constexpr const char* kImagePickerMediaURL = "UIImagePickerControllerMediaURL";
inline constexpr const char* kMediaTypeImage = "public.image";
inline constexpr const char* kMediaTypeMovie = "public.movie";

using ImagePickerInfo = std::map<std::string, std::any>;

class ImagePickerControllerDelegate {
public:
    virtual ~ImagePickerControllerDelegate() = default;
    virtual void imagePickerDidFinishPicking(ImagePickerController&, const ImagePickerInfo&) {}
    virtual void imagePickerDidCancel(ImagePickerController& picker);
};

class ImagePickerController : public ViewController {
public:
    ImagePickerController();

    // Whether the device offers a source; the library always, the camera when there is one.
    static bool isSourceTypeAvailable(ImagePickerSourceType type);
    static void setCameraAvailable(bool available);

    ImagePickerSourceType sourceType() const { return source_; }
    // An unavailable source is refused (false, the source stays).
    bool setSourceType(ImagePickerSourceType type);
    const std::vector<std::string>& mediaTypes() const { return mediaTypes_; }
    void setMediaTypes(std::vector<std::string> types) { mediaTypes_ = std::move(types); }
    bool allowsEditing() const { return allowsEditing_; }
    void setAllowsEditing(bool a) { allowsEditing_ = a; }
    ImagePickerControllerDelegate* delegate() const { return delegate_.lock().get(); }
    void setDelegate(std::weak_ptr<ImagePickerControllerDelegate> d) { delegate_ = std::move(d); }

    // ---- answers from outside. Each is refused (false) unless the picker is on screen and
    // still waiting, or when it does not offer that kind of media.
    bool finishWithImage(std::shared_ptr<Image> image);
    bool finishWithMovie(const std::string& path);
    bool cancel();
    bool isWaiting() const;
    // The picker on screen that waits for an answer, if any.
    static std::shared_ptr<ImagePickerController> waitingPicker();

    // Where library pickers take picture files from; none by default.
    static void setFileChooser(std::shared_ptr<FileChooser> chooser);
    static std::shared_ptr<FileChooser> fileChooser();
    // Asks the file chooser for a picture (nothing without one, or when the
    // picker is not waiting or a choice is already open).
    void chooseFile();
    // The line under the title ("" while nothing went wrong).
    std::string statusText() const;

    // ---- camera
    // Where recordings and copies of chosen movies go (made owner-only on first use);
    // by default a folder of this user's in the system's temporary folder.
    static void setRecordingFolder(std::string folder);
    static std::string recordingFolder();
    // Answers with the newest camera picture (image pickers).
    bool takePicture();
    // Starts a recording, or ends it and answers with it (movie pickers).
    void toggleRecording();
    bool isRecording() const;
    // Asks the file chooser for a movie (movie pickers with a chooser).
    void chooseVideoFile();
    // The camera's picture on screen; none for the library.
    std::shared_ptr<ImageView> cameraPreview() const { return preview_; }
    // Camera pictures shown so far.
    int picturesShown() const { return picturesShown_; }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    ~ImagePickerController() override;

private:
    struct Camera;
    bool offers(const std::string& mediaType) const;
    void answer(const ImagePickerInfo* info);
    void buildContent(View& root);
    void loadCameraView(View& root);
    void startCamera();
    void stopCamera();
    void showNewestPicture();
    void setStatus(const std::string& text);
    void recordingEnded(const std::optional<std::string>& path);
    ImagePickerSourceType source_ = ImagePickerSourceType::PhotoLibrary;
    std::vector<std::string> mediaTypes_{kMediaTypeImage};
    bool allowsEditing_ = false;
    std::weak_ptr<ImagePickerControllerDelegate> delegate_;
    bool answered_ = false;
    bool choosing_ = false;
    std::shared_ptr<Label> status_;
    std::shared_ptr<Camera> camera_;
    std::unique_ptr<CaptureSession> session_;
    std::shared_ptr<ImageView> preview_;
    std::shared_ptr<Button> shutter_;
    std::pair<ImagePickerSourceType, std::vector<std::string>> builtFor_;
    bool finishingRecording_ = false;
    int picturesShown_ = 0;
};

}  // namespace kit
