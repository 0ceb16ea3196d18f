#pragma once
// One queued video frame: the H.264 data of a relay frame with its headers.
// Copies are deep (the payload is an owned byte string).

#include <cstdint>
#include <string>

#include "VyrSDK/VyrService/Internal/FrameHeader.h"

struct SVyrData {
    std::string m_data;              // H.264 bytes that follow the frame's FrameHeader
    FrameHeader m_liveHeader;        // meaningful when m_nIsHistory is 0
    FrameHeader m_historyHeader;     // meaningful otherwise
    int32_t m_nIsHistory = 0;

    // The key-frame flag of the header that m_nIsHistory names.
    bool IsKeyFrame() const { return (m_nIsHistory ? m_historyHeader : m_liveHeader).IsKeyFrame(); }
};
