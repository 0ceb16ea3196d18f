/*
 * Talks to the platform in strict request and reply turns over one kept-open connection. Each
 * request method builds a JSON envelope, passes it through ExchangeJson to ExchangeLocked, and
 * reads the answer with PlatformReply, where status 1 means accepted. m_mutex is held for a whole
 * exchange, so requests from several threads queue up and replies cannot mix; methods ending in
 * Locked expect it to be held already. SetServer has to come before the first request, and Login
 * before those that need the user id. Results go to Global, to the device tree or to the caller's
 * arguments.
 */
#include "VyrSDK/VyrService/Internal/PlatformClient.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cctype>

#include <nlohmann/json.hpp>

#include "VyrSDK/VyrService/Internal/Global.h"
#include "VyrSDK/VyrService/Internal/MessageTypes.h"
#include "VyrSDK/VyrService/Internal/PlatformReply.h"
#include "VyrSDK/VyrService/Internal/VyrTime.h"
#include "VyrSDK/VyrService/Internal/md5.h"

using ordered_json = nlohmann::ordered_json;

namespace {

constexpr int kRealm = 11;

// Envelope with the keys the message carries, in wire order.
ordered_json Envelope(PlatformMessageType msgType, bool withId) {
    ordered_json j;
    // Login keeps the id below 100,000,000, so the cast to a signed number does not change it.
    if (withId) j["id"] = static_cast<int32_t>(Global::Instance()->RequestId());
    j["msgType"] = msgType;
    j["realm"] = kRealm;
    return j;
}

// Puts a text argument into params; left out when its bytes cannot be read.
void PutText(ordered_json& params, const char* key, const std::string& bytes) {
    if (std::optional<std::string> text = RequestText(bytes)) params[key] = std::move(*text);
}

std::string Serialize(const ordered_json& j) {
    // Compact, UTF-8; a bad byte can never throw here.
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

uint32_t ReadU32(const std::string& s) {
    // Each char passes through uint8_t first: where char is signed, a byte such as 0x80 would
    // otherwise spread its sign over the higher bytes. The caller must have at least four bytes.
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
           uint32_t(uint8_t(s[3])) << 24;
}

}  // namespace

PlatformClient& PlatformClient::Instance() {
    static PlatformClient instance;
    return instance;
}

PlatformClient::~PlatformClient() {
    // At exit: an exchange still running on another thread ends now, so the
    // close below never waits for it.
    Abort();
    Close();
}

// Waits for a running exchange, then drops the connection, so that the next request connects to
// the new address rather than reusing the old stream.
void PlatformClient::SetServer(const std::string& host, int port) {
    std::lock_guard<std::mutex> lock(m_mutex);
    CloseLocked();
    m_strHost = host;
    m_nPort = port;
}

bool PlatformClient::EnsureConnected() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return EnsureConnectedLocked();
}

// Takes no lock, because the exchange it is meant to end holds the mutex until it finishes. The
// flag is set before the shutdown, so an exchange woken by it finds the flag when it tries to
// reconnect and gives up.
void PlatformClient::Abort() {
    m_bAborted.store(true);
    m_socket.Shutdown();
}

// The caller holds m_mutex. True only says that a connect succeeded earlier and nothing here has
// closed it since; whether the peer has gone is checked in ExchangeLocked before sending.
bool PlatformClient::EnsureConnectedLocked() {
    if (m_bConnected) return true;
    if (m_strHost.empty() || m_bAborted.load()) return false;
    m_bConnected = m_socket.Connect(m_strHost.c_str(), m_nPort, kConnectTimeoutSec);
    return m_bConnected;
}

void PlatformClient::Close() {
    std::lock_guard<std::mutex> lock(m_mutex);
    CloseLocked();
}

void PlatformClient::CloseLocked() {
    m_socket.Close();
    m_bConnected = false;
}

int PlatformClient::Exchange(const uint8_t* frame, int length, std::string& reply, int& received) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return ExchangeLocked(frame, length, reply, received);
}

