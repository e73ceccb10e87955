// Stepping on several threads gives the same bytes as on one: the narrow phase on the pool,
// separate islands solved side by side (some asleep, some with a static body they share,
// some with joints) with their proxy moves prepared there, and worlds whose listener has a
// post-solve hook or with a joint on a static body, which keep the islands in turn.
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
