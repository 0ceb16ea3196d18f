/*
 * Drives a BaseView with a simulated window, touches and keyboard, and checks how the form sizes
 * its content, moves the edited field clear of the keyboard and puts itself back afterwards. The
 * fixture stacks window, TouchSpy and form, so a touch that the form passes on is counted by the
 * spy. The keyboard tests go through makeForm, addField and tapField: the tap makes the field
 * first responder, the keyboard comes up, and the form's inset and offset are then read. makeForm
 * has to come before addField, which adds to the form stored last.
 */
#include "app/base/BaseView.h"

#include <gtest/gtest.h>

#include "platform/kit/runtime/NotificationCenter.h"
#include "platform/kit/ui/Keyboard.h"
#include "platform/kit/ui/Renderer.h"
#include "platform/kit/ui/TextField.h"
#include "tests/platform/kit/ui/UiTest.h"

namespace {

using kit::EdgeInsets;
using kit::Point;
using kit::Rect;
using kit::Size;

constexpr double kKeyboardHeight = 216;  // the window's keyboard: y 352 on a 568-point screen
constexpr double kKeyboardTop = 568 - kKeyboardHeight;

// Hears what reaches the form's superview.
class TouchSpy : public kit::View {
public:
    using View::View;
    // The base method is not called, so a touch that arrives here is counted and goes no further
    // up.
    void touchesBegan(const kit::Touches&) override { ++began; }
    int began = 0;
};

// Holds one form at a time. A second makeForm replaces the pointer but leaves the earlier form
// among the spy's subviews, so a loop has to take each view off its superview before the next
// case, or the old form would go on reacting to the keyboard.
class BaseViewTest : public kit::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // Set again for each test, because one of them raises the height to 260.
        kit::Keyboard::setHeight(kKeyboardHeight);
        spy = std::make_shared<TouchSpy>(Rect(0, 0, 320, 568));
        window->addSubview(spy);
    }
    // The form and the spy are let go before the base class tears down the window they were
    // attached to.
    void TearDown() override {
        form.reset();
        spy.reset();
        UiTest::TearDown();
    }
    std::shared_ptr<BaseView> makeForm(const Rect& frame) {
        form = std::make_shared<BaseView>(frame);
        spy->addSubview(form);
        return form;
    }
    std::shared_ptr<kit::TextField> addField(const Rect& frame) {
        auto field = std::make_shared<kit::TextField>(frame);
        form->addSubview(field);
        return field;
    }
    // The field's frame on the screen.
    static Rect onScreen(const kit::View& view) { return view.convertRect(view.bounds(), nullptr); }
    // As a person does it: drags the form until the whole field shows, then taps it.
    bool tapField(kit::TextField& field) {
        // Stops at the first step that fails; the last one checks that the tap really began the
        // editing. The scroll can move the content offset before the keyboard is up.
        return driver->scrollIntoView(field) && driver->tap(field) && field.isFirstResponder();
    }
    // A tap on the form beside its fields (they all start 15 points in).
    void tapBesideTheFields() { driver->tapAt({5, form->convertRect(form->bounds(), nullptr).minY() + 5}); }

    std::shared_ptr<TouchSpy> spy;
    std::shared_ptr<BaseView> form;
};

TEST_F(BaseViewTest, ContentIsTheBoundsAtSetUpAndOnePointTallerOnceDrawn) {
    auto view = makeForm(Rect(0, 100, 320, 300));
    EXPECT_EQ(view->contentSize(), (Size{320, 300}));
    EXPECT_EQ(view->backgroundColor(), kit::Color::white());

    view->setBackgroundColor(kit::Color::clear());  // as the log-in form does
    // Drawing is what adds the extra point and paints the background white, so the checks below
    // hold only after this call.
    kit::Renderer::render(*window);
    EXPECT_EQ(view->contentSize(), (Size{320, 301}));
    EXPECT_EQ(view->originalContentSize(), (Size{320, 301}));
    EXPECT_EQ(view->backgroundColor(), kit::Color::white()) << "white again once drawn";
    // Content of 301 in a frame of 300 leaves 301 - 300 = 1 point to scroll, so a drag of 30 comes
    // to rest at 1.
    ASSERT_TRUE(driver->drag(*view, {0, -30}));
    EXPECT_EQ(view->contentOffset(), (Point{0, 1})) << "it can always be dragged a little, and rests a point down";
}

