#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <chrono>
#include <fstream>
#include <set>
#include <thread>

#include <sqlite3.h>

#include "platform/im/LocalStore.h"
#include "platform/im/MediaCodec.h"
#include "tests/platform/im/ImTestSupport.h"
#include "tests/support/media/MediaFixtures.h"

namespace im::test {
namespace {

using json = nlohmann::json;

class ImMessagesTest : public TwoClientTest {
protected:
    MessagePtr sendAndWait(Peer& from, const std::string& to, BodyPtr body, bool group = false) {
        auto m = Message::create(to, {std::move(body)});
        m->setIsGroup(group);
        size_t before = from.log->sent.size();
        auto returned = from.client->sendMessage(m);
        EXPECT_EQ(returned, m);
        EXPECT_EQ(returned->deliveryState(), DeliveryState::Delivering);  // at once
        EXPECT_TRUE(waitUntil([&] { return from.log->sent.size() > before; }));
        return returned;
    }
    static std::string bytes(const std::string& path) { return MediaCodec::readFile(path, 1 << 26).value_or(""); }
    template <class B>
    static std::shared_ptr<B> body(const MessagePtr& m) {
        return std::dynamic_pointer_cast<B>(m->firstBody());
    }
};

TEST_F(ImMessagesTest, FiveKindsBothWaysWithFilesAndThumbnails) {
    Peer& alice = signIn("alice");
    Peer& bob = signIn("bob");
    fs::path bobFiles = root_ / "home-bob" / "users" / "bob" / "files";

    // Text.
    auto text = sendAndWait(alice, "bob", std::make_shared<TextBody>("你好[):]"));
    EXPECT_EQ(text->deliveryState(), DeliveryState::Delivered);
    EXPECT_EQ(alice.log->count("messageSent"), 1);
    auto got = waitReceived(bob, 1);
    ASSERT_TRUE(got);
    EXPECT_EQ(body<TextBody>(got)->text(), "你好[):]");
    EXPECT_EQ(got->from(), "alice");
    EXPECT_EQ(got->conversationChatter(), "alice");
    EXPECT_FALSE(got->isGroup());
    EXPECT_FALSE(got->isRead());
    EXPECT_EQ(got->deliveryState(), DeliveryState::Delivered);

    // Image: encoded and thumbnailed at send time.
    auto image = sendAndWait(alice, "bob", std::make_shared<ImageBody>(makePicture(640, 480), "image.jpg", ImageOptions{0.6}));
    auto sentImage = body<ImageBody>(image);
    EXPECT_EQ(sentImage->size(), (Size{640, 480}));
    EXPECT_EQ(sentImage->thumbnailSize(), (Size{200, 150}));
    EXPECT_TRUE(fs::exists(sentImage->localPath()));
    EXPECT_TRUE(fs::exists(sentImage->thumbnailLocalPath()));
    got = waitReceived(bob, 2);
    ASSERT_TRUE(got);
    auto gotImage = body<ImageBody>(got);
    ASSERT_TRUE(gotImage);
    EXPECT_EQ(gotImage->size(), (Size{640, 480}));
    EXPECT_EQ(gotImage->displayName(), "image.jpg");
    EXPECT_EQ(gotImage->attachmentDownloadState(), DownloadState::Pending);
    ASSERT_TRUE(waitUntil([&] { return gotImage->thumbnailDownloadState() == DownloadState::Succeeded; }));
    ASSERT_TRUE(waitUntil([&] { return bob.log->count("attachmentStateChanged") >= 1; }));
    EXPECT_EQ(bytes(gotImage->thumbnailLocalPath()), bytes(sentImage->thumbnailLocalPath()));
    EXPECT_EQ(fs::path(gotImage->thumbnailLocalPath()).parent_path(), bobFiles);
    MessagePtr fetched;
    bob.client->fetchAttachment(got, [&](MessagePtr m, OptError e) {
        EXPECT_FALSE(e);
        fetched = m;
    });
    ASSERT_TRUE(waitUntil([&] { return fetched != nullptr; }));
    EXPECT_EQ(gotImage->attachmentDownloadState(), DownloadState::Succeeded);
    EXPECT_EQ(bytes(gotImage->localPath()), bytes(sentImage->localPath()));
    EXPECT_EQ(MediaCodec::imageSize(gotImage->localPath()), std::make_pair(640, 480));

    // Video: first frame as thumbnail.
    std::string mp4 = (root_ / "clip.mp4").string();
    ASSERT_TRUE(writeTestVideo(mp4, 64, 48, 20));
    auto video = sendAndWait(alice, "bob", std::make_shared<VideoBody>(VideoObject{mp4, "video.mp4"}));
    EXPECT_EQ(video->deliveryState(), DeliveryState::Delivered);
    auto sentVideo = body<VideoBody>(video);
    EXPECT_EQ(sentVideo->size(), (Size{64, 48}));
    EXPECT_EQ(sentVideo->duration(), 2);
    EXPECT_EQ(MediaCodec::imageSize(sentVideo->thumbnailLocalPath()), std::make_pair(64, 48));
    got = waitReceived(bob, 3);
    auto gotVideo = body<VideoBody>(got);
    ASSERT_TRUE(gotVideo);
    ASSERT_TRUE(waitUntil([&] { return gotVideo->thumbnailDownloadState() == DownloadState::Succeeded; }));
    fetched = nullptr;
    bob.client->fetchAttachment(got, [&](MessagePtr m, OptError) { fetched = m; });
    ASSERT_TRUE(waitUntil([&] { return fetched != nullptr; }));
    EXPECT_EQ(bytes(gotVideo->localPath()), bytes(mp4));

    // Location.
    sendAndWait(alice, "bob", std::make_shared<LocationBody>(39.9042, 116.4074, "北京市"));
    got = waitReceived(bob, 4);
    auto gotLocation = body<LocationBody>(got);
    ASSERT_TRUE(gotLocation);
    EXPECT_DOUBLE_EQ(gotLocation->latitude(), 39.9042);
    EXPECT_EQ(gotLocation->address(), "北京市");

    // Voice: downloaded on receipt.
    auto voice = std::make_shared<Voice>(Voice{voiceFile(3), "audio", 3});
    sendAndWait(alice, "bob", std::make_shared<VoiceBody>(voice));
    got = waitReceived(bob, 5);
    auto gotVoice = body<VoiceBody>(got);
    ASSERT_TRUE(gotVoice);
    EXPECT_EQ(gotVoice->duration(), 3);
    ASSERT_TRUE(waitUntil([&] { return gotVoice->attachmentDownloadState() == DownloadState::Succeeded; }));
    EXPECT_EQ(bytes(gotVoice->localPath()), bytes(voice->localPath));

    // And back.
    sendAndWait(bob, "alice", std::make_shared<TextBody>("收到"));
    got = waitReceived(alice, 1);
    EXPECT_EQ(body<TextBody>(got)->text(), "收到");
    EXPECT_EQ(alice.log->count("messageSent"), 5);
    EXPECT_TRUE(alice.log->allOnMain());
    EXPECT_TRUE(bob.log->allOnMain());
    for (const auto& f : fs::recursive_directory_iterator(root_ / "home-bob"))
        EXPECT_EQ(f.path().string().rfind((root_ / "home-bob").string(), 0), 0u);
}

TEST_F(ImMessagesTest, BadAttachmentsFailTheMessage) {
    Peer& alice = signIn("alice");
    std::ofstream(root_ / "not-an-image.jpg") << "plain text";
    struct Row {
        const char* name;
        std::vector<BodyPtr> bodies;
    } rows[] = {
        {"image file that is not an image", {ImageBody::fromFile((root_ / "not-an-image.jpg").string(), "x.jpg")}},
        {"voice file missing", {std::make_shared<VoiceBody>(std::make_shared<Voice>(Voice{(root_ / "none.wav").string(), "a", 1}))}},
        {"video file that is not a video", {std::make_shared<VideoBody>(VideoObject{(root_ / "not-an-image.jpg").string(), "v.mp4"})}},
        {"location off the globe", {std::make_shared<LocationBody>(123.0, 0.0, "")}},
        {"no body at all", {}},
        {"a missing body", {nullptr}},
        {"a picture without pixels", {std::make_shared<ImageBody>(Picture{}, "image.jpg")}},
        {"a voice body without a recording", {std::make_shared<VoiceBody>(nullptr)}},
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.name);
        size_t before = alice.log->sent.size();
        auto m = alice.client->sendMessage(Message::create("bob", row.bodies));
        ASSERT_TRUE(waitUntil([&] { return alice.log->sent.size() == before + 1; }));
        EXPECT_EQ(m->deliveryState(), DeliveryState::Failed);
        ASSERT_TRUE(alice.log->sentErrors.back());
    }
}

TEST_F(ImMessagesTest, OfflineMessagesUnreadCountsAndMarkRead) {
    Peer& alice = signIn("alice");
    for (int i = 0; i < 3; ++i) sendAndWait(alice, "bob", std::make_shared<TextBody>("m" + std::to_string(i)));
    Peer& bob = signIn("bob");
    ASSERT_TRUE(waitUntil([&] { return bob.log->count("offlineMessagesReceived") == 1; }));
    EXPECT_EQ(bob.log->last("offlineMessagesReceived")->args[0], "3");
    EXPECT_EQ(bob.client->unreadMessagesCount(), 3);
    auto conv = bob.client->conversation("alice", false);
    EXPECT_EQ(conv->unreadMessagesCount(), 3);
    EXPECT_EQ(body<TextBody>(conv->latestMessage())->text(), "m2");
    int unreadEvents = bob.log->count("unreadCountChanged");
    EXPECT_TRUE(conv->markAllMessagesAsRead());
    EXPECT_EQ(bob.client->unreadMessagesCount(), 0);
    EXPECT_TRUE(bob.log->received[0]->isRead());  // the records handed out follow
    ASSERT_TRUE(waitUntil([&] { return bob.log->count("unreadCountChanged") > unreadEvents; }));
    // The sender's own messages never count as unread.
    EXPECT_EQ(alice.client->unreadMessagesCount(), 0);
}

// A long absence with long messages: the server sends the inbox in frames the
// client reads, and the client stores and acknowledges every message on one link.
TEST_F(ImMessagesTest, SeventyLongTextsWaitingAtSignInAreAllStoredOnOneLink) {
    Peer& alice = signIn("alice");
    const std::string text(60 * 1024, 'x');
    for (int i = 0; i < 70; ++i) alice.client->sendMessage(Message::create("bob", {std::make_shared<TextBody>(text)}));
    ASSERT_TRUE(waitUntil([&] { return alice.log->sent.size() == 70; }));
    for (const auto& e : alice.log->sentErrors) ASSERT_FALSE(e) << e->description;
    ASSERT_EQ(server_->offlineCount("bob"), 70u);

    // Four megabytes read, written and parsed at the sign-in: under the thread
    // sanitizer on a busy machine that takes longer than an everyday request.
    Client::Options o = optionsFor("bob");
    o.requestTimeout = 120;
    peers_.push_back(std::make_unique<Peer>(makePeer("bob", o)));
    Peer& bob = *peers_.back();
    signInAndWait(bob, 2 * o.requestTimeout);
    ASSERT_TRUE(waitUntil([&] { return bob.log->received.size() == 70 && server_->offlineCount("bob") == 0; },
                          2 * o.requestTimeout))
        << bob.log->received.size() << " stored, " << server_->offlineCount("bob") << " waiting";
    EXPECT_GE(bob.log->count("offlineMessagesReceived"), 2);
    EXPECT_EQ(bob.log->count("willReconnect"), 0) << "the link was dropped";
    auto history = bob.client->conversation("alice", false)->loadMessages(100, INT64_MAX);
    ASSERT_EQ(history.size(), 70u);
    for (const auto& m : history) EXPECT_EQ(body<TextBody>(m)->text(), text);
}

// Two senders may use one id: each message is stored, reported and kept,
// and neither stays waiting on the server.
TEST_F(ImMessagesTest, OneIdFromTwoSendersIsTwoMessages) {
    Peer& bob = signIn("bob");
    Peer& carol = signIn("carol");
    auto sendWithId = [&](Peer& from) {
        auto m = Message::create("alice", {std::make_shared<TextBody>("from " + from.user)});
        m->setMessageId("one-id");
        size_t before = from.log->sent.size();
        from.client->sendMessage(m);
        ASSERT_TRUE(waitUntil([&] { return from.log->sent.size() > before; }));
        EXPECT_FALSE(from.log->sentErrors.back());
    };
    sendWithId(bob);  // waits on the server for alice
    Peer& alice = signIn("alice");
    ASSERT_TRUE(waitReceived(alice, 1));
    sendWithId(carol);  // comes over the open link
    ASSERT_TRUE(waitReceived(alice, 2));
    for (const char* sender : {"bob", "carol"}) {
        SCOPED_TRACE(sender);
        auto history = alice.client->conversation(sender, false)->loadMessages(10, INT64_MAX);
        ASSERT_EQ(history.size(), 1u);
        EXPECT_EQ(history[0]->messageId(), "one-id");
        EXPECT_EQ(body<TextBody>(history[0])->text(), std::string("from ") + sender);
    }
    EXPECT_EQ(alice.client->unreadMessagesCount(), 2);

    // Both were acknowledged once stored: a new sign-in brings nothing again,
    // and both are read back from the store.
    sentinel(bob, alice);
    signOut(alice);
    peers_.push_back(std::make_unique<Peer>(makePeer("alice")));
    Peer& again = *peers_.back();
    signInAndWait(again);
    sentinel(bob, again);
    EXPECT_EQ(again.log->count("offlineMessagesReceived"), 0);
    EXPECT_TRUE(again.log->received.empty());
    for (const char* sender : {"bob", "carol"}) {
        auto history = again.client->conversation(sender, false)->loadMessages(10, INT64_MAX);
        EXPECT_EQ(std::count_if(history.begin(), history.end(), [](const MessagePtr& m) { return m->messageId() == "one-id"; }),
                  1)
            << sender;
    }
}

// A flood of messages while the main thread is busy: each listener hears of
// the changed list and counts once for all of them, not once a message.
TEST_F(ImMessagesTest, AFloodIsHeardAsOneChangeOfTheList) {
    Peer& alice = signIn("alice");
    Peer& bob = signIn("bob");
    ASSERT_TRUE(settle(*alice.client));
    const int lists = alice.log->count("conversationListChanged"), counts = alice.log->count("unreadCountChanged");
    constexpr int kFlood = 300;
    for (int i = 0; i < kFlood; ++i) bob.client->sendMessage(Message::create("alice", {std::make_shared<TextBody>(std::to_string(i))}));
    // The main thread does not run meanwhile: what it is told waits for it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (alice.client->unreadMessagesCount() < kFlood && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(alice.client->unreadMessagesCount(), kFlood);
    // Their reports were posted before the link read anything after them.
    ASSERT_TRUE(settle(*alice.client));
    EXPECT_EQ(alice.log->received.size(), size_t(kFlood));
    EXPECT_LE(alice.log->count("conversationListChanged") - lists, 2);
    EXPECT_LE(alice.log->count("unreadCountChanged") - counts, 2);
    EXPECT_GE(alice.log->count("unreadCountChanged") - counts, 1);
}

// The unread counts follow every change, as a fresh count of the store has them.
TEST_F(ImMessagesTest, UnreadCountsFollowEveryChange) {
    Peer& alice = signIn("alice");
    Peer& bob = signIn("bob");
    auto conv = bob.client->conversation("alice", false);
    auto fromAlice = [&](int n) {
        const size_t before = bob.log->received.size();
        for (int i = 0; i < n; ++i) alice.client->sendMessage(Message::create("bob", {std::make_shared<TextBody>("t")}));
        ASSERT_TRUE(waitUntil([&] { return bob.log->received.size() == before + size_t(n); }));
    };
    struct Step {
        const char* name;
        std::function<void()> act;
        int unread;
    };
    const Step steps[] = {
        {"three arrive", [&] { fromAlice(3); }, 3},
        {"all read", [&] { EXPECT_TRUE(conv->markAllMessagesAsRead()); }, 0},
        {"two more", [&] { fromAlice(2); }, 2},
        {"an unread one removed", [&] { EXPECT_TRUE(conv->removeMessage(bob.log->received.back()->messageId())); }, 1},
        {"a read one removed", [&] { EXPECT_TRUE(conv->removeMessage(bob.log->received.front()->messageId())); }, 1},
        {"one marked read by an update",
         [&] {
             auto m = conv->latestMessage();
             ASSERT_TRUE(m);
             m->setIsRead(true);
             EXPECT_TRUE(bob.client->updateMessage(m));
         },
         0},
        {"an update marks it unread again",
         [&] {
             auto m = conv->latestMessage();
             m->setIsRead(false);
             EXPECT_TRUE(bob.client->updateMessage(m));
         },
         1},
        {"one of his own", [&] { sendAndWait(bob, "alice", std::make_shared<TextBody>("mine")); }, 1},
        {"four more, then all removed",
         [&] {
             fromAlice(4);
             EXPECT_TRUE(conv->removeAllMessages());
         },
         0},
        {"one after all were removed", [&] { fromAlice(1); }, 1},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        EXPECT_EQ(conv->unreadMessagesCount(), step.unread);
        EXPECT_EQ(bob.client->unreadMessagesCount(), step.unread);
        LocalStore fresh(root_ / "home-bob" / "users" / "bob");
        EXPECT_EQ(fresh.unreadCount("alice", false), step.unread);
    }
}

// The conversation's latest message, kept between changes, follows each change.
TEST_F(ImMessagesTest, TheLatestMessageFollowsEveryChange) {
    Peer& alice = signIn("alice");
    Peer& bob = signIn("bob");
    auto conv = bob.client->conversation("alice", false);
    auto latestText = [&]() -> std::string {
        auto m = conv->latestMessage();
        if (!m) return "<none>";
        auto text = body<TextBody>(m);
        return (text ? text->text() : "?") + (m->isRead() ? " read" : "");
    };
    auto fromAlice = [&](const std::string& text) {
        const size_t before = bob.log->received.size();
        alice.client->sendMessage(Message::create("bob", {std::make_shared<TextBody>(text)}));
        ASSERT_TRUE(waitUntil([&] { return bob.log->received.size() > before; }));
    };
    struct Step {
        const char* name;
        std::function<void()> act;
        std::string latest;
    };
    const Step steps[] = {
        {"none yet", [] {}, "<none>"},
        {"one arrives", [&] { fromAlice("a"); }, "a"},
        {"asked again", [] {}, "a"},
        {"a newer one", [&] { fromAlice("b"); }, "b"},
        {"all read", [&] { EXPECT_TRUE(conv->markAllMessagesAsRead()); }, "b read"},
        {"one of his own", [&] { sendAndWait(bob, "alice", std::make_shared<TextBody>("c")); }, "c read"},
        {"his removed", [&] { EXPECT_TRUE(conv->removeMessage(bob.log->sent.back()->messageId())); }, "b read"},
        {"all removed", [&] { EXPECT_TRUE(conv->removeAllMessages()); }, "<none>"},
        {"one after", [&] { fromAlice("d"); }, "d"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        EXPECT_EQ(latestText(), step.latest);
    }
}

// An id tells nothing of the others: no two of a thousand share a 12-digit beginning.
TEST(ImMessageIdTest, IdsAreRandomThroughout) {
    std::set<std::string> beginnings;
    for (int i = 0; i < 1000; ++i) {
        const std::string id = Message::newMessageId();
        ASSERT_EQ(id.size(), 32u) << id;
        EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
        EXPECT_TRUE(beginnings.insert(id.substr(0, 12)).second) << id;
    }
}

TEST_F(ImMessagesTest, LoadBeforePagesNewestFirstReturnedOldestFirst) {
    Peer& alice = signIn("alice");
    Peer& bob = signIn("bob");
    for (int i = 0; i < 30; ++i) alice.client->sendMessage(Message::create("bob", {std::make_shared<TextBody>(std::to_string(i))}));
    ASSERT_TRUE(waitUntil([&] { return bob.log->received.size() == 30; }));
    auto conv = bob.client->conversation("alice", false);
    auto texts = [](const std::vector<MessagePtr>& list) {
        std::vector<std::string> out;
        for (const auto& m : list) out.push_back(std::dynamic_pointer_cast<TextBody>(m->firstBody())->text());
        return out;
    };
    auto page1 = conv->loadMessages(20, INT64_MAX);
    ASSERT_EQ(page1.size(), 20u);
    EXPECT_EQ(texts(page1).front(), "10");
    EXPECT_EQ(texts(page1).back(), "29");
    for (size_t i = 1; i < page1.size(); ++i) EXPECT_LE(page1[i - 1]->timestamp(), page1[i]->timestamp());
    auto page2 = conv->loadMessages(20, page1.front()->timestamp());
    ASSERT_EQ(page2.size(), 10u);
    EXPECT_EQ(texts(page2).front(), "0");
    EXPECT_EQ(texts(page2).back(), "9");
    // The same message is the same record.
    EXPECT_EQ(page1.back(), bob.log->received.back());
    // Removing.
    EXPECT_TRUE(conv->removeMessage(page1.back()->messageId()));
    EXPECT_EQ(texts({conv->latestMessage()}), (std::vector<std::string>{"28"}));
    EXPECT_TRUE(conv->removeAllMessages());
    EXPECT_EQ(conv->latestMessage(), nullptr);
    EXPECT_TRUE(bob.client->removeConversation("alice", false, true));
    EXPECT_TRUE(bob.client->conversations().empty());
}

TEST_F(ImMessagesTest, ExtAbsentDiffersFromEmptyAndUpdatesAreStored) {
    Peer& alice = signIn("alice");
    Peer& bob = signIn("bob");
    auto none = Message::create("bob", {std::make_shared<TextBody>("a")});
    auto empty = Message::create("bob", {std::make_shared<TextBody>("b")});
    empty->setExt(kit::Dictionary{});
    auto played = Message::create("bob", {std::make_shared<TextBody>("c")});
    played->setExt(kit::Dictionary{{"isPlayed", kit::Value(false)}});
    for (auto& m : {none, empty, played}) alice.client->sendMessage(m);
    ASSERT_TRUE(waitUntil([&] { return bob.log->received.size() == 3; }));
    EXPECT_FALSE(bob.log->received[0]->ext().has_value());
    ASSERT_TRUE(bob.log->received[1]->ext().has_value());
    EXPECT_TRUE(bob.log->received[1]->ext()->empty());
    EXPECT_EQ(bob.log->received[2]->ext()->at("isPlayed"), kit::Value(false));

    auto m = bob.log->received[0];
    m->setExt(kit::Dictionary{{"isPlayed", kit::Value(true)}});
    EXPECT_TRUE(bob.client->updateMessage(m));
    std::string id = m->messageId();
    bob.log->received.clear();
    m.reset();
    auto reloaded = bob.client->conversation("alice", false)->loadMessages(10, INT64_MAX);
    ASSERT_EQ(reloaded.size(), 3u);
    EXPECT_EQ(reloaded[0]->messageId(), id);
    EXPECT_EQ(reloaded[0]->ext()->at("isPlayed"), kit::Value(true));
}

// What the store holds of each message of a conversation, read past the
// library (its live records may say otherwise): id -> (is_read, record).
std::map<std::string, std::pair<bool, json>> storedMessages(const fs::path& store, const std::string& chatter) {
    std::map<std::string, std::pair<bool, json>> out;
    sqlite3* h = nullptr;
    if (sqlite3_open_v2(store.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "cannot open " << store;
        sqlite3_close(h);
        return out;
    }
    sqlite3_busy_timeout(h, 10000);
    sqlite3_stmt* q = nullptr;
    sqlite3_prepare_v2(h, "SELECT id, is_read, record FROM messages WHERE chatter=?", -1, &q, nullptr);
    sqlite3_bind_text(q, 1, chatter.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(q) == SQLITE_ROW) {
        const std::string id = reinterpret_cast<const char*>(sqlite3_column_text(q, 0));
        out[id] = {sqlite3_column_int(q, 1) != 0,
                   json::parse(reinterpret_cast<const char*>(sqlite3_column_text(q, 2)), nullptr, false)};
    }
    sqlite3_finalize(q);
    sqlite3_close(h);
    return out;
}

// Three writers of one message meet when a chat is left while a burst of
// downloads runs: the download's save (the library's queue), a played mark
// through updateMessage, and markAllMessagesAsRead. Whatever order their
// commits come in, the store ends with every change: no read mark or played
// mark is written back by a save that copied the message before it.
TEST_F(ImMessagesTest, TwoWritersOfOneMessageLeaveBothChangesInTheStore) {
    using Writer = std::function<void(Peer& bob, const std::vector<MessagePtr>& ms)>;
    const Writer download = [](Peer& bob, const std::vector<MessagePtr>& ms) {
        std::atomic<size_t> done{0};
        for (const auto& m : ms) bob.client->fetchAttachment(m, [&](MessagePtr, OptError) { ++done; }, &kit::globalQueue());
        ASSERT_TRUE(waitUntil([&] { return done == ms.size(); }));
    };
    const Writer played = [](Peer& bob, const std::vector<MessagePtr>& ms) {
        for (const auto& m : ms) {
            m->setExt(kit::Dictionary{{"isPlayed", kit::Value(true)}});
            EXPECT_TRUE(bob.client->updateMessage(m));
        }
    };
    const Writer read = [](Peer& bob, const std::vector<MessagePtr>&) {
        EXPECT_TRUE(bob.client->conversation("alice", false)->markAllMessagesAsRead());
    };
    struct Row {
        const char* name;
        Writer first, second;
        bool played, read;
    };
    const Row rows[] = {
        {"a download and a played mark", download, played, true, false},
        {"a download and the read mark", download, read, false, true},
        {"a played mark and the read mark", played, read, true, true},
    };
    Peer& alice = signIn("alice");
    Peer& bob = signIn("bob");
    const fs::path store = root_ / "home-bob" / "users" / "bob" / "store.sqlite";
    constexpr int kRounds = 12, kMessages = 40;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        int lost = 0;
        for (int round = 0; round < kRounds; ++round) {
            const size_t before = bob.log->received.size();
            for (int i = 0; i < kMessages; ++i)
                alice.client->sendMessage(Message::create("bob", {std::make_shared<TextBody>("m" + std::to_string(i))}));
            ASSERT_TRUE(waitUntil([&] { return bob.log->received.size() >= before + kMessages; }));
            std::vector<MessagePtr> ms(bob.log->received.begin() + long(before), bob.log->received.end());
            // The second writer on a thread of its own, the first here, at once.
            std::thread second([&] { row.second(bob, ms); });
            row.first(bob, ms);
            second.join();
            const auto stored = storedMessages(store, "alice");
            for (const auto& m : ms) {
                auto it = stored.find(m->messageId());
                ASSERT_NE(it, stored.end());
                const auto& [isRead, record] = it->second;
                const bool playedKept = record.contains("ext") && record["ext"].value("isPlayed", false);
                if ((row.read && (!isRead || !record.value("read", false))) || (row.played && !playedKept)) ++lost;
            }
            if (row.read) {
                EXPECT_EQ(bob.client->conversation("alice", false)->unreadMessagesCount(), 0);
            }
            // Nothing unread is left for the next round's mark.
            bob.client->conversation("alice", false)->markAllMessagesAsRead();
        }
        EXPECT_EQ(lost, 0) << "changes written back by a stale save, of " << kRounds * kMessages;
    }
}

TEST_F(ImMessagesTest, FailedSendCanBeResent) {
    Peer& alice = signIn("alice");
    uint16_t port = server_->port();
    server_.reset();
    auto m = alice.client->sendMessage(Message::create("bob", {std::make_shared<TextBody>("are you there")}));
    ASSERT_TRUE(waitUntil([&] { return alice.log->sent.size() == 1; }));
    EXPECT_EQ(m->deliveryState(), DeliveryState::Failed);
    ASSERT_TRUE(alice.log->sentErrors[0]);
    startServer(port);
    ASSERT_TRUE(waitUntil([&] { return alice.client->isConnected(); }));
    EXPECT_EQ(alice.client->resendMessage(m), m);
    ASSERT_TRUE(waitUntil([&] { return alice.log->sent.size() == 2; }));
    EXPECT_FALSE(alice.log->sentErrors[1]);
    EXPECT_EQ(m->deliveryState(), DeliveryState::Delivered);
    EXPECT_EQ(server_->offlineCount("bob"), 1u);
}

TEST_F(ImMessagesTest, ASendCaughtByAServerRestartIsMadeOnceMoreWhenTheLinkIsBackAndArrivesOnce) {
    Peer& alice = signIn("alice");
    Peer& bob = signIn("bob");
    uint16_t port = server_->port();
    server_.reset();
    auto m = alice.client->sendMessage(Message::create("bob", {std::make_shared<TextBody>("through the restart")}));
    startServer(port);
    ASSERT_TRUE(waitUntil([&] { return alice.log->sent.size() == 1; }, 60));
    EXPECT_FALSE(alice.log->sentErrors[0]) << alice.log->sentErrors[0]->description;
    EXPECT_EQ(m->deliveryState(), DeliveryState::Delivered);
    // The sentinel goes the same way after it; when it is in, the first came once.
    ASSERT_TRUE(waitUntil([&] { return bob.client->isConnected(); }));
    auto sentinel = alice.client->sendMessage(Message::create("bob", {std::make_shared<TextBody>("sentinel")}));
    ASSERT_TRUE(waitUntil([&] {
        return std::any_of(bob.log->received.begin(), bob.log->received.end(),
                           [&](const MessagePtr& r) { return r->messageId() == sentinel->messageId(); });
    }));
    EXPECT_EQ(std::count_if(bob.log->received.begin(), bob.log->received.end(),
                            [&](const MessagePtr& r) { return r->messageId() == m->messageId(); }),
              1);
    // Bob may hold the sentinel before Alice hears it was sent, and before his
    // acknowledgement reaches the server: wait for both, then count.
    ASSERT_TRUE(waitUntil([&] { return alice.log->sent.size() >= 2; }));
    EXPECT_EQ(alice.log->sent.size(), 2u) << "one messageSent per message";
    EXPECT_TRUE(waitUntil([&] { return server_->offlineCount("bob") == 0; })) << "bob's client acknowledged what it holds";
}

TEST_F(ImMessagesTest, EverythingSurvivesARestartOfServerAndClients) {
    std::string groupId;
    {
        Peer& alice = signIn("alice");
        Peer& bob = signIn("bob");
        befriend(alice, bob);
        GroupPtr g;
        alice.client->createGroup("家人", "", {}, "", {GroupStyle::PublicOpenJoin, 0}, [&](GroupPtr gr, OptError) { g = gr; });
        ASSERT_TRUE(waitUntil([&] { return g != nullptr; }));
        groupId = g->groupId();
        sendAndWait(alice, "bob", std::make_shared<TextBody>("persist me"));
        sendAndWait(alice, groupId, std::make_shared<TextBody>("to the group"), true);
        ASSERT_TRUE(waitUntil([&] { return bob.log->received.size() == 1; }));
        signOut(alice);
        signOut(bob);
        peers_.clear();
    }
    restartServer();
    Peer& alice = signIn("alice");
    Peer& bob = signIn("bob");
    EXPECT_EQ(alice.client->contacts(), (std::vector<Contact>{{"bob", Contact::kFollowBoth, false}}));
    auto groups = alice.client->groups();
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0]->subject(), "家人");
    EXPECT_EQ(alice.client->conversations().size(), 2u);
    auto history = bob.client->conversation("alice", false)->loadMessages(10, INT64_MAX);
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(std::dynamic_pointer_cast<TextBody>(history[0]->firstBody())->text(), "persist me");
    // The server kept its side too.
    std::vector<Contact> fetched;
    bool done = false;
    bob.client->fetchContacts([&](std::vector<Contact> l, OptError) {
        fetched = l;
        done = true;
    });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(fetched, (std::vector<Contact>{{"alice", Contact::kFollowBoth, false}}));
    EXPECT_EQ(Contact::fromUsername("x").username, "x");
}

}  // namespace
}  // namespace im::test
