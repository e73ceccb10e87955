// Inside the build-mode screen: where things are on screen (the view transform, the columns,
// the dialogs) and what the drawing needs to know; shared by the input side (ed_screen.cpp)
// and the drawing (ed_draw.cpp).
#pragma once

#include "editor/ed_screen.h"
#include "graphics/grph.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr int32_t column_w = 128;
inline constexpr int32_t row_h = 18;
inline constexpr int32_t row_step = 20;
inline constexpr int32_t margin = 4;
inline constexpr int32_t top = 20; // below the column titles

inline constexpr int32_t pick_reach = 7; // pixels around a joint marker that pick it

// Pixels per metre: the view's own once zoomed, else from the screen size.
inline double ppm(const ed_screen_rec& s) {
    if (s.ppm > 0) return s.ppm;
    return std::clamp(std::min(scrx, scry) / 16.0, 12.0, 64.0);
}

// Editor point to unrounded screen pixel and back.
inline vec2 to_px(const ed_screen_rec& s, vec2 p) {
    const double k = ppm(s);
    return vec2{(p.x - s.centre.x) * k + scrx * 0.5, scry * 0.5 - (p.y - s.centre.y) * k};
}
inline vec2 to_ed(const ed_screen_rec& s, int32_t x, int32_t y) {
    const double k = ppm(s);
    return vec2{(x - scrx * 0.5) / k + s.centre.x, (scry * 0.5 - y) / k + s.centre.y};
}
inline int32_t pix(double v) { return int32_t(std::nearbyint(std::clamp(v, -1e6, 1e6))); }

inline vec2 hinge_anchor(const ed_craft_rec& c, const hinge_rec& h) {
    return addv(c.parts[std::size_t(h.ob_a)].pos, h.pos);
}
inline vec2 spring_end(const ed_craft_rec& c, int32_t part, vec2 at) {
    return addv(c.parts[std::size_t(part)].pos, at);
}
template <class R> bool joint_live(const ed_craft_rec& c, const R& r) {
    return r.used && ed_part_live(c, r.ob_a) && ed_part_live(c, r.ob_b);
}

// A key name short enough to draw beside a part; the font has no brackets, so the bracket
// keys are drawn as lb and rb.
inline std::string_view short_key(const std::string& k) {
    if (k == "[") return "lb";
    if (k == "]") return "rb";
    return k;
}

// The save or load dialog's box, centred on the screen.
struct ed_dialog_box {
    int32_t x, y, w, h;
};
inline ed_dialog_box ed_dialog_geometry(bool load) {
    const int32_t w = 300, h = load ? 260 : 92;
    return {(scrx - w) / 2, (scry - h) / 2, w, h};
}

// What the drawing shows of the dialog: its frame and title (the widgets draw themselves).
struct ed_dialog_view {
    bool open;
    bool load;
    std::string_view title;
};

// Draws the whole build-mode screen into the screen buffer: grid, pad and tower, the craft,
// the columns' titles, the info and message lines, the dialog, the GUI and the help overlay.
void ed_draw_screen(const ed_screen_rec& s, const ed_dialog_view& dialog);
