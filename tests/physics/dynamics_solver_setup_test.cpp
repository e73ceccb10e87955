// The contact solver's setup: the one-pass setup of the island solve (cs_initializeall) fills
// the same constraints, bit for bit, as the two-pass one of the time-of-impact solve
// (cs_initialize, then cs_initializevelocityconstraints), and the body transform rotation it
// takes as it stands is the rotation of the body's angle at every step; the constraints of
// a whole island are those of its contacts set up one by one, the velocity iterations in pair
// order solve them as island order does, and the post-solve hook gets the solved impulses.
#include "physics/p2d_body.h"
#include "physics/p2d_contact_solver.h"
#include "physics/p2d_contact_velocity.h"
#include "physics/p2d_fixture.h"
#include "physics/p2d_shape.h"
#include "tests/physics/dynamics_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

using namespace dyn_test;

namespace {

void put(std::vector<uint64_t>& bits, double v) {
    uint64_t u = 0;
    std::memcpy(&u, &v, sizeof u);
    bits.push_back(u);
}

void put(std::vector<uint64_t>& bits, vec2 v) {
    put(bits, v.x);
    put(bits, v.y);
}

// The bits of every velocity constraint field a solver pass reads.
void put(std::vector<uint64_t>& bits, const velocity_constraint& vc) {
    bits.push_back(uint64_t(vc.point_count));
    bits.push_back(uint64_t(vc.index_a));
    bits.push_back(uint64_t(vc.index_b));
    for (double v :
         {vc.inv_mass_a, vc.inv_mass_b, vc.inv_i_a, vc.inv_i_b, vc.friction, vc.tangent_speed})
        put(bits, v);
    put(bits, vc.normal);
    for (int32_t j = 0; j < vc.point_count; ++j) {
        const velocity_constraint_point& p = vc.points[j];
        put(bits, p.r_a);
        put(bits, p.r_b);
        for (double v :
             {p.normal_impulse, p.tangent_impulse, p.normal_mass, p.tangent_mass, p.velocity_bias})
            put(bits, v);
    }
    if (vc.point_count == 2)
        for (const mat2& m : {vc.k_block, vc.normal_mass}) {
            put(bits, m.col1);
            put(bits, m.col2);
        }
}

// The bits of every constraint field a solver pass reads, and of the velocity order.
std::vector<uint64_t> constraint_bits(const cont_solver_rec& cs) {
    std::vector<uint64_t> bits;
    for (int32_t i = 0; i < cs.count; ++i) {
        put(bits, cs.velocity_constraints[size_t(i)]);
        const position_constraint& pc = cs.position_constraints[size_t(i)];
        bits.push_back(uint64_t(pc.point_count));
        bits.push_back(uint64_t(pc.index_a));
        bits.push_back(uint64_t(pc.index_b));
        bits.push_back(uint64_t(pc.type));
        bits.push_back(uint64_t(pc.centre_only_a) * 2 + uint64_t(pc.centre_only_b));
        for (int32_t j = 0; j < pc.point_count; ++j) put(bits, pc.local_points[j]);
        for (vec2 v : {pc.local_normal, pc.local_point, pc.local_center_a, pc.local_center_b})
            put(bits, v);
        for (double v :
             {pc.inv_mass_a, pc.inv_mass_b, pc.inv_i_a, pc.inv_i_b, pc.radius_a, pc.radius_b})
            put(bits, v);
    }
    bits.push_back(uint64_t(cs.pair_count));
    for (int32_t k = 0; k < cs.pair_count; ++k) {
        bits.push_back(uint64_t(cs.pairs[size_t(k)].first));
        bits.push_back(uint64_t(cs.pairs[size_t(k)].second));
    }
    return bits;
}

// The world's solver input as one island of all bodies: positions and velocities from the
// bodies, every touching contact, and each contact's two island indices.
struct island_input {
    std::vector<Tb2Position> positions;
    std::vector<Tb2Velocity> velocities;
    std::vector<contact_rec*> contacts;
    std::vector<int32_t> body_indices;

