// The scene: records of objects, elements, hinges, springs, links and planets, the growable
// arrays that own them, the view and tracking state, and four lookups over them.
// Records are never removed from their arrays while the scene lives: deleting clears `used`.
// Records refer to elements by (object index, element index) in memory and by element id in
// files. Body, joint and fixture references point into `phys` and die with that world.
#pragma once

#include "base/maths.h"
#include "geometry/geoms.h"
#include "graphics/grph.h"
#include "physics/phys2d.h"

#include <cstdint>
#include <string>
#include <vector>

// Object flag bits (ob_rec::flags). Other bits pass through to the scene file unchanged.
inline constexpr uint32_t ob_flag_fuse = 1;       // armed by touching a trigger
inline constexpr uint32_t ob_flag_trigger = 2;    // arms the fuses it touches
inline constexpr uint32_t ob_flag_timed = 4;      // timer counts down; deleted at <= 0
inline constexpr uint32_t ob_flag_detachable = 8; // leaves the world when far from the track
inline constexpr uint32_t ob_flag_debris = 16;    // outside the world, on a point-mass orbit

// Element kinds (ob_elem_rec::type); any other value behaves like elem_none.
inline constexpr int32_t elem_none = 0;    // no fixture
inline constexpr int32_t elem_quad = 1;    // one polygon from exactly 4 surf vertices
inline constexpr int32_t elem_outline = 2; // surf cut into convex pieces of <= 8 vertices
inline constexpr int32_t elem_circle = 3;  // circle of radius rad centred at off

// One element (shape) of an object.
struct ob_elem_rec {
    int32_t id{};                         // element id, unique in the scene
    vec2 off{};                           // position in the body frame
    double ang{};                         // rotation of the outline in the body frame, radians
    std::vector<pfixture_rec> fixtures{}; // fixtures made from it; valid while the body lives
    bool used{};                          // the element is live
    crgba color{};                        // drawing colour, copied into each fixture
    std::string del_key{};                // key name that deletes it; empty for none
    uint32_t col_mask{};                  // low 16 bits: category and mask bits of its fixtures
    int32_t col_grp{};                    // low 16 bits: signed group index of its fixtures
    int32_t type{};                       // kind: elem_none .. elem_circle
    double rest{};                        // restitution
    double fric{};                        // friction
    double dens{};                        // density
    double rad{};                         // circle radius (kind 3), world units
    aomvec2 surf{};                       // outline in the element frame (kinds 1 and 2)
    // Engine (sim/engine.h); all zero or empty for an element that does not push.
    double thrust{};       // newtons at full throttle, along the element's up axis at off
    std::string thr_key{}; // key name that burns it while held; empty for none
    double fuel{};         // seconds of burn at full thrust left
    double fuel_mass{};    // kilograms per second of burn; 0: the fuel weighs nothing
    // Builder's cache, never saved: the decomposition result (count and pieces) of the
    // outline cut_from; reused while surf is bit for bit the same (relinking rebuilds every
    // body from unchanged outlines).
    aomvec2 cut_from{};
    apolygon_rec cut_pieces{};
    int32_t cut_count{};
    bool cut_valid{};
};

// One scene object: one rigid body's worth of elements.
struct ob_rec {
    std::vector<ob_elem_rec> elems{}; // the object's elements
    pbody_rec body{};                 // its body in phys; null when unused or debris
    bool used{};                      // the object is live
    double timer{};                   // countdown of a timed object, seconds
    uint32_t flags{};                 // ob_flag_* bits
    vec2 vel{};                       // linear velocity, world units per second
    vec2 pos{};                       // world position of the body origin
    double angle{};                   // body rotation, radians
    double angvel{};                  // angular velocity, radians per second
};

// A revolute joint between two elements. ob_a/ob_b are object indices (element ids only
// inside relink_obs), el_a/el_b element indices within them.
struct hinge_rec {
    bool used{};           // the hinge is live
    int32_t ob_a{};        // object of the first element
    int32_t ob_b{};        // object of the second element
    int32_t el_a{};        // index of the first element in ob_a
    int32_t el_b{};        // index of the second element in ob_b
    pjoint_rec joint{};    // the joint built from it; null when none
    pbody_rec body_a{};    // body of ob_a when the joint was built
    pbody_rec body_b{};    // body of ob_b when the joint was built
    vec2 pos{};            // anchor relative to the first element's off, first body frame
    bool auto_brake{};     // stored and written back only
    bool motor{};          // the joint is built with its motor enabled
    double motor_speed{};  // forward motor speed, radians per second
    double motor_torque{}; // maximum motor torque
    std::string fwd_key{}; // key that drives the motor forward
    std::string bck_key{}; // key that drives the motor backward
};

