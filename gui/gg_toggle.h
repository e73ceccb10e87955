// The toggle: a check box with a caption that flips its state when clicked (pressed and
// released over it).
#pragma once

#include "gui/gg_core.h"

#include <cstdint>
#include <string>

struct gg_toggle_rec;
using pgg_toggle_rec = gg_toggle_rec*;

// Called after the state flipped.
using gg_toggle_proc = void (*)(pgg_toggle_rec toggle);

// A toggle, kept for the program's lifetime.
struct gg_toggle_rec {
    pgg_widgettype widget{};
    bool on{};
    bool pressed{}; // a press landed on it and no release yet
    bool* linked{}; // when set, on is copied from it at every draw and written on a flip
    std::string caption{};
    std::int32_t tag{};
    gg_toggle_proc on_change{};
    crgba text_colour{};
    crgba fill_colour{};
    crgba border_colour{};
    crgba mark_colour{};
};

// Makes a toggle of w x h at (x, y) in window's client area, off, in the current colours.
pgg_toggle_rec gg_addtoggle(pgg_wndtype window, std::int32_t x, std::int32_t y, std::int32_t w,
                            std::int32_t h, const std::string& caption, std::int32_t tag,
                            gg_toggle_proc on_change, bool* linked);

// Widget procedures.
void toggle_draw(pgg_widgettype e, std::int32_t x, std::int32_t y, std::int32_t xs, std::int32_t ys,
                 double ct);
void toggle_mouse(pgg_widgettype e, std::int32_t tp, tshiftstate shift, std::int32_t x,
                  std::int32_t y);

// Frees every toggle (for tests; gg_reset calls it).
void gg_toggle_reset();
