// The simulation step on small scenes written here as scene text: planetary gravity, resting
// and sleeping, orbits as body and as debris, timers and fuses to the sub-step, detachable
// objects leaving and re-entering the world, springs, motor keys and deletion by key.
#include "physics/phys2d.h"
#include "sim/tsl.h"
#include "sim/tsl_rec.h"
#include "sim/tsl_saveload.h"
#include "tests/sim/preset_scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

constexpr double r0 = 987.3477;      // planet 0 radius
constexpr double mu0 = 9968759.1476; // |mu| of planet 0
constexpr double h = 1.0 / 360.0;

std::string num(double v) { return std::to_string(v); }
std::string pair(vec2 v) { return num(v.x) + "," + num(v.y); }

// Element text of a square of half-size half centred at off.
std::string box(int id, double half, vec2 off = {}, const std::string& extra = "",
                double dens = 1.0, double rest = 0.0) {
    const std::string a = num(-half);
    const std::string b = num(half);
    return "element=id:" + std::to_string(id) +
           ";type:1;col_mask:00000001;col_grp:0;rest:" + num(rest) +
           ";fric:0.500000;dens:" + num(dens) + ";off:" + pair(off) + ";ang:0;" + extra +
           "surf:" + a + "," + a + "|" + b + "," + a + "|" + b + "," + b + "|" + a + "," + b +
           ";\n";
}

std::string body(vec2 pos, const std::string& elems, unsigned flags = 0, vec2 vel = {},
                 double timer = 0.0, double angvel = 0.0) {
    char fl[16];
    std::snprintf(fl, sizeof fl, "%08X", flags);
    return "[body]\npos=" + pair(pos) + "\nvel=" + pair(vel) + "\nangvel=" + num(angvel) +
           "\nflags=" + fl + "\ntimer=" + num(timer) + "\n" + elems;
}

std::string track(int id) { return "[sim]\ntrack=" + std::to_string(id) + "\n"; }

// Loads the scene text and makes its track result the tracked element.
void load(const std::string& text) {
    trk_id = load_sim_text(text, zvec2);
    upd_tracker();
}

void substeps(int n) {
    for (int i = 0; i < n; ++i) sim_substep();
}

vec2 body_pos(int obi) { return body_getposition(ob[std::size_t(obi)].body); }

// Far above planet 0 gravity is weak (about 0.025): room for free-space experiments.
constexpr vec2 space{0.0, 20000.0};

vec2 at(double dx, double dy = 0.0) { return {space.x + dx, space.y + dy}; }

} // namespace

TEST(SimStep, FrameRunsSixSubStepsOrTwentyFourWithSpeedup) {
    fresh_scene();
    load(body(space, box(0, 0.5), ob_flag_timed, {}, 10.0));
    double expect = 10.0;
    sim_step(0.0);
    for (int i = 0; i < 6; ++i) expect -= h;
    EXPECT_EQ(ob[0].timer, expect);
    speedup = true;
    sim_step(0.0);
    for (int i = 0; i < 24; ++i) expect -= h;
    EXPECT_EQ(ob[0].timer, expect);
}

TEST(Gravity, SurfaceAccelerationOfPlanetZeroPointsAtItsCentre) {
    fresh_scene();
    for (double theta : {0.0, 1.0, 2.5, -2.0}) {
        const vec2 x{r0 * std::sin(theta), r0 * std::cos(theta)};
        const vec2 a = gracc(x);
        EXPECT_NEAR(modv(a), 1.05 * 3.1 * std::acos(-1.0), 0.001) << theta;
        EXPECT_GT(-smulv(nrvec(a), nrvec(x)), 0.999999) << theta;
    }
    EXPECT_NEAR(modv(gracc({0.0, r0})), 10.2, 0.05);
}

TEST(Gravity, ForceOnAnAwakeBodyIsMassTimesAcceleration) {
    fresh_scene();
    load(body({300.0, 1200.0}, box(0, 1.0, {}, "", 2.0)));
    pbody_rec b = ob[0].body;
    planet_gravity(h);
    const vec2 a = gracc(body_getposition(b));
    EXPECT_NEAR(b->force.x, a.x * b->mass, 1e-6);
    EXPECT_NEAR(b->force.y, a.y * b->mass, 1e-6);
    EXPECT_EQ(b->torque, 0.0);
}

