// Rigid bodies: the body record, its definition and the body operations. A body belongs to
// one world, sits in the world's doubly linked body list, owns its fixtures (singly linked,
// newest first) and is reached from its contacts and joints through edge lists. sweep holds
// the centre-of-mass motion over the current step; xf is kept consistent with the sweep's end.
#pragma once

#include "physics/p2d_math.h"
#include "physics/p2d_rec.h"

#include <cstdint>

struct b2_world_rec;
struct joint_edge_rec;
struct Tb2ContactEdge;

// How a body moves.
enum body_type : uint8_t {
    b2_staticBody = 0,    // never moves, infinite mass
    b2_kinematicBody = 1, // moves by its velocity, infinite mass
    b2_dynamicBody = 2,   // moved by forces and contacts
};

// Bits of body_rec::flags.
struct body_flag {
    static constexpr uint16_t island = 1;             // placed in an island during this solve
    static constexpr uint16_t awake = 2;              // simulated
    static constexpr uint16_t auto_sleep = 4;         // may fall asleep
    static constexpr uint16_t bullet = 8;             // continuous collision against dynamic bodies
    static constexpr uint16_t fixed_rotation = 16;    // rotational inertia forced to 0
    static constexpr uint16_t active = 32;            // has broad-phase proxies
    static constexpr uint16_t proxies_outgrown = 64;  // prepared proxy moves wait for the commit
    static constexpr uint16_t ignore_colliding = 128; // refuses contacts as the second body
};

// A rigid body.
struct body_rec {
    body_type type{};
    uint16_t flags{};       // body_flag bits
    int32_t island_index{}; // position in the island being solved
    b2_world_rec* world{};  // owning world
    pbody_rec prev{};       // world body list
    pbody_rec next{};
    pfixture_rec fixture_list{}; // newest first
    int32_t fixture_count{};
    joint_edge_rec* joint_list{};   // first joint edge
    Tb2ContactEdge* contact_list{}; // first contact edge
    double mass{};                  // kilograms
    double inv_mass{};              // 1/mass, 0 for static and kinematic bodies
    double inertia{};               // about the centre of mass, kg*m^2
    double inv_inertia{};
    double stored_inertia{};   // about the body origin: inertia + mass*|local_center|^2
    double linear_damping{};   // per second
    double angular_damping{};  // per second
    double gravity_scale{};    // factor on the world gravity
    transform_rec xf{};        // body origin and rotation
    sweep_rec sweep{};         // centre-of-mass motion over the current step
    vec2 linear_velocity{};    // of the centre of mass, metres per second
    double angular_velocity{}; // radians per second
    vec2 force{};              // newtons accumulated since the last step
    double torque{};           // newton-metres accumulated since the last step
    double sleep_time{};       // seconds the body has been slow enough to sleep
    void* user_data{};         // owner's data (the scene's object index)
};

// What a new body starts with (see blank_body_def for the defaults).
struct body_def_rec {
    body_type type{};
    void* user_data{};
    bool ignore_colliding{};
    vec2 position{};
    double angle{};
    vec2 linear_velocity{};
    double angular_velocity{};
    double linear_damping{};
    double angular_damping{};
    bool allow_sleep{};
    bool awake{};
    bool fixed_rotation{};
    bool bullet{};
    bool active{};
    double gravity_scale{}; // not read by body_create: every body starts with 1
};

// Static body at the origin, awake, active, allowed to sleep, gravity scale 1.
body_def_rec blank_body_def();
// Allocates and fills a body for world; only b2_createbody calls it.
pbody_rec body_create(const body_def_rec& def, b2_world_rec* world);

// The body origin.
vec2 body_getposition(pbody_rec b);
// The body angle (sweep end), radians.
double body_getangle(pbody_rec b);
// A body point in world coordinates.
vec2 body_getworldpoint(pbody_rec b, vec2 p);
// A world point in body coordinates.
vec2 body_getlocalpoint(pbody_rec b, vec2 p);
// Places the body; moves its proxies and pairs new overlaps at once. Ignored while locked.
void body_settransform(pbody_rec b, vec2 position, double angle);
// Sets the linear velocity (not for static bodies); a non-zero value wakes the body.
void body_setlinearvelocity(pbody_rec b, vec2 v);
// Sets the angular velocity (not for static bodies); a non-zero value wakes the body.
void body_setangularvelocity(pbody_rec b, double w);
// Adds a force at a world point (dynamic bodies only); wakes the body.
void body_applyforce(pbody_rec b, vec2 f, vec2 point);
// Adds a force at the centre of mass (dynamic bodies only); wakes the body.
void body_applyforcetocenter(pbody_rec b, vec2 f);
// Wakes the body, or puts it to sleep with velocities, force and torque zeroed.
void body_setawake(pbody_rec b, bool flag);
// The awake bit.
bool body_isawake(pbody_rec b);
// The active bit.
bool body_isactive(pbody_rec b);
// The bullet bit.
bool body_isbullet(pbody_rec b);
// The ignore-colliding bit.
bool body_iscollidingignored(pbody_rec b);
// Recomputes mass, centre of mass and inertia from the fixtures with non-zero density.
void body_reset_mass_data(pbody_rec b);
// stored_inertia = inertia + mass*|local_center|^2.
void body_computestoredinertia(pbody_rec b);
// Whether b may get a contact with other (b's ignore-colliding bit, types, joints).
bool body_shouldcollide(pbody_rec b, pbody_rec other);
// Moves the proxies from the transform at the sweep start to xf: prepare, then commit.
void body_synchronizefixtures(pbody_rec b);
// The halves of body_synchronizefixtures (see fix_prepare_synchronize): the proxy boxes,
// computed without touching the tree, so that separate islands can do it side by side; and
// the tree moves, in body order afterwards. start_rotation is the rotation of sweep.a0
// (the island solve has it from xf.q at the step start). Prepare returns the outgrown proxies.
int32_t body_prepare_fixture_moves(pbody_rec b, rot_rec start_rotation);
void body_commit_fixture_moves(pbody_rec b);
// xf from the sweep end.
void body_synchronizetransform(pbody_rec b);
// body_synchronizetransform, the rotation evaluated without the memo (for angles the step
// has just made, which the memo would rarely hold): the same bits.
void body_synchronizetransform_direct(pbody_rec b);
// body_synchronizetransform_direct of two bodies, their rotations side by side
// (exact_rotation_pair): the same bits.
void body_synchronizetransform_pair(pbody_rec a, pbody_rec b);
// Moves the sweep start to alpha and puts the body there.
void body_advance(pbody_rec b, double alpha);
