#pragma once
// The application home: the one folder that holds everything the client keeps
// on disk (Documents/, Library/Preferences/, the keychain file, the local
// stores). Chosen, in this order, by setPath (the program calls it for
// "--home DIR"; tests give a temporary folder), the VYR_HOME variable, or
// ~/.local/share/vyr-client. Paths are read at each call, so a test may move the
// home between cases.

#include <string>

namespace kit {

// The application's bundle identifier: the user defaults' file name and the
// keychain service of the stored password.
inline constexpr char kBundleIdentifier[] = "com.tarnix.vyr";
// The running version, as the store numbers its releases.
inline constexpr char kBundleShortVersion[] = "1.0";

class AppHome {
public:
    // An empty path goes back to VYR_HOME or the default.
    static void setPath(const std::string& path);
    // Takes "--home DIR" out of a program's arguments (argv keeps its final
    // null) and makes DIR the home. False, arguments untouched, when "--home"
    // has no DIR after it.
    static bool useArguments(int& argc, char** argv);
    static std::string path();
    // path()/Documents and path()/Library, created when missing, as a phone
    // always has them.
    static std::string documentsPath();
    static std::string libraryPath();
};

}  // namespace kit
