// The keychain with the desktop's secret service turned on, against a private
// session bus (dbus-daemon) and a real secret service on it
// (gnome-keyring-daemon with a keyring of its own in a temporary home): which
// store each password goes to, the older file's passwords moving over, a
// service that goes away and comes back, and a service that stops answering.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <libsecret/secret.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "StorageTestSupport.h"
#include "platform/kit/storage/AppHome.h"
#include "platform/kit/storage/FileManager.h"
#include "platform/kit/storage/Keychain.h"
#include "platform/kit/storage/PropertyList.h"
#include "platform/kit/storage/SecretService.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using kit::Keychain;

std::optional<std::string> findProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return std::nullopt;
}

template <class Pred>
bool waitUntil(Pred done, std::chrono::seconds bound) {
    const auto until = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// A process of the test's, killed and reaped when it goes.
class Process {
public:
    Process(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
            const std::string& input = "") {
        std::vector<std::string> all;
        for (char** e = environ; *e; ++e) {
            std::string entry = *e;
            if (!env.count(entry.substr(0, entry.find('=')))) all.push_back(entry);
        }
        for (const auto& [name, value] : env) all.push_back(name + "=" + value);
        std::vector<char*> envp, argv;
        for (auto& e : all) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::vector<std::string> copy = args;
        for (auto& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        int pipeFds[2];
        if (::pipe2(pipeFds, O_CLOEXEC) != 0) return;
        const pid_t parent = ::getpid();
        pid_ = ::fork();
        if (pid_ == 0) {
            // Dies with the test: a test that stops short (a sanitizer's report) leaves no daemon
            // behind holding the runner's output open.
            if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) ::_exit(127);
            const int null = ::open("/dev/null", O_WRONLY);
            if (::dup2(pipeFds[0], STDIN_FILENO) < 0 || null < 0 || ::dup2(null, STDOUT_FILENO) < 0) ::_exit(127);
            ::execve(copy[0].c_str(), argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(pipeFds[0]);
        if (!input.empty() && ::write(pipeFds[1], input.data(), input.size()) < 0) {
        }
        ::close(pipeFds[1]);
    }
    ~Process() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGCONT);
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t pid() const { return pid_; }
    bool running() const { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }

private:
    pid_t pid_ = -1;
};

// The variable as the test found it, set back when it goes.
class ScopedEnv {
public:
    explicit ScopedEnv(const char* name) : name_(name) {
        if (const char* v = std::getenv(name)) old_ = v;
    }
    ~ScopedEnv() {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }
    void set(const std::string& value) { ::setenv(name_, value.c_str(), 1); }
    void unset() { ::unsetenv(name_); }

private:
    const char* name_;
    std::optional<std::string> old_;
};

std::optional<kit::Data> entryInFile(const std::string& account) {
    auto items = kit::PropertyList::readFile(Keychain::filePath());
    const kit::Value* accounts = items ? items->get(kit::kBundleIdentifier) : nullptr;
    const kit::Value* entry = accounts ? accounts->get(account) : nullptr;
    if (!entry || !entry->isData()) return std::nullopt;
    return entry->asData();
}

// The service's own item for the account, asked directly (a failure reads as a text no test expects).
std::optional<std::string> inService(const std::string& account) {
    static const SecretSchema schema = {kit::secret_service::kSchemaName,
                                        SECRET_SCHEMA_NONE,
                                        {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    GError* error = nullptr;
    gchar* password = secret_password_lookup_sync(&schema, nullptr, &error, "service", kit::kBundleIdentifier,
                                                  "account", account.c_str(), nullptr);
    if (error) {
        std::string failed = std::string("(the service failed: ") + error->message + ")";
        g_error_free(error);
        return failed;
    }
    if (!password) return std::nullopt;
    std::string out = password;
    secret_password_free(password);
    return out;
}

bool nameOwned(const std::string& address, const char* name) {
    GError* error = nullptr;
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!bus) {
        g_error_free(error);
        return false;
    }
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", name),
                                                  G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    gboolean owned = FALSE;
    if (reply) {
        g_variant_get(reply, "(b)", &owned);
        g_variant_unref(reply);
    } else {
        g_error_free(error);
    }
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
    return owned;
}

// A private desktop session in a scratch folder: a session bus, and on it a
// secret service that can be stopped and started again over the same keyring.
class Desktop {
public:
    explicit Desktop(const fs::path& scratch)
        : scratch_(scratch), address_("unix:path=" + (scratch / "bus").string()) {
        fs::create_directories(scratch / "run");
        fs::permissions(scratch / "run", fs::perms::owner_all);
    }

    static bool available() { return findProgram("dbus-daemon") && findProgram("gnome-keyring-daemon"); }
    const std::string& address() const { return address_; }
    const fs::path& scratch() const { return scratch_; }

    // A session bus that starts no service on demand: a call to the secret
    // service while it is stopped must not bring up one of the machine's own.
    bool startBus() {
        const fs::path config = scratch_ / "bus.conf";
        if (!kit::FileManager::writeFileAtomically(config.string(), R"(<busconfig>
  <type>session</type>
  <listen>)" + address_ + R"(</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)"))
            return false;
        bus_ = std::make_unique<Process>(
            std::vector<std::string>{*findProgram("dbus-daemon"), "--config-file=" + config.string(), "--nofork"},
            std::map<std::string, std::string>{});
        return waitUntil([&] { return fs::exists(scratch_ / "bus") && nameOwned(address_, "org.freedesktop.DBus"); },
                         std::chrono::seconds(60));
    }
    bool startSecrets() {
        secrets_ = std::make_unique<Process>(
            std::vector<std::string>{*findProgram("gnome-keyring-daemon"), "--foreground", "--unlock",
                                     "--components=secrets"},
            std::map<std::string, std::string>{{"DBUS_SESSION_BUS_ADDRESS", address_},
                                               {"HOME", (scratch_ / "home").string()},
                                               {"XDG_DATA_HOME", (scratch_ / "home" / "data").string()},
                                               {"XDG_RUNTIME_DIR", (scratch_ / "run").string()}},
            "keyring-password");
        return waitUntil([&] { return nameOwned(address_, "org.freedesktop.secrets"); }, std::chrono::seconds(60));
    }
    // The service gone from the bus; its keyring stays on disk for the next start.
    bool stopSecrets() {
        secrets_.reset();
        return waitUntil([&] { return !nameOwned(address_, "org.freedesktop.secrets"); }, std::chrono::seconds(60));
    }
    Process* secrets() const { return secrets_.get(); }

private:
    fs::path scratch_;
    std::string address_;
    std::unique_ptr<Process> bus_, secrets_;
};

// The next start of a program that turns the secret service on, in a process
// of its own: libsecret keeps the session it opened with a service that went
// away, so the test's own process cannot speak to the one started again.
constexpr const char* kChildPassword = "VYR_KEYCHAIN_TEST_PASSWORD";
constexpr const char* kChildFullDisk = "VYR_KEYCHAIN_TEST_FULL_DISK";

int childStoresAlicesPassword() {
    Keychain::setSecretServiceEnabled(true);
    const char* password = std::getenv(kChildPassword);
    std::optional<storage_test::FileSizeLimit> fullDisk;
    if (std::getenv(kChildFullDisk)) fullDisk.emplace(1);
    return password && Keychain::setPassword(password, kit::kBundleIdentifier, "alice") ? 0 : 1;
}

int childReadsAlicesPassword() {
    Keychain::setSecretServiceEnabled(true);
    kit::Value report(kit::Dictionary{});
    report.set("read", Keychain::passwordFor(kit::kBundleIdentifier, "alice").value_or("(none)"));
    report.set("service", inService("alice").value_or("(none)"));
    return kit::PropertyList::writeFile(storage_test::childReportPath(kit::AppHome::path()), report,
                                        kit::PropertyListFormat::Xml)
               ? 0
               : 1;
}

const bool desktopRoles = storage_test::registerChildRole("desktop-keychain-write", &childStoresAlicesPassword) &&
                          storage_test::registerChildRole("desktop-keychain-read", &childReadsAlicesPassword);

// A password changed while the service was away is newer than the service's
// copy: it is read once the service is back, until the next write the service
// takes replaces both. Such a write that cannot remove the file's older copy
// is not reported as kept, since that copy would be read instead.
TEST(KeychainSecretServiceTest, APasswordWrittenWhileTheServiceWasAwayWinsOnceItIsBack) {
    if (!Desktop::available()) GTEST_SKIP() << "needs dbus-daemon and gnome-keyring-daemon (scripts/install-deps)";
    ASSERT_TRUE(desktopRoles);
    storage_test::TempHome home;
    Desktop desktop(fs::path(home.path()) / "desktop");
    ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS"), password(kChildPassword), fullDisk(kChildFullDisk);
    bus.set(desktop.address());
    ASSERT_TRUE(desktop.startBus()) << "the private session bus did not start";
    ASSERT_TRUE(desktop.startSecrets()) << "the secret service did not start";
    auto write = [&](const std::string& pw) {
        password.set(pw);
        return storage_test::runChild("desktop-keychain-write", home.path()) == 0;
    };
    struct Seen {
        std::string read, service;
    };
    auto nextStart = [&]() -> Seen {
        if (storage_test::runChild("desktop-keychain-read", home.path()) != 0) return {"(no child)", ""};
        auto report = kit::PropertyList::readFile(storage_test::childReportPath(home.path()));
        if (!report || !report->get("read") || !report->get("service")) return {"(no report)", ""};
        return {report->get("read")->asText(), report->get("service")->asText()};
    };

    ASSERT_TRUE(write("first"));
    Seen seen = nextStart();
    EXPECT_EQ(seen.read, "first");
    ASSERT_EQ(seen.service, "first");

    ASSERT_TRUE(desktop.stopSecrets()) << "the secret service did not stop";
    ASSERT_TRUE(write("second"));
    EXPECT_TRUE(entryInFile("alice"));
    EXPECT_EQ(nextStart().read, "second");

    ASSERT_TRUE(desktop.startSecrets()) << "the secret service did not start again";
    seen = nextStart();
    EXPECT_EQ(seen.read, "second");
    EXPECT_EQ(seen.service, "first") << "the service is back with its older copy";

    ASSERT_TRUE(write("third"));
    EXPECT_FALSE(entryInFile("alice")) << "the file's copy is gone";
    seen = nextStart();
    EXPECT_EQ(seen.read, "third");
    EXPECT_EQ(seen.service, "third");

    ASSERT_TRUE(desktop.stopSecrets()) << "the secret service did not stop";
    ASSERT_TRUE(write("fourth"));
    ASSERT_TRUE(desktop.startSecrets()) << "the secret service did not start again";
    fullDisk.set("1");
    EXPECT_FALSE(write("fifth")) << "the service took it, but the file's copy could not be removed";
    fullDisk.unset();
    seen = nextStart();
    EXPECT_EQ(seen.read, "fourth") << "what the file still holds";
    EXPECT_EQ(seen.service, "fifth");
}

TEST(KeychainSecretServiceTest, ThePasswordGoesToTheServiceThatAnswersAndToTheFileOtherwise) {
    if (!Desktop::available()) GTEST_SKIP() << "needs dbus-daemon and gnome-keyring-daemon (scripts/install-deps)";
    storage_test::TempHome home;
    Desktop desktop(fs::path(home.path()) / "desktop");
    const fs::path& scratch = desktop.scratch();
    const std::string& address = desktop.address();
    ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS");
    Keychain::setSecretServiceEnabled(true);
    std::shared_ptr<void> off(nullptr, [](void*) { Keychain::setSecretServiceEnabled(false); });
    ASSERT_TRUE(desktop.startBus()) << "the private session bus did not start";

    auto storeAndRead = [&](const std::string& account, const std::string& password) {
        EXPECT_TRUE(Keychain::setPassword(password, kit::kBundleIdentifier, account));
        EXPECT_EQ(Keychain::passwordFor(kit::kBundleIdentifier, account), password);
    };

    struct Stage {
        const char* name;
        std::function<void()> arrange;
        bool inService;  // where the password went: the service, or else the file
    };
    const Stage stages[] = {
        {"no session bus", [&] { bus.unset(); }, false},
        {"a session bus address where nothing listens", [&] { bus.set("unix:path=" + (scratch / "nothing").string()); },
         false},
        {"a session bus without a secret service", [&] { bus.set(address); }, false},
        {"a secret service on the bus",
         [&] { ASSERT_TRUE(desktop.startSecrets()) << "the secret service did not start"; }, true},
    };
    int n = 0;
    for (const Stage& stage : stages) {
        SCOPED_TRACE(stage.name);
        stage.arrange();
        const std::string account = "user" + std::to_string(++n);
        storeAndRead(account, "pw of " + account);
        EXPECT_EQ(entryInFile(account).has_value(), !stage.inService);
        if (stage.inService) {
            EXPECT_EQ(inService(account), "pw of " + account);
        }
    }

    // What the file held before the service answered (sealed, or plain from an
    // older version) is read from there and moves to the service on its next write.
    auto items = kit::PropertyList::readFile(Keychain::filePath());
    ASSERT_TRUE(items);
    kit::Value accounts = *items->get(kit::kBundleIdentifier);
    const std::string older = "older pw";
    accounts.set("older", kit::Value(kit::Data(older.begin(), older.end())));
    items->set(kit::kBundleIdentifier, accounts);
    ASSERT_TRUE(kit::PropertyList::writeFile(Keychain::filePath(), *items, kit::PropertyListFormat::Xml, 0600));
    for (const char* account : {"older", "user1"}) {
        SCOPED_TRACE(account);
        const std::string before = account == std::string("older") ? older : "pw of user1";
        EXPECT_EQ(Keychain::passwordFor(kit::kBundleIdentifier, account), before);
        if (before == older) {
            EXPECT_EQ(kit::FileManager::readTextFile(Keychain::filePath()).value_or("").find("b2xkZXIgcHc"),
                      std::string::npos)
                << "sealed once read";
        }
        EXPECT_EQ(inService(account), std::nullopt);
        storeAndRead(account, "new pw of " + std::string(account));
        EXPECT_EQ(inService(account), "new pw of " + std::string(account));
        EXPECT_FALSE(entryInFile(account)) << "the file's copy is gone";
    }
    EXPECT_EQ(kit::FileManager::readTextFile(Keychain::filePath()).value_or("").find("b2xkZXIgcHc"), std::string::npos)
        << "no password left as base64";
    EXPECT_TRUE(entryInFile("user2")) << "the others stay in the file";

    // A service that stops answering holds the caller only for a bounded time, and the file takes over.
    ASSERT_TRUE(desktop.secrets() && desktop.secrets()->running());
    ::kill(desktop.secrets()->pid(), SIGSTOP);
    storeAndRead("user9", "pw of user9");
    EXPECT_TRUE(entryInFile("user9"));
    storeAndRead("user10", "pw of user10");
    EXPECT_TRUE(entryInFile("user10"));
}

}  // namespace
