// Links, relinking and compaction. Links are not joints: they act by regrouping elements into
// objects whenever the scene's structure changes. Between the first and the last step of
// relink_obs the ob_a/ob_b fields of hinges, springs and links hold element ids.
#include "sim/tsl_saveload.h"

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

// Element id -> (object index, element index) over the whole scene, with id_to_ne's answer:
// the highest object index wins, and within an object the first live element.
using id_index = std::map<int32_t, std::pair<int32_t, int32_t>>;

id_index index_ids() {
    id_index idx{};
    for (std::size_t i = 0; i < ob.size(); ++i) {
        const ob_rec& o = ob[i];
        if (!o.used) continue;
        for (std::size_t j = 0; j < o.elems.size(); ++j) {
            const ob_elem_rec& e = o.elems[j];
            if (!e.used || e.id == -1) continue;
            auto [it, fresh] =
                idx.try_emplace(e.id, static_cast<int32_t>(i), static_cast<int32_t>(j));
            if (!fresh && it->second.first != static_cast<int32_t>(i))
                it->second = {static_cast<int32_t>(i), static_cast<int32_t>(j)};
        }
    }
    return idx;
}

bool find_id(const id_index& idx, int32_t id, int32_t& obi, int32_t& eli) {
    const auto it = idx.find(id);
    if (it == idx.end()) return false;
    obi = it->second.first;
    eli = it->second.second;
    return true;
}

template <class R> void ids_to_refs(std::vector<R>& recs, const id_index& idx) {
    for (R& r : recs) {
        if (!r.used) continue;
        const int32_t id_a = r.ob_a;
        const int32_t id_b = r.ob_b;
        r.used = find_id(idx, id_a, r.ob_a, r.el_a);
        if (r.used) r.used = find_id(idx, id_b, r.ob_b, r.el_b);
    }
}

// Every live element of every live object becomes an object of its own, with its parent's
// motion state, timer and flags; the parents go out of use.
std::vector<ob_rec> split_objects() {
    std::size_t count = 0;
    for (const ob_rec& o : ob) {
        if (!o.used) continue;
        for (const ob_elem_rec& e : o.elems) count += e.used ? 1 : 0;
    }
    std::vector<ob_rec> parts{};
    parts.reserve(count);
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
            n.elems.push_back(std::move(e));
            parts.push_back(std::move(n));
        }
        o.elems.clear();
        o.used = false;
        o.body = nullptr;
    }
    return parts;
}

// Merges parts along the live links, in link order; b's elements move into a with their
// offsets shifted by b.pos - a.pos.
void merge_parts(std::vector<ob_rec>& parts) {
    std::map<int32_t, std::size_t> owner{}; // element id -> part holding it (last one wins)
    for (std::size_t i = 0; i < parts.size(); ++i)
        for (const ob_elem_rec& e : parts[i].elems) owner[e.id] = i;
    for (const link_rec& l : links) {
        if (!l.used || l.ob_a == -1 || l.ob_b == -1) continue;
        const auto ia = owner.find(l.ob_a);
        const auto ib = owner.find(l.ob_b);
        if (ia == owner.end() || ib == owner.end()) continue;
        const std::size_t a = ia->second;
        const std::size_t b = ib->second;
        if (a == b) continue;
        ob_rec& pa = parts[a];
        ob_rec& pb = parts[b];
        const vec2 d = subv(pb.pos, pa.pos);
        for (ob_elem_rec& e : pb.elems) {
            e.off = addv(e.off, d);
            owner[e.id] = a;
            pa.elems.push_back(std::move(e));
        }
        pb.elems.clear();
        pb.used = false;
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
    std::vector<ob_rec> parts = split_objects();
    merge_parts(parts);
    for (ob_rec& p : parts) {
        if (p.used) ob.push_back(std::move(p));
    }
    const id_index idx = index_ids();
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
