// Shapes: hulls, mass, boxes, point tests, ray casts, submerged area, clones, chain children.
#include "physics/phys2d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {
// Lets a unique_ptr of any concrete shape type release it through shape_free, which takes the base
// pointer. Shapes from the create and clone functions are held this way, so a failed ASSERT that
// leaves the test early still frees them.
struct shape_deleter {
    void operator()(shape_rec* s) const { shape_free(s); }
};
template <class T> using owned = std::unique_ptr<T, shape_deleter>;

// The polygon holds the hull of pts, so its count and vertex order can differ from the input.
// Callers that index vertices check count first.
owned<polygon_shape_rec> make_poly(const std::vector<vec2>& pts) {
    owned<polygon_shape_rec> p{polyshape_create()};
    polyshape_setvertices(p.get(), pts.data(), static_cast<int32_t>(pts.size()));
    return p;
}

// A tol of 0.0 demands exact equality, which the tests use where values are copied or are exactly
// representable.
void expect_vec(vec2 got, vec2 want, double tol = 1e-12) {
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
}

// The order of want matters: hull vertices are compared index by index, counterclockwise from the
// starting vertex.
struct hull_case {
    const char* name;
    std::vector<vec2> input;
    std::vector<vec2> want;
};

TEST(CollisionShape, HullOrders) {
    // The hull starts at the rightmost point and runs counterclockwise, whatever the input order:
    // the square given clockwise from (0, 0) comes out from (1, 0). In the last case the points at
    // 9 and -9 would enclose all the others if they were read, and (0.5, 0.5) drops out because it
    // lies on the side from (1, 0) to (0, 1).
    const hull_case cases[] = {
        {"unit square", {{0, 0}, {0, 1}, {1, 1}, {1, 0}}, {{1, 0}, {1, 1}, {0, 1}, {0, 0}}},
        {"two points make the default box", {{0, 0}, {3, 3}}, {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}},
        {"duplicate taken once", {{0, 0}, {2, 0}, {2, 0}, {0, 2}}, {{2, 0}, {0, 2}, {0, 0}}},
        {"collinear middle point skipped",
         {{0, 0}, {1, 0}, {2, 0}, {1, 1}},
         {{2, 0}, {1, 1}, {0, 0}}},
        {"three collinear points", {{0, 0}, {1, 0}, {2, 0}}, {{2, 0}, {0, 0}}},
        {"rightmost ties take the lower y", {{1, 1}, {1, -1}, {-1, 0}}, {{1, -1}, {1, 1}, {-1, 0}}},
        {"interior point dropped",
         {{0, 0}, {4, 0}, {1, 1}, {4, 4}, {0, 4}},
         {{4, 0}, {4, 4}, {0, 4}, {0, 0}}},
        {"only the first eight points",
         {{1, 0},
          {0, 1},
          {-1, 0},
          {0, -1},
          {0.5, 0.5},
          {0, 0},
          {0.1, 0},
          {0, 0.1},
          {9, 9},
          {-9, 9},
          {-9, -9},
          {9, -9}},
         {{1, 0}, {0, 1}, {-1, 0}, {0, -1}}},
    };
    for (const hull_case& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = make_poly(c.input);
        // This has to be an ASSERT, because the loop below indexes want by the polygon's own
        // count.
        ASSERT_EQ(p->count, static_cast<int32_t>(c.want.size()));
        for (int32_t i = 0; i < p->count; ++i) expect_vec(p->vertices[i], c.want[i], 0.0);
    }
}

TEST(CollisionShape, HullNormalsAndCentroid) {
    auto p = make_poly({{0, 0}, {0, 1}, {1, 1}, {1, 0}});
    // Normal i belongs to the side from vertex i to vertex i + 1 and points outward. Side 0 runs
    // from (1, 0) up to (1, 1), so its normal is (1, 0).
    const vec2 normals[] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    for (int i = 0; i < 4; ++i) expect_vec(p->normals[i], normals[i], 0.0);
    expect_vec(p->centroid, {0.5, 0.5});
    auto tri = make_poly({{0, 0}, {3, 0}, {0, 4}});
    for (int i = 0; i < tri->count; ++i) EXPECT_NEAR(modv(tri->normals[i]), 1.0, 1e-15);
    // A zero-length side (duplicate point kept as two hull vertices) keeps a zero normal.
    auto dup = make_poly({{1, 1}, {1, 1}, {1, 1}});
    ASSERT_EQ(dup->count, 2);
    expect_vec(dup->normals[0], {0, 0}, 0.0);
}

