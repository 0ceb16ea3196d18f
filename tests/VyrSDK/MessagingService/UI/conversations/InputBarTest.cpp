// The chat's input bar with its panels and voice-record overlay, driven through
// the window as a person does: taps on its buttons and field, typing and keys
// through the window's text input, the keyboard's notifications as the window
// posts them.
#include <cmath>
#include <string>
#include <vector>

#include "VyrSDK/MessagingService/UI/conversations/ConvertToCommonEmoticonsHelper.h"
#include "VyrSDK/MessagingService/UI/conversations/DXChatBarMoreView.h"
#include "VyrSDK/MessagingService/UI/conversations/DXMessageToolBar.h"
#include "VyrSDK/MessagingService/UI/conversations/DXRecordView.h"
#include "VyrSDK/MessagingService/UI/conversations/Emoji.h"
#include "platform/kit/ui/Button.h"
#include "platform/kit/ui/Keyboard.h"
#include "tests/platform/kit/ui/UiTest.h"

namespace {

struct BarRecorder : DXMessageToolBarDelegate {
    std::vector<double> heights;
    std::vector<std::string> events;
    std::vector<std::string> sent;
    // The overlay's meter at the moment the finish or the cancel was reported.
    std::vector<bool> meteringAtEnd;

    void didChangeFrameToHeight(double h) override { heights.push_back(h); }
    void didStyleChangeToRecord(bool r) override { events.push_back(r ? "style:record" : "style:text"); }
    void inputTextViewWillBeginEditing(XHMessageTextView&) override { events.push_back("willBegin"); }
    void inputTextViewDidBeginEditing(XHMessageTextView&) override { events.push_back("didBegin"); }
    void didSendText(const std::string& t) override { sent.push_back(t); }
    void didStartRecordingVoiceAction(kit::View&) override { events.push_back("start"); }
    void didCancelRecordingVoiceAction(kit::View& v) override {
        events.push_back("cancel");
        meteringAtEnd.push_back(static_cast<DXRecordView&>(v).isMetering());
    }
    void didFinishRecoingVoiceAction(kit::View& v) override {
        events.push_back("finish");
        meteringAtEnd.push_back(static_cast<DXRecordView&>(v).isMetering());
    }
    void didDragOutsideAction(kit::View&) override { events.push_back("outside"); }
    void didDragInsideAction(kit::View&) override { events.push_back("inside"); }
};

struct MoreRecorder : DXChatBarMoreViewDelegate {
    std::vector<std::string> taps;
    void moreViewTakePicAction(DXChatBarMoreView&) override { taps.push_back("camera"); }
    void moreViewPhotoAction(DXChatBarMoreView&) override { taps.push_back("photo"); }
    void moreViewLocationAction(DXChatBarMoreView&) override { taps.push_back("location"); }
    void moreViewVideoAction(DXChatBarMoreView&) override { taps.push_back("video"); }
    void moreViewAudioCallAction(DXChatBarMoreView&) override { taps.push_back("call"); }
};

class InputBarTest : public kit::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        host = std::make_shared<kit::View>(window->bounds());
        window->addSubview(host);
        bar = DXMessageToolBar::create(kit::Rect(0, 568 - 46, 320, 46));
        recorder = std::make_shared<BarRecorder>();
        bar->setDelegate(recorder);
        more = std::make_shared<DXChatBarMoreView>(kit::Rect(0, 46, 320, 80), DXChatBarMoreView::OneToOne);
        bar->setMoreView(more);
        host->addSubview(bar);
        driver->pump();
    }
    double K() const { return kit::Keyboard::height(); }
    std::string text() const { return bar->inputTextView()->text(); }
    // Types through the window's text input, as a keyboard (or an input method) delivers it.
    void typeText(const std::string& s) { ASSERT_TRUE(driver->type(*bar->inputTextView(), s)); }
    bool pressSend() { return window->keyPress(kit::Window::Key::Return); }
    void tapPanelDelete() {
        auto del = driver->findByTag(FacialView::kDeleteTag);
        ASSERT_TRUE(del);
        ASSERT_TRUE(driver->tap(*del));
    }

    std::shared_ptr<kit::View> host;
    std::shared_ptr<DXMessageToolBar> bar;
    std::shared_ptr<BarRecorder> recorder;
    std::shared_ptr<DXChatBarMoreView> more;
};

