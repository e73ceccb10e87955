// The flight instruments through the headless runner, as a player drives them with events:
// the inset, the speed readout and the buttons stay pixel for pixel whatever overlays show;
// the map zooms, pans and follows the craft; the turned view puts the ground below the craft
// and is saved only when on; the speed-up keys; the help's own timing; telemetry and plot.
#include "app_test_util.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace app_test;

constexpr int key_h = 104, key_i = 105, key_m = 109, key_v = 118, key_c = 99;
constexpr int key_period = 46, key_comma = 44, key_up = 229;
constexpr std::uint32_t planet0_fill = 0x7F7F7Fu; // white at half brightness
constexpr std::uint32_t map_background = 0x060A16u;
constexpr std::uint32_t help_fill = 0x0E1420u;

rgb_image shot(const temp_base& base, int frames, const std::string& events, const char* size,
               const std::string& name = "s.png") {
    const run_result r =
        run_headless(base, frames, events, {"--size", size, "--screenshot", base.path(name)});
    EXPECT_EQ(r.status, 0) << r.err;
    return read_png(base.path(name));
}

// Pixels of the rectangle that differ between the two images.
long differing(const rgb_image& a, const rgb_image& b, int x0, int y0, int w, int h) {
    long n = 0;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) n += a.at(x, y) != b.at(x, y);
    return n;
}

TEST(AppInstruments, InsetSpeedReadoutAndButtonsStayTheSameUnderEveryOverlay) {
    temp_base base;
    const std::string off = key(1, 1, key_h) + key(1, 1, key_i); // help and panel hidden
    const std::pair<const char*, std::string> overlays[] = {
        {"panel and help", ""},
        {"map", key(1, 1, key_m)},
        {"turned view", key(1, 1, key_v)},
        {"map, zoomed and panned",
         key(1, 1, key_m) + "1 7 400 300 0 0x4000\n1 6 400 300 0 0\n"
                            "1 7 400 300 0 0x0200\n1 5 450 330 0 0x0200\n1 6 450 330 0 0\n"},
    };
    for (const auto& [size, w, h] :
         {std::tuple{"640x480", 640, 480}, std::tuple{"1920x1080", 1920, 1080},
          std::tuple{"3840x2160", 3840, 2160}}) {
        const rgb_image plain = shot(base, 20, off, size, "plain.png");
        ASSERT_EQ(plain.width, w);
        ASSERT_EQ(plain.at(0, 0), 0xFFFFFFu); // the inset's border: it shows
        for (const auto& [what, events] : overlays) {
            const rgb_image with = shot(base, 20, events, size);
            ASSERT_EQ(with.width, w);
            SCOPED_TRACE(std::string(size) + " " + what);
            EXPECT_EQ(differing(plain, with, 0, 0, std::min(w, 768), 128), 0); // inset, speed
            for (int k = 1; k <= 7; ++k)
                EXPECT_EQ(differing(plain, with, 10, h - 25 * k, 150, 20), 0) << "button " << k;
        }
    }
}

// A box on a low ellipse over planet 0, tracked.
const char* const orbiter = "[sim]\npan=0,0\nzoom=0.05\ntrack=0\n"
                            "[body]\npos=0,1500\nvel=70,0\n"
                            "element=id:0;type:1;col_mask:00000001;dens:1;color:255,128,0;"
                            "surf:-1,-1|1,-1|1,1|-1,1;\n";

