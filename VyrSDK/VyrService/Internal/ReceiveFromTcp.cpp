#include "VyrSDK/VyrService/Internal/ReceiveFromTcp.h"

#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include <nlohmann/json.hpp>

#include "VyrSDK/VyrService/CVyrCallBackManager.h"
#include "VyrSDK/VyrService/Internal/CVyrQueueData.h"
#include "VyrSDK/VyrService/Internal/FrameHeader.h"
#include "VyrSDK/VyrService/Internal/FrameLineLog.h"
#include "VyrSDK/VyrService/Internal/Global.h"
#include "VyrSDK/VyrService/Internal/MessageTypes.h"
#include "VyrSDK/VyrService/Internal/PlatformReply.h"
#include "VyrSDK/VyrService/Internal/RepeatedLineLog.h"
#include "VyrSDK/VyrService/Internal/VyrTime.h"
#include "platform/kit/text/Encoding.h"

namespace {

enum class StartKind { None, Video, Json };

StartKind StartAt(const uint8_t* p) {
    if (p[0] == 0 && p[1] == '{' && p[2] == '\n' && p[3] == ' ' && p[4] == ' ') return StartKind::Json;
    if (p[0] == 1 && p[1] == 0 && p[2] == 0 && p[3] == 0 && p[4] == 0) return StartKind::Video;
    return StartKind::None;
}

uint32_t ReadLe32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// An integer field: a number, or the integer value of a text; 0 otherwise.
int32_t IntField(const nlohmann::json& j, const char* key) {
    auto it = j.find(key);
    if (it == j.end()) return 0;
    // Saturated: a relay's 1e300 must not be converted as it stands.
    return JsonInt32(*it);
}

// A text field as it stands; a number as decimal text; anything else empty.
std::string TextField(const nlohmann::json& j, const char* key) {
    auto it = j.find(key);
    if (it == j.end()) return {};
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number_unsigned()) return std::to_string(it->get<uint64_t>());
    if (it->is_number_integer()) return std::to_string(it->get<int64_t>());
    return {};
}

// Receive statistics, kept once for the whole process and touched only by the
// receive thread (one play at a time).
struct ReceiveStats {
    int32_t frames = 0;
    uint64_t sinceMs = 0;
};
ReceiveStats g_stats;

}  // namespace

ReceiveFromTcp::ReceiveFromTcp(CVyrQueueData* queue, std::atomic<int32_t>* fps)
    : m_pThread(std::make_unique<CVyrThread>(&ReceiveFromTcp::ThreadReceive, this)),
      m_pQueue(queue),
      m_szBuffer(std::make_unique<uint8_t[]>(kBufferSize)),
      m_pFps(fps ? fps : &m_nOwnFps) {}

ReceiveFromTcp::~ReceiveFromTcp() {
    Stop();
}

bool ReceiveFromTcp::ConnectAndSend(const std::string& host, int port, const uint8_t* data, int len) {
    std::lock_guard<std::mutex> lock(m_sendMutex);
    m_nAttempts.fetch_add(1);
    int sent = m_socket.Send(data, len, host.c_str(), port, kTimeoutSec);
    if (sent > 0) {
        m_bConnected.store(true);
        return true;
    }
    // A try that connected but could not send must not leave the connection
    // open: the next try, or the next camera, would send on it.
    m_socket.Close();
    return false;
}

void ReceiveFromTcp::StartThread() {
    if (m_bReceiving.load()) return;
    m_bReceiving.store(true);
    if (m_pThread->Start() != 0) m_bReceiving.store(false);
}

bool ReceiveFromTcp::Stop() {
    if (m_bReceiving.load()) {
        uint64_t start = SteadyMs();
        m_bReceiving.store(false);
        // Wake the thread out of a 2-s receive or a 1-s retry wait at once
        // (under the send lock: the thread may be closing the socket itself).
        {
            std::lock_guard<std::mutex> lock(m_sendMutex);
            m_socket.Shutdown();
        }
        {
            std::lock_guard<std::mutex> lock(m_sleepMutex);
        }
        m_sleepCond.notify_all();
        m_pThread->Join();
        std::printf("wait for recevie FINISH Time=%d.\n", static_cast<int>(SteadyMs() - start));
    }
    {
        std::lock_guard<std::mutex> lock(m_sendMutex);
        m_socket.Close();
    }
    m_pCallBack.store(nullptr);
    m_nDataLen = 0;
    m_nScanIndex = 4;
    m_bNeedRead = true;
    return true;
}

