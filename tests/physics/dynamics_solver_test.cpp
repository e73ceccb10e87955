// Behaviour of the world step as a whole: resting, sleeping, stacking, continuous collision,
// the per-step motion limits and damping, determinism, and exact reference states.
#include "tests/physics/dynamics_scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

using namespace dyn_test;

namespace {

// Builds small physics worlds, steps them a fixed number of times and checks the positions,
// angles, velocities and awake flags that result. Fixtures create their world as a member and free
// it in the destructor, while plain tests free theirs on the last line. Switches on the world,
// such as sleeping or continuous collision, are set before the steps they should affect. Limits
// are mostly worked out from a step of 1/360 second, so changing the step length means
// recalculating them. The later tests compare whole snapshots for exact equality instead of using
// tolerances.
struct DynScenario : ::testing::Test {
    b2_world_rec world = b2_world_create(vec2{0.0, -10.0});
    ~DynScenario() override { b2_world_free(world); }
};

TEST_F(DynScenario, RestingBoxStaysPutAndFallsAsleep) {
    add_box(world, b2_staticBody, vec2{0.0, -0.5}, 5.0, 0.5, 0.0);
    pbody_rec box = add_box(world, b2_dynamicBody, vec2{0.0, 0.5}, 0.5, 0.5);
    // 90 steps are a quarter of a second, too short for the half second of rest that sleep needs.
    // The next 270 bring the total to one second.
    run(world, 90);
    EXPECT_TRUE(body_isawake(box));
    const vec2 settled = body_getposition(box);
    run(world, 270);
    EXPECT_FALSE(body_isawake(box));
    // Exact zero, because falling asleep clears the velocity instead of leaving a small residue.
    EXPECT_EQ(box->linear_velocity.y, 0.0);
    EXPECT_NEAR(body_getposition(box).x, 0.0, 1e-9);
    EXPECT_NEAR(body_getposition(box).y, settled.y, 1e-3);
    EXPECT_NEAR(body_getangle(box), 0.0, 1e-9);
    // Resting within the skins: penetration at most the allowed slop.
    EXPECT_GT(body_getposition(box).y, 0.5);
    // The ground's top face is at y = 0 and the box is 0.5 half-high, so this bound allows a gap
    // of less than 0.02 between the faces.
    EXPECT_LT(body_getposition(box).y, 0.5 + 0.02);
}

TEST_F(DynScenario, PyramidOfTenRowsStaysStanding) {
    // A sleeping pile no longer moves, which would hide slow creep or a late collapse.
    world.allow_sleep = false;
    pbody_rec top = add_pyramid(world, 10);
    run(world, 360);
    // Drift is measured from the pose after one second, so the initial settling does not count
    // against the 0.05 limit over the following nine seconds.
    const vec2 after_settling = body_getposition(top);
    run(world, 3240);
    const vec2 p = body_getposition(top);
    EXPECT_LT(vdst(p, after_settling), 0.05);
    EXPECT_NEAR(p.x, 0.0, 0.05);
    EXPECT_GT(p.y, 9.5);
    EXPECT_NEAR(body_getangle(top), 0.0, 0.01);
}

// A small circle at 500 units/s against a static wall 0.1 thick, without gravity.
struct DynTunnel : ::testing::Test {
    b2_world_rec world = b2_world_create(vec2{});
    pbody_rec ball = nullptr;
    void SetUp() override {
        add_box(world, b2_staticBody, vec2{2.0, 0.0}, 0.05, 2.0, 0.0);
        ball = add_circle(world, b2_dynamicBody, vec2{0.0, 0.0}, 0.05);
        // At 500 / 360 the circle moves about 1.39 per step, from 0 to 1.39 to 2.78. No step ends
        // with it overlapping the wall at 1.95 to 2.05, so only continuous collision can notice
        // the hit.
        body_setlinearvelocity(ball, vec2{500.0, 0.0});
    }
    ~DynTunnel() override { b2_world_free(world); }
};

TEST_F(DynTunnel, FastCircleStopsAtThinWall) {
    run(world, 60);
    EXPECT_LT(body_getposition(ball).x, 1.95);
    // Guards against a false pass in which the circle stops well short of the wall or bounces far
    // back.
    EXPECT_GT(body_getposition(ball).x, 1.0);
}

TEST_F(DynTunnel, WithoutContinuousCollisionTheCirclePassesThrough) {
    world.continuous_physics = false;
    run(world, 60);
    EXPECT_GT(body_getposition(ball).x, 2.05);
}

// A resting pyramid has no time-of-impact events, so stepping some of it without continuous
// collision (which leaves the contacts' island bits set) must not change the outcome.
TEST(DynContinuousSwitch, TurningContinuousCollisionOffAndOnLeavesARestingPyramidAlone) {
    b2_world_rec steady = b2_world_create(vec2{0.0, -10.0});
    b2_world_rec switched = b2_world_create(vec2{0.0, -10.0});
    add_pyramid(steady, 4);
    add_pyramid(switched, 4);
    for (int i = 0; i < 40; ++i) {
        // Of every ten steps the first three run with continuous collision and the other seven
        // without, so the switch is crossed in both directions several times.
        switched.continuous_physics = i % 10 < 3;
        run(steady, 1);
        run(switched, 1);
    }
    EXPECT_EQ(snapshot(steady), snapshot(switched));
    b2_world_free(steady);
    b2_world_free(switched);
}

// A fast small circle against a thin, heavy dynamic box: only a bullet gets time-of-impact
// handling against dynamic bodies.
class DynBullet : public ::testing::TestWithParam<bool> {};

TEST_P(DynBullet, OnlyBulletsStopAtDynamicBodies) {
    const bool bullet = GetParam();
    b2_world_rec world = b2_world_create(vec2{});
    // Density 100 makes the box thousands of times heavier than the circle, so an impact hardly
    // moves it and fixed x limits still tell stopping from passing.
    add_box(world, b2_dynamicBody, vec2{2.0, 0.0}, 0.05, 2.0, 100.0);
    body_def_rec bd = blank_body_def();
    bd.type = b2_dynamicBody;
    bd.bullet = bullet;
    pbody_rec ball = b2_createbody(world, bd);
    circle_shape_rec* circle = circle_create();
    circle->radius = 0.05;
    fixture_def_rec fd = blank_fixture_def();
    fd.shape = circle;
    fd.density = 1.0;
    body_create_fixture(ball, fd, true, true);
    body_setlinearvelocity(ball, vec2{500.0, 0.0});
    run(world, 30);
    if (bullet)
        EXPECT_LT(body_getposition(ball).x, 2.0);
    else
        EXPECT_GT(body_getposition(ball).x, 2.05);
    b2_world_free(world);
}

INSTANTIATE_TEST_SUITE_P(Cases, DynBullet, ::testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "bullet" : "not_bullet");
});

