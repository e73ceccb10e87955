// Small records shared across the physics engine: bounding boxes and their operations, mass
// data, ray-cast input and output, the engine-wide tolerances, and forward declarations of
// the records that the collision code refers to but does not own (fixtures, bodies,
// contacts, the contact manager).
#pragma once

#include "base/maths.h"

#include <cstdint>

struct shape_rec;
struct fixture_rec;
struct body_rec;
struct contact_rec;
struct cont_man_rec;
struct fixture_proxy_rec;

using pshape_rec = shape_rec*;     // reference to any shape kind through its header
using pfixture_rec = fixture_rec*; // reference to a fixture
using pbody_rec = body_rec*;       // reference to a body

// Axis-aligned bounding box; lower <= upper component-wise for a valid box.
struct Tb2AABB {
    vec2 lower{}; // lower-left corner
    vec2 upper{}; // upper-right corner
};

// Whether two boxes overlap; touching boxes overlap.
inline bool b2testoverlap(const Tb2AABB& a, const Tb2AABB& b) {
    if (b.lower.x - a.upper.x > 0.0 || b.lower.y - a.upper.y > 0.0) return false;
    if (a.lower.x - b.upper.x > 0.0 || a.lower.y - b.upper.y > 0.0) return false;
    return true;
}
// Perimeter of a box.
inline double getperimeter(const Tb2AABB& a) {
    return ((a.upper.y - a.lower.y) + (a.upper.x - a.lower.x)) * 2.0;
}
// out = union of a and b (out may alias a or b).
inline void combine(Tb2AABB& out, const Tb2AABB& a, const Tb2AABB& b) {
    const vec2 lower{min2(a.lower.x, b.lower.x), min2(a.lower.y, b.lower.y)};
    const vec2 upper{max2(a.upper.x, b.upper.x), max2(a.upper.y, b.upper.y)};
    out.lower = lower;
    out.upper = upper;
}
// Whether a contains b (boundaries included).
inline bool contains(const Tb2AABB& a, const Tb2AABB& b) {
    return a.lower.x <= b.lower.x && a.lower.y <= b.lower.y && b.upper.x <= a.upper.x &&
           b.upper.y <= a.upper.y;
}

// Mass properties of a shape or body.
struct Tb2MassData {
    double mass{};    // kilograms (area for unit density)
    double inertia{}; // kg*m^2 about the body origin, as each shape kind computes it
    vec2 center{};    // centre of mass in body coordinates
};

// A segment to ray-cast, in world coordinates.
struct Tb2RayCastInput {
    vec2 p1{};             // segment start
    vec2 p2{};             // segment end
    double max_fraction{}; // part of the segment to search, from 0
};

// A ray-cast hit: point = p1 + fraction*(p2 - p1).
struct Tb2RayCastOutput {
    vec2 normal{};     // world surface normal at the hit
    double fraction{}; // 0 to max_fraction
};

inline constexpr double b2_epsilon = 2.220446049250313e-16;    // double epsilon
inline constexpr double b2_epsilon_sq = 4.930380657631324e-32; // its square
inline constexpr double b2_max_double = 1.7e308;               // "infinity" for min/max scans
inline constexpr double b2_pi = 3.14159265358979323846;
inline constexpr double b2_linear_slop = 0.005;                // metres
inline constexpr double b2_angular_slop = 0.03490658503988659; // radians (2 degrees)
inline constexpr double b2_polygon_radius = 0.01;              // 2 * linear slop, metres
inline constexpr int32_t b2_max_polygon_vertices = 8;          // vertices of a polygon
inline constexpr int32_t b2_max_manifold_points = 2;           // points of a manifold
inline constexpr double b2_aabb_extension = 0.1; // fat-box margin on every side, metres