TEST(AppInstruments, TheMapZoomsPansAndFollowsTheCraft) {
    temp_base base;
    write_file(base.scn("default.scn"), orbiter);
    // 960 x 540: the first opening fits the orbit (apoapsis 1500 m, planet radius 987 m) in
    // 254 pixels, 8.55 m per pixel, so planet 0 (centred) has a radius of 115 pixels.
    const std::string m = key(1, 1, key_h) + key(1, 1, key_m); // the help hidden: it would cover
    const std::string wheel_out = "1 7 480 270 0 0x4000\n1 6 480 270 0 0\n";
    std::string five_out;
    for (int i = 0; i < 5; ++i) five_out += wheel_out; // x 1.61: radius 71
    const std::string drag = "1 5 500 300 0 0\n1 7 500 300 0 0x0200\n1 5 600 300 0 0x0200\n"
                             "1 6 600 300 0 0\n"; // 100 pixels to the right
    struct map_case {
        const char* what;
        std::string events;
        std::vector<std::tuple<int, int, std::uint32_t>> pixels;
    };
    const map_case cases[] = {
        {"opened",
         m,
         {{540, 270, planet0_fill}, {610, 270, map_background}, {470, 200, planet0_fill}}},
        {"wheel out", m + five_out, {{540, 270, planet0_fill}, {570, 270, map_background}}},
        // One notch out with the pointer 120 pixels right of the centre: the point under it
        // stays, so the planet (radius 115 -> 105) moves right to 600 - 120 / 1.1 = 491.
        {"wheel out about the pointer",
         m + "1 7 600 270 0 0x4000\n1 6 600 270 0 0\n",
         {{392, 270, planet0_fill}, {380, 270, map_background}, {591, 270, planet0_fill}}},
        {"Up zooms in",
         m + key(1, 1, key_up),
         {{640, 270, planet0_fill}, {670, 270, map_background}}},
        {"dragged right",
         m + drag,
         {{470, 270, planet0_fill}, {455, 270, map_background}, {690, 270, planet0_fill}}},
        {"c follows the craft",
         m + key(1, 1, key_c),
         {{480, 270, 0xFF0000u}, {485, 275, 0xFF0000u}}},
        {"following, the wheel zooms about the craft",
         m + key(1, 1, key_c) + "1 7 600 270 0 0x4000\n1 6 600 270 0 0\n",
         {{480, 270, 0xFF0000u}, {485, 275, 0xFF0000u}}},
        {"m again: the view", m + key(1, 1, key_m), {{610, 270, 0x000000u}}},
    };
    for (const map_case& c : cases) {
        const rgb_image img = shot(base, 2, c.events, "960x540");
        for (const auto& [x, y, colour] : c.pixels)
            EXPECT_EQ(img.at(x, y), colour) << c.what << " at " << x << "," << y;
    }
}

TEST(AppInstruments, TheTurnedViewPutsTheGroundBelowAndIsSavedOnlyWhenOn) {
    temp_base base;
    // A box resting on planet 0's right-hand side, seen at 10 pixels per metre.
    write_file(base.scn("default.scn"),
               "[sim]\npan=0,0\nzoom=0.1\ntrack=0\n[body]\npos=989.5,0\n"
               "element=id:0;type:1;col_mask:00000001;dens:1;color:255,128,0;"
               "surf:-1,-1|1,-1|1,1|-1,1;\n");
    const rgb_image plain = shot(base, 3, key(1, 1, key_h), "960x540");
    const rgb_image turned = shot(base, 3, key(1, 1, key_h) + key(1, 1, key_v), "960x540");
    // The plain view: the surface runs up the screen left of the craft, outline only.
    EXPECT_EQ(plain.at(480, 370), 0u);
    EXPECT_EQ(plain.at(300, 270), 0u);
    // Turned: the planet fills the lower half, the sky above is black.
    EXPECT_EQ(turned.at(480, 370), planet0_fill);
    EXPECT_EQ(turned.at(900, 400), planet0_fill);
    EXPECT_EQ(turned.at(480, 170), 0u);
    // A drag works as in the plain view: the scene follows the pointer, here 60 pixels
    // down, so the ground (21 pixels below the craft) moves down with it.
    const std::string drag = "1 5 500 200 0 0\n1 7 500 200 0 0x0200\n1 5 500 260 0 0x0200\n"
                             "1 6 500 260 0 0\n";
    const rgb_image dragged =
        shot(base, 3, key(1, 1, key_h) + key(1, 1, key_v) + drag, "960x540", "d.png");
    EXPECT_EQ(turned.at(480, 300), planet0_fill);
    EXPECT_EQ(dragged.at(480, 300), 0u);
    EXPECT_EQ(dragged.at(480, 360), planet0_fill);
    // Saved as view=1 while on; switched off again the save is the same as never switched.
    const std::string on = value_of(
        [&] {
            run_headless(base, 1, key(1, 1, key_v), {"--save", base.path("on.scn")});
            return read_file(base.path("on.scn"));
        }(),
        "view");
    EXPECT_EQ(on, "1");
    run_headless(base, 1, "", {"--save", base.path("never.scn")});
    run_headless(base, 1, key(1, 1, key_v) + key(1, 1, key_v), {"--save", base.path("twice.scn")});
    EXPECT_EQ(read_file(base.path("twice.scn")), read_file(base.path("never.scn")));
    EXPECT_EQ(read_file(base.path("never.scn")).find("view="), std::string::npos);
}

