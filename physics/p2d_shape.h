// Collision shapes: circles, convex polygons of at most 8 vertices, edges (one segment with
// optional ghost neighbours) and chains (polylines whose children are edges). Every shape
// begins with the common header shape_rec, which carries the kind and the seven shape
// operations, copied from one static table per kind at creation, so callers dispatch through
// the header without looking at the kind. Shapes are allocated by their kind's create or clone
// and released with shape_free.
#pragma once

#include "physics/p2d_math.h"
#include "physics/p2d_rec.h"

#include <array>
#include <cstdint>
#include <vector>

// Kind of a shape; decides which kind record follows the header.
enum Tb2ShapeType : uint8_t {
    e_circleShape = 0,
    e_edgeShape = 1,
    e_polygonShape = 2,
    e_chainShape = 3,
};

using Tb2PolyVertices = std::array<vec2, 8>; // fixed vertex array of a polygon

// A new shape of the same kind and geometry.
using shape_clone_fnc = pshape_rec (*)(pshape_rec s);
// Number of children (broad-phase proxies).
using shape_getchildcount_fnc = int32_t (*)(pshape_rec s);
// Whether the world point p lies inside.
using shape_testpoint_fnc = bool (*)(pshape_rec s, const transform_rec& xf, const vec2& p);
// First hit of a segment; false (output untouched) on a miss.
using shape_raycast_fnc = bool (*)(pshape_rec s, Tb2RayCastOutput& output,
                                   const Tb2RayCastInput& input, const transform_rec& transform,
                                   int32_t child_index);
// World bounding box of one child.
using shape_computeaabb_fnc = void (*)(pshape_rec s, Tb2AABB& aabb, const transform_rec& xf,
                                       int32_t child_index);
// Mass data at the given density.
using shape_computemass_fnc = void (*)(pshape_rec s, Tb2MassData& mass_data, double density);
// Area below the plane dot(normal, x) = offset, and its centroid in c.
using shape_computesubmergedarea_fnc = double (*)(pshape_rec s, const vec2& normal, double offset,
                                                  const transform_rec& xf, vec2& c);

// One kind's operations, in slot order; each kind keeps one static instance.
struct shape_ops_rec {
    shape_clone_fnc clone{};
    shape_getchildcount_fnc getchildcount{};
    shape_testpoint_fnc testpoint{};
    shape_raycast_fnc raycast{};
    shape_computeaabb_fnc computeaabb{};
    shape_computemass_fnc computemass{};
    shape_computesubmergedarea_fnc computesubmergedarea{};
};

// Common header of every shape kind.
struct shape_rec {
    Tb2ShapeType shape_type{}; // the kind record that follows
    pfixture_rec fixture{};    // owning fixture; none while in a fixture definition
    bool destroying{};       // set when shape_destroy starts, so the fixture does not free it again
    Tb2MassData unit_mass{}; // mass data at density 1 from the last computemass (circles, polygons)
    double radius{};         // skin radius, metres: circle radius; 0.01 for polygons and edges
    shape_clone_fnc clone{};
    shape_getchildcount_fnc getchildcount{};
    shape_testpoint_fnc testpoint{};
    shape_raycast_fnc raycast{};
    shape_computeaabb_fnc computeaabb{};
    shape_computemass_fnc computemass{};
    shape_computesubmergedarea_fnc computesubmergedarea{};
};

// A circle of the header's radius.
struct circle_shape_rec : shape_rec {
    vec2 position{}; // centre in body coordinates
};

// A convex polygon, counter-clockwise after polyshape_setvertices or polyshape_setasbox.
// A polygon's vertices and normals split into x and y arrays, for the two-lane arithmetic of
// the polygon manifolds (p2d_collide_lanes.h). A polygon of at most 4 vertices has 4 entries
// per array, one after the other (vertex x, vertex y, normal x, normal y: two cache lines); a
// larger one 8. The entries after count repeat entry 0, so that the lanes run on full pairs.
struct polygon_split_rec {
    alignas(16) std::array<double, 32> lanes{};
};

// The fields the manifolds read (centroid, count, split) lie together from a cache-line start,
// so that with the header's radius a box's manifold reads four lines of its record.
struct polygon_shape_rec : shape_rec {
    alignas(64) vec2 centroid{};
    int32_t count{}; // vertices in use, 0 to 8
    // Set by polyshape_split when the polygon is polyshape_setasbox's kind: vertices (-hx, -hy),
    // (hx, -hy), (hx, hy), (-hx, hy) with 2^-50 <= |hx|, |hy| <= 2^500, normals (0, -1), (1, 0),
    // (0, 1), (-1, 0), centroid at the origin (the manifolds then take the normals' products and
    // the sides' unit vectors as known).
    bool box{};
    // The vertices and normals again, split; polyshape_setasbox, polyshape_setvertices and
    // polyshape_clone keep it (change vertices only through them, or call polyshape_split).
    polygon_split_rec split{};
    Tb2PolyVertices vertices{}; // body coordinates; the first count are in use
    Tb2PolyVertices normals{};  // normals[i]: outward unit normal of side i -> i + 1 (or zero)
};

