/*
 * Opens FFmpeg's shared libraries on first use and fills a table of function pointers from them.
 * The public functions go through loaded(), which loads under a mutex and publishes the result in
 * an atomic pointer. A failed load is published too and is not retried; only testing::loadInstead
 * replaces a result. A record is not changed once published, so readers need no lock.
 */
#include "platform/kit/ffmpeg/FfmpegLibrary.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace kit::ffmpeg {

namespace {

struct Loaded {
    Library functions;
    bool ok = false;
    std::string error;  // why not, when not ok
};

std::mutex g_loadMutex;
std::atomic<const Loaded*> g_loaded{nullptr};

// The names carry the major versions of the headers compiled against, since struct layouts and
// signatures may change between majors. With a major of 58, the first is libavutil.so.58.
std::vector<std::string> installedNames() {
    return {
        "libavutil.so." + std::to_string(LIBAVUTIL_VERSION_MAJOR),
        "libswresample.so." + std::to_string(LIBSWRESAMPLE_VERSION_MAJOR),
        "libswscale.so." + std::to_string(LIBSWSCALE_VERSION_MAJOR),
        "libavcodec.so." + std::to_string(LIBAVCODEC_VERSION_MAJOR),
        "libavformat.so." + std::to_string(LIBAVFORMAT_VERSION_MAJOR),
    };
}

// Every load there was, never freed: the functions handed out stay callable
// (also at exit, from the destructors that free FFmpeg's objects), and a
// loaded library stays loaded.
std::vector<const Loaded*>& everyLoad() {
    static auto& all = *new std::vector<const Loaded*>;
    return all;
}

// Under g_loadMutex.
const Loaded* load(const std::vector<std::string>& names) {
    auto* l = new Loaded;
    everyLoad().push_back(l);
    std::vector<void*> handles;
    // Closes what was opened so far, but the record stays in everyLoad and is returned with ok
    // still false.
    const auto fail = [&](const std::string& why) {
        for (void* h : handles) dlclose(h);
        l->error = why;
        return l;
    };
    for (const std::string& name : names) {
        // RTLD_NOW makes an unresolved symbol fail here instead of at a later call. RTLD_LOCAL
        // keeps the symbols out of the global scope, so they are looked up through the handles.
        void* h = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!h) {
            // Kept in a variable because calling dlerror clears the error.
            const char* why = dlerror();
            return fail(why ? why : name + ": cannot be opened");
        }
        handles.push_back(h);
    }
    // Each function from whichever of them defines it.
    const auto find = [&](const char* name) -> void* {
        for (void* h : handles)
            if (void* f = dlsym(h, name)) return f;
        return nullptr;
    };
    std::string missing;
#define KIT_FFMPEG_RESOLVE(name)                                                               \
    l->functions.name = reinterpret_cast<decltype(l->functions.name)>(find(#name));           \
    if (!l->functions.name && missing.empty()) missing = #name;
    // Expands to one lookup per listed function; only the first missing name is kept for the
    // message.
    KIT_FFMPEG_FUNCTIONS(KIT_FFMPEG_RESOLVE)
#undef KIT_FFMPEG_RESOLVE
    if (!missing.empty()) {
        // Cleared because fail() closes the libraries, which would leave the pointers already
        // found dangling.
        l->functions = Library{};
        return fail("no " + missing);
    }
    l->ok = true;
    return l;
}


void say(const Loaded& l) {
    if (!l.ok) std::fprintf(stderr, "FFmpeg cannot be loaded: %s\n", l.error.c_str());
}

// The acquire load pairs with the release store, so a thread that sees the pointer also sees the
// filled record. The second test, under the lock, keeps threads that arrive together from loading
// twice; relaxed is enough there because the mutex already orders them.
const Loaded& loaded() {
    if (const Loaded* l = g_loaded.load(std::memory_order_acquire)) return *l;
    std::lock_guard<std::mutex> lock(g_loadMutex);
    if (!g_loaded.load(std::memory_order_relaxed)) {
        const Loaded* l = load(installedNames());
        say(*l);
        g_loaded.store(l, std::memory_order_release);
    }
    return *g_loaded.load(std::memory_order_relaxed);
}

}  // namespace

bool available() { return loaded().ok; }

std::string loadError() { return loaded().error; }

// The reference stays valid for the life of the process, since records are never freed.
const Library& lib() {
    const Loaded& l = loaded();
    if (!l.ok) {
        // A caller that did not ask available() first: nothing sensible can follow.
        say(l);
        std::abort();
    }
    return l.functions;
}

namespace testing {

// Tables handed out earlier keep their pointers and open libraries; only later calls to lib() see
// the new one.
void loadInstead(const std::vector<std::string>& names) {
    std::lock_guard<std::mutex> lock(g_loadMutex);
    const Loaded* l = load(names.empty() ? installedNames() : names);
    say(*l);
    g_loaded.store(l, std::memory_order_release);
}

}  // namespace testing

}  // namespace kit::ffmpeg
