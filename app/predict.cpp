// The trajectory inset: overlay (border, planets, craft cross) and predicted path buffers.
// The pixel memory lives in two module vectors sized once by init_predict; the typspr
// records point into them. The path integrator works on copies of the craft's state.
#include "app/predict.h"

#include "graphics/graph32.h"
#include "sim/tsl.h"
#include "sim/tsl_draw.h"
#include "sim/tsl_rec.h"

#include <vector>

// Draws the map around a centre point and the craft's predicted path into two pixel buffers.
// init_predict has to run first; gravdrw and gravpred draw nothing while their buffer has no
// pixels. Both place points with predict_map, which reads only overlay_buffer's size, so the two
// buffers must stay equally large for the path to line up with the planets.
typspr predict_buffer{};
typspr overlay_buffer{};
double predict_scale = 100.0;

namespace {

constexpr std::int32_t max_path_steps = 301; // 301 steps of 5 s: about 25 minutes of flight

std::vector<crgba> predict_pixels;
std::vector<crgba> overlay_pixels;

void size_buffer(typspr& spr, std::vector<crgba>& pixels, std::int32_t w, std::int32_t h) {
    // assign may move the storage, so the pointer is taken after it; resizing the vector anywhere
    // else would leave spr.pixels dangling.
    pixels.assign(std::size_t(w) * std::size_t(h), crgba{});
    spr.pixels = pixels.data();
    spr.width = w;
    spr.height = h;
    spr.loaded = true;
}

void fill(typspr& spr, const crgba& colour) {
    crgba* px = pixels32(spr);
    const std::size_t n = std::size_t(spr.width) * std::size_t(spr.height);
    for (std::size_t i = 0; i < n; ++i) px[i] = colour;
}

bool inside_planet(vec2 p) {
    for (const planet_rec& pl : planets) {
        // Comparing squares saves the root; a point exactly on the surface counts as outside.
        if (vdsts(p, pl.pos) < pl.radius * pl.radius) return true;
    }
    return false;
}

} // namespace

void init_predict(std::int32_t w, std::int32_t h) {
    if (w < 0) w = 0;
    if (h < 0) h = 0;
    size_buffer(predict_buffer, predict_pixels, w, h);
    size_buffer(overlay_buffer, overlay_pixels, w, h);
    predict_scale = 100.0;
}

void free_predict() {
    for (typspr* spr : {&predict_buffer, &overlay_buffer}) {
        spr->pixels = nullptr;
        spr->width = 0;
        spr->height = 0;
        spr->loaded = false;
    }
    // Assigning a new vector gives the memory back, where clear() would keep the capacity.
    predict_pixels = std::vector<crgba>{};
    overlay_pixels = std::vector<crgba>{};
}

void predict_map(vec2 c, vec2 q, std::int32_t& column, std::int32_t& row) {
    const std::int32_t w = overlay_buffer.width;
    const std::int32_t h = overlay_buffer.height;
    // At scale 100 in a 768 x 128 buffer, a point 1000 units right of c and 1000 above it lands at
    // column 384 + 10 = 394 and row 64 - 10 = 54, as rows count downwards.
    column = tsl_pixel((q.x - c.x) / predict_scale) + w / 2;
    row = h / 2 - tsl_pixel((q.y - c.y) / predict_scale);
}

void gravdrw(vec2 c, vec2 p) {
    typspr* dst = &overlay_buffer;
    if (dst->pixels == nullptr) return;
    const std::int32_t w = dst->width;
    const std::int32_t h = dst->height;
    fill(*dst, gclaz);
    drrect32(dst, 0, 0, w - 1, h - 1, gclwhite);
    for (const planet_rec& pl : planets) {
        std::int32_t x = 0;
        std::int32_t y = 0;
        predict_map(c, pl.pos, x, y);
        // The centre alone decides whether a planet is drawn.
        if (!inrect(x, y, 0, 0, w - 1, h - 1)) continue;
        drcirc32(dst, x, y, tsl_pixel(pl.radius / predict_scale), pl.color);
    }
    std::int32_t x = 0;
    std::int32_t y = 0;
    // The cross comes last so that no planet or border covers it.
    predict_map(c, p, x, y);
    drline32(dst, x - 2, y - 2, x + 2, y + 2, gclred);
    drline32(dst, x + 2, y - 2, x - 2, y + 2, gclred);
}

std::int32_t gravpred(double dt, vec2 c, vec2 p, vec2 v) {
    typspr* dst = &predict_buffer;
    if (dst->pixels == nullptr) return 0;
    fill(*dst, gclblack);
    std::int32_t px = 0;
    std::int32_t py = 0;
    predict_map(c, p, px, py);
    std::int32_t segments = 0;
    for (std::int32_t i = 0; i < max_path_steps; ++i) {
        // p and v are the function's own copies, advanced in place, while px and py keep the
        // previous pixel so that each segment joins the last one.
        calcdynrk(dt, p, v);
        std::int32_t x = 0;
        std::int32_t y = 0;
        predict_map(c, p, x, y);
        drline32(dst, x, y, px, py, gclgreen);
        ++segments;
        px = x;
        py = y;
        // Testing after the drawing lets the path visibly reach the planet; a craft that starts
        // inside one still gets its first segment.
        if (inside_planet(p)) break;
    }
    return segments;
}
