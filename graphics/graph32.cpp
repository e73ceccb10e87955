// Drawing primitives for 32-bit pixel buffers. Coordinates are pixels, x right, y down;
// internal arithmetic is 64-bit so extreme coordinates cannot overflow.
#include "graphics/graph32.h"

#include "base/maths.h"
#include "geometry/geoms.h"
#include "graphics/grpop.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

// Radius from which a circle cut by the buffer edges walks only its visible steps.
constexpr std::int64_t circle_split_radius = 64;

// One row of colour that filled rectangles copy from; zero-initialised at program start.
crgba row_buffer[graph32_row_pixels];

bool drawable(const typspr* dst) {
    return dst != nullptr && dst->pixels != nullptr && dst->width > 0 && dst->height > 0;
}

void put(const typspr& dst, std::int64_t x, std::int64_t y, const crgba& colour) {
    pixels32(dst)[y * dst.width + x] = colour;
}

bool inside(const typspr& dst, std::int64_t x, std::int64_t y) {
    return x >= 0 && x < dst.width && y >= 0 && y < dst.height;
}

// Bresenham walk of a line whose major axis advances one pixel per step. Pixel k (0 to
// len) sits at major0 + major_step * k and minor0 + minor_step * m(k), where
// m(k) = floor((2 * rise * k + len) / (2 * len)); err is the decision value before pixel k.
struct line_walk {
    std::int64_t len = 0;        // steps along the major axis (> 0)
    std::int64_t rise = 0;       // steps along the minor axis (0 to len)
    std::int64_t major0 = 0;     // major coordinate of pixel 0
    std::int64_t minor0 = 0;     // minor coordinate of pixel 0
    std::int64_t major_step = 0; // -1 or 1
    std::int64_t minor_step = 0; // -1, 0 or 1
    bool steep = false;          // major axis is y
};

// Minor offset and decision value at pixel k, computed exactly: rise * k < 2^64.
void walk_state_at(const line_walk& w, std::int64_t k, std::int64_t& minor, std::int64_t& err) {
    const std::uint64_t prod = std::uint64_t(w.rise) * std::uint64_t(k);
    const std::int64_t q = std::int64_t(prod / std::uint64_t(w.len));
    const std::int64_t r = std::int64_t(prod % std::uint64_t(w.len));
    const std::int64_t m = q + (2 * r >= w.len ? 1 : 0);
    minor = m;
    err = 2 * w.rise - w.len + 2 * r - 2 * w.len * (m - q);
}

line_walk make_walk(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2) {
    line_walk w{};
    std::int64_t dx = x2 > x1 ? x2 - x1 : x1 - x2;
    std::int64_t dy = y2 > y1 ? y2 - y1 : y1 - y2;
    const std::int64_t sx = (x2 > x1) - (x2 < x1);
    const std::int64_t sy = (y2 > y1) - (y2 < y1);
    w.steep = dy > dx;
    if (w.steep) std::swap(dx, dy);
    w.len = dx;
    w.rise = dy;
    w.major0 = w.steep ? y1 : x1;
    w.minor0 = w.steep ? x1 : y1;
    w.major_step = w.steep ? sy : sx;
    w.minor_step = w.steep ? sx : sy;
    return w;
}

// Both ends inside: no per-pixel tests.
void line_unclipped(const typspr& dst, std::int64_t x1, std::int64_t y1, std::int64_t x2,
                    std::int64_t y2, const crgba& colour) {
    const line_walk w = make_walk(x1, y1, x2, y2);
    std::int64_t x = x1, y = y1;
    std::int64_t e = 2 * w.rise - w.len;
    for (std::int64_t k = 0; k < w.len; ++k) {
        put(dst, x, y, colour);
        while (e >= 0) {
            if (w.steep)
                x += w.minor_step;
            else
                y += w.minor_step;
            e -= 2 * w.len;
        }
        if (w.steep)
            y += w.major_step;
        else
            x += w.major_step;
        e += 2 * w.rise;
    }
    put(dst, x2, y2, colour);
}

