// The scene set aside and put back.
#include "sim/tsl_stash.h"

#include "sim/engine.h"
#include "sim/tsl_saveload.h"

scene_stash::scene_stash() {
    obs.swap(ob);
    hs.swap(hinges);
    ss.swap(springs);
    ls.swap(links);
    ps.swap(planets);
    world = phys;
    pan_v = pan;
    trk_v = trk;
    zoom_v = zoom;
    throttle_v = throttle;
    view_up_v = view_up;
    trk_id_v = trk_id;
    last_id_v = last_id;
    last_id = 0;
    trk_id = 0;
    init_tsl();
    mk_planets();
}

scene_stash::~scene_stash() {
    b2_world_free(phys);
    phys = world;
    ob.swap(obs);
    hinges.swap(hs);
    springs.swap(ss);
    links.swap(ls);
    planets.swap(ps);
    pan = pan_v;
    trk = trk_v;
    zoom = zoom_v;
    throttle = throttle_v;
    view_up = view_up_v;
    trk_id = trk_id_v;
    last_id = last_id_v;
}
