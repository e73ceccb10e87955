// Polygon manifolds in split form: b2collidepolygons (both polygons split once per call, the
// projections two to a register) against the plain one-vertex-at-a-time code, bit for bit, and
// the two-lane kernels against their plain forms on values chosen for the selection rules.
#include "physics/p2d_collide.h"
#include "physics/p2d_collide_climb.h"
#include "physics/p2d_collide_lanes.h"
#include "tests/physics/collision_shapes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {
using namespace collision_test;

// Comparing bit patterns tells +0 from -0 and lets a NaN equal an identical NaN; operator== would
// do neither, so each bit-for-bit check in the tests goes through here.
uint64_t bits(double d) { return std::bit_cast<uint64_t>(d); }

// A fixed-seed xorshift32 stream of values in [0, 1).
struct random_stream {
    // Must start nonzero: shifts and xors of 0 give 0 again, and the stream would return 0 for
    // ever. Each test seeds it with its own fixed constant.
    uint32_t state;
    double next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // Keeps the top 24 bits, so the largest result is 16777215 / 16777216, below 1. Callers
        // rely on that: int(next() * 4.0) is at most 3 and can index a table of four.
        return double(state >> 8) / 16777216.0;
    }
};

// Every field of two manifolds, bit for bit (only the point_count points are meaningful).
::testing::AssertionResult same_manifold(const Tb2Manifold& a, const Tb2Manifold& b) {
    // The counts are compared first because the loop below indexes both point arrays with a's
    // count.
    if (a.point_count != b.point_count)
        return ::testing::AssertionFailure()
               << "point counts " << a.point_count << " and " << b.point_count;
    // Without points the type, normal and face point carry no contact, so two empty manifolds are
    // equal whatever those fields hold.
    if (a.point_count == 0) return ::testing::AssertionSuccess();
    if (a.type != b.type) return ::testing::AssertionFailure() << "types differ";
    const auto same = [](vec2 u, vec2 v) {
        return bits(u.x) == bits(v.x) && bits(u.y) == bits(v.y);
    };
    if (!same(a.local_normal, b.local_normal)) return ::testing::AssertionFailure() << "normals";
    if (!same(a.local_point, b.local_point)) return ::testing::AssertionFailure() << "face points";
    for (int32_t i = 0; i < a.point_count; ++i) {
        const Tb2ManifoldPoint &p = a.points[size_t(i)], &q = b.points[size_t(i)];
        // The id key is part of the comparison, so a point at the right place that names the wrong
        // vertex or face still fails.
        if (!same(p.local_point, q.local_point) || p.id.key() != q.id.key() ||
            bits(p.normal_impulse) != bits(q.normal_impulse) ||
            bits(p.tangent_impulse) != bits(q.tangent_impulse))
            return ::testing::AssertionFailure() << "point " << i;
    }
    return ::testing::AssertionSuccess();
}

// The shape may end with fewer vertices than points given: three collinear points come out as a
// polygon of two. Callers that depend on the count must read it from the shape.
owned<polygon_shape_rec> polygon(const std::vector<vec2>& pts) {
    owned<polygon_shape_rec> p{polyshape_create()};
    polyshape_setvertices(p.get(), pts.data(), static_cast<int32_t>(pts.size()));
    return p;
}

// A regular polygon of n vertices and circumradius r, turned by phase.
owned<polygon_shape_rec> regular(int n, double r, double phase = 0.0) {
    // Vertex i sits at phase + 2 pi i / n, so the points run counterclockwise; for n = 8 they are
    // 45 degrees apart.
    std::vector<vec2> pts;
    for (int i = 0; i < n; ++i) {
        const double a = phase + 2.0 * M_PI * i / n;
        pts.push_back({r * std::cos(a), r * std::sin(a)});
    }
    return polygon(pts);
}

// The first guess of the hill climb (the side facing the other centroid), as the plain
// b2findmaxseparation takes it, to tell which way a climb went.
int32_t first_guess(const polygon_shape_rec& p1, const transform_rec& x1,
                    const polygon_shape_rec& p2, const transform_rec& x2) {
    const vec2 c1 = b2mul(x1, p1.centroid), c2 = b2mul(x2, p2.centroid);
    // The line between the centroids is turned back into p1's own frame, so that it can be
    // projected on p1's normals as they are stored, without turning each of them into the world.
    const vec2 dl = b2mult(x1.q, vec2{c2.x - c1.x, c2.y - c1.y});
    int32_t edge = 0;
    // With a start of -DBL_MAX and a strict comparison, a tie keeps the lower index, and a
    // direction of NaN beats nothing and leaves side 0.
    double best = -DBL_MAX;
    for (int32_t i = 0; i < p1.count; ++i) {
        const double d = p1.normals[size_t(i)].x * dl.x + p1.normals[size_t(i)].y * dl.y;
        if (d > best) {
            best = d;
            edge = i;
        }
    }
    return edge;
}

// Which paths a set of pairs reached, to show that the table runs all of them.
struct paths_seen {
    // Counters that add up over calls, so one object can follow a whole table. The climb counters
    // tell whether the search ended one side before its first guess (climb_back) or one side after
    // it (climb_on).
    int apart_on_a{}, apart_on_b{}, faceA{}, faceB{}, points[3]{}, climb_back{}, climb_on{};
    // manifolds of two points through the path of polygons of at most four vertices (on A's
    // face, on B's) and through the general one
    int small_faceA{}, small_faceB{}, general{};
};

