// The contact solver's less common paths and its side-by-side velocity order: the order of
// every body's constraints, the ill-conditioned two-point fallback, the transform that skips
// the rotation of a circle's centre, the rotation limit per step, and the time-of-impact
// event whose contact turns out disabled.
#include "physics/p2d_contact_solver.h"
#include "tests/physics/dynamics_scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace dyn_test;

namespace {

struct DynSolverPaths : ::testing::Test {
    b2_world_rec world = b2_world_create(vec2{0.0, -10.0});
    ~DynSolverPaths() override { b2_world_free(world); }
};

// After one step of a resting pyramid (no time-of-impact events) the solver still holds the
// pyramid's island. Each pair has two constraints with the same point count on four different
// bodies, every constraint is in exactly one pair, and every body meets its constraints in
// island order.
TEST_F(DynSolverPaths, VelocityPairsKeepEveryBodysConstraintOrder) {
    world.allow_sleep = false;
    add_pyramid(world, 10);
    run(world, 2);
    const cont_solver_rec& cs = contact_solver;
    ASSERT_GT(cs.count, 50);
    std::vector<int> seen(size_t(cs.count), 0);
    std::vector<int> pair_of(size_t(cs.count), -1);
    int shared = 0;
    for (int32_t k = 0; k < cs.pair_count; ++k) {
        const solve_pair& pair = cs.pairs[size_t(k)];
        ASSERT_GE(pair.first, 0);
        ++seen[size_t(pair.first)];
        pair_of[size_t(pair.first)] = k;
        if (pair.second < 0) continue;
        ++shared;
        ++seen[size_t(pair.second)];
        pair_of[size_t(pair.second)] = k;
        const velocity_constraint& a = cs.velocity_constraints[size_t(pair.first)];
        const velocity_constraint& b = cs.velocity_constraints[size_t(pair.second)];
        EXPECT_NE(a.index_a, b.index_a);
        EXPECT_NE(a.index_a, b.index_b);
        EXPECT_NE(a.index_b, b.index_a);
        EXPECT_NE(a.index_b, b.index_b);
        EXPECT_EQ(a.point_count, b.point_count);
    }
    EXPECT_GT(shared, cs.count / 4); // the side-by-side path is taken
    for (int count : seen) EXPECT_EQ(count, 1);
    std::vector<int> latest(64 * 1024, -1); // per island body: pair of its latest constraint
    for (int32_t i = 0; i < cs.count; ++i) {
        const velocity_constraint& vc = cs.velocity_constraints[size_t(i)];
        for (int32_t body : {vc.index_a, vc.index_b}) {
            EXPECT_LT(latest[size_t(body)], pair_of[size_t(i)]) << "constraint " << i;
            latest[size_t(body)] = pair_of[size_t(i)];
        }
    }
}

// A plank 0.001 thick standing on its end touches the ground at two points 0.001 apart:
// the block solver's matrix is ill-conditioned and only the first point is solved.
TEST_F(DynSolverPaths, NearlyCoincidentPointsAreSolvedWithTheFirstOnly) {
    add_box(world, b2_staticBody, vec2{0.0, -0.5}, 5.0, 0.5, 0.0);
    add_box(world, b2_dynamicBody, vec2{0.0, 0.5}, 0.0005, 0.5);
    run(world, 2);
    const cont_solver_rec& cs = contact_solver;
    ASSERT_EQ(cs.count, 1);
    EXPECT_EQ(cs.contacts[0]->manifold.point_count, 2);
    EXPECT_EQ(cs.velocity_constraints[0].point_count, 1);
    EXPECT_EQ(cs.contacts[0]->manifold.points[1].normal_impulse, 0.0);
    EXPECT_GT(cs.contacts[0]->manifold.points[0].normal_impulse, 0.0);
}

uint64_t bits_of(double v) {
    uint64_t u = 0;
    std::memcpy(&u, &v, sizeof u);
    return u;
}

// Placing the origin of a body whose centre of mass is its origin gives the centre itself
// under any finite rotation, which lets the position pass skip that rotation: the position
// manifold of two circles is the same with the identity as with the real rotations.
TEST(DynSolverCentreOnly, CircleCentresNeedNoRotation) {
    position_constraint pc{};
    pc.type = e_manifold_circles;
    pc.point_count = 1;
    pc.radius_a = 0.3;
    pc.radius_b = 0.25;
    uint32_t x = 0x2545F491u;
    auto next = [&x]() {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return double(x) / 4294967296.0;
    };
    for (int i = 0; i < 2000; ++i) {
        const vec2 cA{40.0 * next() - 20.0, 40.0 * next() - 20.0};
        const vec2 cB{cA.x + next() - 0.5, cA.y + next() - 0.5};
        rot_rec qA{}, qB{};
        setangle(qA, 200.0 * next() - 100.0);
        setangle(qB, 1e-3 * next());
        const transform_rec xfA{cA, qA}, xfB{cB, qB};
        const transform_rec idA{cA, rot_rec{0.0, 1.0}}, idB{cB, rot_rec{0.0, 1.0}};
        position_solver_manifold full{}, centres{};
        psm_initialize(full, pc, xfA, xfB, 0);
        psm_initialize(centres, pc, idA, idB, 0);
        ASSERT_EQ(bits_of(full.separation), bits_of(centres.separation)) << i;
        ASSERT_EQ(bits_of(full.point.x), bits_of(centres.point.x)) << i;
        ASSERT_EQ(bits_of(full.point.y), bits_of(centres.point.y)) << i;
        ASSERT_EQ(bits_of(full.normal.x), bits_of(centres.normal.x)) << i;
        ASSERT_EQ(bits_of(full.normal.y), bits_of(centres.normal.y)) << i;
    }
}

// A spin that would turn a body more than a quarter turn in one step is scaled down to
// exactly a quarter turn per step.
TEST(DynSolverMotion, RotationPerStepIsLimitedByScalingTheSpin) {
    b2_world_rec world = b2_world_create(vec2{});
    pbody_rec b = add_box(world, b2_dynamicBody, vec2{}, 0.5, 0.5);
    body_setangularvelocity(b, 1000.0); // 2.78 rad in one step
    b2_step(world, step_dt, 8, 3);
    EXPECT_DOUBLE_EQ(b->angular_velocity, (b2_pi / 2.0) / step_dt);
    EXPECT_DOUBLE_EQ(body_getangle(b), b2_pi / 2.0);
    body_setangularvelocity(b, 100.0); // 0.28 rad: not limited
    b2_step(world, step_dt, 8, 3);
    EXPECT_EQ(b->angular_velocity, 100.0);
    b2_world_free(world);
}

// A pre-solve hook that disables the fast circle's contact with the wall: the time-of-impact
// event finds the contact disabled, puts both sweeps back and the circle passes the wall.
void disable_contact(contact_rec& c, const Tb2Manifold&) { setenabled(&c, false); }
void ignore_begin(contact_rec&) {}

TEST(DynSolverToi, DisabledContactRollsTheImpactBack) {
    for (const bool disable : {false, true}) {
        b2_world_rec world = b2_world_create(vec2{});
        add_box(world, b2_staticBody, vec2{2.0, 0.0}, 0.05, 2.0, 0.0);
        pbody_rec ball = add_circle(world, b2_dynamicBody, vec2{0.0, 0.0}, 0.05);
        body_setlinearvelocity(ball, vec2{500.0, 0.0});
        contact_istener listener{};
        listener.begin_contact = ignore_begin;
        if (disable) listener.pre_solve = disable_contact;
        b2_setcontactlistener(world, listener);
        run(world, 60);
        if (disable)
            EXPECT_GT(body_getposition(ball).x, 2.05) << "passed through";
        else
            EXPECT_LT(body_getposition(ball).x, 1.95) << "stopped at the wall";
        b2_world_free(world);
    }
}

} // namespace
