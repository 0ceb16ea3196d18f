/*
 * Decodes a video just far enough to get one picture as RGBA, and reads its duration. probeFile
 * and probeBytes differ in how the container is opened: from a path, or from memory through
 * MemoryInput's callbacks. Both then hand the format context to firstFrame and keep ownership of
 * it. FFmpeg is reached through ffmpeg::lib(), so both ask available() before anything else.
 */
#include "platform/kit/media/VideoProbe.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/kit/media/FfmpegMovie.h"

namespace kit {

namespace {

using ffmpeg::openMp4;

// Packets read before giving up on a first picture.
constexpr int kMaxPackets = 4096;
// firstFrame checks the stream's codec against this list before it looks up a decoder.
constexpr AVCodecID kCodecs[] = {AV_CODEC_ID_H264, AV_CODEC_ID_HEVC, AV_CODEC_ID_MPEG4};

using ffmpeg::CodecFree;
using ffmpeg::FormatClose;
using ffmpeg::FrameFree;
using ffmpeg::PacketFree;
// avio_context_free does not free the buffer. It is taken from the context because FFmpeg may have
// replaced the one first given.
struct IoFree {
    void operator()(AVIOContext* io) const {
        if (io) ffmpeg::lib().av_freep(&io->buffer);
        ffmpeg::lib().avio_context_free(&io);
    }
};

// Bytes in memory, read through FFmpeg's I/O callbacks.
struct MemoryInput {
    // A view, not a copy: the caller's bytes must stay in place while FFmpeg reads.
    std::span<const uint8_t> bytes;
    // Stays within 0..bytes.size(), so the subtraction in read cannot wrap.
    size_t at = 0;

