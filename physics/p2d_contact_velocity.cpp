// The velocity iteration of contact constraints, one at a time and two side by side. The
// arithmetic is that of the vector forms, term by term, in the same order in both.
#include "physics/p2d_contact_velocity.h"

#include "physics/p2d_lanes.h"

namespace {
// Friction at point p, clamped by its normal impulse, along the tangent normal x 1.
void solve_friction_point(constraint_velocities& c, velocity_constraint_point& p) {
    const velocity_constraint& vc = c.vc;
    double dvx = 0.0, dvy = 0.0;
    // The velocity is read afresh here, so the second point of a constraint already sees the
    // friction applied at the first.
    c.relative(p, dvx, dvy);
    // A normal of (0, 1) gives the tangent (1, 0).
    const double tx = vc.normal.y, ty = -vc.normal.x;
    const double vt = dvx * tx + dvy * ty - vc.tangent_speed;
    const double lambda = -p.tangent_mass * vt;
    // Friction runs before the normal solve, so this limit comes from the normal impulse of the
    // previous iteration or the warm start. While that impulse is zero the limit is zero, and no
    // friction acts.
    const double max_friction = vc.friction * p.normal_impulse;
    const double old_impulse = p.tangent_impulse;
    // The running total is clamped, not the step. With friction 0.5 and normal impulse 4 the limit
    // is 2, so an old total of 1.8 and a lambda of 0.5 give 2, and only 0.2 is applied below.
    const double new_impulse = fclamp(old_impulse + lambda, -max_friction, max_friction);
    p.tangent_impulse = new_impulse;
    const double applied = new_impulse - old_impulse;
    c.apply(p, applied * tx, applied * ty);
}

// Non-penetration of a one-point constraint.
void solve_normal_point(constraint_velocities& c, velocity_constraint_point& p) {
    const velocity_constraint& vc = c.vc;
    double dvx = 0.0, dvy = 0.0;
    c.relative(p, dvx, dvy);
    const double vn = dvx * vc.normal.x + dvy * vc.normal.y;
    // Lambda is the impulse that brings vn to velocity_bias: positive when the bodies separate
    // more slowly than the target, negative when faster.
    const double lambda = -p.normal_mass * (vn - p.velocity_bias);
    const double old_impulse = p.normal_impulse;
    // Only the total must stay non-negative, so a step may take back earlier impulse: an old total
    // of 3 and a lambda of -5 give 0, and -3 is applied. Clamping lambda itself would make an
    // excessive push permanent.
    const double new_impulse = max2(old_impulse + lambda, 0.0);
    const double applied = new_impulse - old_impulse;
    p.normal_impulse = new_impulse;
    c.apply(p, applied * vc.normal.x, applied * vc.normal.y);
}

// The block solver's right-hand side b = vn - bias - K * a for the current impulses a.
void block_rhs(const constraint_velocities& c, double& bx, double& by) {
    const velocity_constraint& vc = c.vc;
    const velocity_constraint_point& p1 = vc.points[0];
    const velocity_constraint_point& p2 = vc.points[1];
    double dv1x = 0.0, dv1y = 0.0, dv2x = 0.0, dv2y = 0.0;
    // Both relative velocities are taken before either impulse changes, because the two points are
    // solved together.
    c.relative(p1, dv1x, dv1y);
    c.relative(p2, dv2x, dv2y);
    const double vn1 = dv1x * vc.normal.x + dv1y * vc.normal.y;
    const double vn2 = dv2x * vc.normal.x + dv2y * vc.normal.y;
    const double a1 = p1.normal_impulse, a2 = p2.normal_impulse;
    const mat2& K = vc.k_block;
    // The solver looks for total impulses x, not increments. The velocity error after the solve is
    // vn - bias + K * (x - a), which is K * x + b, so the part of K * a already contained in vn is
    // taken out here.
    bx = vn1 - p1.velocity_bias - (K.col1.x * a1 + K.col2.x * a2);
    by = vn2 - p2.velocity_bias - (K.col1.y * a1 + K.col2.y * a2);
}

// The first of the four complementarity cases that holds; false when none does.
bool block_solution(const velocity_constraint& vc, double bx, double by, double& x1, double& x2) {
    const mat2& M = vc.normal_mass;
    // Case one, both points pushing: x = -M * b makes both velocity errors zero. It holds only
    // when neither impulse would pull. For K with rows (2, 1) and (1, 2) and b = (-3, -3), x is
    // (1, 1).
    x1 = -(M.col1.x * bx + M.col2.x * by);
    x2 = -(M.col1.y * bx + M.col2.y * by);
    if (x1 >= 0.0 && x2 >= 0.0) return true;
    // Case two, only the first point pushes. The second error is then K21 * x1 + by and must not
    // be negative. With the same K, b = (-4, 1) gives (3, -2) in case one, which is rejected; here
    // x1 = 4 / 2 = 2 and the second error is 2 + 1 = 3, so (2, 0) is taken.
    x1 = -vc.points[0].normal_mass * bx;
    x2 = 0.0;
    if (x1 >= 0.0 && vc.k_block.col1.y * x1 + by >= 0.0) return true;
    // Case three mirrors case two. x1 is reset first because it still holds the rejected value,
    // and it stays zero for case four as well.
    x1 = 0.0;
    x2 = -vc.points[1].normal_mass * by;
    if (x2 >= 0.0 && vc.k_block.col2.x * x2 + bx >= 0.0) return true;
    x2 = 0.0;
    // Case four, no impulse at all: b itself is then the velocity error and must not be negative
    // at either point. On false the outputs are zero but are no solution; applying them would wipe
    // out the accumulated impulses. A NaN in b fails every comparison and also ends here.
    return bx >= 0.0 && by >= 0.0;
}

// Applies the change from the current impulses to (x1, x2) and stores them.
void block_apply(constraint_velocities& c, velocity_constraint& vc, double x1, double x2) {
    velocity_constraint_point& p1 = vc.points[0];
    velocity_constraint_point& p2 = vc.points[1];
    // The velocities already contain the old impulses, so only the differences are applied; either
    // may be negative.
    const double d1 = x1 - p1.normal_impulse, d2 = x2 - p2.normal_impulse;
    const double P1x = d1 * vc.normal.x, P1y = d1 * vc.normal.y;
    const double P2x = d2 * vc.normal.x, P2y = d2 * vc.normal.y;
    const double Px = P1x + P2x, Py = P1y + P2y;
    // The normal points from A to B, so A receives the opposite impulse. The linear part needs
    // only the sum of both points, while the turning part needs each point's own arm.
    c.vax -= vc.inv_mass_a * Px;
    c.vay -= vc.inv_mass_a * Py;
    c.wa -= vc.inv_i_a * ((p1.r_a.x * P1y - p1.r_a.y * P1x) + (p2.r_a.x * P2y - p2.r_a.y * P2x));
    c.vbx += vc.inv_mass_b * Px;
    c.vby += vc.inv_mass_b * Py;
    c.wb += vc.inv_i_b * ((p1.r_b.x * P1y - p1.r_b.y * P1x) + (p2.r_b.x * P2y - p2.r_b.y * P2x));
    p1.normal_impulse = x1;
    p2.normal_impulse = x2;
}

#if defined(__SSE2__)
using namespace p2d_lanes;

// The aligned load reads both members at once. It needs the 16-byte alignment of lane_pair and its
// two doubles lying next to each other in this order.
lanes load(const lane_pair& p) { return lanes{_mm_load_pd(&p.first)}; }
void store(lane_pair& p, lanes x) { _mm_store_pd(&p.first, x.v); }

// The velocities of the pair's four bodies, loaded once and stored once.
struct pair_velocities {
    // The references are declared before the lanes because members are initialised in declaration
    // order and the lanes are read through them.
    Tb2Velocity& a1;
    Tb2Velocity& b1;
    Tb2Velocity& a2;
    Tb2Velocity& b2;
    lanes vax, vay, wa, vbx, vby, wb;

