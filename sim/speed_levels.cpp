// Speed-up levels: the factor is derived from speedup and speed_level each frame, so code
// that only switches speedup (the ">>" button, tests) keeps its x4.
#include "sim/speed_levels.h"

#include "sim/tsl.h"
#include "sim/tsl_rec.h"

#include <algorithm>

int32_t speed_level = 1;
int64_t substeps_done = 0;

int32_t speed_factor() {
    if (!speedup) return 1;
    const int32_t level = std::clamp<int32_t>(speed_level, 1, speed_level_max);
    int32_t f = 1;
    for (int32_t i = 0; i < level; ++i) f *= 4;
    return f;
}

int32_t frame_substeps() { return sim_substeps(false) * speed_factor(); }

void speed_raise() {
    if (!speedup) {
        speedup = true;
        speed_level = 1;
        return;
    }
    speed_level = std::min<int32_t>(std::max<int32_t>(speed_level, 1) + 1, speed_level_max);
}

void speed_lower() {
    if (!speedup) return;
    if (speed_level <= 1) {
        speedup = false;
        speed_level = 1;
        return;
    }
    speed_level = std::min<int32_t>(speed_level, speed_level_max) - 1;
}

double sim_seconds() { return double(substeps_done) * tsl_step_length; }
