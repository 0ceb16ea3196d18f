// vyr-bench-video: plays a 1920x1080 25 fps H.264 stream from the relay
// simulator through the client's whole path (relay receiver, frame queue,
// decoder, conversion to the display's BGRX as the live view asks, picture on the
// main loop) and, at the same time, decodes and converts the same frames to the
// same format with bare libavcodec + libswscale at the same pace, and prints:
//   - CPU milliseconds per frame of both, and of the same bare decoder taking
//     the same frames back to back on one thread (the flat-out floor, measured
//     once the play is over), and the ratios;
//   - the latency from the relay's send to the picture on the main loop
//     (median and 99th percentile; most of it is the pacing queue's hold, a
//     few frames of the stream's period), next to the bare decode-and-convert
//     time;
//   - the peak resident memory of the client path.
//
//   vyr-bench-video [--seconds N]     (measured play time, 10 s by default)
//
// Three processes, so that each CPU and memory figure counts one path only:
// the relay (it encodes as it sends), the bare decoder (it encodes the same
// stream again before the measurement; libx264 single-threaded is
// deterministic, and the frame sizes are checked against the headers the client
// saw) and this one, the client. Both paths measure the frames from the key
// frame at 2 s on, over the same wall-clock window, so both see the same
// machine. The SDK's console log goes to standard error; the figures to
// standard output.
#include <dirent.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "VyrSDK/VyrService/Internal/CVyrPlayManager.h"
#include "bench/BenchRelay.h"
#include "bench/BenchSupport.h"
#include "VyrSDK/VyrService/Internal/CVyrQueueData.h"
#include "VyrSDK/VyrService/Internal/PlaySession.h"
#include "VyrSDK/VyrService/VyrPicture.h"
#include "VyrSDK/VyrService/VyrSdkApi.h"
#include "platform/kit/ffmpeg/FfmpegPointers.h"
#include "platform/kit/runtime/RunLoop.h"
#include "sim/relay/H264Encoder.h"
#include "sim/relay/RelayServer.h"
#include "sim/relay/RelayWire.h"
#include "sim/relay/TestPicture.h"

