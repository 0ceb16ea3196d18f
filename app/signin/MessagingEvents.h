#pragma once
// What the application does on each event of the messaging library, for the
// whole life of the process: friend requests, group invitations and
// applications become rows of the request list; refusals, removals and
// failures show alerts; a new message plays the sound (at most once in 3 s)
// and, while the application is not active, schedules a local notification;
// the conversation tab and the application icon carry the badges; the
// connection's reconnection shows its overlay and hint (the overlay goes when
// the session ends, whichever way it ends); and the three ways out
// of the messaging service (a failed sign-in the user gives up on, the account
// used elsewhere, the account removed) end in the log-in form through
// "loginStateChange". Whatever covers the tabs then (a picture viewer, a
// picker, a call, a video, an action sheet, an alert) belongs to the session
// that ended: it closes, and the form comes up once.
//
// It is the application delegate's messaging half: the delegate makes it at
// launch, registers it with the library (events on the main queue) and keeps
// it. It never calls the platform SDK. Main thread only.

#include <memory>
#include <string>

#include "platform/im/ClientDelegate.h"
#include "platform/kit/runtime/NotificationCenter.h"
#include "platform/kit/ui/AlertView.h"

class AppDelegate;

class MessagingEvents : public im::ChatDelegate,
                        public kit::AlertViewDelegate,
                        public std::enable_shared_from_this<MessagingEvents> {
public:
    static constexpr double kSoundInterval = 3;
    static constexpr int kTagSignInFailed = 99;
    static constexpr int kTagOtherDevice = 100;
    static constexpr int kTagRemoved = 101;

    // Observes "loginStateChange" and "setupUntreatedApplyCount" until it goes.
    static std::shared_ptr<MessagingEvents> create(AppDelegate& app);
    ~MessagingEvents() override;

    // Whether a message of this group may raise a notice: not an ignored group,
    // and not inside the do-not-disturb hours.
    bool needShowNotification(const std::string& groupId) const;
    void playSoundAndVibration();
    void showNotificationWithMessage(const im::MessagePtr& message);
    void setupUnreadMessageCount();
    void setupUntreatedApplyCount();
    void loginStateChange(const kit::Notification& notification);

    // ---- the library's events
    void friendRequestReceived(const std::string& user, const std::optional<std::string>& message) override;
    void contactRemovedYou(const std::string& user) override;
    void friendRequestRejected(const std::string& user) override;
    void groupInvitationReceived(const std::string& groupId, const std::string& inviter,
                                 const std::optional<std::string>& message) override;
    void joinApplicationReceived(const std::string& groupId, const std::string& groupName,
                                 const std::string& applicant, const std::string& reason,
                                 const im::OptError& error) override;
    void joinApplicationRejected(const std::string& groupId, const std::string& groupName,
                                 const std::string& reason) override;
    void leftGroup(const im::GroupPtr& group, im::GroupLeaveReason reason, const im::OptError& error) override;
    void groupInvitationRejected(const std::string& groupId, const std::string& invitee,
                                 const std::string& reason) override;
    void joinApplicationAccepted(const std::string& groupId, const std::string& groupName) override;
    void conversationListChanged(const std::vector<im::ConversationPtr>& conversations) override;
    void unreadCountChanged() override { setupUnreadMessageCount(); }
    void offlineMessagesReceived(const std::vector<im::MessagePtr>&) override { setupUnreadMessageCount(); }
    void messageReceived(const im::MessagePtr& message) override;
    void signInResult(const std::optional<kit::Dictionary>& info, const im::OptError& error) override;
    void signedInOnAnotherDevice() override;
    void removedFromServer() override;
    void deviceBound(const im::OptError& error) override;
    void willReconnect() override;
    void reconnected(const im::OptError& error) override;
    // However the session ended, a reconnection's wait over the chat's tab ends with it.
    void sessionEnded() override;

    // The buttons of the alerts of the three ways out.
    void alertViewClickedButtonAtIndex(kit::AlertView& alert, int index) override;

private:
    explicit MessagingEvents(AppDelegate& app) : app_(app) {}
    void observe();
    void addApply(kit::Dictionary apply);
    // An alert with one "确定" button and no delegate.
    static void showPlainAlert(const std::string& title, const std::string& message);
    void showTaggedAlert(int tag, const std::string& message, const std::string& cancel,
                         std::vector<std::string> others = {});
    void signOutThenAlert(int tag, const std::string& message);
    void setChatBadge(int count);
    // Closes what covers the tabs (the alerts and action sheets, a presented screen with whatever it presents)
    // and then presents the log-in form over the device-tree tab.
    void presentLoginForm();
    // The chat tab's screens were opened for the account signed in then: when another account
    // signs in, its chat tab starts at the conversation list, so nothing there acts for the other.
    void closeScreensOfAnotherAccount();

    AppDelegate& app_;  // the application delegate owns this object
    // A log-in form waits for what was presented to close: a second way out presents nothing more.
    bool formPending_ = false;
    std::string chatTabUser_;  // the messaging user the chat tab's screens were opened under
    kit::NotificationCenter::ObserverId loginObserver_ = 0, applyObserver_ = 0;
};
