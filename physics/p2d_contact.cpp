// Contacts and the contact manager: the dispatch table of manifold functions by shape kind,
// material mixing, pair creation with its filter tests, the per-step update with warm-start
// matching and listener calls, and contact destruction.
#include "physics/p2d_contact.h"

#include "physics/p2d_body.h"
#include "physics/p2d_broadphase.h"
#include "physics/p2d_distance.h"
#include "physics/p2d_scratch.h"
#include "physics/p2d_shape.h"
#include "physics/p2d_threads.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {
// Manifold function of a pair of shape kinds; primary false means the fixtures are taken
// in swapped order so that A has the kind the function expects first.
struct contact_register {
    Tb2ContactEvaluateProc evaluate{};
    bool primary{};
};

constexpr int shape_kinds = 4;

// Rows: kind of the first fixture's shape; columns: kind of the second's.
const contact_register dispatch[shape_kinds][shape_kinds] = {
    {{b2collidecircles, true},
     {b2collideedgeandcircle, false},
     {b2collidepolygonandcircle, false},
     {b2collidechainandcircle, false}},
    {{b2collideedgeandcircle, true}, {}, {b2collideedgeandpolygon, true}, {}},
    {{b2collidepolygonandcircle, true},
     {b2collideedgeandpolygon, false},
     {b2collidepolygons, true},
     {b2collidechainandpolygon, false}},
    {{b2collidechainandcircle, true}, {}, {b2collidechainandpolygon, true}, {}},
};

void wake_bodies(contact_rec* c) {
    body_setawake(c->fixture_a->body, true);
    body_setawake(c->fixture_b->body, true);
}

bool has_sensor(const contact_rec* c) { return c->fixture_a->is_sensor || c->fixture_b->is_sensor; }

// Whether a contact already joins these two fixture children, in either order.
bool contact_exists(pbody_rec bodyA, pbody_rec bodyB, pfixture_rec fixtureA, pfixture_rec fixtureB,
                    int32_t indexA, int32_t indexB) {
    for (Tb2ContactEdge* edge = bodyB->contact_list; edge != nullptr; edge = edge->next) {
        if (edge->other != bodyA) continue;
        const contact_rec* c = edge->contact;
        if (c->fixture_a == fixtureA && c->fixture_b == fixtureB && c->index_a == indexA &&
            c->index_b == indexB)
            return true;
        if (c->fixture_a == fixtureB && c->fixture_b == fixtureA && c->index_a == indexB &&
            c->index_b == indexA)
            return true;
    }
    return false;
}

void push_edge(Tb2ContactEdge& edge, pbody_rec body) {
    edge.prev = nullptr;
    edge.next = body->contact_list;
    if (body->contact_list != nullptr) body->contact_list->prev = &edge;
    body->contact_list = &edge;
}

void unlink_edge(Tb2ContactEdge& edge, pbody_rec body) {
    if (edge.prev != nullptr) edge.prev->next = edge.next;
    if (edge.next != nullptr) edge.next->prev = edge.prev;
    if (&edge == body->contact_list) body->contact_list = edge.next;
}

// Carries the impulses of old points over to new points with the same id key.
[[gnu::always_inline]] inline void match_impulses(Tb2Manifold& manifold,
                                                  const Tb2Manifold& old_manifold) {
    for (int32_t i = 0; i < manifold.point_count; ++i) {
        Tb2ManifoldPoint& mp = manifold.points[size_t(i)];
        mp.normal_impulse = 0.0;
        mp.tangent_impulse = 0.0;
        const uint32_t key = mp.id.key();
        for (int32_t j = 0; j < old_manifold.point_count; ++j) {
            const Tb2ManifoldPoint& old = old_manifold.points[size_t(j)];
            if (old.id.key() != key) continue;
            mp.normal_impulse = old.normal_impulse;
            mp.tangent_impulse = old.tangent_impulse;
            break;
        }
    }
}

// Contact records come from blocks and go back to a free list, so that contacts that come
// and go while stepping cost no allocation; the blocks are released when the last contact
// manager goes (no contact can outlive its manager). The lists live in a record that is
// never destroyed: a program that exits with a world still alive keeps its blocks reachable
// to the end instead of losing them to static destruction (which leak checkers report).
constexpr size_t contact_block_size = 128;
struct contact_store_rec {
    std::vector<contact_rec*> pool{};
    std::vector<contact_rec*> blocks{};
};
contact_store_rec& contact_store() {
    static contact_store_rec* const store = new contact_store_rec{};
    return *store;
}
int32_t live_managers = 0;

