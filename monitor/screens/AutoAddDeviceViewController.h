#pragma once
// Adding a camera by its device number (IMEI) and password. The first screen
// offers a list of zones whose choice fills the number field; its bar leads
// to AddDeviceViewController, where the number is typed in or scanned from a
// QR code.
//
// Nothing is sent anywhere: the platform offers no request to add a device.
// The add buttons check the fields and then say plainly that adding is not
// available, never that a device was added.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/base/BaseViewController.h"
#include "platform/kit/ui/Button.h"
#include "platform/kit/ui/TableView.h"
#include "platform/kit/ui/TextField.h"

class AutoAddDeviceViewController : public BaseViewController,
                                    public kit::TableViewDataSource,
                                    public kit::TableViewDelegate {
public:
    static constexpr const char* kCellIdentifier = "autoadddevicecell";
    static constexpr const char* kNoDeviceNumberHint = "请输入设备IMEI号";
    static constexpr const char* kNoPasswordHint = "请输入设备密码";
    static constexpr const char* kUnavailableHint = "暂不支持添加设备";

    AutoAddDeviceViewController();

    std::shared_ptr<kit::TextField> deviceText;
    std::shared_ptr<kit::TextField> passwordText;
    std::shared_ptr<kit::TableView> mtableview;
    std::shared_ptr<kit::Button> addButton;
    std::vector<std::string> datasArray;
    std::optional<std::string> currentIndex;

    void loadView() override;
    void viewDidLoad() override;
    void touchesBegan(const kit::Touches& touches) override;

    void addAction(kit::Control& sender);
    void manuallyAdd(kit::Control& sender);

    int numberOfRows(kit::TableView&, int) override { return int(datasArray.size()); }
    std::shared_ptr<kit::TableViewCell> cellForRow(kit::TableView& table, kit::IndexPath indexPath) override;
    double heightForRow(kit::TableView&, kit::IndexPath) override { return 40; }
    void didSelectRow(kit::TableView& table, kit::IndexPath indexPath) override;

    // What both screens' add buttons do: both fields give up the keyboard, then
    // a hint names the first empty field, or says adding is not available.
    static void checkAndReport(kit::ViewController& screen, kit::TextField& device, kit::TextField& password);
    // The 50 x 40 image button the fields show at their sides.
    static std::shared_ptr<kit::Button> fieldSideButton(const std::string& image);
};

// Builds the fields, the zone list and the add button of one of the two screens.
void BuildDeviceFields(kit::View& root, std::shared_ptr<kit::TextField>& device,
                       std::shared_ptr<kit::TextField>& password, std::shared_ptr<kit::Button>& add, double top);
