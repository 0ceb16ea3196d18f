/*
 * Exercises the kit's standard views one kind at a time inside the window that the UiTest fixture
 * supplies, then puts all of them on one screen. Painting is judged by pixels: a view goes through
 * Renderer, or the whole window through the driver's screenshot, and single pixels or counts of
 * non-white ones are checked. Time moves only when a test calls driver->advance, so animation
 * frames can be predicted exactly. Taps and lookups also go through the driver, which needs the
 * views to have been added to the window first.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/kit/graphics/ImageContext.h"
#include "platform/kit/ui/ActivityIndicatorView.h"
#include "platform/kit/ui/Button.h"
#include "platform/kit/ui/CircularSpinner.h"
#include "platform/kit/ui/ImageView.h"
#include "platform/kit/ui/Label.h"
#include "platform/kit/ui/Renderer.h"
#include "platform/kit/ui/ScrollView.h"
#include "platform/kit/ui/SegmentedControl.h"
#include "platform/kit/ui/Switch.h"
#include "platform/kit/ui/TextField.h"
#include "platform/kit/ui/TextView.h"
#include "UiTest.h"

namespace kit {
namespace {

using ViewKindsTest = UiTest;

TEST_F(ViewKindsTest, LabelRunsAndCharacterHitTest) {
    auto label = std::make_shared<Label>(Rect(0, 0, 200, 60));
    label->setFont(Font::system(14));
    label->setNumberOfLines(0);
    label->setLineBreakMode(LineBreakMode::CharWrap);
    const std::string text = "看 http://a.cn 吧";
    label->setText(text);
    // Two ways of counting meet here. The run starts at byte 4 of the UTF-8 text (three bytes for
    // 看, one for the space) and covers the 11 bytes of the link. The hit test below counts
    // characters instead: 看 is 0, the space 1, 'h' 2, so the first 't' answers 3.
    label->setTextRuns({{text.find("http"), 11, Color::blue(), true}});
    window->addSubview(label);
    // The text is centred vertically: the first line starts below the top.
    const double top = (60 - Font::system(14).lineHeight()) / 2;
    EXPECT_EQ(label->characterIndexAt({1, top + 5}), 0);
    // Measuring the text up to and including 'h' gives the x where 't' begins; one point further
    // is inside that letter whatever the font's widths are.
    const double before = Font::system(14).measure("看 h").width;
    EXPECT_EQ(label->characterIndexAt({before + 1, top + 5}), 3) << "inside 't' of the link, caret before it";
    EXPECT_EQ(label->characterIndexAt({1, 2}), -1) << "above the text";

    auto img = Renderer::render(*label, 2);
    // The link is drawn blue somewhere on its line.
    bool blue = false;
    for (int x = 0; x < img->pixelWidth() && !blue; ++x)
        for (int y = 0; y < img->pixelHeight() && !blue; ++y) {
            // Letter edges blend with what lies behind them, so one strongly blue, nearly opaque
            // pixel anywhere in the picture is enough. Both loops stop at the first one found.
            const Rgba8 p = img->pixel(x, y);
            blue = p.a > 200 && p.b > 200 && p.r < 60;
        }
    EXPECT_TRUE(blue);
    label->setText("plain");
    EXPECT_TRUE(label->textRuns().empty()) << "new text drops the old runs";
}

TEST_F(ViewKindsTest, ImageViewShowsAWrappedPictureWithoutCopyingAndAnimatesOnTheClock) {
    // A decoded picture: 4x2 RGB rows of 16 bytes, owned by the decoder.
    auto frame = std::shared_ptr<uint8_t[]>(new uint8_t[16 * 2]());
    // A row uses 4 * 3 = 12 of its 16 bytes and the last four are padding. The buffer starts
    // zeroed, so setting the red byte of four pixels leaves the top row red and the second row
    // black.
    for (int i = 0; i < 4; ++i) frame[i * 3] = 255;  // top row red
    auto picture = Image::wrap(std::shared_ptr<const uint8_t>(frame, frame.get()), 4, 2, 16, PixelLayout::RGB);
    auto monitor = std::make_shared<ImageView>(Rect(0, 0, 40, 20));
    monitor->setImage(picture);
    window->addSubview(monitor);
    // The same address as the decoder's buffer shows that wrapping and setting the picture copied
    // no pixels.
    EXPECT_EQ(monitor->image()->bytes(), frame.get());
    auto shot = Renderer::render(*monitor, 1);
    // The 4x2 picture is stretched over 40x20 points, ten to a pixel: y 2 falls in the red row and
    // y 17 in the black one. Both come out opaque although RGB rows carry no alpha.
    EXPECT_EQ(shot->pixel(20, 2), (Rgba8{255, 0, 0, 255}));
    EXPECT_EQ(shot->pixel(20, 17), (Rgba8{0, 0, 0, 255}));

    std::vector<std::shared_ptr<Image>> frames;
    for (int i = 0; i < 4; ++i) frames.push_back(Image::named("chat_receiver_audio_playing00" + std::to_string(i)));
    auto voice = std::make_shared<ImageView>(Rect(0, 0, 20, 20));
    voice->setImage(Image::named("chat_receiver_audio_playing_full"));
    voice->setAnimationImages(frames);
    // Four frames share one second, 0.25 each. The clock then stands at 0.25 (frame 1), 0.75
    // (frame 3) and 1.0, where the cycle starts over at frame 0.
    voice->setAnimationDuration(1.0);
    voice->startAnimating();
    EXPECT_EQ(voice->displayedImage(), frames[0]);
    driver->advance(0.25);
    EXPECT_EQ(voice->displayedImage(), frames[1]);
    driver->advance(0.5);
    EXPECT_EQ(voice->displayedImage(), frames[3]);
    driver->advance(0.25);
    EXPECT_EQ(voice->displayedImage(), frames[0]) << "round again";
    voice->stopAnimating();
    // Stopping brings back the still picture that was set before the animation frames.
    EXPECT_EQ(voice->displayedImage()->name(), "chat_receiver_audio_playing_full");
}

TEST_F(ViewKindsTest, ContentModesPlaceTheImage) {
    const Rect b(0, 0, 100, 50);
    const Size s{40, 40};
    struct Case {
        ContentMode mode;
        Rect want;
    } cases[] = {{ContentMode::ScaleToFill, Rect(0, 0, 100, 50)},  {ContentMode::ScaleAspectFit, Rect(25, 0, 50, 50)},
                 {ContentMode::ScaleAspectFill, Rect(0, -25, 100, 100)}, {ContentMode::Center, Rect(30, 5, 40, 40)},
                 {ContentMode::TopLeft, Rect(0, 0, 40, 40)},       {ContentMode::BottomRight, Rect(60, 10, 40, 40)}};
    // The 40x40 picture can grow by 2.5 across and 1.25 down. Fit takes the smaller factor: 50x50,
    // centred at x (100 - 50) / 2 = 25. Fill takes the larger: 100x100, centred at y (50 - 100) /
    // 2 = -25, so it sticks out above and below. The unscaled modes keep 40x40 and differ only in
    // where it goes.
    for (const auto& c : cases) EXPECT_EQ(ImageView::imageRect(c.mode, s, b), c.want) << int(c.mode);
}

TEST_F(ViewKindsTest, IndicatorsShowOnlyWhileAnimating) {
    auto spinner = std::make_shared<CircularSpinner>(Rect(145, 90, 30, 30));
    EXPECT_TRUE(spinner->isHidden());
    spinner->startAnimating();
    EXPECT_TRUE(spinner->isAnimating());
    EXPECT_FALSE(spinner->isHidden());
    spinner->stopAnimating();
    EXPECT_TRUE(spinner->isHidden());
    auto activity = std::make_shared<ActivityIndicatorView>(ActivityIndicatorStyle::Gray);
    EXPECT_EQ(activity->frame().size, (Size{20, 20}));
    // Switching this off shows the stopped indicator at once, without a start; the later start and
    // stop then leave it visible.
    activity->setHidesWhenStopped(false);
    EXPECT_FALSE(activity->isHidden());
    activity->startAnimating();
    activity->stopAnimating();
    EXPECT_FALSE(activity->isHidden());
}

TEST_F(ViewKindsTest, DriverFindsViewsAndDoesNotTapHiddenOnes) {
    auto title = std::make_shared<Label>(Rect(0, 0, 100, 20));
    title->setText("设备列表");
    auto ok = std::make_shared<Button>(Rect(0, 30, 100, 40));
    ok->setTitle("确 定", ControlState::Normal);
    ok->setTag(100);
    ok->setAccessibilityLabel("confirm");
    window->addSubview(title);
    window->addSubview(ok);
    EXPECT_EQ(driver->findByText("设备列表"), title);
    EXPECT_EQ(driver->findByText("确 定"), ok) << "the button, not its title label";
    EXPECT_EQ(driver->findByTag(100), ok);
    EXPECT_EQ(driver->findByAccessibilityLabel("confirm"), ok);
    // A button keeps its title in a Label of its own, so a search by class meets that one too,
    // while the search by text above answers with the button.
    EXPECT_EQ(driver->findByClassName("Label").size(), 2u) << "the title and the button's label";
    EXPECT_EQ(driver->findAllOf<Button>().size(), 1u);
    int taps = 0;
    ok->addTarget([&](Control&) { ++taps; }, ControlEvent::TouchUpInside);
    EXPECT_TRUE(driver->tapText("确 定"));
    ok->setHidden(true);
    EXPECT_EQ(driver->findByText("确 定"), nullptr) << "visible views only by default";
    EXPECT_FALSE(driver->tap(*ok));
    // The tap by text counted once; the tap on the hidden button returned false and did not reach
    // the target.
    EXPECT_EQ(taps, 1);
}

TEST_F(ViewKindsTest, EveryKindPaintsInsideItsFrame) {
    // White is the baseline for the whole test: painted() counts every pixel that differs from it,
    // so a view that draws nothing scores zero.
    window->setBackgroundColor(Color::white());
    auto add = [&](std::shared_ptr<View> v) {
        window->addSubview(v);
        return v;
    };
    auto label = std::make_shared<Label>(Rect(10, 10, 140, 24));
    label->setText("标签 Label");
    auto button = std::make_shared<Button>(Rect(160, 10, 150, 30));
    button->setBackgroundImage(Image::named("btn_orange_normal"), ControlState::Normal);
    button->setTitle("按钮", ControlState::Normal);
    auto image = std::make_shared<ImageView>(Image::named("logo"));
    image->setFrame(Rect(10, 50, 60, 60));
    auto field = std::make_shared<TextField>(Rect(80, 50, 230, 30));
    field->setBorderStyle(TextBorderStyle::RoundedRect);
    field->setText("text");
    auto textView = std::make_shared<TextView>(Rect(80, 90, 230, 60));
    textView->setText("多行文本 text view");
    textView->layer().setBorderWidth(1);
    // The switch is given no size, yet its frame is measured below like the others, so it has to
    // take a size of its own.
    auto sw = std::make_shared<Switch>(Rect(10, 160, 0, 0));
    auto seg = std::make_shared<SegmentedControl>(std::vector<std::string>{"一", "二"}, Rect(80, 160, 150, 29));
    seg->setSelectedSegmentIndex(0);
    auto activity = std::make_shared<ActivityIndicatorView>(ActivityIndicatorStyle::Gray);
    activity->setCenter({260, 175});
    activity->startAnimating();
    auto spinner = std::make_shared<CircularSpinner>(Rect(280, 160, 30, 30));
    spinner->setLineColor(Color::gray());
    spinner->startAnimating();
    auto scroll = std::make_shared<ScrollView>(Rect(10, 200, 300, 60));
    scroll->setContentSize({600, 60});
    auto inside = std::make_shared<View>(Rect(300, 0, 100, 60));
    inside->setBackgroundColor(Color::green());
    scroll->addSubview(inside);
    // The green view spans x 300 to 400 of the content. Scrolled by 250 it shows at 50 to 150
    // inside the scroll view, which starts at x 10, so it lies at 60 to 160 on screen. That is why
    // x 70 is green and x 20 still white.
    scroll->setContentOffset({250, 0});
    std::vector<std::shared_ptr<View>> views = {label, button, image, field, textView, sw, seg, activity, spinner, scroll};
    for (auto& v : views) add(v);
    ASSERT_TRUE(driver->tap(*field));  // the keyboard comes up at the bottom
    ASSERT_TRUE(field->isFirstResponder());

    auto shot = driver->screenshot(1);
    // With the variable set, the picture is also saved for a person to look at; the checks do not
    // depend on it.
    if (const char* dir = std::getenv("VYR_SCREENSHOT_DIR")) shot->writePNG(std::string(dir) + "/every-kind.png");
    auto painted = [&](const Rect& r) {
        int n = 0;
        for (int y = int(r.minY()); y < int(r.maxY()); ++y)
            for (int x = int(r.minX()); x < int(r.maxX()); ++x) n += shot->pixel(x, y) != Rgba8{255, 255, 255, 255};
        return n;
    };
    for (auto& v : views) EXPECT_GT(painted(v->frame()), 10) << TestDriver::classNameOf(*v) << " at " << v->frame().toString();
    EXPECT_GT(painted(window->keyboardFrame()), 1000) << "keyboard";
    EXPECT_EQ(shot->pixel(70, 230), (Rgba8{0, 255, 0, 255})) << "scrolled content moves with the offset";
    EXPECT_EQ(shot->pixel(20, 230), (Rgba8{255, 255, 255, 255}));
}

}  // namespace
}  // namespace kit
