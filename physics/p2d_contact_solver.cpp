// The sequential-impulse contact solver. Constraint arrays grow to the largest island seen
// and keep their storage, so steady stepping allocates nothing. Positions and velocities are
// read into locals per constraint and written back once per constraint.
#include "physics/p2d_contact_solver.h"

#include "physics/p2d_body.h"
#include "physics/p2d_fixture.h"
#include "physics/p2d_rotation.h"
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
inline vec2 mat_mul(const mat2& m, vec2 v) {
    return vec2{m.col1.x * v.x + m.col2.x * v.y, m.col1.y * v.x + m.col2.y * v.y};
}
inline vec2 midpoint(vec2 a, vec2 b) { return vec2{(a.x + b.x) * 0.5, (a.y + b.y) * 0.5}; }

// The body transform from a centre of mass, an angle and the local centre.
inline transform_rec body_transform(vec2 c, double a, vec2 local_center) {
    return memo_body_transform(c, a, local_center);
}

void fill_constraints(cont_solver_rec& cs, int32_t i) {
    contact_rec* c = cs.contacts[i];
    pfixture_rec fa = c->fixture_a;
    pfixture_rec fb = c->fixture_b;
    pbody_rec ba = fa->body;
    pbody_rec bb = fb->body;
    const Tb2Manifold& manifold = c->manifold;
    velocity_constraint& vc = cs.velocity_constraints[size_t(i)];
    vc = velocity_constraint{};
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
    pc = position_constraint{};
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
    for (int32_t j = 0; j < manifold.point_count; ++j) {
        const Tb2ManifoldPoint& mp = manifold.points[size_t(j)];
        velocity_constraint_point& vcp = vc.points[j];
        if (cs.step.warm_starting) {
            vcp.normal_impulse = cs.step.dt_ratio * mp.normal_impulse;
            vcp.tangent_impulse = cs.step.dt_ratio * mp.tangent_impulse;
        }
        pc.local_points[j] = mp.local_point;
    }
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
    const transform_rec xfA = body_transform(cA, posA.a, pc.local_center_a);
    const transform_rec xfB = body_transform(cB, posB.a, pc.local_center_b);
    world_manifold_rec wm{};
    initialize(wm, cs.contacts[vc.contact_index]->manifold, xfA, pc.radius_a, xfB, pc.radius_b);
    vc.normal = wm.normal;
    const vec2 tangent = cross_vs(vc.normal, 1.0);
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
        vc.normal_mass = getinverse(vc.k_block);
    } else {
        vc.point_count = 1;
    }
}

// Velocities of the two bodies of a constraint, loaded once and stored once. The inner
// loops work on the components; the arithmetic is that of the vector forms, term by term.
struct body_pair_velocity {
    double vax{}, vay{}, wa{};
    double vbx{}, vby{}, wb{};

    // Velocity of B relative to A at the contact point: vB + wB x rB - vA - wA x rA.
    void relative(const velocity_constraint_point& p, double& dvx, double& dvy) const {
        dvx = vbx - wb * p.r_b.y - vax + wa * p.r_a.y;
        dvy = vby + wb * p.r_b.x - vay - wa * p.r_a.x;
    }
    // Applies the impulse (px, py) at the point's offsets.
    void apply(const velocity_constraint& vc, const velocity_constraint_point& p, double px,
               double py) {
        vax -= vc.inv_mass_a * px;
        vay -= vc.inv_mass_a * py;
        wa -= vc.inv_i_a * (p.r_a.x * py - p.r_a.y * px);
        vbx += vc.inv_mass_b * px;
        vby += vc.inv_mass_b * py;
        wb += vc.inv_i_b * (p.r_b.x * py - p.r_b.y * px);
    }
};

void solve_friction(body_pair_velocity& bv, velocity_constraint& vc) {
    const double tx = vc.normal.y; // tangent = normal x 1
    const double ty = -vc.normal.x;
    for (int32_t j = 0; j < vc.point_count; ++j) {
        velocity_constraint_point& p = vc.points[j];
        double dvx = 0.0, dvy = 0.0;
        bv.relative(p, dvx, dvy);
        const double vt = dvx * tx + dvy * ty - vc.tangent_speed;
        double lambda = -p.tangent_mass * vt;
        const double max_friction = vc.friction * p.normal_impulse;
        const double new_impulse = fclamp(p.tangent_impulse + lambda, -max_friction, max_friction);
        lambda = new_impulse - p.tangent_impulse;
        p.tangent_impulse = new_impulse;
        bv.apply(vc, p, lambda * tx, lambda * ty);
    }
}

