/*
 * Checks a batch of section and row changes against the row counts before and after it, and turns
 * it into a description of each new section. The work runs in stages, each entered while no fault
 * is set: the changes are sorted into sets, the old sections that stay are paired with new places,
 * and the row counts of those pairs are compared. The later stages read what the earlier ones
 * filled in, so their order is fixed. Lookups of a single row then work from the short sorted
 * lists of changes, without a table of all rows.
 */
#include "platform/kit/ui/TableUpdatePlan.h"

#include <algorithm>
#include <map>
#include <set>

namespace kit {

namespace {

// The changes of a batch, sorted by kind: sections, and rows by section.
struct UpdateMarks {
    // Being sets, these count a change named twice once: deleting row 3 two times takes one row
    // from the count. Deletions and reloads hold old numbers, insertions new ones.
    std::set<int> deletedSections, insertedSections, reloadedSections;
    std::map<int, std::set<int>> deletedRows, insertedRows, reloadedRows;

    // Gives a shared empty set for a section without changes, so callers can hold a reference
    // either way and the map gains no entry.
    static const std::set<int>& rowsOf(const std::map<int, std::set<int>>& rows, int section) {
        static const std::set<int> none;
        auto it = rows.find(section);
        return it == rows.end() ? none : it->second;
    }
};

bool holdsRow(const std::vector<int>& rows, int s, int r) {
    return s >= 0 && s < int(rows.size()) && r >= 0 && r < rows[size_t(s)];
}

// Sorts the changes; one at a place that does not exist is a fault (the last one found is told).
std::string markUpdates(const std::vector<int>& oldRows, const std::vector<TableUpdate>& updates,
                        const std::vector<int>& newRows, UpdateMarks& m) {
    // The loop runs on after a fault and still stores the bad mark; make() stops after this stage,
    // so no later stage reads it.
    std::string fault;
    const int oldSections = int(oldRows.size()), newSections = int(newRows.size());
    for (const TableUpdate& u : updates) {
        const int s = u.path.section, r = u.path.row;
        switch (u.kind) {
        case TableUpdate::DeleteSection:
        case TableUpdate::ReloadSection:
            if (s < 0 || s >= oldSections) fault = "no section " + std::to_string(s) + " to delete or reload";
            (u.kind == TableUpdate::DeleteSection ? m.deletedSections : m.reloadedSections).insert(s);
            break;
        case TableUpdate::InsertSection:
            // Insertions are numbered as after the batch, so the new count is the limit: with 2
            // sections before and 3 after, inserting section 2 is right and section 3 is a fault.
            if (s < 0 || s >= newSections) fault = "no section " + std::to_string(s) + " after the insertion";
            m.insertedSections.insert(s);
            break;
        case TableUpdate::DeleteRow:
        case TableUpdate::ReloadRow:
            if (!holdsRow(oldRows, s, r)) fault = "no row " + u.path.toString() + " to delete or reload";
            (u.kind == TableUpdate::DeleteRow ? m.deletedRows : m.reloadedRows)[s].insert(r);
            break;
        case TableUpdate::InsertRow:
            if (!holdsRow(newRows, s, r)) fault = "no row " + u.path.toString() + " after the insertion";
            m.insertedRows[s].insert(r);
            break;
        }
    }
    return fault;
}

// Old sections that stay, in order, fill the new places that were not inserted.
std::string mapSections(int oldSections, int newSections, const UpdateMarks& m, std::vector<int>& newSectionOf,
                        std::vector<TableUpdatePlan::Section>& sections) {
    // With 4 sections before and after, 1 deleted and 0 inserted, the survivors are 0, 2, 3 and
    // the slots 1, 2, 3: old 0 goes to 1, while 2 and 3 stay where they are.
    std::vector<int> survivors, slots;
    for (int s = 0; s < oldSections; ++s)
        if (!m.deletedSections.count(s)) survivors.push_back(s);
    for (int t = 0; t < newSections; ++t)
        if (!m.insertedSections.count(t)) slots.push_back(t);
    // The loop below pairs both lists by one index, so they must be equally long. A reloaded
    // section counts as a survivor.
    if (survivors.size() != slots.size()) {
        return "the number of sections went from " + std::to_string(oldSections) + " to " + std::to_string(newSections) +
               " with " + std::to_string(m.insertedSections.size()) + " inserted and " +
               std::to_string(m.deletedSections.size()) + " deleted";
    }
    // What the loop does not touch keeps its default: -1 here for a deleted section, and from = -1
    // below for an inserted one.
    newSectionOf.assign(size_t(oldSections), -1);
    sections.assign(size_t(newSections), {});
    for (size_t i = 0; i < survivors.size(); ++i) {
        newSectionOf[size_t(survivors[i])] = slots[i];
        sections[size_t(slots[i])].from = survivors[i];
    }
    return "";
}

// Each section that stays has as many rows as it had, less those deleted, with those inserted;
// its changes go with it.
std::string markRows(const std::vector<int>& oldRows, const std::vector<int>& newRows, const UpdateMarks& m,
                     std::vector<TableUpdatePlan::Section>& sections) {
    for (size_t t = 0; t < sections.size(); ++t) {
        auto& section = sections[t];
        const int s = section.from;
        // An inserted section has no old count to compare with, so whatever the data source
        // reports for it is accepted.
        if (s < 0) continue;
        // A reloaded section may have any new count, and row changes inside it are dropped, as all
        // its rows are asked for again.
        if (m.reloadedSections.count(s)) {
            section.reloaded = true;
            continue;
        }
        const auto& del = UpdateMarks::rowsOf(m.deletedRows, s);
        const auto& ins = UpdateMarks::rowsOf(m.insertedRows, int(t));
        const int had = oldRows[size_t(s)], has = newRows[t];
        // A section that had 5 rows, with 2 deleted and 1 inserted, must now have 4. Reloaded rows
        // do not enter the sum.
        if (had - int(del.size()) + int(ins.size()) != has) {
            return "section " + std::to_string(t) + " has " + std::to_string(has) + " rows, but it had " +
                   std::to_string(had) + " with " + std::to_string(ins.size()) + " inserted and " +
                   std::to_string(del.size()) + " deleted";
        }
        // The sets are read in ascending order, which the searches in newPlace() and the use of
        // front() in unchangedRows() need.
        section.deleted.assign(del.begin(), del.end());
        section.inserted.assign(ins.begin(), ins.end());
        const auto& reloaded = UpdateMarks::rowsOf(m.reloadedRows, s);
        section.reloadedRows.assign(reloaded.begin(), reloaded.end());
    }
    return "";
}

bool holds(const std::vector<int>& sorted, int value) { return std::binary_search(sorted.begin(), sorted.end(), value); }

}  // namespace

// Old and new row numbers agree above the first change, so the smallest mark of the three lists
// can be taken though insertions count in new numbers. With row 4 deleted and row 2 inserted among
// 10 rows, 2 rows are unchanged.
int TableUpdatePlan::Section::unchangedRows(int rows) const {
    if (from < 0 || reloaded) return 0;
    int first = rows;
    for (const auto* marks : {&deleted, &reloadedRows, &inserted})
        if (!marks->empty()) first = std::min(first, marks->front());
    return std::max(0, first);
}

std::optional<IndexPath> TableUpdatePlan::newPlace(IndexPath old) const {
    if (!valid() || old.section < 0 || old.section >= int(newSectionOf_.size())) return std::nullopt;
    // oldRows_ is filled for a valid plan and has one entry per old section, as newSectionOf_ has,
    // so the section tested above fits both.
    if (old.row < 0 || old.row >= oldRows_[size_t(old.section)]) return std::nullopt;
    const int t = newSectionOf_[size_t(old.section)];
    if (t < 0) return std::nullopt;
    const Section& section = sections[size_t(t)];
    if (section.reloaded || holds(section.deleted, old.row) || holds(section.reloadedRows, old.row)) return std::nullopt;
    // The k-th old row that stays takes the k-th new place that was not inserted.
    int row = old.row - int(std::lower_bound(section.deleted.begin(), section.deleted.end(), old.row) -
                             section.deleted.begin());
    // At this point `row` is the number of staying rows above this one; each insertion at or above
    // the place reached pushes it down by one. With row 1 deleted and rows 0 and 3 inserted, old
    // row 4 becomes 3, then 4 past the insertion at 0, then 5 past the one at 3.
    for (int inserted : section.inserted) {
        if (inserted > row) break;
        ++row;
    }
    return IndexPath{t, row};
}

TableUpdatePlan TableUpdatePlan::make(const std::vector<int>& oldRows, const std::vector<TableUpdate>& updates,
                                      const std::vector<int>& newRows) {
    TableUpdatePlan plan;
    UpdateMarks marks;
    plan.fault = markUpdates(oldRows, updates, newRows, marks);
    if (plan.valid())
        plan.fault = mapSections(int(oldRows.size()), int(newRows.size()), marks, plan.newSectionOf_, plan.sections);
    if (plan.valid()) plan.fault = markRows(oldRows, newRows, marks, plan.sections);
    if (plan.valid()) {
        plan.oldRows_ = oldRows;
    } else {
        // A fault found in the rows comes after the sections were already paired, so the half-made
        // result is cleared.
        plan.sections.clear();
        plan.newSectionOf_.clear();
    }
    return plan;
}

}  // namespace kit
