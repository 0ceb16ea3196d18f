#pragma once
// A scrolling list of rows in sections, plain or grouped.
//
// The data source says how many sections and rows there are and makes the
// cell of each row; the delegate gives heights, header and footer views and
// hears selections. Only the rows on screen have cells: a cell that scrolls
// out goes back to a pool by its reuse identifier and dequeueReusableCell
// hands it out again (after prepareForReuse) for the next row that comes in.
//
// Heights, titles and editing answers the delegate leaves at
// kUseDefault come from the table's own settings. Changes of rows and
// sections (insert, delete, reload, alone or between beginUpdates and
// endUpdates) take effect at once, the animation value is only recorded; the
// counts the data source reports afterwards must match the change, otherwise
// the table logs the mismatch and reloads everything instead.
//
// Touches: a tap on a row selects it (didSelectRow), a leftward swipe on an
// editable row with the delete style shows its delete button, whose tap
// commits the deletion through the data source. While editing, rows show
// their editing control; rows with the multiple-selection style toggle their
// selection on a tap. The section index on the right scrolls to the section
// the data source maps a title to. A touch that moves on into a drag scrolls
// the table instead (see ScrollView): the row is not selected. The table
// follows a finger down even when its rows fit.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/kit/ui/IndexPath.h"
#include "platform/kit/ui/ScrollView.h"
#include "platform/kit/ui/TableUpdatePlan.h"
#include "platform/kit/ui/TableViewCell.h"

namespace kit {

class TableView;
class Label;
class SwipeGestureRecognizer;
class SectionIndexStrip;

enum class TableViewStyle { Plain = 0, Grouped = 1 };
enum class TableViewRowAnimation { Fade = 0, Right, Left, Top, Bottom, None, Middle, Automatic = 100 };
enum class TableViewScrollPosition { None = 0, Top, Middle, Bottom };

class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfSections(TableView&) { return 1; }
    virtual int numberOfRows(TableView&, int section) = 0;
    virtual std::shared_ptr<TableViewCell> cellForRow(TableView&, IndexPath indexPath) = 0;
    // Empty: no title.
    virtual std::string titleForHeader(TableView&, int /*section*/) { return ""; }
    virtual std::string titleForFooter(TableView&, int /*section*/) { return ""; }
    // Rows take no edits unless the data source says so.
    virtual bool canEditRow(TableView&, IndexPath) { return false; }
    virtual void commitEditingStyle(TableView&, TableViewCellEditingStyle, IndexPath) {}
    // The titles of the side index (none: no index) and the section each one leads to
    // (default: the section at the title's position).
    virtual std::vector<std::string> sectionIndexTitles(TableView&) { return {}; }
    virtual int sectionForSectionIndexTitle(TableView&, const std::string& /*title*/, int index) { return index; }
};

class TableViewDelegate : public ScrollViewDelegate {
public:
    static constexpr double kUseDefault = -1;
    virtual double heightForRow(TableView&, IndexPath) { return kUseDefault; }
    virtual double heightForHeader(TableView&, int /*section*/) { return kUseDefault; }
    virtual double heightForFooter(TableView&, int /*section*/) { return kUseDefault; }
    virtual std::shared_ptr<View> viewForHeader(TableView&, int /*section*/) { return nullptr; }
    virtual std::shared_ptr<View> viewForFooter(TableView&, int /*section*/) { return nullptr; }
    virtual void didSelectRow(TableView&, IndexPath) {}
    virtual void didDeselectRow(TableView&, IndexPath) {}
    virtual TableViewCellEditingStyle editingStyleForRow(TableView&, IndexPath) {
        return TableViewCellEditingStyle::Delete;
    }
    // Empty: the table's own title ("删除").
    virtual std::string titleForDeleteConfirmationButton(TableView&, IndexPath) { return ""; }
};

class TableView : public ScrollView {
public:
    static constexpr double kDefaultRowHeight = 44;
    static constexpr double kSectionIndexWidth = 16;
    static constexpr const char* kDefaultDeleteTitle = "删除";

    explicit TableView(const Rect& frame = Rect(), TableViewStyle style = TableViewStyle::Plain);
    ~TableView() override;