// Runs the fast and the plain collision on the pair in both orders and compares the manifolds,
// then repeats the separation searches on its own to find out which path the pair took. Those
// searches feed only the counters in seen; the verdict comes from same_manifold alone.
void collide_both_ways(const polygon_shape_rec& a, const transform_rec& xa,
                       const polygon_shape_rec& b, const transform_rec& xb, paths_seen& seen,
                       const std::string& name) {
    // Both tables are indexed by the same k, so a shape and its transform change places together.
    // Swapping makes each shape the A polygon once, which reaches the code for faces of A and of B
    // from one case.
    const polygon_shape_rec* pair[2][2] = {{&a, &b}, {&b, &a}};
    const transform_rec* place[2][2] = {{&xa, &xb}, {&xb, &xa}};
    for (int k = 0; k < 2; ++k) {
        auto* p = const_cast<polygon_shape_rec*>(pair[k][0]);
        auto* q = const_cast<polygon_shape_rec*>(pair[k][1]);
        // Both start zeroed, so a field that neither form writes compares equal, while one that
        // only one form writes with a nonzero value shows up.
        Tb2Manifold fast{}, plain{};
        b2collidepolygons(nullptr, fast, p, q, *place[k][0], *place[k][1], false);
        b2collidepolygons_plain(nullptr, plain, p, q, *place[k][0], *place[k][1], false);
        // An expectation rather than an assertion: after a mismatch the remaining pairs still run
        // and still count their paths.
        EXPECT_TRUE(same_manifold(fast, plain)) << name << (k ? " (swapped)" : "");
        // A polygon manifold has 0, 1 or 2 points, which is what the array of three counters is
        // sized for.
        ++seen.points[fast.point_count];
        if (fast.point_count > 0) ++(fast.type == e_manifold_faceA ? seen.faceA : seen.faceB);
        if (fast.point_count == 2) {
            // Both polygons must have at most four vertices for the small path; a box against a
            // pentagon already counts as general.
            const bool small = p->count <= 4 && q->count <= 4;
            if (!small) ++seen.general;
            if (small) ++(fast.type == e_manifold_faceA ? seen.small_faceA : seen.small_faceB);
        }
        // A polygon without vertices has no side to search, and the wrap-around below would take a
        // remainder by zero. Its manifolds have been compared by this point, so only the path
        // counts are skipped.
        if (p->count < 1 || q->count < 1) continue;
        int32_t edge = 0;
        const double total = p->radius + q->radius;
        // B's sides are tried only when A's do not separate the pair, so apart_on_b means that A's
        // sides alone could not tell the polygons were apart. A gap counts only once it exceeds
        // the sum of both radii.
        if (b2findmaxseparation(edge, p, *place[k][0], q, *place[k][1]) > total) {
            ++seen.apart_on_a;
        } else if (b2findmaxseparation(edge, q, *place[k][1], p, *place[k][0]) > total) {
            ++seen.apart_on_b;
        }
        // Side 0 searches p's sides against q, side 1 the reverse, so each order of the pair
        // contributes two climbs.
        for (int side = 0; side < 2; ++side) {
            const polygon_shape_rec* p1 = side ? q : p;
            const polygon_shape_rec* p2 = side ? p : q;
            const transform_rec& x1 = side ? *place[k][1] : *place[k][0];
            const transform_rec& x2 = side ? *place[k][0] : *place[k][1];
            const int32_t guess = first_guess(*p1, x1, *p2, x2);
            b2findmaxseparation(edge, p1, x1, p2, x2);
            // Indices wrap: on a box a guess of 3 that ends at side 0 is one step on. The test
            // against guess matters for a count of 1, where the next side is the same side. With
            // two sides the next and the previous one coincide and both counters rise; on a box, a
            // climb of two steps raises neither.
            if (edge == (guess + 1) % p1->count && edge != guess) ++seen.climb_on;
            if (edge == (guess + p1->count - 1) % p1->count && edge != guess) ++seen.climb_back;
        }
    }
}

// Runs a table of placements chosen by hand, then random polygons, all through collide_both_ways.
// The counters checked at the end prove that the comparisons were not all made on one easy path.
TEST(CollisionLanes, PolygonManifoldsMatchThePlainCodeBitForBit) {
    auto unit = box(0.5, 0.5);
    auto wide = box(2.0, 0.25);
    auto thin = box(3.0, 0.05);
    auto tri = polygon({{0, 0}, {1, 0}, {0.3, 0.8}});
    auto penta = regular(5, 0.6, 0.1);
    auto octa = regular(8, 0.7);
    auto heptagon = regular(7, 0.5, 0.3);
    auto line = polygon({{-1, 0}, {0, 0}, {1, 0}});
    ASSERT_EQ(line->count, 2); // collinear points: a degenerate two-vertex polygon
    owned<polygon_shape_rec> empty{polyshape_create()};
    paths_seen seen{};
    // Holds plain pointers to shapes owned by the variables above, so those must outlive the
    // table. One shape may stand on both sides of a case, as unit does in the stacked boxes.
    struct pair_case {
        const char* name;
        const polygon_shape_rec* a;
        transform_rec xa;
        const polygon_shape_rec* b;
        transform_rec xb;
    };
    // The box unit reaches 0.5 from its centre, so two of them unturned touch exactly at a
    // distance of 1.0. At 0.99 they overlap by 0.01, while 1.015 and 1.03 leave gaps that only the
    // radii can bridge.
    const pair_case table[] = {
        {"stacked boxes", unit.get(), at(0, 0), unit.get(), at(0, 0.99)},
        {"stacked boxes, exact touch", unit.get(), at(0, 0), unit.get(), at(0, 1.0)},
        {"stacked boxes, within the radii", unit.get(), at(0, 0), unit.get(), at(0, 1.015)},
        {"stacked boxes, apart", unit.get(), at(0, 0), unit.get(), at(0, 1.03)},
        {"side by side", unit.get(), at(0, 0), unit.get(), at(0.995, 0)},
        {"corner to corner (ties of every side)", unit.get(), at(0, 0), unit.get(), at(1, 1)},
        {"same place (all separations tie)", unit.get(), at(0, 0), unit.get(), at(0, 0)},
        {"box half off a box", unit.get(), at(0, 0), unit.get(), at(0.6, 0.995)},
        {"rotated box on a plank", wide.get(), at(0, 0), unit.get(), at(0.3, 0.9, 0.3)},
        {"diamond on a plank", wide.get(), at(0, 0), unit.get(), at(0, 0.95, M_PI / 4)},
        {"tilted plank", thin.get(), at(0, 0, 0.05), unit.get(), at(2.5, 0.6, -0.02)},
        {"plank end against a box", thin.get(), at(0, 0), unit.get(), at(3.45, 0.2)},
        {"box near a plank end (long climb)", thin.get(), at(0, 0, 1.3), unit.get(),
         at(0.8, 2.9, 0.4)},
        {"triangle on a box", unit.get(), at(0, 0), tri.get(), at(-0.2, 0.49, 0.2)},
        {"triangle tip into a box", unit.get(), at(0, 0), tri.get(), at(0.1, 0.3, 2.0)},
        {"pentagon and octagon", penta.get(), at(0, 0), octa.get(), at(1.2, 0.3, 0.2)},
        {"octagons face to face", octa.get(), at(0, 0), octa.get(), at(1.29, 0)},
        {"heptagon on a box", unit.get(), at(0, 0, 0.7), heptagon.get(), at(0.2, 0.95, 1.1)},
        {"far apart", octa.get(), at(0, 0), unit.get(), at(40, -30, 1)},
        {"line on a box", unit.get(), at(0, 0), line.get(), at(0.1, 0.5, 0.01)},
        {"line through a box", unit.get(), at(0, 0), line.get(), at(0, 0, 0.7)},
        {"no vertices", empty.get(), at(0, 0), unit.get(), at(0, 0.5)},
    };
    for (const pair_case& c : table) collide_both_ways(*c.a, c.xa, *c.b, c.xb, seen, c.name);

    // Random polygons in random places around each other, most of them touching.
    random_stream random{0x9e3779b9u};
    const auto next = [&random] { return random.next(); };
    for (int trial = 0; trial < 3000; ++trial) {
        std::vector<owned<polygon_shape_rec>> shapes;
        for (int s = 0; s < 2; ++s) {
            // Between 3 and 8 points: next() * 6.0 stays below 6 and is cut to 0 through 5. The
            // polygon made from them may have fewer vertices, which mixes small and general pairs.
            std::vector<vec2> pts(3 + size_t(next() * 6.0));
            for (vec2& v : pts) v = {next() * 2.0 - 1.0, (next() * 2.0 - 1.0) * 0.6};
            shapes.push_back(polygon(pts));
        }
        // A's centre stays within 0.5 of the origin on each axis and B's within 1, close enough
        // for shapes of this size to meet often. Angles run to 7, a little over a full turn.
        const transform_rec xa = at(next() - 0.5, next() - 0.5, next() * 7.0);
        const transform_rec xb = at(next() * 2.0 - 1.0, next() * 2.0 - 1.0, next() * 7.0);
        collide_both_ways(*shapes[0], xa, *shapes[1], xb, seen, "random " + std::to_string(trial));
    }
    // Each path must have been reached at least once. If a change to the shapes or the stream left
    // one out, the comparisons above could pass without having tested it.
    EXPECT_GT(seen.apart_on_a, 0);
    EXPECT_GT(seen.apart_on_b, 0);
    EXPECT_GT(seen.faceA, 0);
    EXPECT_GT(seen.faceB, 0);
    EXPECT_GT(seen.points[0], 0);
    EXPECT_GT(seen.points[1], 0);
    EXPECT_GT(seen.points[2], 0);
    EXPECT_GT(seen.climb_on, 0);
    EXPECT_GT(seen.climb_back, 0);
    EXPECT_GT(seen.small_faceA, 0);
    EXPECT_GT(seen.small_faceB, 0);
    EXPECT_GT(seen.general, 0);
}

