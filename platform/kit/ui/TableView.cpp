/*
 * Shows rows in sections as one scrolling column, with cells just for the rows that cross the
 * visible bounds. Counts and heights from the data source and the delegate become tops and heights
 * in sections_, and layoutRows() reads these to recycle the cells that left and to make or update
 * those that are wanted. Loading is put off while needsReload_ is set, until a layout or a
 * question about the rows needs it. Selection, editing and the open delete button are state of the
 * table, copied onto a cell whenever it is configured. Row and section changes gather in pending_
 * until the outermost endUpdates(), where a TableUpdatePlan moves cells and selection to their new
 * places before the geometry is rebuilt.
 */
#include "platform/kit/ui/TableView.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/kit/runtime/Log.h"
#include "platform/kit/runtime/WeakCallback.h"
#include "platform/kit/ui/Animation.h"
#include "platform/kit/ui/GestureRecognizer.h"
#include "platform/kit/ui/SectionIndexStrip.h"
#include "platform/kit/ui/SectionTitleView.h"

namespace kit {

namespace {

const Color kGroupedBackground = Color::rgb255(239, 239, 244);
// How far a finger may move from where it came down before touchesMoved() gives up the tap.
constexpr double kRowTapSlop = 10;

}  // namespace

// The footer starts here; in a section without rows that is right below the header.
double TableView::SectionGeometry::rowsBottom() const {
    if (rowTops.empty()) return top + headerHeight;
    return rowTops.back() + rowHeights.back();
}

TableView::TableView(const Rect& frame, TableViewStyle style) : ScrollView(frame), style_(style) {
    // A short list still follows a finger down (to pull a refresh, to show a search bar above it).
    setAlwaysBounceVertical(true);
    setBackgroundColor(style_ == TableViewStyle::Grouped ? kGroupedBackground : Color::white());
    // The place is taken in the table's own coordinates, the ones in which sections_ holds its
    // tops, so scrolling needs no correction.
    swipeLeft_ = std::make_shared<SwipeGestureRecognizer>([this](GestureRecognizer& g) {
        if (auto ip = indexPathForRowAtPoint(g.locationInView(this))) beginSwipeToDelete(*ip);
    });
    swipeLeft_->setDirection(SwipeDirection::Left);
    addGestureRecognizer(swipeLeft_);
    swipeRight_ = std::make_shared<SwipeGestureRecognizer>([this](GestureRecognizer&) { hideDeleteConfirmation(); });
    swipeRight_->setDirection(SwipeDirection::Right);
    addGestureRecognizer(swipeRight_);
}

// The strip's callback holds a plain pointer to the table, and sectionIndexView() lets a caller
// keep the strip longer than the table lives.
TableView::~TableView() {
    if (indexView_) indexView_->detach();
}

// Asks the new source nothing yet. The rows of the former one stay in place until the next layout
// or question loads the new ones.
void TableView::setDataSource(std::weak_ptr<TableViewDataSource> d) {
    dataSource_ = std::move(d);
    needsReload_ = true;
    setNeedsLayout();
}

// The same object also hears the scroll events. Heights come from the delegate, so they are all
// asked again.
void TableView::setDelegate(std::weak_ptr<TableViewDelegate> d) {
    delegate_ = d;
    ScrollView::setDelegate(std::weak_ptr<ScrollViewDelegate>(d));
    invalidate();
}

void TableView::setBackgroundView(std::shared_ptr<View> v) {
    if (backgroundView_) backgroundView_->removeFromSuperview();
    backgroundView_ = std::move(v);
    // The background takes place 0 among the subviews; showRow() counts on that when it puts rows
    // at place 1.
    if (backgroundView_) insertSubview(backgroundView_, 0);
    setNeedsLayout();
}

// The sections start below this view, so a change of it moves every row and the geometry is worked
// out again.
void TableView::setTableHeaderView(std::shared_ptr<View> v) {
    if (tableHeaderView_) tableHeaderView_->removeFromSuperview();
    tableHeaderView_ = std::move(v);
    if (tableHeaderView_) addSubview(tableHeaderView_);
    invalidate();
}

void TableView::setTableFooterView(std::shared_ptr<View> v) {
    if (tableFooterView_) tableFooterView_->removeFromSuperview();
    tableFooterView_ = std::move(v);
    if (tableFooterView_) addSubview(tableFooterView_);
    invalidate();
    setNeedsDisplay();
}

// ---- data

void TableView::invalidate() {
    // With a load still due there is nothing to work out, as the load does it. Otherwise counts
    // and heights are asked again, while cells and selection stay.
    if (!needsReload_) computeGeometry();
    setNeedsLayout();
}

// Without a live data source the flag stays set, so the rows are still loaded once there is one.
void TableView::ensureData() {
    if (needsReload_ && dataSource_.lock()) reloadData();
}

void TableView::reloadData() {
    // Holds the table while the data source and the delegate are called, since either may let go
    // of it.
    auto keep = sharedView();
    // Cleared before anything is asked: a data source that calls numberOfSections() from its own
    // answer would otherwise start the load again through ensureData().
    needsReload_ = false;
    // Changes still queued speak of the rows as they were, and the counts about to be read already
    // include them. The depth of open beginUpdates() calls is left alone.
    pending_.clear();
    for (auto& [ip, cell] : visible_) recycle(cell);
    visible_.clear();
    dropSectionViews();
    selected_.clear();
    confirming_.reset();
    computeGeometry();
    setNeedsLayout();
    setNeedsDisplay();
}

int TableView::numberOfSections() {
    ensureData();
    return int(sections_.size());
}

int TableView::numberOfRowsInSection(int section) {
    ensureData();
    if (section < 0 || section >= int(sections_.size())) return 0;
    return int(sections_[size_t(section)].rowHeights.size());
}

// Tests against the geometry as it stands and loads nothing, so callers that may come before the
// first load call ensureData() first.
bool TableView::validPath(IndexPath ip) const {
    return ip.section >= 0 && ip.section < int(sections_.size()) && ip.row >= 0 &&
           ip.row < int(sections_[size_t(ip.section)].rowHeights.size());
}

// A fixed height of 0 or more wins. Otherwise a header with a title gets 38 in a grouped table and
// 22 in a plain one, and one without gets 10 or 0.
double TableView::defaultHeaderHeight(int section) {
    if (headerHeight_ >= 0) return headerHeight_;
    auto ds = dataSource_.lock();
    const bool titled = ds && !ds->titleForHeader(*this, section).empty();
    if (style_ == TableViewStyle::Grouped) return titled ? 38 : 10;
    return titled ? 22 : 0;
}

double TableView::defaultFooterHeight(int section) {
    if (footerHeight_ >= 0) return footerHeight_;
    auto ds = dataSource_.lock();
    const bool titled = ds && !ds->titleForFooter(*this, section).empty();
    if (style_ == TableViewStyle::Grouped) return titled ? 38 : 10;
    return titled ? 22 : 0;
}

// The delegate is asked first; a negative answer falls back to the fixed height and then to the
// one for the style.
double TableView::askHeaderHeight(int section) {
    auto d = delegate_.lock();
    double hh = d ? d->heightForHeader(*this, section) : TableViewDelegate::kUseDefault;
    // A grouped table takes 0 as "the default", as the phone does (screens ask for 0.1).
    if (hh < 0 || (hh == 0 && style_ == TableViewStyle::Grouped)) hh = defaultHeaderHeight(section);
    return hh;
}

double TableView::askFooterHeight(int section) {
    auto d = delegate_.lock();
    double fh = d ? d->heightForFooter(*this, section) : TableViewDelegate::kUseDefault;
    if (fh < 0 || (fh == 0 && style_ == TableViewStyle::Grouped)) fh = defaultFooterHeight(section);
    return fh;
}

// Unlike a header, a row may be 0 high in either style. It keeps its number and its entry in the
// geometry, but rowsInRect() passes over it, so it gets no cell.
double TableView::askRowHeight(IndexPath ip) {
    auto d = delegate_.lock();
    const double h = d ? d->heightForRow(*this, ip) : TableViewDelegate::kUseDefault;
    return h < 0 ? rowHeight_ : h;
}

void TableView::computeGeometry() {
    // Every section as if it were new: every height is asked.
    auto ds = dataSource_.lock();
    // The sections of this plan keep from = -1, so placeRows() finds no old heights to reuse.
    // Without a data source the plan has no sections, and the table's own header and footer are
    // still placed.
    TableUpdatePlan fresh;
    std::vector<int> rows;
    if (ds) {
        // A negative count is taken as 0, here and for the rows.
        fresh.sections.resize(size_t(std::max(0, ds->numberOfSections(*this))));
        for (size_t s = 0; s < fresh.sections.size(); ++s) rows.push_back(std::max(0, ds->numberOfRows(*this, int(s))));
    }
    updateGeometry(fresh, rows);
}

void TableView::updateGeometry(const TableUpdatePlan& plan, const std::vector<int>& newRows) {
    auto ds = dataSource_.lock();
    // The old geometry is moved out and sections_ grows section by section. A height callback that
    // asks the table for a rect meanwhile sees just the sections already placed.
    std::vector<SectionGeometry> old = std::exchange(sections_, {});
    double y = tableHeaderView_ ? tableHeaderView_->frame().height() : 0;
    for (size_t t = 0; t < plan.sections.size(); ++t) {
        const auto& change = plan.sections[t];
        SectionGeometry g;
        g.top = y;
        g.headerHeight = askHeaderHeight(int(t));
        y += g.headerHeight;
        // y goes in as the top of the first row and comes back as the bottom of the last. The old
        // section is handed over to be emptied, which works because a plan gives each old section
        // to one new one at most.
        placeRows(g, change, change.from >= 0 ? &old[size_t(change.from)] : nullptr, int(t), newRows[t], y);
        g.footerHeight = askFooterHeight(int(t));
        y += g.footerHeight;
        sections_.push_back(std::move(g));
    }
    // Asked after the sections are in place, so a data source that looks at the table while
    // answering finds them complete.
    indexTitles_ = ds ? ds->sectionIndexTitles(*this) : std::vector<std::string>{};
    placeAround(y);
}

// Fills the tops and heights of one section, asking the delegate as little as the change allows.
// `was` is null for an inserted section; otherwise its vectors may be moved out and it must not be
// read afterwards.
void TableView::placeRows(SectionGeometry& g, const TableUpdatePlan::Section& change, SectionGeometry* was, int s,
                          int rows, double& y) {
    // The rows above the first change keep their heights, and their places too while the
    // section starts where it did.
    const int keep = was ? change.unchangedRows(rows) : 0;
    std::vector<double> oldHeights;  // of the old rows from `keep` on
    // Copied before the next step moves the vector away. A reloaded section needs none, as all its
    // heights are asked.
    if (was && !change.reloaded) oldHeights.assign(was->rowHeights.begin() + keep, was->rowHeights.end());
    if (keep > 0) {
        g.rowHeights = std::move(was->rowHeights);
        g.rowHeights.resize(size_t(keep));
        // The old tops hold just when the rows start at the same y. If a section above grew by 44,
        // the kept rows are walked again from the new y with their old heights.
        if (was->top == g.top && was->headerHeight == g.headerHeight) {
            g.rowTops = std::move(was->rowTops);
            g.rowTops.resize(size_t(keep));
            // keep is above 0 here, so there is a last row to read.
            y = g.rowTops.back() + g.rowHeights.back();
        } else {
            for (double h : g.rowHeights) {
                g.rowTops.push_back(y);
                y += h;
            }
        }
    }
    // Below it the rows that stay keep their heights; only the inserted and reloaded ones are asked.
    auto inserted = std::lower_bound(change.inserted.begin(), change.inserted.end(), keep);
    auto deleted = std::lower_bound(change.deleted.begin(), change.deleted.end(), keep);
    auto reloaded = std::lower_bound(change.reloadedRows.begin(), change.reloadedRows.end(), keep);
    // oldRow is the next old row to be used while r counts new rows. They start equal because
    // nothing changed above keep.
    int oldRow = keep;
    // With old heights 10, 20, 30, 40, row 1 deleted and row 2 inserted, keep is 1 and oldHeights
    // is 20, 30, 40. New row 1 skips old row 1 and takes 30, new row 2 is asked, and new row 3
    // takes 40.
    for (int r = keep; r < rows; ++r) {
        bool ask = !was || change.reloaded;
        if (!ask && inserted != change.inserted.end() && *inserted == r) {
            ++inserted;
            ask = true;
        } else if (!ask) {
            while (deleted != change.deleted.end() && *deleted == oldRow) ++deleted, ++oldRow;
            // A reloaded row uses up its old row like one that stays, but its old height is not
            // trusted.
            if (reloaded != change.reloadedRows.end() && *reloaded == oldRow) ++reloaded, ask = true;
            ++oldRow;
        }
        // oldRow has already moved on by one, and oldHeights starts at row keep, hence both
        // subtractions.
        const double h = ask ? askRowHeight({s, r}) : oldHeights[size_t(oldRow - 1 - keep)];
        g.rowTops.push_back(y);
        g.rowHeights.push_back(h);
        y += h;
    }
}

// sectionsEnd already includes the table header's height, as the first section starts below it.
// The two views get a new y; their x, width and height stay as their owner set them.
void TableView::placeAround(double sectionsEnd) {
    double y = sectionsEnd;
    if (tableFooterView_) y += tableFooterView_->frame().height();
    // Kept for draw(), which starts ruling empty rows from here.
    contentHeight_ = y;
    setContentSize({bounds().width(), y});
    if (tableHeaderView_) {
        const Rect f = tableHeaderView_->frame();
        tableHeaderView_->setFrame(Rect(f.minX(), 0, f.width(), f.height()));
    }
    if (tableFooterView_) {
        const Rect f = tableFooterView_->frame();
        tableFooterView_->setFrame(Rect(f.minX(), sectionsEnd, f.width(), f.height()));
    }
    // This creates the strip when there are titles and drops it when there are none, so it has to
    // come before the titles are handed over.
    layoutSectionIndex();
    if (indexView_) indexView_->setTitles(indexTitles_);
}

// Hands out the cell put away last under this identifier, readied for new content. Null means the
// caller has to make one.
std::shared_ptr<TableViewCell> TableView::dequeueReusableCell(const std::string& identifier) {
    auto it = pool_.find(identifier);
    if (it == pool_.end() || it->second.empty()) return nullptr;
    auto cell = it->second.back();
    it->second.pop_back();
    cell->prepareForReuse();
    return cell;
}

// A cell without an identifier is taken off the screen but not pooled, so the table lets go of it.
// The highlight is cleared so that the cell does not come back lit under another row.
void TableView::recycle(const std::shared_ptr<TableViewCell>& cell) {
    cell->setHighlighted(false);
    cell->removeFromSuperview();
    if (!cell->reuseIdentifier().empty()) pool_[cell->reuseIdentifier()].push_back(cell);
}

// ---- geometry

Rect TableView::rectForSection(int section) {
    ensureData();
    if (section < 0 || section >= int(sections_.size())) return Rect();
    const auto& g = sections_[size_t(section)];
    return Rect(0, g.top, bounds().width(), g.bottom() - g.top);
}

Rect TableView::rectForHeaderInSection(int section) {
    ensureData();
    if (section < 0 || section >= int(sections_.size())) return Rect();
    const auto& g = sections_[size_t(section)];
    return Rect(0, g.top, bounds().width(), g.headerHeight);
}

Rect TableView::rectForFooterInSection(int section) {
    ensureData();
    if (section < 0 || section >= int(sections_.size())) return Rect();
    const auto& g = sections_[size_t(section)];
    return Rect(0, g.rowsBottom(), bounds().width(), g.footerHeight);
}

// A path that names no row gives an empty rect, not a fault.
Rect TableView::rectForRow(IndexPath ip) {
    ensureData();
    if (!validPath(ip)) return Rect();
    const auto& g = sections_[size_t(ip.section)];
    return Rect(0, g.rowTops[size_t(ip.row)], bounds().width(), g.rowHeights[size_t(ip.row)]);
}

// A point on a header, a footer or beside the table belongs to no row. The lower edge of a row
// counts as the top of the next one.
std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point p) {
    ensureData();
    if (p.x < 0 || p.x >= bounds().width()) return std::nullopt;
    for (size_t s = 0; s < sections_.size(); ++s) {
        const auto& g = sections_[s];
        if (p.y < g.top || p.y >= g.bottom()) continue;
        // Finds the first row that starts below the point; the one before it is the candidate.
        // With tops 22, 66, 110 and rows 44 high, y = 70 stops at 110 and gives row 1, while y =
        // 10 stops at the first and lies in the header.
        auto it = std::upper_bound(g.rowTops.begin(), g.rowTops.end(), p.y);
        if (it == g.rowTops.begin()) return std::nullopt;
        const size_t r = size_t(it - g.rowTops.begin()) - 1;
        // Past the last row the candidate ends above the point, which is then in the footer.
        if (p.y < g.rowTops[r] + g.rowHeights[r]) return IndexPath{int(s), int(r)};
        return std::nullopt;
    }
    return std::nullopt;
}

