/*
 * Builds test media: an RGBA gradient in memory, and an MP4 file whose frames are drawn, encoded
 * as MPEG-4 and muxed with FFmpeg. The video is made in a fixed order: encoder and stream, file,
 * header, frames, flush, trailer. If the encoder, the file or the header fails, no frames and no
 * trailer are written.
 */
#include "tests/support/media/MediaFixtures.h"

#include "platform/kit/ffmpeg/FfmpegPointers.h"

namespace im::test {

Picture makePicture(int width, int height) {
    Picture p;
    p.width = width;
    p.height = height;
    p.rgba.resize(size_t(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* px = &p.rgba[(size_t(y) * width + x) * 4];
            // Red runs from 0 to 255 left to right, green top to bottom: with width 5, x = 2 gives
            // 2 * 255 / 4 = 127 and x = 4 gives 255. The max keeps a one-pixel side from dividing
            // by zero.
            px[0] = uint8_t(x * 255 / std::max(1, width - 1));
            px[1] = uint8_t(y * 255 / std::max(1, height - 1));
            px[2] = 128;
            px[3] = 255;
        }
    return p;
}

bool writeTestVideo(const std::string& path, int width, int height, int frames) {
    const kit::ffmpeg::Library& ff = kit::ffmpeg::lib();
    const AVCodec* codec = ff.avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (!codec) return false;
    AVFormatContext* raw = nullptr;
    if (ff.avformat_alloc_output_context2(&raw, nullptr, "mp4", path.c_str()) < 0) return false;
    kit::ffmpeg::OutputPtr fmt(raw);
    AVStream* st = ff.avformat_new_stream(fmt.get(), nullptr);
    kit::ffmpeg::CodecPtr ctx(ff.avcodec_alloc_context3(codec));
    ctx->width = width;
    ctx->height = height;
    ctx->time_base = AVRational{1, 10};
    ctx->framerate = AVRational{10, 1};
    ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    ctx->gop_size = 10;
    // MP4 keeps the codec's setup data in the file's header rather than in the packets, so the
    // encoder must know this before it is opened.
    if (fmt->oformat->flags & AVFMT_GLOBALHEADER) ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    bool ok = ff.avcodec_open2(ctx.get(), codec, nullptr) >= 0 &&
              ff.avcodec_parameters_from_context(st->codecpar, ctx.get()) >= 0;
    st->time_base = ctx->time_base;
    ok = ok && ff.avio_open(&fmt->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 &&
         ff.avformat_write_header(fmt.get(), nullptr) >= 0;
    kit::ffmpeg::FramePtr frame(ff.av_frame_alloc());
    kit::ffmpeg::PacketPtr pkt(ff.av_packet_alloc());
    if (ok) {
        frame->format = ctx->pix_fmt;
        frame->width = width;
        frame->height = height;
        ff.av_frame_get_buffer(frame.get(), 0);
        auto drain = [&] {
            while (ff.avcodec_receive_packet(ctx.get(), pkt.get()) == 0) {
                ff.av_packet_rescale_ts(pkt.get(), ctx->time_base, st->time_base);
                pkt->stream_index = st->index;
                ff.av_interleaved_write_frame(fmt.get(), pkt.get());
            }
        };
        for (int i = 0; i < frames; ++i) {
            ff.av_frame_make_writable(frame.get());
            // Rows are linesize apart, which may be more than width. Brightness wraps at 256: x =
            // 200, y = 100, i = 2 gives 306, stored as 50.
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) frame->data[0][y * frame->linesize[0] + x] = uint8_t(x + y + i * 3);
            for (int y = 0; y < height / 2; ++y)
                for (int x = 0; x < width / 2; ++x) {
                    frame->data[1][y * frame->linesize[1] + x] = 128;
                    frame->data[2][y * frame->linesize[2] + x] = 64;
                }
            frame->pts = i;
            ff.avcodec_send_frame(ctx.get(), frame.get());
            drain();
        }
        // A null frame tells the encoder to hand over what it still holds; without it the last
        // packets could be lost.
        ff.avcodec_send_frame(ctx.get(), nullptr);
        drain();
        ff.av_write_trailer(fmt.get());
    }
    return ok;
}

}  // namespace im::test
