#pragma once
// Runs a camera on a capture thread of its own and hands every picture to a
// handler on that thread (the handler decides what goes to the main thread,
// and should keep only the newest picture rather than queue them all).
//
// start and stop come from one thread (the main thread). stop returns once
// the capture thread has ended: a device read gives up within a few
// milliseconds of the stop, so the wait is short. A device that fails ends the
// capture; `isRunning` then reads false and the failure handler, if any, runs
// on the capture thread.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/kit/media/CameraDevice.h"

namespace kit {

class CaptureSession {
public:
    using FrameHandler = std::function<void(const CameraFrame& frame)>;
    using FailureHandler = std::function<void()>;

    explicit CaptureSession(std::unique_ptr<CameraDevice> device);
    ~CaptureSession();
    CaptureSession(const CaptureSession&) = delete;
    CaptureSession& operator=(const CaptureSession&) = delete;

    // Set before starting.
    void setFrameHandler(FrameHandler handler) { onFrame_ = std::move(handler); }
    void setFailureHandler(FailureHandler handler) { onFailure_ = std::move(handler); }

    void startRunning();
    void stopRunning();
    bool isRunning() const { return running_.load(); }
    const CameraDevice& device() const { return *device_; }

private:
    void capture();

    std::unique_ptr<CameraDevice> device_;
    FrameHandler onFrame_;
    FailureHandler onFailure_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> running_{false};
    std::thread thread_;
};

}  // namespace kit
