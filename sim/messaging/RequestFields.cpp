/*
 * Turns untyped request JSON into checked C++ values, or ends the request by throwing OpFailure. A
 * required value is fetched through field(), and its type is tested before it is converted,
 * because a conversion from the wrong type would raise the JSON library's own exception instead.
 * The optional readers settle absent and null themselves and leave the rest to their strict
 * counterpart. field() returns a reference into the request, which must outlive it; the other
 * readers return copies.
 */
#include "sim/messaging/RequestFields.h"

#include <algorithm>
#include <cctype>

namespace sim::messaging {

using json = nlohmann::json;

namespace {

bool hasControl(const std::string& s, bool allowNewlines) {
    // Read as unsigned, so that UTF-8 bytes from 0x80 up do not turn negative and pass for values
    // below 0x20.
    for (unsigned char c : s) {
        if (c == 0x7f) return true;
        if (c < 0x20 && !(allowNewlines && (c == '\n' || c == '\t' || c == '\r'))) return true;
    }
    return false;
}

// Callers use the value right after a failed check's call with no else branch, so this must never
// return.
[[noreturn]] void failField(const char* name, const char* what) {
    fail(kBadRequest, std::string("field '") + name + "' " + what);
}

// Display names of attachments are kept as metadata only, never used as paths;
// still, a name that tries to climb or has separators is refused outright.
bool validFileName(const std::string& n) {
    // The size is tested before n[0] is read, and the leading dot rules out hidden names as well
    // as "." itself.
    if (n.empty() || n.size() > 128 || n[0] == '.') return false;
    if (n.find("..") != std::string::npos) return false;
    for (unsigned char c : n)
        if (c < 0x20 || c == 0x7f || c == '/' || c == '\\' || c == ':') return false;
    return true;
}

}  // namespace

void fail(int code, std::string text) { throw OpFailure{code, std::move(text)}; }

const json& field(const json& req, const char* name) {
    // On a request that is not an object, find() gives end(), so an array or a number is reported
    // as a missing field.
    auto it = req.find(name);
    if (it == req.end()) fail(kBadRequest, std::string("missing field '") + name + "'");
    return *it;
}

std::string textField(const json& req, const char* name, size_t maxBytes, bool allowEmpty, bool allowNewlines) {
    const json& v = field(req, name);
    if (!v.is_string()) failField(name, "must be a text");
    std::string s = v.get<std::string>();
    // The limit counts bytes, not characters: with maxBytes 4, two letters of two UTF-8 bytes each
    // pass and three (6 bytes) fail.
    if (s.size() > maxBytes) failField(name, "is too long");
    if (!allowEmpty && s.empty()) failField(name, "is empty");
    if (hasControl(s, allowNewlines)) failField(name, "has control characters");
    return s;
}

std::string optText(const json& req, const char* name, size_t maxBytes, const std::string& fallback) {
    auto it = req.find(name);
    if (it == req.end() || it->is_null()) return fallback;
    // An empty text that is present comes back empty; the fallback does not replace it.
    return textField(req, name, maxBytes);
}

bool boolField(const json& req, const char* name) {
    const json& v = field(req, name);
    if (!v.is_boolean()) failField(name, "must be true or false");
    return v.get<bool>();
}

int64_t intField(const json& req, const char* name, int64_t lo, int64_t hi) {
    const json& v = field(req, name);
    // 3.0 is refused too, since the library parses it as a real. Both bounds below are inclusive.
    if (!v.is_number_integer()) failField(name, "must be an integer");
    int64_t n = v.get<int64_t>();
    if (n < lo || n > hi) failField(name, "is out of range");
    return n;
}

int64_t optInt(const json& req, const char* name, int64_t lo, int64_t hi, int64_t fallback) {
    auto it = req.find(name);
    if (it == req.end() || it->is_null()) return fallback;
    return intField(req, name, lo, hi);
}

double realField(const json& req, const char* name, double lo, double hi) {
    const json& v = field(req, name);
    if (!v.is_number()) failField(name, "must be a number");
    double d = v.get<double>();
    // Negated so that NaN, which fails both comparisons, is refused; testing d < lo || d > hi
    // would let it pass.
    if (!(d >= lo && d <= hi)) failField(name, "is out of range");
    return d;
}

bool validUserName(const std::string& s) {
    if (s.empty() || s.size() > 64) return false;
    return std::all_of(s.begin(), s.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '_' || c == '-' || c == '.' || c == '@';
    });
}

std::string userField(const json& req, const char* name) {
    const json& v = field(req, name);
    if (!v.is_string()) failField(name, "must be a text");
    std::string s = v.get<std::string>();
    if (!validUserName(s)) failField(name, "is not a valid user name");
    return s;
}

std::vector<std::string> userList(const json& req, const char* name, size_t maxCount) {
    const json& v = field(req, name);
    if (!v.is_array()) failField(name, "must be a list");
    // Counted before duplicates are dropped: with maxCount 2, a list of a, a, b is refused though
    // it has two distinct names. The limit also bounds the linear search made for each entry
    // below.
    if (v.size() > maxCount) failField(name, "has too many entries");
    std::vector<std::string> out;
    for (const auto& e : v) {
        if (!e.is_string() || !validUserName(e.get<std::string>())) failField(name, "holds an invalid user name");
        if (std::find(out.begin(), out.end(), e.get<std::string>()) == out.end()) out.push_back(e.get<std::string>());
    }
    return out;
}

std::string groupIdField(const json& req) {
    const json& v = field(req, "gid");
    if (!v.is_string()) failField("gid", "must be a text");
    std::string s = v.get<std::string>();
    // The id stays a text, so leading zeros survive and 32 digits, more than 64 bits can hold, are
    // accepted.
    if (s.empty() || s.size() > 32 || !std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); }))
        failField("gid", "is not a group id");
    return s;
}

std::string messageIdField(const json& message) {
    const json& v = field(message, "id");
    if (!v.is_string()) failField("id", "must be a text");
    std::string id = v.get<std::string>();
    if (id.empty() || id.size() > 64 ||
        !std::all_of(id.begin(), id.end(), [](unsigned char c) { return std::isalnum(c) || c == '-' || c == '_'; }))
        failField("id", "is not a message id");
    return id;
}

bool validFileKey(const std::string& key) {
    // Upper-case A to F is refused, so a key has a single spelling and can be compared as plain
    // text.
    return key.size() == 32 && std::all_of(key.begin(), key.end(), [](unsigned char c) {
               return std::isdigit(c) || (c >= 'a' && c <= 'f');
           });
}

std::string fileKeyField(const json& req, const char* name) {
    const json& v = field(req, name);
    if (!v.is_string() || !validFileKey(v.get<std::string>())) failField(name, "is not a file key");
    return v.get<std::string>();
}

std::string fileNameField(const json& req) {
    // Empty names and control characters fail here with the field named; validFileName() then adds
    // the rules on dots, colons and separators.
    std::string n = textField(req, "name", 128, false, false);
    if (!validFileName(n)) fail(kBadRequest, "bad file name");
    return n;
}

}  // namespace sim::messaging