contact_rec* allocate_contact() {
    contact_store_rec& store = contact_store();
    if (store.pool.empty()) {
        contact_rec* block = new contact_rec[contact_block_size]{};
        store.blocks.push_back(block);
        store.pool.reserve(store.pool.capacity() + contact_block_size);
        for (size_t i = contact_block_size; i > 0; --i) store.pool.push_back(&block[i - 1]);
    }
    contact_rec* c = store.pool.back();
    store.pool.pop_back();
    *c = contact_rec{};
    return c;
}

void release_contact(contact_rec* c) { contact_store().pool.push_back(c); }

void release_contact_blocks() {
    contact_store_rec& store = contact_store();
    for (contact_rec* block : store.blocks) delete[] block;
    store.blocks = std::vector<contact_rec*>{};
    store.pool = std::vector<contact_rec*>{};
}

void bp_addpair_adapter(void* cm, void* proxyA, void* proxyB) {
    cm_addpair(static_cast<cont_man_rec*>(cm), proxyA, proxyB);
}

// Whether the filter (body rules, then the fixture filter) still accepts the contact.
bool filter_accepts(const cont_man_rec* cm, const contact_rec* c) {
    if (!body_shouldcollide(c->fixture_b->body, c->fixture_a->body)) return false;
    return cm->should_collide == nullptr || cm->should_collide(c->fixture_a, c->fixture_b);
}

bool is_active(pbody_rec b) {
    return (b->flags & body_flag::awake) != 0 && b->type != b2_staticBody;
}
} // namespace

// The walks' fields in the first line, the whole record in four.
static_assert(offsetof(contact_rec, node_b) + sizeof(pbody_rec) <= 64);
static_assert(sizeof(contact_rec) == 256);

Tb2ContactEvaluateProc contact_manifold_function(const contact_rec* c) {
    return dispatch[c->manifold_kind / shape_kinds][c->manifold_kind % shape_kinds].evaluate;
}

double b2mixfriction(double a, double b) { return std::sqrt(a * b); }
double b2mixrestitution(double a, double b) { return a > b ? a : b; }

contact_rec* newcontact(pfixture_rec fixtureA, pfixture_rec fixtureB, int32_t indexA,
                        int32_t indexB) {
    const int typeA = fixtureA->shape->shape_type;
    const int typeB = fixtureB->shape->shape_type;
    if (typeA >= shape_kinds || typeB >= shape_kinds) return nullptr;
    const contact_register& entry = dispatch[typeA][typeB];
    if (entry.evaluate == nullptr) return nullptr;
    contact_rec* c = allocate_contact();
    c->flags = contact_flag::enabled;
    // The cell of the kinds in the contact's own order, whose entry is primary.
    c->manifold_kind =
        uint8_t(entry.primary ? typeA * shape_kinds + typeB : typeB * shape_kinds + typeA);
    if (entry.primary) {
        c->fixture_a = fixtureA;
        c->fixture_b = fixtureB;
        c->index_a = indexA;
        c->index_b = indexB;
    } else {
        c->fixture_a = fixtureB;
        c->fixture_b = fixtureA;
        c->index_a = indexB;
        c->index_b = indexA;
    }
    c->friction = b2mixfriction(c->fixture_a->friction, c->fixture_b->friction);
    c->restitution = b2mixrestitution(c->fixture_a->restitution, c->fixture_b->restitution);
    return c;
}

void freecontact(contact_rec* c) {
    if (c->manifold.point_count > 0) wake_bodies(c);
    release_contact(c);
}

Tb2Manifold* getmanifold(contact_rec* c) { return &c->manifold; }
void flagforfiltering(contact_rec* c) { c->flags |= contact_flag::filter_flag; }
bool istouching(const contact_rec* c) { return (c->flags & contact_flag::touching) != 0; }
bool isenabled(const contact_rec* c) { return (c->flags & contact_flag::enabled) != 0; }

void setenabled(contact_rec* c, bool flag) {
    if (flag)
        c->flags |= contact_flag::enabled;
    else
        c->flags &= uint16_t(~contact_flag::enabled);
}

