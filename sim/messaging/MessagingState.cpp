#include "sim/messaging/MessagingState.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <random>
#include <set>

#include "sim/messaging/SqlDatabase.h"

namespace sim::messaging {

using json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(int code, std::string text) { throw OpFailure{code, std::move(text)}; }

const json& field(const json& req, const char* name) {
    auto it = req.find(name);
    if (it == req.end()) fail(kBadRequest, std::string("missing field '") + name + "'");
    return *it;
}

bool hasControl(const std::string& s, bool allowNewlines) {
    for (unsigned char c : s) {
        if (c == 0x7f) return true;
        if (c < 0x20 && !(allowNewlines && (c == '\n' || c == '\t' || c == '\r'))) return true;
    }
    return false;
}

std::string textField(const json& req, const char* name, size_t maxBytes, bool allowEmpty = true,
                      bool allowNewlines = true) {
    const json& v = field(req, name);
    if (!v.is_string()) fail(kBadRequest, std::string("field '") + name + "' must be a text");
    std::string s = v.get<std::string>();
    if (s.size() > maxBytes) fail(kBadRequest, std::string("field '") + name + "' is too long");
    if (!allowEmpty && s.empty()) fail(kBadRequest, std::string("field '") + name + "' is empty");
    if (hasControl(s, allowNewlines)) fail(kBadRequest, std::string("field '") + name + "' has control characters");
    return s;
}

std::string optText(const json& req, const char* name, size_t maxBytes, const std::string& fallback = {}) {
    auto it = req.find(name);
    if (it == req.end() || it->is_null()) return fallback;
    return textField(req, name, maxBytes);
}

bool boolField(const json& req, const char* name) {
    const json& v = field(req, name);
    if (!v.is_boolean()) fail(kBadRequest, std::string("field '") + name + "' must be true or false");
    return v.get<bool>();
}

int64_t intField(const json& req, const char* name, int64_t lo, int64_t hi) {
    const json& v = field(req, name);
    if (!v.is_number_integer()) fail(kBadRequest, std::string("field '") + name + "' must be an integer");
    int64_t n = v.get<int64_t>();
    if (n < lo || n > hi) fail(kBadRequest, std::string("field '") + name + "' is out of range");
    return n;
}

int64_t optInt(const json& req, const char* name, int64_t lo, int64_t hi, int64_t fallback) {
    auto it = req.find(name);
    if (it == req.end() || it->is_null()) return fallback;
    return intField(req, name, lo, hi);
}

double realField(const json& req, const char* name, double lo, double hi) {
    const json& v = field(req, name);
    if (!v.is_number()) fail(kBadRequest, std::string("field '") + name + "' must be a number");
    double d = v.get<double>();
    if (!(d >= lo && d <= hi)) fail(kBadRequest, std::string("field '") + name + "' is out of range");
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
    if (!v.is_string()) fail(kBadRequest, std::string("field '") + name + "' must be a text");
    std::string s = v.get<std::string>();
    if (!validUserName(s)) fail(kBadRequest, std::string("field '") + name + "' is not a valid user name");
    return s;
}

std::vector<std::string> userList(const json& req, const char* name, size_t maxCount) {
    const json& v = field(req, name);
    if (!v.is_array()) fail(kBadRequest, std::string("field '") + name + "' must be a list");
    if (v.size() > maxCount) fail(kBadRequest, std::string("field '") + name + "' has too many entries");
    std::vector<std::string> out;
    for (const auto& e : v) {
        if (!e.is_string() || !validUserName(e.get<std::string>()))
            fail(kBadRequest, std::string("field '") + name + "' holds an invalid user name");
        if (std::find(out.begin(), out.end(), e.get<std::string>()) == out.end()) out.push_back(e.get<std::string>());
    }
    return out;
}

std::string groupIdField(const json& req) {
    const json& v = field(req, "gid");
    if (!v.is_string()) fail(kBadRequest, "field 'gid' must be a text");
    std::string s = v.get<std::string>();
    if (s.empty() || s.size() > 32 || !std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); }))
        fail(kBadRequest, "field 'gid' is not a group id");
    return s;
}

bool validFileKey(const std::string& k) {
    return k.size() == 32 && std::all_of(k.begin(), k.end(), [](unsigned char c) {
               return std::isdigit(c) || (c >= 'a' && c <= 'f');
           });
}

// Display names of attachments are kept as metadata only, never used as paths;
// still, a name that tries to climb or has separators is refused outright.
bool validFileName(const std::string& n) {
    if (n.empty() || n.size() > 128 || n[0] == '.') return false;
    if (n.find("..") != std::string::npos) return false;
    for (unsigned char c : n)
        if (c < 0x20 || c == 0x7f || c == '/' || c == '\\' || c == ':') return false;
    return true;
}

std::string randomKey() {
    static std::mt19937_64 rng{std::random_device{}()};
    static const char* hex = "0123456789abcdef";
    std::string k;
    for (int i = 0; i < 32; ++i) k.push_back(hex[rng() % 16]);
    return k;
}

