// The QR scanning screen on the test camera (a QR code drifting over a
// background, decoded by ZBar on the capture thread) and without any camera.
// The scan line runs on the main loop's virtual clock; the camera runs in real
// time, so waits for a decoded code are bounded pumps.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <optional>

#include "app/base/BaseNavigationController.h"
#include "app/base/BaseViewController.h"
#include "monitor/scan/QRCodeViewController.h"
#include "platform/kit/ui/ImageView.h"
#include "platform/kit/ui/Label.h"
#include "platform/kit/ui/NavigationBar.h"
#include "platform/kit/ui/NavigationController.h"
#include "tests/platform/kit/ui/UiTest.h"

namespace {

class QRCodeTest : public kit::UiTest {
protected:
    void TearDown() override {
        if (nav) nav->popToRootViewController(false);
        qr.reset();
        nav.reset();
        if (oldCamera_) setenv("VYR_CAMERA", oldCamera_->c_str(), 1);
        else unsetenv("VYR_CAMERA");
        kit::UiTest::TearDown();
    }
    void Open(const std::string& camera) {
        if (const char* old = getenv("VYR_CAMERA")) oldCamera_ = old;
        setenv("VYR_CAMERA", camera.c_str(), 1);
        nav = std::make_shared<BaseNavigationController>(std::make_shared<BaseViewController>());
        window->setRootViewController(nav);
        qr = std::make_shared<QRCodeViewController>();
        nav->pushViewController(qr, false);
        kit::RunLoop::main().advance(0.1);  // the subviews come 0.1 s after load
        ASSERT_TRUE(qr->line());
    }
    void Tick(int n) {
        for (int i = 0; i < n; ++i) kit::RunLoop::main().advance(QRCodeViewController::kTick);
    }
    double LineY() const { return qr->line()->frame().origin.y; }
    void Back() {
        auto backButton = nav->navigationBar()->backButton();
        ASSERT_TRUE(backButton);
        ASSERT_TRUE(driver->tap(*backButton));
        kit::RunLoop::main().advance(0.5);
    }
    bool WaitForCode(const std::string& text) {
        return kit::RunLoop::main().runUntil([&] { return qr->lastScannedText() == text; }, 60);
    }

