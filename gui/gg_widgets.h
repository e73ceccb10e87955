// The push button: drawn in its normal or down colour with a centred caption, pressed on
// button-down and clicked on the next button-up over it.
#pragma once

#include "gui/gg_core.h"

#include <cstdint>
#include <string>

struct gg_btnrec;
using pgg_btnrec = gg_btnrec*;

// Click handler of a button.
using gg_btn_click_proc = void (*)(pgg_btnrec btn);

// A push button, kept for the program's lifetime.
struct gg_btnrec {
    pgg_widgettype widget{}; // its widget
    bool down{};             // drawn in the down colour
    bool* linked{};          // when set, down is copied from it at every draw
    std::string caption;
    crgba text_colour{};
    crgba normal_colour{};
    crgba border_colour{};
    crgba down_colour{};
    std::int32_t tag{};           // caller's identifier
    gg_btn_click_proc on_click{}; // called on release over the button, may be null
};

// Makes a button of w x h at (x, y) in window's client area with the given colours.
pgg_btnrec gg_addbtn(pgg_wndtype window, std::int32_t x, std::int32_t y, std::int32_t w,
                     std::int32_t h, const std::string& caption, std::int32_t tag,
                     gg_btn_click_proc on_click, const crgba& text_colour,
                     const crgba& normal_colour, const crgba& border_colour,
                     const crgba& down_colour, bool* linked);
// The same with the current wswcl_text, wswcl_widget_transparent, wswcl_border, wswcl_downed.
pgg_btnrec gg_addbtn(pgg_wndtype window, std::int32_t x, std::int32_t y, std::int32_t w,
                     std::int32_t h, const std::string& caption, std::int32_t tag,
                     gg_btn_click_proc on_click, bool* linked);

// Button widget procedures.
void btn_draw(pgg_widgettype e, std::int32_t x, std::int32_t y, std::int32_t xs, std::int32_t ys,
              double ct);
void btn_mouse(pgg_widgettype e, std::int32_t tp, tshiftstate shift, std::int32_t x,
               std::int32_t y);

// Frees every button (for tests; call together with gg_core_reset).
void gg_widgets_reset();
