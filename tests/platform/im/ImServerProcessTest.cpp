// The clients against a messaging server in its own process.
// - The server killed under them (SIGKILL, so only what it committed
//   survives) and started again on its port and data: the clients reconnect,
//   the sender's messages that were in flight or waiting go out once more, and
//   the recipient gets every message exactly once, those the server had
//   acknowledged before it died included.
// - The client's disk full (the server's is not): a send fails with a clear
//   error, a received message is not acknowledged until it is stored, and
//   nothing stored before is lost.
#include <signal.h>

#include <map>

#include "tests/platform/im/ImTestSupport.h"
#include "tests/platform/kit/storage/StorageTestSupport.h"
#include "tests/sim/messaging/RawClient.h"
#include "tests/sim/messaging/ServerProcess.h"

namespace im::test {
namespace {

using sim::messaging::test::ServerProcess;

class ImServerProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        kit::mainLoop().bindToCurrentThread();
        root_ = fs::temp_directory_path() / ("im-kill-" + std::to_string(std::random_device{}()));
        fs::create_directories(root_);
    }
    // A new server with its own data and two accounts, and no client yet.
    void freshServer(const std::string& name) {
        peers_.clear();
        ASSERT_TRUE(drainMain());
        server_.reset();
        data_ = root_ / name;
        fs::create_directories(data_);
        server_ = std::make_unique<ServerProcess>(data_, std::vector<std::string>{"alice:pw", "bob:pw"});
        fs::remove_all(root_ / "home-alice");
        fs::remove_all(root_ / "home-bob");
    }
    void TearDown() override {
        peers_.clear();
        drainMain();
        server_.reset();
        fs::remove_all(root_);
    }
    // A new server process on the same port and data.
    void startAgain() {
        uint16_t port = server_->port();
        server_.reset();
        server_ = std::make_unique<ServerProcess>(data_, std::vector<std::string>{}, port);
    }
    Peer& signIn(const std::string& user) {
        Client::Options o;
        o.home = root_ / ("home-" + user);
        o.port = server_->port();
        o.reconnectDelay = 0.1;
        // Room for the server's restart within one send's wait for its link, on a busy machine.
        o.requestTimeout = 30;
        peers_.push_back(std::make_unique<Peer>(Peer{Client::create(o), std::make_shared<EventLog>(), user}));
        Peer& p = *peers_.back();
        p.client->registerApp("key#app", "cert");
        p.client->addDelegate(p.log);
        p.client->addDeviceDelegate(p.log);
        signInAndWait(p);
        return p;
    }

    fs::path root_;
    fs::path data_;
    std::unique_ptr<ServerProcess> server_;
    std::vector<std::unique_ptr<Peer>> peers_;
};

TEST_F(ImServerProcessTest, EveryMessageArrivesOnceAcrossAKilledServer) {
    struct Row {
        const char* name;
        int signal;
        bool frozen;      // the server is frozen first: the next send goes out and is never answered
        size_t answered;  // of kMessages, sent and answered before the server goes; the rest are sent after
    } rows[] = {
        {"SIGKILL of a frozen server, one send unanswered and the rest waiting", SIGKILL, true, 10},
        {"SIGKILL, the rest sent while it is down", SIGKILL, false, 10},
        {"SIGKILL after every send was answered", SIGKILL, false, 30},
        {"a clean stop, the rest sent while it is down", SIGTERM, false, 10},
    };
    constexpr size_t kMessages = 30;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        freshServer(std::string("server-") + std::to_string(&row - rows));
        Peer& alice = signIn("alice");
        Peer& bob = signIn("bob");
        std::vector<MessagePtr> sent;
        auto send = [&](size_t n) {
            for (size_t i = 0; i < n; ++i)
                sent.push_back(alice.client->sendMessage(
                    Message::create("bob", {std::make_shared<TextBody>("m" + std::to_string(sent.size()))})));
        };
        send(row.answered);
        ASSERT_TRUE(waitUntil([&] { return alice.log->sent.size() == row.answered; }));
        for (const auto& e : alice.log->sentErrors) ASSERT_FALSE(e) << e->description;
        if (row.frozen) {
            server_->signal(SIGSTOP);
            send(kMessages - row.answered);
            server_->stop(row.signal);
        } else {
            server_->stop(row.signal);
            send(kMessages - row.answered);
        }
        startAgain();

        // Each send ends once, delivered: those caught by the stop went out again.
        ASSERT_TRUE(waitUntil([&] { return alice.log->sent.size() >= kMessages; }, 60));
        ASSERT_TRUE(drainMain());
        EXPECT_EQ(alice.log->sent.size(), kMessages) << "one messageSent per message";
        for (size_t i = 0; i < alice.log->sent.size(); ++i)
            EXPECT_FALSE(alice.log->sentErrors[i]) << alice.log->sentErrors[i]->description;
        for (const auto& m : sent) EXPECT_EQ(m->deliveryState(), DeliveryState::Delivered) << m->messageId();

        // Bob's client reconnected by itself; a sentinel behind them all says
        // whatever was coming has come.
        ASSERT_TRUE(waitUntil([&] { return bob.client->isConnected(); }, 60));
        auto last = alice.client->sendMessage(Message::create("bob", {std::make_shared<TextBody>("sentinel")}));
        ASSERT_TRUE(waitUntil(
            [&] {
                return std::any_of(bob.log->received.begin(), bob.log->received.end(),
                                   [&](const MessagePtr& r) { return r->messageId() == last->messageId(); });
            },
            60));
        ASSERT_TRUE(drainMain());
        std::map<std::string, int> arrived;
        for (const auto& r : bob.log->received) ++arrived[r->messageId()];
        for (const auto& m : sent) EXPECT_EQ(arrived[m->messageId()], 1) << m->messageId();
        EXPECT_EQ(arrived.size(), kMessages + 1) << "nothing else arrived";
        // Bob's store holds each once as well.
        EXPECT_EQ(bob.client->conversation("alice", false)->loadMessages(100, INT64_MAX).size(), kMessages + 1);
    }
}