// Sends one frame and collects one whole reply, with at most two attempts; the caller holds
// m_mutex. Returns 0 with the reply, its four length bytes included, or -2 without a connection,
// -3 when the frame could not be sent, -4 when no first piece came, and -1 for a bad length, a
// cut-off reply or a passed deadline. Each failure leaves the connection closed, so the next
// exchange cannot read the remains of this one.
int PlatformClient::ExchangeLocked(const uint8_t* frame, int length, std::string& reply, int& received) {
    // One deadline for the whole exchange: each read only waits for what is
    // left of it, so a reply trickled a byte at a time cannot hold the lock
    // (and whoever waits for it) longer.
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(m_nDeadlineMs.load());
    const long long readWait = m_nReadWaitMs.load();
    // Gives the smaller of the time left and the limit for one read: with 300 ms left and a limit
    // of 1000 it returns 300, and once the deadline has passed it returns 0.
    auto recvWait = [&deadline, readWait]() -> int {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, readWait));
    };
    int result = -1;
    for (int attempt = 0; attempt < 2; ++attempt) {
        reply.clear();
        received = 0;
        // The second attempt starts only while time remains; otherwise the first attempt's code is
        // what the caller gets.
        if (attempt > 0 && recvWait() <= 0) {
            std::printf("exchange deadline passed\n");
            CloseLocked();
            return result;
        }
        if (!EnsureConnectedLocked()) return -2;
        if (!m_socket.IsWritable()) {
            CloseLocked();
            result = -3;
            continue;
        }
        bool pending = false;
        const bool closed = m_socket.PeerClosed(&pending);
        if (closed || pending) {
            // The server closed the idle connection, or leftovers of an
            // abandoned reply wait: start over on a fresh connection (so this
            // request's reply is the first frame we read). Nothing was sent,
            // so this costs no attempt.
            std::printf(closed ? "close\n" : "stale bytes: reconnecting\n");
            CloseLocked();
            if (!EnsureConnectedLocked()) return -2;
        }
        // On POSIX systems, writing to a connection the peer has closed raises SIGPIPE, which by
        // default ends the process. Ignored, the failure comes back through Send instead. The
        // setting holds for the whole process.
        std::signal(SIGPIPE, SIG_IGN);
        if (m_socket.Send(frame, length, nullptr, 0, kSendTimeoutSec) < 1) {
            CloseLocked();
            result = -3;
            continue;
        }
        char piece[kReadPiece];
        int wait = recvWait();
        // With no time left the read is skipped and -1 stands in for it, so the case below handles
        // both alike.
        int n = wait > 0 ? m_socket.RecvMs(piece, kReadPiece, wait) : -1;
        if (n <= 0) {
            CloseLocked();
            result = -4;
            continue;
        }
        reply.append(piece, static_cast<size_t>(n));
        received += n;
        if (received < 4) {
            // Incomplete: a resend on this stream would read the rest of this
            // reply as the next one, so retry on a fresh connection.
            CloseLocked();
            continue;
        }
        uint32_t frameLength = ReadU32(reply);
        std::printf("receive %d,all=%u\n", received, frameLength);
        // The length counts the type and the closing zero, so less than 2 is impossible, and
        // kMaxReply bounds how far the reply can grow. This ends the exchange without a second
        // attempt.
        if (frameLength < 2 || frameLength > kMaxReply) {
            // Not a frame this client can take: the stream is out of step.
            CloseLocked();
            return -1;
        }
        // The four length bytes are not part of the count: a length of 12 means 16 bytes to
        // collect. The sum is made in 64 bits so that it cannot wrap.
        const uint64_t whole = uint64_t(frameLength) + 4;
        while (uint64_t(received) < whole) {
            wait = recvWait();
            if (wait <= 0) {
                std::printf("exchange deadline passed\n");
                CloseLocked();
                return -1;
            }
            n = m_socket.RecvMs(piece, kReadPiece, wait);
            if (n <= 0) {
                std::printf("receive 2=%d,all=%u\n", n, frameLength);
                // Unlike a passed deadline, a failed read only leaves the loop: the check below
                // sees the reply is short and lets the second attempt run.
                break;
            }
            reply.append(piece, static_cast<size_t>(n));
            received += n;
        }
        if (uint64_t(received) >= whole) return 0;
        result = -1;
        CloseLocked();
    }
    return result;
}

// A text that is empty or longer than PacketBuilder::kMaxPayload gives -3 before the connection is
// touched.
int PlatformClient::ExchangeJson(const std::string& json, std::string& reply) {
    PacketBuilder packet;
    if (!packet.Build(PacketBuilder::kTypeJson, json.data(), static_cast<int>(json.size()))) return -3;
    int received = 0;
    return Exchange(packet.Data(), packet.Size(), reply, received);
}

