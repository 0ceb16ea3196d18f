#pragma once
// Helpers of the storage tests: a temporary application home for one test,
// removed afterwards; a way to run this test binary again as a separate
// process over the same home; nested values; and file-system faults (a full
// disk, permissions that hold even for root). The inline helpers need no
// source file, so other folders' tests use them too.

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/kit/runtime/Value.h"

namespace storage_test {

// Arrays nested `depth` levels deep around `leaf`.
inline kit::Value nested(int depth, kit::Value leaf) {
    for (int i = 1; i < depth; ++i) leaf = kit::Value(kit::Array{leaf});
    return leaf;
}

// The permission bits of what is at the path (not following a link); 0 when nothing is there.
inline mode_t modeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// While it lives, writing a regular file past `bytes` fails with EFBIG, as on
// a full disk (the signal such a write raises is ignored). Process-wide.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        oldHandler_ = ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{bytes, old_.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        ::signal(SIGXFSZ, oldHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
    sighandler_t oldHandler_ = SIG_DFL;
};

// While it lives, every thread of the process acts as an ordinary user who
// owns everything under `folder`, so permission bits hold as they would for
// the phone's user; root ignores them. Nothing changes when not run as root.
class Unprivileged {
public:
    static constexpr uid_t kNobody = 65534;
    explicit Unprivileged(const std::string& folder) : active_(::geteuid() == 0) {
        if (!active_) return;
        std::error_code ec;
        ::lchown(folder.c_str(), kNobody, kNobody);
        for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            ::lchown(it->path().c_str(), kNobody, kNobody);
        // glibc applies these to every thread of the process.
        if (::setegid(kNobody) != 0 || ::seteuid(kNobody) != 0) active_ = false;
    }
    ~Unprivileged() {
        if (!active_) return;
        if (::seteuid(0) != 0 || ::setegid(0) != 0) std::abort();
    }
    Unprivileged(const Unprivileged&) = delete;
    Unprivileged& operator=(const Unprivileged&) = delete;

private:
    bool active_;
};

class TempHome {
public:
    TempHome();  // also makes it the application home and drops the shared user defaults
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& relative) const { return path_ + "/" + relative; }

private:
    std::string path_;
};

// Runs this binary again as a child process with VYR_HOME=home, doing the work
// of the role given instead of the tests. Returns the child's exit status (-1
// when it could not run or did not exit normally).
int runChild(const std::string& role, const std::string& home);

// A test file registers each role at static start-up:
//   const bool registered = registerChildRole("defaults-write", &writeDefaults);
// The function runs in the fresh process and returns its exit status.
using ChildRole = int (*)();
bool registerChildRole(const std::string& role, ChildRole fn);

// A child writes what it read here, for the parent to check.
std::string childReportPath(const std::string& home);

}  // namespace storage_test
