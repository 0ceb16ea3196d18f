/*
 * Shows records in sections, remembers which rows are picked and hands their records to the
 * delegate. viewDidLoad sets up the button and the table, then loadDataSource asks the delegate
 * for records, has sortRecords group them and reloads the table. Row taps fill
 * selectedIndexPaths_, and doneAction turns those paths back into records through recordAt. The
 * paths are positions in dataSource_, so reordering it while picks are held changes what they
 * stand for.
 */
#include "VyrSDK/MessagingService/UI/groups/EMChooseViewController.h"

#include <algorithm>

#include "VyrSDK/MessagingService/UI/contacts/IndexedCollation.h"
#include "app/base/UIViewControllerHUD.h"
#include "platform/kit/graphics/Font.h"
#include "platform/kit/runtime/WeakCallback.h"
#include "platform/kit/ui/BarButtonItem.h"
#include "platform/kit/ui/Label.h"
#include "platform/kit/ui/NavigationController.h"
#include "platform/kit/ui/NavigationItem.h"
#include "platform/kit/ui/TableViewCell.h"

EMChooseViewController::EMChooseViewController() { setEdgesForExtendedLayout(kit::RectEdge::None); }

std::shared_ptr<kit::TableView> EMChooseViewController::tableView() {
    view();  // loaded first: its set-up makes the table
    // Tested after view() and not before: loading the view runs viewDidLoad, which calls back into
    // this method and makes the table. An earlier test would go on to make a second one.
    if (!tableView_) {
        const kit::Rect b = view()->bounds();
        tableView_ = std::make_shared<kit::TableView>(kit::Rect(0, 0, b.width(), b.height()), kit::TableViewStyle::Plain);
        auto self = sharedController();
        tableView_->setDataSource(std::dynamic_pointer_cast<kit::TableViewDataSource>(self));
        tableView_->setDelegate(std::dynamic_pointer_cast<kit::TableViewDelegate>(self));
        tableView_->setBackgroundColor(kit::Color::white());
        tableView_->setSeparatorStyle(kit::TableViewCellSeparatorStyle::None);
        tableView_->setTableFooterView(std::make_shared<kit::View>());
        // The frame is taken from the bounds at creation; the mask lets the table follow later
        // changes in height.
        tableView_->setAutoresizingMask(kit::Autoresizing::FlexibleHeight);
    }
    return tableView_;
}

int EMChooseViewController::sectionForString(const std::string& text) {
    return IndexedCollation::sectionForString(text);
}

std::vector<std::vector<ChooseRecord>> EMChooseViewController::sortRecords(const std::vector<ChooseRecord>& records) {
    sectionTitles_ = IndexedCollation::sectionTitles();
    std::vector<std::vector<ChooseRecord>> sections(sectionTitles_.size());
    // Without this block no record is placed, and the result is one empty section per title.
    if (objectComparisonStringBlock) {
        for (const auto& r : records) {
            // A record with nothing to section by goes with the other signs.
            int s = sectionForString(objectComparisonStringBlock(r));
            sections[size_t(s < 0 ? IndexedCollation::kOtherSection : s)].push_back(r);
        }
    }
    // Optional: without a comparison, records stay in the order they came in. With one, the stable
    // sort still keeps that order among equals.
    if (comparisonObjectSelector) {
        for (auto& s : sections)
            std::stable_sort(s.begin(), s.end(), [this](const ChooseRecord& a, const ChooseRecord& b) {
                // Has to stay a strict "less than"; counting equal records as smaller would break
                // what std::stable_sort requires of its comparison.
                return comparisonObjectSelector(a, b) < 0;
            });
    }
    return sections;
}

// Null stands for "no such row", which covers negative and outdated paths; callers test for it
// instead of checking ranges themselves.
ChooseRecord EMChooseViewController::recordAt(kit::IndexPath ip) const {
    if (ip.section < 0 || size_t(ip.section) >= dataSource_.size()) return nullptr;
    const auto& rows = dataSource_[size_t(ip.section)];
    if (ip.row < 0 || size_t(ip.row) >= rows.size()) return nullptr;
    return rows[size_t(ip.row)];
}

void EMChooseViewController::viewDidLoad() {
    kit::ViewController::viewDidLoad();
    auto button = std::make_shared<kit::Button>(kit::Rect(0, 0, 60, 40));
    button->setBackgroundColor(kit::Color::clear());
    // Read while the view loads, so defaultEditing has to be set before that. Unset, the button
    // switches between choosing and confirming; set, the table starts in editing mode and the
    // button only confirms.
    if (!defaultEditing_) {
        button->setTitle("选择", kit::ControlState::Normal);
        button->setTitle("完成", kit::ControlState::Selected);
        button->addTarget(kit::weakCallback(*this,
                                            [](EMChooseViewController& s, kit::Control& c) {
                                                s.chooseAction(static_cast<kit::Button&>(c));
                                            }),
                          kit::ControlEvent::TouchUpInside);
    } else {
        button->setTitle("完成", kit::ControlState::Normal);
        button->addTarget(kit::weakCallback(*this, [](EMChooseViewController& s, kit::Control&) { s.doneAction(); }),
                          kit::ControlEvent::TouchUpInside);
    }
    navigationItem().setRightBarButtonItem(std::make_shared<kit::BarButtonItem>(button));

    view()->addSubview(tableView());
    tableView()->setEditing(defaultEditing_);
    // Runs before loading, so the block can still supply the sorting blocks that sortRecords is
    // about to use.
    if (viewDidLoadBlock) viewDidLoadBlock(*this);
    loadDataSource();
}

