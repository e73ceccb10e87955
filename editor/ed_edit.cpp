// Edit commands and the undo stack.
#include "editor/ed_edit.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Turns editor actions on a craft, such as placing, welding or tuning, into commands that can be
// undone and redone. A typical edit checks its arguments, opens a draft on the craft, changes
// records through it and commits the result to the history; a draft that ends uncommitted rolls
// itself back. An edit takes a record out of use by clearing its used flag, not by erasing it, so
// indices held by joints and older commands keep their meaning. Undo and redo replay the recorded
// changes, so between calls the craft must change only through these edits.
template <class R> std::vector<R>& table_of(ed_craft_rec& c);
template <> std::vector<ob_rec>& table_of<ob_rec>(ed_craft_rec& c) { return c.parts; }
template <> std::vector<hinge_rec>& table_of<hinge_rec>(ed_craft_rec& c) { return c.hinges; }
template <> std::vector<spring_rec>& table_of<spring_rec>(ed_craft_rec& c) { return c.springs; }
template <> std::vector<link_rec>& table_of<link_rec>(ed_craft_rec& c) { return c.links; }

// Gives the tag stored in a change for record type R. It must pair each type with the table
// table_of gives, because apply picks the type for std::get from this tag alone.
template <class R> ed_table table_tag();
template <> ed_table table_tag<ob_rec>() { return ed_table::part; }
template <> ed_table table_tag<hinge_rec>() { return ed_table::hinge; }
template <> ed_table table_tag<spring_rec>() { return ed_table::spring; }
template <> ed_table table_tag<link_rec>() { return ed_table::link; }

// Writes one side of a change into the craft.
template <class R> void put(ed_craft_rec& c, const ed_change& ch, bool forward) {
    std::vector<R>& t = table_of<R>(c);
    // Undoing an append drops the last record without looking at the index. That is the right one
    // only because changes are undone newest first, so whatever was appended later is already
    // gone.
    if (ch.appended && !forward) {
        if (!t.empty()) t.pop_back();
        return;
    }
    // Redoing an append expects the table to be as long as it was before the edit, so the record
    // gets its old index back.
    if (ch.appended && std::size_t(ch.index) == t.size()) {
        t.push_back(std::get<R>(ch.after));
        return;
    }
    // Plain changes overwrite the record in place; an index outside the table is ignored.
    if (ch.index >= 0 && std::size_t(ch.index) < t.size())
        t[std::size_t(ch.index)] = std::get<R>(forward ? ch.after : ch.before);
}

// Picks the record type from the tag. std::get throws if the variant holds another type, so a
// change's table and records must agree, as they do when draft::set and draft::add build it.
void apply(ed_craft_rec& c, const ed_change& ch, bool forward) {
    switch (ch.table) {
    case ed_table::part:
        return put<ob_rec>(c, ch, forward);
    case ed_table::hinge:
        return put<hinge_rec>(c, ch, forward);
    case ed_table::spring:
        return put<spring_rec>(c, ch, forward);
    case ed_table::link:
        return put<link_rec>(c, ch, forward);
    }
}

// An edit under construction: changes are applied at once and recorded, so later steps of
// the same edit see the earlier ones. Dropped unfinished, it undoes what it did.
struct draft {
    // The craft being edited, held by reference: it must outlive the draft, and each change shows
    // in it at once.
    ed_craft_rec& c;
    ed_command cmd{};
    // Set by commit; while false, the destructor rolls the craft back.
    bool kept = false;

    explicit draft(ed_craft_rec& craft) : c(craft) { cmd.track_before = craft.track; }
    ~draft() {
        if (kept) return;
        // Newest first, since one index may be changed twice in an edit (ed_rotate does so) and
        // the oldest before record has to be the one that stays.
        for (auto it = cmd.changes.rbegin(); it != cmd.changes.rend(); ++it) apply(c, *it, false);
        c.track = cmd.track_before;
    }
    draft(const draft&) = delete;
    draft& operator=(const draft&) = delete;

