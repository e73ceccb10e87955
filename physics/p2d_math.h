// Rotations, rigid transforms, motion sweeps and small matrix solves of the physics engine.
// Everything is double precision, pure or updating a record the caller passes (gettransform
// also fills the module's rotation memo, which never changes a result); nothing allocates.
// The formula forms (operand order, blend forms) are fixed so that results are
// bit-reproducible. The small helpers are inline so that the inner loops can use them freely.
#pragma once

#include "base/maths.h"

// A rotation held as its sine and cosine (sine first).
struct rot_rec {
    double s{};
    double c{};
};

// A rigid transform: rotate by q, then translate by p.
struct transform_rec {
    vec2 p{};
    rot_rec q{};
};

// A body's motion over one step.
struct sweep_rec {
    vec2 local_center{}; // centre of mass in body coordinates
    vec2 c0{};           // world centre of mass at fraction alpha0 of the step
    vec2 c{};            // world centre of mass at the end of the step
    double a0{};         // angle (radians) at fraction alpha0
    double a{};          // angle (radians) at the end of the step
    double alpha0{};     // fraction of the step (0 to 1) at which c0 and a0 hold
};

// 3x3 matrix by columns.
struct mat {
    vec col1{};
    vec col2{};
    vec col3{};
};

// Sets q from an angle (radians): the bits of sine and cosine computed in extended precision
// and rounded to double (evaluated through exact_rotation).
void setangle(rot_rec& q, double angle);
// v rotated by q.
inline vec2 b2mul(const rot_rec& q, vec2 v) {
    return vec2{q.c * v.x - q.s * v.y, q.s * v.x + q.c * v.y};
}
// v rotated by the inverse of q.
inline vec2 b2mult(const rot_rec& q, vec2 v) {
    return vec2{q.c * v.x + q.s * v.y, -q.s * v.x + q.c * v.y};
}
// The rotation q^T * r.
inline rot_rec b2mult(const rot_rec& q, const rot_rec& r) {
    return rot_rec{q.c * r.s - q.s * r.c, q.c * r.c + q.s * r.s};
}
// A body point to world.
inline vec2 b2mul(const transform_rec& xf, vec2 v) {
    const vec2 r = b2mul(xf.q, v);
    return vec2{r.x + xf.p.x, r.y + xf.p.y};
}
// A world point to body.
inline vec2 b2mult(const transform_rec& xf, vec2 v) {
    return b2mult(xf.q, vec2{v.x - xf.p.x, v.y - xf.p.y});
}
// The transform of B relative to A.
inline transform_rec b2mult(const transform_rec& xfA, const transform_rec& xfB) {
    transform_rec r{};
    r.q = b2mult(xfA.q, xfB.q);
    r.p = b2mult(xfA.q, vec2{xfB.p.x - xfA.p.x, xfB.p.y - xfA.p.y});
    return r;
}

// (s*v.y, -s*v.x).
inline vec2 b2cross(vec2 v, double s) { return vec2{s * v.y, -s * v.x}; }
// (-s*v.y, s*v.x).
inline vec2 b2cross(double s, vec2 v) { return vec2{-s * v.y, s * v.x}; }
// Component-wise maximum.
inline vec2 b2max(vec2 a, vec2 b) { return vec2{max2(a.x, b.x), max2(a.y, b.y)}; }
// Component-wise minimum.
inline vec2 b2min(vec2 a, vec2 b) { return vec2{min2(a.x, b.x), min2(a.y, b.y)}; }
// Midpoint of a and b.
inline vec2 b2middlepoint(vec2 a, vec2 b) { return vec2{(a.x + b.x) * 0.5, (a.y + b.y) * 0.5}; }

// Inverse of m in place; a singular matrix (determinant exactly 0) becomes zero. Inline:
// the contact setup inverts a block per two-point constraint.
inline void invert(mat2& m) {
    const double a = m.col1.x, b = m.col2.x, c = m.col1.y, d = m.col2.y;
    const double det = a * d - b * c;
    const double f = det != 0.0 ? 1.0 / det : 0.0;
    m.col1 = vec2{f * d, -f * c};
    m.col2 = vec2{-f * b, f * a};
}
// Inverse of m; zero for a singular matrix.
inline mat2 getinverse(mat2 m) {
    invert(m);
    return m;
}
// m times v.
inline vec2 b2mul(const mat2& m, vec2 v) {
    return vec2{m.col1.x * v.x + m.col2.x * v.y, m.col1.y * v.x + m.col2.y * v.y};
}
// Solves m*x = b by Cramer's rule; zero for a singular matrix.
vec2 solve(const mat2& m, vec2 b);
// Solves the 3x3 system m*x = b; zero for a singular matrix.
vec solve33(const mat& m, vec b);
// Solves the upper-left 2x2 block of m for b; zero for a singular block.
vec2 solve22(const mat& m, vec2 b);

// The body transform at fraction beta of the sweep interval (places the body origin).
void gettransform(const sweep_rec& sweep, transform_rec& xf, double beta);
// Moves the start of the sweep forward to fraction alpha (alpha0 must not be 1).
void advance(sweep_rec& sweep, double alpha);
// Shifts both angles by a whole number of turns so that a0 lies in [0, 2*pi).
void norm_sweep(sweep_rec& sweep);

// Vector operators for the engine's own source files (bring in with a using-directive).
// They compute exactly the component forms of addv, subv, nmulv and smulv.
namespace p2d_ops {
inline vec2 operator+(vec2 a, vec2 b) { return vec2{a.x + b.x, a.y + b.y}; }
inline vec2 operator-(vec2 a, vec2 b) { return vec2{a.x - b.x, a.y - b.y}; }
inline vec2 operator-(vec2 a) { return vec2{-a.x, -a.y}; }
inline vec2 operator*(double s, vec2 a) { return vec2{s * a.x, s * a.y}; }
inline vec2 operator*(vec2 a, double s) { return vec2{a.x * s, a.y * s}; }
inline vec2& operator+=(vec2& a, vec2 b) { return a = a + b; }
inline vec2& operator-=(vec2& a, vec2 b) { return a = a - b; }
inline vec operator+(vec a, vec b) { return vec{a.x + b.x, a.y + b.y, a.z + b.z}; }
inline vec operator-(vec a) { return vec{-a.x, -a.y, -a.z}; }
inline vec& operator+=(vec& a, vec b) { return a = a + b; }
inline double dot(vec2 a, vec2 b) { return a.x * b.x + a.y * b.y; }
inline double cross(vec2 a, vec2 b) { return a.x * b.y - a.y * b.x; }
} // namespace p2d_ops