// Signs in with the session stored in Global and then loads the node list, so 0 means that both
// worked. Codes from the exchange pass through unchanged, -5 means the log-in reply was unreadable
// or not accepted, and -9 comes from the node list.
int PlatformClient::Login() {
    if (!EnsureConnected()) return -2;
    Global* g = Global::Instance();
    // The remainder keeps the id to eight digits: 1,234,567,890 becomes 34,567,890. It has to be
    // stored before the envelope is built, which reads it back from Global.
    g->SetRequestId(NowMs() % 100000000u);
    Global::Session session = g->GetSession();
    std::string hash = Md5OfText(session.m_strPassword.c_str());
    // The hash is sent in upper case. The cast to unsigned char is needed because toupper is
    // undefined for negative values other than EOF.
    for (char& c : hash) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    ordered_json req = Envelope(kPlatformLogIn, true);
    ordered_json params = ordered_json::object();
    PutText(params, "userName", session.m_strUserName);
    params["password"] = hash;
    params["oemId"] = "1";
    req["params"] = std::move(params);
    std::string text = Serialize(req);
    // The hash is what the platform takes as the password: the log shows the
    // request without it.
    ordered_json shown = req;
    shown["params"]["password"] = "***";
    std::printf("%s\n", Serialize(shown).c_str());

    std::string reply;
    int code = ExchangeJson(text, reply);
    if (code != 0) return code;
    PlatformReply r;
    bool ok = r.Read(reply);
    std::printf("login=%s\n", r.m_strJson.c_str());
    if (!ok) return -5;
    // Both texts are taken before the status is looked at, so a readable reply that refuses the
    // log-in can still update them.
    if (r.Has("uploadUrl")) g->SetUploadUrl(r.Text("uploadUrl"));
    if (r.Has("enableList")) g->SetEnableList(r.Text("enableList"));
    if (r.m_nStatus != 1) return -5;
    // Stored before the next call, because GetNodeList puts Global's user id into its request.
    g->SetUserId(SaturateToInt32(r.Number("userId")));
    return GetNodeList();
}

// Replaces the device tree with a root and one child per listed node. The old tree is freed only
// after an accepted reply, so a failed request leaves it in place; after success, pointers into
// the old tree are invalid.
int PlatformClient::GetNodeList() {
    Global* g = Global::Instance();
    ordered_json req = Envelope(kPlatformNodeList, true);
    req["params"]["userId"] = g->UserId();
    std::string reply;
    int code = ExchangeJson(Serialize(req), reply);
    if (code != 0) return code;
    PlatformReply r;
    bool ok = r.Read(reply);
    std::printf("Login Node=%s\n", r.m_strJson.c_str());
    if (!ok || r.m_nStatus != 1) return -9;

    std::vector<std::string> names = r.List("nodeNameList"), ids = r.List("nodeIdList"),
                             active = r.List("activeList"), counts = r.List("cameraCountList"),
                             online = r.List("cameraOnlineCountList");
    // The root is made here, not read from the reply, and -1 fills its camera count.
    auto* rootRecord = new VyrTreeJiedian;
    rootRecord->m_nActive = 1;
    rootRecord->m_nCameraCount = -1;
    rootRecord->m_nSpareCount = -1;
    rootRecord->m_strId = "1";
    rootRecord->m_strParentId = "root";
    rootRecord->m_strName = "1234";
    auto* root = new VyrTreeNodeData;
    root->m_pJiedian = rootRecord;
    g->AddNode(root, nullptr);
    std::printf("init root rode %p\n", static_cast<void*>(root));

    size_t added = 0;
    for (size_t i = 0; i < names.size(); ++i) {
        // The reply's lists run in parallel, so index i describes the same node in each. An entry
        // with an empty id is skipped and does not count towards kMaxTreeNodes.
        const std::string& id = ListEntry(ids, i);
        if (id.empty()) continue;
        if (added == kMaxTreeNodes) {
            std::printf("GetNodeList: more than %zu nodes, the rest left out\n", kMaxTreeNodes);
            break;
        }
        ++added;
        auto* record = new VyrTreeJiedian;
        record->m_nActive = TextNumber(ListEntry(active, i));
        record->m_nCameraCount = TextNumber(ListEntry(counts, i));
        record->m_nCameraOnlineCount = SaturateToInt32(TextNumber(ListEntry(online, i)));
        record->m_strId = id;
        record->m_strName = names[i];
        record->m_strParentId = "root";
        record->m_nSpareCount = -1;
        auto* node = new VyrTreeNodeData;
        node->m_pJiedian = record;
        // From here the tree owns the node and its record; FreeNode releases them.
        g->AddNode(node, root);
    }
    return 0;
}

