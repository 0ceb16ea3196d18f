#pragma once
// What a test wants to know of an MP4 file: its video codec and size read with
// libavformat, and the order of its top-level boxes (a file a receiver can
// start before the end has "moov" ahead of "mdat").
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/kit/ffmpeg/FfmpegPointers.h"

namespace kit::test {

struct Mp4Facts {
    std::string container;  // the demuxer's names
    std::string codec;      // "h264"
    int width = 0, height = 0;
    double duration = 0;
    std::vector<std::string> boxes;  // top-level box types in file order
    bool moovBeforeMdat() const {
        for (const auto& b : boxes) {
            if (b == "moov") return true;
            if (b == "mdat") return false;
        }
        return false;
    }
};

inline std::vector<std::string> topLevelBoxes(const std::string& path) {
    std::vector<std::string> boxes;
    std::ifstream in(path, std::ios::binary);
    for (int guard = 0; in && guard < 64; ++guard) {
        unsigned char head[16];
        if (!in.read(reinterpret_cast<char*>(head), 8)) break;
        uint64_t size = (uint64_t(head[0]) << 24) | (uint64_t(head[1]) << 16) | (uint64_t(head[2]) << 8) | head[3];
        uint64_t header = 8;
        if (size == 1) {
            if (!in.read(reinterpret_cast<char*>(head + 8), 8)) break;
            size = 0;
            for (int i = 8; i < 16; ++i) size = (size << 8) | head[i];
            header = 16;
        }
        boxes.emplace_back(reinterpret_cast<char*>(head + 4), 4);
        if (size == 0) break;  // to the end of the file
        if (size < header) break;
        in.seekg(std::streamoff(size - header), std::ios::cur);
    }
    return boxes;
}

inline std::optional<Mp4Facts> probeMp4(const std::string& path) {
    const kit::ffmpeg::Library& ff = kit::ffmpeg::lib();
    AVFormatContext* raw = nullptr;
    if (ff.avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) return std::nullopt;
    kit::ffmpeg::FormatPtr fmt(raw);
    Mp4Facts facts;
    if (ff.avformat_find_stream_info(fmt.get(), nullptr) >= 0) {
        facts.container = fmt->iformat->name;
        const int v = ff.av_find_best_stream(fmt.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (v >= 0) {
            const AVCodecParameters* par = fmt->streams[v]->codecpar;
            facts.codec = ff.avcodec_get_name(par->codec_id);
            facts.width = par->width;
            facts.height = par->height;
        }
        if (fmt->duration > 0) facts.duration = double(fmt->duration) / AV_TIME_BASE;
    }
    facts.boxes = topLevelBoxes(path);
    return facts;
}

}  // namespace kit::test
