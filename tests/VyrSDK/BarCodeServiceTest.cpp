// The bar-code scanning service over the code reader, on the test camera (a
// QR code drifting over a background, decoded by ZBar) or without a camera:
// the reader pushed with its overlay, the result chosen and reported on the
// delegate queue, back and failures, and interleaved 2 of 5 switched off.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <mutex>
#include <optional>
#include <thread>

#include "VyrSDK/VyrBarCodeService.h"
#include "VyrSDK/VyrSDK.h"
#include "app/base/BaseNavigationController.h"
#include "platform/kit/graphics/Image.h"
#include "platform/kit/runtime/DispatchQueue.h"
#include "platform/kit/ui/Animation.h"
#include "platform/kit/ui/BarButtonItem.h"
#include "platform/kit/ui/Button.h"
#include "platform/kit/ui/ImageView.h"
#include "platform/kit/ui/Label.h"
#include "platform/kit/ui/NavigationItem.h"
#include "platform/kit/ui/Toolbar.h"
#include "tests/platform/kit/ui/UiTest.h"

namespace {

// A screen that asks for scans and writes down what it is told, and on which thread.
class ScanCaller : public kit::ViewController, public IBarCodeServiceDelegate {
public:
    void barCodeServiceWillBegin() override { note("begin"); }
    void barCodeServiceDidFinishScanQRCodeWithResult(const std::string& text) override { note("result:" + text); }
    void barCodeServiceWillRetryAfterFailToScanQRCode() override { note("retry"); }
    void barCodeServiceWillCancel() override { note("cancel"); }

