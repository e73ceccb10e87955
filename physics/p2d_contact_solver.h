// Sequential-impulse contact solver for the touching contacts of one island: warm starting,
// friction before non-penetration, a two-point block solver, and position correction for the
// normal step and for time-of-impact sub-steps. It works on the island's position and
// velocity arrays (indexed by body island_index) and writes impulses back into the manifolds.
#pragma once

#include "physics/p2d_collide.h"
#include "physics/p2d_contact.h"
#include "physics/p2d_step.h"

#include <cstdint>
#include <vector>

// One contact point of a velocity constraint.
struct velocity_constraint_point {
    vec2 r_a{}; // from A's centre of mass to the point
    vec2 r_b{}; // from B's centre of mass to the point
    double normal_impulse{};
    double tangent_impulse{};
    double normal_mass{};
    double tangent_mass{};
    double velocity_bias{};    // restitution target
    double neg_normal_mass{};  // -normal_mass, the factor the iterations use
    double neg_tangent_mass{}; // -tangent_mass
};

// Velocity constraint of one contact.
struct velocity_constraint {
    velocity_constraint_point points[2]{};
    vec2 normal{};      // world, from A to B
    vec2 tangent{};     // normal x 1 = (normal.y, -normal.x)
    mat2 normal_mass{}; // inverse of k_block (block solver only)
    mat2 k_block{};     // effective mass of the two normal constraints
    int32_t index_a{};  // island indices
    int32_t index_b{};
    double inv_mass_a{};
    double inv_mass_b{};
    double inv_i_a{};
    double inv_i_b{};
    double restitution{};
    double friction{};
    double tangent_speed{};
    int32_t point_count{};   // 1 or 2
    int32_t contact_index{}; // into cont_solver_rec::contacts
};

// Position constraint of one contact.
struct position_constraint {
    vec2 local_points[2]{};
    vec2 local_normal{};
    vec2 local_point{};
    int32_t index_a{};
    int32_t index_b{};
    double inv_mass_a{};
    double inv_mass_b{};
    vec2 local_center_a{};
    vec2 local_center_b{};
    double inv_i_a{};
    double inv_i_b{};
    Tb2ManifoldType type{};
    double radius_a{};
    double radius_b{};
    int32_t point_count{};
    // Whether the points use body A's (B's) transform only to place local points at the
    // origin of a body whose centre of mass is its origin: the world point is then the
    // centre itself, whatever the rotation (given a nonzero centre and a finite angle).
    bool rotation_unused_a{};
    bool rotation_unused_b{};
};

// One point of a position constraint in world coordinates.
struct position_solver_manifold {
    vec2 normal{};
    vec2 point{};
    double separation{}; // negative when penetrating, metres
};

// One or two constraints solved together; second is -1 when alone.
struct solve_slot {
    int32_t first{};
    int32_t second{};
};

// The solver state of one island solve. The constraint arrays keep their storage between
// islands, so a steady simulation does not allocate.
struct cont_solver_rec {
    Tb2TimeStep step{};
    Tb2Position* positions{}; // the island's arrays
    Tb2Velocity* velocities{};
    std::vector<position_constraint> position_constraints{};
    std::vector<velocity_constraint> velocity_constraints{};
    contact_rec** contacts{}; // the island's contacts
    int32_t count{};          // constraints in use
    // Solve order: slots of one or two constraints. A constraint goes into the first slot
    // with room after every slot holding an earlier constraint on one of its bodies, so the
    // two constraints of a slot touch disjoint bodies and every body still sees its
    // constraints in the original order; the results are those of the original order.
    std::vector<solve_slot> slots{};
    int32_t slot_count{};
    std::vector<int32_t> order{};         // the constraints slot by slot
    std::vector<int32_t> body_slot{};     // per island body: slot of its latest constraint
    std::vector<int32_t> next_open{};     // per slot: a slot at or after it that may have room
    std::vector<double> separations{};    // per constraint point, from the latest position pass
    int32_t body_count{};                 // island bodies the constraints refer to
    std::vector<transform_rec> body_xf{}; // per island body, built once per velocity init
    std::vector<uint8_t> body_xf_built{};
};

// The module's solver record, reused for every island.
extern cont_solver_rec contact_solver;

// Copies the step, arrays and contacts and fills the constraints from the manifolds.
void cs_initialize(cont_solver_rec& cs, const Tb2TimeStep& step, Tb2Position* positions,
                   Tb2Velocity* velocities, contact_rec** contacts, int32_t count);
// World normals, points, effective masses and restitution biases.
void cs_initializevelocityconstraints(cont_solver_rec& cs);
// Applies the carried-over impulses.
void cs_warmstart(cont_solver_rec& cs);
// One velocity iteration over all constraints.
void cs_solvevelocityconstraints(cont_solver_rec& cs);
// Writes the impulses back into the manifolds.
void cs_storeimpulses(cont_solver_rec& cs);
// One position iteration; true when the deepest penetration is at most 3 slops.
bool cs_solvepositionconstraints(cont_solver_rec& cs);
// One position iteration moving only the two time-of-impact bodies; true within 1.5 slops.
bool cs_solvetoipositionconstraints(cont_solver_rec& cs, int32_t toi_index_a, int32_t toi_index_b);
// World normal, point and separation of point index of a position constraint.
void psm_initialize(position_solver_manifold& psm, const position_constraint& pc,
                    const transform_rec& xfA, const transform_rec& xfB, int32_t index);
// Releases the constraint arrays.
void cs_destroy(cont_solver_rec& cs);
