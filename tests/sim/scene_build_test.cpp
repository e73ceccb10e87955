// Scene-to-physics builder: planets, bodies and fixtures from elements, joints from hinges,
// spring body references, and the cases where a hinge or spring has no body to attach to.
#include "scene_fixture.h"

#include "physics/phys2d.h"

#include <cmath>

namespace {

// The tests feed scene text to load and read the result straight from the shared globals ob,
// hinges, springs and phys. Indexes follow the order of the sections in the text, so ob[1] is the
// second [body]. Exact counts such as a joint_count of 1 hold only if a test starts with nothing
// but the planets in the scene.
class SceneBuildTest : public SceneTest {};

// The fixtures of a body in creation order (the body keeps them newest first).
std::vector<pfixture_rec> fixtures_of(pbody_rec b) {
    std::vector<pfixture_rec> out;
    // Inserting at the front turns the list round: fixtures made as f1, f2, f3 are linked f3, f2,
    // f1 and come out as f1, f2, f3. The pointers still belong to the body and are valid only as
    // long as it is.
    for (pfixture_rec f = b->fixture_list; f; f = f->next) out.insert(out.begin(), f);
    return out;
}

TEST_F(SceneBuildTest, ThreePlanets) {
    // Nothing is loaded in this test, so the planets must already be there when the fixture's
    // set-up ends.
    ASSERT_EQ(planets.size(), 3u);
    EXPECT_NEAR(planets[0].mu, -9968759.1476, 1e-4);
    EXPECT_NEAR(planets[1].mu, -1753570.7768, 1e-4);
    // Exactly -(G*dens), then times pi, then times radius*radius: grouping pi with the squared
    // radius would give -9968759.147590546 and -1753570.7767875297.
    EXPECT_EQ(planets[0].mu, -9968759.147590548);
    EXPECT_EQ(planets[1].mu, -1753570.77678753);
    EXPECT_EQ(planets[2].mu, -1753570.77678753);
    // mu is stored negative, so the sign is flipped to get the pull at the surface, mu / radius²,
    // as a positive number.
    EXPECT_NEAR(-planets[0].mu / (planets[0].radius * planets[0].radius), 10.2258, 1e-4);
    for (const planet_rec& p : planets) {
        ASSERT_NE(p.body, nullptr);
        EXPECT_EQ(p.body->type, b2_kinematicBody);
        EXPECT_EQ(p.body->user_data, nullptr);
        EXPECT_EQ(body_getposition(p.body).x, p.pos.x);
        EXPECT_EQ(p.body->angular_velocity, p.angvel);
        const pfixture_rec f = p.body->fixture_list;
        ASSERT_NE(f, nullptr);
        // 127 sets the low seven bits. Under Box2D's filter rule each side's category must meet
        // the other's mask, so an ungrouped fixture that uses only higher bits would pass through
        // a planet.
        EXPECT_EQ(f->filter.category_bits, 127);
        EXPECT_EQ(f->filter.mask_bits, 127);
        EXPECT_EQ(f->shape->radius, p.radius);
        EXPECT_EQ(f->friction, p.fric);
    }
    EXPECT_EQ(planets[1].color, tcrgba(0, 255, 0, 255));
}

TEST_F(SceneBuildTest, QuadrilateralNeedsExactlyFourCorners) {
    // Three corners and five corners both give an element without a fixture, but the body is still
    // built and the third element still gets its shape. One unusable element must not cost the
    // object its other ones.
    load("[body]\npos=5,0\n"
         "element=id:0;type:1;surf:0,0|1,0|1,1;\n"
         "element=id:1;type:1;surf:0,0|1,0|1,1|0,1|0,0.5;\n"
         "element=id:2;type:1;dens:1;off:10,0;ang:1.5707963267948966;"
         "surf:0,0|2,0|2,1|0,1;\n");
    EXPECT_TRUE(ob[0].elems[0].fixtures.empty());
    EXPECT_TRUE(ob[0].elems[1].fixtures.empty());
    ASSERT_EQ(ob[0].elems[2].fixtures.size(), 1u);
    ASSERT_EQ(fixture_count_of(ob[0].body), 1);
    const auto* poly = static_cast<const polygon_shape_rec*>(ob[0].elems[2].fixtures[0]->shape);
    ASSERT_EQ(poly->count, 4);
    // Corners rotated a quarter turn and moved by off: x in [9, 10], y in [0, 2].
    for (int i = 0; i < 4; ++i) {
        // A quarter turn takes (x, y) to (-y, x), and off then adds 10 to x: (0,0), (2,0), (2,1),
        // (0,1) become (10,0), (10,2), (9,2), (9,0). Checking ranges keeps the test independent of
        // the order in which the shape stores its corners, and the tolerance absorbs the rounding
        // of the sine and cosine.
        EXPECT_GE(poly->vertices[i].x, 9.0 - 1e-12);
        EXPECT_LE(poly->vertices[i].x, 10.0 + 1e-12);
        EXPECT_GE(poly->vertices[i].y, -1e-12);
        EXPECT_LE(poly->vertices[i].y, 2.0 + 1e-12);
    }
    // The element's off went into the shape's corners, so the body itself stays at the pos of its
    // section.
    EXPECT_EQ(body_getposition(ob[0].body).x, 5.0);
}

TEST_F(SceneBuildTest, CircleStaysAtOffWhateverTheAngle) {
    load("[body]\nelement=id:0;type:3;off:2,3;ang:1;rad:0.5;dens:1;fric:0.7;rest:0.2;"
         "color:1,2,3;\n");
    const pfixture_rec f = ob[0].elems[0].fixtures.at(0);
    const auto* c = static_cast<const circle_shape_rec*>(f->shape);
    // If ang turned off as it does for a quadrilateral, one radian would move the centre from (2,
    // 3) to about (-1.44, 3.30).
    EXPECT_EQ(c->position.x, 2.0);
    EXPECT_EQ(c->position.y, 3.0);
    EXPECT_EQ(c->radius, 0.5);
    EXPECT_EQ(f->friction, 0.7);
    EXPECT_EQ(f->restitution, 0.2);
    EXPECT_EQ(f->density, 1.0);
    // The colour line gives three components; the missing alpha becomes 255.
    EXPECT_EQ(f->color, tcrgba(1, 2, 3, 255));
    EXPECT_FALSE(f->is_sensor);
}

TEST_F(SceneBuildTest, CollisionBitsAndGroup) {
    load("[body]\nelement=id:0;type:3;rad:1;col_mask:00010001;col_grp:65535;\n"
         "element=id:1;type:3;rad:1;col_mask:0000FFFF;col_grp:-2;\n");
    const pfixture_rec a = ob[0].elems[0].fixtures.at(0);
    const pfixture_rec b = ob[0].elems[1].fixtures.at(0);
    EXPECT_EQ(a->filter.category_bits, 1);
    EXPECT_EQ(a->filter.mask_bits, 1);
    // The group is a signed 16-bit number, so 65535 wraps to 65535 - 65536 = -1. The sign matters:
    // Box2D fixtures that share a negative group never collide, while those that share a positive
    // one always do.
    EXPECT_EQ(a->filter.group_index, -1);
    // The category is the low half of the hexadecimal col_mask: 0000FFFF gives 0xFFFF.
    EXPECT_EQ(b->filter.category_bits, 0xFFFF);
    EXPECT_EQ(b->filter.group_index, -2);
}

TEST_F(SceneBuildTest, OutlinePiecesBecomeFixturesAndZeroAreaPiecesAreDropped) {
    load("[body]\nelement=id:0;type:2;dens:1;surf:0,0|2,0|2,1|1,1|1,2|0,2;\n"
         "element=id:1;type:2;dens:1;off:5,0;surf:0,0|1,0|2,0|2,1|0,1;\n"
         "element=id:2;type:2;surf:0,0|1,1|2,2;\n");
    EXPECT_EQ(ob[0].elems[0].fixtures.size(), 2u); // the L shape
    // The rectangle with a collinear point decomposes into a real piece and a zero-area one.
    EXPECT_EQ(ob[0].elems[1].fixtures.size(), 1u);
    // All three points lie on one line, so no piece has any area and the element ends up without a
    // fixture. The body's total is therefore 2 + 1 + 0 = 3.
    EXPECT_TRUE(ob[0].elems[2].fixtures.empty());
    EXPECT_EQ(fixture_count_of(ob[0].body), 3);
    // A polygon's centroid is found by dividing by its area, so a zero-area piece that slipped
    // through could show up here as a NaN or an infinity.
    EXPECT_TRUE(std::isfinite(ob[0].body->mass));
    EXPECT_TRUE(std::isfinite(ob[0].body->sweep.local_center.x));
    EXPECT_TRUE(std::isfinite(ob[0].body->inertia));
    for (pfixture_rec f : fixtures_of(ob[0].body)) {
        const auto* p = static_cast<const polygon_shape_rec*>(f->shape);
        EXPECT_GE(p->count, 3);
    }
}

TEST_F(SceneBuildTest, OutlineBeyondTheVertexLimitGetsNoFixture) {
    std::string surf;
    // One vertex over the limit, on a regular polygon that would otherwise be a valid outline, so
    // the count alone decides the result.
    const int n = max_outline_vertices + 1;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * 3.141592653589793 * i / n;
        surf += (i ? "|" : "") + std::to_string(std::cos(a) * 10) + "," +
                std::to_string(std::sin(a) * 10);
    }
    load("[body]\nelement=id:0;type:2;dens:1;surf:" + surf + ";\n");
    EXPECT_EQ(ob[0].elems[0].surf.size(), static_cast<std::size_t>(n));
    EXPECT_TRUE(ob[0].elems[0].fixtures.empty());
    ASSERT_NE(ob[0].body, nullptr);
}

