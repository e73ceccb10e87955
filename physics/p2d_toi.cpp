// Time of impact by conservative advancement: at the current time t1 GJK gives the closest
// features, which define a separating axis; the deepest points along that axis at the end of
// the interval are pushed back to the target distance with a root finder that alternates
// bisection and false position. Every loop is bounded.
#include "physics/p2d_toi.h"

#include <cmath>

using namespace p2d_ops;

thread_local int32_t b2_toicalls = 0;
thread_local int32_t b2_toiiters = 0;
thread_local int32_t b2_toimaxiters = 0;
thread_local int32_t b2_toirootiters = 0;
thread_local int32_t b2_toimaxrootiters = 0;

int32_t toi_calls_of_this_thread() { return b2_toicalls; }
int32_t toi_max_iterations_of_this_thread() { return b2_toimaxiters; }

namespace {
constexpr int32_t k_max_iterations = 20;
constexpr int32_t k_max_pushes = 8; // the maximum polygon vertex count
constexpr int32_t k_max_root_steps = 50;

// The one separation function of the thread's queries (each query sets it up before use).
thread_local sep_func_rec sep_func{};

void transforms_at(const sep_func_rec& f, double t, transform_rec& xfA, transform_rec& xfB) {
    gettransform(f.sweepA, xfA, t);
    gettransform(f.sweepB, xfB, t);
}

// Root finding on [t1, t2] for the time at which the separation reaches the target; returns
// the new t2, unchanged when the tolerance was not reached.
double find_root(const sep_func_rec& f, int32_t iA, int32_t iB, double t1, double t2, double s1,
                 double s2, double target, double tolerance) {
    double a1 = t1, a2 = t2;
    int32_t missed = 0;
    for (int32_t k = 0; k < k_max_root_steps; ++k) {
        const double t =
            (k & 1) == 0 ? 0.5 * (a1 + a2) : a1 + (target - s1) * (a2 - a1) / (s2 - s1);
        const double s = sep_evaluate(f, iA, iB, t);
        if (std::fabs(s - target) < tolerance) {
            t2 = t;
            break;
        }
        if (s > target) {
            a1 = t;
            s1 = s;
        } else {
            a2 = t;
            s2 = s;
        }
        ++b2_toirootiters;
        ++missed;
    }
    b2_toimaxrootiters = max2i(b2_toimaxrootiters, missed);
    return t2;
}
} // namespace

double sep_initialize(sep_func_rec& f, const Tb2SimplexCache& cache, const Tb2DistanceProxy& proxyA,
                      const sweep_rec& sweepA, const Tb2DistanceProxy& proxyB,
                      const sweep_rec& sweepB, double t1) {
    f.proxyA = &proxyA;
    f.proxyB = &proxyB;
    f.sweepA = sweepA;
    f.sweepB = sweepB;
    transform_rec xfA{}, xfB{};
    transforms_at(f, t1, xfA, xfB);
    const vec2* A = proxyA.vertices;
    const vec2* B = proxyB.vertices;
    if (cache.count == 1) {
        f.type = e_sep_points;
        const vec2 d = b2mul(xfB, B[cache.indexB[0]]) - b2mul(xfA, A[cache.indexA[0]]);
        f.axis = nrvec(d);
        f.local_point = vec2{};
        return modv(d);
    }
    double s = 0.0;
    if (cache.indexA[0] == cache.indexA[1]) { // two points of B, one of A
        f.type = e_sep_faceB;
        const vec2 b1 = B[cache.indexB[0]], b2 = B[cache.indexB[1]];
        f.axis = nrvec(b2cross(b2 - b1, 1.0));
        f.local_point = b2middlepoint(b1, b2);
        const vec2 normal = b2mul(xfB.q, f.axis);
        s = dot(b2mul(xfA, A[cache.indexA[0]]) - b2mul(xfB, f.local_point), normal);
    } else { // two points of A
        f.type = e_sep_faceA;
        const vec2 a1 = A[cache.indexA[0]], a2 = A[cache.indexA[1]];
        f.axis = nrvec(b2cross(a2 - a1, 1.0));
        f.local_point = b2middlepoint(a1, a2);
        const vec2 normal = b2mul(xfA.q, f.axis);
        s = dot(b2mul(xfB, B[cache.indexB[0]]) - b2mul(xfA, f.local_point), normal);
    }
    if (s < 0.0) {
        f.axis = -f.axis;
        s = -s;
    }
    return s;
}

