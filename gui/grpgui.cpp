// Window list, stacking order, drawing and mouse routing.
#include "gui/grpgui.h"

#include "gui/gg_list.h"
#include "gui/gg_sys.h"
#include "gui/gg_textfield.h"
#include "gui/gg_toggle.h"
#include "gui/gg_widgets.h"

// Keeps the windows in a flat list in the order added and works out the stacking order from each
// record's z when a frame is drawn or an event is routed. Drawing walks that order upwards, so
// higher windows cover lower ones, while the search for a pressed window walks it downwards. A
// mouse entry point picks one window for its own handler and calls gg_wndmouse, which searches
// again with a smaller box for widgets and dragging. The list, gg_zcounter, widgets and sel_widget
// are shared by all these steps.
std::vector<pgg_wndtype> gg_windows;
std::int32_t gg_zcounter = 0;

namespace {

// Scratch lists of the stacking sort, kept between calls so that drawing a frame allocates
// nothing once they have grown to the number of windows.
std::vector<std::int32_t> z_ids;
std::vector<std::int32_t> z_keys;

// Window indices sorted by z, ascending; valid until the next call.
const std::vector<std::int32_t>& windows_by_z() {
    z_ids.clear();
    z_keys.clear();
    for (std::size_t i = 0; i < gg_windows.size(); ++i) {
        z_ids.push_back(static_cast<std::int32_t>(i));
        z_keys.push_back(gg_windows[i]->z);
    }
    if (!z_ids.empty())
        qsort_int_int(z_ids, z_keys, 0, static_cast<std::int32_t>(z_ids.size()) - 1);
    return z_ids;
}

// x1 <= x <= x2 and y1 <= y <= y2 in 64 bits.
bool inside(std::int64_t x, std::int64_t y, std::int64_t x1, std::int64_t y1, std::int64_t x2,
            std::int64_t y2) {
    return x1 <= x && x <= x2 && y1 <= y && y <= y2;
}

// The containment box of the mouse entry points: frame, title bar and a margin.
bool entry_contains(const gg_wndtype& w, std::int32_t px, std::int32_t py) {
    // For a window at (100, 100) of 200 x 50 this box spans x 99 to 302 and y 85 to 167, while
    // routing_contains stops at x 301 and y 152. A press at (150, 160) can thus reach the window's
    // own handler and none of its widgets.
    return inside(px, py, std::int64_t{w.x} - 1, std::int64_t{w.y} - 15,
                  std::int64_t{w.x} + w.width + 2, std::int64_t{w.y} + w.height + 17);
}

// The smaller routing box of gg_wndmouse.
bool routing_contains(const gg_wndtype& w, std::int32_t px, std::int32_t py) {
    return inside(px, py, std::int64_t{w.x} - 1, std::int64_t{w.y} - 15,
                  std::int64_t{w.x} + w.width + 1, std::int64_t{w.y} + w.height + 2);
}

bool entry_candidate(const gg_wndtype& w, std::int32_t px, std::int32_t py) {
    return w.exists && entry_contains(w, px, py) && w.visible;
}

// The last added window that takes part and contains the point, or null.
pgg_wndtype last_added_at(std::int32_t px, std::int32_t py) {
    // The test comes before the decrement, so the unsigned index ends cleanly at 0 and an empty
    // list is never indexed.
    for (std::size_t i = gg_windows.size(); i-- > 0;) {
        if (entry_candidate(*gg_windows[i], px, py)) return gg_windows[i];
    }
    return nullptr;
}

// No z given out here exceeds the counter, so counter + 1 lies strictly above every other window.
// With the counter at 3, the window gets z 4 and the counter becomes 4.
void raise(gg_wndtype& w) {
    w.z = gg_zcounter + 1;
    gg_zcounter += 1;
}

// Widgets of all windows share one list, hence the owner test. ggi_drwin calls this twice, so
// widgets with drawn_last set are painted over the others; within a pass, list order decides.
void draw_widgets(const gg_wndtype& w, bool last_pass) {
    for (pgg_widgettype e : widgets) {
        if (e->window != &w || !e->exists || !e->shown || e->drawn_last != last_pass) continue;
        if (e->draw) e->draw(e, w.x + e->x, w.y + e->y, e->width, e->height, 0.0);
    }
}

// The old widget is told of the loss (1) while sel_widget still names it, and the new one of the
// gain (0) once sel_widget names that. The range check covers -1, which means no selection.
void select_widget(pgg_widgettype e) {
    if (sel_widget == e->index) return;
    if (sel_widget >= 0 && sel_widget < static_cast<std::int32_t>(widgets.size())) {
        pgg_widgettype old = widgets[sel_widget];
        if (old->focus) old->focus(old, 1);
    }
    sel_widget = e->index;
    if (e->focus) e->focus(e, 0);
}

// The search does not stop at the first hit: overlapping widgets each get the event, and on a
// press the last of them stays selected. Selection precedes the mouse call, so a handler already
// sees its widget selected.
void route_to_widgets(const gg_wndtype& w, std::int32_t tp, tshiftstate shift, std::int32_t px,
                      std::int32_t py) {
    for (std::size_t i = 0; i < widgets.size(); ++i) {
        pgg_widgettype e = widgets[i];
        if (e->window != &w || !e->exists || !e->shown) continue;
        const std::int64_t ex = std::int64_t{w.x} + e->x;
        const std::int64_t ey = std::int64_t{w.y} + e->y;
        if (!inside(px, py, ex, ey, ex + e->width, ey + e->height)) continue;
        if (tp == 0) select_widget(e);
        if (e->mouse) {
            e->mouse(e, tp, shift, static_cast<std::int32_t>(px - ex),
                     static_cast<std::int32_t>(py - ey));
        }
    }
}

void move_dragged(std::int32_t px, std::int32_t py) {
    for (pgg_wndtype w : gg_windows) {
        if (!w->visible || !w->dragging) continue;
        // Subtracting the offset stored at the press keeps the grabbed point under the pointer.
        // With scrx 800 and width 200, x is held between 1 and 600.
        std::int32_t nx = px - w->drag_x;
        if (nx <= 0) nx = 1;
        if (nx > scrx - w->width) nx = scrx - w->width;
        std::int32_t ny = py - w->drag_y;
        // At y 16 the grab strip, which starts 15 pixels above y, still lies wholly on the screen.
        if (ny <= 15) ny = 16;
        if (ny > scry - w->height) ny = scry - w->height;
        w->x = nx;
        w->y = ny;
    }
}

} // namespace

