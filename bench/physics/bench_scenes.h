// Scenes shared by the physics benchmarks.
#pragma once

#include "physics/phys2d.h"

#include <cstdint>

namespace bench_scenes {

inline void add_static_box(b2_world_rec& world, vec2 centre, double hx, double hy) {
    body_def_rec bd = blank_body_def();
    bd.position = centre;
    pbody_rec b = b2_createbody(world, bd);
    polygon_shape_rec* box = polyshape_create();
    polyshape_setasbox(box, hx, hy);
    fixture_def_rec fd = blank_fixture_def();
    fd.shape = box;
    fd.friction = 0.6;
    body_create_fixture(b, fd, true, true);
}

inline void add_dynamic(b2_world_rec& world, vec2 position, pshape_rec shape) {
    body_def_rec bd = blank_body_def();
    bd.type = b2_dynamicBody;
    bd.position = position;
    pbody_rec b = b2_createbody(world, bd);
    fixture_def_rec fd = blank_fixture_def();
    fd.shape = shape;
    fd.friction = 0.6;
    fd.density = 1.0;
    body_create_fixture(b, fd, true, true);
}

// Static ground with its top at y = 0 and rows of unit boxes, centres 1.0 apart, each row
// shifted by half a box, the bottom row resting on the ground.
inline void build_pyramid(b2_world_rec& world, int rows) {
    add_static_box(world, vec2{0.0, -0.5}, 40.0, 0.5);
    for (int row = 0; row < rows; ++row) {
        const int count = rows - row;
        for (int i = 0; i < count; ++i) {
            polygon_shape_rec* box = polyshape_create();
            polyshape_setasbox(box, 0.5, 0.5);
            add_dynamic(world, vec2{-0.5 * (count - 1) + i, 0.5 + row}, box);
        }
    }
}

inline void add_static_edge(b2_world_rec& world, vec2 a, vec2 b) {
    pbody_rec body = b2_createbody(world, blank_body_def());
    edge_shape_rec* edge = edge_create();
    edge->radius = 0.0;
    edge->vertex1 = a;
    edge->vertex2 = b;
    fixture_def_rec fd = blank_fixture_def();
    fd.shape = edge;
    fd.friction = 0.6;
    body_create_fixture(body, fd, true, true);
}

// A static floor edge from (-20, 0) to (20, 0) and walls x = +-20 up to y = 20 (edges of
// radius 0); 500 circles of radius 0.25 and mass 1 on a 25 x 20 grid, x = -12 + column +
// jitter, y = 22 + row, the jitter in [-0.2, 0.2) from a xorshift32 with a fixed seed.
inline void build_rain(b2_world_rec& world) {
    add_static_edge(world, vec2{-20.0, 0.0}, vec2{20.0, 0.0});
    add_static_edge(world, vec2{-20.0, 0.0}, vec2{-20.0, 20.0});
    add_static_edge(world, vec2{20.0, 0.0}, vec2{20.0, 20.0});
    constexpr double radius = 0.25;
    uint32_t x = 0x12345678u;
    for (int row = 0; row < 20; ++row)
        for (int col = 0; col < 25; ++col) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            const double jitter = 0.4 * double(x >> 8) / 16777216.0 - 0.2;
            circle_shape_rec* circle = circle_create();
            circle->radius = radius;
            body_def_rec bd = blank_body_def();
            bd.type = b2_dynamicBody;
            bd.position = vec2{-12.0 + col + jitter, 22.0 + row};
            pbody_rec b = b2_createbody(world, bd);
            fixture_def_rec fd = blank_fixture_def();
            fd.shape = circle;
            fd.friction = 0.6;
            fd.density = 1.0 / (radius * (radius * b2_pi)); // mass 1
            body_create_fixture(b, fd, true, true);
        }
}

} // namespace bench_scenes