bool ReceiveFromTcp::SendOnRelay(const uint8_t* data, int len, int timeoutSec) {
    if (!data || len <= 0 || timeoutSec <= 0) return false;
    std::lock_guard<std::mutex> lock(m_sendMutex);
    if (!m_bReceiving.load() || !m_socket.IsConnected()) return false;
    int fd = m_socket.Descriptor();
    if (fd < 0) return false;
    // The receive thread reads this socket meanwhile, so a failed send only
    // shuts the connection down; the descriptor is closed by Stop, after the
    // receive thread has ended.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSec);
    int sent = 0;
    while (sent < len) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{fd, POLLOUT, 0};
        int r = poll(&p, 1, static_cast<int>(left.count()));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL))) break;
        ssize_t n = send(fd, data + sent, static_cast<size_t>(len - sent), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<int>(n);
        } else if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
            continue;
        } else {
            break;
        }
    }
    if (sent == len) return true;
    if (sent > 0) m_socket.Shutdown();  // the relay holds half a frame: the stream is unusable
    return false;
}

void* ReceiveFromTcp::ThreadReceive(void* self) {
    auto* r = static_cast<ReceiveFromTcp*>(self);
    pthread_setname_np(pthread_self(), "vyr-receive");  // for profilers and the video benchmark
    if (!r->m_bConnected.load()) {
        std::printf("Receive Thread Error,No parent or Not Init.\n");
        return nullptr;
    }
    for (;;) {
        if (!r->m_bReceiving.load()) {
            std::printf("close receive thread.\n");
            break;
        }
        if (r->ReadOnePacket() <= 0) {
            std::printf("Receive No Data \n");
            std::printf("close receive thread.\n");
            break;
        }
    }
    return nullptr;
}

int32_t ReceiveFromTcp::ReadOnePacket() {
    for (;;) {
        if (!m_bReceiving.load()) return 0;
        if (m_bNeedRead) {
            int32_t room = kBufferSize - m_nDataLen;
            int n = room > 0 ? m_socket.Recv(m_szBuffer.get() + m_nDataLen, room, kTimeoutSec) : -1;
            if (n <= 0) {
                if (!m_bReceiving.load()) return 0;  // Stop woke the receive
                const bool timedOut = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
                if (!timedOut) {
                    // Closed (or broken): reading it again would give nothing, ever.
                    if (!RelayClosed()) return 0;
                    continue;
                }
                // A silent relay may yet send: try again until stopped.
                m_nRetries.fetch_add(1);
                WaitBeforeRetry();
                continue;
            }
            m_nDataLen += n;
        }
        int32_t length = CutOne();
        if (length > 0) return length;
    }
}

bool ReceiveFromTcp::RelayClosed() {
    m_nClosures.fetch_add(1);
    std::printf("relay closed the connection.\n");
    {
        std::lock_guard<std::mutex> lock(m_sendMutex);
        m_socket.Close();
    }
    // What is held belongs to the closed stream; a new one starts with a frame.
    m_nDataLen = 0;
    m_nScanIndex = 4;
    m_bNeedRead = true;
    return m_onClosed && m_bReceiving.load() && m_onClosed();
}

void ReceiveFromTcp::WaitBeforeRetry() {
    std::unique_lock<std::mutex> lock(m_sleepMutex);
    m_sleepCond.wait_for(lock, std::chrono::milliseconds(kRetryMs), [this] { return !m_bReceiving.load(); });
}

int32_t ReceiveFromTcp::FeedBytes(const uint8_t* data, int32_t len) {
    if (!data || len <= 0) return 0;
    int32_t take = std::min(len, kBufferSize - m_nDataLen);
    std::memcpy(m_szBuffer.get() + m_nDataLen, data, static_cast<size_t>(take));
    m_nDataLen += take;
    return take;
}

void ReceiveFromTcp::Drop(int32_t count) {
    if (count <= 0) return;
    if (count >= m_nDataLen) {
        m_nDataLen = 0;
        return;
    }
    std::memmove(m_szBuffer.get(), m_szBuffer.get() + count, static_cast<size_t>(m_nDataLen - count));
    m_nDataLen -= count;
}

