// Polygon-polygon manifolds: hill-climbing search for the side of greatest separation on
// each polygon, a reference face chosen with a relative and absolute tolerance so that it
// does not flip between nearly equal candidates, and the incident side clipped against the
// reference face's side planes.
#include "physics/p2d_collide.h"

using namespace p2d_ops;

namespace {
int32_t next_index(int32_t i, int32_t count) { return i + 1 < count ? i + 1 : 0; }
int32_t prev_index(int32_t i, int32_t count) { return i - 1 >= 0 ? i - 1 : count - 1; }

constexpr double k_relative_tol = 0.98;
constexpr double k_absolute_tol = 0.001;

// The separation of poly2 from side edge1 of poly1 (the body of b2edgeseparation, kept
// inline for the hill-climbing search).
inline double edge_separation(const polygon_shape_rec* poly1, const transform_rec& xf1,
                              int32_t edge1, const polygon_shape_rec* poly2,
                              const transform_rec& xf2) {
    const vec2 n = b2mul(xf1.q, poly1->normals[edge1]);
    const vec2 nl = b2mult(xf2.q, n);
    int32_t index = 0;
    double min_dot = b2_max_double;
    for (int32_t i = 0; i < poly2->count; ++i) {
        const double d = dot(poly2->vertices[i], nl);
        if (d < min_dot) {
            min_dot = d;
            index = i;
        }
    }
    const vec2 v1 = b2mul(xf1, poly1->vertices[edge1]);
    const vec2 v2 = b2mul(xf2, poly2->vertices[index]);
    return dot(v2 - v1, n);
}
} // namespace

double b2edgeseparation(const polygon_shape_rec* poly1, const transform_rec& xf1, int32_t edge1,
                        const polygon_shape_rec* poly2, const transform_rec& xf2) {
    return edge_separation(poly1, xf1, edge1, poly2, xf2);
}

double b2findmaxseparation(int32_t& edgeIndex, const polygon_shape_rec* poly1,
                           const transform_rec& xf1, const polygon_shape_rec* poly2,
                           const transform_rec& xf2) {
    const int32_t count = poly1->count;
    const vec2 d = b2mul(xf2, poly2->centroid) - b2mul(xf1, poly1->centroid);
    const vec2 dl = b2mult(xf1.q, d);
    int32_t edge = 0;
    double max_dot = -b2_max_double;
    for (int32_t i = 0; i < count; ++i) {
        const double dd = dot(poly1->normals[i], dl);
        if (dd > max_dot) {
            max_dot = dd;
            edge = i;
        }
    }
    const double s = edge_separation(poly1, xf1, edge, poly2, xf2);
    const int32_t prev = prev_index(edge, count);
    const double s_prev = edge_separation(poly1, xf1, prev, poly2, xf2);
    const int32_t next = next_index(edge, count);
    const double s_next = edge_separation(poly1, xf1, next, poly2, xf2);
    int32_t step = 0, best = 0;
    double best_s = 0.0;
    if (s_prev > s && s_prev > s_next) {
        step = -1;
        best = prev;
        best_s = s_prev;
    } else if (s_next > s) {
        step = 1;
        best = next;
        best_s = s_next;
    } else {
        edgeIndex = edge;
        return s;
    }
    // Each step must strictly improve, so the climb ends within count steps.
    for (;;) {
        const int32_t e = step < 0 ? prev_index(best, count) : next_index(best, count);
        const double se = edge_separation(poly1, xf1, e, poly2, xf2);
        if (!(se > best_s)) break;
        best = e;
        best_s = se;
    }
    edgeIndex = best;
    return best_s;
}

