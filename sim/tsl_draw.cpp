// Scene rendering into a 32-bit buffer. The view transform maps a world point p to the
// unrounded screen point s = (p - centre) * scale + half, drawn at column round(s.x) and row
// round(2 * half.y - s.y): world y grows upward, centre lands on the buffer's middle. Debris
// are drawn first, so world figures cover them.
#include "sim/tsl_draw.h"

#include "graphics/disc32.h"
#include "graphics/graph32.h"
#include "physics/phys2d.h"
#include "sim/engine.h"
#include "sim/tsl_rec.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double pixel_limit = 1e9; // keeps differences of two pixel coordinates in 32 bits

struct view_rec {
    vec2 centre{};     // world point at the middle of the buffer
    double scale{};    // pixels per world unit
    vec2 half{};       // half the buffer size in pixels
    bool turned{};     // the world is turned by angle about centre (else exactly unturned)
    double angle{};    // radians, counter-clockwise on the screen
    double cos_a{1.0}; // cosine and sine of angle
    double sin_a{};
};

view_rec make_view(ptypspr dst, vec2 centre, double scale) {
    return view_rec{centre, scale, vec2{dst->width * 0.5, dst->height * 0.5}};
}

view_rec make_turned_view(ptypspr dst, vec2 centre, double scale, double angle) {
    view_rec v = make_view(dst, centre, scale);
    v.turned = true;
    v.angle = angle;
    v.cos_a = std::cos(angle);
    v.sin_a = std::sin(angle);
    return v;
}

// Unrounded screen point of world point p, with x to the right and y upward.
vec2 to_screen(const view_rec& v, vec2 p) {
    const vec2 d = subv(p, v.centre);
    if (!v.turned) return addv(nmulv(d, v.scale), v.half);
    const vec2 t{v.cos_a * d.x - v.sin_a * d.y, v.sin_a * d.x + v.cos_a * d.y};
    return addv(nmulv(t, v.scale), v.half);
}

std::int32_t column_of(const view_rec&, vec2 s) { return tsl_pixel(s.x); }
std::int32_t row_of(const view_rec& v, vec2 s) { return tsl_pixel(2.0 * v.half.y - s.y); }

void draw_line(ptypspr dst, const view_rec& v, vec2 a, vec2 b, const crgba& colour) {
    const vec2 sa = to_screen(v, a);
    const vec2 sb = to_screen(v, b);
    drline32(dst, column_of(v, sa), row_of(v, sa), column_of(v, sb), row_of(v, sb), colour);
}

// True when no point of a circle outline of radius r around pixel (x, y) can fall inside dst.
// The outline's pixels lie within one pixel of the true circle, so with a margin of two the
// skipped circle would have drawn nothing; this keeps huge circles (planets seen up close)
// from costing a walk along their whole outline when the outline misses the buffer.
bool circle_misses(ptypspr dst, std::int32_t x, std::int32_t y, std::int32_t r) {
    if (dst->width <= 0 || dst->height <= 0) return true;
    const double cx = x;
    const double cy = y;
    const double w = dst->width - 1;
    const double h = dst->height - 1;
    const double nx = std::clamp(cx, 0.0, w) - cx;
    const double ny = std::clamp(cy, 0.0, h) - cy;
    const double fx = std::max(std::fabs(cx), std::fabs(w - cx));
    const double fy = std::max(std::fabs(cy), std::fabs(h - cy));
    const double nearest = std::sqrt(nx * nx + ny * ny);
    const double farthest = std::sqrt(fx * fx + fy * fy);
    return nearest > r + 2.0 || farthest < r - 2.0;
}

// Circle outline around world point c with its radius line at angle a (0 points to world -y).
void draw_circle(ptypspr dst, const view_rec& v, vec2 c, double radius, double a,
                 const crgba& colour) {
    if (v.turned) a += v.angle;
    const vec2 s = to_screen(v, c);
    const std::int32_t r = tsl_pixel(radius * v.scale);
    const std::int32_t x = column_of(v, s);
    const std::int32_t y = row_of(v, s);
    if (!circle_misses(dst, x, y, r)) drcirc32(dst, x, y, r, colour);
    const double rr = double(r);
    drline32(dst, x, y, tsl_pixel(s.x + rr * std::sin(a)),
             tsl_pixel(2.0 * v.half.y - s.y + rr * std::cos(a)), colour);
}