TEST_F(BaseViewTest, ContentSizeIsNeverSmallerThanTheFrame) {
    struct Case {
        const char* name;
        Size asked;
        Rect frame;
        Size expected;
    } cases[] = {
        {"smaller on both axes", {100, 100}, {0, 0, 320, 400}, {320, 400}},
        {"taller than the frame", {100, 900}, {0, 0, 320, 400}, {320, 900}},
        {"wider than the frame", {500, 10}, {0, 0, 320, 400}, {500, 400}},
        {"a larger frame grows it", {100, 100}, {0, 0, 320, 700}, {320, 700}},
    };
    // On each axis the larger of the asked size and the frame wins, while originalContentSize
    // keeps what was asked. In the last row 100 x 100 first becomes 320 x 400, then 320 x 700 once
    // the frame grows, so the size has to be worked out again on a frame change.
    for (const Case& c : cases) {
        auto view = makeForm(Rect(0, 0, 320, 400));
        view->setContentSize(c.asked);
        view->setFrame(c.frame);
        EXPECT_EQ(view->contentSize(), c.expected) << c.name;
        EXPECT_EQ(view->originalContentSize(), c.asked) << c.name;
        view->removeFromSuperview();
    }
}

// The field being edited is scrolled into the part above the keyboard, and
// the form comes back when the keyboard goes.
TEST_F(BaseViewTest, FieldIsScrolledAboveTheKeyboardAndTheFormRestoredAfterIt) {
    struct Case {
        const char* name;
        Rect frame;
        double contentHeight;  // 0: the frame's
        Rect field;
        double offset;           // while the keyboard is up
        double bottomInset;      // the part of the form under the keyboard
        double offsetAfterHide;  // where the form rests again
    } cases[] = {
        // Space 352: the field's top floor((352 - 40) / 2) = 156 below the top of the visible part.
        {"centred in the space", {0, 0, 320, 568}, 1000, {15, 500, 290, 40}, 344, 216, 344},
        {"near the end: content's end", {0, 0, 320, 568}, 1000, {15, 950, 290, 40}, 648, 216, 432},
        {"taller than the space: its top", {0, 0, 320, 568}, 1000, {15, 300, 290, 400}, 300, 216, 300},
        {"near the top: never negative", {0, 0, 320, 568}, 1000, {15, 20, 290, 40}, 0, 216, 0},
        {"form of screen height, bottom field", {0, 0, 320, 568}, 0, {15, 500, 290, 40}, 216, 216, 0},
        // The log-in form's view starts 197 points down: space 155, 216 of its 371 covered.
        {"form below a header", {0, 197, 320, 371}, 0, {15, 300, 290, 39}, 216, 216, 0},
        {"form below a header, top row", {0, 197, 320, 371}, 0, {15, 53, 290, 39}, 0, 216, 0},
        // Ends above the keyboard's top: nothing covered.
        {"form above the keyboard", {0, 0, 320, 300}, 0, {15, 200, 290, 40}, 0, -52, 0},
    };
    // The offset is the field's top less half the spare space, kept between 0 and content height +
    // bottom inset - frame height. Near the end: 950 - 156 = 794, cut to 1000 + 216 - 568 = 648.
    // Below a header: floor((155 - 39) / 2) = 58, and 300 - 58 = 242 is cut to 371 + 216 - 371 =
    // 216; for the top row 53 - 58 = -5 becomes 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = makeForm(c.frame);
        if (c.contentHeight > 0) view->setContentSize({320, c.contentHeight});
        // A top inset other than zero shows that the keyboard changes the bottom alone, and that
        // hiding brings back the saved inset and not simply zero.
        view->setContentInset(EdgeInsets{4, 0, 0, 0});
        auto field = addField(c.field);

        ASSERT_TRUE(tapField(*field));
        EXPECT_TRUE(view->keyboardVisible());
        // keyboardRect is in the form's own coordinates, which move as it scrolls. Taking off the
        // top of the bounds leaves the distance from the form's upper edge: 352 - 197 = 155 below
        // a header.
        EXPECT_EQ(view->keyboardRect().minY() - view->bounds().minY(), kKeyboardTop - c.frame.minY());
        EXPECT_EQ(view->contentOffset().y, c.offset);
        // The bottom inset is the form's lower edge less the keyboard's top: 197 + 371 - 352 =
        // 216. For the form that ends at 300 it is 300 - 352 = -52, and the negative value is
        // kept.
        EXPECT_EQ(view->contentInset(), (EdgeInsets{4, 0, c.bottomInset, 0}));
        EXPECT_EQ(view->priorInset(), (EdgeInsets{4, 0, 0, 0}));
        // A field of 400 points cannot fit into a space of 352, so that row is left out here.
        if (c.field.height() < kKeyboardTop - c.frame.minY() && c.offset > 0) {
            EXPECT_LE(onScreen(*field).maxY(), kKeyboardTop) << "the field shows above the keyboard";
        }

        tapBesideTheFields();
        ASSERT_FALSE(field->isFirstResponder());
        EXPECT_FALSE(view->keyboardVisible());
        EXPECT_FALSE(view->priorInsetSaved());
        EXPECT_EQ(view->contentInset(), (EdgeInsets{4, 0, 0, 0}));
        // Without the keyboard's inset the furthest offset is content height less frame height.
        // 1000 - 568 = 432 pulls 648 back, 344 is still in range and stays, and a form with no
        // spare content returns to 0.
        EXPECT_EQ(view->contentOffset().y, c.offsetAfterHide);
        view->removeFromSuperview();
    }
}

