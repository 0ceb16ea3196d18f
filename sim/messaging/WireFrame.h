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

constexpr uint32_t kMaxJsonBytes = 1u << 20;     // 1 MiB of JSON per frame
constexpr uint32_t kMaxBinaryBytes = 64u << 20;  // 64 MiB attachment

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
    // Appends received bytes.
    void feed(const char* data, size_t size) { buffer_.append(data, size); }
    // Takes the next complete frame out of the buffer.
    Status next(WireFrame& out);
    size_t buffered() const { return buffer_.size(); }

private:
    std::string buffer_;
};

}  // namespace sim::messaging
