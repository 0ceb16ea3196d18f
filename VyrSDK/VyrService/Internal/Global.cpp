/*
 * Holds the session's shared state for the whole process and owns the device tree. Setters and
 * getters copy whole values under m_mutex, so a caller works on its own copy while another thread
 * writes. The root pointer is an atomic outside that lock. AddNode hands nodes over to the tree,
 * FreeNode and FreeTree release them, and the sibling look-ups go through a parent's child list by
 * 1-based position.
 */
#include "VyrSDK/VyrService/Internal/Global.h"

#include <cstdio>

#include "VyrSDK/VyrService/Internal/VyrTime.h"

Global* Global::Instance() {
    static Global instance;
    return &instance;
}

Global::Global() {
    // A value from the clock serves until Login stores its own id.
    m_nRequestId.store(NowMs());
    std::printf("Global::Init OK\n");
}

Global::~Global() { FreeTree(); }

void Global::SetSession(const Session& s) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_session = s;
}

Global::Session Global::GetSession() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_session;
}

void Global::SetServer(const std::string& ip, const std::string& portText) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_strServerIp = ip;
    m_strServerPort = portText;
}

std::string Global::ServerIp() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_strServerIp;
}

std::string Global::ServerPort() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_strServerPort;
}

void Global::SetUploadUrl(const std::string& s) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_strUploadUrl = s;
}

std::string Global::UploadUrl() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_strUploadUrl;
}

void Global::SetEnableList(const std::string& s) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_strEnableList = s;
}

std::string Global::EnableList() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_strEnableList;
}

void Global::SetFrameHeaders(const FrameHeader& live, const FrameHeader& history) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_liveFrameHeader = live;
    m_historyFrameHeader = history;
}

FrameHeader Global::LiveFrameHeader() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_liveFrameHeader;
}

FrameHeader Global::HistoryFrameHeader() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_historyFrameHeader;
}

void Global::SetStreamParams(const StreamParams& p) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_streamParams = p;
}

Global::StreamParams Global::GetStreamParams() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_streamParams;
}

void Global::AddNode(VyrTreeNodeData* node, VyrTreeNodeData* parent) {
    if (!node) return;
    node->m_pParent = parent;
    if (parent) {
        parent->m_vecChildren.push_back(node);
        return;
    }
    // The new root is published before the old tree is freed, so RootNode() stops returning the
    // old pointer first. Adding the current root again frees nothing.
    VyrTreeNodeData* old = m_pRootNode.exchange(node);
    if (old && old != node) FreeNode(old);
}

void Global::FreeNode(VyrTreeNodeData* node) {
    if (!node) return;
    // A node owns both records; deleting a null one does nothing. The node itself goes last, since
    // its child list is still being walked.
    delete node->m_pJiedian;
    delete node->m_pSxt;
    for (VyrTreeNodeData* child : node->m_vecChildren) FreeNode(child);
    delete node;
}

// The exchange leaves null behind, so the destructor after an explicit FreeTree frees nothing
// twice.
void Global::FreeTree() { FreeNode(m_pRootNode.exchange(nullptr)); }

int32_t Global::GetChildCount(const VyrTreeNodeData* parent) {
    return parent ? static_cast<int32_t>(parent->m_vecChildren.size()) : 0;
}

int32_t Global::GetChildIndex(const VyrTreeNodeData* node) {
    if (!node || !node->m_pParent) return 0;
    int32_t found = 0;
    const auto& siblings = node->m_pParent->m_vecChildren;
    for (size_t i = 0; i < siblings.size(); ++i) {
        if (siblings[i] == node) found = static_cast<int32_t>(i) + 1;
    }
    return found;
}

VyrTreeNodeData* Global::GetNextSxt(const VyrTreeNodeData* node) {
    if (!node || !node->m_pParent) return nullptr;
    int32_t n = GetChildCount(node->m_pParent);
    int32_t p = GetChildIndex(node);
    if (n <= 0 || p <= 0 || n == 1) return nullptr;
    // p counts from 1, so as an index it already points at the next sibling: with n = 3, p = 2
    // gives index 2 and p = 3 wraps to 0.
    return node->m_pParent->m_vecChildren[p < n ? p : 0];
}

VyrTreeNodeData* Global::GetPrevSxt(const VyrTreeNodeData* node) {
    if (!node || !node->m_pParent) return nullptr;
    int32_t n = GetChildCount(node->m_pParent);
    int32_t p = GetChildIndex(node);
    VyrTreeNodeData* prev = nullptr;
    // With n = 3, p = 3 gives index 1, the sibling before, and p = 1 wraps to index 2.
    if (n > 0 && p > 0 && n != 1) prev = node->m_pParent->m_vecChildren[p == 1 ? n - 1 : p - 2];
    std::printf("GetPrevSxt:Count=%d nSeq=%d prev=%p\n", n, p, static_cast<void*>(prev));
    return prev;
}
