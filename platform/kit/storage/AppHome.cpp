/*
 * Works out the folder the client keeps its files in, afresh at each call. A path given through
 * setPath or the command line beats the environment, which beats a default under the user's home.
 * That explicit path is the one piece of shared state, guarded by a mutex.
 */
#include "platform/kit/storage/AppHome.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/kit/storage/FileManager.h"

namespace kit {
namespace {

std::mutex& homeMutex() {
    static std::mutex m;
    return m;
}

// Use only with homeMutex held, since it returns a reference to the shared string.
std::string& explicitHome() {
    static std::string home;
    return home;
}

std::string userHome() {
    if (const char* h = std::getenv("HOME"); h && *h) return h;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/tmp";
}

std::string subfolder(const char* name) {
    std::string dir = AppHome::path() + "/" + name;
    FileManager::createDirectory(dir);
    return dir;
}

}  // namespace

void AppHome::setPath(const std::string& path) {
    std::lock_guard<std::mutex> lock(homeMutex());
    explicitHome() = path;
}

bool AppHome::useArguments(int& argc, char** argv) {
    // Checks each flag before changing anything, so a failure leaves both arguments and home as
    // they were.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--home") == 0 && (i + 1 >= argc || argv[++i][0] == '\0')) return false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--home") != 0) continue;
        setPath(argv[i + 1]);
        // Moves the closing null down too: with {prog, --home, d, x, null} and argc 4, slots 1 and
        // 2 become x and null, and argc drops to 2.
        for (int k = i; k + 2 <= argc; ++k) argv[k] = argv[k + 2];
        argc -= 2;
        --i;  // a later "--home" wins, as the last flag does
    }
    return true;
}

std::string AppHome::path() {
    {
        std::lock_guard<std::mutex> lock(homeMutex());
        if (!explicitHome().empty()) return explicitHome();
    }
    if (const char* v = std::getenv("VYR_HOME"); v && *v) return v;
    return userHome() + "/.local/share/vyr-client";
}

std::string AppHome::documentsPath() { return subfolder("Documents"); }

std::string AppHome::libraryPath() { return subfolder("Library"); }

}  // namespace kit
