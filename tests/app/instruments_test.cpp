// The flight instruments in this process: readout formats, the panel's rows for orbits of
// every kind, the key help's list for each shipped preset against the bindings written in
// the preset's files, and every overlay drawn at several screen sizes into a buffer with
// guard pixels around it, leaving the inset and the buttons untouched.
#include "app/flight_map.h"
#include "app/flight_panel.h"
#include "app/instruments.h"
#include "app/key_help.h"
#include "app/readout_format.h"
#include "app/turned_view.h"
#include "app_test_util.h"
#include "sim/speed_levels.h"
#include "sim/tsl.h"
#include "sim/tsl_rec.h"
#include "tests/app/headless_program.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>

namespace {

// Runs each formatter through a function pointer into a caller's buffer and compares the returned
// text. The cases sit around the points where unit or precision changes: 999.94 m keeps a decimal,
// 12345.6 m is rounded to whole metres, and 2.5e6 m is written in km.
TEST(ReadoutFormat, UnitsAndPrecision) {
    struct format_case {
        const char* (*fmt)(char*, std::size_t, double);
        double value;
        const char* text;
    };
    // Several values pin down rounding. 1234.5 and 1.25 are exact ties in binary and go to the
    // even digit, 1234 and 1.2. -0.04 rounds to zero and must not keep its minus sign. 59.96 s
    // would round to 60.0 s, so it moves to the minutes form. 7384 s is 2 h plus 184 s, and the 4
    // s left after 3 min are cut. A negative duration is clamped to zero, while NAN and infinity
    // give a dash.
    const format_case cases[] = {
        {fmt_distance, 12.34, "12.3 m"},      {fmt_distance, -3.06, "-3.1 m"},
        {fmt_distance, 999.94, "999.9 m"},    {fmt_distance, 12345.6, "12346 m"},
        {fmt_distance, 2.5e6, "2500 km"},     {fmt_distance, NAN, "-"},
        {fmt_speed, 98.76, "98.8 m/s"},       {fmt_speed, 1234.5, "1234 m/s"},
        {fmt_signed_speed, 1.25, "+1.2 m/s"}, {fmt_signed_speed, -0.04, "+0.0 m/s"},
        {fmt_signed_speed, -7.7, "-7.7 m/s"}, {fmt_duration, 12.34, "12.3 s"},
        {fmt_duration, 59.96, "1 min 00 s"},  {fmt_duration, 125.4, "2 min 05 s"},
        {fmt_duration, 7384, "2 h 03 min"},   {fmt_duration, -5, "0.0 s"},
        {fmt_duration, INFINITY, "-"},
    };
    for (const format_case& c : cases) {
        char buf[32];
        EXPECT_STREQ(c.fmt(buf, sizeof buf, c.value), c.text) << c.value;
    }
    // Four bytes hold three characters and the terminator, so "12345 m" ends after "123".
    char tiny[4];
    EXPECT_STREQ(fmt_distance(tiny, sizeof tiny, 12345.0), "123"); // cut, still terminated
}

// The value of the panel row with this label ("" when there is none).
std::string row_value(const flight_data_rec& f, const char* label) {
    // The array has room for the largest panel; only the first n rows are read, since
    // flight_panel_lines reports how many it filled. The first matching label wins, and the value
    // is returned as a std::string because the rows are local. An empty result can mean a missing
    // row or a row with an empty value.
    panel_line_rec rows[panel_max_lines];
    const std::int32_t n = flight_panel_lines(f, rows);
    for (std::int32_t i = 0; i < n; ++i)
        if (std::strcmp(rows[i].label, label) == 0) return rows[i].value;
    return "";
}

TEST(FlightPanel, RowsSayWhatTheOrbitDoes) {
    const double mu = 9968759.1476, radius = 987.3477;
    // Builds a consistent flight record from a position relative to the planet's centre and a
    // velocity: speed, altitude and orbit all come from the same r and v. orbit_around is not
    // given a planet index, so it is set to 0 afterwards to match near_planet.
    const auto flight = [&](vec2 r, vec2 v) {
        flight_data_rec f;
        f.craft = f.in_world = true;
        f.pos = r;
        f.vel = v;
        f.speed = modv(v);
        f.near_planet = 0;
        f.altitude = modv(r) - radius;
        f.orbit = orbit_around(mu, radius, r, v);
        f.orbit.planet = 0;
        return f;
    };
    char d[32];
    struct panel_case {
        const char* what;
        flight_data_rec f;
        std::string apo, peri, next_starts;
    };
    // At distance 2000 the circular speed is sqrt(mu / 2000), about 70.6 m/s. The velocity is
    // perpendicular to the position, so the starting point is also the periapsis, here and in the
    // escape case.
    const flight_data_rec circle = flight({2000, 0}, {0, std::sqrt(mu / 2000)});
    // Twice the circular speed, about 141 m/s, is above the escape speed of sqrt(2) times
    // circular, about 100 m/s, so the orbit is open and has no apoapsis distance to print.
    const flight_data_rec escape = flight({2000, 0}, {0, 2 * std::sqrt(mu / 2000)});
    // At 1500 from the centre a circular orbit needs about 81.5 m/s; with 20 m/s sideways the
    // periapsis lies about 46 from the centre, far below the radius of 987, hence "impact". The -1
    // is the inward speed that puts the craft past its apoapsis.
    const flight_data_rec falling = flight({0, 1500}, {20, -1}); // past its apoapsis
    // All these calls share the buffer d. That works because the fields are std::string and a
    // braced list is evaluated left to right, so each text is copied before the next call
    // overwrites d. With const char* fields they would all show the last text written.
    const panel_case cases[] = {
        {"circle", circle, fmt_distance(d, sizeof d, 2000 - radius),
         fmt_distance(d, sizeof d, 2000 - radius), ""},
        {"escape", escape, "escape", fmt_distance(d, sizeof d, 2000 - radius), "escape"},
        // The apoapsis of the elements (tested on their own) as the panel writes distances.
        {"falling", falling, fmt_distance(d, sizeof d, falling.orbit.apo_r - radius), "impact",
         "impact in "},
    };
    for (const panel_case& c : cases) {
        EXPECT_EQ(row_value(c.f, "Apoapsis"), c.apo) << c.what;
        EXPECT_EQ(row_value(c.f, "Periapsis"), c.peri) << c.what;
        // rfind with position 0 tests whether the value starts with the given text. An empty
        // next_starts matches whatever the row holds, so the circle case puts no condition on it.
        EXPECT_EQ(row_value(c.f, "Next").rfind(c.next_starts, 0), 0u) << c.what;
    }
    // The orbit elements of the falling craft stay in the record, so the landed flag alone has to
    // replace the orbit text and remove the apoapsis row.
    flight_data_rec landed = falling;
    landed.landed = true;
    EXPECT_EQ(row_value(landed, "Orbit"), "landed");
    EXPECT_EQ(row_value(landed, "Apoapsis"), "");
    flight_data_rec burner = circle;
    burner.engines = true;
    burner.fuel = 12.34;
    burner.throttle = 0.7;
    EXPECT_EQ(row_value(burner, "Fuel"),
              std::string(fmt_duration(d, sizeof d, 12.34)) + " of full thrust");
    EXPECT_EQ(row_value(burner, "Throttle"), "70 %");
    // Engines on several keys: the fuel of each key, the most thrust first.
    flight_data_rec staged = burner;
    // With two keys the row lists the keys instead of the 70 s total, and the "of full thrust"
    // ending goes. The order is that of the array: e with 10 s comes before a with 60 s, so the
    // row is not sorted by time.
    staged.fuel = 70;
    staged.fuel_key_count = 2;
    std::snprintf(staged.fuel_keys[0].key, sizeof staged.fuel_keys[0].key, "e");
    staged.fuel_keys[0].seconds = 10;
    std::snprintf(staged.fuel_keys[1].key, sizeof staged.fuel_keys[1].key, "a");
    staged.fuel_keys[1].seconds = 60;
    // A second buffer is needed because both durations are formatted within one expression: the
    // operands of + have no fixed order, so with one buffer the later call could overwrite the
    // first text before it is copied.
    char e[32];
    EXPECT_EQ(row_value(staged, "Fuel"), std::string("e ") + fmt_duration(d, sizeof d, 10) +
                                             ", a " + fmt_duration(e, sizeof e, 60));
    burner.fuel = 0;
    EXPECT_EQ(row_value(burner, "Fuel"), "empty");
    EXPECT_EQ(row_value(circle, "Fuel"), ""); // no engines, no fuel row
    flight_data_rec away = circle;
    away.in_world = false;
    EXPECT_EQ(row_value(away, "Flies"), "as debris");
    EXPECT_EQ(row_value(flight_data_rec{}, "No craft"), "");
    EXPECT_NE(row_value(flight_data_rec{}, "Speed-up"), "");
}

TEST(FlightPanel, TheStateRowNamesTheFactorAndTheSwitches) {
    // These switches are globals shared with the other tests in this process, so they are saved
    // here and put back after the loop. speed_level is not saved but set to 1 at the end.
    const bool r = running, s = spr_run, f = speedup;
    struct state_case {
        bool running, springs;
        int level; // 0: speedup off
        const char* text;
    };
    // The factor is 4 to the power of the level: level 2 gives 16 and level 3 gives 64. In the
    // rows with level 0 the speedup switch is off, and that gives x1, although speed_level itself
    // is still set to 1.
    const state_case cases[] = {
        {true, true, 0, "x1"},
        {false, true, 0, "x1, paused"},
        {true, false, 2, "x16, springs off"},
        {false, false, 3, "x64, paused, springs off"},
    };
    for (const state_case& c : cases) {
        running = c.running;
        spr_run = c.springs;
        speedup = c.level > 0;
        speed_level = c.level > 0 ? c.level : 1;
        EXPECT_EQ(row_value(flight_data_rec{}, "Speed-up"), c.text);
    }
    running = r;
    spr_run = s;
    speedup = f;
    speed_level = 1;
}

TEST(KeyHelp, DescriptionsCountWhatAKeyDoes) {
    struct describe_case {
        key_use_rec use;
        const char* text;
    };
    // The counts stand in the order forward, backward, drops, welds, engines, and an omitted
    // engine count is zero. The text follows that order, leaves out zero counts, and picks
    // singular or plural for each count separately.
    const describe_case cases[] = {
        {{"d", 2, 0, 0, 0}, "runs 2 motors forward"},
        {{"a", 0, 1, 0, 0}, "runs 1 motor backward"},
        {{"1", 1, 0, 3, 0}, "runs 1 motor forward, drops 3 parts on release"},
        {{"tab", 0, 0, 1, 2}, "drops 1 part on release, releases 2 welds on release"},
        {{"w", 1, 1, 0, 0}, "runs 1 motor forward, runs 1 motor backward"},
        {{"e", 0, 0, 0, 0, 2}, "burns 2 engines while held"},
        {{"a", 0, 1, 0, 0, 1}, "runs 1 motor backward, burns 1 engine while held"},
    };
    for (const describe_case& c : cases) {
        char buf[96];
        EXPECT_STREQ(describe_key_use(c.use, buf, sizeof buf), c.text);
    }
    char label[32];
    EXPECT_STREQ(key_label("tab", label, sizeof label), "Tab");
    EXPECT_STREQ(key_label("[", label, sizeof label), "Left bracket");
    EXPECT_STREQ(key_label("q", label, sizeof label), "q");
}

// The bindings written in a scene file: key name -> (forward, backward, drops, welds, engines).
using binding_counts = std::map<std::string, std::array<int, 5>>;

void count_bindings(const std::string& file, int times, binding_counts& out) {
    const std::string text =
        app_test::read_file(app_test::fs::path(TESSALY_SOURCE_DIR) / "scn" / file);
    // The second number is the slot in the count array. Slot 3, the welds, has no prefix here, so
    // the caller has to add those counts itself. The prefixes must match the file text exactly,
    // including whether = or : stands before the quote.
    const std::pair<const char*, int> kinds[] = {
        {"fwd_key=\"", 0}, {"bck_key=\"", 1}, {"del_key:\"", 2}, {"thr_key:\"", 4}};
    for (const auto& [prefix, slot] : kinds) {
        // The assignment inside the condition moves p to the next match. The body then steps past
        // the prefix, so the same match is not found twice and the search ends at npos.
        for (std::size_t p = 0; (p = text.find(prefix, p)) != std::string::npos;) {
            p += std::strlen(prefix);
            const std::size_t q = text.find('"', p);
            // The first use of a key name inserts an array of zeros, which makes += valid at once.
            // A file loaded twice adds 2 for each binding found in it.
            out[text.substr(p, q - p)][std::size_t(slot)] += times;
        }
    }
}

TEST(KeyHelp, EachPresetListsTheKeysItsFilesBind) {
    start_headless_program();
    struct preset_case {
        const char* name;
        void (*load)();
        std::vector<std::pair<const char*, int>> files; // files read and how often
        int tab_welds;
    };
    const preset_case cases[] = {
        {"A", load_def, {{"default.scn", 1}}, 0},
        {"B", load_b, {{"debris.scn", 1}, {"tiny_booster.scn", 2}, {"triangle_ship.scn", 1}}, 2},
        {"C", load_c, {{"debris.scn", 1}, {"tiny_booster.scn", 1}}, 0},
        {"D", load_d, {{"debris.scn", 1}, {"lander_big.scn", 1}}, 0},
    };
    for (const preset_case& c : cases) {
        // Clears the scene first, so that the keys of the previous preset are not counted with
        // those of the next.
        clr_sys();
        c.load();
        binding_counts want;
        for (const auto& [file, times] : c.files) count_bindings(file, times, want);
        // The condition matters: want["tab"] inserts an entry even when zero is added, and the
        // size comparison below would then expect a tab key in presets without one.
        if (c.tab_welds) want["tab"][3] += c.tab_welds;
        key_uses_rec got;
        scene_key_uses(got);
        // Stops the test on a mismatch, because the loop below walks got.keys by the number of
        // wanted names and would otherwise read entries that were not filled.
        ASSERT_EQ(got.count, std::int32_t(want.size())) << c.name;
        EXPECT_EQ(got.dropped, 0);
        std::int32_t i = 0;
        for (const auto& [name, counts] : want) { // both sorted by name
            const key_use_rec& k = got.keys[i++];
            EXPECT_EQ(k.name, name) << c.name;
            EXPECT_EQ(k.forward, counts[0]) << c.name << " " << name;
            EXPECT_EQ(k.backward, counts[1]) << c.name << " " << name;
            EXPECT_EQ(k.drops, counts[2]) << c.name << " " << name;
            EXPECT_EQ(k.welds, counts[3]) << c.name << " " << name;
            EXPECT_EQ(k.engines, counts[4]) << c.name << " " << name;
        }
    }
}

TEST(KeyHelp, PartsDroppedLeaveTheList) {
    start_headless_program();
    clr_sys();
    load_def();
    // Collects the list from the scene again on each call, so the checks see the effect of the
    // change made just before them.
    const auto listed = [](const char* name) {
        key_uses_rec u;
        scene_key_uses(u);
        for (std::int32_t i = 0; i < u.count; ++i)
            if (std::strcmp(u.keys[i].name, name) == 0) return true;
        return false;
    };
    ASSERT_TRUE(listed("2"));
    delete_by_key("2");
    EXPECT_FALSE(listed("2"));
    EXPECT_TRUE(listed("d"));
    // An element made an engine with a key shows under that key; without thrust it does not.
    ob_elem_rec& e = ob.back().elems.back();
    e.thr_key = "e";
    EXPECT_FALSE(listed("e"));
    e.thrust = 40;
    EXPECT_TRUE(listed("e"));
}

TEST(KeyHelp, ShowsByItselfThenOnlyWhenAsked) {
    key_help_restart();
    // Visibility is checked before each frame is counted, so the help must show right after the
    // restart and through exactly key_help_auto_frames frames, then be gone.
    for (int i = 0; i < key_help_auto_frames; ++i) {
        ASSERT_TRUE(key_help_visible()) << i;
        key_help_frame();
    }
    EXPECT_FALSE(key_help_visible());
    key_help_toggle();
    EXPECT_TRUE(key_help_visible());
    // Help that was asked for does not run out: a further frame leaves it visible until the next
    // toggle.
    key_help_frame();
    EXPECT_TRUE(key_help_visible());
    key_help_toggle();
    EXPECT_FALSE(key_help_visible());
    key_help_restart();
    key_help_toggle(); // h while it shows by itself hides it
    EXPECT_FALSE(key_help_visible());
}

// A width x height buffer with guard pixels before and after, filled with a sentinel.
struct guarded_screen {
    static constexpr std::uint32_t guard = 0x5A5A5A5Au;
    static constexpr std::uint32_t sentinel = 0x01020304u;
    // In pixels, and more than one full row of the widest screen tested (3840), so a drawing that
    // runs a whole row above or below the screen still lands in a guard.
    static constexpr std::size_t margin = 4096;
    std::vector<std::uint32_t> block;
    typspr spr{};
    guarded_screen(std::int32_t w, std::int32_t h)
        : block(std::size_t(w) * std::size_t(h) + 2 * margin, sentinel) {
        for (std::size_t i = 0; i < margin; ++i) block[i] = block[block.size() - 1 - i] = guard;
        // Points into this object's own block, so the block must not be resized, and a copy of the
        // struct would still draw into the original's pixels.
        spr.pixels = block.data() + margin;
        spr.width = w;
        spr.height = h;
        spr.loaded = true;
    }
    bool guards_intact() const {
        for (std::size_t i = 0; i < margin; ++i)
            if (block[i] != guard || block[block.size() - 1 - i] != guard) return false;
        return true;
    }
    // Pixels of r that are no longer the sentinel.
    long touched(const ui_rect& r) const {
        long n = 0;
        // The rectangle is clipped to the screen first, so parts that hang over an edge count
        // nothing and cannot index outside the block. A pixel repainted with the sentinel value
        // itself counts as untouched.
        for (std::int32_t y = std::max(0, r.y); y < std::min(spr.height, r.bottom()); ++y)
            for (std::int32_t x = std::max(0, r.x); x < std::min(spr.width, r.right()); ++x)
                n += block[margin + std::size_t(y) * std::size_t(spr.width) + std::size_t(x)] !=
                     sentinel;
        return n;
    }
};

bool inside_screen(const ui_rect& r, std::int32_t w, std::int32_t h) {
    // right() and bottom() are exclusive, so a rectangle that ends exactly at w or h is still
    // inside.
    return r.x >= 0 && r.y >= 0 && r.right() <= w && r.bottom() <= h;
}

TEST(Overlays, EverySizeStaysInsideTheBufferAndOffTheInsetAndButtons) {
    start_headless_program();
    const std::pair<std::int32_t, std::int32_t> sizes[] = {
        {640, 480}, {641, 479}, {800, 600}, {1280, 720}, {1920, 1080}, {2560, 1440}, {3840, 2160}};
    const std::pair<const char*, void (*)()> presets[] = {
        {"A", load_def}, {"B", load_b}, {"C", load_c}, {"D", load_d}};
    for (const auto& [pname, load] : presets) {
        clr_sys();
        load();
        for (const auto& [w, h] : sizes) {
            app_reshape(w, h);
            maintim_32(0, 0.02); // re-anchors the buttons for the new size
            const overlay_layout_rec l = overlay_layout(w, h);
            SCOPED_TRACE(std::string(pname) + " " + std::to_string(w) + "x" + std::to_string(h));
            ASSERT_EQ(l.buttons.bottom(), h - 5);
            // Panel, help (visible and hidden) and the instruments' own drawing pass.
            for (int help = 0; help < 2; ++help) {
                key_help_restart();
                // The restart makes the help visible by itself, and the toggle then hides it. Pass
                // 0 therefore draws the hint and pass 1 the full help, whatever state the previous
                // pass left.
                if (help == 0) key_help_toggle();
                guarded_screen s(w, h);
                instruments_draw_overlays(&s.spr);
                EXPECT_TRUE(s.guards_intact());
                EXPECT_EQ(s.touched(l.inset), 0);
                EXPECT_EQ(s.touched(l.buttons), 0);
                // Uses the largest number of rows, so the overlap checks do not depend on how many
                // rows this preset fills.
                const ui_rect panel = flight_panel_rect(l, panel_max_lines);
                EXPECT_TRUE(inside_screen(panel, w, h));
                EXPECT_FALSE(ui_overlap(panel, l.buttons));
                // The full help is placed to the right of the panel, so its rectangle needs a
                // layout whose left column ends at the panel's edge. The hint is placed from the
                // unchanged layout.
                overlay_layout_rec beside = l;
                beside.left_column_right = panel.right();
                const ui_rect box = help ? key_help_rect(beside) : key_help_hint_rect(l);
                EXPECT_TRUE(inside_screen(box, w, h));
                EXPECT_FALSE(ui_overlap(box, l.buttons));
                EXPECT_FALSE(ui_overlap(box, l.inset));
                EXPECT_FALSE(ui_overlap(box, panel));
                // Everything drawn lies in the panel or the help box.
                guarded_screen only(w, h);
                instruments_draw_overlays(&only.spr);
                long outside = 0;
                for (std::int32_t y = 0; y < h; ++y)
                    for (std::int32_t x = 0; x < w; ++x) {
                        const ui_rect px{x, y, 1, 1};
                        if (ui_overlap(px, panel) || ui_overlap(px, box)) continue;
                        outside += only.touched(px);
                    }
                EXPECT_EQ(outside, 0);
            }
            // The map and the turned view cover the screen; the frame draws the inset and
            // the buttons over them afterwards.
            for (int world = 0; world < 2; ++world) {
                guarded_screen s(w, h);
                flight_map.shown = world == 0;
                view_up = world == 1;
                flight_map.placed = false;
                if (world == 0) {
                    // map_toggle flips the state, so the map must be hidden beforehand for the
                    // call to open it. Going through the toggle, with placed cleared above, sets
                    // the map up for this screen size and the current flight.
                    flight_map.shown = false;
                    map_toggle(current_flight(), w, h);
                    // The map's title shares the top right with the key help shown beside
                    // the panel: never under it, on the inset or on the buttons.
                    key_help_restart();
                    overlay_layout_rec beside = l;
                    beside.left_column_right = flight_panel_rect(l, panel_max_lines).right();
                    const ui_rect title = map_title_rect(beside);
                    // On narrower screens the title may find no room and have width 0, in which
                    // case the checks below are skipped. From 1920 up it has to be there, so the
                    // checks cannot pass merely by its absence.
                    if (w >= 1920) { EXPECT_GT(title.w, 0); }
                    if (title.w > 0) {
                        EXPECT_TRUE(inside_screen(title, w, h));
                        EXPECT_FALSE(ui_overlap(title, key_help_rect(beside)));
                        EXPECT_FALSE(ui_overlap(title, l.inset));
                        EXPECT_FALSE(ui_overlap(title, l.buttons));
                    }
                }
                EXPECT_TRUE(instruments_draw_world(&s.spr));
                EXPECT_TRUE(s.guards_intact());
                // Both world views are switched off again, so the overlay passes for the next size
                // start without them.
                flight_map.shown = false;
                view_up = false;
            }
        }
    }
    // Below 640 x 480 there is no free space beside the inset and the buttons: nothing.
    app_reshape(480, 270);
    maintim_32(0, 0.02);
    guarded_screen small(480, 270);
    instruments_draw_overlays(&small.spr);
    EXPECT_EQ(small.touched(ui_rect{0, 0, 480, 270}), 0);
    // The program is started once per process, so a later test would inherit the small size; this
    // returns to the 1920 x 1080 it was started with.
    app_reshape(1920, 1080);
    key_help_restart();
}

} // namespace
