/*
 * Reads an MP4 file forward, handing out one RGBA picture at a time with the sound met on the way.
 * open picks the best picture and sound streams and opens decoders from a fixed list; without a
 * picture decoder it fails, without a sound decoder it goes on. nextFrame then pulls from the
 * picture decoder, reading packets only when that has nothing ready and passing decoded sound
 * through a resampler. Everything lives in one State, including the current packet and frames, so
 * calls must not overlap.
 */
#include "platform/kit/media/MovieReader.h"

#include <algorithm>

#include "platform/kit/media/FfmpegMovie.h"

namespace kit {

namespace {

constexpr AVCodecID kVideoCodecs[] = {AV_CODEC_ID_H264, AV_CODEC_ID_HEVC, AV_CODEC_ID_MPEG4};
constexpr AVCodecID kSoundCodecs[] = {AV_CODEC_ID_AAC, AV_CODEC_ID_MP3, AV_CODEC_ID_OPUS, AV_CODEC_ID_PCM_S16LE};
// Packets read for one picture before the file is taken as broken.
constexpr int kMaxPacketsPerFrame = 4096;
constexpr int kSoundRate = 48000;

template <size_t N>
ffmpeg::CodecPtr openDecoder(AVStream* stream, const AVCodecID (&allowed)[N]) {
    const AVCodecID id = stream->codecpar->codec_id;
    // The list is checked before a decoder is looked up, so codecs outside it never run on the
    // file; each failure returns null and the caller decides if that matters.
    if (std::find(std::begin(allowed), std::end(allowed), id) == std::end(allowed)) return nullptr;
    const AVCodec* codec = ffmpeg::lib().avcodec_find_decoder(id);
    if (!codec) return nullptr;
    ffmpeg::CodecPtr ctx(ffmpeg::lib().avcodec_alloc_context3(codec));
    if (!ctx || ffmpeg::lib().avcodec_parameters_to_context(ctx.get(), stream->codecpar) < 0) return nullptr;
    if (ffmpeg::lib().avcodec_open2(ctx.get(), codec, nullptr) < 0) return nullptr;
    return ctx;
}

}  // namespace

struct MovieReader::State {
    ffmpeg::FormatPtr format;
    int videoIndex = -1, soundIndex = -1;
    ffmpeg::CodecPtr video, sound;
    ffmpeg::SwsPtr sws;
    ffmpeg::SwrPtr swr;
    // Allocated through the loaded library, so a State may be made only after ffmpeg::available()
    // has said yes; open checks the results for null.
    ffmpeg::PacketPtr packet{ffmpeg::lib().av_packet_alloc()};
    ffmpeg::FramePtr frame{ffmpeg::lib().av_frame_alloc()};
    ffmpeg::FramePtr soundFrame{ffmpeg::lib().av_frame_alloc()};
    bool demuxed = false;
    double duration = 0;

