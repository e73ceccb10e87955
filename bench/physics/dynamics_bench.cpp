// World-step benchmarks: box pyramids of 20 and 40 rows, 500 circles raining into a U of
// three edges, pyramids of 10 to 80 rows for the scaling tables (settling, and settled), and 16
// separate ten-row pyramids; all at 1/360 s with 8 velocity and 3 position iterations and sleeping
// off, on one thread except where a benchmark names its thread count. The same scenes run on
// another engine through bench/peer/ (compare.sh alternates the two). Each reports ns_per_step
// (time inside b2_step only, of the steps from timed_from on) and allocs_per_step, the heap
// allocations per step after a warm-up (one simulated second; five for the rain, whose circles land
// after two), counted by the global operator new replacements of allocation_counter.h (they serve
// this whole benchmark program).
#include "bench/allocation_counter.h"
#include "bench/physics/bench_scenes.h"
#include "physics/phys2d.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

namespace {
using namespace bench_scenes;

constexpr double step_dt = 1.0 / 360.0;
constexpr int total_steps = 3600;
constexpr int warm_up_steps = 360;

// n ten-row pyramids 20 apart on one ground box: n islands of equal size.
void build_separate_pyramids(b2_world_rec& world, int n) {
    add_static_box(world, vec2{0.0, -0.5}, 20.0 * n, 0.5);
    for (int k = 0; k < n; ++k) {
        const double dx = 20.0 * (k - 0.5 * (n - 1));
        for (int row = 0; row < 10; ++row) {
            const int count = 10 - row;
            for (int i = 0; i < count; ++i) {
                polygon_shape_rec* box = polyshape_create();
                polyshape_setasbox(box, 0.5, 0.5);
                add_dynamic(world, vec2{dx - 0.5 * (count - 1) + i, 0.5 + row}, box);
            }
        }
    }
}

template <class build_fn>
void run_scenario(benchmark::State& state, build_fn build, int step_count = total_steps,
                  int threads = 1, int warm_up = warm_up_steps, int timed_from = 0) {
    double step_ns = 0.0;
    uint64_t steps = 0;
    uint64_t late_allocations = 0;
    uint64_t late_steps = 0;
    for (auto _ : state) {
        state.PauseTiming();
        b2_world_rec world = b2_world_create(vec2{0.0, -10.0});
        world.allow_sleep = false;
        world.thread_count = threads;
        build(world);
        state.ResumeTiming();
        for (int i = 0; i < step_count; ++i) {
            const uint64_t before = allocation_count.load(std::memory_order_relaxed);
            const auto t0 = std::chrono::steady_clock::now();
            b2_step(world, step_dt, 8, 3);
            const auto t1 = std::chrono::steady_clock::now();
            if (i >= timed_from) {
                step_ns += std::chrono::duration<double, std::nano>(t1 - t0).count();
                ++steps;
            }
            if (i < warm_up) continue;
            late_allocations += allocation_count.load(std::memory_order_relaxed) - before;
            ++late_steps;
        }
        state.PauseTiming();
        b2_world_free(world);
        state.ResumeTiming();
    }
    state.counters["ns_per_step"] = step_ns / double(steps);
    state.counters["allocs_per_step"] = double(late_allocations) / double(late_steps);
}

void pyramid20(benchmark::State& state) {
    run_scenario(state, [](b2_world_rec& w) { build_pyramid(w, 20); });
}
// The circles start above the walls and land after about 2 s; the pile has formed (and its
// contacts with it) by 5 s, which is where the allocation count starts.
void rain500(benchmark::State& state) { run_scenario(state, build_rain, total_steps, 1, 1800); }
void pyramid40(benchmark::State& state) {
    run_scenario(state, [](b2_world_rec& w) { build_pyramid(w, 40); });
}
// The scaling table: two simulated seconds of a pyramid of state.range(0) rows.
void pyramid_rows(benchmark::State& state) {
    const int rows = int(state.range(0));
    run_scenario(
        state, [rows](b2_world_rec& w) { build_pyramid(w, rows); }, 720);
}
// The same pyramids two simulated seconds later: the two seconds after they have settled
// (the first two, untimed), where the position iterations mostly stop after the first.
void pyramid_rows_settled(benchmark::State& state) {
    const int rows = int(state.range(0));
    run_scenario(
        state, [rows](b2_world_rec& w) { build_pyramid(w, rows); }, 1440, 1, warm_up_steps, 720);
}
// The scaling table's pyramids on four threads: one island, whose per-body passes, narrow
// phase and first time-of-impact scan the pool shares.
void pyramid_rows_4_threads(benchmark::State& state) {
    const int rows = int(state.range(0));
    run_scenario(
        state, [rows](b2_world_rec& w) { build_pyramid(w, rows); }, 720, 4);
}
// 16 separate pyramids on state.range(0) threads.
void pyramids16(benchmark::State& state) {
    run_scenario(
        state, [](b2_world_rec& w) { build_separate_pyramids(w, 16); }, total_steps,
        int(state.range(0)));
}
} // namespace

BENCHMARK(pyramid20)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(rain500)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(pyramid40)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(pyramid_rows)->DenseRange(10, 80, 10)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(pyramid_rows_settled)
    ->DenseRange(10, 80, 10)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(pyramid_rows_4_threads)
    ->DenseRange(40, 80, 10)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(pyramids16)
    ->ArgName("threads")
    ->DenseRange(1, 4)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
