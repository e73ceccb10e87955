// The sequential-impulse contact solver. Constraint arrays grow to the largest island seen
// and keep their storage, so steady stepping allocates nothing. Positions and velocities are
// read into locals per constraint and written back once per constraint. The passes visit the
// constraints slot by slot (two constraints on disjoint bodies side by side), which gives the
// results of the original order.
#include "physics/p2d_contact_solver.h"

#include "physics/p2d_body.h"
#include "physics/p2d_fixture.h"
#include "physics/p2d_rotation.h"
#include "physics/p2d_shape.h"

#include <algorithm>
#include <cstring>

using namespace p2d_ops;

cont_solver_rec contact_solver{};

transform_rec resting_transform(vec2 c, double a, vec2 local_center);

namespace {
constexpr double velocity_threshold = 1.0;         // m/s: restitution only when faster
constexpr double max_condition_number = 1000.0;    // block solver limit on k_block
constexpr double baumgarte = 0.2;                  // position correction per iteration
constexpr double toi_baumgarte = 0.75;             // position correction in TOI sub-steps
constexpr double max_linear_correction = 0.2;      // metres per point and iteration
constexpr double position_tolerance = -0.015;      // -3 slops
constexpr double toi_position_tolerance = -0.0075; // -1.5 slops

// Inline forms of the rotation, transform and cross products of the solver's inner loops;
// the same formulas as b2mul, b2cross and b2middlepoint.
inline vec2 rotate(const rot_rec& q, vec2 v) {
    return vec2{q.c * v.x - q.s * v.y, q.s * v.x + q.c * v.y};
}
inline vec2 apply(const transform_rec& xf, vec2 v) { return rotate(xf.q, v) + xf.p; }
inline vec2 cross_sv(double s, vec2 v) { return vec2{-s * v.y, s * v.x}; }
inline vec2 cross_vs(vec2 v, double s) { return vec2{s * v.y, -s * v.x}; }
inline vec2 midpoint(vec2 a, vec2 b) { return vec2{(a.x + b.x) * 0.5, (a.y + b.y) * 0.5}; }

// The body transform from a centre of mass, an angle and the local centre.
inline transform_rec body_transform(vec2 c, double a, vec2 local_center) {
    return memo_body_transform(c, a, local_center);
}

inline bool at_origin(vec2 v) { return v.x == 0.0 && v.y == 0.0; }

// Fills both constraints of contact i. Every field that a solver pass reads is written here
// or by init_velocity_constraint, so the records are not cleared first.
void fill_constraints(cont_solver_rec& cs, int32_t i) {
    const contact_rec* c = cs.contacts[i];
    const fixture_rec* fa = c->fixture_a;
    const fixture_rec* fb = c->fixture_b;
    const body_rec* ba = fa->body;
    const body_rec* bb = fb->body;
    const Tb2Manifold& manifold = c->manifold;
    velocity_constraint& vc = cs.velocity_constraints[size_t(i)];
    vc.friction = c->friction;
    vc.restitution = c->restitution;
    vc.tangent_speed = c->tangent_speed;
    vc.index_a = ba->island_index;
    vc.index_b = bb->island_index;
    vc.inv_mass_a = ba->inv_mass;
    vc.inv_mass_b = bb->inv_mass;
    vc.inv_i_a = ba->inv_inertia;
    vc.inv_i_b = bb->inv_inertia;
    vc.contact_index = i;
    vc.point_count = manifold.point_count;
    position_constraint& pc = cs.position_constraints[size_t(i)];
    pc.index_a = ba->island_index;
    pc.index_b = bb->island_index;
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
    pc.radius_a = fa->shape->radius;
    pc.radius_b = fb->shape->radius;
    const bool warm = cs.step.warm_starting;
    bool points_at_origin = true;
    for (int32_t j = 0; j < manifold.point_count; ++j) {
        const Tb2ManifoldPoint& mp = manifold.points[size_t(j)];
        velocity_constraint_point& vcp = vc.points[j];
        vcp.normal_impulse = warm ? cs.step.dt_ratio * mp.normal_impulse : 0.0;
        vcp.tangent_impulse = warm ? cs.step.dt_ratio * mp.tangent_impulse : 0.0;
        pc.local_points[j] = mp.local_point;
        points_at_origin = points_at_origin && at_origin(mp.local_point);
    }
    const bool circles = manifold.type == e_manifold_circles;
    pc.rotation_unused_a = at_origin(pc.local_center_a) &&
                           (circles ? at_origin(manifold.local_point)
                                    : manifold.type == e_manifold_faceB && points_at_origin);
    pc.rotation_unused_b =
        at_origin(pc.local_center_b) &&
        (circles ? manifold.point_count > 0 && at_origin(manifold.points[0].local_point)
                 : manifold.type == e_manifold_faceA && points_at_origin);
}

// The world normal and points of a constraint's manifold (the manifold's local data is
// copied in the position constraint); the formulas of initialize(world_manifold_rec&, ...).
inline void world_manifold(world_manifold_rec& wm, const position_constraint& pc,
                           const transform_rec& xfA, const transform_rec& xfB) {
    if (pc.point_count == 0) return;
    const int32_t count = pc.point_count > 2 ? 2 : pc.point_count;
    const double radiusA = pc.radius_a, radiusB = pc.radius_b;
    switch (pc.type) {
    case e_manifold_circles: {
        wm.normal = vec2{1.0, 0.0};
        const vec2 pA = apply(xfA, pc.local_point);
        const vec2 pB = apply(xfB, pc.local_points[0]);
        const vec2 d = pA - pB;
        if (dot(d, d) > b2_epsilon_sq) wm.normal = nrvec(pB - pA);
        const vec2 cA = pA + radiusA * wm.normal;
        const vec2 cB = pB - radiusB * wm.normal;
        wm.points[0] = midpoint(cA, cB);
        break;
    }
    case e_manifold_faceA: {
        wm.normal = rotate(xfA.q, pc.local_normal);
        const vec2 plane = apply(xfA, pc.local_point);
        for (int32_t i = 0; i < count; ++i) {
            const vec2 clip = apply(xfB, pc.local_points[i]);
            const vec2 cA = clip + (radiusA - dot(clip - plane, wm.normal)) * wm.normal;
            const vec2 cB = clip - radiusB * wm.normal;
            wm.points[size_t(i)] = midpoint(cA, cB);
        }
        break;
    }
    case e_manifold_faceB: {
        wm.normal = rotate(xfB.q, pc.local_normal);
        const vec2 plane = apply(xfB, pc.local_point);
        for (int32_t i = 0; i < count; ++i) {
            const vec2 clip = apply(xfA, pc.local_points[i]);
            const vec2 cB = clip + (radiusB - dot(clip - plane, wm.normal)) * wm.normal;
            const vec2 cA = clip - radiusA * wm.normal;
            wm.points[size_t(i)] = midpoint(cA, cB);
        }
        wm.normal = -wm.normal;
        break;
    }
    }
}

// The transform of island body index at its current position, built once per velocity
// initialisation (a body's local centre is the same in all its constraints).
inline const transform_rec& island_transform(cont_solver_rec& cs, int32_t index,
                                             vec2 local_center) {
    transform_rec& xf = cs.body_xf[size_t(index)];
    if (cs.body_xf_built[size_t(index)] != 0) return xf;
    const Tb2Position& pos = cs.positions[index];
    xf = body_transform(pos.c, pos.a, local_center);
    cs.body_xf_built[size_t(index)] = 1;
    return xf;
}

void init_velocity_constraint(cont_solver_rec& cs, velocity_constraint& vc,
                              const position_constraint& pc) {
    const double mA = vc.inv_mass_a, mB = vc.inv_mass_b;
    const double iA = vc.inv_i_a, iB = vc.inv_i_b;
    const Tb2Position& posA = cs.positions[vc.index_a];
    const Tb2Position& posB = cs.positions[vc.index_b];
    const Tb2Velocity& velA = cs.velocities[vc.index_a];
    const Tb2Velocity& velB = cs.velocities[vc.index_b];
    const vec2 cA = posA.c, cB = posB.c;
    const vec2 vA = velA.v, vB = velB.v;
    const double wA = velA.w, wB = velB.w;
    const transform_rec& xfA = island_transform(cs, vc.index_a, pc.local_center_a);
    const transform_rec& xfB = island_transform(cs, vc.index_b, pc.local_center_b);
    world_manifold_rec wm{};
    world_manifold(wm, pc, xfA, xfB);
    vc.normal = wm.normal;
    const vec2 tangent = cross_vs(vc.normal, 1.0);
    vc.tangent = tangent;
    for (int32_t j = 0; j < vc.point_count; ++j) {
        velocity_constraint_point& vcp = vc.points[j];
        vcp.r_a = wm.points[size_t(j)] - cA;
        vcp.r_b = wm.points[size_t(j)] - cB;
        const double rnA = cross(vcp.r_a, vc.normal);
        const double rnB = cross(vcp.r_b, vc.normal);
        const double k_normal = mA + mB + iA * rnA * rnA + iB * rnB * rnB;
        vcp.normal_mass = k_normal > 0.0 ? 1.0 / k_normal : 0.0;
        vcp.neg_normal_mass = -vcp.normal_mass;
        const double rtA = cross(vcp.r_a, tangent);
        const double rtB = cross(vcp.r_b, tangent);
        const double k_tangent = mA + mB + iA * rtA * rtA + iB * rtB * rtB;
        vcp.tangent_mass = k_tangent > 0.0 ? 1.0 / k_tangent : 0.0;
        vcp.neg_tangent_mass = -vcp.tangent_mass;
        vcp.velocity_bias = 0.0;
        const double v_rel =
            dot(vc.normal, vB + cross_sv(wB, vcp.r_b) - vA - cross_sv(wA, vcp.r_a));
        if (v_rel < -velocity_threshold) vcp.velocity_bias = -vc.restitution * v_rel;
    }
    if (vc.point_count != 2) return;
    const velocity_constraint_point& p1 = vc.points[0];
    const velocity_constraint_point& p2 = vc.points[1];
    const double rn1A = cross(p1.r_a, vc.normal), rn1B = cross(p1.r_b, vc.normal);
    const double rn2A = cross(p2.r_a, vc.normal), rn2B = cross(p2.r_b, vc.normal);
    const double k11 = mA + mB + iA * rn1A * rn1A + iB * rn1B * rn1B;
    const double k22 = mA + mB + iA * rn2A * rn2A + iB * rn2B * rn2B;
    const double k12 = mA + mB + iA * rn1A * rn2A + iB * rn1B * rn2B;
    if (k11 * k11 < max_condition_number * (k11 * k22 - k12 * k12)) {
        vc.k_block.col1 = vec2{k11, k12};
        vc.k_block.col2 = vec2{k12, k22};
        // The inverse as getinverse forms it; a zero determinant gives zero.
        const double det = k11 * k22 - k12 * k12;
        const double f = det != 0.0 ? 1.0 / det : 0.0;
        vc.normal_mass.col1 = vec2{f * k22, -f * k12};
        vc.normal_mass.col2 = vec2{-f * k12, f * k11};
    } else {
        vc.point_count = 1;
    }
}

// A constraint and the velocities of its two bodies, loaded once and stored once. The
// arithmetic is that of the vector forms, term by term.
struct constraint_velocities {
    velocity_constraint& vc;
    Tb2Velocity& vel_a;
    Tb2Velocity& vel_b;
    double vax, vay, wa;
    double vbx, vby, wb;

