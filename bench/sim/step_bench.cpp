// One frame of each preset scene (0 = A default, 1 = B, 2 = C, 3 = D): the simulation (6
// sub-steps, or 24 with speed-up) and the drawing of the scene into a cleared 1920 x 1080
// buffer; also each part alone, and the default rover while it drives.
#include "graphics/graph32.h"
#include "physics/phys2d.h"
#include "sim/tsl.h"
#include "sim/tsl_draw.h"
#include "sim/tsl_rec.h"
#include "sim/tsl_saveload.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

std::string scn(const char* name) { return std::string(TESSALY_SOURCE_DIR) + "/scn/" + name; }

void fresh_scene() {
    if (phys.contact_manager != nullptr) b2_world_free(phys);
    phys = b2_world_rec{};
    ob.clear();
    hinges.clear();
    springs.clear();
    links.clear();
    planets.clear();
    last_id = 0;
    trk_id = -1;
    tsl_start();
    init_tsl();
    mk_planets();
}

void tab_link(int32_t a, int32_t b) {
    link_rec l{};
    l.key = "tab";
    int32_t ea = -1, eb = -1;
    l.used = id_to_ne(a, l.ob_a, ea) && id_to_ne(b, l.ob_b, eb);
    l.el_a = ea;
    l.el_b = eb;
    links.push_back(l);
}

void preset(int which) {
    fresh_scene();
    if (which == 0) {
        trk_id = load_sim(scn("default.scn"), zvec2);
    } else if (which == 1) {
        load_sim(scn("debris.scn"), zvec2);
        const int32_t r1 = load_sim(scn("tiny_booster.scn"), {8.42, -7.5});
        const int32_t r2 = load_sim(scn("tiny_booster.scn"), {20.42, -7.5});
        trk_id = load_sim(scn("triangle_ship.scn"), zvec2);
        tab_link(r1, trk_id);
        tab_link(r2, trk_id);
        update_linkage();
    } else if (which == 2) {
        load_sim(scn("debris.scn"), zvec2);
        trk_id = load_sim(scn("tiny_booster.scn"), zvec2);
    } else {
        load_sim(scn("debris.scn"), zvec2);
        trk_id = load_sim(scn("lander_big.scn"), zvec2);
    }
    upd_tracker();
}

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
    for (auto _ : state) {
        sim_step(0.0);
        drfrect32(&s.spr, 0, 0, 1919, 1079, gclblack);
        tsl_draw_scene(&s.spr, addv(trk, pan), 1.0 / zoom);
        benchmark::DoNotOptimize(s.px.data());
    }
    speedup = false;
}

// The default scene with the rover driving (motors on, every body awake); arg: speed-up.
void bm_frame_driving(benchmark::State& state) {
    preset(0);
    speedup = state.range(0) != 0;
    screen s;
    act_by_key("d", true);
    for (int i = 0; i < 30; ++i) sim_step(0.0);
    for (auto _ : state) {
        sim_step(0.0);
        drfrect32(&s.spr, 0, 0, 1919, 1079, gclblack);
        tsl_draw_scene(&s.spr, addv(trk, pan), 1.0 / zoom);
        benchmark::DoNotOptimize(s.px.data());
    }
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