std::string dump(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

const char* kSchema = R"SQL(
CREATE TABLE IF NOT EXISTS accounts(user TEXT PRIMARY KEY, password TEXT NOT NULL, created INTEGER);
CREATE TABLE IF NOT EXISTS friends(user TEXT, friend TEXT, PRIMARY KEY(user, friend));
CREATE TABLE IF NOT EXISTS requests(requester TEXT, target TEXT, message TEXT, PRIMARY KEY(requester, target));
CREATE TABLE IF NOT EXISTS blocks(user TEXT, blocked TEXT, PRIMARY KEY(user, blocked));
CREATE TABLE IF NOT EXISTS files(key TEXT PRIMARY KEY, owner TEXT, name TEXT, size INTEGER);
CREATE TABLE IF NOT EXISTS file_access(key TEXT, user TEXT, PRIMARY KEY(key, user));
CREATE TABLE IF NOT EXISTS messages(seq INTEGER PRIMARY KEY AUTOINCREMENT, sender TEXT, msgid TEXT, body TEXT,
                                    stamp INTEGER, UNIQUE(sender, msgid));
-- The inbox: every message accepted for a recipient, written in the same
-- transaction as the message (so before the sender hears "ok"), removed
-- only when the recipient's client acknowledges it. Delivery is at least
-- once; clients drop a message id they already hold.
CREATE TABLE IF NOT EXISTS offline(user TEXT, seq INTEGER, PRIMARY KEY(user, seq));
CREATE TABLE IF NOT EXISTS pending(id INTEGER PRIMARY KEY AUTOINCREMENT, user TEXT, event TEXT);
CREATE TABLE IF NOT EXISTS chat_groups(gid TEXT PRIMARY KEY, subject TEXT, description TEXT, owner TEXT,
                                       style INTEGER, max_users INTEGER, created INTEGER);
CREATE TABLE IF NOT EXISTS members(gid TEXT, user TEXT, PRIMARY KEY(gid, user));
CREATE TABLE IF NOT EXISTS invitations(gid TEXT, user TEXT, inviter TEXT, message TEXT, PRIMARY KEY(gid, user));
CREATE TABLE IF NOT EXISTS applications(gid TEXT, user TEXT, message TEXT, PRIMARY KEY(gid, user));
CREATE TABLE IF NOT EXISTS group_blocks(gid TEXT, user TEXT, PRIMARY KEY(gid, user));
CREATE TABLE IF NOT EXISTS push_ignored(user TEXT, gid TEXT, PRIMARY KEY(user, gid));
CREATE TABLE IF NOT EXISTS push(user TEXT PRIMARY KEY, nick TEXT, style INTEGER, quiet INTEGER,
                                start_h INTEGER, end_h INTEGER);
CREATE TABLE IF NOT EXISTS devices(user TEXT PRIMARY KEY, token TEXT);
CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value TEXT);
)SQL";

constexpr int kDefaultMaxUsers = 200;
constexpr int kReasonRemoved = 1;
constexpr int kReasonDissolved = 2;

}  // namespace

MessagingState::MessagingState(const fs::path& dataDir, std::function<int64_t()> clockMs)
    : dataDir_(dataDir), clockMs_(std::move(clockMs)) {
    fs::create_directories(dataDir_ / "files");
    fs::create_directories(dataDir_ / "logs");
    db_ = std::make_unique<SqlDatabase>((dataDir_ / "messaging.sqlite").string());
    db_->execScript(kSchema);
}

MessagingState::~MessagingState() = default;

int64_t MessagingState::nowMs() const {
    if (clockMs_) return clockMs_();
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

bool MessagingState::createAccount(const std::string& user, const std::string& password) {
    if (!validUserName(user) || password.empty() || password.size() > 128) return false;
    if (hasAccount(user)) return false;
    db_->exec("INSERT INTO accounts(user, password, created) VALUES(?,?,?)", {user, password, nowMs()});
    return true;
}

bool MessagingState::hasAccount(const std::string& user) {
    return !db_->query("SELECT 1 FROM accounts WHERE user=?", {user}).empty();
}

bool MessagingState::removeAccount(const std::string& user) {
    if (!hasAccount(user)) return false;
    db_->transaction([&] {
        // Groups the account owned go with it; the members simply lose them.
        for (const auto& r : db_->query("SELECT gid FROM chat_groups WHERE owner=?", {user})) {
            std::string gid = r.text(0);
            for (const char* t : {"members", "invitations", "applications", "group_blocks"})
                db_->exec(std::string("DELETE FROM ") + t + " WHERE gid=?", {gid});
            db_->exec("DELETE FROM chat_groups WHERE gid=?", {gid});
        }
        db_->exec("DELETE FROM accounts WHERE user=?", {user});
        db_->exec("DELETE FROM friends WHERE user=? OR friend=?", {user, user});
        db_->exec("DELETE FROM requests WHERE requester=? OR target=?", {user, user});
        db_->exec("DELETE FROM blocks WHERE user=?", {user});
        for (const char* t : {"members", "invitations", "applications", "group_blocks", "push_ignored", "offline",
                              "pending", "push", "devices"})
            db_->exec(std::string("DELETE FROM ") + t + " WHERE user=?", {user});
    });
    return true;
}

size_t MessagingState::offlineCount(const std::string& user) {
    return size_t(db_->query("SELECT COUNT(*) FROM offline WHERE user=?", {user}).at(0).integer(0));
}

size_t MessagingState::storedFileCount() {
    return size_t(db_->query("SELECT COUNT(*) FROM files").at(0).integer(0));
}

std::vector<std::string> MessagingState::uploadedLogs(const std::string& user) {
    // Files are named <user>-<milliseconds>.log (a user name may hold a dash itself).
    std::vector<std::pair<std::string, std::string>> found;  // (file name, text)
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dataDir_ / "logs", ec)) {
        const std::string name = entry.path().filename().string();
        const std::string stem = entry.path().stem().string();
        const auto dash = stem.rfind('-');
        if (dash == std::string::npos || stem.substr(0, dash) != user) continue;
        std::ifstream f(entry.path(), std::ios::binary);
        found.emplace_back(name, std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()));
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> out;
    for (auto& f : found) out.push_back(std::move(f.second));
    return out;
}