    constraint_velocities(velocity_constraint& c, Tb2Velocity& a, Tb2Velocity& b)
        : vc(c), vel_a(a), vel_b(b), vax(a.v.x), vay(a.v.y), wa(a.w), vbx(b.v.x), vby(b.v.y),
          wb(b.w) {}
    void store() {
        vel_a.v.x = vax;
        vel_a.v.y = vay;
        vel_a.w = wa;
        vel_b.v.x = vbx;
        vel_b.v.y = vby;
        vel_b.w = wb;
    }
    // Velocity of B relative to A at the contact point: vB + wB x rB - vA - wA x rA.
    void relative(const velocity_constraint_point& p, double& dvx, double& dvy) const {
        dvx = vbx - wb * p.r_b.y - vax + wa * p.r_a.y;
        dvy = vby + wb * p.r_b.x - vay - wa * p.r_a.x;
    }
    // Applies the impulse (px, py) at the point's offsets.
    void apply(const velocity_constraint_point& p, double px, double py) {
        vax -= vc.inv_mass_a * px;
        vay -= vc.inv_mass_a * py;
        wa -= vc.inv_i_a * (p.r_a.x * py - p.r_a.y * px);
        vbx += vc.inv_mass_b * px;
        vby += vc.inv_mass_b * py;
        wb += vc.inv_i_b * (p.r_b.x * py - p.r_b.y * px);
    }
};

// The friction impulse change at point p, clamped by the normal impulse; stores the new
// accumulated impulse.
inline double friction_change(const constraint_velocities& c, velocity_constraint_point& p) {
    const velocity_constraint& vc = c.vc;
    double dvx = 0.0, dvy = 0.0;
    c.relative(p, dvx, dvy);
    const double vt = dvx * vc.normal.y - dvy * vc.normal.x - vc.tangent_speed;
    const double lambda = p.neg_tangent_mass * vt;
    const double max_friction = vc.friction * p.normal_impulse;
    const double old_impulse = p.tangent_impulse;
    const double new_impulse = fclamp(old_impulse + lambda, -max_friction, max_friction);
    p.tangent_impulse = new_impulse;
    return new_impulse - old_impulse;
}

// Applies a friction impulse change along the tangent normal x 1 = (normal.y, -normal.x).
inline void apply_friction(constraint_velocities& c, const velocity_constraint_point& p,
                           double lambda) {
    c.apply(p, lambda * c.vc.tangent.x, lambda * c.vc.tangent.y);
}

// Non-penetration of a one-point constraint.
inline void solve_normal_point(constraint_velocities& c) {
    velocity_constraint& vc = c.vc;
    velocity_constraint_point& p = vc.points[0];
    double dvx = 0.0, dvy = 0.0;
    c.relative(p, dvx, dvy);
    const double vn = dvx * vc.normal.x + dvy * vc.normal.y;
    const double lambda = p.neg_normal_mass * (vn - p.velocity_bias);
    const double old_impulse = p.normal_impulse;
    const double new_impulse = max2(old_impulse + lambda, 0.0);
    const double applied = new_impulse - old_impulse;
    p.normal_impulse = new_impulse;
    c.apply(p, applied * vc.normal.x, applied * vc.normal.y);
}

// The block solver's right-hand side b = vn - bias - K * a for the current impulses a.
inline void block_rhs(const constraint_velocities& c, double& bx, double& by) {
    const velocity_constraint& vc = c.vc;
    const velocity_constraint_point& p1 = vc.points[0];
    const velocity_constraint_point& p2 = vc.points[1];
    double dv1x = 0.0, dv1y = 0.0, dv2x = 0.0, dv2y = 0.0;
    c.relative(p1, dv1x, dv1y);
    c.relative(p2, dv2x, dv2y);
    const double vn1 = dv1x * vc.normal.x + dv1y * vc.normal.y;
    const double vn2 = dv2x * vc.normal.x + dv2y * vc.normal.y;
    const double a1 = p1.normal_impulse, a2 = p2.normal_impulse;
    const mat2& K = vc.k_block;
    bx = vn1 - p1.velocity_bias - (K.col1.x * a1 + K.col2.x * a2);
    by = vn2 - p2.velocity_bias - (K.col1.y * a1 + K.col2.y * a2);
}

// The first of the four complementarity cases that holds; false when none does.
inline bool block_solution(const velocity_constraint& vc, double bx, double by, double& x1,
                           double& x2) {
    const mat2& M = vc.normal_mass;
    x1 = -(M.col1.x * bx + M.col2.x * by);
    x2 = -(M.col1.y * bx + M.col2.y * by);
    if (x1 >= 0.0 && x2 >= 0.0) return true;
    x1 = vc.points[0].neg_normal_mass * bx;
    x2 = 0.0;
    if (x1 >= 0.0 && vc.k_block.col1.y * x1 + by >= 0.0) return true;
    x1 = 0.0;
    x2 = vc.points[1].neg_normal_mass * by;
    if (x2 >= 0.0 && vc.k_block.col2.x * x2 + bx >= 0.0) return true;
    x2 = 0.0;
    return bx >= 0.0 && by >= 0.0;
}

// Applies the change from the current impulses to (x1, x2) and stores them.
inline void block_apply(constraint_velocities& c, double x1, double x2) {
    velocity_constraint& vc = c.vc;
    velocity_constraint_point& p1 = vc.points[0];
    velocity_constraint_point& p2 = vc.points[1];
    const double d1 = x1 - p1.normal_impulse, d2 = x2 - p2.normal_impulse;
    const double P1x = d1 * vc.normal.x, P1y = d1 * vc.normal.y;
    const double P2x = d2 * vc.normal.x, P2y = d2 * vc.normal.y;
    const double Px = P1x + P2x, Py = P1y + P2y;
    c.vax -= vc.inv_mass_a * Px;
    c.vay -= vc.inv_mass_a * Py;
    c.wa -= vc.inv_i_a * ((p1.r_a.x * P1y - p1.r_a.y * P1x) + (p2.r_a.x * P2y - p2.r_a.y * P2x));
    c.vbx += vc.inv_mass_b * Px;
    c.vby += vc.inv_mass_b * Py;
    c.wb += vc.inv_i_b * ((p1.r_b.x * P1y - p1.r_b.y * P1x) + (p2.r_b.x * P2y - p2.r_b.y * P2x));
    p1.normal_impulse = x1;
    p2.normal_impulse = x2;
}

// One velocity iteration of a constraint alone: friction at each point, then the normal
// impulses (the block solver for two points).
inline void solve_constraint(constraint_velocities& c) {
    velocity_constraint& vc = c.vc;
    for (int32_t j = 0; j < vc.point_count; ++j)
        apply_friction(c, vc.points[j], friction_change(c, vc.points[j]));
    if (vc.point_count == 1) {
        solve_normal_point(c);
        return;
    }
    double bx = 0.0, by = 0.0, x1 = 0.0, x2 = 0.0;
    block_rhs(c, bx, by);
    if (block_solution(vc, bx, by, x1, x2)) block_apply(c, x1, x2);
}

// World normal, point and separation of point index of a position constraint: for a face
// manifold the reference face belongs to A (face A) or B (face B) and the normal always
// points from A to B.
void psm_circles(position_solver_manifold& psm, const position_constraint& pc,
                 const transform_rec& xfA, const transform_rec& xfB) {
    const vec2 pointA = apply(xfA, pc.local_point);
    const vec2 pointB = apply(xfB, pc.local_points[0]);
    psm.normal = nrvec(pointB - pointA);
    psm.point = midpoint(pointA, pointB);
    psm.separation = dot(pointB - pointA, psm.normal) - pc.radius_a - pc.radius_b;
}

inline void psm_faces(position_solver_manifold& psm, const position_constraint& pc,
                      const transform_rec& xfA, const transform_rec& xfB, int32_t index) {
    const bool face_a = pc.type == e_manifold_faceA;
    const transform_rec& xf_ref = face_a ? xfA : xfB;
    const transform_rec& xf_inc = face_a ? xfB : xfA;
    const vec2 normal = rotate(xf_ref.q, pc.local_normal);
    const vec2 plane_point = apply(xf_ref, pc.local_point);
    const vec2 clip_point = apply(xf_inc, pc.local_points[index]);
    psm.separation = dot(clip_point - plane_point, normal) - pc.radius_a - pc.radius_b;
    psm.point = clip_point;
    psm.normal = face_a ? normal : -normal;
}

inline void psm_compute(position_solver_manifold& psm, const position_constraint& pc,
                        const transform_rec& xfA, const transform_rec& xfB, int32_t index) {
    if (pc.type == e_manifold_circles)
        psm_circles(psm, pc, xfA, xfB);
    else
        psm_faces(psm, pc, xfA, xfB, index);
}

// Sizes v to n entries, growing its storage geometrically and never shrinking it.
template <class T> void size_scratch(std::vector<T>& v, size_t n) {
    if (n > v.capacity()) v.reserve(n > 2 * v.capacity() ? n : 2 * v.capacity());
    v.resize(n);
}

// The first slot at or after s with room for a constraint (path halving over next_open).
int32_t open_slot(cont_solver_rec& cs, int32_t s) {
    while (cs.next_open[size_t(s)] != s) {
        const int32_t next = cs.next_open[size_t(cs.next_open[size_t(s)])];
        cs.next_open[size_t(s)] = next;
        s = next;
    }
    return s;
}

// Puts the constraints into slots of at most two (see cont_solver_rec::slots).
void schedule(cont_solver_rec& cs) {
    const size_t n = size_t(cs.count);
    int32_t bodies = 0;
    for (size_t i = 0; i < n; ++i) {
        const velocity_constraint& vc = cs.velocity_constraints[i];
        bodies = std::max(bodies, std::max(vc.index_a, vc.index_b) + 1);
    }
    cs.body_count = bodies;
    size_scratch(cs.body_slot, size_t(bodies));
    std::fill(cs.body_slot.begin(), cs.body_slot.end(), -1);
    size_scratch(cs.slots, n);
    std::fill(cs.slots.begin(), cs.slots.end(), solve_slot{-1, -1});
    size_scratch(cs.next_open, n + 1);
    for (size_t s = 0; s <= n; ++s) cs.next_open[s] = int32_t(s);
    size_scratch(cs.order, n);
    cs.slot_count = 0;
    for (size_t i = 0; i < n; ++i) {
        const velocity_constraint& vc = cs.velocity_constraints[i];
        int32_t& slot_a = cs.body_slot[size_t(vc.index_a)];
        int32_t& slot_b = cs.body_slot[size_t(vc.index_b)];
        const int32_t s = open_slot(cs, std::max(slot_a, slot_b) + 1);
        solve_slot& slot = cs.slots[size_t(s)];
        if (slot.first < 0) {
            slot.first = int32_t(i);
        } else {
            slot.second = int32_t(i);
            cs.next_open[size_t(s)] = s + 1;
        }
        slot_a = s;
        slot_b = s;
        cs.slot_count = std::max(cs.slot_count, s + 1);
    }
    size_t k = 0;
    for (int32_t s = 0; s < cs.slot_count; ++s) {
        const solve_slot& slot = cs.slots[size_t(s)];
        cs.order[k++] = slot.first;
        if (slot.second >= 0) cs.order[k++] = slot.second;
    }
}

inline bool same_bits(vec2 c, double a, const double key[3]) {
    const double now[3] = {c.x, c.y, a};
    return std::memcmp(now, key, sizeof now) == 0;
}

// One body of a position constraint: its centre and angle while the constraint is solved,
// and the transform last built from them.
struct pass_body {
    vec2 c{};
    double a{};
    double m{}; // inverse mass, 0 when the body must not move
    double i{}; // inverse inertia, 0 when the body must not move
    vec2 local_center{};
    bool rotation_unused{}; // see position_constraint::rotation_unused_a
    transform_rec xf{};
    double key[3]{}; // centre and angle of xf

