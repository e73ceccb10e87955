// The narrow phase: contact manifolds for every pair of shape kinds, segment clipping, the
// edge-polygon collider, and the conversion of a manifold to world points and normal.
// Manifold points are stored in the shapes' local frames and tagged with 4-byte feature ids
// so that the solver can match points between steps.
#pragma once

#include "physics/p2d_shape.h"

#include <array>
#include <cstdint>

// Which features of A and B meet at a contact point.
struct Tb2ContactFeature {
    uint8_t indexA{}; // vertex or face index on A
    uint8_t indexB{}; // vertex or face index on B
    uint8_t typeA{};  // 0 vertex, 1 face
    uint8_t typeB{};  // 0 vertex, 1 face
};

inline constexpr uint8_t e_feature_vertex = 0; // feature type: vertex
inline constexpr uint8_t e_feature_face = 1;   // feature type: face

// A contact point id: the four feature bytes, also readable as one 32-bit key
// (byte 0 indexA, byte 1 indexB, byte 2 typeA, byte 3 typeB, little-endian).
struct Tb2ContactID {
    Tb2ContactFeature cf{};
    // The four bytes as one little-endian 32-bit key; equal keys mean the same point.
    uint32_t key() const {
        return uint32_t{cf.indexA} | uint32_t{cf.indexB} << 8 | uint32_t{cf.typeA} << 16 |
               uint32_t{cf.typeB} << 24;
    }
    // Sets the four bytes from a key.
    void set_key(uint32_t k) {
        cf.indexA = uint8_t(k & 0xFFu);
        cf.indexB = uint8_t((k >> 8) & 0xFFu);
        cf.typeA = uint8_t((k >> 16) & 0xFFu);
        cf.typeB = uint8_t((k >> 24) & 0xFFu);
    }
};

// One manifold point.
struct Tb2ManifoldPoint {
    vec2 local_point{};       // circles: B's centre in B; face A: clip point in B; face B: in A
    double normal_impulse{};  // solver-owned
    double tangent_impulse{}; // solver-owned
    Tb2ContactID id{};
};

// Kind of a manifold.
enum Tb2ManifoldType : uint8_t {
    e_manifold_circles = 0,
    e_manifold_faceA = 1,
    e_manifold_faceB = 2,
};

// Up to two contact points with a shared normal, in local coordinates.
struct Tb2Manifold {
    std::array<Tb2ManifoldPoint, 2> points{}; // the first point_count are valid
    vec2 local_normal{}; // face A: normal in A's frame; face B: in B's frame; circles: zero
    vec2 local_point{};  // circles: A's centre in A; face A/B: point on the reference face
    Tb2ManifoldType type{};
    int32_t point_count{}; // 0 (no contact), 1 or 2
};

// A manifold in world coordinates.
struct world_manifold_rec {
    vec2 normal{};                // world, from A to B
    std::array<vec2, 2> points{}; // world contact points, the first point_count valid
};

// A clip vertex and its id.
struct Tb2ClipVertex {
    vec2 v{};
    Tb2ContactID id{};
};
using Tb2ClipVertices = std::array<Tb2ClipVertex, 2>;

// A separating axis of the edge-polygon collider.
struct Tb2EPAxis {
    uint8_t type{};  // 0 none, 1 edge A, 2 edge B
    int32_t index{}; // edge or polygon side index
    double separation{};
};

inline constexpr uint8_t e_ep_unknown = 0; // EP axis type: none
inline constexpr uint8_t e_ep_edgeA = 1;   // EP axis type: the edge
inline constexpr uint8_t e_ep_edgeB = 2;   // EP axis type: a polygon side

// The polygon of an edge-polygon collision in the edge's frame.
struct ep_polygon_rec {
    Tb2PolyVertices vertices{};
    Tb2PolyVertices normals{};
    int32_t count{};
};

// State of the edge-polygon collider.
struct ep_collider_rec {
    ep_polygon_rec polygon_b{};
    transform_rec xf{}; // B relative to A
    vec2 centroid_b{};
    vec2 vertex0{}, vertex1{}, vertex2{}, vertex3{}; // the edge and its ghost vertices
    vec2 normal0{}, normal1{}, normal2{};            // side before, edge, side after
    vec2 normal{};                                   // chosen collision normal
    vec2 lower_limit{}, upper_limit{};
    double radius{};
    bool front{};
};

// A collide procedure. With ABfixture true, A and B are fixtures whose shapes are used;
// otherwise they are the shapes themselves. The contact is read only for a chain's child index.
using Tb2ContactEvaluateProc = void (*)(contact_rec* contact, Tb2Manifold& manifold, void* A,
                                        void* B, const transform_rec& xfA, const transform_rec& xfB,
                                        bool ABfixture);

// Circle against circle.
void b2collidecircles(contact_rec* contact, Tb2Manifold& manifold, void* A, void* B,
                      const transform_rec& xfA, const transform_rec& xfB, bool ABfixture);
// Polygon (A) against circle (B).
void b2collidepolygonandcircle(contact_rec* contact, Tb2Manifold& manifold, void* A, void* B,
                               const transform_rec& xfA, const transform_rec& xfB, bool ABfixture);
// Polygon against polygon.
void b2collidepolygons(contact_rec* contact, Tb2Manifold& manifold, void* A, void* B,
                       const transform_rec& xfA, const transform_rec& xfB, bool ABfixture);
// b2collidepolygons as the plain code computes it, one vertex at a time through
// b2findmaxseparation and b2findincidentedge: the same bits, kept as the reference.
void b2collidepolygons_plain(contact_rec* contact, Tb2Manifold& manifold, void* A, void* B,
                             const transform_rec& xfA, const transform_rec& xfB, bool ABfixture);