std::vector<IndexPath> TableView::indexPathsForRowsInRect(const Rect& rect) {
    std::vector<IndexPath> out;
    rowsInRect(rect, out);
    return out;
}

// Fills the caller's vector so its storage can be used again from one scroll step to the next. The
// paths come out ascending, which the binary search in putAwayRowsNotIn() needs.
void TableView::rowsInRect(const Rect& rect, std::vector<IndexPath>& out) {
    ensureData();
    out.clear();
    const double top = rect.minY(), bottom = rect.maxY();
    for (size_t s = 0; s < sections_.size(); ++s) {
        const auto& g = sections_[s];
        if (g.bottom() <= top || g.top >= bottom) continue;
        // Starts at the last row whose top is at or above the rect, since that row may reach into
        // it.
        auto it = std::upper_bound(g.rowTops.begin(), g.rowTops.end(), top);
        size_t r = it == g.rowTops.begin() ? 0 : size_t(it - g.rowTops.begin()) - 1;
        for (; r < g.rowTops.size() && g.rowTops[r] < bottom; ++r) {
            // Drops rows of no height, and the starting row when it ends before the rect begins.
            if (g.rowHeights[r] <= 0 || g.rowTops[r] + g.rowHeights[r] <= top) continue;
            out.push_back({int(s), int(r)});
        }
    }
}

