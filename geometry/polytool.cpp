// Ear-clipping triangulation and greedy convex merge. Every loop is bounded by the input
// sizes: triangulation removes one point per round or stops, and the merge covers at least
// one triangle per piece, so degenerate input (repeated or collinear points, NaN) ends.
#include "geometry/polytool.h"

#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>
#include <vector>

namespace {

float cross(mvec2 a, mvec2 b) { return a.x * b.y - a.y * b.x; }
float dot(mvec2 a, mvec2 b) { return a.x * b.x + a.y * b.y; }
bool same_point(mvec2 a, mvec2 b) { return a.x == b.x && a.y == b.y; }

// Index before / after i on a closed outline of n points.
int32_t prev_index(int32_t i, int32_t n) { return i == 0 ? n - 1 : i - 1; }
int32_t next_index(int32_t i, int32_t n) { return i == n - 1 ? 0 : i + 1; }

int32_t point_count(const aomvec2& outline) {
    constexpr std::size_t most = static_cast<std::size_t>(std::numeric_limits<int32_t>::max());
    return outline.size() > most ? std::numeric_limits<int32_t>::max()
                                 : static_cast<int32_t>(outline.size());
}

aomvec2 make_triangle(mvec2 a, mvec2 b, mvec2 c) {
    aomvec2 t;
    setpoints(t, a.x, a.y, b.x, b.y, c.x, c.y);
    return t;
}

// The three points setpoints would store, without a heap block.
struct tri3 {
    mvec2 p[3];
};

tri3 ordered_triangle(mvec2 a, mvec2 b, mvec2 c) {
    const float cr = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
    tri3 t{};
    t.p[0] = a;
    t.p[1] = cr > 0 ? b : c;
    t.p[2] = cr > 0 ? c : b;
    return t;
}

// isinside on three points.
bool inside3(mvec2 t0, mvec2 t1, mvec2 t2, float x, float y) {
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
    const float inv = std::fabs(den) < 0.001f ? 0.0f : 1.0f / den;
    const float u = (d11 * d02 - d01 * d12) * inv;
    const float v = (d00 * d12 - d01 * d02) * inv;
    return u > 0 && v > 0 && u + v < 1;
}

bool inside_tri(const tri3& t, mvec2 q) { return inside3(t.p[0], t.p[1], t.p[2], q.x, q.y); }

// Vertex i of a clockwise outline of n > 2 points is reflex (never an ear).
bool is_reflex(const aomvec2& outline, int32_t i, int32_t n) {
    const std::size_t lower = static_cast<std::size_t>(prev_index(i, n));
    const std::size_t upper = static_cast<std::size_t>(next_index(i, n));
    const std::size_t is = static_cast<std::size_t>(i);
    const mvec2 d0 = subv(outline[is], outline[lower]);
    const mvec2 d1 = subv(outline[upper], outline[is]);
    return cross(d0, d1) > 0;
}

// The triangle isear tests for vertex i.
tri3 ear_triangle(const aomvec2& outline, int32_t i, int32_t n) {
    return ordered_triangle(outline[static_cast<std::size_t>(i)],
                            outline[static_cast<std::size_t>(next_index(i, n))],
                            outline[static_cast<std::size_t>(prev_index(i, n))]);
}

// result = outline with the triangle glued on (poly_add); result must not be outline. Reuses
// result's storage.
void glue_triangle(aomvec2& result, const aomvec2& outline, const aomvec2& triangle);

// A triangle with two equal points, or one that does not have three points.
bool is_degenerate(const aomvec2& t) {
    if (t.size() < 3) return true;
    return same_point(t[0], t[1]) || same_point(t[1], t[2]) || same_point(t[0], t[2]);
}

// Index of the triangle point equal to p: 0, 1 or 2, or -1.
int32_t triangle_point_index(const aomvec2& t, mvec2 p) {
    for (int32_t h = 0; h < 3; ++h) {
        if (same_point(p, t[static_cast<std::size_t>(h)])) return h;
    }
    return -1;
}

// Grows piece by gluing on uncovered triangles in index order while it stays convex and
// within maxv points.
void grow_piece(aomvec2& piece, const apolygon_rec& triangles, int32_t count,
                std::vector<bool>& covered, int32_t maxv, aomvec2& candidate) {
    for (int32_t k = 0; k < count; ++k) {
        const std::size_t ks = static_cast<std::size_t>(k);
        if (covered[ks]) continue;
        glue_triangle(candidate, piece, triangles[ks]);
        if (candidate.empty()) continue;
        if (candidate.size() > static_cast<std::size_t>(maxv < 0 ? 0 : maxv)) continue;
        if (!poly_isconvex(candidate)) continue;
        std::swap(piece, candidate);
        covered[ks] = true;
    }
}

} // namespace

