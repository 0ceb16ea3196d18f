/*
 * Reads frames in a loop on a thread of its own, where stop_ asks the loop to end and running_ is
 * cleared by stopRunning() or by the loop itself when the device fails.
 */
#include "platform/kit/media/CaptureSession.h"

namespace kit {

CaptureSession::CaptureSession(std::unique_ptr<CameraDevice> device) : device_(std::move(device)) {}

CaptureSession::~CaptureSession() { stopRunning(); }

void CaptureSession::startRunning() {
    if (running_.load() || !device_) return;
    if (thread_.joinable()) thread_.join();  // a capture that ended by itself
    // Cleared before the thread starts, or a stop_ left true would end the loop at once.
    stop_ = false;
    running_ = true;
    thread_ = std::thread([this] { capture(); });
}

void CaptureSession::stopRunning() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    running_ = false;
}

void CaptureSession::capture() {
    while (!stop_.load()) {
        auto frame = device_->readFrame(stop_);
        if (frame) {
            if (onFrame_) onFrame_(*frame);
            continue;
        }
        if (device_->failed()) {
            running_ = false;
            if (onFailure_) onFailure_();
            return;
        }
    }
}

}  // namespace kit