TEST(Gravity, BodyDroppedOntoPlanetZeroComesToRestAndSleeps) {
    fresh_scene();
    load(body({0.0, r0 + 3.0}, box(0, 0.5)));
    pbody_rec b = ob[0].body;
    for (int frame = 0; frame < 600 && body_isawake(b); ++frame) sim_step(0.0);
    EXPECT_FALSE(body_isawake(b));
    EXPECT_NEAR(modv(body_getposition(b)), r0 + 0.5, 0.03);
    EXPECT_NEAR(body_getposition(b).x, 0.0, 0.01);
    // Asleep, it gets no gravity and stays where it is.
    const vec2 p = body_getposition(b);
    sim_step(0.0);
    EXPECT_EQ(body_getposition(b).y, p.y);
    EXPECT_EQ(b->force.x, 0.0);
}

// At a planet's exact centre the pull has no direction: that planet adds nothing, and the
// other planets' pulls stay finite. Points next to the centre still get a finite pull.
TEST(Gravity, NoPullAtAPlanetsCentreAndEveryPullFinite) {
    fresh_scene();
    for (std::size_t k = 0; k < planets.size(); ++k) {
        const vec2 c = planets[k].pos;
        const vec2 a = gracc(c);
        EXPECT_TRUE(std::isfinite(a.x) && std::isfinite(a.y)) << k;
        vec2 others{};
        for (std::size_t j = 0; j < planets.size(); ++j) {
            if (j == k) continue;
            const vec2 d = subv(c, planets[j].pos);
            others = addv(others, nmulv(d, planets[j].mu / modvs(d) / modv(d)));
        }
        EXPECT_EQ(a.x, others.x) << k;
        EXPECT_EQ(a.y, others.y) << k;
        for (const double dx : {1e-300, 1e-160, 1e-9}) {
            const vec2 near = gracc(vec2{c.x + dx, c.y});
            EXPECT_TRUE(std::isfinite(near.x) && std::isfinite(near.y)) << k << " " << dx;
        }
    }
}

// A body without a pos line sits at planet 0's centre. It gets no force there, and nothing
// it touches turns to NaN: the tracked craft far away flies on, and so does debris.
TEST(Gravity, BodyAtAPlanetsCentrePoisonsNothing) {
    fresh_scene();
    const vec2 craft{0.0, r0 + 0.5};
    load(track(1) + "[body]\n" + box(0, 0.5) + body(craft, box(1, 0.5)) +
         body({0.0, 1500.0}, box(2, 0.5), ob_flag_detachable | ob_flag_debris, {57.7, 0.0}) +
         "[body]\nflags=00000018\nvel=1,0\n" + box(3, 0.5));
    ASSERT_EQ(ob[0].pos.x, 0.0);
    planet_gravity(h);
    // Only the other planets pull it (from their rounded centres: close to gracc).
    const vec2 f = nmulv(gracc(ob[0].pos), ob[0].body->mass);
    EXPECT_NEAR(ob[0].body->force.x, f.x, 0.05 * std::fabs(f.x));
    EXPECT_NEAR(ob[0].body->force.y, f.y, 0.05 * std::fabs(f.y));
    for (int frame = 0; frame < 120; ++frame) sim_step(0.0);
    for (std::size_t i = 0; i < ob.size(); ++i) {
        const vec2 p = ob[i].body ? body_getposition(ob[i].body) : ob[i].pos;
        const vec2 v = ob[i].body ? ob[i].body->linear_velocity : ob[i].vel;
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << i;
        EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y)) << i;
    }
    EXPECT_NEAR(body_pos(1).y, r0 + 0.5, 0.1);
}

// Springs whose force would not be finite apply none.
TEST(Springs, ForceThatIsNotFiniteIsNotApplied) {
    fresh_scene();
    load(body(at(0), box(0, 0.5)) + body(at(3), box(1, 0.5)) +
         "[spring]\nid_a=0\nid_b=1\nlen=1\nk=1e308\n");
    springs[0].k = HUGE_VAL;
    do_springs();
    EXPECT_EQ(ob[0].body->force.x, 0.0);
    springs[0].k = 2.0;
    do_springs();
    EXPECT_NEAR(ob[0].body->force.x, 4.0, 1e-9);
}

