// Polygon-polygon manifolds: hill-climbing search for the side of greatest separation on
// each polygon, a reference face chosen with a relative and absolute tolerance so that it
// does not flip between nearly equal candidates, and the incident side clipped against the
// reference face's side planes.
//
// Two forms compute the same bits. The plain form (b2findmaxseparation, b2findincidentedge,
// b2collidepolygons_plain) works one vertex at a time and transforms a vertex each time it is
// needed. b2collidepolygons, the one the contacts use, splits both polygons once per call
// (p2d_collide_lanes.h): every world vertex is transformed once, and the vertex and normal
// projections run two to a register. The hill climb and its tie rules are one code for both.
#include "physics/p2d_collide.h"

#include "physics/p2d_collide_climb.h"
#include "physics/p2d_collide_lanes.h"
#include "physics/p2d_fixture.h"

#include <cmath>

using namespace p2d_ops;

namespace {
using p2d_climb::climb_to_max_separation;
using p2d_climb::next_index;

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

// edge_separation on split polygons: l1, l2 are poly1 and poly2 split with xf1 and xf2.
[[gnu::always_inline]] inline double split_separation(const polygon_lanes_rec& l1,
                                                      const transform_rec& xf1, int32_t edge1,
                                                      const polygon_lanes_rec& l2,
                                                      const transform_rec& xf2) {
    const vec2 n = b2mul(xf1.q, vec2{l1.nx[edge1], l1.ny[edge1]});
    const vec2 nl = b2mult(xf2.q, n);
    const int32_t index = p2d_lanes::machine::min_dot_index(l2.vx, l2.vy, l2.count, nl);
    const vec2 v1{l1.wx[edge1], l1.wy[edge1]};
    const vec2 v2{l2.wx[index], l2.wy[index]};
    return dot(v2 - v1, n);
}

// b2findmaxseparation on split polygons.
double split_max_separation(int32_t& edgeIndex, const polygon_shape_rec* poly1,
                            const polygon_lanes_rec& l1, const transform_rec& xf1,
                            const polygon_shape_rec* poly2, const polygon_lanes_rec& l2,
                            const transform_rec& xf2) {
    const vec2 d = b2mul(xf2, poly2->centroid) - b2mul(xf1, poly1->centroid);
    const vec2 dl = b2mult(xf1.q, d);
    const int32_t edge = p2d_lanes::machine::max_dot_index(l1.nx, l1.ny, l1.count, dl);
    // Inlined (with split_separation) at each of the climb's four uses: as a call it costs a
    // sixth of its own work.
    const auto separation = [&](int32_t e) __attribute__((always_inline)) {
        return split_separation(l1, xf1, e, l2, xf2);
    };
    return climb_to_max_separation(edgeIndex, l1.count, edge, separation);
}

// The two clip vertices of side i1 of poly2 (world points w1, w2) against side edge1 of poly1.
void set_incident(Tb2ClipVertices& c, int32_t edge1, int32_t i1, int32_t i2, vec2 w1, vec2 w2) {
    const auto e1 = static_cast<uint8_t>(edge1);
    c[0].v = w1;
    c[0].id.cf = Tb2ContactFeature{e1, static_cast<uint8_t>(i1), e_feature_face, e_feature_vertex};
    c[1].v = w2;
    c[1].id.cf = Tb2ContactFeature{e1, static_cast<uint8_t>(i2), e_feature_face, e_feature_vertex};
}

// b2findincidentedge on split polygons (l1, l2: poly1 and poly2 split with xf1 and xf2).
void split_incident_edge(Tb2ClipVertices& c, const polygon_lanes_rec& l1, const transform_rec& xf1,
                         int32_t edge1, const polygon_lanes_rec& l2, const transform_rec& xf2) {
    const vec2 n = b2mult(xf2.q, b2mul(xf1.q, vec2{l1.nx[edge1], l1.ny[edge1]}));
    const int32_t i1 = p2d_lanes::machine::min_dot_index(l2.nx, l2.ny, l2.count, n);
    const int32_t i2 = next_index(i1, l2.count);
    set_incident(c, edge1, i1, i2, vec2{l2.wx[i1], l2.wy[i1]}, vec2{l2.wx[i2], l2.wy[i2]});
}

// The reference face of a manifold: side edge1 of poly1 (flip: poly1 is B) from vertex edge1
// to vertex edge2, r1 to r2 in poly1's frame and w1 to w2 in world.
struct reference_face {
    const transform_rec* xf1{};
    const transform_rec* xf2{};
    int32_t edge1{}, edge2{};
    bool flip{};
    vec2 r1{}, r2{};
    vec2 w1{}, w2{};
};

// The incident side clipped to the reference face's side planes; points deeper than total
// below the face become the manifold.
void clip_to_reference_face(Tb2Manifold& manifold, const reference_face& ref,
                            const Tb2ClipVertices& incident, double total) {
    const int32_t iv1 = ref.edge1;
    const int32_t iv2 = ref.edge2;
    const vec2 r1 = ref.r1;
    const vec2 r2 = ref.r2;
    const vec2 local_tangent = nrvec(r2 - r1);
    const vec2 local_normal = b2cross(local_tangent, 1.0);
    const vec2 plane_point = b2middlepoint(r1, r2);
    const vec2 tangent = b2mul(ref.xf1->q, local_tangent);
    const vec2 normal = b2cross(tangent, 1.0);

    const double front_offset = dot(normal, ref.w1);
    const double side_offset1 = -dot(tangent, ref.w1) + total;
    const double side_offset2 = dot(tangent, ref.w2) + total;

    Tb2ClipVertices clip1{};
    if (clip_segment_to_line(clip1, incident, -tangent, side_offset1, iv1) < 2) return;
    Tb2ClipVertices clip2{};
    if (clip_segment_to_line(clip2, clip1, tangent, side_offset2, iv2) < 2) return;

    manifold.type = ref.flip ? e_manifold_faceB : e_manifold_faceA;
    manifold.local_normal = local_normal;
    manifold.local_point = plane_point;
    int32_t n = 0;
    for (int32_t i = 0; i < 2; ++i) {
        if (dot(normal, clip2[i].v) - front_offset > total) continue;
        Tb2ManifoldPoint& mp = manifold.points[n];
        mp = Tb2ManifoldPoint{};
        mp.local_point = b2mult(*ref.xf2, clip2[i].v);
        mp.id = clip2[i].id;
        if (ref.flip) {
            // Keep keys stable when the reference face changes polygon.
            const Tb2ContactFeature cf = mp.id.cf;
            mp.id.cf = Tb2ContactFeature{cf.indexB, cf.indexA, cf.typeB, cf.typeA};
        }
        ++n;
    }
    manifold.point_count = n;
}

// One point of a face manifold: the clip point in poly2's frame, its key (A and B swapped
// when flip, so that keys stay when the reference face changes polygon), no impulses yet.
inline void set_face_point(Tb2ManifoldPoint& mp, const clip_point& c, const transform_rec& xf2,
                           bool flip) {
    mp.local_point = b2mult(xf2, c.v);
    mp.normal_impulse = 0.0;
    mp.tangent_impulse = 0.0;
    const uint32_t k = c.key;
    mp.id.set_key(flip ? ((k & 0x00FF00FFu) << 8) | ((k >> 8) & 0x00FF00FFu) : k);
}

// clip_to_reference_face with the clip points in values; local_tangent is the reference side's
// nrvec(r2 - r1).
[[gnu::always_inline]] inline void clip_to_face(Tb2Manifold& manifold, const reference_face& ref,
                                                const Tb2ClipVertices& incident, double total,
                                                vec2 local_tangent) {
    const vec2 tangent = b2mul(ref.xf1->q, local_tangent);
    const vec2 normal = b2cross(tangent, 1.0);
    const double side_offset1 = -dot(tangent, ref.w1) + total;
    const double side_offset2 = dot(tangent, ref.w2) + total;

    clip_point c0{incident[0].v, incident[0].id.key()};
    clip_point c1{incident[1].v, incident[1].id.key()};
    if (!clip_keeping_two(c0, c1, -tangent, side_offset1, ref.edge1)) return;
    if (!clip_keeping_two(c0, c1, tangent, side_offset2, ref.edge2)) return;

    const double front_offset = dot(normal, ref.w1);
    manifold.type = ref.flip ? e_manifold_faceB : e_manifold_faceA;
    manifold.local_normal = b2cross(local_tangent, 1.0);
    manifold.local_point = b2middlepoint(ref.r1, ref.r2);
    const bool in0 = !(dot(normal, c0.v) - front_offset > total);
    const bool in1 = !(dot(normal, c1.v) - front_offset > total);
    if (in0) set_face_point(manifold.points[0], c0, *ref.xf2, ref.flip);
    if (in1) set_face_point(manifold.points[in0 ? 1 : 0], c1, *ref.xf2, ref.flip);
    manifold.point_count = int32_t(in0) + int32_t(in1);
}

// The polygons of a collide call; false when one has no vertices (nothing to touch).
bool polygon_pair(const polygon_shape_rec*& polyA, const polygon_shape_rec*& polyB, void* A,
                  void* B, bool ABfixture) {
    // collide_shape_of, inline
    polyA = static_cast<const polygon_shape_rec*>(ABfixture ? static_cast<pfixture_rec>(A)->shape
                                                            : static_cast<pshape_rec>(A));
    polyB = static_cast<const polygon_shape_rec*>(ABfixture ? static_cast<pfixture_rec>(B)->shape
                                                            : static_cast<pshape_rec>(B));
    return polyA->count >= 1 && polyB->count >= 1;
}

// The reference face on side edge1 of the split polygon lanes1 (B's when flip).
[[gnu::always_inline]] inline reference_face split_reference_face(bool flip, int32_t edge1,
                                                                  const polygon_lanes_rec& lanes1,
                                                                  const transform_rec& xfA,
                                                                  const transform_rec& xfB) {
    reference_face ref{};
    ref.xf1 = flip ? &xfB : &xfA;
    ref.xf2 = flip ? &xfA : &xfB;
    ref.edge1 = edge1;
    ref.edge2 = next_index(edge1, lanes1.count);
    ref.flip = flip;
    ref.r1 = vec2{lanes1.vx[ref.edge1], lanes1.vy[ref.edge1]};
    ref.r2 = vec2{lanes1.vx[ref.edge2], lanes1.vy[ref.edge2]};
    ref.w1 = vec2{lanes1.wx[ref.edge1], lanes1.wy[ref.edge1]};
    ref.w2 = vec2{lanes1.wx[ref.edge2], lanes1.wy[ref.edge2]};
    return ref;
}

// b2findmaxseparation from poly1's side table against poly2 (d: poly2's world centroid less
// poly1's): the climb from the side facing poly2, reading the separations from the table.
// (The selection runs over all four entries: the entries past count repeat entry 0, which
// comes first, so the index is the one of the first count.)
double table_max_separation(int32_t& edgeIndex, const polygon_lanes_rec& l1,
                            const transform_rec& xf1, vec2 d, const side_table_rec& t) {
    const vec2 dl = b2mult(xf1.q, d);
    const int32_t edge = p2d_lanes::machine::max_dot_index(l1.nx, l1.ny, 4, dl);
    // (Sides are below count <= 4; the mask only tells the compiler so.)
    return climb_to_max_separation(edgeIndex, l1.count, edge,
                                   [&](int32_t e) { return t.separation[e & 3]; });
}

// The reference face of a manifold from both sides' greatest separations (on A's side unless
// B's is clearly greater), with the other polygon's lanes and the reference side's normal in
// the other polygon's frame (from the side tables).
struct face_choice {
    reference_face ref;
    const polygon_lanes_rec* lanes2;
    vec2 n;
};
[[gnu::always_inline]] inline face_choice
choose_face(double sepA, int32_t edgeA, const polygon_lanes_rec& lanesA,
            const side_table_rec& tableA, const transform_rec& xfA, double sepB, int32_t edgeB,
            const polygon_lanes_rec& lanesB, const side_table_rec& tableB,
            const transform_rec& xfB) {
    const bool flip = sepB > k_relative_tol * sepA + k_absolute_tol;
    const polygon_lanes_rec& lanes1 = flip ? lanesB : lanesA;
    const side_table_rec& table1 = flip ? tableB : tableA;
    face_choice f{split_reference_face(flip, flip ? edgeB : edgeA, lanes1, xfA, xfB),
                  flip ? &lanesA : &lanesB, vec2{}};
    f.n = vec2{table1.nlx[f.ref.edge1], table1.nly[f.ref.edge1]};
    return f;
}

// table_max_separation for a box (its normals' products taken as known, see
// p2d_lanes::plain::box_side_table).
[[gnu::always_inline]] inline double
box_max_separation(int32_t& edgeIndex, const transform_rec& xf1, vec2 d, const side_table_rec& t) {
    const int32_t edge = p2d_lanes::machine::box_normal_index<false>(b2mult(xf1.q, d));
    return p2d_climb::climb_four_sides(edgeIndex, edge, t.separation);
}

// nrvec(d) of a box side d = r2 - r1: one component is +0 (x - x) and the other +-2h with
// 2^-50 <= |h| <= 2^500, whose square's root is |2h| exactly (no overflow, no underflow) and
// at least nrvec's 2^-52, so the unit vector is the zero and the sign of the other (no square
// root, no division).
vec2 box_side_tangent(vec2 d) {
    return vec2{d.x == 0.0 ? d.x : std::copysign(1.0, d.x),
                d.y == 0.0 ? d.y : std::copysign(1.0, d.y)};
}

// Whether both rotations are finite, as the box forms need.
bool finite_turns(const transform_rec& xfA, const transform_rec& xfB) {
    const auto finite = [](double v) { return std::fabs(v) <= b2_max_double; };
    return finite(xfA.q.c) && finite(xfA.q.s) && finite(xfB.q.c) && finite(xfB.q.s);
}

// collide_small_polygons for two boxes: the side tables and the normal searches take the
// products with the axis normals as known, and the centroids are the body origins (values
// equal to the general path's but for the sign of a zero, which only comparisons see).
void collide_boxes(Tb2Manifold& manifold, const polygon_lanes_rec& lanesA, const transform_rec& xfA,
                   const polygon_lanes_rec& lanesB, const transform_rec& xfB, double total) {
    side_table_rec tableA;
    p2d_lanes::machine::box_side_table(tableA, lanesA, xfA, lanesB, xfB);
    int32_t edgeA = 0;
    const double sepA = box_max_separation(edgeA, xfA, xfB.p - xfA.p, tableA);
    if (sepA > total) return;
    side_table_rec tableB;
    p2d_lanes::machine::box_side_table(tableB, lanesB, xfB, lanesA, xfA);
    int32_t edgeB = 0;
    const double sepB = box_max_separation(edgeB, xfB, xfA.p - xfB.p, tableB);
    if (sepB > total) return;

    const face_choice f =
        choose_face(sepA, edgeA, lanesA, tableA, xfA, sepB, edgeB, lanesB, tableB, xfB);
    const reference_face& ref = f.ref;
    const polygon_lanes_rec& lanes2 = *f.lanes2;
    const int32_t i1 = p2d_lanes::machine::box_normal_index<true>(f.n);
    const int32_t i2 = next_index(i1, 4);
    Tb2ClipVertices incident{};
    set_incident(incident, ref.edge1, i1, i2, vec2{lanes2.wx[i1], lanes2.wy[i1]},
                 vec2{lanes2.wx[i2], lanes2.wy[i2]});
    clip_to_face(manifold, ref, incident, total, box_side_tangent(ref.r2 - ref.r1));
}

// b2collidepolygons for two split polygons of at most 4 vertices each: every side of a
// polygon is measured at once (side_table), and the incident search reuses the reference
// side's normal in the other frame from the table.
void collide_small_polygons(Tb2Manifold& manifold, const polygon_shape_rec* polyA,
                            const polygon_lanes_rec& lanesA, const transform_rec& xfA,
                            const polygon_shape_rec* polyB, const polygon_lanes_rec& lanesB,
                            const transform_rec& xfB, double total) {
    const vec2 cA = b2mul(xfA, polyA->centroid);
    const vec2 cB = b2mul(xfB, polyB->centroid);
    side_table_rec tableA;
    p2d_lanes::machine::side_table(tableA, lanesA, xfA, lanesB, xfB);
    int32_t edgeA = 0;
    const double sepA = table_max_separation(edgeA, lanesA, xfA, cB - cA, tableA);
    if (sepA > total) return;
    side_table_rec tableB;
    p2d_lanes::machine::side_table(tableB, lanesB, xfB, lanesA, xfA);
    int32_t edgeB = 0;
    const double sepB = table_max_separation(edgeB, lanesB, xfB, cA - cB, tableB);
    if (sepB > total) return;

    const face_choice f =
        choose_face(sepA, edgeA, lanesA, tableA, xfA, sepB, edgeB, lanesB, tableB, xfB);
    const reference_face& ref = f.ref;
    const polygon_lanes_rec& lanes2 = *f.lanes2;
    // b2findincidentedge: the side of poly2 most anti-parallel to the reference side.
    const int32_t i1 = p2d_lanes::machine::min_dot_index(lanes2.nx, lanes2.ny, 4, f.n);
    const int32_t i2 = next_index(i1, lanes2.count);
    Tb2ClipVertices incident{};
    set_incident(incident, ref.edge1, i1, i2, vec2{lanes2.wx[i1], lanes2.wy[i1]},
                 vec2{lanes2.wx[i2], lanes2.wy[i2]});
    clip_to_face(manifold, ref, incident, total, nrvec(ref.r2 - ref.r1));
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
    return climb_to_max_separation(edgeIndex, count, edge, [&](int32_t e) {
        return edge_separation(poly1, xf1, e, poly2, xf2);
    });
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
    set_incident(c, edge1, i1, i2, b2mul(xf2, poly2->vertices[i1]),
                 b2mul(xf2, poly2->vertices[i2]));
}

void b2collidepolygons_plain(contact_rec*, Tb2Manifold& manifold, void* A, void* B,
                             const transform_rec& xfA, const transform_rec& xfB, bool ABfixture) {
    manifold.point_count = 0;
    const polygon_shape_rec* polyA = nullptr;
    const polygon_shape_rec* polyB = nullptr;
    if (!polygon_pair(polyA, polyB, A, B, ABfixture)) return;
    const double total = polyA->radius + polyB->radius;
    int32_t edgeA = 0;
    const double sepA = b2findmaxseparation(edgeA, polyA, xfA, polyB, xfB);
    if (sepA > total) return;
    int32_t edgeB = 0;
    const double sepB = b2findmaxseparation(edgeB, polyB, xfB, polyA, xfA);
    if (sepB > total) return;

    const bool flip = sepB > k_relative_tol * sepA + k_absolute_tol;
    const polygon_shape_rec* poly1 = flip ? polyB : polyA;
    reference_face ref{};
    ref.xf1 = flip ? &xfB : &xfA;
    ref.xf2 = flip ? &xfA : &xfB;
    ref.edge1 = flip ? edgeB : edgeA;
    ref.edge2 = next_index(ref.edge1, poly1->count);
    ref.flip = flip;
    ref.r1 = poly1->vertices[ref.edge1];
    ref.r2 = poly1->vertices[ref.edge2];
    ref.w1 = b2mul(*ref.xf1, ref.r1);
    ref.w2 = b2mul(*ref.xf1, ref.r2);

    Tb2ClipVertices incident{};
    b2findincidentedge(incident, poly1, *ref.xf1, ref.edge1, flip ? polyA : polyB, *ref.xf2);
    clip_to_reference_face(manifold, ref, incident, total);
}

void b2collidepolygons(contact_rec*, Tb2Manifold& manifold, void* A, void* B,
                       const transform_rec& xfA, const transform_rec& xfB, bool ABfixture) {
    manifold.point_count = 0;
    const polygon_shape_rec* polyA = nullptr;
    const polygon_shape_rec* polyB = nullptr;
    if (!polygon_pair(polyA, polyB, A, B, ABfixture)) return;
    const double total = polyA->radius + polyB->radius;
    polygon_lanes_rec lanesA;
    polygon_lanes_rec lanesB;
    p2d_lanes::machine::fill(lanesA, *polyA, xfA);
    p2d_lanes::machine::fill(lanesB, *polyB, xfB);
    if (polyA->box && polyB->box && finite_turns(xfA, xfB)) {
        collide_boxes(manifold, lanesA, xfA, lanesB, xfB, total);
        return;
    }
    if (lanesA.pairs == 2 && lanesB.pairs == 2) {
        collide_small_polygons(manifold, polyA, lanesA, xfA, polyB, lanesB, xfB, total);
        return;
    }
    int32_t edgeA = 0;
    const double sepA = split_max_separation(edgeA, polyA, lanesA, xfA, polyB, lanesB, xfB);
    if (sepA > total) return;
    int32_t edgeB = 0;
    const double sepB = split_max_separation(edgeB, polyB, lanesB, xfB, polyA, lanesA, xfA);
    if (sepB > total) return;

    const bool flip = sepB > k_relative_tol * sepA + k_absolute_tol;
    const polygon_lanes_rec& lanes1 = flip ? lanesB : lanesA;
    reference_face ref = split_reference_face(flip, flip ? edgeB : edgeA, lanes1, xfA, xfB);
    Tb2ClipVertices incident{};
    split_incident_edge(incident, lanes1, *ref.xf1, ref.edge1, flip ? lanesA : lanesB, *ref.xf2);
    clip_to_face(manifold, ref, incident, total, nrvec(ref.r2 - ref.r1));
}