TEST_F(InputBarTest, RowLayoutAndHeightRules) {
    EXPECT_EQ(bar->styleChangeButton()->frame(), kit::Rect(8, 5, 36, 36));
    EXPECT_EQ(bar->moreButton()->frame(), kit::Rect(276, 5, 36, 36));
    EXPECT_EQ(bar->faceButton()->frame(), kit::Rect(232, 5, 36, 36));
    EXPECT_EQ(bar->inputTextView()->frame(), kit::Rect(50, 5, 172, 36));
    EXPECT_EQ(bar->recordButton()->frame(), bar->inputTextView()->frame());
    EXPECT_TRUE(bar->recordButton()->isHidden());
    EXPECT_EQ(bar->inputTextView()->placeHolder(), "输入新消息");
    EXPECT_EQ(bar->inputTextView()->returnKeyType(), kit::ReturnKeyType::Send);

    // A height under 46 becomes 46, at creation and later.
    EXPECT_EQ(DXMessageToolBar::create(kit::Rect(0, 0, 320, 30))->frame().height(), 46);
    auto other = DXMessageToolBar::create(kit::Rect(0, 0, 320, 60));
    other->setFrame(kit::Rect(0, 0, 320, 30));
    EXPECT_EQ(other->frame().height(), 46);
    other->setMaxTextInputViewHeight(300);
    EXPECT_EQ(other->maxTextInputViewHeight(), 200);
    other->setMaxTextInputViewHeight(120);
    EXPECT_EQ(other->maxTextInputViewHeight(), 120);
}

// The on-screen keyboard's return key reads Send, as the field asks, and can be pressed only
// while there is something to send; after a send it is off again.
TEST_F(InputBarTest, TheKeyboardsSendKeyIsOffWhileTheFieldIsEmpty) {
    ASSERT_TRUE(driver->tap(*bar->inputTextView()));
    driver->advance(0.5);
    auto keyboard = window->currentInputView();
    ASSERT_TRUE(keyboard && driver->isVisible(*keyboard));
    auto sendKey = [&]() -> std::shared_ptr<kit::Button> {
        for (auto& sub : keyboard->subviews())
            if (auto key = std::dynamic_pointer_cast<kit::Button>(sub); key && key->currentTitle() == "Send") return key;
        return nullptr;
    };
    ASSERT_TRUE(sendKey()) << "the return key is labelled as the field asks";
    EXPECT_FALSE(driver->findByAccessibilityLabel("return")) << "no key reads return";
    EXPECT_FALSE(sendKey()->isEnabled()) << "nothing typed yet";
    driver->tap(*sendKey());
    EXPECT_TRUE(recorder->sent.empty()) << "a key that is off sends nothing";

    for (const char* key : {"o", "k"}) {
        std::shared_ptr<kit::View> k;
        for (auto& sub : keyboard->subviews())
            if (sub->accessibilityLabel() == key) k = sub;
        ASSERT_TRUE(k && driver->tap(*k)) << key;
    }
    EXPECT_EQ(text(), "ok");
    ASSERT_TRUE(sendKey()->isEnabled());
    ASSERT_TRUE(driver->tap(*sendKey()));
    EXPECT_EQ(recorder->sent, std::vector<std::string>{"ok"});
    EXPECT_EQ(text(), "");
    EXPECT_FALSE(sendKey()->isEnabled()) << "emptied by the send";

    // Emptied by deleting, it is off again too.
    typeText("x");
    EXPECT_TRUE(sendKey()->isEnabled());
    ASSERT_TRUE(driver->pressBackspace());
    EXPECT_FALSE(sendKey()->isEnabled());
}

