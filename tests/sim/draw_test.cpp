// Scene rendering: exact pixels of circles with their radius line, closed polygon outlines,
// debris drawn from their records, ties-to-even pixel rounding and scaling about the centre.
#include "graphics/graph32.h"
#include "physics/phys2d.h"
#include "sim/tsl.h"
#include "sim/tsl_draw.h"
#include "sim/tsl_rec.h"
#include "sim/tsl_saveload.h"
#include "tests/sim/scene_reset.h"
#include "tests/sim/test_canvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

pbody_rec make_body(vec2 pos, double angle) {
    body_def_rec bd = blank_body_def();
    bd.type = b2_dynamicBody;
    pbody_rec b = b2_createbody(phys, bd);
    body_settransform(b, pos, angle);
    return b;
}

void add_circle(pbody_rec b, vec2 centre, double radius, crgba colour) {
    fixture_def_rec fd = blank_fixture_def();
    circle_shape_rec* c = circle_create();
    c->radius = radius;
    c->position = centre;
    fd.shape = c;
    fd.color = colour;
    body_create_fixture(b, fd, true, true);
}

void add_box(pbody_rec b, double hx, double hy, crgba colour) {
    fixture_def_rec fd = blank_fixture_def();
    polygon_shape_rec* p = polyshape_create();
    polyshape_setasbox(p, hx, hy);
    fd.shape = p;
    fd.color = colour;
    body_create_fixture(b, fd, true, true);
}

// The set pixels' bounding box.
struct box_px {
    int32_t x0 = 1 << 30, y0 = 1 << 30, x1 = -(1 << 30), y1 = -(1 << 30);
};
box_px bounds(const canvas& c) {
    box_px b;
    for (int32_t y = 0; y < c.spr.height; ++y) {
        for (int32_t x = 0; x < c.spr.width; ++x) {
            if (!c.set(x, y)) continue;
            b.x0 = std::min(b.x0, x);
            b.y0 = std::min(b.y0, y);
            b.x1 = std::max(b.x1, x);
            b.y1 = std::max(b.y1, y);
        }
    }
    return b;
}

ob_elem_rec quad_elem(double half, crgba colour) {
    ob_elem_rec e{};
    e.used = true;
    e.type = 1;
    e.color = colour;
    const float h = float(half);
    e.surf = {{-h, -h}, {h, -h}, {h, h}, {-h, h}};
    return e;
}

} // namespace

TEST(TslPixel, RoundsHalvesToEvenAndClampsNonFinite) {
    EXPECT_EQ(tsl_pixel(2.5), 2);
    EXPECT_EQ(tsl_pixel(3.5), 4);
    EXPECT_EQ(tsl_pixel(-2.5), -2);
    EXPECT_EQ(tsl_pixel(-2.6), -3);
    EXPECT_EQ(tsl_pixel(1e300), 1000000000);
    EXPECT_EQ(tsl_pixel(-1e300), -1000000000);
    EXPECT_EQ(tsl_pixel(std::nan("")), -1000000000);
}

TEST(TslDrawScene, CircleOfRadiusOneAtScaleTwentyWithRadiusLineDown) {
    empty_scene();
    pbody_rec b = make_body({0, 0}, 0.0);
    add_circle(b, {0, 0}, 1.0, gclwhite);
    canvas c(64, 64);
    tsl_draw_scene(&c.spr, {0, 0}, 20.0);

    canvas want(64, 64);
    drcirc32(&want.spr, 32, 32, 20, gclwhite);
    drline32(&want.spr, 32, 32, 32, 52, gclwhite);
    EXPECT_TRUE(c.same(want));
    for (int32_t y = 32; y <= 52; ++y) EXPECT_TRUE(c.set(32, y)) << y;
    EXPECT_TRUE(c.set(52, 32));
    EXPECT_TRUE(c.set(12, 32));
    EXPECT_TRUE(c.set(32, 12));
    for (int32_t x = 33; x <= 51; ++x) EXPECT_FALSE(c.set(x, 32)) << x;
}

TEST(TslDrawScene, RadiusLinePointsRightAtQuarterTurn) {
    empty_scene();
    pbody_rec b = make_body({0, 0}, std::acos(-1.0) / 2.0);
    add_circle(b, {0, 0}, 1.0, gclwhite);
    canvas c(64, 64);
    tsl_draw_scene(&c.spr, {0, 0}, 20.0);
    for (int32_t x = 32; x <= 52; ++x) EXPECT_TRUE(c.set(x, 32)) << x;
    for (int32_t y = 33; y <= 51; ++y) EXPECT_FALSE(c.set(32, y)) << y;
}

