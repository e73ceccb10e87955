// Triangulation, convex merge and their helpers: the reference shapes, and degenerate input
// that must end without reading out of bounds.
#include "geometry/polytool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Default stream formatting shows six significant digits, so very small rounding differences do
// not appear in the text.
std::string text_of(const aomvec2& p) {
    std::ostringstream s;
    for (const mvec2& q : p) s << "(" << q.x << "," << q.y << ")";
    return s.str();
}

// The count must not exceed the array length. It is passed separately because the array may hold
// more entries than there are pieces.
std::string text_of(const apolygon_rec& pieces, int32_t count) {
    std::string s;
    for (int32_t i = 0; i < count; ++i) s += (i ? " " : "") + text_of(pieces[std::size_t(i)]);
    return s;
}

// Counter-clockwise, with radius 10 and the first point on the positive x axis.
aomvec2 regular_polygon(int n) {
    aomvec2 p;
    for (int k = 0; k < n; ++k) {
        const double a = 2 * std::numbers::pi * k / n;
        p.push_back(mvec2{float(10 * std::cos(a)), float(10 * std::sin(a))});
    }
    return p;
}

// Takes its argument by value, so the shared constant shapes can be passed without being changed.
aomvec2 reversed(aomvec2 p) {
    reverse_poly(p);
    return p;
}

const aomvec2 square_ccw{{0, 0}, {2, 0}, {2, 2}, {0, 2}};
const aomvec2 l_shape{{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};
// The area is 7: the 3 by 3 square less the 1 by 2 notch.
const aomvec2 u_shape{{0, 0}, {3, 0}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}};

TEST(polytool, reference_decompositions) {
    struct shape_case {
        const char* name;
        aomvec2 outline;
        int32_t maxv;
        int32_t count;
        std::string pieces;
    };
    // The expected texts fix the point order as well as the shapes. The counter-clockwise square
    // is reversed to (0,2)(2,2)(2,0)(0,0); its first ear gives (0,2)(0,0)(2,2), and gluing on the
    // second triangle puts (2,0) after (0,0).
    const shape_case cases[] = {
        {"square ccw", square_ccw, 8, 1, "(0,2)(0,0)(2,0)(2,2)"},
        {"square cw", {{0, 0}, {0, 2}, {2, 2}, {2, 0}}, 8, 1, "(0,0)(2,0)(2,2)(0,2)"},
        {"L", l_shape, 8, 2, "(0,2)(0,0)(1,1)(1,2) (1,1)(0,0)(2,0)(2,1)"},
        {"U", u_shape, 8, 3, "(0,3)(0,0)(1,1)(1,3) (1,1)(0,0)(3,0)(2,1) (2,3)(2,1)(3,0)(3,3)"},
        {"duplicate point", {{0, 0}, {1, 0}, {1, 0}, {1, 1}, {0, 1}}, 8, 1, "(0,1)(0,0)(1,0)(1,1)"},
        // Three collinear points in a row leave a zero-area piece; callers drop it.
        {"collinear run",
         {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {0, 1}},
         8,
         2,
         "(0,1)(0,0)(2,0)(2,1) (1,0)(2,0)(0,0)"},
    };
    for (const shape_case& c : cases) {
        apolygon_rec pieces;
        const int32_t n = decomposeconvex(c.outline, pieces, c.maxv);
        EXPECT_EQ(n, c.count) << c.name;
        // With a wrong count, text_of could read past the array, so the other checks are skipped.
        if (n != c.count) continue;
        // The array grows five entries at a time, so its length says nothing exact about the piece
        // count.
        EXPECT_EQ(pieces.size() % 5, 0u) << c.name;
        EXPECT_EQ(text_of(pieces, n), c.pieces) << c.name;
    }
}

