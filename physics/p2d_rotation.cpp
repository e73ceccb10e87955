// Sine and cosine of an angle as setangle gives them (computed in extended precision and
// rounded to double), evaluated in double-double arithmetic: the angle reduced by quarter
// turns, then a table of sines and cosines at 1/64 steps and short series, sine and cosine
// side by side in two vector lanes. The double-double value is accurate to better than 2^-63
// relative; extended precision is within a unit of 2^-63. When the double-double value lies
// farther than 2^-60 relative from the nearest rounding boundary, both round to the same
// double; otherwise, and for angles outside +-2^19, infinities and NaN, the extended-precision
// evaluation is used. About three calls in a hundred fall back.
#include "physics/p2d_rotation.h"

#include <cmath>
#include <cstdint>
#include <cstring>

thread_local std::array<rotation_memo_entry, 1u << rotation_memo_bits> rotation_memo{};

const pass_series_rec pass_series{{-1.0 / 6.0, -1.0 / 6.0},
                                  {1.0 / 120.0, 1.0 / 120.0},
                                  {-1.0 / 5040.0, -1.0 / 5040.0},
                                  {1.0 / 362880.0, 1.0 / 362880.0},
                                  {-0.5, -0.5},
                                  {1.0 / 24.0, 1.0 / 24.0},
                                  {-1.0 / 720.0, -1.0 / 720.0},
                                  {1.0 / 40320.0, 1.0 / 40320.0},
                                  {1.0, 1.0},
                                  {pass_angle_limit, pass_angle_limit},
                                  {INT64_MAX, INT64_MAX},
                                  {INT64_MIN, INT64_MIN},
                                  {0x1p-60, 0x1p-60},
                                  {0x1p-54 - 0x1p-60, 0x1p-54 - 0x1p-60}};

