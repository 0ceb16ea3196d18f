#include "platform/kit/storage/Keychain.h"

#include <sys/stat.h>

#include <cerrno>
#include <mutex>

#include "platform/kit/runtime/Log.h"
#include "platform/kit/runtime/Value.h"
#include "platform/kit/storage/AppHome.h"
#include "platform/kit/storage/FileManager.h"
#include "platform/kit/storage/PropertyList.h"

namespace kit {
namespace {

std::mutex& keychainMutex() {
    static std::mutex m;
    return m;
}

std::string folderPath() { return AppHome::path() + "/Library/Keychains"; }

// The stored items. Nothing when the file exists but cannot be read, so a
// transient failure never makes a write drop the other items. A file that
// reads but holds no dictionary of property-list values (or a folder in its
// place) is damaged beyond use: it is moved aside and the keychain starts
// empty.
std::optional<Value> load(const std::string& path) {
    bool isDirectory = false;
    if (!FileManager::fileExists(path, &isDirectory)) return Value(kit::Dictionary{});
    std::optional<Value> v;
    if (!isDirectory) {
        auto bytes = FileManager::readFile(path);
        if (!bytes) return std::nullopt;
        v = PropertyList::read(std::span<const uint8_t>(*bytes));
        if (v && v->isDictionary()) return v;
    }
    auto aside = FileManager::moveAside(path);
    kit::log("keychain: %s is damaged; starting it anew (%s)", path.c_str(),
             aside ? ("kept as " + *aside).c_str() : "it could not be moved aside");
    if (!aside) return std::nullopt;  // writing would replace it
    return Value(kit::Dictionary{});
}

}  // namespace

std::string Keychain::filePath() { return folderPath() + "/" + kBundleIdentifier + ".plist"; }

bool Keychain::setPassword(const std::string& password, const std::string& service, const std::string& account) {
    std::lock_guard<std::mutex> lock(keychainMutex());
    std::string dir = folderPath();
    if (!FileManager::createDirectory(dir)) return false;
    // A folder made by an older version may be open to others; never widen what the owner has.
    struct stat st {};
    if (::stat(dir.c_str(), &st) == 0 && (st.st_mode & 077)) ::chmod(dir.c_str(), st.st_mode & 0700);
    std::string path = filePath();
    auto items = load(path);
    if (!items) return false;
    Value& accounts = items->mutableDictionary()[service];
    accounts.set(account, Value(kit::Data(password.begin(), password.end())));
    // The temporary file is created 0600 and renamed over: no moment with looser permissions.
    return PropertyList::writeFile(path, *items, PropertyListFormat::Xml, 0600);
}

std::optional<std::string> Keychain::passwordFor(const std::string& service, const std::string& account) {
    std::lock_guard<std::mutex> lock(keychainMutex());
    auto items = load(filePath());
    if (!items) return std::nullopt;
    const Value* accounts = items->get(service);
    const Value* secret = accounts ? accounts->get(account) : nullptr;
    if (!secret || !secret->isData()) return std::nullopt;
    return std::string(secret->asData().begin(), secret->asData().end());
}

}  // namespace kit
