#pragma once
// The screen gallery: every screen of the client in its main states, taken
// from the real screens against the simulators on loopback and driven the way
// a person would (taps, typing, drags through the window). The pictures are
// reproducible: the main loop runs on a virtual clock, the wall clock and the
// time zone are pinned, the cameras stop after a fixed number of frames and
// the simulators' data is fixed.

#include <set>
#include <string>
#include <vector>

namespace screens {

struct ShotInfo {
    const char* name;     // the file is <name>.png
    const char* title;    // screen and state, for the index
    const char* caption;  // one line: what the state shows
    bool landscape;       // turned upright for the index (the phone is held sideways)
};

// Every picture of the gallery, in the order of the index.
const std::vector<ShotInfo>& allShots();

struct GalleryOptions {
    std::string outDir;
    // Empty: every picture and the index. Otherwise only these pictures; the
    // road stops once it has taken the last of them.
    std::set<std::string> only;
};

// Walks the road and writes the pictures (and, for a full run, README.md);
// 0 on success, otherwise 1 with the reason in *error.
int runGallery(const GalleryOptions& options, std::string* error);

// The index page: a table of thumbnails with one line each.
std::string indexMarkdown();

}  // namespace screens
