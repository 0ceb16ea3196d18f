/*
 * Builds the group form, keeps the two switch choices as flags and turns them, with the typed
 * texts and the picked contacts, into one library call. viewDidLoad places the inputs, and
 * addContacts checks the name and pushes the picker with this form as its delegate. The picker
 * answers through viewControllerDidFinishSelectedSources, which starts the creation; created ends
 * it, and creating_ is true between the two. The switch handlers use labels and switches made by
 * switchView, so that has to run before either of them.
 */
#include "VyrSDK/MessagingService/UI/groups/CreateGroupViewController.h"

#include "VyrSDK/MessagingService/UI/contacts/ChatBarItems.h"
#include "VyrSDK/MessagingService/UI/groups/ContactSelectionViewController.h"
#include "app/base/UIViewControllerHUD.h"
#include "platform/im/Client.h"
#include "platform/kit/graphics/Font.h"
#include "platform/kit/runtime/WeakCallback.h"
#include "platform/kit/ui/AlertView.h"
#include "platform/kit/ui/Button.h"
#include "platform/kit/ui/NavigationController.h"
#include "platform/kit/ui/NavigationItem.h"

namespace {

// Shared by the name field and the description box, so that both keep the same border and corners.
void frameInput(kit::View& v) {
    v.layer().setBorderColor(kit::Color::lightGray());
    v.layer().setBorderWidth(0.5);
    v.layer().setCornerRadius(3);
    v.setBackgroundColor(kit::Color::white());
}

// Grey is for the texts that report a switch's state; the row titles pass false and keep the
// label's own colour.
std::shared_ptr<kit::Label> rowLabel(const kit::Rect& frame, double size, const std::string& text, bool grey) {
    auto l = std::make_shared<kit::Label>(frame);
    l->setBackgroundColor(kit::Color::clear());
    l->setFont(kit::Font::system(size));
    if (grey) l->setTextColor(kit::Color::gray());
    l->setText(text);
    return l;
}

}  // namespace

CreateGroupViewController::CreateGroupViewController() = default;

// The second flag changes meaning with the first: styleFor(true, true) lets people join openly,
// while styleFor(false, true) lets members invite. With it off, the results are
// PublicNeedsApproval and PrivateOwnerInvites.
im::GroupStyle CreateGroupViewController::styleFor(bool isPublic, bool isMemberOn) {
    if (isPublic) return isMemberOn ? im::GroupStyle::PublicOpenJoin : im::GroupStyle::PublicNeedsApproval;
    return isMemberOn ? im::GroupStyle::PrivateMembersInvite : im::GroupStyle::PrivateOwnerInvites;
}

std::string CreateGroupViewController::invitationMessage(const std::string& user, const std::string& group) {
    return user + " 邀请你加入群组'" + group + "'";
}

// Made on first use and then kept, so the layout, the name check and the creation all read the
// same field.
std::shared_ptr<kit::TextField> CreateGroupViewController::textField() {
    if (!textField_) {
        textField_ = std::make_shared<kit::TextField>(kit::Rect(10, 10, 300, 40));
        frameInput(*textField_);
        // A blank view 5 wide keeps the text off the left border.
        textField_->setLeftView(std::make_shared<kit::View>(kit::Rect(0, 0, 5, 30)));
        textField_->setLeftViewMode(kit::TextFieldViewMode::Always);
        textField_->setClearButtonMode(kit::TextFieldViewMode::WhileEditing);
        textField_->setFont(kit::Font::system(15));
        textField_->setPlaceholder("请输入群组名称");
        textField_->setReturnKeyType(kit::ReturnKeyType::Done);
        textField_->setDelegate(std::dynamic_pointer_cast<kit::TextFieldDelegate>(sharedController()));
    }
    return textField_;
}

std::shared_ptr<EMTextView> CreateGroupViewController::textView() {
    if (!textView_) {
        textView_ = std::make_shared<EMTextView>(kit::Rect(10, 70, 300, 80));
        frameInput(*textView_);
        textView_->setFont(kit::Font::system(14));
        textView_->setPlaceholder("请输入群组简介");
        textView_->setReturnKeyType(kit::ReturnKeyType::Done);
        textView_->setTextDelegate(std::dynamic_pointer_cast<kit::TextViewDelegate>(sharedController()));
    }
    return textView_;
}

