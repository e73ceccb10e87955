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

// One remembered rotation.
struct rotation_memo_entry {
    uint64_t angle_bits{}; // bit pattern of the angle
    bool filled{};         // angle_bits and q are valid
    rot_rec q{};           // setangle of that angle
};

inline constexpr int rotation_memo_bits = 12;
// setangle(q, angle) computed without extended precision where that gives the same bits.
rot_rec exact_rotation(double angle);
// One memo per thread: the pool's threads evaluate rotations side by side.
extern thread_local std::array<rotation_memo_entry, 1u << rotation_memo_bits> rotation_memo;

// Half the distance from x to its neighbouring double on the side of direction (the sign
// of direction); 0 for zero, subnormal and non-finite x.
inline double rotation_half_spacing(double x, double direction) {
    uint64_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    const uint64_t biased = (bits >> 52) & 0x7FFu;
    if (biased <= 54 || biased == 0x7FFu) return 0.0;
    uint64_t exponent = biased - 53; // half an ulp: 2^(e - 53) for x in [2^e, 2^(e+1))
    const bool power_of_two = (bits & 0xFFFFFFFFFFFFFull) == 0;
    if (power_of_two && (direction < 0.0) != (x < 0.0)) exponent -= 1; // spacing halves below
    const uint64_t half_bits = exponent << 52;
    double half = 0.0;
    std::memcpy(&half, &half_bits, sizeof half);
    return half;
}

// Sine and cosine of x for 0 < |x| < 1/64 as exact_rotation evaluates them: sin x = x + tail,
// cos x = 1 + (cos x - 1) in double-double; false when either rounding is not certain. The
// series stop before x^9/9! and x^8/8! (below 2^-66 of sin x and 2^-63 of cos x here), and
// the few roundings of the tails stay below 2^-65 of the results, well inside the 2^-60
// margin the tests below allow, so the results are the correctly rounded ones whenever the
// tests pass. The polynomials are evaluated in two halves side by side (x^2 and x^4 terms)
// because the position pass waits for these rotations.
inline bool small_angle_sin_cos(double x, rot_rec& q) {
    const double x2 = x * x;
    const double x4 = x2 * x2;
    const double sin_poly = (-1.0 / 6.0 + x2 * (1.0 / 120.0)) + x4 * (-1.0 / 5040.0);
    const double sin_tail = x * x2 * sin_poly;
    const double cos_poly = (-0.5 + x2 * (1.0 / 24.0)) + x4 * (-1.0 / 720.0);
    const double cos_minus_one = x2 * cos_poly;
    const double s_hi = x + sin_tail;
    const double s_lo = sin_tail - (s_hi - x);
    const double c_hi = 1.0 + cos_minus_one;
    const double c_lo = cos_minus_one - (c_hi - 1.0);
    if (!(std::fabs(s_lo) + std::fabs(s_hi) * 0x1p-60 < rotation_half_spacing(s_hi, s_lo)))
        return false;
    // c_hi lies in [0.999, 1]: rotation_half_spacing(c_hi, c_lo) is 2^-54 below 1 and towards
    // smaller values from 1, else 2^-53.
    const double c_half = c_hi < 1.0 || c_lo < 0.0 ? 0x1p-54 : 0x1p-53;
    if (!(std::fabs(c_lo) + c_hi * 0x1p-60 < c_half)) return false;
    q = rot_rec{s_hi, c_hi};
    return true;
}

// exact_rotation(angle), with the path for small nonzero angles inline.
inline rot_rec quick_rotation(double angle) {
    rot_rec q{};
    if (angle != 0.0 && std::fabs(angle) < 1.0 / 64 && small_angle_sin_cos(angle, q)) return q;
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

// The body transform whose rotation is angle and which puts local_center at c.
inline transform_rec memo_body_transform(vec2 c, double angle, vec2 local_center) {
    transform_rec xf{};
    xf.q = memo_rotation(angle);
    const vec2 r{xf.q.c * local_center.x - xf.q.s * local_center.y,
                 xf.q.s * local_center.x + xf.q.c * local_center.y};
    xf.p = vec2{c.x - r.x, c.y - r.y};
    return xf;
}
