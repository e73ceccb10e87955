// Edge and chain manifolds. Ghost vertices around an edge decide which neighbouring edge owns
// a contact near a shared vertex, so that shapes slide over a polyline without catching on
// its inner corners. The edge-polygon collider is a local record of each call; the edge that
// holds one chain child is one per thread.
#include "physics/p2d_collide.h"

#include "physics/p2d_contact.h"

#include <memory>

using namespace p2d_ops;

namespace {
// One chain child at a time, one edge per thread (the narrow phase runs on the pool).
thread_local const std::unique_ptr<edge_shape_rec> scratch_edge{edge_create()};

// These two bias the choice of reference face towards the edge, so that nearly equal axes don't
// make the manifold switch between face A and face B from step to step.
constexpr double k_relative_tol = 0.98;
constexpr double k_absolute_tol = 0.001;

int32_t next_index(int32_t i, int32_t count) { return i + 1 < count ? i + 1 : 0; }

// The feature distinguishes the edge's first end, its second end and its interior, so a circle
// rolling from one to another gets a new point id.
Tb2ManifoldPoint make_point(vec2 local_point, Tb2ContactFeature cf) {
    Tb2ManifoldPoint mp{};
    mp.local_point = local_point;
    mp.id.cf = cf;
    return mp;
}

// Normal and limits of the collider: o0, o1, o2 are the centroid's offsets from the three
// sides; the ghost vertices present and the convexity of the corners decide which sides
// bound the admissible normals.
void choose_normal(ep_collider_rec& c, bool has0, bool has3, bool convex1, bool convex2, double o0,
                   double o1, double o2) {
    const vec2 n0 = c.normal0, n1 = c.normal1, n2 = c.normal2;
    struct choice {
        bool front;
        vec2 fn, fl, fu; // front: normal, lower, upper
        vec2 bn, bl, bu; // back: normal, lower, upper
    };
    choice ch{};
    if (has0 && has3) {
        // At a convex corner, being in front of either side is enough; at any other corner the
        // centroid must be in front of both. A convex corner lets the front normal lean as far as
        // the neighbour's normal, while any other holds it at n1. Seen from behind the roles swap,
        // which is why the back limits use -n0 or -n2 just where the corner is not convex.
        if (convex1 && convex2)
            ch = {o0 >= 0.0 || o1 >= 0.0 || o2 >= 0.0, n1, n0, n2, -n1, -n1, -n1};
        else if (convex1)
            ch = {o0 >= 0.0 || (o1 >= 0.0 && o2 >= 0.0), n1, n0, n1, -n1, -n2, -n1};
        else if (convex2)
            ch = {o2 >= 0.0 || (o0 >= 0.0 && o1 >= 0.0), n1, n1, n2, -n1, -n1, -n0};
        else
            ch = {o0 >= 0.0 && o1 >= 0.0 && o2 >= 0.0, n1, n1, n1, -n1, -n2, -n0};
    } else if (has0) {
        // The end without a ghost vertex gets the opposite of the chosen normal as its limit,
        // which leaves that side open.
        if (convex1)
            ch = {o0 >= 0.0 || o1 >= 0.0, n1, n0, -n1, -n1, n1, -n1};
        else
            ch = {o0 >= 0.0 && o1 >= 0.0, n1, n1, -n1, -n1, n1, -n0};
    } else if (has3) {
        if (convex2)
            ch = {o1 >= 0.0 || o2 >= 0.0, n1, -n1, n2, -n1, -n1, n1};
        else
            ch = {o1 >= 0.0 && o2 >= 0.0, n1, -n1, n1, -n1, -n2, n1};
    } else {
        // With no neighbours nothing is excluded. For the front, the cone test becomes dot(n, n1)
        // + 1 < -b2_angular_slop, which a unit normal can't meet apart from rounding.
        ch = {o1 >= 0.0, n1, -n1, -n1, -n1, n1, n1};
    }
    c.front = ch.front;
    c.normal = ch.front ? ch.fn : ch.bn;
    c.lower_limit = ch.front ? ch.fl : ch.bl;
    c.upper_limit = ch.front ? ch.fu : ch.bu;
}

// The reference face and incident points of a clip step.
struct ref_face {
    // The two indices go into the ids of points cut at v1 and v2. The normal must be the direction
    // from v1 to v2 turned clockwise, (d.y, -d.x), or the side planes derived from it would face
    // inwards.
    int32_t i1{}, i2{};
    vec2 v1{}, v2{}, normal{};
};
} // namespace

