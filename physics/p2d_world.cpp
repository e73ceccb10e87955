// The world: creation and release, body creation and destruction with their hooks, the
// contact listener, the world step with its lock, and the two tree-callback adapters.
#include "physics/p2d_world.h"

#include "physics/p2d_broadphase.h"

#include "physics/p2d_island.h"
#include "physics/p2d_threads.h"

using namespace p2d_ops;

namespace {
void clear_force(pbody_rec b) {
    b->force = vec2{};
    b->torque = 0.0;
}

// The bit is set only while b2_step runs; b2_createbody and b2_destroybody test it so that the
// body list cannot change in the middle of a step.
bool locked(const b2_world_rec& world) { return (world.flags & world_flag::locked) != 0; }

// The hook runs before the joint is destroyed, so it still sees a live joint. The next edge is
// read first because nothing may be read from this edge once its joint is gone.
void destroy_body_joints(b2_world_rec& world, pbody_rec body) {
    joint_edge_rec* edge = body->joint_list;
    while (edge != nullptr) {
        joint_edge_rec* next = edge->next;
        pjoint_rec joint = edge->joint;
        if (world.joint_destroyed != nullptr) world.joint_destroyed(joint);
        b2_destroyjoint(world, joint);
        edge = next;
    }
    body->joint_list = nullptr;
}

void destroy_body_contacts(b2_world_rec& world, pbody_rec body) {
    Tb2ContactEdge* edge = body->contact_list;
    while (edge != nullptr) {
        Tb2ContactEdge* next = edge->next;
        cm_destroy_contact(world.contact_manager, edge->contact);
        edge = next;
    }
    body->contact_list = nullptr;
}

// For each fixture the hook comes first, while its proxies are still in the broad phase. The
// proxies leave before the fixture does, because the tree-callback adapters follow a leaf's user
// data to its fixture.
void destroy_body_fixtures(b2_world_rec& world, pbody_rec body) {
    pfixture_rec f = body->fixture_list;
    while (f != nullptr) {
        pfixture_rec next = f->next;
        if (world.fixture_destroyed != nullptr) world.fixture_destroyed(f);
        fix_destroy_proxies(f, world.contact_manager->broad_phase);
        fix_destroy(f);
        f = next;
    }
    body->fixture_list = nullptr;
    body->fixture_count = 0;
}

// The fixtures of a body of a world being released whole: without a fixture hook nothing
// can observe the broad phase or the body's mass any more, so the proxies stay in the tree
// (it goes with the contact manager) and the mass is not recomputed after each fixture.
void release_body_fixtures(b2_world_rec& world, pbody_rec body) {
    if (world.fixture_destroyed != nullptr) {
        destroy_body_fixtures(world, body);
        return;
    }
    pfixture_rec f = body->fixture_list;
    while (f != nullptr) {
        pfixture_rec next = f->next;
        fix_destroy2(f);
        f = next;
    }
    body->fixture_list = nullptr;
    body->fixture_count = 0;
}

// Handles head, middle and tail alike. The body's own links are cleared, so a loop over the list
// must read next before calling this, as b2_world_free does.
void unlink_body(b2_world_rec& world, pbody_rec body) {
    if (body->prev != nullptr) body->prev->next = body->next;
    if (body->next != nullptr) body->next->prev = body->prev;
    if (body == world.body_list) world.body_list = body->next;
    body->prev = nullptr;
    body->next = nullptr;
    --world.body_count;
    world.body_order_stale = true;
}

// Copies the linked list into an array in list order. Bodies are added at the head, so creating A,
// B, C gives C, B, A.
void refresh_body_order(b2_world_rec& world) {
    world.body_order.clear();
    for (pbody_rec b = world.body_list; b != nullptr; b = b->next) world.body_order.push_back(b);
    world.body_order_stale = false;
}
} // namespace

// Both records are shared by the whole module and start with null pointers. The broadphase and the
// report function must be filled in before a traversal calls the adapter, which uses them
// unchecked.
cb_wrapper_rec world_query_wrapper{nullptr, nullptr, nullptr, world_wrapper_cb_querycallback,
                                   nullptr};
cb_wrapper_rec world_raycast_wrapper{nullptr, nullptr, nullptr, nullptr,
                                     world_wrapper_cb_raycastcallback};

b2_world_rec b2_world_create(vec2 gravity) {
    b2_world_rec world{};
    world.flags = world_flag::clear_forces;
    world.contact_manager = cm_create();
    world.gravity = gravity;
    world.allow_sleep = true;
    // With 0 here the first step gets a dt_ratio of 0, as there is no earlier step to scale from.
    world.inv_dt0 = 0.0;
    world.warm_starting = true;
    world.continuous_physics = true;
    world.sub_stepping = false;
    world.step_complete = true;
    return world;
}

void b2_world_free(b2_world_rec& world) {
    if (world.contact_manager == nullptr) return;
    // Bodies go as b2_destroybody would take them (hooks and end_contact in the same order).
    pbody_rec b = locked(world) ? nullptr : world.body_list;
    while (b != nullptr) {
        pbody_rec next = b->next;
        destroy_body_joints(world, b);
        destroy_body_contacts(world, b);
        release_body_fixtures(world, b);
        unlink_body(world, b);
        delete b;
        b = next;
    }
    // Comes last because destroying contacts and fixture proxies above still goes through the
    // contact manager.
    cm_destroy(world.contact_manager);
}

