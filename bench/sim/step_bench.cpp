// One frame of each preset scene (0 = A default, 1 = B, 2 = C, 3 = D): the simulation (6
// sub-steps, or 24 with speed-up) and the drawing of the scene into a cleared 1920 x 1080
// buffer; also each part alone, and the default rover while it drives.
#include "graphics/graph32.h"
#include "physics/phys2d.h"
#include "sim/tsl.h"
#include "sim/tsl_draw.h"
#include "sim/tsl_rec.h"
#include "sim/tsl_saveload.h"
#include "tests/sim/preset_scene.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

// Allocation counting for the sim_allocs and draw_allocs counters: every operator new of this
// program goes through here. No other bench/sim file may replace the global operator new.
namespace {

long long allocations = 0;

void* counted_allocation(std::size_t n) {
    ++allocations;
    if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
    throw std::bad_alloc();
}

void* counted_aligned_allocation(std::size_t n, std::align_val_t align) {
    ++allocations;
    const std::size_t a = static_cast<std::size_t>(align);
    if (void* p = std::aligned_alloc(a, (n + a - 1) / a * a)) return p;
    throw std::bad_alloc();
}

} // namespace

void* operator new(std::size_t n) { return counted_allocation(n); }
void* operator new[](std::size_t n) { return counted_allocation(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    ++allocations;
    return std::malloc(n == 0 ? 1 : n);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    ++allocations;
    return std::malloc(n == 0 ? 1 : n);
}
void* operator new(std::size_t n, std::align_val_t a) { return counted_aligned_allocation(n, a); }
void* operator new[](std::size_t n, std::align_val_t a) { return counted_aligned_allocation(n, a); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace {

// Preset 0 to 3 (A to D).
void preset(int which) { load_preset(char('A' + which)); }

struct screen {
    std::vector<crgba> px = std::vector<crgba>(1920u * 1080u, gclblack);
    typspr spr{};
    screen() {
        spr.pixels = px.data();
        spr.width = 1920;
        spr.height = 1080;
        spr.loaded = true;
    }
};

// Simulation and drawing of one frame; args: preset (0 A .. 3 D), speed-up (0 or 1).
void bm_frame(benchmark::State& state) {
    preset(int(state.range(0)));
    speedup = state.range(1) != 0;
    screen s;
    // Let the scene settle first, as a player sees it.
    for (int i = 0; i < 30; ++i) sim_step(0.0);
    long long sim_allocs = 0;
    long long draw_allocs = 0;
    for (auto _ : state) {
        const long long a0 = allocations;
        sim_step(0.0);
        const long long a1 = allocations;
        drfrect32(&s.spr, 0, 0, 1919, 1079, gclblack);
        tsl_draw_scene(&s.spr, addv(trk, pan), 1.0 / zoom);
        benchmark::DoNotOptimize(s.px.data());
        sim_allocs += a1 - a0;
        draw_allocs += allocations - a1;
    }
    state.counters["sim_allocs"] =
        benchmark::Counter(double(sim_allocs), benchmark::Counter::kAvgIterations);
    state.counters["draw_allocs"] =
        benchmark::Counter(double(draw_allocs), benchmark::Counter::kAvgIterations);
    speedup = false;
}

// The default scene with the rover driving (motors on, every body awake); arg: speed-up.
void bm_frame_driving(benchmark::State& state) {
    preset(0);
    speedup = state.range(0) != 0;
    screen s;
    act_by_key("d", true);
    for (int i = 0; i < 30; ++i) sim_step(0.0);
    const long long a0 = allocations;
    for (auto _ : state) {
        sim_step(0.0);
        drfrect32(&s.spr, 0, 0, 1919, 1079, gclblack);
        tsl_draw_scene(&s.spr, addv(trk, pan), 1.0 / zoom);
        benchmark::DoNotOptimize(s.px.data());
    }
    state.counters["allocs"] =
        benchmark::Counter(double(allocations - a0), benchmark::Counter::kAvgIterations);
    act_by_key("d", false);
    speedup = false;
}

// Simulation alone.
void bm_sim(benchmark::State& state) {
    preset(int(state.range(0)));
    speedup = state.range(1) != 0;
    for (int i = 0; i < 30; ++i) sim_step(0.0);
    for (auto _ : state) sim_step(0.0);
    speedup = false;
}

// Drawing alone.
void bm_draw(benchmark::State& state) {
    preset(int(state.range(0)));
    screen s;
    for (int i = 0; i < 30; ++i) sim_step(0.0);
    for (auto _ : state) {
        drfrect32(&s.spr, 0, 0, 1919, 1079, gclblack);
        tsl_draw_scene(&s.spr, addv(trk, pan), 1.0 / zoom);
        benchmark::DoNotOptimize(s.px.data());
    }
}

} // namespace

BENCHMARK(bm_frame)->ArgsProduct({{0, 1, 2, 3}, {0, 1}})->Unit(benchmark::kMicrosecond);
BENCHMARK(bm_frame_driving)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(bm_sim)->ArgsProduct({{0, 1, 2, 3}, {0, 1}})->Unit(benchmark::kMicrosecond);
BENCHMARK(bm_draw)->ArgsProduct({{0, 1, 2, 3}, {0}})->Unit(benchmark::kMicrosecond);