void b2findincidentedge(Tb2ClipVertices& c, const polygon_shape_rec* poly1,
                        const transform_rec& xf1, int32_t edge1, const polygon_shape_rec* poly2,
                        const transform_rec& xf2) {
    const vec2 n = b2mult(xf2.q, b2mul(xf1.q, poly1->normals[edge1]));
    int32_t i1 = 0;
    double min_dot = b2_max_double;
    for (int32_t i = 0; i < poly2->count; ++i) {
        const double d = dot(n, poly2->normals[i]);
        if (d < min_dot) {
            min_dot = d;
            i1 = i;
        }
    }
    const int32_t i2 = next_index(i1, poly2->count);
    const auto e1 = static_cast<uint8_t>(edge1);
    c[0].v = b2mul(xf2, poly2->vertices[i1]);
    c[0].id.cf = Tb2ContactFeature{e1, static_cast<uint8_t>(i1), e_feature_face, e_feature_vertex};
    c[1].v = b2mul(xf2, poly2->vertices[i2]);
    c[1].id.cf = Tb2ContactFeature{e1, static_cast<uint8_t>(i2), e_feature_face, e_feature_vertex};
}

void b2collidepolygons(contact_rec*, Tb2Manifold& manifold, void* A, void* B,
                       const transform_rec& xfA, const transform_rec& xfB, bool ABfixture) {
    manifold.point_count = 0;
    const auto* polyA = static_cast<const polygon_shape_rec*>(collide_shape_of(A, ABfixture));
    const auto* polyB = static_cast<const polygon_shape_rec*>(collide_shape_of(B, ABfixture));
    if (polyA->count < 1 || polyB->count < 1) return; // no vertices, nothing to touch
    const double total = polyA->radius + polyB->radius;
    int32_t edgeA = 0;
    const double sepA = b2findmaxseparation(edgeA, polyA, xfA, polyB, xfB);
    if (sepA > total) return;
    int32_t edgeB = 0;
    const double sepB = b2findmaxseparation(edgeB, polyB, xfB, polyA, xfA);
    if (sepB > total) return;

    const bool flip = sepB > k_relative_tol * sepA + k_absolute_tol;
    const polygon_shape_rec* poly1 = flip ? polyB : polyA;
    const polygon_shape_rec* poly2 = flip ? polyA : polyB;
    const transform_rec& xf1 = flip ? xfB : xfA;
    const transform_rec& xf2 = flip ? xfA : xfB;
    const int32_t edge1 = flip ? edgeB : edgeA;

    Tb2ClipVertices incident{};
    b2findincidentedge(incident, poly1, xf1, edge1, poly2, xf2);

    const int32_t iv1 = edge1;
    const int32_t iv2 = next_index(edge1, poly1->count);
    vec2 r1 = poly1->vertices[iv1];
    vec2 r2 = poly1->vertices[iv2];
    const vec2 local_tangent = nrvec(r2 - r1);
    const vec2 local_normal = b2cross(local_tangent, 1.0);
    const vec2 plane_point = b2middlepoint(r1, r2);
    const vec2 tangent = b2mul(xf1.q, local_tangent);
    const vec2 normal = b2cross(tangent, 1.0);
    r1 = b2mul(xf1, r1);
    r2 = b2mul(xf1, r2);

    const double front_offset = dot(normal, r1);
    const double side_offset1 = -dot(tangent, r1) + total;
    const double side_offset2 = dot(tangent, r2) + total;

    Tb2ClipVertices clip1{};
    if (b2clipsegmenttoline(clip1, incident, -tangent, side_offset1, iv1) < 2) return;
    Tb2ClipVertices clip2{};
    if (b2clipsegmenttoline(clip2, clip1, tangent, side_offset2, iv2) < 2) return;

    manifold.type = flip ? e_manifold_faceB : e_manifold_faceA;
    manifold.local_normal = local_normal;
    manifold.local_point = plane_point;
    int32_t n = 0;
    for (int32_t i = 0; i < 2; ++i) {
        if (dot(normal, clip2[i].v) - front_offset > total) continue;
        Tb2ManifoldPoint& mp = manifold.points[n];
        mp = Tb2ManifoldPoint{};
        mp.local_point = b2mult(xf2, clip2[i].v);
        mp.id = clip2[i].id;
        if (flip) {
            // Keep keys stable when the reference face changes polygon.
            const Tb2ContactFeature cf = mp.id.cf;
            mp.id.cf = Tb2ContactFeature{cf.indexB, cf.indexA, cf.typeB, cf.typeA};
        }
        ++n;
    }
    manifold.point_count = n;
}
