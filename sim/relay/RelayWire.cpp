/*
 * Builds the relay's outgoing frames and cuts the client's bytes back into frames. videoFrame and
 * jsonFrame both end in frame, which adds the length, type and closing zero; video puts the packed
 * header before the access unit. In the other direction, feed appends to a buffer and next removes
 * one frame per call, so callers repeat it until it returns nothing.
 */
#include "sim/relay/RelayWire.h"

#include <chrono>

namespace sim {
namespace {

void putLe32(std::string& out, size_t at, uint32_t v) {
    out[at] = static_cast<char>(v & 0xFF);
    out[at + 1] = static_cast<char>((v >> 8) & 0xFF);
    out[at + 2] = static_cast<char>((v >> 16) & 0xFF);
    out[at + 3] = static_cast<char>((v >> 24) & 0xFF);
}

uint32_t getLe32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

std::string RelayVideoHeader::bytes() const {
    std::string out(RelayWire::kHeaderSize, '\0');
    putLe32(out, 4, sequence);
    putLe32(out, 8, sentMicros);
    // Packs three values into one word: 704 x 576 with the key flag gives 0x012402C0. Sizes above
    // 4095 lose their upper bits.
    putLe32(out, 12, (uint32_t(width) & 0xFFF) | (uint32_t(height) & 0xFFF) << 12 | (key ? 1u : 0u) << 24);
    putLe32(out, 16, uint32_t(dataFigure) & 0x3FFF);
    // Five bits hold rates up to 31; a rate of 32 would read back as 0.
    putLe32(out, 24, uint32_t(fps) & 0x1F);
    return out;
}

RelayVideoHeader RelayVideoHeader::parse(const uint8_t* b) {
    RelayVideoHeader h;
    h.sequence = getLe32(b + 4);
    h.sentMicros = getLe32(b + 8);
    uint32_t w12 = getLe32(b + 12);
    h.width = int(w12 & 0xFFF);
    h.height = int((w12 >> 12) & 0xFFF);
    h.key = ((w12 >> 24) & 1) != 0;
    h.dataFigure = int(getLe32(b + 16) & 0x3FFF);
    h.fps = int(getLe32(b + 24) & 0x1F);
    return h;
}

namespace RelayWire {

std::string frame(uint8_t type, std::string_view payload) {
    std::string out(5, '\0');
    // The length counts the type byte and the closing zero but not itself: a 10-byte payload gives
    // 12, and 16 bytes in all.
    putLe32(out, 0, static_cast<uint32_t>(payload.size() + 2));
    out[4] = static_cast<char>(type);
    out.append(payload);
    out.push_back('\0');
    return out;
}

std::string videoFrame(const RelayVideoHeader& header, std::string_view accessUnit) {
    std::string payload = header.bytes();
    payload.append(accessUnit);
    return frame(1, payload);
}

std::string jsonFrame(std::string_view text) { return frame(0, text); }

std::string streamParams(int fps, int qp, int recoder, int width, int height) {
    nlohmann::json j;
    j["msgType"] = kStreamParamsType;
    j["params"] = {{"fr", fps},
                   {"qp", qp},
                   {"recoder", recoder},
                   {"width", std::to_string(width)},
                   {"height", std::to_string(height)}};
    return j.dump(2);
}

std::string bogusStart(uint32_t length, uint8_t type) {
    std::string out(9, '\0');
    putLe32(out, 0, length);
    out[4] = static_cast<char>(type);
    return out;
}

uint32_t steadyMicros() {
    using namespace std::chrono;
    // Cut to 32 bits, so it wraps after about 71 minutes; unsigned subtraction still gives right
    // differences for shorter spans.
    return static_cast<uint32_t>(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

uint64_t steadyMs() {
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::optional<ClientFrame> ClientFrameReader::next(bool& error) {
    error = false;
    if (buffer_.size() < 4) return std::nullopt;
    uint32_t length = getLe32(reinterpret_cast<const uint8_t*>(buffer_.data()));
    // Checked before waiting for the body, so an absurd length fails at once. The minimum of 3 is
    // the type, one payload byte and the closing zero.
    if (length < 3 || length > 65536) {
        error = true;
        buffer_.clear();
        return std::nullopt;
    }
    size_t total = size_t(length) + 4;
    if (buffer_.size() < total) return std::nullopt;
    ClientFrame f;
    f.bytes = buffer_.substr(0, total);
    buffer_.erase(0, total);
    f.type = static_cast<uint8_t>(f.bytes[4]);
    f.text = f.bytes.substr(5, total - 6);
    // The frame comes back along with the error and its JSON unparsed, so callers must look at
    // error first.
    if (f.type != 0 || f.bytes[total - 1] != '\0') {
        error = true;
        return f;
    }
    // Parsing without exceptions: text that is not JSON gives a discarded value, not a framing
    // error.
    f.json = nlohmann::json::parse(f.text, nullptr, false);
    return f;
}

}  // namespace RelayWire
}  // namespace sim