TEST(TslDrawScene, CircleOffCentreFollowsTheBodyTransform) {
    empty_scene();
    // Body at (1, 0) turned a quarter: its circle centred at body point (0, 1) lies at world
    // (0, 0), the buffer's middle.
    pbody_rec b = make_body({1, 0}, std::acos(-1.0) / 2.0);
    add_circle(b, {0, 1}, 0.5, gclred);
    canvas c(40, 40);
    tsl_draw_scene(&c.spr, {0, 0}, 10.0);
    EXPECT_EQ(c.at(20, 25), crgba_value(gclred)); // circle bottom, radius 5
    EXPECT_EQ(c.at(25, 20), crgba_value(gclred)); // radius line end, pointing right
    EXPECT_FALSE(c.set(15, 10));
}

TEST(TslDrawScene, PolygonOutlineIsClosed) {
    empty_scene();
    pbody_rec b = make_body({0, 0}, 0.0);
    add_box(b, 1.0, 1.0, gclgreen);
    canvas c(64, 64);
    tsl_draw_scene(&c.spr, {0, 0}, 10.0);
    // Corners at columns/rows 22 and 42; world y up means the vertex (-1, -1) is at (22, 42).
    for (int32_t k = 22; k <= 42; ++k) {
        EXPECT_TRUE(c.set(k, 42)) << "bottom " << k;
        EXPECT_TRUE(c.set(42, k)) << "right " << k;
        EXPECT_TRUE(c.set(k, 22)) << "top " << k;
        EXPECT_TRUE(c.set(22, k)) << "left, the closing edge " << k;
    }
    EXPECT_EQ(c.count(), 4 * 20);
    EXPECT_EQ(c.at(22, 30), crgba_value(gclgreen));
}

TEST(TslDrawScene, HalvingTheScaleHalvesTheFigureAroundTheCentre) {
    empty_scene();
    pbody_rec b = make_body({0, 0}, 0.0);
    add_box(b, 2.0, 1.0, gclwhite);
    canvas big(100, 100);
    canvas small(100, 100);
    tsl_draw_scene(&big.spr, {0, 0}, 20.0);
    tsl_draw_scene(&small.spr, {0, 0}, 10.0);
    const box_px a = bounds(big);
    const box_px s = bounds(small);
    EXPECT_EQ(a.x0, 10);
    EXPECT_EQ(a.x1, 90);
    EXPECT_EQ(a.y0, 30);
    EXPECT_EQ(a.y1, 70);
    EXPECT_EQ(s.x0, 30);
    EXPECT_EQ(s.x1, 70);
    EXPECT_EQ(s.y0, 40);
    EXPECT_EQ(s.y1, 60);
}

TEST(TslDrawScene, OddBufferSizeCentreRoundsHalfToEven) {
    empty_scene();
    pbody_rec b = make_body({0, 0}, 0.0);
    add_circle(b, {0, 0}, 0.01, gclwhite); // radius rounds to 0: centre pixel and one more
    canvas c(5, 5);
    tsl_draw_scene(&c.spr, {0, 0}, 1.0);
    // half = 2.5: the centre lands on round(2.5) = 2 in both directions.
    EXPECT_TRUE(c.set(2, 2));
    EXPECT_EQ(c.count(), 1);
}

TEST(TslDrawDebris, DrawsDebrisElementsFromTheirRecords) {
    empty_scene();
    ob_rec o{};
    o.used = true;
    o.flags = ob_flag_debris | ob_flag_detachable;
    o.pos = {1.0, 0.0};
    o.angle = std::acos(-1.0) / 2.0;
    ob_elem_rec q = quad_elem(0.5, gclred);
    q.off = {0.0, -1.0}; // turned with the object: world (2, 0)
    o.elems.push_back(q);
    ob_elem_rec circ{};
    circ.used = true;
    circ.type = 3;
    circ.rad = 0.5;
    circ.off = {0.0, 1.0};            // world (0, 0)
    circ.ang = std::acos(-1.0) / 2.0; // radius line at object angle + ang = pi: straight up
    circ.color = gclgreen;
    o.elems.push_back(circ);
    ob.push_back(o);

    canvas c(60, 60);
    tsl_draw_scene(&c.spr, {0, 0}, 10.0);
    // Square of side 10 around (50, 30).
    for (int32_t k = 25; k <= 35; ++k) {
        EXPECT_EQ(c.at(45, k), crgba_value(gclred)) << k;
        EXPECT_EQ(c.at(55, k), crgba_value(gclred)) << k;
        EXPECT_EQ(c.at(k + 20, 25), crgba_value(gclred)) << k;
        EXPECT_EQ(c.at(k + 20, 35), crgba_value(gclred)) << k;
    }
    // Circle of radius 5 around (30, 30) with its radius line pointing up.
    EXPECT_EQ(c.at(35, 30), crgba_value(gclgreen));
    for (int32_t y = 25; y <= 30; ++y) EXPECT_EQ(c.at(30, y), crgba_value(gclgreen)) << y;
    EXPECT_FALSE(c.set(30, 33));
}

