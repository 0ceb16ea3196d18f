#pragma once
// The messaging server's operations: one handler per op name, and the table
// that names them with what is checked before a handler runs (signed in; the
// group named by "gid" exists). A handler reads and checks its own fields
// (RequestFields.h) before it changes anything, and throws OpFailure for a
// refusal; what it causes besides its reply goes into Effects.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/messaging/MessagingEvents.h"
#include "sim/messaging/MessagingStore.h"

namespace sim::messaging {

// One request as a handler sees it.
struct Call {
    const std::string& user;  // empty before sign-in
    const nlohmann::json& req;
    const std::string& binary;
    std::string& outBinary;
    Effects& fx;
    const GroupRow* group = nullptr;  // for ops on one group: the group named by "gid"
};

class Ops {
public:
    Ops(MessagingStore& store, std::filesystem::path dataDir, std::function<int64_t()> clockMs);

    // Accounts, sign-in, push options, devices, logs (OpsAccount.cpp).
    nlohmann::json registerAccount(Call& c);
    nlohmann::json login(Call& c);
    nlohmann::json logout(Call& c);
    nlohmann::json pushGet(Call& c);
    nlohmann::json pushSet(Call& c);
    nlohmann::json deviceBind(Call& c);
    nlohmann::json logUpload(Call& c);
    // The logs the user uploaded, oldest first.
    std::vector<std::string> uploadedLogs(const std::string& user);
    bool createAccount(const std::string& user, const std::string& password);

    // Contacts, friend requests, block lists (OpsContacts.cpp).
    nlohmann::json contacts(Call& c);
    nlohmann::json blocked(Call& c);
    nlohmann::json contactRequest(Call& c);
    nlohmann::json contactAccept(Call& c);
    nlohmann::json contactReject(Call& c);
    nlohmann::json contactRemove(Call& c);
    nlohmann::json block(Call& c);
    nlohmann::json unblock(Call& c);

    // Groups (OpsGroups.cpp).
    nlohmann::json groupsMine(Call& c);
    nlohmann::json groupsPublic(Call& c);
    nlohmann::json groupCreate(Call& c);
    nlohmann::json groupInfo(Call& c);
    nlohmann::json groupJoin(Call& c);
    nlohmann::json groupApply(Call& c);
    nlohmann::json groupAcceptApplication(Call& c);
    nlohmann::json groupRejectApplication(Call& c);
    nlohmann::json groupAcceptInvitation(Call& c);
    nlohmann::json groupRejectInvitation(Call& c);
    nlohmann::json groupAdd(Call& c);
    nlohmann::json groupRemove(Call& c);
    nlohmann::json groupLeave(Call& c);
    nlohmann::json groupDissolve(Call& c);
    nlohmann::json groupBlock(Call& c);
    nlohmann::json groupUnblock(Call& c);
    nlohmann::json groupIgnorePush(Call& c);
    // The group "gid" names; 404 when there is none.
    GroupRow groupNamed(const nlohmann::json& req);

    // Messages and their files (OpsMessages.cpp).
    nlohmann::json messageSend(Call& c);
    nlohmann::json messageAck(Call& c);
    nlohmann::json filePut(Call& c);
    nlohmann::json fileGet(Call& c);

private:
    int64_t nowMs() const;
    nlohmann::json pushOptions(const std::string& user);
    nlohmann::json groupJson(const std::string& gid, const std::string& forUser);
    nlohmann::json groupReply(Call& c) { return {{"group", groupJson(c.group->gid, c.user)}}; }
    void notifyMembers(Effects& fx, const std::string& gid, const std::string& except);
    void inviteAll(Call& c, const GroupRow& g, const std::vector<std::string>& users, const std::string& message);
    bool isFull(const GroupRow& g);
    void requireMember(Call& c);
    std::string applicant(Call& c);
    std::string inviterOf(Call& c);
    std::string otherUser(Call& c);
    nlohmann::json resend(Call& c, const StoredMessage& stored);
    nlohmann::json messageBody(Call& c, const nlohmann::json& b, std::vector<std::string>& keys);
    std::string ownedFileKey(Call& c, const nlohmann::json& b, const char* name, bool required,
                             std::vector<std::string>& keys);
    std::vector<std::string> recipients(Call& c, const std::string& to, bool group);

    MessagingStore& store_;
    std::filesystem::path dataDir_;
    std::function<int64_t()> clockMs_;
    int64_t lastStamp_ = 0;
};

// What is checked before an op's handler runs.
enum class Needs {
    Nothing,  // register, login
    SignIn,
    Group,    // signed in, and "gid" names a group (Call::group)
};

struct OpEntry {
    std::string_view name;
    Needs needs;
    nlohmann::json (Ops::*run)(Call&);
};

std::span<const OpEntry> opTable();
const OpEntry* findOp(std::string_view name);
// Every op name the server handles, in the table's order.
std::vector<std::string_view> handledOps();

}  // namespace sim::messaging
