#ifndef TESSALOAM_COLOUR_H
#define TESSALOAM_COLOUR_H

#include "node.h"

#include <algorithm>
#include <cstdint>

// The colour, 0xRRGGBB, that the viewer's window shows for a node: each component clamped to 0
// to 1 and rounded to eight bits, as OpenGL stores it. Black for no node at all.
inline std::uint32_t drawnColour(const Node* node) {
    if (node == nullptr)
        return 0;
    // Rounded half up, as lround rounds what is not negative, but without the maths library,
    // which every command loaded at start for this one call: floor(2x + 1) / 2, exact in double.
    auto eightBits = [](float component) {
        const float scaled = std::clamp(component, 0.0f, 1.0f) * 255.0f;
        return scaled > 0 ? static_cast<std::uint32_t>(static_cast<double>(scaled) * 2 + 1) / 2
                          : 0u;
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
