// The sequential-impulse contact solver. Positions and velocities are read into locals per
// constraint and written back once per constraint. Constraint arrays grow to the largest
// island seen and keep their storage, so steady stepping allocates nothing.
//
// Every pass but one visits the constraints in island order. The velocity iterations, which
// take most of a step and wait on each result in turn, solve pairs of constraints on four
// different bodies side by side (see cont_solver_rec::pairs); every body still sees its
// constraints in island order, so the results are those of the plain order.
#include "physics/p2d_contact_solver.h"

#include "physics/p2d_body.h"
#include "physics/p2d_fixture.h"
#include "physics/p2d_rotation.h"
#include "physics/p2d_scratch.h"
#include "physics/p2d_shape.h"

#include <algorithm>

using namespace p2d_ops;

cont_solver_rec contact_solver{};

namespace {
constexpr double velocity_threshold = 1.0;         // m/s: restitution only when faster
constexpr double max_condition_number = 1000.0;    // block solver limit on k_block
constexpr double baumgarte = 0.2;                  // position correction per iteration
constexpr double toi_baumgarte = 0.75;             // position correction in TOI sub-steps
constexpr double max_linear_correction = 0.2;      // metres per point and iteration
constexpr double position_tolerance = -0.015;      // -3 slops
constexpr double toi_position_tolerance = -0.0075; // -1.5 slops

inline bool at_origin(vec2 v) { return v.x == 0.0 && v.y == 0.0; }

// The transform of a body in the position pass. A body the pass moves has a new angle at
// almost every point, so its rotation is evaluated directly rather than looked up. When the
// transform only places the origin of a body whose centre of mass is its origin
// (position_constraint::centre_only_a), the rotation drops out: any finite rotation puts
// that point exactly on the centre, unless a coordinate of the centre is zero (then the sign
// of that zero depends on the rotation), so the identity stands in for it.
inline transform_rec pass_transform(const Tb2Position& pos, vec2 local_center, bool moves,
                                    bool centre_only) {
    if (centre_only && pos.c.x != 0.0 && pos.c.y != 0.0 && pos.a - pos.a == 0.0)
        return transform_rec{pos.c, rot_rec{0.0, 1.0}};
    if (!moves) return memo_body_transform(pos.c, pos.a, local_center);
    transform_rec xf{};
    xf.q = quick_rotation(pos.a);
    xf.p = pos.c - b2mul(xf.q, local_center);
    return xf;
}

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
    const int32_t index_a = cs.body_indices ? cs.body_indices[2 * i] : ba->island_index;
    const int32_t index_b = cs.body_indices ? cs.body_indices[2 * i + 1] : bb->island_index;
    vc.index_a = index_a;
    vc.index_b = index_b;
    vc.inv_mass_a = ba->inv_mass;
    vc.inv_mass_b = bb->inv_mass;
    vc.inv_i_a = ba->inv_inertia;
    vc.inv_i_b = bb->inv_inertia;
    vc.contact_index = i;
    vc.point_count = manifold.point_count;
    position_constraint& pc = cs.position_constraints[size_t(i)];
    pc.index_a = index_a;
    pc.index_b = index_b;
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
    const transform_rec xfA = memo_body_transform(posA.c, posA.a, pc.local_center_a);
    const transform_rec xfB = memo_body_transform(posB.c, posB.a, pc.local_center_b);
    world_manifold_rec wm{};
    initialize(wm, cs.contacts[vc.contact_index]->manifold, xfA, pc.radius_a, xfB, pc.radius_b);
    vc.normal = wm.normal;
    const vec2 tangent = b2cross(vc.normal, 1.0);
    for (int32_t j = 0; j < vc.point_count; ++j) {
        velocity_constraint_point& vcp = vc.points[j];
        vcp.r_a = wm.points[size_t(j)] - cA;
        vcp.r_b = wm.points[size_t(j)] - cB;
        const double rnA = cross(vcp.r_a, vc.normal);
        const double rnB = cross(vcp.r_b, vc.normal);
        const double k_normal = mA + mB + iA * rnA * rnA + iB * rnB * rnB;
        vcp.normal_mass = k_normal > 0.0 ? 1.0 / k_normal : 0.0;
        const double rtA = cross(vcp.r_a, tangent);
        const double rtB = cross(vcp.r_b, tangent);
        const double k_tangent = mA + mB + iA * rtA * rtA + iB * rtB * rtB;
        vcp.tangent_mass = k_tangent > 0.0 ? 1.0 / k_tangent : 0.0;
        vcp.velocity_bias = 0.0;
        const double v_rel = dot(vc.normal, vB + b2cross(wB, vcp.r_b) - vA - b2cross(wA, vcp.r_a));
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
        vc.normal_mass = getinverse(vc.k_block);
    } else {
        vc.point_count = 1; // ill-conditioned: the second point is dropped for this step
    }
}

