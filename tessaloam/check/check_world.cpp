/*
 * Checks world/map while the loader reads it, then compares the whole with the world that its seed
 * makes. observer passes the loader's events to entry and lineEnd, which warn as they go and keep
 * what finish needs: where each cell stands in the file, how many lines there were and how many
 * ids were undefined. Text after a line's last space is held back until the next event, as its
 * meaning depends on whether a line follows. finish comes after the last event. The mods have to
 * be loaded before a WorldCheck is made.
 */
#include "check_world.h"

#include "mapgen.h"
#include "names.h"
#include "node.h"
#include "seedworld.h"
#include "text.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Summed up with their total.
const Kind MAP_UNDEFINED = {"entry names an id that no mod defines",
                            "entries name ids that no mod defines", true};
const Kind MAP_NOT_PLAIN = {"entry is not a plain decimal id", "entries are not plain decimal ids"};
const Kind MAP_EMPTY = {"empty entry reads as id 0", "empty entries read as id 0"};
const Kind MAP_LONG = {"entry is longer than any id", "entries are longer than any id"};
const Kind MAP_COUNT = {"line does not hold 50 entries", "lines do not hold 50 entries"};
const Kind MAP_CR = {"line ends in a carriage return", "lines end in a carriage return"};
const Kind MAP_REST = {"line has text after its last space",
                       "lines have text after their last space"};

const char* const WORLD = "world/map";

const Origin ENTRIES = {"world", Section::mapEntries};
const Origin SUMMARY = {"world", Section::mapSummary};
const Origin CAUSE = {"seedworld", Section::worldCause};

// What a message quotes of an entry the loader showed.
std::string entryText(const char* shown, int length, bool cr) {
    // length may be more than the loader kept in shown, so the copy stops at MAP_SHOWN_MAX and the
    // dots below mark the cut.
    std::string text(shown, static_cast<std::size_t>(std::min(length, MAP_SHOWN_MAX)));
    // This carriage return belongs to the end of the line before, so it is not quoted as part of
    // the entry.
    if (cr && !text.empty() && text[0] == '\r')
        text.erase(0, 1);
    return "\"" + escaped(text) + (length > MAP_SHOWN_MAX ? "..." : "") + "\"";
}

} // namespace

// The unknown node is looked up once, here, so a mod that defines it later would go unnoticed.
WorldCheck::WorldCheck(Report& report, bool namesMissing)
    : report(report), unknown(Node::getNodeByName(UNKNOWN_NAME)), namesMissing(namesMissing) {}

// Callers pass -1 for a cell that has no usable id; like any id outside 0 to nextid - 1, it shows
// as the unknown node, or as black when no mod defines that one.
std::string WorldCheck::shownAs(int id) const {
    if (id >= 0 && id < nextid)
        return escaped(nodelist[id]->name);
    return unknown != nullptr ? UNKNOWN_NAME : "black";
}

void WorldCheck::pendingRest(const Origin& origin, bool followed) {
    restPending = false;
    report.warn(origin, MAP_REST, WORLD, std::string(WORLD) + ":" + std::to_string(restLine),
                restMessage +
                    (followed ? " begins the first entry of line " + std::to_string(restLine + 1)
                              : " is dropped, as no line follows"));
}