// The same pixels as the plain walk with every pixel tested, but only the steps whose major
// coordinate is inside the buffer are visited, and the walk stops once it has left the
// buffer (both coordinates are monotonic, so the inside pixels are one contiguous run).
void line_tested(const typspr& dst, std::int64_t x1, std::int64_t y1, std::int64_t x2,
                 std::int64_t y2, const crgba& colour) {
    if (x1 == x2 && y1 == y2) {
        if (inside(dst, x1, y1)) put(dst, x1, y1, colour);
        return;
    }
    const line_walk w = make_walk(x1, y1, x2, y2);
    const std::int64_t major_size = w.steep ? dst.height : dst.width;
    const std::int64_t minor_size = w.steep ? dst.width : dst.height;
    std::int64_t k_lo = 0, k_hi = w.len;
    if (w.major_step > 0) {
        k_lo = std::max(k_lo, -w.major0);
        k_hi = std::min(k_hi, major_size - 1 - w.major0);
    } else {
        k_lo = std::max(k_lo, w.major0 - (major_size - 1));
        k_hi = std::min(k_hi, w.major0);
    }
    if (k_lo > k_hi) return;
    std::int64_t m = 0, e = 0;
    walk_state_at(w, k_lo, m, e);
    bool entered = false;
    for (std::int64_t k = k_lo; k <= k_hi; ++k) {
        const std::int64_t major = w.major0 + w.major_step * k;
        const std::int64_t minor = w.minor0 + w.minor_step * m;
        if (minor >= 0 && minor < minor_size) {
            entered = true;
            if (w.steep)
                put(dst, minor, major, colour);
            else
                put(dst, major, minor, colour);
        } else if (entered) {
            return;
        }
        while (e >= 0) {
            ++m;
            e -= 2 * w.len;
        }
        e += 2 * w.rise;
    }
}

// Moves an end of P-Q to where the segment crosses one border segment b1-b2; beyond tells
// whether a point lies outside that border. The end outside the border moves, Q first. When
// neither end is outside, the segment only touches the border (an end on it, or running
// along it) and nothing moves: moving P there would shrink a visible line to one pixel.
void clip_to_border(vec2& p, vec2& q, vec2 b1, vec2 b2, bool (*beyond)(vec2, double),
                    double limit) {
    vec2 at{};
    if (!linexline(p, q, b1, b2, at)) return;
    if (beyond(q, limit))
        q = at;
    else if (beyond(p, limit))
        p = at;
}

bool above_top(vec2 q, double) { return q.y < 0; }
bool left_of_left(vec2 q, double) { return q.x < 0; }
bool right_of_right(vec2 q, double width) { return q.x >= width; }
bool below_bottom(vec2 q, double height) { return q.y >= height; }

// Rectangle fill on 64-bit corners, shared by both rectangle forms.
void fill_rect(typspr* dst, std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2,
               const crgba& colour) {
    if (!drawable(dst)) return;
    if (x1 < 0) x1 = 0;
    if (x2 >= dst->width) x2 = dst->width - 1;
    if (y1 < 0) y1 = 0;
    if (y2 >= dst->height) y2 = dst->height - 1;
    const std::int64_t count = x2 - x1 + 1;
    if (count < 1 || y2 < y1) return;
    // The row buffer only ever needs as many entries as one clipped row, at most
    // graph32_row_pixels; wider rows are copied in several pieces.
    const std::int64_t filled = std::min<std::int64_t>(count, graph32_row_pixels);
    std::fill(row_buffer, row_buffer + filled, colour);
    crgba* pix = pixels32(*dst);
    for (std::int64_t y = y1; y <= y2; ++y) {
        crgba* row = pix + y * dst->width + x1;
        for (std::int64_t done = 0; done < count; done += filled) {
            const std::int64_t n = std::min(filled, count - done);
            std::memcpy(row + done, row_buffer, std::size_t(n) * sizeof(crgba));
        }
    }
}

