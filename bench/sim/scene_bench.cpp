// Scene benchmarks on a generated scene of 2,000 objects with 5 elements each (quadrilateral,
// 12-vertex concave outline, circle, 12-vertex convex outline, quadrilateral), each object's
// elements chained by 4 links: reading and building, relinking, and saving.
#include "sim/tsl_saveload.h"
#include "tests/sim/scene_reset.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

// Builds one large scene as text in memory, then times separate stages of handling it through the
// shared global scene state. The text is generated once, and each benchmark first resets the scene
// and loads that text. Loading and relinking change what they measure, so they start from a fresh
// scene on every pass with the clock paused; writing text and saving load once and repeat on the
// same scene.
constexpr int bench_objects = 2000;
constexpr int elems_per_object = 5;

// Places points 30 degrees apart, with a bar between points and none at the end. The concave form
// halves the radius of odd points, so i = 1 gives "0.433013,0.250000".
std::string outline12(bool concave) {
    std::string s;
    for (int i = 0; i < 12; ++i) {
        const double a = 2 * 3.141592653589793 * i / 12;
        const double r = concave && (i % 2) ? 0.5 : 1.0;
        if (i) s += "|";
        s += std::to_string(r * std::cos(a)) + "," + std::to_string(r * std::sin(a));
    }
    return s;
}

// Ids run on across objects, so object 1 holds ids 5 to 9 and its links are 5,6 to 8,9. Links
// gather in their own string because their section follows all the bodies.
std::string generated_scene() {
    const std::string quad = "surf:-0.5,-0.5|0.5,-0.5|0.5,0.5|-0.5,0.5;";
    const std::string star = "surf:" + outline12(true) + ";";
    const std::string round = "surf:" + outline12(false) + ";";
    std::string text = "[sim]\npan=0,0\nzoom=0.06\n";
    std::string link_lines = "[links]\n";
    int id = 0;
    for (int i = 0; i < bench_objects; ++i) {
        // Objects fill rows of 100 at a spacing of 12: i = 250 lands in column 50, row 2, at
        // 600,1124.
        text += "[body]\npos=" + std::to_string((i % 100) * 12.0) + "," +
                std::to_string(1100.0 + (i / 100) * 12.0) + "\nflags=00000000\n";
        const std::string kinds[elems_per_object] = {"type:1;" + quad, "type:2;" + star,
                                                     "type:3;rad:0.5;", "type:2;" + round,
                                                     "type:1;" + quad};
        for (int k = 0; k < elems_per_object; ++k) {
            text += "element=id:" + std::to_string(id + k) +
                    ";col_mask:00000001;rest:0.1;fric:0.5;dens:1;off:" + std::to_string(k * 2.0) +
                    ",0;ang:0.1;color:200,100,50;" + kinds[k] + "\n";
            if (k > 0)
                link_lines += std::to_string(id + k - 1) + "," + std::to_string(id + k) + "\n";
        }
        id += elems_per_object;
    }
    return text + link_lines;
}

const std::string& scene_text_fixture() {
    static const std::string text = generated_scene();
    return text;
}

void BM_load_and_build(benchmark::State& state) {
    const std::string& text = scene_text_fixture();
    for (auto _ : state) {
        state.PauseTiming();
        fresh_scene();
        state.ResumeTiming();
        benchmark::DoNotOptimize(load_sim_text(text, zvec2));
    }
    // Read after the loop, so it counts the objects left by the last load.
    state.counters["objects"] = static_cast<double>(ob.size());
}
BENCHMARK(BM_load_and_build)->Unit(benchmark::kMillisecond);

void BM_relink(benchmark::State& state) {
    const std::string& text = scene_text_fixture();
    for (auto _ : state) {
        state.PauseTiming();
        fresh_scene();
        load_sim_text(text, zvec2);
        state.ResumeTiming();
        update_linkage();
    }
}
BENCHMARK(BM_relink)->Unit(benchmark::kMillisecond);

void BM_scene_to_text(benchmark::State& state) {
    fresh_scene();
    load_sim_text(scene_text_fixture(), zvec2);
    for (auto _ : state) {
        recompact_sim();
        benchmark::DoNotOptimize(scene_to_text());
    }
}
BENCHMARK(BM_scene_to_text)->Unit(benchmark::kMillisecond);

void BM_save(benchmark::State& state) {
    fresh_scene();
    load_sim_text(scene_text_fixture(), zvec2);
    // mkdtemp overwrites the X characters in place, so this must be a writable array.
    char tmpl[] = "/tmp/scene_bench_XXXXXX";
    const std::string dir = ::mkdtemp(tmpl);
    const std::string path = dir + "/current.scn";
    for (auto _ : state) save_sim(path);
    // rmdir removes only an empty directory, so the saved file goes first.
    std::remove(path.c_str());
    ::rmdir(dir.c_str());
}
BENCHMARK(BM_save)->Unit(benchmark::kMillisecond);

} // namespace