void solve_normal_one_point(body_pair_velocity& bv, velocity_constraint& vc) {
    velocity_constraint_point& p = vc.points[0];
    double dvx = 0.0, dvy = 0.0;
    bv.relative(p, dvx, dvy);
    const double vn = dvx * vc.normal.x + dvy * vc.normal.y;
    const double lambda = -p.normal_mass * (vn - p.velocity_bias);
    const double new_impulse = max2(p.normal_impulse + lambda, 0.0);
    const double applied = new_impulse - p.normal_impulse;
    p.normal_impulse = new_impulse;
    bv.apply(vc, p, applied * vc.normal.x, applied * vc.normal.y);
}

// The first of the four complementarity cases that holds; false when none does.
bool block_solution(const velocity_constraint& vc, vec2 b, vec2& x) {
    const velocity_constraint_point& p1 = vc.points[0];
    const velocity_constraint_point& p2 = vc.points[1];
    x = -mat_mul(vc.normal_mass, b);
    if (x.x >= 0.0 && x.y >= 0.0) return true;
    x = vec2{-p1.normal_mass * b.x, 0.0};
    const double vn2 = vc.k_block.col1.y * x.x + b.y;
    if (x.x >= 0.0 && vn2 >= 0.0) return true;
    x = vec2{0.0, -p2.normal_mass * b.y};
    const double vn1 = vc.k_block.col2.x * x.y + b.x;
    if (x.y >= 0.0 && vn1 >= 0.0) return true;
    x = vec2{};
    return b.x >= 0.0 && b.y >= 0.0;
}

void solve_normal_block(body_pair_velocity& bv, velocity_constraint& vc) {
    velocity_constraint_point& p1 = vc.points[0];
    velocity_constraint_point& p2 = vc.points[1];
    const vec2 a{p1.normal_impulse, p2.normal_impulse};
    double dv1x = 0.0, dv1y = 0.0, dv2x = 0.0, dv2y = 0.0;
    bv.relative(p1, dv1x, dv1y);
    bv.relative(p2, dv2x, dv2y);
    const double vn1 = dv1x * vc.normal.x + dv1y * vc.normal.y;
    const double vn2 = dv2x * vc.normal.x + dv2y * vc.normal.y;
    const vec2 b = vec2{vn1 - p1.velocity_bias, vn2 - p2.velocity_bias} - mat_mul(vc.k_block, a);
    vec2 x{};
    if (!block_solution(vc, b, x)) return;
    const vec2 d = x - a;
    const vec2 P1 = d.x * vc.normal;
    const vec2 P2 = d.y * vc.normal;
    const vec2 P = P1 + P2;
    bv.vax -= vc.inv_mass_a * P.x;
    bv.vay -= vc.inv_mass_a * P.y;
    bv.wa -= vc.inv_i_a * (cross(p1.r_a, P1) + cross(p2.r_a, P2));
    bv.vbx += vc.inv_mass_b * P.x;
    bv.vby += vc.inv_mass_b * P.y;
    bv.wb += vc.inv_i_b * (cross(p1.r_b, P1) + cross(p2.r_b, P2));
    p1.normal_impulse = x.x;
    p2.normal_impulse = x.y;
}

body_pair_velocity load_velocities(const cont_solver_rec& cs, const velocity_constraint& vc) {
    const Tb2Velocity& a = cs.velocities[vc.index_a];
    const Tb2Velocity& b = cs.velocities[vc.index_b];
    return body_pair_velocity{a.v.x, a.v.y, a.w, b.v.x, b.v.y, b.w};
}

void store_velocities(cont_solver_rec& cs, const velocity_constraint& vc,
                      const body_pair_velocity& bv) {
    cs.velocities[vc.index_a] = Tb2Velocity{vec2{bv.vax, bv.vay}, bv.wa};
    cs.velocities[vc.index_b] = Tb2Velocity{vec2{bv.vbx, bv.vby}, bv.wb};
}

// The transform of one body within a constraint, rebuilt only when its centre or angle
// changed (bit for bit) since the previous point.
struct body_transform_cache {
    double key[3]{};
    bool valid{};
    transform_rec xf{};
    const transform_rec& get(vec2 c, double a, vec2 local_center) {
        const double now[3] = {c.x, c.y, a};
        if (valid && std::memcmp(now, key, sizeof key) == 0) return xf;
        std::memcpy(key, now, sizeof key);
        valid = true;
        xf = body_transform(c, a, local_center);
        return xf;
    }
};

