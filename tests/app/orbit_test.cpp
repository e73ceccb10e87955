// Orbit elements against analytic values (circle, ellipse at known anomalies, radial fall,
// escape, parabola) and, for the times, against a fine numerical integration of the same
// two-body problem; the planet queries on the three planets.
#include "app/orbit.h"

#include "sim/tsl_rec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Positive here, because orbit_around takes the gravity parameter with this sign; the planet
// records filled in by PlanetQueries below hold the same magnitude with a minus.
constexpr double mu = 9968759.1476; // planet 0
constexpr double radius = 987.3477;
constexpr double pi = 3.141592653589793;

// Rotates counterclockwise by angle radians. Lengths and dot products are unchanged, so values
// worked out from the unturned r and v still hold for the turned ones.
vec2 turn(vec2 a, double angle) {
    return vec2{std::cos(angle) * a.x - std::sin(angle) * a.y,
                std::sin(angle) * a.x + std::cos(angle) * a.y};
}

// Two-body flight, RK4 with 1 ms steps, until stop(r, v) or 20,000 s; returns the time of
// the step where stop became true, interpolated on the value g(r, v) that crossed zero.
template <class G> double fly_until(vec2 r, vec2 v, G g) {
    // Dividing by d cubed turns the position into a pull of size mu / d^2 towards the origin. It
    // has no value at d = 0, so a flight must not pass through the centre.
    const auto acc = [](vec2 p) {
        const double d = modv(p);
        return nmulv(p, -mu / (d * d * d));
    };
    const double h = 1e-3;
    double t = 0;
    double before = g(r, v);
    for (int i = 0; i < 20000000; ++i) {
        // Each k is already multiplied by h, so it is a change in velocity or position over one
        // step. That is why the midpoint stages take half of it and the final sum needs only the
        // factor 1/6.
        const vec2 k1v = nmulv(acc(r), h), k1p = nmulv(v, h);
        const vec2 k2v = nmulv(acc(addv(r, nmulv(k1p, 0.5))), h),
                   k2p = nmulv(addv(v, nmulv(k1v, 0.5)), h);
        const vec2 k3v = nmulv(acc(addv(r, nmulv(k2p, 0.5))), h),
                   k3p = nmulv(addv(v, nmulv(k2v, 0.5)), h);
        const vec2 k4v = nmulv(acc(addv(r, k3p)), h), k4p = nmulv(addv(v, k3v), h);
        r = addv(r, nmulv(addv(addv(k1p, k4p), nmulv(addv(k2p, k3p), 2.0)), 1.0 / 6.0));
        v = addv(v, nmulv(addv(addv(k1v, k4v), nmulv(addv(k2v, k3v), 2.0)), 1.0 / 6.0));
        const double after = g(r, v);
        // A change of sign in either direction ends the flight. t still holds the start of this
        // step, and the fraction lies between 0 and 1: 0.03 before and -0.01 after gives 0.75 of a
        // step.
        if ((before < 0) != (after < 0)) return t + h * before / (before - after);
        before = after;
        t += h;
    }
    // NaN makes the EXPECT_NEAR of the caller fail, so a flight that never reaches its event
    // cannot pass unnoticed.
    return std::numeric_limits<double>::quiet_NaN();
}

double time_to_surface(vec2 r, vec2 v) {
    return fly_until(r, v, [](vec2 p, vec2) { return modv(p) - radius; });
}
double time_to_periapsis(vec2 r, vec2 v) {
    // r.v is negative while the distance shrinks, so its first change of sign is the periapsis
    // only if the flight starts inbound. With values of -1 and 1 the interpolation gives the
    // middle of the step, at most about half a millisecond off.
    return fly_until(r, v, [](vec2 p, vec2 q) { return smulv(p, q) < 0 ? -1.0 : 1.0; });
}

