// Edge shapes: one segment with optional ghost neighbours. Edges have no area: no mass, no
// point containment and no submerged area.
#include "physics/p2d_shape.h"

using namespace p2d_ops;

namespace {
// Answers the shape queries for a single segment through a table that edge_create installs in the
// new record. The ray cast works in body coordinates and turns its normal back to world, while the
// bounding box is built from the transformed ends. The radius pads the box but plays no part in
// the ray cast. Records are cast unchecked, so they must be edges.
const shape_ops_rec edge_ops{
    edge_clone,       edge_getchildcount, edge_testpoint,           edge_raycast,
    edge_computeaabb, edge_computemass,   edge_computesubmergedarea};

const edge_shape_rec* as_edge(pshape_rec s) { return static_cast<const edge_shape_rec*>(s); }
} // namespace

edge_shape_rec* edge_create() {
    edge_shape_rec* s = new edge_shape_rec{};
    shape_install_ops(*s, edge_ops);
    s->shape_type = e_edgeShape;
    s->radius = b2_polygon_radius;
    s->has_vertex0 = false;
    s->has_vertex3 = false;
    return s;
}

pshape_rec edge_clone(pshape_rec s) {
    const edge_shape_rec* src = as_edge(s);
    edge_shape_rec* copy = edge_create();
    copy->shape_type = src->shape_type;
    copy->radius = src->radius;
    copy->vertex1 = src->vertex1;
    copy->vertex2 = src->vertex2;
    copy->vertex0 = src->vertex0;
    copy->vertex3 = src->vertex3;
    copy->has_vertex0 = src->has_vertex0;
    copy->has_vertex3 = src->has_vertex3;
    return copy;
}

int32_t edge_getchildcount(pshape_rec) { return 1; }

bool edge_testpoint(pshape_rec, const transform_rec&, const vec2&) { return false; }

// Intersects the ray with the segment's line, then checks that the hit lies between the ends. Both
// sides can be hit. For an edge from (0,0) to (2,0) and a ray from (1,1) to (1,-1), n is (0,-1),
// num 1 and den 2, so t and u are both 0.5.
bool edge_raycast(pshape_rec s, Tb2RayCastOutput& output, const Tb2RayCastInput& input,
                  const transform_rec& transform, int32_t) {
    const edge_shape_rec* e = as_edge(s);
    const vec2 q1 = b2mult(transform.q, input.p1 - transform.p);
    const vec2 q2 = b2mult(transform.q, input.p2 - transform.p);
    const vec2 d = q2 - q1;
    const vec2 ev = e->vertex2 - e->vertex1;
    const vec2 n = nrvec(vec2{ev.y, -ev.x});
    const double num = dot(n, e->vertex1 - q1);
    const double den = dot(n, d);
    // A parallel ray misses, even one running along the edge itself.
    if (den == 0.0) return false;
    const double t = num / den;
    if (t < 0.0 || t > input.max_fraction) return false;
    const vec2 p = q1 + t * d;
    const double rr = dot(ev, ev);
    if (rr == 0.0) return false;
    const double u = dot(p - e->vertex1, ev) / rr;
    if (u < 0.0 || u > 1.0) return false;
    output.fraction = t;
    // num > 0 means the ray starts behind n, so n is flipped to face the start; the example above
    // reports (0,1).
    output.normal = num > 0.0 ? b2mul(transform.q, -n) : b2mul(transform.q, n);
    return true;
}

void edge_computeaabb(pshape_rec s, Tb2AABB& aabb, const transform_rec& xf, int32_t) {
    const edge_shape_rec* e = as_edge(s);
    const vec2 v1 = b2mul(xf, e->vertex1);
    const vec2 v2 = b2mul(xf, e->vertex2);
    const vec2 r{e->radius, e->radius};
    // Rotation can put either end lower or further left, hence the componentwise min and max.
    aabb.lower = b2min(v1, v2) - r;
    aabb.upper = b2max(v1, v2) + r;
}

void edge_computemass(pshape_rec s, Tb2MassData& mass_data, double) {
    const edge_shape_rec* e = as_edge(s);
    mass_data.mass = 0.0;
    // The centre is set to the midpoint even though the mass is zero.
    mass_data.center = b2middlepoint(e->vertex1, e->vertex2);
    mass_data.inertia = 0.0;
}

double edge_computesubmergedarea(pshape_rec, const vec2&, double, const transform_rec&, vec2&) {
    return 0.0;
}
