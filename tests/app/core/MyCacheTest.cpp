/*
 * Exercises a cache that keeps its index in cache.plist and its files by key below one root
 * folder, using a temporary home and a pinned clock. A write shows in the index in memory at once,
 * while the file and the saved index follow later, so tests call waitForFileWork before looking at
 * files and waitForIndexSave before looking at saves. A restart is played by building a second
 * cache on the same root after the first one's destructor has saved. Save timing is checked
 * through a scheduler that records tasks for the test to run, and refused keys and paths come from
 * a parameterised table.
 */
#include "app/core/MyCache.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "platform/kit/storage/Archiver.h"
#include "platform/kit/storage/AppHome.h"
#include "platform/kit/storage/FileManager.h"
#include "platform/kit/storage/PropertyList.h"
#include "tests/app/AppTestSupport.h"
#include "tests/platform/kit/storage/StorageTestSupport.h"

using apptest::bytesOf;
using apptest::isFile;
using apptest::textOf;

namespace {

constexpr double kT0 = 1'700'000'000;  // a whole second, so XML dates keep it exactly
constexpr const char* kReservedLog = "cache.plist is a reserved key and can not be modified.";

// Records each scheduled save instead of running it after 0.5 s.
struct RecordingScheduler {
    // Guards the list, because the cache may hand over a save from a thread other than the one
    // that calls count() or run().
    std::mutex mutex;
    std::vector<std::pair<double, MyCache::Task>> scheduled;

    // The returned function captures this, so the recorder must outlive the cache that holds it.
    // Tests therefore declare the recorder before the cache, which makes it the later of the two
    // to be destroyed.
    MyCache::SaveScheduler function() {
        return [this](double seconds, MyCache::Task task) {
            std::lock_guard<std::mutex> lock(mutex);
            scheduled.emplace_back(seconds, std::move(task));
        };
    }
    size_t count() {
        std::lock_guard<std::mutex> lock(mutex);
        return scheduled.size();
    }
    // Runs the i-th recorded save on the calling thread; at() throws if no such save was recorded.
    // A task stays in the list after it ran, so indexes and count() keep counting from the first
    // save.
    void run(size_t i) {
        MyCache::Task task;
        {
            std::lock_guard<std::mutex> lock(mutex);
            task = scheduled.at(i).second;
        }
        // Called with the lock released: a task that led to another save being scheduled on this
        // thread would otherwise lock the same mutex twice.
        task();
    }
};

// Reads the index from the file rather than from a cache object, so it shows what was really
// saved. A missing or unreadable file gives an empty Value, which is not a dictionary.
kit::Value indexOnDisk(const std::string& root) {
    auto v = kit::PropertyList::readFile(root + "/cache.plist");
    return v ? *v : kit::Value();
}

// Four pixels of four bytes each make the 16 bytes for a 2 by 2 image at scale 2.0. The last pixel
// differs from the others in all its bytes' pattern, so comparing pixel(1, 1) after a round trip
// also shows that size and order survived.
std::shared_ptr<kit::Image> twoByTwo() {
    kit::Image::Bytes px = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 10, 20, 30, 128};
    return kit::Image::fromPixels(px, 2, 2, 2.0);
}

class MyCacheTest : public ::testing::Test {
protected:
    apptest::TempFolder home;
    // Fixes the time the cache sees, so an entry stored for 60 seconds expires at exactly kT0 + 60
    // and dates can be compared for equality.
    apptest::PinnedNow now{kT0};
    // Must stay declared after home, because members are initialised in order of declaration and
    // this one reads home. The folder is not created here; the cache or the test does that.
    std::string root = home / "Documents/0";
};

