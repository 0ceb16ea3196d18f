// The WAV reader against hostile headers: what reads must be playable and
// whole, everything else reads as nothing, and nothing reads past the bytes.
#include "platform/kit/media/WavFile.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

using kit::WavFile;

// The small builders put WAV files together byte by byte, so a test can state sizes and formats
// that do not match the content. put32 and put16 write little-endian numbers, fmtChunk, chunk and
// samples make the pieces, and riff wraps them. The table then parses each file from memory and
// compares samples and channels, or expects nothing at all. The last test goes the other way, from
// encode through a real file and back.
void put32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(char(v >> (8 * i)));
}
void put16(std::string& s, uint16_t v) {
    s.push_back(char(v));
    s.push_back(char(v >> 8));
}

// Byte rate and frame size are written for two-byte samples whatever bits says. With 65535
// channels the frame size wraps to 65534, which suits a header that is meant to be refused.
std::string fmtChunk(uint16_t format, uint16_t channels, uint32_t rate, uint16_t bits) {
    std::string s = "fmt ";
    put32(s, 16);
    put16(s, format);
    put16(s, channels);
    put32(s, rate);
    put32(s, rate * channels * 2);
    put16(s, uint16_t(channels * 2));
    put16(s, bits);
    return s;
}

// The claimed size goes into the header in place of the real one, so a chunk can lie about its
// length. No padding byte follows an odd body; a case that needs one adds it itself. The id must
// have four characters.
std::string chunk(const char* id, const std::string& body, std::optional<uint32_t> claimed = std::nullopt) {
    std::string s = id;
    put32(s, claimed.value_or(uint32_t(body.size())));
    return s + body;
}

std::string riff(const std::string& chunks) {
    std::string s = "RIFF";
    // The RIFF size counts the four letters of WAVE and the chunks, but not the eight bytes before
    // them: 28 for a lone format chunk of 24 bytes.
    put32(s, uint32_t(4 + chunks.size()));
    return s + "WAVE" + chunks;
}

std::string samples(std::initializer_list<int16_t> values) {
    std::string s;
    // The cast keeps the two's complement bits, so -2 is written as FE FF.
    for (int16_t v : values) put16(s, uint16_t(v));
    return s;
}

TEST(WavFileTest, HostileHeaders) {
    const std::string pcm = fmtChunk(1, 1, 8000, 16);
    // An empty list and no list differ: a file with an empty data chunk is a valid file without
    // samples, while a refused file gives no result.
    struct Case {
        const char* name;
        std::string file;
        std::optional<std::vector<int16_t>> samples;  // nothing: the file reads as nothing
        int channels = 1;
    } cases[] = {
        {"plain mono", riff(pcm + chunk("data", samples({1, -2, 32767}))), std::vector<int16_t>{1, -2, 32767}},
        {"empty data chunk", riff(pcm + chunk("data", "")), std::vector<int16_t>{}},
        {"data chunk header cut off", riff(pcm).append("dat"), std::nullopt},
        {"data size far past the end keeps what is there",
         riff(pcm + chunk("data", samples({5, 6}), 0xFFFFFFFF)), std::vector<int16_t>{5, 6}},
        {"odd data size drops the dangling byte", riff(pcm + chunk("data", samples({7}) + "x")),
         std::vector<int16_t>{7}},
        {"stereo keeps whole frames only", riff(fmtChunk(1, 2, 44100, 16) + chunk("data", samples({1, 2, 3}))),
         std::vector<int16_t>{1, 2}, 2},
        {"three channels", riff(fmtChunk(1, 3, 8000, 16) + chunk("data", samples({1, 2, 3, 4}))),
         std::vector<int16_t>{1, 2, 3}, 3},
        {"zero channels", riff(fmtChunk(1, 0, 8000, 16) + chunk("data", samples({1}))), std::nullopt},
        {"65535 channels", riff(fmtChunk(1, 65535, 8000, 16) + chunk("data", samples({1}))), std::nullopt},
        {"zero rate", riff(fmtChunk(1, 1, 0, 16) + chunk("data", samples({1}))), std::nullopt},
        {"rate beyond any device", riff(fmtChunk(1, 1, 0xFFFFFFFF, 16) + chunk("data", samples({1}))),
         std::nullopt},
        {"8-bit samples", riff(fmtChunk(1, 1, 8000, 8) + chunk("data", samples({1}))), std::nullopt},
        {"not PCM", riff(fmtChunk(3, 1, 8000, 16) + chunk("data", samples({1}))), std::nullopt},
        {"data before the format", riff(chunk("data", samples({1})) + pcm), std::nullopt},
        {"format chunk too short", riff(chunk("fmt ", std::string(8, '\1')) + chunk("data", samples({1}))),
         std::nullopt},
        {"unknown chunk with a huge size", riff(pcm + chunk("LIST", "abc", 0xFFFFFFF0) + chunk("data", samples({1}))),
         std::nullopt},
        {"odd-sized chunk before the data is padded",
         riff(pcm + chunk("LIST", "abc") + std::string(1, '\0') + chunk("data", samples({9}))),
         std::vector<int16_t>{9}},
        {"no RIFF", "RIFX" + riff(pcm).substr(4), std::nullopt},
        {"header only", std::string("RIFF\x04\0\0\0WAVE", 12), std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy of exactly the file's size, so a read past its end shows under the address sanitizer.
        std::vector<uint8_t> exact(c.file.begin(), c.file.end());
        auto wav = WavFile::parse(exact);
        // This has to stop the test on a mismatch, since the expected samples are dereferenced
        // below.
        ASSERT_EQ(wav.has_value(), c.samples.has_value());
        if (!wav) continue;
        // Incomplete frames are cut off. Three stereo samples are 6 bytes with 4 to a frame, so
        // one frame with 1 and 2 remains; 3 mono bytes leave one sample.
        EXPECT_EQ(wav->samples, *c.samples);
        EXPECT_EQ(wav->channels, c.channels);
        EXPECT_GT(wav->rate, 0);
    }
}

TEST(WavFileTest, WhatIsWrittenReadsBackFromAFile) {
    // The list includes both ends of the 16-bit range, where a wrong sign or clipping would show.
    std::vector<int16_t> mono = {0, 1, -1, 32767, -32768};
    auto encoded = WavFile::encode(mono, 8000);
    auto parsed = WavFile::parse(encoded);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->samples, mono);
    EXPECT_EQ(parsed->rate, 8000);
    EXPECT_DOUBLE_EQ(parsed->duration(), 5.0 / 8000);

    std::string path = (std::filesystem::temp_directory_path() / ("wav-test-" + std::to_string(::getpid()))).string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(encoded.data()), std::streamsize(encoded.size()));
    auto read = WavFile::read(path);
    // The file goes before the assertion, so a failed read leaves nothing behind, and the later
    // read of the same path finds no file.
    std::filesystem::remove(path);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->samples, mono);
    EXPECT_FALSE(WavFile::read(path));
    // A directory exists as a path but has no bytes to read, so it has to read as nothing too.
    EXPECT_FALSE(WavFile::read(std::filesystem::temp_directory_path().string()));
}

}  // namespace