TEST(OrbitElements, AnalyticCasesInATable) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Compared exactly further down, which works because no expected time is negative. NaN cannot
    // play this part: it stands for an event that never comes.
    const double any = -1; // a time the case does not define (the anomaly of a circle)
    const double inf = std::numeric_limits<double>::infinity();
    // An ellipse with a = 3000 and e = 0.5 seen at eccentric anomaly E = +-pi / 2.
    const double a = 3000, e = 0.5, b = a * std::sqrt(1 - e * e);
    // Mean motion in radians per second, about 0.0192 here, for a period of about 327 s. Kepler's
    // equation gives the time since periapsis as (E - e sin E) / n.
    const double n = std::sqrt(mu / (a * a * a));
    const double period = 2 * pi / n;
    const double vc = std::sqrt(mu / 2000);     // circular at 2000
    const double ve = std::sqrt(2 * mu / 2000); // escape at 2000
    // Free fall from rest at r0 onto the surface: the radial Kepler time.
    const double r0 = 2000, x = radius / r0;
    // With x about 0.494 this gives about 25.9 s. At x = 1 both terms vanish, as they must for a
    // fall of no length.
    const double fall =
        std::sqrt(r0 * r0 * r0 / (2 * mu)) * (std::sqrt(x * (1 - x)) + std::acos(std::sqrt(x)));
    struct orbit_case {
        const char* what;
        vec2 r, v;
        bool bound, impact;
        // Times count from the given state. An orbit that is not bound has an infinite apo_r and a
        // period of 0, and an event that does not lie ahead has the time NaN.
        double ecc, peri_r, apo_r, period, to_peri, to_apo, to_impact;
    };
    const double ang = 0.7; // every case turned, so no axis is special
    // At E = pi / 2 the mean anomaly is pi / 2 - e, which leaves 1.5 pi + e to the periapsis (271
    // s) and 0.5 pi + e to the apoapsis (108 s); the inbound case mirrors this. The fall from rest
    // is an ellipse flattened to a line, with a = 1000 and e = 1: it starts at its apoapsis, so
    // that time is 0, and the centre is half a period away. The hyperbola's eccentricity comes to
    // 3.5.
    const orbit_case cases[] = {
        {"circle",
         {2000, 0},
         {0, vc},
         true,
         false,
         0,
         2000,
         2000,
         2 * pi * std::sqrt(8e9 / mu),
         any,
         any,
         nan},
        {"ellipse outbound",
         {a * (0 - e), b},
         {-a * n, 0},
         true,
         false,
         e,
         1500,
         4500,
         period,
         (1.5 * pi + e) / n,
         (0.5 * pi + e) / n,
         nan},
        {"ellipse inbound",
         {a * (0 - e), -b},
         {a * n, 0},
         true,
         false,
         e,
         1500,
         4500,
         period,
         (0.5 * pi - e) / n,
         (1.5 * pi - e) / n,
         nan},
        {"fall from rest",
         {r0, 0},
         {0, 0},
         true,
         true,
         1,
         0,
         r0,
         2 * pi * std::sqrt(1e9 / mu),
         pi * std::sqrt(1e9 / mu),
         0,
         fall},
        {"escape outward", {2000, 0}, {2 * ve, 0}, false, false, 1, 0, inf, 0, nan, nan, nan},
        {"hyperbola at periapsis",
         {2000, 0},
         {0, 1.5 * ve},
         false,
         false,
         2000 * 2.25 * ve * ve / mu - 1,
         2000,
         inf,
         0,
         any,
         nan,
         nan},
        {"parabola at periapsis", {2000, 0}, {0, ve}, false, false, 1, 2000, inf, 0, any, nan, nan},
    };
    for (const orbit_case& c : cases) {
        const orbit_rec o = orbit_around(mu, radius, turn(c.r, ang), turn(c.v, ang));
        SCOPED_TRACE(c.what);
        EXPECT_EQ(o.bound, c.bound);
        EXPECT_EQ(o.impact, c.impact);
        EXPECT_NEAR(o.ecc, c.ecc, 1e-9);
        EXPECT_NEAR(o.peri_r, c.peri_r, 1e-6 * std::max(1.0, c.peri_r));
        // The infinite case needs its own check: a tolerance scaled by infinity would accept a
        // finite apo_r.
        if (std::isinf(c.apo_r))
            EXPECT_TRUE(std::isinf(o.apo_r));
        else
            EXPECT_NEAR(o.apo_r, c.apo_r, 1e-6 * c.apo_r);
        EXPECT_NEAR(o.period, c.period, 1e-9 * std::max(1.0, c.period));
        EXPECT_NEAR(o.r, modv(c.r), 1e-9);
        EXPECT_NEAR(o.altitude, modv(c.r) - radius, 1e-9);
        // The part of the velocity along r, positive when climbing: 0 for the fall from rest,
        // about 199.7 for the outward escape.
        EXPECT_NEAR(o.vspeed, smulv(c.r, c.v) / modv(c.r), 1e-9);
        const double times[][2] = {{o.time_to_peri, c.to_peri},
                                   {o.time_to_apo, c.to_apo},
                                   {o.time_to_impact, c.to_impact}};
        for (const auto& t : times) {
            if (t[1] == any) continue;
            // NaN equals nothing, itself included, so an event that never comes has to be tested
            // with isnan.
            if (std::isnan(t[1]))
                EXPECT_TRUE(std::isnan(t[0])) << t[0];
            else
                EXPECT_NEAR(t[0], t[1], 1e-9 * std::max(1.0, t[1]));
        }
    }
}

