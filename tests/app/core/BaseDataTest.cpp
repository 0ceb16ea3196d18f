/*
 * Checks that BaseData keeps its texts and its user and address records in the user defaults, and
 * what becomes of null, blank and missing values. Each test gets a new BaseData object, changes it
 * through the setters, and compares the result with the getters or with the keys read straight
 * from defaults(). Where a test resets the standard defaults between writing and reading, the
 * value has to come from what was stored, not from the old store object. The last test turns to
 * the shared instance and the coordinate.
 */
#include "app/core/BaseData.h"

#include <gtest/gtest.h>

#include "platform/kit/storage/UserDefaults.h"
#include "tests/app/AppTestSupport.h"

namespace {

class BaseDataTest : public apptest::TempHomeTest {
protected:
    BaseData data;
};

// One row ties a defaults key to the getter and setter that must both work on it. The setter takes
// an optional, so the same pointer stores a text and, given nothing, removes it.
struct TextProperty {
    const char* key;
    std::string (BaseData::*get)() const;
    void (BaseData::*set)(const std::optional<std::string>&);
};

class BaseDataTextTest : public BaseDataTest, public ::testing::WithParamInterface<TextProperty> {};

TEST_P(BaseDataTextTest, EmptyUntilStoredAndAbsentRemovesTheKey) {
    const TextProperty& p = GetParam();
    EXPECT_EQ((data.*p.get)(), "");
    (data.*p.set)("value");
    EXPECT_EQ((data.*p.get)(), "value");
    kit::UserDefaults::resetStandardUserDefaults();  // synchronised: a new store reads it back
    EXPECT_EQ(defaults()->stringForKey(p.key), "value");
    (data.*p.set)(std::nullopt);
    EXPECT_EQ((data.*p.get)(), "");
    // The getter answers with the empty text for a missing key, so only the store itself can tell
    // a removed key from a stored empty text.
    EXPECT_FALSE(defaults()->objectForKey(p.key));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, BaseDataTextTest,
    ::testing::Values(TextProperty{"g_user_token", &BaseData::token, &BaseData::setToken},
                      TextProperty{"g_user_sessionId", &BaseData::sessionId, &BaseData::setSessionId},
                      TextProperty{"g_user_shareDesc", &BaseData::shareDesc, &BaseData::setShareDesc},
                      TextProperty{"g_user_buyCardDesc", &BaseData::buyCardDesc, &BaseData::setBuyCardDesc},
                      TextProperty{"g_user_servicePhone", &BaseData::servicePhone, &BaseData::setServicePhone}),
    [](const ::testing::TestParamInfo<TextProperty>& info) { return std::string(info.param.key); });

TEST_F(BaseDataTest, FreshRecordsHoldEveryKeyWithTheEmptyText) {
    kit::Dictionary user = data.userInfo();
    // Together with the seven names below, the size rules out extra keys: a field added to the
    // record fails here until it is listed.
    EXPECT_EQ(user.size(), 7u);
    for (const char* key : {"userId", "mdn", "sex", "name", "birthday", "avatarUrl", "referrerCode"})
        EXPECT_EQ(user[key], kit::Value("")) << key;
    kit::Dictionary address = data.addressInfo();
    EXPECT_EQ(address.size(), 7u);
    for (const char* key : {"userId", "mdn", "name", "address", "addressId", "latitude", "longitude"})
        EXPECT_EQ(address[key], kit::Value("")) << key;
}

TEST_F(BaseDataTest, SetUserInfoCleansEmptiesAndStoresIdsAsGiven) {
    // Seeds an id that the next call leaves out, so its absence afterwards proves a removal and
    // not just a key that was never written.
    defaults()->setObject(kit::Value("old"), "g_user_userId");
    data.setUserInfo({{"mdn", kit::Value(13812345678)},
                      {"sex", kit::Value()},
                      {"name", kit::Value("   ")},
                      {"birthday", kit::Value("1990-01-01")},
                      {"referrerCode", kit::Value("\n")}});
    EXPECT_FALSE(defaults()->objectForKey("g_user_userId")) << "absent removes";
    EXPECT_EQ(defaults()->objectForKey("g_user_mdn"), kit::Value(13812345678));
    EXPECT_EQ(defaults()->objectForKey("g_user_sex"), kit::Value(""));
    EXPECT_EQ(defaults()->objectForKey("g_user_name"), kit::Value(""));
    EXPECT_EQ(defaults()->objectForKey("g_user_avatarUrl"), kit::Value(""));
    EXPECT_EQ(defaults()->objectForKey("g_user_referrerCode"), kit::Value(""));
    EXPECT_EQ(data.userInfo()["birthday"], kit::Value("1990-01-01"));

    // A null id (as JSON gives it) removes the key instead of upsetting the store.
    data.setUserInfo({{"userId", kit::Value()}, {"mdn", kit::Value("138")}});
    EXPECT_FALSE(defaults()->objectForKey("g_user_userId"));
    EXPECT_EQ(data.userInfo()["mdn"], kit::Value("138"));
}

TEST_F(BaseDataTest, SetAddressInfoCleansAllButTheIds) {
    // The null addressId loses its key, while the null mdn, the blank latitude and the missing
    // longitude are stored as empty texts.
    data.setAddressInfo({{"userId", kit::Value("u1")},
                         {"mdn", kit::Value()},
                         {"address", kit::Value("上海")},
                         {"addressId", kit::Value()},
                         {"latitude", kit::Value(" ")}});
    kit::UserDefaults::resetStandardUserDefaults();
    kit::Dictionary address = data.addressInfo();
    EXPECT_EQ(address["userId"], kit::Value("u1"));
    EXPECT_EQ(address["mdn"], kit::Value(""));
    EXPECT_EQ(address["address"], kit::Value("上海"));
    EXPECT_FALSE(defaults()->objectForKey("g_addr_addressId"));
    EXPECT_EQ(defaults()->objectForKey("g_addr_latitude"), kit::Value(""));
    EXPECT_EQ(defaults()->objectForKey("g_addr_longitude"), kit::Value(""));
}

TEST_F(BaseDataTest, SharedInstanceAndCoordinate) {
    EXPECT_EQ(apptest::distinctFromRacingCalls(&BaseData::sharedGD), 1u);
    EXPECT_EQ(BaseData::sharedGD(), BaseData::sharedGD());

    // A coordinate that was never set reads as 0, 0, which BaseUtil::emptyLocation counts as no
    // location.
    EXPECT_EQ(data.userCoordinate(), (LocationCoordinate2D{0, 0}));
    data.setUserCoordinate({31.2, 121.5});
    EXPECT_EQ(data.userCoordinate(), (LocationCoordinate2D{31.2, 121.5}));
    BaseData::printUserInfo(nullptr);
}

}  // namespace