    // Index i must already be in the table: it is not checked here.
    template <class R> void set(int32_t i, const R& rec) {
        std::vector<R>& t = table_of<R>(c);
        // Built before the write below, while the slot still holds the old record.
        ed_change ch{table_tag<R>(), i, false, t[std::size_t(i)], rec};
        t[std::size_t(i)] = rec;
        cmd.changes.push_back(std::move(ch));
    }
    // Takes record i of R's table out of use.
    template <class R> void retire(int32_t i) {
        // Works on a copy so that set still finds the record in use and saves it as the before
        // side. The slot stays in the table, so no other index shifts.
        R r = table_of<R>(c)[std::size_t(i)];
        r.used = false;
        set(i, r);
    }
    template <class R> int32_t add(const R& rec) {
        std::vector<R>& t = table_of<R>(c);
        const int32_t i = int32_t(t.size());
        // The before side is just a filler for an append, as undo pops the record instead of
        // writing it back. The index is the size before the push: with 3 records in the table the
        // new one is 3.
        cmd.changes.push_back(ed_change{table_tag<R>(), i, true, rec, rec});
        t.push_back(rec);
        return i;
    }
    // Ends the draft. The tracked part is read from the craft here, so an edit that changes
    // c.track has to do so before this call.
    ed_result commit(ed_history& h, std::string label, int32_t index) {
        kept = true;
        // Copied, not moved, because the result returned below needs the text too.
        cmd.label = label;
        cmd.track_after = c.track;
        h.done.push_back(std::move(cmd));
        // Commands waiting for redo were recorded against a state this edit has left; their
        // indices and records would no longer fit.
        h.undone.clear();
        return {true, std::move(label), index};
    }
};

// A refusal carries index -1. Callers may return it with a draft open, whose destructor then puts
// back what was done so far.
ed_result refuse(std::string why) { return {false, std::move(why), -1}; }

// Makes a joint in use between the first elements of parts a and b, other fields at their
// defaults. The order matters to hinges, whose anchor is stored relative to a.
template <class R> R joint_between(int32_t a, int32_t b) {
    R r{};
    r.used = true;
    r.ob_a = a;
    r.ob_b = b;
    r.el_a = 0;
    r.el_b = 0;
    return r;
}

// Kills every link, hinge and spring on part i.
template <class R> void drop_joints_of(draft& d, int32_t i) {
    std::vector<R>& t = table_of<R>(d.c);
    for (int32_t k = 0; k < int32_t(t.size()); ++k) {
        // This reference survives the retire call, which overwrites the slot in place and never
        // resizes the table.
        const R& r = t[std::size_t(k)];
        if (r.used && (r.ob_a == i || r.ob_b == i)) d.retire<R>(k);
    }
}

// Welds part i to exactly the parts it touches (joined parts excepted): new links for new
// contacts, old links to parts it no longer touches out of use. Returns the welds made.
int32_t reweld(draft& d, int32_t i) {
    ed_craft_rec& c = d.c;
    int32_t made = 0;
    for (int32_t j = 0; j < int32_t(c.parts.size()); ++j) {
        if (j == i || !ed_part_live(c, j)) continue;
        const int32_t l = ed_find_link(c, i, j);
        const bool touch = ed_parts_touch(c.parts[std::size_t(i)], c.parts[std::size_t(j)]);
        // A hinge or spring needs its two parts unwelded, so contact alone must not weld them
        // again.
        const bool joined = ed_find_hinge(c, i, j) >= 0 || ed_find_spring(c, i, j) >= 0;
        if (touch && l < 0 && !joined) {
            d.add(joint_between<link_rec>(j, i));
            ++made;
        } else if (!touch && l >= 0) {
            d.retire<link_rec>(l);
        }
    }
    return made;
}

// Welds that were kept are not in the count, so a part that only keeps its old ones gets the plain
// label.
std::string with_welds(std::string label, int32_t welds) {
    if (welds == 1) return label + ", welded to 1 part";
    if (welds > 1) return label + ", welded to " + std::to_string(welds) + " parts";
    return label;
}

// Checks the two picks of a joint edit and fills why only on failure. Liveness is tested first, so
// picking the same dead part twice reports a missing pick.
bool pair_ok(const ed_craft_rec& c, int32_t a, int32_t b, std::string& why) {
    if (!ed_part_live(c, a) || !ed_part_live(c, b)) {
        why = "Pick two parts";
        return false;
    }
    if (a == b) {
        why = "Pick two different parts";
        return false;
    }
    return true;
}

