// Position correction of contact constraints, one at a time and two side by side. The
// arithmetic is that of the vector forms, term by term, in the same order in both.
#include "physics/p2d_contact_position.h"

#include "physics/p2d_lanes.h"
#include "physics/p2d_rotation.h"

#include <cstdint>
#include <cstring>

using namespace p2d_ops;

namespace {
constexpr double max_linear_correction = 0.2; // metres per point and iteration

// The transforms of a constraint's two bodies in the position pass. A body the pass moves has
// a new angle at almost every point, so the rotations are evaluated directly rather than
// looked up (the memo and quick_rotation agree on every angle); where both are needed and
// both angles are below 1/32 (tilted boxes, a static body's zero), side by side. When a transform
// only places the origin of a body whose centre of mass is its origin
// (position_constraint::centre_only_a), the rotation drops out: any finite rotation puts that point
// exactly on the centre, unless a coordinate of the centre is zero (then the sign of that zero
// depends on the rotation), so the identity stands in for it.
struct transform_pair {
    transform_rec a{};
    transform_rec b{};
};

inline bool identity_stands_in(const Tb2Position& pos, bool centre_only) {
    return centre_only && pos.c.x != 0.0 && pos.c.y != 0.0 && pos.a - pos.a == 0.0;
}

// Whether both coordinates of v are +0: a centre of mass at the body's origin, as boxes and
// circles have it.
inline bool at_positive_zero(vec2 v) {
    uint64_t x = 0, y = 0;
    std::memcpy(&x, &v.x, sizeof x);
    std::memcpy(&y, &v.y, sizeof y);
    return (x | y) == 0;
}

// The origin of a body's transform: its centre c less the rotated local centre. With the
// local centre at +0 and a positive cosine (any angle below pass_angle_limit) the rotated
// offset is (c * 0 - s * 0, s * 0 + c * 0) = (+0, +-0), which leaves c exactly as it is, so
// the origin need not wait for the rotation (centred_and_small).
[[gnu::always_inline]] inline vec2 transform_origin(vec2 c, rot_rec q, vec2 local_center,
                                                    bool centred_and_small) {
    return centred_and_small ? c : c - b2mul(q, local_center);
}

[[gnu::always_inline]] inline transform_pair
pass_transforms(const position_constraint& pc, const Tb2Position& A, const Tb2Position& B) {
    const bool identity_a = identity_stands_in(A, pc.centre_only_a);
    const bool identity_b = identity_stands_in(B, pc.centre_only_b);
    rot_rec qA{0.0, 1.0}, qB{0.0, 1.0};
    bool small_a = false, small_b = false; // rotations from pass_angles_sin_cos
    if (!identity_a && !identity_b) {
        // Both rotations side by side where both angles are in the lanes' range and their
        // roundings are certain, else the others one by one.
        rotation_lanes s{}, c{};
        const rotation_lane_bits certain = pass_angles_sin_cos(rotation_lanes{A.a, B.a}, s, c);
        qA = rot_rec{s[0], c[0]};
        qB = rot_rec{s[1], c[1]};
        small_a = certain[0] != 0;
        small_b = certain[1] != 0;
        if (!small_a) qA = declined_rotation(A.a);
        if (!small_b) qB = declined_rotation(B.a);
    } else {
        if (!identity_a) qA = quick_rotation(A.a);
        if (!identity_b) qB = quick_rotation(B.a);
    }
    const bool centred_a = small_a && at_positive_zero(pc.local_center_a);
    const bool centred_b = small_b && at_positive_zero(pc.local_center_b);
    return transform_pair{
        transform_rec{identity_a ? A.c : transform_origin(A.c, qA, pc.local_center_a, centred_a),
                      qA},
        transform_rec{identity_b ? B.c : transform_origin(B.c, qB, pc.local_center_b, centred_b),
                      qB}};
}

#if defined(__SSE2__)
using namespace p2d_lanes;

// A lane mask from two flags.
lanes flags(bool first, bool second) {
    return lanes{_mm_castsi128_pd(_mm_set_epi64x(second ? -1 : 0, first ? -1 : 0))};
}

// fclamp(x, lo, 0) per lane: maxpd(lo, minpd(0, x)), that is lo if lo > m, else m, where m is
// 0 if 0 < x, else x. For x > 0 that is 0 (lo is negative), otherwise m is x and the outer
// choice is fclamp's first one; a NaN x comes back as it is. Two operations on the chain of
// a point where a comparison and a select take four.
inline lanes correction_clamp(lanes x, lanes lo) {
    return lanes{_mm_max_pd(lo.v, _mm_min_pd(_mm_setzero_pd(), x.v))};
}

// One body of each constraint of the pair, in lanes.
struct body_lanes {
    lanes cx, cy, a;
};

body_lanes load_bodies(const Tb2Position& first, const Tb2Position& second) {
    return body_lanes{pack(first.c.x, second.c.x), pack(first.c.y, second.c.y),
                      pack(first.a, second.a)};
}

void store_bodies(const body_lanes& b, Tb2Position& first, Tb2Position& second) {
    unpack(b.cx, first.c.x, second.c.x);
    unpack(b.cy, first.c.y, second.c.y);
    unpack(b.a, first.a, second.a);
}

// A transform in lanes.
struct transform_lanes {
    lanes px, py, s, c;
};

// The rotations of scalar_transform_lanes.
struct rotation_pair_lanes {
    lanes s, c;
};

// quick_rotation of both angles where pass_angles_sin_cos did not serve every lane needed (a
// rounding not certain, an angle out of its range): the lanes done (served, or not needed)
// keep (s, c), the others are evaluated one by one.
[[gnu::noinline, gnu::cold]] rotation_pair_lanes scalar_rotations(lanes angle, lanes done_lanes,
                                                                  lanes s, lanes c) {
    const int done = _mm_movemask_pd(done_lanes.v);
    if (!(done & 1)) {
        const rot_rec q = declined_rotation(first_of(angle));
        s = pack(q.s, second_of(s));
        c = pack(q.c, second_of(c));
    }
    if (!(done & 2)) {
        const rot_rec q = declined_rotation(second_of(angle));
        s = pack(first_of(s), q.s);
        c = pack(first_of(c), q.c);
    }
    return rotation_pair_lanes{s, c};
}

// pass_transforms of moving bodies in lanes (the first and the second constraint's body), in
// the general form: a lane whose body only places its centre (centre_only) takes the
// identity where it stands in; any rotation and local centre.
[[gnu::always_inline]] inline transform_lanes
general_transform_lanes(const body_lanes& b, lanes lcx, lanes lcy, lanes centre_only) {
    const lanes zero = zero_lanes();
    const lanes identity =
        centre_only & not_equal(b.cx, zero) & not_equal(b.cy, zero) & equal(b.a - b.a, zero);
    const int identity_lanes = _mm_movemask_pd(identity.v);
    if (identity_lanes == 3) return transform_lanes{b.cx, b.cy, zero, splat(1.0)};
    rotation_lanes sv{}, cv{};
    const lanes certain{__m128d(pass_angles_sin_cos(rotation_lanes(b.a.v), sv, cv))};
    lanes s{__m128d(sv)}, c{__m128d(cv)};
    if (!all(certain | identity)) {
        const rotation_pair_lanes q = scalar_rotations(b.a, certain | identity, s, c);
        s = q.s;
        c = q.c;
    }
    const lanes px = b.cx - (c * lcx - s * lcy);
    const lanes py = b.cy - (s * lcx + c * lcy);
    if (identity_lanes == 0) return transform_lanes{px, py, s, c};
    return transform_lanes{select(identity, b.cx, px), select(identity, b.cy, py),
                           select(identity, zero, s), select(identity, splat(1.0), c)};
}

// What the transforms of one body side of a pair (A or B of both constraints) need, the same
// at every point: local centres, the centre-only lanes, whether there are any, and whether
// both local centres are +0 (see transform_origin).
struct body_side {
    lanes lcx, lcy, centre_only;
    bool any_centre_only, centred;
};

body_side body_side_of(vec2 first, vec2 second, bool centre_only_first, bool centre_only_second) {
    return body_side{pack(first.x, second.x), pack(first.y, second.y),
                     flags(centre_only_first, centre_only_second),
                     centre_only_first || centre_only_second,
                     at_positive_zero(first) && at_positive_zero(second)};
}

// The origin of a transform with rotation (s, c) that puts the local centre (lcx, lcy) at the
// centre (cx, cy), in lanes; the centres themselves when both local centres are +0 and the
// rotations came from pass_angles_sin_cos (see transform_origin).
[[gnu::always_inline]] inline transform_lanes
placed_lanes(const body_lanes& b, const body_side& side, lanes s, lanes c, bool small) {
    if (side.centred && small) return transform_lanes{b.cx, b.cy, s, c};
    return transform_lanes{b.cx - (c * side.lcx - s * side.lcy),
                           b.cy - (s * side.lcx + c * side.lcy), s, c};
}

// Both bodies' transforms of both constraints (pass_transforms in lanes). The rotations come
// side by side from pass_angles_sin_cos, with one test of all four lanes (the usual case),
// else through scalar_rotations; sides with centre-only lanes take the general form. (The
// transforms stay in registers: nothing here takes their address, which would make GCC keep
// them in memory.)
[[gnu::always_inline]] inline void
pass_transform_lanes(const body_lanes& A, const body_side& side_a, const body_lanes& B,
                     const body_side& side_b, transform_lanes& xfA, transform_lanes& xfB) {
    if (side_a.any_centre_only || side_b.any_centre_only) {
        xfA = general_transform_lanes(A, side_a.lcx, side_a.lcy, side_a.centre_only);
        xfB = general_transform_lanes(B, side_b.lcx, side_b.lcy, side_b.centre_only);
        return;
    }
    rotation_lanes sa{}, ca{}, sb{}, cb{};
    const lanes certain_a{__m128d(pass_angles_sin_cos(rotation_lanes(A.a.v), sa, ca))};
    const lanes certain_b{__m128d(pass_angles_sin_cos(rotation_lanes(B.a.v), sb, cb))};
    lanes s_a{__m128d(sa)}, c_a{__m128d(ca)}, s_b{__m128d(sb)}, c_b{__m128d(cb)};
    const bool small = all(certain_a & certain_b);
    if (!small) {
        const rotation_pair_lanes qa = scalar_rotations(A.a, certain_a, s_a, c_a);
        const rotation_pair_lanes qb = scalar_rotations(B.a, certain_b, s_b, c_b);
        s_a = qa.s;
        c_a = qa.c;
        s_b = qb.s;
        c_b = qb.c;
    }
    xfA = placed_lanes(A, side_a, s_a, c_a, small);
    xfB = placed_lanes(B, side_b, s_b, c_b, small);
}

// b2mul(xf, (vx, vy)) in lanes.
void place(const transform_lanes& xf, lanes vx, lanes vy, lanes& x, lanes& y) {
    x = (xf.c * vx - xf.s * vy) + xf.px;
    y = (xf.s * vx + xf.c * vy) + xf.py;
}

// mask ? on : off per lane, for every field of a transform.
transform_lanes select_transform(lanes mask, const transform_lanes& on,
                                 const transform_lanes& off) {
    return transform_lanes{select(mask, on.px, off.px), select(mask, on.py, off.py),
                           select(mask, on.s, off.s), select(mask, on.c, off.c)};
}

// The manifold types of a pair that can run side by side, each with a point loop of its own:
// two circle manifolds, two face manifolds whose reference faces are on A (on B), or face
// manifolds with the reference face on A in one lane and on B in the other.
enum class pair_kind { circles, faces_a, faces_b, mixed_faces };

pair_kind kind_of(const position_constraint& p1, const position_constraint& p2) {
    if (p1.type == e_manifold_circles) return pair_kind::circles;
    if (p1.type != p2.type) return pair_kind::mixed_faces;
    return p1.type == e_manifold_faceA ? pair_kind::faces_a : pair_kind::faces_b;
}

// The fields of a pair's manifolds that are the same at every point, in lanes.
struct manifold_lanes {
    lanes radius_a, radius_b, local_point_x, local_point_y, local_normal_x, local_normal_y;
};

// psm_initialize in lanes for point j of a pair of the given kind; face_a holds the lanes
// whose reference face is on A (read for mixed faces only).
template <pair_kind kind>
[[gnu::always_inline]] inline void
pair_manifold(const position_constraint& p1, const position_constraint& p2, const manifold_lanes& m,
              const transform_lanes& xfA, const transform_lanes& xfB, lanes face_a, int32_t j,
              lanes& nx, lanes& ny, lanes& x, lanes& y, lanes& separation) {
    const lanes radii_a = m.radius_a, radii_b = m.radius_b;
    const lanes lpx = m.local_point_x, lpy = m.local_point_y;
    const lanes lqx = pack(p1.local_points[j].x, p2.local_points[j].x);
    const lanes lqy = pack(p1.local_points[j].y, p2.local_points[j].y);
    if constexpr (kind == pair_kind::circles) {
        lanes ax{}, ay{}, bx{}, by{};
        place(xfA, lpx, lpy, ax, ay);
        place(xfB, lqx, lqy, bx, by);
        const lanes dx = bx - ax, dy = by - ay;
        const lanes length = square_root(dx * dx + dy * dy);
        const lanes short_vector = less(magnitude(length), splat(0x1p-52));
        nx = select(short_vector, dx, dx / length);
        ny = select(short_vector, dy, dy / length);
        const lanes half = splat(0.5);
        x = (ax + bx) * half;
        y = (ay + by) * half;
        separation = ((dx * nx + dy * ny) - radii_a) - radii_b;
    } else {
        // The reference and incident transforms, as values and not const: references to the
        // transforms (through a lambda, say) or const copies keep them in memory with GCC 12.
        transform_lanes ref = kind == pair_kind::faces_a   ? xfA
                              : kind == pair_kind::faces_b ? xfB
                                                           : select_transform(face_a, xfA, xfB);
        transform_lanes inc = kind == pair_kind::faces_a   ? xfB
                              : kind == pair_kind::faces_b ? xfA
                                                           : select_transform(face_a, xfB, xfA);
        const lanes lnx = m.local_normal_x, lny = m.local_normal_y;
        const lanes mx = ref.c * lnx - ref.s * lny;
        const lanes my = ref.s * lnx + ref.c * lny;
        const lanes plane_x = (ref.c * lpx - ref.s * lpy) + ref.px;
        const lanes plane_y = (ref.s * lpx + ref.c * lpy) + ref.py;
        x = (inc.c * lqx - inc.s * lqy) + inc.px;
        y = (inc.s * lqx + inc.c * lqy) + inc.py;
        separation = (((x - plane_x) * mx + (y - plane_y) * my) - radii_a) - radii_b;
        if constexpr (kind == pair_kind::faces_a) {
            nx = mx;
            ny = my;
        } else if constexpr (kind == pair_kind::faces_b) {
            nx = -mx;
            ny = -my;
        } else {
            nx = select(face_a, mx, -mx);
            ny = select(face_a, my, -my);
        }
    }
}

// solve_position_pair for a pair of the given kind.
template <pair_kind kind>
[[gnu::always_inline]] inline void
solve_pair_as(const position_constraint& p1, const position_constraint& p2, Tb2Position* positions,
              double factor, double* separations_first, double* separations_second) {
    Tb2Position& A1 = positions[p1.index_a];
    Tb2Position& B1 = positions[p1.index_b];
    Tb2Position& A2 = positions[p2.index_a];
    Tb2Position& B2 = positions[p2.index_b];
    body_lanes A = load_bodies(A1, A2);
    body_lanes B = load_bodies(B1, B2);
    const lanes mA = pack(p1.inv_mass_a, p2.inv_mass_a), iA = pack(p1.inv_i_a, p2.inv_i_a);
    const lanes mB = pack(p1.inv_mass_b, p2.inv_mass_b), iB = pack(p1.inv_i_b, p2.inv_i_b);
    const body_side side_a =
        body_side_of(p1.local_center_a, p2.local_center_a, p1.centre_only_a, p2.centre_only_a);
    const body_side side_b =
        body_side_of(p1.local_center_b, p2.local_center_b, p1.centre_only_b, p2.centre_only_b);
    const lanes face_a = kind == pair_kind::mixed_faces
                             ? flags(p1.type == e_manifold_faceA, p2.type == e_manifold_faceA)
                             : lanes{};
    const manifold_lanes m{pack(p1.radius_a, p2.radius_a),
                           pack(p1.radius_b, p2.radius_b),
                           pack(p1.local_point.x, p2.local_point.x),
                           pack(p1.local_point.y, p2.local_point.y),
                           pack(p1.local_normal.x, p2.local_normal.x),
                           pack(p1.local_normal.y, p2.local_normal.y)};
    const lanes zero = zero_lanes();
    for (int32_t j = 0; j < p1.point_count; ++j) {
        transform_lanes xfA{}, xfB{};
        pass_transform_lanes(A, side_a, B, side_b, xfA, xfB);
        lanes nx{}, ny{}, x{}, y{}, separation{};
        pair_manifold<kind>(p1, p2, m, xfA, xfB, face_a, j, nx, ny, x, y, separation);
        const lanes rax = x - A.cx, ray = y - A.cy;
        const lanes rbx = x - B.cx, rby = y - B.cy;
        unpack(separation, separations_first[j], separations_second[j]);
        const lanes C = correction_clamp(splat(factor) * (separation + splat(b2_linear_slop)),
                                         splat(-max_linear_correction));
        const lanes rnA = rax * ny - ray * nx;
        const lanes rnB = rbx * ny - rby * nx;
        const lanes K = ((mA + mB) + (iA * rnA) * rnA) + (iB * rnB) * rnB;
        const lanes impulse = select(greater(K, zero), (-C) / K, zero);
        const lanes Px = impulse * nx, Py = impulse * ny;
        A.cx = A.cx - mA * Px;
        A.cy = A.cy - mA * Py;
        A.a = A.a - iA * (rax * Py - ray * Px);
        B.cx = B.cx + mB * Px;
        B.cy = B.cy + mB * Py;
        B.a = B.a + iB * (rbx * Py - rby * Px);
    }
    store_bodies(A, A1, A2);
    store_bodies(B, B1, B2);
}
#endif
} // namespace

