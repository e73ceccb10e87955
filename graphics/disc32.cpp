// Filled discs, row by row: row y + d spans x - s .. x + s with s the integer square root of
// r * r - d * d, computed exactly in 64 bits (r * r stays below 2^62 for every int32 r).
#include "graphics/disc32.h"

#include <algorithm>
#include <cmath>

namespace {

// The largest s with s * s <= v, for 0 <= v < 2^62.
std::int64_t isqrt(std::int64_t v) {
    std::int64_t s = std::int64_t(std::sqrt(double(v)));
    while (s > 0 && s * s > v) --s;
    while ((s + 1) * (s + 1) <= v) ++s;
    return s;
}

} // namespace

void drfcirc32(ptypspr dst, std::int32_t x, std::int32_t y, std::int32_t r, const crgba& colour) {
    if (dst == nullptr || dst->pixels == nullptr || dst->width <= 0 || dst->height <= 0) return;
    if (r < 0) return;
    const std::int64_t cx = x;
    const std::int64_t cy = y;
    const std::int64_t rr = std::int64_t(r) * r;
    const std::int64_t top = std::max<std::int64_t>(0, cy - r);
    const std::int64_t bottom = std::min<std::int64_t>(dst->height - 1, cy + r);
    crgba* px = pixels32(*dst);
    for (std::int64_t row = top; row <= bottom; ++row) {
        const std::int64_t d = row - cy;
        const std::int64_t s = isqrt(rr - d * d);
        const std::int64_t left = std::max<std::int64_t>(0, cx - s);
        const std::int64_t right = std::min<std::int64_t>(dst->width - 1, cx + s);
        if (left > right) continue;
        std::fill(px + row * dst->width + left, px + row * dst->width + right + 1, colour);
    }
}
