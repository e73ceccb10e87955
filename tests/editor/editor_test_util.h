// Helpers of the editor tests: a craft's records as text (every field an edit can change,
// records out of use included), and small crafts built through the edit commands.
#pragma once

#include "editor/ed_edit.h"

#include <cstdio>
#include <string>

namespace ed_test {

inline std::string num(double v) {
    char b[64];
    std::snprintf(b, sizeof b, "%.9g", v);
    return b;
}

inline std::string pair(vec2 v) { return num(v.x) + "," + num(v.y); }

// Every record of the craft, one line each, in table order.
inline std::string records(const ed_craft_rec& c) {
    std::string out = "track " + std::to_string(c.track) + "\n";
    for (const ob_rec& p : c.parts) {
        out += std::string("part ") + (p.used ? "used" : "gone") + " pos " + pair(p.pos);
        for (const ob_elem_rec& e : p.elems) {
            out += " type " + std::to_string(e.type) + " ang " + num(e.ang) + " rad " + num(e.rad) +
                   " key '" + e.del_key + "' thrust " + num(e.thrust) + " burn '" + e.thr_key +
                   "' fuel " + num(e.fuel) + "/" + num(e.fuel_mass) + " surf";
            for (const mvec2 m : e.surf) out += " " + num(m.x) + "," + num(m.y);
        }
        out += "\n";
    }
    for (const hinge_rec& h : c.hinges)
        out += std::string("hinge ") + (h.used ? "used " : "gone ") + std::to_string(h.ob_a) + "-" +
               std::to_string(h.ob_b) + " pos " + pair(h.pos) + " speed " + num(h.motor_speed) +
               " torque " + num(h.motor_torque) + " keys '" + h.fwd_key + "' '" + h.bck_key + "'\n";
    for (const spring_rec& s : c.springs)
        out += std::string("spring ") + (s.used ? "used " : "gone ") + std::to_string(s.ob_a) +
               "-" + std::to_string(s.ob_b) + " a " + pair(s.pos_a) + " b " + pair(s.pos_b) +
               " len " + num(s.len) + " k " + num(s.k) + " damp " + num(s.damp) + "\n";
    for (const link_rec& l : c.links)
        out += std::string("link ") + (l.used ? "used " : "gone ") + std::to_string(l.ob_a) + "-" +
               std::to_string(l.ob_b) + " key '" + l.key + "'\n";
    return out;
}

// Palette entries by name.
inline int32_t kind_of(const std::string& name) {
    for (std::size_t i = 0; i < ed_palette().size(); ++i)
        if (name == ed_palette()[i].name) return int32_t(i);
    return -1;
}

inline int32_t live_links(const ed_craft_rec& c) {
    int32_t n = 0;
    for (const link_rec& l : c.links) n += l.used;
    return n;
}

} // namespace ed_test