// ---- groups -----------------------------------------------------------------

std::vector<std::string> MessagingState::members(const std::string& gid) {
    std::vector<std::string> out;
    for (const auto& r : db_->query("SELECT user FROM members WHERE gid=? ORDER BY rowid", {gid}))
        out.push_back(r.text(0));
    return out;
}

bool MessagingState::isMember(const std::string& gid, const std::string& user) {
    return !db_->query("SELECT 1 FROM members WHERE gid=? AND user=?", {gid, user}).empty();
}

void MessagingState::requireGroup(const std::string& gid) {
    if (db_->query("SELECT 1 FROM chat_groups WHERE gid=?", {gid}).empty()) fail(kNotFound, "no such group");
}

std::string MessagingState::owner(const std::string& gid) {
    auto rows = db_->query("SELECT owner FROM chat_groups WHERE gid=?", {gid});
    if (rows.empty()) fail(kNotFound, "no such group");
    return rows[0].text(0);
}

json MessagingState::groupJson(const std::string& gid, const std::string& forUser) {
    auto rows = db_->query("SELECT subject, description, owner, style, max_users FROM chat_groups WHERE gid=?", {gid});
    if (rows.empty()) fail(kNotFound, "no such group");
    const auto& r = rows[0];
    auto mem = members(gid);
    int64_t style = r.integer(3);
    json g = {{"id", gid},
              {"subject", r.text(0)},
              {"description", r.text(1)},
              {"owner", r.text(2)},
              {"members", mem},
              {"count", mem.size()},
              {"public", style >= 2},
              {"style", style},
              {"max", r.integer(4)}};
    g["pushEnabled"] = db_->query("SELECT 1 FROM push_ignored WHERE user=? AND gid=?", {forUser, gid}).empty();
    g["blocked"] = !db_->query("SELECT 1 FROM group_blocks WHERE user=? AND gid=?", {forUser, gid}).empty();
    return g;
}

void MessagingState::notifyMembers(Effects& fx, const std::string& gid, const std::string& except) {
    for (const auto& m : members(gid))
        if (m != except) fx.events.emplace_back(m, json{{"ev", "group.updated"}, {"group", groupJson(gid, m)}});
}

