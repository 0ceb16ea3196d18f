#include "sim/relay/H264Encoder.h"

#include <cstdio>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
}

#include "sim/relay/TestPicture.h"

namespace sim {

H264Encoder::~H264Encoder() { close(); }

void H264Encoder::close() {
    if (ctx_) avcodec_free_context(&ctx_);
    if (frame_) av_frame_free(&frame_);
    if (packet_) av_packet_free(&packet_);
    pts_ = 0;
}

bool H264Encoder::open(const EncoderSettings& settings) {
    close();
    settings_ = settings;
    settings_.width &= ~1;
    settings_.height &= ~1;
    if (settings_.width < 16 || settings_.height < 16 || settings_.fps <= 0) return false;
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec) {
        std::fprintf(stderr, "relay: the libx264 encoder is not available\n");
        return false;
    }
    ctx_ = avcodec_alloc_context3(codec);
    if (!ctx_) return false;
    ctx_->width = settings_.width;
    ctx_->height = settings_.height;
    ctx_->pix_fmt = AV_PIX_FMT_YUV420P;
    ctx_->time_base = AVRational{1, settings_.fps};
    ctx_->framerate = AVRational{settings_.fps, 1};
    ctx_->gop_size = settings_.keyInterval > 0 ? settings_.keyInterval : settings_.fps;
    ctx_->keyint_min = ctx_->gop_size;
    ctx_->max_b_frames = 0;
    ctx_->thread_count = 1;
    ctx_->rc_max_rate = int64_t(settings_.maxKbps) * 1000;
    ctx_->rc_buffer_size = settings_.maxFrameBytes * 8;
    av_opt_set(ctx_->priv_data, "preset", "ultrafast", 0);
    av_opt_set(ctx_->priv_data, "tune", "zerolatency", 0);
    av_opt_set(ctx_->priv_data, "profile", "baseline", 0);
    av_opt_set(ctx_->priv_data, "crf", std::to_string(settings_.crf).c_str(), 0);
    // IDRs exactly every gop (no scene-cut ones), headers in front of each.
    av_opt_set(ctx_->priv_data, "x264-params", "scenecut=0:repeat-headers=1:open-gop=0:log=1", 0);
    if (avcodec_open2(ctx_, codec, nullptr) < 0) {
        close();
        return false;
    }
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (!frame_ || !packet_) {
        close();
        return false;
    }
    frame_->format = AV_PIX_FMT_YUV420P;
    frame_->width = settings_.width;
    frame_->height = settings_.height;
    if (av_frame_get_buffer(frame_, 0) < 0) {
        close();
        return false;
    }
    return true;
}

bool H264Encoder::encode(const TestPicture& picture, uint32_t index, std::string& accessUnit, bool& key) {
    accessUnit.clear();
    key = false;
    if (!ctx_) return false;
    if (av_frame_make_writable(frame_) < 0) return false;
    uint8_t* planes[3] = {frame_->data[0], frame_->data[1], frame_->data[2]};
    int strides[3] = {frame_->linesize[0], frame_->linesize[1], frame_->linesize[2]};
    picture.render(index, planes, strides);
    frame_->pts = pts_++;
    if (avcodec_send_frame(ctx_, frame_) < 0) return false;
    // Zero latency: the picture's access unit is ready now.
    for (;;) {
        int r = avcodec_receive_packet(ctx_, packet_);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) break;
        if (r < 0) return false;
        accessUnit.append(reinterpret_cast<const char*>(packet_->data), static_cast<size_t>(packet_->size));
        key = key || (packet_->flags & AV_PKT_FLAG_KEY) != 0;
        av_packet_unref(packet_);
    }
    return !accessUnit.empty();
}

}  // namespace sim