// Rounds an angle to whole turn steps and brings it into the half-open range above -pi up to pi.
// With 24 steps to a turn, 13 steps become -11 and 25 become 1, while -12 and 12 both give 12, so
// a half turn has a single form.
double wrap_angle(double a) {
    const double steps = std::round(a / ed_turn_step);
    const double full = std::round(2 * M_PI / ed_turn_step); // 24
    double s = std::fmod(steps, full);
    // fmod keeps the sign of its first argument, so negative turns are lifted into 0 to full
    // first.
    if (s < 0) s += full;
    if (s > full / 2) s -= full;
    return s * ed_turn_step;
}

} // namespace

std::string ed_part_name(const ed_craft_rec& c, int32_t part) {
    if (!ed_part_live(c, part)) return "part";
    // Only the first element's type and its radius or outline are compared, so turning, tuning or
    // binding keys does not change the name.
    const ob_elem_rec& e = c.parts[std::size_t(part)].elems[0];
    const auto same = [](const std::vector<mvec2>& k, const aomvec2& s, bool mirrored) {
        if (k.size() != s.size()) return false;
        for (std::size_t i = 0; i < k.size(); ++i) {
            // Mirrored means x negated and the points read backwards, just as ed_mirror rewrites
            // an outline. Negation is exact, so the plain comparison below still matches.
            const mvec2 m = mirrored ? mvec2{-k[k.size() - 1 - i].x, k[k.size() - 1 - i].y} : k[i];
            if (m.x != s[i].x || m.y != s[i].y) return false;
        }
        return true;
    };
    for (const ed_part_kind& k : ed_palette()) {
        if (k.type != e.type) continue;
        if (e.type == elem_circle ? k.rad == e.rad
                                  : same(k.surf, e.surf, false) || same(k.surf, e.surf, true))
            return k.name;
    }
    return "part";
}

std::string ed_key_label(const std::string& n) {
    if (n == "[") return "left bracket";
    if (n == "]") return "right bracket";
    if (n == "tab") return "Tab";
    return n;
}

bool ed_engine_key_ok(const std::string& n) {
    // The motor keys plus e and r. An empty name is not in the list, so callers that accept one
    // must test for it first.
    for (const char* k : {"e", "r", "1", "2", "3", "[", "]", "a", "d", "s", "w"})
        if (n == k) return true;
    return false;
}

bool ed_delete_key_ok(const std::string& n) {
    return n == "tab" || n == "1" || n == "2" || n == "q" || n == "x";
}

bool ed_motor_key_ok(const std::string& n) {
    for (const char* k : {"1", "2", "3", "[", "]", "a", "d", "s", "w"})
        if (n == k) return true;
    return false;
}

ed_result ed_place(ed_craft_rec& c, ed_history& h, int32_t kind, vec2 want, bool grid) {
    // Checked before the palette is indexed, both here and for the label.
    if (kind < 0 || std::size_t(kind) >= ed_palette().size()) return refuse("Choose a part first");
    draft d(c);
    ob_rec p = ed_make_part(kind, want);
    p.pos = ed_snap(c, p, want, -1, grid);
    // The part must be in the craft before reweld, which looks it up by index.
    const int32_t i = d.add(p);
    const int32_t welds = reweld(d, i);
    return d.commit(
        h, with_welds(std::string("Placed ") + ed_palette()[std::size_t(kind)].name, welds), i);
}

ed_result ed_move(ed_craft_rec& c, ed_history& h, int32_t part, vec2 want, bool grid) {
    if (!ed_part_live(c, part)) return refuse("Select a part to move");
    draft d(c);
    ob_rec p = c.parts[std::size_t(part)];
    p.pos = ed_snap(c, p, want, part, grid);
    // Compared after snapping, so a drag that snaps back to the old place adds nothing to the
    // history.
    if (p.pos.x == c.parts[std::size_t(part)].pos.x && p.pos.y == c.parts[std::size_t(part)].pos.y)
        return refuse("The part is already there");
    d.set(part, p);
    const int32_t welds = reweld(d, part);
    return d.commit(h, with_welds("Moved " + ed_part_name(c, part), welds), part);
}

