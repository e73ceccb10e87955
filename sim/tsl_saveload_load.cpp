// Scene file reader: splits the text into lines, sections, key lines and element items,
// appends the records it reads to the scene, resolves hinge, spring and link ids while it
// reads, then builds the physics for what it added. Nothing in the content is an error; when a
// diagnostics sink is given, every place where content is dropped or changed is reported to it.
#include "sim/tsl_saveload.h"

#include "base/strtool.h"
#include "base/strval.h"
#include "sim/engine_items.h"
#include "sim/tsl_link_keys.h"
#include "sim/tsl_saveload_diag.h"
#include "sim/tsl_saveload_index.h"
#include "sim/tsl_scene_keys.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>

namespace {

enum class section { none, sim, body, hinge, spring, links, link_keys, ignored };

// Where an element of this read came from (for the checks after the read).
struct elem_source {
    int32_t obi{};
    int32_t eli{};
    int32_t line{};
};

// A hinge, spring or link id that named no element when it was read.
struct unresolved_ref {
    int32_t line{};
    int32_t id{};
    std::string what{};
};

// The links of this read that join one pair of elements, in order; next is the first of them
// still without a key (keys are given in this order, and only by [link_keys] lines).
struct link_pair_slot {
    std::vector<std::size_t> links{};
    std::size_t next{};
};
using link_ends = std::array<int32_t, 4>; // ob_a, el_a, ob_b, el_b

// A hinge or spring section of this read, for the checks after the read.
struct joint_source {
    bool is_hinge{};
    std::size_t index{};
    int32_t line{};
    bool has_id_a{};
    bool has_id_b{};
};

struct load_ctx {
    vec2 offset{};
    int32_t id_off{};
    int32_t pending_track{-1};
    std::size_t first_link{}; // links before this index come from earlier reads
    // Live links of this read by their ends, for [link_keys] lines: links from first_link up
    // to links_indexed are in it (filled when a key line comes, so a file without keys pays
    // nothing, and each link is indexed once however many key lines follow).
    std::map<link_ends, link_pair_slot> link_pairs{};
    std::size_t links_indexed{};
    section sec{section::none};
    scene_diag_rec* diag{};
    int32_t line{};
    // Bookkeeping for diagnostics only (empty when diag is null).
    std::vector<std::string> keys_seen{};
    std::vector<elem_source> elems_read{};
    std::vector<unresolved_ref> unresolved{};
    std::vector<joint_source> joints_read{};
    int32_t track_line{};
    int32_t section_line{}; // line of the current section line
    // Id lookup over the scene, built at the first id to resolve and kept up to date as
    // elements are appended (all later elements go into the newest object).
    scene_id_index ids{};
    bool ids_built{};
};

// Numbers as the reader takes them: a value beyond the range of a double ("1e400"), or for
// outline vertices of a float, reads as 0 as unreadable text does, so no file can bring an
// infinity (and from it NaN) into the scene.
double finite_or_zero(double x) { return std::isfinite(x) ? x : 0.0; }
double real_value(std::string_view v) { return scene_real(v); }
vec2 pair_value(std::string_view v) {
    const vec2 p = valvec2(v);
    return vec2{finite_or_zero(p.x), finite_or_zero(p.y)};
}
vec triple_value(std::string_view v) {
    const vec t = valvec(v);
    return vec{finite_or_zero(t.x), finite_or_zero(t.y), finite_or_zero(t.z)};
}
float coord_value(std::string_view v) {
    const float x = valf(v);
    return std::isfinite(x) ? x : 0.0f;
}

void warn(load_ctx& c, const std::string& msg) {
    if (c.diag) c.diag->items.push_back({c.line, diag_severity::warning, msg});
}

// Adds the id offset with 32-bit wrap-around (ids near the limits must not overflow).
int32_t shift_id(int32_t id, int32_t off) {
    return static_cast<int32_t>(static_cast<uint32_t>(id) + static_cast<uint32_t>(off));
}

// Raises last_id to one past id, saturating at the largest 32-bit value.
void raise_last_id(int32_t id) {
    const int64_t next = int64_t{id} + 1;
    if (next > last_id) last_id = next > INT32_MAX ? INT32_MAX : static_cast<int32_t>(next);
}

// The text between the first and the last character, whatever they are.
std::string unquote(std::string_view v) {
    if (v.size() < 2) return std::string{};
    return std::string{v.substr(1, v.size() - 2)};
}

// Colour channel: rounded to the nearest integer (halves to even), taken modulo 256.
uint8_t colour_channel(double x) {
    const double r = std::nearbyint(x);
    if (!std::isfinite(r)) return 0;
    double m = std::fmod(r, 256.0);
    if (m < 0) m += 256.0;
    return static_cast<uint8_t>(m);
}

// Reports a key that occurs twice in one record (the later line wins).
void note_key(load_ctx& c, std::string_view key, std::string_view where) {
    if (!c.diag) return;
    for (const std::string& k : c.keys_seen) {
        if (k == key) {
            warn(c, "duplicate key \"" + shown(key) + "\" in " + std::string{where} +
                        ": this line replaces the earlier one");
            return;
        }
    }
    c.keys_seen.emplace_back(key);
}

// Looks a shifted id up in the scene's id index, building the index at the first use.
bool find_id(load_ctx& c, int32_t id, int32_t& obi, int32_t& eli) {
    if (!c.ids_built) {
        c.ids.build();
        c.ids_built = true;
    }
    return c.ids.find(id, obi, eli);
}

// Resolves a shifted id into (obi, eli); on failure the record goes out of use.
void resolve(load_ctx& c, int32_t id, bool& used, int32_t& obi, int32_t& eli, const char* what) {
    if (!used) return;
    int32_t o = -1;
    int32_t e = -1;
    const bool found = find_id(c, id, o, e);
    if (id != -1) {
        obi = o; // as id_to_ne leaves them: -1 when not found
        eli = e;
    }
    if (found) return;
    used = false;
    if (c.diag) c.unresolved.push_back({c.line, id, what});
}

bool is_elem_item_key(std::string_view key) {
    return find_scene_key(scene_part::element, key) != scene_key::none;
}

// Reports to the findings sink what the value of a plain key reads as (not a number, beyond
// the range, not an integer, not hexadecimal, not quoted), by the kind of the key; the other
// kinds are checked where they are read.
void check_value(load_ctx& c, scene_key key, std::string_view v) {
    if (c.diag == nullptr) return;
    const scene_key_rec& r = scene_key_row(key);
    const std::string what{r.name};
    switch (r.kind) {
    case value_kind::real:
        check_real(c.diag, c.line, v, what.c_str());
        break;
    case value_kind::pair:
        check_pair(c.diag, c.line, v, what.c_str());
        break;
    case value_kind::integer:
    case value_kind::flag:
        check_int(c.diag, c.line, v, vali(v), what.c_str());
        break;
    case value_kind::hex:
        check_hex(c.diag, c.line, v, what.c_str());
        break;
    case value_kind::quoted:
        check_quoted(c.diag, c.line, v, what.c_str());
        break;
    default:
        break;
    }
}

// A key of this part that the part does not have: a finding, with the nearest known name.
void unknown_key(load_ctx& c, scene_part part, std::string_view key) {
    if (c.diag == nullptr) return;
    if (part == scene_part::element)
        warn(c, "unknown element item \"" + shown(key) + "\"" +
                    nearest_hint(key, scene_key_names(part)));
    else
        warn(c, "unknown key \"" + shown(key) + "\" in " + std::string{scene_section(part)} +
                    nearest_hint(key, scene_key_names(part)));
}

// ---- Element text --------------------------------------------------------------------------

void read_surf(load_ctx& c, std::string_view v, aomvec2& surf) {
    surf.clear();
    surf.reserve(static_cast<std::size_t>(std::count(v.begin(), v.end(), '|')) + 1);
    std::size_t p = 0;
    while (p <= v.size()) {
        const std::size_t comma = v.find(',', p);
        if (comma == std::string_view::npos) {
            if (c.diag && !strtrim(v.substr(p)).empty())
                warn(c, "outline vertex \"" + shown(v.substr(p)) + "\" has no comma: dropped");
            break;
        }
        const std::size_t bar = v.find('|', comma + 1);
        const std::string_view xs = v.substr(p, comma - p);
        const std::string_view ys =
            v.substr(comma + 1, bar == std::string_view::npos ? v.npos : bar - comma - 1);
        const mvec2 pt{coord_value(xs), coord_value(ys)};
        if (c.diag) {
            check_coord(c.diag, c.line, xs, "outline x");
            check_coord(c.diag, c.line, ys, "outline y");
        }
        surf.push_back(pt);
        if (bar == std::string_view::npos) break;
        p = bar + 1;
    }
}

void read_colour(load_ctx& c, std::string_view v, ob_elem_rec& e) {
    const vec rgb = triple_value(v);
    if (c.diag) check_colour(c.diag, c.line, v, rgb);
    e.color = tcrgba(colour_channel(rgb.x), colour_channel(rgb.y), colour_channel(rgb.z), 255);
}

void read_elem_item(load_ctx& c, std::string_view name, std::string_view v, ob_elem_rec& e) {
    scene_diag_rec* d = c.diag;
    const scene_key key = find_scene_key(scene_part::element, name);
    switch (key) {
    case scene_key::elem_id: {
        const int32_t raw = vali(v);
        if (d) check_int(d, c.line, v, raw, "element id");
        e.id = shift_id(raw, c.id_off);
        raise_last_id(e.id);
        return;
    }
    case scene_key::elem_type:
        e.type = vali(v);
        if (d) check_int(d, c.line, v, e.type, "element type");
        return;
    case scene_key::elem_col_mask:
        e.col_mask = valhex(v);
        break;
    case scene_key::elem_col_grp:
        e.col_grp = vali(v);
        break;
    case scene_key::elem_rest:
        e.rest = real_value(v);
        break;
    case scene_key::elem_fric:
        e.fric = real_value(v);
        break;
    case scene_key::elem_dens:
        e.dens = real_value(v);
        break;
    case scene_key::elem_off:
        e.off = pair_value(v);
        break;
    case scene_key::elem_ang:
        e.ang = real_value(v);
        break;
    case scene_key::elem_del_key:
        e.del_key = unquote(v);
        break;
    case scene_key::elem_color:
        read_colour(c, v, e);
        return;
    case scene_key::elem_rad:
        e.rad = real_value(v);
        break;
    case scene_key::elem_surf:
        read_surf(c, v, e.surf);
        return;
    case scene_key::elem_thrust:
    case scene_key::elem_thr_key:
    case scene_key::elem_fuel:
    case scene_key::elem_fuel_mass:
        read_engine_item(d, c.line, key, v, e);
        return;
    default:
        unknown_key(c, scene_part::element, name);
        return;
    }
    check_value(c, key, v);
}

// Parses "key:value;key:value;..." into a new element. An item without its semicolon at the
// end of the text is ignored.
ob_elem_rec read_element(load_ctx& c, std::string_view text) {
    ob_elem_rec e{};
    e.used = true;
    e.color = tcrgba(255, 255, 255, 255);
    std::vector<std::string> items_seen{};
    std::size_t p = 0;
    while (p < text.size()) {
        const std::size_t colon = text.find(':', p);
        const std::size_t semi =
            colon == std::string_view::npos ? colon : text.find(';', colon + 1);
        if (semi == std::string_view::npos) {
            if (c.diag && !strtrim(text.substr(p)).empty())
                warn(c, "element item \"" + shown(text.substr(p)) +
                            "\" has no closing semicolon: ignored");
            break;
        }
        const std::string_view key = text.substr(p, colon - p);
        if (c.diag && is_elem_item_key(key)) {
            bool seen = false;
            for (const std::string& k : items_seen) seen = seen || k == key;
            if (seen)
                warn(c, "duplicate element item \"" + shown(key) + "\": the later one wins");
            else
                items_seen.emplace_back(key);
        }
        read_elem_item(c, key, text.substr(colon + 1, semi - colon - 1), e);
        p = semi + 1;
    }
    return e;
}

// ---- Key lines -----------------------------------------------------------------------------

void read_sim_key(load_ctx& c, std::string_view name, std::string_view v) {
    const scene_key key = find_scene_key(scene_part::sim, name);
    switch (key) {
    case scene_key::sim_pan:
        pan = pair_value(v);
        break;
    case scene_key::sim_zoom:
        zoom = real_value(v);
        break;
    case scene_key::sim_track: {
        const int32_t raw = vali(v);
        if (c.diag) check_int(c.diag, c.line, v, raw, "track");
        c.pending_track = shift_id(raw, c.id_off);
        c.track_line = c.line;
        break;
    }
    case scene_key::sim_throttle: // read and checked by the engine items
        read_throttle(c.diag, c.line, v);
        note_key(c, name, scene_section(scene_part::sim));
        return;
    case scene_key::sim_view:
        view_up = vali(v) != 0;
        break;
    default:
        unknown_key(c, scene_part::sim, name);
        return;
    }
    check_value(c, key, v);
    note_key(c, name, scene_section(scene_part::sim));
}

void read_body_key(load_ctx& c, std::string_view name, std::string_view v) {
    ob_rec& o = ob.back();
    const scene_key key = find_scene_key(scene_part::body, name);
    switch (key) {
    case scene_key::body_element: {
        o.elems.push_back(read_element(c, v));
        const auto obi = static_cast<int32_t>(ob.size() - 1);
        const auto eli = static_cast<int32_t>(o.elems.size() - 1);
        if (c.ids_built) c.ids.add(obi, eli, o.elems.back().id);
        if (c.diag) c.elems_read.push_back({obi, eli, c.line});
        return;
    }
    case scene_key::body_angle:
        o.angle = real_value(v);
        break;
    case scene_key::body_angvel:
        o.angvel = real_value(v);
        break;
    case scene_key::body_pos:
        o.pos = addv(pair_value(v), c.offset);
        break;
    case scene_key::body_vel:
        o.vel = pair_value(v);
        break;
    case scene_key::body_flags:
        o.flags = valhex(v);
        break;
    case scene_key::body_timer:
        o.timer = real_value(v);
        break;
    default:
        unknown_key(c, scene_part::body, name);
        return;
    }
    check_value(c, key, v);
    note_key(c, name, scene_section(scene_part::body));
}

// id_a / id_b of a hinge or spring: resolved at once; the record goes out of use when the id
// names no element.
template <class R> void read_ref_key(load_ctx& c, bool a, std::string_view v, R& r) {
    const int32_t raw = vali(v);
    if (c.diag) {
        check_int(c.diag, c.line, v, raw, a ? "id_a" : "id_b");
        joint_source& js = c.joints_read.back();
        (a ? js.has_id_a : js.has_id_b) = true;
    }
    const int32_t id = shift_id(raw, c.id_off);
    const char* what = std::is_same_v<R, hinge_rec> ? (a ? "hinge id_a" : "hinge id_b")
                                                    : (a ? "spring id_a" : "spring id_b");
    if (a)
        resolve(c, id, r.used, r.ob_a, r.el_a, what);
    else
        resolve(c, id, r.used, r.ob_b, r.el_b, what);
}

void read_hinge_key(load_ctx& c, std::string_view name, std::string_view v) {
    hinge_rec& h = hinges.back();
    const scene_key key = find_scene_key(scene_part::hinge, name);
    switch (key) {
    case scene_key::hinge_id_a:
    case scene_key::hinge_id_b:
        read_ref_key(c, key == scene_key::hinge_id_a, v, h);
        note_key(c, name, scene_section(scene_part::hinge));
        return;
    case scene_key::hinge_pos:
        h.pos = pair_value(v);
        break;
    case scene_key::hinge_motor:
        h.motor = vali(v) != 0;
        break;
    case scene_key::hinge_auto_brake:
        h.auto_brake = vali(v) != 0;
        break;
    case scene_key::hinge_motor_speed:
        h.motor_speed = real_value(v);
        break;
    case scene_key::hinge_motor_torque:
        h.motor_torque = real_value(v);
        break;
    case scene_key::hinge_fwd_key:
        h.fwd_key = unquote(v);
        break;
    case scene_key::hinge_bck_key:
        h.bck_key = unquote(v);
        break;
    default:
        unknown_key(c, scene_part::hinge, name);
        return;
    }
    check_value(c, key, v);
    note_key(c, name, scene_section(scene_part::hinge));
}

void read_spring_key(load_ctx& c, std::string_view name, std::string_view v) {
    spring_rec& s = springs.back();
    const scene_key key = find_scene_key(scene_part::spring, name);
    switch (key) {
    case scene_key::spring_id_a:
    case scene_key::spring_id_b:
        read_ref_key(c, key == scene_key::spring_id_a, v, s);
        note_key(c, name, scene_section(scene_part::spring));
        return;
    case scene_key::spring_pos_a:
        s.pos_a = pair_value(v);
        break;
    case scene_key::spring_pos_b:
        s.pos_b = pair_value(v);
        break;
    case scene_key::spring_len:
        s.len = real_value(v);
        break;
    case scene_key::spring_k:
        s.k = real_value(v);
        break;
    case scene_key::spring_damp:
        s.damp = real_value(v);
        if (c.diag) check_damp(c.diag, c.line, v, s.damp);
        note_key(c, name, scene_section(scene_part::spring));
        return;
    default:
        unknown_key(c, scene_part::spring, name);
        return;
    }
    check_value(c, key, v);
    note_key(c, name, scene_section(scene_part::spring));
}

void read_link_line(load_ctx& c, std::string_view s) {
    const std::size_t comma = s.find(',');
    if (comma == std::string_view::npos) {
        if (c.diag) warn(c, "link line without a comma: ignored");
        return;
    }
    const std::string_view as = s.substr(0, comma);
    const std::string_view bs = s.substr(comma + 1);
    const int32_t a = vali(as);
    const int32_t b = vali(bs);
    if (c.diag) {
        check_int(c.diag, c.line, as, a, "link id");
        check_int(c.diag, c.line, bs, b, "link id");
    }
    link_rec l{};
    l.used = true;
    resolve(c, shift_id(a, c.id_off), l.used, l.ob_a, l.el_a, "link first id");
    resolve(c, shift_id(b, c.id_off), l.used, l.ob_b, l.el_b, "link second id");
    links.push_back(std::move(l));
}

// Gives the release key of a [link_keys] line to the first link of this read that joins
// the two elements and has no key yet.
void read_link_key(load_ctx& c, std::string_view s) {
    link_key_line k{};
    std::string why{};
    if (!parse_link_key_line(s, k, why)) {
        warn(c, why);
        return;
    }
    const std::string_view value = s.substr(s.find('=') + 1);
    if (c.diag) {
        const std::string_view ids = s.substr(0, s.find('='));
        check_int(c.diag, c.line, ids.substr(0, ids.find(',')), k.id_a, "link key id");
        check_int(c.diag, c.line, ids.substr(ids.find(',') + 1), k.id_b, "link key id");
        check_quoted(c.diag, c.line, value, "link key");
        if (!link_key_is_sent(k.key))
            warn(c, "link key \"" + shown(k.key) +
                        "\" is none of the keys that release links (tab, 1, 2, q, x): the link "
                        "is never released");
    }
    int32_t oa = -1, ea = -1, obb = -1, eb = -1;
    const int32_t a = shift_id(k.id_a, c.id_off);
    const int32_t b = shift_id(k.id_b, c.id_off);
    if (find_id(c, a, oa, ea) && find_id(c, b, obb, eb)) {
        for (std::size_t i = std::max(c.links_indexed, c.first_link); i < links.size(); ++i) {
            const link_rec& l = links[i];
            if (l.used) c.link_pairs[{l.ob_a, l.el_a, l.ob_b, l.el_b}].links.push_back(i);
        }
        c.links_indexed = links.size();
        const auto it = c.link_pairs.find({oa, ea, obb, eb});
        if (it != c.link_pairs.end() && it->second.next < it->second.links.size()) {
            links[it->second.links[it->second.next++]].key = std::move(k.key);
            return;
        }
    }
    if (c.diag)
        warn(c, "link key line " + std::to_string(a) + "," + std::to_string(b) +
                    " names no link read before it in this file: ignored");
}

// ---- Lines and sections --------------------------------------------------------------------

// Findings about the record that ends here (at the next section line or the end of the text).
void end_record(load_ctx& c) {
    if (!c.diag || c.sec != section::body) return;
    for (const std::string& k : c.keys_seen)
        if (k == "pos") return;
    c.diag->items.push_back({c.section_line, diag_severity::warning,
                             "[body] without a pos line: it sits at (0, 0), the centre of "
                             "planet 0"});
}

void open_section(load_ctx& c, std::string_view s) {
    end_record(c);
    c.keys_seen.clear();
    c.section_line = c.line;
    if (s == scene_section(scene_part::sim)) {
        c.sec = section::sim;
    } else if (s == scene_section(scene_part::body)) {
        c.sec = section::body;
        ob_rec o{};
        o.used = true;
        ob.push_back(std::move(o));
    } else if (s == scene_section(scene_part::hinge) || s == scene_section(scene_part::spring)) {
        const bool is_hinge = s == scene_section(scene_part::hinge);
        if (is_hinge) {
            c.sec = section::hinge;
            hinges.push_back(hinge_rec{});
            hinges.back().used = true;
        } else {
            c.sec = section::spring;
            springs.push_back(spring_rec{});
            springs.back().used = true;
        }
        if (c.diag)
            c.joints_read.push_back(
                {is_hinge, (is_hinge ? hinges.size() : springs.size()) - 1, c.line, false, false});
    } else if (s == scene_links_section) {
        c.sec = section::links;
    } else if (s == link_keys_section) {
        c.sec = section::link_keys;
    } else {
        c.sec = section::ignored;
        if (c.diag)
            warn(c, "unknown section \"" + shown(s) + "\": its lines are ignored" +
                        section_case_hint(s));
    }
}

void read_line(load_ctx& c, std::string_view raw) {
    const std::string_view s = strtrim(raw);
    if (!s.empty() && s[0] == '[') {
        open_section(c, s);
        return;
    }
    if (c.sec == section::ignored) return;
    if (c.sec == section::none) {
        if (!s.empty()) warn(c, "line before the first section: ignored");
        return;
    }
    if (c.sec == section::links) {
        if (!s.empty()) read_link_line(c, s);
        return;
    }
    if (c.sec == section::link_keys) {
        if (!s.empty()) read_link_key(c, s);
        return;
    }
    const std::size_t eq = s.find('=');
    if (eq == std::string_view::npos) {
        if (!s.empty()) warn(c, "line without \"=\": ignored");
        return;
    }
    const std::string_view key = s.substr(0, eq);
    const std::string_view value = s.substr(eq + 1);
    switch (c.sec) {
    case section::sim:
        read_sim_key(c, key, value);
        break;
    case section::body:
        read_body_key(c, key, value);
        break;
    case section::hinge:
        read_hinge_key(c, key, value);
        break;
    case section::spring:
        read_spring_key(c, key, value);
        break;
    default:
        break;
    }
}

void read_lines(load_ctx& c, std::string_view text) {
    std::size_t p = 0;
    while (p < text.size()) {
        std::size_t nl = text.find('\n', p);
        if (nl == std::string_view::npos) nl = text.size();
        ++c.line;
        read_line(c, text.substr(p, nl - p));
        p = nl + 1;
    }
    end_record(c);
}

// ---- Checks after the read (diagnostics only) ----------------------------------------------

// Lines of the elements read, by id, in file order.
std::map<int32_t, std::vector<int32_t>> element_lines(const load_ctx& c) {
    std::map<int32_t, std::vector<int32_t>> lines{};
    for (const elem_source& es : c.elems_read) {
        const ob_elem_rec& e =
            ob[static_cast<std::size_t>(es.obi)].elems[static_cast<std::size_t>(es.eli)];
        lines[e.id].push_back(es.line);
    }
    return lines;
}

void report_unresolved(load_ctx& c, const std::map<int32_t, std::vector<int32_t>>& lines) {
    for (const unresolved_ref& u : c.unresolved) {
        std::string msg = u.what + " " + std::to_string(u.id) + " names no element";
        const auto it = lines.find(u.id);
        if (it != lines.end()) {
            const auto later = std::upper_bound(it->second.begin(), it->second.end(), u.line);
            if (later != it->second.end())
                msg += " yet (element " + std::to_string(u.id) + " comes later, on line " +
                       std::to_string(*later) + "; put bodies before what names them)";
        }
        c.diag->items.push_back({u.line, diag_severity::warning, msg + ": record dropped"});
    }
}

void report_joints(load_ctx& c) {
    for (const joint_source& js : c.joints_read) {
        const char* kind = js.is_hinge ? "hinge" : "spring";
        const bool used = js.is_hinge ? hinges[js.index].used : springs[js.index].used;
        const int32_t oa = js.is_hinge ? hinges[js.index].ob_a : springs[js.index].ob_a;
        const int32_t obb = js.is_hinge ? hinges[js.index].ob_b : springs[js.index].ob_b;
        const std::string k{kind};
        if (!js.has_id_a && !js.has_id_b)
            c.diag->items.push_back({js.line, diag_severity::warning,
                                     k + " without an id_a line and without an id_b line: both "
                                         "ends stay element 0 of object 0"});
        else if (!js.has_id_a || !js.has_id_b)
            c.diag->items.push_back({js.line, diag_severity::warning,
                                     k + " without " + (!js.has_id_a ? "an id_a" : "an id_b") +
                                         " line: that end stays element 0 of object 0"});
        if (used && oa == obb)
            c.diag->items.push_back(
                {js.line, diag_severity::warning,
                 k + " joins two elements of one object: no " + (js.is_hinge ? "joint" : "force")});
    }
}

void report_elements(load_ctx& c, const std::map<int32_t, std::vector<int32_t>>& lines) {
    for (const elem_source& es : c.elems_read) {
        const ob_elem_rec& e =
            ob[static_cast<std::size_t>(es.obi)].elems[static_cast<std::size_t>(es.eli)];
        const int32_t first = lines.at(e.id).front();
        if (first < es.line)
            c.diag->items.push_back({es.line, diag_severity::warning,
                                     "element id " + std::to_string(e.id) +
                                         " already used on line " + std::to_string(first)});
        check_element_shape(c.diag, es.line, e);
        check_engine(c.diag, es.line, e);
    }
}

void report_track(load_ctx& c) {
    if (c.track_line == 0) return;
    int32_t o = -1;
    int32_t e = -1;
    if (!id_to_ne(c.pending_track, o, e))
        c.diag->items.push_back({c.track_line, diag_severity::warning,
                                 "track id " + std::to_string(c.pending_track) +
                                     " names no element: the tracked element is chosen "
                                     "automatically"});
}

void report_binary(scene_diag_rec* d, std::string_view text) {
    const std::size_t nul = text.find('\0');
    if (nul == std::string_view::npos) return;
    int32_t line = 1;
    for (std::size_t i = 0; i < nul; ++i) line += text[i] == '\n';
    d->items.push_back({line, diag_severity::error, "not a text file (contains a NUL byte)"});
}

} // namespace

