// The SQLite-backed object store: what reaches the file on save and what does
// not, fetches over pending changes, identity, and damaged files.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/kit/storage/AppHome.h"
#include "platform/kit/storage/FileManager.h"
#include "platform/kit/storage/ManagedStore.h"
#include "tests/platform/kit/storage/StorageTestSupport.h"

namespace {

using kit::ManagedContext;
using kit::Value;

// The object stays pending in the context: nothing here saves, so a test has to call save() itself
// before another context can see the row.
std::shared_ptr<kit::ManagedObject> Add(ManagedContext& c, const std::string& user, int64_t style) {
    auto o = c.insertNewObject("ApplyEntity");
    o->setValue("applicantUsername", Value(user));
    o->setValue("style", Value(style));
    return o;
}

// Rows keep their fetch order, so comparing against a list checks the order as well as the
// contents. A row without the attribute shows as "-" instead of dropping out.
std::vector<std::string> Users(const std::vector<std::shared_ptr<kit::ManagedObject>>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r->value("applicantUsername").value_or(Value("-")).asText());
    return out;
}

class ManagedStoreTest : public ::testing::Test {
protected:
    // Each call opens the same file anew. Fetching through the result shows what has reached the
    // file, while the test's own context also shows its pending work.
    std::shared_ptr<ManagedContext> Reopen() { return ManagedContext::open(home.file("store.sqlite")); }
    storage_test::TempHome home;
};