// Stores one entry through each kind of setter, with and without a sub-folder and user data, then
// checks a second cache that can know them only from disk.
TEST_F(MyCacheTest, NewCacheOnTheSameFolderReadsEverythingBack) {
    kit::Value notices(kit::Array{kit::Value(kit::Dictionary{{"noticeId", "7"}, {"unRead", true}})});
    kit::Value userData(kit::Dictionary{{"from", "loader"}, {"n", 3}});
    {
        MyCache cache(root);
        cache.setData(bytesOf("raw"), "bytes");
        cache.setData(bytesOf("notices"), "SystemNotice_user1", 3600, std::string("SystemNotice/user1"), userData);
        cache.setString("文本", "text", 60, kit::Value("text data"));
        cache.setPlist(kit::Value(kit::Dictionary{{"a", 1}}), "plist", 60, std::string("plists"), std::nullopt);
        cache.setObject(notices, "object");
        cache.setImage(twoByTwo(), "alice", 120, std::string("images"), std::nullopt);
    }  // the destructor finishes the files and saves the pending index

    ASSERT_TRUE(indexOnDisk(root).isDictionary());
    auto xml = kit::FileManager::readTextFile(root + "/cache.plist");
    ASSERT_TRUE(xml);
    // rfind with start position 0 can match only at the very beginning, so a result of 0 means
    // that the file starts with the XML declaration, not merely that it contains one.
    EXPECT_EQ(xml->rfind("<?xml", 0), 0u);
    EXPECT_TRUE(isFile(root + "/SystemNotice/user1/SystemNotice_user1"));
    EXPECT_TRUE(isFile(root + "/images/alice"));

    MyCache again(root);
    EXPECT_EQ(textOf(again.dataForKey("bytes")), "raw");
    // This entry was stored without a timeout, which the index records as the distant future
    // rather than as a missing date. A missing date would get the entry purged at the next start.
    EXPECT_EQ(again.dateForKey("bytes"), kit::Date::distantFuture());
    EXPECT_EQ(textOf(again.dataForKey("SystemNotice_user1")), "notices");
    EXPECT_EQ(again.relativeCachePathForKey("SystemNotice_user1"), "SystemNotice/user1");
    EXPECT_EQ(again.userDataForKey("SystemNotice_user1"), userData);
    EXPECT_EQ(again.dateForKey("SystemNotice_user1"), kit::Date{kT0 + 3600});
    EXPECT_EQ(again.stringForKey("text"), "文本");
    EXPECT_EQ(again.userDataForKey("text"), kit::Value("text data"));
    EXPECT_EQ(again.plistForKey("plist"), kit::Value(kit::Dictionary{{"a", 1}}));
    EXPECT_EQ(again.objectForKey("object"), notices);
    auto image = again.imageForKey("alice");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 2);
    EXPECT_EQ(image->scale(), 2.0);
    EXPECT_EQ(image->pixel(1, 1), twoByTwo()->pixel(1, 1));
    // One key for each of the six setter calls above; the index file itself must not show up as a
    // key.
    EXPECT_EQ(again.allKeys().size(), 6u);
}

TEST_F(MyCacheTest, EntryExpiresExactlyAtItsDateAndIsPurgedWithItsFileAtTheNextStart) {
    {
        MyCache cache(root);
        cache.setData(bytesOf("short"), "short", 10, std::string("images"), std::nullopt);
        cache.setData(bytesOf("long"), "long", 20, std::nullopt);
        // The files are written after the setters return, and hasCacheForKey also needs the file,
        // so without this wait the first check could fail by timing alone.
        cache.waitForFileWork();

        now.set(kT0 + 9.5);
        EXPECT_TRUE(cache.hasCacheForKey("short"));
        // The expiry date itself already counts as expired: with a timeout of 10, the entry is
        // valid at 9.5 seconds and gone at 10.
        now.set(kT0 + 10);
        EXPECT_FALSE(cache.hasCacheForKey("short"));
        EXPECT_FALSE(cache.dataForKey("short"));
        // Still indexed and on disk until the next start.
        EXPECT_EQ(cache.dateForKey("short"), kit::Date{kT0 + 10});
        EXPECT_EQ(cache.allKeys().size(), 2u);
        EXPECT_TRUE(isFile(root + "/images/short"));
        EXPECT_TRUE(cache.hasCacheForKey("long"));
    }
    // The clock still stands at kT0 + 10, so the constructor finds "short" due and "long" with 10
    // seconds left.
    MyCache restarted(root);
    EXPECT_FALSE(restarted.dateForKey("short"));
    EXPECT_FALSE(isFile(root + "/images/short"));
    EXPECT_TRUE(kit::FileManager::fileExists(root + "/images"));  // the sub-folder stays
    EXPECT_EQ(textOf(restarted.dataForKey("long")), "long");
}

