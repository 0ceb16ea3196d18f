// vyr-bench-startup: start-up to the first painted frame. Starts
// vyr-bench-startup-client (the client's launch up to its desktop window's
// first frame) and vyr-bench-startup-floor (a minimal SDL + Cairo + Pango
// program) R times each, alternately, from the same folder as this program,
// and prints the medians of the time from the start of the process to its
// first frame shown (wall and CPU) and their ratio.
//
//   vyr-bench-startup [--runs R]      (9 by default)
//
// SDL's video driver is "dummy" and its renderer "software" unless
// SDL_VIDEODRIVER and SDL_RENDER_DRIVER say otherwise.
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchOptions.h"
#include "bench/startup/StartupClock.h"

namespace fs = std::filesystem;

namespace {

// Runs the program; its start-to-frame wall and CPU milliseconds, or false.
bool runOnce(const std::vector<std::string>& args, double& wallMs, double& cpuMs) {
    int out[2];
    if (pipe(out) != 0) return false;
    const double t0 = startup::MonotonicMs();
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]);
    const std::string text = startup::ReadAll(out[0]);
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    double shownAt = 0;
    if (std::sscanf(text.c_str(), "%lf %lf", &shownAt, &cpuMs) != 2 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    wallMs = shownAt - t0;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 9;
    bench::Options("vyr-bench-startup",
                   "Starts the client up to its desktop window's first painted frame, and a minimal SDL + Cairo + Pango\n"
                   "program showing a window of the same size, alternately, and prints the time from process start to\n"
                   "the first frame of each (SDL's dummy driver and software renderer unless SDL_VIDEODRIVER and\n"
                   "SDL_RENDER_DRIVER say otherwise).")
        .add("--runs", "R", "starts of each measured, the median printed", runs, 1, 1000)
        .parse(argc, argv);
    // SDL's dummy video driver and its software renderer: the offscreen driver brings up a GL
    // (over a second in a software GL here), which would add its own start to both alike.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_RENDER_DRIVER", "software", 0);
    const fs::path here = fs::canonical("/proc/self/exe").parent_path();
    const fs::path home = fs::temp_directory_path() / ("vyr-bench-startup-" + std::to_string(::getpid()));
    const std::vector<std::string> client = {(here / "vyr-bench-startup-client").string(), "--home", home.string()};
    const std::vector<std::string> floor = {(here / "vyr-bench-startup-floor").string()};
    std::vector<double> clientWall, clientCpu, floorWall, floorCpu;
    for (int run = 0; run < runs; ++run) {
        std::error_code ignored;
        fs::remove_all(home, ignored);
        double w = 0, c = 0;
        if (!runOnce(client, w, c)) {
            std::fprintf(stderr, "vyr-bench-startup: the client did not show a frame\n");
            return 2;
        }
        clientWall.push_back(w), clientCpu.push_back(c);
        if (!runOnce(floor, w, c)) {
            std::fprintf(stderr, "vyr-bench-startup: the floor program did not show a frame\n");
            return 2;
        }
        floorWall.push_back(w), floorCpu.push_back(c);
    }
    std::error_code ignored;
    fs::remove_all(home, ignored);
    const double cw = startup::Median(clientWall), fw = startup::Median(floorWall);
    const double cc = startup::Median(clientCpu), fc = startup::Median(floorCpu);
    std::printf("vyr-bench-startup: process start to the first frame shown, SDL driver %s, renderer %s; median of %d runs (ms)\n",
                std::getenv("SDL_VIDEODRIVER"), std::getenv("SDL_RENDER_DRIVER"), runs);
    std::printf("  %-40s %9s %9s %7s\n", "", "figure", "floor", "ratio");
    std::printf("  %-40s %9.1f %9.1f %7.2f\n", "start-up to the first painted frame", cw, fw, cw / fw);
    std::printf("  %-40s %9.1f %9.1f %7.2f\n", "  CPU of the process until then", cc, fc, cc / fc);
    std::printf("  (floor: a minimal SDL + Cairo + Pango program showing a painted window of the same size)\n");
    std::printf("result\tstart-up to the first painted frame\t%.0f ms\t%.0f ms\t%.2f\twithin 2x\n", cw, fw, cw / fw);
    return 0;
}
