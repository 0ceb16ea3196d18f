// Two hundred messages of mixed kinds from several group members, scrolled
// through a table by drags and flicks: every visible cell shows its own
// message, sender nick and head, as the user-info loader gets them from the
// platform simulator; a nick answer that comes after its cell was reused for
// another sender is dropped, and until a sender's answer comes the row shows
// the user name and the default head.
#include <filesystem>
#include <map>
#include <memory>
#include <set>

#include "VyrSDK/MessagingService/EMUserInfoLoader.h"
#include "app/core/MyCache.h"
#include "VyrSDK/MessagingService/UI/conversations/ChatThumbnails.h"
#include "VyrSDK/VyrService/Internal/PlatformClient.h"
#include "VyrSDK/MessagingService/UI/conversations/EMChatAudioBubbleView.h"
#include "VyrSDK/MessagingService/UI/conversations/EMChatImageBubbleView.h"
#include "VyrSDK/MessagingService/UI/conversations/EMChatLocationBubbleView.h"
#include "VyrSDK/MessagingService/UI/conversations/EMChatTextBubbleView.h"
#include "platform/kit/text/Base64.h"
#include "tests/VyrSDK/MessagingService/UI/conversations/ChatCellFixture.h"
#include "tests/support/platform/PlatformWorld.h"
#include "tests/support/platform/SimTestData.h"
#include "tests/support/TempFolder.h"

