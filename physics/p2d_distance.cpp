// GJK distance between two convex point clouds with radii. The simplex holds 1 to 3 support
// points of the Minkowski difference B - A; each iteration keeps the sub-simplex closest to
// the origin and adds the support point in the direction of the origin, until the origin is
// enclosed, the direction vanishes, a support pair repeats, or 20 iterations have run.
#include "physics/p2d_distance.h"

using namespace p2d_ops;

// b2distance only adds to these three, and nothing here resets them, so they run on across queries
// until the reader clears them.
thread_local int32_t b2_gjkcalls = 0;
thread_local int32_t b2_gjkiters = 0;
thread_local int32_t b2_gjkmaxiters = 0;

namespace {
constexpr int32_t k_max_iters = 20;
constexpr double k_overlap_distance = 2.220446049250313e-15; // 10 * epsilon

// The one simplex of the thread's distance queries (each query sets every part it reads).
thread_local simp_rec simplex{};

// The difference is taken as B minus A, so b2distance must ask B for its support along d and A for
// its support along -d. The weight a starts at 0 and is set by the solve steps or by
// simp_readcache.
simp_vertex_rec support_vertex(const Tb2DistanceProxy& pa, const transform_rec& xfA, int32_t ia,
                               const Tb2DistanceProxy& pb, const transform_rec& xfB, int32_t ib) {
    simp_vertex_rec v{};
    v.indexA = ia;
    v.indexB = ib;
    v.wA = b2mul(xfA, pa.vertices[ia]);
    v.wB = b2mul(xfB, pb.vertices[ib]);
    v.w = v.wB - v.wA;
    return v;
}

// Whether every cached index names a vertex of its proxy.
bool cache_fits(const Tb2SimplexCache& cache, const Tb2DistanceProxy& pa,
                const Tb2DistanceProxy& pb) {
    // Tested first because the index arrays hold three entries. The indices are unsigned, so only
    // the upper bound needs checking.
    if (cache.count > 3) return false;
    for (int32_t i = 0; i < cache.count; ++i) {
        if (cache.indexA[i] >= pa.count || cache.indexB[i] >= pb.count) return false;
    }
    return true;
}
} // namespace

// Circle and polygon proxies point straight into the shape, so the shape must outlive the proxy.
// Edge and chain children are copied into the proxy's buffer. The index matters only for chains
// and is not range-checked.
void setshape(Tb2DistanceProxy& proxy, pshape_rec shape, int32_t index) {
    switch (shape->shape_type) {
    case e_circleShape: {
        const auto* c = static_cast<const circle_shape_rec*>(shape);
        proxy.vertices = &c->position;
        proxy.count = 1;
        proxy.radius = c->radius;
        break;
    }
    case e_edgeShape: {
        const auto* e = static_cast<const edge_shape_rec*>(shape);
        proxy.buffer[0] = e->vertex1;
        proxy.buffer[1] = e->vertex2;
        proxy.vertices = proxy.buffer.data();
        proxy.count = 2;
        proxy.radius = e->radius;
        break;
    }
    case e_polygonShape: {
        const auto* p = static_cast<const polygon_shape_rec*>(shape);
        proxy.vertices = p->vertices.data();
        proxy.count = p->count;
        proxy.radius = p->radius;
        break;
    }
    case e_chainShape: {
        const auto* ch = static_cast<const chain_shape_rec*>(shape);
        proxy.buffer[0] = ch->vertices[index];
        // The last child closes the loop: with 4 vertices, child 3 runs from vertex 3 back to
        // vertex 0.
        proxy.buffer[1] = index + 1 < ch->count ? ch->vertices[index + 1] : ch->vertices[0];
        proxy.vertices = proxy.buffer.data();
        proxy.count = 2;
        proxy.radius = ch->radius;
        break;
    }
    }
}

// A linear scan that reads vertex 0 unconditionally, so the proxy needs at least one vertex. d
// must be in the proxy's local frame, which is why b2distance rotates it first.
int32_t getsupport(const Tb2DistanceProxy& proxy, vec2 d) {
    int32_t best = 0;
    double best_value = dot(proxy.vertices[0], d);
    for (int32_t i = 1; i < proxy.count; ++i) {
        const double value = dot(proxy.vertices[i], d);
        if (value > best_value) {
            best = i;
            best_value = value;
        }
    }
    return best;
}