std::shared_ptr<kit::View> CreateGroupViewController::switchView() {
    if (!switchView_) {
        switchView_ = std::make_shared<kit::View>(kit::Rect(10, 160, 300, 90));
        switchView_->setBackgroundColor(kit::Color::clear());
        using Self = CreateGroupViewController;

        switchView_->addSubview(rowLabel(kit::Rect(0, 0, 100, 35), 14, "群组权限", false));
        groupTypeSwitch_ = std::make_shared<kit::Switch>();
        kit::Rect f = groupTypeSwitch_->frame();
        // Only the position is chosen here; the switch keeps the size it was made with.
        groupTypeSwitch_->setFrame(kit::Rect(100, 0, f.width(), f.height()));
        // The form owns the switch and the switch owns this callback, so a strong capture of the
        // form would keep both alive for good.
        groupTypeSwitch_->addTarget(
            kit::weakCallback(*this, [](Self& s, kit::Control& c) { s.groupTypeChange(static_cast<kit::Switch&>(c)); }),
            kit::ControlEvent::ValueChanged);
        switchView_->addSubview(groupTypeSwitch_);
        // Measured after the switch has been moved: one that is 51 wide ends at 151, so its label
        // starts at 156.
        groupTypeLabel_ = rowLabel(kit::Rect(groupTypeSwitch_->frame().maxX() + 5, 0, 100, 35), 12, "私有群", true);
        switchView_->addSubview(groupTypeLabel_);

        groupMemberTitleLabel_ = rowLabel(kit::Rect(0, 55, 100, 35), 14, "成员邀请权限", false);
        switchView_->addSubview(groupMemberTitleLabel_);
        groupMemberSwitch_ = std::make_shared<kit::Switch>();
        f = groupMemberSwitch_->frame();
        groupMemberSwitch_->setFrame(kit::Rect(100, 55, f.width(), f.height()));
        groupMemberSwitch_->addTarget(
            kit::weakCallback(*this, [](Self& s, kit::Control& c) { s.groupMemberChange(static_cast<kit::Switch&>(c)); }),
            kit::ControlEvent::ValueChanged);
        switchView_->addSubview(groupMemberSwitch_);
        // The starting texts of both state labels match isPublic_ and isMemberOn_ being false. The
        // handlers rewrite them only on a change, so other defaults would need other texts here.
        groupMemberLabel_ =
            rowLabel(kit::Rect(groupMemberSwitch_->frame().maxX() + 5, 55, 150, 35), 12, "不允许群成员邀请其他人", true);
        switchView_->addSubview(groupMemberLabel_);
    }
    return switchView_;
}

void CreateGroupViewController::viewDidLoad() {
    kit::ViewController::viewDidLoad();
    setEdgesForExtendedLayout(kit::RectEdge::None);
    setTitle("创建群组");
    view()->setBackgroundColor(kit::Color::rgba(0.88, 0.88, 0.88, 1));

    auto add = ChatBarItems::textButton("添加成员");
    add->titleLabel()->setFont(kit::Font::system(14));
    add->addTarget(kit::weakCallback(*this, [](CreateGroupViewController& s, kit::Control&) { s.addContacts(); }),
                   kit::ControlEvent::TouchUpInside);
    rightItem_ = std::make_shared<kit::BarButtonItem>(add);
    navigationItem().setRightBarButtonItem(rightItem_);

    navigationItem().setLeftBarButtonItem(ChatBarItems::backItem(*this));

    // The fixed frames stack by hand: the name ends at 50, the description runs from 70 to 150 and
    // the switches start at 160. A taller input means moving what lies below it.
    view()->addSubview(textField());
    view()->addSubview(textView());
    view()->addSubview(switchView());
}

void CreateGroupViewController::groupTypeChange(kit::Switch& sender) {
    // Set first, because groupMemberChange chooses its wording by this flag.
    isPublic_ = sender.isOn();
    // An "on" given under one meaning must not carry over to the other: a private group with
    // member invitations, switched to public, becomes one that needs approval, not one open to
    // everybody.
    groupMemberSwitch_->setOn(false, false);
    // Called directly, so the title, the state text and isMemberOn_ follow the reset without
    // relying on setOn to report it.
    groupMemberChange(*groupMemberSwitch_);
    groupTypeLabel_->setText(isPublic_ ? "公有群" : "私有群");
}

