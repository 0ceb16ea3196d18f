/*
 * Gives tests one messaging server per process and clients that talk to it. The first call that
 * needs the server builds ProcessServer, which starts it, then configures and registers the shared
 * client with its port; server(), sharedClient() and sharedHome() go through that singleton, so
 * the order holds whichever comes first. Sign-in, sign-out and settle() turn callbacks into
 * blocking calls by running the main loop until a flag is set.
 */
#include "tests/support/im/ImWorld.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/TempFolder.h"

namespace vyrtest {

namespace {

constexpr const char* kAppKey = "test#vyr";
constexpr const char* kPushCert = "test-push";

im::Client::Options optionsFor(const std::string& home, uint16_t port) {
    im::Client::Options o;
    o.home = home;
    o.port = port;
    o.reconnectDelay = 0.2;
    o.requestTimeout = 20;  // room for a slow answer on a busy machine
    return o;
}

// The process's server and the shared client's configuration, made once.
class ProcessServer {
public:
    static ProcessServer& get() {
        static ProcessServer world;
        return world;
    }
    sim::messaging::MessagingServer& server() { return *server_; }
    std::filesystem::path sharedHome() const { return std::filesystem::path(folder_.path()) / "shared-client"; }

private:
    ProcessServer() {
        namespace fs = std::filesystem;
        // Started before the client is configured, because optionsFor() needs the port the running
        // server reports.
        server_ = std::make_unique<sim::messaging::MessagingServer>(
            sim::messaging::MessagingServer::Options{fs::path(folder_.path()) / "server", 0});
        server_->start();
        sim::messaging::ScriptedUserOptions helper;
        helper.user = "vyr_helper";
        helper.password = "vyr-helper-pw";
        server_->addScriptedUser(helper);
        im::Client::configureShared(optionsFor(sharedHome().string(), server_->port()));
        im::Client::shared()->registerApp(kAppKey, kPushCert);
    }
    // Declared before server_, so it is built first and destroyed last: the server's directory
    // lies inside it.
    TempFolder folder_;
    std::unique_ptr<sim::messaging::MessagingServer> server_;
};

bool signInAndWait(im::Client& client, const std::string& user, const std::string& password) {
    bool done = false;
    im::OptError error;
    client.signIn(user, password, [&](auto, im::OptError e) {
        error = e;
        done = true;
    });
    // A timeout gives false without looking at error, which means something only once done is set.
    return waitUntil([&] { return done; }) && !error;
}

}  // namespace

bool signOutAndWait(im::Client& client) {
    bool done = false;
    client.signOut([&](auto, auto) { done = true; });
    return waitUntil([&] { return done; });
}

sim::messaging::MessagingServer& ImWorld::server() { return ProcessServer::get().server(); }

std::shared_ptr<im::Client> ImWorld::sharedClient() {
    // Called for its effect: the constructor must have configured the shared client before it is
    // handed out.
    ProcessServer::get();
    return im::Client::shared();
}

std::filesystem::path ImWorld::sharedHome() { return ProcessServer::get().sharedHome(); }

std::shared_ptr<im::Client> ImWorld::makeClient(const std::string& home) {
    auto client = im::Client::create(optionsFor(home, server().port()));
    client->registerApp(kAppKey, kPushCert);
    return client;
}

std::shared_ptr<im::Client> ImWorld::signedInClient(const std::string& user, const std::string& home) {
    auto client = makeClient(home);
    // EXPECT lets the code go on, so a client that failed to sign in is still kept for stop() and
    // returned.
    EXPECT_TRUE(signInAndWait(*client, user, "pw")) << user << " could not sign in";
    clients.push_back(client);
    return client;
}

bool ImWorld::signInShared(const std::string& user, const std::string& password) {
    return signInAndWait(*sharedClient(), user, password);
}

void ImWorld::stop() {
    for (auto& c : clients) signOutAndWait(*c);
    // Emptied so that a second stop(), such as the destructor's, does not sign the same clients
    // out again.
    clients.clear();
    if (im::Client::shared()->isSignedIn()) signOutAndWait(*im::Client::shared());
}

bool settle(im::Client& client, double seconds) {
    bool answered = false, downloaded = false;
    client.fetchContacts([&](std::vector<im::Contact>, im::OptError) { answered = true; });
    client.fetchThumbnail(nullptr, [&](im::MessagePtr, im::OptError) { downloaded = true; });
    // Only arrival counts, errors included. The two waits each get the full seconds, so the call
    // may take twice that.
    return waitUntil([&] { return answered && downloaded; }, seconds) && drainMain(seconds);
}

}  // namespace vyrtest
