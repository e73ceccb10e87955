// Distance (GJK), overlap test and time of impact, with a randomised check against a
// brute-force polygon distance.
#include "physics/p2d_toi.h"
#include "physics/phys2d.h"
#include "tests/physics/collision_shapes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {
using namespace collision_test;

// Runs one query on child 0 of both shapes. The cache is new for each call, so the result can't
// depend on an earlier query. With radii false the distance is that of the bare cores: points for
// circles, polygons without their skin.
Tb2DistanceOutput distance(pshape_rec a, const transform_rec& xa, pshape_rec b,
                           const transform_rec& xb, bool radii) {
    Tb2DistanceInput in{};
    setshape(in.proxyA, a, 0);
    setshape(in.proxyB, b, 0);
    in.transformA = xa;
    in.transformB = xb;
    in.useRadii = radii;
    Tb2SimplexCache cache{};
    Tb2DistanceOutput out{};
    b2distance(out, cache, in);
    return out;
}

void expect_vec(vec2 got, vec2 want, double tol = 1e-12) {
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
}

struct circle_case {
    const char* name;
    double gap_x;
    bool radii;
    double want_distance;
    vec2 want_a, want_b;
};

// A circle's core is its centre. Centres 3 apart give 3 without radii and 3 - 1 - 1 = 1 with them,
// and the witness points move out to the surfaces at x = 1 and x = 2. When the circles overlap,
// the distance is 0 and both points meet halfway, at 1.5 / 2 = 0.75.
TEST(CollisionDistance, Circles) {
    auto a = circle(1.0), b = circle(1.0);
    const circle_case cases[] = {
        {"with radii", 3.0, true, 1.0, {1, 0}, {2, 0}},
        {"without radii", 3.0, false, 3.0, {0, 0}, {3, 0}},
        {"overlapping with radii", 1.5, true, 0.0, {0.75, 0}, {0.75, 0}},
    };
    for (const circle_case& c : cases) {
        SCOPED_TRACE(c.name);
        const Tb2DistanceOutput out = distance(a.get(), at(0, 0), b.get(), at(c.gap_x, 0), c.radii);
        EXPECT_NEAR(out.distance, c.want_distance, 1e-15);
        expect_vec(out.pointA, c.want_a, 1e-15);
        expect_vec(out.pointB, c.want_b, 1e-15);
    }
}

TEST(CollisionDistance, BoxesAndWarmStart) {
    // The arguments are half sizes. With centres 3 apart in x the gap is 3 - 0.5 - 0.5 = 2. The
    // shift of 0.25 in y doesn't change it, as the facing sides still overlap in height.
    auto a = box(0.5, 0.5), b = box(0.5, 0.5);
    Tb2DistanceInput in{};
    setshape(in.proxyA, a.get(), 0);
    setshape(in.proxyB, b.get(), 0);
    in.transformA = at(0, 0);
    in.transformB = at(3, 0.25);
    Tb2SimplexCache cache{};
    Tb2DistanceOutput out{};
    b2distance(out, cache, in);
    EXPECT_NEAR(out.distance, 2.0, 1e-14);
    EXPECT_GE(cache.count, 1);
    // The same query warm-started from its cache needs no more iterations.
    const int32_t cold = out.iterations;
    // The cache now holds the final simplex of the first run, so the second run starts from the
    // answer.
    b2distance(out, cache, in);
    EXPECT_NEAR(out.distance, 2.0, 1e-14);
    EXPECT_LE(out.iterations, cold);
}

