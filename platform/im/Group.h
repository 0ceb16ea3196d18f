#pragma once
// A group record: one shared record per group id, updated in place by the
// library when the service reports news of the group.

#include <memory>
#include <string>
#include <vector>

namespace im {

// Who may join and invite: 0 private, owner invites; 1 private, members invite;
// 2 public, joining needs the owner's approval; 3 public, anyone joins.
enum class GroupStyle { PrivateOwnerInvites = 0, PrivateMembersInvite = 1, PublicNeedsApproval = 2, PublicOpenJoin = 3 };

struct GroupStyleSetting {
    GroupStyle style = GroupStyle::PrivateOwnerInvites;
    int maxUsersCount = 0;  // 0: the service's default (200)
};

class Group;
using GroupPtr = std::shared_ptr<Group>;

class Group {
public:
    // A record carrying only the id (the other fields empty).
    static GroupPtr fromId(const std::string& groupId);

    std::string groupId() const;
    std::string subject() const;
    std::string description() const;
    std::string owner() const;
    std::vector<std::string> occupants() const;  // owner included, in the service's order
    int occupantsCount() const;
    bool isPublic() const;
    GroupStyleSetting styleSetting() const;
    bool isPushNotificationEnabled() const;
    bool isBlocked() const;

    struct Fields {
        std::string id, subject, description, owner;
        std::vector<std::string> occupants;
        int count = 0;
        bool isPublic = false;
        GroupStyleSetting setting;
        bool pushEnabled = true;
        bool blocked = false;
    };
    // Library side.
    Fields fields() const;
    void setFields(const Fields& f);

private:
    Fields f_;
};

}  // namespace im