void simp_readcache(simp_rec& s, const Tb2SimplexCache& cache, const Tb2DistanceProxy& proxyA,
                    const transform_rec& transformA, const Tb2DistanceProxy& proxyB,
                    const transform_rec& transformB) {
    // A cache that does not fit these proxies (or is corrupt) counts as empty.
    s.count = cache_fits(cache, proxyA, proxyB) ? cache.count : 0;
    for (int32_t i = 0; i < s.count; ++i) {
        // Only indices are cached. The points are placed again under the current transforms, so
        // the cache stays useful after the bodies have moved.
        s.v[i] = support_vertex(proxyA, transformA, cache.indexA[i], proxyB, transformB,
                                cache.indexB[i]);
        s.v[i].a = 0.0;
    }
    // The old simplex is kept only if its size is still similar. With a cached metric of 4, a new
    // one from 2 to 8 passes; anything outside restarts the search. The epsilon test also drops
    // collapsed segments and triangles, and triangles whose signed area is negative. A single
    // point has no size to compare and skips the test.
    if (s.count > 1) {
        const double metric1 = cache.metric;
        const double metric2 = simp_getmetric(s);
        if (metric2 < 0.5 * metric1 || 2.0 * metric1 < metric2 || metric2 < b2_epsilon) s.count = 0;
    }
    // The fallback is vertex 0 of both proxies with full weight, so the main loop starts with at
    // least one point.
    if (s.count == 0) {
        s.v[0] = support_vertex(proxyA, transformA, 0, proxyB, transformB, 0);
        s.v[0].a = 1.0;
        s.count = 1;
    }
}

void simp_writecache(const simp_rec& s, Tb2SimplexCache& cache) {
    cache.metric = simp_getmetric(s);
    cache.count = static_cast<uint16_t>(s.count);
    for (int32_t i = 0; i < s.count; ++i) {
        // The cache stores 8-bit indices, so a proxy's vertex indices must stay below 256 to
        // survive the narrowing.
        cache.indexA[i] = static_cast<uint8_t>(s.v[i].indexA);
        cache.indexB[i] = static_cast<uint8_t>(s.v[i].indexB);
    }
}

double simp_getmetric(const simp_rec& s) {
    if (s.count == 2) return vdst(s.v[0].w, s.v[1].w);
    // Twice the triangle's area, positive when the points run counterclockwise. Its sign is kept
    // and decides whether simp_readcache accepts the triangle later.
    if (s.count == 3) return cross(s.v[1].w - s.v[0].w, s.v[2].w - s.v[0].w);
    return 0.0;
}

vec2 simp_getsearchdirection(const simp_rec& s) {
    if (s.count == 1) return -s.v[0].w;
    if (s.count == 2) {
        const vec2 e12 = s.v[1].w - s.v[0].w;
        // The sign tells on which side of the segment the origin lies, and the perpendicular on
        // that side is returned unnormalised. For w1 = (1, -1) and w2 = (1, 1), e12 is (0, 2) and
        // sgn is 2, so the direction is (-2, 0), towards the origin.
        const double sgn = cross(e12, -s.v[0].w);
        return sgn > 0.0 ? b2cross(1.0, e12) : b2cross(e12, 1.0);
    }
    return vec2{};
}

// Equals pB - pA from simp_getwitnesspoints for one or two points. A triangle encloses the origin,
// so its answer is zero.
vec2 simp_getclosestpoint(const simp_rec& s) {
    if (s.count == 1) return s.v[0].w;
    if (s.count == 2) return s.v[0].a * s.v[0].w + s.v[1].a * s.v[1].w;
    return vec2{};
}

// Weights each shape's own support points with the barycentric weights of the difference, so the
// solve step must have run before this for two or three points.
void simp_getwitnesspoints(const simp_rec& s, vec2& pA, vec2& pB) {
    const simp_vertex_rec &v1 = s.v[0], &v2 = s.v[1], &v3 = s.v[2];
    if (s.count == 1) {
        pA = v1.wA;
        pB = v1.wB;
    } else if (s.count == 2) {
        pA = v1.a * v1.wA + v2.a * v2.wA;
        pB = v1.a * v1.wB + v2.a * v2.wB;
    } else if (s.count == 3) {
        pA = v1.a * v1.wA + v2.a * v2.wA + v3.a * v3.wA;
        // With the origin enclosed both sums describe the same point. Copying it makes the
        // distance exactly 0 instead of a rounding residue.
        pB = pA;
    }
}

