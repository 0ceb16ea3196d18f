#pragma once
// A source of camera pictures: a V4L2 webcam read through FFmpeg's device
// input, or a test pattern that shows a QR code moving over a background
// (for machines without a camera, tests and the screen gallery).
//
// Which one the screens get is the environment's choice, VYR_CAMERA:
//   "none"          no camera at all (as on a machine whose camera is refused)
//   "test"          the test pattern with its default text
//   "test:TEXT"     the test pattern showing TEXT (UTF-8)
//   "still:TEXT"    the same, standing still (pictures that can be compared)
//   a path          that V4L2 device ("/dev/video2")
//   unset           the first /dev/videoN that opens, else the test pattern
//
// A device is used from one thread at a time (the capture thread); `readFrame`
// blocks for about one frame and gives up early once `stop` is set.

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "platform/kit/media/CameraFrame.h"

namespace kit {

class CameraDevice {
public:
    virtual ~CameraDevice() = default;

    // "/dev/video0", "test pattern".
    virtual std::string name() const = 0;
    // The next picture; nothing when `stop` was set or the device failed
    // (then `failed()` tells which).
    virtual std::optional<CameraFrame> readFrame(const std::atomic<bool>& stop) = 0;
    virtual bool failed() const { return false; }

    // The device VYR_CAMERA chooses (see above); nothing with a reason in
    // `error` when there is none or it cannot be opened.
    static std::unique_ptr<CameraDevice> defaultDevice(std::string* error = nullptr);
    // Whether VYR_CAMERA offers a camera at all (it is not "none"); opens nothing.
    static bool isOffered();
    // A V4L2 device through libavdevice; nothing with a reason when it cannot be opened.
    static std::unique_ptr<CameraDevice> openV4l2(const std::string& path, std::string* error = nullptr);
};

}  // namespace kit
