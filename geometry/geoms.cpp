// Segment intersection and outline reversal.
#include "geometry/geoms.h"

#include <cmath>
#include <cstddef>
#include <utility>

// Solves both segments as parametric lines: ua is the fraction along p1-p2, ub along p3-p4. For
// (0,0)-(2,0) and (1,-1)-(1,1), den is 4, na and nb are 2, so both are 0.5 and at is (1, 0).
bool linexline(vec2 p1, vec2 p2, vec2 p3, vec2 p4, vec2& at) {
    const double den = (p2.x - p1.x) * (p4.y - p3.y) - (p2.y - p1.y) * (p4.x - p3.x);
    const double na = (p1.y - p3.y) * (p4.x - p3.x) - (p1.x - p3.x) * (p4.y - p3.y);
    const double nb = (p1.y - p3.y) * (p2.x - p1.x) - (p1.x - p3.x) * (p2.y - p1.y);
    if (std::fabs(na) < eps && std::fabs(nb) < eps && std::fabs(den) < eps) {
        at = vec2{(p1.x + p2.x) * 0.5, (p1.y + p2.y) * 0.5};
        return true;
    }
    at = zvec2;
    // Parallel but separate lines stop here, before the division by den.
    if (std::fabs(den) < eps) return false;
    const double ua = na / den;
    const double ub = nb / den;
    // Both bounds sit just above 0 and 1, so a start point is excluded while an end point survives
    // rounding.
    const double lo = eps / 100.0;
    const double hi = 1.0 + lo;
    if (lo <= ua && ua <= hi && lo <= ub && ub <= hi) {
        at = vec2{p1.x + ua * (p2.x - p1.x), p1.y + ua * (p2.y - p1.y)};
        return true;
    }
    return false;
}

void reverse_poly(aomvec2& outline) {
    const std::size_t n = outline.size();
    for (std::size_t i = 0; i < n / 2; ++i) std::swap(outline[i], outline[n - 1 - i]);
}
