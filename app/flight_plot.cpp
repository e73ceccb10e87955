// The telemetry plot. Each chart maps its value range onto its box; samples are joined by
// lines in time order.
#include "app/flight_plot.h"

#include "app/app_png.h"
#include "app/overlay_ui.h"
#include "graphics/graph32.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Draws the telemetry samples as two line charts, altitude above speed, and can write the picture
// as a PNG. draw_flight_plot gets the shared time axis and each chart's value axis from range_of,
// which hands the finite extremes to nice_axis. draw_chart then lays down grid, labels, frame and
// curve in that order, so the curve ends up on top. Grid and curve both turn values into pixels
// through column and row, which keeps them aligned.
const crgba plot_background = tcrgba(8, 12, 20, 255);
const crgba plot_grid = tcrgba(40, 48, 64, 255);
const crgba plot_axis_colour = tcrgba(150, 166, 192, 255);
const crgba plot_alt_colour = tcrgba(96, 232, 96, 255);
const crgba plot_speed_colour = tcrgba(96, 200, 255, 255);
constexpr std::int32_t max_ticks = 20; // nice_axis gives about 5; a bound against rounding

struct chart {
    ui_rect box;
    plot_axis y;
    const char* title;
    const crgba* colour;
    // The pointer to member picks the sample field to plot, which lets draw_chart serve both
    // charts.
    double plot_sample::*value;
};

// The clamp keeps the conversion to a 32-bit integer in range for values far off the chart.
std::int32_t to_pixel(double v) { return std::int32_t(std::nearbyint(std::clamp(v, -1e6, 1e6))); }

std::int32_t column(const ui_rect& b, const plot_axis& t, double v) {
    // t.lo falls on the box's first pixel and t.hi on its last, b.x + b.w - 1. The division needs
    // t.hi above t.lo, which is why nice_axis widens a single value.
    return to_pixel(b.x + (v - t.lo) / (t.hi - t.lo) * (b.w - 1));
}

std::int32_t row(const ui_rect& b, const plot_axis& a, double v) {
    // Pixel rows grow downwards, so the value's share of the range is taken off the bottom row.
    return to_pixel(b.bottom() - 1 - (v - a.lo) / (a.hi - a.lo) * (b.h - 1));
}

// A tick label with as many decimals as the step needs.
void tick_text(char* out, std::size_t n, double v, double step) {
    // A step of 0.5 has a logarithm of about -0.3, floored to -1, which gives one decimal; a step
    // of 200 gives -2, clamped to none. The 1e-9 keeps an exact power of ten from being floored
    // one too low.
    const int decimals = std::clamp(int(-std::floor(std::log10(step) + 1e-9)), 0, 6);
    // Rounding can leave the zero tick slightly negative, which would print as "-0.0".
    if (std::fabs(v) < step * 1e-6) v = 0.0;
    std::snprintf(out, n, "%.*f", decimals, v);
}

void draw_chart(typspr& c, const chart& ch, const plot_axis& t, const std::vector<plot_sample>& s,
                bool time_labels) {
    const ui_rect& b = ch.box;
    char text[32];
    for (std::int32_t k = 0; k <= max_ticks; ++k) {
        const double v = ch.y.lo + k * ch.y.step;
        // The half step of tolerance keeps the top tick when the sum lands a hair above the axis
        // end.
        if (v > ch.y.hi + ch.y.step * 0.5) break;
        const std::int32_t y = row(b, ch.y, v);
        drline32(&c, b.x, y, b.right() - 1, y, plot_grid);
        tick_text(text, sizeof text, v, ch.y.step);
        const std::int32_t w = ui_text_width(text);
        ui_text(&c, std::max(0, b.x - 6 - w), y - 5, text, plot_axis_colour, w);
    }
    for (std::int32_t k = 0; k <= max_ticks; ++k) {
        const double v = t.lo + k * t.step;
        if (v > t.hi + t.step * 0.5) break;
        const std::int32_t x = column(b, t, v);
        drline32(&c, x, b.y, x, b.bottom() - 1, plot_grid);
        if (!time_labels) continue;
        tick_text(text, sizeof text, v, t.step);
        const std::int32_t w = ui_text_width(text);
        ui_text(&c, std::max(0, x - w / 2), b.bottom() + 4, text, plot_axis_colour, w);
    }
    drrect32(&c, b.x, b.y, b.right() - 1, b.bottom() - 1, plot_axis_colour);
    ui_text(&c, b.x, b.y - 15, ch.title, *ch.colour, b.w);
    for (std::size_t i = 1; i < s.size(); ++i) {
        drline32(&c, column(b, t, s[i - 1].t), row(b, ch.y, s[i - 1].*ch.value),
                 column(b, t, s[i].t), row(b, ch.y, s[i].*ch.value), *ch.colour);
    }
    // One sample makes no line segment, so it is marked with a small box.
    if (s.size() == 1) {
        const std::int32_t x = column(b, t, s[0].t);
        const std::int32_t y = row(b, ch.y, s[0].*ch.value);
        drrect32(&c, x - 1, y - 1, x + 1, y + 1, *ch.colour);
    }
}

