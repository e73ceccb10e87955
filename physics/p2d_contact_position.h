// Position correction of contact constraints: the bodies of a constraint are pushed apart at
// each of its points in turn, by the point's separation. One constraint at a time in the
// plain form, or the two constraints of a pair (on four different bodies) side by side in
// the two lanes of packed arithmetic, with exactly the operations of the plain form.
#pragma once

#include "physics/p2d_contact_solver.h"

// One position iteration of pc with correction factor factor; a body moves only when its
// flag is set. The separation of point j before its correction goes to separations[j].
void solve_position_constraint(const position_constraint& pc, Tb2Position* positions, double factor,
                               bool move_a, bool move_b, double* separations);

// Whether two constraints of a pair can be corrected side by side: the same point count and
// both circle manifolds or both face manifolds.
bool position_pair_matches(const position_constraint& first, const position_constraint& second);

// One position iteration of two matching constraints on four different bodies, every body
// movable: the same bytes as solve_position_constraint on first, then on second.
void solve_position_pair(const position_constraint& first, const position_constraint& second,
                         Tb2Position* positions, double factor, double* separations_first,
                         double* separations_second);

// One position iteration over pairs of constraints (solve_pair: second -1 when alone), every
// body movable: matching constraints of a pair side by side (solve_position_pair), the others
// one after the other. The separations of constraint i go to separations[2i] and [2i + 1].
void solve_position_pairs(const solve_pair* pairs, int32_t pair_count,
                          const position_constraint* constraints, Tb2Position* positions,
                          double factor, double* separations);
