/*
 * Shows a section's title in a single label, whose font, colour and position depend on the plain
 * and header flags fixed at construction.
 */
#include "platform/kit/ui/SectionTitleView.h"

#include <algorithm>
#include <cmath>

#include "platform/kit/ui/Label.h"

namespace kit {

namespace {
const Color kPlainTitleBar = Color::rgb255(247, 247, 247);
const Color kGroupedTitleText = Color::rgb255(109, 109, 114);
}  // namespace

SectionTitleView::SectionTitleView(const std::string& title, bool plain, bool header) : plain_(plain), header_(header) {
    label_ = std::make_shared<Label>();
    label_->setText(title);
    if (plain) {
        setBackgroundColor(kPlainTitleBar);
        label_->setFont(Font::boldSystem(14));
    } else {
        label_->setFont(Font::system(header ? 14 : 13));
        label_->setTextColor(kGroupedTitleText);
    }
    addSubview(label_);
}

void SectionTitleView::layoutSubviews() {
    const Rect b = bounds();
    const double lh = std::ceil(label_->font().lineHeight());
    if (plain_) label_->setFrame(Rect(15, 0, b.width() - 30, b.height()));
    else if (header_) label_->setFrame(Rect(15, std::max(0.0, b.height() - lh - 6), b.width() - 30, lh));
    else label_->setFrame(Rect(15, 6, b.width() - 30, lh));
}

}  // namespace kit