TEST(CollisionShape, CentroidClampsTinyArea) {
    Tb2PolyVertices vs{};
    vs[0] = {0, 0};
    vs[1] = {0.001, 0};
    vs[2] = {0, 0.001};
    const vec2 c = computecentroid(vs, 3);
    // The triangle's area is 0.5 * 0.001 * 0.001 = 5e-7, but the weighted sum is divided by a
    // floor of 1e-5. The result is 5e-7 / 1e-5 = 0.05 of the true centroid, so tiny polygons get a
    // centroid pulled towards the origin.
    const double true_c = 0.001 / 3.0;
    EXPECT_NEAR(c.x, 0.05 * true_c, 1e-15);
    EXPECT_NEAR(c.y, 0.05 * true_c, 1e-15);
}

TEST(CollisionShape, BoxAndPolygonMass) {
    owned<polygon_shape_rec> box{polyshape_create()};
    polyshape_setasbox(box.get(), 0.5, 0.5);
    Tb2MassData md{};
    box->computemass(box.get(), md, 1.0);
    EXPECT_NEAR(md.mass, 1.0, 1e-15);
    expect_vec(md.center, {0, 0}, 1e-15);
    // A rectangle's inertia about its centre is mass * (w*w + h*h) / 12, here (1 + 1) / 12 = 1/6.
    // At density 1 the returned values and the stored unit_mass agree because the box is centred
    // on the origin.
    EXPECT_NEAR(md.inertia, 1.0 / 6.0, 1e-15);
    EXPECT_NEAR(box->unit_mass.mass, 1.0, 1e-15);
    EXPECT_NEAR(box->unit_mass.inertia, 1.0 / 6.0, 1e-15);

    auto sq = make_poly({{1, 0}, {2, 0}, {2, 1}, {1, 1}});
    sq->computemass(sq.get(), md, 1.0);
    EXPECT_NEAR(md.mass, 1.0, 1e-14);
    expect_vec(md.center, {1.5, 0.5}, 1e-14);
    EXPECT_NEAR(md.inertia, 31.0 / 6.0, 1e-13); // carries the extra mass*|mean|^2 term
    // The square's own inertia is 1/6 and its centre (1.5, 0.5) has squared length 2.5, so about
    // the shape origin it is 1/6 + 2.5 = 8/3. The returned value above is larger by another 2.5,
    // making 31/6.
    EXPECT_NEAR(sq->unit_mass.inertia, 8.0 / 3.0, 1e-13);

    // A second call with another density must scale both mass and inertia linearly.
    sq->computemass(sq.get(), md, 2.5);
    EXPECT_NEAR(md.mass, 2.5, 1e-14);
    EXPECT_NEAR(md.inertia, 2.5 * 31.0 / 6.0, 1e-12);
}

TEST(CollisionShape, CircleMass) {
    owned<circle_shape_rec> c{circle_create()};
    c->radius = 1.0;
    c->position = {2.0, 0.0};
    Tb2MassData md{};
    c->computemass(c.get(), md, 1.0);
    EXPECT_NEAR(md.mass, M_PI, 1e-15);
    // Inertia is taken about the shape origin, not the circle's centre: mass * (r*r/2 +
    // |position|^2) = pi * (0.5 + 4).
    EXPECT_NEAR(md.inertia, 4.5 * M_PI, 1e-14);
    expect_vec(md.center, {2, 0}, 0.0);
}

