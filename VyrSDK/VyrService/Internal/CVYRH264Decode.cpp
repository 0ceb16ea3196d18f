#include "VyrSDK/VyrService/Internal/CVYRH264Decode.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "platform/kit/ffmpeg/FfmpegLibrary.h"
#include "platform/kit/ffmpeg/YuvToBgra.h"

#include "VyrSDK/VyrService/CVyrCallBackManager.h"
#include "VyrSDK/VyrService/Internal/CVyrQueueData.h"
#include "VyrSDK/VyrService/Internal/FrameLineLog.h"
#include "VyrSDK/VyrService/Internal/Global.h"
#include "VyrSDK/VyrService/Internal/VyrPicturePool.h"
#include "VyrSDK/VyrService/Internal/VyrTime.h"
#include "platform/kit/runtime/Log.h"

namespace {
// How long an idle decode thread sleeps on the queue before it looks at its
// run flag again; a push wakes it at once.
constexpr int kIdleWaitMs = 20;

// The stream itself declares its picture size; a stream claiming a huge one
// is refused before the decoder sizes anything for it. The decoder calls this
// once the new size is known (set on the context) and before it allocates.
AVPixelFormat RefuseHugePictures(AVCodecContext* ctx, const AVPixelFormat* formats) {
    if (ctx->width > CVYRH264Decode::kMaxPictureSide || ctx->height > CVYRH264Decode::kMaxPictureSide ||
        ctx->coded_width > CVYRH264Decode::kMaxPictureSide + 16 ||
        ctx->coded_height > CVYRH264Decode::kMaxPictureSide + 16) {
        static FrameLineLog log("picture refused");
        log.Printf("picture %dx%d refused\n", ctx->width, ctx->height);
        return AV_PIX_FMT_NONE;
    }
    return kit::ffmpeg::lib().avcodec_default_get_format(ctx, formats);
}
}  // namespace

CVYRH264Decode::CVYRH264Decode(CVyrQueueData* queue, const std::atomic<int32_t>* fps)
    : m_pQueue(queue), m_pFps(fps) {}

CVYRH264Decode::~CVYRH264Decode() {
    Stop();
    FreeObjects(false);
}

bool CVYRH264Decode::StartDecode() {
    if (m_bStartDecode.load()) return true;
    m_nLastDecodeTime = 0;
    m_nPictures.store(0);
    m_bStartDecode.store(true);
    // A decoder that does not open leaves the thread showing nothing (it skips
    // every frame); the play manager tells the screen.
    const bool opened = InitH264();
    if (!opened) std::printf("Init H264 failed\n");
    if (!m_pThread) m_pThread = std::make_unique<CVyrThread>(&CVYRH264Decode::DecodeThreadProc, this);
    if (m_pThread->Start() != 0) m_bStartDecode.store(false);
    return opened;
}

bool CVYRH264Decode::InitH264() {
    // Objects left by a play that was never released would leak.
    FreeObjects(false);
    if (!kit::ffmpeg::available()) return false;
    m_pCodec = kit::ffmpeg::lib().avcodec_find_decoder(AV_CODEC_ID_H264);
    if (!m_pCodec) return false;
    m_pCodecCtx.reset(kit::ffmpeg::lib().avcodec_alloc_context3(m_pCodec));
    if (!m_pCodecCtx) return false;
    // One thread and low delay: each packet gives its picture at once instead
    // of after a frame-threading delay.
    m_pCodecCtx->thread_count = 1;
    m_pCodecCtx->flags |= AV_CODEC_FLAG_LOW_DELAY;
    // Pictures beyond the bound are bad frames: the size check refuses them
    // before any buffer is made for them, the format hook refuses a side past it.
    m_pCodecCtx->max_pixels = int64_t(kMaxPictureSide) * kMaxPictureSide;
    m_pCodecCtx->get_format = &RefuseHugePictures;
    // The decoder's own complaints come once per broken frame and a relay can
    // send any number of those: they go below the printed level, and a frame
    // that does not decode is logged here within a budget instead.
    m_pCodecCtx->log_level_offset = AV_LOG_DEBUG - AV_LOG_ERROR;
    if (kit::ffmpeg::lib().avcodec_open2(m_pCodecCtx.get(), m_pCodec, nullptr) < 0) {
        m_pCodecCtx.reset();
        return false;
    }
    m_pFrame.reset(kit::ffmpeg::lib().av_frame_alloc());
    m_pPacket.reset(kit::ffmpeg::lib().av_packet_alloc());
    if (!m_pFrame || !m_pPacket) {
        FreeObjects(false);
        return false;
    }
    std::printf("Init H264 success\n");
    return true;
}

bool CVYRH264Decode::Stop() {
    if (m_bStartDecode.load()) {
        m_bStartDecode.store(false);
        {
            std::lock_guard<std::mutex> lock(m_sleepMutex);
        }
        m_sleepCond.notify_all();
        m_pQueue->WakeWaiters();
        if (m_pThread) m_pThread->Join();
        std::printf("wait for decode FINISH .\n");
    }
    m_nWidth = 0;
    m_nHeight = 0;
    m_nPixelFormat = -1;
    m_bScalerReady = false;
    m_bWaitKeyFrame = true;
    m_pCallBack.store(nullptr);
    return true;
}

