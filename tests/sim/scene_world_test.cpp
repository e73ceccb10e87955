// The world the builder makes, compared bit for bit with a reference built the plain way:
// every body created at the origin, each fixture followed by its own mass recomputation, the
// velocities set, then the body moved into place (which updates its broad-phase boxes and
// looks for new contacts). Bodies, fixtures, proxy ids and fat boxes, the node pool, contacts
// in list order and joints must agree, before and after stepping the two worlds.
#include "physics/p2d_broadphase.h" // the relink comparison reads the broad-phase tree
#include "scene_fixture.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Named words of a world's state; doubles are kept as their bits, so -0 and NaN count.
struct world_words {
    // Both arrays grow together in the integer and double forms, so index i names the same word in
    // each. The vec2 and box forms break down into doubles: a box becomes lower.x, lower.y,
    // upper.x and upper.y.
    std::vector<std::string> names{};
    std::vector<uint64_t> bits{};
    void add(const std::string& name, double v) {
        names.push_back(name);
        bits.push_back(std::bit_cast<uint64_t>(v));
    }
    // This has its own name because an integer given to add would turn into a double, and a double
    // cannot hold every integer above 2^53.
    void add_int(const std::string& name, int64_t v) {
        names.push_back(name);
        bits.push_back(static_cast<uint64_t>(v));
    }
    void add(const std::string& name, vec2 v) {
        add(name + ".x", v.x);
        add(name + ".y", v.y);
    }
    void add(const std::string& name, const Tb2AABB& b) {
        add(name + ".lower", b.lower);
        add(name + ".upper", b.upper);
    }
};

// The result keeps the order of the world's list, so two worlds agree only if their lists are
// ordered alike too.
std::vector<pbody_rec> body_list() {
    std::vector<pbody_rec> out;
    for (pbody_rec b = phys.body_list; b; b = b->next) out.push_back(b);
    return out;
}

std::vector<pfixture_rec> fixture_list(pbody_rec b) {
    std::vector<pfixture_rec> out;
    for (pfixture_rec f = b->fixture_list; f; f = f->next) out.push_back(f);
    return out;
}

// "body i fixture j" of a fixture, by positions in the body and fixture lists.
int64_t fixture_key(pfixture_rec f) {
    const std::vector<pbody_rec> bodies = body_list();
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        const std::vector<pfixture_rec> fs = fixture_list(bodies[i]);
        // Body 2, fixture 5 gives 2005. Keys stay distinct as long as a body has fewer than 1000
        // fixtures.
        for (std::size_t j = 0; j < fs.size(); ++j)
            if (fs[j] == f) return static_cast<int64_t>(i * 1000 + j);
    }
    // A fixture that is in no body's list gets -1, which no real position can produce.
    return -1;
}

// Addresses differ between the two worlds, so a body is identified by its position in the list.
int64_t body_key(pbody_rec b) {
    const std::vector<pbody_rec> bodies = body_list();
    for (std::size_t i = 0; i < bodies.size(); ++i)
        if (bodies[i] == b) return static_cast<int64_t>(i);
    return -1;
}

