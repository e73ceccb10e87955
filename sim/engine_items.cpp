// Engine items of scene files (see the header). Values are reals with 6 decimals, the key a
// quoted name, as for the other element items.
#include "sim/engine_items.h"

#include "base/strval.h"
#include "sim/engine.h"
#include "sim/tsl_saveload_diag.h"

namespace {

std::string real(double x) { return stre(x, 6); }

// The text between the first and the last character, whatever they are.
std::string unquoted(std::string_view v) {
    // With fewer than two characters the unsigned size() - 2 would wrap round, so such a value
    // gives an empty name. "e" with its quotes has three characters and gives the one between
    // them.
    if (v.size() < 2) return std::string{};
    return std::string{v.substr(1, v.size() - 2)};
}

void warn(scene_diag_rec* d, int32_t line, const std::string& msg) {
    d->items.push_back({line, diag_severity::warning, msg});
}

// A real engine value: read, and checked for its form and sign when d is given.
double engine_real(scene_diag_rec* d, int32_t line, std::string_view v, const char* what,
                   const char* if_negative) {
    const double x = scene_real(v);
    // The checks below only add messages: the value returned is the same with or without d, and a
    // negative one is kept, not clamped.
    if (d == nullptr) return x;
    check_real(d, line, v, what);
    if (x < 0.0)
        warn(d, line, std::string{what} + " value " + stre(x, 6) + " is negative: " + if_negative);
    return x;
}

} // namespace

bool read_engine_item(scene_diag_rec* d, int32_t line, scene_key key, std::string_view v,
                      ob_elem_rec& e) {
    if (key == scene_key::elem_thrust) {
        e.thrust = engine_real(d, line, v, "thrust", "the engine never burns");
    } else if (key == scene_key::elem_fuel) {
        e.fuel = engine_real(d, line, v, "fuel", "the engine never burns");
    } else if (key == scene_key::elem_fuel_mass) {
        e.fuel_mass = engine_real(d, line, v, "fuel_mass", "the fuel weighs nothing");
    } else if (key == scene_key::elem_thr_key) {
        e.thr_key = unquoted(v);
        if (d == nullptr) return true;
        check_quoted(d, line, v, "thr_key");
        // An unknown name stays in e all the same. An empty one is unknown too, so an engine with
        // thrust can get this warning and the one from check_engine.
        if (!engine_key_name(e.thr_key))
            warn(d, line,
                 "thr_key \"" + shown(e.thr_key) +
                     "\" is a key name nothing sends (engines burn on e, r, a, d, w, s, [, ], "
                     "1, 2, 3): the engine never burns");
    } else {
        return false;
    }
    return true;
}

void check_engine(scene_diag_rec* d, int32_t line, const ob_elem_rec& e) {
    // Needs the element's items to have been read already, since thrust and key come from separate
    // items.
    if (e.thrust > 0.0 && e.thr_key.empty())
        warn(d, line, "engine without a thr_key item: it never burns");
}

void put_engine_item(std::string& out, const scene_key_rec& r, const ob_elem_rec& e) {
    // One nonzero engine field is enough, so an engine with thrust but no fuel still gets its zero
    // fuel and fuel_mass written.
    if (!elem_is_engine(e)) return;
    std::string value{};
    if (r.key == scene_key::elem_thrust) value = real(e.thrust);
    if (r.key == scene_key::elem_fuel) value = real(e.fuel);
    if (r.key == scene_key::elem_fuel_mass) value = real(e.fuel_mass);
    if (r.key == scene_key::elem_thr_key && !e.thr_key.empty()) value = "\"" + e.thr_key + "\"";
    // Still empty for a row that is no engine item and for an unset key.
    if (value.empty()) return;
    out.append(r.name);
    out += ':' + value + ';';
}

void read_throttle(scene_diag_rec* d, int32_t line, std::string_view v) {
    const double t = scene_real(v);
    // Set before the range warning, which prints the clamped result: 1.5 is stored and reported as
    // 1. NaN becomes the default and fails both range comparisons, so it gets no clamping message.
    set_throttle(t);
    if (d == nullptr) return;
    check_real(d, line, v, "throttle");
    if (t < 0.0 || t > 1.0)
        warn(d, line,
             "throttle value " + stre(t, 6) + " is outside 0 to 1: clamped to " +
                 stre(throttle, 6));
}

void put_throttle(std::string& out, const scene_key_rec& r) {
    // Exact comparison works because full throttle is exactly 1.0, whether clamped or stepped (10
    // / 10).
    if (throttle == throttle_default) return;
    out.append(r.name);
    out += '=' + real(throttle) + '\n';
}
