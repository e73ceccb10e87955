// Drawing of the build-mode screen. Allocates nothing: every text it shows was made when an
// event changed it, and the outline scratch keeps its capacity between frames.
#include "editor/ed_view.h"

#include "display/sdi_rec.h"
#include "editor/ed_file.h"
#include "graphics/graph32.h"
#include "graphics/text32.h"
#include "graphics/text_common.h"
#include "gui/gg_sys.h"
#include "gui/grpgui.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Paints one build-mode frame into the sdiscrp buffer from editor state that it only reads.
// ed_draw_screen is the entry point: it clears the screen and then paints grid, craft, captions,
// status bar, dialog, gui and help, and because later drawing covers earlier drawing, that order
// decides what ends up on top. Positions in metres pass through to_px, which also turns y upward
// into y downward, and pix makes them whole pixels at the drawing call. What survives between
// frames is scratch storage: the outline buffer and two ghost parts.
const crgba bg_colour = tcrgba(14, 18, 26, 255);
const crgba grid_colour = tcrgba(30, 38, 52, 255);
const crgba grid_major = tcrgba(44, 56, 76, 255);
const crgba ground_colour = tcrgba(120, 100, 70, 255);
const crgba tower_colour = tcrgba(90, 90, 110, 255);
const crgba pick_colour = tcrgba(255, 255, 255, 255);
const crgba first_colour = tcrgba(255, 230, 0, 255);
const crgba ghost_colour = tcrgba(150, 220, 255, 255);
const crgba weld_colour = tcrgba(110, 140, 200, 255);
const crgba hinge_colour = tcrgba(255, 160, 60, 255);
const crgba spring_colour = tcrgba(120, 230, 200, 255);
const crgba text_colour = tcrgba(230, 230, 230, 255);
const crgba hint_colour = tcrgba(160, 170, 190, 255);
const crgba message_colour = tcrgba(255, 220, 120, 255);
const crgba panel_colour = tcrgba(24, 30, 44, 255);
const crgba flame_colour = tcrgba(255, 150, 40, 255);

// The outline buffer, kept between frames (24 points for a wheel; more only for loaded outlines).
std::vector<vec2> outline_scratch = [] {
    std::vector<vec2> v;
    // Room for 64 points covers a wheel's 24; a longer outline grows the buffer once, and clearing
    // it afterwards keeps the larger capacity.
    v.reserve(64);
    return v;
}();

// Takes pixels, not metres; callers convert with to_px first.
void line(vec2 a, vec2 b, const crgba& c) {
    drline32(&sdiscrp, pix(a.x), pix(a.y), pix(b.x), pix(b.y), c);
}

void text(int32_t x, int32_t y, std::string_view t, const crgba& c) {
    wrftxt32(&sdiscrp, x, y, t, 0, c);
}

void draw_grid(const ed_screen_rec& s) {
    const double k = ppm(s);
    // Quarter-metre lines are drawn only when they are at least 8 pixels apart: at 32 pixels per
    // metre they just fit, at 31 the grid falls back to whole metres.
    const double step = k * ed_grid >= 8 ? ed_grid : 1.0;
    // Screen y grows downward, so the bottom row gives the lower editor y and the top row the
    // higher.
    const vec2 lo = to_ed(s, 0, scry), hi = to_ed(s, scrx, 0);
    // Starting on a multiple of the step ties the lines to the world, so they move with it when
    // the view pans. A left edge at -0.3 with step 0.25 starts at -0.5.
    const double x0 = std::floor(lo.x / step) * step, y0 = std::floor(lo.y / step) * step;
    for (double x = x0; x <= hi.x; x += step) {
        const int32_t px = pix(to_px(s, vec2{x, 0}).x);
        // The remainder is the signed distance to the nearest whole metre: 2.0 gives 0 and is
        // major, 2.25 gives 0.25 and is not. In the coarse grid every line is therefore major.
        const bool major = std::fabs(std::remainder(x, 1.0)) < 1e-9;
        drline32(&sdiscrp, px, 0, px, scry - 1, major ? grid_major : grid_colour);
    }
    for (double y = y0; y <= hi.y; y += step) {
        const int32_t py = pix(to_px(s, vec2{0, y}).y);
        const bool major = std::fabs(std::remainder(y, 1.0)) < 1e-9;
        drline32(&sdiscrp, 0, py, scrx - 1, py, major ? grid_major : grid_colour);
    }
    // The pad's surface and, to the right, the launch tower as the craft will meet them.
    const int32_t gy = pix(to_px(s, vec2{0, 0}).y);
    // The strip is three rows high, cut at the last screen row when the pad lies near the bottom.
    drfrect32(&sdiscrp, 0, gy, scrx - 1, std::min(scry - 1, gy + 2), ground_colour);
    // Subtracting the launch origin brings the tower's x into the coordinates the craft is built
    // in.
    const double tx = -14.42 - ed_launch_origin.x;
    const vec2 t0 = to_px(s, vec2{tx - 1.5, 0}), t1 = to_px(s, vec2{tx + 1.5, 7.6});
    // t0 is the lower left corner and t1 the upper right in metres; on screen the top comes from
    // t1.y, hence the mixed corners.
    drrect32(&sdiscrp, pix(t0.x), pix(t1.y), pix(t1.x), pix(t0.y), tower_colour);
    text(pix(t0.x) + 2, pix(t1.y) + 2, "tower", tower_colour);
}

