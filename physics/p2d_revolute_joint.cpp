// Revolute joint solver. The point constraint keeps the two anchors together; the limit adds
// an angle row to make a 3x3 system; the motor is a separate angular row whose accumulated
// impulse is clamped to max_motor_torque * dt. Impulses carry over between steps for warm
// starting, scaled by the step ratio.
#include "physics/p2d_revolute_joint.h"

#include "physics/p2d_body.h"

#include <cmath>

using namespace p2d_ops;

namespace {
// Limits closer together than this, about 4 degrees, count as one fixed angle.
constexpr double k_equal_limit_span = 0.06981317007977318;       // twice the angular slop
constexpr double k_max_angular_correction = 0.13962634015954636; // 8 degrees per iteration

// The cast is unchecked, so the joint passed in must have come from revolute_joint_create.
revolute_joint_rec* as_revolute(pjoint_rec j) { return static_cast<revolute_joint_rec*>(j); }

rot_rec rotation(double angle) {
    rot_rec q{};
    setangle(q, angle);
    return q;
}

// Chooses which side of the limit acts in this step. impulse.z survives while the joint stays at
// the same limit, so it can warm-start, and is cleared on arrival from another state, because the
// lower limit pushes with z >= 0 and the upper with z <= 0. With fixed rotation the angle row has
// zero mass and cannot be solved, hence the early exit.
void set_limit_state(revolute_joint_rec& j, double aA, double aB, bool fixed_rotation) {
    if (!j.enable_limit || fixed_rotation) {
        // An inactive limit holds no impulse: a limit switched off while it was pushing
        // would otherwise keep warm-starting that push forever.
        j.limit_state = inactive_limit;
        j.impulse.z = 0.0;
        return;
    }
    const double angle = aB - aA - j.reference_angle;
    // Tested first, so that a narrow range does not flip between its two ends. Limits 0 and 0.05
    // span less than 0.0698 and are held as equal.
    if (std::fabs(j.upper_angle - j.lower_angle) < k_equal_limit_span) {
        j.limit_state = equal_limits;
    } else if (angle <= j.lower_angle) {
        if (j.limit_state != at_lower_limit) j.impulse.z = 0.0;
        j.limit_state = at_lower_limit;
    } else if (angle >= j.upper_angle) {
        if (j.limit_state != at_upper_limit) j.impulse.z = 0.0;
        j.limit_state = at_upper_limit;
    } else {
        j.limit_state = inactive_limit;
        j.impulse.z = 0.0;
    }
}

// Limit and point rows together; returns the impulse applied this iteration.
vec solve_limit_and_point(revolute_joint_rec& j, vec2 cdot1, double cdot2) {
    // Solves mass * s = relative velocity; the negated solution is the impulse that would cancel
    // that velocity in all three rows.
    const vec s = solve33(j.mass, vec{cdot1.x, cdot1.y, cdot2});
    vec lambda{-s.x, -s.y, -s.z};
    const bool at_lower = j.limit_state == at_lower_limit;
    const bool at_upper = j.limit_state == at_upper_limit;
    // The sign test is on the accumulated impulse, not on this increment, so a later iteration may
    // take back part of an earlier push. At the lower limit, a stored 2 with an increment of -3
    // gives -1, so the limit is released.
    const double new_z = j.impulse.z + lambda.z;
    if ((at_lower && new_z < 0.0) || (at_upper && new_z > 0.0)) {
        // The limit would pull: release it and solve the point rows alone.
        const vec2 rhs = -cdot1 + j.impulse.z * vec2{j.mass.col3.x, j.mass.col3.y};
        const vec2 reduced = solve22(j.mass, rhs);
        // The z part undoes exactly what was applied so far, so it must be read before impulse.z
        // is zeroed below.
        lambda = vec{reduced.x, reduced.y, -j.impulse.z};
        j.impulse.x += reduced.x;
        j.impulse.y += reduced.y;
        j.impulse.z = 0.0;
    } else {
        j.impulse += lambda;
    }
    return lambda;
}
} // namespace

void revolute_joint_def_create(revolute_joint_def_rec& def) {
    // Runs before the fields below are set, since the base clear would otherwise undo type and
    // create.
    joint_def_create(def);
    def.local_anchor_a = vec2{};
    def.local_anchor_b = vec2{};
    def.reference_angle = 0.0;
    def.enable_limit = false;
    def.lower_angle = 0.0;
    def.upper_angle = 0.0;
    def.enable_motor = false;
    def.motor_speed = 0.0;
    def.max_motor_torque = 0.0;
    def.type = e_revolute_joint;
    def.create = revolute_joint_create;
}