TEST_F(ImServerProcessTest, AFullDiskFailsASendClearlyAndLosesNothing) {
    freshServer("server");
    // Bob speaks the wire himself and writes no file, so the full disk is Alice's alone.
    sim::messaging::test::RawClient bob(server_->port());
    ASSERT_TRUE(bob.call({{"op", "login"}, {"user", "bob"}, {"password", "pw"}, {"appKey", "key#app"}}).value("ok", false));
    auto bobSends = [&](const std::string& text) {
        nlohmann::json m = {{"id", Message::newMessageId()}, {"to", "alice"}, {"group", false},
                            {"bodies", {{{"type", "text"}, {"text", text}}}}};
        return bob.call({{"op", "message.send"}, {"message", m}}).value("ok", false);
    };
    auto bobReads = [&]() -> std::string {
        while (auto ev = bob.event()) {
            if ((*ev).value("ev", "") != "message") continue;
            bob.call({{"op", "message.ack"}, {"seqs", {(*ev)["message"]["seq"]}}});
            return (*ev)["message"]["bodies"][0].value("text", "");
        }
        return "<nothing>";
    };
    {
        Peer& alice = signIn("alice");
        alice.client->sendMessage(Message::create("bob", {std::make_shared<TextBody>("before")}));
        EXPECT_EQ(bobReads(), "before");
        ASSERT_TRUE(waitUntil([&] { return alice.log->sent.size() == 1; }));
        {
            // This process only: the server, a child started earlier, has room.
            storage_test::FileSizeLimit fullDisk(1);
            auto m = alice.client->sendMessage(Message::create("bob", {std::make_shared<TextBody>("on a full disk")}));
            ASSERT_TRUE(waitUntil([&] { return alice.log->sent.size() == 2; }));
            ASSERT_TRUE(alice.log->sentErrors[1]);
            EXPECT_EQ(alice.log->sentErrors[1]->code, kErrorFile);
            EXPECT_EQ(m->deliveryState(), DeliveryState::Failed);
            // What comes to Alice cannot be stored either: it stays with the
            // server, unacknowledged. Her conversation still reads.
            ASSERT_TRUE(bobSends("to a full disk"));
            ASSERT_TRUE(settle(*alice.client));
            EXPECT_TRUE(alice.log->received.empty());
            alice.client->conversation("bob", false)->markAllMessagesAsRead();
            EXPECT_EQ(alice.client->conversation("bob", false)->loadMessages(10, INT64_MAX).size(), 1u);
        }
        // Room again: the refused send goes out when sent once more.
        alice.client->resendMessage(alice.log->sent[1]);
        ASSERT_TRUE(waitUntil([&] { return alice.log->sent.size() == 3; }));
        EXPECT_FALSE(alice.log->sentErrors[2]);
        EXPECT_EQ(bobReads(), "on a full disk");
        peers_.clear();
        ASSERT_TRUE(drainMain());
    }
    // At the next sign-in the held message comes, and each is stored once.
    Peer& alice = signIn("alice");
    ASSERT_TRUE(waitUntil([&] { return alice.log->received.size() == 1; }));
    EXPECT_EQ(std::dynamic_pointer_cast<TextBody>(alice.log->received[0]->firstBody())->text(), "to a full disk");
    std::vector<std::string> texts;
    for (const auto& m : alice.client->conversation("bob", false)->loadMessages(10, INT64_MAX))
        texts.push_back(std::dynamic_pointer_cast<TextBody>(m->firstBody())->text());
    EXPECT_EQ(texts, (std::vector<std::string>{"before", "on a full disk", "to a full disk"}));
}

}  // namespace
}  // namespace im::test
