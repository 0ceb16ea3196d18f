// vyr-sim as its users run it: started with a temp folder of the test's own,
// stopped with a signal; what it leaves behind.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// Starts vyr-sim with TMPDIR set to `temp` and the extra arguments; its pid, or -1.
pid_t StartSim(const fs::path& temp, const fs::path& ready, const std::vector<std::string>& extra) {
    std::vector<std::string> args{VYR_SIM, "--ready-file", ready.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    // posix_spawn takes null-terminated arrays of pointers into these strings. args must be
    // complete before the pointers are taken, since growing it could move the strings; env and
    // envp below follow the same rule.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The inherited TMPDIR is skipped below, so the child finds one entry of that name and not
    // two.
    std::vector<std::string> env{"TMPDIR=" + temp.string()};
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "TMPDIR=", 7) != 0) env.push_back(*e);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    return posix_spawn(&pid, VYR_SIM, nullptr, nullptr, argv.data(), envp.data()) == 0 ? pid : -1;
}

// Polls until `done` holds or the bound passes.
template <class Pred>
bool WaitUntil(Pred done, std::chrono::seconds bound) {
    const auto until = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

TEST(SimProgram, AStopBySignalLeavesNoFolderItMadeBehind) {
    const fs::path base = fs::path(::testing::TempDir()) / ("vyr-sim-test-" + std::to_string(getpid()));
    fs::remove_all(base);
    struct Row {
        const char* name;
        int signal;
        bool givenFolder;  // --messaging-data names a folder: it stays
    } rows[] = {
        {"SIGTERM", SIGTERM, false},
        {"SIGINT", SIGINT, false},
        {"SIGTERM with a folder given", SIGTERM, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path temp = base / "tmp";
        const fs::path given = base / "given";
        const fs::path ready = base / "ready.json";
        fs::create_directories(temp);
        std::vector<std::string> extra;
        if (row.givenFolder) extra = {"--messaging-data", given.string()};
        pid_t pid = StartSim(temp, ready, extra);
        ASSERT_GT(pid, 0);
        int status = 0;
        // The child's early exit ends the wait too, so a failed start is reported at once and not
        // after 120 seconds. The file is tested first: once it is there, waitpid is not called,
        // and the exit status stays for the later wait.
        const bool started = WaitUntil([&] { return fs::exists(ready) || waitpid(pid, &status, WNOHANG) == pid; },
                                       std::chrono::seconds(120));
        ASSERT_TRUE(started && fs::exists(ready)) << "vyr-sim did not start";
        // The folder's name carries the child's pid, so the test can work it out from here.
        const fs::path own = temp / ("vyr-sim-messaging-" + std::to_string(pid));
        EXPECT_EQ(fs::exists(own), !row.givenFolder) << "the messaging state's folder while it runs";
        EXPECT_EQ(fs::exists(given), row.givenFolder);

        ASSERT_EQ(::kill(pid, row.signal), 0);
        // Polled with WNOHANG, so a program that ignores the signal fails the test and does not
        // hang it.
        ASSERT_TRUE(WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, std::chrono::seconds(120)));
        // A process killed by the signal itself would not count as exited; code 0 shows it caught
        // the signal and ended in order.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_FALSE(fs::exists(own));
        EXPECT_TRUE(fs::is_empty(temp)) << "nothing else left in the temp folder";
        EXPECT_EQ(fs::exists(given), row.givenFolder) << "a folder it was given is kept";
        // A ready.json left from this row would end the next row's wait before its program had
        // started.
        fs::remove_all(base);
    }
}

}  // namespace