void EMChooseViewController::loadDataSource() {
    auto d = delegate();
    if (!d) return;
    UIViewControllerHUD::showHudInView(*this, *view(), "加载数据...");
    auto records = d->viewControllerLoadDataSource(*this);
    if (records) {
        auto sections = sortRecords(*records);
        // Adds a whole set of sections behind those already there, so a second load extends the
        // list instead of replacing it.
        dataSource_.insert(dataSource_.end(), sections.begin(), sections.end());
    }
    // Reached with or without records, so the overlay goes away even when the delegate loads
    // nothing.
    UIViewControllerHUD::hideHud(*this);
    tableView()->reloadData();
}

void EMChooseViewController::chooseAction(kit::Button& sender) {
    sender.setSelected(!sender.isSelected());
    // The flag has just been flipped, so "selected" means choosing begins now. The next tap ends
    // editing and counts as the confirmation.
    if (sender.isSelected()) {
        tableView()->setEditing(true, true);
    } else {
        tableView()->setEditing(false, true);
        doneAction();
    }
}

// The delegate hears first, then the screen closes, whatever the delegate returned. With no
// delegate the screen just closes.
void EMChooseViewController::doneAction() {
    if (auto d = delegate()) {
        std::vector<ChooseRecord> picked;
        // Records go out in the order they were tapped, not in list order; paths that lead to no
        // record are left out.
        for (const auto& ip : selectedIndexPaths_)
            if (auto r = recordAt(ip)) picked.push_back(r);
        d->viewControllerDidFinishSelectedSources(*this, picked);
    }
    if (auto nav = navigationController()) nav->popViewController(true);
}

int EMChooseViewController::numberOfSections(kit::TableView&) { return int(dataSource_.size()); }

int EMChooseViewController::numberOfRows(kit::TableView&, int section) {
    return section >= 0 && size_t(section) < dataSource_.size() ? int(dataSource_[size_t(section)].size()) : 0;
}

std::shared_ptr<kit::TableViewCell> EMChooseViewController::cellForRow(kit::TableView& table, kit::IndexPath ip) {
    // The block takes over the whole row. Otherwise the cell comes back without any record text,
    // for a subclass or block to provide.
    if (cellForRowAtIndexPath) return cellForRowAtIndexPath(table, ip);
    auto cell = table.dequeueReusableCell(kCellIdentifier);
    if (!cell) cell = std::make_shared<kit::TableViewCell>(kit::TableViewCellStyle::Subtitle, kCellIdentifier);
    return cell;
}

double EMChooseViewController::heightForRow(kit::TableView&, kit::IndexPath ip) {
    // The block is asked only about a real record; a path without one gets kRowHeight.
    if (heightForRowAtIndexPathCompletion)
        if (auto r = recordAt(ip)) return heightForRowAtIndexPathCompletion(r);
    return kRowHeight;
}

// The one rule behind header height, header view and side index, so the three agree on which
// sections appear.
bool EMChooseViewController::sectionShown(int section) const {
    if (section < 0 || size_t(section) >= dataSource_.size()) return false;
    return showAllIndex_ || !dataSource_[size_t(section)].empty();
}

double EMChooseViewController::heightForHeader(kit::TableView&, int section) {
    return sectionShown(section) ? kHeaderHeight : 0;
}

std::shared_ptr<kit::View> EMChooseViewController::viewForHeader(kit::TableView& table, int section) {
    if (!sectionShown(section)) return nullptr;
    auto header = std::make_shared<kit::View>(kit::Rect(0, 0, table.bounds().width(), kHeaderHeight));
    header->setBackgroundColor(kit::Color::rgba(0.88, 0.88, 0.88, 1));
    auto label = std::make_shared<kit::Label>(kit::Rect(10, 0, 100, kHeaderHeight));
    label->setBackgroundColor(kit::Color::clear());
    // Sections past the titles start over: with 27 titles, section 28 gets title 1. The maximum
    // avoids a division by zero while there are no titles, and the header text is then empty.
    const size_t title = size_t(section) % std::max<size_t>(1, sectionTitles_.size());
    label->setText(title < sectionTitles_.size() ? sectionTitles_[title] : "");
    header->addSubview(label);
    return header;
}

std::vector<std::string> EMChooseViewController::sectionIndexTitles(kit::TableView&) {
    std::vector<std::string> titles;
    for (size_t s = 0; s < dataSource_.size() && s < sectionTitles_.size(); ++s)
        if (sectionShown(int(s))) titles.push_back(sectionTitles_[s]);
    return titles;
}

// The position argument is ignored because it counts listed titles, not sections: with records
// only under B and D, "D" is second in the index but is section 3.
int EMChooseViewController::sectionForSectionIndexTitle(kit::TableView&, const std::string& title, int) {
    // The index lists only some titles: each leads to its own section.
    for (size_t s = 0; s < dataSource_.size() && s < sectionTitles_.size(); ++s)
        if (sectionTitles_[s] == title && sectionShown(int(s))) return int(s);
    return 0;
}

void EMChooseViewController::didSelectRow(kit::TableView&, kit::IndexPath ip) {
    // With this block set a tap is handed over and not remembered, so doneAction has no pick from
    // it.
    if (didSelectRowAtIndexPathCompletion) {
        if (auto r = recordAt(ip)) didSelectRowAtIndexPathCompletion(r);
        return;
    }
    // A row reported twice stays one pick, so its record is not handed over twice.
    if (std::find(selectedIndexPaths_.begin(), selectedIndexPaths_.end(), ip) == selectedIndexPaths_.end())
        selectedIndexPaths_.push_back(ip);
}

// Removing a path that was never picked changes nothing, and the remaining picks keep their order.
void EMChooseViewController::didDeselectRow(kit::TableView&, kit::IndexPath ip) {
    selectedIndexPaths_.erase(std::remove(selectedIndexPaths_.begin(), selectedIndexPaths_.end(), ip),
                              selectedIndexPaths_.end());
}
