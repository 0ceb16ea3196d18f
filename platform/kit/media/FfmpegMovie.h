#pragma once
// What the movie readers, writers and the webcam share on top of FFmpeg.
// Internal to kit/media.

#include <string>
#include <vector>

#include "platform/kit/ffmpeg/FfmpegPointers.h"

namespace kit::ffmpeg {

// Opens with the MP4 demuxer only (no probing: a playlist or a concat list could
// name other files or addresses); `io` set reads through it, else from `path`
// (plain files only). Nothing when it does not open.
FormatPtr openMp4(const std::string& path, AVIOContext* io);
// The picture as tightly packed RGBA of its own size; `sws` is kept for the next picture.
bool toRgba(const AVFrame* frame, SwsPtr& sws, std::vector<uint8_t>& rgba);
// FFmpeg's text for an error code.
std::string errorText(int code);

}  // namespace kit::ffmpeg
