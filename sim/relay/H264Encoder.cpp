/*
 * Encodes pictures drawn by TestPicture into H.264, one at a time, with libx264. A successful open
 * builds a State holding the x264 handle and one reusable input picture; encode draws straight
 * into that picture's planes and copies the coded bytes out. Calling encode before open, or after
 * a failed one, yields false and an empty access unit. Opening again starts a new stream:
 * timestamps restart at 0 and the first picture is an IDR.
 */
#include "sim/relay/H264Encoder.h"

#include <cstdio>

extern "C" {
#include <x264.h>
}

#include "sim/relay/TestPicture.h"

namespace sim {

struct H264Encoder::State {
    x264_t* encoder = nullptr;
    x264_picture_t input{};
    bool inputAllocated = false;
    int64_t pts = 0;

    // Both steps are guarded because open can drop a State halfway, with the picture allocated but
    // no encoder.
    ~State() {
        if (encoder) x264_encoder_close(encoder);
        if (inputAllocated) x264_picture_clean(&input);
    }
};

H264Encoder::H264Encoder() = default;
H264Encoder::~H264Encoder() = default;

void H264Encoder::close() { state_.reset(); }

bool H264Encoder::isOpen() const { return state_ != nullptr; }

bool H264Encoder::open(const EncoderSettings& settings) {
    close();
    settings_ = settings;
    // I420 halves the chroma planes in both directions, so the sizes must be even: 321 becomes
    // 320. Callers read the rounded size back through settings().
    settings_.width &= ~1;
    settings_.height &= ~1;
    if (settings_.width < 16 || settings_.height < 16 || settings_.fps <= 0) return false;

    x264_param_t param;
    if (x264_param_default_preset(&param, "ultrafast", "zerolatency") < 0) return false;
    param.i_log_level = X264_LOG_WARNING;
    param.i_threads = 1;
    param.i_width = settings_.width;
    param.i_height = settings_.height;
    param.i_csp = X264_CSP_I420;
    param.i_fps_num = static_cast<uint32_t>(settings_.fps);
    param.i_fps_den = 1;
    param.i_timebase_num = 1;
    // One tick is one picture, so pts can simply count up by 1.
    param.i_timebase_den = static_cast<uint32_t>(settings_.fps);
    param.i_keyint_max = settings_.keyInterval > 0 ? settings_.keyInterval : settings_.fps;
    param.i_keyint_min = param.i_keyint_max;
    // IDRs exactly every gop (no scene-cut ones), headers in front of each.
    param.i_scenecut_threshold = 0;
    param.b_open_gop = 0;
    param.b_repeat_headers = 1;
    param.b_annexb = 1;
    param.i_bframe = 0;
    param.rc.i_rc_method = X264_RC_CRF;
    param.rc.f_rf_constant = static_cast<float>(settings_.crf);
    param.rc.i_vbv_max_bitrate = settings_.maxKbps;
    // x264 wants kilobits here: 150000 bytes give 150000 * 8 / 1000 = 1200.
    param.rc.i_vbv_buffer_size = settings_.maxFrameBytes * 8 / 1000;
    if (x264_param_apply_profile(&param, "baseline") < 0) return false;

    auto state = std::make_unique<State>();
    if (x264_picture_alloc(&state->input, X264_CSP_I420, settings_.width, settings_.height) < 0) return false;
    state->inputAllocated = true;
    state->encoder = x264_encoder_open(&param);
    if (!state->encoder) {
        std::fprintf(stderr, "relay: the H.264 encoder did not open\n");
        return false;
    }
    state_ = std::move(state);
    return true;
}

bool H264Encoder::encode(const TestPicture& picture, uint32_t index, std::string& accessUnit, bool& key) {
    accessUnit.clear();
    key = false;
    if (!state_) return false;
    // Rows may be wider than the picture, so x264's strides go to render along with the planes.
    x264_image_t& image = state_->input.img;
    uint8_t* planes[3] = {image.plane[0], image.plane[1], image.plane[2]};
    int strides[3] = {image.i_stride[0], image.i_stride[1], image.i_stride[2]};
    picture.render(index, planes, strides);
    state_->input.i_pts = state_->pts++;
    state_->input.i_type = X264_TYPE_AUTO;
    x264_nal_t* nals = nullptr;
    int count = 0;
    x264_picture_t output{};
    // Zero latency: the picture's access unit is ready now, its units back to back.
    int size = x264_encoder_encode(state_->encoder, &nals, &count, &state_->input, &output);
    if (size <= 0 || count <= 0) return false;
    accessUnit.assign(reinterpret_cast<const char*>(nals[0].p_payload), static_cast<size_t>(size));
    key = output.b_keyframe != 0;
    return true;
}

}  // namespace sim