// Two side tables, every entry bit for bit; a NaN matches any NaN (which NaN an operation
// passes on depends on the order the compiler gives a product's operands, in any form).
::testing::AssertionResult same_table(const side_table_rec& a, const side_table_rec& b) {
    const auto same = [](double u, double v) {
        return bits(u) == bits(v) || (std::isnan(u) && std::isnan(v));
    };
    // All four entries are compared, including those past the count of a polygon with fewer sides,
    // so both forms must also agree on the padding.
    for (int e = 0; e < 4; ++e) {
        if (!same(a.separation[e], b.separation[e]))
            return ::testing::AssertionFailure() << "separation " << e;
        if (!same(a.nlx[e], b.nlx[e]) || !same(a.nly[e], b.nly[e]))
            return ::testing::AssertionFailure() << "normal " << e;
    }
    return ::testing::AssertionSuccess();
}

// A transform at (x, y) with the rotation given as its two values (exact quarter turns, -0,
// values no angle gives).
transform_rec turned(double x, double y, double c, double s) {
    // The values go in as given, without being brought to unit length. An exact quarter turn needs
    // this: std::cos(M_PI / 2) is about 6e-17, not 0, while c = 0 and s = 1 are exact.
    transform_rec xf{};
    xf.p = {x, y};
    xf.q.c = c;
    xf.q.s = s;
    return xf;
}

// Boxes placed for the box forms: exact quarter turns and signed zeros in the rotations and
// positions, ties of every kind, far and non-finite places, half-widths of either sign and 0.
struct box_pair_case {
    // Keeps half-widths rather than shapes, so a test builds its own boxes and decides itself what
    // to do with sizes that the box forms refuse.
    std::string name;
    double ax, ay, bx, by; // half-widths of A and B
    transform_rec xa, xb;
};

std::vector<box_pair_case> box_pair_cases() {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The sizes include some that do not get the box flag, such as a width of 0 or of 2^-500. The
    // side table test skips those; the manifold test runs them too and needs the same answer from
    // whichever path takes over.
    std::vector<box_pair_case> cases = {
        {"stacked", 0.5, 0.5, 0.5, 0.5, at(0, 0), at(0, 0.99)},
        {"stacked, exact touch", 0.5, 0.5, 0.5, 0.5, at(0, 0), at(0, 1.0)},
        {"stacked, apart", 0.5, 0.5, 0.5, 0.5, at(0, 0), at(0, 1.03)},
        {"side by side", 0.5, 0.5, 0.5, 0.5, at(0, 0), at(0.995, 0)},
        {"corner to corner", 0.5, 0.5, 0.5, 0.5, at(0, 0), at(1, 1)},
        {"same place", 0.5, 0.5, 0.5, 0.5, at(0, 0), at(0, 0)},
        {"half off", 0.5, 0.5, 0.5, 0.5, at(0, 0), at(0.6, 0.995)},
        {"on the ground", 40.0, 0.5, 0.5, 0.5, at(0, -0.5), at(3.25, 0.495, 0.001)},
        {"diamond on a plank", 2.0, 0.25, 0.5, 0.5, at(0, 0), at(0, 0.95, M_PI / 4)},
        {"long climb", 3.0, 0.05, 0.5, 0.5, at(0, 0, 1.3), at(0.8, 2.9, 0.4)},
        {"quarter turn", 1.0, 0.25, 0.5, 0.5, turned(0, 0, 0.0, 1.0), turned(0.7, 0.2, 1.0, 0.0)},
        {"half turn", 1.0, 0.25, 0.5, 0.5, turned(0, 0, -1.0, 0.0), turned(0.2, 0.7, 0.0, -1.0)},
        {"turns of -0", 0.5, 0.5, 0.5, 0.5, turned(-0.0, 0, 1.0, -0.0), turned(0, 0.99, -0.0, 1.0)},
        {"positions of -0", 0.5, 0.5, 0.5, 0.5, turned(-0.0, -0.0, 1, 0), turned(-0.0, 1.0, 1, 0)},
        {"negative half-widths", -0.5, 0.5, 0.5, -0.5, at(0, 0), at(0.1, 0.99, 0.2)},
        {"zero width", 0.0, 0.5, 0.5, 0.0, at(0, 0), at(0.3, 0.4, 0.7)},
        {"tiny boxes", 0x1p-50, 0x1.8p-50, 0x1p-49, 0x1p-50, at(0, 0),
         turned(0x1p-50, 0x1.8p-49, 1, 0)},
        {"boxes too small for the box forms", 0x1p-500, 0x1p-500, 0x1p-499, 0x1p-500, at(0, 0),
         turned(0x1p-500, 0x1.8p-499, 1, 0)},
        {"huge boxes", 0x1p500, 0x1.4p499, 0x1p500, 0x1p500, at(0, 0),
         turned(0x1p499, 0x1.ffp500, 0, 1)},
        {"sides whose squares round", 1.0 + 0x1p-52, 3.0 * (1.0 + 0x1p-51), 0.1, 0.7, at(0, 0),
         at(0.05, 4.4, 0.01)},
        {"far apart", 0.5, 0.5, 0.5, 0.5, at(1e300, -1e300), at(-1e300, 1e300, 1)},
        {"infinitely far", 0.5, 0.5, 0.5, 0.5, at(0, 0), at(inf, 0.5)},
        {"NaN place", 0.5, 0.5, 0.5, 0.5, at(0, 0), at(nan, 0.5)},
        {"NaN turn", 0.5, 0.5, 0.5, 0.5, at(0, 0), turned(0, 0.9, nan, nan)},
        {"infinite turn value", 0.5, 0.5, 0.5, 0.5, at(0, 0), turned(0, 0.9, inf, 0.0)},
        {"infinite turn values", 0.5, 0.5, 0.5, 0.5, turned(0, 0, inf, 0.5), at(0.2, 0.9)},
        {"infinite turn values of both signs", 0.5, 0.5, 0.5, 0.5, at(0, 0),
         turned(0.2, 0.9, 0.5, -inf)},
        {"huge turn values", 0.5, 0.5, 0.5, 0.5, at(0, 0), turned(0, 0.9, 1e300, -1e300)},
    };
    random_stream random{0x1b873593u};
    const auto next = [&random] { return random.next(); };
    for (int trial = 0; trial < 3000; ++trial) {
        // No half-width falls below 0.05 or reaches 2.05, so the random boxes all lie within the
        // sizes the box forms accept.
        const double ax = 0.05 + 2.0 * next(), ay = 0.05 + next(), bx = 0.05 + next();
        const double by = 0.05 + 2.0 * next();
        // every fourth turn an exact multiple of a quarter turn
        const auto turn = [&](double x, double y) {
            // The index is drawn even when the turn then comes from an angle. For index 1 the pair
            // is c = 0, s = 1, a quarter turn counterclockwise.
            const int quarter = int(next() * 4.0);
            const double c[4] = {1, 0, -1, 0}, sn[4] = {0, 1, 0, -1};
            // The condition looks at the trial, not at the call, so both boxes of trials 0, 4, 8
            // and so on get exact turns. That gives parallel and perpendicular sides, and with
            // them exact ties, which random angles would hardly ever produce.
            if (trial % 4 == 0) return turned(x, y, c[quarter], sn[quarter]);
            return at(x, y, next() * 7.0);
        };
        const transform_rec xa = turn(next() - 0.5, next() - 0.5);
        const transform_rec xb = turn(2.5 * (next() - 0.5), 2.5 * (next() - 0.5));
        cases.push_back({"random " + std::to_string(trial), ax, ay, bx, by, xa, xb});
    }
    return cases;
}

