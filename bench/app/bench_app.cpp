// Whole frames of the program, headless: each preset from a fresh reset, 3,000 frames with
// drawing and 3,000 with --no-render, and with the flight instruments over them (the panel,
// the key help and the map or the turned view). Frames per second are reported as items per
// second.
#include "app/app_shell.h"
#include "app/key_help.h"
#include "base/asys.h"
#include "display/sdisdl.h"
#include "graphics/text_common.h"
#include "sim/tsl.h"
#include "sim/tsl_rec.h"
#include "tests/app/headless_program.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int bench_frames = 3000;

// The preset from a fresh reset, running at x1.
void start_preset(void (*preset)(), bool render) {
    start_headless_program();
    clr_sys();
    preset();
    running = true;
    speedup = false;
    app_render = render;
}

void run_frames(benchmark::State& state) {
    double t = 0;
    for (auto _ : state) {
        maintim_32(t, 0.02);
        t += 0.001;
    }
    state.SetItemsProcessed(state.iterations());
}

void run_preset(benchmark::State& state, void (*preset)(), bool render) {
    start_preset(preset, render);
    run_frames(state);
    state.counters["objects"] = double(ob.size());
}

void press(std::uint16_t key) {
    mainevent(sdi_ev_key_down, 0, 0, key, 0);
    mainevent(sdi_ev_key_up, 0, 0, key, 0);
}

// Frames with every overlay: the help switched on for good, the panel, and world = 'm' (the
// map) or 'v' (the turned view), switched on by their keys and off again afterwards.
void run_instruments(benchmark::State& state, void (*preset)(), std::uint16_t world) {
    start_preset(preset, true);
    if (key_help_visible()) key_help_toggle();
    key_help_toggle();
    press(world);
    run_frames(state);
    press(world);
    key_help_toggle();
}

void instruments_a(benchmark::State& s, std::uint16_t w) { run_instruments(s, load_def, w); }
void instruments_b(benchmark::State& s, std::uint16_t w) { run_instruments(s, load_b, w); }

BENCHMARK_CAPTURE(instruments_a, map, std::uint16_t('m'))
    ->Iterations(bench_frames)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(instruments_a, turned_view, std::uint16_t('v'))
    ->Iterations(bench_frames)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(instruments_b, map, std::uint16_t('m'))
    ->Iterations(bench_frames)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(instruments_b, turned_view, std::uint16_t('v'))
    ->Iterations(bench_frames)
    ->Unit(benchmark::kMillisecond);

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
