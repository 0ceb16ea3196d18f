#pragma once
// The messaging world of the screens' tests: the process's one messaging
// server on loopback and the process-wide client configured for it (a client's
// configuration is set once per process, so both live as long as the process),
// with other users' clients that a test signs in here; stop() (or the
// destructor) signs them and the process-wide client out.
// Sentinels: one more item through the same ordered way, waited for; then
// whatever went that way before it has arrived too, so a test may say that
// something did not come.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/im/Client.h"
#include "sim/messaging/MessagingServer.h"
#include "tests/support/Wait.h"

namespace vyrtest {

class ImWorld {
public:
    ~ImWorld() { stop(); }

    // Started on first use, with the demo's scripted friend who answers the walk's chat.
    static sim::messaging::MessagingServer& server();
    // The process-wide client, configured for the server.
    static std::shared_ptr<im::Client> sharedClient();
    // The process-wide client's folder.
    static std::filesystem::path sharedHome();
    // A client of its own (another user) with its home at `home`, registered like the application's.
    static std::shared_ptr<im::Client> makeClient(const std::string& home);

    // `user`'s own client, signed in (password "pw") and kept in `clients`; a failed
    // sign-in fails the test.
    std::shared_ptr<im::Client> signedInClient(const std::string& user, const std::string& home);
    // The process-wide client signed in as `user`; true when it is.
    bool signInShared(const std::string& user, const std::string& password = "pw");
    // Signs out the clients in `clients`, then the shared one when it is signed in.
    void stop();

    // Signed out by stop(); a test may add its own or take one off.
    std::vector<std::shared_ptr<im::Client>> clients;
};

// Signs `client` out; false when it never answered.
bool signOutAndWait(im::Client& client);

// A sentinel: one more answer over the client's link (and one from its download
// queue), then the main queue: the answers and events that came before it have
// been handed out.
bool settle(im::Client& client, double seconds = kWaitSeconds);

}  // namespace vyrtest