    void decodeSound(std::vector<int16_t>& out) {
        while (sound && ffmpeg::lib().avcodec_receive_frame(sound.get(), soundFrame.get()) == 0) {
            // Built from the first decoded frame, when its layout, format and rate are known.
            if (!swr) {
                SwrContext* raw = nullptr;
                AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
                if (ffmpeg::lib().swr_alloc_set_opts2(&raw, &mono, AV_SAMPLE_FMT_S16, kSoundRate, &soundFrame->ch_layout,
                                        AVSampleFormat(soundFrame->format), soundFrame->sample_rate, 0,
                                        nullptr) < 0 ||
                    ffmpeg::lib().swr_init(raw) < 0) {
                    ffmpeg::lib().swr_free(&raw);
                    sound.reset();  // undecodable sound: the picture plays on, silent
                    return;
                }
                swr.reset(raw);
            }
            // `room` is an upper bound, so the vector grows by it and is cut back to what was
            // written. At 44100 Hz, 1024 samples become about 1115 at 48000.
            const int room = ffmpeg::lib().swr_get_out_samples(swr.get(), soundFrame->nb_samples);
            if (room <= 0) continue;
            const size_t at = out.size();
            out.resize(at + size_t(room));
            auto* dst = reinterpret_cast<uint8_t*>(out.data() + at);
            const int got = ffmpeg::lib().swr_convert(swr.get(), &dst, room, const_cast<const uint8_t**>(soundFrame->extended_data),
                                        soundFrame->nb_samples);
            out.resize(at + size_t(std::max(got, 0)));
        }
    }
    // Null drains the decoder; the null input below then pushes out the samples the resampler
    // holds back. decodeSound may have dropped `sound`, so the two are tested apart.
    void flushSound(std::vector<int16_t>& out) {
        if (sound) {
            ffmpeg::lib().avcodec_send_packet(sound.get(), nullptr);
            decodeSound(out);
        }
        if (swr) {
            const int room = ffmpeg::lib().swr_get_out_samples(swr.get(), 0);
            if (room > 0) {
                const size_t at = out.size();
                out.resize(at + size_t(room));
                auto* dst = reinterpret_cast<uint8_t*>(out.data() + at);
                const int got = ffmpeg::lib().swr_convert(swr.get(), &dst, room, nullptr, 0);
                out.resize(at + size_t(std::max(got, 0)));
            }
        }
    }
    std::optional<MovieFrame> convert() {
        AVFrame* f = frame.get();
        // open checked only the size in the header; the stream may change size later, so each
        // picture is checked before toRgba allocates for it.
        if (f->width <= 0 || f->height <= 0 || f->width > kMaxEdge || f->height > kMaxEdge) return std::nullopt;
        MovieFrame out;
        if (!ffmpeg::toRgba(f, sws, out.rgba)) return std::nullopt;
        out.width = f->width;
        out.height = f->height;
        const AVStream* stream = format->streams[videoIndex];
        const int64_t pts = f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
        // Times count from the stream's own start: with unit 1/90000, start 3000 and pts 183000
        // give 2.0 seconds. A picture before the start, or without a time, gets 0.
        const int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
        out.time = pts != AV_NOPTS_VALUE ? std::max(0.0, double(pts - start) * av_q2d(stream->time_base)) : 0;
        return out;
    }
};

MovieReader::MovieReader(std::unique_ptr<State> state) : s_(std::move(state)) {}
MovieReader::~MovieReader() = default;

std::unique_ptr<MovieReader> MovieReader::open(const std::string& path, std::string* error) {
    auto fail = [error](const char* why) {
        if (error) *error = why;
        return nullptr;
    };
    if (!ffmpeg::available()) return fail("FFmpeg cannot be loaded");
    auto s = std::make_unique<State>();
    if (!s->packet || !s->frame || !s->soundFrame) return fail("out of memory");
    s->format = ffmpeg::openMp4(path, nullptr);
    if (!s->format) return fail("not an MP4 file");
    if (ffmpeg::lib().avformat_find_stream_info(s->format.get(), nullptr) < 0) return fail("no streams");
    s->videoIndex = ffmpeg::lib().av_find_best_stream(s->format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (s->videoIndex < 0) return fail("no picture");
    AVStream* video = s->format->streams[s->videoIndex];
    if (video->codecpar->width > kMaxEdge || video->codecpar->height > kMaxEdge) return fail("picture too large");
    s->video = openDecoder(video, kVideoCodecs);
    if (!s->video) return fail("picture not decodable");
    s->soundIndex = ffmpeg::lib().av_find_best_stream(s->format.get(), AVMEDIA_TYPE_AUDIO, -1, s->videoIndex, nullptr, 0);
    if (s->soundIndex >= 0) s->sound = openDecoder(s->format->streams[s->soundIndex], kSoundCodecs);
    // FFmpeg gives this in microseconds: 2500000 becomes 2.5.
    if (s->format->duration > 0) s->duration = double(s->format->duration) / AV_TIME_BASE;
    return std::unique_ptr<MovieReader>(new MovieReader(std::move(s)));
}

int MovieReader::width() const { return s_->video->width; }
int MovieReader::height() const { return s_->video->height; }
double MovieReader::duration() const { return s_->duration; }
// Can turn false during playback, when decodeSound finds the sound cannot be resampled.
bool MovieReader::hasSound() const { return s_->sound != nullptr; }
int MovieReader::soundRate() const { return kSoundRate; }

std::optional<MovieFrame> MovieReader::nextFrame(std::vector<int16_t>& sound) {
    State& s = *s_;
    // The guard counts each turn, including sound packets and skipped pictures; when it runs out
    // the result looks the same as the end of the file.
    for (int guard = 0; guard < kMaxPacketsPerFrame; ++guard) {
        const int r = ffmpeg::lib().avcodec_receive_frame(s.video.get(), s.frame.get());
        if (r == 0) {
            auto out = s.convert();
            ffmpeg::lib().av_frame_unref(s.frame.get());
            if (out) return out;
            continue;
        }
        if (r == AVERROR_EOF) break;
        if (s.demuxed) break;  // drained and nothing more
        // Any read error counts as the end. The null packet makes the decoder give up the pictures
        // it holds, which the following turns and calls return.
        if (ffmpeg::lib().av_read_frame(s.format.get(), s.packet.get()) < 0) {
            s.demuxed = true;
            ffmpeg::lib().avcodec_send_packet(s.video.get(), nullptr);
            s.flushSound(sound);
            continue;
        }
        if (s.packet->stream_index == s.videoIndex) {
            // The result is ignored, so a damaged packet costs pictures but does not stop
            // playback.
            ffmpeg::lib().avcodec_send_packet(s.video.get(), s.packet.get());
        } else if (s.sound && s.packet->stream_index == s.soundIndex) {
            if (ffmpeg::lib().avcodec_send_packet(s.sound.get(), s.packet.get()) == 0) s.decodeSound(sound);
        }
        ffmpeg::lib().av_packet_unref(s.packet.get());
    }
    return std::nullopt;
}

}  // namespace kit
