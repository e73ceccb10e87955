// Damped springs and springs switched back on: the damping force follows the ends' speed along
// the spring, a damped spring that comes back on eases into its stored force instead of
// releasing it in one step (an undamped one keeps the full force at once), the damp item reads,
// writes and checks like the other spring items, and the shipped lander is not thrown up by
// "=", wait, "=".
#include "physics/phys2d.h"
#include "sim/tsl.h"
#include "sim/tsl_check.h"
#include "sim/tsl_rec.h"
#include "sim/tsl_saveload.h"
#include "sim/tsl_spring.h"
#include "tests/sim/preset_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

constexpr double h = 1.0 / 360.0;

std::string num(double v) { return std::to_string(v); }

// Far above planet 0 gravity is weak: two unit squares, a at x = 0 and b at x = 5, the spring
// from a's right edge to b's left edge (4 m apart).
std::string two_boxes(double len, double k, const std::string& damp_line) {
    std::string s;
    for (int i = 0; i < 2; ++i)
        s += "[body]\npos=" + num(5.0 * i) + ",20000\nelement=id:" + std::to_string(i) +
             ";type:1;col_mask:00000001;dens:1;surf:-0.5,-0.5|0.5,-0.5|0.5,0.5|-0.5,0.5;\n";
    return s + "[spring]\nid_a=0\nid_b=1\npos_a=0.5,0\npos_b=-0.5,0\nlen=" + num(len) +
           "\nk=" + num(k) + "\n" + damp_line;
}

void load(const std::string& text) {
    fresh_scene();
    trk_id = load_sim_text(text, zvec2);
}

pbody_rec body_of(int obi) { return ob[std::size_t(obi)].body; }

} // namespace

TEST(SpringDamping, ForceFollowsTheSpeedOfTheEndsAlongTheSpring) {
    struct damping_case {
        const char* what;
        double len, k, damp;
        vec2 vel_b;      // linear velocity of b
        double angvel_b; // angular velocity of b (its left edge moves with -w * 0.5 in y)
        double force_ax; // force on a along x (towards b is positive)
        double force_ay;
    };
    const damping_case cases[] = {
        {"relaxed, at rest", 4, 10, 5, {0, 0}, 0, 0, 0},
        {"relaxed, b moving away: pulled together", 4, 10, 5, {2, 0}, 0, 10, 0},
        {"relaxed, b closing in: pushed apart", 4, 10, 5, {-2, 0}, 0, -10, 0},
        {"stretched and moving away add up", 2, 10, 5, {1, 0}, 0, 25, 0},
        {"sideways motion is not damped", 4, 10, 5, {0, 3}, 0, 0, 0},
        {"spin moves the end sideways only", 4, 10, 5, {0, 0}, 4, 0, 0},
        {"no damping: the plain spring", 2, 10, 0, {1, 0}, 0, 20, 0},
    };
    for (const damping_case& c : cases) {
        load(two_boxes(c.len, c.k, c.damp != 0 ? "damp=" + num(c.damp) + "\n" : ""));
        body_setlinearvelocity(body_of(1), c.vel_b);
        body_setangularvelocity(body_of(1), c.angvel_b);
        do_springs();
        EXPECT_NEAR(body_of(0)->force.x, c.force_ax, 1e-9) << c.what;
        EXPECT_NEAR(body_of(0)->force.y, c.force_ay, 1e-9) << c.what;
        EXPECT_NEAR(body_of(1)->force.x, -c.force_ax, 1e-9) << c.what;
    }
    drop_scene();
}

TEST(SpringDamping, DampingTakesEnergyOutOfASwingingPair) {
    // Stretched by 1 m and let go: undamped the pair keeps swinging, damped it comes to rest.
    double amplitude[2] = {};
    for (int damped = 0; damped < 2; ++damped) {
        load(two_boxes(3, 50, damped ? "damp=10\n" : ""));
        for (int i = 0; i < 360 * 10; ++i) sim_substep();
        double top = 0;
        for (int i = 0; i < 360 * 2; ++i) {
            sim_substep();
            top = std::max(
                top,
                std::fabs(vdst(body_getposition(body_of(0)), body_getposition(body_of(1))) - 4.0));
        }
        amplitude[damped] = top;
    }
    EXPECT_GT(amplitude[0], 0.5);  // still swinging by about the stretch it started with
    EXPECT_LT(amplitude[1], 1e-3); // settled at the rest length
    drop_scene();
}

