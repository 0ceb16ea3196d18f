/*
 * Drives text fields, text views and the on-screen keyboard through a simulated 320 by 568 window,
 * and checks the text, delegate calls and keyboard notifications that result. Input arrives in two
 * ways: the driver types, clears or presses return directly, or tapKey finds a key in the window's
 * current input view and taps it. Both need a first responder, so the tests usually tap a control
 * before using on-screen keys. The fixture records keyboard notifications in order, while
 * FieldDelegate logs its callbacks as strings, so a test can compare whole sequences. Setting a
 * delegate's allow flags to false makes it refuse an edit, which should leave the text as it was.
 */
#include <gtest/gtest.h>

#include "platform/kit/runtime/NotificationCenter.h"
#include "platform/kit/ui/Button.h"
#include "platform/kit/ui/Keyboard.h"
#include "platform/kit/ui/TextField.h"
#include "platform/kit/ui/TextView.h"
#include "UiTest.h"

namespace kit {
namespace {

// One keyboard notification flattened into plain values, so a test can still check the frames and
// timing after the notification itself is gone.
struct KeyboardNote {
    std::string name;
    Rect begin, end;
    double duration;
    int64_t curve;
};

// Listens to the four keyboard notifications for the whole of a test. Observers are added after
// the base set-up and removed before the base tear-down, so they exist only while the base fixture
// is ready.
class TextInputTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        for (const char* n : {kKeyboardWillShowNotification, kKeyboardDidShowNotification, kKeyboardWillHideNotification,
                              kKeyboardDidHideNotification}) {
            // The callback captures this, so the returned id has to be kept and the observer
            // removed before the fixture is destroyed.
            ids_.push_back(NotificationCenter::defaultCenter().addObserver(n, [this](const Notification& note) {
                const auto& info = note.userInfo;
                // Looks a key up without inserting it, giving a null pointer when the notification
                // doesn't carry it.
                auto get = [&](const char* k) { auto it = info.find(k); return it == info.end() ? nullptr : &it->second; };
                notes.push_back({note.name, rectFromValue(get(kKeyboardFrameBeginUserInfoKey)),
                                 rectFromValue(get(kKeyboardFrameEndUserInfoKey)),
                                 get(kKeyboardAnimationDurationUserInfoKey)->asReal(),
                                 get(kKeyboardAnimationCurveUserInfoKey)->asInteger()});
            }));
        }
    }
    void TearDown() override {
        for (auto id : ids_) NotificationCenter::defaultCenter().removeObserver(id);
        // The keyboard height is static and outlives a test. One test raises it to 250, so it is
        // put back here or later tests would see different frames.
        Keyboard::setHeight(216);
        UiTest::TearDown();
    }
    // In order of arrival, so an index stands for a position in the show and hide sequence.
    std::vector<KeyboardNote> notes;
    std::vector<NotificationCenter::ObserverId> ids_;
};

// Logs callbacks in the order they arrive and answers with flags that a test can flip midway.
struct FieldDelegate : TextFieldDelegate {
    std::vector<std::string> calls;
    bool allowChange = true, allowClear = true, allowReturn = true;
    bool textFieldShouldChangeCharacters(TextField&, TextRange r, const std::string& s) override {
        // Writes the range as location+length and then the new text: typing b after a single
        // character is logged as "change 1+0 'b'".
        calls.push_back("change " + std::to_string(r.location) + "+" + std::to_string(r.length) + " '" + s + "'");
        return allowChange;
    }
    bool textFieldShouldClear(TextField&) override {
        calls.push_back("clear");
        return allowClear;
    }
    bool textFieldShouldReturn(TextField& f) override {
        calls.push_back("return");
        // Resigning inside the callback makes "end" follow "return" in the log, before this method
        // has even returned its answer.
        f.resignFirstResponder();
        return allowReturn;
    }
    void textFieldDidBeginEditing(TextField&) override { calls.push_back("begin"); }
    void textFieldDidEndEditing(TextField&) override { calls.push_back("end"); }
};

