// Two-lane arithmetic of the polygon manifolds: a polygon's vertices and normals split into x
// and y arrays once per manifold computation, its world vertices, and the dot products of such
// an array with one vector. With SSE2 two entries are computed side by side in the two lanes of
// a register; each lane does exactly the IEEE operations of the plain form, in the same order
// (no FMA, no reassociation), so both forms give the same bits. The plain form is what other
// machines build; both are kept callable so that a test can compare them.
#pragma once

#include "physics/p2d_shape.h"

#include <bit>
#include <cstdint>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// One polygon of one manifold computation: its split arrays (polygon_split_rec) and its world
// vertices in the same split form. Only the first count entries are ever selected.
struct polygon_lanes_rec {
    const double* vx{};       // local vertices, x (the shape's split arrays)
    const double* vy{};       // local vertices, y
    const double* nx{};       // local normals, x
    const double* ny{};       // local normals, y
    alignas(16) double wx[8]; // world vertices (the transform applied as b2mul does), x
    alignas(16) double wy[8]; // world vertices, y
    int32_t count{};          // the polygon's vertex count, 1 to 8
    int32_t pairs{};          // entry pairs in the arrays: 2 or 4
};

// Every side of a polygon of at most 4 vertices (poly1) measured against another of at most 4
// (poly2), both split: the separation of poly2 from side i (b2edgeseparation) and side i's
// normal in poly2's frame (the direction of the incident-side search). Entries past poly1's
// count repeat side 0. Computing all four sides at once takes the evaluations off the chain
// that picks the first side of the climb.
struct side_table_rec {
    alignas(16) double separation[4];
    alignas(16) double nlx[4]; // normal of side i in poly2's frame, x
    alignas(16) double nly[4]; // and y
};

