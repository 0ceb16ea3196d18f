// The chat's thumbnail cache over real files: decoding off the main thread
// (the main loop does nothing while a picture decodes), pictures bounded to what a
// bubble shows, answers on the main queue, the byte bound with the least
// recently asked for going first and refusals kept apart, decodes nobody waits
// for stopped, and the cache let go wherever its last reference drops.
#include "VyrSDK/MessagingService/UI/conversations/ChatThumbnails.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "platform/kit/runtime/RunLoop.h"
#include "tests/platform/kit/graphics/BigPictures.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Wait.h"

namespace {

namespace fs = std::filesystem;

class ChatThumbnailsTest : public ::testing::Test {
protected:
    void SetUp() override {
        kit::RunLoop::main().bindToCurrentThread();
        kit::RunLoop::main().reset();
    }
    std::string write(const std::string& name, const kit::Image::Bytes& bytes) {
        const auto path = (dir / name).string();
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }
    // Loads and pumps the main loop until the answer comes.
    static ChatThumbnails::Picture loaded(ChatThumbnails& cache, const std::string& path) {
        bool answered = false;
        ChatThumbnails::Picture got;
        auto ticket = cache.load(path, [&](const ChatThumbnails::Picture& p) {
            answered = true;
            got = p;
        });
        EXPECT_TRUE(kit::RunLoop::main().runUntil([&] { return answered; }, 30));
        return got;
    }
    // Another name of `file` (a hard link): another file to the cache, at no cost on disk.
    std::string link(const std::string& file, const std::string& name) {
        fs::create_hard_link(file, dir / name);
        return (dir / name).string();
    }
    // A JPEG a thumbnail may be whose decode takes a while: 1440 x 1440 in 490 scans, each a pass
    // over every block.
    std::string slowPicture() { return write("slow.jpg", kit::test::manyScansJpeg(1440, 1440, 480)); }
    vyrtest::TempFolder folder;
    const fs::path dir = folder.path();
};

TEST_F(ChatThumbnailsTest, DecodesOffTheMainThreadAndAnswersOnIt) {
    ChatThumbnails cache;
    const std::string path = write("big.jpg", kit::test::quadrantJpeg(2400, 1800));
    int answers = 0;
    ChatThumbnails::Picture first, second;
    auto one = cache.load(path, [&](const ChatThumbnails::Picture& p) { ++answers, first = p; });
    auto two = cache.load(path, [&](const ChatThumbnails::Picture& p) { ++answers, second = p; });
    EXPECT_EQ(answers, 0) << "answered inside the call";
    // The main loop runs nothing, and the answer is posted all the same: decoded elsewhere.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (kit::RunLoop::main().pendingTasks() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_GT(kit::RunLoop::main().pendingTasks(), 0u);
    EXPECT_EQ(answers, 0);
    EXPECT_FALSE(cache.cached(path)) << "kept before the main thread took the answer";
    EXPECT_FALSE(cache.idle());
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return answers == 2; }, 30));
    ASSERT_TRUE(first);
    EXPECT_EQ(first, second) << "one decode for both";
    EXPECT_EQ(first->pixelWidth(), ChatThumbnails::kMaxSide);
    EXPECT_EQ(first->pixelHeight(), 270);
    EXPECT_TRUE(cache.idle());
    ASSERT_TRUE(cache.cached(path));
    EXPECT_EQ(*cache.cached(path), first);
    // A kept answer still comes through the main queue, never inside the call.
    EXPECT_EQ(loaded(cache, path), first);
}

TEST_F(ChatThumbnailsTest, PicturesAreBoundedOrRefused) {
    ChatThumbnails cache;
    struct Case {
        const char* name;
        std::string path;
        int width, height;  // 0: no picture (the bubble shows the failure image)
    };
    const std::vector<Case> cases = {
        {"the client's own thumbnail", write("own.jpg", kit::test::quadrantJpeg(200, 150)), 200, 150},
        {"a PNG of 6300 x 6300", write("bomb.png", kit::test::flatPng(6300, 6300)), 0, 0},
        {"a JPEG of 3000 x 3000", write("big.jpg", kit::test::quadrantJpeg(3000, 3000)), 360, 360},
        {"a PNG of 1200 x 300", write("wide.png", kit::test::flatPng(1200, 300)), 360, 90},
        {"no picture", write("text.jpg", {'t', 'e', 'x', 't'}), 0, 0},
        {"no file", (dir / "missing.jpg").string(), 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto picture = loaded(cache, c.path);
        if (!c.width) {
            EXPECT_FALSE(picture);
            continue;
        }
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->pixelWidth(), c.width);
        EXPECT_EQ(picture->pixelHeight(), c.height);
    }
    EXPECT_LE(cache.bytes(), cache.byteLimit());
}

