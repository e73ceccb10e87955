// The turned view's scene item (view=1 in [sim]: read, written only when on, known to the
// checker, left alone by files without it), the turned renderer and the planet discs, and
// the speed-up levels: their sub-step counts and that a level changes only how many equal
// sub-steps a frame runs.
#include "scene_fixture.h"

#include "graphics/graph32.h"
#include "sim/speed_levels.h"
#include "sim/tsl_check.h"
#include "sim/tsl_draw.h"
#include "tests/sim/preset_scene.h"

#include <cmath>
#include <cstring>

namespace {

class ViewItemTest : public SceneTest {
protected:
    void TearDown() override {
        view_up = false;
        SceneTest::TearDown();
    }
};

const std::string one_box = "[body]\npos=0,2000\nelement=id:0;type:3;rad:1;\n";

TEST_F(ViewItemTest, ReadWrittenOnlyWhenOnAndAbsentLeavesItAsItWas) {
    struct view_case {
        bool before;
        const char* sim; // the [sim] lines of the file
        bool after;
    };
    const view_case cases[] = {
        {false, "view=1\n", true}, {true, "view=0\n", false}, {false, "view=7\n", true},
        {false, "", false},        {true, "", true},          {true, "view=x\n", false},
    };
    for (const view_case& c : cases) {
        reset_scene();
        view_up = c.before;
        load(std::string("[sim]\npan=0,0\nzoom=0.06\n") + c.sim + one_box);
        EXPECT_EQ(view_up, c.after) << c.sim;
        const std::string saved = scene_to_text();
        EXPECT_EQ(saved.find("view=1\n") != std::string::npos, c.after) << saved;
        EXPECT_EQ(saved.find("view="), saved.rfind("view=")); // at most once
        // It sits in the view block, before the first body.
        if (c.after) { EXPECT_LT(saved.find("view=1\n"), saved.find("[body]")); }
    }
}

TEST_F(ViewItemTest, SavedOnReadsBackOn) {
    view_up = true;
    load(one_box);
    const std::string first = scene_to_text();
    reset_scene();
    view_up = false;
    load(first);
    EXPECT_TRUE(view_up);
    EXPECT_EQ(scene_to_text(), first);
}

TEST_F(ViewItemTest, TheCheckerKnowsItAndRestoresTheSetting) {
    const std::string path = (dir / "v.scn").string();
    struct check_case {
        const char* sim;
        int status;
        const char* finding;
    };
    const check_case cases[] = {
        {"view=1\n", 0, ""},
        {"view=on\n", 1, "view value \"on\" is not an integer"},
        {"vew=1\n", 1, "did you mean \"view\"?"},
    };
    for (const check_case& c : cases) {
        write_file(path, std::string("[sim]\n") + c.sim + one_box);
        view_up = false;
        std::ostringstream out;
        EXPECT_EQ(check_scene_file(path, out), c.status) << out.str();
        EXPECT_NE(out.str().find(c.finding), std::string::npos) << out.str();
        EXPECT_FALSE(view_up) << "the checker read into a scratch scene";
    }
}

// A 64 x 64 buffer, cleared.
struct canvas {
    std::vector<crgba> px = std::vector<crgba>(64 * 64, gclaz);
    typspr spr{};
    canvas() {
        spr.pixels = px.data();
        spr.width = 64;
        spr.height = 64;
        spr.loaded = true;
    }
    std::uint32_t at(int x, int y) const { return crgba_value(px[std::size_t(y) * 64 + x]); }
    bool operator==(const canvas& o) const {
        return std::memcmp(px.data(), o.px.data(), px.size() * sizeof(crgba)) == 0;
    }
};

pbody_rec body_with_circle(vec2 pos, double radius, const crgba& colour) {
    body_def_rec bd = blank_body_def();
    bd.type = b2_dynamicBody;
    pbody_rec b = b2_createbody(phys, bd);
    body_settransform(b, pos, 0.0);
    fixture_def_rec fd = blank_fixture_def();
    circle_shape_rec* c = circle_create();
    c->radius = radius;
    fd.shape = c;
    fd.color = colour;
    body_create_fixture(b, fd, true, true);
    return b;
}

TEST_F(ViewItemTest, TurnedRendererTurnsAboutTheCentre) {
    empty_scene();
    body_with_circle({1, 0}, 0.25, gclred);    // right of the centre
    body_with_circle({0, -1}, 0.25, gclgreen); // below it
    canvas plain, zero, quarter;
    tsl_draw_scene(&plain.spr, {0, 0}, 20.0);
    tsl_draw_scene_turned(&zero.spr, {0, 0}, 20.0, 0.0);
    EXPECT_TRUE(plain == zero) << "angle 0 draws the unturned view";
    tsl_draw_scene_turned(&quarter.spr, {0, 0}, 20.0, std::acos(-1.0) / 2);
    // A quarter turn counter-clockwise: world +x points up, world -y points right.
    EXPECT_EQ(plain.at(52, 32), crgba_value(gclred));       // circle centre (52, 32) radius 5: its
    EXPECT_EQ(quarter.at(32, 12 + 5), crgba_value(gclred)); // radius line from (32, 12) down 5
    EXPECT_EQ(quarter.at(52, 32), crgba_value(gclgreen));   // the lower circle moved right
    EXPECT_EQ(quarter.at(32, 7), crgba_value(gclred));      // top of the red circle
    EXPECT_NE(quarter.at(32, 57), crgba_value(gclred));
}

TEST_F(ViewItemTest, PlanetDiscsAreFilledInTheirShade) {
    empty_scene();
    planets.assign(1, planet_rec{});
    planets[0].pos = {10, 0};
    planets[0].radius = 0.5;
    planets[0].color = tcrgba(200, 100, 40, 255);
    const crgba fill = tsl_planet_fill(planets[0].color);
    EXPECT_EQ(crgba_value(fill), crgba_value(tcrgba(100, 50, 20, 255)));
    canvas c;
    tsl_draw_planet_discs(&c.spr, {10, 0}, 20.0, 0.3);
    EXPECT_EQ(c.at(32, 32), crgba_value(fill));
    EXPECT_EQ(c.at(32 + 10, 32), crgba_value(fill)); // on the rim, radius 10
    EXPECT_EQ(c.at(32 + 11, 32), 0u);
    // Turned a quarter about (0, 0), the planet 10 m to the right lands 200 px above: off.
    canvas turned;
    tsl_draw_planet_discs(&turned.spr, {0, 0}, 2.0, std::acos(-1.0) / 2);
    EXPECT_EQ(turned.at(32, 32 - 20), crgba_value(fill));
    EXPECT_EQ(turned.at(32 + 20, 32), 0u);
    planets.clear();
}

class SpeedLevelTest : public SceneTest {
protected:
    void TearDown() override {
        speedup = false;
        speed_level = 1;
        SceneTest::TearDown();
    }
};

TEST_F(SpeedLevelTest, KeysStepThroughTheLevels) {
    enum op { raise, lower, toggle };
    struct level_case {
        std::vector<op> ops;
        int factor;
    };
    const level_case cases[] = {
        {{}, 1},
        {{raise}, 4},
        {{raise, raise}, 16},
        {{raise, raise, raise}, 64},
        {{raise, raise, raise, raise}, 64},
        {{raise, raise, raise, lower}, 16},
        {{raise, lower}, 1},
        {{lower}, 1},
        {{raise, raise, lower, lower, lower}, 1},
        {{toggle}, 4}, // ">>" alone: speedup on, x4
        {{raise, raise, toggle}, 1},
        {{raise, raise, toggle, toggle}, 4}, // ">>" again is x4, not the level "." had
    };
    for (const level_case& c : cases) {
        speedup = false;
        speed_level = 1;
        for (op o : c.ops) {
            if (o == raise) speed_raise();
            if (o == lower) speed_lower();
            if (o == toggle) { // what the ">>" button does
                speedup = !speedup;
                speed_level = 1;
            }
        }
        EXPECT_EQ(speed_factor(), c.factor);
        EXPECT_EQ(frame_substeps(), 6 * c.factor);
        EXPECT_EQ(speedup, c.factor > 1);
    }
    // Setting speedup directly keeps the fixed x4.
    speedup = true;
    EXPECT_EQ(frame_substeps(), sim_substeps(true));
}

// The bodies' motion, bit for bit.
std::vector<double> motion() {
    std::vector<double> m;
    for (pbody_rec b = phys.body_list; b; b = b->next) {
        const vec2 p = body_getposition(b);
        m.insert(m.end(), {p.x, p.y, b->linear_velocity.x, b->linear_velocity.y, body_getangle(b),
                           b->angular_velocity});
    }
    for (const ob_rec& o : ob) m.insert(m.end(), {o.pos.x, o.pos.y, o.vel.x, o.vel.y});
    return m;
}

TEST_F(SpeedLevelTest, ALevelRunsTheSameSubStepsAsMoreFrames) {
    for (const char preset : {'A', 'D'}) {
        for (int level = 1; level <= speed_level_max; ++level) {
            load_preset(preset);
            speedup = false;
            int64_t start = substeps_done;
            for (int i = 0; i < (1 << (2 * level)) * 3; ++i) sim_step(0);
            const std::vector<double> slow = motion();
            EXPECT_EQ(substeps_done - start, 6 * 3 * (1 << (2 * level)));
            load_preset(preset);
            speedup = true;
            speed_level = level;
            start = substeps_done;
            for (int i = 0; i < 3; ++i) sim_step(0);
            EXPECT_EQ(substeps_done - start, 6 * 3 * (1 << (2 * level)));
            EXPECT_TRUE(motion() == slow) << preset << " level " << level;
        }
    }
}

} // namespace
