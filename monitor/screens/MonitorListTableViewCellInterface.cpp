// The interface file "MonitorListTableViewCell": a 320 x 100 row with the
// background picture filling it, the camera's name across its lower part, and
// the live and history buttons at its right.
#include "monitor/screens/MonitorListTableViewCell.h"

#include "platform/kit/graphics/Font.h"
#include "platform/kit/runtime/WeakCallback.h"

// The outlets are null until this has run, so a cell from the bare constructor has none of them.
// The picture is added first because later subviews lie on top of it.
void BuildMonitorListTableViewCellInterface(MonitorListTableViewCell& owner) {
    owner.setFrame(kit::Rect(0, 0, 320, MonitorListTableViewCell::kHeight));
    auto content = owner.contentView();

    owner.monitorBackgroundImgView_ = std::make_shared<kit::ImageView>(kit::Rect(8, 6, 304, 88));
    // Aspect fill lets the picture overflow its frame on one axis, which is why clipping is turned
    // on as well.
    owner.monitorBackgroundImgView_->setContentMode(kit::ContentMode::ScaleAspectFill);
    owner.monitorBackgroundImgView_->setClipsToBounds(true);
    content->addSubview(owner.monitorBackgroundImgView_);

    owner.monitorNameLabel_ = std::make_shared<kit::Label>();
    owner.monitorNameLabel_->setFrame(kit::Rect(18, 62, 190, 24));
    owner.monitorNameLabel_->setFont(kit::Font::system(15));
    owner.monitorNameLabel_->setTextColor(kit::Color::white());
    owner.monitorNameLabel_->setBackgroundColor(kit::Color::clear());
    content->addSubview(owner.monitorNameLabel_);

    // Centred in height: (100 - 44) / 2 = 28. It gets no image here, so whoever fills the row must
    // set one.
    owner.startMonitoringBtn_ = std::make_shared<kit::Button>(kit::Rect(214, 28, 44, 44));
    // Bound weakly: the cell owns the button and the button its callback, so a strong reference
    // back would keep the cell alive for good.
    owner.startMonitoringBtn_->addTarget(
        kit::weakCallback(owner, [](MonitorListTableViewCell& cell, kit::Control& sender) {
            cell.RealTimeAction(static_cast<kit::Button&>(sender));
        }),
        kit::ControlEvent::TouchUpInside);
    content->addSubview(owner.startMonitoringBtn_);

    owner.historyMonitorBtn_ = std::make_shared<kit::Button>(kit::Rect(262, 28, 44, 44));
    owner.historyMonitorBtn_->setImage(kit::Image::named("ico_monitor_list"), kit::ControlState::Normal);
    owner.historyMonitorBtn_->addTarget(
        kit::weakCallback(owner, [](MonitorListTableViewCell& cell, kit::Control& sender) {
            cell.historyAction(static_cast<kit::Button&>(sender));
        }),
        kit::ControlEvent::TouchUpInside);
    content->addSubview(owner.historyMonitorBtn_);
}