void WorldCheck::entry(const MapEntry& entry) {
    if (restPending)
        pendingRest(ENTRIES, true);
    // Lines count from 1 and y from 0, hence the two different comparisons. Entries off the grid
    // are left to lineEnd to report, and must not get as far as places, which is indexed by cell.
    if (entry.line > MAP_SIZE || entry.y >= MAP_SIZE)
        return;
    // After a line that ended in "\r", the carriage return begins this entry, where the
    // loader's number conversion skips it.
    const bool cr = entry.afterCr;
    const int length = cr ? entry.length - 1 : entry.length;
    // Column 0 marks an entry that began with text of the line before; it is placed at column 1,
    // as is one after a carriage return. So "\r12" is reported as two characters long at column 1.
    const long column = cr || entry.column == 0 ? 1 : entry.column;
    const bool plain = entry.value.plain;
    const int id = entry.value.id;
    // Stored for sound entries too, before the return below: an entry can be plain and defined and
    // still differ from the seed's world, and staleWorld then points at it.
    places[entry.x][entry.y] = {entry.line, column};
    const bool defined = entry.value.defined(nextid);
    // Counts every undefined id on the grid, whichever kind of warning the entry gets below, so
    // the total in finish can be higher than the number of MAP_UNDEFINED warnings.
    if (!defined)
        undefinedIds++;
    // Most entries are sound; they cost no more than this.
    if (plain && defined)
        return;

    const std::string where =
        std::string(WORLD) + ":" + std::to_string(entry.line) + ":" + std::to_string(column);
    const std::string cellName =
        "for column " + std::to_string(entry.x) + ", row " + std::to_string(entry.y);
    const std::string text = entryText(entry.shown, entry.shownLength, cr);
    if (entry.overlong) {
        report.warn(ENTRIES, MAP_LONG, WORLD, where,
                    "entry " + text + " " + cellName + " is longer than any id and shows as " +
                        shownAs(-1));
    } else if ((entry.column > 0 || cr) && !plain) {
        // An entry begun on the line before was reported with that line's end.
        std::string what;
        if (length == 0 && column == 1)
            what = "the line begins with a space, which leaves an empty entry " + cellName +
                   " that reads as id 0";
        else if (length == 0)
            what = "two spaces in a row leave an empty entry " + cellName + ", which reads as id 0";
        else
            what = "entry " + text + " " + cellName +
                   " is not a plain decimal id; it reads as id " + std::to_string(id);
        report.warn(ENTRIES, length == 0 ? MAP_EMPTY : MAP_NOT_PLAIN, WORLD, where,
                    what + (defined ? ", " + shownAs(id)
                                    : ", which no mod defines, so it shows as " + shownAs(id)));
    } else if (!defined) {
        // An entry begun on the line before also ends up here when it is not plain, but only if
        // its id is undefined.
        report.warn(ENTRIES, MAP_UNDEFINED, WORLD, where,
                    "id " + std::to_string(id) + " " + cellName +
                        " is not defined by any mod; it shows as " + shownAs(id));
    }
}

std::string WorldCheck::restText(const MapLineEnd& end) const {
    return entryText(end.restShown, end.restShownLength, false);
}

void WorldCheck::lineEnd(const MapLineEnd& end) {
    if (restPending)
        pendingRest(ENTRIES, true);
    // Lines past the grid count too, so that finish does not take a file that is too long for one
    // that is too short.
    mapLines = end.line;
    if (end.line > MAP_SIZE) {
        if (end.line == MAP_SIZE + 1)
            report.warn(ENTRIES, std::string(WORLD) + ":" + std::to_string(end.line),
                        "more than 50 lines: this one and those after it are off the grid");
        return;
    }
    const std::string where = std::string(WORLD) + ":" + std::to_string(end.line);
    const std::string rest(end.rest, static_cast<std::size_t>(end.restLength));
    const long column = end.line - 1;
    if (end.entries > MAP_SIZE) {
        // With 53 entries, past is 3 and the message speaks of the last 3.
        const long long past = end.entries - MAP_SIZE;
        report.warn(
            ENTRIES, MAP_COUNT, WORLD, where,
            std::to_string(end.entries) + " entries, not 50: " +
                (past == 1 ? "the last entry is" : "the last " + std::to_string(past) + " are") +
                " off the grid");
    } else if (end.entries < MAP_SIZE) {
        // Rows count from 0, so the number of entries is also the first missing row: 47 entries
        // leave out rows 47 to 49.
        const long from = static_cast<long>(end.entries);
        report.warn(ENTRIES, MAP_COUNT, WORLD, where,
                    counted(end.entries, "entry", "entries") +
                        ", not 50: " + span("row", "rows", from, MAP_SIZE - 1) + " of column " +
                        std::to_string(column) +
                        (from == MAP_SIZE - 1 ? " is left out and shows as "
                                              : " are left out and show as ") +
                        shownAs(-1));
    }
    // Without a newline no further line can follow, so the text left over is known to be dropped
    // and is reported here, not held back.
    if (!end.ended) {
        report.warn(ENTRIES, where,
                    rest.empty() && !end.restOverlong
                        ? "last line has no newline"
                        : "last line has no newline; " + restText(end) +
                              " after its last space is dropped");
    } else if (rest == "\r" && !end.restOverlong) {
        // A lone carriage return is not held back as text: entry takes it off the front of the
        // next line's first entry.
        report.warn(ENTRIES, MAP_CR, WORLD, where,
                    "line ends in a carriage return: the file probably has CRLF line ends");
    } else if (!rest.empty() || end.restOverlong) {
        // Whether it begins an entry depends on whether a line follows.
        restPending = true;
        // The warning comes only with the next event, so the line number is kept for it.
        restLine = end.line;
        restMessage = restText(end) +
                      (end.entries == 0 ? ", a line without a space," : " after the last space");
    }
}