    pair_velocities(Tb2Velocity& first_a, Tb2Velocity& first_b, Tb2Velocity& second_a,
                    Tb2Velocity& second_b)
        : a1(first_a), b1(first_b), a2(second_a), b2(second_b), vax(pack(a1.v.x, a2.v.x)),
          vay(pack(a1.v.y, a2.v.y)), wa(pack(a1.w, a2.w)), vbx(pack(b1.v.x, b2.v.x)),
          vby(pack(b1.v.y, b2.v.y)), wb(pack(b1.w, b2.w)) {}
    // Until this runs, the island's velocities are unchanged. Each body is written from its own
    // lane, so a body present in both constraints would keep only the second lane's result and
    // lose the first.
    void store() {
        unpack(vax, a1.v.x, a2.v.x);
        unpack(vay, a1.v.y, a2.v.y);
        unpack(wa, a1.w, a2.w);
        unpack(vbx, b1.v.x, b2.v.x);
        unpack(vby, b1.v.y, b2.v.y);
        unpack(wb, b1.w, b2.w);
    }
};

// constraint_velocities::relative, per lane.
[[gnu::always_inline]] inline void
relative_lanes(const pair_velocities& v, const velocity_pair_point& p, lanes& dvx, lanes& dvy) {
    // This is the velocity of the point on B minus that on A, where a spin w adds (-w * r.y, w *
    // r.x). For B spinning at 2 with arm (1, 0) and A at rest it is (0, 2).
    dvx = v.vbx - v.wb * load(p.r_by) - v.vax + v.wa * load(p.r_ay);
    dvy = v.vby + v.wb * load(p.r_bx) - v.vay - v.wa * load(p.r_ax);
}

// constraint_velocities::apply, per lane.
[[gnu::always_inline]] inline void apply_lanes(pair_velocities& v, const velocity_pair& k,
                                               const velocity_pair_point& p, lanes px, lanes py) {
    v.vax = v.vax - load(k.inv_mass_a) * px;
    v.vay = v.vay - load(k.inv_mass_a) * py;
    v.wa = v.wa - load(k.inv_i_a) * (load(p.r_ax) * py - load(p.r_ay) * px);
    v.vbx = v.vbx + load(k.inv_mass_b) * px;
    v.vby = v.vby + load(k.inv_mass_b) * py;
    v.wb = v.wb + load(k.inv_i_b) * (load(p.r_bx) * py - load(p.r_by) * px);
}

// solve_friction_point, per lane.
[[gnu::always_inline]] inline void friction_lanes(pair_velocities& v, velocity_pair& k,
                                                  velocity_pair_point& p) {
    lanes dvx{}, dvy{};
    relative_lanes(v, p, dvx, dvy);
    const lanes tx = load(k.normal_y), ty = -load(k.normal_x);
    const lanes vt = dvx * tx + dvy * ty - splat(velocity_constraint::tangent_speed);
    const lanes lambda = -load(p.tangent_mass) * vt;
    const lanes max_friction = load(k.friction) * load(p.normal_impulse);
    const lanes old_impulse = load(p.tangent_impulse);
    // Each lane is clamped to its own limit, so one contact may slide while the other sticks.
    const lanes new_impulse = clamp_lanes(old_impulse + lambda, -max_friction, max_friction);
    store(p.tangent_impulse, new_impulse);
    const lanes applied = new_impulse - old_impulse;
    apply_lanes(v, k, p, applied * tx, applied * ty);
}

// solve_normal_point, per lane.
[[gnu::always_inline]] inline void normal_lanes(pair_velocities& v, velocity_pair& k) {
    velocity_pair_point& p = k.points[0];
    lanes dvx{}, dvy{};
    relative_lanes(v, p, dvx, dvy);
    const lanes nx = load(k.normal_x), ny = load(k.normal_y);
    const lanes vn = dvx * nx + dvy * ny;
    const lanes lambda = -load(p.normal_mass) * (vn - load(p.velocity_bias));
    const lanes old_impulse = load(p.normal_impulse);
    const lanes new_impulse = max_lanes(old_impulse + lambda, zero_lanes());
    const lanes applied = new_impulse - old_impulse;
    store(p.normal_impulse, new_impulse);
    apply_lanes(v, k, p, applied * nx, applied * ny);
}

// block_apply per lane, for the lanes of the mask solved (for both lanes when masked is
// false): the change from the current impulses a to x is applied there, and the other lanes
// keep their velocities and impulses.
template <bool masked>
[[gnu::always_inline]] inline void block_apply_lanes(pair_velocities& v, velocity_pair& k,
                                                     lanes solved, lanes a1, lanes a2, lanes x1,
                                                     lanes x2) {
    // In the unmasked form the selection is compiled out and solved is not read.
    const auto keep = [&](lanes changed, lanes old) {
        if constexpr (masked) return select(solved, changed, old);
        return changed;
    };
    velocity_pair_point& p1 = k.points[0];
    velocity_pair_point& p2 = k.points[1];
    const lanes nx = load(k.normal_x), ny = load(k.normal_y);
    const lanes d1 = x1 - a1, d2 = x2 - a2;
    const lanes P1x = d1 * nx, P1y = d1 * ny;
    const lanes P2x = d2 * nx, P2y = d2 * ny;
    const lanes Px = P1x + P2x, Py = P1y + P2y;
    const lanes ma = load(k.inv_mass_a), mb = load(k.inv_mass_b);
    const lanes turn_a =
        (load(p1.r_ax) * P1y - load(p1.r_ay) * P1x) + (load(p2.r_ax) * P2y - load(p2.r_ay) * P2x);
    const lanes turn_b =
        (load(p1.r_bx) * P1y - load(p1.r_by) * P1x) + (load(p2.r_bx) * P2y - load(p2.r_by) * P2x);
    v.vax = keep(v.vax - ma * Px, v.vax);
    v.vay = keep(v.vay - ma * Py, v.vay);
    v.wa = keep(v.wa - load(k.inv_i_a) * turn_a, v.wa);
    v.vbx = keep(v.vbx + mb * Px, v.vbx);
    v.vby = keep(v.vby + mb * Py, v.vby);
    v.wb = keep(v.wb + load(k.inv_i_b) * turn_b, v.wb);
    // A lane left out of the mask gets its old impulse back, in step with its unchanged
    // velocities.
    store(p1.normal_impulse, keep(x1, a1));
    store(p2.normal_impulse, keep(x2, a2));
}

// block_rhs, block_solution and block_apply, per lane.
[[gnu::always_inline]] inline void block_lanes(pair_velocities& v, velocity_pair& k) {
    velocity_pair_point& p1 = k.points[0];
    velocity_pair_point& p2 = k.points[1];
    lanes dv1x{}, dv1y{}, dv2x{}, dv2y{};
    relative_lanes(v, p1, dv1x, dv1y);
    relative_lanes(v, p2, dv2x, dv2y);
    const lanes nx = load(k.normal_x), ny = load(k.normal_y);
    const lanes vn1 = dv1x * nx + dv1y * ny;
    const lanes vn2 = dv2x * nx + dv2y * ny;
    const lanes a1 = load(p1.normal_impulse), a2 = load(p2.normal_impulse);
    // k11 and k12 form the first row of K, k21 and k22 the second, although the fields are listed
    // by columns.
    const lanes bx = vn1 - load(p1.velocity_bias) - (load(k.k11) * a1 + load(k.k12) * a2);
    const lanes by = vn2 - load(p2.velocity_bias) - (load(k.k21) * a1 + load(k.k22) * a2);

    // The four cases of block_solution; the first that holds in a lane is taken there.
    const lanes zero = zero_lanes();
    const lanes both1 = -(load(k.m11) * bx + load(k.m12) * by);
    const lanes both2 = -(load(k.m21) * bx + load(k.m22) * by);
    const lanes take_both = at_least(both1, zero) & at_least(both2, zero);
    // The short way out needs both lanes. If only one lane passes, all the cases are worked out
    // for both, and its result is picked again by the selections below.
    if (all(take_both)) { // the usual case of a resting contact, in both lanes
        block_apply_lanes<false>(v, k, take_both, a1, a2, both1, both2);
        return;
    }
    // The lanes may need different cases, so there is no branching from here on: each candidate is
    // computed for both lanes and the masks decide.
    const lanes first_only = -load(p1.normal_mass) * bx;
    const lanes take_first =
        at_least(first_only, zero) & at_least(load(k.k21) * first_only + by, zero);
    const lanes second_only = -load(p2.normal_mass) * by;
    const lanes take_second =
        at_least(second_only, zero) & at_least(load(k.k12) * second_only + bx, zero);
    const lanes take_none = at_least(bx, zero) & at_least(by, zero);
    // The nesting keeps the order of the scalar cases, since several masks can hold in one lane.
    // x1 is zero in cases three and four, so those need no selection of their own.
    const lanes x1 = select(take_both, both1, select(take_first, first_only, zero));
    const lanes x2 =
        select(take_both, both2, select(take_first, zero, select(take_second, second_only, zero)));
    // A lane where no case holds has x1 and x2 zero as well, just like case four. Only this mask
    // tells them apart and stops such a lane from losing its impulses.
    const lanes solved = take_both | take_first | take_second | take_none;
    block_apply_lanes<true>(v, k, solved, a1, a2, x1, x2);
}
#endif
} // namespace