// A spring force between two elements. body_a/body_b are null while either end has no
// body, and both are null when the two ends lie in one object: such a spring applies no force.
struct spring_rec {
    bool used{};    // the spring is live
    int32_t ob_a{}; // as in hinge_rec
    int32_t ob_b{};
    int32_t el_a{};
    int32_t el_b{};
    pbody_rec body_a{}; // body of ob_a, set by the builder
    pbody_rec body_b{}; // body of ob_b, set by the builder
    vec2 pos_a{};       // attachment relative to the first element's off, first body frame
    vec2 pos_b{};       // attachment relative to the second element's off, second body frame
    double len{};       // rest length, world units
    double k{};         // stiffness
    double damp{};      // damping along the spring, newton-seconds per metre; 0 for none
    // Soft start of a damped spring switched back on (never saved): while soft_left > 0 the
    // rest length eases linearly from soft_len (the length when it came on) to len.
    bool soft_pending{}; // springs were off: the next force starts a soft start
    double soft_len{};   // length when it came back on, world units
    double soft_left{};  // seconds of soft start left
};

// A weld between two elements, realised by regrouping elements into objects.
struct link_rec {
    bool used{};    // the link is live
    int32_t ob_a{}; // as in hinge_rec
    int32_t ob_b{};
    int32_t el_a{};
    int32_t el_b{};
    std::string key{}; // key name that releases it; never stored in files
};

// A fixed, rotating gravity source.
struct planet_rec {
    pbody_rec body{}; // the planet's kinematic body
    double mu{};      // gravity parameter, negative (accelerations point at the planet)
    double radius{};  // world units
    crgba color{};    // drawing colour
    vec2 pos{};       // centre
    double rest{};    // restitution of its fixture
    double fric{};    // friction of its fixture
    double dens{};    // density; enters mu
    double angvel{};  // spin, radians per second
};

// The scene as one record: what a scene file is read into and saved from, with the world
// built from it. Reading another file with the game's own reader (the checker, the editor)
// sets the whole record aside and puts it back (tsl_stash.h), so state that belongs to the
// scene goes here and nowhere else; the session's switches and the input state stay outside.
struct scene_state_rec {
    std::vector<ob_rec> ob{};          // all objects; index = identity in the world
    std::vector<hinge_rec> hinges{};   // all hinges
    std::vector<spring_rec> springs{}; // all springs
    std::vector<link_rec> links{};     // all links
    std::vector<planet_rec> planets{}; // the planets
    b2_world_rec phys{};               // the physics world
    vec2 pan{};                        // view offset added to trk
    vec2 trk{};                        // world position of the tracked element
    double zoom = 0.06;                // world units per screen pixel
    int32_t trk_id = 0;                // element id of the tracked element; -1 for none
    int32_t last_id = 0;               // one past the highest element id in use
    bool view_up = false;              // the view turns with the local vertical (view=1)
    double throttle = 1.0;             // engine throttle, 0 to 1 (engine.h; saved as throttle)
};
extern scene_state_rec scene;

// Scene globals: the fields of scene under their own names.
extern std::vector<ob_rec>& ob;
extern vec2& pan;
extern vec2& trk;
extern double& zoom;
extern int32_t& trk_id;
extern bool& view_up;
extern int32_t& last_id;
extern b2_world_rec& phys;
extern std::vector<planet_rec>& planets;
extern std::vector<spring_rec>& springs;
extern std::vector<hinge_rec>& hinges;
extern std::vector<link_rec>& links;

// Session globals, kept when another file is read.
extern bool running;             // the simulation advances each frame
extern bool spr_run;             // springs apply their forces (true)
extern bool speedup;             // fast-forward
extern int32_t mx, my;           // pointer position of the previous pointer event
extern contact_istener cont_lst; // contact hooks; filled by the simulation module

// Object index stored in a body's user_data, and back.
void* ob_index_to_user_data(int32_t obi);
int32_t user_data_to_ob_index(const void* user_data);

// Finds the live element with this id (highest object index wins). For id -1: false, outputs
// untouched. Otherwise both outputs are set to -1 first.
bool id_to_ne(int32_t id, int32_t& obi, int32_t& eli);
// True when (obi, eli) names a live element of a live object; any index may be out of range.
bool test_elem(int32_t obi, int32_t eli);
// Refreshes trk from the tracked element when it resolves and its object has a body.
void upd_tracker();
// Id of the first polygon element (kind 1 or 2) of the last used object, scanning down to
// first_ob, that has one; -1 when none has.
int32_t pick_trk(int32_t first_ob);