// One pass of position correction. factor is the Baumgarte factor; a body moves only when
// movable(island index) is true.
template <class movable_fn>
double solve_positions(cont_solver_rec& cs, double factor, movable_fn movable) {
    double min_separation = 0.0;
    for (int32_t i = 0; i < cs.count; ++i) {
        const position_constraint& pc = cs.position_constraints[size_t(i)];
        const bool move_a = movable(pc.index_a);
        const bool move_b = movable(pc.index_b);
        const double mA = move_a ? pc.inv_mass_a : 0.0;
        const double iA = move_a ? pc.inv_i_a : 0.0;
        const double mB = move_b ? pc.inv_mass_b : 0.0;
        const double iB = move_b ? pc.inv_i_b : 0.0;
        vec2 cA = cs.positions[pc.index_a].c;
        double aA = cs.positions[pc.index_a].a;
        vec2 cB = cs.positions[pc.index_b].c;
        double aB = cs.positions[pc.index_b].a;
        body_transform_cache cache_a{};
        body_transform_cache cache_b{};
        for (int32_t j = 0; j < pc.point_count; ++j) {
            const transform_rec& xfA = cache_a.get(cA, aA, pc.local_center_a);
            const transform_rec& xfB = cache_b.get(cB, aB, pc.local_center_b);
            position_solver_manifold psm{};
            psm_initialize(psm, pc, xfA, xfB, j);
            const vec2 rA = psm.point - cA;
            const vec2 rB = psm.point - cB;
            min_separation = min2(min_separation, psm.separation);
            const double C =
                fclamp(factor * (psm.separation + b2_linear_slop), -max_linear_correction, 0.0);
            const double rnA = cross(rA, psm.normal);
            const double rnB = cross(rB, psm.normal);
            const double K = mA + mB + iA * rnA * rnA + iB * rnB * rnB;
            const double impulse = K > 0.0 ? -C / K : 0.0;
            const vec2 P = impulse * psm.normal;
            cA -= mA * P;
            aA -= iA * cross(rA, P);
            cB += mB * P;
            aB += iB * cross(rB, P);
        }
        cs.positions[pc.index_a] = Tb2Position{cA, aA};
        cs.positions[pc.index_b] = Tb2Position{cB, aB};
    }
    return min_separation;
}
} // namespace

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
}

void cs_initializevelocityconstraints(cont_solver_rec& cs) {
    for (int32_t i = 0; i < cs.count; ++i)
        init_velocity_constraint(cs, cs.velocity_constraints[size_t(i)],
                                 cs.position_constraints[size_t(i)]);
}

void cs_warmstart(cont_solver_rec& cs) {
    for (int32_t i = 0; i < cs.count; ++i) {
        const velocity_constraint& vc = cs.velocity_constraints[size_t(i)];
        body_pair_velocity bv = load_velocities(cs, vc);
        const vec2 tangent = cross_vs(vc.normal, 1.0);
        for (int32_t j = 0; j < vc.point_count; ++j) {
            const velocity_constraint_point& p = vc.points[j];
            const vec2 P = p.normal_impulse * vc.normal + p.tangent_impulse * tangent;
            bv.apply(vc, p, P.x, P.y);
        }
        store_velocities(cs, vc, bv);
    }
}

void cs_solvevelocityconstraints(cont_solver_rec& cs) {
    for (int32_t i = 0; i < cs.count; ++i) {
        velocity_constraint& vc = cs.velocity_constraints[size_t(i)];
        body_pair_velocity bv = load_velocities(cs, vc);
        solve_friction(bv, vc);
        if (vc.point_count == 1)
            solve_normal_one_point(bv, vc);
        else
            solve_normal_block(bv, vc);
        store_velocities(cs, vc, bv);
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
    switch (pc.type) {
    case e_manifold_circles: {
        const vec2 pointA = apply(xfA, pc.local_point);
        const vec2 pointB = apply(xfB, pc.local_points[0]);
        psm.normal = nrvec(pointB - pointA);
        psm.point = midpoint(pointA, pointB);
        psm.separation = dot(pointB - pointA, psm.normal) - pc.radius_a - pc.radius_b;
        break;
    }
    case e_manifold_faceA: {
        psm.normal = rotate(xfA.q, pc.local_normal);
        const vec2 plane_point = apply(xfA, pc.local_point);
        const vec2 clip_point = apply(xfB, pc.local_points[index]);
        psm.separation = dot(clip_point - plane_point, psm.normal) - pc.radius_a - pc.radius_b;
        psm.point = clip_point;
        break;
    }
    case e_manifold_faceB: {
        psm.normal = rotate(xfB.q, pc.local_normal);
        const vec2 plane_point = apply(xfB, pc.local_point);
        const vec2 clip_point = apply(xfA, pc.local_points[index]);
        psm.separation = dot(clip_point - plane_point, psm.normal) - pc.radius_a - pc.radius_b;
        psm.point = clip_point;
        psm.normal = -psm.normal;
        break;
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
    cs.count = 0;
}