// A constraint and the velocities of its two bodies, loaded once and stored once. The
// arithmetic is that of the vector forms, term by term. The steps below are always inlined:
// the velocity iterations are bound by their chains of dependent operations, and a call
// between the steps would cut the overlap of two constraints' chains.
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

// Friction at point p, clamped by its normal impulse, along the tangent normal x 1.
[[gnu::always_inline]] inline void solve_friction_point(constraint_velocities& c,
                                                        velocity_constraint_point& p) {
    const velocity_constraint& vc = c.vc;
    double dvx = 0.0, dvy = 0.0;
    c.relative(p, dvx, dvy);
    const double tx = vc.normal.y, ty = -vc.normal.x;
    const double vt = dvx * tx + dvy * ty - vc.tangent_speed;
    const double lambda = -p.tangent_mass * vt;
    const double max_friction = vc.friction * p.normal_impulse;
    const double old_impulse = p.tangent_impulse;
    const double new_impulse = fclamp(old_impulse + lambda, -max_friction, max_friction);
    p.tangent_impulse = new_impulse;
    const double applied = new_impulse - old_impulse;
    c.apply(p, applied * tx, applied * ty);
}

// Non-penetration of a one-point constraint.
[[gnu::always_inline]] inline void solve_normal_point(constraint_velocities& c) {
    velocity_constraint& vc = c.vc;
    velocity_constraint_point& p = vc.points[0];
    double dvx = 0.0, dvy = 0.0;
    c.relative(p, dvx, dvy);
    const double vn = dvx * vc.normal.x + dvy * vc.normal.y;
    const double lambda = -p.normal_mass * (vn - p.velocity_bias);
    const double old_impulse = p.normal_impulse;
    const double new_impulse = max2(old_impulse + lambda, 0.0);
    const double applied = new_impulse - old_impulse;
    p.normal_impulse = new_impulse;
    c.apply(p, applied * vc.normal.x, applied * vc.normal.y);
}

