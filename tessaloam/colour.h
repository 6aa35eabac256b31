#ifndef TESSALOAM_COLOUR_H
#define TESSALOAM_COLOUR_H

#include "node.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

// The colour, 0xRRGGBB, that the viewer's window shows for a node: each component clamped to 0
// to 1 and rounded to eight bits, as OpenGL stores it. Black for no node at all.
inline std::uint32_t drawnColour(const Node* node) {
    if (node == nullptr)
        return 0;
    auto eightBits = [](float component) {
        return static_cast<std::uint32_t>(std::lround(std::clamp(component, 0.0f, 1.0f) * 255.0f));
    };
    return eightBits(node->red) << 16 | eightBits(node->green) << 8 | eightBits(node->blue);
}

// The colour a cell of the world is drawn in, given the registry's "tessaloam:unknown" (or
// nullptr): the viewer draws a cell that the world file leaves out like an unknown id, and black
// when even that is not defined. Unknown ids are loaded as the unknown node already.
inline std::uint32_t cellColour(const Node* node, const Node* unknown) {
    return drawnColour(node != nullptr ? node : unknown);
}

#endif