// Values of the general and the box forms: equal, or both NaN (a box form may give a zero of
// the other sign, which no comparison sees).
bool same_value(double u, double v) { return u == v || (std::isnan(u) && std::isnan(v)); }

// Checks the box flag on each shape and then collides that shape anyway. A flag set wrongly would
// send a shape that is not a box into code that assumes the box layout, and the second part shows
// such an error as a wrong manifold.
TEST(BoxManifolds, OnlyTheSetAsBoxLayoutIsABox) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct layout_case {
        const char* name;
        owned<polygon_shape_rec> shape;
        bool want;
    };
    std::vector<layout_case> table;
    table.push_back({"a box", box(0.5, 0.25), true});
    table.push_back({"a box of negative half-widths", box(-0.5, 0.25), true});
    table.push_back({"a box of zero width", box(0.0, 0.25), false});
    // Both limits are themselves accepted. The next two cases use the nearest double outside each:
    // 0x1.fffffffffffffp-51 is the largest below 2^-50, and 0x1.0000000000001p500 the smallest
    // above 2^500.
    table.push_back({"half-widths of 2^-50 and 2^500", box(0x1p-50, 0x1p500), true});
    table.push_back({"a half-width below 2^-50", box(0x1.fffffffffffffp-51, 0.25), false});
    table.push_back({"a half-width above 2^500", box(0.5, 0x1.0000000000001p500), false});
    table.push_back({"infinite half-width", box(inf, 0.25), false});
    table.push_back({"NaN half-width", box(0.5, nan), false});
    // The same four corners as box(0.5, 0.25), but given as vertices through
    // polyshape_setvertices. The flag has to stay off although the outline is the same.
    table.push_back({"the corners of a box as vertices",
                     polygon({{-0.5, -0.25}, {0.5, -0.25}, {0.5, 0.25}, {-0.5, 0.25}}), false});
    table.push_back({"a triangle", polygon({{0, 0}, {1, 0}, {0.3, 0.8}}), false});
    table.push_back({"an octagon", regular(8, 0.7), false});
    // Starts from a shape that has the flag, changes its fields directly and runs polyshape_split
    // again, after which the flag must be gone. The split has to come after the edit, since the
    // edit alone touches only the fields it names.
    const auto edited = [&](const char* name, auto&& edit) {
        owned<polygon_shape_rec> p = box(0.5, 0.25);
        edit(*p);
        polyshape_split(p.get());
        table.push_back({name, std::move(p), false});
    };
    edited("a vertex moved", [](polygon_shape_rec& p) { p.vertices[3].x = -0.4; });
    edited("a vertex's zero turned to -0", [](polygon_shape_rec& p) {
        p.vertices[0] = {-0.0, -0.25};
        p.vertices[1] = {0.0, -0.25};
        p.vertices[2] = {0.0, 0.25};
        p.vertices[3] = {0.0, 0.25};
    });
    // (0.6, 0.8) is still of unit length, since 0.36 + 0.64 = 1, so only the direction can give
    // the change away.
    edited("a normal turned", [](polygon_shape_rec& p) { p.normals[1] = {0.6, 0.8}; });
    // -0.0 == 0.0 holds, so a check of the layout by plain equality would miss this edit. The
    // expected result requires the check to see the sign of a zero.
    edited("a normal's zero of the other sign", [](polygon_shape_rec& p) {
        p.normals[0] = {-0.0, -1.0};
    });
    edited("the centroid moved", [](polygon_shape_rec& p) { p.centroid = {0.0, 0.1}; });
    // Only the count changes; the vertices and normals are still those of a box, so the flag must
    // depend on the count as well.
    edited("three vertices", [](polygon_shape_rec& p) { p.count = 3; });
    // The clone has to carry the flag over, or a copied box would quietly leave the box path. It
    // is taken before the push_back, which may move the table's elements.
    owned<polygon_shape_rec> copy{
        static_cast<polygon_shape_rec*>(polyshape_clone(table[0].shape.get()))};
    table.push_back({"a clone of a box", std::move(copy), true});
    auto other = box(0.5, 0.5);
    // Needed only for the call; this test does not look at the counts.
    paths_seen seen{};
    for (const layout_case& c : table) {
        EXPECT_EQ(c.shape->box, c.want) << c.name;
        // Whatever the layout, the manifolds are the plain code's.
        collide_both_ways(*c.shape, at(0, 0), *other, at(0.2, 0.45, 0.1), seen, c.name);
        // The second placement turns the shape by 1.6, just past a quarter turn of about 1.571, so
        // that its sides come close to parallel with the other box without being so.
        collide_both_ways(*c.shape, at(0, 0, 1.6), *other, at(0.3, 0.3, 0.0), seen, c.name);
    }
}

