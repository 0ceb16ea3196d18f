#include "platform/im/MediaCodec.h"
#include "platform/im/PrivateFiles.h"

#include <png.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace im {

namespace fs = std::filesystem;

namespace {
constexpr int kMaxEdge = 16384;
constexpr size_t kMaxImageFile = 64u << 20;

bool isJpeg(const std::string& d) { return d.size() > 3 && uint8_t(d[0]) == 0xff && uint8_t(d[1]) == 0xd8; }
bool isPng(const std::string& d) { return d.size() > 8 && std::memcmp(d.data(), "\x89PNG\r\n\x1a\n", 8) == 0; }

std::optional<Picture> decodeJpeg(const std::string& d, bool headerOnly) {
    tjhandle h = tjInitDecompress();
    if (!h) return std::nullopt;
    int w = 0, ht = 0, sub = 0, cs = 0;
    std::optional<Picture> out;
    auto data = reinterpret_cast<const unsigned char*>(d.data());
    if (tjDecompressHeader3(h, data, (unsigned long)d.size(), &w, &ht, &sub, &cs) == 0 && w > 0 && ht > 0 &&
        w <= kMaxEdge && ht <= kMaxEdge) {
        Picture p;
        p.width = w;
        p.height = ht;
        if (headerOnly) {
            out = std::move(p);
        } else {
            p.rgba.resize(size_t(w) * size_t(ht) * 4);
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
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&img, d.data(), d.size())) return std::nullopt;
    if (img.width == 0 || img.height == 0 || img.width > kMaxEdge || img.height > kMaxEdge) {
        png_image_free(&img);
        return std::nullopt;
    }
    Picture p;
    p.width = int(img.width);
    p.height = int(img.height);
    if (headerOnly) {
        png_image_free(&img);
        return p;
    }
    img.format = PNG_FORMAT_RGBA;
    p.rgba.resize(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, p.rgba.data(), 0, nullptr)) {
        png_image_free(&img);
        return std::nullopt;
    }
    return p;
}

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
    if (picture.empty()) return std::nullopt;
    tjhandle h = tjInitCompress();
    if (!h) return std::nullopt;
    unsigned char* buf = nullptr;
    unsigned long size = 0;
    std::optional<std::string> out;
    if (tjCompress2(h, picture.rgba.data(), picture.width, 0, picture.height, TJPF_RGBA, &buf, &size, TJSAMP_420,
                    std::clamp(quality, 1, 100), TJFLAG_ACCURATEDCT) == 0)
        out = std::string(reinterpret_cast<char*>(buf), size);
    tjFree(buf);
    tjDestroy(h);
    return out;
}

Picture MediaCodec::scaleToFit(const Picture& src, int maxEdge) {
    if (src.empty()) return {};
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
        int y0 = int(int64_t(y) * src.height / h), y1 = std::max(y0 + 1, int(int64_t(y + 1) * src.height / h));
        for (int x = 0; x < w; ++x) {
            int x0 = int(int64_t(x) * src.width / w), x1 = std::max(x0 + 1, int(int64_t(x + 1) * src.width / w));
            uint32_t sum[4] = {0, 0, 0, 0};
            for (int sy = y0; sy < y1; ++sy)
                for (int sx = x0; sx < x1; ++sx)
                    for (int c = 0; c < 4; ++c) sum[c] += src.rgba[(size_t(sy) * src.width + sx) * 4 + c];
            uint32_t n = uint32_t((y1 - y0) * (x1 - x0));
            for (int c = 0; c < 4; ++c) out.rgba[(size_t(y) * w + x) * 4 + c] = uint8_t(sum[c] / n);
        }
    }
    return out;
}

