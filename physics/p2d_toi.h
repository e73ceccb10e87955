// Time of impact of two shapes moving along their sweeps: conservative advancement over
// separating axes with an alternating bisection / false-position root finder. Every loop is
// bounded (20 outer iterations, 8 push-backs per axis, 50 root steps). The separation
// function is one module-level record, so queries are not reentrant. Nothing allocates.
#pragma once

#include "physics/p2d_distance.h"

#include <cstdint>

// Outcome of a time-of-impact query.
enum Tb2TOIState : uint8_t {
    e_toi_unknown = 0,
    e_toi_failed = 1,
    e_toi_overlapped = 2,
    e_toi_touching = 3,
    e_toi_separated = 4,
};

// Input of a time-of-impact query.
struct Tb2TOIInput {
    Tb2DistanceProxy proxyA{};
    Tb2DistanceProxy proxyB{};
    sweep_rec sweepA{};
    sweep_rec sweepB{};
    double tMax{}; // fraction of the step to search, normally 1
};

// Result of a time-of-impact query.
struct Tb2TOIOutput {
    uint8_t state{}; // a Tb2TOIState
    double t{};      // the fraction reached
};

// Kind of separation axis.
enum Tb2SepType : uint8_t {
    e_sep_points = 0,
    e_sep_faceA = 1,
    e_sep_faceB = 2,
};

// The separation function of one axis.
struct sep_func_rec {
    const Tb2DistanceProxy* proxyA{};
    const Tb2DistanceProxy* proxyB{};
    sweep_rec sweepA{};
    sweep_rec sweepB{};
    uint8_t type{}; // a Tb2SepType
    vec2 local_point{};
    vec2 axis{};
};

// Statistics of the queries run on the calling thread (the time-of-impact phase runs some
// queries on the worker pool).
extern thread_local int32_t b2_toicalls;        // queries run
extern thread_local int32_t b2_toiiters;        // outer iterations over all queries
extern thread_local int32_t b2_toimaxiters;     // most outer iterations of one query
extern thread_local int32_t b2_toirootiters;    // root-finder steps over all queries
extern thread_local int32_t b2_toimaxrootiters; // most root-finder steps that missed in one search

// The calling thread's query count and most outer iterations of one query, read in the unit
// that defines them: another unit's reads go through GCC's thread_local access wrapper, which
// UBSan reports as a null reference.
int32_t toi_calls_of_this_thread();
int32_t toi_max_iterations_of_this_thread();

// First fraction in [0, tMax] at which the shapes come within the target distance.
void b2timeofimpact(Tb2TOIOutput& output, const Tb2TOIInput& input);
// The same by conservative advancement alone. b2timeofimpact gives its result without the
// advancement when toi_certainly_separated holds (the distance statistics then count no query).
void b2timeofimpact_by_advancement(Tb2TOIOutput& output, const Tb2TOIInput& input);
// Whether the advancement certainly ends separated over [0, tMax]: for a circle (a single
// point) and an edge (a segment) whose body does not move, when the point stays clear of the
// edge's line by far more than rounding (a circle rolling on a static floor).
bool toi_certainly_separated(const Tb2TOIInput& input);

// Sets up the axis from the cache at fraction t1; returns the separation along it.
double sep_initialize(sep_func_rec& f, const Tb2SimplexCache& cache, const Tb2DistanceProxy& proxyA,
                      const sweep_rec& sweepA, const Tb2DistanceProxy& proxyB,
                      const sweep_rec& sweepB, double t1);
// Deepest points along the axis at fraction t; returns their separation.
double sep_findminseparation(const sep_func_rec& f, int32_t& iA, int32_t& iB, double t);
// Separation of the given points along the axis at fraction t.
double sep_evaluate(const sep_func_rec& f, int32_t iA, int32_t iB, double t);
