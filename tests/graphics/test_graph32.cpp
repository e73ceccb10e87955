// Drawing primitives on small buffers: exact pixel sets for lines, rectangles, circles and
// buffer copies, including clipping at every edge.
#include "graphics/graph32.h"
#include "graphics/grpop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace {

using pixel_set = std::set<std::pair<int, int>>;

// A zeroed 32-bit buffer owning its pixels.
struct canvas {
    std::vector<crgba> pix;
    typspr spr{};
    canvas(int w, int h) : pix(std::size_t(w) * h, gclaz) {
        spr.pixels = pix.data();
        spr.width = w;
        spr.height = h;
        spr.loaded = true;
    }
    crgba at(int x, int y) const { return pix[std::size_t(y) * spr.width + x]; }
    // Every pixel that is not gclaz.
    pixel_set set_pixels() const {
        pixel_set s;
        for (int y = 0; y < spr.height; ++y)
            for (int x = 0; x < spr.width; ++x)
                if (crgba_value(at(x, y)) != 0) s.insert({x, y});
        return s;
    }
};

pixel_set row_span(int x1, int x2, int y) {
    pixel_set s;
    for (int x = x1; x <= x2; ++x) s.insert({x, y});
    return s;
}

pixel_set column(int x, int y1, int y2) {
    pixel_set s;
    for (int y = y1; y <= y2; ++y) s.insert({x, y});
    return s;
}

pixel_set box(int x1, int y1, int x2, int y2) {
    pixel_set s;
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) s.insert({x, y});
    return s;
}

} // namespace

TEST(colours, tcrgba_byte_order_and_constants) {
    const crgba c = tcrgba(1, 2, 3, 4);
    EXPECT_EQ(c[0], 3);
    EXPECT_EQ(c[1], 2);
    EXPECT_EQ(c[2], 1);
    EXPECT_EQ(c[3], 4);
    std::uint32_t word = 0;
    std::memcpy(&word, c.data(), 4);
    EXPECT_EQ(word, 0x04010203u);
    EXPECT_EQ(crgba_value(gclaz), 0u);
    EXPECT_EQ(crgba_value(gclblack), 0xFF000000u);
    EXPECT_EQ(crgba_value(gclred), 0xFFFF0000u);
    EXPECT_EQ(crgba_value(gclgreen), 0xFF00FF00u);
    EXPECT_EQ(crgba_value(gclwhite), 0xFFFFFFFFu);
}

struct line_case {
    int w, h, x1, y1, x2, y2;
    pixel_set expected;
};

TEST(drline32, exact_pixel_sets) {
    const std::vector<line_case> cases = {
        {20, 20, 10, 10, 10, 10, {{10, 10}}},
        {20, 20, 0, 0, 3, 1, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        {20, 20, 3, 1, 0, 0, {{3, 1}, {2, 1}, {1, 0}, {0, 0}}},
        {20, 20, 1, 0, 2, 5, {{1, 0}, {1, 1}, {1, 2}, {2, 3}, {2, 4}, {2, 5}}},
        {20, 20, 0, 0, 4, 4, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}}},
        {100, 100, -50, 5, 50, 5, row_span(0, 50, 5)},
        {100, 100, 50, 5, 150, 5, row_span(50, 99, 5)},
        {100, 100, -5, -1, 50, -3, {}},
        {100, 100, -5, 120, 50, 101, {}},
        {100, 100, -10, 3, -1, 90, {}},
        {100, 100, 100, 3, 130, 90, {}},
        // A line running along the top row from outside to outside keeps all its pixels.
        {100, 100, -50, 0, 200, 0, row_span(0, 99, 0)},
        {10, 10, -50, 9, 5, 9, row_span(0, 5, 9)},
        // Along the left column, entering through the corner.
        {10, 10, 0, -5, 0, 3, {{0, 0}, {0, 1}, {0, 2}, {0, 3}}},
        // From outside to a pixel on the edge: the whole visible part is drawn.
        {100, 100, 5, -10, 5, 99, column(5, 0, 99)},
        {100, 100, -7, 40, 99, 40, row_span(0, 99, 40)},
        {100, 100, 150, 40, 0, 40, row_span(0, 99, 40)},
        {10,
         10,
         -10,
         -10,
         20,
         20,
         {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8}, {9, 9}}},
        // Diagonals passing just outside, and through, the top-right corner pixel.
        {10, 10, 7, -3, 12, 2, {}},
        {10, 10, 6, -3, 12, 3, {{9, 0}}},
        // Diagonal entering through the left edge.
        {10, 10, -2, -2, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        // Steep line through the whole buffer, far ends.
        {10,
         10,
         4,
         -1000000,
         4,
         1000000,
         {{4, 0}, {4, 1}, {4, 2}, {4, 3}, {4, 4}, {4, 5}, {4, 6}, {4, 7}, {4, 8}, {4, 9}}},
    };
    for (const line_case& c : cases) {
        canvas cv(c.w, c.h);
        drline32(&cv.spr, c.x1, c.y1, c.x2, c.y2, gclwhite);
        EXPECT_EQ(cv.set_pixels(), c.expected)
            << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2;
    }
}

