// Shape helpers shared by every kind: installing an operation table, releasing a shape by
// kind, the polygon area centroid and writing a chain child into an edge.
#include "physics/p2d_shape.h"

using namespace p2d_ops;

void shape_install_ops(shape_rec& s, const shape_ops_rec& ops) {
    s.clone = ops.clone;
    s.getchildcount = ops.getchildcount;
    s.testpoint = ops.testpoint;
    s.raycast = ops.raycast;
    s.computeaabb = ops.computeaabb;
    s.computemass = ops.computemass;
    s.computesubmergedarea = ops.computesubmergedarea;
}

void shape_free(pshape_rec s) {
    if (s == nullptr) return;
    // Each kind was allocated as its own record type, so it is released as that type.
    switch (s->shape_type) {
    case e_circleShape:
        delete static_cast<circle_shape_rec*>(s);
        break;
    case e_edgeShape:
        delete static_cast<edge_shape_rec*>(s);
        break;
    case e_polygonShape:
        delete static_cast<polygon_shape_rec*>(s);
        break;
    case e_chainShape:
        delete static_cast<chain_shape_rec*>(s);
        break;
    }
}

vec2 computecentroid(const Tb2PolyVertices& vs, int32_t count) {
    vec2 c{};
    double area = 0.0;
    const int32_t n = count < 0 ? 0 : (count > 8 ? 8 : count);
    for (int32_t i = 0; i < n; ++i) {
        const vec2 p2 = vs[i];
        const vec2 p3 = i + 1 < n ? vs[i + 1] : vs[0];
        const double d = cross(p2, p3);
        area += 0.5 * d;
        c += (0.5 * d * 0.3333333333333333) * (p2 + p3);
    }
    // Slivers and clockwise outlines divide by eps instead of a tiny or negative area.
    if (area < eps) area = eps;
    return c * (1.0 / area);
}

void chain_getchildedge(const chain_shape_rec* chain, edge_shape_rec* edge, int32_t index) {
    const std::vector<vec2>& v = chain->vertices;
    edge->shape_type = e_edgeShape;
    edge->radius = chain->radius;
    edge->vertex1 = v[index];
    edge->vertex2 = v[index + 1];
    if (index < 1) {
        edge->vertex0 = chain->prev_vertex;
        edge->has_vertex0 = chain->has_prev_vertex;
    } else {
        edge->vertex0 = v[index - 1];
        edge->has_vertex0 = true;
    }
    if (index < chain->count - 2) {
        edge->vertex3 = v[index + 2];
        edge->has_vertex3 = true;
    } else {
        edge->vertex3 = chain->next_vertex;
        edge->has_vertex3 = chain->has_next_vertex;
    }
}
