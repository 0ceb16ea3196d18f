#pragma once
// Generic passwords by service and account.
//
// A program that runs on a desktop turns the desktop's secret service on
// (setSecretServiceEnabled): passwords then go there when a session bus with a
// running secret service answers in time (SecretService.h). Otherwise, and in
// every program that does not turn it on (tests, tools), they go to one file
// under the application home:
// Library/Keychains/<bundle id>.plist, a property list
// { service: { account: sealed password } } of mode 0600 in a folder of mode
// 0700, replaced atomically on every change. Every call reads the file, so
// another process's writes are seen at once.
//
// A sealed password is AES-256-GCM ciphertext under a random key kept in a file
// of its own beside it (Library/Keychains/<bundle id>.key, mode 0600), bound to
// its service and account. What this protects against: the password is never
// in the keychain file as text (nor as base64), so the file alone (a copy in a
// backup or a bug report, a search through the home for the text) gives it to
// nobody, and an entry copied to another account or altered reads as absent.
// What it does not: whoever can read the user's files can read the key file
// too and so the passwords; the file's permissions are the real protection, as
// they are for the secret service's own files.
//
// Files written before passwords were sealed hold them as plain data: they
// are still read, and every entry is sealed when one of them is read or on
// the next write.
//
// The newest write wins wherever it went. Once the secret service has taken
// an account's password, the file's copy is removed (a write that cannot
// remove it fails), so a copy in the file is newer than the service's (written
// while the service was away) or from before the service was used: lookups
// take the file's copy, and ask the service only when the file holds none.

#include <optional>
#include <string>

namespace kit {

class Keychain {
public:
    // Stores (or replaces) the password; false when it could not be written, or an older copy would still be read.
    static bool setPassword(const std::string& password, const std::string& service, const std::string& account);
    // Nothing when no password is stored for the pair.
    static std::optional<std::string> passwordFor(const std::string& service, const std::string& account);

    static std::string filePath();
    static std::string keyPath();

    // Off unless a program turns it on.
    static void setSecretServiceEnabled(bool enabled);
    static bool secretServiceEnabled();
};

}  // namespace kit
