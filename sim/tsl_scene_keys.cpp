// The table of scene file keys (see the header).
#include "sim/tsl_scene_keys.h"

#include <array>
#include <cstddef>

namespace {

using k = scene_key;
using p = scene_part;
using v = value_kind;

// Lists the scene file keys in one fixed table and answers lookups on it by key, by part or by
// part and name. Lookups by key index the table directly, while lookups by part go through
// per-part copies built from it on first use. Row order therefore carries meaning twice: a row's
// position must equal its scene_key value, and the order within a part is the order callers get
// back. For example, body_pos has value 7 and stands in row 7, after five sim rows and two body
// rows.
const std::vector<scene_key_rec> table = {
    {k::sim_pan, p::sim, "pan", v::pair},
    {k::sim_zoom, p::sim, "zoom", v::real},
    {k::sim_throttle, p::sim, "throttle", v::real},
    {k::sim_track, p::sim, "track", v::id},
    {k::sim_view, p::sim, "view", v::flag},
    {k::body_angle, p::body, "angle", v::real},
    {k::body_angvel, p::body, "angvel", v::real},
    {k::body_pos, p::body, "pos", v::pair},
    {k::body_vel, p::body, "vel", v::pair},
    {k::body_flags, p::body, "flags", v::hex},
    {k::body_timer, p::body, "timer", v::real},
    {k::body_element, p::body, "element", v::element},
    {k::hinge_id_a, p::hinge, "id_a", v::id},
    {k::hinge_id_b, p::hinge, "id_b", v::id},
    {k::hinge_pos, p::hinge, "pos", v::pair},
    {k::hinge_motor, p::hinge, "motor", v::flag},
    {k::hinge_auto_brake, p::hinge, "auto_brake", v::flag},
    {k::hinge_motor_speed, p::hinge, "motor_speed", v::real},
    {k::hinge_motor_torque, p::hinge, "motor_torque", v::real},
    {k::hinge_fwd_key, p::hinge, "fwd_key", v::quoted},
    {k::hinge_bck_key, p::hinge, "bck_key", v::quoted},
    {k::spring_id_a, p::spring, "id_a", v::id},
    {k::spring_id_b, p::spring, "id_b", v::id},
    {k::spring_pos_a, p::spring, "pos_a", v::pair},
    {k::spring_pos_b, p::spring, "pos_b", v::pair},
    {k::spring_len, p::spring, "len", v::real},
    {k::spring_k, p::spring, "k", v::real},
    {k::spring_damp, p::spring, "damp", v::real},
    {k::elem_id, p::element, "id", v::id},
    {k::elem_type, p::element, "type", v::integer},
    {k::elem_col_mask, p::element, "col_mask", v::hex},
    {k::elem_col_grp, p::element, "col_grp", v::integer},
    {k::elem_rest, p::element, "rest", v::real},
    {k::elem_fric, p::element, "fric", v::real},
    {k::elem_dens, p::element, "dens", v::real},
    {k::elem_off, p::element, "off", v::pair},
    {k::elem_ang, p::element, "ang", v::real},
    {k::elem_color, p::element, "color", v::colour},
    {k::elem_del_key, p::element, "del_key", v::quoted},
    {k::elem_surf, p::element, "surf", v::outline},
    {k::elem_rad, p::element, "rad", v::real},
    {k::elem_thrust, p::element, "thrust", v::real},
    {k::elem_thr_key, p::element, "thr_key", v::quoted},
    {k::elem_fuel, p::element, "fuel", v::real},
    {k::elem_fuel_mass, p::element, "fuel_mass", v::real},
};

// Must equal the number of scene_part values, because a part's value is used unchecked as an index
// into both arrays.
constexpr std::size_t part_count = 5;

// The rows and the names of each part, made once.
struct parts_rec {
    std::array<std::vector<scene_key_rec>, part_count> rows{};
    // These views point at the string literals in the table, so copying them leaves no dangling
    // text.
    std::array<std::vector<std::string_view>, part_count> names{};
};

const parts_rec& parts() {
    // Built on the first call and never refreshed, so that call must come after table has been
    // initialised; the references handed out stay valid until program exit.
    static const parts_rec by_part = [] {
        parts_rec b{};
        for (const scene_key_rec& r : table) {
            b.rows[static_cast<std::size_t>(r.part)].push_back(r);
            b.names[static_cast<std::size_t>(r.part)].push_back(r.name);
        }
        return b;
    }();
    return by_part;
}

} // namespace

std::string_view scene_section(scene_part part) {
    switch (part) {
    case scene_part::sim:
        return "[sim]";
    case scene_part::body:
        return "[body]";
    case scene_part::hinge:
        return "[hinge]";
    case scene_part::spring:
        return "[spring]";
    default:
        return {};
    }
}

const std::vector<scene_key_rec>& scene_key_table() { return table; }

const std::vector<scene_key_rec>& scene_keys_of(scene_part part) {
    return parts().rows[static_cast<std::size_t>(part)];
}

// The part is needed because names repeat: "pos" gives body_pos under body but hinge_pos under
// hinge. A linear scan is enough for at most 17 rows.
scene_key find_scene_key(scene_part part, std::string_view name) {
    for (const scene_key_rec& r : scene_keys_of(part))
        if (r.name == name) return r.key;
    return scene_key::none;
}

// Indexes without a bounds check; none has value 45, one past the last row.
const scene_key_rec& scene_key_row(scene_key key) { return table[static_cast<std::size_t>(key)]; }

const std::vector<std::string_view>& scene_key_names(scene_part part) {
    return parts().names[static_cast<std::size_t>(part)];
}