    std::shared_ptr<BaseNavigationController> nav;
    std::shared_ptr<QRCodeViewController> qr;

private:
    std::optional<std::string> oldCamera_;
};

TEST_F(QRCodeTest, TheSquareTheShadesAndTheHint) {
    Open("still:VYR-1");
    EXPECT_EQ(qr->title(), "二维码扫描");
    auto& root = *qr->view();
    const double w = root.frame().size.width, h = root.frame().size.height;
    std::vector<kit::Rect> shades;
    std::shared_ptr<kit::ImageView> area, preview;
    for (const auto& v : root.subviews()) {
        if (v->alpha() == 0.6) shades.push_back(v->frame());
        auto image = std::dynamic_pointer_cast<kit::ImageView>(v);
        if (image && image->image() && image->image()->name() == "image_area") area = image;
        if (image && image->contentMode() == kit::ContentMode::ScaleAspectFill) preview = image;
    }
    ASSERT_TRUE(area);
    EXPECT_EQ(area->frame(), kit::Rect(45, 50, 230, 230));
    // The line's timer fired once as it resumed with the screen on view.
    EXPECT_EQ(qr->num(), 1);
    EXPECT_EQ(qr->line()->frame(), kit::Rect(45, 51, 230, 12));
    EXPECT_EQ(qr->line()->image()->name(), "image_scanning");
    EXPECT_EQ(shades, (std::vector<kit::Rect>{{0, 0, 45, h}, {45, 0, w, 50}, {275, 50, 44, h}, {45, 280, w - 90, h - 280}}));
    auto hint = driver->findByText("将二维码/条形码放入框内,即可自动扫描");
    ASSERT_TRUE(hint);
    EXPECT_EQ(hint->frame(), kit::Rect(0, 294, 320, 15));
    ASSERT_TRUE(preview) << "the camera's picture";
    EXPECT_EQ(preview->frame(), root.bounds());
    EXPECT_LT(std::find(root.subviews().begin(), root.subviews().end(), preview) -
                  std::find(root.subviews().begin(), root.subviews().end(), area),
              0)
        << "the picture lies under the square";
    EXPECT_FALSE(driver->findByText(QRCodeViewController::kNoCamera));
}

TEST_F(QRCodeTest, TheLineSweepsBetween50And270AndTurnsExactlyThere) {
    Open("still:VYR-1");
    double lowest = LineY(), highest = LineY();
    std::vector<double> turns;
    double previous = LineY(), direction = 0;
    for (int i = 0; i < 2 * 220 + 30; ++i) {
        Tick(1);
        const double y = LineY();
        lowest = std::min(lowest, y);
        highest = std::max(highest, y);
        const double d = y - previous;
        ASSERT_EQ(std::abs(d), 1) << "one point per tick";
        if (direction != 0 && d != direction) turns.push_back(previous);
        direction = d;
        previous = y;
    }
    EXPECT_EQ(lowest, 50);
    EXPECT_EQ(highest, 270);
    EXPECT_EQ(turns, (std::vector<double>{270, 50}));
}

TEST_F(QRCodeTest, LeavingAndComingBackResumesTheLineAndTheCamera) {
    Open("still:VYR-1");
    const double start = LineY();
    Tick(30);
    EXPECT_EQ(LineY(), start + 30);
    EXPECT_TRUE(qr->isSessionRunning());

    nav->pushViewController(std::make_shared<BaseViewController>(), true);
    EXPECT_FALSE(qr->isSessionRunning());
    Tick(50);
    EXPECT_EQ(LineY(), start + 30) << "paused while away";

    Back();
    EXPECT_TRUE(qr->isSessionRunning());
    const double resumed = LineY();
    // From where it stopped: no more than the ticks of the half second Back()
    // waits once the pop has ended (a restart would be back near 50).
    EXPECT_GT(resumed, start + 30);
    EXPECT_LE(resumed, start + 30 + 0.5 / QRCodeViewController::kTick + 1);
    Tick(10);
    EXPECT_EQ(LineY(), resumed + 10);

    // Leaving the stack ends the line's timer and the camera.
    auto timer = qr->timer();
    Back();
    EXPECT_FALSE(timer->isValid());
    EXPECT_FALSE(qr->isSessionRunning());

    // The same screen pushed again runs its line and camera again.
    nav->pushViewController(qr, false);
    kit::RunLoop::main().advance(0);  // the tick due at once as it appears
    const double again = LineY();
    Tick(3);
    EXPECT_EQ(LineY(), again + 3);
    EXPECT_TRUE(qr->isSessionRunning());
}

TEST_F(QRCodeTest, ZBarReadsTheTestCamerasCode) {
    const std::string texts[] = {"VYR-DEVICE-20261213", "设备号:摄像头一"};
    for (const auto& text : texts) {
        SCOPED_TRACE(text);
        Open("test:" + text);
        EXPECT_TRUE(WaitForCode(text)) << "read: " << qr->lastScannedText();
        const int reads = qr->scannedCount();
        EXPECT_TRUE(kit::RunLoop::main().runUntil([&] { return qr->scannedCount() > reads; }, 60))
            << "the camera goes on after a code";
        EXPECT_TRUE(qr->isSessionRunning());
        nav->popToRootViewController(false);
        qr.reset();
    }
}

TEST_F(QRCodeTest, WithoutACameraTheScreenSaysSoAndStillWorks) {
    Open("none");
    EXPECT_FALSE(qr->hasCamera());
    EXPECT_FALSE(qr->isSessionRunning());
    auto none = driver->findByText(QRCodeViewController::kNoCamera);
    ASSERT_TRUE(none);
    EXPECT_TRUE(driver->isVisible(*none));
    const double start = LineY();
    Tick(5);
    EXPECT_EQ(LineY(), start + 5) << "the line runs all the same";
    qr->captureOutput({});  // an empty list of codes is ignored
    EXPECT_EQ(qr->scannedCount(), 0);
    Back();
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

TEST_F(QRCodeTest, AScreenLeftWithinItsFirstTenthOfASecondStartsNoCamera) {
    Open("still:x");
    Back();
    auto again = std::make_shared<QRCodeViewController>();
    nav->pushViewController(again, false);
    nav->popViewController(false);
    kit::RunLoop::main().advance(0.2);  // its subviews come while it is away
    ASSERT_TRUE(again->line());
    EXPECT_TRUE(again->hasCamera());
    EXPECT_FALSE(again->isSessionRunning());
    EXPECT_FALSE(qr->isSessionRunning());
}

}  // namespace