    std::vector<std::string> events() const {
        std::lock_guard lock(mu_);
        return events_;
    }
    std::vector<std::thread::id> threads() const {
        std::lock_guard lock(mu_);
        return threads_;
    }

private:
    // Both lists grow under one lock, so entry i of threads() is the thread that delivered entry i
    // of events(). The callbacks may come from another queue while the test thread reads, hence
    // the mutex and the getters returning copies.
    void note(std::string e) {
        std::lock_guard lock(mu_);
        events_.push_back(std::move(e));
        threads_.push_back(std::this_thread::get_id());
    }
    mutable std::mutex mu_;
    std::vector<std::string> events_;
    std::vector<std::thread::id> threads_;
};

// Not a screen: hears the callbacks, shows nothing.
class PlainListener : public IBarCodeServiceDelegate {
public:
    void barCodeServiceWillBegin() override { began = true; }
    std::atomic<bool> began{false};
};

// An interleaved 2 of 5 bar code of `digits` (an even count), 3 px narrow,
// 9 px wide, on white: ZBar reads it when I25 is on.
std::vector<uint8_t> I25Picture(const std::string& digits, int& width, int& height) {
    static const char* patterns[] = {"nnwwn", "wnnnw", "nwnnw", "wwnnn", "nnwnw",
                                     "wnwnn", "nwwnn", "nnnww", "wnnwn", "nwnwn"};
    // Run lengths in units of the narrow width, alternating bar and space from the first bar on.
    // Entries with an even index are bars, which the drawing loop below depends on: 4 start runs
    // and 10 for each digit pair keep the stop's first run on an even index.
    std::vector<int> runs = {1, 1, 1, 1};  // start: bar, space, bar, space (narrow)
    // Each pair is interleaved, the first digit in the bars and the second in the spaces. For "12"
    // the patterns wnnnw and nwnnw give the runs 3 1 1 3 1 1 1 1 3 3. Characters must be 0 to 9,
    // since they index the table directly.
    for (size_t i = 0; i + 1 < digits.size(); i += 2) {
        const char* bars = patterns[digits[i] - '0'];
        const char* spaces = patterns[digits[i + 1] - '0'];
        for (int k = 0; k < 5; ++k) {
            runs.push_back(bars[k] == 'w' ? 3 : 1);
            runs.push_back(spaces[k] == 'w' ? 3 : 1);
        }
    }
    runs.insert(runs.end(), {3, 1, 1});  // stop: wide bar, space, bar
    const int narrow = 3, quiet = 40;
    int length = 0;
    for (int r : runs) length += r * narrow;
    // With "12345670" the runs add up to 4 + 4 * 18 + 5 = 81 units, or 243 px, and the white
    // margins bring the width to 323.
    width = length + 2 * quiet;
    height = 80;
    std::vector<uint8_t> grey(static_cast<size_t>(width) * height, 255);
    int x = quiet;
    for (size_t i = 0; i < runs.size(); ++i) {
        const int w = runs[i] * narrow;
        if (i % 2 == 0)
            for (int y = 0; y < height; ++y)
                for (int k = 0; k < w; ++k) grey[static_cast<size_t>(y) * width + x + k] = 0;
        x += w;
    }
    return grey;
}

// Puts a ScanCaller at the root of a navigation controller, so a test can see both what the
// service reports and which screen is on top. The service is a shared instance that outlives a
// single test, so SetUp clears its delegate, texts and images before use.
class BarCodeServiceTest : public kit::UiTest {
protected:
    void SetUp() override {
        kit::UiTest::SetUp();
        // VYR_CAMERA belongs to the whole process. The old value is kept for TearDown to put back;
        // if there was none, oldCamera_ stays empty and the variable is unset again.
        if (const char* old = getenv("VYR_CAMERA")) oldCamera_ = old;
        service = VyrBarCodeService::sharedInstance();
        service->setDelegate({}, nullptr);
        service->setTitle(std::nullopt);
        service->setDescriptionText(std::nullopt);
        service->setScanAreaImg(nullptr);
        service->setScanBarImg(nullptr);
        service->setBackButtonImg(nullptr);
        caller = std::make_shared<ScanCaller>();
        nav = std::make_shared<BaseNavigationController>(caller);
        window->setRootViewController(nav);
    }
    void TearDown() override {
        // The delegate goes first: goBack() reports a cancel to the delegate, and none should
        // arrive while the test's objects are being released. goBack() then ends a scan that a
        // test left open.
        service->setDelegate({}, nullptr);
        service->goBack();
        nav.reset();
        caller.reset();
        if (oldCamera_) setenv("VYR_CAMERA", oldCamera_->c_str(), 1);
        else unsetenv("VYR_CAMERA");
        kit::UiTest::TearDown();
    }
    void Camera(const std::string& value) { setenv("VYR_CAMERA", value.c_str(), 1); }
    // Starts a scan for `caller` on the main queue and lets the push end.
    void Start() {
        service->setDelegate(caller, nullptr);
        service->startScanningQRImage();
        kit::RunLoop::main().advance(0.5);
    }
    // Runs the main loop while polling the caller's list, up to the limit of 20. An event already
    // recorded counts at once, so a test waiting for the same text twice needs a fresh ScanCaller.
    bool WaitForEvent(const std::string& event) {
        return kit::RunLoop::main().runUntil(
            [&] {
                for (const auto& e : caller->events())
                    if (e == event) return true;
                return false;
            },
            20);
    }
    // Finds the description by type: the first label directly under the reader's view. It needs a
    // reader, so call it after Start(); with no such label it gives null.
    std::shared_ptr<kit::Label> DescriptionLabel() {
        for (const auto& v : service->reader()->view()->subviews())
            if (auto l = std::dynamic_pointer_cast<kit::Label>(v)) return l;
        return nullptr;
    }

    std::shared_ptr<VyrBarCodeService> service;
    std::shared_ptr<ScanCaller> caller;
    std::shared_ptr<BaseNavigationController> nav;

private:
    std::optional<std::string> oldCamera_;
};

TEST_F(BarCodeServiceTest, TheEntryObjectHandsOutTheOneService) {
    EXPECT_EQ(VyrSDK::sharedInstance()->barcodeService(), std::static_pointer_cast<IBarCodeService>(service));
}

TEST_F(BarCodeServiceTest, TheReaderWithItsDefaultsAndOverlay) {
    Camera("still:x");
    Start();
    auto reader = service->reader();
    ASSERT_TRUE(reader);
    EXPECT_EQ(nav->topViewController(), reader);
    EXPECT_EQ(caller->events(), std::vector<std::string>{"begin"}) << "heard after the push, on the main queue";
    EXPECT_EQ(reader->title(), "二维码扫描");
    EXPECT_TRUE(reader->tracksSymbols());
    EXPECT_EQ(reader->supportedInterfaceOrientations(), kit::InterfaceOrientationMask::Portrait);
    EXPECT_TRUE(service->isActive());

    auto left = reader->navigationItem().leftBarButtonItem();
    ASSERT_TRUE(left && left->customView());
    EXPECT_EQ(left->customView()->frame(), kit::Rect(0, 0, 30, 30));
    auto back = std::dynamic_pointer_cast<kit::Button>(left->customView()->subviews().at(0));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->imageForState(kit::ControlState::Normal)->name(), VyrBarCodeService::kDefaultBackButton);