// Projects the origin on the segment and keeps either one end or both. For w1 = (-1, 1) and w2 =
// (3, 1), d12_2 is 4 and d12_1 is 12, so the weights are 0.75 and 0.25 and the closest point is
// (0, 1).
void simp_solve2(simp_rec& s) {
    const vec2 w1 = s.v[0].w, w2 = s.v[1].w;
    const vec2 e12 = w2 - w1;
    const double d12_2 = -dot(w1, e12);
    // The origin lies behind w1. Two coinciding points also end here, because both products are
    // then 0, so the division below never sees a zero sum.
    if (d12_2 <= 0.0) {
        s.v[0].a = 1.0;
        s.count = 1;
        return;
    }
    const double d12_1 = dot(w2, e12);
    if (d12_1 <= 0.0) {
        s.v[1].a = 1.0;
        s.count = 1;
        // Survivors are packed to the front, because the other steps read from slot 0 and the next
        // support point goes into slot count.
        s.v[0] = s.v[1];
        return;
    }
    s.v[0].a = d12_1 / (d12_1 + d12_2);
    s.v[1].a = d12_2 / (d12_1 + d12_2);
    s.count = 2;
}

// Finds which vertex, edge or interior region of the triangle holds the origin and drops the
// points that do not contribute. The d12, d13 and d23 pairs are the edge projections of
// simp_solve2 without the division.
void simp_solve3(simp_rec& s) {
    const vec2 w1 = s.v[0].w, w2 = s.v[1].w, w3 = s.v[2].w;
    const vec2 e12 = w2 - w1, e13 = w3 - w1, e23 = w3 - w2;
    const double d12_1 = dot(w2, e12), d12_2 = -dot(w1, e12);
    const double d13_1 = dot(w3, e13), d13_2 = -dot(w1, e13);
    const double d23_1 = dot(w3, e23), d23_2 = -dot(w2, e23);
    // Multiplying by k123 makes the signs below independent of the winding. A d123 value at or
    // below 0 means the origin is not on the inner side of the edge opposite that vertex.
    const double k123 = cross(e12, e13);
    const double d123_1 = k123 * cross(w2, w3);
    const double d123_2 = k123 * cross(w3, w1);
    const double d123_3 = k123 * cross(w1, w2);
    if (d12_2 <= 0.0 && d13_2 <= 0.0) { // vertex 1
        s.v[0].a = 1.0;
        s.count = 1;
    } else if (d12_1 > 0.0 && d12_2 > 0.0 && d123_3 <= 0.0) { // edge 12
        s.v[0].a = d12_1 / (d12_1 + d12_2);
        s.v[1].a = d12_2 / (d12_1 + d12_2);
        s.count = 2;
    } else if (d13_1 > 0.0 && d13_2 > 0.0 && d123_2 <= 0.0) { // edge 13
        s.v[0].a = d13_1 / (d13_1 + d13_2);
        s.v[2].a = d13_2 / (d13_1 + d13_2);
        s.count = 2;
        s.v[1] = s.v[2];
    } else if (d12_1 <= 0.0 && d23_2 <= 0.0) { // vertex 2
        s.v[1].a = 1.0;
        s.count = 1;
        s.v[0] = s.v[1];
    } else if (d13_1 <= 0.0 && d23_1 <= 0.0) { // vertex 3
        s.v[2].a = 1.0;
        s.count = 1;
        s.v[0] = s.v[2];
    } else if (d23_1 > 0.0 && d23_2 > 0.0 && d123_1 <= 0.0) { // edge 23
        s.v[1].a = d23_1 / (d23_1 + d23_2);
        s.v[2].a = d23_2 / (d23_1 + d23_2);
        s.count = 2;
        // Vertex 3 takes the free slot, so the edge is stored as 3, 2. The order is harmless
        // because simp_getsearchdirection picks its side by sign.
        s.v[0] = s.v[2];
    } else { // the origin is inside the triangle
        // For (-1, -1), (3, -1) and (-1, 3), k123 is 16 and the three terms are 128, 64 and 64,
        // giving weights 0.5, 0.25 and 0.25, which add up to the origin.
        const double sum = d123_1 + d123_2 + d123_3;
        s.v[0].a = d123_1 / sum;
        s.v[1].a = d123_2 / sum;
        s.v[2].a = d123_3 / sum;
        s.count = 3;
    }
}

