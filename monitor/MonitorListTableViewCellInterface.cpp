// The interface file "MonitorListTableViewCell": a 320 x 100 row with the
// background picture filling it, the camera's name across its lower part, and
// the live and history buttons at its right.
#include "monitor/MonitorListTableViewCell.h"

#include "platform/kit/graphics/Font.h"

// Assigns the cell's members directly, so each control is both a subview that is drawn and a field
// the cell's own code can reach later.
struct MonitorListTableViewCellInterface {
    static std::shared_ptr<MonitorListTableViewCell> load() {
        auto cell = std::make_shared<MonitorListTableViewCell>();
        cell->setFrame(kit::Rect(0, 0, 320, MonitorListTableViewCell::kHeight));
        auto content = cell->contentView();

        // Insets of 8 at the sides and 6 at the top leave the picture 304 x 88. Aspect fill can
        // scale a picture beyond that rectangle, so clipping is needed to keep it out of the
        // neighbouring rows.
        cell->monitorBackgroundImgView_ = std::make_shared<kit::ImageView>(kit::Rect(8, 6, 304, 88));
        cell->monitorBackgroundImgView_->setContentMode(kit::ContentMode::ScaleAspectFill);
        cell->monitorBackgroundImgView_->setClipsToBounds(true);
        content->addSubview(cell->monitorBackgroundImgView_);

        cell->monitorNameLabel_ = std::make_shared<kit::Label>();
        cell->monitorNameLabel_->setFrame(kit::Rect(18, 62, 190, 24));
        cell->monitorNameLabel_->setFont(kit::Font::system(15));
        cell->monitorNameLabel_->setTextColor(kit::Color::white());
        cell->monitorNameLabel_->setBackgroundColor(kit::Color::clear());
        content->addSubview(cell->monitorNameLabel_);

        // The cell owns its buttons and the buttons own these handlers. A strong pointer here
        // would close a cycle and the cell would never be freed.
        std::weak_ptr<MonitorListTableViewCell> weak = cell;
        // Both buttons are 44 square and start at 28, which centres them in a height of 100. This
        // one ends at 258, leaving a gap of 4 before the history button at 262.
        cell->startMonitoringBtn_ = std::make_shared<kit::Button>(kit::Rect(214, 28, 44, 44));
        cell->startMonitoringBtn_->addTarget(
            [weak](kit::Control& sender) {
                if (auto c = weak.lock()) c->RealTimeAction(static_cast<kit::Button&>(sender));
            },
            kit::ControlEvent::TouchUpInside);
        content->addSubview(cell->startMonitoringBtn_);

        cell->historyMonitorBtn_ = std::make_shared<kit::Button>(kit::Rect(262, 28, 44, 44));
        cell->historyMonitorBtn_->setImage(kit::Image::named("ico_monitor_list"), kit::ControlState::Normal);
        cell->historyMonitorBtn_->addTarget(
            [weak](kit::Control& sender) {
                if (auto c = weak.lock()) c->historyAction(static_cast<kit::Button&>(sender));
            },
            kit::ControlEvent::TouchUpInside);
        content->addSubview(cell->historyMonitorBtn_);
        return cell;
    }
};

std::shared_ptr<MonitorListTableViewCell> MonitorListTableViewCell::loadFromInterface() {
    return MonitorListTableViewCellInterface::load();
}
