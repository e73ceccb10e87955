// Circle shapes: a centre in body coordinates and the header's radius as the circle radius.
#include "physics/p2d_shape.h"

#include <cmath>

using namespace p2d_ops;

namespace {
// Answers geometry and mass queries for a circle through a table of functions that circle_create
// installs in the new record. The geometric queries carry the local centre into world coordinates
// and work there, since turning a circle about its centre changes nothing. Records are cast
// without testing shape_type, so these functions must be given circles.
const shape_ops_rec circle_ops{
    circle_clone,       circle_getchildcount, circle_testpoint,           circle_raycast,
    circle_computeaabb, circle_computemass,   circle_computesubmergedarea};

const circle_shape_rec* as_circle(pshape_rec s) { return static_cast<const circle_shape_rec*>(s); }
} // namespace

circle_shape_rec* circle_create() {
    circle_shape_rec* s = new circle_shape_rec{};
    shape_install_ops(*s, circle_ops);
    s->shape_type = e_circleShape;
    s->radius = 0.0;
    s->position = vec2{};
    return s;
}

// The copy is a separate heap record returned as a raw pointer. unit_mass is not carried over;
// circle_computemass fills it.
pshape_rec circle_clone(pshape_rec s) {
    const circle_shape_rec* src = as_circle(s);
    circle_shape_rec* copy = circle_create();
    copy->shape_type = src->shape_type;
    copy->radius = src->radius;
    copy->position = src->position;
    return copy;
}

int32_t circle_getchildcount(pshape_rec) { return 1; }

bool circle_testpoint(pshape_rec s, const transform_rec& xf, const vec2& p) {
    const circle_shape_rec* c = as_circle(s);
    const vec2 d = p - b2mul(xf, c->position);
    return dot(d, d) <= c->radius * c->radius;
}

bool circle_raycast(pshape_rec s, Tb2RayCastOutput& output, const Tb2RayCastInput& input,
                    const transform_rec& transform, int32_t) {
    const circle_shape_rec* c = as_circle(s);
    const double r = c->radius;
    const vec2 q = b2mul(transform, c->position);
    const vec2 sv = input.p1 - q;
    const double b = dot(sv, sv) - r * r;
    const vec2 rv = input.p2 - input.p1;
    const double cc = dot(sv, rv);
    const double rr = dot(rv, rv);
    // For r = 1 at the origin and a ray from (-3,0) to (3,0), b is 8, cc -18 and rr 36; sigma is
    // then 36, a is 12 and the fraction 1/3, at x = -1.
    const double sigma = cc * cc - rr * b;
    if (sigma < 0.0 || rr < b2_epsilon) return false;
    const double a = -(cc + std::sqrt(sigma));
    // A ray starting inside has b < 0, which makes a negative, so it reports a miss.
    if (0.0 <= a && a <= input.max_fraction * rr) {
        output.fraction = a / rr;
        output.normal = nrvec(sv + output.fraction * rv);
        return true;
    }
    return false;
}

void circle_computeaabb(pshape_rec s, Tb2AABB& aabb, const transform_rec& xf, int32_t) {
    const circle_shape_rec* c = as_circle(s);
    const vec2 p = b2mul(xf, c->position);
    const vec2 r{c->radius, c->radius};
    aabb.lower = p - r;
    aabb.upper = p + r;
}

void circle_computemass(pshape_rec s, Tb2MassData& mass_data, double density) {
    circle_shape_rec* c = static_cast<circle_shape_rec*>(s);
    const double r = c->radius;
    c->unit_mass.mass = r * (r * b2_pi);
    c->unit_mass.center = c->position;
    // Inertia about the body origin, by the parallel axis theorem: r = 1 centred at (2,0) gives
    // 4.5 pi.
    c->unit_mass.inertia = (dot(c->position, c->position) + 0.5 * r * r) * c->unit_mass.mass;
    mass_data.mass = density * c->unit_mass.mass;
    mass_data.center = c->position;
    mass_data.inertia = density * c->unit_mass.inertia;
}

double circle_computesubmergedarea(pshape_rec s, const vec2& normal, double offset,
                                   const transform_rec& xf, vec2& c) {
    const circle_shape_rec* cs = as_circle(s);
    const double r = cs->radius;
    const vec2 p = b2mul(xf, cs->position);
    // Depth of the centre below the surface, negative above it. The two exits below keep l / r
    // within asin's range.
    const double l = -(dot(normal, p) - offset);
    // A dry circle leaves c unwritten.
    if (l < -r + b2_epsilon) return 0.0;
    if (l > r) {
        c = p;
        return b2_pi * r * r;
    }
    const double r2 = r * r;
    const double l2 = l * l;
    const double area = r2 * (std::asin(l / r) + b2_pi / 2.0) + l * std::sqrt(r2 - l2);
    const double k = -2.0 / 3.0 * std::pow(r2 - l2, 1.5) / area;
    c = p + k * normal;
    return area;
}
