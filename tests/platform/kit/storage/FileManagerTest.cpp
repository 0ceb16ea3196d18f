/*
 * Runs the file helpers on real files in a temporary folder, then checks how the application's
 * home folder is chosen from a set path, the environment or the command line. The file tests build
 * their paths with a TempHome of their own, and check what is left on disk as well as the returned
 * result. The last two tests change state the whole process shares, namely environment variables
 * and the path held by AppHome, so they put it back or clear it before they end.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "StorageTestSupport.h"
#include "platform/kit/storage/AppHome.h"
#include "platform/kit/storage/FileManager.h"

namespace {

using kit::FileManager;

// Sorted because directory_iterator gives no fixed order, so callers can compare with a literal
// list. Only the folder's direct entries are listed, and a missing folder throws.
std::vector<std::string> namesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(FileManagerTest, FoldersExistenceAndRemoval) {
    storage_test::TempHome home;
    const std::string tree = home.file("a/b/c");
    ASSERT_TRUE(FileManager::createDirectory(tree));
    EXPECT_TRUE(FileManager::createDirectory(tree));  // already there
    ASSERT_TRUE(FileManager::writeFileAtomically(tree + "/f.dat", std::string_view("x")));
    EXPECT_FALSE(FileManager::createDirectory(tree + "/f.dat"));  // a file is in the way

    struct Case {
        const char* name;
        std::string path;
        bool exists;
        bool isDirectory;
    } cases[] = {
        {"folder", tree, true, true},
        {"file", tree + "/f.dat", true, false},
        {"missing", tree + "/nothing", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set to false for each case, so a value from the case before cannot carry over into the
        // missing one.
        bool isDirectory = false;
        EXPECT_EQ(FileManager::fileExists(c.path, &isDirectory), c.exists);
        EXPECT_EQ(isDirectory, c.isDirectory);
    }

    EXPECT_TRUE(FileManager::removeItem(tree + "/f.dat"));
    EXPECT_FALSE(FileManager::removeItem(tree + "/f.dat"));  // nothing left to remove
    // Puts a file back at the bottom, so the removal of "a" has to go through a/b/c/g.dat and not
    // just drop empty folders.
    ASSERT_TRUE(FileManager::writeFileAtomically(tree + "/g.dat", std::string_view("y")));
    EXPECT_TRUE(FileManager::removeItem(home.file("a")));  // the whole tree
    EXPECT_FALSE(FileManager::fileExists(home.file("a")));
}

TEST(FileManagerTest, RemovingALinkKeepsItsTarget) {
    storage_test::TempHome home;
    ASSERT_TRUE(FileManager::createDirectory(home.file("kept")));
    // The linked folder holds a file, so a removal that followed the link would show as kept/f
    // missing.
    ASSERT_TRUE(FileManager::writeFileAtomically(home.file("kept/f"), std::string_view("x")));
    ASSERT_EQ(::symlink(home.file("kept").c_str(), home.file("link").c_str()), 0);
    EXPECT_TRUE(FileManager::removeItem(home.file("link")));
    EXPECT_TRUE(FileManager::fileExists(home.file("kept/f")));
}

TEST(FileManagerTest, CopyNeverOverwrites) {
    storage_test::TempHome home;
    ASSERT_TRUE(FileManager::writeFileAtomically(home.file("src"), std::string_view("new")));
    ASSERT_TRUE(FileManager::writeFileAtomically(home.file("dst"), std::string_view("old")));
    ASSERT_TRUE(FileManager::createDirectory(home.file("dir/sub")));
    ASSERT_TRUE(FileManager::writeFileAtomically(home.file("dir/sub/f"), std::string_view("deep")));
    // The first four cases must be refused and the last two must succeed: dst and dir exist
    // beforehand, copy and dir2 do not.
    struct Case {
        const char* name;
        std::string from, to;
        bool ok;
    } cases[] = {
        {"onto an existing file", home.file("src"), home.file("dst"), false},
        {"onto an existing folder", home.file("src"), home.file("dir"), false},
        {"missing source", home.file("none"), home.file("x"), false},
        {"into a missing folder", home.file("src"), home.file("nofolder/x"), false},
        {"file to a new name", home.file("src"), home.file("copy"), true},
        {"folder tree", home.file("dir"), home.file("dir2"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FileManager::copyItem(c.from, c.to), c.ok);
    }
    // The result alone would not show a copy that reported failure after changing its target, so
    // the old content is read as well.
    EXPECT_EQ(FileManager::readTextFile(home.file("dst")), "old");
    EXPECT_EQ(FileManager::readTextFile(home.file("copy")), "new");
    EXPECT_EQ(FileManager::readTextFile(home.file("dir2/sub/f")), "deep");
}

TEST(FileManagerTest, AtomicWriteLeavesNoTemporaryFiles) {
    storage_test::TempHome home;
    const std::string path = home.file("index.plist");
    ASSERT_TRUE(FileManager::writeFileAtomically(path, std::string_view("first")));
    // The second write goes over an existing file with a mode of its own; both the content and the
    // mode must be those of this write.
    ASSERT_TRUE(FileManager::writeFileAtomically(path, std::string_view("second"), 0600));
    EXPECT_EQ(FileManager::readTextFile(path), "second");
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file type bits: a regular file's 0100600 becomes 0600.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The first byte is zero, so handling the data as a C string anywhere on the way would lose
    // all of it.
    const kit::Data bytes{0, 1, 2};
    ASSERT_TRUE(FileManager::writeFileAtomically(home.file("bytes"), bytes));
    EXPECT_EQ(FileManager::readFile(home.file("bytes")), bytes);

    // Failures: the target is a folder, or its folder is missing.
    ASSERT_TRUE(FileManager::createDirectory(home.file("folder")));
    EXPECT_FALSE(FileManager::writeFileAtomically(home.file("folder"), std::string_view("x")));
    EXPECT_FALSE(FileManager::writeFileAtomically(home.file("missing/file"), std::string_view("x")));
    // A temporary file left by any of the writes above would be an extra name here. That "missing"
    // is absent also shows that the failed write did not create its parent folder.
    EXPECT_EQ(namesIn(home.path()), (std::vector<std::string>{"bytes", "folder", "index.plist"}));
    EXPECT_EQ(FileManager::readFile(home.file("folder")), std::nullopt);
    EXPECT_EQ(FileManager::readFile(home.file("missing/file")), std::nullopt);
}

TEST(FileManagerTest, NewFilesNeverReplaceOneAndAFailedWriteLeavesNothing) {
    storage_test::TempHome home;
    const std::string album = home.file("Pictures/2026");  // made with its parents
    // Longer than the 100-byte limit set further down, so that write is cut off part-way.
    const kit::Data bytes(1000, 7);
    std::vector<std::string> paths;
    for (int i = 0; i < 3; ++i) {
        auto path = FileManager::writeNewFile(album, "Lobby 03.47", ".png", bytes);
        ASSERT_TRUE(path);
        paths.push_back(*path);
    }
    EXPECT_EQ(paths, (std::vector<std::string>{album + "/Lobby 03.47.png", album + "/Lobby 03.47 (2).png",
                                               album + "/Lobby 03.47 (3).png"}));
    EXPECT_EQ(FileManager::readFile(paths[1]), bytes);
    // A name another program took in between is passed over as well.
    ASSERT_TRUE(FileManager::writeFileAtomically(album + "/Other (2).png", std::string_view("theirs")));
    ASSERT_TRUE(FileManager::writeFileAtomically(album + "/Other.png", std::string_view("theirs")));
    // Other.png and Other (2).png are both taken, so the first free number is 3.
    EXPECT_EQ(FileManager::writeNewFile(album, "Other", ".png", bytes), album + "/Other (3).png");
    EXPECT_EQ(FileManager::readTextFile(album + "/Other.png"), "theirs");

    // No folder can be made (a file stands in the way): nothing.
    EXPECT_EQ(FileManager::writeNewFile(paths[0] + "/inside", "x", ".png", bytes), std::nullopt);
    // The disk fills up half-way (the file-size limit stands in for it): nothing, not even a part.
    struct rlimit old;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // Writing past the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets
    // the write fail with an error that writeNewFile can handle.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Only the soft limit is lowered; the hard limit stays, so the old value can be set again
    // without privileges.
    small.rlim_cur = 100;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept and checked later, because the limit holds for the whole process,
    // including any file the test's own output goes to.
    const auto full = FileManager::writeNewFile(home.file("full"), "Lobby", ".png", bytes);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(full, std::nullopt);
    // The folder itself must have been made and stay, or namesIn would throw; only its content has
    // to be gone.
    EXPECT_TRUE(namesIn(home.file("full")).empty());
}

TEST(FileManagerTest, ApplicationHomeResolution) {
    // The variables this test changes, put back at its end.
    struct SavedVariable {
        const char* name;
        // No value means the variable was not set, which the destructor restores by unsetting it.
        std::optional<std::string> value;
        explicit SavedVariable(const char* n) : name(n) {
            if (const char* v = std::getenv(n)) value = v;
        }
        ~SavedVariable() { value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name); }
    } savedVyrHome("VYR_HOME"), savedHome("HOME");

    ::setenv("VYR_HOME", "/tmp/from-env", 1);
    ::setenv("HOME", "/tmp/user", 1);
    // All three sources are set at once and then taken away one by one: the set path wins over
    // VYR_HOME, and VYR_HOME over HOME.
    kit::AppHome::setPath("/tmp/from-flag");
    EXPECT_EQ(kit::AppHome::path(), "/tmp/from-flag");
    kit::AppHome::setPath("");
    EXPECT_EQ(kit::AppHome::path(), "/tmp/from-env");
    ::unsetenv("VYR_HOME");
    EXPECT_EQ(kit::AppHome::path(), "/tmp/user/.local/share/vyr-client");

    // Made only now, because from here on AppHome is expected to point into it, which would spoil
    // the checks above.
    storage_test::TempHome home;
    EXPECT_EQ(kit::AppHome::documentsPath(), home.file("Documents"));
    EXPECT_EQ(kit::AppHome::libraryPath(), home.file("Library"));
    EXPECT_TRUE(FileManager::fileExists(home.file("Documents")));
}

TEST(FileManagerTest, HomeFromTheCommandLine) {
    // The fields ok, home and rest are the result, the home path and the arguments after the call.
    // On failure neither the path nor the arguments may change. With two flags, six arguments
    // shrink to two: "vyr" and "x".
    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool ok;
        std::string home;
        std::vector<std::string> rest;
    } cases[] = {
        {"flag and folder", {"vyr", "--home", "/tmp/h1", "tree"}, true, "/tmp/h1", {"vyr", "tree"}},
        {"no flag", {"vyr", "tree"}, true, "/tmp/before", {"vyr", "tree"}},
        {"the last flag wins", {"vyr", "--home", "/tmp/a", "x", "--home", "/tmp/b"}, true, "/tmp/b", {"vyr", "x"}},
        {"flag without folder", {"vyr", "--home"}, false, "/tmp/before", {"vyr", "--home"}},
        {"empty folder", {"vyr", "--home", "", "x"}, false, "/tmp/before", {"vyr", "--home", "", "x"}},
        {"a later flag without folder", {"vyr", "--home", "/tmp/a", "--home"}, false, "/tmp/before",
         {"vyr", "--home", "/tmp/a", "--home"}},
        {"the program's own name", {"--home", "/tmp/x"}, true, "/tmp/before", {"--home", "/tmp/x"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A known path before each case shows whether the call left it alone.
        kit::AppHome::setPath("/tmp/before");
        // The argument list needs writable strings, so the constant case is copied. The copy must
        // not grow once argv points into it.
        std::vector<std::string> storage = c.args;
        std::vector<char*> argv;
        for (auto& a : storage) argv.push_back(a.data());
        argv.push_back(nullptr);
        int argc = static_cast<int>(storage.size());
        // The call also updates argc to the number of arguments left.
        EXPECT_EQ(kit::AppHome::useArguments(argc, argv.data()), c.ok);
        EXPECT_EQ(kit::AppHome::path(), c.home);
        // Stops here on a mismatch, since the loop below indexes rest up to argc.
        ASSERT_EQ(argc, static_cast<int>(c.rest.size()));
        for (int i = 0; i < argc; ++i) EXPECT_EQ(argv[i], c.rest[i]);
        // The closing null has to move down with the shortened list.
        EXPECT_EQ(argv[argc], nullptr);
    }
    // Keeps the last case's path from reaching later tests.
    kit::AppHome::setPath("");
}

}  // namespace
