#pragma once
// The process-wide disk cache: values under text keys, kept as files below one
// root folder, with an index "cache.plist" (an XML property list) in that
// folder holding, per key, an expiry date, an optional relative path (the
// sub-folder of the entry's file) and optional user data. Entries survive
// restarts; an expired entry reads as absent and is removed with its file at
// the next start.
//
// Threads: every operation may be called from any thread.
//  - The index is one immutable map, swapped whole. Every change (write,
//    removal, clear) is one step on the serial queue "com.tarnix.cache.info.frozen":
//    copy, change, swap, and queue the change's file work. So when a write
//    returns every reader sees it, and no reader ever sees an older index
//    after a newer one.
//  - File work runs on "com.tarnix.cache.disk" in the order of those steps, so
//    of several calls for one key the last one's bytes stay on disk. It is a
//    serial queue: with several workers two writes of one key could land in
//    either order and leave the older bytes under the newer entry.
//  - "com.tarnix.cache.info" owns the save of the index file: the first change
//    after a save schedules one 0.5 s later, which writes the index as it
//    stands then; changes in between schedule nothing more.
//  - Readers hop once to the index queue and read the file on their own thread;
//    they never wait for file work, so a value whose file is not yet written
//    reads as absent. Files and the index are written atomically.
//
// Files are the owner's only (0600, folders 0700). An index file that cannot
// be read as a dictionary (or a folder in its place) is moved aside to
// "cache.plist.damaged" with a log line, and the cache starts empty; a save
// that fails leaves the previous index file whole.
//
// Keys, relative paths and the folder name come from network data (user
// names). A key or path that could leave the root folder, name a folder, or
// replace the index file is refused with a log line and changes nothing. The
// key "cache.plist" is reserved. User data must be a property-list value (no
// null inside), else the write is refused: one bad value would make every
// later save of the index fail.

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/kit/graphics/Image.h"
#include "platform/kit/runtime/Date.h"
#include "platform/kit/runtime/Value.h"

class MyCache {
public:
    using Task = std::function<void()>;
    // Runs `task` after `seconds`; tests pass their own to step the delayed save.
    using SaveScheduler = std::function<void(double seconds, Task task)>;

    static constexpr const char* kIndexFileName = "cache.plist";
    static constexpr double kSaveDelay = 0.5;

    // The shared instance, made on first use with the default root.
    static std::shared_ptr<MyCache> currentCache();
    // Names the folder of the default root inside Documents ("0" until set); an
    // existing shared instance is replaced at once (holders keep the old one).
    // An unsafe name is refused.
    static void setMyCacheFolderName(const std::string& name);

    // The root is the named folder ("0" by default) in the Documents folder.
    MyCache();
    // Reads the index of `cacheDirectory`, creates the folder and purges
    // expired entries with their files.
    explicit MyCache(const std::string& cacheDirectory);
    MyCache(const std::string& cacheDirectory, SaveScheduler scheduler);
    // Finishes queued file work and writes a pending index save.
    ~MyCache();
    MyCache(const MyCache&) = delete;
    MyCache& operator=(const MyCache&) = delete;

    std::string cacheRootDirectory() const;
    // Seconds used by the short writes; at creation the time left until the
    // distant future, so those entries never expire.
    double defaultTimeoutInterval() const;
    void setDefaultTimeoutInterval(double seconds);

    // Index-only updates: a time-out above 0 sets the key's entry (replaced
    // whole), otherwise removes it. The files are not touched.
    void setCacheTimeoutInterval(double timeout, const std::optional<std::string>& relativePath,
                                 const std::optional<kit::Value>& userData, const std::string& key);
    void setCacheTimeoutInterval(double timeout, const std::optional<kit::Value>& userData, const std::string& key);
    // Schedules a save of the index file unless one is pending.
    void setNeedsSave();
    // Writes the index file now when a save is pending (for will-terminate and
    // entering the background, and the destructor).
    void saveIfNeeded();

    // True when the key has an entry that expires strictly after now and its file exists.
    bool hasCacheForKey(const std::string& key) const;
    // root[/relative path]/key; the empty text for a key that is not a safe file name.
    std::string cacheFilePathForKey(const std::string& key) const;
    // Fields of the key's entry, expired or not.
    std::optional<kit::Date> dateForKey(const std::string& key) const;
    std::optional<std::string> relativeCachePathForKey(const std::string& key) const;
    std::optional<kit::Value> userDataForKey(const std::string& key) const;
    std::vector<std::string> allKeys() const;
    // The index in the shape of the index file: key -> {"expireDate", "relativePath", "userData"}.
    kit::Dictionary frozenCacheInfo() const;

