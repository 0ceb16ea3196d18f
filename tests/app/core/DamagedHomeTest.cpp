// The application home after damage: each of the four files that keep the
// user's state (preferences, keychain, cache index, request store "UIDemo")
// cut short, overwritten with garbage, of the wrong shape, with a value of the
// wrong kind, replaced by a folder, unreadable, read-only, in a read-only
// folder, or on a full disk. Every case ends in a clean start (the damaged file
// moved aside to "<file>.damaged", or a damaged value ignored), a whole
// replacement, or a clear refusal that leaves the good file as it was; and the
// other three files never lose what they hold. Permissions are checked as an
// ordinary user even when the tests run as root.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/MyCache.h"
#include "platform/kit/storage/AppHome.h"
#include "platform/kit/storage/FileManager.h"
#include "platform/kit/storage/Keychain.h"
#include "platform/kit/storage/ManagedStore.h"
#include "platform/kit/storage/PropertyList.h"
#include "platform/kit/storage/UserDefaults.h"
#include "tests/app/AppTestSupport.h"
#include "tests/platform/kit/storage/StorageTestSupport.h"

namespace {

using storage_test::modeOf;

constexpr const char* kUserKey = "recentOrCurrentUser";
constexpr const char* kAccount = "alice";
constexpr const char* kCacheKey = "head_alice";

std::string xmlPlist(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n" + body + "\n</plist>\n";
}

// A SQLite file made by hand, for store files of a foreign shape.
void sqliteFile(const std::string& path, const char* sql) {
    kit::FileManager::removeItem(path);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// One of the four files, seen through the part of the client that keeps it.
struct Kept {
    const char* name;
    std::function<std::string()> path;
    // Starts the part again from its file, as a new launch does.
    std::function<void()> restart;
    std::function<std::optional<std::string>()> read;
    // Stores the value and writes it to the file; false when that failed.
    std::function<bool(const std::string&)> write;
    // The file of the right format whose root (or table) has another shape,
    // and the file with one value of the wrong kind.
    std::function<void()> wrongRoot;
    std::function<void()> wrongValue;
};

std::shared_ptr<MyCache>& cache() {
    static std::shared_ptr<MyCache> c;
    return c;
}

std::string cacheRoot() { return kit::AppHome::path() + "/Documents/0"; }

std::vector<Kept> keptFiles() {
    std::vector<Kept> files;
    files.push_back(Kept{
        "preferences",
        [] { return kit::AppHome::path() + "/Library/Preferences/" + kit::kBundleIdentifier + ".plist"; },
        [] { kit::UserDefaults::resetStandardUserDefaults(); },
        [] { return kit::UserDefaults::standardUserDefaults()->stringForKey(kUserKey); },
        [](const std::string& v) {
            auto defaults = kit::UserDefaults::standardUserDefaults();
            defaults->setObject(kit::Value(v), kUserKey);
            return defaults->synchronize();
        },
        [] {
            kit::FileManager::writeFileAtomically(
                kit::AppHome::path() + "/Library/Preferences/" + kit::kBundleIdentifier + ".plist",
                xmlPlist("<array><string>alice</string></array>"));
        },
        [] {
            kit::FileManager::writeFileAtomically(
                kit::AppHome::path() + "/Library/Preferences/" + kit::kBundleIdentifier + ".plist",
                xmlPlist("<dict><key>recentOrCurrentUser</key><integer>7</integer></dict>"));
        },
    });
    files.push_back(Kept{
        "keychain",
        [] { return kit::Keychain::filePath(); },
        [] {},
        [] { return kit::Keychain::passwordFor(kit::kBundleIdentifier, kAccount); },
        [](const std::string& v) { return kit::Keychain::setPassword(v, kit::kBundleIdentifier, kAccount); },
        [] { kit::FileManager::writeFileAtomically(kit::Keychain::filePath(), xmlPlist("<array/>")); },
        [] {
            kit::FileManager::writeFileAtomically(
                kit::Keychain::filePath(),
                xmlPlist(std::string("<dict><key>") + kit::kBundleIdentifier + "</key><string>x</string></dict>"));
        },
    });
    files.push_back(Kept{
        "cache index",
        [] { return cacheRoot() + "/cache.plist"; },
        [] {
            cache().reset();
            cache() = std::make_shared<MyCache>(cacheRoot());
        },
        []() -> std::optional<std::string> {
            auto text = cache()->stringForKey(kCacheKey);  // absent reads as the empty text
            if (text && text->empty()) return std::nullopt;
            return text;
        },
        [](const std::string& v) {
            cache()->setString(v, kCacheKey);
            cache()->waitForFileWork();
            cache()->saveIfNeeded();
            auto index = kit::PropertyList::readFile(cacheRoot() + "/cache.plist");
            return index && index->get(kCacheKey) && kit::FileManager::readTextFile(cacheRoot() + "/" + kCacheKey) == v;
        },
        [] { kit::FileManager::writeFileAtomically(cacheRoot() + "/cache.plist", xmlPlist("<string>x</string>")); },
        [] {
            kit::FileManager::writeFileAtomically(
                cacheRoot() + "/cache.plist",
                xmlPlist(std::string("<dict><key>") + kCacheKey +
                         "</key><dict><key>expireDate</key><string>tomorrow</string></dict></dict>"));
        },
    });
    files.push_back(Kept{
        "request store",
        [] { return kit::AppHome::path() + "/Library/Application Support/UIDemo.sqlite"; },
        [] {
            kit::ManagedContext::resetDefaultStore();
            kit::ManagedContext::setupDefaultStore("UIDemo");
        },
        []() -> std::optional<std::string> {
            auto c = kit::ManagedContext::defaultContext();
            if (!c) return "<no store>";
            auto rows = c->fetch("ApplyEntity");
            if (rows.empty()) return std::nullopt;
            return rows.back()->value("applicantUsername").value_or(kit::Value("?")).asText();
        },
        [](const std::string& v) {
            auto c = kit::ManagedContext::defaultContext();
            if (!c) return false;
            c->deleteAll("ApplyEntity", {});
            c->insertNewObject("ApplyEntity")->setValue("applicantUsername", kit::Value(v));
            if (c->save()) return true;
            // What failed to save must not linger as pending changes for the next look.
            kit::ManagedContext::resetDefaultStore();
            kit::ManagedContext::setupDefaultStore("UIDemo");
            return false;
        },
        [] {
            sqliteFile(kit::AppHome::path() + "/Library/Application Support/UIDemo.sqlite",
                       "CREATE TABLE records (name TEXT); INSERT INTO records VALUES ('x');");
        },
        [] {
            sqliteFile(kit::AppHome::path() + "/Library/Application Support/UIDemo.sqlite",
                       "CREATE TABLE records (id INTEGER PRIMARY KEY AUTOINCREMENT, entity TEXT NOT NULL, "
                       "attributes BLOB NOT NULL); INSERT INTO records (entity, attributes) VALUES "
                       "('ApplyEntity', 'not an archive');");
        },
    });
    return files;
}

enum class Outcome {
    SetAside,  // the file is moved to "<file>.damaged" and the part starts empty
    Ignored,   // the damaged value reads as absent; the file stays in use
    Refused,   // writing fails clearly and the good file keeps what it had
    Replaced,  // the good file reads, and a write replaces it as a whole (a new file renamed over it)
};

struct Damage {
    const char* name;
    // Damages the file of `kept` (whose good content holds "v1") and returns
    // the scope that keeps the damage up while the part writes, if any.
    std::function<std::shared_ptr<void>(const Kept& kept)> apply;
    // What each of the four files does about it.
    std::function<Outcome(const std::string& kept)> outcome;
    bool readable = true;  // while the damage lasts
};

std::vector<Damage> damages() {
    auto always = [](Outcome o) { return [o](const std::string&) { return o; }; };
    return {
        {"truncated",
         [](const Kept& k) {
             auto bytes = kit::FileManager::readFile(k.path());
             EXPECT_TRUE(bytes);
             // A store's first page alone still says it is a store; its table is cut away.
             size_t keep = std::string(k.name) == "request store" ? 4096 : bytes->size() / 2;
             bytes->resize(std::min(keep, bytes->size() / 2));
             kit::FileManager::writeFileAtomically(k.path(), std::span<const uint8_t>(*bytes));
             return nullptr;
         },
         always(Outcome::SetAside)},
        {"garbage",
         [](const Kept& k) {
             kit::FileManager::writeFileAtomically(k.path(), std::string(5000, '\x9c'));
             return nullptr;
         },
         always(Outcome::SetAside)},
        {"wrong root",
         [](const Kept& k) {
             k.wrongRoot();
             return nullptr;
         },
         always(Outcome::SetAside)},
        {"wrong value",
         [](const Kept& k) {
             k.wrongValue();
             return nullptr;
         },
         always(Outcome::Ignored)},
        {"a folder in its place",
         [](const Kept& k) {
             kit::FileManager::removeItem(k.path());
             kit::FileManager::createDirectory(k.path());
             kit::FileManager::writeFileAtomically(k.path() + "/inside", std::string_view("x"));
             return nullptr;
         },
         always(Outcome::SetAside)},
        {"unreadable file",
         [](const Kept& k) -> std::shared_ptr<void> {
             ::chmod(k.path().c_str(), 0);
             return std::make_shared<storage_test::Unprivileged>(kit::AppHome::path());
         },
         // The keychain never replaces a file it could not read; the store cannot open it.
         [](const std::string& kept) {
             return kept == "keychain" || kept == "request store" ? Outcome::Refused : Outcome::SetAside;
         },
         false},
        {"read-only file",
         [](const Kept& k) -> std::shared_ptr<void> {
             ::chmod(k.path().c_str(), 0400);
             return std::make_shared<storage_test::Unprivileged>(kit::AppHome::path());
         },
         // SQLite opens it read-only and refuses the save; the others never write into the file itself.
         [](const std::string& kept) { return kept == "request store" ? Outcome::Refused : Outcome::Replaced; }},
        {"read-only folder",
         [](const Kept& k) -> std::shared_ptr<void> {
             std::string folder = k.path().substr(0, k.path().rfind('/'));
             ::chmod(folder.c_str(), 0500);
             auto user = std::make_shared<storage_test::Unprivileged>(kit::AppHome::path());
             return std::shared_ptr<void>(user.get(), [user, folder](void*) mutable {
                 user.reset();
                 ::chmod(folder.c_str(), 0700);
             });
         },
         always(Outcome::Refused)},
        {"full disk",
         [](const Kept&) -> std::shared_ptr<void> { return std::make_shared<storage_test::FileSizeLimit>(1); },
         always(Outcome::Refused)},
    };
}

class DamagedHomeTest : public apptest::TempHomeTest {
protected:
    void TearDown() override {
        cache().reset();
        kit::ManagedContext::resetDefaultStore();
        apptest::TempHomeTest::TearDown();
    }
};

TEST_F(DamagedHomeTest, EachFileStartsCleanOrRefusesAndTheOthersKeepTheirData) {
    for (const auto& damage : damages()) {
        for (size_t victim = 0; victim < keptFiles().size(); ++victim) {
            apptest::TempFolder home;
            kit::AppHome::setPath(home.path());
            auto files = keptFiles();
            const Kept& kept = files[victim];
            SCOPED_TRACE(std::string(kept.name) + ", " + damage.name);
            for (auto& f : files) {
                f.restart();
                ASSERT_TRUE(f.write("v1")) << f.name;
            }
            Outcome outcome = damage.outcome(kept.name);
            testing::internal::CaptureStderr();
            {
                auto scope = damage.apply(kept);
                kept.restart();
                if (outcome == Outcome::Refused || outcome == Outcome::Replaced) {
                    if (damage.readable) {
                        EXPECT_EQ(kept.read(), "v1");
                    }
                    EXPECT_EQ(kept.write("v2"), outcome == Outcome::Replaced);
                } else {
                    EXPECT_EQ(kept.read(), std::nullopt);
                    EXPECT_TRUE(kept.write("v2"));
                }
                // The launch ends while the damage lasts: a refused change is gone with it.
                kept.restart();
            }
            std::string log = testing::internal::GetCapturedStderr();
            bool aside = kit::FileManager::fileExists(kept.path() + ".damaged");
            EXPECT_EQ(aside, outcome == Outcome::SetAside) << log;
            if (outcome == Outcome::SetAside) {
                EXPECT_NE(log.find(kept.path()), std::string::npos) << log;
            }

            // A new launch sees the new value, or the old one where the write was refused.
            ::chmod(kept.path().c_str(), 0600);
            for (auto& f : files) f.restart();
            EXPECT_EQ(kept.read(), outcome == Outcome::Refused ? "v1" : "v2");
            for (size_t other = 0; other < files.size(); ++other)
                if (other != victim) {
                    EXPECT_EQ(files[other].read(), "v1") << files[other].name;
                }
            cache().reset();
            kit::ManagedContext::resetDefaultStore();
            kit::UserDefaults::resetStandardUserDefaults();
        }
    }
}

TEST_F(DamagedHomeTest, EveryFileOfTheHomeIsTheOwnersOnly) {
    auto files = keptFiles();
    for (auto& f : files) {
        f.restart();
        ASSERT_TRUE(f.write("v1")) << f.name;
    }
    cache()->setString("x", "nick", cache()->defaultTimeoutInterval(), std::string("SystemNotice/u1"), std::nullopt);
    cache()->waitForFileWork();
    cache()->saveIfNeeded();
    std::vector<std::string> seen;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home.path())) {
        std::string path = entry.path().string();
        SCOPED_TRACE(path);
        seen.push_back(path.substr(home.path().size()));
        EXPECT_EQ(modeOf(path), entry.is_directory() ? 0700u : 0600u);
    }
    for (const char* expected : {"/Library/Preferences", "/Library/Keychains", "/Documents/0/cache.plist",
                                 "/Documents/0/SystemNotice/u1/nick", "/Library/Application Support/UIDemo.sqlite"}) {
        bool found = false;
        for (const auto& s : seen) found = found || s.starts_with(expected);
        EXPECT_TRUE(found) << expected;
    }
}

}  // namespace