namespace {

using chattest::chatModel;

std::shared_ptr<kit::Image> scrollTestHead(int width) {
    return kit::Image::fromPixels(kit::Image::Bytes(size_t(width) * 4, 120), width, 1);
}

class ChatCellScrollTest : public chattest::ChatCellFixture {
protected:
    void SetUp() override {
        ChatCellFixture::SetUp();
        auto data = SdkTestData();
        data.profiles = {{"im_alice", "爱丽丝", kit::base64Encode(scrollTestHead(2)->pngData())},
                         {"im_bob", "Bob", ""},
                         {"im_carol", "Carol", kit::base64Encode(scrollTestHead(3)->pngData())},
                         {"im_dave", "null", ""}};
        ASSERT_NO_FATAL_FAILURE(sims.start(data));
        ASSERT_EQ(sims.signIn("alice"), 0);
        EMUserInfoLoader::sharedInstance()->setBatchPause(0.01);
    }
    void TearDown() override {
        window->setRootViewController(nullptr);
        platform->release();  // a test that failed early may still hold an answer
        EMUserInfoLoader::sharedInstance()->waitUntilIdle();
        ASSERT_TRUE(vyrtest::drainMain());
        PlatformClient::Instance().SetExchangeDeadlineMs(0);
        sims.stop();
        ChatCellFixture::TearDown();
    }
    // The loader's fetches have run and their answers reached the cells, and so have the thumbnails.
    // What the loader learnt is in the cache's files too, so a row shown later is answered from them.
    void settleLoader() {
        EMUserInfoLoader::sharedInstance()->waitUntilIdle();
        ASSERT_TRUE(vyrtest::drainMain());
        MyCache::currentCache()->waitForFileWork();
        ASSERT_TRUE(waitUntil([] { return ChatThumbnails::shared().idle(); }, 20));
    }
    // Every member but alice is known to the cache; the platform holds her answer back until
    // the test releases it (a held answer waits within the client's time-outs).
    void knowAllButAlice() {
        bool fetched = false;
        EMUserInfoLoader::sharedInstance()->fetchUserInfosWithUserNames(
            std::string("im_bob;im_carol;im_dave"), [&](bool ok, const auto&) { fetched = ok; });
        ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return fetched; }, 60));
        MyCache::currentCache()->waitForFileWork();
        PlatformClient::Instance().SetExchangeDeadlineMs(120000, 60000);
        platform->scriptMatching(402, "im_alice", sim::PlatformAction::of(sim::PlatformAction::Kind::Held));
    }

    // What a row of this sender must show.
    struct Expected {
        const char* nick;  // nullptr: the label is hidden (own messages)
        int headWidth;     // pixels of the cached head, 0 for the default head
        // The default head's name: the loader's answer, or the cell's placeholder until it comes.
        const char* defaultHead = EMUserInfoLoader::kDefaultHeadImage;
    };
    Expected expectedFor(const std::string& sender) const {
        // Until her answer comes: her user name and the default head.
        if (sender == "im_alice" && !aliceAnswered)
            return {"im_alice", 0, EMChatViewBaseCell::kHeadPlaceholderImage};
        if (sender == "im_alice") return {"爱丽丝", 2};
        if (sender == "im_bob") return {"Bob", 0};
        if (sender == "im_carol") return {"Carol", 3};
        if (sender == "im_dave") return {"im_dave", 0};  // the platform's nick is the text "null"
        return {nullptr, 0};
    }
    // Checks every visible message cell against its row; returns how many it checked.
    int checkVisibleCells() {
        auto& table = *controller->tableView();
        int checked = 0;
        for (const auto& indexPath : table.indexPathsForVisibleRows()) {
            const auto& row = controller->rows[size_t(indexPath.row)];
            auto cellView = table.cellForRow(indexPath);
            if (std::holds_alternative<std::string>(row)) {
                EXPECT_EQ(cellView->textLabel()->text(), std::get<std::string>(row));
                continue;
            }
            const auto& model = std::get<MessageModelPtr>(row);
            auto cell = std::dynamic_pointer_cast<EMChatViewCell>(cellView);
            SCOPED_TRACE("row " + std::to_string(indexPath.row) + " from " + model->username);
            if (!cell) {
                ADD_FAILURE() << "not a message cell";
                continue;
            }
            ++checked;
            EXPECT_EQ(cell->messageModel(), model);
            EXPECT_EQ(cell->reuseIdentifier(), EMChatViewCell::cellIdentifierForMessageModel(model));
            const Expected e = expectedFor(model->username);
            if (e.nick) {
                EXPECT_FALSE(cell->nameLabel()->isHidden());
                EXPECT_EQ(cell->nameLabel()->text(), e.nick);
            } else {
                EXPECT_TRUE(cell->nameLabel()->isHidden());
            }
            auto head = cell->headImageView()->image();
            if (!head) {
                ADD_FAILURE() << "no head";
            } else if (e.headWidth) {
                EXPECT_EQ(head->pixelWidth(), e.headWidth);
            } else if (e.nick) {
                EXPECT_EQ(head->name(), e.defaultHead);
            }
            // The bubble shows this message's content.
            auto bubble = cell->bubbleView();
            EXPECT_EQ(bubble->model(), model);
            switch (model->type) {
                case 1:
                    EXPECT_EQ(std::static_pointer_cast<EMChatTextBubbleView>(bubble)->textLabel()->text(),
                              model->content);
                    break;
                case 2:
                case 3: {
                    // Nothing while its thumbnail decodes, then the row's own picture, never another row's.
                    auto shown = std::static_pointer_cast<EMChatImageBubbleView>(bubble)->imageView()->image();
                    if (!shown && !ChatThumbnails::shared().idle()) break;
                    if (!shown) {
                        ADD_FAILURE() << "no picture once the thumbnails are decoded";
                        break;
                    }
                    EXPECT_EQ(shown->pixelWidth(), thumbnailWidths.at(model->thumbnailPath));
                    break;
                }
                case 4:
                    EXPECT_EQ(std::static_pointer_cast<EMChatLocationBubbleView>(bubble)->addressLabel()->text(),
                              model->address);
                    break;
                case 5:
                    EXPECT_EQ(std::static_pointer_cast<EMChatAudioBubbleView>(bubble)->timeLabel()->text(),
                              std::to_string(model->time) + "'");
                    break;
            }
            EXPECT_EQ(bubble->frame().size, bubble->sizeThatFits({}));
        }
        return checked;
    }

    std::map<std::string, int> thumbnailWidths;  // the files the rows show, by the width of their picture
    bool aliceAnswered = false;                  // the platform has let her answer go
    vyrtest::PlatformWorld sims;
    std::unique_ptr<sim::PlatformServer>& platform = sims.platform;
};

