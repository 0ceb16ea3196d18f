#pragma once
// A temporary application home for one test, removed afterwards, and a way to
// run this test binary again as a separate process over the same home.

#include <string>

#include "platform/kit/runtime/Value.h"

namespace storage_test {

class TempHome {
public:
    TempHome();  // also makes it the application home and drops the shared user defaults
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& relative) const { return path_ + "/" + relative; }

private:
    std::string path_;
};

// Runs this binary again as a child process with VYR_HOME=home, doing the work
// of the role given instead of the tests. Returns the child's exit status (-1
// when it could not run or did not exit normally).
int runChild(const std::string& role, const std::string& home);

// A test file registers each role at static start-up:
//   const bool registered = registerChildRole("defaults-write", &writeDefaults);
// The function runs in the fresh process and returns its exit status.
using ChildRole = int (*)();
bool registerChildRole(const std::string& role, ChildRole fn);

// A child writes what it read here, for the parent to check.
std::string childReportPath(const std::string& home);

}  // namespace storage_test
