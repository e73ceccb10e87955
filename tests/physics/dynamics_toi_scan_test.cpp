// The time-of-impact phase's scans walk only the contacts that can take part (a bullet or a
// body that is not dynamic, no sensor), gathered by the narrow phase's walk on one thread (or
// by the phase's first walk when the pool took the narrow phase) and brought up to date with
// the contacts the solve and each event make. They must choose what a walk over the whole list
// chooses: the same bytes, on one thread and with the first scan on the pool.
#include "physics/p2d_island.h"
#include "tests/physics/dynamics_scene.h"

#include <gtest/gtest.h>

#include <vector>

using namespace dyn_test;

namespace {

// A static box with bullets ricocheting inside among loose boxes, a sensor in their way, and
// fast circles fired at a pyramid's ground among small boxes resting there: many events a step,
// whose new paths meet bodies no contact held at the first scan, and enough candidates for a
// first scan on the pool.
void build_ricochets(b2_world_rec& world) {
    add_pyramid(world, 6, 30.0);
    for (int i = 0; i < 70; ++i)
        add_box(world, b2_dynamicBody, vec2{4.0 + 0.35 * i, 0.1}, 0.15, 0.1);
    add_box(world, b2_staticBody, vec2{-20.0, 10.0}, 8.0, 0.2, 0.0);
    add_box(world, b2_staticBody, vec2{-20.0, 26.0}, 8.0, 0.2, 0.0);
    add_box(world, b2_staticBody, vec2{-28.0, 18.0}, 0.2, 8.0, 0.0);
    add_box(world, b2_staticBody, vec2{-12.0, 18.0}, 0.2, 8.0, 0.0);
    for (int i = 0; i < 12; ++i)
        add_box(world, b2_dynamicBody, vec2{-25.0 + 0.9 * (i % 6), 13.0 + 4.0 * (i / 6)}, 0.3, 0.2);
    pbody_rec sensor = add_box(world, b2_staticBody, vec2{-20.0, 18.0}, 1.0, 1.0, 0.0);
    sensor->fixture_list->is_sensor = true;
    for (int i = 0; i < 16; ++i) {
        pbody_rec bullet = add_circle(world, b2_dynamicBody, vec2{-26.0 + 0.8 * i, 11.0 + 0.9 * i},
                                      0.05, 1.0, 0.0);
        bullet->flags |= body_flag::bullet;
        bullet->fixture_list->restitution = 1.0;
        body_setlinearvelocity(bullet, vec2{(i % 2 ? 1.0 : -1.0) * (300.0 + 20.0 * i),
                                            (i % 3 ? 1.0 : -1.0) * (250.0 + 15.0 * i)});
    }
    for (int i = 0; i < 8; ++i) {
        pbody_rec fast = add_circle(world, b2_dynamicBody, vec2{8.0 + 1.5 * i, 3.0}, 0.1);
        body_setlinearvelocity(fast, vec2{0.0, -300.0 - 10.0 * i});
    }
}

std::vector<uint64_t> run_ricochets(bool candidate_scans, int threads, int steps) {
    set_toi_candidate_scans(candidate_scans);
    b2_world_rec world = b2_world_create(vec2{0.0, -10.0});
    world.thread_count = threads;
    build_ricochets(world);
    std::vector<uint64_t> states;
    for (int i = 0; i < steps; ++i) {
        b2_step(world, step_dt, 8, 3);
        const std::vector<uint64_t> now = snapshot(world);
        states.insert(states.end(), now.begin(), now.end());
        states.push_back(uint64_t(world.contact_manager->contact_count));
    }
    b2_world_free(world);
    set_toi_candidate_scans(true);
    return states;
}

TEST(DynToiScan, CandidateScansChooseAsTheWholeList) {
    for (const int threads : {1, 4}) {
        const int32_t added_before = toi_candidates_added_count();
        const std::vector<uint64_t> candidates = run_ricochets(true, threads, 240);
        // Events made contacts that can take part, and the scans took them up.
        EXPECT_GT(toi_candidates_added_count(), added_before) << threads;
        EXPECT_EQ(candidates, run_ricochets(false, threads, 240)) << threads;
    }
}

} // namespace