TEST(polytool, twelve_gon_respects_the_vertex_limit) {
    struct gon_case {
        int32_t maxv;
        std::vector<std::size_t> sizes;
    };
    // Twelve points give ten triangles. With limit 8 the first piece takes six of them (8 points)
    // and the second the other four (6 points); with limit 4 each piece takes two.
    const gon_case cases[] = {{8, {8, 6}}, {4, {4, 4, 4, 4, 4}}};
    for (const aomvec2& gon : {regular_polygon(12), reversed(regular_polygon(12))}) {
        for (const gon_case& c : cases) {
            apolygon_rec pieces;
            const int32_t n = decomposeconvex(gon, pieces, c.maxv);
            // Has to stop the test on failure, since the loop below indexes sizes by piece.
            ASSERT_EQ(n, int32_t(c.sizes.size())) << "maxv " << c.maxv;
            float area = 0;
            for (int32_t i = 0; i < n; ++i) {
                const aomvec2& p = pieces[std::size_t(i)];
                EXPECT_EQ(p.size(), c.sizes[std::size_t(i)]) << "maxv " << c.maxv;
                // Pieces come out counter-clockwise for both orientations of the input.
                EXPECT_TRUE(poly_isccw(p));
                EXPECT_TRUE(poly_isconvex(p));
                area += poly_getarea(p);
            }
            // The areas add up only if the pieces cover the outline without gaps or overlap. The
            // reversed outline has a negative area, hence the absolute value.
            EXPECT_NEAR(area, std::fabs(poly_getarea(gon)), 1e-3);
        }
    }
}

TEST(polytool, outline_is_not_changed) {
    const aomvec2 before = l_shape;
    // This shape is counter-clockwise, so the decomposition needs it reversed; that must happen on
    // a copy.
    aomvec2 outline = l_shape;
    apolygon_rec pieces;
    decomposeconvex(outline, pieces, 8);
    EXPECT_EQ(text_of(outline), text_of(before));
}

TEST(polytool, single_triangle) {
    apolygon_rec tris;
    ASSERT_EQ(triangulatepolygon({{0, 0}, {1, 0}, {0, 1}}, tris), 1);
    EXPECT_EQ(text_of(tris[0]), "(1,0)(0,1)(0,0)");
}

TEST(polytool, triangulation_gives_n_minus_2_ccw_triangles_and_keeps_longer_arrays) {
    apolygon_rec tris(10);
    const aomvec2 cw = reversed(u_shape);
    // Eight points give 8 - 2 = 6 triangles; the other four of the ten entries stay.
    ASSERT_EQ(triangulatepolygon(cw, tris), 6);
    EXPECT_EQ(tris.size(), 10u);
    float area = 0;
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(poly_isccw(tris[std::size_t(i)])) << i;
        area += poly_getarea(tris[std::size_t(i)]);
    }
    // Exact equality works because whole-number coordinates give areas in halves, which floats
    // hold without rounding.
    EXPECT_EQ(area, 7.0f);
}

TEST(polytool, failed_triangulation) {
    // A counter-clockwise square seen as clockwise: every corner is reflex, no ear.
    apolygon_rec tris{{{9, 9}}};
    EXPECT_EQ(triangulatepolygon(square_ccw, tris), 0);
    ASSERT_EQ(tris.size(), 1u);
    EXPECT_EQ(text_of(tris[0]), "(9,9)"); // untouched
    // A self-intersecting clockwise outline with no ear.
    const aomvec2 knot{{3, 3}, {4, 0}, {4, 2}, {2, 2}, {0, 0}};
    apolygon_rec pieces{{{7, 7}}};
    // The edge products -12 + 8 + 4 add up to 0, so the outline is not counter-clockwise and is
    // used in its given order. Finding no ear there gives -1, not 0.
    EXPECT_EQ(decomposeconvex(knot, pieces, 8), -1);
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(text_of(pieces[0]), "(7,7)");
}

