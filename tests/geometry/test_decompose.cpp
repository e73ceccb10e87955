// The convex decomposition gives exactly the pieces of its first, plainly cubic version
// (kept below as the reference): the same count, the same points in the same order, the same
// entries cleared, for random outlines of many shapes (stars, spirals, repeated and collinear
// points, both orientations, non-finite coordinates) and every piece size the builder can use.
#include "geometry/polytool.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <random>
#include <utility>
#include <vector>

namespace old_polytool {

// Gives 0 for fewer than three points, -1 when the triangulation finds no ear, and otherwise the
// number of pieces stored at the front of the array.
int32_t decomposeconvex_v0(const aomvec2& outline, apolygon_rec& pieces, int32_t maxv);
int32_t triangulatepolygon_v0(const aomvec2& outline, apolygon_rec& triangles);
int32_t polygonizetriangles_v0(const apolygon_rec& triangles, int32_t count, apolygon_rec& pieces,
                               int32_t maxv);
bool isear_v0(int32_t i, const aomvec2& outline);
void setpoints_v0(aomvec2& triangle, float x1, float y1, float x2, float y2, float x3, float y3);
bool isinside_v0(const aomvec2& triangle, float x, float y);
void poly_add_v0(aomvec2& result, const aomvec2& outline, const aomvec2& triangle);
bool poly_isconvex_v0(const aomvec2& outline);
float poly_getarea_v0(const aomvec2& outline);
bool poly_isccw_v0(const aomvec2& outline);
void poly_copy_v0(aomvec2& dest, const aomvec2& source);

namespace {

float cross(mvec2 a, mvec2 b) { return a.x * b.y - a.y * b.x; }
float dot(mvec2 a, mvec2 b) { return a.x * b.x + a.y * b.y; }
bool same_point(mvec2 a, mvec2 b) { return a.x == b.x && a.y == b.y; }

// Index before / after i on a closed outline of n points.
int32_t prev_index(int32_t i, int32_t n) { return i == 0 ? n - 1 : i - 1; }
// Both neighbour helpers need 0 <= i < n; on four points, 3 is followed by 0 and 0 is preceded by
// 3.
int32_t next_index(int32_t i, int32_t n) { return i == n - 1 ? 0 : i + 1; }

// Clamps before casting, because a larger size would not fit the signed index type used by the
// loops.
int32_t point_count(const aomvec2& outline) {
    constexpr std::size_t most = static_cast<std::size_t>(std::numeric_limits<int32_t>::max());
    return outline.size() > most ? std::numeric_limits<int32_t>::max()
                                 : static_cast<int32_t>(outline.size());
}

// The points pass through setpoints_v0, so the result is counter-clockwise whenever its area is
// not zero. The argument order still decides which point comes first, and that carries through to
// the point order of the pieces.
aomvec2 make_triangle(mvec2 a, mvec2 b, mvec2 c) {
    aomvec2 t;
    setpoints_v0(t, a.x, a.y, b.x, b.y, c.x, c.y);
    return t;
}

// A triangle with two equal points, or one that does not have three points.
bool is_degenerate(const aomvec2& t) {
    if (t.size() < 3) return true;
    return same_point(t[0], t[1]) || same_point(t[1], t[2]) || same_point(t[0], t[2]);
}

// Takes the lowest ear index. With several ears to choose from, another choice would cut different
// triangles, and the exact comparison in the tests would fail.
int32_t first_ear(const aomvec2& pin) {
    const int32_t n = point_count(pin);
    for (int32_t k = 0; k < n; ++k) {
        if (isear_v0(k, pin)) return k;
    }
    return -1;
}

// Index of the triangle point equal to p: 0, 1 or 2, or -1.
int32_t triangle_point_index(const aomvec2& t, mvec2 p) {
    // Reads three points without a size check; poly_add_v0 calls it only after making that check.
    // The comparison is exact, so a NaN coordinate matches nothing, and with repeated triangle
    // points the lowest index wins.
    for (int32_t h = 0; h < 3; ++h) {
        if (same_point(p, t[static_cast<std::size_t>(h)])) return h;
    }
    return -1;
}

// Grows piece by gluing on uncovered triangles in index order while it stays convex and
// within maxv points.
void grow_piece(aomvec2& piece, const apolygon_rec& triangles, int32_t count,
                std::vector<bool>& covered, int32_t maxv) {
    aomvec2 candidate;
    // This is a single pass: a triangle refused here is not tried again for this piece, even if a
    // later glue would have made it fit. It stays uncovered and can start or join a later piece.
    for (int32_t k = 0; k < count; ++k) {
        const std::size_t ks = static_cast<std::size_t>(k);
        if (covered[ks]) continue;
        poly_add_v0(candidate, piece, triangles[ks]);
        // An empty candidate is how poly_add_v0 reports that the two do not share two points.
        if (candidate.empty()) continue;
        // A negative limit is raised to 0 before the unsigned conversion; -5 would otherwise
        // become a huge number and lift the limit altogether.
        if (candidate.size() > static_cast<std::size_t>(maxv < 0 ? 0 : maxv)) continue;
        if (!poly_isconvex_v0(candidate)) continue;
        piece = candidate;
        covered[ks] = true;
    }
}

} // namespace

// Brings the outline to clockwise order, cuts it into triangles, then merges those into convex
// pieces. The caller's outline is only read; a reversal happens on a local copy.
int32_t decomposeconvex_v0(const aomvec2& outline, apolygon_rec& pieces, int32_t maxv) {
    if (outline.size() < 3) return 0;
    aomvec2 reversed;
    const aomvec2* work = &outline;
    // Ear clipping takes a left turn as a reflex corner, so a counter-clockwise outline has to be
    // reversed first. An outline of zero area is not counter-clockwise and keeps its order.
    if (poly_isccw_v0(outline)) {
        poly_copy_v0(reversed, outline);
        reverse_poly(reversed);
        work = &reversed;
    }
    apolygon_rec triangles;
    const int32_t n = triangulatepolygon_v0(*work, triangles);
    // A failed triangulation reports 0, which becomes -1 here so that it differs from the 0 for
    // too few points. The pieces array has not been touched at this point.
    if (n <= 0) return -1;
    return polygonizetriangles_v0(triangles, n, pieces, maxv);
}

// Ear clipping: cut off the first ear, remove its vertex, and repeat until three points are left.
// n points give n - 2 triangles. Each search may test every vertex against every point and runs
// once per removed vertex, hence the cubic cost.
int32_t triangulatepolygon_v0(const aomvec2& outline, apolygon_rec& triangles) {
    if (outline.size() < 3) return 0;
    if (outline.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) return 0;
    aomvec2 pin = outline;
    // Triangles collect here and reach the output only at the end, so a failure halfway leaves the
    // caller's array as it was.
    apolygon_rec buffer;
    buffer.reserve(pin.size() - 2);
    while (pin.size() > 3) {
        const int32_t n = point_count(pin);
        const int32_t ear = first_ear(pin);
        // Without an ear the outline could not shrink and the loop would not end.
        if (ear < 0) return 0;
        const std::size_t under = static_cast<std::size_t>(prev_index(ear, n));
        const std::size_t over = static_cast<std::size_t>(next_index(ear, n));
        const std::size_t e = static_cast<std::size_t>(ear);
        buffer.push_back(make_triangle(pin[e], pin[over], pin[under]));
        // Erasing shifts the later points down, so the triangle has to be built from the old
        // indices first.
        pin.erase(pin.begin() + static_cast<std::ptrdiff_t>(e));
    }
    // The last three points are taken without an ear test. The order 1, 2, 0 is the ear order
    // (vertex, next, previous) for vertex 1, so (0,0)(1,0)(0,1) is stored as (1,0)(0,1)(0,0).
    buffer.push_back(make_triangle(pin[1], pin[2], pin[0]));
    // The array only grows; a longer one keeps its length and its old entries past the returned
    // count.
    if (triangles.size() < buffer.size()) triangles.resize(buffer.size());
    for (std::size_t i = 0; i < buffer.size(); ++i) triangles[i] = buffer[i];
    return static_cast<int32_t>(buffer.size());
}

// Greedy merge: the first uncovered triangle seeds a piece, grow_piece extends it, and this
// repeats until all triangles are covered. Each round covers at least its seed, so the loop ends
// after at most count rounds.
int32_t polygonizetriangles_v0(const apolygon_rec& triangles, int32_t count, apolygon_rec& pieces,
                               int32_t maxv) {
    // Returns before pieces is touched.
    if (triangles.empty()) return 0;
    if (count < 0) count = 0;
    if (static_cast<std::size_t>(count) > triangles.size()) {
        count = static_cast<int32_t>(triangles.size()); // never read past the array
    }
    std::vector<bool> covered(static_cast<std::size_t>(count), false);
    // Marking degenerate triangles as covered keeps them from seeding a piece or being glued on.
    // Only equal points count; three distinct collinear points still pass and can become a
    // zero-area piece.
    for (std::size_t i = 0; i < covered.size(); ++i) covered[i] = is_degenerate(triangles[i]);
    int32_t stored = 0;
    // Starts at 0 whatever the incoming array length, so the first stored piece resizes the array
    // to 5 even if it held 7 entries.
    int32_t capacity = 0;
    for (;;) {
        int32_t cur = -1;
        for (int32_t i = 0; i < count && cur < 0; ++i) {
            if (!covered[static_cast<std::size_t>(i)]) cur = i;
        }
        if (cur < 0) break;
        // The seed is checked against neither maxv nor convexity, so a limit below 3 still gives
        // pieces of three points.
        aomvec2 piece = triangles[static_cast<std::size_t>(cur)];
        covered[static_cast<std::size_t>(cur)] = true;
        grow_piece(piece, triangles, count, covered, maxv);
        ++stored;
        // The array grows in steps of five: 1 to 5 pieces give length 5, and the sixth makes it
        // 10.
        if (stored > capacity) {
            capacity += 5;
            pieces.resize(static_cast<std::size_t>(capacity));
        }
        pieces[static_cast<std::size_t>(stored - 1)] = piece;
    }
    // Entries past the result are left empty rather than holding older outlines.
    for (std::size_t i = static_cast<std::size_t>(stored); i < pieces.size() && stored > 0; ++i) {
        // Runs only when something was stored; with no pieces the array keeps its old contents and
        // length.
        pieces[i].clear();
    }
    return stored;
}

// A vertex is an ear when its corner does not turn left and no other outline point lies strictly
// inside the triangle it forms with its neighbours. The outline is expected to be clockwise.
bool isear_v0(int32_t i, const aomvec2& outline) {
    const int32_t n = point_count(outline);
    if (i >= n || i < 0 || n < 3) return false;
    const std::size_t lower = static_cast<std::size_t>(prev_index(i, n));
    const std::size_t upper = static_cast<std::size_t>(next_index(i, n));
    const std::size_t is = static_cast<std::size_t>(i);
    const mvec2 d0 = subv(outline[is], outline[lower]);
    const mvec2 d1 = subv(outline[upper], outline[is]);
    // A zero cross product passes, so a vertex on a straight run can be cut as a flat ear. A NaN
    // product passes too, because the comparison is false.
    if (cross(d0, d1) > 0) return false; // reflex vertex of a clockwise outline
    const aomvec2 triangle = make_triangle(outline[is], outline[upper], outline[lower]);
    for (std::size_t j = 0; j < outline.size(); ++j) {
        // The corners are skipped by index. A repeated point equal to a corner is still tested,
        // but isinside_v0 puts it outside, so duplicates do not block an ear.
        if (j == is || j == lower || j == upper) continue;
        if (isinside_v0(triangle, outline[j].x, outline[j].y)) return false;
    }
    return true;
}

void setpoints_v0(aomvec2& triangle, float x1, float y1, float x2, float y2, float x3, float y3) {
    // Twice the signed area, positive for counter-clockwise order. For (0,0), (0,1), (1,0) it is 0
    // - 1 = -1, so the last two points are swapped and the triangle is stored as (0,0)(1,0)(0,1).
    const float c = (x2 - x1) * (y3 - y1) - (x3 - x1) * (y2 - y1);
    triangle.resize(3);
    triangle[0] = mvec2{x1, y1};
    // Zero and NaN fall into the other branch, so a flat triangle is stored with its last two
    // points swapped.
    if (c > 0) {
        triangle[1] = mvec2{x2, y2};
        triangle[2] = mvec2{x3, y3};
    } else {
        triangle[1] = mvec2{x3, y3};
        triangle[2] = mvec2{x2, y2};
    }
}

// Rejects by bounding box first, then solves for the weights u and v of the two edges leaving t0.
bool isinside_v0(const aomvec2& triangle, float x, float y) {
    if (triangle.size() < 3) return false;
    const mvec2 t0 = triangle[0];
    const mvec2 t1 = triangle[1];
    const mvec2 t2 = triangle[2];
    if (x < t0.x && x < t1.x && x < t2.x) return false;
    if (x > t0.x && x > t1.x && x > t2.x) return false;
    if (y < t0.y && y < t1.y && y < t2.y) return false;
    if (y > t0.y && y > t1.y && y > t2.y) return false;
    const mvec2 e0 = subv(t2, t0);
    const mvec2 e1 = subv(t1, t0);
    const mvec2 e2 = subv(mvec2{x, y}, t0);
    const float d00 = dot(e0, e0);
    const float d11 = dot(e1, e1);
    const float d01 = dot(e0, e1);
    const float d02 = dot(e0, e2);
    const float d12 = dot(e1, e2);
    const float den = d00 * d11 - d01 * d01;
    // den is the square of twice the area. Below 0.001 the factor becomes 0, so u and v are 0 for
    // finite input and the point counts as outside; this also avoids a division by zero. Legs of
    // 0.17 give about 0.0008 and hold no point, while legs of 0.2 give 0.0016 and can.
    const float inv = std::fabs(den) < 0.001f ? 0.0f : 1.0f / den;
    const float u = (d11 * d02 - d01 * d12) * inv;
    const float v = (d00 * d12 - d01 * d02) * inv;
    // Strict comparisons leave points on the edges and corners outside, and a NaN weight gives
    // false.
    return u > 0 && v > 0 && u + v < 1;
}

// Finds two outline points that are also triangle points and inserts the remaining triangle point
// between them. The result is empty when fewer than two match.
void poly_add_v0(aomvec2& result, const aomvec2& outline, const aomvec2& triangle) {
    const int32_t n = point_count(outline);
    // The indices with _p refer to the outline and those with _t to the triangle; -1 means not
    // found.
    int32_t first_p = -1, first_t = -1, second_p = -1, second_t = -1;
    if (triangle.size() >= 3) {
        for (int32_t i = 0; i < n; ++i) {
            const int32_t h = triangle_point_index(triangle, outline[static_cast<std::size_t>(i)]);
            if (h < 0) continue;
            if (first_p < 0) {
                first_p = i;
                first_t = h;
            } else {
                // A third match overwrites the second, so the last one found counts.
                second_p = i;
                second_t = h;
            }
        }
    }
    // The tip goes in after first_p. For the closing edge that has to be the last point, not point
    // 0, so the two indices change places.
    if (first_p == 0 && second_p == n - 1) { // the shared edge wraps around
        first_p = n - 1;
        second_p = 0;
    }
    if (second_p < 0) {
        result.clear();
        return;
    }
    // Picks the triangle index that is in neither match: matches 2 and 1 leave 0, matches 0 and 2
    // leave 1.
    int32_t tip = 2;
    if (first_t != 0 && second_t != 0)
        tip = 0;
    else if (first_t != 1 && second_t != 1)
        tip = 1;
    // Built separately because result may be the same object as outline, which is still being read
    // below.
    aomvec2 glued;
    glued.reserve(outline.size() + 1);
    glued.insert(glued.end(), outline.begin(), outline.begin() + first_p + 1);
    glued.push_back(triangle[static_cast<std::size_t>(tip)]);
    glued.insert(glued.end(), outline.begin() + first_p + 1, outline.end());
    result = std::move(glued);
}

// Convex here means that the turns at all points have the same sign. A zero turn counts as not
// positive, so a collinear point breaks a counter-clockwise outline but not a clockwise one. An
// empty outline passes.
bool poly_isconvex_v0(const aomvec2& outline) {
    const int32_t n = point_count(outline);
    bool first = true;
    bool sign = false;
    for (int32_t k = 0; k < n; ++k) {
        const mvec2 p = outline[static_cast<std::size_t>(k)];
        const mvec2 e1 = subv(p, outline[static_cast<std::size_t>(prev_index(k, n))]);
        const mvec2 e2 = subv(outline[static_cast<std::size_t>(next_index(k, n))], p);
        const bool g = cross(e1, e2) > 0;
        if (first)
            sign = g;
        else if (g != sign)
            return false;
        first = false;
    }
    return true;
}

float poly_getarea_v0(const aomvec2& outline) {
    const std::size_t n = outline.size();
    if (n == 0) return 0.0f;
    // The sum starts with the closing edge. Float addition depends on order, so rearranging the
    // terms could flip the sign of a nearly zero area and with it the orientation.
    float area = cross(outline[n - 1], outline[0]);
    for (std::size_t i = 0; i + 1 < n; ++i) area += cross(outline[i], outline[i + 1]);
    return area * 0.5f;
}

bool poly_isccw_v0(const aomvec2& outline) { return poly_getarea_v0(outline) > 0; }

void poly_copy_v0(aomvec2& dest, const aomvec2& source) {
    // Assigning a container from its own iterators is not allowed, so copying onto itself is
    // skipped.
    if (&dest != &source) dest.assign(source.begin(), source.end());
}

} // namespace old_polytool

