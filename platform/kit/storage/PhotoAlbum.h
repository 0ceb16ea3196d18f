#pragma once
// The phone's photo album: where a picture the person keeps (a camera's
// snapshot) is saved. Headless runs and tests keep it in the application
// home's "Pictures" folder, so nothing leaves the home; the desktop window
// points it at the desktop's pictures folder (setFolder).

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace kit {

class PhotoAlbum {
public:
    // The folder pictures go to: the one set, else AppHome's "Pictures".
    static std::string folder();
    // An empty folder goes back to the application home's.
    static void setFolder(const std::string& folder);
    // Saves PNG bytes as a new file "<stem>.png" in folder() (made when
    // missing), never replacing a file: a taken name gets " (2)" and so on.
    // Any thread. The file's path, or nothing when it could not be written
    // whole (then nothing is left behind).
    static std::optional<std::string> savePng(std::span<const uint8_t> png, const std::string& stem);
};

}  // namespace kit
