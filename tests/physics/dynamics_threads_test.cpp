// Stepping on several threads gives the same bytes as on one: the narrow phase on the pool
// (updating the contacts in place, or into slots when contact hooks are set), separate
// islands solved side by side (some asleep, some with a static body they share, some with
// joints) with their proxy moves prepared there, a large island's passes over its bodies in
// chunks, the first time-of-impact scan on the pool,
// and worlds whose listener has a post-solve hook or with a joint on a static body, which
// keep the islands in turn.
#include "physics/p2d_contact.h"
#include "tests/physics/dynamics_scene.h"

#include <gtest/gtest.h>

#include <vector>

using namespace dyn_test;

namespace {

// Six small pyramids on one shared ground, circles dropped on them, a hinged pair, boxes and
// circles on a sloping edge and the mixed scene's fast circle (more contacts than the
// narrow phase hands to the pool); with sleeping on, the quiet islands fall asleep on the way.
void build_islands(b2_world_rec& world) {
    add_box(world, b2_staticBody, vec2{0.0, -0.5}, 60.0, 0.5, 0.0);
    for (int k = 0; k < 6; ++k) {
        const double dx = 12.0 * (k - 2.5);
        for (int row = 0; row < 5; ++row)
            for (int i = 0; i < 5 - row; ++i)
                add_box(world, b2_dynamicBody, vec2{dx - 0.5 * (4 - row) + i, 0.5 + row}, 0.5, 0.5);
        if (k % 2 == 0) add_circle(world, b2_dynamicBody, vec2{dx + 0.3, 8.0 + k}, 0.3);
    }
    pbody_rec a = add_box(world, b2_dynamicBody, vec2{40.0, 3.0}, 1.0, 0.1);
    pbody_rec b = add_box(world, b2_dynamicBody, vec2{42.0, 3.0}, 1.0, 0.1);
    revolute_joint_def_rec def{};
    revolute_joint_def_create(def);
    revolute_joint_def_initialize(def, a, b, vec2{41.0, 3.0});
    b2_createjoint(world, def);
    // An edge floor with boxes and circles dropped on it (edge-polygon and edge-circle pairs).
    pbody_rec floor = b2_createbody(world, blank_body_def());
    edge_shape_rec* edge = edge_create();
    edge->vertex1 = vec2{45.0, 2.0};
    edge->vertex2 = vec2{55.0, 1.0};
    fixture_def_rec fd = blank_fixture_def();
    fd.shape = edge;
    body_create_fixture(floor, fd, true, true);
    for (int i = 0; i < 4; ++i) {
        add_box(world, b2_dynamicBody, vec2{46.0 + 2.0 * i, 4.0 + 0.5 * i}, 0.4, 0.3);
        add_circle(world, b2_dynamicBody, vec2{47.0 + 2.0 * i, 6.0}, 0.25);
    }
    pbody_rec fast = add_circle(world, b2_dynamicBody, vec2{-50.0, 6.0}, 0.1, 1.0, 0.2);
    body_setlinearvelocity(fast, vec2{30.0, -400.0});
}

void count_post_solve(contact_rec&, const Tb2ContactImpulse&) {}
void ignore_begin(contact_rec&) {}

// A pendulum hinged to a static body: its joint reads the static body's island index, so
// the islands are then solved one after another.
void add_static_hinge(b2_world_rec& world) {
    pbody_rec pivot = add_box(world, b2_staticBody, vec2{-40.0, 8.0}, 0.1, 0.1, 0.0);
    pbody_rec bob = add_box(world, b2_dynamicBody, vec2{-38.0, 8.0}, 0.3, 0.3);
    revolute_joint_def_rec def{};
    revolute_joint_def_create(def);
    revolute_joint_def_initialize(def, pivot, bob, vec2{-40.0, 8.0});
    b2_createjoint(world, def);
}

std::vector<uint64_t> run_on(int threads, bool post_solve_hook, bool static_hinge = false) {
    b2_world_rec world = b2_world_create(vec2{0.0, -10.0});
    world.thread_count = threads;
    if (post_solve_hook) {
        contact_istener listener{};
        listener.begin_contact = ignore_begin;
        listener.post_solve = count_post_solve;
        b2_setcontactlistener(world, listener);
    }
    build_islands(world);
    if (static_hinge) add_static_hinge(world);
    run(world, 600);
    std::vector<uint64_t> state = snapshot(world);
    // The islands prepare their proxy moves side by side; the tree takes them in body order.
    const std::vector<uint64_t> tree = tree_snapshot(world);
    state.insert(state.end(), tree.begin(), tree.end());
    int awake = 0;
    for (pbody_rec b = world.body_list; b != nullptr; b = b->next) awake += body_isawake(b);
    state.push_back(uint64_t(awake));
    b2_world_free(world);
    return state;
}

TEST(DynThreads, SeparateIslandsGiveTheSameBytesOnAnyThreadCount) {
    const std::vector<uint64_t> one = run_on(1, false);
    ASSERT_FALSE(one.empty());
    EXPECT_LT(one.back(), 78u); // some islands fell asleep
    for (int threads : {2, 3, 4, 8}) EXPECT_EQ(run_on(threads, false), one) << threads;
    EXPECT_EQ(run_on(4, true), one); // the hook keeps the islands in turn, same bytes
    const std::vector<uint64_t> hinged = run_on(1, false, true);
    EXPECT_EQ(run_on(4, false, true), hinged); // so does a joint on a static body
}

// A pile that falls asleep and is woken by a box dropped from high up: the contact that
// begins touching comes before the pile's contacts in the list, so the narrow phase wakes
// the pile in the same pass that then updates its contacts.
void build_sleeping_pile(b2_world_rec& world) {
    add_pyramid(world, 9, 20.0);
    add_box(world, b2_dynamicBody, vec2{0.3, 40.0}, 0.5, 0.5);
}

// A pile under a static sensor with a box pushed out of it sideways (its contacts end when
// the boxes part, and their proxies stop overlapping); the contacts of two boxes are flagged
// for filtering, and the filter then rejects one of them.
pfixture_rec rejected = nullptr;
bool reject_marked(pfixture_rec a, pfixture_rec b) { return a != rejected && b != rejected; }

void build_sensor_and_filter(b2_world_rec& world) {
    add_pyramid(world, 8, 30.0);
    pbody_rec sensor = add_box(world, b2_staticBody, vec2{0.0, 3.0}, 2.0, 1.0, 0.0);
    sensor->fixture_list->is_sensor = true;
    pbody_rec kicked = add_box(world, b2_dynamicBody, vec2{6.0, 0.5}, 0.5, 0.5);
    body_setlinearvelocity(kicked, vec2{25.0, 3.0});
    add_box(world, b2_dynamicBody, vec2{5.0, 0.5}, 0.5, 0.5);
}

void flag_for_filtering(b2_world_rec& world, int step) {
    if (step != 200) return;
    world.contact_manager->should_collide = reject_marked;
    int flagged = 0;
    for (contact_rec* c = world.contact_manager->contact_list; c != nullptr && flagged < 6;
         c = c->next, ++flagged) {
        flagforfiltering(c);
        if (flagged == 3) rejected = c->fixture_a;
    }
}

// Fast circles fired at the ground in mirrored pairs, bodies of two circles, and a bullet
// crossing a box: many contacts with a time of impact in the first scan, some of them equal.
void build_fast_pairs(b2_world_rec& world) {
    add_pyramid(world, 7, 60.0);
    for (int i = 0; i < 24; ++i) {
        const double x = 12.0 + 1.5 * i;
        for (const double side : {-1.0, 1.0}) {
            pbody_rec fast = add_circle(world, b2_dynamicBody, vec2{side * x, 3.0 + 0.1 * i}, 0.1);
            body_setlinearvelocity(fast, vec2{0.0, -300.0 - 10.0 * i});
        }
    }
    // Bodies of two circles side by side: both their contacts with the ground come to it
    // within one step.
    for (int i = 0; i < 6; ++i) {
        body_def_rec bd = blank_body_def();
        bd.type = b2_dynamicBody;
        bd.position = vec2{-40.0 - 3.0 * i, 2.0 + 0.2 * i};
        pbody_rec twin = b2_createbody(world, bd);
        for (const double x : {-0.8, 0.8}) {
            circle_shape_rec* circle = circle_create();
            circle->radius = 0.1;
            circle->position = vec2{x, 0.0};
            fixture_def_rec fd = blank_fixture_def();
            fd.shape = circle;
            fd.density = 1.0;
            body_create_fixture(twin, fd, true, true);
        }
        body_setlinearvelocity(twin, vec2{0.0, -400.0});
    }
    pbody_rec bullet = add_circle(world, b2_dynamicBody, vec2{-10.0, 1.0}, 0.05);
    bullet->flags |= body_flag::bullet;
    body_setlinearvelocity(bullet, vec2{500.0, 0.0});
    add_box(world, b2_dynamicBody, vec2{-8.0, 1.0}, 0.05, 0.9);
}

// One pyramid large enough that its island's passes over bodies run in chunks on the pool.
void build_large_island(b2_world_rec& world) { add_pyramid(world, 30); }

struct thread_case {
    const char* name;
    void (*build)(b2_world_rec&);
    void (*before_step)(b2_world_rec&, int); // may be null
    int steps;
};

// The world, tree and contacts after every tenth step.
std::vector<uint64_t> run_case(const thread_case& tc, int threads) {
    rejected = nullptr;
    b2_world_rec world = b2_world_create(vec2{0.0, -10.0});
    world.thread_count = threads;
    tc.build(world);
    std::vector<uint64_t> states;
    for (int i = 0; i < tc.steps; ++i) {
        if (tc.before_step != nullptr) tc.before_step(world, i);
        b2_step(world, step_dt, 8, 3);
        if (i % 10 != 9) continue;
        for (const std::vector<uint64_t>& part :
             {snapshot(world), tree_snapshot(world), contact_snapshot(world)})
            states.insert(states.end(), part.begin(), part.end());
        states.push_back(uint64_t(world.contact_manager->contact_count));
    }
    b2_world_free(world);
    return states;
}

TEST(DynThreads, ContactsAndTimesOfImpactAreTheSameBytesOnAnyThreadCount) {
    const thread_case cases[] = {
        {"sleeping pile woken", build_sleeping_pile, nullptr, 1300},
        {"sensor, parting boxes, filter", build_sensor_and_filter, flag_for_filtering, 400},
        {"fast pairs and a bullet", build_fast_pairs, nullptr, 200},
        {"one large island", build_large_island, nullptr, 120},
    };
    for (const thread_case& tc : cases) {
        const std::vector<uint64_t> one = run_case(tc, 1);
        ASSERT_FALSE(one.empty()) << tc.name;
        for (int threads : {2, 4, 7}) EXPECT_EQ(run_case(tc, threads), one) << tc.name << threads;
    }
}

TEST(DynThreads, ReferenceSceneIsTheSameOnFourThreads) {
    SKIP_UNLESS_X87_EXTENDED(); // the digest is the x86 reference
    b2_world_rec world = b2_world_create(vec2{0.0, -10.0});
    world.thread_count = 4;
    build_mixed_scene(world);
    run(world, 900);
    EXPECT_EQ(digest(snapshot(world)), 0x1a3b8cccbcdd99a6ull); // as on one thread
    b2_world_free(world);
}

// A static body shared by two islands is woken by each island's search and put to sleep
// with each island that falls asleep, in island order: after the step in which the resting
// box falls asleep the ground sleeps only if that box's island came last.
TEST(DynThreads, SharedStaticBodyWakesAndSleepsInIslandOrder) {
    for (const bool sleeper_first : {true, false})
        for (int threads : {1, 4}) {
            b2_world_rec world = b2_world_create(vec2{0.0, -10.0});
            world.thread_count = threads;
            pbody_rec ground = add_box(world, b2_staticBody, vec2{0.0, -0.5}, 20.0, 0.5, 0.0);
            pbody_rec sleeper = nullptr;
            pbody_rec restless = nullptr;
            // Islands are seeded newest body first.
            if (sleeper_first) restless = add_box(world, b2_dynamicBody, vec2{5.0, 0.5}, 0.5, 0.5);
            sleeper = add_box(world, b2_dynamicBody, vec2{-5.0, 0.5}, 0.5, 0.5);
            if (!sleeper_first) restless = add_box(world, b2_dynamicBody, vec2{5.0, 0.5}, 0.5, 0.5);
            restless->flags &= uint16_t(~body_flag::auto_sleep);
            int steps = 0;
            while (body_isawake(sleeper) && steps < 1000) {
                b2_step(world, step_dt, 8, 3);
                ++steps;
            }
            ASSERT_FALSE(body_isawake(sleeper));
            EXPECT_TRUE(body_isawake(restless));
            EXPECT_EQ(body_isawake(ground), sleeper_first) << threads;
            b2_world_free(world);
        }
}

} // namespace