namespace {

// Largest relative deviation from radius 1500 over one orbit; reads the object's position
// from its body, or from its records while it is debris.
double orbit_deviation(int obi) {
    const double r = 1500.0;
    const double period = 2.0 * std::acos(-1.0) * r / std::sqrt(mu0 / r);
    const int frames = int(period * 60.0) + 1;
    double worst = 0.0;
    for (int f = 0; f < frames; ++f) {
        sim_step(0.0);
        const ob_rec& o = ob[std::size_t(obi)];
        const vec2 p = o.body != nullptr ? body_getposition(o.body) : o.pos;
        worst = std::max(worst, std::fabs(modv(p) - r) / r);
    }
    return worst;
}

std::string orbiter(unsigned flags) {
    return body({0.0, 1500.0}, box(0, 0.5), flags, {std::sqrt(mu0 / 1500.0), 0.0});
}

} // namespace

TEST(Orbit, CircularOrbitAsBodyKeepsItsRadius) {
    fresh_scene();
    load(orbiter(0));
    EXPECT_LT(orbit_deviation(0), 0.01);
    EXPECT_NE(ob[0].body, nullptr);
}

TEST(Orbit, CircularOrbitAsDebrisKeepsItsRadiusAndCrossesNothing) {
    fresh_scene();
    // A tracked crate resting on the surface keeps the orbiter (over 500 units away) debris.
    load(orbiter(ob_flag_detachable) + body({0.0, r0 + 0.5}, box(1, 0.5)) + track(1));
    ASSERT_NE(ob[0].flags & ob_flag_debris, 0u);
    EXPECT_LT(orbit_deviation(0), 0.01);
    EXPECT_EQ(ob[0].body, nullptr);
    EXPECT_NE(ob[0].flags & ob_flag_debris, 0u);
}

TEST(Orbit, DebrisFallsThroughPlanetsWithConstantSpin) {
    fresh_scene();
    // Apogee 1200 at 60 units/s: the ellipse's perigee (about 330) lies deep inside.
    load(body({0.0, 1200.0}, box(0, 0.5), ob_flag_detachable, {60.0, 0.0}, 0.0, 0.5) +
         body({0.0, -r0 - 0.5}, box(1, 0.5)) + track(1));
    const double a0 = ob[0].angle;
    double min_r = 1e9;
    for (int f = 0; f < 60 * 25; ++f) {
        sim_step(0.0);
        min_r = std::min(min_r, modv(ob[0].pos));
    }
    EXPECT_LT(min_r, r0 * 0.5); // it went deep inside the planet
    double expect = a0;
    for (int i = 0; i < 60 * 25 * 6; ++i) expect = expect + 0.5 * h;
    EXPECT_EQ(ob[0].angle, expect);
}

TEST(Debris, NoTrackedElementMeansNoWorldChangesButOrbitsGoOn) {
    fresh_scene();
    load(body(at(0.0), box(0, 0.5), ob_flag_detachable, {1.0, 0.0}));
    trk_id = -1;
    const vec2 p = ob[0].pos;
    substeps(10);
    EXPECT_EQ(ob[0].body, nullptr);
    EXPECT_GT(ob[0].pos.x, p.x);
}

TEST(Timers, TimedObjectWithHalfASecondGoesInThe181stSubStep) {
    fresh_scene();
    load(body(space, box(0, 0.5), ob_flag_timed, {}, 0.5));
    substeps(180);
    EXPECT_TRUE(ob[0].used);
    EXPECT_GT(ob[0].timer, 0.0);
    substeps(1);
    EXPECT_FALSE(ob[0].used);
    EXPECT_EQ(ob[0].body, nullptr);
}

TEST(Timers, NotANumberTimerNeverFires) {
    fresh_scene();
    load(body(space, box(0, 0.5), ob_flag_timed, {}, 1.0));
    ob[0].timer = std::nan("");
    substeps(400);
    EXPECT_TRUE(ob[0].used);
}

