#ifndef TESSALOAM_EDITRECORD_H
#define TESSALOAM_EDITRECORD_H

// The cells painted on a world, kept in world/edits beside the map they are in, so that a
// rebuilt world can have them again and check can tell an edited world from a broken one:
//
//   tessaloam edits
//   seed 424242
//   flowers no
//   12 30 tessaloam:stone
//
// The seed and whether its world has flowers say which world the edits were made on; then one
// line a cell: its column and row from 0, and the full name of the node painted there, written
// as tessaloam nodes writes names (\xHH for a byte that is not printable ASCII, and the
// backslash). Each cell once, in the order of the columns and of the rows down each. An empty
// file, as touch leaves it, is a record of no edit on no world yet.

#include "game.h"
#include "map.h"
#include "mods.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

extern const char* const EDIT_RECORD; // "world/edits"
// No record of every cell, each named with the longest name (a mod's name, the colon and a short
// name, each byte written \xHH), is longer: the three lines of its head, then "49 49 NAME" a cell.
constexpr std::size_t EDIT_RECORD_MAX =
    sizeof "tessaloam edits\nseed -2147483648\nflowers yes\n" - 1 +
    static_cast<std::size_t>(MAP_SIZE) * MAP_SIZE *
        (sizeof "49 49 \n" - 1 + 4 * (MOD_NAME_MAX + 1 + SHORT_NAME_MAX));

// (x, y) to the full name painted there.
using PaintedCells = std::map<std::pair<int, int>, std::string>;

struct EditRecord {
    std::int32_t seed = 0;
    bool flowers = false;
    PaintedCells cells;
};

// A line of a record that is not what it should be; line 0 for the file as a whole.
struct RecordProblem {
    long line;
    std::string reason;
};

// Reads the record from text; false when it is not one, with each line that is not what it
// should be, in the order of the file. A record whose first line is not the record's says only
// that. lines, when given, is filled with the line (from 1) of each cell's edit.
bool parseEditRecord(const std::string& text, EditRecord& record,
                     std::vector<RecordProblem>& problems,
                     std::map<std::pair<int, int>, long>* lines = nullptr);

// world/edits as read by every program that reads it, under the world's lock held by the caller.
struct EditRecordRead {
    bool found = false; // a record of a world: not when there is no file or an empty one
    int error = 0;      // why the file could not be read, 0 when it could or is not there
    bool tooLong = false;
    std::vector<RecordProblem> problems; // why its text is not a record
    EditRecord record;
    std::map<std::pair<int, int>, long> lines;

    // Whether anything of it may be trusted: read whole and a record throughout.
    bool sound() const { return error == 0 && !tooLong && problems.empty(); }
    // Why it may not be, in one line after the file's name: "world/edits:3: ...".
    std::string refusal() const;
};
EditRecordRead readEditRecord();

// The record as its file holds it.
std::string editRecordText(const EditRecord& record);

// The name as the record writes it, and back; false when the text holds another escape.
std::string escapedName(const std::string& name);
bool unescapedName(const std::string& text, std::string& name);

#endif
