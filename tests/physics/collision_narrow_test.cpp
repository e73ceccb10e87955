// Narrow phase: manifolds of every shape pair, clipping, feature ids and world manifolds.
#include "physics/phys2d.h"
#include "tests/physics/collision_shapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {
using namespace collision_test;

uint32_t key(int ia, int ib, int ta, int tb) {
    Tb2ContactID id{};
    id.cf = Tb2ContactFeature{uint8_t(ia), uint8_t(ib), uint8_t(ta), uint8_t(tb)};
    return id.key();
}

void expect_vec(vec2 got, vec2 want, double tol = 1e-12) {
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
}

TEST(CollisionNarrow, ContactIdKeyIsLittleEndianBytes) {
    EXPECT_EQ(key(2, 0, 1, 0), 65538u);
    EXPECT_EQ(key(1, 2, 3, 4), 0x04030201u);
    Tb2ContactID id{};
    id.set_key(0x01000203u);
    EXPECT_EQ(id.cf.indexA, 3);
    EXPECT_EQ(id.cf.indexB, 2);
    EXPECT_EQ(id.cf.typeA, 0);
    EXPECT_EQ(id.cf.typeB, 1);
}

TEST(CollisionNarrow, CirclesTouchAtExactlyTheirRadii) {
    auto a = circle(1.0), b = circle(1.0, {0.5, 0});
    Tb2Manifold m{};
    b2collidecircles(nullptr, m, a.get(), b.get(), at(0, 0), at(1.5, 0), false);
    ASSERT_EQ(m.point_count, 1);
    EXPECT_EQ(m.type, e_manifold_circles);
    expect_vec(m.points[0].local_point, {0.5, 0}, 0.0);
    EXPECT_EQ(m.points[0].id.key(), 0u);
    b2collidecircles(nullptr, m, a.get(), b.get(), at(0, 0), at(1.500001, 0), false);
    EXPECT_EQ(m.point_count, 0);
}

TEST(CollisionNarrow, PolygonAndCircle) {
    auto poly = box(1, 1);
    auto c = circle(0.5);
    Tb2Manifold m{};
    // Centre inside: the face of greatest separation (the right side) and its midpoint.
    b2collidepolygonandcircle(nullptr, m, poly.get(), c.get(), at(0, 0), at(0.9, 0.2), false);
    ASSERT_EQ(m.point_count, 1);
    EXPECT_EQ(m.type, e_manifold_faceA);
    expect_vec(m.local_normal, {1, 0}, 0.0);
    expect_vec(m.local_point, {1, 0}, 0.0);
    // Beyond the corner (1, 1): normal from the corner to the centre.
    b2collidepolygonandcircle(nullptr, m, poly.get(), c.get(), at(0, 0), at(1.3, 1.4), false);
    ASSERT_EQ(m.point_count, 1);
    expect_vec(m.local_point, {1, 1}, 0.0);
    expect_vec(m.local_normal, {0.6, 0.8});
    // Face region, outside but within the radii.
    b2collidepolygonandcircle(nullptr, m, poly.get(), c.get(), at(0, 0), at(0.2, 1.45), false);
    ASSERT_EQ(m.point_count, 1);
    expect_vec(m.local_normal, {0, 1}, 0.0);
    // Too far beyond the corner and beyond the face.
    b2collidepolygonandcircle(nullptr, m, poly.get(), c.get(), at(0, 0), at(1.5, 1.5), false);
    EXPECT_EQ(m.point_count, 0);
    b2collidepolygonandcircle(nullptr, m, poly.get(), c.get(), at(0, 0), at(0, 1.52), false);
    EXPECT_EQ(m.point_count, 0);
}

TEST(CollisionNarrow, OverlappingBoxesUseFaceAWithClipIds) {
    auto a = box(0.5, 0.5), b = box(0.5, 0.5);
    Tb2Manifold m{};
    b2collidepolygons(nullptr, m, a.get(), b.get(), at(0, 0), at(0, 0.95), false);
    ASSERT_EQ(m.point_count, 2);
    EXPECT_EQ(m.type, e_manifold_faceA); // equal separations keep A as the reference
    expect_vec(m.local_normal, {0, 1});
    expect_vec(m.local_point, {0, 0.5});
    expect_vec(m.points[0].local_point, {-0.5, -0.5});
    expect_vec(m.points[1].local_point, {0.5, -0.5});
    EXPECT_EQ(m.points[0].id.key(), key(2, 0, 1, 0));
    EXPECT_EQ(m.points[1].id.key(), key(2, 1, 1, 0));

    // A wider incident box is clipped at both side planes of A's top face.
    auto wide = box(1.0, 0.5);
    b2collidepolygons(nullptr, m, a.get(), wide.get(), at(0, 0), at(0, 0.95), false);
    ASSERT_EQ(m.point_count, 2);
    EXPECT_EQ(m.type, e_manifold_faceA);
    expect_vec(m.points[0].local_point, {0.52, -0.5});
    expect_vec(m.points[1].local_point, {-0.52, -0.5});
    EXPECT_EQ(m.points[0].id.key(), key(2, 0, 0, 1));
    EXPECT_EQ(m.points[1].id.key(), key(3, 0, 0, 1));

    b2collidepolygons(nullptr, m, a.get(), b.get(), at(0, 0), at(0, 1.021), false);
    EXPECT_EQ(m.point_count, 0);
    b2collidepolygons(nullptr, m, a.get(), b.get(), at(0, 0), at(0, 1.019), false);
    EXPECT_EQ(m.point_count, 2); // the skins (0.01 each) still overlap
}

