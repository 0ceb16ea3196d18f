/*
 * Checks that user defaults last from one process to the next, survive a damaged file and lose
 * nothing under threads. For the cross-process cases the test binary runs itself again in a child
 * role over the same temporary home; one side stores a fixed sample and the other reads it back
 * into a report. TempHome has to come first in each test, because it sets the application home and
 * drops the shared instance, so the next use loads from the new folder.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <thread>
#include <vector>

#include "StorageTestSupport.h"
#include "platform/kit/storage/AppHome.h"
#include "platform/kit/storage/FileManager.h"
#include "platform/kit/storage/PropertyList.h"
#include "platform/kit/storage/UserDefaults.h"

namespace {

using kit::UserDefaults;
using kit::Value;

// Built here separately from the code under test, so the tests can reach the file directly;
// ReadsAndWrites checks that filePath() gives the same path.
std::string preferencesFile(const std::string& home) {
    return home + "/Library/Preferences/" + kit::kBundleIdentifier + ".plist";
}

// What both sides of the cross-process cases store.
const Value kList(kit::Array{"a", 2, kit::Date{1709597350}, kit::Data{1, 2}});

// The sample also removes "stale", which a test can put in the file beforehand to see that a
// removal reaches the file as well as a new value.
void storeSample(UserDefaults& d) {
    d.setBool(true, "autoLogin");
    d.setBool(false, "rememberSecret");
    d.setInteger(-42, "count");
    d.setObject(Value("张三"), "recentOrCurrentUser");
    d.setObject(kList, "list");
    d.removeObjectForKey("stale");
}

// Reads the sample back and writes what it found as a report.
Value readSample(const UserDefaults& d) {
    // Missing values become "(none)" instead of being left out, so a failed comparison shows which
    // key was lost. For "stale" only its presence is recorded.
    Value report(kit::Dictionary{});
    report.set("autoLogin", d.boolForKey("autoLogin"));
    report.set("rememberSecret", d.boolForKey("rememberSecret"));
    report.set("count", d.integerForKey("count"));
    report.set("recentOrCurrentUser", d.stringForKey("recentOrCurrentUser").value_or("(none)"));
    report.set("list", d.objectForKey("list").value_or(Value("(none)")));
    report.set("stale", d.objectForKey("stale").has_value());
    return report;
}

const Value kExpectedReport(kit::Dictionary{{"autoLogin", true},
                                            {"rememberSecret", false},
                                            {"count", int64_t(-42)},
                                            {"recentOrCurrentUser", "张三"},
                                            {"list", kList},
                                            {"stale", false}});

// A failed save becomes exit status 1, which runChild() hands to the parent.
int childWritesAndSynchronizes() {
    auto d = UserDefaults::standardUserDefaults();
    storeSample(*d);
    return d->synchronize() ? 0 : 1;
}

int childWritesAndJustExits() {
    storeSample(*UserDefaults::standardUserDefaults());
    return 0;  // the shared instance saves as the process ends
}

// The child cannot report through the parent's test run, so it leaves its findings in a file under
// the shared home. The exit status only says whether that file was written.
int childReads() {
    auto report = readSample(*UserDefaults::standardUserDefaults());
    return kit::PropertyList::writeFile(storage_test::childReportPath(kit::AppHome::path()), report,
                                        kit::PropertyListFormat::Xml)
               ? 0
               : 1;
}

// In a child the matching call runs its role and exits right here, during static start-up. The
// constants the roles use, such as kList, must therefore be defined above this line, since statics
// in one file are built from top to bottom. In the parent each call returns true, so the && chain
// reaches all three.
const bool defaultsRoles = storage_test::registerChildRole("defaults-write-sync", &childWritesAndSynchronizes) &&
                        storage_test::registerChildRole("defaults-write-exit", &childWritesAndJustExits) &&
                        storage_test::registerChildRole("defaults-read", &childReads);

TEST(UserDefaultsTest, AFreshProcessReadsWhatAnotherWrote) {
    ASSERT_TRUE(defaultsRoles);
    for (const char* role : {"defaults-write-sync", "defaults-write-exit"}) {
        SCOPED_TRACE(role);
        // A fresh home for each role, so the second cannot pass on what the first one wrote.
        storage_test::TempHome home;
        {
            // The inner block ends this instance before the child starts, so it cannot write its
            // old contents over the child's file later on.
            UserDefaults old(preferencesFile(home.path()));
            old.setObject(Value("old"), "stale");
        }
        ASSERT_EQ(storage_test::runChild(role, home.path()), 0);
        // The parent has not used the shared defaults since the home was made, so this first use
        // has to load what the child wrote.
        EXPECT_EQ(readSample(*UserDefaults::standardUserDefaults()), kExpectedReport);
        // The file is a property list, in the place the platform keeps it.
        auto file = kit::PropertyList::readFile(preferencesFile(home.path()));
        ASSERT_TRUE(file.has_value());
        EXPECT_EQ(*file->get("recentOrCurrentUser"), Value("张三"));
    }

    storage_test::TempHome home;
    storeSample(*UserDefaults::standardUserDefaults());
    // The child sees only the file, so the parent's values must be saved before it starts.
    ASSERT_TRUE(UserDefaults::standardUserDefaults()->synchronize());
    ASSERT_EQ(storage_test::runChild("defaults-read", home.path()), 0);
    EXPECT_EQ(kit::PropertyList::readFile(storage_test::childReportPath(home.path())), kExpectedReport);
}

TEST(UserDefaultsTest, ReadsAndWrites) {
    storage_test::TempHome home;
    auto d = UserDefaults::standardUserDefaults();
    EXPECT_EQ(d, UserDefaults::standardUserDefaults());
    EXPECT_EQ(d->filePath(), preferencesFile(home.path()));
    d->setBool(true, "flag");
    d->setInteger(7, "seven");
    d->setObject(Value(2.9), "real");
    d->setObject(Value("text"), "text");
    d->setObject(Value("to clear"), "cleared by none");
    d->setObject(Value("to clear"), "cleared by null");
    // No value and a null both clear the key, and both count as success; a null nested inside a
    // dictionary is refused below.
    EXPECT_TRUE(d->setObject(std::nullopt, "cleared by none"));
    EXPECT_TRUE(d->setObject(Value(kit::Null{}), "cleared by null"));
    // Not a property-list value: refused, the old value stays.
    EXPECT_FALSE(d->setObject(Value(kit::Dictionary{{"userId", kit::Null{}}}), "text"));
    EXPECT_FALSE(d->setObject(Value("\xFF"), "text"));
    // Numbers convert and text does not: 2.9 is cut to 2 and reads as true, a stored true reads as
    // 1, while "text" gives false and 0. stringForKey() does not turn a bool or number into text.
    // The "text" row also shows that the two refused writes left the old value in place.
    struct Case {
        const char* key;
        bool b;
        int64_t i;
        std::optional<std::string> s;
        bool present;
    } cases[] = {
        {"absent", false, 0, std::nullopt, false},
        {"flag", true, 1, std::nullopt, true},
        {"seven", true, 7, std::nullopt, true},
        {"real", true, 2, std::nullopt, true},
        {"text", false, 0, "text", true},
        {"cleared by none", false, 0, std::nullopt, false},
        {"cleared by null", false, 0, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(d->boolForKey(c.key), c.b);
        EXPECT_EQ(d->integerForKey(c.key), c.i);
        EXPECT_EQ(d->stringForKey(c.key), c.s);
        EXPECT_EQ(d->objectForKey(c.key).has_value(), c.present);
    }
}

TEST(UserDefaultsTest, ADamagedFileStartsEmptyAndIsReplaced) {
    storage_test::TempHome home;
    ASSERT_TRUE(kit::FileManager::createDirectory(home.file("Library/Preferences")));
    // The bytes start like a binary list but do not parse, so the damage only shows once the
    // contents are read.
    ASSERT_TRUE(kit::FileManager::writeFileAtomically(preferencesFile(home.path()), std::string_view("bplist00garbage")));
    auto d = UserDefaults::standardUserDefaults();
    EXPECT_FALSE(d->objectForKey("anything").has_value());
    d->setBool(true, "autoLogin");
    ASSERT_TRUE(d->synchronize());
    // The new file holds just the key set after loading, and the old bytes are kept beside it
    // under ".damaged".
    EXPECT_EQ(kit::PropertyList::readFile(preferencesFile(home.path())),
              Value(kit::Dictionary{{"autoLogin", true}}));
    EXPECT_EQ(kit::FileManager::readTextFile(preferencesFile(home.path()) + ".damaged"), "bplist00garbage");
}

TEST(UserDefaultsTest, ADamagedFileThatCannotBeMovedAsideIsNeverWrittenOver) {
    storage_test::TempHome home;
    const std::string folder = home.file("Library/Preferences");
    ASSERT_TRUE(kit::FileManager::createDirectory(folder));
    ASSERT_TRUE(kit::FileManager::writeFileAtomically(preferencesFile(home.path()), std::string_view("garbage")));
    ::chmod(folder.c_str(), 0500);
    {
        // Mode 0500 on the folder forbids renaming the file away, but root would ignore that. The
        // settings object is declared after this one, so it is destroyed first, still as the
        // ordinary user.
        storage_test::Unprivileged user(home.path());
        UserDefaults d(preferencesFile(home.path()));
        d.setBool(true, "autoLogin");
        // The damaged file cannot be moved, so saving has to fail instead of replacing the only
        // copy of its bytes.
        EXPECT_FALSE(d.synchronize());
        EXPECT_EQ(kit::FileManager::readTextFile(preferencesFile(home.path())), "garbage");
        // Once the folder can be written again, the damaged file is set aside first.
        ::chmod(folder.c_str(), 0700);
        // The value set before the failed attempt is still held in memory, so a second try is
        // enough and nothing has to be set again.
        EXPECT_TRUE(d.synchronize());
    }
    EXPECT_EQ(kit::FileManager::readTextFile(preferencesFile(home.path()) + ".damaged"), "garbage");
    EXPECT_EQ(kit::PropertyList::readFile(preferencesFile(home.path())), Value(kit::Dictionary{{"autoLogin", true}}));
}

}  // namespace

namespace {

// Each thread writes its own keys, "t0-0" to "t5-39", so 6 * 40 = 240 entries must end up in the
// file and none can hide the loss of another.
TEST(UserDefaultsTest, ThreadsWritingAndSynchronizingLoseNothing) {
    storage_test::TempHome home;
    constexpr int kThreads = 6, kKeys = 40;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            auto d = UserDefaults::standardUserDefaults();
            for (int k = 0; k < kKeys; ++k) {
                d->setInteger(k, "t" + std::to_string(t) + "-" + std::to_string(k));
                // This saves at k = 0, 8, 16, 24 and 32 while other threads are still writing.
                // Keys 33 to 39 come after a thread's last call, so they are not covered by its
                // own saves.
                if (k % 8 == 0) d->synchronize();
                (void)d->integerForKey("t0-0");
            }
        });
    for (auto& thread : threads) thread.join();
    // Resetting after the joins has to leave the remaining keys in the file, and it makes the last
    // check load a new instance instead of reading the old one's memory.
    UserDefaults::resetStandardUserDefaults();
    auto file = kit::PropertyList::readFile(preferencesFile(home.path()));
    ASSERT_TRUE(file && file->isDictionary());
    EXPECT_EQ(file->asDictionary().size(), size_t(kThreads * kKeys));
    EXPECT_EQ(UserDefaults::standardUserDefaults()->integerForKey("t5-39"), 39);
}

}  // namespace
