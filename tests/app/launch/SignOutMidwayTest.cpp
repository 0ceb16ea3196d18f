// Ending the messaging session while something of it is under way, on the
// launched client with the demo's servers, driven through its window: the
// link reconnecting (every way out takes the chat tab's wait along, also once
// signed in again), a video converting (it goes from no account but the
// one it was chosen under), and a chat left open (the next account does not
// find it).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "VyrSDK/MessagingService/UI/conversations/lists/ChatListViewController.h"
#include "VyrSDK/MessagingService/UI/conversations/chat/ChatMediaSender.h"
#include "VyrSDK/MessagingService/UI/conversations/chat/ChatViewController.h"
#include "VyrSDK/MessagingService/UI/conversations/DXChatBarMoreView.h"
#include "VyrSDK/MessagingService/UI/conversations/DXMessageToolBar.h"
#include "app/signin/LoginViewController.h"
#include "app/profile/ProfileViewController.h"
#include "monitor/screens/MonitorIndexController.h"
#include "platform/im/Message.h"
#include "platform/im/MessageBody.h"
#include "platform/kit/ui/AlertView.h"
#include "platform/kit/ui/DesktopServices.h"
#include "platform/kit/ui/ImagePickerController.h"
#include "platform/kit/ui/NavigationController.h"
#include "platform/kit/ui/ProgressOverlay.h"
#include "platform/kit/ui/TableView.h"
#include "platform/kit/ui/TestDriver.h"
#include "platform/kit/ui/TextField.h"
#include "tests/app/launch/DemoWorld.h"
#include "tests/support/media/MediaFixtures.h"
#include "tests/support/media/MovieFixture.h"

