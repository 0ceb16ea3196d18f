#pragma once
// The client's groups: the user's groups as the store keeps them, the live
// Group records (one per id while anyone holds it, updated in place), and the
// group operations. A group's answer updates the store and the record before
// the caller's completion runs.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/im/Client.h"
#include "platform/im/WeakIndex.h"
#include "platform/im/WireOps.h"

namespace im::detail {

class ClientImpl;

class Groups {
public:
    explicit Groups(ClientImpl& d) : d_(d) {}

    // The local side.
    std::vector<GroupPtr> groups();
    std::vector<std::string> ignoredGroupIds() const;
    // The live record of a group as the server describes it, updated.
    GroupPtr groupFromJson(const nlohmann::json& g);
    void storeMyGroups(const nlohmann::json& list);
    // Saves a group's description; `mine` adds it to the user's groups.
    void storeGroup(const nlohmann::json& g, bool mine);
    void forgetGroup(const std::string& id);
    // Fetches the user's groups and stores them (an error keeps the old
    // list); then, the client still there, the listeners hear of the local
    // list (and the error), each after `first` when given.
    void refreshMine(std::function<void(ChatDelegate&)> first = nullptr);
    void notifyListUpdated(std::vector<GroupPtr> groups, OptError err);
    void notifyUpdated(const GroupPtr& group);

    // The operations.
    void fetchMyGroups(Client::GroupsCompletion completion, kit::DispatchQueue* queue);
    void fetchPublicGroups(Client::GroupsCompletion completion, kit::DispatchQueue* queue);
    void fetchGroupInfo(const std::string& groupId, Client::GroupCompletion completion, kit::DispatchQueue* queue);
    void createGroup(const std::string& subject, const std::string& description,
                     const std::vector<std::string>& invitees, const std::string& welcomeMessage,
                     GroupStyleSetting setting, Client::GroupCompletion completion, kit::DispatchQueue* queue);
    void joinPublicGroup(const std::string& groupId, Client::GroupCompletion completion, kit::DispatchQueue* queue);
    void applyJoinPublicGroup(const std::string& groupId, const std::string& groupName, const std::string& message,
                              Client::GroupCompletion completion, kit::DispatchQueue* queue);
    OptError acceptJoinApplication(const std::string& groupId, const std::string& applicant);
    OptError rejectJoinApplication(const std::string& groupId, const std::string& applicant, const std::string& reason);
    std::pair<GroupPtr, OptError> acceptInvitation(const std::string& groupId);
    OptError rejectInvitation(const std::string& groupId, const std::string& inviter, const std::string& reason);
    std::pair<GroupPtr, OptError> addOccupants(const std::vector<std::string>& users, const std::string& groupId,
                                               const std::string& welcomeMessage);
    void removeOccupants(const std::vector<std::string>& users, const std::string& groupId,
                         Client::GroupCompletion completion, kit::DispatchQueue* queue);
    void leave(Op op, const std::string& groupId, GroupLeaveReason reason, Client::LeaveCompletion completion,
               kit::DispatchQueue* queue);
    void setBlocked(const std::string& groupId, bool blocked, Client::GroupCompletion completion,
                    kit::DispatchQueue* queue);
    void ignorePush(const std::string& groupId, bool ignore,
                    std::function<void(std::vector<std::string>, OptError)> completion, kit::DispatchQueue* queue);

private:
    using After = std::function<void(Groups&, const nlohmann::json& body)>;
    // Sends a group operation whose answer carries the group: the record is
    // updated, `after` runs (the client still there), then the completion.
    void groupCall(Op op, nlohmann::json req, Client::GroupCompletion completion, kit::DispatchQueue* queue,
                   After after = nullptr);
    // The group of an answer saved and its record updated.
    GroupPtr storeAnswered(const nlohmann::json& body, bool mine);

    ClientImpl& d_;
    WeakIndex<std::string, Group> liveGroups_;  // the client's lock
};

}  // namespace im::detail
