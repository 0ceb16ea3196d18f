#pragma once
// A camera whose pictures are searched for codes and handed to the main
// thread: the capture session runs the device on its own thread, each picture
// is scanned there, and the main thread gets the newest picture (for a
// preview) and every picture's codes. Only the newest of each is kept while
// the main thread is busy, so a slow screen never builds a queue of pictures.
//
// Handlers run on the main loop (kit::RunLoop::main()) and never after the
// scanner is destroyed; set them, and configure the symbol scanner, before
// the first start. Start and stop come from the main thread.

#include <functional>
#include <memory>
#include <vector>

#include "platform/kit/media/CameraDevice.h"
#include "platform/kit/media/SymbolScanner.h"

namespace kit {

class CaptureSession;

class CameraScanner {
public:
    using PictureHandler = std::function<void(const CameraFrame& frame)>;
    using SymbolsHandler = std::function<void(const std::vector<ScannedSymbol>& symbols)>;
    using FailureHandler = std::function<void()>;

    explicit CameraScanner(std::unique_ptr<CameraDevice> device);
    ~CameraScanner();
    CameraScanner(const CameraScanner&) = delete;
    CameraScanner& operator=(const CameraScanner&) = delete;

    SymbolScanner& scanner();
    void setPictureHandler(PictureHandler handler);
    void setSymbolsHandler(SymbolsHandler handler);
    // The device stopped giving pictures (unplugged, an error).
    void setFailureHandler(FailureHandler handler);

    void startRunning();
    void stopRunning();
    bool isRunning() const;
    std::string deviceName() const;

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
    std::unique_ptr<CaptureSession> session_;
};

}  // namespace kit
