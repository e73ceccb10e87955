// The side-by-side position correction of two constraints against the one-at-a-time form,
// and both against the plain form (exact rotations, no shortcuts): for random constraints
// and positions, correcting a pair must give the same bits as correcting its first
// constraint and then its second. The cases cover circle and face
// manifolds (reference faces on A, on B, or one of each), bodies whose transform only places their
// centre, local centres at +0 (whose transforms skip the rotated offset) and at -0 (which must
// not), zero, small and large angles (large ones take the scalar rotation), a NaN coordinate,
// coincident circle centres, immovable pairs and corrections beyond the largest step. The
// pass over a list of pairs must give the bytes of its pairs solved one after the other.
#include "physics/p2d_contact_position.h"
#include "physics/p2d_rotation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

uint64_t bits_of(double v) {
    uint64_t u = 0;
    std::memcpy(&u, &v, sizeof u);
    return u;
}

// The same bits, or both NaN: the sign and payload of a NaN result depend on which operand
// of an addition or a product the compiler puts first (it may swap them), in either form.
bool same_value(double a, double b) {
    return bits_of(a) == bits_of(b) || (std::isnan(a) && std::isnan(b));
}

// The plain form of one constraint's correction, every body movable: both transforms from
// exact_rotation with the centre less the rotated local centre (no shortcut), then
// psm_initialize and the impulse, point by point.
void plain_position_constraint(const position_constraint& pc, Tb2Position* positions, double factor,
                               double* separations) {
    using namespace p2d_ops;
    Tb2Position A = positions[pc.index_a];
    Tb2Position B = positions[pc.index_b];
    for (int32_t j = 0; j < pc.point_count; ++j) {
        transform_rec xfA{}, xfB{};
        xfA.q = exact_rotation(A.a);
        xfA.p = A.c - b2mul(xfA.q, pc.local_center_a);
        xfB.q = exact_rotation(B.a);
        xfB.p = B.c - b2mul(xfB.q, pc.local_center_b);
        position_solver_manifold psm{};
        psm_initialize(psm, pc, xfA, xfB, j);
        const vec2 rA = psm.point - A.c;
        const vec2 rB = psm.point - B.c;
        separations[j] = psm.separation;
        const double C = fclamp(factor * (psm.separation + b2_linear_slop), -0.2, 0.0);
        const double rnA = cross(rA, psm.normal);
        const double rnB = cross(rB, psm.normal);
        const double K =
            pc.inv_mass_a + pc.inv_mass_b + pc.inv_i_a * rnA * rnA + pc.inv_i_b * rnB * rnB;
        const double impulse = K > 0.0 ? -C / K : 0.0;
        const vec2 P = impulse * psm.normal;
        A.c -= pc.inv_mass_a * P;
        A.a -= pc.inv_i_a * cross(rA, P);
        B.c += pc.inv_mass_b * P;
        B.a += pc.inv_i_b * cross(rB, P);
    }
    positions[pc.index_a] = A;
    positions[pc.index_b] = B;
}

// Whether both coordinates are +0.
bool at_positive_zero(vec2 v) { return bits_of(v.x) == 0 && bits_of(v.y) == 0; }

// Whether every body's angle is in the range of the rotations in lanes.
bool small_angles(const Tb2Position (&bodies)[4]) {
    for (const Tb2Position& b : bodies)
        if (!(std::fabs(b.a) < pass_angle_limit)) return false;
    return true;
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
        const uint64_t pick = random() % 200;
        const double x = pick == 0   ? std::nan("")
                         : pick < 12 ? 0.0
                         : pick < 24 ? -0.0
                                     : uniform(-5, 5);
        const double y = pick >= 24 && pick < 36 ? -0.0 : uniform(-5, 5);
        return Tb2Position{vec2{x, y}, angle()};
    }
    vec2 local(double r) {
        switch (random() % 8) {
        case 0:
        case 1:
        case 2:
            return vec2{};
        case 3:
            return random() % 2 == 0 ? vec2{-0.0, 0.0} : vec2{0.0, -0.0};
        default:
            return vec2{uniform(-r, r), uniform(-r, r)};
        }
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
        // The flags as the solver's setup sets them: the local centre and every local point a
        // transform places at the origin (either zero).
        const auto at_origin = [](vec2 v) { return v.x == 0.0 && v.y == 0.0; };
        bool points_at_origin = true;
        for (int32_t j = 0; j < points; ++j)
            points_at_origin = points_at_origin && at_origin(pc.local_points[j]);
        const bool circles = type == e_manifold_circles;
        pc.centre_only_a =
            at_origin(pc.local_center_a) &&
            (circles ? at_origin(pc.local_point) : type == e_manifold_faceB && points_at_origin);
        pc.centre_only_b =
            at_origin(pc.local_center_b) &&
            (circles ? points_at_origin : type == e_manifold_faceA && points_at_origin);
        return pc;
    }
};