int32_t ReceiveFromTcp::CutOne() {
    const uint8_t* buf = m_szBuffer.get();
    int32_t i = m_nScanIndex;
    while (int64_t(i) + 7 <= m_nDataLen) {
        StartKind kind = StartAt(buf + i);
        if (kind == StartKind::None) {
            ++i;
            continue;
        }
        int32_t pos = i - 4;
        uint32_t length = ReadLe32(buf + pos);
        uint32_t minimum = kind == StartKind::Video ? kMinVideoLength : kMinJsonLength;
        if (length < minimum || length > uint32_t(kMaxFrameLength)) {
            // No frame can have this length: the five bytes were a chance
            // match (or a broken frame). Resynchronise one byte further.
            ++i;
            continue;
        }
        int64_t end = int64_t(pos) + int64_t(length) + 4;
        if (end <= m_nDataLen) {
            if (kind == StartKind::Video) {
                Cur(pos, static_cast<int32_t>(length));
                m_nVideoFrames.fetch_add(1);
            } else {
                ParseJsonMsg(pos, static_cast<int32_t>(length));
            }
            m_nFramesCut.fetch_add(1);
            // The bytes before pos matched no start; they go with the frame.
            Drop(static_cast<int32_t>(end));
            m_nScanIndex = 4;
            m_bNeedRead = false;
            return static_cast<int32_t>(length);
        }
        if (m_nDataLen == kBufferSize) {
            // Full and the frame still incomplete: drop what lies before it,
            // which makes room, since no accepted frame exceeds the buffer.
            Drop(pos);
            i = 4;
        }
        m_nScanIndex = i;
        m_bNeedRead = true;
        return 0;
    }
    // No start in what is held: drop the bytes that can no longer begin a
    // frame and keep the tail, where a start may still be arriving.
    int32_t keepFrom = i - 4;
    if (keepFrom > 0) {
        Drop(keepFrom);
        i = 4;
    }
    m_nScanIndex = i;
    m_bNeedRead = true;
    return 0;
}

void ReceiveFromTcp::Cur(int32_t pos, int32_t length) {
    const uint8_t* headerBytes = m_szBuffer.get() + pos + 5;
    const uint8_t* data = headerBytes + FrameHeader::kSize;
    int32_t dataLen = length - kMinVideoLength;
    FrameHeader header = FrameHeader::FromBytes(headerBytes);
    bool history = m_bHistory.load();
    FrameHeader live = history ? FrameHeader{} : header;
    FrameHeader past = history ? header : FrameHeader{};
    m_pFps->store(header.Fps());
    bool key = header.IsKeyFrame();

    // A backlog means the decoder fell behind; drop it at a key frame so that
    // decoding resumes there without a broken reference.
    if (m_pQueue->QLength() >= kBacklog) {
        static FrameLineLog log("Qlength");
        log.Printf("Qlength=%d Qsize=%d Length=%d key=%d\n", m_pQueue->QLength(), m_pQueue->QSize(), dataLen, key ? 1 : 0);
        if (key) m_pQueue->Clear();
    }
    m_pQueue->Push(data, dataLen, &live, &past, history ? 1 : 0);

    uint64_t now = SteadyMs();
    if (g_stats.frames == 0 && g_stats.sinceMs == 0) g_stats.sinceMs = now;
    ++g_stats.frames;
    if (now - g_stats.sinceMs >= 5000) {
        std::printf("ReceiveFromTcp::Cur Qlength=%d GetTotalFrame=%d fps=%d/s\n", m_pQueue->QLength(), g_stats.frames,
                    g_stats.frames / 5);
        g_stats.sinceMs = now;
        g_stats.frames = 0;
    }
}

void ReceiveFromTcp::ParseJsonMsg(int32_t pos, int32_t length) {
    // The text is the payload, taken by length (the relay's closing byte is not
    // trusted to be zero).
    std::string text(reinterpret_cast<const char*>(m_szBuffer.get() + pos + 5), static_cast<size_t>(length - 2));
    static RepeatedLineLog log;
    log.Print("receive msg:" + text + "\n");
    std::optional<std::string> utf8 = kit::gb18030ToUtf8(text);
    if (!utf8) return;
    nlohmann::json j = nlohmann::json::parse(*utf8, nullptr, false);
    if (!j.is_object() || !j.contains("msgType")) return;
    if (IntField(j, "msgType") != kRelayStreamParams) return;
    auto params = j.find("params");
    if (params == j.end() || !params->is_object() || !params->contains("fr")) return;

    Global::StreamParams p;
    p.m_nRate = IntField(*params, "fr");
    p.m_nQp = IntField(*params, "qp");
    p.m_nRecoder = IntField(*params, "recoder");
    p.m_strDis = TextField(*params, "width") + "x" + TextField(*params, "height");
    Global::Instance()->SetStreamParams(p);
    if (CVyrCallBackManager* cb = m_pCallBack.load()) PostImageParam(cb, 1);
}
