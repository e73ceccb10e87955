// Fixtures, filtering and contacts: the default filter, fixture creation and destruction
// paths, the dispatch order of shape kinds, material mixing, the listener calls and the
// destruction of contacts with their bodies.
#include "tests/physics/dynamics_scene.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

using namespace dyn_test;

namespace {

// Gives each test its own world with gravity along negative y and frees it afterwards, along with
// the bodies a test leaves behind. Tests that need bodies to stay put set the gravity to zero
// before the first step.
struct DynContact : ::testing::Test {
    b2_world_rec world = b2_world_create(vec2{0.0, -10.0});
    ~DynContact() override { b2_world_free(world); }
};

// New fixtures go to the head of the list, so this returns the one added last; the tests use it on
// bodies that hold a single fixture.
pfixture_rec first_fixture(pbody_rec b) { return b->fixture_list; }

struct FilterCase {
    phys_filter a;
    phys_filter b;
    bool collide;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// FilterCase. It makes failures show the filter values as category/mask/group.
void PrintTo(const FilterCase& k, std::ostream* os) {
    *os << k.a.category_bits << '/' << k.a.mask_bits << '/' << k.a.group_index << " vs "
        << k.b.category_bits << '/' << k.b.mask_bits << '/' << k.b.group_index;
}

class DynFilter : public ::testing::TestWithParam<FilterCase> {};

// The fixtures have neither body nor shape; only the filter is filled in. Both argument orders are
// checked because the decision must be symmetric.
TEST_P(DynFilter, GroupsDecideBeforeBits) {
    fixture_rec fa{};
    fixture_rec fb{};
    fa.filter = GetParam().a;
    fb.filter = GetParam().b;
    EXPECT_EQ(def_should_collide(&fa, &fb), GetParam().collide);
    EXPECT_EQ(def_should_collide(&fb, &fa), GetParam().collide);
}

// Equal nonzero groups decide by sign: -3 with -3 refuses, 5 with 5 accepts although 4 & 8 is 0.
// Otherwise each mask must accept the other's category: {2, 4} against {4, 1} fails because 1 & 2
// is 0. Groups -3 and 3 differ, so the bits decide there too.
INSTANTIATE_TEST_SUITE_P(Cases, DynFilter,
                         ::testing::Values(FilterCase{{1, 0xFFFF, -3}, {1, 0xFFFF, -3}, false},
                                           FilterCase{{2, 4, 5}, {8, 16, 5}, true},
                                           FilterCase{{2, 2, 0}, {2, 2, 0}, true},
                                           FilterCase{{2, 2, 0}, {4, 4, 0}, false},
                                           FilterCase{{2, 4, 0}, {4, 2, 0}, true},
                                           FilterCase{{2, 4, 0}, {4, 1, 0}, false},
                                           FilterCase{{1, 0xFFFF, -3}, {1, 0xFFFF, 3}, true},
                                           FilterCase{{1, 0, 7}, {1, 0, -7}, false}),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores and must
                             // be unique; the index provides the uniqueness.
                             return "case" + std::to_string(info.index) +
                                    (info.param.collide ? "_collide" : "_apart");
                         });

TEST(DynFixture, BlankDefinitionDefaults) {
    const fixture_def_rec fd = blank_fixture_def();
    EXPECT_EQ(fd.shape, nullptr);
    EXPECT_EQ(fd.friction, 0.2);
    EXPECT_EQ(fd.restitution, 0.0);
    EXPECT_EQ(fd.density, 0.0);
    EXPECT_FALSE(fd.is_sensor);
    EXPECT_EQ(fd.filter.category_bits, 1);
    // With category 1, mask 0xFFFF and group 0, two fixtures with untouched filters accept each
    // other.
    EXPECT_EQ(fd.filter.mask_bits, 0xFFFF);
    EXPECT_EQ(fd.filter.group_index, 0);
    EXPECT_EQ(fd.color, gclwhite);
}

TEST_F(DynContact, FixtureClonesItsShapeAndKeepsTheDefinitionsWhenAsked) {
    pbody_rec b = add_box(world, b2_dynamicBody, vec2{}, 0.5, 0.5);
    circle_shape_rec* circle = circle_create();
    circle->radius = 0.25;
    fixture_def_rec fd = blank_fixture_def();
    fd.shape = circle;
    fd.density = 0.0;
    const double mass = b->mass;
    // With false as third argument the body works on a clone and the caller keeps the shape; with
    // true, as in the other tests, the caller hands the shape over and must not free it. The last
    // argument asks for a mass reset.
    pfixture_rec f = body_create_fixture(b, fd, false, true);
    ASSERT_NE(f, nullptr);
    EXPECT_NE(f->shape, circle);
    EXPECT_EQ(f->shape->fixture, f);
    EXPECT_EQ(circle->fixture, nullptr);
    EXPECT_EQ(f->shape->radius, 0.25);
    EXPECT_EQ(b->fixture_list, f);
    EXPECT_EQ(b->fixture_count, 2);
    EXPECT_EQ(f->proxy_count, 1);
    EXPECT_EQ(b->mass, mass); // density 0 leaves the mass alone
    EXPECT_NE(world.flags & world_flag::new_fixture, 0);
    fd.density = 5.0;
    // The density would add mass, but without the reset the body keeps its old value.
    body_create_fixture(b, fd, false, false); // no mass reset requested
    EXPECT_EQ(b->mass, mass);
    // shape_destroy sets the pointer it is given to null, so it needs a variable of the base
    // pointer type. This circle belongs to no fixture, so the body is unaffected.
    pshape_rec s = circle;
    shape_destroy(s);
    EXPECT_EQ(s, nullptr);
}

TEST_F(DynContact, InactiveBodyGetsNoProxies) {
    body_def_rec bd = blank_body_def();
    bd.type = b2_dynamicBody;
    bd.active = false;
    pbody_rec b = b2_createbody(world, bd);
    polygon_shape_rec* box = polyshape_create();
    polyshape_setasbox(box, 0.5, 0.5);
    fixture_def_rec fd = blank_fixture_def();
    fd.shape = box;
    pfixture_rec f = body_create_fixture(b, fd, true, true);
    EXPECT_EQ(f->proxy_count, 0);
    // The proxy slot exists even though the count is 0; its id of -1 marks it as absent from the
    // broad phase.
    EXPECT_EQ(f->proxies[0].proxy_id, -1);
    // Synchronizing must do nothing for a fixture without proxies, since -1 is not a valid tree
    // node.
    fix_synchronize(f, world.contact_manager->broad_phase, b->xf, b->xf);
    EXPECT_EQ(f->proxies[0].proxy_id, -1);
}

TEST_F(DynContact, DestroyingTheLastFixtureLeavesUnitMass) {
    pbody_rec b = add_box(world, b2_dynamicBody, vec2{}, 1.0, 1.0, 3.0);
    // The half-widths are 1, so the area is 4 and a density of 3 gives 12.
    EXPECT_EQ(b->mass, 12.0);
    pbody_rec other = add_box(world, b2_dynamicBody, vec2{5.0, 0.0}, 1.0, 1.0);
    body_destroyfixture(b, first_fixture(other), true); // not b's: nothing happens
    EXPECT_EQ(b->fixture_count, 1);
    EXPECT_EQ(other->fixture_count, 1);
    body_destroyfixture(b, first_fixture(b), true);
    EXPECT_EQ(b->fixture_list, nullptr);
    EXPECT_EQ(b->fixture_count, 0);
    // A dynamic body without any fixture gets mass 1 instead of 0, so that its inverse mass stays
    // finite.
    EXPECT_EQ(b->mass, 1.0);
    EXPECT_EQ(b->inertia, 0.0);
}

TEST_F(DynContact, DestroyingAFixturesShapeRemovesTheFixture) {
    pbody_rec b = add_box(world, b2_dynamicBody, vec2{}, 1.0, 1.0);
    // The top of the ground lies at -1.5 + 0.5 = -1.0, exactly the underside of the box, so one
    // step is enough to create the contact.
    pbody_rec ground = add_box(world, b2_staticBody, vec2{0.0, -1.5}, 5.0, 0.5, 0.0);
    run(world, 1);
    ASSERT_EQ(world.contact_manager->contact_count, 1);
    pshape_rec s = first_fixture(b)->shape;
    // The shape leads back to its fixture, and destroying it removes that fixture from the body
    // together with its contacts, including the link in the ground's own contact list.
    shape_destroy(s);
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(b->fixture_count, 0);
    EXPECT_EQ(world.contact_manager->contact_count, 0);
    EXPECT_EQ(ground->contact_list, nullptr);
}

TEST_F(DynContact, FixtureWithoutReleaseStaysNamingItsBody) {
    pbody_rec b = add_box(world, b2_dynamicBody, vec2{}, 1.0, 1.0);
    pfixture_rec f = first_fixture(b);
    // With false as last argument the fixture leaves the body and the broad phase, but its memory
    // stays valid and the caller has to release it.
    body_destroyfixture(b, f, false);
    EXPECT_EQ(b->fixture_count, 0);
    EXPECT_EQ(f->body, b);
    EXPECT_EQ(f->proxy_count, 0);
    fix_destroy(f); // already detached: releases shape and fixture only
}

TEST(DynMix, FrictionIsTheGeometricMeanRestitutionTheLarger) {
    // The square root of 0.2 * 0.8 = 0.16 is 0.4.
    EXPECT_DOUBLE_EQ(b2mixfriction(0.2, 0.8), 0.4);
    EXPECT_EQ(b2mixrestitution(0.1, 0.3), 0.3);
    EXPECT_EQ(b2mixrestitution(0.3, 0.1), 0.3);
}

TEST_F(DynContact, CircleAndPolygonInEitherOrderMakeThePolygonFixtureA) {
    pbody_rec box = add_box(world, b2_dynamicBody, vec2{}, 0.5, 0.5);
    pbody_rec ball = add_circle(world, b2_dynamicBody, vec2{0.8, 0.0}, 0.5);
    for (auto order : {std::pair{ball, box}, std::pair{box, ball}}) {
        // The contact is created directly, outside the contact manager and the bodies' lists, so
        // freecontact alone disposes of it.
        contact_rec* c = newcontact(first_fixture(order.first), first_fixture(order.second), 0, 0);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->fixture_a, first_fixture(box));
        EXPECT_EQ(c->fixture_b, first_fixture(ball));
        EXPECT_EQ(contact_manifold_function(c), b2collidepolygonandcircle);
        // Only the enabled bit is set at creation; the touching state comes from a later update.
        EXPECT_EQ(c->flags, contact_flag::enabled);
        EXPECT_DOUBLE_EQ(c->friction, 0.6);
        freecontact(c);
    }
}

