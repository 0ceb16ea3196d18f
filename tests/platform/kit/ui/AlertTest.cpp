/*
 * Shows alerts and action sheets in a window, presses their buttons through the fixture's driver
 * and checks what the delegate or the blocks were told. Most tests follow one path: build the
 * object, show it, tap an index, then compare a Recorder's event list, where "clicked" comes
 * before "dismissed". Showing has to succeed before a tap can reach a button, and a tap on a
 * button also takes the alert or sheet down. The tests hold their Recorder in a shared pointer,
 * because the alert keeps only a weak one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>

#include "platform/kit/ui/ActionSheet.h"
#include "platform/kit/ui/AlertView.h"
#include "platform/kit/ui/BlockAlertView.h"
#include "platform/kit/ui/Button.h"
#include "platform/kit/ui/TextField.h"
#include "UiTest.h"

namespace kit {
namespace {

using AlertTest = UiTest;

// Remembers what an alert or a sheet told it, and what the text inputs held when a button was chosen.
struct Recorder : AlertViewDelegate, ActionSheetDelegate {
    // Both delegate interfaces write to this one list, so the order of calls and any repeated call
    // show up when the whole vector is compared.
    std::vector<std::string> events;
    std::vector<std::string> typed;
    // Reads the inputs at index 0, 1 and so on until textFieldAtIndex throws out_of_range, which
    // is the loop's one way out. An alert with no inputs throws at index 0 and leaves typed empty.
    // Reading here, inside the click, proves the text is still there when the delegate is told.
    void alertViewClickedButtonAtIndex(AlertView& a, int i) override {
        events.push_back("clicked " + std::to_string(i));
        for (int f = 0;; ++f) {
            try {
                typed.push_back(a.textFieldAtIndex(f)->text());
            } catch (const std::out_of_range&) {
                break;
            }
        }
    }
    void alertViewDidDismissWithButtonIndex(AlertView&, int i) override { events.push_back("dismissed " + std::to_string(i)); }
    void actionSheetClickedButtonAtIndex(ActionSheet&, int i) override { events.push_back("clicked " + std::to_string(i)); }
    void actionSheetDidDismissWithButtonIndex(ActionSheet&, int i) override {
        events.push_back("dismissed " + std::to_string(i));
    }
};

// One alert or sheet with the button layout expected of it. The size of byIndex is also the number
// of buttons, and so the number of times the row is run.
struct IndexCase {
    const char* name;
    bool sheet;
    const char* title;
    const char* cancel;
    const char* destructive;  // sheets only
    std::vector<std::string> others;
    std::vector<std::string> byIndex;  // the button titles, index by index
    // A button the row does not have is -1. With the titles 删除, A, 取消 the values are cancel 2,
    // destructive 0 and first other 1. The destructive index is compared for sheets only.
    int cancelIndex, destructiveIndex, firstOtherIndex;
    // Differs from index order when cancel is drawn last: cancel and three others stacked gives 1,
    // 2, 3, 0, since an alert's cancel button has index 0 but sits at the bottom.
    std::vector<int> onScreen;  // indices top to bottom, left to right
};

TEST_F(AlertTest, ButtonIndicesAreThePhonesAndEachTapReportsItsOwn) {
    const std::vector<IndexCase> cases = {
        {"one-button alert", false, "", "确定", "", {}, {"确定"}, 0, -1, -1, {0}},
        {"cancel and other side by side", false, "提示", "取消", "", {"确定"}, {"取消", "确定"}, 0, -1, 1, {0, 1}},
        {"cancel and three others stacked", false, "提示", "取消", "", {"A", "B", "C"}, {"取消", "A", "B", "C"}, 0, -1, 1,
         {1, 2, 3, 0}},
        {"alert without cancel", false, "提示", "", "", {"A", "B"}, {"A", "B"}, -1, -1, 0, {0, 1}},
        {"head image sheet", true, "设置头像", "取消", "", {"拍照", "从相册选择"}, {"拍照", "从相册选择", "取消"}, 2, -1, 0,
         {0, 1, 2}},
        {"black list sheet", true, "", "取消", "加入黑名单", {}, {"加入黑名单", "取消"}, 1, 0, -1, {0, 1}},
        {"destructive, others and cancel", true, "T", "取消", "删除", {"A"}, {"删除", "A", "取消"}, 2, 0, 1, {0, 1, 2}},
        {"sheet without cancel", true, "", "", "", {"A", "B"}, {"A", "B"}, -1, -1, 0, {0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A tap dismisses what it hits, so a new alert or sheet and a new recorder are made for
        // each index; the row with four buttons runs four times.
        for (int tapped = 0; tapped < int(c.byIndex.size()); ++tapped) {
            auto recorder = std::make_shared<Recorder>();
            std::shared_ptr<View> shown;
            // Hides whether an alert or a sheet was built, so that the position check further down
            // is written once. The lambdas put in it hold their own shared pointer.
            std::function<std::shared_ptr<Button>(int)> button;
            if (c.sheet) {
                auto s = std::make_shared<ActionSheet>(c.title, recorder, c.cancel, c.destructive, c.others);
                ASSERT_TRUE(s->showInView(*window));
                ASSERT_EQ(s->numberOfButtons(), int(c.byIndex.size()));
                for (int i = 0; i < s->numberOfButtons(); ++i) EXPECT_EQ(s->buttonTitleAtIndex(i), c.byIndex[size_t(i)]);
                EXPECT_EQ(s->cancelButtonIndex(), c.cancelIndex);
                EXPECT_EQ(s->destructiveButtonIndex(), c.destructiveIndex);
                EXPECT_EQ(s->firstOtherButtonIndex(), c.firstOtherIndex);
                ASSERT_EQ(driver->actionSheets().size(), 1u);
                button = [s](int i) { return s->buttonAtIndex(i); };
                shown = s;
            } else {
                auto a = std::make_shared<AlertView>(c.title, "消息", recorder, c.cancel, c.others);
                ASSERT_TRUE(a->show());
                ASSERT_EQ(a->numberOfButtons(), int(c.byIndex.size()));
                for (int i = 0; i < a->numberOfButtons(); ++i) EXPECT_EQ(a->buttonTitleAtIndex(i), c.byIndex[size_t(i)]);
                EXPECT_EQ(a->cancelButtonIndex(), c.cancelIndex);
                EXPECT_EQ(a->firstOtherButtonIndex(), c.firstOtherIndex);
                ASSERT_EQ(driver->alerts().size(), 1u);
                button = [a](int i) { return a->buttonAtIndex(i); };
                shown = a;
            }
            // Button positions are read next, so pending layout has to be carried out first.
            window->layoutIfNeeded();
            std::vector<int> order(c.byIndex.size());
            for (size_t i = 0; i < order.size(); ++i) order[i] = int(i);
            // Converting to nullptr takes the centre out of the button's own coordinates, so
            // buttons can be compared whatever view holds them.
            auto at = [&](int i) { return button(i)->convertPoint(button(i)->bounds().center(), nullptr); };
            // Sorts by height first and by x only when the heights are exactly equal. Two buttons
            // side by side therefore need the same centre y to come out as 0, 1.
            std::sort(order.begin(), order.end(), [&](int l, int r) {
                const Point a = at(l), b = at(r);
                return a.y != b.y ? a.y < b.y : a.x < b.x;
            });
            EXPECT_EQ(order, c.onScreen);

            // The pointer was widened to View above, while the driver needs the real type. The
            // cast is right because c.sheet also decided which type was created.
            const bool hit = c.sheet ? driver->tap(*std::static_pointer_cast<ActionSheet>(shown), tapped)
                                     : driver->tap(*std::static_pointer_cast<AlertView>(shown), tapped);
            EXPECT_TRUE(hit) << "button " << tapped;
            // Exactly two events, with the same index in both: a second click, a missing dismissal
            // or the reverse order fails the comparison.
            const std::vector<std::string> expected = {"clicked " + std::to_string(tapped),
                                                       "dismissed " + std::to_string(tapped)};
            EXPECT_EQ(recorder->events, expected);
            EXPECT_TRUE(driver->alerts().empty());
            EXPECT_TRUE(driver->actionSheets().empty());
            // Being gone means being out of the view tree, not just hidden.
            EXPECT_EQ(shown->superview(), nullptr);
        }
    }
}

TEST_F(AlertTest, OutOfRangeIndicesAndNoWindowAreRefusedClearly) {
    // Has a single button at index 0, so 1 and -1 are the nearest indices outside the range on
    // either side. The empty weak pointer means no delegate.
    auto alert = std::make_shared<AlertView>("提示", "", std::weak_ptr<AlertViewDelegate>(), "确定");
    EXPECT_THROW(alert->buttonTitleAtIndex(1), std::out_of_range);
    EXPECT_THROW(alert->buttonTitleAtIndex(-1), std::out_of_range);
    // Asking for the button itself gives null for a missing index, where asking for its title
    // throws.
    EXPECT_EQ(alert->buttonAtIndex(5), nullptr);
    auto sheet = std::make_shared<ActionSheet>("", std::weak_ptr<ActionSheetDelegate>(), "取消", "");
    EXPECT_THROW(sheet->buttonTitleAtIndex(1), std::out_of_range);

    // A sheet needs a view in a window; an alert needs a key window.
    View loose(Rect(0, 0, 10, 10));
    // The loose view was never added to a window, so the sheet has nowhere to go and reports this
    // by returning false.
    EXPECT_FALSE(sheet->showInView(loose));
    // Without a key window show returns false and the block form returns null instead of an alert.
    // The refusal leaves the alert usable: the same object is shown successfully below.
    Application::shared().setKeyWindow(nullptr);
    EXPECT_FALSE(alert->show());
    EXPECT_EQ(BlockAlertView::showAlert("t", "m", "取消", {}, nullptr), nullptr);
    EXPECT_FALSE(alert->isVisible());

    // Tapping an index that is not there presses nothing.
    window->makeKeyAndVisible();
    ASSERT_TRUE(alert->show());
    EXPECT_FALSE(alert->show());  // already up
    // The only valid index is 0, so this tap must return false and leave the alert up.
    EXPECT_FALSE(driver->tap(*alert, 3));
    EXPECT_TRUE(alert->isVisible());
}

// Builds a pile of three, a button under two alerts, and takes it apart from the top. Each
// dismissal has to make the next layer reachable again.
TEST_F(AlertTest, AlertsStandAboveLaterViewsAndANewerAlertCoversAnOlderOne) {
    int underTaps = 0;
    auto first = std::make_shared<Recorder>(), second = std::make_shared<Recorder>();
    auto a = std::make_shared<AlertView>("第一", "", first, "确定");
    ASSERT_TRUE(a->show());

    // Added after the alert, covering the whole window: still below it.
    auto under = std::make_shared<Button>(window->bounds());
    under->addTarget([&](Control&) { ++underTaps; }, ControlEvent::TouchUpInside);
    window->addSubview(under);
    EXPECT_TRUE(driver->isVisible(*a));
    EXPECT_FALSE(driver->tap(*under)) << "the alert's dimmed backdrop takes the touch";
    EXPECT_EQ(underTaps, 0);

    auto b = std::make_shared<AlertView>("第二", "", second, "好");
    ASSERT_TRUE(b->show());
    // Two alerts have been shown, yet the driver lists just the one in front. The older one
    // returns to the list after the newer is dismissed.
    ASSERT_EQ(driver->alerts().size(), 1u);
    EXPECT_EQ(driver->alerts().front(), b);
    EXPECT_FALSE(driver->tap(*a, 0)) << "a covered alert cannot be pressed";
    EXPECT_TRUE(first->events.empty());

    // The order of taps matters from here: b uncovers a, and a uncovers the button, whose count
    // then goes from 0 to 1.
    EXPECT_TRUE(driver->tap(*b, 0));
    ASSERT_EQ(driver->alerts().size(), 1u);
    EXPECT_EQ(driver->alerts().front(), a);
    EXPECT_TRUE(driver->tap(*a, 0));
    EXPECT_EQ(first->events, (std::vector<std::string>{"clicked 0", "dismissed 0"}));
    EXPECT_TRUE(driver->tap(*under));
    EXPECT_EQ(underTaps, 1);
}

TEST_F(AlertTest, SheetAndAlertStayClearOfAKeyboardAlreadyUp) {
    auto field = std::make_shared<TextField>(Rect(10, 100, 300, 30));
    window->addSubview(field);
    // Typing brings the keyboard up and leaves it there. The check on the next line matters
    // because without a keyboard the taps below would prove nothing.
    ASSERT_TRUE(driver->type(*field, "搜索"));
    ASSERT_TRUE(window->isKeyboardVisible());

    auto recorder = std::make_shared<Recorder>();
    auto sheet = std::make_shared<ActionSheet>("", recorder, "取消", "加入黑名单");
    ASSERT_TRUE(sheet->showInView(*window));
    // The destructive button has index 0 and cancel has 1, which is why the events read "clicked
    // 1" and "dismissed 1".
    EXPECT_TRUE(driver->tap(*sheet, sheet->cancelButtonIndex())) << "the keyboard must not cover the sheet";
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"clicked 1", "dismissed 1"}));

    auto alert = std::make_shared<AlertView>("提示", "不能跟自己聊天", recorder, "确定");
    ASSERT_TRUE(alert->show());
    EXPECT_TRUE(driver->tap(*alert, 0));
    // What was typed before must survive both the sheet and the alert.
    EXPECT_EQ(field->text(), "搜索");
}

TEST_F(AlertTest, AlertGoneBeforeItsDelegateIsDismissedWithoutACall) {
    auto recorder = std::make_shared<Recorder>();
    auto a = std::make_shared<AlertView>("提示", "", recorder, "取消", std::vector<std::string>{"确定"});
    ASSERT_TRUE(a->show());
    // This was the only strong reference, so the recorder is destroyed while the alert is still
    // up. The tap must dismiss the alert without calling anyone.
    recorder.reset();  // delegates are held weakly
    EXPECT_TRUE(driver->tap(*a, 1));
    EXPECT_TRUE(driver->alerts().empty());

    // Dismissed from code: only the dismissal is told.
    auto again = std::make_shared<Recorder>();
    // The alert dismissed above is used again, so this also shows that one object can be shown a
    // second time.
    a->setDelegate(again);
    ASSERT_TRUE(a->show());
    a->dismissWithClickedButtonIndex(0, true);
    // The alert is already down, so the repeated call must not add a second "dismissed 0".
    a->dismissWithClickedButtonIndex(0, true);
    EXPECT_EQ(again->events, std::vector<std::string>{"dismissed 0"});
}

// The length of secure is the number of inputs the style should give, and text is typed into them
// in the same order.
struct StyleCase {
    const char* name;
    AlertViewStyle style;
    std::vector<bool> secure;  // one entry per text input
    std::vector<std::string> text;
    // Index 0 is cancel and 1 the other button; the row that presses 0 shows that cancelling hands
    // over the text too.
    int pressed;
    std::vector<std::string> seen;  // what the delegate reads in the inputs when the button is chosen
};

TEST_F(AlertTest, TextInputStylesReturnTheTypedText) {
    const std::vector<StyleCase> cases = {
        {"plain", AlertViewStyle::PlainTextInput, {false}, {"说点啥子吧 hi"}, 1, {"说点啥子吧 hi"}},
        {"plain, empty", AlertViewStyle::PlainTextInput, {false}, {""}, 1, {""}},
        {"secure", AlertViewStyle::SecureTextInput, {true}, {"pa55"}, 1, {"pa55"}},
        {"login and password", AlertViewStyle::LoginAndPasswordInput, {false, true}, {"张三", "secret"}, 1,
         {"张三", "secret"}},
        {"cancelled still reads", AlertViewStyle::PlainTextInput, {false}, {"x"}, 0, {"x"}},
        {"default has none", AlertViewStyle::Default, {}, {}, 1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto recorder = std::make_shared<Recorder>();
        auto a = std::make_shared<AlertView>("", "填写推送消息时使用的昵称", recorder, "取消", std::vector<std::string>{"确定"});
        a->setAlertViewStyle(c.style);
        ASSERT_TRUE(a->show());
        for (size_t i = 0; i < c.secure.size(); ++i) EXPECT_EQ(a->textFieldAtIndex(int(i))->isSecureTextEntry(), c.secure[i]);
        // The count is itself the first index past the end: 2 for login and password, 0 for the
        // default style. Typing there must fail as well.
        EXPECT_THROW(a->textFieldAtIndex(int(c.secure.size())), std::out_of_range);
        EXPECT_FALSE(driver->type(*a, int(c.secure.size()), "x"));
        if (!c.secure.empty()) {
            // The first input takes the keyboard at once, and the box moves above it.
            EXPECT_TRUE(a->textFieldAtIndex(0)->isFirstResponder());
            window->layoutIfNeeded();
            // Both rectangles are compared in the same coordinates. The lower edge of the box may
            // touch the keyboard's top edge but not pass it.
            EXPECT_LE(a->convertRect(a->boxFrame(), nullptr).maxY(), window->keyboardFrame().minY());
        }
        // Typing an empty text still counts as success, and the delegate then reads one empty
        // entry, not an empty list.
        for (size_t i = 0; i < c.text.size(); ++i) EXPECT_TRUE(driver->type(*a, int(i), c.text[i]));
        EXPECT_TRUE(driver->tap(*a, c.pressed));
        EXPECT_EQ(recorder->typed, c.seen);
        // Dismissal must also give up the keyboard and the first responder, whichever button was
        // pressed.
        EXPECT_FALSE(window->isKeyboardVisible());
        EXPECT_EQ(window->firstResponder(), nullptr);
    }
}

struct BlockCase {
    const char* name;
    int tapped;
    int index;
    bool cancelled;
    std::vector<std::string> actions;
};

TEST_F(AlertTest, BlockAlertRunsTheButtonsActionAndTellsIndexAndCancel) {
    const std::vector<BlockCase> cases = {
        {"cancel", 0, 0, true, {"cancel"}},
        {"destructive", 1, 1, false, {"destructive"}},
        {"other without action", 2, 2, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> ran;
        // Starts at a value no button has, so a completion block that never ran fails the index
        // check even in rows where cancelled is expected to be false.
        int index = -1;
        bool cancelled = false;
        // The arguments set the indices: cancel 0, destructive 1, other 2. The third has a null
        // action, and its tap must still reach the completion block. The parameter c of that block
        // hides the loop's c.
        auto a = std::make_shared<BlockAlertView>(
            "", "消息删除后,将无法恢复,确认删除?", AlertAction{"取消", [&] { ran.push_back("cancel"); }},
            AlertAction{"确认", [&] { ran.push_back("destructive"); }}, std::vector<AlertAction>{{"稍后", nullptr}},
            [&](int i, bool c) { index = i, cancelled = c; });
        EXPECT_EQ(a->destructiveButtonIndex(), 1);
        ASSERT_TRUE(a->show());
        EXPECT_TRUE(driver->tap(*a, c.tapped));
        EXPECT_EQ(ran, c.actions);
        EXPECT_EQ(index, c.index);
        EXPECT_EQ(cancelled, c.cancelled);
        EXPECT_TRUE(driver->alerts().empty());
    }

    // The plain form: cancel first, the other button at index 1.
    std::vector<std::pair<int, bool>> answers;
    // Builds and shows in one call; the returned pointer is null when the alert could not be
    // shown.
    auto update = BlockAlertView::showAlert("升级提示", "修复问题", "下次再说", {"立即更新"},
                                            [&](int i, bool c) { answers.emplace_back(i, c); });
    ASSERT_TRUE(update);
    EXPECT_EQ(update->buttonTitleAtIndex(1), "立即更新");
    EXPECT_TRUE(driver->tapText("立即更新"));
    EXPECT_EQ(answers, (std::vector<std::pair<int, bool>>{{1, false}}));
}

}  // namespace
}  // namespace kit
