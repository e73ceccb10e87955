// Islands and the two solving phases of the world step: island building by depth-first
// search over touching contacts and joints, integration and solving of each island with
// sleeping, and the time-of-impact phase that keeps fast bodies from passing through others.
#include "physics/p2d_island.h"

#include "physics/p2d_body.h"
#include "physics/p2d_contact_solver.h"
#include "physics/p2d_distance.h"
#include "physics/p2d_toi.h"
#include "physics/p2d_world.h"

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

void load_island_state(island_rec& island, const Tb2TimeStep& step, vec2 gravity) {
    const double h = step.dt;
    for (int32_t i = 0; i < island.body_count; ++i) {
        pbody_rec b = island.bodies[size_t(i)];
        const vec2 c = b->sweep.c;
        const double a = b->sweep.a;
        vec2 v = b->linear_velocity;
        double w = b->angular_velocity;
        b->sweep.c0 = c;
        b->sweep.a0 = a;
        if (b->type == b2_dynamicBody) {
            v += h * (b->gravity_scale * gravity + b->inv_mass * b->force);
            w += h * b->inv_inertia * b->torque;
            v = v * fclamp(1.0 - h * b->linear_damping, 0.0, 1.0);
            w = w * fclamp(1.0 - h * b->angular_damping, 0.0, 1.0);
        }
        island.positions[size_t(i)] = Tb2Position{c, a};
        island.velocities[size_t(i)] = Tb2Velocity{v, w};
    }
}

void store_island_state(island_rec& island) {
    for (int32_t i = 0; i < island.body_count; ++i) {
        pbody_rec b = island.bodies[size_t(i)];
        b->sweep.c = island.positions[size_t(i)].c;
        b->sweep.a = island.positions[size_t(i)].a;
        b->linear_velocity = island.velocities[size_t(i)].v;
        b->angular_velocity = island.velocities[size_t(i)].w;
        body_synchronizetransform(b);
    }
}