// The bodies' current pose defines the joint: their present relative angle becomes joint angle
// zero, from which the limits are measured. Limit and motor settings are left as they were.
void revolute_joint_def_initialize(revolute_joint_def_rec& def, pbody_rec body_a, pbody_rec body_b,
                                   vec2 anchor) {
    def.body_a = body_a;
    def.body_b = body_b;
    def.local_anchor_a = body_getlocalpoint(body_a, anchor);
    def.local_anchor_b = body_getlocalpoint(body_b, anchor);
    def.reference_angle = body_getangle(body_b) - body_getangle(body_a);
}

pjoint_rec revolute_joint_create(const joint_def_rec& base) {
    // The definition must really be a revolute_joint_def_rec; nothing here checks its type field.
    const auto& def = static_cast<const revolute_joint_def_rec&>(base);
    revolute_joint_rec* j = jnt_allocate<revolute_joint_rec>();
    jnt_create(*j, def);
    // These pointers let code that holds just the base record reach the revolute versions.
    j->init_velocity_constraints = revolute_joint_initvelocityconstraints;
    j->solve_velocity_constraints = revolute_joint_solvevelocityconstraints;
    j->solve_position_constraints = revolute_joint_solvepositionconstraints;
    j->get_anchor_a = revolute_joint_getanchora;
    j->get_anchor_b = revolute_joint_getanchorb;
    j->get_reaction_force = revolute_joint_getreactionforce;
    j->get_reaction_torque = revolute_joint_getreactiontorque;
    j->local_anchor_a = def.local_anchor_a;
    j->local_anchor_b = def.local_anchor_b;
    j->reference_angle = def.reference_angle;
    j->enable_limit = def.enable_limit;
    j->lower_angle = def.lower_angle;
    j->upper_angle = def.upper_angle;
    j->enable_motor = def.enable_motor;
    j->motor_speed = def.motor_speed;
    j->max_motor_torque = def.max_motor_torque;
    // With zero impulses, the first warm start adds nothing.
    j->impulse = vec{};
    j->motor_impulse = 0.0;
    j->limit_state = inactive_limit;
    return j;
}

// Wakes the bodies even if the flag does not change. The stored motor impulse is not touched here;
// the next velocity initialisation clears it if the motor is off.
void revolute_joint_enablemotor(pjoint_rec j, bool flag) {
    body_setawake(j->body_a, true);
    body_setawake(j->body_b, true);
    as_revolute(j)->enable_motor = flag;
}

vec2 revolute_joint_getanchora(pjoint_rec j) {
    return body_getworldpoint(j->body_a, as_revolute(j)->local_anchor_a);
}

vec2 revolute_joint_getanchorb(pjoint_rec j) {
    return body_getworldpoint(j->body_b, as_revolute(j)->local_anchor_b);
}

// An impulse divided by the step time is a force: with inv_dt = 60, an impulse of (0.5, 0) reads
// as (30, 0).
vec2 revolute_joint_getreactionforce(pjoint_rec j, double inv_dt) {
    const vec& p = as_revolute(j)->impulse;
    return inv_dt * vec2{p.x, p.y};
}

// The motor's share is kept apart in motor_impulse and is not included.
double revolute_joint_getreactiontorque(pjoint_rec j, double inv_dt) {
    return inv_dt * as_revolute(j)->impulse.z;
}

