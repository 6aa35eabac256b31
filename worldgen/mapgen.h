#ifndef TESSALOAM_MAPGEN_H
#define TESSALOAM_MAPGEN_H

#include "map.h"

// Row 31 is the surface: air above it, grass on it, dirt and stone below.
constexpr int SURFACE_ROW = 31;

// Constructing a Mapgen generates the world into the map: base, then water, then tree.
class Mapgen {
  public:
    Map* map;

    explicit Mapgen(Map* map);

    void base();
    void water();
    void tree();
    // Not run by the constructor.
    void flora();

    // The first node that the constructor, and flora when asked, writes that resolves to no node
    // at all, because neither it nor "tessaloam:unknown" is registered; nullptr when every one
    // resolves.
    static const char* missingNode(bool flora = false);

  private:
    bool holds(int x, int y, const Node* node);
};

#endif