void CreateGroupViewController::groupMemberChange(kit::Switch& sender) {
    const bool on = sender.isOn();
    if (isPublic_) {
        groupMemberTitleLabel_->setText("成员加入权限");
        groupMemberLabel_->setText(on ? "随便加入" : "加入群组需要管理员同意");
    } else {
        groupMemberTitleLabel_->setText("成员邀请权限");
        groupMemberLabel_->setText(on ? "允许群成员邀请其他人" : "不允许群成员邀请其他人");
    }
    isMemberOn_ = on;
}

bool CreateGroupViewController::textFieldShouldReturn(kit::TextField& field) {
    field.resignFirstResponder();
    return true;
}

bool CreateGroupViewController::textViewShouldChangeText(kit::TextView& view, kit::TextRange,
                                                         const std::string& replacement) {
    // The return key arrives as a lone newline and closes the keyboard instead of being typed.
    // Pasted text such as "a\nb" is not equal to it and goes in with its line break.
    if (replacement == "\n") {
        view.resignFirstResponder();
        return false;
    }
    return true;
}

void CreateGroupViewController::addContacts() {
    if (creating_) return;
    // The name is asked for before picking, because confirming the picker creates the group at
    // once and leaves no later moment to ask.
    if (textField()->text().empty()) {
        auto alert = std::make_shared<kit::AlertView>("提示", "请输入群组名称", std::weak_ptr<kit::AlertViewDelegate>(),
                                                      "确定");
        alert->show();
        return;
    }
    view()->endEditing(true);
    auto picker = std::make_shared<ContactSelectionViewController>();
    // The picker holds its delegate weakly, so this makes no ownership cycle. It is set before the
    // push, to be in place when the picker's view loads.
    picker->setDelegate(std::dynamic_pointer_cast<EMChooseViewDelegate>(sharedController()));
    picker->setDictNicks(dictNicks_);
    if (auto nav = navigationController()) nav->pushViewController(picker, true);
}

bool CreateGroupViewController::viewControllerDidFinishSelectedSources(EMChooseViewController&,
                                                                       const std::vector<ChooseRecord>& sources) {
    // addContacts already refuses during a creation; this covers a confirmation that reaches the
    // form a second time.
    if (creating_) return true;
    std::vector<std::string> invitees;
    // Records come untyped and contactOf casts them unchecked, so the picker must hand over
    // im::Contact records. Null ones are skipped, and an empty list still creates a group, with
    // nobody invited.
    for (const auto& r : sources)
        if (r) invitees.push_back(ContactSelectionViewController::contactOf(r)->username);
    auto client = im::Client::shared();
    const std::string me = client->currentUsername();
    if (me.empty()) {
        // Nobody signed in: no invitation goes out with an empty name in it.
        UIViewControllerHUD::showHint(*this, "创建群组失败，请重新操作");
        return true;
    }
    // Set after the sign-in check, so that early return leaves the form usable, and before the
    // call, so an answer given during createGroup is not overwritten.
    creating_ = true;
    UIViewControllerHUD::showHudInView(*this, *view(), "创建群组...");
    // Read once, so the group's name and the name in the invitation are the same.
    const std::string subject = textField()->text();
    client->createGroup(subject, textView()->text(), invitees, invitationMessage(me, subject),
                        im::GroupStyleSetting{styleFor(isPublic_, isMemberOn_), 0},
                        kit::weakCallback(*this, [](CreateGroupViewController& s, im::GroupPtr g, im::OptError e) {
                            s.created(g, e);
                        }));
    return true;
}

void CreateGroupViewController::created(const im::GroupPtr& group, const im::OptError& error) {
    // Cleared before the outcome is looked at, so after a failure the user can try again with the
    // texts still in the form.
    creating_ = false;
    UIViewControllerHUD::hideHud(*this);
    // Success takes both a group and no error; a group that comes with an error is reported as a
    // failure.
    if (group && !error) {
        UIViewControllerHUD::showHint(*this, "创建群组成功");
        if (auto nav = navigationController()) nav->popViewController(true);
        return;
    }
    UIViewControllerHUD::showHint(*this, "创建群组失败，请重新操作");
}
