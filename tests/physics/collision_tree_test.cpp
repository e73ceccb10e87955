// Dynamic tree, traversal stack and broad phase.
#include "physics/p2d_broadphase.h"
#include "physics/phys2d.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

namespace {
// The corners are stored as given, lower first, so callers must pass x0 <= x1 and y0 <= y1 for the
// overlap tests to mean anything.
Tb2AABB box(double x0, double y0, double x1, double y1) { return Tb2AABB{{x0, y0}, {x1, y1}}; }

// The default tolerance absorbs rounding in fattened coordinates such as 1 + 0.1. A tolerance of
// 0.0 demands exact equality, for boxes that must be unchanged or must repeat the same min and
// max.
void expect_box(const Tb2AABB& got, const Tb2AABB& want, double tol = 1e-12) {
    EXPECT_NEAR(got.lower.x, want.lower.x, tol);
    EXPECT_NEAR(got.lower.y, want.lower.y, tol);
    EXPECT_NEAR(got.upper.x, want.upper.x, tol);
    EXPECT_NEAR(got.upper.y, want.upper.y, tol);
}

// Frees the tree in the destructor, so a failed ASSERT that returns early from a test still
// releases it.
struct tree_guard {
    pdyn_tree_rec t = dt_create();
    ~tree_guard() { dt_free(t); }
};

// Checks parent links, heights, union boxes and the free list; returns the number of leaves.
int32_t check_subtree(const dyn_tree_rec& t, int32_t id, int32_t parent) {
    const Tb2TreeNode& n = t.nodes[id];
    EXPECT_EQ(n.parent, parent);
    if (isleaf(n)) {
        EXPECT_EQ(n.height, 0);
        return 1;
    }
    const Tb2TreeNode& c1 = t.nodes[n.child1];
    const Tb2TreeNode& c2 = t.nodes[n.child2];
    EXPECT_EQ(n.height, 1 + std::max(c1.height, c2.height));
    // This is the balance rule: sibling heights may differ by one at most, and insertion and
    // removal have to rotate nodes to keep it.
    EXPECT_LE(std::abs(c1.height - c2.height), 1);
    Tb2AABB u{};
    combine(u, c1.aabb, c2.aabb);
    expect_box(n.aabb, u, 0.0);
    return check_subtree(t, n.child1, id) + check_subtree(t, n.child2, id);
}

// Accounts for each slot of the node array: it must be reachable from the root or sit on the free
// list. Ids of -1 stand for "none" both as root and as end of list.
void check_tree(const dyn_tree_rec& t, int32_t leaves) {
    int32_t found = t.root == -1 ? 0 : check_subtree(t, t.root, -1);
    EXPECT_EQ(found, leaves);
    // Inner nodes have exactly two children, so n leaves need n - 1 of them: 4 leaves make 7
    // nodes. The empty tree is handled apart because the formula would give -1.
    EXPECT_EQ(t.node_count, leaves == 0 ? 0 : 2 * leaves - 1);
    int32_t free_nodes = 0;
    // Free nodes reuse the parent field as the link to the next free node and are marked by height
    // -1, which no node in use has.
    for (int32_t id = t.free_list; id != -1; id = t.nodes[id].parent) {
        EXPECT_EQ(t.nodes[id].height, -1);
        ++free_nodes;
        // Bounds the walk, so a free list that loops back on itself ends the check instead of
        // running forever.
        ASSERT_LE(free_nodes, t.node_capacity);
    }
    EXPECT_EQ(free_nodes + t.node_count, t.node_capacity);
}

TEST(CollisionBoxes, OverlapPerimeterContains) {
    EXPECT_TRUE(b2testoverlap(box(0, 0, 1, 1), box(1, 0, 2, 1))); // touching along an edge
    EXPECT_TRUE(b2testoverlap(box(0, 0, 1, 1), box(1, 1, 2, 2))); // touching at a corner
    EXPECT_FALSE(b2testoverlap(box(0, 0, 1, 1), box(1.001, 0, 2, 1)));
    // The x ranges coincide here; the gap in y alone (upper edge -0.5 against lower edge 0) must
    // be enough to separate the boxes.
    EXPECT_FALSE(b2testoverlap(box(0, 0, 1, 1), box(0, -2, 1, -0.5)));
    EXPECT_DOUBLE_EQ(getperimeter(box(0, 0, 2, 3)), 10.0);
    // Containment includes the border, so a box contains itself.
    EXPECT_TRUE(contains(box(0, 0, 2, 2), box(0, 0, 2, 2)));
    EXPECT_FALSE(contains(box(0, 0, 2, 2), box(0, 0, 2.1, 2)));
    Tb2AABB a = box(0, 0, 1, 1);
    // The target is also the first operand, so this covers in-place growth. The result takes the
    // smaller lower and the larger upper value per axis: x from min(0, -1) to max(1, 0.5), y from
    // min(0, 0.5) to max(1, 3).
    combine(a, a, box(-1, 0.5, 0.5, 3));
    expect_box(a, box(-1, 0, 1, 3), 0.0);
}

TEST(CollisionTree, FatBoxesAndMoves) {
    tree_guard g;
    const int32_t id = dt_createproxy(g.t, box(0, 0, 1, 1), nullptr);
    expect_box(dt_getfataabb(g.t, id), box(-0.1, -0.1, 1.1, 1.1));
    // The new box ends at 1.05, still inside the fat edge at 1.1, so the move reports false and
    // leaves the stored box alone; the displacement has no effect.
    EXPECT_FALSE(dt_moveproxy(g.t, id, box(0.05, 0.05, 1.05, 1.05), {0.05, 0.05}));
    expect_box(dt_getfataabb(g.t, id), box(-0.1, -0.1, 1.1, 1.1), 0.0);
    // The upper y of 1.2 leaves the fat box, so it is rebuilt: a margin of 0.1 all round, then
    // twice the displacement added on the side of the motion only. Upper x becomes 1.1 + 2.0 = 3.1
    // and lower y becomes -0.1 - 1.0 = -1.1.
    EXPECT_TRUE(dt_moveproxy(g.t, id, box(0, 0, 1, 1.2), {1.0, -0.5}));
    expect_box(dt_getfataabb(g.t, id), box(-0.1, -1.1, 3.1, 1.3));
}

TEST(CollisionTree, SingleLeafAndThreeLeaves) {
    tree_guard g;
    const int32_t a = dt_createproxy(g.t, box(0, 0, 1, 1), nullptr);
    EXPECT_EQ(g.t->root, a);
    EXPECT_EQ(g.t->nodes[a].parent, -1);
    dt_destroyproxy(g.t, a);
    EXPECT_EQ(g.t->root, -1);
    EXPECT_EQ(g.t->node_count, 0);

    int tag[4] = {};
    const int32_t ida = dt_createproxy(g.t, box(0, 0, 1, 1), &tag[0]);
    const int32_t idb = dt_createproxy(g.t, box(2, 0, 3, 1), &tag[1]);
    const int32_t c = dt_createproxy(g.t, box(4, 0, 5, 1), &tag[2]);
    EXPECT_EQ(g.t->node_count, 5);
    EXPECT_EQ(g.t->nodes[g.t->root].height, 2);
    EXPECT_EQ(dt_getuserdata(g.t, c), &tag[2]);
    check_tree(*g.t, 3);
    // The third box is cheaper to pair with its neighbour than with the far one: the root
    // keeps the first leaf and a new inner node holds the second and third.
    const Tb2TreeNode& root = g.t->nodes[g.t->root];
    EXPECT_EQ(root.child1, ida);
    const Tb2TreeNode& inner = g.t->nodes[root.child2];
    EXPECT_EQ(inner.child1, idb);
    EXPECT_EQ(inner.child2, c);

    // A fourth box further right makes the root lopsided (heights 0 and 2): the inner node
    // rotates up to the root, taking the old root as its first child, which in turn takes
    // the second leaf; the third and fourth leaves stay paired.
    const int32_t old_root = g.t->root;
    // Copied before the fourth insertion, because the rotation rewrites the old root's second
    // child; read afterwards, root.child2 would name the second leaf.
    const int32_t old_inner = root.child2;
    const int32_t d = dt_createproxy(g.t, box(6, 0, 7, 1), &tag[3]);
    check_tree(*g.t, 4);
    ASSERT_EQ(g.t->root, old_inner);
    const Tb2TreeNode& top = g.t->nodes[old_inner];
    EXPECT_EQ(top.height, 2);
    EXPECT_EQ(top.child1, old_root);
    EXPECT_EQ(g.t->nodes[old_root].child1, ida);
    EXPECT_EQ(g.t->nodes[old_root].child2, idb);
    const Tb2TreeNode& right = g.t->nodes[top.child2];
    EXPECT_EQ(right.child1, c);
    EXPECT_EQ(right.child2, d);
}

TEST(CollisionTree, SeventeenthNodeDoublesCapacity) {
    tree_guard g;
    EXPECT_EQ(g.t->node_capacity, 16);
    std::vector<int32_t> ids;
    for (int i = 0; i < 16; ++i) ids.push_back(dt_allocatenode(g.t));
    EXPECT_EQ(g.t->node_capacity, 16);
    // A fresh tree hands out its nodes in ascending order, which makes the ids below predictable.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(ids[i], i);
    // Marks a node before the array grows, to show that the old contents are carried into the
    // larger array.
    g.t->nodes[5].user_data = &ids;
    EXPECT_EQ(dt_allocatenode(g.t), 16);
    EXPECT_EQ(g.t->node_capacity, 32);
    EXPECT_EQ(g.t->nodes[5].user_data, &ids);
    EXPECT_EQ(g.t->node_count, 17);
    dt_freenode(g.t, 3);
    EXPECT_EQ(dt_allocatenode(g.t), 3); // freed nodes are reused first
}

TEST(CollisionTree, RandomInsertMoveRemoveKeepsInvariants) {
    tree_guard g;
    // The fixed seed makes a failing sequence repeatable with the same standard library.
    std::mt19937 rng(12345);
    std::uniform_real_distribution<double> pos(-50.0, 50.0), size(0.1, 3.0), step(-2.0, 2.0);
    std::vector<int32_t> live;
    for (int round = 0; round < 600; ++round) {
        const int action = static_cast<int>(rng() % 4);
        // Half of the draws insert, a quarter move and a quarter remove, so the tree tends to
        // grow. An empty list forces an insertion, since the other branches take rng() modulo its
        // size.
        if (action < 2 || live.empty()) {
            const double x = pos(rng), y = pos(rng);
            live.push_back(dt_createproxy(g.t, box(x, y, x + size(rng), y + size(rng)), nullptr));
        } else if (action == 2) {
            const int32_t id = live[rng() % live.size()];
            const Tb2AABB& fat = dt_getfataabb(g.t, id);
            const vec2 d{step(rng), step(rng)};
            const Tb2AABB moved{{fat.lower.x + 0.1 + d.x, fat.lower.y + 0.1 + d.y},
                                {fat.lower.x + 1.0 + d.x, fat.lower.y + 1.0 + d.y}};
            dt_moveproxy(g.t, id, moved, d);
            // Must hold whether the proxy was reinserted or its old fat box was still large
            // enough, so the return value of the move is not needed.
            EXPECT_TRUE(contains(dt_getfataabb(g.t, id), moved));
        } else {
            const size_t k = rng() % live.size();
            dt_destroyproxy(g.t, live[k]);
            live.erase(live.begin() + static_cast<long>(k));
        }
    }
    check_tree(*g.t, static_cast<int32_t>(live.size()));
}

TEST(CollisionTree, StackMovesToHeapAndBack) {
    growable_stack_rec s = create_growable_stack();
    EXPECT_EQ(s.items, stack_array.data());
    for (int32_t i = 0; i < 600; ++i) stk_push(s, i);
    // 600 items do not fit in 256 or 512 slots, so doubling ends at 1024.
    EXPECT_EQ(s.capacity, 1024);
    EXPECT_NE(s.items, stack_array.data());
    // Popping in exact reverse order shows that the items pushed before each growth were copied
    // along.
    for (int32_t i = 599; i >= 0; --i) ASSERT_EQ(stk_pop(s), i);
    stk_reset(s);
    EXPECT_EQ(s.items, stack_array.data());
    EXPECT_EQ(s.capacity, 256);
    stk_destroy(s);
}

struct query_collector {
    cb_wrapper_rec wrapper{};
    std::vector<int32_t> found{};
    // Larger than the 400 proxies of the query test, so by default the search runs to its end.
    size_t stop_after = 1000;
};

bool collect(void* p, int32_t id) {
    // The wrapper is the collector's first member.
    auto* c = reinterpret_cast<query_collector*>(p);
    c->found.push_back(id);
    // Returning false stops the query. The id is stored before the test, so stop_after = 1 yields
    // exactly one id.
    return c->found.size() < c->stop_after;
}

TEST(CollisionTree, QueryFindsOverlapsAndStopsEarly) {
    tree_guard g;
    std::vector<int32_t> ids;
    for (int i = 0; i < 400; ++i) { // deep enough to exercise more than one stack block
        const double x = (i % 20) * 2.0, y = (i / 20) * 2.0;
        ids.push_back(dt_createproxy(g.t, box(x, y, x + 1, y + 1), nullptr));
    }
    query_collector c{};
    c.wrapper.tree_query = collect;
    // Column 2 has the fat range 3.9 to 5.1 and column 3 has 5.9 to 7.1, both meeting 3.5 to 6.5;
    // column 1 ends at 3.1. Only row 2 meets the y range, which leaves proxies 42 and 43.
    dt_query(g.t, &c.wrapper, box(3.5, 3.5, 6.5, 4.5)); // fat boxes of columns 2, 3 and rows 2
    std::vector<int32_t> got = c.found;
    // The order of visits depends on the shape of the tree, so the ids are sorted before they are
    // compared with the brute-force list.
    std::sort(got.begin(), got.end());
    std::vector<int32_t> want;
    for (int i = 0; i < 400; ++i) {
        if (b2testoverlap(dt_getfataabb(g.t, ids[i]), box(3.5, 3.5, 6.5, 4.5)))
            want.push_back(ids[i]);
    }
    EXPECT_EQ(got, want);
    EXPECT_FALSE(want.empty());
    c.found.clear();
    c.stop_after = 1;
    dt_query(g.t, &c.wrapper, box(-100, -100, 100, 100));
    EXPECT_EQ(c.found.size(), 1u);
}

struct pair_log {
    std::vector<std::pair<void*, void*>> calls;
};

void log_pair(void* cm, void* a, void* b) { static_cast<pair_log*>(cm)->calls.emplace_back(a, b); }

struct broadphase_guard {
    pbroadphase_rec bp = bp_create();
    ~broadphase_guard() { bp_destroy(bp); }
};

TEST(CollisionBroadPhase, PairsComeSortedAndOnce) {
    broadphase_guard g;
    int tags[5] = {};
    // Proxies 0..4 in a row, each overlapping its neighbours only.
    int32_t ids[5];
    for (int i = 0; i < 5; ++i)
        ids[i] = bp_createproxy(g.bp, box(i * 1.5, 0, i * 1.5 + 1.6, 1), &tags[i]);
    // Creating a proxy puts it in the move buffer, so its first pairs are found by the next update
    // without any move.
    EXPECT_EQ(g.bp->move_count, 5);
    pair_log log;
    bp_updatepairs(g.bp, &log, log_pair);
    EXPECT_EQ(g.bp->move_count, 0);
    // Every pair of moved proxies is found from both sides but reported once, lower id first.
    std::vector<std::pair<void*, void*>> want;
    std::vector<std::pair<int32_t, int32_t>> id_pairs;
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j)
            if (ids[i] < ids[j] && bp_testoverlap(g.bp, ids[i], ids[j]))
                id_pairs.emplace_back(ids[i], ids[j]);
    // The broad phase reports pairs in ascending id order, and the expected list has to follow it
    // because the comparison includes order.
    std::sort(id_pairs.begin(), id_pairs.end());
    for (auto [a, b] : id_pairs)
        want.emplace_back(bp_getuserdata(g.bp, a), bp_getuserdata(g.bp, b));
    EXPECT_EQ(log.calls, want);
    EXPECT_EQ(log.calls.size(), 4u);

