// Accounts and sign-in, push options, devices and uploaded logs.
#include <algorithm>
#include <cctype>
#include <fstream>

#include "sim/messaging/MessagingOps.h"
#include "sim/messaging/RequestFields.h"

namespace sim::messaging {

using json = nlohmann::json;
namespace fs = std::filesystem;

// Creates accounts, checks sign-ins and keeps push options, device tokens and log files per user.
// Account data and push options go through store_, while logs are plain files under dataDir_ that
// uploadedLogs finds again by name. login and logout change no session themselves: they note the
// outcome in c.fx for their caller. createAccount reports a bad or taken name, or a password that
// is empty or over 128 bytes, by returning false; the request handlers fail with an error code.
bool Ops::createAccount(const std::string& user, const std::string& password) {
    if (!validUserName(user) || password.empty() || password.size() > 128) return false;
    if (store_.hasAccount(user)) return false;
    store_.addAccount(user, password, nowMs());
    return true;
}

json Ops::registerAccount(Call& c) {
    std::string name = userField(c.req, "user");
    std::string password = textField(c.req, "password", 128, false, false);
    // Asked before createAccount, whose plain false could not tell a taken name from an invalid
    // one.
    if (store_.hasAccount(name)) fail(kUserExists, "user already exists");
    createAccount(name, password);
    return json::object();
}

json Ops::login(Call& c) {
    std::string name = textField(c.req, "user", 64, false, false);
    std::string password = textField(c.req, "password", 128, false, false);
    textField(c.req, "appKey", 256, false, false);  // required, not checked against anything
    std::string nick = optText(c.req, "nick", 64);
    // An unknown user yields an empty optional, which differs from any string, so it gets the same
    // answer as a wrong password.
    if (store_.password(name) != password) fail(kWrongCredentials, "wrong user name or password");
    if (!nick.empty()) {
        // Starts from the stored row so that a new nick leaves style and quiet hours as they were;
        // a user without a row starts from the defaults.
        PushRow p = store_.push(name).value_or(PushRow{});
        p.nick = nick;
        store_.setPush(name, p);
    }
    c.fx.signedInUser = name;
    return {{"user", name}};
}

json Ops::logout(Call& c) {
    c.fx.signedOut = true;
    return json::object();
}

json Ops::pushOptions(const std::string& user) {
    PushRow p = store_.push(user).value_or(PushRow{});
    return {{"nick", p.nick}, {"style", p.style}, {"noDisturb", p.quiet}, {"start", p.start}, {"end", p.end}};
}

json Ops::pushGet(Call& c) { return {{"options", pushOptions(c.user)}}; }

json Ops::pushSet(Call& c) {
    const json& o = field(c.req, "options");
    if (!o.is_object()) fail(kBadRequest, "field 'options' must be an object");
    PushRow p;
    // The row is built afresh and replaces the old one, so the stored nick is passed as the
    // fallback for a request that leaves it out.
    p.nick = optText(o, "nick", 64, store_.push(c.user).value_or(PushRow{}).nick);
    p.style = intField(o, "style", 0, 1);
    p.quiet = boolField(o, "noDisturb");
    p.start = intField(o, "start", -1, 24);
    p.end = intField(o, "end", -1, 24);
    store_.setPush(c.user, p);
    return {{"options", pushOptions(c.user)}};
}

json Ops::deviceBind(Call& c) {
    std::string token = textField(c.req, "token", 512, false, false);
    // The characters are taken as unsigned char because isxdigit is undefined for negative values
    // other than EOF.
    if (!std::all_of(token.begin(), token.end(), [](unsigned char ch) { return std::isxdigit(ch); }))
        fail(kBadRequest, "field 'token' must be hexadecimal");
    store_.bindDevice(c.user, token);
    return json::object();
}

// Logs are files named <user>-<milliseconds>.log (a user name may hold a dash itself).
json Ops::logUpload(Call& c) {
    if (c.binary.empty()) fail(kBadRequest, "the log is empty");
    // 8u << 20 is 8388608 bytes; a log of exactly that size still passes.
    if (c.binary.size() > (8u << 20)) fail(kTooLarge, "the log is too large");
    std::ofstream f(dataDir_ / "logs" / (c.user + "-" + std::to_string(nowMs()) + ".log"), std::ios::binary);
    f.write(c.binary.data(), std::streamsize(c.binary.size()));
    return json::object();
}

std::vector<std::string> Ops::uploadedLogs(const std::string& user) {
    std::vector<std::pair<std::string, std::string>> found;  // (file name, text)
    std::error_code ec;
    // With ec given, a missing directory makes an empty range instead of an exception, so the
    // result is then empty.
    for (const auto& entry : fs::directory_iterator(dataDir_ / "logs", ec)) {
        const std::string name = entry.path().filename().string();
        const std::string stem = entry.path().stem().string();
        const auto dash = stem.rfind('-');
        // Cuts at the last dash: "a-b-1700.log" has the stem "a-b-1700" and belongs to "a-b", not
        // to "a".
        if (dash == std::string::npos || stem.substr(0, dash) != user) continue;
        std::ifstream f(entry.path(), std::ios::binary);
        found.emplace_back(name, std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()));
    }
    // Directory order is unspecified. Sorting by file name puts the logs in time order as long as
    // their millisecond counts have equally many digits.
    std::sort(found.begin(), found.end());
    std::vector<std::string> out;
    for (auto& f : found) out.push_back(std::move(f.second));
    return out;
}

}  // namespace sim::messaging