TEST(CollisionShape, DegeneratePolygonsAreMassless) {
    auto line = make_poly({{0, 0}, {1, 0}, {2, 0}});
    ASSERT_EQ(line->count, 2);
    owned<polygon_shape_rec> empty{polyshape_create()};
    for (polygon_shape_rec* p : {line.get(), empty.get()}) {
        // The result starts with non-zero values so that the zeros below prove computemass writes
        // it even for a polygon with no area. The centre must stay finite, which a plain division
        // by the zero area would break.
        Tb2MassData md{1.0, 1.0, {1.0, 1.0}};
        p->computemass(p, md, 3.0);
        EXPECT_EQ(md.mass, 0.0);
        EXPECT_EQ(md.inertia, 0.0);
        EXPECT_TRUE(std::isfinite(md.center.x) && std::isfinite(md.center.y));
        EXPECT_EQ(p->unit_mass.mass, 0.0);
    }
    Tb2MassData md{};
    line->computemass(line.get(), md, 1.0);
    expect_vec(md.center, {1.0, 0.0}, 0.0); // the mean of the hull vertices
}

TEST(CollisionShape, BoundingBoxes) {
    owned<polygon_shape_rec> box{polyshape_create()};
    polyshape_setasbox(box.get(), 1.0, 0.5);
    transform_rec xf{};
    xf.p = {10, 20};
    // A quarter turn swaps the half extents, so the box reaches 0.5 in x and 1 in y. The further
    // 0.01 is the polygon's radius.
    setangle(xf.q, M_PI / 2);
    Tb2AABB bb{};
    box->computeaabb(box.get(), bb, xf, 0);
    expect_vec(bb.lower, {10 - 0.5 - 0.01, 20 - 1 - 0.01});
    expect_vec(bb.upper, {10 + 0.5 + 0.01, 20 + 1 + 0.01});

    owned<circle_shape_rec> c{circle_create()};
    c->radius = 2.0;
    // The offset turns with the body: (1, 0) becomes (0, 1), which puts the centre at (10, 21) and
    // the box 2 away on each side.
    c->position = {1, 0};
    c->computeaabb(c.get(), bb, xf, 0);
    expect_vec(bb.lower, {8, 19});
    expect_vec(bb.upper, {12, 23});

    owned<edge_shape_rec> e{edge_create()};
    e->vertex1 = {0, 0};
    e->vertex2 = {3, -1};
    e->computeaabb(e.get(), bb, transform_rec{{0, 0}, {0, 1}}, 0);
    expect_vec(bb.lower, {-0.01, -1.01});
    expect_vec(bb.upper, {3.01, 0.01});
}

