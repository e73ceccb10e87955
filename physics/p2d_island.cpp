// Islands and the two solving phases of the world step: island building by depth-first
// search over touching contacts and joints, integration and solving of each island with
// sleeping, and the time-of-impact phase that keeps fast bodies from passing through others.
#include "physics/p2d_island.h"

#include "physics/p2d_body.h"
#include "physics/p2d_contact_solver.h"
#include "physics/p2d_distance.h"
#include "physics/p2d_scratch.h"
#include "physics/p2d_threads.h"
#include "physics/p2d_toi.h"
#include "physics/p2d_world.h"

#include <algorithm>
#include <cmath>

using namespace p2d_ops;

island_rec the_island{};

namespace {
constexpr double max_translation = 2.0; // metres per step
constexpr double max_translation_sq = 4.0;
constexpr double max_rotation = 1.5707963267948966; // pi/2 radians per step
constexpr double max_rotation_sq = 2.4674011002723395;
constexpr double linear_sleep_tolerance_sq = 0.0001;        // (0.01 m/s)^2
constexpr double angular_sleep_tolerance_sq = 1.0 / 8100.0; // (1/90 rad/s)^2
constexpr double time_to_sleep = 0.5;                       // seconds
constexpr int32_t toi_body_capacity = 64;
constexpr int32_t toi_contact_capacity = 32;
constexpr int32_t toi_max_bodies = 32; // bodies gathered around a TOI pair
constexpr int32_t max_toi_per_contact = 8;
constexpr int32_t toi_position_iterations = 20;
constexpr double toi_alpha_limit = 1.0 - 10.0 * b2_epsilon;

// Depth-first search stack of b2_solve, sized to the world's body count.
std::vector<pbody_rec> island_stack{};

bool has(uint16_t flags, uint16_t bit) { return (flags & bit) != 0; }

bool has_sensor(const contact_rec* c) { return c->fixture_a->is_sensor || c->fixture_b->is_sensor; }

// Velocity integrated to a position change, limited to the per-step maxima.
void integrate(Tb2Position& pos, Tb2Velocity& vel, double h) {
    const vec2 translation = h * vel.v;
    if (dot(translation, translation) > max_translation_sq) {
        const double ratio = max_translation / modv(translation);
        vel.v = vel.v * ratio;
    }
    const double rotation = h * vel.w;
    if (rotation * rotation > max_rotation_sq) {
        const double ratio = max_rotation / std::fabs(rotation);
        vel.w = vel.w * ratio;
    }
    pos.c += h * vel.v;
    pos.a += h * vel.w;
}

// Body i's island position and velocity: the velocity with gravity, force and damping
// applied; its sweep starts where it is.
void load_body_state(island_rec& island, int32_t i, double h, vec2 gravity) {
    pbody_rec b = island.bodies[size_t(i)];
    const vec2 c = b->sweep.c;
    const double a = b->sweep.a;
    vec2 v = b->linear_velocity;
    double w = b->angular_velocity;
    if (b->type != b2_staticBody) { // a static body's start is set once, by the search
        b->sweep.c0 = c;
        b->sweep.a0 = a;
    }
    if (b->type == b2_dynamicBody) {
        v += h * (b->gravity_scale * gravity + b->inv_mass * b->force);
        w += h * b->inv_inertia * b->torque;
        v = v * fclamp(1.0 - h * b->linear_damping, 0.0, 1.0);
        w = w * fclamp(1.0 - h * b->angular_damping, 0.0, 1.0);
    }
    island.positions[size_t(i)] = Tb2Position{c, a};
    island.velocities[size_t(i)] = Tb2Velocity{v, w};
    island.start_rotations[size_t(i)] = b->xf.q;
}

// Writes the solved motion of body b, island body i, back to its sweep and velocities.
void store_body_motion(const island_rec& island, pbody_rec b, int32_t i) {
    b->sweep.c = island.positions[size_t(i)].c;
    b->sweep.a = island.positions[size_t(i)].a;
    b->linear_velocity = island.velocities[size_t(i)].v;
    b->angular_velocity = island.velocities[size_t(i)].w;
}

// Writes body i's solved motion back. Static bodies are left alone: they never move, and they
// are shared by every island that touches them.
void store_body_state(island_rec& island, int32_t i) {
    pbody_rec b = island.bodies[size_t(i)];
    if (b->type == b2_staticBody) return;
    store_body_motion(island, b, i);
    body_synchronizetransform(b);
}

// The new proxy boxes of island body i, worked out while the island is at hand (on the
// island's thread); the tree moves follow in body order once all islands are solved. The
// rotation at the sweep start is the one xf had when the solve began: a body's xf.q is always
// the rotation of its sweep.a, and the solve started the sweep at a0 = a.
int32_t prepare_body_fixture_moves(island_rec& island, int32_t i) {
    return body_prepare_fixture_moves(island.bodies[size_t(i)], island.start_rotations[size_t(i)]);
}

// store_body_state and prepare_body_fixture_moves of the island's bodies begin..end-1 in one
// pass, so that each body's lines are fetched once, and the moving bodies' transforms two at
// a time (body_synchronizetransform_pair, the same bits). Returns the outgrown proxies.
int32_t store_and_prepare_bodies(island_rec& island, int32_t begin, int32_t end) {
    int32_t outgrown = 0;
    int32_t held = -1; // a moving body stored, waiting for a second to be placed with it
    for (int32_t i = begin; i < end; ++i) {
        pbody_rec b = island.bodies[size_t(i)];
        if (b->type == b2_staticBody) continue;
        store_body_motion(island, b, i);
        if (held < 0) {
            held = i;
            continue;
        }
        body_synchronizetransform_pair(island.bodies[size_t(held)], b);
        outgrown += prepare_body_fixture_moves(island, held);
        outgrown += prepare_body_fixture_moves(island, i);
        held = -1;
    }
    if (held >= 0) {
        body_synchronizetransform_direct(island.bodies[size_t(held)]);
        outgrown += prepare_body_fixture_moves(island, held);
    }
    return outgrown;
}

// The passes over an island's bodies in which each body's work reads and writes only that
// body and its own island records. On a large island, when the caller may use the pool (it is
// not a pool task itself), they run in chunks side by side, with the same results.
constexpr int32_t pooled_island_bodies = 256; // smaller islands take their passes in turn
constexpr int32_t body_chunk = 64;

// range(begin, end) over the island's bodies: all of them at once, or chunk after chunk of
// body_chunk side by side on the pool.
template <class range_fn>
void for_each_body_range(island_rec& island, bool pooled, range_fn range) {
    const int32_t count = island.body_count;
    if (!pooled || count < pooled_island_bodies || p2d_thread_count() < 2) {
        range(0, count);
        return;
    }
    struct chunks {
        range_fn* range;
        int32_t count;
    } job{&range, count};
    p2d_parallel_for((count + body_chunk - 1) / body_chunk,
                     [](void* context, int32_t index, int32_t) {
                         const chunks& c = *static_cast<const chunks*>(context);
                         (*c.range)(index * body_chunk,
                                    std::min(c.count, (index + 1) * body_chunk));
                     },
                     &job);
}

template <class body_fn> void for_each_body(island_rec& island, bool pooled, body_fn body) {
    for_each_body_range(island, pooled, [&body](int32_t begin, int32_t end) {
        for (int32_t i = begin; i < end; ++i) body(i);
    });
}

void load_island_state(island_rec& island, const Tb2TimeStep& step, vec2 gravity,
                       bool pooled = false) {
    for_each_body(island, pooled, [&island, h = step.dt, gravity](int32_t i) {
        load_body_state(island, i, h, gravity);
    });
}

void store_island_state(island_rec& island) {
    for (int32_t i = 0; i < island.body_count; ++i) store_body_state(island, i);
}

// store_and_prepare_bodies over the island; returns the outgrown proxies. Counted per chunk
// of bodies, so that chunks side by side write apart.
int32_t store_island_and_prepare_fixture_moves(island_rec& island, bool pooled) {
    std::vector<int32_t>& outgrown = island.outgrown_per_chunk;
    size_scratch(outgrown, size_t((island.body_count + body_chunk - 1) / body_chunk));
    std::fill(outgrown.begin(), outgrown.end(), 0);
    for_each_body_range(island, pooled, [&island, &outgrown](int32_t begin, int32_t end) {
        outgrown[size_t(begin / body_chunk)] += store_and_prepare_bodies(island, begin, end);
    });
    int32_t total = 0;
    for (const int32_t n : outgrown) total += n;
    return total;
}

bool solve_island_positions(island_rec& island, cont_solver_rec& cs, const Tb2TimeStep& step,
                            const Tb2SolverData& data) {
    for (int32_t i = 0; i < step.position_iterations; ++i) {
        const bool contacts_okay = cs_solvepositionconstraints(cs);
        bool joints_okay = true;
        for (int32_t j = 0; j < island.joint_count; ++j) {
            pjoint_rec joint = island.joints[size_t(j)];
            const bool joint_okay = joint->solve_position_constraints(joint, data);
            joints_okay = joints_okay && joint_okay;
        }
        if (contacts_okay && joints_okay) return true;
    }
    return false;
}

void update_sleep(pbody_rec* bodies, int32_t count, double h, bool position_solved) {
    double min_sleep_time = b2_max_double;
    for (int32_t i = 0; i < count; ++i) {
        pbody_rec b = bodies[i];
        if (b->type == b2_staticBody) continue;
        if (!has(b->flags, body_flag::auto_sleep) ||
            b->angular_velocity * b->angular_velocity > angular_sleep_tolerance_sq ||
            dot(b->linear_velocity, b->linear_velocity) > linear_sleep_tolerance_sq) {
            b->sleep_time = 0.0;
            min_sleep_time = 0.0;
        } else {
            b->sleep_time += h;
            min_sleep_time = min2(min_sleep_time, b->sleep_time);
        }
    }
    if (min_sleep_time < time_to_sleep || !position_solved) return;
    for (int32_t i = 0; i < count; ++i) body_setawake(bodies[i], false);
}

// No contact carries an island bit here: the island search clears its own before b2_solve
// returns, and time-of-impact islands clear theirs.
void clear_solve_flags(b2_world_rec& world) {
    for (pbody_rec b : world.body_order) b->flags &= uint16_t(~body_flag::island);
    for (pjoint_rec j = world.joint_list; j != nullptr; j = j->next) j->island_flag = false;
}

// Where one island lies in the island set.
struct island_span {
    int32_t body_begin{};
    int32_t body_count{};
    int32_t contact_begin{};
    int32_t contact_count{};
    int32_t joint_begin{};
    int32_t joint_count{};
    bool static_joint{};        // a joint of the island holds a static body
    bool position_solved{};     // the island's position iterations converged
    int32_t outgrown_proxies{}; // proxies of its bodies that the tree must move
};

// All islands of one b2_solve, found before any is solved: their bodies, contacts and joints
// island after island, and the island indices of each contact's two bodies (a static body
// has an index in every island it is part of). Grown, never shrunk.
struct island_set_rec {
    std::vector<pbody_rec> bodies{};
    std::vector<contact_rec*> contacts{};
    std::vector<int32_t> contact_bodies{}; // two per contact
    std::vector<pjoint_rec> joints{};
    std::vector<island_span> spans{};
    int32_t body_count{};
    int32_t contact_count{};
    int32_t joint_count{};
    int32_t span_count{};
};

island_set_rec island_set{};

// Island scratch of the pool's threads (thread 0, the caller, uses the_island and
// contact_solver).
struct worker_scratch {
    island_rec island{};
    cont_solver_rec solver{};
};
std::vector<worker_scratch> worker_scratches{};

// Grows the island from seed over touching contacts and joints and appends it to the set.
// Each body gets its index in the island; a static body also gets its step start, which the
// island solves leave alone.
void build_island(island_set_rec& set, pbody_rec seed) {
    island_span span{};
    span.body_begin = set.body_count;
    span.contact_begin = set.contact_count;
    span.joint_begin = set.joint_count;
    int32_t stack_count = 0;
    island_stack[size_t(stack_count++)] = seed;
    seed->flags |= body_flag::island;
    while (stack_count > 0) {
        pbody_rec b = island_stack[size_t(--stack_count)];
        b->island_index = set.body_count - span.body_begin;
        set.bodies[size_t(set.body_count++)] = b;
        body_setawake(b, true);
        if (b->type == b2_staticBody) {
            b->sweep.c0 = b->sweep.c;
            b->sweep.a0 = b->sweep.a;
            continue;
        }
        for (Tb2ContactEdge* ce = b->contact_list; ce != nullptr; ce = ce->next) {
            contact_rec* c = ce->contact;
            if (has(c->flags, contact_flag::island)) continue;
            if (!has(c->flags, contact_flag::enabled) || !has(c->flags, contact_flag::touching))
                continue;
            if (has_sensor(c)) continue;
            set.contacts[size_t(set.contact_count++)] = c;
            c->flags |= contact_flag::island;
            pbody_rec other = ce->other;
            if (has(other->flags, body_flag::island)) continue;
            island_stack[size_t(stack_count++)] = other;
            other->flags |= body_flag::island;
        }
        for (joint_edge_rec* je = b->joint_list; je != nullptr; je = je->next) {
            if (je->joint->island_flag) continue;
            pbody_rec other = je->other;
            if (!has(other->flags, body_flag::active)) continue;
            set.joints[size_t(set.joint_count++)] = je->joint;
            je->joint->island_flag = true;
            if (other->type == b2_staticBody) span.static_joint = true;
            if (has(other->flags, body_flag::island)) continue;
            island_stack[size_t(stack_count++)] = other;
            other->flags |= body_flag::island;
        }
    }
    span.body_count = set.body_count - span.body_begin;
    span.contact_count = set.contact_count - span.contact_begin;
    span.joint_count = set.joint_count - span.joint_begin;
    for (int32_t i = span.contact_begin; i < set.contact_count; ++i) {
        const contact_rec* c = set.contacts[size_t(i)];
        set.contact_bodies[2 * size_t(i)] = c->fixture_a->body->island_index;
        set.contact_bodies[2 * size_t(i) + 1] = c->fixture_b->body->island_index;
    }
    // Static bodies may join further islands.
    for (int32_t i = span.body_begin; i < set.body_count; ++i) {
        pbody_rec b = set.bodies[size_t(i)];
        if (b->type == b2_staticBody) b->flags &= uint16_t(~body_flag::island);
    }
    set.spans[size_t(set.span_count++)] = span;
}

bool is_seed(pbody_rec b) {
    if (has(b->flags, body_flag::island)) return false;
    if (!has(b->flags, body_flag::awake) || !has(b->flags, body_flag::active)) return false;
    return b->type != b2_staticBody;
}

// The contacts that can take part in continuous collision (contact_may_take_part_in_toi) in
// list order, gathered by the narrow phase's walk (cont_man_rec::gather_toi) or else by the
// reset at the start of the time-of-impact phase, and the earliest contact of each chunk of
// them for a first scan on the pool. The scans after the reset walk these instead of the
// whole list. Grown, never shrunk.
struct toi_chunk_min {
    contact_rec* contact{};
    double alpha{};
};
struct toi_scan_rec {
    std::vector<contact_rec*> contacts{};
    std::vector<contact_rec*> fresh{}; // candidates among contacts made during the phase
    std::vector<toi_chunk_min> minima{};
    int32_t count{};
    contact_rec* head{}; // the list head when the candidates were last brought up to date
    bool ready{};        // the candidates are those of the list (this phase only)
    bool pool_first{};   // the next scan is the first, on the pool
};
toi_scan_rec toi_scan{};
bool toi_candidate_scans = true;
int32_t toi_candidates_added = 0;
constexpr int32_t toi_chunk = 32;          // contacts per pool task
constexpr int32_t toi_pool_threshold = 64; // fewer contacts are scanned on the calling thread

// Clears what the time-of-impact phase keeps per body and, with collect, per contact, gathering
// the candidates for a first scan on the pool. Without collect the first plain scan resets each
// contact as it reaches it (find_min_toi_contact with reset), so the list is walked once.
void reset_toi_state(b2_world_rec& world, bool collect) {
    for (pbody_rec b : world.body_order) {
        b->flags &= uint16_t(~body_flag::island);
        b->sweep.alpha0 = 0.0;
    }
    cont_man_rec* cm = world.contact_manager;
    toi_scan_rec& scan = toi_scan;
    scan.count = 0;
    scan.ready = false;
    scan.pool_first = false;
    if (!collect) return;
    grow_scratch(scan.contacts, size_t(cm->contact_count));
    for (contact_rec* c = cm->contact_list; c != nullptr; c = c->next) {
        contact_reset_toi(c);
        if (contact_may_take_part_in_toi(c)) scan.contacts[size_t(scan.count++)] = c;
    }
    scan.head = cm->contact_list;
    scan.ready = true;
    scan.pool_first = scan.count >= toi_pool_threshold;
}

// The phase's start when the narrow phase has reset the contacts and gathered the candidates
// (cont_man_rec::gather_toi): only the bodies are left to clear.
void take_gathered_toi_candidates(b2_world_rec& world) {
    reset_toi_state(world, false);
    const cont_man_rec* cm = world.contact_manager;
    toi_scan_rec& scan = toi_scan;
    grow_scratch(scan.contacts, size_t(cm->toi_candidate_count));
    std::copy_n(cm->toi_candidates.begin(), cm->toi_candidate_count, scan.contacts.begin());
    scan.count = cm->toi_candidate_count;
    scan.head = cm->toi_head;
    scan.ready = true;
    scan.pool_first = p2d_thread_count() > 1 && scan.count >= toi_pool_threshold;
}

// Whether a contact takes part in continuous collision. The bodies come from the contact's
// own edges (body A is node_b's other end), and the body tests, which reject most contacts,
// go before the sensor test that reads both fixtures: all of them are side-effect free, so
// their order does not change the result. Inline, so that the many contacts it rejects cost
// no call.
inline bool takes_part_in_toi(const contact_rec* c) {
    const body_rec* bA = c->node_b.other;
    const body_rec* bB = c->node_a.other;
    const bool activeA = has(bA->flags, body_flag::awake) && bA->type != b2_staticBody;
    const bool activeB = has(bB->flags, body_flag::awake) && bB->type != b2_staticBody;
    if (!activeA && !activeB) return false;
    const bool collideA = has(bA->flags, body_flag::bullet) || bA->type != b2_dynamicBody;
    const bool collideB = has(bB->flags, body_flag::bullet) || bB->type != b2_dynamicBody;
    if (!collideA && !collideB) return false;
    return !has_sensor(c);
}

// Time of impact of a contact that takes part in continuous collision, as a fraction of the
// step, 1 when none.
[[gnu::noinline]] double contact_toi(contact_rec* c) {
    pbody_rec bA = c->node_b.other;
    pbody_rec bB = c->node_a.other;
    double alpha0 = bA->sweep.alpha0;
    if (bA->sweep.alpha0 < bB->sweep.alpha0) {
        alpha0 = bB->sweep.alpha0;
        advance(bA->sweep, alpha0);
    } else if (bB->sweep.alpha0 < bA->sweep.alpha0) {
        alpha0 = bA->sweep.alpha0;
        advance(bB->sweep, alpha0);
    }
    Tb2TOIInput input{};
    setshape(input.proxyA, c->fixture_a->shape, c->index_a);
    setshape(input.proxyB, c->fixture_b->shape, c->index_b);
    input.sweepA = bA->sweep;
    input.sweepB = bB->sweep;
    input.tMax = 1.0;
    Tb2TOIOutput output{};
    b2timeofimpact(output, input);
    const double beta = output.t;
    const double alpha =
        output.state == e_toi_touching ? min2(alpha0 + (1.0 - alpha0) * beta, 1.0) : 1.0;
    c->toi = alpha;
    c->flags |= contact_flag::toi;
    return alpha;
}

// Whether the contact takes part in the scan, with its time of impact (computed now unless
// cached).
inline bool scanned_toi(contact_rec* c, double& alpha) {
    if (!has(c->flags, contact_flag::enabled)) return false;
    if (c->toi_count > max_toi_per_contact) return false;
    if (has(c->flags, contact_flag::toi))
        alpha = c->toi;
    else if (takes_part_in_toi(c))
        alpha = contact_toi(c);
    else
        return false;
    return true;
}

// The contact with the earliest time of impact, the first in list order of equal times. With
// reset, each contact's time-of-impact state is reset as the scan reaches it, and the
// candidates are gathered: a contact's scan reads only its own state and the bodies, never
// another contact's, so this equals resetting the whole list first.
contact_rec* find_min_toi_contact(cont_man_rec* cm, double& min_alpha, bool reset) {
    toi_scan_rec& scan = toi_scan;
    if (reset) grow_scratch(scan.contacts, size_t(cm->contact_count));
    contact_rec* min_contact = nullptr;
    min_alpha = 1.0;
    for (contact_rec* c = cm->contact_list; c != nullptr; c = c->next) {
        if (reset) {
            contact_reset_toi(c);
            if (contact_may_take_part_in_toi(c)) scan.contacts[size_t(scan.count++)] = c;
        }
        double alpha = 1.0;
        if (!scanned_toi(c, alpha)) continue;
        if (alpha < min_alpha) {
            min_contact = c;
            min_alpha = alpha;
        }
    }
    if (reset) {
        scan.head = cm->contact_list;
        scan.ready = true;
    }
    return min_contact;
}

// Brings the candidates up to date with contacts made since they were gathered (an event's
// new overlaps), which the contact manager puts at the front of its list.
void add_new_toi_candidates(toi_scan_rec& scan, const cont_man_rec* cm) {
    int32_t fresh = 0;
    for (contact_rec* c = cm->contact_list; c != scan.head; c = c->next) {
        contact_reset_toi(c); // made by the solve, or by an event: nothing to clear but the time
        grow_scratch(scan.fresh, size_t(fresh) + 1);
        if (contact_may_take_part_in_toi(c)) scan.fresh[size_t(fresh++)] = c;
    }
    scan.head = cm->contact_list;
    if (fresh == 0) return;
    grow_scratch(scan.contacts, size_t(scan.count + fresh));
    const auto begin = scan.contacts.begin();
    std::copy_backward(begin, begin + scan.count, begin + scan.count + fresh);
    std::copy_n(scan.fresh.begin(), fresh, begin);
    scan.count += fresh;
    toi_candidates_added += fresh;
}

// find_min_toi_contact over the candidates: the contacts it skips cannot take part, so the
// choice is the same.
contact_rec* find_min_toi_candidate(toi_scan_rec& scan, const cont_man_rec* cm, double& min_alpha) {
    if (cm->contact_list != scan.head) add_new_toi_candidates(scan, cm);
    contact_rec* min_contact = nullptr;
    min_alpha = 1.0;
    for (int32_t i = 0; i < scan.count; ++i) {
        contact_rec* c = scan.contacts[size_t(i)];
        double alpha = 1.0;
        if (!scanned_toi(c, alpha)) continue;
        if (alpha < min_alpha) {
            min_contact = c;
            min_alpha = alpha;
        }
    }
    return min_contact;
}

// Pool task: the earliest contact of chunk index, computing each contact's time of impact.
void scan_toi_chunk(void* context, int32_t index, int32_t) {
    toi_scan_rec& scan = *static_cast<toi_scan_rec*>(context);
    const int32_t end = std::min(scan.count, (index + 1) * toi_chunk);
    toi_chunk_min earliest{nullptr, 1.0};
    for (int32_t i = index * toi_chunk; i < end; ++i) {
        contact_rec* c = scan.contacts[size_t(i)];
        double alpha = 1.0;
        if (!scanned_toi(c, alpha)) continue;
        if (alpha < earliest.alpha) earliest = toi_chunk_min{c, alpha};
    }
    scan.minima[size_t(index)] = earliest;
}

// The first scan after the reset on the pool. No sweep has been advanced yet (every alpha0
// is 0), so a contact's time of impact depends only on its own bodies' sweeps and is written
// only to the contact: the contacts are computed side by side, and the chunks' earliest
// contacts taken in list order give the plain scan's choice (the first of equal times).
contact_rec* find_min_toi_contact_on_pool(toi_scan_rec& scan, double& min_alpha) {
    const int32_t chunks = (scan.count + toi_chunk - 1) / toi_chunk;
    grow_scratch(scan.minima, size_t(chunks));
    p2d_parallel_for(chunks, scan_toi_chunk, &scan);
    contact_rec* min_contact = nullptr;
    min_alpha = 1.0;
    for (int32_t k = 0; k < chunks; ++k) {
        const toi_chunk_min& earliest = scan.minima[size_t(k)];
        if (earliest.alpha < min_alpha) {
            min_contact = earliest.contact;
            min_alpha = earliest.alpha;
        }
    }
    scan.pool_first = false;
    return min_contact;
}

// Adds the contacts of body (and the bodies they lead to) that take part in the sub-step.
void gather_toi_neighbours(island_rec& island, pbody_rec body, double min_alpha,
                           const contact_istener& listener) {
    for (Tb2ContactEdge* ce = body->contact_list; ce != nullptr; ce = ce->next) {
        if (island.body_count >= toi_max_bodies) break;
        if (island.body_count == island.body_capacity) break;
        if (island.contact_count == island.contact_capacity) break;
        contact_rec* c = ce->contact;
        if (has(c->flags, contact_flag::island)) continue;
        pbody_rec other = ce->other;
        if (other->type == b2_dynamicBody && !has(body->flags, body_flag::bullet) &&
            !has(other->flags, body_flag::bullet))
            continue;
        if (has_sensor(c)) continue;
        const sweep_rec backup = other->sweep;
        if (!has(other->flags, body_flag::island)) body_advance(other, min_alpha);
        update(c, listener);
        if (!isenabled(c) || !istouching(c)) {
            other->sweep = backup;
            body_synchronizetransform(other);
            continue;
        }
        c->flags |= contact_flag::island;
        island_add_contact(island, c);
        if (has(other->flags, body_flag::island)) continue;
        other->flags |= body_flag::island;
        if (other->type != b2_staticBody) body_setawake(other, true);
        island_add_body(island, other);
    }
}

void finish_toi_island(island_rec& island) {
    for (int32_t i = 0; i < island.body_count; ++i) {
        pbody_rec b = island.bodies[size_t(i)];
        b->flags &= uint16_t(~body_flag::island);
        if (b->type != b2_dynamicBody) continue;
        body_synchronizefixtures(b);
        for (Tb2ContactEdge* ce = b->contact_list; ce != nullptr; ce = ce->next)
            ce->contact->flags &= uint16_t(~(contact_flag::toi | contact_flag::island));
    }
}

// Handles the earliest time-of-impact event; false when it turned out not to touch.
bool solve_toi_event(b2_world_rec& world, const Tb2TimeStep& step, contact_rec* min_contact,
                     double min_alpha) {
    island_rec& island = the_island;
    cont_man_rec* cm = world.contact_manager;
    pbody_rec bA = min_contact->fixture_a->body;
    pbody_rec bB = min_contact->fixture_b->body;
    const sweep_rec backupA = bA->sweep;
    const sweep_rec backupB = bB->sweep;
    body_advance(bA, min_alpha);
    body_advance(bB, min_alpha);
    update(min_contact, cm->listener);
    min_contact->flags &= uint16_t(~contact_flag::toi);
    ++min_contact->toi_count;
    if (!isenabled(min_contact) || !istouching(min_contact)) {
        setenabled(min_contact, false);
        bA->sweep = backupA;
        bB->sweep = backupB;
        body_synchronizetransform(bA);
        body_synchronizetransform(bB);
        return false;
    }
    body_setawake(bA, true);
    body_setawake(bB, true);
    island_clear(island);
    island_add_body(island, bA);
    island_add_body(island, bB);
    island_add_contact(island, min_contact);
    bA->flags |= body_flag::island;
    bB->flags |= body_flag::island;
    min_contact->flags |= contact_flag::island;
    if (bA->type == b2_dynamicBody) gather_toi_neighbours(island, bA, min_alpha, cm->listener);
    if (bB->type == b2_dynamicBody) gather_toi_neighbours(island, bB, min_alpha, cm->listener);
    Tb2TimeStep sub_step{};
    sub_step.dt = (1.0 - min_alpha) * step.dt;
    sub_step.inv_dt = 1.0 / sub_step.dt;
    sub_step.dt_ratio = 1.0;
    sub_step.position_iterations = toi_position_iterations;
    sub_step.velocity_iterations = step.velocity_iterations;
    sub_step.warm_starting = false;
    island_solve_toi(island, sub_step, bA->island_index, bB->island_index);
    finish_toi_island(island);
    cm_findnewcontacts(cm);
    return true;
}

// Integrates and solves the island with solver cs: velocities, positions, the converged flag
// of the position iterations, and the proxy moves prepared (island.outgrown_proxies);
// body_indices as for cs_initialize.
bool solve_island_motion(island_rec& island, cont_solver_rec& cs, const Tb2TimeStep& step,
                         vec2 gravity, const int32_t* body_indices, bool pooled) {
    const double h = step.dt;
    load_island_state(island, step, gravity, pooled);
    const Tb2SolverData data{step, island.positions.data(), island.velocities.data()};
    cs_initializeandwarmstart(cs, step, island.positions.data(), island.velocities.data(),
                              island.body_count, island.contacts.data(), island.contact_count,
                              body_indices);
    for (int32_t j = 0; j < island.joint_count; ++j) {
        pjoint_rec joint = island.joints[size_t(j)];
        joint->init_velocity_constraints(joint, data);
    }
    if (island.contact_count > 0 || island.joint_count > 0) {
        for (int32_t it = 0; it < step.velocity_iterations; ++it) {
            for (int32_t j = 0; j < island.joint_count; ++j) {
                pjoint_rec joint = island.joints[size_t(j)];
                joint->solve_velocity_constraints(joint, data);
            }
            cs_solvevelocityconstraints(cs);
        }
    }
    cs_storeimpulses(cs);
    for_each_body(island, pooled, [&island, h](int32_t i) {
        integrate(island.positions[size_t(i)], island.velocities[size_t(i)], h);
    });
    const bool position_solved = solve_island_positions(island, cs, step, data);
    island.outgrown_proxies = store_island_and_prepare_fixture_moves(island, pooled);
    return position_solved;
}

// Fills island with the span's bodies, contacts and joints. The bodies keep the island
// indices the search gave them.
void load_span(island_rec& island, const island_set_rec& set, const island_span& span) {
    grow_scratch(island.bodies, size_t(span.body_count));
    grow_scratch(island.positions, size_t(span.body_count));
    grow_scratch(island.velocities, size_t(span.body_count));
    grow_scratch(island.start_rotations, size_t(span.body_count));
    grow_scratch(island.contacts, size_t(span.contact_count));
    grow_scratch(island.joints, size_t(span.joint_count));
    std::copy_n(set.bodies.begin() + span.body_begin, span.body_count, island.bodies.begin());
    std::copy_n(set.contacts.begin() + span.contact_begin, span.contact_count,
                island.contacts.begin());
    std::copy_n(set.joints.begin() + span.joint_begin, span.joint_count, island.joints.begin());
    island.body_count = span.body_count;
    island.contact_count = span.contact_count;
    island.joint_count = span.joint_count;
}

struct solve_job {
    const Tb2TimeStep* step{};
    vec2 gravity{};
};

// Pool task: solves island index of the set with the thread's own scratch.
void solve_span_task(void* context, int32_t index, int32_t worker) {
    const solve_job& job = *static_cast<const solve_job*>(context);
    island_span& span = island_set.spans[size_t(index)];
    island_rec& island = worker == 0 ? the_island : worker_scratches[size_t(worker - 1)].island;
    cont_solver_rec& cs =
        worker == 0 ? contact_solver : worker_scratches[size_t(worker - 1)].solver;
    load_span(island, island_set, span);
    span.position_solved = solve_island_motion(
        island, cs, *job.step, job.gravity,
        island_set.contact_bodies.data() + 2 * size_t(span.contact_begin), false);
    span.outgrown_proxies = island.outgrown_proxies;
}

// What follows an island's solve, in island order: its static bodies are woken again (as the
// search woke them just before the solve), then the island may fall asleep.
void finish_island(pbody_rec* bodies, int32_t count, double h, bool allow_sleep,
                   bool position_solved) {
    for (int32_t i = 0; i < count; ++i)
        if (bodies[i]->type == b2_staticBody) body_setawake(bodies[i], true);
    if (allow_sleep) update_sleep(bodies, count, h, position_solved);
}

// Whether the islands may be solved side by side: there are several and threads for them,
// no post-solve hook waits for each island in turn, and no joint holds a static body (whose
// island index differs from island to island).
bool islands_in_parallel(const island_set_rec& set, const contact_istener& listener) {
    if (set.span_count < 2 || p2d_thread_count() < 2 || listener.post_solve != nullptr)
        return false;
    for (int32_t k = 0; k < set.span_count; ++k)
        if (set.spans[size_t(k)].static_joint) return false;
    return true;
}
} // namespace

