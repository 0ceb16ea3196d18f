// Chat bubbles inside a controller's view, driven by taps through the window:
// their sizes, their backgrounds, the links they find, and the router events a
// tap sends up the views that hold them to the controller.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "VyrSDK/MessagingService/UI/conversations/ChatLinks.h"
#include "VyrSDK/MessagingService/UI/conversations/ChatThumbnails.h"
#include "VyrSDK/MessagingService/UI/conversations/EMChatBaseBubbleView.h"
#include "VyrSDK/MessagingService/UI/conversations/EMChatAudioBubbleView.h"
#include "VyrSDK/MessagingService/UI/conversations/EMChatImageBubbleView.h"
#include "VyrSDK/MessagingService/UI/conversations/EMChatLocationBubbleView.h"
#include "VyrSDK/MessagingService/UI/conversations/EMChatTextBubbleView.h"
#include "VyrSDK/MessagingService/UI/conversations/EMChatVideoBubbleView.h"
#include "VyrSDK/MessagingService/UI/conversations/RouterEvents.h"
#include "platform/kit/ui/Renderer.h"
#include "platform/kit/ui/ViewController.h"
#include "tests/platform/kit/graphics/BigPictures.h"
#include "tests/platform/kit/ui/UiTest.h"
#include "tests/support/TempFolder.h"

