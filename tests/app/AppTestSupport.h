#pragma once
// Helpers of the app tests: a fixture that makes a temporary folder the
// application home, and a pinned wall clock that a test
// moves by hand.

#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/Preference.h"
#include "platform/kit/runtime/Date.h"
#include "platform/kit/storage/AppHome.h"
#include "platform/kit/storage/FileManager.h"
#include "platform/kit/storage/UserDefaults.h"
#include "tests/support/TempFolder.h"

namespace apptest {

using vyrtest::TempFolder;

// The application home is a fresh temporary folder for each test, with its
// own user defaults.
class TempHomeTest : public ::testing::Test {
protected:
    void SetUp() override {
        kit::UserDefaults::resetStandardUserDefaults();
        kit::AppHome::setPath(home.path());
    }
    void TearDown() override {
        kit::UserDefaults::resetStandardUserDefaults();
        kit::AppHome::setPath("");
    }
    static std::shared_ptr<kit::UserDefaults> defaults() { return kit::UserDefaults::standardUserDefaults(); }

    TempFolder home;
};

// Makes `home` the application home with fresh user defaults, and empties the
// shared preferences: they keep in memory the texts they read from an earlier home.
inline void useFreshHome(const TempFolder& home) {
    kit::AppHome::setPath(home.path());
    kit::UserDefaults::resetStandardUserDefaults();
    auto preference = Preference::defaultPreference();
    preference->loadPreferences();
    preference->setRecentOrCurrentUser("");
    preference->setRecentOrCurrentUserForMessaging("");
}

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

// How many distinct objects eight threads racing through `get` receive.
template <class Get>
size_t distinctFromRacingCalls(Get get) {
    std::vector<const void*> seen(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&seen, &get, i] { seen[i] = get().get(); });
    for (auto& t : threads) t.join();
    return std::set<const void*>(seen.begin(), seen.end()).size();
}

inline kit::Data bytesOf(const std::string& text) { return kit::Data(text.begin(), text.end()); }

inline std::string textOf(const std::optional<kit::Data>& data) {
    return data ? std::string(data->begin(), data->end()) : std::string("<none>");
}

inline bool isFile(const std::string& path) {
    bool isDirectory = false;
    return kit::FileManager::fileExists(path, &isDirectory) && !isDirectory;
}

}  // namespace apptest