// Lines with far-away ends, clipped or walked pixel by pixel, land only inside the buffer
// and match the same line drawn on a large buffer that holds it whole, cut to the window.
TEST(drline32, clipped_lines_match_the_uncut_line) {
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int> coord(-60, 100);
    for (int n = 0; n < 400; ++n) {
        const int x1 = coord(rng), y1 = coord(rng), x2 = coord(rng), y2 = coord(rng);
        canvas big(200, 200);
        drline32(&big.spr, x1 + 80, y1 + 80, x2 + 80, y2 + 80, gclwhite);
        pixel_set expected;
        for (auto [x, y] : big.set_pixels())
            if (x - 80 >= 0 && x - 80 < 40 && y - 80 >= 0 && y - 80 < 30)
                expected.insert({x - 80, y - 80});
        canvas small(40, 30);
        drline32(&small.spr, x1, y1, x2, y2, gclwhite);
        const pixel_set got = small.set_pixels();
        // Clipping moves end points to border crossings, which can shift the digitised
        // line by a pixel; require the same visible extent within one pixel.
        for (auto [x, y] : got) {
            bool near = false;
            for (auto [ex, ey] : expected)
                if (std::abs(ex - x) <= 1 && std::abs(ey - y) <= 1) near = true;
            EXPECT_TRUE(near) << x1 << "," << y1 << " " << x2 << "," << y2 << " at " << x << ","
                              << y;
        }
        EXPECT_EQ(got.empty(), expected.empty()) << x1 << "," << y1 << " " << x2 << "," << y2;
    }
}

TEST(drline32, extreme_coordinates_are_fast_and_safe) {
    canvas cv(64, 48);
    drline32(&cv.spr, INT32_MIN, INT32_MIN + 7, INT32_MAX, INT32_MAX - 3, gclwhite);
    drline32(&cv.spr, INT32_MIN, 20, INT32_MAX, 21, gclwhite);
    drline32(&cv.spr, INT32_MIN, -5, INT32_MAX, -3, gclwhite);
    const pixel_set s = cv.set_pixels();
    EXPECT_FALSE(s.empty());
    for (auto [x, y] : s) EXPECT_TRUE(x >= 0 && x < 64 && y >= 0 && y < 48);
}

TEST(drfrect32, fills_clipped_corners) {
    struct rect_case {
        int x1, y1, x2, y2;
        pixel_set expected;
    };
    const std::vector<rect_case> cases = {
        {-10, -10, 5, 5, box(0, 0, 5, 5)},
        {2, 3, 2, 3, {{2, 3}}},
        {15, 10, 40, 30, box(15, 10, 19, 19)},
        {5, 5, 4, 8, {}},   // x2 < x1
        {25, 2, 30, 4, {}}, // entirely right of the buffer
        {-9, -9, -1, 4, {}},
        {-1000000, -5, 1000000, 0, box(0, 0, 19, 0)},
    };
    for (const rect_case& c : cases) {
        canvas cv(20, 20);
        drfrect32(&cv.spr, c.x1, c.y1, c.x2, c.y2, gclgreen);
        EXPECT_EQ(cv.set_pixels(), c.expected) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
    }
    canvas cv(20, 20);
    drfrectx32(&cv.spr, 3, 4, 2, 3, gclred);
    EXPECT_EQ(cv.set_pixels(), box(3, 4, 4, 6));
    EXPECT_EQ(crgba_value(cv.at(3, 4)), crgba_value(gclred));
}