json MessagingState::handleGroup(const std::string& user, const std::string& op, const json& req, Effects& fx) {
    if (op == "groups.mine") {
        json list = json::array();
        for (const auto& r : db_->query("SELECT gid FROM members WHERE user=? ORDER BY rowid", {user}))
            list.push_back(groupJson(r.text(0), user));
        return {{"groups", list}};
    }
    if (op == "groups.public") {
        json list = json::array();
        for (const auto& r : db_->query("SELECT gid FROM chat_groups WHERE style>=2 ORDER BY created, gid"))
            list.push_back(groupJson(r.text(0), user));
        return {{"groups", list}};
    }
    if (op == "group.create") {
        std::string subject = textField(req, "subject", 256, true, false);
        std::string description = optText(req, "description", 2048);
        auto invitees = userList(req, "invitees", 500);
        std::string message = optText(req, "message", 1024);
        int64_t style = intField(req, "style", 0, 3);
        int64_t maxUsers = optInt(req, "max", 0, 5000, 0);
        if (maxUsers == 0) maxUsers = kDefaultMaxUsers;
        if (maxUsers < 2) fail(kBadRequest, "field 'max' is out of range");
        std::string gid;
        db_->transaction([&] {
            auto rows = db_->query("SELECT value FROM meta WHERE key='next_gid'");
            int64_t next = rows.empty() ? 100001 : rows[0].integer(0);
            gid = std::to_string(next);
            db_->exec("INSERT OR REPLACE INTO meta(key, value) VALUES('next_gid', ?)", {std::to_string(next + 1)});
            db_->exec("INSERT INTO chat_groups VALUES(?,?,?,?,?,?,?)",
                      {gid, subject, description, user, style, maxUsers, nowMs()});
            db_->exec("INSERT INTO members(gid, user) VALUES(?,?)", {gid, user});
            for (const auto& inv : invitees) {
                if (inv == user || !hasAccount(inv)) continue;
                db_->exec("INSERT OR REPLACE INTO invitations VALUES(?,?,?,?)", {gid, inv, user, message});
                fx.events.emplace_back(inv, json{{"ev", "group.invitation"},
                                                 {"gid", gid},
                                                 {"subject", subject},
                                                 {"inviter", user},
                                                 {"message", message}});
            }
        });
        fx.events.emplace_back(user, json{{"ev", "groups.changed"}});
        return {{"group", groupJson(gid, user)}};
    }

    std::string gid = groupIdField(req);
    requireGroup(gid);
    std::string own = owner(gid);
    auto subjectOf = [&] { return db_->query("SELECT subject FROM chat_groups WHERE gid=?", {gid}).at(0).text(0); };
    auto style = [&] { return db_->query("SELECT style FROM chat_groups WHERE gid=?", {gid}).at(0).integer(0); };
    auto isFull = [&] {
        auto maxUsers = db_->query("SELECT max_users FROM chat_groups WHERE gid=?", {gid}).at(0).integer(0);
        return int64_t(members(gid).size()) >= maxUsers;
    };
    auto addMember = [&](const std::string& who) {
        db_->exec("INSERT OR IGNORE INTO members(gid, user) VALUES(?,?)", {gid, who});
        db_->exec("DELETE FROM invitations WHERE gid=? AND user=?", {gid, who});
        db_->exec("DELETE FROM applications WHERE gid=? AND user=?", {gid, who});
    };

    if (op == "group.info") return {{"group", groupJson(gid, user)}};
    if (op == "group.join") {
        if (style() != 3) fail(kForbidden, "the group does not take members without approval");
        if (!isMember(gid, user)) {
            if (isFull()) fail(kForbidden, "the group is full");
            addMember(user);
            notifyMembers(fx, gid, user);
        }
        return {{"group", groupJson(gid, user)}};
    }
    if (op == "group.apply") {
        std::string message = optText(req, "message", 1024);
        if (style() != 2) fail(kForbidden, "the group takes no applications");
        if (isMember(gid, user)) fail(kConflict, "already a member");
        db_->exec("INSERT OR REPLACE INTO applications VALUES(?,?,?)", {gid, user, message});
        fx.events.emplace_back(own, json{{"ev", "group.application"},
                                         {"gid", gid},
                                         {"subject", subjectOf()},
                                         {"applicant", user},
                                         {"reason", message}});
        return json::object();
    }
    if (op == "group.acceptApplication" || op == "group.rejectApplication") {
        std::string applicant = userField(req, "user");
        if (user != own) fail(kForbidden, "only the owner decides on applications");
        if (db_->query("SELECT 1 FROM applications WHERE gid=? AND user=?", {gid, applicant}).empty())
            fail(kNotFound, "no such application");
        if (op == "group.acceptApplication") {
            if (isFull()) fail(kForbidden, "the group is full");
            addMember(applicant);
            fx.events.emplace_back(applicant,
                                   json{{"ev", "group.applicationAccepted"}, {"gid", gid}, {"subject", subjectOf()}});
            notifyMembers(fx, gid, applicant);
        } else {
            std::string reason = optText(req, "reason", 1024);
            db_->exec("DELETE FROM applications WHERE gid=? AND user=?", {gid, applicant});
            fx.events.emplace_back(applicant, json{{"ev", "group.applicationRejected"},
                                                   {"gid", gid},
                                                   {"subject", subjectOf()},
                                                   {"reason", reason}});
        }
        return {{"group", groupJson(gid, user)}};
    }
    if (op == "group.acceptInvitation" || op == "group.rejectInvitation") {
        auto rows = db_->query("SELECT inviter FROM invitations WHERE gid=? AND user=?", {gid, user});
        if (rows.empty()) fail(kNotFound, "no such invitation");
        if (op == "group.acceptInvitation") {
            if (isFull()) fail(kForbidden, "the group is full");
            addMember(user);
            notifyMembers(fx, gid, user);
            fx.events.emplace_back(user, json{{"ev", "groups.changed"}});
        } else {
            std::string reason = optText(req, "reason", 1024);
            db_->exec("DELETE FROM invitations WHERE gid=? AND user=?", {gid, user});
            fx.events.emplace_back(rows[0].text(0), json{{"ev", "group.invitationRejected"},
                                                         {"gid", gid},
                                                         {"invitee", user},
                                                         {"reason", reason}});
        }
        return {{"group", groupJson(gid, user)}};
    }
    if (op == "group.add") {
        auto users = userList(req, "users", 500);
        std::string message = optText(req, "message", 1024);
        if (!isMember(gid, user)) fail(kForbidden, "not a member of the group");
        if (user != own && style() != 1) fail(kForbidden, "only the owner may invite");
        db_->transaction([&] {
            for (const auto& inv : users) {
                if (isMember(gid, inv) || !hasAccount(inv)) continue;
                db_->exec("INSERT OR REPLACE INTO invitations VALUES(?,?,?,?)", {gid, inv, user, message});
                fx.events.emplace_back(inv, json{{"ev", "group.invitation"},
                                                 {"gid", gid},
                                                 {"subject", subjectOf()},
                                                 {"inviter", user},
                                                 {"message", message}});
            }
        });
        return {{"group", groupJson(gid, user)}};
    }
    if (op == "group.remove") {
        auto users = userList(req, "users", 500);
        if (user != own) fail(kForbidden, "only the owner removes members");
        if (std::find(users.begin(), users.end(), own) != users.end()) fail(kForbidden, "the owner cannot be removed");
        std::vector<std::string> removed;
        db_->transaction([&] {
            for (const auto& u : users)
                if (db_->exec("DELETE FROM members WHERE gid=? AND user=?", {gid, u}) > 0) removed.push_back(u);
        });
        json shell = groupJson(gid, "");
        for (const auto& u : removed)
            fx.events.emplace_back(u, json{{"ev", "group.left"}, {"group", shell}, {"reason", kReasonRemoved}});
        if (!removed.empty()) notifyMembers(fx, gid, user);
        return {{"group", groupJson(gid, user)}};
    }
    if (op == "group.leave") {
        if (!isMember(gid, user)) fail(kForbidden, "not a member of the group");
        if (user == own) fail(kForbidden, "the owner cannot leave; dissolve the group instead");
        json before = groupJson(gid, user);
        db_->exec("DELETE FROM members WHERE gid=? AND user=?", {gid, user});
        db_->exec("DELETE FROM group_blocks WHERE gid=? AND user=?", {gid, user});
        notifyMembers(fx, gid, user);
        return {{"group", before}};
    }
    if (op == "group.dissolve") {
        if (user != own) fail(kForbidden, "only the owner dissolves the group");
        json before = groupJson(gid, user);
        auto mem = members(gid);
        db_->transaction([&] {
            for (const char* t : {"members", "invitations", "applications", "group_blocks"})
                db_->exec(std::string("DELETE FROM ") + t + " WHERE gid=?", {gid});
            db_->exec("DELETE FROM chat_groups WHERE gid=?", {gid});
        });
        for (const auto& m : mem)
            if (m != user)
                fx.events.emplace_back(m, json{{"ev", "group.left"}, {"group", before}, {"reason", kReasonDissolved}});
        return {{"group", before}};
    }
    if (op == "group.block" || op == "group.unblock") {
        if (!isMember(gid, user)) fail(kForbidden, "not a member of the group");
        if (user == own && op == "group.block") fail(kForbidden, "the owner cannot block the group");
        if (op == "group.block")
            db_->exec("INSERT OR IGNORE INTO group_blocks VALUES(?,?)", {gid, user});
        else
            db_->exec("DELETE FROM group_blocks WHERE gid=? AND user=?", {gid, user});
        return {{"group", groupJson(gid, user)}};
    }
    if (op == "group.ignorePush") {
        bool ignore = boolField(req, "ignore");
        if (!isMember(gid, user)) fail(kForbidden, "not a member of the group");
        if (ignore)
            db_->exec("INSERT OR IGNORE INTO push_ignored VALUES(?,?)", {user, gid});
        else
            db_->exec("DELETE FROM push_ignored WHERE user=? AND gid=?", {user, gid});
        json list = json::array();
        for (const auto& r : db_->query("SELECT gid FROM push_ignored WHERE user=? ORDER BY gid", {user}))
            list.push_back(r.text(0));
        return {{"ignored", list}, {"group", groupJson(gid, user)}};
    }
    fail(kBadRequest, "unknown operation '" + op + "'");
}

