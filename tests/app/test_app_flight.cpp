// The shipped craft fly: scripted flights (tests/app/flights) replayed through the headless
// runner. Preset C's booster climbs to an orbit of planet 0 that stays clear of the surface for
// a whole revolution, preset B drops its boosters on tab and its ship reaches orbit on its own
// engine, and preset D's lander touches down on its legs, stays upright and lifts off again.
#include "app_test_util.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace app_test;

constexpr double mu0 = 9968759.1476; // |mu| of planet 0
constexpr double r0 = 987.3477;      // radius of planet 0
constexpr double pi = 3.14159265358979323846;

const fs::path flights = fs::path(TESSALY_SOURCE_DIR) / "tests/app/flights";

struct xy {
    double x = 0, y = 0;
};

xy pair_of(const std::string& v) {
    const std::size_t comma = v.find(',');
    return {std::stod(v.substr(0, comma)), std::stod(v.substr(comma + 1))};
}

// Motion of the body that holds the tracked element, as saved.
struct craft_rec {
    bool found = false;
    xy pos, vel;
    double angle = 0, angvel = 0;
    std::string block; // its [body] block
};

craft_rec tracked_craft(const std::string& scene) {
    craft_rec c;
    const std::string track = value_of(scene, "track");
    if (track.empty()) return c;
    const std::string tag = "element=id:" + track + ";";
    std::size_t at = 0;
    while ((at = scene.find("[body]\n", at)) != std::string::npos) {
        const std::size_t end = scene.find("\n\n", at);
        const std::string block = scene.substr(at, end - at);
        at = end;
        if (block.find(tag) == std::string::npos) continue;
        c.found = true;
        c.block = block;
        c.pos = pair_of(value_of(block, "pos"));
        c.vel = pair_of(value_of(block, "vel"));
        c.angle = std::stod(value_of(block, "angle"));
        c.angvel = std::stod(value_of(block, "angvel"));
        return c;
    }
    return c;
}

double radius(const craft_rec& c) { return std::hypot(c.pos.x, c.pos.y); }

// Two-body orbit around planet 0: periapsis and apoapsis as altitudes, period in seconds.
struct orbit_rec {
    double peri = 0, apo = 0, period = 0;
};

orbit_rec orbit_of(const craft_rec& c) {
    const double r = radius(c);
    const double v2 = c.vel.x * c.vel.x + c.vel.y * c.vel.y;
    const double energy = v2 / 2 - mu0 / r;
    const double a = -mu0 / (2 * energy);
    const double h = c.pos.x * c.vel.y - c.pos.y * c.vel.x;
    const double e = std::sqrt(std::max(0.0, 1 + 2 * energy * h * h / (mu0 * mu0)));
    orbit_rec o;
    o.peri = a * (1 - e) - r0;
    o.apo = a * (1 + e) - r0;
    o.period = energy < 0 ? 2 * pi * std::sqrt(a * a * a / mu0) : 0;
    return o;
}

// The flight script, plus a click on ">>" (fast-forward) right after the keys end.
std::string script(const std::string& name, int fast_from = 0) {
    std::string s = read_file(flights / name);
    if (fast_from > 0) s += click(fast_from, 6);
    return s;
}

// Frame of the script's last event.
int last_event_frame(const std::string& name) {
    int last = 0;
    for (const std::string& l : lines_of(read_file(flights / name)))
        if (!l.empty() && l[0] != '#') last = std::stoi(l);
    return last;
}

// The saved scene after frames of the script.
std::string flown(const temp_base& base, int frames, const std::string& events) {
    const std::string out = base.path("flown.scn");
    const run_result r = run_headless(base, frames, events, {"--no-render", "--save", out});
    EXPECT_EQ(r.status, 0) << r.err;
    return read_file(out);
}

// Flies the script to its end, then a revolution and a tenth fast-forwarded (the period is
// that of the saved body origin, which rides a little off the centre of mass), and checks the
// craft's height at 24 points along it; the polar angle swept must pass a full turn.
void expect_orbit_for_a_revolution(const temp_base& base, const std::string& name, double min_alt) {
    const int keys_end = last_event_frame(name);
    const craft_rec burnt = tracked_craft(flown(base, keys_end, script(name)));
    ASSERT_TRUE(burnt.found) << name;
    const orbit_rec o = orbit_of(burnt);
    EXPECT_GT(o.peri, min_alt) << name;
    ASSERT_GT(o.period, 0.0) << name;
    // With ">>" a frame is 24 steps of 1/360 s: 1/15 s.
    const int revolution = int(std::ceil(o.period * 1.1 * 15));
    const std::string events = script(name, keys_end + 1);
    double swept = 0, last = std::atan2(burnt.pos.y, burnt.pos.x);
    for (int k = 1; k <= 24; ++k) {
        const int frames = keys_end + (revolution * k + 23) / 24;
        const craft_rec c = tracked_craft(flown(base, frames, events));
        ASSERT_TRUE(c.found) << name << " sample " << k;
        EXPECT_GT(radius(c) - r0, min_alt) << name << " sample " << k;
        const double at = std::atan2(c.pos.y, c.pos.x);
        swept += std::remainder(last - at, 2 * pi); // clockwise, eastward over the pole
        last = at;
    }
    EXPECT_GE(swept, 2 * pi) << name;
    EXPECT_LT(swept, 2 * pi * 1.25) << name;
}

