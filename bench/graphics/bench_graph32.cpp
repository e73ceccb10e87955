// Speed of the drawing primitives and text on a 1920 x 1080 buffer: full-screen clear
// against a plain memset of the same bytes, random clipped lines, circles, planet-sized
// circles crossing the screen and one string.
#include "graphics/graph32.h"
#include "graphics/text32.h"
#include "graphics/text_common.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr int screen_w = 1920;
constexpr int screen_h = 1080;

struct screen {
    std::vector<crgba> pix = std::vector<crgba>(std::size_t(screen_w) * screen_h);
    typspr spr{};
    screen() {
        spr.pixels = pix.data();
        spr.width = screen_w;
        spr.height = screen_h;
        spr.loaded = true;
    }
};

void clear_with_drfrect32(benchmark::State& state) {
    screen s;
    for (auto _ : state) {
        drfrect32(&s.spr, 0, 0, screen_w - 1, screen_h - 1, gclblack);
        benchmark::DoNotOptimize(s.pix.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(s.pix.size() * sizeof(crgba)));
}
BENCHMARK(clear_with_drfrect32);

void clear_with_memset(benchmark::State& state) {
    screen s;
    for (auto _ : state) {
        std::memset(s.pix.data(), 0, s.pix.size() * sizeof(crgba));
        benchmark::DoNotOptimize(s.pix.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(s.pix.size() * sizeof(crgba)));
}
BENCHMARK(clear_with_memset);

// 10,000 lines with ends up to a screen beyond each edge, so most are clipped.
void lines_10000_clipped(benchmark::State& state) {
    screen s;
    std::mt19937 rng(1);
    std::uniform_int_distribution<int> xs(-screen_w, 2 * screen_w), ys(-screen_h, 2 * screen_h);
    std::vector<int> ends(4 * 10000);
    for (std::size_t i = 0; i < ends.size(); i += 2) ends[i] = xs(rng), ends[i + 1] = ys(rng);
    for (auto _ : state) {
        for (std::size_t i = 0; i < ends.size(); i += 4)
            drline32(&s.spr, ends[i], ends[i + 1], ends[i + 2], ends[i + 3], gclwhite);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(lines_10000_clipped);

// 1,000 circles of radius 1 to 300 anywhere on the screen, some cut by its edges.
void circles_1000(benchmark::State& state) {
    screen s;
    std::mt19937 rng(2);
    std::uniform_int_distribution<int> xs(0, screen_w - 1), ys(0, screen_h - 1), rs(1, 300);
    std::vector<int> c(3 * 1000);
    for (std::size_t i = 0; i < c.size(); i += 3)
        c[i] = xs(rng), c[i + 1] = ys(rng), c[i + 2] = rs(rng);
    for (auto _ : state) {
        for (std::size_t i = 0; i < c.size(); i += 3)
            drcirc32(&s.spr, c[i], c[i + 1], c[i + 2], gclgreen);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(circles_1000);

// A planet outline of radius state.range(0) whose surface crosses the screen: once as a
// horizon near the bottom edge, once through the centre at a slant.
void planet_circle_horizon(benchmark::State& state) {
    screen s;
    const int r = int(state.range(0));
    for (auto _ : state) {
        drcirc32(&s.spr, screen_w / 2, screen_h - 200 + r, r, gclgreen);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(planet_circle_horizon)->Arg(1000000)->Arg(10000000);

void planet_circle_slanted(benchmark::State& state) {
    screen s;
    const int r = int(state.range(0));
    for (auto _ : state) {
        drcirc32(&s.spr, screen_w / 2 - r / 5 * 3, screen_h / 2 + r / 5 * 4, r, gclgreen);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(planet_circle_slanted)->Arg(1000000)->Arg(10000000);

void text_40_characters(benchmark::State& state) {
    init_font();
    screen s;
    const char* text = "Speed 1234.56 m/s  Altitude 98765 Exit!!";
    for (auto _ : state) {
        wrftxt32(&s.spr, 100, 100, text, 0, gclwhite);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(text_40_characters);

} // namespace