// ---- contacts ---------------------------------------------------------------

json MessagingState::contactsOf(const std::string& user) {
    json list = json::array();
    for (const auto& r : db_->query("SELECT friend FROM friends WHERE user=? ORDER BY rowid", {user}))
        list.push_back({{"user", r.text(0)}, {"follow", 3}, {"pending", false}});
    for (const auto& r : db_->query("SELECT target FROM requests WHERE requester=? ORDER BY rowid", {user}))
        list.push_back({{"user", r.text(0)}, {"follow", 0}, {"pending", true}});
    return list;
}

json MessagingState::handleContact(const std::string& user, const std::string& op, const json& req, Effects& fx) {
    std::string other = userField(req, "user");
    auto friends = [&] { return !db_->query("SELECT 1 FROM friends WHERE user=? AND friend=?", {user, other}).empty(); };
    auto blocks = [&](const std::string& a, const std::string& b) {
        return !db_->query("SELECT 1 FROM blocks WHERE user=? AND blocked=?", {a, b}).empty();
    };
    if (op == "block") {
        if (other == user) fail(kBadRequest, "cannot block yourself");
        db_->exec("INSERT OR IGNORE INTO blocks VALUES(?,?)", {user, other});
        return json::object();
    }
    if (op == "unblock") {
        db_->exec("DELETE FROM blocks WHERE user=? AND blocked=?", {user, other});
        return json::object();
    }
    if (other == user) fail(kBadRequest, "that is yourself");
    if (!hasAccount(other)) fail(kNotFound, "no such user");
    if (op == "contact.request") {
        std::string message = optText(req, "message", 1024);
        if (friends()) fail(kConflict, "already a contact");
        db_->exec("INSERT OR REPLACE INTO requests VALUES(?,?,?)", {user, other, message});
        // A user who blocked the requester never hears of the request.
        if (!blocks(other, user))
            fx.events.emplace_back(other, json{{"ev", "friend.request"}, {"from", user}, {"message", message}});
        return json::object();
    }
    if (op == "contact.accept" || op == "contact.reject") {
        if (db_->query("SELECT 1 FROM requests WHERE requester=? AND target=?", {other, user}).empty())
            fail(kNotFound, "no such friend request");
        db_->transaction([&] {
            db_->exec("DELETE FROM requests WHERE (requester=? AND target=?) OR (requester=? AND target=?)",
                      {other, user, user, other});
            if (op == "contact.accept") {
                db_->exec("INSERT OR IGNORE INTO friends VALUES(?,?)", {user, other});
                db_->exec("INSERT OR IGNORE INTO friends VALUES(?,?)", {other, user});
            }
        });
        if (op == "contact.accept")
            fx.events.emplace_back(other, json{{"ev", "friend.accepted"}, {"user", user}});
        else
            fx.events.emplace_back(other, json{{"ev", "friend.rejected"},
                                               {"user", user},
                                               {"reason", optText(req, "reason", 1024)}});
        return json::object();
    }
    if (op == "contact.remove") {
        bool were = friends();
        db_->exec("DELETE FROM friends WHERE (user=? AND friend=?) OR (user=? AND friend=?)", {user, other, other, user});
        db_->exec("DELETE FROM requests WHERE (requester=? AND target=?) OR (requester=? AND target=?)",
                  {user, other, other, user});
        if (were) fx.events.emplace_back(other, json{{"ev", "friend.removed"}, {"user", user}});
        return json::object();
    }
    fail(kBadRequest, "unknown operation '" + op + "'");
}