TEST_F(ChatThumbnailsTest, StaysUnderItsByteBoundLeastRecentlyAskedGoingFirst) {
    // Room for three 100 x 100 pictures.
    const size_t each = ChatThumbnails::costOf(kit::Image::create(100, 100));
    ChatThumbnails cache(3 * each + each / 2);
    std::vector<std::string> paths;
    for (int i = 0; i < 5; ++i)
        paths.push_back(write("t" + std::to_string(i) + ".png", kit::test::flatPng(100, 100, {uint8_t(40 * i), 0, 0, 255})));
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(loaded(cache, paths[size_t(i)]));
    EXPECT_EQ(cache.bytes(), 3 * each);
    // The first is asked for again (a row scrolled back): the second is now the oldest.
    ASSERT_TRUE(cache.cached(paths[0]));
    ASSERT_TRUE(loaded(cache, paths[3]));
    EXPECT_LE(cache.bytes(), cache.byteLimit());
    EXPECT_EQ(cache.count(), 3u);
    EXPECT_TRUE(cache.cached(paths[0]));
    EXPECT_FALSE(cache.cached(paths[1]));
    EXPECT_TRUE(cache.cached(paths[2]));
    EXPECT_TRUE(cache.cached(paths[3]));
    // A refusal is kept too (no second decode of a bomb), within the bound.
    const std::string bomb = write("bomb.png", kit::test::flatPng(4000, 4000));
    EXPECT_FALSE(loaded(cache, bomb));
    ASSERT_TRUE(cache.cached(bomb));
    EXPECT_FALSE(*cache.cached(bomb));
    EXPECT_LE(cache.bytes(), cache.byteLimit());
    // A file written anew under the same name is another picture.
    write("t3.png", kit::test::flatPng(50, 20));
    EXPECT_FALSE(cache.cached(paths[3]));
    auto again = loaded(cache, paths[3]);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->pixelWidth(), 50);
    EXPECT_LE(cache.bytes(), cache.byteLimit());
}

TEST_F(ChatThumbnailsTest, ARefusalIsRememberedApartAndPushesNoPictureOut) {
    // Room for three 100 x 100 pictures.
    const size_t each = ChatThumbnails::costOf(kit::Image::create(100, 100));
    ChatThumbnails cache(3 * each + each / 2);
    const std::string first = write("first.jpg", {'n', 'o', 'p', 'e'});
    EXPECT_FALSE(loaded(cache, first));
    std::vector<std::string> pictures;
    for (int i = 0; i < 5; ++i) {
        pictures.push_back(write("p" + std::to_string(i) + ".png", kit::test::flatPng(100, 100, {uint8_t(40 * i), 0, 0, 255})));
        ASSERT_TRUE(loaded(cache, pictures.back()));
    }
    ASSERT_TRUE(cache.cached(first)) << "a refusal pushed out by pictures: the file would be decoded again";
    EXPECT_FALSE(*cache.cached(first));
    // Many refusals (a sender's broken files) and the pictures stay.
    for (int i = 0; i < 300; ++i) EXPECT_FALSE(loaded(cache, write("r" + std::to_string(i) + ".jpg", {'n', 'o'})));
    for (int i = 2; i < 5; ++i) EXPECT_TRUE(cache.cached(pictures[size_t(i)])) << "picture " << i << " pushed out by refusals";
    EXPECT_EQ(cache.bytes(), 3 * each);
    EXPECT_EQ(cache.count(), 3u);
    EXPECT_TRUE(cache.cached(first));
}