// The contact keeps its manifold function as a cell of the kind table; every ordered pair of
// kinds must give the pair's function, with the fixture of the function's first kind as A
// and the child indices following their fixtures.
TEST(DynDispatch, EveryOrderedPairOfKindsGetsItsManifoldFunction) {
    // The values index the shapes and fixture arrays below, so the order here must match the order
    // in shapes.
    enum kind { circle, edge, polygon, chain };
    circle_shape_rec* c = circle_create();
    edge_shape_rec* e = edge_create();
    polygon_shape_rec* p = polyshape_create();
    polyshape_setasbox(p, 0.5, 0.5);
    edge_shape_rec* ch = edge_create();
    ch->shape_type = e_chainShape; // newcontact reads only the kind of a chain
    const pshape_rec shapes[] = {c, e, p, ch};
    // Two sets of fixtures keep A and B distinguishable when both kinds are the same, as in circle
    // against circle. They share the shapes without owning them, so each shape is freed once at
    // the end.
    fixture_rec first[4]{};
    fixture_rec second[4]{};
    for (int k = 0; k < 4; ++k) first[k].shape = second[k].shape = shapes[k];
    struct pair_case {
        kind a, b;
        Tb2ContactEvaluateProc function; // none: the kinds never collide
        bool first_is_a;
    };
    const pair_case cases[] = {
        {circle, circle, b2collidecircles, true},
        {circle, edge, b2collideedgeandcircle, false},
        {edge, circle, b2collideedgeandcircle, true},
        {circle, polygon, b2collidepolygonandcircle, false},
        {polygon, circle, b2collidepolygonandcircle, true},
        {circle, chain, b2collidechainandcircle, false},
        {chain, circle, b2collidechainandcircle, true},
        {edge, polygon, b2collideedgeandpolygon, true},
        {polygon, edge, b2collideedgeandpolygon, false},
        {polygon, polygon, b2collidepolygons, true},
        {chain, polygon, b2collidechainandpolygon, true},
        {polygon, chain, b2collidechainandpolygon, false},
        {edge, edge, nullptr, false},
        {edge, chain, nullptr, false},
        {chain, edge, nullptr, false},
        {chain, chain, nullptr, false},
    };
    for (const pair_case& k : cases) {
        SCOPED_TRACE(testing::Message() << "kinds " << k.a << ", " << k.b);
        // The child indices 3 and 5 differ so that a swap of the fixtures without their indices
        // would be noticed.
        contact_rec* contact = newcontact(&first[k.a], &second[k.b], 3, 5);
        if (k.function == nullptr) {
            EXPECT_EQ(contact, nullptr);
            continue;
        }
        ASSERT_NE(contact, nullptr);
        EXPECT_EQ(contact_manifold_function(contact), k.function);
        EXPECT_EQ(contact->fixture_a, k.first_is_a ? &first[k.a] : &second[k.b]);
        EXPECT_EQ(contact->index_a, k.first_is_a ? 3 : 5);
        EXPECT_EQ(contact->index_b, k.first_is_a ? 5 : 3);
        freecontact(contact);
    }
    // Restores the kind the object was created with before it is released.
    ch->shape_type = e_edgeShape;
    for (pshape_rec s : shapes) shape_free(s);
}

