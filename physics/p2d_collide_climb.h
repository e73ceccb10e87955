// The hill climb of the polygon manifolds' separating-axis search: from a first guess, the side
// of greatest separation reached by steps that each strictly improve. One template serves the
// plain code (separations computed as needed) and the side tables; four sides also have a form
// without branches.
#pragma once

#include <cstdint>

namespace p2d_climb {

inline int32_t next_index(int32_t i, int32_t count) { return i + 1 < count ? i + 1 : 0; }
inline int32_t prev_index(int32_t i, int32_t count) { return i - 1 >= 0 ? i - 1 : count - 1; }

// From the first guess `edge` (of count sides), the neighbour of greater separation and then
// further that way while each step strictly improves; separation(i) gives side i's value.
template <class Separation>
double climb_to_max_separation(int32_t& edgeIndex, int32_t count, int32_t edge,
                               const Separation& separation) {
    const double s = separation(edge);
    const int32_t prev = prev_index(edge, count);
    const double s_prev = separation(prev);
    const int32_t next = next_index(edge, count);
    const double s_next = separation(next);
    int32_t step = 0, best = 0;
    double best_s = 0.0;
    if (s_prev > s && s_prev > s_next) {
        step = -1;
        best = prev;
        best_s = s_prev;
    } else if (s_next > s) {
        step = 1;
        best = next;
        best_s = s_next;
    } else {
        edgeIndex = edge;
        return s;
    }
    // Each step must strictly improve, so the climb ends within count steps.
    for (;;) {
        const int32_t e = step < 0 ? prev_index(best, count) : next_index(best, count);
        const double se = separation(e);
        if (!(se > best_s)) break;
        best = e;
        best_s = se;
    }
    edgeIndex = best;
    return best_s;
}

// climb_to_max_separation over four sides (separation[0..3]) from side e, without branches.
// The climb takes the previous side when it beats e and the next, else the next when it beats
// e; one more step reaches the opposite side when that is greater still, and there it ends:
// the side after the opposite one is the one already beaten (NaN beats nothing and is beaten
// by nothing, in both forms).
inline double climb_four_sides(int32_t& edgeIndex, int32_t e, const double* separation) {
    const double s = separation[e & 3];
    const double s_prev = separation[(e + 3) & 3];
    const double s_next = separation[(e + 1) & 3];
    const double s_opposite = separation[(e + 2) & 3];
    const bool back = s_prev > s && s_prev > s_next;
    const bool on = !back && s_next > s;
    const bool far = back ? s_opposite > s_prev : on && s_opposite > s_next;
    const int32_t best = (e + (int32_t(on) - int32_t(back)) * (1 + int32_t(far))) & 3;
    edgeIndex = best;
    return separation[best];
}

} // namespace p2d_climb
