#pragma once
// FFmpeg's functions, from its libraries loaded on the first call rather than
// linked: with their codecs, network and hardware libraries they bring in over
// a hundred shared libraries, whose loading and binding were most of the
// application's start-up, though nothing before the first video, movie or
// camera needs them. Call them as kit::ffmpeg::lib().avcodec_open2(...).

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/md5.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <string>
#include <vector>

namespace kit::ffmpeg {

// X(function) for every FFmpeg function the application and its test fixtures call.
#define KIT_FFMPEG_FUNCTIONS(X)                                                                                   \
    X(av_channel_layout_copy) X(av_dict_free) X(av_dict_set) X(av_find_best_stream) X(av_find_input_format)       \
    X(av_frame_alloc) X(av_frame_free) X(av_frame_get_buffer) X(av_frame_make_writable) X(av_frame_unref)         \
    X(av_free) X(av_freep) X(av_guess_frame_rate) X(av_interleaved_write_frame) X(av_malloc) X(av_md5_sum)        \
    X(av_opt_set) X(av_opt_set_int) X(av_packet_alloc) X(av_packet_free) X(av_packet_rescale_ts)                  \
    X(av_packet_unref) X(av_read_frame) X(av_strerror) X(av_write_trailer) X(avcodec_alloc_context3)              \
    X(avcodec_default_get_format) X(avcodec_find_decoder) X(avcodec_find_encoder)                                 \
    X(avcodec_find_encoder_by_name) X(avcodec_free_context) X(avcodec_get_name) X(avcodec_open2)                  \
    X(avcodec_parameters_copy) X(avcodec_parameters_from_context) X(avcodec_parameters_to_context)                \
    X(avcodec_receive_frame) X(avcodec_receive_packet) X(avcodec_send_frame) X(avcodec_send_packet)               \
    X(avformat_alloc_context) X(avformat_alloc_output_context2) X(avformat_close_input)                           \
    X(avformat_find_stream_info) X(avformat_free_context) X(avformat_new_stream) X(avformat_open_input)           \
    X(avformat_write_header) X(avio_alloc_context) X(avio_closep) X(avio_context_free) X(avio_open)               \
    X(swr_alloc_set_opts2) X(swr_convert) X(swr_free) X(swr_get_out_samples) X(swr_init) X(sws_freeContext)       \
    X(sws_getCachedContext) X(sws_getColorspaceDetails) X(sws_getContext) X(sws_scale)

struct Library {
#define KIT_FFMPEG_POINTER(name) decltype(&::name) name = nullptr;
    KIT_FFMPEG_FUNCTIONS(KIT_FFMPEG_POINTER)
#undef KIT_FFMPEG_POINTER
};

// Whether the libraries load, loading them on the first call (thread-safe).
// They are installed with the application, but a machine may lack them: then
// there is no video, movie or camera, and everything else works. The reason is
// printed once and given by loadError().
bool available();
std::string loadError();

// The functions. Only after available() said yes: without FFmpeg the process
// stops here with the loader's reason.
const Library& lib();

namespace testing {
// Tests only: from now on the functions come from these libraries instead of
// the installed FFmpeg (a name that does not exist makes FFmpeg missing); no
// names loads the installed ones again. Call it while nothing uses FFmpeg.
void loadInstead(const std::vector<std::string>& names);
}  // namespace testing

}  // namespace kit::ffmpeg