TEST(Timers, DeletedTimedObjectRetiresItsHinge) {
    fresh_scene();
    load(body(space, box(0, 0.5), ob_flag_timed, {}, 0.1) + body(at(1.0), box(1, 0.5)) +
         "[hinge]\nid_a=0\nid_b=1\npos=0.5,0\n");
    ASSERT_NE(hinges[0].joint, nullptr);
    substeps(40);
    EXPECT_FALSE(ob[0].used);
    EXPECT_FALSE(hinges[0].used);
    EXPECT_EQ(hinges[0].joint, nullptr);
    EXPECT_EQ(phys.joint_count, 0);
}

namespace {

// A box moving at 2 units/s onto a resting box 1 unit away (no bounce); returns the sub-step
// in which the mover got flag 4, or -1.
int collide_pair(unsigned mover_flags, unsigned target_flags) {
    load(body(space, box(0, 0.5), target_flags) +
         body(at(2.0), box(1, 0.5), mover_flags, {-2.0, 0.0}));
    for (int i = 1; i <= 400; ++i) {
        sim_substep();
        if (ob[1].flags & ob_flag_timed) return i;
    }
    return -1;
}

} // namespace

TEST(Fuses, FuseArmedByTriggerFires361SubStepsLater) {
    fresh_scene();
    const int armed = collide_pair(ob_flag_fuse, ob_flag_trigger);
    ASSERT_GT(armed, 0);
    EXPECT_EQ(ob[1].timer, 1.0);
    double last = ob[1].timer;
    for (int i = 1; i <= 360; ++i) {
        sim_substep();
        ASSERT_TRUE(ob[1].used) << i;
        EXPECT_LT(ob[1].timer, last) << "re-armed at " << i;
        last = ob[1].timer;
    }
    sim_substep();
    EXPECT_FALSE(ob[1].used);
    EXPECT_TRUE(ob[0].used); // the trigger stays
}

TEST(Fuses, OnlyAFuseTouchingATriggerIsArmed) {
    struct row {
        unsigned mover, target;
        bool mover_armed, target_armed;
    };
    const row rows[] = {
        {ob_flag_fuse, ob_flag_trigger, true, false},
        {ob_flag_trigger, ob_flag_fuse, false, true},
        {ob_flag_fuse, ob_flag_fuse, false, false},
        {ob_flag_fuse | ob_flag_trigger, ob_flag_fuse | ob_flag_trigger, true, true},
        {0, ob_flag_trigger, false, false},
    };
    for (const row& r : rows) {
        fresh_scene();
        load(body(space, box(0, 0.5), r.target) + body(at(2.0), box(1, 0.5), r.mover, {-2.0, 0.0}));
        substeps(300);
        EXPECT_EQ((ob[1].flags & ob_flag_timed) != 0, r.mover_armed) << r.mover << "," << r.target;
        EXPECT_EQ((ob[0].flags & ob_flag_timed) != 0, r.target_armed) << r.mover << "," << r.target;
    }
}

TEST(Fuses, PlanetsAreNeitherFuseNorTriggerWhateverObjectZeroIs) {
    fresh_scene();
    // Object 0 is a trigger far away; planet bodies carry user_data 0 like object 0's body.
    load(body(space, box(0, 0.5), ob_flag_trigger) +
         body({0.0, r0 + 1.0}, box(1, 0.5), ob_flag_fuse));
    substeps(360);
    EXPECT_EQ(ob[1].flags & ob_flag_timed, 0u);
    EXPECT_TRUE(ob[1].used);
}

TEST(Debris, DetachableObjectExactly100UnitsAwayLeavesTheWorld) {
    fresh_scene();
    load(body(space, box(0, 0.5)) + body(at(99.0), box(1, 0.5), ob_flag_detachable) + track(0));
    ASSERT_EQ(ob[1].body, nullptr); // detachable objects start as debris
    check_debris();
    ASSERT_NE(ob[1].body, nullptr); // 99 units: inside
    EXPECT_EQ(ob[1].flags & ob_flag_debris, 0u);
    EXPECT_EQ(body_pos(1).x, at(99.0).x);

    body_settransform(ob[1].body, at(100.0), 0.25);
    body_setlinearvelocity(ob[1].body, {1.0, 2.0});
    body_setangularvelocity(ob[1].body, 0.5);
    ASSERT_EQ(vdsts(body_getworldpoint(ob[0].body, zvec2), at(100.0)), 10000.0);
    check_debris();
    EXPECT_EQ(ob[1].body, nullptr);
    EXPECT_NE(ob[1].flags & ob_flag_debris, 0u);
    EXPECT_EQ(ob[1].pos.x, at(100.0).x);
    EXPECT_EQ(ob[1].pos.y, at(100.0).y);
    EXPECT_EQ(ob[1].vel.x, 1.0);
    EXPECT_EQ(ob[1].vel.y, 2.0);
    EXPECT_EQ(ob[1].angle, 0.25);
    EXPECT_EQ(ob[1].angvel, 0.5);
}

