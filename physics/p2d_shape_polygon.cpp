// Convex polygon shapes of at most 8 vertices, counter-clockwise, with outward unit side
// normals. The hull is built by gift wrapping without welding near-duplicate points.
#include "physics/p2d_shape.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

using namespace p2d_ops;

namespace {
const shape_ops_rec polygon_ops{polyshape_clone,
                                polyshape_getchildcount,
                                polyshape_testpoint,
                                polyshape_raycast,
                                polyshape_computeaabb,
                                polyshape_computemass,
                                polyshape_computesubmergedarea};

const polygon_shape_rec* as_poly(pshape_rec s) { return static_cast<const polygon_shape_rec*>(s); }

int32_t next_index(int32_t i, int32_t count) { return i + 1 < count ? i + 1 : 0; }

// Index of the rightmost point; among equal x the lowest; the first of exact duplicates.
int32_t hull_start(const std::array<vec2, 8>& ps, int32_t n) {
    int32_t i0 = 0;
    double x0 = ps[0].x;
    for (int32_t i = 1; i < n; ++i) {
        const double x = ps[i].x;
        if (x > x0 || (x == x0 && ps[i].y < ps[i0].y)) {
            i0 = i;
            x0 = x;
        }
    }
    return i0;
}

// Gift wrapping from i0; collinear points are skipped in favour of the farther one. The
// hull never holds more than n indices, which also bounds the loop for non-finite input.
int32_t wrap_hull(const std::array<vec2, 8>& ps, int32_t n, int32_t i0,
                  std::array<int32_t, 8>& hull) {
    int32_t m = 0;
    int32_t ih = i0;
    while (m < n) {
        hull[m++] = ih;
        int32_t ie = 0;
        for (int32_t j = 1; j < n; ++j) {
            if (ie == ih) {
                ie = j;
                continue;
            }
            const vec2 r = ps[ie] - ps[ih];
            const vec2 v = ps[j] - ps[ih];
            const double c = cross(r, v);
            if (c < 0.0) ie = j;
            if (c == 0.0 && dot(v, v) > dot(r, r)) ie = j;
        }
        ih = ie;
        if (ie == i0) break;
    }
    return m;
}

void set_normals(polygon_shape_rec* s) {
    for (int32_t k = 0; k < s->count; ++k) {
        const vec2 e = s->vertices[next_index(k, s->count)] - s->vertices[k];
        s->normals[k] = nrvec(b2cross(e, 1.0));
    }
}
} // namespace

polygon_shape_rec* polyshape_create() {
    polygon_shape_rec* s = new polygon_shape_rec{};
    shape_install_ops(*s, polygon_ops);
    s->shape_type = e_polygonShape;
    s->radius = b2_polygon_radius;
    s->count = 0;
    s->centroid = vec2{};
    return s;
}

namespace {
bool same_bits(double a, double b) {
    return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}
bool same_bits(vec2 a, vec2 b) { return same_bits(a.x, b.x) && same_bits(a.y, b.y); }

// Whether s is laid out as polyshape_setasbox lays out a box (the sign of every zero too).
bool is_box(const polygon_shape_rec& s) {
    if (s.count != 4 || !same_bits(s.centroid, vec2{})) return false;
    const double hx = s.vertices[2].x, hy = s.vertices[2].y;
    // (within 2^-50 and 2^500: a side's length is then computed exactly and is long enough
    // for nrvec to divide by it)
    const auto moderate = [](double h) {
        return std::fabs(h) >= 0x1p-50 && std::fabs(h) <= 0x1p500;
    };
    if (!moderate(hx) || !moderate(hy)) return false;
    const vec2 vertices[4] = {{-hx, -hy}, {hx, -hy}, {hx, hy}, {-hx, hy}};
    const vec2 normals[4] = {{0.0, -1.0}, {1.0, 0.0}, {0.0, 1.0}, {-1.0, 0.0}};
    for (size_t i = 0; i < 4; ++i)
        if (!same_bits(s.vertices[i], vertices[i]) || !same_bits(s.normals[i], normals[i]))
            return false;
    return true;
}
} // namespace

void polyshape_split(polygon_shape_rec* s) {
    const int32_t count = std::clamp(s->count, 0, 8);
    const int32_t entries = count <= 4 ? 4 : 8;
    s->split = polygon_split_rec{};
    double* lanes = s->split.lanes.data();
    for (int32_t i = 0; i < entries; ++i) {
        const size_t k = size_t(i < count ? i : 0);
        lanes[i] = s->vertices[k].x;
        lanes[entries + i] = s->vertices[k].y;
        lanes[2 * entries + i] = s->normals[k].x;
        lanes[3 * entries + i] = s->normals[k].y;
    }
    s->box = is_box(*s);
}