namespace {

// One router event as the controller received it, unpacked from the user info so that a test can
// check the name, the message and the link after the tap is over.
struct BubbleRouted {
    std::string name;
    MessageModelPtr message;
    std::string url;
    // Kept apart from `url` so that a test can tell an event sent without the URL key from one
    // that carries an empty link.
    bool hasUrl = false;
};

// Stands for the chat screen: takes every router event and passes nothing on.
class BubbleRecordingController : public kit::ViewController {
public:
    std::vector<BubbleRouted> events;
    // Does not call the base method, so the climb ends here. The values are copied into the record
    // because `info` is only a reference to the sender's map. Events are kept in order of arrival
    // until a test clears them.
    void routerEvent(const std::string& name, const kit::RouterUserInfo& info) override {
        BubbleRouted e;
        e.name = name;
        e.message = kit::routerInfoValue<MessageModelPtr>(info, kRouterEventMessageKey);
        e.hasUrl = info.count(kRouterEventURLKey) > 0;
        e.url = kit::routerInfoValue<std::string>(info, kRouterEventURLKey);
        events.push_back(e);
    }
};

// Stands for the cell: passes every event on unchanged and counts them.
class BubblePassingCell : public kit::View {
public:
    using kit::View::View;
    int passed = 0;
    // The call to the base method is what sends the event further up. Without it the controller
    // would record nothing and every tap test would fail. The count lets a test prove that an
    // event came through the cell and did not reach the controller by another way.
    void routerEvent(const std::string& name, const kit::RouterUserInfo& info) override {
        ++passed;
        kit::View::routerEvent(name, info);
    }
};

// Each call makes a new model, so a test that compares an event's message with the model it set
// knows that the message came from that very bubble.
MessageModelPtr bubbleTextModel(const std::string& text, bool own) {
    auto m = std::make_shared<MessageModel>();
    m->type = 1;
    m->isSender = own;
    m->status = 2;
    m->content = text;
    return m;
}

// The types used with this helper are 2 for an image, 3 for a video, 4 for a location and 5 for
// voice. The caller fills in the size, time, address or thumbnail path before giving the model to
// a bubble, because the bubble is measured straight after.
MessageModelPtr bubbleModel(int type, bool own) {
    auto m = std::make_shared<MessageModel>();
    m->type = type;
    m->isSender = own;
    m->status = 2;
    return m;
}

// A picture of one flat colour, four bytes a pixel: 4 x 3 gives 48 bytes, each 200. The sides are
// widened to size_t before they are multiplied, so the product is not computed in int.
std::shared_ptr<kit::Image> bubbleTestPicture(int w, int h) {
    return kit::Image::fromPixels(kit::Image::Bytes(size_t(w) * size_t(h) * 4, 200), w, h);
}

// Builds the chain that the events climb: a bubble lies in `content`, which lies in the cell,
// which lies in the controller's view, which fills the window. Tests add bubbles to `content`, tap
// through the window and read what the controller recorded.
class BubbleTest : public kit::UiTest {
protected:
    void SetUp() override {
        // Must come first: the window used just below belongs to the base fixture.
        UiTest::SetUp();
        controller = std::make_shared<BubbleRecordingController>();
        window->setRootViewController(controller);
        controller->view()->setFrame(window->bounds());
        cell = std::make_shared<BubblePassingCell>(kit::Rect(0, 20, 320, 500));
        content = std::make_shared<kit::View>(cell->bounds());
        cell->addSubview(content);
        controller->view()->addSubview(cell);
    }
    // A bubble of the text sized as the cell sizes it, at `origin` in the content view.
    std::shared_ptr<EMChatTextBubbleView> addTextBubble(const std::string& text, bool own, kit::Point origin) {
        // The 10 x 10 size only stands in until sizeToFit replaces it. The model has to be set
        // before sizeToFit, since the size comes from the model's text, and the layout pass at the
        // end lets a test read the frames of the subviews at once.
        auto bubble = std::make_shared<EMChatTextBubbleView>(kit::Rect(origin.x, origin.y, 10, 10));
        bubble->setModel(bubbleTextModel(text, own));
        bubble->sizeToFit();
        content->addSubview(bubble);
        window->layoutIfNeeded();
        return bubble;
    }
    // A bubble of the model, sized as the cell sizes it, at `origin` in the content view.
    template <class B>
    std::shared_ptr<B> addBubble(const MessageModelPtr& model, kit::Point origin) {
        // B can be any bubble class that is built from a rect. The concrete type is returned so
        // that a test can reach the subviews of that kind, such as the play button or the time
        // label. The order of steps matters here as it does for a text bubble.
        auto bubble = std::make_shared<B>(kit::Rect(origin.x, origin.y, 10, 10));
        bubble->setModel(model);
        bubble->sizeToFit();
        content->addSubview(bubble);
        window->layoutIfNeeded();
        return bubble;
    }
    // A file of `bytes` in the test's own folder; its path.
    std::string write(const std::string& name, const kit::Image::Bytes& bytes) {
        const std::string path = folder / name;
        // The stream is a temporary, so it is closed and its bytes are flushed at the end of this
        // statement, before a caller can open the path. Binary mode keeps picture bytes from being
        // changed as line ends.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }
    std::shared_ptr<BubbleRecordingController> controller;
    std::shared_ptr<BubblePassingCell> cell;
    std::shared_ptr<kit::View> content;
    vyrtest::TempFolder folder;
};

TEST(ChatLinksTest, FindsWebAndMailLinksOnly) {
    struct Case {
        std::string text;
        std::vector<std::string> urls;
        std::vector<std::pair<long, long>> charRanges;
    };
    const std::vector<Case> cases = {
        {"no links here", {}, {}},
        {"see http://a.example.com/x?y=1.", {"http://a.example.com/x?y=1"}, {{4, 26}}},
        {"HTTPS://Example.org, then", {"https://Example.org"}, {{0, 19}}},
        {"go www.b.org now", {"http://www.b.org"}, {{3, 9}}},
        {"打开http://c.cn看看", {"http://c.cn"}, {{2, 11}}},
        {"mail me@host.example.com!", {"mailto:me@host.example.com"}, {{5, 19}}},
        {"(http://w.org/a_(b)) end", {"http://w.org/a_(b)"}, {{1, 18}}},
        {"http://a.org and www.b.org", {"http://a.org", "http://www.b.org"}, {{0, 12}, {17, 9}}},
        {"file:///etc/passwd javascript:alert(1) ftp://x.org", {}, {}},
        {"http:// nothing, www. nor a@b nor @c.org", {}, {}},
        {"xwww.a.org", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto links = findChatLinks(c.text);
        // Stops the test on a wrong count, because the loop below uses the same index for the
        // links and the expected lists.
        ASSERT_EQ(links.size(), c.urls.size());
        for (size_t i = 0; i < links.size(); ++i) {
            EXPECT_EQ(links[i].url, c.urls[i]);
            EXPECT_EQ(links[i].charStart, c.charRanges[i].first);
            EXPECT_EQ(links[i].charLength, c.charRanges[i].second);
        }
    }
}

TEST_F(BubbleTest, TextBubbleSizesFromTheMeasuredText) {
    const kit::Font font = kit::Font::system(14);
    // One word of 120 letters with no space, so it can only wrap by being broken inside the word.
    const std::string wrapped(120, 'w');
    struct Case {
        const char* what;
        std::string text;
        bool wraps;
    };
    const std::vector<Case> cases = {{"one line", "Hello there", false},
                                     {"wrapped", wrapped, true},
                                     {"wrapped words", "一二三四五六七八九十 " + std::string(60, 'a') + " ok", true},
                                     {"empty", "", false}};
    for (bool own : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (own ? " own" : " received"));
            auto model = bubbleTextModel(c.text, own);
            const kit::Size text = EMChatTextBubbleView::measureText(c.text);
            auto bubble = addTextBubble(c.text, own, {0, 0});
            const kit::Size size = bubble->frame().size;
            if (c.text.empty()) {
                // With nothing to measure, the width is just the 24 added to any text, and the
                // height is the 40 minimum. The static height does not apply that minimum: it
                // answers 0 + 16.
                EXPECT_EQ(size, (kit::Size{24, 40}));
                EXPECT_EQ(EMChatTextBubbleView::heightForBubbleWithObject(model), 16);
            } else if (!c.wraps) {
                EXPECT_DOUBLE_EQ(text.height, font.measure(c.text).height);
                // A line lower than 24 gives less than 40 once 16 is added, so the minimum decides
                // the bubble's height. The static height still reports the text plus 16, so for
                // one line the two numbers differ.
                EXPECT_LT(text.height, 24);
                EXPECT_DOUBLE_EQ(size.width, text.width + 24);
                EXPECT_EQ(size.height, 40);
                EXPECT_DOUBLE_EQ(EMChatTextBubbleView::heightForBubbleWithObject(model), text.height + 16);
            } else {
                // Text wraps at 200 points. The lower bound of 180 shows that the lines are really
                // filled and not broken far too early.
                EXPECT_LE(text.width, 200);
                EXPECT_GT(text.width, 180);
                EXPECT_GE(text.height, 2 * font.measure("w").height);
                EXPECT_DOUBLE_EQ(size.width, text.width + 24);
                EXPECT_DOUBLE_EQ(size.height, text.height + 16);
                EXPECT_DOUBLE_EQ(EMChatTextBubbleView::heightForBubbleWithObject(model), text.height + 16);
            }
            // The label: 13 from the left with the tail there, 8 when the tail is on the right.
            const kit::Rect label = bubble->textLabel()->frame();
            EXPECT_EQ(label.minX(), own ? 8 : 13);
            EXPECT_EQ(label.minY(), 8);
            // The bubble is 24 wider than the text, but the side margins take only 13 + 8 = 21.
            // The label is therefore 3 points wider than the text it was measured for.
            EXPECT_DOUBLE_EQ(label.width(), size.width - 21);
            EXPECT_DOUBLE_EQ(label.height(), size.height - 16);
            // The label shows every line it was measured for.
            if (!c.text.empty()) {
                // A label too narrow for its text would need one more line and ask for a greater
                // height here. The measured height is rounded up because the label answers in
                // whole points.
                EXPECT_DOUBLE_EQ(bubble->textLabel()->sizeThatFits(label.size).height, std::ceil(text.height));
            }
            bubble->removeFromSuperview();
        }
    }
    // The height function is static, so the class named in the call decides the answer, not the
    // kind of bubble or message. The base class gives 30 for this text message instead of
    // measuring it.
    EXPECT_EQ(EMChatBaseBubbleView::heightForBubbleWithObject(bubbleTextModel("x", false)), 30);
}

// The measured texts, when full, let the least recently used go: the texts in use stay.
TEST(TextSizeCacheTest, KeepsTheRecentlyUsedTextsWhenFull) {
    TextSizeCache cache(3);
    const kit::Size a{10, 1}, b{20, 2}, c{30, 3};
    cache.keep("a", a);
    cache.keep("b", b);
    cache.keep("c", c);
    ASSERT_EQ(cache.find("a"), a);  // "a" used again: "b" is now the least recently used
    cache.keep("d", {40, 4});
    EXPECT_EQ(cache.count(), 3u);
    // These lookups count as uses too, so their order matters. After them "c" is the newest, then
    // "a", then "d". Keeping "d" again then moves it to the front and leaves "a" as the oldest,
    // which is why "e" pushes "a" out below.
    EXPECT_EQ(cache.find("a"), a);
    EXPECT_FALSE(cache.find("b"));
    EXPECT_EQ(cache.find("c"), c);
    cache.keep("d", {41, 4});  // kept again: one entry, its new size
    EXPECT_EQ(cache.count(), 3u);
    EXPECT_EQ(cache.find("d"), (kit::Size{41, 4}));
    cache.keep("e", {50, 5});  // "a" is the least recently used now
    EXPECT_FALSE(cache.find("a"));
    EXPECT_EQ(cache.find("c"), c);
    EXPECT_EQ(cache.find("e"), (kit::Size{50, 5}));

    // The bubbles' own: a full cache keeps a text measured again and again.
    auto& measured = EMChatTextBubbleView::measuredTexts();
    const std::string inUse = "a text in use while many others come";
    const kit::Size size = EMChatTextBubbleView::measureText(inUse);
    for (size_t i = 0; i < EMChatTextBubbleView::kMaxMeasuredTexts + 100; ++i) {
        EMChatTextBubbleView::measureText("other " + std::to_string(i));
        // Measuring the text again marks it as used. It can last from one refresh to the next only
        // while the limit is above 1000, since 1000 other texts come in between; a smaller limit
        // would need more frequent refreshes.
        if (i % 1000 == 0) EMChatTextBubbleView::measureText(inUse);
    }
    EXPECT_EQ(measured.count(), EMChatTextBubbleView::kMaxMeasuredTexts);
    EXPECT_EQ(measured.find(inUse), size);
    EXPECT_TRUE(measured.find("other " + std::to_string(EMChatTextBubbleView::kMaxMeasuredTexts + 99)));
    // The loop measures 100 texts more than the limit, and the text in use takes one place as
    // well. Only "other 101" and later can remain, so "other 1" must be gone.
    EXPECT_FALSE(measured.find("other 1"));
}

TEST_F(BubbleTest, BackgroundBySideStretchesPastItsCaps) {
    struct Case {
        bool own;
        const char* image;
        double leftCap;
    };
    // The caps are the edges that keep their size when the image stretches. The received image
    // keeps a wide left edge of 35, where its tail is, and the own image keeps only 5 there, as
    // its tail is on the right.
    for (const Case& c : {Case{false, EMChatBaseBubbleView::kReceiverBackground, 35},
                          Case{true, EMChatBaseBubbleView::kSenderBackground, 5}}) {
        SCOPED_TRACE(c.image);
        auto bubble = addTextBubble("Hello", c.own, {0, 0});
        auto image = bubble->backImageView()->image();
        ASSERT_TRUE(image);
        EXPECT_EQ(image->name(), c.image);
        EXPECT_TRUE(image->isResizable());
        EXPECT_EQ(image->capInsets().left, c.leftCap);
        EXPECT_EQ(image->capInsets().top, 35);
        // The background fills the whole bubble, so the tail lies inside the bubble's bounds. That
        // is why the content starts further in on the tail's side.
        EXPECT_EQ(bubble->backImageView()->frame(), bubble->bounds());
        bubble->removeFromSuperview();
    }
}

TEST_F(BubbleTest, BaseBubbleTapClimbsThroughTheCellToTheController) {
    auto model = bubbleTextModel("", false);
    auto bubble = std::make_shared<EMChatBaseBubbleView>(kit::Rect(60, 40, 120, 50));
    bubble->setModel(model);
    content->addSubview(bubble);
    window->layoutIfNeeded();

    // The tap goes through the window's hit test and not straight to the bubble, so this also
    // shows that the cell and the content view let touches through.
    ASSERT_TRUE(driver->tap(*bubble));
    ASSERT_EQ(controller->events.size(), 1u);
    EXPECT_EQ(controller->events[0].name, "kRouterEventChatCellBubbleTapEventName");
    EXPECT_EQ(controller->events[0].message, model);
    EXPECT_FALSE(controller->events[0].hasUrl);
    EXPECT_EQ(cell->passed, 1);

    // Beside the bubble nothing is sent.
    driver->tapAt(bubble->convertPointToWindow({-10, 25}));
    EXPECT_EQ(controller->events.size(), 1u);

    // Outside any chain reaching a controller, the event ends silently.
    auto loose = std::make_shared<EMChatBaseBubbleView>(kit::Rect(0, 0, 50, 50));
    loose->setModel(model);
    // Called directly because a bubble outside the window cannot be tapped. It has no superview,
    // so there is nowhere for the event to go, and the call must simply return.
    loose->routerEvent(kRouterEventChatCellBubbleTapEventName, {});
    EXPECT_EQ(controller->events.size(), 1u);
}

TEST_F(BubbleTest, EventNamesAreTheirOwnText) {
    const std::vector<std::pair<const char*, const char*>> names = {
        {kRouterEventTextURLTapEventName, "kRouterEventTextURLTapEventName"},
        {kRouterEventImageBubbleTapEventName, "kRouterEventImageBubbleTapEventName"},
        {kRouterEventChatCellVideoTapEventName, "kRouterEventChatCellVideoTapEventName"},
        {kRouterEventAudioBubbleTapEventName, "kRouterEventAudioBubbleTapEventName"},
        {kRouterEventLocationBubbleTapEventName, "kRouterEventLocationBubbleTapEventName"},
        {kResendButtonTapEventName, "kResendButtonTapEventName"},
        {kRouterEventChatHeadImageTapEventName, "kRouterEventChatHeadImageTapEventName"},
        {kRouterEventChatCellBubbleTapEventName, "kRouterEventChatCellBubbleTapEventName"},
    };
    // Compares the characters, not the pointers. Code that matches events by their text relies on
    // each constant spelling its own name.
    for (auto [constant, text] : names) EXPECT_STREQ(constant, text);
}

// A tap sends the link whose characters lie under the finger, and nothing elsewhere.
TEST_F(BubbleTest, LinkHitTestByTheCharacterUnderTheFinger) {
    // Counted from 0, the first link covers characters 3 to 14 and the second 19 to 27. The text
    // is plain ASCII, so byte positions and character positions agree, which `edge` below relies
    // on when it cuts the text with substr.
    const std::string text = "go http://a.org or www.b.org";
    auto bubble = addTextBubble(text, false, {20, 30});
    ASSERT_EQ(bubble->urlMatches().size(), 2u);
    const auto& runs = bubble->textLabel()->textRuns();
    ASSERT_EQ(runs.size(), 2u);
    for (const auto& run : runs) {
        EXPECT_EQ(run.color, kit::Color::blue());
        EXPECT_TRUE(run.underline);
    }
    EXPECT_EQ(runs[1].start, 19u);
    EXPECT_EQ(runs[1].length, 9u);

    const kit::Font font = kit::Font::system(14);
    const kit::Rect label = bubble->textLabel()->frame();
    // x of the left edge of character k, in the bubble.
    auto edge = [&](size_t k) { return label.minX() + font.measure(text.substr(0, k)).width; };
    // A window point at a fraction of the width of character k. For example, at(3, 0.2) lies a
    // fifth of the way into the "h" of the first link. The last k allowed is 27, because the right
    // edge of k is measured as the left edge of k + 1.
    auto at = [&](size_t k, double fraction) {
        const double x = edge(k) + (edge(k + 1) - edge(k)) * fraction;
        return bubble->convertPointToWindow({x, label.midY()});
    };
    struct Case {
        const char* what;
        kit::Point point;
        const char* url;  // nullptr: nothing sent
    };
    // The cases around characters 2, 3, 14 and 15 tell the character under the finger from the
    // nearest gap between characters. Rounding to the nearest gap would count the right half of
    // the space at 2 as the link that starts at 3, and would lose the right half of the link's
    // last character at 14.
    const std::vector<Case> cases = {
        {"middle of the first link", at(8, 0.5), "http://a.org"},
        {"middle of the second link", at(23, 0.5), "http://www.b.org"},
        {"the gap between them", at(16, 0.5), nullptr},
        {"left half of the first link's first character", at(3, 0.2), "http://a.org"},
        {"right half of the space before it", at(2, 0.8), nullptr},
        {"right half of the first link's last character", at(14, 0.8), "http://a.org"},
        {"left half of the space after it", at(15, 0.2), nullptr},
        {"the last character of the text", at(27, 0.5), "http://www.b.org"},
        {"right of the text inside the label", bubble->convertPointToWindow({label.maxX() - 0.5, label.midY()}), nullptr},
        {"the margin above the text", bubble->convertPointToWindow({edge(8), 3}), nullptr},
        {"plain text", at(0, 0.5), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        controller->events.clear();
        // The background view takes the touch in every case, even over the text. When nothing is
        // sent, it is because the bubble found no link at that point and not because the touch
        // missed the bubble.
        ASSERT_EQ(driver->tapAt(c.point).get(), bubble->backImageView().get());
        if (!c.url) {
            EXPECT_TRUE(controller->events.empty());
            continue;
        }
        ASSERT_EQ(controller->events.size(), 1u);
        EXPECT_EQ(controller->events[0].name, kRouterEventTextURLTapEventName);
        EXPECT_EQ(controller->events[0].url, c.url);
        EXPECT_EQ(controller->events[0].message, bubble->model());
    }
    // Tapping must leave the link styling as it was, with no run added or lost.
    EXPECT_EQ(bubble->textLabel()->textRuns().size(), 2u);

    // A link on the second line.
    controller->events.clear();
    bubble->removeFromSuperview();
    const std::string longer = std::string(20, 'x') + "\nhttps://c.example.com/p";
    auto wrapped = addTextBubble(longer, true, {20, 30});
    const kit::Rect l2 = wrapped->textLabel()->frame();
    ASSERT_GT(l2.height(), 30);
    const double lineHeight = font.measure("x").height;
    const double secondLine = l2.minY() + (l2.height() - EMChatTextBubbleView::measureText(longer).height) / 2 +
                              lineHeight * 1.5;
    driver->tapAt(wrapped->convertPointToWindow({l2.minX() + 30, secondLine}));
    ASSERT_EQ(controller->events.size(), 1u);
    EXPECT_EQ(controller->events[0].url, "https://c.example.com/p");
}

TEST_F(BubbleTest, RendersBothSides) {
    window->setBackgroundColor(kit::Color::rgb255(235, 235, 235));
    double y = 4;
    for (auto [text, own] : std::vector<std::pair<std::string, bool>>{
             {"Hi!", false},
             {"Hello, back at you", true},
             {"A longer received message that wraps over several lines in the bubble 一二三四五六七八九十", false},
             {"Look at http://example.org/page and write to me@mail.example.com please", true},
             {"", false}}) {
        auto bubble = addTextBubble(text, own, {0, y});
        // Only the position changes here. An own bubble ends 4 points before the right edge of the
        // 320 wide window, and a received one starts 4 points from the left.
        if (own) bubble->setFrame(kit::Rect(320 - bubble->frame().width() - 4, y, bubble->frame().width(), bubble->frame().height()));
        else bubble->setFrame(kit::Rect(4, y, bubble->frame().width(), bubble->frame().height()));
        y += bubble->frame().height() + 6;
    }
    window->layoutIfNeeded();
    vyrtest::TempFolder dir;
    const auto path = dir / "bubbles.png";
    ASSERT_TRUE(kit::Renderer::writePNG(*window, path, 2));
    // Checks only that a file of plausible size was written. The pixels are not compared, so a
    // change of look does not fail this test.
    EXPECT_GT(std::filesystem::file_size(path), 1000u);
}

// Sizes of the bubbles of the other kinds, each with its arithmetic.
TEST_F(BubbleTest, MediaBubbleSizes) {
    auto image = [](double w, double h, bool own) {
        auto m = bubbleModel(2, own);
        m->size = {w, h};
        return m;
    };
    auto voice = [](int seconds, bool own) {
        auto m = bubbleModel(5, own);
        m->time = seconds;
        return m;
    };
    auto location = [](const std::string& address) {
        auto m = bubbleModel(4, false);
        m->address = address;
        return m;
    };
    const double shortAddress = kit::Font::system(10).measure("北京").width;
    struct Case {
        const char* what;
        MessageModelPtr model;
        kit::Size bubble;
        double height;  // heightForBubbleWithObject
    };
    // The longer side of a picture becomes 120 and the other follows in proportion: for 640 x 480
    // that is 480 * 120 / 640 = 90. The 21 added to the width is the 13 and 8 at the sides, and
    // the 16 added to the height is 8 above and below. If either side is zero there is no
    // proportion to use, so the square is taken. The length of a voice message does not change its
    // size.
    const std::vector<Case> cases = {
        {"received wide 640x480: 120 x 90 + (21, 16)", image(640, 480, false), {141, 106}, 106},
        {"own tall 480x640: 90 x 120 + (21, 16)", image(480, 640, true), {111, 136}, 136},
        {"square 300x300: 120 x 120", image(300, 300, false), {141, 136}, 136},
        {"panorama 1200x100: 120 x 10", image(1200, 100, true), {141, 26}, 26},
        {"strip 100x1200: 10 x 120", image(100, 1200, false), {31, 136}, 136},
        {"small 60x30 is enlarged: 120 x 60", image(60, 30, false), {141, 76}, 76},
        {"no size: 120 x 120", image(0, 0, false), {141, 136}, 136},
        {"no height: 120 x 120", image(640, 0, true), {141, 136}, 136},
        {"voice 1 s", voice(1, false), {81, 41}, 41},
        {"voice 10 s", voice(10, true), {81, 41}, 41},
        {"voice 60 s", voice(60, false), {81, 41}, 41},
        {"location without address: 95 + 21", location(""), {116, 111}, 111},
        {"location with a short address: the preview's 95 + 21", location("北京"), {116, 111}, 111},
    };
    // The short address case holds only if its text is narrower than the preview, so a change of
    // font fails here and not with a puzzling size below.
    ASSERT_LT(shortAddress, 95);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::shared_ptr<EMChatBaseBubbleView> bubble;
        double height = 0;
        switch (c.model->type) {
            case 2:
                bubble = addBubble<EMChatImageBubbleView>(c.model, {0, 0});
                height = EMChatImageBubbleView::heightForBubbleWithObject(c.model);
                // The video bubble measures as the image bubble.
                EXPECT_EQ(addBubble<EMChatVideoBubbleView>(c.model, {0, 0})->frame().size, c.bubble);
                EXPECT_EQ(EMChatVideoBubbleView::heightForBubbleWithObject(c.model), c.height);
                break;
            case 4:
                bubble = addBubble<EMChatLocationBubbleView>(c.model, {0, 0});
                height = EMChatLocationBubbleView::heightForBubbleWithObject(c.model);
                break;
            default:
                bubble = addBubble<EMChatAudioBubbleView>(c.model, {0, 0});
                height = EMChatAudioBubbleView::heightForBubbleWithObject(c.model);
        }
        EXPECT_DOUBLE_EQ(bubble->frame().width(), c.bubble.width);
        EXPECT_DOUBLE_EQ(bubble->frame().height(), c.bubble.height);
        EXPECT_DOUBLE_EQ(height, c.height);
    }

    // Longer addresses widen the bubble up to 130 points of text, never past 151.
    const std::string wider = "上海市黄浦区南京东路";
    const double widerText = kit::Font::system(10).measure(wider).width;
    // These two checks keep the address between the limits. Below 95 the preview would set the
    // width and above 130 the text would be cut off by the limit, and in neither case would the
    // width equal the text plus 21.
    ASSERT_GT(widerText, 95);
    ASSERT_LT(widerText, 130);
    EXPECT_DOUBLE_EQ(addBubble<EMChatLocationBubbleView>(location(wider), {0, 0})->frame().width(), widerText + 21);
    const std::string longChinese = std::string("广东省深圳市南山区科技园南区高新南七道十二号大楼") + std::string(50, 'x');
    // One address is a single unbroken word and the other starts with Chinese characters, so both
    // ways of breaking a line are tried. The upper bound is 130 + 21 = 151. The height stays at
    // 111 because the address lies over the preview and adds nothing below it.
    for (const std::string& address : {std::string(400, 'W'), longChinese}) {
        auto bubble = addBubble<EMChatLocationBubbleView>(location(address), {0, 0});
        EXPECT_LE(bubble->frame().width(), 151);
        EXPECT_GT(bubble->frame().width(), 140);
        EXPECT_EQ(bubble->frame().height(), 111);
    }
}

// Where the content of each kind sits inside its bubble.
TEST_F(BubbleTest, MediaBubbleLayouts) {
    for (bool own : {false, true}) {
        SCOPED_TRACE(own ? "own" : "received");
        const double left = own ? 8 : 13;
        auto imageModel = bubbleModel(3, own);
        imageModel->size = {640, 480};
        auto video = addBubble<EMChatVideoBubbleView>(imageModel, {0, 0});
        EXPECT_EQ(video->imageView()->frame(), kit::Rect(left, 8, 120, 90));
        // The button is centred in the bubble and not in the picture, so it starts at 45.5 on both
        // sides. The picture's own centre is at 73 in a received bubble and at 68 in an own one,
        // while the bubble's is at 70.5.
        EXPECT_EQ(video->videoPlayButton()->frame(), kit::Rect(141 / 2.0 - 25, 106 / 2.0 - 25, 50, 50));
        EXPECT_EQ(video->videoPlayButton()->backgroundImageForState(kit::ControlState::Normal)->name(),
                  EMChatVideoBubbleView::kPlayImage);

        auto voiceModel = bubbleModel(5, own);
        voiceModel->time = 7;
        auto voice = addBubble<EMChatAudioBubbleView>(voiceModel, {0, 0});
        EXPECT_EQ(voice->timeLabel()->text(), "7'");
        const kit::Rect anim = voice->animationImageView()->frame();
        const kit::Rect label = voice->timeLabel()->frame();
        // The two parts change places with the side: the icon is next to the tail, on the left
        // when received and on the right when own. In the own bubble it ends at 43 + 25 = 68,
        // which leaves 13 of the 81 points for the tail.
        EXPECT_EQ(anim, kit::Rect(own ? 43 : 13, 8, 25, 25));
        EXPECT_EQ(label, kit::Rect(own ? 8 : 48, 13, 30, 15));
        EXPECT_EQ(voice->isReadView()->isHidden(), own);
        if (!own) {
            // The unread dot sticks out of the bubble, 5 points above its top and 2 past its right
            // edge, since 73 + 10 = 83 and the bubble is 81 wide. Clipping the bubble to its
            // bounds would cut the dot.
            EXPECT_EQ(voice->isReadView()->frame(), kit::Rect(73, -5, 10, 10));
        }

        auto locationModel = bubbleModel(4, own);
        locationModel->address = "北京市东城区";
        auto location = addBubble<EMChatLocationBubbleView>(locationModel, {0, 0});
        EXPECT_EQ(location->locationImageView()->frame(), kit::Rect(left, 8, 95, 95));
        // The same for both sides although the preview moves by 5, because the label is placed
        // within the preview: 5 + 85 leaves 5 of its 95 points on the right, and 65 + 25 leaves 5
        // below.
        EXPECT_EQ(location->addressLabel()->frame(), kit::Rect(5, 65, 85, 25));
        EXPECT_EQ(location->addressLabel()->text(), "北京市东城区");
        auto preview = location->locationImageView()->image();
        ASSERT_TRUE(preview);
        EXPECT_EQ(preview->name(), EMChatLocationBubbleView::kPreviewImage);
        EXPECT_TRUE(preview->isResizable());
        EXPECT_EQ(preview->capInsets().left, 10);
        EXPECT_EQ(preview->capInsets().top, 10);
    }
}

// Which picture an image bubble shows: nothing until its thumbnail is decoded off the main
// thread, then the thumbnail, or the download-failure image for none; and what a reused voice
// bubble resets.
TEST_F(BubbleTest, MediaBubblesShowTheirModel) {
    const std::filesystem::path dir = folder.path();
    const std::string own = write("own.png", bubbleTestPicture(4, 3)->pngData());
    const std::string received = write("received.jpg", bubbleTestPicture(200, 150)->jpegData(0.7));
    struct Case {
        const char* what;
        bool own;
        std::string path;
        int shownWidth;  // 0: the download-failure image
    };
    // The last file is a valid picture but is turned down for its size, so a bubble ends up with
    // the same failure image as for a missing or broken file.
    const std::vector<Case> cases = {
        {"own: its thumbnail", true, own, 4},
        {"received: its thumbnail", false, received, 200},
        {"received without the thumbnail on the device", false, "", 0},
        {"a thumbnail file that went", false, (dir / "gone.jpg").string(), 0},
        {"a thumbnail file that is no picture", false, write("text.jpg", {'n', 'o', 'p', 'e'}), 0},
        {"a PNG far larger than a thumbnail", false, write("huge.png", bubbleTestPicture(1600, 1600)->pngData()), 0},
    };
    // One bubble goes through all the cases, so each starts with the picture of the case before
    // still in place, and setModel has to clear it.
    auto bubble = addBubble<EMChatImageBubbleView>(bubbleModel(2, false), {0, 0});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto m = bubbleModel(2, c.own);
        m->thumbnailPath = c.path;
        bubble->setModel(m);
        // Only a file that exists has to be decoded. With no file there is nothing to wait for, so
        // the failure image may already be showing and is not ruled out here.
        if (!c.path.empty() && std::filesystem::exists(c.path)) {
            EXPECT_FALSE(bubble->imageView()->image()) << "decoded on the main thread";
        }
        // The main run loop has to turn while the test waits, as that is how a picture decoded on
        // another thread gets back to the bubble. Blocking the main thread instead would never let
        // it arrive.
        ASSERT_TRUE(kit::RunLoop::main().runUntil([] { return ChatThumbnails::shared().idle(); }, 30));
        auto shown = bubble->imageView()->image();
        ASSERT_TRUE(shown);
        if (c.shownWidth) {
            EXPECT_EQ(shown->pixelWidth(), c.shownWidth);
            // Compared with the file decoded again and not with the pixels it was made from,
            // because JPEG does not keep those exactly.
            EXPECT_EQ(shown->rgbaPixels(), kit::Image::fromFile(c.path)->rgbaPixels()) << "a thumbnail that fits as it is";
        } else
            EXPECT_EQ(shown->name(), EMChatImageBubbleView::kDownloadFailImage);
        // Shown again (a row scrolled back): the kept picture, at once.
        bubble->setModel(m);
        // The run loop has not turned since setModel, so a picture here cannot come from a new
        // decode. It must be the same image object as before.
        EXPECT_EQ(bubble->imageView()->image(), shown);
    }