TEST_F(BaseViewTest, KeyboardAnimationFollowsTheNotificationsCurveAndDuration) {
    auto view = makeForm(Rect(0, 0, 320, 568));
    auto field = addField(Rect(15, 500, 290, 40));
    // Drops earlier entries, so the single animation counted below belongs to the show. The field
    // already lies inside the 568 points of the form and needs no drag first.
    kit::AnimationLog::clear();
    ASSERT_TRUE(tapField(*field));
    ASSERT_EQ(kit::AnimationLog::count("View.animate"), 1u);
    for (const auto& record : kit::AnimationLog::records())
        if (record.what == "View.animate") {
            // Compared as floats, so a duration that was narrowed on its way still matches.
            EXPECT_FLOAT_EQ(float(record.duration), float(kit::Keyboard::animationDuration()));
        }
    EXPECT_TRUE(kit::AnimationLog::lastAnimated("ScrollView.setContentOffset"));
}

TEST_F(BaseViewTest, SecondShowKeepsTheFirstSavedInset) {
    auto view = makeForm(Rect(0, 0, 320, 568));
    view->setContentSize({320, 1000});
    auto first = addField(Rect(15, 100, 290, 40));
    auto second = addField(Rect(15, 600, 290, 40));

    ASSERT_TRUE(tapField(*first));
    EXPECT_EQ(view->contentInset().bottom, kKeyboardHeight);
    // Moving to another field shows the keyboard again without hiding it; a
    // taller keyboard covers more.
    kit::Keyboard::setHeight(260);
    ASSERT_TRUE(tapField(*second));
    EXPECT_EQ(view->contentInset().bottom, 260);
    // The space is 568 - 260 = 308 and half of the spare 268 is 134, which gives 466, well under
    // the limit of 1000 + 260 - 568 = 692.
    EXPECT_EQ(view->contentOffset().y, 600 - std::floor((308 - 40) / 2.0));
    // Saving again on the second show would store the bottom inset of 216 from the first, and the
    // form would keep that gap after the keyboard had gone.
    EXPECT_EQ(view->priorInset(), EdgeInsets{});

    tapBesideTheFields();
    ASSERT_FALSE(second->isFirstResponder());
    EXPECT_EQ(view->contentInset(), EdgeInsets{}) << "the inset of before the first show";
}

TEST_F(BaseViewTest, ShowWithoutAFieldInsideLeavesTheInsetButFollowsLaterSizeChanges) {
    auto view = makeForm(Rect(0, 0, 320, 300));
    auto outside = std::make_shared<kit::TextField>(Rect(15, 400, 290, 40));
    window->addSubview(outside);

    ASSERT_TRUE(driver->tap(*outside));
    ASSERT_TRUE(outside->isFirstResponder());
    EXPECT_TRUE(view->keyboardVisible());
    EXPECT_EQ(view->contentInset(), EdgeInsets{});
    EXPECT_FALSE(view->priorInsetSaved());

    view->setFrame(Rect(0, 0, 320, 568));  // now it reaches under the keyboard
    // The form remembers that the keyboard is up even though the show changed no inset, and a new
    // frame makes it work out the covered part: 568 - 352 = 216.
    EXPECT_EQ(view->contentInset().bottom, kKeyboardHeight);
    ASSERT_TRUE(outside->resignFirstResponder());
    EXPECT_EQ(view->contentInset(), EdgeInsets{}) << "the zero inset, nothing having been saved";
}

TEST_F(BaseViewTest, KeyboardFrameAtTheTopIsPutAtTheBottomOfTheScreen) {
    auto view = makeForm(Rect(0, 0, 320, 568));
    kit::Dictionary info;
    // Posted by hand with the keyboard at y 0. The height is kept and y becomes 568 - 200 = 368,
    // so the form has 568 - 368 = 200 points covered.
    info[kit::kKeyboardFrameEndUserInfoKey] = kit::valueFromRect(Rect(0, 0, 320, 200));
    kit::NotificationCenter::defaultCenter().post(kit::kKeyboardWillShowNotification, {}, info);
    EXPECT_EQ(view->keyboardRect(), Rect(0, 368, 320, 200));
    EXPECT_EQ(view->contentInsetForKeyboard().bottom, 200);
}

