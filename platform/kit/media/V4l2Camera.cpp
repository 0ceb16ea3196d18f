// A V4L2 webcam read through FFmpeg's device input (libavdevice), decoded
// (raw or MJPEG, whatever the camera offers) and converted to RGBA.
//
// libavdevice is loaded when a camera first opens, not linked: it brings in
// some fifty libraries of its own (filters, speech, audio servers), whose
// loading would add a fifth of a second to every start of the application.
#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/kit/media/CameraDevice.h"
#include "platform/kit/media/FfmpegMovie.h"
#include "platform/kit/media/TestPatternCamera.h"

extern "C" {
#include <libavdevice/version_major.h>
#include <libavutil/imgutils.h>
}

namespace kit {

namespace {

// FFmpeg's device inputs registered, from libavdevice loaded on first use; false when it cannot
// be loaded (then no device input is there).
bool registerDeviceInputs() {
    static const bool registered = [] {
        const std::string name = "libavdevice.so." + std::to_string(LIBAVDEVICE_VERSION_MAJOR);
        void* library = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
        auto registerAll = library ? reinterpret_cast<void (*)()>(dlsym(library, "avdevice_register_all")) : nullptr;
        if (!registerAll) return false;
        registerAll();  // the library stays loaded: FFmpeg keeps its inputs
        return true;
    }();
    return registered;
}

// Pictures larger than this on a side are refused: a camera reporting a
// nonsense size must not make us allocate gigabytes.
constexpr int kMaxCameraEdge = 8192;

class V4l2Camera : public CameraDevice {
public:
    std::string name() const override { return path_; }
    bool failed() const override { return failed_; }