    pass_body() = default;
    pass_body(const Tb2Position& p, double inv_mass, double inv_i, vec2 lc, bool unused)
        : c(p.c), a(p.a), m(inv_mass), i(inv_i), local_center(lc), rotation_unused(unused) {}
    void store(Tb2Position& p) const { p = Tb2Position{c, a}; }
    // The transform at the current centre and angle. A body that the pass moves has a new
    // angle at almost every point, so its rotation is evaluated directly; the others go
    // through the memo. Both give the bits of setangle. When only local points at the
    // origin are placed, they land on the centre exactly for any finite rotation, so the
    // identity stands in for it.
    void build() {
        if (rotation_unused && c.x != 0.0 && c.y != 0.0 && a - a == 0.0) {
            xf = transform_rec{c, rot_rec{0.0, 1.0}};
        } else if (m != 0.0 || i != 0.0) {
            xf.q = quick_rotation(a);
            xf.p = vec2{c.x - (xf.q.c * local_center.x - xf.q.s * local_center.y),
                        c.y - (xf.q.s * local_center.x + xf.q.c * local_center.y)};
        } else {
            xf = resting_transform(c, a, local_center);
        }
        key[0] = c.x;
        key[1] = c.y;
        key[2] = a;
    }
    // Rebuilds the transform when the centre or angle changed, bit for bit.
    void refresh() {
        if (!same_bits(c, a, key)) build();
    }
};

// Moves the bodies of a position constraint apart along the point's normal.
inline void apply_position_correction(const position_solver_manifold& psm, pass_body& A,
                                      pass_body& B, double factor) {
    const vec2 rA = psm.point - A.c;
    const vec2 rB = psm.point - B.c;
    const double C =
        fclamp(factor * (psm.separation + b2_linear_slop), -max_linear_correction, 0.0);
    const double rnA = cross(rA, psm.normal);
    const double rnB = cross(rB, psm.normal);
    const double K = A.m + B.m + A.i * rnA * rnA + B.i * rnB * rnB;
    const double impulse = K > 0.0 ? -C / K : 0.0;
    const vec2 P = impulse * psm.normal;
    A.c -= A.m * P;
    A.a -= A.i * cross(rA, P);
    B.c += B.m * P;
    B.a += B.i * cross(rB, P);
}

// One pass of position correction. factor is the Baumgarte factor; a body moves only when
// movable(island index) is true. The constraints of a slot are solved side by side, their
// transforms built together before each point.
template <class movable_fn>
double solve_positions(cont_solver_rec& cs, double factor, movable_fn movable) {
    double min_separation = 0.0;
    bool unordered = false; // a NaN separation makes the minimum depend on the order
    auto record = [&](int32_t i, int32_t j, double separation) {
        min_separation = min2(min_separation, separation);
        unordered = unordered || separation != separation;
        cs.separations[2 * size_t(i) + size_t(j)] = separation;
    };
    // The bodies of constraint pc as the pass sees them (fixed unless movable).
    auto bodies_of = [&](const position_constraint& pc, pass_body& A, pass_body& B) {
        const bool move_a = movable(pc.index_a), move_b = movable(pc.index_b);
        A = pass_body(cs.positions[pc.index_a], move_a ? pc.inv_mass_a : 0.0,
                      move_a ? pc.inv_i_a : 0.0, pc.local_center_a, pc.rotation_unused_a);
        B = pass_body(cs.positions[pc.index_b], move_b ? pc.inv_mass_b : 0.0,
                      move_b ? pc.inv_i_b : 0.0, pc.local_center_b, pc.rotation_unused_b);
    };
    for (int32_t k = 0; k < cs.slot_count; ++k) {
        const solve_slot slot = cs.slots[size_t(k)];
        const position_constraint& pc1 = cs.position_constraints[size_t(slot.first)];
        pass_body A1{}, B1{};
        bodies_of(pc1, A1, B1);
        const int32_t n1 = pc1.point_count;
        if (slot.second < 0) {
            // One constraint alone: its points one after the other.
            for (int32_t j = 0; j < n1; ++j) {
                if (j == 0) {
                    A1.build();
                    B1.build();
                } else {
                    A1.refresh();
                    B1.refresh();
                }
                position_solver_manifold psm{};
                psm_compute(psm, pc1, A1.xf, B1.xf, j);
                record(slot.first, j, psm.separation);
                apply_position_correction(psm, A1, B1, factor);
            }
            A1.store(cs.positions[pc1.index_a]);
            B1.store(cs.positions[pc1.index_b]);
            continue;
        }
        const position_constraint& pc2 = cs.position_constraints[size_t(slot.second)];
        pass_body A2{}, B2{};
        bodies_of(pc2, A2, B2);
        const int32_t n2 = pc2.point_count;
        for (int32_t j = 0; j < 2; ++j) {
            if (j == 0) {
                A1.build();
                B1.build();
                A2.build();
                B2.build();
            } else {
                if (j < n1) {
                    A1.refresh();
                    B1.refresh();
                }
                if (j < n2) {
                    A2.refresh();
                    B2.refresh();
                }
            }
            position_solver_manifold psm1{}, psm2{};
            if (j < n1) psm_compute(psm1, pc1, A1.xf, B1.xf, j);
            if (j < n2) psm_compute(psm2, pc2, A2.xf, B2.xf, j);
            if (j < n1) {
                record(slot.first, j, psm1.separation);
                apply_position_correction(psm1, A1, B1, factor);
            }
            if (j < n2) {
                record(slot.second, j, psm2.separation);
                apply_position_correction(psm2, A2, B2, factor);
            }
        }
        A1.store(cs.positions[pc1.index_a]);
        B1.store(cs.positions[pc1.index_b]);
        A2.store(cs.positions[pc2.index_a]);
        B2.store(cs.positions[pc2.index_b]);
    }
    if (!unordered) return min_separation; // the minimum does not depend on the order
    min_separation = 0.0;
    for (int32_t i = 0; i < cs.count; ++i)
        for (int32_t j = 0; j < cs.position_constraints[size_t(i)].point_count; ++j)
            min_separation = min2(min_separation, cs.separations[2 * size_t(i) + size_t(j)]);
    return min_separation;
}
} // namespace