// A cached simplex is reused only if its stored size still fits the shapes. Otherwise
// simp_readcache starts again from vertex 0 of each shape, which leaves a count of 1.
TEST(CollisionDistance, CacheWithWrongMetricIsDiscarded) {
    auto a = box(0.5, 0.5), b = box(0.5, 0.5);
    Tb2DistanceProxy pa{}, pb{};
    setshape(pa, a.get(), 0);
    setshape(pb, b.get(), 0);
    Tb2SimplexCache cache{};
    cache.count = 2;
    // Two different vertices of A are paired with the same vertex of B, so the simplex is a
    // segment as long as one side of A, which is 1.
    cache.indexA = {1, 2, 0};
    cache.indexB = {3, 3, 0};
    cache.metric = 100.0; // the real segment is 1 long
    simp_rec s{};
    simp_readcache(s, cache, pa, at(0, 0), pb, at(3, 0));
    ASSERT_EQ(s.count, 1);
    EXPECT_EQ(s.v[0].indexA, 0);
    EXPECT_EQ(s.v[0].indexB, 0);
    // The same vertex pairs with the right length are accepted, so it was the metric alone that
    // got the cache rejected above.
    cache.metric = 1.0;
    simp_readcache(s, cache, pa, at(0, 0), pb, at(3, 0));
    EXPECT_EQ(s.count, 2);
    cache.indexA = {1, 200, 0}; // names no vertex of A: treated as empty
    simp_readcache(s, cache, pa, at(0, 0), pb, at(3, 0));
    EXPECT_EQ(s.count, 1);
}

TEST(CollisionDistance, OverlapTestUsesSkins) {
    auto a = box(0.5, 0.5), b = box(0.5, 0.5);
    // The boxes are 0.02 apart here and 0.03 in the next line. The two skins add up to 0.02, so
    // the first pair counts as touching and the second does not.
    EXPECT_TRUE(b2testoverlap_shape(a.get(), 0, b.get(), 0, at(0, 0), at(1.02, 0)));
    EXPECT_FALSE(b2testoverlap_shape(a.get(), 0, b.get(), 0, at(0, 0), at(1.03, 0)));
    EXPECT_TRUE(b2testoverlap_shape(a.get(), 0, b.get(), 0, at(0, 0), at(0.2, 0.1, 0.3)));
}

// Distance from p to segment ab.
double point_segment(vec2 p, vec2 a, vec2 b) {
    const vec2 ab{b.x - a.x, b.y - a.y};
    const double len2 = ab.x * ab.x + ab.y * ab.y;
    // t is the position of the nearest point along the line, 0 at a and 1 at b. A segment of no
    // length would divide by zero, so it uses a. For p = (2, 1) and the segment (0, 0) to (1, 0),
    // t is 2, is clamped to 1, and the distance is measured to (1, 0).
    double t = len2 > 0 ? ((p.x - a.x) * ab.x + (p.y - a.y) * ab.y) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return vdst(p, vec2{a.x + t * ab.x, a.y + t * ab.y});
}

// Segments cross when the ends of each lie on opposite sides of the other's line. Collinear
// segments give zeros throughout and count as not crossing; if they touch, brute_distance still
// gets about 0 from its point distances.
bool segments_cross(vec2 a, vec2 b, vec2 c, vec2 d) {
    auto side = [](vec2 p, vec2 q, vec2 r) { return vmulv(subv(q, p), subv(r, p)); };
    const double d1 = side(c, d, a), d2 = side(c, d, b), d3 = side(a, b, c), d4 = side(a, b, d);
    return ((d1 > 0) != (d2 > 0)) && ((d3 > 0) != (d4 > 0));
}

// Keeps the vertex order of the shape, which inside() relies on for the sign of its test.
std::vector<vec2> world_vertices(const polygon_shape_rec& p, const transform_rec& xf) {
    std::vector<vec2> v;
    for (int32_t i = 0; i < p.count; ++i) v.push_back(b2mul(xf, p.vertices[i]));
    return v;
}

// Works for convex polygons in counterclockwise order only: the point must not lie to the right of
// any edge. A point exactly on an edge gives 0 and counts as inside.
bool inside(const std::vector<vec2>& poly, vec2 p) {
    for (size_t i = 0; i < poly.size(); ++i) {
        if (vmulv(subv(poly[(i + 1) % poly.size()], poly[i]), subv(p, poly[i])) < 0) return false;
    }
    return true;
}

