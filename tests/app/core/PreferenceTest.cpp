/*
 * Checks the getters and setters of Preference against the standard user defaults and the property
 * list they are stored in. Tests change the store directly with defaults() to tell a held value
 * from a stored one, and call resetStandardUserDefaults to play a new launch that reads the file
 * again. Booleans and texts run through two tables of member pointers, so the same steps cover all
 * keys listed there.
 */
#include "app/core/Preference.h"

#include <gtest/gtest.h>

#include "platform/kit/storage/PropertyList.h"
#include "platform/kit/storage/UserDefaults.h"
#include "tests/app/AppTestSupport.h"

namespace {

class PreferenceTest : public apptest::TempHomeTest {
protected:
    // What the preferences file on disk holds for the key right now.
    const kit::Value* onDisk(const std::string& key) {
        // Parses the file anew on each call, so it sees just what has been written out, not what
        // the defaults hold in memory.
        auto file = kit::PropertyList::readFile(home.path() + "/Library/Preferences/" + kit::kBundleIdentifier + ".plist");
        disk = file ? *file : kit::Value();
        return disk.get(key);
    }

    // Owns what onDisk returns a pointer into; the next call replaces it, so a pointer must not be
    // kept across calls.
    kit::Value disk;
};

// ---- booleans ----

struct BoolKey {
    // Serves both as the key in the store and as the test's name.
    const char* key;
    bool (Preference::*get)() const;
    void (Preference::*set)(bool);
};

class PreferenceBoolTest : public PreferenceTest, public ::testing::WithParamInterface<BoolKey> {};

TEST_P(PreferenceBoolTest, DefaultsFalseWritesOnlyOnChangeAndPersists) {
    const BoolKey& k = GetParam();
    Preference preference;
    EXPECT_FALSE((preference.*k.get)());

    (preference.*k.set)(true);
    EXPECT_TRUE((preference.*k.get)());
    ASSERT_TRUE(onDisk(k.key)) << "synchronised at once";
    EXPECT_EQ(*onDisk(k.key), kit::Value(true));

    // Behind its back: the getter keeps the held value, and an equal set writes nothing.
    defaults()->setBool(false, k.key);
    EXPECT_TRUE((preference.*k.get)());
    (preference.*k.set)(true);
    EXPECT_FALSE(defaults()->boolForKey(k.key));

    // Brings the store back to true, so that the false read next can come only from the setter.
    defaults()->setBool(true, k.key);
    (preference.*k.set)(false);
    EXPECT_FALSE(defaults()->boolForKey(k.key));
    EXPECT_EQ(*onDisk(k.key), kit::Value(false));

    (preference.*k.set)(true);
    kit::UserDefaults::resetStandardUserDefaults();  // a new launch reads the file again
    EXPECT_TRUE((Preference().*k.get)());
}

INSTANTIATE_TEST_SUITE_P(
    Keys, PreferenceBoolTest,
    ::testing::Values(BoolKey{"autoLogin", &Preference::autoLogin, &Preference::setAutoLogin},
                      BoolKey{"rememberSecret", &Preference::rememberSecret, &Preference::setRememberSecret},
                      BoolKey{"soundOn", &Preference::soundOn, &Preference::setSoundOn},
                      BoolKey{"shakeOn", &Preference::shakeOn, &Preference::setShakeOn},
                      BoolKey{"autoLoadImageOnWifi", &Preference::autoLoadImageOnWifi,
                              &Preference::setAutoLoadImageOnWifi}),
    [](const ::testing::TestParamInfo<BoolKey>& info) { return std::string(info.param.key); });

// ---- texts ----

struct TextKey {
    const char* key;
    // Returns a reference into the Preference object, so the result is compared while that object
    // still exists.
    const std::string& (Preference::*get)() const;
    void (Preference::*set)(const std::string&);
};

class PreferenceTextTest : public PreferenceTest, public ::testing::WithParamInterface<TextKey> {};

TEST_P(PreferenceTextTest, DefaultsEmptyWritesOnlyOnChangeEmptyClearsAndPersists) {
    const TextKey& k = GetParam();
    Preference preference;
    EXPECT_EQ((preference.*k.get)(), "");

    (preference.*k.set)("用户alice");
    ASSERT_TRUE(onDisk(k.key));
    EXPECT_EQ(*onDisk(k.key), kit::Value("用户alice"));

    // A different text planted in the store shows whether the setter wrote: it survives when the
    // new text equals the held one.
    defaults()->setObject(kit::Value("mallory"), k.key);
    (preference.*k.set)("用户alice");
    EXPECT_EQ(defaults()->stringForKey(k.key), "mallory") << "an equal text writes nothing";
    EXPECT_EQ((preference.*k.get)(), "用户alice");

    (preference.*k.set)("bob");
    kit::UserDefaults::resetStandardUserDefaults();
    EXPECT_EQ((Preference().*k.get)(), "bob");

    // An empty text always writes, and clears the key.
    defaults()->setObject(kit::Value("x"), k.key);
    // A fresh object, since the earlier one holds a text of its own and would not show the planted
    // one.
    Preference cleared;
    (cleared.*k.set)("");
    EXPECT_EQ((cleared.*k.get)(), "");
    EXPECT_FALSE(defaults()->objectForKey(k.key));
    EXPECT_FALSE(onDisk(k.key));
    // The held text is already empty here, yet the setter must clear the key again; the rule of
    // writing only on change does not apply to empty texts.
    defaults()->setObject(kit::Value("y"), k.key);
    (cleared.*k.set)("");
    EXPECT_FALSE(defaults()->objectForKey(k.key));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, PreferenceTextTest,
    ::testing::Values(TextKey{"recentOrCurrentUser", &Preference::recentOrCurrentUser,
                              &Preference::setRecentOrCurrentUser},
                      TextKey{"recentOrCurrentUserId", &Preference::recentOrCurrentUserId,
                              &Preference::setRecentOrCurrentUserId},
                      TextKey{"recentOrCurrentUserForMessaging", &Preference::recentOrCurrentUserForMessaging,
                              &Preference::setRecentOrCurrentUserForMessaging}),
    [](const ::testing::TestParamInfo<TextKey>& info) { return std::string(info.param.key); });

// Turning off automatic log-in must leave the other keys alone, so the next launch can still offer
// the last user.
TEST_F(PreferenceTest, LogOutKeepsTheLastUsersForTheNextLaunch) {
    {
        Preference form;  // what the log-in form stores after a complete sign-in
        form.setRecentOrCurrentUser("alice");
        form.setRecentOrCurrentUserForMessaging("im_alice");
        form.setRememberSecret(true);
        form.setAutoLogin(true);
        form.setAutoLogin(false);  // the profile's log-out
    }
    kit::UserDefaults::resetStandardUserDefaults();
    Preference next;
    EXPECT_FALSE(next.autoLogin());
    EXPECT_TRUE(next.rememberSecret());
    EXPECT_EQ(next.recentOrCurrentUser(), "alice");
    EXPECT_EQ(next.recentOrCurrentUserForMessaging(), "im_alice");
}

// A number stored under a text key reads as an empty text, not as "42".
TEST_F(PreferenceTest, TextOfAnotherKindInTheStoreReadsEmpty) {
    defaults()->setObject(kit::Value(42), "recentOrCurrentUser");
    EXPECT_EQ(Preference().recentOrCurrentUser(), "");
}

TEST_F(PreferenceTest, DefaultPreferenceIsOneInstanceEvenUnderRacingFirstCalls) {
    // Counts the different instances returned to racing callers; 1 means that the first calls did
    // not create two.
    EXPECT_EQ(apptest::distinctFromRacingCalls(&Preference::defaultPreference), 1u);
    EXPECT_EQ(Preference::defaultPreference(), Preference::defaultPreference());
}

}  // namespace