    // One voice bubble given one model after another, as a reused cell does.
    auto voice = addBubble<EMChatAudioBubbleView>(bubbleModel(5, false), {0, 0});
    struct VoiceCase {
        const char* what;
        int seconds;
        bool played, playing;
        bool dot;
    };
    // The order is chosen so that each model has something to undo: the third must stop the
    // animation and hide the dot, and the fourth must bring the dot back. While a message plays
    // for the first time it does not count as played yet, so its dot stays.
    const std::vector<VoiceCase> voices = {
        {"unplayed", 1, false, false, true},
        {"playing for the first time", 10, false, true, true},
        {"played once", 60, true, false, false},
        {"unplayed again", 3, false, false, true},
    };
    for (const auto& v : voices) {
        SCOPED_TRACE(v.what);
        auto m = bubbleModel(5, false);
        m->time = v.seconds;
        m->isPlayed = v.played;
        m->isPlaying = v.playing;
        voice->setModel(m);
        window->layoutIfNeeded();
        EXPECT_EQ(voice->timeLabel()->text(), std::to_string(v.seconds) + "'");
        EXPECT_EQ(voice->isReadView()->isHidden(), !v.dot);
        EXPECT_EQ(voice->animationImageView()->isAnimating(), v.playing);
        // Still four frames after several models, so setting a model replaces the frames and does
        // not add to them.
        EXPECT_EQ(voice->animationImageView()->animationImages().size(), 4u);
        EXPECT_EQ(voice->animationImageView()->animationImages()[0]->name(),
                  "Resource.bundle/images/EMChat/ChatView/receiver_bubble/chat_receiver_audio_playing000");
        if (!v.playing) {
            EXPECT_EQ(voice->animationImageView()->displayedImage()->name(),
                      EMChatAudioBubbleView::kReceiverStillImage);
        }
    }
    // An own message in a bubble that showed received ones: the frames and the still image must
    // change to the other side's, and the dot must stay hidden although the message is not marked
    // as played.
    auto mine = bubbleModel(5, true);
    mine->isPlaying = true;
    voice->setModel(mine);
    EXPECT_TRUE(voice->isReadView()->isHidden());
    EXPECT_EQ(voice->animationImageView()->animationImages()[3]->name(),
              "Resource.bundle/images/EMChat/ChatView/sender_bubble/chat_sender_audio_playing_003");
    EXPECT_EQ(voice->animationImageView()->image()->name(), EMChatAudioBubbleView::kSenderStillImage);
    EXPECT_TRUE(voice->animationImageView()->isAnimating());
}

