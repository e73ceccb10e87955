// World and body operations: defaults, mass computation, the lock, zero-length steps,
// placement with immediate pairing, forces, sleeping, destruction and the tree adapters.
#include "physics/p2d_broadphase.h"
#include "tests/physics/dynamics_scene.h"

#include <gtest/gtest.h>

using namespace dyn_test;

namespace {

// Each test gets its own world with gravity 10 downwards, released in the destructor even when an
// ASSERT leaves the test early. Tests that need another gravity, or that check the release itself,
// use plain TEST and free their own world.
struct DynWorld : ::testing::Test {
    b2_world_rec world = b2_world_create(vec2{0.0, -10.0});
    ~DynWorld() override { b2_world_free(world); }
};

// The body has no fixture yet. A dynamic one still starts with mass 1, as the definition test
// below shows, so forces and velocities work on it before any shape is added.
pbody_rec add_body(b2_world_rec& world, body_type type) {
    body_def_rec bd = blank_body_def();
    bd.type = type;
    return b2_createbody(world, bd);
}

// The centre is in the body's own coordinates, and the corners run counter-clockwise from the
// lower left. With reset_mass false the body keeps its old mass data until body_reset_mass_data is
// called, which lets a test change the fixture first.
pfixture_rec add_box_fixture(pbody_rec b, double hx, double hy, vec2 centre, double density,
                             bool reset_mass = true) {
    polygon_shape_rec* box = polyshape_create();
    const vec2 corners[4] = {{centre.x - hx, centre.y - hy},
                             {centre.x + hx, centre.y - hy},
                             {centre.x + hx, centre.y + hy},
                             {centre.x - hx, centre.y + hy}};
    polyshape_setvertices(box, corners, 4);
    fixture_def_rec fd = blank_fixture_def();
    fd.shape = box;
    fd.density = density;
    return body_create_fixture(b, fd, true, reset_mass);
}

TEST(DynWorldCreate, StartsEmptyWithTheDefaultSwitches) {
    b2_world_rec w = b2_world_create(vec2{1.0, -2.0});
    // Compared as a whole, not as a bit test, so any further flag set at creation fails here.
    EXPECT_EQ(w.flags, world_flag::clear_forces);
    ASSERT_NE(w.contact_manager, nullptr);
    EXPECT_NE(w.contact_manager->broad_phase, nullptr);
    EXPECT_EQ(w.contact_manager->should_collide, def_should_collide);
    EXPECT_EQ(w.body_list, nullptr);
    EXPECT_EQ(w.body_count, 0);
    EXPECT_EQ(w.gravity.y, -2.0);
    EXPECT_TRUE(w.allow_sleep && w.warm_starting && w.continuous_physics && w.step_complete);
    EXPECT_FALSE(w.sub_stepping);
    EXPECT_EQ(w.inv_dt0, 0.0);
    b2_world_free(w);
    // The world is a plain value that outlives its release, so the cleared pointer can still be
    // read here.
    EXPECT_EQ(w.contact_manager, nullptr);
    b2_world_free(w); // a second release does nothing
}

TEST_F(DynWorld, BlankBodyIsStaticAwakeActiveAndMassless) {
    pbody_rec b = b2_createbody(world, blank_body_def());
    EXPECT_EQ(b->type, b2_staticBody);
    EXPECT_TRUE(body_isawake(b) && body_isactive(b));
    EXPECT_NE(b->flags & body_flag::auto_sleep, 0);
    EXPECT_EQ(b->mass, 0.0);
    EXPECT_EQ(b->gravity_scale, 1.0);
    EXPECT_EQ(world.body_list, b);
    EXPECT_EQ(world.body_count, 1);
}

TEST_F(DynWorld, DefinitionFlagsAndGravityScale) {
    body_def_rec bd = blank_body_def();
    bd.type = b2_dynamicBody;
    bd.bullet = true;
    bd.ignore_colliding = true;
    bd.awake = false;
    bd.gravity_scale = 3.0; // not taken over: every body starts with 1
    pbody_rec b = b2_createbody(world, bd);
    EXPECT_TRUE(body_isbullet(b) && body_iscollidingignored(b));
    EXPECT_FALSE(body_isawake(b));
    EXPECT_EQ(b->gravity_scale, 1.0);
    // A dynamic body without fixtures gets mass 1 instead of 0, which keeps its inverse mass
    // finite.
    EXPECT_EQ(b->mass, 1.0);
    EXPECT_EQ(b->inv_mass, 1.0);
}

// Expected results for a 1 by 1 box centred on the body. Its area is 1, so the mass equals the
// density, and the inertia is mass * (1 + 1) / 12 = mass / 6. A density counted as zero gives the
// fallback mass 1 with inertia 0.
struct DensityCase {
    double density;
    double mass;
    double inertia;
};

// googletest finds this by argument lookup, so it must stay in the namespace of DensityCase.
// Without it a failing case would be shown as raw bytes.
void PrintTo(const DensityCase& k, std::ostream* os) {
    *os << "density " << k.density << ": mass " << k.mass << ", inertia " << k.inertia;
}

class DynMass : public ::testing::TestWithParam<DensityCase> {};

// The fixture is made with density 1 and no mass reset, then the density is written straight into
// its record, so body_reset_mass_data alone decides how the tiny or negative value counts.
TEST_P(DynMass, TinyDensitiesCountAsZero) {
    b2_world_rec w = b2_world_create(vec2{});
    pbody_rec b = add_body(w, b2_dynamicBody);
    add_box_fixture(b, 0.5, 0.5, vec2{}, 1.0, false);
    b->fixture_list->density = GetParam().density;
    body_reset_mass_data(b);
    EXPECT_DOUBLE_EQ(b->mass, GetParam().mass);
    EXPECT_DOUBLE_EQ(b->inv_mass, 1.0 / GetParam().mass);
    EXPECT_DOUBLE_EQ(b->inertia, GetParam().inertia);
    b2_world_free(w);
}

// The cases sit on both sides of the cut-off: 1e-12 of either sign still counts as zero, 2e-12
// already counts as a real density. Tests are named by index because a density such as -1e-12
// holds characters a test name may not have.
INSTANTIATE_TEST_SUITE_P(Cases, DynMass,
                         ::testing::Values(DensityCase{0.0, 1.0, 0.0}, DensityCase{1e-12, 1.0, 0.0},
                                           DensityCase{-1e-12, 1.0, 0.0},
                                           DensityCase{2e-12, 2e-12, 2e-12 / 6.0},
                                           DensityCase{1.0, 1.0, 1.0 / 6.0},
                                           DensityCase{4.0, 4.0, 4.0 / 6.0}),
                         [](const auto& info) { return "density" + std::to_string(info.index); });

// The spin must be set before the fixture is added, because the velocity is corrected with the
// angular velocity the body has when its centre moves from 0 to 1.
TEST_F(DynWorld, OffCentreFixtureMovesTheCentreAndCorrectsTheVelocity) {
    pbody_rec b = add_body(world, b2_dynamicBody);
    body_setangularvelocity(b, 2.0);
    add_box_fixture(b, 0.5, 0.5, vec2{1.0, 0.0}, 1.0);
    EXPECT_DOUBLE_EQ(b->sweep.local_center.x, 1.0);
    EXPECT_DOUBLE_EQ(b->sweep.c.x, 1.0);
    // Polygon mass data carries mass * |vertex mean|^2 beyond the inertia about the origin,
    // so the centroidal inertia keeps that excess of 1.
    EXPECT_DOUBLE_EQ(b->inertia, 1.0 / 6.0 + 1.0);
    // The stored inertia is about the body's origin, the other about the centre of mass. They
    // differ by mass * distance^2 = 1 * 1^2, so here they are 1/6 + 2 and 1/6 + 1.
    EXPECT_DOUBLE_EQ(b->stored_inertia, b->inertia + 1.0);
    // The point at the new centre moved at w x r = (0, 2).
    EXPECT_DOUBLE_EQ(b->linear_velocity.x, 0.0);
    EXPECT_DOUBLE_EQ(b->linear_velocity.y, 2.0);
}

// Fixed rotation takes away only the turning: the mass still comes from the density. A static body
// ignores its fixture's density altogether.
TEST_F(DynWorld, FixedRotationAndStaticBodiesHaveNoInertia) {
    body_def_rec bd = blank_body_def();
    bd.type = b2_dynamicBody;
    bd.fixed_rotation = true;
    pbody_rec fixed = b2_createbody(world, bd);
    add_box_fixture(fixed, 0.5, 0.5, vec2{}, 1.0);
    EXPECT_EQ(fixed->mass, 1.0);
    EXPECT_EQ(fixed->inv_inertia, 0.0);
    pbody_rec ground = add_body(world, b2_staticBody);
    add_box_fixture(ground, 0.5, 0.5, vec2{}, 1.0);
    EXPECT_EQ(ground->mass, 0.0);
    EXPECT_EQ(ground->inv_mass, 0.0);
}

TEST_F(DynWorld, ForcesWakeDynamicBodiesOnlyAndAccumulate) {
    pbody_rec b = add_box(world, b2_dynamicBody, vec2{}, 0.5, 0.5);
    body_setawake(b, false);
    // The centre of mass is at the origin, so the torque is r x F = 1 * 2 - 0 * 0 = 2. No step
    // runs in this test, so the sums stay in the body to be read.
    body_applyforce(b, vec2{0.0, 2.0}, vec2{1.0, 0.0});
    EXPECT_TRUE(body_isawake(b));
    EXPECT_EQ(b->force.y, 2.0);
    EXPECT_EQ(b->torque, 2.0);
    body_applyforcetocenter(b, vec2{1.0, 0.0});
    EXPECT_EQ(b->force.x, 1.0);
    // The bodies are put to sleep first, so an ignored force shows twice: they stay asleep and
    // their force stays zero.
    for (body_type t : {b2_staticBody, b2_kinematicBody}) {
        pbody_rec other = add_body(world, t);
        body_setawake(other, false);
        body_applyforce(other, vec2{1.0, 1.0}, vec2{});
        body_applyforcetocenter(other, vec2{1.0, 1.0});
        EXPECT_FALSE(body_isawake(other));
        EXPECT_EQ(other->force.x, 0.0);
    }
}

TEST_F(DynWorld, SleepingZeroesMotionAndVelocitySettersWake) {
    pbody_rec b = add_box(world, b2_dynamicBody, vec2{}, 0.5, 0.5);
    body_setlinearvelocity(b, vec2{1.0, 2.0});
    body_setangularvelocity(b, 3.0);
    body_applyforcetocenter(b, vec2{1.0, 1.0});
    body_setawake(b, false);
    EXPECT_EQ(b->linear_velocity.x, 0.0);
    EXPECT_EQ(b->angular_velocity, 0.0);
    EXPECT_EQ(b->force.y, 0.0);
    // Setting a zero velocity does not wake a sleeping body; only the non-zero spin below does.
    body_setlinearvelocity(b, vec2{});
    EXPECT_FALSE(body_isawake(b));
    body_setangularvelocity(b, 0.5);
    EXPECT_TRUE(body_isawake(b));
    pbody_rec ground = add_body(world, b2_staticBody);
    // A static body drops the velocity it is given.
    body_setlinearvelocity(ground, vec2{1.0, 0.0});
    EXPECT_EQ(ground->linear_velocity.x, 0.0);
}

TEST_F(DynWorld, ZeroStepUpdatesContactsButMovesNothing) {
    static int begins = 0;
    // The counter is static because the listener's lambda captures nothing, so it has to be reset
    // in case the test runs more than once in a process.
    begins = 0;
    contact_istener listener{};
    listener.begin_contact = [](contact_rec&) { ++begins; };
    b2_setcontactlistener(world, listener);
    add_box(world, b2_staticBody, vec2{0.0, -0.5}, 5.0, 0.5, 0.0);
    // The box's bottom is at 0.49 - 0.5 = -0.01, just inside the ground's top at 0, so the first
    // step already begins the contact.
    pbody_rec b = add_box(world, b2_dynamicBody, vec2{0.0, 0.49}, 0.5, 0.5);
    run(world, 1);
    const double inv_dt0 = world.inv_dt0;
    const vec2 p = body_getposition(b);
    const vec2 v = b->linear_velocity;
    body_applyforcetocenter(b, vec2{5.0, 0.0});
    // At x = 3 the box is still over the ground, which reaches to x = 5, so the contact lives on
    // and begin_contact must not be called again.
    body_settransform(b, vec2{3.0, 0.49}, 0.0); // moves along the ground: a new manifold
    b2_step(world, 0.0, 8, 3);
    EXPECT_EQ(begins, 1);
    // The zero step must not replace the inverse of the last real time step.
    EXPECT_EQ(world.inv_dt0, inv_dt0);
    EXPECT_EQ(body_getposition(b).x, 3.0);
    EXPECT_EQ(b->linear_velocity.y, v.y);
    // The force is cleared though it moved nothing, so it cannot act later in a real step.
    EXPECT_EQ(b->force.x, 0.0);
    EXPECT_NE(p.x, 3.0);
}

// Every creation and destruction is refused while the world steps.
struct LockProbe {
    // The listener takes a plain function, so the probe's inputs and result are static. The world
    // and the victim must be set before the step, and refused must start false so that a callback
    // that never runs fails the test.
    static inline b2_world_rec* world = nullptr;
    static inline pbody_rec victim = nullptr;
    static inline bool refused = false;
    // Runs inside the step, when the contact begins. Each operation is tried and the state
    // compared with what it was before. The results gather in ok, and refused is set only at the
    // end, so one accepted operation spoils the whole result.
    static void begin(contact_rec& c) {
        b2_world_rec& w = *world;
        EXPECT_TRUE(b2_islocked(w));
        bool ok = b2_createbody(w, blank_body_def()) == nullptr;
        fixture_def_rec fd = blank_fixture_def();
        circle_shape_rec* circle = circle_create();
        circle->radius = 1.0;
        fd.shape = circle;
        // The false here goes with the shape_free below: the probe keeps the circle and frees it
        // itself.
        ok = ok && body_create_fixture(victim, fd, false, true) == nullptr;
        shape_free(circle);
        const int32_t count = w.body_count;
        // A copy is passed because b2_destroybody sets its argument to null when it releases the
        // body. An unchanged b therefore shows the refusal, and victim stays usable below.
        pbody_rec b = victim;
        b2_destroybody(w, b, true);
        ok = ok && b == victim && w.body_count == count;
        const vec2 p = body_getposition(victim);
        body_settransform(victim, vec2{50.0, 50.0}, 1.0);
        ok = ok && body_getposition(victim).x == p.x;
        const int32_t fixtures = victim->fixture_count;
        // The victim can be either side of the contact, so its own fixture has to be picked by
        // body.
        body_destroyfixture(victim, c.fixture_a->body == victim ? c.fixture_a : c.fixture_b, true);
        ok = ok && victim->fixture_count == fixtures;
        joint_def_rec jd{};
        joint_def_create(jd);
        jd.type = 1;
        jd.create = [](const joint_def_rec&) -> pjoint_rec { return nullptr; };
        jd.body_a = victim;
        jd.body_b = victim;
        ok = ok && b2_createjoint(w, jd) == nullptr;
        refused = ok;
    }
};

TEST_F(DynWorld, LockedWorldRefusesCreationAndDestruction) {
    LockProbe::world = &world;
    LockProbe::refused = false;
    contact_istener listener{};
    listener.begin_contact = LockProbe::begin;
    b2_setcontactlistener(world, listener);
    add_box(world, b2_staticBody, vec2{0.0, -0.5}, 5.0, 0.5, 0.0);
    LockProbe::victim = add_box(world, b2_dynamicBody, vec2{0.0, 0.49}, 0.5, 0.5);
    run(world, 1);
    EXPECT_TRUE(LockProbe::refused);
    EXPECT_FALSE(b2_islocked(world));
    // Still the ground and the victim: nothing was made or destroyed during the step.
    EXPECT_EQ(world.body_count, 2);
}

TEST_F(DynWorld, SetTransformPairsNewOverlapsAtOnce) {
    pbody_rec a = add_box(world, b2_dynamicBody, vec2{0.0, 0.0}, 0.5, 0.5);
    pbody_rec b = add_box(world, b2_dynamicBody, vec2{10.0, 0.0}, 0.5, 0.5);
    run(world, 1);
    EXPECT_EQ(world.contact_manager->contact_count, 0);
    // The centres are now 0.9 apart with half widths of 0.5, so the boxes overlap and must be
    // paired without waiting for a step.
    body_settransform(b, vec2{0.9, 0.0}, 0.25);
    EXPECT_EQ(body_getposition(b).x, 0.9);
    EXPECT_EQ(body_getangle(b), 0.25);
    // The start of the sweep moves too, so the jump from x = 10 is not left behind as motion.
    EXPECT_EQ(b->sweep.c0.x, 0.9);
    ASSERT_EQ(world.contact_manager->contact_count, 1);
    EXPECT_EQ(a->contact_list->other, b);
    // The contact exists but has not been evaluated, since no step has run after the move.
    EXPECT_FALSE(istouching(world.contact_manager->contact_list));
}

TEST_F(DynWorld, StaticAndKinematicBodiesNeverCollide) {
    add_box(world, b2_staticBody, vec2{}, 0.5, 0.5, 0.0);
    add_box(world, b2_kinematicBody, vec2{0.2, 0.0}, 0.5, 0.5, 0.0);
    add_box(world, b2_kinematicBody, vec2{0.4, 0.0}, 0.5, 0.5, 0.0);
    run(world, 2);
    EXPECT_EQ(world.contact_manager->contact_count, 0);
    // The dynamic box overlaps all three others and gets one contact with each, while the three
    // still have none among themselves.
    add_box(world, b2_dynamicBody, vec2{0.1, 0.0}, 0.5, 0.5);
    run(world, 1);
    EXPECT_EQ(world.contact_manager->contact_count, 3);
}

TEST_F(DynWorld, KinematicBodyMovesByItsVelocity) {
    pbody_rec k = add_box(world, b2_kinematicBody, vec2{}, 0.5, 0.5, 0.0);
    body_setlinearvelocity(k, vec2{3.6, 0.0});
    // 100 steps of 1/360 at speed 3.6 cover 1.0, with a tolerance for the rounding of the repeated
    // sums. Gravity leaves y at exactly 0.
    run(world, 100);
    EXPECT_NEAR(body_getposition(k).x, 1.0, 1e-12);
    EXPECT_EQ(body_getposition(k).y, 0.0);
}

TEST_F(DynWorld, DestroyBodyWithoutReleaseKeepsTheEmptyRecord) {
    pbody_rec first = add_box(world, b2_dynamicBody, vec2{}, 0.5, 0.5);
    pbody_rec middle = add_box(world, b2_dynamicBody, vec2{5.0, 0.0}, 0.5, 0.5);
    pbody_rec last = add_box(world, b2_dynamicBody, vec2{10.0, 0.0}, 0.5, 0.5);
    pbody_rec kept = middle;
    // With false the body is emptied and unlinked but its record is not freed, so the pointer
    // stays valid and the test must delete it.
    b2_destroybody(world, kept, false);
    ASSERT_EQ(kept, middle);
    EXPECT_EQ(kept->fixture_list, nullptr);
    EXPECT_EQ(kept->fixture_count, 0);
    EXPECT_EQ(world.body_count, 2);
    // New bodies go to the front of the list, so it ran last, middle, first, and removing the
    // middle one must join its neighbours in both directions.
    EXPECT_EQ(world.body_list, last);
    EXPECT_EQ(last->next, first);
    EXPECT_EQ(first->prev, last);
    delete kept;
    b2_destroybody(world, last, true);
    EXPECT_EQ(last, nullptr);
    EXPECT_EQ(world.body_list, first);
    EXPECT_EQ(first->prev, nullptr);
}

TEST_F(DynWorld, DestroyBodyCallsTheFixtureHookForEachFixture) {
    static int destroyed = 0;
    destroyed = 0;
    world.fixture_destroyed = [](pfixture_rec) { ++destroyed; };
    pbody_rec b = add_box(world, b2_dynamicBody, vec2{}, 0.5, 0.5);
    add_box_fixture(b, 0.2, 0.2, vec2{1.0, 0.0}, 1.0);
    pfixture_rec alone = add_box_fixture(b, 0.2, 0.2, vec2{2.0, 0.0}, 1.0);
    body_destroyfixture(b, alone, true); // explicit destruction does not call the hook
    EXPECT_EQ(destroyed, 0);
    b2_destroybody(world, b, true);
    // Of three fixtures one was destroyed by hand, so the hook counts the two that go with the
    // body.
    EXPECT_EQ(destroyed, 2);
}

// Callbacks for the tree adapters, static because the wrappers take plain functions. What they
// record outlasts a test, so the list must be cleared before use.
struct Found {
    static inline std::vector<pfixture_rec> fixtures{};
    static bool report(pfixture_rec f) {
        fixtures.push_back(f);
        return true;
    }
    static inline pfixture_rec hit = nullptr;
    static inline double fraction = -1.0;
    static double ray(pfixture_rec f, vec2 point, vec2 normal, double t) {
        hit = f;
        fraction = t;
        // The ray runs along x from the left, so it meets the unit box at its left face, x = -0.5,
        // whose normal points back at -1.
        EXPECT_NEAR(point.x, -0.5, 1e-12);
        EXPECT_NEAR(normal.x, -1.0, 1e-12);
        return t;
    }
};

TEST_F(DynWorld, TreeAdaptersReportFixtures) {
    pbody_rec b = add_box(world, b2_dynamicBody, vec2{}, 0.5, 0.5);
    add_box(world, b2_dynamicBody, vec2{30.0, 0.0}, 0.5, 0.5);
    broadphase_rec* bp = world.contact_manager->broad_phase;
    // The adapter is copied, so the broad phase and callback set here do not change the shared
    // one.
    cb_wrapper_rec query = world_query_wrapper;
    query.broadphase = bp;
    query.query_report = Found::report;
    Found::fixtures.clear();
    dt_query(bp->tree, &query, Tb2AABB{vec2{-1.0, -1.0}, vec2{1.0, 1.0}});
    ASSERT_EQ(Found::fixtures.size(), 1u);
    EXPECT_EQ(Found::fixtures[0], b->fixture_list);

    cb_wrapper_rec ray = world_raycast_wrapper;
    ray.broadphase = bp;
    ray.raycast_report = Found::ray;
    const int32_t id = b->fixture_list->proxies[0].proxy_id;
    const Tb2RayCastInput hit_input{vec2{-2.0, 0.0}, vec2{2.0, 0.0}, 1.0};
    // The ray goes from x = -2 to 2 and meets the face at -0.5, so the fraction is 1.5 / 4 =
    // 0.375. The adapter hands back what the callback returned.
    EXPECT_NEAR(ray.tree_raycast(&ray, hit_input, id), 0.375, 1e-12);
    EXPECT_EQ(Found::hit, b->fixture_list);
    const Tb2RayCastInput miss_input{vec2{-2.0, 3.0}, vec2{2.0, 3.0}, 0.75};
    // At y = 3 the ray passes above the box, and the adapter returns the input's own maximum
    // fraction, which leaves the ray's length as it was.
    EXPECT_EQ(ray.tree_raycast(&ray, miss_input, id), 0.75);
}

} // namespace
