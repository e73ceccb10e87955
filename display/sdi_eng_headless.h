// The headless engine: the same start-up and frame callback as the window host into a
// plain memory buffer, with a synthetic clock and injected input events; needs no X server,
// OpenGL or GLUT.
#pragma once

#include "display/sdisdl.h"

#include <cstdint>

// Microseconds the synthetic clock advances per frame (dt = 0.02 s).
constexpr std::int64_t sdi_headless_frame_us = 20000;

// The engine entry points behind setsdi and the others.
extern const sdi_engine_rec sdi_headless_engine;

// The synthetic clock: microseconds since the host opened, advanced only by the loop.
std::int64_t sdi_headless_clock();