// The memo's transform of a body that a position pass does not move; out of line to keep
// the passes compact.
transform_rec resting_transform(vec2 c, double a, vec2 local_center) {
    return memo_body_transform(c, a, local_center);
}

void cs_initialize(cont_solver_rec& cs, const Tb2TimeStep& step, Tb2Position* positions,
                   Tb2Velocity* velocities, contact_rec** contacts, int32_t count) {
    cs.step = step;
    cs.positions = positions;
    cs.velocities = velocities;
    cs.contacts = contacts;
    cs.count = count;
    if (cs.velocity_constraints.size() < size_t(count)) {
        const size_t grown = std::max(size_t(count), 2 * cs.velocity_constraints.size());
        cs.velocity_constraints.resize(grown);
        cs.position_constraints.resize(grown);
    }
    for (int32_t i = 0; i < count; ++i) fill_constraints(cs, i);
    size_scratch(cs.separations, 2 * size_t(count));
    schedule(cs);
}

void cs_initializevelocityconstraints(cont_solver_rec& cs) {
    size_scratch(cs.body_xf, size_t(cs.body_count));
    size_scratch(cs.body_xf_built, size_t(cs.body_count));
    std::fill(cs.body_xf_built.begin(), cs.body_xf_built.end(), uint8_t{0});
    for (int32_t i = 0; i < cs.count; ++i)
        init_velocity_constraint(cs, cs.velocity_constraints[size_t(i)],
                                 cs.position_constraints[size_t(i)]);
}

