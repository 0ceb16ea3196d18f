// The relay simulator against a bare loopback client: the play request check,
// the stream's framing and headers, key flags on IDR pictures only, the fault
// script, and the recording of heart-beats and PTZ commands.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "sim/relay/RelayServer.h"
#include "sim/relay/RelaySettings.h"
#include "sim/relay/RelayWire.h"
#include "sim/relay/TestPicture.h"

namespace {

using sim::RelayWire::frame;

// A bare client: sends frames, reads what the relay sends and cuts it.
class Client {
public:
    // The descriptor is kept even when connecting fails, and the destructor closes it. The leading
    // :: picks the system call over this method of the same name.
    bool connect(uint16_t port) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
    }
    ~Client() {
        if (fd_ >= 0) close(fd_);
    }
    // The relay may have cut the connection already. Without MSG_NOSIGNAL such a write would raise
    // SIGPIPE and end the whole test program.
    void send(const std::string& bytes) { ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    // Type 0 marks a JSON frame; pictures come back as type 1.
    void sendJson(const std::string& json) { send(frame(0, json)); }

    struct Frame {
        uint8_t type;
        std::string payload;
    };
    // The next whole frame within ms, or nothing (timeout or closed).
    std::optional<Frame> next(int ms = 30000) {
        // The deadline is fixed once, so a frame trickling in piece by piece cannot stretch the
        // wait.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            if (buf_.size() >= 4) {
                // Each byte goes through uint8_t first: char may be signed, and a byte such as
                // 0x90 would otherwise spread its sign over the higher bits.
                uint32_t len = uint8_t(buf_[0]) | uint8_t(buf_[1]) << 8 | uint8_t(buf_[2]) << 16 | uint32_t(uint8_t(buf_[3])) << 24;
                if (buf_.size() >= len + 4u) {
                    // The length counts type byte, payload and closing zero. For the payload "abc"
                    // it is 5: the type is at offset 4, the 3 payload bytes start at 5, and 9
                    // bytes leave the buffer.
                    Frame f{uint8_t(buf_[4]), buf_.substr(5, len - 2)};
                    // Bytes beyond this frame stay for the following call, since one recv() may
                    // bring several frames or part of one.
                    buf_.erase(0, len + 4);
                    return f;
                }
            }
            if (!fill(deadline)) return std::nullopt;
        }
    }
    // True when the relay closed the connection within ms.
    bool closedWithin(int ms) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (fill(deadline)) buf_.clear();
        // fill() returns false on a timeout as well as on a close, so the flag, not the end of the
        // loop, tells which it was.
        return closed_;
    }
    std::string& buffer() { return buf_; }
    // Appends whatever arrives before the deadline, in one read. False means that nothing was
    // added: time ran out, poll() failed or the connection ended.
    bool fill(std::chrono::steady_clock::time_point deadline) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Must come before poll(), which takes a negative timeout as "wait without limit".
        if (left.count() <= 0) return false;
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, int(left.count())) <= 0) return false;
        char tmp[65536];
        ssize_t n = recv(fd_, tmp, sizeof(tmp), 0);
        // Zero is an orderly close and a negative value an error such as a reset; both count as
        // closed.
        if (n <= 0) {
            closed_ = true;
            return false;
        }
        buf_.append(tmp, size_t(n));
        return true;
    }

private:
    int fd_ = -1;
    std::string buf_;
    bool closed_ = false;
};

// The default code is the one the relay accepts, so a test passes pwd just to be refused. The
// values are pasted in without JSON escaping and must not hold quotes or backslashes.
std::string PlayRequest(const std::string& camera, const std::string& pwd = "vqj") {
    return "{\"id\":7,\"msgType\":1,\"realm\":2,\"params\":{\"pwd\":\"" + pwd + "\",\"sxtId\":\"" + camera + "\"}}";
}

// NAL unit types of an Annex-B access unit.
std::vector<int> NalTypes(const std::string& au) {
    std::vector<int> types;
    // Looks for the three-byte start code 00 00 01. The four-byte form 00 00 00 01 is found as
    // well, from its second zero on.
    for (size_t i = 0; i + 3 < au.size(); ++i) {
        if (au[i] == 0 && au[i + 1] == 0 && au[i + 2] == 1) {
            // The type is the low five bits of the byte after the start code: 0x65 gives 5 (an IDR
            // slice), 0x67 gives 7 and 0x68 gives 8 (the parameter sets).
            types.push_back(uint8_t(au[i + 3]) & 0x1F);
            // Together with the loop's own step this moves on to the type byte, past the start
            // code.
            i += 2;
        }
    }
    return types;
}

