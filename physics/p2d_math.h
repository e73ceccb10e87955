// Rotations, rigid transforms, motion sweeps and small matrix solves of the physics engine.
// Everything is double precision, pure or updating a record the caller passes; nothing
// allocates. The formula forms (operand order, blend forms) are fixed so that results are
// bit-reproducible.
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

// Sets q from an angle (radians); sine and cosine computed in extended precision.
void setangle(rot_rec& q, double angle);
// v rotated by q.
vec2 b2mul(const rot_rec& q, vec2 v);
// v rotated by the inverse of q.
vec2 b2mult(const rot_rec& q, vec2 v);
// The rotation q^T * r.
rot_rec b2mult(const rot_rec& q, const rot_rec& r);
// A body point to world.
vec2 b2mul(const transform_rec& xf, vec2 v);
// A world point to body.
vec2 b2mult(const transform_rec& xf, vec2 v);
// The transform of B relative to A.
transform_rec b2mult(const transform_rec& xfA, const transform_rec& xfB);

// (s*v.y, -s*v.x).
vec2 b2cross(vec2 v, double s);
// (-s*v.y, s*v.x).
vec2 b2cross(double s, vec2 v);
// Component-wise maximum.
vec2 b2max(vec2 a, vec2 b);
// Component-wise minimum.
vec2 b2min(vec2 a, vec2 b);
// Midpoint of a and b.
vec2 b2middlepoint(vec2 a, vec2 b);

// Inverse of m in place; a singular matrix (determinant exactly 0) becomes zero.
void invert(mat2& m);
// Inverse of m; zero for a singular matrix.
mat2 getinverse(mat2 m);
// m times v.
vec2 b2mul(const mat2& m, vec2 v);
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
