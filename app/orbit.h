// Two-body orbit elements of a craft around one planet, and the planet queries behind the
// flight readouts: the nearest planet (by height above its surface) and the planet whose
// gravity dominates (the largest pull). The elements ignore every other planet; they are
// what the craft would do if only the dominant planet pulled it. Pure arithmetic: nothing
// here allocates or changes the scene.
#pragma once

#include "base/maths.h"

#include <cstdint>

// What the path of a craft meets next.
enum class orbit_event : std::int32_t {
    none,      // nothing ahead (escaping outward, or no planet)
    periapsis, // the lowest point, above the surface
    apoapsis,  // the highest point of a bound orbit
    impact,    // the surface, before the periapsis
};

struct orbit_rec {
    std::int32_t planet = -1;  // index into planets; -1 when there is none
    double mu = 0;             // gravity parameter of that planet, positive, m^3/s^2
    double radius = 0;         // its radius, m
    double r = 0;              // distance of the craft from its centre, m
    double altitude = 0;       // r - radius, m
    double speed = 0;          // speed relative to the planet, m/s
    double vspeed = 0;         // radial speed, positive outward, m/s
    double energy = 0;         // specific orbital energy speed^2 / 2 - mu / r, J/kg
    double ecc = 0;            // eccentricity
    bool bound = false;        // energy < 0: the orbit is an ellipse and never escapes
    double peri_r = 0;         // periapsis distance from the centre, m
    double apo_r = 0;          // apoapsis distance, m; infinity when not bound
    double period = 0;         // seconds for one revolution; 0 when not bound
    vec2 peri_dir{};           // unit vector from the centre towards the periapsis
    bool impact = false;       // the path meets the surface (periapsis below it, and ahead)
    double time_to_peri = 0;   // seconds to the next periapsis; NaN when none lies ahead
    double time_to_apo = 0;    // seconds to the next apoapsis; NaN when not bound
    double time_to_impact = 0; // seconds until the path meets the surface; NaN when it does not
};

// The elements of a craft at r_rel (from the planet's centre) with velocity v_rel around a
// planet of gravity parameter mu (> 0) and the given radius.
orbit_rec orbit_around(double mu, double radius, vec2 r_rel, vec2 v_rel);

// The craft's elements around dominant_planet(p); planet -1 and zero elements without planets.
orbit_rec craft_orbit(vec2 p, vec2 v);

// The next thing the path meets and the seconds until then (NaN for none).
orbit_event next_orbit_event(const orbit_rec& o, double& seconds);

// Index of the planet whose surface is nearest to p (|p - centre| - radius smallest, the
// first of equals); -1 without planets.
std::int32_t nearest_planet(vec2 p);
// Index of the planet whose gravity at p is strongest (|mu| / distance^2 largest, the first
// of equals); -1 without planets.
std::int32_t dominant_planet(vec2 p);