// Writes an index and its files by hand, then lets the constructor purge them. An entry without a
// date counts as due, and so does one whose date equals the current time.
TEST_F(MyCacheTest, StartPurgesWhatIsDueWithItsFilesAndKeepsTheRest) {
    struct Case {
        const char* key;
        std::optional<double> expiresIn;  // seconds from the start; none: no date
        std::optional<std::string> relativePath;
        bool kept;
    } cases[] = {
        {"noDate", std::nullopt, std::string("SystemNotice/u1"), false},
        {"dueNow", 0, std::nullopt, false},
        {"longAgo", -86400, std::string("images"), false},
        {"oneSecondLeft", 1, std::string("images"), true},
        {"farFuture", 1e9, std::nullopt, true},
    };
    kit::Dictionary index;
    // Gives each case both an index entry and a real file in the place the entry points to, so
    // that the later check can tell a purged file from one that was never there.
    for (const Case& c : cases) {
        kit::Dictionary entry;
        if (c.expiresIn) entry.emplace("expireDate", kit::Date{kT0 + *c.expiresIn});
        if (c.relativePath) entry.emplace("relativePath", *c.relativePath);
        index.emplace(c.key, kit::Value(std::move(entry)));
        std::string dir = c.relativePath ? root + "/" + *c.relativePath : root;
        ASSERT_TRUE(kit::FileManager::createDirectory(dir));
        ASSERT_TRUE(kit::FileManager::writeFileAtomically(dir + "/" + c.key, std::string_view("v")));
    }
    // Must come before the cache is built, since the constructor is what reads the index and
    // purges it.
    ASSERT_TRUE(kit::PropertyList::writeFile(root + "/cache.plist", kit::Value(index), kit::PropertyListFormat::Xml));

    MyCache cache(root);
    for (const Case& c : cases) {
        std::string file = (c.relativePath ? root + "/" + *c.relativePath : root) + "/" + c.key;
        EXPECT_EQ(cache.dateForKey(c.key).has_value(), c.kept) << c.key;
        EXPECT_EQ(isFile(file), c.kept) << c.key;
        EXPECT_EQ(cache.hasCacheForKey(c.key), c.kept) << c.key;
    }
    EXPECT_TRUE(kit::FileManager::fileExists(root + "/SystemNotice/u1")) << "only the file goes, not its folder";
}

// Checks that changes are gathered: the first one schedules a save 0.5 seconds ahead, and later
// ones ride along until that save has run.
TEST_F(MyCacheTest, BurstOfChangesGivesOneIndexWriteHalfASecondAfterItsFirstChange) {
    RecordingScheduler saves;
    MyCache cache(root, saves.function());
    cache.setData(bytesOf("1"), "k1");
    // With the recording scheduler this returns once the save has been handed over, not once it
    // has been written. That is why one save is counted while cache.plist does not exist yet.
    cache.waitForIndexSave();
    ASSERT_EQ(saves.count(), 1u);
    EXPECT_EQ(saves.scheduled[0].first, 0.5);
    EXPECT_FALSE(kit::FileManager::fileExists(root + "/cache.plist"));

    cache.setString("2", "k2");
    cache.removeCacheForKey("k1");
    // No data was stored under this key; setting a timeout alone is enough to create an index
    // entry with user data.
    cache.setCacheTimeoutInterval(30, kit::Value("u"), "k3");
    cache.waitForIndexSave();
    EXPECT_EQ(saves.count(), 1u) << "changes while a save is pending schedule nothing";

    // The save writes the index as it is when the task runs, not as it was when scheduled: k1,
    // whose write caused the save, is absent, while the later k2 and k3 are present.
    saves.run(0);
    cache.waitForIndexSave();
    kit::Value index = indexOnDisk(root);
    EXPECT_FALSE(index.get("k1"));
    EXPECT_TRUE(index.get("k2"));
    ASSERT_TRUE(index.get("k3"));
    EXPECT_EQ(*index.get("k3")->get("userData"), kit::Value("u"));

    cache.setData(bytesOf("4"), "k4");
    cache.waitForIndexSave();
    EXPECT_EQ(saves.count(), 2u) << "the first change after a save schedules the next";
}