double sep_findminseparation(const sep_func_rec& f, int32_t& iA, int32_t& iB, double t) {
    transform_rec xfA{}, xfB{};
    transforms_at(f, t, xfA, xfB);
    const Tb2DistanceProxy& pa = *f.proxyA;
    const Tb2DistanceProxy& pb = *f.proxyB;
    switch (f.type) {
    case e_sep_points:
        iA = getsupport(pa, b2mult(xfA.q, f.axis));
        iB = getsupport(pb, b2mult(xfB.q, -f.axis));
        return dot(b2mul(xfB, pb.vertices[iB]) - b2mul(xfA, pa.vertices[iA]), f.axis);
    case e_sep_faceA: {
        const vec2 n = b2mul(xfA.q, f.axis);
        iA = -1;
        iB = getsupport(pb, b2mult(xfB.q, -n));
        return dot(b2mul(xfB, pb.vertices[iB]) - b2mul(xfA, f.local_point), n);
    }
    case e_sep_faceB: {
        const vec2 n = b2mul(xfB.q, f.axis);
        iB = -1;
        iA = getsupport(pa, b2mult(xfA.q, -n));
        return dot(b2mul(xfA, pa.vertices[iA]) - b2mul(xfB, f.local_point), n);
    }
    }
    iA = -1;
    iB = -1;
    return 0.0;
}

double sep_evaluate(const sep_func_rec& f, int32_t iA, int32_t iB, double t) {
    transform_rec xfA{}, xfB{};
    transforms_at(f, t, xfA, xfB);
    const Tb2DistanceProxy& pa = *f.proxyA;
    const Tb2DistanceProxy& pb = *f.proxyB;
    switch (f.type) {
    case e_sep_points:
        return dot(b2mul(xfB, pb.vertices[iB]) - b2mul(xfA, pa.vertices[iA]), f.axis);
    case e_sep_faceA:
        return dot(b2mul(xfB, pb.vertices[iB]) - b2mul(xfA, f.local_point), b2mul(xfA.q, f.axis));
    case e_sep_faceB:
        return dot(b2mul(xfA, pa.vertices[iA]) - b2mul(xfB, f.local_point), b2mul(xfB.q, f.axis));
    }
    return 0.0;
}

namespace {
// A lower bound of the distance between a single point (a circle's centre) moving along its
// sweep and a segment (an edge) whose body does not move, over the whole step: the distance
// of the point's body centre from the segment's line at the start, less the point's offset
// from that centre, less how far the point can move (the centre's travel plus the turn times
// the offset; a chord is never longer than its arc). Negative when it cannot tell.
double point_segment_clearance(const Tb2DistanceProxy& segment, const sweep_rec& segment_sweep,
                               const Tb2DistanceProxy& point, const sweep_rec& point_sweep) {
    if (segment.count != 2 || point.count != 1) return -1.0;
    if (!(segment_sweep.c0.x == segment_sweep.c.x && segment_sweep.c0.y == segment_sweep.c.y &&
          segment_sweep.a0 == segment_sweep.a))
        return -1.0;
    transform_rec xf{};
    gettransform(segment_sweep, xf, 0.0);
    const vec2 w1 = b2mul(xf, segment.vertices[0]);
    const vec2 edge = b2mul(xf, segment.vertices[1]) - w1;
    const double length = modv(edge);
    if (!(length > 0.0)) return -1.0;
    const double line_distance = std::fabs(cross(edge, point_sweep.c0 - w1)) / length;
    const double arm = modv(point.vertices[0] - point_sweep.local_center);
    const double travel =
        modv(point_sweep.c - point_sweep.c0) + std::fabs(point_sweep.a - point_sweep.a0) * arm;
    // Everything above and the query's own arithmetic are exact to far below 2^-30 of the
    // coordinates involved.
    const double scale = 1.0 + std::fabs(w1.x) + std::fabs(w1.y) + std::fabs(edge.x) +
                         std::fabs(edge.y) + std::fabs(point_sweep.c0.x) +
                         std::fabs(point_sweep.c0.y) + std::fabs(point_sweep.c.x) +
                         std::fabs(point_sweep.c.y) + arm;
    return line_distance - arm - travel - scale * 0x1p-30;
}
} // namespace

