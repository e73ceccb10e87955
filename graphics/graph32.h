// Drawing into 32-bit pixel buffers: buffer copy with a transparent colour, lines, filled and
// outlined rectangles and circle outlines. Every primitive clips to the destination, writes
// whole pixel values (no blending) and never allocates.
#pragma once

#include "graphics/grph.h"

#include <cstdint>

// Pixels in the row buffer that filled rectangles copy their rows from.
constexpr std::int32_t graph32_row_pixels = 100000;

// Copies src onto dst with src's top-left pixel at (x, y), clipped to dst; source pixels
// whose 32-bit value is 0 (gclaz) are skipped.
void putsprt32(ptypspr dst, ptypspr src, std::int32_t x, std::int32_t y);

// Line from (x1, y1) to (x2, y2), both ends included, clipped to dst.
void drline32(ptypspr dst, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
              const crgba& colour);

// Filled rectangle with inclusive corners (x1, y1) and (x2, y2), clipped to dst.
void drfrect32(ptypspr dst, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
               const crgba& colour);

// Filled rectangle of w x h pixels with its top-left pixel at (x, y).
void drfrectx32(ptypspr dst, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                const crgba& colour);

// Rectangle outline with corners (x1, y1) and (x2, y2); edges outside dst are drawn along
// its border.
void drrect32(ptypspr dst, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
              const crgba& colour);

// Rectangle outline of w x h pixels with its top-left pixel at (x, y).
void drrectx32(ptypspr dst, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
               const crgba& colour);

// Circle outline of radius r around (x, y); column 0 and row 0 are never set.
void drcirc32(ptypspr dst, std::int32_t x, std::int32_t y, std::int32_t r, const crgba& colour);
