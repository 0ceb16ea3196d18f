// Fetches the screens start by hand: each answers once, on the main thread and
// never inline; a failed fetch of the user's groups keeps the local list; a
// thumbnail that went missing is fetched again.
#include "tests/platform/im/ImTestSupport.h"
#include "tests/support/media/MediaFixtures.h"

namespace im::test {
namespace {

class ImFetchTest : public TwoClientTest {};

struct Answer {
    int calls = 0;
    bool inline_ = false;
    bool onMain = true;
    OptError error;
};

// Runs an asynchronous call whose completion records into an Answer, then
// pumps until it answered; checks it answered once (a sentinel answer of the
// same client came after it), on main, not inline.
template <class Start>
Answer expectOneAnswer(Client& client, Start start) {
    Answer a;
    bool returned = false;
    start(a, returned);
    returned = true;
    EXPECT_TRUE(waitUntil([&] { return a.calls > 0; }));
    settle(client);
    EXPECT_EQ(a.calls, 1);
    EXPECT_FALSE(a.inline_);
    EXPECT_TRUE(a.onMain);
    return a;
}

void record(Answer& a, const bool& returned, OptError e) {
    ++a.calls;
    a.inline_ = a.inline_ || !returned;
    a.onMain = a.onMain && kit::RunLoop::isMainThread();
    a.error = e;
}

TEST_F(ImFetchTest, AThumbnailThatWentMissingIsFetchedAgain) {
    Peer& alice = signIn("alice");
    Peer& bob = signIn("bob");
    alice.client->sendMessage(
        Message::create("bob", {std::make_shared<ImageBody>(makePicture(120, 90), "image.jpg", ImageOptions{0.6})}));
    ASSERT_TRUE(waitUntil([&] { return bob.log->received.size() == 1; }));
    auto got = bob.log->received[0];
    auto image = std::dynamic_pointer_cast<ImageBody>(got->firstBody());
    ASSERT_TRUE(image);
    ASSERT_TRUE(waitUntil([&] { return image->thumbnailDownloadState() == DownloadState::Succeeded; }));
    const std::string thumb = image->thumbnailLocalPath();
    ASSERT_TRUE(fs::exists(thumb));
    fs::remove(thumb);

    auto a = expectOneAnswer(*bob.client, [&](Answer& ans, const bool& returned) {
        bob.client->fetchThumbnail(got, [&](MessagePtr, OptError e) { record(ans, returned, e); });
    });
    EXPECT_FALSE(a.error);
    EXPECT_TRUE(fs::exists(thumb));
    EXPECT_EQ(image->thumbnailDownloadState(), DownloadState::Succeeded);

    // Without a message there is nothing to fetch: an error, still answered once.
    auto none = expectOneAnswer(*bob.client, [&](Answer& ans, const bool& returned) {
        bob.client->fetchThumbnail(nullptr, [&](MessagePtr, OptError e) { record(ans, returned, e); });
    });
    EXPECT_TRUE(none.error);
}

TEST_F(ImFetchTest, AFailedFetchOfMyGroupsKeepsTheLocalList) {
    Peer& alice = signIn("alice");
    GroupPtr group;
    alice.client->createGroup("留下", "", {}, "", {GroupStyle::PublicOpenJoin, 0}, [&](GroupPtr g, OptError) { group = g; });
    ASSERT_TRUE(waitUntil([&] { return group != nullptr; }));

    auto ok = expectOneAnswer(*alice.client, [&](Answer& ans, const bool& returned) {
        alice.client->fetchMyGroups([&](std::vector<GroupPtr> list, OptError e) {
            EXPECT_EQ(list.size(), 1u);
            record(ans, returned, e);
        });
    });
    EXPECT_FALSE(ok.error);

    server_.reset();  // the service goes away
    ASSERT_TRUE(waitUntil([&] { return !alice.client->isConnected(); }));
    const int updates = alice.log->count("groupListUpdated");
    auto failed = expectOneAnswer(*alice.client, [&](Answer& ans, const bool& returned) {
        alice.client->fetchMyGroups([&](std::vector<GroupPtr>, OptError e) { record(ans, returned, e); });
    });
    ASSERT_TRUE(failed.error);
    EXPECT_EQ(failed.error->code, kErrorConnectFailed);
    ASSERT_EQ(alice.client->groups().size(), 1u);
    EXPECT_EQ(alice.client->groups()[0]->subject(), "留下");
    EXPECT_EQ(alice.log->count("groupListUpdated"), updates + 1) << "the list's listeners hear of the attempt";
}

}  // namespace
}  // namespace im::test
