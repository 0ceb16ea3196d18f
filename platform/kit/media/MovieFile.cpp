/*
 * Records RGBA pictures into a QuickTime file and converts movies to H.264 MP4, both through a
 * ".part" file that is renamed only after the trailer is written. A recording goes open, addFrame
 * for each picture, then finish; its State holds the encoder, muxer and last timestamp between
 * those calls. An export runs in one call: packets are read, video is decoded, scaled if needed
 * and encoded again, and sound packets go straight to the muxer. Both feed their encoder through
 * encodeAndWrite, and both must drain it with a null frame before the trailer, or the last
 * pictures are lost.
 */
#include "platform/kit/media/MovieFile.h"

#include <filesystem>
#include <system_error>

#include "platform/kit/media/FfmpegMovie.h"

namespace kit {

namespace fs = std::filesystem;

namespace {

// The largest picture side recorded or converted.
constexpr int kMaxMovieEdge = 8192;
constexpr const char* kNoFfmpeg = "FFmpeg cannot be loaded";
constexpr const char* kMovieContainers = "mov,mp4,m4a,3gp,3g2,mj2,matroska,webm,avi";

bool fail(std::string* error, const std::string& why) {
    if (error) *error = why;
    return false;
}

// The error code overload reports a failed removal without throwing, which matters because State's
// destructor calls this.
void removeQuietly(const std::string& path) {
    std::error_code ec;
    fs::remove(path, ec);
}

// Both names lie in one directory, so the rename needs no copy. A file already at `path` is
// replaced; when the rename fails the temporary file is removed as well.
bool moveIntoPlace(const std::string& temp, const std::string& path, std::string* error) {
    std::error_code ec;
    fs::rename(temp, path, ec);
    if (!ec) return true;
    removeQuietly(temp);
    return fail(error, "cannot move the movie into place: " + ec.message());
}

// Sends a frame (or the end, nullptr) to the encoder and writes what comes out.
bool encodeAndWrite(AVCodecContext* enc, AVFrame* frame, AVFormatContext* out, AVStream* st, AVPacket* pkt) {
    if (ffmpeg::lib().avcodec_send_frame(enc, frame) < 0) return false;
    // One frame may yield no packet or several, since encoders hold pictures back. Reading until
    // EAGAIN empties the encoder, so the next send has room; after a null frame the loop ends at
    // EOF instead.
    for (;;) {
        const int rc = ffmpeg::lib().avcodec_receive_packet(enc, pkt);
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
        if (rc < 0) return false;
        // The muxer may have replaced the stream's time base while writing the header, so
        // timestamps are converted each time: 40 in 1/1000 becomes 640 if the stream uses 1/16000.
        ffmpeg::lib().av_packet_rescale_ts(pkt, enc->time_base, st->time_base);
        pkt->stream_index = st->index;
        // This call takes over the packet's data and leaves `pkt` blank, so the loop can reuse it
        // without an unref.
        if (ffmpeg::lib().av_interleaved_write_frame(out, pkt) < 0) return false;
    }
}

}  // namespace

// ---- recording ------------------------------------------------------------------------------

struct MovieWriter::State {
    std::string path, temp;
    ffmpeg::OutputPtr out;
    ffmpeg::CodecPtr enc;
    ffmpeg::FramePtr frame;
    ffmpeg::PacketPtr packet;
    ffmpeg::SwsPtr sws;
    int swsWidth = 0, swsHeight = 0;
    AVStream* stream = nullptr;
    // In milliseconds; -1 lets the first picture have time 0.
    int64_t lastPts = -1;
    int frames = 0;

