// The video probe on the seed clip of its fuzzer (16x16, MPEG-4 in MP4) and on
// files it must refuse: from a file and from memory alike.
#include "platform/kit/media/VideoProbe.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/TempFolder.h"

namespace {

using kit::VideoProbe;

// Both tests give the same content to the probe twice, once by path and once as bytes, and expect
// the same answer. The good clip must yield equal pixels either way, and each bad content must
// yield nothing either way. The clip is found through the source directory fixed at build time.
const std::string kClip = std::string(VYR_TEST_SOURCE_DIR) + "/fuzz/fuzz_video_probe/tiny.mp4";

// A file that cannot be opened gives an empty vector, not an error.
std::vector<uint8_t> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST(VideoProbeTest, FirstPictureFromAFileAndFromMemory) {
    auto fromFile = VideoProbe::probeFile(kClip);
    ASSERT_TRUE(fromFile);
    EXPECT_EQ(fromFile->width, 16);
    EXPECT_EQ(fromFile->height, 16);
    // Four bytes for each of 256 pixels, 1024 in all, with no padding between rows.
    EXPECT_EQ(fromFile->rgba.size(), 16u * 16 * 4);
    EXPECT_GT(fromFile->duration, 0);
    auto fromMemory = VideoProbe::probeBytes(fileBytes(kClip));
    ASSERT_TRUE(fromMemory);
    EXPECT_EQ(fromMemory->rgba, fromFile->rgba);
}

TEST(VideoProbeTest, RefusesWhatIsNoMp4Video) {
    auto clip = fileBytes(kClip);
    // The table below takes the first 100 bytes by iterator, which must not happen on an empty
    // vector.
    ASSERT_FALSE(clip.empty());
    std::string playlist = "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\nfile:///etc/passwd\n#EXT-X-ENDLIST\n";
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"a playlist naming another file", std::vector<uint8_t>(playlist.begin(), playlist.end())},
        {"the first 100 bytes of a clip", std::vector<uint8_t>(clip.begin(), clip.begin() + 100)},
        {"garbage", std::vector<uint8_t>(4096, 0x5a)},
    };
    vyrtest::TempFolder folder;
    // The playlist gets the extension that suits it, so even a matching name must not get it
    // opened.
    const std::string path = folder / "video-probe-case.m3u8";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(VideoProbe::probeBytes(c.bytes));
        // Opening truncates what the case before wrote, and the temporary stream closes before the
        // probe reads the file.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(c.bytes.data()),
                                                    std::streamsize(c.bytes.size()));
        EXPECT_FALSE(VideoProbe::probeFile(path));
    }
    EXPECT_FALSE(VideoProbe::probeFile("/no/such/file.mp4"));
}

}  // namespace
