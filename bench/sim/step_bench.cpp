// One frame of each preset scene (0 = A default, 1 = B, 2 = C, 3 = D): the simulation (6
// sub-steps, or 24 with speed-up) and the drawing of the scene into a cleared 1920 x 1080
// buffer; also each part alone, and the default rover while it drives.
#include "bench/allocation_counter.h"
#include "graphics/graph32.h"
#include "physics/phys2d.h"
#include "sim/tsl.h"
#include "sim/tsl_draw.h"
#include "sim/tsl_rec.h"
#include "sim/tsl_saveload.h"
#include "tests/sim/preset_scene.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

// Allocation counting for the sim_allocs and draw_allocs counters: allocation_counter.h
// replaces the global operator new of this program; no other bench/sim file may.
namespace {
long long allocations() { return static_cast<long long>(allocation_count.load()); }
} // namespace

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
        const long long a0 = allocations();
        sim_step(0.0);
        const long long a1 = allocations();
        drfrect32(&s.spr, 0, 0, 1919, 1079, gclblack);
        tsl_draw_scene(&s.spr, addv(trk, pan), 1.0 / zoom);
        benchmark::DoNotOptimize(s.px.data());
        sim_allocs += a1 - a0;
        draw_allocs += allocations() - a1;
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
    const long long a0 = allocations();
    for (auto _ : state) {
        sim_step(0.0);
        drfrect32(&s.spr, 0, 0, 1919, 1079, gclblack);
        tsl_draw_scene(&s.spr, addv(trk, pan), 1.0 / zoom);
        benchmark::DoNotOptimize(s.px.data());
    }
    state.counters["allocs"] =
        benchmark::Counter(double(allocations() - a0), benchmark::Counter::kAvgIterations);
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