// Makes two saves fail under a file size limit. A failed save must leave the previous file byte
// for byte intact and keep the changes pending, so that a later change or the destructor writes
// them.
TEST_F(MyCacheTest, AnIndexSaveThatFailsKeepsTheOldIndexAndIsTriedAgain) {
    RecordingScheduler saves;
    {
        MyCache cache(root, saves.function());
        cache.setData(bytesOf("1"), "k1");
        cache.waitForIndexSave();
        saves.run(0);
        cache.waitForIndexSave();
        const std::string good = textOf(kit::FileManager::readFile(root + "/cache.plist"));
        ASSERT_TRUE(indexOnDisk(root).get("k1"));

        cache.setData(bytesOf("2"), "k2");
        // Lets the file of k2 reach the disk before the limit applies, so that the limit hits just
        // the index save.
        cache.waitForFileWork();
        cache.waitForIndexSave();
        {
            storage_test::FileSizeLimit fullDisk(1);
            saves.run(1);
            cache.waitForIndexSave();
        }
        EXPECT_EQ(textOf(kit::FileManager::readFile(root + "/cache.plist")), good) << "the old index stays whole";

        // The next change schedules another try, which saves both.
        cache.setData(bytesOf("3"), "k3");
        cache.waitForIndexSave();
        // Save 0 wrote k1, save 1 failed with k2, and the change of k3 scheduled save 2. The count
        // of 3 also shows that the failure did not schedule a retry by itself.
        ASSERT_EQ(saves.count(), 3u);
        {
            storage_test::FileSizeLimit fullDisk(1);
            saves.run(2);
            cache.waitForIndexSave();
        }
        EXPECT_FALSE(indexOnDisk(root).get("k3"));
    }
    // No change came after the last failure: the cache's end saves what the file misses.
    kit::Value index = indexOnDisk(root);
    EXPECT_TRUE(index.get("k2"));
    EXPECT_TRUE(index.get("k3"));
}

TEST_F(MyCacheTest, DefaultSchedulerSavesTheBurstOnItsOwn) {
    MyCache cache(root);
    for (int i = 0; i < 20; ++i) cache.setData(bytesOf("v"), "k" + std::to_string(i));
    // Unlike with the recording scheduler, the delayed task really runs here, so after this wait
    // the file holds all 20 keys from k0 to k19.
    cache.waitForIndexSave();  // waits for the delayed save as well
    EXPECT_EQ(indexOnDisk(root).asDictionary().size(), 20u);
}

TEST_F(MyCacheTest, StartWithoutAnIndexAndWithAGarbledOne) {
    MyCache empty(root);
    EXPECT_TRUE(empty.allKeys().empty());
    EXPECT_TRUE(kit::FileManager::fileExists(root));

    ASSERT_TRUE(kit::FileManager::writeFileAtomically(root + "/cache.plist", std::string_view("not a plist")));
    // An index that cannot be parsed is treated like a missing one: the cache starts empty instead
    // of failing.
    MyCache garbled(root);
    EXPECT_TRUE(garbled.allKeys().empty());
}

