// Craft files and the launch.
#include "editor/ed_file.h"

#include "sim/tsl_saveload.h"
#include "sim/tsl_stash.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <system_error>

namespace {

// Names a craft can't be saved under. ed_check_name compares the finished file name, so typing
// "default" or "default.scn" is refused alike.
constexpr const char* reserved_files[] = {"current.scn",       "default.scn",
                                          "debris.scn",        "tiny_booster.scn",
                                          "triangle_ship.scn", "lander_big.scn"};

// Explicit ASCII ranges keep the answer independent of the locale; the bytes of an accented UTF-8
// letter fit none of them.
bool name_char(char ch) {
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
           ch == '-' || ch == '_';
}

// The size test comes first because the subtraction would wrap around when tail is longer than s.
bool ends_with(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Id of the part the game tracks: the chosen one, else the first live polygon part, else
// the first live part.
int32_t tracked_part(const ed_craft_rec& c) {
    if (ed_part_live(c, c.track)) return c.track;
    int32_t first = -1;
    for (int32_t i = 0; i < int32_t(c.parts.size()); ++i) {
        if (!ed_part_live(c, i)) continue;
        const int32_t t = c.parts[std::size_t(i)].elems[0].type;
        if (t == elem_quad || t == elem_outline) return i;
        // Remembers a fallback while the search for a polygon goes on: with part 2 of another type
        // and part 5 a quad, the result is 5. With no live part it stays -1.
        if (first < 0) first = i;
    }
    return first;
}

// Puts the craft into the (stashed-away) scene globals at the launch pad, grouped along its
// welds, renumbered as a save renumbers.
void craft_to_scene(const ed_craft_rec& c, double lift) {
    const vec2 at{ed_launch_origin.x, ed_launch_origin.y + lift};
    // Copies the whole vector, dead parts included, so that the part numbers held by the joints
    // and by c.track still fit. This overwrites the scene, so the caller must hold a scene_stash.
    ob = c.parts;
    for (std::size_t i = 0; i < ob.size(); ++i) {
        ob[i].body = nullptr;
        ob[i].pos = addv(ob[i].pos, at);
        for (ob_elem_rec& e : ob[i].elems) {
            e.fixtures.clear();
            // Element ids become part indexes, which is why tracked_part's index can serve as
            // trk_id below and why the part count is a free last_id.
            e.id = int32_t(i);
        }
    }
    hinges = c.hinges;
    springs = c.springs;
    links = c.links;
    for (hinge_rec& h : hinges) h.joint = nullptr, h.body_a = h.body_b = nullptr;
    for (spring_rec& s : springs) s.body_a = s.body_b = nullptr;
    last_id = int32_t(ob.size());
    trk_id = tracked_part(c);
    pan = vec2{0, 0};
    zoom = ed_file_zoom;
    relink_obs();
    recompact_sim();
}

// Part index of every (object, element) of the scene globals that became a part.
using part_map = std::map<std::pair<int32_t, int32_t>, int32_t>;

// Anchors are given in their object's frame (a hinge's and a spring's first end in the first
// object's, a spring's second end in the second's); a part's frame is not turned.
template <class R>
void joints_to_parts(const std::vector<R>& from, std::vector<R>& to, const part_map& m,
                     void (*turn)(R&, double, double)) {
    // Works on a copy of the record, so the scene's own joint keeps its numbers and anchors.
    for (R r : from) {
        if (!r.used) continue;
        const auto a = m.find({r.ob_a, r.el_a});
        const auto b = m.find({r.ob_b, r.el_b});
        // A joint with an end on an unused object or element has no part to hold on to and is
        // dropped.
        if (a == m.end() || b == m.end()) continue;
        // Must come before ob_a and ob_b are overwritten: the angles are looked up by the old
        // object numbers.
        turn(r, ob[std::size_t(r.ob_a)].angle, ob[std::size_t(r.ob_b)].angle);
        r.ob_a = a->second;
        r.ob_b = b->second;
        // A loaded part has exactly one element, so the element index is 0 at both ends.
        r.el_a = r.el_b = 0;
        to.push_back(r);
    }
}

void turn_hinge(hinge_rec& h, double a, double) {
    if (a != 0) h.pos = vrotf(h.pos, a);
    h.joint = nullptr;
    h.body_a = h.body_b = nullptr;
}
// The two ends turn separately, each by the angle of the object whose frame it is given in.
void turn_spring(spring_rec& s, double a, double b) {
    if (a != 0) s.pos_a = vrotf(s.pos_a, a);
    if (b != 0) s.pos_b = vrotf(s.pos_b, b);
    s.body_a = s.body_b = nullptr;
}
// Does nothing; it lets joints_to_parts handle links with the same template as hinges and springs.
void turn_link(link_rec&, double, double) {}

// Height of the upper half of the circle at x: at x = -22 it is about 987.103, some 0.157 below
// ed_launch_origin. Beyond the radius it gives 0 instead of the root of a negative number.
double ground_height(double x) {
    const double r = 987.3477; // planet 0's radius, centred on the origin
    return x * x < r * r ? std::sqrt(r * r - x * x) : 0.0;
}

} // namespace

bool ed_reserved_file(const std::string& file) {
    for (const char* r : reserved_files)
        if (file == r) return true;
    return false;
}

std::string ed_check_name(const std::string& name, std::string& file) {
    // Cleared first, so a refused name leaves file empty.
    file.clear();
    std::string stem = name;
    // Takes off one ".scn": "ship" and "ship.scn" both become ship.scn, ".scn" alone counts as
    // empty, and "a.scn.scn" fails on the dot that is left.
    if (ends_with(stem, ".scn")) stem.resize(stem.size() - 4);
    if (stem.empty()) return "Type a name for the craft first";
    if (stem.size() > ed_max_name)
        return "That name is too long (at most " + std::to_string(ed_max_name) + " characters)";
    for (const char ch : stem) {
        if (ch == '/' || ch == '\\' || ch == '.')
            return "Names stay inside scn/: no slash, backslash or dot (letters, digits, - and "
                   "underscore)";
        if (!name_char(ch)) return "Use only letters, digits, - and underscore in the name";
    }
    const std::string f = stem + ".scn";
    if (ed_reserved_file(f))
        return f + " comes with the game (or is the saved state): pick another name";
    file = f;
    return {};
}

std::string ed_craft_text(const ed_craft_rec& c, double lift) {
    // Holds the running scene while the craft occupies the globals. The returned text is built
    // before this local is destroyed, so it describes the craft.
    const scene_stash stash{};
    craft_to_scene(c, lift);
    return scene_to_text();
}

ed_file_result ed_save(const ed_craft_rec& c, const std::string& dir, const std::string& name,
                       bool replace) {
    std::string file;
    const std::string why = ed_check_name(name, file);
    if (!why.empty()) return {false, false, why};
    if (ed_live_parts(c) == 0) return {false, false, "Nothing to save: place some parts first"};
    const std::string path = dir + file;
    std::error_code ec;
    const bool there = std::filesystem::exists(path, ec);
    // Tested before the replace question, so a folder is refused even when replace is true.
    if (there && std::filesystem::is_directory(path, ec))
        return {false, false, "scn/" + file + " is a folder: pick another name"};
    if (there && !replace)
        return {false, true,
                "scn/" + file + " exists: Save again to replace it, or change the name"};
    try {
        // Lives inside the try block, so it is destroyed before the handler runs, also when
        // save_sim throws.
        const scene_stash stash{};
        // Saved without lift: ed_load subtracts just ed_launch_origin, so a lift would come back
        // as a shift in the editor.
        craft_to_scene(c, 0.0);
        save_sim(path);
    } catch (const std::exception& e) {
        return {false, false, std::string("Could not save (the old file is kept): ") + e.what()};
    }
    return {true, false, "Saved scn/" + file};
}

ed_file_result ed_load(const std::string& path, ed_craft_rec& out) {
    // Filled in place of out, which is assigned once nothing can fail any more.
    ed_craft_rec c{};
    try {
        const scene_stash stash{};
        const int32_t track = load_sim(path, vec2{0, 0});
        part_map m;
        int32_t to = -1, te = -1;
        const bool tracked = id_to_ne(track, to, te);
        for (int32_t oi = 0; oi < int32_t(ob.size()); ++oi) {
            const ob_rec& o = ob[std::size_t(oi)];
            if (!o.used) continue;
            for (int32_t ei = 0; ei < int32_t(o.elems.size()); ++ei) {
                const ob_elem_rec& e = o.elems[std::size_t(ei)];
                if (!e.used) continue;
                ob_rec p{};
                p.used = true;
                p.flags = o.flags & ~ob_flag_debris;
                p.timer = o.timer;
                // The element's world centre is its offset turned by the object's angle plus the
                // object's position. An unshifted element at (-22, 988.26) lands at (0, 1) in the
                // editor.
                p.pos = subv(addv(o.pos, vrotf(e.off, o.angle)), ed_launch_origin);
                ob_elem_rec pe = e;
                pe.fixtures.clear();
                pe.off = vec2{0, 0};
                // The part's own frame is not turned, so the object's angle goes into the
                // element's.
                pe.ang = o.angle + e.ang;
                pe.cut_valid = false;
                p.elems.push_back(pe);
                // The size before push_back is the index this part is about to get; the same holds
                // for the map entry.
                if (tracked && oi == to && ei == te) c.track = int32_t(c.parts.size());
                m[{oi, ei}] = int32_t(c.parts.size());
                c.parts.push_back(p);
            }
        }
        // Needs the finished map and the file's objects in ob, so it follows the loop and stays
        // within the stash's lifetime.
        joints_to_parts(hinges, c.hinges, m, turn_hinge);
        joints_to_parts(springs, c.springs, m, turn_spring);
        joints_to_parts(links, c.links, m, turn_link);
    } catch (const std::exception& e) {
        return {false, false, std::string("Could not load: ") + e.what()};
    }
    if (c.parts.empty()) return {false, false, "That file holds no parts: nothing loaded"};
    out = std::move(c);
    return {true, false, "Loaded " + std::to_string(out.parts.size()) + " parts"};
}

std::vector<std::string> ed_list_files(const std::string& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    // With the error_code forms a missing folder gives an empty list rather than an exception, and
    // a failing step ends the loop.
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string f = it->path().filename().string();
        if (!ends_with(f, ".scn") || f == "current.scn" || f.find(".tmp-") != std::string::npos)
            continue;
        if (!it->is_regular_file(ec)) continue;
        out.push_back(f);
    }
    std::sort(out.begin(), out.end());
    return out;
}

