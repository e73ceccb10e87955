// Rotations from angles for the solvers' inner loops, bit-identical to setangle (sine and
// cosine in extended precision, rounded to double) but much cheaper: a memo by exact angle
// bits serves angles seen a moment before, and a double-double evaluation serves the rest,
// falling back to setangle whenever its result could round differently.
#pragma once

#include "physics/p2d_math.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// One remembered rotation.
struct rotation_memo_entry {
    uint64_t angle_bits{}; // bit pattern of the angle
    bool filled{};         // angle_bits and q are valid
    rot_rec q{};           // setangle of that angle
};

inline constexpr int rotation_memo_bits = 12;
// setangle(q, angle) computed without extended precision where that gives the same bits.
rot_rec exact_rotation(double angle);
// exact_rotation without its extended-precision fallback: false (q unspecified) where the
// double-double evaluation cannot be sure of the rounding.
bool exact_rotation_without_fallback(double angle, rot_rec& q);
// The results of accurate_small_rotation: which of its values are certain.
inline constexpr int accurate_sine = 1;
inline constexpr int accurate_cosine = 2;
// The smallest angle accurate_small_rotation takes (below it the faster evaluations are
// always certain).
inline constexpr double accurate_angle_floor = 0x1p-30;
// For accurate_angle_floor <= |angle| < pass_angle_limit, sine and cosine evaluated to far
// better than the faster forms (so that their roundings are certain about eight times as
// often): q holds both, the result says which of them are certain (the others unspecified);
// 0 for any other angle.
int accurate_small_rotation(double angle, rot_rec& q);
// exact_rotation of an angle whose faster evaluation was not certain: the accurate one for
// the angles it takes, extended precision only for a value still uncertain.
rot_rec declined_rotation(double angle);
// One memo per thread: the pool's threads evaluate rotations side by side.
extern thread_local std::array<rotation_memo_entry, 1u << rotation_memo_bits> rotation_memo;

// Two doubles side by side, the sine and the cosine of one angle: their evaluations are the
// same arithmetic, so they run in the two lanes of one vector (SSE2 on x86-64). Each lane
// rounds exactly as the scalar operation would.
typedef double rotation_lanes __attribute__((vector_size(16)));
typedef int64_t rotation_lane_bits __attribute__((vector_size(16)));

// Whether hi + lo certainly rounds to hi, per lane (all ones where it does): see rounds_to_hi.
[[gnu::always_inline]] inline rotation_lane_bits rounds_to_hi_lanes(rotation_lanes hi,
                                                                    rotation_lanes lo) {
    const rotation_lane_bits sign{INT64_MIN, INT64_MIN};
    const rotation_lanes size = rotation_lanes(rotation_lane_bits(hi) & ~sign) * 0x1p-60;
    const rotation_lanes margin =
        rotation_lanes(rotation_lane_bits(size) | (rotation_lane_bits(lo) & sign));
    return hi + (lo + margin) == hi;
}

// Whether hi + lo, known to within 2^-60 of its size in each lane (the evaluation error plus
// that of the extended-precision evaluation), certainly rounds to hi in both lanes: hi + lo
// pushed 2^-60 of hi further from hi, on the side of lo, still rounds to hi. (Where that sum
// lies exactly half way to the next double it rounds to hi only when hi is even; the value
// is then 2^-60 from the half-way point, so the rounding is still certain.)
[[gnu::always_inline]] inline bool rounds_to_hi(rotation_lanes hi, rotation_lanes lo) {
    const rotation_lane_bits same = rounds_to_hi_lanes(hi, lo);
    return (same[0] & same[1]) != 0;
}

// Sine and cosine of x for 0 < |x| < 1/64 as exact_rotation evaluates them, in lanes (sine,
// cosine): sin x = x + x^3 p(x^2), cos x = 1 + x^2 q(x^2), the tails added in double-double;
// false when either rounding is not certain. The series stop before x^9/9! and x^8/8! (below
// 2^-66 of sin x and 2^-63 of cos x here), and the few roundings of the tails stay below 2^-65
// of the results, well inside the margin of rounds_to_hi, so the results are the correctly
// rounded ones whenever the test passes. For tiny x the tails vanish and x itself is the
// sine, as it is in extended precision.
inline bool small_angle_sin_cos(double x, rot_rec& q) {
    const double x2 = x * x;
    const double x4 = x2 * x2;
    const rotation_lanes base{x, 1.0};
    const rotation_lanes scale{x * x2, x2};
    const rotation_lanes poly =
        (rotation_lanes{-1.0 / 6.0, -0.5} + x2 * rotation_lanes{1.0 / 120.0, 1.0 / 24.0}) +
        x4 * rotation_lanes{-1.0 / 5040.0, -1.0 / 720.0};
    const rotation_lanes tail = scale * poly;
    const rotation_lanes hi = base + tail;
    const rotation_lanes lo = tail - (hi - base);
    if (!rounds_to_hi(hi, lo)) return false;
    q = rot_rec{hi[0], hi[1]};
    return true;
}

