// The map. Planets and bodies go through the scene renderer (tsl_draw) with the map's centre
// and scale, so the map shows exactly what the world holds; the marks on top use the same
// transform (map_pixel). The path lives in a module buffer made once.
#include "app/flight_map.h"
#include "app/key_help.h"

#include "app/readout_format.h"
#include "graphics/graph32.h"
#include "sim/tsl.h"
#include "sim/tsl_draw.h"
#include "sim/tsl_rec.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// Draws a map of the world with the tracked craft's predicted path, its apsides, debris marks and
// planet names. The view is a centre and a scale in metres per pixel, both kept in flight_map:
// map_toggle chooses them on first opening, and zooming, dragging and following change them.
// draw_flight_map reads that state when it draws, so input shows in the next drawing. map_predict
// integrates the path point by point, and map_pixel turns world points into pixels for the marks.
flight_map_rec flight_map{};

namespace {

const crgba map_background = tcrgba(6, 10, 22, 255);
const crgba map_path_colour = tcrgba(0, 255, 0, 255);
const crgba map_apsis_colour = tcrgba(255, 204, 64, 255);
const crgba map_craft_colour = tcrgba(255, 0, 0, 255);

// Overwritten by each draw_path call, so its contents hold only until the next one.
vec2 path[map_max_path];

// Compares squared distances, which avoids a square root. A point exactly on the surface counts as
// outside.
bool inside_planet(vec2 p) {
    for (const planet_rec& pl : planets)
        if (vdsts(p, pl.pos) < pl.radius * pl.radius) return true;
    return false;
}

void diamond(ptypspr dst, std::int32_t x, std::int32_t y, std::int32_t r, const crgba& c) {
    drline32(dst, x, y - r, x + r, y, c);
    drline32(dst, x + r, y, x, y + r, c);
    drline32(dst, x, y + r, x - r, y, c);
    drline32(dst, x - r, y, x, y - r, c);
}

void cross(ptypspr dst, std::int32_t x, std::int32_t y, std::int32_t r, const crgba& c) {
    drline32(dst, x - r, y - r, x + r, y + r, c);
    drline32(dst, x + r, y - r, x - r, y + r, c);
}

// A mark with a label to its right, e.g. "Ap 1234 m".
void apsis_mark(ptypspr dst, vec2 at, const char* name, double altitude) {
    std::int32_t x = 0, y = 0;
    map_pixel(at, dst->width, dst->height, x, y);
    diamond(dst, x, y, 4, map_apsis_colour);
    char d[32], label[48];
    std::snprintf(label, sizeof label, "%s %s", name, fmt_distance(d, sizeof d, altitude));
    // The label is dropped when it would start left of or above the screen, while the diamond is
    // drawn regardless. The 7-pixel offset clears the diamond's 4-pixel reach.
    if (x + 7 >= 0 && y - 5 >= 0) ui_text(dst, x + 7, y - 5, label, map_apsis_colour, 200);
}

void draw_path(ptypspr dst, const flight_data_rec& f) {
    const std::int32_t n = map_predict(f.pos, f.vel, f.orbit, path, map_max_path);
    std::int32_t px = 0, py = 0;
    map_pixel(path[0], dst->width, dst->height, px, py);
    for (std::int32_t i = 1; i < n; ++i) {
        std::int32_t x = 0, y = 0;
        map_pixel(path[i], dst->width, dst->height, x, y);
        drline32(dst, px, py, x, y, map_path_colour);
        px = x;
        py = y;
    }
    // map_predict stops at the first point inside a planet, so testing the last point is enough.
    // px and py still hold its pixel, which may lie up to one time step below the surface.
    if (n > 1 && inside_planet(path[n - 1])) {
        cross(dst, px, py, 4, map_apsis_colour);
        if (px + 7 >= 0 && py - 5 >= 0)
            ui_text(dst, px + 7, py - 5, "Impact", map_apsis_colour, 100);
    }
}

void draw_apsides(ptypspr dst, const orbit_rec& o) {
    if (o.planet < 0) return;
    const vec2 c = planets[std::size_t(o.planet)].pos;
    // peri_dir points from the planet's centre to the periapsis. An impact orbit gets no such
    // mark, as the path ends at the ground first.
    if (!o.impact) apsis_mark(dst, addv(c, nmulv(o.peri_dir, o.peri_r)), "Pe", o.peri_r - o.radius);
    // The apoapsis lies opposite the periapsis, hence the subtraction, and exists only on a bound
    // orbit. With radius 1000 and apo_r 2234 the label gives an altitude of 1234 m.
    if (o.bound) apsis_mark(dst, subv(c, nmulv(o.peri_dir, o.apo_r)), "Ap", o.apo_r - o.radius);
}

void draw_debris_marks(ptypspr dst) {
    for (const ob_rec& o : ob) {
        if (!o.used || (o.flags & ob_flag_debris) == 0) continue;
        // The first live element gives the colour; an object without one keeps the label colour.
        crgba c = ui_label;
        for (const ob_elem_rec& e : o.elems)
            if (e.used) {
                c = e.color;
                break;
            }
        std::int32_t x = 0, y = 0;
        map_pixel(o.pos, dst->width, dst->height, x, y);
        // A fixed 3 by 3 pixels, so debris stays visible when its true size is less than a pixel.
        drrect32(dst, x - 1, y - 1, x + 1, y + 1, c);
    }
}

void draw_planet_names(ptypspr dst) {
    for (std::size_t i = 0; i < planets.size(); ++i) {
        std::int32_t x = 0, y = 0;
        map_pixel(planets[i].pos, dst->width, dst->height, x, y);
        char name[24];
        std::snprintf(name, sizeof name, "planet %d", int(i));
        const std::int32_t w = ui_text_width(name);
        if (x - w / 2 >= 0 && y - 5 >= 0) ui_text(dst, x - w / 2, y - 5, name, ui_value, w);
    }
}

const char* const title_keys = "wheel, Up, Down: zoom   drag: pan   c: follow craft   m: back";

// Shared by map_title_rect and draw_title so that the measured text and the drawn text agree.
void title_scale(char* line, std::size_t n) {
    char s[32];
    std::snprintf(line, n, "Map   1 pixel = %s", fmt_distance(s, sizeof s, flight_map.scale));
}

void draw_title(ptypspr dst, const overlay_layout_rec& l) {
    const ui_rect r = map_title_rect(l);
    if (r.w <= 0) return;
    char line1[64];
    title_scale(line1, sizeof line1);
    ui_box(dst, r, ui_fill, ui_border);
    ui_text(dst, r.x + ui_pad + 1, r.y + ui_pad, line1, ui_title, r.w - 2 * ui_pad);
    ui_text(dst, r.x + ui_pad + 1, r.y + ui_pad + ui_line, title_keys, ui_label, r.w - 2 * ui_pad);
}

} // namespace