namespace {

// What a read changes besides appending records, to undo a read that is refused.
struct read_start {
    scene_marks marks{};
    int32_t last_id{};
    vec2 pan{};
    double zoom{};
};

read_start mark_read_start() {
    return read_start{scene_marks{ob.size(), hinges.size(), springs.size(), links.size()}, last_id,
                      pan, zoom};
}

void undo_read(const read_start& r) {
    ob.resize(r.marks.obs);
    hinges.resize(r.marks.hinges);
    springs.resize(r.marks.springs);
    links.resize(r.marks.links);
    last_id = r.last_id;
    pan = r.pan;
    zoom = r.zoom;
}

// Refuses (undoing the read) records that would be written back larger than a scene file
// may be, so that the save of a scene the reader accepted can always be read again. Text
// short enough cannot grow that much and needs no measuring.
void refuse_unsaveable(const std::string& name, std::size_t text_bytes, const read_start& r) {
    if (text_bytes <= max_scene_file_bytes / max_scene_growth) return;
    const std::size_t written = scene_text_bound(r.marks);
    if (written <= max_scene_file_bytes) return;
    undo_read(r);
    throw scene_io_error(name + ": scene too large: it would be saved as " +
                         std::to_string(written) + " bytes, more than a scene file may hold (" +
                         std::to_string(max_scene_file_bytes >> 20) + " MiB)");
}

int32_t load_text(const std::string& text, const std::string& name, vec2 offset,
                  scene_diag_rec* diag) {
    load_ctx c{};
    c.offset = offset;
    c.id_off = last_id;
    c.first_link = links.size();
    c.diag = diag;
    const read_start start = mark_read_start();
    const auto first_ob = static_cast<int32_t>(ob.size());
    if (diag) report_binary(diag, text);
    read_lines(c, text);
    refuse_unsaveable(name, text.size(), start);
    if (diag) {
        const auto lines = element_lines(c);
        report_unresolved(c, lines);
        report_joints(c);
        report_elements(c, lines);
        report_track(c);
    }
    decompact_sim(first_ob, zvec2, zvec2);
    int32_t o = -1;
    int32_t e = -1;
    if (c.pending_track != -1 && id_to_ne(c.pending_track, o, e)) return c.pending_track;
    return pick_trk(0);
}

} // namespace

double scene_real(std::string_view text) { return finite_or_zero(vale(text)); }

int32_t load_sim_text(const std::string& text, vec2 offset, scene_diag_rec* diag) {
    return load_text(text, "scene text", offset, diag);
}

int32_t load_sim(const std::string& path, vec2 offset, scene_diag_rec* diag) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) throw scene_io_error(path + ": " + std::strerror(errno));
    std::string text{};
    char buf[65536];
    bool too_large = false;
    for (;;) {
        const std::size_t n = std::fread(buf, 1, sizeof buf, f);
        text.append(buf, n);
        if (text.size() > max_scene_file_bytes) {
            too_large = true;
            break;
        }
        if (n < sizeof buf) break;
    }
    const bool failed = !too_large && std::ferror(f) != 0;
    const int err = errno;
    std::fclose(f);
    if (too_large)
        throw scene_io_error(path + ": file too large (more than " +
                             std::to_string(max_scene_file_bytes >> 20) + " MiB)");
    if (failed) throw scene_io_error(path + ": " + std::strerror(err));
    return load_text(text, path, offset, diag);
}
