/*
 * Checks the keychain's own file: passwords pass between processes, stay apart by service and
 * account, cannot be read from the file as text, and can be stored again after the file or its key
 * is damaged. The tests work in a fresh TempHome, in some of them one per case, so nothing stored
 * earlier is found. Some helpers look at the file directly, past the keychain, or write it in the
 * older unsealed form. Two functions run in child processes, which answer by exit code and, for
 * the reader, by a report file in the shared home.
 */
#include <gtest/gtest.h>

#include <functional>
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

// Stores twice under one account, so the second password must replace the first, then once under
// another service, which must not disturb it. The exit code is 0 only if all three writes succeed.
int childStoresPasswords() {
    bool ok = Keychain::setPassword("first", kit::kBundleIdentifier, "张三") &&
              Keychain::setPassword("pa$$ 密码", kit::kBundleIdentifier, "张三") &&
              Keychain::setPassword("other", "another.service", "张三");
    return ok ? 0 : 1;
}

// The report holds texts, so an absent password is written as "(none)". Its path follows from the
// home path, which is how the parent finds it.
int childReadsPasswords() {
    kit::Value report(kit::Dictionary{});
    for (const char* account : {"admin", "nobody"})
        report.set(account, Keychain::passwordFor(kit::kBundleIdentifier, account).value_or("(none)"));
    // The exit code says only whether the report was written; what was read is for the parent to
    // compare.
    return kit::PropertyList::writeFile(storage_test::childReportPath(kit::AppHome::path()), report,
                                        kit::PropertyListFormat::Xml)
               ? 0
               : 1;
}

// Set up at namespace scope, so the roles are registered before a test runs. The second is
// registered only if the first succeeded, and the test asserts the result.
const bool keychainRoles = storage_test::registerChildRole("keychain-write", &childStoresPasswords) &&
                        storage_test::registerChildRole("keychain-read", &childReadsPasswords);

// Goes both ways: a child writes and this process reads, then this process writes and another
// child reads.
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
        // The first case must give the second password the child stored, not "first".
        EXPECT_EQ(Keychain::passwordFor(c.service, c.account), c.password);
    }
    EXPECT_EQ(Keychain::filePath(), home.file("Library/Keychains/") + kit::kBundleIdentifier + ".plist");
    EXPECT_EQ(modeOf(Keychain::filePath()), 0600u);
    EXPECT_EQ(modeOf(home.file("Library/Keychains")), 0700u);

    ASSERT_TRUE(Keychain::setPassword("admin-pw", kit::kBundleIdentifier, "admin"));
    ASSERT_EQ(storage_test::runChild("keychain-read", home.path()), 0);
    // Compares the whole dictionary, so an extra or missing account would fail as well.
    EXPECT_EQ(kit::PropertyList::readFile(storage_test::childReportPath(home.path())),
              kit::Value(kit::Dictionary{{"admin", "admin-pw"}, {"nobody", "(none)"}}));
    // Checked again because this process has since rewritten the file the child created.
    EXPECT_EQ(modeOf(Keychain::filePath()), 0600u);
}

TEST(KeychainTest, EmptyPasswordIsStoredNotAbsent) {
    storage_test::TempHome home;
    // Before the write there is no value, after it there is one, so a caller must test the
    // optional itself and not the length of the text.
    EXPECT_EQ(Keychain::passwordFor(kit::kBundleIdentifier, "u"), std::nullopt);
    ASSERT_TRUE(Keychain::setPassword("", kit::kBundleIdentifier, "u"));
    EXPECT_EQ(Keychain::passwordFor(kit::kBundleIdentifier, "u"), "");
}

TEST(KeychainTest, ADamagedFileIsStartedAnew) {
    storage_test::TempHome home;
    ASSERT_TRUE(kit::FileManager::createDirectory(home.file("Library/Keychains")));
    // Starts as 0644 on purpose: the write below must also narrow the mode to 0600.
    ASSERT_TRUE(kit::FileManager::writeFileAtomically(Keychain::filePath(), std::string_view("garbage"), 0644));
    // A file that cannot be parsed reads as holding no password, and the next write replaces it.
    EXPECT_EQ(Keychain::passwordFor(kit::kBundleIdentifier, "u"), std::nullopt);
    ASSERT_TRUE(Keychain::setPassword("pw", kit::kBundleIdentifier, "u"));
    EXPECT_EQ(Keychain::passwordFor(kit::kBundleIdentifier, "u"), "pw");
    EXPECT_EQ(modeOf(Keychain::filePath()), 0600u);
}

