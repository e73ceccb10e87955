// Contacts and the contact manager. A contact exists for every pair of fixture children whose
// fat boxes overlap and that pass filtering; it sits in the manager's doubly linked list
// (newest first) and in both bodies' contact-edge lists. The manager owns the broad phase,
// creates contacts for new pairs, updates them once per step and calls the listener hooks.
#pragma once

#include "physics/p2d_body.h"
#include "physics/p2d_collide.h"
#include "physics/p2d_fixture.h"
#include "physics/p2d_rec.h"

#include <cstdint>
#include <vector>

struct broadphase_rec;

// Edge of a body's contact list.
struct Tb2ContactEdge {
    pbody_rec other{}; // the body at the other end
    contact_rec* contact{};
    Tb2ContactEdge* prev{};
    Tb2ContactEdge* next{};
};

// Bits of contact_rec::flags.
struct contact_flag {
    static constexpr uint16_t island = 1;      // already added to the island being built
    static constexpr uint16_t touching = 2;    // manifold has points (sensors: shapes overlap)
    static constexpr uint16_t enabled = 4;     // the solver may use it; set at every update
    static constexpr uint16_t filter_flag = 8; // filtering must be applied again
    // A fat box of one of its proxies may have changed since the contact was made (from a
    // pair whose fat boxes overlap) or last passed the narrow phase's overlap test; set by
    // flag_overlap_tests.
    static constexpr uint16_t boxes_moved = 16;
    static constexpr uint16_t toi = 32; // toi holds a valid time of impact
};

// A contact between two fixture children, in four cache lines from a line start. The first
// line holds what the walks over the manager's list read (flags, the time-of-impact cache,
// the link to the next contact and both bodies through the edges), so that the
// time-of-impact search touches one line per contact; the second the fixtures, and with
// the manifold the two last lines the narrow phase and the solver set-up read.
struct alignas(64) contact_rec {
    uint16_t flags{};        // contact_flag bits
    uint8_t manifold_kind{}; // the pair's manifold function (see contact_manifold_function)
    int32_t toi_count{};     // time-of-impact sub-steps taken this step
    double toi{};            // cached time of impact, fraction of the step
    contact_rec* next{};     // manager list, newest first
    Tb2ContactEdge node_a{}; // in body A's list, other = body B
    Tb2ContactEdge node_b{}; // in body B's list, other = body A
    contact_rec* prev{};
    pfixture_rec fixture_a{}; // in the order the dispatch table fixes
    pfixture_rec fixture_b{};
    int32_t index_a{}; // child indices
    int32_t index_b{};
    double friction{}; // mixed
    Tb2Manifold manifold{};
    double restitution{};                        // mixed
    static constexpr double tangent_speed = 0.0; // the speed of a conveyor surface: none here
};

// The manifold function of the contact's pair of shape kinds.
Tb2ContactEvaluateProc contact_manifold_function(const contact_rec* c);

using aopcontact_rec = std::vector<contact_rec*>; // growable array of contact references

// Impulses of one solved contact, reported to post_solve.
struct Tb2ContactImpulse {
    double normal_impulses[2]{};
    double tangent_impulses[2]{};
    int32_t count{}; // points in use
};

using begin_contact_fnc = void (*)(contact_rec& contact);
using end_contact_fnc = void (*)(contact_rec& contact);
using pre_solve_fnc = void (*)(contact_rec& contact, const Tb2Manifold& old_manifold);
using post_solve_fnc = void (*)(contact_rec& contact, const Tb2ContactImpulse& impulse);

// The four contact hooks; each may be absent.
struct contact_istener {
    begin_contact_fnc begin_contact{};
    end_contact_fnc end_contact{};
    pre_solve_fnc pre_solve{};
    post_solve_fnc post_solve{};
};

// The contact manager.
struct cont_man_rec {
    broadphase_rec* broad_phase{}; // owned
    contact_rec* contact_list{};   // newest first
    int32_t contact_count{};
    should_collide_fnc should_collide{}; // def_should_collide unless replaced
    contact_istener listener{};
    // For the time-of-impact phase that follows: with gather_toi set, the narrow phase's walk
    // in list order (on the calling thread) resets each remaining contact's time-of-impact
    // state and lists those that can take part (contact_may_take_part_in_toi), and
    // toi_gathered says it did; toi_head is the list head it left.
    bool gather_toi{};
    bool toi_gathered{};
    // For tests: the narrow phase tests the fat boxes of every contact, flagged or not.
    bool test_every_overlap{};
    std::vector<contact_rec*> toi_candidates{};
    int32_t toi_candidate_count{};
    contact_rec* toi_head{};
};

// Whether a contact can take part in continuous collision this step: a body is a bullet or not
// dynamic, and neither fixture is a sensor. The bodies come from the contact's own edges (body
// A is node_b's other end). A body keeps its type and bullet flag for life, and nothing changes
// a sensor flag during a step, so a contact that fails this at the start of a step fails the
// time-of-impact phase's test throughout it.
inline bool contact_may_take_part_in_toi(const contact_rec* c) {
    const body_rec* bA = c->node_b.other;
    const body_rec* bB = c->node_a.other;
    const bool collideA = (bA->flags & body_flag::bullet) != 0 || bA->type != b2_dynamicBody;
    const bool collideB = (bB->flags & body_flag::bullet) != 0 || bB->type != b2_dynamicBody;
    return (collideA || collideB) && !c->fixture_a->is_sensor && !c->fixture_b->is_sensor;
}

// Clears the time-of-impact state the phase keeps per contact, and the island flag.
inline void contact_reset_toi(contact_rec* c) {
    c->flags &= uint16_t(~(contact_flag::toi | contact_flag::island));
    c->toi_count = 0;
    c->toi = 1.0;
}

// sqrt(a*b).
double b2mixfriction(double a, double b);
// The larger of a and b (b when equal).
double b2mixrestitution(double a, double b);
// A new contact for two fixture children, ordered by the dispatch table; none for a pair of
// kinds that never collide.
contact_rec* newcontact(pfixture_rec fixtureA, pfixture_rec fixtureB, int32_t indexA,
                        int32_t indexB);
// Wakes both bodies if the manifold has points, then releases the contact.
void freecontact(contact_rec* c);
// The contact's manifold.
Tb2Manifold* getmanifold(contact_rec* c);
// Asks for filtering to be applied again before the next update.
void flagforfiltering(contact_rec* c);
// The touching bit.
bool istouching(const contact_rec* c);
// The enabled bit.
bool isenabled(const contact_rec* c);
// Sets or clears the enabled bit.
void setenabled(contact_rec* c, bool flag);
// Recomputes the manifold (or overlap for sensors), carries impulses over and calls the hooks.
void update(contact_rec* c, const contact_istener& listener);

// A new manager with a new broad phase and the default filter.
cont_man_rec* cm_create();
// Destroys the broad phase and the manager (its contacts must be gone); cm becomes none.
void cm_destroy(cont_man_rec*& cm);
// Pairs the proxies that moved since the last search.
void cm_findnewcontacts(cont_man_rec* cm);
// Creates the contact of a new pair of fixture proxies (fixture_proxy_rec references) when
// filtering allows and none exists yet.
void cm_addpair(cont_man_rec* cm, void* proxyA, void* proxyB);
// Flags every contact of body for the next narrow phase's fat-box overlap test: a proxy of
// the body has just been given a new fat box.
void flag_overlap_tests(pbody_rec body);
// Removes a contact: end hook, unlinking, waking, release.
void cm_destroy_contact(cont_man_rec* cm, contact_rec* c);
// Filters, drops and updates every contact once.
void cm_collide(cont_man_rec* cm);
