/*
 * Runs desktop programs as child processes and turns what they print and how they exit into
 * answers. Where output is wanted, spawn starts the child, readPipe drains its pipe to the end,
 * and reap then collects the exit status, in that order. The folder lookup does this on the
 * calling thread; the file chooser does it on a detached thread and posts the answer to the main
 * loop. Launching an address needs no output, so only the reaping is left to a thread. The
 * scripted chooser starts nothing and pairs requests with answers through two queues.
 */
#include "platform/kit/ui/DesktopServices.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/kit/runtime/Log.h"
#include "platform/kit/runtime/RunLoop.h"

extern char** environ;

namespace kit {

namespace {

// The pointers lead into the strings of args, so args must outlive the result and stay unchanged.
// The closing null marks the end of the vector for exec.
std::vector<char*> argvOf(const std::vector<std::string>& args) {
    std::vector<char*> out;
    for (const auto& a : args) out.push_back(const_cast<char*>(a.c_str()));
    out.push_back(nullptr);
    return out;
}

// Starts the program with its standard output on a pipe when `out` is given
// (the read end returned there) and its standard input on /dev/null.
pid_t spawn(const std::vector<std::string>& args, int* out) {
    if (args.empty()) return -1;
    int fds[2] = {-1, -1};
    // Close-on-exec keeps both pipe ends out of other children started meanwhile. A stray copy of
    // the write end would keep readPipe from ever reaching the end.
    if (out && ::pipe2(fds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The duplicate on descriptor 1 does not inherit close-on-exec, so it is the copy that
    // survives into the program.
    if (out) posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    pid_t pid = -1;
    auto argv = argvOf(args);
    int rc = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its own write end even after a successful start, or its read would wait
    // on itself forever. The caller owns the read end, and gets it only when the child runs.
    if (out) {
        ::close(fds[1]);
        if (rc != 0) {
            ::close(fds[0]);
        } else {
            *out = fds[0];
        }
    }
    // posix_spawnp returns the error number instead of setting errno, hence strerror(rc).
    if (rc != 0) {
        log("cannot start %s: %s", args[0].c_str(), std::strerror(rc));
        return -1;
    }
    return pid;
}

int reap(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// What the program printed on its standard output, read to its end.
std::string readPipe(int fd) {
    std::string text;
    char buffer[4096];
    for (;;) {
        // Zero means that every write end is closed. A real error also ends the loop, and the text
        // read so far is returned.
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            text.append(buffer, size_t(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    ::close(fd);
    return text;
}

}  // namespace

std::string desktopPicturesFolder() {
    const char* homeVariable = std::getenv("HOME");
    const std::string home = homeVariable && *homeVariable ? homeVariable : "/tmp";
    int out = -1;
    pid_t pid = spawn({"xdg-user-dir", "PICTURES"}, &out);
    if (pid >= 0) {
        std::string text = readPipe(out);
        // Reading comes before waiting: a child that has filled the pipe cannot exit until someone
        // empties it.
        int status = reap(pid);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == '/')) text.pop_back();
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && !text.empty() && text.front() == '/' && text != home)
            return text;
    }
    return home + "/Pictures";
}

bool spawnDetached(const std::vector<std::string>& argv) {
    pid_t pid = spawn(argv, nullptr);
    if (pid < 0) return false;
    // The blocking wait gets its own thread, so the caller returns at once and no zombie stays
    // behind. True therefore means started, not succeeded.
    std::thread([pid] { reap(pid); }).detach();
    return true;
}

bool XdgOpenLauncher::isLaunchable(const std::string& url) {
    // Web pages, mail and dialling only; no control characters or spaces, which
    // no address of these kinds holds.
    bool known = false;
    // rfind at position 0 is a case-sensitive prefix test. The size check wants something after
    // the prefix: "tel:" fails, "tel:1" passes.
    for (const char* scheme : {"http://", "https://", "mailto:", "tel:", "telprompt://"})
        if (url.rfind(scheme, 0) == 0 && url.size() > std::strlen(scheme)) known = true;
    // Taking the bytes as unsigned lets those above 0x7f through; as signed chars they would be
    // negative and count as control characters.
    return known && std::none_of(url.begin(), url.end(), [](unsigned char c) { return c <= ' ' || c == 0x7f; });
}

bool XdgOpenLauncher::launch(const std::string& url) {
    if (!isLaunchable(url)) {
        log("not handing %zu-byte address to the desktop: not a web, mail or telephone address", url.size());
        return false;
    }
    return spawnDetached({"xdg-open", url});
}

std::vector<std::string> ZenityFileChooser::arguments(const std::string& title, const std::string& startFolder,
                                                     bool movies) {
    std::vector<std::string> args{"zenity", "--file-selection", "--title=" + title,
                                  movies ? "--file-filter=视频 | *.mp4 *.mov *.m4v *.mkv *.avi *.MP4 *.MOV *.M4V"
                                         : "--file-filter=图片 | *.png *.jpg *.jpeg *.PNG *.JPG *.JPEG"};
    // The folder's own path, with the trailing slash zenity takes as "start in".
    if (!startFolder.empty()) args.push_back("--filename=" + startFolder + (startFolder.back() == '/' ? "" : "/"));
    return args;
}

void ZenityFileChooser::chooseImageFile(const std::string& title, Done done) { choose(title, false, std::move(done)); }

void ZenityFileChooser::chooseVideoFile(const std::string& title, Done done) { choose(title, true, std::move(done)); }

void ZenityFileChooser::choose(const std::string& title, bool movies, Done done) {
    std::string folder;
    if (const char* media = std::getenv(movies ? "XDG_VIDEOS_DIR" : "XDG_PICTURES_DIR"); media && *media)
        folder = media;
    else if (const char* home = std::getenv("HOME"); home && *home)
        folder = home;
    int out = -1;
    pid_t pid = spawn(arguments(title, folder, movies), &out);
    if (pid < 0) {
        // Even this failure is posted, so done does not run inside the caller's own call.
        RunLoop::main().post([done] { done(std::nullopt); });
        return;
    }
    std::thread([pid, out, done] {
        std::string text = readPipe(out);
        int status = reap(pid);
        // zenity prints the path and a line feed, and exits 0; 1 is a cancel.
        std::optional<std::string> path;
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
            // A clean exit that printed no path is reported like a cancel.
            if (!text.empty()) path = text;
        }
        RunLoop::main().post([done, path] { done(path); });
    }).detach();
}

void ScriptedFileChooser::chooseImageFile(const std::string& title, Done done) {
    ++requests_;
    lastTitle_ = title;
    // At most one of the two queues holds anything: a request waits only when no answer is queued,
    // and an answer is queued only when no request waits.
    if (answers_.empty()) {
        waiting_.push_back(std::move(done));
        return;
    }
    auto path = answers_.front();
    answers_.pop_front();
    RunLoop::main().post([done, path] { done(path); });
}

void ScriptedFileChooser::answer(std::optional<std::string> path) {
    if (waiting_.empty()) {
        answers_.push_back(std::move(path));
        return;
    }
    auto done = std::move(waiting_.front());
    waiting_.pop_front();
    RunLoop::main().post([done, path] { done(path); });
}

}  // namespace kit
