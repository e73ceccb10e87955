// The flight panel's rows are composed into fixed buffers each frame; nothing allocates.
#include "app/flight_panel.h"

#include "app/readout_format.h"
#include "sim/speed_levels.h"
#include "sim/tsl_rec.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

// Turns the gathered flight data into labelled text rows and draws as many of them as the screen's
// left column has room for. flight_panel_lines composes the rows through a row_writer,
// flight_panel_rect sizes the box for their number, and draw_flight_panel calls both and then
// draws only the rows that the box's height allows. The rows come in a fixed order, so a short box
// loses them from the bottom, the speed-up row first.
bool flight_panel_shown = true;

namespace {

// Appends rows to the caller's array, which must hold panel_max_lines of them; n is both the next
// free index and the final count.
struct row_writer {
    panel_line_rec* out;
    std::int32_t n = 0;
    panel_line_rec& add(const char* label, const crgba& colour) {
        // Once the array is full the last row is reused, so a surplus row overwrites it instead of
        // running past the end.
        panel_line_rec& r = out[n < panel_max_lines ? n++ : panel_max_lines - 1];
        std::snprintf(r.label, sizeof r.label, "%s", label);
        // The value starts empty because a row such as "No craft" never gets one.
        r.value[0] = 0;
        r.colour = colour;
        return r;
    }
};

// Altitudes are the orbit's radii less the planet's radius: an apo_r of 7000 over a radius of 6400
// shows as 600.
void apsis_rows(row_writer& w, const orbit_rec& o) {
    char a[32], b[32];
    panel_line_rec& apo = w.add("Apoapsis", ui_value);
    if (o.bound)
        std::snprintf(apo.value, sizeof apo.value, "%s",
                      fmt_distance(a, sizeof a, o.apo_r - o.radius));
    else
        std::snprintf(apo.value, sizeof apo.value, "escape");
    panel_line_rec& peri = w.add("Periapsis", o.impact ? ui_warning : ui_value);
    if (o.impact)
        std::snprintf(peri.value, sizeof peri.value, "impact");
    else
        std::snprintf(peri.value, sizeof peri.value, "%s",
                      fmt_distance(a, sizeof a, o.peri_r - o.radius));
    double t = 0;
    const orbit_event e = next_orbit_event(o, t);
    panel_line_rec& next = w.add("Next", e == orbit_event::impact ? ui_warning : ui_value);
    const char* what = e == orbit_event::impact      ? "impact"
                       : e == orbit_event::apoapsis  ? "apoapsis"
                       : e == orbit_event::periapsis ? "periapsis"
                                                     : nullptr;
    // t is printed only when an event was named; any other result reads as an escape.
    if (what)
        std::snprintf(next.value, sizeof next.value, "%s in %s", what,
                      fmt_duration(b, sizeof b, t));
    else
        std::snprintf(next.value, sizeof next.value, "escape");
}

// "e 9.2 s, a 30.0 s, d 30.0 s": a main engine's fuel is not hidden in its thrusters'.
void fuel_by_key(panel_line_rec& r, const flight_data_rec& f) {
    std::size_t at = 0;
    // snprintf returns the length the whole text would have had, so a cut entry can push at beyond
    // the buffer. Testing at here ends the loop before the unsigned size left could wrap round.
    for (std::int32_t i = 0; i < f.fuel_key_count && at < sizeof r.value; ++i) {
        char d[32];
        const int n =
            std::snprintf(r.value + at, sizeof r.value - at, "%s%s %s", i ? ", " : "",
                          f.fuel_keys[i].key, fmt_duration(d, sizeof d, f.fuel_keys[i].seconds));
        if (n < 0) break;
        at += std::size_t(n);
    }
}

void state_row(row_writer& w) {
    // A pause or springs off turns the row to the warning colour; a raised speed alone does not.
    const bool odd = !running || !spr_run;
    panel_line_rec& r = w.add("Speed-up", odd ? ui_warning : ui_value);
    std::snprintf(r.value, sizeof r.value, "x%d%s%s", int(speed_factor()),
                  running ? "" : ", paused", spr_run ? "" : ", springs off");
}

} // namespace