int32_t decomposeconvex(const aomvec2& outline, apolygon_rec& pieces, int32_t maxv) {
    if (outline.size() < 3) return 0;
    aomvec2 reversed;
    const aomvec2* work = &outline;
    if (poly_isccw(outline)) {
        poly_copy(reversed, outline);
        reverse_poly(reversed);
        work = &reversed;
    }
    apolygon_rec triangles;
    const int32_t n = triangulatepolygon(*work, triangles);
    if (n <= 0) return -1;
    return polygonizetriangles(triangles, n, pieces, maxv);
}

// Each round clips the first ear in index order, as a fresh scan would find it. Ear states
// are found when first needed and kept between rounds: clipping a point changes the
// triangles of its two neighbours only; every other ear stays an ear (one point fewer to lie
// inside it), and a vertex that was not one can only become one if the clipped point lay
// inside its triangle, so only those are tested again. The result is the same as rescanning,
// in quadratic rather than cubic time.
int32_t triangulatepolygon(const aomvec2& outline, apolygon_rec& triangles) {
    if (outline.size() < 3) return 0;
    if (outline.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) return 0;
    constexpr signed char unknown = -1;
    aomvec2 pin = outline;
    apolygon_rec buffer;
    buffer.reserve(pin.size() - 2);
    std::vector<signed char> ear(pin.size(), unknown);
    while (pin.size() > 3) {
        const int32_t n = point_count(pin);
        int32_t e = -1;
        for (int32_t k = 0; k < n && e < 0; ++k) {
            signed char& state = ear[static_cast<std::size_t>(k)];
            if (state == unknown) state = isear(k, pin) ? 1 : 0;
            if (state == 1) e = k;
        }
        if (e < 0) return 0;
        const std::size_t es = static_cast<std::size_t>(e);
        const std::size_t under = static_cast<std::size_t>(prev_index(e, n));
        const std::size_t over = static_cast<std::size_t>(next_index(e, n));
        buffer.push_back(make_triangle(pin[es], pin[over], pin[under]));
        const mvec2 clipped = pin[es];
        pin.erase(pin.begin() + static_cast<std::ptrdiff_t>(es));
        ear.erase(ear.begin() + static_cast<std::ptrdiff_t>(es));
        const int32_t m = n - 1;
        const int32_t left = e == 0 ? m - 1 : e - 1; // the neighbours, in the new numbering
        const int32_t right = e == m ? 0 : e;
        ear[static_cast<std::size_t>(left)] = unknown;
        ear[static_cast<std::size_t>(right)] = unknown;
        for (int32_t k = 0; k < m; ++k) {
            signed char& state = ear[static_cast<std::size_t>(k)];
            if (state == 0 && !is_reflex(pin, k, m) && inside_tri(ear_triangle(pin, k, m), clipped))
                state = unknown;
        }
    }
    buffer.push_back(make_triangle(pin[1], pin[2], pin[0]));
    if (triangles.size() < buffer.size()) triangles.resize(buffer.size());
    for (std::size_t i = 0; i < buffer.size(); ++i) triangles[i] = std::move(buffer[i]);
    return static_cast<int32_t>(buffer.size());
}

int32_t polygonizetriangles(const apolygon_rec& triangles, int32_t count, apolygon_rec& pieces,
                            int32_t maxv) {
    if (triangles.empty()) return 0;
    if (count < 0) count = 0;
    if (static_cast<std::size_t>(count) > triangles.size()) {
        count = static_cast<int32_t>(triangles.size()); // never read past the array
    }
    std::vector<bool> covered(static_cast<std::size_t>(count), false);
    for (std::size_t i = 0; i < covered.size(); ++i) covered[i] = is_degenerate(triangles[i]);
    int32_t stored = 0;
    int32_t capacity = 0;
    aomvec2 candidate;
    for (;;) {
        int32_t cur = -1;
        for (int32_t i = 0; i < count && cur < 0; ++i) {
            if (!covered[static_cast<std::size_t>(i)]) cur = i;
        }
        if (cur < 0) break;
        aomvec2 piece = triangles[static_cast<std::size_t>(cur)];
        covered[static_cast<std::size_t>(cur)] = true;
        grow_piece(piece, triangles, count, covered, maxv, candidate);
        ++stored;
        if (stored > capacity) {
            capacity += 5;
            pieces.resize(static_cast<std::size_t>(capacity));
        }
        pieces[static_cast<std::size_t>(stored - 1)] = std::move(piece);
    }
    // Entries past the result are left empty rather than holding older outlines.
    for (std::size_t i = static_cast<std::size_t>(stored); i < pieces.size() && stored > 0; ++i) {
        pieces[i].clear();
    }
    return stored;
}

