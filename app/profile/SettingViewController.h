#pragma once
// The settings list: the profile's rows under a "通知设置" heading, and a
// log-out that also ends the platform session before the log-in form comes
// up (the messaging session stays). No screen opens it yet.
// ThemeViewController: an empty page titled "个性主题".

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "app/base/BaseViewController.h"
#include "platform/kit/ui/Switch.h"
#include "platform/kit/ui/TableView.h"

class SettingViewController : public BaseViewController,
                              public kit::TableViewDataSource,
                              public kit::TableViewDelegate {
public:
    static constexpr int kLineTag = 4601;
    static constexpr int kLogOutButtonTag = 4602;

    SettingViewController();
    const std::shared_ptr<kit::TableView>& mtableview() const { return mtableview_; }
    const std::vector<std::vector<std::string>>& datas() const { return datas_; }

    void viewDidLoad() override;
    void loginOffAction();

    int numberOfSections(kit::TableView&) override;
    int numberOfRows(kit::TableView&, int section) override;
    std::shared_ptr<kit::TableViewCell> cellForRow(kit::TableView&, kit::IndexPath indexPath) override;
    double heightForRow(kit::TableView&, kit::IndexPath indexPath) override;
    double heightForHeader(kit::TableView&, int section) override;
    double heightForFooter(kit::TableView&, int section) override;
    void didSelectRow(kit::TableView&, kit::IndexPath indexPath) override;

private:
    std::shared_ptr<kit::TableView> mtableview_;
    std::vector<std::vector<std::string>> datas_;
    std::array<std::shared_ptr<kit::Switch>, 3> switches_;
};

class ThemeViewController : public BaseViewController {
public:
    const std::shared_ptr<kit::TableView>& mtableview() const { return mtableview_; }
    void viewDidLoad() override;

private:
    std::shared_ptr<kit::TableView> mtableview_;  // never made
};