void cs_warmstart(cont_solver_rec& cs) {
    for (int32_t k = 0; k < cs.count; ++k) {
        velocity_constraint& vc = cs.velocity_constraints[size_t(cs.order[size_t(k)])];
        constraint_velocities c{vc, cs.velocities[vc.index_a], cs.velocities[vc.index_b]};
        const vec2 tangent = cross_vs(vc.normal, 1.0);
        for (int32_t j = 0; j < vc.point_count; ++j) {
            const velocity_constraint_point& p = vc.points[j];
            const vec2 P = p.normal_impulse * vc.normal + p.tangent_impulse * tangent;
            c.apply(p, P.x, P.y);
        }
        c.store();
    }
}

void cs_solvevelocityconstraints(cont_solver_rec& cs) {
    Tb2Velocity* const velocities = cs.velocities;
    for (int32_t k = 0; k < cs.slot_count; ++k) {
        const solve_slot slot = cs.slots[size_t(k)];
        velocity_constraint& vc1 = cs.velocity_constraints[size_t(slot.first)];
        constraint_velocities c1{vc1, velocities[vc1.index_a], velocities[vc1.index_b]};
        if (slot.second < 0) {
            solve_constraint(c1);
            c1.store();
            continue;
        }
        velocity_constraint& vc2 = cs.velocity_constraints[size_t(slot.second)];
        constraint_velocities c2{vc2, velocities[vc2.index_a], velocities[vc2.index_b]};
        // The two constraints touch disjoint bodies, so interleaving them lets their
        // dependency chains overlap; each sees exactly the operations it would see alone.
        if (vc1.point_count > 0)
            apply_friction(c1, vc1.points[0], friction_change(c1, vc1.points[0]));
        if (vc2.point_count > 0)
            apply_friction(c2, vc2.points[0], friction_change(c2, vc2.points[0]));
        if (vc1.point_count > 1)
            apply_friction(c1, vc1.points[1], friction_change(c1, vc1.points[1]));
        if (vc2.point_count > 1)
            apply_friction(c2, vc2.points[1], friction_change(c2, vc2.points[1]));
        const bool block1 = vc1.point_count != 1;
        const bool block2 = vc2.point_count != 1;
        double b1x = 0.0, b1y = 0.0, b2x = 0.0, b2y = 0.0;
        if (block1)
            block_rhs(c1, b1x, b1y);
        else
            solve_normal_point(c1);
        if (block2)
            block_rhs(c2, b2x, b2y);
        else
            solve_normal_point(c2);
        double x11 = 0.0, x12 = 0.0, x21 = 0.0, x22 = 0.0;
        if (block1 && block_solution(vc1, b1x, b1y, x11, x12)) block_apply(c1, x11, x12);
        if (block2 && block_solution(vc2, b2x, b2y, x21, x22)) block_apply(c2, x21, x22);
        c1.store();
        c2.store();
    }
}

