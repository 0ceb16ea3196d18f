// The navigation bar: the back button, its looks, bar button items, a hidden bar.
#include "tests/platform/kit/ui/ControllerTest.h"

namespace kit {
namespace {

using namespace controllertest;

// While the pushed screen is on top, the bar takes text from two items: the title label from the
// top one, the back button from the one below, with "‹ " put before it. The pop must reverse this,
// leaving the lower item's title in the label and no button.
TEST_F(ControllerTest, BackButtonOfTheTopItemPops) {
    buildShell();
    auto b = probe("B");
    b->setTitle("详情");
    nav1->pushViewController(b, true);
    settle();
    auto bar = nav1->navigationBar();
    ASSERT_TRUE(bar->backButton());
    EXPECT_EQ(bar->backButton()->currentTitle(), "‹ 设备");
    EXPECT_EQ(bar->titleLabel()->text(), "详情");
    // Clearing after the push has settled leaves the log to the pop alone, so the comparison can
    // be exact: both "will" calls come before either "did" call, the leaving screen first in each
    // pair.
    log->clear();
    ASSERT_TRUE(driver->tapBackButton());
    settle();
    EXPECT_EQ(nav1->topViewController(), a);
    EXPECT_EQ(*log, (Events{"B.willDisappear", "A.willAppear", "B.didDisappear", "A.didAppear"}));
    EXPECT_EQ(bar->backButton(), nullptr) << "the root shows no back button";
    EXPECT_FALSE(driver->tapBackButton());
    EXPECT_EQ(bar->titleLabel()->text(), "设备");
}

// Each case changes the lower item, the top item or the appearance before the push, then reads the
// button that the bar shows for the result. A null setup leaves the defaults.
TEST_F(ControllerTest, BackButtonLooks) {
    struct Case {
        const char* name;
        std::function<void(ControllerTest&, ViewController& below, ViewController& top)> setup;
        bool shown;
        std::string title;
    };
    const std::vector<Case> cases = {
        {"the item below's title", nullptr, true, "‹ 设备"},
        {"the item below's back item",
         [](ControllerTest&, ViewController& below, ViewController&) {
             // The title is set on the item below because the button names where it leads. The
             // chevron is still added, so "返回" is expected as "‹ 返回".
             below.navigationItem().setBackBarButtonItem(
                 std::make_shared<BarButtonItem>("返回", BarButtonItemStyle::Plain));
         },
         true, "‹ 返回"},
        {"an emptied title shows no text",
         [](ControllerTest&, ViewController& below, ViewController&) { below.navigationItem().setTitle(""); }, true,
         "‹ "},
        {"a left item replaces it",
         [](ControllerTest&, ViewController&, ViewController& top) {
             top.navigationItem().setLeftBarButtonItem(
                 std::make_shared<BarButtonItem>(std::make_shared<Button>(Rect(0, 0, 40, 30))));
         },
         false, ""},
        {"hidden by the item", [](ControllerTest&, ViewController&, ViewController& top) {
             top.navigationItem().setHidesBackButton(true);
         }, false, ""},
        {"the appearance's image takes the chevron's place",
         [](ControllerTest&, ViewController&, ViewController&) {
             Appearance::set("BarButtonItem", AppearanceKey::BackButtonBackgroundImage,
                             Image::create(26, 30)->resizable(EdgeInsets{0, 13, 0, 6}));
         },
         true, "设备"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        // A fresh fixture for each case keeps one case's titles and items out of the next. The
        // test framework also calls SetUp before the body and TearDown after it, so both must bear
        // repeating: the six cases make seven calls of each.
        SetUp();
        buildShell();
        auto b = probe("B");
        if (tc.setup) tc.setup(*this, *a, *b);
        nav1->pushViewController(b, false);
        settle();
        window->layoutIfNeeded();
        auto back = nav1->navigationBar()->backButton();
        EXPECT_EQ(back != nullptr, tc.shown);
        // Where no button is expected there is nothing to read, so the empty titles in those rows
        // are not compared.
        if (back) {
            EXPECT_EQ(back->currentTitle(), tc.title);
            EXPECT_TRUE(driver->isVisible(*back));
        }
        TearDown();
    }
}

TEST_F(ControllerTest, BackTitlePushedOutOfSightStaysOutOfThePicture) {
    Appearance::set("BarButtonItem", AppearanceKey::BackButtonBackgroundImage, Image::create(26, 30));
    // A shift of 100 points left and up puts the title beyond the button's edges. That alone would
    // not hide it, since a view that does not clip can draw outside itself, so the test asks for
    // both clipping and a title frame clear of the bounds.
    Appearance::set("BarButtonItem", AppearanceKey::BackButtonTitlePositionAdjustment, Point{-100, -100});
    buildShell();
    nav1->pushViewController(probe("B"), false);
    settle();
    window->layoutIfNeeded();
    auto back = nav1->navigationBar()->backButton();
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->clipsToBounds());
    const Rect title = back->titleLabel()->frame();
    EXPECT_FALSE(title.intersects(back->bounds())) << "title at " << title.minX() << "," << title.minY();
    // The button still pops.
    EXPECT_TRUE(driver->tapBackButton());
    settle();
    EXPECT_EQ(nav1->topViewController(), a);
}

TEST_F(ControllerTest, BarButtonItems) {
    buildShell();
    int added = 0, saved = 0, custom = 0;
    auto add = std::make_shared<BarButtonItem>(BarButtonSystemItem::Add, [&](BarButtonItem&) { ++added; });
    auto save = std::make_shared<BarButtonItem>("保存", BarButtonItemStyle::Plain, [&](BarButtonItem&) { ++saved; });
    auto button = std::make_shared<Button>(Rect(0, 0, 44, 30));
    button->setTitle("编辑", ControlState::Normal);
    // This item is built from a view and has no handler of its own, so its count can only rise
    // through the button's target.
    button->addTarget([&](Control&) { ++custom; }, ControlEvent::TouchUpInside);
    auto edit = std::make_shared<BarButtonItem>(button);
    a->navigationItem().setRightBarButtonItems({add, save});
    a->navigationItem().setLeftBarButtonItem(edit);
    window->layoutIfNeeded();

    struct Case {
        const char* name;
        std::shared_ptr<BarButtonItem> item;
        bool enabled;
        int* counter;
        int expected;
    };
    const std::vector<Case> cases = {
        {"system add", add, true, &added, 1},
        {"plain title", save, true, &saved, 1},
        {"custom view handles its own tap", edit, true, &custom, 1},
        {"disabled item sends nothing", save, false, &saved, 0},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        // All three counters restart, so a case reads its own tap and not those of earlier rows.
        // The "save" item appears in two rows and would otherwise carry its first count into the
        // second.
        added = saved = custom = 0;
        tc.item->setEnabled(tc.enabled);
        // The tap is reported as delivered even for the disabled item. What tells the rows apart
        // is the counter, which stays at 0 there.
        EXPECT_TRUE(driver->tapBarButton(*tc.item));
        EXPECT_EQ(*tc.counter, tc.expected);
        tc.item->setEnabled(true);
    }
    // The first right item is at the right edge, the second to its left; the left one at the left.
    const Rect first = add->view()->convertRect(add->view()->bounds(), nullptr);
    // A null target converts to window coordinates. The three views need that common space before
    // their edges can be compared.
    const Rect second = save->view()->convertRect(save->view()->bounds(), nullptr);
    const Rect left = button->convertRect(button->bounds(), nullptr);
    EXPECT_GT(first.minX(), second.maxX());
    EXPECT_LT(left.maxX(), second.minX());
    // The margin at the right edge is 8 points: in a window 320 wide, the first right item ends at
    // 312.
    EXPECT_NEAR(first.maxX(), window->bounds().width() - 8, 0.5);
    EXPECT_EQ(BarButtonItem::systemTitle(BarButtonSystemItem::Add), "+");
    // Items of a screen not on top are not reachable.
    nav1->pushViewController(probe("B"), false);
    settle();
    EXPECT_FALSE(driver->tapBarButton(*add));
}

TEST_F(ControllerTest, NavigationBarHidden) {
    buildShell();
    // With no extended edges the content starts below the bar, so its top edge shows whether the
    // bar takes up room: 64 with it, 0 without.
    a->setEdgesForExtendedLayout(RectEdge::None);
    window->layoutIfNeeded();
    EXPECT_EQ(a->view()->frame().minY(), 64);
    AnimationLog::clear();
    struct Case {
        bool hidden;
        bool animated;
        double contentTop;
    };
    // The bar starts out shown, so each of the three passes really changes its state. The last one
    // leaves it hidden, which the push after the loop relies on.
    for (const Case tc : {Case{true, true, 0}, Case{false, false, 64}, Case{true, false, 0}}) {
        SCOPED_TRACE(testing::Message() << "hidden " << tc.hidden << " animated " << tc.animated);
        nav1->setNavigationBarHidden(tc.hidden, tc.animated);
        window->layoutIfNeeded();
        EXPECT_EQ(nav1->isNavigationBarHidden(), tc.hidden);
        EXPECT_EQ(nav1->navigationBar()->isHidden(), tc.hidden);
        // Three things must agree: the controller's flag, the bar's own flag and what can be seen
        // in the window.
        EXPECT_EQ(driver->isVisible(*nav1->navigationBar()), !tc.hidden);
        EXPECT_EQ(a->view()->frame().minY(), tc.contentTop);
        EXPECT_EQ(AnimationLog::lastAnimated("NavigationController.setNavigationBarHidden"), tc.animated);
    }
    nav1->pushViewController(probe("B"), false);
    settle();
    EXPECT_FALSE(driver->tapBackButton()) << "no back button while the bar is hidden";
}

}  // namespace
}  // namespace kit