void draw_fixture(ptypspr dst, const view_rec& v, pbody_rec body, const fixture_rec* f) {
    const shape_rec* shape = f->shape;
    if (shape == nullptr) return;
    if (shape->shape_type == e_circleShape) {
        const auto* circle = static_cast<const circle_shape_rec*>(shape);
        const vec2 c = body_getworldpoint(body, circle->position);
        draw_circle(dst, v, c, circle->radius, body_getangle(body), f->color);
    } else if (shape->shape_type == e_polygonShape) {
        const auto* poly = static_cast<const polygon_shape_rec*>(shape);
        const std::int32_t n = poly->count;
        for (std::int32_t i = 0; i < n; ++i) {
            const vec2 a = body_getworldpoint(body, poly->vertices[std::size_t(i)]);
            const vec2 b = body_getworldpoint(body, poly->vertices[std::size_t((i + 1) % n)]);
            draw_line(dst, v, a, b, f->color);
        }
    }
}

// World point of outline vertex m of element e of an object at pos with angle.
vec2 debris_point(const ob_rec& o, const ob_elem_rec& e, mvec2 m) {
    return addv(o.pos, vrotf(addv(e.off, vrotf(m2v(m), e.ang)), o.angle));
}

void draw_debris_element(ptypspr dst, const view_rec& v, const ob_rec& o, const ob_elem_rec& e) {
    if (e.type == 1 || e.type == 2) {
        const std::size_t n = e.surf.size();
        for (std::size_t k = 0; k < n; ++k) {
            draw_line(dst, v, debris_point(o, e, e.surf[k]),
                      debris_point(o, e, e.surf[(k + 1) % n]), e.color);
        }
    } else if (e.type == 3) {
        const vec2 c = addv(o.pos, vrotf(e.off, o.angle));
        draw_circle(dst, v, c, e.rad, o.angle + e.ang, e.color);
    }
}

void draw_debris(ptypspr dst, const view_rec& v) {
    for (const ob_rec& o : ob) {
        if (!o.used || (o.flags & 16u) == 0) continue;
        for (const ob_elem_rec& e : o.elems) {
            if (e.used) draw_debris_element(dst, v, o, e);
        }
    }
}

void draw_scene(ptypspr dst, const view_rec& v) {
    draw_debris(dst, v);
    for (pbody_rec b = phys.body_list; b != nullptr; b = b->next) {
        for (const fixture_rec* f = b->fixture_list; f != nullptr; f = f->next) {
            draw_fixture(dst, v, b, f);
        }
    }
}

} // namespace

std::int32_t tsl_pixel(double v) {
    const double r = std::nearbyint(v);
    if (!(r > -pixel_limit)) return std::int32_t(-pixel_limit);
    if (r > pixel_limit) return std::int32_t(pixel_limit);
    return std::int32_t(r);
}

crgba tsl_planet_fill(const crgba& colour) {
    return crgba{std::uint8_t(colour[0] / 2), std::uint8_t(colour[1] / 2),
                 std::uint8_t(colour[2] / 2), colour[3]};
}

void tsl_draw_debris(ptypspr dst, vec2 centre, double scale) {
    if (dst == nullptr) return;
    draw_debris(dst, make_view(dst, centre, scale));
}

void tsl_draw_scene(ptypspr dst, vec2 centre, double scale) {
    if (dst == nullptr) return;
    draw_scene(dst, make_view(dst, centre, scale));
    draw_engine_flames(dst, centre, scale);
}

void tsl_draw_scene_turned(ptypspr dst, vec2 centre, double scale, double angle) {
    if (dst == nullptr) return;
    draw_scene(dst, make_turned_view(dst, centre, scale, angle));
    draw_engine_flames_turned(dst, centre, scale, angle);
}

void tsl_draw_planet_discs(ptypspr dst, vec2 centre, double scale, double angle) {
    if (dst == nullptr) return;
    const view_rec v = make_turned_view(dst, centre, scale, angle);
    for (const planet_rec& pl : planets) {
        const vec2 s = to_screen(v, pl.pos);
        drfcirc32(dst, column_of(v, s), row_of(v, s), tsl_pixel(pl.radius * scale),
                  tsl_planet_fill(pl.color));
    }
}