// Partitions around the middle key, recurses into the left part and loops on the right. Keys 3, 1,
// 2 have pivot 1 and become 1, 3, 2; the next round sorts the last two. Equal keys may change
// places, so their order is not kept.
void qsort_int_int(std::vector<std::int32_t>& ids, std::vector<std::int32_t>& keys,
                   std::int32_t first, std::int32_t last) {
    const auto n = static_cast<std::int32_t>(keys.size());
    if (first < 0 || last >= n || ids.size() < keys.size() || first >= last) return;
    std::int32_t i = first;
    do {
        i = first;
        std::int32_t j = last;
        const std::int32_t pivot = keys[(first + last) / 2];
        do {
            while (keys[i] < pivot) ++i;
            while (keys[j] > pivot) --j;
            // Equality must count here: when both indices meet on the pivot, the self-exchange
            // steps them past each other, and without it the loop would never end.
            if (i <= j) {
                std::swap(keys[i], keys[j]);
                std::swap(ids[i], ids[j]);
                ++i;
                --j;
            }
        } while (i <= j);
        if (first < j) qsort_int_int(ids, keys, first, j);
        first = i;
    } while (i < last);
}

// Only the pointer is stored, so the record must outlive its place in the list, and it should be
// added once because each call appends it.
void gg_addwswin(pgg_wndtype w, std::int32_t x, std::int32_t y, std::int32_t width,
                 std::int32_t height, bool visible, const std::string& caption,
                 gg_wnd_draw_proc draw, gg_wnd_mouse_proc mouse, gg_wnd_key_proc key) {
    if (!w) return;
    w->exists = true;
    w->x = x;
    w->y = y;
    w->width = width;
    w->height = height;
    w->visible = visible;
    w->caption = caption;
    w->draw = draw;
    w->mouse = mouse;
    w->key = key;
    w->dragging = false;
    w->decorated = true;
    w->passthrough = false;
    w->z = gg_zcounter;
    gg_zcounter += 1;
    gg_windows.push_back(w);
}

// In gg_mousedwn this runs before widget routing, so pressing the selected widget of an ordinary
// window first takes its focus away and then gives it back.
void gg_topwindow(pgg_wndtype w) {
    if (!w) return;
    raise(*w);
    if (sel_widget >= 0 && sel_widget < static_cast<std::int32_t>(widgets.size())) {
        pgg_widgettype e = widgets[sel_widget];
        if (e->focus) e->focus(e, 1);
    }
    sel_widget = -1;
}