// ---- laying out the visible rows

void TableView::layoutSubviews() { layoutRows(); }

void TableView::didChangeContentOffset() {
    // A scroll by a finger puts away an open delete button.
    if (isDragging() && confirming_) hideDeleteConfirmation();
    // New rows are placed at once, not at the next layout, so none is missing while scrolling. A
    // load still due is left to the layout.
    if (!needsReload_) layoutRows();
}

bool TableView::touchMayScroll(const View& hit) const {
    // A finger on the side index runs through the sections instead.
    return !indexView_ || !hit.isDescendantOf(indexView_.get());
}

// A new width may change the heights the delegate gives, so they are asked again; a new height
// just changes which rows are on screen.
void TableView::boundsSizeChanged(Size old) {
    if (old.width != bounds().width()) invalidate();
    setNeedsLayout();
}

std::shared_ptr<TableViewCell> TableView::makeCell(IndexPath ip) {
    auto ds = dataSource_.lock();
    std::shared_ptr<TableViewCell> cell = ds ? ds->cellForRow(*this, ip) : nullptr;
    if (!cell) {
        // The phone throws here; a blank row keeps the list usable and the fault visible.
        log("TableView: the data source gave no cell for row %s", ip.toString().c_str());
        cell = std::make_shared<TableViewCell>();
    }
    return cell;
}

