// Box operations, the traversal stack and the dynamic tree. Nodes are addressed by id, never
// by reference across an allocation, because growing the node array moves it.
#include "physics/p2d_util.h"

#include <algorithm>

using namespace p2d_ops;

std::array<int32_t, 256> stack_array{};
growable_stack_rec growable_stack = create_growable_stack();

// [SECTION] boxes

// [SECTION] traversal stack

growable_stack_rec create_growable_stack() {
    growable_stack_rec s{};
    s.items = stack_array.data();
    s.count = 0;
    s.capacity = static_cast<int32_t>(stack_array.size());
    return s;
}

void stk_reset(growable_stack_rec& stack) {
    if (stack.heap.capacity() != 0) std::vector<int32_t>().swap(stack.heap);
    stack.items = stack_array.data();
    stack.count = 0;
    stack.capacity = static_cast<int32_t>(stack_array.size());
}

void stk_destroy(growable_stack_rec& stack) { stk_reset(stack); }

void stk_grow(growable_stack_rec& stack) {
    std::vector<int32_t> block(static_cast<size_t>(stack.capacity) * 2);
    std::copy(stack.items, stack.items + stack.count, block.begin());
    stack.heap.swap(block); // the previous heap block, if any, goes with block
    stack.items = stack.heap.data();
    stack.capacity *= 2;
}

// [SECTION] node pool

pdyn_tree_rec dt_create() {
    pdyn_tree_rec tree = new dyn_tree_rec{};
    tree->root = b2_null_node;
    tree->node_count = 0;
    dt_setcapacity(tree, 16);
    tree->free_list = 0;
    return tree;
}

void dt_free(pdyn_tree_rec tree) { delete tree; }

void dt_setcapacity(pdyn_tree_rec tree, int32_t n) {
    tree->nodes.resize(static_cast<size_t>(n));
    for (int32_t i = tree->node_count; i < n - 1; ++i) {
        tree->nodes[i].parent = i + 1;
        tree->nodes[i].height = -1;
    }
    tree->nodes[n - 1].parent = b2_null_node;
    tree->nodes[n - 1].height = -1;
    tree->node_capacity = n;
}

int32_t dt_allocatenode(pdyn_tree_rec tree) {
    if (tree->free_list == b2_null_node) {
        dt_setcapacity(tree, 2 * tree->node_capacity);
        tree->free_list = tree->node_count;
    }
    const int32_t id = tree->free_list;
    Tb2TreeNode& node = tree->nodes[id];
    tree->free_list = node.parent;
    node.parent = b2_null_node;
    node.child1 = b2_null_node;
    node.child2 = b2_null_node;
    node.height = 0;
    node.user_data = nullptr;
    ++tree->node_count;
    return id;
}

void dt_freenode(pdyn_tree_rec tree, int32_t id) {
    Tb2TreeNode& node = tree->nodes[id];
    node.parent = tree->free_list;
    node.height = -1;
    tree->free_list = id;
    --tree->node_count;
}

// [SECTION] proxies

int32_t dt_createproxy(pdyn_tree_rec tree, const Tb2AABB& aabb, void* user_data) {
    const int32_t id = dt_allocatenode(tree);
    Tb2TreeNode& node = tree->nodes[id];
    const vec2 r{b2_aabb_extension, b2_aabb_extension};
    node.aabb.lower = aabb.lower - r;
    node.aabb.upper = aabb.upper + r;
    node.user_data = user_data;
    node.height = 0;
    dt_insertleaf(tree, id);
    return id;
}

void dt_destroyproxy(pdyn_tree_rec tree, int32_t id) {
    dt_removeleaf(tree, id);
    dt_freenode(tree, id);
}

bool dt_moveproxy(pdyn_tree_rec tree, int32_t id, const Tb2AABB& aabb, vec2 displacement) {
    if (contains(tree->nodes[id].aabb, aabb)) return false;
    dt_removeleaf(tree, id);
    const vec2 r{b2_aabb_extension, b2_aabb_extension};
    Tb2AABB b{aabb.lower - r, aabb.upper + r};
    const vec2 dd = b2_aabb_multiplier * displacement;
    if (dd.x < 0.0)
        b.lower.x += dd.x;
    else
        b.upper.x += dd.x;
    if (dd.y < 0.0)
        b.lower.y += dd.y;
    else
        b.upper.y += dd.y;
    tree->nodes[id].aabb = b;
    dt_insertleaf(tree, id);
    return true;
}

// [SECTION] insertion and removal