bool solve_island_positions(island_rec& island, const Tb2TimeStep& step,
                            const Tb2SolverData& data) {
    for (int32_t i = 0; i < step.position_iterations; ++i) {
        const bool contacts_okay = cs_solvepositionconstraints(contact_solver);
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

void update_sleep(island_rec& island, double h, bool position_solved) {
    double min_sleep_time = b2_max_double;
    for (int32_t i = 0; i < island.body_count; ++i) {
        pbody_rec b = island.bodies[size_t(i)];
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
    for (int32_t i = 0; i < island.body_count; ++i) body_setawake(island.bodies[size_t(i)], false);
}

void clear_solve_flags(b2_world_rec& world) {
    for (pbody_rec b = world.body_list; b != nullptr; b = b->next)
        b->flags &= uint16_t(~body_flag::island);
    // Time-of-impact islands clear the bits they set, so after a full reset by the
    // time-of-impact phase no contact carries one.
    if (world.contact_island_bits)
        for (contact_rec* c = world.contact_manager->contact_list; c != nullptr; c = c->next)
            c->flags &= uint16_t(~contact_flag::island);
    for (pjoint_rec j = world.joint_list; j != nullptr; j = j->next) j->island_flag = false;
}

// Grows the island from seed over touching contacts and joints.
void build_island(island_rec& island, pbody_rec seed) {
    island_clear(island);
    int32_t stack_count = 0;
    island_stack[size_t(stack_count++)] = seed;
    seed->flags |= body_flag::island;
    while (stack_count > 0) {
        pbody_rec b = island_stack[size_t(--stack_count)];
        island_add_body(island, b);
        body_setawake(b, true);
        if (b->type == b2_staticBody) continue;
        for (Tb2ContactEdge* ce = b->contact_list; ce != nullptr; ce = ce->next) {
            contact_rec* c = ce->contact;
            if (has(c->flags, contact_flag::island)) continue;
            if (!has(c->flags, contact_flag::enabled) || !has(c->flags, contact_flag::touching))
                continue;
            if (has_sensor(c)) continue;
            island_add_contact(island, c);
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
            island_add_joint(island, je->joint);
            je->joint->island_flag = true;
            if (has(other->flags, body_flag::island)) continue;
            island_stack[size_t(stack_count++)] = other;
            other->flags |= body_flag::island;
        }
    }
}

bool is_seed(pbody_rec b) {
    if (has(b->flags, body_flag::island)) return false;
    if (!has(b->flags, body_flag::awake) || !has(b->flags, body_flag::active)) return false;
    return b->type != b2_staticBody;
}

void reset_toi_state(b2_world_rec& world) {
    for (pbody_rec b = world.body_list; b != nullptr; b = b->next) {
        b->flags &= uint16_t(~body_flag::island);
        b->sweep.alpha0 = 0.0;
    }
    for (contact_rec* c = world.contact_manager->contact_list; c != nullptr; c = c->next) {
        c->flags &= uint16_t(~(contact_flag::toi | contact_flag::island));
        c->toi_count = 0;
        c->toi = 1.0;
    }
    world.contact_island_bits = false;
}

// Time of impact of a contact as a fraction of the step, 1 when none; false when the contact
// takes no part in continuous collision.
bool contact_toi(contact_rec* c, double& alpha) {
    // The bodies come from the contact's own edges (body A is node_b's other end), and the
    // body tests, which reject most contacts, go before the sensor test that reads both
    // fixtures: all of them are side-effect free, so their order does not change the result.
    pbody_rec bA = c->node_b.other;
    pbody_rec bB = c->node_a.other;
    const bool activeA = has(bA->flags, body_flag::awake) && bA->type != b2_staticBody;
    const bool activeB = has(bB->flags, body_flag::awake) && bB->type != b2_staticBody;
    if (!activeA && !activeB) return false;
    const bool collideA = has(bA->flags, body_flag::bullet) || bA->type != b2_dynamicBody;
    const bool collideB = has(bB->flags, body_flag::bullet) || bB->type != b2_dynamicBody;
    if (!collideA && !collideB) return false;
    if (has_sensor(c)) return false;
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
    alpha = output.state == e_toi_touching ? min2(alpha0 + (1.0 - alpha0) * beta, 1.0) : 1.0;
    c->toi = alpha;
    c->flags |= contact_flag::toi;
    return true;
}

contact_rec* find_min_toi_contact(cont_man_rec* cm, double& min_alpha) {
    contact_rec* min_contact = nullptr;
    min_alpha = 1.0;
    for (contact_rec* c = cm->contact_list; c != nullptr; c = c->next) {
        if (!has(c->flags, contact_flag::enabled)) continue;
        if (c->toi_count > max_toi_per_contact) continue;
        double alpha = 1.0;
        if (has(c->flags, contact_flag::toi))
            alpha = c->toi;
        else if (!contact_toi(c, alpha))
            continue;
        if (alpha < min_alpha) {
            min_contact = c;
            min_alpha = alpha;
        }
    }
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

// Sizes v to n entries, growing its storage geometrically so that slowly rising counts do
// not reallocate at every step.
template <class T> void size_array(std::vector<T>& v, int32_t n) {
    const size_t wanted = size_t(n);
    if (wanted > v.capacity()) v.reserve(wanted > 2 * v.capacity() ? wanted : 2 * v.capacity());
    v.resize(wanted);
}
} // namespace

void island_reset(island_rec& island, int32_t body_capacity, int32_t contact_capacity,
                  int32_t joint_capacity, const contact_istener& listener) {
    island.body_capacity = body_capacity;
    island.contact_capacity = contact_capacity;
    island.joint_capacity = joint_capacity;
    island.listener = listener;
    island_clear(island);
    size_array(island.bodies, body_capacity);
    size_array(island.positions, body_capacity);
    size_array(island.velocities, body_capacity);
    size_array(island.contacts, contact_capacity);
    size_array(island.joints, joint_capacity);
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
    const double h = step.dt;
    load_island_state(island, step, gravity);
    const Tb2SolverData data{step, island.positions.data(), island.velocities.data()};
    cs_initialize(contact_solver, step, island.positions.data(), island.velocities.data(),
                  island.contacts.data(), island.contact_count);
    cs_initializevelocityconstraints(contact_solver);
    if (step.warm_starting) cs_warmstart(contact_solver);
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
            cs_solvevelocityconstraints(contact_solver);
        }
    }
    cs_storeimpulses(contact_solver);
    for (int32_t i = 0; i < island.body_count; ++i)
        integrate(island.positions[size_t(i)], island.velocities[size_t(i)], h);
    const bool position_solved = solve_island_positions(island, step, data);
    store_island_state(island);
    island_report(island, contact_solver.velocity_constraints);
    if (allow_sleep) update_sleep(island, h, position_solved);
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
    world.contact_island_bits = true;
    size_array(island_stack, world.body_count);
    for (pbody_rec seed = world.body_list; seed != nullptr; seed = seed->next) {
        if (!is_seed(seed)) continue;
        build_island(island, seed);
        island_solve(island, step, world.gravity, world.allow_sleep);
        for (int32_t i = 0; i < island.body_count; ++i) {
            pbody_rec b = island.bodies[size_t(i)];
            if (b->type == b2_staticBody) b->flags &= uint16_t(~body_flag::island);
        }
    }
    for (pbody_rec b = world.body_list; b != nullptr; b = b->next)
        if (has(b->flags, body_flag::island) && b->type != b2_staticBody)
            body_synchronizefixtures(b);
    cm_findnewcontacts(cm);
}

void b2_solvetoi(b2_world_rec& world, const Tb2TimeStep& step) {
    cont_man_rec* cm = world.contact_manager;
    island_reset(the_island, toi_body_capacity, toi_contact_capacity, 0, cm->listener);
    if (world.step_complete) reset_toi_state(world);
    for (;;) {
        double min_alpha = 1.0;
        contact_rec* min_contact = find_min_toi_contact(cm, min_alpha);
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