void WorldCheck::finish(const WorldIds& ids, const std::optional<std::int32_t>& seed,
                        const PaintedCells* painted) {
    // No event came after the last line, so the text held back from it begins no entry.
    if (restPending)
        pendingRest(SUMMARY, false);
    // An empty file holds no world to compare, and without a seed there is nothing to compare it
    // with.
    if (seed && mapLines > 0)
        staleWorld(ids, *seed, painted);
    report.summarise(SUMMARY, WORLD);
    // With 48 lines, columns 48 and 49 are missing; with 49 only column 49 is, which takes the
    // singular.
    if (mapLines == 0)
        report.warn(SUMMARY, WORLD, "the file is empty: every cell shows as " + shownAs(-1));
    else if (mapLines < MAP_SIZE)
        report.warn(SUMMARY, WORLD,
                    "only " + counted(mapLines, "line", "lines") +
                        ", not 50: " + span("column", "columns", mapLines, MAP_SIZE - 1) +
                        (mapLines == MAP_SIZE - 1 ? " is left out and shows as "
                                                  : " are left out and show as ") +
                        shownAs(-1));
    if (undefinedIds > 0) {
        const long shown = report.shown(MAP_UNDEFINED, WORLD);
        // With 12 undefined ids of which 5 were shown, the message reads "and 7 more", then "12 in
        // all". When none were shown, or none are left over, the total is given alone.
        const long long more = undefinedIds - shown;
        const std::string cause = nextid == 0 ? ", as no node is registered"
                                              : ": a world file written with a different mod list "
                                                "is the usual cause";
        if (shown > 0 && more > 0)
            report.warn(SUMMARY, WORLD,
                        "and " + std::to_string(more) + " more " +
                            (more == 1 ? MAP_UNDEFINED.one : MAP_UNDEFINED.many) + ", " +
                            std::to_string(undefinedIds) + " in all" + cause);
        else
            report.warn(SUMMARY, WORLD,
                        counted(undefinedIds, MAP_UNDEFINED.one, MAP_UNDEFINED.many) + cause);
    }
}