// A row wider than the row buffer is still filled completely.
TEST(drfrect32, rows_wider_than_the_row_buffer) {
    canvas cv(graph32_row_pixels + 77, 2);
    drfrect32(&cv.spr, -5, 1, graph32_row_pixels + 100, 1, gclwhite);
    EXPECT_EQ(cv.set_pixels(), row_span(0, graph32_row_pixels + 76, 1));
}

TEST(drrect32, outline_clamped_to_border) {
    canvas cv(20, 20);
    drrect32(&cv.spr, 5, 8, -10, 2, gclwhite); // corners in either order
    pixel_set expected;
    for (int y = 2; y <= 8; ++y) expected.insert({0, y}), expected.insert({5, y});
    for (int x = 0; x <= 5; ++x) expected.insert({x, 2}), expected.insert({x, 8});
    EXPECT_EQ(cv.set_pixels(), expected);

    canvas off(10, 10);
    drrect32(&off.spr, 20, 20, 30, 30, gclwhite); // outside: drawn along the corner
    EXPECT_EQ(off.set_pixels(), pixel_set({{9, 9}}));

    canvas x(10, 10);
    drrectx32(&x.spr, 1, 1, 3, 2, gclwhite);
    EXPECT_EQ(x.set_pixels(), box(1, 1, 3, 2));
}

TEST(drcirc32, points_and_clipping) {
    canvas cv(20, 20);
    drcirc32(&cv.spr, 10, 10, 3, gclwhite);
    const pixel_set expected = {{10, 13}, {10, 7}, {13, 10}, {7, 10}, {11, 13}, {9, 13},
                                {11, 7},  {9, 7},  {13, 11}, {13, 9}, {7, 11},  {7, 9},
                                {12, 12}, {8, 12}, {12, 8},  {8, 8}};
    EXPECT_EQ(cv.set_pixels(), expected);

    canvas corner(20, 20);
    drcirc32(&corner.spr, 2, 2, 3, gclwhite);
    pixel_set clipped;
    for (auto [x, y] : expected)
        if (x - 8 > 0 && y - 8 > 0) clipped.insert({x - 8, y - 8});
    EXPECT_EQ(corner.set_pixels(), clipped);

    canvas zero(5, 5);
    drcirc32(&zero.spr, 2, 2, 0, gclwhite);
    EXPECT_EQ(zero.set_pixels(), pixel_set({{2, 2}}));
    drcirc32(&zero.spr, 2, 2, -1, gclred);
    EXPECT_EQ(zero.set_pixels(), pixel_set({{2, 2}}));
}

// A circle cut by the buffer edges sets exactly the points of the uncut circle that fall
// strictly inside the left and top edges, including circles far larger than the buffer.
TEST(drcirc32, cut_circles_match_the_whole_circle) {
    std::mt19937 rng(99);
    std::uniform_int_distribution<int> centre(-40, 70), radius(0, 60);
    for (int n = 0; n < 200; ++n) {
        const int x = centre(rng), y = centre(rng), r = radius(rng);
        canvas big(300, 300);
        drcirc32(&big.spr, x + 120, y + 120, r, gclwhite);
        pixel_set expected;
        for (auto [px, py] : big.set_pixels())
            if (px - 120 > 0 && px - 120 < 30 && py - 120 > 0 && py - 120 < 25)
                expected.insert({px - 120, py - 120});
        canvas small(30, 25);
        drcirc32(&small.spr, x, y, r, gclwhite);
        EXPECT_EQ(small.set_pixels(), expected) << x << "," << y << " r " << r;
    }
    canvas inside(30, 25);
    drcirc32(&inside.spr, 15, 12, 1000000000, gclwhite);
    EXPECT_TRUE(inside.set_pixels().empty());
}

