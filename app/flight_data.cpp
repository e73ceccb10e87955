// The tracked element's state: from its body while it has one (the velocity the speed
// readout shows), from its object's record while it flies as debris.
#include "app/flight_data.h"

#include "sim/engine.h"
#include "sim/tsl_rec.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::size_t max_craft_bodies = 64; // bodies searched for ground contact
constexpr double landed_speed = 0.5;         // m/s relative to the surface

bool is_planet(const body_rec* b) {
    for (const planet_rec& pl : planets)
        if (pl.body == b) return true;
    return false;
}

bool touches_planet(const body_rec* b) {
    for (const Tb2ContactEdge* e = b->contact_list; e; e = e->next)
        if (istouching(e->contact) && is_planet(e->other)) return true;
    return false;
}

// True when body, or a body joined to it through hinges (a rover's wheels), touches a planet.
bool craft_touches_planet(pbody_rec body) {
    pbody_rec found[max_craft_bodies];
    std::size_t n = 0;
    found[n++] = body;
    for (std::size_t i = 0; i < n; ++i) {
        if (touches_planet(found[i])) return true;
        for (const hinge_rec& h : hinges) {
            if (!h.used || !h.joint) continue;
            pbody_rec other = h.body_a == found[i]   ? h.body_b
                              : h.body_b == found[i] ? h.body_a
                                                     : nullptr;
            if (!other) continue;
            bool seen = false;
            for (std::size_t k = 0; k < n; ++k) seen = seen || found[k] == other;
            if (!seen && n < max_craft_bodies) found[n++] = other;
        }
    }
    return false;
}

bool resting(const flight_data_rec& f, pbody_rec body) {
    if (f.near_planet < 0 || !craft_touches_planet(body)) return false;
    const planet_rec& pl = planets[std::size_t(f.near_planet)];
    const vec2 r = subv(f.pos, pl.pos);
    const vec2 surface{-pl.angvel * r.y, pl.angvel * r.x};
    return modv(subv(f.vel, surface)) < landed_speed;
}

// Adds the object's live engines to the entry of their key, then orders the entries by
// thrust (the main engine first), ties by key name.
void gather_fuel_keys(flight_data_rec& f, const ob_rec& o) {
    for (const ob_elem_rec& e : o.elems) {
        if (!e.used || !elem_is_engine(e)) continue;
        std::int32_t i = 0;
        while (i < f.fuel_key_count &&
               e.thr_key.compare(0, sizeof f.fuel_keys[i].key - 1, f.fuel_keys[i].key) != 0)
            ++i;
        if (i == f.fuel_key_count) {
            if (f.fuel_key_count == max_fuel_keys) continue;
            ++f.fuel_key_count;
            e.thr_key.copy(f.fuel_keys[i].key, sizeof f.fuel_keys[i].key - 1);
        }
        f.fuel_keys[i].seconds += e.fuel;
        f.fuel_keys[i].thrust += e.thrust;
    }
    std::sort(f.fuel_keys, f.fuel_keys + f.fuel_key_count,
              [](const key_fuel_rec& a, const key_fuel_rec& b) {
                  if (a.thrust != b.thrust) return a.thrust > b.thrust;
                  return std::strcmp(a.key, b.key) < 0;
              });
}

} // namespace

flight_data_rec current_flight() {
    flight_data_rec f;
    std::int32_t obi = -1, eli = -1;
    if (!id_to_ne(trk_id, obi, eli)) return f;
    const ob_rec& o = ob[std::size_t(obi)];
    const ob_elem_rec& e = o.elems[std::size_t(eli)];
    f.craft = true;
    f.in_world = o.body != nullptr;
    if (f.in_world) {
        f.pos = body_getworldpoint(o.body, e.off);
        f.vel = o.body->linear_velocity;
    } else {
        f.pos = addv(o.pos, vrotf(e.off, o.angle));
        f.vel = o.vel;
    }
    f.speed = modv(f.vel);
    f.near_planet = nearest_planet(f.pos);
    if (f.near_planet >= 0) {
        const planet_rec& pl = planets[std::size_t(f.near_planet)];
        const vec2 r = subv(f.pos, pl.pos);
        const double d = modv(r);
        f.altitude = d - pl.radius;
        f.vspeed = d > 0 ? smulv(r, f.vel) / d : 0.0;
    }
    f.orbit = craft_orbit(f.pos, f.vel);
    f.landed = f.in_world && resting(f, o.body);
    f.engines = object_has_engines(obi);
    if (f.engines) {
        f.fuel = object_fuel(obi);
        f.throttle = throttle;
        gather_fuel_keys(f, o);
    }
    return f;
}
