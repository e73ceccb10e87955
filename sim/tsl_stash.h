// Setting the scene aside: while a scene_stash lives, the scene globals hold an empty scratch
// scene in a fresh world with the three planets (ids from 0, tracking element 0, the throttle
// as it was); when it ends, the scratch world is freed and the scene, the world and the view come
// back as they were, whatever happened in between. For reading or writing a scene file that is not
// the game's (the checker, the craft editor) with the game's own reader and writer.
#pragma once

#include "sim/tsl_rec.h"

#include <vector>

struct scene_stash {
    scene_state_rec saved{}; // the game's scene, whole

    scene_stash();
    ~scene_stash();
    scene_stash(const scene_stash&) = delete;
    scene_stash& operator=(const scene_stash&) = delete;
};