TEST_F(SceneBuildTest, HingeJointWithMotorSettings) {
    load("[body]\npos=0,990\nelement=id:0;type:3;rad:0.5;dens:1;off:1,0;\n"
         "[body]\npos=2,990\nelement=id:1;type:3;rad:0.5;dens:1;\n"
         "[hinge]\nid_a=0\nid_b=1\npos=0.5,0\nmotor=1\nmotor_speed=2\nmotor_torque=100\n");
    const hinge_rec& h = hinges[0];
    ASSERT_NE(h.joint, nullptr);
    EXPECT_EQ(h.body_a, ob[0].body);
    EXPECT_EQ(h.body_b, ob[1].body);
    const auto* j = static_cast<const revolute_joint_rec*>(h.joint);
    EXPECT_TRUE(j->enable_motor);
    EXPECT_EQ(j->motor_speed, 2.0);
    EXPECT_EQ(j->max_motor_torque, 100.0);
    // Anchor: pos + element off in the first body's frame = (1.5, 0) there, (0.5, 0) in b.
    EXPECT_NEAR(j->local_anchor_a.x, 1.5, 1e-12);
    // The anchor lies at world x = 0 + 1.5 = 1.5. Seen from the second body at x = 2 that is 1.5 -
    // 2 = -0.5; neither body is turned, so subtracting positions is enough.
    EXPECT_NEAR(j->local_anchor_b.x, -0.5, 1e-12);
    EXPECT_EQ(phys.joint_count, 1);
}

