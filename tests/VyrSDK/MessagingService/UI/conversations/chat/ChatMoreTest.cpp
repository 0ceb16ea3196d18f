// The chat screen's more panel end to end: what its buttons send (a picture
// from the library or the camera, a recorded or chosen video made an H.264
// MP4, the device's position) arrives at the other side and opens there; a
// failed export sends nothing; a video still converting when the person leaves
// goes out all the same (or tells its failure), and its answer ends on the main
// thread; the call button opens the call screen; links in texts reach the opener
// only as web and mail addresses. Two real clients through the messaging
// server; the screens are driven through their window.
#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "VyrSDK/MessagingService/UI/conversations/chat/ChatMediaSender.h"
#include "VyrSDK/MessagingService/UI/conversations/chat/ChatViewController.h"
#include "VyrSDK/MessagingService/UI/conversations/EMChatTextBubbleView.h"
#include "VyrSDK/MessagingService/UI/conversations/EMChatViewCell.h"
#include "VyrSDK/MessagingService/UI/media/CallViewController.h"
#include "VyrSDK/MessagingService/UI/media/LocationViewController.h"
#include "VyrSDK/MessagingService/UI/media/MessageReadManager.h"
#include "platform/kit/location/LocationManager.h"
#include "platform/kit/ui/Application.h"
#include "platform/kit/ui/BarButtonItem.h"
#include "platform/kit/ui/DesktopServices.h"
#include "platform/kit/ui/ImagePickerController.h"
#include "platform/kit/ui/NavigationController.h"
#include "platform/kit/ui/NavigationItem.h"
#include "platform/kit/ui/ProgressOverlay.h"
#include "tests/VyrSDK/MessagingService/ChatWindowTest.h"
#include "tests/support/EndTrace.h"
#include "tests/support/media/MediaFixtures.h"
#include "tests/support/media/MovieFixture.h"
#include "tests/platform/kit/media/Mp4Facts.h"

