// Links, relinking and compaction. Links are not joints: they act by regrouping elements into
// objects whenever the scene's structure changes. Between the first and the last step of
// relink_obs the ob_a/ob_b fields of hinges, springs and links hold element ids.
#include "sim/tsl_saveload.h"

#include "sim/tsl_saveload_index.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <utility>

namespace {

// Id of element (obi, eli) when it is live; -1 otherwise (such a reference cannot be carried
// across a relink, and an object out of use may hold stale ids that meet live ones).
int32_t live_id(int32_t obi, int32_t eli) {
    if (!test_elem(obi, eli)) return -1;
    return ob[static_cast<std::size_t>(obi)].elems[static_cast<std::size_t>(eli)].id;
}

template <class R> void refs_to_ids(std::vector<R>& recs) {
    for (R& r : recs) {
        if (!r.used) continue;
        const int32_t a = live_id(r.ob_a, r.el_a);
        const int32_t b = live_id(r.ob_b, r.el_b);
        r.ob_a = a;
        r.ob_b = b;
    }
}

template <class R> void ids_to_refs(std::vector<R>& recs, const scene_id_index& idx) {
    for (R& r : recs) {
        if (!r.used) continue;
        const int32_t id_a = r.ob_a;
        const int32_t id_b = r.ob_b;
        int32_t o = -1;
        int32_t e = -1;
        r.used = idx.find(id_a, o, e);
        if (r.used) r.ob_a = o, r.el_a = e;
        if (r.used) r.used = idx.find(id_b, o, e);
        if (r.used) r.ob_b = o, r.el_b = e;
    }
}

// Part holding each element id while parts merge. After recompact_sim the ids are dense
// (0 to last_id - 1), so a flat table serves; other ids fall back to an ordered map.
struct part_owner {
    std::vector<int32_t> flat{};
    std::map<int32_t, int32_t> sparse{};

    void set(int32_t id, std::size_t part) {
        if (id >= 0 && static_cast<std::size_t>(id) < flat.size())
            flat[static_cast<std::size_t>(id)] = static_cast<int32_t>(part);
        else
            sparse[id] = static_cast<int32_t>(part);
    }
    int32_t get(int32_t id) const {
        if (id >= 0 && static_cast<std::size_t>(id) < flat.size())
            return flat[static_cast<std::size_t>(id)];
        const auto it = sparse.find(id);
        return it == sparse.end() ? -1 : it->second;
    }
};

// The objects of a relink while they are split and merged. Elements stay in one pool and
// parts hold indices into it, so a merge moves indices, not element records.
struct relink_parts {
    std::vector<ob_elem_rec> pool{};
    std::vector<ob_rec> parts{};                 // motion state, timer, flags; no elements
    std::vector<std::vector<int32_t>> members{}; // pool indices of each part, in order
};

// Every live element of every live object becomes a part of its own, with its parent's
// motion state, timer and flags; the parents go out of use.
relink_parts split_objects() {
    relink_parts r{};
    std::size_t count = 0;
    for (const ob_rec& o : ob) {
        if (!o.used) continue;
        for (const ob_elem_rec& e : o.elems) count += e.used ? 1 : 0;
    }
    r.pool.reserve(count);
    r.parts.reserve(count);
    r.members.reserve(count);
    for (ob_rec& o : ob) {
        if (!o.used) continue;
        for (ob_elem_rec& e : o.elems) {
            if (!e.used) continue;
            ob_rec n{};
            n.used = true;
            n.pos = o.pos;
            n.vel = o.vel;
            n.angvel = o.angvel;
            n.angle = o.angle;
            n.timer = o.timer;
            n.flags = o.flags;
            e.fixtures.clear();
            r.members.push_back({static_cast<int32_t>(r.pool.size())});
            r.pool.push_back(std::move(e));
            r.parts.push_back(std::move(n));
        }
        o.elems.clear();
        o.used = false;
        o.body = nullptr;
    }
    return r;
}

// The part that a part's elements went to (parts merged away point onward; path halving
// keeps the chains short).
std::size_t current_part(std::vector<std::size_t>& merged_into, std::size_t p) {
    while (merged_into[p] != p) {
        merged_into[p] = merged_into[merged_into[p]];
        p = merged_into[p];
    }
    return p;
}

// Merges parts along the live links, in link order; b's elements move into a, after a's own,
// with their offsets shifted by b.pos - a.pos. Element ids are unique here (recompact_sim
// has just renumbered them), so each id names one part.
void merge_parts(relink_parts& r) {
    part_owner owner{}; // element id -> the part it started in
    const std::size_t dense = last_id > 0 ? static_cast<std::size_t>(last_id) : 0;
    owner.flat.assign(std::min(dense, 4 * r.pool.size() + 64), -1); // bounded, whatever last_id
    for (std::size_t i = 0; i < r.parts.size(); ++i)
        for (int32_t k : r.members[i]) owner.set(r.pool[static_cast<std::size_t>(k)].id, i);
    // The offsets change in a compact array of their own while the parts merge.
    std::vector<vec2> offs(r.pool.size());
    for (std::size_t k = 0; k < r.pool.size(); ++k) offs[k] = r.pool[k].off;
    std::vector<std::size_t> merged_into(r.parts.size());
    for (std::size_t i = 0; i < merged_into.size(); ++i) merged_into[i] = i;
    for (const link_rec& l : links) {
        if (!l.used || l.ob_a == -1 || l.ob_b == -1) continue;
        const int32_t ia = owner.get(l.ob_a);
        const int32_t ib = owner.get(l.ob_b);
        if (ia < 0 || ib < 0) continue;
        const std::size_t a = current_part(merged_into, static_cast<std::size_t>(ia));
        const std::size_t b = current_part(merged_into, static_cast<std::size_t>(ib));
        if (a == b) continue;
        const vec2 d = subv(r.parts[b].pos, r.parts[a].pos);
        std::vector<int32_t>& into = r.members[a];
        into.reserve(into.size() + r.members[b].size());
        for (int32_t k : r.members[b]) {
            vec2& off = offs[static_cast<std::size_t>(k)];
            off = addv(off, d);
            into.push_back(k);
        }
        r.members[b] = std::vector<int32_t>{};
        r.parts[b].used = false;
        merged_into[b] = a;
    }
    for (std::size_t k = 0; k < r.pool.size(); ++k) r.pool[k].off = offs[k];
}

// The parts still in use, with their elements, appended to ob in order.
void append_parts(relink_parts& r) {
    for (std::size_t i = 0; i < r.parts.size(); ++i) {
        if (!r.parts[i].used) continue;
        ob_rec& p = r.parts[i];
        p.elems.reserve(r.members[i].size());
        for (int32_t k : r.members[i])
            p.elems.push_back(std::move(r.pool[static_cast<std::size_t>(k)]));
        ob.push_back(std::move(p));
    }
}

// Motion state of a body into its object's records.
void capture_motion(ob_rec& o) {
    if (o.body == nullptr || (o.flags & ob_flag_debris)) return;
    o.pos = body_getposition(o.body);
    o.angle = body_getangle(o.body);
    o.vel = o.body->linear_velocity;
    o.angvel = o.body->angular_velocity;
}

// After the world is freed: no record may keep a reference into it.
void forget_world_refs() {
    for (ob_rec& o : ob) {
        o.body = nullptr;
        for (ob_elem_rec& e : o.elems) e.fixtures.clear();
    }
    for (hinge_rec& h : hinges) {
        h.joint = nullptr;
        h.body_a = nullptr;
        h.body_b = nullptr;
    }
    for (spring_rec& s : springs) {
        s.body_a = nullptr;
        s.body_b = nullptr;
    }
    for (planet_rec& p : planets) p.body = nullptr;
}

} // namespace

