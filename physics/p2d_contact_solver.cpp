// The sequential-impulse contact solver. Positions and velocities are read into locals per
// constraint and written back once per constraint. Constraint arrays grow to the largest
// island seen and keep their storage, so steady stepping allocates nothing.
//
// Every pass but one visits the constraints in island order. The velocity iterations, which
// take most of a step, solve pairs of constraints on four different bodies side by side, in
// the two lanes of packed arithmetic (see cont_solver_rec::pairs and p2d_contact_velocity.h);
// every body still sees its constraints in island order, so the results are those of the
// plain order.
#include "physics/p2d_contact_solver.h"

#include "physics/p2d_body.h"
#include "physics/p2d_contact_position.h"
#include "physics/p2d_contact_velocity.h"
#include "physics/p2d_fixture.h"
#include "physics/p2d_lanes.h"
#include "physics/p2d_rotation.h"
#include "physics/p2d_scratch.h"
#include "physics/p2d_shape.h"

#include <algorithm>
#include <cstring>

using namespace p2d_ops;

cont_solver_rec contact_solver{};

namespace {
constexpr double velocity_threshold = 1.0;         // m/s: restitution only when faster
constexpr double max_condition_number = 1000.0;    // block solver limit on k_block
constexpr double baumgarte = 0.2;                  // position correction per iteration
constexpr double toi_baumgarte = 0.75;             // position correction in TOI sub-steps
constexpr double position_tolerance = -0.015;      // -3 slops
constexpr double toi_position_tolerance = -0.0075; // -1.5 slops

// v.x == 0.0 && v.y == 0.0, by the bits: both coordinates are zeros of either sign exactly
// when their bits without the sign bits are all zero.
inline bool at_origin(vec2 v) {
    uint64_t x = 0, y = 0;
    std::memcpy(&x, &v.x, sizeof x);
    std::memcpy(&y, &v.y, sizeof y);
    return ((x | y) << 1) == 0;
}

// Contact i of the island with its fixtures, bodies and their island indices (see
// cs_initialize), read once for both of its constraints.
struct constraint_source {
    const contact_rec* c;
    const fixture_rec* fa;
    const fixture_rec* fb;
    const body_rec* ba;
    const body_rec* bb;
    int32_t index_a;
    int32_t index_b;
};

inline constraint_source source_of(const cont_solver_rec& cs, int32_t i) {
    const contact_rec* c = cs.contacts[i];
    const body_rec* ba = c->fixture_a->body;
    const body_rec* bb = c->fixture_b->body;
    const int32_t index_a = cs.body_indices ? cs.body_indices[2 * i] : ba->island_index;
    const int32_t index_b = cs.body_indices ? cs.body_indices[2 * i + 1] : bb->island_index;
    return constraint_source{c, c->fixture_a, c->fixture_b, ba, bb, index_a, index_b};
}

// Fills position constraint i from its source. Every field the position pass reads is
// written, so the records are not cleared first.
[[gnu::always_inline]] inline void fill_position_constraint(cont_solver_rec& cs, int32_t i,
                                                            const constraint_source& s) {
    const body_rec* ba = s.ba;
    const body_rec* bb = s.bb;
    const Tb2Manifold& manifold = s.c->manifold;
    position_constraint& pc = cs.position_constraints[size_t(i)];
    pc.index_a = s.index_a;
    pc.index_b = s.index_b;
    pc.inv_mass_a = ba->inv_mass;
    pc.inv_mass_b = bb->inv_mass;
    pc.local_center_a = ba->sweep.local_center;
    pc.local_center_b = bb->sweep.local_center;
    pc.inv_i_a = ba->inv_inertia;
    pc.inv_i_b = bb->inv_inertia;
    pc.local_normal = manifold.local_normal;
    pc.local_point = manifold.local_point;
    pc.type = manifold.type;
    pc.point_count = manifold.point_count;
    pc.radius_a = s.fa->shape->radius;
    pc.radius_b = s.fb->shape->radius;
    bool points_at_origin = true;
    for (int32_t j = 0; j < manifold.point_count; ++j) {
        pc.local_points[j] = manifold.points[size_t(j)].local_point;
        points_at_origin = points_at_origin && at_origin(pc.local_points[j]);
    }
    // Which bodies' transforms only place local points at the origin of a body whose centre
    // of mass is its origin (a circle's centre): the position pass then needs no rotation.
    const bool circles = manifold.type == e_manifold_circles;
    pc.centre_only_a = at_origin(pc.local_center_a) &&
                       (circles ? at_origin(manifold.local_point)
                                : manifold.type == e_manifold_faceB && points_at_origin);
    pc.centre_only_b =
        at_origin(pc.local_center_b) &&
        (circles ? points_at_origin : manifold.type == e_manifold_faceA && points_at_origin);
}

// The transform with rotation q that puts local_center at c (the arithmetic of
// memo_body_transform).
inline transform_rec placed_transform(vec2 c, rot_rec q, vec2 local_center) {
    transform_rec xf{};
    xf.q = q;
    xf.p = c - b2mul(q, local_center);
    return xf;
}

// The first fields of velocity constraint i, those its source gives as they stand.
[[gnu::always_inline]] inline velocity_constraint&
begin_velocity_constraint(cont_solver_rec& cs, int32_t i, const constraint_source& s) {
    velocity_constraint& vc = cs.velocity_constraints[size_t(i)];
    vc.friction = s.c->friction;
    vc.index_a = s.index_a;
    vc.index_b = s.index_b;
    vc.inv_mass_a = s.ba->inv_mass;
    vc.inv_mass_b = s.bb->inv_mass;
    vc.inv_i_a = s.ba->inv_inertia;
    vc.inv_i_b = s.bb->inv_inertia;
    vc.point_count = s.c->manifold.point_count;
    return vc;
}

// The block solver's matrices of a two-point constraint from the points' normal terms (rn_a,
// rn_b: the offsets crossed with the normal; k11, k22: the points' effective normal masses),
// or one point only when the block is ill-conditioned.
[[gnu::always_inline]] inline void fill_block(velocity_constraint& vc, const double rn_a[2],
                                              const double rn_b[2], double k11, double k22) {
    const double mA = vc.inv_mass_a, mB = vc.inv_mass_b;
    const double iA = vc.inv_i_a, iB = vc.inv_i_b;
    // The diagonal of k_block is the points' k_normal, term by term.
    const double k12 = mA + mB + iA * rn_a[0] * rn_a[1] + iB * rn_b[0] * rn_b[1];
    if (k11 * k11 < max_condition_number * (k11 * k22 - k12 * k12)) {
        vc.k_block.col1 = vec2{k11, k12};
        vc.k_block.col2 = vec2{k12, k22};
        vc.normal_mass = getinverse(vc.k_block);
    } else {
        vc.point_count = 1; // ill-conditioned: the second point is dropped for this step
    }
}

// The two bodies of a constraint as its velocity fill reads them: island centres, the
// velocities the relative speeds are taken from, and the transforms of rotations qA, qB.
struct constraint_frame {
    vec2 cA, cB;
    Tb2Velocity velA, velB;
    transform_rec xfA, xfB;
};

[[gnu::always_inline]] inline constraint_frame frame_of(const cont_solver_rec& cs,
                                                        const constraint_source& s, rot_rec qA,
                                                        rot_rec qB, const Tb2Velocity* velocities) {
    const vec2 cA = cs.positions[s.index_a].c, cB = cs.positions[s.index_b].c;
    return constraint_frame{cA,
                            cB,
                            velocities[s.index_a],
                            velocities[s.index_b],
                            placed_transform(cA, qA, s.ba->sweep.local_center),
                            placed_transform(cB, qB, s.bb->sweep.local_center)};
}

// Fills velocity constraint i from its source, the island positions and the velocities the
// relative speeds are taken from: masses, carried-over impulses, world normal and points,
// effective masses and restitution biases. qA and qB are the rotations of the two bodies'
// island angles. Every field the velocity passes read is written, except the block solver's
// matrices of a one-point constraint.
[[gnu::always_inline]] inline void fill_velocity_constraint(cont_solver_rec& cs, int32_t i,
                                                            const constraint_source& s, rot_rec qA,
                                                            rot_rec qB,
                                                            const Tb2Velocity* velocities) {
    const contact_rec* c = s.c;
    const Tb2Manifold& manifold = c->manifold;
    velocity_constraint& vc = begin_velocity_constraint(cs, i, s);
    const double mA = vc.inv_mass_a, mB = vc.inv_mass_b;
    const double iA = vc.inv_i_a, iB = vc.inv_i_b;
    const int32_t count = manifold.point_count;
    const auto [cA, cB, velA, velB, xfA, xfB] = frame_of(cs, s, qA, qB, velocities);
    world_manifold_rec wm{};
    initialize(wm, manifold, xfA, s.fa->shape->radius, xfB, s.fb->shape->radius);
    const vec2 normal = wm.normal;
    vc.normal = normal;
    const vec2 tangent = b2cross(normal, 1.0);
    const bool warm = cs.step.warm_starting;
    double rn_a[2]{}, rn_b[2]{}, k_normal[2]{};
    for (int32_t j = 0; j < count; ++j) {
        const Tb2ManifoldPoint& mp = manifold.points[size_t(j)];
        velocity_constraint_point& vcp = vc.points[j];
        vcp.normal_impulse = warm ? cs.step.dt_ratio * mp.normal_impulse : 0.0;
        vcp.tangent_impulse = warm ? cs.step.dt_ratio * mp.tangent_impulse : 0.0;
        const vec2 r_a = wm.points[size_t(j)] - cA;
        const vec2 r_b = wm.points[size_t(j)] - cB;
        vcp.r_a = r_a;
        vcp.r_b = r_b;
        rn_a[j] = cross(r_a, normal);
        rn_b[j] = cross(r_b, normal);
        k_normal[j] = mA + mB + iA * rn_a[j] * rn_a[j] + iB * rn_b[j] * rn_b[j];
        vcp.normal_mass = k_normal[j] > 0.0 ? 1.0 / k_normal[j] : 0.0;
        const double rtA = cross(r_a, tangent);
        const double rtB = cross(r_b, tangent);
        const double k_tangent = mA + mB + iA * rtA * rtA + iB * rtB * rtB;
        vcp.tangent_mass = k_tangent > 0.0 ? 1.0 / k_tangent : 0.0;
        const double v_rel =
            dot(normal, velB.v + b2cross(velB.w, r_b) - velA.v - b2cross(velA.w, r_a));
        vcp.velocity_bias = v_rel < -velocity_threshold ? -c->restitution * v_rel : 0.0;
    }
    if (count == 2) fill_block(vc, rn_a, rn_b, k_normal[0], k_normal[1]);
}

#if defined(__SSE2__)
using namespace p2d_lanes;

// The lanes' values stored into the field of points 0 and 1 that field(point) names.
template <class field_fn> void store_points(velocity_constraint& vc, lanes x, field_fn field) {
    unpack(x, field(vc.points[0]), field(vc.points[1]));
}

// A face manifold's world points side by side, point j in lane j, and its world normal: the
// arithmetic of initialize. The reference face is A's (face_a) or B's. A one-point manifold's
// second lane works on its unused second point.
template <bool face_a>
[[gnu::always_inline]] inline void
face_points(const Tb2Manifold& m, const transform_rec& xfA, double radius_a,
            const transform_rec& xfB, double radius_b, vec2& normal, lanes& px, lanes& py) {
    const transform_rec& ref = face_a ? xfA : xfB;
    const transform_rec& inc = face_a ? xfB : xfA;
    const lanes r_ref = splat(face_a ? radius_a : radius_b);
    const lanes r_inc = splat(face_a ? radius_b : radius_a);
    const vec2 n = b2mul(ref.q, m.local_normal);
    const vec2 plane = b2mul(ref, m.local_point);
    const lanes lx = pack(m.points[0].local_point.x, m.points[1].local_point.x);
    const lanes ly = pack(m.points[0].local_point.y, m.points[1].local_point.y);
    const lanes qc = splat(inc.q.c), qs = splat(inc.q.s);
    const lanes clip_x = (qc * lx - qs * ly) + splat(inc.p.x);
    const lanes clip_y = (qs * lx + qc * ly) + splat(inc.p.y);
    const lanes nx = splat(n.x), ny = splat(n.y);
    const lanes depth = r_ref - ((clip_x - splat(plane.x)) * nx + (clip_y - splat(plane.y)) * ny);
    const lanes ref_x = clip_x + depth * nx, ref_y = clip_y + depth * ny;
    const lanes inc_x = clip_x - r_inc * nx, inc_y = clip_y - r_inc * ny;
    const lanes half = splat(0.5);
    if constexpr (face_a) {
        px = (ref_x + inc_x) * half;
        py = (ref_y + inc_y) * half;
        normal = n;
    } else {
        px = (inc_x + ref_x) * half;
        py = (inc_y + ref_y) * half;
        normal = -n;
    }
}

// k > 0 ? 1 / k : 0 per lane.
inline lanes inverse_if_positive(lanes k) { return greater(k, zero_lanes()) & (splat(1.0) / k); }

// mA + mB + iA * ra * ra + iB * rb * rb per lane, with m = mA + mB.
inline lanes effective_mass(lanes m, lanes iA, lanes ra, lanes iB, lanes rb) {
    return m + iA * ra * ra + iB * rb * rb;
}

// The pieces of fill_velocity_constraint's loop body per lane, the same operations in the
// same order. The offsets of a world point (px, py) from the bodies' centres:
struct point_offsets {
    lanes r_ax, r_ay, r_bx, r_by;
};

inline point_offsets offsets_of(lanes px, lanes py, lanes cAx, lanes cAy, lanes cBx, lanes cBy) {
    return point_offsets{px - cAx, py - cAy, px - cBx, py - cBy};
}

// The offsets crossed with the normal (rn_a, rn_b), the effective normal mass k_normal, and
// the point's normal_mass and tangent_mass; m = mA + mB.
struct point_masses {
    lanes rn_a, rn_b, k_normal, normal_mass, tangent_mass;
};

[[gnu::always_inline]] inline point_masses masses_of(const point_offsets& r, lanes nx, lanes ny,
                                                     lanes m, lanes iA, lanes iB) {
    // cross(r, normal) and cross(r, tangent) with the tangent (normal.y, -normal.x).
    const lanes rn_a = r.r_ax * ny - r.r_ay * nx, rn_b = r.r_bx * ny - r.r_by * nx;
    const lanes rt_a = r.r_ax * -nx - r.r_ay * ny, rt_b = r.r_bx * -nx - r.r_by * ny;
    const lanes k_normal = effective_mass(m, iA, rn_a, iB, rn_b);
    const lanes k_tangent = effective_mass(m, iA, rt_a, iB, rt_b);
    return point_masses{rn_a, rn_b, k_normal, inverse_if_positive(k_normal),
                        inverse_if_positive(k_tangent)};
}

// The point's velocity_bias from the relative normal speed dot(normal, vB + wB x rB - vA -
// wA x rA) and the negated restitution.
[[gnu::always_inline]] inline lanes restitution_bias(const point_offsets& r, lanes nx, lanes ny,
                                                     lanes vAx, lanes vAy, lanes wA, lanes vBx,
                                                     lanes vBy, lanes wB, lanes neg_restitution) {
    const lanes dv_x = ((vBx + -wB * r.r_by) - vAx) - -wA * r.r_ay;
    const lanes dv_y = ((vBy + wB * r.r_bx) - vAy) - wA * r.r_ax;
    const lanes v_rel = nx * dv_x + ny * dv_y;
    return less(v_rel, splat(-velocity_threshold)) & (neg_restitution * v_rel);
}

// fill_velocity_constraint for a face manifold, its points side by side in the two lanes.
template <bool face_a>
[[gnu::always_inline]] inline void fill_face_constraint(cont_solver_rec& cs, int32_t i,
                                                        const constraint_source& s, rot_rec qA,
                                                        rot_rec qB, const Tb2Velocity* velocities) {
    const Tb2Manifold& manifold = s.c->manifold;
    velocity_constraint& vc = begin_velocity_constraint(cs, i, s);
    const auto [cA, cB, velA, velB, xfA, xfB] = frame_of(cs, s, qA, qB, velocities);
    vec2 normal{};
    lanes px{}, py{};
    face_points<face_a>(manifold, xfA, s.fa->shape->radius, xfB, s.fb->shape->radius, normal, px,
                        py);
    vc.normal = normal;
    using vcp = velocity_constraint_point&;
    lanes normal_impulse = zero_lanes(), tangent_impulse = zero_lanes();
    if (cs.step.warm_starting) {
        const lanes ratio = splat(cs.step.dt_ratio);
        const Tb2ManifoldPoint* mp = manifold.points.data();
        normal_impulse = ratio * pack(mp[0].normal_impulse, mp[1].normal_impulse);
        tangent_impulse = ratio * pack(mp[0].tangent_impulse, mp[1].tangent_impulse);
    }
    store_points(vc, normal_impulse, [](vcp p) -> double& { return p.normal_impulse; });
    store_points(vc, tangent_impulse, [](vcp p) -> double& { return p.tangent_impulse; });
    const point_offsets r = offsets_of(px, py, splat(cA.x), splat(cA.y), splat(cB.x), splat(cB.y));
    store_points(vc, r.r_ax, [](vcp p) -> double& { return p.r_a.x; });
    store_points(vc, r.r_ay, [](vcp p) -> double& { return p.r_a.y; });
    store_points(vc, r.r_bx, [](vcp p) -> double& { return p.r_b.x; });
    store_points(vc, r.r_by, [](vcp p) -> double& { return p.r_b.y; });
    const lanes nx = splat(normal.x), ny = splat(normal.y);
    const point_masses k = masses_of(r, nx, ny, splat(vc.inv_mass_a + vc.inv_mass_b),
                                     splat(vc.inv_i_a), splat(vc.inv_i_b));
    store_points(vc, k.normal_mass, [](vcp p) -> double& { return p.normal_mass; });
    store_points(vc, k.tangent_mass, [](vcp p) -> double& { return p.tangent_mass; });
    const lanes bias =
        restitution_bias(r, nx, ny, splat(velA.v.x), splat(velA.v.y), splat(velA.w),
                         splat(velB.v.x), splat(velB.v.y), splat(velB.w), splat(-s.c->restitution));
    store_points(vc, bias, [](vcp p) -> double& { return p.velocity_bias; });
    if (vc.point_count != 2) return;
    double rn_as[2]{}, rn_bs[2]{}, k_normal[2]{};
    unpack(k.rn_a, rn_as[0], rn_as[1]);
    unpack(k.rn_b, rn_bs[0], rn_bs[1]);
    unpack(k.k_normal, k_normal[0], k_normal[1]);
    fill_block(vc, rn_as, rn_bs, k_normal[0], k_normal[1]);
}

// Two circle manifolds side by side: the constraints' bodies and manifold points, the
// first constraint's in lane 0, the second's in lane 1.
struct circle_pair_frame {
    lanes cAx, cAy, cBx, cBy;     // island centres
    lanes qAs, qAc, qBs, qBc;     // rotations of the island angles
    lanes lcAx, lcAy, lcBx, lcBy; // local centres of mass
    lanes lpAx, lpAy, lpBx, lpBy; // A's centre in A (local_point), B's in B (point 0)
    lanes rA, rB;                 // radii
};

// The lanes of field(source) of the two sources.
template <class field_fn>
inline lanes both(const constraint_source& s0, const constraint_source& s1, field_fn field) {
    return pack(field(s0), field(s1));
}

inline circle_pair_frame circle_frame_of(const cont_solver_rec& cs, const constraint_source& s0,
                                         const constraint_source& s1) {
    using src = const constraint_source&;
    const Tb2Position* x = cs.positions;
    circle_pair_frame f{};
    f.cAx = both(s0, s1, [x](src s) { return x[s.index_a].c.x; });
    f.cAy = both(s0, s1, [x](src s) { return x[s.index_a].c.y; });
    f.cBx = both(s0, s1, [x](src s) { return x[s.index_b].c.x; });
    f.cBy = both(s0, s1, [x](src s) { return x[s.index_b].c.y; });
    f.qAs = both(s0, s1, [](src s) { return s.ba->xf.q.s; });
    f.qAc = both(s0, s1, [](src s) { return s.ba->xf.q.c; });
    f.qBs = both(s0, s1, [](src s) { return s.bb->xf.q.s; });
    f.qBc = both(s0, s1, [](src s) { return s.bb->xf.q.c; });
    f.lcAx = both(s0, s1, [](src s) { return s.ba->sweep.local_center.x; });
    f.lcAy = both(s0, s1, [](src s) { return s.ba->sweep.local_center.y; });
    f.lcBx = both(s0, s1, [](src s) { return s.bb->sweep.local_center.x; });
    f.lcBy = both(s0, s1, [](src s) { return s.bb->sweep.local_center.y; });
    f.lpAx = both(s0, s1, [](src s) { return s.c->manifold.local_point.x; });
    f.lpAy = both(s0, s1, [](src s) { return s.c->manifold.local_point.y; });
    f.lpBx = both(s0, s1, [](src s) { return s.c->manifold.points[0].local_point.x; });
    f.lpBy = both(s0, s1, [](src s) { return s.c->manifold.points[0].local_point.y; });
    f.rA = both(s0, s1, [](src s) { return s.fa->shape->radius; });
    f.rB = both(s0, s1, [](src s) { return s.fb->shape->radius; });
    return f;
}

// b2mul(placed_transform(c, q, lc), lp) per lane: the body point lp in world, for the body
// whose centre of mass lc is at c.
inline void placed_point(lanes cx, lanes cy, lanes qs, lanes qc, lanes lcx, lanes lcy, lanes lpx,
                         lanes lpy, lanes& x, lanes& y) {
    const lanes px = cx - (qc * lcx - qs * lcy), py = cy - (qs * lcx + qc * lcy);
    x = (qc * lpx - qs * lpy) + px;
    y = (qs * lpx + qc * lpy) + py;
}

// initialize's circle case per lane: the world normal (nx, ny) and point (px, py).
[[gnu::always_inline]] inline void circle_points(const circle_pair_frame& f, lanes& nx, lanes& ny,
                                                 lanes& px, lanes& py) {
    lanes pAx{}, pAy{}, pBx{}, pBy{};
    placed_point(f.cAx, f.cAy, f.qAs, f.qAc, f.lcAx, f.lcAy, f.lpAx, f.lpAy, pAx, pAy);
    placed_point(f.cBx, f.cBy, f.qBs, f.qBc, f.lcBx, f.lcBy, f.lpBx, f.lpBy, pBx, pBy);
    const lanes dx = pAx - pBx, dy = pAy - pBy;
    const lanes far = greater(dx * dx + dy * dy, splat(b2_epsilon_sq));
    // nrvec(pB - pA): unchanged when its length is below 2^-52.
    const lanes ax = pBx - pAx, ay = pBy - pAy;
    const lanes len = square_root(ax * ax + ay * ay);
    const lanes tiny = less(magnitude(len), splat(0x1p-52));
    nx = select(far, select(tiny, ax, ax / len), splat(1.0));
    ny = select(far, select(tiny, ay, ay / len), zero_lanes());
    const lanes cAx = pAx + f.rA * nx, cAy = pAy + f.rA * ny;
    const lanes cBx = pBx - f.rB * nx, cBy = pBy - f.rB * ny;
    px = (cAx + cBx) * splat(0.5);
    py = (cAy + cBy) * splat(0.5);
}

// The lanes' values stored into the field of the first points of two constraints.
template <class field_fn>
void store_firsts(velocity_constraint& v0, velocity_constraint& v1, lanes x, field_fn field) {
    unpack(x, field(v0.points[0]), field(v1.points[0]));
}

// fill_velocity_constraint for two one-point circle manifolds i and i + 1 side by side, i in
// lane 0: the same operations per lane as the plain fill of each.
[[gnu::always_inline]] inline void fill_circle_pair(cont_solver_rec& cs, int32_t i,
                                                    const constraint_source& s0,
                                                    const constraint_source& s1) {
    velocity_constraint& v0 = begin_velocity_constraint(cs, i, s0);
    velocity_constraint& v1 = begin_velocity_constraint(cs, i + 1, s1);
    const circle_pair_frame f = circle_frame_of(cs, s0, s1);
    lanes nx{}, ny{}, px{}, py{};
    circle_points(f, nx, ny, px, py);
    unpack(nx, v0.normal.x, v1.normal.x);
    unpack(ny, v0.normal.y, v1.normal.y);
    using vcp = velocity_constraint_point&;
    using src = const constraint_source&;
    lanes normal_impulse = zero_lanes(), tangent_impulse = zero_lanes();
    if (cs.step.warm_starting) {
        const lanes ratio = splat(cs.step.dt_ratio);
        normal_impulse =
            ratio * both(s0, s1, [](src s) { return s.c->manifold.points[0].normal_impulse; });
        tangent_impulse =
            ratio * both(s0, s1, [](src s) { return s.c->manifold.points[0].tangent_impulse; });
    }
    store_firsts(v0, v1, normal_impulse, [](vcp p) -> double& { return p.normal_impulse; });
    store_firsts(v0, v1, tangent_impulse, [](vcp p) -> double& { return p.tangent_impulse; });
    const point_offsets r = offsets_of(px, py, f.cAx, f.cAy, f.cBx, f.cBy);
    store_firsts(v0, v1, r.r_ax, [](vcp p) -> double& { return p.r_a.x; });
    store_firsts(v0, v1, r.r_ay, [](vcp p) -> double& { return p.r_a.y; });
    store_firsts(v0, v1, r.r_bx, [](vcp p) -> double& { return p.r_b.x; });
    store_firsts(v0, v1, r.r_by, [](vcp p) -> double& { return p.r_b.y; });
    const lanes m = pack(v0.inv_mass_a, v1.inv_mass_a) + pack(v0.inv_mass_b, v1.inv_mass_b);
    const point_masses k =
        masses_of(r, nx, ny, m, pack(v0.inv_i_a, v1.inv_i_a), pack(v0.inv_i_b, v1.inv_i_b));
    store_firsts(v0, v1, k.normal_mass, [](vcp p) -> double& { return p.normal_mass; });
    store_firsts(v0, v1, k.tangent_mass, [](vcp p) -> double& { return p.tangent_mass; });
    const Tb2Velocity* vel = cs.velocities;
    const lanes bias =
        restitution_bias(r, nx, ny, both(s0, s1, [vel](src s) { return vel[s.index_a].v.x; }),
                         both(s0, s1, [vel](src s) { return vel[s.index_a].v.y; }),
                         both(s0, s1, [vel](src s) { return vel[s.index_a].w; }),
                         both(s0, s1, [vel](src s) { return vel[s.index_b].v.x; }),
                         both(s0, s1, [vel](src s) { return vel[s.index_b].v.y; }),
                         both(s0, s1, [vel](src s) { return vel[s.index_b].w; }),
                         both(s0, s1, [](src s) { return -s.c->restitution; }));
    store_firsts(v0, v1, bias, [](vcp p) -> double& { return p.velocity_bias; });
}

// Whether a manifold takes the circle pair fill: one point, circles.
inline bool lone_circle(const Tb2Manifold& m) {
    return m.type == e_manifold_circles && m.point_count == 1;
}
#endif

// Applies the carried-over impulses of one constraint to its bodies' velocities.
void warm_start_constraint(Tb2Velocity* velocities, const velocity_constraint& vc) {
    constraint_velocities c{vc, velocities[vc.index_a], velocities[vc.index_b]};
    const vec2 tangent = b2cross(vc.normal, 1.0);
    for (int32_t j = 0; j < vc.point_count; ++j) {
        const velocity_constraint_point& p = vc.points[j];
        const vec2 P = p.normal_impulse * vc.normal + p.tangent_impulse * tangent;
        c.apply(p, P.x, P.y);
    }
    c.store();
}

// Puts constraint i, whose point count is final, into the pairs (see cont_solver_rec::pairs),
// after the constraints before it: it joins the first pair with room among the few after the
// latest pair of either of its bodies, or opens a new pair at the end. A pair has room while
// it holds one constraint of the same point count (pair_room, 0 when full), so that the two
// take the same steps side by side. A pair's fields are copied as soon as it is full.
void place_constraint(cont_solver_rec& cs, int32_t i) {
    constexpr int32_t search = 8; // pairs looked at before a new one is opened
    const velocity_constraint& vc = cs.velocity_constraints[size_t(i)];
    int32_t& pair_a = cs.body_pair[size_t(vc.index_a)];
    int32_t& pair_b = cs.body_pair[size_t(vc.index_b)];
    const int32_t first = std::max(pair_a, pair_b) + 1;
    const int32_t last = std::min(cs.pair_count, first + search);
    int32_t k = first;
    while (k < last && cs.pair_room[size_t(k)] != vc.point_count) ++k;
    if (k < last) {
        solve_pair& pair = cs.pairs[size_t(k)];
        pair.second = i;
        cs.pair_room[size_t(k)] = 0;
        load_velocity_pair(cs.paired[size_t(k)], cs.velocity_constraints[size_t(pair.first)],
                           cs.velocity_constraints[size_t(i)]);
    } else {
        k = cs.pair_count++;
        cs.pairs[size_t(k)] = solve_pair{i, -1};
        cs.pair_room[size_t(k)] = vc.point_count;
    }
    pair_a = k;
    pair_b = k;
}

// Fills position and velocity constraint i, a face manifold's points side by side.
[[gnu::always_inline]] inline void fill_constraint(cont_solver_rec& cs, int32_t i) {
    const constraint_source s = source_of(cs, i);
    fill_position_constraint(cs, i, s);
    const rot_rec qA = s.ba->xf.q, qB = s.bb->xf.q;
#if defined(__SSE2__)
    const Tb2Manifold& manifold = s.c->manifold;
    if (manifold.type != e_manifold_circles && manifold.point_count >= 1 &&
        manifold.point_count <= 2) {
        if (manifold.type == e_manifold_faceA)
            fill_face_constraint<true>(cs, i, s, qA, qB, cs.velocities);
        else
            fill_face_constraint<false>(cs, i, s, qA, qB, cs.velocities);
        return;
    }
#endif
    fill_velocity_constraint(cs, i, s, qA, qB, cs.velocities);
}

// Fills constraints i and i + 1 when both are one-point circle manifolds (side by side in
// lanes), else constraint i alone; returns how many were filled.
[[gnu::always_inline]] inline int32_t fill_constraints(cont_solver_rec& cs, int32_t i,
                                                       int32_t count) {
#if defined(__SSE2__)
    if (i + 1 < count && lone_circle(cs.contacts[i]->manifold) &&
        lone_circle(cs.contacts[i + 1]->manifold)) {
        const constraint_source s0 = source_of(cs, i), s1 = source_of(cs, i + 1);
        fill_position_constraint(cs, i, s0);
        fill_position_constraint(cs, i + 1, s1);
        fill_circle_pair(cs, i, s0, s1);
        return 2;
    }
#endif
    fill_constraint(cs, i);
    return 1;
}

// Empties the pairs for cs.count constraints on body_count island bodies.
void begin_pairs(cont_solver_rec& cs, int32_t body_count) {
    cs.pairs_current = true;
    // Grown, never shrunk: every entry in use is written before it is read.
    grow_scratch(cs.pairs, size_t(cs.count));
    grow_scratch(cs.pair_room, size_t(cs.count));
    grow_scratch(cs.paired, size_t(cs.count));
    grow_scratch(cs.body_pair, size_t(body_count));
    std::fill_n(cs.body_pair.begin(), body_count, -1);
    cs.pair_count = 0;
}

// Puts the constraints into pairs in island order (see place_constraint).
void pair_constraints(cont_solver_rec& cs) {
    int32_t bodies = 0;
    for (int32_t i = 0; i < cs.count; ++i) {
        const velocity_constraint& vc = cs.velocity_constraints[size_t(i)];
        bodies = std::max(bodies, std::max(vc.index_a, vc.index_b) + 1);
    }
    begin_pairs(cs, bodies);
    for (int32_t i = 0; i < cs.count; ++i) place_constraint(cs, i);
}

// The smallest separation of one pass, folded in island order (constraint by constraint,
// point by point) whatever order the pass took.
double smallest_separation(const cont_solver_rec& cs) {
    double min_separation = 0.0;
    for (int32_t i = 0; i < cs.count; ++i) {
        const int32_t points = cs.position_constraints[size_t(i)].point_count;
        for (int32_t j = 0; j < points; ++j)
            min_separation = min2(min_separation, cs.separations[2 * size_t(i) + size_t(j)]);
    }
    return min_separation;
}

// One pass of position correction in island order; a body moves only when movable(island
// index) is true.
template <class movable_fn>
double solve_positions(cont_solver_rec& cs, double factor, movable_fn movable) {
    for (int32_t i = 0; i < cs.count; ++i) {
        const position_constraint& pc = cs.position_constraints[size_t(i)];
        solve_position_constraint(pc, cs.positions, factor, movable(pc.index_a),
                                  movable(pc.index_b), &cs.separations[2 * size_t(i)]);
    }
    return smallest_separation(cs);
}

// One pass of position correction with every body movable, in the order of the velocity
// pairs: matching constraints of a pair side by side, the others one after the other.
double solve_positions_in_pairs(cont_solver_rec& cs, double factor) {
    solve_position_pairs(cs.pairs.data(), cs.pair_count, cs.position_constraints.data(),
                         cs.positions, factor, cs.separations.data());
    return smallest_separation(cs);
}
} // namespace