namespace {

// Compares bit patterns rather than values: identical NaNs count as equal, which == would deny,
// and 0.0 differs from -0.0.
bool same_outline(const aomvec2& a, const aomvec2& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::bit_cast<uint32_t>(a[i].x) != std::bit_cast<uint32_t>(b[i].x)) return false;
        if (std::bit_cast<uint32_t>(a[i].y) != std::bit_cast<uint32_t>(b[i].y)) return false;
    }
    return true;
}

// The array lengths must match as well, so the growth steps and the cleared tail are compared
// along with the pieces.
bool same_pieces(const apolygon_rec& a, const apolygon_rec& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!same_outline(a[i], b[i])) return false;
    return true;
}

// Random outlines of assorted kinds, on a coarse grid now and then so that points repeat
// and fall on lines.
aomvec2 random_outline(std::mt19937& gen, int kind) {
    std::uniform_int_distribution<int> count(3, 40);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const int n = count(gen);
    aomvec2 out;
    for (int i = 0; i < n; ++i) {
        const float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(n);
        float r = 1.0f;
        // The kind is tested with several moduli, so the variations combine: kind 47 gets notched
        // radii (47 % 7 = 5), then has its points replaced by random ones (47 % 5 = 2), and is
        // reversed because it is odd.
        switch (kind % 7) {
        case 0:
            r = (i % 2) ? 0.4f : 1.0f;
            break; // star
        case 1:
            r = 0.3f + unit(gen);
            break; // random radial
        case 2:
            r = 0.2f + 0.05f * static_cast<float>(i);
            break; // spiral-like
        case 3:
            r = 1.0f;
            break; // convex
        case 4:
            r = std::round((0.3f + unit(gen)) * 4.0f) / 4.0f;
            break; // coarse radii
        case 5:
            r = 0.02f + unit(gen) * unit(gen); // deep random notches
            break;
        default:
            r = (i % 3 == 0) ? 0.1f : 1.0f;
            break;
        }
        mvec2 p{r * std::cos(a), r * std::sin(a)};
        if (kind % 7 == 4) p = mvec2{std::round(p.x * 4.0f) / 4.0f, std::round(p.y * 4.0f) / 4.0f};
        out.push_back(p);
    }
    if (kind % 5 == 2) { // any points at all: self-crossing outlines too
        for (mvec2& p : out) p = mvec2{unit(gen), unit(gen)};
    }
    // The size condition keeps indices 1 to 4 valid for this and the next change.
    if (kind % 7 == 3 && n > 4) out[2] = out[1]; // repeated point
    if (kind % 11 == 5 && n > 4)
        out[3] = mvec2{(out[2].x + out[4].x) / 2, (out[2].y + out[4].y) / 2};
    if (kind % 2) std::reverse(out.begin(), out.end()); // both orientations
    // Set after the reversal, so the non-finite value stays at a known index.
    if (kind == 97) out[0].x = std::numeric_limits<float>::quiet_NaN();
    if (kind == 98) out[1].y = std::numeric_limits<float>::infinity();
    return out;
}

