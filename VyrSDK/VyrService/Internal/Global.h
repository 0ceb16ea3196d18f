#pragma once
// Everything one signed-in session knows, in one process-wide record: where the
// look-up service and the platform are, the credentials, the request id, the
// platform's user id, the device tree, the latest frame headers and the relay's
// stream parameters.
//
// Threads: the session texts are written on the main thread and read by the
// log-in thread; frame headers are written by the decoder thread and read on the
// main thread; stream parameters are written by the receive thread. Each group
// sits behind the record's mutex (use the accessors), so a reader always gets a
// whole value. The tree itself has no lock: the log-in thread builds it before it
// reports, and the main thread reads and extends it only after that report.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "VyrSDK/VyrService/Internal/FrameHeader.h"
#include "VyrSDK/VyrService/Internal/VyrTreeNodeData.h"
#include "VyrSDK/VyrService/VyrPicture.h"

class Global {
public:
    static Global* Instance();

    // Session: replaced at every SdkLogin.
    struct Session {
        std::string m_strUserName;
        std::string m_strPassword;
        std::string m_strLookupHost;
        int32_t m_nLookupPort = 0;
    };
    void SetSession(const Session& s);
    Session GetSession() const;

    // Platform address, as the look-up gave it.
    void SetServer(const std::string& ip, const std::string& portText);
    std::string ServerIp() const;
    std::string ServerPort() const;

    // The "id" of every request of the session.
    uint32_t RequestId() const { return m_nRequestId.load(); }
    void SetRequestId(uint32_t id) { m_nRequestId.store(id); }

    int32_t UserId() const { return m_nUserId.load(); }
    void SetUserId(int32_t id) { m_nUserId.store(id); }

    void SetUploadUrl(const std::string& s);
    std::string UploadUrl() const;
    void SetEnableList(const std::string& s);
    std::string EnableList() const;

    // Headers of the frame most recently taken for decoding, copied whole.
    void SetFrameHeaders(const FrameHeader& live, const FrameHeader& history);
    FrameHeader LiveFrameHeader() const;
    FrameHeader HistoryFrameHeader() const;

    // The format the decoder converts pictures to (from the next picture on).
    VyrPictureFormat PictureFormat() const { return m_ePictureFormat.load(); }
    void SetPictureFormat(VyrPictureFormat f) { m_ePictureFormat.store(f); }

    // Relay stream parameters (message 10).
    struct StreamParams {
        int32_t m_nRate = 0;
        int32_t m_nQp = 0;
        int32_t m_nRecoder = 0;
        std::string m_strDis;  // width text, "x", height text
    };
    void SetStreamParams(const StreamParams& p);
    StreamParams GetStreamParams() const;

    // History play: nothing fills these.
    std::string m_strHistoryServerIp;
    int32_t m_nHistoryServerPort = 0;
    std::string m_strHistorySxtId;

    // Device tree.
    VyrTreeNodeData* RootNode() const { return m_pRootNode.load(); }
    // With a parent: appended to its children. Without: becomes the root, the
    // old tree freed first. The node's parent is set either way; null is ignored.
    void AddNode(VyrTreeNodeData* node, VyrTreeNodeData* parent);
    // Frees the node's records and its whole subtree. Does not touch the parent's
    // list nor the root pointer.
    static void FreeNode(VyrTreeNodeData* node);
    // Frees the whole tree and clears the root.
    void FreeTree();
    static int32_t GetChildCount(const VyrTreeNodeData* parent);
    // 1-based position among the parent's children (the later one when listed
    // twice); 0 when null, without a parent, or not found.
    static int32_t GetChildIndex(const VyrTreeNodeData* node);
    // Siblings with wrap; null for null, the root, an unlisted node or an only child.
    static VyrTreeNodeData* GetNextSxt(const VyrTreeNodeData* node);
    static VyrTreeNodeData* GetPrevSxt(const VyrTreeNodeData* node);

    ~Global();
    Global(const Global&) = delete;
    Global& operator=(const Global&) = delete;

private:
    Global();

    mutable std::mutex m_mutex;
    std::string m_strServerIp;
    std::string m_strServerPort;
    Session m_session;
    std::atomic<uint32_t> m_nRequestId{0};
    std::atomic<int32_t> m_nUserId{0};
    std::atomic<VyrTreeNodeData*> m_pRootNode{nullptr};
    FrameHeader m_liveFrameHeader;
    FrameHeader m_historyFrameHeader;
    std::string m_strUploadUrl;
    std::string m_strEnableList;
    StreamParams m_streamParams;
    std::atomic<VyrPictureFormat> m_ePictureFormat{VyrPictureFormat::RGB24};
};
