// The autopilot that flew the scripted flights of tests/app/flights: it flies a craft in the
// simulation frame by frame, presses keys as a player would (engine and steering keys held or
// let go, throttle keys tapped, tab to stage, ">>" clicked) and writes every key event it made
// in the events-file form, at the frame the headless runner must deliver it (its frame n is
// the runner's frame n + 1). Replayed through the runner, the events fly the same flight.
// Only the steady physics of the shipped scenes makes these scripts valid: when that changes,
// the flight tests fail and the scripts are flown again (flight_scripts_test.cpp).
#pragma once

#include "sim/engine.h"
#include "sim/tsl.h"
#include "sim/tsl_rec.h"
#include "sim/tsl_saveload.h"
#include "tests/sim/preset_scene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>

namespace flight_autopilot {

constexpr double mu = 9968759.1476; // |mu| of planet 0
constexpr double radius = 987.3477; // radius of planet 0
constexpr double pi = 3.14159265358979323846;

// Key codes of the keys the autopilot uses.
inline int key_code(const std::string& k) {
    static const std::map<std::string, int> codes = {{"e", 101}, {"r", 114}, {"a", 97},
                                                     {"d", 100}, {"t", 116}, {"g", 103}};
    return codes.at(k);
}

// The events of a button click at pixel row y (x = 85, the buttons' middle).
inline std::string click_at(int frame, int y) {
    char b[160];
    std::snprintf(b, sizeof b, "%d 5 85 %d 0 0\n%d 7 85 %d 0 0x0200\n%d 6 85 %d 0 0\n", frame, y,
                  frame, y, frame, y);
    return b;
}
constexpr int button_reset_b = 990, button_reset_c = 1015, button_reset_d = 1040;
constexpr int button_fast = 940; // ">>" on a 1920 x 1080 screen

// What the tracked craft does now, as seen from planet 0.
struct craft_state {
    double alt{}, peri{}, apo{}; // altitudes above the surface
    double vr{};                 // vertical speed
    double phi{};                // angle from local upright, radians (negative leans east)
    double w{};                  // angular velocity
};

struct pilot {
    std::string events{};
    int frame = 0;
    std::map<std::string, bool> held{};
    std::string main_key = "e";
    int last_turn = -10;
    double alpha = 0.8; // angular acceleration the steering thrusters give, about