void island_reset(island_rec& island, int32_t body_capacity, int32_t contact_capacity,
                  int32_t joint_capacity, const contact_istener& listener) {
    island.body_capacity = body_capacity;
    island.contact_capacity = contact_capacity;
    island.joint_capacity = joint_capacity;
    island.listener = listener;
    island_clear(island);
    grow_scratch(island.bodies, size_t(body_capacity));
    grow_scratch(island.positions, size_t(body_capacity));
    grow_scratch(island.velocities, size_t(body_capacity));
    grow_scratch(island.start_rotations, size_t(body_capacity));
    grow_scratch(island.contacts, size_t(contact_capacity));
    grow_scratch(island.joints, size_t(joint_capacity));
}

void island_clear(island_rec& island) {
    island.body_count = 0;
    island.contact_count = 0;
    island.joint_count = 0;
}

void island_add_body(island_rec& island, pbody_rec body) {
    body->island_index = island.body_count;
    island.bodies[size_t(island.body_count++)] = body;
}

void island_add_contact(island_rec& island, contact_rec* contact) {
    island.contacts[size_t(island.contact_count++)] = contact;
}

void island_add_joint(island_rec& island, pjoint_rec joint) {
    island.joints[size_t(island.joint_count++)] = joint;
}

void island_solve(island_rec& island, const Tb2TimeStep& step, vec2 gravity, bool allow_sleep) {
    const bool position_solved =
        solve_island_motion(island, contact_solver, step, gravity, nullptr, true);
    island_report(island, contact_solver.velocity_constraints);
    finish_island(island.bodies.data(), island.body_count, step.dt, allow_sleep, position_solved);
}