    EXPECT_EQ(service->scanAreaImgView()->image()->name(), VyrBarCodeService::kDefaultScanArea);
    EXPECT_EQ(service->scanBarImgView()->image()->name(), VyrBarCodeService::kDefaultScanBar);
    auto text = DescriptionLabel();
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), "将二维码放入框内，即可自动扫描");

    // The overlay around a 200 x 200 area in the middle of the reader's view.
    const kit::Rect b = reader->view()->bounds();
    const double cx = b.midX(), cy = b.midY();
    EXPECT_EQ(service->scanAreaImgView()->frame(), kit::Rect(cx - 100, cy - 100, 200, 200));
    EXPECT_EQ(text->frame(), kit::Rect(cx - 100, cy + 113, 200, 20));
    // The shades are picked out by their alpha and compared in subview order: above, below, left,
    // right. In a 320 x 480 view, top is 140 and they are 320 x 140 at y 0, 320 x 140 at y 340,
    // and 60 x 200 at x 0 and x 260, leaving just the area uncovered.
    std::vector<kit::Rect> shades;
    for (const auto& v : reader->view()->subviews())
        if (v->alpha() == 0.5) shades.push_back(v->frame());
    const double top = cy - 100;
    EXPECT_EQ(shades, (std::vector<kit::Rect>{{0, 0, b.width(), top},
                                              {0, top + 200, b.width(), b.height() - top - 200},
                                              {0, top, cx - 100, 200},
                                              {cx + 100, top, cx - 100, 200}}));
    // ZBar's controls are gone.
    EXPECT_TRUE(driver->findAll([](kit::View& v) { return dynamic_cast<kit::Toolbar*>(&v) != nullptr; }).empty());
    EXPECT_FALSE(driver->findByText("取消"));
}

TEST_F(BarCodeServiceTest, TheCallersTextsAndImages) {
    Camera("still:x");
    auto area = kit::Image::create(4, 4), bar = kit::Image::create(4, 1), back = kit::Image::create(2, 2);
    // All of these are set before Start(), and the reader is expected to show them once it is
    // pushed. Images are compared as objects, so a copy would fail.
    service->setTitle("扫一扫");
    service->setDescriptionText("对准设备上的二维码");
    service->setScanAreaImg(area);
    service->setScanBarImg(bar);
    service->setBackButtonImg(back);
    Start();
    auto reader = service->reader();
    EXPECT_EQ(reader->title(), "扫一扫");
    EXPECT_EQ(DescriptionLabel()->text(), "对准设备上的二维码");
    EXPECT_EQ(service->scanAreaImgView()->image(), area);
    EXPECT_EQ(service->scanBarImgView()->image(), bar);
}

TEST_F(BarCodeServiceTest, ZBarReadsAsciiAndChineseFromTheCamera) {
    // Beyond plain ASCII and Chinese, the last text holds a backslash and a tilde, the places
    // where Shift-JIS tables often have a yen sign and an overline. A detour of the bytes through
    // Shift-JIS could show there.
    const std::string texts[] = {"VYR-1234-abcd", "中文测试", "你好", "a\\b~c"};
    std::shared_ptr<kit::ImageView> areaView, barView;
    for (const auto& text : texts) {
        SCOPED_TRACE(text);
        Camera("test:" + text);
        Start();
        auto reader = service->reader();
        ASSERT_TRUE(reader->isCameraRunning());
        ASSERT_TRUE(WaitForEvent("result:" + text)) << ::testing::PrintToString(caller->events());
        EXPECT_FALSE(service->isActive());
        // The scan is already over when the result is heard, but the pop takes time. The wait also
        // gives a second report the chance to arrive before the results are counted.
        kit::RunLoop::main().advance(0.5);
        EXPECT_EQ(nav->topViewController(), caller) << "the reader was popped";
        EXPECT_FALSE(reader->isCameraRunning());
        // Reported once, even if the reader had more pictures in hand.
        size_t results = 0;
        for (const auto& e : caller->events()) results += e.rfind("result:", 0) == 0;
        EXPECT_EQ(results, 1u);
        // A later scan reuses the area and the bar made by the first.
        if (!areaView) {
            areaView = service->scanAreaImgView();
            barView = service->scanBarImgView();
        } else {
            EXPECT_EQ(service->scanAreaImgView(), areaView);
            EXPECT_EQ(service->scanBarImgView(), barView);
        }
        // A fresh caller starts the next round with an empty event list; otherwise the count of
        // results would be 2 in the second round.
        caller = std::make_shared<ScanCaller>();
        nav = std::make_shared<BaseNavigationController>(caller);
        window->setRootViewController(nav);
    }
}

