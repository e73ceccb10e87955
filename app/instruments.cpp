// The instruments' hooks. The flight data are gathered once per drawn frame and shared by
// the world and the overlays.
#include "app/instruments.h"

#include "app/app_shell.h"
#include "app/flight_data.h"
#include "app/flight_map.h"
#include "app/flight_panel.h"
#include "app/key_help.h"
#include "app/telemetry.h"
#include "app/turned_view.h"
#include "gui/grpgui.h"
#include "sim/speed_levels.h"
#include "sim/tsl_rec.h"

namespace {

// Routes keys and mouse events to the flight instruments and draws them in two stages of the
// frame. instruments_event tries the keys that always belong here, then the map's keys, and
// returns false for what the shell should handle. instruments_draw_world stores the flight data in
// frame_flight, which instruments_draw_overlays reads later, so the world stage has to run first
// in each frame.
constexpr std::uint16_t key_c = 99;
constexpr std::uint16_t key_h = 104;
constexpr std::uint16_t key_i = 105;
constexpr std::uint16_t key_m = 109;
constexpr std::uint16_t key_v = 118;
constexpr std::uint16_t key_period = 46;
constexpr std::uint16_t key_comma = 44;
constexpr std::uint16_t key_f1 = sdi_special_key_offset + 1; // GLUT_KEY_F1
constexpr std::uint16_t key_up = sdi_key_arrow_up;
constexpr std::uint16_t key_down = sdi_key_arrow_down;

constexpr double map_wheel_factor = 1.1;
constexpr double map_key_factor = 1.5;

flight_data_rec frame_flight; // gathered by instruments_draw_world for the overlays

// The ">>" button shows pressed while speedup is on, whichever key switched it.
void show_speedup_button() {
    // Entries of app_buttons may be null and are skipped.
    for (const pgg_btnrec b : app_buttons)
        if (b && b->tag == tag_speedup) b->down = speedup;
}

// Keys that always belong to the instruments; true when key is one of them.
bool own_key(std::uint16_t key, bool press) {
    switch (key) {
    case key_m:
        // Releases are claimed too, here and for the other keys, so the shell never sees half of a
        // key stroke.
        if (press) map_toggle(current_flight(), scrx, scry);
        return true;
    case key_h:
    case key_f1:
        if (press) key_help_toggle();
        return true;
    case key_v:
        if (press) view_up = !view_up;
        return true;
    case key_i:
        if (press) flight_panel_shown = !flight_panel_shown;
        return true;
    case key_period:
    case key_comma:
        if (press) {
            if (key == key_period)
                speed_raise();
            else
                speed_lower();
            show_speedup_button();
        }
        return true;
    default:
        return false;
    }
}

// Keys that belong to the map while it shows.
bool map_key(std::uint16_t key, bool press) {
    if (!flight_map.shown) return false;
    if (key == key_c) {
        if (press) map_follow_craft();
        return true;
    }
    if (key == key_up || key == key_down) {
        // Up divides the scale by the factor that Down multiplies it by, so one of each restores
        // the scale unless a limit was reached.
        if (press) map_zoom(key == key_up ? 1 / map_key_factor : map_key_factor);
        return true;
    }
    return false;
}

bool map_mouse(std::int32_t kind, std::int32_t x, std::int32_t y, tshiftstate shift) {
    if (!flight_map.shown) return false;
    if (kind == sdi_ev_move) {
        // mx and my still hold the previous pointer position here, and the difference is the drag;
        // they must be updated after this line, not before.
        if (shift & (ssLeft | ssRight)) map_drag(double(x) - double(mx), double(y) - double(my));
        mx = x;
        my = y;
        gg_mousemove(shift, x, y);
        return true;
    }
    if (kind == sdi_ev_btn_down) {
        // Wheel turns arrive as button presses with ssup or ssdown set in shift.
        if (shift & ssup) map_zoom_at(1 / map_wheel_factor, x, y, scrx, scry);
        if (shift & ssdown) map_zoom_at(map_wheel_factor, x, y, scrx, scry);
        gg_mousedwn(shift, x, y);
        return true;
    }
    return false;
}

} // namespace

bool instruments_event(std::int32_t kind, std::int32_t x, std::int32_t y, std::uint16_t key,
                       tshiftstate shift) {
    if (kind == sdi_ev_key_down || kind == sdi_ev_key_up) {
        const bool press = kind == sdi_ev_key_down;
        return own_key(key, press) || map_key(key, press);
    }
    // While the map is hidden this returns false for all mouse events; while it shows, kinds other
    // than moves and presses still go on to the shell.
    return map_mouse(kind, x, y, shift);
}

namespace {

// The overlays' layout, with the flight panel's column while it shows.
overlay_layout_rec frame_layout(ptypspr dst) {
    overlay_layout_rec l = overlay_layout(dst->width, dst->height);
    if (l.room && flight_panel_shown)
        l.left_column_right = flight_panel_rect(l, panel_max_lines).right();
    return l;
}

} // namespace

bool instruments_draw_world(ptypspr dst) {
    frame_flight = current_flight();
    // The map is tested first and therefore wins when the turned view is switched on as well.
    if (flight_map.shown) {
        draw_flight_map(dst, frame_layout(dst), frame_flight);
        return true;
    }
    if (view_up) {
        draw_turned_view(dst);
        return true;
    }
    return false;
}

void instruments_draw_overlays(ptypspr dst) {
    overlay_layout_rec l = overlay_layout(dst->width, dst->height);
    if (!l.room) return;
    if (flight_panel_shown) draw_flight_panel(dst, l, frame_flight);
    // The help gets the layout that includes the panel's column, so that it can keep clear of the
    // panel.
    draw_key_help(dst, frame_layout(dst));
}

void instruments_frame_end() {
    key_help_frame();
    telemetry_frame();
}

void instruments_scene_reset() { key_help_restart(); }