// An image bubble waits only for the picture of the message it shows: given another message (a
// reused cell), or gone, the decode of the one before stops and its file is not kept; the picture
// of the message shown comes.
TEST_F(BubbleTest, AnImageBubbleWaitsOnlyForThePictureOfItsMessage) {
    // Pictures whose decode takes a while (a JPEG of 490 scans).
    const auto slow = kit::test::manyScansJpeg(1440, 1440, 480);
    auto showing = [](const std::string& path) {
        auto m = bubbleModel(2, false);
        m->thumbnailPath = path;
        return m;
    };
    // The same slow bytes under two names, because the kept pictures are looked up by path and
    // each abandoned decode has to be checked separately.
    const std::string before = write("before.jpg", slow), gone = write("gone.jpg", slow);
    const std::string now = write("now.jpg", bubbleTestPicture(200, 150)->jpegData(0.7));
    auto reused = addBubble<EMChatImageBubbleView>(showing(before), {0, 0});
    // The second model follows at once, with no turn of the run loop in between, so the slow
    // picture has no chance to be shown first.
    reused->setModel(showing(now));
    std::weak_ptr<EMChatImageBubbleView> goneBubble;
    {
        auto bubble = addBubble<EMChatImageBubbleView>(showing(gone), {0, 200});
        goneBubble = bubble;
        // Drops the content view's reference. The local pointer goes at the end of the block, and
        // after that nothing in the test owns the bubble.
        bubble->removeFromSuperview();
    }
    // Fails if the pending decode holds a strong reference to its bubble, which would keep the
    // bubble alive and the decode wanted.
    ASSERT_TRUE(goneBubble.expired());
    ASSERT_TRUE(kit::RunLoop::main().runUntil([] { return ChatThumbnails::shared().idle(); }, 60));
    auto shown = reused->imageView()->image();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->pixelWidth(), 200);
    EXPECT_FALSE(ChatThumbnails::shared().cached(before)) << "decoded for the message the bubble showed before";
    EXPECT_FALSE(ChatThumbnails::shared().cached(gone)) << "decoded for a bubble that is gone";
}