// This reads the global world, so it has to run while the world of interest is still in place and
// has a contact manager. Counts are recorded along with the items, so a missing body or contact
// shows up as a differing number or name.
world_words world_state() {
    world_words w;
    const pdyn_tree_rec tree = phys.contact_manager->broad_phase->tree;
    w.add_int("body_count", phys.body_count);
    w.add_int("world flags", phys.flags);
    const std::vector<pbody_rec> bodies = body_list();
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        const pbody_rec b = bodies[i];
        const std::string n = "body " + std::to_string(i) + " ";
        // The pointer can be compared because it carries the object's index, put there by
        // ob_index_to_user_data, and not an address that would change from world to world.
        w.add_int(n + "user_data", reinterpret_cast<std::intptr_t>(b->user_data));
        w.add_int(n + "type", b->type);
        w.add_int(n + "flags", b->flags);
        w.add(n + "mass", b->mass);
        w.add(n + "inv_mass", b->inv_mass);
        w.add(n + "inertia", b->inertia);
        w.add(n + "inv_inertia", b->inv_inertia);
        w.add(n + "stored_inertia", b->stored_inertia);
        w.add(n + "xf.p", b->xf.p);
        w.add(n + "xf.q.s", b->xf.q.s);
        w.add(n + "xf.q.c", b->xf.q.c);
        w.add(n + "local_center", b->sweep.local_center);
        w.add(n + "c0", b->sweep.c0);
        w.add(n + "c", b->sweep.c);
        w.add(n + "a0", b->sweep.a0);
        w.add(n + "a", b->sweep.a);
        w.add(n + "alpha0", b->sweep.alpha0);
        w.add(n + "linear_velocity", b->linear_velocity);
        w.add(n + "angular_velocity", b->angular_velocity);
        w.add(n + "sleep_time", b->sleep_time);
        w.add_int(n + "fixture_count", b->fixture_count);
        const std::vector<pfixture_rec> fs = fixture_list(b);
        for (std::size_t j = 0; j < fs.size(); ++j) {
            const pfixture_rec f = fs[j];
            const std::string m = n + "fixture " + std::to_string(j) + " ";
            w.add(m + "density", f->density);
            w.add(m + "friction", f->friction);
            w.add(m + "restitution", f->restitution);
            // Three filter fields are packed into one word: category from bit 32, mask from bit
            // 16, group in the low 16 bits. The cast to uint16_t matters for negative groups: -2
            // becomes 65534, whereas sign extension would set all the higher bits and hide the
            // mask and category.
            w.add_int(m + "filter", (int64_t{f->filter.category_bits} << 32) |
                                        (int64_t{f->filter.mask_bits} << 16) |
                                        static_cast<uint16_t>(f->filter.group_index));
            w.add_int(m + "shape", f->shape->shape_type);
            w.add(m + "radius", f->shape->radius);
            if (f->shape->shape_type == e_polygonShape) {
                const auto* p = static_cast<const polygon_shape_rec*>(f->shape);
                w.add(m + "centroid", p->centroid);
                // Just the first count entries are compared, since slots past them are not part of
                // the polygon.
                for (int32_t k = 0; k < p->count; ++k) {
                    w.add(m + "vertex", p->vertices[static_cast<std::size_t>(k)]);
                    w.add(m + "normal", p->normals[static_cast<std::size_t>(k)]);
                }
            } else if (f->shape->shape_type == e_circleShape) {
                w.add(m + "position", static_cast<const circle_shape_rec*>(f->shape)->position);
            }
            w.add_int(m + "proxy_count", f->proxy_count);
            for (int32_t k = 0; k < f->proxy_count; ++k) {
                const fixture_proxy_rec& p = f->proxies[static_cast<std::size_t>(k)];
                // Proxy ids depend on the order in which tree nodes were handed out, so equal ids
                // mean that the builder allocates proxies in the reference's order.
                w.add_int(m + "proxy id", p.proxy_id);
                w.add_int(m + "child", p.child_index);
                w.add(m + "proxy box", p.aabb);
                // The tree keeps its own enlarged box for a proxy, separate from the tight one in
                // the fixture. Both are compared, because the enlarged box depends on how the
                // proxy was created and moved.
                w.add(m + "fat box", dt_getfataabb(tree, p.proxy_id));
            }
        }
    }
    // The pool's size and the head of its free list depend on past allocations and releases, so
    // they can differ even where the bodies look the same.
    w.add_int("tree node_count", tree->node_count);
    w.add_int("tree node_capacity", tree->node_capacity);
    w.add_int("tree free_list", tree->free_list);
    w.add_int("contact_count", phys.contact_manager->contact_count);
    int32_t ci = 0;
    for (contact_rec* c = phys.contact_manager->contact_list; c; c = c->next, ++ci) {
        const std::string n = "contact " + std::to_string(ci) + " ";
        // Contacts are recorded in list order with their fixtures as positions, so the order of
        // creation and which fixture is A or B both have to match.
        w.add_int(n + "fixture_a", fixture_key(c->fixture_a));
        w.add_int(n + "fixture_b", fixture_key(c->fixture_b));
        w.add_int(n + "flags", c->flags);
        w.add_int(n + "point_count", c->manifold.point_count);
        // Only the first point_count points are valid. Their impulses carry over from step to
        // step, which makes them sensitive to small differences in earlier steps.
        for (int32_t k = 0; k < c->manifold.point_count; ++k) {
            const Tb2ManifoldPoint& p = c->manifold.points[static_cast<std::size_t>(k)];
            w.add(n + "normal_impulse", p.normal_impulse);
            w.add(n + "tangent_impulse", p.tangent_impulse);
        }
    }
    w.add_int("joint_count", phys.joint_count);
    // The names carry no index here, but the words are compared in sequence, so the joints' order
    // still counts.
    for (pjoint_rec j = phys.joint_list; j; j = j->next) {
        w.add_int("joint body_a", body_key(j->body_a));
        w.add_int("joint body_b", body_key(j->body_b));
    }
    return w;
}