TEST_F(DynTunnel, SubSteppingHandlesOneImpactPerStep) {
    world.sub_stepping = true;
    int incomplete_steps = 0;
    for (int i = 0; i < 60; ++i) {
        // Stepped by hand because step_complete has to be read after each call; it is false when a
        // call returns with impact handling still unfinished.
        b2_step(world, step_dt, 8, 3);
        if (!world.step_complete) ++incomplete_steps;
    }
    EXPECT_GT(incomplete_steps, 0);
    EXPECT_LT(body_getposition(ball).x, 1.95);
}

TEST(DynMotion, TranslationPerStepIsLimitedByScalingTheVelocity) {
    b2_world_rec world = b2_world_create(vec2{});
    pbody_rec b = add_circle(world, b2_dynamicBody, vec2{}, 0.5);
    body_setlinearvelocity(b, vec2{1000.0, 0.0});
    b2_step(world, step_dt, 8, 3);
    // 1000 / 360 would be a move of about 2.78, over the limit of 2 per step. The velocity is
    // scaled by 2 / 2.78 = 0.72, and the reduced 720 stays on the body.
    EXPECT_DOUBLE_EQ(body_getposition(b).x, 2.0);
    EXPECT_DOUBLE_EQ(b->linear_velocity.x, 720.0);
    b2_world_free(world);
}

TEST(DynMotion, DampingScalesVelocityEachStep) {
    b2_world_rec world = b2_world_create(vec2{});
    body_def_rec bd = blank_body_def();
    bd.type = b2_dynamicBody;
    bd.linear_damping = 0.5;
    // Here 720 / 360 = 2, and an unclamped factor of 1 - 2 = -1 would turn the spin of 3 into -3.
    bd.angular_damping = 720.0; // h * damping >= 1 stops the rotation at once
    bd.linear_velocity = vec2{1.0, 0.0};
    bd.angular_velocity = 3.0;
    pbody_rec b = b2_createbody(world, bd);
    b2_step(world, step_dt, 8, 3);
    EXPECT_DOUBLE_EQ(b->linear_velocity.x, 1.0 - 0.5 / 360.0);
    EXPECT_EQ(b->angular_velocity, 0.0);
    b2_world_free(world);
}

