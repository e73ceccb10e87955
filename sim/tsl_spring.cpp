// Spring forces with damping and the soft start of damped springs (see the header).
// The undamped force is computed with exactly the operations of the plain spring, so scenes
// without damping give the same bits as before.
#include "sim/tsl_spring.h"

#include <cmath>

namespace {

// Body-frame point of element (obi, eli) plus attachment at, in world coordinates.
vec2 spring_point(pbody_rec body, int32_t obi, int32_t eli, vec2 at) {
    const ob_elem_rec& e = ob[std::size_t(obi)].elems[std::size_t(eli)];
    return body_getworldpoint(body, addv(at, e.off));
}

// Velocity of the body's material point at world point p.
vec2 point_velocity(pbody_rec body, vec2 p) {
    const vec2 r = subv(p, body->sweep.c);
    const double w = body->angular_velocity;
    return addv(body->linear_velocity, vec2{-w * r.y, w * r.x});
}

} // namespace

double spring_rest_length(const spring_rec& s) {
    if (!(s.soft_left > 0.0)) return s.len;
    // Smooth at both ends (3u^2 - 2u^3): the rest length starts and stops moving gently, so
    // the craft is neither jerked at the start nor left coasting at the end.
    const double u = s.soft_left / spring_soft_seconds;
    return s.len + (s.soft_len - s.len) * (u * u * (3.0 - 2.0 * u));
}

void apply_spring(spring_rec& s, double h) {
    const vec2 pa = spring_point(s.body_a, s.ob_a, s.el_a, s.pos_a);
    const vec2 pb = spring_point(s.body_b, s.ob_b, s.el_b, s.pos_b);
    const vec2 d = subv(pa, pb);
    if (s.soft_pending) {
        s.soft_pending = false;
        s.soft_len = modv(d);
        s.soft_left = spring_soft_seconds;
    }
    double t = -(modv(d) - spring_rest_length(s)) * s.k;
    const vec2 n = nrvec(d);
    if (s.damp != 0.0) {
        const vec2 rel = subv(point_velocity(s.body_a, pa), point_velocity(s.body_b, pb));
        t -= s.damp * smulv(rel, n); // opposes the ends moving apart or together
    }
    const vec2 f = nmulv(n, t);
    // A force that is not finite would turn both bodies, and all they touch, to NaN.
    if (std::isfinite(f.x) && std::isfinite(f.y)) {
        body_applyforce(s.body_a, f, pa);
        body_applyforce(s.body_b, nmulv(n, -t), pb);
    }
    if (s.soft_left > 0.0) s.soft_left -= h;
}

void wake_for_soft_start(const spring_rec& s) {
    if (!s.soft_pending && !(s.soft_left > 0.0)) return;
    if (!body_isawake(s.body_a)) body_setawake(s.body_a, true);
    if (!body_isawake(s.body_b)) body_setawake(s.body_b, true);
}

void hold_springs_off() {
    for (spring_rec& s : springs) {
        if (s.used && s.damp > 0.0) s.soft_pending = true;
    }
}