TEST(Debris, NotANumberDistanceCountsAsFar) {
    fresh_scene();
    load(body(space, box(0, 0.5)) + body(at(10.0), box(1, 0.5), ob_flag_detachable) + track(0));
    ob[1].pos = {std::nan(""), 0.0};
    check_debris();
    EXPECT_EQ(ob[1].body, nullptr);
    EXPECT_NE(ob[1].flags & ob_flag_debris, 0u);
}

TEST(Debris, ComesBackWhenTheCraftNearsWithContinuousMotion) {
    fresh_scene();
    // The craft flies at 20 units/s toward a detachable crate 150 units ahead, which drifts
    // at 1 unit/s; both feel the same weak gravity.
    load(body(space, box(0, 0.5), 0, {20.0, 0.0}) +
         body(at(150.0), box(1, 0.5), ob_flag_detachable, {1.0, 0.0}, 0.0, 0.3) + track(0));
    int entered = -1;
    vec2 last_pos{}, last_vel{};
    for (int i = 1; i <= 360 * 5; ++i) {
        last_pos = ob[1].pos;
        last_vel = ob[1].vel;
        sim_substep();
        if (ob[1].body != nullptr) {
            entered = i;
            break;
        }
    }
    ASSERT_GT(entered, 0);
    // The crate re-entered at its orbit state and made one world step from there.
    const vec2 p = body_pos(1);
    const vec2 v = ob[1].body->linear_velocity;
    EXPECT_LT(vdst(p, addv(last_pos, nmulv(last_vel, h))), 1e-4);
    EXPECT_LT(vdst(v, last_vel), 1e-3);
    EXPECT_NEAR(ob[1].body->angular_velocity, 0.3, 1e-12);
    EXPECT_LT(vdst(p, body_pos(0)), 100.0);
    EXPECT_GT(vdst(p, body_pos(0)), 99.0);
}

TEST(Debris, HingesAndSpringsOfDebrisKeepTheirRecordsButActNot) {
    fresh_scene();
    load(body(space, box(0, 0.5)) + body(at(50.0), box(1, 0.5), ob_flag_detachable) +
         body(at(51.0), box(2, 0.5), ob_flag_detachable) +
         "[hinge]\nid_a=1\nid_b=2\npos=0.5,0\n[spring]\nid_a=0\nid_b=1\nlen=10\nk=5\n" + track(0));
    // Built while the two were debris: no joint, no spring bodies.
    EXPECT_EQ(hinges[0].joint, nullptr);
    EXPECT_FALSE(spring_is_active(springs[0]));
    substeps(5); // they enter the world; the records stay, still without joint or force
    ASSERT_NE(ob[1].body, nullptr);
    EXPECT_EQ(hinges[0].joint, nullptr);
    EXPECT_FALSE(spring_is_active(springs[0]));
    do_springs();
    EXPECT_EQ(ob[0].body->force.x, 0.0);
    // Sent away again: the body goes, nothing refers to it, and the records survive a relink.
    body_settransform(ob[1].body, at(300.0), 0.0);
    check_debris();
    EXPECT_EQ(ob[1].body, nullptr);
    substeps(5);
    update_linkage();
    EXPECT_TRUE(hinges[0].used);
    EXPECT_TRUE(springs[0].used);
    substeps(5);
}

