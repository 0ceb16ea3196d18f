#include "platform/kit/ui/TableUpdatePlan.h"

#include <set>

namespace kit {

namespace {

// The changes of a batch, sorted by kind: sections, and rows by section.
struct UpdateMarks {
    std::set<int> deletedSections, insertedSections, reloadedSections;
    std::map<int, std::set<int>> deletedRows, insertedRows, reloadedRows;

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
std::string mapSections(int oldSections, int newSections, const UpdateMarks& m, std::map<int, int>& sectionMap) {
    std::vector<int> survivors, slots;
    for (int s = 0; s < oldSections; ++s)
        if (!m.deletedSections.count(s)) survivors.push_back(s);
    for (int t = 0; t < newSections; ++t)
        if (!m.insertedSections.count(t)) slots.push_back(t);
    if (survivors.size() != slots.size()) {
        return "the number of sections went from " + std::to_string(oldSections) + " to " + std::to_string(newSections) +
               " with " + std::to_string(m.insertedSections.size()) + " inserted and " +
               std::to_string(m.deletedSections.size()) + " deleted";
    }
    for (size_t i = 0; i < survivors.size(); ++i) sectionMap[survivors[i]] = slots[i];
    return "";
}

// Within a section that stays, old rows that stay fill the new places that were not inserted.
std::string mapRows(const std::vector<int>& oldRows, const std::vector<int>& newRows, const UpdateMarks& m,
                    const std::map<int, int>& sectionMap, std::map<IndexPath, IndexPath>& rowMap) {
    for (auto [s, t] : sectionMap) {
        if (m.reloadedSections.count(s)) continue;
        const auto& del = UpdateMarks::rowsOf(m.deletedRows, s);
        const auto& ins = UpdateMarks::rowsOf(m.insertedRows, t);
        const auto& reloaded = UpdateMarks::rowsOf(m.reloadedRows, s);
        const int had = oldRows[size_t(s)], has = newRows[size_t(t)];
        if (had - int(del.size()) + int(ins.size()) != has) {
            return "section " + std::to_string(t) + " has " + std::to_string(has) + " rows, but it had " +
                   std::to_string(had) + " with " + std::to_string(ins.size()) + " inserted and " +
                   std::to_string(del.size()) + " deleted";
        }
        int next = 0;
        for (int r = 0; r < had; ++r) {
            if (del.count(r)) continue;
            while (ins.count(next)) ++next;
            if (!reloaded.count(r)) rowMap[{s, r}] = {t, next};
            ++next;
        }
    }
    return "";
}

}  // namespace

TableUpdatePlan TableUpdatePlan::make(const std::vector<int>& oldRows, const std::vector<TableUpdate>& updates,
                                      const std::vector<int>& newRows) {
    TableUpdatePlan plan;
    UpdateMarks marks;
    std::map<int, int> sectionMap;
    plan.fault = markUpdates(oldRows, updates, newRows, marks);
    if (plan.valid()) plan.fault = mapSections(int(oldRows.size()), int(newRows.size()), marks, sectionMap);
    if (plan.valid()) plan.fault = mapRows(oldRows, newRows, marks, sectionMap, plan.rowMap);
    if (!plan.valid()) plan.rowMap.clear();
    return plan;
}

}  // namespace kit