void solve_velocity_constraint(velocity_constraint& vc, Tb2Velocity* velocities) {
    constraint_velocities c{vc, velocities[vc.index_a], velocities[vc.index_b]};
    // Friction comes first so that the normal solve has the last word on the velocities: an error
    // left in friction matters less than one that lets bodies sink into each other.
    for (int32_t j = 0; j < vc.point_count; ++j) solve_friction_point(c, vc.points[j]);
    if (vc.point_count == 1) {
        solve_normal_point(c, vc.points[0]);
    } else {
        double bx = 0.0, by = 0.0, x1 = 0.0, x2 = 0.0;
        block_rhs(c, bx, by);
        // When no case holds, the normal impulses stay as they were, but the friction applied
        // above is kept.
        if (block_solution(vc, bx, by, x1, x2)) block_apply(c, vc, x1, x2);
    }
    c.store();
}

// Both constraints must have the same point count, as only the first's is consulted. The pair
// keeps pointers to them, so they must not move while it is in use. Later iterations read the
// impulses from the pair, so a change made to them directly in the constraints needs a new load.
void load_velocity_pair(velocity_pair& pair, velocity_constraint& first,
                        velocity_constraint& second) {
    const auto two = [&](auto get) { return lane_pair{get(first), get(second)}; };
    // With one point, points[1] keeps whatever it held before; solve_velocity_pair does not read
    // it in that case.
    for (int32_t j = 0; j < first.point_count; ++j) {
        velocity_pair_point& p = pair.points[j];
        const auto point = [&](auto get) {
            return lane_pair{get(first.points[j]), get(second.points[j])};
        };
        using vcp = const velocity_constraint_point&;
        p.r_ax = point([](vcp q) { return q.r_a.x; });
        p.r_ay = point([](vcp q) { return q.r_a.y; });
        p.r_bx = point([](vcp q) { return q.r_b.x; });
        p.r_by = point([](vcp q) { return q.r_b.y; });
        p.normal_impulse = point([](vcp q) { return q.normal_impulse; });
        p.tangent_impulse = point([](vcp q) { return q.tangent_impulse; });
        p.normal_mass = point([](vcp q) { return q.normal_mass; });
        p.tangent_mass = point([](vcp q) { return q.tangent_mass; });
        p.velocity_bias = point([](vcp q) { return q.velocity_bias; });
    }
    using vc = const velocity_constraint&;
    pair.normal_x = two([](vc c) { return c.normal.x; });
    pair.normal_y = two([](vc c) { return c.normal.y; });
    pair.inv_mass_a = two([](vc c) { return c.inv_mass_a; });
    pair.inv_i_a = two([](vc c) { return c.inv_i_a; });
    pair.inv_mass_b = two([](vc c) { return c.inv_mass_b; });
    pair.inv_i_b = two([](vc c) { return c.inv_i_b; });
    pair.friction = two([](vc c) { return c.friction; });
    // The digits are row and column, so k21 is the y of the first column. For one-point
    // constraints these matrix fields are copied too, but the solve does not use them.
    pair.k11 = two([](vc c) { return c.k_block.col1.x; });
    pair.k21 = two([](vc c) { return c.k_block.col1.y; });
    pair.k12 = two([](vc c) { return c.k_block.col2.x; });
    pair.k22 = two([](vc c) { return c.k_block.col2.y; });
    pair.m11 = two([](vc c) { return c.normal_mass.col1.x; });
    pair.m21 = two([](vc c) { return c.normal_mass.col1.y; });
    pair.m12 = two([](vc c) { return c.normal_mass.col2.x; });
    pair.m22 = two([](vc c) { return c.normal_mass.col2.y; });
    pair.first = &first;
    pair.second = &second;
}