void island_solve_toi(island_rec& island, const Tb2TimeStep& sub_step, int32_t toi_index_a,
                      int32_t toi_index_b) {
    for (int32_t i = 0; i < island.body_count; ++i) {
        pbody_rec b = island.bodies[size_t(i)];
        island.positions[size_t(i)] = Tb2Position{b->sweep.c, b->sweep.a};
        island.velocities[size_t(i)] = Tb2Velocity{b->linear_velocity, b->angular_velocity};
    }
    cs_initialize(contact_solver, sub_step, island.positions.data(), island.velocities.data(),
                  island.contacts.data(), island.contact_count);
    for (int32_t i = 0; i < sub_step.position_iterations; ++i)
        if (cs_solvetoipositionconstraints(contact_solver, toi_index_a, toi_index_b)) break;
    for (const int32_t index : {toi_index_a, toi_index_b}) {
        pbody_rec b = island.bodies[size_t(index)];
        b->sweep.c0 = island.positions[size_t(index)].c;
        b->sweep.a0 = island.positions[size_t(index)].a;
    }
    cs_initializevelocityconstraints(contact_solver);
    for (int32_t i = 0; i < sub_step.velocity_iterations; ++i)
        cs_solvevelocityconstraints(contact_solver);
    const double h = sub_step.dt;
    for (int32_t i = 0; i < island.body_count; ++i)
        integrate(island.positions[size_t(i)], island.velocities[size_t(i)], h);
    store_island_state(island);
    island_report(island, contact_solver.velocity_constraints);
}

