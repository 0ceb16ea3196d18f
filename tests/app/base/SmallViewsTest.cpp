/*
 * Checks small interface helpers on a headless window: an empty-list placeholder, a tab-like
 * button, an order cell and the toolbox functions for device tests, text size, dialling, shadows
 * and alerts. Most tests run a table of cases through one function and label failures with the
 * case's name. The placeholder's geometry is first checked as plain arithmetic, and the real view
 * is then compared with that same function. The screen profile and the application's list of
 * opened addresses are global, so the loops that use them set or reset them before each call.
 */
#include <gtest/gtest.h>

#include "app/core/BaseUtil.h"
#include "app/base/HeaderButton.h"
#include "app/base/NoContentIndicatorView.h"
#include "app/base/OrderTableViewCell.h"
#include "app/base/UIImageColor.h"
#include "platform/kit/ui/AlertView.h"
#include "platform/kit/ui/Application.h"
#include "platform/kit/ui/Screen.h"
#include "tests/platform/kit/ui/UiTest.h"

namespace {

using kit::Rect;
using kit::Size;

class SmallViewsTest : public kit::UiTest {};

// ---- the placeholder of an empty list

TEST_F(SmallViewsTest, PlaceholderLayout) {
    // The outer frame is in the parent's coordinates, the other two in the placeholder's own. The
    // width is the wider of image and label, and the height is both heights plus 10: 80 + 24 + 10
    // = 114. The narrower part is centred: a 100-point image in 150 starts at 25. Halves are
    // rounded down, so (321 - 150) / 2 = 85.5 gives 85. Without text the 10 points remain, which
    // makes the height 90.
    struct Case {
        const char* name;
        Size image, label;
        double parentWidth, y;
        Rect frame, imageFrame, labelFrame;
    } cases[] = {
        {"label wider than the image", {100, 80}, {150, 24}, 320, 60, {85, 60, 150, 114}, {25, 0, 100, 80}, {0, 80, 150, 24}},
        {"label narrower: as wide as the image", {100, 80}, {60, 24}, 320, 60, {110, 60, 100, 114}, {0, 0, 100, 80},
         {20, 80, 60, 24}},
        {"odd margin rounded down", {100, 80}, {150, 24}, 321, 0, {85, 0, 150, 114}, {25, 0, 100, 80}, {0, 80, 150, 24}},
        {"odd inner margin rounded down", {100, 80}, {151, 24}, 320, 10, {84, 10, 151, 114}, {25, 0, 100, 80},
         {0, 80, 151, 24}},
        {"no text", {100, 80}, {0, 0}, 320, 60, {110, 60, 100, 90}, {0, 0, 100, 80}, {50, 80, 0, 0}},
    };
    for (const Case& c : cases) {
        auto layout = NoContentIndicatorView::layoutFor(c.image, c.label, c.parentWidth, c.y);
        EXPECT_EQ(layout.frame, c.frame) << c.name;
        EXPECT_EQ(layout.imageFrame, c.imageFrame) << c.name;
        EXPECT_EQ(layout.labelFrame, c.labelFrame) << c.name;
    }
}

TEST_F(SmallViewsTest, PlaceholderJoinsItsParentHiddenAndShowsOnRequest) {
    auto parent = std::make_shared<kit::View>(Rect(0, 0, 320, 400));
    window->addSubview(parent);
    auto image = UIImageColor::imageWithColor(kit::Color::gray(), Size{100, 80});
    // Creating the placeholder also adds it to the parent, hidden, at the given y of 60; the test
    // makes no addSubview call for it.
    auto view = NoContentIndicatorView::create(image, "暂无消息", *parent, 60);

    ASSERT_EQ(view->superview(), parent);
    EXPECT_FALSE(view->isShowing());
    EXPECT_EQ(view->textLabel()->text(), "暂无消息");
    EXPECT_EQ(view->textLabel()->font(), kit::Font::system(20));
    EXPECT_EQ(view->textLabel()->textColor(), kit::Color::gray());
    EXPECT_EQ(view->backgroundColor(), kit::Color::clear());
    EXPECT_EQ(view->imageView()->image(), image);

    // Laid out from the label's own size.
    const Size label = view->textLabel()->frame().size;
    // Guards the comparison below: a label that was not measured would have zero width, and
    // layoutFor would accept that as the case without text.
    EXPECT_GT(label.width, 0);
    // The expected frame is computed from the label's measured size, because the width of the text
    // depends on the font and would be brittle as a fixed number.
    EXPECT_EQ(view->frame(), NoContentIndicatorView::layoutFor({100, 80}, label, 320, 60).frame);
    EXPECT_FALSE(driver->isVisible(*view->textLabel()));

    view->show();
    EXPECT_TRUE(view->isShowing());
    EXPECT_TRUE(driver->isVisible(*view->textLabel()));
    view->dismiss();
    EXPECT_FALSE(view->isShowing());
    EXPECT_EQ(view->superview(), parent) << "dismiss only hides it";
}

// ---- the tab-like button

TEST_F(SmallViewsTest, HeaderButtonUnderlineFollowsSelection) {
    auto button = std::make_shared<HeaderButton>(Rect(0, 0, 320, 44));
    window->addSubview(button);
    auto underline = button->viewWithTag(HeaderButton::kUnderlineTag);
    ASSERT_TRUE(underline);
    // The underline covers the bottom two points of the 44-point button, 42 to 44. Like the
    // separator it is 160 wide, although this button is 320.
    EXPECT_EQ(underline->frame(), Rect(0, 42, 160, 2));
    EXPECT_EQ(underline->backgroundColor(), kit::Color::rgb255(222, 96, 60));
    std::shared_ptr<kit::View> separator;
    // The separator is looked up by its exact frame. At one point high it cannot be mistaken for
    // the two-point underline that overlaps it.
    for (const auto& sub : button->subviews())
        if (sub->frame() == Rect(0, 43, 160, 1)) separator = sub;
    ASSERT_TRUE(separator) << "a 160-point line at the bottom, whatever the button's width";
    EXPECT_EQ(button->backgroundColor(), kit::Color::white());
    EXPECT_EQ(button->titleLabel()->font(), kit::Font::boldSystem(16));

    // The repeated true shows that the underline follows the value and is not toggled by each
    // call. The separator stays visible in both states.
    const struct {
        bool selected;
        bool underlineShown;
    } steps[] = {{false, false}, {true, true}, {true, true}, {false, false}};
    for (const auto& step : steps) {
        button->setSelected(step.selected);
        EXPECT_EQ(button->isSelected(), step.selected);
        EXPECT_EQ(!underline->isHidden(), step.underlineShown) << "selected " << step.selected;
        EXPECT_FALSE(separator->isHidden());
    }
}

// ---- toolbox operations with the screen, the views and the phone

TEST_F(SmallViewsTest, DeviceTestsByScreenAndIdiom) {
    // The rows pin down what each test looks at. The phone4 test goes by the height of 480
    // whatever the idiom, so a tablet of that height passes. The phone5 test needs a phone and
    // also accepts the taller 667 and 736. Retina means a scale of exactly 2, so scale 3 fails. An
    // unspecified idiom counts as a phone.
    struct Case {
        const char* name;
        double height, scale;
        kit::UserInterfaceIdiom idiom;
        bool phone, phone4, phone5, retina;
    } cases[] = {
        {"3.5-inch phone", 480, 2, kit::UserInterfaceIdiom::Phone, true, true, false, true},
        {"4-inch phone", 568, 2, kit::UserInterfaceIdiom::Phone, true, false, true, true},
        {"4.7-inch phone", 667, 2, kit::UserInterfaceIdiom::Phone, true, false, true, true},
        {"phone of scale 3", 736, 3, kit::UserInterfaceIdiom::Phone, true, false, true, false},
        {"old phone of scale 1", 480, 1, kit::UserInterfaceIdiom::Phone, true, true, false, false},
        {"tablet", 1024, 2, kit::UserInterfaceIdiom::Pad, false, false, false, true},
        {"tablet 480 high", 480, 1, kit::UserInterfaceIdiom::Pad, false, true, false, false},
        {"idiom unknown", 568, 2, kit::UserInterfaceIdiom::Unspecified, true, false, true, true},
    };
    for (const Case& c : cases) {
        // A new profile for each case keeps values from the previous one from carrying over; the
        // width stays 320 throughout.
        kit::ScreenProfile profile;
        profile.size = {320, c.height};
        profile.scale = c.scale;
        profile.idiom = c.idiom;
        kit::Screen::main().setProfile(profile);
        EXPECT_EQ(BaseUtil::isDeviceiPhone(), c.phone) << c.name;
        EXPECT_EQ(BaseUtil::isDeviceiPhone4(), c.phone4) << c.name;
        EXPECT_EQ(BaseUtil::isDeviceiPhone5(), c.phone5) << c.name;
        EXPECT_EQ(BaseUtil::isDeviceRetina(), c.retina) << c.name;
    }
}

TEST_F(SmallViewsTest, TextSizeStaysWithinTheWidthAndOneLineOfTwentyPoints) {
    struct Case {
        const char* name;
        std::string text;
        kit::Font font;
        double width;
    } cases[] = {
        {"short Latin", "1280x720", kit::Font::system(12), 200},
        {"short Chinese", "实时视频", kit::Font::system(14), 200},
        {"long text, narrow width", "通道一 正门 摄像机 高清 实时视频 1280x720 25fps", kit::Font::system(14), 80},
        {"big font", "录像", kit::Font::boldSystem(30), 300},
        {"empty", "", kit::Font::system(14), 100},
    };
    for (const Case& c : cases) {
        const Size size = BaseUtil::returnSizeFromString(c.text, c.font, c.width);
        // The unconstrained measurement is the reference, so the table needs no widths in points.
        // It also sets the height limit when a single line of a large font is taller than 20.
        const Size oneLine = c.font.measure(c.text);
        EXPECT_LE(size.width, c.width) << c.name;
        // The 20-point height holds one line at most (the first always counts).
        EXPECT_LE(size.height, std::max(20.0, oneLine.height)) << c.name;
        // The case is chosen by measurement and not by the table: text that fits must keep its
        // exact width, and text that does not must come back narrower than its single line.
        if (oneLine.width <= c.width) {
            EXPECT_DOUBLE_EQ(size.width, oneLine.width) << c.name << ": fits on one line, unrounded";
        } else {
            EXPECT_LT(size.width, oneLine.width) << c.name << ": wrapped";
        }
    }
}

TEST_F(SmallViewsTest, DiallingOpensTheSystemsAddresses) {
    // Each dial function is wrapped to return a bool so that one loop can run them all. Cleaning
    // keeps digits, '-' and '+': "(021) 5555-12 ab+3" becomes "0215555-12+3". For callAndBack the
    // wrapper itself returns true, so the recorded address is the real check there.
    struct Case {
        const char* name;
        std::function<bool()> dial;
        std::string url;
        bool opened;
    } cases[] = {
        {"cleaned number", [] { return BaseUtil::phoneWithNumber(std::string("(021) 5555-12 ab+3")); },
         "tel:0215555-12+3", true},
        {"absent number", [] { return BaseUtil::phoneWithNumber(std::nullopt); }, "tel:", false},
        {"nothing left after cleaning", [] { return BaseUtil::phoneWithNumber(std::string("客服")); }, "tel:", false},
        {"call and back keeps the text", [] { BaseUtil::callAndBack("400-820-8820"); return true; },
         "telprompt://400-820-8820", true},
    };
    for (const Case& c : cases) {
        kit::Application::shared().reset();
        EXPECT_EQ(c.dial(), c.opened) << c.name;
        // One address is expected even where dialling fails: the bare "tel:" is still handed to
        // the application and recorded, and only the result is false.
        ASSERT_EQ(kit::Application::shared().openedURLs().size(), 1u) << c.name;
        EXPECT_EQ(kit::Application::shared().openedURLs()[0], c.url) << c.name;
    }
    // Clears the address left by the last case, so that the empty list below speaks for
    // callAndBackWeb alone.
    kit::Application::shared().reset();
    BaseUtil::callAndBackWeb("10086");
    EXPECT_TRUE(kit::Application::shared().openedURLs().empty()) << "no web view here: nothing dials";
}

TEST_F(SmallViewsTest, ShadedBackgroundGoesUnderEverythingAndCastsAShadow) {
    auto view = std::make_shared<kit::View>(Rect(10, 10, 200, 60));
    window->addSubview(view);
    // A layer that is already there shows where the new one goes: sublayers are drawn from index 0
    // upwards, so the background must come before it.
    auto existing = std::make_shared<kit::Layer>();
    view->layer().addSublayer(existing);

    BaseUtil::drawShadow(*view, 2);
    // A reference to the live list, not a copy; the checks after the second call rely on seeing
    // the layer it adds.
    const auto& layers = view->layer().sublayers();
    ASSERT_EQ(layers.size(), 2u);
    EXPECT_EQ(layers[1], existing) << "inserted at the bottom";
    // The holder clips the gradient to rounded corners, while the shadow is set on the view's own
    // layer. A layer that masks to its bounds would cut off its own shadow. With no radius passed,
    // both the corners and the shadow use 3.
    const kit::Layer& holder = *layers[0];
    EXPECT_EQ(holder.frame(), Rect(0, 0, 200, 60));
    EXPECT_EQ(holder.cornerRadius(), 3);
    EXPECT_TRUE(holder.masksToBounds());
    ASSERT_EQ(holder.sublayers().size(), 1u);
    EXPECT_EQ(holder.sublayers()[0]->gradientColors(),
              (std::vector<kit::Color>{kit::Color::white(), kit::Color::rgba(0.851, 0.859, 0.867, 1)}));
    EXPECT_EQ(view->layer().shadowColor(), kit::Color::black());
    EXPECT_EQ(view->layer().shadowOffset(), (Size{0, 2}));
    EXPECT_EQ(view->layer().shadowOpacity(), 1);
    EXPECT_EQ(view->layer().shadowRadius(), 3);

    // The view is resized between the calls to tell the two backgrounds apart. The newer one takes
    // index 0 with the size 300 by 80, and the earlier one moves to index 1 at its old 200 by 60.
    // The shadow belongs to the view's layer, so its values are replaced instead of added.
    view->setFrame(Rect(10, 10, 300, 80));
    BaseUtil::drawShadow(*view, 4, 8);
    ASSERT_EQ(layers.size(), 3u) << "each call adds a pair; the earlier one stays";
    EXPECT_EQ(layers[0]->frame(), Rect(0, 0, 300, 80));
    EXPECT_EQ(layers[0]->cornerRadius(), 8);
    EXPECT_EQ(layers[1]->frame(), Rect(0, 0, 200, 60)) << "the first keeps the bounds of its moment";
    EXPECT_EQ(view->layer().shadowRadius(), 8);
    EXPECT_EQ(view->layer().shadowOffset(), (Size{0, 4}));
}

TEST_F(SmallViewsTest, AlertHasTheTitleTheMessageAndOneButton) {
    BaseUtil::alertWithTitle("提示", "网络不可用");
    auto alerts = driver->findAllOf<kit::AlertView>();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->title(), "提示");
    EXPECT_EQ(alerts[0]->message(), "网络不可用");
    ASSERT_EQ(alerts[0]->numberOfButtons(), 1);
    EXPECT_EQ(alerts[0]->buttonTitleAtIndex(0), "确定");
    EXPECT_TRUE(alerts[0]->isVisible());
    EXPECT_TRUE(driver->tap(*alerts[0]->buttonAtIndex(0)));
    // Dismissal takes time, so the clock moves on before the alert is expected to be gone.
    driver->advance(1);
    EXPECT_FALSE(alerts[0]->isVisible());
}

