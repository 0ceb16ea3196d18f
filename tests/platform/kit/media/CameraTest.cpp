// The camera layer without hardware: the test pattern's pictures decoded by
// ZBar, the capture thread, and the choice of device by the environment.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "platform/kit/media/CameraScanner.h"
#include "platform/kit/media/CaptureSession.h"
#include "platform/kit/runtime/RunLoop.h"
#include "platform/kit/media/SymbolScanner.h"
#include "platform/kit/media/TestPatternCamera.h"

namespace {

// Tests that ask for pictures by number through frame(n) need no rate; those that read from a
// running camera set their own.
kit::TestPatternCamera::Options pattern(const std::string& text) {
    kit::TestPatternCamera::Options o;
    o.text = text;
    o.framesPerSecond = 0;
    return o;
}

TEST(CameraTest, ZBarReadsTheTestPatternWhereverTheCodeDrifts) {
    struct Case {
        const char* what;
        std::string text;
    };
    const Case cases[] = {
        {"ASCII", "VYR-DEMO-0001"},
        {"ASCII with backslash and tilde", "a\\b~c"},
        {"Chinese", "中文测试"},
        {"short Chinese, which ZBar's own guess reads as Latin-1", "你好"},
        {"Japanese", "カメラ番号"},
        {"device number and password", "设备号:A1B2C3D4;密码:8866"},
    };
    // Each text is scanned in 36 positions, n = 0, 10, ... 350. Exactly one symbol is required
    // before symbols[0] is touched.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kit::TestPatternCamera camera(pattern(c.text));
        kit::SymbolScanner scanner;
        // One picture in every ten over a whole drift cycle.
        for (uint64_t n = 0; n < 360; n += 10) {
            const auto symbols = scanner.scan(camera.frame(n));
            ASSERT_EQ(symbols.size(), 1u) << "frame " << n;
            EXPECT_EQ(symbols[0].type, "QR-Code");
            EXPECT_EQ(symbols[0].data, c.text) << "frame " << n;
            EXPECT_GT(symbols[0].quality, 0);
        }
    }
}

TEST(CameraTest, TheCodeMoves) {
    kit::TestPatternCamera camera(pattern("x"));
    std::set<std::vector<uint8_t>> distinct;
    // Equal pictures would collapse into one entry of the set, so four entries mean four different
    // pictures.
    for (uint64_t n : {0, 20, 40, 60}) distinct.insert(camera.frame(n).rgba);
    EXPECT_EQ(distinct.size(), 4u);
    EXPECT_EQ(camera.frame(7).rgba, camera.frame(7).rgba) << "a frame number always gives the same picture";
}

TEST(CameraTest, AScannerForQrOnlyIgnoresOtherKinds) {
    kit::TestPatternCamera camera(pattern("only QR"));
    kit::SymbolScanner scanner;
    scanner.enableOnly(kit::Symbology::QRCode);
    EXPECT_EQ(scanner.scan(camera.frame(3)).size(), 1u);
    // QR was the one kind left on, so switching it off leaves the scanner with nothing to look for
    // in the same picture.
    scanner.setEnabled(kit::Symbology::QRCode, false);
    EXPECT_TRUE(scanner.scan(camera.frame(3)).empty());
}

TEST(CameraTest, ScannerRefusesInconsistentBuffers) {
    kit::SymbolScanner scanner;
    // Sixteen grey pixels are claimed but ten bytes given.
    EXPECT_TRUE(scanner.scanGrey(std::vector<uint8_t>(10), 4, 4).empty());
    EXPECT_TRUE(scanner.scanGrey({}, 0, 0).empty());
    // -4 * -4 is 16 and matches the buffer, so comparing the product with the size would not be
    // enough; the signs have to be checked as well.
    EXPECT_TRUE(scanner.scanGrey(std::vector<uint8_t>(16), -4, -4).empty());
    kit::CameraFrame truncated;
    truncated.width = 100;
    truncated.height = 100;
    // A 100 by 100 RGBA picture needs 40000 bytes.
    truncated.rgba.resize(10);
    EXPECT_TRUE(scanner.scan(truncated).empty());
}

