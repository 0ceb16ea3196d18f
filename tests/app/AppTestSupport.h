#pragma once
// Helpers of the app tests: a temporary folder removed at the end, and a
// pinned wall clock that a test moves by hand.

#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <string>

#include "platform/kit/runtime/Date.h"
#include "platform/kit/storage/FileManager.h"

namespace apptest {

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vyr-app-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~TempFolder() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// kit::Date::now() answers `seconds` until the object goes away.
class PinnedNow {
public:
    explicit PinnedNow(double seconds) : now_(seconds) {
        kit::Date::setNowProvider([this] { return kit::Date{now_.load()}; });
    }
    ~PinnedNow() { kit::Date::setNowProvider(nullptr); }
    void set(double seconds) { now_.store(seconds); }
    double get() const { return now_.load(); }

private:
    std::atomic<double> now_;
};

inline kit::Data bytesOf(const std::string& text) { return kit::Data(text.begin(), text.end()); }

inline std::string textOf(const std::optional<kit::Data>& data) {
    return data ? std::string(data->begin(), data->end()) : std::string("<none>");
}

inline bool isFile(const std::string& path) {
    bool isDirectory = false;
    return kit::FileManager::fileExists(path, &isDirectory) && !isDirectory;
}

}  // namespace apptest