// Must run before the velocity and position iterations, which reuse the indices, masses and local
// centres cached here.
void revolute_joint_initvelocityconstraints(pjoint_rec jp, const Tb2SolverData& data) {
    revolute_joint_rec& j = *as_revolute(jp);
    j.index_a = j.body_a->island_index;
    j.index_b = j.body_b->island_index;
    j.local_center_a = j.body_a->sweep.local_center;
    j.local_center_b = j.body_b->sweep.local_center;
    j.inv_mass_a = j.body_a->inv_mass;
    j.inv_mass_b = j.body_b->inv_mass;
    j.inv_i_a = j.body_a->inv_inertia;
    j.inv_i_b = j.body_b->inv_inertia;
    const double aA = data.positions[j.index_a].a;
    const double aB = data.positions[j.index_b].a;
    vec2 vA = data.velocities[j.index_a].v;
    double wA = data.velocities[j.index_a].w;
    vec2 vB = data.velocities[j.index_b].v;
    double wB = data.velocities[j.index_b].w;

    // Arms run from the centre of mass, not the body origin, because the solver's positions and
    // velocities refer to the centre. They stay fixed through the velocity iterations.
    j.r_a = b2mul(rotation(aA), j.local_anchor_a - j.local_center_a);
    j.r_b = b2mul(rotation(aB), j.local_anchor_b - j.local_center_b);
    const vec2 ra = j.r_a, rb = j.r_b;
    const double mA = j.inv_mass_a, mB = j.inv_mass_b, iA = j.inv_i_a, iB = j.inv_i_b;
    // Symmetric matrix giving the change of relative velocity per unit impulse; rows x and y are
    // the anchor, z the angle. With all inverse masses and inertias 1, ra = (1, 0) and rb = (-1,
    // 0), the diagonal is 2, 4, 2 and the rest is 0.
    j.mass.col1.x = mA + mB + ra.y * ra.y * iA + rb.y * rb.y * iB;
    j.mass.col1.y = -ra.y * ra.x * iA - rb.y * rb.x * iB;
    j.mass.col1.z = -ra.y * iA - rb.y * iB;
    j.mass.col2.x = j.mass.col1.y;
    j.mass.col2.y = mA + mB + ra.x * ra.x * iA + rb.x * rb.x * iB;
    j.mass.col2.z = ra.x * iA + rb.x * iB;
    j.mass.col3.x = j.mass.col1.z;
    j.mass.col3.y = j.mass.col2.z;
    j.mass.col3.z = iA + iB;

    j.motor_mass = iA + iB;
    // Stays 0 when neither body can turn, which avoids a division by zero.
    if (j.motor_mass > 0.0) j.motor_mass = 1.0 / j.motor_mass;
    const bool fixed_rotation = iA + iB == 0.0;
    if (!j.enable_motor || fixed_rotation) j.motor_impulse = 0.0;
    // Has to precede warm starting, so that a limit impulse that no longer applies is dropped
    // before it reaches the velocities.
    set_limit_state(j, aA, aB, fixed_rotation);

    if (data.step.warm_starting) {
        // Rescales the impulses to the new step length: a ratio of 0.5 turns a stored 4 into 2.
        j.impulse = nmulv(j.impulse, data.step.dt_ratio);
        j.motor_impulse *= data.step.dt_ratio;
        const vec2 P{j.impulse.x, j.impulse.y};
        vA -= mA * P;
        // A takes the opposite of what B takes, which conserves momentum. The motor and limit
        // impulses are pure turning impulses and need no arm.
        wA -= iA * (cross(ra, P) + j.motor_impulse + j.impulse.z);
        vB += mB * P;
        wB += iB * (cross(rb, P) + j.motor_impulse + j.impulse.z);
    } else {
        j.impulse = vec{};
        j.motor_impulse = 0.0;
    }
    data.velocities[j.index_a].v = vA;
    data.velocities[j.index_a].w = wA;
    data.velocities[j.index_b].v = vB;
    data.velocities[j.index_b].w = wB;
}

// The motor goes first, so the point and limit rows correct whatever anchor motion it causes and
// have the last word in the iteration.
void revolute_joint_solvevelocityconstraints(pjoint_rec jp, const Tb2SolverData& data) {
    revolute_joint_rec& j = *as_revolute(jp);
    vec2 vA = data.velocities[j.index_a].v;
    double wA = data.velocities[j.index_a].w;
    vec2 vB = data.velocities[j.index_b].v;
    double wB = data.velocities[j.index_b].w;
    const double mA = j.inv_mass_a, mB = j.inv_mass_b, iA = j.inv_i_a, iB = j.inv_i_b;
    const bool fixed_rotation = iA + iB == 0.0;

    // With equal limits the angle is held fixed, and a motor would just work against the limit.
    if (j.enable_motor && j.limit_state != equal_limits && !fixed_rotation) {
        const double cdot = wB - wA - j.motor_speed;
        const double max_impulse = data.step.dt * j.max_motor_torque;
        const double old_impulse = j.motor_impulse;
        // Clamps the running total and applies the difference. With a maximum of 1, a stored 0.8
        // and a wanted change of 0.5, the total becomes 1 and lambda 0.2.
        j.motor_impulse = fclamp(old_impulse - j.motor_mass * cdot, -max_impulse, max_impulse);
        const double lambda = j.motor_impulse - old_impulse;
        wA -= iA * lambda;
        wB += iB * lambda;
    }

    if (j.enable_limit && j.limit_state != inactive_limit && !fixed_rotation) {
        // Velocity of B's anchor relative to A's, using the angular velocities the motor has just
        // changed.
        const vec2 cdot1 = vB + b2cross(wB, j.r_b) - vA - b2cross(wA, j.r_a);
        const double cdot2 = wB - wA;
        vec lambda{};
        // A fixed angle may be pushed either way, so the limit impulse needs no sign test here.
        if (j.limit_state == equal_limits) {
            const vec s = solve33(j.mass, vec{cdot1.x, cdot1.y, cdot2});
            lambda = vec{-s.x, -s.y, -s.z};
            j.impulse += lambda;
        } else {
            lambda = solve_limit_and_point(j, cdot1, cdot2);
        }
        const vec2 P{lambda.x, lambda.y};
        vA -= mA * P;
        wA -= iA * (cross(j.r_a, P) + lambda.z);
        vB += mB * P;
        wB += iB * (cross(j.r_b, P) + lambda.z);
    } else {
        const vec2 cdot = vB + b2cross(wB, j.r_b) - vA - b2cross(wA, j.r_a);
        const vec2 lambda = solve22(j.mass, -cdot);
        j.impulse.x += lambda.x;
        j.impulse.y += lambda.y;
        vA -= mA * lambda;
        wA -= iA * cross(j.r_a, lambda);
        vB += mB * lambda;
        wB += iB * cross(j.r_b, lambda);
    }
    data.velocities[j.index_a].v = vA;
    data.velocities[j.index_a].w = wA;
    data.velocities[j.index_b].v = vB;
    data.velocities[j.index_b].w = wB;
}

