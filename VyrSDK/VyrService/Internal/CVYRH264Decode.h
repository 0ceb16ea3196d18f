#pragma once
// Turns queued relay frames into pictures on the screen. While a play runs,
// the decode thread pops one frame at a time, waits for the first key frame,
// decodes H.264 with libavcodec, paces itself by the camera's frame rate and
// the queue's length, converts each picture with libswscale, in one pass, to
// the format the screens asked for (packed RGB24, or BGRX32, for which
// kit::ffmpeg::YuvToBgra writes the same bytes in half the time) and hands it
// to the play callback's second selector on the main thread,
// waiting until the screen has taken it. Every popped frame's headers are
// copied into Global, also while a key frame is awaited.
//
// Threads: the play thread calls StartDecode (which opens the decoder before
// the decode thread starts); the stop thread calls Stop and then ReleaseH264.
// Only the decode thread touches the FFmpeg objects while it runs. Stop waits
// for a picture being posted, so it must never run on the main thread.
//
// Latency: one packet is decoded as soon as it is popped (the stream has no
// B-frames and the decoder runs single-threaded with low delay, so each packet
// gives its picture at once); an idle decoder sleeps on the queue and wakes on
// the next push rather than polling.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "VyrSDK/VyrService/Internal/CVyrThread.h"
#include "VyrSDK/VyrService/Internal/SVyrData.h"
#include "VyrSDK/VyrService/VyrPicture.h"
#include "platform/kit/ffmpeg/FfmpegPointers.h"
#include "platform/kit/ffmpeg/YuvToBgra.h"

class CVyrCallBackManager;
class CVyrQueueData;
class VyrPicturePool;

class CVYRH264Decode {
public:
    // The largest picture side (width and height) decoded; larger pictures are
    // bad frames and skipped.
    static constexpr int kMaxPictureSide = 4096;
    // `fps` is the frame rate of the latest frame header (the play manager's
    // m_nFps, written by the receiver); null reads 0.
    explicit CVYRH264Decode(CVyrQueueData* queue, const std::atomic<int32_t>* fps = nullptr);
    ~CVYRH264Decode();
    CVYRH264Decode(const CVYRH264Decode&) = delete;
    CVYRH264Decode& operator=(const CVYRH264Decode&) = delete;

    // Once per play: opens the decoder and starts the decode thread. Nothing
    // when already decoding. False when the decoder cannot be opened (no
    // FFmpeg, no H.264 decoder): the thread then shows nothing.
    bool StartDecode();
    bool InitH264();
    // Ends and joins the decode thread; resets size, scaler and the key-frame
    // wait; forgets the callback.
    bool Stop();
    // Frees every FFmpeg object (the next StartDecode opens a fresh decoder).
    void ReleaseH264();

    void SetCallback(CVyrCallBackManager* callback) { m_pCallBack.store(callback); }
    bool IsDecoding() const { return m_bStartDecode.load(); }
    // Pictures handed to the screen since StartDecode.
    int64_t PicturesShown() const { return m_nPictures.load(); }

    // Pacing: the display interval in ms for a camera rate (<= 0: 15 fps) and
    // the queue's length and size, and the sleep that holds it after
    // `elapsedMs` since the last picture.
    static uint32_t PaceInterval(int32_t fps, int32_t queueLength, int32_t queueSize);
    static uint32_t PaceSleepMs(int32_t fps, int32_t queueLength, int32_t queueSize, uint32_t elapsedMs);

private:
    static void* DecodeThreadProc(void* self);
    // Pops and decodes one frame; true when it gave a picture. `queueEmpty`
    // tells the thread to wait for the next push.
    bool DecodeOneFrame(bool& queueEmpty);
    // The next picture the decoder holds for the packet last sent.
    bool ReceivePicture();
    void SetupScaler();
    void PaceDecode(uint32_t elapsedMs);
    bool GetImage(VyrPicture& picture);
    void ReleaseCG();
    void FreeObjects(bool verbose);

    VyrPicture m_image;  // the picture being posted, released after each pass
    SVyrData m_frame;    // the frame being decoded; its buffer goes back to the queue with the next
    std::unique_ptr<CVyrThread> m_pThread;
    std::atomic<bool> m_bStartDecode{false};
    uint64_t m_nLastDecodeTime = 0;  // monotonic ms of the last picture, 0 before the first
    std::atomic<CVyrCallBackManager*> m_pCallBack{nullptr};
    CVyrQueueData* m_pQueue;
    const std::atomic<int32_t>* m_pFps;

    // Each FFmpeg object is freed by its owner (ReleaseH264 lets them go in a fixed order).
    const AVCodec* m_pCodec = nullptr;
    kit::ffmpeg::CodecPtr m_pCodecCtx;
    kit::ffmpeg::FramePtr m_pFrame;
    kit::ffmpeg::PacketPtr m_pPacket;
    std::shared_ptr<VyrPicturePool> m_picture;  // buffers of the current size and format
    kit::ffmpeg::SwsPtr m_pSwsCtx;
    std::unique_ptr<kit::ffmpeg::YuvToBgra> m_pFastBgra;  // the scaler's BGRA conversion, where it agrees
    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
    int32_t m_nPixelFormat = -1;
    VyrPictureFormat m_eOutFormat = VyrPictureFormat::RGB24;  // what the scaler writes
    bool m_bScalerReady = false;
    bool m_bWaitKeyFrame = true;

    std::atomic<int64_t> m_nPictures{0};
    std::mutex m_sleepMutex;
    std::condition_variable m_sleepCond;
};
