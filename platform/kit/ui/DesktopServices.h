#pragma once
// What the phone hands to the system and a desktop hands to the desktop:
// opening a URL and choosing a picture file. The application and the image
// picker reach them through two small interfaces; headless (tests, the
// gallery) nothing leaves the process: URLs are only recorded and a stand-in
// answers the file choice. The desktop window installs the real ones.
//
// The real ones run a desktop program with an argument vector (posix_spawn,
// never a shell), so nothing in a URL or a file name is interpreted:
//   - URLs: `xdg-open URL` (xdg-utils), which hands the address to the
//     desktop's handler of its scheme;
//   - files: `zenity --file-selection` (zenity), the desktop's file chooser
//     in a process of its own, which prints the chosen path.
// The waits happen on a worker thread; answers come on the main loop.

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kit {

// Starts `argv[0]` (looked up on PATH) with the arguments; false when it
// could not be started. The child is reaped in the background.
bool spawnDetached(const std::vector<std::string>& argv);

// The desktop's pictures folder, where the window saves what the phone would
// put in its photo album: the folder `xdg-user-dir PICTURES` (xdg-user-dirs)
// names, unless that is the home folder itself (none set up); else ~/Pictures.
// Runs the program and waits for it: call it once, at start.
std::string desktopPicturesFolder();

// Opens URLs that the application has accepted to open.
class UrlLauncher {
public:
    virtual ~UrlLauncher() = default;
    virtual bool launch(const std::string& url) = 0;
};

// `xdg-open URL`, for web (http, https), mail (mailto) and telephone (tel,
// telprompt) addresses only; anything else is refused (false).
class XdgOpenLauncher : public UrlLauncher {
public:
    bool launch(const std::string& url) override;
    static bool isLaunchable(const std::string& url);
};

// Asks the person for one picture (or movie) file. `done` runs once on the main
// loop with the file's path, or nothing when the person cancelled or no chooser
// could run.
class FileChooser {
public:
    using Done = std::function<void(const std::optional<std::string>& path)>;
    virtual ~FileChooser() = default;
    virtual void chooseImageFile(const std::string& title, Done done) = 0;
    virtual void chooseVideoFile(const std::string& title, Done done) = 0;
};

// The desktop's file chooser: zenity, started in the pictures folder
// ($XDG_PICTURES_DIR, else the home folder; movies: $XDG_VIDEOS_DIR), showing
// PNG and JPEG files (movies: MP4, QuickTime, Matroska and AVI files).
class ZenityFileChooser : public FileChooser {
public:
    void chooseImageFile(const std::string& title, Done done) override;
    void chooseVideoFile(const std::string& title, Done done) override;
    // The argument vector it runs (tests read it).
    static std::vector<std::string> arguments(const std::string& title, const std::string& startFolder,
                                              bool movies = false);

private:
    void choose(const std::string& title, bool movies, Done done);
};

// Headless stand-in: answers each request with the next queued answer (a path,
// or nothing for a cancel) on the main loop; with none queued, the request
// waits for the next answer given.
// Pictures and movies share the one queue of answers.
class ScriptedFileChooser : public FileChooser {
public:
    void chooseImageFile(const std::string& title, Done done) override;
    void chooseVideoFile(const std::string& title, Done done) override { chooseImageFile(title, std::move(done)); }
    void answer(std::optional<std::string> path);
    int requests() const { return requests_; }
    const std::string& lastTitle() const { return lastTitle_; }

private:
    std::deque<std::optional<std::string>> answers_;
    std::deque<Done> waiting_;
    int requests_ = 0;
    std::string lastTitle_;
};

}  // namespace kit
