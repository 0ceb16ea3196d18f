#pragma once
// Owning pointers to FFmpeg's objects, each freed by its own function, so no
// path out of a reader leaks one. Internal to kit/media.

#include <memory>
#include <string>
#include <vector>

#include "platform/kit/media/FfmpegLibrary.h"

namespace kit::ffmpeg {

struct FormatClose {
    void operator()(AVFormatContext* f) const { ffmpeg::lib().avformat_close_input(&f); }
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

using FormatPtr = std::unique_ptr<AVFormatContext, FormatClose>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using SwsPtr = std::unique_ptr<SwsContext, SwsFree>;

// Opens with the MP4 demuxer only (no probing: a playlist or a concat list could
// name other files or addresses); `io` set reads through it, else from `path`
// (plain files only). Nothing when it does not open.
FormatPtr openMp4(const std::string& path, AVIOContext* io);
// The picture as tightly packed RGBA of its own size; `sws` is kept for the next picture.
bool toRgba(const AVFrame* frame, SwsPtr& sws, std::vector<uint8_t>& rgba);

}  // namespace kit::ffmpeg