TEST_F(SceneBuildTest, SecondFileBuildsOnlyItsOwnBodiesAndJoints) {
    const std::string pair = "[body]\nelement=id:0;type:3;rad:0.5;\n"
                             "[body]\npos=3,0\nelement=id:1;type:3;rad:0.5;\n"
                             "[hinge]\nid_a=0\nid_b=1\n";
    load(pair);
    const pbody_rec b0 = ob[0].body;
    const pjoint_rec j0 = hinges[0].joint;
    load(pair, tvec2(0, 10));
    EXPECT_EQ(ob[0].body, b0);
    EXPECT_EQ(hinges[0].joint, j0);
    ASSERT_NE(ob[2].body, nullptr);
    EXPECT_NE(hinges[1].joint, nullptr);
    EXPECT_EQ(phys.joint_count, 2);
    // Three planets plus two bodies from each copy. Together with the unchanged pointers above,
    // this shows that the second load did not build the first pair again.
    EXPECT_EQ(phys.body_count, 3 + 4);
}

TEST_F(SceneBuildTest, DetachableObjectStartsAsDebris) {
    // flags is hexadecimal: 00000008 is the detachable bit, and 00000010 is 16, the debris bit.
    load("[body]\nflags=00000008\nelement=id:0;type:3;rad:1;\n"
         "[body]\nflags=00000010\nelement=id:1;type:3;rad:1;\n");
    EXPECT_EQ(ob[0].body, nullptr);
    EXPECT_EQ(ob[0].flags, 8u | 16u);
    EXPECT_TRUE(ob[0].elems[0].fixtures.empty());
    // A debris bit on an object that is not detachable does not survive getting a body.
    ASSERT_NE(ob[1].body, nullptr);
    EXPECT_EQ(ob[1].flags, 0u);
}