// A key interval of 5 puts IDR pictures at frames 0, 5 and 10, so a dozen frames show several. The
// tests below rely on this interval, the size and the camera id.
sim::RelayStream SmallStream() {
    sim::RelayStream s;
    s.cameraId = "cam7";
    s.name = "Yard";
    s.width = 176;
    s.height = 144;
    s.fps = 25;
    s.keyInterval = 5;
    return s;
}

class RelayServerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(relay.start()); }
    // GoogleTest builds a new fixture for each test, so the relay's counters and records start
    // from nothing.
    sim::RelayServer relay{SmallStream()};
};

TEST_F(RelayServerTest, StreamsParametersThenFramesWithKeyFlagsOnIdrOnly) {
    sim::RelayScript script;
    // Twelve frames cover three key pictures: 0, 5 and 10.
    script.burstFrames = 12;
    relay.setScript(script);
    Client c;
    ASSERT_TRUE(c.connect(relay.port()));
    c.sendJson(PlayRequest("cam7"));

    auto params = c.next();
    ASSERT_TRUE(params);
    EXPECT_EQ(params->type, 0);
    // rfind() with position 0 is a prefix test: the parameters must come as indented JSON, with a
    // line break and two spaces after the brace.
    ASSERT_EQ(params->payload.rfind("{\n  ", 0), 0u);
    auto j = nlohmann::json::parse(params->payload);
    EXPECT_EQ(j["msgType"], 10);
    EXPECT_EQ(j["params"]["fr"], 25);
    // Width and height travel as texts here, while the frame rate is a number.
    EXPECT_EQ(j["params"]["width"], "176");
    EXPECT_EQ(j["params"]["height"], "144");

    for (uint32_t n = 0; n < 12; ++n) {
        SCOPED_TRACE(n);
        auto f = c.next();
        ASSERT_TRUE(f);
        ASSERT_EQ(f->type, 1);
        // The picture data starts after a 28-byte header, so a payload of 28 or less would carry
        // no picture.
        ASSERT_GT(f->payload.size(), 28u);
        EXPECT_EQ(f->payload.substr(0, 4), std::string(4, '\0'));
        auto h = sim::RelayVideoHeader::parse(reinterpret_cast<const uint8_t*>(f->payload.data()));
        EXPECT_EQ(h.sequence, n);
        EXPECT_EQ(h.width, 176);
        EXPECT_EQ(h.height, 144);
        EXPECT_EQ(h.fps, 25);
        std::vector<int> nals = NalTypes(f->payload.substr(28));
        bool idr = std::find(nals.begin(), nals.end(), 5) != nals.end();
        // Two separate checks: the header's flag must agree with what the picture data holds, and
        // the IDR must fall where the key interval puts it.
        EXPECT_EQ(h.key, idr);
        EXPECT_EQ(h.key, n % 5 == 0);
        if (idr) {
            // Parameter sets travel in front of every IDR.
            EXPECT_NE(std::find(nals.begin(), nals.end(), 7), nals.end());
            EXPECT_NE(std::find(nals.begin(), nals.end(), 8), nals.end());
        }
    }
    ASSERT_EQ(relay.requests(1).size(), 1u);
    EXPECT_EQ(relay.requests(1)[0].json["params"]["sxtId"], "cam7");
}

TEST_F(RelayServerTest, RefusesAWrongPlayRequest) {
    struct Case {
        const char* name;
        std::string request;
    } cases[] = {
        {"wrong_code", PlayRequest("cam7", "abc")},
        {"wrong_camera", PlayRequest("cam8")},
        {"not_a_play", "{\"id\":7,\"msgType\":0,\"realm\":2}"},
    };
    int refused = 0;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Client c;
        ASSERT_TRUE(c.connect(relay.port()));
        c.sendJson(k.request);
        EXPECT_TRUE(c.closedWithin(3000));
        // The expected count rises with each case: 1, 2, 3. A connection closed without being
        // counted as a refused play would fail here.
        EXPECT_EQ(relay.refusedPlays(), ++refused);
    }
}