// Rebuilds the world from the scene records the plain way (see the top of the file).
void build_reference() {
    // The old world is released before its record is overwritten, since the record holds the
    // pointers needed to free it.
    b2_world_free(phys);
    phys = b2_world_rec{};
    for (ob_rec& o : ob) {
        // Body, fixture and joint pointers in the scene records refer to the world just freed, so
        // they are cleared before anything is built from the records.
        o.body = nullptr;
        for (ob_elem_rec& e : o.elems) e.fixtures.clear();
    }
    for (hinge_rec& h : hinges) h.joint = nullptr;
    init_tsl();
    // The planets come before the scene's objects, as in fresh_scene, so bodies and proxies are
    // created in the same order as in the world being compared.
    mk_planets();
    for (std::size_t i = 0; i < ob.size(); ++i) {
        ob_rec& o = ob[i];
        // Debris objects have no body. An object without elements still gets one, with no
        // fixtures.
        if (!o.used || (o.flags & ob_flag_debris)) continue;
        body_def_rec bd = blank_body_def();
        bd.type = b2_dynamicBody;
        o.body = b2_createbody(phys, bd);
        o.body->user_data = ob_index_to_user_data(static_cast<int32_t>(i));
        // One definition serves all elements of an object. Material, color and shape are set anew
        // for each, so nothing carries over from the element before.
        fixture_def_rec fd = blank_fixture_def();
        for (ob_elem_rec& e : o.elems) {
            if (!e.used) continue;
            fd.friction = e.fric;
            fd.restitution = e.rest;
            fd.density = e.dens;
            fd.color = e.color;
            if (e.type == elem_outline) {
                xlate_surf_poly(e, o.body, fd);
            } else if (e.type == elem_circle) {
                circle_shape_rec* c = circle_create();
                c->radius = e.rad;
                c->position = e.off;
                fd.shape = c;
                // The slot has to exist before the call, which is handed element 0 of this array.
                e.fixtures.assign(1, nullptr);
                add_fixture_and_filter(e.fixtures[0], o.body, fd, e.col_mask, e.col_grp);
            } else if (e.type == elem_quad && e.surf.size() == 4) {
                std::vector<vec2> pts;
                elem_points(e, e.surf, pts);
                // The negated comparison also skips an area that is NaN, which a plain "less or
                // equal" test would let through. The absolute value accepts either winding. The
                // check precedes polyshape_create, so a skipped quad allocates nothing.
                if (!(std::fabs(points_area(pts)) > min_piece_area)) continue;
                polygon_shape_rec* p = polyshape_create();
                polyshape_setvertices(p, pts.data(), 4);
                fd.shape = p;
                e.fixtures.assign(1, nullptr);
                add_fixture_and_filter(e.fixtures[0], o.body, fd, e.col_mask, e.col_grp);
            }
        }
        body_setlinearvelocity(o.body, o.vel);
        body_setangularvelocity(o.body, o.angvel);
        // The move comes last, when the fixtures exist, so their broad-phase boxes go through the
        // update from the origin to the final place that the builder has to reproduce.
        body_settransform(o.body, o.pos, o.angle);
    }
    // Joints wait until all bodies exist, because a hinge may refer to an object later in the
    // array than the loop has reached.
    cons_to_phys_2d();
}

// The size is checked first so that indexing b is valid, and names come before values so that a
// structural difference is reported as such. The first mismatch ends the function, since the words
// after it would mostly repeat the same difference. A fatal assertion leaves this function alone,
// and the calling test carries on.
void expect_same(const world_words& a, const world_words& b, const std::string& when) {
    ASSERT_EQ(a.names.size(), b.names.size()) << when;
    for (std::size_t i = 0; i < a.names.size(); ++i) {
        ASSERT_EQ(a.names[i], b.names[i]) << when;
        ASSERT_EQ(a.bits[i], b.bits[i]) << when << ": " << a.names[i];
    }
}