TEST(CameraTest, CaptureSessionDeliversPicturesUntilStopped) {
    kit::TestPatternCamera::Options o = pattern("session");
    o.framesPerSecond = 200;
    kit::CaptureSession session(std::make_unique<kit::TestPatternCamera>(o));
    std::mutex mu;
    std::condition_variable cv;
    std::vector<uint64_t> seen;
    // Runs on the capture thread, while the test body reads the same list; mu guards it on both
    // sides and cv wakes the waiting test.
    session.setFrameHandler([&](const kit::CameraFrame& f) {
        std::lock_guard lock(mu);
        seen.push_back(f.sequence);
        cv.notify_all();
    });
    EXPECT_FALSE(session.isRunning());
    session.startRunning();
    EXPECT_TRUE(session.isRunning());
    {
        // The block ends, and frees the lock, before stopRunning(). Stopping while holding mu
        // could wait forever for a capture thread that is itself waiting for mu in the handler.
        std::unique_lock lock(mu);
        // The 60 seconds are a ceiling for a slow machine; at 200 pictures a second, five take
        // about 25 ms.
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(60), [&] { return seen.size() >= 5; }));
    }
    session.stopRunning();
    EXPECT_FALSE(session.isRunning());
    size_t count;
    {
        std::lock_guard lock(mu);
        count = seen.size();
        // Sequence numbers equal to positions show that no picture was skipped, repeated or
        // delivered out of order.
        for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], i);
    }
    // Stopped means the capture thread is gone: nothing more can arrive.
    {
        std::lock_guard lock(mu);
        EXPECT_EQ(seen.size(), count);
    }
    // And it starts again where it was.
    session.startRunning();
    {
        std::unique_lock lock(mu);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(60), [&] { return seen.size() > count; }));
        // The numbering carries on over the stop: after 5 pictures numbered 0 to 4 the next one is
        // 5, not 0.
        EXPECT_EQ(seen[count], count);
    }
    session.stopRunning();
    session.stopRunning();  // twice is harmless
}

// Sets VYR_CAMERA for the length of a scope, or unsets it for a null value, and puts the former
// state back at the end. It must exist before defaultDevice() is called. The variable belongs to
// the whole process, so other threads see the change too.
class ScopedCameraChoice {
public:
    explicit ScopedCameraChoice(const char* value) {
        // Copied into a string because the pointer from getenv may no longer be valid after setenv
        // or unsetenv.
        if (const char* old = getenv("VYR_CAMERA")) old_ = old;
        if (value) setenv("VYR_CAMERA", value, 1);
        else unsetenv("VYR_CAMERA");
    }
    ~ScopedCameraChoice() {
        if (old_) setenv("VYR_CAMERA", old_->c_str(), 1);
        else unsetenv("VYR_CAMERA");
    }

private:
    // Empty means the variable was not set before, which differs from being set to an empty text;
    // the destructor then unsets it.
    std::optional<std::string> old_;
};

TEST(CameraTest, TheEnvironmentChoosesTheDevice) {
    struct Case {
        const char* value;
        bool opens;
        const char* name;       // of the device when it opens
        const char* errorPart;  // of the reason when it does not
        const char* notPart = nullptr;  // a reason it must not be
    };
    // What follows the colon is the text to show. The paths cover a device expected not to exist,
    // a character device that is no camera, and a regular file.
    const Case cases[] = {
        {"none", false, "", "no camera"},
        {"test", true, "test pattern", ""},
        {"test:你好", true, "test pattern", ""},
        {"still:你好", true, "test pattern", ""},
        {"/dev/video97", false, "", "/dev/video97: no such video device"},
        // A character device, but no camera: refused by FFmpeg's device input, which loads on
        // first use, not for want of it.
        {"/dev/null", false, "", "/dev/null", "FFmpeg"},
        {"/etc/hostname", false, "", "no such video device"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        ScopedCameraChoice choice(c.value);
        std::string error;
        auto device = kit::CameraDevice::defaultDevice(&error);
        EXPECT_EQ(device != nullptr, c.opens);
        if (device) {
            EXPECT_EQ(device->name(), c.name);
        } else {
            // Looks for a part of the message, so the wording around it may change.
            EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
            if (c.notPart) {
                EXPECT_EQ(error.find(c.notPart), std::string::npos) << error;
            }
        }
    }
    ScopedCameraChoice text("test:你好");
    auto device = kit::CameraDevice::defaultDevice();
    std::atomic<bool> stop{false};
    // Reads a picture from the chosen device and scans it, to show that the text after "test:"
    // really ends up in the code.
    auto frame = device->readFrame(stop);
    ASSERT_TRUE(frame);
    kit::SymbolScanner scanner;
    auto symbols = scanner.scan(*frame);
    ASSERT_EQ(symbols.size(), 1u);
    EXPECT_EQ(symbols[0].data, "你好");
}

TEST(CameraTest, AStillPatternRepeatsItsFirstPicture) {
    ScopedCameraChoice still("still:x");
    auto device = kit::CameraDevice::defaultDevice();
    ASSERT_TRUE(device);
    std::atomic<bool> stop{false};
    // The two declarators are evaluated in order, so a is the first picture and b the second.
    auto a = device->readFrame(stop), b = device->readFrame(stop);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->rgba, b->rgba);
    // Counting starts at 0 and goes on although the pixels repeat, so a still picture can be told
    // from a repeated delivery by its number.
    EXPECT_EQ(b->sequence, 1u);
}