void CVYRH264Decode::ReleaseH264() { FreeObjects(true); }

void CVYRH264Decode::FreeObjects(bool verbose) {
    if (verbose) std::printf("enter CVYRH264Decode::ReleaseH264 \n");
    m_pFastBgra.reset();
    m_pSwsCtx.reset();
    if (verbose) std::printf("enter CVYRH264Decode::ReleaseH264 2\n");
    m_pCodecCtx.reset();
    m_pCodec = nullptr;
    if (verbose) std::printf("enter CVYRH264Decode::ReleaseH264 3\n");
    m_picture.reset();
    if (verbose) std::printf("enter CVYRH264Decode::ReleaseH264 4\n");
    m_pFrame.reset();
    m_pPacket.reset();
    m_bScalerReady = false;
    if (verbose) std::printf("Release H264 success\n");
}

void* CVYRH264Decode::DecodeThreadProc(void* self) {
    auto* d = static_cast<CVYRH264Decode*>(self);
    pthread_setname_np(pthread_self(), "vyr-decode");  // for profilers and the video benchmark
    d->m_nLastDecodeTime = 0;
    std::printf("enter h264 decode thread\n");
    while (d->m_bStartDecode.load()) {
        bool queueEmpty = false;
        if (!d->DecodeOneFrame(queueEmpty)) {
            if (queueEmpty) d->m_pQueue->WaitForFrame(kIdleWaitMs);
            continue;
        }
        // One packet normally gives one picture; should it give more, each is
        // paced and shown.
        do {
            uint64_t now = SteadyMs();
            if (d->m_nLastDecodeTime != 0) d->PaceDecode(static_cast<uint32_t>(now - d->m_nLastDecodeTime));
            d->m_nLastDecodeTime = SteadyMs();
            if (d->GetImage(d->m_image)) {
                if (CVyrCallBackManager* cb = d->m_pCallBack.load()) PostImage(cb, d->m_image);
                d->m_nPictures.fetch_add(1);
            }
            d->ReleaseCG();
        } while (d->m_bStartDecode.load() && d->ReceivePicture());
    }
    std::printf("decode frame stop\n");
    return nullptr;
}

bool CVYRH264Decode::DecodeOneFrame(bool& queueEmpty) {
    SVyrData& frame = m_frame;
    if (!m_pQueue->PopInto(frame)) {
        queueEmpty = true;
        return false;
    }
    if (m_bWaitKeyFrame) {
        if (frame.IsKeyFrame()) {
            m_bWaitKeyFrame = false;
        } else {
            static FrameLineLog log("not key frame");
            log.Printf("not key frame\n");
        }
    }
    Global::Instance()->SetFrameHeaders(frame.m_liveHeader, frame.m_historyHeader);
    // Frames before the first key frame never reach the decoder: it would only
    // turn them into broken pictures.
    if (!m_bStartDecode.load() || m_bWaitKeyFrame) return false;
    if (!m_pCodecCtx || !m_pFrame || !m_pPacket) return false;

    // No time stamps: the relay's order is the display order.
    m_pPacket->data = reinterpret_cast<uint8_t*>(frame.m_data.data());
    m_pPacket->size = static_cast<int>(frame.m_data.size());
    int r = kit::ffmpeg::lib().avcodec_send_packet(m_pCodecCtx.get(), m_pPacket.get());
    kit::ffmpeg::lib().av_packet_unref(m_pPacket.get());
    // Corrupt data is skipped; the decoder recovers at a later frame.
    if (r < 0 && r != AVERROR(EAGAIN)) {
        static FrameLineLog log("frame not decoded");
        log.Printf("frame of %zu bytes not decoded (%d)\n", frame.m_data.size(), r);
        return false;
    }
    return ReceivePicture();
}

bool CVYRH264Decode::ReceivePicture() {
    if (!m_pCodecCtx || !m_pFrame) return false;
    if (kit::ffmpeg::lib().avcodec_receive_frame(m_pCodecCtx.get(), m_pFrame.get()) < 0) return false;
    if (m_pFrame->width > kMaxPictureSide || m_pFrame->height > kMaxPictureSide) {
        kit::ffmpeg::lib().av_frame_unref(m_pFrame.get());
        return false;
    }
    // The converter is keyed on the decoded frame itself (size and pixel
    // format), so a format change can never feed it planes it was not built for.
    if (!m_bScalerReady || m_pFrame->width != m_nWidth || m_pFrame->height != m_nHeight ||
        m_pFrame->format != m_nPixelFormat) {
        kit::log("SetupScaler,content width=%d,height=%d\n", m_pFrame->width, m_pFrame->height);
        SetupScaler();
        kit::log("SetupScaler Finish");
    }
    return true;
}