TEST(OrbitElements, TimesAgreeWithAFineIntegration) {
    const double ve = std::sqrt(2 * mu / 2000);
    struct time_case {
        const char* what;
        vec2 r, v;
        bool to_surface; // else the time to periapsis
    };
    // Every periapsis case starts inbound, as time_to_periapsis requires. The parabola has exactly
    // the escape speed at 4000, split 0.6 to 0.8 so that the direction keeps that speed.
    const time_case cases[] = {
        {"ellipse past its apoapsis, down to the surface", {0, 1500}, {40, -1}, true},
        {"ellipse coming down", {1200, 1600}, {50, -40}, false},
        {"hyperbola coming in", {-3000, 2500}, {30, -1.3 * ve}, false},
        {"hyperbola into the ground", {-3000, 2500}, {90, -1.3 * ve}, true},
        {"parabola coming in",
         {0, 4000},
         {std::sqrt(2 * mu / 4000) * 0.6, -std::sqrt(2 * mu / 4000) * 0.8},
         false},
    };
    for (const time_case& c : cases) {
        SCOPED_TRACE(c.what);
        const orbit_rec o = orbit_around(mu, radius, c.r, c.v);
        if (c.to_surface) {
            ASSERT_TRUE(o.impact);
            // The tolerance is two integration steps.
            EXPECT_NEAR(o.time_to_impact, time_to_surface(c.r, c.v), 2e-3);
            double t = 0;
            EXPECT_EQ(next_orbit_event(o, t), orbit_event::impact);
        } else {
            // The integration knows no surface, so the periapsis time only means something for a
            // path that stays above it.
            ASSERT_FALSE(o.impact);
            EXPECT_NEAR(o.time_to_peri, time_to_periapsis(c.r, c.v), 2e-3);
        }
    }
}

TEST(OrbitElements, TheNextEventIsTheNearestAhead) {
    const double a = 3000, e = 0.5, b = a * std::sqrt(1 - e * e);
    const double n = std::sqrt(mu / (a * a * a));
    struct event_case {
        const char* what;
        vec2 r, v;
        orbit_event kind;
    };
    // Both ellipses have two events ahead and the nearer must win: apoapsis at 108 s before
    // periapsis at 271 s outbound, periapsis at 56 s before apoapsis at 219 s inbound.
    const event_case cases[] = {
        {"outbound ellipse: apoapsis", {-a * e, b}, {-a * n, 0}, orbit_event::apoapsis},
        {"inbound ellipse: periapsis", {-a * e, -b}, {a * n, 0}, orbit_event::periapsis},
        {"climbing escape: nothing", {2000, 0}, {0, 3 * std::sqrt(mu / 2000)}, orbit_event::none},
        {"under the surface: impact now", {500, 0}, {0, 10}, orbit_event::impact},
    };
    for (const event_case& c : cases) {
        double t = -1;
        EXPECT_EQ(next_orbit_event(orbit_around(mu, radius, c.r, c.v), t), c.kind) << c.what;
    }
}

TEST(OrbitElements, NoPlanetOrNoDistanceGivesNoOrbit) {
    // With mu = 0 nothing pulls, and with r = 0 the pull has no value; both must come back as
    // unbound with NaN times.
    const orbit_rec none = orbit_around(0, radius, {2000, 0}, {0, 50});
    EXPECT_FALSE(none.bound);
    EXPECT_TRUE(std::isnan(none.time_to_peri));
    const orbit_rec centre = orbit_around(mu, radius, {0, 0}, {0, 50});
    EXPECT_FALSE(centre.bound);
    EXPECT_TRUE(std::isnan(centre.time_to_apo));
}

TEST(PlanetQueries, NearestSurfaceAndStrongestPull) {
    // planets is shared by the whole program, so it is put back at the end. The checks are EXPECT,
    // which carry on after a failure; an ASSERT would return before the restore.
    const std::vector<planet_rec> saved = planets;
    planets.assign(3, planet_rec{});
    // The three planets' centres, radii and gravity parameters.
    const double r[] = {987.3477, 610.0158, 305.0079};
    const vec2 c[] = {{0, 0}, {-30287.1648, 8.255}, {30271.8052, 6.852}};
    const double m[] = {-9968759.1476, -1753570.7768, -1753570.7768};
    for (int i = 0; i < 3; ++i)
        planets[i].radius = r[i], planets[i].pos = c[i], planets[i].mu = m[i];
    struct query_case {
        vec2 p;
        std::int32_t nearest, dominant;
    };
    // The first three points lie 80 to 215 m above one planet each, where both queries must agree.
    const query_case cases[] = {
        {{0, 1200}, 0, 0},
        {{-30287, 700}, 1, 1},
        {{30271, -400}, 2, 2},
        // 16000 from planet 0 towards planet 1: planet 1's surface is nearer (13677 against
        // 15013 m) but planet 0 still pulls harder (0.039 against 0.0086 m/s^2).
        {{-16000, 0}, 1, 0},
        // 23000 out: planet 1, 7287 m away, pulls harder (0.033 against 0.019 m/s^2).
        {{-23000, 0}, 1, 1},
    };
    for (const query_case& q : cases) {
        EXPECT_EQ(nearest_planet(q.p), q.nearest) << q.p.x << "," << q.p.y;
        EXPECT_EQ(dominant_planet(q.p), q.dominant) << q.p.x << "," << q.p.y;
    }
    // With no planets there is no valid index, so both queries must answer -1.
    planets.clear();
    EXPECT_EQ(nearest_planet({0, 0}), -1);
    EXPECT_EQ(dominant_planet({0, 0}), -1);
    planets = saved;
}

} // namespace
