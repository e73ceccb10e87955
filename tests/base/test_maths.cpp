// Scalar helpers, rectangle tests, vector operations and rotation.
#include "base/maths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

namespace {

// NaN compares unequal to everything, itself included, so the tests check for it with std::isnan,
// never with EXPECT_EQ.
constexpr double nan_d = std::numeric_limits<double>::quiet_NaN();

TEST(maths, fclamp_tests_lower_bound_first_and_keeps_nan) {
    EXPECT_EQ(fclamp(0, 1, 2), 1);
    EXPECT_EQ(fclamp(3, 1, 2), 2);
    EXPECT_EQ(fclamp(1.5, 1, 2), 1.5);
    EXPECT_EQ(fclamp(0, 3, 1), 3); // inverted bounds: below lo gives lo, else hi
    // 2 is both below lo (3) and above hi (1), so the result 3 shows that the lower bound is
    // tested first.
    EXPECT_EQ(fclamp(2, 3, 1), 3);
    EXPECT_EQ(fclamp(5, 3, 1), 1);
    // Both comparisons are false for NaN, so it has to come out unchanged instead of turning into
    // one of the bounds.
    EXPECT_TRUE(std::isnan(fclamp(nan_d, 1, 2)));
}

TEST(maths, min_max_return_second_argument_on_tie) {
    // 0.0 and -0.0 compare equal, so EXPECT_EQ could not tell which argument came back; the sign
    // bit can. With (0.0, -0.0) a set bit means the second one was returned.
    EXPECT_TRUE(std::signbit(max2(0.0, -0.0)));
    EXPECT_FALSE(std::signbit(max2(-0.0, 0.0)));
    EXPECT_TRUE(std::signbit(min2(0.0, -0.0)));
    EXPECT_EQ(max2(1.0, 2.0), 2.0);
    EXPECT_EQ(min2(1.0, 2.0), 1.0);
    EXPECT_EQ(max2i(-3, 7), 7);
    EXPECT_EQ(min2i(-3, 7), -3);
}

TEST(maths, rectangles_are_inclusive) {
    // Each row is given to both tests: inrect reads (a, b) as the far corner, inrects as the
    // width and height.
    struct rect_case {
        int32_t x, y, x1, y1, a, b;
        bool in_corners, in_extent;
    };
    constexpr int32_t big = std::numeric_limits<int32_t>::max();
    // In the row {6, 7, 5, 5, 1, 2} the pair (1, 2) as a far corner leaves x = 6 outside, while as
    // an extent it reaches 5 + 1 = 6 and 5 + 2 = 7, so the point lies exactly on the far edges and
    // counts as inside.
    const rect_case cases[] = {
        {5, 5, 5, 5, 5, 5, true, true},
        {10, 0, 0, 0, 10, 0, true, true}, // right edge is inside
        {11, 0, 0, 0, 10, 0, false, false},
        {-1, 0, 0, 0, 10, 0, false, false},
        {6, 7, 5, 5, 1, 2, false, true},
        {0, 3, 0, 0, 10, 2, false, false},
        {big, 0, big - 1, 0, 10, 0, false, true}, // x1 + w is past the 32-bit range
        {big, big, big, big, big, big, true, true},
    };
    for (const rect_case& c : cases) {
        EXPECT_EQ(inrect(c.x, c.y, c.x1, c.y1, c.a, c.b), c.in_corners) << c.x << "," << c.y;
        EXPECT_EQ(inrects(c.x, c.y, c.x1, c.y1, c.a, c.b), c.in_extent) << c.x << "," << c.y;
    }
}

TEST(maths, cntfrac_counts_up_to_three_places) {
    struct frac_case {
        double x;
        uint32_t places;
    };
    // Digits after the third place are ignored: 0.1234 counts 3, and 0.0001 counts 0 since its
    // first three places are all zero. 0.05 counts 2 because the zero before the 5 is a place too.
    // NaN and 1e20, which no 64-bit integer can hold, must give 0.
    const frac_case cases[] = {{3, 0},      {2.5, 1},    {0.25, 2},  {0.05, 2},
                               {0.1234, 3}, {0.0001, 0}, {-2.5, 1},  {1e20, 0},
                               {0.001, 3},  {12.125, 3}, {nan_d, 0}, {-0.0, 0}};
    for (const frac_case& c : cases) EXPECT_EQ(cntfrac(c.x), c.places) << c.x;
}

TEST(maths, nrvec_leaves_tiny_vectors_alone) {
    const vec2 z = nrvec(tvec2(0, 0));
    EXPECT_EQ(z.x, 0.0);
    EXPECT_EQ(z.y, 0.0);
    const vec2 t = nrvec(tvec2(1e-17, 0));
    EXPECT_EQ(t.x, 1e-17);
    EXPECT_EQ(t.y, 0.0);
    // The length is 5, giving (0.6, 0.8). Neither is exact in binary, so the check allows a few
    // units in the last place.
    const vec2 u = nrvec(tvec2(3, 4));
    EXPECT_DOUBLE_EQ(u.x, 0.6);
    EXPECT_DOUBLE_EQ(u.y, 0.8);
}

// The double threshold decides every length as the extended constant does, including the
// doubles next to it.
TEST(maths, nrvec_threshold_matches_extended_constant) {
    // 2^-52 is 2.22044604925031308...e-16, slightly above the decimal constant used below. In
    // extended precision that constant falls between this double and the one just before it, so
    // edge itself must be normalized and its lower neighbour left alone.
    const double edge = 0x1p-52;
    const double lengths[] = {std::nextafter(edge, 0.0), edge,   std::nextafter(edge, 1.0),
                              2.220446049250313e-16,     1e-300, 0.0};
    for (const double len : lengths) {
        const bool tiny = static_cast<long double>(len) < 2.220446049250313e-16L;
        const vec2 r = nrvec(tvec2(len, 0));
        // With y = 0 the length equals x, so a normalized vector has x exactly 1, and one below
        // the threshold keeps its length, zero included.
        EXPECT_EQ(r.x, tiny ? len : 1.0) << len;
    }
    EXPECT_EQ(nrvec(tvec2(std::nextafter(edge, 0.0), 0)).x, std::nextafter(edge, 0.0));
    EXPECT_EQ(nrvec(tvec2(edge, 0)).x, 1.0);
}

TEST(maths, vector_products_and_distances) {
    const vec2 a = tvec2(1, 2);
    const vec2 b = tvec2(3, -1);
    // For two-dimensional vectors vmulv gives a scalar, x1*y2 - y1*x2, here -1 - 6 = -7. Swapping
    // the arguments would flip the sign.
    EXPECT_EQ(vmulv(a, b), 1 * -1 - 2 * 3);
    EXPECT_EQ(smulv(a, b), 1 * 3 + 2 * -1);
    EXPECT_EQ(modv(tvec2(3, 4)), 5.0);
    EXPECT_EQ(modvs(tvec2(3, 4)), 25.0);
    EXPECT_EQ(vdst(a, b), std::sqrt(4.0 + 9.0));
    EXPECT_EQ(vdsts(a, b), 13.0);
    EXPECT_EQ(vmulv(tmvec2(1, 2), tmvec2(3, -1)), -7.0f);
    const mvec2 d = subv(tmvec2(1, 2), tmvec2(0.5f, 3));
    EXPECT_EQ(d.x, 0.5f);
    EXPECT_EQ(d.y, -1.0f);
    const vec2 w = m2v(tmvec2(0.1f, -2));
    // Widening keeps the float's rounded value, which differs from the double 0.1, so the expected
    // value is converted from 0.1f as well.
    EXPECT_EQ(w.x, double(0.1f));
    EXPECT_EQ(w.y, -2.0);

    // The overload for three components returns a vector, and the x axis times the y axis gives
    // +z, which fixes the right-handed order.
    const vec c = vmulv(vec{1, 0, 0}, vec{0, 1, 0});
    EXPECT_EQ(c.x, 0.0);
    EXPECT_EQ(c.y, 0.0);
    EXPECT_EQ(c.z, 1.0);
    EXPECT_EQ(smulv(vec{1, 2, 3}, vec{4, 5, 6}), 32.0);
    const vec s = addv(nmulv(vec{1, 2, 3}, 2), vec{1, 1, 1});
    EXPECT_EQ(s.x, 3.0);
    EXPECT_EQ(s.y, 5.0);
    EXPECT_EQ(s.z, 7.0);
    // 3a + b - a is 2a + b, that is (2 + 3, 4 - 1) = (5, 3).
    const vec2 e = subv(addv(nmulv(a, 3), b), a);
    EXPECT_EQ(e.x, 5.0);
    EXPECT_EQ(e.y, 3.0);
}

TEST(maths, constants) {
    EXPECT_EQ(zvec2.x, 0.0);
    EXPECT_EQ(zvec.z, 0.0);
    EXPECT_EQ(zmat2.col2.y, 0.0);
    EXPECT_EQ(eps, 1e-5);
    EXPECT_EQ(au, 149597870691.0);
    EXPECT_EQ(parsec, 3.0858e16);
}

TEST(maths, rotation_by_quarter_turn) {
    const vec2 r = vrotf(tvec2(1, 0), std::numbers::pi / 2);
    // Pi / 2 is rounded, so its cosine is about 6e-17 and not 0, which calls for a tolerance. The
    // sine rounds to exactly 1, so y can be compared exactly.
    EXPECT_NEAR(r.x, 0.0, 1e-15);
    EXPECT_EQ(r.y, 1.0);
    vec2 a = tvec2(1, 0);
    vrot(a, std::numbers::pi / 2);
    EXPECT_NEAR(a.x, 0.0, 1e-15);
    EXPECT_EQ(a.y, 1.0);
    vec2 b = tvec2(2, 3);
    vrot(b, -std::numbers::pi);
    EXPECT_NEAR(b.x, -2.0, 1e-15);
    EXPECT_NEAR(b.y, -3.0, 1e-15);
}

TEST(maths, rotation_uses_the_old_coordinates_for_both_results) {
    vec2 a = tvec2(1, 1);
    vrot(a, std::numbers::pi / 2);
    EXPECT_NEAR(a.x, -1.0, 1e-15);
    // If the new x were used here, y would come out as -1 instead of 1. Starting from (1, 0) would
    // not expose this as clearly, as y would then be about 0.
    EXPECT_NEAR(a.y, 1.0, 1e-15);
}

TEST(maths, rotation_by_zero_is_exact_even_for_nan) {
    vec2 a = tvec2(nan_d, 0.1);
    vrot(a, 0.0);
    EXPECT_TRUE(std::isnan(a.x));
    // Zero times NaN is NaN, so the general formula would spoil y through the sine term. Keeping
    // 0.1 requires a zero angle to leave the coordinates out of the arithmetic.
    EXPECT_EQ(a.y, 0.1);
    const vec2 b = vrotf(tvec2(0.1, nan_d), 0.0);
    EXPECT_EQ(b.x, 0.1);
    EXPECT_TRUE(std::isnan(b.y));
    const vec2 c = vrotf(tvec2(nan_d, 1), 1.0);
    EXPECT_TRUE(std::isnan(c.x));
}

} // namespace