TEST(DynDispatch, EdgesNeverPairWithEdgesOrChains) {
    edge_shape_rec* e1 = edge_create();
    edge_shape_rec* e2 = edge_create();
    fixture_rec fa{};
    fixture_rec fb{};
    fa.shape = e1;
    fb.shape = e2;
    EXPECT_EQ(newcontact(&fa, &fb, 0, 0), nullptr);
    e2->shape_type = e_chainShape;
    EXPECT_EQ(newcontact(&fa, &fb, 0, 0), nullptr);
    EXPECT_EQ(newcontact(&fb, &fb, 0, 0), nullptr);
    shape_free(e1);
    shape_free(e2);
}

TEST_F(DynContact, OverlappingBoxesWithoutTouchingShapesGetANonTouchingContact) {
    add_circle(world, b2_staticBody, vec2{}, 1.0, 0.0);
    // The circles are 0.1 apart, but the fat boxes reach 1.1 from the left and 1.0 from the right,
    // so the broad phase still pairs them.
    pbody_rec b = add_circle(world, b2_dynamicBody, vec2{2.1, 0.0}, 1.0);
    world.gravity = vec2{};
    run(world, 2);
    ASSERT_EQ(world.contact_manager->contact_count, 1);
    EXPECT_FALSE(istouching(b->contact_list->contact));
}