// Each step is what a person does; the row says what the bar then shows.
TEST_F(InputBarTest, StatesFollowTheButtonsAndTheKeyboard) {
    struct Step {
        const char* name;
        std::function<void()> act;
        bool voice, face, moreOn, fieldShown, keyboard;
        double height;  // the bar's, from its row to the bottom of the view
        const kit::View* panel;
    };
    auto tap = [this](const std::shared_ptr<kit::View>& v) { return [this, v] { ASSERT_TRUE(driver->tap(*v)); }; };
    const std::vector<Step> steps = {
        {"idle", [] {}, false, false, false, true, false, 46, nullptr},
        {"typing", tap(bar->inputTextView()), false, false, false, true, true, 46 + K(), nullptr},
        {"emoji panel", tap(bar->faceButton()), false, true, false, true, false, 46 + 200, bar->faceView().get()},
        {"typing again", tap(bar->inputTextView()), false, false, false, true, true, 46 + K(), nullptr},
        {"more panel", tap(bar->moreButton()), false, false, true, true, false, 46 + 150, more.get()},
        {"more again: typing", tap(bar->moreButton()), false, false, false, true, true, 46 + K(), nullptr},
        {"voice", tap(bar->styleChangeButton()), true, false, false, false, false, 46, nullptr},
        {"emoji from voice", tap(bar->faceButton()), false, true, false, true, false, 46 + 200, bar->faceView().get()},
        {"emoji again: typing", tap(bar->faceButton()), false, false, false, true, true, 46 + K(), nullptr},
        {"voice from typing", tap(bar->styleChangeButton()), true, false, false, false, false, 46, nullptr},
        {"keyboard from voice", tap(bar->styleChangeButton()), false, false, false, true, true, 46 + K(), nullptr},
        {"end editing", [this] { bar->endEditing(true); }, false, false, false, true, false, 46, nullptr},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        s.act();
        driver->advance(0.5);
        EXPECT_EQ(bar->styleChangeButton()->isSelected(), s.voice);
        EXPECT_EQ(bar->faceButton()->isSelected(), s.face);
        EXPECT_EQ(bar->moreButton()->isSelected(), s.moreOn);
        EXPECT_EQ(!bar->inputTextView()->isHidden(), s.fieldShown);
        EXPECT_EQ(bar->recordButton()->isHidden(), s.fieldShown);
        EXPECT_EQ(window->isKeyboardVisible(), s.keyboard);
        EXPECT_EQ(bar->inputTextView()->isFirstResponder(), s.keyboard);
        EXPECT_EQ(bar->frame().height(), s.height);
        EXPECT_EQ(bar->frame().maxY(), 568);
        EXPECT_EQ(bar->activityButtomView().get(), s.panel);
        EXPECT_EQ(bar->isShowButtomView(), s.height > 46);
        if (s.panel) {
            EXPECT_EQ(s.panel->superviewPtr(), bar.get());
            EXPECT_EQ(s.panel->frame().minY(), 46);
            EXPECT_TRUE(driver->isVisible(*s.panel));
        }
        // The last height reported is the one the bar has (none reported while idle).
        EXPECT_EQ(recorder->heights.empty() ? 46 : recorder->heights.back(), s.height);
    }
    EXPECT_EQ(recorder->events.front(), "willBegin");
}

TEST_F(InputBarTest, VoiceModeDiscardsTheTypedText) {
    typeText("草稿");
    ASSERT_TRUE(driver->tap(*bar->styleChangeButton()));
    EXPECT_EQ(text(), "");
    EXPECT_EQ(recorder->events.back(), "style:record");
    ASSERT_TRUE(driver->tap(*bar->styleChangeButton()));
    EXPECT_EQ(recorder->events.back(), "style:text");
    EXPECT_EQ(recorder->events.end()[-2], "didBegin");
    EXPECT_TRUE(bar->inputTextView()->isFirstResponder());
}

TEST_F(InputBarTest, TheFieldGrowsLineByLineToItsMaximumAndBack) {
    ASSERT_TRUE(driver->tap(*bar->inputTextView()));
    const double rowBottom = bar->frame().maxY();
    recorder->heights.clear();
    // One short word keeps the field at its least height: nothing is reported.
    typeText("hello");
    EXPECT_TRUE(recorder->heights.empty());
    EXPECT_EQ(bar->toolbarView()->frame().height(), 46);

    // Each new line moves the bar's top up by a line and reports once; the bottom stays.
    bar->setMaxTextInputViewHeight(120);
    const double line = std::ceil(bar->inputTextView()->font().lineHeight());
    for (int i = 0; i < 12; ++i) typeText(" and one more line of words");
    ASSERT_GE(recorder->heights.size(), 3u);
    double previous = 46 + K();
    for (size_t i = 0; i < recorder->heights.size(); ++i) {
        SCOPED_TRACE(i);
        const double step = recorder->heights[i] - previous;
        // The last step may be cut short by the maximum.
        if (i + 1 < recorder->heights.size()) {
            EXPECT_EQ(step, line);
        }
        EXPECT_GT(step, 0);
        previous = recorder->heights[i];
    }
    EXPECT_EQ(bar->frame().height(), previous);
    EXPECT_EQ(bar->frame().maxY(), rowBottom);
    // Stopped at the maximum of 120 (plus the row's padding); the field scrolls inside.
    EXPECT_EQ(bar->toolbarView()->frame().height(), 120 + 10);
    EXPECT_EQ(bar->inputTextView()->frame().height(), 120);
    EXPECT_GT(bar->inputTextView()->contentSize().height, 120);
    EXPECT_GT(bar->inputTextView()->contentOffset().y, 0);

    // Sending shrinks it back to one line.
    ASSERT_FALSE(pressSend());
    EXPECT_EQ(bar->toolbarView()->frame().height(), 46);
    EXPECT_EQ(bar->frame().height(), 46 + K());
    EXPECT_EQ(recorder->heights.back(), 46 + K());
}

