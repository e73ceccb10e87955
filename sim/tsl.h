// The simulation: the fixed-step loop (planetary gravity, springs, timers, debris, world
// step), the point-mass orbit integrator, the contact hooks that arm fuses, and the
// key-bound actions that drive hinge motors, delete parts and release links.
// Every sub-step is 1/360 s; a frame runs 6 sub-steps, 24 with speedup. Nothing in a
// sub-step allocates except building or destroying bodies.
#pragma once

#include "base/maths.h"
#include "physics/phys2d.h"

#include <cstdint>
#include <string>

inline constexpr double tsl_step_length = 1.0 / 360.0; // seconds per sub-step
inline constexpr int32_t tsl_velocity_iterations = 8;  // per world step
inline constexpr int32_t tsl_position_iterations = 3;  // per world step
inline constexpr double tsl_debris_range_sq = 10000.0; // squared distance (100 units)
inline constexpr double tsl_fuse_delay = 1.0;          // seconds from touch to deletion

// Fills cont_lst with the four contact hooks. The program calls it before anything else;
// init_tsl calls it too, so every world gets the hooks. Repeated calls are harmless.
void tsl_start();

// One frame: 6 sub-steps (24 with speedup, more at the higher speed-up levels of
// sim/speed_levels.h), then upd_tracker. The frame time is ignored.
void sim_step(double frame_time);
// One sub-step of 1/360 s: check_debris, planet_gravity, do_engines (sim/engine.h),
// do_springs (while spr_run; while not, damped springs are set to start softly,
// tsl_spring.h), do_actions, the world step.
void sim_substep();
// Number of sub-steps a frame runs for the given speedup setting: (3 s + 1) * 6.
int32_t sim_substeps(bool fast);
// Moves detachable objects out of the world (debris) at >= 100 units from the track point,
// and back in when nearer.
void check_debris();
// Planetary gravity on awake dynamic bodies; orbit integration of debris over h seconds.
void planet_gravity(double h);
// Gravitational acceleration at x from all planets.
vec2 gracc(vec2 x);
// One classical fourth-order Runge-Kutta step of h seconds of a point mass under gracc.
void calcdynrk(double h, vec2& p, vec2& v);
// Spring forces (stiffness and damping) between awake bodies.
void do_springs();
// Counts timed objects down by h seconds and deletes those that run out.
void do_actions(double h);

// Contact hooks handed to the world through cont_lst. begincontact arms a fuse touching a
// trigger; planets are neither. The other three do nothing.
void begincontact(contact_rec& contact);
void endcontact(contact_rec& contact);
void presolve(contact_rec& contact, const Tb2Manifold& old_manifold);
void postsolve(contact_rec& contact, const Tb2ContactImpulse& impulse);

// Turns on (on = true) or off the motors of the hinges whose forward key, then backward key,
// is key; forward hinges get their motor_speed, backward ones its negation.
void act_by_key(const std::string& key, bool on);
// Deletes the elements bound to key on objects with a body, releases the links bound to it,
// and relinks the scene if anything was deleted or released.
void delete_by_key(const std::string& key);