    // Nothing moved: no pairs.
    log.calls.clear();
    bp_updatepairs(g.bp, &log, log_pair);
    EXPECT_TRUE(log.calls.empty());

    // A move inside the fat box buffers nothing; a real move buffers the proxy once.
    bp_moveproxy(g.bp, ids[2], box(3.01, 0, 4.61, 1), {0.01, 0});
    EXPECT_EQ(g.bp->move_count, 0);
    // The displacement of -5.8 stretches the fat box far to the left, but its right edge is only
    // 0.9, so it meets proxy 0 and stays clear of proxy 1, whose fat box starts at 1.4.
    bp_moveproxy(g.bp, ids[4], box(0.2, 0.2, 0.8, 0.8), {-5.8, 0.2});
    EXPECT_EQ(g.bp->move_count, 1);
    bp_updatepairs(g.bp, &log, log_pair);
    // Pairs arrive sorted, so a duplicate would directly follow its twin and comparing neighbours
    // is enough.
    for (size_t k = 1; k < log.calls.size(); ++k) EXPECT_NE(log.calls[k], log.calls[k - 1]);
    bool has_0_4 = false;
    for (auto& c : log.calls) has_0_4 |= (c.first == &tags[0] && c.second == &tags[4]);
    EXPECT_TRUE(has_0_4);
}

