// Pieces of the SDK core that need no server: MD5, framing, the tree, the reply
// reader, the clock and the socket's own checks.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "VyrSDK/VyrService/Internal/FrameLineLog.h"
#include "VyrSDK/VyrService/Internal/Global.h"
#include "VyrSDK/VyrService/Internal/PacketBuilder.h"
#include "VyrSDK/VyrService/Internal/PlatformReply.h"
#include "VyrSDK/VyrService/Internal/TcpSocket.h"
#include "VyrSDK/VyrService/Internal/VyrTime.h"
#include "VyrSDK/VyrService/Internal/md5.h"
#include "VyrSDK/VyrService/VyrSdkApi.h"

namespace {

// Checks the core of the SDK against tables of inputs and expected answers, where SCOPED_TRACE
// names the row that failed. MakeTree and Frame build the inputs: linked camera trees for the
// navigation checks, and framed replies for PlatformReply in the same layout that the
// PacketBuilder test checks byte by byte, so a change of framing touches both. Two tests reach
// state that outlives them, the Global singleton and the process environment, and each clears it
// at its end. The frame-line steps must run in their listed order, because each one starts from
// the window the previous one left.
struct Md5Case {
    const char* name;
    std::string input;
    const char* hex;
};

// The lengths 55, 56 and 64 sit on the padding edges of MD5's 64-byte block. After 55 bytes the
// 0x80 marker and the 8-byte length just fit (55 + 1 + 8 = 64), 56 bytes push the length into a
// second block, and 64 fill one block so that padding needs another.
TEST(Md5, KnownDigests) {
    const Md5Case cases[] = {
        {"empty", "", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message_digest", "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"alphabet", "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"alnum", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"digits80", "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        {"len55", std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65"},
        {"len56", std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},
        {"len64", std::string(64, 'a'), "014842d480b571495a4a0363793f7367"},
        {"stops_at_zero", std::string("abc\0def", 7), "900150983cd24fb0d6963f7d28e17f72"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Passing c_str() drops the std::string's length, so the text ends at its first zero byte:
        // the seven bytes of "stops_at_zero" must hash like plain "abc".
        EXPECT_EQ(Md5OfText(c.input.c_str()), c.hex);
    }
}

// The first piece stops one byte short of a 64-byte block. The second has to complete that block
// with one byte, run through two whole blocks and leave 8 bytes for Final (1 + 128 + 8 = 137).
TEST(Md5, UpdateInPiecesMatchesWhole) {
    std::string text(200, 'x');
    md5 m;
    m.Update(reinterpret_cast<const uint8_t*>(text.data()), 63);
    m.Update(reinterpret_cast<const uint8_t*>(text.data()) + 63, 137);
    m.Final();
    char hex[33];
    // Each call writes two digits and a terminator that the next call overwrites. The last one
    // starts at offset 30 and ends at 32, which is why the buffer needs 33 bytes.
    for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02x", m.Digest()[i]);
    EXPECT_EQ(std::string(hex), Md5OfText(text.c_str()));
}

TEST(PacketBuilder, FramesAndLimits) {
    PacketBuilder b;
    ASSERT_TRUE(b.Build(0, "0123456789", 10));
    ASSERT_EQ(b.Size(), 16);
    // The length is little-endian and counts what follows it: one zero byte, the 10 payload bytes
    // and the closing zero, so 12 or 0x0C. With its own four bytes the frame comes to 16.
    const uint8_t head[5] = {0x0C, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(b.Data(), head, 5), 0);
    EXPECT_EQ(std::memcmp(b.Data() + 5, "0123456789", 10), 0);
    EXPECT_EQ(b.Data()[15], 0);

    // Framing adds six bytes, so a full frame of 30720 means a largest payload of 30714. One byte
    // more is refused, and so is an empty payload.
    std::string max(PacketBuilder::kMaxPayload, 'j');
    ASSERT_TRUE(b.Build(0, max.data(), static_cast<int>(max.size())));
    EXPECT_EQ(b.Size(), 30720);

    std::string over(PacketBuilder::kMaxPayload + 1, 'j');
    EXPECT_FALSE(b.Build(0, over.data(), static_cast<int>(over.size())));
    EXPECT_FALSE(b.Build(0, "", 0));
    EXPECT_EQ(b.Size(), 30720) << "a refused build leaves the buffer";
}

// A root with n children, each holding an organisational node.
VyrTreeNodeData* MakeTree(int n, std::vector<VyrTreeNodeData*>& kids) {
    // The root carries an m_pJiedian and the children an m_pSxt. Links are set by hand in both
    // directions, since finding a sibling needs the parent as well as its list. The pointers in
    // kids only observe: the caller frees everything through the root.
    auto* root = new VyrTreeNodeData;
    root->m_pJiedian = new VyrTreeJiedian;
    for (int i = 0; i < n; ++i) {
        auto* k = new VyrTreeNodeData;
        k->m_pSxt = new VyrNetTreeSXT;
        k->m_pSxt->m_strCameraId = "c" + std::to_string(i);
        root->m_vecChildren.push_back(k);
        k->m_pParent = root;
        kids.push_back(k);
    }
    return root;
}

// Siblings form a ring, so next of the last is the first. A node that is alone in its list gets
// null rather than itself, as do a root and a null node.
TEST(Tree, NextAndPreviousWithWrap) {
    std::vector<VyrTreeNodeData*> three, one;
    VyrTreeNodeData* r3 = MakeTree(3, three);
    VyrTreeNodeData* r1 = MakeTree(1, one);
    struct Case {
        const char* name;
        VyrTreeNodeData* node;
        VyrTreeNodeData* next;
        VyrTreeNodeData* prev;
    } cases[] = {
        {"first_of_three", three[0], three[1], three[2]},
        {"middle", three[1], three[2], three[0]},
        {"last_wraps", three[2], three[0], three[1]},
        {"only_child", one[0], nullptr, nullptr},
        {"root", r3, nullptr, nullptr},
        {"null", nullptr, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Global::GetNextSxt(c.node), c.next);
        EXPECT_EQ(Global::GetPrevSxt(c.node), c.prev);
        // The Sdk entry points must give the same neighbours as Global.
        EXPECT_EQ(SdkPlayNext(c.node, true), c.next);
        EXPECT_EQ(SdkPlayPrev(c.node, false), c.prev);
    }
    // Positions count from 1, so the third child is 3.
    EXPECT_EQ(Global::GetChildIndex(three[2]), 3);
    EXPECT_EQ(Global::GetChildCount(r3), 3);
    EXPECT_EQ(Global::GetChildCount(nullptr), 0);
    r3->m_vecChildren.push_back(three[0]);  // listed twice: the later position counts
    EXPECT_EQ(Global::GetChildIndex(three[0]), 4);
    // The duplicate entry has to go before FreeNode, or the walk over the children would meet the
    // same node twice.
    r3->m_vecChildren.pop_back();
    Global::FreeNode(r3);
    Global::FreeNode(r1);
}

TEST(Tree, NewRootFreesTheOldTree) {
    Global* g = Global::Instance();
    std::vector<VyrTreeNodeData*> kids;
    g->AddNode(MakeTree(2, kids), nullptr);
    auto* second = new VyrTreeNodeData;
    second->m_pJiedian = new VyrTreeJiedian;
    // A null parent makes the node the new root. From here on the pointers in kids dangle and must
    // not be read.
    g->AddNode(second, nullptr);  // the old tree is freed (ASan reports any use or leak)
    EXPECT_EQ(g->RootNode(), second);
    auto* child = new VyrTreeNodeData;
    g->AddNode(child, second);
    EXPECT_EQ(child->m_pParent, second);
    // Adding a null node changes nothing, so the count below stays at 1.
    g->AddNode(nullptr, second);
    EXPECT_EQ(Global::GetChildCount(second), 1);
    // Global lives as long as the process, so a tree left here would carry over into later tests.
    g->FreeTree();
    EXPECT_EQ(g->RootNode(), nullptr);
}

// Wraps a payload as the platform would send it. The 23 bytes of {"params":{"status":1}} get the
// length 25 (0x19) and make 29 bytes in all. The braces build the header from single chars, which
// keeps its zero bytes.
std::string Frame(const std::string& payload) {
    uint32_t l = static_cast<uint32_t>(payload.size()) + 2;
    std::string f{char(l), char(l >> 8), char(l >> 16), char(l >> 24), '\0'};
    return f + payload + '\0';
}

// A reply is accepted only if its frame is complete and holds a JSON object with params.status.
// The text stops at the first zero or at the end of its frame, whichever comes first: length 11
// leaves only the start of the JSON, and 255 claims more than the 25 bytes present. In
// "bad_gb18030" the lead byte 0x81 is followed by a quote, which cannot complete a character.
TEST(PlatformReply, ReadingTable) {
    struct Case {
        const char* name;
        std::string reply;
        bool ok;
        int status;
    } cases[] = {
        {"status_number", Frame(R"({"params":{"status":1}})"), true, 1},
        {"status_text", Frame(R"({"params":{"status":"1"}})"), true, 1},
        {"status_zero", Frame(R"({"params":{"status":0}})"), true, 0},
        {"status_non_number_text", Frame(R"({"params":{"status":"ok"}})"), true, 0},
        {"no_params", Frame(R"({"status":1})"), false, 0},
        {"no_status", Frame(R"({"params":{}})"), false, 0},
        {"params_not_object", Frame(R"({"params":[1]})"), false, 0},
        {"not_json", Frame("hello"), false, 0},
        {"five_bytes", std::string("\x03\0\0\0\0", 5), false, 0},
        {"zero_inside", Frame(std::string(R"({"params":{"status":1}})") + '\0' + "junk"), true, 1},
        {"bad_gb18030", Frame("{\"params\":{\"status\":1,\"n\":\"\x81\"}}"), false, 0},
        {"extra_bytes_after_frame", Frame(R"({"params":{"status":1}})") + "xyz", true, 1},
        // The text ends with the frame its length describes, never past it.
        {"length_0_then_a_reply", std::string("\0\0\0\0", 4) + Frame(R"({"params":{"status":1}})"), false, 0},
        {"length_1_before_the_text", std::string("\x01\0\0\0\0", 5) + R"({"params":{"status":1}})" + '\0', false, 0},
        {"length_2_before_the_text", std::string("\x02\0\0\0\0", 5) + R"({"params":{"status":1}})" + '\0', false, 0},
        {"length_cutting_the_text", std::string("\x0b\0\0\0\0", 5) + R"({"params":{"status":1}})" + '\0', false, 0},
        {"length_beyond_the_bytes", std::string("\xff\0\0\0\0", 5) + R"({"params":{"status":1}})" + '\0', false, 0},
        {"status_real_one", Frame(R"({"params":{"status":1.0}})"), true, 1},
        // Out of range saturates: a 64-bit 2^32 + 1 is not a 1 cut short.
        {"status_beyond_int", Frame(R"({"params":{"status":4294967297}})"), true, INT_MAX},
        {"status_text_beyond_int", Frame(R"({"params":{"status":"4294967297"}})"), true, INT_MAX},
        {"status_huge_real", Frame(R"({"params":{"status":1e300}})"), true, INT_MAX},
        {"status_huge_negative_real", Frame(R"({"params":{"status":-1e300}})"), true, INT_MIN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlatformReply r;
        EXPECT_EQ(r.Read(c.reply), c.ok);
        // For a refused reply only the return value is checked; the status column of those rows is
        // filler.
        if (c.ok) {
            EXPECT_EQ(r.m_nStatus, c.status);
        }
    }
}

TEST(PlatformReply, ListsAndNumbers) {
    // Splitting never yields an empty list: an empty text gives one empty entry, and doubled
    // separators keep the empty one between them.
    EXPECT_EQ(SplitList(""), std::vector<std::string>{""});
    EXPECT_EQ(SplitList("a;;b"), (std::vector<std::string>{"a", "", "b"}));
    std::vector<std::string> shortList{"x"};
    EXPECT_EQ(ListEntry(shortList, 0), "x");
    EXPECT_EQ(ListEntry(shortList, 5), "") << "never read past a list";
    EXPECT_EQ(TextNumber("12abc"), 12);
    EXPECT_EQ(TextNumber("abc"), 0);
    EXPECT_EQ(TextNumber(" -7"), -7);
    EXPECT_EQ(TextNumber("99999999999999999999999"), INT64_MAX);

    PlatformReply r;
    ASSERT_TRUE(r.Read(Frame(
        R"({"params":{"status":1,"big":1e300,"real":-2.9,"unsigned":18446744073709551615,"text":"12x","list":true}})")));
    // Number cuts reals toward zero (-2.9 gives -2) and saturates at the 64-bit limits, so 2^64 -
    // 1 becomes INT64_MAX. Text counts by its leading digits, while a boolean or an absent key
    // gives 0.
    struct Case {
        const char* key;
        int64_t number;
    } cases[] = {
        {"big", INT64_MAX}, {"real", -2}, {"unsigned", INT64_MAX}, {"text", 12}, {"list", 0}, {"absent", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(r.Number(c.key), c.number);
    }
}

// The UTF-8 reading has to win over GB 18030, because the six UTF-8 bytes of the second case also
// pair up as valid GB 18030 and would turn into other characters. The bytes D5 C5 cannot be UTF-8,
// so the third case falls to GB 18030.
TEST(PlatformReply, RequestTextEncodings) {
    EXPECT_EQ(RequestText("alice"), "alice");
    EXPECT_EQ(RequestText("张三"), "张三") << "UTF-8 from the screens goes out unchanged";
    EXPECT_EQ(RequestText("\xD5\xC5\xC8\xFD"), "张三") << "GB 18030 bytes are read as such";
    EXPECT_EQ(RequestText("\x81"), std::nullopt) << "unreadable bytes are left out";
}

TEST(FrameLines, AFewPerWindowThenTheirCount) {
    std::vector<std::string> out;
    uint64_t now = 1000;
    // Output and clock are both passed in, so the test moves time by assigning now and never
    // sleeps.
    FrameLineLog log("not key frame", [&](const std::string& line) { out.push_back(line); }, [&] { return now; });
    struct Step {
        uint64_t at;  // ms
        int lines;
        std::vector<std::string> printed;  // by these lines
    };
    const std::string a = "frame\n";
    // The budget is five lines per window. Three are used at the start, so the second step prints
    // two and counts 100000 - 2 = 99998. A window ends exactly kWindowMs after it began, and the
    // count comes out ahead of the first line of the next one.
    const std::vector<Step> steps = {
        {1000, 3, {a, a, a}},
        {1000 + FrameLineLog::kWindowMs - 1, 100000, {a, a}},  // the window's budget, then counting
        {1000 + FrameLineLog::kWindowMs, 1, {"(99998 more \"not key frame\" lines not printed)\n", a}},
        {1000 + 3 * FrameLineLog::kWindowMs, 4, {a, a, a, a}},  // a quiet spell: nothing left out to tell
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.at);
        now = step.at;
        out.clear();
        for (int i = 0; i < step.lines; ++i) log.Printf("frame\n");
        EXPECT_EQ(out, step.printed);
    }
}

TEST(Clock, DifferencesAcrossTheWrap) {
    // Unsigned subtraction stays right across the wrap: 0x100 ticks up to zero and 0x10 after it
    // make 0x110.
    uint32_t before = 0xFFFFFF00u, after = 0x00000010u;
    EXPECT_EQ(after - before, 0x110u);
    uint64_t t0 = SteadyMs();
    SleepMs(20);
    // The bound leaves one millisecond for rounding, and there is no upper bound because a sleep
    // may overrun on a busy machine.
    EXPECT_GE(SteadyMs() - t0, 19u);
    EXPECT_NE(NowMs(), 0u);
}

TEST(TcpSocket, ChecksWithoutASystemCall) {
    TcpSocket s;
    char buf[4];
    EXPECT_EQ(s.Recv(buf, 4, 1), -1);
    EXPECT_EQ(s.Send("x", 1, nullptr, 0, 1), -1);
    EXPECT_FALSE(s.Connect(nullptr, 80, 1));
    EXPECT_FALSE(s.Connect("127.0.0.1", 0, 1));
    EXPECT_FALSE(s.Connect("127.0.0.1", 80, 0));
    // The .invalid domain is reserved and never resolves, so this fails at the name look-up
    // whatever network the test runs on.
    EXPECT_FALSE(s.Connect("no-such-host.invalid", 80, 3));
    EXPECT_FALSE(s.IsConnected());
}

TEST(Entry, NothingBeforeSignIn) {
    EXPECT_EQ(SdkGetRootNode(), nullptr);
}

// Each variable falls back by itself: an empty host still leaves port 18001 in force. A port must
// be a number from 1 to 65535, so 0, 70000 and "http" all give the constant.
TEST(Entry, LookUpAddressFromTheConstantsOrTheEnvironment) {
    struct Case {
        const char* name;
        const char* host;  // VYR_LOOKUP_HOST, or unset
        const char* port;  // VYR_LOOKUP_PORT, or unset
        std::string wantHost;
        int wantPort;
    } cases[] = {
        {"constants", nullptr, nullptr, kVyrLookupHost, kVyrLookupPort},
        {"both set", "10.1.2.3", "18001", "10.1.2.3", 18001},
        {"empty host", "", "18001", kVyrLookupHost, 18001},
        {"port zero", nullptr, "0", kVyrLookupHost, kVyrLookupPort},
        {"port too large", nullptr, "70000", kVyrLookupHost, kVyrLookupPort},
        {"port not a number", nullptr, "http", kVyrLookupHost, kVyrLookupPort},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both variables are set or removed for each row, so nothing leaks from the row before.
        // The new values must show at once, which rules out caching the first answer.
        c.host ? ::setenv("VYR_LOOKUP_HOST", c.host, 1) : ::unsetenv("VYR_LOOKUP_HOST");
        c.port ? ::setenv("VYR_LOOKUP_PORT", c.port, 1) : ::unsetenv("VYR_LOOKUP_PORT");
        EXPECT_EQ(VyrLookupHost(), c.wantHost);
        EXPECT_EQ(VyrLookupPort(), c.wantPort);
    }
    ::unsetenv("VYR_LOOKUP_HOST");
    ::unsetenv("VYR_LOOKUP_PORT");
    // The rows compare with the constant itself and would pass for any valid value; this pins the
    // number.
    EXPECT_EQ(kVyrLookupPort, 8001);
}

}  // namespace
