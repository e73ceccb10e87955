// Orbit elements from position and velocity. The times come from the anomalies measured
// from the periapsis: eccentric anomaly E for an ellipse (e cos E = 1 - r / a, e sin E =
// r.v / sqrt(mu a)), hyperbolic anomaly F for a hyperbola (e cosh F = 1 - r / a, e sinh F =
// r.v / sqrt(-mu a)), and Barker's equation where the energy is too near zero for either.
// Written this way the radial case (e = 1, straight up or down) needs no special branch.
#include "app/orbit.h"

#include "sim/tsl_rec.h"

#include <cmath>
#include <limits>

namespace {

constexpr double two_pi = 6.283185307179586;
constexpr double pi = 3.141592653589793;
constexpr double nan_v = std::numeric_limits<double>::quiet_NaN();
constexpr double inf_v = std::numeric_limits<double>::infinity();
// |energy| * r / mu below this counts as a parabola: the ellipse and hyperbola formulas lose
// every digit there.
constexpr double parabolic_band = 1e-9;

// x reduced to [0, 2 pi).
double wrap(double x) {
    double m = std::fmod(x, two_pi);
    if (m < 0) m += two_pi;
    return m;
}

void elliptic_times(orbit_rec& o, double a, double rv) {
    const double n = std::sqrt(o.mu / (a * a * a));
    const double ec = 1.0 - o.r / a;
    const double es = rv / std::sqrt(o.mu * a);
    const double e_anom = std::atan2(es, ec);
    const double m = e_anom - es; // mean anomaly in (-pi - e, pi + e)
    o.period = two_pi / n;
    o.time_to_peri = wrap(-m) / n;
    o.time_to_apo = wrap(pi - m) / n;
    if (!o.impact) return;
    const double ci = std::fmax(-1.0, std::fmin(1.0, (1.0 - o.radius / a) / o.ecc));
    const double e_in = -std::acos(ci); // the inbound crossing of the surface
    const double m_in = e_in - o.ecc * std::sin(e_in);
    o.time_to_impact = wrap(m_in - m) / n;
}

void hyperbolic_times(orbit_rec& o, double a, double rv) {
    const double n = std::sqrt(o.mu / (-a * -a * -a));
    const double es = rv / std::sqrt(-o.mu * a);
    const double f = std::asinh(es / o.ecc);
    const double m = es - f;
    o.time_to_peri = m < 0 ? -m / n : nan_v;
    if (!o.impact) return;
    const double ch = std::fmax(1.0, (1.0 - o.radius / a) / o.ecc);
    const double f_in = -std::acosh(ch);
    const double m_in = o.ecc * std::sinh(f_in) - f_in;
    o.time_to_impact = std::fmax(0.0, (m_in - m) / n);
}

// Seconds from the periapsis of a parabola with semi-latus rectum p at D = tan(anomaly / 2).
double barker(double mu, double p, double d) {
    return 0.5 * std::sqrt(p * p * p / mu) * (d + d * d * d / 3.0);
}

void parabolic_times(orbit_rec& o, double p, double rv) {
    if (!(p > 0)) return; // straight in or out: no anomaly to measure
    const double d = rv / std::sqrt(o.mu * p);
    const double t = barker(o.mu, p, d);
    o.time_to_peri = d < 0 ? -t : nan_v;
    if (!o.impact) return;
    const double d_in = -std::sqrt(std::fmax(0.0, 2.0 * o.radius / p - 1.0));
    o.time_to_impact = std::fmax(0.0, barker(o.mu, p, d_in) - t);
}

} // namespace

orbit_rec orbit_around(double mu, double radius, vec2 r_rel, vec2 v_rel) {
    orbit_rec o;
    o.mu = mu;
    o.radius = radius;
    o.r = modv(r_rel);
    o.altitude = o.r - radius;
    o.speed = modv(v_rel);
    const double rv = smulv(r_rel, v_rel);
    o.vspeed = o.r > 0 ? rv / o.r : 0.0;
    o.time_to_peri = o.time_to_apo = o.time_to_impact = nan_v;
    o.apo_r = inf_v;
    if (!(mu > 0) || !(o.r > 0)) return o;
    const double v2 = o.speed * o.speed;
    o.energy = v2 / 2.0 - mu / o.r;
    const double h = vmulv(r_rel, v_rel);
    const double k = v2 - mu / o.r;
    const vec2 e_vec{(k * r_rel.x - rv * v_rel.x) / mu, (k * r_rel.y - rv * v_rel.y) / mu};
    o.ecc = modv(e_vec);
    o.peri_dir = o.ecc > 1e-12 ? nmulv(e_vec, 1.0 / o.ecc) : nmulv(r_rel, 1.0 / o.r);
    const bool parabolic = std::fabs(o.energy) * o.r / mu < parabolic_band;
    o.bound = o.energy < 0 && !parabolic;
    const double a = -mu / (2.0 * o.energy);
    const double p = h * h / mu;
    if (parabolic)
        o.peri_r = p / 2.0;
    else
        o.peri_r = std::fmax(0.0, a * (1.0 - o.ecc));
    if (o.bound) o.apo_r = a * (1.0 + o.ecc);
    // Below the surface already, or heading down to a periapsis under it; an unbound path
    // that is climbing has passed its periapsis and escapes.
    o.impact = o.r <= radius || (o.peri_r < radius && (o.bound || rv < 0));
    if (o.r <= radius) {
        o.time_to_impact = 0;
        return o;
    }
    if (parabolic)
        parabolic_times(o, p, rv);
    else if (o.bound)
        elliptic_times(o, a, rv);
    else
        hyperbolic_times(o, a, rv);
    return o;
}

orbit_rec craft_orbit(vec2 p, vec2 v) {
    const std::int32_t i = dominant_planet(p);
    if (i < 0) return orbit_rec{};
    const planet_rec& pl = planets[std::size_t(i)];
    orbit_rec o = orbit_around(-pl.mu, pl.radius, subv(p, pl.pos), v);
    o.planet = i;
    return o;
}

orbit_event next_orbit_event(const orbit_rec& o, double& seconds) {
    seconds = nan_v;
    orbit_event kind = orbit_event::none;
    const auto consider = [&](double t, orbit_event k) {
        if (std::isnan(t)) return;
        if (kind == orbit_event::none || t < seconds) {
            seconds = t;
            kind = k;
        }
    };
    if (o.impact)
        consider(o.time_to_impact, orbit_event::impact);
    else
        consider(o.time_to_peri, orbit_event::periapsis);
    consider(o.time_to_apo, orbit_event::apoapsis);
    return kind;
}

std::int32_t nearest_planet(vec2 p) {
    std::int32_t best = -1;
    double best_h = 0;
    for (std::size_t i = 0; i < planets.size(); ++i) {
        const double h = vdst(p, planets[i].pos) - planets[i].radius;
        if (best < 0 || h < best_h) best = std::int32_t(i), best_h = h;
    }
    return best;
}

std::int32_t dominant_planet(vec2 p) {
    std::int32_t best = -1;
    double best_g = 0;
    for (std::size_t i = 0; i < planets.size(); ++i) {
        const double g = std::fabs(planets[i].mu) / vdsts(p, planets[i].pos);
        if (best < 0 || g > best_g) best = std::int32_t(i), best_g = g;
    }
    return best;
}