void draw_outline(const ed_screen_rec& s, const ob_rec& part, const crgba& c) {
    ed_part_outline(part, outline_scratch);
    const std::size_t n = outline_scratch.size();
    // The modulo joins the last point back to the first, and an empty outline draws nothing.
    for (std::size_t i = 0; i < n; ++i)
        line(to_px(s, outline_scratch[i]), to_px(s, outline_scratch[(i + 1) % n]), c);
    // Element 0 must exist, so callers pass live parts or a ghost made by ed_make_part.
    const ob_elem_rec& e = part.elems[0];
    if (e.type == elem_circle) {
        // The radius line shows the wheel's turn, as in flight.
        const vec2 c0 = to_px(s, part.pos);
        // At angle 0 the line points straight down on screen, because pixel y grows downward. It
        // is the same down axis that the engine flame uses.
        line(c0,
             vec2{c0.x + e.rad * ppm(s) * std::sin(e.ang), c0.y + e.rad * ppm(s) * std::cos(e.ang)},
             c);
    }
}

void draw_craft(const ed_screen_rec& s) {
    const ed_craft_rec& c = s.craft;
    for (int32_t i = 0; i < int32_t(c.parts.size()); ++i) {
        if (!ed_part_live(c, i)) continue;
        const ob_rec& p = c.parts[std::size_t(i)];
        const bool picked = s.pick == ed_pick::part && s.picked == i;
        // Being picked outranks being the first part chosen for a joint, and both hide the part's
        // own colour.
        draw_outline(s, p, picked ? pick_colour : s.first == i ? first_colour : p.elems[0].color);
        const vec2 m = to_px(s, p.pos);
        if (!p.elems[0].del_key.empty())
            text(pix(m.x) - 4, pix(m.y) - 5, short_key(p.elems[0].del_key), message_colour);
        // The three labels have different heights (-17, -5 and +5 pixels from the centre), so a
        // part can show all of them at once.
        if (!p.elems[0].thr_key.empty())
            text(pix(m.x) - 4, pix(m.y) - 17, short_key(p.elems[0].thr_key), ghost_colour);
        if (c.track == i) text(pix(m.x) - 4, pix(m.y) + 5, "T", pick_colour);
        // An engine shows where its exhaust goes: against its push, along its own down axis.
        if (p.elems[0].thrust > 0.0) {
            const double a = p.elems[0].ang;
            // Angle 0 gives (0, -1), straight down; a quarter turn gives (1, 0). The 1.2 metres
            // are added in editor space, so the flame scales with the zoom.
            const vec2 down{std::sin(a), -std::cos(a)};
            const vec2 from = to_px(s, p.pos);
            const vec2 to = to_px(s, addv(p.pos, nmulv(down, 1.2)));
            line(from, to, flame_colour);
        }
    }
    // Welds: a small square between the two parts' centres; the line to both centres shows
    // only for the picked part's welds, so a big craft stays readable.
    for (const link_rec& l : c.links) {
        // This test must come before the lookups below, which index parts with the joint's own
        // numbers.
        if (!joint_live(c, l)) continue;
        const vec2 a = to_px(s, c.parts[std::size_t(l.ob_a)].pos);
        const vec2 b = to_px(s, c.parts[std::size_t(l.ob_b)].pos);
        const vec2 m = nmulv(addv(a, b), 0.5);
        // The loop has no counter, so the link's index is its distance from the start of the
        // vector; this works because l is a reference into it.
        const bool picked = s.pick == ed_pick::weld && s.picked == int32_t(&l - c.links.data());
        if (picked || (s.pick == ed_pick::part && (s.picked == l.ob_a || s.picked == l.ob_b)))
            line(a, b, picked ? pick_colour : weld_colour);
        const crgba& col = picked ? pick_colour : weld_colour;
        drfrect32(&sdiscrp, pix(m.x) - 1, pix(m.y) - 1, pix(m.x) + 1, pix(m.y) + 1, col);
        if (!l.key.empty()) text(pix(m.x) + 4, pix(m.y) - 5, short_key(l.key), message_colour);
    }
    for (int32_t i = 0; i < int32_t(c.springs.size()); ++i) {
        const spring_rec& r = c.springs[std::size_t(i)];
        if (!joint_live(c, r)) continue;
        const vec2 a = to_px(s, spring_end(c, r.ob_a, r.pos_a));
        const vec2 b = to_px(s, spring_end(c, r.ob_b, r.pos_b));
        const bool picked = s.pick == ed_pick::spring && s.picked == i;
        // A zigzag of eight turns.
        const vec2 d = subv(b, a);
        const double len = std::hypot(d.x, d.y);
        // n is a sideways step of 4 pixels, whatever the zoom. Ends that coincide have no
        // direction, so it becomes zero and the division is avoided.
        const vec2 n = len > 0 ? vec2{-d.y / len * 4, d.x / len * 4} : vec2{0, 0};
        vec2 prev = a;
        for (int32_t k = 1; k <= 16; ++k) {
            vec2 q = addv(a, nmulv(d, k / 16.0));
            // Odd points go to one side and even points to the other. Point 16 gets no step, so
            // the zigzag ends exactly on b.
            if (k < 16) q = addv(q, nmulv(n, k % 2 ? 1.0 : -1.0));
            line(prev, q, picked ? pick_colour : spring_colour);
            prev = q;
        }
        const vec2 mid = nmulv(addv(a, b), 0.5);
        drrect32(&sdiscrp, pix(mid.x) - 3, pix(mid.y) - 3, pix(mid.x) + 3, pix(mid.y) + 3,
                 picked ? pick_colour : spring_colour);
    }
    for (int32_t i = 0; i < int32_t(c.hinges.size()); ++i) {
        const hinge_rec& h = c.hinges[std::size_t(i)];
        if (!joint_live(c, h)) continue;
        const vec2 a = to_px(s, hinge_anchor(c, h));
        const bool picked = s.pick == ed_pick::hinge && s.picked == i;
        const crgba& col = picked ? pick_colour : hinge_colour;
        drcirc32(&sdiscrp, pix(a.x), pix(a.y), 5, col);
        drcirc32(&sdiscrp, pix(a.x), pix(a.y), 2, col);
        // The forward key sits above the anchor and the backward key below it, both clear of the
        // circle of radius 5.
        if (!h.fwd_key.empty()) text(pix(a.x) + 7, pix(a.y) - 12, short_key(h.fwd_key), col);
        if (!h.bck_key.empty()) text(pix(a.x) + 7, pix(a.y) + 2, short_key(h.bck_key), col);
    }
    if (s.ghost_shown && (s.tool == ed_tool::place || s.dragging)) {
        if (s.tool == ed_tool::place && s.kind >= 0) {
            // The ghost of a new part: palette outline at the snapped point.
            static ob_rec ghost = ed_make_part(0, vec2{0, 0});
            const ed_part_kind& k = ed_palette()[std::size_t(s.kind)];
            // Only the fields that draw_outline reads are copied. Assigning into the existing surf
            // reuses its storage once it is large enough.
            ghost.elems[0].type = k.type;
            ghost.elems[0].rad = k.rad;
            ghost.elems[0].surf.assign(k.surf.begin(), k.surf.end());
            ghost.pos = s.ghost;
            draw_outline(s, ghost, ghost_colour);
        } else if (ed_part_live(c, s.picked)) {
            // This ghost is separate from the one above because it takes over the picked part's
            // angle; in a shared record, that angle would carry over to the next new part.
            static ob_rec ghost = ed_make_part(0, vec2{0, 0});
            ghost.elems[0].type = c.parts[std::size_t(s.picked)].elems[0].type;
            ghost.elems[0].rad = c.parts[std::size_t(s.picked)].elems[0].rad;
            ghost.elems[0].ang = c.parts[std::size_t(s.picked)].elems[0].ang;
            ghost.elems[0].surf.assign(c.parts[std::size_t(s.picked)].elems[0].surf.begin(),
                                       c.parts[std::size_t(s.picked)].elems[0].surf.end());
            ghost.pos = s.ghost;
            draw_outline(s, ghost, ghost_colour);
        }
    }
    if (s.tool == ed_tool::place) {
        const vec2 q = to_px(s, s.cursor);
        // The offsets are added after conversion to pixels, so the cross keeps its size at any
        // zoom.
        line(vec2{q.x - 6, q.y}, vec2{q.x + 6, q.y}, ghost_colour);
        line(vec2{q.x, q.y - 6}, vec2{q.x, q.y + 6}, ghost_colour);
    }
}