void cs_storeimpulses(cont_solver_rec& cs) {
    for (int32_t i = 0; i < cs.count; ++i) {
        const velocity_constraint& vc = cs.velocity_constraints[size_t(i)];
        Tb2Manifold& manifold = cs.contacts[vc.contact_index]->manifold;
        for (int32_t j = 0; j < vc.point_count; ++j) {
            manifold.points[size_t(j)].normal_impulse = vc.points[j].normal_impulse;
            manifold.points[size_t(j)].tangent_impulse = vc.points[j].tangent_impulse;
        }
    }
}

void psm_initialize(position_solver_manifold& psm, const position_constraint& pc,
                    const transform_rec& xfA, const transform_rec& xfB, int32_t index) {
    psm_compute(psm, pc, xfA, xfB, index);
}

bool cs_solvepositionconstraints(cont_solver_rec& cs) {
    const double min_separation = solve_positions(cs, baumgarte, [](int32_t) { return true; });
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
    cs.slots = std::vector<solve_slot>{};
    cs.slot_count = 0;
    cs.order = std::vector<int32_t>{};
    cs.body_slot = std::vector<int32_t>{};
    cs.next_open = std::vector<int32_t>{};
    cs.separations = std::vector<double>{};
    cs.body_count = 0;
    cs.body_xf = std::vector<transform_rec>{};
    cs.body_xf_built = std::vector<uint8_t>{};
    cs.count = 0;
}
