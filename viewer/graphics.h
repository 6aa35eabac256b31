#ifndef TESSALOAM_GRAPHICS_H
#define TESSALOAM_GRAPHICS_H

#include "map.h"

constexpr int CELL_SIZE = 15;
constexpr int WINDOW_SIZE = MAP_SIZE * CELL_SIZE;

// Constructing a Graphics opens the "Tessaloam" window on the map and runs the window system's
// event loop; it does not return while the window is open.
class Graphics {
  public:
    Graphics(int* argc, char** argv, Map* map);
};

// The map the display callback draws; not owned.
extern Map* map;

// GLUT callbacks.
void draw();
void reshape(int width, int height);

#endif
