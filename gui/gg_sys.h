// GUI colours, the buffer the GUI draws into, and its two drawing operations: a filled,
// outlined rectangle and centred text.
#pragma once

#include "graphics/grph.h"

#include <cstdint>
#include <string_view>

// GUI colours, premultiplied by alpha with atcrgba when the program starts; the alpha byte
// is stored as it is (no blending).
extern crgba wswcl_widget_transparent; // normal colour of new buttons
extern crgba wswcl_header;             // title bar fill
extern crgba wswcl_downed;             // down colour of new buttons
extern crgba wswcl_border;             // window frame and button outline
extern crgba wswcl_base_transparent;   // window frame fill
extern crgba wswcl_header_text;        // caption text
extern crgba wswcl_text;               // button text

// The buffer the GUI draws into; null until check_spr points it at the screen buffer.
extern ptypspr gg_spr;

// Red, green and blue scaled by alpha (round(a * v / 255), ties to even); alpha kept.
crgba atcrgba(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a);

// Points gg_spr at the screen buffer sdiscrp when it is null; true when gg_spr is set.
bool check_spr();

// Filled w x h rectangle at (x, y) in fill and, when border's alpha is not 0, its outline in
// border. The corner value is not used.
void sqr_rnd2d(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, std::int32_t corner,
               const crgba& fill, const crgba& border);

// Text centred on round(x) with its cell row at round(y + 3), font 0. size and style are
// not used.
void txtcnt2d(std::string_view text, std::int32_t size, double x, double y, const crgba& colour,
              std::uint8_t style);

// Restores the start-up colours and empties gg_spr (for tests).
void gg_sys_reset();