void b2collideedgeandcircle(contact_rec*, Tb2Manifold& manifold, void* A, void* B,
                            const transform_rec& xfA, const transform_rec& xfB, bool ABfixture) {
    manifold.point_count = 0;
    const auto* edge = static_cast<const edge_shape_rec*>(collide_shape_of(A, ABfixture));
    const auto* circle = static_cast<const circle_shape_rec*>(collide_shape_of(B, ABfixture));
    // All tests below run in the edge's frame, so the edge's points need no transform.
    const vec2 Q = b2mult(xfA, b2mul(xfB, circle->position));
    const vec2 a = edge->vertex1, b = edge->vertex2;
    const vec2 e = b - a;
    // These are the unnormalised weights of a and b for the closest point, and they sum to dot(e,
    // e). For a = (0, 0), b = (4, 0) and Q = (1, 0.5), u is 12 and v is 4, so P = (1, 0).
    const double u = dot(e, b - Q);
    const double v = dot(e, Q - a);
    const double radius = edge->radius + circle->radius;
    Tb2ContactFeature cf{};
    if (v <= 0.0) { // region A
        const vec2 d = Q - a;
        if (dot(d, d) > radius * radius) return;
        // A centre that lies back along the preceding edge is left to that edge. With vertex0 =
        // (-1, 0), a = (0, 0) and Q = (-0.1, 0.2), the product is 0.1 and no contact is made here.
        if (edge->has_vertex0 && dot(a - edge->vertex0, a - Q) > 0.0) return;
        manifold.type = e_manifold_circles;
        manifold.local_normal = vec2{};
        manifold.local_point = a;
    } else if (u <= 0.0) { // region B
        const vec2 d = Q - b;
        if (dot(d, d) > radius * radius) return;
        if (edge->has_vertex3 && dot(edge->vertex3 - b, Q - b) > 0.0) return;
        // Index 1 marks the second end; the first end keeps the default 0.
        cf.indexA = 1;
        manifold.type = e_manifold_circles;
        manifold.local_normal = vec2{};
        manifold.local_point = b;
    } else { // region AB
        // Both u and v are positive here, so den is too. An edge of zero length has v = 0 and was
        // already handled as region A.
        const double den = dot(e, e);
        const vec2 P{(u * a.x + v * b.x) / den, (u * a.y + v * b.y) / den};
        const vec2 d = Q - P;
        if (dot(d, d) > radius * radius) return;
        // The perpendicular is turned towards the circle, so the edge collides from both sides.
        vec2 n{-e.y, e.x};
        if (dot(n, Q - a) < 0.0) n = -n;
        cf.typeA = e_feature_face;
        manifold.type = e_manifold_faceA;
        manifold.local_normal = nrvec(n);
        manifold.local_point = a;
    }
    manifold.point_count = 1;
    manifold.points[0] = make_point(circle->position, cf);
}

Tb2EPAxis epc_compute_edge_separation(const ep_collider_rec& c) {
    Tb2EPAxis axis{};
    axis.type = e_ep_edgeA;
    // The index records which side of the edge is used: 0 for the front, 1 for the back.
    axis.index = c.front ? 0 : 1;
    axis.separation = b2_max_double;
    for (int32_t i = 0; i < c.polygon_b.count; ++i) {
        // The lowest vertex along the normal gives the separation. Either end of the edge would
        // serve as origin, since the normal is perpendicular to it.
        const double s = dot(c.normal, c.polygon_b.vertices[i] - c.vertex1);
        if (s < axis.separation) axis.separation = s;
    }
    return axis;
}

