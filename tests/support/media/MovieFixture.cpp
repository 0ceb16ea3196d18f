/*
 * Writes an MP4 with FFmpeg, a moving picture and, when asked, a tone, and provides an export that
 * can be held back. writeTestMovie() opens the tracks before it writes the header, then encodes
 * each picture and the sound up to that picture's end, draining packets as it goes; flushing the
 * encoders and the trailer come last. HeldMovieExport shares one future between its exporters and
 * release(): an exporter blocks on it in whichever thread calls it, then converts.
 */
#include "tests/support/media/MovieFixture.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/kit/ffmpeg/FfmpegLibrary.h"
#include "platform/kit/ffmpeg/FfmpegPointers.h"
#include "platform/kit/media/MovieFile.h"

namespace kit::test {

namespace {

// ctx owns the encoder; stream is borrowed from the format context, which frees it.
struct Track {
    kit::ffmpeg::CodecPtr ctx;
    AVStream* stream = nullptr;
};

bool openTrack(AVFormatContext* fmt, AVCodecID id, Track& t, const MovieShape& shape) {
    const kit::ffmpeg::Library& ff = kit::ffmpeg::lib();
    const AVCodec* codec = ff.avcodec_find_encoder(id);
    if (!codec) return false;
    t.stream = ff.avformat_new_stream(fmt, nullptr);
    t.ctx.reset(ff.avcodec_alloc_context3(codec));
    if (!t.stream || !t.ctx) return false;
    if (id == AV_CODEC_ID_MPEG4) {
        t.ctx->width = shape.width;
        t.ctx->height = shape.height;
        t.ctx->time_base = AVRational{1, shape.fps};
        t.ctx->framerate = AVRational{shape.fps, 1};
        t.ctx->pix_fmt = AV_PIX_FMT_YUV420P;
        t.ctx->gop_size = shape.fps;
    } else {
        t.ctx->sample_fmt = AV_SAMPLE_FMT_FLTP;
        t.ctx->sample_rate = shape.soundRate;
        // A tick is one sample, so sound timestamps are plain sample counts; the picture's tick is
        // one frame.
        t.ctx->time_base = AVRational{1, shape.soundRate};
        t.ctx->bit_rate = 64000;
        AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
        ff.av_channel_layout_copy(&t.ctx->ch_layout, &mono);
    }
    if (fmt->oformat->flags & AVFMT_GLOBALHEADER) t.ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (ff.avcodec_open2(t.ctx.get(), codec, nullptr) < 0) return false;
    if (ff.avcodec_parameters_from_context(t.stream->codecpar, t.ctx.get()) < 0) return false;
    t.stream->time_base = t.ctx->time_base;
    return true;
}

void drain(AVFormatContext* fmt, Track& t, AVPacket* pkt) {
    const kit::ffmpeg::Library& ff = kit::ffmpeg::lib();
    while (ff.avcodec_receive_packet(t.ctx.get(), pkt) == 0) {
        // Each picture lasts a frame: without it the last one falls outside the track's edit list.
        if (t.ctx->codec_type == AVMEDIA_TYPE_VIDEO && pkt->duration == 0) pkt->duration = 1;
        // Done after the duration is set, so that its one codec tick is converted too. The muxer
        // may have changed the stream's time base when the header was written.
        ff.av_packet_rescale_ts(pkt, t.ctx->time_base, t.stream->time_base);
        pkt->stream_index = t.stream->index;
        ff.av_interleaved_write_frame(fmt, pkt);
    }
}

}  // namespace

bool writeTestMovie(const std::string& path, const MovieShape& shape) {
    const kit::ffmpeg::Library& ff = kit::ffmpeg::lib();
    AVFormatContext* raw = nullptr;
    if (ff.avformat_alloc_output_context2(&raw, nullptr, "mp4", path.c_str()) < 0) return false;
    kit::ffmpeg::OutputPtr fmt(raw);
    Track video, sound;
    bool ok = openTrack(fmt.get(), AV_CODEC_ID_MPEG4, video, shape);
    const bool withSound = shape.toneHz > 0;
    if (ok && withSound) ok = openTrack(fmt.get(), AV_CODEC_ID_AAC, sound, shape);
    ok = ok && ff.avio_open(&fmt->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 &&
         ff.avformat_write_header(fmt.get(), nullptr) >= 0;
    kit::ffmpeg::FramePtr frame(ff.av_frame_alloc());
    kit::ffmpeg::FramePtr samples(ff.av_frame_alloc());
    kit::ffmpeg::PacketPtr pkt(ff.av_packet_alloc());
    if (ok) {
        frame->format = video.ctx->pix_fmt;
        frame->width = shape.width;
        frame->height = shape.height;
        ff.av_frame_get_buffer(frame.get(), 0);
        // The encoder takes sound in blocks of its own frame size; 1024 is used when it reports
        // none.
        const int n = withSound && sound.ctx->frame_size > 0 ? sound.ctx->frame_size : 1024;
        if (withSound) {
            samples->format = sound.ctx->sample_fmt;
            samples->nb_samples = n;
            samples->sample_rate = shape.soundRate;
            ff.av_channel_layout_copy(&samples->ch_layout, &sound.ctx->ch_layout);
            ff.av_frame_get_buffer(samples.get(), 0);
        }
        int soundAt = 0;
        // Picture and sound in time order, as a camera writes them.
        for (int i = 0; i < shape.frames; ++i) {
            // The encoder may still hold a reference to the last picture's buffer; drawing
            // straight into it could alter a picture not yet encoded.
            ff.av_frame_make_writable(frame.get());
            // Brighter each frame, with a white bar that crosses the picture once over the video.
            const int barFrom = i * shape.width / shape.frames, barTo = barFrom + std::max(2, shape.width / 20);
            // Brightness goes 40, 60 and so on to 180 at frame 7, then starts again at 40 at frame
            // 8. With a width of 160 and 10 frames, the bar at i = 3 covers columns 48 to 55.
            for (int y = 0; y < shape.height; ++y)
                for (int x = 0; x < shape.width; ++x)
                    frame->data[0][y * frame->linesize[0] + x] =
                        x >= barFrom && x < barTo ? 235 : uint8_t(40 + (i * 20) % 160);
            for (int y = 0; y < shape.height / 2; ++y)
                for (int x = 0; x < shape.width / 2; ++x) {
                    frame->data[1][y * frame->linesize[1] + x] = uint8_t(64 + x * 128 / std::max(1, shape.width / 2));
                    frame->data[2][y * frame->linesize[2] + x] = uint8_t(64 + y * 128 / std::max(1, shape.height / 2));
                }
            frame->pts = i;
            ff.avcodec_send_frame(video.ctx.get(), frame.get());
            drain(fmt.get(), video, pkt.get());
            // At 10 fps and 44100 Hz the first picture ends at sample 4410, so five blocks of 1024
            // take soundAt to 5120; the second ends at 8820 and needs only four more.
            const int soundUntil = int(double(i + 1) / shape.fps * shape.soundRate);
            for (; withSound && soundAt < soundUntil; soundAt += n) {
                ff.av_frame_make_writable(samples.get());
                auto* out = reinterpret_cast<float*>(samples->data[0]);
                // The phase comes from the sample's place in the whole track, so the tone does not
                // jump between blocks.
                for (int k = 0; k < n; ++k)
                    out[k] = float(0.5 * std::sin(2 * std::numbers::pi * shape.toneHz * (soundAt + k) / shape.soundRate));
                samples->pts = soundAt;
                ff.avcodec_send_frame(sound.ctx.get(), samples.get());
                drain(fmt.get(), sound, pkt.get());
            }
        }
        ff.avcodec_send_frame(video.ctx.get(), nullptr);
        drain(fmt.get(), video, pkt.get());
        if (withSound) {
            ff.avcodec_send_frame(sound.ctx.get(), nullptr);
            drain(fmt.get(), sound, pkt.get());
        }
        ff.av_write_trailer(fmt.get());
    }
    return ok;
}

HeldMovieExport::Exporter HeldMovieExport::exporter() const {
    // The future is copied into the function, so it stays valid after this object is gone. The
    // wait's result is not looked at: after two minutes the conversion runs anyway.
    return [released = released_](const std::string& input, const std::string& output, std::string* error) {
        released.wait_for(std::chrono::minutes(2));
        return kit::MovieExport::exportToMp4(input, output, error);
    };
}

void HeldMovieExport::release() {
    // A promise can be set only once and throws on a second try; the destructor calls this again
    // after a test's own release().
    if (!done_) release_.set_value();
    done_ = true;
}

}  // namespace kit::test