std::optional<MediaCodec::VideoInfo> MediaCodec::videoInfo(const std::string& path) {
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return std::nullopt;
    std::optional<VideoInfo> out;
    AVCodecContext* ctx = nullptr;
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    do {
        if (avformat_find_stream_info(fmt, nullptr) < 0) break;
        const AVCodec* codec = nullptr;
        int si = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
        if (si < 0 || !codec) break;
        ctx = avcodec_alloc_context3(codec);
        if (!ctx || avcodec_parameters_to_context(ctx, fmt->streams[si]->codecpar) < 0) break;
        if (avcodec_open2(ctx, codec, nullptr) < 0) break;
        bool got = false;
        bool flushing = false;
        for (int guard = 0; guard < 4096 && !got; ++guard) {
            if (!flushing) {
                int rr = av_read_frame(fmt, pkt);
                if (rr < 0) {
                    flushing = true;
                    avcodec_send_packet(ctx, nullptr);
                } else {
                    if (pkt->stream_index == si) avcodec_send_packet(ctx, pkt);
                    av_packet_unref(pkt);
                }
            }
            int r = avcodec_receive_frame(ctx, frame);
            if (r == 0) got = true;
            else if (r == AVERROR_EOF || (flushing && r == AVERROR(EAGAIN))) break;
        }
        if (!got || frame->width <= 0 || frame->height <= 0 || frame->width > kMaxEdge || frame->height > kMaxEdge) break;
        VideoInfo info;
        info.firstFrame.width = frame->width;
        info.firstFrame.height = frame->height;
        info.firstFrame.rgba.resize(size_t(frame->width) * frame->height * 4);
        SwsContext* sws = sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                                         frame->height, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!sws) break;
        uint8_t* dst[4] = {info.firstFrame.rgba.data(), nullptr, nullptr, nullptr};
        int dstStride[4] = {frame->width * 4, 0, 0, 0};
        sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, dstStride);
        sws_freeContext(sws);
        if (fmt->duration > 0) info.duration = double(fmt->duration) / AV_TIME_BASE;
        else if (fmt->streams[si]->duration > 0)
            info.duration = double(fmt->streams[si]->duration) * av_q2d(fmt->streams[si]->time_base);
        out = std::move(info);
    } while (false);
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    avformat_close_input(&fmt);
    return out;
}

namespace {
uint32_t le32(const std::string& d, size_t at) {
    return uint32_t(uint8_t(d[at])) | uint32_t(uint8_t(d[at + 1])) << 8 | uint32_t(uint8_t(d[at + 2])) << 16 |
           uint32_t(uint8_t(d[at + 3])) << 24;
}
uint16_t le16(const std::string& d, size_t at) { return uint16_t(uint8_t(d[at]) | uint8_t(d[at + 1]) << 8); }
void put32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(char((v >> (8 * i)) & 0xff));
}
void put16(std::string& s, uint16_t v) {
    s.push_back(char(v & 0xff));
    s.push_back(char(v >> 8));
}
}  // namespace

std::optional<MediaCodec::Wav> MediaCodec::readWav(const std::string& path) {
    auto d = readFile(path, 256u << 20);
    if (!d || d->size() < 12 || d->compare(0, 4, "RIFF") != 0 || d->compare(8, 4, "WAVE") != 0) return std::nullopt;
    Wav w;
    bool fmtSeen = false;
    size_t at = 12;
    while (at + 8 <= d->size()) {
        std::string id = d->substr(at, 4);
        uint64_t len = le32(*d, at + 4);
        size_t body = at + 8;
        if (body + len > d->size()) len = d->size() - body;  // a cut file keeps what it has
        if (id == "fmt " && len >= 16) {
            if (le16(*d, body) != 1 || le16(*d, body + 14) != 16) return std::nullopt;  // PCM 16-bit only
            w.channels = le16(*d, body + 2);
            w.rate = int(le32(*d, body + 4));
            fmtSeen = true;
        } else if (id == "data" && fmtSeen) {
            if (w.channels <= 0 || w.rate <= 0 || w.rate > 384000) return std::nullopt;
            w.samples.resize(size_t(len / 2));
            std::memcpy(w.samples.data(), d->data() + body, w.samples.size() * 2);
            return w;
        }
        at = body + size_t(len) + (len & 1);
    }
    return std::nullopt;
}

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
    s.append(reinterpret_cast<const char*>(mono.data()), dataLen);
    return writeFile(path, s);
}

std::optional<std::string> MediaCodec::readFile(const std::string& path, size_t maxBytes) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return std::nullopt;
    auto size = fs::file_size(path, ec);
    if (ec || size > maxBytes) return std::nullopt;
    std::ifstream f(path, std::ios::binary);
    if (!f) return std::nullopt;
    std::string d(size_t(size), '\0');
    f.read(d.data(), std::streamsize(size));
    if (size_t(f.gcount()) != size) return std::nullopt;
    return d;
}

bool MediaCodec::writeFile(const std::string& path, const std::string& bytes) {
    // Attachments and recordings are the user's data: owner-only.
    return writePrivateFile(path, bytes);
}

}  // namespace im
