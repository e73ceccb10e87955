// The side-by-side velocity solve of two constraints against the one-at-a-time solve: for
// random constraints, velocities and impulses, solving a pair must give the same bits as
// solving its first constraint and then its second, for one-point and two-point constraints
// and whichever case of the block solver each lane takes.
#include "physics/p2d_contact_velocity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>

using namespace p2d_ops;

namespace {

uint64_t bits_of(double v) {
    uint64_t u = 0;
    std::memcpy(&u, &v, sizeof u);
    return u;
}

// Equal bits, or both NaN (which NaN comes out of two NaN operands may depend on the order in
// which the compiler hands them to the processor).
bool same(double a, double b) {
    return bits_of(a) == bits_of(b) || (std::isnan(a) && std::isnan(b));
}

struct case_maker {
    std::mt19937_64 random{12345};

    double uniform(double lo, double hi) {
        return std::uniform_real_distribution<double>(lo, hi)(random);
    }
    // Mostly ordinary values, sometimes the zeros and extremes the solver must pass through.
    double value(double lo, double hi) {
        switch (random() % 16) {
        case 0:
            return 0.0;
        case 1:
            return -0.0;
        default:
            return uniform(lo, hi);
        }
    }
    Tb2Velocity velocity() { return Tb2Velocity{vec2{value(-3, 3), value(-3, 3)}, value(-5, 5)}; }