    TableViewStyle style() const { return style_; }

    // Held weakly, as every delegate; setDelegate is also the scroll view's delegate.
    TableViewDataSource* dataSource() const { return dataSource_.lock().get(); }
    void setDataSource(std::weak_ptr<TableViewDataSource> d);
    TableViewDelegate* tableDelegate() const { return delegate_.lock().get(); }
    void setDelegate(std::weak_ptr<TableViewDelegate> d);

    // ---- appearance
    double rowHeight() const { return rowHeight_; }
    void setRowHeight(double h) { rowHeight_ = h; invalidate(); }
    // Used when the delegate gives none (plain: 22 with a title, else 0; grouped: 10, 38 with a title).
    double sectionHeaderHeight() const { return headerHeight_; }
    void setSectionHeaderHeight(double h) { headerHeight_ = h; invalidate(); }
    double sectionFooterHeight() const { return footerHeight_; }
    void setSectionFooterHeight(double h) { footerHeight_ = h; invalidate(); }
    TableViewCellSeparatorStyle separatorStyle() const { return separatorStyle_; }
    void setSeparatorStyle(TableViewCellSeparatorStyle s) { separatorStyle_ = s; setNeedsLayout(); setNeedsDisplay(); }
    Color separatorColor() const { return separatorColor_; }
    void setSeparatorColor(Color c) { separatorColor_ = c; setNeedsLayout(); setNeedsDisplay(); }
    EdgeInsets separatorInset() const { return separatorInset_; }
    void setSeparatorInset(EdgeInsets e) { separatorInset_ = e; setNeedsLayout(); }
    std::shared_ptr<View> backgroundView() const { return backgroundView_; }
    void setBackgroundView(std::shared_ptr<View> v);
    std::shared_ptr<View> tableHeaderView() const { return tableHeaderView_; }
    void setTableHeaderView(std::shared_ptr<View> v);
    std::shared_ptr<View> tableFooterView() const { return tableFooterView_; }
    void setTableFooterView(std::shared_ptr<View> v);
    Color sectionIndexColor() const { return indexColor_; }
    void setSectionIndexColor(Color c);

    // ---- data
    void reloadData();
    int numberOfSections();
    int numberOfRowsInSection(int section);
    // Null when no cell of that identifier is waiting.
    std::shared_ptr<TableViewCell> dequeueReusableCell(const std::string& identifier);

    // ---- geometry (content coordinates)
    Rect rectForSection(int section);
    Rect rectForHeaderInSection(int section);
    Rect rectForFooterInSection(int section);
    Rect rectForRow(IndexPath indexPath);
    // Empty when no row is there.
    std::optional<IndexPath> indexPathForRowAtPoint(Point p);
    std::vector<IndexPath> indexPathsForRowsInRect(const Rect& r);

    // ---- visible rows (laid out first)
    std::vector<std::shared_ptr<TableViewCell>> visibleCells();
    std::vector<IndexPath> indexPathsForVisibleRows();
    // The cell of a visible row, else null.
    std::shared_ptr<TableViewCell> cellForRow(IndexPath indexPath);
    std::optional<IndexPath> indexPathForCell(const TableViewCell& cell);
    // The header or footer view of a visible section, else null.
    std::shared_ptr<View> headerViewForSection(int section);
    std::shared_ptr<View> footerViewForSection(int section);

    // ---- scrolling
    void scrollToRow(IndexPath indexPath, TableViewScrollPosition position, bool animated);
    void scrollToSection(int section, bool animated);

    // ---- selection
    bool allowsSelection() const { return allowsSelection_; }
    void setAllowsSelection(bool a) { allowsSelection_ = a; }
    bool allowsMultipleSelection() const { return allowsMultipleSelection_; }
    void setAllowsMultipleSelection(bool a) { allowsMultipleSelection_ = a; }
    bool allowsSelectionDuringEditing() const { return allowsSelectionDuringEditing_; }
    void setAllowsSelectionDuringEditing(bool a) { allowsSelectionDuringEditing_ = a; }
    bool allowsMultipleSelectionDuringEditing() const { return allowsMultipleSelectionDuringEditing_; }
    void setAllowsMultipleSelectionDuringEditing(bool a) { allowsMultipleSelectionDuringEditing_ = a; }
    std::optional<IndexPath> indexPathForSelectedRow() const;
    std::vector<IndexPath> indexPathsForSelectedRows() const;
    // From code: the delegate hears nothing. A single-selection table drops the previous one.
    void selectRow(IndexPath indexPath, bool animated, TableViewScrollPosition position);
    void deselectRow(IndexPath indexPath, bool animated);