namespace {
// An unevaluated sum hi + lo with |lo| <= ulp(hi) / 2.
struct dd {
    double hi{};
    double lo{};
};

// A double split into two parts that add up to it exactly.
struct halves_rec {
    double head{};
    double tail{};
};

// hi + lo = a + b exactly, for doubles or per lane of a vector (the same operations).
template <class T> void two_sum_parts(T a, T b, T& hi, T& lo) {
    hi = a + b;
    const T bb = hi - a;
    lo = (a - (hi - bb)) + (b - bb);
}

dd two_sum(double a, double b) {
    dd s{};
    two_sum_parts(a, b, s.hi, s.lo);
    return s;
}

dd quick_two_sum(double a, double b) {
    const double s = a + b;
    return dd{s, b - (s - a)};
}

// Exact product by Dekker's splitting (no fused multiply-add).
dd two_prod(double a, double b) {
    constexpr double splitter = 134217729.0; // 2^27 + 1
    const double p = a * b;
    const double ca = splitter * a;
    const double ah = ca - (ca - a);
    const double al = a - ah;
    const double cb = splitter * b;
    const double bh = cb - (cb - b);
    const double bl = b - bh;
    return dd{p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
}

dd dd_add(dd a, dd b) {
    dd s = two_sum(a.hi, b.hi);
    s.lo += a.lo + b.lo;
    return quick_two_sum(s.hi, s.lo);
}

dd dd_mul(dd a, dd b) {
    dd p = two_prod(a.hi, b.hi);
    p.lo += a.hi * b.lo + a.lo * b.hi;
    return quick_two_sum(p.hi, p.lo);
}

dd dd_div(dd a, double b) {
    const double q = a.hi / b;
    const dd p = two_prod(q, b);
    const double r = ((a.hi - p.hi) - p.lo + a.lo) / b;
    return quick_two_sum(q, r);
}

constexpr int table_steps = 64;                     // table points j / 64
constexpr int table_size = 53;                      // j = 0 .. 52 covers [0, pi/4] with margin
constexpr double half_pi_1 = 0x1.921fb544p+0;       // pi/2, first 33 bits
constexpr double half_pi_2 = 0x1.0b4611a6p-34;      // next 33 bits
constexpr double half_pi_3 = 0x1.3198a2e037073p-69; // next 53 bits
constexpr double two_over_pi = 0x1.45f306dc9c883p-1;
constexpr double reduction_limit = 0x1p19; // k * half_pi_1 stays exact

// Sine and cosine of j / 64 to double-double accuracy, by Taylor series.
struct sin_cos_table {
    dd sine[table_size]{};
    dd cosine[table_size]{};
    sin_cos_table() {
        for (int j = 0; j < table_size; ++j) {
            const double x = double(j) / table_steps;
            const dd x2 = two_prod(x, x);
            dd term{x, 0.0};
            dd s{};
            for (int k = 1; k < 40 && term.hi != 0.0; k += 2) {
                s = dd_add(s, term);
                term = dd_div(dd_div(dd_mul(term, x2), double(k + 1)), double(-(k + 2)));
            }
            dd c{};
            term = dd{1.0, 0.0};
            for (int k = 0; k < 40 && term.hi != 0.0; k += 2) {
                c = dd_add(c, term);
                term = dd_div(dd_div(dd_mul(term, x2), double(k + 1)), double(-(k + 2)));
            }
            sine[j] = s;
            cosine[j] = c;
        }
    }
};

typedef rotation_lanes lanes;

// Table point x_j = j / 64 in lanes (sine, cosine): sin(x_j + d) = S + C d + ..., cos(x_j + d)
// = C - S d + ..., so the value is value + slope d + ... with value (S, C) and slope (C, -S).
// The slope's high part is also held as a head of at most 27 bits and the rest, so that
// head * (d rounded to 26 bits) is exact.
struct table_point {
    lanes value{};    // high parts
    lanes value_lo{}; // low parts
    lanes slope{};    // high parts
    lanes slope_lo{}; // low parts
    lanes slope_head{};
    lanes slope_rest{}; // slope - slope_head, exactly
};

// The head of a split: the leading 53 - log2(splitter - 1) bits of a, for doubles or per lane.
template <class T> T split_head(T a, double splitter) {
    const T ca = splitter * a;
    return ca - (ca - a);
}

// A double as head + tail exactly.
halves_rec split(double a, double splitter) {
    const double head = split_head(a, splitter);
    return halves_rec{head, a - head};
}

// sin d - d and cos d - 1 for a table offset d = d_hi + d_lo (|d| <= 1/128), for doubles or
// per lane.
template <class T> void offset_series(T d_hi, T d_lo, T& sin_tail, T& cos_minus_one) {
    const T d2 = d_hi * d_hi;
    sin_tail = d_hi * d2 * (-1.0 / 6.0 + d2 * (1.0 / 120.0 - d2 * (1.0 / 5040.0)));
    cos_minus_one = d2 * (-0.5 + d2 * (1.0 / 24.0 - d2 * (1.0 / 720.0))) - d_hi * d_lo;
}

struct point_table {
    table_point points[table_size]{};
    point_table() {
        const sin_cos_table series{};
        for (int j = 0; j < table_size; ++j) {
            const dd s = series.sine[j], c = series.cosine[j];
            const halves_rec c27 = split(c.hi, 67108865.0); // 2^26 + 1: 27-bit head
            const halves_rec s27 = split(s.hi, 67108865.0);
            points[j] = table_point{lanes{s.hi, c.hi},          lanes{s.lo, c.lo},
                                    lanes{c.hi, -s.hi},         lanes{c.lo, -s.lo},
                                    lanes{c27.head, -s27.head}, lanes{c27.tail, -s27.tail}};
        }
    }
};

const point_table table{};

// The offset d from a table point and what reduced_sin_cos makes of it before the table.
struct table_offset {
    dd d{};
    double sin_tail{};      // sin d - d
    double cos_minus_one{}; // cos d - 1
    halves_rec d26{};       // d.hi as a head of 26 bits and the rest
};

// The table's part of reduced_sin_cos for the point t and the offset o, in lanes (sine,
// cosine): hi, the value rounded, and whether that rounding is certain (rounds_to_hi).
[[gnu::always_inline]] inline bool table_sin_cos(const table_point& t, const table_offset& o,
                                                 lanes& hi) {
    const dd d = o.d;
    const lanes main = t.value + t.slope_head * o.d26.head; // exact product
    const lanes main_lo = t.slope_head * o.d26.head - (main - t.value);
    const lanes small =
        ((t.slope_head * o.d26.tail + t.slope_rest * d.hi) + (t.slope * d.lo + t.slope_lo * d.hi)) +
        t.value_lo;
    const lanes rest = t.value * o.cos_minus_one + (t.slope * o.sin_tail + (main_lo + small));
    hi = main + rest;
    const lanes lo = rest - (hi - main);
    return rounds_to_hi(hi, lo);
}

// sin r and cos r for |r| <= about pi/4 (r = hi + lo), from the table point x_j = j / 64
// nearest |r| and d = |r| - x_j (|d| <= 1/128), in lanes (sine, cosine):
//   value(x_j + d) = value + slope d + [value (cos d - 1) + slope (sin d - d)]
// with value and slope double-double. slope_head * d26 (d26: d rounded to 26 bits) is exact,
// and so is value + slope_head * d26 (|slope d| <= |value| for j >= 1); the other parts of
// slope d, at most 2^-26 of it, and the bracket, at most 2^-14 of the result, are summed in
// double, the larger terms last, and the whole is rounded once. The series stop before d^9 / 9!
// and d^8 / 8! (below 2^-70 of the results); the terms left out (slope_rest d.lo, value_lo
// (cos d - 1)...) are below 2^-80. Altogether the error stays below 2^-63 of the results,
// well inside the margin of rounds_to_hi.
bool reduced_sin_cos(dd r, double& s, double& c) {
    const bool negative = r.hi < 0.0;
    const dd a = negative ? dd{-r.hi, -r.lo} : r;
    const int j = int(a.hi * table_steps + 0.5);
    if (j >= table_size) return false;
    table_offset o{};
    o.d = two_sum(a.hi - double(j) / table_steps, a.lo);
    const dd d = o.d;
    offset_series(d.hi, d.lo, o.sin_tail, o.cos_minus_one);
    if (j == 0) { // sin r = r + tail, cos r = 1 + (cos r - 1)
        const dd sine = quick_two_sum(d.hi, d.lo + o.sin_tail);
        const dd cosine = quick_two_sum(1.0, o.cos_minus_one);
        if (!rounds_to_hi(lanes{sine.hi, cosine.hi}, lanes{sine.lo, cosine.lo})) return false;
        s = negative ? -sine.hi : sine.hi;
        c = cosine.hi;
        return true;
    }
    o.d26 = split(d.hi, 134217729.0); // 2^27 + 1: 26-bit head
    lanes hi{};
    if (!table_sin_cos(table.points[j], o, hi)) return false;
    s = negative ? -hi[0] : hi[0];
    c = hi[1];
    return true;
}

// The angle reduced by k quarter turns; false when the reduced angle is too close to 0 for
// its absolute error.
bool reduce(double angle, dd& r, int& quadrant) {
    if (std::fabs(angle) <= 0.78) {
        r = dd{angle, 0.0};
        quadrant = 0;
        return true;
    }
    const double scaled = angle * two_over_pi;
    const int64_t turns = int64_t(scaled + (scaled >= 0.0 ? 0.5 : -0.5));
    const double k = double(turns);
    if (turns == 0) {
        r = dd{angle, 0.0};
        quadrant = 0;
        return true;
    }
    const double t1 = angle - k * half_pi_1; // exact
    const dd t2 = two_sum(t1, -(k * half_pi_2));
    r = quick_two_sum(t2.hi, t2.lo - k * half_pi_3);
    if (std::fabs(r.hi) < 0x1p-30) return false;
    quadrant = int(turns & 3);
    return true;
}

// The rotation quadrant quarter turns on from (s, c).
inline rot_rec turned_rotation(double s, double c, int quadrant) {
    switch (quadrant) {
    case 0:
        return rot_rec{s, c};
    case 1:
        return rot_rec{c, -s};
    case 2:
        return rot_rec{-s, -c};
    default:
        return rot_rec{-c, s};
    }
}
} // namespace

namespace {
typedef rotation_lane_bits lane_bits;

// Lanes truncated toward zero as int() does (|v| < 2^31): the integers and their values.
struct lane_integers {
    int32_t at[2]{};
    lanes value{};
};

lane_integers truncated_lanes(lanes v) {
    lane_integers t{};
#if defined(__SSE2__)
    const __m128i i = _mm_cvttpd_epi32(__m128d(v));
    t.value = lanes(_mm_cvtepi32_pd(i));
    t.at[0] = _mm_cvtsi128_si32(i);
    t.at[1] = _mm_cvtsi128_si32(_mm_shuffle_epi32(i, 1));
#else
    for (int k = 0; k < 2; ++k) {
        t.at[k] = std::fabs(v[k]) < 0x1p31 ? int32_t(v[k]) : INT32_MIN;
        t.value[k] = double(t.at[k]);
    }
#endif
    return t;
}

// What table_rotation_pair has worked out for both angles, in lanes (x, y), before the table.
struct table_pair_offsets {
    lanes d_hi{}, d_lo{}, sin_tail{}, cos_minus_one{}, d26_head{}, d26_tail{};
    lane_bits flip{}; // the sign bit where the reduced angle is negative
    lane_bits taken{};
    lane_integers j{};
    lane_integers turns{};
};

// What table_rotation_pair made of an angle.
enum table_lane_result {
    lane_not_taken = 0, // not an angle for the table: exact_rotation decides
    lane_served = 1,    // q holds its rotation
    lane_uncertain = 2, // the table's rounding was not certain: exact_rotation_without_fallback
                        // declines it the same way
};

// The table's part of table_rotation_pair for lane n.
[[gnu::always_inline]] inline int table_lane(const table_pair_offsets& p, int n, rot_rec& q) {
    if (p.taken[n] == 0 || p.j.at[n] < 1 || p.j.at[n] >= table_size) return lane_not_taken;
    const table_offset o{dd{p.d_hi[n], p.d_lo[n]}, p.sin_tail[n], p.cos_minus_one[n],
                         halves_rec{p.d26_head[n], p.d26_tail[n]}};
    lanes hi{};
    if (!table_sin_cos(table.points[p.j.at[n]], o, hi)) return lane_uncertain;
    const double s = p.flip[n] != 0 ? -hi[0] : hi[0];
    q = turned_rotation(s, hi[1], p.turns.at[n] & 3);
    return lane_served;
}

// exact_rotation_without_fallback of two angles side by side, in lanes (x, y), for the angles
// it takes to the table (1/64 <= |angle| <= reduction_limit, nearest table point j >= 1):
// reduce and the start of reduced_sin_cos on both angles at once, the same operations on each
// (so the same bits), then table_sin_cos and the quarter turns per angle: a table_lane_result
// per angle in result[k].
void table_rotation_pair(lanes angle, rot_rec q[2], int result[2]) {
    const lane_bits sign{INT64_MIN, INT64_MIN};
    const lanes size = lanes(lane_bits(angle) & ~sign);
    const lane_bits in_range = (size >= 1.0 / table_steps) & (size <= reduction_limit);
    // reduce (an angle below 0.78 takes no turn here either: its quotient stays below 1/2)
    const lanes scaled = angle * two_over_pi;
    const lanes half = lanes((lane_bits(lanes{0.5, 0.5}) & (scaled >= 0.0)) |
                             (lane_bits(lanes{-0.5, -0.5}) & ~(scaled >= 0.0)));
    table_pair_offsets p{};
    p.turns = truncated_lanes(scaled + half);
    const lanes k = p.turns.value;
    const lanes t1 = angle - k * half_pi_1; // exact
    lanes t2_hi{}, t2_lo{};
    two_sum_parts(t1, -(k * half_pi_2), t2_hi, t2_lo);
    const lanes r_tail = t2_lo - k * half_pi_3;
    const lanes r_hi = t2_hi + r_tail; // quick_two_sum
    const lanes r_lo = r_tail - (r_hi - t2_hi);
    const lane_bits reduced = ~(lanes(lane_bits(r_hi) & ~sign) < 0x1p-30);
    // reduced_sin_cos up to the table
    p.flip = (r_hi < 0.0) & sign;
    const lanes a_hi = lanes(lane_bits(r_hi) ^ p.flip);
    const lanes a_lo = lanes(lane_bits(r_lo) ^ p.flip);
    p.j = truncated_lanes(a_hi * table_steps + 0.5);
    two_sum_parts(a_hi - p.j.value / table_steps, a_lo, p.d_hi, p.d_lo);
    offset_series(p.d_hi, p.d_lo, p.sin_tail, p.cos_minus_one);
    p.d26_head = split_head(p.d_hi, 134217729.0); // 2^27 + 1: 26-bit head
    p.d26_tail = p.d_hi - p.d26_head;
    p.taken = in_range & reduced;
    result[0] = table_lane(p, 0, q[0]);
    result[1] = table_lane(p, 1, q[1]);
}

// -1/6 in double-double.
const dd minus_sixth = dd_div(dd{-1.0, 0.0}, 6.0);

// Whether hi + lo certainly rounds to hi with the value known to within margin of its size
// (as rounds_to_hi, with another margin).
bool rounds_to_hi_within(double hi, double lo, double margin) {
    const double m = std::copysign(std::fabs(hi) * margin, lo);
    return hi + (lo + m) == hi;
}

// sin x and cos x for 2^-30 <= |x| < pass_angle_limit to within 2^-76 of their size:
//   sin x = x - x^3 / 6 + x^5 r(x^2),  cos x = 1 - x^2 / 2 + x^4 w(x^2)
// with x^2, x^3 and x^3 / 6 in double-double (Dekker's products, exact to 2^-104), and the
// rest, at most 2^-26.9 (sine) and 2^-24.6 (cosine) of the result, in double with a few
// roundings of 2^-53 of it; the series stop before x^13 / 13! and x^12 / 12! (below 2^-92
// and 2^-88). The sums are double-double, normalised, so each result is hi + lo with
// |lo| <= ulp(hi) / 2.
void accurate_sin_cos(double x, dd& s, dd& c) {
    const dd x2 = two_prod(x, x);
    dd x3 = two_prod(x, x2.hi);
    x3 = quick_two_sum(x3.hi, x3.lo + x * x2.lo);
    const double u = x2.hi;
    const double r =
        1.0 / 120.0 + u * (-1.0 / 5040.0 + u * (1.0 / 362880.0 + u * (-1.0 / 39916800.0)));
    const double w = 1.0 / 24.0 + u * (-1.0 / 720.0 + u * (1.0 / 40320.0 + u * (-1.0 / 3628800.0)));
    s = dd_add(dd_add(dd{x, 0.0}, dd_mul(x3, minus_sixth)), dd{(x3.hi * u) * r, 0.0});
    c = dd_add(dd_add(dd{1.0, 0.0}, dd{-0.5 * x2.hi, -0.5 * x2.lo}), dd{(u * u) * w, 0.0});
}

// The extended-precision evaluation itself, as setangle does it (setangle may in turn rely
// on these functions, so it is not called here).
double extended_sine(double angle) { return static_cast<double>(std::sin((long double)angle)); }
double extended_cosine(double angle) { return static_cast<double>(std::cos((long double)angle)); }
} // namespace

int accurate_small_rotation(double angle, rot_rec& q) {
    if (!(std::fabs(angle) >= accurate_angle_floor && std::fabs(angle) < pass_angle_limit))
        return 0;
    dd s{}, c{};
    accurate_sin_cos(angle, s, c);
    q = rot_rec{s.hi, c.hi};
    // sin and cos in extended precision are within 2^-63 of their size: 2^-62 covers that
    // and the 2^-76 of the evaluation.
    return (rounds_to_hi_within(s.hi, s.lo, 0x1p-62) ? accurate_sine : 0) |
           (rounds_to_hi_within(c.hi, c.lo, 0x1p-62) ? accurate_cosine : 0);
}

rot_rec declined_rotation(double angle) {
    rot_rec q{};
    const int certain = accurate_small_rotation(angle, q);
    if (certain == 0 &&
        !(std::fabs(angle) >= accurate_angle_floor && std::fabs(angle) < pass_angle_limit))
        return exact_rotation(angle);
    if (!(certain & accurate_sine)) q.s = extended_sine(angle);
    if (!(certain & accurate_cosine)) q.c = extended_cosine(angle);
    return q;
}

bool exact_rotation_without_fallback(double angle, rot_rec& q) {
    if (angle == 0.0) {
        q = rot_rec{angle, 1.0};
        return true;
    }
    if (std::fabs(angle) < 1.0 / table_steps) return small_angle_sin_cos(angle, q);
    if (!(std::fabs(angle) <= reduction_limit)) return false;
    dd r{};
    int quadrant = 0;
    if (!reduce(angle, r, quadrant)) return false;
    double s = 0.0, c = 0.0;
    if (!reduced_sin_cos(r, s, c)) return false;
    q = turned_rotation(s, c, quadrant);
    return true;
}

namespace {
// exact_rotation of an angle exact_rotation_without_fallback declines.
rot_rec fallback_rotation(double angle) {
    if (std::fabs(angle) >= accurate_angle_floor && std::fabs(angle) < pass_angle_limit)
        return declined_rotation(angle);
    return rot_rec{extended_sine(angle), extended_cosine(angle)};
}

// exact_rotation from what table_rotation_pair made of the angle.
rot_rec table_lane_rotation(double angle, int result, const rot_rec& q) {
    if (result == lane_served) return q;
    return result == lane_uncertain ? fallback_rotation(angle) : exact_rotation(angle);
}
} // namespace

rot_rec exact_rotation(double angle) {
    rot_rec q{};
    if (exact_rotation_without_fallback(angle, q)) return q;
    return fallback_rotation(angle);
}

void exact_rotation_pair(double x, double y, rot_rec& qx, rot_rec& qy) {
    if (std::fabs(x) < pass_angle_limit && std::fabs(y) < pass_angle_limit) {
        lanes s{}, c{};
        const rotation_lane_bits served = pass_angles_sin_cos(lanes{x, y}, s, c);
        qx = served[0] != 0 ? rot_rec{s[0], c[0]} : declined_rotation(x);
        qy = served[1] != 0 ? rot_rec{s[1], c[1]} : declined_rotation(y);
        return;
    }
    rot_rec q[2]{};
    int result[2]{};
    table_rotation_pair(lanes{x, y}, q, result);
    qx = table_lane_rotation(x, result[0], q[0]);
    qy = table_lane_rotation(y, result[1], q[1]);
}