namespace {

namespace fs = std::filesystem;

// The trial account's messaging user, as the platform hands it out.
constexpr const char* kTrialIm = "vyr_trial";
constexpr const char* kTrialImPassword = "im-trial-pw";
constexpr const char* kReconnecting = "正在重连中...";

// Waits without running the main loop: what the library tells the screens meanwhile stays
// queued, as it does while the main thread is busy.
bool untilOffMain(const std::function<bool()>& pred) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class SignOutMidwayTest : public apptest::DemoWorldTest {
protected:
    void Launch() {
        app = ClientLaunch::launch();
        driver = std::make_unique<kit::TestDriver>(app->window());
        client = app->messagingClient();
        SignInOnForm("", "");
    }
    void TearDown() override {
        // Before the application goes.
        for (auto& c : messaging.clients) vyrtest::signOutAndWait(*c);
        messaging.clients.clear();
        vyrtest::ImWorld::server().setRefuse(false);
        ChatMediaSender::setExporter(nullptr);
        kit::ImagePickerController::setFileChooser(nullptr);
        kit::ImagePickerController::setRecordingFolder("");
        unsetenv("VYR_CAMERA");
        driver.reset();
        apptest::DemoWorldTest::TearDown();
    }
    std::shared_ptr<LoginViewController> Form() const {
        return std::dynamic_pointer_cast<LoginViewController>(app->monitorController()->presentedViewController());
    }
    bool FormUp() const {
        auto form = Form();
        return form && form->isVisible() && !form->isBeingPresented();
    }
    // Through the form: the trial button when no user is given.
    void SignInOnForm(const std::string& user, const std::string& password) {
        ASSERT_TRUE(waitUntil([&] { return FormUp(); }));
        auto form = Form();
        if (user.empty()) {
            auto trial = driver->findByTag(LoginViewController::kTrialTag);
            ASSERT_TRUE(trial && driver->scrollIntoView(*trial) && driver->tap(*trial));
        } else {
            for (auto [field, text] : {std::pair{form->accountText(), user}, std::pair{form->PSDText(), password}}) {
                if (!field->text().empty()) {
                    ASSERT_TRUE(driver->clear(*field));
                }
                ASSERT_TRUE(driver->type(*field, text));
            }
            auto login = driver->findByTag(LoginViewController::kLoginTag);
            ASSERT_TRUE(login && driver->scrollIntoView(*login) && driver->tap(*login));
        }
        ASSERT_TRUE(waitUntil([&] { return !app->monitorController()->presentedViewController() && client->isSignedIn(); }));
    }
    // "注  销" at the foot of the profile tab.
    void LogOut() {
        ASSERT_TRUE(driver->tapTab(3));
        auto profile = app->profileController();
        ASSERT_TRUE(waitUntil([&] { return profile->isVisible(); }));
        ASSERT_TRUE(driver->scrollRowIntoView(*profile->theTableView(), {4, 0}));
        auto button = driver->findByTag(ProfileViewController::kLogOutButtonTag);
        ASSERT_TRUE(button && driver->tap(*button));
        ASSERT_TRUE(waitUntil([&] { return FormUp(); }));
    }
    bool Shows(const std::string& text) const {
        for (auto& o : driver->overlays())
            if (o->labelText() == text && o->isShowing()) return true;
        return false;
    }
    // The top alert when it says `message`.
    std::shared_ptr<kit::AlertView> AlertSaying(const std::string& message) const {
        auto alerts = driver->alerts();
        return !alerts.empty() && alerts.back()->message() == message ? alerts.back() : nullptr;
    }
    // Another phone of `user`: a client of its own, signed in (its answer waits on the main queue).
    void SignInElsewhere(const std::string& user, const std::string& password) {
        im::Client::Options o = client->options();
        o.home = fs::path(o.home).parent_path() / ("other-device-" + std::to_string(messaging.clients.size()));
        auto other = im::Client::create(o);
        other->registerApp(client->appKey(), client->pushCertName());
        other->signIn(user, password, [](auto, auto) {});
        messaging.clients.push_back(other);
    }

    // A messaging user of the demo's server, signed in on a client of its own (signed out at the end).
    std::shared_ptr<im::Client> Peer(const std::string& user) {
        vyrtest::ImWorld::server().createAccount(user, "pw");
        return messaging.signedInClient(user, (fs::path(home.path()) / user).string());
    }
    // The chat with `chatter`, opened from its row on the conversations tab.
    std::shared_ptr<ChatViewController> OpenChat(ChatListViewController& list, const std::string& chatter) {
        if (!driver->tapTab(1)) return nullptr;
        int row = -1;
        const bool listed = waitUntil([&] {
            const auto& rows = list.dataSource();
            for (size_t i = 0; i < rows.size(); ++i)
                if (rows[i]->chatter() == chatter) row = int(i);
            return list.isVisible() && row >= 0;
        });
        if (!listed || !driver->tapRow(*list.tableView(), {0, row})) return nullptr;
        std::shared_ptr<ChatViewController> chat;
        const bool open = waitUntil([&] {
            chat = driver->top<ChatViewController>();
            return chat && chat->isVisible() && !chat->isBusy() && chat->chatter() == chatter;
        });
        return open ? chat : nullptr;
    }

    std::unique_ptr<kit::TestDriver> driver;
    std::shared_ptr<im::Client> client;
    // The other clients, the peers and the other devices, signed out at the end.
    vyrtest::ImWorld messaging;
};

// The messaging service out of reach: the chat's tab shows its wait. Whichever way the session
// then ends, the wait goes with it, and the tab is clear once signed in again.
TEST_F(SignOutMidwayTest, EveryWayOutWhileReconnectingTakesTheChatTabsWaitAlong) {
    enum class Way { LogOut, GiveUp, Elsewhere };
    struct Case {
        const char* name;
        Way way;
    };
    const Case cases[] = {
        {"注销 on the profile tab", Way::LogOut},
        {"登出 on the refused automatic sign-in", Way::GiveUp},
        {"the account taken on another device as the link came back", Way::Elsewhere},
    };
    auto& server = vyrtest::ImWorld::server();
    Launch();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(driver->tapTab(1));
        server.setRefuse(true);
        ASSERT_TRUE(waitUntil([&] { return Shows(kReconnecting); }));
        switch (c.way) {
            case Way::LogOut:
                LogOut();
                server.setRefuse(false);
                break;
            case Way::GiveUp: {
                // The account's password changed meanwhile: the reconnection is refused, and goes on.
                server.removeAccount(kTrialIm);
                server.createAccount(kTrialIm, "changed");
                server.setRefuse(false);
                const std::string failed =
                    "你的账号登录失败，正在重试中... \n点击 '登出' 按钮跳转到登录页面 \n点击 '继续等待' 按钮等待重连成功";
                ASSERT_TRUE(waitUntil([&] { return AlertSaying(failed) && Shows(kReconnecting); }));
                ASSERT_TRUE(driver->tap(*AlertSaying(failed), 1));
                ASSERT_TRUE(waitUntil([&] { return FormUp(); }));
                server.removeAccount(kTrialIm);
                server.createAccount(kTrialIm, kTrialImPassword);
                break;
            }
            case Way::Elsewhere:
                // The link comes back and another device takes the account before the window has
                // shown either.
                server.setRefuse(false);
                ASSERT_TRUE(untilOffMain([&] { return client->isConnected(); }));
                SignInElsewhere(kTrialIm, kTrialImPassword);
                ASSERT_TRUE(untilOffMain([&] { return !client->isSignedIn(); }));
                ASSERT_TRUE(waitUntil([&] { return AlertSaying("你的账号已在其他地方登录") != nullptr; }));
                EXPECT_FALSE(Shows("重连成功！")) << "the session it would have resumed has ended";
                ASSERT_TRUE(driver->tap(*AlertSaying("你的账号已在其他地方登录"), 0));
                ASSERT_TRUE(waitUntil([&] { return FormUp(); }));
                break;
        }
        EXPECT_FALSE(client->isSignedIn());
        EXPECT_TRUE(driver->findAllOf<kit::AlertView>().empty()) << "nothing left above the form";
        for (auto& other : messaging.clients) {
            ASSERT_TRUE(vyrtest::signOutAndWait(*other));
        }
        messaging.clients.clear();

        SignInOnForm("", "");
        ASSERT_TRUE(driver->tapTab(1));
        EXPECT_TRUE(waitUntil([&] { return !Shows(kReconnecting); })) << "the chat's tab still waits for a link";
        ASSERT_TRUE(driver->tapTab(0));
    }
}