// Asks for the cameras of one node and appends them as its children. A null node, or one without a
// m_pJiedian record such as a camera, gives -9 without a request.
int PlatformClient::GetNodeSxt(VyrTreeNodeData* node) {
    if (!node || !node->m_pJiedian) return -9;
    const std::string nodeId = node->m_pJiedian->m_strId;
    ordered_json req = Envelope(kPlatformNodeCameras, true);
    req["params"] = ordered_json::object();
    PutText(req["params"], "nodeId", nodeId);
    std::string reply;
    int code = ExchangeJson(Serialize(req), reply);
    if (code != 0) return code;
    PlatformReply r;
    bool ok = r.Read(reply);
    std::printf("ParseGetNodeSxtResult:Node id=%s,result=\n%s\n", nodeId.c_str(), r.m_strJson.c_str());
    if (!ok || r.m_nStatus != 1) return -9;

    std::vector<std::string> ids = r.List("cameraIdList"), names = r.List("cameraNameList"),
                             ips = r.List("transpondIPList"), ports = r.List("transpondPortList"),
                             active = r.List("activeList"), expired = r.List("expiredList");
    // Asking twice appends twice, but a node never holds more than the cap.
    size_t held = node->m_vecChildren.size();
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string& id = ListEntry(ids, i);
        if (id.empty()) continue;
        if (held >= kMaxNodeCameras) {
            std::printf("GetNodeSxt: node %s holds %zu cameras, the rest left out\n", nodeId.c_str(), kMaxNodeCameras);
            break;
        }
        ++held;
        auto* sxt = new VyrNetTreeSXT;
        sxt->m_strCameraId = id;
        sxt->m_strCameraName = names[i];
        sxt->m_strTranspondIP = ListEntry(ips, i);
        sxt->m_strNodeId = nodeId;
        sxt->m_nTranspondPort = TextNumber(ListEntry(ports, i));
        sxt->m_nActive = TextNumber(ListEntry(active, i));
        // Any number other than 0 counts as expired.
        sxt->m_bExpiredFlag = TextNumber(ListEntry(expired, i)) != 0;
        auto* child = new VyrTreeNodeData;
        child->m_pSxt = sxt;
        Global::Instance()->AddNode(child, node);
    }
    return 0;
}

// Looks up the relay address of one camera. When the exchange fails, host and port keep their old
// values; once a reply has arrived they are reset first, so a refused or incomplete one leaves an
// empty host and port -1.
bool PlatformClient::GetSxtInfoById(const std::string& cameraId, std::string& host, int32_t& port) {
    ordered_json req = Envelope(kPlatformCameraById, true);
    req["params"] = ordered_json::object();
    PutText(req["params"], "cameraId", cameraId);
    std::string reply;
    if (ExchangeJson(Serialize(req), reply) != 0) return false;
    host.clear();
    port = -1;
    PlatformReply r;
    bool ok = r.Read(reply);
    std::printf("ParseGetSxtInfoById::nReceive=%d, %s \n", static_cast<int>(r.m_strJson.size()), r.m_strJson.c_str());
    if (!ok || r.m_nStatus != 1 || !r.Has("transpondPort") || !r.Has("transpondIP")) return false;
    port = SaturateToInt32(r.Number("transpondPort"));
    host = r.Text("transpondIP");
    return true;
}

int PlatformClient::SendHeartBeat(const PacketBuilder& frame, const std::atomic<bool>* onlyWhile) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Tested after the lock is taken: the wait behind another exchange can be long, and the caller
    // may have cleared the flag meanwhile. Nothing is sent then.
    if (onlyWhile && !onlyWhile->load()) return -2;
    EnsureConnectedLocked();
    std::string reply;
    int received = 0;
    // The reply's content is dropped, but it has to be read, or it would still be in the stream
    // when the next request is made.
    return ExchangeLocked(frame.Data(), frame.Size(), reply, received);
}

// Sends an envelope with neither id nor params. The two arguments are written only when the reply
// has both, whatever its status, so the return value, 1 or -1, decides whether they count.
int PlatformClient::RegisterMessagingAccount(std::string& userName, std::string& password) {
    std::string text = Serialize(Envelope(kPlatformMessagingAccount, false));
    std::printf("RegisterMessagingAccount cmd: %s \n", text.c_str());
    std::string reply;
    if (ExchangeJson(text, reply) != 0) return -1;
    PlatformReply r;
    if (!r.Read(reply)) return -1;
    if (r.Has("userName") && r.Has("password")) {
        userName = r.Text("userName");
        password = r.Text("password");
    }
    return r.m_nStatus == 1 ? 1 : -1;
}

