#pragma once
// The relay's wire, from the relay's side.
//
// Every frame, both directions: [u32 LE L = payload + 2][type][payload][0].
// Type 0 carries JSON text, type 1 video. A video payload is a 28-byte header
// and one H.264 access unit:
//   offset 0   4 zero bytes (the client finds video frames by 01 00 00 00 00)
//   offset 4   sequence number of the picture (this simulator's own use)
//   offset 8   send time, steady-clock microseconds, 32 bits (this simulator's own use)
//   offset 12  width (bits 0-11) | height << 12 (bits 12-23) | key frame << 24
//   offset 16  data figure, bits 0-13 (frame size in KB here)
//   offset 20  not used
//   offset 24  frame rate, bits 0-4
// JSON the relay sends is indented: it begins with "{", LF and two spaces.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace sim {

struct RelayVideoHeader {
    uint32_t sequence = 0;
    uint32_t sentMicros = 0;
    int width = 0;
    int height = 0;
    bool key = false;
    int dataFigure = 0;
    int fps = 0;

    std::string bytes() const;  // the 28 bytes
    static RelayVideoHeader parse(const uint8_t* bytes);
};

namespace RelayWire {

constexpr int kHeaderSize = 28;
constexpr uint32_t kMaxFrameLength = 204796;  // the largest L a client buffer takes

std::string frame(uint8_t type, std::string_view payload);
std::string videoFrame(const RelayVideoHeader& header, std::string_view accessUnit);
std::string jsonFrame(std::string_view text);
constexpr int kStreamParamsType = 10;
// The stream-parameter message, indented.
std::string streamParams(int fps, int qp, int recoder, int width, int height);
// Bytes that look like the start of a frame of length L and then stop: the
// length field, the type byte and four zero bytes.
std::string bogusStart(uint32_t length, uint8_t type = 1);
uint32_t steadyMicros();
uint64_t steadyMs();

// A frame sent by the client, read strictly.
struct ClientFrame {
    std::string bytes;  // the whole frame
    uint8_t type = 0;
    std::string text;   // the payload
    nlohmann::json json;  // discarded when not JSON
};

// Cuts the client's stream into frames; anything that is not a well-formed
// type-0 frame (L from 3 to 65,536, closing zero) is an error.
class ClientFrameReader {
public:
    void feed(const char* data, size_t size) { buffer_.append(data, size); }
    // The next frame, when one is complete; sets `error` on a malformed one.
    std::optional<ClientFrame> next(bool& error);

private:
    std::string buffer_;
};

}  // namespace RelayWire
}  // namespace sim
