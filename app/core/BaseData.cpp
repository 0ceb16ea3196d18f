/*
 * Maps a profile, an address and a few single texts onto prefixed keys of the user defaults. Two
 * tables list the fields of the records, and a pair of templates walks a table to read or write
 * one; the single texts use a simpler pair of helpers. Nothing stored is cached here: each getter
 * asks the defaults again, and each setter synchronises before it returns.
 */
#include "app/core/BaseData.h"

#include "app/core/BaseUtil.h"
#include "platform/kit/runtime/DispatchQueue.h"
#include "platform/kit/runtime/Log.h"
#include "platform/kit/storage/UserDefaults.h"

namespace {

// One dictionary key of a stored record and whether empty values are cleaned.
struct Field {
    const char* key;
    // True stores the empty text for an absent, null or blank value. False keeps a blank text as
    // given and removes the key for an absent or null one.
    bool cleaned;
};

// Reading and writing both follow these tables, so a new entry needs no other change here. "mdn"
// is kept as given in the profile but cleaned in the address.
constexpr Field kUserFields[] = {{"userId", false}, {"mdn", false},      {"sex", true},          {"name", true},
                                 {"birthday", true}, {"avatarUrl", true}, {"referrerCode", true}};
constexpr Field kAddressFields[] = {{"userId", false}, {"mdn", true},       {"name", true},     {"address", true},
                                    {"addressId", false}, {"latitude", true}, {"longitude", true}};

// The table's length is deduced from the array, so it cannot disagree with the table. Every field
// ends up in the result, and a removed key looks the same as a stored empty text.
template <size_t N>
kit::Dictionary readRecord(const char* prefix, const Field (&fields)[N]) {
    auto defaults = kit::UserDefaults::standardUserDefaults();
    kit::Dictionary record;
    for (const Field& field : fields)
        record.emplace(field.key, defaults->objectForKey(std::string(prefix) + field.key).value_or(kit::Value("")));
    return record;
}

// The table drives the loop, not `info`: unknown keys in `info` are ignored, and fields missing
// from it are cleared, not left alone. Storing a profile with just "name" blanks "sex" and removes
// "userId", so callers must pass the complete record.
template <size_t N>
void writeRecord(const char* prefix, const Field (&fields)[N], const kit::Dictionary& info) {
    auto defaults = kit::UserDefaults::standardUserDefaults();
    for (const Field& field : fields) {
        auto it = info.find(field.key);
        const kit::Value* value = it == info.end() ? nullptr : &it->second;
        std::string key = std::string(prefix) + field.key;
        // This test comes first and already covers null, so the removal branch is reached by
        // uncleaned fields only.
        if (field.cleaned && BaseUtil::isEmptyOrNull(value)) {
            defaults->setObject(kit::Value(""), key);
        } else if (!value || value->isNull()) {
            // A null (JSON null) has no stored form: it removes the key like an absent value.
            defaults->removeObjectForKey(key);
        } else if (!defaults->setObject(*value, key)) {
            // A refused value does not stop the loop; the remaining fields are still written.
            kit::log("user defaults refused the value of %s", key.c_str());
        }
    }
    defaults->synchronize();
}

std::string readText(const char* key) {
    return kit::UserDefaults::standardUserDefaults()->stringForKey(key).value_or("");
}

void writeText(const char* key, const std::optional<std::string>& value) {
    auto defaults = kit::UserDefaults::standardUserDefaults();
    // No value removes the key while an empty text is stored, yet readText gives the empty text
    // for both.
    if (value)
        defaults->setObject(kit::Value(*value), key);
    else
        defaults->removeObjectForKey(key);
    defaults->synchronize();
}

}  // namespace

std::shared_ptr<BaseData> BaseData::sharedGD() {
    static kit::OnceFlag once;
    static std::shared_ptr<BaseData>* shared = nullptr;  // lives for the whole process
    kit::callOnce(once, [] { shared = new std::shared_ptr<BaseData>(std::make_shared<BaseData>()); });
    return *shared;
}

void BaseData::printUserInfo(const kit::Value*) {}

std::string BaseData::token() const { return readText("g_user_token"); }
void BaseData::setToken(const std::optional<std::string>& value) { writeText("g_user_token", value); }
std::string BaseData::sessionId() const { return readText("g_user_sessionId"); }
void BaseData::setSessionId(const std::optional<std::string>& value) { writeText("g_user_sessionId", value); }
std::string BaseData::shareDesc() const { return readText("g_user_shareDesc"); }
void BaseData::setShareDesc(const std::optional<std::string>& value) { writeText("g_user_shareDesc", value); }
std::string BaseData::buyCardDesc() const { return readText("g_user_buyCardDesc"); }
void BaseData::setBuyCardDesc(const std::optional<std::string>& value) { writeText("g_user_buyCardDesc", value); }
std::string BaseData::servicePhone() const { return readText("g_user_servicePhone"); }
void BaseData::setServicePhone(const std::optional<std::string>& value) { writeText("g_user_servicePhone", value); }

// The single texts above share this prefix, so a profile field called "token" would land on the
// token's own key.
kit::Dictionary BaseData::userInfo() const { return readRecord("g_user_", kUserFields); }
void BaseData::setUserInfo(const kit::Dictionary& info) { writeRecord("g_user_", kUserFields, info); }
// The separate prefix lets "userId", "mdn" and "name" occur in both records without overwriting
// each other.
kit::Dictionary BaseData::addressInfo() const { return readRecord("g_addr_", kAddressFields); }
void BaseData::setAddressInfo(const kit::Dictionary& info) { writeRecord("g_addr_", kAddressFields, info); }