namespace {
// Takes the step, arrays and contacts and makes room for count constraints.
void begin_constraints(cont_solver_rec& cs, const Tb2TimeStep& step, Tb2Position* positions,
                       Tb2Velocity* velocities, contact_rec** contacts, int32_t count,
                       const int32_t* body_indices) {
    cs.step = step;
    cs.body_indices = body_indices;
    cs.positions = positions;
    cs.velocities = velocities;
    cs.contacts = contacts;
    cs.count = count;
    cs.pairs_current = false;
    if (cs.velocity_constraints.size() < size_t(count)) {
        const size_t grown = std::max(size_t(count), 2 * cs.velocity_constraints.size());
        cs.velocity_constraints.resize(grown);
        cs.position_constraints.resize(grown);
        cs.separations.resize(2 * grown);
    }
}
} // namespace

void cs_initialize(cont_solver_rec& cs, const Tb2TimeStep& step, Tb2Position* positions,
                   Tb2Velocity* velocities, contact_rec** contacts, int32_t count,
                   const int32_t* body_indices) {
    begin_constraints(cs, step, positions, velocities, contacts, count, body_indices);
    for (int32_t i = 0; i < count; ++i) fill_position_constraint(cs, i, source_of(cs, i));
}

void cs_initializevelocityconstraints(cont_solver_rec& cs) {
    for (int32_t i = 0; i < cs.count; ++i) {
        const constraint_source s = source_of(cs, i);
        const rot_rec qA = memo_rotation(cs.positions[s.index_a].a);
        const rot_rec qB = memo_rotation(cs.positions[s.index_b].a);
        fill_velocity_constraint(cs, i, s, qA, qB, cs.velocities);
    }
    pair_constraints(cs); // after the point counts are final
}