// A segment with optional neighbouring ghost vertices.
struct edge_shape_rec : shape_rec {
    vec2 vertex1{}; // segment start
    vec2 vertex2{}; // segment end
    vec2 vertex0{}; // ghost vertex before vertex1 (valid when has_vertex0)
    vec2 vertex3{}; // ghost vertex after vertex2 (valid when has_vertex3)
    bool has_vertex0{};
    bool has_vertex3{};
};

// A polyline; child i is the segment vertices[i] -> vertices[i + 1], 0 <= i <= count - 2.
struct chain_shape_rec : shape_rec {
    std::vector<vec2> vertices{}; // the polyline points, owned
    int32_t count{};              // number of points, equal to vertices.size()
    vec2 prev_vertex{};           // ghost vertex before the first point
    vec2 next_vertex{};           // ghost vertex after the last point
    bool has_prev_vertex{};
    bool has_next_vertex{};
};

// A zero-filled circle with the circle operations; radius 0, position (0, 0).
circle_shape_rec* circle_create();
// A zero-filled polygon with the polygon operations; radius 0.01, count 0.
polygon_shape_rec* polyshape_create();
// A zero-filled edge with the edge operations; radius 0.01, no ghost vertices.
edge_shape_rec* edge_create();
// Releases a shape of any kind allocated by a create or clone operation; none is ignored.
void shape_free(pshape_rec s);

// Refreshes s->split and s->box from the vertices, normals and centroid.
void polyshape_split(polygon_shape_rec* s);
// Makes s a box of half-widths hx, hy centred on the body origin.
void polyshape_setasbox(polygon_shape_rec* s, double hx, double hy);
// Makes s the convex hull of the first min(count, 8) points; fewer than 3 points give a 2x2 box.
void polyshape_setvertices(polygon_shape_rec* s, const vec2* vertices, int32_t count);
// Area centroid of a polygon; the area is never taken below eps.
vec2 computecentroid(const Tb2PolyVertices& vs, int32_t count);
// Writes child index of a chain into an edge (geometry fields only).
void chain_getchildedge(const chain_shape_rec* chain, edge_shape_rec* edge, int32_t index);

// Circle operations.
pshape_rec circle_clone(pshape_rec s);
int32_t circle_getchildcount(pshape_rec s);
bool circle_testpoint(pshape_rec s, const transform_rec& xf, const vec2& p);
bool circle_raycast(pshape_rec s, Tb2RayCastOutput& output, const Tb2RayCastInput& input,
                    const transform_rec& transform, int32_t child_index);
void circle_computeaabb(pshape_rec s, Tb2AABB& aabb, const transform_rec& xf, int32_t child_index);
void circle_computemass(pshape_rec s, Tb2MassData& mass_data, double density);
double circle_computesubmergedarea(pshape_rec s, const vec2& normal, double offset,
                                   const transform_rec& xf, vec2& c);

// Polygon operations.
pshape_rec polyshape_clone(pshape_rec s);
int32_t polyshape_getchildcount(pshape_rec s);
bool polyshape_testpoint(pshape_rec s, const transform_rec& xf, const vec2& p);
bool polyshape_raycast(pshape_rec s, Tb2RayCastOutput& output, const Tb2RayCastInput& input,
                       const transform_rec& transform, int32_t child_index);
void polyshape_computeaabb(pshape_rec s, Tb2AABB& aabb, const transform_rec& xf,
                           int32_t child_index);
void polyshape_computemass(pshape_rec s, Tb2MassData& mass_data, double density);
double polyshape_computesubmergedarea(pshape_rec s, const vec2& normal, double offset,
                                      const transform_rec& xf, vec2& c);

// Edge operations.
pshape_rec edge_clone(pshape_rec s);
int32_t edge_getchildcount(pshape_rec s);
bool edge_testpoint(pshape_rec s, const transform_rec& xf, const vec2& p);
bool edge_raycast(pshape_rec s, Tb2RayCastOutput& output, const Tb2RayCastInput& input,
                  const transform_rec& transform, int32_t child_index);
void edge_computeaabb(pshape_rec s, Tb2AABB& aabb, const transform_rec& xf, int32_t child_index);
void edge_computemass(pshape_rec s, Tb2MassData& mass_data, double density);
double edge_computesubmergedarea(pshape_rec s, const vec2& normal, double offset,
                                 const transform_rec& xf, vec2& c);

// Copies a kind's operation table into a shape header.
void shape_install_ops(shape_rec& s, const shape_ops_rec& ops);