TEST(SpringSoftStart, ADampedSpringSwitchedBackOnEasesIntoItsStoredForce) {
    // Compressed by 2 m (rest length 6, ends 4 m apart), springs off for one sub-step, then on.
    struct soft_case {
        const char* what;
        const char* damp_line;
        double first_force;   // |force on a| in the first sub-step back on
        double force_after_t; // |force on a| once the soft start is over
    };
    const soft_case cases[] = {
        {"undamped: the whole force at once", "", 20.0, 20.0},
        {"damped: nothing at first, the whole force at the end", "damp=0.5\n", 0.0, 20.0},
    };
    for (const soft_case& c : cases) {
        load(two_boxes(6, 10, c.damp_line));
        spr_run = false;
        sim_substep();
        spr_run = true;
        // Hold the bodies still so that only the rest length changes.
        auto force_now = [] {
            body_setlinearvelocity(body_of(0), zvec2);
            body_setlinearvelocity(body_of(1), zvec2);
            body_settransform(body_of(0), {0, 20000}, 0);
            body_settransform(body_of(1), {5, 20000}, 0);
            b2_clearforces(phys);
            do_springs();
            return std::fabs(body_of(0)->force.x);
        };
        EXPECT_NEAR(force_now(), c.first_force, 1e-9) << c.what;
        double previous = 0;
        const int soft_steps = int(std::ceil(spring_soft_seconds / h));
        for (int i = 1; i < soft_steps / 2; ++i) previous = force_now();
        const double halfway = force_now();
        if (c.first_force == 0.0) {
            EXPECT_GT(halfway, previous) << c.what << ": grows steadily";
            EXPECT_NEAR(halfway, 10.0, 0.2) << c.what << ": half the stretch at half time";
        }
        for (int i = 0; i < soft_steps; ++i) force_now();
        EXPECT_NEAR(force_now(), c.force_after_t, 1e-9) << c.what;
        EXPECT_EQ(spring_rest_length(springs[0]), 6.0) << c.what;
    }
    drop_scene();
}

TEST(SpringSoftStart, SpringsThatStayOnNeverStartSoftly) {
    load(two_boxes(6, 10, "damp=0.5\n"));
    for (int i = 0; i < 10; ++i) sim_substep();
    EXPECT_FALSE(springs[0].soft_pending);
    EXPECT_EQ(springs[0].soft_left, 0.0);
    EXPECT_EQ(spring_rest_length(springs[0]), 6.0);
    drop_scene();
}

namespace {

// What the lander did after its springs came back on.
struct lander_run {
    double rise = 0;       // highest hull origin above where it stood before, metres
    double top_speed = 0;  // fastest lander body after switch-on, metres per second
    double end_speed = 0;  // fastest lander body at the end
    double hull_angle = 0; // hull angle at the end, radians
    double feet_below = 0; // lowest foot centre below the hull origin at the end (hull frame)
};

// Preset D: settle for settle frames, springs off for off_frames, on again, run on_frames.
lander_run springs_off_and_on(int settle, int off_frames, int on_frames) {
    load_preset('D');
    int32_t hull_ob = -1, hull_el = -1;
    id_to_ne(trk_id, hull_ob, hull_el);
    const std::size_t first = std::size_t(hull_ob);
    auto frames = [](int n) {
        for (int i = 0; i < n; ++i) sim_step(0);
    };
    frames(settle);
    const double start_y = body_getposition(ob[first].body).y;
    spr_run = false;
    frames(off_frames);
    spr_run = true;
    lander_run r{};
    auto fastest = [&] {
        double v = 0;
        for (std::size_t i = first; i < ob.size(); ++i)
            if (ob[i].used && ob[i].body) v = std::max(v, modv(ob[i].body->linear_velocity));
        return v;
    };
    for (int f = 0; f < on_frames; ++f) {
        frames(1);
        r.rise = std::max(r.rise, body_getposition(ob[first].body).y - start_y);
        r.top_speed = std::max(r.top_speed, fastest());
    }
    pbody_rec hull = ob[first].body;
    r.hull_angle = body_getangle(hull);
    r.end_speed = fastest();
    for (std::size_t i = first; i < ob.size(); ++i) {
        if (!ob[i].used || !ob[i].body) continue;
        for (const ob_elem_rec& e : ob[i].elems) {
            if (!e.used || e.type != elem_circle || e.rad < 0.4) continue; // the foot pads
            const vec2 foot = body_getlocalpoint(hull, body_getworldpoint(ob[i].body, e.off));
            r.feet_below = std::max(r.feet_below, -foot.y);
        }
    }
    return r;
}

} // namespace