// One row of the sleep test: the starting spin of both bodies, whether the second body may sleep,
// and the expected outcome.
struct SleepCase {
    double angular_velocity;
    bool auto_sleep;
    bool sleeps;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// SleepCase; without it a failure would print the parameter as raw bytes.
void PrintTo(const SleepCase& k, std::ostream* os) {
    *os << "w " << k.angular_velocity << (k.auto_sleep ? " auto" : " never");
}

class DynSleep : public ::testing::TestWithParam<SleepCase> {};

TEST_P(DynSleep, SlowBodiesSleepAfterHalfASecond) {
    const SleepCase& k = GetParam();
    b2_world_rec world = b2_world_create(vec2{});
    body_def_rec bd = blank_body_def();
    bd.type = b2_dynamicBody;
    // Only b gets this setting. In the case where it is false, a must stay awake too, since an
    // island sleeps as a whole or not at all.
    bd.allow_sleep = k.auto_sleep;
    pbody_rec b = b2_createbody(world, bd);
    // A second body touching the first puts both in one island.
    pbody_rec a = add_box(world, b2_dynamicBody, vec2{}, 0.5, 0.5);
    polygon_shape_rec* box = polyshape_create();
    polyshape_setasbox(box, 0.5, 0.5);
    fixture_def_rec fd = blank_fixture_def();
    fd.shape = box;
    fd.density = 1.0;
    body_create_fixture(b, fd, true, true);
    // One box now spans -0.5 to 0.5 and the other 0.5 to 1.5, so their faces meet at x = 0.5.
    body_settransform(b, vec2{1.0, 0.0}, 0.0);
    run(world, 2);
    body_setangularvelocity(b, k.angular_velocity);
    body_setangularvelocity(a, k.angular_velocity);
    // 2 + 170 = 172 steps is about 0.48 s, just short of the half second; the next 30 make 202
    // steps, about 0.56 s.
    run(world, 170);
    EXPECT_TRUE(body_isawake(a));
    run(world, 30);
    EXPECT_EQ(body_isawake(a), !k.sleeps);
    EXPECT_EQ(body_isawake(b), !k.sleeps);
    b2_world_free(world);
}

// The first two cases bracket the spin limit between 0.01 and 0.02. The third has no spin at all,
// so only the flag can keep the island awake.
INSTANTIATE_TEST_SUITE_P(Cases, DynSleep,
                         ::testing::Values(SleepCase{0.01, true, true},
                                           SleepCase{0.02, true, false},
                                           SleepCase{0.0, false, false}),
                         [](const auto& info) {
                             // The index keeps the names unique, as two cases end in _stays_awake.
                             return "case" + std::to_string(info.index) +
                                    (info.param.sleeps ? "_sleeps" : "_stays_awake");
                         });

TEST(DynDeterminism, TwoRunsGiveBitIdenticalStates) {
    std::vector<uint64_t> states[2];
    for (auto& state : states) {
        b2_world_rec world = b2_world_create(vec2{0.0, -10.0});
        build_mixed_scene(world);
        run(world, 600);
        state = snapshot(world);
        b2_world_free(world);
    }
    // Two empty snapshots would compare equal and prove nothing.
    ASSERT_FALSE(states[0].empty());
    EXPECT_EQ(states[0], states[1]);
}

// The reference values below were produced by the first, unoptimised version of the engine;
// later speed work must reproduce them bit for bit. They hold on x86 only (see x87_extended).
TEST(DynReference, MixedSceneMatchesTheUnoptimisedEngine) {
    SKIP_UNLESS_X87_EXTENDED();
    b2_world_rec world = b2_world_create(vec2{0.0, -10.0});
    build_mixed_scene(world);
    run(world, 900);
    // A body added to the mixed scene after the circle would take this place at the head of the
    // list.
    pbody_rec fast = world.body_list; // the newest body: the fast circle
    // Hexadecimal literals give the exact bits of a double, so these comparisons have no
    // tolerance.
    EXPECT_EQ(body_getposition(fast).x, -0x1.92943f342af45p+1);
    EXPECT_EQ(body_getposition(fast).y, 0x1.c1dd397a8e6e9p-4);
    EXPECT_EQ(body_getangle(fast), -0x1.72ea3ed06a2cfp+7);
    EXPECT_EQ(fast->linear_velocity.x, -0x1.70e29beb67d54p-18);
    EXPECT_EQ(fast->linear_velocity.y, 0x0p+0);
    EXPECT_EQ(fast->angular_velocity, 0x1.cd7f9d4a7b31ap-15);
    // The digest covers the whole snapshot, while the values above help show what changed. The
    // four-thread reference test expects the same number, so the two must be kept equal.
    EXPECT_EQ(digest(snapshot(world)), 0x1a3b8cccbcdd99a6ull);
    b2_world_free(world);
}

TEST(DynReference, PyramidWithRainMatchesTheUnoptimisedEngine) {
    SKIP_UNLESS_X87_EXTENDED();
    b2_world_rec world = b2_world_create(vec2{0.0, -10.0});
    world.allow_sleep = false;
    pbody_rec top = add_pyramid(world, 10);
    // The circles start at x = -3.5 to 3.5 and y = 12 to 14.1, each 0.3 higher than the last, so
    // they land one after another rather than in the same step.
    for (int i = 0; i < 8; ++i)
        add_circle(world, b2_dynamicBody, vec2{-3.5 + i, 12.0 + 0.3 * i}, 0.25);
    run(world, 720);
    EXPECT_EQ(body_getposition(top).x, -0x1.4c25eab3689ep-8);
    EXPECT_EQ(body_getposition(top).y, 0x1.34dbac3ea2cdbp+3);
    EXPECT_EQ(body_getangle(top), 0x1.d531cd324002ap-10);
    EXPECT_EQ(top->linear_velocity.x, 0x1.3abdce6116132p-12);
    EXPECT_EQ(top->linear_velocity.y, 0x1.beb277d776e6p-15);
    EXPECT_EQ(top->angular_velocity, -0x1.f98289e422896p-16);
    EXPECT_EQ(digest(snapshot(world)), 0xbbc173cb8fb168b3ull);
    b2_world_free(world);
}

} // namespace
