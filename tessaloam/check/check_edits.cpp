/*
 * Judges the record of painted cells in steps: its text, then its seed against world/seed, then
 * each cell against the node list and the map. A record that fails one of the first two steps is
 * not taken any further. trustedEdits gives out the record's cells on the same terms, sound and of
 * an equal seed, but also wants a seed to be there. Names and ids are looked up in the global node
 * list, so the mods have to be loaded before checkEdits runs.
 */
#include "check_edits.h"

#include "node.h"

#include <string>

namespace {

const Kind RECORD_LINE = {"line of the record is not what it should be",
                          "lines of the record are not what they should be"};
const Kind UNDEFINED_EDIT = {"edit names a node that no mod defines",
                             "edits name nodes that no mod defines"};
const Kind LOST_EDIT = {"edit is no longer in world/map", "edits are no longer in world/map"};

const Origin RECORD = {"editrecord", Section::edits};
const Origin SEED = {"editseed", Section::edits};
const Origin NODES = {"editnodes", Section::edits};
const Origin CELLS = {"editcells", Section::edits};

std::string at(long line) {
    return std::string(EDIT_RECORD) + ":" + std::to_string(line);
}

std::string cellName(const std::pair<int, int>& cell) {
    return "column " + std::to_string(cell.first) + ", row " + std::to_string(cell.second);
}

// What the map holds in a cell, in the words of the record.
std::string found(const CellId& cell) {
    if (cell.holds == CellId::Holds::nothing)
        return "nothing (the cell is left out)";
    if (cell.holds != CellId::Holds::id)
        return "an entry that is no id";
    // The range is tested before the list is indexed. With nextid at 3, an id of 3 counts as
    // undefined, and so does a lower one whose slot is null.
    if (cell.id < 0 || cell.id >= nextid || nodelist[cell.id] == nullptr)
        return "id " + std::to_string(cell.id) + ", which no mod defines";
    return escapedName(nodelist[cell.id]->name);
}

void checkText(Report& report, const EditRecordRead& edits) {
    // A record that could not be read has no text to judge, so this comes before the other tests.
    if (edits.error != 0) {
        report.unreadable(RECORD, EDIT_RECORD, edits.error);
        return;
    }
    const std::string untrusted =
        "so nothing of the record is trusted, and a stroke and tessaloam generate refuse it until "
        "it is fixed or removed";
    if (edits.tooLong) {
        report.warn(RECORD, EDIT_RECORD, "is longer than any record of 2500 cells, " + untrusted);
        return;
    }
    if (edits.problems.empty())
        return;
    for (const RecordProblem& problem : edits.problems)
        report.warn(RECORD, RECORD_LINE, EDIT_RECORD, at(problem.line), problem.reason);
    report.summarise(RECORD, EDIT_RECORD);
    report.warn(RECORD, EDIT_RECORD, "is not a record of edits, " + untrusted);
}

} // namespace

const PaintedCells* trustedEdits(const EditRecordRead& edits,
                                 const std::optional<std::int32_t>& seed) {
    // The seed is tested before it is dereferenced. A sound record of seed 7 gives nullptr when
    // world/seed holds 8, and also when it holds no seed. The pointer leads into edits, which has
    // to outlive its use.
    return edits.sound() && edits.found && seed && edits.record.seed == *seed ? &edits.record.cells
                                                                              : nullptr;
}

void checkEdits(Report& report, const EditRecordRead& edits,
                const std::optional<std::int32_t>& seed, const WorldIds* ids) {
    checkText(report, edits);
    // What makes a record unsound was said by checkText just above.
    if (!edits.sound() || !edits.found)
        return;
    const EditRecord& record = edits.record;
    // A record left over is no part of this world: what it names is of no matter.
    if (seed && record.seed != *seed) {
        report.warn(SEED, at(2),
                    "the record is of the world of seed " + std::to_string(record.seed) +
                        ", but world/seed holds " + std::to_string(*seed) +
                        ": it is left over from the world before, so its edits are not looked for "
                        "in world/map, and the next stroke starts a new record");
        return;
    }
    for (const auto& [cell, name] : record.cells) {
        // Every cell of the record needs its line in edits.lines, as at() adds no missing key.
        const long line = edits.lines.at(cell);
        const Node* node = Node::findNodeByName(name);
        // A name without a node ends the work on this cell, as the comparison below reads
        // node->name.
        if (node == nullptr) {
            report.warn(NODES, UNDEFINED_EDIT, EDIT_RECORD, at(line),
                        cellName(cell) + " was painted " + escapedName(name) +
                            ", which no mod defines any more: tessaloam generate keeps the "
                            "seed's node there, and the edit in the record for when a mod "
                            "defines it again");
            continue;
        }
        // Without the map's cells or a seed, the names are still checked and only the comparison
        // with the map is left out.
        if (ids == nullptr || !seed)
            continue;
        // The pair is column, then row, the order in which ids->cells is indexed.
        const CellId& held = ids->cells[cell.first][cell.second];
        // By name, as a second definition of the name under another id paints the same.
        if (held.holds == CellId::Holds::id && held.id >= 0 && held.id < nextid &&
            nodelist[held.id] != nullptr && nodelist[held.id]->name == node->name)
            continue;
        report.warn(CELLS, LOST_EDIT, EDIT_RECORD, at(line),
                    cellName(cell) + " was painted " + escapedName(name) +
                        ", but world/map holds " + found(held) +
                        " there: tessaloam generate paints it again");
    }
    report.summarise(NODES, EDIT_RECORD);
}