// A video chosen in a chat converts while the person signs out; it goes from the account it was
// chosen under or not at all: signed out, or signed in as somebody else meanwhile, nothing goes
// out, the person is told, and the recording stays while the MP4 nobody would send goes.
TEST_F(SignOutMidwayTest, AVideoConvertingAcrossASignOutGoesFromNoOtherAccount) {
    struct Case {
        const char* name;
        const char* user;  // signed in on the form before the export ends; empty: nobody
        const char* password;
    };
    const Case cases[] = {{"signed out", "", ""}, {"another account signed in", "guest", "guest"}};

    setenv("VYR_CAMERA", "still:VYR", 1);
    const fs::path recordings = fs::path(home.path()) / "recordings";
    kit::ImagePickerController::setRecordingFolder(recordings.string());
    auto chooser = std::make_shared<kit::ScriptedFileChooser>();
    kit::ImagePickerController::setFileChooser(chooser);
    const std::string clip = (fs::path(home.path()) / "clip.mp4").string();
    ASSERT_TRUE(im::test::writeTestVideo(clip, 96, 64, 20));
    auto peer = Peer("midway_peer");

    Launch();
    // The peer writes first, so the conversation is in the list.
    peer->sendMessage(im::Message::create(kTrialIm, {std::make_shared<im::TextBody>("视频呢？")}));
    auto list = std::dynamic_pointer_cast<ChatListViewController>(app->chatController());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The last case's hint gone first, so the one waited for below is this case's.
        ASSERT_TRUE(waitUntil([&] { return !Shows(ChatMediaSender::kSignedOutText); }));
        fs::remove_all(recordings);
        kit::test::HeldMovieExport held;
        ChatMediaSender::setExporter(held.exporter());

        // The chat with the peer, a chosen video converting in it.
        auto chat = OpenChat(*list, "midway_peer");
        ASSERT_TRUE(chat);
        if (!driver->isVisible(*chat->moreView())) {
            ASSERT_TRUE(driver->tap(*chat->chatToolBar()->moreButton()));
        }
        ASSERT_TRUE(waitUntil([&] { return driver->isVisible(*chat->moreView()); }));
        chooser->answer(clip);
        ASSERT_TRUE(driver->tap(*chat->moreView()->videoButton()));
        ASSERT_TRUE(waitUntil([&] {
            auto picker = kit::ImagePickerController::waitingPicker();
            return picker && picker->picturesShown() > 0;
        }));
        ASSERT_TRUE(driver->tapText("选择视频…"));
        ASSERT_TRUE(waitUntil([&] { return !chat->presentedViewController() && Shows(ChatMediaSender::kConvertingText); }));

        // Back to the list, then signed out on the profile tab (and in as somebody else).
        auto back = driver->findByAccessibilityLabel("back");
        ASSERT_TRUE(back && driver->tap(*back));
        ASSERT_TRUE(waitUntil([&] { return driver->topViewController() == list; }));
        chat.reset();
        LogOut();
        if (*c.user) SignInOnForm(c.user, c.password);

        held.release();
        EXPECT_TRUE(waitUntil([&] { return Shows(ChatMediaSender::kSignedOutText); })) << "not told";
        // A message is in its conversation as soon as it is sent: there is none from the other account.
        if (*c.user) {
            EXPECT_EQ(client->currentUsername(), "vyr_guest");
            auto conversation = client->conversation("midway_peer", false);
            EXPECT_FALSE(conversation && conversation->latestMessage()) << "sent from the other account";
        }
        // The person's video stays as it was picked; nothing converted is left beside it.
        std::vector<fs::path> left;
        for (const auto& e : fs::directory_iterator(recordings)) left.push_back(e.path());
        ASSERT_EQ(left.size(), 1u) << testing::PrintToString(left);
        EXPECT_FALSE(left[0].string().ends_with(".export.mp4"));
        EXPECT_EQ(fs::file_size(left[0]), fs::file_size(clip));

        // Back as the trial account, whose chat still ends on the peer's text.
        if (*c.user) LogOut();
        SignInOnForm("", "");
        auto conversation = client->conversation("midway_peer", false);
        ASSERT_TRUE(conversation && conversation->latestMessage());
        EXPECT_EQ(conversation->latestMessage()->from(), "midway_peer");
    }
}