// Without a delegate a row offers deletion, so a swipe works with a data source alone, if it lets
// the row be edited.
TableViewCellEditingStyle TableView::editingStyleFor(IndexPath ip) {
    auto d = delegate_.lock();
    return d ? d->editingStyleForRow(*this, ip) : TableViewCellEditingStyle::Delete;
}

// Brings a cell in line with the table's state. It runs for each wanted row at every layout,
// scroll steps included, so most setters are called just when the value differs.
void TableView::configureCell(TableViewCell& cell, IndexPath ip) {
    const Rect r = rectForRow(ip);
    if (cell.frame() != r) cell.setFrame(r);
    const bool sel = selected_.count(ip) > 0;
    if (cell.isSelected() != sel) cell.setSelected(sel, false);
    auto ds = dataSource_.lock();
    const bool editable = ds && ds->canEditRow(*this, ip);
    if (cell.isEditing() != editing_) cell.setEditing(editing_, false);
    if (editing_ && editable) {
        const auto style = editingStyleFor(ip);
        cell.setEditingStyleShown(style);
        auto mark = std::dynamic_pointer_cast<Control>(cell.editingControl());
        // The count test keeps the action from being added again at each layout, or when the cell
        // comes back for another row.
        if (mark && style == TableViewCellEditingStyle::Delete && mark->actionCount(ControlEvent::TouchUpInside) == 0) {
            mark->addTarget(weakCallback(*this,
                                         [weakCell = weakSelf(cell)](TableView& table, Control&) {
                                             auto c = weakCell.lock();
                                             if (!c) return;
                                             // The row is looked up at the tap, not remembered: by
                                             // then the cell may stand at another place, or at
                                             // none if it was put away.
                                             if (auto at = table.indexPathForCell(*c)) {
                                                 table.confirming_ = *at;
                                                 table.layoutRows();
                                             }
                                         }),
                            ControlEvent::TouchUpInside);
        }
    } else {
        // Needed for cells that come back from a row that did show a mark.
        cell.setEditingStyleShown(TableViewCellEditingStyle::None);
    }
    // In a grouped table the line under the last row runs the full width, closing the section: of
    // 5 rows, row 4 gets inset 0 and the others the usual one.
    const bool lastInSection = ip.row + 1 == int(sections_[size_t(ip.section)].rowHeights.size());
    const double inset = style_ == TableViewStyle::Grouped && lastInSection ? 0 : separatorInset_.left;
    cell.setSeparator(separatorStyle_ == TableViewCellSeparatorStyle::SingleLine, separatorColor_, inset);
    if (confirming_ == ip) {
        // The title is asked once, when the button opens, not at each layout while it is open.
        if (!cell.showingDeleteConfirmation()) {
            auto d = delegate_.lock();
            std::string title = d ? d->titleForDeleteConfirmationButton(*this, ip) : "";
            if (title.empty()) title = kDefaultDeleteTitle;
            cell.showDeleteConfirmation(title, weakCallback(*this, [weakCell = weakSelf(cell)](TableView& table) {
                auto c = weakCell.lock();
                if (!c) return;
                // As with the mark above, the cell is traced back to its row at the moment of the
                // tap.
                if (auto at = table.indexPathForCell(*c)) table.commitDelete(*at);
            }));
        }
    } else if (cell.showingDeleteConfirmation()) {
        cell.hideDeleteConfirmation();
    }
}

// A view from the delegate wins over a title from the data source. With neither the result is
// null, and the section keeps its header or footer height with nothing in it.
std::shared_ptr<View> TableView::makeHeaderFooter(int section, bool header) {
    auto d = delegate_.lock();
    std::shared_ptr<View> v = d ? (header ? d->viewForHeader(*this, section) : d->viewForFooter(*this, section)) : nullptr;
    if (v) return v;
    auto ds = dataSource_.lock();
    const std::string title = ds ? (header ? ds->titleForHeader(*this, section) : ds->titleForFooter(*this, section)) : "";
    if (title.empty()) return nullptr;
    return std::make_shared<SectionTitleView>(title, style_ == TableViewStyle::Plain, header);
}

