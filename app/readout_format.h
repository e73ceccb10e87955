// Numbers with units for the flight readouts, written into caller buffers (no allocation):
// distances in m (km from a million metres on), speeds in m/s, durations in s, min and h.
// Non-finite values read "-".
#pragma once

#include <cstddef>

// Writes the text into out (size n, always terminated) and returns out.
const char* fmt_distance(char* out, std::size_t n, double metres);  // "12.5 m", "1234 m"
const char* fmt_speed(char* out, std::size_t n, double mps);        // "98.7 m/s"
const char* fmt_signed_speed(char* out, std::size_t n, double mps); // "+1.2 m/s", "-0.4 m/s"
const char* fmt_duration(char* out, std::size_t n, double seconds); // "12.3 s", "2 min 05 s"
