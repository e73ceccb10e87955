// The dynamic bounding-box tree and the module traversal stack.
// Tree nodes live in one array indexed by id; free nodes (height -1) are chained through
// their parent field. Every inner node has exactly two children and the union box of them;
// leaves hold the fat boxes of broad-phase proxies. -1 is the null node id.
#pragma once

#include "physics/p2d_math.h"
#include "physics/p2d_rec.h"

#include <array>
#include <cstdint>
#include <vector>

inline constexpr int32_t b2_null_node = -1;       // no node / no proxy
inline constexpr double b2_aabb_multiplier = 2.0; // stretch of a moved box along its displacement

// One node of the tree.
struct Tb2TreeNode {
    Tb2AABB aabb{};     // leaf: fat box of its proxy; inner node: union of the children's boxes
    void* user_data{};  // the proxy's owner data; none for inner nodes
    int32_t child1{-1}; // -1 in a leaf
    int32_t child2{-1}; // -1 in a leaf
    int32_t height{};   // 0 leaf, 1 + greater child height inner, -1 free
    int32_t parent{-1}; // parent id (-1 at the root); next free id while on the free list
};

// A dynamic tree of fat boxes.
struct dyn_tree_rec {
    int32_t root{-1};                 // -1 when empty
    std::vector<Tb2TreeNode> nodes{}; // indexed by node id; size is node_capacity
    int32_t node_count{};             // nodes in use
    int32_t node_capacity{};          // length of nodes
    int32_t free_list{-1};            // first free node, -1 when none
};
using pdyn_tree_rec = dyn_tree_rec*;

// An integer stack that starts in a fixed array and moves to the heap when it fills.
struct growable_stack_rec {
    int32_t* items{};            // stack_array or heap.data()
    int32_t count{};             // entries in use
    int32_t capacity{};          // entries available at items
    std::vector<int32_t> heap{}; // heap block once the fixed array overflowed
};

extern std::array<int32_t, 256> stack_array; // fixed backing store of growable_stack
extern growable_stack_rec growable_stack;    // the traversal stack of tree queries

// A stack backed by stack_array: count 0, capacity 256.
growable_stack_rec create_growable_stack();
// Drops any heap block and empties the stack.
void stk_reset(growable_stack_rec& stack);
// The same as stk_reset.
void stk_destroy(growable_stack_rec& stack);
// Moves the stack to a heap block of twice the capacity.
void stk_grow(growable_stack_rec& stack);
// Pushes a value, doubling the capacity when full.
inline void stk_push(growable_stack_rec& stack, int32_t value) {
    if (stack.count == stack.capacity) stk_grow(stack);
    stack.items[stack.count++] = value;
}
// Pops the top value; the caller checks count > 0 first.
inline int32_t stk_pop(growable_stack_rec& stack) { return stack.items[--stack.count]; }

// A new empty tree with 16 free nodes.
pdyn_tree_rec dt_create();
// Releases a tree made by dt_create; none is ignored.
void dt_free(pdyn_tree_rec tree);
// Resizes the node array to n, chaining nodes node_count .. n-1 as free.
void dt_setcapacity(pdyn_tree_rec tree, int32_t n);
// Takes a node from the free list (growing the array when empty) and resets it.
int32_t dt_allocatenode(pdyn_tree_rec tree);
// Returns a node to the free list.
void dt_freenode(pdyn_tree_rec tree, int32_t id);
// A new leaf for aabb grown by the margin; returns its id.
int32_t dt_createproxy(pdyn_tree_rec tree, const Tb2AABB& aabb, void* user_data);
// Removes and frees a leaf.
void dt_destroyproxy(pdyn_tree_rec tree, int32_t id);
// Re-inserts a leaf with a new fat box unless its box still contains aabb; true when it did.
bool dt_moveproxy(pdyn_tree_rec tree, int32_t id, const Tb2AABB& aabb, vec2 displacement);
// The leaf's owner data.
inline void* dt_getuserdata(pdyn_tree_rec tree, int32_t id) {
    return tree->nodes[size_t(id)].user_data;
}
// The leaf's fat box (valid until the next node allocation). Inline: the contact pass reads
// two of them for every contact of every step.
inline const Tb2AABB& dt_getfataabb(pdyn_tree_rec tree, int32_t id) {
    return tree->nodes[size_t(id)].aabb;
}
// Whether a node is a leaf.
inline bool isleaf(const Tb2TreeNode& node) { return node.child1 == b2_null_node; }
// Inserts a leaf by the perimeter cost heuristic, rebalancing on the way up.
void dt_insertleaf(pdyn_tree_rec tree, int32_t leaf);
// Detaches a leaf (not freed), rebalancing on the way up.
void dt_removeleaf(pdyn_tree_rec tree, int32_t leaf);
// Rotates node a if its children's heights differ by more than 1; returns the node now in a's
// place.
int32_t dt_balance(pdyn_tree_rec tree, int32_t a);