Tb2EPAxis epc_compute_polygon_separation(const ep_collider_rec& c) {
    Tb2EPAxis axis{};
    axis.type = e_ep_unknown;
    axis.index = -1;
    axis.separation = -b2_max_double;
    // For the front normal this is the direction from vertex1 to vertex2, for the back normal its
    // reverse. Its sign picks which limit applies, so choose_normal must order lower and upper to
    // match.
    const vec2 perp{-c.normal.y, c.normal.x};
    for (int32_t i = 0; i < c.polygon_b.count; ++i) {
        // Negating the outward normal makes it point from the edge towards the polygon, in the
        // same sense as c.normal. The smaller of s1 and s2 belongs to the edge end nearer to, or
        // deeper behind, this side.
        const vec2 n = -c.polygon_b.normals[i];
        const double s1 = dot(n, c.polygon_b.vertices[i] - c.vertex1);
        const double s2 = dot(n, c.polygon_b.vertices[i] - c.vertex2);
        const double s = min2(s1, s2);
        // This comes before the cone test because a separating side rules out contact even when
        // its normal is not admissible as a contact normal.
        if (s > c.radius) return Tb2EPAxis{e_ep_edgeB, i, s}; // no collision
        // Skip normals outside the admissible cone of the edge and its neighbours.
        if (dot(n, perp) >= 0.0) {
            if (dot(n - c.upper_limit, c.normal) < -b2_angular_slop) continue;
        } else {
            if (dot(n - c.lower_limit, c.normal) < -b2_angular_slop) continue;
        }
        // If the cone excludes every side, the axis keeps type e_ep_unknown and the caller falls
        // back on the edge axis.
        if (s > axis.separation) axis = Tb2EPAxis{e_ep_edgeB, i, s};
    }
    return axis;
}