int count_engine_bodies(const std::string& scene, const std::string& key) {
    int n = 0;
    std::size_t at = 0;
    while ((at = scene.find("[body]\n", at)) != std::string::npos) {
        const std::size_t end = scene.find("\n\n", at);
        n += scene.substr(at, end - at).find("thr_key:\"" + key + "\"") != std::string::npos;
        at = end;
    }
    return n;
}

} // namespace

TEST(AppFlight, PresetCBoosterClimbsToAnOrbitThatClearsThePlanetForARevolution) {
    temp_base base;
    expect_orbit_for_a_revolution(base, "ascent_c.txt", 30.0);
}

// The five lines of the README, flown as written, reach an orbit too.
TEST(AppFlight, PresetCFlownByTheReadmeReachesOrbit) {
    temp_base base;
    expect_orbit_for_a_revolution(base, "by_hand_c.txt", 15.0);
}

// After a revolution the booster has fuel left to come down: a burn against the motion makes its
// orbit meet the planet, and it falls back to the ground.
TEST(AppFlight, PresetCBoosterComesDownAgainFromOrbit) {
    temp_base base;
    const std::string events = script("descent_c.txt");
    const craft_rec circling = tracked_craft(flown(base, 1633, events));
    ASSERT_TRUE(circling.found);
    EXPECT_GT(orbit_of(circling).peri, 30.0);
    const craft_rec burnt = tracked_craft(flown(base, 1905, events));
    EXPECT_LT(orbit_of(burnt).peri, -200.0);
    const craft_rec down = tracked_craft(flown(base, 2470, events));
    EXPECT_LT(radius(down) - r0, 12.0);
}

TEST(AppFlight, PresetBDropsItsBoostersOnTabAndTheShipReachesOrbit) {
    temp_base base;
    const std::string before_tab = flown(base, 600, script("ascent_b.txt"));
    const std::string after_tab = flown(base, 601, script("ascent_b.txt"));
    // Before tab the boosters ride on the tracked ship's body; after it they fly apart.
    EXPECT_NE(tracked_craft(before_tab).block.find("thr_key:\"e\""), std::string::npos);
    EXPECT_EQ(tracked_craft(after_tab).block.find("thr_key:\"e\""), std::string::npos);
    EXPECT_EQ(count_engine_bodies(after_tab, "e"), 2);
    EXPECT_NE(tracked_craft(after_tab).block.find("thr_key:\"r\""), std::string::npos);
    // The boosters were spent, the ship's engine was not.
    for (const std::string& l : lines_of(after_tab)) {
        if (l.find("thr_key:\"e\"") == std::string::npos) continue;
        EXPECT_NE(l.find("fuel:0.000000;"), std::string::npos) << l;
    }
    expect_orbit_for_a_revolution(base, "ascent_b.txt", 25.0);
}

TEST(AppFlight, PresetDLanderTouchesDownUprightOnItsLegsAndLiftsOffAgain) {
    temp_base base;
    const std::string events = script("landing_d.txt");
    const craft_rec start = tracked_craft(flown(base, 1, events));
    ASSERT_TRUE(start.found);
    // Up at hover height, 8 m above the pad.
    const craft_rec hover = tracked_craft(flown(base, 480, events));
    EXPECT_GT(radius(hover) - radius(start), 7.0);
    // Four seconds after touch-down, engine off: resting, upright, standing on its legs.
    const craft_rec landed = tracked_craft(flown(base, 831 + 230, events));
    ASSERT_TRUE(landed.found);
    EXPECT_LT(std::fabs(landed.angle), 0.05);
    EXPECT_LT(std::fabs(landed.angvel), 0.01);
    EXPECT_LT(std::hypot(landed.vel.x, landed.vel.y), 0.05);
    EXPECT_NEAR(radius(landed), radius(start), 0.5);
    // And it lifts off again.
    const craft_rec again = tracked_craft(flown(base, 1072 + 120, events));
    EXPECT_GT(radius(again) - radius(landed), 3.0);
    EXPECT_LT(std::fabs(again.angle), 0.05);
}

// The worked example of docs/scene-format.md is the file flown here, and it flies as the
// document says: the booster drops on tab and the core reaches a lasting orbit.
TEST(AppFlight, TheDocumentedTwoStageRocketStagesAndReachesOrbit) {
    const std::string scene = read_file(flights / "two_stage.scn");
    const std::string doc = read_file(fs::path(TESSALY_SOURCE_DIR) / "docs/scene-format.md");
    const std::size_t example = doc.find("## 16. Worked example: a two-stage rocket");
    ASSERT_NE(example, std::string::npos);
    const std::size_t from = doc.find("```\n", example) + 4;
    EXPECT_EQ(doc.substr(from, doc.find("```", from) - from), scene);
    temp_base base(false);
    write_file(base.scn("default.scn"), scene);
    const std::string staged = flown(base, 242, script("two_stage_ascent.txt"));
    EXPECT_EQ(count_lines(staged, "[body]"), 2);
    EXPECT_EQ(tracked_craft(staged).block.find("thr_key:\"e\""), std::string::npos);
    expect_orbit_for_a_revolution(base, "two_stage_ascent.txt", 40.0);
}
