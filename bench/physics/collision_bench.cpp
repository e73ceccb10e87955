// Collision benchmarks: broad-phase pair updates of many moving boxes, polygon manifolds (one
// pair, and every contact of a settled pyramid), GJK distance and time of impact.
#include "bench/physics/bench_scenes.h"
#include "physics/p2d_broadphase.h"
#include "physics/p2d_contact.h"
#include "physics/p2d_fixture.h"
#include "physics/p2d_toi.h"
#include "physics/phys2d.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace {
// Running total handed to bp_updatepairs as its opaque user pointer; count_pair casts it back, so
// the two must agree on this type.
struct pair_counter {
    int64_t pairs = 0;
};

// Takes only the total from the callback. The two proxy arguments go unused; the benchmark creates
// its proxies with null user data.
void count_pair(void* cm, void*, void*) { ++static_cast<pair_counter*>(cm)->pairs; }

// 2000 unit boxes on a loose grid, each drifting with its own velocity; every iteration moves
// all of them one 1/60 s step and collects the new pairs.
void BM_BroadPhasePairUpdate(benchmark::State& state) {
    const int n = 2000;
    pbroadphase_rec bp = bp_create();
    std::mt19937 rng(42);
    std::uniform_real_distribution<double> vel(-3.0, 3.0);
    std::vector<vec2> pos(n), v(n);
    std::vector<int32_t> ids(n);
    for (int i = 0; i < n; ++i) {
        // 50 columns by 40 rows, 1.5 apart, so unit boxes start with gaps of 0.5; box 51 sits at
        // (1.5, 1.5).
        pos[i] = vec2{(i % 50) * 1.5, (i / 50) * 1.5};
        v[i] = vec2{vel(rng), vel(rng)};
        ids[i] = bp_createproxy(bp, Tb2AABB{pos[i], {pos[i].x + 1, pos[i].y + 1}}, nullptr);
    }
    pair_counter counter;
    // Handles the pairs of the freshly created proxies outside the timed loop, which then measures
    // updates caused by movement.
    bp_updatepairs(bp, &counter, count_pair);
    const double h = 1.0 / 60.0;
    for (auto _ : state) {
        for (int i = 0; i < n; ++i) {
            const vec2 d{v[i].x * h, v[i].y * h};
            pos[i] = vec2{pos[i].x + d.x, pos[i].y + d.y};
            // The velocity flips after the move, so a box may overshoot the limit by up to 3/60 =
            // 0.05 before turning back. d keeps the displacement actually made, which is what
            // bp_moveproxy receives.
            if (pos[i].x < 0 || pos[i].x > 75) v[i].x = -v[i].x;
            if (pos[i].y < 0 || pos[i].y > 60) v[i].y = -v[i].y;
            bp_moveproxy(bp, ids[i], Tb2AABB{pos[i], {pos[i].x + 1, pos[i].y + 1}}, d);
        }
        bp_updatepairs(bp, &counter, count_pair);
    }
    state.counters["pairs/update"] =
        benchmark::Counter(static_cast<double>(counter.pairs), benchmark::Counter::kAvgIterations);
    bp_destroy(bp);
}
BENCHMARK(BM_BroadPhasePairUpdate)->Unit(benchmark::kMicrosecond);

// Vertices run counter-clockwise from (r, 0) on a circle of radius r; n = 4 with r = 0.5 gives a
// square of diagonal 1, not side 1. The caller releases the result with shape_free.
polygon_shape_rec* regular_polygon(int n, double r) {
    std::vector<vec2> pts(n);
    for (int i = 0; i < n; ++i) {
        const double a = 2.0 * M_PI * i / n;
        pts[i] = vec2{r * std::cos(a), r * std::sin(a)};
    }
    polygon_shape_rec* p = polyshape_create();
    polyshape_setvertices(p, pts.data(), n);
    return p;
}

transform_rec at(double x, double y, double angle) {
    transform_rec xf{};
    xf.p = {x, y};
    setangle(xf.q, angle);
    return xf;
}

