// Flames behind burning engines, drawn over the world with the renderer's view transform
// (world point p at screen column round(s.x), row round(2 half.y - s.y) with
// s = (p - centre) x scale + half). A flame starts at the middle of the engine's lowest edge in
// its own frame and points against its thrust; its length grows with the square root of the
// thrust and with the throttle.
#include "sim/engine.h"

#include "graphics/graph32.h"
#include "physics/phys2d.h"
#include "sim/tsl_draw.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

constexpr double length_per_root_newton = 0.12; // world units of flame per sqrt(N)
constexpr double width_per_length = 0.22;       // half width of the flame base per length
constexpr double inner_length = 0.55;           // the bright core, as a part of the flame

struct flame_view {
    vec2 centre{};
    double scale{};
    vec2 half{};
    bool turned{}; // the turned view: world turned by the angle of cos_a, sin_a about centre
    double cos_a{1.0};
    double sin_a{};
};

vec2 on_screen(const flame_view& v, vec2 p) {
    const vec2 d = subv(p, v.centre);
    if (!v.turned) return addv(nmulv(d, v.scale), v.half);
    const vec2 t{v.cos_a * d.x - v.sin_a * d.y, v.sin_a * d.x + v.cos_a * d.y};
    return addv(nmulv(t, v.scale), v.half);
}

void line(ptypspr dst, const flame_view& v, vec2 a, vec2 b, const crgba& colour) {
    const vec2 sa = on_screen(v, a);
    const vec2 sb = on_screen(v, b);
    drline32(dst, tsl_pixel(sa.x), tsl_pixel(2.0 * v.half.y - sa.y), tsl_pixel(sb.x),
             tsl_pixel(2.0 * v.half.y - sb.y), colour);
}

// Middle of the element's lowest edge in its own frame (before `ang` and `off`).
vec2 nozzle_in_element(const ob_elem_rec& e) {
    if (e.type == elem_circle) return vec2{0.0, -e.rad};
    if ((e.type != elem_quad && e.type != elem_outline) || e.surf.empty()) return vec2{};
    float lo_x = e.surf[0].x, hi_x = e.surf[0].x, lo_y = e.surf[0].y;
    for (const mvec2& p : e.surf) {
        lo_x = std::min(lo_x, p.x);
        hi_x = std::max(hi_x, p.x);
        lo_y = std::min(lo_y, p.y);
    }
    return vec2{(double(lo_x) + double(hi_x)) * 0.5, double(lo_y)};
}

void draw_flame(ptypspr dst, const flame_view& v, const ob_rec& o, const ob_elem_rec& e) {
    const vec2 up = engine_direction(o, e);
    const vec2 side{-up.y, up.x};
    const vec2 base = body_getworldpoint(o.body, addv(e.off, vrotf(nozzle_in_element(e), e.ang)));
    const double len = length_per_root_newton * std::sqrt(e.thrust) * throttle;
    const double w = len * width_per_length;
    const vec2 tip = subv(base, nmulv(up, len));
    const vec2 core = subv(base, nmulv(up, len * inner_length));
    const crgba outer = tcrgba(255, 140, 20, 255);
    const crgba inner = tcrgba(255, 235, 120, 255);
    line(dst, v, addv(base, nmulv(side, w)), tip, outer);
    line(dst, v, subv(base, nmulv(side, w)), tip, outer);
    line(dst, v, addv(base, nmulv(side, w * 0.5)), core, inner);
    line(dst, v, subv(base, nmulv(side, w * 0.5)), core, inner);
}

void draw_flames(ptypspr dst, const flame_view& v) {
    for (std::size_t i = 0; i < ob.size(); ++i) {
        const ob_rec& o = ob[i];
        if (!o.used || o.body == nullptr) continue;
        for (std::size_t j = 0; j < o.elems.size(); ++j) {
            if (engine_burning(int32_t(i), int32_t(j))) draw_flame(dst, v, o, o.elems[j]);
        }
    }
}

} // namespace

void draw_engine_flames(ptypspr dst, vec2 centre, double scale) {
    if (dst == nullptr) return;
    draw_flames(dst, flame_view{centre, scale, vec2{dst->width * 0.5, dst->height * 0.5}});
}

void draw_engine_flames_turned(ptypspr dst, vec2 centre, double scale, double angle) {
    if (dst == nullptr) return;
    draw_flames(dst, flame_view{centre, scale, vec2{dst->width * 0.5, dst->height * 0.5}, true,
                                std::cos(angle), std::sin(angle)});
}