namespace {
// update, with the new manifold already computed (by the narrow phase on the pool) when
// fresh is given.
void update_contact(contact_rec* c, const contact_istener& listener, const Tb2Manifold* fresh) {
    const Tb2Manifold old_manifold = c->manifold;
    c->flags |= contact_flag::enabled;
    const bool was_touching = istouching(c);
    const bool sensor = has_sensor(c);
    pfixture_rec fa = c->fixture_a;
    pfixture_rec fb = c->fixture_b;
    const transform_rec& xfA = fa->body->xf;
    const transform_rec& xfB = fb->body->xf;
    bool touching = false;
    if (sensor) {
        touching = b2testoverlap_shape(fa->shape, c->index_a, fb->shape, c->index_b, xfA, xfB);
        c->manifold.point_count = 0;
    } else {
        if (fresh != nullptr)
            c->manifold = *fresh;
        else
            contact_manifold_function(c)(c, c->manifold, fa, fb, xfA, xfB, true);
        touching = c->manifold.point_count > 0;
        match_impulses(c->manifold, old_manifold);
        if (touching != was_touching) wake_bodies(c);
    }
    if (touching)
        c->flags |= contact_flag::touching;
    else
        c->flags &= uint16_t(~contact_flag::touching);
    if (listener.begin_contact == nullptr) return;
    if (!was_touching && touching) listener.begin_contact(*c);
    if (was_touching && !touching && listener.end_contact != nullptr) listener.end_contact(*c);
    if (!sensor && touching && listener.pre_solve != nullptr) listener.pre_solve(*c, old_manifold);
}

// The narrow phase of one cm_collide on the pool, in one of two ways. Without contact hooks,
// the pool updates in place every contact whose update is certain (active, not a sensor, not
// flagged for filtering) and notes what the pass must still do for it in list order: wake its
// bodies if its touching changed, or destroy it when its proxies no longer overlap; the pass
// gives every other contact the full treatment (an inactive one may be woken by a contact
// before it). The pool's updates read only their own contact, its fixtures and the bodies'
// transforms, which the pass does not change, so this is the pass's result. With hooks, which
// must see the contacts in the pass's state, the pool only computes the manifolds of the
// certain updates into slots of their own and the pass commits them in list order. Grown,
// never shrunk.
enum class narrow_outcome : uint8_t { in_pass, updated, woke, unpaired };

struct narrow_phase_rec {
    std::vector<contact_rec*> contacts{};
    std::vector<Tb2Manifold> manifolds{};   // slots, with hooks
    std::vector<narrow_outcome> outcomes{}; // without hooks
    int32_t count{};
    const cont_man_rec* manager{};
};
narrow_phase_rec narrow_phase{};

constexpr int32_t narrow_chunk = 16;     // contacts per pool task
constexpr int32_t narrow_threshold = 64; // fewer contacts are evaluated in the pass itself

// Whether the pass updates the contact for sure, whatever it does to the contacts before it.
bool certain_update(const contact_rec* c) {
    if ((c->flags & contact_flag::filter_flag) != 0 || has_sensor(c)) return false;
    return is_active(c->fixture_a->body) || is_active(c->fixture_b->body);
}

void evaluate_chunk(void* context, int32_t index, int32_t) {
    narrow_phase_rec& np = *static_cast<narrow_phase_rec*>(context);
    const int32_t end = std::min(np.count, (index + 1) * narrow_chunk);
    for (int32_t i = index * narrow_chunk; i < end; ++i) {
        contact_rec* c = np.contacts[size_t(i)];
        pfixture_rec fa = c->fixture_a;
        pfixture_rec fb = c->fixture_b;
        Tb2Manifold& m = np.manifolds[size_t(i)];
        m = c->manifold;
        contact_manifold_function(c)(c, m, fa, fb, fa->body->xf, fb->body->xf, true);
    }
}

inline bool proxies_overlap(const cont_man_rec* cm, const contact_rec* c) {
    const int32_t idA = c->fixture_a->proxies[size_t(c->index_a)].proxy_id;
    const int32_t idB = c->fixture_b->proxies[size_t(c->index_b)].proxy_id;
    return bp_testoverlap(cm->broad_phase, idA, idB);
}

// Whether the contact's fat boxes still overlap. They did when it last passed the test, or
// when the broad phase paired them and the contact was made, and a fat box changes only
// when the tree moves its proxy, which flags that body's contacts (flag_overlap_tests); so
// an unflagged contact is known to pass without reading the proxies and tree nodes.
inline bool fat_boxes_overlap(const cont_man_rec* cm, contact_rec* c) {
    if ((c->flags & contact_flag::boxes_moved) == 0 && !cm->test_every_overlap) return true;
    if (!proxies_overlap(cm, c)) return false;
    c->flags &= uint16_t(~contact_flag::boxes_moved);
    return true;
}

// update without hooks, of a contact that is not a sensor; whether its touching changed.
// The flags are written only when they change: the passes after the narrow phase walk the
// contacts on the calling thread, and a line left unwritten here need not come back from
// the pool thread's cache.
bool update_in_place(contact_rec* c) {
    const Tb2Manifold old_manifold = c->manifold;
    const bool was_touching = istouching(c);
    pfixture_rec fa = c->fixture_a;
    pfixture_rec fb = c->fixture_b;
    contact_manifold_function(c)(c, c->manifold, fa, fb, fa->body->xf, fb->body->xf, true);
    const bool touching = c->manifold.point_count > 0;
    match_impulses(c->manifold, old_manifold);
    uint16_t flags = c->flags | contact_flag::enabled;
    if (touching)
        flags |= contact_flag::touching;
    else
        flags &= uint16_t(~contact_flag::touching);
    if (flags != c->flags) c->flags = flags;
    return touching != was_touching;
}

void update_chunk_in_place(void* context, int32_t index, int32_t) {
    narrow_phase_rec& np = *static_cast<narrow_phase_rec*>(context);
    const int32_t end = std::min(np.count, (index + 1) * narrow_chunk);
    for (int32_t i = index * narrow_chunk; i < end; ++i) {
        contact_rec* c = np.contacts[size_t(i)];
        narrow_outcome& outcome = np.outcomes[size_t(i)];
        if (!certain_update(c))
            outcome = narrow_outcome::in_pass;
        else if (!fat_boxes_overlap(np.manager, c))
            outcome = narrow_outcome::unpaired;
        else
            outcome = update_in_place(c) ? narrow_outcome::woke : narrow_outcome::updated;
    }
}
} // namespace

