/*
 * Mirrors a fixed set of user-defaults keys in member fields. Construction fills the fields
 * through loadPreferences; after that each setter hands its field, the new value and its key to
 * writeBool or writeText, which compare, update the field and then store. The field is therefore
 * the reference for what counts as a change, and it must be loaded before the first setter runs.
 */
#include "app/core/Preference.h"

#include "platform/kit/runtime/DispatchQueue.h"
#include "platform/kit/storage/UserDefaults.h"

namespace {
// These strings are the stored names, used for both loading and writing; changing one leaves the
// value saved under the old name unread.
constexpr const char* kAutoLogin = "autoLogin";
constexpr const char* kRememberSecret = "rememberSecret";
constexpr const char* kRecentOrCurrentUser = "recentOrCurrentUser";
constexpr const char* kRecentOrCurrentUserId = "recentOrCurrentUserId";
constexpr const char* kRecentOrCurrentUserForMessaging = "recentOrCurrentUserForMessaging";
constexpr const char* kSoundOn = "soundOn";
constexpr const char* kShakeOn = "shakeOn";
constexpr const char* kAutoLoadImageOnWifi = "autoLoadImageOnWifi";
}  // namespace

std::shared_ptr<Preference> Preference::defaultPreference() {
    static kit::OnceFlag once;
    // Holding the shared_ptr through a plain pointer means no static destructor runs at exit, so
    // late users still find the instance.
    static std::shared_ptr<Preference>* shared = nullptr;  // never released
    kit::callOnce(once, [] { shared = new std::shared_ptr<Preference>(std::make_shared<Preference>()); });
    return *shared;
}

Preference::Preference() { loadPreferences(); }

void Preference::loadPreferences() {
    auto defaults = kit::UserDefaults::standardUserDefaults();
    autoLogin_ = defaults->boolForKey(kAutoLogin);
    rememberSecret_ = defaults->boolForKey(kRememberSecret);
    // A missing text key leaves the field as it was: empty on construction, but the earlier text
    // if this is called again. The switches are overwritten either way.
    if (auto text = defaults->stringForKey(kRecentOrCurrentUser)) recentOrCurrentUser_ = *text;
    if (auto text = defaults->stringForKey(kRecentOrCurrentUserId)) recentOrCurrentUserId_ = *text;
    if (auto text = defaults->stringForKey(kRecentOrCurrentUserForMessaging)) recentOrCurrentUserForMessaging_ = *text;
    soundOn_ = defaults->boolForKey(kSoundOn);
    shakeOn_ = defaults->boolForKey(kShakeOn);
    autoLoadImageOnWifi_ = defaults->boolForKey(kAutoLoadImageOnWifi);
}

void Preference::writeBool(bool& held, bool value, const char* key) {
    // The comparison is with memory, not storage. Setting false on a fresh installation, where the
    // field already holds false, returns here and creates no key.
    if (held == value) return;
    held = value;
    auto defaults = kit::UserDefaults::standardUserDefaults();
    defaults->setBool(value, key);
    defaults->synchronize();
}

void Preference::writeText(std::string& held, const std::string& value, const char* key) {
    // An empty text stands for "none": it never counts as equal, and writing it removes the key.
    if (!value.empty() && held == value) return;
    held = value;
    auto defaults = kit::UserDefaults::standardUserDefaults();
    // Removing the key makes the next launch find no text and keep the field's empty default, so
    // "none" survives a restart without an empty string being stored.
    if (value.empty())
        defaults->removeObjectForKey(key);
    else
        defaults->setObject(kit::Value(value), key);
    defaults->synchronize();
}

void Preference::setAutoLogin(bool value) { writeBool(autoLogin_, value, kAutoLogin); }
void Preference::setRememberSecret(bool value) { writeBool(rememberSecret_, value, kRememberSecret); }
void Preference::setRecentOrCurrentUser(const std::string& value) {
    writeText(recentOrCurrentUser_, value, kRecentOrCurrentUser);
}
void Preference::setRecentOrCurrentUserId(const std::string& value) {
    writeText(recentOrCurrentUserId_, value, kRecentOrCurrentUserId);
}
void Preference::setRecentOrCurrentUserForMessaging(const std::string& value) {
    writeText(recentOrCurrentUserForMessaging_, value, kRecentOrCurrentUserForMessaging);
}
void Preference::setSoundOn(bool value) { writeBool(soundOn_, value, kSoundOn); }
void Preference::setShakeOn(bool value) { writeBool(shakeOn_, value, kShakeOn); }
void Preference::setAutoLoadImageOnWifi(bool value) { writeBool(autoLoadImageOnWifi_, value, kAutoLoadImageOnWifi); }