// Rectangle outline on 64-bit corners, shared by both outline forms.
void outline_rect(typspr* dst, std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2,
                  const crgba& colour) {
    if (!drawable(dst)) return;
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    const std::int64_t w = dst->width, h = dst->height;
    if (x1 < 0) x1 = 0;
    if (x2 >= w) x2 = w - 1;
    if (y1 < 0) y1 = 0;
    if (y2 >= h) y2 = h - 1;
    if (x2 < 0) x2 = 0;
    if (x1 >= w) x1 = w - 1;
    if (y2 < 0) y2 = 0;
    if (y1 >= h) y1 = h - 1;
    for (std::int64_t y = y1; y <= y2; ++y) put(*dst, x1, y, colour);
    for (std::int64_t y = y1; y <= y2; ++y) put(*dst, x2, y, colour);
    for (std::int64_t x = x1; x <= x2; ++x) put(*dst, x, y1, colour);
    for (std::int64_t x = x1; x <= x2; ++x) put(*dst, x, y2, colour);
}

// One point of a circle, set only strictly inside the left and top edges.
void circle_point(const typspr& dst, std::int64_t px, std::int64_t py, bool tested,
                  const crgba& colour) {
    if (tested && !(px > 0 && px < dst.width && py > 0 && py < dst.height)) return;
    put(dst, px, py, colour);
}

// True when the circle's points cannot reach any settable pixel: its box misses the
// buffer, or every pixel of the buffer lies well inside the circle (the points of the
// circle stay within one pixel of radius r).
bool circle_misses(const typspr& dst, std::int64_t x, std::int64_t y, std::int64_t r) {
    if (x + r < 1 || x - r > dst.width - 1 || y + r < 1 || y - r > dst.height - 1) return true;
    const double fx = std::max(std::abs(double(x)), std::abs(double(x) - (dst.width - 1)));
    const double fy = std::max(std::abs(double(y)), std::abs(double(y) - (dst.height - 1)));
    return std::sqrt(fx * fx + fy * fy) + 2.0 < double(r);
}

// Floor of the square root of n (n < 2^62): a floating-point estimate corrected with exact
// integer products.
std::int64_t isqrt64(std::int64_t n) {
    std::int64_t s = std::int64_t(std::sqrt(double(n)));
    while (s > 0 && s * s > n) --s;
    while ((s + 1) * (s + 1) <= n) ++s;
    return s;
}

// The midpoint walk of a circle of radius r >= 1 plots, at step i, the points (+-i, +-j) and
// (+-j, +-i) with j = J(i), the largest j with i^2 + j(j - 1) < r^2; its decision value is
// d(i, j) = 2((i + 1)^2 + j(j - 1) - r^2) + 1. It plots the steps 0 to last, the largest i
// with J(i) >= i, that is with i(2i - 1) < r^2. For r < 2^31 every product fits in 64 bits.
struct circle_steps {
    std::int64_t r = 0, rr = 0, last = 0;

    explicit circle_steps(std::int64_t radius) : r(radius), rr(radius * radius) {
        last = isqrt64(rr / 2);
        while (last > 0 && last * (2 * last - 1) >= rr) --last;
        while ((last + 1) * (2 * last + 1) < rr) ++last;
    }

    std::int64_t j_at(std::int64_t i) const {
        const std::int64_t m = rr - i * i;
        const std::int64_t s = isqrt64(m);
        return s * (s + 1) < m ? s + 1 : s;
    }

    // Steps i in [lo, hi] (within 0 to last) where J(i) lies in [a, b]; J is non-increasing
    // from J(0) = r and stays >= 1, and J(i) >= a holds exactly when i^2 + a(a - 1) < r^2.
    bool steps_with_j(std::int64_t a, std::int64_t b, std::int64_t& lo, std::int64_t& hi) const {
        lo = 0;
        hi = last;
        if (a > r || b < 1) return false;
        if (a >= 2) hi = std::min(hi, isqrt64(rr - a * (a - 1) - 1));
        if (b < r) lo = isqrt64(rr - (b + 1) * b - 1) + 1;
        return lo <= hi;
    }
};