plot_axis range_of(const std::vector<plot_sample>& s, double plot_sample::*value) {
    double lo = 0, hi = 0;
    bool any = false;
    for (const plot_sample& p : s) {
        const double v = p.*value;
        if (!std::isfinite(v)) continue;
        lo = any ? std::min(lo, v) : v;
        hi = any ? std::max(hi, v) : v;
        any = true;
    }
    return nice_axis(lo, hi);
}

} // namespace

plot_axis nice_axis(double lo, double hi) {
    if (!std::isfinite(lo) || !std::isfinite(hi)) lo = hi = 0;
    if (hi < lo) std::swap(lo, hi);
    // The pad is a tenth of the value but at least 1: 50 alone becomes 45 to 55, and an empty
    // sample list, passed as 0 and 0, becomes -1 to 1.
    if (hi - lo < 1e-9 * std::max(1.0, std::fabs(hi))) { // one value: a range around it
        const double pad = std::max(1.0, std::fabs(hi) * 0.1);
        lo -= pad;
        hi += pad;
    }
    const double raw = (hi - lo) / 5.0;
    const double mag = std::pow(10.0, std::floor(std::log10(raw)));
    double step = 10 * mag;
    for (double m : {1.0, 2.0, 5.0}) {
        // For 0 to 730 raw is 146 and mag 100; 1 x 100 is too small, so the step is 200 and the
        // axis runs from 0 to 800. When 5 x mag is too small as well, the step stays at 10 x mag.
        if (m * mag >= raw * (1 - 1e-9)) {
            step = m * mag;
            break;
        }
    }
    plot_axis a;
    a.step = step;
    a.lo = std::floor(lo / step + 1e-9) * step;
    a.hi = std::ceil(hi / step - 1e-9) * step;
    return a;
}

void draw_flight_plot(typspr& c, const std::vector<plot_sample>& s) {
    const std::int32_t w = c.width;
    const std::int32_t h = c.height;
    drfrect32(&c, 0, 0, w - 1, h - 1, plot_background);
    ui_text(&c, 10, 8, "Flight telemetry of the tracked craft", plot_axis_colour, w - 20);
    const plot_axis t = range_of(s, &plot_sample::t);
    const std::int32_t left = 80;
    // The 40 px on top hold the heading and the first chart's title, the 30 between the charts the
    // second title, and the 36 below the time labels; at a height of 600 each chart gets 247.
    const std::int32_t inner = (h - 40 - 36 - 30) / 2;
    chart alt{ui_rect{left, 40, w - left - 24, inner}, range_of(s, &plot_sample::alt),
              "Altitude above the surface (m)", &plot_alt_colour, &plot_sample::alt};
    chart speed{ui_rect{left, 40 + inner + 30, w - left - 24, inner},
                range_of(s, &plot_sample::speed), "Speed (m/s)", &plot_speed_colour,
                &plot_sample::speed};
    draw_chart(c, alt, t, s, false);
    draw_chart(c, speed, t, s, true);
    const char* x_title = "Time (s)";
    ui_text(&c, left + (w - left - 24) / 2 - ui_text_width(x_title) / 2, h - 16, x_title,
            plot_axis_colour, w);
    if (s.empty())
        ui_text(&c, left + 10, 40 + inner / 2, "No samples: no craft was tracked", plot_axis_colour,
                w - left - 20);
}

bool write_flight_plot(const std::string& path, const std::vector<plot_sample>& samples,
                       std::string& error) {
    std::vector<crgba> px(std::size_t(plot_width) * plot_height);
    typspr canvas{};
    // The canvas only borrows px's storage, so px has to live until the PNG is written.
    canvas.pixels = px.data();
    canvas.width = plot_width;
    canvas.height = plot_height;
    canvas.loaded = true;
    draw_flight_plot(canvas, samples);
    return write_png_screenshot(canvas, path, error);
}