TEST(polytool, degenerate_outlines_end_safely) {
    constexpr float nan_f = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf_f = std::numeric_limits<float>::infinity();
    struct bad_case {
        const char* name;
        aomvec2 outline;
        int32_t max_count; // at most this many pieces (or -1 / 0)
    };
    // n points give at most n - 2 triangles and so at most n - 2 pieces. Five equal points allow
    // none, as triangles with equal points are dropped.
    const bad_case cases[] = {
        {"empty", {}, 0},
        {"one point", {{1, 1}}, 0},
        {"two points", {{0, 0}, {1, 1}}, 0},
        {"all equal", {{1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}}, 0},
        {"collinear", {{0, 0}, {1, 0}, {2, 0}, {3, 0}}, 2},
        {"back and forth", {{0, 0}, {1, 0}, {0, 0}, {1, 0}}, 2},
        {"nan", {{0, 0}, {nan_f, 1}, {1, 1}, {1, 0}}, 2},
        {"all nan", {{nan_f, nan_f}, {nan_f, nan_f}, {nan_f, nan_f}, {nan_f, nan_f}}, 2},
        {"infinite", {{0, 0}, {inf_f, 0}, {inf_f, inf_f}, {0, 1}}, 2},
        {"bow tie", {{0, 0}, {2, 2}, {2, 0}, {0, 2}}, 2},
        {"huge values", {{-3e38f, -3e38f}, {3e38f, -3e38f}, {3e38f, 3e38f}, {-3e38f, 3e38f}}, 2},
    };
    for (const bad_case& c : cases) {
        // The limits below 3 check that gluing simply stops: no glued outline fits, but single
        // triangles may still be returned.
        for (int32_t maxv : {8, 3, 0, -5}) {
            apolygon_rec pieces;
            const int32_t n = decomposeconvex(c.outline, pieces, maxv);
            EXPECT_GE(n, -1) << c.name;
            EXPECT_LE(n, c.max_count) << c.name;
            if (n > 0) { EXPECT_GE(pieces.size(), std::size_t(n)) << c.name; }
        }
    }
}

TEST(polytool, helpers_reject_out_of_range_arguments) {
    const aomvec2 tri{{0, 0}, {1, 0}, {0, 1}};
    EXPECT_FALSE(isear(-1, square_ccw));
    EXPECT_FALSE(isear(4, square_ccw));
    EXPECT_FALSE(isear(0, {{0, 0}, {1, 0}}));
    EXPECT_FALSE(isinside({{0, 0}, {1, 0}}, 0.1f, 0.1f));
    aomvec2 out{{5, 5}};
    // Two points do not make a triangle, so nothing can be glued, and the old content of the
    // result must be gone.
    poly_add(out, square_ccw, {{0, 0}, {2, 0}});
    EXPECT_TRUE(out.empty());
    apolygon_rec pieces;
    // Only the first entry is a real triangle; the one-point and empty entries count as degenerate
    // and give no piece.
    const apolygon_rec tris{tri, {{0, 0}}, {}};
    EXPECT_EQ(polygonizetriangles(tris, 99, pieces, 8), 1); // count past the array is cut
    EXPECT_EQ(polygonizetriangles(tris, -3, pieces, 8), 0);
    EXPECT_EQ(polygonizetriangles({}, 5, pieces, 8), 0);
}

TEST(polytool, point_in_triangle) {
    aomvec2 t;
    setpoints(t, 0, 0, 4, 0, 0, 4);
    struct inside_case {
        float x, y;
        bool in;
    };
    // The slanted edge is x + y = 4: (3.9,0.05) adds up to 3.95 and is inside, while (2,2) lies on
    // the edge.
    const inside_case cases[] = {
        {1, 1, true},  {2, 0, false},       {0, 2, false}, {2, 2, false}, // edges are outside
        {0, 0, false}, {3.9f, 0.05f, true}, {5, 5, false}, {-1, 1, false},
    };
    for (const inside_case& c : cases) EXPECT_EQ(isinside(t, c.x, c.y), c.in) << c.x << "," << c.y;
    aomvec2 small;
    setpoints(small, 0, 0, 0.17f, 0, 0, 0.17f); // area 0.01445: too small to hold a point
    EXPECT_FALSE(isinside(small, 0.01f, 0.01f));
    aomvec2 enough;
    setpoints(enough, 0, 0, 0.2f, 0, 0, 0.2f); // area 0.02
    EXPECT_TRUE(isinside(enough, 0.01f, 0.01f));
}

TEST(polytool, setpoints_orders_counter_clockwise) {
    aomvec2 t;
    setpoints(t, 0, 0, 1, 0, 0, 1);
    EXPECT_EQ(text_of(t), "(0,0)(1,0)(0,1)");
    setpoints(t, 0, 0, 0, 1, 1, 0);
    EXPECT_EQ(text_of(t), "(0,0)(1,0)(0,1)");
    setpoints(t, 0, 0, 1, 1, 2, 2); // degenerate: second order
    EXPECT_EQ(text_of(t), "(0,0)(2,2)(1,1)");
}

