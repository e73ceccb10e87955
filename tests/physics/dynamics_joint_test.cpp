// The joint base with a probe joint kind that counts the solver calls: creation and
// destruction in the world and the bodies' edge lists, collide-connected filtering, the
// destruction hook, and how joints join islands and take part in the solver iterations.
#include "tests/physics/dynamics_scene.h"

#include <gtest/gtest.h>

using namespace dyn_test;

namespace {

// Each test creates joints from probe definitions, whose callbacks only count their calls, answer
// the position solve and return neutral reactions, so the probe applies no force and the counts
// show the solver's schedule alone. A definition carries the create callback through
// b2_createjoint, which leads to the probe being built and its solver callbacks filled in. The
// fixture gives every test a fresh world without gravity and two dynamic boxes, a and b, close
// enough to form a contact on the first step.
constexpr int32_t probe_type = 7;

struct probe_joint_rec : joint_rec {
    int32_t init_calls{};
    int32_t velocity_calls{};
    int32_t position_calls{};
    bool position_okay{};
};

probe_joint_rec* as_probe(pjoint_rec j) { return static_cast<probe_joint_rec*>(j); }

struct probe_joint_def_rec : joint_def_rec {
    bool position_okay{true};
};

pjoint_rec probe_create(const joint_def_rec& def) {
    probe_joint_rec* j = jnt_allocate<probe_joint_rec>();
    jnt_create(*j, def);
    // The downcast needs def to be a probe_joint_def_rec underneath. The one plain joint_def_rec
    // given this creator keeps type 0 and is refused before the creator can run.
    j->position_okay = static_cast<const probe_joint_def_rec&>(def).position_okay;
    j->init_velocity_constraints = [](pjoint_rec p, const Tb2SolverData& data) {
        ++as_probe(p)->init_calls;
        EXPECT_GT(data.step.dt, 0.0);
        // At init the solver's position for body_a, found through island_index, must still equal
        // the body's own sweep centre.
        EXPECT_EQ(data.positions[p->body_a->island_index].c.x, p->body_a->sweep.c.x);
    };
    j->solve_velocity_constraints = [](pjoint_rec p, const Tb2SolverData&) {
        ++as_probe(p)->velocity_calls;
    };
    // The result says whether this joint is satisfied; false keeps the position iterations going
    // up to their limit.
    j->solve_position_constraints = [](pjoint_rec p, const Tb2SolverData&) {
        ++as_probe(p)->position_calls;
        return as_probe(p)->position_okay;
    };
    j->get_anchor_a = [](pjoint_rec p) { return body_getposition(p->body_a); };
    j->get_anchor_b = [](pjoint_rec p) { return body_getposition(p->body_b); };
    j->get_reaction_force = [](pjoint_rec, double) { return vec2{}; };
    j->get_reaction_torque = [](pjoint_rec, double) { return 0.0; };
    return j;
}

// joint_def_create resets type and create, so both are set after it. Callers pass the result by
// reference to the base, which keeps position_okay intact for probe_create.
probe_joint_def_rec probe_def(pbody_rec a, pbody_rec b, bool collide_connected) {
    probe_joint_def_rec def{};
    joint_def_create(def);
    def.type = probe_type;
    def.create = probe_create;
    def.body_a = a;
    def.body_b = b;
    def.collide_connected = collide_connected;
    return def;
}

// The world is declared first because the initializers of a and b use it. The boxes reach 0.5 from
// their centres, leaving a gap of 0.01, so their contact comes from overlapping fat proxy boxes,
// not from touching shapes.
struct DynJoint : ::testing::Test {
    b2_world_rec world = b2_world_create(vec2{});
    pbody_rec a = add_box(world, b2_dynamicBody, vec2{0.0, 0.0}, 0.5, 0.5);
    pbody_rec b = add_box(world, b2_dynamicBody, vec2{1.01, 0.0}, 0.5, 0.5);
    ~DynJoint() override { b2_world_free(world); }
};

TEST_F(DynJoint, DefinitionWithoutKindIsRefused) {
    joint_def_rec def{};
    // A nonzero type set beforehand makes the reset to 0 visible.
    def.type = 5;
    joint_def_create(def);
    EXPECT_EQ(def.type, 0);
    EXPECT_EQ(def.create, nullptr);
    def.body_a = a;
    def.body_b = b;
    def.create = probe_create;
    EXPECT_EQ(b2_createjoint(world, def), nullptr);
    def.type = probe_type;
    def.create = nullptr;
    EXPECT_EQ(b2_createjoint(world, def), nullptr);
    EXPECT_EQ(world.joint_count, 0);
    EXPECT_EQ(a->joint_list, nullptr);
}

TEST_F(DynJoint, CreationLinksTheJointIntoWorldAndBodies) {
    body_setawake(a, false);
    pjoint_rec j1 = b2_createjoint(world, probe_def(a, b, true));
    // The bodies are swapped, so a is body_b here and its list must start with j2's edge_b,
    // followed by j1's edge_a.
    pjoint_rec j2 = b2_createjoint(world, probe_def(b, a, true));
    ASSERT_NE(j1, nullptr);
    EXPECT_EQ(world.joint_count, 2);
    EXPECT_EQ(world.joint_list, j2);
    EXPECT_EQ(j2->next, j1);
    EXPECT_EQ(j1->prev, j2);
    EXPECT_EQ(j1->type, probe_type);
    EXPECT_EQ(j1->index, 0);
    EXPECT_EQ(a->joint_list, &j2->edge_b);
    EXPECT_EQ(a->joint_list->next, &j1->edge_a);
    EXPECT_EQ(j1->edge_a.other, b);
    EXPECT_EQ(j1->edge_b.other, a);
    EXPECT_FALSE(body_isawake(a)); // creation does not wake
    // The pointer is taken by reference and nulled, and j1 must become the head of both lists
    // again.
    b2_destroyjoint(world, j2);
    EXPECT_EQ(j2, nullptr);
    EXPECT_TRUE(body_isawake(a)); // destruction does
    EXPECT_EQ(world.joint_list, j1);
    EXPECT_EQ(j1->prev, nullptr);
    EXPECT_EQ(a->joint_list, &j1->edge_a);
    EXPECT_EQ(a->joint_list->prev, nullptr);
    EXPECT_EQ(world.joint_count, 1);
}

TEST_F(DynJoint, JoinedBodiesStopCollidingUntilTheJointGoes) {
    run(world, 1);
    ASSERT_EQ(world.contact_manager->contact_count, 1);
    pjoint_rec j = b2_createjoint(world, probe_def(a, b, false));
    // Creating the joint only flags the existing contact; the next step removes it.
    EXPECT_NE(a->contact_list->contact->flags & contact_flag::filter_flag, 0);
    run(world, 1);
    EXPECT_EQ(world.contact_manager->contact_count, 0);
    // Moving b away and back makes its proxy pair anew: refused while joined.
    body_settransform(b, vec2{5.0, 0.0}, 0.0);
    body_settransform(b, vec2{1.0, 0.0}, 0.0);
    EXPECT_EQ(world.contact_manager->contact_count, 0);
    b2_destroyjoint(world, j);
    // The pair was refused while joined, so b has to leave and return for a new one to form. No
    // step is needed, since placing the body already updates the contacts.
    body_settransform(b, vec2{5.0, 0.0}, 0.0);
    body_settransform(b, vec2{1.0, 0.0}, 0.0);
    EXPECT_EQ(world.contact_manager->contact_count, 1);
}

TEST_F(DynJoint, CollideConnectedKeepsTheContact) {
    run(world, 1);
    b2_createjoint(world, probe_def(a, b, true));
    // Two steps give any pending filtering time to remove the contact.
    run(world, 2);
    EXPECT_EQ(world.contact_manager->contact_count, 1);
}

TEST_F(DynJoint, JointJoinsAnIslandAndIsSolvedEveryIteration) {
    pbody_rec far = add_box(world, b2_dynamicBody, vec2{10.0, 0.0}, 0.5, 0.5);
    body_setawake(far, false);
    // At x = 10 far touches nothing, so only the joint can bring it into a's island.
    auto* j = as_probe(b2_createjoint(world, probe_def(a, far, true)));
    run(world, 1);
    EXPECT_TRUE(body_isawake(far)); // pulled into the awake island
    EXPECT_EQ(j->init_calls, 1);
    EXPECT_EQ(j->velocity_calls, 8);
    EXPECT_EQ(j->position_calls, 1); // contacts and joint converge at once
    // This probe never reports success, so one unsatisfied joint holds the whole island to all 3
    // position iterations, including j, which is already satisfied.
    auto* stubborn = as_probe(b2_createjoint(world, [&] {
        probe_joint_def_rec def = probe_def(b, far, true);
        def.position_okay = false;
        return def;
    }()));
    run(world, 1);
    EXPECT_EQ(stubborn->position_calls, 3);
    EXPECT_EQ(j->position_calls, 1 + 3); // every joint is solved in every iteration
}

TEST_F(DynJoint, DestroyingABodyDestroysItsJointsThroughTheHook) {
    // Static, because the hook's lambda captures nothing; it is zeroed on entry so that a repeated
    // run starts clean.
    static int hooked = 0;
    hooked = 0;
    world.joint_destroyed = [](pjoint_rec) { ++hooked; };
    pjoint_rec j = b2_createjoint(world, probe_def(a, b, false));
    pjoint_rec explicit_joint = b2_createjoint(world, probe_def(a, b, false));
    b2_destroyjoint(world, explicit_joint); // explicit destruction: no hook
    EXPECT_EQ(hooked, 0);
    ASSERT_NE(j, nullptr);
    // Destroying a takes j with it, so j must not be read afterwards; the checks look only at the
    // world and b.
    b2_destroybody(world, a, true);
    EXPECT_EQ(hooked, 1);
    EXPECT_EQ(world.joint_count, 0);
    EXPECT_EQ(world.joint_list, nullptr);
    EXPECT_EQ(b->joint_list, nullptr);
}

} // namespace
