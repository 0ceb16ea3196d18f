#include "StorageTestSupport.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/kit/storage/AppHome.h"
#include "platform/kit/storage/UserDefaults.h"

extern char** environ;

namespace storage_test {
namespace {

constexpr char kRoleVariable[] = "VYR_STORAGE_TEST_CHILD";

// A child whose role nobody registered must not go on to run the whole suite
// (and spawn children of its own).
class UnknownRoleGuard : public testing::Environment {
public:
    void SetUp() override {
        if (const char* role = std::getenv(kRoleVariable)) {
            std::fprintf(stderr, "no child role \"%s\"\n", role);
            std::_Exit(99);
        }
    }
};
[[maybe_unused]] testing::Environment* const guard = testing::AddGlobalTestEnvironment(new UnknownRoleGuard);

}  // namespace

TempHome::TempHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kit-storage-XXXXXX").string();
    char* made = ::mkdtemp(pattern.data());
    path_ = made ? made : "";
    kit::AppHome::setPath(path_);
    kit::UserDefaults::resetStandardUserDefaults();
}

TempHome::~TempHome() {
    kit::UserDefaults::resetStandardUserDefaults();
    kit::AppHome::setPath("");
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

int runChild(const std::string& role, const std::string& home) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        if (std::strncmp(*e, "VYR_HOME=", 9) == 0 || std::strncmp(*e, kRoleVariable, std::strlen(kRoleVariable)) == 0)
            continue;
        env.emplace_back(*e);
    }
    env.push_back("VYR_HOME=" + home);
    env.push_back(std::string(kRoleVariable) + "=" + role);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string exe = "/proc/self/exe";
    char* argv[] = {exe.data(), nullptr};
    pid_t pid;
    if (posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

bool registerChildRole(const std::string& role, ChildRole fn) {
    // Registrations happen during static start-up: the child runs its role as
    // soon as it is registered, before the test runner starts, and leaves
    // through exit() so static destructors run as at a normal end.
    if (const char* wanted = std::getenv(kRoleVariable); wanted && role == wanted) std::exit(fn());
    return true;
}

std::string childReportPath(const std::string& home) { return home + "/child-report.plist"; }

}  // namespace storage_test