TEST(CollisionShape, PolygonBoundingBoxesAreTheBoxesOfTheTransformedVertices) {
    // The box is taken from the split arrays: for 1 to 8 vertices (both array widths), turned
    // and placed anywhere, it is the box of b2mul of every vertex, widened by the radius.
    uint32_t state = 0x27d4eb2du;
    // A xorshift generator with a fixed seed, so a failing trial can be repeated. The top 24 bits
    // divided by 2^24 give a value from 0 up to but not including 1.
    const auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return double(state >> 8) / 16777216.0;
    };
    int checked[9] = {};
    for (int trial = 0; trial < 400; ++trial) {
        owned<polygon_shape_rec> p{polyshape_create()};
        // Cycles through 3 to 8 vertices. Counts of 1 and 2 are made further down by cutting a
        // finished polygon short.
        const int n = 3 + trial % 6;
        std::vector<vec2> pts(static_cast<size_t>(n));
        // points on an ellipse, all of them hull vertices
        for (size_t i = 0; i < pts.size(); ++i) {
            // The jitter is at most 0.8 of a step, so neighbouring angles stay at least 0.2 of a
            // step apart. The points therefore remain distinct and in order.
            const double a = 6.283185307179586 * (double(i) + 0.8 * next()) / double(n);
            pts[i] = {2.0 * std::cos(a), std::sin(a)};
        }
        if (trial % 7 == 0)
            polyshape_setasbox(p.get(), 0.1 + next(), 0.1 + next());
        else
            polyshape_setvertices(p.get(), pts.data(), n);
        if (trial % 11 == 0) { // one or two vertices
            p->count = 1 + trial % 2;
            // Changing count by hand leaves the split arrays out of step with vertices, and
            // computeaabb reads the split arrays. They have to be rebuilt before the call.
            polyshape_split(p.get());
        }
        p->radius = trial % 3 == 0 ? 0.0 : 0.01 * next();
        transform_rec xf{};
        // Offsets of up to half a million in y make rounding visible, so a different order of
        // arithmetic in the box code would show up.
        xf.p = {100.0 * next() - 50.0, 1e6 * (next() - 0.5)};
        setangle(xf.q, 7.0 * next());
        Tb2AABB bb{};
        p->computeaabb(p.get(), bb, xf, 0);
        vec2 lower = b2mul(xf, p->vertices[0]), upper = lower;
        for (int32_t i = 1; i < p->count; ++i) {
            const vec2 v = b2mul(xf, p->vertices[size_t(i)]);
            lower = b2min(lower, v);
            upper = b2max(upper, v);
        }
        // The comparison is exact on purpose: the split-array path must round just as b2mul does
        // for single vertices, and the radius must be applied after the minimum and maximum are
        // found.
        EXPECT_EQ(bb.lower.x, lower.x - p->radius) << trial;
        EXPECT_EQ(bb.lower.y, lower.y - p->radius) << trial;
        EXPECT_EQ(bb.upper.x, upper.x + p->radius) << trial;
        EXPECT_EQ(bb.upper.y, upper.y + p->radius) << trial;
        ++checked[p->count];
    }
    // Guards the test itself: if the trial pattern changed and a vertex count were no longer
    // produced, the checks above would pass without covering it.
    for (int n = 1; n <= 8; ++n) EXPECT_GT(checked[n], 0) << n;
}

TEST(CollisionShape, PointTests) {
    owned<circle_shape_rec> c{circle_create()};
    c->radius = 1.0;
    // The rotation is given as sine then cosine, so {0, 1} is the identity.
    const transform_rec id{{0, 0}, {0, 1}};
    EXPECT_TRUE(c->testpoint(c.get(), id, {1.0, 0.0})); // boundary is inside
    EXPECT_FALSE(c->testpoint(c.get(), id, {1.0, 0.001}));
    owned<polygon_shape_rec> box{polyshape_create()};
    polyshape_setasbox(box.get(), 1, 1);
    transform_rec xf{{5, 0}, {}};
    setangle(xf.q, M_PI / 4);
    EXPECT_TRUE(box->testpoint(box.get(), xf, {5 + 1.4, 0}));
    // The turned corner reaches 5 + sqrt(2), about 6.414. The point at 6.42 is only about 0.004
    // outside each of the two sides, less than the 0.01 radius, so this also shows that testpoint
    // ignores the radius.
    EXPECT_FALSE(box->testpoint(box.get(), xf, {5 + 1.42, 0}));
    owned<edge_shape_rec> e{edge_create()};
    EXPECT_FALSE(e->testpoint(e.get(), id, {0, 0}));
}

// The fraction is measured along p1 to p2, and a hit counts only up to max_fraction. For cases
// with hit false, fraction and normal are unused.
struct ray_case {
    const char* name;
    vec2 p1, p2;
    double max_fraction;
    bool hit;
    double fraction;
    vec2 normal;
};