TEST_F(SmallViewsTest, OrderCellShowsItsFourTexts) {
    auto cell = std::make_shared<OrderTableViewCell>("order");
    cell->setFrame(Rect(0, 0, 320, OrderTableViewCell::kHeight));
    window->addSubview(cell);
    const std::pair<std::shared_ptr<kit::Label>, const char*> labels[] = {
        {cell->titleLabel(), "订单 0001"}, {cell->timeLabel(), "2014-05-06 10:20:30"},
        {cell->stateLabel(), "已完成"}, {cell->addressLabel(), "上海市 徐汇区"}};
    for (const auto& [label, text] : labels) {
        ASSERT_TRUE(label) << text;
        EXPECT_TRUE(label->isDescendantOf(cell->contentView().get())) << text;
        label->setText(text);
    }
    // All the texts are set first and laid out once; the frames checked below are meaningful only
    // after this pass.
    window->layoutIfNeeded();
    for (const auto& [label, text] : labels) {
        EXPECT_TRUE(driver->findByText(text)) << text;
        // A label's frame is relative to its superview, so its bounds are converted to the cell's
        // coordinates before being compared with the cell's area.
        EXPECT_TRUE(Rect(0, 0, 320, OrderTableViewCell::kHeight).contains(label->convertRect(label->bounds(), cell.get())))
            << text << " inside the cell";
    }
    EXPECT_EQ(cell->reuseIdentifier(), "order");
}

}  // namespace