void TableView::layoutRows() {
    // Making a cell or moving the table can call back into visibleCells() or cellForRow(), which
    // lay out too. The inner call returns at once and sees the rows placed so far.
    if (laying_) return;
    ensureData();
    if (needsReload_) return;
    laying_ = true;
    auto keep = sharedView();
    const Rect visibleRect = bounds();

    // Rows: put away what left the screen, then fill in what came on. A scroll step allocates
    // nothing once the table has scrolled a little: the rows wanted (in order, so searched by
    // halves) go into a kept vector, and the visible map's nodes are kept for the rows to come.
    std::vector<IndexPath> wanted = std::move(wantedScratch_);
    rowsInRect(visibleRect, wanted);
    // Goes first so that the cells just put away are in the pool when showRow() asks the data
    // source for new ones, and their map nodes are spare.
    putAwayRowsNotIn(wanted);
    for (const IndexPath& ip : wanted) showRow(ip);
    layoutSectionViews(visibleRect);

    if (backgroundView_) {
        // The frame follows the bounds, so the background stands still while the rows scroll over
        // it.
        backgroundView_->setFrame(visibleRect);
        sendSubviewToBack(backgroundView_.get());
    }
    layoutSectionIndex();
    // Cells are laid out now, so what a caller reads of them is current.
    for (auto& [ip, cell] : visible_) cell->layoutIfNeeded();
    // Gives the vector back with its storage for the next step.
    wantedScratch_ = std::move(wanted);
    laying_ = false;
}

void TableView::putAwayRowsNotIn(const std::vector<IndexPath>& wanted) {
    auto isWanted = [&wanted](const IndexPath& ip) { return std::binary_search(wanted.begin(), wanted.end(), ip); };
    // A delete button whose row went off screen is closed.
    if (confirming_ && !isWanted(*confirming_)) confirming_.reset();
    for (auto it = visible_.begin(); it != visible_.end();) {
        if (isWanted(it->first)) {
            ++it;
            continue;
        }
        recycle(it->second);
        // Taken before the extraction, after which `it` no longer leads to the next entry.
        const auto next = std::next(it);
        auto node = visible_.extract(it);
        // A spare node must not hold on to its cell, which now belongs to the pool or to nobody.
        node.mapped().reset();
        spareNodes_.push_back(std::move(node));
        it = next;
    }
}

void TableView::showRow(IndexPath ip) {
    if (auto it = visible_.find(ip); it != visible_.end()) {
        configureCell(*it->second, ip);
        return;
    }
    auto cell = makeCell(ip);
    // A data source that hands out a cell still on screen for another row takes it from there.
    for (auto other = visible_.begin(); other != visible_.end(); ++other) {
        if (other->second == cell) {
            // The entry is taken out without recycling, since the cell is about to be used for ip.
            // The loop ends here because the iterator is gone.
            visible_.erase(other);
            break;
        }
    }
    if (!spareNodes_.empty()) {
        auto node = std::move(spareNodes_.back());
        spareNodes_.pop_back();
        // A key may be changed while its node is outside the map, which is what lets the storage
        // be used again.
        node.key() = ip;
        node.mapped() = cell;
        visible_.insert(std::move(node));
    } else {
        visible_[ip] = cell;
    }
    if (cell->superviewPtr() != this) {
        // Rows go below the headers, the table's own header and footer and the index.
        size_t at = 0;
        // Place 1 is just above the background; at 0 the row would slip behind it.
        if (backgroundView_ && backgroundView_->superviewPtr() == this) at = 1;
        insertSubview(cell, at);
    }
    configureCell(*cell, ip);
    // The new content may need laying out even if the frame happens to be the one the cell had
    // before.
    cell->setNeedsLayout();
}

void TableView::layoutSectionViews(const Rect& visibleRect) {
    std::set<int> showHeaders, showFooters;
    for (size_t s = 0; s < sections_.size(); ++s) {
        const auto& g = sections_[s];
        const bool sectionOn = g.bottom() > visibleRect.minY() && g.top < visibleRect.maxY();
        if (!sectionOn) continue;
        // Wanted as long as any of the section shows, even with the header's own place scrolled
        // off, because a plain table holds it at the top.
        if (g.headerHeight > 0) showHeaders.insert(int(s));
        // A footer does not stick, so its own span has to reach the screen.
        if (g.footerHeight > 0 && g.rowsBottom() < visibleRect.maxY() && g.bottom() > visibleRect.minY())
            showFooters.insert(int(s));
    }
    placeSectionViews(headers_, showHeaders, true, visibleRect);
    placeSectionViews(footers_, showFooters, false, visibleRect);
}

// Brings one of the two maps in line with the sections to show. Views that drop out are let go,
// not pooled, and are made anew when their section returns.
void TableView::placeSectionViews(std::map<int, std::shared_ptr<View>>& views, const std::set<int>& show, bool header,
                                  const Rect& visibleRect) {
    for (auto it = views.begin(); it != views.end();) {
        if (show.count(it->first)) {
            ++it;
            continue;
        }
        it->second->removeFromSuperview();
        it = views.erase(it);
    }
    for (int s : show) {
        auto& v = views[s];
        if (!v) v = makeHeaderFooter(s, header);
        if (!v) {
            // The lookup above has added an empty entry. It must go, since the removal loop and
            // dropSectionViews() call each stored view without a test.
            views.erase(s);
            continue;
        }
        if (v->superviewPtr() != this) addSubview(v);
        const auto& g = sections_[size_t(s)];
        Rect f = header ? Rect(0, g.top, visibleRect.width(), g.headerHeight)
                        : Rect(0, g.rowsBottom(), visibleRect.width(), g.footerHeight);
        // A plain table's header stays at the top while its section scrolls under it.
        if (header && style_ == TableViewStyle::Plain) {
            const double top = visibleRect.minY() + contentInset().top;
            // For a section at 100 with a 22 high header and rows down to 400, a visible top of 50
            // puts the header at 100 and one of 250 at 250. At 390 it stops at 378, so the end of
            // its rows pushes it off.
            f.origin.y = std::max(g.top, std::min(top, g.rowsBottom() - g.headerHeight));
        }
        v->setFrame(f);
        v->layoutIfNeeded();
        // Headers and footers go over the rows; layoutRows() then brings the side index over them.
        bringSubviewToFront(v.get());
    }
}