    // ---- editing
    bool isEditing() const { return editing_; }
    void setEditing(bool editing, bool animated = false);
    // The row whose delete button shows (after a swipe or a tap on its minus), if any.
    std::optional<IndexPath> indexPathShowingDeleteConfirmation() const { return confirming_; }
    // What a leftward swipe on a row does: shows its delete button when the row can be edited
    // with the delete style and the table is not editing. False when nothing was shown.
    bool beginSwipeToDelete(IndexPath indexPath);
    void hideDeleteConfirmation();
    // What a tap on the delete button does.
    void commitDelete(IndexPath indexPath);

    // ---- changes
    void beginUpdates();
    void endUpdates();
    void insertRows(const std::vector<IndexPath>& rows, TableViewRowAnimation animation);
    void deleteRows(const std::vector<IndexPath>& rows, TableViewRowAnimation animation);
    void reloadRows(const std::vector<IndexPath>& rows, TableViewRowAnimation animation);
    void insertSections(const std::set<int>& sections, TableViewRowAnimation animation);
    void deleteSections(const std::set<int>& sections, TableViewRowAnimation animation);
    void reloadSections(const std::set<int>& sections, TableViewRowAnimation animation);
    // The animation value of the last change (for tests and the renderer's caption).
    TableViewRowAnimation lastRowAnimation() const { return lastAnimation_; }

    // ---- section index
    const std::vector<std::string>& sectionIndexTitles() const { return indexTitles_; }
    // The section the data source maps the index title at `index` to; -1 for a bad index.
    int sectionForSectionIndex(int index);
    // The index title at a point of the index strip (table bounds coordinates), -1 for none.
    int sectionIndexAtPoint(Point p) const;
    std::shared_ptr<View> sectionIndexView() const;

    // ---- view
    void layoutSubviews() override;
    void draw(Painter& painter, const Rect& rect) override;
    void touchesBegan(const Touches& touches) override;
    void touchesMoved(const Touches& touches) override;
    void touchesEnded(const Touches& touches) override;
    void touchesCancelled(const Touches& touches) override;

protected:
    void didChangeContentOffset() override;
    void boundsSizeChanged(Size old) override;
    bool touchMayScroll(const View& hit) const override;

private:
    struct SectionGeometry {
        double top = 0;  // header's top
        double headerHeight = 0;
        double footerHeight = 0;
        std::vector<double> rowTops;  // from the table's top
        std::vector<double> rowHeights;
        double rowsBottom() const;
        double bottom() const { return rowsBottom() + footerHeight; }
    };

