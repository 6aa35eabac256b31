#ifndef TESSALOAM_SEEDLIST_H
#define TESSALOAM_SEEDLIST_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A list of seeds for find to try: one a line in decimal, as find prints them, so that a line of
// find's own output is taken by its first field, the seed before the tab. Blank lines and those
// that begin with '#' are skipped, as are blanks around the seed and a comment after it.

// What one line of a list holds.
enum class ListedLine { seed, nothing, bad };
ListedLine readListedLine(std::string_view line, std::int32_t& seed);

// Appends the seeds of path ("-": standard input) in the order listed; 0, or, once it is said
// on standard error, 2, for a list that cannot be read or has a line that is not a seed.
int readSeedList(const std::string& path, std::vector<std::int32_t>& seeds);

#endif
