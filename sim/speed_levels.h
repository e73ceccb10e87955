// Speed-up levels for long coasts. ">>" (speedup) is x4; two further levels run x16 and
// x64. A frame still advances by whole fixed sub-steps of 1/360 s, so every level is as
// deterministic as x1: 6 x factor sub-steps per frame, and the same frames and events give
// the same flight at any level. The sub-step counter is the simulated clock.
#pragma once

#include <cstdint>

// Highest level: x64.
inline constexpr int32_t speed_level_max = 3;

// Level while speedup is on: 1 (x4, the ">>" setting), 2 (x16) or 3 (x64).
extern int32_t speed_level;
// Sub-steps run since the program started (the simulated clock, in 1/360 s).
extern int64_t substeps_done;

// 1 while speedup is off, else 4 to the power of speed_level (clamped to 1 .. max).
int32_t speed_factor();
// Sub-steps the next frame runs: 6 x speed_factor().
int32_t frame_substeps();
// One level up (x1 -> x4 -> x16 -> x64), switching speedup on.
void speed_raise();
// One level down (x64 -> x16 -> x4 -> x1), switching speedup off at the bottom.
void speed_lower();
// Simulated seconds since the program started.
double sim_seconds();