void update(contact_rec* c, const contact_istener& listener) {
    update_contact(c, listener, nullptr);
}

cont_man_rec* cm_create() {
    cont_man_rec* cm = new cont_man_rec{};
    cm->broad_phase = bp_create();
    cm->should_collide = def_should_collide;
    ++live_managers;
    return cm;
}

void cm_destroy(cont_man_rec*& cm) {
    if (cm == nullptr) return;
    bp_destroy(cm->broad_phase);
    delete cm;
    cm = nullptr;
    if (--live_managers == 0) release_contact_blocks();
}

void cm_findnewcontacts(cont_man_rec* cm) {
    bp_updatepairs(cm->broad_phase, cm, bp_addpair_adapter);
}

void cm_addpair(cont_man_rec* cm, void* proxyA, void* proxyB) {
    const auto* pa = static_cast<const fixture_proxy_rec*>(proxyA);
    const auto* pb = static_cast<const fixture_proxy_rec*>(proxyB);
    pfixture_rec fixtureA = pa->fixture;
    pfixture_rec fixtureB = pb->fixture;
    const int32_t indexA = pa->child_index;
    const int32_t indexB = pb->child_index;
    pbody_rec bodyA = fixtureA->body;
    pbody_rec bodyB = fixtureB->body;
    if (bodyA == bodyB) return;
    if (!body_shouldcollide(bodyB, bodyA)) return;
    if (cm->should_collide != nullptr && !cm->should_collide(fixtureA, fixtureB)) return;
    if (contact_exists(bodyA, bodyB, fixtureA, fixtureB, indexA, indexB)) return;
    contact_rec* c = newcontact(fixtureA, fixtureB, indexA, indexB);
    if (c == nullptr) return;
    bodyA = c->fixture_a->body;
    bodyB = c->fixture_b->body;
    c->prev = nullptr;
    c->next = cm->contact_list;
    if (cm->contact_list != nullptr) cm->contact_list->prev = c;
    cm->contact_list = c;
    c->node_a.contact = c;
    c->node_a.other = bodyB;
    push_edge(c->node_a, bodyA);
    c->node_b.contact = c;
    c->node_b.other = bodyA;
    push_edge(c->node_b, bodyB);
    body_setawake(bodyA, true);
    body_setawake(bodyB, true);
    ++cm->contact_count;
}

void flag_overlap_tests(pbody_rec body) {
    for (Tb2ContactEdge* edge = body->contact_list; edge != nullptr; edge = edge->next)
        edge->contact->flags |= contact_flag::boxes_moved;
}

void cm_destroy_contact(cont_man_rec* cm, contact_rec* c) {
    if (cm->listener.end_contact != nullptr && istouching(c)) cm->listener.end_contact(*c);
    if (c->prev != nullptr) c->prev->next = c->next;
    if (c->next != nullptr) c->next->prev = c->prev;
    if (c == cm->contact_list) cm->contact_list = c->next;
    unlink_edge(c->node_a, c->fixture_a->body);
    unlink_edge(c->node_b, c->fixture_b->body);
    if (c->manifold.point_count > 0) wake_bodies(c);
    freecontact(c);
    --cm->contact_count;
}