// Records listener calls as letters: b begin, e end, p pre-solve, s post-solve.
struct Log {
    // The hooks are plain functions without a context argument, so the record is static and shared
    // between tests; each test that reads it must clear it first.
    static inline std::string calls;
    static void begin(contact_rec&) { calls += 'b'; }
    static void end(contact_rec&) { calls += 'e'; }
    static void pre(contact_rec&, const Tb2Manifold&) { calls += 'p'; }
    static void post(contact_rec&, const Tb2ContactImpulse& impulse) {
        calls += 's';
        EXPECT_GT(impulse.count, 0);
    }
    static contact_istener all() { return contact_istener{begin, end, pre, post}; }
};

TEST_F(DynContact, ListenerSeesBeginPreSolvePostSolveAndEnd) {
    Log::calls.clear();
    b2_setcontactlistener(world, Log::all());
    add_box(world, b2_staticBody, vec2{0.0, -0.5}, 5.0, 0.5, 0.0);
    // Skins overlapping by 0.01: touching, but without a time-of-impact event.
    pbody_rec b = add_box(world, b2_dynamicBody, vec2{0.0, 0.51}, 0.5, 0.5);
    run(world, 1);
    // The first step announces the contact, offers it for pre-solve and then reports the solved
    // impulse; later steps leave out the begin call because the contact persists.
    EXPECT_EQ(Log::calls, "bps");
    Log::calls.clear();
    run(world, 1);
    EXPECT_EQ(Log::calls, "ps");
    Log::calls.clear();
    // The faces are now 0.2 apart, so the next update finds the contact no longer touching and
    // calls the end hook.
    body_settransform(b, vec2{0.0, 0.7}, 0.0); // boxes still overlap, shapes apart
    run(world, 1);
    EXPECT_EQ(Log::calls, "e");
}