TEST_F(TextInputTest, KeyboardNotificationsCarryFrameDurationAndCurve) {
    Keyboard::setHeight(250);
    auto field = std::make_shared<TextField>(Rect(15, 100, 290, 40));
    window->addSubview(field);
    ASSERT_TRUE(driver->tap(*field));
    ASSERT_TRUE(field->isFirstResponder());
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].name, kKeyboardWillShowNotification);
    // The keyboard sits at the bottom edge of the screen: 568 - 250 puts its top at 318.
    EXPECT_EQ(notes[0].end, Rect(0, 568 - 250, 320, 250));
    EXPECT_EQ(notes[0].begin, Rect(0, 568, 320, 250)) << "coming up from below the screen";
    EXPECT_DOUBLE_EQ(notes[0].duration, 0.25);
    EXPECT_EQ(notes[0].curve, 7);
    EXPECT_TRUE(window->isKeyboardVisible());
    EXPECT_EQ(window->keyboardFrame(), Rect(0, 318, 320, 250));
    // The "did show" note comes only once the clock has moved through the 0.25 second animation;
    // until then the "will show" note stands alone.
    driver->advance(0.25);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[1].name, kKeyboardDidShowNotification);

    ASSERT_TRUE(field->resignFirstResponder());
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(notes[2].name, kKeyboardWillHideNotification);
    // Hiding runs the same two frames in reverse, from 318 down to 568. The window already reports
    // no keyboard here, without the clock being advanced.
    EXPECT_EQ(notes[2].begin, Rect(0, 318, 320, 250));
    EXPECT_EQ(notes[2].end, Rect(0, 568, 320, 250));
    EXPECT_FALSE(window->isKeyboardVisible());
    EXPECT_EQ(driver->findByAccessibilityLabel("keyboard"), nullptr);
}

TEST_F(TextInputTest, AnInputViewIsBuiltOncePerActivationAndShownInPlaceOfTheKeyboard) {
    struct PanelButton : Button {
        using Button::Button;
        int built = 0;
        bool canBecomeFirstResponder() const override { return true; }
        // Counts its calls and makes a new panel each time, so built shows how often the responder
        // machinery asks for the view.
        std::shared_ptr<View> inputView() override {
            ++built;
            auto panel = std::make_shared<View>(Rect(0, 0, 320, 180));
            panel->setAccessibilityLabel("panel");
            return panel;
        }
    };
    auto button = std::make_shared<PanelButton>(Rect(10, 10, 60, 30));
    window->addSubview(button);
    ASSERT_TRUE(button->becomeFirstResponder());
    EXPECT_EQ(button->built, 1);
    auto panel = driver->findByAccessibilityLabel("panel");
    ASSERT_TRUE(panel);
    // Converting to a null view gives window coordinates. The panel is made at the origin but
    // shown at 568 - 180 = 388, so the window places it and keeps its height.
    EXPECT_EQ(panel->convertRect(panel->bounds(), nullptr), Rect(0, 388, 320, 180));
    EXPECT_EQ(driver->findByAccessibilityLabel("keyboard"), nullptr) << "no keyboard under the panel";
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].end, Rect(0, 388, 320, 180));

    EXPECT_TRUE(button->becomeFirstResponder());
    EXPECT_EQ(button->built, 1) << "already first responder: not asked again";
    // Resigning takes the panel off screen, so the next activation has to ask for a new one.
    button->resignFirstResponder();
    EXPECT_EQ(driver->findByAccessibilityLabel("panel"), nullptr);
    button->becomeFirstResponder();
    EXPECT_EQ(button->built, 2) << "a new activation builds it again";

    // A text field taking over swaps the panel for the keyboard.
    auto field = std::make_shared<TextField>(Rect(15, 100, 290, 40));
    window->addSubview(field);
    ASSERT_TRUE(driver->tap(*field));
    ASSERT_TRUE(field->isFirstResponder());
    EXPECT_FALSE(button->isFirstResponder());
    EXPECT_EQ(driver->findByAccessibilityLabel("panel"), nullptr);
    EXPECT_NE(driver->findByAccessibilityLabel("keyboard"), nullptr);
}

