// The tree box query and the broad phase. A pair update queries the tree with the fat box of
// every moved proxy, collects (min id, max id) pairs, sorts them and drops duplicates, so the
// contact manager sees each new pair once, in ascending (proxyIdA, proxyIdB) order.
#include "physics/p2d_broadphase.h"

#include <utility>

void dt_query(pdyn_tree_rec tree, cb_wrapper_rec* wrapper, const Tb2AABB& aabb) {
    growable_stack_rec& stack = growable_stack;
    stk_reset(stack);
    stk_push(stack, tree->root);
    while (stack.count > 0) {
        const int32_t id = stk_pop(stack);
        if (id == b2_null_node) continue;
        const Tb2TreeNode& node = tree->nodes[id];
        if (!b2testoverlap(node.aabb, aabb)) continue;
        if (isleaf(node)) {
            if (!wrapper->tree_query(wrapper, id)) return;
        } else {
            const int32_t c1 = node.child1;
            const int32_t c2 = node.child2;
            stk_push(stack, c1);
            stk_push(stack, c2);
        }
    }
}

pbroadphase_rec bp_create() {
    pbroadphase_rec bp = new broadphase_rec{};
    bp->wrapper.broadphase = bp;
    bp->wrapper.tree_query = bp_querycallback;
    bp->tree = dt_create();
    bp->move_capacity = 16;
    bp->move_count = 0;
    bp->move_buffer.assign(16, 0);
    bp->pair_capacity = 16;
    bp->pair_count = 0;
    bp->pair_buffer.assign(16, Tb2Pair{});
    return bp;
}

void bp_destroy(pbroadphase_rec& bp) {
    if (bp == nullptr) return;
    dt_free(bp->tree);
    delete bp;
    bp = nullptr;
}

int32_t bp_createproxy(pbroadphase_rec bp, const Tb2AABB& aabb, void* user_data) {
    const int32_t id = dt_createproxy(bp->tree, aabb, user_data);
    bp_buffermove(bp, id);
    return id;
}

void bp_destroyproxy(pbroadphase_rec bp, int32_t id) {
    bp_unbuffermove(bp, id);
    dt_destroyproxy(bp->tree, id);
}

void bp_moveproxy(pbroadphase_rec bp, int32_t id, const Tb2AABB& aabb, vec2 displacement) {
    if (dt_moveproxy(bp->tree, id, aabb, displacement)) bp_buffermove(bp, id);
}

void bp_buffermove(pbroadphase_rec bp, int32_t id) {
    if (bp->move_count == bp->move_capacity) {
        bp->move_capacity *= 2;
        bp->move_buffer.resize(static_cast<size_t>(bp->move_capacity));
    }
    bp->move_buffer[bp->move_count++] = id;
}

void bp_unbuffermove(pbroadphase_rec bp, int32_t id) {
    for (int32_t i = 0; i < bp->move_count; ++i) {
        if (bp->move_buffer[i] == id) bp->move_buffer[i] = b2_null_node;
    }
}

bool bp_querycallback(void* p, int32_t proxy_id) {
    broadphase_rec* bp = static_cast<cb_wrapper_rec*>(p)->broadphase;
    if (proxy_id == bp->query_proxy_id) return true; // a proxy never pairs with itself
    if (bp->pair_count == bp->pair_capacity) {
        bp->pair_capacity *= 2;
        bp->pair_buffer.resize(static_cast<size_t>(bp->pair_capacity));
    }
    Tb2Pair& pair = bp->pair_buffer[bp->pair_count++];
    pair.proxyIdA = min2i(proxy_id, bp->query_proxy_id);
    pair.proxyIdB = max2i(proxy_id, bp->query_proxy_id);
    return true;
}

int32_t b2pairlessthan(const Tb2Pair& a, const Tb2Pair& b) {
    if (a.proxyIdA != b.proxyIdA) return a.proxyIdA - b.proxyIdA;
    return a.proxyIdB - b.proxyIdB;
}

// Hoare-partition quicksort with the middle element as pivot. It recurses into the smaller
// part and loops on the larger, so the depth stays logarithmic; sorted output of these keys
// is unique, so the order of work does not change the result.
void bp_quicksortpairbuffer(pbroadphase_rec bp, int32_t lo, int32_t hi) {
    std::vector<Tb2Pair>& a = bp->pair_buffer;
    while (lo < hi) {
        const Tb2Pair pivot = a[(lo + hi) / 2];
        int32_t i = lo;
        int32_t j = hi;
        do {
            while (b2pairlessthan(a[i], pivot) < 0) ++i;
            while (b2pairlessthan(pivot, a[j]) < 0) --j;
            if (i <= j) {
                std::swap(a[i], a[j]);
                ++i;
                --j;
            }
        } while (i <= j);
        if (j - lo < hi - i) {
            if (lo < j) bp_quicksortpairbuffer(bp, lo, j);
            lo = i;
        } else {
            if (i < hi) bp_quicksortpairbuffer(bp, i, hi);
            hi = j;
        }
    }
}

void bp_updatepairs(pbroadphase_rec bp, void* contact_manager, bp_addpair_fnc add_pair) {
    bp->pair_count = 0;
    for (int32_t i = 0; i < bp->move_count; ++i) {
        bp->query_proxy_id = bp->move_buffer[i];
        if (bp->query_proxy_id == b2_null_node) continue;
        const Tb2AABB fat = dt_getfataabb(bp->tree, bp->query_proxy_id);
        dt_query(bp->tree, &bp->wrapper, fat);
    }
    bp->move_count = 0;
    if (bp->pair_count > 1) bp_quicksortpairbuffer(bp, 0, bp->pair_count - 1);
    int32_t i = 0;
    while (i < bp->pair_count) {
        const Tb2Pair primary = bp->pair_buffer[i];
        add_pair(contact_manager, bp_getuserdata(bp, primary.proxyIdA),
                 bp_getuserdata(bp, primary.proxyIdB));
        ++i;
        while (i < bp->pair_count && b2pairlessthan(bp->pair_buffer[i], primary) == 0) ++i;
    }
}
