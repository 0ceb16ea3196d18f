// Appearance set for a class inside a container, and the shell of tabs and stacks as painted.
#include "tests/platform/kit/ui/ControllerTest.h"
#include "tests/support/TempFolder.h"

namespace kit {
namespace {

using namespace controllertest;

TEST_F(ControllerTest, AppearanceInsideAContainerWinsOverTheClassWide) {
    auto plainImage = Image::create(4, 4);
    auto shellImage = Image::create(8, 8);
    Appearance::set("NavigationBar", AppearanceKey::BackgroundImage, plainImage);
    Appearance::set("NavigationBar", AppearanceKey::BackgroundImage, shellImage, "ShellNavigationController");
    Appearance::set("NavigationBar", AppearanceKey::TitleTextAttributes,
                    TextAttributes{Font::system(18), Color::rgb255(91, 73, 60), Color::lightGray(), {0, 0.1}});
    auto shell = std::make_shared<ShellNavigationController>(probe("A"));
    auto plain = std::make_shared<NavigationController>(probe("B"));
    shell->view();
    plain->view();
    EXPECT_EQ(shell->navigationBar()->backgroundImage(), shellImage);
    EXPECT_EQ(plain->navigationBar()->backgroundImage(), plainImage);
    auto own = Image::create(2, 2);
    plain->navigationBar()->setBackgroundImage(own);
    EXPECT_EQ(plain->navigationBar()->backgroundImage(), own) << "the bar's own setting wins";
    EXPECT_EQ(shell->navigationBar()->titleTextAttributes().font, Font::system(18));
    shell->topViewController()->setTitle("标题");
    shell->view()->layoutIfNeeded();
    EXPECT_EQ(shell->navigationBar()->titleLabel()->font(), Font::system(18));
    EXPECT_EQ(shell->navigationBar()->titleLabel()->textColor(), Color::rgb255(91, 73, 60));
    // A value of the wrong type is ignored, not a crash.
    Appearance::set("TabBar", AppearanceKey::TintColor, std::string("orange"));
    EXPECT_FALSE(Appearance::value<Color>("TabBar", AppearanceKey::TintColor).has_value());
}

// A tab icon: a shape on transparent ground (the bar tints it).
std::shared_ptr<Image> icon(bool round) {
    ImageContext ctx(Size{26, 26}, 2);
    const Rect r(3, 3, 20, 20);
    ctx.painter().fillPath(round ? Path::ellipse(r) : Path::roundedRect(r, 4), Color::black());
    return ctx.makeImage();
}

// Tabs of stacks with titles, bar buttons, a back button and a badge, painted as the phone would.
TEST_F(ControllerTest, ShellPicture) {
    buildShell();
    // The start-up styles the bars after the window shows.
    Appearance::set("NavigationBar", AppearanceKey::TintColor, Color::rgb255(253, 150, 61));
    window->setBackgroundColor(Color::gray());
    a->view()->setBackgroundColor(Color::rgb255(229, 229, 229));
    a->setEdgesForExtendedLayout(RectEdge::None);
    auto list = std::make_shared<Label>(Rect(16, 16, 288, 24));
    list->setText("六楼萌宠专区(南区)");
    a->view()->addSubview(list);
    auto add = std::make_shared<BarButtonItem>(BarButtonSystemItem::Add);
    a->navigationItem().setRightBarButtonItem(add);
    c->tabBarItem()->setBadgeValue("5");
    a->tabBarItem()->setImage(icon(false));
    c->tabBarItem()->setImage(icon(true));

    auto root = Renderer::render(*window, 1);
    // The "+" takes the bar's tint from the appearance: its centre is orange.
    const Point plus = add->view()->convertPoint(add->view()->bounds().center(), nullptr);
    bool orange = false;
    for (int dy = -2; dy <= 2 && !orange; ++dy) {
        const Rgba8 px = root->pixel(int(plus.x), int(plus.y) + dy);
        orange = px.r > 220 && px.g > 110 && px.g < 190 && px.b < 120;
    }
    EXPECT_TRUE(orange);
    // An item's own tint wins over the bar's.
    add->setTintColor(Color::rgb255(0, 0, 255));
    root = Renderer::render(*window, 1);
    bool blue = false;
    for (int dy = -2; dy <= 2 && !blue; ++dy) {
        const Rgba8 px = root->pixel(int(plus.x), int(plus.y) + dy);
        blue = px.b > 200 && px.r < 80 && px.g < 80;
    }
    EXPECT_TRUE(blue);

    auto b = probe("B");
    b->setTitle("实时监控");
    b->view()->setBackgroundColor(Color::white());
    nav1->pushViewController(b, false);
    settle();
    vyrtest::TempFolder folder;
    const std::string path = folder / "vyr-shell.png";
    ASSERT_TRUE(driver->screenshot(path, 1));
    auto img = Renderer::render(*window, 1);
    ASSERT_EQ(img->pixelWidth(), 320);
    ASSERT_EQ(img->pixelHeight(), 568);
    // Bar backgrounds: light grey at the top (under the status bar too) and at the bottom.
    for (Point p : {Point{160, 5}, Point{300, 40}, Point{300, 560}}) {
        const Rgba8 px = img->pixel(int(p.x), int(p.y));
        EXPECT_GT(px.r, 230);
        EXPECT_GT(px.g, 230);
    }
    // The badge is red.
    auto badge = tabs->tabBar()->badgeFrame(1);
    ASSERT_TRUE(badge);
    const Point bc = tabs->tabBar()->convertPoint(Point{badge->minX() + 4, badge->midY()}, nullptr);
    const Rgba8 px = img->pixel(int(bc.x), int(bc.y));
    EXPECT_GT(px.r, 200);
    EXPECT_LT(px.g, 120);
}

}  // namespace
}  // namespace kit
