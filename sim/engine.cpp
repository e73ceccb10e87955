// Engines: the throttle, the held engine keys, the burn of every sub-step and the fuel's weight.
// Invariants: the fixtures of an element with a fuel mass carry the density
// dens + fuel x fuel_mass / area (area of all the element's fixtures), so that the body's mass
// is the elements' own plus their fuel; an element without a fuel mass keeps `dens`. Every
// change of fuel goes through do_engines, which applies it inside the sub-step loop.
#include "sim/engine.h"

#include "physics/phys2d.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

double& throttle = scene.throttle;

namespace {

// Key names an engine may bind, and whether each is held now.
constexpr std::string_view key_names[] = {"e", "r", "a", "d", "w", "s", "[", "]", "1", "2", "3"};
constexpr std::size_t key_count = sizeof key_names / sizeof key_names[0];
bool held[key_count] = {};

constexpr int throttle_tenths = 10;

// Index of a bindable key name, or key_count.
std::size_t key_index(std::string_view name) {
    for (std::size_t i = 0; i < key_count; ++i)
        if (key_names[i] == name) return i;
    return key_count;
}

void step_throttle(int by) {
    const double tenths = std::nearbyint(throttle * throttle_tenths) + by;
    throttle = std::clamp(tenths, 0.0, double(throttle_tenths)) / throttle_tenths;
}

// Whether the element, on an object that has a body, pushes now.
bool burns(const ob_elem_rec& e) {
    if (!e.used || !(e.thrust > 0.0) || !(e.fuel > 0.0) || !(throttle > 0.0)) return false;
    return engine_key_held(e.thr_key);
}

bool has_fuel_mass(const ob_elem_rec& e) { return e.used && e.fuel_mass > 0.0; }

// Area of the element's fixtures (their mass at density 1).
double fixture_area(const ob_elem_rec& e) {
    double area = 0.0;
    for (const pfixture_rec f : e.fixtures) {
        if (f == nullptr) continue;
        Tb2MassData md{};
        f->shape->computemass(f->shape, md, 1.0);
        area += md.mass;
    }
    return area;
}

// Density of the element's fixtures with the weight of its fuel.
double fuelled_density(const ob_elem_rec& e, double area) {
    if (!has_fuel_mass(e) || !(area > 0.0) || !(e.fuel > 0.0)) return e.dens;
    const double d = e.dens + e.fuel * e.fuel_mass / area;
    return std::isfinite(d) ? d : e.dens;
}

// Sets the fuelled density on the element's fixtures; true when any changed.
bool apply_fuel_density(ob_elem_rec& e) {
    const double d = fuelled_density(e, fixture_area(e));
    bool changed = false;
    for (const pfixture_rec f : e.fixtures) {
        if (f == nullptr || f->density == d) continue;
        f->density = d;
        changed = true;
    }
    return changed;
}

// Pushes with one burning engine of object o for h seconds; true when its fuel weighs.
bool burn(ob_rec& o, ob_elem_rec& e, double h) {
    const vec2 f = nmulv(engine_direction(o, e), e.thrust * throttle);
    body_applyforce(o.body, f, engine_point(o, e));
    e.fuel = std::max(0.0, e.fuel - throttle * h);
    return has_fuel_mass(e);
}

} // namespace

void throttle_up() { step_throttle(1); }
void throttle_down() { step_throttle(-1); }

void set_throttle(double value) {
    throttle = std::isnan(value) ? throttle_default : std::clamp(value, 0.0, 1.0);
}

bool engine_key_name(std::string_view name) { return key_index(name) < key_count; }

void engine_key(std::string_view name, bool down) {
    const std::size_t i = key_index(name);
    if (i < key_count) held[i] = down;
}

bool engine_key_held(std::string_view name) {
    const std::size_t i = key_index(name);
    return i < key_count && held[i];
}

void engine_keys_release() { std::fill(std::begin(held), std::end(held), false); }

bool elem_is_engine(const ob_elem_rec& e) {
    return e.thrust != 0.0 || !e.thr_key.empty() || e.fuel != 0.0 || e.fuel_mass != 0.0;
}

bool engine_burning(int32_t obi, int32_t eli) {
    if (!test_elem(obi, eli)) return false;
    const ob_rec& o = ob[std::size_t(obi)];
    if (o.body == nullptr || (o.flags & ob_flag_debris) != 0) return false;
    return burns(o.elems[std::size_t(eli)]);
}

bool object_has_engines(int32_t obi) {
    if (obi < 0 || std::size_t(obi) >= ob.size() || !ob[std::size_t(obi)].used) return false;
    for (const ob_elem_rec& e : ob[std::size_t(obi)].elems)
        if (e.used && e.thrust > 0.0) return true;
    return false;
}

double object_fuel(int32_t obi) {
    if (obi < 0 || std::size_t(obi) >= ob.size() || !ob[std::size_t(obi)].used) return 0.0;
    double fuel = 0.0;
    for (const ob_elem_rec& e : ob[std::size_t(obi)].elems)
        if (e.used && e.thrust > 0.0 && e.fuel > 0.0) fuel += e.fuel;
    return fuel;
}

vec2 engine_direction(const ob_rec& o, const ob_elem_rec& e) {
    return vrotf(vrotf(vec2{0.0, 1.0}, e.ang), body_getangle(o.body));
}

vec2 engine_point(const ob_rec& o, const ob_elem_rec& e) {
    return body_getworldpoint(o.body, e.off);
}

void do_engines(double h) {
    for (ob_rec& o : ob) {
        if (!o.used || o.body == nullptr || (o.flags & ob_flag_debris) != 0) continue;
        bool weighs = false;
        for (ob_elem_rec& e : o.elems) {
            if (burns(e) && burn(o, e, h)) weighs = true;
        }
        if (weighs) engine_fuel_to_mass(o);
    }
}

void engine_fuel_to_mass(ob_rec& o) {
    if (o.body == nullptr) return;
    bool changed = false;
    for (ob_elem_rec& e : o.elems) {
        if (has_fuel_mass(e) && apply_fuel_density(e)) changed = true;
    }
    if (changed) body_reset_mass_data(o.body);
}