namespace im::test {
namespace {

// The desktop's opener as the window installs it, noting what it is handed.
class NotingLauncher : public kit::UrlLauncher {
public:
    bool launch(const std::string& url) override {
        launched.push_back(url);
        return true;
    }
    std::vector<std::string> launched;
};

class ChatMoreTest : public ChatStackTest {
protected:
    void SetUp() override {
        ChatWindowTest::SetUp();
        // The test camera, standing still: the same picture every time.
        setenv("VYR_CAMERA", "still:VYR", 1);
        kit::ImagePickerController::setCameraAvailable(true);
        kit::ImagePickerController::setRecordingFolder((root_ / "recordings").string());
        chooser = std::make_shared<kit::ScriptedFileChooser>();
        kit::ImagePickerController::setFileChooser(chooser);
        showStack();
    }
    void TearDown() override {
        ChatMediaSender::setExporter(nullptr);
        kit::LocationManager::setPosition(std::nullopt);
        kit::ImagePickerController::setFileChooser(nullptr);
        kit::ImagePickerController::setCameraAvailable(false);
        kit::ImagePickerController::setRecordingFolder("");
        kit::Application::shared().setUrlLauncher(nullptr);
        unsetenv("VYR_CAMERA");
        if (auto call = CallViewController::shareController(); call->status() != CallViewController::Idle)
            call->hangupAction();
        dropStack();
        ChatWindowTest::TearDown();
    }
    // A button of the more panel, opened first when it is not showing.
    bool tapMore(std::shared_ptr<kit::Button> (DXChatBarMoreView::*button)() const) {
        // Whatever the last button presented has gone first.
        if (!waitUntil([&] {
                driver->advance(0.1);
                return !nav->presentedViewController();
            }))
            return false;
        auto panel = chat->moreView();
        if (!driver->isVisible(*panel)) {
            if (!driver->tap(*chat->chatToolBar()->moreButton())) return false;
            driver->advance(0.5);
        }
        auto b = ((*panel).*button)();
        return b && driver->tap(*b);
    }
    // The picker on screen, once its camera has shown a picture.
    std::shared_ptr<kit::ImagePickerController> cameraOnScreen() {
        std::shared_ptr<kit::ImagePickerController> picker;
        const bool ok = waitUntil([&] {
            driver->pump();
            picker = kit::ImagePickerController::waitingPicker();
            return picker && picker->picturesShown() > 0;
        });
        return ok ? picker : nullptr;
    }
    bool hintShown(const std::string& text) {
        for (auto& o : driver->overlays())
            if (o->labelText() == text && o->superview()) return true;
        return false;
    }
    // The chat's own waiting overlay showing `text` over its view.
    bool waitShown(const std::string& text) {
        for (auto& o : driver->overlays())
            if (o->labelText() == text && o->isShowing() && o->isDescendantOf(chat->view().get())) return true;
        return false;
    }
    std::shared_ptr<EMChatViewCell> cellOfRow(size_t i) {
        if (!driver->scrollRowIntoView(*chat->tableView(), {0, int(i)})) return nullptr;
        return std::dynamic_pointer_cast<EMChatViewCell>(chat->tableView()->cellForRow({0, int(i)}));
    }
    // The rows showing messages of `type`, in order.
    std::vector<size_t> rowsOfType(int type) const {
        std::vector<size_t> rows;
        for (size_t i = 0; i < chat->dataSource().size(); ++i)
            if (!chat->dataSource()[i].isTime() && chat->dataSource()[i].model->type == type) rows.push_back(i);
        return rows;
    }
    std::vector<std::string> recordings() const {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(root_ / "recordings", ec)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // The picture viewer, opened by a tap on the picture of `row`, shows a picture of that size.
    void openPictureAt(size_t row, kit::Size size) {
        auto cell = cellOfRow(row);
        ASSERT_TRUE(cell);
        ASSERT_TRUE(driver->tap(*cell->bubbleView()));
        auto manager = MessageReadManager::defaultManager();
        ASSERT_TRUE(waitUntil([&] {
            driver->pump();
            auto browser = manager->photoBrowser();
            return browser && browser->shownImage() && nav->presentedViewController();
        }));
        EXPECT_EQ(manager->photoBrowser()->shownImage()->size(), size);
        ASSERT_TRUE(driver->tapText("完成"));
        ASSERT_TRUE(waitUntil([&] { return !nav->presentedViewController(); }));
    }
    // The video attachment as the receiver has it, downloaded.
    std::string receivedVideo(Peer& to, const MessagePtr& message) {
        std::string path;
        bool done = false;
        to.client->fetchAttachment(message, [&](const MessagePtr& m, const OptError& error) {
            auto body = m ? std::dynamic_pointer_cast<VideoBody>(m->firstBody()) : nullptr;
            if (!error && body) path = body->localPath();
            done = true;
        });
        EXPECT_TRUE(waitUntil([&] { return done; }));
        return path;
    }
    static void expectNetworkMp4(const std::string& path) {
        auto facts = kit::test::probeMp4(path);
        ASSERT_TRUE(facts) << path;
        EXPECT_EQ(facts->codec, "h264");
        EXPECT_TRUE(facts->moovBeforeMdat()) << testing::PrintToString(facts->boxes);
    }

    std::shared_ptr<kit::ScriptedFileChooser> chooser;
};

TEST_F(ChatMoreTest, PicturesFromTheLibraryAndTheCameraArriveAndOpenFullScreen) {
    Peer& alice = signIn("alice");
    Peer& bob = signIn("bob");
    const std::string chosen = (root_ / "chosen picture.png").string();
    auto png = kit::Image::fromPixels(makePicture(500, 300).rgba, 500, 300)->pngData();
    std::ofstream(chosen, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    openChat(alice, "bob");

    // The library: the file chooser's picture goes out as soon as it is chosen.
    chooser->answer(chosen);
    ASSERT_TRUE(tapMore(&DXChatBarMoreView::photoButton));
    ASSERT_TRUE(waitUntil([&] { return bob.log->received.size() == 1; }));
    EXPECT_EQ(chooser->requests(), 1);
    // The camera: its picture as the shutter is pressed.
    ASSERT_TRUE(tapMore(&DXChatBarMoreView::takePicButton));
    auto picker = cameraOnScreen();
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->sourceType(), kit::ImagePickerSourceType::Camera);
    ASSERT_TRUE(driver->tapText("拍照"));
    ASSERT_TRUE(waitUntil([&] { return bob.log->received.size() == 2; }));
    ASSERT_TRUE(waitUntil([&] { return !nav->presentedViewController() && alice.log->sent.size() == 2; }));
    // Both rows at alice's (the screen may add the second after the event), both
    // named and encoded as every picture is.
    EXPECT_TRUE(waitUntil([&] { return rowsOfType(2).size() == 2; })) << rowsOfType(2).size() << " rows";
    const kit::Size sizes[] = {{500, 300}, {640, 480}};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        auto sent = std::dynamic_pointer_cast<ImageBody>(alice.log->sent[i]->firstBody());
        ASSERT_TRUE(sent);
        EXPECT_EQ(sent->displayName(), "image.jpg");
        EXPECT_DOUBLE_EQ(sent->quality(), 0.6);
        auto got = std::dynamic_pointer_cast<ImageBody>(bob.log->received[i]->firstBody());
        ASSERT_TRUE(got);
        EXPECT_EQ(got->size(), (Size{sizes[i].width, sizes[i].height}));
    }

