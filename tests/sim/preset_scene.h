// Scene set-up shared by the simulation tests and the step benchmark: a fresh scene with the
// three planets (scene_reset.h), and the four presets loaded from the shipped scene files the way
// the program loads them. No test framework here, so benchmarks can include it too.
#pragma once

#include "sim/tsl_rec.h"
#include "sim/tsl_saveload.h"
#include "tests/sim/scene_reset.h"

#include <cstdint>
#include <string>

// Path of a shipped scene file.
inline std::string shipped_scene(const char* name) {
    return std::string(TESSALY_SOURCE_DIR) + "/scn/" + name;
}

// Appends a "tab" link between the elements with ids a and b; in use only if both resolve.
inline void add_tab_link(int32_t a, int32_t b) {
    link_rec l{};
    l.key = "tab";
    int32_t ea = -1, eb = -1;
    l.used = id_to_ne(a, l.ob_a, ea) && id_to_ne(b, l.ob_b, eb);
    l.el_a = ea;
    l.el_b = eb;
    links.push_back(l);
}

// Loads preset 'A' (default), 'B' (ship with two welded boosters), 'C' (booster) or 'D'
// (lander) into a fresh scene and tracks its craft.
inline void load_preset(char which) {
    fresh_scene();
    switch (which) {
    case 'A':
        trk_id = load_sim(shipped_scene("default.scn"), zvec2);
        break;
    case 'B': {
        load_sim(shipped_scene("debris.scn"), zvec2);
        const int32_t r1 = load_sim(shipped_scene("tiny_booster.scn"), {8.42, -7.5});
        const int32_t r2 = load_sim(shipped_scene("tiny_booster.scn"), {20.42, -7.5});
        trk_id = load_sim(shipped_scene("triangle_ship.scn"), zvec2);
        add_tab_link(r1, trk_id);
        add_tab_link(r2, trk_id);
        update_linkage();
        break;
    }
    case 'C':
        load_sim(shipped_scene("debris.scn"), zvec2);
        trk_id = load_sim(shipped_scene("tiny_booster.scn"), zvec2);
        break;
    default:
        load_sim(shipped_scene("debris.scn"), zvec2);
        trk_id = load_sim(shipped_scene("lander_big.scn"), zvec2);
        break;
    }
    upd_tracker();
}