TEST_F(BarCodeServiceTest, CallbacksRunOnTheDelegatesQueue) {
    Camera("test:queue");
    auto queue = kit::makeSerialQueue("com.tarnix.test.barcode");
    service->setDelegate(caller, queue);
    service->startScanningQRImage();
    kit::RunLoop::main().advance(0.5);
    ASSERT_TRUE(WaitForEvent("result:queue"));
    // Draining waits for what is queued, so the lists below are complete. Two entries are
    // expected, begin and result, and neither may come from the test thread, which runs the main
    // loop.
    queue->drain();
    const auto threads = caller->threads();
    ASSERT_EQ(threads.size(), 2u);
    for (auto id : threads) EXPECT_NE(id, std::this_thread::get_id());
    EXPECT_EQ(caller->events(), (std::vector<std::string>{"begin", "result:queue"}));
}

TEST_F(BarCodeServiceTest, TheBestCodeOfAPicture) {
    using S = kit::ScannedSymbol;
    struct Case {
        const char* what;
        std::vector<S> results;
        std::optional<std::string> chosen;
    };
    // Pins the choice by quality, the last number of each symbol. The zero and negative cases
    // would catch a search that starts from a best quality of 0 and takes only larger ones: it
    // would choose nothing from a lone 0.
    const Case cases[] = {
        {"none", {}, std::nullopt},
        {"one", {{"QR-Code", "a", "a", 1}}, "a"},
        {"two: the better, not the first", {{"QR-Code", "a", "a", 1}, {"QR-Code", "b", "b", 5}}, "b"},
        {"ties: the first", {{"EAN-13", "a", "a", 3}, {"QR-Code", "b", "b", 3}, {"QR-Code", "c", "c", 2}}, "a"},
        {"quality 0 is taken", {{"QR-Code", "z", "z", 0}}, "z"},
        {"negative below zero", {{"QR-Code", "n", "n", -2}, {"QR-Code", "z", "z", 0}}, "z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const S* best = VyrBarCodeService::bestSymbol(c.results);
        EXPECT_EQ(best ? std::optional<std::string>(best->data) : std::nullopt, c.chosen);
    }
}

TEST_F(BarCodeServiceTest, TheResultTextIsNeverLost) {
    struct Case {
        const char* what;
        std::string decoded, reported;
    };
    // The second case in bytes: 监控 is E7 9B 91 E6 8E A7 in UTF-8, which Shift-JIS reads in pairs
    // as E79B, 91E6 and 8EA7, giving 逶第而. Turned back into Shift-JIS, the text yields valid UTF-8,
    // so it is undone. カメラ becomes 83 4A 83 81 83 89; a UTF-8 character cannot start with 83, so
    // it stays.
    const Case cases[] = {
        {"ASCII unchanged", "VYR-0001 \\~", "VYR-0001 \\~"},
        {"UTF-8 taken for Shift-JIS is undone", "逶第而", "监控"},  // the UTF-8 bytes of 监控 read as Shift-JIS
        {"Chinese Shift-JIS cannot hold stays", "中文测试", "中文测试"},
        {"kana whose Shift-JIS bytes are not UTF-8 stay", "カメラ", "カメラ"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(VyrBarCodeService::resultText(c.decoded), c.reported);
    }
}

TEST_F(BarCodeServiceTest, InterleavedTwoOfFiveIsSwitchedOff) {
    int w = 0, h = 0;
    const auto picture = I25Picture("12345670", w, h);
    // A scanner with its default settings must read the picture first. Without this control, the
    // empty result further down could just as well mean a badly drawn code.
    kit::SymbolScanner everything;
    const auto seen = everything.scanGrey(picture, w, h);
    ASSERT_EQ(seen.size(), 1u) << "the picture is a readable I25 code";
    EXPECT_EQ(seen[0].data, "12345670");

    Camera("still:x");
    Start();
    EXPECT_TRUE(service->reader()->scanner().scanGrey(picture, w, h).empty());
}

TEST_F(BarCodeServiceTest, BackAndFailures) {
    Camera("still:x");
    struct Case {
        const char* what;
        std::function<void(VyrBarCodeService&, kit::ZBarReaderViewController&)> act;
        std::vector<std::string> events;
        bool popped;
    };
    // Each case gives the action, the full list of callbacks expected and whether the reader
    // leaves the screen. A failure with retry and a picture without codes keep it open.
    const Case cases[] = {
        {"back button", [](VyrBarCodeService& s, kit::ZBarReaderViewController&) { s.goBack(); }, {"begin", "cancel"}, true},
        {"failure without retry",
         [](VyrBarCodeService& s, kit::ZBarReaderViewController& r) { s.readerControllerDidFailToRead(r, false); },
         {"begin", "cancel"},
         true},
        {"failure with retry",
         [](VyrBarCodeService& s, kit::ZBarReaderViewController& r) { s.readerControllerDidFailToRead(r, true); },
         {"begin", "retry"},
         false},
        {"a picture without codes",
         [](VyrBarCodeService& s, kit::ZBarReaderViewController& r) {
             s.imagePickerControllerDidFinishPickingMediaWithInfo(r, {});
         },
         {"begin"},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        caller = std::make_shared<ScanCaller>();
        nav = std::make_shared<BaseNavigationController>(caller);
        window->setRootViewController(nav);
        // The third case leaves its scan active, so the fourth Start() runs on top of it and must
        // still report a begin to the new caller.
        Start();
        auto reader = service->reader();
        c.act(*service, *reader);
        kit::RunLoop::main().advance(0.5);
        EXPECT_EQ(caller->events(), c.events);
        EXPECT_EQ(nav->topViewController() == caller, c.popped);
        EXPECT_EQ(service->isActive(), !c.popped);
    }
}

TEST_F(BarCodeServiceTest, TheBackButtonIsTappedAndTheBarStopsAfterItsSweep) {
    Camera("still:x");
    Start();
    auto reader = service->reader();
    kit::RunLoop::main().advance(1.0);  // the bar is sweeping
    // The count is taken while a sweep is under way and must be unchanged after the long wait
    // below: the running sweep may finish, but no new one may start once the reader has gone.
    const size_t sweeps = kit::AnimationLog::count("View.animate");
    EXPECT_GE(sweeps, 1u);
    auto back = reader->navigationItem().leftBarButtonItem()->customView()->subviews().at(0);
    ASSERT_TRUE(driver->tap(*back));
    kit::RunLoop::main().advance(0.5);
    EXPECT_EQ(caller->events(), (std::vector<std::string>{"begin", "cancel"}));
    EXPECT_EQ(nav->topViewController(), caller);
    kit::RunLoop::main().advance(10);
    EXPECT_EQ(kit::AnimationLog::count("View.animate"), sweeps) << "no sweep after the one in progress";
    const kit::Rect area = service->scanAreaImgView()->frame();
    // The bar rests where its sweep ends, 8 high and centred on the area's lower edge: with maxY
    // at 340 it covers 336 to 344.
    EXPECT_EQ(service->scanBarImgView()->frame(), kit::Rect(area.origin.x, area.maxY() - 4, 200, 8));
}

TEST_F(BarCodeServiceTest, WhoIsShownTheReader) {
    Camera("still:x");
    // No delegate: nothing shown.
    service->startScanningQRImage();
    kit::RunLoop::main().advance(0.5);
    EXPECT_EQ(nav->topViewController(), caller);

    // A delegate that is no screen hears the beginning, and nothing is shown.
    auto listener = std::make_shared<PlainListener>();
    service->setDelegate(listener, nullptr);
    service->startScanningQRImage();
    kit::RunLoop::main().advance(0.5);
    EXPECT_TRUE(listener->began);
    EXPECT_EQ(nav->topViewController(), caller);

    // A delegate gone before its callback runs gets nothing, and nothing breaks.
    auto gone = std::make_shared<PlainListener>();
    service->setDelegate(gone, nullptr);
    service->startScanningQRImage();
    // The delegate is released before the main loop moves, so a callback waiting there finds it
    // gone. No expectation follows; getting through the advance is the check.
    gone.reset();
    kit::RunLoop::main().advance(0.5);
}

TEST_F(BarCodeServiceTest, WithoutACameraTheReaderSaysSo) {
    Camera("none");
    Start();
    auto reader = service->reader();
    EXPECT_FALSE(reader->hasCamera());
    EXPECT_TRUE(driver->findByText(kit::ZBarReaderViewController::kNoCamera));
    service->goBack();
    kit::RunLoop::main().advance(0.5);
    EXPECT_EQ(nav->topViewController(), caller);
}

}  // namespace