TEST_F(DynContact, SensorGetsBeginOnlyAndNeverPushes) {
    Log::calls.clear();
    b2_setcontactlistener(world, Log::all());
    world.gravity = vec2{};
    add_box(world, b2_staticBody, vec2{}, 1.0, 1.0, 0.0);
    pbody_rec b = add_circle(world, b2_dynamicBody, vec2{0.5, 0.0}, 0.5);
    // Set before the first step, so the contact has not been evaluated yet when the fixture
    // becomes a sensor.
    first_fixture(b)->is_sensor = true;
    run(world, 3);
    EXPECT_EQ(Log::calls, "b");
    // The ball lies deep inside the box, so a solid contact would have moved it within three
    // steps.
    EXPECT_EQ(body_getposition(b).x, 0.5);
    // A sensor contact only tests for overlap: it carries the touching flag but no manifold
    // points, which leaves the solver nothing to act on.
    EXPECT_EQ(b->contact_list->contact->manifold.point_count, 0);
    EXPECT_TRUE(istouching(b->contact_list->contact));
}

TEST_F(DynContact, ListenerWithoutBeginHookGetsNoUpdateCalls) {
    Log::calls.clear();
    contact_istener listener = Log::all();
    // A null begin hook switches off the other calls made during contact update as well, so the
    // pre-solve hook stays silent although it is still set.
    listener.begin_contact = nullptr;
    b2_setcontactlistener(world, listener);
    add_box(world, b2_staticBody, vec2{0.0, -0.5}, 5.0, 0.5, 0.0);
    pbody_rec b = add_box(world, b2_dynamicBody, vec2{0.0, 0.51}, 0.5, 0.5);
    run(world, 2);
    EXPECT_EQ(Log::calls, "ss"); // post-solve still comes from the islands
    Log::calls.clear();
    b2_destroybody(world, b, true);
    EXPECT_EQ(Log::calls, "e"); // end still comes from destroyed touching contacts
}

TEST_F(DynContact, DestroyingATouchingBodyEndsEachContactOnceAndWakesTheOthers) {
    Log::calls.clear();
    b2_setcontactlistener(world, Log::all());
    // Neighbours overlap by 0.01, while the outer boxes are 0.98 apart, so there are two contacts
    // and both involve the middle box.
    pbody_rec left = add_box(world, b2_dynamicBody, vec2{-0.99, 0.0}, 0.5, 0.5);
    pbody_rec middle = add_box(world, b2_dynamicBody, vec2{0.0, 0.0}, 0.5, 0.5);
    pbody_rec right = add_box(world, b2_dynamicBody, vec2{0.99, 0.0}, 0.5, 0.5);
    world.gravity = vec2{};
    run(world, 1);
    ASSERT_EQ(world.contact_manager->contact_count, 2);
    // The outer bodies are put to sleep so that the wake-up caused by the destruction can be
    // observed.
    body_setawake(left, false);
    body_setawake(right, false);
    Log::calls.clear();
    b2_destroybody(world, middle, true);
    EXPECT_EQ(Log::calls, "ee");
    EXPECT_EQ(world.contact_manager->contact_count, 0);
    EXPECT_TRUE(body_isawake(left));
    EXPECT_TRUE(body_isawake(right));
    EXPECT_EQ(left->contact_list, nullptr);
}

TEST(DynRelease, ReleasingTheWorldEndsEachTouchingContactWithOrWithoutTheFixtureHook) {
    // Static, so the lambda can count without a capture and still convert to a plain function
    // pointer. It has to be reset in each round.
    static int destroyed = 0;
    for (const bool hooked : {false, true}) {
        destroyed = 0;
        Log::calls.clear();
        // A local world instead of the test fixture's, because the test frees it itself and then
        // inspects the emptied record.
        b2_world_rec world = b2_world_create(vec2{});
        b2_setcontactlistener(world, Log::all());
        if (hooked) world.fixture_destroyed = [](pfixture_rec) { ++destroyed; };
        add_box(world, b2_dynamicBody, vec2{-0.99, 0.0}, 0.5, 0.5);
        add_box(world, b2_dynamicBody, vec2{0.0, 0.0}, 0.5, 0.5);
        add_box(world, b2_dynamicBody, vec2{0.99, 0.0}, 0.5, 0.5);
        run(world, 1);
        ASSERT_EQ(world.contact_manager->contact_count, 2);
        Log::calls.clear();
        b2_world_free(world);
        EXPECT_EQ(Log::calls, "ee");
        EXPECT_EQ(destroyed, hooked ? 3 : 0);
        EXPECT_EQ(world.body_list, nullptr);
        EXPECT_EQ(world.body_count, 0);
        EXPECT_EQ(world.contact_manager, nullptr);
    }
}