// Brute-force distance between two convex polygons (0 when they overlap).
double brute_distance(const std::vector<vec2>& a, const std::vector<vec2>& b) {
    // One vertex of each is enough. If no edges cross, a polygon lies either wholly inside the
    // other or wholly outside it, and the crossing case is caught in the loop. Both lists must
    // have at least one vertex.
    if (inside(a, b[0]) || inside(b, a[0])) return 0.0;
    double best = 1e300;
    for (size_t i = 0; i < a.size(); ++i) {
        const vec2 a0 = a[i], a1 = a[(i + 1) % a.size()];
        for (size_t j = 0; j < b.size(); ++j) {
            const vec2 b0 = b[j], b1 = b[(j + 1) % b.size()];
            if (segments_cross(a0, a1, b0, b1)) return 0.0;
            // Two segments that don't cross are closest at an end of one of them, so the four
            // end-to-segment distances cover each pair of edges.
            best = std::min({best, point_segment(a0, b0, b1), point_segment(a1, b0, b1),
                             point_segment(b0, a0, a1), point_segment(b1, a0, a1)});
        }
    }
    return best;
}

bool finite(vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }

TEST(CollisionDistance, RandomPolygonsMatchBruteForce) {
    // The fixed seed repeats the same trials in each run. The standard leaves the algorithm of
    // uniform_real_distribution open, though, so another standard library can produce other
    // shapes.
    std::mt19937 rng(20261222);
    std::uniform_real_distribution<double> unit(-1.0, 1.0), pos(-2.5, 2.5), ang(-4.0, 4.0);
    int checked = 0, overlapping = 0;
    for (int trial = 0; trial < 2000; ++trial) {
        owned<polygon_shape_rec> pa{polyshape_create()}, pb{polyshape_create()};
        for (polygon_shape_rec* p : {pa.get(), pb.get()}) {
            // Gives 3 to 8 points. They need not form a convex outline, and the finished polygon
            // may have fewer vertices.
            std::vector<vec2> pts(3 + rng() % 6);
            for (vec2& v : pts) v = {unit(rng), unit(rng)};
            polyshape_setvertices(p, pts.data(), static_cast<int32_t>(pts.size()));
        }
        // Must come before brute_distance, whose inside test needs a real polygon.
        if (pa->count < 3 || pb->count < 3) continue;
        const transform_rec xa = at(pos(rng), pos(rng), ang(rng));
        const transform_rec xb = at(pos(rng), pos(rng), ang(rng));
        const double want = brute_distance(world_vertices(*pa, xa), world_vertices(*pb, xb));
        // Radii are off because the brute-force value knows nothing of the polygons' skins.
        const Tb2DistanceOutput out = distance(pa.get(), xa, pb.get(), xb, false);
        ASSERT_NEAR(out.distance, want, 1e-9) << "trial " << trial;
        ASSERT_TRUE(finite(out.pointA) && finite(out.pointB));
        ++checked;
        // An exact comparison works here, because brute_distance returns the literal 0.0 for
        // polygons that overlap.
        overlapping += want == 0.0;

        // The other procedures stay finite on the same pairs.
        Tb2Manifold m{};
        b2collidepolygons(nullptr, m, pa.get(), pb.get(), xa, xb, false);
        world_manifold_rec wm{};
        initialize(wm, m, xa, pa->radius, xb, pb->radius);
        for (int i = 0; i < m.point_count; ++i) {
            ASSERT_TRUE(finite(m.points[i].local_point));
            ASSERT_TRUE(finite(wm.points[i]));
        }
        ASSERT_TRUE(finite(m.local_normal));
        Tb2TOIInput ti{};
        setshape(ti.proxyA, pa.get(), 0);
        setshape(ti.proxyB, pb.get(), 0);
        // A rests at its place with angle 0, while B starts 3 to the right, moves to its own place
        // and turns by a random amount. The outcome differs from pair to pair, so only its range
        // is checked.
        ti.sweepA.c0 = xa.p;
        ti.sweepA.c = xa.p;
        ti.sweepB.c0 = {xb.p.x + 3.0, xb.p.y};
        ti.sweepB.c = xb.p;
        ti.sweepB.a0 = ang(rng);
        ti.sweepB.a = ang(rng);
        ti.tMax = 1.0;
        Tb2TOIOutput to{};
        b2timeofimpact(to, ti);
        ASSERT_TRUE(std::isfinite(to.t));
        ASSERT_GE(to.t, 0.0);
        ASSERT_LE(to.t, 1.0);
    }
    // These bounds keep the test from passing on nothing: most trials must be compared, and both
    // overlapping and separate pairs must occur more than 50 times.
    EXPECT_GT(checked, 1800);
    EXPECT_GT(overlapping, 50);
    EXPECT_LT(overlapping, checked - 50);
}