// The one-at-a-time form is compiled without GCC's basic-block vectoriser (on at -O2): it
// packs the x and y halves of this vector arithmetic into SSE registers and spends more on
// shuffles and spills than it saves (pyramid20, settled: 0.55 M instructions per step with
// it, 0.37 M without). Either way the operations are the same IEEE ones, so the results are
// the same. (Other compilers have no such per-function option; the mark is then empty.)
#if defined(__GNUC__) && !defined(__clang__)
#define WITHOUT_SLP_VECTORIZER [[gnu::optimize("no-tree-slp-vectorize")]]
#else
#define WITHOUT_SLP_VECTORIZER
#endif

WITHOUT_SLP_VECTORIZER void solve_position_constraint(const position_constraint& pc,
                                                      Tb2Position* positions, double factor,
                                                      bool move_a, bool move_b,
                                                      double* separations) {
    const double mA = move_a ? pc.inv_mass_a : 0.0, iA = move_a ? pc.inv_i_a : 0.0;
    const double mB = move_b ? pc.inv_mass_b : 0.0, iB = move_b ? pc.inv_i_b : 0.0;
    Tb2Position A = positions[pc.index_a];
    Tb2Position B = positions[pc.index_b];
    for (int32_t j = 0; j < pc.point_count; ++j) {
        transform_pair xf = pass_transforms(pc, A, B); // not const: GCC would keep it in memory
        const transform_rec& xfA = xf.a;
        const transform_rec& xfB = xf.b;
        position_solver_manifold psm{};
        psm_initialize(psm, pc, xfA, xfB, j);
        const vec2 rA = psm.point - A.c;
        const vec2 rB = psm.point - B.c;
        separations[j] = psm.separation;
        const double C =
            fclamp(factor * (psm.separation + b2_linear_slop), -max_linear_correction, 0.0);
        const double rnA = cross(rA, psm.normal);
        const double rnB = cross(rB, psm.normal);
        const double K = mA + mB + iA * rnA * rnA + iB * rnB * rnB;
        const double impulse = K > 0.0 ? -C / K : 0.0;
        const vec2 P = impulse * psm.normal;
        A.c -= mA * P;
        A.a -= iA * cross(rA, P);
        B.c += mB * P;
        B.a += iB * cross(rB, P);
    }
    positions[pc.index_a] = A;
    positions[pc.index_b] = B;
}