// small_angle_sin_cos of two angles side by side, in lanes (x, y): the same operations on
// each angle, so the same bits; false unless both roundings of both angles are certain.
inline bool small_angle_sin_cos_pair(double x, double y, rot_rec& qx, rot_rec& qy) {
    const rotation_lanes a{x, y};
    const rotation_lanes a2 = a * a;
    const rotation_lanes a4 = a2 * a2;
    const rotation_lanes sin_tail =
        a * a2 * ((-1.0 / 6.0 + a2 * (1.0 / 120.0)) + a4 * (-1.0 / 5040.0));
    const rotation_lanes cos_minus_one = a2 * ((-0.5 + a2 * (1.0 / 24.0)) + a4 * (-1.0 / 720.0));
    const rotation_lanes s_hi = a + sin_tail;
    const rotation_lanes s_lo = sin_tail - (s_hi - a);
    const rotation_lanes c_hi = 1.0 + cos_minus_one;
    const rotation_lanes c_lo = cos_minus_one - (c_hi - 1.0);
    if (!rounds_to_hi(s_hi, s_lo) || !rounds_to_hi(c_hi, c_lo)) return false;
    qx = rot_rec{s_hi[0], c_hi[0]};
    qy = rot_rec{s_hi[1], c_hi[1]};
    return true;
}

// The angles the position pass's rotations in lanes serve: |x| below this (zeros included).
inline constexpr double pass_angle_limit = 1.0 / 32;

// The constants of pass_angles_sin_cos as whole vectors in memory (p2d_rotation.cpp): GCC 12
// builds a vector of two equal doubles it can see from one double at every use, two
// instructions each, where one it cannot see is read straight into the arithmetic.
struct pass_series_rec {
    rotation_lanes s1, s2, s3, s4; // sine series: -1/3!, 1/5!, -1/7!, 1/9!
    rotation_lanes c1, c2, c3, c4; // cosine series: -1/2!, 1/4!, -1/6!, 1/8!
    rotation_lanes one, limit;     // 1 and pass_angle_limit
    rotation_lane_bits magnitude;  // every bit but the sign
    rotation_lane_bits sign;       // the sign bit
    rotation_lanes margin;         // 2^-60: see rounds_to_hi_lanes
    rotation_lanes cosine_residue; // 2^-54 - 2^-60: see pass_angles_sin_cos
};
extern const pass_series_rec pass_series;

// a & b of two lane masks (all ones or all zeros per lane, as comparisons give them). On
// SSE2 through its own and: GCC 12 rebuilds each lane of an & of two comparisons as 0 or -1
// in the integer unit, a dozen instructions more.
[[gnu::always_inline]] inline rotation_lane_bits lane_masks_and(rotation_lane_bits a,
                                                                rotation_lane_bits b) {
#if defined(__SSE2__)
    return rotation_lane_bits(_mm_and_pd(__m128d(a), __m128d(b)));
#else
    return a & b;
#endif
}