    static std::unique_ptr<CameraDevice> open(const std::string& path, std::string* error) {
        auto fail = [&](const std::string& why) -> std::unique_ptr<CameraDevice> {
            if (error) *error = path + ": " + why;
            return nullptr;
        };
        if (!ffmpeg::available()) return fail("FFmpeg cannot be loaded");
        if (!registerDeviceInputs()) return fail("FFmpeg's device inputs (libavdevice) cannot be loaded");
        const AVInputFormat* input = ffmpeg::lib().av_find_input_format("video4linux2");
        if (!input) return fail("FFmpeg has no video4linux2 input");
        auto cam = std::unique_ptr<V4l2Camera>(new V4l2Camera(path));
        AVFormatContext* raw = ffmpeg::lib().avformat_alloc_context();
        if (!raw) return fail("out of memory");
        // Opening and reading give up when the capture thread is told to stop.
        raw->interrupt_callback.callback = &V4l2Camera::interrupted;
        raw->interrupt_callback.opaque = cam.get();
        AVDictionary* options = nullptr;
        ffmpeg::lib().av_dict_set(&options, "framerate", "15", 0);
        const int opened = ffmpeg::lib().avformat_open_input(&raw, path.c_str(), input, &options);
        ffmpeg::lib().av_dict_free(&options);
        if (opened < 0) return fail(ffmpeg::errorText(opened));  // raw is freed on failure
        cam->format_.reset(raw);
        if (int r = ffmpeg::lib().avformat_find_stream_info(raw, nullptr); r < 0) return fail(ffmpeg::errorText(r));
        const AVCodec* codec = nullptr;
        cam->stream_ = ffmpeg::lib().av_find_best_stream(raw, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
        if (cam->stream_ < 0 || !codec) return fail("no video stream");
        cam->codec_.reset(ffmpeg::lib().avcodec_alloc_context3(codec));
        if (!cam->codec_) return fail("out of memory");
        if (int r = ffmpeg::lib().avcodec_parameters_to_context(cam->codec_.get(), raw->streams[cam->stream_]->codecpar); r < 0)
            return fail(ffmpeg::errorText(r));
        if (int r = ffmpeg::lib().avcodec_open2(cam->codec_.get(), codec, nullptr); r < 0) return fail(ffmpeg::errorText(r));
        cam->packet_.reset(ffmpeg::lib().av_packet_alloc());
        cam->frame_.reset(ffmpeg::lib().av_frame_alloc());
        if (!cam->packet_ || !cam->frame_) return fail("out of memory");
        return cam;
    }

    std::optional<CameraFrame> readFrame(const std::atomic<bool>& stop) override {
        stop_ = &stop;
        // A few packets may go by before the decoder gives a picture (MJPEG
        // gives one per packet; raw video too). A lost packet is skipped.
        for (int attempt = 0; attempt < 30 && !stop.load(); ++attempt) {
            const int r = ffmpeg::lib().av_read_frame(format_.get(), packet_.get());
            if (r == AVERROR(EAGAIN)) continue;
            if (r < 0) {
                if (!stop.load()) failed_ = true;
                return std::nullopt;
            }
            std::unique_ptr<AVPacket, void (*)(AVPacket*)> unref(packet_.get(), ffmpeg::lib().av_packet_unref);
            if (packet_->stream_index != stream_) continue;
            if (ffmpeg::lib().avcodec_send_packet(codec_.get(), packet_.get()) < 0) continue;
            if (ffmpeg::lib().avcodec_receive_frame(codec_.get(), frame_.get()) < 0) continue;
            auto picture = convert();
            ffmpeg::lib().av_frame_unref(frame_.get());
            if (picture) return picture;
        }
        return std::nullopt;
    }

private:
    explicit V4l2Camera(std::string path) : path_(std::move(path)) {}

    static int interrupted(void* opaque) {
        auto* self = static_cast<V4l2Camera*>(opaque);
        return self->stop_ && self->stop_->load() ? 1 : 0;
    }

    std::optional<CameraFrame> convert() {
        const int w = frame_->width, h = frame_->height;
        if (w <= 0 || h <= 0 || w > kMaxCameraEdge || h > kMaxCameraEdge) return std::nullopt;
        scaler_.reset(ffmpeg::lib().sws_getCachedContext(scaler_.release(), w, h, static_cast<AVPixelFormat>(frame_->format), w, h,
                                           AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr));
        if (!scaler_) return std::nullopt;
        CameraFrame out;
        out.width = w;
        out.height = h;
        out.sequence = sequence_++;
        out.rgba.resize(static_cast<size_t>(w) * h * 4);
        uint8_t* dst[4] = {out.rgba.data(), nullptr, nullptr, nullptr};
        int dstStride[4] = {w * 4, 0, 0, 0};
        if (ffmpeg::lib().sws_scale(scaler_.get(), frame_->data, frame_->linesize, 0, h, dst, dstStride) != h) return std::nullopt;
        return out;
    }

    std::string path_;
    ffmpeg::FormatPtr format_;
    ffmpeg::CodecPtr codec_;
    ffmpeg::PacketPtr packet_;
    ffmpeg::FramePtr frame_;
    ffmpeg::SwsPtr scaler_;
    int stream_ = -1;
    uint64_t sequence_ = 0;
    bool failed_ = false;
    const std::atomic<bool>* stop_ = nullptr;
};

bool isCharacterDevice(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

}  // namespace

std::unique_ptr<CameraDevice> CameraDevice::openV4l2(const std::string& path, std::string* error) {
    if (!isCharacterDevice(path)) {
        if (error) *error = path + ": no such video device";
        return nullptr;
    }
    return V4l2Camera::open(path, error);
}

bool CameraDevice::isOffered() {
    const char* env = std::getenv("VYR_CAMERA");
    return !env || std::string(env) != "none";
}

std::unique_ptr<CameraDevice> CameraDevice::defaultDevice(std::string* error) {
    const char* env = std::getenv("VYR_CAMERA");
    const std::string choice = env ? env : "";
    if (choice == "none") {
        if (error) *error = "no camera (VYR_CAMERA=none)";
        return nullptr;
    }
    if (choice == "test") return std::make_unique<TestPatternCamera>();
    for (const char* prefix : {"test:", "still:"}) {
        const std::string p = prefix;
        if (choice.rfind(p, 0) != 0) continue;
        TestPatternCamera::Options options;
        options.text = choice.substr(p.size());
        options.moving = p == "test:";
        return std::make_unique<TestPatternCamera>(options);
    }
    if (!choice.empty()) return openV4l2(choice, error);
    for (int i = 0; i < 8; ++i) {
        const std::string path = "/dev/video" + std::to_string(i);
        if (!isCharacterDevice(path)) continue;
        if (auto cam = openV4l2(path, nullptr)) return cam;
    }
    return std::make_unique<TestPatternCamera>();
}

}  // namespace kit
