// Islands and the two solving phases of a world step: b2_solve groups awake bodies connected
// by touching contacts and joints into islands, solves each and puts quiet islands to sleep;
// b2_solvetoi then resolves the earliest times of impact with small sub-step islands. One
// island record and one search stack are module scratch, reused and grown, never shrunk.
#pragma once

#include "physics/p2d_contact.h"
#include "physics/p2d_contact_solver.h"
#include "physics/p2d_joint.h"
#include "physics/p2d_step.h"

#include <cstdint>
#include <vector>

struct b2_world_rec;

// Bodies, contacts and joints of one island with their solver arrays.
struct island_rec {
    contact_istener listener{}; // for post_solve
    std::vector<pbody_rec> bodies{};
    aopcontact_rec contacts{};
    std::vector<pjoint_rec> joints{};
    Tb2Positions positions{};                  // one per body, by island_index
    Tb2Velocities velocities{};                // one per body
    std::vector<rot_rec> start_rotations{};    // one per body: xf.q as the solve starts
    std::vector<int32_t> outgrown_per_chunk{}; // proxies outgrown, per chunk of bodies
    int32_t outgrown_proxies{};                // by the last solve, all chunks
    int32_t body_count{};
    int32_t joint_count{};
    int32_t contact_count{};
    int32_t body_capacity{};
    int32_t contact_capacity{};
    int32_t joint_capacity{};
};

// The module's island record.
extern island_rec the_island;

// Stores the capacities and listener, zeroes the counts and sizes the arrays.
void island_reset(island_rec& island, int32_t body_capacity, int32_t contact_capacity,
                  int32_t joint_capacity, const contact_istener& listener);
// Zeroes the three counts.
void island_clear(island_rec& island);
// Appends a body and gives it its island index.
void island_add_body(island_rec& island, pbody_rec body);
// Appends a contact.
void island_add_contact(island_rec& island, contact_rec* contact);
// Appends a joint.
void island_add_joint(island_rec& island, pjoint_rec joint);
// Integrates, solves and (when allowed) puts the island to sleep.
void island_solve(island_rec& island, const Tb2TimeStep& step, vec2 gravity, bool allow_sleep);
// Solves a time-of-impact sub-step that moves only the two bodies toi_index_a and toi_index_b
// by position correction.
void island_solve_toi(island_rec& island, const Tb2TimeStep& sub_step, int32_t toi_index_a,
                      int32_t toi_index_b);
// Reports the impulses of each contact to post_solve.
void island_report(island_rec& island, const std::vector<velocity_constraint>& constraints);
// Releases the island's arrays.
void island_destroy(island_rec& island);

// Finds and solves the islands of the world, then synchronises fixtures and pairs anew.
void b2_solve(b2_world_rec& world, const Tb2TimeStep& step);
// Resolves times of impact of the world's fast and bullet bodies.
void b2_solvetoi(b2_world_rec& world, const Tb2TimeStep& step);
// For tests: whether the later time-of-impact scans of a phase walk only the contacts that
// can take part (true, the default) or the whole contact list, which chooses the same; and how
// many contacts made during a phase the former has added to its candidates.
void set_toi_candidate_scans(bool on);
int32_t toi_candidates_added_count();
