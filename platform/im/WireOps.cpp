/*
 * Gives each operation its wire name through one table indexed by the value of Op. opName looks
 * the name up, wireRequest stamps it on a request and requestOps lists them all. A compile-time
 * check ties the table to the enum, so a new operation needs an enumerator before Count and a row
 * at the same position.
 */
#include "platform/im/WireOps.h"

#include <iterator>

#include <nlohmann/json.hpp>

namespace im {

namespace {

// The op column serves only the order check; lookups go by position.
struct OpRow {
    Op op;
    const char* name;
};

// In the order of Op: opName indexes it.
constexpr OpRow kOps[] = {
    {Op::Login, "login"},
    {Op::Logout, "logout"},
    {Op::Register, "register"},
    {Op::PushGet, "push.get"},
    {Op::PushSet, "push.set"},
    {Op::DeviceBind, "device.bind"},
    {Op::LogUpload, "log.upload"},
    {Op::Contacts, "contacts"},
    {Op::ContactRequest, "contact.request"},
    {Op::ContactAccept, "contact.accept"},
    {Op::ContactReject, "contact.reject"},
    {Op::ContactRemove, "contact.remove"},
    {Op::Blocked, "blocked"},
    {Op::Block, "block"},
    {Op::Unblock, "unblock"},
    {Op::MessageSend, "message.send"},
    {Op::MessageAck, "message.ack"},
    {Op::FilePut, "file.put"},
    {Op::FileGet, "file.get"},
    {Op::GroupsMine, "groups.mine"},
    {Op::GroupsPublic, "groups.public"},
    {Op::GroupInfo, "group.info"},
    {Op::GroupCreate, "group.create"},
    {Op::GroupJoin, "group.join"},
    {Op::GroupApply, "group.apply"},
    {Op::GroupAcceptApplication, "group.acceptApplication"},
    {Op::GroupRejectApplication, "group.rejectApplication"},
    {Op::GroupAcceptInvitation, "group.acceptInvitation"},
    {Op::GroupRejectInvitation, "group.rejectInvitation"},
    {Op::GroupAdd, "group.add"},
    {Op::GroupRemove, "group.remove"},
    {Op::GroupLeave, "group.leave"},
    {Op::GroupDissolve, "group.dissolve"},
    {Op::GroupBlock, "group.block"},
    {Op::GroupUnblock, "group.unblock"},
    {Op::GroupIgnorePush, "group.ignorePush"},
};

// The loop catches misplaced rows and the size test missing ones: swapping the first two fails at
// i = 0, while dropping the last row passes the loop and fails the count.
constexpr bool rowsInOrder() {
    for (size_t i = 0; i < std::size(kOps); ++i)
        if (kOps[i].op != Op(i)) return false;
    return std::size(kOps) == size_t(Op::Count);
}
static_assert(rowsInOrder(), "one row per Op, in the order of the enum");

}  // namespace

// Op::Count is no operation and would index past the end.
const char* opName(Op op) { return kOps[size_t(op)].name; }

// The fields must be an object or null, which becomes an object here; other JSON types throw. An
// "op" already present is overwritten.
nlohmann::json wireRequest(Op op, nlohmann::json fields) {
    fields["op"] = opName(op);
    return fields;
}

std::vector<std::string> requestOps() {
    std::vector<std::string> out;
    for (const auto& row : kOps) out.push_back(row.name);
    return out;
}

}  // namespace im