// Builds three tables for each pair: the general one, the plain box form and the machine's box
// form. The two box forms must agree in every bit, while the general table is matched by value
// only, since a zero may differ in sign.
TEST(BoxManifolds, BoxSideTablesEqualTheGeneralOnes) {
    int nonzero_turns = 0, quarter_turns = 0;
    for (const box_pair_case& c : box_pair_cases()) {
        auto a = box(c.ax, c.ay), b = box(c.bx, c.by);
        if (!a->box || !b->box) continue; // half-widths the box forms do not take
        // Looks at A's turn only. No turn at all also counts as a quarter turn here, because its
        // sine is 0.
        if (c.xa.q.s == 0.0 || c.xa.q.c == 0.0)
            ++quarter_turns;
        else
            ++nonzero_turns;
        for (int k = 0; k < 2; ++k) {
            const polygon_shape_rec& p1 = k ? *b : *a;
            const polygon_shape_rec& p2 = k ? *a : *b;
            const transform_rec& x1 = k ? c.xb : c.xa;
            const transform_rec& x2 = k ? c.xa : c.xb;
            polygon_lanes_rec l1, l2;
            p2d_lanes::plain::fill(l1, p1, x1);
            p2d_lanes::plain::fill(l2, p2, x2);
            // Zeroed first, so an entry that one form failed to write would not be compared as
            // leftover memory.
            side_table_rec general{}, plain_box{}, machine_box{};
            p2d_lanes::plain::side_table(general, l1, x1, l2, x2);
            p2d_lanes::plain::box_side_table(plain_box, l1, x1, l2, x2);
            p2d_lanes::machine::box_side_table(machine_box, l1, x1, l2, x2);
            const std::string name = c.name + (k ? " (swapped)" : "");
            // The box forms compute the same operations as each other, bit for bit.
            EXPECT_TRUE(same_table(machine_box, plain_box)) << name;
            // The comparison of the two box forms comes before this filter, so it covers infinite
            // and NaN turns too. Only the turns are filtered: a NaN or infinite position still has
            // to give the general table's values.
            const bool finite = std::isfinite(x1.q.c) && std::isfinite(x1.q.s) &&
                                std::isfinite(x2.q.c) && std::isfinite(x2.q.s);
            if (!finite) continue; // the box forms are not used there
            for (int e = 0; e < 4; ++e) {
                EXPECT_TRUE(same_value(plain_box.separation[e], general.separation[e]))
                    << name << " side " << e << ": " << plain_box.separation[e] << " "
                    << general.separation[e];
                EXPECT_TRUE(same_value(plain_box.nlx[e], general.nlx[e])) << name << " " << e;
                EXPECT_TRUE(same_value(plain_box.nly[e], general.nly[e])) << name << " " << e;
            }
        }
    }
    EXPECT_GT(quarter_turns, 0);
    EXPECT_GT(nonzero_turns, 0);
}

// A box's normals are always (0, -1), (1, 0), (0, 1), (-1, 0), so the search can work from the
// direction alone and is given no box. For v = (1, 0) the products are 0, 1, 0, -1: index 3 is the
// least and index 1 the greatest.
TEST(BoxManifolds, BoxNormalSearchesKeepThePlainChoice) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The diagonals and zeros make ties: (1, 1) gives -1, 1, 1, -1, where the least must be index
    // 0 and not 3. An infinity brings in NaN without a NaN in the input, since (inf, 1) on the
    // normal (0, -1) multiplies infinity by 0.
    std::vector<vec2> table = {
        {1, 0},
        {0, 1},
        {-1, 0},
        {0, -1},
        {1, 1},
        {-1, 1},
        {1, -1},
        {-1, -1},
        {0, 0},
        {-0.0, 0},
        {0, -0.0},
        {-0.0, -0.0},
        {nan, 1},
        {1, nan},
        {nan, nan},
        {inf, 1},
        {1, -inf},
        {inf, inf},
        {DBL_MAX, -DBL_MAX},
        {-DBL_MAX, 0},
        {5e-324, -5e-324},
    };
    random_stream random{0x85ebca6bu};
    for (int i = 0; i < 500; ++i) {
        const double a = 7.0 * random.next();
        table.push_back({std::cos(a), std::sin(a)});
    }
    // The half-widths do not matter here, since only the normals are searched and they are the
    // same for each accepted box.
    auto b = box(0.5, 0.25);
    polygon_lanes_rec l;
    p2d_lanes::attach(l, *b);
    for (const vec2 v : table) {
        const int32_t least = p2d_lanes::plain::min_dot_index(l.nx, l.ny, 4, v);
        const int32_t greatest = p2d_lanes::plain::max_dot_index(l.nx, l.ny, 4, v);
        // The template argument picks the search: true for the least product, false for the
        // greatest. Both are held to the index the general search gives, NaN directions included.
        EXPECT_EQ(p2d_lanes::plain::box_normal_index<true>(v), least) << v.x << " " << v.y;
        EXPECT_EQ(p2d_lanes::machine::box_normal_index<true>(v), least) << v.x << " " << v.y;
        EXPECT_EQ(p2d_lanes::plain::box_normal_index<false>(v), greatest) << v.x << " " << v.y;
        EXPECT_EQ(p2d_lanes::machine::box_normal_index<false>(v), greatest) << v.x << " " << v.y;
    }
}

// Tries all 6^4 = 1296 tables from each of the 4 sides, 5184 climbs in all, so no pattern of ties,
// zeros and NaN among these values is left to chance.
TEST(BoxManifolds, FourSideClimbIsTheClimb) {
    // Every table of four values from the list (ties, signed zeros, NaN), from every side.
    const double values[] = {0.0, -0.0, 1.0, 2.0, 3.0, std::numeric_limits<double>::quiet_NaN()};
    constexpr int n = 6;
    int stayed = 0, back = 0, on = 0, back_far = 0, on_far = 0;
    for (int code = 0; code < n * n * n * n; ++code) {
        double t[4];
        // Reads code as a number in base 6 whose digit i picks t[i]. Code 8 is 2 + 1 * 6 and gives
        // {1.0, -0.0, 0.0, 0.0}.
        for (int i = 0, c = code; i < 4; ++i, c /= n) t[i] = values[c % n];
        for (int32_t e = 0; e < 4; ++e) {
            int32_t want_edge = -1, got_edge = -1;
            // The general climb asks for a side's separation through the callable when it needs
            // it, while the four-side form gets the finished table. Both see the same numbers, so
            // any difference lies in the climb itself.
            const double want = p2d_climb::climb_to_max_separation(want_edge, 4, e,
                                                                   [&](int32_t i) { return t[i]; });
            const double got = p2d_climb::climb_four_sides(got_edge, e, t);
            ASSERT_EQ(got_edge, want_edge) << code << " from " << e;
            // Compared by bits, because a tie of 0.0 and -0.0 could otherwise hide that the value
            // came from the wrong side.
            ASSERT_EQ(bits(got), bits(want)) << code << " from " << e;
            // The steps forward from the start, wrapped into 0 to 3. From side 3 to side 0 this is
            // (0 - 3 + 4) % 4 = 1, one step on; a 3 means one step back.
            const int32_t step = (want_edge - e + 4) % 4;
            stayed += step == 0;
            on += step == 1;
            back += step == 3;
            // two steps: the far side, reached one way or the other
            const bool first_back = t[(e + 3) % 4] > t[e] && t[(e + 3) % 4] > t[(e + 1) % 4];
            // From side 0, the table {1, 0, 3, 2} reaches side 2 backwards over side 3, and {1, 2,
            // 3, 0} reaches it forwards over side 1. The end is the same, so the neighbours'
            // values have to tell the two ways apart.
            back_far += step == 2 && first_back;
            on_far += step == 2 && !first_back;
        }
    }
    EXPECT_GT(stayed, 0);
    EXPECT_GT(on, 0);
    EXPECT_GT(back, 0);
    EXPECT_GT(on_far, 0);
    EXPECT_GT(back_far, 0);
}