TEST_F(InputBarTest, SendGoesOnceAndEmptiesTheField) {
    typeText("你好 😀 ok");
    // The keyboard's Send key (Enter in the window) is refused as text and sends instead.
    EXPECT_FALSE(pressSend());
    ASSERT_EQ(recorder->sent, std::vector<std::string>{"你好 😀 ok"});
    EXPECT_EQ(text(), "");
    EXPECT_EQ(bar->inputTextView()->frame().height(), 36);

    // The emoji panel's send button with an empty field sends nothing.
    ASSERT_TRUE(driver->tap(*bar->faceButton()));
    ASSERT_TRUE(driver->tapText("发送"));
    EXPECT_EQ(recorder->sent.size(), 1u);
    // With a text it sends that text, once.
    ASSERT_TRUE(driver->tap(*driver->findByText(Emoji::allEmoji()[0])));
    ASSERT_TRUE(driver->tapText("发送"));
    EXPECT_EQ(recorder->sent, (std::vector<std::string>{"你好 😀 ok", "😊"}));
    EXPECT_EQ(text(), "");

    // Without a delegate the Send key is still refused, and the text stays.
    bar->setDelegate({});
    ASSERT_TRUE(driver->tap(*bar->inputTextView()));
    typeText("kept");
    EXPECT_FALSE(pressSend());
    EXPECT_EQ(text(), "kept");
}

TEST_F(InputBarTest, InputMethodTextArrivesWhole) {
    // An input method hands over its composed text in one piece.
    ASSERT_TRUE(driver->tap(*bar->inputTextView()));
    EXPECT_TRUE(window->insertText("中文输入法"));
    EXPECT_TRUE(window->insertText("𠮷野家"));
    EXPECT_EQ(text(), "中文输入法𠮷野家");
    EXPECT_FALSE(pressSend());
    EXPECT_EQ(recorder->sent, std::vector<std::string>{"中文输入法𠮷野家"});
}

