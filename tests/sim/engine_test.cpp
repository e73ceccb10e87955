// Engines: the element items read, written and read back; the throttle in steps and in [sim];
// the push of a burning engine along its own up axis at its off point, scaled by the throttle;
// fuel running down and stopping the engine; the weight of the fuel; debris never burning;
// the queries the instruments use; and the flame drawn behind a burning engine.
#include "scene_fixture.h"

#include "graphics/graph32.h"
#include "sim/engine.h"
#include "sim/tsl.h"
#include "sim/tsl_draw.h"
#include "tests/sim/test_canvas.h"

#include <cmath>
#include <vector>

namespace {

constexpr double h = 1.0 / 360.0;
constexpr double pi = 3.14159265358979323846;

class EngineTest : public SceneTest {};

// Far above planet 0 gravity is weak (about 0.025 m/s^2): free space for pushing.
constexpr vec2 space{0.0, 20000.0};

std::string num(double v) { return std::to_string(v); }

// A body at pos (angle a) with one square element of side 2 (area 4, density 1), given the
// element items in extra.
std::string engine_body(const std::string& extra, double a = 0.0, vec2 pos = space,
                        unsigned flags = 0, const std::string& off = "0,0", double ang = 0.0) {
    char fl[16];
    std::snprintf(fl, sizeof fl, "%08X", flags);
    return "[body]\npos=" + num(pos.x) + "," + num(pos.y) + "\nangle=" + num(a) + "\nflags=" + fl +
           "\nelement=id:0;type:1;col_mask:00000001;col_grp:0;rest:0;fric:0.5;dens:1;off:" + off +
           ";ang:" + num(ang) + ";surf:-1,-1|1,-1|1,1|-1,1;" + extra + "\n";
}

// Loads the scene text with element 0 tracked.
void load_tracked(const std::string& text) {
    trk_id = load_sim_text("[sim]\ntrack=0\n" + text, zvec2);
    upd_tracker();
}

void substeps(int n) {
    for (int i = 0; i < n; ++i) sim_substep();
}

ob_elem_rec& elem0() { return ob[0].elems[0]; }
pbody_rec body0() { return ob[0].body; }

// The element line the writer makes for the loaded scene's first element.
std::string written_element() {
    const std::string text = scene_to_text();
    const std::size_t at = text.find("element=");
    return text.substr(at, text.find('\n', at) - at);
}

} // namespace

// Each row: element items as read, the engine fields they give, and the items as written.
TEST_F(EngineTest, ItemsAreReadAndWrittenBackAsTheyWere) {
    struct item_case {
        std::string items;
        double thrust;
        std::string key;
        double fuel;
        double fuel_mass;
        std::string written; // what follows the surf item
    };
    const item_case cases[] = {
        {"", 0, "", 0, 0, ""},
        {"thrust:450;thr_key:\"e\";fuel:8;", 450, "e", 8, 0,
         "thrust:450.000000;thr_key:\"e\";fuel:8.000000;fuel_mass:0.000000;"},
        {"thr_key:\"a\";thrust:12.5;fuel:3.25;fuel_mass:0.4;", 12.5, "a", 3.25, 0.4,
         "thrust:12.500000;thr_key:\"a\";fuel:3.250000;fuel_mass:0.400000;"},
        // Fuel alone still marks an engine, so nothing is lost on the way through a file.
        {"fuel:2;", 0, "", 2, 0, "thrust:0.000000;fuel:2.000000;fuel_mass:0.000000;"},
        {"thrust:100;thr_key:\"]\";fuel:0;", 100, "]", 0, 0,
         "thrust:100.000000;thr_key:\"]\";fuel:0.000000;fuel_mass:0.000000;"},
        // Unreadable numbers read as 0, negative ones are kept (and reported by the checker).
        {"thrust:lots;thr_key:\"r\";fuel:-1;", 0, "r", -1, 0,
         "thrust:0.000000;thr_key:\"r\";fuel:-1.000000;fuel_mass:0.000000;"},
    };
    for (const item_case& c : cases) {
        reset_scene();
        load_tracked(engine_body(c.items));
        EXPECT_EQ(elem0().thrust, c.thrust) << c.items;
        EXPECT_EQ(elem0().thr_key, c.key) << c.items;
        EXPECT_EQ(elem0().fuel, c.fuel) << c.items;
        EXPECT_EQ(elem0().fuel_mass, c.fuel_mass) << c.items;
        const std::string first = written_element();
        const std::string surf = "surf:-1.000000,-1.000000|1.000000,-1.000000|1.000000,"
                                 "1.000000|-1.000000,1.000000;";
        EXPECT_EQ(first.substr(first.find(surf) + surf.size()), c.written) << c.items;
        // Read back, it writes the same bytes.
        const std::string saved = scene_to_text();
        reset_scene();
        load_sim_text(saved, zvec2);
        EXPECT_EQ(scene_to_text(), saved) << c.items;
    }
}