void polyshape_setasbox(polygon_shape_rec* s, double hx, double hy) {
    s->count = 4;
    s->vertices[0] = vec2{-hx, -hy};
    s->vertices[1] = vec2{hx, -hy};
    s->vertices[2] = vec2{hx, hy};
    s->vertices[3] = vec2{-hx, hy};
    s->normals[0] = vec2{0.0, -1.0};
    s->normals[1] = vec2{1.0, 0.0};
    s->normals[2] = vec2{0.0, 1.0};
    s->normals[3] = vec2{-1.0, 0.0};
    s->centroid = vec2{};
    polyshape_split(s);
}

void polyshape_setvertices(polygon_shape_rec* s, const vec2* vertices, int32_t count) {
    if (vertices == nullptr || count < 3) {
        polyshape_setasbox(s, 1.0, 1.0);
        return;
    }
    const int32_t n = min2i(count, 8);
    std::array<vec2, 8> ps{};
    for (int32_t i = 0; i < n; ++i) ps[i] = vertices[i];
    std::array<int32_t, 8> hull{};
    const int32_t m = wrap_hull(ps, n, hull_start(ps, n), hull);
    s->count = m;
    for (int32_t k = 0; k < m; ++k) s->vertices[k] = ps[hull[k]];
    set_normals(s);
    s->centroid = computecentroid(s->vertices, s->count);
    polyshape_split(s);
}

pshape_rec polyshape_clone(pshape_rec s) {
    const polygon_shape_rec* src = as_poly(s);
    polygon_shape_rec* copy = polyshape_create();
    copy->shape_type = src->shape_type;
    copy->radius = src->radius;
    copy->centroid = src->centroid;
    copy->vertices = src->vertices;
    copy->normals = src->normals;
    copy->count = src->count;
    copy->split = src->split;
    copy->box = src->box;
    return copy;
}

int32_t polyshape_getchildcount(pshape_rec) { return 1; }

bool polyshape_testpoint(pshape_rec s, const transform_rec& xf, const vec2& p) {
    const polygon_shape_rec* poly = as_poly(s);
    const vec2 pl = b2mult(xf.q, p - xf.p);
    for (int32_t i = 0; i < poly->count; ++i) {
        if (dot(poly->normals[i], pl - poly->vertices[i]) > 0.0) return false;
    }
    return true;
}

bool polyshape_raycast(pshape_rec s, Tb2RayCastOutput& output, const Tb2RayCastInput& input,
                       const transform_rec& transform, int32_t) {
    const polygon_shape_rec* poly = as_poly(s);
    const vec2 q1 = b2mult(transform.q, input.p1 - transform.p);
    const vec2 q2 = b2mult(transform.q, input.p2 - transform.p);
    const vec2 d = q2 - q1;
    double lower = 0.0;
    double upper = input.max_fraction;
    int32_t index = -1;
    for (int32_t i = 0; i < poly->count; ++i) {
        const double num = dot(poly->normals[i], poly->vertices[i] - q1);
        const double den = dot(poly->normals[i], d);
        if (den == 0.0) {
            if (num < 0.0) return false;
        } else if (den < 0.0 && num < lower * den) {
            lower = num / den;
            index = i;
        } else if (den > 0.0 && num < upper * den) {
            upper = num / den;
        }
        if (upper < lower) return false;
    }
    if (index < 0) return false;
    output.fraction = lower;
    output.normal = b2mul(transform.q, poly->normals[index]);
    return true;
}

// The vertices are read from the split arrays, which lie on the record's lines the manifolds
// read, not from the vertex array further on (the same values).
void polyshape_computeaabb(pshape_rec s, Tb2AABB& aabb, const transform_rec& xf, int32_t) {
    const polygon_shape_rec* poly = as_poly(s);
    const double* xs = poly->split.lanes.data();
    const double* ys = xs + (poly->count <= 4 ? 4 : 8);
    vec2 lower = b2mul(xf, vec2{xs[0], ys[0]});
    vec2 upper = lower;
    for (int32_t i = 1; i < poly->count; ++i) {
        const vec2 v = b2mul(xf, vec2{xs[i], ys[i]});
        lower = b2min(lower, v);
        upper = b2max(upper, v);
    }
    const vec2 r{poly->radius, poly->radius};
    aabb.lower = lower - r;
    aabb.upper = upper + r;
}