TEST_F(TextInputTest, TextFieldAsksItsDelegate) {
    auto delegate = std::make_shared<FieldDelegate>();
    auto field = std::make_shared<TextField>(Rect(15, 100, 290, 40));
    field->setDelegate(delegate);
    field->setPlaceholder("输入新昵称");
    field->setClearButtonMode(TextFieldViewMode::WhileEditing);
    window->addSubview(field);

    // Typing makes the field first responder, hence "begin", and then offers the characters one at
    // a time. Each is a separate insertion with an empty range, so the delegate can refuse a
    // single character.
    ASSERT_TRUE(driver->type(*field, "ab中"));
    EXPECT_EQ(field->text(), "ab中");
    EXPECT_EQ(delegate->calls,
              (std::vector<std::string>{"begin", "change 0+0 'a'", "change 1+0 'b'", "change 2+0 '中'"}));
    EXPECT_TRUE(field->isClearButtonShown());

    delegate->calls.clear();
    delegate->allowChange = false;
    EXPECT_FALSE(driver->type(*field, "x"));
    EXPECT_EQ(field->text(), "ab中") << "a refused change leaves the text";
    delegate->allowChange = true;
    EXPECT_TRUE(driver->pressBackspace());
    EXPECT_EQ(field->text(), "ab");

    // Drops the entries left by the refused x and the backspace, so the later comparison sees
    // clear requests only.
    delegate->calls.clear();
    delegate->allowClear = false;
    EXPECT_FALSE(driver->clear(*field));
    EXPECT_EQ(field->text(), "ab");
    delegate->allowClear = true;
    // Tapping the clear button goes through the delegate too.
    driver->tapAt(field->convertPoint({field->bounds().maxX() - 15, 20}, nullptr));
    EXPECT_EQ(field->text(), "");
    // One entry is the refused clear from the driver, the other the accepted tap on the button.
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"clear", "clear"}));
    EXPECT_EQ(TestDriver::textOf(*field), "输入新昵称") << "the placeholder shows while empty";

    delegate->calls.clear();
    EXPECT_TRUE(driver->pressReturn(*field));
    // The delegate resigns within its return callback, which is where "end" comes from.
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"return", "end"}));
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_FALSE(window->isKeyboardVisible());

    field->setText("secret");
    field->setSecureTextEntry(true);
    EXPECT_EQ(field->displayedText(), "●●●●●●");
    // The two calls are still "return" and "end" from the key press, so setText added none.
    EXPECT_EQ(delegate->calls.size(), 2u) << "text set from code asks nobody";
}

// Taps a key of the on-screen keyboard through the window; false when it shows no such key.
bool tapKey(TestDriver& driver, Window& window, const std::string& name) {
    auto keyboard = window.currentInputView();
    if (!keyboard) return false;
    for (auto& sub : keyboard->subviews())
        if (sub->accessibilityLabel() == name) return driver.tap(*sub);
    return false;
}

TEST_F(TextInputTest, OnScreenKeysTypeIntoTheFirstResponderThroughItsDelegate) {
    auto field = std::make_shared<TextField>(Rect(20, 80, 280, 30));
    auto delegate = std::make_shared<FieldDelegate>();
    field->setDelegate(delegate);
    window->addSubview(field);
    ASSERT_TRUE(driver->tap(*field));
    ASSERT_TRUE(field->isFirstResponder());
    // Confirms the type that the unchecked cast further down relies on.
    ASSERT_TRUE(std::dynamic_pointer_cast<KeyboardView>(window->currentInputView()));

    struct Step {
        const char* key;
        const char* text;  // the field's text after the tap
    } steps[] = {
        {"shift", ""}, {"D", "D"}, {"e", "De"}, {"delete", "D"}, {"e", "De"}, {"space", "De "},
        {"123", "De "}, {"4", "De 4"}, {"@", "De 4@"}, {"ABC", "De 4@"}, {"x", "De 4@x"},
    };
    // Labels follow the keyboard's state, so the order of steps matters: "D" can be found only
    // after "shift", "e" only once the shift has worn off, and "4" only after "123". Keys that
    // switch state leave the text alone.
    for (const auto& st : steps) {
        SCOPED_TRACE(st.key);
        ASSERT_TRUE(tapKey(*driver, *window, st.key)) << "no such key shown";
        EXPECT_EQ(field->text(), st.text);
    }
    auto keyboard = std::static_pointer_cast<KeyboardView>(window->currentInputView());
    EXPECT_FALSE(keyboard->isShifted()) << "the shift holds for one letter";
    EXPECT_FALSE(tapKey(*driver, *window, "X")) << "letters are lower case again";

    // The delegate decides on every key: a refused character never arrives.
    delegate->allowChange = false;
    // The tap succeeds because the key exists; the refusal shows only in the unchanged text. The
    // text "De 4@x" has six characters, so the insertion is asked for at 6+0.
    EXPECT_TRUE(tapKey(*driver, *window, "y"));
    EXPECT_EQ(field->text(), "De 4@x");
    EXPECT_EQ(delegate->calls.back(), "change 6+0 'y'");
    delegate->allowChange = true;

    // Return goes to the delegate, which here ends the editing.
    delegate->calls.clear();
    EXPECT_TRUE(tapKey(*driver, *window, "return"));
    ASSERT_FALSE(delegate->calls.empty());
    EXPECT_EQ(delegate->calls.front(), "return");
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_FALSE(window->isKeyboardVisible());
}

