// Narrow phase, common part: argument resolution, segment clipping, the world manifold, and
// the circle-circle and polygon-circle procedures.
#include "physics/p2d_collide.h"

#include "physics/p2d_fixture.h"

using namespace p2d_ops;

namespace {
// A contact point with the given local point and id; solver impulses start at zero.
Tb2ManifoldPoint make_point(vec2 local_point, uint32_t key) {
    Tb2ManifoldPoint mp{};
    mp.local_point = local_point;
    // Both callers in this file pass key 0: a circle yields at most one point, so there is nothing
    // to tell apart.
    mp.id.set_key(key);
    return mp;
}

int32_t next_index(int32_t i, int32_t count) { return i + 1 < count ? i + 1 : 0; }
} // namespace

// The cast is unchecked, so ABfixture must match what both pointers really are; a shape passed
// with true would be read as a fixture.
pshape_rec collide_shape_of(void* p, bool ABfixture) {
    if (ABfixture) return static_cast<pfixture_rec>(p)->shape;
    return static_cast<pshape_rec>(p);
}

int32_t b2clipsegmenttoline(Tb2ClipVertices& vOut, const Tb2ClipVertices& vIn, vec2 normal,
                            double offset, int32_t vertexIndexA) {
    // When only the second end is kept, it is written to slot 0 before the crossing is computed
    // from in[0]. Without the copy, an aliased call would interpolate from the wrong end.
    const Tb2ClipVertices in = vIn; // vOut may alias vIn
    return clip_segment_to_line(vOut, in, normal, offset, vertexIndexA);
}

void initialize(world_manifold_rec& wm, const Tb2Manifold& manifold, const transform_rec& xfA,
                double radiusA, const transform_rec& xfB, double radiusB) {
    // An empty manifold leaves wm exactly as it was, so its old normal and points must not be
    // read.
    if (manifold.point_count == 0) return;
    const int32_t count = manifold.point_count > 2 ? 2 : manifold.point_count;
    switch (manifold.type) {
    case e_manifold_circles: {
        // This fallback stays when the centres practically coincide, where d has no usable
        // direction to normalise.
        wm.normal = vec2{1.0, 0.0};
        const vec2 pA = b2mul(xfA, manifold.local_point);
        const vec2 pB = b2mul(xfB, manifold.points[0].local_point);
        const vec2 d = pA - pB;
        if (dot(d, d) > b2_epsilon_sq) wm.normal = nrvec(pB - pA);
        // Each surface point lies on its circle along the normal, and the contact point is
        // halfway. With centres at x = 0 and 1.5 and both radii 1, cA is at 1, cB at 0.5 and the
        // point at 0.75.
        const vec2 cA = pA + radiusA * wm.normal;
        const vec2 cB = pB - radiusB * wm.normal;
        wm.points[0] = b2middlepoint(cA, cB);
        break;
    }
    case e_manifold_faceA: {
        wm.normal = b2mul(xfA.q, manifold.local_normal);
        const vec2 plane = b2mul(xfA, manifold.local_point);
        for (int32_t i = 0; i < count; ++i) {
            const vec2 clip = b2mul(xfB, manifold.points[i].local_point);
            // The bracket slides clip along the normal until it is radiusA above the plane. With
            // both radii 0.01 and clip 0.005 above it, cA is at 0.01, cB at -0.005 and the point
            // at 0.0025.
            const vec2 cA = clip + (radiusA - dot(clip - plane, wm.normal)) * wm.normal;
            const vec2 cB = clip - radiusB * wm.normal;
            wm.points[i] = b2middlepoint(cA, cB);
        }
        break;
    }
    case e_manifold_faceB: {
        wm.normal = b2mul(xfB.q, manifold.local_normal);
        const vec2 plane = b2mul(xfB, manifold.local_point);
        for (int32_t i = 0; i < count; ++i) {
            const vec2 clip = b2mul(xfA, manifold.points[i].local_point);
            const vec2 cB = clip + (radiusB - dot(clip - plane, wm.normal)) * wm.normal;
            const vec2 cA = clip - radiusA * wm.normal;
            wm.points[i] = b2middlepoint(cA, cB);
        }
        // The flip has to wait for the end of the loop, because cA and cB are measured along B's
        // outward normal.
        wm.normal = -wm.normal; // always from A to B
        break;
    }
    }
}

