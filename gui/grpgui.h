// Windows of the GUI: the window list with its stacking order, drawing bottom to top, the
// mouse entry points and the routing of mouse events to widgets, and title-bar dragging.
#pragma once

#include "base/maths.h"
#include "gui/gg_core.h"

#include <cstdint>
#include <string>
#include <vector>

// Called after the window and its widgets are drawn.
using gg_wnd_draw_proc = void (*)(pgg_wndtype w, vec cv, double ct);
// The window's own mouse handler: tp 0 down, 1 up, 2 move; x, y relative to the client corner.
using gg_wnd_mouse_proc = void (*)(pgg_wndtype w, std::int32_t tp, tshiftstate shift,
                                   std::int32_t x, std::int32_t y);
// Key handler; stored, never called.
using gg_wnd_key_proc = void (*)(pgg_wndtype w, std::int32_t tp, tshiftstate shift,
                                 std::uint16_t key);

// A window; the caller owns the record, the GUI keeps a reference.
struct gg_wndtype {
    bool exists{};    // takes part in drawing and in the mouse routines
    std::int32_t x{}; // top-left of the client area, screen pixels (title bar above)
    std::int32_t y{};
    std::int32_t width{}; // client size, pixels
    std::int32_t height{};
    std::int32_t drag_x{}; // pointer minus (x, y) when dragging started
    std::int32_t drag_y{};
    std::int32_t z{};    // stacking order; higher is drawn later, on top
    std::string caption; // title bar text
    bool visible{};
    bool dragging{};    // the title bar is being dragged
    bool decorated{};   // frame and title bar drawn, kept on screen, draggable
    bool passthrough{}; // never raised or dragged; its events count as not consumed
    gg_wnd_draw_proc draw{};
    gg_wnd_mouse_proc mouse{};
    gg_wnd_key_proc key{};
};

// Every window, in the order added.
extern std::vector<pgg_wndtype> gg_windows;
// Stacking counter: the next z handed out.
extern std::int32_t gg_zcounter;

// Fills w (decorated, not passthrough, z from the counter) and appends it to the list.
void gg_addwswin(pgg_wndtype w, std::int32_t x, std::int32_t y, std::int32_t width,
                 std::int32_t height, bool visible, const std::string& caption,
                 gg_wnd_draw_proc draw, gg_wnd_mouse_proc mouse, gg_wnd_key_proc key);
// Raises w to the top and ends the widget selection (its focus procedure gets tp 1).
void gg_topwindow(pgg_wndtype w);
// Draws every existing, visible window bottom to top, each followed by its draw procedure.
void gg_generaldraw(vec cv, double ct, std::int32_t unused);
// Draws one window (frame and title bar when decorated) and its widgets.
void ggi_drwin(pgg_wndtype w);

// Mouse entry points; true when a window that is not passthrough took the event.
bool gg_mousedwn(tshiftstate shift, std::int32_t x, std::int32_t y);
bool gg_mouseup(tshiftstate shift, std::int32_t x, std::int32_t y);
bool gg_mousemove(tshiftstate shift, std::int32_t x, std::int32_t y);
// Routing of one mouse event (tp 0 down, 1 up, 2 move) to widgets, and dragging.
void gg_wndmouse(std::int32_t tp, tshiftstate shift, std::int32_t px, std::int32_t py);

// Sorts keys[first..last] ascending and applies the same exchanges to ids.
void qsort_int_int(std::vector<std::int32_t>& ids, std::vector<std::int32_t>& keys,
                   std::int32_t first, std::int32_t last);

// Empties the window list, the widgets, the buttons and the GUI state (for tests).
void gg_reset();