bool b2_islocked(const b2_world_rec& world) { return locked(world); }

void b2_setcontactlistener(b2_world_rec& world, const contact_istener& listener) {
    world.contact_manager->listener = listener;
}

// Returns null while the world is locked, so callers that may run during a step must check the
// result.
pbody_rec b2_createbody(b2_world_rec& world, const body_def_rec& def) {
    if (locked(world)) return nullptr;
    pbody_rec b = body_create(def, &world);
    b->prev = nullptr;
    b->next = world.body_list;
    if (world.body_list != nullptr) world.body_list->prev = b;
    world.body_list = b;
    ++world.body_count;
    world.body_order_stale = true;
    return b;
}

// With free false the body is stripped and unlinked but its memory stays with the caller. With
// free true the caller's pointer becomes null, so a pointer still set afterwards means the world
// was locked and nothing was done.
void b2_destroybody(b2_world_rec& world, pbody_rec& body, bool free) {
    if (locked(world) || body == nullptr) return;
    destroy_body_joints(world, body);
    destroy_body_contacts(world, body);
    destroy_body_fixtures(world, body);
    unlink_body(world, body);
    if (!free) return;
    delete body;
    body = nullptr;
}

void b2_step(b2_world_rec& world, double dt, int32_t velocity_iterations,
             int32_t position_iterations) {
    cont_man_rec* cm = world.contact_manager;
    // Fixtures added since the last step get their contacts here, in time for cm_collide below.
    if ((world.flags & world_flag::new_fixture) != 0) {
        cm_findnewcontacts(cm);
        world.flags &= uint16_t(~world_flag::new_fixture);
    }
    // From here to the end of the step bodies can be neither created nor destroyed, which keeps
    // body_order valid once refreshed.
    world.flags |= world_flag::locked;
    if (world.body_order_stale) refresh_body_order(world);
    p2d_set_thread_count(world.thread_count > 0 ? world.thread_count : p2d_default_thread_count());
    p2d_hold_threads(true);
    Tb2TimeStep step{};
    step.dt = dt;
    step.inv_dt = dt > 0.0 ? 1.0 / dt : 0.0;
    // Ratio of this step's length to the previous one: after a step of 1/60, inv_dt0 is 60, and a
    // step of 1/30 gives 2.
    step.dt_ratio = world.inv_dt0 * dt;
    step.velocity_iterations = velocity_iterations;
    step.position_iterations = position_iterations;
    step.warm_starting = world.warm_starting;
    // Must be set before cm_collide; true only when both b2_solve and b2_solvetoi will run in this
    // step.
    cm->gather_toi = dt > 0.0 && world.step_complete && world.continuous_physics;
    cm_collide(cm);
    if (dt > 0.0) {
        // While step_complete is false the regular solve is skipped and only the time-of-impact
        // phase goes on.
        if (world.step_complete) b2_solve(world, step);
        if (world.continuous_physics) b2_solvetoi(world, step);
        // A step with dt 0 leaves the old value, so the next ratio still refers to the last step
        // that advanced time.
        world.inv_dt0 = step.inv_dt;
    }
    // Runs after the solvers have used the forces, and also when dt is 0. With the flag off,
    // forces persist from step to step until b2_clearforces is called.
    if ((world.flags & world_flag::clear_forces) != 0)
        for (pbody_rec b : world.body_order) clear_force(b);
    p2d_hold_threads(false);
    world.flags &= uint16_t(~world_flag::locked);
}

// Walks the linked list because body_order may be stale between steps.
void b2_clearforces(b2_world_rec& world) {
    for (pbody_rec b = world.body_list; b != nullptr; b = b->next) clear_force(b);
}

// Leaves belong to fixture proxies, not fixtures, so a fixture with several proxies can be
// reported more than once.
bool world_wrapper_cb_querycallback(void* wrapper, int32_t proxy_id) {
    auto* w = static_cast<cb_wrapper_rec*>(wrapper);
    auto* proxy = static_cast<fixture_proxy_rec*>(bp_getuserdata(w->broadphase, proxy_id));
    return w->query_report(proxy->fixture);
}

double world_wrapper_cb_raycastcallback(void* wrapper, const Tb2RayCastInput& input,
                                        int32_t proxy_id) {
    auto* w = static_cast<cb_wrapper_rec*>(wrapper);
    auto* proxy = static_cast<fixture_proxy_rec*>(bp_getuserdata(w->broadphase, proxy_id));
    Tb2RayCastOutput output{};
    // The ray may cross the leaf's fat box yet miss the shape; returning the incoming max_fraction
    // then leaves the ray's length as it was.
    if (!fix_raycast(proxy->fixture, output, input, proxy->child_index)) return input.max_fraction;
    const double t = output.fraction;
    // For p1 (0, 0), p2 (10, 0) and t 0.25 the point is (2.5, 0). The report function's return
    // value goes back to the traversal unchanged.
    const vec2 point = (1.0 - t) * input.p1 + t * input.p2;
    return w->raycast_report(proxy->fixture, point, output.normal, t);
}
