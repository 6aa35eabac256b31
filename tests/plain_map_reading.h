#ifndef TESSALOAM_TESTS_PLAIN_MAP_READING_H
#define TESSALOAM_TESTS_PLAIN_MAP_READING_H

#include "load.h"
#include "map.h"

#include <string>
#include <vector>

// What loadMap makes of a world file's text, read the plain way: byte by byte to the end, every
// entry converted and told to the observer, those off the grid too. The loader is held to it.
void readMapPlainly(const std::string& text, Map* map, const MapObserver* observer);

// A world file, the same for the same seed, of the shapes where skipping past the grid could go
// astray: lines of many entries, one longer than a read buffer, more than 50 lines, entries
// too long to be ids or empty, zero bytes, carriage returns, text after a line's last space
// that begins the next line, a last line without a newline.
std::string awkwardWorldFile(unsigned seed);

// What an observer was told, one string an event, so that two readings compare whole; entries
// off the grid are left out when onlyOnGrid.
struct ToldEvents {
    std::vector<std::string> events;
    bool onlyOnGrid = false;

    MapObserver observer();
};

#endif