// Rows scrolled past or gone: a decode nobody holds a ticket for any more is skipped, or stopped
// where it has got to; it never answers, nor is its file remembered (stopped, it may well be a
// picture). One still wanted by another row, or asked for again in the same turn (a cell handed
// to another row), goes on; the pictures behind them come.
TEST_F(ChatThumbnailsTest, ADecodeNobodyWaitsForIsStoppedAndHoldsNothingBehind) {
    ChatThumbnails cache;
    const std::string slow = slowPicture();
    int unwanted = 0;
    std::map<std::string, int> answers;
    auto unwantedAnswer = [&](const ChatThumbnails::Picture&) { ++unwanted; };
    auto wantedAnswer = [&](const std::string& path) {
        return [&answers, path](const ChatThumbnails::Picture& p) {
            EXPECT_TRUE(p);
            ++answers[path];
        };
    };
    // Twenty rows scrolled past at once: the first file decoding, the rest queued.
    std::vector<std::string> past;
    for (int i = 0; i < 20; ++i) {
        past.push_back(link(slow, "past" + std::to_string(i) + ".jpg"));
        (void)cache.load(past.back(), unwantedAnswer);
    }
    struct Case {
        const char* name;
        int rows, gone;
        bool askedAgain;
    };
    const Case cases[] = {
        {"both its rows gone", 2, 2, false},
        {"one of its two rows gone", 2, 1, false},
        {"its row's cell handed to another row showing it", 1, 1, true},
    };
    std::vector<ChatThumbnails::Ticket> held;
    std::vector<std::string> paths;
    for (const auto& c : cases) {
        paths.push_back(link(slow, "case" + std::to_string(paths.size()) + ".jpg"));
        for (int r = 0; r < c.rows; ++r) {
            auto ticket = cache.load(paths.back(), r < c.gone ? ChatThumbnails::Answer(unwantedAnswer) : wantedAnswer(paths.back()));
            if (r >= c.gone) held.push_back(std::move(ticket));
        }
        if (c.askedAgain) held.push_back(cache.load(paths.back(), wantedAnswer(paths.back())));
    }
    const std::string honest = write("honest.jpg", kit::test::quadrantJpeg(200, 150));
    held.push_back(cache.load(honest, wantedAnswer(honest)));
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return cache.idle(); }, 60));

    EXPECT_EQ(unwanted, 0) << "an answer came for a ticket dropped";
    for (const auto& path : past) EXPECT_FALSE(cache.cached(path)) << "decoded for a row gone: " << path;
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const int wanted = cases[i].rows - cases[i].gone + (cases[i].askedAgain ? 1 : 0);
        EXPECT_EQ(answers[paths[i]], wanted);
        EXPECT_EQ(bool(cache.cached(paths[i])), wanted > 0);
    }
    EXPECT_EQ(answers[honest], 1);
    ASSERT_TRUE(cache.cached(honest) && *cache.cached(honest));
    EXPECT_EQ((*cache.cached(honest))->pixelWidth(), 200);
}

// Quitting while decodes are on their way (the rows still on screen): the process ends without
// waiting for them.
TEST_F(ChatThumbnailsTest, QuittingStopsTheDecodesOnTheirWay) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            alarm(120);  // a quit that waits for every decode fails the test instead of stalling it
            kit::RunLoop::main().bindToCurrentThread();
            // Removed after the shared cache has gone, which is made after this is set up.
            static const std::string files = dir.string();
            std::atexit([] { fs::remove_all(files); });
            const std::string slow = slowPicture();
            static std::vector<ChatThumbnails::Ticket> rows;
            for (int i = 0; i < 1000; ++i)
                rows.push_back(ChatThumbnails::shared().load(link(slow, std::to_string(i) + ".jpg"), [](const auto&) {}));
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// The cache's last reference dropped inside one of its callbacks while its worker decodes another
// file: in the answer's call, with the answer itself once it has answered, and with the answer of a
// ticket dropped. The cache goes on the main thread, its queue ends, and no answer comes after.
TEST_F(ChatThumbnailsTest, TheLastReferenceDroppedInsideACallbackLetsTheWorkerEnd) {
    const std::string slow = slowPicture();
    const std::string small = write("small.jpg", kit::test::quadrantJpeg(200, 150));
    enum class Drop { InTheCall, WithTheAnswer, WithADroppedTicketsAnswer };
    int files = 0;
    for (const Drop how : {Drop::InTheCall, Drop::WithTheAnswer, Drop::WithADroppedTicketsAnswer}) {
        for (int round = 0; round < 8; ++round) {
            SCOPED_TRACE(testing::Message() << "way " << int(how) << ", round " << round);
            auto owner = std::make_shared<ChatThumbnails>();
            const std::weak_ptr<ChatThumbnails> watch = owner;
            std::shared_ptr<ChatThumbnails> holder;
            int late = 0;
            std::vector<ChatThumbnails::Ticket> rows;
            auto queueSlow = [&] {
                for (int i = 0; i < 3; ++i)
                    rows.push_back(owner->load(link(slow, std::to_string(files++) + ".jpg"), [&](const auto&) { ++late; }));
            };
            // A file of its own each time: none is kept.
            const std::string first = link(small, std::to_string(files++) + ".jpg");
            switch (how) {
            case Drop::InTheCall:
                rows.push_back(owner->load(first, [&holder](const auto&) { holder.reset(); }));
                queueSlow();
                holder = std::move(owner);
                break;
            case Drop::WithTheAnswer:
                rows.push_back(owner->load(first, [keep = owner](const auto&) {}));
                queueSlow();
                owner.reset();
                break;
            case Drop::WithADroppedTicketsAnswer:
                queueSlow();
                (void)owner->load(first, [keep = owner](const auto&) {});
                owner.reset();
                break;
            }
            ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return watch.expired(); }, 60));
            EXPECT_FALSE(holder);
            ASSERT_TRUE(vyrtest::drainMain());
            EXPECT_EQ(late, 0) << "an answer came from a cache that is gone";
        }
    }
}

}  // namespace