    // fall: a downward speed added to the moving bodies, as if they were still falling
    // onto their contacts (the solved velocities of a step have mostly stopped that).
    island_input(b2_world_rec& world, double fall) {
        int32_t index = 0;
        for (pbody_rec b = world.body_list; b != nullptr; b = b->next) {
            b->island_index = index++;
            positions.push_back(Tb2Position{b->sweep.c, b->sweep.a});
            const double extra = b->type == b2_dynamicBody ? fall : 0.0;
            const vec2 v{b->linear_velocity.x, b->linear_velocity.y - extra};
            velocities.push_back(Tb2Velocity{v, b->angular_velocity});
        }
        for (contact_rec* c = world.contact_manager->contact_list; c != nullptr; c = c->next) {
            if (!isenabled(c) || !istouching(c)) continue;
            if (c->fixture_a->is_sensor || c->fixture_b->is_sensor) continue;
            contacts.push_back(c);
            body_indices.push_back(c->fixture_a->body->island_index);
            body_indices.push_back(c->fixture_b->body->island_index);
        }
    }
};

// Constraint bits of the two-pass setup and of the one-pass setup of the same input.
struct setup_results {
    std::vector<uint64_t> two_pass;
    std::vector<uint64_t> one_pass;
    int biased = 0;  // one-pass constraints with a restitution bias
    int dropped = 0; // one-pass constraints whose second point was dropped
};

setup_results both_setups(b2_world_rec& world, const Tb2TimeStep& step, bool indices,
                          double fall = 0.0) {
    island_input in(world, fall);
    const int32_t count = int32_t(in.contacts.size());
    const int32_t* body_indices = indices ? in.body_indices.data() : nullptr;
    setup_results r;
    cont_solver_rec two{}, one{};
    std::vector<Tb2Position> positions = in.positions;
    std::vector<Tb2Velocity> velocities = in.velocities;
    cs_initialize(two, step, positions.data(), velocities.data(), in.contacts.data(), count,
                  body_indices);
    cs_initializevelocityconstraints(two);
    r.two_pass = constraint_bits(two);
    positions = in.positions;
    velocities = in.velocities;
    cs_initializeall(one, step, positions.data(), velocities.data(), in.contacts.data(), count,
                     body_indices);
    r.one_pass = constraint_bits(one);
    for (int32_t i = 0; i < count; ++i) {
        const velocity_constraint vc = one.velocity_constraints[size_t(i)];
        if (vc.points[0].velocity_bias > 0.0) ++r.biased;
        if (vc.point_count < in.contacts[size_t(i)]->manifold.point_count) ++r.dropped;
    }
    cs_destroy(two);
    cs_destroy(one);
    return r;
}

pbody_rec add_edge(b2_world_rec& world, vec2 a, vec2 b) {
    pbody_rec body = b2_createbody(world, blank_body_def());
    edge_shape_rec* edge = edge_create();
    edge->vertex1 = a;
    edge->vertex2 = b;
    fixture_def_rec fd = blank_fixture_def();
    fd.shape = edge;
    fd.friction = 0.6;
    body_create_fixture(body, fd, true, true);
    return body;
}

void add_circle_fixture(pbody_rec b, vec2 centre, double r, double restitution = 0.0) {
    circle_shape_rec* circle = circle_create();
    circle->radius = r;
    circle->position = centre;
    fixture_def_rec fd = blank_fixture_def();
    fd.shape = circle;
    fd.density = 1.0;
    fd.restitution = restitution;
    body_create_fixture(b, fd, true, true);
}

// Every kind of contact the setup meets: box faces of both owners with two points, a plank
// whose two points nearly coincide (ill-conditioned block), circles on boxes, on circles and
// on an edge, a bouncing ball (restitution bias), a body whose centre of mass is off its
// origin, bodies placed from outside at an angle (static and dynamic), a body given a
// fixture after it has turned, and a fast circle (time-of-impact sub-steps).
struct SolverSetup : ::testing::Test {
    b2_world_rec world = b2_world_create(vec2{0.0, -10.0});
    pbody_rec placed{};
    pbody_rec late_fixture{};

    SolverSetup() {
        add_pyramid(world, 4, 12.0);
        add_box(world, b2_dynamicBody, vec2{-9.0, 0.5}, 0.0005, 0.5);
        pbody_rec ball = add_circle(world, b2_dynamicBody, vec2{-6.0, 2.0}, 0.3);
        ball->fixture_list->restitution = 0.8;
        add_circle(world, b2_dynamicBody, vec2{6.0, 0.3}, 0.3);
        add_circle(world, b2_dynamicBody, vec2{6.05, 0.95}, 0.3);
        pbody_rec offset = add_box(world, b2_dynamicBody, vec2{8.5, 0.5}, 0.4, 0.4);
        add_circle_fixture(offset, vec2{0.35, 0.2}, 0.3);
        pbody_rec ramp = add_box(world, b2_staticBody, vec2{}, 2.0, 0.2, 0.0);
        body_settransform(ramp, vec2{16.0, 0.3}, 0.3);
        placed = add_box(world, b2_dynamicBody, vec2{}, 0.3, 0.2);
        body_settransform(placed, vec2{16.1, 1.0}, 0.3 + 1e-9);
        body_setangularvelocity(placed, 0.7);
        add_edge(world, vec2{20.0, 0.0}, vec2{30.0, 0.0});
        add_circle(world, b2_dynamicBody, vec2{22.0, 0.3}, 0.3);
        add_box(world, b2_dynamicBody, vec2{25.0, 0.3}, 0.5, 0.3);
        late_fixture = add_box(world, b2_dynamicBody, vec2{28.0, 0.5}, 0.5, 0.5);
        body_setangularvelocity(late_fixture, 3.0);
        pbody_rec fast = add_circle(world, b2_dynamicBody, vec2{-3.0, 6.0}, 0.1);
        body_setlinearvelocity(fast, vec2{0.0, -300.0});
    }
    ~SolverSetup() override { b2_world_free(world); }