// ---- messages ---------------------------------------------------------------

json MessagingState::sendMessage(const std::string& user, const json& req, Effects& fx) {
    const json& m = field(req, "message");
    if (!m.is_object()) fail(kBadRequest, "field 'message' must be an object");
    const json& idv = field(m, "id");
    if (!idv.is_string()) fail(kBadRequest, "field 'id' must be a text");
    std::string id = idv.get<std::string>();
    if (id.empty() || id.size() > 64 || !std::all_of(id.begin(), id.end(), [](unsigned char c) {
            return std::isalnum(c) || c == '-' || c == '_';
        }))
        fail(kBadRequest, "field 'id' is not a message id");
    bool group = boolField(m, "group");
    std::string to = group ? groupIdField(json{{"gid", field(m, "to")}}) : userField(m, "to");

    // A message already taken (a resend after a lost answer) is not stored
    // twice; recipients who have not acknowledged it yet get it again (the
    // server delivers it once per session, the client keeps it once).
    auto dup = db_->query("SELECT stamp, seq, body FROM messages WHERE sender=? AND msgid=?", {user, id});
    if (!dup.empty()) {
        int64_t seq = dup[0].integer(1);
        json stored = json::parse(dup[0].text(2), nullptr, false);
        if (stored.is_object()) {
            stored["seq"] = seq;
            for (const auto& r : db_->query("SELECT user FROM offline WHERE seq=? ORDER BY user", {seq}))
                fx.events.emplace_back(r.text(0), json{{"ev", "message"}, {"message", stored}});
        }
        return {{"timestamp", dup[0].integer(0)}};
    }

    std::vector<std::string> keys;
    auto fileKey = [&](const json& b, const char* name, bool required) -> std::string {
        auto it = b.find(name);
        if (it == b.end() || it->is_null()) {
            if (required) fail(kBadRequest, std::string("missing field '") + name + "'");
            return {};
        }
        if (!it->is_string() || !validFileKey(it->get<std::string>()))
            fail(kBadRequest, std::string("field '") + name + "' is not a file key");
        std::string k = it->get<std::string>();
        if (db_->query("SELECT 1 FROM files WHERE key=? AND owner=?", {k, user}).empty())
            fail(kNotFound, "no such file");
        keys.push_back(k);
        return k;
    };
    auto fileName = [&](const json& b) {
        std::string n = textField(b, "name", 128, false, false);
        if (!validFileName(n)) fail(kBadRequest, "bad file name");
        return n;
    };

    const json& bodies = field(m, "bodies");
    if (!bodies.is_array() || bodies.empty() || bodies.size() > 8) fail(kBadRequest, "field 'bodies' must hold 1 to 8 bodies");
    json outBodies = json::array();
    for (const auto& b : bodies) {
        if (!b.is_object()) fail(kBadRequest, "a body must be an object");
        std::string type = textField(b, "type", 16, false, false);
        json o = {{"type", type}};
        if (type == "text") {
            o["text"] = textField(b, "text", 65536);
        } else if (type == "image" || type == "video") {
            o["key"] = fileKey(b, "key", true);
            std::string thumb = fileKey(b, "thumbKey", false);
            if (!thumb.empty()) o["thumbKey"] = thumb;
            o["name"] = fileName(b);
            o["width"] = realField(b, "width", 0, 100000);
            o["height"] = realField(b, "height", 0, 100000);
            o["thumbWidth"] = b.contains("thumbWidth") ? realField(b, "thumbWidth", 0, 100000) : 0.0;
            o["thumbHeight"] = b.contains("thumbHeight") ? realField(b, "thumbHeight", 0, 100000) : 0.0;
            if (type == "video") o["duration"] = optInt(b, "duration", 0, 86400, 0);
        } else if (type == "location") {
            o["lat"] = realField(b, "lat", -90, 90);
            o["lon"] = realField(b, "lon", -180, 180);
            o["address"] = optText(b, "address", 1024);
        } else if (type == "voice") {
            o["key"] = fileKey(b, "key", true);
            o["name"] = fileName(b);
            o["duration"] = intField(b, "duration", 0, 3600);
        } else {
            fail(kBadRequest, "unknown body type '" + type + "'");
        }
        outBodies.push_back(o);
    }
    json out = {{"id", id}, {"from", user}, {"to", to}, {"group", group}, {"bodies", outBodies}};
    if (auto it = m.find("ext"); it != m.end() && !it->is_null()) {
        if (!it->is_object()) fail(kBadRequest, "field 'ext' must be an object");
        if (dump(*it).size() > 16384) fail(kBadRequest, "field 'ext' is too large");
        out["ext"] = *it;
    }

    std::vector<std::string> recipients;
    if (group) {
        requireGroup(to);
        if (!isMember(to, user)) fail(kForbidden, "not a member of the group");
        for (const auto& mem : members(to))
            if (mem != user && db_->query("SELECT 1 FROM group_blocks WHERE gid=? AND user=?", {to, mem}).empty())
                recipients.push_back(mem);
    } else {
        if (to == user) fail(kBadRequest, "cannot send to yourself");
        if (!hasAccount(to)) fail(kNotFound, "no such user");
        if (db_->query("SELECT 1 FROM blocks WHERE user=? AND blocked=?", {to, user}).empty()) recipients.push_back(to);
    }

    int64_t stamp = std::max(nowMs(), lastStamp_ + 1);
    lastStamp_ = stamp;
    out["timestamp"] = stamp;
    int64_t seq = 0;
    db_->transaction([&] {
        db_->exec("INSERT INTO messages(sender, msgid, body, stamp) VALUES(?,?,?,?)", {user, id, dump(out), stamp});
        seq = db_->lastInsertId();
        for (const auto& r : recipients) {
            db_->exec("INSERT OR IGNORE INTO offline VALUES(?,?)", {r, seq});
            for (const auto& k : keys) db_->exec("INSERT OR IGNORE INTO file_access VALUES(?,?)", {k, r});
        }
    });
    out["seq"] = seq;
    for (const auto& r : recipients) fx.events.emplace_back(r, json{{"ev", "message"}, {"message", out}});
    return {{"timestamp", stamp}};
}