TEST_F(DynContact, ContactsOfSleepingBodiesAreLeftAlone) {
    pbody_rec a = add_box(world, b2_dynamicBody, vec2{0.0, 0.0}, 0.5, 0.5);
    pbody_rec b = add_box(world, b2_dynamicBody, vec2{0.9, 0.0}, 0.5, 0.5);
    world.gravity = vec2{};
    run(world, 1);
    ASSERT_EQ(world.contact_manager->contact_count, 1);
    body_setawake(a, false);
    body_setawake(b, false);
    // Move b far away behind the engine's back: no proxy move, no update, no destruction.
    b->xf.p = vec2{50.0, 0.0};
    b->fixture_list->proxies[0].aabb = Tb2AABB{vec2{49.5, -0.5}, vec2{50.5, 0.5}};
    body_settransform(b, vec2{50.0, 0.0}, 0.0);
    // Puts b back to sleep after the transform, so both bodies are asleep during the step and the
    // contact is not examined, even though the boxes are far apart.
    body_setawake(b, false);
    run(world, 1);
    EXPECT_EQ(world.contact_manager->contact_count, 1);
    // One awake body is enough: the next step tests the contact, finds that the boxes no longer
    // overlap and destroys it.
    body_setawake(b, true);
    run(world, 1);
    EXPECT_EQ(world.contact_manager->contact_count, 0);
}

TEST_F(DynContact, ImpulsesCarryOverBetweenSteps) {
    add_box(world, b2_staticBody, vec2{0.0, -0.5}, 5.0, 0.5, 0.0);
    pbody_rec b = add_box(world, b2_dynamicBody, vec2{0.0, 0.5}, 0.5, 0.5);
    run(world, 30);
    const Tb2Manifold& m = b->contact_list->contact->manifold;
    // Stops the test here if a point is absent, since the sum below reads both. The sum is checked
    // rather than each share because the split between the corners may vary.
    ASSERT_EQ(m.point_count, 2);
    // Each point carries about half the weight (10 N) times dt.
    EXPECT_NEAR(m.points[0].normal_impulse + m.points[1].normal_impulse, 10.0 * step_dt, 1e-4);
}

// Which body is second in a pair depends on the proxy order: the body created later has the
// higher proxy id and is handed to the contact manager second.
class DynIgnore : public ::testing::TestWithParam<bool> {};

TEST_P(DynIgnore, IgnoreCollidingOnlyRefusesAsTheSecondBody) {
    const bool ignore_second = GetParam();
    b2_world_rec world = b2_world_create(vec2{});
    body_def_rec bd = blank_body_def();
    bd.type = b2_dynamicBody;
    pbody_rec bodies[2] = {};
    for (int i = 0; i < 2; ++i) {
        // Exactly one body ignores collisions in either run: for true it is body 1, for false (0
        // == 0 at i = 0) it is body 0.
        bd.ignore_colliding = (i == 1) == ignore_second;
        // The boxes are 1 wide and 0.8 apart, so they overlap by 0.2 and only the flag can prevent
        // a contact.
        bd.position = vec2{0.8 * i, 0.0};
        bodies[i] = b2_createbody(world, bd);
        polygon_shape_rec* box = polyshape_create();
        polyshape_setasbox(box, 0.5, 0.5);
        fixture_def_rec fd = blank_fixture_def();
        fd.shape = box;
        fd.density = 1.0;
        body_create_fixture(bodies[i], fd, true, true);
    }
    run(world, 1);
    // The flag on the first body has no effect on the pair, so a contact still appears when only
    // that one ignores collisions.
    EXPECT_EQ(world.contact_manager->contact_count, ignore_second ? 0 : 1);
    b2_world_free(world);
}

INSTANTIATE_TEST_SUITE_P(Cases, DynIgnore, ::testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "second_ignores" : "second_accepts");
});

TEST_F(DynContact, ReplacedFilterIsAppliedToNewPairs) {
    // Installed before the first step, because the filter is consulted when a pair is about to
    // become a contact. The boxes overlap, so the default filter would let one through.
    world.contact_manager->should_collide = [](pfixture_rec, pfixture_rec) { return false; };
    add_box(world, b2_dynamicBody, vec2{}, 0.5, 0.5);
    add_box(world, b2_dynamicBody, vec2{0.5, 0.0}, 0.5, 0.5);
    run(world, 1);
    EXPECT_EQ(world.contact_manager->contact_count, 0);
}

} // namespace
