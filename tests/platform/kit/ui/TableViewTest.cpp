/*
 * Checks a table against a small list model: which rows show, in which cells and at which
 * rectangles, and what the delegate hears as rows are tapped, swiped and changed. Model answers
 * from its vectors and logs the callbacks, and the fixture puts one table over it into the window.
 * The two are kept in step by hand: a test changes the vectors first and then tells the table,
 * which asks the model again. Tests with special heights or cells derive from Model on the spot
 * and build their own tables, and two tests read painted pixels as well.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "platform/kit/ui/GestureRecognizer.h"
#include "platform/kit/ui/Label.h"
#include "platform/kit/ui/NavigationController.h"
#include "platform/kit/ui/Renderer.h"
#include "platform/kit/ui/Switch.h"
#include "platform/kit/ui/TableView.h"
#include "platform/kit/ui/TableViewController.h"
#include "UiTest.h"

namespace kit {
namespace {

// Counts how often the table makes it ready for another row.
class CountingCell : public TableViewCell {
public:
    using TableViewCell::TableViewCell;
    // The base class still does its own clearing. The count is added on top, so the cell behaves
    // like a plain one.
    void prepareForReuse() override {
        TableViewCell::prepareForReuse();
        ++reuses;
    }
    // Above 0 proves that this very object was taken back for another row, not merely that some
    // cell was.
    int reuses = 0;
};

// A list model in sections of titled rows; answers as the screens do.
class Model : public TableViewDataSource, public TableViewDelegate {
public:
    // One inner vector per section, one text per row. Both counts the table asks for are the sizes
    // of these vectors, so an edit here changes the next answer at once.
    std::vector<std::vector<std::string>> sections;
    // May be shorter than the list of sections; a section past its end gets an empty title.
    std::vector<std::string> headerTitles;
    std::vector<std::string> indexTitles;
    // Left empty, each index title leads to the section with its own number.
    std::function<int(const std::string&, int)> indexToSection;
    // The rows for which canEditRow answers no. The places are fixed numbers and do not move along
    // when rows are inserted or deleted.
    std::set<IndexPath> notEditable;
    TableViewCellEditingStyle editingStyle = TableViewCellEditingStyle::Delete;
    // Counts cells built from nothing, so a low number after much scrolling shows that cells are
    // reused.
    int cellsMade = 0;
    std::vector<std::string> calls;
    bool deleteOnCommit = true;

    int numberOfSections(TableView&) override { return int(sections.size()); }
    // Expects a section that exists; the index is used without a check.
    int numberOfRows(TableView&, int s) override { return int(sections[size_t(s)].size()); }
    std::shared_ptr<TableViewCell> cellForRow(TableView& table, IndexPath ip) override {
        auto cell = std::static_pointer_cast<TableViewCell>(table.dequeueReusableCell("Cell"));
        if (!cell) {
            cell = std::make_shared<CountingCell>(TableViewCellStyle::Default, "Cell");
            ++cellsMade;
        }
        // Written on every call, because a reused cell still shows its earlier row.
        cell->textLabel()->setText(sections[size_t(ip.section)][size_t(ip.row)]);
        return cell;
    }
    std::string titleForHeader(TableView&, int s) override {
        return size_t(s) < headerTitles.size() ? headerTitles[size_t(s)] : "";
    }
    std::vector<std::string> sectionIndexTitles(TableView&) override { return indexTitles; }
    int sectionForSectionIndexTitle(TableView&, const std::string& title, int index) override {
        return indexToSection ? indexToSection(title, index) : index;
    }
    bool canEditRow(TableView&, IndexPath ip) override { return !notEditable.count(ip); }
    TableViewCellEditingStyle editingStyleForRow(TableView&, IndexPath) override { return editingStyle; }
    void commitEditingStyle(TableView& table, TableViewCellEditingStyle style, IndexPath ip) override {
        // Logged before anything is deleted, with the row's place at the time of the commit. The
        // style goes in as its number, and Delete is 1.
        calls.push_back("commit " + std::to_string(int(style)) + " " + ip.toString());
        if (!deleteOnCommit) return;
        auto& rows = sections[size_t(ip.section)];
        rows.erase(rows.begin() + ip.row);
        // The model's row is already gone at this point. The table compares the new count with the
        // old one less the deletion, and the two must agree.
        table.deleteRows({ip}, TableViewRowAnimation::Fade);
    }
    void didSelectRow(TableView&, IndexPath ip) override { calls.push_back("select " + ip.toString()); }
    void didDeselectRow(TableView&, IndexPath ip) override { calls.push_back("deselect " + ip.toString()); }

    // Gives prefix0 to prefix(n-1), texts that differ from one another, so a row can be recognised
    // by its text alone.
    static std::vector<std::string> numbered(const std::string& prefix, int n) {
        std::vector<std::string> out;
        for (int i = 0; i < n; ++i) out.push_back(prefix + std::to_string(i));
        return out;
    }
};

class TableViewTest : public UiTest {
protected:
    // The model is still empty here. Several tests fill it afterwards without a reload, which
    // works only as long as nothing asks the table for its rows before then.
    void SetUp() override {
        UiTest::SetUp();
        table = std::make_shared<TableView>(Rect(0, 0, 320, 440));
        table->setDataSource(model);
        table->setDelegate(model);
        window->addSubview(table);
    }
    // Every visible cell shows its row's text, sits at its row's rectangle, and together they cover the screen.
    void expectVisibleRowsRight(const std::string& context) {
        auto paths = table->indexPathsForVisibleRows();
        // With no visible rows the loop would pass without checking anything. A failed ASSERT
        // leaves only this helper, and the calling test goes on.
        ASSERT_FALSE(paths.empty()) << context;
        for (const IndexPath& ip : paths) {
            auto cell = table->cellForRow(ip);
            ASSERT_TRUE(cell) << context;
            EXPECT_EQ(cell->textLabel()->text(), model->sections[size_t(ip.section)][size_t(ip.row)])
                << context << " " << ip.toString();
            EXPECT_EQ(cell->frame(), table->rectForRow(ip)) << context << " " << ip.toString();
            // The cell has to hang directly in the table, since the rectangle compared above is in
            // the table's coordinates.
            EXPECT_EQ(cell->superviewPtr(), table.get());
        }
        // The bounds move with the content offset, so they are the part of the content on screen.
        const Rect visible = table->bounds();
        auto expected = table->indexPathsForRowsInRect(visible);
        // The rows the table says it shows must be those the geometry puts there, in the same
        // order. With the matching number of cells this rules out both gaps and leftovers.
        EXPECT_EQ(paths, expected) << context;
        EXPECT_EQ(table->visibleCells().size(), paths.size());
    }
    // Relies on every visible row having a cell; the result is in screen order, from top to
    // bottom.
    std::vector<std::string> visibleTexts() {
        std::vector<std::string> out;
        for (auto& ip : table->indexPathsForVisibleRows()) out.push_back(table->cellForRow(ip)->textLabel()->text());
        return out;
    }
    std::shared_ptr<Model> model = std::make_shared<Model>();
    std::shared_ptr<TableView> table;
};

TEST_F(TableViewTest, AHundredRowsScrollWithFewCellsAndEveryVisibleRowRight) {
    model->sections = {Model::numbered("Row ", 100)};
    EXPECT_EQ(table->numberOfRowsInSection(0), 100);
    EXPECT_EQ(table->contentSize().height, 4400);
    // The first row is the offset divided by 44, rounded down: 1000 / 44 is 22.7, so row 22 is on
    // top, cut off. At 22 half of row 0 still shows, at 44 none of it.
    struct Step {
        double offset;
        IndexPath first;
    } steps[] = {{0, {0, 0}}, {22, {0, 0}}, {44, {0, 1}}, {1000, {0, 22}}, {3960, {0, 90}}, {1234, {0, 28}}, {0, {0, 0}}};
    // The same table jumps forward and back through the offsets, so cells are handed on in both
    // directions.
    for (const Step& s : steps) {
        table->setContentOffset({0, s.offset});
        const std::string context = "offset " + std::to_string(int(s.offset));
        expectVisibleRowsRight(context);
        EXPECT_EQ(table->indexPathsForVisibleRows().front(), s.first) << context;
    }
    // 440 points of 44-point rows: at most 11 rows, 12 when cut at both ends.
    EXPECT_LE(model->cellsMade, 12) << "cells that scrolled out were handed out again";
    // Ten rows fill the screen even when none is cut, so fewer cells would mean that rows are
    // missing.
    EXPECT_GE(model->cellsMade, 10);

    // A drag by a finger goes through the same path.
    driver->drag(*table, {0, -400});
    // The last step left the table at 0, so the finger's 400 points are the whole offset.
    EXPECT_EQ(table->contentOffset().y, 400);
    expectVisibleRowsRight("after a drag");
    EXPECT_LE(model->cellsMade, 12);
}

TEST_F(TableViewTest, AReusedCellKeepsNothingOfItsPreviousRow) {
    model->sections = {Model::numbered("Row ", 100)};
    // Rows 2 and 3 are given different states, one selected and the other showing its delete
    // button, so that both can be looked for in the cells later.
    table->selectRow({0, 2}, false, TableViewScrollPosition::None);
    ASSERT_TRUE(driver->swipe(*table->cellForRow({0, 3}), SwipeDirection::Left));
    ASSERT_EQ(table->indexPathShowingDeleteConfirmation(), (IndexPath{0, 3}));
    // The cells are held here so that the same objects can be recognised once they show other
    // rows.
    auto selectedCell = table->cellForRow({0, 2});
    auto confirmingCell = table->cellForRow({0, 3});
    ASSERT_TRUE(selectedCell->isSelected());
    ASSERT_TRUE(confirmingCell->showingDeleteConfirmation());
    // Set directly, with no touch behind it, so clearing it is left to the reuse of the cell.
    selectedCell->setHighlighted(true);

    table->setContentOffset({0, 2200});  // rows 50..59: every earlier cell is reused
    std::set<TableViewCell*> reusedForNewRows;
    for (auto& cell : table->visibleCells()) {
        reusedForNewRows.insert(cell.get());
        EXPECT_FALSE(cell->isSelected()) << cell->textLabel()->text();
        EXPECT_FALSE(cell->isHighlighted()) << cell->textLabel()->text();
        EXPECT_FALSE(cell->showingDeleteConfirmation()) << cell->textLabel()->text();
        // The delete button had pushed the content to the left, so a reused cell has to bring it
        // back to 0.
        EXPECT_TRUE(cell->contentView()->frame().minX() == 0) << "content slid back";
    }
    // Without this the checks above could pass simply because the two marked cells were not used
    // again.
    EXPECT_TRUE(reusedForNewRows.count(selectedCell.get()) && reusedForNewRows.count(confirmingCell.get()))
        << "the very cells of rows 2 and 3 now show other rows";
    // The cast holds because Model builds nothing but CountingCell.
    EXPECT_GT(static_cast<CountingCell&>(*selectedCell).reuses, 0);
    EXPECT_FALSE(table->indexPathShowingDeleteConfirmation()) << "its row left the screen";

    table->setContentOffset({0, 0});
    EXPECT_TRUE(table->cellForRow({0, 2})->isSelected()) << "the selection belongs to the row, not to the cell";
    // Row 5 was not selected, which shows that the selection came back for its own row and not for
    // whatever cell was reused.
    EXPECT_FALSE(table->cellForRow({0, 5})->isSelected());
}

TEST_F(TableViewTest, TappingARowGoesThroughHitTestingAndSelects) {
    model->sections = {Model::numbered("Row ", 30)};
    ASSERT_TRUE(driver->tapRow(*table, {0, 1}));
    ASSERT_TRUE(driver->tapRow(*table, {0, 25})) << "scrolled into view first";
    // With single selection the old row is given up before the new one is reported. Row 25 starts
    // at 1100, far below the 440 points in view at first.
    EXPECT_EQ(model->calls, (std::vector<std::string>{"select [0,1]", "deselect [0,1]", "select [0,25]"}));
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 25}));

    // A cell without a selection style still reports the tap; the screen decides.
    model->calls.clear();
    table->cellForRow({0, 25})->setSelectionStyle(TableViewCellSelectionStyle::None);
    ASSERT_TRUE(driver->tapRow(*table, {0, 24}));
    // Only the last entry is compared, since row 25 is given up first and reports its own
    // deselection.
    EXPECT_EQ(model->calls.back(), "select [0,24]");

    // A button in the row takes its own tap; the row is not selected.
    model->calls.clear();
    auto cell = table->cellForRow({0, 24});
    auto button = std::make_shared<Button>(Rect(250, 2, 60, 40));
    int pressed = 0;
    button->addTarget([&](Control&) { ++pressed; }, ControlEvent::TouchUpInside);
    cell->contentView()->addSubview(button);
    // The button lies in the row's content view, so the same touch point belongs to both the
    // button and the row, and the button must win.
    ASSERT_TRUE(driver->tap(*button));
    EXPECT_EQ(pressed, 1);
    EXPECT_TRUE(model->calls.empty());

    // Selection turned off: taps do nothing.
    table->setAllowsSelection(false);
    // The tap itself still succeeds, because the row was there to be touched; it just has no
    // effect.
    ASSERT_TRUE(driver->tapRow(*table, {0, 3}));
    EXPECT_TRUE(model->calls.empty());
    // Row 24 is still selected from before. Turning selection off stops taps, while a selection
    // made earlier stays until it is cleared from code.
    table->deselectRow({0, 24}, true);
    EXPECT_FALSE(table->indexPathForSelectedRow());
    // The log keeps the animated request by name, so the animation can be checked without running
    // it.
    EXPECT_TRUE(AnimationLog::lastAnimated("TableView.deselectRow"));
}

TEST_F(TableViewTest, SectionIndexTitlesLeadToTheirSections) {
    // Letters with contacts: A, C, F, Z and "#"; the index lists the whole alphabet.
    model->sections = {{"Amy", "Anna"}, {"Carl"}, {"Fred", "Fay", "Finn"}, {"Zoe"}, {"123"}};
    model->headerTitles = {"A", "C", "F", "Z", "#"};
    const std::vector<std::string> present = {"A", "C", "F", "Z", "#"};
    for (char c = 'A'; c <= 'Z'; ++c) model->indexTitles.push_back(std::string(1, c));
    model->indexTitles.push_back("#");
    // A title without contacts leads to the section before it (the screens' collation rule).
    model->indexToSection = [&](const std::string& title, int) {
        // "#" sorts before the letters, so the comparison below would lead it to the first
        // section. It is answered here instead.
        if (title == "#") return int(present.size()) - 1;
        int found = 0;
        // Takes the last letter section not after the title. For "D", A and C are not after it and
        // F is, so the answer is 1. The loop stops before the last entry, because "#" compares
        // lower than every letter and would win each time.
        for (size_t i = 0; i + 1 < present.size(); ++i)
            if (present[i] <= title) found = int(i);
        return found;
    };
    // The sections before "#" take 7 * 44 points of rows and 4 * 22 of headers, so it starts at
    // 396. The extra rows below leave enough content for that section to scroll to the top.
    for (int i = 0; i < 30; ++i) model->sections[4].push_back("9" + std::to_string(i));  // room to scroll
    table->reloadData();
    ASSERT_EQ(table->sectionIndexTitles().size(), 27u);
    auto strip = table->sectionIndexView();
    ASSERT_TRUE(strip);

    struct Case {
        std::string title;
        int section;
    } cases[] = {{"A", 0}, {"C", 1}, {"D", 1}, {"F", 2}, {"Y", 2}, {"Z", 3}, {"#", 4}, {"B", 0}};
    for (const Case& c : cases) {
        const auto it = std::find(model->indexTitles.begin(), model->indexTitles.end(), c.title);
        const int index = int(it - model->indexTitles.begin());
        EXPECT_EQ(table->sectionForSectionIndex(index), c.section) << c.title;
        // Touch the title on the strip, through the window.
        table->setContentOffset({0, 100});
        // Read after the scroll, so its top edge is at 100 and points built from it are content
        // points.
        const Rect b = table->bounds();
        // The titles are 14 points high and centred as a block: 27 * 14 = 378 in 440 points leaves
        // 31 above.
        const double top = (b.height() - 14.0 * 27) / 2;
        // Aims at the middle of the title, 8 points in from the right edge. "C" has index 2, so
        // its point lies at 100 + 31 + 28 + 7 = 166 in the content.
        const Point inTable{b.minX() + b.width() - 8, b.minY() + top + 14.0 * index + 7};
        // sectionIndexAtPoint counts from the corner of the visible area, so the scrolled distance
        // is taken off again.
        ASSERT_EQ(table->sectionIndexAtPoint({inTable.x - b.minX(), inTable.y - b.minY()}), index) << c.title;
        auto hit = driver->tapAt(table->convertPoint(inTable, nullptr));
        EXPECT_EQ(hit, strip) << c.title;
        // A section that starts too close to the end cannot reach the top, so the largest offset
        // is the limit.
        const double expected = std::min(table->rectForSection(c.section).minY(), table->maximumContentOffset().y);
        EXPECT_EQ(table->contentOffset().y, expected) << c.title;
        EXPECT_TRUE(model->calls.empty()) << "a touch on the index selects no row";
    }
    // Valid indexes run from 0 to 26. One past the end and a negative one both give -1 and do not
    // reach the model.
    EXPECT_EQ(table->sectionForSectionIndex(27), -1);
    EXPECT_EQ(table->sectionForSectionIndex(-1), -1);
}

TEST_F(TableViewTest, SwipeToDeleteCommitsTheRowItWasOn) {
    // The swipe brings up a delete button only for a row that may be edited and whose style is
    // Delete; the last two cases each break one of these conditions.
    struct Case {
        const char* name;
        IndexPath row;
        bool editable;
        TableViewCellEditingStyle style;
        bool deletes;
    } cases[] = {
        {"first row", {0, 0}, true, TableViewCellEditingStyle::Delete, true},
        {"row of the second section", {1, 2}, true, TableViewCellEditingStyle::Delete, true},
        {"row below the fold", {1, 9}, true, TableViewCellEditingStyle::Delete, true},
        {"row that cannot be edited", {0, 1}, false, TableViewCellEditingStyle::Delete, false},
        {"insert style", {0, 1}, true, TableViewCellEditingStyle::Insert, false},
    };
    for (const Case& c : cases) {
        // Every case starts from fresh rows, since a deletion in the case before has changed both
        // the model and the table.
        model->sections = {Model::numbered("a", 5), Model::numbered("b", 10)};
        model->notEditable.clear();
        if (!c.editable) model->notEditable.insert(c.row);
        model->editingStyle = c.style;
        model->calls.clear();
        // The vectors were replaced behind the table's back, so it has to ask for everything
        // again.
        table->reloadData();
        table->setContentOffset({0, 0});
        // The text is kept from before the swipe, because afterwards the same place holds the next
        // row.
        const std::string removed = model->sections[size_t(c.row.section)][size_t(c.row.row)];
        EXPECT_EQ(driver->swipeToDelete(*table, c.row), c.deletes) << c.name;
        if (c.deletes) {
            // The whole log is compared: a single commit at the swiped row, and no selection along
            // the way.
            EXPECT_EQ(model->calls, (std::vector<std::string>{"commit 1 " + c.row.toString()})) << c.name;
            EXPECT_EQ(table->numberOfRowsInSection(c.row.section), int(model->sections[size_t(c.row.section)].size()));
            EXPECT_FALSE(table->indexPathShowingDeleteConfirmation());
            auto texts = visibleTexts();
            // The texts are all different within a case, so a count of 0 means the row has really
            // left the screen.
            EXPECT_EQ(std::count(texts.begin(), texts.end(), removed), 0) << c.name;
            expectVisibleRowsRight(c.name);
        } else {
            // A refused swipe must leave no trace: no callback, and no delete button left open.
            EXPECT_TRUE(model->calls.empty()) << c.name;
            EXPECT_FALSE(table->indexPathShowingDeleteConfirmation()) << c.name;
        }
    }
}

TEST_F(TableViewTest, ADeleteButtonGoesAwayOnATapElsewhereWithoutSelecting) {
    model->sections = {Model::numbered("Row ", 10)};
    auto cell = table->cellForRow({0, 4});
    ASSERT_TRUE(driver->swipe(*cell, SwipeDirection::Left));
    ASSERT_EQ(table->indexPathShowingDeleteConfirmation(), (IndexPath{0, 4}));
    auto button = cell->deleteConfirmationButton();
    ASSERT_TRUE(button);
    EXPECT_EQ(TestDriver::textOf(*button), "删除");
    EXPECT_LT(cell->contentView()->frame().minX(), 0) << "the row slides aside for the button";

    // The touch lands on row 1, so the driver reports success, but the table uses it up to close
    // the button and does not select.
    ASSERT_TRUE(driver->tapRow(*table, {0, 1}));
    EXPECT_FALSE(table->indexPathShowingDeleteConfirmation());
    EXPECT_TRUE(model->calls.empty()) << "that tap only closed the button";
    // The same tap a second time selects, so just one tap is swallowed.
    ASSERT_TRUE(driver->tapRow(*table, {0, 1}));
    EXPECT_EQ(model->calls, (std::vector<std::string>{"select [0,1]"}));
}

TEST_F(TableViewTest, InsertsAndDeletesKeepRowsCellsAndSelectionInStep) {
    using Op = std::function<void(Model&, TableView&)>;
    struct Case {
        const char* name;
        // Changes the model and then tells the table, in that order, because the table counts the
        // rows again as soon as it is told.
        Op change;
        // Compared with the model first, to check the case itself, and then with what the table
        // shows.
        std::vector<std::vector<std::string>> expected;
        std::vector<IndexPath> selectedAfter;  // row [0,3] ("a3") and [1,1] ("b1") were selected
    } cases[] = {
        {"delete one row before the selection",
         [](Model& m, TableView& t) {
             m.sections[0].erase(m.sections[0].begin() + 1);
             // Row 3 had one deleted row above it and moves to 2. The selection in the second
             // section is not affected.
             t.deleteRows({{0, 1}}, TableViewRowAnimation::Fade);
         },
         {{"a0", "a2", "a3", "a4"}, {"b0", "b1", "b2"}}, {{0, 2}, {1, 1}}},
        {"delete the selected row",
         [](Model& m, TableView& t) {
             m.sections[0].erase(m.sections[0].begin() + 3);
             t.deleteRows({{0, 3}}, TableViewRowAnimation::Fade);
         },
         {{"a0", "a1", "a2", "a4"}, {"b0", "b1", "b2"}}, {{1, 1}}},
        {"insert at the top",
         [](Model& m, TableView& t) {
             m.sections[0].insert(m.sections[0].begin(), "new");
             t.insertRows({{0, 0}}, TableViewRowAnimation::None);
         },
         {{"new", "a0", "a1", "a2", "a3", "a4"}, {"b0", "b1", "b2"}}, {{0, 4}, {1, 1}}},
        {"a batch: delete two, insert one, old and new positions",
         [](Model& m, TableView& t) {
             m.sections[0] = {"a1", "x", "a3"};  // deleted old 0, 2, 4; inserted new 1
             m.sections[0].insert(m.sections[0].begin() + 2, "y");
             m.sections[0].erase(m.sections[0].begin() + 2);
             // The model already holds the final rows. Outside a batch the three deletions would
             // be checked alone, 5 - 3 = 2 rows against the model's 3, and the table would fall
             // back to a full reload.
             t.beginUpdates();
             // Old places, none shifted by the others: a0, a2 and a4 go.
             t.deleteRows({{0, 0}, {0, 2}, {0, 4}}, TableViewRowAnimation::Fade);
             // A new place, counted after the deletions. The selected a3 was at 3, drops to 1 as
             // two rows above it go, and ends at 2 behind the insertion.
             t.insertRows({{0, 1}}, TableViewRowAnimation::Fade);
             t.endUpdates();
         },
         {{"a1", "x", "a3"}, {"b0", "b1", "b2"}}, {{0, 2}, {1, 1}}},
        {"delete the first section",
         [](Model& m, TableView& t) {
             // The selection of a3 goes with its section, while b1 keeps its row number and moves
             // from section 1 to section 0.
             m.sections.erase(m.sections.begin());
             t.deleteSections({0}, TableViewRowAnimation::Fade);
         },
         {{"b0", "b1", "b2"}}, {{0, 1}}},
        {"insert a section in the middle",
         [](Model& m, TableView& t) {
             m.sections.insert(m.sections.begin() + 1, {"n0", "n1"});
             t.insertSections({1}, TableViewRowAnimation::Top);
         },
         {{"a0", "a1", "a2", "a3", "a4"}, {"n0", "n1"}, {"b0", "b1", "b2"}}, {{0, 3}, {2, 1}}},
        {"reload a row shows its new text",
         [](Model& m, TableView& t) {
             m.sections[1][0] = "B0";
             t.reloadRows({{1, 0}}, TableViewRowAnimation::None);
         },
         {{"a0", "a1", "a2", "a3", "a4"}, {"B0", "b1", "b2"}}, {{0, 3}, {1, 1}}},
        {"reload a section drops its selection",
         [](Model& m, TableView& t) {
             // All rows of a reloaded section count as new, so b1's selection has nothing to
             // return to; the first section keeps its own.
             m.sections[1] = {"c0"};
             t.reloadSections({1}, TableViewRowAnimation::Fade);
         },
         {{"a0", "a1", "a2", "a3", "a4"}, {"c0"}}, {{0, 3}}},
        {"counts that do not match: everything is reloaded",
         [](Model& m, TableView& t) {
             // The model grows to 6 rows while the table is told of one deletion, which would
             // leave 4. The table cannot tell where rows went, so it starts over and loses the
             // selection as well.
             m.sections[0].push_back("extra");
             t.deleteRows({{0, 0}}, TableViewRowAnimation::Fade);
         },
         {{"a0", "a1", "a2", "a3", "a4", "extra"}, {"b0", "b1", "b2"}}, {}},
        {"a row that does not exist: everything is reloaded",
         [](Model&, TableView& t) { t.deleteRows({{0, 40}}, TableViewRowAnimation::Fade); },
         {{"a0", "a1", "a2", "a3", "a4"}, {"b0", "b1", "b2"}}, {}},
    };
    for (const Case& c : cases) {
        model->sections = {Model::numbered("a", 5), Model::numbered("b", 3)};
        // Two rows are to be selected at once, which single selection would not allow.
        table->setAllowsMultipleSelection(true);
        // Also clears the selection left by the case before, so each case starts with exactly the
        // two rows chosen next.
        table->reloadData();
        table->selectRow({0, 3}, false, TableViewScrollPosition::None);
        table->selectRow({1, 1}, false, TableViewScrollPosition::None);
        // b1's cell from before the change, to be compared by identity afterwards.
        auto keptCell = table->cellForRow({1, 1});
        c.change(*model, *table);
        EXPECT_EQ(model->sections, c.expected) << c.name;
        // The loops below use the expected section numbers on the table, so a wrong number of
        // sections ends the test here.
        ASSERT_EQ(table->numberOfSections(), int(c.expected.size())) << c.name;
        for (size_t s = 0; s < c.expected.size(); ++s)
            EXPECT_EQ(table->numberOfRowsInSection(int(s)), int(c.expected[s].size())) << c.name;
        expectVisibleRowsRight(c.name);
        EXPECT_EQ(table->indexPathsForSelectedRows(), c.selectedAfter) << c.name;
        // The list of selected rows and the look of the cells are separate things, and both must
        // agree after a change.
        for (auto& ip : table->indexPathsForVisibleRows())
            EXPECT_EQ(table->cellForRow(ip)->isSelected(),
                      std::count(c.selectedAfter.begin(), c.selectedAfter.end(), ip) > 0)
                << c.name << " " << ip.toString();
        // Text of every row equals the model (all rows fit on screen).
        EXPECT_EQ(int(visibleTexts().size()), [&] {
            // The total over all sections. The longest case has 5 + 2 + 3 = 10 rows, exactly 440
            // points, so a case with more rows would no longer fit the screen and this count would
            // fail.
            int n = 0;
            for (auto& s : c.expected) n += int(s.size());
            return n;
        }()) << c.name;
        // Applies only to cases where b1 is still the second row of the last section. The order of
        // the conditions matters: the reloaded section has a single row, and the section
        // comparison fails before its missing second row is read.
        if (!c.selectedAfter.empty() && c.selectedAfter.back().section == int(c.expected.size()) - 1 &&
            c.expected.back()[1] == "b1") {
            EXPECT_EQ(table->cellForRow(c.selectedAfter.back()), keptCell) << c.name << ": untouched rows keep their cells";
        }
    }
}

TEST_F(TableViewTest, EditingShowsControlsAndSelectionCirclesToggle) {
    model->sections = {Model::numbered("Row ", 6)};
    // Row 0 stays fixed, to show that controls and selection circles appear per row and not for
    // the whole table.
    model->notEditable = {{0, 0}};
    table->setEditing(true, true);
    EXPECT_TRUE(AnimationLog::lastAnimated("TableView.setEditing"));
    EXPECT_FALSE(table->cellForRow({0, 0})->editingControl()) << "fixed row";
    auto cell = table->cellForRow({0, 2});
    ASSERT_TRUE(cell->editingControl());
    // The content moves right by exactly the width that the control takes.
    EXPECT_EQ(cell->contentView()->frame().minX(), TableViewCell::kEditingControlWidth);

    // The minus opens the delete button; a swipe does nothing while editing.
    EXPECT_FALSE(table->beginSwipeToDelete({0, 3}));
    // The control only opens the delete button. Nothing is committed until that button is tapped
    // in turn.
    ASSERT_TRUE(driver->tap(*cell->editingControl()));
    EXPECT_EQ(table->indexPathShowingDeleteConfirmation(), (IndexPath{0, 2}));
    ASSERT_TRUE(driver->tap(*cell->deleteConfirmationButton()));
    EXPECT_EQ(model->calls, (std::vector<std::string>{"commit 1 [0,2]"}));
    // The model's commit removed the row and told the table, so both are down from 6 rows to 5.
    EXPECT_EQ(table->numberOfRowsInSection(0), 5);

    // Rows are not selected while editing unless the style asks for circles.
    model->calls.clear();
    // The touch reaches the row, but in the Delete style editing rows report no selection.
    ASSERT_TRUE(driver->tapRow(*table, {0, 1}));
    EXPECT_TRUE(model->calls.empty());
    model->editingStyle = TableViewCellEditingStyle::MultipleSelection;
    // The style was changed in the model alone, so the table has to ask its rows again.
    table->reloadData();
    ASSERT_TRUE(driver->tapRow(*table, {0, 1}));
    ASSERT_TRUE(driver->tapRow(*table, {0, 3}));
    ASSERT_TRUE(driver->tapRow(*table, {0, 1}));
    ASSERT_TRUE(driver->tapRow(*table, {0, 0})) << "fixed row: no circle, no selection";
    // In this style taps toggle: the second tap on row 1 takes it out again, while row 3 stays
    // selected beside it without multiple selection being turned on for the table.
    EXPECT_EQ(model->calls, (std::vector<std::string>{"select [0,1]", "select [0,3]", "deselect [0,1]"}));
    EXPECT_EQ(table->indexPathsForSelectedRows(), (std::vector<IndexPath>{{0, 3}}));
    EXPECT_TRUE(table->cellForRow({0, 3})->isSelected());

    table->setEditing(false);
    EXPECT_FALSE(table->cellForRow({0, 3})->editingControl());
    // With the controls gone, the content goes back to the cell's left edge.
    EXPECT_EQ(table->cellForRow({0, 3})->contentView()->frame().minX(), 0);
}

TEST_F(TableViewTest, HeightsHeadersAndFootersComeFromTheDelegateOrTheDefaults) {
    struct Heights : Model {
        // kUseDefault leaves the height to the table, so row 1 of the first section gets the
        // standard 44 points.
        double heightForRow(TableView&, IndexPath ip) override { return ip.row == 0 ? 60 : kUseDefault; }
        double heightForHeader(TableView&, int s) override { return s == 0 ? 0.1 : kUseDefault; }
        double heightForFooter(TableView&, int s) override { return s == 1 ? 0 : 4; }
        // Only section 2 brings its own header view. For the others null lets the table build a
        // header from the title, if there is one.
        std::shared_ptr<View> viewForHeader(TableView&, int s) override {
            if (s != 2) return nullptr;
            auto v = std::make_shared<View>();
            v->setTag(77);
            return v;
        }
    };
    // The same answers give different heights in the two styles. The footer of section 1 asks for
    // 0 and gets it in a plain table, while a grouped one makes it 10. Section 2 has no title, so
    // its header is 0 high in one and 10 in the other.
    struct Case {
        TableViewStyle style;
        // header heights of sections 0..2, then footers
        double h0, h1, h2, f0, f1;
    } cases[] = {
        {TableViewStyle::Plain, 0.1, 22, 0, 4, 0},
        // A grouped table takes 0 for its default, so a screen asks for 0.1.
        {TableViewStyle::Grouped, 0.1, 38, 10, 4, 10},
    };
    for (const Case& c : cases) {
        auto m = std::make_shared<Heights>();
        m->sections = {{"a", "b"}, {"c"}, {"d"}};
        m->headerTitles = {"", "Second", ""};
        auto t = std::make_shared<TableView>(Rect(0, 0, 320, 400), c.style);
        t->setDataSource(m);
        t->setDelegate(m);
        auto header = std::make_shared<View>(Rect(0, 0, 320, 50));
        // The table's own header view comes before the first section and pushes everything down by
        // its 50 points.
        t->setTableHeaderView(header);
        window->addSubview(t);
        const double top0 = 50;
        EXPECT_EQ(t->rectForHeaderInSection(0), Rect(0, top0, 320, c.h0));
        EXPECT_EQ(t->rectForRow({0, 0}), Rect(0, top0 + c.h0, 320, 60));
        EXPECT_EQ(t->rectForRow({0, 1}), Rect(0, top0 + c.h0 + 60, 320, 44));
        EXPECT_EQ(t->rectForFooterInSection(0).height(), c.f0);
        EXPECT_EQ(t->rectForHeaderInSection(1).height(), c.h1);
        EXPECT_EQ(t->rectForFooterInSection(1).height(), c.f1);
        EXPECT_EQ(t->rectForHeaderInSection(2).height(), c.h2);
        auto titled = t->headerViewForSection(1);
        ASSERT_TRUE(titled);
        // Looks for the title text and requires it to be inside this header, so the same words
        // elsewhere would not count.
        EXPECT_TRUE(driver->find([&](View& v) { return TestDriver::textOf(v) == "Second" && v.isDescendantOf(titled.get()); }));
        // In the plain table this header has no height, so there is no header view to look at.
        if (c.h2 > 0) {
            EXPECT_EQ(t->headerViewForSection(2)->tag(), 77);
        }
        // Row 0 is 60 points high, so 61 points below its top is just inside row 1.
        EXPECT_EQ(t->indexPathForRowAtPoint({10, top0 + c.h0 + 61}), (IndexPath{0, 1}));
        EXPECT_FALSE(t->indexPathForRowAtPoint({10, 10})) << "the table's header view";
        // The next case puts its table in the same place, so this one has to go first.
        t->removeFromSuperview();
    }
}

// A change asks the heights of the rows it brings (inserted or reloaded) and no other: the rows
// that stay keep theirs, and the table comes out as one that asked every row afresh.
TEST_F(TableViewTest, AChangeAsksTheHeightsOfOnlyTheRowsItBrings) {
    struct Counting : Model {
        std::vector<IndexPath> asked;
        double heightForRow(TableView&, IndexPath ip) override {
            asked.push_back(ip);
            // The height depends on the text, so a row that was given another row's height shows
            // up in the comparison: "b0" gives 32, "bb1" gives 33.
            return 30 + double(sections[size_t(ip.section)][size_t(ip.row)].size());
        }
        // An emptied section loses its header, so a deletion of rows can change a header's height
        // as well.
        double heightForHeader(TableView&, int s) override { return sections[size_t(s)].empty() ? 0 : 20; }
    };
    using Op = std::function<void(Counting&, TableView&)>;
    // Far more rows than fit the screen, so asking all of them again could not be mistaken for
    // asking the visible ones.
    constexpr int kRows = 3000;
    struct Case {
        const char* name;
        Op change;
        // The places after the change, in the order the table is expected to ask for them.
        std::vector<IndexPath> asked;
    } cases[] = {
        {"three rows appended to a long section",
         [](Counting& m, TableView& t) {
             for (const char* text : {"new", "newer", "newest"}) m.sections[0].push_back(text);
             t.insertRows({{0, kRows}, {0, kRows + 1}, {0, kRows + 2}}, TableViewRowAnimation::None);
         },
         {{0, kRows}, {0, kRows + 1}, {0, kRows + 2}}},
        {"a row inserted at the top",
         [](Counting& m, TableView& t) {
             m.sections[0].insert(m.sections[0].begin(), "top row");
             t.insertRows({{0, 0}}, TableViewRowAnimation::None);
         },
         {{0, 0}}},
        {"rows deleted in the middle",
         [](Counting& m, TableView& t) {
             // The end of the range is not included, so exactly rows 10 and 11 go, the two named
             // to the table below.
             m.sections[0].erase(m.sections[0].begin() + 10, m.sections[0].begin() + 12);
             t.deleteRows({{0, 10}, {0, 11}}, TableViewRowAnimation::Fade);
         },
         {}},
        {"a row reloaded with a longer text",
         [](Counting& m, TableView& t) {
             m.sections[0][5] = "a much longer text than before";
             t.reloadRows({{0, 5}}, TableViewRowAnimation::None);
         },
         {{0, 5}}},
        {"a batch: one deleted, two inserted, one reloaded",
         [](Counting& m, TableView& t) {
             // The edits are made one by one, so the numbers shift on the way. Without old row 2,
             // old row 7 is at 6; "x" at 4 pushes it back to 7; "y" lands at 3000 - 1 + 1 = 3000,
             // which is kRows.
             auto& rows = m.sections[0];
             rows.erase(rows.begin() + 2);
             rows[6] = "reloaded";  // old row 7
             rows.insert(rows.begin() + 4, "x");
             rows.insert(rows.end(), "y");
             t.beginUpdates();
             t.deleteRows({{0, 2}}, TableViewRowAnimation::Fade);
             // Named by its old place, 7. The height is asked for at its new place, which is 7
             // again because one row went and one came above it.
             t.reloadRows({{0, 7}}, TableViewRowAnimation::None);
             t.insertRows({{0, 4}, {0, kRows}}, TableViewRowAnimation::Fade);
             t.endUpdates();
         },
         {{0, 4}, {0, 7}, {0, kRows}}},
        {"the second section emptied, its header with it",
         [](Counting& m, TableView& t) {
             // No row is brought in, so no height is asked for, although the header's height drops
             // from 20 to 0.
             m.sections[1].clear();
             t.deleteRows({{1, 0}, {1, 1}, {1, 2}}, TableViewRowAnimation::Fade);
         },
         {}},
        {"a section inserted between",
         [](Counting& m, TableView& t) {
             m.sections.insert(m.sections.begin() + 1, {"n0", "n1"});
             t.insertSections({1}, TableViewRowAnimation::None);
         },
         {{1, 0}, {1, 1}}},
        {"the first section deleted",
         [](Counting& m, TableView& t) {
             m.sections.erase(m.sections.begin());
             t.deleteSections({0}, TableViewRowAnimation::None);
         },
         {}},
        {"the second section reloaded",
         [](Counting& m, TableView& t) {
             // Three rows become one. A reload allows the row count to change, and the heights of
             // all rows in the section are asked for anew.
             m.sections[1] = {"c0"};
             t.reloadSections({1}, TableViewRowAnimation::None);
         },
         {{1, 0}}},
    };
    for (const Case& c : cases) {
        auto m = std::make_shared<Counting>();
        m->sections = {Model::numbered("a", kRows), {"b0", "bb1", "bbb2"}};
        auto t = std::make_shared<TableView>(Rect(0, 0, 320, 440));
        t->setDataSource(m);
        t->setDelegate(m);
        window->addSubview(t);
        // Scrolled down a little, so that some cases change rows above the visible part and others
        // far below it.
        t->setContentOffset({0, 200});
        // The first round of questions has to be over before the list is cleared, or it would be
        // counted as the change's.
        t->layoutIfNeeded();
        m->asked.clear();
        c.change(*m, *t);
        // Checked before the second table is built, because that one asks the same model and adds
        // its questions to the same list.
        EXPECT_EQ(m->asked, c.asked) << c.name;
        // The same geometry as a table that asked every row.
        auto fresh = std::make_shared<TableView>(Rect(0, 0, 320, 440));
        // This table meets the model for the first time after the change and so has no earlier
        // heights to rely on.
        fresh->setDataSource(m);
        fresh->setDelegate(m);
        ASSERT_EQ(t->numberOfSections(), fresh->numberOfSections()) << c.name;
        for (int s = 0; s < fresh->numberOfSections(); ++s) {
            EXPECT_EQ(t->rectForHeaderInSection(s), fresh->rectForHeaderInSection(s)) << c.name << " section " << s;
            EXPECT_EQ(t->rectForFooterInSection(s), fresh->rectForFooterInSection(s)) << c.name << " section " << s;
            ASSERT_EQ(t->numberOfRowsInSection(s), fresh->numberOfRowsInSection(s)) << c.name;
            // The row comparison inside stops at the first difference; one wrong height moves
            // every row below it, which would otherwise give thousands of messages.
            for (int r = 0; r < fresh->numberOfRowsInSection(s); ++r)
                ASSERT_EQ(t->rectForRow({s, r}), fresh->rectForRow({s, r})) << c.name << " " << IndexPath{s, r}.toString();
        }
        EXPECT_EQ(t->contentSize(), fresh->contentSize()) << c.name;
        t->removeFromSuperview();
    }

    // A row whose answer changed without a reload keeps the height it was given.
    auto m = std::make_shared<Counting>();
    // The heights to start from are 30 + 5 = 35 and 30 + 1 = 31, below a header of 20.
    m->sections = {{"short", "b"}, {}};
    auto t = std::make_shared<TableView>(Rect(0, 0, 320, 440));
    t->setDataSource(m);
    t->setDelegate(m);
    window->addSubview(t);
    t->layoutIfNeeded();
    // The new text would make this row 51 high, but no reload announces it.
    m->sections[0][0] = "not told to the table";
    m->sections[0].push_back("c");
    t->insertRows({{0, 2}}, TableViewRowAnimation::None);
    EXPECT_EQ(t->rectForRow({0, 0}).height(), 35);
    // The new row lies below the header and the two heights from before, 20 + 35 + 31 = 86. With
    // the unannounced text counted it would be 102.
    EXPECT_EQ(t->rectForRow({0, 2}).minY(), 20 + 35 + 31);
    t->removeFromSuperview();
}

TEST_F(TableViewTest, PlainHeadersStayOnTopWhileTheirSectionScrollsUnder) {
    model->sections = {Model::numbered("a", 20), Model::numbered("b", 20)};
    model->headerTitles = {"A", "B"};
    table->setContentOffset({0, 300});
    // Section 0 starts at 0, yet its header stands at the offset: it has moved along with the
    // visible edge.
    EXPECT_EQ(table->headerViewForSection(0)->frame().minY(), 300);
    // Near the end of section 0 its header is pushed up by the next one.
    const double bEnd = table->rectForRow({0, 19}).maxY();
    // Ten points of section 0 are left in view, less than its 22-point header. The header's bottom
    // edge therefore stays at the section's end and its upper part slides off the screen, while
    // the next header keeps its natural place.
    table->setContentOffset({0, bEnd - 10});
    EXPECT_EQ(table->headerViewForSection(0)->frame().maxY(), bEnd);
    EXPECT_EQ(table->headerViewForSection(1)->frame().minY(), bEnd);
}

TEST_F(TableViewTest, SeparatorsFollowTheTableSettings) {
    model->sections = {{"a0", "a1", "a2"}, {"b0", "b1"}};
    const Color orange = Color::rgb255(255, 62, 0);
    struct Case {
        TableViewStyle style;
        TableViewCellSeparatorStyle separators;
        bool emptyFooter;
        double lastRowInset;   // of a section's last row
        bool linesBelowRows;   // a plain table rules the empty space below its rows
    } cases[] = {
        {TableViewStyle::Plain, TableViewCellSeparatorStyle::SingleLine, false, 15, true},
        {TableViewStyle::Plain, TableViewCellSeparatorStyle::SingleLine, true, 15, false},
        {TableViewStyle::Plain, TableViewCellSeparatorStyle::None, false, 15, false},
        {TableViewStyle::Grouped, TableViewCellSeparatorStyle::SingleLine, false, 0, false},
    };
    for (const Case& c : cases) {
        auto t = std::make_shared<TableView>(Rect(0, 0, 320, 440), c.style);
        t->setDataSource(model);
        t->setDelegate(model);
        t->setSeparatorStyle(c.separators);
        t->setSeparatorColor(orange);
        // A footer view ends the list, even one with nothing in it, and so switches off the lines
        // in the empty space below the rows.
        if (c.emptyFooter) t->setTableFooterView(std::make_shared<View>());
        window->addSubview(t);
        const bool lines = c.separators == TableViewCellSeparatorStyle::SingleLine;
        for (auto& ip : t->indexPathsForVisibleRows()) {
            auto sep = t->cellForRow(ip)->separatorView();
            EXPECT_EQ(sep->isHidden(), !lines) << ip.toString();
            // The remaining checks concern the look of a line, which a hidden separator does not
            // have.
            if (!lines) continue;
            EXPECT_EQ(sep->backgroundColor(), orange);
            const bool last = ip.row + 1 == t->numberOfRowsInSection(ip.section);
            // In a grouped table the last row's line runs from the very edge and closes the group;
            // other lines start 15 points in.
            EXPECT_EQ(sep->frame().minX(), last ? c.lastRowInset : 15) << ip.toString();
            // The line is measured inside the cell, so its lower edge is the row's height and not
            // a position in the table.
            EXPECT_EQ(sep->frame().maxY(), t->rectForRow(ip).height());
        }
        // One row's height below the last row, a line across (or not).
        auto shot = Renderer::render(*t, 2);
        // Aims at the bottom line of an imaginary row below the last one. In the plain table
        // without a footer that is 220 + 44 - 0.25 = 263.75 points, pixel row 527 at scale 2, the
        // last half point of that row.
        const double y = t->contentSize().height + TableView::kDefaultRowHeight - 0.25;
        const Rgba8 px = shot->pixel(400, int(y * 2));
        // Much red with little green picks out the orange line; white and grey have as much green
        // as red.
        EXPECT_EQ(px.r > 200 && px.g < 150, c.linesBelowRows) << int(c.style) << int(c.separators) << c.emptyFooter;
        t->removeFromSuperview();
    }
}

TEST_F(TableViewTest, CellStylesPlaceTheirLabelsAndTheAccessoryViewWins) {
    struct Case {
        TableViewCellStyle style;
        bool hasDetail;
    } cases[] = {{TableViewCellStyle::Default, false},
                 {TableViewCellStyle::Value1, true},
                 {TableViewCellStyle::Value2, true},
                 {TableViewCellStyle::Subtitle, true}};
    for (const Case& c : cases) {
        auto cell = std::make_shared<TableViewCell>(c.style, "id");
        cell->setFrame(Rect(0, 0, 320, 50));
        cell->textLabel()->setText("Name");
        // The Default style has no detail label at all, so callers must expect null there.
        EXPECT_EQ(cell->detailTextLabel() != nullptr, c.hasDetail);
        if (c.hasDetail) cell->detailTextLabel()->setText("Detail");
        cell->imageView()->setImage(Image::create(30, 30));
        cell->setAccessoryType(TableViewCellAccessoryType::DisclosureIndicator);
        // The cell stands alone, outside a table, so the layout is asked for before frames are
        // read.
        cell->layoutIfNeeded();
        const Rect text = cell->textLabel()->frame();
        EXPECT_GE(text.minX(), cell->imageView()->frame().maxX()) << int(c.style) << ": text right of the image";
        // The content gives up room at the right for the accessory, so long texts cannot run under
        // it.
        EXPECT_LE(cell->contentView()->frame().maxX(), 320 - TableViewCell::kAccessoryWidth);
        if (c.style == TableViewCellStyle::Subtitle) {
            EXPECT_GE(cell->detailTextLabel()->frame().minY(), text.maxY()) << "detail below the text";
        }
        if (c.style == TableViewCellStyle::Value1 || c.style == TableViewCellStyle::Value2) {
            EXPECT_GE(cell->detailTextLabel()->frame().minX(), text.maxX()) << int(c.style) << ": detail after the text";
        }

        // A switch as accessory view hides the chevron.
        auto sw = std::make_shared<Switch>();
        // The disclosure indicator stays set as the accessory type, so the view and the mark
        // compete for the same place.
        cell->setAccessoryView(sw);
        cell->layoutIfNeeded();
        EXPECT_FALSE(sw->isHidden());
        EXPECT_EQ(sw->frame().maxX(), 320 - 15);
        auto marks = 0;
        // The mark is found by its class name among the cell's direct subviews; a hidden one
        // counts as gone.
        for (auto& sub : cell->subviews())
            if (TestDriver::classNameOf(*sub) == "AccessoryMark" && !sub->isHidden()) ++marks;
        EXPECT_EQ(marks, 0) << "accessory view wins";
        cell->setAccessoryView(nullptr);
        cell->layoutIfNeeded();
        // Setting null takes the old view out of the cell, so the switch is free to be used
        // elsewhere.
        EXPECT_EQ(sw->superviewPtr(), nullptr);
    }
}

TEST_F(TableViewTest, ScrollToRowPlacesItAsAsked) {
    model->sections = {Model::numbered("Row ", 100)};
    // Row 50 covers 2200 to 2244. Bottom puts its lower edge at the screen's, 2244 - 440 = 1804,
    // and Middle puts its centre there, 2222 - 220 = 2002. Row 0 at the bottom would need a
    // negative offset and stops at 0.
    struct Case {
        IndexPath row;
        TableViewScrollPosition position;
        double offset;
    } cases[] = {
        {{0, 50}, TableViewScrollPosition::Top, 2200},
        {{0, 50}, TableViewScrollPosition::Bottom, 2200 + 44 - 440},
        {{0, 50}, TableViewScrollPosition::Middle, 2200 + 22 - 220},
        {{0, 99}, TableViewScrollPosition::Top, 4400 - 440},  // clamped to the end
        {{0, 0}, TableViewScrollPosition::Bottom, 0},
    };
    for (const Case& c : cases) {
        table->scrollToRow(c.row, c.position, false);
        EXPECT_EQ(table->contentOffset().y, c.offset) << c.row.toString() << " " << int(c.position);
        // The cell must exist as soon as the call returns, without a separate layout.
        EXPECT_TRUE(table->cellForRow(c.row));
    }
    table->setContentOffset({0, 1000});
    // Row 10 covers 440 to 484, above the visible part that starts at 1000. The shortest way is to
    // scroll up until its top edge shows. The offset is read right after the call, even though it
    // is animated.
    table->scrollToRow({0, 10}, TableViewScrollPosition::None, true);
    EXPECT_EQ(table->contentOffset().y, 440) << "the least scroll that shows it";
    table->scrollToRow({0, 400}, TableViewScrollPosition::Top, false);
    EXPECT_EQ(table->contentOffset().y, 440) << "no such row: nothing moves";
}

// A list screen that opens a detail screen for a row.
class ListScreen : public TableViewController {
public:
    ListScreen() : TableViewController(TableViewStyle::Grouped) {}
    // The number of sections is left to the default, and the test finds these rows in section 0.
    int numberOfRows(TableView&, int) override { return 3; }
    std::shared_ptr<TableViewCell> cellForRow(TableView& t, IndexPath ip) override {
        auto cell = t.dequeueReusableCell("Cell");
        if (!cell) cell = std::make_shared<TableViewCell>(TableViewCellStyle::Value1, "Cell");
        cell->textLabel()->setText("item " + std::to_string(ip.row));
        return cell;
    }
    void didSelectRow(TableView&, IndexPath) override {
        // Needs the screen to be inside a navigation controller, as a tap before that would have
        // nowhere to push.
        navigationController()->pushViewController(std::make_shared<ViewController>(), true);
    }
};

TEST_F(TableViewTest, ATableScreenFeedsItsTableAndClearsTheSelectionWhenShownAgain) {
    table->removeFromSuperview();
    auto list = std::make_shared<ListScreen>();
    auto nav = std::make_shared<NavigationController>(list);
    window->setRootViewController(nav);
    // A virtual second lets the screen settle before it is touched; the later ones do the same for
    // pushes and pops.
    driver->advance(1);
    auto t = list->tableView();
    ASSERT_TRUE(t);
    EXPECT_EQ(t->style(), TableViewStyle::Grouped);
    // The test wires up no data source: the screen's own overrides have to reach its table.
    EXPECT_EQ(t->numberOfRowsInSection(0), 3);
    ASSERT_TRUE(driver->tapRow(*t, {0, 2}));
    driver->advance(1);
    ASSERT_EQ(nav->viewControllers().size(), 2u);
    EXPECT_EQ(t->indexPathForSelectedRow(), (IndexPath{0, 2})) << "kept while the detail shows";
    nav->popViewController(true);
    // Read before the clock moves, so the selection goes at the start of the way back and not at
    // its end.
    EXPECT_FALSE(t->indexPathForSelectedRow()) << "cleared as the list comes back";
    EXPECT_TRUE(AnimationLog::lastAnimated("TableView.deselectRow"));
    driver->advance(1);

    list->setClearsSelectionOnViewWillAppear(false);
    ASSERT_TRUE(driver->tapRow(*t, {0, 1}));
    driver->advance(1);
    // Popped without animation, so this covers the other way back as well as the setting.
    nav->popViewController(false);
    driver->advance(1);
    EXPECT_EQ(t->indexPathForSelectedRow(), (IndexPath{0, 1}));
}

TEST_F(TableViewTest, PaintsPlainAndGroupedListsThatReadLikeAPhone) {
    struct Settings : Model {
        std::shared_ptr<TableViewCell> cellForRow(TableView& table, IndexPath ip) override {
            auto cell = table.dequeueReusableCell("setcell");
            if (!cell) cell = std::make_shared<TableViewCell>(TableViewCellStyle::Value1, "setcell");
            cell->textLabel()->setText(sections[size_t(ip.section)][size_t(ip.row)]);
            // Detail and accessories are set for every row, with an empty text or null where there
            // is none, so that a reused cell does not keep a switch or mark from another section.
            cell->detailTextLabel()->setText(ip.section == 0 ? "已开启" : "");
            cell->setAccessoryType(ip.section == 1 ? TableViewCellAccessoryType::DisclosureIndicator
                                                   : TableViewCellAccessoryType::None);
            cell->setAccessoryView(ip.section == 2 ? std::make_shared<Switch>() : nullptr);
            return cell;
        }
    };
    auto settings = std::make_shared<Settings>();
    settings->sections = {{"通知设置"}, {"修改密码", "意见反馈", "关于我们"}, {"报警消息开关"}};
    settings->headerTitles = {"", "账号", ""};
    auto grouped = std::make_shared<TableView>(Rect(0, 0, 320, 568), TableViewStyle::Grouped);
    grouped->setDataSource(settings);
    grouped->setDelegate(settings);
    window->addSubview(grouped);
    auto groupedShot = driver->screenshot(2);

    // Out of the window before the second picture, so that it does not show there. Its geometry
    // can still be asked for further down.
    grouped->removeFromSuperview();
    model->sections = {Model::numbered("联系人 ", 5), {"Zoe"}};
    model->headerTitles = {"L", "Z"};
    for (char c = 'A'; c <= 'Z'; ++c) model->indexTitles.push_back(std::string(1, c));
    table->setFrame(Rect(0, 0, 320, 568));
    // The model and the frame have both changed since the table was set up, so it reads everything
    // anew before a row is selected.
    table->reloadData();
    table->selectRow({0, 1}, false, TableViewScrollPosition::None);
    // Opens the delete button directly, since this test is about how it looks and not about the
    // swipe.
    table->beginSwipeToDelete({0, 3});
    auto plainShot = driver->screenshot(2);
    // The pictures are written to disk only if this variable names a directory; the pixel checks
    // run either way.
    if (const char* dir = std::getenv("VYR_SCREENSHOT_DIR")) {
        groupedShot->writePNG(std::string(dir) + "/table-grouped.png");
        plainShot->writePNG(std::string(dir) + "/table-plain.png");
    }
    // Grouped: grey between sections, white rows.
    auto at = [](const std::shared_ptr<Image>& img, double x, double y) { return img->pixel(int(x * 2), int(y * 2)); };
    const Rect firstRow = grouped->rectForRow({0, 0});
    // Four points above the first row is the gap before the group, and its grey differs clearly
    // from the 255 of the row itself.
    EXPECT_EQ(at(groupedShot, 300, firstRow.minY() - 4).g, 239);
    EXPECT_EQ(at(groupedShot, 300, firstRow.midY()).g, 255);
    // Plain: the selected row is grey, the delete button red.
    const Rect selected = table->rectForRow({0, 1});
    // The table fills the window from its top-left corner, so its row rectangles serve as points
    // in the picture.
    EXPECT_LT(at(plainShot, 200, selected.midY()).g, 240);
    const Rect confirming = table->rectForRow({0, 3});
    // Taken near the right edge, where the button is, and 15 points above the row's middle to stay
    // off the line of its label.
    const auto red = at(plainShot, 300, confirming.midY() - 15);
    EXPECT_GT(red.r, 200);
    EXPECT_LT(red.g, 100);
}

}  // namespace
}  // namespace kit
