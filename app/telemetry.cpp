// Telemetry rows, written with snprintf in the C locale's number format (a point as decimal
// separator, 6 decimals like the scene files), flushed every frame so that a killed run keeps
// its rows.
#include "app/telemetry.h"

#include "sim/speed_levels.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

// Records the flight once per frame as rows of a CSV file, as plot samples in memory, or both.
// telemetry_open and telemetry_collect switch these on independently, and telemetry_frame does
// nothing until one of them has. A failed flush is remembered in csv_failed and csv_errno, stops
// further rows, and is reported only by telemetry_close.
std::FILE* csv = nullptr;
std::string csv_path;
bool csv_failed = false;
int csv_errno = 0;
bool collecting = false;
std::vector<plot_sample> samples;

// Appends "," and the number (nothing for a non-finite value, an empty field) at out + used.
bool field(char* out, std::size_t n, std::size_t& used, double v, bool comma = true) {
    const int w = std::isfinite(v)
                      ? std::snprintf(out + used, n - used, "%s%.6f", comma ? "," : "", v)
                      : std::snprintf(out + used, n - used, "%s", comma ? "," : "");
    // snprintf returns the length it wanted, without the terminator: with 10 bytes left, a result
    // of 10 means the text was cut. used then stays put and the caller gives up the row.
    if (w < 0 || std::size_t(w) >= n - used) return false;
    used += std::size_t(w);
    return true;
}

} // namespace

bool telemetry_open(const std::string& path, std::string& error) {
    // Mode "w" empties an existing file. If opening fails, csv stays null and frames write no
    // rows.
    csv = std::fopen(path.c_str(), "w");
    if (!csv) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    csv_path = path;
    std::fprintf(csv, "%s\n", telemetry_header);
    return true;
}

void telemetry_collect(std::int32_t frames) {
    collecting = true;
    // Reserving up front avoids reallocation during the run; the vector still grows if more
    // samples come.
    samples.reserve(std::size_t(frames > 0 ? frames : 0) + 1);
}

bool telemetry_row(char* out, std::size_t n, double t, const flight_data_rec& f) {
    if (n == 0) return false;
    out[0] = 0;
    std::size_t used = 0;
    // NaN marks a value that does not apply. field turns it into an empty column, so a complete
    // row has 13 columns in a fixed order, and without a craft it is the time followed by 12
    // commas.
    constexpr double none = std::numeric_limits<double>::quiet_NaN();
    if (!field(out, n, used, t, false)) return false;
    const orbit_rec& o = f.orbit;
    const bool on = f.craft;
    const bool planet = on && o.planet >= 0;
    const double values[] = {
        on ? f.pos.x : none,
        on ? f.pos.y : none,
        on ? f.vel.x : none,
        on ? f.vel.y : none,
    };
    for (double v : values)
        if (!field(out, n, used, v)) return false;
    // The planet index is a whole number.
    const int w = planet ? std::snprintf(out + used, n - used, ",%d", int(o.planet))
                         : std::snprintf(out + used, n - used, ",");
    if (w < 0 || std::size_t(w) >= n - used) return false;
    used += std::size_t(w);
    // Apoapsis and periapsis are written as heights above the surface: apo_r 7000000 with radius
    // 6000000 gives 1000000.
    const double rest[] = {
        planet ? o.altitude : none,
        on ? f.speed : none,
        planet ? o.vspeed : none,
        planet && o.bound ? o.apo_r - o.radius : none,
        planet ? o.peri_r - o.radius : none,
        on && f.engines ? f.fuel : none, // empty while the craft has no engines
        on && f.engines ? f.throttle : none,
    };
    for (double v : rest)
        if (!field(out, n, used, v)) return false;
    return true;
}

void telemetry_frame() {
    if (!csv && !collecting) return;
    const flight_data_rec f = current_flight();
    const double t = sim_seconds();
    if (csv && !csv_failed) {
        char row[512];
        if (telemetry_row(row, sizeof row, t, f)) {
            std::fputs(row, csv);
            std::fputc('\n', csv);
        }
        // Flushing here brings a write error such as a full disk to light in this frame, and errno
        // is saved before later calls can change it.
        if (std::fflush(csv) != 0 || std::ferror(csv)) {
            csv_failed = true;
            csv_errno = errno;
        }
    }
    // Frames without a craft or planet add no sample, so sample times can have gaps.
    if (collecting && f.craft && f.orbit.planet >= 0)
        samples.push_back(plot_sample{t, f.orbit.altitude, f.speed});
}

// The reference is to the live vector; a later telemetry_frame may append and invalidate iterators
// into it.
const std::vector<plot_sample>& telemetry_samples() { return samples; }

bool telemetry_close(std::string& error) {
    if (!csv) return true;
    // The file is closed even after an earlier failure, and the first error number is the one kept
    // for the message.
    const bool closed = std::fclose(csv) == 0;
    if (!closed && !csv_failed) csv_errno = errno;
    csv = nullptr;
    if (closed && !csv_failed) return true;
    error = csv_path + ": " + std::strerror(csv_errno);
    return false;
}
