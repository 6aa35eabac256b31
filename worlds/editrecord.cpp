/*
 * Turns the list of painted cells into the text of world/edits and back, checking it strictly on
 * the way in. readEditRecord loads the file up to a size limit and hands the text to
 * parseEditRecord, which takes the three head lines and then a cell a line, gathering problems
 * instead of stopping at the first bad cell. refusal turns the outcome into one message.
 * editRecordText goes the other way, and what it writes must stay within what parseEditRecord
 * accepts, the newline of the last line included.
 */
#include "editrecord.h"

#include "map.h"
#include "node.h"
#include "regularfile.h"
#include "seed.h"
#include "text.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

const char* const EDIT_RECORD = "world/edits";

namespace {

// A column or row: digits alone, within the grid.
bool coordinate(const std::string& text, int& value) {
    // Two digits at most, so atoi cannot overflow; "07" is taken as 7, while "50" passes here and
    // fails against MAP_SIZE.
    if (text.empty() || text.size() > 2 || text.find_first_not_of("0123456789") != text.npos)
        return false;
    value = std::atoi(text.c_str());
    return value < MAP_SIZE;
}

} // namespace

std::string escapedName(const std::string& name) {
    return escaped(name);
}

// Copies bytes as they stand, but a backslash must begin a full \xHH, which gives one byte: \x20
// is 2 * 16 + 0 = 32, a space. An empty name is refused too. On false, name may hold the part read
// so far.
bool unescapedName(const std::string& text, std::string& name) {
    name.clear();
    for (std::size_t i = 0; i < text.size(); i++) {
        if (text[i] != '\\') {
            name += text[i];
            continue;
        }
        if (i + 3 >= text.size() || text[i + 1] != 'x' || hexDigit(text[i + 2]) < 0 ||
            hexDigit(text[i + 3]) < 0)
            return false;
        name += static_cast<char>(hexDigit(text[i + 2]) * 16 + hexDigit(text[i + 3]));
        i += 3;
    }
    return !name.empty();
}

bool parseEditRecord(const std::string& text, EditRecord& record,
                     std::vector<RecordProblem>& problems,
                     std::map<std::pair<int, int>, long>* lines) {
    record = EditRecord();
    problems.clear();
    if (lines != nullptr)
        lines->clear();
    long line = 0;
    std::size_t at = 0;
    // The next line, which a record ends with a newline; false past the end.
    const auto next = [&](std::string& content) {
        if (at >= text.size())
            return false;
        std::size_t end = text.find('\n', at);
        line++;
        // The unended line is still handed on and parsed, but its problem alone makes the record
        // fail.
        if (end == std::string::npos) {
            problems.push_back({line, "the last line does not end"});
            end = text.size();
        }
        content = text.substr(at, end - at);
        at = end + 1;
        return true;
    };
    std::string content;
    if (!next(content) || content != "tessaloam edits") {
        // Not a record at all: what follows is not worth a line each.
        problems.assign(1, {1, "the first line is not \"tessaloam edits\""});
        return false;
    }
    if (!next(content) || content.compare(0, 5, "seed ") != 0 ||
        !parseSeed(content.substr(5), record.seed)) {
        problems.push_back({2, "the second line is not \"seed N\", N a seed of 32 bits"});
        // With no second line at all, line is still 1 and nothing is left to read. A wrong second
        // line lets the checks go on, so that one reading reports more.
        if (line < 2)
            return false;
    }
    if (!next(content) || (content != "flowers yes" && content != "flowers no")) {
        problems.push_back({3, "the third line is not \"flowers yes\" or \"flowers no\""});
        if (line < 3)
            return false;
    }
    record.flowers = content == "flowers yes";
    while (next(content)) {
        // "12 30 tessaloam:stone" has its spaces at 2 and 5, so x is "12", y is "30" and the name
        // is all from 6 on, further spaces included.
        const std::size_t first = content.find(' ');
        const std::size_t second = first == content.npos ? first : content.find(' ', first + 1);
        int x = 0;
        int y = 0;
        std::string name;
        if (second == content.npos || !coordinate(content.substr(0, first), x) ||
            !coordinate(content.substr(first + 1, second - first - 1), y) ||
            !unescapedName(content.substr(second + 1), name)) {
            problems.push_back(
                {line, "not \"X Y NAME\", X and Y from 0 to 49 and NAME a node's full name"});
            continue;
        }
        // emplace leaves an existing cell alone, so the first of two edits keeps its name and its
        // line.
        if (!record.cells.emplace(std::make_pair(x, y), name).second) {
            problems.push_back({line, "the cell x " + std::to_string(x) + ", y " +
                                          std::to_string(y) + " is named twice"});
            continue;
        }
        if (lines != nullptr)
            (*lines)[{x, y}] = line;
    }
    return problems.empty();
}

std::string EditRecordRead::refusal() const {
    if (error != 0)
        return std::string("cannot read ") + EDIT_RECORD + ": " + openFailure(EDIT_RECORD, error);
    if (tooLong)
        return std::string(EDIT_RECORD) + " is longer than any record of 2500 cells";
    if (problems.empty())
        return "";
    const RecordProblem& first = problems.front();
    return std::string(EDIT_RECORD) + (first.line > 0 ? ":" + std::to_string(first.line) : "") +
           ": " + first.reason;
}

EditRecordRead readEditRecord() {
    EditRecordRead read;
    std::FILE* file = openRegular(EDIT_RECORD);
    if (file == nullptr) {
        if (errno != ENOENT)
            read.error = errno;
        return read;
    }
    std::string text;
    char buffer[65536];
    // The size is tested before each read, so a file that is too long costs at most one buffer
    // beyond the limit.
    for (std::size_t n;
         text.size() <= EDIT_RECORD_MAX && (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        text.append(buffer, n);
    // Taken before fclose, which may change errno.
    read.error = std::ferror(file) ? errno : 0;
    (void)std::fclose(file);
    if (read.error != 0)
        return read;
    if (text.size() > EDIT_RECORD_MAX) {
        read.tooLong = true;
        return read;
    }
    if (text.empty())
        return read;
    read.found = parseEditRecord(text, read.record, read.problems, &read.lines);
    return read;
}

std::string editRecordText(const EditRecord& record) {
    std::string text = "tessaloam edits\nseed " + std::to_string(record.seed) + "\nflowers " +
                       (record.flowers ? "yes" : "no") + "\n";
    for (const auto& [cell, name] : record.cells)
        text += std::to_string(cell.first) + " " + std::to_string(cell.second) + " " +
                escapedName(name) + "\n";
    return text;
}
