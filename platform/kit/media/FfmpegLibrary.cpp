/*
 * Opens the FFmpeg libraries at run time and fills a table of function pointers, built at the
 * first lib() call and shared by later ones; a missing library or function aborts the process.
 */
#include "platform/kit/media/FfmpegLibrary.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>

namespace kit::ffmpeg {

namespace {

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "FFmpeg cannot be loaded: %s\n", what.c_str());
    std::abort();
}

Library load() {
    // The major versions come from the headers compiled against, so a library with another binary
    // interface is not picked up. libavutil comes first because the others depend on it.
    const std::string names[] = {
        "libavutil.so." + std::to_string(LIBAVUTIL_VERSION_MAJOR),
        "libswresample.so." + std::to_string(LIBSWRESAMPLE_VERSION_MAJOR),
        "libswscale.so." + std::to_string(LIBSWSCALE_VERSION_MAJOR),
        "libavcodec.so." + std::to_string(LIBAVCODEC_VERSION_MAJOR),
        "libavformat.so." + std::to_string(LIBAVFORMAT_VERSION_MAJOR),
    };
    void* handles[std::size(names)];
    for (size_t i = 0; i < std::size(names); ++i)
        if (!(handles[i] = dlopen(names[i].c_str(), RTLD_NOW | RTLD_LOCAL))) fail(dlerror());
    // Each function from whichever of them defines it; they stay loaded.
    const auto find = [&](const char* name) {
        for (void* h : handles)
            if (void* f = dlsym(h, name)) return f;
        fail(std::string("no ") + name);
    };
    Library l;
// dlsym returns an untyped pointer, so each is cast to the type of the member it fills.
#define KIT_FFMPEG_RESOLVE(name) l.name = reinterpret_cast<decltype(l.name)>(find(#name));
    KIT_FFMPEG_FUNCTIONS(KIT_FFMPEG_RESOLVE)
#undef KIT_FFMPEG_RESOLVE
    return l;
}

}  // namespace

const Library& lib() {
    static const Library library = load();
    return library;
}

}  // namespace kit::ffmpeg
