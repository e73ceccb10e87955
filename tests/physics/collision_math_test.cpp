// Physics math: rotations, transforms, sweeps and matrix solves.
#include "physics/phys2d.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
constexpr double two_pi = 6.283185307179586;

// Rotating and rotating back would also pass with the turn reversed, so the rotated x axis is
// checked too: it must land on (cos, sin), which fixes positive angles as counterclockwise.
TEST(CollisionMath, SetAngleZeroAndRoundTrip) {
    rot_rec q{};
    setangle(q, 0.0);
    EXPECT_EQ(q.s, 0.0);
    EXPECT_EQ(q.c, 1.0);
    setangle(q, 0.7);
    const vec2 v{1.25, -3.5};
    const vec2 back = b2mul(q, b2mult(q, v));
    EXPECT_NEAR(back.x, v.x, 1e-15);
    EXPECT_NEAR(back.y, v.y, 1e-15);
    const vec2 r = b2mul(q, vec2{1.0, 0.0});
    EXPECT_DOUBLE_EQ(r.x, std::cos(0.7));
    EXPECT_DOUBLE_EQ(r.y, std::sin(0.7));
}

TEST(CollisionMath, RelativeTransformComposes) {
    transform_rec a{}, b{};
    a.p = vec2{1.0, 2.0};
    setangle(a.q, 0.3);
    b.p = vec2{-4.0, 0.5};
    setangle(b.q, -1.1);
    // The two-transform form of b2mult yields b as seen from a, that is inverse(a) times b.
    // Applying rel and then a must therefore match applying b alone.
    const transform_rec rel = b2mult(a, b);
    const vec2 v{0.75, -2.0};
    const vec2 via_rel = b2mul(a, b2mul(rel, v));
    const vec2 direct = b2mul(b, v);
    EXPECT_NEAR(via_rel.x, direct.x, 1e-14);
    EXPECT_NEAR(via_rel.y, direct.y, 1e-14);
    const vec2 local = b2mult(a, b2mul(a, v));
    EXPECT_NEAR(local.x, v.x, 1e-14);
    EXPECT_NEAR(local.y, v.y, 1e-14);
}

TEST(CollisionMath, SingularMatricesGiveZero) {
    const mat2 zero{};
    const vec2 x = solve(zero, vec2{1.0, 2.0});
    EXPECT_EQ(x.x, 0.0);
    EXPECT_EQ(x.y, 0.0);
    mat2 m = zmat2;
    invert(m);
    EXPECT_EQ(m.col1.x, 0.0);
    EXPECT_EQ(m.col1.y, 0.0);
    EXPECT_EQ(m.col2.x, 0.0);
    EXPECT_EQ(m.col2.y, 0.0);
    // The second triple is twice the first, so the determinant is exactly 0 in floating point and
    // solve33 must return exact zeros rather than infinities or NaN.
    const mat rank2{{1, 2, 3}, {2, 4, 6}, {0, 1, 1}};
    const vec z = solve33(rank2, vec{1, 1, 1});
    EXPECT_EQ(z.x, 0.0);
    EXPECT_EQ(z.y, 0.0);
    EXPECT_EQ(z.z, 0.0);
}

TEST(CollisionMath, SolvesRegularSystems) {
    const mat2 m{{2.0, 1.0}, {1.0, 3.0}}; // [[2 1] [1 3]] by columns
    // The determinant is 2*3 - 1*1 = 5, giving x = (3*3 - 1*5)/5 = 0.8 and y = (2*5 - 1*3)/5 =
    // 1.4. Multiplying by the inverse must agree.
    const vec2 x = solve(m, vec2{3.0, 5.0});
    EXPECT_NEAR(x.x, 0.8, 1e-15);
    EXPECT_NEAR(x.y, 1.4, 1e-15);
    const mat2 inv = getinverse(m);
    const vec2 y = b2mul(inv, vec2{3.0, 5.0});
    EXPECT_NEAR(y.x, 0.8, 1e-15);
    EXPECT_NEAR(y.y, 1.4, 1e-15);
    const mat m3{{4, 1, 0}, {1, 3, 1}, {0, 1, 2}};
    const vec b{1, 2, 3};
    const vec s = solve33(m3, b);
    EXPECT_NEAR(4 * s.x + 1 * s.y + 0 * s.z, 1.0, 1e-14);
    EXPECT_NEAR(1 * s.x + 3 * s.y + 1 * s.z, 2.0, 1e-14);
    EXPECT_NEAR(0 * s.x + 1 * s.y + 2 * s.z, 3.0, 1e-14);
    // solve22 uses just the upper-left 2 by 2 block of m3, here 4, 1, 1, 3, so the third row and
    // column play no part. The solution is (1, 1).
    const vec2 s2 = solve22(m3, vec2{5.0, 4.0});
    EXPECT_NEAR(4 * s2.x + 1 * s2.y, 5.0, 1e-14);
    EXPECT_NEAR(1 * s2.x + 3 * s2.y, 4.0, 1e-14);
}

