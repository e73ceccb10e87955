// Segment intersection and outline reversal.
#include "geometry/geoms.h"

#include <gtest/gtest.h>

namespace {

TEST(geoms, linexline_cases) {
    struct cross_case {
        vec2 p1, p2, p3, p4;
        bool hit;
        vec2 at;
    };
    // The rows fix which ends count: a crossing at the start of either segment is a miss, while
    // one at the end of the first is a hit. For segments on one line, the expected point is the
    // midpoint of p1 and p2.
    const cross_case cases[] = {
        {{0, 0}, {2, 0}, {1, -1}, {1, 1}, true, {1, 0}},
        {{0, 0}, {2, 0}, {0, -1}, {0, 1}, false, {0, 0}},    // crossing at p1: parameter 0
        {{0, 0}, {2, 0}, {2, -1}, {2, 1}, true, {2, 0}},     // crossing at p2: parameter 1
        {{0, -1}, {0, 1}, {0, 0}, {2, 0}, false, {0, 0}},    // crossing at p3
        {{0, 0}, {2, 0}, {0, 1}, {2, 1}, false, {0, 0}},     // parallel
        {{0, 0}, {2, 0}, {1, 0}, {3, 0}, true, {1, 0}},      // one line, overlapping: midpoint
        {{0, 0}, {2, 0}, {5, 0}, {7, 0}, true, {1, 0}},      // one line, apart: still midpoint
        {{0, 0}, {1, 1}, {2, 0}, {1.6, 0.4}, false, {0, 0}}, // lines cross beyond the segments
        {{0, 0}, {4, 4}, {0, 4}, {4, 0}, true, {2, 2}},
    };
    for (const cross_case& c : cases) {
        // No row expects (-9,-9), so a miss has to write (0,0) itself; leaving the point alone
        // would fail.
        vec2 at{-9, -9};
        EXPECT_EQ(linexline(c.p1, c.p2, c.p3, c.p4, at), c.hit) << c.p3.x << "," << c.p3.y;
        EXPECT_DOUBLE_EQ(at.x, c.at.x);
        EXPECT_DOUBLE_EQ(at.y, c.at.y);
    }
}

// An odd count keeps its middle point in place and an even count has none, so both are tried,
// along with the empty and one-point outlines that have nothing to swap.
TEST(geoms, reverse_poly_cases) {
    aomvec2 tri{{0, 0}, {1, 0}, {1, 1}};
    reverse_poly(tri);
    ASSERT_EQ(tri.size(), 3u);
    EXPECT_EQ(tri[0].x, 1.0f);
    EXPECT_EQ(tri[0].y, 1.0f);
    EXPECT_EQ(tri[1].x, 1.0f);
    EXPECT_EQ(tri[1].y, 0.0f);
    EXPECT_EQ(tri[2].x, 0.0f);
    EXPECT_EQ(tri[2].y, 0.0f);
    aomvec2 quad{{0, 0}, {1, 0}, {2, 0}, {3, 0}};
    reverse_poly(quad);
    EXPECT_EQ(quad[0].x, 3.0f);
    EXPECT_EQ(quad[1].x, 2.0f);
    EXPECT_EQ(quad[3].x, 0.0f);
    aomvec2 none;
    reverse_poly(none);
    EXPECT_TRUE(none.empty());
    aomvec2 one{{5, 6}};
    reverse_poly(one);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].x, 5.0f);
}

} // namespace