// The panel is sized from this table, so lines can be added or removed without touching draw_help.
constexpr const char* help_lines[] = {
    "Build mode: the game is paused while you build.",
    "Mouse: click a palette part, then click to place it; drag parts to move them;",
    "  right-drag pans, the wheel (or PgUp/PgDn) zooms, right-click stops placing.",
    "Keys: 1-9 0 e f choose a part, Enter places it at the cross, arrows move it or the pick,",
    "  Tab picks the next part, j its next joint, r/R turn 15 degrees, m mirrors, Del deletes,",
    "  z undo, y redo; w weld, h hinge, p spring (pick two parts), v select, t track;",
    "  k binds the drop key of a part, the release key of a weld or the forward key of a hinge,",
    "  K the backward key of a hinge or the burn key of an engine; + - < > change thrust and",
    "  fuel of an engine, speed and torque of a hinge, stiffness and length of a spring, the",
    "  bracket keys the damping of a spring.",
    "Engines carry their own fuel (the tank engine more); t and g set the throttle in flight.",
    "  g grid, s save, o load, n new, l launch, b leaves, Esc cancels, F1 or ? this help.",
    "Touching parts are welded when placed or moved; moving re-welds to what touches.",
    "What it cannot do: parts stay above the pad (y = 0); hinges and springs need two",
    "  separately welded pieces; only keys the game acts on can be bound (drop: Tab 1 2 q x,",
    "  motors: 1 2 3 a d s w and the brackets); shipped scenes are never overwritten;",
    "  a launch adds the craft beside the tower and keeps the rest of the scene.",
    "Click the small square between two welded parts to pick the weld: k binds the key that",
    "  releases it in flight (Tab 1 2 q x). On the canvas: drop and release keys in yellow,",
    "  burn keys in blue, lb and rb for the bracket keys.",
};