// The strip exists just while there are titles. Its frame starts at the bounds' own origin, so it
// stays at the right edge of the screen area while the content moves.
void TableView::layoutSectionIndex() {
    if (indexTitles_.empty()) {
        if (indexView_) indexView_->removeFromSuperview();
        indexView_.reset();
        return;
    }
    if (!indexView_) {
        // The strip is the table's own subview and is detached when the table goes.
        indexView_ = std::make_shared<SectionIndexStrip>([this](int index) { jumpToSectionIndex(index); });
        indexView_->setAccessibilityLabel("section index");
        indexView_->setTitleColor(indexColor_);
    }
    if (indexView_->superviewPtr() != this) addSubview(indexView_);
    const Rect b = bounds();
    indexView_->setFrame(Rect(b.maxX() - kSectionIndexWidth, b.minY(), kSectionIndexWidth, b.height()));
    indexView_->setNeedsDisplay();
    bringSubviewToFront(indexView_.get());
}

std::shared_ptr<View> TableView::sectionIndexView() const { return indexView_; }

void TableView::setSectionIndexColor(Color c) {
    indexColor_ = c;
    if (indexView_) indexView_->setTitleColor(c);
}

// p counts from the corner of the visible area, since the scroll offset is not taken off. -1 means
// the point is beside the strip or there are no titles.
int TableView::sectionIndexAtPoint(Point p) const {
    const Rect b = bounds();
    if (indexTitles_.empty() || p.x < b.width() - kSectionIndexWidth || p.x >= b.width()) return -1;
    return SectionIndexStrip::titleAt(p.y, b.height(), indexTitles_.size());
}

// A section the data source names but the table does not have is ignored. The jump is not
// animated, so the rows keep up with the finger.
void TableView::jumpToSectionIndex(int index) {
    const int section = sectionForSectionIndex(index);
    if (section >= 0 && section < numberOfSections()) scrollToSection(section, false);
}

// The data source decides which section a title leads to, as there may be fewer titles than
// sections. If it is gone, the index is taken as the section.
int TableView::sectionForSectionIndex(int index) {
    ensureData();
    if (index < 0 || index >= int(indexTitles_.size())) return -1;
    auto ds = dataSource_.lock();
    return ds ? ds->sectionForSectionIndexTitle(*this, indexTitles_[size_t(index)], index) : index;
}

void TableView::draw(Painter& p, const Rect& rect) {
    if (separatorStyle_ != TableViewCellSeparatorStyle::SingleLine) return;
    const double w = bounds().width();
    if (style_ == TableViewStyle::Plain) {
        // Below the last row a plain table keeps ruling empty rows, unless a footer view ends it.
        if (tableFooterView_ || rowHeight_ <= 0) return;
        // y is the lower edge of each empty row: with content 100 high and rows of 44, lines are
        // drawn at 143.5 and 187.5. The step must be above 0 for the loop to end, which the test
        // above sees to.
        for (double y = contentHeight_ + rowHeight_; y - rowHeight_ < rect.maxY(); y += rowHeight_)
            if (y > rect.minY()) p.fillRect(Rect(separatorInset_.left, y - 0.5, w - separatorInset_.left, 0.5), separatorColor_);
        return;
    }
    // Grouped: a full-width line above each section's first row.
    for (const auto& g : sections_)
        if (!g.rowTops.empty()) p.fillRect(Rect(0, g.rowTops.front() - 0.5, w, 0.5), separatorColor_);
}

// ---- visible rows

std::vector<std::shared_ptr<TableViewCell>> TableView::visibleCells() {
    // Lays out first so the answer fits the current offset, not the last one drawn. The map is
    // ordered by path, so cells come from top to bottom.
    layoutRows();
    std::vector<std::shared_ptr<TableViewCell>> out;
    for (auto& [ip, cell] : visible_) out.push_back(cell);
    return out;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() {
    layoutRows();
    std::vector<IndexPath> out;
    for (auto& [ip, cell] : visible_) out.push_back(ip);
    return out;
}

// Null for a row that is off screen, even if it exists.
std::shared_ptr<TableViewCell> TableView::cellForRow(IndexPath ip) {
    layoutRows();
    auto it = visible_.find(ip);
    return it == visible_.end() ? nullptr : it->second;
}

// Compares by address among the cells on screen and does not lay out first, so it can be called
// from a cell's own action.
std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell& cell) {
    for (auto& [ip, c] : visible_)
        if (c.get() == &cell) return ip;
    return std::nullopt;
}

std::shared_ptr<View> TableView::headerViewForSection(int section) {
    layoutRows();
    auto it = headers_.find(section);
    return it == headers_.end() ? nullptr : it->second;
}

std::shared_ptr<View> TableView::footerViewForSection(int section) {
    layoutRows();
    auto it = footers_.find(section);
    return it == footers_.end() ? nullptr : it->second;
}

// ---- scrolling

void TableView::scrollToRow(IndexPath ip, TableViewScrollPosition position, bool animated) {
    ensureData();
    if (!validPath(ip)) {
        log("TableView: no row %s to scroll to", ip.toString().c_str());
        return;
    }
    const Rect r = rectForRow(ip);
    const double h = bounds().height();
    double y = contentOffset().y;
    switch (position) {
    case TableViewScrollPosition::Top: y = r.minY(); break;
    // For a row from 400 to 444 in a table 480 high the offset is 422 - 240 = 182.
    case TableViewScrollPosition::Middle: y = r.midY() - h / 2; break;
    case TableViewScrollPosition::Bottom: y = r.maxY() - h; break;
    case TableViewScrollPosition::None: scrollRectToVisible(r, animated); return;
    }
    const Point min = minimumContentOffset(), max = maximumContentOffset();
    // Near either end the wished place cannot be reached; clamping stops at the edge of the
    // content instead of scrolling past it.
    setContentOffset({contentOffset().x, std::clamp(y, min.y, max.y)}, animated);
}

void TableView::scrollToSection(int section, bool animated) {
    ensureData();
    if (section < 0 || section >= int(sections_.size())) return;
    const Point min = minimumContentOffset(), max = maximumContentOffset();
    const double y = std::clamp(sections_[size_t(section)].top, min.y, max.y);
    setContentOffset({contentOffset().x, y}, animated);
}

// ---- selection

std::optional<IndexPath> TableView::indexPathForSelectedRow() const {
    if (selected_.empty()) return std::nullopt;
    // The set is ordered, so with several rows selected this is the topmost.
    return *selected_.begin();
}

