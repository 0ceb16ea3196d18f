/*
 * Turns image, video and WAV files into plain in-memory structs, and produces JPEG bytes and WAV
 * files from them. An image is read whole through readFile under a size cap, recognised by its
 * leading bytes, and passed to libturbojpeg or libpng for its dimensions alone or for its pixels
 * as RGBA. Scaling and JPEG encoding work on that RGBA picture. Video probing and WAV reading go
 * through the kit classes, whose buffers are moved into the results. No state is kept between
 * calls, and a file that cannot be read or decoded gives nullopt.
 */
#include "platform/im/MediaCodec.h"
#include "platform/im/PrivateFiles.h"

#include <png.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/kit/media/VideoProbe.h"
#include "platform/kit/media/WavFile.h"

namespace im {

namespace fs = std::filesystem;

namespace {
// Bounds the memory one decode can ask for: 16384 x 16384 x 4 bytes is 1 GiB. Both decoders check
// it before they allocate pixels.
constexpr int kMaxEdge = 16384;
constexpr size_t kMaxImageFile = 64u << 20;

// The cast matters where char is signed: there 0xff would read as -1 and never equal 255.
bool isJpeg(const std::string& d) { return d.size() > 3 && uint8_t(d[0]) == 0xff && uint8_t(d[1]) == 0xd8; }
bool isPng(const std::string& d) { return d.size() > 8 && std::memcmp(d.data(), "\x89PNG\r\n\x1a\n", 8) == 0; }

// With headerOnly the result has its width and height but no pixels, so its empty() is true.
// Callers that want dimensions must not test empty().
std::optional<Picture> decodeJpeg(const std::string& d, bool headerOnly) {
    tjhandle h = tjInitDecompress();
    if (!h) return std::nullopt;
    int w = 0, ht = 0, sub = 0, cs = 0;
    std::optional<Picture> out;
    auto data = reinterpret_cast<const unsigned char*>(d.data());
    // The dimensions come from the file, so they are checked before they size the buffer below. A
    // small file can claim a huge picture.
    if (tjDecompressHeader3(h, data, (unsigned long)d.size(), &w, &ht, &sub, &cs) == 0 && w > 0 && ht > 0 &&
        w <= kMaxEdge && ht <= kMaxEdge) {
        Picture p;
        p.width = w;
        p.height = ht;
        if (headerOnly) {
            out = std::move(p);
        } else {
            p.rgba.resize(size_t(w) * size_t(ht) * 4);
            // The pitch of 0 means tightly packed rows, width * 4 bytes, which is the layout
            // Picture requires.
            if (tjDecompress2(h, data, (unsigned long)d.size(), p.rgba.data(), w, 0, ht, TJPF_RGBA, 0) == 0)
                out = std::move(p);
        }
    }
    tjDestroy(h);
    return out;
}

std::optional<Picture> decodePng(const std::string& d, bool headerOnly) {
    png_image img;
    std::memset(&img, 0, sizeof img);
    // libpng checks this field when the read begins, and the rest of the struct must be zero by
    // then.
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&img, d.data(), d.size())) return std::nullopt;
    if (img.width == 0 || img.height == 0 || img.width > kMaxEdge || img.height > kMaxEdge) {
        png_image_free(&img);
        return std::nullopt;
    }
    Picture p;
    p.width = int(img.width);
    p.height = int(img.height);
    // No finish_read follows on this path, so the reader's state has to be freed by hand.
    if (headerOnly) {
        png_image_free(&img);
        return p;
    }
    // The format must be set before PNG_IMAGE_SIZE, which computes the byte count from it. libpng
    // then converts grey, palette and 16-bit files to 8-bit RGBA.
    img.format = PNG_FORMAT_RGBA;
    p.rgba.resize(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, p.rgba.data(), 0, nullptr)) {
        png_image_free(&img);
        return std::nullopt;
    }
    // A finished read has already released libpng's own state, so there is no free here.
    return p;
}

// Chooses the decoder by content, so a PNG named .jpg still decodes. The whole file is loaded even
// for headerOnly, so imageSize costs a full read and fails on files over the cap.
std::optional<Picture> decode(const std::string& path, bool headerOnly) {
    auto d = MediaCodec::readFile(path, kMaxImageFile);
    if (!d) return std::nullopt;
    if (isJpeg(*d)) return decodeJpeg(*d, headerOnly);
    if (isPng(*d)) return decodePng(*d, headerOnly);
    return std::nullopt;
}
}  // namespace

std::optional<std::pair<int, int>> MediaCodec::imageSize(const std::string& path) {
    auto p = decode(path, true);
    if (!p) return std::nullopt;
    return std::make_pair(p->width, p->height);
}

std::optional<Picture> MediaCodec::decodeImage(const std::string& path) { return decode(path, false); }

std::optional<std::string> MediaCodec::encodeJpeg(const Picture& picture, int quality) {
    // The encoder reads width * height * 4 bytes without knowing the vector's length, so a picture
    // with too few bytes must stop here.
    if (picture.empty()) return std::nullopt;
    tjhandle h = tjInitCompress();
    if (!h) return std::nullopt;
    unsigned char* buf = nullptr;
    unsigned long size = 0;
    std::optional<std::string> out;
    // A null buf lets the library allocate the output, which tjFree must release after the copy
    // into out. Quality is on the 1..100 scale here, so 0 becomes 1. JPEG has no alpha, so that
    // channel is dropped.
    if (tjCompress2(h, picture.rgba.data(), picture.width, 0, picture.height, TJPF_RGBA, &buf, &size, TJSAMP_420,
                    std::clamp(quality, 1, 100), TJFLAG_ACCURATEDCT) == 0)
        out = std::string(reinterpret_cast<char*>(buf), size);
    tjFree(buf);
    tjDestroy(h);
    return out;
}

