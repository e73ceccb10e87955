// The revolute joint (hinge): two bodies share an anchor point and turn relative to each
// other, optionally within angle limits and driven by a velocity motor of bounded torque.
// Relative angle = angle of B - angle of A - reference_angle, radians.
#pragma once

#include "physics/p2d_joint.h"

#include <cstdint>

inline constexpr int32_t e_revolute_joint = 102; // joint kind of the revolute joint

// State of the angle limit during a solve.
enum Tb2LimitState : uint8_t {
    inactive_limit = 0,
    at_lower_limit = 1,
    at_upper_limit = 2,
    equal_limits = 3,
};

// Definition of a revolute joint (see revolute_joint_def_create for the defaults).
struct revolute_joint_def_rec : joint_def_rec {
    vec2 local_anchor_a{};    // anchor in body A's frame
    vec2 local_anchor_b{};    // anchor in body B's frame
    double reference_angle{}; // angle of B minus angle of A at zero joint angle, radians
    bool enable_limit{};
    double lower_angle{}; // radians
    double upper_angle{}; // radians
    bool enable_motor{};
    double motor_speed{};      // radians per second
    double max_motor_torque{}; // newton-metres
};

// A revolute joint.
struct revolute_joint_rec : joint_rec {
    vec2 local_anchor_a{};
    vec2 local_anchor_b{};
    vec impulse{};          // x, y: point impulse; z: limit impulse
    double motor_impulse{}; // accumulated motor impulse of the current step
    bool enable_motor{};
    double max_motor_torque{}; // newton-metres
    double motor_speed{};      // radians per second; the scene writes it directly
    bool enable_limit{};
    double reference_angle{};
    double lower_angle{};
    double upper_angle{};
    // Solver values of the current island solve.
    int32_t index_a{};
    int32_t index_b{};
    vec2 r_a{}; // anchor relative to A's centre of mass, world orientation
    vec2 r_b{};
    vec2 local_center_a{};
    vec2 local_center_b{};
    double inv_mass_a{};
    double inv_mass_b{};
    double inv_i_a{};
    double inv_i_b{};
    mat mass{};            // effective mass of the point and angle constraints
    double motor_mass{};   // effective mass of the motor (1 / (iA + iB)), or 0
    uint8_t limit_state{}; // a Tb2LimitState
};

// Base clear, then the revolute defaults: everything 0 or false, type 102, create set.
void revolute_joint_def_create(revolute_joint_def_rec& def);
// Sets the bodies, the local anchors of the world point anchor and the reference angle.
void revolute_joint_def_initialize(revolute_joint_def_rec& def, pbody_rec body_a, pbody_rec body_b,
                                   vec2 anchor);
// Allocates a revolute joint from a revolute_joint_def_rec (the definition's constructor).
pjoint_rec revolute_joint_create(const joint_def_rec& def);
// Wakes both bodies, then switches the motor.
void revolute_joint_enablemotor(pjoint_rec j, bool flag);
// World anchor on body A.
vec2 revolute_joint_getanchora(pjoint_rec j);
// World anchor on body B.
vec2 revolute_joint_getanchorb(pjoint_rec j);
// inv_dt times the point impulse.
vec2 revolute_joint_getreactionforce(pjoint_rec j, double inv_dt);
// inv_dt times the limit impulse.
double revolute_joint_getreactiontorque(pjoint_rec j, double inv_dt);
// Prepares the constraints of one island solve and applies the warm-start impulses.
void revolute_joint_initvelocityconstraints(pjoint_rec j, const Tb2SolverData& data);
// One velocity iteration: motor, then limit and point (or point alone).
void revolute_joint_solvevelocityconstraints(pjoint_rec j, const Tb2SolverData& data);
// One position iteration; true when anchor gap <= 0.005 and limit error <= angular slop.
bool revolute_joint_solvepositionconstraints(pjoint_rec j, const Tb2SolverData& data);