TEST_F(RelayServerTest, RecordsHeartBeatsAndPtzAndCountsMalformedFrames) {
    Client c;
    ASSERT_TRUE(c.connect(relay.port()));
    c.sendJson(PlayRequest("cam7"));
    // Waiting for the stream parameters makes sure that the play request was accepted before other
    // commands follow.
    ASSERT_TRUE(c.next());
    c.sendJson("{\"id\":7,\"msgType\":0,\"realm\":2}");
    c.sendJson("{\"id\":7,\"msgType\":8,\"realm\":2,\"params\":{\"active\":15,\"speed\":3}}");
    // The heart-beat was sent first on the same connection, so once the PTZ command is recorded
    // the heart-beat is too, and the next line needs no wait of its own.
    ASSERT_TRUE(relay.waitFor([&] { return relay.requests(8).size() == 1; }, 60000));
    EXPECT_EQ(relay.requests(0).size(), 1u);
    EXPECT_EQ(relay.requests(8)[0].json["params"]["active"], 15);
    EXPECT_EQ(relay.malformedFrames(), 0);
    // A frame without its closing zero byte.
    std::string bad = frame(0, "{\"msgType\":8}");
    // The length stays right and just the end marker is wrong, so the relay can find the frame's
    // end and must reject it for the marker.
    bad.back() = 'x';
    c.send(bad);
    ASSERT_TRUE(relay.waitFor([&] { return relay.malformedFrames() == 1; }, 60000));
    EXPECT_TRUE(c.closedWithin(3000));
}

TEST_F(RelayServerTest, ScriptShapesTheStream) {
    sim::RelayScript script;
    script.burstFrames = 1000;
    script.dropFirstKeyFrame = true;
    script.resizeAtFrame = 7;
    script.resizeWidth = 128;
    script.resizeHeight = 96;
    script.insertBefore[3] = "garbage!";
    // The limit counts frames sent, not the one left out: with frame 0 dropped, the nine are
    // numbers 1 to 9, and index i in the record holds sequence i + 1.
    script.closeAfterFrames = 9;
    relay.setScript(script);
    Client c;
    ASSERT_TRUE(c.connect(relay.port()));
    c.sendJson(PlayRequest("cam7"));
    ASSERT_TRUE(c.closedWithin(5000));
    // Read after the close, when the relay adds no more frames for this client.
    auto sent = relay.sentFrames();
    ASSERT_EQ(sent.size(), 9u);
    // Frame 0 (the first IDR) was left out: the stream begins with non-key frames.
    EXPECT_EQ(sent[0].sequence, 1u);
    EXPECT_FALSE(sent[0].key);
    EXPECT_EQ(sent[5].sequence, 6u);
    EXPECT_EQ(sent[5].width, 176);
    EXPECT_EQ(sent[6].sequence, 7u);
    // 7 is no multiple of the key interval 5: this picture is a key one because the size changes,
    // and a decoder needs new parameter sets for that.
    EXPECT_TRUE(sent[6].key);
    EXPECT_EQ(sent[6].width, 128);
    EXPECT_EQ(sent[6].height, 96);
}

TEST_F(RelayServerTest, RawChunksAndCloseAfterPlayRequest) {
    sim::RelayScript raw;
    raw.rawChunks = {"abc", "defg"};
    raw.rawGapMs = 10;
    relay.setScript(raw);
    {
        // The inner block ends this client before the script is replaced, so the two scripts meet
        // separate connections.
        Client c;
        ASSERT_TRUE(c.connect(relay.port()));
        c.sendJson(PlayRequest("cam7"));
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        // The chunks of 3 and 4 bytes may arrive in one read or in two, so the loop goes on until
        // all 7 are there or the time is up.
        while (c.buffer().size() < 7 && c.fill(deadline)) {
        }
        EXPECT_EQ(c.buffer(), "abcdefg");
    }
    sim::RelayScript closing;
    closing.closeAfterPlayRequest = true;
    relay.setScript(closing);
    Client c;
    ASSERT_TRUE(c.connect(relay.port()));
    c.sendJson(PlayRequest("cam7"));
    EXPECT_TRUE(c.closedWithin(3000));
    EXPECT_TRUE(c.buffer().empty());
}

