#ifndef TESSALOAM_MATCHFORMAT_H
#define TESSALOAM_MATCHFORMAT_H

#include "seedsearch.h"

#include <cstdint>
#include <string>
#include <vector>

// How find writes its matches: lines of tab-separated columns, or a JSON object a line.

enum class MatchField { seed, pond, tree1, tree2, tree3 };

struct MatchFormat {
    bool json = false;
    // The columns of a plain line, in order.
    std::vector<MatchField> fields = {MatchField::seed, MatchField::pond, MatchField::tree1,
                                      MatchField::tree2, MatchField::tree3};
};

// The names of the fields, as --print takes them, joined by commas.
extern const char* const MATCH_FIELD_NAMES;

// Reads "seed,pond,tree1" into fields; an empty reason when every name is a field's.
std::string readMatchFields(const std::string& text, std::vector<MatchField>& fields);

// Appends the line of a match; time, when not empty, is when worldgen takes its seed.
void writeMatch(const MatchFormat& format, const Planting& planting, const std::string& time,
                std::string& out);
// The line of a count.
std::string countLine(const MatchFormat& format, std::uint64_t count);

#endif