// Deleting never leaves half a character: a panel emoji, a keyboard emoji and an
// ideograph outside the basic plane each go whole, by the panel's delete button
// and by the keyboard's backspace alike.
TEST_F(InputBarTest, DeleteTakesWholeCharacters) {
    const std::string smile = Emoji::allEmoji()[0];  // 😊, a panel emoji
    struct Case {
        const char* name;
        std::string typed;
        bool panelDelete;  // the panel's delete button, else the backspace key
        std::string left;
    };
    const std::vector<Case> cases = {
        {"panel emoji by the panel", "ab" + smile, true, "ab"},
        {"keyboard emoji U+1F600 by the panel", "ab😀", true, "ab"},
        {"rare ideograph U+20BB7 by the panel", "ab𠮷", true, "ab"},
        {"emoji with a skin tone by the panel", "ab👍🏽", true, "ab"},
        {"flag-free joined emoji by the panel", "ab👩‍💻", true, "ab"},
        {"letter by the panel", "ab", true, "a"},
        {"empty by the panel", "", true, ""},
        {"panel emoji by backspace", "ab" + smile, false, "ab"},
        {"keyboard emoji U+1F600 by backspace", "ab😀", false, "ab"},
        {"rare ideograph U+20BB7 by backspace", "ab𠮷", false, "ab"},
        {"Chinese letter by backspace", "中文", false, "中"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bar->endEditing(true);
        bar->inputTextView()->setText("");
        if (!c.typed.empty()) typeText(c.typed);
        if (c.panelDelete) {
            ASSERT_TRUE(driver->tap(*bar->faceButton()));
            tapPanelDelete();
        } else {
            ASSERT_TRUE(driver->tap(*bar->inputTextView()));
            driver->pressBackspace();
        }
        EXPECT_EQ(text(), c.left);
    }
    // Inserting from the panel appends to the text.
    bar->inputTextView()->setText("");
    ASSERT_TRUE(driver->tap(*bar->faceButton()));
    ASSERT_TRUE(driver->tap(*driver->findByText(smile)));
    ASSERT_TRUE(driver->tap(*driver->findByText(Emoji::allEmoji()[34])));
    EXPECT_EQ(text(), smile + Emoji::allEmoji()[34]);
    EXPECT_EQ(ConvertToCommonEmoticonsHelper::convertToCommonEmoticons(text()), "[):][(D)]");
}

TEST_F(InputBarTest, PanelEmojiDeleteDoesNotMeasureAgain) {
    // A panel emoji ending a multi-line text goes without re-measuring: the bar keeps its
    // height until the next change; any other delete measures at once.
    const std::string smile = Emoji::allEmoji()[0];
    typeText("a long text that takes two lines here" + smile);
    ASSERT_TRUE(driver->tap(*bar->faceButton()));
    const double height = bar->frame().height();
    const size_t reports = recorder->heights.size();
    tapPanelDelete();
    EXPECT_EQ(bar->frame().height(), height);
    EXPECT_EQ(recorder->heights.size(), reports);
    tapPanelDelete();
    EXPECT_EQ(text(), "a long text that takes two lines her");
}

TEST_F(InputBarTest, RecordButtonEventsInOrder) {
    ASSERT_TRUE(driver->tap(*bar->styleChangeButton()));
    auto overlay = std::dynamic_pointer_cast<DXRecordView>(bar->recordView());
    ASSERT_TRUE(overlay);
    recorder->events.clear();

    // Out and back in while holding, lifted inside: the overlay stops before the finish.
    ASSERT_TRUE(driver->pan(*bar->recordButton(), {{0, -200}, {0, 0}}));
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"start", "outside", "inside", "finish"}));
    ASSERT_EQ(recorder->meteringAtEnd, std::vector<bool>{false});

    // Lifted outside: the cancel is reported while the overlay still meters.
    recorder->events.clear();
    ASSERT_TRUE(driver->pan(*bar->recordButton(), {{0, -200}}));
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"start", "outside", "cancel"}));
    EXPECT_EQ(recorder->meteringAtEnd, (std::vector<bool>{false, true}));
    EXPECT_FALSE(overlay->isMetering());
    EXPECT_EQ(overlay->superviewPtr(), nullptr);
}

TEST_F(InputBarTest, OverlayHintAndMeterWhileHeld) {
    ASSERT_TRUE(driver->tap(*bar->styleChangeButton()));
    auto overlay = std::dynamic_pointer_cast<DXRecordView>(bar->recordView());
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->frame(), kit::Rect(90, 130, 140, 140));
    double level = 0;
    overlay->setLevelSource([&] { return level; });
    // The screen shows the overlay while recording; here the host stands in for it.
    host->addSubview(overlay);

    const kit::Point centre = bar->recordButton()->convertPointToWindow(bar->recordButton()->bounds().center());
    auto touch = window->touchDown(centre);
    EXPECT_EQ(overlay->textLabel()->text(), " 手指上滑，取消发送 ");
    level = 0.5;
    driver->advance(0.06);
    EXPECT_EQ(overlay->currentImageIndex(), 10);
    window->touchMove(touch, centre + kit::Point{0, -200});
    EXPECT_EQ(overlay->textLabel()->text(), " 松开手指，取消发送 ");
    EXPECT_EQ(overlay->textLabel()->backgroundColor(), kit::Color::red());
    level = 0.96;
    driver->advance(0.06);
    EXPECT_EQ(overlay->currentImageIndex(), 20);
    window->touchMove(touch, centre);
    EXPECT_EQ(overlay->textLabel()->text(), " 手指上滑，取消发送 ");
    EXPECT_EQ(overlay->textLabel()->backgroundColor(), kit::Color::clear());
    window->touchUp(touch);
    // Stopped: the meter no longer changes.
    level = 0.01;
    driver->advance(0.2);
    EXPECT_EQ(overlay->currentImageIndex(), 20);
    // A new press restarts it.
    host->addSubview(overlay);
    touch = window->touchDown(centre);
    driver->advance(0.06);
    EXPECT_EQ(overlay->currentImageIndex(), 1);
    window->touchUp(touch);
}

