// One frame of each preset scene (0 = A default, 1 = B, 2 = C, 3 = D) at each speed-up level
// (0: x1, 6 sub-steps; 1: x4, 24, the ">>" setting; 2: x16, 96; 3: x64, 384): the simulation
// and the drawing of the scene into a cleared 1920 x 1080 buffer; also each part alone, the
// default rover while it drives, and the rockets of B and C burning at full throttle.
#include "bench/allocation_counter.h"
#include "graphics/graph32.h"
#include "physics/phys2d.h"
#include "sim/engine.h"
#include "sim/speed_levels.h"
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

// Speed-up level 0 (off, x1) to speed_level_max (x64).
void set_speed(std::int64_t level) {
    speedup = level > 0;
    speed_level = level > 0 ? int32_t(level) : 1;
}

void reset_speed() { set_speed(0); }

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

// Simulation and drawing of one frame; args: preset (0 A .. 3 D), speed-up level (0 .. 3).
void bm_frame(benchmark::State& state) {
    preset(int(state.range(0)));
    set_speed(state.range(1));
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
    reset_speed();
}

// The default scene with the rover driving (motors on, every body awake); arg: speed-up level.
void bm_frame_driving(benchmark::State& state) {
    preset(0);
    set_speed(state.range(0));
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
    reset_speed();
}

// Simulation alone.
void bm_sim(benchmark::State& state) {
    preset(int(state.range(0)));
    set_speed(state.range(1));
    for (int i = 0; i < 30; ++i) sim_step(0.0);
    for (auto _ : state) sim_step(0.0);
    reset_speed();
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

// Keeps the engines on key of the tracked craft burning for as long as a benchmark runs: the
// fuel lasts a million seconds and weighs what it weighed when full.
void endless_fuel(const char* key) {
    int32_t obi = -1, eli = -1;
    if (!id_to_ne(trk_id, obi, eli)) return;
    for (ob_elem_rec& e : ob[std::size_t(obi)].elems) {
        if (e.thr_key != key) continue;
        e.fuel_mass = e.fuel * e.fuel_mass / 1e6;
        e.fuel = 1e6;
    }
}

// Simulation of one frame while the craft burns its main engines at full throttle (e held);
// args: preset (1 B, 2 C), speed-up level (0 x1, 1 x4, 3 x64). Counts heap allocations per sub-step
// while burning, leaving out the sub-steps in which a detachable object entered or left the world
// (building and destroying bodies allocates by design).
void bm_sim_burning(benchmark::State& state) {
    preset(int(state.range(0)));
    set_speed(state.range(1));
    endless_fuel("e");
    throttle = 1.0;
    engine_key("e", true);
    for (int i = 0; i < 30; ++i) sim_step(0.0);
    const int32_t n = frame_substeps();
    long long allocs = 0, counted = 0, skipped = 0;
    for (auto _ : state) {
        for (int32_t i = 0; i < n; ++i) {
            const int32_t bodies = phys.body_count;
            const long long a0 = allocations();
            sim_substep();
            if (phys.body_count != bodies) {
                ++skipped;
                continue;
            }
            allocs += allocations() - a0;
            ++counted;
        }
        upd_tracker();
    }
    state.counters["allocs_per_substep"] = counted > 0 ? double(allocs) / double(counted) : 0.0;
    state.counters["substeps_with_rebuilds"] = double(skipped);
    engine_keys_release();
    reset_speed();
}

} // namespace

BENCHMARK(bm_sim_burning)->ArgsProduct({{1, 2}, {0, 1, 3}})->Unit(benchmark::kMicrosecond);
BENCHMARK(bm_frame)->ArgsProduct({{0, 1, 2, 3}, {0, 1, 2, 3}})->Unit(benchmark::kMicrosecond);
BENCHMARK(bm_frame_driving)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);
BENCHMARK(bm_sim)->ArgsProduct({{0, 1, 2, 3}, {0, 1, 2, 3}})->Unit(benchmark::kMicrosecond);
BENCHMARK(bm_draw)->ArgsProduct({{0, 1, 2, 3}, {0}})->Unit(benchmark::kMicrosecond);
