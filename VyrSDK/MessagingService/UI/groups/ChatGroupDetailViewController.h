#pragma once
// One group as its chat screen shows it: a grid of the members' heads with
// their nick names, the group id, its member count against its maximum, the
// row "群设置" that opens the group's message settings, and under the table
// "清空聊天记录" and either "解散该群" (owner) or "退出该群" (anyone else).
// The owner (and, in a private group whose members may invite, any member)
// adds members through the contact picker; the owner removes them in an edit
// mode that a long press on the grid toggles and a tap on the screen ends.
//
// Posts "RemoveAllMessages" (object: the group id) when the user confirms
// clearing the history, and "ExitGroup" (no object) once the group is left or
// dissolved; the chat screen of the group listens to both.
//
// Every grid rebuild snapshots the member names; nick answers of an older
// rebuild are dropped and each head removes the member it shows, by name.
// Only the library's blocking call of an addition runs off the main thread;
// its result is applied on it. Overlapping waits share one overlay.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VyrSDK/MessagingService/EMUserInfoLoader.h"
#include "VyrSDK/MessagingService/UI/groups/ChatGroupContactView.h"
#include "VyrSDK/MessagingService/UI/groups/EMChooseViewController.h"
#include "VyrSDK/MessagingService/UI/groups/GroupWaitOverlay.h"
#include "platform/im/ClientDelegate.h"
#include "platform/im/Group.h"
#include "platform/kit/ui/Button.h"
#include "platform/kit/ui/GestureRecognizer.h"
#include "platform/kit/ui/ScrollView.h"
#include "platform/kit/ui/TableViewController.h"

class ChatGroupDetailViewController : public kit::TableViewController,
                                      public EMChooseViewDelegate,
                                      public im::ChatDelegate,
                                      public kit::GestureRecognizerDelegate {
public:
    static constexpr const char* kCellIdentifier = "Cell";
    static constexpr const char* kRemoveAllMessages = "RemoveAllMessages";
    static constexpr const char* kExitGroup = "ExitGroup";
    static constexpr const char* kDefaultHead = "Resource.bundle/images/EMChat/chatListCell/chatListCellHead.png";
    enum OccupantRole : int32_t { OccupantRoleOwner = 0, OccupantRoleOther = 1 };

    // The user's own record of the group when there is one, else a record made from the id.
    static std::shared_ptr<ChatGroupDetailViewController> withGroupId(const std::string& groupId);
    explicit ChatGroupDetailViewController(im::GroupPtr group);
    ~ChatGroupDetailViewController() override;

    im::GroupPtr chatGroup() const { return chatGroup_; }
    const std::vector<std::string>& dataSource() const { return dataSource_; }
    int32_t occupantType() const { return occupantType_; }
    const std::optional<EMUserInfoLoader::NickDictionary>& dictNicks() const { return dictNicks_; }
    std::shared_ptr<kit::ScrollView> scrollView();
    std::shared_ptr<kit::Button> addButton() { return scrollView(), addButton_; }
    std::shared_ptr<kit::View> footerView();
    std::shared_ptr<kit::Button> clearButton() { return footerView(), clearButton_; }
    std::shared_ptr<kit::Button> dissolveButton() { return footerView(), dissolveButton_; }
    std::shared_ptr<kit::Button> exitButton() { return footerView(), exitButton_; }
    // The heads of the grid as shown now, in slot order.
    std::vector<std::shared_ptr<ChatGroupContactView>> heads() const;
    bool isEditing() const { return addButton_ && addButton_->isHidden(); }
    bool addSlotShown() const { return addSlotShown_; }

    void viewDidLoad() override;
    void registerNotifications();
    void unregisterNotifications();
    void fetchGroupInfo();
    void reloadDataSource();
    void refreshScrollView();
    void refreshFooterView();
    void setScrollViewEditing(bool editing);
    void addContact();
    void clearAction();
    void dissolveAction();
    void exitAction();

    bool viewControllerDidFinishSelectedSources(EMChooseViewController& picker,
                                                const std::vector<ChooseRecord>& selected) override;
    void ignoredGroupsChanged(const std::vector<std::string>& groupIds, const im::OptError&) override;
    void groupUpdated(const im::GroupPtr& group, const im::OptError&) override;
    bool gestureRecognizerShouldReceiveTouch(kit::GestureRecognizer& recognizer, const kit::Touch&) override;

    int numberOfRows(kit::TableView&, int) override { return 4; }
    std::shared_ptr<kit::TableViewCell> cellForRow(kit::TableView& table, kit::IndexPath indexPath) override;
    double heightForRow(kit::TableView&, kit::IndexPath indexPath) override;
    void didSelectRow(kit::TableView& table, kit::IndexPath indexPath) override;

private:
    using Self = ChatGroupDetailViewController;  // as the callbacks name the screen
    void showHeads(const std::vector<std::string>& names, const std::optional<EMUserInfoLoader::NickDictionary>& nicks);
    void removeMember(const std::string& name);
    void membersAdded(im::GroupPtr group, const im::OptError& error);
    void leaveGroup(bool dissolve);
    void left(const char* failure, const im::OptError& error);

    im::GroupPtr chatGroup_;
    std::vector<std::string> dataSource_;
    int32_t occupantType_ = OccupantRoleOther;
    std::optional<EMUserInfoLoader::NickDictionary> dictNicks_;
    std::shared_ptr<kit::ScrollView> scrollView_;
    std::shared_ptr<kit::Button> addButton_;
    std::shared_ptr<kit::LongPressGestureRecognizer> longPress_;
    std::shared_ptr<kit::TapGestureRecognizer> tap_;
    std::shared_ptr<kit::View> footerView_;
    std::shared_ptr<kit::Button> clearButton_, dissolveButton_, exitButton_;
    std::vector<std::string> headNames_;  // the names the heads in the grid show, by slot
    uint64_t gridGeneration_ = 0;
    bool addSlotShown_ = false;
    bool leaving_ = false;
    bool longPressed_ = false;  // the current touch began edit mode by a long press: its tap does not end it
    GroupWaitOverlay waits_;
};
