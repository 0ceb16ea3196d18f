#pragma once
// The requests the client sends, one name per operation. Every request goes
// out through Op (the session's request and call take nothing else), so
// requestOps() is the whole list the client can send: a check pairs it with a
// server's table of operations.

#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace im {

enum class Op {
    // Session.
    Login,
    Logout,
    Register,
    PushGet,
    PushSet,
    DeviceBind,
    LogUpload,
    // Contacts.
    Contacts,
    ContactRequest,
    ContactAccept,
    ContactReject,
    ContactRemove,
    Blocked,
    Block,
    Unblock,
    // Messages and their files.
    MessageSend,
    MessageAck,
    FilePut,
    FileGet,
    // Groups.
    GroupsMine,
    GroupsPublic,
    GroupInfo,
    GroupCreate,
    GroupJoin,
    GroupApply,
    GroupAcceptApplication,
    GroupRejectApplication,
    GroupAcceptInvitation,
    GroupRejectInvitation,
    GroupAdd,
    GroupRemove,
    GroupLeave,
    GroupDissolve,
    GroupBlock,
    GroupUnblock,
    GroupIgnorePush,
    Count
};

// The operation's name on the wire ("group.create").
const char* opName(Op op);
// The request as it goes out: the fields with the operation's name under "op".
nlohmann::json wireRequest(Op op, nlohmann::json fields);
// Every operation the client sends, by wire name, in the order of Op.
std::vector<std::string> requestOps();

}  // namespace im
