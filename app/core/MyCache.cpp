/*
 * Keeps each value as a file below a root folder and lets an in-memory index decide which of them
 * are live. A typed write encodes its value on the caller's thread and hands the bytes to store(),
 * which checks the key, swaps in a changed index through State::change() and queues the file work
 * in the same step; setNeedsSave() then arranges the delayed save of the index file. Typed reads
 * go the other way, from an index snapshot through liveFilePath() and dataForKey() to the decoder.
 * The constructor must finish load() before other threads can reach the state, and the destructor
 * lets the file work end before it saves the index for the last time.
 */
#include "app/core/MyCache.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>

#include "app/core/SafePath.h"
#include "platform/kit/runtime/DispatchQueue.h"
#include "platform/kit/runtime/Log.h"
#include "platform/kit/storage/AppHome.h"
#include "platform/kit/storage/Archiver.h"
#include "platform/kit/storage/FileManager.h"
#include "platform/kit/storage/PropertyList.h"
#include "platform/kit/text/Encoding.h"

// One key's record in the index. Without a relativePath the file lies directly in the root,
// otherwise in that sub-folder; the file name is the key itself in both cases.
struct MyCache::Entry {
    kit::Date expireDate;
    std::optional<std::string> relativePath;
    std::optional<kit::Value> userData;
};

namespace {

constexpr const char* kReservedKeyLog = "cache.plist is a reserved key and can not be modified.";

// Guards the shared instance's pointer. It is held while a new instance is built, so nothing the
// constructor calls may take it again.
std::mutex& classLock() {
    static std::mutex m;
    return m;
}

// Never destroyed: the shared cache may still be in use while statics go away.
std::shared_ptr<MyCache>& sharedCache() {
    static auto* cache = new std::shared_ptr<MyCache>();
    return *cache;
}

// Separate from classLock() because defaultRoot() needs the name while currentCache() already
// holds classLock(), and a std::mutex cannot be locked twice by one thread. Where both are held,
// classLock() is taken first.
std::mutex& folderNameLock() {
    static std::mutex m;
    return m;
}

// Read and written only under folderNameLock(). Like the shared cache it is allocated once and
// never destroyed, so a late defaultRoot() still finds it.
std::string& folderName() {
    static auto* name = new std::string("0");
    return *name;
}

// A key becomes a file name, and without a relative path that file sits beside the index. So the
// key must be a safe single component and must also stay clear of the index file's name.
bool isUsableKey(const std::string& key) {
    return SafePath::isSafeComponent(key) && !SafePath::isReservedInIndexFolder(key, MyCache::kIndexFileName);
}

// Its first component must not take the index's name in the root.
bool isUsableRelativePath(const std::string& path) {
    // For "a/b" the part compared with the index's name is "a". For "a" alone find() gives npos,
    // and substr() then keeps the whole text.
    return SafePath::isSafeRelativePath(path) &&
           !SafePath::isReservedInIndexFolder(path.substr(0, path.find('/')), MyCache::kIndexFileName);
}

// Removes a file, never a folder: a key that happens to name a sub-folder of
// the root must not take the folder's entries with it.
void removeEntryFile(const std::string& path) {
    // lstat looks at a symbolic link itself, so a link is removed as an entry and its target
    // stays. A path that does not exist is simply left, which lets callers queue a removal without
    // knowing whether a file was ever written.
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return;
    ::unlink(path.c_str());
}

// Runs as a task on the disk queue and therefore takes everything it needs as arguments instead of
// reaching into the index, which may have moved on by then.
void writeEntryFile(const std::string& root, const std::optional<std::string>& relativePath, const std::string& path,
                    const kit::Data& bytes) {
    if (relativePath) {
        std::string dir = root + "/" + *relativePath;
        bool isDirectory = false;
        // Sub-folders are made when the first file needs them. The root needs no such step here
        // because load() creates it.
        if (!kit::FileManager::fileExists(dir, &isDirectory) || !isDirectory) kit::FileManager::createDirectory(dir);
    }
    kit::FileManager::writeFileAtomically(path, std::span<const uint8_t>(bytes));
}

// Entries written with the default time-out land exactly on the distant
// future, which the index file (whole seconds) keeps unchanged.
kit::Date expiryAfter(double timeout) {
    // Say the distant future is D and the default time-out was taken at time T, so it is D - T. A
    // write 10 s later computes D + 10 and is cut back to D. The margin of one second also lifts a
    // result such as D - 0.5 to D, while D - 2 is kept as it is.
    kit::Date date = kit::Date::now().addingTimeInterval(timeout);
    kit::Date far = kit::Date::distantFuture();
    return date.secondsSince1970 > far.secondsSince1970 - 1 ? far : date;
}

}  // namespace