namespace {
// The whole pass in list order: filter, activity and overlap tests, then the update, with
// the new manifold already computed when fresh is given. False when the contact is gone.
[[gnu::always_inline]] inline bool collide_contact(cont_man_rec* cm, contact_rec* c,
                                                   const Tb2Manifold* fresh) {
    if ((c->flags & contact_flag::filter_flag) != 0) {
        if (!filter_accepts(cm, c)) {
            cm_destroy_contact(cm, c);
            return false;
        }
        c->flags &= uint16_t(~contact_flag::filter_flag);
    }
    if (!is_active(c->fixture_a->body) && !is_active(c->fixture_b->body)) return true;
    if (!fat_boxes_overlap(cm, c)) {
        cm_destroy_contact(cm, c);
        return false;
    }
    update_contact(c, cm->listener, fresh);
    return true;
}

// The time-of-impact phase's share of the walk (see cont_man_rec::gather_toi).
[[gnu::always_inline]] inline void gather_toi(cont_man_rec* cm, contact_rec* c) {
    contact_reset_toi(c);
    if (contact_may_take_part_in_toi(c)) cm->toi_candidates[size_t(cm->toi_candidate_count++)] = c;
}

// Hands the narrow phase to the pool when there are threads and enough contacts: in place
// without hooks (true: the pass is done), else into slots for the pass to commit.
bool collide_on_pool(cont_man_rec* cm) {
    narrow_phase_rec& np = narrow_phase;
    np.count = 0;
    if (p2d_thread_count() < 2 || cm->contact_count < narrow_threshold) return false;
    if (np.contacts.size() < size_t(cm->contact_count)) {
        np.contacts.resize(std::max(size_t(cm->contact_count), 2 * np.contacts.size()));
        np.manifolds.resize(np.contacts.size());
        np.outcomes.resize(np.contacts.size());
    }
    np.manager = cm;
    const contact_istener& hooks = cm->listener;
    if (hooks.begin_contact != nullptr || hooks.end_contact != nullptr ||
        hooks.pre_solve != nullptr) {
        for (contact_rec* c = cm->contact_list; c != nullptr; c = c->next)
            if (certain_update(c)) np.contacts[size_t(np.count++)] = c;
        if (np.count < narrow_threshold) {
            np.count = 0;
            return false;
        }
        p2d_parallel_for((np.count + narrow_chunk - 1) / narrow_chunk, evaluate_chunk, &np);
        return false;
    }
    for (contact_rec* c = cm->contact_list; c != nullptr; c = c->next)
        np.contacts[size_t(np.count++)] = c;
    p2d_parallel_for((np.count + narrow_chunk - 1) / narrow_chunk, update_chunk_in_place, &np);
    for (int32_t i = 0; i < np.count; ++i) {
        contact_rec* c = np.contacts[size_t(i)];
        switch (np.outcomes[size_t(i)]) {
        case narrow_outcome::updated:
            break;
        case narrow_outcome::woke:
            wake_bodies(c);
            break;
        case narrow_outcome::unpaired:
            cm_destroy_contact(cm, c);
            break;
        case narrow_outcome::in_pass:
            collide_contact(cm, c, nullptr);
            break;
        }
    }
    np.count = 0;
    return true;
}
} // namespace

void cm_collide(cont_man_rec* cm) {
    cm->toi_gathered = false;
    if (collide_on_pool(cm)) return;
    const bool gather = cm->gather_toi;
    cm->toi_candidate_count = 0;
    if (gather) grow_scratch(cm->toi_candidates, size_t(cm->contact_count));
    const narrow_phase_rec& np = narrow_phase;
    int32_t next_fresh = 0; // the precomputed contacts are a subsequence of the list
    contact_rec* c = cm->contact_list;
    while (c != nullptr) {
        const Tb2Manifold* fresh = nullptr;
        if (next_fresh < np.count && np.contacts[size_t(next_fresh)] == c)
            fresh = &np.manifolds[size_t(next_fresh++)];
        contact_rec* next = c->next;
        if (collide_contact(cm, c, fresh) && gather) gather_toi(cm, c);
        c = next;
    }
    cm->toi_head = cm->contact_list;
    cm->toi_gathered = gather;
}
