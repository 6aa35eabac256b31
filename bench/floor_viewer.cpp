// The least a viewer can do: open the same window and draw the same 2500 squares, with nothing
// loaded. The viewer is measured against it.
#include <GL/glut.h>

static void reshape(int width, int height) {
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, width, 0, height, -1, 1);
    glScalef(1, -1, 1);
    glTranslatef(0, static_cast<GLfloat>(-height), 0);
}

static void draw() {
    glClear(GL_COLOR_BUFFER_BIT);
    for (int x = 0; x < 50; x++) {
        for (int y = 0; y < 50; y++) {
            const float shade = static_cast<float>(y) / 50.0f;
            glBegin(GL_POLYGON);
            const int corners[4][2] = {{x * 15, y * 15},
                                       {x * 15 + 15, y * 15},
                                       {x * 15 + 15, y * 15 + 15},
                                       {x * 15, y * 15 + 15}};
            for (const auto& corner : corners) {
                glColor3f(0.5f, shade, 1.0f - shade);
                glVertex2i(corner[0], corner[1]);
            }
            glEnd();
        }
    }
    glFlush();
}

int main(int argc, char** argv) {
    glutInit(&argc, argv);
    glutInitWindowSize(750, 750);
    glutCreateWindow("Tessaloam");
    glutDisplayFunc(draw);
    glutReshapeFunc(reshape);
    glutMainLoop();
    return 0;
}
