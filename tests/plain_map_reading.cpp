/*
 * Reads a world file's text into a Map one byte at a time, makes random texts for such a reading,
 * and records what an observer hears of it as strings. A line of the text fills one x and its
 * entries run along y: a space ends an entry, a newline moves on to the next x. Ids resolve
 * against the global node registry, so the nodes must be registered before readMapPlainly runs.
 */
#include "plain_map_reading.h"

#include "names.h"
#include "node.h"

#include <cstdlib>
#include <iterator>
#include <random>

void readMapPlainly(const std::string& text, Map* map, const MapObserver* observer) {
    const bool watched = observer != nullptr;
    Node* const unknown = Node::getNodeByName(UNKNOWN_NAME);
    char token[MAP_TOKEN_MAX + 1];
    char shown[MAP_SHOWN_MAX + 1];
    int shownLength = 0;
    int length = 0;
    bool overlong = false;
    bool crBefore = false;
    int column = 0;
    int row = 0;
    long line = 1;
    long byte = 0;
    long tokenStart = 1;
    long long entries = 0;
    bool lineStarted = false;
    for (const char c : text) {
        if (watched) {
            byte++;
            lineStarted = true;
            // Runs to one byte past MAP_SHOWN_MAX, which fills the buffer and leaves no
            // terminator, so an observer must go by shownLength.
            if (c != ' ' && c != '\n' && c != '\0' && shownLength <= MAP_SHOWN_MAX)
                shown[shownLength++] = c;
        }
        if (c == ' ') {
            token[length] = '\0';
            // A lone carriage return left over from the line before is the first byte of this
            // line's first token, and readEntry is told so.
            const bool afterCr = row == 0 && crBefore;
            crBefore = false;
            const CellId value = readEntry(token, length, overlong, afterCr);
            Node* node = value.defined(nextid) ? nodelist[value.id] : unknown;
            map->setNode(column, row, node);
            if (watched && observer->entry != nullptr) {
                observer->entry(observer->context,
                                {line, tokenStart, column, row, token, length, overlong, afterCr,
                                 value, node, shown, shownLength});
            }
            if (watched) {
                entries++;
                tokenStart = byte + 1;
                shownLength = 0;
            }
            length = 0;
            overlong = false;
            // Stops at MAP_SIZE, so entries past the grid share one y off it, however long the
            // line is.
            if (row < MAP_SIZE)
                row++;
        } else if (c == '\n') {
            crBefore = !overlong && length == 1 && token[0] == '\r';
            if (watched) {
                token[length] = '\0';
                if (observer->lineEnd != nullptr)
                    observer->lineEnd(observer->context, {line, entries, token, length, overlong,
                                                          true, shown, shownLength});
                line++;
                byte = 0;
                // The token is not cleared at a newline, so text after the last space joins the
                // next line: "1 2\n3 " gives 1 at (0,0) and 23 at (1,0). Column 0 marks such an
                // entry, begun on an earlier line; otherwise the new line starts at 1.
                tokenStart = length == 0 && !overlong ? 1 : 0;
                entries = 0;
                lineStarted = false;
            }
            row = 0;
            if (column < MAP_SIZE)
                column++;
        } else if (c != '\0') {
            if (length < MAP_TOKEN_MAX)
                token[length++] = c;
            else
                overlong = true;
        }
    }
    // A last line without a newline is reported if it has at least one byte. Its leftover text
    // reaches the observer but not the map, because no space ended it.
    if (watched && observer->lineEnd != nullptr && lineStarted) {
        token[length] = '\0';
        observer->lineEnd(observer->context,
                          {line, entries, token, length, overlong, false, shown, shownLength});
    }
}

std::string awkwardWorldFile(unsigned seed) {
    std::mt19937 random(seed);
    auto pick = [&](std::size_t count) {
        // A plain modulo of mt19937 draws the same with every standard library, which
        // uniform_int_distribution does not promise. count must not be zero.
        return static_cast<std::size_t>(random() % static_cast<unsigned>(count));
    };
    // Repeated values are drawn more often. The literal holding \0 and 2 is split because \02
    // would be one octal escape; the reader drops the zero byte, so that token reads as 12.
    const std::string tokens[] = {"0",
                                  "3",
                                  "3",
                                  "7",
                                  "12",
                                  "999",
                                  "12345",
                                  "",
                                  "\r",
                                  "-1",
                                  "+4",
                                  "\t5",
                                  "x",
                                  "0x1",
                                  std::string(40, 'y'),
                                  std::string("1\0"
                                              "2",
                                              3),
                                  std::string("\0", 1)};
    const std::string rests[] = {"",
                                 "",
                                 "",
                                 "\r",
                                 "ab",
                                 "12345678",
                                 std::string(70000, 'z'),
                                 std::string("\0\0", 2),
                                 std::string(40, 'q')};
    const long counts[] = {0, 1, 49, 50, 50, 50, 51, 52, 300, 40000};
    const int lineCounts[] = {1, 3, 49, 50, 50, 51, 60};
    const int lines = lineCounts[pick(std::size(lineCounts))];
    std::string text;
    for (int line = 0; line < lines; line++) {
        const long count = counts[pick(std::size(counts))];
        for (long entry = 0; entry < count; entry++) {
            // Mostly plain ids, as in a file that a long line came into.
            text += pick(4) != 0 ? "0" : tokens[pick(std::size(tokens))];
            text += ' ';
        }
        text += rests[pick(std::size(rests))];
        if (line + 1 < lines || pick(3) != 0)
            text += '\n';
    }
    return text;
}

MapObserver ToldEvents::observer() {
    MapObserver told;
    // The observer points back at this object, which must stay alive and in place while a reading
    // uses it. Events are appended, so a second reading adds to the first.
    told.context = this;
    told.entry = [](void* context, const MapEntry& entry) {
        auto* self = static_cast<ToldEvents*>(context);
        if (self->onlyOnGrid && (entry.x >= MAP_SIZE || entry.y >= MAP_SIZE))
            return;
        self->events.push_back(
            "entry " + std::to_string(entry.line) + ":" + std::to_string(entry.column) + " (" +
            std::to_string(entry.x) + "," + std::to_string(entry.y) + ") \"" +
            std::string(entry.token, static_cast<std::size_t>(entry.length)) + "\"" +
            (entry.overlong ? " overlong" : "") + (entry.afterCr ? " after cr" : "") + " holds " +
            std::to_string(static_cast<int>(entry.value.holds)) + " " +
            std::to_string(entry.value.id) + (entry.value.plain ? " plain" : "") + " shown \"" +
            std::string(entry.shown, static_cast<std::size_t>(entry.shownLength)) + "\" " +
            (entry.node == nullptr ? std::string("none") : entry.node->name));
    };
    // Lines off the grid are recorded too, whatever onlyOnGrid says. A first line "0 0 \n" gives:
    // end 1 2 rest "" shown "".
    told.lineEnd = [](void* context, const MapLineEnd& end) {
        static_cast<ToldEvents*>(context)->events.push_back(
            "end " + std::to_string(end.line) + " " + std::to_string(end.entries) + " rest \"" +
            std::string(end.rest, static_cast<std::size_t>(end.restLength)) + "\"" +
            (end.restOverlong ? " overlong" : "") + (end.ended ? "" : " unended") + " shown \"" +
            std::string(end.restShown, static_cast<std::size_t>(end.restShownLength)) + "\"");
    };
    return told;
}