json MessagingState::pushOptions(const std::string& user) {
    auto rows = db_->query("SELECT nick, style, quiet, start_h, end_h FROM push WHERE user=?", {user});
    if (rows.empty()) return {{"nick", ""}, {"style", 0}, {"noDisturb", false}, {"start", -1}, {"end", -1}};
    const auto& r = rows[0];
    return {{"nick", r.text(0)}, {"style", r.integer(1)}, {"noDisturb", r.integer(2) != 0}, {"start", r.integer(3)},
            {"end", r.integer(4)}};
}

// ---- dispatch ---------------------------------------------------------------

json MessagingState::handle(const std::string& user, const std::string& op, const json& req,
                            const std::string& binary, std::string& outBinary, Effects& fx) {
    if (op == "register") {
        std::string name = userField(req, "user");
        std::string password = textField(req, "password", 128, false, false);
        if (hasAccount(name)) fail(kUserExists, "user already exists");
        createAccount(name, password);
        return json::object();
    }
    if (op == "login") {
        std::string name = textField(req, "user", 64, false, false);
        std::string password = textField(req, "password", 128, false, false);
        std::string appKey = textField(req, "appKey", 256, false, false);
        std::string nick = optText(req, "nick", 64);
        auto rows = db_->query("SELECT password FROM accounts WHERE user=?", {name});
        if (rows.empty() || rows[0].text(0) != password) fail(kWrongCredentials, "wrong user name or password");
        if (!nick.empty()) {
            json p = pushOptions(name);
            db_->exec("INSERT OR REPLACE INTO push VALUES(?,?,?,?,?,?)",
                      {name, nick, p["style"].get<int64_t>(), int64_t(p["noDisturb"].get<bool>()),
                       p["start"].get<int64_t>(), p["end"].get<int64_t>()});
        }
        fx.signedInUser = name;
        return {{"user", name}};
    }
    if (user.empty()) fail(kNotSignedIn, "not signed in");

    if (op == "logout") {
        fx.signedOut = true;
        return json::object();
    }
    if (op == "contacts") return {{"contacts", contactsOf(user)}};
    if (op == "blocked") {
        json list = json::array();
        for (const auto& r : db_->query("SELECT blocked FROM blocks WHERE user=? ORDER BY rowid", {user}))
            list.push_back(r.text(0));
        return {{"users", list}};
    }
    if (op.rfind("contact.", 0) == 0 || op == "block" || op == "unblock") return handleContact(user, op, req, fx);
    if (op.rfind("group", 0) == 0) return handleGroup(user, op, req, fx);
    if (op == "message.send") return sendMessage(user, req, fx);
    if (op == "message.ack") {
        const json& seqs = field(req, "seqs");
        if (!seqs.is_array() || seqs.size() > 10000) fail(kBadRequest, "field 'seqs' must be a list of at most 10000");
        std::vector<int64_t> list;
        for (const auto& v : seqs) {
            if (!v.is_number_integer()) fail(kBadRequest, "field 'seqs' must hold whole numbers");
            list.push_back(v.is_number_unsigned() ? int64_t(std::min<uint64_t>(v.get<uint64_t>(), INT64_MAX))
                                                  : v.get<int64_t>());
        }
        acknowledge(user, list);
        fx.acknowledged = std::move(list);
        return json::object();
    }
    if (op == "file.put") {
        std::string name = textField(req, "name", 128, false, false);
        if (!validFileName(name)) fail(kBadRequest, "bad file name");
        if (binary.empty()) fail(kBadRequest, "the file is empty");
        std::string key = randomKey();
        fs::path tmp = dataDir_ / "files" / (key + ".part");
        {
            std::ofstream f(tmp, std::ios::binary);
            f.write(binary.data(), std::streamsize(binary.size()));
            if (!f) fail(kServerError, "cannot store the file");
        }
        fs::rename(tmp, dataDir_ / "files" / key);
        db_->exec("INSERT INTO files VALUES(?,?,?,?)", {key, user, name, int64_t(binary.size())});
        return {{"key", key}};
    }
    if (op == "file.get") {
        const json& kv = field(req, "key");
        if (!kv.is_string() || !validFileKey(kv.get<std::string>())) fail(kBadRequest, "field 'key' is not a file key");
        std::string key = kv.get<std::string>();
        auto rows = db_->query("SELECT owner FROM files WHERE key=?", {key});
        if (rows.empty()) fail(kNotFound, "no such file");
        if (rows[0].text(0) != user && db_->query("SELECT 1 FROM file_access WHERE key=? AND user=?", {key, user}).empty())
            fail(kForbidden, "the file is not yours");
        std::ifstream f(dataDir_ / "files" / key, std::ios::binary);
        if (!f) fail(kNotFound, "the file is gone");
        outBinary.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
        return {{"size", outBinary.size()}};
    }
    if (op == "push.get") return {{"options", pushOptions(user)}};
    if (op == "push.set") {
        const json& o = field(req, "options");
        if (!o.is_object()) fail(kBadRequest, "field 'options' must be an object");
        std::string nick = optText(o, "nick", 64, pushOptions(user)["nick"].get<std::string>());
        int64_t style = intField(o, "style", 0, 1);
        bool quiet = boolField(o, "noDisturb");
        int64_t start = intField(o, "start", -1, 24);
        int64_t end = intField(o, "end", -1, 24);
        db_->exec("INSERT OR REPLACE INTO push VALUES(?,?,?,?,?,?)", {user, nick, style, int64_t(quiet), start, end});
        return {{"options", pushOptions(user)}};
    }
    if (op == "device.bind") {
        std::string token = textField(req, "token", 512, false, false);
        if (!std::all_of(token.begin(), token.end(), [](unsigned char c) { return std::isxdigit(c); }))
            fail(kBadRequest, "field 'token' must be hexadecimal");
        db_->exec("INSERT OR REPLACE INTO devices VALUES(?,?)", {user, token});
        return json::object();
    }
    if (op == "log.upload") {
        if (binary.empty()) fail(kBadRequest, "the log is empty");
        if (binary.size() > (8u << 20)) fail(kTooLarge, "the log is too large");
        std::ofstream f(dataDir_ / "logs" / (user + "-" + std::to_string(nowMs()) + ".log"), std::ios::binary);
        f.write(binary.data(), std::streamsize(binary.size()));
        return json::object();
    }
    fail(kBadRequest, "unknown operation '" + op + "'");
}