ed_result ed_rotate(ed_craft_rec& c, ed_history& h, int32_t part, int32_t steps, bool grid) {
    if (!ed_part_live(c, part)) return refuse("Select a part to turn");
    if (c.parts[std::size_t(part)].elems[0].type == elem_circle)
        return refuse("A wheel looks the same turned: nothing to do");
    draft d(c);
    ob_rec p = c.parts[std::size_t(part)];
    p.elems[0].ang = wrap_angle(p.elems[0].ang + steps * ed_turn_step);
    // The part is recorded twice: first turned, then turned and snapped. Undo passes through the
    // first state back to the original, and redo ends on the second.
    d.set(part, p);
    p.pos = ed_snap(c, p, p.pos, part, grid);
    d.set(part, p);
    const int32_t welds = reweld(d, part);
    return d.commit(h, with_welds("Turned " + ed_part_name(c, part), welds), part);
}

ed_result ed_mirror(ed_craft_rec& c, ed_history& h, int32_t part) {
    if (!ed_part_live(c, part)) return refuse("Select a part to mirror");
    ob_rec p = c.parts[std::size_t(part)];
    ob_elem_rec& e = p.elems[0];
    if (e.type == elem_circle) return refuse("A wheel looks the same mirrored: nothing to do");
    // x -> -x in the part's frame, in reverse order to keep the outline counter-clockwise;
    // the turn changes sign so that the part mirrors about the vertical through its centre.
    for (mvec2& m : e.surf) m.x = -m.x;
    // For example (0,0), (2,0), (0,1) has become (0,0), (-2,0), (0,1), which runs clockwise;
    // reversed it is (0,1), (-2,0), (0,0), counter-clockwise again.
    std::reverse(e.surf.begin(), e.surf.end());
    e.ang = wrap_angle(-e.ang);
    draft d(c);
    d.set(part, p);
    // The centre stays put and is not snapped again, but the new outline may touch other
    // neighbours.
    const int32_t welds = reweld(d, part);
    return d.commit(h, with_welds("Mirrored " + ed_part_name(c, part), welds), part);
}

ed_result ed_delete(ed_craft_rec& c, ed_history& h, int32_t part) {
    if (!ed_part_live(c, part)) return refuse("Select a part to delete");
    draft d(c);
    // Read while the part is live, since ed_part_name gives just "part" for one that is not.
    const std::string name = ed_part_name(c, part);
    drop_joints_of<link_rec>(d, part);
    drop_joints_of<hinge_rec>(d, part);
    drop_joints_of<spring_rec>(d, part);
    d.retire<ob_rec>(part);
    // Must come before commit, which saves the tracked part for redo.
    if (c.track == part) c.track = -1;
    return d.commit(h, "Deleted " + name, part);
}

ed_result ed_weld(ed_craft_rec& c, ed_history& h, int32_t a, int32_t b) {
    std::string why;
    if (!pair_ok(c, a, b, why)) return refuse(why);
    draft d(c);
    const int32_t l = ed_find_link(c, a, b);
    // An existing weld makes this a removal, and that is decided before hinges and springs are
    // looked at.
    if (l >= 0) {
        d.retire<link_rec>(l);
        return d.commit(h, "Removed the weld", l);
    }
    if (ed_find_hinge(c, a, b) >= 0 || ed_find_spring(c, a, b) >= 0)
        return refuse("Those parts are joined by a hinge or spring: remove it first");
    // Contact is not required here. A weld between parts that do not touch lasts until one of them
    // is moved, turned or mirrored, when reweld retires it.
    const int32_t i = d.add(joint_between<link_rec>(a, b));
    return d.commit(h, "Welded the two parts", i);
}

// A hinge or spring replaces the direct weld of its two parts; it is refused (why says so)
// when they stay welded together through other parts.
bool unweld_for_joint(const ed_craft_rec& c, draft& d, int32_t a, int32_t b, const char* what,
                      std::string& why) {
    const int32_t l = ed_find_link(c, a, b);
    // The craft c is the one d edits, so the test below already sees this weld gone. With A, B and
    // C all welded to each other, a hinge on A and B is refused because C still holds them, and
    // the caller's draft then restores the weld.
    if (l >= 0) d.retire<link_rec>(l);
    if (!ed_welded(c, a, b)) return true;
    why = std::string("Those parts are welded together through other parts: a ") + what +
          " needs two separate pieces";
    return false;
}