// A keeps the zero sweep, so it rests at the origin. B moves in a straight line without turning
// unless the caller sets its angles. The search covers the whole motion, up to tMax = 1.
Tb2TOIInput toi_input(pshape_rec a, pshape_rec b, vec2 b_from, vec2 b_to) {
    Tb2TOIInput in{};
    setshape(in.proxyA, a, 0);
    setshape(in.proxyB, b, 0);
    in.sweepB.c0 = b_from;
    in.sweepB.c = b_to;
    in.tMax = 1.0;
    return in;
}

// Places both shapes where they are at time t and measures again. useRadii stays false, so the
// result is the distance between bare cores, the same measure that the time of impact target uses.
double distance_at(const Tb2TOIInput& in, double t) {
    Tb2DistanceInput d{};
    d.proxyA = in.proxyA;
    d.proxyB = in.proxyB;
    gettransform(in.sweepA, d.transformA, t);
    gettransform(in.sweepB, d.transformB, t);
    Tb2SimplexCache cache{};
    Tb2DistanceOutput out{};
    b2distance(out, cache, d);
    return out.distance;
}

TEST(CollisionTimeOfImpact, PolygonsApproachingSeparatingOverlapping) {
    auto a = box(0.5, 0.5), b = box(0.5, 0.5);
    // The counter belongs to the thread and may already be above zero from earlier tests, so only
    // its growth by the four queries below is checked.
    const int32_t calls = toi_calls_of_this_thread();
    Tb2TOIOutput out{};

    Tb2TOIInput approach = toi_input(a.get(), b.get(), {4, 0.2}, {-4, 0.2});
    approach.sweepB.a = 0.3; // turning while it moves
    b2timeofimpact(out, approach);
    EXPECT_EQ(out.state, e_toi_touching);
    EXPECT_GT(out.t, 0.0);
    // At t = 0.5 the centre of B would be at x = 0, deep inside A, so contact has to come earlier.
    EXPECT_LT(out.t, 0.5);
    EXPECT_NEAR(distance_at(approach, out.t), 0.005, 0.00125); // target max(0.005, 0.02 - 0.015)

    // B starts with a gap of 2 and moves away. A query that finds no contact reports the end of
    // the searched time, here 1.
    b2timeofimpact(out, toi_input(a.get(), b.get(), {3, 0}, {5, 0}));
    EXPECT_EQ(out.state, e_toi_separated);
    EXPECT_EQ(out.t, 1.0);

    // The centres start 0.5 apart and the boxes are 1 wide, so they overlap before any motion and
    // the time is 0.
    b2timeofimpact(out, toi_input(a.get(), b.get(), {0.5, 0}, {3, 0}));
    EXPECT_EQ(out.state, e_toi_overlapped);
    EXPECT_EQ(out.t, 0.0);

    // B has to cover a gap of 3 at a speed of 8, so contact comes near 3 / 8 = 0.375, after the
    // limit of 0.2. The result is the limit itself.
    Tb2TOIInput part = toi_input(a.get(), b.get(), {4, 0}, {-4, 0});
    part.tMax = 0.2; // contact happens later than the searched part
    b2timeofimpact(out, part);
    EXPECT_EQ(out.state, e_toi_separated);
    EXPECT_EQ(out.t, 0.2);
    EXPECT_EQ(toi_calls_of_this_thread(), calls + 4);
    EXPECT_GE(toi_max_iterations_of_this_thread(), 1);
}

