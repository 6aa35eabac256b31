#include "editrecord.h"

#include "map.h"
#include "seed.h"
#include "text.h"

#include <cstdlib>

const char* const EDIT_RECORD = "world/edits";

namespace {

// A column or row: digits alone, within the grid.
bool coordinate(const std::string& text, int& value) {
    if (text.empty() || text.size() > 2 || text.find_first_not_of("0123456789") != text.npos)
        return false;
    value = std::atoi(text.c_str());
    return value < MAP_SIZE;
}

} // namespace

std::string escapedName(const std::string& name) {
    return escaped(name);
}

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

bool parseEditRecord(const std::string& text, EditRecord& record, long& line, std::string& reason) {
    record = EditRecord();
    line = 0;
    std::size_t at = 0;
    const auto next = [&](std::string& content) {
        if (at >= text.size())
            return false;
        const std::size_t end = text.find('\n', at);
        line++;
        if (end == std::string::npos) {
            content = text.substr(at);
            at = text.size();
            reason = "the last line does not end";
            return false;
        }
        content = text.substr(at, end - at);
        at = end + 1;
        return true;
    };
    std::string content;
    if (!next(content) || content != "tessaloam edits") {
        if (line <= 1)
            line = 1, reason = "the first line is not \"tessaloam edits\"";
        return false;
    }
    if (!next(content) || content.compare(0, 5, "seed ") != 0 ||
        !parseSeed(content.substr(5), record.seed)) {
        reason = "the second line is not \"seed N\", N a seed of 32 bits";
        return false;
    }
    if (!next(content) || (content != "flowers yes" && content != "flowers no")) {
        reason = "the third line is not \"flowers yes\" or \"flowers no\"";
        return false;
    }
    record.flowers = content == "flowers yes";
    while (at < text.size()) {
        if (!next(content))
            return false;
        const std::size_t first = content.find(' ');
        const std::size_t second = first == content.npos ? first : content.find(' ', first + 1);
        int x, y;
        std::string name;
        if (second == content.npos || !coordinate(content.substr(0, first), x) ||
            !coordinate(content.substr(first + 1, second - first - 1), y) ||
            !unescapedName(content.substr(second + 1), name)) {
            reason = "not \"X Y NAME\", X and Y from 0 to 49 and NAME a node's full name";
            return false;
        }
        if (!record.cells.emplace(std::make_pair(x, y), name).second) {
            reason =
                "the cell x " + std::to_string(x) + ", y " + std::to_string(y) + " is named twice";
            return false;
        }
    }
    return true;
}

std::string editRecordText(const EditRecord& record) {
    std::string text = "tessaloam edits\nseed " + std::to_string(record.seed) + "\nflowers " +
                       (record.flowers ? "yes" : "no") + "\n";
    for (const auto& [cell, name] : record.cells)
        text += std::to_string(cell.first) + " " + std::to_string(cell.second) + " " +
                escapedName(name) + "\n";
    return text;
}