TEST(CollisionNarrow, FaceBSwapsIdHalves) {
    auto diamond = box(0.5, 0.5);
    auto floor = box(2.0, 0.5);
    const transform_rec xf_d = at(0, 0.5 + std::sqrt(0.5) - 0.05, M_PI / 4);
    const transform_rec xf_f = at(0, 0);
    Tb2Manifold ab{}, ba{};
    b2collidepolygons(nullptr, ab, diamond.get(), floor.get(), xf_d, xf_f, false);
    b2collidepolygons(nullptr, ba, floor.get(), diamond.get(), xf_f, xf_d, false);
    ASSERT_EQ(ab.type, e_manifold_faceB); // the floor's top face is the reference
    ASSERT_EQ(ba.type, e_manifold_faceA);
    ASSERT_EQ(ab.point_count, ba.point_count);
    ASSERT_GE(ab.point_count, 1);
    expect_vec(ab.local_normal, ba.local_normal, 0.0);
    for (int i = 0; i < ab.point_count; ++i) {
        const Tb2ContactFeature f = ba.points[i].id.cf;
        EXPECT_EQ(ab.points[i].id.key(), key(f.indexB, f.indexA, f.typeB, f.typeA));
        expect_vec(ab.points[i].local_point, ba.points[i].local_point, 0.0);
    }
    world_manifold_rec wm{};
    initialize(wm, ab, xf_d, 0.01, xf_f, 0.01);
    expect_vec(wm.normal, {0, -1}, 1e-12); // from A (the diamond) down to B (the floor)
}

struct clip_case {
    const char* name;
    vec2 p0, p1;
    int want;
};

TEST(CollisionNarrow, ClipSegmentToLine) {
    const clip_case cases[] = {
        {"wholly on the positive side", {2, 0}, {3, 1}, 0},
        {"wholly kept", {-2, 0}, {0, 1}, 2},
        {"crossing", {-1, 0}, {3, 0}, 2},
        {"one end on the line", {1, 0}, {3, 0}, 1},
    };
    for (const clip_case& c : cases) {
        SCOPED_TRACE(c.name);
        Tb2ClipVertices in{};
        in[0].v = c.p0;
        in[0].id.set_key(key(5, 6, 1, 0));
        in[1].v = c.p1;
        in[1].id.set_key(key(5, 7, 1, 0));
        Tb2ClipVertices out{};
        EXPECT_EQ(b2clipsegmenttoline(out, in, {1, 0}, 1.0, 9), c.want);
    }
    Tb2ClipVertices in{};
    in[0].v = {-1, 0};
    in[0].id.set_key(key(5, 6, 1, 0));
    in[1].v = {3, 0};
    Tb2ClipVertices out{};
    ASSERT_EQ(b2clipsegmenttoline(out, in, {1, 0}, 1.0, 9), 2);
    expect_vec(out[1].v, {1, 0});
    EXPECT_EQ(out[1].id.key(), key(9, 6, 0, 1)); // vertex of A's side, face of the incident edge
}

TEST(CollisionNarrow, WorldManifolds) {
    Tb2Manifold m{};
    m.type = e_manifold_circles;
    m.point_count = 1;
    world_manifold_rec wm{};
    initialize(wm, m, at(2, 2), 0.5, at(2, 2), 0.5);
    expect_vec(wm.normal, {1, 0}, 0.0);

    auto a = box(0.5, 0.5), b = box(0.5, 0.5);
    b2collidepolygons(nullptr, m, a.get(), b.get(), at(0, 0), at(0, 0.95), false);
    initialize(wm, m, at(0, 0), 0.01, at(0, 0.95), 0.01);
    expect_vec(wm.normal, {0, 1});
    // Each point lies midway between the two skinned surfaces.
    expect_vec(wm.points[0], {-0.5, 0.475});
    expect_vec(wm.points[1], {0.5, 0.475});

    m.point_count = 0;
    wm.normal = {7, 7};
    initialize(wm, m, at(0, 0), 0, at(0, 0), 0);
    expect_vec(wm.normal, {7, 7}, 0.0);
}