// Overlapping objects (contacts with each other and with the big planet), objects at and
// near the origin (their boxes there already hold the moved ones), one without density, one
// without elements, one far out, a debris object, a hinge and a spring.
const char* const world_scene =
    "[body]\npos=5,1000\nangle=0.7\nvel=1,-2\nangvel=0.3\n"
    "element=id:0;col_mask:00000001;type:1;dens:2;ang:0.3;surf:0,0|2,0|2,1|0,1;\n"
    "element=id:1;col_mask:00000001;type:2;dens:1;off:-2,1;"
    "surf:0,0|2,0|2,1|1,1|1,2|0,2;\n"
    "element=id:2;col_mask:00000001;type:3;dens:1;off:1,0;rad:0.5;\n"
    "[body]\npos=6.5,1000.5\nangle=-0.2\n"
    "element=id:3;col_mask:00000001;type:3;dens:1;rad:1;\n"
    "element=id:4;col_mask:00000001;type:1;dens:1;surf:-1,-1|1,-1|1,1|-1,1;\n"
    "[body]\npos=0,0\n"
    "element=id:5;col_mask:00000001;type:3;dens:1;rad:0.5;\n"
    "[body]\npos=0.05,-0.03\nangle=0.001\n"
    "element=id:6;col_mask:00000001;type:1;dens:1;surf:-0.5,-0.5|0.5,-0.5|0.5,0.5|-0.5,0.5;\n"
    "element=id:7;col_mask:00000001;type:3;dens:1;off:3,0;rad:0.5;\n"
    "[body]\npos=20,985\nangle=1\n"
    "element=id:8;col_mask:00000001;type:3;dens:0;rad:4;\n"
    "[body]\npos=30,1000\n"
    "[body]\npos=-1e7,3e6\nangle=-4\n"
    "element=id:9;col_mask:00000001;type:2;dens:3;surf:0,0|1,0|1,1|0.5,0.2|0,1;\n"
    "[body]\npos=50,1000\nflags=00000008\n"
    "element=id:10;col_mask:00000001;type:3;dens:1;rad:1;\n"
    "[body]\npos=8,1001\nangle=2.5\nvel=-1,0\n"
    "element=id:11;col_mask:00000001;type:3;dens:1;rad:0.7;\n"
    "element=id:12;col_mask:00000001;type:2;dens:1;col_mask:00000003;col_grp:-2;"
    "surf:0,0|3,0|3,3|2,3|2,1|1,1|1,3|0,3;\n"
    "[hinge]\nid_a=2\nid_b=3\npos=0,0\nmotor=1\nmotor_speed=2\n"
    "motor_torque=50\n"
    "[spring]\nid_a=0\nid_b=11\nlen=2\nk=10\n";

class SceneWorldTest : public SceneTest {};

TEST_F(SceneWorldTest, BuilderGivesTheWorldOfCreationAtTheOriginThenMoved) {
    // Zero steps compare the build alone. One and sixty steps also bring out differences in state
    // that world_state does not list, because these would lead the two worlds apart.
    for (int steps : {0, 1, 60}) {
        reset_scene();
        load(world_scene);
        for (int k = 0; k < steps; ++k) b2_step(phys, 1.0 / 60.0, 8, 3);
        const world_words built = world_state();
        // Stepping may have changed the scene, so the reference starts from a fresh load of the
        // same text. The world this load builds is then thrown away by build_reference.
        reset_scene();
        load(world_scene);
        build_reference();
        for (int k = 0; k < steps; ++k) b2_step(phys, 1.0 / 60.0, 8, 3);
        const world_words reference = world_state();
        expect_same(built, reference, std::to_string(steps) + " steps");
        // The scene is not trivial: bodies touch each other and the planet, and move.
        if (steps == 0) {
            // Three planets and eight objects: the text has nine bodies, of which the debris one
            // gets none in the world, while the one without elements counts.
            EXPECT_EQ(phys.body_count, 3 + 8);
            EXPECT_GE(phys.contact_manager->contact_count, 4);
            // The hinge is the one joint. The spring adds none.
            EXPECT_EQ(phys.joint_count, 1);
        }
    }
}

// The same for the benchmark-like scene through a relink, where every body is rebuilt.
TEST_F(SceneWorldTest, RelinkGivesTheSameWorldAsTheReference) {
    std::string text;
    int id = 0;
    // The 30 objects form a grid of six columns 3.1 apart and five rows 2.9 apart. Object 7, for
    // example, is in column 1 and row 1, at (3.1, 997.9). This is close enough for neighbors to
    // touch.
    for (int i = 0; i < 30; ++i) {
        text += "[body]\npos=" + std::to_string((i % 6) * 3.1) + "," +
                std::to_string(995.0 + (i / 6) * 2.9) + "\nangle=" + std::to_string(0.37 * i) +
                "\n";
        // Object i gets ids 3i to 3i+2, one element of each type from 1 to 3, set 1.5 apart.
        for (int k = 0; k < 3; ++k)
            text += "element=id:" + std::to_string(id++) +
                    ";col_mask:00000001;dens:1;off:" + std::to_string(k * 1.5) +
                    ",0;ang:0.2;type:" + std::to_string(k + 1) +
                    ";rad:0.6;surf:0,0|1,0|1.2,1|0.5,0.4|0,1;\n";
    }
    // Elements 0 and 3 belong to objects 0 and 1, so this link spans two objects. Elements 7 and 8
    // are both in object 2, so the second link stays inside one.
    text += "[links]\n0,3\n7,8\n";
    load(text);
    update_linkage();
    // The state has to be captured before build_reference, which frees the relinked world.
    const world_words built = world_state();
    build_reference();
    const world_words reference = world_state();
    expect_same(built, reference, "after relink");
    EXPECT_GE(phys.contact_manager->contact_count, 30);
}

