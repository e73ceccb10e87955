// Push buttons.
#include "gui/gg_widgets.h"

#include "gui/gg_core.h"
#include "gui/gg_sys.h"

#include <memory>
#include <vector>

namespace {
// Implements push buttons as widgets whose data pointer leads to a record owned by button_store.
// The longer gg_addbtn does the building, and the shorter one passes it the current GUI colours.
// btn_mouse sets down on a left press, then clears it and calls on_click on a left release, and
// btn_draw picks the fill from down.
std::vector<std::unique_ptr<gg_btnrec>> button_store; // every button made
}

pgg_btnrec gg_addbtn(pgg_wndtype window, std::int32_t x, std::int32_t y, std::int32_t w,
                     std::int32_t h, const std::string& caption, std::int32_t tag,
                     gg_btn_click_proc on_click, const crgba& text_colour,
                     const crgba& normal_colour, const crgba& border_colour,
                     const crgba& down_colour, bool* linked) {
    auto b = std::make_unique<gg_btnrec>();
    b->down = false;
    b->linked = linked;
    b->caption = caption;
    b->text_colour = text_colour;
    b->normal_colour = normal_colour;
    b->border_colour = border_colour;
    b->down_colour = down_colour;
    b->tag = tag;
    b->on_click = on_click;
    // The record must exist first, because the widget stores its address as data; the move below
    // does not change that address.
    b->widget =
        gg_add_widget(window, 0, x, y, w, h, false, b.get(), btn_draw, btn_mouse, nullptr, nullptr);
    button_store.push_back(std::move(b));
    return button_store.back().get();
}

pgg_btnrec gg_addbtn(pgg_wndtype window, std::int32_t x, std::int32_t y, std::int32_t w,
                     std::int32_t h, const std::string& caption, std::int32_t tag,
                     gg_btn_click_proc on_click, bool* linked) {
    return gg_addbtn(window, x, y, w, h, caption, tag, on_click, wswcl_text,
                     wswcl_widget_transparent, wswcl_border, wswcl_downed, linked);
}

void btn_draw(pgg_widgettype e, std::int32_t x, std::int32_t y, std::int32_t xs, std::int32_t ys,
              double) {
    if (!e || !e->exists || !e->shown || !e->data) return;
    auto* b = static_cast<pgg_btnrec>(e->data);
    // The linked bool overrides whatever btn_mouse set, so such a button shows the bool and not
    // the press. Nothing here writes to the bool; on_click has to change it if a click should.
    if (b->linked) b->down = *b->linked;
    sqr_rnd2d(x, y, xs, ys, 0, b->down ? b->down_colour : b->normal_colour, b->border_colour);
    // At y 100 with height 30 this passes 108, and txtcnt2d adds 3 more.
    txtcnt2d(b->caption, 0, x + xs / 2, y + ys / 2 - 7, b->text_colour, 0);
}

// Only the left button presses and clicks: a wheel notch or another button over a button does
// nothing (its press and release arrive as button events too).
void btn_mouse(pgg_widgettype e, std::int32_t tp, tshiftstate, std::int32_t, std::int32_t) {
    if (!e || !e->data) return;
    auto* b = static_cast<pgg_btnrec>(e->data);
    if (tp == 0 && (gg_buttons_pressed & ssLeft)) {
        b->down = true;
    } else if (tp == 1 && (gg_buttons_released & ssLeft)) {
        // Cleared before the callback, so on_click finds the button already up.
        b->down = false;
        if (b->on_click) b->on_click(b);
    }
}

// Frees the records only. The widgets still carry their addresses as data, so they must not be
// drawn or sent events until gg_core_reset has removed them too.
void gg_widgets_reset() { button_store.clear(); }
