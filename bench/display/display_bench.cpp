// Display host costs: the headless host's overhead per frame, and the window host's
// per-frame presentation at 1920 x 1080 (texture upload and quad, with and without the
// buffer swap), measured to completion with glFinish. The window benchmarks need DISPLAY.
#include "display/sdi_eng_gl.h"
#include "display/sdisdl.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr std::int32_t full_w = 1920;
constexpr std::int32_t full_h = 1080;
constexpr std::int32_t headless_frames = 1000;

std::int64_t frames_seen = 0;
void empty_frame(double, double) { ++frames_seen; }
void ignore_event(std::int32_t, std::int32_t, std::int32_t, std::uint16_t, tshiftstate) {}

void BM_headless_frame_overhead(benchmark::State& state) {
    sdi_host_options_rec o{};
    o.kind = sdi_host_kind::headless;
    o.frames = headless_frames;
    sdi_choose_host(o);
    setsdi(full_w, full_h, 32, false, "Tessaly", empty_frame, ignore_event);
    for (auto _ : state) {
        sdiloop();
        benchmark::DoNotOptimize(frames_seen);
    }
    state.SetItemsProcessed(state.iterations() * headless_frames);
    state.SetLabel("items = frames");
}
BENCHMARK(BM_headless_frame_overhead);

// A long replay: one event before every frame. Delivery walks the list once, so the cost per
// frame stays that of one event, not of the whole list.
void BM_headless_frames_with_an_event_each(benchmark::State& state) {
    const auto frames = static_cast<std::int32_t>(state.range(0));
    sdi_host_options_rec o{};
    o.kind = sdi_host_kind::headless;
    o.frames = frames;
    for (std::int32_t k = 1; k <= frames; ++k) o.events.push_back({k, sdi_ev_move, k, 10, 0, 0});
    sdi_choose_host(o);
    setsdi(64, 48, 32, false, "Tessaly", empty_frame, ignore_event);
    for (auto _ : state) {
        sdiloop();
        benchmark::DoNotOptimize(frames_seen);
    }
    state.SetItemsProcessed(state.iterations() * frames);
    state.SetLabel("items = frames");
}
BENCHMARK(BM_headless_frames_with_an_event_each)->Arg(1000)->Arg(200000);

// Opens the window host once; false (with the reason) when there is no display.
bool open_window(std::string& reason) {
    static bool opened = false;
    static bool ok = false;
    static std::string why;
    if (!opened) {
        opened = true;
        ok = sdi_window_available(why);
        if (ok) {
            sdi_choose_host(sdi_host_options_rec{});
            setsdi(full_w, full_h, 32, false, "Tessaly", empty_frame, ignore_event);
            crgba* p = pixels32(sdiscrp);
            for (std::int32_t i = 0; i < full_w * full_h; ++i)
                p[i] = tcrgba(std::uint8_t(i), std::uint8_t(i >> 8), std::uint8_t(i >> 16), 0);
        }
    }
    reason = why;
    return ok;
}

void BM_window_upload_and_draw(benchmark::State& state) {
    std::string reason;
    if (!open_window(reason)) {
        state.SkipWithError(("skipped, no window: " + reason).c_str());
        return;
    }
    for (auto _ : state) {
        sdi_gl_draw();
        sdi_gl_finish();
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t{full_w} * full_h * 4);
}
BENCHMARK(BM_window_upload_and_draw)->Unit(benchmark::kMillisecond);

void BM_window_present_with_swap(benchmark::State& state) {
    std::string reason;
    if (!open_window(reason)) {
        state.SkipWithError(("skipped, no window: " + reason).c_str());
        return;
    }
    for (auto _ : state) {
        sdi_gl_present();
        sdi_gl_finish();
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t{full_w} * full_h * 4);
}
BENCHMARK(BM_window_present_with_swap)->Unit(benchmark::kMillisecond);

} // namespace
