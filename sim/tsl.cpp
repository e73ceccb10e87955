// The simulation step, debris orbits, contact hooks and key-bound actions.
// Invariants kept here: an object with flag 16 (debris) has no body; whenever this module
// destroys a body it first drops every hinge joint and hinge or spring body reference that
// involves the object (drop_body_refs), so no record ever names a destroyed body or joint.
// Hinges and springs of an object that became debris therefore do nothing until the next
// relink rebuilds them.
#include "sim/tsl.h"

#include "physics/phys2d.h"
#include "sim/engine.h"
#include "sim/speed_levels.h"
#include "sim/tsl_rec.h"
#include "sim/tsl_saveload.h"
#include "sim/tsl_spring.h"

#include <cmath>

namespace {

bool has_flag(const ob_rec& o, uint32_t bit) { return (o.flags & bit) != 0; }

// Destroys object obi's body with its fixtures and joints; the object keeps its records.
void destroy_object_body(int32_t obi) {
    ob_rec& o = ob[std::size_t(obi)];
    if (o.body == nullptr) return;
    drop_body_refs(obi);
    for (ob_elem_rec& e : o.elems) {
        for (pfixture_rec& f : e.fixtures) f = nullptr;
    }
    b2_destroybody(phys, o.body, true);
    o.body = nullptr;
}

// Takes object obi out of the scene and retires the joints that named its elements.
void delete_object(int32_t obi) {
    destroy_object_body(obi);
    ob[std::size_t(obi)].used = false;
    clear_joints();
}

// Turns object obi into debris: its motion goes into the records, its body away.
void make_debris(int32_t obi) {
    ob_rec& o = ob[std::size_t(obi)];
    o.flags |= ob_flag_debris;
    if (o.body == nullptr) return;
    o.pos = body_getposition(o.body);
    o.vel = o.body->linear_velocity;
    o.angvel = o.body->angular_velocity;
    o.angle = body_getangle(o.body);
    destroy_object_body(obi);
}

// Brings debris object obi back into the world at its orbit state.
void end_debris(int32_t obi) {
    ob[std::size_t(obi)].flags &= ~ob_flag_debris;
    ob_to_body(obi, zvec2, zvec2);
}

// Object index of a contact side, or -1 for a planet or a body without a valid object.
int32_t contact_object(const fixture_rec* f) {
    if (f == nullptr || f->body == nullptr) return -1;
    for (const planet_rec& p : planets) {
        if (p.body == f->body) return -1;
    }
    const int32_t obi = user_data_to_ob_index(f->body->user_data);
    if (obi < 0 || std::size_t(obi) >= ob.size()) return -1;
    return obi;
}

void arm_fuse(ob_rec& o) {
    o.timer = tsl_fuse_delay;
    o.flags |= ob_flag_timed;
}

bool is_finite(vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }

void gravity_from(const planet_rec& pl) {
    const vec2 pos = body_getposition(pl.body);
    const vec2 p{std::nearbyint(pos.x), std::nearbyint(pos.y)};
    for (pbody_rec b = phys.body_list; b != nullptr; b = b->next) {
        if (b == pl.body || b->type != b2_dynamicBody || !body_isawake(b)) continue;
        const vec2 d = subv(body_getposition(b), p);
        const double s = pl.mu / modvs(d);
        const vec2 f = nmulv(nmulv(nrvec(d), s), b->mass);
        // At the centre the pull has no direction (0 times infinity); such a force, or any
        // other that is not finite, is not applied.
        if (is_finite(f)) body_applyforcetocenter(b, f);
    }
}

// Motor switching for hinges whose key (forward or backward, by pick) matches.
void switch_motors(const std::string& key, bool on, bool backward) {
    for (hinge_rec& h : hinges) {
        const std::string& k = backward ? h.bck_key : h.fwd_key;
        if (k != key || h.joint == nullptr) continue;
        auto* j = static_cast<revolute_joint_rec*>(h.joint);
        revolute_joint_enablemotor(j, on);
        j->motor_speed = backward ? -h.motor_speed : h.motor_speed;
    }
}

// Deletes the elements of object obi bound to key; true when a fixture was destroyed.
bool delete_elements(int32_t obi, const std::string& key) {
    bool found = false;
    ob_rec& o = ob[std::size_t(obi)];
    for (std::size_t i = 0; i < o.elems.size(); ++i) {
        if (o.elems[i].del_key != key) continue;
        for (pfixture_rec& f : o.elems[i].fixtures) {
            if (f == nullptr) continue;
            body_destroyfixture(o.body, f, true);
            f = nullptr;
            o.elems[i].used = false;
            clear_joints();
            found = true;
        }
        if (o.body->fixture_list == nullptr) {
            delete_object(obi);
            return found;
        }
    }
    return found;
}

} // namespace

void tsl_start() {
    cont_lst.begin_contact = begincontact;
    cont_lst.end_contact = endcontact;
    cont_lst.pre_solve = presolve;
    cont_lst.post_solve = postsolve;
}

int32_t sim_substeps(bool fast) {
    const int32_t s = fast ? 1 : 0;
    return (3 * s + 1) * 6;
}