// The part of the cache that queued blocks may refer to; they hold it weakly, so it goes away with
// the cache and not with the last timer. cacheInfoQueue waits for frozenCacheInfoQueue when it
// saves, so a step on frozenCacheInfoQueue must not wait for cacheInfoQueue, or the two could
// block each other.
struct MyCache::State {
    using Index = std::map<std::string, Entry>;

    std::shared_ptr<kit::DispatchQueue> cacheInfoQueue = kit::makeSerialQueue("com.tarnix.cache.info");
    std::shared_ptr<kit::DispatchQueue> frozenCacheInfoQueue = kit::makeSerialQueue("com.tarnix.cache.info.frozen");
    std::shared_ptr<kit::DispatchQueue> diskQueue = kit::makeSerialQueue("com.tarnix.cache.disk");
    // Set by the constructor before load() and not changed afterwards, which is why every thread
    // may read it without a queue.
    std::string cacheRootDir;
    std::shared_ptr<const Index> frozenCacheInfo = std::make_shared<Index>();  // on frozenCacheInfoQueue only
    bool needsSave = false;                                                    // on cacheInfoQueue only
    bool saveScheduled = false;                                                // on cacheInfoQueue only
    // Atomic because the short writes read it on their callers' threads while
    // setDefaultTimeoutInterval() may be changing it.
    std::atomic<double> defaultTimeoutInterval{0};
    SaveScheduler scheduler;

    // Joins text and checks nothing, so the key must have been checked before. With relativePath
    // "img/x" the key "k" gives root/img/x/k; with no entry, or an entry without a relativePath,
    // it gives root/k.
    std::string pathFor(const std::string& key, const Entry* entry) const {
        if (entry && entry->relativePath) return cacheRootDir + "/" + *entry->relativePath + "/" + key;
        return cacheRootDir + "/" + key;
    }

    // Only the pointer is copied on the queue. A published map is not modified again, so the
    // caller can search it without a lock, and its iterators stay valid as long as it holds the
    // returned pointer.
    std::shared_ptr<const Index> snapshot() const {
        std::shared_ptr<const Index> index;
        frozenCacheInfoQueue->sync([&] { index = frozenCacheInfo; });
        return index;
    }

    // One change of the index: a new map replaces the old one, and the change's
    // file work is queued in the same step, so file work runs in index order.
    void change(const std::function<void(Index&, std::vector<Task>&)>& fn) {
        // The sync lets fn capture its caller's locals by reference and makes the new index
        // visible before change() returns. fn runs on this queue, so it must not call snapshot()
        // or change(), which would wait for the same queue.
        frozenCacheInfoQueue->sync([&] {
            // Readers may still hold the old map, so the change goes into a full copy. Each change
            // therefore costs time in proportion to the number of entries, and removing many keys
            // is better done in one step, as removeEntries() does.
            auto next = std::make_shared<Index>(*frozenCacheInfo);
            std::vector<Task> work;
            fn(*next, work);
            frozenCacheInfo = std::move(next);
            for (auto& task : work) diskQueue->async(std::move(task));
        });
    }

    void waitForDisk() {
        // An empty task on a serial queue runs after everything queued before it, so waiting for
        // it waits for that work. On the disk queue itself the wait would be for the task now
        // running, so it is left out.
        if (!diskQueue->isCurrent()) diskQueue->sync([] {});
    }

    // On cacheInfoQueue.
    void saveIndexIfNeeded() {
        if (!needsSave) return;
        // Cleared before the snapshot is taken. A change that misses the snapshot calls
        // setNeedsSave() after its swap, and that block runs on this queue after this save, so it
        // marks the index again.
        needsSave = false;
        kit::Dictionary plist;
        auto index = snapshot();
        for (const auto& [key, entry] : *index) plist.emplace(key, entryValue(entry));
        std::string path = cacheRootDir + "/" + kIndexFileName;
        if (!kit::PropertyList::writeFile(path, kit::Value(std::move(plist)), kit::PropertyListFormat::Xml)) {
            // The old index stays whole; the next change's save, or the destructor's, tries again.
            kit::log("cache index could not be saved to %s", path.c_str());
            needsSave = true;
        }
    }