// Feeds the start-up purge expired entries whose paths lead outside the root or to the index
// itself. Such entries must be dropped from the index without deleting what they point to.
TEST_F(MyCacheTest, TamperedIndexEntriesAreDroppedWithoutTouchingFiles) {
    ASSERT_TRUE(kit::FileManager::createDirectory(root));
    ASSERT_TRUE(kit::FileManager::writeFileAtomically(home / "Documents/victim", std::string_view("keep")));
    kit::Value expired(kit::Dictionary{{"expireDate", kit::Date{kT0 - 1}}});
    // With the root at Documents/0, the key "../victim" and the key "victim" with the relative
    // path ".." both resolve to Documents/victim. Both are expired, so a purge that followed them
    // would delete that file.
    kit::Dictionary index{
        {"../victim", expired},
        {"victim", kit::Value(kit::Dictionary{{"expireDate", kit::Date{kT0 - 1}}, {"relativePath", ".."}})},
        {"cache.plist", expired},
        {"good", kit::Value(kit::Dictionary{{"expireDate", kit::Date{kT0 + 60}}})},
    };
    // Written in binary form, while other tests use XML, so loading is shown to accept both
    // formats.
    ASSERT_TRUE(kit::PropertyList::writeFile(root + "/cache.plist", kit::Value(index), kit::PropertyListFormat::Binary));

    MyCache cache(root);
    EXPECT_EQ(cache.allKeys(), std::vector<std::string>{"good"});
    EXPECT_TRUE(isFile(home / "Documents/victim"));
    EXPECT_TRUE(isFile(root + "/cache.plist"));  // read in binary form, still there
}

// ---- refused keys and paths ----

struct UnsafeCase {
    // Becomes the last part of the test's name, so it may hold only characters that GoogleTest
    // allows there and must be unique in the table.
    const char* name;
    std::string key;
    std::optional<std::string> relativePath;
    // Text that must appear in the log line of each operation tried with this case.
    const char* log;
};

class MyCacheUnsafeTest : public MyCacheTest, public ::testing::WithParamInterface<UnsafeCase> {};

// Tries the changing operations with one refused key or path and expects a log line from each, no
// new index entry, and an index file that stays byte for byte the same.
TEST_P(MyCacheUnsafeTest, IsRefusedWithALogLineAndTheIndexIsNeverOverwritten) {
    const UnsafeCase& c = GetParam();
    std::string source = home / "source";
    // The source has to exist, or copyFilePath could refuse the call for the missing file instead
    // of for the key or path.
    ASSERT_TRUE(kit::FileManager::writeFileAtomically(source, std::string_view("copied")));
    {
        MyCache cache(root);
        cache.setData(bytesOf("kept"), "keep");
    }
    // Taken after the first cache has closed, so it holds the saved entry "keep" and serves as the
    // reference for the comparison at the end.
    auto indexBefore = kit::FileManager::readFile(root + "/cache.plist");
    ASSERT_TRUE(indexBefore);

    MyCache cache(root);
    struct Op {
        const char* what;
        // False for operations that take no relative path. In the path cases the key is the
        // harmless "k", so these would have nothing to refuse and are skipped.
        bool takesPath;
        std::function<void()> run;
    };
    const Op ops[] = {
        {"setData", true, [&] { cache.setData(bytesOf("evil"), c.key, 60, c.relativePath, std::nullopt); }},
        {"setString", true, [&] { cache.setString("evil", c.key, 60, c.relativePath, std::nullopt); }},
        {"setImage", true, [&] { cache.setImage(twoByTwo(), c.key, 60, c.relativePath, std::nullopt); }},
        {"copyFilePath", true, [&] { cache.copyFilePath(source, c.key, 60, c.relativePath, std::nullopt); }},
        {"setCacheTimeoutInterval", true,
         [&] { cache.setCacheTimeoutInterval(60, c.relativePath, std::nullopt, c.key); }},
        {"updateData", false, [&] { cache.updateData(bytesOf("evil"), c.key); }},
        {"removeCacheForKey", false, [&] { cache.removeCacheForKey(c.key); }},
    };
    for (const Op& op : ops) {
        if (c.relativePath && !op.takesPath) continue;
        // Capturing anew for each operation keeps a log line of one from satisfying the check of
        // the next.
        testing::internal::CaptureStderr();
        op.run();
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find(c.log), std::string::npos) << op.what << " logged: " << log;
        EXPECT_EQ(cache.allKeys(), std::vector<std::string>{"keep"}) << op.what;
    }
    // Flushes queued file work and any pending save first; otherwise a wrong write could land
    // after the checks and go unnoticed.
    cache.waitForFileWork();
    cache.saveIfNeeded();
    EXPECT_EQ(kit::FileManager::readFile(root + "/cache.plist"), indexBefore);
    // The key "../escape" would land here, one level above Documents/0, while the relative path
    // "../../escape" would create the folder checked on the next line.
    EXPECT_FALSE(kit::FileManager::fileExists(home / "Documents/escape"));
    EXPECT_FALSE(kit::FileManager::fileExists(home / "escape"));
    EXPECT_EQ(textOf(cache.dataForKey("keep")), "kept");
}

