// The keys of scene files in one table: every key line of [sim], [body], [hinge] and [spring]
// and every element item, with the kind of its value, part by part in the order the writer
// writes them. The reader looks names up here, the writer takes its spelling and its line
// order from here, and the checker its list of known names for hints. A new key is a row
// here, a case where the reader reads it and one where the writer writes it.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

// Where a key is written: a key line of a section, or an item of an element line.
enum class scene_part : std::uint8_t { sim, body, hinge, spring, element };

// How a value is read, checked and written.
enum class value_kind : std::uint8_t {
    real,    // "0.250000"
    pair,    // "x,y" of reals
    integer, // decimal
    hex,     // eight hexadecimal digits
    flag,    // integer, nonzero means true; written as 1 or 0
    quoted,  // a name between double quotes; written only when not empty
    id,      // an element id, shifted by the read's id offset
    colour,  // three channels
    outline, // vertices "x,y|x,y|..."
    element, // an element line of a [body]
};

// Every key, part by part in writing order.
enum class scene_key : std::uint8_t {
    sim_pan,
    sim_zoom,
    sim_throttle,
    sim_track,
    sim_view,
    body_angle,
    body_angvel,
    body_pos,
    body_vel,
    body_flags,
    body_timer,
    body_element,
    hinge_id_a,
    hinge_id_b,
    hinge_pos,
    hinge_motor,
    hinge_auto_brake,
    hinge_motor_speed,
    hinge_motor_torque,
    hinge_fwd_key,
    hinge_bck_key,
    spring_id_a,
    spring_id_b,
    spring_pos_a,
    spring_pos_b,
    spring_len,
    spring_k,
    spring_damp,
    elem_id,
    elem_type,
    elem_col_mask,
    elem_col_grp,
    elem_rest,
    elem_fric,
    elem_dens,
    elem_off,
    elem_ang,
    elem_color,
    elem_del_key,
    elem_surf,
    elem_rad,
    elem_thrust,
    elem_thr_key,
    elem_fuel,
    elem_fuel_mass,
    none, // not a key of the part looked in
};

// One row of the table.
struct scene_key_rec {
    scene_key key;
    scene_part part;
    std::string_view name; // as written, compared exactly and case-sensitively
    value_kind kind;
};

// The section line that opens a part ("[sim]", "[body]", "[hinge]", "[spring]"); empty for
// element items, which are not a section.
std::string_view scene_section(scene_part part);
// The section of link lines, which has no keys.
inline constexpr std::string_view scene_links_section = "[links]";

// The whole table, part by part, each part in writing order.
const std::vector<scene_key_rec>& scene_key_table();
// The rows of one part, in writing order.
const std::vector<scene_key_rec>& scene_keys_of(scene_part part);
// The key of the part with this name, or scene_key::none.
scene_key find_scene_key(scene_part part, std::string_view name);
// The row of a key (not scene_key::none); the table's rows are in the order of scene_key.
const scene_key_rec& scene_key_row(scene_key key);
// The names of a part's keys, in writing order.
const std::vector<std::string_view>& scene_key_names(scene_part part);
