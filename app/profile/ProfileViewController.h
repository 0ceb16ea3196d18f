#pragma once
// The profile tab "我": the signed-in user's head image and nick name over a
// banner, three message switches, the rows that open the change-password,
// feedback and about pages, and the log-out button. The head image and the
// nick name live on the platform, keyed by the messaging user name; the
// banner asks the user-info loader for them each time the screen appears.
//
// A tap on the head image offers the camera or the photo library; the picked
// picture is made 400 x 400, compressed to JPEG and stored on the platform.
// A tap on the nick name opens ChangeNickViewController.
//
// Rows share one reuse identifier, so each cell is set up whole for its row:
// the switches and the log-out button never turn up on another row. The three
// switches belong to the screen and keep their positions while it lives
// (they control nothing yet).

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "app/base/BaseViewController.h"
#include "platform/kit/ui/ActionSheet.h"
#include "platform/kit/ui/ImagePickerController.h"
#include "platform/kit/ui/ImageView.h"
#include "platform/kit/ui/Label.h"
#include "platform/kit/ui/NavigationBar.h"
#include "platform/kit/ui/Switch.h"
#include "platform/kit/ui/TableView.h"

class ProfileViewController : public BaseViewController,
                              public kit::TableViewDataSource,
                              public kit::TableViewDelegate,
                              public kit::ActionSheetDelegate,
                              public kit::ImagePickerControllerDelegate {
public:
    static constexpr int kAvatarSheetTag = 1001;
    static constexpr int kLogOutButtonTag = 4401;

    ProfileViewController();
    ~ProfileViewController() override;

    const std::shared_ptr<kit::TableView>& theTableView() const { return theTableView_; }
    const std::shared_ptr<kit::ImageView>& avatarImageView() const { return avatarImageView_; }
    const std::shared_ptr<kit::Label>& nicknameLabel() const { return nicknameLabel_; }
    const std::vector<std::vector<std::string>>& itemsArray() const { return itemsArray_; }
    // The switch of row `row` of the first section.
    const std::shared_ptr<kit::Switch>& messageSwitch(int row) const { return switches_.at(size_t(row)); }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void setSubView();
    void setTableHeaderView2();

    void nickAction();
    void avatarAction();
    void loginOffAction();

    // Table.
    int numberOfSections(kit::TableView&) override;
    int numberOfRows(kit::TableView&, int section) override;
    std::shared_ptr<kit::TableViewCell> cellForRow(kit::TableView&, kit::IndexPath indexPath) override;
    double heightForRow(kit::TableView&, kit::IndexPath indexPath) override;
    double heightForHeader(kit::TableView&, int section) override;
    double heightForFooter(kit::TableView&, int section) override;
    std::shared_ptr<kit::View> viewForHeader(kit::TableView&, int section) override;
    void didSelectRow(kit::TableView&, kit::IndexPath indexPath) override;

    // Head image.
    void actionSheetDidDismissWithButtonIndex(kit::ActionSheet& sheet, int index) override;
    void imagePickerDidFinishPicking(kit::ImagePickerController& picker, const kit::ImagePickerInfo& info) override;
    void imagePickerDidCancel(kit::ImagePickerController& picker) override;

private:
    void openPicker(kit::ImagePickerSourceType source);
    void uploaded(bool ok);

    std::shared_ptr<kit::TableView> theTableView_;
    std::shared_ptr<kit::ImageView> avatarImageView_;
    std::shared_ptr<kit::Label> nicknameLabel_;
    std::vector<std::vector<std::string>> itemsArray_;
    std::array<std::shared_ptr<kit::Switch>, 3> switches_;
    // What this screen added to its navigation bar, taken back when it goes.
    std::shared_ptr<kit::ImageView> navLine_;
    std::weak_ptr<kit::NavigationBar> navBar_;
    std::shared_ptr<kit::Image> barShadow_;
};
