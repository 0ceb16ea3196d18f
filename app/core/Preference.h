#pragma once
// What the application remembers about the user between launches, over the
// standard user defaults: whether to sign in automatically, who signed in last
// on the platform and on the messaging service, and four switches that are
// stored but not yet used. The password is not here (it is in the keychain).
//
// Every key is read once, when the object is made; getters answer from
// memory. A setter writes its key through to the user defaults, and
// synchronises them at once, only when the value changes; an empty text is
// always written and removes the key. Changes made to the user defaults
// behind its back show only at the next launch.
//
// No lock: the screens use it on the main thread. Only the first
// defaultPreference() is safe from any thread.

#include <memory>
#include <string>

class Preference {
public:
    // The shared instance, made once on first use and never released.
    static std::shared_ptr<Preference> defaultPreference();

    Preference();  // reads the stored values (loadPreferences)
    void loadPreferences();

    bool autoLogin() const { return autoLogin_; }
    void setAutoLogin(bool value);
    bool rememberSecret() const { return rememberSecret_; }
    void setRememberSecret(bool value);
    // Platform user name of the last complete sign-in.
    const std::string& recentOrCurrentUser() const { return recentOrCurrentUser_; }
    void setRecentOrCurrentUser(const std::string& value);
    const std::string& recentOrCurrentUserId() const { return recentOrCurrentUserId_; }
    void setRecentOrCurrentUserId(const std::string& value);
    // Messaging user name of the last complete sign-in.
    const std::string& recentOrCurrentUserForMessaging() const { return recentOrCurrentUserForMessaging_; }
    void setRecentOrCurrentUserForMessaging(const std::string& value);
    bool soundOn() const { return soundOn_; }
    void setSoundOn(bool value);
    bool shakeOn() const { return shakeOn_; }
    void setShakeOn(bool value);
    bool autoLoadImageOnWifi() const { return autoLoadImageOnWifi_; }
    void setAutoLoadImageOnWifi(bool value);

private:
    static void writeBool(bool& held, bool value, const char* key);
    static void writeText(std::string& held, const std::string& value, const char* key);

    bool autoLogin_ = false;
    bool rememberSecret_ = false;
    std::string recentOrCurrentUser_;
    std::string recentOrCurrentUserId_;
    std::string recentOrCurrentUserForMessaging_;
    bool soundOn_ = false;
    bool shakeOn_ = false;
    bool autoLoadImageOnWifi_ = false;
};