    // Bob has both thumbnails, and each opens full screen after its download.
    openChat(bob, "alice");
    ASSERT_TRUE(waitUntil([&] {
        int n = 0;
        for (auto r : rowsOfType(2)) n += chat->dataSource()[r].model->thumbnailPath.empty() ? 0 : 1;
        return n == 2;
    }));
    const auto rows = rowsOfType(2);
    openPictureAt(rows[0], sizes[0]);
    openPictureAt(rows[1], sizes[1]);
}

TEST_F(ChatMoreTest, RecordedAndChosenVideosGoOutAsH264Mp4sThatArrive) {
    Peer& alice = signIn("alice");
    Peer& bob = signIn("bob");
    const std::string chosen = (root_ / "holiday.mp4").string();
    ASSERT_TRUE(writeTestVideo(chosen, 96, 64, 20));
    openChat(alice, "bob");

    // Recorded: about half a second of the camera.
    ASSERT_TRUE(tapMore(&DXChatBarMoreView::videoButton));
    auto picker = cameraOnScreen();
    ASSERT_TRUE(picker);
    ASSERT_TRUE(driver->tapText("录像"));
    EXPECT_TRUE(picker->isRecording());
    const int before = picker->picturesShown();
    ASSERT_TRUE(waitUntil([&] { return picker->picturesShown() >= before + 5; }));
    ASSERT_TRUE(driver->tapText("停止"));
    ASSERT_TRUE(waitUntil([&] { return bob.log->received.size() == 1; }, 120));

    // Chosen: the desktop's file, copied for the picker; the person's own file stays.
    chooser->answer(chosen);
    ASSERT_TRUE(tapMore(&DXChatBarMoreView::videoButton));
    ASSERT_TRUE(cameraOnScreen());
    ASSERT_TRUE(driver->tapText("选择视频…"));
    ASSERT_TRUE(waitUntil([&] { return bob.log->received.size() == 2; }, 120));
    EXPECT_TRUE(fs::exists(chosen));
    EXPECT_EQ(chat->videosConverting(), 0);
    EXPECT_TRUE(waitUntil([&] { return rowsOfType(3).size() == 2; })) << rowsOfType(3).size() << " rows";

    // What went out are the MP4s alone: the recording and the copy are gone. The copy of the chosen
    // MP4 was converted beside itself under another name, not over itself.
    const auto left = recordings();
    ASSERT_EQ(left.size(), 2u) << testing::PrintToString(left);
    EXPECT_EQ(fs::path(left[0]).extension(), ".mp4");
    EXPECT_EQ(std::count_if(left.begin(), left.end(),
                            [](const std::string& n) { return n.ends_with(".export.mp4"); }),
              1);
    const kit::Size sizes[] = {{640, 480}, {96, 64}};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        auto sent = std::dynamic_pointer_cast<VideoBody>(alice.log->sent.at(i)->firstBody());
        ASSERT_TRUE(sent);
        EXPECT_EQ(sent->displayName(), "video.mp4");
        expectNetworkMp4(sent->localPath());
        // Bob's copy: the same kind of file, and its first picture as the thumbnail.
        auto got = std::dynamic_pointer_cast<VideoBody>(bob.log->received[i]->firstBody());
        ASSERT_TRUE(got);
        EXPECT_EQ(got->size(), (Size{sizes[i].width, sizes[i].height}));
        const std::string path = receivedVideo(bob, bob.log->received[i]);
        ASSERT_FALSE(path.empty());
        expectNetworkMp4(path);
        auto facts = kit::test::probeMp4(path);
        EXPECT_EQ(facts->width, int(sizes[i].width));
    }
    EXPECT_GT(kit::test::probeMp4(std::dynamic_pointer_cast<VideoBody>(alice.log->sent[0]->firstBody())->localPath())
                  ->duration,
              0.1);
    openChat(bob, "alice");
    ASSERT_TRUE(waitUntil([&] {
        auto rows = rowsOfType(3);
        return rows.size() == 2 && !chat->dataSource()[rows[0]].model->thumbnailPath.empty() &&
               !chat->dataSource()[rows[1]].model->thumbnailPath.empty();
    }));
}

TEST_F(ChatMoreTest, AFailedExportKeepsTheRecordingSaysSoAndSendsNothing) {
    Peer& alice = signIn("alice");
    Peer& bob = signIn("bob");
    const std::string chosen = (root_ / "broken.mov").string();
    std::ofstream(chosen, std::ios::binary) << std::string(10000, 'x');
    openChat(alice, "bob");
    chooser->answer(chosen);
    ASSERT_TRUE(tapMore(&DXChatBarMoreView::videoButton));
    ASSERT_TRUE(cameraOnScreen());
    ASSERT_TRUE(driver->tapText("选择视频…"));
    ASSERT_TRUE(waitUntil([&] { return hintShown("视频转换失败"); }, 120));
    EXPECT_EQ(chat->videosConverting(), 0);
    EXPECT_TRUE(waitUntil([&] {
        driver->advance(0.1);
        return !nav->presentedViewController();
    }));
    // The picker's file is still there, with nothing made beside it; no row, no message.
    const auto left = recordings();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(fs::path(left[0]).extension(), ".mov");
    EXPECT_EQ(fs::file_size(root_ / "recordings" / left[0]), 10000u);
    sentinel(alice, bob);
    EXPECT_TRUE(rowsOfType(3).empty());
    for (const auto& m : alice.log->sent) EXPECT_NE(m->firstBody()->type(), BodyType::Video);
    EXPECT_TRUE(bob.log->received.empty());
}

// A picked video shows that it is converting; the person goes back while it is. A finished
// MP4 still goes out and its conversation (its first message) stays in the list; a failed
// export is told, keeps the recording and sends nothing, and the empty conversation goes as
// leaving an empty chat makes it go.
TEST_F(ChatMoreTest, AVideoConvertingWhenThePersonLeavesStillGoesOutOrTellsItsFailure) {
    struct Case {
        const char* name;
        const char* to;
        bool video;
    };
    const Case cases[] = {{"a video", "bob", true}, {"a file that is no video", "carol", false}};
    Peer& alice = signIn("alice");
    Peer& bob = signIn("bob");
    Peer& carol = signIn("carol");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Peer& to = c.video ? bob : carol;
        const std::string chosen = (root_ / (std::string(c.to) + (c.video ? ".mp4" : ".mov"))).string();
        if (c.video)
            ASSERT_TRUE(writeTestVideo(chosen, 96, 64, 20));
        else
            std::ofstream(chosen, std::ios::binary) << std::string(10000, 'x');
        fs::remove_all(root_ / "recordings");
        kit::test::HeldMovieExport held;
        ChatMediaSender::setExporter(held.exporter());
        openChat(alice, c.to);
        chooser->answer(chosen);
        ASSERT_TRUE(tapMore(&DXChatBarMoreView::videoButton));
        ASSERT_TRUE(cameraOnScreen());
        ASSERT_TRUE(driver->tapText("选择视频…"));
        ASSERT_TRUE(waitUntil([&] {
            driver->advance(0.1);
            return !nav->presentedViewController() && waitShown(ChatMediaSender::kConvertingText);
        }));
        EXPECT_EQ(chat->videosConverting(), 1);

        // Back to the list while the export runs: the screen goes, its conversation stays.
        ASSERT_TRUE(driver->tap(*driver->findByAccessibilityLabel("back")));
        ASSERT_TRUE(waitUntil([&] {
            driver->advance(0.1);
            return nav->topViewController() == root;
        }));
        std::weak_ptr<ChatViewController> gone = chat;
        chat.reset();
        ASSERT_TRUE(waitUntil([&] {
            driver->advance(0.1);
            return gone.expired();
        }));
        auto listed = [&] {
            for (const auto& conversation : alice.client->conversations())
                if (conversation->chatter() == c.to) return true;
            return false;
        };
        EXPECT_TRUE(listed());

        held.release();
        if (c.video) {
            ASSERT_TRUE(waitUntil([&] { return to.log->received.size() == 1; }, 60));
            auto got = std::dynamic_pointer_cast<VideoBody>(to.log->received[0]->firstBody());
            ASSERT_TRUE(got);
            EXPECT_EQ(got->size(), (Size{96, 64}));
            ASSERT_TRUE(waitUntil([&] { return alice.log->sent.size() == 1; }));
            EXPECT_EQ(alice.log->sent[0]->firstBody()->type(), BodyType::Video);
            EXPECT_TRUE(listed());
            auto conversation = alice.client->conversation(c.to, false);
            ASSERT_TRUE(conversation->latestMessage());
            EXPECT_EQ(conversation->latestMessage()->messageId(), alice.log->sent[0]->messageId());
            // Only the MP4 is left of the picker's copy.
            const auto left = recordings();
            ASSERT_EQ(left.size(), 1u) << testing::PrintToString(left);
            EXPECT_TRUE(left[0].ends_with(".export.mp4"));
        } else {
            ASSERT_TRUE(waitUntil([&] { return hintShown(ChatMediaSender::kConvertFailedText); }, 60));
            const auto left = recordings();
            ASSERT_EQ(left.size(), 1u) << testing::PrintToString(left);
            EXPECT_EQ(fs::path(left[0]).extension(), ".mov");
            EXPECT_EQ(fs::file_size(root_ / "recordings" / left[0]), 10000u);
            EXPECT_FALSE(listed());
            sentinel(alice, to);
            EXPECT_TRUE(to.log->received.empty());
        }
        alice.log->sent.clear();
        alice.log->sentErrors.clear();
    }
}

