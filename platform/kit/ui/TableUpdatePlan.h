#pragma once
// What a batch of row and section changes does to a table's rows, worked out
// without a table: the row counts before, the changes asked for and the row
// counts the data source reports after go in; out comes where each row that
// stays has gone, or why the counts and the changes do not add up.
//
// Changes name old places (deletions and reloads) or new places (insertions),
// as a batch between beginUpdates and endUpdates does. Old sections that stay
// fill, in order, the new places that were not inserted, and within a section
// the old rows that stay fill the new places that were not inserted. A
// reloaded row or section stays in the counts but keeps no row of its own: its
// cells and selection start anew.
//
// The plan holds the changes, not a place for every row: what it costs grows
// with the changes and the sections, not with the rows that stay.

#include <optional>
#include <string>
#include <vector>

#include "platform/kit/ui/IndexPath.h"

namespace kit {

struct TableUpdate {
    enum Kind { InsertRow, DeleteRow, ReloadRow, InsertSection, DeleteSection, ReloadSection } kind;
    IndexPath path;  // a section's change uses only the section
};

struct TableUpdatePlan {
    // A section after the change.
    struct Section {
        int from = -1;          // the old section it was, -1 when inserted
        bool reloaded = false;  // keeps no row of the old section
        // Ascending, without repeats: old rows deleted and reloaded, new rows inserted.
        std::vector<int> deleted, reloadedRows, inserted;
        // Of the section's `rows` rows now, how many at the top are the same rows at the same
        // places as before (all above its first change).
        int unchangedRows(int rows) const;
    };
    std::vector<Section> sections;  // one per new section; empty when not valid
    // Empty when the change adds up; else what did not.
    std::string fault;

    bool valid() const { return fault.empty(); }
    // The new place of the old row at `old`; none for a row deleted or reloaded, one in a
    // section deleted or reloaded, or when the plan is not valid.
    std::optional<IndexPath> newPlace(IndexPath old) const;

    // oldRows and newRows: the number of rows in each section, before and after.
    static TableUpdatePlan make(const std::vector<int>& oldRows, const std::vector<TableUpdate>& updates,
                                const std::vector<int>& newRows);

private:
    std::vector<int> newSectionOf_;  // old section -> new, -1 when deleted
    std::vector<int> oldRows_;
};

}  // namespace kit
