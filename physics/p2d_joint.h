// The joint base: the record every joint kind begins with (links, edges, bodies and the
// seven joint procedures), the base definition, and joint creation and destruction in the
// world. A joint kind derives its record from joint_rec and its definition from
// joint_def_rec; its constructor allocates the record with jnt_allocate, and b2_destroyjoint
// releases it, so every joint record must be trivially destructible.
#pragma once

#include "physics/p2d_rec.h"
#include "physics/p2d_step.h"

#include <cstdint>
#include <new>
#include <type_traits>

struct b2_world_rec;
struct joint_rec;
struct joint_def_rec;
using pjoint_rec = joint_rec*; // reference to a joint of any kind

// Edge of a body's joint list.
struct joint_edge_rec {
    pbody_rec other{}; // the body at the other end
    pjoint_rec joint{};
    joint_edge_rec* prev{};
    joint_edge_rec* next{};
};

// Builds the velocity constraints of one island solve.
using joint_init_velocity_fnc = void (*)(pjoint_rec j, const Tb2SolverData& data);
// One velocity iteration.
using joint_solve_velocity_fnc = void (*)(pjoint_rec j, const Tb2SolverData& data);
// One position iteration; true when the position error is within tolerance.
using joint_solve_position_fnc = bool (*)(pjoint_rec j, const Tb2SolverData& data);
// A world anchor of the joint.
using joint_anchor_fnc = vec2 (*)(pjoint_rec j);
// Reaction force for a step of 1/inv_dt seconds.
using joint_reaction_force_fnc = vec2 (*)(pjoint_rec j, double inv_dt);
// Reaction torque for a step of 1/inv_dt seconds.
using joint_reaction_torque_fnc = double (*)(pjoint_rec j, double inv_dt);
// Allocates and fills a joint of the definition's kind.
using joint_create_fnc = pjoint_rec (*)(const joint_def_rec& def);

// The part every joint begins with.
struct joint_rec {
    int32_t type{};    // joint kind; 0 is no kind
    pjoint_rec prev{}; // world joint list, newest first
    pjoint_rec next{};
    joint_edge_rec edge_a{}; // in body_a's joint list, other = body_b
    joint_edge_rec edge_b{}; // in body_b's joint list, other = body_a
    pbody_rec body_a{};
    pbody_rec body_b{};
    int32_t index{};          // 0 at creation
    bool island_flag{};       // already added to the island being built
    bool collide_connected{}; // the two bodies may still collide with each other
    void* user_data{};
    joint_init_velocity_fnc init_velocity_constraints{};
    joint_solve_velocity_fnc solve_velocity_constraints{};
    joint_solve_position_fnc solve_position_constraints{};
    joint_anchor_fnc get_anchor_a{};
    joint_anchor_fnc get_anchor_b{};
    joint_reaction_force_fnc get_reaction_force{};
    joint_reaction_torque_fnc get_reaction_torque{};
};

// The part every joint definition begins with.
struct joint_def_rec {
    int32_t type{}; // joint kind; 0 refuses creation
    void* user_data{};
    pbody_rec body_a{};
    pbody_rec body_b{};
    bool collide_connected{};
    joint_create_fnc create{}; // constructor of the kind
};

// Clears the base definition (all zero, none or false).
void joint_def_create(joint_def_rec& def);
// Fills the joint_rec part from a definition; links and edges none, index 0.
void jnt_create(joint_rec& j, const joint_def_rec& def);
// Creates a joint in the world (none while locked or for a definition of no kind).
pjoint_rec b2_createjoint(b2_world_rec& world, const joint_def_rec& def);
// Removes a joint from the world and releases it; joint becomes none. Ignored while locked.
void b2_destroyjoint(b2_world_rec& world, pjoint_rec& joint);

// Zero-filled storage for a joint kind record T, released by b2_destroyjoint.
template <class T> T* jnt_allocate() {
    static_assert(std::is_base_of_v<joint_rec, T> && std::is_trivially_destructible_v<T>);
    return new (::operator new(sizeof(T))) T{};
}
// Releases storage obtained from jnt_allocate.
void jnt_release(pjoint_rec j);