void epc_collide(ep_collider_rec& c, Tb2Manifold& manifold, const edge_shape_rec* edge,
                 const polygon_shape_rec* polygon, const transform_rec& xfA,
                 const transform_rec& xfB) {
    manifold.point_count = 0;
    // This maps B's frame into A's, and everything up to the final points is computed in the
    // edge's frame.
    c.xf = b2mult(xfA, xfB);
    c.centroid_b = b2mul(c.xf, polygon->centroid);
    c.vertex0 = edge->vertex0;
    c.vertex1 = edge->vertex1;
    c.vertex2 = edge->vertex2;
    c.vertex3 = edge->vertex3;
    const bool has0 = edge->has_vertex0, has3 = edge->has_vertex3;
    const vec2 edge1 = nrvec(c.vertex2 - c.vertex1);
    // The front is on the right when going from vertex1 to vertex2: an edge from (0, 0) to (1, 0)
    // has normal (0, -1).
    c.normal1 = vec2{edge1.y, -edge1.x};
    const double o1 = dot(c.normal1, c.centroid_b - c.vertex1);
    double o0 = 0.0, o2 = 0.0;
    bool convex1 = false, convex2 = false;
    if (has0) {
        const vec2 edge0 = nrvec(c.vertex1 - c.vertex0);
        c.normal0 = vec2{edge0.y, -edge0.x};
        // A straight joint counts as convex here but not at vertex2. Either label gives the same
        // limits, because the two normals are then equal.
        convex1 = cross(edge0, edge1) >= 0.0;
        o0 = dot(c.normal0, c.centroid_b - c.vertex0);
    }
    if (has3) {
        const vec2 edge2 = nrvec(c.vertex3 - c.vertex2);
        c.normal2 = vec2{edge2.y, -edge2.x};
        convex2 = cross(edge1, edge2) > 0.0;
        o2 = dot(c.normal2, c.centroid_b - c.vertex2);
    }
    choose_normal(c, has0, has3, convex1, convex2, o0, o1, o2);

    c.polygon_b.count = polygon->count;
    for (int32_t i = 0; i < polygon->count; ++i) {
        c.polygon_b.vertices[i] = b2mul(c.xf, polygon->vertices[i]);
        // Normals are directions, so they take only the rotation.
        c.polygon_b.normals[i] = b2mul(c.xf.q, polygon->normals[i]);
    }
    c.radius = 2.0 * b2_polygon_radius;

    const Tb2EPAxis edge_axis = epc_compute_edge_separation(c);
    if (edge_axis.type == e_ep_unknown || edge_axis.separation > c.radius) return;
    const Tb2EPAxis polygon_axis = epc_compute_polygon_separation(c);
    if (polygon_axis.type != e_ep_unknown && polygon_axis.separation > c.radius) return;

    Tb2EPAxis primary = edge_axis;
    // The polygon side must win by a margin. With an edge separation of -0.01 the threshold is
    // -0.0098 + 0.001 = -0.0088, so a side at -0.009 still loses.
    if (polygon_axis.type != e_ep_unknown &&
        polygon_axis.separation > k_relative_tol * edge_axis.separation + k_absolute_tol)
        primary = polygon_axis;

    Tb2ClipVertices ie{};
    ref_face rf{};
    if (primary.type == e_ep_edgeA) {
        manifold.type = e_manifold_faceA;
        // The incident side is the one whose normal points most directly against the reference
        // normal; on a tie the lowest index stays.
        int32_t k1 = 0;
        double best = dot(c.normal, c.polygon_b.normals[0]);
        for (int32_t i = 1; i < c.polygon_b.count; ++i) {
            const double value = dot(c.normal, c.polygon_b.normals[i]);
            if (value < best) {
                best = value;
                k1 = i;
            }
        }
        const int32_t k2 = next_index(k1, c.polygon_b.count);
        ie[0].v = c.polygon_b.vertices[k1];
        ie[0].id.cf = Tb2ContactFeature{0, uint8_t(k1), e_feature_face, e_feature_vertex};
        ie[1].v = c.polygon_b.vertices[k2];
        ie[1].id.cf = Tb2ContactFeature{0, uint8_t(k2), e_feature_face, e_feature_vertex};
        // For the back, the ends are swapped along with the negated normal, which keeps the
        // turning rule that the side planes rely on.
        if (c.front)
            rf = ref_face{0, 1, c.vertex1, c.vertex2, c.normal1};
        else
            rf = ref_face{1, 0, c.vertex2, c.vertex1, -c.normal1};
    } else {
        manifold.type = e_manifold_faceB;
        const Tb2ContactFeature cf{0, uint8_t(primary.index), e_feature_vertex, e_feature_face};
        ie[0].v = c.vertex1;
        ie[0].id.cf = cf;
        ie[1].v = c.vertex2;
        ie[1].id.cf = cf;
        const int32_t i1 = primary.index;
        const int32_t i2 = next_index(i1, c.polygon_b.count);
        rf = ref_face{i1, i2, c.polygon_b.vertices[i1], c.polygon_b.vertices[i2],
                      c.polygon_b.normals[i1]};
    }

    // The side planes bound the strip between v1 and v2. For a front edge from (0, 0) to (2, 0),
    // the first keeps x >= 0 and the second x <= 2.
    const vec2 side_normal1{rf.normal.y, -rf.normal.x};
    const double side_offset1 = dot(side_normal1, rf.v1);
    const vec2 side_normal2 = -side_normal1;
    const double side_offset2 = dot(side_normal2, rf.v2);
    Tb2ClipVertices clip1{};
    // Losing a point means the segments don't overlap along the face. The type may already be set
    // by then, but point_count is still 0.
    if (b2clipsegmenttoline(clip1, ie, side_normal1, side_offset1, rf.i1) < 2) return;
    Tb2ClipVertices clip2{};
    if (b2clipsegmenttoline(clip2, clip1, side_normal2, side_offset2, rf.i2) < 2) return;

    if (primary.type == e_ep_edgeA) {
        manifold.local_normal = rf.normal;
        manifold.local_point = rf.v1;
    } else {
        // A face B manifold needs its plane in B's frame, so it reads the polygon itself and not
        // the transformed copy in the collider.
        manifold.local_normal = polygon->normals[rf.i1];
        manifold.local_point = polygon->vertices[rf.i1];
    }
    int32_t n = 0;
    for (int32_t i = 0; i < 2; ++i) {
        // Points too far above the reference face are dropped, and n advances only for those kept,
        // so the valid points stay at the front of the array.
        if (dot(rf.normal, clip2[i].v - rf.v1) > c.radius) continue;
        Tb2ManifoldPoint& mp = manifold.points[n];
        mp = Tb2ManifoldPoint{};
        if (primary.type == e_ep_edgeA) {
            // The clipped point is in A's frame and must go back to B's; for face B the manifold
            // wants A's frame, so no transform is needed.
            mp.local_point = b2mult(c.xf, clip2[i].v);
            mp.id = clip2[i].id;
        } else {
            mp.local_point = clip2[i].v;
            const Tb2ContactFeature cf = clip2[i].id.cf;
            // Clipping puts the reference shape's vertex in the A fields. Here the reference is
            // the polygon, shape B, so the halves are swapped: a cut at polygon vertex 2 ends with
            // indexB = 2.
            mp.id.cf = Tb2ContactFeature{cf.indexB, cf.indexA, cf.typeB, cf.typeA};
        }
        ++n;
    }
    manifold.point_count = n;
}