bool isear(int32_t i, const aomvec2& outline) {
    const int32_t n = point_count(outline);
    if (i >= n || i < 0 || n < 3) return false;
    if (is_reflex(outline, i, n)) return false; // reflex vertex of a clockwise outline
    const std::size_t lower = static_cast<std::size_t>(prev_index(i, n));
    const std::size_t upper = static_cast<std::size_t>(next_index(i, n));
    const std::size_t is = static_cast<std::size_t>(i);
    const tri3 t = ear_triangle(outline, i, n);
    for (std::size_t j = 0; j < outline.size(); ++j) {
        if (j == is || j == lower || j == upper) continue;
        if (inside_tri(t, outline[j])) return false;
    }
    return true;
}

void setpoints(aomvec2& triangle, float x1, float y1, float x2, float y2, float x3, float y3) {
    const float c = (x2 - x1) * (y3 - y1) - (x3 - x1) * (y2 - y1);
    triangle.resize(3);
    triangle[0] = mvec2{x1, y1};
    if (c > 0) {
        triangle[1] = mvec2{x2, y2};
        triangle[2] = mvec2{x3, y3};
    } else {
        triangle[1] = mvec2{x3, y3};
        triangle[2] = mvec2{x2, y2};
    }
}

bool isinside(const aomvec2& triangle, float x, float y) {
    if (triangle.size() < 3) return false;
    return inside3(triangle[0], triangle[1], triangle[2], x, y);
}

void poly_add(aomvec2& result, const aomvec2& outline, const aomvec2& triangle) {
    if (&result != &outline) {
        glue_triangle(result, outline, triangle);
        return;
    }
    aomvec2 glued;
    glue_triangle(glued, outline, triangle);
    result = std::move(glued);
}

namespace {
void glue_triangle(aomvec2& result, const aomvec2& outline, const aomvec2& triangle) {
    const int32_t n = point_count(outline);
    int32_t first_p = -1, first_t = -1, second_p = -1, second_t = -1;
    if (triangle.size() >= 3) {
        for (int32_t i = 0; i < n; ++i) {
            const int32_t h = triangle_point_index(triangle, outline[static_cast<std::size_t>(i)]);
            if (h < 0) continue;
            if (first_p < 0) {
                first_p = i;
                first_t = h;
            } else {
                second_p = i;
                second_t = h;
            }
        }
    }
    if (first_p == 0 && second_p == n - 1) { // the shared edge wraps around
        first_p = n - 1;
        second_p = 0;
    }
    if (second_p < 0) {
        result.clear();
        return;
    }
    int32_t tip = 2;
    if (first_t != 0 && second_t != 0)
        tip = 0;
    else if (first_t != 1 && second_t != 1)
        tip = 1;
    result.assign(outline.begin(), outline.begin() + first_p + 1);
    result.push_back(triangle[static_cast<std::size_t>(tip)]);
    result.insert(result.end(), outline.begin() + first_p + 1, outline.end());
}
} // namespace

bool poly_isconvex(const aomvec2& outline) {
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

float poly_getarea(const aomvec2& outline) {
    const std::size_t n = outline.size();
    if (n == 0) return 0.0f;
    float area = cross(outline[n - 1], outline[0]);
    for (std::size_t i = 0; i + 1 < n; ++i) area += cross(outline[i], outline[i + 1]);
    return area * 0.5f;
}

bool poly_isccw(const aomvec2& outline) { return poly_getarea(outline) > 0; }

void poly_copy(aomvec2& dest, const aomvec2& source) {
    if (&dest != &source) dest.assign(source.begin(), source.end());
}