void MessagingState::keepForLater(const std::string& user, const json& event) {
    std::string ev = event.value("ev", "");
    if (ev == "message") return;  // already in the inbox
    // Open friend requests are re-sent at each sign-in from their own table;
    // list refreshes are fetched anyway at sign-in.
    if (ev == "friend.request" || ev == "groups.changed" || ev == "group.updated" || ev == "kicked" ||
        ev == "removed")
        return;
    db_->exec("INSERT INTO pending(user, event) VALUES(?,?)", {user, dump(event)});
}

std::vector<json> MessagingState::takePending(const std::string& user) {
    std::vector<json> out;
    for (const auto& r : db_->query(
             "SELECT requester, message FROM requests WHERE target=? AND requester NOT IN "
             "(SELECT blocked FROM blocks WHERE user=?) ORDER BY rowid",
             {user, user}))
        out.push_back({{"ev", "friend.request"}, {"from", r.text(0)}, {"message", r.text(1)}});
    db_->transaction([&] {
        for (const auto& r : db_->query("SELECT event FROM pending WHERE user=? ORDER BY id", {user})) {
            json e = json::parse(r.text(0), nullptr, false);
            if (!e.is_discarded()) out.push_back(std::move(e));
        }
        db_->exec("DELETE FROM pending WHERE user=?", {user});
    });
    // In batches, so that a long absence never makes a frame beyond what a
    // client reads.
    constexpr size_t kBatch = 200;
    json messages = json::array();
    for (const auto& r : db_->query(
             "SELECT m.body, m.seq FROM offline o JOIN messages m ON m.seq=o.seq WHERE o.user=? ORDER BY o.seq", {user})) {
        json m = json::parse(r.text(0), nullptr, false);
        if (!m.is_object()) continue;
        m["seq"] = r.integer(1);
        messages.push_back(std::move(m));
        if (messages.size() == kBatch) {
            out.push_back({{"ev", "offline"}, {"messages", std::move(messages)}});
            messages = json::array();
        }
    }
    if (!messages.empty()) out.push_back({{"ev", "offline"}, {"messages", messages}});
    return out;
}

void MessagingState::acknowledge(const std::string& user, const std::vector<int64_t>& seqs) {
    if (seqs.empty()) return;
    db_->transaction([&] {
        for (int64_t seq : seqs) db_->exec("DELETE FROM offline WHERE user=? AND seq=?", {user, seq});
    });
}

}  // namespace sim::messaging