// A tap on each kind of bubble sends its event, through the cell, to the controller.
TEST_F(BubbleTest, MediaBubbleTapsReachTheController) {
    auto imageModel = bubbleModel(2, false);
    imageModel->size = {640, 480};
    auto videoModel = bubbleModel(3, true);
    videoModel->size = {480, 640};
    auto voiceModel = bubbleModel(5, false);
    voiceModel->time = 4;
    auto locationModel = bubbleModel(4, true);
    locationModel->address = "北京市东城区";

    // The bubbles must not overlap, or a tap could land on the wrong one. The image is 141 wide
    // and ends at 146, before the video at 160, and the video is 136 high, so the second row at
    // 150 is clear of it.
    auto image = addBubble<EMChatImageBubbleView>(imageModel, {5, 0});
    auto video = addBubble<EMChatVideoBubbleView>(videoModel, {160, 0});
    auto voice = addBubble<EMChatAudioBubbleView>(voiceModel, {5, 150});
    auto location = addBubble<EMChatLocationBubbleView>(locationModel, {160, 150});

    struct Case {
        const char* what;
        kit::Point point;
        const char* event;
        MessageModelPtr model;
    };
    auto inside = [](const std::shared_ptr<EMChatBaseBubbleView>& b, double x, double y) {
        return b->convertPointToWindow({x, y});
    };
    // The video bubble is 111 x 136 and its button covers 30.5 to 80.5 across and 43 to 93 down.
    // The point (20, 20) is therefore on the picture alone and sends the same event as an image
    // bubble. The points on the time label and the address show that these labels do not swallow
    // the tap.
    const std::vector<Case> cases = {
        {"image", inside(image, 60, 50), kRouterEventImageBubbleTapEventName, imageModel},
        {"video outside its play button", inside(video, 20, 20), kRouterEventImageBubbleTapEventName, videoModel},
        {"video's play button", inside(video, 111 / 2.0, 136 / 2.0), kRouterEventChatCellVideoTapEventName, videoModel},
        {"voice", inside(voice, 40, 20), kRouterEventAudioBubbleTapEventName, voiceModel},
        {"voice on its time label", inside(voice, 60, 20), kRouterEventAudioBubbleTapEventName, voiceModel},
        {"location on its address", inside(location, 50, 90), kRouterEventLocationBubbleTapEventName, locationModel},
    };
    int passed = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        controller->events.clear();
        driver->tapAt(c.point);
        // Exactly one event for each tap: the play button must not send the bubble's own event
        // along with its own.
        ASSERT_EQ(controller->events.size(), 1u);
        EXPECT_EQ(controller->events[0].name, c.event);
        EXPECT_EQ(controller->events[0].message, c.model);
        // The recorded events are cleared for each case but the cell's counter is not, so the
        // expected number grows by one with each tap.
        EXPECT_EQ(cell->passed, ++passed);
    }
}

}  // namespace