TEST_F(EngineTest, ThrottleStepsByTenthsWithinZeroAndOne) {
    EXPECT_EQ(throttle, 1.0);
    throttle_up();
    EXPECT_EQ(throttle, 1.0);
    for (int i = 9; i >= 0; --i) {
        throttle_down();
        EXPECT_EQ(throttle, i / 10.0) << i;
    }
    throttle_down();
    EXPECT_EQ(throttle, 0.0);
    for (int i = 1; i <= 10; ++i) {
        throttle_up();
        EXPECT_EQ(throttle, i / 10.0) << i;
    }
}

// The throttle is written only when it is not the default, and read back (clamped to 0..1).
TEST_F(EngineTest, ThrottleIsSavedInSimOnlyWhenNotFull) {
    const std::string plain = scene_to_text();
    EXPECT_EQ(plain.find("throttle"), std::string::npos);
    struct throttle_case {
        std::string line;
        double value;
        std::string written;
    };
    const throttle_case cases[] = {
        {"throttle=0.3", 0.3, "throttle=0.300000\n"},
        {"throttle=0", 0.0, "throttle=0.000000\n"},
        {"throttle=1", 1.0, ""},
        {"throttle=7", 1.0, ""},
        {"throttle=-2", 0.0, "throttle=0.000000\n"},
    };
    for (const throttle_case& c : cases) {
        reset_scene();
        load_sim_text("[sim]\n" + c.line + "\n", zvec2);
        EXPECT_EQ(throttle, c.value) << c.line;
        const std::string text = scene_to_text();
        const std::size_t zoom_end = text.find('\n', text.find("zoom=")) + 1;
        EXPECT_EQ(text.substr(zoom_end, c.written.size()), c.written) << c.line;
        EXPECT_EQ(text.find("throttle") != std::string::npos, !c.written.empty()) << c.line;
    }
}

// Thrust pushes along the element's up axis turned by ang and by the body's angle.
TEST_F(EngineTest, ThrustActsAlongTheElementsOwnUpAxis) {
    struct dir_case {
        double body_angle;
        double elem_ang;
    };
    const dir_case cases[] = {{0, 0}, {0, pi / 2}, {pi / 2, 0}, {0.3, -1.1}, {-2.0, 0.7}};
    for (const dir_case& c : cases) {
        reset_scene();
        load_tracked(engine_body("thrust:40;thr_key:\"e\";fuel:10;", c.body_angle, space, 0, "0,0",
                                 c.elem_ang));
        const double m = body0()->mass;
        EXPECT_NEAR(m, 4.0, 1e-9);
        engine_key("e", true);
        substeps(36);
        const vec2 v = body0()->linear_velocity;
        const double a = c.body_angle + c.elem_ang;
        // 0.1 s at 10 m/s^2 along (-sin a, cos a), plus a trace of gravity.
        EXPECT_NEAR(v.x, -std::sin(a) * 1.0, 0.01) << c.body_angle << " " << c.elem_ang;
        EXPECT_NEAR(v.y, std::cos(a) * 1.0, 0.01) << c.body_angle << " " << c.elem_ang;
        EXPECT_NEAR(body0()->angular_velocity, 0.0, 1e-9);
    }
}

// An engine set off the centre of mass turns the craft; the turn follows the side.
TEST_F(EngineTest, AnOffCentreEngineTurnsTheCraft) {
    for (const auto& [off, sign] : {std::pair{"0.5,0", 1.0}, std::pair{"-0.5,0", -1.0}}) {
        reset_scene();
        // Pushing up at the right of the centre turns counter-clockwise.
        load_tracked("[body]\npos=0,20000\n"
                     "element=id:0;type:1;dens:1;surf:-1,-1|1,-1|1,1|-1,1;\n"
                     "element=id:1;type:3;dens:1;rad:0.1;thrust:40;thr_key:\"e\";fuel:10;off:" +
                     std::string(off) + ";\n");
        engine_key("e", true);
        substeps(36);
        EXPECT_GT(body0()->angular_velocity * sign, 0.1) << off;
    }
}