TEST(decompose, PiecesEqualThoseOfThePlainVersion) {
    std::mt19937 gen(424242);
    int nonempty = 0;
    // The caller takes kind % 100, so each kind comes up 30 times, each time with fresh random
    // draws.
    for (int kind = 0; kind < 3000; ++kind) {
        const aomvec2 outline = random_outline(gen, kind % 100);
        for (int32_t maxv : {3, 4, 6, 8}) {
            // Seven entries is not a multiple of five, so the comparison shows whether the array
            // was resized on success and left alone on failure.
            apolygon_rec fast(7, aomvec2{{9.0f, 9.0f}}); // stale entries to be cleared
            apolygon_rec plain = fast;
            const int32_t nf = decomposeconvex(outline, fast, maxv);
            const int32_t np = old_polytool::decomposeconvex_v0(outline, plain, maxv);
            ASSERT_EQ(nf, np) << "kind " << kind << " maxv " << maxv;
            ASSERT_TRUE(same_pieces(fast, plain)) << "kind " << kind << " maxv " << maxv;
            nonempty += nf > 0;
        }
        apolygon_rec tf;
        apolygon_rec tp;
        // This call skips the orientation step, so counter-clockwise outlines reach the ear search
        // as they are and the failing path is compared too.
        ASSERT_EQ(triangulatepolygon(outline, tf),
                  old_polytool::triangulatepolygon_v0(outline, tp));
        ASSERT_TRUE(same_pieces(tf, tp)) << "kind " << kind;
    }
    // There are 3000 * 4 = 12000 comparisons. Without this check the test could pass with both
    // versions merely failing alike.
    EXPECT_GT(nonempty, 8000);
}