TEST(CollisionShape, PolygonRayCasts) {
    owned<polygon_shape_rec> box{polyshape_create()};
    polyshape_setasbox(box.get(), 1, 1);
    const transform_rec xf{{2, 0}, {0, 1}};
    // The box is moved to x = 2 and spans 1 to 3. The ray from the left covers 4 units and meets x
    // = 1 after 3 of them, so the fraction is 0.75; with a limit of 0.2 the same ray misses.
    const ray_case cases[] = {
        {"from the left", {-2, 0}, {2, 0}, 1.0, true, 0.75, {-1, 0}},
        {"from above", {2, 5}, {2, 0}, 1.0, true, 0.8, {0, 1}},
        {"from inside misses", {2, 0}, {6, 0}, 1.0, false, 0, {}},
        {"short of the box", {-2, 0}, {2, 0}, 0.2, false, 0, {}},
        {"parallel outside", {-2, 1.5}, {6, 1.5}, 1.0, false, 0, {}},
        {"passing beside", {-2, 3}, {6, 2}, 1.0, false, 0, {}},
    };
    for (const ray_case& c : cases) {
        SCOPED_TRACE(c.name);
        Tb2RayCastOutput out{{7, 7}, 7};
        const bool hit = box->raycast(box.get(), out, {c.p1, c.p2, c.max_fraction}, xf, 0);
        ASSERT_EQ(hit, c.hit);
        if (!hit) {
            EXPECT_EQ(out.fraction, 7); // untouched on a miss
            continue;
        }
        EXPECT_NEAR(out.fraction, c.fraction, 1e-15);
        expect_vec(out.normal, c.normal, 1e-15);
    }
}

TEST(CollisionShape, CircleRayCasts) {
    owned<circle_shape_rec> circle{circle_create()};
    circle->radius = 1.0;
    circle->position = {0, 1};
    const transform_rec xf{{1, 0}, {0, 1}}; // centre at (1, 1)
    // The circle spans 0 to 2 on both axes, so the first ray enters at x = 0 after 3 of its 4
    // units. The degenerate ray has no direction and must be reported as a miss, not divided by
    // its zero length.
    const ray_case cases[] = {
        {"from the left", {-3, 1}, {1, 1}, 1.0, true, 0.75, {-1, 0}},
        {"from inside misses", {1, 1}, {5, 1}, 1.0, false, 0, {}},
        {"too short", {-3, 1}, {1, 1}, 0.2, false, 0, {}},
        {"passing above", {-3, 2.5}, {5, 2.5}, 1.0, false, 0, {}},
        {"degenerate ray", {-3, 1}, {-3, 1}, 1.0, false, 0, {}},
    };
    for (const ray_case& c : cases) {
        SCOPED_TRACE(c.name);
        Tb2RayCastOutput out{};
        const bool hit = circle->raycast(circle.get(), out, {c.p1, c.p2, c.max_fraction}, xf, 0);
        ASSERT_EQ(hit, c.hit);
        if (!hit) continue;
        EXPECT_NEAR(out.fraction, c.fraction, 1e-15);
        expect_vec(out.normal, c.normal, 1e-15);
    }
}

TEST(CollisionShape, EdgeRayCasts) {
    owned<edge_shape_rec> e{edge_create()};
    e->vertex1 = {0, 0};
    e->vertex2 = {2, 0};
    const transform_rec id{{0, 0}, {0, 1}};
    // An edge can be hit from both sides, and the normal faces the side the ray comes from. The
    // parallel ray runs along the edge itself and still counts as a miss.
    const ray_case cases[] = {
        {"from above", {1, 2}, {1, -2}, 1.0, true, 0.5, {0, 1}},
        {"from below", {1, -2}, {1, 2}, 1.0, true, 0.5, {0, -1}},
        {"beyond the end", {3, 2}, {3, -2}, 1.0, false, 0, {}},
        {"parallel", {-1, 0}, {3, 0}, 1.0, false, 0, {}},
        {"stops short", {1, 2}, {1, -2}, 0.4, false, 0, {}},
    };
    for (const ray_case& c : cases) {
        SCOPED_TRACE(c.name);
        Tb2RayCastOutput out{};
        const bool hit = e->raycast(e.get(), out, {c.p1, c.p2, c.max_fraction}, id, 0);
        ASSERT_EQ(hit, c.hit);
        if (!hit) continue;
        EXPECT_NEAR(out.fraction, c.fraction, 1e-15);
        expect_vec(out.normal, c.normal, 1e-15);
    }
    // With both ends equal the edge has no direction or normal. The ray passes straight through
    // the point, yet the result must be a miss.
    e->vertex2 = e->vertex1; // zero length
    Tb2RayCastOutput out{};
    EXPECT_FALSE(e->raycast(e.get(), out, {{0, 1}, {0, -1}, 1.0}, id, 0));
}