TEST(SoftSprings, LanderSpringsOffAndOnDoNotThrowIt) {
    // Without damping and soft start the lander fell on its side while the springs were off
    // and was thrown up 5 m at 35 m/s when they came back, landing upside down.
    struct lander_case {
        int settle, off;
    };
    const lander_case cases[] = {{0, 100}, {60, 120}, {60, 600}};
    for (const lander_case& c : cases) {
        const lander_run r = springs_off_and_on(c.settle, c.off, 600);
        std::printf("settle %d, off %d frames: rise %.3f m, top speed %.3f m/s, end speed %.3f "
                    "m/s, hull angle %.3f, feet %.3f m below\n",
                    c.settle, c.off, r.rise, r.top_speed, r.end_speed, r.hull_angle, r.feet_below);
        const std::string what =
            "settle " + std::to_string(c.settle) + " off " + std::to_string(c.off);
        EXPECT_LT(r.rise, 0.6) << what;
        EXPECT_LT(r.top_speed, 5.0) << what;
        EXPECT_LT(r.end_speed, 0.05) << what;
        EXPECT_LT(std::fabs(r.hull_angle), 0.05) << what;
        EXPECT_GT(r.feet_below, 3.0) << what << ": legs out, not folded into the hull";
    }
    drop_scene();
}

TEST(SpringDampItem, ReadWrittenAndCheckedLikeTheOtherSpringItems) {
    struct item_case {
        const char* line;       // the damp line in the file ("" for none)
        const char* written;    // the damp line the writer gives ("" for none)
        const char* check_note; // a finding of --check, "" for none
    };
    const item_case cases[] = {
        {"", "", ""},
        {"damp=12.5\n", "damp=12.500000\n", ""},
        {"damp=0\n", "", ""},
        {"damp=-3\n", "damp=-3.000000\n", "damp value \"-3\" is negative"},
        {"damp=soft\n", "", "damp value \"soft\" is not a number: read as 0"},
        {"dmp=4\n", "", "unknown key \"dmp\" in [spring] (did you mean \"damp\"?)"},
    };
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("tessaly_damp_" + std::to_string(::getpid()));
    for (const item_case& c : cases) {
        const std::string text = two_boxes(4, 10, c.line);
        load(text);
        const std::string saved = scene_to_text();
        const std::string spring_block = saved.substr(saved.find("[spring]"));
        EXPECT_EQ(spring_block, "[spring]\nid_a=0\nid_b=1\npos_a=0.500000,0.000000\n"
                                "pos_b=-0.500000,0.000000\nlen=4.000000\nk=10.000000\n" +
                                    std::string(c.written) + "\n")
            << c.line;
        // Read back, the same text again.
        load(saved);
        EXPECT_EQ(scene_to_text(), saved) << c.line;
        std::ofstream(file) << text;
        std::ostringstream out;
        check_scene_file(file.string(), out);
        if (*c.check_note)
            EXPECT_NE(out.str().find(c.check_note), std::string::npos) << out.str();
        else
            EXPECT_EQ(out.str(), "") << c.line;
    }
    std::filesystem::remove(file);
    drop_scene();
}
