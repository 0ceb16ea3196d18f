#include "platform/kit/storage/Keychain.h"

#include <gcrypt.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/kit/runtime/Log.h"
#include "platform/kit/runtime/Value.h"
#include "platform/kit/storage/AppHome.h"
#include "platform/kit/storage/FileManager.h"
#include "platform/kit/storage/PropertyList.h"
#include "platform/kit/storage/SecretService.h"

namespace kit {
namespace {

using Key = std::array<uint8_t, 32>;

// A sealed password: the mark (a zero byte first, which no typed password
// has), the nonce, the ciphertext and the tag.
constexpr uint8_t kMark[4] = {0, 'V', 'K', '1'};
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;

std::atomic<bool> g_secretServiceEnabled{false};

std::mutex& keychainMutex() {
    static std::mutex m;
    return m;
}

std::string folderPath() { return AppHome::path() + "/Library/Keychains"; }

bool initCrypto() {
    static const bool ready = [] {
        if (!gcry_control(GCRYCTL_INITIALIZATION_FINISHED_P)) {
            if (!gcry_check_version(GCRYPT_VERSION)) return false;
            gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
            gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
        }
        return true;
    }();
    return ready;
}

bool randomBytes(uint8_t* out, size_t n) {
    while (n > 0) {
        ssize_t got = ::getrandom(out, n, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        out += got;
        n -= size_t(got);
    }
    return true;
}

bool isSealed(const kit::Data& d) { return d.size() >= sizeof kMark && std::memcmp(d.data(), kMark, sizeof kMark) == 0; }

// The entry's place: a sealed password opens only where it was sealed.
std::string placeOf(const std::string& service, const std::string& account) { return service + '\0' + account; }

// AES-256-GCM over the password, the place as associated data.
std::optional<kit::Data> seal(const Key& key, const std::string& service, const std::string& account,
                              const std::string& password) {
    if (!initCrypto()) return std::nullopt;
    kit::Data out(kMark, kMark + sizeof kMark);
    out.resize(sizeof kMark + kNonceSize + password.size() + kTagSize);
    uint8_t* nonce = out.data() + sizeof kMark;
    uint8_t* body = nonce + kNonceSize;
    if (!randomBytes(nonce, kNonceSize)) return std::nullopt;
    gcry_cipher_hd_t h = nullptr;
    if (gcry_cipher_open(&h, GCRY_CIPHER_AES256, GCRY_CIPHER_MODE_GCM, 0)) return std::nullopt;
    const std::string place = placeOf(service, account);
    bool ok = !gcry_cipher_setkey(h, key.data(), key.size()) && !gcry_cipher_setiv(h, nonce, kNonceSize) &&
              !gcry_cipher_authenticate(h, place.data(), place.size()) &&
              !gcry_cipher_encrypt(h, body, password.size(), password.data(), password.size()) &&
              !gcry_cipher_gettag(h, body + password.size(), kTagSize);
    gcry_cipher_close(h);
    if (!ok) return std::nullopt;
    return out;
}

// The password of a sealed entry; nothing when it does not open with this key
// at this place (another key, moved, altered).
std::optional<std::string> unseal(const Key& key, const std::string& service, const std::string& account,
                                  const kit::Data& sealed) {
    if (!initCrypto() || sealed.size() < sizeof kMark + kNonceSize + kTagSize) return std::nullopt;
    const uint8_t* nonce = sealed.data() + sizeof kMark;
    const uint8_t* body = nonce + kNonceSize;
    const size_t length = sealed.size() - sizeof kMark - kNonceSize - kTagSize;
    std::string password(length, '\0');
    gcry_cipher_hd_t h = nullptr;
    if (gcry_cipher_open(&h, GCRY_CIPHER_AES256, GCRY_CIPHER_MODE_GCM, 0)) return std::nullopt;
    const std::string place = placeOf(service, account);
    bool ok = !gcry_cipher_setkey(h, key.data(), key.size()) && !gcry_cipher_setiv(h, nonce, kNonceSize) &&
              !gcry_cipher_authenticate(h, place.data(), place.size()) &&
              !gcry_cipher_decrypt(h, password.data(), length, body, length) &&
              !gcry_cipher_checktag(h, body + length, kTagSize);
    gcry_cipher_close(h);
    if (!ok) return std::nullopt;
    return password;
}

// The key; a new one when there is none and `create` is set. A key file that
// is not a key (another size, a folder) is moved aside: what it sealed no
// longer opens and reads as absent.
std::optional<Key> loadKey(bool create) {
    const std::string path = Keychain::keyPath();
    bool isDirectory = false;
    if (FileManager::fileExists(path, &isDirectory)) {
        std::optional<kit::Data> bytes = isDirectory ? std::nullopt : FileManager::readFile(path);
        if (bytes && bytes->size() == Key().size()) {
            Key key;
            std::memcpy(key.data(), bytes->data(), key.size());
            return key;
        }
        if (!isDirectory && !bytes) return std::nullopt;  // unreadable now: never replace it
        auto aside = FileManager::moveAside(path);
        kit::log("keychain: %s is no key; starting a new one (%s)", path.c_str(),
                 aside ? ("kept as " + *aside).c_str() : "it could not be moved aside");
        if (!aside) return std::nullopt;
    }
    if (!create) return std::nullopt;
    Key key;
    if (!randomBytes(key.data(), key.size())) return std::nullopt;
    // Written whole under a name of its own, then linked into place: of two
    // processes making a key at once, one key wins and both use it.
    const std::string temp = path + ".new-" + std::to_string(::getpid()) + "-" +
                             std::to_string(std::hash<std::thread::id>()(std::this_thread::get_id()));
    if (!FileManager::writeFileAtomically(temp, std::span<const uint8_t>(key.data(), key.size()), 0600))
        return std::nullopt;
    const bool linked = ::link(temp.c_str(), path.c_str()) == 0;
    const int linkError = errno;
    ::unlink(temp.c_str());
    if (linked) return key;
    if (linkError != EEXIST) return std::nullopt;
    return loadKey(false);
}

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

// Seals every password still held as plain data (a file of an older version).
bool sealPlainEntries(Value& items, const Key& key) {
    for (auto& [service, accounts] : items.mutableDictionary()) {
        if (!accounts.isDictionary()) continue;
        for (auto& [account, entry] : accounts.mutableDictionary()) {
            if (!entry.isData() || isSealed(entry.asData())) continue;
            auto sealed = seal(key, service, account, std::string(entry.asData().begin(), entry.asData().end()));
            if (!sealed) return false;
            entry = Value(std::move(*sealed));
        }
    }
    return true;
}

bool prepareFolder() {
    std::string dir = folderPath();
    if (!FileManager::createDirectory(dir)) return false;
    // A folder made by an older version may be open to others; never widen what the owner has.
    struct stat st {};
    if (::stat(dir.c_str(), &st) == 0 && (st.st_mode & 077)) ::chmod(dir.c_str(), st.st_mode & 0700);
    return true;
}

// Writes the items with every password sealed.
bool save(Value& items, const Key& key) {
    if (!sealPlainEntries(items, key)) return false;
    // The temporary file is created 0600 and renamed over: no moment with looser permissions.
    return PropertyList::writeFile(Keychain::filePath(), items, PropertyListFormat::Xml, 0600);
}

bool setInFile(const std::string& password, const std::string& service, const std::string& account) {
    if (!prepareFolder()) return false;
    auto items = load(Keychain::filePath());
    if (!items) return false;
    auto key = loadKey(true);
    if (!key) return false;
    auto sealed = seal(*key, service, account, password);
    if (!sealed) return false;
    items->mutableDictionary()[service].set(account, Value(std::move(*sealed)));
    return save(*items, *key);
}

// Seals the entries an older version left as plain data, now rather than at
// the next write: an automatic sign-in reads the password but never writes it.
void sealOnRead(Value& items) {
    std::optional<Key> key;
    if (!prepareFolder() || !(key = loadKey(true)) || !save(items, *key))
        kit::log("keychain: a password of an older version could not be sealed yet");
}

// The file's copy of a password: whether the file holds an entry for the pair,
// and the password when it opens. Nothing held when the file cannot be read.
struct FileCopy {
    bool held = false;
    std::optional<std::string> password;
};

FileCopy readFromFile(const std::string& service, const std::string& account) {
    auto items = load(Keychain::filePath());
    if (!items) return {};
    const Value* accounts = items->get(service);
    const Value* entry = accounts ? accounts->get(account) : nullptr;
    if (!entry || !entry->isData()) return {};
    const kit::Data& bytes = entry->asData();
    if (!isSealed(bytes)) {
        std::string password(bytes.begin(), bytes.end());
        sealOnRead(*items);
        return {true, std::move(password)};
    }
    auto key = loadKey(false);
    if (!key) return {true, std::nullopt};
    return {true, unseal(*key, service, account, bytes)};
}

// Removes the file's copy of a password the secret service now holds (the
// others are sealed on the way). False when a copy stays that reads.
bool removeFromFile(const std::string& service, const std::string& account) {
    if (!FileManager::fileExists(Keychain::filePath())) return true;
    auto items = load(Keychain::filePath());
    if (!items || !items->isDictionary()) return true;  // unreadable: reads go to the service too
    auto& services = items->mutableDictionary();
    auto it = services.find(service);
    if (it == services.end() || !it->second.isDictionary() || !it->second.get(account)) return true;
    it->second.mutableDictionary().erase(account);
    if (it->second.asDictionary().empty()) services.erase(it);
    auto key = loadKey(true);
    if (key && save(*items, *key)) return true;
    kit::log("keychain: the file's copy of a password could not be removed");
    return false;
}

}  // namespace

std::string Keychain::filePath() { return folderPath() + "/" + kBundleIdentifier + ".plist"; }

std::string Keychain::keyPath() { return folderPath() + "/" + kBundleIdentifier + ".key"; }

void Keychain::setSecretServiceEnabled(bool enabled) { g_secretServiceEnabled.store(enabled); }

bool Keychain::secretServiceEnabled() { return g_secretServiceEnabled.load(); }

bool Keychain::setPassword(const std::string& password, const std::string& service, const std::string& account) {
    std::lock_guard<std::mutex> lock(keychainMutex());
    if (secretServiceEnabled() &&
        secret_service::store(password, service, account) == secret_service::Outcome::Done) {
        // A copy left in the file would be read instead of this one.
        return removeFromFile(service, account);
    }
    return setInFile(password, service, account);
}

std::optional<std::string> Keychain::passwordFor(const std::string& service, const std::string& account) {
    std::lock_guard<std::mutex> lock(keychainMutex());
    // The file first: a write the secret service takes removes the file's copy,
    // so one still there is newer than the service's (written while the
    // service was away) or from before the service was used.
    FileCopy inFile = readFromFile(service, account);
    if (inFile.held || !secretServiceEnabled()) return inFile.password;
    return secret_service::lookup(service, account).password;
}

}  // namespace kit
