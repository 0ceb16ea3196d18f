/*
 * Opens MP4 input and turns decoded pictures into RGBA for callers that own the returned objects
 * and keep the scaler between pictures.
 */
#include "platform/kit/media/FfmpegMovie.h"

namespace kit {

namespace ffmpeg {

FormatPtr openMp4(const std::string& path, AVIOContext* io) {
    AVFormatContext* fmt = ffmpeg::lib().avformat_alloc_context();
    if (!fmt) return nullptr;
    AVDictionary* options = nullptr;
    ffmpeg::lib().av_dict_set(&options, "protocol_whitelist", "file", 0);
    // With `io` the demuxer reads through the caller's context; the custom flag keeps
    // avformat_close_input from closing it, so the caller still frees it.
    if (io) {
        fmt->pb = io;
        fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
    }
    int r = ffmpeg::lib().avformat_open_input(&fmt, io ? nullptr : path.c_str(), ffmpeg::lib().av_find_input_format("mp4"), &options);
    ffmpeg::lib().av_dict_free(&options);
    if (r < 0) return nullptr;  // avformat_open_input freed the context
    return FormatPtr(fmt);
}

bool toRgba(const AVFrame* frame, SwsPtr& sws, std::vector<uint8_t>& rgba) {
    // release() hands the old scaler over: FFmpeg returns it if size and format still match, else
    // frees it and builds another, so it is never freed twice.
    sws.reset(ffmpeg::lib().sws_getCachedContext(sws.release(), frame->width, frame->height, AVPixelFormat(frame->format),
                                   frame->width, frame->height, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr,
                                   nullptr));
    if (!sws) return false;
    rgba.resize(size_t(frame->width) * size_t(frame->height) * 4);
    uint8_t* dst[4] = {rgba.data(), nullptr, nullptr, nullptr};
    int dstStride[4] = {frame->width * 4, 0, 0, 0};
    return ffmpeg::lib().sws_scale(sws.get(), frame->data, frame->linesize, 0, frame->height, dst, dstStride) == frame->height;
}

std::string errorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    ffmpeg::lib().av_strerror(code, text, sizeof text);
    return text;
}

}  // namespace ffmpeg

}  // namespace kit
