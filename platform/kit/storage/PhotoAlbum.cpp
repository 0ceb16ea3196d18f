/*
 * Keeps one process-wide folder setting behind a mutex and looks it up at each save, so a change
 * applies from the next picture on.
 */
#include "platform/kit/storage/PhotoAlbum.h"

#include <mutex>

#include "platform/kit/storage/AppHome.h"
#include "platform/kit/storage/FileManager.h"

namespace kit {

namespace {

std::mutex gAlbumMutex;
std::string gAlbumFolder;

}  // namespace

std::string PhotoAlbum::folder() {
    {
        std::lock_guard lock(gAlbumMutex);
        if (!gAlbumFolder.empty()) return gAlbumFolder;
    }
    // Worked out on each call and outside the lock, never stored in gAlbumFolder.
    return AppHome::path() + "/Pictures";
}

void PhotoAlbum::setFolder(const std::string& folder) {
    std::lock_guard lock(gAlbumMutex);
    gAlbumFolder = folder;
}

std::optional<std::string> PhotoAlbum::savePng(std::span<const uint8_t> png, const std::string& stem) {
    if (png.empty()) return std::nullopt;
    return FileManager::writeNewFile(folder(), stem, ".png", png);
}

}  // namespace kit