TEST(CollisionShape, SubmergedArea) {
    owned<polygon_shape_rec> box{polyshape_create()};
    polyshape_setasbox(box.get(), 1, 1);
    Tb2MassData md{};
    box->computemass(box.get(), md, 1.0);
    const transform_rec xf{{0, 0}, {0, 1}};
    vec2 c{};
    // Surface y = 0.5 with the normal up: everything below it is submerged.
    double area = box->computesubmergedarea(box.get(), {0, 1}, 0.5, xf, c);
    // The submerged part runs from y = -1 to 0.5 over a width of 2, so its area is 2 * 1.5 = 3 and
    // its centroid lies at y = -0.25.
    EXPECT_NEAR(area, 3.0, 1e-14);
    expect_vec(c, {0, -0.25}, 1e-14);
    area = box->computesubmergedarea(box.get(), {0, 1}, 5.0, xf, c);
    EXPECT_NEAR(area, 4.0, 1e-14);
    expect_vec(c, {0, 0}, 1e-14);
    // A dry shape returns 0 and leaves the centroid output alone, so callers must check the area
    // before using c.
    c = {9, 9};
    EXPECT_EQ(box->computesubmergedarea(box.get(), {0, 1}, -5.0, xf, c), 0.0);
    expect_vec(c, {9, 9}, 0.0);

    owned<circle_shape_rec> circle{circle_create()};
    circle->radius = 1.0;
    area = circle->computesubmergedarea(circle.get(), {0, 1}, 0.0, xf, c);
    // The surface passes through the centre, leaving half a disc, whose centroid lies 4r / (3 pi)
    // from the flat side. At offset 2 the whole disc is under.
    EXPECT_NEAR(area, M_PI / 2, 1e-14);
    expect_vec(c, {0, -4.0 / (3.0 * M_PI)}, 1e-14);
    area = circle->computesubmergedarea(circle.get(), {0, 1}, 2.0, xf, c);
    EXPECT_NEAR(area, M_PI, 1e-14);

    owned<edge_shape_rec> e{edge_create()};
    c = {9, 9};
    EXPECT_EQ(e->computesubmergedarea(e.get(), {0, 1}, 2.0, xf, c), 0.0);
    expect_vec(c, {9, 9}, 0.0);
}

TEST(CollisionShape, ClonesCopyGeometryOnly) {
    auto p = make_poly({{0, 0}, {2, 0}, {0, 2}});
    Tb2MassData md{};
    // Fills the source's unit_mass, so the zero found in the copy shows that the stored mass is
    // left behind. A clone has to compute its own.
    p->computemass(p.get(), md, 1.0);
    p->fixture = reinterpret_cast<pfixture_rec>(p.get()); // any non-null owner
    // The clone comes back as a base pointer and is a separate allocation, so it gets its own
    // owner.
    owned<polygon_shape_rec> copy{static_cast<polygon_shape_rec*>(p->clone(p.get()))};
    EXPECT_EQ(copy->shape_type, e_polygonShape);
    EXPECT_EQ(copy->count, 3);
    expect_vec(copy->vertices[1], p->vertices[1], 0.0);
    expect_vec(copy->normals[2], p->normals[2], 0.0);
    expect_vec(copy->centroid, p->centroid, 0.0);
    EXPECT_EQ(copy->fixture, nullptr);
    EXPECT_EQ(copy->unit_mass.mass, 0.0);
    // The function pointers do travel with the copy, which is what lets the clone be used through
    // the same calls.
    EXPECT_EQ(copy->raycast, p->raycast);

    owned<circle_shape_rec> c{circle_create()};
    c->radius = 0.7;
    c->position = {1, 2};
    owned<circle_shape_rec> cc{static_cast<circle_shape_rec*>(c->clone(c.get()))};
    EXPECT_EQ(cc->radius, 0.7);
    expect_vec(cc->position, {1, 2}, 0.0);

    owned<edge_shape_rec> e{edge_create()};
    e->vertex0 = {-1, 0};
    e->has_vertex0 = true;
    e->vertex2 = {4, 4};
    owned<edge_shape_rec> ec{static_cast<edge_shape_rec*>(e->clone(e.get()))};
    EXPECT_TRUE(ec->has_vertex0);
    EXPECT_FALSE(ec->has_vertex3);
    expect_vec(ec->vertex2, {4, 4}, 0.0);
    EXPECT_EQ(ec->radius, 0.01);
    EXPECT_EQ(ec->getchildcount(ec.get()), 1);
}