TEST(putsprt32, clips_and_skips_transparent_pixels) {
    canvas src(10, 10);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            src.pix[std::size_t(y) * 10 + x] = tcrgba(std::uint8_t(x), std::uint8_t(y), 0, 255);
    src.pix[std::size_t(7) * 10 + 7] = gclaz;
    src.pix[std::size_t(8) * 10 + 8] = gclblack;
    canvas dst(20, 20);
    dst.pix[std::size_t(2) * 20 + 2] = gclred;
    putsprt32(&dst.spr, &src.spr, -5, -5);
    pixel_set expected = box(0, 0, 4, 4);
    EXPECT_EQ(dst.set_pixels(), expected);
    EXPECT_EQ(crgba_value(dst.at(0, 0)), crgba_value(tcrgba(5, 5, 0, 255)));
    EXPECT_EQ(crgba_value(dst.at(2, 2)), crgba_value(gclred)); // transparent source pixel
    EXPECT_EQ(crgba_value(dst.at(3, 3)), crgba_value(gclblack));

    canvas right(20, 20);
    putsprt32(&right.spr, &src.spr, 15, 12);
    EXPECT_EQ(right.set_pixels(), box(15, 12, 19, 19));
    EXPECT_EQ(crgba_value(right.at(19, 19)), crgba_value(tcrgba(4, 7, 0, 255)));

    canvas none(20, 20);
    putsprt32(&none.spr, &src.spr, -10, 3); // x = -width: empty copy
    putsprt32(&none.spr, &src.spr, 20, 3);
    src.spr.loaded = false;
    putsprt32(&none.spr, &src.spr, 0, 0);
    putsprt32(&none.spr, nullptr, 0, 0);
    EXPECT_TRUE(none.set_pixels().empty());
}

TEST(calc_border, copy_geometry) {
    canvas src(10, 10), dst(20, 20);
    std::uint8_t *s = nullptr, *d = nullptr;
    std::int32_t w = 0, h = 0, dr = 0, sr = 0, cr = 0;
    ASSERT_TRUE(calc_border(&dst.spr, &src.spr, -3, 15, 4, 4, s, d, w, h, dr, sr, cr));
    EXPECT_EQ(w, 7);
    EXPECT_EQ(h, 5);
    EXPECT_EQ(dr, 80);
    EXPECT_EQ(sr, 40);
    EXPECT_EQ(cr, 28);
    EXPECT_EQ(s, reinterpret_cast<std::uint8_t*>(src.pix.data()) + 12);
    EXPECT_EQ(d, reinterpret_cast<std::uint8_t*>(dst.pix.data()) + 4 * 15 * 20);
    EXPECT_TRUE(calc_border(&dst.spr, &src.spr, -10, 0, 4, 4, s, d, w, h, dr, sr, cr));
    EXPECT_EQ(w, 0);
    EXPECT_FALSE(calc_border(&dst.spr, &src.spr, -11, 0, 4, 4, s, d, w, h, dr, sr, cr));
    EXPECT_FALSE(calc_border(&dst.spr, &src.spr, 0, 20, 4, 4, s, d, w, h, dr, sr, cr));
    EXPECT_FALSE(calc_border(&dst.spr, &src.spr, 0, -11, 4, 4, s, d, w, h, dr, sr, cr));
}

