// Out-of-line parts of the vector and scalar math: rotation and decimal-place counting.
#include "base/maths.h"

// Counts decimals by shifting digits past the point one by one, and rotates vectors in place or by
// value.
uint32_t cntfrac(double x) {
    double a = std::fabs(x);
    a = a - std::trunc(a);
    uint32_t result = 0;
    for (uint32_t i = 1; i <= 3; ++i) {
        a = 10.0 * a;
        // Remembers the last non-zero digit: 0.05 gives 0.5, then 5, so 2.
        if (a >= 1.0) result = i;
        const double d = a - std::nearbyint(a);
        // Stops rounding residue from counting as digits: 2.3 leaves about 2.999999999999998 here,
        // and the result stays 1.
        if (std::fabs(d) < eps) break;
        a = a - std::trunc(a);
    }
    return result;
}

void vrot(vec2& a, double angle) {
    if (angle == 0.0) return;
    const long double t = angle;
    const long double s = std::sin(t);
    const long double c = std::cos(t);
    // Both old coordinates are copied first because a.y needs x after a.x is overwritten.
    const long double x = a.x;
    const long double y = a.y;
    a.x = static_cast<double>(x * c - y * s);
    a.y = static_cast<double>(y * c + x * s);
}

vec2 vrotf(vec2 a, double angle) {
    if (angle == 0.0) return a;
    const long double t = angle;
    const double s = static_cast<double>(std::sin(t));
    const double c = static_cast<double>(std::cos(t));
    return vec2{a.x * c - a.y * s, a.y * c + a.x * s};
}