std::vector<IndexPath> TableView::indexPathsForSelectedRows() const { return {selected_.begin(), selected_.end()}; }

// Selection by code: the delegate is not told, unlike in selectFromTouch(). The row need not be on
// screen, as its cell takes the state from selected_ when it is made.
void TableView::selectRow(IndexPath ip, bool animated, TableViewScrollPosition position) {
    ensureData();
    if (!validPath(ip)) return;
    AnimationLog::record("TableView.selectRow", animated);
    const bool multiple = editing_ ? allowsMultipleSelectionDuringEditing_ || editingStyleFor(ip) ==
                                                                                   TableViewCellEditingStyle::MultipleSelection
                                   : allowsMultipleSelection_;
    if (!multiple) {
        // Loops over a copy, because deselectRow() erases from selected_.
        for (const IndexPath& other : std::set<IndexPath>(selected_))
            if (other != ip) deselectRow(other, false);
    }
    selected_.insert(ip);
    if (auto it = visible_.find(ip); it != visible_.end()) it->second->setSelected(true, animated);
    if (position != TableViewScrollPosition::None) scrollToRow(ip, position, animated);
}

void TableView::deselectRow(IndexPath ip, bool animated) {
    AnimationLog::record("TableView.deselectRow", animated, animated ? 0.3 : 0);
    selected_.erase(ip);
    if (auto it = visible_.find(ip); it != visible_.end()) it->second->setSelected(false, animated);
}

bool TableView::selectionAllowedNow() const { return editing_ ? allowsSelectionDuringEditing_ : allowsSelection_; }

// Selection by a finger, which does tell the delegate. A row that allows several selections is
// switched on or off; otherwise the others are cleared first and reported one by one.
void TableView::selectFromTouch(IndexPath ip) {
    auto keep = sharedView();
    auto d = delegate_.lock();
    auto ds = dataSource_.lock();
    // Rows with the multiple selection style can be picked while editing even if selection during
    // editing is turned off.
    const bool circles = editing_ && ds && ds->canEditRow(*this, ip) &&
                         editingStyleFor(ip) == TableViewCellEditingStyle::MultipleSelection;
    if (!circles && !selectionAllowedNow()) return;
    const bool toggles = circles || (editing_ ? allowsMultipleSelectionDuringEditing_ : allowsMultipleSelection_);
    if (toggles) {
        if (selected_.count(ip)) {
            deselectRow(ip, false);
            if (d) d->didDeselectRow(*this, ip);
        } else {
            selected_.insert(ip);
            if (auto it = visible_.find(ip); it != visible_.end()) it->second->setSelected(true, false);
            if (d) d->didSelectRow(*this, ip);
        }
        return;
    }
    // A copy again: both deselectRow() and the delegate's answer may change selected_.
    for (const IndexPath& other : std::set<IndexPath>(selected_)) {
        if (other == ip) continue;
        deselectRow(other, false);
        if (d) d->didDeselectRow(*this, other);
    }
    // Marked before the delegate hears of it, so a delegate that calls deselectRow() in reply does
    // take the mark away. Tapping a row already selected reports it once more.
    selected_.insert(ip);
    if (auto it = visible_.find(ip); it != visible_.end()) it->second->setSelected(true, false);
    if (d) d->didSelectRow(*this, ip);
}

void TableView::touchesBegan(const Touches& touches) {
    touchRow_.reset();
    if (touches.empty()) return;
    const Point p = touches.front()->locationInView(this);
    touchStart_ = p;
    if (confirming_) return;  // this touch only puts the delete button away
    auto ip = indexPathForRowAtPoint(p);
    if (!ip) return;
    // A header floating over the row takes the touch from it.
    auto hit = touches.front()->view();
    auto rowCell = cellForRow(*ip);
    // The touch counts for the row just when the view hit lies inside its cell.
    if (!hit || !rowCell || !hit->isDescendantOf(rowCell.get())) return;
    touchRow_ = ip;
    if (auto cell = cellForRow(*ip); cell && (selectionAllowedNow() || editing_)) cell->setHighlighted(true);
}

void TableView::touchesMoved(const Touches& touches) {
    if (touches.empty() || !touchRow_) return;
    const Point p = touches.front()->locationInView(this);
    // Measured as a straight line from the start: 6 across and 8 down is exactly 10 and still a
    // tap, 9 and 9 is about 12.7 and is not.
    if (std::hypot(p.x - touchStart_.x, p.y - touchStart_.y) <= kRowTapSlop) return;
    if (auto cell = cellForRow(*touchRow_)) cell->setHighlighted(false);
    touchRow_.reset();
}

void TableView::touchesEnded(const Touches&) {
    if (confirming_) {
        hideDeleteConfirmation();
        return;
    }
    if (!touchRow_) return;
    const IndexPath ip = *touchRow_;
    // Forgotten before the selection runs, because the delegate may change the table from there.
    touchRow_.reset();
    if (auto cell = cellForRow(ip)) cell->setHighlighted(false);
    // The rows may have changed while the finger was down, so the path is tested again.
    if (validPath(ip)) selectFromTouch(ip);
}

void TableView::touchesCancelled(const Touches&) {
    if (touchRow_)
        if (auto cell = cellForRow(*touchRow_)) cell->setHighlighted(false);
    touchRow_.reset();
}

// ---- editing

void TableView::setEditing(bool editing, bool animated) {
    AnimationLog::record("TableView.setEditing", animated, animated ? 0.3 : 0);
    if (editing_ == editing) return;
    editing_ = editing;
    // An open delete button belongs to the mode being left. layoutRows() then passes the new mode
    // to the cells through configureCell(), without animation; `animated` just goes into the log.
    confirming_.reset();
    layoutRows();
}

bool TableView::beginSwipeToDelete(IndexPath ip) {
    ensureData();
    if (editing_ || !validPath(ip)) return false;
    auto ds = dataSource_.lock();
    if (!ds || !ds->canEditRow(*this, ip) || editingStyleFor(ip) != TableViewCellEditingStyle::Delete) return false;
    auto keep = sharedView();
    // The button appears by way of the layout: configureCell() shows it on this row and hides it
    // on any other, so one at most is open.
    confirming_ = ip;
    layoutRows();
    return true;
}

