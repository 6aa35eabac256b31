#include "matchformat.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <nlohmann/json.hpp>

namespace {

// In the order of MatchField.
const char* const NAMES[] = {"seed", "pond", "tree1", "tree2", "tree3"};

int valueOf(const Planting& planting, MatchField field) {
    switch (field) {
    case MatchField::seed:
        return planting.seed;
    case MatchField::pond:
        return planting.pond;
    case MatchField::tree1:
    case MatchField::tree2:
    case MatchField::tree3:
        break;
    }
    return planting.trunks[static_cast<int>(field) - static_cast<int>(MatchField::tree1)];
}

} // namespace

const char* const MATCH_FIELD_NAMES = "seed,pond,tree1,tree2,tree3";

std::string readMatchFields(const std::string& text, std::vector<MatchField>& fields) {
    fields.clear();
    std::string::size_type start = 0;
    for (;;) {
        const std::string::size_type comma = text.find(',', start);
        const std::string name = text.substr(start, comma - start);
        const auto* found = std::find(std::begin(NAMES), std::end(NAMES), name);
        if (found == std::end(NAMES))
            return "--print takes the fields " + std::string(MATCH_FIELD_NAMES) +
                   " separated by commas, and '" + name + "' is none of them";
        fields.push_back(static_cast<MatchField>(found - std::begin(NAMES)));
        if (comma == std::string::npos)
            return "";
        start = comma + 1;
    }
}

void writeMatch(const MatchFormat& format, const Planting& planting, const std::string& time,
                std::string& out) {
    if (format.json) {
        // Ordered, so that the seed comes first, as on a plain line.
        nlohmann::ordered_json match;
        if (!time.empty())
            match["time"] = time;
        match["seed"] = planting.seed;
        match["pond"] = int{planting.pond};
        match["trees"] = {int{planting.trunks[0]}, int{planting.trunks[1]},
                          int{planting.trunks[2]}};
        out += match.dump();
        out += '\n';
        return;
    }
    if (!time.empty()) {
        out += time;
        out += '\t';
    }
    char text[16];
    for (std::size_t i = 0; i < format.fields.size(); i++) {
        const int length = std::snprintf(text, sizeof text, i == 0 ? "%d" : "\t%d",
                                         valueOf(planting, format.fields[i]));
        out.append(text, static_cast<std::size_t>(length));
    }
    out += '\n';
}

std::string countLine(const MatchFormat& format, std::uint64_t count) {
    if (format.json)
        return nlohmann::ordered_json{{"count", count}}.dump() + "\n";
    return std::to_string(count) + "\n";
}