// Fuel runs down by throttle x time while the key is held; at 0 the engine stops.
TEST_F(EngineTest, FuelRunsDownByThrottleTimesTimeAndTheEngineStopsEmpty) {
    for (double t : {1.0, 0.5}) {
        reset_scene();
        throttle = t;
        load_tracked(engine_body("thrust:40;thr_key:\"e\";fuel:0.1;"));
        engine_key("e", true);
        double expect = 0.1;
        int steps = 0;
        while (engine_burning(0, 0) && steps < 1000) {
            sim_substep();
            expect = std::max(0.0, expect - t * h);
            ++steps;
            ASSERT_EQ(elem0().fuel, expect) << t << " step " << steps;
        }
        EXPECT_EQ(elem0().fuel, 0.0) << t;
        // 0.1 s of fuel lasts 0.1 / t seconds (to a sub-step: the sums are rounded).
        EXPECT_LE(std::fabs(steps - 0.1 / t / h), 1.0) << t;
        // The push while it burned: thrust x throttle / mass x time.
        const double vy = body0()->linear_velocity.y;
        EXPECT_NEAR(vy, 40.0 * t / 4.0 * steps * h, 0.01) << t;
        substeps(36);
        EXPECT_NEAR(body0()->linear_velocity.y, vy, 0.005) << t; // only faint gravity now
    }
}

// Nothing burns without its key, with the throttle closed, with another key, or released.
TEST_F(EngineTest, OnlyItsHeldKeyWithAnOpenThrottleBurns) {
    load_tracked(engine_body("thrust:40;thr_key:\"r\";fuel:5;"));
    EXPECT_FALSE(engine_burning(0, 0));
    engine_key("e", true);
    EXPECT_FALSE(engine_burning(0, 0));
    engine_key("r", true);
    EXPECT_TRUE(engine_burning(0, 0));
    throttle = 0.0;
    EXPECT_FALSE(engine_burning(0, 0));
    substeps(10);
    EXPECT_EQ(elem0().fuel, 5.0);
    throttle = 1.0;
    engine_key("r", false);
    EXPECT_FALSE(engine_burning(0, 0));
    substeps(10);
    EXPECT_EQ(elem0().fuel, 5.0);
    EXPECT_NEAR(modv(body0()->linear_velocity), 0.0, 0.01);
    // Names no engine may bind are not held state at all.
    engine_key("tab", true);
    EXPECT_FALSE(engine_key_held("tab"));
    for (const char* k : {"e", "r", "a", "d", "w", "s", "[", "]", "1", "2", "3"})
        EXPECT_TRUE(engine_key_name(k)) << k;
    for (const char* k : {"", "q", "x", "tab", "E", "ee"}) EXPECT_FALSE(engine_key_name(k)) << k;
}

// With a fuel mass the element weighs its fuel; the body gets lighter as it burns and ends at
// its dry mass, and the centre of mass follows the fuel.
TEST_F(EngineTest, FuelMassWeighsAndBurnsAway) {
    // Two squares: a dry one at x = -2 and a fuelled engine at x = +2 (2 s x 3 kg/s = 6 kg).
    load_tracked("[body]\npos=0,20000\n"
                 "element=id:0;type:1;dens:1;off:-2,0;surf:-1,-1|1,-1|1,1|-1,1;\n"
                 "element=id:1;type:1;dens:1;off:2,0;surf:-1,-1|1,-1|1,1|-1,1;"
                 "thrust:100;thr_key:\"e\";fuel:2;fuel_mass:3;\n[links]\n0,1\n");
    pbody_rec b = body0();
    EXPECT_NEAR(b->mass, 4.0 + 4.0 + 6.0, 1e-9);
    EXPECT_NEAR(b->sweep.local_center.x, (-2.0 * 4 + 2.0 * 10) / 14.0, 1e-9);
    engine_key("e", true);
    substeps(360);
    EXPECT_NEAR(b->mass, 8.0 + 3.0, 1e-6);
    substeps(400);
    EXPECT_EQ(ob[0].elems[1].fuel, 0.0);
    EXPECT_EQ(b->mass, 8.0);
    EXPECT_NEAR(b->sweep.local_center.x, 0.0, 1e-12);
    // A rebuilt body (relink) gets the same mass from the records.
    update_linkage();
    EXPECT_EQ(ob.back().body->mass, 8.0);
}

// A fuel mass reads back from a save with the fuel left, and the body weighs it again.
TEST_F(EngineTest, FuelLeftIsSavedAndWeighsAgainAfterLoading) {
    load_tracked(engine_body("thrust:100;thr_key:\"e\";fuel:4;fuel_mass:0.5;"));
    EXPECT_NEAR(body0()->mass, 6.0, 1e-9);
    engine_key("e", true);
    substeps(360); // one second of burn
    engine_key("e", false);
    const double left = elem0().fuel;
    EXPECT_NEAR(left, 3.0, 1e-9);
    const std::string path = (dir / "burnt.scn").string();
    save_sim(path);
    reset_scene();
    load_tracked(read_file(path));
    EXPECT_NEAR(elem0().fuel, left, 1e-6);
    EXPECT_NEAR(body0()->mass, 4.0 + 0.5 * left, 1e-6);
}

