#pragma once
// One row of the conversation list, 60 points high: the head image at the
// left, the partner's name over a one-line summary of the latest message, the
// time text at the top right, a red unread badge over the head's top right
// corner (hidden below 1, the whole number however large) and a thin line
// along the bottom. Setters store only; the next layout shows the values,
// except the name, which shows at once.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/kit/graphics/Image.h"
#include "platform/kit/ui/Label.h"
#include "platform/kit/ui/TableViewCell.h"

class ChatListCell : public kit::TableViewCell {
public:
    static constexpr double kRowHeight = 60;

    explicit ChatListCell(kit::TableViewCellStyle style = kit::TableViewCellStyle::Default,
                          std::string reuseIdentifier = "");

    // The list's and the search results' row height, whatever the row.
    static double tableViewHeightForRow() { return kRowHeight; }
    // The badge's font size for a count: 13 up to 9, 12 up to 98, 10 beyond.
    static double badgeFontSize(int64_t count);

    const std::string& imageURL() const { return imageURL_; }
    void setImageURL(std::string url) { imageURL_ = std::move(url); }
    const std::shared_ptr<kit::Image>& placeholderImage() const { return placeholderImage_; }
    void setPlaceholderImage(std::shared_ptr<kit::Image> image) { placeholderImage_ = std::move(image); }
    const std::string& name() const { return name_; }
    void setName(std::string name);
    const std::string& detailMsg() const { return detailMsg_; }
    void setDetailMsg(std::string text) { detailMsg_ = std::move(text); }
    const std::string& time() const { return time_; }
    void setTime(std::string text) { time_ = std::move(text); }
    int64_t unreadCount() const { return unreadCount_; }
    void setUnreadCount(int64_t count) { unreadCount_ = count; }

    std::shared_ptr<kit::Label> timeLabel() const { return timeLabel_; }
    std::shared_ptr<kit::Label> unreadLabel() const { return unreadLabel_; }
    std::shared_ptr<kit::Label> detailLabel() const { return detailLabel_; }
    std::shared_ptr<kit::View> lineView() const { return lineView_; }

    void layoutSubviews() override;
    // Selection would clear the badge's own background.
    void setSelected(bool selected, bool animated = false) override;
    void setHighlighted(bool highlighted, bool animated = false) override;

private:
    void keepBadgeRed();

    std::string imageURL_;
    std::shared_ptr<kit::Image> placeholderImage_;
    std::string name_, detailMsg_, time_;
    int64_t unreadCount_ = 0;
    std::shared_ptr<kit::Label> timeLabel_, unreadLabel_, detailLabel_;
    std::shared_ptr<kit::View> lineView_;
};