// A hinge or spring whose end has no body keeps its record; the hinge gets its joint once
// both bodies exist (at the next relink); the spring applies no force meanwhile.
TEST_F(SceneBuildTest, HingeAndSpringToADebrisObject) {
    load("[body]\nelement=id:0;type:3;rad:0.5;dens:1;\n"
         "[body]\npos=2,0\nflags=00000008\nelement=id:1;type:3;rad:0.5;dens:1;\n"
         "[hinge]\nid_a=0\nid_b=1\n[spring]\nid_a=0\nid_b=1\nlen=2\nk=10\n");
    EXPECT_TRUE(hinges[0].used);
    EXPECT_EQ(hinges[0].joint, nullptr);
    EXPECT_TRUE(springs[0].used);
    EXPECT_FALSE(spring_is_active(springs[0]));
    // The object stops being detachable and comes back with the next relink.
    ob[1].flags = 0;
    // Clearing the flags builds nothing by itself. The relink has to give object 1 its body before
    // the hinge can get a joint, since a joint needs both bodies.
    update_linkage();
    ASSERT_TRUE(hinges[0].used);
    EXPECT_NE(hinges[0].joint, nullptr);
    EXPECT_TRUE(spring_is_active(springs[0]));
}

TEST_F(SceneBuildTest, BothEndsInOneObjectGiveNoJointAndNoForce) {
    load("[body]\nelement=id:0;type:3;rad:0.5;\nelement=id:1;type:3;off:2,0;rad:0.5;\n"
         "[hinge]\nid_a=0\nid_b=1\n[spring]\nid_a=0\nid_b=1\n"
         "[hinge]\nmotor=1\n[spring]\nk=5\n");
    ASSERT_EQ(hinges.size(), 2u);
    for (const hinge_rec& h : hinges) {
        EXPECT_TRUE(h.used);
        // A Box2D joint must connect two different bodies, so a hinge within one object stays in
        // use as a record but has no joint.
        EXPECT_EQ(h.joint, nullptr);
    }
    EXPECT_EQ(hinges[1].ob_a, 0); // no id lines: element (0, 0) twice
    EXPECT_EQ(hinges[1].el_b, 0);
    for (const spring_rec& s : springs) EXPECT_FALSE(spring_is_active(s));
    EXPECT_EQ(phys.joint_count, 0);
}

TEST_F(SceneBuildTest, HingeWithoutIdsInAnEmptySceneIsHarmless) {
    // Without id lines both ends refer to element (0, 0), and here ob is empty, so the builder and
    // spring_is_active must cope with an index that has no object behind it.
    load("[hinge]\nmotor=1\n[spring]\nk=1\n");
    EXPECT_TRUE(hinges[0].used);
    EXPECT_EQ(hinges[0].joint, nullptr);
    EXPECT_FALSE(spring_is_active(springs[0]));
    clear_joints();
    EXPECT_FALSE(hinges[0].used);
    EXPECT_FALSE(springs[0].used);
}

TEST_F(SceneBuildTest, JointGoingWithItsBodyLeavesNoDanglingReference) {
    load("[body]\nelement=id:0;type:3;rad:0.5;\n[body]\npos=2,0\nelement=id:1;type:3;rad:0.5;\n"
         "[hinge]\nid_a=0\nid_b=1\n[spring]\nid_a=0\nid_b=1\n");
    ASSERT_NE(hinges[0].joint, nullptr);
    // The references are dropped while the body still exists. Destroying a Box2D body also
    // destroys the joints attached to it, so a joint pointer kept past the next line would dangle.
    drop_body_refs(1);
    b2_destroybody(phys, ob[1].body, true);
    EXPECT_EQ(hinges[0].joint, nullptr);
    EXPECT_FALSE(spring_is_active(springs[0]));
    ob[1].used = false;
    clear_joints(); // must not touch the joint that went with the body
    EXPECT_FALSE(hinges[0].used);
}

TEST_F(SceneBuildTest, JointDestroyedHookClearsTheHinge) {
    load("[body]\nelement=id:0;type:3;rad:0.5;\n[body]\npos=2,0\nelement=id:1;type:3;rad:0.5;\n"
         "[hinge]\nid_a=0\nid_b=1\n");
    b2_destroybody(phys, ob[0].body, true); // without drop_body_refs
    EXPECT_EQ(hinges[0].joint, nullptr);
    EXPECT_EQ(phys.joint_count, 0);
}

} // namespace