TEST(RecordMeterTest, LevelsChooseTheirPicture) {
    struct Case {
        double level;
        int image;
    };
    const Case cases[] = {{-1, 1},  {0, 1},     {0.03, 1},  {0.05, 1},  {0.051, 2}, {0.10, 2},
                          {0.15, 3}, {0.1500001, 4}, {0.5, 10}, {0.95, 19}, {0.96, 20}, {1.0, 20}, {7, 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        EXPECT_EQ(DXRecordView::imageIndexForLevel(c.level), c.image);
    }
    EXPECT_EQ(DXRecordView::imageNameForIndex(7), "Resource.bundle/images/EMChat/ChatView/audio/VoiceSearchFeedback007");
}

TEST_F(InputBarTest, MorePanelButtonsAndTheirReports) {
    struct Case {
        int type;
        double height;
        bool call;
    };
    for (const Case c : {Case{DXChatBarMoreView::OneToOne, 150, true}, Case{DXChatBarMoreView::Group, 80, false},
                         Case{7, 80, false}}) {
        SCOPED_TRACE(c.type);
        auto panel = std::make_shared<DXChatBarMoreView>(kit::Rect(0, 300, 320, 80), c.type);
        EXPECT_EQ(panel->frame(), kit::Rect(0, 300, 320, c.height));
        EXPECT_EQ(panel->photoButton()->frame(), kit::Rect(16, 10, 60, 60));
        EXPECT_EQ(panel->locationButton()->frame(), kit::Rect(92, 10, 60, 60));
        EXPECT_EQ(panel->takePicButton()->frame(), kit::Rect(168, 10, 60, 60));
        EXPECT_EQ(panel->videoButton()->frame(), kit::Rect(244, 10, 60, 60));
        ASSERT_EQ(panel->audioCallButton() != nullptr, c.call);
        if (c.call) {
            EXPECT_EQ(panel->audioCallButton()->frame(), kit::Rect(16, 80, 60, 60));
        }
    }

    // Through the bar: each button reports its own method.
    auto taps = std::make_shared<MoreRecorder>();
    more->setDelegate(taps);
    ASSERT_TRUE(driver->tap(*bar->moreButton()));
    for (auto& b : {more->photoButton(), more->locationButton(), more->takePicButton(), more->videoButton(),
                    more->audioCallButton()})
        ASSERT_TRUE(driver->tap(*b));
    EXPECT_EQ(taps->taps, (std::vector<std::string>{"photo", "location", "camera", "video", "call"}));

    // The bar's own panel, when none was given, is of the group kind.
    auto plain = DXMessageToolBar::create(kit::Rect(0, 0, 320, 46));
    host->addSubview(plain);
    auto own = std::dynamic_pointer_cast<DXChatBarMoreView>(plain->moreView());
    ASSERT_TRUE(own);
    EXPECT_FALSE(own->audioCallButton());
    EXPECT_EQ(own->frame().height(), 80);
}

TEST(MessageTextViewTest, PlaceholderAndLineEstimates) {
    kit::Screen::main().setProfile(kit::ScreenProfile::points320x568());
    EXPECT_EQ(XHMessageTextView::maxCharactersPerLine(), 33u);
    EXPECT_EQ(XHMessageTextView::numberOfLinesForMessage(""), 1u);
    EXPECT_EQ(XHMessageTextView::numberOfLinesForMessage(std::string(33, 'a')), 2u);
    EXPECT_EQ(XHMessageTextView::numberOfLinesForMessage("中文中文"), 1u);
    XHMessageTextView view(kit::Rect(0, 0, 200, 36));
    view.setPlaceHolder("输入新消息");
    EXPECT_EQ(view.placeHolder(), "输入新消息");
    // Longer than a line: cut to 25 characters, trimmed, with "...".
    view.setPlaceHolder(std::string(24, 'x') + "   and a great deal more words to follow");
    EXPECT_EQ(view.placeHolder(), std::string(24, 'x') + "...");
}

}  // namespace
