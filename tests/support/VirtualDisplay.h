#pragma once
// A private X server (Xvfb) for window tests. It picks a free display number
// itself (-displayfd) and reports it once it accepts connections; DISPLAY is
// pointed at it for the process. The server is stopped when this goes away.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

namespace kit {

class VirtualDisplay {
public:
    // The Xvfb program on PATH, or "" when it is not installed.
    static std::string program() {
        const char* path = std::getenv("PATH");
        std::stringstream dirs(path ? path : "/usr/bin:/bin");
        std::string dir;
        while (std::getline(dirs, dir, ':')) {
            const std::string candidate = (dir.empty() ? "." : dir) + "/Xvfb";
            if (access(candidate.c_str(), X_OK) == 0) return candidate;
        }
        return "";
    }

    VirtualDisplay() = default;
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;
    ~VirtualDisplay() { stop(); }

    // Starts the server and waits (at most `timeoutSeconds`) for its display number.
    bool start(std::string* error, int timeoutSeconds = 20) {
        const std::string xvfb = program();
        if (xvfb.empty()) return fail(error, "Xvfb is not installed");
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return fail(error, "pipe failed");
        const std::string screen = "1600x1600x24";
        const char* argv[] = {xvfb.c_str(), "-displayfd", "3", "-screen", "0", screen.c_str(),
                              "-nolisten", "tcp", "-noreset", nullptr};
        pid_ = fork();
        if (pid_ == 0) {
            // Only async-signal-safe calls until exec. The server goes when the test does,
            // even when it crashes.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            const int devnull = open("/dev/null", O_WRONLY);
            if (devnull >= 0) dup2(devnull, 1), dup2(devnull, 2);
            // The display number is written on fd 3 (dup2 leaves the copy open across exec).
            if (fds[1] == 3) fcntl(3, F_SETFD, 0);
            else dup2(fds[1], 3);
            execv(argv[0], const_cast<char**>(argv));
            _exit(127);
        }
        close(fds[1]);
        if (pid_ < 0) {
            close(fds[0]);
            return fail(error, "cannot start Xvfb");
        }
        std::string number;
        bool done = false;
        while (!done) {
            pollfd p{fds[0], POLLIN, 0};
            if (poll(&p, 1, timeoutSeconds * 1000) <= 0) break;
            char c;
            const ssize_t n = read(fds[0], &c, 1);
            if (n <= 0) break;
            if (c == '\n') done = true;
            else number += c;
        }
        close(fds[0]);
        if (!done || number.empty()) {
            stop();
            return fail(error, "Xvfb did not report a display");
        }
        display_ = ":" + number;
        setenv("DISPLAY", display_.c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        setenv("SDL_VIDEODRIVER", "x11", 1);
        return true;
    }

    const std::string& display() const { return display_; }

    void stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }

    // One server for a whole suite: its SetUpTestSuite starts it, its TearDownTestSuite stops
    // it; a test asks running() (false with `why` set when Xvfb is missing or did not start).
    static void startForSuite() {
        if (program().empty()) return;
        suite() = std::make_unique<VirtualDisplay>();
        if (!suite()->start(&suiteError())) suite().reset();
    }
    static void stopForSuite() { suite().reset(); }
    static bool running(std::string* why) {
        if (suite()) return true;
        if (why) *why = program().empty() ? "Xvfb is not installed" : suiteError();
        return false;
    }

private:
    static std::unique_ptr<VirtualDisplay>& suite() {
        static std::unique_ptr<VirtualDisplay> display;
        return display;
    }
    static std::string& suiteError() {
        static std::string error;
        return error;
    }
    static bool fail(std::string* error, const char* text) {
        if (error) *error = text;
        return false;
    }
    pid_t pid_ = -1;
    std::string display_;
};

}  // namespace kit
