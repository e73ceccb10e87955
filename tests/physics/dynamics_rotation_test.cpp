// Rotations from angles (setangle, exact_rotation and the memo) must give exactly the bits of
// sine and cosine evaluated in extended precision and rounded to double: checked over many
// angles in the ranges bodies reach, near quarter turns, tiny and special values. The checks
// need a long double of at least 64 mantissa bits (x87 extended on x86, or quad): with a
// long double that is only a double the expected values themselves are not extended.
#include "physics/p2d_rotation.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

// Deterministic xorshift numbers in [0, 1).
struct sequence {
    uint64_t state = 88172645463325252ull;
    double next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return double(state >> 11) * 0x1p-53;
    }
};

bool same_bits(const rot_rec& a, const rot_rec& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Sine and cosine evaluated in extended precision and rounded to double.
rot_rec extended_rotation(double angle) {
    const long double a = angle;
    return rot_rec{static_cast<double>(std::sin(a)), static_cast<double>(std::cos(a))};
}

int mismatches(double angle) {
    const rot_rec expected = extended_rotation(angle);
    rot_rec via_setangle{};
    setangle(via_setangle, angle);
    if (!same_bits(via_setangle, expected)) return 1;
    int bad = same_bits(exact_rotation(angle), expected) ? 0 : 1;
    bad += same_bits(memo_rotation(angle), expected) ? 0 : 1;
    return bad;
}

TEST(DynRotation, MatchesSetangleBitForBit) {
    if (LDBL_MANT_DIG < 64) GTEST_SKIP() << "long double is not extended here";
    sequence rnd;
    int bad = 0;
    for (double range : {1e-6, 1e-2, 1.6, 7.0, 200.0, 2e6}) {
        for (int i = 0; i < 60000; ++i) bad += mismatches((rnd.next() - 0.5) * range);
    }
    for (int k = -300; k <= 300; ++k)
        for (int j = -20; j <= 20; ++j) bad += mismatches(k * 1.5707963267948966 + j * 1e-10);
    for (int e = -1074; e < 20; e += 7) bad += mismatches(std::ldexp(1.0, e));
    const double inf = std::numeric_limits<double>::infinity();
    for (double special : {0.0, -0.0, 1e300, -1e300, inf, -inf}) bad += mismatches(special);
    EXPECT_EQ(bad, 0);
}

// The small-angle path of the position pass, densely over its whole range.
TEST(DynRotation, SmallAnglesMatchBitForBit) {
    if (LDBL_MANT_DIG < 64) GTEST_SKIP() << "long double is not extended here";
    sequence rnd;
    int bad = 0;
    for (int i = 0; i < 400000; ++i) {
        const double x = (rnd.next() - 0.5) * (2.0 / 64.0) * std::ldexp(1.0, -(i % 24));
        bad += same_bits(quick_rotation(x), extended_rotation(x)) ? 0 : 1;
    }
    EXPECT_EQ(bad, 0);
}

// The evaluation without its fallback, where it gives a result, must give the extended bits;
// where it declines, exact_rotation must still give them. Angles at and around every table
// point (j / 64, j = 0 .. 52) in every quarter turn and both signs reach every table row and
// both reduction paths; the offsets run from exact hits to half a table step. The fallback
// must actually be taken on some of them (rounding not certain), else it would go untested.
TEST(DynRotation, EveryTablePointAndTheFallbackMatchBitForBit) {
    if (LDBL_MANT_DIG < 64) GTEST_SKIP() << "long double is not extended here";
    sequence rnd;
    int bad = 0, declined = 0, taken = 0;
    const auto check = [&](double angle) {
        const rot_rec expected = extended_rotation(angle);
        rot_rec q{};
        if (exact_rotation_without_fallback(angle, q)) {
            ++taken;
            bad += same_bits(q, expected) ? 0 : 1;
        } else {
            ++declined;
        }
        bad += same_bits(exact_rotation(angle), expected) ? 0 : 1;
    };
    for (int quarter = -5; quarter <= 5; ++quarter)
        for (int j = 0; j <= 52; ++j)
            for (int e = 0; e <= 60; e += 2)
                for (double sign : {-1.0, 1.0}) {
                    const double offset = sign * std::ldexp(rnd.next(), -7 - e);
                    check(quarter * 1.5707963267948966 + j / 64.0 + offset);
                    check(quarter * 1.5707963267948966 - j / 64.0 + offset);
                }
    EXPECT_EQ(bad, 0);
    EXPECT_GT(declined, 0);
    EXPECT_GT(taken, 10 * declined); // the fast path serves nearly all
}

// Tiny, subnormal and signed-zero angles: the sine is the angle itself, the cosine 1.
TEST(DynRotation, TinyAnglesMatchBitForBit) {
    if (LDBL_MANT_DIG < 64) GTEST_SKIP() << "long double is not extended here";
    sequence rnd;
    int bad = 0;
    for (int e = -1074; e <= -6; ++e)
        for (int i = 0; i < 20; ++i) {
            const double x = std::ldexp(1.0 + rnd.next(), e) * (i % 2 == 0 ? 1.0 : -1.0);
            bad += same_bits(quick_rotation(x), extended_rotation(x)) ? 0 : 1;
            bad += same_bits(exact_rotation(x), extended_rotation(x)) ? 0 : 1;
        }
    for (double zero : {0.0, -0.0})
        bad += same_bits(quick_rotation(zero), extended_rotation(zero)) ? 0 : 1;
    EXPECT_EQ(bad, 0);
}

// Two small angles side by side (the position pass's boxes) give each angle's own bits
// wherever the pair path answers, and it answers for nearly all pairs.
TEST(DynRotation, SmallAnglePairsMatchOneByOne) {
    if (LDBL_MANT_DIG < 64) GTEST_SKIP() << "long double is not extended here";
    sequence rnd;
    int bad = 0, answered = 0;
    constexpr int pairs = 200000;
    for (int i = 0; i < pairs; ++i) {
        const double x = (rnd.next() - 0.5) * (2.0 / 64.0) * std::ldexp(1.0, -(i % 30));
        const double y = (rnd.next() - 0.5) * (2.0 / 64.0) * std::ldexp(1.0, -(i % 7));
        rot_rec qx{}, qy{};
        if (!small_angle_sin_cos_pair(x, y, qx, qy)) continue;
        ++answered;
        bad += same_bits(qx, extended_rotation(x)) ? 0 : 1;
        bad += same_bits(qy, extended_rotation(y)) ? 0 : 1;
    }
    EXPECT_EQ(bad, 0);
    EXPECT_GT(answered, pairs * 9 / 10);
}

// The position pass's rotations in lanes: wherever a lane answers it must hold that angle's
// extended bits (the other lane's answer must not matter), it must answer for nearly every
// angle of its range (up to the limit, just below it, around 1/64, tiny, subnormal, zeros of
// both signs), and never for an angle outside it (just above the limit, large, infinite, NaN).
TEST(DynRotation, PassAnglesInLanesMatchBitForBit) {
    if (LDBL_MANT_DIG < 64) GTEST_SKIP() << "long double is not extended here";
    sequence rnd;
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double limit = pass_angle_limit;
    const auto in_range = [&](int i) {
        const double sign = rnd.next() < 0.5 ? -1.0 : 1.0;
        switch (i % 6) {
        case 0: // anywhere in the range
            return (rnd.next() * 2.0 - 1.0) * limit;
        case 1: // just below the limit
            return sign * (limit - std::ldexp(rnd.next(), -10 - i % 40));
        case 2: // around 1/64, where the scalar evaluation changes path
            return sign * (1.0 / 64 + (rnd.next() - 0.5) * std::ldexp(1.0, -8 - i % 40));
        case 3: // tiny down to subnormal
            return sign * std::ldexp(1.0 + rnd.next(), -6 - (i * 7) % 1069);
        case 4:
            return sign * 0.0;
        default: // every scale of the range
            return (rnd.next() - 0.5) * 2.0 * limit * std::ldexp(1.0, -(i % 30));
        }
    };
    const double outside[] = {
        limit, -limit, std::nextafter(limit, 1.0), 0.04, -0.5, 3.0, 1e300, inf, -inf, nan};
    int bad = 0, asked = 0, answered = 0;
    const auto check = [&](double x, double y, bool x_in_range, bool y_in_range) {
        rotation_lanes s{}, c{};
        const rotation_lane_bits certain = pass_angles_sin_cos(rotation_lanes{x, y}, s, c);
        const double angles[2] = {x, y};
        const bool ranged[2] = {x_in_range, y_in_range};
        for (int lane = 0; lane < 2; ++lane) {
            if (!ranged[lane]) {
                bad += certain[lane] != 0 ? 1 : 0;
                continue;
            }
            ++asked;
            if (certain[lane] == 0) continue;
            ++answered;
            bad += same_bits(rot_rec{s[lane], c[lane]}, extended_rotation(angles[lane])) ? 0 : 1;
        }
    };
    for (int i = 0; i < 400000; ++i) check(in_range(i), in_range(i + 3), true, true);
    for (int i = 0; i < 2000; ++i) {
        const double x = outside[i % 10];
        check(x, in_range(i), false, true);
        check(in_range(i), x, true, false);
    }
    EXPECT_EQ(bad, 0);
    EXPECT_GT(answered, asked * 9 / 10);
    EXPECT_LT(answered, asked); // some roundings are not certain: the fallback is reached
}

// Angles the lanes decline (a rounding not certain) go through declined_rotation: the
// accurate evaluation where it is certain, extended precision for a value still uncertain.
// Both must give the extended bits; every branch must be reached (both values certain, only
// the sine, only the cosine, neither), and angles outside the accurate range (below its
// floor, at or above the limit, infinite, NaN) must never get an answer from it.
TEST(DynRotation, DeclinedRotationsMatchBitForBit) {
    if (LDBL_MANT_DIG < 64) GTEST_SKIP() << "long double is not extended here";
    sequence rnd;
    int bad = 0, declined = 0;
    int certain_counts[4] = {}; // by accurate_small_rotation's result: none, sine, cosine, both
    for (int i = 0; i < 600000; ++i) {
        const double x = (rnd.next() * 2.0 - 1.0) * pass_angle_limit * std::ldexp(1.0, -(i % 12));
        rotation_lanes s{}, c{};
        const rotation_lane_bits served = pass_angles_sin_cos(rotation_lanes{x, x}, s, c);
        if (served[0] != 0) continue;
        ++declined;
        const rot_rec expected = extended_rotation(x);
        rot_rec q{};
        const int certain = accurate_small_rotation(x, q);
        ++certain_counts[certain];
        if ((certain & accurate_sine) && !same_bits(rot_rec{q.s, expected.c}, expected)) ++bad;
        if ((certain & accurate_cosine) && !same_bits(rot_rec{expected.s, q.c}, expected)) ++bad;
        bad += same_bits(declined_rotation(x), expected) ? 0 : 1;
    }
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (double outside : {0.0, -0.0, 1e-12, -0x1p-31, pass_angle_limit, -pass_angle_limit, 0.04,
                           -2.5, 1e300, inf, -inf, nan}) {
        rot_rec q{};
        bad += accurate_small_rotation(outside, q) == 0 ? 0 : 1;
        const rot_rec expected = extended_rotation(outside);
        const rot_rec got = declined_rotation(outside);
        bad += std::isnan(outside) ? (std::isnan(got.s) && std::isnan(got.c) ? 0 : 1)
                                   : (same_bits(got, expected) ? 0 : 1);
    }
    EXPECT_EQ(bad, 0);
    EXPECT_GT(declined, 5000);
    EXPECT_GT(certain_counts[0], 0);
    EXPECT_GT(certain_counts[accurate_sine], 0);
    EXPECT_GT(certain_counts[accurate_cosine], 0);
    EXPECT_GT(certain_counts[accurate_sine | accurate_cosine], declined / 2);
}

// Two angles at once (the final transforms of two bodies) give exactly exact_rotation of each,
// for every mix of angle kinds: both small (the position pass's series, its certain lanes and
// those it declines), table angles from 1/64 up to the reduction limit (served, or declined
// for an uncertain rounding and then given by the fallback), and angles the table does not
// take: small ones beside a table angle, reduced angles within 1/128 of a quarter turn, beyond
// the reduction limit, infinite, NaN, signed zeros. Every path must be reached.
TEST(DynRotation, AnglePairsMatchOneAtATime) {
    sequence rnd;
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double unusual[] = {0.0,          -0.0,  1e-300, 0x1p19, -0x1p19,
                              0x1p19 + 1.0, 1e300, inf,    -inf,   nan};
    const auto sign = [&] { return rnd.next() < 0.5 ? -1.0 : 1.0; };
    // One angle of kind k.
    const auto angle_of = [&](int k, int i) {
        switch (k) {
        case 0: // below the position pass's limit, every scale
            return sign() * rnd.next() * pass_angle_limit * std::ldexp(1.0, -(i % 40));
        case 1: // just below that limit and around 1/64
            return sign() * (i % 2 == 0 ? pass_angle_limit - std::ldexp(rnd.next(), -12 - i % 30)
                                        : 1.0 / 64 + (rnd.next() - 0.5) * 0x1p-12);
        case 2: // a turn and a bit
            return (rnd.next() - 0.5) * 14.0;
        case 3: // near a table point of some quarter turn
            return (int(rnd.next() * 200) - 100) * 1.5707963267948966 +
                   sign() * (int(rnd.next() * 53) / 64.0 + std::ldexp(rnd.next(), -8 - i % 50));
        case 4: // within 1/128 of a quarter turn (table point 0 after the reduction)
            return (int(rnd.next() * 200) - 100) * 1.5707963267948966 +
                   sign() * std::ldexp(rnd.next(), -8 - i % 20);
        case 5: // large, up to the reduction limit
            return sign() * rnd.next() * 0x1p19;
        default:
            return unusual[i % 10];
        }
    };
    int bad = 0;
    int pass_served = 0, pass_declined = 0, table_served = 0, table_declined = 0, other = 0;
    const auto count_paths = [&](double x, double y) {
        if (std::fabs(x) < pass_angle_limit && std::fabs(y) < pass_angle_limit) {
            rotation_lanes s{}, c{};
            const rotation_lane_bits served = pass_angles_sin_cos(rotation_lanes{x, y}, s, c);
            for (int lane = 0; lane < 2; ++lane)
                (served[lane] != 0 ? pass_served : pass_declined)++;
            return;
        }
        for (const double a : {x, y}) {
            rot_rec q{};
            if (!(std::fabs(a) >= 1.0 / 64 && std::fabs(a) <= 0x1p19))
                ++other;
            else if (exact_rotation_without_fallback(a, q))
                ++table_served;
            else
                ++table_declined;
        }
    };
    const auto same_as_one_at_a_time = [&](const rot_rec& pair, double a) {
        const rot_rec one = exact_rotation(a);
        if (std::isnan(a)) return std::isnan(pair.s) && std::isnan(pair.c);
        return same_bits(pair, one);
    };
    for (int kx = 0; kx <= 6; ++kx)
        for (int ky = 0; ky <= 6; ++ky)
            for (int i = 0; i < 12000; ++i) {
                const double x = angle_of(kx, i), y = angle_of(ky, i + 7);
                rot_rec qx{}, qy{};
                exact_rotation_pair(x, y, qx, qy);
                bad += same_as_one_at_a_time(qx, x) ? 0 : 1;
                bad += same_as_one_at_a_time(qy, y) ? 0 : 1;
                count_paths(x, y);
            }
    EXPECT_EQ(bad, 0);
    EXPECT_GT(pass_declined, 0);
    EXPECT_GT(pass_served, 10 * pass_declined);
    EXPECT_GT(table_declined, 0);
    EXPECT_GT(table_served, 10 * table_declined);
    EXPECT_GT(other, 0);
}

TEST(DynRotation, NanGivesNan) {
    const rot_rec q = exact_rotation(std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE(std::isnan(q.s) && std::isnan(q.c));
}

TEST(DynRotation, BodyTransformPlacesTheCentre) {
    const transform_rec xf = memo_body_transform(vec2{1.0, 2.0}, 0.5, vec2{0.25, -0.5});
    const rot_rec q = extended_rotation(0.5);
    const vec2 centre = b2mul(xf, vec2{0.25, -0.5});
    EXPECT_TRUE(same_bits(xf.q, q));
    EXPECT_NEAR(centre.x, 1.0, 1e-15);
    EXPECT_NEAR(centre.y, 2.0, 1e-15);
}

} // namespace