// Corrects positions directly, angle first and then anchor gap, without touching the accumulated
// impulses. The limit state is the one chosen at initialisation.
bool revolute_joint_solvepositionconstraints(pjoint_rec jp, const Tb2SolverData& data) {
    revolute_joint_rec& j = *as_revolute(jp);
    vec2 cA = data.positions[j.index_a].c;
    double aA = data.positions[j.index_a].a;
    vec2 cB = data.positions[j.index_b].c;
    double aB = data.positions[j.index_b].a;
    const double mA = j.inv_mass_a, mB = j.inv_mass_b, iA = j.inv_i_a, iB = j.inv_i_b;
    const bool fixed_rotation = iA + iB == 0.0;

    double angular_error = 0.0;
    if (j.enable_limit && j.limit_state != inactive_limit && !fixed_rotation) {
        const double angle = aB - aA - j.reference_angle;
        double limit_impulse = 0.0;
        if (j.limit_state == equal_limits) {
            // Both limits are treated as lower_angle. The clamp bound is above the slop, so a
            // clamped error still fails the final test.
            const double C =
                fclamp(angle - j.lower_angle, -k_max_angular_correction, k_max_angular_correction);
            limit_impulse = -j.motor_mass * C;
            angular_error = std::fabs(C);
        } else if (j.limit_state == at_lower_limit) {
            double C = angle - j.lower_angle;
            angular_error = -C;
            // Leaves the slop uncorrected so that the limit stays in contact. At 0.1 below the
            // limit, C becomes -0.0651 and the joint turns back by 0.0651.
            C = fclamp(C + b2_angular_slop, -k_max_angular_correction, 0.0);
            limit_impulse = -j.motor_mass * C;
        } else if (j.limit_state == at_upper_limit) {
            double C = angle - j.upper_angle;
            angular_error = C;
            // Mirror of the lower case: 0.2 beyond the limit gives 0.1651, which is cut to 0.1396
            // for this iteration.
            C = fclamp(C - b2_angular_slop, 0.0, k_max_angular_correction);
            limit_impulse = -j.motor_mass * C;
        }
        aA -= iA * limit_impulse;
        aB += iB * limit_impulse;
    }

    // Arms are rebuilt from the angles just corrected; those cached for the velocity solve would
    // be out of date.
    const vec2 ra = b2mul(rotation(aA), j.local_anchor_a - j.local_center_a);
    const vec2 rb = b2mul(rotation(aB), j.local_anchor_b - j.local_center_b);
    const vec2 C = (cB + rb) - (cA + ra);
    // Measured before the correction below, so an iteration that closes a large gap still returns
    // false and the next one confirms it.
    const double position_error = modv(C);
    mat2 K{};
    // The point block of the effective mass, recomputed for the new arms instead of taken from
    // j.mass.
    K.col1.x = mA + mB + iA * ra.y * ra.y + iB * rb.y * rb.y;
    K.col1.y = -iA * ra.x * ra.y - iB * rb.x * rb.y;
    K.col2.x = K.col1.y;
    K.col2.y = mA + mB + iA * ra.x * ra.x + iB * rb.x * rb.x;
    const vec2 impulse = -solve(K, C);
    cA -= mA * impulse;
    aA -= iA * cross(ra, impulse);
    cB += mB * impulse;
    aB += iB * cross(rb, impulse);

    data.positions[j.index_a].c = cA;
    data.positions[j.index_a].a = aA;
    data.positions[j.index_b].c = cB;
    data.positions[j.index_b].a = aB;
    return position_error <= b2_linear_slop && angular_error <= b2_angular_slop;
}
