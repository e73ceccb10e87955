// OpenGL, GLUT and Xlib entry points loaded at run time with dlopen and dlsym, so the
// program links to none of these libraries and a missing one is reported, not a crash.
// Only the display host's own sources include this header.
#pragma once

#define GL_GLEXT_PROTOTYPES
#include <GL/freeglut.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <string>
#include <vector>

// One entry point a line: the formatter would pack these lists unevenly.
// clang-format off
// OpenGL 1.1 entry points, looked up when libGL is loaded.
#define GL_API_BASE(X)                                                                            \
    X(glGenTextures)                                                                              \
    X(glBindTexture)                                                                              \
    X(glTexParameteri)                                                                            \
    X(glTexImage2D)                                                                               \
    X(glViewport)                                                                                 \
    X(glMatrixMode)                                                                               \
    X(glLoadIdentity)                                                                             \
    X(glOrtho)                                                                                    \
    X(glDisable)                                                                                  \
    X(glBegin)                                                                                    \
    X(glVertex2f)                                                                                 \
    X(glEnd)                                                                                      \
    X(glReadPixels)                                                                               \
    X(glReadBuffer)                                                                               \
    X(glFinish)                                                                                   \
    X(glPixelStorei)

// OpenGL 2.0 shader-object entry points, looked up after the window exists.
#define GL_API_SHADER(X)                                                                          \
    X(glCreateProgram)                                                                            \
    X(glCreateShader)                                                                             \
    X(glAttachShader)                                                                             \
    X(glShaderSource)                                                                             \
    X(glCompileShader)                                                                            \
    X(glLinkProgram)                                                                              \
    X(glGetProgramiv)                                                                             \
    X(glDeleteProgram)                                                                            \
    X(glGetUniformLocation)                                                                       \
    X(glUseProgram)                                                                               \
    X(glUniform4fv)

// GLUT entry points, looked up when libglut is loaded.
#define GL_API_GLUT(X)                                                                            \
    X(glutInit)                                                                                   \
    X(glutInitDisplayMode)                                                                        \
    X(glutInitWindowSize)                                                                         \
    X(glutInitWindowPosition)                                                                     \
    X(glutCreateWindow)                                                                           \
    X(glutFullScreen)                                                                             \
    X(glutSetCursor)                                                                              \
    X(glutDisplayFunc)                                                                            \
    X(glutKeyboardFunc)                                                                           \
    X(glutKeyboardUpFunc)                                                                         \
    X(glutSpecialFunc)                                                                            \
    X(glutSpecialUpFunc)                                                                          \
    X(glutMotionFunc)                                                                             \
    X(glutPassiveMotionFunc)                                                                      \
    X(glutMouseFunc)                                                                              \
    X(glutReshapeFunc)                                                                            \
    X(glutTimerFunc)                                                                              \
    X(glutPostRedisplay)                                                                          \
    X(glutSetWindowTitle)                                                                         \
    X(glutGetModifiers)                                                                           \
    X(glutSwapBuffers)                                                                            \
    X(glutMainLoop)                                                                               \
    X(glutSetOption)                                                                              \
    X(glutCloseFunc)                                                                              \
    X(glutIgnoreKeyRepeat)

// clang-format on

#define GL_API_FIELD(name) decltype(&::name) name = nullptr;

// The loaded entry points; null until loaded.
struct gl_api_rec {
    GL_API_BASE(GL_API_FIELD)
    GL_API_SHADER(GL_API_FIELD)
    GL_API_GLUT(GL_API_FIELD)
};

#undef GL_API_FIELD

extern gl_api_rec gla;

// Path of the OpenGL library.
extern const char* const gl_api_gl_path;
// Paths tried for the GLUT library, in order.
extern const char* const gl_api_glut_paths[3];

// Loads libGL and libglut and their base entry points. On failure error is
// "Could not load OpenGL from <path>" or "Could not load Glut from <path>" (with dlerror's
// reason after a colon) and false is returned. Loading again after success does nothing.
bool gl_api_load(std::string& error);
// The same from the given library names (the GLUT names tried in order).
bool gl_api_load_from(const char* gl_path, const std::vector<const char*>& glut_paths,
                      std::string& error);
// Looks up the OpenGL 2.0 entry points; false with the missing name in error.
bool gl_api_load_shaders(std::string& error);
// True when an X display can be opened (libX11 through dlopen; the connection is kept);
// otherwise reason says why.
bool gl_api_display_available(std::string& reason);