// Buffers without pixels or without size are left alone: a sentinel pixel behind a
// zero-sized buffer is never written.
TEST(primitives, empty_destinations_are_ignored) {
    crgba sentinel = gclaz;
    for (int w : {0, 3}) {
        typspr empty{};
        empty.pixels = w == 0 ? &sentinel : nullptr;
        empty.width = w;
        empty.height = w == 0 ? 5 : 3;
        drline32(&empty, 0, 0, 5, 5, gclwhite);
        drfrect32(&empty, 0, 0, 5, 5, gclwhite);
        drrect32(&empty, 0, 0, 5, 5, gclwhite);
        drcirc32(&empty, 1, 1, 1, gclwhite);
    }
    drline32(nullptr, 0, 0, 5, 5, gclwhite);
    drfrect32(nullptr, 0, 0, 5, 5, gclwhite);
    drrect32(nullptr, 0, 0, 5, 5, gclwhite);
    drcirc32(nullptr, 2, 2, 2, gclwhite);
    EXPECT_EQ(crgba_value(sentinel), 0u);
}

namespace {

// The plain midpoint walk over the whole circle, each point set only strictly inside the
// left and top edges: what drcirc32 must reproduce.
pixel_set walked_circle(int w, int h, std::int64_t cx, std::int64_t cy, std::int64_t r) {
    pixel_set s;
    auto plot = [&](std::int64_t px, std::int64_t py) {
        if (px > 0 && px < w && py > 0 && py < h) s.insert({int(px), int(py)});
    };
    std::int64_t i = 0, j = r, d = 3 - 2 * r;
    while (j >= i) {
        plot(cx + i, cy + j), plot(cx + i, cy - j), plot(cx - i, cy + j), plot(cx - i, cy - j);
        plot(cx + j, cy + i), plot(cx + j, cy - i), plot(cx - j, cy + i), plot(cx - j, cy - i);
        if (d < 0) {
            d += 4 * i + 6;
        } else {
            d += 4 * (i - j) + 10;
            --j;
        }
        ++i;
    }
    return s;
}

// The walk's j at step i (r >= 1) found by bisection: the largest j with i^2 + j(j - 1) < r^2.
std::int64_t step_j(std::int64_t r, std::int64_t i) {
    std::int64_t lo = 1, hi = r;
    while (lo < hi) {
        const std::int64_t mid = lo + (hi - lo + 1) / 2;
        if (i * i + mid * (mid - 1) < r * r)
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

// The walk's last step (r >= 1) by bisection: the largest i with i(2i - 1) < r^2.
std::int64_t last_step(std::int64_t r) {
    std::int64_t lo = 0, hi = r;
    while (lo < hi) {
        const std::int64_t mid = lo + (hi - lo + 1) / 2;
        if (mid * (2 * mid - 1) < r * r)
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

// The walk's points tested pixel by pixel through the step formulas above, for radii too
// large to walk whole: offset (u, v) is plotted when one of |u|, |v| is a step i and the
// other is the walk's j there.
pixel_set circle_by_pixel(int w, int h, std::int64_t cx, std::int64_t cy, std::int64_t r) {
    pixel_set s;
    const std::int64_t last = last_step(r);
    for (int py = 1; py < h; ++py)
        for (int px = 1; px < w; ++px) {
            const std::int64_t a = std::abs(px - cx), b = std::abs(py - cy);
            if ((a <= last && b == step_j(r, a)) || (b <= last && a == step_j(r, b)))
                s.insert({px, py});
        }
    return s;
}

pixel_set expected_circle(int w, int h, std::int64_t cx, std::int64_t cy, std::int64_t r) {
    return r <= 20000000 ? walked_circle(w, h, cx, cy, r) : circle_by_pixel(w, h, cx, cy, r);
}

pixel_set drawn_circle(int w, int h, std::int32_t cx, std::int32_t cy, std::int32_t r) {
    canvas cv(w, h);
    drcirc32(&cv.spr, cx, cy, r, gclwhite);
    return cv.set_pixels();
}

} // namespace

// The step formulas behind circle_by_pixel give the walk's j at every step and its last
// step, and so the same pixels as the walk, for every radius up to 1000 and a few larger.
TEST(drcirc32, step_formulas_follow_the_walk) {
    std::vector<std::int64_t> radii;
    for (std::int64_t r = 1; r <= 1000; ++r) radii.push_back(r);
    for (std::int64_t r : {65535, 100000, 1234567}) radii.push_back(r);
    for (std::int64_t r : radii) {
        std::int64_t i = 0, j = r, d = 3 - 2 * r;
        bool same = true;
        while (j >= i) {
            same = same && j == step_j(r, i);
            if (d < 0) {
                d += 4 * i + 6;
            } else {
                d += 4 * (i - j) + 10;
                --j;
            }
            ++i;
        }
        EXPECT_TRUE(same) << "r " << r;
        EXPECT_EQ(i - 1, last_step(r)) << "r " << r;
    }
    for (std::int64_t r : {3, 40, 1000}) {
        const std::int64_t c = r / 2 + 5;
        EXPECT_EQ(circle_by_pixel(3 * int(r), 3 * int(r), c, c + 1, r),
                  walked_circle(3 * int(r), 3 * int(r), c, c + 1, r))
            << "r " << r;
    }
}

// Random circles on a 37 x 23 buffer equal the plain walk pixel for pixel: radii from 0 to
// 10^5, outlines steered through or near the buffer from centres far inside and outside.
TEST(drcirc32, random_circles_match_the_plain_walk) {
    std::mt19937 rng(2024);
    std::uniform_int_distribution<int> small_r(0, 200), large_r(0, 100000), near(-6, 42),
        far(-300000, 300000);
    std::uniform_real_distribution<double> angle(0.0, 6.283185307179586);
    int crossing = 0;
    for (int n = 0; n < 600; ++n) {
        const int r = n % 2 == 0 ? small_r(rng) : large_r(rng);
        int cx = 0, cy = 0;
        if (n % 5 == 4) {
            cx = far(rng), cy = far(rng);
        } else {
            const double a = angle(rng);
            cx = near(rng) - int(std::lround(r * std::cos(a)));
            cy = near(rng) - int(std::lround(r * std::sin(a)));
        }
        const pixel_set want = walked_circle(37, 23, cx, cy, r);
        if (!want.empty()) ++crossing;
        EXPECT_EQ(drawn_circle(37, 23, cx, cy, r), want) << cx << "," << cy << " r " << r;
    }
    EXPECT_GT(crossing, 300);
}

struct circle_case {
    std::int32_t cx, cy, r;
    bool visible; // whether any pixel is set
};

// Edge cases on a 37 x 23 buffer (settable pixels x 1 to 36, y 1 to 22): tiny radii,
// outlines tangent to each edge from either side, outlines just crossing a corner, and the
// largest radius crossing the buffer at an edge, a corner and the 45 degree points.
TEST(drcirc32, edge_cases_match_the_plain_walk) {
    constexpr std::int32_t big = 2147483647;
    const std::int32_t diag = 1518500249; // about big / sqrt(2)
    const std::vector<circle_case> cases = {
        {5, 5, 0, true},
        {0, 5, 0, false},
        {5, 0, 0, false},
        {36, 22, 0, true},
        {1, 1, 1, true},
        {0, 0, 1, false},
        {0, 0, 2, true},
        {36, 22, 2, true},
        {37, 23, 2, true},
        {-1, 11, 2, true},
        // Tangent from outside: the nearest point lies on the first or last settable pixel,
        // or one pixel beyond it.
        {1 - 5, 11, 5, true},
        {0 - 5, 11, 5, false},
        {36 + 5, 11, 5, true},
        {37 + 5, 11, 5, false},
        {18, 1 - 5, 5, true},
        {18, 0 - 5, 5, false},
        {18, 22 + 5, 5, true},
        {18, 23 + 5, 5, false},
        {1 - 1000, 11, 1000, true},
        {0 - 1000, 11, 1000, false},
        {36 + 1000, 11, 1000, true},
        {37 + 1000, 11, 1000, false},
        {18, 1 - 1000000, 1000000, true},
        {18, 0 - 1000000, 1000000, false},
        {18, 22 + 1000000, 1000000, true},
        {18, 23 + 1000000, 1000000, false},
        // Tangent from inside: a huge circle whose extreme point touches an edge.
        {1 + 1000000, 11, 1000000, true},
        {0 + 1000000, 11, 1000000, false},
        {36 - 1000000, 11, 1000000, true},
        {37 - 1000000, 11, 1000000, false},
        {18, 1 + 1000, 1000, true},
        {18, 0 + 1000, 1000, false},
        {18, 22 - 1000, 1000, true},
        {18, 23 - 1000, 1000, false},
        // Outlines passing by the corners (1, 1) and (36, 22), outside and just through
        // them: the distance from (-30, -40) to (1, 1) is 51.4, from (-3000, -4000) 5001.4,
        // and (36, 22) is 5000 from (3036, 4022) and from (-2964, -3978).
        {-30, -40, 50, false},
        {-30, -40, 51, false},
        {-30, -40, 52, true},
        {-30, -40, 53, true},
        {-3000, -4000, 5001, false},
        {-3000, -4000, 5002, true},
        {-3000, -4000, 5003, true},
        {36 + 3000, 22 + 4000, 4999, false},
        {36 + 3000, 22 + 4000, 5000, true},
        {36 + 3000, 22 + 4000, 5001, true},
        {36 - 3000, 22 - 4000, 4999, true},
        {36 - 3000, 22 - 4000, 5000, true},
        {36 - 3000, 22 - 4000, 5001, false},
        // Radii where i(2i - 1) = r^2 at i = 25, 841, 28561 and 970225: the walk stops just
        // before that step; its 45 degree points are in the buffer.
        {18 - 25, 11 - 25, 35, true},
        {18 - 841, 11 - 841, 1189, true},
        {18 + 28561, 11 - 28561, 40391, true},
        {18 - 970225, 11 + 970225, 1372105, true},
        // Radii where i^2 + j(j - 1) + 1 = r^2 (r 67, i 36, j 57 and r 100294, i 35877,
        // j 93658): the last step at which the walk's j is still j lands on the top row or
        // the left column.
        {18 - 36, 1 - 57, 67, true},
        {1 - 57, 11 - 36, 67, true},
        {18 - 35877, 1 - 93658, 100294, true},
        {1 - 93658, 11 - 35877, 100294, true},
        // The largest radius: at the bottom, left, right and top of the circle, at its 45
        // degree points, and around a corner.
        {18, 11 - big, big, true},
        {18, 1 - big, big, true},
        {18, 0 - big, big, false},
        {20 - big, 7, big, true},
        {36 - big, 22, big, true},
        {37 - big, 7, big, false},
        {3 - diag, 4 - diag, big, true},
        {30 + diag, 20 - diag, big, true},
        {1 - diag, 22 + diag, big, true},
        {-diag, -diag, big, false},
        {1 - diag - 40, 1 - diag - 40, big, false},
        {30 + diag, 18 + diag, big, true},
        {36 + diag, 22 + diag, big, true},
        {37 + diag, 23 + diag, big, false},
    };
    for (const circle_case& c : cases) {
        const pixel_set want = expected_circle(37, 23, c.cx, c.cy, c.r);
        EXPECT_EQ(!want.empty(), c.visible) << c.cx << "," << c.cy << " r " << c.r;
        EXPECT_EQ(drawn_circle(37, 23, c.cx, c.cy, c.r), want)
            << c.cx << "," << c.cy << " r " << c.r;
    }
}

// Planet-sized circles crossing a wide buffer at random slants equal the plain walk.
TEST(drcirc32, planet_circles_match_the_plain_walk) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> angle(0.0, 6.283185307179586);
    for (int n = 0; n < 6; ++n) {
        const std::int64_t r = n < 3 ? 3000000 : 10000000;
        const double a = angle(rng);
        const int cx = 200 - int(std::lround(double(r) * std::cos(a)));
        const int cy = 60 - int(std::lround(double(r) * std::sin(a)));
        const pixel_set want = walked_circle(400, 120, cx, cy, r);
        EXPECT_FALSE(want.empty());
        EXPECT_EQ(drawn_circle(400, 120, cx, cy, std::int32_t(r)), want)
            << cx << "," << cy << " r " << r;
    }
}
