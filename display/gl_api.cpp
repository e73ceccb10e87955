// Run-time loading of libGL, libglut and libX11.
#include "display/gl_api.h"

#include <X11/Xlib.h>
#include <cstdlib>
#include <dlfcn.h>
#include <vector>

// Fills a global table of function pointers from libraries opened at run time, so callers reach
// OpenGL and GLUT through the table. The base load must succeed before the shader entry points can
// be looked up, because they come from the library handle it keeps. The X display probe is
// independent of both and holds its own connection. Failures return false with a message for the
// caller.
gl_api_rec gla{};

const char* const gl_api_gl_path = "libGL.so.1";
const char* const gl_api_glut_paths[3] = {"libglut.so.3.12", "libglut.so.3", "libglut.so"};

namespace {

// Both handles are set only after a complete load, so non-null also means the base entries of the
// table are filled.
void* gl_handle = nullptr;
void* glut_handle = nullptr;

// dlerror clears the error it returns, so it is called once and its result kept.
std::string dl_reason() {
    const char* e = dlerror();
    return e ? std::string(": ") + e : std::string();
}

// Looks up name in handle into the pointer p; false when it is missing.
template <typename P> bool lookup(void* handle, const char* name, P& p) {
    p = reinterpret_cast<P>(dlsym(handle, name));
    return p != nullptr;
}

} // namespace

// Entries go into a local table first, so a failed load leaves the global table and handles as
// they were.
bool gl_api_load_from(const char* gl_path, const std::vector<const char*>& glut_paths,
                      std::string& error) {
    // Drops any older error, so the reason reported below belongs to this dlopen.
    dlerror();
    void* gl = dlopen(gl_path, RTLD_NOW | RTLD_GLOBAL);
    if (!gl) {
        error = std::string("Could not load OpenGL from ") + gl_path + dl_reason();
        return false;
    }
    gl_api_rec api{};
// Expanded once per listed name; the return leaves the enclosing function at the first missing
// entry, which the message names.
#define GL_API_LOOKUP(name)                                                                        \
    if (!lookup(gl, #name, api.name)) {                                                            \
        error = std::string("Could not load OpenGL from ") + gl_path + ": no " #name;              \
        return false;                                                                              \
    }
    GL_API_BASE(GL_API_LOOKUP)
#undef GL_API_LOOKUP
    void* glut = nullptr;
    std::string tried;
    std::string reasons;
    const char* glut_path = "";
    for (const char* path : glut_paths) {
        dlerror();
        glut = dlopen(path, RTLD_NOW | RTLD_GLOBAL);
        if (glut) {
            glut_path = path;
            break;
        }
        // Failed names are joined for the final message, as in "libglut.so.3.12, libglut.so.3".
        tried += (tried.empty() ? "" : ", ") + std::string(path);
        reasons += dl_reason();
    }
    if (!glut) {
        error = "Could not load Glut from " + tried + reasons;
        return false;
    }
#define GL_API_LOOKUP(name)                                                                        \
    if (!lookup(glut, #name, api.name)) {                                                          \
        error = std::string("Could not load Glut from ") + glut_path + ": no " #name;              \
        return false;                                                                              \
    }
    GL_API_GLUT(GL_API_LOOKUP)
#undef GL_API_LOOKUP
    gl_handle = gl;
    glut_handle = glut;
    gla = api;
    return true;
}

bool gl_api_load(std::string& error) {
    if (gl_handle && glut_handle) return true;
    return gl_api_load_from(
        gl_api_gl_path, {gl_api_glut_paths[0], gl_api_glut_paths[1], gl_api_glut_paths[2]}, error);
}

// Writes straight into the global table, so after a failure the entries found earlier stay set and
// the missing one is null.
bool gl_api_load_shaders(std::string& error) {
    if (!gl_handle) {
        error = std::string("Could not load OpenGL from ") + gl_api_gl_path;
        return false;
    }
#define GL_API_LOOKUP(name)                                                                        \
    if (!lookup(gl_handle, #name, gla.name)) {                                                     \
        error = std::string("OpenGL 2.0 entry point " #name " missing in ") + gl_api_gl_path;      \
        return false;                                                                              \
    }
    GL_API_SHADER(GL_API_LOOKUP)
#undef GL_API_LOOKUP
    return true;
}

// Success is remembered and later calls return at once; a failure is not, so the next call tries
// again.
bool gl_api_display_available(std::string& reason) {
    // The connection stays open for the process lifetime: closing the only client makes
    // an X server reset, and a connection made during the reset (glutInit's) fails.
    static Display* probe = nullptr;
    if (probe) return true;
    const char* env = std::getenv("DISPLAY");
    const std::string name = env ? env : "";
    dlerror();
    void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!x11) {
        reason = "Could not load the X library libX11.so.6" + dl_reason();
        return false;
    }
    // decltype takes only the type from the Xlib header, so this use needs no link to libX11.
    decltype(&::XOpenDisplay) open_display = nullptr;
    if (!lookup(x11, "XOpenDisplay", open_display)) {
        reason = "Could not load the X library libX11.so.6: no XOpenDisplay";
        return false;
    }
    // A null name makes Xlib read DISPLAY itself; the copy above serves only the error message.
    probe = open_display(nullptr);
    if (!probe) {
        reason = name.empty() ? "No X display: DISPLAY is not set"
                              : "Could not open the X display \"" + name + "\"";
        return false;
    }
    return true;
}