    // Absent fields are left out, since a property list has no null to stand for them. The key
    // names must match those readIndex() looks up, or saved entries would not come back.
    static kit::Value entryValue(const Entry& entry) {
        kit::Dictionary d;
        d.emplace("expireDate", entry.expireDate);
        if (entry.relativePath) d.emplace("relativePath", *entry.relativePath);
        if (entry.userData) d.emplace("userData", *entry.userData);
        return kit::Value(std::move(d));
    }

    // Start-up: the index file's entries, minus those that are unusable or
    // expired (whose files go). An index that cannot be read is moved aside.
    void load() {
        // Runs inside the constructor, so it may touch files and frozenCacheInfo directly instead
        // of going through the queues.
        std::string path = cacheRootDir + "/" + kIndexFileName;
        kit::FileManager::createDirectory(cacheRootDir);
        std::optional<kit::Data> bytes;
        bool isDirectory = false;
        bool present = kit::FileManager::fileExists(path, &isDirectory);
        if (present && !isDirectory) bytes = kit::FileManager::readFile(path);
        // A missing index file goes in as an empty span. Whatever readIndex() makes of that, the
        // damage counts only if something was present at the path, so a first start moves nothing
        // aside and logs nothing.
        LoadedIndex loaded = readIndex(bytes ? std::span<const uint8_t>(*bytes) : std::span<const uint8_t>(),
                                       cacheRootDir, kit::Date::now());
        if (present && (!bytes || loaded.damaged)) {
            auto aside = kit::FileManager::moveAside(path);
            kit::log("cache index %s is damaged; starting empty (%s)", path.c_str(),
                     aside ? ("kept as " + *aside).c_str() : "it could not be moved aside");
        }
        // These removals need no queue: no write can have been accepted yet, so none can be
        // recreating the same file.
        for (const auto& file : loaded.expiredFiles) removeEntryFile(file);
        auto index = std::make_shared<Index>();
        for (const auto& [key, value] : loaded.entries) {
            Entry entry;
            // Used without a null check because readIndex() lets through only entries with a real
            // date; it has checked in the same way that a relativePath is a usable text.
            entry.expireDate = value.get("expireDate")->asDate();
            if (const kit::Value* relativePath = value.get("relativePath")) entry.relativePath = relativePath->asText();
            if (const kit::Value* userData = value.get("userData")) entry.userData = *userData;
            index->emplace(key, std::move(entry));
        }
        frozenCacheInfo = std::move(index);  // no other thread knows this state yet
    }
};

// The key and relative path are judged before a file path is built from them, so what lands in
// expiredFiles was built from checked parts only.
MyCache::LoadedIndex MyCache::readIndex(std::span<const uint8_t> bytes, const std::string& cacheDirectory,
                                        kit::Date now) {
    LoadedIndex out;
    auto loaded = kit::PropertyList::read(bytes);
    if (!loaded || !loaded->isDictionary()) {
        out.damaged = true;
        return out;
    }
    for (const auto& [key, value] : loaded->asDictionary()) {
        const kit::Value* relativePath = value.get("relativePath");
        if (!isUsableKey(key) ||
            (relativePath && !(relativePath->isText() && isUsableRelativePath(relativePath->asText())))) {
            // Where its file lies is unknown: drop the entry and touch no file.
            kit::log("cache dropped the unusable index entry \"%s\"", SafePath::printable(key).c_str());
            continue;
        }
        std::string file = cacheDirectory + "/" + (relativePath ? relativePath->asText() + "/" : "") + key;
        const kit::Value* date = value.get("expireDate");
        // An entry expiring exactly now counts as expired, which agrees with the strict comparison
        // in liveFilePath(). A missing date, or one of another type, is treated the same way, so
        // the entry goes together with its file.
        if (!date || !date->isDate() || date->asDate() <= now) {
            out.expiredFiles.push_back(std::move(file));
            continue;
        }
        // The entry is rebuilt from the known fields instead of being copied, so any other field
        // in the file is dropped and does not return with the next save.
        kit::Dictionary entry{{"expireDate", *date}};
        if (relativePath) entry.emplace("relativePath", *relativePath);
        if (const kit::Value* userData = value.get("userData")) entry.emplace("userData", *userData);
        out.entries.emplace(key, kit::Value(std::move(entry)));
    }
    return out;
}

