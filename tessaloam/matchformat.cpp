/*
 * Chooses the columns of a match and formats the matches and counts as lines. readMatchFields and
 * allMatchFields give the fields that a MatchFormat can hold, and writeMatch follows them for a
 * plain line. A position in NAMES is also the value of a MatchField, so the two orders must change
 * together. Flower fields may be chosen only where writeMatch will be given flowers.
 */
#include "matchformat.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <nlohmann/json.hpp>

namespace {

// In the order of MatchField.
const char* const NAMES[] = {"seed",    "pond",    "tree1",   "tree2",   "tree3",
                             "flower1", "flower2", "flower3", "flower4", "flower5"};
// Also the index of flower1, so a field put before the flowers must raise it.
constexpr std::size_t PLANTING_FIELDS = 5; // the names before the flowers'

// flowers may be null only for the fields that the switch handles; a flower field dereferences it.
// Indexes count from the first of their kind: tree3 is 4 - 2 = 2, flower3 is 7 - 5 = 2.
int valueOf(const Planting& planting, const Flowers* flowers, MatchField field) {
    const int index = static_cast<int>(field);
    switch (field) {
    case MatchField::seed:
        return planting.seed;
    case MatchField::pond:
        return planting.pond;
    case MatchField::tree1:
    case MatchField::tree2:
    case MatchField::tree3:
        return planting.trunks[index - static_cast<int>(MatchField::tree1)];
    default:
        break;
    }
    return flowers->columns[index - static_cast<int>(MatchField::flower1)];
}

} // namespace

std::vector<MatchField> allMatchFields(bool flowers) {
    std::vector<MatchField> fields;
    for (std::size_t i = 0; i < (flowers ? std::size(NAMES) : PLANTING_FIELDS); i++)
        fields.push_back(static_cast<MatchField>(i));
    return fields;
}

std::string readMatchFields(const std::string& text, bool flowers,
                            std::vector<MatchField>& fields) {
    // Without flowers the search stops before flower1, and the names from there on are looked up
    // only to give a clearer refusal.
    const auto* const end = std::begin(NAMES) + (flowers ? std::size(NAMES) : PLANTING_FIELDS);
    fields.clear();
    std::string::size_type start = 0;
    for (;;) {
        const std::string::size_type comma = text.find(',', start);
        // With no comma left the count is huge, and substr stops at the end of the text.
        // "seed,pond" gives "seed", then "pond" from 5. An empty name, as after a trailing comma,
        // is refused below.
        const std::string name = text.substr(start, comma - start);
        const auto* found = std::find(std::begin(NAMES), end, name);
        if (found == end && std::find(end, std::end(NAMES), name) != std::end(NAMES))
            return "--print=" + name +
                   " is a flower's column, and the worlds have flowers only "
                   "with --flora";
        if (found == end) {
            std::string names;
            for (const auto* n = std::begin(NAMES); n != end; n++)
                names += (names.empty() ? "" : ",") + std::string(*n);
            std::string reason = "--print takes the fields ";
            reason += names;
            reason += " separated by commas, and '";
            reason += name;
            reason += "' is none of them";
            return reason;
        }
        // A repeated name is kept and gives a repeated column. After a refusal, fields still holds
        // the names read before the bad one.
        fields.push_back(static_cast<MatchField>(found - std::begin(NAMES)));
        if (comma == std::string::npos)
            return "";
        start = comma + 1;
    }
}

void writeMatch(const MatchFormat& format, const Planting& planting, const Flowers* flowers,
                const std::string& time, std::string& out) {
    // JSON ignores format.fields and writes every value.
    if (format.json) {
        // Ordered, so that the seed comes first, as on a plain line.
        nlohmann::ordered_json match;
        if (!time.empty())
            match["time"] = time;
        match["seed"] = planting.seed;
        match["pond"] = int{planting.pond};
        match["trees"] = {int{planting.trunks[0]}, int{planting.trunks[1]},
                          int{planting.trunks[2]}};
        if (flowers != nullptr) {
            match["flowers"] = nlohmann::ordered_json::array();
            for (const std::int8_t column : flowers->columns)
                match["flowers"].push_back(int{column});
        }
        out += match.dump();
        out += '\n';
        return;
    }
    if (!time.empty()) {
        out += time;
        out += '\t';
    }
    // The longest piece is a tab, a minus sign, ten digits and the closing null, 13 bytes, so
    // length is what was really written.
    char text[16];
    for (std::size_t i = 0; i < format.fields.size(); i++) {
        const int length = std::snprintf(text, sizeof text, i == 0 ? "%d" : "\t%d",
                                         valueOf(planting, flowers, format.fields[i]));
        out.append(text, static_cast<std::size_t>(length));
    }
    out += '\n';
}

std::string countLine(const MatchFormat& format, std::uint64_t count) {
    if (format.json)
        return nlohmann::ordered_json{{"count", count}}.dump() + "\n";
    return std::to_string(count) + "\n";
}
