// Spring forces: stiffness along the line between the two ends, optional damping of the ends'
// speed along that line, and the soft start of a damped spring that comes back on after the
// springs were switched off (its rest length eases from where the spring then is to `len`, so
// the force stored while it was off is not released in one step). A spring without damping
// behaves exactly as it always did: full force the moment springs come back on.
#pragma once

#include "sim/tsl_rec.h"

// Time over which a damped spring switched back on eases to its rest length, seconds.
inline constexpr double spring_soft_seconds = 2.0;

// Applies the force of spring s (both bodies set and awake) for one sub-step of h seconds.
void apply_spring(spring_rec& s, double h);
// A damped spring about to start softly, or in its soft start, keeps its two bodies (set, and
// not one body) awake, so that switching springs back on raises a craft that fell asleep while
// they were off; no other spring wakes anything.
void wake_for_soft_start(const spring_rec& s);
// Springs are off for this sub-step: every damped spring starts softly when they come back.
void hold_springs_off();
// The rest length s pulls towards now: len, or during a soft start the eased length.
double spring_rest_length(const spring_rec& s);