void clear_joints() {
    for (hinge_rec& h : hinges) {
        if (!h.used) continue;
        if (test_elem(h.ob_a, h.el_a) && test_elem(h.ob_b, h.el_b)) continue;
        if (h.joint) b2_destroyjoint(phys, h.joint);
        h.joint = nullptr;
        h.body_a = nullptr;
        h.body_b = nullptr;
        h.used = false;
    }
    for (spring_rec& s : springs) {
        if (!s.used) continue;
        if (test_elem(s.ob_a, s.el_a) && test_elem(s.ob_b, s.el_b)) continue;
        s.used = false;
        s.body_a = nullptr;
        s.body_b = nullptr;
    }
    for (link_rec& l : links) {
        if (l.used && !(test_elem(l.ob_a, l.el_a) && test_elem(l.ob_b, l.el_b))) l.used = false;
    }
}

void recompact_sim() {
    int32_t to = -1;
    int32_t te = -1;
    const bool tracked = id_to_ne(trk_id, to, te);
    int32_t next_id = 0;
    for (ob_rec& o : ob) {
        if (!o.used) continue;
        capture_motion(o);
        for (ob_elem_rec& e : o.elems) e.id = next_id++;
    }
    last_id = next_id;
    trk_id = -1;
    if (tracked && test_elem(to, te))
        trk_id = ob[static_cast<std::size_t>(to)].elems[static_cast<std::size_t>(te)].id;
}

void relink_obs() {
    refs_to_ids(hinges);
    refs_to_ids(springs);
    refs_to_ids(links);
    relink_parts parts = split_objects();
    merge_parts(parts);
    append_parts(parts);
    scene_id_index idx{};
    idx.build();
    ids_to_refs(hinges, idx);
    ids_to_refs(springs, idx);
    ids_to_refs(links, idx);
}

void update_linkage() {
    recompact_sim();
    b2_world_free(phys);
    forget_world_refs();
    init_tsl();
    mk_planets();
    relink_obs();
    decompact_sim(0, zvec2, zvec2);
}
