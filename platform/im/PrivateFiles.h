#pragma once
// Files the library makes hold the user's conversations: folders are made
// owner-only (0700) and files are created owner-only (0600), whatever the
// process umask says.

#include <filesystem>
#include <string>

namespace im {

// Creates the folder and its missing parents with mode 0700 (existing ones
// are left as they are).
bool makePrivateFolder(const std::filesystem::path& folder);
// Sets an existing folder of the library's own to 0700 (one made by an older
// version under a wider umask).
bool narrowFolder(const std::filesystem::path& folder);
// Writes bytes to a new owner-only file beside `path`, then renames it over
// `path`: a reader sees the old file or the whole new one.
bool writePrivateFile(const std::filesystem::path& path, const std::string& bytes);
// Creates an empty owner-only file when none exists (so that a library that
// creates the file itself, like SQLite, inherits the mode).
bool touchPrivateFile(const std::filesystem::path& path);

}  // namespace im