TEST(CollisionBroadPhase, DestroyedProxyIsNeverQueried) {
    broadphase_guard g;
    int a = 0, b = 0, c = 0;
    bp_createproxy(g.bp, box(0, 0, 1, 1), &a);
    const int32_t idb = bp_createproxy(g.bp, box(0.5, 0, 1.5, 1), &b);
    bp_destroyproxy(g.bp, idb);
    // Destruction overwrites the buffered entry with -1 and leaves the count alone, so the update
    // has to skip such entries.
    EXPECT_EQ(g.bp->move_buffer[1], -1);
    EXPECT_EQ(g.bp->move_count, 2);
    bp_createproxy(g.bp, box(5, 5, 6, 6), &c);
    pair_log log;
    bp_updatepairs(g.bp, &log, log_pair);
    // The first two boxes overlapped and the third is far from both, so a call here could only
    // come from the destroyed proxy.
    EXPECT_TRUE(log.calls.empty());
}

TEST(CollisionBroadPhase, QuicksortOrdersAndBuffersGrow) {
    broadphase_guard g;
    std::mt19937 rng(7);
    g.bp->pair_count = 0;
    for (int i = 0; i < 500; ++i) {
        // Sets the querying proxy by hand and calls the callback directly, which fills the pair
        // buffer without a tree search.
        g.bp->query_proxy_id = static_cast<int32_t>(rng() % 40);
        bp_querycallback(&g.bp->wrapper, static_cast<int32_t>(rng() % 40));
    }
    EXPECT_GE(g.bp->pair_capacity, g.bp->pair_count);
    EXPECT_EQ(g.bp->pair_capacity, static_cast<int32_t>(g.bp->pair_buffer.size()));
    const int32_t n = g.bp->pair_count;
    // The callback drops a proxy paired with itself, about one draw in 40, so roughly 487 of the
    // 500 pairs remain.
    ASSERT_GT(n, 400);
    bp_quicksortpairbuffer(g.bp, 0, n - 1);
    for (int32_t i = 0; i < n; ++i)
        EXPECT_LT(g.bp->pair_buffer[i].proxyIdA, g.bp->pair_buffer[i].proxyIdB);
    // Equal neighbours are allowed: the buffer holds duplicates until the update skips them, and
    // 40 ids give only 780 distinct pairs.
    for (int32_t i = 1; i < n; ++i)
        EXPECT_LE(b2pairlessthan(g.bp->pair_buffer[i - 1], g.bp->pair_buffer[i]), 0);
    for (int i = 0; i < 40; ++i) bp_buffermove(g.bp, i);
    // 64 is the first power of two that holds 40 entries.
    EXPECT_EQ(g.bp->move_capacity, 64);
    EXPECT_EQ(g.bp->move_count, 40);
}
} // namespace
