/*
 * Holds one preferences file as a dictionary in memory: the constructor loads it, getters and
 * setters work on the copy, and synchronize() writes the whole dictionary back if something
 * changed. Setters only mark the object dirty, so a change reaches the disk at the next
 * synchronize() or when the object is destroyed. Each object guards its values with its own mutex,
 * and a separate one guards the shared standard instance.
 */
#include "platform/kit/storage/UserDefaults.h"

#include "platform/kit/runtime/Log.h"
#include "platform/kit/storage/AppHome.h"
#include "platform/kit/storage/FileManager.h"
#include "platform/kit/storage/PropertyList.h"

namespace kit {
namespace {

std::mutex& sharedMutex() {
    static std::mutex m;
    return m;
}

// Touch the returned pointer only while holding sharedMutex().
std::shared_ptr<UserDefaults>& shared() {
    static std::shared_ptr<UserDefaults> instance;
    return instance;
}

std::string parentOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

}  // namespace

std::shared_ptr<UserDefaults> UserDefaults::standardUserDefaults() {
    std::lock_guard<std::mutex> lock(sharedMutex());
    if (!shared())
        shared() = std::make_shared<UserDefaults>(AppHome::path() + "/Library/Preferences/" + kBundleIdentifier +
                                                  ".plist");
    return shared();
}

void UserDefaults::resetStandardUserDefaults() {
    std::shared_ptr<UserDefaults> old;
    {
        std::lock_guard<std::mutex> lock(sharedMutex());
        // Leaves the shared pointer null, so the next standardUserDefaults() loads a new instance
        // from the file. Callers still holding the old one keep it alive.
        old.swap(shared());
    }
    // Saved after the shared mutex is released, so the disk write does not block
    // standardUserDefaults().
    if (old) old->synchronize();
}

UserDefaults::UserDefaults(std::string filePath) : path_(std::move(filePath)) {
    bool isDirectory = false;
    // A missing file is the normal first start: the values stay empty and nothing is written until
    // something is set.
    if (!FileManager::fileExists(path_, &isDirectory)) return;
    if (!isDirectory) {
        if (auto v = PropertyList::readFile(path_); v && v->isDictionary()) {
            values_ = v->asDictionary();
            return;
        }
    }
    // Unreadable, no property list, or no dictionary at its root: nothing in it
    // can be trusted, but its bytes are kept for a person to look at.
    auto aside = FileManager::moveAside(path_);
    kit::log("user defaults: %s is damaged; starting empty (%s)", path_.c_str(),
             aside ? ("kept as " + *aside).c_str() : "it could not be moved aside");
    // Remembered so that saveLocked() tries the move again before its first write.
    damagedInPlace_ = !aside;
}

UserDefaults::~UserDefaults() { synchronize(); }

bool UserDefaults::boolForKey(const std::string& key) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = values_.find(key);
    return it != values_.end() && it->second.asBool(false);
}

int64_t UserDefaults::integerForKey(const std::string& key) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = values_.find(key);
    return it == values_.end() ? 0 : it->second.asInteger(0);
}

std::optional<std::string> UserDefaults::stringForKey(const std::string& key) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end() || !it->second.isText()) return std::nullopt;
    return it->second.asText();
}

std::optional<Value> UserDefaults::objectForKey(const std::string& key) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    // The copy is made before the lock is released, so the caller's value is unaffected by later
    // setters.
    return it->second;
}

void UserDefaults::setBool(bool value, const std::string& key) { setObject(Value(value), key); }

void UserDefaults::setInteger(int64_t value, const std::string& key) { setObject(Value(value), key); }

bool UserDefaults::setObject(std::optional<Value> value, const std::string& key) {
    if (!value || value->isNull()) {
        // Called before mutex_ is taken here, because removeObjectForKey() locks it itself and a
        // std::mutex cannot be locked twice by one thread.
        removeObjectForKey(key);
        return true;
    }
    // The key is wrapped in a Value to get the same text check. All entries are written as one
    // dictionary, so a single bad one would make every later save fail.
    if (!PropertyList::isPropertyList(Value(key)) || !PropertyList::isPropertyList(*value)) {
        kit::log("user defaults: refused a value that is not a property-list value for key \"%s\"", key.c_str());
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    values_[key] = std::move(*value);
    dirty_ = true;
    return true;
}

void UserDefaults::removeObjectForKey(const std::string& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Removing an absent key changes nothing and causes no write.
    if (values_.erase(key) > 0) dirty_ = true;
}

bool UserDefaults::synchronize() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!dirty_) return true;
    if (!saveLocked()) return false;
    // Cleared only after a successful write, so a failed save is tried again at the next call. The
    // lock is held throughout, so no setter can slip in between the write and this line.
    dirty_ = false;
    return true;
}

// The caller must hold mutex_, since this reads values_ and changes damagedInPlace_.
bool UserDefaults::saveLocked() {
    FileManager::createDirectory(parentOf(path_));  // owner only, as the file
    // A damaged file that could not be moved aside at start is never written over.
    if (damagedInPlace_) {
        // If the damaged file has gone meanwhile, there is nothing to keep and writing goes ahead.
        // If the move fails, the flag stays set and the next save tries again.
        if (FileManager::fileExists(path_) && !FileManager::moveAside(path_)) {
            kit::log("user defaults: could not move the damaged %s aside; not writing", path_.c_str());
            return false;
        }
        damagedInPlace_ = false;
    }
    bool ok = PropertyList::writeFile(path_, Value(values_), PropertyListFormat::Xml);
    if (!ok) kit::log("user defaults: could not write %s", path_.c_str());
    return ok;
}

}  // namespace kit
