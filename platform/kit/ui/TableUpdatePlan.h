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

#include <map>
#include <string>
#include <vector>

#include "platform/kit/ui/IndexPath.h"

namespace kit {

struct TableUpdate {
    enum Kind { InsertRow, DeleteRow, ReloadRow, InsertSection, DeleteSection, ReloadSection } kind;
    IndexPath path;  // a section's change uses only the section
};

struct TableUpdatePlan {
    // Old place of each row that stays -> its new place.
    std::map<IndexPath, IndexPath> rowMap;
    // Empty when the change adds up; else what did not (the row map is then empty).
    std::string fault;

    bool valid() const { return fault.empty(); }

    // oldRows and newRows: the number of rows in each section, before and after.
    static TableUpdatePlan make(const std::vector<int>& oldRows, const std::vector<TableUpdate>& updates,
                                const std::vector<int>& newRows);
};

}  // namespace kit
