// Telemetry of the headless runner: --telemetry FILE.csv writes one row per frame for the
// tracked craft, --plot FILE.png draws its altitude and speed against time after the run.
// CSV columns: t,x,y,vx,vy,planet,alt,speed,vspeed,apo,peri,fuel,throttle in seconds,
// metres and m/s; planet is the index whose gravity dominates, alt, apo and peri are heights
// above that planet's surface (apo empty where the orbit escapes), fuel and throttle empty
// while the craft has no engines. A frame without a tracked craft writes t and empty fields.
#pragma once

#include "app/flight_data.h"

#include <cstdint>
#include <string>
#include <vector>

// The CSV header line (without line end).
inline constexpr const char* telemetry_header =
    "t,x,y,vx,vy,planet,alt,speed,vspeed,apo,peri,fuel,throttle";

// One point of the plot.
struct plot_sample {
    double t = 0;     // s
    double alt = 0;   // m above the dominant planet
    double speed = 0; // m/s
};

// Opens the CSV at path and writes the header; false with error = "PATH: REASON".
bool telemetry_open(const std::string& path, std::string& error);
// Keeps a sample per frame for the plot; frames is the expected number (room made at once).
void telemetry_collect(std::int32_t frames);
// Writes the row for the craft at simulated time t into out (no line end); false when the
// row would not fit in n bytes.
bool telemetry_row(char* out, std::size_t n, double t, const flight_data_rec& f);
// Once per frame: a CSV row and a plot sample, when asked for. Allocates nothing while the
// samples stay within the room telemetry_collect made.
void telemetry_frame();
// The samples kept so far.
const std::vector<plot_sample>& telemetry_samples();
// Closes the CSV; false with error when a write failed (disk full, ...).
bool telemetry_close(std::string& error);