// Sine and cosine of two angles side by side, in lanes (x, y), as exact_rotation gives them,
// for |x| < pass_angle_limit: sin x = x + x^3 p(x^2), cos x = 1 + x^2 q(x^2), the tails added
// in double-double as in small_angle_sin_cos, with one more term in each series for the
// larger range. The series stop before x^11/11! and x^10/10! (below 2^-75 and 2^-71 of the
// results). Each tail is summed as two halves, x^3 (p0 + p1 x^2) + x^7 (p2 + p3 x^2) and
// x^2 (q0 + q1 x^2) + x^6 (q2 + q3 x^2), for a short chain of dependent operations. The
// sine's tail (at most 2^-12.5 of the result) carries at most six roundings of 2^-53 of its
// size (x^2, x^3, the constant -1/6, the inner sum, the product, the outer sum; the second
// half is 2^-14 of the first), the cosine's (at most 2^-11) four: below 2^-62.9 and 2^-62 of
// the results, which with the extended evaluation's 2^-63 stays inside the 2^-60 margin.
// The sine's sign is the angle's (the tail is smaller than the angle), which also makes a
// zero give that zero; the cosine of a zero is 1 as it stands. The cosine lies in [1/2, 1],
// where doubles are 2^-53 apart (the next above 1 is 2^-52 away, the residue is never
// positive there), so its rounding is certain when the residue is below 2^-54 by the
// margin: one comparison instead of rounds_to_hi.
// The result per lane: all ones where the angle is in range and both roundings are certain
// (s and c hold its rotation), else zero (s and c unspecified there).
[[gnu::always_inline]] inline rotation_lane_bits
pass_angles_sin_cos(rotation_lanes a, rotation_lanes& s, rotation_lanes& c) {
    const pass_series_rec& k = pass_series;
    const rotation_lanes size = rotation_lanes(rotation_lane_bits(a) & k.magnitude);
    const rotation_lanes a2 = a * a;
    const rotation_lanes a3 = a * a2;
    const rotation_lanes a4 = a2 * a2;
    const rotation_lanes a6 = a2 * a4;
    const rotation_lanes a7 = a3 * a4;
    const rotation_lanes sin_tail = a3 * (k.s1 + a2 * k.s2) + a7 * (k.s3 + a2 * k.s4);
    const rotation_lanes cos_minus_one = a2 * (k.c1 + a2 * k.c2) + a6 * (k.c3 + a2 * k.c4);
    const rotation_lanes s_hi = a + sin_tail;
    const rotation_lanes s_lo = sin_tail - (s_hi - a);
    const rotation_lanes c_hi = k.one + cos_minus_one;
    const rotation_lanes c_lo = cos_minus_one - (c_hi - k.one);
    s = rotation_lanes(rotation_lane_bits(s_hi) | (rotation_lane_bits(a) & k.sign));
    c = c_hi;
    // rounds_to_hi_lanes(s_hi, s_lo) with the constants from memory, and the margin taken of
    // |x| (at least |s_hi|, by at most 2^-10 of it) rather than of |s_hi|, at hand earlier
    const rotation_lanes s_size = size * k.margin;
    const rotation_lanes s_margin =
        rotation_lanes(rotation_lane_bits(s_size) | (rotation_lane_bits(s_lo) & k.sign));
    const rotation_lane_bits s_certain = s_hi + (s_lo + s_margin) == s_hi;
    const rotation_lanes c_residue = rotation_lanes(rotation_lane_bits(c_lo) & k.magnitude);
    return lane_masks_and(lane_masks_and(size < k.limit, s_certain), c_residue < k.cosine_residue);
}

// exact_rotation of two angles, qx of x and qy of y, with the same bits, the two evaluated side
// by side: where both are below pass_angle_limit by pass_angles_sin_cos (an angle it is not
// certain of goes to declined_rotation, as in the position pass); otherwise by the table's
// evaluation in lanes, which leaves the angles it does not take to exact_rotation.
void exact_rotation_pair(double x, double y, rot_rec& qx, rot_rec& qy);

// Whether small_angle_sin_cos applies to angle (nonzero and below 1/64).
inline bool small_angle(double angle) { return angle != 0.0 && std::fabs(angle) < 1.0 / 64; }

// exact_rotation(angle), with the path for small nonzero angles inline.
inline rot_rec quick_rotation(double angle) {
    rot_rec q{};
    if (small_angle(angle) && small_angle_sin_cos(angle, q)) return q;
    return exact_rotation(angle);
}

// setangle(q, angle), served from the memo when the same angle was seen recently.
inline rot_rec memo_rotation(double angle) {
    uint64_t bits = 0;
    std::memcpy(&bits, &angle, sizeof bits);
    const uint64_t mixed = (bits ^ (bits >> 31)) * 0x9E3779B97F4A7C15ull;
    rotation_memo_entry& e = rotation_memo[size_t(mixed >> (64 - rotation_memo_bits))];
    if (e.filled && e.angle_bits == bits) return e.q;
    e.q = quick_rotation(angle);
    e.angle_bits = bits;
    e.filled = true;
    return e.q;
}

// The body transform with rotation q which puts local_center at c.
inline transform_rec placed_body_transform(vec2 c, rot_rec q, vec2 local_center) {
    transform_rec xf{};
    xf.q = q;
    const vec2 r{q.c * local_center.x - q.s * local_center.y,
                 q.s * local_center.x + q.c * local_center.y};
    xf.p = vec2{c.x - r.x, c.y - r.y};
    return xf;
}

// The body transform whose rotation is angle and which puts local_center at c.
inline transform_rec memo_body_transform(vec2 c, double angle, vec2 local_center) {
    return placed_body_transform(c, memo_rotation(angle), local_center);
}
