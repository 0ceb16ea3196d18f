/*
 * Packs and cuts length-prefixed frames. encodeFrame() puts both lengths and both parts into one
 * string; on the receiving side feed() collects bytes however they arrive, and next() removes one
 * whole frame at a time from the front, so it is called again until it returns something other
 * than Frame.
 */
#include "sim/messaging/WireFrame.h"

#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace sim::messaging {

namespace {
void putU32(std::string& s, uint32_t v) {
    s.push_back(char((v >> 24) & 0xff));
    s.push_back(char((v >> 16) & 0xff));
    s.push_back(char((v >> 8) & 0xff));
    s.push_back(char(v & 0xff));
}
uint32_t getU32(const std::string& s, size_t at) {
    // Through uint8_t first: where char is signed, 0xff is -1, and widening it directly would set
    // the upper 24 bits as well.
    auto b = [&](size_t i) { return uint32_t(uint8_t(s[at + i])); };
    return (b(0) << 24) | (b(1) << 16) | (b(2) << 8) | b(3);
}
}  // namespace

std::string encodeFrame(const std::string& json, const std::string& binary) {
    std::string out;
    out.reserve(8 + json.size() + binary.size());
    putU32(out, uint32_t(json.size()));
    putU32(out, uint32_t(binary.size()));
    out += json;
    out += binary;
    return out;
}

std::string jsonText(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool nestedAtMost(const nlohmann::json& j, size_t levels) {
    std::vector<std::pair<const nlohmann::json*, size_t>> todo{{&j, 0}};
    while (!todo.empty()) {
        auto [v, depth] = todo.back();
        todo.pop_back();
        if (!v->is_structured()) continue;
        // depth counts the containers around v: for [[1]] with levels 1, the outer array passes at
        // 0 and the inner one fails at 1.
        if (depth >= levels) return false;
        for (const auto& child : *v) todo.emplace_back(&child, depth + 1);
    }
    return true;
}

FrameCutter::Status FrameCutter::next(WireFrame& out) {
    if (buffer_.size() < 8) return Status::NeedMore;
    uint32_t jsonLen = getU32(buffer_, 0);
    uint32_t binLen = getU32(buffer_, 4);
    // Neither error status removes bytes, so a further call reports the same again.
    if (jsonLen == 0) return Status::Empty;
    if (jsonLen > maxJson_ || binLen > kMaxBinaryBytes) return Status::TooLarge;
    size_t total = 8 + size_t(jsonLen) + size_t(binLen);
    if (buffer_.size() < total) return Status::NeedMore;
    out.json.assign(buffer_, 8, jsonLen);
    out.binary.assign(buffer_, 8 + jsonLen, binLen);
    buffer_.erase(0, total);
    return Status::Frame;
}

}  // namespace sim::messaging
