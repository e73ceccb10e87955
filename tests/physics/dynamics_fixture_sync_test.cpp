// The step's proxy update in two halves: every moved body's proxy boxes are prepared first
// (side by side, island by island) and the tree moves follow in body order. That must give
// the tree that checking and moving each body in turn gives, and the rotation the prepare
// takes from the body (its xf.q at the step start) must be the rotation of its angle.
#include "physics/p2d_broadphase.h"
#include "physics/p2d_rotation.h"
#include "tests/physics/dynamics_scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace dyn_test;
using namespace p2d_ops;

namespace {

// Bodies of one and two fixtures (the second one off the centre of mass), boxes and circles,
// on a static ground.
void build_movers(b2_world_rec& world) {
    add_box(world, b2_staticBody, vec2{0.0, -0.5}, 30.0, 0.5, 0.0);
    for (int i = 0; i < 12; ++i) {
        const vec2 at{-11.0 + 2.0 * i, 1.0 + 0.5 * (i % 3)};
        pbody_rec b = i % 2 == 0 ? add_box(world, b2_dynamicBody, at, 0.4, 0.3)
                                 : add_circle(world, b2_dynamicBody, at, 0.35);
        if (i % 3 != 0) continue;
        circle_shape_rec* knob = circle_create();
        knob->radius = 0.2;
        knob->position = vec2{0.5, 0.1};
        fixture_def_rec fd = blank_fixture_def();
        fd.shape = knob;
        fd.density = 2.0;
        body_create_fixture(b, fd, true, true);
    }
}

// Starts a sweep at the body's pose and ends it moved by k-dependent steps: some inside the
// fat-box margin, some well outside, so some proxies stay and some move.
void move_bodies(b2_world_rec& world, int round) {
    int k = 0;
    for (pbody_rec b = world.body_list; b != nullptr; b = b->next, ++k) {
        if (b->type == b2_staticBody) continue;
        b->sweep.c0 = b->sweep.c;
        b->sweep.a0 = b->sweep.a;
        const double reach = (k + round) % 4 == 0 ? 0.45 : 0.02;
        b->sweep.c += vec2{reach * std::cos(0.7 * k + round), reach * std::sin(1.3 * k - round)};
        b->sweep.a += 0.05 * ((k + 2 * round) % 5 - 2);
        body_synchronizetransform(b);
    }
}

std::vector<uint64_t> proxy_boxes(const b2_world_rec& world) {
    std::vector<uint64_t> bits;
    for (pbody_rec b = world.body_list; b != nullptr; b = b->next)
        for (pfixture_rec f = b->fixture_list; f != nullptr; f = f->next)
            for (int32_t i = 0; i < f->proxy_count; ++i) {
                const Tb2AABB& box = f->proxies[size_t(i)].aabb;
                for (const double v : {box.lower.x, box.lower.y, box.upper.x, box.upper.y}) {
                    uint64_t u = 0;
                    std::memcpy(&u, &v, sizeof u);
                    bits.push_back(u);
                }
            }
    return bits;
}

TEST(DynFixtureSync, PreparingEveryBodyFirstGivesTheTreeOfMovesInTurn) {
    b2_world_rec in_turn = b2_world_create(vec2{0.0, -10.0});
    b2_world_rec prepared = b2_world_create(vec2{0.0, -10.0});
    build_movers(in_turn);
    build_movers(prepared);
    cm_findnewcontacts(in_turn.contact_manager);
    cm_findnewcontacts(prepared.contact_manager);
    int outgrown = 0;
    int kept = 0;
    for (int round = 0; round < 30; ++round) {
        move_bodies(in_turn, round);
        move_bodies(prepared, round);
        for (pbody_rec b = in_turn.body_list; b != nullptr; b = b->next)
            if (b->type != b2_staticBody) body_synchronizefixtures(b);
        for (pbody_rec b = prepared.body_list; b != nullptr; b = b->next) {
            if (b->type == b2_staticBody) continue;
            const int n = body_prepare_fixture_moves(b, memo_rotation(b->sweep.a0));
            outgrown += n;
            kept += b->fixture_count - n;
        }
        for (pbody_rec b = prepared.body_list; b != nullptr; b = b->next)
            body_commit_fixture_moves(b);
        ASSERT_EQ(tree_snapshot(prepared), tree_snapshot(in_turn)) << "round " << round;
        ASSERT_EQ(proxy_boxes(prepared), proxy_boxes(in_turn)) << "round " << round;
        const broadphase_rec& bp_a = *in_turn.contact_manager->broad_phase;
        const broadphase_rec& bp_b = *prepared.contact_manager->broad_phase;
        ASSERT_EQ(std::vector<int32_t>(bp_b.move_buffer.begin(),
                                       bp_b.move_buffer.begin() + bp_b.move_count),
                  std::vector<int32_t>(bp_a.move_buffer.begin(),
                                       bp_a.move_buffer.begin() + bp_a.move_count));
        cm_findnewcontacts(in_turn.contact_manager);
        cm_findnewcontacts(prepared.contact_manager);
        ASSERT_EQ(prepared.contact_manager->contact_count, in_turn.contact_manager->contact_count);
    }
    EXPECT_GT(outgrown, 0); // both halves of the prepare ran
    EXPECT_GT(kept, 0);
    for (pbody_rec b = prepared.body_list; b != nullptr; b = b->next)
        EXPECT_EQ(b->flags & body_flag::proxies_outgrown, 0); // every prepared move committed
    b2_world_free(in_turn);
    b2_world_free(prepared);
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The island solve prepares proxy boxes with the rotation xf had when the step began, in
// place of the rotation of sweep.a0 (which is sweep.a then). That holds while every body's
// xf.q is the rotation of its sweep.a: after creation, placement, solving, time of impact.
TEST(DynFixtureSync, BodyRotationIsTheRotationOfItsAngleAfterEveryStep) {
    b2_world_rec world = b2_world_create(vec2{0.0, -10.0});
    build_mixed_scene(world);
    pbody_rec placed = add_box(world, b2_dynamicBody, vec2{8.0, 3.0}, 0.5, 0.2);
    body_settransform(placed, vec2{8.0, 3.0}, 2.5);
    pbody_rec spinner = add_box(world, b2_kinematicBody, vec2{-8.0, 2.0}, 1.0, 0.1);
    body_setangularvelocity(spinner, 3.7);
    int checked = 0;
    for (int step = 0; step < 400; ++step) {
        b2_step(world, step_dt, 8, 3);
        for (pbody_rec b = world.body_list; b != nullptr; b = b->next) {
            const rot_rec q = memo_rotation(b->sweep.a);
            ASSERT_TRUE(same_bits(q.s, b->xf.q.s) && same_bits(q.c, b->xf.q.c))
                << "step " << step << " angle " << b->sweep.a;
            ++checked;
        }
    }
    EXPECT_GT(checked, 0);
    b2_world_free(world);
}

} // namespace
