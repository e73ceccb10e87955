// The full-screen map: planets filled in their colours, every body and debris object, the
// tracked craft, its predicted free-flight path (the inset's integrator, over a whole orbit
// where the orbit is bound) and its apoapsis and periapsis marked with their altitudes.
// It has its own centre and scale: the wheel and the zoom keys zoom it, dragging pans it,
// c makes it follow the craft. The simulation keeps running under it.
#pragma once

#include "app/flight_data.h"
#include "app/overlay_ui.h"
#include "base/maths.h"
#include "graphics/grph.h"

#include <cstdint>

struct flight_map_rec {
    bool shown = false;  // the map replaces the view
    bool placed = false; // centre and scale are set (the first opening fits the orbit)
    bool follow = false; // the centre follows the craft (c; a drag ends it)
    vec2 centre{};       // world point at the middle of the screen
    double scale = 1;    // world units per pixel
};

extern flight_map_rec flight_map;

inline constexpr double map_min_scale = 1e-3; // world units per pixel
inline constexpr double map_max_scale = 1e6;
inline constexpr std::int32_t map_max_path = 4001; // points of the predicted path

// m: shows or hides the map; the first opening fits the craft's orbit on a screen of w x h.
void map_toggle(const flight_data_rec& f, std::int32_t w, std::int32_t h);
// c: the map centres on the craft and follows it.
void map_follow_craft();
// Zoom: the scale is multiplied by factor (> 1 shows more), kept within its limits.
void map_zoom(double factor);
// The wheel's zoom: the same, keeping the world point under the pointer (x, y) on a screen of
// w x h where it is; while the map follows the craft, about the craft.
void map_zoom_at(double factor, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h);
// Drag by (dx, dy) screen pixels: the map follows the pointer; following the craft ends.
void map_drag(double dx, double dy);

// Screen pixel of world point p on the map (the view transform of the scene renderer).
void map_pixel(vec2 p, std::int32_t w, std::int32_t h, std::int32_t& x, std::int32_t& y);
// The predicted path from p with velocity v: out[0] = p, then one point per step, ending at
// the first point inside a planet. Steps of 5 s over up to map_max_path points, or of a
// 256th of the period (at most 5 s) over one revolution and a little for a bound orbit.
// Returns the number of points.
std::int32_t map_predict(vec2 p, vec2 v, const orbit_rec& o, vec2* out, std::int32_t cap);
// Where the map's title and keys go: top right, under the key help while it shows there;
// empty when there is no room left for it.
ui_rect map_title_rect(const overlay_layout_rec& l);
// Draws the map over the whole of dst.
void draw_flight_map(ptypspr dst, const overlay_layout_rec& l, const flight_data_rec& f);
