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
    double velocity_bias{}; // restitution target
};

// Velocity constraint of one contact, the island's contact of the same index.
struct velocity_constraint {
    velocity_constraint_point points[2]{};
    vec2 normal{};      // world, from A to B
    mat2 normal_mass{}; // inverse of k_block (block solver only)
    mat2 k_block{};     // effective mass of the two normal constraints
    int32_t index_a{};  // island indices
    int32_t index_b{};
    double inv_mass_a{};
    double inv_mass_b{};
    double inv_i_a{};
    double inv_i_b{};
    double friction{};
    // The contact's surface speed, zero: the iterations' subtraction of it folds away.
    static constexpr double tangent_speed = contact_rec::tangent_speed;
    int32_t point_count{}; // 1 or 2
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
    // Whether the points use A's (B's) transform only to place local points at the origin
    // of a body whose centre of mass is its origin.
    bool centre_only_a{};
    bool centre_only_b{};
};

// One point of a position constraint in world coordinates.
struct position_solver_manifold {
    vec2 normal{};
    vec2 point{};
    double separation{}; // negative when penetrating, metres
};

// One or two constraints solved side by side; second is -1 when alone.
struct solve_pair {
    int32_t first{};
    int32_t second{};
};

// One field of the two constraints of a pair: the first's and the second's, side by side.
struct alignas(16) lane_pair {
    double first{};
    double second{};
};

// A point of both constraints of a pair (the fields of velocity_constraint_point).
struct velocity_pair_point {
    lane_pair r_ax, r_ay, r_bx, r_by;
    lane_pair normal_impulse, tangent_impulse;
    lane_pair normal_mass, tangent_mass, velocity_bias;
};

// Two constraints with the same point count on four different bodies, field by field side
// by side, for the velocity iterations: copied from the constraints once per solve, and the
// impulses copied back after every iteration.
struct velocity_pair {
    velocity_pair_point points[2]{};
    lane_pair normal_x{}, normal_y{};
    lane_pair inv_mass_a{}, inv_i_a{}, inv_mass_b{}, inv_i_b{};
    lane_pair friction{};
    lane_pair k11{}, k21{}, k12{}, k22{}; // k_block by columns
    lane_pair m11{}, m21{}, m12{}, m22{}; // normal_mass by columns
    velocity_constraint* first{};
    velocity_constraint* second{};
};

// The solver state of one island solve. The constraint arrays keep their storage between
// islands, so a steady simulation does not allocate.
struct cont_solver_rec {
    Tb2TimeStep step{};
    Tb2Position* positions{}; // the island's arrays
    Tb2Velocity* velocities{};
    std::vector<position_constraint> position_constraints{};
    std::vector<velocity_constraint> velocity_constraints{};
    contact_rec** contacts{};      // the island's contacts
    const int32_t* body_indices{}; // see cs_initialize; none for the bodies' own
    int32_t count{};               // constraints in use
    // Velocity iteration order: pairs of constraints on four different bodies. A constraint
    // goes into a pair after every pair holding an earlier constraint on one of its bodies,
    // so every body sees its constraints in island order.
    std::vector<solve_pair> pairs{};
    std::vector<velocity_pair> paired{}; // per pair of two constraints, their fields
    int32_t pair_count{};
    bool pairs_current{};              // the pairs are those of the constraints in use
    std::vector<double> separations{}; // per constraint and point, of the latest position pass
    std::vector<int32_t> body_pair{};  // per island body: pair of its latest constraint
    std::vector<int32_t> pair_room{};  // per pair: its point count while it has room, else 0
};

// The module's solver record, reused for every island.
extern cont_solver_rec contact_solver;

// Copies the step, arrays and contacts and fills the constraints from the manifolds. The
// island indices of contact i's two bodies are body_indices[2i] and [2i + 1] when given (a
// static body is in several islands solved side by side), otherwise the bodies' own.
void cs_initialize(cont_solver_rec& cs, const Tb2TimeStep& step, Tb2Position* positions,
                   Tb2Velocity* velocities, contact_rec** contacts, int32_t count,
                   const int32_t* body_indices = nullptr);
// World normals, points, effective masses and restitution biases.
void cs_initializevelocityconstraints(cont_solver_rec& cs);
// cs_initialize and cs_initializevelocityconstraints in one pass over the contacts, with
// the same results, for island positions that are still the bodies' own (sweep centre and
// angle), as at the start of an island solve: the rotation of each body's transform is then
// the rotation of its island angle, bit for bit, and is used as it stands. The plain form of
// the island solve's cs_initializeandwarmstart.
void cs_initializeall(cont_solver_rec& cs, const Tb2TimeStep& step, Tb2Position* positions,
                      Tb2Velocity* velocities, contact_rec** contacts, int32_t count,
                      const int32_t* body_indices = nullptr);
// cs_initializeall, then cs_warmstart when the step warm starts, with the same results: a
// face manifold's two points, and two successive one-point circle manifolds, are filled side
// by side in packed arithmetic, and each constraint is paired as it is warm started.
// body_count is the number of island bodies (the length of the position and velocity arrays).
void cs_initializeandwarmstart(cont_solver_rec& cs, const Tb2TimeStep& step, Tb2Position* positions,
                               Tb2Velocity* velocities, int32_t body_count, contact_rec** contacts,
                               int32_t count, const int32_t* body_indices = nullptr);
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
// World normal, point and separation of point index of a position constraint. For a face
// manifold the reference face belongs to A (face A) or B (face B); the normal always points from A
// to B.
[[gnu::always_inline]] inline void psm_initialize(position_solver_manifold& psm,
                                                  const position_constraint& pc,
                                                  const transform_rec& xfA,
                                                  const transform_rec& xfB, int32_t index) {
    using namespace p2d_ops;
    if (pc.type == e_manifold_circles) {
        const vec2 pointA = b2mul(xfA, pc.local_point);
        const vec2 pointB = b2mul(xfB, pc.local_points[0]);
        psm.normal = nrvec(pointB - pointA);
        psm.point = b2middlepoint(pointA, pointB);
        psm.separation = dot(pointB - pointA, psm.normal) - pc.radius_a - pc.radius_b;
        return;
    }
    const bool face_a = pc.type == e_manifold_faceA;
    const transform_rec& xf_ref = face_a ? xfA : xfB;
    const transform_rec& xf_inc = face_a ? xfB : xfA;
    const vec2 normal = b2mul(xf_ref.q, pc.local_normal);
    const vec2 plane_point = b2mul(xf_ref, pc.local_point);
    const vec2 clip_point = b2mul(xf_inc, pc.local_points[index]);
    psm.separation = dot(clip_point - plane_point, normal) - pc.radius_a - pc.radius_b;
    psm.point = clip_point;
    psm.normal = face_a ? normal : -normal;
}

// Releases the constraint arrays.
void cs_destroy(cont_solver_rec& cs);