void CVYRH264Decode::SetupScaler() {
    std::printf("SetupScaler Enter succeed\n");
    if (m_picture) {
        m_picture.reset();
        std::printf("free an alloced picture succeed\n");
    }
    m_pFastBgra.reset();
    m_pSwsCtx.reset();
    m_bScalerReady = false;
    m_nWidth = m_pFrame->width;
    m_nHeight = m_pFrame->height;
    m_nPixelFormat = m_pFrame->format;
    m_eOutFormat = Global::Instance()->PictureFormat();
    if (m_nWidth <= 0 || m_nHeight <= 0 || m_nPixelFormat < 0) return;
    // Same size, only the pixel format changes: straight to what the screen shows (BGRA's
    // fourth byte comes out opaque, which a display reading BGRX ignores).
    const AVPixelFormat out = m_eOutFormat == VyrPictureFormat::BGRX32 ? AV_PIX_FMT_BGRA : AV_PIX_FMT_RGB24;
    m_pSwsCtx.reset(kit::ffmpeg::lib().sws_getContext(m_nWidth, m_nHeight, static_cast<AVPixelFormat>(m_nPixelFormat), m_nWidth, m_nHeight,
                               out, SWS_FAST_BILINEAR, nullptr, nullptr, nullptr));
    // Not ready on failure: nothing is converted and nothing posted.
    if (!m_pSwsCtx) return;
    // The display's format from the decoder's usual one: the same bytes as the scaler's, sooner.
    if (out == AV_PIX_FMT_BGRA)
        m_pFastBgra = kit::ffmpeg::YuvToBgra::make(m_pSwsCtx.get(), m_nWidth, m_nHeight,
                                                   static_cast<AVPixelFormat>(m_nPixelFormat));
    std::printf("SetupScaler converts with %s\n", m_pFastBgra ? "the vector BGRA path" : "swscale");
    m_picture = std::make_shared<VyrPicturePool>(m_nWidth, m_nHeight, VyrPicture::BytesPerPixel(m_eOutFormat));
    m_bScalerReady = true;
}

uint32_t CVYRH264Decode::PaceInterval(int32_t fps, int32_t queueLength, int32_t queueSize) {
    int32_t f = fps <= 0 ? 15 : fps;
    // The fuller the queue, the faster the display, so a backlog drains; a
    // short queue slows it a little, which keeps a few frames in hand.
    struct Row {
        int32_t atLeast;
        int32_t change;
    };
    const Row rows[] = {{queueSize * 2 / 3, 30}, {queueSize / 2, 20}, {60, 15}, {50, 8}, {40, 6}, {35, 5}, {30, 4},
                        {20, 3}, {15, 2}, {8, 1}, {6, 0}, {4, -1}, {2, -2}, {0, -3}};
    for (const Row& row : rows) {
        if (queueLength >= row.atLeast) {
            f += row.change;
            break;
        }
    }
    if (f <= 0) f = 3;
    return static_cast<uint32_t>(1000 / f);
}

uint32_t CVYRH264Decode::PaceSleepMs(int32_t fps, int32_t queueLength, int32_t queueSize, uint32_t elapsedMs) {
    uint32_t interval = PaceInterval(fps, queueLength, queueSize);
    return interval - std::min(elapsedMs, interval);
}

void CVYRH264Decode::PaceDecode(uint32_t elapsedMs) {
    int32_t fps = m_pFps ? m_pFps->load() : 0;
    uint32_t sleep = PaceSleepMs(fps, m_pQueue->QLength(), m_pQueue->QSize(), elapsedMs);
    if (sleep == 0) return;
    // Interruptible, so that a stop does not wait out the interval.
    std::unique_lock<std::mutex> lock(m_sleepMutex);
    m_sleepCond.wait_for(lock, std::chrono::milliseconds(sleep), [this] { return !m_bStartDecode.load(); });
}

bool CVYRH264Decode::GetImage(VyrPicture& picture) {
    if (!m_pFrame || !m_bStartDecode.load()) {
        std::printf("image no frame \n");
        return false;
    }
    // A screen asked for another format since the scaler was made.
    if (m_bScalerReady && Global::Instance()->PictureFormat() != m_eOutFormat) SetupScaler();
    if (!m_pFrame->data[0] || !m_bScalerReady || !m_picture) return false;
    // The screen may keep a picture, so each one gets its own buffer (one it
    // gave back, when there is one) and the converter writes straight into it.
    std::shared_ptr<uint8_t> bytes = m_picture->Take();
    if (!bytes) return false;
    if (m_pFastBgra) {
        m_pFastBgra->convert(m_pFrame->data, m_pFrame->linesize, bytes.get(), m_picture->Stride());
    } else {
        uint8_t* dst[4] = {bytes.get(), nullptr, nullptr, nullptr};
        int dstStride[4] = {m_picture->Stride(), 0, 0, 0};
        kit::ffmpeg::lib().sws_scale(m_pSwsCtx.get(), m_pFrame->data, m_pFrame->linesize, 0, m_pFrame->height, dst,
                                     dstStride);
    }
    picture.m_nWidth = m_nWidth;
    picture.m_nHeight = m_nHeight;
    picture.m_nStride = m_picture->Stride();
    picture.m_eFormat = m_eOutFormat;
    picture.m_pBytes = std::move(bytes);
    return true;
}

void CVYRH264Decode::ReleaseCG() { m_image = VyrPicture{}; }
