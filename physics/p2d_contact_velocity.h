// One velocity iteration of contact constraints: friction at each point, then the normal
// impulses (the two-point block solver for two points). A pair of constraints on four
// different bodies can be solved side by side, each in its own lane of packed arithmetic;
// every lane does exactly the operations of the single solve, so the results are the same.
#pragma once

#include "physics/p2d_contact_solver.h"

// One velocity iteration of one constraint.
void solve_velocity_constraint(velocity_constraint& vc, Tb2Velocity* velocities);
// Copies two constraints with the same point count on four different bodies into a pair.
void load_velocity_pair(velocity_pair& pair, velocity_constraint& first,
                        velocity_constraint& second);
// One velocity iteration of a pair: the same bytes as solving first, then second. The new
// impulses are in the pair and in both constraints afterwards.
void solve_velocity_pair(velocity_pair& pair, Tb2Velocity* velocities);

// A constraint's impulse (px, py) applied at point p to the velocities of its two bodies,
// read once and written back once. Used by the warm start and the single solve.
struct constraint_velocities {
    const velocity_constraint& vc;
    Tb2Velocity& vel_a;
    Tb2Velocity& vel_b;
    double vax, vay, wa;
    double vbx, vby, wb;

    constraint_velocities(const velocity_constraint& c, Tb2Velocity& a, Tb2Velocity& b)
        : vc(c), vel_a(a), vel_b(b), vax(a.v.x), vay(a.v.y), wa(a.w), vbx(b.v.x), vby(b.v.y),
          wb(b.w) {}
    void store() {
        vel_a.v.x = vax;
        vel_a.v.y = vay;
        vel_a.w = wa;
        vel_b.v.x = vbx;
        vel_b.v.y = vby;
        vel_b.w = wb;
    }
    // Velocity of B relative to A at the contact point: vB + wB x rB - vA - wA x rA.
    void relative(const velocity_constraint_point& p, double& dvx, double& dvy) const {
        dvx = vbx - wb * p.r_b.y - vax + wa * p.r_a.y;
        dvy = vby + wb * p.r_b.x - vay - wa * p.r_a.x;
    }
    // Applies the impulse (px, py) at the point's offsets.
    void apply(const velocity_constraint_point& p, double px, double py) {
        vax -= vc.inv_mass_a * px;
        vay -= vc.inv_mass_a * py;
        wa -= vc.inv_i_a * (p.r_a.x * py - p.r_a.y * px);
        vbx += vc.inv_mass_b * px;
        vby += vc.inv_mass_b * py;
        wb += vc.inv_i_b * (p.r_b.x * py - p.r_b.y * px);
    }
};