TEST_F(RelayServerTest, RefusingClosesTheListenerAndReopensOnTheSamePort) {
    // Noted before refusing, as the listener must come back on this very number.
    uint16_t port = relay.port();
    relay.setRefuse(true);
    {
        Client c;
        EXPECT_FALSE(c.connect(port));
    }
    relay.setRefuse(false);
    Client c;
    ASSERT_TRUE(c.connect(port));
    c.sendJson(PlayRequest("cam7"));
    // A connect alone could succeed before the relay serves anyone; a frame in return shows that
    // it does.
    EXPECT_TRUE(c.next());
}

TEST(RelayWire, VideoHeaderLayout) {
    sim::RelayVideoHeader h;
    h.sequence = 9;
    h.width = 704;
    h.height = 576;
    h.key = true;
    // 0x4123 has bit 14 set, one above the field's 14 bits. The header must cut it off: 0x4123 &
    // 0x3FFF is 0x0123.
    h.dataFigure = 0x4123;
    h.fps = 25;
    std::string b = h.bytes();
    ASSERT_EQ(b.size(), 28u);
    auto word = [&](int off) {
        return uint32_t(uint8_t(b[off])) | uint32_t(uint8_t(b[off + 1])) << 8 | uint32_t(uint8_t(b[off + 2])) << 16 |
               uint32_t(uint8_t(b[off + 3])) << 24;
    };
    EXPECT_EQ(word(0), 0u);
    // Three values share this word: the width in bits 0 to 11, the height in bits 12 to 23 and the
    // key flag in bit 24. Here that makes 0x012402C0, stored as C0 02 24 01.
    EXPECT_EQ(word(12), 704u | 576u << 12 | 1u << 24);
    EXPECT_EQ(word(16), 0x0123u);  // 14 bits
    EXPECT_EQ(word(24), 25u);
    std::string f = sim::RelayWire::videoFrame(h, "xyz");
    // The 6 are four length bytes, the type byte and the closing zero, 37 in all. The length field
    // leaves out its own four bytes, hence 33.
    EXPECT_EQ(f.size(), 3u + 28 + 6);
    EXPECT_EQ(uint8_t(f[0]), 28 + 3 + 2);
    EXPECT_EQ(f[4], 1);
    EXPECT_EQ(f.back(), 0);
}

TEST(RelaySettings, ReadsCamerasWithRelayPorts) {
    auto j = nlohmann::json::parse(R"({"cameras":[
        {"id":"c1","name":"Gate","relayPort":9001,"width":1280,"height":720,"fps":30,"keyInterval":60},
        {"id":"c2","name":"Yard","relayPort":"9002"},
        {"id":"c3","name":"NoRelay"},
        {"id":"c4","name":"Ephemeral","relayPort":0},
        {"id":"c5","name":"Offline","relayPort":9005,"active":0},
        {"id":"c6","name":"BadPort","relayPort":70000},
        {"id":"","name":"NoId","relayPort":9007}]})");
    auto s = sim::relaySettingsFromJson(j);
    // c1, c2 and c4 remain, in the document's order. The others go for lack of a port, for being
    // inactive, for a port above 65535 and for an empty id.
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[2].stream.cameraId, "c4");
    // Port 0 is a valid setting, unlike a missing one: binding to it lets the system pick a free
    // port.
    EXPECT_EQ(s[2].port, 0);
    EXPECT_EQ(s[0].port, 9001);
    EXPECT_EQ(s[0].stream.width, 1280);
    EXPECT_EQ(s[0].stream.fps, 30);
    EXPECT_EQ(s[0].stream.keyInterval, 60);
    // c2 gives its port as a text, which is accepted and converted, and it leaves out the picture
    // values, so the defaults checked below apply.
    EXPECT_EQ(s[1].port, 9002);
    EXPECT_EQ(s[1].stream.width, 704);
    EXPECT_EQ(s[1].stream.height, 576);
    EXPECT_EQ(s[1].stream.keyInterval, 25);
}

TEST(TestPicture, MovesAndShowsTheCounter) {
    sim::TestPicture p("Gate", 176, 144);
    EXPECT_EQ(p.caption(42), "Gate  #000042");
    auto a = p.rgb(0);
    auto b = p.rgb(10);
    // Three bytes a pixel without row padding: 176 * 144 * 3 = 76032.
    ASSERT_EQ(a.size(), 176u * 144 * 3);
    EXPECT_NE(a, b);
    sim::RelayStream chinese;
    chinese.name = "大门";
    // One question mark for each character outside ASCII, not for each of its UTF-8 bytes, which
    // would give six.
    EXPECT_EQ(chinese.label(), "??");
}

}  // namespace