// Takes each case, including the non-finite turns and the sizes that the box forms refuse, and
// demands equal bits in the finished manifold. A zero of the other sign is tolerated in the side
// tables but must not reach the result.
TEST(BoxManifolds, BoxManifoldsMatchThePlainCodeBitForBit) {
    paths_seen seen{};
    for (const box_pair_case& c : box_pair_cases()) {
        auto a = box(c.ax, c.ay), b = box(c.bx, c.by);
        collide_both_ways(*a, c.xa, *b, c.xb, seen, c.name);
    }
    EXPECT_GT(seen.apart_on_a, 0);
    EXPECT_GT(seen.apart_on_b, 0);
    EXPECT_GT(seen.points[1], 0);
    EXPECT_GT(seen.small_faceA, 0);
    EXPECT_GT(seen.small_faceB, 0);
    EXPECT_GT(seen.climb_on, 0);
    EXPECT_GT(seen.climb_back, 0);
}

// Runs the clip of a segment against a line in two forms: one fills an output array and returns
// how many points remain, the other changes its two points in place and says whether both remain.
// They must agree on that answer and, where two points are kept, on places and keys.
TEST(CollisionLanes, ClippingInValuesKeepsTheTwoPointsOfTheArrayForm) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct clip_case {
        const char* name;
        vec2 a, b, normal;
        double offset;
    };
    // A point is inside when its product with the normal, less the offset, is at most 0. In the
    // first crossing case the ends lie at -0.5 and 0.5, so the cut is halfway, at (0.5, 0.25).
    // With ends at -1e-200 and 1e-200 the product of the distances underflows to zero, which no
    // longer reads as a crossing, and a single point is left.
    std::vector<clip_case> table = {
        {"both inside", {0, 0}, {1, 0}, {1, 0}, 2.0},
        {"first inside, crossing", {0, 0}, {1, 0.5}, {1, 0}, 0.5},
        {"second inside, crossing", {0, 0}, {1, -0.5}, {-1, 0}, -0.5},
        {"both outside", {0, 0}, {1, 0}, {1, 0}, -2.0},
        {"first on the line, second outside", {0, 0}, {1, 0}, {1, 0}, 0.0},
        {"first on the line, second inside", {0, 0}, {-1, 0}, {1, 0}, 0.0},
        {"on the line at -0", {-0.0, 0}, {-1, 0}, {1, 0}, 0.0},
        {"crossing too close to tell (the product underflows)",
         {-1e-200, 0},
         {1e-200, 0},
         {1, 0},
         0.0},
        {"a NaN end", {nan, 0}, {-1, 0}, {1, 0}, 0.0},
        {"one point twice", {0.25, 0.25}, {0.25, 0.25}, {0, 1}, 1.0},
        {"turned normal", {-0.3, 0.7}, {0.9, -0.2}, {0.6, 0.8}, 0.1},
    };
    random_stream random{0x68e31da4u};
    const auto next = [&random] { return random.next() * 2.0 - 1.0; };
    for (int i = 0; i < 2000; ++i) {
        // Angles from -4 to 4 span more than a full turn, so normals point in all directions.
        const double angle = 4.0 * next();
        table.push_back({"random",
                         {next(), next()},
                         {next(), next()},
                         {std::cos(angle), std::sin(angle)},
                         0.5 * next()});
    }
    int kept_two = 0, fewer = 0, crossed = 0;
    for (const clip_case& c : table) {
        Tb2ClipVertices in{};
        in[0].v = c.a;
        // The two ends get different keys, so a result that has the right places but swaps the
        // ends is still caught.
        in[0].id.set_key(0x00010203u);
        in[1].v = c.b;
        in[1].id.set_key(0x01000504u);
        Tb2ClipVertices out{};
        const int32_t n = b2clipsegmenttoline(out, in, c.normal, c.offset, 7);
        // Copies, since the form under test overwrites its points, while the array form reads the
        // ends from in.
        clip_point p0{c.a, in[0].id.key()}, p1{c.b, in[1].id.key()};
        const bool two = clip_keeping_two(p0, p1, c.normal, c.offset, 7);
        ASSERT_EQ(two, n == 2) << c.name;
        // With fewer than two points only the verdict is compared; what p0 and p1 hold then is not
        // checked, and a caller should not use it.
        if (!two) {
            ++fewer;
            continue;
        }
        ++kept_two;
        // When both ends are inside, the second output is the second input with its key unchanged.
        // A cut point gets a key of its own and comes last, so a different key here marks a
        // crossing.
        crossed += out[1].id.key() == in[1].id.key() ? 0 : 1;
        const clip_point got[2] = {p0, p1};
        for (int k = 0; k < 2; ++k) {
            EXPECT_EQ(bits(got[k].v.x), bits(out[size_t(k)].v.x)) << c.name << " " << k;
            EXPECT_EQ(bits(got[k].v.y), bits(out[size_t(k)].v.y)) << c.name << " " << k;
            EXPECT_EQ(got[k].key, out[size_t(k)].id.key()) << c.name << " " << k;
        }
    }
    EXPECT_GT(kept_two, 0);
    EXPECT_GT(fewer, 0);
    EXPECT_GT(crossed, 0);
}

// Checks the split arrays of fresh polygons and of clones, whose arrays must hold the same values
// as the original's.
TEST(CollisionLanes, SplitArraysFollowTheVerticesAndRepeatTheFirst) {
    for (int n : {3, 4, 5, 7, 8}) {
        auto p = regular(n, 1.0, 0.2);
        ASSERT_EQ(p->count, n);
        auto copy =
            owned<polygon_shape_rec>{static_cast<polygon_shape_rec*>(polyshape_clone(p.get()))};
        // Arrays are filled up to 4 or 8 entries: a pentagon takes 8, with entries 5, 6 and 7
        // repeating its first vertex and normal.
        const int entries = n <= 4 ? 4 : 8;
        for (const polygon_shape_rec* s : {p.get(), copy.get()}) {
            polygon_lanes_rec l;
            p2d_lanes::attach(l, *s);
            // pairs counts registers of two values each, so 4 entries make 2 pairs.
            ASSERT_EQ(2 * l.pairs, entries);
            for (int i = 0; i < entries; ++i) {
                // Repeating entry 0 keeps the padding harmless in a search: it can tie with the
                // first entry but never beat it, so a loop over whole registers still ends on a
                // real index.
                const size_t k = size_t(i < n ? i : 0);
                EXPECT_EQ(bits(l.vx[i]), bits(p->vertices[k].x)) << n << " " << i;
                EXPECT_EQ(bits(l.vy[i]), bits(p->vertices[k].y)) << n << " " << i;
                EXPECT_EQ(bits(l.nx[i]), bits(p->normals[k].x)) << n << " " << i;
                EXPECT_EQ(bits(l.ny[i]), bits(p->normals[k].y)) << n << " " << i;
            }
        }
    }
    // A box: its four vertices, then their y, then the normals, one after the other.
    auto b = box(0.5, 2.0);
    // Side i runs from vertex i to the next one, so entry 0 is the bottom side from (-0.5, -2) to
    // (0.5, -2) with the normal (0, -1). The order of the four groups is fixed as well, since code
    // that reads the lanes by offset depends on it.
    const std::array<double, 16> want = {-0.5, 0.5, 0.5, -0.5, -2.0, -2.0, 2.0, 2.0,
                                         0.0,  1.0, 0.0, -1.0, -1.0, 0.0,  1.0, 0.0};
    for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(b->split.lanes[i], want[i]) << i;
}