void BM_PolygonManifold(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    polygon_shape_rec* a = regular_polygon(n, 0.5);
    polygon_shape_rec* b = regular_polygon(n, 0.5);
    // The centres are about 0.951 apart, just under the 1.0 sum of the two circumradii, so the
    // polygons' bounding circles overlap.
    const transform_rec xa = at(0, 0, 0.1), xb = at(0.2, 0.93, -0.3);
    Tb2Manifold m{};
    for (auto _ : state) {
        b2collidepolygons(nullptr, m, a, b, xa, xb, false);
        benchmark::DoNotOptimize(m);
    }
    shape_free(a);
    shape_free(b);
}
BENCHMARK(BM_PolygonManifold)->Arg(4)->Arg(8);

// The narrow phase's manifolds alone, on the contacts of a 20-row box pyramid after five
// simulated seconds: each pass computes every contact's manifold again from the same
// transforms, as a step does (ns_per_contact).
void BM_PyramidManifolds(benchmark::State& state) {
    b2_world_rec world = b2_world_create(vec2{0.0, -10.0});
    world.allow_sleep = false;
    bench_scenes::build_pyramid(world, 20);
    for (int i = 0; i < 1800; ++i) b2_step(world, 1.0 / 360.0, 8, 3);
    // Gathered once so the timed loop does not walk the linked list. The pointers stay usable
    // because the world is not stepped again before it is freed.
    std::vector<contact_rec*> contacts;
    for (contact_rec* c = world.contact_manager->contact_list; c != nullptr; c = c->next)
        contacts.push_back(c);
    Tb2Manifold m{};
    for (auto _ : state) {
        for (contact_rec* c : contacts) {
            // Working on a copy leaves the contact's stored manifold alone, so each pass starts
            // from what the last step left.
            m = c->manifold;
            contact_manifold_function(c)(c, m, c->fixture_a, c->fixture_b, c->fixture_a->body->xf,
                                         c->fixture_b->body->xf, true);
            benchmark::DoNotOptimize(m);
        }
    }
    // An inverted rate is elapsed seconds divided by manifolds computed: 100 passes over 400
    // contacts in 2 ms give 5e-8, that is 50 ns.
    state.counters["ns_per_contact"] =
        benchmark::Counter(double(state.iterations()) * double(contacts.size()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    b2_world_free(world);
}
BENCHMARK(BM_PyramidManifolds);

void BM_GJKDistance(benchmark::State& state) {
    const bool warm = state.range(0) != 0;
    polygon_shape_rec* a = regular_polygon(8, 0.5);
    polygon_shape_rec* b = regular_polygon(8, 0.5);
    Tb2DistanceInput in{};
    setshape(in.proxyA, a, 0);
    setshape(in.proxyB, b, 0);
    in.transformA = at(0, 0, 0.2);
    // The centres are about 1.8 apart and the circumradii add up to 1, so there is a real gap to
    // measure.
    in.transformB = at(1.7, 0.6, 1.1);
    in.useRadii = true;
    Tb2SimplexCache cache{};
    Tb2DistanceOutput out{};
    for (auto _ : state) {
        // The cold case clears the cache before each query; the warm case reuses what the previous
        // identical query left, so only its first query starts empty.
        if (!warm) cache = Tb2SimplexCache{};
        b2distance(out, cache, in);
        benchmark::DoNotOptimize(out);
    }
    shape_free(a);
    shape_free(b);
}
BENCHMARK(BM_GJKDistance)->Arg(0)->Arg(1)->ArgName("warm");

void BM_TimeOfImpact(benchmark::State& state) {
    polygon_shape_rec* a = regular_polygon(4, 0.5);
    polygon_shape_rec* b = regular_polygon(4, 0.5);
    Tb2TOIInput in{};
    setshape(in.proxyA, a, 0);
    setshape(in.proxyB, b, 0);
    // B travels from x = 4 to x = -4 at height 0.3 while turning one radian, and A keeps its zero
    // sweep at the origin. With x = 4 - 8t the bounding circles first meet near t = 0.38, and by t
    // = 0.5 B's centre lies inside A, so an impact falls between the two.
    in.sweepB.c0 = {4.0, 0.3};
    in.sweepB.c = {-4.0, 0.3};
    in.sweepB.a0 = 0.0;
    in.sweepB.a = 1.0;
    in.tMax = 1.0;
    Tb2TOIOutput out{};
    for (auto _ : state) {
        b2timeofimpact(out, in);
        benchmark::DoNotOptimize(out);
    }
    // Shows the outcome of the last query beside the timing, so a changed result is noticed.
    state.counters["state"] = out.state;
    shape_free(a);
    shape_free(b);
}
BENCHMARK(BM_TimeOfImpact);
} // namespace
