// The platform client against the platform simulator over loopback: request
// shapes, replies parsed into records, exchange faults, concurrent callers.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <thread>

#include "VyrSDK/VyrService/Internal/CVyrPlayManager.h"
#include "VyrSDK/VyrService/Internal/Global.h"
#include "VyrSDK/VyrService/Internal/PlatformClient.h"
#include "VyrSDK/VyrService/Internal/TcpSocket.h"
#include "VyrSDK/VyrService/VyrSdkApi.h"
#include "sim/platform/PlatformServer.h"
#include "sim/common/SimSocket.h"
#include "tests/support/platform/SimTestData.h"

using nlohmann::json;
using Kind = sim::PlatformAction::Kind;

namespace {

// Runs the platform client and the Sdk calls over real loopback sockets and checks both ends: what
// the simulator received and what the caller got back. The client, the session data and the device
// tree are process-wide, so the fixture points them at a fresh server before each test and closes
// and frees them afterwards. A test usually scripts the server's answer for a message type, makes
// the call, then counts connections and requests to tell a retry from a first attempt. The last
// three tests leave the client out and drive TcpSocket against a bare listener.
class PlatformTest : public ::testing::Test {
protected:
    void SetUp() override {
        server = std::make_unique<sim::PlatformServer>(SdkTestData());
        ASSERT_TRUE(server->start());
        // The port is read from the running server, so this has to come after start().
        PlatformClient::Instance().SetServer("127.0.0.1", server->port());
        // Login takes no arguments: the name and password it sends come from this session. The
        // port here stays 0 because the client gets its address from SetServer.
        Global::Instance()->SetSession({"alice", "secret", "127.0.0.1", 0});
    }
    void TearDown() override {
        PlatformClient::Instance().Close();
        server->stop();
        // Node pointers obtained through SignIn or SdkGetRootNode must not be used after this.
        Global::Instance()->FreeTree();
    }
    // Signs in and returns the first node (id 11).
    VyrTreeNodeData* SignIn() {
        // EXPECT and not ASSERT, because a fatal assertion needs a function that returns void. A
        // failure shows up as a null node instead, so callers check the result first.
        EXPECT_EQ(PlatformClient::Instance().Login(), 0);
        VyrTreeNodeData* root = SdkGetRootNode();
        return root && !root->m_vecChildren.empty() ? root->m_vecChildren[0] : nullptr;
    }
    std::unique_ptr<sim::PlatformServer> server;
};

// Gives the key names of an object and an empty set for anything else. Comparing sets ignores the
// order of keys but catches both a missing and an extra one.
std::set<std::string> Keys(const json& j) {
    std::set<std::string> k;
    if (j.is_object())
        for (auto it = j.begin(); it != j.end(); ++it) k.insert(it.key());
    return k;
}

TEST_F(PlatformTest, RequestShapes) {
    VyrTreeNodeData* node = SignIn();
    ASSERT_NE(node, nullptr);
    std::string s1, s2, host;
    int32_t port = 0;
    std::vector<VyrUserInfo> infos;
    std::vector<VyrSystemMessage> notices;
    PacketBuilder beat;
    // The heart-beat is built apart from sending it, so the exchange tests can send the same kind
    // of packet through Exchange directly.
    ASSERT_TRUE(CVyrPlayManager::BuildHeartBeat(1, 11, beat));
    PlatformClient& pc = PlatformClient::Instance();
    pc.SendHeartBeat(beat);
    SdkGetNodeSxt(node);
    SdkGetSxtInfoById("c1", host, port);
    SdkRegisterMessagingAccount(s1, s2);
    // The order of these calls matters, since requests are looked up by position below: this is
    // the first message 402 and the list of two names is the second.
    SdkFetchUserInfo("im_alice", s1, s2);
    SdkFetchUserInfos("im_alice;im_bob", infos);
    // The empty nick is left out of the request altogether, so the shape for 403 expects only the
    // name and the head.
    SdkSetNickNameAndHeadImage("im_alice", "", "aGVhZA==");
    SdkFetchSystemMessages("g1;g2", notices);
    // The second message 60, without group ids, is checked on its own at the end; the table looks
    // at the first.
    SdkFetchSystemMessages("", notices);

    struct Shape {
        const char* name;
        int msgType;
        std::set<std::string> keys;
        std::set<std::string> params;  // empty with "params" absent
    };
    // Messages 1 to 5 carry a request id; 400, 402, 403 and 60 do not. An empty params set means
    // the params key itself must be absent, which the comparison of the outer keys enforces.
    const Shape shapes[] = {
        {"heartbeat", 1, {"id", "msgType", "realm"}, {}},
        {"login", 2, {"id", "msgType", "realm", "params"}, {"userName", "password", "oemId"}},
        {"node_list", 3, {"id", "msgType", "realm", "params"}, {"userId"}},
        {"cameras", 4, {"id", "msgType", "realm", "params"}, {"nodeId"}},
        {"camera_by_id", 5, {"id", "msgType", "realm", "params"}, {"cameraId"}},
        {"messaging_account", 400, {"msgType", "realm"}, {}},
        {"user_infos", 402, {"msgType", "realm", "params"}, {"userNameList"}},
        {"nick_and_head_without_nick", 403, {"msgType", "realm", "params"}, {"userName", "head"}},
        {"notices", 60, {"msgType", "realm", "params"}, {"tipGroupIdList"}},
    };
    std::vector<sim::PlatformRequest> all = server->requests();
    std::set<int64_t> ids;
    for (const auto& shape : shapes) {
        SCOPED_TRACE(shape.name);
        auto reqs = server->requests(shape.msgType);
        ASSERT_FALSE(reqs.empty());
        // Only the first request of each type is compared with the table.
        const auto& r = reqs.front();
        EXPECT_TRUE(r.wellFramed);
        EXPECT_TRUE(r.compact) << r.text;
        EXPECT_EQ(Keys(r.json), shape.keys);
        EXPECT_EQ(r.json["realm"], 11);
        if (!shape.params.empty()) {
            EXPECT_EQ(Keys(r.json["params"]), shape.params);
        }
        if (r.json.contains("id")) {
            ASSERT_TRUE(r.json["id"].is_number_integer());
            // A set keeps equal ids once, so a single element at the end means that the requests
            // all carried the same number.
            ids.insert(r.json["id"].get<int64_t>());
        }
    }
    EXPECT_EQ(ids.size(), 1u) << "one request id for the whole session";
    // Together with the next check this holds the id to 0 to 99,999,999, at most eight digits.
    EXPECT_LT(*ids.begin(), 100000000);
    EXPECT_GE(*ids.begin(), 0);

    const json login = server->requests(2).front().json["params"];
    EXPECT_EQ(login["userName"], "alice");
    // The password travels as an upper-case hex hash of the session's "secret", not as the text
    // itself.
    EXPECT_EQ(login["password"], "5EF50BDFAEBA5BE9DABDC9804099A663");
    EXPECT_EQ(login["oemId"], "1");
    // The user id goes out as a JSON number, while the node id below goes out as text. The value
    // 1001 is the one the log-in reply gave.
    EXPECT_TRUE(server->requests(3).front().json["params"]["userId"].is_number_integer());
    EXPECT_EQ(server->requests(3).front().json["params"]["userId"], 1001);
    EXPECT_EQ(server->requests(4).front().json["params"]["nodeId"], "11");
    EXPECT_EQ(server->requests(402)[1].json["params"]["userNameList"], "im_alice;im_bob");
    auto noticesReqs = server->requests(60);
    ASSERT_EQ(noticesReqs.size(), 2u);
    EXPECT_EQ(Keys(noticesReqs[1].json), (std::set<std::string>{"msgType", "realm"})) << "no ids, no params";
}

TEST_F(PlatformTest, NonAsciiTextReachesThePlatformIntact) {
    std::vector<VyrUserInfo> infos;
    EXPECT_EQ(SdkSetNickNameAndHeadImage("im_alice", "新名字", ""), 1);
    std::string nick, head;
    // The fetch reads back what the call above stored on the server, so the conversion has to hold
    // in both directions. The last check looks at the text as the server decoded it, which catches
    // two errors that cancel out.
    EXPECT_TRUE(SdkFetchUserInfo("im_alice", nick, head));
    EXPECT_EQ(nick, "新名字");
    EXPECT_EQ(server->requests(403).front().json["params"]["nick"], "新名字");
}

TEST_F(PlatformTest, OversizedRequestIsNotSent) {
    // This head alone makes the request larger than the client will send. The call fails before
    // anything reaches the wire, so the server sees no message 403.
    std::string head(40000, 'A');
    EXPECT_EQ(SdkSetNickNameAndHeadImage("im_alice", "n", head), -1);
    EXPECT_TRUE(server->requests(403).empty());
}

// ---- replies parsed into records ----

TEST_F(PlatformTest, DeviceTreeFromTheDataSet) {
    VyrTreeNodeData* node = SignIn();
    ASSERT_NE(node, nullptr);
    VyrTreeNodeData* root = SdkGetRootNode();
    EXPECT_EQ(root->m_pJiedian->m_strName, "1234");
    EXPECT_EQ(root->m_pJiedian->m_strId, "1");
    EXPECT_EQ(root->m_pJiedian->m_nCameraCount, -1);
    ASSERT_EQ(root->m_vecChildren.size(), 2u);
    EXPECT_EQ(node->m_pJiedian->m_strName, "总部") << "GB 18030 from the wire, UTF-8 in the record";
    // The parent id is the text "root" although the root record's own id is "1". Go up the tree
    // through m_pParent, not by matching ids.
    EXPECT_EQ(node->m_pJiedian->m_strParentId, "root");
    EXPECT_EQ(node->m_pParent, root);
    // The counts come with the node list, before any camera of the node has been asked for.
    EXPECT_EQ(node->m_pJiedian->m_nCameraCount, 2);
    EXPECT_EQ(node->m_pJiedian->m_nCameraOnlineCount, 1);
    EXPECT_EQ(Global::Instance()->UserId(), 1001);
    EXPECT_EQ(Global::Instance()->UploadUrl(), "http://127.0.0.1/upload");

    // Cameras are fetched on demand and become children of the node. Success is 0 here, unlike the
    // calls that return a bool.
    ASSERT_EQ(SdkGetNodeSxt(node), 0);
    ASSERT_EQ(node->m_vecChildren.size(), 2u);
    const VyrNetTreeSXT* c1 = node->m_vecChildren[0]->m_pSxt;
    const VyrNetTreeSXT* c2 = node->m_vecChildren[1]->m_pSxt;
    EXPECT_EQ(c1->m_strCameraName, "大门");
    EXPECT_EQ(c1->m_strNodeId, "11");
    EXPECT_EQ(c1->m_nTranspondPort, 9001);
    // The flag reads against its name: false is the expired state, as c2 shows, so true means the
    // camera has not expired.
    EXPECT_TRUE(c1->m_bExpiredFlag);
    EXPECT_EQ(c1->m_nActive, 1);
    EXPECT_FALSE(c2->m_bExpiredFlag) << "expired entry 0: shown as expired";
    EXPECT_EQ(c2->m_nActive, 0);
    ASSERT_EQ(SdkGetNodeSxt(node), 0);
    EXPECT_EQ(node->m_vecChildren.size(), 4u) << "asking twice appends twice";

    std::string host;
    int32_t port = 0;
    EXPECT_TRUE(SdkGetSxtInfoById("c2", host, port));
    EXPECT_EQ(host, "127.0.0.2");
    EXPECT_EQ(port, 9102);
    // An id the platform does not know gives false.
    EXPECT_FALSE(SdkGetSxtInfoById("nope", host, port));
}

TEST_F(PlatformTest, ReplyEdgeCases) {
    // Each row scripts one reply and checks what the operation made of it.
    struct Row {
        const char* name;
        int msgType;
        json params;
        std::function<void()> run;
    };
    const Row rows[] = {
        {"login_status_text_accepted", 2, {{"status", "1"}, {"userId", "1001"}},
         [] { EXPECT_EQ(PlatformClient::Instance().Login(), 0);
              // Digits sent as text count as numbers: "1001" is stored as 1001, just as the status
              // "1" is taken for success.
              EXPECT_EQ(Global::Instance()->UserId(), 1001); }},
        {"login_refused_keeps_upload_url", 2, {{"status", 0}, {"uploadUrl", "http://u/x"}},
         [] { EXPECT_EQ(PlatformClient::Instance().Login(), -5);
              // The upload address is kept even from a refused log-in, so having one does not mean
              // that the user is signed in.
              EXPECT_EQ(Global::Instance()->UploadUrl(), "http://u/x"); }},
        {"node_list_refused", 3, {{"status", 2}},
         [] { EXPECT_EQ(PlatformClient::Instance().Login(), -9); EXPECT_EQ(SdkGetRootNode(), nullptr); }},
        {"node_list_empty_id_skipped", 3,
         {{"status", 1}, {"nodeNameList", "A;B"}, {"nodeIdList", "11;"}, {"activeList", "1;1"},
          {"cameraCountList", "3;0"}, {"cameraOnlineCountList", "2;0"}},
         [] {
             // "11;" splits into "11" and an empty entry. B at index 1 therefore has no id and is
             // dropped, and only A becomes a child.
             ASSERT_EQ(PlatformClient::Instance().Login(), 0);
             VyrTreeNodeData* root = SdkGetRootNode();
             ASSERT_EQ(root->m_vecChildren.size(), 1u);
             const VyrTreeJiedian* a = root->m_vecChildren[0]->m_pJiedian;
             EXPECT_EQ(a->m_strName, "A");
             EXPECT_EQ(a->m_strId, "11");
             EXPECT_EQ(a->m_nCameraCount, 3);
             EXPECT_EQ(a->m_nCameraOnlineCount, 2);
         }},
        {"node_list_short_lists_not_read_past", 3,
         {{"status", 1}, {"nodeNameList", "A;B;C"}, {"nodeIdList", "1;2;3"}, {"activeList", "1"},
          {"cameraCountList", ""}},
         [] {
             ASSERT_EQ(PlatformClient::Instance().Login(), 0);
             VyrTreeNodeData* root = SdkGetRootNode();
             ASSERT_EQ(root->m_vecChildren.size(), 3u);
             // The ids decide how many nodes there are. C is at index 2 while activeList has one
             // entry, so its value falls back to 0.
             EXPECT_EQ(root->m_vecChildren[2]->m_pJiedian->m_nActive, 0) << "missing entries read as empty";
         }},
        {"messaging_account_without_password", 400, {{"status", 1}, {"userName", "u"}},
         [] { std::string u = "keep", p = "keep";
              // The call reports 1 because of the status, yet writes neither output unless both
              // name and password are present. Success alone does not prove that the strings were
              // filled.
              EXPECT_EQ(SdkRegisterMessagingAccount(u, p), 1);
              EXPECT_EQ(u, "keep"); EXPECT_EQ(p, "keep"); }},
        {"messaging_account_status_zero_copies", 400, {{"status", 0}, {"userName", "u"}, {"password", "p"}},
         [] { std::string u, p;
              // The reverse case: both fields are present, so they are copied although the status
              // refuses. Callers must go by the result, not by a non-empty name.
              EXPECT_EQ(SdkRegisterMessagingAccount(u, p), -1);
              EXPECT_EQ(u, "u"); }},
        {"one_user_takes_lists_whole", 402, {{"status", 1}, {"nickList", "甲;乙"}, {"headList", "h"}},
         [] { std::string n, h;
              // Asking for one user does not split the lists, so a separator inside a nick
              // survives.
              EXPECT_TRUE(SdkFetchUserInfo("x", n, h));
              EXPECT_EQ(n, "甲;乙"); }},
        {"user_list_skips_empty_names", 402,
         {{"status", 1}, {"userNameList", "a;;b"}, {"nickList", "na;nx;nb"}, {"headList", "ha;hx;hb"}},
         [] { std::vector<VyrUserInfo> v;
              EXPECT_TRUE(SdkFetchUserInfos("a;b", v));
              ASSERT_EQ(v.size(), 2u);
              // The lists are matched by index before the empty name is skipped: b sits at index 2
              // and gets nb and hb. Compacting the names first would hand it nx and hx.
              EXPECT_EQ(v[1], (VyrUserInfo{"b", "nb", "hb"})); }},
        {"user_list_short_nicks", 402, {{"status", 1}, {"userNameList", "a;b"}, {"nickList", "na"}, {"headList", ""}},
         [] { std::vector<VyrUserInfo> v;
              EXPECT_TRUE(SdkFetchUserInfos("a;b", v));
              ASSERT_EQ(v.size(), 2u);
              EXPECT_EQ(v[1].m_strNick, ""); }},
        {"user_list_only_empty_names", 402, {{"status", 1}, {"userNameList", ""}, {"nickList", ""}, {"headList", ""}},
         [] { std::vector<VyrUserInfo> v{VyrUserInfo{"old", "", ""}};
              // An accepted reply without a usable name clears the old records and still returns
              // false.
              EXPECT_FALSE(SdkFetchUserInfos("", v));
              EXPECT_TRUE(v.empty()); }},
        {"user_list_refused_untouched", 402, {{"status", 0}, {"userNameList", "a"}, {"nickList", "n"}, {"headList", "h"}},
         [] { std::vector<VyrUserInfo> v{VyrUserInfo{"old", "", ""}};
              // A refused reply also returns false but leaves the caller's records as they were,
              // so false alone does not say whether the vector was cleared.
              EXPECT_FALSE(SdkFetchUserInfos("a", v));
              EXPECT_EQ(v.size(), 1u); }},
        {"notices_all_empty_lists", 60,
         {{"status", 1}, {"tipIdList", ""}, {"tipKindIdList", ""}, {"tipKindNameList", ""}, {"tipGroupIdList", ""},
          {"tipTitleList", ""}, {"tipDatetimeList", ""}},
         [] { std::vector<VyrSystemMessage> v;
              EXPECT_TRUE(SdkFetchSystemMessages("g", v));
              // Each empty list counts as one empty entry, which makes one blank notice. The user
              // list drops such entries; notices do not.
              ASSERT_EQ(v.size(), 1u);
              EXPECT_EQ(v[0], VyrSystemMessage{}); }},
        {"notices_missing_list_untouched", 60, {{"status", 1}, {"tipIdList", "1"}},
         [] { std::vector<VyrSystemMessage> v(3);
              // With a list missing the call still returns true but does not touch the vector, so
              // old contents can pass for new ones.
              EXPECT_TRUE(SdkFetchSystemMessages("g", v));
              EXPECT_EQ(v.size(), 3u); }},
        {"camera_by_id_without_ip", 5, {{"status", 1}, {"transpondPort", 5}},
         [] { std::string h = "x"; int32_t p = 7;
              EXPECT_FALSE(SdkGetSxtInfoById("c1", h, p));
              // Failure overwrites both outputs: the host becomes empty and the port -1, even
              // though the reply did carry port 5.
              EXPECT_EQ(h, ""); EXPECT_EQ(p, -1); }},
        {"camera_port_as_text", 5, {{"status", 1}, {"transpondPort", "9200"}, {"transpondIP", "10.0.0.9"}},
         [] { std::string h; int32_t p = 0;
              EXPECT_TRUE(SdkGetSxtInfoById("c1", h, p));
              EXPECT_EQ(p, 9200); EXPECT_EQ(h, "10.0.0.9"); }},
        {"nick_refused", 403, {{"status", "0"}},
         [] { EXPECT_EQ(SdkSetNickNameAndHeadImage("u", "n", ""), -1); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Several rows script the same message type, so the previous row's answer has to go first.
        server->clearScripts();
        // Every request of the type, so a retry after a slow read meets the same reply.
        server->scriptMatching(row.msgType, "", sim::PlatformAction::reply(row.params));
        row.run();
        // Without this the tree from an earlier successful log-in would still be there for the
        // rows that follow, and node_list_refused expects no root at all.
        Global::Instance()->FreeTree();
    }
}

TEST_F(PlatformTest, CamerasOfANodeSkipEmptyIdsAndHandleShortLists) {
    VyrTreeNodeData* node = SignIn();
    ASSERT_NE(node, nullptr);
    // The id list has three entries with the middle one empty, so two cameras result. The other
    // lists are cut short on purpose to show that the values stay matched by index.
    server->scriptMatching(4, "",
                           sim::PlatformAction::reply({{"status", 1}, {"cameraIdList", "a;;c"}, {"cameraNameList", "A;B;C"},
                                                       {"transpondIPList", "h"}, {"transpondPortList", "1;2;3"},
                                                       {"activeList", "1;1;1"}, {"expiredList", "0;1"}}));
    ASSERT_EQ(SdkGetNodeSxt(node), 0);
    ASSERT_EQ(node->m_vecChildren.size(), 2u);
    const VyrNetTreeSXT* c = node->m_vecChildren[1]->m_pSxt;
    EXPECT_EQ(c->m_strCameraId, "c");
    EXPECT_EQ(c->m_strTranspondIP, "");
    // c is at index 2 of the ids, so its port is 3. Its address falls back to empty because that
    // list ends after "h".
    EXPECT_EQ(c->m_nTranspondPort, 3);
    // expiredList has no entry at index 2, and a missing entry reads as expired. Its "1" belongs
    // to the skipped camera at index 1; a shift by one would turn this flag true.
    EXPECT_FALSE(c->m_bExpiredFlag);
    EXPECT_FALSE(node->m_vecChildren[0]->m_pSxt->m_bExpiredFlag);
    server->clearScripts();
    // A successful reply without any list is not an error, and the children already there stay.
    server->scriptMatching(4, "", sim::PlatformAction::reply({{"status", 1}}));
    EXPECT_EQ(SdkGetNodeSxt(node), 0) << "no cameras: nothing added";
    EXPECT_EQ(node->m_vecChildren.size(), 2u);
}

// ---- exchange faults ----

TEST_F(PlatformTest, ExchangeFaults) {
    ASSERT_NE(SignIn(), nullptr);  // message 400 answers for the signed-in user
    auto withPayload = [](std::string p) {
        sim::PlatformAction a;
        a.payload = std::move(p);
        return a;
    };
    sim::PlatformAction partial3 = sim::PlatformAction::of(Kind::Partial);
    // Three bytes do not even complete the length field, while the 20 of the next action reach
    // into the payload. Both must lead to a new attempt and not to a half-read reply.
    partial3.bytes = 3;
    sim::PlatformAction halfPayload = sim::PlatformAction::of(Kind::Partial);
    halfPayload.bytes = 20;
    sim::PlatformAction pieces = sim::PlatformAction::of(Kind::Pieces);
    // The reply arrives seven bytes at a time with pauses, so the client has to gather one frame
    // from many reads.
    pieces.bytes = 7;
    pieces.gapMs = 30;
    sim::PlatformAction huge = sim::PlatformAction::of(Kind::HugeLength);
    // Close to the top of the 32-bit range: read as a signed number it is -16, and adding a few
    // bytes to it can wrap round to a small size.
    huge.length = 0xFFFFFFF0u;
    sim::PlatformAction oneGiB = sim::PlatformAction::of(Kind::HugeLength);
    // 1,073,741,824 still fits a positive int, so only a limit on the reply size can refuse it.
    oneGiB.length = 1u << 30;
    sim::PlatformAction garbage = sim::PlatformAction::of(Kind::Garbage);
    garbage.garbage = std::string("\x01\x00\x00\x00\x00garbage", 12);  // length 1: no frame
    // A whole reply behind a length that frames only its header and closing byte.
    auto shortLength = [](char length) {
        sim::PlatformAction a = sim::PlatformAction::of(Kind::Garbage);
        // The header is a four-byte length, lowest byte first, and one more byte; the text and its
        // closing zero follow. With length 2 or 5 the frame ends before the JSON does, so a client
        // that parsed everything it had received would accept this reply.
        a.garbage = std::string{length, 0, 0, 0, 0} +
                    R"({"msgType":400,"realm":11,"params":{"status":1,"userName":"im_mallory","password":"pw"}})" + '\0';
        return a;
    };

    struct Row {
        const char* name;
        std::vector<sim::PlatformAction> script;  // for message 400, one per attempt
        int code;                                 // SdkRegisterMessagingAccount's result
        int connectionsAtLeast;
        bool everyAttempt = false;  // the one action meets a retry too (refusals)
    };
    const Row rows[] = {
        {"normal", {}, 1, 1},
        {"in_small_pieces", {pieces}, 1, 1},
        {"no_reply_twice", {sim::PlatformAction::of(Kind::NoReply), sim::PlatformAction::of(Kind::NoReply)}, -1, 2},
        {"no_reply_then_answer", {sim::PlatformAction::of(Kind::NoReply)}, 1, 2},
        {"three_bytes_then_answer_on_fresh_connection", {partial3}, 1, 2},
        {"half_payload_then_answer", {halfPayload}, 1, 2},
        {"huge_length", {huge}, -1, 1, true},
        {"one_gib_length", {oneGiB}, -1, 1, true},
        {"garbage_frame_too_short", {garbage}, -1, 1, true},
        {"length_2_before_a_whole_reply", {shortLength(2)}, -1, 1, true},
        {"length_5_before_a_whole_reply", {shortLength(5)}, -1, 1, true},
        {"no_params", {withPayload(R"({"msgType":400})")}, -1, 1, true},
        {"close_after_reply", {sim::PlatformAction::of(Kind::CloseAfterReply)}, 1, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Starting without a connection makes each row open at least one, which is why even the
        // normal row expects 1.
        PlatformClient::Instance().Close();
        server->clearScripts();
        int before = server->connections();
        for (const auto& a : row.script) {
            // Actions given to script() are used up one per request, so a retry finds the next one
            // or the normal answer. A refusal row must meet the same fault on a retry, or a slow
            // machine could turn it into a success.
            if (row.everyAttempt)
                server->scriptMatching(400, "", a);
            else
                server->script(400, a);
        }
        std::string u, p;
        EXPECT_EQ(SdkRegisterMessagingAccount(u, p), row.code);
        EXPECT_NE(u, "im_mallory") << "bytes past a frame are no reply";
        // A lower bound only, because a read that times out on a busy machine may add a retry.
        EXPECT_GE(server->connections() - before, row.connectionsAtLeast);
    }
}

TEST_F(PlatformTest, ExchangeCodes) {
    PlatformClient& pc = PlatformClient::Instance();
    PacketBuilder beat;
    ASSERT_TRUE(CVyrPlayManager::BuildHeartBeat(1, 11, beat));
    auto partial = [](size_t bytes) {
        sim::PlatformAction a = sim::PlatformAction::of(Kind::Partial);
        a.bytes = bytes;
        return a;
    };
    auto hugeLength = [](uint32_t length) {
        sim::PlatformAction a = sim::PlatformAction::of(Kind::HugeLength);
        a.length = length;
        return a;
    };
    sim::PlatformAction tooShort = sim::PlatformAction::of(Kind::Garbage);
    tooShort.garbage = std::string("\x01\x00\x00\x00\x00", 5);  // a length of 1 frames nothing
    const sim::PlatformAction noReply = sim::PlatformAction::of(Kind::NoReply);

    struct Row {
        const char* name;
        std::vector<sim::PlatformAction> script;  // for the heart-beat
        bool refuse;
        int code;
        int newConnections;  // that the server saw
    };
    // The codes as these rows use them: 0 for a whole reply, -1 for a broken or refused one, -2
    // for no connection and -4 for no reply at all. Silence and a cut-off reply get one more
    // attempt on a new connection; an impossible length is refused on the first, so it shows a
    // single connection.
    const Row rows[] = {
        {"answered", {}, false, 0, 1},
        {"no_reply_on_both_attempts", {noReply, noReply}, false, -4, 2},
        {"no_reply_then_answer_on_a_fresh_connection", {noReply}, false, 0, 2},
        {"closed_without_reply_then_answer", {sim::PlatformAction::of(Kind::CloseNoReply)}, false, 0, 2},
        {"three_bytes_on_both_attempts", {partial(3), partial(3)}, false, -1, 2},
        {"half_a_reply_on_both_attempts", {partial(10), partial(10)}, false, -1, 2},
        {"half_a_reply_then_answer", {partial(10)}, false, 0, 2},
        {"length_near_4_GiB_refused_at_once", {hugeLength(0xFFFFFFF0u)}, false, -1, 1},
        {"length_of_1_GiB_refused_at_once", {hugeLength(1u << 30)}, false, -1, 1},
        {"length_too_short_for_a_frame", {tooShort}, false, -1, 1},
        {"nothing_listening", {}, true, -2, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Dropping the connection first makes the count exact: the row's own first connect is
        // included in it.
        pc.Close();
        server->clearScripts();
        for (const auto& a : row.script) server->script(1, a);
        server->setRefuse(row.refuse);
        int before = server->connections();
        std::string reply;
        // Starts at a value no reply size can have, so the check below fails if Exchange leaves it
        // unset on an error path.
        int received = -1;
        EXPECT_EQ(pc.Exchange(beat.Data(), beat.Size(), reply, received), row.code);
        EXPECT_EQ(server->connections() - before, row.newConnections);
        EXPECT_EQ(received, static_cast<int>(reply.size()));
        // The buffer has to follow the bytes that arrived. Reserving by the announced length would
        // let a few bytes from the server claim gigabytes.
        EXPECT_LE(reply.size(), size_t(PlatformClient::kReadPiece) * 2) << "a claimed length grows nothing";
        // Undone inside the loop so that the exchanges after it can connect again.
        server->setRefuse(false);
    }

    // A server that closes after its reply: the next exchange finds the
    // connection closed and answers on a new one.
    std::string reply;
    int received = 0;
    server->clearScripts();
    server->script(1, sim::PlatformAction::of(Kind::CloseAfterReply));
    EXPECT_EQ(pc.Exchange(beat.Data(), beat.Size(), reply, received), 0);
    // Counted after the first reply, so the check below sees just the one connection opened by the
    // second exchange.
    int conns = server->connections();
    EXPECT_EQ(pc.Exchange(beat.Data(), beat.Size(), reply, received), 0);
    EXPECT_EQ(server->connections(), conns + 1);

    // No address at all.
    pc.SetServer("", 0);
    // A missing address gives the same code as a server that refuses. The client keeps this empty
    // address until the next SetUp sets one.
    EXPECT_EQ(pc.Exchange(beat.Data(), beat.Size(), reply, received), -2);
}

TEST_F(PlatformTest, LateReplyIsNeverTakenForTheNextRequest) {
    // The first request's answer comes after the client gave up on it; the next
    // request must still get its own answer.
    ASSERT_NE(SignIn(), nullptr);
    sim::PlatformAction late;
    // Longer than the client's read time-out, so the first attempt is given up and the retry,
    // which has no script left, is answered normally.
    late.delayMs = 2500;
    server->script(402, late);
    std::string n, h;
    EXPECT_TRUE(SdkFetchUserInfo("im_alice", n, h));
    EXPECT_EQ(n, "爱丽丝");
    std::string u, p;
    // If the client had kept the first connection, the late profile reply would be waiting there
    // and be read as the answer to this message 400.
    EXPECT_EQ(SdkRegisterMessagingAccount(u, p), 1);
    EXPECT_EQ(u, "im_alice");
    EXPECT_EQ(p, "impw");
}

TEST_F(PlatformTest, AConnectionClosedBetweenExchangesIsRenewedBeforeTheNextRequest) {
    // The next request's first answer never comes. A client that finds the
    // closed connection before sending, and spends no attempt on it, still
    // has its second attempt, on a third connection; one that sent into the
    // closed connection, or counted the renewal as an attempt, fails.
    const uint16_t port = server->port();
    struct Row {
        const char* name;
        bool closeAfterNodeList;         // scripted before the sign-in
        std::function<void()> thenWait;  // until the server's end has closed
    };
    const Row rows[] = {
        {"the server closed after the node list's reply", true,
         [&] {
             // Its connection thread ends after closing.
             auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
             // Waits for the server's side to finish closing, with a limit, since the client can
             // only notice a close that has already happened.
             while (server->liveWorkers() > 0 && std::chrono::steady_clock::now() < until)
                 std::this_thread::sleep_for(std::chrono::milliseconds(5));
             // A fatal failure inside a lambda leaves only the lambda; the rest of the row still
             // runs.
             ASSERT_EQ(server->liveWorkers(), 0u);
         }},
        {"the server restarted", false,
         [&] {
             server->stop();
             // The same port as before, because the client keeps the address it was given in
             // SetUp.
             ASSERT_TRUE(server->start(port));
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        PlatformClient::Instance().Close();
        server->clearScripts();
        // The node list is the last exchange of a log-in, so the sign-in succeeds and leaves the
        // client holding a connection that the server has closed.
        if (row.closeAfterNodeList) server->script(3, sim::PlatformAction::of(Kind::CloseAfterReply));
        VyrTreeNodeData* node = SignIn();
        ASSERT_NE(node, nullptr);
        row.thenWait();
        // Scripted once only: the first camera request gets silence and the second the normal
        // answer.
        server->script(4, sim::PlatformAction::of(Kind::NoReply));
        const int before = server->connections();
        const size_t asked = server->requests(4).size();
        EXPECT_EQ(SdkGetNodeSxt(node), 0);
        EXPECT_EQ(node->m_vecChildren.size(), 2u);
        // The renewal opens one connection, where the request goes unanswered, and the retry opens
        // the other. Two requests on two connections also shows that nothing was sent into the
        // closed one.
        EXPECT_EQ(server->connections() - before, 2);
        EXPECT_EQ(server->requests(4).size() - asked, 2u);
        Global::Instance()->FreeTree();
    }
}

TEST_F(PlatformTest, LoginNodeListTimeoutIsMinusFour) {
    // Login is two exchanges, the log-in and then the node list. Here the first succeeds and the
    // second stays silent on the retry as well, so the whole call gives -4 and leaves no tree.
    server->scriptMatching(3, "", sim::PlatformAction::of(Kind::NoReply));
    EXPECT_EQ(PlatformClient::Instance().Login(), -4);
    EXPECT_EQ(SdkGetRootNode(), nullptr);
}

TEST_F(PlatformTest, EightThreadsEachGetTheirOwnReply) {
    server->editData([](sim::SimDataSet& d) {
        // Gives each thread a user of its own, so a reply that reaches the wrong thread shows up
        // as a wrong nick.
        for (int i = 0; i < 8; ++i) d.profiles.push_back({"user" + std::to_string(i), "nick" + std::to_string(i), ""});
    });
    std::vector<std::thread> threads;
    std::vector<std::string> nicks(8);
    // Ints and not bools: each thread writes its own element without a lock, but std::vector<bool>
    // packs its elements into shared bytes and that would be a data race.
    std::vector<int> ok(8, 0);
    for (int i = 0; i < 8; ++i) {
        // i is captured by value because the loop changes it while the threads run; the vectors
        // are shared by reference and outlive the join.
        threads.emplace_back([&, i] {
            for (int k = 0; k < 3; ++k) {
                std::string nick, head;
                bool r = SdkFetchUserInfo("user" + std::to_string(i), nick, head);
                if (r && nick == "nick" + std::to_string(i)) ok[i]++;
            }
        });
    }
    // The counts may be read only after the join.
    for (auto& t : threads) t.join();
    for (int i = 0; i < 8; ++i) EXPECT_EQ(ok[i], 3) << "thread " << i;
}

TEST_F(PlatformTest, HeartBeatAfterLogOffNeverReconnects) {
    // The heart-beat re-checks "signed in" under the exchange lock, before it
    // connects: a log-off that closed the connection meanwhile stays closed.
    PacketBuilder beat;
    ASSERT_TRUE(CVyrPlayManager::BuildHeartBeat(1, 11, beat));
    struct Row {
        const char* name;
        bool signedIn;
        int code;
        int newConnections;
        size_t beatsSeen;
    } rows[] = {
        {"signed in: connects and sends", true, 0, 1, 1},
        {"logged off: neither", false, -2, 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Closed first, so that a heart-beat that goes out has to open a connection and can be
        // counted.
        PlatformClient::Instance().Close();
        std::atomic<bool> signedIn{row.signedIn};
        int before = server->connections();
        size_t beatsBefore = server->requests(1).size();
        // The flag is passed by address, so the client can read its current value at the time of
        // sending. Logged off gives -2, the same code as having no connection.
        EXPECT_EQ(PlatformClient::Instance().SendHeartBeat(beat, &signedIn), row.code);
        EXPECT_EQ(server->connections() - before, row.newConnections);
        EXPECT_EQ(server->requests(1).size() - beatsBefore, row.beatsSeen);
    }
}

TEST(TcpSocketLoopback, AFrameGoesOutWholeOrTheConnectionCloses) {
    uint16_t port = 0;
    int listener = sim::listenLoopback(0, 4, &port);
    ASSERT_GE(listener, 0);
    TcpSocket s;
    // The connect succeeds before the accept below, since the system completes it on behalf of the
    // listener.
    ASSERT_TRUE(s.Connect("127.0.0.1", port, 2));
    int peer = sim::acceptFor(listener, 2000);  // never reads
    ASSERT_GE(peer, 0);
    const std::string small(1000, 'a');
    EXPECT_EQ(s.Send(small.data(), static_cast<int>(small.size()), nullptr, 0, 1), 1000);
    // Far more than the socket buffers take: only part of it can go out.
    const std::string big(64u << 20, 'b');
    // 67,108,864 bytes to a peer that does not read: the send stalls part of the way and reports
    // -1, not the count that went out. Callers therefore never have a short write to continue.
    EXPECT_EQ(s.Send(big.data(), static_cast<int>(big.size()), nullptr, 0, 1), -1);
    EXPECT_FALSE(s.IsConnected()) << "the peer holds part of a frame: the stream cannot be used again";
    EXPECT_EQ(s.Send(small.data(), static_cast<int>(small.size()), nullptr, 0, 1), -1);
    sim::closeFd(peer);
    sim::closeFd(listener);
}

TEST(TcpSocketLoopback, ConnectToAServerThatNeverAnswersTimesOut) {
    // A listener whose accept queue is full drops further connection requests,
    // as a silent address does.
    uint16_t port = 0;
    int listener = sim::listenLoopback(0, 0, &port);
    ASSERT_GE(listener, 0);
    std::vector<std::unique_ptr<TcpSocket>> queued;
    bool timedOut = false;
    // How many connections a backlog of 0 still admits is up to the system, so the loop tries up
    // to eight and stops at the first that fails.
    for (int i = 0; i < 8 && !timedOut; ++i) {
        auto s = std::make_unique<TcpSocket>();
        if (s->Connect("127.0.0.1", port, 1)) {
            queued.push_back(std::move(s));
        } else {
            timedOut = true;
            EXPECT_FALSE(s->IsConnected());
            char c;
            EXPECT_EQ(s->Recv(&c, 1, 1), -1) << "a failed connect leaves the socket closed";
        }
    }
    EXPECT_TRUE(timedOut);
    EXPECT_LT(queued.size(), 8u);
    sim::closeFd(listener);
}

TEST(TcpSocketLoopback, PeerClosedTellsWhatHasArrivedWithoutConsumingIt) {
    // The probe does not wait, so each row first waits (bounded) for what the
    // peer did to reach this end.
    uint16_t port = 0;
    int listener = sim::listenLoopback(0, 4, &port);
    ASSERT_GE(listener, 0);
    auto arrived = [](const TcpSocket& s) {
        pollfd p{s.Descriptor(), POLLIN, 0};
        // An end of stream makes the socket readable too, and poll reports an error or hang-up
        // without being asked, so this one wait covers data, close and reset.
        return poll(&p, 1, 10000) == 1;
    };
    auto reset = [](int& fd) {
        linger l{1, 0};  // close with a reset instead of an end of stream
        // With lingering on and a time of 0, closing drops the connection at once and the other
        // end sees a reset.
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof(l));
        sim::closeFd(fd);
    };
    struct Row {
        const char* name;
        std::function<void(int& peer)> peerDoes;
        bool closed;
        bool pending;
        std::string readable;  // what a read still gets afterwards
    };
    // In the row with a byte and then a close, the byte comes ahead of the end of stream, so the
    // probe reports data pending and not yet a close. Otherwise a reply sent just before closing
    // would be lost.
    const Row rows[] = {
        {"idle", [](int&) {}, false, false, ""},
        {"a byte waiting", [](int& peer) { sim::writeAll(peer, "Z", 1); }, false, true, "Z"},
        {"closed", [](int& peer) { sim::closeFd(peer); }, true, false, ""},
        {"a byte, then closed", [](int& peer) { sim::writeAll(peer, "Y", 1); sim::closeFd(peer); }, false, true, "Y"},
        {"reset", reset, true, false, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TcpSocket s;
        ASSERT_TRUE(s.Connect("127.0.0.1", port, 2));
        int peer = sim::acceptFor(listener, 10000);
        ASSERT_GE(peer, 0);
        row.peerDoes(peer);
        // The idle row is left out: nothing would arrive, and the wait would run its full ten
        // seconds.
        if (row.closed || row.pending) {
            ASSERT_TRUE(arrived(s));
        }
        // Starts as the opposite of the expected value, so a probe that does not write its output
        // fails the row.
        bool pending = !row.pending;
        EXPECT_EQ(s.PeerClosed(&pending), row.closed);
        EXPECT_EQ(pending, row.pending);
        EXPECT_TRUE(s.IsConnected()) << "the probe only looks";
        if (!row.readable.empty()) {
            char c = 0;
            EXPECT_EQ(s.Recv(&c, 1, 1), 1);
            EXPECT_EQ(std::string(1, c), row.readable) << "the probe consumed nothing";
        }
        if (!row.closed) {
            // This also holds after the peer's orderly close, because the first write is taken by
            // the local system before any answer to it can come back.
            EXPECT_EQ(s.Send("abc", 3, nullptr, 0, 1), 3);
        }
        s.Close();
        EXPECT_FALSE(s.IsConnected());
        // The output argument is optional; callers that only want to know about the close leave it
        // out.
        EXPECT_TRUE(s.PeerClosed()) << "a closed socket has no peer";
        sim::closeFd(peer);
    }
    sim::closeFd(listener);
}

}  // namespace
