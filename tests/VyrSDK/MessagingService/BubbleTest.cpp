// Chat bubbles inside a controller's view, driven by taps through the window:
// their sizes, their backgrounds, the links they find, and the router events a
// tap sends up the views that hold them to the controller.
#include <filesystem>
#include <string>
#include <vector>

#include "VyrSDK/MessagingService/UI/conversations/ChatLinks.h"
#include "VyrSDK/MessagingService/UI/conversations/EMChatBaseBubbleView.h"
#include "VyrSDK/MessagingService/UI/conversations/EMChatTextBubbleView.h"
#include "VyrSDK/MessagingService/UI/conversations/RouterEvents.h"
#include "platform/kit/ui/Renderer.h"
#include "platform/kit/ui/ViewController.h"
#include "tests/platform/kit/ui/UiTest.h"

namespace {

// One router event as the controller got it. url is read even when the event carries none, so
// hasUrl is what tells a missing link from an empty one.
struct BubbleRouted {
    std::string name;
    MessageModelPtr message;
    std::string url;
    bool hasUrl = false;
};

// Stands for the chat screen: takes every router event and passes nothing on.
class BubbleRecordingController : public kit::ViewController {
public:
    std::vector<BubbleRouted> events;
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
    void routerEvent(const std::string& name, const kit::RouterUserInfo& info) override {
        ++passed;
        // The base class passes the event further up; without this call nothing would reach the
        // controller. The count shows that events go through the cell.
        kit::View::routerEvent(name, info);
    }
};

MessageModelPtr bubbleTextModel(const std::string& text, bool own) {
    auto m = std::make_shared<MessageModel>();
    m->type = 1;
    m->isSender = own;
    m->status = 2;
    m->content = text;
    return m;
}

// Builds the views a chat screen has: controller's view, cell, content view, and bubbles inside
// the content view. Events climb this chain from the bubble up. The cell sits 20 down, so points
// in a bubble differ from points in the window and go through convertPointToWindow before a tap.
class BubbleTest : public kit::UiTest {
protected:
    void SetUp() override {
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
        // The 10 x 10 frame is a placeholder. The model must be set before sizeToFit(), since the
        // size comes from its text, and the layout pass comes last, once the bubble is in the
        // window, so that label and background have their final frames.
        auto bubble = std::make_shared<EMChatTextBubbleView>(kit::Rect(origin.x, origin.y, 10, 10));
        bubble->setModel(bubbleTextModel(text, own));
        bubble->sizeToFit();
        content->addSubview(bubble);
        window->layoutIfNeeded();
        return bubble;
    }
    std::shared_ptr<BubbleRecordingController> controller;
    std::shared_ptr<BubblePassingCell> cell;
    std::shared_ptr<kit::View> content;
};

TEST(ChatLinksTest, FindsWebAndMailLinksOnly) {
    struct Case {
        std::string text;
        std::vector<std::string> urls;
        std::vector<std::pair<long, long>> charRanges;
    };
    // Ranges are a start and a length in characters of the text, not bytes: 打开 is six bytes in
    // UTF-8, yet the link after it starts at 2. They cover what is written, not the URL made from
    // it: a bare www link of 9 characters keeps length 9 though its URL gains a scheme. A closing
    // bracket stays in the link when its opening one is there too, so the bracketed case loses
    // just the outer pair.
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
            // Two heights are pinned here. The bubble is at least 40 high, while
            // heightForBubbleWithObject gives the text height plus 16 without that minimum, so an
            // empty text has 40 and 16.
            if (c.text.empty()) {
                EXPECT_EQ(size, (kit::Size{24, 40}));
                EXPECT_EQ(EMChatTextBubbleView::heightForBubbleWithObject(model), 16);
            } else if (!c.wraps) {
                EXPECT_DOUBLE_EQ(text.height, font.measure(c.text).height);
                EXPECT_LT(text.height, 24);
                EXPECT_DOUBLE_EQ(size.width, text.width + 24);
                EXPECT_EQ(size.height, 40);
                EXPECT_DOUBLE_EQ(EMChatTextBubbleView::heightForBubbleWithObject(model), text.height + 16);
            } else {
                EXPECT_LE(text.width, 200);
                EXPECT_GT(text.width, 180);
                EXPECT_GE(text.height, 2 * font.measure("w").height);
                EXPECT_DOUBLE_EQ(size.width, text.width + 24);
                EXPECT_DOUBLE_EQ(size.height, text.height + 16);
                EXPECT_DOUBLE_EQ(EMChatTextBubbleView::heightForBubbleWithObject(model), text.height + 16);
            }
            // The label: 13 from the left with the tail there, 8 when the tail is on the right.
            const kit::Rect label = bubble->textLabel()->frame();
            // For a text 100 wide the bubble is 124 and the label 103, 3 more than the text.
            // Received, it runs from 13 to 116 and leaves 8 on the right; own, it runs from 8 to
            // 111 and leaves 13 for the tail.
            EXPECT_EQ(label.minX(), own ? 8 : 13);
            EXPECT_EQ(label.minY(), 8);
            EXPECT_DOUBLE_EQ(label.width(), size.width - 21);
            EXPECT_DOUBLE_EQ(label.height(), size.height - 16);
            // The label shows every line it was measured for.
            if (!c.text.empty()) {
                // This would come out a line taller if the label were narrower than the measured
                // text and had to wrap it again. The measured height may be fractional, while the
                // label's answer is rounded up.
                EXPECT_DOUBLE_EQ(bubble->textLabel()->sizeThatFits(label.size).height, std::ceil(text.height));
            }
            bubble->removeFromSuperview();
        }
    }
    EXPECT_EQ(EMChatBaseBubbleView::heightForBubbleWithObject(bubbleTextModel("x", false)), 30);
}

