/*
 * Scans each camera picture on the capture thread and passes the results to handlers on the main
 * loop. The frame handler puts the picture and its codes into slots in Shared and posts a task
 * only for a slot that was empty; the task empties the slot and calls the handler. The mutex
 * guards the slots alone, not the handlers or the symbol scanner, which is why those must be set
 * before the start.
 */
#include "platform/kit/media/CameraScanner.h"

#include <mutex>
#include <optional>

#include "platform/kit/media/CaptureSession.h"
#include "platform/kit/runtime/RunLoop.h"

namespace kit {

// What the capture thread and the main thread share. Posted tasks hold it
// weakly: once the scanner is gone they find nothing and do nothing.
struct CameraScanner::Shared {
    SymbolScanner scanner;  // capture thread only, once started
    PictureHandler onPicture;
    SymbolsHandler onSymbols;
    FailureHandler onFailure;

    std::mutex mu;
    std::optional<CameraFrame> picture;                    // newest, not yet shown
    std::optional<std::vector<ScannedSymbol>> symbols;     // newest, not yet reported

    void deliverPicture() {
        // Swapped out under the lock but shown after it, so a slow handler does not hold up the
        // capture thread. The emptied slot makes the next picture post a new task.
        std::optional<CameraFrame> f;
        {
            std::lock_guard lock(mu);
            f.swap(picture);
        }
        if (f && onPicture) onPicture(*f);
    }
    void deliverSymbols() {
        std::optional<std::vector<ScannedSymbol>> s;
        {
            std::lock_guard lock(mu);
            s.swap(symbols);
        }
        if (s && onSymbols) onSymbols(*s);
    }
};

CameraScanner::CameraScanner(std::unique_ptr<CameraDevice> device)
    : shared_(std::make_shared<Shared>()), session_(std::make_unique<CaptureSession>(std::move(device))) {
    std::weak_ptr<Shared> weak = shared_;
    session_->setFrameHandler([weak](const CameraFrame& frame) {
        auto shared = weak.lock();
        if (!shared) return;
        // Scanned before the lock is taken, so the main thread does not wait for a scan.
        auto found = shared->scanner.scan(frame);
        bool postPicture = false, postSymbols = false;
        {
            std::lock_guard lock(shared->mu);
            postPicture = !shared->picture.has_value();  // else a post is pending and takes this one
            shared->picture = frame;
            // A picture without codes leaves codes still waiting in place; only newer codes
            // replace them.
            if (!found.empty()) {
                postSymbols = !shared->symbols.has_value();
                shared->symbols = std::move(found);
            }
        }
        if (postPicture)
            RunLoop::main().post([weak] {
                if (auto s = weak.lock()) s->deliverPicture();
            });
        if (postSymbols)
            RunLoop::main().post([weak] {
                if (auto s = weak.lock()) s->deliverSymbols();
            });
    });
    // The session reports failure on the capture thread, so the handler is reached through a post.
    session_->setFailureHandler([weak] {
        RunLoop::main().post([weak] {
            if (auto s = weak.lock(); s && s->onFailure) s->onFailure();
        });
    });
}

CameraScanner::~CameraScanner() {
    // Waits for the capture thread to end, so no frame handler is running when the members are
    // destroyed.
    session_->stopRunning();
}

SymbolScanner& CameraScanner::scanner() { return shared_->scanner; }
void CameraScanner::setPictureHandler(PictureHandler handler) { shared_->onPicture = std::move(handler); }
void CameraScanner::setSymbolsHandler(SymbolsHandler handler) { shared_->onSymbols = std::move(handler); }
void CameraScanner::setFailureHandler(FailureHandler handler) { shared_->onFailure = std::move(handler); }
void CameraScanner::startRunning() { session_->startRunning(); }
void CameraScanner::stopRunning() { session_->stopRunning(); }
bool CameraScanner::isRunning() const { return session_->isRunning(); }
std::string CameraScanner::deviceName() const { return session_->device().name(); }

}  // namespace kit