void ggi_drwin(pgg_wndtype w) {
    if (!w || !w->exists || !w->visible) return;
    if (w->decorated) {
        // The corrections are written to the record, so later mouse tests use the position
        // actually drawn. The frame starts 20 pixels above y, so y 20 puts its top edge at 0.
        if (w->x < 0) w->x = 1;
        if (w->x > scrx - w->width) w->x = scrx - w->width;
        if (w->y < 0) w->y = 20;
        if (w->y > scry - w->height) w->y = scry - w->height;
        sqr_rnd2d(w->x - 1, w->y - 20, w->width + 2, w->height + 22, 0, wswcl_base_transparent,
                  wswcl_border);
        sqr_rnd2d(w->x, w->y - 19, w->width, 18, 0, wswcl_header, gclaz);
        txtcnt2d(w->caption, 0, w->x + w->width / 2, w->y - 17, wswcl_header_text, 0);
    }
    draw_widgets(*w, false);
    draw_widgets(*w, true);
}

void gg_generaldraw(vec cv, double ct, std::int32_t) {
    // The loop walks the shared scratch list, so a draw procedure must not call anything that
    // sorts again, such as gg_wndmouse.
    for (std::int32_t id : windows_by_z()) {
        pgg_wndtype w = gg_windows[id];
        if (!w->exists || !w->visible) continue;
        ggi_drwin(w);
        if (w->draw) w->draw(w, cv, ct);
    }
}

void gg_wndmouse(std::int32_t tp, tshiftstate shift, std::int32_t px, std::int32_t py) {
    const std::vector<std::int32_t>& order = windows_by_z();
    pgg_wndtype hit = nullptr;
    for (std::size_t k = order.size(); k-- > 0;) {
        pgg_wndtype w = gg_windows[order[k]];
        if (w->visible && routing_contains(*w, px, py)) {
            hit = w;
            break;
        }
    }
    if (tp == 0) {
        // A press without a hit ends here, which is what lets the later press branch use hit
        // without a null test.
        if (!hit) return;
        if (!hit->passthrough) raise(*hit);
    }
    if (tp == 1) {
        // Every window stops dragging, wherever the button is released.
        for (pgg_wndtype w : gg_windows) w->dragging = false;
        if (!hit) return;
    }
    if (hit) route_to_widgets(*hit, tp, shift, px, py);
    if (tp == 0) {
        if (hit->passthrough) return;
        if (inside(px, py, std::int64_t{hit->x} - 1, std::int64_t{hit->y} - 15,
                   std::int64_t{hit->x} + hit->width + 2, hit->y)) {
            hit->dragging = true;
            // For a window at y 100 pressed at y 92, drag_y is -8; moving the pointer to y 192
            // then puts the window at y 200.
            hit->drag_x = px - hit->x;
            hit->drag_y = py - hit->y;
        }
    }
    // Runs even without a hit, so a drag goes on when the pointer outruns the window.
    if (tp == 2) move_dragged(px, py);
}

bool gg_mousedwn(tshiftstate shift, std::int32_t px, std::int32_t py) {
    gg_note_buttons(shift);
    const std::vector<std::int32_t>& order = windows_by_z();
    pgg_wndtype found = nullptr;
    for (std::size_t k = order.size(); k-- > 0;) {
        pgg_wndtype w = gg_windows[order[k]];
        if (entry_candidate(*w, px, py)) {
            found = w;
            break;
        }
    }
    bool taken = false;
    if (found) {
        if (!found->passthrough) gg_topwindow(found);
        if (found->mouse) found->mouse(found, 0, shift, px - found->x, py - found->y);
        taken = !found->passthrough;
    }
    gg_wndmouse(0, shift, px, py);
    return taken;
}

bool gg_mouseup(tshiftstate shift, std::int32_t px, std::int32_t py) {
    gg_note_buttons(shift);
    // Routing comes first, so widgets have seen the release and dragging has ended before the
    // window's own handler runs.
    gg_wndmouse(1, shift, px, py);
    pgg_wndtype found = last_added_at(px, py);
    if (!found) return false;
    if (found->mouse) found->mouse(found, 1, shift, px - found->x, py - found->y);
    return !found->passthrough;
}

bool gg_mousemove(tshiftstate shift, std::int32_t px, std::int32_t py) {
    gg_note_buttons(shift);
    pgg_wndtype found = last_added_at(px, py);
    if (!found) {
        gg_wndmouse(2, shift, px, py);
        return false;
    }
    // The handler gets coordinates relative to the position before any drag step, since
    // gg_wndmouse moves the window afterwards.
    if (found->mouse) found->mouse(found, 2, shift, px - found->x, py - found->y);
    gg_wndmouse(2, shift, px, py);
    return !found->passthrough;
}

void gg_reset() {
    // Drops the pointers only; the window records stay with their callers.
    gg_windows.clear();
    gg_zcounter = 0;
    gg_core_reset();
    gg_widgets_reset();
    gg_textfield_reset();
    gg_list_reset();
    gg_toggle_reset();
    gg_sys_reset();
}