bool position_pair_matches(const position_constraint& first, const position_constraint& second) {
    return first.point_count == second.point_count &&
           (first.type == e_manifold_circles) == (second.type == e_manifold_circles);
}

namespace {
// solve_position_pair, inline.
[[gnu::always_inline]] inline void solve_matching_pair(const position_constraint& p1,
                                                       const position_constraint& p2,
                                                       Tb2Position* positions, double factor,
                                                       double* separations_first,
                                                       double* separations_second) {
#if defined(__SSE2__)
    switch (kind_of(p1, p2)) {
    case pair_kind::circles:
        return solve_pair_as<pair_kind::circles>(p1, p2, positions, factor, separations_first,
                                                 separations_second);
    case pair_kind::faces_a:
        return solve_pair_as<pair_kind::faces_a>(p1, p2, positions, factor, separations_first,
                                                 separations_second);
    case pair_kind::faces_b:
        return solve_pair_as<pair_kind::faces_b>(p1, p2, positions, factor, separations_first,
                                                 separations_second);
    case pair_kind::mixed_faces:
        return solve_pair_as<pair_kind::mixed_faces>(p1, p2, positions, factor, separations_first,
                                                     separations_second);
    }
#else
    solve_position_constraint(p1, positions, factor, true, true, separations_first);
    solve_position_constraint(p2, positions, factor, true, true, separations_second);
#endif
}
} // namespace

void solve_position_pair(const position_constraint& p1, const position_constraint& p2,
                         Tb2Position* positions, double factor, double* separations_first,
                         double* separations_second) {
    solve_matching_pair(p1, p2, positions, factor, separations_first, separations_second);
}

void solve_position_pairs(const solve_pair* pairs, int32_t pair_count,
                          const position_constraint* constraints, Tb2Position* positions,
                          double factor, double* separations) {
    for (int32_t k = 0; k < pair_count; ++k) {
        const solve_pair& pair = pairs[k];
        const position_constraint& first = constraints[pair.first];
        double* first_separations = &separations[2 * size_t(pair.first)];
        if (pair.second < 0) {
            solve_position_constraint(first, positions, factor, true, true, first_separations);
            continue;
        }
        const position_constraint& second = constraints[pair.second];
        double* second_separations = &separations[2 * size_t(pair.second)];
        if (position_pair_matches(first, second)) {
            solve_matching_pair(first, second, positions, factor, first_separations,
                                second_separations);
        } else {
            solve_position_constraint(first, positions, factor, true, true, first_separations);
            solve_position_constraint(second, positions, factor, true, true, second_separations);
        }
    }
}