    // Replaces the key's file only; the entry (or its absence) stays as it is.
    void updateData(const kit::Data& data, const std::string& key);
    // Removes the entry and its file.
    void removeCacheForKey(const std::string& key);
    // Remove every entry (or every entry whose relative path is not exactly
    // `relativePath`) with its file; they return when the files are gone.
    // Sub-folders stay.
    void clearCache();
    void clearCacheExceptSubType(const std::string& relativePath);

    // Typed values. A read yields nothing unless hasCacheForKey; a write with a
    // time-out of 0 or less removes the key (entry and file) and writes nothing.
    // Bytes, as given.
    std::optional<kit::Data> dataForKey(const std::string& key) const;
    void setData(const kit::Data& data, const std::string& key);
    void setData(const kit::Data& data, const std::string& key, double timeout,
                 const std::optional<kit::Value>& userData);
    void setData(const kit::Data& data, const std::string& key, double timeout,
                 const std::optional<std::string>& relativePath, const std::optional<kit::Value>& userData);

    // Images, archived (kit::Archiver) as PNG bytes with their scale.
    std::shared_ptr<kit::Image> imageForKey(const std::string& key) const;
    void setImage(const std::shared_ptr<kit::Image>& image, const std::string& key);
    void setImage(const std::shared_ptr<kit::Image>& image, const std::string& key, double timeout,
                  const std::optional<kit::Value>& userData);
    void setImage(const std::shared_ptr<kit::Image>& image, const std::string& key, double timeout,
                  const std::optional<std::string>& relativePath, const std::optional<kit::Value>& userData);

    // Property lists, stored as binary property lists; read in any format.
    std::optional<kit::Value> plistForKey(const std::string& key) const;
    void setPlist(const kit::Value& plist, const std::string& key);
    void setPlist(const kit::Value& plist, const std::string& key, double timeout,
                  const std::optional<kit::Value>& userData);
    void setPlist(const kit::Value& plist, const std::string& key, double timeout,
                  const std::optional<std::string>& relativePath, const std::optional<kit::Value>& userData);

    // Texts in UTF-8. An absent key reads as the empty text, bytes that are not
    // UTF-8 as nothing.
    std::optional<std::string> stringForKey(const std::string& key) const;
    void setString(const std::string& text, const std::string& key);
    void setString(const std::string& text, const std::string& key, double timeout,
                   const std::optional<kit::Value>& userData);
    void setString(const std::string& text, const std::string& key, double timeout,
                   const std::optional<std::string>& relativePath, const std::optional<kit::Value>& userData);

    // Archived values (kit::Archiver); a file that is not such an archive reads as nothing.
    std::optional<kit::Value> objectForKey(const std::string& key) const;
    void setObject(const kit::Value& object, const std::string& key);
    void setObject(const kit::Value& object, const std::string& key, double timeout,
                   const std::optional<kit::Value>& userData);
    void setObject(const kit::Value& object, const std::string& key, double timeout,
                   const std::optional<std::string>& relativePath, const std::optional<kit::Value>& userData);

    // Copies of an existing file; the copy replaces whatever the key held.
    void copyFilePath(const std::string& filePath, const std::string& key);
    void copyFilePath(const std::string& filePath, const std::string& key, double timeout,
                      const std::optional<kit::Value>& userData);
    void copyFilePath(const std::string& filePath, const std::string& key, double timeout,
                      const std::optional<std::string>& relativePath, const std::optional<kit::Value>& userData);

    // What a start-up keeps of the index file's bytes: the usable entries that
    // are not expired (in the shape of frozenCacheInfo), the files of the
    // expired ones to remove (always inside cacheDirectory), and whether the
    // bytes were no index at all. Touches no file.
    struct LoadedIndex {
        kit::Dictionary entries;
        std::vector<std::string> expiredFiles;
        bool damaged = false;
    };
    static LoadedIndex readIndex(std::span<const uint8_t> bytes, const std::string& cacheDirectory, kit::Date now);

    // Tests: waits until the file work queued so far has run.
    void waitForFileWork() const;
    // Tests: waits until queued index work, a scheduled save included, has run.
    void waitForIndexSave() const;

private:
    struct Entry;
    struct State;
    enum class FileWork { Write, Copy };

    static bool checkWrite(const std::string& key, const std::optional<std::string>& relativePath,
                           const std::optional<kit::Value>& userData);
    void store(const std::string& key, double timeout, const std::optional<std::string>& relativePath,
               const std::optional<kit::Value>& userData, FileWork work, kit::Data bytes, std::string source);
    std::string removeKey(const std::string& key);
    void removeEntries(const std::function<bool(const Entry& entry)>& which);
    std::optional<std::string> liveFilePath(const std::string& key) const;

    std::shared_ptr<State> s_;
};
