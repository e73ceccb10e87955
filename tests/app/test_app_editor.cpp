// Build mode end to end through the headless host and events files: a two-part rocket built
// with the keyboard and the mouse, saved by name, started anew, loaded from the list,
// launched and flown; entering and leaving keeps the game as it was; bad names and a disk
// that cannot take the file lose nothing.
#include "app_test_util.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace app_test;

constexpr int key_b = 98, key_enter = 13, key_esc = 27, key_down_arrow = 231;

// A key press (no release: build mode acts on presses) before frame f.
std::string press(int f, int code) {
    return std::to_string(f) + " 4 0 0 " + std::to_string(code) + " 0\n";
}
std::string type(int f, const std::string& text) {
    std::string out;
    for (const char c : text) out += press(f, static_cast<unsigned char>(c));
    return out;
}
// A left click at (x, y) before frame f.
std::string click_at(int f, int x, int y) {
    const std::string fr = std::to_string(f), at = std::to_string(x) + " " + std::to_string(y);
    return fr + " 5 " + at + " 0 0\n" + fr + " 7 " + at + " 0 0x0200\n" + fr + " 6 " + at +
           " 0 0\n";
}

// At 640 x 480 the editor shows 30 pixels per metre around (0, 3): editor point (0, 2.75) is
// pixel (320, 247.5). The palette's entry k (1-based) is the k-th button from the top.
int palette_y(int k) { return 20 + 20 * (k - 1) + 9; }

// Builds the rocket: a tank engine (1 x 2 m, burning on e) placed with the keyboard at the
// cross (it lands on the pad), a nose cone chosen from the palette with the mouse and clicked
// on top of it.
std::string build_rocket(int f) {
    return press(f, key_b) + press(f + 1, 'f') + press(f + 1, key_enter) +
           click_at(f + 2, 68, palette_y(6)) + click_at(f + 3, 320, 248) + press(f + 4, key_esc);
}

std::string save_as(int f, const std::string& name) {
    return press(f, 's') + type(f + 1, name) + press(f + 1, key_enter);
}

// Standard error without the program's "note:" lines (640 x 480 is below the size the game's
// own layout is made for, and the program says so).
std::string without_notes(const std::string& err) {
    std::string out;
    for (const std::string& l : lines_of(err))
        if (l.rfind("tessaly: note:", 0) != 0) out += l + "\n";
    return out;
}

// The body block holding element id, or "" when none does.
std::string body_with_element(const std::string& text, const std::string& id) {
    std::string block;
    for (const std::string& l : lines_of(text)) {
        if (l == "[body]" || l.empty() || l[0] == '[') {
            if (block.find("element=id:" + id + ";") != std::string::npos) return block;
            block.clear();
        }
        block += l + "\n";
    }
    return {};
}

