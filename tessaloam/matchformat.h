#ifndef TESSALOAM_MATCHFORMAT_H
#define TESSALOAM_MATCHFORMAT_H

#include "seedflowers.h"
#include "seedsearch.h"

#include <cstdint>
#include <string>
#include <vector>

// How find writes its matches: lines of tab-separated columns, or a JSON object a line.

enum class MatchField {
    seed,
    pond,
    tree1,
    tree2,
    tree3,
    flower1,
    flower2,
    flower3,
    flower4,
    flower5
};

struct MatchFormat {
    bool json = false;
    // The columns of a plain line, in order.
    std::vector<MatchField> fields = {MatchField::seed, MatchField::pond, MatchField::tree1,
                                      MatchField::tree2, MatchField::tree3};
};

// Reads "seed,pond,tree1" into fields, the flowers' among them where flowers is set; an empty
// reason when every name is a field's.
std::string readMatchFields(const std::string& text, bool flowers, std::vector<MatchField>& fields);

// Every field, the flowers' where flowers is set.
std::vector<MatchField> allMatchFields(bool flowers);

// Appends the line of a match, with its flowers when they are given; time, when not empty, is
// when worldgen takes its seed.
void writeMatch(const MatchFormat& format, const Planting& planting, const Flowers* flowers,
                const std::string& time, std::string& out);
// The line of a count.
std::string countLine(const MatchFormat& format, std::uint64_t count);

#endif
