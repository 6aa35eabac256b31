#include "graphics.h"

#include "names.h"

#include <GL/glut.h>

Map* map = nullptr;

// What a cell that holds no node shows; when even this is not registered the cell stays black.
static Node* emptyCell = nullptr;

Graphics::Graphics(int* argc, char** argv, Map* shown) {
    map = shown;
    emptyCell = Node::getNodeByName(UNKNOWN_NAME);
    glutInit(argc, argv);
    // GLUT's initial display mode is single-buffered, which draw relies on: it flushes and never
    // swaps.
    glutInitWindowSize(WINDOW_SIZE, WINDOW_SIZE);
    glutCreateWindow("Tessaloam");
    glutDisplayFunc(draw);
    glutReshapeFunc(reshape);
    glutMainLoop();
}

// One unit per pixel with the origin at the top-left corner, so the world keeps its size and
// place when the window is resized.
void reshape(int width, int height) {
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, width, 0, height, -1, 1);
    glScalef(1, -1, 1);
    glTranslatef(0, static_cast<GLfloat>(-height), 0);
}

void draw() {
    glClear(GL_COLOR_BUFFER_BIT);
    for (int x = 0; x < MAP_SIZE; x++) {
        for (int y = 0; y < MAP_SIZE; y++) {
            const Node* node = map->getNode(x, y);
            if (node == nullptr)
                node = emptyCell;
            if (node == nullptr)
                continue;
            const int left = x * CELL_SIZE;
            const int top = y * CELL_SIZE;
            const int corners[4][2] = {{left, top},
                                       {left + CELL_SIZE, top},
                                       {left + CELL_SIZE, top + CELL_SIZE},
                                       {left, top + CELL_SIZE}};
            glBegin(GL_POLYGON);
            for (const auto& corner : corners) {
                glColor3f(node->red, node->green, node->blue);
                glVertex2i(corner[0], corner[1]);
            }
            glEnd();
        }
    }
    glFlush();
}
