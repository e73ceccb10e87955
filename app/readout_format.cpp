// Readout formats: one decimal while the tenths matter to a pilot, whole units beyond.
#include "app/readout_format.h"

#include <cmath>
#include <cstdio>

namespace {

// Turns numbers into short texts, choosing unit and precision by magnitude. Each formatter first
// passes its value through this check, which writes the dash and ends the call for NaN or
// infinity, so the comparisons and integer conversions after it see finite numbers only.
bool not_finite(char* out, std::size_t n, double v) {
    if (std::isfinite(v)) return false;
    std::snprintf(out, n, "-");
    return true;
}

} // namespace

const char* fmt_distance(char* out, std::size_t n, double metres) {
    if (not_finite(out, n, metres)) return out;
    const double a = std::fabs(metres);
    if (a < 1000.0)
        std::snprintf(out, n, "%.1f m", metres);
    else if (a < 1e6)
        std::snprintf(out, n, "%.0f m", metres);
    else
        std::snprintf(out, n, "%.0f km", metres / 1000.0);
    return out;
}

const char* fmt_speed(char* out, std::size_t n, double mps) {
    if (not_finite(out, n, mps)) return out;
    std::snprintf(out, n, std::fabs(mps) < 1000.0 ? "%.1f m/s" : "%.0f m/s", mps);
    return out;
}

const char* fmt_signed_speed(char* out, std::size_t n, double mps) {
    if (not_finite(out, n, mps)) return out;
    // -0.04 becomes 0 and prints as "+0.0 m/s".
    if (std::fabs(mps) < 0.05) mps = 0.0; // no "-0.0"
    std::snprintf(out, n, std::fabs(mps) < 1000.0 ? "%+.1f m/s" : "%+.0f m/s", mps);
    return out;
}

const char* fmt_duration(char* out, std::size_t n, double seconds) {
    if (not_finite(out, n, seconds)) return out;
    if (seconds < 0) seconds = 0;
    // From 59.95 on, one decimal would round to "60.0 s"; 59.97 goes on to read "1 min 00 s".
    if (seconds < 59.95) {
        std::snprintf(out, n, "%.1f s", seconds);
        return out;
    }
    // Rounding once before the split keeps the parts consistent: 119.6 becomes 120 and reads "2
    // min 00 s", not "1 min 60 s".
    const double whole = std::floor(seconds + 0.5);
    if (whole < 3600.0) {
        const long m = long(whole / 60.0);
        std::snprintf(out, n, "%ld min %02ld s", m, long(whole) - 60 * m);
    } else if (whole < 360000.0) {
        const long h = long(whole / 3600.0);
        std::snprintf(out, n, "%ld h %02ld min", h, (long(whole) - 3600 * h) / 60);
    } else {
        // From 100 hours on the value stays a double, so a huge duration cannot overflow long.
        std::snprintf(out, n, "%.0f h", whole / 3600.0);
    }
    return out;
}
