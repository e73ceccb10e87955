// Rotations, transforms, sweeps and matrix solves. The operand order of every formula is
// kept exactly as written so that results are bit-reproducible across builds.
#include "physics/p2d_math.h"

#include "physics/p2d_rotation.h"

#include <cmath>
#include <cstdint>

using namespace p2d_ops;

namespace {
// 2*pi in extended precision, used for the whole-turn quotient of norm_sweep.
constexpr long double two_pi_ext = 6.283185307179586477L;

// 1/det, or 0 when det is exactly 0 so that a singular system yields zero.
double inverse_or_zero(double det) { return det != 0.0 ? 1.0 / det : 0.0; }
} // namespace

// exact_rotation gives the bits of the extended-precision sine and cosine, mostly without
// computing in extended precision.
void setangle(rot_rec& q, double angle) { q = exact_rotation(angle); }

vec2 solve(const mat2& m, vec2 b) {
    const double a11 = m.col1.x, a12 = m.col2.x, a21 = m.col1.y, a22 = m.col2.y;
    const double f = inverse_or_zero(a11 * a22 - a12 * a21);
    return vec2{f * (a22 * b.x - a12 * b.y), f * (a11 * b.y - a21 * b.x)};
}

vec solve33(const mat& m, vec b) {
    const double f = inverse_or_zero(smulv(m.col1, vmulv(m.col2, m.col3)));
    return vec{f * smulv(b, vmulv(m.col2, m.col3)), f * smulv(m.col1, vmulv(b, m.col3)),
               f * smulv(m.col1, vmulv(m.col2, b))};
}

vec2 solve22(const mat& m, vec2 b) {
    const double a11 = m.col1.x, a12 = m.col2.x, a21 = m.col1.y, a22 = m.col2.y;
    const double f = inverse_or_zero(a11 * a22 - a12 * a21);
    return vec2{f * (a22 * b.x - a12 * b.y), f * (a11 * b.y - a21 * b.x)};
}

void gettransform(const sweep_rec& sweep, transform_rec& xf, double beta) {
    xf.p = (1.0 - beta) * sweep.c0 + beta * sweep.c;
    xf.q = memo_rotation(beta * sweep.a + (1.0 - beta) * sweep.a0);
    xf.p = xf.p - b2mul(xf.q, sweep.local_center);
}

void advance(sweep_rec& sweep, double alpha) {
    const double beta = (alpha - sweep.alpha0) / (1.0 - sweep.alpha0);
    sweep.c0 = (1.0 - beta) * sweep.c0 + beta * sweep.c;
    sweep.a0 = beta * sweep.a + (1.0 - beta) * sweep.a0;
    sweep.alpha0 = alpha;
}

void norm_sweep(sweep_rec& sweep) {
    const long double turns = std::floor(static_cast<long double>(sweep.a0) / two_pi_ext);
    // A quotient outside the 32-bit range (or NaN) cannot be taken as an integer turn
    // count; such an angle is left as it is rather than converted with undefined results.
    if (!(turns >= static_cast<long double>(INT32_MIN) &&
          turns <= static_cast<long double>(INT32_MAX)))
        return;
    const int32_t k = static_cast<int32_t>(turns);
    const double d = static_cast<double>(two_pi_ext * k);
    sweep.a0 = sweep.a0 - d;
    sweep.a = sweep.a - d;
}