namespace p2d_lanes {

// Points l at poly's split arrays (count 1 to 8).
inline void attach(polygon_lanes_rec& l, const polygon_shape_rec& poly) {
    l.count = poly.count;
    l.pairs = poly.count <= 4 ? 2 : 4;
    const int32_t entries = 2 * l.pairs;
    l.vx = poly.split.lanes.data();
    l.vy = l.vx + entries;
    l.nx = l.vy + entries;
    l.ny = l.nx + entries;
}

// The plain forms: one entry at a time.
namespace plain {

// Fills l from poly placed by xf, one entry at a time.
inline void fill(polygon_lanes_rec& l, const polygon_shape_rec& poly, const transform_rec& xf) {
    attach(l, poly);
    const double c = xf.q.c, s = xf.q.s;
    for (int32_t i = 0; i < 2 * l.pairs; ++i) {
        l.wx[i] = (c * l.vx[i] - s * l.vy[i]) + xf.p.x;
        l.wy[i] = (s * l.vx[i] + c * l.vy[i]) + xf.p.y;
    }
}

// The first index of the least xs[i] * v.x + ys[i] * v.y below max_double among the first
// count entries, 0 when there is none: the selection of the plain vertex and normal loops.
inline int32_t min_dot_index(const double* xs, const double* ys, int32_t count, vec2 v) {
    int32_t index = 0;
    double least = b2_max_double;
    for (int32_t i = 0; i < count; ++i) {
        const double d = xs[i] * v.x + ys[i] * v.y;
        if (d < least) {
            least = d;
            index = i;
        }
    }
    return index;
}

// The first index of the greatest xs[i] * v.x + ys[i] * v.y above -max_double, 0 when none.
inline int32_t max_dot_index(const double* xs, const double* ys, int32_t count, vec2 v) {
    int32_t index = 0;
    double greatest = -b2_max_double;
    for (int32_t i = 0; i < count; ++i) {
        const double d = xs[i] * v.x + ys[i] * v.y;
        if (d > greatest) {
            greatest = d;
            index = i;
        }
    }
    return index;
}

// The side table of l1 (placed by xf1) against l2 (placed by xf2), one side at a time as
// b2edgeseparation computes each; both have 2 entry pairs.
inline void side_table(side_table_rec& t, const polygon_lanes_rec& l1, const transform_rec& xf1,
                       const polygon_lanes_rec& l2, const transform_rec& xf2) {
    using p2d_ops::dot;
    for (int32_t e = 0; e < 4; ++e) {
        const vec2 n = b2mul(xf1.q, vec2{l1.nx[e], l1.ny[e]});
        const vec2 nl = b2mult(xf2.q, n);
        const int32_t index = min_dot_index(l2.vx, l2.vy, l2.count, nl);
        const vec2 v1{l1.wx[e], l1.wy[e]};
        const vec2 v2{l2.wx[index], l2.wy[index]};
        t.separation[e] = dot(vec2{v2.x - v1.x, v2.y - v1.y}, n);
        t.nlx[e] = nl.x;
        t.nly[e] = nl.y;
    }
}

// Boxes (polygon_shape_rec::box): the normals are the axes and the vertices (+-hx, +-hy), so
// every product with a normal component is a product with 0 or +-1. Taken as known, such
// products are exact but for the sign of a zero, and so are the values built from them here:
// they equal the general forms' values and can differ only in the sign of a zero, which their
// uses (comparisons only: the side choices, the climb, the reference and incident sides) do not
// see. The rotations must be finite (a product of infinity and 0 is NaN, not 0).

// A box's normals, split.
alignas(16) inline constexpr double box_normal_x[4] = {0.0, 1.0, 0.0, -1.0};
alignas(16) inline constexpr double box_normal_y[4] = {-1.0, 0.0, 1.0, 0.0};

inline bool is_finite(double v) { return v - v == 0.0; }

// min_dot_index (least) or max_dot_index over a box's normals. For finite v the products are
// -v.y, v.x, v.y, -v.x; an infinite or NaN v takes the products themselves (0 * inf is NaN).
template <bool least> inline int32_t box_normal_index(vec2 v) {
    if (!is_finite(v.x) || !is_finite(v.y)) {
        return least ? min_dot_index(box_normal_x, box_normal_y, 4, v)
                     : max_dot_index(box_normal_x, box_normal_y, 4, v);
    }
    const double d[4] = {-v.y, v.x, v.y, -v.x};
    int32_t index = 0;
    double extreme = least ? b2_max_double : -b2_max_double;
    for (int32_t i = 0; i < 4; ++i) {
        if (least ? d[i] < extreme : d[i] > extreme) {
            extreme = d[i];
            index = i;
        }
    }
    return index;
}

// Side 1's normal of a box placed by xf1, (c1, s1) in world, in the frame of xf2: (C, S) as
// b2mult(xf2.q, (c1, s1)) computes it.
inline vec2 box_turn(const transform_rec& xf1, const transform_rec& xf2) {
    const double c1 = xf1.q.c, s1 = xf1.q.s, c2 = xf2.q.c, s2 = xf2.q.s;
    return vec2{c2 * c1 + s2 * s1, -s2 * c1 + c2 * s1};
}

// side_table of box l1 (placed by xf1) against box l2 (by xf2). Side 1's normal (1, 0) is
// (c1, s1) in world and (C, S) in poly2's frame; side 0's (0, -1) is (s1, -c1) and (S, -C),
// sides 2 and 3 are the negations of 0 and 1. On a normal (x, y) of poly2's frame, with
// a = hx2 * x and b = hy2 * y, the vertices project to -(a + b), a - b, a + b, b - a.
[[gnu::always_inline]] inline void box_side_table(side_table_rec& t, const polygon_lanes_rec& l1,
                                                  const transform_rec& xf1,
                                                  const polygon_lanes_rec& l2,
                                                  const transform_rec& xf2) {
    const double c1 = xf1.q.c, s1 = xf1.q.s;
    const vec2 cs = box_turn(xf1, xf2);
    const double C = cs.x, S = cs.y;
    const vec2 world[4] = {{s1, -c1}, {c1, s1}, {-s1, c1}, {-c1, -s1}};
    const vec2 local[4] = {{S, -C}, {C, S}, {-S, C}, {-C, -S}};
    const double hx2 = l2.vx[2], hy2 = l2.vy[2];
    for (int32_t e = 0; e < 4; ++e) {
        const double a = hx2 * local[e].x, b = hy2 * local[e].y;
        const double d[4] = {-(a + b), a - b, a + b, b - a};
        int32_t index = 0;
        double least = b2_max_double;
        for (int32_t i = 0; i < 4; ++i) {
            if (d[i] < least) {
                least = d[i];
                index = i;
            }
        }
        const double dx = l2.wx[index] - l1.wx[e], dy = l2.wy[index] - l1.wy[e];
        t.separation[e] = dx * world[e].x + dy * world[e].y;
        t.nlx[e] = local[e].x;
        t.nly[e] = local[e].y;
    }
}

} // namespace plain

#ifdef __SSE2__
// The SSE2 forms: two entries per step.
namespace sse2 {

// plain::fill with two entries per step, for pairs entry pairs.
template <int32_t pairs> inline void world_pairs(polygon_lanes_rec& l, const transform_rec& xf) {
    const __m128d c = _mm_set1_pd(xf.q.c), s = _mm_set1_pd(xf.q.s);
    const __m128d px = _mm_set1_pd(xf.p.x), py = _mm_set1_pd(xf.p.y);
    for (int32_t p = 0; p < pairs; ++p) {
        const __m128d x = _mm_load_pd(l.vx + 2 * p), y = _mm_load_pd(l.vy + 2 * p);
        const __m128d wx = _mm_add_pd(_mm_sub_pd(_mm_mul_pd(c, x), _mm_mul_pd(s, y)), px);
        const __m128d wy = _mm_add_pd(_mm_add_pd(_mm_mul_pd(s, x), _mm_mul_pd(c, y)), py);
        _mm_store_pd(l.wx + 2 * p, wx);
        _mm_store_pd(l.wy + 2 * p, wy);
    }
}

inline void fill(polygon_lanes_rec& l, const polygon_shape_rec& poly, const transform_rec& xf) {
    attach(l, poly);
    if (l.pairs == 2)
        world_pairs<2>(l, xf);
    else
        world_pairs<4>(l, xf);
}

// The dot products of a split array with v, two per register, and their least (bound = +max)
// or greatest (bound = -max) value that is not NaN, kept within the bound. minpd/maxpd return
// their second operand when the first is NaN, so NaN entries drop out as in the plain loops.
template <bool least, int32_t pairs>
inline __m128d dots_and_extreme(__m128d* d, const double* xs, const double* ys, vec2 v) {
    const __m128d vx = _mm_set1_pd(v.x), vy = _mm_set1_pd(v.y);
    __m128d m = _mm_set1_pd(least ? b2_max_double : -b2_max_double);
    for (int32_t p = 0; p < pairs; ++p) {
        d[p] = _mm_add_pd(_mm_mul_pd(_mm_load_pd(xs + 2 * p), vx),
                          _mm_mul_pd(_mm_load_pd(ys + 2 * p), vy));
        m = least ? _mm_min_pd(d[p], m) : _mm_max_pd(d[p], m);
    }
    const __m128d hi = _mm_unpackhi_pd(m, m);
    return least ? _mm_min_sd(m, hi) : _mm_max_sd(m, hi);
}

// The first of the entries equal to the extreme e (lane 0). The extreme is one of the entries
// whenever it is strictly within the bound, and equal values (also +0 and -0) compare equal,
// so this is the index the plain loop keeps: its first strict improvement. The entries padded
// after an odd count repeat entry 0 and so can never come first.
template <int32_t pairs> inline int32_t first_equal_index(const __m128d* d, __m128d e) {
    const __m128d all = _mm_unpacklo_pd(e, e);
    uint32_t mask = 0;
    for (int32_t p = 0; p < pairs; ++p)
        mask |= uint32_t(_mm_movemask_pd(_mm_cmpeq_pd(d[p], all))) << (2 * p);
    return std::countr_zero(mask);
}

// The first index of the least (least) or greatest dot product of pairs entry pairs.
template <bool least, int32_t pairs>
inline int32_t extreme_dot_index(const double* xs, const double* ys, vec2 v) {
    __m128d d[pairs];
    const __m128d e = dots_and_extreme<least, pairs>(d, xs, ys, v);
    const double bound = least ? b2_max_double : -b2_max_double;
    if (least ? !(_mm_cvtsd_f64(e) < bound) : !(_mm_cvtsd_f64(e) > bound)) return 0;
    return first_equal_index<pairs>(d, e);
}

// Entry i of a 16-byte aligned array in both lanes, with one load-and-shuffle (SSE2 has no
// load-and-duplicate for doubles).
template <int32_t i> inline __m128d both_lanes(const double* xs) {
    const __m128i pair = _mm_load_si128(reinterpret_cast<const __m128i*>(xs + (i & ~1)));
    return _mm_castsi128_pd(_mm_shuffle_epi32(pair, (i & 1) ? 0xEE : 0x44));
}

// plain::side_table with two sides per register: lane j of pair p is side 2p + j, and each
// entry of poly2 is taken in both lanes. The vertex search keeps the plain rule (first strict
// least below max_double, entry 0 when none) without an index: lane masks pick the world
// vertex of the first entry equal to the least.
inline void side_table(side_table_rec& t, const polygon_lanes_rec& l1, const transform_rec& xf1,
                       const polygon_lanes_rec& l2, const transform_rec& xf2) {
    const __m128d bound = _mm_set1_pd(b2_max_double);
#pragma GCC unroll 1
    for (int32_t p = 0; p < 2; ++p) {
        const __m128d c1 = _mm_set1_pd(xf1.q.c), s1 = _mm_set1_pd(xf1.q.s);
        const __m128d c2 = _mm_set1_pd(xf2.q.c), s2 = _mm_set1_pd(xf2.q.s);
        const __m128d sx = _mm_load_pd(l1.nx + 2 * p), sy = _mm_load_pd(l1.ny + 2 * p);
        // n = b2mul(q1, side normal), nl = b2mult(q2, n)
        const __m128d nx = _mm_sub_pd(_mm_mul_pd(c1, sx), _mm_mul_pd(s1, sy));
        const __m128d ny = _mm_add_pd(_mm_mul_pd(s1, sx), _mm_mul_pd(c1, sy));
        const __m128d nlx = _mm_add_pd(_mm_mul_pd(c2, nx), _mm_mul_pd(s2, ny));
        const __m128d nly = _mm_add_pd(_mm_mul_pd(_mm_set1_pd(-xf2.q.s), nx), _mm_mul_pd(c2, ny));
        __m128d d[4];
        __m128d least = bound;
        const auto dot_entry = [&]<int32_t i>() {
            d[i] = _mm_add_pd(_mm_mul_pd(both_lanes<i>(l2.vx), nlx),
                              _mm_mul_pd(both_lanes<i>(l2.vy), nly));
            least = _mm_min_pd(d[i], least); // NaN entries drop out
        };
        dot_entry.template operator()<0>();
        dot_entry.template operator()<1>();
        dot_entry.template operator()<2>();
        dot_entry.template operator()<3>();
        // Where some entry is below the bound the least is one of them, and the first equal
        // one is taken; where none is, entry 0.
        __m128d taken = _mm_or_pd(_mm_cmpeq_pd(d[0], least), _mm_cmpnlt_pd(least, bound));
        __m128d x = _mm_and_pd(taken, both_lanes<0>(l2.wx));
        __m128d y = _mm_and_pd(taken, both_lanes<0>(l2.wy));
        const auto take_entry = [&]<int32_t i>() {
            const __m128d take = _mm_andnot_pd(taken, _mm_cmpeq_pd(d[i], least));
            x = _mm_or_pd(x, _mm_and_pd(take, both_lanes<i>(l2.wx)));
            y = _mm_or_pd(y, _mm_and_pd(take, both_lanes<i>(l2.wy)));
            taken = _mm_or_pd(taken, take);
        };
        take_entry.template operator()<1>();
        take_entry.template operator()<2>();
        take_entry.template operator()<3>();
        // dot(v2 - v1, n)
        const __m128d dx = _mm_sub_pd(x, _mm_load_pd(l1.wx + 2 * p));
        const __m128d dy = _mm_sub_pd(y, _mm_load_pd(l1.wy + 2 * p));
        _mm_store_pd(t.separation + 2 * p, _mm_add_pd(_mm_mul_pd(dx, nx), _mm_mul_pd(dy, ny)));
        _mm_store_pd(t.nlx + 2 * p, nlx);
        _mm_store_pd(t.nly + 2 * p, nly);
    }
}

// The first index of the entries equal to their least (least) or greatest value within the
// bound, as extreme_dot_index takes it, of entries already computed.
template <bool least, int32_t pairs> inline int32_t extreme_index(const __m128d* d) {
    __m128d m = _mm_set1_pd(least ? b2_max_double : -b2_max_double);
#pragma GCC unroll 4
    for (int32_t p = 0; p < pairs; ++p) m = least ? _mm_min_pd(d[p], m) : _mm_max_pd(d[p], m);
    const __m128d e =
        least ? _mm_min_sd(m, _mm_unpackhi_pd(m, m)) : _mm_max_sd(m, _mm_unpackhi_pd(m, m));
    const double bound = least ? b2_max_double : -b2_max_double;
    if (least ? !(_mm_cvtsd_f64(e) < bound) : !(_mm_cvtsd_f64(e) > bound)) return 0;
    return first_equal_index<pairs>(d, e);
}

inline __m128d negated(__m128d x) { return _mm_xor_pd(x, _mm_set1_pd(-0.0)); }

// plain::box_normal_index with the four products in two registers.
template <bool least> inline int32_t box_normal_index(vec2 v) {
    if (!plain::is_finite(v.x) || !plain::is_finite(v.y)) return plain::box_normal_index<least>(v);
    const __m128d d01 = _mm_set_pd(v.x, -v.y);
    const __m128d d[2] = {d01, negated(d01)};
    return extreme_index<least, 2>(d);
}

// plain::box_side_table with sides 0 and 1 in the two lanes of a register (sides 2 and 3 are
// their negation, and so are the projections of each vertex on them: the projections of
// vertex k on sides 2 and 3 are those of vertex k + 2 on sides 0 and 1, so one least and one
// set of equality masks serve all four sides).
[[gnu::always_inline]] inline void box_side_table(side_table_rec& t, const polygon_lanes_rec& l1,
                                                  const transform_rec& xf1,
                                                  const polygon_lanes_rec& l2,
                                                  const transform_rec& xf2) {
    const double c1 = xf1.q.c, s1 = xf1.q.s;
    const vec2 cs = plain::box_turn(xf1, xf2);
    const double C = cs.x, S = cs.y;
    const __m128d nx = _mm_set_pd(c1, s1), ny = _mm_set_pd(s1, -c1);
    const __m128d nlx = _mm_set_pd(C, S), nly = _mm_set_pd(S, -C);
    const __m128d a = _mm_mul_pd(_mm_set1_pd(l2.vx[2]), nlx);
    const __m128d b = _mm_mul_pd(_mm_set1_pd(l2.vy[2]), nly);
    const __m128d sum = _mm_add_pd(a, b), difference = _mm_sub_pd(a, b);
    const __m128d d[4] = {negated(sum), difference, sum, negated(difference)};
    const __m128d bound = _mm_set1_pd(b2_max_double);
    __m128d least = bound;
#pragma GCC unroll 4
    for (const __m128d& di : d) least = _mm_min_pd(di, least); // NaN entries drop out
    // Bit 2k + j: entry k equals the least in lane j (entry 0 also where none is below the
    // bound). Sides 2 and 3 see entry k's projection at entry k + 2: the mask turned by 4 bits.
    const uint32_t none = uint32_t(_mm_movemask_pd(_mm_cmpnlt_pd(least, bound)));
    uint32_t equal = 0;
#pragma GCC unroll 4
    for (int32_t k = 0; k < 4; ++k)
        equal |= uint32_t(_mm_movemask_pd(_mm_cmpeq_pd(d[k], least))) << (2 * k);
    const uint32_t masks[2] = {equal | none, (((equal >> 4) | (equal << 4)) & 0xFFu) | none};
    // Sides 2p, 2p + 1: the world vertex of the first entry equal to the least in each lane,
    // and the separation.
#pragma GCC unroll 2
    for (int32_t p = 0; p < 2; ++p) {
        const int32_t k0 = std::countr_zero(masks[p] & 0x55u) >> 1;
        const int32_t k1 = std::countr_zero(masks[p] & 0xAAu) >> 1;
        const __m128d x = _mm_loadh_pd(_mm_load_sd(l2.wx + k0), l2.wx + k1);
        const __m128d y = _mm_loadh_pd(_mm_load_sd(l2.wy + k0), l2.wy + k1);
        const __m128d dx = _mm_sub_pd(x, _mm_load_pd(l1.wx + 2 * p));
        const __m128d dy = _mm_sub_pd(y, _mm_load_pd(l1.wy + 2 * p));
        const __m128d sx = p ? negated(nx) : nx, sy = p ? negated(ny) : ny;
        _mm_store_pd(t.separation + 2 * p, _mm_add_pd(_mm_mul_pd(dx, sx), _mm_mul_pd(dy, sy)));
        _mm_store_pd(t.nlx + 2 * p, p ? negated(nlx) : nlx);
        _mm_store_pd(t.nly + 2 * p, p ? negated(nly) : nly);
    }
}

// plain::min_dot_index, two entries per step (xs, ys: arrays of a polygon_lanes_rec of count).
inline int32_t min_dot_index(const double* xs, const double* ys, int32_t count, vec2 v) {
    return count <= 4 ? extreme_dot_index<true, 2>(xs, ys, v)
                      : extreme_dot_index<true, 4>(xs, ys, v);
}

// plain::max_dot_index, two entries per step.
inline int32_t max_dot_index(const double* xs, const double* ys, int32_t count, vec2 v) {
    return count <= 4 ? extreme_dot_index<false, 2>(xs, ys, v)
                      : extreme_dot_index<false, 4>(xs, ys, v);
}
} // namespace sse2
#endif

// The forms this machine uses.
#ifdef __SSE2__
namespace machine = sse2;
#else
namespace machine = plain;
#endif

} // namespace p2d_lanes
