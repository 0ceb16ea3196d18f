#pragma once
// The messaging server in a child process (sim-messaging-host), so that a
// test can kill it with SIGKILL: nothing of the server's memory survives,
// only what it committed to its data folder.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace sim::messaging::test {

class ServerProcess {
public:
    ServerProcess(const std::filesystem::path& data, const std::vector<std::string>& accounts, uint16_t port = 0) {
        std::filesystem::path ready = data.string() + ".ready";
        std::filesystem::remove(ready);
        std::vector<std::string> args = {VYR_MESSAGING_HOST, "--data", data.string(), "--ready-file", ready.string(),
                                         "--port", std::to_string(port)};
        for (const auto& a : accounts) {
            args.push_back("--account");
            args.push_back(a);
        }
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, VYR_MESSAGING_HOST, nullptr, nullptr, argv.data(), environ) != 0)
            throw std::runtime_error("cannot start the messaging host");
        // Bounded wait for the child to listen (it writes the ready file last).
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!std::filesystem::exists(ready)) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                throw std::runtime_error("the messaging host ended at start");
            }
            if (std::chrono::steady_clock::now() > until) throw std::runtime_error("the messaging host did not start");
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        int p = 0;
        std::ifstream(ready) >> p;
        port_ = uint16_t(p);
    }
    ~ServerProcess() { stop(SIGKILL); }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    uint16_t port() const { return port_; }
    // Sends a signal and does not wait: SIGSTOP freezes the server with its
    // connections open (nothing is read or answered), SIGCONT resumes it.
    void signal(int signal) {
        if (pid_ > 0) ::kill(pid_, signal);
    }
    // SIGKILL: the hard way; SIGTERM: a clean stop. Waits for the child.
    void stop(int signal) {
        if (pid_ <= 0) return;
        ::kill(pid_, signal);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    uint16_t port_ = 0;
};

}  // namespace sim::messaging::test