void cs_initializeall(cont_solver_rec& cs, const Tb2TimeStep& step, Tb2Position* positions,
                      Tb2Velocity* velocities, contact_rec** contacts, int32_t count,
                      const int32_t* body_indices) {
    begin_constraints(cs, step, positions, velocities, contacts, count, body_indices);
    for (int32_t i = 0; i < count; ++i) {
        const constraint_source s = source_of(cs, i);
        fill_position_constraint(cs, i, s);
        fill_velocity_constraint(cs, i, s, s.ba->xf.q, s.bb->xf.q, cs.velocities);
    }
    pair_constraints(cs); // after the point counts are final
}

void cs_initializeandwarmstart(cont_solver_rec& cs, const Tb2TimeStep& step, Tb2Position* positions,
                               Tb2Velocity* velocities, int32_t body_count, contact_rec** contacts,
                               int32_t count, const int32_t* body_indices) {
    begin_constraints(cs, step, positions, velocities, contacts, count, body_indices);
    begin_pairs(cs, body_count);
    for (int32_t i = 0; i < count;) i += fill_constraints(cs, i, count);
    // The fill takes the relative speeds before any warm start: the warm start follows.
    for (int32_t i = 0; i < count; ++i) {
        if (step.warm_starting)
            warm_start_constraint(velocities, cs.velocity_constraints[size_t(i)]);
        place_constraint(cs, i);
    }
}