// A video's answer may hold the last reference to its sender, and with it the picker's
// screen: every copy of it is let go on the main thread, never on the export's thread,
// whether the export made the MP4 or failed.
TEST_F(ChatMoreTest, AVideosAnswerIsLetGoOnTheMainThread) {
    ChatMediaSender::setExporter([](const std::string& in, const std::string&, std::string* error) {
        if (in.ends_with("made.mov")) return true;
        *error = "not a video";
        return false;
    });
    vyrtest::EndTrace trace;
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        bool answered = false;
        ChatMediaSender::convert2Mp4((root_ / (round % 2 ? "made.mov" : "failed.mov")).string(),
                                     [trace, &answered](const std::optional<std::string>&) { answered = true; });
        ASSERT_TRUE(waitUntil([&] { return answered && trace.alive() == 1; }));
    }
    EXPECT_EQ(trace.endedOffMain(), 0);
}

TEST_F(ChatMoreTest, ALocationFromTheMorePanelArrivesAndOpensTheMap) {
    Peer& alice = signIn("alice");
    Peer& bob = signIn("bob");
    kit::LocationManager::setPosition(kit::LocationFix{30.2741, 120.1551});
    openChat(alice, "bob");
    ASSERT_TRUE(tapMore(&DXChatBarMoreView::locationButton));
    driver->pump();
    auto page = std::dynamic_pointer_cast<LocationViewController>(nav->topViewController());
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->isSendMode());
    auto item = page->navigationItem().rightBarButtonItem();
    ASSERT_TRUE(item);
    auto send = std::dynamic_pointer_cast<kit::Button>(item->customView());
    ASSERT_TRUE(send);
    ASSERT_TRUE(waitUntil([&] { return send->isEnabled(); }));
    ASSERT_TRUE(driver->tap(*send));
    ASSERT_TRUE(waitUntil([&] { return nav->topViewController() == chat && rowsOfType(4).size() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return bob.log->received.size() == 1; }));
    auto got = std::dynamic_pointer_cast<LocationBody>(bob.log->received[0]->firstBody());
    ASSERT_TRUE(got);
    EXPECT_EQ(got->latitude(), 30.2741);
    EXPECT_EQ(got->longitude(), 120.1551);
    EXPECT_EQ(got->address(), "Hangzhou");

    // Bob taps it: the map page on that point.
    openChat(bob, "alice");
    const auto rows = rowsOfType(4);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(chat->dataSource()[rows[0]].model->address, "Hangzhou");
    auto cell = cellOfRow(rows[0]);
    ASSERT_TRUE(cell);
    ASSERT_TRUE(driver->tap(*cell->bubbleView()));
    driver->pump();
    auto shown = std::dynamic_pointer_cast<LocationViewController>(nav->topViewController());
    ASSERT_TRUE(shown);
    EXPECT_FALSE(shown->isSendMode());
    EXPECT_NEAR(shown->mapView()->centerCoordinate().latitude, 30.2741, 1e-6);
    EXPECT_NEAR(shown->mapView()->centerCoordinate().longitude, 120.1551, 1e-6);
    ASSERT_EQ(shown->mapView()->annotations().size(), 1u);
}

