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
// transient failure never makes a write drop the other items; a file that
// reads but is no property list is damaged beyond use and counts as empty.
std::optional<Value> load(const std::string& path) {
    auto bytes = FileManager::readFile(path);
    if (!bytes) {
        if (!FileManager::fileExists(path)) return Value(kit::Dictionary{});
        return std::nullopt;
    }
    auto v = PropertyList::read(std::span<const uint8_t>(*bytes));
    if (!v || !v->isDictionary()) {
        kit::log("keychain: %s is damaged; starting it anew", path.c_str());
        return Value(kit::Dictionary{});
    }
    return v;
}

}  // namespace

std::string Keychain::filePath() { return folderPath() + "/" + kBundleIdentifier + ".plist"; }

bool Keychain::setPassword(const std::string& password, const std::string& service, const std::string& account) {
    std::lock_guard<std::mutex> lock(keychainMutex());
    std::string dir = folderPath();
    if (!FileManager::createDirectory(dir)) return false;
    ::chmod(dir.c_str(), 0700);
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
