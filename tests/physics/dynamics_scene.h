// Small scene builders shared by the dynamics tests: a world, static ground boxes, dynamic
// boxes and circles, the pyramid and a snapshot of every body's state for exact comparisons.
#pragma once

#include "physics/p2d_broadphase.h" // tree_snapshot reads the broad-phase tree
#include "physics/phys2d.h"

#include <cfloat>
#include <cstdint>
#include <cstring>
#include <vector>

namespace dyn_test {

// Whether long double is the x87 extended format (a 64-bit mantissa), as on x86. setangle
// rounds sine and cosine evaluated in it, so exact reference states of stepped worlds hold
// only there: elsewhere the rare angles that the double-double evaluation leaves to the
// extended one (about 3 in 100) come out differently in the last bits.
inline constexpr bool x87_extended = LDBL_MANT_DIG == 64;
#define SKIP_UNLESS_X87_EXTENDED()                                                                 \
    if (!dyn_test::x87_extended)                                                                   \
    GTEST_SKIP() << "reference values computed with x87 extended precision (x86 only)"

constexpr double step_dt = 1.0 / 360.0;

// A body of the given type at position with one box fixture of half-widths hx, hy.
inline pbody_rec add_box(b2_world_rec& world, body_type type, vec2 position, double hx, double hy,
                         double density = 1.0, double friction = 0.6) {
    body_def_rec bd = blank_body_def();
    bd.type = type;
    bd.position = position;
    pbody_rec b = b2_createbody(world, bd);
    polygon_shape_rec* box = polyshape_create();
    polyshape_setasbox(box, hx, hy);
    fixture_def_rec fd = blank_fixture_def();
    fd.shape = box;
    fd.density = density;
    fd.friction = friction;
    body_create_fixture(b, fd, true, true);
    return b;
}

// A body of the given type at position with one circle fixture of radius r.
inline pbody_rec add_circle(b2_world_rec& world, body_type type, vec2 position, double r,
                            double density = 1.0, double friction = 0.6) {
    body_def_rec bd = blank_body_def();
    bd.type = type;
    bd.position = position;
    pbody_rec b = b2_createbody(world, bd);
    circle_shape_rec* circle = circle_create();
    circle->radius = r;
    fixture_def_rec fd = blank_fixture_def();
    fd.shape = circle;
    fd.density = density;
    fd.friction = friction;
    body_create_fixture(b, fd, true, true);
    return b;
}

// A static ground box whose top face lies at y = 0, and a pyramid of unit boxes on it:
// centres 1.0 apart, each row shifted by half a box. Returns the top box.
inline pbody_rec add_pyramid(b2_world_rec& world, int rows, double ground_half_width = 40.0) {
    add_box(world, b2_staticBody, vec2{0.0, -0.5}, ground_half_width, 0.5, 0.0);
    pbody_rec top = nullptr;
    for (int row = 0; row < rows; ++row) {
        const int count = rows - row;
        for (int i = 0; i < count; ++i) {
            const double x = -0.5 * (count - 1) + i;
            top = add_box(world, b2_dynamicBody, vec2{x, 0.5 + row}, 0.5, 0.5);
        }
    }
    return top;
}

// Steps the world n times with the program's settings (1/360 s, 8 and 3 iterations).
inline void run(b2_world_rec& world, int n) {
    for (int i = 0; i < n; ++i) b2_step(world, step_dt, 8, 3);
}

// Appends the bit pattern of v.
inline void put_bits(std::vector<uint64_t>& bits, double v) {
    uint64_t u = 0;
    std::memcpy(&u, &v, sizeof u);
    bits.push_back(u);
}

// The bit patterns of every body's position, angle and velocities, in body-list order.
inline std::vector<uint64_t> snapshot(const b2_world_rec& world) {
    std::vector<uint64_t> bits;
    auto put = [&bits](double v) { put_bits(bits, v); };
    for (pbody_rec b = world.body_list; b != nullptr; b = b->next) {
        put(b->xf.p.x);
        put(b->xf.p.y);
        put(b->sweep.a);
        put(b->linear_velocity.x);
        put(b->linear_velocity.y);
        put(b->angular_velocity);
    }
    return bits;
}

// The bit patterns of the broad-phase tree: root, free list and every node's fat box, links
// and height, in node order. Two worlds whose proxies moved in the same order have the same.
inline std::vector<uint64_t> tree_snapshot(const b2_world_rec& world) {
    const dyn_tree_rec& tree = *world.contact_manager->broad_phase->tree;
    std::vector<uint64_t> bits{uint64_t(uint32_t(tree.root)), uint64_t(uint32_t(tree.free_list)),
                               uint64_t(tree.node_count)};
    for (const Tb2TreeNode& node : tree.nodes) {
        for (const double v :
             {node.aabb.lower.x, node.aabb.lower.y, node.aabb.upper.x, node.aabb.upper.y})
            put_bits(bits, v);
        for (const int32_t link : {node.child1, node.child2, node.height, node.parent})
            bits.push_back(uint64_t(uint32_t(link)));
    }
    return bits;
}

// Every contact in list order: flags, time-of-impact state, friction and the whole manifold.
inline std::vector<uint64_t> contact_snapshot(const b2_world_rec& world) {
    std::vector<uint64_t> bits;
    auto put = [&bits](double v) { put_bits(bits, v); };
    for (const contact_rec* c = world.contact_manager->contact_list; c != nullptr; c = c->next) {
        bits.push_back(uint64_t(c->flags) | uint64_t(uint32_t(c->toi_count)) << 16);
        put(c->toi);
        put(c->friction);
        const Tb2Manifold& m = c->manifold;
        bits.push_back(uint64_t(m.type) | uint64_t(uint32_t(m.point_count)) << 8);
        for (const double v :
             {m.local_normal.x, m.local_normal.y, m.local_point.x, m.local_point.y})
            put(v);
        for (const Tb2ManifoldPoint& mp : m.points) {
            for (const double v :
                 {mp.local_point.x, mp.local_point.y, mp.normal_impulse, mp.tangent_impulse})
                put(v);
            bits.push_back(mp.id.key());
        }
    }
    return bits;
}

// FNV-1a over a snapshot: one 64-bit digest of a whole world state.
inline uint64_t digest(const std::vector<uint64_t>& bits) {
    uint64_t h = 1469598103934665603ull;
    for (uint64_t word : bits)
        for (int i = 0; i < 8; ++i) {
            h ^= (word >> (8 * i)) & 0xFFu;
            h *= 1099511628211ull;
        }
    return h;
}

// A mixed scene: a pyramid of 6 rows, circles and boxes dropped onto it and beside it, a
// fast circle fired at the ground (continuous collision) and a spinning box; sleeping on.
inline void build_mixed_scene(b2_world_rec& world) {
    add_pyramid(world, 6, 20.0);
    for (int i = 0; i < 5; ++i) {
        add_circle(world, b2_dynamicBody, vec2{-2.0 + i, 8.0 + 0.7 * i}, 0.3 + 0.05 * i);
        pbody_rec b = add_box(world, b2_dynamicBody, vec2{6.0 + 0.4 * i, 2.0 + 1.2 * i}, 0.4,
                              0.2 + 0.05 * i, 2.0, 0.3);
        body_setangularvelocity(b, 1.0 - 0.5 * i);
    }
    pbody_rec fast = add_circle(world, b2_dynamicBody, vec2{-8.0, 6.0}, 0.1, 1.0, 0.2);
    body_setlinearvelocity(fast, vec2{30.0, -400.0});
}

} // namespace dyn_test
