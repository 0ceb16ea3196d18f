/*
 * Builds one fixed 240x200 window with a mix of widgets and checks the pixels it renders to, in
 * two ways. Both tests call build() first, which fills the fixture's window. One test compares a
 * scale 1 render with a stored PNG and accepts a small share of differing pixels; the other
 * samples single points of a scale 2 render against colours given in build(). Moving or
 * recolouring a view there therefore affects both the stored picture and the sampled coordinates.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "platform/kit/graphics/ImageContext.h"
#include "platform/kit/ui/ActivityIndicatorView.h"
#include "platform/kit/ui/Button.h"
#include "platform/kit/ui/CircularSpinner.h"
#include "platform/kit/ui/ImageView.h"
#include "platform/kit/ui/Label.h"
#include "platform/kit/ui/Renderer.h"
#include "platform/kit/ui/SegmentedControl.h"
#include "platform/kit/ui/Switch.h"
#include "platform/kit/ui/TextField.h"
#include "UiTest.h"

namespace kit {
namespace {

// Regenerate on purpose only: VYR_UPDATE_REFERENCE=1 ctest -R SceneTest
const std::string kReference = std::string(VYR_TEST_SOURCE_DIR) + "/reference/scene.png";

// Drawn in code, so the image view needs no picture file of its own. At 80x60 it has the same 4:3
// shape as the 100x75 view it goes into, so aspect fill scales it by 1.25 and crops nothing.
std::shared_ptr<Image> picture() {
    // A small camera-like picture: sky gradient, ground, a sun.
    ImageContext ctx(Size{80, 60});
    Painter& p = ctx.painter();
    p.fillLinearGradient(Path::rect(Rect(0, 0, 80, 40)), {0, 0}, {0, 40},
                         {{0, Color::rgb255(70, 130, 200)}, {1, Color::rgb255(190, 220, 250)}});
    // Starts at y 40, where the gradient ends, so the two rectangles together cover all 60 rows.
    p.fillRect(Rect(0, 40, 80, 20), Color::rgb255(60, 140, 60));
    p.fillPath(Path::ellipse(Rect(55, 8, 14, 14)), Color::rgb255(250, 210, 60));
    return ctx.makeImage();
}

class SceneTest : public UiTest {
protected:
    void build() {
        window->setFrame(Rect(0, 0, 240, 200));
        window->setBackgroundColor(Color::rgb255(231, 231, 231));

        auto title = std::make_shared<Label>(Rect(10, 6, 220, 22));
        title->setText("实时监控 Live 01");
        title->setFont(Font::boldSystem(16));
        title->setTextAlignment(TextAlignment::Center);
        window->addSubview(title);

        auto image = std::make_shared<ImageView>(picture());
        image->setFrame(Rect(10, 34, 100, 75));
        image->setContentMode(ContentMode::ScaleAspectFill);
        // The corner check in PaintsWhatTheTreeSays depends on the picture being cut to the
        // rounded outline set on the next line.
        image->setClipsToBounds(true);
        image->layer().setCornerRadius(6);
        image->layer().setBorderWidth(1);
        image->layer().setBorderColor(Color::white());
        window->addSubview(image);

        auto ok = std::make_shared<Button>(Rect(120, 34, 110, 32));
        ok->setBackgroundColor(Color::rgb255(255, 128, 0));
        ok->layer().setCornerRadius(4);
        ok->setTitle("确 定", ControlState::Normal);
        window->addSubview(ok);

        auto menu = std::make_shared<Button>(Rect(120, 74, 110, 32));
        menu->setBackgroundColor(Color::white());
        menu->layer().setBorderWidth(1);
        menu->layer().setBorderColor(Color::gray());
        menu->layer().setCornerRadius(3);
        menu->setTitle("高清", ControlState::Normal);
        menu->setTitleColor(Color::darkGray(), ControlState::Normal);
        // The state is switched before the Selected title and colour are given, so the later
        // setters have to reach a button that is already in that state.
        menu->setSelected(true);
        menu->setTitle("标清", ControlState::Selected);
        menu->setTitleColor(Color::orange(), ControlState::Selected);
        window->addSubview(menu);

        auto tilted = std::make_shared<Label>(Rect(10, 118, 100, 24));
        tilted->setText("Rotated 旋转");
        tilted->setFont(Font::system(13));
        tilted->setTextAlignment(TextAlignment::Center);
        tilted->setTextColor(Color::white());
        tilted->setBackgroundColor(Color::rgb255(40, 90, 160));
        // -pi/12 is -15 degrees, which takes the label's edges and text off the pixel grid and so
        // exercises antialiasing.
        tilted->setTransform(AffineTransform::rotation(-M_PI / 12));
        window->addSubview(tilted);

        auto card = std::make_shared<View>(Rect(120, 116, 110, 30));
        card->setBackgroundColor(Color::white());
        card->layer().setShadowOpacity(0.5);
        card->layer().setShadowOffset({0, 2});
        card->layer().setShadowRadius(3);
        // The frame is relative to the card: (6, 4) inside a card at (120, 116) lands at (126,
        // 120) in the window. The alpha is set on this label alone, not on the card.
        auto faded = std::make_shared<Label>(Rect(6, 4, 98, 22));
        faded->setText("半透明 alpha");
        faded->setFont(Font::system(12));
        faded->setAlpha(0.5);
        card->addSubview(faded);
        window->addSubview(card);

        auto field = std::make_shared<TextField>(Rect(10, 156, 110, 30));
        field->setBorderStyle(TextBorderStyle::RoundedRect);
        field->setFont(Font::system(13));
        field->setPlaceholder("账号");
        window->addSubview(field);

        auto sw = std::make_shared<Switch>(Rect(128, 156, 0, 0));
        sw->setOn(true);
        window->addSubview(sw);

        auto spinner = std::make_shared<CircularSpinner>(Rect(188, 156, 30, 30));
        spinner->setLineColor(Color::darkGray());
        spinner->startAnimating();
        window->addSubview(spinner);

        // Covers the whole window and is added last, so its text would lie on top of everything if
        // the hidden flag were ignored.
        auto hidden = std::make_shared<Label>(Rect(0, 0, 240, 200));
        hidden->setText("never drawn");
        hidden->setHidden(true);
        window->addSubview(hidden);
    }
};

TEST_F(SceneTest, RendersLikeTheReference) {
    build();
    auto img = Renderer::render(*window, 1);
    ASSERT_TRUE(img);
    ASSERT_EQ(img->pixelWidth(), 240);
    ASSERT_EQ(img->pixelHeight(), 200);
    // Only the exact value "1" switches to writing. The test then ends as skipped, so a run that
    // writes the picture never counts as a pass against it.
    if (const char* flag = std::getenv("VYR_UPDATE_REFERENCE"); flag && std::string(flag) == "1") {
        std::filesystem::create_directories(std::filesystem::path(kReference).parent_path());
        ASSERT_TRUE(img->writePNG(kReference));
        GTEST_SKIP() << "reference written to " << kReference;
    }
    auto ref = Image::fromFile(kReference);
    ASSERT_TRUE(ref) << "no reference picture; make one with VYR_UPDATE_REFERENCE=1";
    // The loop below reads both pictures with the same coordinates, so the sizes have to agree
    // before it starts.
    ASSERT_EQ(ref->pixelWidth(), img->pixelWidth());
    ASSERT_EQ(ref->pixelHeight(), img->pixelHeight());
    // Tolerance: antialiasing may move a little between library builds, the picture may not.
    int off = 0;
    for (int y = 0; y < img->pixelHeight(); ++y) {
        for (int x = 0; x < img->pixelWidth(); ++x) {
            const Rgba8 a = img->pixel(x, y), b = ref->pixel(x, y);
            // The largest difference among the four channels decides, so one channel that is far
            // off is enough: 200 against 150 gives 50 and counts, while a difference of exactly 48
            // does not.
            const int d = std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b), std::abs(a.a - b.a)});
            off += d > 48;
        }
    }
    // Out of 240 * 200 = 48000 pixels, 0.005 allows 240 to be off; the 241st fails the test.
    const double share = double(off) / (img->pixelWidth() * img->pixelHeight());
    const std::string actual = ::testing::TempDir() + "scene-actual.png";
    if (share > 0.005) img->writePNG(actual);
    EXPECT_LE(share, 0.005) << "differs from " << kReference << " (actual written to " << actual << ")";
}

TEST_F(SceneTest, PaintsWhatTheTreeSays) {
    build();
    auto img = Renderer::render(*window, 2);
    ASSERT_EQ(img->pixelWidth(), 480) << "scale 2";
    // Takes window points and doubles them to pixels for scale 2: (125, 40) reads pixel (250, 80).
    auto at = [&](double x, double y) { return img->pixel(int(x * 2), int(y * 2)); };
    EXPECT_EQ(at(125, 40), (Rgba8{255, 128, 0, 255})) << "button background";
    EXPECT_EQ(at(2, 2), (Rgba8{231, 231, 231, 255})) << "window background";
    EXPECT_EQ(at(11, 35).a, 255);
    // The point is 1 in from the image's corner at (10, 34). The corner arc has its centre at (16,
    // 40) and radius 6, and the point is about 7 away from that centre, so it lies outside the
    // rounded shape.
    EXPECT_NE(at(11, 35), (Rgba8{70, 130, 200, 255})) << "the image's corner is rounded off (border/background shows)";
    EXPECT_GT(at(122, 148).r, 0) << "shadow below the card";
    // The card spans x 120 to 230 and ends at y 146, so this is the middle of its lower edge, 2
    // points below it. The shadow has to make the window's 231 grey darker there.
    EXPECT_LT(at(175, 148).r, 231) << "shadow below the card";
}

}  // namespace
}  // namespace kit