const char* kRefusedKey = "refused the unsafe key";
const char* kRefusedPath = "refused the unsafe relative path";

// The reserved name gets its own message just when the key equals it exactly; "./cache.plist"
// reaches the same file but is refused as an unsafe key. The strings with a zero byte pass their
// length of 3, because a plain literal would end at the zero and become the valid "a".
INSTANTIATE_TEST_SUITE_P(
    Keys, MyCacheUnsafeTest,
    ::testing::Values(UnsafeCase{"reserved", "cache.plist", std::nullopt, kReservedLog},
                      UnsafeCase{"reservedWithPath", "cache.plist", std::string("images"), kReservedLog},
                      UnsafeCase{"parent", "../escape", std::nullopt, kRefusedKey},
                      UnsafeCase{"dotSlashIndex", "./cache.plist", std::nullopt, kRefusedKey},
                      UnsafeCase{"detourToIndex", "a/../cache.plist", std::nullopt, kRefusedKey},
                      UnsafeCase{"empty", "", std::nullopt, kRefusedKey},
                      UnsafeCase{"dot", ".", std::nullopt, kRefusedKey},
                      UnsafeCase{"dotDot", "..", std::nullopt, kRefusedKey},
                      UnsafeCase{"slash", "a/b", std::nullopt, kRefusedKey},
                      UnsafeCase{"nul", std::string("a\0b", 3), std::nullopt, kRefusedKey},
                      UnsafeCase{"notUtf8", "\xff\xfe", std::nullopt, kRefusedKey},
                      UnsafeCase{"indexTemporary", ".cache.plist.tmp-abc123", std::nullopt, kRefusedKey},
                      UnsafeCase{"pathParent", "k", std::string("../../escape"), kRefusedPath},
                      UnsafeCase{"pathAbsolute", "k", std::string("/tmp"), kRefusedPath},
                      UnsafeCase{"pathEmpty", "k", std::string(""), kRefusedPath},
                      UnsafeCase{"pathEmptyUser", "k", std::string("SystemNotice/"), kRefusedPath},
                      UnsafeCase{"pathDoubleSlash", "k", std::string("a//b"), kRefusedPath},
                      UnsafeCase{"pathDot", "k", std::string("a/./b"), kRefusedPath},
                      UnsafeCase{"pathDetour", "k", std::string("a/../.."), kRefusedPath},
                      UnsafeCase{"pathIsIndex", "k", std::string("cache.plist"), kRefusedPath},
                      UnsafeCase{"pathNul", "k", std::string("a\0b", 3), kRefusedPath}),
    [](const ::testing::TestParamInfo<UnsafeCase>& info) { return std::string(info.param.name); });

// A dictionary holding an empty Value cannot be stored as a property list. It has to be refused
// before it enters the index, since the index is saved as one property list together with the
// other entries.
TEST_F(MyCacheTest, UserDataThatIsNoPropertyListIsRefusedAndLaterSavesStillWork) {
    MyCache cache(root);
    testing::internal::CaptureStderr();
    cache.setData(bytesOf("x"), "bad", 60, kit::Value(kit::Dictionary{{"n", kit::Value()}}));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("not a property list"), std::string::npos);
    EXPECT_FALSE(cache.dateForKey("bad"));
    cache.setData(bytesOf("y"), "good", 60, kit::Value("fine"));
    // Saves without waiting for the 0.5 second delay, so the file can be read right afterwards.
    cache.saveIfNeeded();
    EXPECT_TRUE(indexOnDisk(root).get("good"));
}