void draw_help() {
    int32_t w = 0;
    for (const char* l : help_lines) w = std::max(w, gettxtflen(l));
    const int32_t n = int32_t(sizeof help_lines / sizeof help_lines[0]);
    // Each line takes 14 pixels, plus 12 for the margins: 20 lines make 292.
    const int32_t h = n * 14 + 12;
    // The panel sits 20 pixels above the middle: a screen 600 high puts it at 134. On a small
    // screen the limit of 0 keeps the first lines and the left edge visible.
    const int32_t x = std::max(0, (scrx - w - 16) / 2), y = std::max(0, (scry - h) / 2 - 20);
    sqr_rnd2d(x, y, w + 16, h, 0, panel_colour, wswcl_border);
    for (int32_t i = 0; i < n; ++i) text(x + 8, y + 6 + 14 * i, help_lines[i], text_colour);
}

void draw_dialog(const ed_dialog_view& d) {
    if (!d.open) return;
    const ed_dialog_box b = ed_dialog_geometry(d.load);
    // Only the frame and title are painted here, ahead of gg_generaldraw, so the panel cannot
    // cover what that call draws.
    sqr_rnd2d(b.x, b.y, b.w, b.h, 0, panel_colour, wswcl_border);
    text(b.x + 10, b.y + 8, d.title, text_colour);
}

} // namespace

void ed_draw_screen(const ed_screen_rec& s, const ed_dialog_view& dialog) {
    // The whole buffer is repainted each time, so nothing from the previous frame shows through.
    drfrect32(&sdiscrp, 0, 0, scrx - 1, scry - 1, bg_colour);
    draw_grid(s);
    draw_craft(s);
    text(margin, 4, "Parts", hint_colour);
    text(scrx - column_w - margin, 4, "Tools", hint_colour);
    text(column_w + 2 * margin, 4, "BUILD MODE (paused) - F1 help, b leaves, l launches",
         hint_colour);
    // The bar follows the craft so that parts near the bottom cannot hide its two rows of text.
    sqr_rnd2d(0, scry - 36, scrx, 36, 0, panel_colour, gclaz);
    text(margin, scry - 32, s.info, text_colour);
    text(margin, scry - 16, s.message, message_colour);
    draw_dialog(dialog);
    gg_generaldraw(vec{0, 0, 0}, 0.0, 0);
    // Help comes last so that it covers everything else, an open dialog included.
    if (s.help) draw_help();
}