TEST(CollisionTimeOfImpact, CirclesStopAtTheirTarget) {
    auto a = circle(0.5), b = circle(0.5);
    Tb2TOIOutput out{};
    const Tb2TOIInput in = toi_input(a.get(), b.get(), {5, 0}, {-5, 0});
    b2timeofimpact(out, in);
    EXPECT_EQ(out.state, e_toi_touching);
    // Centre distance at the reported time is the target 1 - 0.015 within the tolerance.
    EXPECT_NEAR(distance_at(in, out.t), 0.985, 0.00125);
    // The speed is 10, so the target is reached at (5 - 0.985) / 10 = 0.4015, and a tolerance in
    // distance becomes one tenth of that in time.
    EXPECT_NEAR(out.t, (5.0 - 0.985) / 10.0, 0.00125 / 10.0);
}
} // namespace

namespace {
// A circle over an edge whose body does not move: where toi_certainly_separated holds, the
// query skips the advancement; its result must be the advancement's, bit for bit. Random
// edges, circles (also off their body's centre), travels from nothing to metres, turns of
// far-wound bodies, either shape first, moving edges (never skipped), and clearances placed
// within a hair of the threshold.
TEST(CollisionTimeOfImpact, CircleOverStillEdgeSkipsOnlyWhereTheAdvancementSeparates) {
    using namespace p2d_ops;
    std::mt19937_64 rng(20261225);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const auto in_range = [&](double lo, double hi) { return lo + (hi - lo) * unit(rng); };
    int mismatches = 0, skipped = 0, run = 0;
    // The properties below are chosen by remainders of i with different divisors, so they meet in
    // many combinations over the 20000 cases.
    constexpr int cases = 20000;
    for (int i = 0; i < cases; ++i) {
        owned<edge_shape_rec> edge{edge_create()};
        edge->vertex1 = vec2{in_range(-20, 20), in_range(-20, 20)};
        const double heading = in_range(-4, 4), length = in_range(0.5, 40);
        edge->vertex2 = edge->vertex1 + length * vec2{std::cos(heading), std::sin(heading)};
        edge->radius = i % 3 == 0 ? 0.01 : 0.0;
        auto ball = circle(in_range(0.05, 1.0),
                           i % 4 == 0 ? vec2{in_range(-0.3, 0.3), in_range(-0.3, 0.3)} : vec2{});
        sweep_rec still{};
        still.c0 = still.c = i % 5 == 0 ? vec2{in_range(-3, 3), in_range(-3, 3)} : vec2{};
        still.a0 = still.a = i % 5 == 1 ? in_range(-3, 3) : 0.0;
        // Here i % 5 is 4, so the body had no offset or turn. A travel of just 1e-6 must be enough
        // to rule out the skip.
        if (i % 10 == 9) still.c.x += 1e-6; // a moving edge is never skipped
        sweep_rec moving{};
        moving.local_center = i % 6 == 0 ? vec2{in_range(-0.2, 0.2), in_range(-0.2, 0.2)} : vec2{};
        // Start beside the edge (transformed), at a distance from its line around the target.
        transform_rec xf{};
        gettransform(still, xf, 0.0);
        const vec2 w1 = b2mul(xf, edge->vertex1), w2 = b2mul(xf, edge->vertex2);
        const vec2 along = w2 - w1;
        const vec2 normal = nrvec(vec2{-along.y, along.x});
        // The distance at which the query reports contact. For a ball of 0.5 and an edge of 0.01
        // it is 0.51 - 0.015 = 0.495.
        const double target = max2(b2_linear_slop, edge->radius + ball->radius - 0.015);
        // Each seventh case lies near the target plus the tolerance of 0.00125, with an offset
        // that shrinks by powers of two: for i = 35 it is at most 2^-35, about 3e-11. The other
        // gaps range from behind the edge's line to 3 in front of it.
        const double gap = i % 7 == 0 ? target + 0.00125 + std::ldexp(in_range(-1, 1), -int(i % 40))
                                      : in_range(-0.5, 3.0);
        // The range -0.2 to 1.2 also places the ball beyond both ends of the edge, where an end
        // vertex is nearest instead of the line.
        moving.c0 = w1 + in_range(-0.2, 1.2) * along + gap * normal;
        const double speed = std::ldexp(1.0, -int(i % 30)) * in_range(0, 3);
        const double direction = in_range(-4, 4);
        moving.c = moving.c0 + speed * vec2{std::cos(direction), std::sin(direction)};
        // The start angle can be many full turns, while the turn during the motion is at most half
        // a radian and shrinks to almost nothing.
        moving.a0 = in_range(-1000, 1000);
        moving.a = moving.a0 + std::ldexp(in_range(-0.5, 0.5), -int(i % 20));
        Tb2TOIInput in{};
        const bool circle_first = i % 2 == 0;
        // The cast gives both branches the same base pointer type; pointers to two different shape
        // types could not be combined in one conditional.
        setshape(in.proxyA, circle_first ? static_cast<pshape_rec>(ball.get()) : edge.get(), 0);
        setshape(in.proxyB, circle_first ? static_cast<pshape_rec>(edge.get()) : ball.get(), 0);
        in.sweepA = circle_first ? moving : still;
        in.sweepB = circle_first ? still : moving;
        in.tMax = i % 8 == 0 ? 0.5 : 1.0;
        Tb2TOIOutput plain{}, quick{};
        // This run never takes the shortcut and is the reference for the comparison below.
        b2timeofimpact_by_advancement(plain, in);
        b2timeofimpact(quick, in);
        // Checks the condition itself: wherever it claims separation, the full advancement must
        // have found separation too.
        if (toi_certainly_separated(in)) {
            ++skipped;
            if (plain.state != e_toi_separated) ++mismatches;
        } else {
            ++run;
        }
        // memcmp compares the bits of the times. With == a result of -0.0 would pass for 0.0, and
        // two equal NaN results would count as different.
        if (plain.state != quick.state || std::memcmp(&plain.t, &quick.t, sizeof plain.t) != 0)
            ++mismatches;
    }
    EXPECT_EQ(mismatches, 0);
    // Both paths must be taken in more than 4000 of the 20000 cases, or the agreement above would
    // say little about one of them.
    EXPECT_GT(skipped, cases / 5);
    EXPECT_GT(run, cases / 5);
}

TEST(CollisionDistance, DegeneratePolygonsStayFinite) {
    owned<polygon_shape_rec> line{polyshape_create()};
    const vec2 pts[] = {{-1, 0}, {0, 0}, {1, 0}};
    polyshape_setvertices(line.get(), pts, 3);
    // The middle point lies on the line between the others and is dropped, which leaves a polygon
    // of two vertices without area.
    ASSERT_EQ(line->count, 2);
    // No vertices are ever set, so this polygon stays empty.
    owned<polygon_shape_rec> empty{polyshape_create()};
    auto b = box(0.5, 0.5);
    const transform_rec xa = at(0, 0, 0.3);
    for (const transform_rec& xb : {at(0.2, 0.4), at(0, 3), at(1.2, 0.1, 1.0)}) {
        Tb2Manifold m{};
        b2collidepolygons(nullptr, m, line.get(), b.get(), xa, xb, false);
        for (int i = 0; i < m.point_count; ++i) EXPECT_TRUE(finite(m.points[i].local_point));
        // m may still hold points from the call before, so the count of 0 shows that it is
        // rewritten even when there is nothing to collide.
        b2collidepolygons(nullptr, m, empty.get(), b.get(), xa, xb, false);
        EXPECT_EQ(m.point_count, 0); // no vertices: nothing to touch
        auto c = circle(0.3);
        b2collidepolygonandcircle(nullptr, m, empty.get(), c.get(), xa, xb, false);
        EXPECT_EQ(m.point_count, 0);
        const Tb2DistanceOutput d = distance(line.get(), xa, b.get(), xb, true);
        EXPECT_TRUE(std::isfinite(d.distance));
        EXPECT_TRUE(finite(d.pointA) && finite(d.pointB));
    }
    Tb2TOIOutput out{};
    // The box starts with its near side at 2.5 and the line ends at x = 1. The box spans y from
    // -0.3 to 0.7, so it meets the tip of the line after about 1.5 of its 6 units of travel.
    b2timeofimpact(out, toi_input(line.get(), b.get(), {3, 0.2}, {-3, 0.2}));
    EXPECT_EQ(out.state, e_toi_touching);
    EXPECT_TRUE(std::isfinite(out.t));
}
} // namespace