// The key "images" without a relative path resolves to root/images, which is the folder that holds
// the file of bob. Removing that key, or storing it with timeout 0, must not delete the folder.
TEST_F(MyCacheTest, KeyNamingASubFolderNeverRemovesTheFolder) {
    MyCache cache(root);
    cache.setData(bytesOf("head"), "bob", 60, std::string("images"), std::nullopt);
    cache.waitForFileWork();
    cache.removeCacheForKey("images");
    cache.setData(bytesOf("x"), "images", 0, std::nullopt);
    cache.clearCacheExceptSubType("images");
    cache.waitForFileWork();
    EXPECT_EQ(textOf(cache.dataForKey("bob")), "head");
}

// ---- the behaviour of each operation ----

TEST_F(MyCacheTest, WriteIsIndexedAtOnceAndReadableOnceItsFileIsWritten) {
    MyCache cache(root);
    cache.setData(bytesOf("v"), "k", 60, std::string("SystemNotice/user1"), std::nullopt);
    EXPECT_EQ(cache.allKeys(), std::vector<std::string>{"k"});
    EXPECT_EQ(cache.dateForKey("k"), kit::Date{kT0 + 60});
    EXPECT_EQ(cache.cacheFilePathForKey("k"), root + "/SystemNotice/user1/k");
    cache.waitForFileWork();
    EXPECT_TRUE(cache.hasCacheForKey("k"));
    EXPECT_TRUE(isFile(root + "/SystemNotice/user1/k"));
}

// A timeout of 0 or less acts as a removal: it deletes an existing entry with its file, and for a
// new key it writes nothing.
TEST_F(MyCacheTest, TimeoutOfZeroOrLessRemovesTheKeyAndLeavesNoFile) {
    MyCache cache(root);
    cache.setData(bytesOf("old"), "k", 60, std::string("images"), std::nullopt);
    cache.waitForFileWork();
    cache.setData(bytesOf("new"), "k", 0, std::string("images"), std::nullopt);
    cache.setData(bytesOf("other"), "fresh", -1, std::nullopt);
    cache.waitForFileWork();
    EXPECT_FALSE(cache.hasCacheForKey("k"));
    EXPECT_FALSE(cache.dateForKey("k"));
    EXPECT_FALSE(kit::FileManager::fileExists(root + "/images/k"));
    EXPECT_FALSE(kit::FileManager::fileExists(root + "/fresh"));
}

TEST_F(MyCacheTest, RewriteReplacesTheEntryWholeAndMovesItsFile) {
    MyCache cache(root);
    cache.setData(bytesOf("1"), "k", 60, std::string("a"), kit::Value("user"));
    // This entry has neither path nor user data, so its file moves from a/k to k. Nothing of the
    // first entry may remain, neither its user data nor the file in the old folder.
    cache.setData(bytesOf("2"), "k", 60, std::nullopt);
    cache.waitForFileWork();
    EXPECT_FALSE(cache.userDataForKey("k"));
    EXPECT_FALSE(cache.relativeCachePathForKey("k"));
    EXPECT_FALSE(kit::FileManager::fileExists(root + "/a/k"));
    EXPECT_EQ(textOf(cache.dataForKey("k")), "2");
}

// Copying in works like any other write to an existing key, while a missing source is refused
// before an index entry is made.
TEST_F(MyCacheTest, CopyInReplacesTheOldFileAndAMissingSourceIsRefused) {
    MyCache cache(root);
    std::string source = home / "src";
    ASSERT_TRUE(kit::FileManager::writeFileAtomically(source, std::string_view("copy")));
    cache.setData(bytesOf("old"), "k");
    cache.copyFilePath(source, "k");
    cache.waitForFileWork();
    EXPECT_EQ(textOf(cache.dataForKey("k")), "copy");

    testing::internal::CaptureStderr();
    cache.copyFilePath(home / "missing", "k2");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("no file to copy"), std::string::npos);
    EXPECT_FALSE(cache.dateForKey("k2"));
}