TEST(CollisionShape, ChainChildEdges) {
    // Four vertices give three child edges, child i running from vertex i to vertex i + 1. The
    // neighbouring vertices become the ghosts vertex0 and vertex3, and next_vertex supplies the
    // one beyond the end.
    chain_shape_rec chain{};
    chain.shape_type = e_chainShape;
    chain.radius = 0.01;
    chain.vertices = {{0, 0}, {1, 0}, {2, 1}, {3, 1}};
    chain.count = 4;
    chain.next_vertex = {4, 0};
    chain.has_next_vertex = true;
    owned<edge_shape_rec> e{edge_create()};
    chain_getchildedge(&chain, e.get(), 0);
    EXPECT_FALSE(e->has_vertex0);
    EXPECT_TRUE(e->has_vertex3);
    expect_vec(e->vertex1, {0, 0}, 0.0);
    expect_vec(e->vertex2, {1, 0}, 0.0);
    expect_vec(e->vertex3, {2, 1}, 0.0);
    // The same edge object is reused, so each call must rewrite the ghost flags: has_vertex0 was
    // false for child 0 and has to become true here.
    chain_getchildedge(&chain, e.get(), 1);
    EXPECT_TRUE(e->has_vertex0);
    expect_vec(e->vertex0, {0, 0}, 0.0);
    // The last child has no following vertex in the array, so its vertex3 comes from next_vertex,
    // (4, 0).
    chain_getchildedge(&chain, e.get(), 2);
    expect_vec(e->vertex1, {2, 1}, 0.0);
    EXPECT_TRUE(e->has_vertex3);
    expect_vec(e->vertex3, {4, 0}, 0.0);
    EXPECT_EQ(e->shape_type, e_edgeShape);
}
} // namespace

namespace {
TEST(CollisionShape, DegeneratePolygonFixtureLeavesBodyFinite) {
    b2_world_rec world = b2_world_create(vec2{0.0, -10.0});
    body_def_rec def = blank_body_def();
    def.type = b2_dynamicBody;
    def.position = {0, 5};
    pbody_rec body = b2_createbody(world, def);
    // Three points on a line reduce to a two-vertex hull with no area, so the fixture adds no mass
    // even at density 1.
    const vec2 line[] = {{0, 0}, {1, 0}, {2, 0}};
    polygon_shape_rec* s = polyshape_create();
    polyshape_setvertices(s, line, 3);
    fixture_def_rec fd = blank_fixture_def();
    fd.shape = s;
    fd.density = 1.0;
    body_create_fixture(body, fd, true, true);
    EXPECT_EQ(body->mass, 1.0); // a body without mass from its fixtures gets the unit mass
    EXPECT_EQ(body->inv_mass, 1.0);
    EXPECT_EQ(body->inertia, 0.0);
    // The 60 steps cover 1/6 s, in which gravity of 10 moves the body down by about 0.14. That is
    // enough to show it falls, while the finite angle shows that zero inertia never led to a
    // division by zero.
    for (int i = 0; i < 60; ++i) b2_step(world, 1.0 / 360.0, 8, 3);
    EXPECT_TRUE(std::isfinite(body->xf.p.y));
    EXPECT_LT(body->xf.p.y, 5.0);
    EXPECT_TRUE(std::isfinite(body->sweep.a));
    b2_world_free(world);
}
} // namespace