    // With 100 bytes and at = 90, a request for 64 gives 10 and the next one AVERROR_EOF, which
    // FFmpeg expects at the end instead of 0.
    static int read(void* opaque, uint8_t* buf, int size) {
        auto* in = static_cast<MemoryInput*>(opaque);
        size_t n = std::min(size_t(std::max(size, 0)), in->bytes.size() - in->at);
        if (n == 0) return AVERROR_EOF;
        std::memcpy(buf, in->bytes.data() + in->at, n);
        in->at += n;
        return int(n);
    }
    static int64_t seek(void* opaque, int64_t offset, int whence) {
        auto* in = static_cast<MemoryInput*>(opaque);
        int64_t size = int64_t(in->bytes.size());
        int64_t base = 0;
        // AVSEEK_FORCE is a flag that may be mixed into whence. AVSEEK_SIZE asks for the total
        // length and moves nothing.
        switch (whence & ~AVSEEK_FORCE) {
            case AVSEEK_SIZE: return size;
            case SEEK_SET: base = 0; break;
            case SEEK_CUR: base = int64_t(in->at); break;
            case SEEK_END: base = size; break;
            default: return AVERROR(EINVAL);
        }
        // Compared this way so base + offset is not formed before it is known to fit. With size
        // 100 and at = 40, SEEK_CUR accepts -40..60; landing exactly on the end is allowed.
        if (offset < -base || offset > size - base) return AVERROR(EINVAL);
        in->at = size_t(base + offset);
        return int64_t(in->at);
    }
};

std::optional<VideoFirstFrame> firstFrame(AVFormatContext* fmt) {
    if (ffmpeg::lib().avformat_find_stream_info(fmt, nullptr) < 0) return std::nullopt;
    int si = ffmpeg::lib().av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (si < 0) return std::nullopt;
    AVStream* stream = fmt->streams[si];
    AVCodecID id = stream->codecpar->codec_id;
    if (std::find(std::begin(kCodecs), std::end(kCodecs), id) == std::end(kCodecs)) return std::nullopt;
    const AVCodec* codec = ffmpeg::lib().avcodec_find_decoder(id);
    if (!codec) return std::nullopt;
    std::unique_ptr<AVCodecContext, CodecFree> ctx(ffmpeg::lib().avcodec_alloc_context3(codec));
    if (!ctx || ffmpeg::lib().avcodec_parameters_to_context(ctx.get(), stream->codecpar) < 0) return std::nullopt;
    // Refuses a large declared size before the decoder opens. The decoded picture is checked again
    // below, as its size can differ from the declared one.
    if (ctx->width > VideoProbe::kMaxEdge || ctx->height > VideoProbe::kMaxEdge) return std::nullopt;
    if (ffmpeg::lib().avcodec_open2(ctx.get(), codec, nullptr) < 0) return std::nullopt;

    std::unique_ptr<AVPacket, PacketFree> pkt(ffmpeg::lib().av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFree> frame(ffmpeg::lib().av_frame_alloc());
    if (!pkt || !frame) return std::nullopt;
    bool got = false;
    bool flushing = false;
    // The guard counts passes, so packets of other streams use it up too. EAGAIN before the end of
    // input just means the decoder wants another packet.
    for (int guard = 0; guard < kMaxPackets && !got; ++guard) {
        if (!flushing) {
            if (ffmpeg::lib().av_read_frame(fmt, pkt.get()) < 0) {
                flushing = true;
                // A null packet starts draining: a decoder that holds pictures back for reordering
                // gives them out now, so a very short clip can still yield one.
                ffmpeg::lib().avcodec_send_packet(ctx.get(), nullptr);
            } else {
                // The result is not checked, so a packet the decoder rejects is passed over and
                // the next one tried.
                if (pkt->stream_index == si) ffmpeg::lib().avcodec_send_packet(ctx.get(), pkt.get());
                ffmpeg::lib().av_packet_unref(pkt.get());
            }
        }
        int r = ffmpeg::lib().avcodec_receive_frame(ctx.get(), frame.get());
        if (r == 0)
            got = true;
        else if (r == AVERROR_EOF || (flushing && r == AVERROR(EAGAIN)))
            break;
    }
    if (!got || frame->width <= 0 || frame->height <= 0 || frame->width > VideoProbe::kMaxEdge ||
        frame->height > VideoProbe::kMaxEdge)
        return std::nullopt;
    VideoFirstFrame out;
    ffmpeg::SwsPtr sws;
    if (!ffmpeg::toRgba(frame.get(), sws, out.rgba)) return std::nullopt;
    out.width = frame->width;
    out.height = frame->height;
    // The container's duration is in microseconds: 2500000 gives 2.5. Otherwise the stream's own
    // units are used, where 225000 at 1/90000 is also 2.5; with neither, it stays 0.
    if (fmt->duration > 0)
        out.duration = double(fmt->duration) / AV_TIME_BASE;
    else if (stream->duration > 0 && stream->time_base.den > 0)
        out.duration = double(stream->duration) * av_q2d(stream->time_base);
    return out;
}

}  // namespace

std::optional<VideoFirstFrame> VideoProbe::probeFile(const std::string& path) {
    if (!ffmpeg::available()) return std::nullopt;
    auto fmt = openMp4(path, nullptr);
    if (!fmt) return std::nullopt;
    return firstFrame(fmt.get());
}

std::optional<VideoFirstFrame> VideoProbe::probeBytes(std::span<const uint8_t> bytes) {
    if (!ffmpeg::available()) return std::nullopt;
    constexpr int kBufferSize = 1 << 16;
    // Declared before io and fmt so that it is destroyed after them; io keeps a pointer to it.
    MemoryInput input{bytes};
    auto* buffer = static_cast<uint8_t*>(ffmpeg::lib().av_malloc(kBufferSize));
    if (!buffer) return std::nullopt;
    std::unique_ptr<AVIOContext, IoFree> io(
        ffmpeg::lib().avio_alloc_context(buffer, kBufferSize, 0, &input, &MemoryInput::read, nullptr, &MemoryInput::seek));
    // Without a context nobody has taken over the buffer, so it is freed here; otherwise IoFree
    // does it.
    if (!io) {
        ffmpeg::lib().av_free(buffer);
        return std::nullopt;
    }
    // The format context must go before the I/O context it reads through.
    auto fmt = openMp4({}, io.get());
    if (!fmt) return std::nullopt;
    return firstFrame(fmt.get());
}

}  // namespace kit
