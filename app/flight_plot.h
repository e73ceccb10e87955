// The --plot picture: altitude and speed of the tracked craft against time, two charts one
// above the other on a shared time axis, with gridlines, numbered axes and titles, drawn
// with the program's own raster primitives and bitmap font.
#pragma once

#include "app/telemetry.h"
#include "graphics/grph.h"

#include <cstdint>
#include <string>
#include <vector>

inline constexpr std::int32_t plot_width = 960;
inline constexpr std::int32_t plot_height = 600;

// Axis range and tick step chosen for the values lo .. hi: lo and hi rounded out to whole
// steps of 1, 2 or 5 times a power of ten, about five steps apart.
struct plot_axis {
    double lo = 0;
    double hi = 1;
    double step = 1;
};
plot_axis nice_axis(double lo, double hi);

// Draws the plot of the samples over the whole canvas (at least 320 x 240 pixels).
void draw_flight_plot(typspr& canvas, const std::vector<plot_sample>& samples);
// Draws it at plot_width x plot_height and writes it as PNG; false with error on failure.
bool write_flight_plot(const std::string& path, const std::vector<plot_sample>& samples,
                       std::string& error);