// The entry of an account as the file holds it.
std::optional<kit::Data> entryInFile(const std::string& service, const std::string& account) {
    // Gives the stored bytes, which are sealed unless the older form was written. A missing file,
    // service or account, or an entry that is not data, all give nullopt. The pointers lead into
    // items, so the data is returned by value before items goes.
    auto items = kit::PropertyList::readFile(Keychain::filePath());
    const kit::Value* accounts = items ? items->get(service) : nullptr;
    const kit::Value* entry = accounts ? accounts->get(account) : nullptr;
    if (!entry || !entry->isData()) return std::nullopt;
    return entry->asData();
}

// An unreadable file gives no text, and a search for something absent passes on that too, so the
// tests pair such searches with checks that the entries are still there.
std::string fileText() { return kit::FileManager::readTextFile(Keychain::filePath()).value_or(""); }

// What an older version wrote: the passwords as plain data (base64 in the XML).
void writeOlderFile(const kit::Dictionary& items) {
    // A failed ASSERT leaves only this helper, and the calling test goes on.
    ASSERT_TRUE(kit::FileManager::createDirectory(kit::AppHome::path() + "/Library/Keychains"));
    ASSERT_TRUE(kit::PropertyList::writeFile(Keychain::filePath(), kit::Value(items), kit::PropertyListFormat::Xml, 0600));
}

// The password's bytes as they are, for writeOlderFile.
kit::Value plain(const std::string& password) { return kit::Value(kit::Data(password.begin(), password.end())); }

TEST(KeychainTest, TheFileHoldsNoPasswordAsText) {
    const std::string passwords[] = {"pa$$ 密码", "secret", "a much longer password of sixty-four characters, give or take.."};
    for (const std::string& password : passwords) {
        SCOPED_TRACE(password);
        // A new home for each password, so the file holds this one only.
        storage_test::TempHome home;
        ASSERT_TRUE(Keychain::setPassword(password, kit::kBundleIdentifier, "alice"));
        EXPECT_EQ(Keychain::passwordFor(kit::kBundleIdentifier, "alice"), password);
        EXPECT_EQ(fileText().find(password), std::string::npos) << "the password's bytes are not in the file";
        auto entry = entryInFile(kit::kBundleIdentifier, "alice");
        ASSERT_TRUE(entry);
        // The search of the raw text is not enough, since the XML holds data as base64: an
        // unsealed "secret" would stand there as "c2VjcmV0". The decoded bytes are therefore
        // searched too.
        EXPECT_EQ(std::string(entry->begin(), entry->end()).find(password), std::string::npos)
            << "nor in what its data decodes to";
        EXPECT_EQ(modeOf(Keychain::filePath()), 0600u);
        EXPECT_EQ(modeOf(Keychain::keyPath()), 0600u);
        EXPECT_EQ(modeOf(home.file("Library/Keychains")), 0700u);
    }
}

TEST(KeychainTest, AnOlderFileIsReadAndSealedOnTheNextWrite) {
    storage_test::TempHome home;
    writeOlderFile({{kit::kBundleIdentifier, kit::Value(kit::Dictionary{{"alice", plain("old-pw")}})},
                    {"another.service", kit::Value(kit::Dictionary{{"bob", plain("bob-pw")}})}});
    // Has to come before the first read, since reading an older entry already seals the file. The
    // six bytes of "old-pw" make exactly eight base64 characters without padding, so they can be
    // searched for whole.
    ASSERT_NE(fileText().find("b2xkLXB3"), std::string::npos) << "the older file holds it as base64";
    EXPECT_EQ(Keychain::passwordFor(kit::kBundleIdentifier, "alice"), "old-pw");
    EXPECT_EQ(Keychain::passwordFor("another.service", "bob"), "bob-pw");

    ASSERT_TRUE(Keychain::setPassword("carol-pw", kit::kBundleIdentifier, "carol"));
    // Both older entries must be sealed, also the one under the service that was not written to,
    // so each is looked for as base64 and as plain text.
    for (const char* text : {"b2xkLXB3", "Ym9iLXB3", "old-pw", "bob-pw", "carol-pw"}) {
        EXPECT_EQ(fileText().find(text), std::string::npos) << text;
    }
    // This would pass with no entry at all, so the reads that follow are needed to show that the
    // password was kept.
    EXPECT_NE(entryInFile(kit::kBundleIdentifier, "alice"), kit::Data({'o', 'l', 'd', '-', 'p', 'w'}));
    EXPECT_EQ(Keychain::passwordFor(kit::kBundleIdentifier, "alice"), "old-pw");
    EXPECT_EQ(Keychain::passwordFor("another.service", "bob"), "bob-pw");
    EXPECT_EQ(Keychain::passwordFor(kit::kBundleIdentifier, "carol"), "carol-pw");
    EXPECT_EQ(modeOf(Keychain::filePath()), 0600u);
}