TEST_F(BaseViewTest, FirstResponderIsFoundDepthFirst) {
    auto view = makeForm(Rect(0, 0, 320, 568));
    auto row = std::make_shared<kit::View>(Rect(0, 0, 320, 100));
    view->addSubview(row);
    // Sits two levels below the form, so a search of the direct subviews alone would miss it.
    auto nested = std::make_shared<kit::TextField>(Rect(15, 0, 290, 40));
    row->addSubview(nested);
    auto later = addField(Rect(15, 200, 290, 40));

    EXPECT_EQ(BaseView::findFirstResponderBeneathView(*view), nullptr);
    ASSERT_TRUE(tapField(*nested));
    EXPECT_EQ(BaseView::findFirstResponderBeneathView(*view), nested);
    ASSERT_TRUE(tapField(*later));
    EXPECT_EQ(BaseView::findFirstResponderBeneathView(*view), later);
}

TEST_F(BaseViewTest, TapOutsideTheFieldsEndsEditingAndDragsKeepTheirTouches) {
    auto view = makeForm(Rect(0, 0, 320, 568));
    // Leaves 2000 - 568 = 1432 points to scroll, enough for the flick to keep moving when the next
    // tap lands.
    view->setContentSize({320, 2000});
    auto field = addField(Rect(15, 100, 290, 40));
    ASSERT_TRUE(tapField(*field));

    driver->tapAt({160, 300});
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_FALSE(window->isKeyboardVisible());
    EXPECT_EQ(spy->began, 1) << "a tap goes on to the next responder";

    // A touch that lands while the form still moves from a flick only stops it.
    ASSERT_TRUE(driver->flick(*view, {0, -150}, 0.05));
    ASSERT_TRUE(view->isDecelerating());
    const int before = spy->began;
    driver->tapAt({160, 300});
    EXPECT_FALSE(view->isDecelerating());
    EXPECT_EQ(spy->began, before) << "a drag's touches stay with the form";

    // The keyboard up over the lower part: the form is dragged to reach what it covers, and the
    // drag does not end the editing.
    auto low = addField(Rect(15, 480, 290, 40));
    // Undoes what the flick scrolled. From offset 0 the low field starts at 480, beneath the
    // keyboard's top at 352, and editing the field at 100 does not scroll, as 100 - 156 is below
    // 0.
    view->setContentOffset({0, 0});
    ASSERT_TRUE(tapField(*field));
    ASSERT_TRUE(driver->visibleRectInWindow(*low).isEmpty()) << "under the keyboard";
    ASSERT_TRUE(driver->drag(*view, {0, -200}));
    EXPECT_FALSE(driver->visibleRectInWindow(*low).isEmpty());
    EXPECT_TRUE(field->isFirstResponder());
}

TEST_F(BaseViewTest, AdjustOffsetScrollsOnlyWhileTheKeyboardIsUp) {
    auto view = makeForm(Rect(0, 0, 320, 568));
    view->setContentSize({320, 1000});
    auto field = addField(Rect(15, 500, 290, 40));
    view->adjustOffsetIfNeeded();
    EXPECT_EQ(view->contentOffset().y, 0);

    ASSERT_TRUE(tapField(*field));
    // Undoes the scroll made by the show, so the 344 below can come only from the direct call.
    view->setContentOffset({0, 0});
    view->adjustOffsetIfNeeded();
    // Space: 568 - 0 - 216 = 352, as for the show.
    EXPECT_EQ(view->contentOffset().y, 344);
}

TEST_F(BaseViewTest, DestroyedFormHearsNoMoreKeyboardNotifications) {
    auto& center = kit::NotificationCenter::defaultCenter();
    // The count is compared with its starting value, so other observers of the same notification
    // do not matter.
    const size_t before = center.observerCount(kit::kKeyboardWillShowNotification);
    makeForm(Rect(0, 0, 320, 568));
    EXPECT_EQ(center.observerCount(kit::kKeyboardWillShowNotification), before + 1);
    form->removeFromSuperview();
    // Together with the removal above this gives up the last owner, as the pointer returned by
    // makeForm was not kept. The destructor therefore runs here, before the count is read.
    form.reset();
    EXPECT_EQ(center.observerCount(kit::kKeyboardWillShowNotification), before);
    auto field = std::make_shared<kit::TextField>(Rect(15, 400, 290, 40));
    // Brings the keyboard up with the form gone; an observer left behind would now be called on a
    // destroyed object.
    window->addSubview(field);
    EXPECT_TRUE(field->becomeFirstResponder());
}

}  // namespace
