// Closest points of two convex shapes by GJK on a simplex of up to three support points,
// warm-started from a caller-owned cache, and the overlap test built on it. The simplex is
// one module-level record, so queries are not reentrant. Nothing allocates.
#pragma once

#include "physics/p2d_shape.h"

#include <array>
#include <cstdint>

// A shape child seen as a point cloud in local coordinates. vertices points into the shape
// or into the proxy's own buffer; a copy of a proxy that uses its buffer points into the
// copy's buffer, so proxies may be copied freely while the shape is unchanged.
struct Tb2DistanceProxy {
    const vec2* vertices{}; // first of count vertices
    int32_t count{};
    double radius{};
    std::array<vec2, 2> buffer{}; // the two ends of an edge or chain child

    Tb2DistanceProxy() = default;
    Tb2DistanceProxy(const Tb2DistanceProxy& o) { *this = o; }
    Tb2DistanceProxy& operator=(const Tb2DistanceProxy& o) {
        buffer = o.buffer;
        count = o.count;
        radius = o.radius;
        vertices = o.vertices == o.buffer.data() ? buffer.data() : o.vertices;
        return *this;
    }
};

// Warm-start data of one pair between distance queries.
struct Tb2SimplexCache {
    double metric{};                 // 1 point: 0; 2: segment length; 3: signed area
    uint16_t count{};                // 0 (empty) to 3
    std::array<uint8_t, 3> indexA{}; // vertex indices of the cached support points on A
    std::array<uint8_t, 3> indexB{}; // and on B
};

// Input of a distance query.
struct Tb2DistanceInput {
    Tb2DistanceProxy proxyA{};
    Tb2DistanceProxy proxyB{};
    transform_rec transformA{};
    transform_rec transformB{};
    bool useRadii{};
};

// Result of a distance query.
struct Tb2DistanceOutput {
    vec2 pointA{}; // world closest point on A
    vec2 pointB{}; // world closest point on B
    double distance{};
    int32_t iterations{};
};

// One simplex vertex.
struct simp_vertex_rec {
    vec2 wA{};  // support point of A, world
    vec2 wB{};  // support point of B, world
    vec2 w{};   // wB - wA
    double a{}; // barycentric weight
    int32_t indexA{};
    int32_t indexB{};
};

// The GJK simplex.
struct simp_rec {
    std::array<simp_vertex_rec, 3> v{};
    int32_t count{};
};

// Statistics of the queries run on the calling thread (the time-of-impact phase runs some
// queries on the worker pool).
extern thread_local int32_t b2_gjkcalls;    // distance queries run
extern thread_local int32_t b2_gjkiters;    // GJK iterations over all queries
extern thread_local int32_t b2_gjkmaxiters; // most iterations of one query

// Fills a proxy from child index of a shape; unknown kinds leave it untouched.
void setshape(Tb2DistanceProxy& proxy, pshape_rec shape, int32_t index);
// Index of the vertex with the greatest dot(vertex, d) (the first of equal values).
int32_t getsupport(const Tb2DistanceProxy& proxy, vec2 d);
// Closest points of the two proxies; reads and rewrites the cache.
void b2distance(Tb2DistanceOutput& output, Tb2SimplexCache& cache, const Tb2DistanceInput& input);
// Whether two shape children, with their radii, are closer than 10 * epsilon.
bool b2testoverlap_shape(pshape_rec shapeA, int32_t indexA, pshape_rec shapeB, int32_t indexB,
                         const transform_rec& xfA, const transform_rec& xfB);

// Simplex steps of b2distance.
void simp_readcache(simp_rec& simplex, const Tb2SimplexCache& cache, const Tb2DistanceProxy& proxyA,
                    const transform_rec& transformA, const Tb2DistanceProxy& proxyB,
                    const transform_rec& transformB);
void simp_writecache(const simp_rec& simplex, Tb2SimplexCache& cache);
double simp_getmetric(const simp_rec& simplex);
vec2 simp_getsearchdirection(const simp_rec& simplex);
vec2 simp_getclosestpoint(const simp_rec& simplex);
void simp_getwitnesspoints(const simp_rec& simplex, vec2& pA, vec2& pB);
void simp_solve2(simp_rec& simplex);
void simp_solve3(simp_rec& simplex);
