#pragma once
// One blocking IPv4 TCP connection with per-call time-outs (whole seconds),
// 100 ms readiness polls and a closed-peer check that does not wait. No lock:
// each socket belongs to one owner, which serialises its use (the platform
// client's exchange lock, the relay receiver's send mutex).
//
// Sends never raise SIGPIPE (MSG_NOSIGNAL) and loop until the whole buffer is
// out or the time-out ends; a short send closes the socket, so a peer never
// sees half a frame followed by the next one.

#include <atomic>
#include <cstdint>
#include <string>

class TcpSocket {
public:
    TcpSocket() = default;
    virtual ~TcpSocket();
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;

    // Connects with a time-out; false at once for a null host, port <= 0 or
    // time-out <= 0, and for a host that does not resolve.
    bool Connect(const char* host, int port, int timeoutSec);
    // Bytes sent (all of them), or -1. Connects first when not connected and a
    // host is given.
    int Send(const void* data, int length, const char* host, int port, int timeoutSec);
    // Bytes received, 0 when the peer closed, -1 on error or time-out (and when
    // not connected, without a system call); after -1 errno tells which
    // (EAGAIN or EWOULDBLOCK: the time-out).
    int Recv(void* buffer, int size, int timeoutSec);
    // Recv with a time-out in milliseconds (at least 1).
    int RecvMs(void* buffer, int size, int timeoutMs);
    bool IsWritable();  // within 100 ms
    bool IsReadable();  // within 100 ms
    // True when the peer has closed (its end of stream or a reset has come).
    // Does not wait: it looks at what has arrived and peeks, so a pending byte
    // is left in the stream. `pending` (optional) is set when bytes are waiting
    // to be read.
    bool PeerClosed(bool* pending = nullptr);
    void Close();
    // Wakes a thread blocked in Recv/Send on this socket (it then fails);
    // the descriptor stays owned until Close.
    void Shutdown();

    bool IsConnected() const { return m_bConnected; }
    int Descriptor() const { return m_nSocket.load(); }

protected:
    // Atomic so that a thread checking the state (heart-beat, PTZ) never races
    // the owner's close; the owner still serialises sends and Close itself.
    std::atomic<int32_t> m_nSocket{-1};
    std::atomic<bool> m_bConnected{false};
    // The receive time-out the socket holds, so that a stream read at one
    // time-out sets it once, not once per frame.
    std::atomic<int> m_nRecvTimeoutMs{-1};
};
