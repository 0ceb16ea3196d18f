/*
 * Lays out four labels by hand in the cell's content view when the cell is made, then leaves later
 * width changes to their autoresizing masks. The labels start without text, which users of the
 * cell set through the accessors.
 */
#include "app/base/OrderTableViewCell.h"

namespace {

std::shared_ptr<kit::Label> makeLabel(kit::View& parent, const kit::Rect& frame, kit::Font font, kit::Color colour,
                                      unsigned autoresizing) {
    auto label = std::make_shared<kit::Label>(frame);
    label->setFont(font);
    label->setTextColor(colour);
    label->setBackgroundColor(kit::Color::clear());
    label->setAutoresizingMask(autoresizing);
    parent.addSubview(label);
    return label;
}

}  // namespace

OrderTableViewCell::OrderTableViewCell(std::string reuseIdentifier)
    : kit::TableViewCell(kit::TableViewCellStyle::Default, std::move(reuseIdentifier)) {
    kit::View& content = *contentView();
    // A content view that has no width yet would give negative label widths, so 320 stands in.
    const double width = content.bounds().width() > 0 ? content.bounds().width() : 320;
    using namespace kit::Autoresizing;
    // At width 320 the title spans 15 to 210 and the state 215 to 305, leaving 5 points between
    // them.
    titleLabel_ = makeLabel(content, kit::Rect(15, 8, width - 125, 20), kit::Font::boldSystem(15), kit::Color::black(),
                            FlexibleWidth);
    // The flexible left margin keeps this label's width and its distance from the right edge while
    // the title takes up the change.
    stateLabel_ = makeLabel(content, kit::Rect(width - 105, 8, 90, 20), kit::Font::system(13),
                            kit::Color::rgb255(253, 150, 61), FlexibleLeftMargin);
    stateLabel_->setTextAlignment(kit::TextAlignment::Right);
    timeLabel_ = makeLabel(content, kit::Rect(15, 31, width - 30, 16), kit::Font::system(12), kit::Color::gray(),
                           FlexibleWidth);
    addressLabel_ = makeLabel(content, kit::Rect(15, 51, width - 30, 16), kit::Font::system(12), kit::Color::gray(),
                              FlexibleWidth);
}