// A chat left open on the chat tab when the session ends belongs to that account: another
// account signing in starts at its conversation list (a text typed there would go out from it);
// the same account signing in again finds its chat as it left it.
TEST_F(SignOutMidwayTest, AChatLeftOpenAcrossASignOutIsNotTheNextAccounts) {
    struct Case {
        const char* name;
        const char* user;  // signed in on the form after the sign-out; empty: the trial account again
        const char* password;
        bool chatKept;
    };
    const Case cases[] = {{"another account", "guest", "guest", false}, {"the same account", "", "", true}};
    auto peer = Peer("open_peer");

    Launch();
    peer->sendMessage(im::Message::create(kTrialIm, {std::make_shared<im::TextBody>("在吗？")}));
    auto list = std::dynamic_pointer_cast<ChatListViewController>(app->chatController());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(OpenChat(*list, "open_peer"));

        // The chat hides the tab bar, so the way out that reaches it is another device taking the account.
        SignInElsewhere(kTrialIm, kTrialImPassword);
        ASSERT_TRUE(waitUntil([&] { return AlertSaying("你的账号已在其他地方登录") != nullptr; }));
        ASSERT_TRUE(driver->tap(*AlertSaying("你的账号已在其他地方登录"), 0));
        ASSERT_TRUE(waitUntil([&] { return FormUp(); }));
        ASSERT_TRUE(vyrtest::signOutAndWait(*messaging.clients.back()));
        messaging.clients.pop_back();

        SignInOnForm(c.user, c.password);
        // What the chat tab shows: the forced way out left that tab selected.
        auto top = list->navigationController()->topViewController();
        auto chat = std::dynamic_pointer_cast<ChatViewController>(top);
        if (c.chatKept) {
            ASSERT_TRUE(chat && chat->chatter() == "open_peer") << "the account's own chat is gone";
            EXPECT_EQ(driver->topViewController(), chat);
            auto back = driver->findByAccessibilityLabel("back");
            ASSERT_TRUE(back && driver->tap(*back));
            ASSERT_TRUE(waitUntil([&] { return driver->topViewController() == list; }));
        } else {
            EXPECT_FALSE(chat) << "the other account's chat is still open";
            EXPECT_EQ(top, list);
            // Back as the trial account for the next case.
            LogOut();
            SignInOnForm("", "");
        }
    }
}

}  // namespace