// ---- the shared instance ----

std::shared_ptr<MyCache> MyCache::currentCache() {
    // The lock stays held while the instance is built, index load included. Two first callers thus
    // cannot create two caches over one folder; the second waits and gets the first one's.
    std::lock_guard<std::mutex> lock(classLock());
    if (!sharedCache()) sharedCache() = std::make_shared<MyCache>();
    return sharedCache();
}

void MyCache::setMyCacheFolderName(const std::string& name) {
    if (!SafePath::isSafeComponent(name)) {
        kit::log("cache refused the folder name \"%s\"", SafePath::printable(name).c_str());
        return;
    }
    std::lock_guard<std::mutex> lock(classLock());
    {
        // The inner scope releases this lock before an instance is made below, because the default
        // constructor takes it again in defaultRoot().
        std::lock_guard<std::mutex> nameLock(folderNameLock());
        folderName() = name;
    }
    // Without a shared instance nothing is built here; the next currentCache() picks up the new
    // name by itself.
    if (sharedCache()) sharedCache() = std::make_shared<MyCache>();
}

// ---- life cycle ----

static std::string defaultRoot() {
    std::string name;
    {
        std::lock_guard<std::mutex> lock(folderNameLock());
        name = folderName();
    }
    return kit::AppHome::documentsPath() + "/" + name;
}

MyCache::MyCache() : MyCache(defaultRoot()) {}

MyCache::MyCache(const std::string& cacheDirectory) : MyCache(cacheDirectory, nullptr) {}

// The other constructors end up here, and an empty scheduler selects the queue's own timer. The
// order matters: load() needs cacheRootDir, and the scheduler must be in place before a change can
// ask for a save.
MyCache::MyCache(const std::string& cacheDirectory, SaveScheduler scheduler) : s_(std::make_shared<State>()) {
    s_->cacheRootDir = cacheDirectory;
    if (scheduler) {
        s_->scheduler = std::move(scheduler);
    } else {
        // Captures the queue and not the state. The state owns this function, so a strong
        // reference back to it would keep both alive for good.
        s_->scheduler = [queue = s_->cacheInfoQueue](double seconds, Task task) { queue->after(seconds, std::move(task)); };
    }
    s_->load();
    s_->defaultTimeoutInterval = kit::Date::distantFuture().timeIntervalSince(kit::Date::now());
}

// Off the index-save queue, the sync in saveIfNeeded() runs after setNeedsSave() blocks queued
// earlier. s_ still keeps the state alive for them, so their changes are part of this last save.
MyCache::~MyCache() {
    if (!s_->diskQueue->isCurrent()) s_->diskQueue->drain();
    saveIfNeeded();
}

std::string MyCache::cacheRootDirectory() const { return s_->cacheRootDir; }

double MyCache::defaultTimeoutInterval() const { return s_->defaultTimeoutInterval; }

void MyCache::setDefaultTimeoutInterval(double seconds) { s_->defaultTimeoutInterval = seconds; }

// ---- saving the index ----

void MyCache::setNeedsSave() {
    // Weak, so that neither this block nor the delayed one holds the state for the rest of the
    // delay once the cache is gone.
    std::weak_ptr<State> weak = s_;
    s_->cacheInfoQueue->async([weak] {
        auto s = weak.lock();
        if (!s) return;
        s->needsSave = true;
        // One scheduled save at a time; a save that failed leaves needsSave set,
        // so the next change schedules another try.
        if (s->saveScheduled) return;
        // Set before the scheduler is called, so a scheduler that runs its task at once finds the
        // flag set and clears it, instead of having it set again afterwards.
        s->saveScheduled = true;
        s->scheduler(kSaveDelay, [weak] {
            auto s = weak.lock();
            if (!s) return;  // the destructor saved already
            auto save = [weak] {
                if (auto s = weak.lock()) {
                    s->saveScheduled = false;
                    s->saveIndexIfNeeded();
                }
            };
            // The default scheduler already runs its task on this queue. One passed to the
            // constructor may use any thread, and needsSave and saveScheduled may be touched only
            // here, so the save hops over when necessary.
            if (s->cacheInfoQueue->isCurrent())
                save();
            else
                s->cacheInfoQueue->async(save);
        });
    });
}

