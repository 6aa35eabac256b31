#ifndef TESSALOAM_SEEDREACH_H
#define TESSALOAM_SEEDREACH_H

#include "seedsearch.h"

// Whether some planting that the rules of planting allow matches the search: a pond in any
// column, and three trunks in three different columns, none over the pond's water. Every
// seed's planting is one of them, so false means that no seed matches, whatever the search's
// ranges leave open; a planting allowed need not be any seed's, so true promises no match.
bool somePlantingMatches(const SeedSearch& search);

#endif