// From step i to step i + 1 of the walk: j stays or goes down by one as the decision value
// d says, and d follows.
void next_step(std::int64_t i, std::int64_t& j, std::int64_t& d) {
    if (d < 0) {
        d += 4 * i + 6;
    } else {
        d += 4 * (i - j) + 10;
        --j;
    }
}

// Values v with lo <= c + sign * v <= hi.
void offsets_in(std::int64_t c, std::int64_t sign, std::int64_t lo, std::int64_t hi,
                std::int64_t& vlo, std::int64_t& vhi) {
    vlo = sign > 0 ? lo - c : c - hi;
    vhi = sign > 0 ? hi - c : c - lo;
}

// The eight symmetric points of step i of the walk; when tested, each is set only when
// settable.
void circle_step(const typspr& dst, std::int64_t cx, std::int64_t cy, std::int64_t i,
                 std::int64_t j, bool tested, const crgba& colour) {
    circle_point(dst, cx + i, cy + j, tested, colour);
    circle_point(dst, cx + i, cy - j, tested, colour);
    circle_point(dst, cx - i, cy + j, tested, colour);
    circle_point(dst, cx - i, cy - j, tested, colour);
    circle_point(dst, cx + j, cy + i, tested, colour);
    circle_point(dst, cx + j, cy - i, tested, colour);
    circle_point(dst, cx - j, cy + i, tested, colour);
    circle_point(dst, cx - j, cy - i, tested, colour);
}

// A circle crossing the buffer edges: for each of the eight symmetric points, the steps
// where it lands on a settable pixel form one interval (one coordinate is +-i, the other
// +-J(i), both monotonic). Only the union of these intervals is walked, each run starting
// from the walk's exact state there.
void circle_visible_steps(const typspr& dst, std::int64_t cx, std::int64_t cy, std::int64_t r,
                          const crgba& colour) {
    const circle_steps c(r);
    std::pair<std::int64_t, std::int64_t> runs[8];
    int count = 0;
    for (int m = 0; m < 8; ++m) {
        const std::int64_t sx = (m & 1) ? -1 : 1, sy = (m & 2) ? -1 : 1;
        std::int64_t ilo = 0, ihi = 0, jlo = 0, jhi = 0, lo = 0, hi = 0;
        if ((m & 4) == 0) {
            offsets_in(cx, sx, 1, dst.width - 1, ilo, ihi);
            offsets_in(cy, sy, 1, dst.height - 1, jlo, jhi);
        } else {
            offsets_in(cy, sy, 1, dst.height - 1, ilo, ihi);
            offsets_in(cx, sx, 1, dst.width - 1, jlo, jhi);
        }
        if (!c.steps_with_j(jlo, jhi, lo, hi)) continue;
        lo = std::max(lo, ilo);
        hi = std::min(hi, ihi);
        if (lo <= hi) runs[count++] = {lo, hi};
    }
    for (int k = 1; k < count; ++k) // insertion sort by first step: at most 8 runs
        for (int n = k; n > 0 && runs[n].first < runs[n - 1].first; --n)
            std::swap(runs[n], runs[n - 1]);
    for (int k = 0; k < count;) {
        const std::int64_t lo = runs[k].first;
        std::int64_t hi = runs[k].second;
        for (++k; k < count && runs[k].first <= hi + 1; ++k) hi = std::max(hi, runs[k].second);
        std::int64_t j = c.j_at(lo);
        std::int64_t d = 2 * ((lo + 1) * (lo + 1) - c.rr + j * (j - 1)) + 1;
        for (std::int64_t i = lo; i <= hi; ++i) {
            circle_step(dst, cx, cy, i, j, true, colour);
            next_step(i, j, d);
        }
    }
}

} // namespace