TEST(CollisionNarrow, EdgeAndCircleRegionsAndGhosts) {
    owned<edge_shape_rec> e{edge_create()};
    e->vertex1 = {0, 0};
    e->vertex2 = {2, 0};
    auto c = circle(0.25);
    Tb2Manifold m{};
    b2collideedgeandcircle(nullptr, m, e.get(), c.get(), at(0, 0), at(1, 0.2), false);
    ASSERT_EQ(m.point_count, 1);
    EXPECT_EQ(m.type, e_manifold_faceA);
    expect_vec(m.local_normal, {0, 1});
    EXPECT_EQ(m.points[0].id.key(), 65536u);
    b2collideedgeandcircle(nullptr, m, e.get(), c.get(), at(0, 0), at(-0.1, 0.05), false);
    ASSERT_EQ(m.point_count, 1);
    EXPECT_EQ(m.type, e_manifold_circles);
    EXPECT_EQ(m.points[0].id.key(), 0u);
    b2collideedgeandcircle(nullptr, m, e.get(), c.get(), at(0, 0), at(2.1, 0.05), false);
    ASSERT_EQ(m.point_count, 1);
    EXPECT_EQ(m.points[0].id.key(), 1u);
    // With a collinear previous edge, region A belongs to that edge.
    e->vertex0 = {-1, 0};
    e->has_vertex0 = true;
    b2collideedgeandcircle(nullptr, m, e.get(), c.get(), at(0, 0), at(-0.1, 0.05), false);
    EXPECT_EQ(m.point_count, 0);
}

TEST(CollisionNarrow, BoxRestingOnEdgeAndChain) {
    owned<edge_shape_rec> e{edge_create()};
    e->vertex1 = {-2, 0};
    e->vertex2 = {2, 0};
    auto b = box(0.5, 0.5);
    Tb2Manifold m{};
    b2collideedgeandpolygon(nullptr, m, e.get(), b.get(), at(0, 0), at(0.3, 0.5), false);
    ASSERT_EQ(m.point_count, 2);
    EXPECT_EQ(m.type, e_manifold_faceA);
    world_manifold_rec wm{};
    initialize(wm, m, at(0, 0), e->radius, at(0.3, 0.5), b->radius);
    expect_vec(wm.normal, {0, 1}, 1e-12);
    b2collideedgeandpolygon(nullptr, m, e.get(), b.get(), at(0, 0), at(0.3, 0.55), false);
    EXPECT_EQ(m.point_count, 0);

    chain_shape_rec chain{};
    chain.shape_type = e_chainShape;
    chain.radius = 0.01;
    chain.vertices = {{-2, 0}, {2, 0}, {4, 1}};
    chain.count = 3;
    b2collidechainandpolygon(nullptr, m, &chain, b.get(), at(0, 0), at(0.3, 0.5), false);
    EXPECT_EQ(m.point_count, 2);
    auto c = circle(0.3);
    b2collidechainandcircle(nullptr, m, &chain, c.get(), at(0, 0), at(1, 0.25), false);
    EXPECT_EQ(m.point_count, 1);
}

// A box sliding along a flat chain, its lower-left corner just past the shared vertex of the
// first two children. The first child alone (an edge without ghost vertices) takes the box's
// left side as the reference face and pushes the box sideways: the box catches on the inner
// corner. As a chain child, whose next ghost vertex continues the line, it reports nothing,
// and the second child holds the box up with the upward face normal.
TEST(CollisionNarrow, GhostVertexStopsCatchingOnInnerCorner) {
    auto b = box(0.5, 0.5);
    const transform_rec xb = at(0.51, 0.495); // bottom 0.005 below the line, left side at 0.01
    owned<edge_shape_rec> lone{edge_create()};
    lone->vertex1 = {-2, 0};
    lone->vertex2 = {0, 0};
    Tb2Manifold m{};
    b2collideedgeandpolygon(nullptr, m, lone.get(), b.get(), at(0, 0), xb, false);
    ASSERT_GE(m.point_count, 1);
    EXPECT_EQ(m.type, e_manifold_faceB);
    world_manifold_rec wm{};
    initialize(wm, m, at(0, 0), lone->radius, xb, b->radius);
    expect_vec(wm.normal, {1, 0}, 1e-12);

    chain_shape_rec chain{};
    chain.shape_type = e_chainShape;
    chain.radius = 0.01;
    chain.vertices = {{-2, 0}, {0, 0}, {2, 0}};
    chain.count = 3;
    contact_rec child{};
    child.index_a = 0;
    b2collidechainandpolygon(&child, m, &chain, b.get(), at(0, 0), xb, false);
    EXPECT_EQ(m.point_count, 0);
    child.index_a = 1;
    b2collidechainandpolygon(&child, m, &chain, b.get(), at(0, 0), xb, false);
    ASSERT_EQ(m.point_count, 2);
    EXPECT_EQ(m.type, e_manifold_faceA);
    initialize(wm, m, at(0, 0), chain.radius, xb, b->radius);
    expect_vec(wm.normal, {0, 1}, 1e-12);
}
} // namespace