TEST_F(ManagedStoreTest, OnlySavedChangesReachTheFile) {
    auto c = Reopen();
    ASSERT_TRUE(c);
    auto a = Add(*c, "a", 0);
    auto b = Add(*c, "b", 1);
    EXPECT_TRUE(c->hasChanges());
    ASSERT_TRUE(c->save());
    EXPECT_FALSE(c->hasChanges());
    // The object held since before the save carries its id afterwards, with no need to fetch it
    // again.
    EXPECT_GT(a->objectId(), 0);

    // Pending work of every kind, unsaved.
    Add(*c, "c", 0);
    a->setValue("reason", Value("new reason"));
    c->deleteObject(b);
    // The context's own fetch lays pending work over the file: the new c is in and the deleted b
    // is out. The second context still sees the first save, a and b.
    EXPECT_EQ(Users(c->fetch("ApplyEntity")), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(Users(Reopen()->fetch("ApplyEntity")), (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(Reopen()->fetch("ApplyEntity")[0]->value("reason"));

    ASSERT_TRUE(c->save());
    // The context opened here is gone by the end of the statement, so the checks below also need
    // the objects to keep their values without it.
    auto fresh = Reopen()->fetch("ApplyEntity");
    EXPECT_EQ(Users(fresh), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(fresh[0]->value("reason"), Value("new reason"));
    // Changing only the reason must leave the other attributes of the row as they were, with the
    // style still an integer.
    EXPECT_EQ(fresh[0]->value("style"), Value(int64_t{0}));
}

TEST_F(ManagedStoreTest, FetchesMatchEveryPairAndKeepIdentity) {
    auto c = Reopen();
    for (auto [user, style] : std::vector<std::pair<std::string, int64_t>>{{"a", 0}, {"b", 1}, {"a", 2}}) {
        auto o = Add(*c, user, style);
        o->setValue("receiverUsername", Value(std::string(style == 1 ? "other" : "me")));
    }
    ASSERT_TRUE(c->save());
    Add(*c, "d", 0)->setValue("receiverUsername", Value("me"));  // pending, still fetched

    struct Case {
        const char* name;
        kit::Dictionary where;
        std::vector<std::string> users;
    };
    // The rows are a/0/me, b/1/other, a/2/me and the pending d/0/me. Asking for "me" gives a, a,
    // d; adding style 0 drops the second a. The text "0" does not equal the integer 0, and an
    // attribute that was never set does not count as empty text.
    const Case cases[] = {
        {"everything", {}, {"a", "b", "a", "d"}},
        {"one attribute", {{"receiverUsername", Value("me")}}, {"a", "a", "d"}},
        {"two attributes", {{"receiverUsername", Value("me")}, {"style", Value(int64_t{0})}}, {"a", "d"}},
        {"type matters", {{"style", Value("0")}}, {}},
        {"missing attribute never matches", {{"groupId", Value("")}}, {}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(Users(c->fetch("ApplyEntity", k.where)), k.users);
    }
    EXPECT_TRUE(c->fetch("Other").empty());
    // This compares pointers: two fetches of one row must hand out the same object, or a change
    // made through one would not show in the other.
    EXPECT_EQ(c->fetch("ApplyEntity")[0], c->fetch("ApplyEntity")[0]);

    // The two matches are the saved a with style 0 and d, which was never saved, so the count
    // covers pending rows too. The a with style 2 stays.
    EXPECT_EQ(c->deleteAll("ApplyEntity", {{"receiverUsername", Value("me")}, {"style", Value(int64_t{0})}}), 2u);
    EXPECT_EQ(Users(c->fetch("ApplyEntity")), (std::vector<std::string>{"b", "a"}));
    ASSERT_TRUE(c->save());
    EXPECT_EQ(Users(Reopen()->fetch("ApplyEntity")), (std::vector<std::string>{"b", "a"}));
}

TEST_F(ManagedStoreTest, DeletingAnUnsavedRecordLeavesNothingBehind) {
    auto c = Reopen();
    auto o = Add(*c, "x", 0);
    c->deleteObject(o);
    // Deleting twice must be harmless. As the record never reached the file, its insert and its
    // delete cancel out and hasChanges() is false again.
    c->deleteObject(o);
    EXPECT_TRUE(o->isDeleted());
    EXPECT_FALSE(c->hasChanges());
    ASSERT_TRUE(c->save());
    EXPECT_TRUE(Reopen()->fetch("ApplyEntity").empty());
}

TEST_F(ManagedStoreTest, DefaultStoreLivesUnderTheHomeAndDamagedFilesAreSetAside) {
    ASSERT_TRUE(ManagedContext::setupDefaultStore("UIDemo"));
    auto c = ManagedContext::defaultContext();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->path(), kit::AppHome::libraryPath() + "/Application Support/UIDemo.sqlite");
    Add(*c, "kept", 2);
    ASSERT_TRUE(c->save());
    ManagedContext::resetDefaultStore();
    EXPECT_FALSE(ManagedContext::defaultContext());
    // Resetting the default does not end this reference. It is dropped as well, so the second
    // setup has to read "kept" back from the file.
    c.reset();
    ASSERT_TRUE(ManagedContext::setupDefaultStore("UIDemo"));
    EXPECT_EQ(Users(ManagedContext::defaultContext()->fetch("ApplyEntity")), (std::vector<std::string>{"kept"}));
    ManagedContext::resetDefaultStore();

    const std::string garbage = "this is not a database, not even close to one......";
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // it is opened as a store.
    std::ofstream(home.file("garbage.sqlite")) << garbage;
    auto fresh = ManagedContext::open(home.file("garbage.sqlite"));
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(fresh->fetch("ApplyEntity").empty());
    EXPECT_EQ(kit::FileManager::readTextFile(home.file("garbage.sqlite.damaged")), garbage);
    // A missing parent folder gives a null context; open() does not create the folders.
    EXPECT_FALSE(ManagedContext::open(home.file("no/such/folder/x.sqlite")));
}

TEST_F(ManagedStoreTest, StoresThatPassTheQuickCheckButRefuseWritesAreSetAside) {
    // Found by the fuzzer: files that open and read, and then fail every save.
    // Opening sets them aside and the new store takes writes.
    for (const char* name : {"index_disagrees_with_table", "altered_sequence_table", "later_format_header",
                             "id_not_the_row_key"}) {
        SCOPED_TRACE(name);
        std::ifstream seed(std::string(VYR_TEST_SOURCE_DIR) + "/fuzz/fuzz_managed_store/" + name, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(seed)), std::istreambuf_iterator<char>());
        // A seed that cannot be read would leave an empty string, and SQLite takes an empty file
        // for a new database, so the round would test nothing.
        ASSERT_FALSE(bytes.empty());
        // The previous round left a set-aside file under this name. Without removing it, the check
        // below would pass even if this round's store had not been moved.
        kit::FileManager::removeItem(home.file("store.sqlite.damaged"));
        std::ofstream(home.file("store.sqlite"), std::ios::binary | std::ios::trunc) << bytes;
        auto c = Reopen();
        ASSERT_TRUE(c);
        EXPECT_TRUE(kit::FileManager::fileExists(home.file("store.sqlite.damaged")));
        EXPECT_TRUE(c->fetch("ApplyEntity").empty());
        Add(*c, "new", 0);
        EXPECT_TRUE(c->save());
        // The save above wrote an insert; this one makes the new store carry out a delete too.
        c->deleteAll("ApplyEntity", {});
        EXPECT_TRUE(c->save());
    }
}

}  // namespace