TEST(decompose, LargeStarEqualsThePlainVersion) {
    aomvec2 star;
    for (int i = 0; i < 256; ++i) {
        const float a = 6.2831853f * static_cast<float>(i) / 256.0f;
        const float r = (i % 2) ? 0.5f : 1.0f;
        star.push_back(mvec2{r * std::cos(a), r * std::sin(a)});
    }
    apolygon_rec fast;
    apolygon_rec plain;
    ASSERT_EQ(decomposeconvex(star, fast, 8), old_polytool::decomposeconvex_v0(star, plain, 8));
    EXPECT_TRUE(same_pieces(fast, plain));
    // This is the array length, which grows in fives, not the exact piece count.
    EXPECT_GT(fast.size(), 100u);
}

TEST(decompose, GluingOntoItselfEqualsThePlainVersion) {
    const aomvec2 square{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const aomvec2 triangle{{1, 0}, {2, 0.5f}, {1, 1}};
    aomvec2 a = square;
    aomvec2 b = square;
    // Result and outline are the same object, so the outline must be read in full before it is
    // overwritten. The tip (2,0.5) goes between (1,0) and (1,1), giving five points.
    poly_add(a, a, triangle);
    old_polytool::poly_add_v0(b, b, triangle);
    EXPECT_TRUE(same_outline(a, b));
    EXPECT_EQ(a.size(), 5u);
}

} // namespace
