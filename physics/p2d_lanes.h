// Two doubles side by side in the two lanes of one SSE2 register, for solving two
// constraints on four different bodies at once. Every operation rounds each lane exactly as
// the scalar operation rounds, so a lane computes the bits the scalar code computes.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>

namespace p2d_lanes {

// Lane 0 belongs to the first constraint, lane 1 to the second.
struct lanes {
    __m128d v;
};

inline lanes pack(double first, double second) { return lanes{_mm_set_pd(second, first)}; }
inline void unpack(lanes x, double& first, double& second) {
    _mm_storel_pd(&first, x.v);
    _mm_storeh_pd(&second, x.v);
}
inline lanes zero_lanes() { return lanes{_mm_setzero_pd()}; }
inline lanes operator+(lanes a, lanes b) { return lanes{_mm_add_pd(a.v, b.v)}; }
inline lanes operator-(lanes a, lanes b) { return lanes{_mm_sub_pd(a.v, b.v)}; }
inline lanes operator*(lanes a, lanes b) { return lanes{_mm_mul_pd(a.v, b.v)}; }
// The sign flipped, as unary minus flips it.
inline lanes operator-(lanes a) { return lanes{_mm_xor_pd(a.v, _mm_set1_pd(-0.0))}; }
// Masks: all-ones lanes for true, all-zeros for false.
inline lanes operator&(lanes a, lanes b) { return lanes{_mm_and_pd(a.v, b.v)}; }
inline lanes operator|(lanes a, lanes b) { return lanes{_mm_or_pd(a.v, b.v)}; }
inline lanes greater(lanes a, lanes b) { return lanes{_mm_cmpgt_pd(a.v, b.v)}; }
inline lanes at_least(lanes a, lanes b) { return lanes{_mm_cmpge_pd(a.v, b.v)}; }
// Whether a mask is true in both lanes.
inline bool all(lanes mask) { return _mm_movemask_pd(mask.v) == 3; }
// mask ? a : b per lane.
inline lanes select(lanes mask, lanes a, lanes b) {
    return lanes{_mm_or_pd(_mm_and_pd(mask.v, a.v), _mm_andnot_pd(mask.v, b.v))};
}
// max2 per lane: a if a > b, else b (maxpd returns its second operand on ties and NaN).
inline lanes max_lanes(lanes a, lanes b) { return lanes{_mm_max_pd(a.v, b.v)}; }
// min2 per lane: a if a < b, else b (minpd returns its second operand on ties and NaN).
inline lanes min_lanes(lanes a, lanes b) { return lanes{_mm_min_pd(a.v, b.v)}; }
// fclamp per lane: lo if lo > x; else hi if x > hi; else x. minpd(hi, x) is "hi if hi < x,
// else x" (x also on NaN), exactly the inner choice, and it runs beside the outer comparison.
inline lanes clamp_lanes(lanes x, lanes lo, lanes hi) {
    return select(greater(lo, x), lo, lanes{_mm_min_pd(hi.v, x.v)});
}
inline lanes less(lanes a, lanes b) { return lanes{_mm_cmplt_pd(a.v, b.v)}; }
inline lanes not_equal(lanes a, lanes b) { return lanes{_mm_cmpneq_pd(a.v, b.v)}; }
inline lanes equal(lanes a, lanes b) { return lanes{_mm_cmpeq_pd(a.v, b.v)}; }
inline lanes operator/(lanes a, lanes b) { return lanes{_mm_div_pd(a.v, b.v)}; }
inline lanes square_root(lanes a) { return lanes{_mm_sqrt_pd(a.v)}; }
inline lanes splat(double s) { return lanes{_mm_set1_pd(s)}; }
inline double first_of(lanes x) { return _mm_cvtsd_f64(x.v); }
inline double second_of(lanes x) { return _mm_cvtsd_f64(_mm_unpackhi_pd(x.v, x.v)); }
// |x| per lane (the sign bit cleared, as fabs does).
inline lanes magnitude(lanes x) { return lanes{_mm_andnot_pd(_mm_set1_pd(-0.0), x.v)}; }

} // namespace p2d_lanes
#endif
