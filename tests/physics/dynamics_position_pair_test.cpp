// The side-by-side position correction of two constraints against the one-at-a-time form:
// for random constraints and positions, correcting a pair must give the same bits as
// correcting its first constraint and then its second. The cases cover circle and face
// manifolds (reference faces on A, on B, or one of each), bodies whose transform only places their
// centre, zero, small and large angles (large ones take the scalar rotation), coincident circle
// centres, immovable pairs and corrections beyond the largest step.
#include "physics/p2d_contact_position.h"
#include "physics/p2d_rotation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>

namespace {

uint64_t bits_of(double v) {
    uint64_t u = 0;
    std::memcpy(&u, &v, sizeof u);
    return u;
}

struct position_case_maker {
    std::mt19937_64 random{777};

    double uniform(double lo, double hi) {
        return std::uniform_real_distribution<double>(lo, hi)(random);
    }
    double angle() {
        switch (random() % 7) {
        case 0:
            return 0.0;
        case 1:
            return -0.0;
        case 2:
            return uniform(-3.0, 3.0); // the scalar rotation
        case 3:
            return uniform(-1.0, 1.0) * 1e-12; // tiny: the sine is the angle
        case 4:                                // around the limit of the lanes rotation, both sides
            return uniform(-1.0, 1.0) * pass_angle_limit * 1.25;
        default:
            return uniform(-0.015, 0.015); // small: the lanes rotation
        }
    }
    Tb2Position position() {
        const double x = random() % 10 == 0 ? 0.0 : uniform(-5, 5);
        return Tb2Position{vec2{x, uniform(-5, 5)}, angle()};
    }
    vec2 local(double r) {
        return random() % 3 == 0 ? vec2{} : vec2{uniform(-r, r), uniform(-r, r)};
    }

    position_constraint constraint(int32_t a, int32_t b, Tb2ManifoldType type, int32_t points) {
        position_constraint pc{};
        pc.index_a = a;
        pc.index_b = b;
        pc.type = type;
        pc.point_count = points;
        const bool immovable = random() % 10 == 0;
        pc.inv_mass_a = immovable || random() % 4 == 0 ? 0.0 : uniform(0.1, 2.0);
        pc.inv_i_a = pc.inv_mass_a == 0.0 ? 0.0 : uniform(0.1, 6.0);
        pc.inv_mass_b = immovable ? 0.0 : uniform(0.1, 2.0);
        pc.inv_i_b = immovable ? 0.0 : uniform(0.1, 6.0);
        pc.local_center_a = local(0.3);
        pc.local_center_b = local(0.3);
        pc.radius_a = type == e_manifold_circles ? uniform(0.1, 0.5) : 0.01 * (random() % 2);
        pc.radius_b = type == e_manifold_circles ? uniform(0.1, 0.5) : 0.0;
        const double n = uniform(-3.2, 3.2);
        pc.local_normal = vec2{std::cos(n), std::sin(n)};
        pc.local_point = local(1.0);
        pc.local_points[0] = local(1.0);
        pc.local_points[1] = local(1.0);
        pc.centre_only_a = random() % 3 == 0;
        pc.centre_only_b = random() % 3 == 0;
        return pc;
    }
};

TEST(DynPositionPair, SameBitsAsOneConstraintAfterTheOther) {
    position_case_maker make;
    const Tb2ManifoldType faces[2] = {e_manifold_faceA, e_manifold_faceB};
    int fallbacks = 0, coincident = 0;
    int same_faces[2] = {}, mixed_faces = 0; // reference faces both on A, both on B; mixed
    for (int trial = 0; trial < 20000; ++trial) {
        const bool circles = trial % 4 == 0;
        const int32_t points = circles ? 1 : 1 + trial % 2;
        const Tb2ManifoldType type1 = circles ? e_manifold_circles : faces[make.random() % 2];
        const Tb2ManifoldType type2 = circles ? e_manifold_circles : faces[make.random() % 2];
        if (!circles && type1 != type2)
            ++mixed_faces;
        else if (!circles)
            ++same_faces[type1 == e_manifold_faceB ? 1 : 0];
        Tb2Position bodies[4] = {make.position(), make.position(), make.position(),
                                 make.position()};
        const bool swap = trial % 2 == 1;
        const position_constraint first =
            make.constraint(swap ? 1 : 0, swap ? 0 : 1, type1, points);
        position_constraint second = make.constraint(swap ? 3 : 2, swap ? 2 : 3, type2, points);
        if (circles && trial % 16 == 0) { // both circle centres on one point
            bodies[3] = bodies[2];
            second.local_point = second.local_points[0] = vec2{};
            second.local_center_a = second.local_center_b = vec2{};
            ++coincident;
        }
        if (std::fabs(bodies[0].a) >= pass_angle_limit ||
            std::fabs(bodies[2].a) >= pass_angle_limit)
            ++fallbacks;
        ASSERT_TRUE(position_pair_matches(first, second));

        Tb2Position single[4] = {bodies[0], bodies[1], bodies[2], bodies[3]};
        double single_separations[4] = {};
        solve_position_constraint(first, single, 0.2, true, true, single_separations);
        solve_position_constraint(second, single, 0.2, true, true, single_separations + 2);

        double pair_separations[4] = {};
        solve_position_pair(first, second, bodies, 0.2, pair_separations, pair_separations + 2);

        for (int b = 0; b < 4; ++b) {
            EXPECT_EQ(bits_of(bodies[b].c.x), bits_of(single[b].c.x)) << "trial " << trial;
            EXPECT_EQ(bits_of(bodies[b].c.y), bits_of(single[b].c.y)) << "trial " << trial;
            EXPECT_EQ(bits_of(bodies[b].a), bits_of(single[b].a)) << "trial " << trial;
        }
        for (int32_t j = 0; j < points; ++j) {
            EXPECT_EQ(bits_of(pair_separations[j]), bits_of(single_separations[j]))
                << "trial " << trial;
            EXPECT_EQ(bits_of(pair_separations[2 + j]), bits_of(single_separations[2 + j]))
                << "trial " << trial;
        }
        if (::testing::Test::HasFailure()) break;
    }
    EXPECT_GT(fallbacks, 1000);
    EXPECT_GT(coincident, 100);
    EXPECT_GT(same_faces[0], 1000);
    EXPECT_GT(same_faces[1], 1000);
    EXPECT_GT(mixed_faces, 1000);
}

// Constraints of a pair that cannot run side by side: different point counts, or a circle
// manifold beside a face manifold.
TEST(DynPositionPair, OnlyLikeManifoldsMatch) {
    position_case_maker make;
    const position_constraint faces1 = make.constraint(0, 1, e_manifold_faceA, 1);
    const position_constraint faces2 = make.constraint(2, 3, e_manifold_faceB, 2);
    const position_constraint faces1b = make.constraint(2, 3, e_manifold_faceB, 1);
    const position_constraint circle = make.constraint(2, 3, e_manifold_circles, 1);
    EXPECT_TRUE(position_pair_matches(faces1, faces1b));
    EXPECT_FALSE(position_pair_matches(faces1, faces2));
    EXPECT_FALSE(position_pair_matches(faces1, circle));
    EXPECT_TRUE(position_pair_matches(circle, circle));
}

} // namespace
