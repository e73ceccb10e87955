// Edits of the craft as commands with an undo stack. Every edit is one command: a list of
// record changes (which table, which index, the record before and after, or an append), so
// undoing puts back the records before and redoing the ones after, in order. An edit that
// cannot be done changes nothing and says why.
#pragma once

#include "editor/ed_craft.h"

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

enum class ed_table : int32_t { part, hinge, spring, link };

using ed_record = std::variant<ob_rec, hinge_rec, spring_rec, link_rec>;

// One record change: appended records are removed again by undo.
struct ed_change {
    ed_table table{};
    int32_t index{};
    bool appended{};
    ed_record before{};
    ed_record after{};
};

struct ed_command {
    std::string label{}; // what the edit did, for the status line ("Placed Wheel")
    std::vector<ed_change> changes{};
    int32_t track_before{-1}; // the craft's tracked part before and after the edit
    int32_t track_after{-1};
};

struct ed_history {
    std::vector<ed_command> done{};
    std::vector<ed_command> undone{};
};

// Outcome of an edit: ok with what was done, or not ok with the reason.
struct ed_result {
    bool ok{};
    std::string message{};
    int32_t index{-1}; // the part, hinge or spring the edit made or changed
};

// Default settings of new joints.
inline constexpr double ed_hinge_speed = 4.0; // radians per second
inline constexpr double ed_hinge_torque = 200.0;
inline constexpr double ed_spring_k = 100.0;
inline constexpr double ed_spring_damp = 10.0; // newton-seconds per metre

// Key names the game acts on, for parts (deleted on release) and hinge motors.
bool ed_delete_key_ok(const std::string& name);
bool ed_motor_key_ok(const std::string& name);
// Key names an engine may burn on.
bool ed_engine_key_ok(const std::string& name);
// A key name as the screen shows it (the font has no brackets): "[" is "left bracket", "]"
// "right bracket", "tab" "Tab"; other names stand as they are.
std::string ed_key_label(const std::string& name);
// Palette name of a part ("part" when it matches no entry, up to mirroring).
std::string ed_part_name(const ed_craft_rec& c, int32_t part);

ed_result ed_place(ed_craft_rec& c, ed_history& h, int32_t kind, vec2 want, bool grid);
ed_result ed_move(ed_craft_rec& c, ed_history& h, int32_t part, vec2 want, bool grid);
// Turns a part by steps of ed_turn_step (positive counter-clockwise) and snaps it again.
ed_result ed_rotate(ed_craft_rec& c, ed_history& h, int32_t part, int32_t steps, bool grid);
// Mirrors a part left to right about its centre.
ed_result ed_mirror(ed_craft_rec& c, ed_history& h, int32_t part);
// Deletes a part and every weld, hinge and spring on it.
ed_result ed_delete(ed_craft_rec& c, ed_history& h, int32_t part);
// Adds a weld between two parts, or removes the one there is.
ed_result ed_weld(ed_craft_rec& c, ed_history& h, int32_t a, int32_t b);
// Adds a hinge (anchor at b's centre) between two parts, or removes the one there is.
ed_result ed_hinge(ed_craft_rec& c, ed_history& h, int32_t a, int32_t b);
// Adds a spring (rest length the centres' distance) between two parts, or removes it.
ed_result ed_spring(ed_craft_rec& c, ed_history& h, int32_t a, int32_t b);
// Binds key name ("" to clear) to deleting the part.
ed_result ed_set_part_key(ed_craft_rec& c, ed_history& h, int32_t part, const std::string& name);
// Binds key name ("" to clear) to releasing a weld (link index) in flight.
ed_result ed_set_weld_key(ed_craft_rec& c, ed_history& h, int32_t link, const std::string& name);
// Binds key name ("" to clear) to a hinge motor's forward (backward = false) direction.
ed_result ed_set_hinge_key(ed_craft_rec& c, ed_history& h, int32_t hinge, bool forward,
                           const std::string& name);
// Binds key name ("" to clear) to burning an engine part.
ed_result ed_set_engine_key(ed_craft_rec& c, ed_history& h, int32_t part, const std::string& name);
// Changes an engine's thrust by the factor and its fuel by d_fuel seconds.
ed_result ed_tune_engine(ed_craft_rec& c, ed_history& h, int32_t part, double thrust_factor,
                         double d_fuel);
// Changes a hinge's motor speed by d_speed and its torque by the factor.
ed_result ed_tune_hinge(ed_craft_rec& c, ed_history& h, int32_t hinge, double d_speed,
                        double torque_factor);
// Changes a spring's stiffness by the factor, its rest length by d_len and its damping by
// damp_factor (a spring without damping gets ed_spring_damp when the factor is above 1).
ed_result ed_tune_spring(ed_craft_rec& c, ed_history& h, int32_t spring, double k_factor,
                         double d_len, double damp_factor = 1.0);
// Makes the part the one the game tracks.
ed_result ed_set_track(ed_craft_rec& c, ed_history& h, int32_t part);
// Replaces the whole craft (loading a file, starting anew) as one command.
ed_result ed_replace(ed_craft_rec& c, ed_history& h, const ed_craft_rec& with,
                     const std::string& label);

// Undo and redo; false (and nothing changed) when there is nothing to undo or redo.
bool ed_undo(ed_craft_rec& c, ed_history& h, std::string* label = nullptr);
bool ed_redo(ed_craft_rec& c, ed_history& h, std::string* label = nullptr);
