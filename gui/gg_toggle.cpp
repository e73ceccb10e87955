// The toggle.
#include "gui/gg_toggle.h"

#include "graphics/text32.h"
#include "graphics/text_common.h"
#include "gui/gg_sys.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Implements a check box whose state is its own or mirrors an outside bool. toggle_mouse arms the
// toggle on a left press and flips it on the left release, and toggle_draw refreshes the state
// from the linked bool before painting. The pressed flag in the record ties press and release
// together, and toggle_store owns the records until gg_toggle_reset.
std::vector<std::unique_ptr<gg_toggle_rec>> toggle_store; // every toggle made

gg_toggle_rec* toggle_of(pgg_widgettype e) {
    return e ? static_cast<gg_toggle_rec*>(e->data) : nullptr;
}

} // namespace

pgg_toggle_rec gg_addtoggle(pgg_wndtype window, std::int32_t x, std::int32_t y, std::int32_t w,
                            std::int32_t h, const std::string& caption, std::int32_t tag,
                            gg_toggle_proc on_change, bool* linked) {
    auto t = std::make_unique<gg_toggle_rec>();
    t->linked = linked;
    // Takes the linked value when there is one. The pointer is read again at every draw, so the
    // bool must outlive the toggle.
    t->on = linked ? *linked : false;
    t->caption = caption;
    t->tag = tag;
    t->on_change = on_change;
    t->text_colour = wswcl_text;
    t->fill_colour = wswcl_widget_transparent;
    t->border_colour = wswcl_border;
    t->mark_colour = wswcl_downed;
    t->widget = gg_add_widget(window, 0, x, y, w, h, false, t.get(), toggle_draw, toggle_mouse,
                              nullptr, nullptr);
    toggle_store.push_back(std::move(t));
    return toggle_store.back().get();
}

void toggle_draw(pgg_widgettype e, std::int32_t x, std::int32_t y, std::int32_t xs, std::int32_t ys,
                 double) {
    gg_toggle_rec* t = toggle_of(e);
    if (!t || !e->exists || !e->shown || !check_spr()) return;
    if (t->linked) t->on = *t->linked;
    sqr_rnd2d(x, y, xs, ys, 0, t->fill_colour, t->border_colour);
    // The box: a square as tall as the widget less 6 pixels, filled with the mark when on.
    const std::int32_t side = std::max(4, ys - 6);
    const std::int32_t bx = x + 3;
    const std::int32_t by = y + (ys - side) / 2;
    sqr_rnd2d(bx, by, side, side, 0, gclblack, t->border_colour);
    if (t->on) sqr_rnd2d(bx + 2, by + 2, side - 4, side - 4, 0, t->mark_colour, gclaz);
    wrftxt32(gg_spr, bx + side + 5, y + (ys - font_cell) / 2, t->caption, 0, t->text_colour);
}

void toggle_mouse(pgg_widgettype e, std::int32_t tp, tshiftstate, std::int32_t, std::int32_t) {
    gg_toggle_rec* t = toggle_of(e);
    if (!t) return;
    // Only the left button clicks, as with push buttons.
    if (tp == 0 && (gg_buttons_pressed & ssLeft)) {
        t->pressed = true;
        return;
    }
    // A release with no press before it here does nothing, and releasing another button leaves the
    // toggle armed.
    if (tp != 1 || !t->pressed || !(gg_buttons_released & ssLeft)) return;
    t->pressed = false;
    // The bool may have changed since the last draw, and flipping a stale copy could write back
    // the value it already has.
    if (t->linked) t->on = *t->linked;
    t->on = !t->on;
    // Written before the callback, so on_change sees the bool and the record agree.
    if (t->linked) *t->linked = t->on;
    if (t->on_change) t->on_change(t);
}

void gg_toggle_reset() { toggle_store.clear(); }