// An automatic sign-in only reads: an older file's entries are sealed as soon
// as one is read, and while the folder cannot be written they still read.
TEST(KeychainTest, AnOlderFileIsSealedWhenItIsRead) {
    for (bool writable : {true, false}) {
        SCOPED_TRACE(writable ? "writable folder" : "read-only folder");
        storage_test::TempHome home;
        writeOlderFile({{kit::kBundleIdentifier, kit::Value(kit::Dictionary{{"alice", plain("old-pw")}})},
                        {"another.service", kit::Value(kit::Dictionary{{"bob", plain("bob-pw")}})}});
        const std::string folder = home.file("Library/Keychains");
        // A failed sealing shows only in the log, as the reads themselves still succeed.
        testing::internal::CaptureStderr();
        {
            ::chmod(folder.c_str(), writable ? 0700 : 0500);
            // Root is not held back by mode bits, so a run as root could otherwise write to the
            // 0500 folder. The scope ends before the mode is set back.
            storage_test::Unprivileged user(home.path());
            EXPECT_EQ(Keychain::passwordFor(kit::kBundleIdentifier, "alice"), "old-pw");
            EXPECT_EQ(Keychain::passwordFor("another.service", "bob"), "bob-pw");
        }
        // Ends the capture before the next round starts one, as only one can be active at a time.
        std::string log = testing::internal::GetCapturedStderr();
        ::chmod(folder.c_str(), 0700);
        for (const char* text : {"b2xkLXB3", "Ym9iLXB3"}) {
            // One check for both rounds: the base64 must be gone if the folder was writable and
            // still there if it was not.
            EXPECT_EQ(fileText().find(text) == std::string::npos, writable) << text;
        }
        EXPECT_EQ(log.find("could not be sealed") != std::string::npos, !writable) << log;
        if (!writable) {
            // Read again once the folder can be written.
            EXPECT_EQ(Keychain::passwordFor(kit::kBundleIdentifier, "alice"), "old-pw");
            EXPECT_EQ(fileText().find("b2xkLXB3"), std::string::npos);
        }
        // From here both rounds must have reached the same state: sealed entries, readable
        // passwords and private files.
        EXPECT_NE(entryInFile(kit::kBundleIdentifier, "alice"), kit::Data({'o', 'l', 'd', '-', 'p', 'w'}));
        EXPECT_EQ(Keychain::passwordFor(kit::kBundleIdentifier, "alice"), "old-pw");
        EXPECT_EQ(Keychain::passwordFor("another.service", "bob"), "bob-pw");
        EXPECT_EQ(modeOf(Keychain::filePath()), 0600u);
        EXPECT_EQ(modeOf(Keychain::keyPath()), 0600u);
    }
}