TEST(AppEditor, BuildSaveReloadLaunchAndFlyATwoPartRocket) {
    temp_base base;
    std::string events = build_rocket(2);
    events += save_as(8, "rocket");
    events += press(10, 'n'); // a new, empty craft
    events += press(11, 'o'); // the list: debris, default, lander_big, rocket, ...
    events += press(12, key_down_arrow) + press(12, key_down_arrow) + press(12, key_down_arrow);
    events += press(13, key_enter);
    events += press(14, 'l');                     // launch: back to the game, running
    events += "40 4 0 0 101 0\n80 3 0 0 101 0\n"; // then burn on e for 40 frames
    const run_result r =
        run_headless(base, 120, events, {"--size", "640x480", "--save", base.path("after.scn")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(without_notes(r.err), "");

    // The craft file: two parts welded into one object, beside the tower, and clean.
    ASSERT_TRUE(fs::exists(base.scn("rocket.scn")));
    const std::string craft = read_file(base.scn("rocket.scn"));
    EXPECT_EQ(count_lines(craft, "[body]"), 1) << craft;
    EXPECT_EQ(count_lines(craft, "element="), 2) << craft;
    EXPECT_EQ(link_lines(craft), std::vector<std::string>{"0,1"}) << craft;
    EXPECT_NE(craft.find("thrust:900.000000;thr_key:\"e\";fuel:30.000000;fuel_mass:0.500000;"),
              std::string::npos)
        << craft;
    EXPECT_EQ(value_of(craft, "pos"), "-22.000000,988.260000") << craft;
    const run_result check = run({"--check", base.scn("rocket.scn").string()});
    EXPECT_EQ(check.status, 0) << check.out;
    EXPECT_EQ(check.out, "");

    // The game: the default scene's objects plus the rocket, tracked, standing on the pad.
    const std::string after = read_file(base.path("after.scn"));
    const std::string start = read_file(base.scn("default.scn"));
    EXPECT_EQ(count_lines(after, "[body]"), count_lines(start, "[body]") + 1);
    const std::string track = value_of(after, "track");
    ASSERT_FALSE(track.empty());
    const std::string rocket = body_with_element(after, track);
    ASSERT_FALSE(rocket.empty()) << after;
    EXPECT_EQ(count_lines(rocket, "element="), 2) << rocket;
    const std::string pos = value_of(rocket, "pos");
    const double x = std::stod(pos.substr(0, pos.find(',')));
    const double y = std::stod(pos.substr(pos.find(',') + 1));
    EXPECT_NEAR(x, -22.0, 3.0) << pos; // the pad slopes a little: it drifts as it climbs
    // It stood on the pad and then climbed on its engine, spending fuel.
    EXPECT_GT(std::hypot(x, y), 987.3477 + 5.0) << pos;
    EXPECT_NEAR(std::stod(value_of(rocket, "angle")), 0.0, 0.2);
    const std::size_t fuel_at = rocket.find(";fuel:");
    ASSERT_NE(fuel_at, std::string::npos) << rocket;
    const double fuel = std::stod(rocket.substr(fuel_at + 6));
    EXPECT_LT(fuel, 30.0 - 0.5);
    EXPECT_GT(fuel, 30.0 - 0.8);
}

TEST(AppEditor, EnteringAndLeavingPausesAndGivesTheGameBackUnchanged) {
    temp_base base;
    // Frames in build mode do not simulate: 20 frames with 10 of them in build mode end where
    // 10 frames without it end.
    const run_result with = run_headless(base, 20, press(6, key_b) + press(16, key_b),
                                         {"--save", base.path("with.scn")});
    ASSERT_EQ(with.status, 0) << with.err;
    const run_result without = run_headless(base, 10, "", {"--save", base.path("without.scn")});
    ASSERT_EQ(without.status, 0) << without.err;
    EXPECT_EQ(read_file(base.path("with.scn")), read_file(base.path("without.scn")));
    // The "Build" button above "Running" enters too; b leaves. Paused at the start, it stays
    // paused after leaving.
    const run_result button =
        run_headless(base, 20, click(3, 8) + press(8, key_b), {"--save", base.path("button.scn")});
    ASSERT_EQ(button.status, 0) << button.err;
    const run_result plain = run_headless(base, 15, "", {"--save", base.path("plain.scn")});
    EXPECT_EQ(read_file(base.path("button.scn")), read_file(base.path("plain.scn")));
    // Below 640 x 480 the button is not there (the pixels stay the game's), b still works:
    // the click does nothing and build mode from frame 8 on leaves 7 frames simulated.
    const run_result small = run_headless(base, 20, click(3, 8, 270) + press(8, key_b),
                                          {"--size", "480x270", "--save", base.path("small.scn")});
    ASSERT_EQ(small.status, 0) << small.err;
    const run_result small_b =
        run_headless(base, 7, "", {"--size", "480x270", "--save", base.path("small_b.scn")});
    EXPECT_EQ(read_file(base.path("small.scn")), read_file(base.path("small_b.scn")));
    // Esc in build mode cancels instead of quitting: nothing is saved.
    const run_result esc =
        run_headless(base, 10, press(2, key_b) + press(4, key_esc) + "4 3 0 0 27 0\n");
    EXPECT_EQ(esc.status, 0);
    EXPECT_FALSE(fs::exists(base.scn("current.scn")));
}

TEST(AppEditor, ReplayingABuildSessionGivesTheSameBytes) {
    temp_base a, b;
    const std::string events = build_rocket(2) + save_as(8, "r") + press(10, 'l');
    for (temp_base* t : {&a, &b}) {
        const run_result r = run_headless(
            *t, 40, events,
            {"--size", "640x480", "--screenshot", t->path("s.png"), "--save", t->path("s.scn")});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    EXPECT_EQ(read_file(a.path("s.scn")), read_file(b.path("s.scn")));
    EXPECT_EQ(read_file(a.path("s.png")), read_file(b.path("s.png")));
    EXPECT_EQ(read_file(a.scn("r.scn")), read_file(b.scn("r.scn")));
}

TEST(AppEditor, BadNamesAndFullDisksLoseNothing) {
    temp_base base;
    const std::string shipped = read_file(base.scn("default.scn"));
    write_file(base.scn("mine.scn"), "my old craft\n");
    std::string events = build_rocket(2);
    // Refused names: a path, a shipped scene; an existing file asks before replacing.
    events += save_as(8, "../escape") + press(9, key_esc);
    events += save_as(10, "default") + press(11, key_esc);
    events += save_as(12, "mine") + press(13, key_esc);
    const run_result r = run_headless(base, 20, events, {"--size", "640x480"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(fs::exists(base.dir / "escape.scn"));
    EXPECT_FALSE(fs::exists(base.dir / "scn" / ".." / "escape.scn"));
    EXPECT_EQ(read_file(base.scn("default.scn")), shipped);
    EXPECT_EQ(read_file(base.scn("mine.scn")), "my old craft\n");
    // Saving "mine" twice replaces it, but not when the disk cannot take the new file.
    const std::string twice = build_rocket(2) + save_as(8, "mine") + press(9, key_enter);
    const run_result full =
        run({"--base", base.dir.string(), "--headless", "--frames", "12", "--events",
             (write_file(base.dir / "e.txt", twice), base.path("e.txt"))},
            100);
    EXPECT_EQ(full.status, 0) << full.err;
    EXPECT_EQ(read_file(base.scn("mine.scn")), "my old craft\n");
    const run_result room = run_headless(base, 12, twice);
    EXPECT_EQ(room.status, 0) << room.err;
    EXPECT_NE(read_file(base.scn("mine.scn")).find("[body]"), std::string::npos);
    for (const auto& e : fs::directory_iterator(base.dir / "scn"))
        EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos);
}

} // namespace