// Leaves saveScheduled alone. A delayed save still under way then finds needsSave false and writes
// nothing, or picks up changes made in the meantime.
void MyCache::saveIfNeeded() {
    if (s_->cacheInfoQueue->isCurrent()) {
        s_->saveIndexIfNeeded();
        return;
    }
    auto s = s_;
    s_->cacheInfoQueue->sync([s] { s->saveIndexIfNeeded(); });
}

// ---- changing the index ----

bool MyCache::checkWrite(const std::string& key, const std::optional<std::string>& relativePath,
                         const std::optional<kit::Value>& userData) {
    // The common gate for writes and removals by key. It runs before the index or a file is
    // touched, so a refusal leaves the key's old value in place.
    if (key == kIndexFileName) {
        kit::logLine(kReservedKeyLog);
        return false;
    }
    if (!isUsableKey(key)) {
        kit::log("cache refused the unsafe key \"%s\"", SafePath::printable(key).c_str());
        return false;
    }
    if (relativePath && !isUsableRelativePath(*relativePath)) {
        kit::log("cache refused the unsafe relative path \"%s\" of key \"%s\"",
                 SafePath::printable(*relativePath).c_str(), SafePath::printable(key).c_str());
        return false;
    }
    // Checked at the depth it will have inside the index file.
    if (userData && !kit::PropertyList::isPropertyList(kit::Value(kit::Dictionary{
                        {key, kit::Value(kit::Dictionary{{"userData", *userData}})}}))) {
        kit::log("cache refused user data that is not a property list for key \"%s\"",
                 SafePath::printable(key).c_str());
        return false;
    }
    return true;
}

// The file stays where it is while pathFor() follows the new relativePath, so the entry reads as
// live only if a file already lies at that place. Removing a key that has no entry does no harm.
void MyCache::setCacheTimeoutInterval(double timeout, const std::optional<std::string>& relativePath,
                                      const std::optional<kit::Value>& userData, const std::string& key) {
    if (!checkWrite(key, relativePath, userData)) return;
    s_->change([&](State::Index& index, std::vector<Task>&) {
        if (timeout > 0)
            index[key] = Entry{expiryAfter(timeout), relativePath, userData};
        else
            index.erase(key);
    });
    setNeedsSave();
}

void MyCache::setCacheTimeoutInterval(double timeout, const std::optional<kit::Value>& userData,
                                      const std::string& key) {
    setCacheTimeoutInterval(timeout, std::nullopt, userData, key);
}

// The checks run on the caller's thread, then one index step replaces the entry and queues its
// file work. Until that work has run, a new key reads as absent, and an overwritten one with an
// unchanged path still gives its old bytes.
void MyCache::store(const std::string& key, double timeout, const std::optional<std::string>& relativePath,
                    const std::optional<kit::Value>& userData, FileWork work, kit::Data bytes, std::string source) {
    if (!checkWrite(key, relativePath, userData)) return;
    // Tested before the time-out, so a missing source changes nothing, even when the time-out
    // would have removed the key. The source is read only later, on the disk queue, and must stay
    // in place until then.
    if (work == FileWork::Copy) {
        bool isDirectory = false;
        if (!kit::FileManager::fileExists(source, &isDirectory) || isDirectory) {
            kit::log("cache found no file to copy at %s", source.c_str());
            return;
        }
    }
    if (timeout <= 0) {
        // A write that leaves no entry must leave no file either: nothing would ever remove it.
        removeKey(key);
        return;
    }
    Entry entry{expiryAfter(timeout), relativePath, userData};
    std::string root = s_->cacheRootDir;
    s_->change([&](State::Index& index, std::vector<Task>& files) {
        std::string path = s_->pathFor(key, &entry);
        if (auto old = index.find(key); old != index.end()) {
            std::string oldPath = s_->pathFor(key, &old->second);
            // If the entry moves from sub-folder "a" to "b", root/a/k would be left with no entry
            // pointing to it, so it is removed before root/b/k is written. With the same path the
            // write replaces the file and no removal is needed.
            if (oldPath != path) files.push_back([oldPath] { removeEntryFile(oldPath); });
        }
        index[key] = entry;
        if (work == FileWork::Write) {
            // The task owns copies of all it uses, because it may run after store() has returned
            // and its parameters are gone.
            files.push_back([root, relativePath, path, bytes = std::move(bytes)] {
                writeEntryFile(root, relativePath, path, bytes);
            });
        } else {
            files.push_back([root, relativePath, path, source = std::move(source)] {
                auto copied = kit::FileManager::readFile(source);
                if (!copied) {
                    // The entry is new: it must not read the file of the one it replaced.
                    removeEntryFile(path);
                    return;
                }
                writeEntryFile(root, relativePath, path, *copied);
            });
        }
    });
    setNeedsSave();
}

