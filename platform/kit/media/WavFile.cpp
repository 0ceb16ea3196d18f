#include "platform/kit/media/WavFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kit {

namespace {

uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
void put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void putTag(std::vector<uint8_t>& out, const char* tag) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(tag[i]));
}

}  // namespace

std::optional<WavAudio> WavFile::parse(std::span<const uint8_t> d) {
    if (d.size() < 12 || std::memcmp(d.data(), "RIFF", 4) != 0 || std::memcmp(d.data() + 8, "WAVE", 4) != 0)
        return std::nullopt;
    WavAudio w;
    bool fmtSeen = false;
    size_t at = 12;
    while (d.size() - at >= 8) {
        const uint8_t* head = d.data() + at;
        size_t body = at + 8;
        // A size past the end is a cut file: keep what it has.
        size_t len = std::min<size_t>(le32(head + 4), d.size() - body);
        const uint8_t* p = d.data() + body;
        if (std::memcmp(head, "fmt ", 4) == 0 && len >= 16) {
            uint16_t format = le16(p), channels = le16(p + 2), bits = le16(p + 14);
            uint32_t rate = le32(p + 4);
            if (format != 1 || bits != 16) return std::nullopt;  // 16-bit PCM only
            // The block align and byte rate are not read: frames are counted from the channels.
            if (channels < 1 || channels > kMaxChannels || rate < 1 || rate > uint32_t(kMaxRate)) return std::nullopt;
            w.channels = channels;
            w.rate = int(rate);
            fmtSeen = true;
        } else if (std::memcmp(head, "data", 4) == 0 && fmtSeen) {
            size_t frames = len / (2 * size_t(w.channels));
            w.samples.resize(frames * size_t(w.channels));
            // Assembled byte by byte: the file is little-endian whatever the machine is.
            for (size_t i = 0; i < w.samples.size(); ++i) w.samples[i] = int16_t(le16(p + 2 * i));
            return w;
        }
        // Chunks are padded to an even size; the padding may be missing at the very end.
        size_t next = len + (len & 1);
        if (next > d.size() - body) break;
        at = body + next;
    }
    return std::nullopt;
}

std::optional<WavAudio> WavFile::read(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::vector<uint8_t> bytes;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && uint64_t(st.st_size) <= kMaxFileBytes;
    if (ok) {
        bytes.resize(size_t(st.st_size));
        size_t got = 0;
        while (got < bytes.size()) {
            ssize_t r = ::read(fd, bytes.data() + got, bytes.size() - got);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) break;
            got += size_t(r);
        }
        bytes.resize(got);  // a file cut meanwhile reads as what it has
    }
    ::close(fd);
    if (!ok) return std::nullopt;
    return parse(bytes);
}

std::vector<uint8_t> WavFile::encode(const std::vector<int16_t>& mono, int rate) {
    uint32_t dataLen = uint32_t(mono.size() * 2);
    std::vector<uint8_t> out;
    out.reserve(44 + dataLen);
    putTag(out, "RIFF");
    put32(out, 36 + dataLen);
    putTag(out, "WAVE");
    putTag(out, "fmt ");
    put32(out, 16);
    put16(out, 1);  // PCM
    put16(out, 1);  // mono
    put32(out, uint32_t(rate));
    put32(out, uint32_t(rate) * 2);
    put16(out, 2);
    put16(out, 16);
    putTag(out, "data");
    put32(out, dataLen);
    for (int16_t s : mono) put16(out, uint16_t(s));
    return out;
}

}  // namespace kit