TEST(polytool, gluing_a_triangle) {
    aomvec2 out;
    // Shared edge (0,0)-(2,2) of the triangle's points 2 and 1: the tip is point 0.
    poly_add(out, {{0, 2}, {0, 0}, {2, 2}}, {{2, 0}, {2, 2}, {0, 0}});
    EXPECT_EQ(text_of(out), "(0,2)(0,0)(2,0)(2,2)");
    // Shared edge wrapping from the last point to the first: inserted after the last point.
    poly_add(out, {{0, 0}, {1, 0}, {1, 1}}, {{0, 0}, {1, 1}, {0, 1}});
    EXPECT_EQ(text_of(out), "(0,0)(1,0)(1,1)(0,1)");
    // Only (1,1) is shared, and one common point is not an edge.
    poly_add(out, {{0, 0}, {1, 0}, {1, 1}}, {{5, 5}, {1, 1}, {6, 6}});
    EXPECT_TRUE(out.empty());
}

TEST(polytool, convexity_area_orientation_copy) {
    EXPECT_TRUE(poly_isconvex(square_ccw));
    EXPECT_TRUE(poly_isconvex(reversed(square_ccw)));
    EXPECT_FALSE(poly_isconvex(l_shape));
    EXPECT_FALSE(poly_isconvex({{0, 0}, {1, 0}, {2, 0}, {2, 1}})); // collinear point
    EXPECT_EQ(poly_getarea(square_ccw), 4.0f);
    EXPECT_EQ(poly_getarea(reversed(square_ccw)), -4.0f);
    EXPECT_EQ(poly_getarea(l_shape), 3.0f);
    EXPECT_EQ(poly_getarea({}), 0.0f);
    EXPECT_TRUE(poly_isccw(square_ccw));
    EXPECT_FALSE(poly_isccw(reversed(square_ccw)));
    // Zero area counts as not counter-clockwise.
    EXPECT_FALSE(poly_isccw({{0, 0}, {1, 0}, {2, 0}}));
    aomvec2 dest{{9, 9}};
    poly_copy(dest, l_shape);
    EXPECT_EQ(text_of(dest), text_of(l_shape));
    // Changing the copy must not reach the source, so the points have to be separate.
    dest[0].x = 42;
    EXPECT_EQ(l_shape[0].x, 0.0f);
    poly_copy(dest, dest);
    EXPECT_EQ(dest.size(), l_shape.size());
}

} // namespace

namespace {

// Random outlines on a small grid (many repeated and collinear points, self-intersections):
// every call ends, and every piece it returns is within the vertex limit.
TEST(polytool, random_grid_outlines_stay_within_bounds) {
    // The generator is used directly, without a distribution, since its sequence is fixed by the
    // standard; a given seed yields the same outlines on every platform.
    std::mt19937 rng(12345);
    for (int round = 0; round < 3000; ++round) {
        // Between 3 and 12 points on a grid of 25 positions, so repeats and straight runs are
        // frequent.
        const std::size_t n = 3 + rng() % 10;
        aomvec2 outline;
        for (std::size_t i = 0; i < n; ++i) {
            outline.push_back(mvec2{float(rng() % 5), float(rng() % 5)});
        }
        const int32_t maxv = int32_t(3 + rng() % 6);
        apolygon_rec pieces;
        const int32_t count = decomposeconvex(outline, pieces, maxv);
        ASSERT_GE(count, -1) << text_of(outline);
        // Every piece uses up at least one of the n - 2 triangles.
        ASSERT_LE(count, int32_t(n) - 2) << text_of(outline);
        // A count of -1 or 0 skips the loop.
        for (int32_t i = 0; i < count; ++i) {
            const std::size_t size = pieces[std::size_t(i)].size();
            EXPECT_GE(size, 3u) << text_of(outline);
            // This bound can be expected only because maxv is at least 3; a lone triangle is kept
            // even under a smaller limit.
            EXPECT_LE(size, std::size_t(maxv)) << text_of(outline);
        }
    }
}

} // namespace