ui_rect map_title_rect(const overlay_layout_rec& l) {
    char line1[64];
    title_scale(line1, sizeof line1);
    const std::int32_t w =
        std::max(ui_text_width(line1), ui_text_width(title_keys)) + 2 * ui_pad + 2;
    ui_rect r{l.width - ui_gap - w, ui_gap, w, 2 * ui_line + 2 * ui_pad};
    // The box starts in the top right corner and drops below the inset if the two would meet.
    if (r.x < l.inset.right() + ui_gap) r.y = l.below_inset;
    // The left edge has to be moved before the width is cut, because the cut depends on it. On a
    // narrow screen the width can reach zero or less, which draw_title takes as no title.
    r.x = std::max(r.x, l.buttons.right() + ui_gap);
    r.w = std::min(r.w, l.width - ui_gap - r.x);
    // The key help shares the top right corner: the title goes under it, or is left out.
    if (key_help_visible()) {
        const ui_rect help = key_help_rect(l);
        if (ui_overlap(r, help)) r.y = help.bottom() + ui_gap;
        if (r.bottom() > l.height - ui_gap) return ui_rect{};
    }
    return r;
}

void map_toggle(const flight_data_rec& f, std::int32_t w, std::int32_t h) {
    flight_map.shown = !flight_map.shown;
    // The view is chosen once; later openings keep the centre and scale the player left.
    if (!flight_map.shown || flight_map.placed) return;
    flight_map.placed = true;
    const orbit_rec& o = f.orbit;
    double extent = 3000;
    if (o.planet >= 0) {
        flight_map.centre = planets[std::size_t(o.planet)].pos;
        // A bound orbit is shown out to its apoapsis, or two radii if that is more, plus a tenth.
        // An unbound one has no farthest point, so the present distance is used, with at least
        // three radii.
        extent =
            o.bound ? std::max(o.apo_r, 2 * o.radius) * 1.1 : std::max(o.r * 1.2, 3 * o.radius);
    } else {
        flight_map.centre = f.pos;
    }
    // Half the shorter side less a 16-pixel margin, and never below 16. At 800 x 600 this is 284;
    // a bound orbit with radius 1000 and apo_r 1500 has extent 2200, giving about 7.75 m per pixel
    // before the limits.
    const double half = std::max(16.0, std::min(w, h) / 2.0 - 16.0);
    flight_map.scale = std::clamp(extent / half, map_min_scale, map_max_scale);
    // Clamping already bounds an infinite value, but a NaN passes through it and would spoil each
    // later transform.
    if (!std::isfinite(flight_map.scale)) flight_map.scale = 10;
}

