// The broad phase: a dynamic tree of proxy fat boxes, a buffer of proxies created or moved
// since the last pair update, and a pair buffer that is sorted and deduplicated so that the
// contact manager receives each new overlapping pair once, in ascending (proxyIdA, proxyIdB)
// order. Also the tree box query, which walks the tree with the module traversal stack.
#pragma once

#include "physics/p2d_util.h"

#include <cstdint>
#include <vector>

struct broadphase_rec;
using pbroadphase_rec = broadphase_rec*;

// A candidate pair of proxies, proxyIdA < proxyIdB.
struct Tb2Pair {
    int32_t proxyIdA{};
    int32_t proxyIdB{};
};

// World-level query report: called with each fixture found; false ends the query.
using query_report_fnc = bool (*)(pfixture_rec fixture);
// World-level ray-cast report: returns the new maximum fraction.
using raycast_report_fnc = double (*)(pfixture_rec fixture, vec2 point, vec2 normal,
                                      double fraction);
// Tree query callback: p is the wrapper itself; false ends the query.
using tree_query_fnc = bool (*)(void* p, int32_t proxy_id);
// Tree ray-cast callback: returns the new maximum fraction.
using tree_raycast_fnc = double (*)(void* p, const Tb2RayCastInput& input, int32_t proxy_id);

// The callback wrapper handed to a tree query.
struct cb_wrapper_rec {
    broadphase_rec* broadphase{};
    query_report_fnc query_report{};
    raycast_report_fnc raycast_report{};
    tree_query_fnc tree_query{};
    tree_raycast_fnc tree_raycast{};
};

// Receives one new pair: (contact manager, user data of proxyIdA, user data of proxyIdB).
// The contact manager passes an adapter of cm_addpair here.
using bp_addpair_fnc = void (*)(void* contact_manager, void* user_data_a, void* user_data_b);

// The broad phase. wrapper.broadphase points back at the record itself.
struct broadphase_rec {
    cb_wrapper_rec wrapper{};           // tree_query = bp_querycallback
    pdyn_tree_rec tree{};               // owned
    std::vector<int32_t> move_buffer{}; // created or moved proxy ids; -1 marks a removed entry
    int32_t move_capacity{};            // length of move_buffer
    int32_t move_count{};               // entries in use
    std::vector<Tb2Pair> pair_buffer{}; // pairs of the current update
    int32_t pair_capacity{};            // length of pair_buffer
    int32_t pair_count{};               // entries in use
    int32_t query_proxy_id{-1};         // the proxy whose fat box is being queried
};

// Calls wrapper->tree_query(wrapper, id) for every leaf overlapping aabb until one returns false.
void dt_query(pdyn_tree_rec tree, cb_wrapper_rec* wrapper, const Tb2AABB& aabb);

// A new broad phase with an empty tree and buffers of 16 entries.
pbroadphase_rec bp_create();
// Frees the tree, the buffers and the record; bp becomes none.
void bp_destroy(pbroadphase_rec& bp);
// A new proxy for aabb (grown by the margin), entered into the move buffer.
int32_t bp_createproxy(pbroadphase_rec bp, const Tb2AABB& aabb, void* user_data);
// Removes a proxy and its move-buffer entries.
void bp_destroyproxy(pbroadphase_rec bp, int32_t id);
// Moves a proxy; buffers it when its fat box had to change.
void bp_moveproxy(pbroadphase_rec bp, int32_t id, const Tb2AABB& aabb, vec2 displacement);
// The proxy's owner data.
inline void* bp_getuserdata(pbroadphase_rec bp, int32_t id) { return dt_getuserdata(bp->tree, id); }
// Whether the fat boxes of two proxies overlap (inline: called for every contact every step).
inline bool bp_testoverlap(pbroadphase_rec bp, int32_t idA, int32_t idB) {
    return b2testoverlap(dt_getfataabb(bp->tree, idA), dt_getfataabb(bp->tree, idB));
}
// Finds the new pairs of moved proxies and hands each to add_pair(contact_manager, ...) once.
void bp_updatepairs(pbroadphase_rec bp, void* contact_manager, bp_addpair_fnc add_pair);
// Appends id to the move buffer.
void bp_buffermove(pbroadphase_rec bp, int32_t id);
// Overwrites every move-buffer entry equal to id with -1.
void bp_unbuffermove(pbroadphase_rec bp, int32_t id);
// Tree query callback collecting pairs with query_proxy_id; p is the broad phase's wrapper.
bool bp_querycallback(void* p, int32_t proxy_id);
// Sorts pair_buffer[lo .. hi] ascending by (proxyIdA, proxyIdB).
void bp_quicksortpairbuffer(pbroadphase_rec bp, int32_t lo, int32_t hi);
// Negative when a sorts before b, 0 when equal.
int32_t b2pairlessthan(const Tb2Pair& a, const Tb2Pair& b);
