// The local store on a disk that is not as the library left it: a damaged
// store is set aside and a fresh one made, a wrong-typed value counts as
// absent, a read-only store gives a clear error; nothing else is lost. And
// everything the library writes is the owner's alone.
#include <sqlite3.h>
#include <sys/stat.h>

#include <fstream>

#include "platform/im/MediaCodec.h"
#include "tests/platform/im/ImTestSupport.h"

namespace im::test {
namespace {

std::string readAll(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

unsigned modeOf(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? unsigned(st.st_mode & 0777) : 0u;
}

void execSql(const fs::path& db, const std::string& sql) {
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &h), SQLITE_OK);
    // A client just let go may still be closing the store on its worker thread.
    sqlite3_busy_timeout(h, 10000);
    char* err = nullptr;
    EXPECT_EQ(sqlite3_exec(h, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
    sqlite3_free(err);
    sqlite3_close(h);
}

std::vector<fs::path> setAside(const fs::path& dir) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().rfind("store.sqlite.damaged-", 0) == 0 &&
            e.path().filename().string().find("-wal") == std::string::npos &&
            e.path().filename().string().find("-shm") == std::string::npos)
            out.push_back(e.path());
    return out;
}

class ImLocalStoreTest : public TwoClientTest {
protected:
    fs::path userDir(const std::string& user) { return root_ / ("home-" + user) / "users" / user; }
    // Signs in with a fresh client (a new process, as far as the store goes).
    std::pair<std::shared_ptr<Client>, OptError> signInAgain(const std::string& user) {
        auto client = Client::create(optionsFor(user));
        client->registerApp("key#app", "cert");
        bool done = false;
        OptError error;
        client->signIn(user, "pw", [&](std::optional<kit::Dictionary>, OptError e) {
            error = e;
            done = true;
        });
        EXPECT_TRUE(waitUntil([&] { return done; }));
        return {client, error};
    }
};

struct DamageRow {
    const char* name;
    std::function<void(const fs::path& store)> damage;
    bool setAside;      // a damaged store is renamed and a fresh one made
    bool keepsHistory;  // the old messages are still there afterwards
};

TEST_F(ImLocalStoreTest, ADamagedStoreIsSetAsideAndSignInStillWorks) {
    const DamageRow rows[] = {
        {"truncated",
         [](const fs::path& store) { fs::resize_file(store, 1500); },
         true, false},
        {"garbage",
         [](const fs::path& store) { std::ofstream(store, std::ios::binary | std::ios::trunc) << std::string(8192, '\x5a'); },
         true, false},
        {"a table of another shape",
         [](const fs::path& store) { execSql(store, "DROP TABLE contacts; CREATE TABLE contacts(name TEXT);"); },
         true, false},
        {"a folder in its place",
         [](const fs::path& store) {
             fs::remove(store);
             fs::create_directories(store / "inside");
         },
         true, false},
        {"wrong-typed values",
         [](const fs::path& store) {
             execSql(store,
                     "INSERT OR REPLACE INTO settings VALUES('push', '{\"nick\":5,\"style\":\"big\",\"noDisturb\":\"yes\","
                     "\"start\":\"x\",\"end\":1e300}');"
                     "INSERT OR REPLACE INTO settings VALUES('ignoredGroups', '{\"a\":1}');"
                     "UPDATE messages SET record='{\"id\":7,\"timestamp\":\"yesterday\",\"read\":\"no\",\"state\":\"x\","
                     "\"group\":1,\"bodies\":{\"type\":\"text\"}}';"
                     "INSERT INTO messages(id, sender, chatter, is_group, stamp, is_read, outgoing, record) "
                     "VALUES('m-bad','bob','bob',0,5,0,0,'not json at all');"
                     "INSERT OR REPLACE INTO contacts VALUES('dave','many','x');"
                     "INSERT OR REPLACE INTO groups_ VALUES('g1','[1,2]');");
         },
         false, true},
        {"read-only",
         [](const fs::path& store) {
             fs::permissions(store, fs::perms::owner_read, fs::perm_options::replace);
             fs::permissions(store.parent_path(), fs::perms::owner_read | fs::perms::owner_exec,
                             fs::perm_options::replace);
         },
         false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The last row's store may still be closing on its own thread (SQLite drops its -wal then).
        std::error_code busy;
        ASSERT_TRUE(waitUntil([&] { return fs::remove_all(root_ / "home-alice", busy), !busy; }));
        {
            Peer& alice = signIn("alice");
            Peer& bob = signIn("bob");
            bob.client->sendMessage(Message::create("alice", {std::make_shared<TextBody>("kept?")}));
            ASSERT_TRUE(waitUntil([&] { return alice.log->received.size() == 1; }));
            std::weak_ptr<Client> gone = alice.client;
            peers_.clear();
            // Work the client posted may hold it and its store a moment longer: the
            // damage is done to a closed store (its write-ahead log folded in and gone).
            const fs::path wal = userDir("alice") / "store.sqlite-wal";
            ASSERT_TRUE(waitUntil([&] { return gone.expired() && !fs::exists(wal); }));
        }
        fs::path dir = userDir("alice");
        fs::path store = dir / "store.sqlite";
        std::ofstream(dir / "files" / "attachment.jpg") << "picture bytes";
        std::string before = fs::is_regular_file(store) ? readAll(store) : "";
        row.damage(store);
        std::string damaged = fs::is_regular_file(store) ? readAll(store) : "";

        auto [client, error] = signInAgain("alice");
        // Undo the read-only row's modes so that the case can be judged and cleaned.
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace);
        if (error) {
            // Only a store that cannot be written may refuse, with a clear error.
            EXPECT_EQ(std::string(row.name), "read-only");
            EXPECT_EQ(error->code, kErrorFile);
            EXPECT_NE(error->description.find("read-only"), std::string::npos) << error->description;
        } else {
            EXPECT_TRUE(client->isSignedIn());
            auto conversation = client->conversation("bob", false);
            auto history = conversation->loadMessages(50, INT64_MAX);
            EXPECT_EQ(!history.empty(), row.keepsHistory);
            client->pushOptions();
            client->ignoredGroupIds();
            client->contacts();
            client->groups();
        }
        auto aside = setAside(dir);
        if (row.setAside) {
            ASSERT_EQ(aside.size(), 1u);
            if (fs::is_regular_file(aside[0])) EXPECT_EQ(readAll(aside[0]), damaged) << "the damaged store is kept as it was";
            else EXPECT_TRUE(fs::exists(aside[0] / "inside"));
        } else {
            EXPECT_TRUE(aside.empty());
        }
        if (error) {
            EXPECT_EQ(readAll(store), before) << "a store that refused is not touched";
        }
        EXPECT_EQ(readAll(dir / "files" / "attachment.jpg"), "picture bytes") << "the attachments stay";
        // The next row starts from an empty folder: the client (which the link's
        // thread may hold a moment longer) closes its store first.
        std::weak_ptr<Client> gone = client;
        client.reset();
        ASSERT_TRUE(waitUntil([&] { return gone.expired(); }));
    }
}

TEST_F(ImLocalStoreTest, EveryFileTheLibraryWritesIsTheOwnersAlone) {
    mode_t old = ::umask(022);
    Peer& alice = signIn("alice");
    Peer& bob = signIn("bob");
    alice.client->setAutoLogin(true);
    std::vector<int16_t> samples(8000, 1000);
    fs::path wav = root_ / "voice.wav";
    ASSERT_TRUE(MediaCodec::writeWav(wav.string(), samples, 8000));
    auto voice = std::make_shared<VoiceBody>();
    voice->setLocalPath(wav.string());
    alice.client->sendMessage(Message::create("bob", {voice}));
    ASSERT_TRUE(waitUntil([&] { return bob.log->attachmentChanges.size() == 1; }));
    ::umask(old);

    for (const char* user : {"alice", "bob"}) {
        SCOPED_TRACE(user);
        fs::path home = root_ / (std::string("home-") + user);
        EXPECT_EQ(modeOf(home), 0700u);
        for (const auto& e : fs::recursive_directory_iterator(home)) {
            SCOPED_TRACE(e.path().string());
            if (e.is_directory()) EXPECT_EQ(modeOf(e.path()), 0700u);
            else EXPECT_EQ(modeOf(e.path()), 0600u);
        }
    }
    EXPECT_TRUE(fs::exists(root_ / "home-alice" / "settings.json"));
    EXPECT_TRUE(fs::exists(root_ / "home-alice" / "users" / "alice" / "store.sqlite"));
}

// A store from before messages were known by their sender: its history,
// unread counts and attachments read as before, and a message with an id
// another sender used already is stored beside it.
TEST_F(ImLocalStoreTest, AStoreKeyedByIdAloneKeepsItsHistory) {
    fs::create_directories(userDir("alice"));
    fs::copy_file(fs::path(VYR_IM_TEST_DATA) / "store-keyed-by-id.sqlite", userDir("alice") / "store.sqlite");
    Peer& alice = signIn("alice");
    auto withBob = alice.client->conversation("bob", false);
    auto inGroup = alice.client->conversation("7", true);
    EXPECT_EQ(withBob->loadMessages(10, INT64_MAX).size(), 4u);
    EXPECT_EQ(inGroup->loadMessages(10, INT64_MAX).size(), 3u);
    EXPECT_EQ(withBob->unreadMessagesCount(), 2);
    EXPECT_EQ(inGroup->unreadMessagesCount(), 1);
    EXPECT_EQ(alice.client->unreadMessagesCount(), 3);
    auto image = std::dynamic_pointer_cast<ImageBody>(withBob->latestMessage()->firstBody());
    ASSERT_TRUE(image);
    EXPECT_EQ(fs::path(image->localPath()).parent_path(), userDir("alice") / "files");
    EXPECT_TRUE(setAside(userDir("alice")).empty());

    // Bob uses the id of a message alice sent him.
    Peer& bob = signIn("bob");
    auto m = Message::create("alice", {std::make_shared<TextBody>("同号")});
    m->setMessageId("1790000000000-402113-2");
    bob.client->sendMessage(m);
    ASSERT_TRUE(waitUntil([&] { return alice.log->received.size() == 1; }));
    auto history = withBob->loadMessages(10, INT64_MAX);
    ASSERT_EQ(history.size(), 5u);
    EXPECT_EQ(history[1]->messageId(), "1790000000000-402113-2");
    EXPECT_TRUE(history[1]->isOutgoing());
    EXPECT_EQ(history[4]->messageId(), "1790000000000-402113-2");
    EXPECT_FALSE(history[4]->isOutgoing());
    EXPECT_EQ(withBob->unreadMessagesCount(), 3);
}

}  // namespace
}  // namespace im::test