TEST_F(ChatCellScrollTest, TwoHundredMixedMessagesShowTheirOwnSenderWhileScrolled) {
    // Her nick comes when the test lets it, after the few drags below.
    ASSERT_NO_FATAL_FAILURE(knowAllButAlice());

    // Row 0 is alice's, the receiver texts after it come from the others, so
    // her cell is reused for someone else while her nick is on its way.
    const std::vector<std::string> senders = {"im_bob", "im_carol", "im_me", "im_dave", "im_alice"};
    std::vector<chattest::ChatRow> rows;
    auto first = chatModel(1, false, "im_alice", true);
    first->content = "first, from alice";
    rows.push_back(first);
    std::vector<std::string> pictures;
    vyrtest::TempFolder folder;
    for (int width : {5, 6}) {
        const auto path = folder / ("scroll-thumb-" + std::to_string(width) + ".png");
        ASSERT_TRUE(scrollTestHead(width)->writePNG(path));
        pictures.push_back(path);
        thumbnailWidths[path] = width;
    }
    for (int i = 1; rows.size() < 200; ++i) {
        if (i % 9 == 0) {
            rows.push_back("12:" + std::to_string(10 + i % 50));
            continue;
        }
        const std::string& sender = senders[size_t(i) % senders.size()];
        const int type = 1 + (i / 2) % 5;
        auto m = chatModel(type, sender == "im_me", sender, true);
        m->messageId = "m" + std::to_string(i);
        m->status = m->isSender ? 1 + i % 3 : 2;
        m->content = "message " + std::to_string(i) + std::string(size_t(i % 4) * 12, 'z');
        m->size = {double(100 + i), double(60 + (i * 37) % 200)};
        m->thumbnailPath = pictures[size_t(i + (m->isSender ? 1 : 0)) % 2];
        m->time = 1 + i % 60;
        m->address = "地址 " + std::to_string(i);
        rows.push_back(m);
    }
    controller->rows = rows;
    auto& table = *controller->tableView();
    table.reloadData();
    window->layoutIfNeeded();
    auto aliceCell = std::dynamic_pointer_cast<EMChatViewCell>(table.cellForRow({0, 0}));
    ASSERT_TRUE(aliceCell);
    // Until her nick comes, her user name.
    EXPECT_EQ(aliceCell->nameLabel()->text(), "im_alice");

    // Dragged up at once: her cell leaves the screen and comes back for another row.
    // (The finger lands on a cell that may be back in the pool when it lifts, so
    // the test looks at the offset rather than at where the finger landed.)
    const kit::Point middle = table.convertPointToWindow({160, table.contentOffset().y + 284});
    auto scrolled = [&](double before) { return table.contentOffset().y != before; };
    double before = 0;
    for (int i = 0; i < 6 && aliceCell->messageModel() == first; ++i) {
        before = table.contentOffset().y;
        driver->dragAt(middle, {0, -300});
        ASSERT_TRUE(scrolled(before));
    }
    ASSERT_NE(aliceCell->messageModel().get(), first.get()) << "the cell was not reused";
    ASSERT_FALSE(EMUserInfoLoader::sharedInstance()->cachedNicks()->count("im_alice"));
    const std::string reusedFor = aliceCell->messageModel()->username;
    ASSERT_NE(reusedFor, "im_alice");
    // Her rows on the screen now wait for her answer.
    EXPECT_GT(checkVisibleCells(), 3);
    platform->release();
    aliceAnswered = true;
    settleLoader();
    ASSERT_GE(platform->requests(402).size(), 2u);  // the batch and her late one
    EXPECT_EQ(aliceCell->nameLabel()->text(), expectedFor(reusedFor).nick);
    EXPECT_GT(checkVisibleCells(), 3);

    // Down to the end by drags and flicks, looking at every screen on the way.
    std::set<int> seen;
    const double bottom = table.contentSize().height - table.bounds().height();
    for (int step = 0; table.contentOffset().y < bottom - 1 && step < 200; ++step) {
        before = table.contentOffset().y;
        if (step % 3 == 2) {
            driver->flick(table, {0, -300});
            for (int i = 0; i < 40 && driver->isScrolling(); ++i) {
                driver->advance(0.05);
                checkVisibleCells();
            }
        } else {
            driver->dragAt(middle, {0, -250});
        }
        ASSERT_TRUE(scrolled(before));
        settleLoader();
        checkVisibleCells();
        for (const auto& ip : table.indexPathsForVisibleRows()) seen.insert(ip.row);
    }
    EXPECT_TRUE(seen.count(199));
    // And back up by the wheel, a few rows at a time.
    for (int step = 0; table.contentOffset().y > 0 && step < 200; ++step) {
        ASSERT_TRUE(driver->wheel(table, 0, -300));
        settleLoader();
        checkVisibleCells();
    }
    EXPECT_EQ(table.contentOffset().y, 0);
    // Cells were reused: a screenful per kind and side, not one per row.
    EXPECT_LT(controller->cellsMade, 60);
    // Each first sight of alice asked the platform; after her answer the cache answered.
    EXPECT_LT(platform->requests(402).size(), 10u);
}

