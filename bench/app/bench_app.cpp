// Whole frames of the program, headless: each preset from a fresh reset, 3,000 frames with
// drawing and 3,000 with --no-render. Frames per second are reported as items per second.
#include "app/app_shell.h"
#include "base/asys.h"
#include "display/sdisdl.h"
#include "graphics/text_common.h"
#include "sim/tsl.h"
#include "sim/tsl_rec.h"
#include "tests/app/headless_program.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int bench_frames = 3000;

void run_preset(benchmark::State& state, void (*preset)(), bool render) {
    start_headless_program();
    clr_sys();
    preset();
    running = true;
    speedup = false;
    app_render = render;
    double t = 0;
    for (auto _ : state) {
        maintim_32(t, 0.02);
        t += 0.001;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["objects"] = double(ob.size());
}

void preset_a(benchmark::State& s, bool r) { run_preset(s, load_def, r); }
void preset_b(benchmark::State& s, bool r) { run_preset(s, load_b, r); }
void preset_c(benchmark::State& s, bool r) { run_preset(s, load_c, r); }
void preset_d(benchmark::State& s, bool r) { run_preset(s, load_d, r); }

BENCHMARK_CAPTURE(preset_a, render, true)->Iterations(bench_frames)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(preset_a, no_render, false)
    ->Iterations(bench_frames)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(preset_b, render, true)->Iterations(bench_frames)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(preset_b, no_render, false)
    ->Iterations(bench_frames)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(preset_c, render, true)->Iterations(bench_frames)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(preset_c, no_render, false)
    ->Iterations(bench_frames)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(preset_d, render, true)->Iterations(bench_frames)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(preset_d, no_render, false)
    ->Iterations(bench_frames)
    ->Unit(benchmark::kMillisecond);

} // namespace