TEST(AppInstruments, SpeedUpKeysRunMoreOfTheSameSteps) {
    temp_base base;
    const auto state = [&](int frames, const std::string& events, const char* name) {
        const run_result r = run_headless(base, frames, events, {"--save", base.path(name)});
        EXPECT_EQ(r.status, 0) << r.err;
        return body_blocks(read_file(base.path(name)));
    };
    const std::string dot = key(1, 1, key_period), comma = key(1, 1, key_comma);
    struct speed_case {
        const char* what;
        std::string events;
        int frames_at_x1; // for 5 frames with the events
    };
    const speed_case cases[] = {
        {"x64", dot + dot + dot, 320},
        {"x64 is the top", dot + dot + dot + dot, 320},
        {"x16", dot + dot + dot + comma, 80},
        {"x4", dot, 20},
        {"back to x1", dot + comma, 5},
        {"\">>\" after \".\" is off", dot + dot + click(1, 6), 5},
    };
    for (const speed_case& c : cases)
        EXPECT_EQ(state(5, c.events, "fast.scn"), state(c.frames_at_x1, "", "slow.scn")) << c.what;
}

TEST(AppInstruments, TheHelpShowsAtStartAndAfterAResetAndHIsItsKey) {
    temp_base base;
    // The help box's top-right corner at 1920 x 1080 (its fill, inside the frame).
    const auto help_shown = [&](int frames, const std::string& events) {
        return shot(base, frames, events, "1920x1080").at(1913, 6) == help_fill;
    };
    EXPECT_TRUE(help_shown(1, ""));
    EXPECT_TRUE(help_shown(300, ""));
    EXPECT_FALSE(help_shown(301, ""));
    EXPECT_FALSE(help_shown(2, key(1, 1, key_h)));
    EXPECT_TRUE(help_shown(302, key(301, 301, key_h)));
    EXPECT_TRUE(help_shown(302, click(301, 5))); // "Reset to A"
    EXPECT_FALSE(help_shown(2, key(1, 1, 129))); // F1 like h
    EXPECT_TRUE(help_shown(2, key(1, 1, 129) + key(2, 2, 129)));
}

std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> out(1);
    for (char ch : line) {
        if (ch == ',')
            out.emplace_back();
        else
            out.back() += ch;
    }
    return out;
}

TEST(AppInstruments, TelemetryWritesARowPerFrameAndThePlotDrawsThem) {
    temp_base base;
    const int frames = 30;
    for (const auto& [events, per_frame] :
         {std::pair{std::string(), 6},
          std::pair{key(1, 1, key_period) + key(1, 1, key_period), 96}}) {
        const run_result r =
            run_headless(base, frames, events,
                         {"--telemetry", base.path("t.csv"), "--plot", base.path("p.png")});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<std::string> rows = lines_of(read_file(base.path("t.csv")));
        ASSERT_EQ(rows.size(), std::size_t(frames + 1));
        EXPECT_EQ(rows[0], "t,x,y,vx,vy,planet,alt,speed,vspeed,apo,peri,fuel,throttle");
        for (int i = 1; i <= frames; ++i) {
            const std::vector<std::string> f = fields(rows[std::size_t(i)]);
            ASSERT_EQ(f.size(), 13u) << rows[std::size_t(i)];
            EXPECT_EQ(f[0], fixed6(i * per_frame / 360.0));
            const double x = std::stod(f[1]), y = std::stod(f[2]);
            const double vx = std::stod(f[3]), vy = std::stod(f[4]);
            EXPECT_EQ(f[5], "0");
            EXPECT_NEAR(std::stod(f[6]), std::hypot(x, y) - 987.3477, 2e-6);
            EXPECT_NEAR(std::stod(f[7]), std::hypot(vx, vy), 2e-6);
            EXPECT_NEAR(std::stod(f[8]), (x * vx + y * vy) / std::hypot(x, y), 2e-6);
            EXPECT_FALSE(f[10].empty());
            EXPECT_EQ(f[11], ""); // no engines
            EXPECT_EQ(f[12], "");
        }
        const rgb_image plot = read_png(base.path("p.png"));
        EXPECT_EQ(plot.width, 960);
        EXPECT_EQ(plot.height, 600);
        long altitude_pixels = 0;
        for (int y = 0; y < plot.height; ++y)
            for (int x = 0; x < plot.width; ++x) altitude_pixels += plot.at(x, y) == 0x60E860u;
        EXPECT_GT(altitude_pixels, 100);
    }
}

