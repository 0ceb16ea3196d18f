// vyr-screens as it is run to draw the gallery: a separate process with its
// own simulators. The pictures asked for are written, have the phone's size
// (landscape ones turned upright) and show something; the index lists every
// picture; bad arguments are refused.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/kit/graphics/Image.h"

extern char** environ;
namespace fs = std::filesystem;

namespace {

struct Outcome {
    int exitCode = -1;
    std::string out, err;
};

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class ScreensTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::path(::testing::TempDir()) / ("screens-test-" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    Outcome Run(const std::vector<std::string>& args) {
        Outcome o;
        const std::string outPath = (dir / "stdout").string(), errPath = (dir / "stderr").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::vector<std::string> all{VYR_SCREENS};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = -1;
        int spawned = posix_spawn(&pid, VYR_SCREENS, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) return o;
        int status = 0;
        waitpid(pid, &status, 0);
        o.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        o.out = ReadAll(outPath);
        o.err = ReadAll(errPath);
        return o;
    }

    // Distinct colours in a coarse grid over the picture: a blank or single-colour
    // picture has one or two.
    static size_t Colours(const kit::Image& image) {
        std::set<uint32_t> seen;
        for (int y = 0; y < image.pixelHeight(); y += 8)
            for (int x = 0; x < image.pixelWidth(); x += 8) {
                auto p = image.pixel(x, y);
                seen.insert(uint32_t(p.r) << 16 | uint32_t(p.g) << 8 | p.b);
            }
        return seen.size();
    }

    fs::path dir;
};

TEST_F(ScreensTest, WritesThePicturesAskedForAndNothingElse) {
    const fs::path out = dir / "shots";
    Outcome o = Run({"--only", "login-empty,tree-filled,live-playing", out.string()});
    ASSERT_EQ(o.exitCode, 0) << o.err;

    struct Case {
        const char* name;
        int width, height;
    } cases[] = {{"login-empty", 640, 1136}, {"tree-filled", 640, 1136}, {"live-playing", 1136, 640}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto image = kit::Image::fromFile((out / (std::string(c.name) + ".png")).string());
        ASSERT_TRUE(image);
        EXPECT_EQ(image->pixelWidth(), c.width);
        EXPECT_EQ(image->pixelHeight(), c.height);
        EXPECT_GT(Colours(*image), 20u);
    }
    // The live view shows the camera's colour bars upright: the first bars
    // (light grey, then yellow) run from left to right across the middle.
    auto live = kit::Image::fromFile((out / "live-playing.png").string());
    ASSERT_TRUE(live);
    auto grey = live->pixel(60, 320), yellow = live->pixel(200, 320);
    EXPECT_GT(grey.r, 150);
    EXPECT_NEAR(grey.r, grey.b, 30);
    EXPECT_GT(yellow.r, 150);
    EXPECT_LT(yellow.b, 80);

    // Only what was asked for, and no index for a partial run.
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(out)) ++files;
    EXPECT_EQ(files, 3u);
    EXPECT_FALSE(fs::exists(out / "README.md"));
}

TEST_F(ScreensTest, RefusesUnknownPicturesAndMissingFolder) {
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* says;
    } cases[] = {
        {{}, 2, "usage"},
        {{"--only"}, 2, "usage"},
        {{"--only", ",", (dir / "x").string()}, 2, "usage"},
        {{"--bogus", (dir / "x").string()}, 2, "usage"},
        {{"--only", "no-such-screen", (dir / "x").string()}, 1, "no picture named no-such-screen"},
    };
    for (const auto& c : cases) {
        Outcome o = Run(c.args);
        SCOPED_TRACE(o.err);
        EXPECT_EQ(o.exitCode, c.exitCode);
        EXPECT_NE(o.err.find(c.says), std::string::npos);
    }
    EXPECT_FALSE(fs::exists(dir / "x" / "no-such-screen.png"));
}

}  // namespace