TEST(Springs, ForceFollowsTheStretchAndSpringRunOffStopsIt) {
    fresh_scene();
    load(body(space, box(0, 0.5)) + body(at(5.0), box(1, 0.5)) +
         "[spring]\nid_a=0\nid_b=1\npos_a=0.5,0\npos_b=-0.5,0\nlen=2\nk=10\n");
    pbody_rec a = ob[0].body;
    pbody_rec b = ob[1].body;
    do_springs();
    EXPECT_NEAR(a->force.x, 20.0, 1e-9); // stretched by 2: pulls the ends together
    EXPECT_NEAR(b->force.x, -20.0, 1e-9);
    EXPECT_NEAR(a->force.y, 0.0, 1e-9);
    b2_clearforces(phys);

    spr_run = false;
    substeps(30); // only the (slightly uneven) gravity acts
    EXPECT_NEAR(a->linear_velocity.x - b->linear_velocity.x, 0.0, 1e-5);
    spr_run = true;
    substeps(30);
    EXPECT_GT(a->linear_velocity.x - b->linear_velocity.x, 0.1);
}

TEST(Springs, SpringWithinOneObjectAppliesNoForce) {
    fresh_scene();
    load(body(space, box(0, 0.5) + box(1, 0.5, {3.0, 0.0})) +
         "[spring]\nid_a=0\nid_b=1\nlen=1\nk=10\n");
    do_springs();
    EXPECT_EQ(ob[0].body->force.x, 0.0);
    EXPECT_EQ(ob[0].body->torque, 0.0);
}

TEST(Springs, SleepingBodiesGetNoSpringForce) {
    fresh_scene();
    load(body(space, box(0, 0.5)) + body(at(5.0), box(1, 0.5)) +
         "[spring]\nid_a=0\nid_b=1\nlen=2\nk=10\n");
    body_setawake(ob[1].body, false);
    do_springs();
    EXPECT_EQ(ob[0].body->force.x, 0.0);
    EXPECT_FALSE(body_isawake(ob[1].body));
}

namespace {

std::string hinge(int a, int b, double speed, const std::string& fwd, const std::string& bck) {
    std::string s = "[hinge]\nid_a=" + std::to_string(a) + "\nid_b=" + std::to_string(b) +
                    "\npos=0,0\nmotor_speed=" + num(speed) + "\nmotor_torque=50\n";
    if (!fwd.empty()) s += "fwd_key=\"" + fwd + "\"\n";
    if (!bck.empty()) s += "bck_key=\"" + bck + "\"\n";
    return s;
}

revolute_joint_rec* joint(int k) {
    return static_cast<revolute_joint_rec*>(hinges[std::size_t(k)].joint);
}

} // namespace

TEST(Keys, MotorKeysSwitchMotorsWithTheirOwnSpeedAndSign) {
    fresh_scene();
    load(body(space, box(0, 2.0)) + body(at(-1.0), box(1, 0.3)) + body(at(1.0), box(2, 0.3)) +
         body(at(0.0, 1.0), box(3, 0.3)) + body(at(0.0, -1.0), box(4, 0.3)) +
         hinge(0, 1, 2.0, "a", "") + hinge(0, 2, 3.0, "a", "d") + hinge(0, 3, 5.0, "d", "a") +
         hinge(0, 4, 7.0, "z", "z"));
    body_setawake(ob[1].body, false);
    act_by_key("a", true);
    EXPECT_TRUE(joint(0)->enable_motor);
    EXPECT_EQ(joint(0)->motor_speed, 2.0);
    EXPECT_TRUE(joint(1)->enable_motor);
    EXPECT_EQ(joint(1)->motor_speed, 3.0);
    EXPECT_TRUE(joint(2)->enable_motor);
    EXPECT_EQ(joint(2)->motor_speed, -5.0);
    EXPECT_FALSE(joint(3)->enable_motor);
    EXPECT_TRUE(body_isawake(ob[1].body)); // switching the motor wakes its bodies
    act_by_key("a", false);
    for (int k = 0; k < 3; ++k) EXPECT_FALSE(joint(k)->enable_motor) << k;
    EXPECT_EQ(joint(2)->motor_speed, -5.0);
    act_by_key("d", true);
    EXPECT_EQ(joint(1)->motor_speed, -3.0);
    EXPECT_EQ(joint(2)->motor_speed, 5.0);
    act_by_key("z", true); // same key both ways: the backward pass comes second
    EXPECT_EQ(joint(3)->motor_speed, -7.0);
    EXPECT_TRUE(joint(3)->enable_motor);
    act_by_key("A", true); // names are case-sensitive
    EXPECT_FALSE(joint(0)->enable_motor);
}

