// The shipped scenes, loaded the way the presets load them and simulated for 60 simulated
// seconds: nothing becomes NaN, nothing sinks into planet 0, hinged parts stay together, no
// part gains speed by itself; and preset B's tab key separates the boosters from the ship.
#include "physics/phys2d.h"
#include "sim/tsl.h"
#include "sim/tsl_rec.h"
#include "sim/tsl_saveload.h"
#include "tests/sim/preset_scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr double r0 = 987.3477;

bool finite(vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// Every live element's world position, from its body or, for debris, its records.
void check_world(const char* what, int second) {
    for (std::size_t i = 0; i < ob.size(); ++i) {
        const ob_rec& o = ob[i];
        if (!o.used) continue;
        for (const ob_elem_rec& e : o.elems) {
            if (!e.used) continue;
            vec2 p{};
            if (o.body != nullptr) {
                p = body_getworldpoint(o.body, e.off);
                ASSERT_TRUE(finite(o.body->linear_velocity)) << what << " ob " << i;
                EXPECT_LT(modv(o.body->linear_velocity), 40.0)
                    << what << " ob " << i << " t " << second;
                EXPECT_LT(std::fabs(o.body->angular_velocity), 20.0)
                    << what << " ob " << i << " t " << second;
            } else {
                p = addv(o.pos, vrotf(e.off, o.angle));
            }
            ASSERT_TRUE(finite(p)) << what << " ob " << i << " t " << second;
            // No element sinks into planet 0 (a circle's centre keeps its radius above).
            const double margin = e.type == 3 ? e.rad - 0.1 : -0.3;
            EXPECT_GT(modv(p), r0 + margin) << what << " ob " << i << " t " << second;
        }
    }
    for (const hinge_rec& h : hinges) {
        if (!h.used || h.joint == nullptr) continue;
        const vec2 a = h.joint->get_anchor_a(h.joint);
        const vec2 b = h.joint->get_anchor_b(h.joint);
        EXPECT_LT(vdst(a, b), 0.05) << what << " hinge apart at t " << second;
    }
}

int live_bodies() {
    int n = 0;
    for (const ob_rec& o : ob) n += (o.used && o.body != nullptr) ? 1 : 0;
    return n;
}

} // namespace

TEST(ShippedScenes, EveryPresetRunsSixtySecondsQuietly) {
    for (char p : {'A', 'B', 'C', 'D'}) {
        const std::string what = std::string("preset ") + p;
        load_preset(p);
        ASSERT_GE(trk_id, 0) << what;
        int32_t to = -1, te = -1;
        ASSERT_TRUE(id_to_ne(trk_id, to, te)) << what;
        const vec2 start = trk;
        for (int second = 1; second <= 60; ++second) {
            for (int f = 0; f < 60; ++f) sim_step(0.0);
            check_world(what.c_str(), second);
            if (HasFatalFailure() || HasNonfatalFailure()) return;
        }
        // The tracked craft stays where it was put.
        EXPECT_LT(vdst(trk, start), 1.0) << what;
    }
}

TEST(ShippedScenes, DefaultRoverDrivesAndDeletesItsParts) {
    load_preset('A');
    const vec2 start = trk;
    act_by_key("d", true);
    for (int f = 0; f < 180; ++f) sim_step(0.0);
    act_by_key("d", false);
    EXPECT_GT(trk.x - start.x, 5.0); // d drives to the right
    int32_t to = -1, te = -1;
    ASSERT_TRUE(id_to_ne(trk_id, to, te));
    const double mass = ob[std::size_t(to)].body->mass;
    delete_by_key("1");
    ASSERT_TRUE(id_to_ne(trk_id, to, te));
    EXPECT_LT(ob[std::size_t(to)].body->mass, mass);
    // The wheels, the bar and their hinges came through the relink.
    int joints = 0;
    for (const hinge_rec& h : hinges) joints += (h.used && h.joint != nullptr) ? 1 : 0;
    EXPECT_EQ(joints, 3);
    act_by_key("a", true);
    for (int f = 0; f < 120; ++f) sim_step(0.0);
    check_world("rover after deletion", 0);
}