void b2collideedgeandpolygon(contact_rec*, Tb2Manifold& manifold, void* A, void* B,
                             const transform_rec& xfA, const transform_rec& xfB, bool ABfixture) {
    manifold.point_count = 0;
    const auto* edge = static_cast<const edge_shape_rec*>(collide_shape_of(A, ABfixture));
    const auto* poly = static_cast<const polygon_shape_rec*>(collide_shape_of(B, ABfixture));
    if (poly->count < 1) return; // a polygon never given vertices has nothing to touch
    // A fresh record keeps the ghost normals at zero when the edge has no neighbour; epc_collide
    // fills them only for ghosts that exist.
    ep_collider_rec collider{};
    epc_collide(collider, manifold, edge, poly, xfA, xfB);
}

namespace {
// Writes the contact's chain child (A is always the chain) into the scratch edge.
edge_shape_rec* chain_child(contact_rec* contact, void* A, bool ABfixture) {
    const auto* chain = static_cast<const chain_shape_rec*>(collide_shape_of(A, ABfixture));
    // Without a contact, the first child is used.
    const int32_t index = contact != nullptr ? contact->index_a : 0;
    chain_getchildedge(chain, scratch_edge.get(), index);
    // The result is this thread's one scratch edge, valid only until the next call on the same
    // thread, so it must not be stored.
    return scratch_edge.get();
}
} // namespace

void b2collidechainandcircle(contact_rec* contact, Tb2Manifold& manifold, void* A, void* B,
                             const transform_rec& xfA, const transform_rec& xfB, bool ABfixture) {
    edge_shape_rec* edge = chain_child(contact, A, ABfixture);
    // One flag covers both arguments, and A is now a plain edge shape. B is therefore resolved to
    // its shape first and false is passed.
    b2collideedgeandcircle(contact, manifold, edge, collide_shape_of(B, ABfixture), xfA, xfB,
                           false);
}

void b2collidechainandpolygon(contact_rec* contact, Tb2Manifold& manifold, void* A, void* B,
                              const transform_rec& xfA, const transform_rec& xfB, bool ABfixture) {
    // The collider copies what it needs into the manifold by value, so the scratch edge can be
    // reused as soon as this call returns.
    edge_shape_rec* edge = chain_child(contact, A, ABfixture);
    b2collideedgeandpolygon(contact, manifold, edge, collide_shape_of(B, ABfixture), xfA, xfB,
                            false);
}
