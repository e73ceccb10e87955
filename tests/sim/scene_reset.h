// Resetting the simulation's global scene between tests, benchmark runs and fuzz inputs. No
// test framework and no build-time paths here, so every kind of target can include it.
#pragma once

#include "physics/phys2d.h"
#include "sim/engine.h"
#include "sim/tsl.h"
#include "sim/tsl_rec.h"

// Frees the world when one exists and empties the scene's arrays.
inline void drop_scene() {
    if (phys.contact_manager != nullptr) b2_world_free(phys);
    phys = b2_world_rec{};
    ob.clear();
    hinges.clear();
    springs.clear();
    links.clear();
    planets.clear();
}

// An empty scene with ids, view and switches at their defaults and a new world without
// planets.
inline void empty_scene() {
    drop_scene();
    last_id = 0;
    trk_id = -1;
    trk = zvec2;
    pan = zvec2;
    spr_run = true;
    speedup = false;
    running = true;
    throttle = throttle_default;
    engine_keys_release();
    tsl_start();
    init_tsl();
}

// An empty scene whose world has the three planets.
inline void fresh_scene() {
    empty_scene();
    mk_planets();
}