TEST(TslDrawDebris, SkipsObjectsNotInUseOrNotDebrisAndDegenerateOutlines) {
    empty_scene();
    ob_rec unused{};
    unused.flags = ob_flag_debris;
    unused.elems.push_back(quad_elem(1.0, gclwhite));
    ob.push_back(unused);
    ob_rec live{};
    live.used = true; // no debris flag: drawn only through its body, and it has none
    live.elems.push_back(quad_elem(1.0, gclwhite));
    ob.push_back(live);
    ob_rec debris{};
    debris.used = true;
    debris.flags = ob_flag_debris;
    ob_elem_rec dead = quad_elem(1.0, gclwhite);
    dead.used = false;
    debris.elems.push_back(dead);
    ob_elem_rec empty{};
    empty.used = true;
    empty.type = 2;
    debris.elems.push_back(empty);
    ob_elem_rec single{};
    single.used = true;
    single.type = 2;
    single.color = gclred;
    single.surf = {{0.5f, 0.5f}};
    debris.elems.push_back(single);
    ob.push_back(debris);

    canvas c(40, 40);
    tsl_draw_debris(&c.spr, {0, 0}, 10.0);
    EXPECT_EQ(c.count(), 1); // the single-vertex outline: one pixel
    EXPECT_EQ(c.at(25, 15), crgba_value(gclred));
}

TEST(TslDrawScene, DebrisAreDrawnBeforeTheWorld) {
    empty_scene();
    ob_rec o{};
    o.used = true;
    o.flags = ob_flag_debris;
    o.elems.push_back(quad_elem(1.0, gclred));
    ob.push_back(o);
    pbody_rec b = make_body({0, 0}, 0.0);
    add_box(b, 1.0, 1.0, gclgreen);
    canvas c(40, 40);
    tsl_draw_scene(&c.spr, {0, 0}, 10.0);
    EXPECT_EQ(c.at(10, 20), crgba_value(gclgreen));
    EXPECT_EQ(c.at(20, 10), crgba_value(gclgreen));
}

TEST(TslDrawScene, CircleWhoseOutlineMissesTheBufferDrawsOnlyItsRadiusLine) {
    empty_scene();
    // A circle of radius 1000 at 1e5 pixels per unit (outline radius 1e8 pixels), turned so
    // that its radius line points up.
    pbody_rec b = make_body({0, 0}, std::acos(-1.0));
    add_circle(b, {0, 0}, 1000.0, gclwhite);
    // Seen from half a unit above its surface: outline and radius line stay below the buffer.
    canvas above(20, 20);
    tsl_draw_scene(&above.spr, {0, 1000.5}, 1e5);
    EXPECT_EQ(above.count(), 0);
    // Seen from inside, halfway up the radius line: only the line crosses the buffer.
    canvas inside(20, 20);
    tsl_draw_scene(&inside.spr, {0, 500.0}, 1e5);
    for (int32_t y = 0; y < 20; ++y) EXPECT_TRUE(inside.set(10, y)) << y;
    EXPECT_EQ(inside.count(), 20);
}

TEST(TslDrawScene, CircleCrossingTheBufferEdgeIsDrawnAsThePrimitiveDrawsIt) {
    empty_scene();
    for (double cx : {-3.0, -2.9, -1.2, -1.0, 0.0, 2.4, 2.9, 3.0, 3.3}) {
        if (phys.body_list != nullptr) empty_scene();
        pbody_rec b = make_body({cx, 0.3}, 0.0);
        add_circle(b, {0, 0}, 1.0, gclwhite);
        canvas c(40, 30);
        tsl_draw_scene(&c.spr, {0, 0}, 10.0);
        canvas want(40, 30);
        const int32_t x = tsl_pixel(cx * 10.0 + 20.0);
        const int32_t y = tsl_pixel(30.0 - (0.3 * 10.0 + 15.0));
        drcirc32(&want.spr, x, y, 10, gclwhite);
        drline32(&want.spr, x, y, x, y + 10, gclwhite);
        EXPECT_TRUE(c.same(want)) << cx;
    }
}