void b2distance(Tb2DistanceOutput& output, Tb2SimplexCache& cache, const Tb2DistanceInput& input) {
    ++b2_gjkcalls;
    const Tb2DistanceProxy& pa = input.proxyA;
    const Tb2DistanceProxy& pb = input.proxyB;
    const transform_rec& xfA = input.transformA;
    const transform_rec& xfB = input.transformB;
    simp_readcache(simplex, cache, pa, xfA, pb, xfB);

    int32_t iter = 0;
    while (iter < k_max_iters) {
        // The indices are saved before the solve, which may drop points. Comparing with the full
        // earlier set also catches a support pair that was just discarded and would make the loop
        // cycle.
        std::array<int32_t, 3> saveA{}, saveB{};
        const int32_t save_count = simplex.count;
        for (int32_t i = 0; i < save_count; ++i) {
            saveA[i] = simplex.v[i].indexA;
            saveB[i] = simplex.v[i].indexB;
        }
        if (simplex.count == 2)
            simp_solve2(simplex);
        else if (simplex.count == 3)
            simp_solve3(simplex);
        if (simplex.count == 3) break; // the origin is inside: overlap

        const vec2 d = simp_getsearchdirection(simplex);
        // The origin lies practically on the current point or segment, so there is no usable
        // direction left.
        if (dot(d, d) < b2_epsilon_sq) break;

        // Directions are rotated into each shape's local frame, which avoids transforming every
        // vertex. Translation does not affect which vertex is furthest.
        const int32_t ia = getsupport(pa, b2mult(xfA.q, -d));
        const int32_t ib = getsupport(pb, b2mult(xfB.q, d));
        // At most two points remain here, so the slot is within the array. The count grows only
        // after the duplicate test, so a repeated point is left outside the simplex.
        simplex.v[simplex.count] = support_vertex(pa, xfA, ia, pb, xfB, ib);
        ++iter;
        ++b2_gjkiters;

        bool duplicate = false;
        for (int32_t i = 0; i < save_count; ++i) {
            if (ia == saveA[i] && ib == saveB[i]) {
                duplicate = true;
                break;
            }
        }
        if (duplicate) break; // no progress possible
        ++simplex.count;
    }
    b2_gjkmaxiters = max2i(b2_gjkmaxiters, iter);

    simp_getwitnesspoints(simplex, output.pointA, output.pointB);
    output.distance = vdst(output.pointA, output.pointB);
    output.iterations = iter;
    // Written before the radii are applied, so the cache describes the bare point clouds.
    simp_writecache(simplex, cache);

    if (input.useRadii) {
        const double ra = pa.radius, rb = pb.radius;
        // With radii 0.5 and 0.25 and a core distance of 2, the result is 1.25 and each point
        // moves to its own surface. At a core distance of 0.6 the rounded shapes touch, so both
        // points become the midpoint and the distance is 0. The epsilon test keeps the normal from
        // being built on a near-zero vector.
        if (output.distance > ra + rb && output.distance > b2_epsilon) {
            output.distance -= ra + rb;
            const vec2 n = nrvec(output.pointB - output.pointA);
            output.pointA += ra * n;
            output.pointB -= rb * n;
        } else {
            const vec2 p = b2middlepoint(output.pointA, output.pointB);
            output.pointA = p;
            output.pointB = p;
            output.distance = 0.0;
        }
    }
}

bool b2testoverlap_shape(pshape_rec shapeA, int32_t indexA, pshape_rec shapeB, int32_t indexB,
                         const transform_rec& xfA, const transform_rec& xfB) {
    Tb2DistanceInput input{};
    setshape(input.proxyA, shapeA, indexA);
    setshape(input.proxyB, shapeB, indexB);
    input.transformA = xfA;
    input.transformB = xfB;
    input.useRadii = true;
    // An empty cache makes the query start from vertex 0 of each shape, and its final contents are
    // discarded.
    Tb2SimplexCache cache{};
    Tb2DistanceOutput output{};
    b2distance(output, cache, input);
    return output.distance < k_overlap_distance;
}