void putsprt32(ptypspr dst, ptypspr src, std::int32_t x, std::int32_t y) {
    std::uint8_t* s = nullptr;
    std::uint8_t* d = nullptr;
    std::int32_t w = 0, h = 0, dst_row = 0, src_row = 0, copy_row = 0;
    if (!calc_border(dst, src, x, y, 4, 4, s, d, w, h, dst_row, src_row, copy_row)) return;
    if (w <= 0 || h <= 0) return;
    for (std::int32_t row = 0; row < h; ++row) {
        for (std::int32_t k = 0; k < w; ++k) {
            std::uint32_t v = 0;
            std::memcpy(&v, s + 4 * k, 4);
            if (v != 0) std::memcpy(d + 4 * k, &v, 4);
        }
        if (row + 1 < h) {
            s += src_row;
            d += dst_row;
        }
    }
}

void drline32(ptypspr dst, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
              const crgba& colour) {
    if (!drawable(dst)) return;
    const std::int32_t w = dst->width, h = dst->height;
    if (inrect(x1, y1, 0, 0, w - 1, h - 1) && inrect(x2, y2, 0, 0, w - 1, h - 1)) {
        line_unclipped(*dst, x1, y1, x2, y2, colour);
        return;
    }
    if ((x1 < 0 && x2 < 0) || (y1 < 0 && y2 < 0) || (x1 >= w && x2 >= w) || (y1 >= h && y2 >= h))
        return;
    vec2 p{double(x1), double(y1)};
    vec2 q{double(x2), double(y2)};
    const double r = w - 1, b = h - 1;
    clip_to_border(p, q, vec2{0, 0}, vec2{r, 0}, above_top, 0);
    clip_to_border(p, q, vec2{0, 0}, vec2{0, b}, left_of_left, 0);
    clip_to_border(p, q, vec2{r, 0}, vec2{r, b}, right_of_right, w);
    clip_to_border(p, q, vec2{0, b}, vec2{r, b}, below_bottom, h);
    // Rounding to nearest, ties to even (the default floating-point rounding mode).
    line_tested(*dst, std::int64_t(std::nearbyint(p.x)), std::int64_t(std::nearbyint(p.y)),
                std::int64_t(std::nearbyint(q.x)), std::int64_t(std::nearbyint(q.y)), colour);
}

void drfrect32(ptypspr dst, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
               const crgba& colour) {
    fill_rect(dst, x1, y1, x2, y2, colour);
}

void drfrectx32(ptypspr dst, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                const crgba& colour) {
    fill_rect(dst, x, y, std::int64_t(x) + w - 1, std::int64_t(y) + h - 1, colour);
}

void drrect32(ptypspr dst, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
              const crgba& colour) {
    outline_rect(dst, x1, y1, x2, y2, colour);
}

void drrectx32(ptypspr dst, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
               const crgba& colour) {
    outline_rect(dst, x, y, std::int64_t(x) + w - 1, std::int64_t(y) + h - 1, colour);
}

void drcirc32(ptypspr dst, std::int32_t x, std::int32_t y, std::int32_t r, const crgba& colour) {
    if (!drawable(dst) || r < 0) return;
    const std::int64_t cx = x, cy = y;
    if (circle_misses(*dst, cx, cy, r)) return;
    const bool tested = !(cx - r > 0 && cx + r < dst->width && cy - r > 0 && cy + r < dst->height);
    // Small circles are walked whole: splitting them into visible steps saves nothing.
    if (tested && r >= circle_split_radius) {
        circle_visible_steps(*dst, cx, cy, r, colour);
        return;
    }
    std::int64_t i = 0, j = r;
    std::int64_t d = 3 - 2 * std::int64_t(r);
    for (; j >= i; ++i) {
        circle_step(*dst, cx, cy, i, j, tested, colour);
        next_step(i, j, d);
    }
}