void island_report(island_rec& island, const std::vector<velocity_constraint>& constraints) {
    if (island.listener.post_solve == nullptr) return;
    for (int32_t i = 0; i < island.contact_count; ++i) {
        const velocity_constraint& vc = constraints[size_t(i)];
        Tb2ContactImpulse impulse{};
        for (int32_t j = 0; j < vc.point_count; ++j) {
            impulse.normal_impulses[j] = vc.points[j].normal_impulse;
            impulse.tangent_impulses[j] = vc.points[j].tangent_impulse;
        }
        impulse.count = vc.point_count;
        island.listener.post_solve(*island.contacts[size_t(i)], impulse);
    }
}

void island_destroy(island_rec& island) { island = island_rec{}; }

void b2_solve(b2_world_rec& world, const Tb2TimeStep& step) {
    island_rec& island = the_island;
    cont_man_rec* cm = world.contact_manager;
    island_reset(island, world.body_count, cm->contact_count, world.joint_count, cm->listener);
    clear_solve_flags(world);
    grow_scratch(island_stack, size_t(world.body_count));
    island_set_rec& set = island_set;
    set.body_count = set.contact_count = set.joint_count = set.span_count = 0;
    // A static body is in every island it touches: at most once per contact or joint.
    grow_scratch(set.bodies, size_t(world.body_count + cm->contact_count + world.joint_count));
    grow_scratch(set.contacts, size_t(cm->contact_count));
    grow_scratch(set.contact_bodies, size_t(2 * cm->contact_count));
    grow_scratch(set.joints, size_t(world.joint_count));
    grow_scratch(set.spans, size_t(world.body_count));
    for (pbody_rec seed : world.body_order)
        if (is_seed(seed)) build_island(set, seed);
    const double h = step.dt;
    solve_job job{&step, world.gravity};
    if (islands_in_parallel(set, cm->listener)) {
        if (worker_scratches.size() + 1 < size_t(p2d_thread_count()))
            worker_scratches.resize(size_t(p2d_thread_count()) - 1);
        p2d_parallel_for(set.span_count, solve_span_task, &job);
        for (int32_t k = 0; k < set.span_count; ++k) {
            const island_span& span = set.spans[size_t(k)];
            finish_island(set.bodies.data() + span.body_begin, span.body_count, h,
                          world.allow_sleep, span.position_solved);
        }
    } else {
        for (int32_t k = 0; k < set.span_count; ++k) {
            island_span& span = set.spans[size_t(k)];
            // Static bodies take this island's indices again (a later island may have
            // renumbered them), as the island's constraints and joints read them from the
            // bodies.
            for (int32_t i = 0; i < span.body_count; ++i)
                set.bodies[size_t(span.body_begin + i)]->island_index = i;
            load_span(island, set, span);
            island_solve(island, step, world.gravity, world.allow_sleep);
            span.outgrown_proxies = island.outgrown_proxies;
        }
    }
    // The search's island bits go with it, so no later walk of the whole list has to clear them.
    for (int32_t i = 0; i < set.contact_count; ++i)
        set.contacts[size_t(i)]->flags &= uint16_t(~contact_flag::island);
    int32_t outgrown = 0;
    for (int32_t k = 0; k < set.span_count; ++k) outgrown += set.spans[size_t(k)].outgrown_proxies;
    if (outgrown > 0)
        for (pbody_rec b : world.body_order) body_commit_fixture_moves(b);
    cm_findnewcontacts(cm);
}

