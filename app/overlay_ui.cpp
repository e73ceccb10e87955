// Overlay building blocks. The button column is read from the buttons themselves, so a
// button added to the panel moves the free space with it.
#include "app/overlay_ui.h"

#include "app/app_shell.h"
#include "app/predict.h"
#include "graphics/graph32.h"
#include "graphics/text32.h"
#include "graphics/text_common.h"

#include <algorithm>

// Works out which screen areas the overlays must leave free, and does their box and text drawing.
// overlay_layout builds a new record on each call from the current state of predict_buffer and
// app_buttons, so a resized inset or a moved button counts from the next call on. Rectangles
// exclude their right and bottom edges, and both the overlap test and the box drawing depend on
// that.
const crgba ui_fill = tcrgba(14, 20, 32, 255);
const crgba ui_border = tcrgba(84, 104, 140, 255);
const crgba ui_label = tcrgba(150, 166, 192, 255);
const crgba ui_value = tcrgba(236, 240, 246, 255);
const crgba ui_warning = tcrgba(255, 204, 64, 255);
const crgba ui_title = tcrgba(128, 200, 255, 255);

namespace {

constexpr std::int32_t inset_width = 768; // the inset's size as app_startup makes it
constexpr std::int32_t inset_height = 128;
constexpr std::int32_t default_buttons = 7;

ui_rect button_column(std::int32_t height) {
    // The span starts as seven default rows above the screen's bottom edge and the loop can only
    // widen it, so the column stays reserved even with no buttons built.
    std::int32_t top = height - app_button_step * default_buttons;
    std::int32_t bottom = height - app_button_step + app_button_height;
    for (const pgg_btnrec b : app_buttons) {
        if (!b || !b->widget) continue;
        top = std::min(top, b->widget->y);
        bottom = std::max(bottom, b->widget->y + b->widget->height);
    }
    return ui_rect{app_button_x, top, app_button_width, bottom - top};
}

} // namespace

bool ui_overlap(const ui_rect& a, const ui_rect& b) {
    if (a.w <= 0 || a.h <= 0 || b.w <= 0 || b.h <= 0) return false;
    // Strict comparisons let neighbours touch: a box with x 0 and w 10 does not overlap one at x
    // 10.
    return a.x < b.right() && b.x < a.right() && a.y < b.bottom() && b.y < a.bottom();
}

overlay_layout_rec overlay_layout(std::int32_t width, std::int32_t height) {
    overlay_layout_rec l;
    l.width = width;
    l.height = height;
    l.room = width >= overlay_min_width && height >= overlay_min_height;
    // An unloaded buffer has no size, so the constants keep the corner reserved until init_predict
    // has run.
    const std::int32_t iw = predict_buffer.loaded ? predict_buffer.width : inset_width;
    const std::int32_t ih = predict_buffer.loaded ? predict_buffer.height : inset_height;
    l.inset = ui_rect{0, 0, std::min(width, iw), ih};
    l.buttons = button_column(height);
    l.below_inset = l.inset.bottom() + ui_gap;
    return l;
}

void ui_box(ptypspr dst, const ui_rect& r, const crgba& fill, const crgba& border) {
    if (r.w <= 0 || r.h <= 0) return;
    drfrect32(dst, r.x, r.y, r.right() - 1, r.bottom() - 1, fill);
    drrect32(dst, r.x, r.y, r.right() - 1, r.bottom() - 1, border);
}

void ui_text(ptypspr dst, std::int32_t x, std::int32_t y, std::string_view text,
             const crgba& colour, std::int32_t max_width) {
    std::int32_t pen = 0;
    std::size_t n = 0;
    for (; n < text.size(); ++n) {
        // The whole cell must fit, although the pen may advance by less. With 11 px cells, three
        // spaces put the pen at 12, so a fourth character needs a max_width of 23.
        if (pen + font_cell > max_width) break;
        pen += text[n] == ' ' ? 4 : charw(text[n]);
    }
    wrftxt32(dst, x, y, text.substr(0, n), 0, colour);
}

std::int32_t ui_text_width(std::string_view text) {
    // Without this return, size() - 1 would wrap around for empty text.
    if (text.empty()) return 0;
    return gettxtflen(text.substr(0, text.size() - 1)) + font_cell;
}
