#pragma once
// Stream parameters of a running play, handed to the live view with the play
// callback's codes. Made fresh for each report from Global's values.

#include <cstdint>
#include <string>

struct NSImageParam {
    int32_t m_nRate = 0;     // frame rate
    int32_t m_nQp = 0;       // quantiser
    int32_t m_nRecoder = 0;  // recorder flag
    std::string m_strDis;    // resolution text: width, "x", height
};
