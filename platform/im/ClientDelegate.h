#pragma once
// Events of the messaging library. A delegate added with no queue gets its
// events on the main queue; every method has an empty default body.

#include <optional>
#include <string>
#include <vector>

#include "platform/im/Conversation.h"
#include "platform/im/Error.h"
#include "platform/im/Group.h"
#include "platform/im/Message.h"
#include "platform/kit/runtime/Value.h"

namespace im {

// Why the user is no longer in a group. leftGroup is raised for Removed and
// Dissolved only: whoever leaves or dissolves learns it from its own answer.
enum class GroupLeaveReason { LeftByUser = 0, Removed = 1, Dissolved = 2 };

class ChatDelegate {
public:
    virtual ~ChatDelegate() = default;

    // Messages.
    virtual void messageReceived(const MessagePtr&) {}
    virtual void messageSent(const MessagePtr&, const OptError&) {}
    virtual void attachmentStateChanged(const MessagePtr&, const OptError&) {}
    virtual void attachmentProgress(const MessagePtr&, double /*progress 0..1*/) {}
    virtual void unreadCountChanged() {}
    virtual void conversationListChanged(const std::vector<ConversationPtr>&) {}
    virtual void offlineMessagesWillArrive() {}
    virtual void offlineMessagesReceived(const std::vector<MessagePtr>&) {}

    // Contacts.
    virtual void friendRequestReceived(const std::string& /*user*/, const std::optional<std::string>& /*message*/) {}
    virtual void friendRequestAccepted(const std::string& /*user*/) {}
    virtual void friendRequestRejected(const std::string& /*user*/) {}
    virtual void contactRemovedYou(const std::string& /*user*/) {}
    virtual void contactListChanged() {}

    // Groups.
    virtual void groupListUpdated(const std::vector<GroupPtr>&, const OptError&) {}
    virtual void groupUpdated(const GroupPtr&, const OptError&) {}
    virtual void leftGroup(const GroupPtr&, GroupLeaveReason, const OptError&) {}
    virtual void groupInvitationReceived(const std::string& /*groupId*/, const std::string& /*inviter*/,
                                         const std::optional<std::string>& /*message*/) {}
    virtual void groupInvitationRejected(const std::string& /*groupId*/, const std::string& /*invitee*/,
                                         const std::string& /*reason*/) {}
    virtual void joinApplicationReceived(const std::string& /*groupId*/, const std::string& /*groupName*/,
                                         const std::string& /*applicant*/, const std::string& /*reason*/,
                                         const OptError&) {}
    virtual void joinApplicationAccepted(const std::string& /*groupId*/, const std::string& /*groupName*/) {}
    virtual void joinApplicationRejected(const std::string& /*groupId*/, const std::string& /*groupName*/,
                                         const std::string& /*reason*/) {}
    virtual void ignoredGroupsChanged(const std::vector<std::string>& /*groupIds*/, const OptError&) {}

    // Session. signInResult follows each successful sign-in, and a failed
    // automatic sign-in while reconnecting when the service refuses the account.
    // sessionEnded follows every end of a signed-in session (signing out, signing
    // in as another user, the server ending it), also one that was reconnecting;
    // what its reconnection would still have told (willReconnect, reconnected, a
    // refused automatic sign-in) is not heard after it.
    virtual void signInResult(const std::optional<kit::Dictionary>&, const OptError&) {}
    virtual void signedInOnAnotherDevice() {}
    virtual void removedFromServer() {}
    virtual void sessionEnded() {}
    virtual void deviceBound(const OptError&) {}
    virtual void willReconnect() {}
    virtual void reconnected(const OptError&) {}
};

class DeviceDelegate {
public:
    virtual ~DeviceDelegate() = default;
    virtual void recordingInterrupted() {}
    virtual void proximityChanged(bool /*isCloseToUser*/) {}
};

}  // namespace im
