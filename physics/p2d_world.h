// The physics world: bodies, joints, the contact manager and the step. The owner keeps the
// world record in one place for its whole life, because every body refers back to it. While
// the world is locked (inside b2_step and every hook it calls) creation and destruction
// operations do nothing.
#pragma once

#include "physics/p2d_body.h"
#include "physics/p2d_contact.h"
#include "physics/p2d_fixture.h"
#include "physics/p2d_joint.h"

#include <cstdint>
#include <vector>

struct cb_wrapper_rec; // tree query and ray-cast adapter (p2d_broadphase.h)

// Bits of b2_world_rec::flags.
struct world_flag {
    static constexpr uint16_t new_fixture = 1;  // a fixture was added since the last step
    static constexpr uint16_t locked = 2;       // inside b2_step
    static constexpr uint16_t clear_forces = 4; // clear body forces after each step
};

using joint_destroyed_fnc = void (*)(pjoint_rec joint);
using fixture_destroyed_fnc = void (*)(pfixture_rec fixture);

// A physics world.
struct b2_world_rec {
    uint16_t flags{};                // world_flag bits
    cont_man_rec* contact_manager{}; // owned, created with the world
    pbody_rec body_list{};           // newest first
    pjoint_rec joint_list{};         // newest first
    int32_t body_count{};
    int32_t joint_count{};
    vec2 gravity{}; // m/s^2, scaled by each body's gravity_scale
    bool allow_sleep{};
    joint_destroyed_fnc joint_destroyed{};     // called for joints that go with a body
    fixture_destroyed_fnc fixture_destroyed{}; // called for fixtures that go with a body
    double inv_dt0{};                          // 1/dt of the last step with dt > 0
    bool warm_starting{};
    bool continuous_physics{};
    bool sub_stepping{};  // one time-of-impact event per step
    bool step_complete{}; // the last time-of-impact phase finished
    // Threads that step the world: 0 for the default (the machine's cores, at most 4), 1 for
    // the calling thread alone. Results are the same bytes for every count.
    int32_t thread_count{};
    // The bodies in list order for the step's walks over all of them (their loads overlap in
    // an array, one after the other in a list); remade by the step after a body came or went.
    std::vector<pbody_rec> body_order{};
    bool body_order_stale{true};
};

// A new world with the given gravity and a new contact manager.
b2_world_rec b2_world_create(vec2 gravity);
// Destroys every body (with hooks), then the contact manager. The record stays the owner's.
void b2_world_free(b2_world_rec& world);
// Whether the world is inside b2_step.
bool b2_islocked(const b2_world_rec& world);
// Copies the four hooks into the contact manager.
void b2_setcontactlistener(b2_world_rec& world, const contact_istener& listener);
// A new body linked at the head of the body list; none while locked.
pbody_rec b2_createbody(b2_world_rec& world, const body_def_rec& def);
// Destroys a body with its joints, contacts and fixtures; releases it and clears body when
// free is true. Ignored while locked.
void b2_destroybody(b2_world_rec& world, pbody_rec& body, bool free);
// Advances the world by dt seconds.
void b2_step(b2_world_rec& world, double dt, int32_t velocity_iterations,
             int32_t position_iterations);
// Zeroes the force and torque of every body.
void b2_clearforces(b2_world_rec& world);

// Tree query adapter: reports the fixture of the proxy to wrapper->query_report.
bool world_wrapper_cb_querycallback(void* wrapper, int32_t proxy_id);
// Tree ray-cast adapter: ray-casts the proxy's fixture child and reports a hit to
// wrapper->raycast_report; a miss returns the input's maximum fraction.
double world_wrapper_cb_raycastcallback(void* wrapper, const Tb2RayCastInput& input,
                                        int32_t proxy_id);
// The two adapter wrappers, filled at start-up (query and ray cast).
extern cb_wrapper_rec world_query_wrapper;
extern cb_wrapper_rec world_raycast_wrapper;