void set_toi_candidate_scans(bool on) { toi_candidate_scans = on; }
int32_t toi_candidates_added_count() { return toi_candidates_added; }

void b2_solvetoi(b2_world_rec& world, const Tb2TimeStep& step) {
    cont_man_rec* cm = world.contact_manager;
    island_reset(the_island, toi_body_capacity, toi_contact_capacity, 0, cm->listener);
    bool reset = false; // contacts still to be reset by the first plain scan
    if (world.step_complete && cm->toi_gathered && toi_candidate_scans) {
        take_gathered_toi_candidates(world);
    } else if (world.step_complete) {
        const bool collect = p2d_thread_count() > 1 && cm->contact_count >= toi_pool_threshold;
        reset_toi_state(world, collect);
        reset = !collect;
    } else {
        toi_scan.ready = false; // a phase resumed: the list may have changed since
    }
    for (;;) {
        double min_alpha = 1.0;
        contact_rec* min_contact = nullptr;
        if (toi_scan.pool_first)
            min_contact = find_min_toi_contact_on_pool(toi_scan, min_alpha);
        else if (toi_scan.ready && toi_candidate_scans)
            min_contact = find_min_toi_candidate(toi_scan, cm, min_alpha);
        else
            min_contact = find_min_toi_contact(cm, min_alpha, reset);
        reset = false;
        if (min_contact == nullptr || min_alpha > toi_alpha_limit) {
            world.step_complete = true;
            return;
        }
        if (!solve_toi_event(world, step, min_contact, min_alpha)) continue;
        if (world.sub_stepping) {
            world.step_complete = false;
            return;
        }
    }
}