TEST_F(BubbleTest, BackgroundBySideStretchesPastItsCaps) {
    struct Case {
        bool own;
        const char* image;
        double leftCap;
    };
    // A cap is the edge strip of the image that keeps its size when the rest stretches. The
    // received side has its tail on the left and takes the wide left cap of 35; the own side has
    // it on the right, and its left cap is 5.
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
    // It has no superview, so the base implementation has nowhere to pass the event; the
    // controller's count must stay at 1.
    loose->setModel(model);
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
    for (auto [constant, text] : names) EXPECT_STREQ(constant, text);
}

// A tap sends the link whose characters lie under the finger, and nothing elsewhere.
TEST_F(BubbleTest, LinkHitTestByTheCharacterUnderTheFinger) {
    const std::string text = "go http://a.org or www.b.org";
    auto bubble = addTextBubble(text, false, {20, 30});
    ASSERT_EQ(bubble->urlMatches().size(), 2u);
    const auto& runs = bubble->textLabel()->textRuns();
    ASSERT_EQ(runs.size(), 2u);
    for (const auto& run : runs) {
        EXPECT_EQ(run.color, kit::Color::blue());
        EXPECT_TRUE(run.underline);
    }
    // Counting from 0, the first link takes characters 3 to 14 and the second 19 to 27, the last
    // of the 28. The indexes in the cases below rest on this.
    EXPECT_EQ(runs[1].start, 19u);
    EXPECT_EQ(runs[1].length, 9u);

    const kit::Font font = kit::Font::system(14);
    const kit::Rect label = bubble->textLabel()->frame();
    // x of the left edge of character k, in the bubble.
    auto edge = [&](size_t k) { return label.minX() + font.measure(text.substr(0, k)).width; };
    auto at = [&](size_t k, double fraction) {
        const double x = edge(k) + (edge(k + 1) - edge(k)) * fraction;
        return bubble->convertPointToWindow({x, label.midY()});
    };
    struct Case {
        const char* what;
        kit::Point point;
        const char* url;  // nullptr: nothing sent
    };
    // The 0.2 and 0.8 cases catch a hit test that rounds to the nearest gap between characters: at
    // 0.8 of character 14 it would answer 15, past the link, and at 0.8 of character 2 it would
    // answer 3, inside it. The point right of the text is beyond the last character, as the label
    // is 3 wider than the text and the tap is 0.5 from its edge.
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
        // In each case the tap lands on the background image, also over the label, so the label
        // must not take touches; the link has to be worked out from the point.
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
    EXPECT_EQ(bubble->textLabel()->textRuns().size(), 2u);

    // A link on the second line.
    controller->events.clear();
    bubble->removeFromSuperview();
    const std::string longer = std::string(20, 'x') + "\nhttps://c.example.com/p";
    auto wrapped = addTextBubble(longer, true, {20, 30});
    const kit::Rect l2 = wrapped->textLabel()->frame();
    // More than 30 shows that the text has two lines, since a single line gets a label height of
    // 24.
    ASSERT_GT(l2.height(), 30);
    const double lineHeight = font.measure("x").height;
    // The text is centred vertically in the label, so half the spare height comes first, then one
    // and a half lines down to the middle of the second. With a line height of 17 and no spare
    // height, this is 8 + 25.5 = 33.5 below the bubble's top.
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
        // Own bubbles end 4 short of the 320 width: one 100 wide starts at 216 and ends at 316.
        // Only the position changes; the size from sizeToFit() stays.
        if (own) bubble->setFrame(kit::Rect(320 - bubble->frame().width() - 4, y, bubble->frame().width(), bubble->frame().height()));
        else bubble->setFrame(kit::Rect(4, y, bubble->frame().width(), bubble->frame().height()));
        y += bubble->frame().height() + 6;
    }
    window->layoutIfNeeded();
    const auto dir = std::filesystem::path(::testing::TempDir()) / "vyr-bubbles";
    std::filesystem::create_directories(dir);
    const auto path = (dir / "bubbles.png").string();
    ASSERT_TRUE(kit::Renderer::writePNG(*window, path, 2));
    std::printf("bubbles rendered to %s\n", path.c_str());
    // A coarse check that a picture of some substance was written; how it looks is for a person to
    // judge from the path printed above.
    EXPECT_GT(std::filesystem::file_size(path), 1000u);
}

}  // namespace