void TableView::hideDeleteConfirmation() {
    if (!confirming_) return;
    confirming_.reset();
    layoutRows();
}

void TableView::commitDelete(IndexPath ip) {
    auto keep = sharedView();
    // Closed first, while ip still names the row. The table removes nothing itself: the data
    // source changes its data and reports that with deleteRows() or a reload.
    hideDeleteConfirmation();
    if (auto ds = dataSource_.lock()) ds->commitEditingStyle(*this, TableViewCellEditingStyle::Delete, ip);
}

// ---- changes

void TableView::beginUpdates() { ++updateDepth_; }

void TableView::endUpdates() {
    // An end without a beginning is ignored, so the depth cannot go below 0.
    if (updateDepth_ == 0) return;
    if (--updateDepth_ > 0) return;
    // pending_ is emptied before the changes are applied, so those queued by a callback meanwhile
    // start a new batch.
    applyUpdates(std::exchange(pending_, {}));
}

void TableView::queueUpdate(TableUpdate u, TableViewRowAnimation animation, const char* what) {
    lastAnimation_ = animation;
    AnimationLog::record(what, animation != TableViewRowAnimation::None, animation != TableViewRowAnimation::None ? 0.3 : 0);
    pending_.push_back(u);
}

void TableView::queueRows(TableUpdate::Kind kind, const std::vector<IndexPath>& rows, TableViewRowAnimation a,
                          const char* what) {
    // Called alone, this raises the depth from 0 to 1 and back, so the rows are applied at once.
    // Inside an open batch it goes from 1 to 2 and back, and they wait for the outer end.
    beginUpdates();
    for (auto ip : rows) queueUpdate({kind, ip}, a, what);
    endUpdates();
}

void TableView::queueSections(TableUpdate::Kind kind, const std::set<int>& sections, TableViewRowAnimation a,
                              const char* what) {
    beginUpdates();
    // The row 0 is a filler; the plan reads just the section for these kinds.
    for (int s : sections) queueUpdate({kind, {s, 0}}, a, what);
    endUpdates();
}

// Rows to insert are named by their places after the batch, rows to delete or reload by those
// before it. Deleting row 0 and inserting row 0 in one batch therefore replaces the top row.
void TableView::insertRows(const std::vector<IndexPath>& rows, TableViewRowAnimation a) {
    queueRows(TableUpdate::InsertRow, rows, a, "TableView.insertRows");
}

void TableView::deleteRows(const std::vector<IndexPath>& rows, TableViewRowAnimation a) {
    queueRows(TableUpdate::DeleteRow, rows, a, "TableView.deleteRows");
}

void TableView::reloadRows(const std::vector<IndexPath>& rows, TableViewRowAnimation a) {
    queueRows(TableUpdate::ReloadRow, rows, a, "TableView.reloadRows");
}

void TableView::insertSections(const std::set<int>& sections, TableViewRowAnimation a) {
    queueSections(TableUpdate::InsertSection, sections, a, "TableView.insertSections");
}

void TableView::deleteSections(const std::set<int>& sections, TableViewRowAnimation a) {
    queueSections(TableUpdate::DeleteSection, sections, a, "TableView.deleteSections");
}

void TableView::reloadSections(const std::set<int>& sections, TableViewRowAnimation a) {
    queueSections(TableUpdate::ReloadSection, sections, a, "TableView.reloadSections");
}

// Carries out a finished batch. The data source must already hold the changed data, as its counts
// are read here as the state after the changes.
void TableView::applyUpdates(const std::vector<TableUpdate>& updates) {
    if (updates.empty()) return;
    // Never shown yet: the next layout loads everything anyway.
    if (needsReload_) return;
    auto keep = sharedView();
    auto ds = dataSource_.lock();
    if (!ds) return;
    std::vector<int> oldRows, newRows;
    // The old counts come from the geometry of the last load or update, so the data source need
    // not remember them.
    for (const auto& g : sections_) oldRows.push_back(int(g.rowHeights.size()));
    const int newSections = std::max(0, ds->numberOfSections(*this));
    for (int t = 0; t < newSections; ++t) newRows.push_back(std::max(0, ds->numberOfRows(*this, t)));
    const TableUpdatePlan plan = TableUpdatePlan::make(oldRows, updates, newRows);
    if (!plan.valid()) {
        log("TableView: invalid update (%s); reloading all rows", plan.fault.c_str());
        // A batch that does not add up costs the selection and the cells on screen, but leaves the
        // table in step with its data.
        reloadData();
        return;
    }
    // Cells and selection are renumbered before the layout below looks them up by new path. The
    // open delete button and the section views still go by old numbers, so they are dropped.
    moveRows(plan);
    confirming_.reset();
    dropSectionViews();
    updateGeometry(plan, newRows);
    // Laid out at once, so a caller finds the new cells right after the batch. The redraw is for
    // the separator lines, which may have moved.
    layoutRows();
    setNeedsDisplay();
}

void TableView::moveRows(const TableUpdatePlan& plan) {
    // Built as a new map because old and new places overlap: when old row 2 moves to 3, old row 3
    // may still be waiting to move to 4.
    std::map<IndexPath, std::shared_ptr<TableViewCell>> moved;
    for (auto& [ip, cell] : visible_) {
        // A row without a new place was deleted or reloaded. Its cell goes to the pool, and for a
        // reloaded row the layout asks the data source again.
        if (auto to = plan.newPlace(ip)) moved[*to] = cell;
        else recycle(cell);
    }
    visible_ = std::move(moved);
    std::set<IndexPath> selected;
    for (const IndexPath& ip : selected_)
        if (auto to = plan.newPlace(ip)) selected.insert(*to);
    selected_ = std::move(selected);
}

void TableView::dropSectionViews() {
    for (auto& [s, v] : headers_) v->removeFromSuperview();
    for (auto& [s, v] : footers_) v->removeFromSuperview();
    headers_.clear();
    footers_.clear();
}

}  // namespace kit