namespace {

using bench::BenchStream;
using bench::Child;
using bench::CpuMs;
using bench::Percentile;
using bench::PeakResidentMiB;
using bench::ReadAll;
using bench::RelayMain;
using bench::WriteAll;

FILE* out = stdout;

// The measured frames begin at this key frame (2 s into the stream), once the
// client's queue has settled.
constexpr uint32_t kFirstMeasured = 50;

// Bare libavcodec + libswscale, called as the client calls them (through the
// loaded libraries' functions) and opened as the client opens its decoder (one
// thread, low delay), converting each picture to what the live view shows (32-bit
// BGRA, whose fourth byte the display ignores) into one buffer.
class BareDecoder {
public:
    bool open() {
        if (!kit::ffmpeg::available()) return false;
        const kit::ffmpeg::Library& ff = kit::ffmpeg::lib();
        const AVCodec* codec = ff.avcodec_find_decoder(AV_CODEC_ID_H264);
        if (codec) ctx_.reset(ff.avcodec_alloc_context3(codec));
        if (!ctx_) return false;
        ctx_->thread_count = 1;
        ctx_->flags |= AV_CODEC_FLAG_LOW_DELAY;
        frame_.reset(ff.av_frame_alloc());
        packet_.reset(ff.av_packet_alloc());
        return ff.avcodec_open2(ctx_.get(), codec, nullptr) >= 0 && frame_ && packet_;
    }
    // Decodes one unit and converts the picture it gives (low delay: at once); false on a failure.
    bool decode(std::string& unit) {
        const kit::ffmpeg::Library& ff = kit::ffmpeg::lib();
        packet_->data = reinterpret_cast<uint8_t*>(unit.data());
        packet_->size = int(unit.size());
        if (ff.avcodec_send_packet(ctx_.get(), packet_.get()) < 0) return true;  // skipped, as the client does
        while (ff.avcodec_receive_frame(ctx_.get(), frame_.get()) == 0) {
            sws_.reset(ff.sws_getCachedContext(sws_.release(), frame_->width, frame_->height,
                                               AVPixelFormat(frame_->format), frame_->width, frame_->height,
                                               AV_PIX_FMT_BGRA, SWS_FAST_BILINEAR, nullptr, nullptr, nullptr));
            if (!pixels_) {
                pixelsStride_ = (frame_->width * 4 + 63) / 64 * 64;
                pixels_.reset(static_cast<uint8_t*>(ff.av_malloc(size_t(pixelsStride_) * size_t(frame_->height) + 64)));
            }
            if (!sws_ || !pixels_) return false;
            uint8_t* dst[4] = {pixels_.get(), nullptr, nullptr, nullptr};
            int dstStride[4] = {pixelsStride_, 0, 0, 0};
            ff.sws_scale(sws_.get(), frame_->data, frame_->linesize, 0, frame_->height, dst, dstStride);
            ++converted;
        }
        return true;
    }
    int converted = 0;

private:
    kit::ffmpeg::CodecPtr ctx_;
    kit::ffmpeg::FramePtr frame_;
    kit::ffmpeg::PacketPtr packet_;
    kit::ffmpeg::SwsPtr sws_;
    kit::ffmpeg::BytesPtr pixels_;
    int pixelsStride_ = 0;
};

// The flat-out floor: the same units decoded and converted back to back on one thread, as a
// single-threaded command-line decode to the display's pixels would; the median CPU
// milliseconds per frame of the passes (0 on a failure).
double FlatOutMsPerFrame(std::vector<std::string>& units, int passes) {
    // One decoder for every pass, warmed by a pass that does not count (its buffers are made
    // then); each pass begins at a key frame.
    BareDecoder d;
    if (!d.open()) return 0;
    std::vector<double> perFrame;
    for (int pass = 0; pass <= passes; ++pass) {
        const int before = d.converted;
        const double cpu0 = CpuMs();
        for (std::string& unit : units)
            if (!d.decode(unit)) return 0;
        const double cpu1 = CpuMs();
        if (d.converted == before) return 0;
        if (pass > 0) perFrame.push_back((cpu1 - cpu0) / (d.converted - before));
    }
    return bench::median(perFrame);
}

// The bare path: encodes the stream, decodes it once (as the client's decoder
// has decoded the frames before the measured ones), says "ready", waits for
// "go", then decodes and converts frames kFirstMeasured.. at the stream's pace; waits for
// the parent's "flat out" (once the client and the relay are done) and
// decodes the same frames back to back; sends back "pacedCpuMsPerFrame
// medianWallMs frames flatOutCpuMsPerFrame" and the KB figure of every frame.
int BareMain(int fromParent, int toParent, int frames) {
    sim::RelayStream stream = BenchStream();
    sim::EncoderSettings settings;
    settings.width = stream.width;
    settings.height = stream.height;
    settings.fps = stream.fps;
    settings.keyInterval = stream.keyInterval;
    settings.crf = stream.crf;
    sim::H264Encoder encoder;
    if (!encoder.open(settings)) return 1;
    sim::TestPicture picture(stream.label(), stream.width, stream.height);
    std::vector<std::string> units;
    for (uint32_t n = 0; n < kFirstMeasured + uint32_t(frames); ++n) {
        std::string unit;
        bool key = false;
        if (!encoder.encode(picture, n, unit, key)) return 1;
        if (n >= kFirstMeasured) units.push_back(std::move(unit));
    }
    encoder.close();

    // Warmed as the client's decoder is by the frames before the measured ones: its buffers are
    // made before the measurement, not during it.
    BareDecoder paced;
    if (!paced.open()) return 1;
    for (std::string& unit : units)
        if (!paced.decode(unit)) return 1;
    paced.converted = 0;
    if (!WriteAll(toParent, "ready\n")) return 1;
    char go;
    if (read(fromParent, &go, 1) != 1) return 1;

    std::vector<double> wall;
    const auto period = std::chrono::microseconds(1000000 / stream.fps);
    auto next = std::chrono::steady_clock::now();
    double cpu0 = CpuMs();
    for (std::string& unit : units) {
        std::this_thread::sleep_until(next);
        next += period;
        auto t0 = std::chrono::steady_clock::now();
        if (!paced.decode(unit)) return 1;
        wall.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    double cpu1 = CpuMs();
    const int converted = paced.converted;
    char flat;
    if (read(fromParent, &flat, 1) != 1) return 1;
    const double flatOut = FlatOutMsPerFrame(units, 5);
    std::ostringstream report;
    report << (converted > 0 ? (cpu1 - cpu0) / converted : 0) << " " << Percentile(wall, 0.5) << " " << converted
           << " " << flatOut;
    for (const std::string& unit : units) report << " " << (unit.size() + 1023) / 1024;
    report << "\n";
    return WriteAll(toParent, report.str()) ? 0 : 1;
}

// Each thread's CPU milliseconds so far, by thread id, with its name.
struct ThreadCpu {
    std::string name;
    double ms = 0;
};
std::map<int, ThreadCpu> ThreadsCpu() {
    std::map<int, ThreadCpu> threads;
    DIR* dir = opendir("/proc/self/task");
    if (!dir) return threads;
    while (dirent* e = readdir(dir)) {
        const int tid = std::atoi(e->d_name);
        if (tid <= 0) continue;
        const std::string base = std::string("/proc/self/task/") + e->d_name;
        ThreadCpu t;
        if (FILE* f = std::fopen((base + "/schedstat").c_str(), "r")) {
            unsigned long long ns = 0;
            if (std::fscanf(f, "%llu", &ns) == 1) t.ms = double(ns) / 1e6;
            std::fclose(f);
        }
        if (FILE* f = std::fopen((base + "/comm").c_str(), "r")) {
            char name[64] = {};
            if (std::fgets(name, sizeof name, f)) t.name = name;
            std::fclose(f);
            while (!t.name.empty() && t.name.back() == '\n') t.name.pop_back();
        }
        if (tid == getpid()) t.name = "main";
        threads[tid] = t;
    }
    closedir(dir);
    return threads;
}

// Resident memory now (the peak is getrusage's).
double ResidentMiB() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

struct ClientFigures {
    int pictures = 0;
    double cpuMsPerFrame = 0;
    std::vector<double> latencyMs;
    double meanQueued = 0;
    double meanLatencyMs = 0;
    double startMiB = 0;  // resident when the play starts
    double peakMiB = 0;
    std::vector<int> dataFigures;  // by sequence - kFirstMeasured; -1 when not shown
    // CPU per picture of each thread that took a share of it, by name, largest first.
    std::vector<std::pair<std::string, double>> threadMsPerFrame;
};

// Plays the relay's stream; `go` runs on the main thread when the first
// measured frame is shown.
bool RunClient(uint16_t port, int frames, const std::function<void()>& go, ClientFigures& f) {
    kit::RunLoop& loop = kit::RunLoop::main();
    VyrNetTreeSXT camera;
    camera.m_strCameraId = BenchStream().cameraId;
    camera.m_strCameraName = BenchStream().name;
    camera.m_strTranspondIP = "127.0.0.1";
    camera.m_nTranspondPort = port;
    camera.m_nActive = 1;

    const uint32_t end = kFirstMeasured + uint32_t(frames);
    f.dataFigures.assign(size_t(frames), -1);
    CVyrPlayManager* manager = CVyrPlayManager::GetInstance();
    bool done = false;
    double cpu0 = 0, cpu1 = 0;
    std::map<int, ThreadCpu> threads0, threads1;
    double queuedSum = 0;
    std::atomic<int> failures{0};
    CVyrCallBackManager record(
        nullptr,
        CVyrCallBackManager::ParamSelector([&](std::shared_ptr<NSImageParam>, int code) {
            if (code != -2) return;
            failures.fetch_add(1);
            loop.post([&] { loop.quit(); });
        }),
        CVyrCallBackManager::PictureSelector([&](const VyrPicture&) {
            uint32_t now = sim::RelayWire::steadyMicros();
            FrameHeader h = SdkGetFrameInfo();  // the header of the frame being shown
            uint32_t sequence = h.Word(4);
            if (done || sequence < kFirstMeasured) return;
            if (sequence >= end) {
                cpu1 = CpuMs();
                threads1 = ThreadsCpu();
                done = true;
                loop.quit();
                return;
            }
            if (f.pictures == 0) {
                threads0 = ThreadsCpu();
                cpu0 = CpuMs();
                go();
            }
            f.latencyMs.push_back(double(uint32_t(now - h.Word(8))) / 1000.0);
            f.dataFigures[sequence - kFirstMeasured] = h.DataFigure();
            queuedSum += manager->Session()->GetReport().queueLength;
            ++f.pictures;
        }));

    f.startMiB = ResidentMiB();
    SdkSetPictureFormat(VyrPictureFormat::BGRX32);  // as the live view asks
    SdkStartMonitoring(camera, false, &record);
    // The loop sleeps until there is work (a picture), as an application's
    // would, instead of polling a condition.
    kit::CancelToken timeout = loop.after(double(end) / BenchStream().fps + 20, [&] { loop.quit(); });
    loop.run();
    timeout.cancel();
    bool ok = done;
    if (ok && f.pictures > 1) {
        // Per picture: the CPU from the first measured picture to the one after the last.
        f.cpuMsPerFrame = (cpu1 - cpu0) / f.pictures;
        f.meanQueued = queuedSum / f.pictures;
        double sum = 0;
        for (double l : f.latencyMs) sum += l;
        f.meanLatencyMs = f.latencyMs.empty() ? 0 : sum / double(f.latencyMs.size());
        for (const auto& [tid, t] : threads1) {
            auto before = threads0.find(tid);
            const double ms = (t.ms - (before == threads0.end() ? 0 : before->second.ms)) / f.pictures;
            if (ms >= 0.005) f.threadMsPerFrame.emplace_back(t.name, ms);
        }
        std::sort(f.threadMsPerFrame.begin(), f.threadMsPerFrame.end(),
                  [](const auto& a, const auto& b) { return a.second > b.second; });
    }
    f.peakMiB = PeakResidentMiB();
    bool stopped = false;
    CVyrCallBackManager stopRecord(nullptr, CVyrCallBackManager::StopSelector([&] { stopped = true; }));
    SdkStopPlayVideo(&stopRecord);
    loop.runUntil([&] { return stopped; }, 30);
    return ok && stopped && f.pictures > 1;
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = bench::ParseSeconds(
        argc, argv, "vyr-bench-video",
        "Plays a 1920x1080 25 fps H.264 stream from the relay simulator through the client's live-video path and\n"
        "prints its CPU per frame beside bare libavcodec + libswscale decoding the same frames at the same pace and\n"
        "back to back, the latency from the relay's send to the picture (mostly the pacing queue's hold), and the\n"
        "memory grown while playing.");
    const int frames = seconds * BenchStream().fps;

    // The other processes before any thread exists here.
    Child bare, relay;
    if (!bare.start([frames](int in, int up) { return BareMain(in, up, frames); }) ||
        !relay.start([](int in, int up) { return RelayMain(in, up); })) {
        std::fprintf(stderr, "vyr-bench-video: cannot start the helper processes\n");
        return 2;
    }
    uint16_t port = 0;
    bool relayUp = read(relay.fromChild, &port, sizeof port) == sizeof port && port != 0;
    char ready[6] = {};
    bool bareUp = read(bare.fromChild, ready, sizeof ready) == sizeof ready;
    if (!relayUp || !bareUp) {
        std::fprintf(stderr, "vyr-bench-video: the relay or the bare decoder did not start\n");
        bare.finish();
        relay.finish();
        return 2;
    }

    out = bench::FiguresToStdoutLogToStderr();

    kit::RunLoop::main().bindToCurrentThread();
    ClientFigures client;
    bool clientOk = RunClient(port, frames, [&] { (void)!write(bare.toChild, "g", 1); }, client);
    relay.finish();
    // The flat-out floor runs alone, once the client and the relay are done.
    if (clientOk) (void)!write(bare.toChild, "f", 1);
    std::string bareReport = clientOk ? ReadAll(bare.fromChild) : std::string();
    bare.finish();
    kit::RunLoop::main().shutdown();
    if (!clientOk) {
        std::fprintf(stderr, "vyr-bench-video: the play did not show the stream\n");
        return 3;
    }
    std::istringstream in(bareReport);
    double bareCpu = 0, bareWall = 0, flatCpu = 0;
    int bareFrames = 0;
    if (!(in >> bareCpu >> bareWall >> bareFrames >> flatCpu) || bareFrames <= 0 || flatCpu <= 0) {
        std::fprintf(stderr, "vyr-bench-video: bare decoding failed\n");
        return 3;
    }
    int compared = 0, matching = 0, largestKb = 0;
    for (int i = 0, kb; i < frames && in >> kb; ++i) {
        largestKb = std::max(largestKb, kb);
        if (client.dataFigures[size_t(i)] < 0) continue;
        ++compared;
        matching += client.dataFigures[size_t(i)] == kb;
    }

    std::fprintf(out, "Live video path: 1920x1080 H.264 at 25 fps from the relay simulator, frames %u to %u\n",
                 kFirstMeasured, kFirstMeasured + unsigned(frames) - 1);
    std::fprintf(out, "  client path (receiver, queue, decoder, BGRX, main loop): %5.2f ms CPU per frame (%d pictures)\n",
                 client.cpuMsPerFrame, client.pictures);
    std::fprintf(out, "  bare libavcodec + libswscale, same frames, same pace:   %6.2f ms CPU per frame (%d frames)\n",
                 bareCpu, bareFrames);
    std::fprintf(out, "    by thread:");
    for (const auto& [name, ms] : client.threadMsPerFrame) std::fprintf(out, " %s %.2f", name.c_str(), ms);
    std::fprintf(out, " ms\n");
    std::fprintf(out, "  bare, same frames back to back (flat out, one thread):   %6.2f ms CPU per frame (median of 5 passes)\n",
                 flatCpu);
    std::fprintf(out, "  ratio client / paced bare: %.3f; client / flat out: %.3f; paced bare / flat out: %.3f\n",
                 client.cpuMsPerFrame / bareCpu, client.cpuMsPerFrame / flatCpu, bareCpu / flatCpu);
    std::fprintf(out, "  latency, relay send to picture on the main loop: median %.1f ms, 99th percentile %.1f ms "
                      "(nearly all of it the pacing queue's hold, below)\n",
                 Percentile(client.latencyMs, 0.5), Percentile(client.latencyMs, 0.99));
    std::fprintf(out, "  bare decode + convert time per frame (wall): median %.1f ms\n", bareWall);
    std::fprintf(out, "  frames waiting in the client's queue when a picture is shown: %.1f on average\n",
                 client.meanQueued);
    std::fprintf(out, "  peak resident memory of the client process: %.1f MiB\n", client.peakMiB);
    std::fprintf(out, "  same frames: %d of %d sizes match the headers the client saw\n", matching, compared);
    // What the queue holds back: the frames that arrived after a picture's frame, still waiting
    // when it is shown, came one period apart, and the frame itself came on average half a
    // period into its own (an estimate, good to a few milliseconds). The rest of the latency is
    // what the client adds.
    const double period = 1000.0 / BenchStream().fps;
    const double held = (client.meanQueued + 0.5) * period;
    const double added = client.meanLatencyMs - held;
    std::fprintf(out, "  latency added beyond the queue's hold (mean %.1f ms - (%.1f frames + 0.5) x %.0f ms): %.1f ms, "
                      "bound: bare decode %.1f ms + 2 ms\n",
                 client.meanLatencyMs, client.meanQueued, period, added, bareWall);
    // Memory: the queue's slots full of the largest frame, and a few pictures.
    const int slots = CVyrQueueData::kDefaultSize;
    const double pictureMiB = double(BenchStream().width) * BenchStream().height * 4 / (1024.0 * 1024.0);
    const double bound = slots * largestKb / 1024.0 + 4 * pictureMiB;
    const double grown = client.peakMiB - client.startMiB;
    std::fprintf(out, "  memory grown while playing: %.1f MiB (resident %.1f -> peak %.1f); bound: %d slots x %d KB + 4 pictures = %.1f MiB\n",
                 grown, client.startMiB, client.peakMiB, slots, largestKb, bound);
    bench::Result(out, "video: CPU per 1080p frame (paced floor)", client.cpuMsPerFrame, bareCpu, "ms", "within 1.05");
    bench::Result(out, "video: CPU per 1080p frame (flat-out floor)", client.cpuMsPerFrame, flatCpu, "ms", "within 1.10");
    bench::Result(out, "video: latency, relay's send to the picture", Percentile(client.latencyMs, 0.5), held, "ms",
                  "the pacing queue's hold (kept)");
    bench::Result(out, "video: latency added beyond the queue", added, bareWall + 2, "ms", "at most 1 (decode + 2 ms)");
    bench::Result(out, "video: memory grown while playing", grown, bound, "MiB", "at most 1 (queue's slots)");
    std::fflush(out);
    return 0;
}