TEST(ShippedScenes, TabSeparatesBoostersAndShipWithTheCombinedVelocity) {
    load_preset('B');
    int32_t ship = -1, e = -1;
    ASSERT_TRUE(id_to_ne(trk_id, ship, e));
    pbody_rec craft = ob[std::size_t(ship)].body;
    ASSERT_NE(craft, nullptr);
    // One body carries ship and both boosters.
    EXPECT_GE(ob[std::size_t(ship)].elems.size(), 14u);
    const int before = live_bodies();
    body_setlinearvelocity(craft, {4.0, 1.5});
    body_setangularvelocity(craft, 0.0);
    delete_by_key("tab");
    EXPECT_EQ(live_bodies(), before + 2);
    ASSERT_TRUE(id_to_ne(trk_id, ship, e));
    int moving = 0;
    for (const ob_rec& o : ob) {
        if (!o.used || o.body == nullptr) continue;
        if (o.body->linear_velocity.x == 4.0 && o.body->linear_velocity.y == 1.5) ++moving;
    }
    EXPECT_EQ(moving, 3);
    for (const link_rec& l : links) EXPECT_TRUE(!l.used || l.key.empty());
}

namespace {

// Presses key k for frames frames and releases it, as the program's key handler does.
void press(const std::string& k, int frames) {
    const bool motor = k != "tab" && k != "q" && k != "x" && k != "0";
    if (k == "0") update_linkage();
    if (motor) act_by_key(k, true);
    for (int f = 0; f < frames; ++f) sim_step(0.0);
    if (motor) act_by_key(k, false);
    if (k == "tab" || k == "q" || k == "x" || k == "1" || k == "2") delete_by_key(k);
}

} // namespace

TEST(ShippedScenes, EveryKeyInEveryPresetKeepsTheSceneSound) {
    for (char p : {'A', 'B', 'C', 'D'}) {
        const std::string what = std::string("keys in preset ") + p;
        load_preset(p);
        speedup = p == 'C';
        for (const char* k : {"d", "a", "w", "s", "[", "]", "0", "3", "q", "1", "x", "2", "tab"}) {
            press(k, 40);
            check_world(what.c_str(), 0);
            if (HasFatalFailure()) return;
        }
        for (int f = 0; f < 300; ++f) sim_step(0.0);
        check_world(what.c_str(), 1);
        speedup = false;
        int32_t to = -1, te = -1;
        EXPECT_TRUE(id_to_ne(trk_id, to, te)) << what; // the craft is still tracked
    }
}

namespace {

// Every live body's position, angle and velocities after frames frames of preset p.
std::vector<double> run_state(char p, int frames) {
    load_preset(p);
    act_by_key("d", true);
    for (int f = 0; f < frames; ++f) sim_step(0.0);
    std::vector<double> state;
    for (const ob_rec& o : ob) {
        if (!o.used) continue;
        if (o.body == nullptr) {
            state.insert(state.end(), {o.pos.x, o.pos.y, o.angle});
            continue;
        }
        const body_rec& b = *o.body;
        state.insert(state.end(), {b.xf.p.x, b.xf.p.y, b.sweep.a, b.linear_velocity.x,
                                   b.linear_velocity.y, b.angular_velocity});
    }
    return state;
}

} // namespace

TEST(ShippedScenes, RunsAreBitReproducible) {
    for (char p : {'A', 'D'}) {
        const std::vector<double> first = run_state(p, 300);
        const std::vector<double> second = run_state(p, 300);
        ASSERT_EQ(first.size(), second.size()) << p;
        for (std::size_t i = 0; i < first.size(); ++i) {
            EXPECT_EQ(std::memcmp(&first[i], &second[i], sizeof(double)), 0) << p << " " << i;
        }
    }
}