// The block solver's right-hand side b = vn - bias - K * a for the current impulses a.
[[gnu::always_inline]] inline void block_rhs(const constraint_velocities& c, double& bx,
                                             double& by) {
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
[[gnu::always_inline]] inline bool block_solution(const velocity_constraint& vc, double bx,
                                                  double by, double& x1, double& x2) {
    const mat2& M = vc.normal_mass;
    x1 = -(M.col1.x * bx + M.col2.x * by);
    x2 = -(M.col1.y * bx + M.col2.y * by);
    if (x1 >= 0.0 && x2 >= 0.0) return true;
    x1 = -vc.points[0].normal_mass * bx;
    x2 = 0.0;
    if (x1 >= 0.0 && vc.k_block.col1.y * x1 + by >= 0.0) return true;
    x1 = 0.0;
    x2 = -vc.points[1].normal_mass * by;
    if (x2 >= 0.0 && vc.k_block.col2.x * x2 + bx >= 0.0) return true;
    x2 = 0.0;
    return bx >= 0.0 && by >= 0.0;
}

// Applies the change from the current impulses to (x1, x2) and stores them.
[[gnu::always_inline]] inline void block_apply(constraint_velocities& c, double x1, double x2) {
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

// One velocity iteration of one constraint: friction at each point, then the normal
// impulses (the block solver for two points).
void solve_velocity_constraint(velocity_constraint& vc, Tb2Velocity* velocities) {
    constraint_velocities c{vc, velocities[vc.index_a], velocities[vc.index_b]};
    for (int32_t j = 0; j < vc.point_count; ++j) solve_friction_point(c, vc.points[j]);
    if (vc.point_count == 1) {
        solve_normal_point(c);
    } else {
        double bx = 0.0, by = 0.0, x1 = 0.0, x2 = 0.0;
        block_rhs(c, bx, by);
        if (block_solution(vc, bx, by, x1, x2)) block_apply(c, x1, x2);
    }
    c.store();
}

// One velocity iteration of two constraints on four different bodies, interleaved so that
// their chains of dependent operations overlap: each sees exactly the operations of
// solve_velocity_constraint.
void solve_velocity_pair(velocity_constraint& vc1, velocity_constraint& vc2,
                         Tb2Velocity* velocities) {
    constraint_velocities c1{vc1, velocities[vc1.index_a], velocities[vc1.index_b]};
    constraint_velocities c2{vc2, velocities[vc2.index_a], velocities[vc2.index_b]};
    solve_friction_point(c1, vc1.points[0]);
    solve_friction_point(c2, vc2.points[0]);
    if (vc1.point_count > 1) solve_friction_point(c1, vc1.points[1]);
    if (vc2.point_count > 1) solve_friction_point(c2, vc2.points[1]);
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

// Puts the constraints into pairs (see cont_solver_rec::pairs). A constraint joins the first
// pair with room among the few after the latest pair of either of its bodies, or opens a new
// pair at the end.
void pair_constraints(cont_solver_rec& cs) {
    constexpr int32_t search = 8; // pairs looked at before a new one is opened
    const size_t n = size_t(cs.count);
    int32_t bodies = 0;
    for (size_t i = 0; i < n; ++i) {
        const velocity_constraint& vc = cs.velocity_constraints[i];
        bodies = std::max(bodies, std::max(vc.index_a, vc.index_b) + 1);
    }
    size_scratch(cs.body_pair, size_t(bodies));
    std::fill(cs.body_pair.begin(), cs.body_pair.end(), -1);
    size_scratch(cs.pairs, n);
    cs.pair_count = 0;
    for (size_t i = 0; i < n; ++i) {
        const velocity_constraint& vc = cs.velocity_constraints[i];
        int32_t& pair_a = cs.body_pair[size_t(vc.index_a)];
        int32_t& pair_b = cs.body_pair[size_t(vc.index_b)];
        const int32_t first = std::max(pair_a, pair_b) + 1;
        const int32_t last = std::min(cs.pair_count, first + search);
        int32_t k = first;
        while (k < last && cs.pairs[size_t(k)].second >= 0) ++k;
        if (k < last) {
            cs.pairs[size_t(k)].second = int32_t(i);
        } else {
            k = cs.pair_count++;
            cs.pairs[size_t(k)] = solve_pair{int32_t(i), -1};
        }
        pair_a = k;
        pair_b = k;
    }
}

// Moves the bodies of position constraint pc apart at each of its points. A body moves only
// when movable(island index) is true. Returns the smallest separation seen, folded into
// min_separation.
template <class movable_fn>
double solve_position_constraint(cont_solver_rec& cs, const position_constraint& pc, double factor,
                                 double min_separation, movable_fn movable) {
    const bool move_a = movable(pc.index_a), move_b = movable(pc.index_b);
    const double mA = move_a ? pc.inv_mass_a : 0.0, iA = move_a ? pc.inv_i_a : 0.0;
    const double mB = move_b ? pc.inv_mass_b : 0.0, iB = move_b ? pc.inv_i_b : 0.0;
    Tb2Position A = cs.positions[pc.index_a];
    Tb2Position B = cs.positions[pc.index_b];
    for (int32_t j = 0; j < pc.point_count; ++j) {
        const transform_rec xfA = pass_transform(A, pc.local_center_a, move_a, pc.centre_only_a);
        const transform_rec xfB = pass_transform(B, pc.local_center_b, move_b, pc.centre_only_b);
        position_solver_manifold psm{};
        psm_initialize(psm, pc, xfA, xfB, j);
        const vec2 rA = psm.point - A.c;
        const vec2 rB = psm.point - B.c;
        min_separation = min2(min_separation, psm.separation);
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
    cs.positions[pc.index_a] = A;
    cs.positions[pc.index_b] = B;
    return min_separation;
}

// One pass of position correction over all constraints; the smallest separation.
template <class movable_fn>
double solve_positions(cont_solver_rec& cs, double factor, movable_fn movable) {
    double min_separation = 0.0;
    for (int32_t i = 0; i < cs.count; ++i)
        min_separation = solve_position_constraint(cs, cs.position_constraints[size_t(i)], factor,
                                                   min_separation, movable);
    return min_separation;
}
} // namespace

void cs_initialize(cont_solver_rec& cs, const Tb2TimeStep& step, Tb2Position* positions,
                   Tb2Velocity* velocities, contact_rec** contacts, int32_t count,
                   const int32_t* body_indices) {
    cs.step = step;
    cs.body_indices = body_indices;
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
    pair_constraints(cs);
}

void cs_initializevelocityconstraints(cont_solver_rec& cs) {
    for (int32_t i = 0; i < cs.count; ++i)
        init_velocity_constraint(cs, cs.velocity_constraints[size_t(i)],
                                 cs.position_constraints[size_t(i)]);
}

void cs_warmstart(cont_solver_rec& cs) {
    for (int32_t i = 0; i < cs.count; ++i) {
        velocity_constraint& vc = cs.velocity_constraints[size_t(i)];
        constraint_velocities c{vc, cs.velocities[vc.index_a], cs.velocities[vc.index_b]};
        const vec2 tangent = b2cross(vc.normal, 1.0);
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
    for (int32_t k = 0; k < cs.pair_count; ++k) {
        const solve_pair pair = cs.pairs[size_t(k)];
        velocity_constraint& vc1 = cs.velocity_constraints[size_t(pair.first)];
        if (pair.second < 0) {
            solve_velocity_constraint(vc1, velocities);
            continue;
        }
        velocity_constraint& vc2 = cs.velocity_constraints[size_t(pair.second)];
        solve_velocity_pair(vc1, vc2, velocities);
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
    cs.pairs = std::vector<solve_pair>{};
    cs.body_pair = std::vector<int32_t>{};
    cs.pair_count = 0;
    cs.count = 0;
}