#ifdef __SSE2__
// A split array of count values (ys[i] = 0, or -0 where the value is -0) padded as the shape
// pads it, so that xs[i] * 1 + ys[i] * 0 is exactly value i.
struct value_lanes {
    // An SSE2 register holds 16 bytes, and aligned loads fault on an address that is not a
    // multiple of 16.
    alignas(16) double xs[8]{};
    alignas(16) double ys[8]{};
    int32_t count{};
};

// Expects 1 to 8 values. An empty list would have no first value to pad with, and more than 8
// would not fit the arrays.
value_lanes lanes_of(const std::vector<double>& values) {
    value_lanes l{};
    l.count = static_cast<int32_t>(values.size());
    const int entries = l.count <= 4 ? 4 : 8;
    for (int i = 0; i < entries; ++i) {
        const double v = values[size_t(i < l.count ? i : 0)];
        l.xs[i] = v;
        // The sum needs a matching zero: -0 + -0 is -0, but -0 + 0 is +0. With a plain 0 here the
        // value -0 would be lost before the search saw it.
        l.ys[i] = std::signbit(v) && v == 0.0 ? -0.0 : 0.0;
    }
    return l;
}

// Values for the selection rules: ties, +0/-0, NaN, all NaN, infinities, +-max_double,
// subnormals, counts 1 to 8.
const std::vector<std::vector<double>>& selection_cases() {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // In the second row of distinct values the ties fall both inside a register and across
    // registers. For {2, 3, 1, 1, 0.5, 0.5, 4, 0.5} the least appears at entries 4, 5 and 7, and
    // the answer must be 4, so merging the lanes must not prefer a later one.
    static const std::vector<std::vector<double>> table = {
        {3.0},
        {1.0, 1.0, 1.0, 1.0},
        {2.0, 1.0, 1.0, 3.0},
        {2.0, 3.0, 1.0, 1.0, 0.5, 0.5, 4.0, 0.5},
        {0.0, -0.0, 0.0},
        {-0.0, 0.0, -1.0, 1.0, -1.0},
        {nan, 2.0, nan, 1.0},
        {nan, nan, nan},
        {nan, nan, nan, nan, nan, nan, nan, nan},
        {DBL_MAX, DBL_MAX, -DBL_MAX, -DBL_MAX},
        {DBL_MAX, inf, nan, DBL_MAX, inf},
        {-DBL_MAX, -inf, nan, 5.0},
        {inf, -inf, inf, -inf, 0.0, 0.0},
        {1e-300, -1e-300, 5e-324, -5e-324, 0.0, 1e300, -1e300},
        {7.0, 6.0, 5.0, 4.0, 3.0, 2.0, 1.0},
        {1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0},
    };
    return table;
}

TEST(CollisionLanes, TwoLaneSelectionKeepsThePlainTieRules) {
    const std::vector<std::vector<double>>& table = selection_cases();
    // Projecting on (1, 0) returns each listed value unchanged, so the searches choose among
    // exactly those numbers.
    const vec2 one{1.0, 0.0};
    for (size_t t = 0; t < table.size(); ++t) {
        const value_lanes l = lanes_of(table[t]);
        EXPECT_EQ(p2d_lanes::sse2::min_dot_index(l.xs, l.ys, l.count, one),
                  p2d_lanes::plain::min_dot_index(l.xs, l.ys, l.count, one))
            << "case " << t;
        EXPECT_EQ(p2d_lanes::sse2::max_dot_index(l.xs, l.ys, l.count, one),
                  p2d_lanes::plain::max_dot_index(l.xs, l.ys, l.count, one))
            << "case " << t;
    }
    // Unit vectors projected on turned directions: near ties in the last bits.
    for (int n = 1; n <= 8; ++n) {
        // The polygon turns by 0.01 per step and the direction by 0.1, so they drift against each
        // other and cover about a full turn in 64 steps.
        for (int k = 0; k < 64; ++k) {
            auto p = regular(n < 3 ? 3 : n, 1.0, 0.01 * k);
            // A polygon cannot be built from fewer than three points, so a triangle is cut down.
            // The split must then be redone, because the padding depends on the count: entries
            // past it have to repeat vertex 0, not keep the triangle's others.
            if (n < 3) { // one or two vertices of the triangle
                p->count = n;
                polyshape_split(p.get());
            }
            const double a = 0.1 * k;
            const vec2 v{std::cos(a), std::sin(a)};
            polygon_lanes_rec l;
            p2d_lanes::attach(l, *p);
            EXPECT_EQ(p2d_lanes::sse2::min_dot_index(l.vx, l.vy, n, v),
                      p2d_lanes::plain::min_dot_index(l.vx, l.vy, n, v))
                << n << " " << k;
            EXPECT_EQ(p2d_lanes::sse2::max_dot_index(l.nx, l.ny, n, v),
                      p2d_lanes::plain::max_dot_index(l.nx, l.ny, n, v))
                << n << " " << k;
        }
    }
}

TEST(CollisionLanes, SideTablesKeepThePlainVertexChoice) {
    // Poly2's entries project to the listed values on a normal of (1, 0) and to their negation
    // on (-1, 0); its world vertices are markers, so a side's separation tells which entry the
    // search chose. Poly1 sits at the origin unturned with sides facing +x and -x.
    // The selection cases, each cut to its first four values (poly2 has at most four).
    std::vector<std::vector<double>> table;
    // Longer lists are cut because a side table handles at most four vertices; shorter ones keep
    // their length and so test the padding.
    for (const std::vector<double>& values : selection_cases())
        table.emplace_back(values.begin(), values.begin() + std::min<size_t>(values.size(), 4));
    alignas(16) const double side_x[4] = {1.0, -1.0, 1.0, -1.0};
    alignas(16) const double zeros[4] = {};
    // Distinct powers of two, so the separations come out exact and each names a single entry.
    alignas(16) const double marker_x[4] = {0.5, 0.25, 0.125, 0.0625};
    polygon_lanes_rec l1{};
    // Poly1's world vertices stay at zero from the initialisation, so a separation is just the
    // chosen marker times the side's normal, with nothing subtracted.
    l1.vx = l1.vy = l1.ny = zeros;
    l1.nx = side_x;
    l1.count = 4;
    l1.pairs = 2;
    const transform_rec still = at(0, 0);
    for (size_t t = 0; t < table.size(); ++t) {
        // l2 only points into this object's arrays, so it must live until both tables are built.
        const value_lanes values = lanes_of(table[t]);
        polygon_lanes_rec l2{};
        l2.vx = values.xs;
        l2.vy = values.ys;
        l2.nx = l2.ny = zeros;
        l2.count = values.count;
        l2.pairs = 2;
        for (int i = 0; i < 4; ++i) {
            // The markers are padded like the values, so a choice in the padding would still
            // report the marker of entry 0.
            l2.wx[i] = marker_x[i < values.count ? i : 0];
            l2.wy[i] = 0.0;
        }
        side_table_rec fast{}, plain{};
        p2d_lanes::sse2::side_table(fast, l1, still, l2, still);
        p2d_lanes::plain::side_table(plain, l1, still, l2, still);
        EXPECT_TRUE(same_table(fast, plain)) << "case " << t;
        // The choice itself (the first strict least of the values, or of their negation, and
        // entry 0 when none is below max_double): the separation is that entry's marker.
        for (int e = 0; e < 4; ++e) {
            const vec2 normal{side_x[e], 0.0};
            const int32_t want = p2d_lanes::plain::min_dot_index(l2.vx, l2.vy, l2.count, normal);
            // For the values {2, 1, 1, 3} the side facing +x picks entry 1 and gives 0.25. Facing
            // -x the values become -2, -1, -1, -3, entry 3 is the least, and the separation is
            // -0.0625.
            EXPECT_EQ(fast.separation[e], marker_x[want] * side_x[e])
                << "case " << t << " side " << e;
        }
    }
}