void solve_velocity_pair(velocity_pair& pair, Tb2Velocity* velocities) {
    velocity_constraint& first = *pair.first;
    velocity_constraint& second = *pair.second;
#if defined(__SSE2__)
    // The four indices must be different, because each lane works on its own copy of its bodies
    // until the store.
    pair_velocities v{velocities[first.index_a], velocities[first.index_b],
                      velocities[second.index_a], velocities[second.index_b]};
    friction_lanes(v, pair, pair.points[0]);
    if (first.point_count == 1) {
        normal_lanes(v, pair);
    } else {
        // As in the scalar loop, the second point's friction follows the first's, and both precede
        // the block solve.
        friction_lanes(v, pair, pair.points[1]);
        block_lanes(v, pair);
    }
    v.store();
    // The pair already holds the new impulses for the next iteration; this copy keeps the
    // constraints current for code that reads them there, such as the scalar solver.
    for (int32_t j = 0; j < first.point_count; ++j) {
        const velocity_pair_point& p = pair.points[j];
        first.points[j].normal_impulse = p.normal_impulse.first;
        second.points[j].normal_impulse = p.normal_impulse.second;
        first.points[j].tangent_impulse = p.tangent_impulse.first;
        second.points[j].tangent_impulse = p.tangent_impulse.second;
    }
#else
    // Here only the pair's two pointers are used. The impulses live in the constraints, and the
    // copies in the pair keep their loaded values.
    solve_velocity_constraint(first, velocities);
    solve_velocity_constraint(second, velocities);
#endif
}
