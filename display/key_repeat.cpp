// Held keys without the window system's auto-repeat: detectable auto-repeat on GLUT's X
// connection and the filter of repeated presses.
#include "display/key_repeat.h"

#include "display/gl_api.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <dlfcn.h>

key_repeat_rec key_repeat{};

namespace {

// Key values: an X keycode, a character without one, a GLUT special key.
constexpr std::uint32_t keycode_tag = 0x10000;
constexpr std::uint32_t char_tag = 0x20000;
constexpr std::uint32_t special_tag = 0x30000;

Display* x_display = nullptr;
decltype(&::XKeysymToKeycode) keysym_to_keycode = nullptr;

std::uint32_t x_keycode(std::uint32_t keysym) {
    return keysym_to_keycode(x_display, static_cast<KeySym>(keysym));
}

// The keysym of a character as GLUT reports it (XLookupString's text); 0 when unknown.
std::uint32_t keysym_of(unsigned char c) {
    switch (c) {
    case 8:  // BackSpace
    case 9:  // Tab
    case 13: // Return
    case 27: // Escape
        return 0xff00u | c;
    case 127:
        return 0xffffu; // Delete
    default:
        break;
    }
    if (c >= 1 && c <= 26) return c + 0x60u;             // Ctrl with a letter
    if ((c >= 0x20 && c <= 0x7e) || c >= 0xa0) return c; // Latin-1 keysyms are the codes
    return 0;
}

template <typename P> bool lookup(void* handle, const char* name, P& p) {
    p = handle ? reinterpret_cast<P>(dlsym(handle, name)) : nullptr;
    return p != nullptr;
}

} // namespace

bool key_repeat_start() {
    // Both libraries are loaded by then (GLUT uses libX11); nothing new is loaded here.
    void* gl = dlopen(gl_api_gl_path, RTLD_NOW | RTLD_NOLOAD);
    void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    using current_display_proc = Display* (*)();
    current_display_proc current_display = nullptr;
    decltype(&::XkbSetDetectableAutoRepeat) set_detectable = nullptr;
    if (!lookup(gl, "glXGetCurrentDisplay", current_display) ||
        !lookup(x11, "XkbSetDetectableAutoRepeat", set_detectable) ||
        !lookup(x11, "XKeysymToKeycode", keysym_to_keycode))
        return false;
    x_display = current_display();
    Bool supported = False;
    if (!x_display || !set_detectable(x_display, True, &supported) || !supported) return false;
    key_repeat = key_repeat_rec{};
    key_repeat.active = true;
    key_repeat.keycode_of_sym = x_keycode;
    return true;
}

std::uint32_t key_repeat_char_key(const key_repeat_rec& r, unsigned char c) {
    const std::uint32_t sym = keysym_of(c);
    const std::uint32_t code = sym != 0 && r.keycode_of_sym ? r.keycode_of_sym(sym) : 0;
    return code != 0 ? keycode_tag | code : char_tag | c;
}

std::uint32_t key_repeat_special_key(int glut_special) {
    return special_tag | static_cast<std::uint32_t>(glut_special & 0xffff);
}

bool key_repeat_is_modifier(int glut_special) {
    return glut_special >= GLUT_KEY_SHIFT_L && glut_special <= GLUT_KEY_SUPER_R;
}

bool key_repeat_pass_press(key_repeat_rec& r, std::uint32_t key, bool modifier) {
    if (!r.active || modifier) return true;
    if (r.holding && r.held == key) return false;
    r.holding = true;
    r.held = key;
    return true;
}

void key_repeat_release(key_repeat_rec& r, std::uint32_t key) {
    if (r.holding && r.held == key) r.holding = false;
}
