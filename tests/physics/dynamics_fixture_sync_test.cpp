// The step's proxy update in two halves: every moved body's proxy boxes are prepared first
// (side by side, island by island) and the tree moves follow in body order. That must give
// the tree that checking and moving each body in turn gives, and the rotation the prepare
// takes from the body (its xf.q at the step start) must be the rotation of its angle.
#include "physics/p2d_broadphase.h"
#include "physics/p2d_fixture.h"
#include "physics/p2d_rotation.h"
#include "tests/physics/dynamics_scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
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

// fix_swept_box against the plain form it stands for: the shape's box under each transform
// by its computeaabb, then combined. Circles off and on the body origin and polygons of 3 to
// 8 vertices (boxes among them) under pairs of transforms of any rotation, with signed zeros
// and NaN among the coordinates; NaN results are compared as NaN-ness (the plain form's
// compiled code may pick the other NaN operand). Other kinds are left to computeaabb.
TEST(DynFixtureSync, SweptBoxIsBothBoxesCombined) {
    std::vector<pshape_rec> shapes;
    for (const vec2 at : {vec2{0.0, 0.0}, vec2{-0.0, 0.0}, vec2{0.5, -0.25}, vec2{-3.0, 7.5}}) {
        circle_shape_rec* c = circle_create();
        c->radius = 0.25 + std::fabs(at.x);
        c->position = at;
        shapes.push_back(c);
    }
    for (const vec2 half : {vec2{0.5, 0.5}, vec2{2.0, 0.1}}) {
        polygon_shape_rec* box = polyshape_create();
        polyshape_setasbox(box, half.x, half.y);
        shapes.push_back(box);
    }
    for (int n = 3; n <= 8; ++n) {
        std::vector<vec2> ring;
        for (int k = 0; k < n; ++k)
            ring.push_back(vec2{0.3 + std::cos(6.283185307179586 * k / n + 0.2 * n),
                                -0.7 + 0.6 * std::sin(6.283185307179586 * k / n + 0.2 * n)});
        polygon_shape_rec* poly = polyshape_create();
        polyshape_setvertices(poly, ring.data(), n);
        shapes.push_back(poly);
    }
    {
        // Vertices whose world x come out as -0 and +0 at angle 0 and, with a skin radius of
        // +0 (the lower corner keeps its zero) or -0 (the upper one does), a box that keeps
        // the zero the order of the min and max choices picks.
        const vec2 ring[] = {vec2{0.0, -1.0}, vec2{1.0, 0.0}, vec2{-0.0, 1.0}};
        const vec2 mirrored[] = {vec2{0.0, -1.0}, vec2{-1.0, 0.0}, vec2{-0.0, 1.0}};
        const vec2 flat[] = {vec2{-1.0, -0.0}, vec2{1.0, 0.0}, vec2{0.0, 1.0}}; // y: -0 and +0
        const vec2 flat_below[] = {vec2{-1.0, -0.0}, vec2{0.0, -1.0}, vec2{1.0, 0.0}};
        for (const vec2* corners : {ring, mirrored, flat, flat_below})
            for (const double skin : {0.0, -0.0}) {
                polygon_shape_rec* poly = polyshape_create();
                polyshape_setvertices(poly, corners, 3);
                poly->radius = skin;
                shapes.push_back(poly);
            }
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<transform_rec> poses;
    for (const double angle : {0.0, -0.0, 1e-9, 0.3, -1.2, 2.0, 3.141592653589793, -5.5}) {
        for (const vec2 p :
             {vec2{0.0, -0.0}, vec2{-0.0, 0.0}, vec2{1.5, -2.25}, vec2{-1e6, 3e-3}}) {
            transform_rec xf{};
            setangle(xf.q, angle);
            xf.p = p;
            poses.push_back(xf);
        }
    }
    transform_rec odd = poses[4];
    odd.p.x = nan;
    poses.push_back(odd);
    const auto agree = [](double a, double b) {
        return std::isnan(a) ? std::isnan(b) : same_bits(a, b);
    };
    int bad = 0, compared = 0;
    for (pshape_rec s : shapes)
        for (const transform_rec& xf1 : poses)
            for (const transform_rec& xf2 : poses) {
                Tb2AABB box1{}, box2{}, plain{}, swept{};
                s->computeaabb(s, box1, xf1, 0);
                s->computeaabb(s, box2, xf2, 0);
                combine(plain, box1, box2);
                if (!fix_swept_box(s, xf1, xf2, swept)) {
                    ++bad;
                    continue;
                }
                ++compared;
                bad += agree(plain.lower.x, swept.lower.x) && agree(plain.lower.y, swept.lower.y) &&
                               agree(plain.upper.x, swept.upper.x) &&
                               agree(plain.upper.y, swept.upper.y)
                           ? 0
                           : 1;
            }
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(compared, int(shapes.size() * poses.size() * poses.size()));
    edge_shape_rec* edge = edge_create();
    edge->vertex2 = vec2{1.0, 0.0};
    Tb2AABB untouched{};
    EXPECT_FALSE(fix_swept_box(edge, poses[0], poses[1], untouched));
    shape_free(edge);
    for (pshape_rec s : shapes) shape_free(s);
}

// The island's final transforms, two bodies at a time and one without the memo, against
// body_synchronizetransform: bodies with their centre of mass at the origin (+0 and -0) and
// off it, angles of every kind the rotations treat apart (small, table, large, zero).
TEST(DynFixtureSync, TransformsInPairsMatchOneAtATime) {
    b2_world_rec world = b2_world_create(vec2{0.0, -10.0});
    const vec2 centres[] = {vec2{0.0, 0.0}, vec2{-0.0, -0.0}, vec2{0.25, -0.125}, vec2{-3.5, 1e-3}};
    const double angles[] = {0.0,  -0.0, 1e-12, 0.02, -0.031, 0.2,
                             -1.7, 7.5,  -40.0, 3e4,  0.78,   -0.79};
    std::vector<pbody_rec> bodies;
    for (int k = 0; k < 48; ++k) {
        pbody_rec b = add_box(world, b2_dynamicBody, vec2{0.1 * k, 1.0}, 0.5, 0.25);
        b->sweep.local_center = centres[k % 4];
        b->sweep.c = vec2{0.1 * k - 2.0, 0.3 * (k % 7)};
        b->sweep.a = angles[k % 12] * (1.0 + 0x1p-40 * k);
        bodies.push_back(b);
    }
    const auto transform_bits = [](const transform_rec& xf) {
        std::vector<uint64_t> bits;
        for (const double v : {xf.p.x, xf.p.y, xf.q.s, xf.q.c}) {
            uint64_t u = 0;
            std::memcpy(&u, &v, sizeof u);
            bits.push_back(u);
        }
        return bits;
    };
    std::vector<std::vector<uint64_t>> one_at_a_time;
    for (pbody_rec b : bodies) {
        body_synchronizetransform(b);
        one_at_a_time.push_back(transform_bits(b->xf));
        b->xf = transform_rec{};
    }
    for (size_t k = 0; k + 1 < bodies.size(); k += 2)
        body_synchronizetransform_pair(bodies[k], bodies[(k * 5 + 1) % bodies.size()]);
    for (size_t k = 0; k < bodies.size(); ++k)
        EXPECT_EQ(transform_bits(bodies[k]->xf), one_at_a_time[k]) << "pair, body " << k;
    for (size_t k = 0; k < bodies.size(); ++k) {
        bodies[k]->xf = transform_rec{};
        body_synchronizetransform_direct(bodies[k]);
        EXPECT_EQ(transform_bits(bodies[k]->xf), one_at_a_time[k]) << "direct, body " << k;
    }
    b2_world_free(world);
}

} // namespace