TEST(Keys, RunningMotorTurnsTheWheelAtItsSpeed) {
    fresh_scene();
    load(body(space, box(0, 2.0, {}, "", 100.0)) + body(at(0.0, 3.0), box(1, 0.5)) +
         hinge(0, 1, 4.0, "d", "a"));
    act_by_key("a", true);
    substeps(360);
    const double rel = ob[1].body->angular_velocity - ob[0].body->angular_velocity;
    EXPECT_NEAR(rel, -4.0, 0.05);
}

TEST(Keys, DeletingAnElementLightensTheBodyAndRelinks) {
    fresh_scene();
    load(body(space, box(0, 0.5) + box(1, 0.5, {1.0, 0.0}, "del_key:\"1\";")) + "[links]\n0,1\n");
    const double full = ob[0].body->mass;
    const std::size_t before = ob.size();
    delete_by_key("1");
    int32_t obi = -1, eli = -1;
    ASSERT_TRUE(id_to_ne(0, obi, eli));
    EXPECT_GT(ob.size(), before); // relinked: new object records appended
    EXPECT_FALSE(ob[0].used);
    ASSERT_NE(ob[std::size_t(obi)].body, nullptr);
    EXPECT_NEAR(ob[std::size_t(obi)].body->mass, full / 2.0, 1e-9);
    EXPECT_EQ(ob[std::size_t(obi)].elems.size(), 1u);
}

TEST(Keys, DeletingTheOnlyElementRemovesTheObjectAndItsHinge) {
    fresh_scene();
    load(body(space, box(0, 0.5)) + body(at(1.0), box(1, 0.5, {}, "del_key:\"x\";")) +
         hinge(0, 1, 1.0, "a", ""));
    delete_by_key("x");
    int32_t obi = -1, eli = -1;
    EXPECT_FALSE(id_to_ne(1, obi, eli));
    for (const hinge_rec& hr : hinges) EXPECT_FALSE(hr.used);
    EXPECT_EQ(phys.joint_count, 0);
    int live = 0;
    for (const ob_rec& o : ob) live += o.used ? 1 : 0;
    EXPECT_EQ(live, 1);
}

TEST(Keys, UnboundKeyAndDebrisPartsChangeNothing) {
    fresh_scene();
    load(body(space, box(0, 0.5)) +
         body(at(500.0), box(1, 0.5, {}, "del_key:\"q\";"), ob_flag_detachable) + track(0));
    const std::size_t n = ob.size();
    const pbody_rec b = ob[0].body;
    const int32_t last = last_id;
    delete_by_key("tab");
    delete_by_key("q"); // bound only on a debris object
    EXPECT_EQ(ob.size(), n);
    EXPECT_EQ(ob[0].body, b);
    EXPECT_EQ(last_id, last);
    EXPECT_TRUE(ob[1].elems[0].used);
}

TEST(Keys, ReleasingALinkKeySplitsTheBodyWithItsVelocity) {
    fresh_scene();
    load(body(space, box(0, 0.5)) + body(at(1.0), box(1, 0.5)));
    link_rec l{};
    l.used = true;
    l.ob_a = 0;
    l.el_a = 0;
    l.ob_b = 1;
    l.el_b = 0;
    l.key = "tab";
    links.push_back(l);
    update_linkage();
    int32_t a = -1, e = -1, b = -1;
    ASSERT_TRUE(id_to_ne(0, a, e));
    ASSERT_TRUE(id_to_ne(1, b, e));
    ASSERT_EQ(a, b);
    body_setlinearvelocity(ob[std::size_t(a)].body, {3.0, -1.0});
    body_setangularvelocity(ob[std::size_t(a)].body, 0.25);
    const vec2 v = ob[std::size_t(a)].body->linear_velocity;
    delete_by_key("tab");
    ASSERT_TRUE(id_to_ne(0, a, e));
    ASSERT_TRUE(id_to_ne(1, b, e));
    ASSERT_NE(a, b);
    for (int32_t k : {a, b}) {
        EXPECT_EQ(ob[std::size_t(k)].body->linear_velocity.x, v.x);
        EXPECT_EQ(ob[std::size_t(k)].body->linear_velocity.y, v.y);
        EXPECT_EQ(ob[std::size_t(k)].body->angular_velocity, 0.25);
    }
    EXPECT_FALSE(links[0].used);
}
