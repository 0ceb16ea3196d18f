// Message cells in a table on a controller's view, driven through the window:
// reuse identifiers, row heights, the row layout by side, the delivery states,
// taps that climb through cell and table to the controller, and the nick names
// and head images of group chats from the nick dictionary and the disk cache.
#include <cmath>
#include <variant>

#include "VyrSDK/MessagingService/UI/conversations/EMChatAudioBubbleView.h"
#include "VyrSDK/MessagingService/UI/conversations/EMChatImageBubbleView.h"
#include "VyrSDK/MessagingService/UI/conversations/EMChatLocationBubbleView.h"
#include "VyrSDK/MessagingService/UI/conversations/EMChatTextBubbleView.h"
#include "VyrSDK/MessagingService/UI/conversations/EMChatTimeCell.h"
#include "VyrSDK/MessagingService/UI/conversations/EMChatVideoBubbleView.h"
#include "VyrSDK/MessagingService/UI/conversations/EMChatViewCell.h"
#include "VyrSDK/MessagingService/UI/conversations/RouterEvents.h"
#include "tests/VyrSDK/MessagingService/UI/conversations/ChatCellFixture.h"

namespace {

using chattest::chatModel;

// The controller, window, driver and cellAt used by the tests come from the fixture.
class ChatCellTest : public chattest::ChatCellFixture {
protected:
    // Shows the rows and lays the table out.
    void show(std::vector<chattest::ChatRow> rows) {
        // The rows must be in place before reloadData, because the table asks the controller for
        // them; the layout then makes the cells at once instead of at some later pass.
        controller->rows = std::move(rows);
        controller->tableView()->reloadData();
        window->layoutIfNeeded();
    }
};

// An identifier is "MessageCell", the side, then the kind. Types 0 and 6 lie just outside the
// known kinds 1 to 5, so their identifiers end after the side. Cells of different make-up thus
// never share a reuse queue.
TEST_F(ChatCellTest, OneIdentifierPerSideAndKind) {
    struct Case {
        int type;
        bool own;
        const char* identifier;
    };
    const std::vector<Case> cases = {
        {1, true, "MessageCellSenderText"},         {1, false, "MessageCellReceiverText"},
        {2, true, "MessageCellSenderImage"},        {2, false, "MessageCellReceiverImage"},
        {3, true, "MessageCellSenderVideo"},        {3, false, "MessageCellReceiverVideo"},
        {4, true, "MessageCellSenderLocation"},     {4, false, "MessageCellReceiverLocation"},
        {5, true, "MessageCellSenderAudio"},        {5, false, "MessageCellReceiverAudio"},
        {0, true, "MessageCellSender"},             {6, false, "MessageCellReceiver"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identifier);
        auto model = chatModel(c.type, c.own, "alice");
        EXPECT_EQ(EMChatViewCell::cellIdentifierForMessageModel(model), c.identifier);
        // The cell made for it has the bubble of the kind and, on the own side only, the status views.
        auto cell = EMChatViewCell::initWithMessageModel(model, c.identifier);
        cell->setMessageModel(model);
        EXPECT_EQ(cell->reuseIdentifier(), c.identifier);
        // Indexed by the type itself, so the order must follow the type numbers. Slot 0 is a
        // filler that the range check below keeps from being read.
        const char* bubbleClass[] = {nullptr, "EMChatTextBubbleView", "EMChatImageBubbleView",
                                     "EMChatVideoBubbleView", "EMChatLocationBubbleView", "EMChatAudioBubbleView"};
        if (c.type >= 1 && c.type <= 5) {
            ASSERT_TRUE(cell->bubbleView());
            EXPECT_EQ(kit::TestDriver::classNameOf(*cell->bubbleView()), bubbleClass[c.type]);
            EXPECT_EQ(cell->bubbleView()->superview(), cell->contentView());
        } else {
            EXPECT_FALSE(cell->bubbleView());
        }
        EXPECT_EQ(cell->activityView() != nullptr, c.own);
        EXPECT_EQ(cell->retryButton() != nullptr, c.own);
        EXPECT_EQ(cell->activtiy() != nullptr, c.own);
        // Holds for both sides and also for the cells without a bubble.
        EXPECT_TRUE(cell->canBecomeFirstResponder());
    }
    EXPECT_EQ(std::string(EMChatTimeCell::kIdentifier), "MessageCellTime");
}

// The rule under test: take the bubble's height without its fraction, raise it to at least 50, or
// 80 for a received group message that needs room for a nick, then add 8. A received group voice
// message goes 41, 80, 88; the same message sent by the user goes 41, 50, 58.
TEST_F(ChatCellTest, RowHeights) {
    auto& table = *controller->tableView();
    auto image = [](double w, double h, bool own, bool group) {
        auto m = chatModel(2, own, "alice", group);
        m->size = {w, h};
        return m;
    };
    struct Case {
        const char* what;
        MessageModelPtr model;
        double height;
    };
    // The picture heights fit a longer side scaled to 120 points, plus 16. For 640x481 that is 481
    // * 120 / 640 = 90.19, + 16 = 106.19, cut to 106, + 8 = 114. For 640x487 it is 91.31 + 16 =
    // 107.31, cut to 107, + 8 = 115. Rounding up instead of cutting would give 115 and 116.
    const std::vector<Case> cases = {
        {"received voice, one-to-one: 41 -> least 50, + 8", chatModel(5, false, "alice"), 58},
        {"received voice, group: 41 -> least 80, + 8", chatModel(5, false, "alice", true), 88},
        {"own voice, group: the own side has no nick, least 50", chatModel(5, true, "me", true), 58},
        {"received image 640x480: 106 + 8", image(640, 480, false, false), 114},
        {"received image 640x480, group: 106 -> 80 is less, 114", image(640, 480, false, true), 114},
        {"own image 480x640: 136 + 8", image(480, 640, true, false), 144},
        {"image 640x481: 106.19 loses its fraction, 114", image(640, 481, false, false), 114},
        {"image 640x487: 107.3 loses its fraction, 115", image(640, 487, true, false), 115},
        {"location: 111 + 8", chatModel(4, false, "alice"), 119},
        {"a kind without bubble: 40 -> 50 + 8", chatModel(0, true, "me"), 58},
        {"a kind without bubble in a group: 88", chatModel(7, false, "alice", true), 88},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(EMChatViewCell::tableViewHeightForRow(table, {0, 0}, c.model), c.height);
    }
    // Text: the measured height without its fraction, plus 8.
    auto text = chatModel(1, false, "alice");
    // Long enough to wrap over many lines, with Latin and Chinese characters mixed, so that the
    // measured height decides the row and not the least height.
    text->content = std::string(300, 'x') + " 一二三四五六七八九十";
    const double bubble = EMChatTextBubbleView::heightForBubbleWithObject(text);
    // Above 80 neither least height can take effect, so the next check really compares the
    // measured text.
    ASSERT_GT(bubble, 80);
    EXPECT_EQ(EMChatViewCell::tableViewHeightForRow(table, {0, 0}, text), std::trunc(bubble) + 8);
    // The base class leaves the bubble out of account: it answers 48 for a text whose cell row is
    // at least 88 high.
    EXPECT_EQ(EMChatViewBaseCell::tableViewHeightForRow(table, {0, 0}, text), 48);

    // The table asks the same through its delegate, and a time row is 40.
    controller->dictNicks = EMUserInfoLoader::NickDictionary{};
    show({std::string("10:05"), text, chatModel(5, false, "alice", true)});
    EXPECT_EQ(table.rectForRow({0, 0}).height(), 40);
    EXPECT_EQ(table.rectForRow({0, 1}).height(), std::trunc(bubble) + 8);
    EXPECT_EQ(table.rectForRow({0, 2}).height(), 88);
}

// Where head, nick, bubble and status sit in a 320-point row, and the status by delivery state.
TEST_F(ChatCellTest, RowLayoutAndDeliveryStates) {
    std::vector<chattest::ChatRow> rows;
    // Makes ten rows, a received one and an own one for each kind in turn, so even rows are
    // received and odd rows are own.
    for (int type : {1, 2, 3, 4, 5})
        for (bool own : {false, true}) {
            auto m = chatModel(type, own, own ? "me" : "alice", true);
            // The fields of all the kinds are filled on every model, which saves a branch per
            // type; the layout checks below are the same for each kind.
            m->content = "Hello";
            m->size = {640, 480};
            m->time = 9;
            m->address = "北京";
            rows.push_back(m);
        }
    // Must come before show, since the cells made there take the dictionary from the controller at
    // that moment.
    controller->dictNicks = EMUserInfoLoader::NickDictionary{{"alice", "Alice"}};
    show(rows);
    for (int row = 0; row < int(rows.size()); ++row) {
        // Ten rows may not fit the window at once, so each is brought into view before its cell is
        // asked for.
        ASSERT_TRUE(driver->scrollRowIntoView(*controller->tableView(), {0, row}));
        auto cell = cellAt(row);
        ASSERT_TRUE(cell);
        const auto& m = cell->messageModel();
        SCOPED_TRACE(cell->reuseIdentifier());
        // Heads are 40 wide with a margin of 5 to the row's edge: an own head runs from 275 to
        // 315, a received one from 5 to 45.
        const double headX = m->isSender ? 320 - 45 : 5;
        EXPECT_EQ(cell->headImageView()->frame(), kit::Rect(headX, 8, 40, 40));
        EXPECT_EQ(cell->headImageView()->layer().cornerRadius(), 3);
        // The nick sits directly under the head, 8 + 40 = 48, and ends at 78, which is inside the
        // 88-point least height of a received group row.
        EXPECT_EQ(cell->nameLabel()->frame(), kit::Rect(headX, 48, 40, 30));
        const kit::Rect bubble = cell->bubbleView()->frame();
        EXPECT_EQ(bubble.minY(), 8);
        // The bubble keeps 5 points from the head on either side. A received one starts at 5 + 40
        // + 5 = 50; an own one ends at 275 - 5 = 270, so a bubble 141 wide starts at 129.
        EXPECT_EQ(bubble.minX(), m->isSender ? headX - bubble.width() - 5 : 50);
        // The cell must give the bubble the size it asks for, neither stretched nor cut to the
        // row.
        EXPECT_EQ(bubble.size, cell->bubbleView()->sizeThatFits({}));
        if (m->isSender) {
            // The status box is 20 by 20, ends 5 points before the bubble and is centred on its
            // height. Beside a bubble 106 high, its top is 8 + 53 - 10 = 51.
            EXPECT_EQ(cell->activityView()->frame(),
                      kit::Rect(bubble.minX() - 25, 8 + bubble.height() / 2 - 10, 20, 20));
        }
    }

    // The delivery state, one own message after another in the same row.
    auto& table = *controller->tableView();
    // box is the activityView that holds both status views, spinner is its activtiy, and retry is
    // its button. The order of the states matters: the same row goes through them in turn, so a
    // flag left over from the state before would show.
    struct State {
        int status;
        bool box, spinner, animating, retry;
    };
    const std::vector<State> states = {
        {1, true, true, true, false},  // sending
        {3, true, false, false, true},  // failed
        {1, true, true, true, false},  // resent
        {2, false, false, false, false},  // delivered (the button behind the hidden box is left as it was)
    };
    auto own = chatModel(1, true, "me");
    own->content = "on its way";
    // The ten rows above already made a text cell for the own side. Counting from zero here lets
    // the last check of this test prove that this row and its reloads took cells from the reuse
    // queue.
    controller->cellsMade = 0;
    show({own});
    for (const auto& s : states) {
        SCOPED_TRACE(s.status);
        // A new state comes as a new model for the row, and the row is reloaded.
        auto next = std::make_shared<MessageModel>(*own);
        next->status = s.status;
        // The row is swapped before the reload, which reads it again through cellForRow.
        controller->rows[0] = next;
        table.reloadRows({{0, 0}}, kit::TableViewRowAnimation::None);
        ASSERT_TRUE(driver->scrollRowIntoView(table, {0, 0}));
        auto cell = cellAt(0);
        ASSERT_TRUE(cell);
        EXPECT_EQ(!cell->activityView()->isHidden(), s.box);
        EXPECT_EQ(cell->activtiy()->isAnimating(), s.animating);
        // A hidden box takes its children off the screen whatever their own flags say, so in the
        // delivered state only the button's visibility is checked and not its flag.
        if (s.box) {
            EXPECT_EQ(!cell->activtiy()->isHidden(), s.spinner);
            EXPECT_EQ(!cell->retryButton()->isHidden(), s.retry);
            EXPECT_EQ(driver->isVisible(*cell->retryButton()), s.retry);
        } else {
            EXPECT_FALSE(driver->isVisible(*cell->retryButton()));
        }
    }
    EXPECT_EQ(controller->cellsMade, 0);
}

// Taps on a bubble, a head image and a resend button reach the controller as
// router events through the cell and the table.
TEST_F(ChatCellTest, TapsClimbThroughCellAndTableToTheController) {
    // The order in show fixes the row numbers used by the cases: text 0, image 1, video 2, voice
    // 3, location 4, failed 5. A model added in between would shift them.
    auto text = chatModel(1, false, "alice");
    text->content = "see www.example.org";
    auto image = chatModel(2, true, "me");
    image->size = {640, 480};
    auto video = chatModel(3, false, "alice");
    video->size = {480, 640};
    auto voice = chatModel(5, true, "me");
    voice->time = 3;
    auto location = chatModel(4, false, "alice");
    location->address = "上海";
    auto failed = chatModel(1, true, "me");
    failed->content = "failed";
    // The failed state is what brings up the resend button that the last case taps.
    failed->status = 3;
    show({text, image, video, voice, location, failed});
    auto& table = *controller->tableView();

    struct Case {
        const char* what;
        int row;
        std::function<kit::Point(EMChatViewCell&)> where;  // in the window
        const char* event;
    };
    // Takes fractions of the bubble's size, so the tap points follow the bubble when its measures
    // change: 0.5 down a bubble 106 high is 53 points. The result is in window coordinates,
    // because the driver taps the window.
    auto bubbleAt = [](double fx, double fy) {
        return [fx, fy](EMChatViewCell& cell) {
            const auto& b = *cell.bubbleView();
            return b.convertPointToWindow({b.bounds().width() * fx, b.bounds().height() * fy});
        };
    };
    // The address ends the text, so a point 10 in from the label's right edge lies on the link.
    // The cast relies on this being used with row 0, whose type 1 gets a text bubble.
    auto textLink = [](EMChatViewCell& cell) {
        auto& b = static_cast<EMChatTextBubbleView&>(*cell.bubbleView());
        const kit::Rect l = b.textLabel()->frame();
        return b.convertPointToWindow({l.maxX() - 10, l.midY()});
    };
    // The middle of the 40-point head.
    auto head = [](EMChatViewCell& cell) { return cell.headImageView()->convertPointToWindow({20, 20}); };
    auto retry = [](EMChatViewCell& cell) { return cell.retryButton()->convertPointToWindow({10, 10}); };
    // The two video cases hit one bubble at different points and must give different events: the
    // play button in the middle has its own, and the picture around it sends the same one as an
    // image bubble. Heads are tapped on both sides.
    const std::vector<Case> cases = {
        {"text link", 0, textLink, kRouterEventTextURLTapEventName},
        {"image", 1, bubbleAt(0.3, 0.5), kRouterEventImageBubbleTapEventName},
        {"video beside its button", 2, bubbleAt(0.3, 0.15), kRouterEventImageBubbleTapEventName},
        {"video's play button", 2, bubbleAt(0.5, 0.5), kRouterEventChatCellVideoTapEventName},
        {"voice", 3, bubbleAt(0.5, 0.5), kRouterEventAudioBubbleTapEventName},
        {"location", 4, bubbleAt(0.5, 0.3), kRouterEventLocationBubbleTapEventName},
        {"head image", 4, head, kRouterEventChatHeadImageTapEventName},
        {"own head image", 1, head, kRouterEventChatHeadImageTapEventName},
        {"resend button", 5, retry, kResendButtonTapEventName},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(driver->scrollRowIntoView(table, {0, c.row}));
        auto cell = cellAt(c.row);
        ASSERT_TRUE(cell);
        // Emptied for each case, so that exactly one event means one tap was handled once, and not
        // by the bubble and something above it as well.
        controller->events.clear();
        driver->tapAt(c.where(*cell));
        ASSERT_EQ(controller->events.size(), 1u);
        const auto& e = controller->events[0];
        EXPECT_EQ(e.name, c.event);
        // The resend event carries the cell, from which the controller can get the message; the
        // other events carry the model itself.
        if (e.name == kResendButtonTapEventName) {
            EXPECT_EQ(e.cell, cell);
            EXPECT_FALSE(e.message);
        } else {
            // Compares pointers: the event must hand on the row's own model and not a copy with
            // equal fields.
            EXPECT_EQ(e.message, std::get<MessageModelPtr>(controller->rows[c.row]));
        }
    }
    // A tap beside the bubble, in the row's empty part, sends nothing.
    controller->events.clear();
    auto cell = cellAt(4);
    // Row 4 is a received location, with its head at 5 to 45 and its bubble starting at 50 and 116
    // wide, so x = 300 is clear of both.
    driver->tapAt(cell->contentView()->convertPointToWindow({300, 20}));
    EXPECT_TRUE(controller->events.empty());
}

// Group chats with the nick dictionary: the nick of each sender, an empty label
// for a sender without one (or with the stored "null"), never the previous
// sender's; heads from the disk cache, else the default head.
TEST_F(ChatCellTest, GroupNicksAndHeadsFromTheDictionaryAndTheCache) {
    // The 4-pixel width is the mark by which the checks below tell the cached head from the
    // default one.
    auto aliceHead = kit::Image::fromPixels(kit::Image::Bytes(4 * 4 * 4, 90), 4, 4);
    MyCache::currentCache()->setImage(aliceHead, "alice");
    // The head is looked up when a model is set, so the cache's file work has to be finished
    // before the first case.
    MyCache::currentCache()->waitForFileWork();
    const EMUserInfoLoader::NickDictionary nicks = {{"alice", "爱丽丝"}, {"bob", "null"}, {"me", "我自己"}};
    // One cell serves all the cases, as a reused cell does in the table. A nick or head left from
    // the case before would therefore be seen.
    auto cell = EMChatViewCell::initWithMessageModel(chatModel(5, false, "alice", true), "MessageCellReceiverAudio");
    // The dictionary goes in before the first model, in the same order as the table controller
    // does it.
    cell->setDictNicks(nicks);
    window->addSubview(cell);
    cell->setFrame(kit::Rect(0, 100, 320, 88));
    struct Case {
        const char* what;
        MessageModelPtr model;
        const char* nick;
        bool labelShown;
        bool cachedHead;
    };
    // A sender with no entry, or with the stored "null", is shown by user name: "carol" and "bob".
    // Alice comes back after bob to show that his values do not stick. The last case is alice too,
    // with a cached head, yet a one-to-one message gets the default head.
    const std::vector<Case> cases = {
        {"alice with her nick and head", chatModel(5, false, "alice", true), "爱丽丝", true, true},
        {"bob's nick is stored as null", chatModel(5, false, "bob", true), "bob", true, false},
        {"alice again", chatModel(5, false, "alice", true), "爱丽丝", true, true},
        {"carol has no nick", chatModel(5, false, "carol", true), "carol", true, false},
        {"a one-to-one message hides the label", chatModel(5, false, "alice", false), nullptr, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cell->setMessageModel(c.model);
        window->layoutIfNeeded();
        EXPECT_EQ(!cell->nameLabel()->isHidden(), c.labelShown);
        // The one-to-one case has no nick to compare; the label is hidden there and its text does
        // not matter.
        if (c.nick) {
            EXPECT_EQ(cell->nameLabel()->text(), c.nick);
        }
        auto head = cell->headImageView()->image();
        ASSERT_TRUE(head);
        if (c.cachedHead) {
            EXPECT_EQ(head->pixelWidth(), 4);
        } else {
            EXPECT_NE(head->pixelWidth(), 4);
            EXPECT_NE(head->name().find("chatListCellHead"), std::string::npos);
        }
    }
    // The user's own group messages carry no nick under the head.
    auto own = EMChatViewCell::initWithMessageModel(chatModel(5, true, "me", true), "MessageCellSenderAudio");
    own->setDictNicks(nicks);
    own->setMessageModel(chatModel(5, true, "me", true));
    EXPECT_TRUE(own->nameLabel()->isHidden());
}

}  // namespace