// The world that worldgen writes for the seed under the current mods, with and without flora,
// as generate rebuilds it; a world file that is neither was made under other ids, which a
// renaming shows, or another seed. The painted cells are the record's to judge.
void WorldCheck::staleWorld(const WorldIds& ids, std::int32_t value, const PaintedCells* painted) {
    // Under mods that lack a name the world needs, the seed's world is not the one to restore,
    // and generate would write the stand-in where the world had the real node.
    if (namesMissing || Mapgen::missingNode() != nullptr)
        return;
    // The fewest differing cells of the worlds compared so far; -1 until the first has been
    // compared.
    long best = -1;
    bool bestFlora = false;
    bool tie = false;
    int firstX = 0, firstY = 0, firstId = 0;
    std::optional<Renaming> renamed;
    bool renamedFlora = false;
    for (const bool flora : {false, true}) {
        // The world with flora can need nodes that the plain one does not, so it is skipped on its
        // own when one is missing.
        if (flora && Mapgen::missingNode(true) != nullptr)
            continue;
        Map map;
        makeSeedWorld(map, value, flora);
        long differ = 0;
        int x0 = 0, y0 = 0;
        // Both loops count down so that the difference stored last is the first on the grid: with
        // cells {2, 7} and {2, 3} differing, x0 and y0 end as 2 and 3.
        for (int x = MAP_SIZE - 1; x >= 0; x--) {
            for (int y = MAP_SIZE - 1; y >= 0; y--) {
                if (painted != nullptr && painted->count({x, y}) != 0)
                    continue;
                const CellId& cell = ids.cells[x][y];
                // An entry that holds no id always differs, and its id is not looked at.
                if (cell.holds != CellId::Holds::id || cell.id != map.nodes[x][y]->id) {
                    differ++;
                    x0 = x;
                    y0 = y;
                }
            }
        }
        // One exact match is enough, with or without flora, and drops whatever the pass before had
        // found.
        if (differ == 0)
            return;
        // The first renaming found is kept, so the world without flora goes first. The loop still
        // goes on, as the world with flora may match exactly.
        if (!renamed) {
            renamed = renamingTo(map, ids, painted);
            renamedFlora = flora;
        }
        // Compared before best changes. 40 differing cells without flora and 40 with it make a
        // tie; 40 and then 12 make none, and best becomes 12. The first pass cannot tie with -1.
        tie = differ == best;
        if (best < 0 || differ < best) {
            best = differ;
            bestFlora = flora;
            firstX = x0;
            firstY = y0;
            // The id is copied out because map ends with this pass. The cell is a real difference,
            // as differ is above 0 here.
            firstId = map.nodes[x0][y0]->id;
        }
    }
    if (best < 0)
        return;
    // A renaming accounts for the map as a whole, so it is reported in place of the count of
    // differing cells.
    if (renamed) {
        renamedFound = true;
        renamedWorld(value, renamedFlora, *renamed);
        return;
    }
    const CellId& cell = ids.cells[firstX][firstY];
    std::string where = WORLD;
    std::string holds;
    if (cell.holds == CellId::Holds::nothing) {
        holds = "is left out";
    } else {
        // Only a cell with an entry has a place in the file; one left out is reported against the
        // file as a whole.
        const Place& place = places[firstX][firstY];
        where += ":" + std::to_string(place.line) + ":" + std::to_string(place.column);
        // Tested before cell.id is used, as an overlong entry has no id to name.
        if (cell.holds == CellId::Holds::overlong)
            holds = "holds an entry too long to be an id";
        else if (cell.id >= 0 && cell.id < nextid)
            holds = "holds id " + std::to_string(cell.id) + " (" +
                    escaped(nodelist[cell.id]->name) + ")";
        else
            holds = "holds id " + std::to_string(cell.id) + " (which no mod defines)";
    }
    // On a tie the map does not tell whether the world had flora, so the command leaves that to
    // the user.
    const std::string command = tie ? "tessaloam generate, with --flora if the world has flowers,"
                                : bestFlora ? "tessaloam generate --flora"
                                            : "tessaloam generate";
    // Said first, as it explains the warnings about the entries.
    report.warn(CAUSE, where,
                counted(best, "cell differs", "cells differ") + " from the world of seed " +
                    std::to_string(value) + (bestFlora ? " with flora" : "") +
                    " under the current mods; the first, column " + std::to_string(firstX) +
                    ", row " + std::to_string(firstY) + ", " + holds + " where the seed gives id " +
                    std::to_string(firstId) + " (" + escaped(nodelist[firstId]->name) +
                    "): if the mods changed since the world was made, " + command +
                    " rebuilds it under the current ids; if not, the map and the seed come from "
                    "different runs");
}

// Each pair holds the id in the map and the id it has now: {4, 6} gives "id 4 is now 6" with the
// current name of node 6. The second id indexes nodelist, so it has to be registered.
void WorldCheck::renamedWorld(std::int32_t seed, bool flora, const Renaming& renamed) {
    const auto shown = static_cast<std::size_t>(SHOWN_OF_A_KIND);
    std::string ids;
    for (std::size_t i = 0; i < renamed.size() && i < shown; i++) {
        const int now = renamed[i].second;
        ids += std::string(i == 0 ? "" : ", ") + "id " + std::to_string(renamed[i].first) +
               " is now " + std::to_string(now) + " (" + escaped(nodelist[now]->name) + ")";
    }
    // Past SHOWN_OF_A_KIND pairs, the others are only counted.
    if (renamed.size() > shown)
        ids += " and " + std::to_string(renamed.size() - shown) + " more";
    // Said first, as it explains the warnings about the entries.
    report.warn(CAUSE, WORLD,
                "this is the world of seed " + std::to_string(seed) +
                    (flora ? " with flowers" : " without flowers") +
                    ", with its ids renamed: " + ids +
                    "; the mods changed since it was made, and tessaloam generate "
                    "rebuilds it under the current ids" +
                    (flora ? ", flowers included" : ""));
}

// The callbacks capture nothing and find the checker through context, so this WorldCheck has to
// stay alive and in place for as long as the observer is used.
MapObserver WorldCheck::observer() {
    MapObserver observer;
    observer.context = this;
    observer.entry = [](void* context, const MapEntry& entry) {
        static_cast<WorldCheck*>(context)->entry(entry);
    };
    observer.lineEnd = [](void* context, const MapLineEnd& end) {
        static_cast<WorldCheck*>(context)->lineEnd(end);
    };
    return observer;
}