TEST(CameraTest, CameraScannerReportsOnTheMainThreadAndNothingAfterItIsGone) {
    auto& loop = kit::RunLoop::main();
    // Makes the test's own thread the main one. Handlers then run inside runUntil() below, which
    // is why the counters need no lock.
    loop.bindToCurrentThread();
    const auto mainThread = std::this_thread::get_id();
    kit::TestPatternCamera::Options o = pattern("扫描 123");
    o.framesPerSecond = 60;
    auto scanner = std::make_unique<kit::CameraScanner>(std::make_unique<kit::TestPatternCamera>(o));
    scanner->scanner().enableOnly(kit::Symbology::QRCode);
    int pictures = 0, reports = 0;
    bool offMain = false;
    std::string text;
    scanner->setPictureHandler([&](const kit::CameraFrame& f) {
        // Or-ing keeps a single call on a wrong thread visible to the end, whatever later calls
        // do.
        offMain |= std::this_thread::get_id() != mainThread;
        EXPECT_EQ(f.width, 640);
        ++pictures;
    });
    scanner->setSymbolsHandler([&](const std::vector<kit::ScannedSymbol>& symbols) {
        offMain |= std::this_thread::get_id() != mainThread;
        // Inside a lambda this returns from the handler, not from the test; it keeps symbols[0]
        // from being read on an empty list.
        ASSERT_FALSE(symbols.empty());
        text = symbols[0].data;
        ++reports;
    });
    EXPECT_EQ(scanner->deviceName(), "test pattern");
    scanner->startRunning();
    ASSERT_TRUE(loop.runUntil([&] { return pictures >= 3 && reports >= 3; }, 60));
    EXPECT_FALSE(offMain);
    EXPECT_EQ(text, "扫描 123");

    // Gone while pictures may still be posted: a sentinel posted after the
    // destruction runs after them, and by then nothing more was delivered.
    scanner.reset();
    // Taken before the loop runs again, so any later delivery to the handlers would show as a
    // difference.
    const int picturesAtEnd = pictures, reportsAtEnd = reports;
    bool sentinel = false;
    loop.post([&] { sentinel = true; });
    ASSERT_TRUE(loop.runUntil([&] { return sentinel; }, 60));
    EXPECT_EQ(pictures, picturesAtEnd);
    EXPECT_EQ(reports, reportsAtEnd);
}

TEST(CameraTest, ReadGivesUpOnceStopped) {
    kit::TestPatternCamera::Options o = pattern("slow");
    // The long interval makes the second read meaningful: a camera that ignored stop would hold
    // the test for about 100 seconds.
    o.framesPerSecond = 0.01;  // one picture every 100 s
    kit::TestPatternCamera camera(o);
    std::atomic<bool> stop{false};
    EXPECT_TRUE(camera.readFrame(stop));  // the first comes at once
    stop = true;
    EXPECT_FALSE(camera.readFrame(stop));
    // Having been stopped is not a fault of the device; callers can tell the two kinds of missing
    // picture apart by failed().
    EXPECT_FALSE(camera.failed());
}

}  // namespace
