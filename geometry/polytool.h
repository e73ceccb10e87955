// Cuts simple polygon outlines into convex pieces of bounded vertex count: ear-clipping
// triangulation of a clockwise outline, then a greedy merge of neighbouring triangles.
// All outline arithmetic is single precision; points are compared for exact equality, which
// is how triangles cut from one outline find their shared edges. Every triangle and piece
// produced is counter-clockwise (positive poly_getarea, y axis up).
#pragma once

#include "base/maths.h"
#include "geometry/geoms.h"

#include <cstdint>

// Cuts outline (either orientation) into convex pieces of at most maxv points, written to the
// front of pieces. Returns the piece count: 0 for fewer than 3 points or when every triangle
// was degenerate, -1 when triangulation failed (pieces untouched). The outline is unchanged.
// Pieces may have zero area (three collinear points in a row), and triangulation is quadratic
// in the point count; the scene builder drops such pieces and refuses oversized outlines.
int32_t decomposeconvex(const aomvec2& outline, apolygon_rec& pieces, int32_t maxv);

// Ear-clips a clockwise outline into n - 2 triangles written to the front of triangles
// (lengthened if needed, never shrunk). Returns the count, or 0 on failure (fewer than 3
// points, or no ear left); triangles is untouched on failure.
int32_t triangulatepolygon(const aomvec2& outline, apolygon_rec& triangles);

// Greedily merges the first count triangles into convex pieces of at most maxv points.
// Degenerate triangles (two equal points) are dropped. pieces gets a length that is a
// multiple of 5; only the returned number of entries is meaningful.
int32_t polygonizetriangles(const apolygon_rec& triangles, int32_t count, apolygon_rec& pieces,
                            int32_t maxv);

// True when vertex i of a clockwise outline can be clipped as an ear.
bool isear(int32_t i, const aomvec2& outline);

// Sets triangle to the three points in counter-clockwise order (a degenerate triangle takes
// the order 1, 3, 2).
void setpoints(aomvec2& triangle, float x1, float y1, float x2, float y2, float x3, float y3);

// True when (x, y) lies strictly inside the triangle; points on an edge and every point of a
// triangle of area below about 0.0158 are outside.
bool isinside(const aomvec2& triangle, float x, float y);

// result = outline with the triangle glued onto a shared edge (n + 1 points), or empty when
// fewer than two triangle points occur in the outline.
void poly_add(aomvec2& result, const aomvec2& outline, const aomvec2& triangle);

// True when every turn has the same sign; a collinear point counts as a non-left turn.
bool poly_isconvex(const aomvec2& outline);

// Signed area, positive for counter-clockwise order.
float poly_getarea(const aomvec2& outline);

// poly_getarea(outline) > 0.
bool poly_isccw(const aomvec2& outline);

// dest becomes an independent copy of source.
void poly_copy(aomvec2& dest, const aomvec2& source);
