// Owned test shapes and placements shared by the collision tests.
#pragma once

#include "physics/phys2d.h"

#include <memory>

namespace collision_test {

struct shape_deleter {
    void operator()(shape_rec* s) const { shape_free(s); }
};
template <class T> using owned = std::unique_ptr<T, shape_deleter>;

// A circle of radius r centred at pos in body coordinates.
inline owned<circle_shape_rec> circle(double r, vec2 pos = {}) {
    owned<circle_shape_rec> c{circle_create()};
    c->radius = r;
    c->position = pos;
    return c;
}

// A box of half-widths hx, hy centred on the body origin.
inline owned<polygon_shape_rec> box(double hx, double hy) {
    owned<polygon_shape_rec> p{polyshape_create()};
    polyshape_setasbox(p.get(), hx, hy);
    return p;
}

// The transform to (x, y) turned by angle.
inline transform_rec at(double x, double y, double angle = 0.0) {
    transform_rec xf{};
    xf.p = {x, y};
    setangle(xf.q, angle);
    return xf;
}

} // namespace collision_test