TEST(KeychainTest, ASealedPasswordOpensOnlyWhereItWasSealedWithItsKey) {
    // Each damage runs after alice's password is stored and changes either the keychain file or
    // the key file. The field aliceReads is what a lookup gives afterwards, by default nothing,
    // and keySetAside tells whether the key file is moved to a name ending in ".damaged".
    struct Case {
        const char* name;
        std::function<void()> damage;
        bool keySetAside;
        std::optional<std::string> aliceReads = std::nullopt;
    } cases[] = {
        {"moved to another account",
         [] {
             auto items = kit::PropertyList::readFile(Keychain::filePath());
             ASSERT_TRUE(items);
             kit::Value accounts = *items->get(kit::kBundleIdentifier);
             // Alice's own entry stays and still opens. The same bytes under mallory must not,
             // which shows that a sealed entry is tied to its account.
             accounts.set("mallory", *accounts.get("alice"));
             items->set(kit::kBundleIdentifier, accounts);
             ASSERT_TRUE(kit::PropertyList::writeFile(Keychain::filePath(), *items, kit::PropertyListFormat::Xml, 0600));
         },
         false, "alice-pw"},
        {"one byte changed",
         [] {
             auto items = kit::PropertyList::readFile(Keychain::filePath());
             ASSERT_TRUE(items);
             kit::Value accounts = *items->get(kit::kBundleIdentifier);
             kit::Data sealed = accounts.get("alice")->asData();
             // Flipping the lowest bit always changes the byte, whatever it was, and the length
             // stays the same, so only the content can give the change away.
             sealed[sealed.size() / 2] ^= 1;
             accounts.set("alice", kit::Value(sealed));
             items->set(kit::kBundleIdentifier, accounts);
             ASSERT_TRUE(kit::PropertyList::writeFile(Keychain::filePath(), *items, kit::PropertyListFormat::Xml, 0600));
         },
         false},
        {"another key", [] { ASSERT_TRUE(kit::FileManager::writeFileAtomically(Keychain::keyPath(), std::string(32, 'k'))); },
         false},
        {"a key file that is no key",
         [] { ASSERT_TRUE(kit::FileManager::writeFileAtomically(Keychain::keyPath(), std::string_view("garbage"))); },
         true},
        {"the key file gone", [] { ASSERT_TRUE(kit::FileManager::removeItem(Keychain::keyPath())); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        storage_test::TempHome home;
        ASSERT_TRUE(Keychain::setPassword("alice-pw", kit::kBundleIdentifier, "alice"));
        c.damage();
        // Covers both the lookup and the new write, so a message about the key is caught whichever
        // of them logs it.
        testing::internal::CaptureStderr();
        EXPECT_EQ(Keychain::passwordFor(kit::kBundleIdentifier, "alice"), c.aliceReads);
        // Telling only in the first case; in the others nothing was ever stored for mallory.
        EXPECT_EQ(Keychain::passwordFor(kit::kBundleIdentifier, "mallory"), std::nullopt);
        // Typed again, it is kept again.
        ASSERT_TRUE(Keychain::setPassword("alice-pw2", kit::kBundleIdentifier, "alice"));
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(Keychain::passwordFor(kit::kBundleIdentifier, "alice"), "alice-pw2");
        // Only the "garbage" key file is set aside. The 32 bytes of 'k' are taken as a key, just
        // not the one that opens the entry, and a removed file leaves nothing to move.
        EXPECT_EQ(kit::FileManager::fileExists(Keychain::keyPath() + ".damaged"), c.keySetAside) << log;
        if (c.keySetAside) {
            EXPECT_NE(log.find(Keychain::keyPath()), std::string::npos) << log;
        }
        EXPECT_EQ(modeOf(Keychain::keyPath()), 0600u);
    }
}

}  // namespace

namespace {

// Four threads store ten accounts each, 40 entries in one file. If two writes could both start
// from the same old content, the later one would drop the other's entry.
TEST(KeychainTest, ThreadsStoringPasswordsKeepEveryOne) {
    storage_test::TempHome home;
    constexpr int kThreads = 4, kAccounts = 10;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int a = 0; a < kAccounts; ++a) {
                std::string account = "u" + std::to_string(t) + "-" + std::to_string(a);
                EXPECT_TRUE(Keychain::setPassword("pw-" + account, kit::kBundleIdentifier, account));
                // Each thread must find its own entry at once, while the others are still writing.
                EXPECT_EQ(Keychain::passwordFor(kit::kBundleIdentifier, account), "pw-" + account);
            }
        });
    // All writers must be done before the final check, and before the temporary home goes.
    for (auto& thread : threads) thread.join();
    // A second look at all 40 entries, since a write by another thread could have dropped one
    // after its own thread had checked it.
    for (int t = 0; t < kThreads; ++t)
        for (int a = 0; a < kAccounts; ++a) {
            std::string account = "u" + std::to_string(t) + "-" + std::to_string(a);
            EXPECT_EQ(Keychain::passwordFor(kit::kBundleIdentifier, account), "pw-" + account);
        }
    EXPECT_EQ(storage_test::modeOf(Keychain::filePath()), 0600u);
}

}  // namespace