// Checks nothing itself; its callers have passed the key through checkWrite(). The sync in
// change() has filled path by the time it is returned, though the file may still be waiting for
// its removal.
std::string MyCache::removeKey(const std::string& key) {
    std::string path;
    s_->change([&](State::Index& index, std::vector<Task>& files) {
        auto it = index.find(key);
        // Taken before the erase, which would leave the pointer to the entry dangling. A key with
        // no entry falls back to root/key, so a file that updateData() wrote without an entry goes
        // too.
        path = s_->pathFor(key, it == index.end() ? nullptr : &it->second);
        if (it != index.end()) index.erase(it);
        files.push_back([path] { removeEntryFile(path); });
    });
    setNeedsSave();
    return path;
}

void MyCache::removeCacheForKey(const std::string& key) {
    // The empty arguments leave only the key to be checked.
    if (!checkWrite(key, std::nullopt, std::nullopt)) return;
    std::string path = removeKey(key);
    kit::log("remove path: %s", path.c_str());
}

// Collects all removals in one index step, so readers see either none or all of the matching
// entries gone.
void MyCache::removeEntries(const std::function<bool(const Entry& entry)>& which) {
    s_->change([&](State::Index& index, std::vector<Task>& files) {
        for (auto it = index.begin(); it != index.end();) {
            if (!which(it->second)) {
                ++it;
                continue;
            }
            // The path is worked out while the entry still exists; erase() then hands back the
            // next iterator, so the loop must not advance it again.
            files.push_back([path = s_->pathFor(it->first, &it->second)] { removeEntryFile(path); });
            it = index.erase(it);
        }
    });
    // Waits after the index step and not inside it, so readers are not held up while files are
    // removed.
    s_->waitForDisk();
    setNeedsSave();
}

void MyCache::clearCache() {
    removeEntries([](const Entry&) { return true; });
}

void MyCache::clearCacheExceptSubType(const std::string& relativePath) {
    // An entry without a relativePath differs from every text and is removed. With "a" given, an
    // entry in "a" stays, while one in "a/b" or in the root goes.
    removeEntries([&](const Entry& entry) { return entry.relativePath != relativePath; });
}

void MyCache::updateData(const kit::Data& data, const std::string& key) {
    if (!checkWrite(key, std::nullopt, std::nullopt)) return;
    std::string root = s_->cacheRootDir;
    // The entry stays the same, so no save is asked for. The step is still needed: it reads the
    // relativePath and queues the write in order with the other changes of this key.
    s_->change([&](State::Index& index, std::vector<Task>& files) {
        auto it = index.find(key);
        const Entry* entry = it == index.end() ? nullptr : &it->second;
        files.push_back([root, relativePath = entry ? entry->relativePath : std::nullopt,
                         path = s_->pathFor(key, entry), data] { writeEntryFile(root, relativePath, path, data); });
    });
}

// ---- reading the index ----

std::string MyCache::cacheFilePathForKey(const std::string& key) const {
    if (!SafePath::isSafeComponent(key)) return {};
    auto index = s_->snapshot();
    auto it = index->find(key);
    return s_->pathFor(key, it == index->end() ? nullptr : &it->second);
}

// The key needs no check here, because only keys already accepted into the index get as far as
// pathFor(). An expired entry is only skipped; reading does not remove it.
std::optional<std::string> MyCache::liveFilePath(const std::string& key) const {
    auto index = s_->snapshot();
    auto it = index->find(key);
    if (it == index->end() || !(it->second.expireDate > kit::Date::now())) return std::nullopt;
    std::string path = s_->pathFor(key, &it->second);
    bool isDirectory = false;
    if (!kit::FileManager::fileExists(path, &isDirectory) || isDirectory) return std::nullopt;
    return path;
}