// A detachable object that is debris (far from the tracked craft) keeps its fuel.
TEST_F(EngineTest, DebrisNeverBurns) {
    std::string far =
        engine_body("thrust:40;thr_key:\"e\";fuel:5;", 0, {500.0, 20000.0}, ob_flag_detachable);
    far.replace(far.find("id:0"), 4, "id:1");
    load_tracked("[body]\npos=0,20000\nelement=id:0;type:3;rad:0.5;dens:1;\n" + far);
    ASSERT_EQ(ob.size(), 2u);
    engine_key("e", true);
    substeps(20);
    EXPECT_NE(ob[1].flags & ob_flag_debris, 0u);
    EXPECT_FALSE(engine_burning(1, 0));
    EXPECT_EQ(ob[1].elems[0].fuel, 5.0);
    EXPECT_TRUE(object_has_engines(1));
}

TEST_F(EngineTest, QueriesSumTheLiveEnginesOfAnObject) {
    load_tracked("[body]\npos=0,20000\n"
                 "element=id:0;type:3;rad:0.5;dens:1;\n"
                 "element=id:1;type:3;rad:0.2;dens:1;thrust:10;thr_key:\"a\";fuel:1.5;"
                 "del_key:\"q\";\n"
                 "element=id:2;type:3;rad:0.2;dens:1;thrust:10;thr_key:\"d\";fuel:2.25;\n"
                 "[body]\npos=5,20000\nelement=id:3;type:3;rad:0.5;dens:1;\n"
                 "[links]\n0,1\n0,2\n");
    EXPECT_TRUE(object_has_engines(0));
    EXPECT_FALSE(object_has_engines(1));
    EXPECT_FALSE(object_has_engines(7));
    EXPECT_FALSE(object_has_engines(-1));
    EXPECT_EQ(object_fuel(0), 3.75);
    EXPECT_EQ(object_fuel(1), 0.0);
    EXPECT_FALSE(engine_burning(0, 9));
    EXPECT_FALSE(engine_burning(-3, 0));
    delete_by_key("q"); // relinks: the craft is the last object now
    const int32_t craft = int32_t(ob.size()) - 2;
    EXPECT_TRUE(object_has_engines(craft));
    EXPECT_EQ(object_fuel(craft), 2.25);
}

namespace {

// Pixels of the flame's colours in the rows from y0 to y1.
int flame_pixels(const canvas& c, int32_t y0, int32_t y1) {
    int n = 0;
    for (int32_t y = y0; y <= y1; ++y)
        for (int32_t x = 0; x < c.spr.width; ++x) {
            const crgba p = c.pixel(x, y);
            n += (p[2] == 255 && (p[1] == 140 || p[1] == 235)) ? 1 : 0;
        }
    return n;
}

} // namespace

// A burning engine draws its flame below its lowest edge (world down is screen down at angle
// 0); the flame grows with the throttle and is not drawn when the engine does not burn.
TEST_F(EngineTest, ABurningEngineDrawsAFlameBehindIt) {
    load_tracked(engine_body("thrust:400;thr_key:\"e\";fuel:5;"));
    // 20 pixels per unit around the body: the square spans rows 80 to 120, its lower edge at
    // row 120; the full flame is 0.12 x sqrt(400) = 2.4 units = 48 pixels long.
    const vec2 centre = body_getposition(body0());
    canvas off(200, 200);
    draw_engine_flames(&off.spr, centre, 20.0);
    EXPECT_EQ(flame_pixels(off, 0, 199), 0);
    engine_key("e", true);
    canvas full(200, 200);
    draw_engine_flames(&full.spr, centre, 20.0);
    EXPECT_EQ(flame_pixels(full, 0, 119), 0);
    EXPECT_GT(flame_pixels(full, 160, 168), 0);
    EXPECT_EQ(flame_pixels(full, 170, 199), 0);
    throttle = 0.5;
    canvas half(200, 200);
    draw_engine_flames(&half.spr, centre, 20.0);
    EXPECT_GT(flame_pixels(half, 136, 144), 0);
    EXPECT_EQ(flame_pixels(half, 146, 199), 0);
    // The scene renderer draws it too.
    canvas scene(200, 200);
    tsl_draw_scene(&scene.spr, centre, 20.0);
    EXPECT_GT(flame_pixels(scene, 136, 144), 0);
}
