// Where a batch of row and section changes sends the rows that stay, worked out without a table:
// row counts before, the changes, row counts after.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/kit/ui/TableUpdatePlan.h"

namespace kit {
namespace {

using U = TableUpdate;

// "[0,1]>[0,0] [0,3]>[0,2]": each row that stays, old place > new place, in old order.
std::string planRows(const TableUpdatePlan& plan, const std::vector<int>& oldRows) {
    std::string out;
    // Walks the old places in order and asks the plan for each. Rows without a new place are
    // skipped, so an empty string means that no row stays, whether all were deleted or the plan
    // was refused.
    for (int s = 0; s < int(oldRows.size()); ++s)
        for (int r = 0; r < oldRows[size_t(s)]; ++r)
            if (auto to = plan.newPlace({s, r}))
                out += (out.empty() ? "" : " ") + IndexPath{s, r}.toString() + ">" + to->toString();
    return out;
}

// One batch of changes with its expected outcome. The row counts hold one number per section, and
// an empty list is a table without sections.
struct UpdatePlanCase {
    const char* name;
    std::vector<int> oldRows;
    // Deletions and reloads name places from before the batch, insertions name places after it.
    // For a change to a whole section the second number of the place is left at 0.
    std::vector<TableUpdate> updates;
    std::vector<int> newRows;
    std::string rows;   // what planRows gives for a valid plan
    std::string fault;  // empty: the plan is valid
};

// Checks the three sides of a plan together: the fault text, that valid() agrees with that text
// being empty, and where the rows go. A refused case expects no rows, so a refused plan must not
// move any.
void expectUpdatePlan(const UpdatePlanCase& c) {
    const TableUpdatePlan plan = TableUpdatePlan::make(c.oldRows, c.updates, c.newRows);
    EXPECT_EQ(plan.fault, c.fault) << c.name;
    EXPECT_EQ(plan.valid(), c.fault.empty()) << c.name;
    EXPECT_EQ(planRows(plan, c.oldRows), c.rows) << c.name;
}

TEST(TableUpdatePlanTest, RowsThatStayFindTheirNewPlaces) {
    // Take five rows with 0, 2 and 4 deleted and one inserted at 1. Rows 1 and 3 remain and fill
    // the new places the insertion leaves free, 0 and 2. A reloaded row is left out of the
    // expected string, because it has to be fetched anew although its place is unchanged.
    const UpdatePlanCase cases[] = {
        {"nothing changed", {2, 1}, {}, {2, 1}, "[0,0]>[0,0] [0,1]>[0,1] [1,0]>[1,0]", ""},
        {"no sections before or after", {}, {}, {}, "", ""},
        {"a row deleted moves the rows below it up", {4}, {{U::DeleteRow, {0, 1}}}, {3},
         "[0,0]>[0,0] [0,2]>[0,1] [0,3]>[0,2]", ""},
        {"the last row deleted", {2}, {{U::DeleteRow, {0, 1}}}, {1}, "[0,0]>[0,0]", ""},
        {"every row deleted", {2}, {{U::DeleteRow, {0, 0}}, {U::DeleteRow, {0, 1}}}, {0}, "", ""},
        {"a row inserted at the top moves every row down", {2}, {{U::InsertRow, {0, 0}}}, {3},
         "[0,0]>[0,1] [0,1]>[0,2]", ""},
        {"a row inserted at the end", {2}, {{U::InsertRow, {0, 2}}}, {3}, "[0,0]>[0,0] [0,1]>[0,1]", ""},
        {"deletions name old places, insertions new ones",
         {5}, {{U::DeleteRow, {0, 0}}, {U::DeleteRow, {0, 2}}, {U::DeleteRow, {0, 4}}, {U::InsertRow, {0, 1}}}, {3},
         "[0,1]>[0,0] [0,3]>[0,2]", ""},
        {"the same row named twice counts once", {3}, {{U::DeleteRow, {0, 1}}, {U::DeleteRow, {0, 1}}}, {2},
         "[0,0]>[0,0] [0,2]>[0,1]", ""},
        {"a reloaded row keeps its place but starts anew", {3}, {{U::ReloadRow, {0, 1}}}, {3},
         "[0,0]>[0,0] [0,2]>[0,2]", ""},
        {"a reload beside a deletion", {3}, {{U::ReloadRow, {0, 2}}, {U::DeleteRow, {0, 0}}}, {2}, "[0,1]>[0,0]", ""},
        {"a section deleted moves the sections after it up", {2, 1, 2}, {{U::DeleteSection, {0, 0}}}, {1, 2},
         "[1,0]>[0,0] [2,0]>[1,0] [2,1]>[1,1]", ""},
        {"a section inserted in the middle", {1, 1}, {{U::InsertSection, {1, 0}}}, {1, 4, 1},
         "[0,0]>[0,0] [1,0]>[2,0]", ""},
        {"a reloaded section keeps no row, the others stay", {2, 2}, {{U::ReloadSection, {0, 0}}}, {5, 2},
         "[1,0]>[1,0] [1,1]>[1,1]", ""},
        {"a row inserted in a section that moved up: the new section is named", {2, 2},
         {{U::DeleteSection, {0, 0}}, {U::InsertRow, {0, 0}}}, {3}, "[1,0]>[0,1] [1,1]>[0,2]", ""},
        {"a row deleted in a section that moved down: the old section is named", {1, 2},
         {{U::InsertSection, {0, 0}}, {U::DeleteRow, {1, 0}}}, {3, 1, 1}, "[0,0]>[1,0] [1,1]>[2,0]", ""},
    };
    // A failed check does not end the loop, so the case's name in the message tells which one went
    // wrong.
    for (const auto& c : cases) expectUpdatePlan(c);
}

TEST(TableUpdatePlanTest, ChangesThatDoNotAddUpAreRefused) {
    // The count after must equal the count before plus insertions minus deletions: 2 rows with one
    // deleted cannot still be 2. A place that does not exist is reported ahead of the counts.
    // Deleting section 1 of a single section also breaks the section count, 1 against 1 - 1, yet
    // the fault names the place.
    const UpdatePlanCase cases[] = {
        {"a row added with no insertion", {2}, {{U::DeleteRow, {0, 0}}}, {2}, "",
         "section 0 has 2 rows, but it had 2 with 0 inserted and 1 deleted"},
        {"counts changed with no change at all", {2}, {}, {3}, "",
         "section 0 has 3 rows, but it had 2 with 0 inserted and 0 deleted"},
        {"only the second section is off", {1, 1}, {{U::InsertRow, {0, 1}}}, {2, 2}, "",
         "section 1 has 2 rows, but it had 1 with 0 inserted and 0 deleted"},
        {"a row deleted that was not there", {2}, {{U::DeleteRow, {0, 40}}}, {1}, "",
         "no row [0,40] to delete or reload"},
        {"a row reloaded in a section that was not there", {2}, {{U::ReloadRow, {3, 0}}}, {2}, "",
         "no row [3,0] to delete or reload"},
        {"a negative row", {2}, {{U::DeleteRow, {0, -1}}}, {1}, "", "no row [0,-1] to delete or reload"},
        {"a row inserted past the new end", {2}, {{U::InsertRow, {0, 3}}}, {3}, "", "no row [0,3] after the insertion"},
        {"a section deleted that was not there", {1}, {{U::DeleteSection, {1, 0}}}, {1}, "",
         "no section 1 to delete or reload"},
        {"a section inserted past the new end", {1}, {{U::InsertSection, {2, 0}}}, {1, 1}, "",
         "no section 2 after the insertion"},
        {"sections added with no insertion", {1}, {}, {1, 1}, "",
         "the number of sections went from 1 to 2 with 0 inserted and 0 deleted"},
        {"a section deleted but still counted", {1, 1}, {{U::DeleteSection, {1, 0}}}, {1, 1}, "",
         "the number of sections went from 2 to 2 with 0 inserted and 1 deleted"},
        {"of two bad places the last one is told", {2}, {{U::DeleteRow, {0, 7}}, {U::InsertRow, {0, 9}}}, {2}, "",
         "no row [0,9] after the insertion"},
    };
    for (const auto& c : cases) expectUpdatePlan(c);
}

// What a table keeps of a section without asking again: the rows above its first change.
TEST(TableUpdatePlanTest, RowsAboveTheFirstChangeAreUnchanged) {
    // With rows 0 to 4, a deletion at 3 and an insertion at 1, the insertion comes first and only
    // row 0 lies above every change, so one row is unchanged.
    struct Case {
        const char* name;
        std::vector<int> oldRows;
        std::vector<TableUpdate> updates;
        std::vector<int> newRows;
        std::vector<int> unchanged;  // per new section
    } cases[] = {
        {"rows appended at the end keep every row", {3}, {{U::InsertRow, {0, 3}}, {U::InsertRow, {0, 4}}}, {5}, {3}},
        {"a row inserted at the top keeps none", {3}, {{U::InsertRow, {0, 0}}}, {4}, {0}},
        {"a deletion keeps the rows above it", {4}, {{U::DeleteRow, {0, 2}}}, {3}, {2}},
        {"a reload keeps the rows above it", {4}, {{U::ReloadRow, {0, 1}}}, {4}, {1}},
        {"the first of several changes counts", {5}, {{U::DeleteRow, {0, 3}}, {U::InsertRow, {0, 1}}}, {5}, {1}},
        {"untouched sections keep all, inserted and reloaded ones none", {2, 1},
         {{U::InsertSection, {1, 0}}, {U::ReloadSection, {1, 0}}}, {2, 3, 4}, {2, 0, 0}},
    };
    for (const auto& c : cases) {
        const TableUpdatePlan plan = TableUpdatePlan::make(c.oldRows, c.updates, c.newRows);
        // A refused plan would make the comparisons below meaningless, so the test stops here and
        // shows the fault.
        ASSERT_TRUE(plan.valid()) << c.name << ": " << plan.fault;
        // The loop below indexes the plan's sections by the new section numbers, so the sizes must
        // match first.
        ASSERT_EQ(plan.sections.size(), c.newRows.size()) << c.name;
        // unchangedRows is given the section's new row count, which is its answer for a section
        // that nothing touched: 2 for the first section of the last case.
        for (size_t t = 0; t < c.newRows.size(); ++t)
            EXPECT_EQ(plan.sections[t].unchangedRows(c.newRows[t]), c.unchanged[t]) << c.name << " section " << t;
    }
    // Places that were not there have no new place.
    const TableUpdatePlan plan = TableUpdatePlan::make({2}, {{U::InsertRow, {0, 2}}}, {3});
    // The plan takes old places, and row 2 exists only after the insertion. Negative numbers and a
    // section past the end must give no place either, so callers may ask about any index path.
    for (IndexPath ip : {IndexPath{0, 2}, IndexPath{0, -1}, IndexPath{1, 0}, IndexPath{-1, 0}})
        EXPECT_FALSE(plan.newPlace(ip)) << ip.toString();
}

}  // namespace
}  // namespace kit
