// The trajectory inset: a small map around planet 0 at 100 world units per pixel with the
// planets, a red cross at the tracked craft and its predicted free-flight path in green.
// Two buffers of equal size: the prediction buffer (opaque black, the path) and the overlay
// buffer (transparent, border, planets, cross); the frame copies the first and then the
// second onto the screen. Both are allocated once by init_predict and redrawn completely
// every frame; drawing allocates nothing.
#pragma once

#include "base/maths.h"
#include "graphics/grph.h"

#include <cstdint>

// Prediction buffer: opaque black with the green path; loaded after init_predict.
extern typspr predict_buffer;
// Overlay buffer: 0 (transparent) with border, planets and cross; loaded after init_predict.
extern typspr overlay_buffer;
// World units per inset pixel; 100 after init_predict.
extern double predict_scale;

// Gives both buffers w x h pixels (negative sizes count as 0) and sets the scale to 100.
void init_predict(std::int32_t w, std::int32_t h);
// Releases both buffers' pixel memory; the buffers are then empty and not loaded.
void free_predict();
// Inset pixel (column, row) of world point q for map centre c.
void predict_map(vec2 c, vec2 q, std::int32_t& column, std::int32_t& row);
// Draws the overlay buffer for map centre c and craft position p.
void gravdrw(vec2 c, vec2 p);
// Draws the prediction buffer: at most 301 Runge-Kutta steps of dt seconds from position p
// with velocity v, stopping at the first point strictly inside a planet. Returns the number of
// segments drawn.
std::int32_t gravpred(double dt, vec2 c, vec2 p, vec2 v);
