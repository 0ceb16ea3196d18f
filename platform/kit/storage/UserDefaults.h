#pragma once
// The application's user defaults: one dictionary of property-list values,
// kept in memory and persisted as an XML property list at
// <app home>/Library/Preferences/<bundle id>.plist (mode 0600, folders 0700).
// The file is read when the object is made, in any property-list format. A
// missing file starts empty; a damaged one (unreadable, no property list, no
// dictionary at its root, a folder in its place) is moved aside to
// "<file>.damaged" with a log line and starts empty. It is written atomically
// by synchronize(), by
// resetStandardUserDefaults() and when the object is destroyed (so at normal
// process exit for the standard one). Every operation is thread-safe.
//
// Values must be property-list values: a null at the top level removes the key
// (as absent does), while a value with a null or invalid text inside is
// refused and changes nothing (setObject returns false).

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/kit/runtime/Value.h"

namespace kit {

class UserDefaults {
public:
    // The shared instance for the current application home, made on first use.
    static std::shared_ptr<UserDefaults> standardUserDefaults();
    // Saves and drops the shared instance; the next standardUserDefaults()
    // reads the file again (tests move the application home between cases).
    static void resetStandardUserDefaults();

    explicit UserDefaults(std::string filePath);
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // Numbers convert among bool, integer and real; other kinds or an absent key
    // give false / 0.
    bool boolForKey(const std::string& key) const;
    int64_t integerForKey(const std::string& key) const;
    // Text only: another kind or an absent key gives nothing.
    std::optional<std::string> stringForKey(const std::string& key) const;
    std::optional<Value> objectForKey(const std::string& key) const;

    void setBool(bool value, const std::string& key);
    void setInteger(int64_t value, const std::string& key);
    // Nothing (or a null) removes the key. False, changing nothing, when the
    // value is not a property-list value.
    bool setObject(std::optional<Value> value, const std::string& key);
    void removeObjectForKey(const std::string& key);

    // Writes pending changes now; true when the file holds them.
    bool synchronize();

    const std::string& filePath() const { return path_; }

private:
    bool saveLocked();

    const std::string path_;
    mutable std::mutex mutex_;
    kit::Dictionary values_;
    bool dirty_ = false;
    bool damagedInPlace_ = false;  // a damaged file still lies at path_
};

}  // namespace kit