TEST_F(ChatMoreTest, TheCallButtonOpensTheCallScreenAndWithoutACameraTheCameraButtonsHint) {
    Peer& alice = signIn("alice");
    openChat(alice, "bob");
    ASSERT_TRUE(tapMore(&DXChatBarMoreView::audioCallButton));
    ASSERT_TRUE(waitUntil([&] {
        driver->pump();
        return nav->presentedViewController() == CallViewController::shareController();
    }));
    auto call = CallViewController::shareController();
    EXPECT_EQ(call->status(), CallViewController::CallingOut);
    EXPECT_EQ(call->statusLabel()->text(), "正在建立连接...");
    EXPECT_EQ(call->nameLabel()->text(), "bob");
    EXPECT_TRUE(driver->isVisible(*call->nameLabel()));
    ASSERT_TRUE(driver->tap(*call->hangupButton()));
    ASSERT_TRUE(waitUntil([&] { return !nav->presentedViewController(); }));
    EXPECT_EQ(call->status(), CallViewController::Idle);

    // A machine without a camera: a hint instead of a picker, for pictures and videos alike.
    kit::ImagePickerController::setCameraAvailable(false);
    ASSERT_TRUE(tapMore(&DXChatBarMoreView::takePicButton));
    EXPECT_TRUE(hintShown("没有可用的相机"));
    ASSERT_TRUE(tapMore(&DXChatBarMoreView::videoButton));
    EXPECT_FALSE(nav->presentedViewController());
}