ed_result ed_hinge(ed_craft_rec& c, ed_history& h, int32_t a, int32_t b) {
    std::string why;
    if (!pair_ok(c, a, b, why)) return refuse(why);
    draft d(c);
    const int32_t old = ed_find_hinge(c, a, b);
    if (old >= 0) {
        d.retire<hinge_rec>(old);
        // Only the hinge goes: the weld it once replaced is not made again, even if the parts
        // touch.
        return d.commit(h, "Removed the hinge", old);
    }
    if (ed_find_spring(c, a, b) >= 0) return refuse("Those parts have a spring: remove it first");
    if (!unweld_for_joint(c, d, a, b, "hinge", why)) return refuse(why);
    hinge_rec r = joint_between<hinge_rec>(a, b);
    // The anchor is b's centre as an offset from a's: with a at (1,2) and b at (4,2) it is (3,0).
    r.pos = subv(c.parts[std::size_t(b)].pos, c.parts[std::size_t(a)].pos);
    r.motor_speed = ed_hinge_speed;
    r.motor_torque = ed_hinge_torque;
    // The retired weld and the new hinge are in the same command, so one undo takes away the hinge
    // and brings back the weld.
    const int32_t i = d.add(r);
    return d.commit(h, "Hinged the two parts (pick it to bind motor keys)", i);
}

ed_result ed_spring(ed_craft_rec& c, ed_history& h, int32_t a, int32_t b) {
    std::string why;
    if (!pair_ok(c, a, b, why)) return refuse(why);
    draft d(c);
    const int32_t old = ed_find_spring(c, a, b);
    if (old >= 0) {
        d.retire<spring_rec>(old);
        return d.commit(h, "Removed the spring", old);
    }
    if (ed_find_hinge(c, a, b) >= 0) return refuse("Those parts have a hinge: remove it first");
    if (!unweld_for_joint(c, d, a, b, "spring", why)) return refuse(why);
    spring_rec r = joint_between<spring_rec>(a, b);
    const vec2 pa = c.parts[std::size_t(a)].pos;
    const vec2 pb = c.parts[std::size_t(b)].pos;
    // Resting at the present distance, the spring starts without pull: centres at (0,0) and (3,4)
    // give 5.
    r.len = std::hypot(pb.x - pa.x, pb.y - pa.y);
    r.k = ed_spring_k;
    r.damp = ed_spring_damp;
    const int32_t i = d.add(r);
    return d.commit(h, "Sprung the two parts", i);
}

ed_result ed_set_part_key(ed_craft_rec& c, ed_history& h, int32_t part, const std::string& name) {
    if (!ed_part_live(c, part)) return refuse("Select a part first");
    // An empty name skips the list because it means clearing the key.
    if (!name.empty() && !ed_delete_key_ok(name))
        return refuse("In flight only Tab, 1, 2, q and x delete parts: " + ed_key_label(name) +
                      " would do nothing");
    ob_rec p = c.parts[std::size_t(part)];
    // Refused so that an edit without effect does not add an undo step or clear the redo stack.
    if (p.elems[0].del_key == name) return refuse("That key is already bound");
    p.elems[0].del_key = name;
    draft d(c);
    d.set(part, p);
    return d.commit(
        h, name.empty() ? "Cleared the key" : "Key " + ed_key_label(name) + " drops the part",
        part);
}

ed_result ed_set_weld_key(ed_craft_rec& c, ed_history& h, int32_t link, const std::string& name) {
    // Retired links stay in the table, so an index in range is not enough: used must be tested
    // too.
    if (link < 0 || std::size_t(link) >= c.links.size() || !c.links[std::size_t(link)].used)
        return refuse("Select a weld first");
    if (!name.empty() && !ed_delete_key_ok(name))
        return refuse("In flight only Tab, 1, 2, q and x release welds: " + ed_key_label(name) +
                      " would do nothing");
    link_rec r = c.links[std::size_t(link)];
    if (r.key == name) return refuse("That key is already bound");
    r.key = name;
    draft d(c);
    d.set(link, r);
    return d.commit(
        h, name.empty() ? "Cleared the key" : "Key " + ed_key_label(name) + " releases the weld",
        link);
}

