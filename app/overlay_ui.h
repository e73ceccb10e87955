// Building blocks of the flight overlays: screen rectangles, the part of the screen the
// fixed elements occupy (the inset corner and the button column, which no overlay may
// cover), framed boxes and text that is cut to a width instead of running on. Drawing
// clips to the buffer and allocates nothing.
#pragma once

#include "graphics/grph.h"

#include <cstdint>
#include <string_view>

// A screen rectangle; empty when w or h is not positive.
struct ui_rect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t w = 0;
    std::int32_t h = 0;
    std::int32_t right() const { return x + w; }  // one past the last column
    std::int32_t bottom() const { return y + h; } // one past the last row
};

// True when the two rectangles share a pixel.
bool ui_overlap(const ui_rect& a, const ui_rect& b);

// Smallest screen with free space for the overlays beside the inset and the buttons; on a
// smaller one the boxes (panel, help, its bottom line, the map's title) are not drawn and
// the screen shows what it showed without them.
inline constexpr std::int32_t overlay_min_width = 640;
inline constexpr std::int32_t overlay_min_height = 480;

// Where the fixed elements sit on a screen of width x height.
struct overlay_layout_rec {
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool room = false; // at least overlay_min_width x overlay_min_height
    ui_rect inset;     // the inset corner with the speed readout (kept free even while hidden)
    ui_rect buttons;   // the button column
    std::int32_t below_inset = 0;       // first row an overlay may use under the inset
    std::int32_t left_column_right = 0; // right edge of what the left column under the inset
                                        // holds (the flight panel while it shows), else 0
};

// The layout for a screen of this size, with the buttons where app_shell puts them.
overlay_layout_rec overlay_layout(std::int32_t width, std::int32_t height);

// Rows of text in the overlays.
inline constexpr std::int32_t ui_line = 12; // line height, px (glyph cells are 11 px)
inline constexpr std::int32_t ui_pad = 4;   // inner margin of a box, px
inline constexpr std::int32_t ui_gap = 4;   // free pixels between an overlay and its neighbours

// Colours of the overlays.
extern const crgba ui_fill;    // box background
extern const crgba ui_border;  // box frame
extern const crgba ui_label;   // labels and hints
extern const crgba ui_value;   // values
extern const crgba ui_warning; // states that change how the game runs (paused, springs off)
extern const crgba ui_title;   // box titles

// A filled box with a one-pixel frame.
void ui_box(ptypspr dst, const ui_rect& r, const crgba& fill, const crgba& border);
// Text with its top-left at (x, y), cut to the characters whose cells end within max_width.
void ui_text(ptypspr dst, std::int32_t x, std::int32_t y, std::string_view text,
             const crgba& colour, std::int32_t max_width);
// Width of text in pixels including the last glyph's whole cell (0 for empty text).
std::int32_t ui_text_width(std::string_view text);