    void invalidate();
    void ensureData();
    // Every height asked again.
    void computeGeometry();
    // After a change: only the rows inserted or reloaded are asked; the rows that stay keep
    // their heights (and their places, above the first change). Headers and footers are asked
    // again (a section's may follow its rows).
    void updateGeometry(const TableUpdatePlan& plan, const std::vector<int>& newRows);
    // The rows of section `s` (`rows` of them) from y on, y left below them; `was` is the
    // section's geometry before the change, none for a new section.
    void placeRows(SectionGeometry& g, const TableUpdatePlan::Section& change, SectionGeometry* was, int s, int rows,
                   double& y);
    // The content size and the table's header, footer and index around sections ending at y.
    void placeAround(double sectionsEnd);
    double askHeaderHeight(int section);
    double askFooterHeight(int section);
    double askRowHeight(IndexPath ip);
    // The rows inside rect (content coordinates), in order, into out.
    void rowsInRect(const Rect& rect, std::vector<IndexPath>& out);
    void layoutRows();
    // The steps of a lay-out: rows off screen go back to the pool, rows on screen get a
    // configured cell, and the visible sections get their header and footer views.
    void putAwayRowsNotIn(const std::vector<IndexPath>& wanted);
    void showRow(IndexPath ip);
    void layoutSectionViews(const Rect& visibleRect);
    void placeSectionViews(std::map<int, std::shared_ptr<View>>& views, const std::set<int>& show, bool header,
                           const Rect& visibleRect);
    void dropSectionViews();
    void recycle(const std::shared_ptr<TableViewCell>& cell);
    std::shared_ptr<TableViewCell> makeCell(IndexPath ip);
    void configureCell(TableViewCell& cell, IndexPath ip);
    std::shared_ptr<View> makeHeaderFooter(int section, bool header);
    double defaultHeaderHeight(int section);
    double defaultFooterHeight(int section);
    bool validPath(IndexPath ip) const;
    TableViewCellEditingStyle editingStyleFor(IndexPath ip);
    void queueUpdate(TableUpdate u, TableViewRowAnimation animation, const char* what);
    // One change of each kind for each place, as one batch (or within the caller's).
    void queueRows(TableUpdate::Kind kind, const std::vector<IndexPath>& rows, TableViewRowAnimation animation,
                   const char* what);
    void queueSections(TableUpdate::Kind kind, const std::set<int>& sections, TableViewRowAnimation animation,
                       const char* what);
    void applyUpdates(const std::vector<TableUpdate>& updates);
    // The cells and selection of the rows that stay follow them to their new places; the rest start anew.
    void moveRows(const TableUpdatePlan& plan);
    void selectFromTouch(IndexPath ip);
    void layoutSectionIndex();
    void jumpToSectionIndex(int index);
    bool selectionAllowedNow() const;

    TableViewStyle style_;
    std::weak_ptr<TableViewDataSource> dataSource_;
    std::weak_ptr<TableViewDelegate> delegate_;
    double rowHeight_ = kDefaultRowHeight;
    double headerHeight_ = TableViewDelegate::kUseDefault;
    double footerHeight_ = TableViewDelegate::kUseDefault;
    TableViewCellSeparatorStyle separatorStyle_ = TableViewCellSeparatorStyle::SingleLine;
    Color separatorColor_ = Color::rgb255(200, 199, 204);
    EdgeInsets separatorInset_{0, 15, 0, 0};
    std::shared_ptr<View> backgroundView_;
    std::shared_ptr<View> tableHeaderView_;
    std::shared_ptr<View> tableFooterView_;
    Color indexColor_ = Color::rgb255(0, 122, 255);

    bool needsReload_ = true;
    bool laying_ = false;
    std::vector<SectionGeometry> sections_;
    double contentHeight_ = 0;
    std::map<IndexPath, std::shared_ptr<TableViewCell>> visible_;
    // Kept between lay-outs so that a scroll step allocates nothing (see layoutRows).
    std::vector<std::map<IndexPath, std::shared_ptr<TableViewCell>>::node_type> spareNodes_;
    std::vector<IndexPath> wantedScratch_;
    std::map<int, std::shared_ptr<View>> headers_, footers_;
    std::map<std::string, std::vector<std::shared_ptr<TableViewCell>>> pool_;
    std::set<IndexPath> selected_;
    std::vector<std::string> indexTitles_;
    std::shared_ptr<SectionIndexStrip> indexView_;

    bool allowsSelection_ = true;
    bool allowsMultipleSelection_ = false;
    bool allowsSelectionDuringEditing_ = false;
    bool allowsMultipleSelectionDuringEditing_ = false;
    bool editing_ = false;
    std::optional<IndexPath> confirming_;

    int updateDepth_ = 0;
    std::vector<TableUpdate> pending_;
    TableViewRowAnimation lastAnimation_ = TableViewRowAnimation::None;

    // The row under a finger that may become a tap.
    std::optional<IndexPath> touchRow_;
    Point touchStart_;
    std::shared_ptr<SwipeGestureRecognizer> swipeLeft_, swipeRight_;
};

}  // namespace kit
