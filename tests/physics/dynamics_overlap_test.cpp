// The narrow phase tests the fat boxes of a contact's proxies only when one of them may have
// changed since the contact last passed that test: the tree's proxy moves flag the moved
// body's contacts, by motion in the step, by a time-of-impact sub-step or by a new transform.
// Skipping the unflagged ones must give what testing every contact gives, the same bytes, and
// a contact whose boxes parted by any of these moves must still go.
#include "tests/physics/dynamics_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace dyn_test;

namespace {

// What each case moves; with parts set, the body build returns must have lost by the end
// every contact with a dynamic body that it had after the first step.
struct overlap_case {
    const char* name;
    pbody_rec (*build)(b2_world_rec&);
    void (*before_step)(b2_world_rec&, pbody_rec, int); // may be null
    int steps;
    bool sleep;
    bool parts;
};

// A box kicked out of a pile: its proxy moves in the step's commit until the boxes part.
pbody_rec build_kicked(b2_world_rec& world) {
    add_pyramid(world, 8, 30.0);
    add_box(world, b2_dynamicBody, vec2{5.0, 0.5}, 0.5, 0.5);
    pbody_rec kicked = add_box(world, b2_dynamicBody, vec2{6.0, 0.5}, 0.5, 0.5);
    body_setlinearvelocity(kicked, vec2{25.0, 3.0});
    return kicked;
}

// A resting pile whose top box is given a new transform far away.
pbody_rec build_pile(b2_world_rec& world) { return add_pyramid(world, 8, 30.0); }

void teleport_at_60(b2_world_rec&, pbody_rec b, int step) {
    if (step == 60) body_settransform(b, vec2{20.0, 10.0}, 0.3);
}

// The same while the pile sleeps: the moved box stays asleep, so neither body of its old
// contacts is active until it is woken many steps later.
void teleport_asleep_then_wake(b2_world_rec&, pbody_rec b, int step) {
    if (step == 700) body_settransform(b, vec2{20.0, 10.0}, 0.3);
    if (step == 760) body_setawake(b, true);
}

// Fast circles through a pyramid's ground and a bullet across a box: time-of-impact
// sub-steps move their proxies after the step's commit.
pbody_rec build_fast(b2_world_rec& world) {
    add_pyramid(world, 6, 60.0);
    for (int i = 0; i < 24; ++i) {
        pbody_rec fast = add_circle(world, b2_dynamicBody, vec2{12.0 + 1.5 * i, 3.0}, 0.1);
        body_setlinearvelocity(fast, vec2{0.0, -300.0 - 10.0 * i});
    }
    pbody_rec bullet = add_circle(world, b2_dynamicBody, vec2{-10.0, 1.0}, 0.05);
    bullet->flags |= body_flag::bullet;
    add_box(world, b2_dynamicBody, vec2{-8.0, 1.0}, 0.05, 0.9);
    body_setlinearvelocity(bullet, vec2{500.0, 0.0});
    return bullet;
}

struct run_result {
    std::vector<uint64_t> states;
    int unflagged = 0;      // contacts the last narrow phase may skip
    int first_partners = 0; // dynamic bodies in contact with the case's body after step 1
    int partners_kept = 0;  // of these, the ones still in contact at the end
};

std::vector<pbody_rec> dynamic_partners(pbody_rec b) {
    std::vector<pbody_rec> partners;
    for (const Tb2ContactEdge* e = b->contact_list; e != nullptr; e = e->next)
        if (e->other->type == b2_dynamicBody) partners.push_back(e->other);
    return partners;
}

run_result run_case(const overlap_case& oc, int threads, bool test_every_overlap) {
    b2_world_rec world = b2_world_create(vec2{0.0, -10.0});
    world.thread_count = threads;
    world.allow_sleep = oc.sleep;
    world.contact_manager->test_every_overlap = test_every_overlap;
    pbody_rec mover = oc.build(world);
    run_result r;
    std::vector<pbody_rec> first;
    for (int i = 0; i < oc.steps; ++i) {
        if (oc.before_step != nullptr) oc.before_step(world, mover, i);
        b2_step(world, step_dt, 8, 3);
        if (i == 0) first = dynamic_partners(mover);
        if (i % 10 != 9) continue;
        for (const std::vector<uint64_t>& part : {snapshot(world), contact_snapshot(world)})
            r.states.insert(r.states.end(), part.begin(), part.end());
        r.states.push_back(uint64_t(world.contact_manager->contact_count));
    }
    for (const contact_rec* c = world.contact_manager->contact_list; c != nullptr; c = c->next)
        r.unflagged += (c->flags & contact_flag::boxes_moved) == 0;
    r.first_partners = int(first.size());
    for (pbody_rec b : dynamic_partners(mover))
        r.partners_kept += int(std::count(first.begin(), first.end(), b));
    b2_world_free(world);
    return r;
}

TEST(DynOverlap, SkippingUnmovedBoxesKeepsTheBytesAndDropsPartedContacts) {
    const overlap_case cases[] = {
        {"kicked out of a pile", build_kicked, nullptr, 300, false, true},
        {"new transform", build_pile, teleport_at_60, 120, false, true},
        {"new transform asleep, woken later", build_pile, teleport_asleep_then_wake, 800, true,
         true},
        {"time-of-impact sub-steps", build_fast, nullptr, 200, false, false},
    };
    for (const overlap_case& oc : cases) {
        for (const int threads : {1, 4}) {
            const run_result every = run_case(oc, threads, true);
            const run_result skipping = run_case(oc, threads, false);
            EXPECT_EQ(skipping.states, every.states) << oc.name << " on " << threads;
            if (oc.parts) {
                EXPECT_GT(skipping.first_partners, 0) << oc.name << " on " << threads;
                EXPECT_EQ(skipping.partners_kept, 0) << oc.name << " on " << threads;
            }
            EXPECT_GT(skipping.unflagged, 0) << oc.name << " on " << threads;
        }
    }
}

} // namespace