    ~State() {
        out.reset();
        if (!temp.empty()) removeQuietly(temp);
    }
};

MovieWriter::MovieWriter() = default;
MovieWriter::~MovieWriter() = default;

bool MovieWriter::isOpen() const { return s_ != nullptr; }
int MovieWriter::frames() const { return s_ ? s_->frames : 0; }

bool MovieWriter::open(const std::string& path, int width, int height, std::string* error) {
    // A recording still running is abandoned here and its temporary file deleted, even if this
    // open then fails.
    s_.reset();
    if (!ffmpeg::available()) return fail(error, kNoFfmpeg);
    if (width < 2 || height < 2 || width > kMaxMovieEdge || height > kMaxMovieEdge) return fail(error, "bad picture size");
    // The recording is built in a local State and handed to s_ only at the end, so an early return
    // destroys it, deletes its temporary file and leaves the writer closed.
    auto s = std::make_unique<State>();
    s->path = path;
    s->temp = path + ".part";
    removeQuietly(s->temp);
    const AVCodec* codec = ffmpeg::lib().avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (!codec) return fail(error, "no MPEG-4 encoder");
    AVFormatContext* raw = nullptr;
    // The format is named outright because the ".part" suffix tells FFmpeg nothing about the
    // container.
    if (ffmpeg::lib().avformat_alloc_output_context2(&raw, nullptr, "mov", s->temp.c_str()) < 0 || !raw)
        return fail(error, "no QuickTime muxer");
    s->out.reset(raw);
    s->enc.reset(ffmpeg::lib().avcodec_alloc_context3(codec));
    AVCodecContext* enc = s->enc.get();
    // Even sides, as 4:2:0 pictures need.
    enc->width = width & ~1;
    enc->height = height & ~1;
    enc->pix_fmt = AV_PIX_FMT_YUV420P;
    enc->time_base = AVRational{1, 1000};
    enc->gop_size = 25;
    // A camera's recording is large and clear; the export makes it small.
    enc->flags |= AV_CODEC_FLAG_QSCALE;
    // With the flag above, this fixes the quantiser at 3 instead of aiming at a bit rate;
    // FF_QP2LAMBDA converts it to the encoder's lambda scale.
    enc->global_quality = FF_QP2LAMBDA * 3;
    // Must be set before the encoder opens: QuickTime keeps the codec headers in the container,
    // and avcodec_parameters_from_context copies them from the opened encoder.
    if (raw->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (int rc = ffmpeg::lib().avcodec_open2(enc, codec, nullptr); rc < 0) return fail(error, "encoder: " + ffmpeg::errorText(rc));
    s->stream = ffmpeg::lib().avformat_new_stream(raw, nullptr);
    if (!s->stream || ffmpeg::lib().avcodec_parameters_from_context(s->stream->codecpar, enc) < 0)
        return fail(error, "cannot add the video stream");
    s->stream->time_base = enc->time_base;
    if (int rc = ffmpeg::lib().avio_open(&raw->pb, s->temp.c_str(), AVIO_FLAG_WRITE); rc < 0)
        return fail(error, "cannot write " + s->temp + ": " + ffmpeg::errorText(rc));
    if (int rc = ffmpeg::lib().avformat_write_header(raw, nullptr); rc < 0) return fail(error, "header: " + ffmpeg::errorText(rc));
    s->frame.reset(ffmpeg::lib().av_frame_alloc());
    s->packet.reset(ffmpeg::lib().av_packet_alloc());
    s->frame->format = enc->pix_fmt;
    s->frame->width = enc->width;
    s->frame->height = enc->height;
    if (ffmpeg::lib().av_frame_get_buffer(s->frame.get(), 0) < 0) return fail(error, "out of memory");
    s_ = std::move(s);
    return true;
}

bool MovieWriter::addFrame(const uint8_t* rgba, int width, int height, double seconds) {
    if (!s_ || !rgba || width <= 0 || height <= 0 || width > kMaxMovieEdge || height > kMaxMovieEdge) return false;
    State& s = *s_;
    AVCodecContext* enc = s.enc.get();
    if (!s.sws || s.swsWidth != width || s.swsHeight != height) {
        s.sws.reset(ffmpeg::lib().sws_getContext(width, height, AV_PIX_FMT_RGBA, enc->width, enc->height, AV_PIX_FMT_YUV420P,
                                   SWS_BILINEAR, nullptr, nullptr, nullptr));
        s.swsWidth = width;
        s.swsHeight = height;
        if (!s.sws) return false;
    }
    // The encoder may still hold a reference to the last picture's buffer; this gives the frame a
    // fresh one in that case, so that picture is not overwritten.
    if (ffmpeg::lib().av_frame_make_writable(s.frame.get()) < 0) return false;
    const uint8_t* src[1] = {rgba};
    const int stride[1] = {width * 4};
    ffmpeg::lib().sws_scale(s.sws.get(), src, stride, 0, height, s.frame->data, s.frame->linesize);
    // Rounds to the nearest millisecond, then forces the time forward: 0.04 gives 40, and a second
    // picture at 0.04 gives 41. The encoder and muxer need rising timestamps.
    int64_t pts = int64_t(seconds * 1000.0 + 0.5);
    if (pts <= s.lastPts) pts = s.lastPts + 1;
    s.lastPts = pts;
    s.frame->pts = pts;
    if (!encodeAndWrite(enc, s.frame.get(), s.out.get(), s.stream, s.packet.get())) return false;
    ++s.frames;
    return true;
}

bool MovieWriter::finish(std::string* error) {
    if (!s_) return fail(error, "no recording");
    // Taking the state out closes the writer whatever happens next; on an early return the local
    // State deletes the temporary file.
    std::unique_ptr<State> s = std::move(s_);
    if (s->frames == 0) return fail(error, "nothing recorded");
    if (!encodeAndWrite(s->enc.get(), nullptr, s->out.get(), s->stream, s->packet.get()))
        return fail(error, "encoder failed");
    if (int rc = ffmpeg::lib().av_write_trailer(s->out.get()); rc < 0) return fail(error, "trailer: " + ffmpeg::errorText(rc));
    // The muxer is released before the rename, and `temp` is emptied so that State's destructor
    // does not delete by that name once the move has been tried.
    s->out.reset();
    const std::string temp = std::move(s->temp);
    s->temp.clear();
    return moveIntoPlace(temp, s->path, error);
}

// ---- export ---------------------------------------------------------------------------------

namespace {

struct Export {
    ffmpeg::FormatPtr in;
    ffmpeg::OutputPtr out;
    ffmpeg::CodecPtr dec, enc;
    ffmpeg::FramePtr decoded, scaled;
    ffmpeg::PacketPtr packet, encoded;
    ffmpeg::SwsPtr sws;
    int videoIn = -1, audioIn = -1;
    AVStream* videoOut = nullptr;
    AVStream* audioOut = nullptr;
    // No value yet, rather than -1, because times in the input may be negative.
    int64_t lastPts = AV_NOPTS_VALUE;
    int64_t frames = 0;

    bool openInput(const std::string& path, std::string* error) {
        AVDictionary* options = nullptr;
        ffmpeg::lib().av_dict_set(&options, "format_whitelist", kMovieContainers, 0);
        ffmpeg::lib().av_dict_set(&options, "protocol_whitelist", "file", 0);
        AVFormatContext* raw = nullptr;
        const int rc = ffmpeg::lib().avformat_open_input(&raw, path.c_str(), nullptr, &options);
        ffmpeg::lib().av_dict_free(&options);
        if (rc < 0) return fail(error, "not a movie: " + ffmpeg::errorText(rc));
        in.reset(raw);
        if (ffmpeg::lib().avformat_find_stream_info(raw, nullptr) < 0) return fail(error, "no stream information");
        const AVCodec* decoder = nullptr;
        videoIn = ffmpeg::lib().av_find_best_stream(raw, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
        if (videoIn < 0 || !decoder) return fail(error, "no video to convert");
        const AVCodecParameters* par = raw->streams[videoIn]->codecpar;
        if (par->width < 2 || par->height < 2 || par->width > kMaxMovieEdge || par->height > kMaxMovieEdge)
            return fail(error, "bad picture size");
        dec.reset(ffmpeg::lib().avcodec_alloc_context3(decoder));
        if (ffmpeg::lib().avcodec_parameters_to_context(dec.get(), par) < 0) return fail(error, "bad video parameters");
        dec->pkt_timebase = raw->streams[videoIn]->time_base;
        if (int e = ffmpeg::lib().avcodec_open2(dec.get(), decoder, nullptr); e < 0) return fail(error, "decoder: " + ffmpeg::errorText(e));
        const int a = ffmpeg::lib().av_find_best_stream(raw, AVMEDIA_TYPE_AUDIO, -1, videoIn, nullptr, 0);
        if (a >= 0) {
            // Other sound leaves audioIn at -1; openOutput then adds no sound stream and run drops
            // its packets.
            const AVCodecID id = raw->streams[a]->codecpar->codec_id;
            if (id == AV_CODEC_ID_AAC || id == AV_CODEC_ID_MP3) audioIn = a;
        }
        return true;
    }

    bool openOutput(const std::string& temp, std::string* error) {
        // libx264 comes first because the preset and crf below are its options; their results are
        // not checked, so another encoder without them keeps its defaults.
        const AVCodec* codec = ffmpeg::lib().avcodec_find_encoder_by_name("libx264");
        if (!codec) codec = ffmpeg::lib().avcodec_find_encoder(AV_CODEC_ID_H264);
        if (!codec) return fail(error, "no H.264 encoder");
        AVFormatContext* raw = nullptr;
        if (ffmpeg::lib().avformat_alloc_output_context2(&raw, nullptr, "mp4", temp.c_str()) < 0 || !raw)
            return fail(error, "no MP4 muxer");
        out.reset(raw);
        AVStream* inVideo = in->streams[videoIn];
        enc.reset(ffmpeg::lib().avcodec_alloc_context3(codec));
        enc->width = dec->width & ~1;
        enc->height = dec->height & ~1;
        enc->pix_fmt = AV_PIX_FMT_YUV420P;
        enc->sample_aspect_ratio = dec->sample_aspect_ratio;
        // Encoding in the input's own unit lets encodePicture pass timestamps on without
        // rescaling.
        enc->time_base = inVideo->time_base;
        const AVRational rate = ffmpeg::lib().av_guess_frame_rate(in.get(), inVideo, nullptr);
        if (rate.num > 0 && rate.den > 0) enc->framerate = rate;
        if (raw->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        ffmpeg::lib().av_opt_set(enc->priv_data, "preset", MovieExport::kPreset, 0);
        ffmpeg::lib().av_opt_set_int(enc->priv_data, "crf", MovieExport::kQuality, 0);
        if (int e = ffmpeg::lib().avcodec_open2(enc.get(), codec, nullptr); e < 0) return fail(error, "encoder: " + ffmpeg::errorText(e));
        videoOut = ffmpeg::lib().avformat_new_stream(raw, nullptr);
        if (!videoOut || ffmpeg::lib().avcodec_parameters_from_context(videoOut->codecpar, enc.get()) < 0)
            return fail(error, "cannot add the video stream");
        videoOut->time_base = enc->time_base;
        videoOut->sample_aspect_ratio = enc->sample_aspect_ratio;
        if (audioIn >= 0) {
            audioOut = ffmpeg::lib().avformat_new_stream(raw, nullptr);
            if (!audioOut || ffmpeg::lib().avcodec_parameters_copy(audioOut->codecpar, in->streams[audioIn]->codecpar) < 0)
                return fail(error, "cannot add the sound stream");
            // Clears the input container's tag so the MP4 muxer picks its own; a tag from Matroska
            // or AVI could be refused.
            audioOut->codecpar->codec_tag = 0;
            audioOut->time_base = in->streams[audioIn]->time_base;
        }
        if (int e = ffmpeg::lib().avio_open(&raw->pb, temp.c_str(), AVIO_FLAG_WRITE); e < 0)
            return fail(error, "cannot write " + temp + ": " + ffmpeg::errorText(e));
        AVDictionary* options = nullptr;
        // Makes av_write_trailer rewrite the file with the index in front, so the end of an export
        // takes extra time on a large movie.
        ffmpeg::lib().av_dict_set(&options, "movflags", "+faststart", 0);
        const int e = ffmpeg::lib().avformat_write_header(raw, &options);
        ffmpeg::lib().av_dict_free(&options);
        if (e < 0) return fail(error, "header: " + ffmpeg::errorText(e));
        decoded.reset(ffmpeg::lib().av_frame_alloc());
        scaled.reset(ffmpeg::lib().av_frame_alloc());
        packet.reset(ffmpeg::lib().av_packet_alloc());
        encoded.reset(ffmpeg::lib().av_packet_alloc());
        return true;
    }

    // A decoded picture, as 4:2:0 of the encoder's size, to the encoder.
    bool encodePicture(AVFrame* picture) {
        AVFrame* source = picture;
        // A matching picture goes to the encoder without a copy. Others are scaled: a 641 x 480
        // movie has a 640 x 480 encoder, and the format or size may also change midway.
        if (picture->format != AV_PIX_FMT_YUV420P || picture->width != enc->width ||
            picture->height != enc->height) {
            if (picture->width <= 0 || picture->height <= 0 || picture->width > kMaxMovieEdge ||
                picture->height > kMaxMovieEdge)
                return false;
            sws.reset(ffmpeg::lib().sws_getCachedContext(sws.release(), picture->width, picture->height,
                                           AVPixelFormat(picture->format), enc->width, enc->height,
                                           AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr));
            if (!sws) return false;
            // The encoder may keep the last scaled buffer, so a new one is allocated for each
            // picture instead of writing over it.
            ffmpeg::lib().av_frame_unref(scaled.get());
            scaled->format = AV_PIX_FMT_YUV420P;
            scaled->width = enc->width;
            scaled->height = enc->height;
            if (ffmpeg::lib().av_frame_get_buffer(scaled.get(), 0) < 0) return false;
            ffmpeg::lib().sws_scale(sws.get(), picture->data, picture->linesize, 0, picture->height, scaled->data,
                      scaled->linesize);
            source = scaled.get();
        }
        // Timestamps must rise for the encoder. A missing one becomes the last plus 1, or 0 at the
        // start, and a repeat or step back is moved on: 100, 100, none gives 100, 101, 102.
        int64_t pts = picture->best_effort_timestamp;
        if (pts == AV_NOPTS_VALUE) pts = lastPts == AV_NOPTS_VALUE ? 0 : lastPts + 1;
        if (lastPts != AV_NOPTS_VALUE && pts <= lastPts) pts = lastPts + 1;
        lastPts = pts;
        source->pts = pts;
        // Otherwise the encoder would take the input's picture types as orders and not place its
        // own key frames.
        source->pict_type = AV_PICTURE_TYPE_NONE;
        ++frames;
        return encodeAndWrite(enc.get(), source, out.get(), videoOut, encoded.get());
    }

    // Sends a packet (or the end, nullptr) to the decoder and encodes every picture out of it.
    bool decode(const AVPacket* pkt) {
        const int sent = ffmpeg::lib().avcodec_send_packet(dec.get(), pkt);
        // A damaged packet is skipped as a player would; the end of the file is not.
        if (sent < 0 && sent != AVERROR_INVALIDDATA) return false;
        for (;;) {
            const int rc = ffmpeg::lib().avcodec_receive_frame(dec.get(), decoded.get());
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
            // Damaged data ends the work on this packet only; other errors end the export.
            if (rc < 0) return rc == AVERROR_INVALIDDATA;
            const bool ok = encodePicture(decoded.get());
            ffmpeg::lib().av_frame_unref(decoded.get());
            if (!ok) return false;
        }
    }

    bool run(std::string* error) {
        for (;;) {
            const int rc = ffmpeg::lib().av_read_frame(in.get(), packet.get());
            if (rc == AVERROR_EOF) break;
            if (rc < 0) return fail(error, "read: " + ffmpeg::errorText(rc));
            bool ok = true;
            if (packet->stream_index == videoIn) {
                ok = decode(packet.get());
            } else if (packet->stream_index == audioIn) {
                ffmpeg::lib().av_packet_rescale_ts(packet.get(), in->streams[audioIn]->time_base, audioOut->time_base);
                packet->stream_index = audioOut->index;
                packet->pos = -1;
                ok = ffmpeg::lib().av_interleaved_write_frame(out.get(), packet.get()) >= 0;
            }
            ffmpeg::lib().av_packet_unref(packet.get());
            if (!ok) return fail(error, "conversion failed");
        }
        // The order matters: the decoder's held pictures must reach the encoder before it is
        // drained, and the trailer comes after the last packet.
        if (!decode(nullptr)) return fail(error, "decoder failed at the end");
        if (frames == 0) return fail(error, "no picture in the movie");
        if (!encodeAndWrite(enc.get(), nullptr, out.get(), videoOut, encoded.get()))
            return fail(error, "encoder failed at the end");
        if (int e = ffmpeg::lib().av_write_trailer(out.get()); e < 0) return fail(error, "trailer: " + ffmpeg::errorText(e));
        out.reset();
        return true;
    }
};

}  // namespace

bool MovieExport::exportToMp4(const std::string& input, const std::string& output, std::string* error) {
    std::error_code ec;
    if (input.empty() || output.empty()) return fail(error, "no file");
    if (!ffmpeg::available()) return fail(error, kNoFfmpeg);
    // equivalent also catches one file reached by two names; the text comparison covers paths it
    // cannot examine.
    if (fs::equivalent(input, output, ec) || input == output) return fail(error, "the export would overwrite its input");
    const std::string temp = output + ".part";
    removeQuietly(temp);
    bool ok;
    {
        // The inner scope destroys the job, releasing its files before the temporary one is
        // removed or renamed.
        Export job;
        ok = job.openInput(input, error) && job.openOutput(temp, error) && job.run(error);
    }
    if (!ok) {
        removeQuietly(temp);
        return false;
    }
    return moveIntoPlace(temp, output, error);
}

}  // namespace kit
