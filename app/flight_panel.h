// The flight readout panel: a compact box under the inset with the tracked craft's altitude
// (and over which planet), speed, vertical speed, apoapsis and periapsis and the time to the
// next of them (or "escape" / "impact"), the speed-up factor and the states that change how
// the game runs (paused, springs off). It is placed in the screen's free left column and
// gives up its last lines rather than reach the buttons.
#pragma once

#include "app/flight_data.h"
#include "app/overlay_ui.h"
#include "graphics/grph.h"

#include <cstdint>

// The panel is drawn (on at start; key i switches it).
extern bool flight_panel_shown;

// One row of the panel.
struct panel_line_rec {
    char label[16] = {};
    char value[56] = {};
    crgba colour{}; // colour of the value
};

inline constexpr std::int32_t panel_max_lines = 12;
inline constexpr std::int32_t panel_width = 250;  // px
inline constexpr std::int32_t panel_value_x = 80; // value column, px from the box's left

// Fills out with the panel's rows for the data (at most panel_max_lines) and returns their number.
std::int32_t flight_panel_lines(const flight_data_rec& f, panel_line_rec* out);
// The box for n rows on this layout: under the inset at the left, cut above the buttons.
ui_rect flight_panel_rect(const overlay_layout_rec& l, std::int32_t n);
// Draws the panel for the data.
void draw_flight_panel(ptypspr dst, const overlay_layout_rec& l, const flight_data_rec& f);
