// World-step benchmarks: a 20-row and a 40-row box pyramid and 500 circles raining into a
// U-shaped container, all at 1/360 s with 8 velocity and 3 position iterations and sleeping
// off. Each reports ns_per_step (time inside b2_step only) and allocs_per_step, the heap
// allocations per step after one simulated second of warm-up, counted by the global
// operator new replacements of allocation_counter.h (they serve this whole benchmark program).
#include "bench/allocation_counter.h"
#include "physics/phys2d.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

namespace {
constexpr double step_dt = 1.0 / 360.0;
constexpr int total_steps = 3600;
constexpr int warm_up_steps = 360;

void add_static_box(b2_world_rec& world, vec2 centre, double hx, double hy) {
    body_def_rec bd = blank_body_def();
    bd.position = centre;
    pbody_rec b = b2_createbody(world, bd);
    polygon_shape_rec* box = polyshape_create();
    polyshape_setasbox(box, hx, hy);
    fixture_def_rec fd = blank_fixture_def();
    fd.shape = box;
    fd.friction = 0.6;
    body_create_fixture(b, fd, true, true);
}

void add_dynamic(b2_world_rec& world, vec2 position, pshape_rec shape) {
    body_def_rec bd = blank_body_def();
    bd.type = b2_dynamicBody;
    bd.position = position;
    pbody_rec b = b2_createbody(world, bd);
    fixture_def_rec fd = blank_fixture_def();
    fd.shape = shape;
    fd.friction = 0.6;
    fd.density = 1.0;
    body_create_fixture(b, fd, true, true);
}

// Static ground with its top at y = 0 and rows of unit boxes, centres 1.0 apart, each row
// shifted by half a box, the bottom row resting on the ground.
void build_pyramid(b2_world_rec& world, int rows) {
    add_static_box(world, vec2{0.0, -0.5}, 40.0, 0.5);
    for (int row = 0; row < rows; ++row) {
        const int count = rows - row;
        for (int i = 0; i < count; ++i) {
            polygon_shape_rec* box = polyshape_create();
            polyshape_setasbox(box, 0.5, 0.5);
            add_dynamic(world, vec2{-0.5 * (count - 1) + i, 0.5 + row}, box);
        }
    }
}

// A U of static boxes 20 wide inside and 500 circles of radius 0.25 in a grid above it.
void build_rain(b2_world_rec& world) {
    add_static_box(world, vec2{0.0, -0.5}, 10.5, 0.5);
    add_static_box(world, vec2{-10.5, 10.0}, 0.5, 10.0);
    add_static_box(world, vec2{10.5, 10.0}, 0.5, 10.0);
    for (int row = 0; row < 20; ++row)
        for (int col = 0; col < 25; ++col) {
            circle_shape_rec* circle = circle_create();
            circle->radius = 0.25;
            const double x = -9.0 + 0.72 * col + (row % 2 == 0 ? 0.0 : 0.3);
            add_dynamic(world, vec2{x, 1.0 + 0.7 * row}, circle);
        }
}

template <class build_fn> void run_scenario(benchmark::State& state, build_fn build) {
    double step_ns = 0.0;
    uint64_t steps = 0;
    uint64_t late_allocations = 0;
    uint64_t late_steps = 0;
    for (auto _ : state) {
        state.PauseTiming();
        b2_world_rec world = b2_world_create(vec2{0.0, -10.0});
        world.allow_sleep = false;
        build(world);
        state.ResumeTiming();
        for (int i = 0; i < total_steps; ++i) {
            const uint64_t before = allocation_count.load(std::memory_order_relaxed);
            const auto t0 = std::chrono::steady_clock::now();
            b2_step(world, step_dt, 8, 3);
            const auto t1 = std::chrono::steady_clock::now();
            step_ns += std::chrono::duration<double, std::nano>(t1 - t0).count();
            ++steps;
            if (i < warm_up_steps) continue;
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
void rain500(benchmark::State& state) { run_scenario(state, build_rain); }
void pyramid40(benchmark::State& state) {
    run_scenario(state, [](b2_world_rec& w) { build_pyramid(w, 40); });
}
} // namespace

BENCHMARK(pyramid20)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(rain500)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(pyramid40)->Unit(benchmark::kMillisecond)->Iterations(1);
