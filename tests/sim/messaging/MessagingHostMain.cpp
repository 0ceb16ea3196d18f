// sim-messaging-host: the messaging server alone in its own process, so that
// tests can kill it for real (SIGKILL) and start it again on the same data.
//
//   sim-messaging-host --data DIR --ready-file FILE [--port N] [--account USER:PASSWORD]...
//
// Writes the port it listens on to the ready file once it listens; SIGTERM or
// SIGINT stops it cleanly.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "sim/messaging/MessagingServer.h"

int main(int argc, char** argv) {
    std::string data, ready;
    int port = 0;
    std::vector<std::pair<std::string, std::string>> accounts;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i], v = argv[i + 1];
        if (a == "--data") data = v;
        else if (a == "--ready-file") ready = v;
        else if (a == "--port") port = std::atoi(v.c_str());
        else if (a == "--account" && v.find(':') != std::string::npos)
            accounts.emplace_back(v.substr(0, v.find(':')), v.substr(v.find(':') + 1));
        else {
            std::fprintf(stderr, "sim-messaging-host: unknown argument %s\n", a.c_str());
            return 1;
        }
    }
    if (data.empty() || ready.empty()) {
        std::fprintf(stderr, "usage: sim-messaging-host --data DIR --ready-file FILE [--port N] [--account U:P]...\n");
        return 1;
    }
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    sim::messaging::MessagingServer server({data, uint16_t(port)});
    for (const auto& [user, password] : accounts) server.createAccount(user, password);
    server.start();
    {
        std::string tmp = ready + ".tmp";
        std::ofstream(tmp) << server.port() << "\n";
        std::rename(tmp.c_str(), ready.c_str());
    }
    int sig = 0;
    sigwait(&stop, &sig);
    server.stop();
    return 0;
}