namespace {
inline double perimeter_of_union(const Tb2AABB& a, const Tb2AABB& b) {
    Tb2AABB u{};
    combine(u, a, b);
    return getperimeter(u);
}

// Cost of descending into child c when inserting a leaf with box leaf_box.
inline double descend_cost(const dyn_tree_rec& tree, int32_t c, const Tb2AABB& leaf_box,
                           double inherit) {
    const Tb2TreeNode& node = tree.nodes[c];
    if (isleaf(node)) return perimeter_of_union(leaf_box, node.aabb) + inherit;
    return perimeter_of_union(leaf_box, node.aabb) - getperimeter(node.aabb) + inherit;
}

// The node under which the leaf box is cheapest to add, by the perimeter heuristic.
int32_t find_sibling(const dyn_tree_rec& tree, const Tb2AABB& leaf_box) {
    int32_t index = tree.root;
    while (!isleaf(tree.nodes[index])) {
        const Tb2TreeNode& node = tree.nodes[index];
        const double area = getperimeter(node.aabb);
        const double combined = perimeter_of_union(node.aabb, leaf_box);
        const double cost = 2.0 * combined;
        const double inherit = 2.0 * (combined - area);
        const double cost1 = descend_cost(tree, node.child1, leaf_box, inherit);
        const double cost2 = descend_cost(tree, node.child2, leaf_box, inherit);
        if (cost < cost1 && cost < cost2) break;
        index = cost1 < cost2 ? node.child1 : node.child2;
    }
    return index;
}

// Rebalances and refits every node from index up to the root.
void refit_upward(pdyn_tree_rec tree, int32_t index) {
    while (index != b2_null_node) {
        index = dt_balance(tree, index);
        Tb2TreeNode& node = tree->nodes[index];
        const Tb2TreeNode& c1 = tree->nodes[node.child1];
        const Tb2TreeNode& c2 = tree->nodes[node.child2];
        node.height = 1 + std::max(c1.height, c2.height);
        combine(node.aabb, c1.aabb, c2.aabb);
        index = node.parent;
    }
}

// In parent (or at the root when parent is -1), replaces child old_id by new_id.
void replace_child(pdyn_tree_rec tree, int32_t parent, int32_t old_id, int32_t new_id) {
    if (parent == b2_null_node) {
        tree->root = new_id;
        return;
    }
    Tb2TreeNode& p = tree->nodes[parent];
    if (p.child1 == old_id)
        p.child1 = new_id;
    else
        p.child2 = new_id;
}
} // namespace

void dt_insertleaf(pdyn_tree_rec tree, int32_t leaf) {
    if (tree->root == b2_null_node) {
        tree->root = leaf;
        tree->nodes[leaf].parent = b2_null_node;
        return;
    }
    const Tb2AABB leaf_box = tree->nodes[leaf].aabb;
    const int32_t sibling = find_sibling(*tree, leaf_box);
    const int32_t old_parent = tree->nodes[sibling].parent;
    const int32_t new_parent = dt_allocatenode(tree); // may move the node array
    Tb2TreeNode& p = tree->nodes[new_parent];
    p.parent = old_parent;
    p.user_data = nullptr;
    combine(p.aabb, leaf_box, tree->nodes[sibling].aabb);
    p.height = tree->nodes[sibling].height + 1;
    replace_child(tree, old_parent, sibling, new_parent);
    p.child1 = sibling;
    p.child2 = leaf;
    tree->nodes[sibling].parent = new_parent;
    tree->nodes[leaf].parent = new_parent;
    refit_upward(tree, tree->nodes[leaf].parent);
}

void dt_removeleaf(pdyn_tree_rec tree, int32_t leaf) {
    if (leaf == tree->root) {
        tree->root = b2_null_node;
        return;
    }
    const int32_t parent = tree->nodes[leaf].parent;
    const int32_t grand = tree->nodes[parent].parent;
    const Tb2TreeNode& pn = tree->nodes[parent];
    const int32_t sibling = pn.child1 == leaf ? pn.child2 : pn.child1;
    if (grand == b2_null_node) {
        tree->root = sibling;
        tree->nodes[sibling].parent = b2_null_node;
        dt_freenode(tree, parent);
        return;
    }
    replace_child(tree, grand, parent, sibling);
    tree->nodes[sibling].parent = grand;
    dt_freenode(tree, parent);
    refit_upward(tree, grand);
}

// [SECTION] rotations

namespace {
// Lifts child `up` of a into a's place; `other` is a's remaining child and up_was_child2 says
// which slot of a `up` held. Of up's children the taller stays with up (as its child2) and the
// other takes up's old slot in a.
int32_t rotate_up(pdyn_tree_rec tree, int32_t a, int32_t up, int32_t other, bool up_was_child2) {
    std::vector<Tb2TreeNode>& n = tree->nodes;
    const int32_t f = n[up].child1;
    const int32_t g = n[up].child2;
    n[up].child1 = a;
    n[up].parent = n[a].parent;
    n[a].parent = up;
    replace_child(tree, n[up].parent, a, up);
    const bool f_taller = n[f].height > n[g].height;
    const int32_t stays = f_taller ? f : g; // remains under up as its child2
    const int32_t moves = f_taller ? g : f; // goes to a in up's old slot
    n[up].child2 = stays;
    if (up_was_child2)
        n[a].child2 = moves;
    else
        n[a].child1 = moves;
    n[moves].parent = a;
    combine(n[a].aabb, n[other].aabb, n[moves].aabb);
    combine(n[up].aabb, n[a].aabb, n[stays].aabb);
    n[a].height = 1 + std::max(n[other].height, n[moves].height);
    n[up].height = 1 + std::max(n[a].height, n[stays].height);
    return up;
}
} // namespace

int32_t dt_balance(pdyn_tree_rec tree, int32_t a) {
    const Tb2TreeNode& an = tree->nodes[a];
    if (isleaf(an) || an.height < 2) return a;
    const int32_t b = an.child1;
    const int32_t c = an.child2;
    const int32_t balance = tree->nodes[c].height - tree->nodes[b].height;
    if (balance > 1) return rotate_up(tree, a, c, b, true);
    if (balance < -1) return rotate_up(tree, a, b, c, false);
    return a;
}