double ed_launch_lift(const ed_craft_rec& c) {
    // Starting from 0 means a craft is raised or left alone, never lowered.
    double lift = 0.0;
    std::vector<vec2> pts;
    for (int32_t i = 0; i < int32_t(c.parts.size()); ++i) {
        if (!ed_part_live(c, i)) continue;
        ed_part_outline(c.parts[std::size_t(i)], pts);
        for (const vec2 p : pts) {
            const vec2 w = addv(p, ed_launch_origin);
            // For an outline point at (0, -1) in the editor, the world y is 986.26 and the ground
            // 987.103, so the lift is about 0.863. Lifting keeps x, so the ground under a point
            // stays the same.
            lift = std::max(lift, ground_height(w.x) + 0.02 - w.y);
        }
    }
    return lift;
}

bool ed_launch(const ed_craft_rec& c) {
    if (ed_live_parts(c) == 0) return false;
    const std::string text = ed_craft_text(c, ed_launch_lift(c));
    // The craft text carries ed_file_zoom, so the player's zoom is put back after reading it.
    const double keep_zoom = zoom;
    trk_id = load_sim_text(text, vec2{0, 0});
    zoom = keep_zoom;
    pan = vec2{0, 0};
    // Comes last because the tracked id and pan must be set by then.
    upd_tracker();
    return true;
}
