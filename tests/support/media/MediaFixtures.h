#pragma once
// Media made by the tests themselves: a gradient picture, and a short MPEG-4
// video in an MP4 file written with FFmpeg.

#include <string>

#include "platform/im/MessageBody.h"

namespace im::test {

Picture makePicture(int width, int height);
// Writes `frames` frames of width x height at 10 fps; false when FFmpeg refuses.
bool writeTestVideo(const std::string& path, int width, int height, int frames);

}  // namespace im::test
