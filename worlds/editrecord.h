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
// backslash). Each cell once, in the order of the columns and of the rows down each.

#include <cstdint>
#include <map>
#include <string>
#include <utility>

extern const char* const EDIT_RECORD; // "world/edits"
// No record of every cell, each named with the longest name, is longer.
constexpr std::size_t EDIT_RECORD_MAX = 64u << 20;

struct EditRecord {
    std::int32_t seed = 0;
    bool flowers = false;
    std::map<std::pair<int, int>, std::string> cells; // (x, y) to the full name
};

// Reads the record from text; false, with the line (from 1) and the reason, when it is not one.
bool parseEditRecord(const std::string& text, EditRecord& record, long& line, std::string& reason);
// The record as its file holds it.
std::string editRecordText(const EditRecord& record);

// The name as the record writes it, and back; false when the text holds another escape.
std::string escapedName(const std::string& name);
bool unescapedName(const std::string& text, std::string& name);

#endif