// The builder keeps each outline's decomposition for the next rebuild; an outline changed in
// between (here to another shape, and to the same points with one zero's sign flipped) is cut
// again, so the rebuilt world equals the reference.
TEST_F(SceneWorldTest, ChangedOutlineIsCutAgainAtTheNextRebuild) {
    // The offset's x is -0 for the sign check further down. In floating point -0 + 0 gives +0, so
    // an ordinary zero offset would erase a vertex's negative zero, while -0 + -0 keeps it.
    load("[body]\npos=3,1000\nangle=0.4\n"
         "element=id:0;col_mask:00000001;type:2;dens:1;off:-0,0;"
         "surf:0,0|3,0|3,3|2,3|2,1|1,1|1,3|0,3;\n"
         "[body]\npos=4,1001\n"
         "element=id:1;col_mask:00000001;type:3;dens:1;rad:1;\n");
    const int before = fixture_count_of(ob[0].body);
    // This changes the record alone. The fixtures still follow the old outline until the relink
    // rebuilds the body.
    ob[0].elems[0].surf = aomvec2{{0, 0}, {4, 0}, {4, 1}, {1, 1}, {1, 2}, {4, 2}, {4, 3}, {0, 3}};
    update_linkage();
    const world_words built = world_state();
    build_reference();
    expect_same(built, world_state(), "after a change of shape");
    EXPECT_NE(fixture_count_of(ob[2].body), 0);
    // More than one fixture shows that the first outline really was cut into pieces, so there was
    // a decomposition that could have been reused wrongly.
    EXPECT_GT(before, 1);
    // After the relink the outline's object is found at index 2. Its vertices (0,0) and (0,3) get
    // x = -0, which compares equal to 0, so a check for changes that uses == on the coordinates
    // would miss it. Only a comparison of the bits notices.
    for (ob_elem_rec& e : ob[2].elems)
        for (mvec2& v : e.surf)
            if (v.x == 0) v.x = -0.0f;
    update_linkage();
    const world_words flipped = world_state();
    build_reference();
    expect_same(flipped, world_state(), "after a sign change");
}

// Element vertices are rotated with one sine and cosine per element; each must still equal
// vrotf of the vertex plus the offset, bit for bit.
TEST(ElemPoints, EqualVrotfOfEveryVertexPlusTheOffset) {
    // The last four round differently through double and extended-precision sine or cosine.
    const double angles[] = {0.0,
                             -0.0,
                             1e-300,
                             1e-9,
                             0.3,
                             -2.5,
                             3.125,
                             1e6,
                             -7e15,
                             std::nan(""),
                             1e300,
                             0.09363425692642835,
                             -5.1381328060105469,
                             -0.87184279432657696,
                             -2.7849132442803155};
    // The vertices include a negative zero, a value as small as 1e-30 and coordinates of very
    // different size, so that signs and rounding in the rotation show up.
    const aomvec2 outline = {{0.f, 0.f},       {1.f, 0.f},     {0.3f, -2.75f},
                             {-1e6f, 3.5e-3f}, {-0.f, 1e-30f}, {123.456f, -7.f}};
    for (double a : angles) {
        ob_elem_rec e{};
        e.ang = a;
        e.off = vec2{0.25, -1e3};
        std::vector<vec2> pts;
        elem_points(e, outline, pts);
        // A wrong count stops the test here, before the loop indexes pts by the outline's length.
        ASSERT_EQ(pts.size(), outline.size());
        for (std::size_t i = 0; i < outline.size(); ++i) {
            const vec2 want = addv(vrotf(m2v(outline[i]), a), e.off);
            // The bits are compared because the angle list contains NaN, which never equals itself
            // as a double, and because == would accept 0 for -0.
            EXPECT_EQ(std::bit_cast<uint64_t>(pts[i].x), std::bit_cast<uint64_t>(want.x))
                << "angle " << a << " vertex " << i;
            EXPECT_EQ(std::bit_cast<uint64_t>(pts[i].y), std::bit_cast<uint64_t>(want.y))
                << "angle " << a << " vertex " << i;
        }
    }
}

} // namespace
