// Small vector types passed by value everywhere, named constants, and free functions for
// clamping, comparing, rectangle tests, vector arithmetic and rotation. No state beyond the
// constants; nothing here allocates.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

// Point or direction in double precision.
struct vec2 {
    double x{};
    double y{};
};

// Compact point of a surface outline, single precision.
struct mvec2 {
    float x{};
    float y{};
};

// Three-component vector in double precision.
struct vec {
    double x{};
    double y{};
    double z{};
};

// 2x2 matrix stored by columns.
struct mat2 {
    vec2 col1{};
    vec2 col2{};
};

using aovec2 = std::vector<vec2>;   // growable array of points
using aomvec2 = std::vector<mvec2>; // polygon outline, closed implicitly

inline constexpr double eps = 0.00001;               // general tolerance
inline constexpr double au = 149597870691.0;         // astronomical unit, metres
inline constexpr double parsec = 3.0858e16;          // parsec, metres
inline constexpr vec2 zvec2{0.0, 0.0};               // zero vec2
inline constexpr vec zvec{0.0, 0.0, 0.0};            // zero vec
inline constexpr mat2 zmat2{{0.0, 0.0}, {0.0, 0.0}}; // zero mat2

// lo if lo > x; else x if x <= hi; else hi. A NaN x comes back unchanged.
inline double fclamp(double x, double lo, double hi) {
    if (lo > x) return lo;
    if (x <= hi) return x;
    if (x > hi) return hi;
    return x;
}
// a if a > b, else b (so a tie returns b).
inline double max2(double a, double b) { return a > b ? a : b; }
// a if a < b, else b (so a tie returns b).
inline double min2(double a, double b) { return a < b ? a : b; }
// Integer max; a tie returns b.
inline int32_t max2i(int32_t a, int32_t b) { return a > b ? a : b; }
// Integer min; a tie returns b.
inline int32_t min2i(int32_t a, int32_t b) { return a < b ? a : b; }

// x1 <= x <= x2 and y1 <= y <= y2, all edges inclusive.
inline bool inrect(int32_t x, int32_t y, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    return x1 <= x && x <= x2 && y1 <= y && y <= y2;
}
// x1 <= x <= x1 + w and y1 <= y <= y1 + h, sums in 64 bits; covers w + 1 by h + 1 cells.
inline bool inrects(int32_t x, int32_t y, int32_t x1, int32_t y1, int32_t w, int32_t h) {
    const int64_t x2 = int64_t{x1} + int64_t{w};
    const int64_t y2 = int64_t{y1} + int64_t{h};
    return x1 <= x && int64_t{x} <= x2 && y1 <= y && int64_t{y} <= y2;
}
// Number of decimal places (0 to 3) needed to print x.
uint32_t cntfrac(double x);

// vec2 constructor.
inline vec2 tvec2(double x, double y) { return vec2{x, y}; }
// mvec2 constructor.
inline mvec2 tmvec2(float x, float y) { return mvec2{x, y}; }
// Widens an mvec2 to a vec2.
inline vec2 m2v(mvec2 m) { return vec2{double(m.x), double(m.y)}; }

// Length.
inline double modv(vec2 a) { return std::sqrt(a.x * a.x + a.y * a.y); }
// Squared length.
inline double modvs(vec2 a) { return a.x * a.x + a.y * a.y; }
// Unit vector along a; a vector shorter than double epsilon is returned unchanged. The
// threshold is the extended constant 2.220446049250313e-16L, which lies above the double
// just below 2^-52 and below 2^-52 itself, so for a double length "below it" is exactly
// "below 2^-52", tested in double arithmetic.
inline vec2 nrvec(vec2 a) {
    const double len = modv(a);
    if (std::fabs(len) < 0x1p-52) return a;
    return vec2{a.x / len, a.y / len};
}
// Distance between two points.
inline double vdst(vec2 a, vec2 b) {
    const double dx = a.x - b.x;
    const double dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}
// Squared distance between two points.
inline double vdsts(vec2 a, vec2 b) {
    const double dx = a.x - b.x;
    const double dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// 2D cross product a.x*b.y - a.y*b.x.
inline double vmulv(vec2 a, vec2 b) { return a.x * b.y - a.y * b.x; }
// 2D cross product in single precision.
inline float vmulv(mvec2 a, mvec2 b) { return a.x * b.y - a.y * b.x; }
// 3D cross product.
inline vec vmulv(vec a, vec b) {
    return vec{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// Dot product.
inline double smulv(vec2 a, vec2 b) { return a.x * b.x + a.y * b.y; }
// Dot product.
inline double smulv(vec a, vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// a scaled by s.
inline vec2 nmulv(vec2 a, double s) { return vec2{a.x * s, a.y * s}; }
// a scaled by s.
inline vec nmulv(vec a, double s) { return vec{a.x * s, a.y * s, a.z * s}; }
// a + b.
inline vec2 addv(vec2 a, vec2 b) { return vec2{a.x + b.x, a.y + b.y}; }
// a + b.
inline vec addv(vec a, vec b) { return vec{a.x + b.x, a.y + b.y, a.z + b.z}; }
// a - b.
inline vec2 subv(vec2 a, vec2 b) { return vec2{a.x - b.x, a.y - b.y}; }
// a - b in single precision.
inline mvec2 subv(mvec2 a, mvec2 b) { return mvec2{a.x - b.x, a.y - b.y}; }

// Rotates a counter-clockwise by angle (radians) in place; products formed in extended
// precision. An angle of exactly 0 leaves a untouched.
void vrot(vec2& a, double angle);
// a rotated counter-clockwise by angle (radians); sine and cosine rounded to double first.
// An angle of exactly 0 returns a untouched.
vec2 vrotf(vec2 a, double angle);
