// Scenes shared by the physics benchmarks.
#pragma once

#include "physics/phys2d.h"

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

} // namespace bench_scenes