TEST(DynPositionPair, SameBitsAsOneConstraintAfterTheOther) {
    position_case_maker make;
    const Tb2ManifoldType faces[2] = {e_manifold_faceA, e_manifold_faceB};
    int fallbacks = 0, coincident = 0, centred = 0, centre_only = 0;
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
        if (first.centre_only_a || first.centre_only_b || second.centre_only_a ||
            second.centre_only_b)
            ++centre_only;
        if (at_positive_zero(first.local_center_a) && at_positive_zero(second.local_center_a) &&
            small_angles(bodies))
            ++centred;
        ASSERT_TRUE(position_pair_matches(first, second));

        Tb2Position single[4] = {bodies[0], bodies[1], bodies[2], bodies[3]};
        double single_separations[4] = {};
        solve_position_constraint(first, single, 0.2, true, true, single_separations);
        solve_position_constraint(second, single, 0.2, true, true, single_separations + 2);

        Tb2Position plain[4] = {bodies[0], bodies[1], bodies[2], bodies[3]};
        double plain_separations[4] = {};
        plain_position_constraint(first, plain, 0.2, plain_separations);
        plain_position_constraint(second, plain, 0.2, plain_separations + 2);

        double pair_separations[4] = {};
        solve_position_pair(first, second, bodies, 0.2, pair_separations, pair_separations + 2);

        for (int b = 0; b < 4; ++b) {
            EXPECT_TRUE(same_value(bodies[b].c.x, single[b].c.x)) << "trial " << trial;
            EXPECT_TRUE(same_value(bodies[b].c.y, single[b].c.y)) << "trial " << trial;
            EXPECT_TRUE(same_value(bodies[b].a, single[b].a)) << "trial " << trial;
            EXPECT_TRUE(same_value(single[b].c.x, plain[b].c.x)) << "trial " << trial;
            EXPECT_TRUE(same_value(single[b].c.y, plain[b].c.y)) << "trial " << trial;
            EXPECT_TRUE(same_value(single[b].a, plain[b].a)) << "trial " << trial;
        }
        for (int32_t j = 0; j < points; ++j) {
            EXPECT_TRUE(same_value(pair_separations[j], single_separations[j]))
                << "trial " << trial;
            EXPECT_TRUE(same_value(pair_separations[2 + j], single_separations[2 + j]))
                << "trial " << trial;
            EXPECT_TRUE(same_value(single_separations[j], plain_separations[j]))
                << "trial " << trial;
            EXPECT_TRUE(same_value(single_separations[2 + j], plain_separations[2 + j]))
                << "trial " << trial;
        }
        if (::testing::Test::HasFailure()) break;
    }
    EXPECT_GT(fallbacks, 1000);
    EXPECT_GT(centred, 300);
    EXPECT_GT(centre_only, 1000);
    EXPECT_GT(coincident, 100);
    EXPECT_GT(same_faces[0], 1000);
    EXPECT_GT(same_faces[1], 1000);
    EXPECT_GT(mixed_faces, 1000);
}

// A pass over a list of pairs (solve_position_pairs): matching pairs, pairs that do not
// match (a circle beside a face manifold, different point counts) and constraints alone, on
// bodies shared from pair to pair, against the constraints solved one at a time in the
// order of the list.
TEST(DynPositionPair, PassOverPairsSameBitsAsOneAtATime) {
    position_case_maker make;
    constexpr int32_t body_count = 12;
    const Tb2ManifoldType types[3] = {e_manifold_circles, e_manifold_faceA, e_manifold_faceB};
    for (int trial = 0; trial < 300; ++trial) {
        std::vector<position_constraint> constraints;
        std::vector<solve_pair> pairs;
        const auto add = [&](int32_t a, int32_t b, Tb2ManifoldType type, int32_t points) {
            constraints.push_back(make.constraint(a, b, type, points));
            return int32_t(constraints.size() - 1);
        };
        int matching = 0;
        for (int k = 0; k < 24; ++k) {
            // Bodies 4k' .. 4k' + 3 of a window moving over the bodies: neighbouring pairs
            // share bodies, the two constraints of a pair do not.
            const int32_t base = int32_t(make.random() % (body_count - 3));
            const Tb2ManifoldType type1 = types[make.random() % 3];
            const Tb2ManifoldType type2 = make.random() % 4 == 0 ? types[make.random() % 3]
                                          : type1 == e_manifold_circles
                                              ? type1
                                              : types[1 + make.random() % 2];
            const int32_t points1 =
                type1 == e_manifold_circles ? 1 : 1 + int32_t(make.random() % 2);
            const int32_t points2 = type2 == e_manifold_circles ? 1
                                    : make.random() % 4 == 0    ? 1 + int32_t(make.random() % 2)
                                                                : points1;
            const int32_t first = add(base, base + 1, type1, points1);
            if (make.random() % 5 == 0) {
                pairs.push_back(solve_pair{first, -1});
                continue;
            }
            const int32_t second = add(base + 2, base + 3, type2, points2);
            if (position_pair_matches(constraints[size_t(first)], constraints[size_t(second)]))
                ++matching;
            pairs.push_back(solve_pair{first, second});
        }
        std::vector<Tb2Position> bodies(body_count);
        for (Tb2Position& b : bodies) b = make.position();
        std::vector<Tb2Position> expected = bodies;
        std::vector<double> expected_separations(2 * constraints.size(), 0.0);
        for (const solve_pair& pair : pairs)
            for (int32_t index : {pair.first, pair.second})
                if (index >= 0)
                    plain_position_constraint(constraints[size_t(index)], expected.data(), 0.2,
                                              &expected_separations[2 * size_t(index)]);
        std::vector<double> separations(2 * constraints.size(), 0.0);
        solve_position_pairs(pairs.data(), int32_t(pairs.size()), constraints.data(), bodies.data(),
                             0.2, separations.data());
        for (int32_t b = 0; b < body_count; ++b) {
            EXPECT_TRUE(same_value(bodies[b].c.x, expected[b].c.x)) << "trial " << trial;
            EXPECT_TRUE(same_value(bodies[b].c.y, expected[b].c.y)) << "trial " << trial;
            EXPECT_TRUE(same_value(bodies[b].a, expected[b].a)) << "trial " << trial;
        }
        for (size_t i = 0; i < separations.size(); ++i)
            EXPECT_TRUE(same_value(separations[i], expected_separations[i])) << "trial " << trial;
        EXPECT_GT(matching, 0);
        if (::testing::Test::HasFailure()) break;
    }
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