// The return key reads as the input asks; one that enables it automatically has it off while
// the text is empty, whichever way the text changes.
TEST_F(TextInputTest, TheReturnKeyIsLabelledAndEnabledAsTheInputAsks) {
    struct Case {
        ReturnKeyType type;
        const char* label;
    } cases[] = {
        {ReturnKeyType::Default, "return"}, {ReturnKeyType::Send, "Send"}, {ReturnKeyType::Search, "Search"},
        {ReturnKeyType::Done, "Done"},      {ReturnKeyType::Go, "Go"},     {ReturnKeyType::Next, "Next"},
    };
    // Finds the return key by the label it should be showing, so a wrong label gives null just as
    // a missing keyboard does.
    auto returnKey = [&](const char* label) -> std::shared_ptr<Button> {
        auto keyboard = window->currentInputView();
        if (!keyboard) return nullptr;
        for (auto& sub : keyboard->subviews())
            if (sub->accessibilityLabel() == label) return std::dynamic_pointer_cast<Button>(sub);
        return nullptr;
    };
    // Each case compares two inputs with the same return key type: the field leaves automatic
    // enabling alone, and the text view turns it on.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto field = std::make_shared<TextField>(Rect(20, 80, 280, 30));
        field->setReturnKeyType(c.type);
        auto view = std::make_shared<TextView>(Rect(20, 150, 280, 60));
        view->setReturnKeyType(c.type);
        view->setEnablesReturnKeyAutomatically(true);
        window->addSubview(field);
        window->addSubview(view);

        ASSERT_TRUE(driver->tap(*field));
        auto key = returnKey(c.label);
        ASSERT_TRUE(key);
        EXPECT_EQ(key->currentTitle(), c.label);
        EXPECT_TRUE(key->isEnabled()) << "on, empty or not, unless the input asks";

        ASSERT_TRUE(driver->tap(*view));
        // The text view has taken over as first responder, so the key is looked up again instead
        // of reusing the field's.
        key = returnKey(c.label);
        ASSERT_TRUE(key);
        EXPECT_FALSE(key->isEnabled());
        EXPECT_TRUE(tapKey(*driver, *window, "a"));
        // The same button object is checked through the edits that follow, so its state has to be
        // updated in place while this page is showing.
        EXPECT_TRUE(key->isEnabled()) << "typed";
        EXPECT_TRUE(tapKey(*driver, *window, "delete"));
        EXPECT_FALSE(key->isEnabled()) << "deleted";
        view->setText("set");
        EXPECT_TRUE(key->isEnabled()) << "set from code";
        view->setText("");
        EXPECT_FALSE(key->isEnabled()) << "emptied from code";
        // An enabled return key would add a line break to a text view, so empty text shows that
        // the tap had no effect.
        driver->tap(*key);
        EXPECT_EQ(view->text(), "") << "a key that is off types nothing";
        // Another page keeps the label and the state.
        EXPECT_TRUE(tapKey(*driver, *window, "123"));
        // Looked up again because the page has changed since the last lookup.
        key = returnKey(c.label);
        ASSERT_TRUE(key);
        EXPECT_FALSE(key->isEnabled());
        // Ends editing and takes both views out, so the next case starts without a first responder
        // or leftover views in the same spot.
        view->resignFirstResponder();
        field->removeFromSuperview();
        view->removeFromSuperview();
    }
}

TEST_F(TextInputTest, OnScreenKeysTypeIntoATextView) {
    auto view = std::make_shared<TextView>(Rect(20, 80, 280, 100));
    window->addSubview(view);
    ASSERT_TRUE(driver->tap(*view));
    // Without a delegate, return inserts a line break. The text grows to "ok", a line break and a
    // space, and the two deletes remove the space and then the break.
    for (const char* key : {"o", "k", "return", "space", "delete", "delete"}) ASSERT_TRUE(tapKey(*driver, *window, key));
    EXPECT_EQ(view->text(), "ok");
}