// The inertia is taken about the body origin plus mass*|s|^2, s being the vertex mean; body
// inertia is built from this value, so the excess is part of how polygon bodies turn.
// A polygon without area (no vertices, or all on one line) is massless: mass and inertia 0
// and the centre at the vertex mean (the origin when there are none). Dividing by its zero
// area would give non-finite mass data and, through the body, non-finite motion; a massless
// fixture instead leaves the body's mass to its other fixtures (or the unit default).
void polyshape_computemass(pshape_rec s, Tb2MassData& mass_data, double density) {
    polygon_shape_rec* poly = static_cast<polygon_shape_rec*>(s);
    const int32_t count = poly->count;
    vec2 ref{};
    for (int32_t i = 0; i < count; ++i) ref += poly->vertices[i];
    if (count > 0) ref = ref * (1.0 / count);
    double area = 0.0;
    double inertia = 0.0;
    vec2 sum{};
    for (int32_t i = 0; i < count; ++i) {
        const vec2 e1 = poly->vertices[i] - ref;
        const vec2 e2 = poly->vertices[next_index(i, count)] - ref;
        const double d = cross(e1, e2);
        area += 0.5 * d;
        sum += (0.5 * d / 3.0) * (e1 + e2);
        const double intx2 = e1.x * e1.x + e2.x * e1.x + e2.x * e2.x;
        const double inty2 = e1.y * e1.y + e2.y * e1.y + e2.y * e2.y;
        inertia += (0.25 * d / 3.0) * (intx2 + inty2);
    }
    if (!(area > 0.0)) {
        poly->unit_mass = Tb2MassData{0.0, 0.0, ref};
        mass_data = Tb2MassData{0.0, 0.0, ref};
        return;
    }
    poly->unit_mass.mass = area;
    poly->unit_mass.inertia = dot(ref, ref) * area + inertia;
    mass_data.mass = density * area;
    const vec2 d = sum * (1.0 / area);
    mass_data.center = d + ref;
    poly->unit_mass.center = mass_data.center;
    mass_data.inertia = poly->unit_mass.inertia * density +
                        mass_data.mass * (dot(mass_data.center, mass_data.center) - dot(d, d));
}

double polyshape_computesubmergedarea(pshape_rec s, const vec2& normal, double offset,
                                      const transform_rec& xf, vec2& c) {
    const polygon_shape_rec* poly = as_poly(s);
    const int32_t count = poly->count;
    if (count < 1) return 0.0;
    const vec2 nl = b2mult(xf.q, normal);
    const double ol = offset - dot(normal, xf.p);
    std::array<double, 8> depth{};
    std::array<bool, 8> under{};
    int32_t into = -1, outo = -1, dives = 0;
    for (int32_t i = 0; i < count; ++i) {
        depth[i] = dot(nl, poly->vertices[i]) - ol;
        under[i] = depth[i] < -b2_epsilon;
        if (i < 1) continue;
        if (under[i] && !under[i - 1]) {
            into = i - 1;
            ++dives;
        } else if (!under[i] && under[i - 1]) {
            outo = i - 1;
            ++dives;
        }
    }
    if (dives == 0) {
        if (!under[count - 1]) return 0.0;
        c = b2mul(xf, poly->unit_mass.center);
        return poly->unit_mass.mass;
    }
    if (dives == 1) {
        if (into == -1)
            into = count - 1;
        else
            outo = count - 1;
    }
    const int32_t into2 = (into + 1) % count;
    const int32_t outo2 = (outo + 1) % count;
    const double li = -depth[into] / (depth[into2] - depth[into]);
    const double lo = -depth[outo] / (depth[outo2] - depth[outo]);
    const vec2 pin = poly->vertices[into2] * li + (1.0 - li) * poly->vertices[into];
    const vec2 pout = poly->vertices[outo2] * lo + (1.0 - lo) * poly->vertices[outo];
    double area = 0.0;
    vec2 center{};
    vec2 a = poly->vertices[into2];
    int32_t i = into2;
    while (i != outo2) {
        i = (i + 1) % count;
        const vec2 b = i == outo2 ? pout : poly->vertices[i];
        const double t = 0.5 * cross(a - pin, b - pin);
        area += t;
        const vec2 tv = t * (pin + a + b);
        center += vec2{tv.x / 3.0, tv.y / 3.0};
        a = b;
    }
    c = b2mul(xf, center * (1.0 / area));
    return area;
}
