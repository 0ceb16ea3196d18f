#pragma once
// Records of the device tree. The tree belongs to Global: a node owns its
// organisational-node or camera record and its children, and only
// Global::FreeNode frees them. Screens read the records in place and must drop
// every pointer into the tree when a log-in starts (the log-in frees the tree).
//
// Texts are byte strings holding UTF-8.

#include <cstdint>
#include <string>
#include <vector>

// An organisational node.
struct VyrTreeJiedian {
    std::string m_strId;
    std::string m_strName;
    std::string m_strParentId;
    int64_t m_nActive = 0;
    int64_t m_nCameraCount = 0;
    int64_t m_nSpareCount = 0;  // no reply fills it: -1 on every node the SDK makes
    int32_t m_nSpareValue = 0;
    int32_t m_nCameraOnlineCount = 0;
};

// A camera. Copied whole by assignment (the play manager keeps its own copy).
struct VyrNetTreeSXT {
    std::string m_strCameraId;
    std::string m_strCameraName;
    std::string m_strNodeId;
    std::string m_strTranspondIP;
    int64_t m_nTranspondPort = 0;
    std::string m_strSpare;
    // True when the camera's "expiredList" entry is non-zero. The screens show a
    // camera whose flag is false as expired and do not play it.
    bool m_bExpiredFlag = false;
    int64_t m_nActive = 0;  // 1 = online
    int64_t m_nSpare1 = 0;
    int64_t m_nSpare2 = 0;
};

// One node of the tree: exactly one of m_pJiedian and m_pSxt is set on every
// node that the SDK makes.
struct VyrTreeNodeData {
    VyrTreeJiedian* m_pJiedian = nullptr;
    VyrNetTreeSXT* m_pSxt = nullptr;
    VyrTreeNodeData* m_pParent = nullptr;
    std::vector<VyrTreeNodeData*> m_vecChildren;

    VyrTreeNodeData() = default;
    VyrTreeNodeData(const VyrTreeNodeData&) = delete;
    VyrTreeNodeData& operator=(const VyrTreeNodeData&) = delete;
};