bool MyCache::hasCacheForKey(const std::string& key) const { return liveFilePath(key).has_value(); }

std::optional<kit::Date> MyCache::dateForKey(const std::string& key) const {
    auto index = s_->snapshot();
    auto it = index->find(key);
    if (it == index->end()) return std::nullopt;
    return it->second.expireDate;
}

// Gives nothing both for an unknown key and for an entry directly in the root; dateForKey() tells
// the two apart.
std::optional<std::string> MyCache::relativeCachePathForKey(const std::string& key) const {
    auto index = s_->snapshot();
    auto it = index->find(key);
    if (it == index->end()) return std::nullopt;
    return it->second.relativePath;
}

std::optional<kit::Value> MyCache::userDataForKey(const std::string& key) const {
    auto index = s_->snapshot();
    auto it = index->find(key);
    if (it == index->end()) return std::nullopt;
    return it->second.userData;
}

// Expired entries are included. The keys come out in ascending order because the index is a
// std::map.
std::vector<std::string> MyCache::allKeys() const {
    std::vector<std::string> keys;
    auto index = s_->snapshot();
    for (const auto& [key, entry] : *index) keys.push_back(key);
    return keys;
}

kit::Dictionary MyCache::frozenCacheInfo() const {
    kit::Dictionary info;
    auto index = s_->snapshot();
    for (const auto& [key, entry] : *index) info.emplace(key, State::entryValue(entry));
    return info;
}

// ---- typed values ----

std::optional<kit::Data> MyCache::dataForKey(const std::string& key) const {
    auto path = liveFilePath(key);
    if (!path) return std::nullopt;
    return kit::FileManager::readFile(*path);
}

// The short forms of every typed write fill in the default time-out, no relative path and no user
// data, and pass on to the full form, so any new rule belongs there or in store().
void MyCache::setData(const kit::Data& data, const std::string& key) {
    setData(data, key, defaultTimeoutInterval(), std::nullopt, std::nullopt);
}

void MyCache::setData(const kit::Data& data, const std::string& key, double timeout,
                      const std::optional<kit::Value>& userData) {
    setData(data, key, timeout, std::nullopt, userData);
}

void MyCache::setData(const kit::Data& data, const std::string& key, double timeout,
                      const std::optional<std::string>& relativePath, const std::optional<kit::Value>& userData) {
    // The bytes are copied into store()'s own parameter, since the file work may outlive the
    // caller's data. The empty source is not used by FileWork::Write.
    store(key, timeout, relativePath, userData, FileWork::Write, data, {});
}

// Two stages can fail, opening the archive and decoding the picture inside it, and both give a
// null pointer like an absent key.
std::shared_ptr<kit::Image> MyCache::imageForKey(const std::string& key) const {
    auto data = dataForKey(key);
    if (!data) return nullptr;
    auto archived = kit::Archiver::unarchiveImage(*data);
    if (!archived) return nullptr;
    return kit::Image::decode(archived->encoded, archived->scale);
}

void MyCache::setImage(const std::shared_ptr<kit::Image>& image, const std::string& key) {
    setImage(image, key, defaultTimeoutInterval(), std::nullopt, std::nullopt);
}

void MyCache::setImage(const std::shared_ptr<kit::Image>& image, const std::string& key, double timeout,
                       const std::optional<kit::Value>& userData) {
    setImage(image, key, timeout, std::nullopt, userData);
}

void MyCache::setImage(const std::shared_ptr<kit::Image>& image, const std::string& key, double timeout,
                       const std::optional<std::string>& relativePath, const std::optional<kit::Value>& userData) {
    if (!image) {
        kit::log("cache refused an absent image for key \"%s\"", SafePath::printable(key).c_str());
        return;
    }
    // The scale is archived next to the PNG bytes so that imageForKey() can hand the same one to
    // decode().
    setData(kit::Archiver::archivedData(kit::ArchivedImage{image->pngData(), image->scale()}), key, timeout,
            relativePath, userData);
}

std::optional<kit::Value> MyCache::plistForKey(const std::string& key) const {
    auto data = dataForKey(key);
    if (!data) return std::nullopt;
    return kit::PropertyList::read(std::span<const uint8_t>(*data));
}