ed_result ed_set_hinge_key(ed_craft_rec& c, ed_history& h, int32_t hinge, bool forward,
                           const std::string& name) {
    if (hinge < 0 || std::size_t(hinge) >= c.hinges.size() || !c.hinges[std::size_t(hinge)].used)
        return refuse("Select a hinge first");
    if (!name.empty() && !ed_motor_key_ok(name))
        return refuse("In flight only 1, 2, 3, the brackets, a, d, s and w drive motors: " +
                      ed_key_label(name) + " would do nothing");
    hinge_rec r = c.hinges[std::size_t(hinge)];
    // Refers into the local copy r, so assigning through it changes the record that set stores
    // below.
    std::string& slot = forward ? r.fwd_key : r.bck_key;
    if (slot == name) return refuse("That key is already bound");
    slot = name;
    draft d(c);
    d.set(hinge, r);
    const char* dir = forward ? "forward" : "backward";
    return d.commit(h,
                    name.empty() ? std::string("Cleared the ") + dir + " key"
                                 : "Key " + ed_key_label(name) + " drives the hinge " + dir,
                    hinge);
}

ed_result ed_set_engine_key(ed_craft_rec& c, ed_history& h, int32_t part, const std::string& name) {
    if (!ed_part_live(c, part)) return refuse("Select a part first");
    ob_rec p = c.parts[std::size_t(part)];
    if (p.elems[0].thrust <= 0.0) return refuse("Only engines burn: this part has no thrust");
    if (!name.empty() && !ed_engine_key_ok(name))
        return refuse(
            "In flight engines burn only on e, r, 1, 2, 3, the brackets, a, d, s and w: " +
            ed_key_label(name) + " would do nothing");
    // Unlike the other key setters this refuses an empty name: an engine's key can be swapped here
    // but not cleared.
    if (name.empty())
        return refuse("An engine needs a key to burn: e, r, 1, 2, 3, the brackets, a, d, s or w");
    if (p.elems[0].thr_key == name) return refuse("That key is already bound");
    p.elems[0].thr_key = name;
    draft d(c);
    d.set(part, p);
    return d.commit(h, "Key " + ed_key_label(name) + " burns the engine", part);
}

ed_result ed_tune_engine(ed_craft_rec& c, ed_history& h, int32_t part, double thrust_factor,
                         double d_fuel) {
    if (!ed_part_live(c, part) || c.parts[std::size_t(part)].elems[0].thrust <= 0.0)
        return refuse("Select an engine first");
    ob_rec p = c.parts[std::size_t(part)];
    ob_elem_rec& e = p.elems[0];
    // The floor keeps thrust above zero, which is how these edits recognise an engine: 15 halved
    // would be 7.5 and becomes 10.
    e.thrust = std::clamp(e.thrust * thrust_factor, 10.0, 1e6);
    e.fuel = std::clamp(e.fuel + d_fuel, 0.0, 1e4);
    draft d(c);
    d.set(part, p);
    return d.commit(h, "Tuned the engine", part);
}

ed_result ed_tune_hinge(ed_craft_rec& c, ed_history& h, int32_t hinge, double d_speed,
                        double torque_factor) {
    if (hinge < 0 || std::size_t(hinge) >= c.hinges.size() || !c.hinges[std::size_t(hinge)].used)
        return refuse("Select a hinge first");
    hinge_rec r = c.hinges[std::size_t(hinge)];
    // Speed is changed by adding, so it can pass through zero and reverse the motor. Torque is
    // scaled, and its floor of 1 keeps later factors able to raise it.
    r.motor_speed = std::clamp(r.motor_speed + d_speed, -50.0, 50.0);
    r.motor_torque = std::clamp(r.motor_torque * torque_factor, 1.0, 1e6);
    draft d(c);
    d.set(hinge, r);
    return d.commit(h, "Tuned the hinge", hinge);
}

