#pragma once
// Reading the fields of a client's request: each reader checks the field's
// type, size and characters and throws OpFailure (400, naming the field) for
// a bad one, so that a handler never acts on what it has not checked.

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace sim::messaging {

// Codes on the wire. The sign-in and registration codes are the client
// library's own; the others follow HTTP's meaning.
enum ErrorCode : int {
    kBadRequest = 400,
    kNotSignedIn = 401,
    kForbidden = 403,
    kNotFound = 404,
    kConflict = 409,
    kTooLarge = 413,
    kServerError = 500,
    kWrongCredentials = 1005,
    kUserExists = 1007,
};

struct OpFailure {
    int code;
    std::string text;
};

[[noreturn]] void fail(int code, std::string text);

const nlohmann::json& field(const nlohmann::json& req, const char* name);
std::string textField(const nlohmann::json& req, const char* name, size_t maxBytes, bool allowEmpty = true,
                      bool allowNewlines = true);
// Absent or null: the fallback.
std::string optText(const nlohmann::json& req, const char* name, size_t maxBytes, const std::string& fallback = {});
bool boolField(const nlohmann::json& req, const char* name);
int64_t intField(const nlohmann::json& req, const char* name, int64_t lo, int64_t hi);
int64_t optInt(const nlohmann::json& req, const char* name, int64_t lo, int64_t hi, int64_t fallback);
double realField(const nlohmann::json& req, const char* name, double lo, double hi);

bool validUserName(const std::string& s);
std::string userField(const nlohmann::json& req, const char* name);
// Distinct names, in the order given.
std::vector<std::string> userList(const nlohmann::json& req, const char* name, size_t maxCount);
// "gid": a group id of digits.
std::string groupIdField(const nlohmann::json& req);
std::string messageIdField(const nlohmann::json& message);

// Attachment keys are the 32 lower-case hex digits the server makes.
bool validFileKey(const std::string& key);
std::string fileKeyField(const nlohmann::json& req, const char* name);
// The display name of an attachment ("name"): metadata only, never a path.
std::string fileNameField(const nlohmann::json& req);

}  // namespace sim::messaging
