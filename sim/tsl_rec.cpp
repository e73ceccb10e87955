// Scene globals and the four lookups over them (id_to_ne, test_elem, upd_tracker, pick_trk).
#include "sim/tsl_rec.h"

#include <cstddef>

// Must stay defined above the references below: they bind to its members, and globals of one
// source file are initialised in order of definition. They are aliases, not copies, so assigning a
// whole new record to scene changes what ob, phys and the others show without rebinding them.
scene_state_rec scene{};
std::vector<ob_rec>& ob = scene.ob;
vec2& pan = scene.pan;
vec2& trk = scene.trk;
double& zoom = scene.zoom;
int32_t& trk_id = scene.trk_id;
bool& view_up = scene.view_up;
int32_t& last_id = scene.last_id;
b2_world_rec& phys = scene.phys;
std::vector<planet_rec>& planets = scene.planets;
std::vector<spring_rec>& springs = scene.springs;
std::vector<hinge_rec>& hinges = scene.hinges;
std::vector<link_rec>& links = scene.links;

bool running = false;
bool spr_run = true;
bool speedup = false;
int32_t mx = 0;
int32_t my = 0;
contact_istener cont_lst{};

void* ob_index_to_user_data(int32_t obi) {
    // The index itself is stored as the pointer value and must never be dereferenced. Object 0
    // becomes a null pointer on common platforms, so null user data cannot serve to mean "no
    // object".
    return reinterpret_cast<void*>(static_cast<std::intptr_t>(obi));
}

int32_t user_data_to_ob_index(const void* user_data) {
    return static_cast<int32_t>(reinterpret_cast<std::intptr_t>(user_data));
}

bool id_to_ne(int32_t id, int32_t& obi, int32_t& eli) {
    if (id == -1) return false;
    obi = -1;
    eli = -1;
    bool found = false;
    for (std::size_t i = 0; i < ob.size(); ++i) {
        const ob_rec& o = ob[i];
        if (!o.used) continue;
        for (std::size_t j = 0; j < o.elems.size(); ++j) {
            const ob_elem_rec& e = o.elems[j];
            if (e.used && e.id == id) {
                obi = static_cast<int32_t>(i);
                eli = static_cast<int32_t>(j);
                found = true;
                // Leaves only the inner loop; later objects are still searched and overwrite the
                // result. With id 5 in objects 2 and 6, obi ends as 6, while inside one object the
                // lowest element index wins.
                break;
            }
        }
    }
    return found;
}

bool test_elem(int32_t obi, int32_t eli) {
    if (obi < 0 || static_cast<std::size_t>(obi) >= ob.size()) return false;
    const ob_rec& o = ob[static_cast<std::size_t>(obi)];
    if (!o.used) return false;
    if (eli < 0 || static_cast<std::size_t>(eli) >= o.elems.size()) return false;
    return o.elems[static_cast<std::size_t>(eli)].used;
}

void upd_tracker() {
    int32_t obi = -1;
    int32_t eli = -1;
    if (!id_to_ne(trk_id, obi, eli)) return;
    const ob_rec& o = ob[static_cast<std::size_t>(obi)];
    // Debris has no body, so trk keeps its previous value here.
    if (o.body == nullptr) return;
    trk = body_getworldpoint(o.body, o.elems[static_cast<std::size_t>(eli)].off);
}

int32_t pick_trk(int32_t first_ob) {
    // A negative value cast to size_t would become huge and the loop would never run.
    if (first_ob < 0) first_ob = 0;
    // The test uses i before the decrement, so the unsigned index never wraps: with 3 objects and
    // first_ob 1 the body sees 2, then 1.
    for (std::size_t i = ob.size(); i-- > static_cast<std::size_t>(first_ob);) {
        const ob_rec& o = ob[i];
        if (!o.used) continue;
        for (const ob_elem_rec& e : o.elems) {
            if (e.used && (e.type == elem_quad || e.type == elem_outline)) return e.id;
        }
    }
    // Nothing to track. (Returning the number of objects minus one here would name an
    // unrelated element id by accident.)
    return -1;
}