// updateData leaves date and path alone and replaces the bytes in place. For a key without an
// entry it still writes a file in the root, but the cache does not report that key.
TEST_F(MyCacheTest, UpdateDataReplacesOnlyTheFile) {
    MyCache cache(root);
    cache.setData(bytesOf("1"), "k", 60, std::string("sub"), std::nullopt);
    cache.updateData(bytesOf("2"), "k");
    cache.updateData(bytesOf("loose"), "unindexed");
    cache.waitForFileWork();
    EXPECT_EQ(textOf(cache.dataForKey("k")), "2");
    EXPECT_EQ(cache.dateForKey("k"), kit::Date{kT0 + 60});
    EXPECT_TRUE(isFile(root + "/unindexed"));
    EXPECT_FALSE(cache.hasCacheForKey("unindexed"));
}

TEST_F(MyCacheTest, ClearCacheAndClearAllButOneSubFolder) {
    MyCache cache(root);
    cache.setData(bytesOf("1"), "img", 60, std::string("images"), std::nullopt);
    cache.setData(bytesOf("2"), "deeper", 60, std::string("images/x"), std::nullopt);
    cache.setData(bytesOf("3"), "plain", 60, std::nullopt);
    // Keeps entries whose relative path is exactly "images"; one in "images/x" is removed although
    // it lies below that folder. The disk is checked next without waitForFileWork, so the call
    // must have finished the file work by its return.
    cache.clearCacheExceptSubType("images");
    EXPECT_EQ(cache.allKeys(), std::vector<std::string>{"img"});
    EXPECT_FALSE(kit::FileManager::fileExists(root + "/images/x/deeper"));
    EXPECT_FALSE(kit::FileManager::fileExists(root + "/plain"));
    EXPECT_TRUE(cache.hasCacheForKey("img"));

    cache.clearCache();
    EXPECT_TRUE(cache.allKeys().empty());
    EXPECT_FALSE(kit::FileManager::fileExists(root + "/images/img"));
    EXPECT_TRUE(kit::FileManager::fileExists(root + "/images"));
}

// Separates two results of stringForKey: an absent key gives an empty string, while bytes that are
// not valid text give no value at all.
TEST_F(MyCacheTest, TypedReadsOfAbsentOrForeignBytes) {
    MyCache cache(root);
    EXPECT_EQ(cache.stringForKey("absent"), "");
    EXPECT_FALSE(cache.imageForKey("absent"));
    EXPECT_FALSE(cache.objectForKey("absent"));
    EXPECT_FALSE(cache.plistForKey("absent"));
    cache.setData(kit::Data{0xff, 0xfe, 0x00}, "junk");
    cache.waitForFileWork();
    EXPECT_EQ(cache.stringForKey("junk"), std::nullopt);
    EXPECT_FALSE(cache.imageForKey("junk"));
    EXPECT_FALSE(cache.objectForKey("junk"));
    EXPECT_FALSE(cache.plistForKey("junk"));
    // An archived value is not an image, nor the reverse.
    cache.setObject(kit::Value(kit::Dictionary{{"alice", "Alice"}}), "nick");
    cache.setImage(twoByTwo(), "face");
    cache.waitForFileWork();
    EXPECT_FALSE(cache.imageForKey("nick"));
    EXPECT_FALSE(cache.objectForKey("face"));
}

TEST_F(MyCacheTest, SharedInstanceFollowsTheFolderName) {
    // Must come before the first currentCache call, so that the shared cache is created inside the
    // temporary home.
    kit::AppHome::setPath(home.path());
    auto first = MyCache::currentCache();
    EXPECT_EQ(first, MyCache::currentCache());
    EXPECT_EQ(first->cacheRootDirectory(), home / "Documents/0");

    // The next currentCache call returns a new instance for the new folder; the old one stays
    // alive as long as first holds it.
    MyCache::setMyCacheFolderName("u1");
    auto second = MyCache::currentCache();
    EXPECT_NE(first, second);
    EXPECT_EQ(second->cacheRootDirectory(), home / "Documents/u1");

    testing::internal::CaptureStderr();
    MyCache::setMyCacheFolderName("../elsewhere");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("refused the folder name"), std::string::npos);
    EXPECT_EQ(MyCache::currentCache(), second);

    // Folder name and home path are state of the whole process, so both are put back for the tests
    // that follow.
    MyCache::setMyCacheFolderName("0");
    kit::AppHome::setPath("");
}

}  // namespace