struct norm_case {
    double a0, a, want_a0, want_a;
};

TEST(CollisionMath, NormSweepShiftsByWholeTurns) {
    // The number of turns comes from a0 alone and is taken off both angles, which keeps a - a0
    // unchanged. For 20.0 it is floor(20 / two_pi) = 3, and for -0.1 it is -1, which adds a turn.
    const norm_case cases[] = {
        {7.0, 7.5, 7.0 - two_pi, 7.5 - two_pi},
        {-0.1, 0.2, -0.1 + two_pi, 0.2 + two_pi},
        {1.0, 2.0, 1.0, 2.0},
        {20.0, 19.0, 20.0 - 3 * two_pi, 19.0 - 3 * two_pi},
    };
    for (const norm_case& c : cases) {
        sweep_rec s{};
        s.a0 = c.a0;
        s.a = c.a;
        norm_sweep(s);
        EXPECT_DOUBLE_EQ(s.a0, c.want_a0) << c.a0;
        EXPECT_DOUBLE_EQ(s.a, c.want_a) << c.a0;
    }
}

TEST(CollisionMath, NormSweepLeavesUnrepresentableTurnCountsAlone) {
    sweep_rec s{};
    s.a0 = 1e300;
    s.a = 2.0;
    norm_sweep(s);
    EXPECT_EQ(s.a0, 1e300);
    EXPECT_EQ(s.a, 2.0);
    // A NaN start angle must not spread into a. The field a0 itself is not compared, since NaN
    // never equals itself.
    s.a0 = std::nan("");
    norm_sweep(s);
    EXPECT_EQ(s.a, 2.0);
}

TEST(CollisionMath, GetTransformPlacesCentreOfMass) {
    sweep_rec s{};
    // With the centre of mass away from the body origin, a transform that put the origin at c0 or
    // c would fail here.
    s.local_center = vec2{0.5, 0.25};
    s.c0 = vec2{1.0, 1.0};
    s.c = vec2{3.0, -1.0};
    s.a0 = 0.2;
    s.a = 1.2;
    for (double beta : {0.0, 1.0}) {
        transform_rec xf{};
        gettransform(s, xf, beta);
        const vec2 com = b2mul(xf, s.local_center);
        const vec2 want = beta == 0.0 ? s.c0 : s.c;
        EXPECT_NEAR(com.x, want.x, 1e-15);
        EXPECT_NEAR(com.y, want.y, 1e-15);
    }
}

TEST(CollisionMath, AdvanceMovesStartOnly) {
    sweep_rec s{};
    s.c0 = vec2{0.0, 0.0};
    s.c = vec2{4.0, 2.0};
    s.a0 = 0.0;
    s.a = 1.0;
    s.alpha0 = 0.0;
    const sweep_rec before = s;
    advance(s, 0.0);
    EXPECT_EQ(s.c0.x, before.c0.x);
    EXPECT_EQ(s.c0.y, before.c0.y);
    EXPECT_EQ(s.a0, before.a0);
    // The start state moves by (alpha - alpha0) / (1 - alpha0) of the way to the end state. The
    // second call gives 0.25 / 0.5 = 0.5, so c0.x goes from 2 to 2 + 0.5 * (4 - 2) = 3.
    advance(s, 0.5);
    EXPECT_DOUBLE_EQ(s.c0.x, 2.0);
    EXPECT_DOUBLE_EQ(s.c0.y, 1.0);
    EXPECT_DOUBLE_EQ(s.a0, 0.5);
    EXPECT_EQ(s.alpha0, 0.5);
    EXPECT_EQ(s.c.x, 4.0);
    advance(s, 0.75); // half of the remaining interval
    EXPECT_DOUBLE_EQ(s.c0.x, 3.0);
    EXPECT_DOUBLE_EQ(s.a0, 0.75);
}
} // namespace
