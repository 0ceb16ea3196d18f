#pragma once
// Checked reads of JSON that came from outside the process: the server's
// replies and events, and records read back from the local store. Every read
// answers the fallback when the key is missing, the holder is not an object or
// the value has another type, so no read throws; the caller decides whether a
// fallback makes the whole record malformed.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace im::wire {

// Whether no array or object in j is nested deeper than maxDepth. Walks
// without recursion: the point is to refuse a value whose printing or
// conversion (both recursive) would overflow the stack.
inline bool depthWithin(const nlohmann::json& j, size_t maxDepth) {
    std::vector<std::pair<const nlohmann::json*, size_t>> todo{{&j, 0}};
    while (!todo.empty()) {
        auto [v, depth] = todo.back();
        todo.pop_back();
        if (!v->is_structured()) continue;
        if (depth >= maxDepth) return false;
        for (const auto& child : *v) todo.emplace_back(&child, depth + 1);
    }
    return true;
}

// Frames and records nest far less than this; deeper is not ours.
inline constexpr size_t kMaxDepth = 64;
// A frame may hold a record as deep as that inside an event's list of them.
inline constexpr size_t kMaxFrameDepth = kMaxDepth + 2;

inline const nlohmann::json* find(const nlohmann::json& j, const char* key) {
    if (!j.is_object()) return nullptr;
    auto it = j.find(key);
    return it == j.end() ? nullptr : &*it;
}

inline bool hasText(const nlohmann::json& j, const char* key) {
    auto v = find(j, key);
    return v && v->is_string();
}

inline std::string text(const nlohmann::json& j, const char* key, const std::string& fallback = {}) {
    auto v = find(j, key);
    return v && v->is_string() ? v->get<std::string>() : fallback;
}

inline bool boolean(const nlohmann::json& j, const char* key, bool fallback) {
    auto v = find(j, key);
    return v && v->is_boolean() ? v->get<bool>() : fallback;
}

// Whole numbers within [lo, hi]; anything else (a fraction, a text, out of
// range) is the fallback.
inline int64_t integer(const nlohmann::json& j, const char* key, int64_t fallback, int64_t lo = INT32_MIN,
                       int64_t hi = INT32_MAX) {
    auto v = find(j, key);
    if (!v) return fallback;
    if (v->is_number_integer() && !v->is_number_unsigned()) {
        int64_t n = v->get<int64_t>();
        return n >= lo && n <= hi ? n : fallback;
    }
    if (v->is_number_unsigned()) {
        uint64_t n = v->get<uint64_t>();
        return hi >= 0 && n <= uint64_t(hi) && int64_t(n) >= lo ? int64_t(n) : fallback;
    }
    return fallback;
}

// Finite numbers of any kind.
inline double number(const nlohmann::json& j, const char* key, double fallback = 0) {
    auto v = find(j, key);
    if (!v || !v->is_number()) return fallback;
    double d = v->get<double>();
    return d == d && d - d == 0 ? d : fallback;
}

// A number made a whole count within [lo, hi] (a duration in seconds): a
// value out of range is clamped, so no conversion overflows.
inline int count(const nlohmann::json& j, const char* key, int lo, int hi) {
    double d = number(j, key, lo);
    if (!(d >= lo)) return lo;
    if (d > hi) return hi;
    return int(d);
}

inline const nlohmann::json& array(const nlohmann::json& j, const char* key) {
    static const nlohmann::json empty = nlohmann::json::array();
    auto v = find(j, key);
    return v && v->is_array() ? *v : empty;
}

inline const nlohmann::json& object(const nlohmann::json& j, const char* key) {
    static const nlohmann::json empty = nlohmann::json::object();
    auto v = find(j, key);
    return v && v->is_object() ? *v : empty;
}

}  // namespace im::wire