void sim_substep() {
    check_debris();
    planet_gravity(tsl_step_length);
    do_engines(tsl_step_length);
    if (spr_run)
        do_springs();
    else
        hold_springs_off();
    do_actions(tsl_step_length);
    b2_step(phys, tsl_step_length, tsl_velocity_iterations, tsl_position_iterations);
}

void sim_step(double) {
    const int32_t n = frame_substeps();
    for (int32_t i = 0; i < n; ++i) sim_substep();
    substeps_done += n;
    upd_tracker();
}

void check_debris() {
    int32_t tob = -1;
    int32_t tel = -1;
    if (!id_to_ne(trk_id, tob, tel)) return;
    const ob_rec& tracked = ob[std::size_t(tob)];
    if (tracked.body == nullptr) return;
    const vec2 track = body_getworldpoint(tracked.body, tracked.elems[std::size_t(tel)].off);
    for (std::size_t i = 0; i < ob.size(); ++i) {
        const ob_rec& o = ob[i];
        if (!o.used || !has_flag(o, ob_flag_detachable)) continue;
        const bool debris = has_flag(o, ob_flag_debris);
        if (!debris && o.body == nullptr) continue;
        const vec2 at = debris ? o.pos : body_getposition(o.body);
        const double d2 = vdsts(at, track);
        if (d2 < tsl_debris_range_sq) {
            if (debris) end_debris(int32_t(i));
        } else if (!debris) {
            make_debris(int32_t(i));
        }
    }
}

void planet_gravity(double h) {
    for (const planet_rec& pl : planets) {
        if (pl.body != nullptr) gravity_from(pl);
    }
    for (ob_rec& o : ob) {
        if (!o.used || !has_flag(o, ob_flag_debris)) continue;
        calcdynrk(h, o.pos, o.vel);
        o.angle = o.angle + o.angvel * h;
    }
}

vec2 gracc(vec2 x) {
    vec2 a{};
    for (const planet_rec& pl : planets) {
        const vec2 d = subv(x, pl.pos);
        const double r2 = modvs(d);
        const double r = std::sqrt(r2);
        const vec2 pull = nmulv(d, pl.mu / r2 / r);
        // No pull at a planet's exact centre, nor one too close to it to be finite.
        if (is_finite(pull)) a = addv(a, pull);
    }
    return a;
}

void calcdynrk(double h, vec2& p, vec2& v) {
    const vec2 k1v = nmulv(gracc(p), h);
    const vec2 k1p = nmulv(v, h);
    const vec2 k2v = nmulv(gracc(addv(p, nmulv(k1p, 0.5))), h);
    const vec2 k2p = nmulv(addv(v, nmulv(k1v, 0.5)), h);
    const vec2 k3v = nmulv(gracc(addv(p, nmulv(k2p, 0.5))), h);
    const vec2 k3p = nmulv(addv(v, nmulv(k2v, 0.5)), h);
    const vec2 k4v = nmulv(gracc(addv(p, k3p)), h);
    const vec2 k4p = nmulv(addv(v, k3v), h);
    const vec2 dp = addv(addv(nmulv(addv(k2p, k3p), 2.0), k1p), k4p);
    const vec2 dv = addv(addv(nmulv(addv(k2v, k3v), 2.0), k1v), k4v);
    p = addv(vec2{dp.x / 6.0, dp.y / 6.0}, p);
    v = addv(vec2{dv.x / 6.0, dv.y / 6.0}, v);
}

void do_springs() {
    for (spring_rec& s : springs) {
        if (!spring_is_active(s)) continue;
        if (!test_elem(s.ob_a, s.el_a) || !test_elem(s.ob_b, s.el_b)) continue;
        wake_for_soft_start(s);
        if (!body_isawake(s.body_a) || !body_isawake(s.body_b)) continue;
        apply_spring(s, tsl_step_length);
    }
}

void do_actions(double h) {
    for (std::size_t i = 0; i < ob.size(); ++i) {
        ob_rec& o = ob[i];
        if (!o.used || !has_flag(o, ob_flag_timed)) continue;
        o.timer = o.timer - h;
        if (o.timer <= 0.0) delete_object(int32_t(i));
    }
}

void begincontact(contact_rec& contact) {
    const int32_t a = contact_object(contact.fixture_a);
    const int32_t b = contact_object(contact.fixture_b);
    if (a < 0 || b < 0) return;
    ob_rec& first = ob[std::size_t(a)];
    ob_rec& second = ob[std::size_t(b)];
    if (has_flag(first, ob_flag_fuse) && has_flag(second, ob_flag_trigger)) arm_fuse(first);
    if (has_flag(second, ob_flag_fuse) && has_flag(first, ob_flag_trigger)) arm_fuse(second);
}

void endcontact(contact_rec&) {}
void presolve(contact_rec&, const Tb2Manifold&) {}
void postsolve(contact_rec&, const Tb2ContactImpulse&) {}

void act_by_key(const std::string& key, bool on) {
    switch_motors(key, on, false);
    switch_motors(key, on, true);
}

void delete_by_key(const std::string& key) {
    bool found = false;
    for (std::size_t i = 0; i < ob.size(); ++i) {
        if (ob[i].body == nullptr) continue;
        if (delete_elements(int32_t(i), key)) found = true;
    }
    for (link_rec& l : links) {
        if (!l.used || l.key != key) continue;
        l.used = false;
        found = true;
    }
    if (found) update_linkage();
}
