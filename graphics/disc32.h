// Filled discs in 32-bit pixel buffers: planets seen as ground rather than outlines. Costs
// one square root per visible row, so a disc far larger than the buffer is as cheap as one
// that fits; clipped to the buffer, whole pixel values, no allocation.
#pragma once

#include "graphics/grph.h"

#include <cstdint>

// Fills every pixel whose centre lies within r pixels of (x, y); r < 0 draws nothing and
// r = 0 the centre pixel alone.
void drfcirc32(ptypspr dst, std::int32_t x, std::int32_t y, std::int32_t r, const crgba& colour);