// Sends the same message as the overload below, but reads nickList and headList as one text each,
// which suits a single user name. Both are written only if both are present.
bool PlatformClient::FetchUserInfo(const std::string& userName, std::string& nick, std::string& head) {
    ordered_json req = Envelope(kPlatformUserInfos, false);
    req["params"] = ordered_json::object();
    PutText(req["params"], "userNameList", userName);
    std::string text = Serialize(req);
    std::printf("FetchUserInfo cmd: %s \n", text.c_str());
    std::string reply;
    if (ExchangeJson(text, reply) != 0) return false;
    PlatformReply r;
    if (!r.Read(reply)) return false;
    if (r.Has("nickList") && r.Has("headList")) {
        nick = r.Text("nickList");
        head = r.Text("headList");
    }
    return r.m_nStatus == 1;
}

bool PlatformClient::FetchUserInfo(const std::string& userNames, std::vector<VyrUserInfo>& infos) {
    ordered_json req = Envelope(kPlatformUserInfos, false);
    req["params"] = ordered_json::object();
    PutText(req["params"], "userNameList", userNames);
    std::string text = Serialize(req);
    std::printf("FetchUserInfo cmd: %s \n", text.c_str());
    std::string reply;
    if (ExchangeJson(text, reply) != 0) return false;
    PlatformReply r;
    if (!r.Read(reply) || r.m_nStatus != 1) return false;
    std::printf("ParseFetchUserInfosResponseData: userNameList = %s\n", r.Text("userNameList").c_str());
    std::printf("ParseFetchUserInfosResponseData: nickList = %s\n", r.Text("nickList").c_str());
    // All three lists must be present before infos is cleared, so a refused or incomplete reply
    // leaves the caller's entries alone.
    if (!r.Has("userNameList") || !r.Has("nickList") || !r.Has("headList")) return false;
    std::vector<std::string> names = r.List("userNameList"), nicks = r.List("nickList"), heads = r.List("headList");
    infos.clear();
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i].empty()) continue;
        infos.push_back(VyrUserInfo{names[i], ListEntry(nicks, i), ListEntry(heads, i)});
    }
    // A reply in which no entry has a name counts as failure, and infos is empty by then.
    return !infos.empty();
}

int PlatformClient::SetNickNameAndHeadImage(const std::string& userName, const std::string& nick,
                                            const std::string& head) {
    ordered_json req = Envelope(kPlatformNickAndHead, false);
    req["params"] = ordered_json::object();
    ordered_json& params = req["params"];
    PutText(params, "userName", userName);
    // An empty nick or head is left out of the request instead of being sent as an empty text.
    if (!nick.empty()) PutText(params, "nick", nick);
    if (!head.empty()) PutText(params, "head", head);
    std::string text = Serialize(req);
    // Only the log line is cut at 512 bytes; the full text is sent. The temporary string lives
    // until printf returns, so its c_str() stays valid.
    std::printf("SetNickNameAndHeadImage cmd: %s \n", text.size() > 512 ? (text.substr(0, 512) + "...").c_str() : text.c_str());
    std::string reply;
    if (ExchangeJson(text, reply) != 0) return -1;
    PlatformReply r;
    if (!r.Read(reply)) return -1;
    return r.m_nStatus == 1 ? 1 : -1;
}

bool PlatformClient::FetchSystemMessages(const std::string& groupIds, std::vector<VyrSystemMessage>& messages) {
    ordered_json req = Envelope(kPlatformNotices, false);
    // Without group ids the request carries no params at all.
    if (!groupIds.empty()) {
        req["params"] = ordered_json::object();
        PutText(req["params"], "tipGroupIdList", groupIds);
    }
    std::string text = Serialize(req);
    std::printf("FetchSystemMessages cmd: %s \n", text.c_str());
    std::string reply;
    if (ExchangeJson(text, reply) != 0) return false;
    PlatformReply r;
    if (!r.Read(reply) || r.m_nStatus != 1) return false;
    static const char* const kLists[6] = {"tipIdList", "tipKindIdList", "tipKindNameList",
                                          "tipGroupIdList", "tipTitleList", "tipDatetimeList"};
    for (const char* key : kLists) {
        if (!r.Has(key)) return true;  // accepted; the caller's list stays as it was
    }
    std::vector<std::string> l[6];
    for (int k = 0; k < 6; ++k) l[k] = r.List(kLists[k]);
    messages.clear();
    // tipIdList sets the number of messages, and the other five lists are matched to it by index.
    // The caller's old messages are gone by now, so an empty tipIdList gives true with an empty
    // result.
    for (size_t i = 0; i < l[0].size(); ++i) {
        messages.push_back(VyrSystemMessage{l[0][i], ListEntry(l[1], i), ListEntry(l[2], i), ListEntry(l[3], i),
                                            ListEntry(l[4], i), ListEntry(l[5], i)});
    }
    return true;
}