void b2collidecircles(contact_rec*, Tb2Manifold& manifold, void* A, void* B,
                      const transform_rec& xfA, const transform_rec& xfB, bool ABfixture) {
    manifold.point_count = 0;
    const auto* ca = static_cast<const circle_shape_rec*>(collide_shape_of(A, ABfixture));
    const auto* cb = static_cast<const circle_shape_rec*>(collide_shape_of(B, ABfixture));
    const vec2 pA = b2mul(xfA, ca->position);
    const vec2 pB = b2mul(xfB, cb->position);
    const vec2 d = pB - pA;
    const double radius = ca->radius + cb->radius;
    // Comparing squares avoids a root; circles that just touch still count as contact.
    if (dot(d, d) > radius * radius) return;
    manifold.type = e_manifold_circles;
    manifold.local_point = ca->position;
    manifold.local_normal = vec2{};
    manifold.point_count = 1;
    manifold.points[0] = make_point(cb->position, 0);
}

void b2collidepolygonandcircle(contact_rec*, Tb2Manifold& manifold, void* A, void* B,
                               const transform_rec& xfA, const transform_rec& xfB, bool ABfixture) {
    manifold.point_count = 0;
    const auto* poly = static_cast<const polygon_shape_rec*>(collide_shape_of(A, ABfixture));
    const auto* circle = static_cast<const circle_shape_rec*>(collide_shape_of(B, ABfixture));
    if (poly->count < 1) return; // a polygon never given vertices has nothing to touch
    // With the centre in the polygon's frame, its vertices and normals can be used untransformed.
    const vec2 c = b2mult(xfA, b2mul(xfB, circle->position));
    const double radius = poly->radius + circle->radius;
    double separation = -b2_max_double;
    int32_t normal_index = 0;
    for (int32_t i = 0; i < poly->count; ++i) {
        const double s = dot(poly->normals[i], c - poly->vertices[i]);
        // One side farther away than the radius is a separating axis, so the search can stop.
        if (s > radius) return;
        if (s > separation) {
            separation = s;
            normal_index = i;
        }
    }
    const vec2 w1 = poly->vertices[normal_index];
    const vec2 w2 = poly->vertices[next_index(normal_index, poly->count)];
    // A centre inside the polygon, or on its border, takes the face normal; a direction from a
    // corner could have almost no length there.
    if (separation < b2_epsilon) {
        manifold.local_normal = poly->normals[normal_index];
        manifold.local_point = b2middlepoint(w1, w2);
    } else {
        // A centre beyond either end of the side is measured to that corner. For w1 = (0, 0), w2 =
        // (2, 0) and c = (-0.3, -0.5), u1 is -0.6, so w1 is used; the squared distance 0.34
        // exceeds a radius of 0.55 squared, although the side separation of 0.5 passed.
        const double u1 = dot(c - w1, w2 - w1);
        const double u2 = dot(c - w2, w1 - w2);
        if (u1 <= 0.0 || u2 <= 0.0) {
            const vec2 corner = u1 <= 0.0 ? w1 : w2;
            const vec2 d = c - corner;
            if (dot(d, d) > radius * radius) return;
            manifold.local_normal = nrvec(d);
            manifold.local_point = corner;
        } else {
            const vec2 m = b2middlepoint(w1, w2);
            if (dot(c - m, poly->normals[normal_index]) > radius) return;
            manifold.local_normal = poly->normals[normal_index];
            manifold.local_point = m;
        }
    }
    // Corner contacts use this type too: the reference plane then runs through the corner, at
    // right angles to the direction towards the circle.
    manifold.type = e_manifold_faceA;
    manifold.point_count = 1;
    manifold.points[0] = make_point(circle->position, 0);
}