TEST(AppInstruments, TelemetryFollowsTheFuelAndTheThrottle) {
    temp_base base;
    // A box with a 50 N engine on key e and 10 s of fuel, far above planet 0.
    write_file(base.scn("default.scn"),
               "[sim]\npan=0,0\nzoom=0.05\ntrack=0\n[body]\npos=0,5000\n"
               "element=id:0;type:1;col_mask:00000001;dens:1;thrust:50;thr_key:\"e\";fuel:10;"
               "surf:-1,-1|1,-1|1,1|-1,1;\n");
    // Burn from frame 1 to 10 at full throttle, then g (throttle 0.9) at frame 15.
    const std::string events = "1 4 0 0 101 0\n11 3 0 0 101 0\n" + key(15, 15, 103);
    ASSERT_EQ(run_headless(base, 20, events, {"--telemetry", base.path("t.csv")}).status, 0);
    const std::vector<std::string> rows = lines_of(read_file(base.path("t.csv")));
    ASSERT_EQ(rows.size(), 21u);
    const auto at = [&](int frame, int column) {
        return fields(rows[std::size_t(frame)])[std::size_t(column)];
    };
    EXPECT_EQ(at(1, 11), fixed6(10 - 1 / 60.0));
    EXPECT_EQ(std::stod(at(10, 11)), std::stod(at(12, 11))); // burning stopped with the release
    EXPECT_EQ(at(10, 11), fixed6(10 - 10 / 60.0));
    EXPECT_EQ(at(14, 12), fixed6(1.0));
    EXPECT_EQ(at(15, 12), fixed6(0.9));
}

TEST(AppInstruments, TelemetryWithoutACraftAndItsFailures) {
    temp_base base;
    write_file(base.scn("default.scn"), "[sim]\npan=0,0\nzoom=0.05\n");
    ASSERT_EQ(run_headless(base, 2, "", {"--telemetry", base.path("t.csv")}).status, 0);
    EXPECT_EQ(lines_of(read_file(base.path("t.csv")))[1], "0.016667,,,,,,,,,,,,");
    const run_result unwritable = run_headless(base, 1, "", {"--telemetry", "/nonexistent/t.csv"});
    EXPECT_EQ(unwritable.status, 1);
    EXPECT_NE(unwritable.err.find("cannot write the telemetry: /nonexistent/t.csv: No such file"),
              std::string::npos)
        << unwritable.err;
    const run_result plot = run_headless(base, 1, "", {"--plot", "/nonexistent/p.png"});
    EXPECT_EQ(plot.status, 1);
    EXPECT_NE(plot.err.find("cannot write the plot: /nonexistent/p.png"), std::string::npos)
        << plot.err;
    for (const char* option : {"--telemetry", "--plot"}) {
        const run_result windowed = run({option, base.path("x")});
        EXPECT_EQ(windowed.status, 2) << option;
        EXPECT_NE(windowed.err.find(std::string(option) + " works only with --headless"),
                  std::string::npos);
    }
}

} // namespace