// Edge (A) against circle (B).
void b2collideedgeandcircle(contact_rec* contact, Tb2Manifold& manifold, void* A, void* B,
                            const transform_rec& xfA, const transform_rec& xfB, bool ABfixture);
// Edge (A) against polygon (B).
void b2collideedgeandpolygon(contact_rec* contact, Tb2Manifold& manifold, void* A, void* B,
                             const transform_rec& xfA, const transform_rec& xfB, bool ABfixture);
// Chain child (A, the contact's child index A) against circle (B).
void b2collidechainandcircle(contact_rec* contact, Tb2Manifold& manifold, void* A, void* B,
                             const transform_rec& xfA, const transform_rec& xfB, bool ABfixture);
// Chain child (A, the contact's child index A) against polygon (B).
void b2collidechainandpolygon(contact_rec* contact, Tb2Manifold& manifold, void* A, void* B,
                              const transform_rec& xfA, const transform_rec& xfB, bool ABfixture);

// Clips a segment to the half-plane dot(normal, x) <= offset; returns the points kept (0 to 2).
int32_t b2clipsegmenttoline(Tb2ClipVertices& vOut, const Tb2ClipVertices& vIn, vec2 normal,
                            double offset, int32_t vertexIndexA);
// The body of b2clipsegmenttoline for vOut and vIn that are different records, inline for the
// polygon manifolds, where the call and the copy of vIn were a third of the clipping work.
inline int32_t clip_segment_to_line(Tb2ClipVertices& vOut, const Tb2ClipVertices& in, vec2 normal,
                                    double offset, int32_t vertexIndexA) {
    using namespace p2d_ops;
    int32_t n = 0;
    const double d0 = dot(normal, in[0].v) - offset;
    const double d1 = dot(normal, in[1].v) - offset;
    if (d0 <= 0.0) vOut[n++] = in[0];
    if (d1 <= 0.0) vOut[n++] = in[1];
    if (d0 * d1 < 0.0 && n < 2) {
        const double interp = d0 / (d0 - d1);
        vOut[n].v = in[0].v + interp * (in[1].v - in[0].v);
        vOut[n].id.cf = Tb2ContactFeature{static_cast<uint8_t>(vertexIndexA), in[0].id.cf.indexB,
                                          e_feature_vertex, e_feature_face};
        ++n;
    }
    return n;
}

// A clip point held in values: its world position and its id key.
struct clip_point {
    vec2 v;
    uint32_t key;
};

// clip_segment_to_line when only a result of two points is used (p0, p1 in and out; the
// polygon manifolds, in values so that the points stay in registers): false when fewer than
// two remain, the points then unspecified. Two remain when both ends are inside, or when
// exactly one is and the segment crosses the line (d0 * d1 < 0: both nonzero, of opposite
// signs); the kept end comes first, the crossing second, as in the array form.
inline bool clip_keeping_two(clip_point& p0, clip_point& p1, vec2 normal, double offset,
                             int32_t vertexIndexA) {
    using namespace p2d_ops;
    const double d0 = dot(normal, p0.v) - offset;
    const double d1 = dot(normal, p1.v) - offset;
    const bool keep0 = d0 <= 0.0;
    if (keep0 && d1 <= 0.0) return true;
    if (!(d0 * d1 < 0.0)) return false;
    const double interp = d0 / (d0 - d1);
    const vec2 cut = p0.v + interp * (p1.v - p0.v);
    // (vertexIndexA, indexB of the first end, vertex, face) as a key
    const uint32_t cut_key = (uint32_t(uint8_t(vertexIndexA)) | (p0.key & 0xFF00u)) |
                             uint32_t{e_feature_vertex} << 16 | uint32_t{e_feature_face} << 24;
    if (!keep0) p0 = p1;
    p1 = clip_point{cut, cut_key};
    return true;
}

// Separation of poly2 from side edge1 of poly1.
double b2edgeseparation(const polygon_shape_rec* poly1, const transform_rec& xf1, int32_t edge1,
                        const polygon_shape_rec* poly2, const transform_rec& xf2);
// The side of poly1 of greatest separation from poly2 (hill-climbing); returns the separation.
double b2findmaxseparation(int32_t& edgeIndex, const polygon_shape_rec* poly1,
                           const transform_rec& xf1, const polygon_shape_rec* poly2,
                           const transform_rec& xf2);
// The side of poly2 most anti-parallel to side edge1 of poly1, as two clip vertices in world.
void b2findincidentedge(Tb2ClipVertices& c, const polygon_shape_rec* poly1,
                        const transform_rec& xf1, int32_t edge1, const polygon_shape_rec* poly2,
                        const transform_rec& xf2);

// Edge-polygon collision through the collider record.
void epc_collide(ep_collider_rec& collider, Tb2Manifold& manifold, const edge_shape_rec* edge,
                 const polygon_shape_rec* polygon, const transform_rec& xfA,
                 const transform_rec& xfB);
// The edge's own separating axis.
Tb2EPAxis epc_compute_edge_separation(const ep_collider_rec& collider);
// The best separating axis among the polygon's sides.
Tb2EPAxis epc_compute_polygon_separation(const ep_collider_rec& collider);

// World normal and points of a manifold; nothing happens when it has no points.
void initialize(world_manifold_rec& wm, const Tb2Manifold& manifold, const transform_rec& xfA,
                double radiusA, const transform_rec& xfB, double radiusB);

// The shape behind a collide argument: the fixture's shape when ABfixture, else p itself.
pshape_rec collide_shape_of(void* p, bool ABfixture);
