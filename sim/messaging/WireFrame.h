#pragma once
// Frames of the messaging protocol: an 8-byte header (JSON length, binary
// length, both 32-bit big-endian), the JSON text, then the binary payload
// (attachment bytes; usually empty). The cutter never trusts a length: a
// header beyond the limits is reported at once, before any payload is buffered.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace sim::messaging {

constexpr uint32_t kMaxJsonBytes = 1u << 20;     // 1 MiB of JSON per request
constexpr uint32_t kMaxBinaryBytes = 64u << 20;  // 64 MiB attachment
// What a client reads: at most 4 MiB of JSON in a frame it receives (more
// than a request, as one event carries many messages). A longer frame makes
// the client drop the link before it acknowledges anything, so the same frame
// would come back at every sign-in; the server writes none so long.
constexpr uint32_t kClientMaxJsonBytes = 4u << 20;

// Frames nest at most 64 levels, both ways: a deeper request is refused
// before anything recursive (printing, storing) touches it, and a client
// refuses a deeper frame as a whole. A message goes out at most 2 levels
// down (an offline event's list of them), so it may nest 2 levels less.
constexpr size_t kMaxNesting = 64;
constexpr size_t kMaxMessageNesting = kMaxNesting - 2;
// Whether no array or object in j is nested more than `levels` deep (a scalar
// is 0 levels, {} or [] 1). Walked without recursion.
bool nestedAtMost(const nlohmann::json& j, size_t levels);

struct WireFrame {
    std::string json;
    std::string binary;
};

std::string encodeFrame(const std::string& json, const std::string& binary = {});
// JSON as the server writes it, to the wire and to its store: compact, with
// invalid UTF-8 replaced rather than refused.
std::string jsonText(const nlohmann::json& value);

class FrameCutter {
public:
    enum class Status { NeedMore, Frame, TooLarge, Empty };
    // maxJson: the longest JSON text accepted in a frame.
    explicit FrameCutter(uint32_t maxJson = kMaxJsonBytes) : maxJson_(maxJson) {}
    // Appends received bytes.
    void feed(const char* data, size_t size) { buffer_.append(data, size); }
    // Takes the next complete frame out of the buffer.
    Status next(WireFrame& out);
    size_t buffered() const { return buffer_.size(); }

private:
    uint32_t maxJson_;
    std::string buffer_;
};

}  // namespace sim::messaging
