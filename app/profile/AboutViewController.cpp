/*
 * Shows a table of four rows over a background picture, each row's height and content chosen by
 * its index. viewDidLoad builds the table and names this controller as both its data source and
 * its delegate, so the table then asks it for heights and cells and reports taps to it. A tap
 * reads the text back from the cell's label, so what cellForRow writes there is also what gets
 * dialled or opened.
 */
#include "app/profile/AboutViewController.h"

#include <algorithm>

#include "app/core/BaseUtil.h"
#include "platform/kit/ui/Application.h"
#include "platform/kit/ui/ImageView.h"
#include "platform/kit/ui/Label.h"

namespace {
// These mark the views that cellForRow adds for the first row, so that it can find and remove them
// when the cell is reused. They must differ from each other and from other tags in the cell.
constexpr int kLogoTag = 4501;
constexpr int kVersionTag = 4502;
}  // namespace

void AboutViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    auto root = view();
    root->setBackgroundColor(kit::Color::white());
    setTitle("关 于");
    // Added before the table, so it lies beneath it. The table's clear background and the cells'
    // alpha of 0.4 let it show through.
    auto background = std::make_shared<kit::ImageView>(kit::Image::named("bg"));
    background->setFrame(kit::Rect(0, 0, 320, root->bounds().size.height + 15));
    root->addSubview(background);
    table_ = std::make_shared<kit::TableView>(root->frame(), kit::TableViewStyle::Plain);
    // Fitted to the view as the bars take their room, so the last rows stay reachable.
    table_->setAutoresizingMask(kit::Autoresizing::FlexibleWidth | kit::Autoresizing::FlexibleHeight);
    table_->setBackgroundColor(kit::Color::clear());
    table_->setSeparatorColor(kit::Color::rgb255(200, 211, 220));
    auto self = std::static_pointer_cast<AboutViewController>(sharedController());
    table_->setDataSource(std::static_pointer_cast<kit::TableViewDataSource>(self));
    table_->setDelegate(std::static_pointer_cast<kit::TableViewDelegate>(self));
    // No separators below the last row.
    table_->setTableFooterView(std::make_shared<kit::View>());
    root->addSubview(table_);
}

// The count has to agree with the row numbers in heightForRow, cellForRow and didSelectRow. Row 3
// is an empty one that only takes up height.
int AboutViewController::numberOfRows(kit::TableView&, int) { return 4; }

// The heights add up to 290 + 43 + 43 + 200 = 576 points, so the list scrolls when the table is
// shorter than that.
double AboutViewController::heightForRow(kit::TableView&, kit::IndexPath indexPath) {
    switch (indexPath.row) {
    case 0: return 290;
    case 3: return 200;
    default: return 43;
    }
}

std::shared_ptr<kit::TableViewCell> AboutViewController::cellForRow(kit::TableView& table, kit::IndexPath indexPath) {
    auto cell = table.dequeueReusableCell("aboutcell");
    if (!cell) cell = std::make_shared<kit::TableViewCell>(kit::TableViewCellStyle::Default, "aboutcell");
    // Only the first row carries the logo: a reused cell loses it.
    for (int tag : {kLogoTag, kVersionTag})
        if (auto old = cell->contentView()->viewWithTag(tag)) old->removeFromSuperview();
    auto label = cell->textLabel();
    label->setBackgroundColor(kit::Color::clear());
    label->setTextColor(kit::Color::black());
    label->setTextAlignment(kit::TextAlignment::Center);
    label->setFont(kit::Font::system(18));
    cell->setBackgroundColor(kit::Color::white(250.0 / 255, 0.4));
    cell->setSelectionStyle(kit::TableViewCellSelectionStyle::None);
    // A reused cell may still hold the hotline or the site. Rows 0 and 3 set no text of their own,
    // and didSelectRow relies on theirs being empty.
    label->setText("");
    const double w = view()->bounds().size.width;
    switch (indexPath.row) {
    case 0: {
        auto logo = std::make_shared<kit::ImageView>(kit::Image::named("about_logo"));
        // Centred across the page: at a width of 320 the left edge is (320 - 106) / 2 = 107. The
        // logo ends at 66 + 92 = 158, which leaves 22 points above the version line at 180.
        logo->setFrame(kit::Rect((w - 106) / 2, 66, 106, 92));
        logo->setTag(kLogoTag);
        cell->contentView()->addSubview(logo);
        auto version = std::make_shared<kit::Label>(kit::Rect(0, 180, w, 15));
        version->setTextAlignment(kit::TextAlignment::Center);
        version->setFont(kit::Font::system(15));
        version->setText("V1.0");
        version->setTag(kVersionTag);
        cell->contentView()->addSubview(version);
        break;
    }
    case 1: label->setText(kHotline); break;
    case 2: label->setText(kWebHost); break;
    default: break;
    }
    return cell;
}

void AboutViewController::didSelectRow(kit::TableView& table, kit::IndexPath indexPath) {
    auto cell = table.cellForRow(indexPath);
    if (!cell) return;
    std::string text = cell->textLabel()->text();
    // Moves the kept characters forward and cuts off the rest, so "12-34" becomes "1234".
    text.erase(std::remove(text.begin(), text.end(), '-'), text.end());
    // Rows 0 and 3 end here, as their labels are empty.
    if (text.empty()) return;
    if (indexPath.row == 2) kit::Application::shared().openURL("http://" + text);
    if (indexPath.row == 1) BaseUtil::callAndBack(text);
}