void cs_warmstart(cont_solver_rec& cs) {
    for (int32_t i = 0; i < cs.count; ++i)
        warm_start_constraint(cs.velocities, cs.velocity_constraints[size_t(i)]);
}

void cs_solvevelocityconstraints(cont_solver_rec& cs) {
    Tb2Velocity* const velocities = cs.velocities;
    for (int32_t k = 0; k < cs.pair_count; ++k) {
        const solve_pair pair = cs.pairs[size_t(k)];
        if (pair.second < 0)
            solve_velocity_constraint(cs.velocity_constraints[size_t(pair.first)], velocities);
        else
            solve_velocity_pair(cs.paired[size_t(k)], velocities);
    }
}

void cs_storeimpulses(cont_solver_rec& cs) {
    for (int32_t i = 0; i < cs.count; ++i) {
        const velocity_constraint& vc = cs.velocity_constraints[size_t(i)];
        Tb2Manifold& manifold = cs.contacts[i]->manifold;
        for (int32_t j = 0; j < vc.point_count; ++j) {
            manifold.points[size_t(j)].normal_impulse = vc.points[j].normal_impulse;
            manifold.points[size_t(j)].tangent_impulse = vc.points[j].tangent_impulse;
        }
    }
}

bool cs_solvepositionconstraints(cont_solver_rec& cs) {
    const double min_separation =
        cs.pairs_current ? solve_positions_in_pairs(cs, baumgarte)
                         : solve_positions(cs, baumgarte, [](int32_t) { return true; });
    return min_separation >= position_tolerance;
}

bool cs_solvetoipositionconstraints(cont_solver_rec& cs, int32_t toi_index_a, int32_t toi_index_b) {
    const double min_separation = solve_positions(cs, toi_baumgarte, [=](int32_t index) {
        return index == toi_index_a || index == toi_index_b;
    });
    return min_separation >= toi_position_tolerance;
}

void cs_destroy(cont_solver_rec& cs) {
    cs.position_constraints = std::vector<position_constraint>{};
    cs.velocity_constraints = std::vector<velocity_constraint>{};
    cs.pairs = std::vector<solve_pair>{};
    cs.paired = std::vector<velocity_pair>{};
    cs.separations = std::vector<double>{};
    cs.body_pair = std::vector<int32_t>{};
    cs.pair_room = std::vector<int32_t>{};
    cs.pair_count = 0;
    cs.count = 0;
}