TEST_F(TextInputTest, TextViewRefusesAReturnWhenItsDelegateSaysSo) {
    struct ViewDelegate : TextViewDelegate {
        int changed = 0;
        // Treats a line break as the signal to finish: it ends editing and refuses the character,
        // so the break never reaches the text.
        bool textViewShouldChangeText(TextView& v, TextRange, const std::string& s) override {
            if (s == "\n") {
                v.resignFirstResponder();
                return false;
            }
            return true;
        }
        void textViewDidChange(TextView&) override { ++changed; }
    };
    auto delegate = std::make_shared<ViewDelegate>();
    auto tv = std::make_shared<TextView>(Rect(10, 10, 300, 80));
    tv->setTextDelegate(delegate);
    tv->setPlaceholder("请输入您的意见");
    tv->setFont(Font::system(14));
    window->addSubview(tv);
    EXPECT_EQ(TestDriver::textOf(*tv), "请输入您的意见");
    // Measured while the text is still empty, as the baseline for the wrapped text below.
    const double oneLine = tv->sizeThatFits({300, 0}).height;
    ASSERT_TRUE(driver->type(*tv, "第一行"));
    // Three characters are typed and accepted, giving one change callback each.
    EXPECT_EQ(delegate->changed, 3);
    EXPECT_FALSE(driver->type(*tv, "\n"));
    EXPECT_EQ(tv->text(), "第一行");
    EXPECT_FALSE(tv->isFirstResponder());
    tv->setText(std::string(60, 'w'));
    EXPECT_GT(tv->sizeThatFits({300, 0}).height, oneLine) << "long text wraps onto more lines";
    // The scrollable content height has to agree with the measured height straight after setText,
    // with no layout call in between.
    EXPECT_EQ(tv->contentSize().height, tv->sizeThatFits({300, 0}).height);
}

TEST_F(TextInputTest, SideViewsFollowTheirModesAndNarrowTheText) {
    auto field = std::make_shared<TextField>(Rect(10, 10, 200, 30));
    auto left = std::make_shared<View>(Rect(0, 0, 10, 30));
    auto right = std::make_shared<View>(Rect(0, 0, 24, 24));
    field->setLeftView(left);
    field->setLeftViewMode(TextFieldViewMode::Always);
    field->setRightView(right);
    field->setRightViewMode(TextFieldViewMode::WhileEditing);
    field->setKeyboardType(KeyboardType::NumberPad);
    field->setReturnKeyType(ReturnKeyType::Done);
    window->addSubview(field);
    // Side views are placed and hidden during layout, so it is forced before their state is read,
    // and again once editing has begun.
    window->layoutIfNeeded();
    EXPECT_FALSE(left->isHidden());
    EXPECT_TRUE(right->isHidden());
    // Only the left view takes up room here: the text starts at 10 and keeps 200 - 10 = 190. The
    // hidden right view costs no width.
    EXPECT_EQ(field->textRect(), Rect(10, 0, 190, 30));
    ASSERT_TRUE(driver->tap(*field));
    ASSERT_TRUE(field->isFirstResponder());
    window->layoutIfNeeded();
    EXPECT_FALSE(right->isHidden());
    // Placed against the right edge at 200 - 24 = 176 and centred vertically at (30 - 24) / 2 = 3.
    EXPECT_EQ(right->frame(), Rect(176, 3, 24, 24));
    // With both side views showing, 200 - 10 - 24 leaves 166 for the text.
    EXPECT_EQ(field->textRect(), Rect(10, 0, 166, 30));

    int exits = 0;
    // The field has no delegate, so this action is what the return key triggers before editing
    // ends.
    field->addTarget([&](Control&) { ++exits; }, ControlEvent::EditingDidEndOnExit);
    EXPECT_TRUE(driver->pressReturn(*field));
    EXPECT_EQ(exits, 1);
    EXPECT_FALSE(field->isFirstResponder()) << "a return key wired to an action ends editing";
}

TEST_F(TextInputTest, EndEditingAndLeavingTheWindowResign) {
    auto holder = std::make_shared<View>(Rect(0, 0, 320, 200));
    auto field = std::make_shared<TextField>(Rect(15, 100, 290, 40));
    window->addSubview(holder);
    holder->addSubview(field);
    ASSERT_TRUE(driver->tap(*field));
    EXPECT_TRUE(field->isFirstResponder());
    // Called on the window although the field sits inside holder, so the first responder is found
    // at any depth.
    EXPECT_TRUE(window->endEditing(true));
    EXPECT_FALSE(field->isFirstResponder());
    ASSERT_TRUE(driver->tap(*field));
    ASSERT_TRUE(field->isFirstResponder());
    // Removes the parent, not the field itself: leaving the window as part of a subtree must also
    // give up first responder status and hide the keyboard.
    holder->removeFromSuperview();
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_FALSE(window->isKeyboardVisible());
    // Keys and text with nothing taking them go nowhere.
    EXPECT_FALSE(driver->pressBackspace());
    EXPECT_FALSE(window->insertText("x"));
    EXPECT_FALSE(window->keyPress(Window::Key::Return));
    EXPECT_EQ(field->text(), "");
}

}  // namespace
}  // namespace kit
