// The craft being built: scene records with one part per object. Every part object has angle
// 0 and no body, and holds exactly one element at off (0, 0) whose ang turns it; the object's
// pos is the part's centre in editor space (metres; y = 0 is the launch pad's surface, world y
// upward). Hinges, springs and links name parts as (object index, element 0). Records are never
// removed: deleting clears `used`, as everywhere in the scene model. Also here: the parts
// palette, part geometry (outline, bounding box, touching) and snapping.
#pragma once

#include "sim/tsl_rec.h"

#include <cstdint>
#include <string>
#include <vector>

// The craft's records.
struct ed_craft_rec {
    std::vector<ob_rec> parts{};
    std::vector<hinge_rec> hinges{};
    std::vector<spring_rec> springs{};
    std::vector<link_rec> links{};
    int32_t track{-1}; // part the game tracks after launch; -1: the first live polygon part
};

// One entry of the parts palette.
struct ed_part_kind {
    const char* name;         // palette caption
    int32_t type;             // elem_quad, elem_outline or elem_circle
    std::vector<mvec2> surf;  // outline around the part centre (kinds 1 and 2)
    double rad;               // circle radius (kind 3)
    crgba color;              // drawing colour
    double dens, fric, rest;  // material
    const char* del_key;      // key that deletes it in flight ("" for none)
    double thrust = 0;        // engines: newtons at full throttle (0: not an engine)
    const char* thr_key = ""; // engines: key that burns it
    double fuel = 0;          // engines: seconds of burn
    double fuel_mass = 0;     // engines: kilograms per second of burn
};

// The palette in order.
const std::vector<ed_part_kind>& ed_palette();

inline constexpr double ed_grid = 0.25;                     // grid step, metres
inline constexpr double ed_edge_snap = 0.2;                 // edge snapping reach, metres
inline constexpr double ed_touch_gap = 0.01;                // parts closer than this touch, metres
inline constexpr double ed_turn_step = 0.26179938779914941; // rotation step: 15 degrees

// Axis-aligned box.
struct ed_box {
    vec2 lo{}, hi{};
};

// A new part record of palette entry kind centred at pos (no snapping).
ob_rec ed_make_part(int32_t kind, vec2 pos);
// True when part index i of the craft is a live part.
bool ed_part_live(const ed_craft_rec& c, int32_t i);
// The part's outline in editor space (a circle gives 24 points on its rim); empty for none.
void ed_part_outline(const ob_rec& part, std::vector<vec2>& out);
// Bounding box of the part in editor space.
ed_box ed_part_box(const ob_rec& part);
// True when the two parts overlap or lie within ed_touch_gap of each other.
bool ed_parts_touch(const ob_rec& a, const ob_rec& b);
// True when point p (editor space) lies on the part.
bool ed_part_contains(const ob_rec& part, vec2 p);
// Topmost live part at p (the last one in the list), -1 for none.
int32_t ed_part_at(const ed_craft_rec& c, vec2 p);

// Where a part of the craft wants to go when asked for centre want: its box's lower-left
// corner on the grid (when grid), then edges flush with other parts' box edges within
// ed_edge_snap, then lifted so that nothing lies below the pad (y = 0). skip is the part
// itself (-1 for a new part).
vec2 ed_snap(const ed_craft_rec& c, const ob_rec& part, vec2 want, int32_t skip, bool grid);

// Live link, hinge or spring joining parts a and b (either order): its index, or -1.
int32_t ed_find_link(const ed_craft_rec& c, int32_t a, int32_t b);
int32_t ed_find_hinge(const ed_craft_rec& c, int32_t a, int32_t b);
int32_t ed_find_spring(const ed_craft_rec& c, int32_t a, int32_t b);
// True when live links connect parts a and b, directly or through other parts.
bool ed_welded(const ed_craft_rec& c, int32_t a, int32_t b);
// Number of live parts.
int32_t ed_live_parts(const ed_craft_rec& c);