void MyCache::setPlist(const kit::Value& plist, const std::string& key) {
    setPlist(plist, key, defaultTimeoutInterval(), std::nullopt, std::nullopt);
}

void MyCache::setPlist(const kit::Value& plist, const std::string& key, double timeout,
                       const std::optional<kit::Value>& userData) {
    setPlist(plist, key, timeout, std::nullopt, userData);
}

void MyCache::setPlist(const kit::Value& plist, const std::string& key, double timeout,
                       const std::optional<std::string>& relativePath, const std::optional<kit::Value>& userData) {
    // Encoding comes before any change, so a value that cannot be written leaves the key's old
    // entry and file as they were.
    auto bytes = kit::PropertyList::write(plist, kit::PropertyListFormat::Binary);
    if (!bytes) {
        kit::log("cache refused a value that is not a property list for key \"%s\"", SafePath::printable(key).c_str());
        return;
    }
    setData(*bytes, key, timeout, relativePath, userData);
}

std::optional<std::string> MyCache::stringForKey(const std::string& key) const {
    auto data = dataForKey(key);
    // A stored empty text and an absent key look alike here; hasCacheForKey() tells them apart.
    if (!data) return std::string();
    std::string text(data->begin(), data->end());
    if (!kit::isValidUtf8(text)) return std::nullopt;
    return text;
}

void MyCache::setString(const std::string& text, const std::string& key) {
    setString(text, key, defaultTimeoutInterval(), std::nullopt, std::nullopt);
}

void MyCache::setString(const std::string& text, const std::string& key, double timeout,
                        const std::optional<kit::Value>& userData) {
    setString(text, key, timeout, std::nullopt, userData);
}

void MyCache::setString(const std::string& text, const std::string& key, double timeout,
                        const std::optional<std::string>& relativePath, const std::optional<kit::Value>& userData) {
    // The text is stored byte for byte, without a terminator. Whether it is valid UTF-8 is judged
    // by stringForKey() when it is read.
    setData(kit::Data(text.begin(), text.end()), key, timeout, relativePath, userData);
}

std::optional<kit::Value> MyCache::objectForKey(const std::string& key) const {
    auto data = dataForKey(key);
    if (!data) return std::nullopt;
    return kit::Archiver::unarchiveValue(*data);
}

void MyCache::setObject(const kit::Value& object, const std::string& key) {
    setObject(object, key, defaultTimeoutInterval(), std::nullopt, std::nullopt);
}

void MyCache::setObject(const kit::Value& object, const std::string& key, double timeout,
                        const std::optional<kit::Value>& userData) {
    setObject(object, key, timeout, std::nullopt, userData);
}

void MyCache::setObject(const kit::Value& object, const std::string& key, double timeout,
                        const std::optional<std::string>& relativePath, const std::optional<kit::Value>& userData) {
    // As with property lists, a failure here returns before store(), so the key keeps what it had.
    auto bytes = kit::Archiver::archivedData(object);
    if (!bytes) {
        kit::log("cache refused a value too deep to archive for key \"%s\"", SafePath::printable(key).c_str());
        return;
    }
    setData(*bytes, key, timeout, relativePath, userData);
}

void MyCache::copyFilePath(const std::string& filePath, const std::string& key) {
    copyFilePath(filePath, key, defaultTimeoutInterval(), std::nullopt, std::nullopt);
}

void MyCache::copyFilePath(const std::string& filePath, const std::string& key, double timeout,
                           const std::optional<kit::Value>& userData) {
    copyFilePath(filePath, key, timeout, std::nullopt, userData);
}

void MyCache::copyFilePath(const std::string& filePath, const std::string& key, double timeout,
                           const std::optional<std::string>& relativePath, const std::optional<kit::Value>& userData) {
    // Passes the path instead of bytes; the disk queue reads the source when the copy's turn
    // comes.
    store(key, timeout, relativePath, userData, FileWork::Copy, {}, filePath);
}

// ---- tests ----

void MyCache::waitForFileWork() const { s_->diskQueue->drain(); }

// Draining covers a delayed save only when the queue's own timer holds it. With a scheduler passed
// to the constructor, the save reaches this queue only after that scheduler has run its task.
void MyCache::waitForIndexSave() const { s_->cacheInfoQueue->drain(); }
