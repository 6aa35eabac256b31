#ifndef TESSALOAM_PNGPARSE_H
#define TESSALOAM_PNGPARSE_H

#include "deflatecode.h"

#include <cstdint>
#include <vector>

// The parse of a block of a PNG's rows: the filter of each new row, and the tokens that say the
// row and its repeats most cheaply under the costs of a code.

// One row and how many times it comes again right after itself.
struct RowGroup {
    std::vector<std::uint8_t> row;
    long repeats = 0;
};

// How one group of rows is said: its new row filtered, its tokens, and what the stream's last
// row then is.
struct Plan {
    std::vector<std::uint8_t> filtered; // the new row, filter byte first
    std::vector<std::uint8_t> repeated; // the stream bytes of each repeat
    std::vector<deflate::Piece> pieces;
};

// What the rows before a block left for its rows to refer to.
struct StreamTail {
    std::vector<std::uint8_t> lastRow;     // the stream's last row, filter byte first
    std::vector<std::uint8_t> lastNewRow;  // the last new row, filter byte first
    long lastNewDistance = 0;              // bytes back from the next row to lastNewRow; 0: none
    std::vector<std::uint8_t> previousRaw; // the last row as given, for Up
};

// The plan of each group under its costs, the groups following tail; rowBytes and pixelBytes as
// PngStream's. With tryFilters each filter of a new row is tried and the cheapest one's byte set
// in filters; without, the filters given are kept, but for a row whose repeats are cheapest
// copied whole, which is then left unfiltered.
std::vector<Plan> parseGroups(const std::vector<RowGroup>& groups, std::size_t rowBytes,
                              std::size_t pixelBytes, const std::vector<deflate::Costs>& costs,
                              const StreamTail& tail, bool tryFilters,
                              std::vector<std::uint8_t>& filters);

#endif
