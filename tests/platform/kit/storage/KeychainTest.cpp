#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include <sys/stat.h>

#include "StorageTestSupport.h"
#include "platform/kit/storage/AppHome.h"
#include "platform/kit/storage/FileManager.h"
#include "platform/kit/storage/Keychain.h"
#include "platform/kit/storage/PropertyList.h"

namespace {

using kit::Keychain;
using storage_test::modeOf;

int childStoresPasswords() {
    bool ok = Keychain::setPassword("first", kit::kBundleIdentifier, "张三") &&
              Keychain::setPassword("pa$$ 密码", kit::kBundleIdentifier, "张三") &&
              Keychain::setPassword("other", "another.service", "张三");
    return ok ? 0 : 1;
}

int childReadsPasswords() {
    kit::Value report(kit::Dictionary{});
    for (const char* account : {"admin", "nobody"})
        report.set(account, Keychain::passwordFor(kit::kBundleIdentifier, account).value_or("(none)"));
    return kit::PropertyList::writeFile(storage_test::childReportPath(kit::AppHome::path()), report,
                                        kit::PropertyListFormat::Xml)
               ? 0
               : 1;
}

const bool keychainRoles = storage_test::registerChildRole("keychain-write", &childStoresPasswords) &&
                        storage_test::registerChildRole("keychain-read", &childReadsPasswords);

TEST(KeychainTest, AFreshProcessReadsWhatAnotherWrote) {
    ASSERT_TRUE(keychainRoles);
    storage_test::TempHome home;
    ASSERT_EQ(storage_test::runChild("keychain-write", home.path()), 0);
    struct Case {
        const char* name;
        const char* service;
        const char* account;
        std::optional<std::string> password;
    } cases[] = {
        {"replaced password", kit::kBundleIdentifier, "张三", "pa$$ 密码"},
        {"same account, other service", "another.service", "张三", "other"},
        {"unknown account", kit::kBundleIdentifier, "李四", std::nullopt},
        {"unknown service", "nothing", "张三", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Keychain::passwordFor(c.service, c.account), c.password);
    }
    EXPECT_EQ(Keychain::filePath(), home.file("Library/Keychains/") + kit::kBundleIdentifier + ".plist");
    EXPECT_EQ(modeOf(Keychain::filePath()), 0600u);
    EXPECT_EQ(modeOf(home.file("Library/Keychains")), 0700u);

    ASSERT_TRUE(Keychain::setPassword("admin-pw", kit::kBundleIdentifier, "admin"));
    ASSERT_EQ(storage_test::runChild("keychain-read", home.path()), 0);
    EXPECT_EQ(kit::PropertyList::readFile(storage_test::childReportPath(home.path())),
              kit::Value(kit::Dictionary{{"admin", "admin-pw"}, {"nobody", "(none)"}}));
    EXPECT_EQ(modeOf(Keychain::filePath()), 0600u);
}

TEST(KeychainTest, EmptyPasswordIsStoredNotAbsent) {
    storage_test::TempHome home;
    EXPECT_EQ(Keychain::passwordFor(kit::kBundleIdentifier, "u"), std::nullopt);
    ASSERT_TRUE(Keychain::setPassword("", kit::kBundleIdentifier, "u"));
    EXPECT_EQ(Keychain::passwordFor(kit::kBundleIdentifier, "u"), "");
}

TEST(KeychainTest, ADamagedFileIsStartedAnew) {
    storage_test::TempHome home;
    ASSERT_TRUE(kit::FileManager::createDirectory(home.file("Library/Keychains")));
    ASSERT_TRUE(kit::FileManager::writeFileAtomically(Keychain::filePath(), std::string_view("garbage"), 0644));
    EXPECT_EQ(Keychain::passwordFor(kit::kBundleIdentifier, "u"), std::nullopt);
    ASSERT_TRUE(Keychain::setPassword("pw", kit::kBundleIdentifier, "u"));
    EXPECT_EQ(Keychain::passwordFor(kit::kBundleIdentifier, "u"), "pw");
    EXPECT_EQ(modeOf(Keychain::filePath()), 0600u);
}

}  // namespace

namespace {

TEST(KeychainTest, ThreadsStoringPasswordsKeepEveryOne) {
    storage_test::TempHome home;
    constexpr int kThreads = 4, kAccounts = 10;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int a = 0; a < kAccounts; ++a) {
                std::string account = "u" + std::to_string(t) + "-" + std::to_string(a);
                EXPECT_TRUE(Keychain::setPassword("pw-" + account, kit::kBundleIdentifier, account));
                EXPECT_EQ(Keychain::passwordFor(kit::kBundleIdentifier, account), "pw-" + account);
            }
        });
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t)
        for (int a = 0; a < kAccounts; ++a) {
            std::string account = "u" + std::to_string(t) + "-" + std::to_string(a);
            EXPECT_EQ(Keychain::passwordFor(kit::kBundleIdentifier, account), "pw-" + account);
        }
    EXPECT_EQ(storage_test::modeOf(Keychain::filePath()), 0600u);
}

}  // namespace