namespace {

// The builder recomputes a body's mass once; the result must equal a recomputation after
// every fixture of positive density (add_fixture_and_filter, xlate_surf_poly), also when
// fixtures of zero, tiny or negative density come before and after the last positive one.
TEST_F(SceneBuildTest, BodyMassIsTheSameAsWithARecomputationPerFixture) {
    load("[body]\npos=5,1000\nangle=0.7\n"
         "element=type:3;dens:-0.5;off:-1,-1;rad:0.25;\n"
         "element=type:3;dens:1;off:1,0;rad:0.5;\n"
         "element=type:1;dens:2;ang:0.3;surf:0,0|2,0|2,1|0,1;\n"
         "element=type:2;dens:0;surf:0,0|2,0|2,1|1,1|1,2|0,2;\n"
         "element=type:2;dens:0.5;off:-2,1;surf:0,0|2,0|2,1|1,1|1,2|0,2;\n"
         "element=type:3;dens:1e-13;off:3,3;rad:1;\n"
         "element=type:3;dens:-2;off:4,0;rad:0.5;\n"
         "element=type:1;dens:3;surf:0,0|1,0|2,0|3,0;\n");
    const pbody_rec a = ob[0].body;
    body_def_rec bd = blank_body_def();
    bd.type = b2_dynamicBody;
    pbody_rec r = b2_createbody(phys, bd);
    fixture_def_rec fd = blank_fixture_def();
    // Each element is copied, so anything written to e while the reference body is built stays out
    // of the scene's own record.
    for (ob_elem_rec e : ob[0].elems) {
        fd.friction = e.fric;
        fd.restitution = e.rest;
        fd.density = e.dens;
        fd.color = e.color;
        if (e.type == elem_outline) {
            xlate_surf_poly(e, r, fd);
        } else if (e.type == elem_circle) {
            circle_shape_rec* c = circle_create();
            c->radius = e.rad;
            c->position = e.off;
            fd.shape = c;
            pfixture_rec f{};
            add_fixture_and_filter(f, r, fd, e.col_mask, e.col_grp);
        } else if (e.type == elem_quad) {
            std::vector<vec2> pts;
            elem_points(e, e.surf, pts);
            // Written as a negated comparison so that a NaN area is skipped too. The last element,
            // with corners (0,0) to (3,0) on one line, has area 0 and is left out, which keeps the
            // fixture counts equal below.
            if (!(std::fabs(points_area(pts)) > min_piece_area)) continue;
            polygon_shape_rec* p = polyshape_create();
            polyshape_setvertices(p, pts.data(), 4);
            fd.shape = p;
            pfixture_rec f{};
            add_fixture_and_filter(f, r, fd, e.col_mask, e.col_grp);
        }
    }
    // The reference body is moved only after its fixtures are in place, so its world centre
    // sweep.c follows from the final local centre and can be compared with the built body's.
    body_settransform(r, ob[0].pos, ob[0].angle);
    ASSERT_EQ(fixture_count_of(a), fixture_count_of(r));
    // The values must match to the last bit. Floating-point sums depend on the order of their
    // terms, so a builder that added fixtures in another order could fail here with a mass that is
    // right but for rounding.
    EXPECT_EQ(a->mass, r->mass);
    EXPECT_EQ(a->inv_mass, r->inv_mass);
    EXPECT_EQ(a->inertia, r->inertia);
    EXPECT_EQ(a->inv_inertia, r->inv_inertia);
    EXPECT_EQ(a->stored_inertia, r->stored_inertia);
    EXPECT_EQ(a->sweep.local_center.x, r->sweep.local_center.x);
    EXPECT_EQ(a->sweep.local_center.y, r->sweep.local_center.y);
    EXPECT_EQ(a->sweep.c.x, r->sweep.c.x);
    EXPECT_EQ(a->sweep.c.y, r->sweep.c.y);
    // Equality alone would also hold if both bodies had lost their mass. The positive elements
    // give about 0.785 + 4 + 1.5 = 6.285, and even with the negative ones subtracted some 4.6
    // remains, well above the bound.
    EXPECT_GT(a->mass, 1.0);
}

} // namespace
