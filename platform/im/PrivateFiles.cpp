#include "platform/im/PrivateFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace im {

namespace fs = std::filesystem;

bool makePrivateFolder(const fs::path& folder) {
    std::error_code ec;
    fs::path built;
    for (const auto& part : folder) {
        built /= part;
        if (built.empty() || built == built.root_path()) continue;
        if (::mkdir(built.c_str(), 0700) == 0) continue;
        if (errno != EEXIST) return false;
    }
    return fs::is_directory(folder, ec);
}

bool narrowFolder(const fs::path& folder) {
    std::error_code ec;
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
    return !ec;
}

bool touchPrivateFile(const fs::path& path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::fchmod(fd, 0600);
    ::close(fd);
    return true;
}

bool writePrivateFile(const fs::path& path, const std::string& bytes) {
    std::error_code ec;
    if (!makePrivateFolder(path.parent_path())) return false;
    fs::path tmp = path;
    tmp += ".part";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::fchmod(fd, 0600);
    size_t off = 0;
    bool ok = true;
    while (ok && off < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + off, bytes.size() - off);
        if (n > 0) off += size_t(n);
        else if (n < 0 && errno == EINTR) continue;
        else ok = false;
    }
    ok = ::close(fd) == 0 && ok;
    if (ok) {
        fs::rename(tmp, path, ec);
        ok = !ec;
    }
    if (!ok) fs::remove(tmp, ec);
    return ok;
}

}  // namespace im
