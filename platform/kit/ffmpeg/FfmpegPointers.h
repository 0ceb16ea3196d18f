#pragma once
// Owning pointers to FFmpeg's objects, each freed by its own function, so that
// no path leaks one and nothing is freed by hand.

#include <cstdint>
#include <memory>

#include "platform/kit/ffmpeg/FfmpegLibrary.h"

namespace kit::ffmpeg {

struct FormatClose {
    void operator()(AVFormatContext* f) const { ffmpeg::lib().avformat_close_input(&f); }
};
// An output file being written: its file is closed with it.
struct OutputClose {
    void operator()(AVFormatContext* f) const {
        if (!f) return;
        if (f->pb) ffmpeg::lib().avio_closep(&f->pb);
        ffmpeg::lib().avformat_free_context(f);
    }
};
struct CodecFree {
    void operator()(AVCodecContext* c) const { ffmpeg::lib().avcodec_free_context(&c); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { ffmpeg::lib().av_packet_free(&p); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { ffmpeg::lib().av_frame_free(&f); }
};
struct SwsFree {
    void operator()(SwsContext* s) const { ffmpeg::lib().sws_freeContext(s); }
};
struct SwrFree {
    void operator()(SwrContext* s) const { ffmpeg::lib().swr_free(&s); }
};
// Bytes from av_malloc.
struct BytesFree {
    void operator()(uint8_t* b) const { ffmpeg::lib().av_free(b); }
};

using FormatPtr = std::unique_ptr<AVFormatContext, FormatClose>;
using OutputPtr = std::unique_ptr<AVFormatContext, OutputClose>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using SwsPtr = std::unique_ptr<SwsContext, SwsFree>;
using SwrPtr = std::unique_ptr<SwrContext, SwrFree>;
using BytesPtr = std::unique_ptr<uint8_t, BytesFree>;

}  // namespace kit::ffmpeg