bool toi_certainly_separated(const Tb2TOIInput& input) {
    // The sweeps as given: normalising the angles (as the advancement does) moves both ends
    // of a sweep by the same whole turns, which changes none of the bounds beyond rounding.
    if (!(input.tMax <= 1.0)) return false;
    const sweep_rec& sweepA = input.sweepA;
    const sweep_rec& sweepB = input.sweepB;
    const double target = max2(b2_linear_slop, input.proxyA.radius + input.proxyB.radius - 0.015);
    const double tolerance = 0.00125;
    const double clearance =
        max2(point_segment_clearance(input.proxyA, sweepA, input.proxyB, sweepB),
             point_segment_clearance(input.proxyB, sweepB, input.proxyA, sweepA));
    return clearance > target + tolerance;
}

void b2timeofimpact(Tb2TOIOutput& output, const Tb2TOIInput& input) {
    if (!toi_certainly_separated(input)) {
        b2timeofimpact_by_advancement(output, input);
        return;
    }
    // What the advancement finds in its first iteration (the distance query is not run).
    ++b2_toicalls;
    ++b2_toiiters;
    b2_toimaxiters = max2i(b2_toimaxiters, 1);
    output.state = e_toi_separated;
    output.t = input.tMax;
}

void b2timeofimpact_by_advancement(Tb2TOIOutput& output, const Tb2TOIInput& input) {
    ++b2_toicalls;
    output.state = e_toi_unknown;
    output.t = input.tMax;
    const Tb2DistanceProxy& pa = input.proxyA;
    const Tb2DistanceProxy& pb = input.proxyB;
    sweep_rec sweepA = input.sweepA;
    sweep_rec sweepB = input.sweepB;
    norm_sweep(sweepA);
    norm_sweep(sweepB);
    const double tmax = input.tMax;
    const double target = max2(b2_linear_slop, pa.radius + pb.radius - 0.015);
    const double tolerance = 0.00125; // a quarter of the linear slop

    double t1 = 0.0;
    int32_t iter = 0;
    Tb2SimplexCache cache{};
    Tb2DistanceInput dist_input{};
    dist_input.proxyA = pa;
    dist_input.proxyB = pb;
    dist_input.useRadii = false;

    for (;;) {
        gettransform(sweepA, dist_input.transformA, t1);
        gettransform(sweepB, dist_input.transformB, t1);
        Tb2DistanceOutput dist{};
        b2distance(dist, cache, dist_input);
        if (dist.distance <= 0.0) {
            output.state = e_toi_overlapped;
            output.t = 0.0;
            break;
        }
        if (dist.distance < target + tolerance) {
            output.state = e_toi_touching;
            output.t = t1;
            break;
        }
        sep_initialize(sep_func, cache, dist_input.proxyA, sweepA, dist_input.proxyB, sweepB, t1);
        bool done = false;
        double t2 = tmax;
        for (int32_t pushes = 0; pushes < k_max_pushes;) {
            int32_t iA = -1, iB = -1;
            const double s2 = sep_findminseparation(sep_func, iA, iB, t2);
            if (s2 > target + tolerance) { // separated over the whole interval
                output.state = e_toi_separated;
                output.t = tmax;
                done = true;
                break;
            }
            if (s2 > target - tolerance) { // t2 is close enough: advance
                t1 = t2;
                break;
            }
            const double s1 = sep_evaluate(sep_func, iA, iB, t1);
            if (s1 < target - tolerance) {
                output.state = e_toi_failed;
                output.t = t1;
                done = true;
                break;
            }
            if (s1 <= target + tolerance) {
                output.state = e_toi_touching;
                output.t = t1;
                done = true;
                break;
            }
            t2 = find_root(sep_func, iA, iB, t1, t2, s1, s2, target, tolerance);
            ++pushes;
        }
        ++iter;
        ++b2_toiiters;
        if (done) break;
        if (iter == k_max_iterations) {
            output.state = e_toi_failed;
            output.t = t1;
            break;
        }
    }
    b2_toimaxiters = max2i(b2_toimaxiters, iter);
}