Picture MediaCodec::scaleToFit(const Picture& src, int maxEdge) {
    if (src.empty()) return {};
    // The tighter edge decides, and the cap of 1.0 prevents enlarging. For 4000 x 3000 into 200, k
    // is min(0.05, 0.067) = 0.05, giving 200 x 150. A 10000 x 10 strip gets k = 0.02 and a height
    // that rounds to 0, which the max below lifts to 1.
    double k = std::min(1.0, std::min(double(maxEdge) / src.width, double(maxEdge) / src.height));
    int w = std::max(1, int(src.width * k + 0.5));
    int h = std::max(1, int(src.height * k + 0.5));
    if (w == src.width && h == src.height) return src;
    Picture out;
    out.width = w;
    out.height = h;
    out.rgba.resize(size_t(w) * h * 4);
    // Box filter: each target pixel averages the source pixels it covers.
    for (int y = 0; y < h; ++y) {
        // Each range ends where the next begins, so no source row is skipped or counted twice. The
        // same holds for columns: 10 scaled to 4 gives 0-2, 2-5, 5-7 and 7-10, ends excluded. The
        // 64-bit product keeps the multiplication from overflowing int.
        int y0 = int(int64_t(y) * src.height / h), y1 = std::max(y0 + 1, int(int64_t(y + 1) * src.height / h));
        for (int x = 0; x < w; ++x) {
            int x0 = int(int64_t(x) * src.width / w), x1 = std::max(x0 + 1, int(int64_t(x + 1) * src.width / w));
            uint32_t sum[4] = {0, 0, 0, 0};
            for (int sy = y0; sy < y1; ++sy)
                for (int sx = x0; sx < x1; ++sx)
                    for (int c = 0; c < 4; ++c) sum[c] += src.rgba[(size_t(sy) * src.width + sx) * 4 + c];
            uint32_t n = uint32_t((y1 - y0) * (x1 - x0));
            // Integer division rounds the average down; alpha is averaged like the colours.
            for (int c = 0; c < 4; ++c) out.rgba[(size_t(y) * w + x) * 4 + c] = uint8_t(sum[c] / n);
        }
    }
    return out;
}

std::optional<MediaCodec::VideoInfo> MediaCodec::videoInfo(const std::string& path) {
    auto probed = kit::VideoProbe::probeFile(path);
    if (!probed) return std::nullopt;
    VideoInfo info;
    info.firstFrame.width = probed->width;
    info.firstFrame.height = probed->height;
    info.firstFrame.rgba = std::move(probed->rgba);
    info.duration = probed->duration;
    return info;
}

namespace {
// Appends the low byte first whatever the machine's byte order, as WAV headers require: 16036
// (0x3EA4) becomes a4 3e 00 00.
void put32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(char((v >> (8 * i)) & 0xff));
}
void put16(std::string& s, uint16_t v) {
    s.push_back(char(v & 0xff));
    s.push_back(char(v >> 8));
}
}  // namespace

std::optional<MediaCodec::Wav> MediaCodec::readWav(const std::string& path) {
    auto audio = kit::WavFile::read(path);
    if (!audio) return std::nullopt;
    Wav w;
    w.rate = audio->rate;
    w.channels = audio->channels;
    w.samples = std::move(audio->samples);
    return w;
}

// Builds a 44-byte header for 16-bit mono PCM, then the samples. One second at 8000 Hz has dataLen
// 16000, a RIFF size of 16036 (it leaves out its own first 8 bytes) and a byte rate of 16000.
bool MediaCodec::writeWav(const std::string& path, const std::vector<int16_t>& mono, int rate) {
    std::string s = "RIFF";
    uint32_t dataLen = uint32_t(mono.size() * 2);
    put32(s, 36 + dataLen);
    s += "WAVEfmt ";
    put32(s, 16);
    put16(s, 1);
    put16(s, 1);
    put32(s, uint32_t(rate));
    put32(s, uint32_t(rate) * 2);
    put16(s, 2);
    put16(s, 16);
    s += "data";
    put32(s, dataLen);
    // The samples are copied as they lie in memory, so this line, unlike the header, relies on a
    // little-endian machine.
    s.append(reinterpret_cast<const char*>(mono.data()), dataLen);
    return writeFile(path, s);
}

std::optional<std::string> MediaCodec::readFile(const std::string& path, size_t maxBytes) {
    std::error_code ec;
    // Folders, pipes and missing paths end here, so the open below cannot block waiting on a pipe.
    // The error_code form reports failure without throwing.
    if (!fs::is_regular_file(path, ec)) return std::nullopt;
    auto size = fs::file_size(path, ec);
    // The limit is inclusive and is checked before the allocation. An empty file passes and yields
    // an empty string, which differs from nullopt.
    if (ec || size > maxBytes) return std::nullopt;
    std::ifstream f(path, std::ios::binary);
    if (!f) return std::nullopt;
    std::string d(size_t(size), '\0');
    f.read(d.data(), std::streamsize(size));
    // A file that shrank after its size was taken gives a short read and is refused, so callers do
    // not get a tail of zero bytes.
    if (size_t(f.gcount()) != size) return std::nullopt;
    return d;
}

bool MediaCodec::writeFile(const std::string& path, const std::string& bytes) {
    // Attachments and recordings are the user's data: owner-only.
    return writePrivateFile(path, bytes);
}

}  // namespace im
