#pragma once
// The one process-wide connection to the platform's logical server. Every
// platform request is one request/reply exchange of framed JSON on it.
//
// Exchanges are serialised by one lock, held from the first step of an
// exchange to its result and also around SetServer and Close, so that one
// thread's reply is never read by another and the connection is never closed
// under a running exchange. Nothing waits for the main thread while holding it.
//
// Exchange result codes: 0 a whole reply frame came; -1 the reply stayed
// incomplete or was malformed; -2 no connection; -3 the request was not sent;
// -4 nothing came within the receive time-out.
//
// Where this client departs from a plain resend-on-the-same-stream design:
// after an incomplete reply it closes and retries on a fresh connection (the
// rest of the old reply would otherwise be read as the next request's reply);
// bytes already waiting before a request belong to an abandoned reply, so the
// connection is renewed first, as it is when the server has closed it (looked
// at without waiting; neither costs one of the two attempts, since nothing
// was sent); a reply length above kMaxReply is refused; an exchange ends by
// its deadline however slowly the reply trickles in.
//
// A reply may describe at most kMaxTreeNodes nodes and kMaxNodeCameras cameras
// per node; the rest is left out (and logged), so a hostile listing cannot make
// the client grow a tree, or ask for cameras, without end.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "VyrSDK/VyrService/Internal/PacketBuilder.h"
#include "VyrSDK/VyrService/Internal/TcpSocket.h"
#include "VyrSDK/VyrService/Internal/VyrSystemMessage.h"
#include "VyrSDK/VyrService/Internal/VyrTreeNodeData.h"
#include "VyrSDK/VyrService/Internal/VyrUserInfo.h"

class PlatformClient {
public:
    static constexpr int kConnectTimeoutSec = 3;
    static constexpr int kSendTimeoutSec = 2;
    static constexpr int kRecvTimeoutSec = 2;
    static constexpr int kReadPiece = 1024;
    static constexpr uint32_t kMaxReply = 4u << 20;  // no platform reply comes near 4 MiB
    static constexpr int kExchangeDeadlineMs = 10000;  // both attempts, connect to last byte
    static constexpr size_t kMaxTreeNodes = 2000;
    static constexpr size_t kMaxNodeCameras = 2000;

    static PlatformClient& Instance();

    void SetServer(const std::string& host, int port);
    bool EnsureConnected();
    void Close();
    // For shutting down: wakes an exchange blocked on the socket (it then
    // fails) and refuses every later connection, so that no exchange can hold
    // the lock past the exit.
    void Abort();
    // Tests: the next exchanges may connect again after Abort.
    void ResetAbort() { m_bAborted.store(false); }
    // Tests shorten the exchange deadline, or lengthen it and each read's wait
    // where a loaded machine under a sanitizer makes a large reply slow to come;
    // 0 restores both.
    void SetExchangeDeadlineMs(int ms, int readWaitMs = kRecvTimeoutSec * 1000) {
        m_nDeadlineMs.store(ms > 0 ? ms : kExchangeDeadlineMs);
        m_nReadWaitMs.store(ms > 0 && readWaitMs > 0 ? readWaitMs : kRecvTimeoutSec * 1000);
    }
    // One framed request, its reply (every byte read, frame header included).
    int Exchange(const uint8_t* frame, int length, std::string& reply, int& received);

    // Session and device tree.
    int Login();
    int GetNodeList();
    int GetNodeSxt(VyrTreeNodeData* node);
    bool GetSxtInfoById(const std::string& cameraId, std::string& host, int32_t& port);
    // One exchange with an already built heart-beat; the reply is dropped. When
    // `onlyWhile` is given it is checked under the lock, before connecting, so a
    // heart-beat racing a log-off does not reopen the connection.
    int SendHeartBeat(const PacketBuilder& frame, const std::atomic<bool>* onlyWhile = nullptr);

    // Messaging account, profiles and notices.
    int RegisterMessagingAccount(std::string& userName, std::string& password);
    bool FetchUserInfo(const std::string& userName, std::string& nick, std::string& head);
    bool FetchUserInfo(const std::string& userNames, std::vector<VyrUserInfo>& infos);
    int SetNickNameAndHeadImage(const std::string& userName, const std::string& nick, const std::string& head);
    bool FetchSystemMessages(const std::string& groupIds, std::vector<VyrSystemMessage>& messages);

    ~PlatformClient();

private:
    PlatformClient() = default;
    bool EnsureConnectedLocked();
    void CloseLocked();
    int ExchangeLocked(const uint8_t* frame, int length, std::string& reply, int& received);
    // Frames the JSON text and exchanges it; -3 without sending when it cannot be framed.
    int ExchangeJson(const std::string& json, std::string& reply);

    std::mutex m_mutex;
    TcpSocket m_socket;
    std::string m_strHost;
    int32_t m_nPort = 0;
    bool m_bConnected = false;
    std::atomic<bool> m_bAborted{false};
    std::atomic<int> m_nDeadlineMs{kExchangeDeadlineMs};
    std::atomic<int> m_nReadWaitMs{kRecvTimeoutSec * 1000};
};
