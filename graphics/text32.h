// Drawing text from the bitmap font into 32-bit buffers, left-aligned or centred, in one
// solid colour. Glyphs are drawn as whole 11 x 11 cells; atlas background is skipped.
#pragma once

#include "graphics/grph.h"

#include <cstdint>
#include <string_view>

// Draws text with its first cell's top-left pixel at (x, y) using fnt[font]; stops before
// the first character whose cell would reach the right edge.
void wrftxt32(ptypspr dst, std::int32_t x, std::int32_t y, std::string_view text, std::uint8_t font,
              const crgba& colour);

// The same in gclred.
void wrftxt32(ptypspr dst, std::int32_t x, std::int32_t y, std::string_view text,
              std::uint8_t font);

// Draws text centred horizontally on x with its top at y; the bounds tests use the screen
// size (scrx, scry).
void wrftxtcnt32(ptypspr dst, std::int32_t x, std::int32_t y, std::string_view text,
                 std::uint8_t font, const crgba& colour);