// A cell that showed carol, with her head, is reused for alice while alice's answer is on its way:
// it shows alice's user name and the default head (the cell's placeholder), not carol's, until the
// answer comes.
TEST_F(ChatCellScrollTest, AReusedCellShowsTheDefaultHeadUntilItsSendersAnswerComes) {
    ASSERT_NO_FATAL_FAILURE(knowAllButAlice());
    auto carol = chatModel(1, false, "im_carol", true);
    carol->content = "from carol";
    auto alice = chatModel(1, false, "im_alice", true);
    alice->content = "from alice";
    // Time rows between them: carol's row leaves the screen before alice's comes, and no other
    // received text is shown, so alice's row takes carol's cell.
    std::vector<chattest::ChatRow> rows = {carol};
    for (int i = 0; i < 20; ++i) rows.push_back("12:" + std::to_string(10 + i));
    rows.push_back(alice);
    controller->rows = rows;
    auto& table = *controller->tableView();
    table.reloadData();
    window->layoutIfNeeded();
    const kit::IndexPath aliceRow{0, int(rows.size()) - 1};
    auto carolCell = std::dynamic_pointer_cast<EMChatViewCell>(table.cellForRow({0, 0}));
    ASSERT_TRUE(carolCell);
    ASSERT_TRUE(carolCell->headImageView()->image());
    EXPECT_EQ(carolCell->headImageView()->image()->pixelWidth(), 3);

    for (int i = 0; i < 20 && !table.cellForRow(aliceRow); ++i) ASSERT_TRUE(driver->wheel(table, 0, 200));
    ASSERT_EQ(table.cellForRow(aliceRow), carolCell) << "alice's row did not take carol's cell";
    ASSERT_EQ(carolCell->messageModel(), alice);
    ASSERT_FALSE(EMUserInfoLoader::sharedInstance()->cachedNicks()->count("im_alice"));
    EXPECT_EQ(checkVisibleCells(), 1);  // her user name and the default head

    platform->release();
    aliceAnswered = true;
    settleLoader();
    EXPECT_EQ(carolCell->nameLabel()->text(), "爱丽丝");
    ASSERT_TRUE(carolCell->headImageView()->image());
    EXPECT_EQ(carolCell->headImageView()->image()->pixelWidth(), 2);
    EXPECT_EQ(checkVisibleCells(), 1);
}

}  // namespace
