// Filled discs against their definition (every pixel whose centre lies within r of the
// centre, nothing else), clipped at every edge, for radii from none to far beyond the buffer,
// with guard pixels around the buffer that must stay untouched.
#include "graphics/disc32.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

constexpr std::uint32_t guard = 0xA5A5A5A5u;
const crgba ink = tcrgba(200, 100, 50, 255);

// A w x h buffer inside a larger block whose extra pixels before and after hold guard.
struct guarded_canvas {
    static constexpr std::size_t margin = 256;
    std::vector<std::uint32_t> block;
    typspr spr{};
    guarded_canvas(int w, int h) : block(std::size_t(w) * h + 2 * margin, 0) {
        for (std::size_t i = 0; i < margin; ++i) block[i] = block[block.size() - 1 - i] = guard;
        spr.pixels = block.data() + margin;
        spr.width = w;
        spr.height = h;
        spr.loaded = true;
    }
    std::uint32_t at(int x, int y) const { return block[margin + std::size_t(y) * spr.width + x]; }
    bool guards_intact() const {
        for (std::size_t i = 0; i < margin; ++i)
            if (block[i] != guard || block[block.size() - 1 - i] != guard) return false;
        return true;
    }
};

TEST(FilledDisc, MatchesItsDefinitionWhereverItLies) {
    struct disc_case {
        int x, y, r;
    };
    const disc_case cases[] = {
        {20, 15, 0},
        {20, 15, 1},
        {20, 15, 7},
        {0, 0, 9},
        {39, 29, 9},
        {-5, 15, 8},
        {20, -4, 6},
        {45, 15, 7},
        {20, 15, 100},
        {-1000, 15, 1015},
        {20, 1000000000, 999999990},
        {20, 15, -1},
        {2147483647, 0, 5},
        {-2147483647, -2147483647, 2147483647},
    };
    for (const disc_case& c : cases) {
        guarded_canvas g(40, 30);
        drfcirc32(&g.spr, c.x, c.y, c.r, ink);
        EXPECT_TRUE(g.guards_intact()) << c.x << "," << c.y << " r " << c.r;
        int wrong = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) {
                // 128 bits: two squares of 32-bit distances overflow 64.
                const __int128 dx = x - __int128(c.x), dy = y - __int128(c.y);
                const bool inside = c.r >= 0 && dx * dx + dy * dy <= __int128(c.r) * c.r;
                wrong += (g.at(x, y) == crgba_value(ink)) != inside;
            }
        EXPECT_EQ(wrong, 0) << c.x << "," << c.y << " r " << c.r;
    }
}

TEST(FilledDisc, NothingWithoutPixels) {
    typspr empty{};
    drfcirc32(&empty, 0, 0, 5, ink); // no pixels: must not crash
    drfcirc32(nullptr, 0, 0, 5, ink);
    guarded_canvas g(1, 1);
    drfcirc32(&g.spr, 0, 0, 0, ink);
    EXPECT_EQ(g.at(0, 0), crgba_value(ink));
    EXPECT_TRUE(g.guards_intact());
}

} // namespace
