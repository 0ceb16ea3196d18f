#pragma once
// Generic passwords by service and account, kept in one file under the
// application home: Library/Keychains/<bundle id>.plist, a property list
// { service: { account: password bytes } } of mode 0600 in a folder of mode
// 0700, replaced atomically on every change. Every call reads the file, so
// another process's writes are seen at once.
//
// This stands in for the phone's keychain: the passwords are protected only by
// the file's permissions, not encrypted.

#include <optional>
#include <string>

namespace kit {

class Keychain {
public:
    // Stores (or replaces) the password; false when it could not be written.
    static bool setPassword(const std::string& password, const std::string& service, const std::string& account);
    // Nothing when no password is stored for the pair.
    static std::optional<std::string> passwordFor(const std::string& service, const std::string& account);

    static std::string filePath();
};

}  // namespace kit