    // A constraint between island bodies a and b, with masses and effective masses made the
    // way the velocity setup makes them (a zero inverse mass stands for a static body).
    velocity_constraint constraint(int32_t a, int32_t b, int32_t points) {
        velocity_constraint vc{};
        vc.index_a = a;
        vc.index_b = b;
        vc.point_count = points;
        const bool static_a = random() % 4 == 0;
        vc.inv_mass_a = static_a ? 0.0 : uniform(0.1, 2.0);
        vc.inv_i_a = static_a ? 0.0 : uniform(0.1, 6.0);
        vc.inv_mass_b = uniform(0.1, 2.0);
        vc.inv_i_b = uniform(0.1, 6.0);
        const double angle = uniform(-3.2, 3.2);
        vc.normal = vec2{std::cos(angle), std::sin(angle)};
        vc.friction = random() % 8 == 0 ? 0.0 : uniform(0.0, 1.0);
        const double mA = vc.inv_mass_a, mB = vc.inv_mass_b, iA = vc.inv_i_a, iB = vc.inv_i_b;
        for (int32_t j = 0; j < points; ++j) {
            velocity_constraint_point& p = vc.points[j];
            p.r_a = vec2{value(-1, 1), value(-1, 1)};
            p.r_b = vec2{value(-1, 1), value(-1, 1)};
            p.normal_impulse = random() % 3 == 0 ? 0.0 : uniform(0.0, 0.5);
            p.tangent_impulse = value(-0.3, 0.3);
            const double rnA = cross(p.r_a, vc.normal), rnB = cross(p.r_b, vc.normal);
            p.normal_mass = 1.0 / (mA + mB + iA * rnA * rnA + iB * rnB * rnB);
            const vec2 t = b2cross(vc.normal, 1.0);
            const double rtA = cross(p.r_a, t), rtB = cross(p.r_b, t);
            p.tangent_mass = 1.0 / (mA + mB + iA * rtA * rtA + iB * rtB * rtB);
            p.velocity_bias = random() % 4 == 0 ? uniform(0.0, 2.0) : 0.0;
        }
        if (points == 2) {
            const velocity_constraint_point& p1 = vc.points[0];
            const velocity_constraint_point& p2 = vc.points[1];
            const double rn1A = cross(p1.r_a, vc.normal), rn1B = cross(p1.r_b, vc.normal);
            const double rn2A = cross(p2.r_a, vc.normal), rn2B = cross(p2.r_b, vc.normal);
            const double k11 = mA + mB + iA * rn1A * rn1A + iB * rn1B * rn1B;
            const double k22 = mA + mB + iA * rn2A * rn2A + iB * rn2B * rn2B;
            const double k12 = mA + mB + iA * rn1A * rn2A + iB * rn1B * rn2B;
            vc.k_block = mat2{vec2{k11, k12}, vec2{k12, k22}};
            vc.normal_mass = getinverse(vc.k_block);
            // Now and then matrices no body pair gives, for which no case of the block
            // solver may hold: the constraint must then be left as it was.
            if (random() % 8 == 0) {
                vc.k_block =
                    mat2{vec2{value(-1, 1), value(-1, 1)}, vec2{value(-1, 1), value(-1, 1)}};
                vc.normal_mass =
                    mat2{vec2{value(-1, 1), value(-1, 1)}, vec2{value(-1, 1), value(-1, 1)}};
            }
        }
        return vc;
    }
};

// What a two-point solve did with its normal impulses, from the impulses before and after.
enum block_outcome { both_points, first_point, second_point, neither, unchanged };

block_outcome outcome(const velocity_constraint& before, const velocity_constraint& after) {
    const double x1 = after.points[0].normal_impulse, x2 = after.points[1].normal_impulse;
    if (bits_of(x1) == bits_of(before.points[0].normal_impulse) &&
        bits_of(x2) == bits_of(before.points[1].normal_impulse))
        return unchanged;
    if (x1 > 0.0 && x2 > 0.0) return both_points;
    if (x1 > 0.0) return first_point;
    if (x2 > 0.0) return second_point;
    return neither;
}

void expect_same(const velocity_constraint& a, const velocity_constraint& b, int trial) {
    for (int32_t j = 0; j < a.point_count; ++j) {
        EXPECT_TRUE(same(a.points[j].normal_impulse, b.points[j].normal_impulse))
            << "trial " << trial << " point " << j;
        EXPECT_TRUE(same(a.points[j].tangent_impulse, b.points[j].tangent_impulse))
            << "trial " << trial << " point " << j;
    }
}

TEST(DynVelocityPair, SameBitsAsOneConstraintAfterTheOther) {
    case_maker make;
    int outcomes[5] = {};
    for (int trial = 0; trial < 20000; ++trial) {
        const int32_t points = trial % 3 == 0 ? 1 : 2;
        Tb2Velocity bodies[4] = {make.velocity(), make.velocity(), make.velocity(),
                                 make.velocity()};
        // Bodies 0-1 for the first constraint, 2-3 for the second, in varying roles.
        const bool swap = trial % 2 == 1;
        const velocity_constraint first = make.constraint(swap ? 1 : 0, swap ? 0 : 1, points);
        const velocity_constraint second = make.constraint(swap ? 3 : 2, swap ? 2 : 3, points);

        velocity_constraint single1 = first, single2 = second;
        Tb2Velocity single_bodies[4] = {bodies[0], bodies[1], bodies[2], bodies[3]};
        solve_velocity_constraint(single1, single_bodies);
        solve_velocity_constraint(single2, single_bodies);

        velocity_constraint paired1 = first, paired2 = second;
        velocity_pair pair{};
        load_velocity_pair(pair, paired1, paired2);
        solve_velocity_pair(pair, bodies);

        for (int b = 0; b < 4; ++b) {
            EXPECT_TRUE(same(bodies[b].v.x, single_bodies[b].v.x)) << "trial " << trial;
            EXPECT_TRUE(same(bodies[b].v.y, single_bodies[b].v.y)) << "trial " << trial;
            EXPECT_TRUE(same(bodies[b].w, single_bodies[b].w)) << "trial " << trial;
        }
        expect_same(paired1, single1, trial);
        expect_same(paired2, single2, trial);
        if (points == 2) {
            ++outcomes[outcome(first, single1)];
            ++outcomes[outcome(second, single2)];
        }
        if (::testing::Test::HasFailure()) break;
    }
    // Every case of the block solver came up, in lanes with either outcome beside them.
    for (int k = 0; k < 5; ++k) EXPECT_GT(outcomes[k], 50) << "outcome " << k;
}

// A second iteration starts from the impulses the first left in the pair: solving the same
// pair again must match solving the constraints again.
TEST(DynVelocityPair, RepeatedIterationsStayTheSame) {
    case_maker make;
    for (int trial = 0; trial < 500; ++trial) {
        Tb2Velocity bodies[4] = {make.velocity(), make.velocity(), make.velocity(),
                                 make.velocity()};
        Tb2Velocity single_bodies[4] = {bodies[0], bodies[1], bodies[2], bodies[3]};
        velocity_constraint single1 = make.constraint(0, 1, 2), single2 = make.constraint(2, 3, 2);
        velocity_constraint paired1 = single1, paired2 = single2;
        velocity_pair pair{};
        load_velocity_pair(pair, paired1, paired2);
        for (int it = 0; it < 8; ++it) {
            solve_velocity_constraint(single1, single_bodies);
            solve_velocity_constraint(single2, single_bodies);
            solve_velocity_pair(pair, bodies);
        }
        for (int b = 0; b < 4; ++b) {
            EXPECT_EQ(bits_of(bodies[b].v.x), bits_of(single_bodies[b].v.x)) << "trial " << trial;
            EXPECT_EQ(bits_of(bodies[b].w), bits_of(single_bodies[b].w)) << "trial " << trial;
        }
        expect_same(paired1, single1, trial);
        expect_same(paired2, single2, trial);
        if (::testing::Test::HasFailure()) break;
    }
}

} // namespace
