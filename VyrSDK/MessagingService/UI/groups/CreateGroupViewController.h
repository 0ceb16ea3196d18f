#pragma once
// "创建群组": a name, a description, public or private, and one permission
// whose meaning follows that choice (private: may members invite others;
// public: may anyone join without the owner's approval). "添加成员" opens the
// contact picker; confirming it creates the group at once with the picked
// contacts invited, and the form closes on success.
//
// The welcome message is put together from the user's texts (never used as a
// format). While a creation waits for the library, "添加成员" does nothing, so
// no second creation and no second overlay can start. An answer arriving
// after the form has gone is dropped.

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "VyrSDK/MessagingService/UI/groups/EMChooseViewController.h"
#include "VyrSDK/MessagingService/UI/groups/EMTextView.h"
#include "platform/im/Error.h"
#include "platform/im/Group.h"
#include "platform/kit/ui/BarButtonItem.h"
#include "platform/kit/ui/Label.h"
#include "platform/kit/ui/Switch.h"
#include "platform/kit/ui/TextField.h"
#include "platform/kit/ui/ViewController.h"

class CreateGroupViewController : public kit::ViewController,
                                  public kit::TextFieldDelegate,
                                  public kit::TextViewDelegate,
                                  public EMChooseViewDelegate {
public:
    using NickMap = std::map<std::string, std::string>;

    CreateGroupViewController();

    const std::optional<NickMap>& dictNicks() const { return dictNicks_; }
    void setDictNicks(std::optional<NickMap> nicks) { dictNicks_ = std::move(nicks); }
    std::shared_ptr<kit::TextField> textField();
    std::shared_ptr<EMTextView> textView();
    std::shared_ptr<kit::View> switchView();
    std::shared_ptr<kit::BarButtonItem> rightItem() const { return rightItem_; }
    bool isPublic() const { return isPublic_; }
    bool isMemberOn() const { return isMemberOn_; }
    std::shared_ptr<kit::Label> groupTypeLabel() const { return groupTypeLabel_; }
    std::shared_ptr<kit::Label> groupMemberTitleLabel() const { return groupMemberTitleLabel_; }
    std::shared_ptr<kit::Switch> groupMemberSwitch() const { return groupMemberSwitch_; }
    std::shared_ptr<kit::Switch> groupTypeSwitch() const { return groupTypeSwitch_; }
    std::shared_ptr<kit::Label> groupMemberLabel() const { return groupMemberLabel_; }

    // The style the two switches stand for.
    static im::GroupStyle styleFor(bool isPublic, bool isMemberOn);
    // "<user> 邀请你加入群组'<group>'".
    static std::string invitationMessage(const std::string& user, const std::string& group);

    void viewDidLoad() override;
    void addContacts();
    void groupTypeChange(kit::Switch& sender);
    void groupMemberChange(kit::Switch& sender);

    bool textFieldShouldReturn(kit::TextField& field) override;
    bool textViewShouldChangeText(kit::TextView& view, kit::TextRange range, const std::string& replacement) override;
    bool viewControllerDidFinishSelectedSources(EMChooseViewController& picker,
                                                const std::vector<ChooseRecord>& sources) override;

private:
    void created(const im::GroupPtr& group, const im::OptError& error);

    std::optional<NickMap> dictNicks_;
    std::shared_ptr<kit::TextField> textField_;
    std::shared_ptr<EMTextView> textView_;
    std::shared_ptr<kit::View> switchView_;
    std::shared_ptr<kit::BarButtonItem> rightItem_;
    bool isPublic_ = false;
    bool isMemberOn_ = false;
    bool creating_ = false;
    std::shared_ptr<kit::Switch> groupTypeSwitch_;
    std::shared_ptr<kit::Label> groupTypeLabel_;
    std::shared_ptr<kit::Label> groupMemberTitleLabel_;
    std::shared_ptr<kit::Switch> groupMemberSwitch_;
    std::shared_ptr<kit::Label> groupMemberLabel_;
};