ed_result ed_tune_spring(ed_craft_rec& c, ed_history& h, int32_t spring, double k_factor,
                         double d_len, double damp_factor) {
    if (spring < 0 || std::size_t(spring) >= c.springs.size() ||
        !c.springs[std::size_t(spring)].used)
        return refuse("Select a spring first");
    spring_rec r = c.springs[std::size_t(spring)];
    r.k = std::clamp(r.k * k_factor, 1.0, 1e6);
    r.len = std::clamp(r.len + d_len, 0.0, 100.0);
    // Damping may reach zero, and no factor could lift it from there, so raising it restarts at
    // the default.
    if (r.damp == 0.0 && damp_factor > 1.0)
        r.damp = ed_spring_damp;
    else
        r.damp = std::clamp(r.damp * damp_factor, 0.0, 1e6);
    draft d(c);
    d.set(spring, r);
    return d.commit(h, "Tuned the spring", spring);
}

ed_result ed_set_track(ed_craft_rec& c, ed_history& h, int32_t part) {
    if (!ed_part_live(c, part)) return refuse("Select a part first");
    if (c.track == part) return refuse("The game already tracks this part");
    draft d(c);
    // No record changes here: the command has an empty change list and carries only the tracked
    // part before and after.
    c.track = part;
    return d.commit(h, "The game will track this part", part);
}

ed_result ed_replace(ed_craft_rec& c, ed_history& h, const ed_craft_rec& with,
                     const std::string& label) {
    // The craft in with must not be c itself, because the loops below append to c's tables while
    // walking those of with.
    draft d(c);
    // Old records go out of use; the new ones are appended after them.
    for (int32_t i = 0; i < int32_t(c.parts.size()); ++i)
        if (c.parts[std::size_t(i)].used) d.retire<ob_rec>(i);
    // The argument serves only to name the record type; its value is not used.
    const auto kill = [&](auto tag) {
        using R = decltype(tag);
        std::vector<R>& t = table_of<R>(c);
        for (int32_t i = 0; i < int32_t(t.size()); ++i)
            if (t[std::size_t(i)].used) d.retire<R>(i);
    };
    kill(hinge_rec{});
    kill(spring_rec{});
    kill(link_rec{});
    // Retiring has not shortened the table, so the new parts start here. With 3 old parts, a new
    // joint between 0 and 2 becomes 3 and 5, and tracked part 1 becomes 4.
    const int32_t base = int32_t(c.parts.size());
    // Unused records are copied as well; leaving them out would break the fixed shift between old
    // and new indices.
    for (const ob_rec& p : with.parts) d.add(p);
    const auto shifted = [&](auto r) {
        r.ob_a += base;
        r.ob_b += base;
        return r;
    };
    for (const hinge_rec& r : with.hinges) d.add(shifted(r));
    for (const spring_rec& r : with.springs) d.add(shifted(r));
    for (const link_rec& r : with.links) d.add(shifted(r));
    c.track = with.track >= 0 ? with.track + base : -1;
    return d.commit(h, label, -1);
}

bool ed_undo(ed_craft_rec& c, ed_history& h, std::string* label) {
    if (h.done.empty()) return false;
    ed_command cmd = std::move(h.done.back());
    h.done.pop_back();
    // Newest first, as put needs for appended records.
    for (auto it = cmd.changes.rbegin(); it != cmd.changes.rend(); ++it) apply(c, *it, false);
    c.track = cmd.track_before;
    // Read before the command is moved to the other stack.
    if (label) *label = "Undid: " + cmd.label;
    h.undone.push_back(std::move(cmd));
    return true;
}

bool ed_redo(ed_craft_rec& c, ed_history& h, std::string* label) {
    if (h.undone.empty()) return false;
    ed_command cmd = std::move(h.undone.back());
    h.undone.pop_back();
    // Oldest first, so that each append finds its table at the length it had when recorded.
    for (const ed_change& ch : cmd.changes) apply(c, ch, true);
    c.track = cmd.track_after;
    if (label) *label = "Redid: " + cmd.label;
    // Pushed directly, not through a draft's commit, so the commands still waiting for redo are
    // kept.
    h.done.push_back(std::move(cmd));
    return true;
}
