// The chat's thumbnail cache over real files: decoding off the main thread
// (the main loop does nothing while a picture decodes), pictures bounded to what a
// bubble shows, answers on the main queue, and the byte bound with the least
// recently asked for going first.
#include "VyrSDK/MessagingService/UI/conversations/ChatThumbnails.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/kit/runtime/RunLoop.h"
#include "tests/platform/kit/graphics/BigPictures.h"
#include "tests/support/TempFolder.h"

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
        cache.load(path, [&](const ChatThumbnails::Picture& p) {
            answered = true;
            got = p;
        });
        EXPECT_TRUE(kit::RunLoop::main().runUntil([&] { return answered; }, 30));
        return got;
    }
    vyrtest::TempFolder folder;
    const fs::path dir = folder.path();
};

TEST_F(ChatThumbnailsTest, DecodesOffTheMainThreadAndAnswersOnIt) {
    ChatThumbnails cache;
    const std::string path = write("big.jpg", kit::test::quadrantJpeg(2400, 1800));
    int answers = 0;
    ChatThumbnails::Picture first, second;
    cache.load(path, [&](const ChatThumbnails::Picture& p) { ++answers, first = p; });
    cache.load(path, [&](const ChatThumbnails::Picture& p) { ++answers, second = p; });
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

}  // namespace