    void emit(int code, int key) {
        char b[64];
        std::snprintf(b, sizeof b, "%d %d 0 0 %d 0\n", frame + 1, code, key);
        events += b;
    }
    void set(const std::string& k, bool on) {
        if (held[k] == on) return;
        held[k] = on;
        engine_key(k, on);
        act_by_key(k, on);
        emit(on ? 4 : 3, key_code(k));
    }
    void tap_throttle(bool up) {
        const int k = key_code(up ? "t" : "g");
        emit(4, k);
        emit(3, k);
        if (up)
            throttle_up();
        else
            throttle_down();
    }
    void click(int y) { events += click_at(frame + 1, y); }
    pbody_rec body() const {
        int32_t o = -1, e = -1;
        id_to_ne(trk_id, o, e);
        return ob[std::size_t(o)].body;
    }
    bool key_has_fuel(const std::string& k) const {
        int32_t o = -1, e = -1;
        id_to_ne(trk_id, o, e);
        for (const ob_elem_rec& el : ob[std::size_t(o)].elems)
            if (el.used && el.thr_key == k && el.fuel > 0) return true;
        return false;
    }
    // Drops the empty stage on e (tab) and goes on with r.
    void stage_when_empty() {
        if (main_key != "e" || key_has_fuel("e") || !key_has_fuel("r")) return;
        set(main_key, false);
        emit(4, 9);
        emit(3, 9);
        delete_by_key("tab");
        main_key = "r";
    }
    craft_state state() const {
        const pbody_rec b = body();
        const vec2 r = body_getposition(b);
        const vec2 v = b->linear_velocity;
        const double rr = modv(r), vv = modv(v);
        const double energy = vv * vv / 2 - mu / rr;
        const double a = -mu / (2 * energy);
        const double h = r.x * v.y - r.y * v.x;
        const double ecc = std::sqrt(std::max(0.0, 1 + 2 * energy * h * h / (mu * mu)));
        craft_state s{};
        s.alt = rr - radius;
        s.peri = a * (1 - ecc) - radius;
        s.apo = a * (1 + ecc) - radius;
        s.vr = (r.x * v.x + r.y * v.y) / rr;
        s.phi = std::remainder(body_getangle(b) - std::atan2(-r.x, r.y), 2 * pi);
        s.w = b->angular_velocity;
        return s;
    }
    // Steers towards angle phi_t with taps of a and d, no faster than the thrusters can stop.
    void steer(double phi_t, const craft_state& s) {
        const double err = phi_t - s.phi;
        double wd = std::clamp(2.0 * err, -0.8, 0.8);
        const double lim = 0.6 * std::sqrt(2 * alpha * std::fabs(err));
        wd = std::clamp(wd, -lim, lim);
        if (frame - last_turn < 2) return;
        const bool a = s.w<wd - 0.04, d = s.w> wd + 0.04;
        if (a != held["a"] || d != held["d"]) last_turn = frame;
        set("a", a);
        set("d", d);
    }
};

// How a rocket climbs: upright until turn_alt, leaning to turn_phi by turn_end, main engine
// until the apoapsis passes apo_target; then (direct) on burning nearly level while holding
// that height, or (coast) coasting to the top and burning level there, until the periapsis
// passes peri_target. With come_down: one revolution on ">>", then a burn against the motion
// until the orbit meets the planet, and down to 12 m.
struct ascent_plan {
    double peri_target{}, turn_alt{}, turn_end{}, turn_phi{}, apo_target{}, alpha{};
    bool direct{};
    bool come_down{};
};

// Flies the plan from the scene as loaded; returns the events.
inline std::string fly_ascent(const ascent_plan& plan) {
    pilot p;
    p.alpha = plan.alpha;
    int phase = 0, coast_end = 0;
    for (p.frame = 0; p.frame < 60 * 120; ++p.frame) {
        const craft_state s = p.state();
        if (phase == 0) {
            p.stage_when_empty();
            p.set(p.main_key, true);
            const double f =
                std::clamp((s.alt - plan.turn_alt) / (plan.turn_end - plan.turn_alt), 0.0, 1.0);
            p.steer(f * plan.turn_phi, s);
            if (s.apo > plan.apo_target) {
                if (plan.direct) {
                    phase = 2;
                } else {
                    phase = 1;
                    p.set(p.main_key, false);
                }
            }
        } else if (phase == 1) {
            p.steer(-pi / 2, s);
            if (s.vr < 0.5 && std::fabs(s.phi + pi / 2) < 0.05) phase = 2;
        } else if (phase == 2) {
            p.stage_when_empty();
            p.set(p.main_key, true);
            const double hold = plan.direct ? (plan.apo_target - s.alt) * 0.01 : 0.0;
            p.steer(-pi / 2 + std::clamp(-s.vr * 0.08 + hold, plan.direct ? -0.6 : -0.2, 0.7), s);
            if (s.peri > plan.peri_target) {
                phase = 3;
                p.set(p.main_key, false);
            }
        } else if (phase == 3) {
            p.steer(s.phi, s); // stop turning
            if (std::fabs(s.w) < 0.04) {
                p.set("a", false);
                p.set("d", false);
                if (!plan.come_down) break;
                phase = 4;
            }
        } else if (phase == 4) {
            const double a = (s.peri + s.apo) / 2 + radius;
            coast_end = p.frame + int(std::ceil(2 * pi * std::sqrt(a * a * a / mu) * 15));
            p.click(button_fast);
            speedup = true;
            phase = 5;
        } else if (phase == 5) {
            if (p.frame == coast_end) {
                p.click(button_fast);
                speedup = false;
                phase = 6;
            }
        } else if (phase == 6) {
            p.steer(pi / 2, s);
            if (std::fabs(s.phi - pi / 2) < 0.05 && std::fabs(s.w) < 0.1) phase = 7;
        } else if (phase == 7) {
            p.set(p.main_key, true);
            p.steer(pi / 2, s);
            if (s.peri < -300) {
                p.set(p.main_key, false);
                phase = 8;
            }
        } else {
            p.steer(s.phi, s);
            if (s.alt < 12) break;
        }
        sim_step(0.0);
    }
    speedup = false;
    return p.events;
}

// The lander: lifts off on e, throttles to hover at hover m, descends (faster high up, 0.6 m/s
// at the end) and lets go of e on its legs, waits 4 s and lifts off again for 2 s.
inline std::string fly_landing(double hover) {
    pilot p;
    int last_throttle = -10, last_turn = -10, phase = 0, landed = 0;
    double ground = 0;
    for (p.frame = 0; p.frame < 60 * 40; ++p.frame) {
        const pbody_rec b = p.body();
        const vec2 r = body_getposition(b);
        const vec2 v = b->linear_velocity;
        const double alt = modv(r) - radius;
        const double vr = (r.x * v.x + r.y * v.y) / modv(r);
        const double phi = std::remainder(body_getangle(b) - std::atan2(-r.x, r.y), 2 * pi);
        const double w = b->angular_velocity;
        if (p.frame == 0) ground = alt;
        const double h = alt - ground;
        double vr_want = 0;
        if (phase == 0) {
            vr_want = std::clamp(0.8 * (hover - h), -3.0, 4.0);
            if (p.frame > 60 * 8) phase = 1;
        } else if (phase == 1) {
            vr_want = -std::clamp(0.4 * h, 0.6, 3.0);
            if (h < 0.5 && std::fabs(vr) < 0.3) {
                phase = 2;
                landed = p.frame;
            }
        }
        if (phase == 2 && p.frame > landed + 240) phase = 3;
        if (phase == 3) vr_want = 3;
        const bool burning = (phase < 2 && p.frame >= 10) || phase == 3;
        p.set("e", burning);
        if (burning && p.frame - last_throttle >= 3) {
            // Half throttle about holds the lander; more to climb, less to sink.
            const double want = 0.5 + 0.08 * (vr_want - vr);
            const int tenths = int(std::lround(std::clamp(want, 0.0, 1.0) * 10));
            const int now = int(std::lround(throttle * 10));
            if (tenths != now) {
                p.tap_throttle(tenths > now);
                last_throttle = p.frame;
            }
        }
        if (p.frame - last_turn >= 2) {
            const double wd = std::clamp(-1.5 * phi, -0.4, 0.4);
            const bool a = phase != 2 && w < wd - 0.03, d = phase != 2 && w > wd + 0.03;
            if (a != p.held["a"] || d != p.held["d"]) last_turn = p.frame;
            p.set("a", a);
            p.set("d", d);
        }
        sim_step(0.0);
        if (phase == 3 && p.frame > landed + 240 + 120) break;
    }
    return p.events;
}

} // namespace flight_autopilot
