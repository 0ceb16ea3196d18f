#include "platform/kit/storage/FileManager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace kit {
namespace {

namespace stdfs = std::filesystem;

bool writeAll(int fd, const uint8_t* p, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

// Reads the whole of an open file into any byte container.
template <typename Bytes>
std::optional<Bytes> readAll(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st;
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    Bytes out;
    if (S_ISREG(st.st_mode)) out.reserve(static_cast<size_t>(st.st_size));
    uint8_t buf[65536];
    for (;;) {
        ssize_t r = ::read(fd, buf, sizeof buf);
        if (r < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return std::nullopt;
        }
        if (r == 0) break;
        out.insert(out.end(), buf, buf + r);
    }
    ::close(fd);
    return out;
}

bool copyFile(const std::string& from, const std::string& to) {
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    struct stat st;
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        return false;
    }
    // O_EXCL: the target must not exist, checked and created in one step.
    int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 0700);
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool ok = true;
    uint8_t buf[65536];
    for (;;) {
        ssize_t r = ::read(in, buf, sizeof buf);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) {
            ok = r == 0;
            break;
        }
        if (!writeAll(out, buf, static_cast<size_t>(r))) {
            ok = false;
            break;
        }
    }
    ::close(in);
    if (::close(out) != 0) ok = false;
    if (!ok) ::unlink(to.c_str());
    return ok;
}

}  // namespace

bool FileManager::fileExists(const std::string& path, bool* isDirectory) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        // A dangling symbolic link still is something at that path.
        if (::lstat(path.c_str(), &st) != 0) return false;
    }
    if (isDirectory) *isDirectory = S_ISDIR(st.st_mode);
    return true;
}

bool FileManager::createDirectory(const std::string& path, mode_t mode) {
    if (path.empty()) return false;
    // Component by component, so every folder made gets the mode (std::filesystem
    // would give the parents the default one).
    for (size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
        std::string part = path.substr(0, end);
        if (!part.empty() && ::mkdir(part.c_str(), mode) != 0 && errno != EEXIST) break;
        if (end == std::string::npos) break;
    }
    std::error_code ec;
    return stdfs::is_directory(path, ec);
}

bool FileManager::removeItem(const std::string& path) {
    std::error_code ec;
    auto status = stdfs::symlink_status(path, ec);
    if (ec || !stdfs::exists(status)) return false;
    auto removed = stdfs::remove_all(path, ec);
    return !ec && removed > 0;
}

bool FileManager::copyItem(const std::string& from, const std::string& to) {
    std::error_code ec;
    if (stdfs::exists(stdfs::symlink_status(to, ec))) return false;
    if (!stdfs::is_directory(from, ec)) return copyFile(from, to);
    // A folder: copy into a new folder; on any failure take the partial copy away.
    if (::mkdir(to.c_str(), 0700) != 0) return false;
    stdfs::copy(from, to, stdfs::copy_options::recursive | stdfs::copy_options::copy_symlinks, ec);
    if (ec) {
        stdfs::remove_all(to, ec);
        return false;
    }
    return true;
}

bool FileManager::writeFileAtomically(const std::string& path, std::span<const uint8_t> bytes, mode_t mode) {
    if (path.empty() || path.back() == '/') return false;
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Hidden, and in the same folder so the rename stays on one file system.
    std::string temp = dir + (slash == std::string::npos ? "/" : "") + "." + name + ".tmp-XXXXXX";
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return false;
    // On the disk before the rename, so a crash right after it never leaves an empty file in place of the old one.
    bool ok = ::fchmod(fd, mode) == 0 && writeAll(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
    if (::close(fd) != 0) ok = false;
    if (ok && ::rename(temp.c_str(), path.c_str()) == 0) return true;
    ::unlink(temp.c_str());
    return false;
}

bool FileManager::writeFileAtomically(const std::string& path, std::string_view bytes, mode_t mode) {
    return writeFileAtomically(
        path, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), mode);
}

std::optional<std::string> FileManager::writeNewFile(const std::string& folder, const std::string& stem,
                                                    const std::string& extension, std::span<const uint8_t> bytes,
                                                    mode_t mode) {
    if (folder.empty() || stem.empty() || !createDirectory(folder)) return std::nullopt;
    const std::string dir = folder.back() == '/' ? folder : folder + "/";
    std::string temp = dir + "." + stem + ".tmp-XXXXXX";
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    bool ok = ::fchmod(fd, mode) == 0 && writeAll(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
    if (::close(fd) != 0) ok = false;
    std::optional<std::string> written;
    // link() refuses a name that exists, where rename() would replace it.
    for (int n = 1; ok && !written && n < 10000; ++n) {
        std::string path = dir + stem + (n == 1 ? "" : " (" + std::to_string(n) + ")") + extension;
        if (::link(temp.c_str(), path.c_str()) == 0) {
            written = path;
        } else if (errno == EPERM || errno == EOPNOTSUPP) {
            // A file system without hard links: take the name first, then move the whole file onto it.
            int reserved = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, mode);
            if (reserved >= 0) {
                ::close(reserved);
                if (::rename(temp.c_str(), path.c_str()) == 0) {
                    written = path;
                } else {
                    ::unlink(path.c_str());
                    ok = false;
                }
            } else if (errno != EEXIST) {
                ok = false;
            }
        } else if (errno != EEXIST) {
            ok = false;
        }
    }
    ::unlink(temp.c_str());
    return written;
}

std::optional<std::string> FileManager::moveAside(const std::string& path) {
    if (path.empty() || path.back() == '/') return std::nullopt;
    std::string aside = path + ".damaged";
    struct stat st;
    // rename() cannot replace a folder with a file or the reverse: clear the way first.
    if (::lstat(aside.c_str(), &st) == 0) removeItem(aside);
    if (::rename(path.c_str(), aside.c_str()) != 0) return std::nullopt;
    return aside;
}

std::optional<kit::Data> FileManager::readFile(const std::string& path) { return readAll<kit::Data>(path); }

std::optional<std::string> FileManager::readTextFile(const std::string& path) { return readAll<std::string>(path); }

}  // namespace kit