TEST_F(ChatMoreTest, TappedLinksReachTheOpenerOnlyAsWebAndMailAddresses) {
    Peer& alice = signIn("alice");
    Peer& bob = signIn("bob");
    auto launcher = std::make_shared<NotingLauncher>();
    kit::Application::shared().setUrlLauncher(launcher);
    // Whole-message links, tapped on their first character; the last is no link at all.
    const std::vector<std::string> texts = {"https://example.org/a?b=$(id);c=1", "bob@example.org",
                                            "file:///etc/passwd"};
    for (const auto& t : texts) bob.client->sendMessage(Message::create("alice", {std::make_shared<TextBody>(t)}));
    sentinel(bob, alice);
    openChat(alice, "bob");
    std::vector<size_t> rows;
    for (size_t row : rowsOfType(1))
        if (std::find(texts.begin(), texts.end(), chat->dataSource()[row].model->content) != texts.end())
            rows.push_back(row);
    ASSERT_EQ(rows.size(), 3u);
    for (size_t row : rows) {
        auto cell = cellOfRow(row);
        ASSERT_TRUE(cell);
        auto bubble = std::dynamic_pointer_cast<EMChatTextBubbleView>(cell->bubbleView());
        ASSERT_TRUE(bubble);
        const kit::Rect label = bubble->textLabel()->frame();
        driver->tapAt(bubble->convertPointToWindow({label.minX() + 4, label.minY() + 8}));
    }
    EXPECT_EQ(launcher->launched,
              (std::vector<std::string>{"https://example.org/a?b=$(id);c=1", "mailto:bob@example.org"}));
}

}  // namespace
}  // namespace im::test