    // Steps through the scene's first second (the late fixture added at step 40) and hands
    // each state to check(step, with separate island indices, fall, step number): warm
    // starting at two time ratios and without, with and without separate island indices (the
    // latter with the bodies falling onto their contacts). Stops at the first failure.
    template <class check_fn> void through_first_second(Tb2TimeStep step, check_fn check) {
        for (int i = 0; i < 360; ++i) {
            if (i == 40) add_circle_fixture(late_fixture, vec2{0.3, 0.0}, 0.2);
            run(world, 1);
            for (const double ratio : {1.0, 0.75}) {
                for (const bool warm : {true, false}) {
                    step.dt_ratio = ratio;
                    step.warm_starting = warm;
                    for (const bool indices : {false, true})
                        check(step, indices, indices ? 10.0 : 0.0, i);
                }
            }
            if (::testing::Test::HasFailure()) return;
        }
    }
};

// The step of the scene's solves: its time step, 8 velocity and 3 position iterations.
Tb2TimeStep solver_step() {
    Tb2TimeStep step{};
    step.dt = step_dt;
    step.inv_dt = 1.0 / step_dt;
    step.dt_ratio = 1.0;
    step.velocity_iterations = 8;
    step.position_iterations = 3;
    return step;
}

// Step by step through the scene's first second, both setups fill the same constraints: with
// and without separate island indices (the latter with the bodies falling onto their
// contacts), with warm starting at two time ratios and without.
TEST_F(SolverSetup, OnePassFillsWhatTwoPassesFill) {
    int biased = 0, dropped = 0, compared = 0;
    through_first_second(solver_step(),
                         [&](const Tb2TimeStep& step, bool indices, double fall, int i) {
                             const setup_results r = both_setups(world, step, indices, fall);
                             ASSERT_EQ(r.one_pass, r.two_pass) << "step " << i;
                             biased += r.biased;
                             dropped += r.dropped;
                             ++compared;
                         });
    EXPECT_EQ(compared, 360 * 8);
    EXPECT_GT(biased, 0) << "no restitution bias was set up";
    EXPECT_GT(dropped, 0) << "no ill-conditioned block was set up";
}

std::vector<uint64_t> velocity_bits(const std::vector<Tb2Velocity>& velocities) {
    std::vector<uint64_t> bits;
    for (const Tb2Velocity& v : velocities) {
        put(bits, v.v);
        put(bits, v.w);
    }
    return bits;
}

std::vector<uint64_t> impulse_bits(const std::vector<velocity_constraint>& constraints) {
    std::vector<uint64_t> bits;
    for (const velocity_constraint& vc : constraints) {
        bits.push_back(uint64_t(vc.point_count));
        for (int32_t j = 0; j < vc.point_count; ++j) {
            put(bits, vc.points[j].normal_impulse);
            put(bits, vc.points[j].tangent_impulse);
        }
    }
    return bits;
}

// What the velocity iterations in pair order met: pairs of two-point and of one-point
// constraints, constraints alone, and constraints whose second point was dropped, alone and
// in a pair with a one-point constraint.
struct pair_census {
    int two_point_pairs = 0;
    int one_point_pairs = 0;
    int alone = 0;
    int dropped_alone = 0;
    int dropped_paired = 0;
};

// Each constraint of the island's setup, set up on its own: a one-contact setup has no pair
// order to share its records with, so it shows the constraint as its contact alone makes it.
std::vector<velocity_constraint> constraints_one_by_one(const island_input& in,
                                                        const Tb2TimeStep& step, bool indices) {
    std::vector<velocity_constraint> constraints;
    std::vector<Tb2Position> positions = in.positions;
    std::vector<Tb2Velocity> velocities = in.velocities;
    cont_solver_rec one{};
    for (size_t i = 0; i < in.contacts.size(); ++i) {
        contact_rec* contact = in.contacts[i];
        cs_initializeall(one, step, positions.data(), velocities.data(), &contact, 1,
                         indices ? &in.body_indices[2 * i] : nullptr);
        constraints.push_back(one.velocity_constraints[size_t(0)]);
    }
    cs_destroy(one);
    return constraints;
}

// The setup of the whole island fills the constraints each contact gives alone (its pairing
// changes none of them), and the velocity iterations in its pair order, with the impulses
// going through the pair records, leave the velocities and impulses that those constraints
// give one after the other in island order.
// The contacts reordered: those whose constraint drops its second point first, each group in
// its former order. A pair such a constraint opens has room for one-point constraints only.
void put_dropped_first(island_input& in, const Tb2TimeStep& step, bool indices) {
    const std::vector<velocity_constraint> alone = constraints_one_by_one(in, step, indices);
    std::vector<size_t> order;
    for (const bool dropped : {true, false})
        for (size_t i = 0; i < in.contacts.size(); ++i)
            if ((alone[i].point_count < in.contacts[i]->manifold.point_count) == dropped)
                order.push_back(i);
    const std::vector<contact_rec*> contacts = in.contacts;
    const std::vector<int32_t> body_indices = in.body_indices;
    for (size_t k = 0; k < order.size(); ++k) {
        in.contacts[k] = contacts[order[k]];
        in.body_indices[2 * k] = body_indices[2 * order[k]];
        in.body_indices[2 * k + 1] = body_indices[2 * order[k] + 1];
    }
}

pair_census expect_pair_order_solves_like_island_order(b2_world_rec& world, const Tb2TimeStep& step,
                                                       bool indices, double fall, int step_number,
                                                       bool dropped_first = false) {
    island_input in(world, fall);
    if (dropped_first) put_dropped_first(in, step, indices);
    const int32_t count = int32_t(in.contacts.size());
    std::vector<velocity_constraint> plain = constraints_one_by_one(in, step, indices);
    cont_solver_rec cs{};
    std::vector<Tb2Position> positions = in.positions;
    std::vector<Tb2Velocity> velocities = in.velocities;
    cs_initializeall(cs, step, positions.data(), velocities.data(), in.contacts.data(), count,
                     indices ? in.body_indices.data() : nullptr);
    for (int32_t i = 0; i < count; ++i) {
        std::vector<uint64_t> island_bits, alone_bits;
        put(island_bits, cs.velocity_constraints[size_t(i)]);
        put(alone_bits, plain[size_t(i)]);
        EXPECT_EQ(island_bits, alone_bits) << "constraint " << i << ", step " << step_number;
    }
    if (step.warm_starting) cs_warmstart(cs); // in island order
    std::vector<Tb2Velocity> plain_velocities = velocities;
    for (int32_t it = 0; it < step.velocity_iterations; ++it) {
        cs_solvevelocityconstraints(cs);
        for (velocity_constraint& vc : plain)
            solve_velocity_constraint(vc, plain_velocities.data());
        EXPECT_EQ(velocity_bits(velocities), velocity_bits(plain_velocities))
            << "iteration " << it << ", step " << step_number;
    }
    std::vector<velocity_constraint> solved;
    for (int32_t i = 0; i < count; ++i) solved.push_back(cs.velocity_constraints[size_t(i)]);
    EXPECT_EQ(impulse_bits(solved), impulse_bits(plain)) << "step " << step_number;

    pair_census census;
    const auto dropped = [&](int32_t i) {
        return plain[size_t(i)].point_count < in.contacts[size_t(i)]->manifold.point_count;
    };
    for (int32_t k = 0; k < cs.pair_count; ++k) {
        const solve_pair& pair = cs.pairs[size_t(k)];
        if (pair.second < 0) {
            ++census.alone;
            census.dropped_alone += dropped(pair.first);
            continue;
        }
        const int32_t points = plain[size_t(pair.first)].point_count;
        EXPECT_EQ(plain[size_t(pair.second)].point_count, points);
        ++(points == 2 ? census.two_point_pairs : census.one_point_pairs);
        census.dropped_paired += dropped(pair.first) + dropped(pair.second);
    }
    cs_destroy(cs);
    return census;
}

// Step by step through the scene's first second, the pair order solves every constraint kind
// as island order does, with and without warm starting and separate island indices, in the
// island's contact order and with the constraints that drop a point first.
TEST_F(SolverSetup, PairOrderSolvesLikeIslandOrder) {
    Tb2TimeStep step = solver_step();
    pair_census total;
    for (int i = 0; i < 360; ++i) {
        if (i == 40) add_circle_fixture(late_fixture, vec2{0.3, 0.0}, 0.2);
        run(world, 1);
        for (const bool warm : {true, false}) {
            step.warm_starting = warm;
            for (const bool indices : {false, true}) {
                for (const bool dropped_first : {false, true}) {
                    const pair_census c = expect_pair_order_solves_like_island_order(
                        world, step, indices, indices ? 10.0 : 0.0, i, dropped_first);
                    total.two_point_pairs += c.two_point_pairs;
                    total.one_point_pairs += c.one_point_pairs;
                    total.alone += c.alone;
                    total.dropped_alone += c.dropped_alone;
                    total.dropped_paired += c.dropped_paired;
                }
            }
        }
        if (::testing::Test::HasFailure()) break;
    }
    EXPECT_GT(total.two_point_pairs, 0);
    EXPECT_GT(total.one_point_pairs, 0);
    EXPECT_GT(total.alone, 0);
    EXPECT_GT(total.dropped_alone + total.dropped_paired, 0) << "no second point was dropped";
    EXPECT_GT(total.dropped_paired, 0) << "no dropped constraint was paired";
}

// The manifold kinds the setups met: per type (circles, face A, face B), with one and two
// points.
struct kind_census {
    int kinds[3][3]{};
    void count(const std::vector<contact_rec*>& contacts) {
        for (const contact_rec* c : contacts)
            ++kinds[c->manifold.type][std::min(c->manifold.point_count, 2)];
    }
};

// The island solve's one-pass setup (each constraint filled, warm started and paired in
// turn) against the setup followed by the warm start: the same constraints and pairs, the
// same warm-started velocities, and the same velocities and impulses after the velocity
// iterations, which read the pair records.
void expect_one_pass_warm_start_matches(b2_world_rec& world, const Tb2TimeStep& step, bool indices,
                                        double fall, int step_number, kind_census& census) {
    island_input in(world, 0.0);
    // Bodies falling at three speeds onto each other: restitution biases on contacts between
    // moving bodies, whose warm starts change each other's relative speeds.
    for (size_t b = 0; b < in.velocities.size(); ++b) in.velocities[b].v.y -= fall * double(b % 3);
    census.count(in.contacts);
    const int32_t count = int32_t(in.contacts.size());
    const int32_t* body_indices = indices ? in.body_indices.data() : nullptr;
    cont_solver_rec plain{}, fused{};
    std::vector<Tb2Velocity> plain_velocities = in.velocities;
    std::vector<Tb2Position> positions = in.positions;
    cs_initializeall(plain, step, positions.data(), plain_velocities.data(), in.contacts.data(),
                     count, body_indices);
    if (step.warm_starting) cs_warmstart(plain);
    std::vector<Tb2Velocity> fused_velocities = in.velocities;
    cs_initializeandwarmstart(fused, step, positions.data(), fused_velocities.data(),
                              int32_t(in.velocities.size()), in.contacts.data(), count,
                              body_indices);
    EXPECT_EQ(constraint_bits(fused), constraint_bits(plain)) << "step " << step_number;
    EXPECT_EQ(velocity_bits(fused_velocities), velocity_bits(plain_velocities))
        << "warm start, step " << step_number;
    for (int32_t it = 0; it < step.velocity_iterations; ++it) {
        cs_solvevelocityconstraints(plain);
        cs_solvevelocityconstraints(fused);
    }
    EXPECT_EQ(velocity_bits(fused_velocities), velocity_bits(plain_velocities))
        << "iterations, step " << step_number;
    EXPECT_EQ(impulse_bits(fused.velocity_constraints), impulse_bits(plain.velocity_constraints))
        << "step " << step_number;
    cs_destroy(plain);
    cs_destroy(fused);
}

// Step by step through the scene's first second, with and without warm starting (at two
// time ratios) and separate island indices, on every manifold kind.
TEST_F(SolverSetup, OnePassWarmStartMatchesSetupThenWarmStart) {
    // Box corners on faces, the corner's box made before and after the face's: one-point
    // manifolds with the reference face on either body.
    for (const double x : {40.0, 44.0}) {
        const bool corner_first = x == 40.0;
        pbody_rec corner{};
        if (corner_first) corner = add_box(world, b2_dynamicBody, vec2{x, 1.2}, 0.4, 0.4);
        add_box(world, b2_staticBody, vec2{x, 0.0}, 1.0, 0.5);
        if (!corner_first) corner = add_box(world, b2_dynamicBody, vec2{x, 1.2}, 0.4, 0.4);
        body_settransform(corner, vec2{x, 1.2}, 0.7);
    }
    // A stack of bouncy boxes: face constraints with restitution biases, whose relative
    // speeds are those before the warm start of the constraints below them.
    for (int k = 0; k < 3; ++k)
        add_box(world, b2_dynamicBody, vec2{48.0, 0.5 + k}, 0.5, 0.5)->fixture_list->restitution =
            0.5;
    add_box(world, b2_staticBody, vec2{48.0, -0.5}, 2.0, 0.5)->fixture_list->restitution = 0.5;
    // and of bouncy circles, whose circle manifolds take the plain fill.
    for (int k = 0; k < 3; ++k)
        add_circle(world, b2_dynamicBody, vec2{52.0, 0.3 + 0.6 * k}, 0.3)
            ->fixture_list->restitution = 0.5;
    add_box(world, b2_staticBody, vec2{52.0, -0.5}, 2.0, 0.5)->fixture_list->restitution = 0.5;
    kind_census census;
    through_first_second(
        solver_step(), [&](const Tb2TimeStep& step, bool indices, double fall, int i) {
            expect_one_pass_warm_start_matches(world, step, indices, fall, i, census);
        });
    EXPECT_GT(census.kinds[e_manifold_circles][1], 0);
    for (const Tb2ManifoldType face : {e_manifold_faceA, e_manifold_faceB})
        for (const int points : {1, 2})
            EXPECT_GT(census.kinds[face][points], 0) << "face kind " << int(face) << ", " << points;
}

// The island solve's setup fills two one-point circle constraints at a time, side by side.
// Against the plain fill and warm start, on pairs of circles placed by each case of the
// table, in every rotation of the table's order (so that each case meets the others in
// either lane, and one pair is left alone): the same constraints and warm-started velocities.
TEST(SolverSetupCircles, SideBySideFillMatchesPlainFill) {
    const struct {
        vec2 offset;     // of B's circle centre from A's
        double angle;    // of both bodies
        double approach; // B's speed towards A
        bool off_centre; // the circles off their bodies' centres of mass and origins
    } cases[] = {
        {vec2{0.0, 0.0}, 0.0, 0.0, false},      // coincident: the normal is (1, 0)
        {vec2{1e-17, -1e-17}, 0.4, 0.5, false}, // nearly: (1, 0) as well
        {vec2{3e-16, -2e-16}, 0.0, 0.0, false}, // just far enough for a normal of its own
        {vec2{0.35, 0.4}, 1.1, 4.0, false},     // fast: a restitution bias
        {vec2{-0.5, 0.1}, -0.3, 0.2, false},    // slow: none
        {vec2{0.2, -0.55}, 0.7, 3.0, true},     // off-centre circles, turned
        {vec2{-0.62, 0.0}, 2.0, -1.0, true},    // apart and parting, manifold still touching
    };
    const int n = int(std::size(cases));
    const vec2 off_centre{0.3, -0.2}; // of the off-centre circles on their bodies
    Tb2TimeStep step = solver_step();
    kind_census census;
    int default_normals = 0, biased = 0;
    for (int shift = 0; shift < n; ++shift) {
        b2_world_rec world = b2_world_create(vec2{});
        std::vector<std::pair<pbody_rec, pbody_rec>> bodies;
        for (int k = 0; k < n; ++k) {
            const int c = (k + shift) % n;
            const vec2 at{10.0 * k, 0.0};
            const vec2 centre = cases[c].off_centre ? off_centre : vec2{};
            // Off-centre circles are carried by tiny boxes, B's on the other side of its box.
            const auto body_at = [&](vec2 p, vec2 circle_centre, double r) {
                if (!cases[c].off_centre) return add_circle(world, b2_dynamicBody, p, r);
                pbody_rec body = add_box(world, b2_dynamicBody, p, 0.02, 0.02);
                add_circle_fixture(body, circle_centre, r);
                return body;
            };
            pbody_rec a = body_at(at, centre, 0.3);
            // B's radius and restitution its contact's own.
            pbody_rec b = body_at(vec2{at.x + 0.3 + 2.0 * centre.x, at.y + 2.0 * centre.y},
                                  vec2{-centre.x, -centre.y}, 0.25 + 0.02 * c);
            b->fixture_list->restitution = 0.2 + 0.1 * c;
            bodies.emplace_back(a, b);
        }
        run(world, 1); // the contacts touch
        for (int k = 0; k < n; ++k) {
            const auto& t = cases[(k + shift) % n];
            const auto [a, b] = bodies[size_t(k)];
            const vec2 centre = t.off_centre ? off_centre : vec2{};
            body_settransform(a, vec2{10.0 * k, 0.0}, t.angle);
            // B's circle centre at A's plus the offset.
            const vec2 a_circle = b2mul(a->xf, centre);
            const vec2 b_circle{a_circle.x + t.offset.x, a_circle.y + t.offset.y};
            body_settransform(b, vec2{}, -t.angle);
            const vec2 b_shift = b2mul(b->xf, vec2{-centre.x, -centre.y});
            body_settransform(b, vec2{b_circle.x - b_shift.x, b_circle.y - b_shift.y}, -t.angle);
            body_setlinearvelocity(b, vec2{-t.approach * t.offset.x, -t.approach * t.offset.y});
            body_setlinearvelocity(a, vec2{0.1 * k, -0.2});
            body_setangularvelocity(a, 0.5 - 0.2 * k);
            body_setangularvelocity(b, 0.3 * k);
        }
        // Each contact its own carried-over impulses.
        double impulse = 0.01;
        for (contact_rec* c = world.contact_manager->contact_list; c != nullptr; c = c->next) {
            c->manifold.points[0].normal_impulse = impulse;
            c->manifold.points[0].tangent_impulse = -0.5 * impulse;
            impulse += 0.01;
        }
        for (const double ratio : {1.0, 0.75})
            for (const bool warm : {true, false})
                for (const bool indices : {false, true}) {
                    step.dt_ratio = ratio;
                    step.warm_starting = warm;
                    island_input in(world, 0.0);
                    ASSERT_EQ(in.contacts.size(), size_t(n)) << "shift " << shift;
                    const int32_t count = int32_t(in.contacts.size());
                    const int32_t* body_indices = indices ? in.body_indices.data() : nullptr;
                    cont_solver_rec plain{}, sides{};
                    std::vector<Tb2Velocity> plain_velocities = in.velocities;
                    std::vector<Tb2Velocity> side_velocities = in.velocities;
                    cs_initializeall(plain, step, in.positions.data(), plain_velocities.data(),
                                     in.contacts.data(), count, body_indices);
                    if (warm) cs_warmstart(plain);
                    cs_initializeandwarmstart(sides, step, in.positions.data(),
                                              side_velocities.data(), int32_t(in.velocities.size()),
                                              in.contacts.data(), count, body_indices);
                    EXPECT_EQ(constraint_bits(sides), constraint_bits(plain)) << "shift " << shift;
                    EXPECT_EQ(velocity_bits(side_velocities), velocity_bits(plain_velocities))
                        << "shift " << shift;
                    census.count(in.contacts);
                    for (int32_t i = 0; i < count; ++i) {
                        const velocity_constraint& vc = sides.velocity_constraints[size_t(i)];
                        default_normals += vc.normal.x == 1.0 && vc.normal.y == 0.0;
                        biased += vc.points[0].velocity_bias > 0.0;
                    }
                    cs_destroy(plain);
                    cs_destroy(sides);
                }
        b2_world_free(world);
    }
    EXPECT_EQ(census.kinds[e_manifold_circles][1], n * n * 8) << "every contact a circle's";
    EXPECT_GT(default_normals, 0);
    EXPECT_GT(biased, 0);
}

// The impulses handed to the post-solve hook, checked against the contact's manifold as it
// stands at that moment.
struct report_check {
    std::vector<const contact_rec*> reported; // this step
    int first_reports = 0;                    // a contact's first report of a step
    int mismatched = 0;                       // first reports unlike the manifold
    int dropped = 0;                          // first reports of one point of a two-point manifold
};
report_check reports;

void check_report(contact_rec& c, const Tb2ContactImpulse& impulse) {
    const Tb2Manifold& m = c.manifold;
    bool first = true;
    for (const contact_rec* seen : reports.reported) first = first && seen != &c;
    reports.reported.push_back(&c);
    // A time-of-impact sub-step's solve keeps the manifold as it was: only the reports of
    // the island solve are compared, a contact's first of the step unless an impact found it.
    if (!first || c.toi_count > 0) return;
    ++reports.first_reports;
    bool same = impulse.count >= 1 && impulse.count <= m.point_count;
    for (int32_t j = 0; same && j < impulse.count; ++j)
        same = std::memcmp(&impulse.normal_impulses[j], &m.points[size_t(j)].normal_impulse,
                           sizeof(double)) == 0 &&
               std::memcmp(&impulse.tangent_impulses[j], &m.points[size_t(j)].tangent_impulse,
                           sizeof(double)) == 0;
    reports.mismatched += same ? 0 : 1;
    reports.dropped += impulse.count < m.point_count ? 1 : 0;
}

// The island solve reports each contact's solved impulses (those it has just stored into the
// manifold), wherever the solve kept them, with a dropped second point left out.
TEST_F(SolverSetup, PostSolveReportsTheSolvedImpulses) {
    contact_istener listener = world.contact_manager->listener;
    listener.post_solve = check_report;
    b2_setcontactlistener(world, listener);
    reports = report_check{};
    for (int i = 0; i < 360; ++i) {
        if (i == 40) add_circle_fixture(late_fixture, vec2{0.3, 0.0}, 0.2);
        reports.reported.clear();
        run(world, 1);
    }
    EXPECT_GT(reports.first_reports, 360 * 10);
    EXPECT_EQ(reports.mismatched, 0);
    EXPECT_GT(reports.dropped, 0) << "no dropped second point was reported";
}

// The comparison sees the rotation the one-pass setup takes from the bodies: a touching
// body whose transform rotation is that of a slightly different angle changes its constraints.
TEST_F(SolverSetup, ComparisonSeesAStaleBodyRotation) {
    run(world, 120);
    Tb2TimeStep step{};
    step.dt = step_dt;
    step.inv_dt = 1.0 / step_dt;
    step.dt_ratio = 1.0;
    step.warm_starting = true;
    ASSERT_EQ(both_setups(world, step, false).one_pass, both_setups(world, step, false).two_pass);
    bool touching = false;
    for (Tb2ContactEdge* ce = placed->contact_list; ce != nullptr; ce = ce->next)
        touching = touching || istouching(ce->contact);
    ASSERT_TRUE(touching);
    const rot_rec kept = placed->xf.q;
    setangle(placed->xf.q, placed->sweep.a + 1e-9);
    const setup_results r = both_setups(world, step, false);
    placed->xf.q = kept;
    EXPECT_NE(r.one_pass, r.two_pass);
}

// The one-pass setup relies on this: whatever moved a body (creation, placement from outside
// at any angle, an island solve, a time-of-impact sub-step, a change of mass), its transform
// rotation is exactly the rotation of its angle.
TEST_F(SolverSetup, BodyRotationIsTheRotationOfItsAngle) {
    int checked = 0;
    for (int i = 0; i < 360; ++i) {
        if (i == 40) add_circle_fixture(late_fixture, vec2{0.3, 0.0}, 0.2);
        if (i == 100) body_settransform(late_fixture, vec2{28.0, 3.0}, 1234.5678);
        run(world, 1);
        for (pbody_rec b = world.body_list; b != nullptr; b = b->next) {
            rot_rec q{};
            setangle(q, b->sweep.a);
            ASSERT_EQ(std::memcmp(&q, &b->xf.q, sizeof q), 0) << "step " << i;
            ++checked;
        }
    }
    EXPECT_GT(checked, 360 * 20);
}

// The position pass skips the rotation of a circle whose centre is its body's origin and
// centre of mass. That test takes zeros of either sign as zero, and nothing else (not the
// smallest subnormal): two touching circles, each at the given place on its body.
TEST(SolverSetupOrigin, CircleCentresAtTheOriginByValue) {
    const struct {
        vec2 centre;
        bool at_origin;
    } cases[] = {
        {vec2{0.0, 0.0}, true},   {vec2{-0.0, 0.0}, true},      {vec2{0.0, -0.0}, true},
        {vec2{-0.0, -0.0}, true}, {vec2{4.9e-324, 0.0}, false}, {vec2{0.0, -1e-300}, false},
        {vec2{0.25, 0.0}, false},
    };
    for (const auto& t : cases) {
        b2_world_rec world = b2_world_create(vec2{});
        for (const double x : {0.0, 0.5}) {
            body_def_rec bd = blank_body_def();
            bd.type = b2_dynamicBody;
            bd.position = vec2{x, 0.0};
            add_circle_fixture(b2_createbody(world, bd), t.centre, 0.3);
        }
        run(world, 2);
        Tb2TimeStep step{};
        step.dt = step_dt;
        island_input in(world, 0.0);
        ASSERT_EQ(in.contacts.size(), 1u);
        cont_solver_rec cs{};
        cs_initialize(cs, step, in.positions.data(), in.velocities.data(), in.contacts.data(), 1);
        const position_constraint& pc = cs.position_constraints[0];
        ASSERT_EQ(pc.type, e_manifold_circles);
        EXPECT_EQ(pc.centre_only_a, t.at_origin) << t.centre.x << ", " << t.centre.y;
        EXPECT_EQ(pc.centre_only_b, t.at_origin) << t.centre.x << ", " << t.centre.y;
        cs_destroy(cs);
        b2_world_free(world);
    }
}

} // namespace