// Compares the tables on real polygons of at most four vertices, and then each real side with
// b2edgeseparation, which ties the table to the single-side measurement and not only to its other
// form.
TEST(CollisionLanes, SideTablesMatchThePlainOnesBitForBit) {
    struct placed_case {
        const char* name;
        owned<polygon_shape_rec> a, b;
        transform_rec xa, xb;
    };
    std::vector<placed_case> cases;
    cases.push_back({"same place, unturned", box(0.5, 0.5), box(0.5, 0.5), at(0, 0), at(0, 0)});
    cases.push_back({"stacked", box(0.5, 0.5), box(0.5, 0.5), at(0, 0), at(0, 0.99)});
    cases.push_back({"corner to corner", box(0.5, 0.5), box(0.5, 0.5), at(0, 0), at(1, 1)});
    cases.push_back({"diamond", box(2.0, 0.25), box(0.5, 0.5), at(0, 0), at(0, 0.95, M_PI / 4)});
    cases.push_back({"triangle", box(0.5, 0.5), polygon({{0, 0}, {1, 0}, {0.3, 0.8}}), at(0, 0),
                     at(-0.2, 0.49, 0.2)});
    cases.push_back(
        {"line", box(0.5, 0.5), polygon({{-1, 0}, {0, 0}, {1, 0}}), at(0, 0), at(0.1, 0.5, 0.01)});
    const double nan = std::numeric_limits<double>::quiet_NaN();
    transform_rec lost = at(0, 0);
    // Only the rotation is NaN while the position stays finite, so the NaN has to travel through
    // the turned normals and vertices to reach the separations.
    lost.q.c = lost.q.s = nan;
    cases.push_back({"a turn of NaN", box(0.5, 0.5), box(0.5, 0.5), at(0, 0), lost});
    random_stream random{0x2545f491u};
    const auto next = [&random] { return random.next(); };
    for (int trial = 0; trial < 500; ++trial) {
        owned<polygon_shape_rec> shapes[2];
        for (auto& s : shapes) {
            // Three or four points, so that no random polygon can exceed the four vertices a side
            // table takes.
            std::vector<vec2> pts(3 + size_t(next() * 2.0));
            for (vec2& v : pts) v = {next() * 2.0 - 1.0, (next() * 2.0 - 1.0) * 0.6};
            s = polygon(pts);
        }
        cases.push_back({"random", std::move(shapes[0]), std::move(shapes[1]),
                         at(next() - 0.5, next() - 0.5, next() * 7.0),
                         at(next() * 2.0 - 1.0, next() * 2.0 - 1.0, next() * 7.0)});
    }
    for (const placed_case& c : cases) {
        ASSERT_LE(c.a->count, 4) << c.name;
        ASSERT_LE(c.b->count, 4) << c.name;
        for (int k = 0; k < 2; ++k) {
            const polygon_shape_rec& p1 = k ? *c.b : *c.a;
            const polygon_shape_rec& p2 = k ? *c.a : *c.b;
            const transform_rec& x1 = k ? c.xb : c.xa;
            const transform_rec& x2 = k ? c.xa : c.xb;
            polygon_lanes_rec l1, l2;
            // Both tables are built from the same lanes, so a mismatch can come only from the
            // table code. The fill itself is compared with its plain form in the next test.
            p2d_lanes::sse2::fill(l1, p1, x1);
            p2d_lanes::sse2::fill(l2, p2, x2);
            side_table_rec fast{}, plain{};
            p2d_lanes::sse2::side_table(fast, l1, x1, l2, x2);
            p2d_lanes::plain::side_table(plain, l1, x1, l2, x2);
            EXPECT_TRUE(same_table(fast, plain)) << c.name << (k ? " (swapped)" : "");
            // Each real side is the separation the plain search measures.
            for (int32_t e = 0; e < p1.count; ++e) {
                const double want = b2edgeseparation(&p1, x1, e, &p2, x2);
                // A NaN is matched as such, without comparing its bits, because the two
                // computations may pass on different ones.
                if (std::isnan(want)) {
                    EXPECT_TRUE(std::isnan(plain.separation[e])) << c.name << " side " << e;
                } else {
                    EXPECT_EQ(bits(plain.separation[e]), bits(want)) << c.name << " side " << e;
                }
            }
        }
    }
}

TEST(CollisionLanes, TwoLaneWorldVerticesAreThePlainTransform) {
    for (int n : {3, 4, 5, 8}) {
        for (int k = 0; k < 32; ++k) {
            auto p = regular(n, 0.5 + 0.1 * k, 0.37 * k);
            // Heights of up to 1000 beside radii of 0.5 to 3.6 make the additions round, so a
            // different order of operations would show in the last bits.
            const transform_rec xf = at(-3.0 + 0.77 * k, 1e3 * std::sin(k), 0.9 * k);
            polygon_lanes_rec fast, plain;
            p2d_lanes::sse2::fill(fast, *p, xf);
            p2d_lanes::plain::fill(plain, *p, xf);
            ASSERT_EQ(fast.pairs, plain.pairs);
            // Covers the padding too, since the kernels read whole registers of world vertices.
            for (int i = 0; i < 2 * fast.pairs; ++i) {
                EXPECT_EQ(bits(fast.wx[i]), bits(plain.wx[i])) << n << " " << k << " " << i;
                EXPECT_EQ(bits(fast.wy[i]), bits(plain.wy[i])) << n << " " << k << " " << i;
            }
            // The real vertices are also held to b2mul itself, so the two fills cannot agree on a
            // wrong transform.
            for (int i = 0; i < n; ++i) {
                const vec2 w = b2mul(xf, p->vertices[size_t(i)]);
                EXPECT_EQ(bits(fast.wx[i]), bits(w.x)) << n << " " << k << " " << i;
                EXPECT_EQ(bits(fast.wy[i]), bits(w.y)) << n << " " << k << " " << i;
            }
        }
    }
}
#else
// Uses the name of a test from the SSE2 branch; only one of the two is ever compiled. A build
// without SSE2 then reports the test as skipped instead of silently leaving it out.
TEST(CollisionLanes, TwoLaneSelectionKeepsThePlainTieRules) {
    GTEST_SKIP() << "no SSE2: the plain forms are the only ones built";
}
#endif

} // namespace
