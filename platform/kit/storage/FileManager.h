#pragma once
// File operations the client needs, each reporting success or failure instead
// of throwing. Paths are plain UTF-8 file-system paths.
//
// What the client writes is the user's (preferences, passwords, cached
// pictures and messages): files and folders it makes are the owner's only
// (0600 and 0700) unless a caller asks otherwise.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "platform/kit/runtime/Value.h"

namespace kit {

class FileManager {
public:
    // Something (file, folder, other) exists at the path; *isDirectory tells
    // whether it is a folder (following symbolic links).
    static bool fileExists(const std::string& path, bool* isDirectory = nullptr);
    // Creates the folder with any missing parents, each made with `mode`;
    // folders already there keep theirs. True when it exists afterwards
    // (already existing counts), false when something else is in the way.
    static bool createDirectory(const std::string& path, mode_t mode = 0700);
    // Removes a file, or a folder with everything in it. False when nothing was
    // there or the removal failed. A symbolic link is removed, not followed.
    static bool removeItem(const std::string& path);
    // Copies a file (or a folder tree) to a new path. Fails, changing nothing,
    // when the target already exists. A single copied file keeps only its
    // owner's permission bits.
    static bool copyItem(const std::string& from, const std::string& to);

    // Writes the whole file through a temporary file in the same folder that then
    // replaces the old one, so readers see the old or the new content, never a
    // part. The parent folder must exist. On failure the old file is untouched
    // and no temporary file is left behind.
    static bool writeFileAtomically(const std::string& path, std::span<const uint8_t> bytes, mode_t mode = 0600);
    static bool writeFileAtomically(const std::string& path, std::string_view bytes, mode_t mode = 0600);

    // Writes a new file in `folder` (made when missing) named `stem` + `extension`, or
    // `stem` + " (2)" + `extension` and so on when that name is taken: it never
    // replaces a file. Written whole through a temporary file first, so a failure
    // (a full disk, a read-only folder) leaves no file, whole or part. The new
    // file's path, or nothing on failure.
    static std::optional<std::string> writeNewFile(const std::string& folder, const std::string& stem,
                                                   const std::string& extension, std::span<const uint8_t> bytes,
                                                   mode_t mode = 0600);

    // Moves whatever is at the path (a damaged file, a folder in its place) to
    // "<path>.damaged", replacing an older one there, so a fresh file can start
    // while the old bytes stay for a person to look at. The new path, or
    // nothing when the move failed.
    static std::optional<std::string> moveAside(const std::string& path);

    // The whole file; nothing when it is missing, a folder, or unreadable.
    static std::optional<kit::Data> readFile(const std::string& path);
    static std::optional<std::string> readTextFile(const std::string& path);
};

}  // namespace kit