std::int32_t flight_panel_lines(const flight_data_rec& f, panel_line_rec* out) {
    row_writer w{out};
    char a[32];
    if (!f.craft) {
        w.add("No craft", ui_label);
        state_row(w);
        return w.n;
    }
    panel_line_rec& alt = w.add("Altitude", ui_value);
    std::snprintf(alt.value, sizeof alt.value, "%s, planet %d",
                  fmt_distance(a, sizeof a, f.altitude), int(f.near_planet));
    panel_line_rec& speed = w.add("Speed", ui_value);
    std::snprintf(speed.value, sizeof speed.value, "%s", fmt_speed(a, sizeof a, f.speed));
    panel_line_rec& vs = w.add("Vertical", ui_value);
    std::snprintf(vs.value, sizeof vs.value, "%s", fmt_signed_speed(a, sizeof a, f.vspeed));
    if (f.orbit.planet >= 0) {
        // The altitude row names the near planet, so this row is needed only when the orbit is
        // reckoned around another one.
        if (f.orbit.planet != f.near_planet) {
            panel_line_rec& around = w.add("Orbit", ui_value);
            std::snprintf(around.value, sizeof around.value, "around planet %d",
                          int(f.orbit.planet));
        }
        if (f.landed)
            std::snprintf(w.add("Orbit", ui_value).value, sizeof(panel_line_rec::value), "landed");
        else
            apsis_rows(w, f.orbit);
    }
    if (f.engines) {
        panel_line_rec& fuel = w.add("Fuel", f.fuel > 0 ? ui_value : ui_warning);
        if (f.fuel <= 0)
            std::snprintf(fuel.value, sizeof fuel.value, "empty");
        else if (f.fuel_key_count > 1)
            fuel_by_key(fuel, f);
        else
            std::snprintf(fuel.value, sizeof fuel.value, "%s of full thrust",
                          fmt_duration(a, sizeof a, f.fuel));
        panel_line_rec& thr = w.add("Throttle", ui_value);
        std::snprintf(thr.value, sizeof thr.value, "%.0f %%", f.throttle * 100.0);
    }
    if (!f.in_world) {
        panel_line_rec& d = w.add("Flies", ui_warning);
        std::snprintf(d.value, sizeof d.value, "as debris");
    }
    state_row(w);
    return w.n;
}

ui_rect flight_panel_rect(const overlay_layout_rec& l, std::int32_t n) {
    ui_rect r{ui_gap, l.below_inset, std::min(panel_width, l.width - 2 * ui_gap), 0};
    const std::int32_t room = l.buttons.y - ui_gap - r.y;
    // The room is negative when the column starts below the buttons; the clamp then gives no rows
    // and a height of 0, which the drawing takes as nothing to draw.
    const std::int32_t fit = std::max(0, (room - 2 * ui_pad) / ui_line);
    n = std::min(n, fit);
    r.h = n > 0 ? n * ui_line + 2 * ui_pad : 0;
    return r;
}

void draw_flight_panel(ptypspr dst, const overlay_layout_rec& l, const flight_data_rec& f) {
    panel_line_rec rows[panel_max_lines];
    const std::int32_t n = flight_panel_lines(f, rows);
    const ui_rect r = flight_panel_rect(l, n);
    if (r.h <= 0) return;
    ui_box(dst, r, ui_fill, ui_border);
    // This undoes the height formula of flight_panel_rect exactly, so the two must change
    // together.
    const std::int32_t shown = (r.h - 2 * ui_pad) / ui_line;
    for (std::int32_t i = 0; i < shown; ++i) {
        const std::int32_t y = r.y + ui_pad + i * ui_line;
        ui_text(dst, r.x + ui_pad + 1, y, rows[i].label, ui_label, panel_value_x - ui_pad - 2);
        ui_text(dst, r.x + panel_value_x, y, rows[i].value, rows[i].colour,
                r.w - panel_value_x - ui_pad);
    }
}
