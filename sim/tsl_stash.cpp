// The scene set aside and put back.
#include "sim/tsl_stash.h"

#include "sim/tsl_saveload.h"

#include <utility>

scene_stash::scene_stash() : saved(std::move(scene)) {
    scene = scene_state_rec{};
    // The scratch scene starts from the view as it was: a file sets only what it names.
    scene.pan = saved.pan;
    scene.trk = saved.trk;
    scene.zoom = saved.zoom;
    scene.throttle = saved.throttle;
    scene.view_up = saved.view_up;
    init_tsl();
    mk_planets();
}

scene_stash::~scene_stash() {
    b2_world_free(scene.phys);
    scene = std::move(saved);
}
