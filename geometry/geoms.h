// Growable array of outlines returned by the polygon tools, segment intersection in double
// precision (used for line clipping) and in-place outline reversal.
#pragma once

#include "base/maths.h"

#include <vector>

// Growable array of outlines: each entry one triangle or one convex piece.
using apolygon_rec = std::vector<aomvec2>;

// Intersection of segments p1-p2 and p3-p4. On true, at holds the crossing point (or the
// midpoint of p1-p2 when both segments lie on one line); on false, at is (0, 0). A crossing
// exactly at p1 or p3 is not reported, one exactly at p2 or p4 is.
bool linexline(vec2 p1, vec2 p2, vec2 p3, vec2 p4, vec2& at);

// Reverses the point order of an outline in place.
void reverse_poly(aomvec2& outline);