void map_zoom_at(double factor, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
    if (flight_map.follow) { // following the craft: it stays in the middle
        map_zoom(factor);
        return;
    }
    const vec2 off{double(x) - w * 0.5, h * 0.5 - double(y)}; // pointer from the centre, y up
    // The world point under the pointer must be taken at the old scale, before map_zoom. With
    // centre x 0, scale 10 and the pointer 100 pixels right, it is x = 1000; factor 0.5 then moves
    // the centre to 500, and 500 + 100 * 5 is 1000 again.
    const vec2 under = addv(flight_map.centre, nmulv(off, flight_map.scale));
    map_zoom(factor);
    // Uses the scale as clamped, not the factor, so the point also stays put at the zoom limits.
    flight_map.centre = subv(under, nmulv(off, flight_map.scale));
}

// Sets just the flag; the centre moves to the craft at the next drawing.
void map_follow_craft() { flight_map.follow = true; }

// A factor above 1 shows more of the world. The limits also keep the scale usable as a divisor.
void map_zoom(double factor) {
    flight_map.scale = std::clamp(flight_map.scale * factor, map_min_scale, map_max_scale);
}

void map_drag(double dx, double dy) {
    // Following must end here, or the next drawing would put the centre back on the craft.
    flight_map.follow = false;
    flight_map.centre.x -= dx * flight_map.scale;
    flight_map.centre.y += dy * flight_map.scale;
}

// With centre (0, 0), scale 10 and an 800 x 600 target, the point (1000, 500) gives s = (500,
// 350); the flip to downward y makes it pixel (500, 250).
void map_pixel(vec2 p, std::int32_t w, std::int32_t h, std::int32_t& x, std::int32_t& y) {
    const double k = 1.0 / flight_map.scale;
    const vec2 half{w * 0.5, h * 0.5};
    const vec2 s = addv(nmulv(subv(p, flight_map.centre), k), half);
    x = tsl_pixel(s.x);
    y = tsl_pixel(2.0 * half.y - s.y);
}

// p and v are copies, so the integration does not disturb the caller's state. Returns the number
// of points written, starting point included and never more than cap.
std::int32_t map_predict(vec2 p, vec2 v, const orbit_rec& o, vec2* out, std::int32_t cap) {
    if (cap <= 0) return 0;
    double dt = 5.0;
    std::int32_t steps = cap - 1;
    if (o.bound && o.period > 0) {
        // Aims at 256 steps per orbit plus 2 percent, so that the drawn loop closes. A period of
        // 512 s gives dt = 2 and 262 steps; a period of 5120 s is held to dt = 5 and needs 1045,
        // if cap allows.
        dt = std::clamp(o.period / 256.0, 0.01, 5.0);
        steps = std::min<std::int32_t>(cap - 1, std::int32_t(std::ceil(1.02 * o.period / dt)));
    }
    out[0] = p;
    std::int32_t n = 1;
    for (std::int32_t i = 0; i < steps; ++i) {
        calcdynrk(dt, p, v);
        out[n++] = p;
        // The point is stored before the test, so the path includes the one inside the planet that
        // draw_path looks for.
        if (inside_planet(p)) break;
    }
    return n;
}

void draw_flight_map(ptypspr dst, const overlay_layout_rec& l, const flight_data_rec& f) {
    // Must come first, since everything below uses the centre. Without a craft the last centre
    // stays.
    if (flight_map.follow && f.craft) flight_map.centre = f.pos;
    drfrect32(dst, 0, 0, dst->width - 1, dst->height - 1, map_background);
    const double k = 1.0 / flight_map.scale;
    tsl_draw_planet_discs(dst, flight_map.centre, k, 0.0);
    tsl_draw_scene(dst, flight_map.centre, k);
    draw_planet_names(dst);
    draw_debris_marks(dst);
    if (f.craft && !f.landed) { // a landed craft's "orbit" is a fall into the ground
        draw_path(dst, f);
        draw_apsides(dst, f.orbit);
    }
    // Drawn after the path so that the cross stays visible on top, and for a landed craft too.
    if (f.craft) {
        std::int32_t x = 0, y = 0;
        map_pixel(f.pos, dst->width, dst->height, x, y);
        cross(dst, x, y, 5, map_craft_colour);
    }
    if (l.room) draw_title(dst, l);
}
