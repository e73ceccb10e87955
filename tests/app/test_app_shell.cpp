// The program end to end through the headless host: start-up and saving, the buttons
// clicked at their pixel positions, both key tables, panning and zoom, the failures a
// player must see, and deterministic replay.
#include "app_test_util.h"

#include <gtest/gtest.h>

namespace {

using namespace app_test;

// Runs the program on a temporary base directory with a script of input events, then judges it by
// exit status, error output, saved scene text and screenshot pixels. A script line holds frame,
// code, x, y, key and modifier flags, and the events of a frame act before that frame is
// simulated. Many expected values are computed from the scene files or from a second run, so they
// follow changes to the scenes. Tests that start several runs from default.scn need current.scn to
// stay absent, because the next start would read it instead.
constexpr int key_tab = 9, key_esc = 27, key_space = 32, key_zero = 48, key_equals = 61;
constexpr int key_up = 229, key_down = 231;

// The scene right after start-up, saved without stepping.
std::string start_state(const temp_base& base) {
    // With 0 frames nothing is simulated, yet --save still writes the loaded scene.
    const run_result r = run_headless(base, 0, "", {"--save", base.path("start.scn")});
    // EXPECT and not ASSERT, because GoogleTest's ASSERT macros return without a value and do not
    // compile in a function that returns a string.
    EXPECT_EQ(r.status, 0) << r.err;
    return read_file(base.path("start.scn"));
}

TEST(AppShell, FirstStartReadsDefaultThenEscSavesAndTheNextStartReadsIt) {
    temp_base base;
    // Only without a saved state does the start read default.scn, so this must hold for the first
    // run to test what it means to.
    ASSERT_FALSE(fs::exists(base.scn("current.scn")));
    // Zoom in once so the saved state differs from the default scene, then Esc.
    const run_result first = run_headless(base, 10, key(2, 2, key_up) + key(4, 4, key_esc));
    EXPECT_EQ(first.status, 0) << first.err;
    ASSERT_TRUE(fs::exists(base.scn("current.scn")));
    const std::string saved = read_file(base.scn("current.scn"));
    const double default_zoom = std::stod(value_of(read_file(base.scn("default.scn")), "zoom"));
    // The up key divides the zoom by 1.5, so 0.05 would become 0.033333. The values are compared
    // as text, in the number format of the save.
    EXPECT_EQ(value_of(saved, "zoom"), fixed6(default_zoom / 1.5));
    // The second start continues from current.scn: saving it again at once gives it back.
    EXPECT_EQ(start_state(base), saved);
}

TEST(AppShell, HeadlessRunWithoutExitEventSavesNothing) {
    temp_base base;
    // The run ends because its frames are used up, which does not count as an exit by the player,
    // so current.scn is not written. The same holds for 0 frames below.
    const run_result r = run_headless(base, 20, "");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(fs::exists(base.scn("current.scn")));
    const run_result zero = run_headless(base, 0, "");
    EXPECT_EQ(zero.status, 0) << zero.err;
    EXPECT_FALSE(fs::exists(base.scn("current.scn")));
}

TEST(AppShell, CloseRequestSavesLikeEsc) {
    temp_base base;
    // Code 1 in frame 3 is the request to close the window.
    const run_result r = run_headless(base, 5, "3 1 0 0 0 0\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(base.scn("current.scn")));
}

TEST(AppShell, ExitButtonSavesAndExitsZeroAtAnyScreenSize) {
    for (const auto& [size, height] : {std::pair{"1920x1080", 1080}, std::pair{"640x480", 480}}) {
        temp_base base;
        // Buttons are placed from the bottom edge, so the click needs the same height as --size;
        // with another height it would miss "Exit".
        const run_result r = run_headless(base, 5, click(2, 1, height), {"--size", size});
        EXPECT_EQ(r.status, 0) << size << ": " << r.err;
        EXPECT_TRUE(fs::exists(base.scn("current.scn"))) << size;
    }
}

TEST(AppShell, PressOnAButtonAndReleaseElsewhereDoesNotClick) {
    temp_base base;
    const std::string at = std::to_string(button_x()) + " " + std::to_string(button_y(1, 1080));
    // The press lands on "Exit" but the release comes at 900, 500, away from the button. A click
    // needs both on the button, so nothing is saved.
    const run_result r = run_headless(base, 5, "2 7 " + at + " 0 0x0200\n2 6 900 500 0 0\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(fs::exists(base.scn("current.scn")));
}

TEST(AppShell, ResetToBWeldsBothBoostersToTheShipAndTabReleasesThem) {
    temp_base base;
    // Button 4 is "Reset to B". The state is taken after the reset and before any Tab, as the base
    // for the counts below.
    const std::string welded = state_after(base, 2, click(1, 4));
    const std::string released = state_after(base, 4, click(1, 4) + key(2, 3, key_tab), "r.scn");
    // The welds make the ship and both boosters one body; releasing them splits it in three.
    EXPECT_EQ(count_lines(released, "[body]"), count_lines(welded, "[body]") + 2);
    // One link per booster goes, so two links fewer remain, while the element count below stays
    // the same: releasing cuts links and deletes no parts.
    EXPECT_EQ(link_lines(released).size() + 2, link_lines(welded).size());
    EXPECT_EQ(count_lines(released, "element="), count_lines(welded, "element="));
    // The largest body holds the ship and both boosters.
    const auto largest_body = [](const std::string& scene) {
        int most = 0, here = 0;
        for (const std::string& l : lines_of(scene)) {
            if (l == "[body]") here = 0;
            // The count goes up only on element lines, since && skips the right side otherwise,
            // and it starts again at each [body]. Bodies of 3 and 5 elements give 5.
            if (l.rfind("element=", 0) == 0) most = std::max(most, ++here);
        }
        return most;
    };
    const int booster = count_lines(read_file(base.scn("tiny_booster.scn")), "element=");
    const int ship = count_lines(read_file(base.scn("triangle_ship.scn")), "element=");
    // Comparing with the craft files proves that all three parts are in one body; the body counts
    // above only show that two bodies were added.
    EXPECT_EQ(largest_body(welded), ship + 2 * booster);
}

TEST(AppShell, ResetToCAndDLoadTheirCraft) {
    temp_base base;
    const std::string debris = read_file(base.scn("debris.scn"));
    for (const auto& [k, craft] :
         {std::pair{3, "tiny_booster.scn"}, std::pair{2, "lander_big.scn"}}) {
        const std::string s = state_after(base, 1, click(1, k));
        // The total is the debris plus one craft. Elements left over from the start-up scene would
        // make it too large.
        EXPECT_EQ(count_lines(s, "element="),
                  count_lines(debris, "element=") +
                      count_lines(read_file(base.scn(craft)), "element="))
            << craft;
    }
}

// Script lines of a press and release of another mouse button (flags while held) over
// button k before frame f, as the display host delivers a wheel notch or a right click.
std::string other_button(std::int32_t f, std::int32_t k, const char* held) {
    // The height is fixed at 1080, so the lines hit a button only in runs at the default size.
    const std::string at = std::to_string(button_x()) + " " + std::to_string(button_y(k, 1080));
    const std::string fr = std::to_string(f);
    // The pointer moves first, then the press carries the held flag, and the release carries none,
    // as nothing is held by then.
    return fr + " 5 " + at + " 0 0\n" + fr + " 7 " + at + " 0 " + held + "\n" + fr + " 6 " + at +
           " 0 0\n";
}

// Only the left button clicks a button: a wheel notch over "Reset to A" keeps preset B, and
// neither a notch nor a right or middle click over "Exit" saves.
TEST(AppShell, OnlyTheLeftButtonClicksAButton) {
    temp_base base;
    const std::string preset_b = body_blocks(state_after(base, 2, click(1, 4)));
    // The first two flags are the two wheel directions, the last two the right and middle buttons.
    for (const char* held : {"0x2000", "0x4000", "0x0400", "0x0800"}) {
        // Preset B is loaded in frame 1 and the other button goes over "Reset to A" in frame 2.
        // Had it clicked, the bodies would be those of the default scene.
        EXPECT_EQ(body_blocks(state_after(base, 2, click(1, 4) + other_button(2, 5, held))),
                  preset_b)
            << held;
        const run_result r = run_headless(base, 3, other_button(2, 1, held));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_FALSE(fs::exists(base.scn("current.scn"))) << held;
    }
}

TEST(AppShell, ResetToAReloadsTheDefaultScene) {
    temp_base base;
    // Preset B comes first so that the reset has something to undo; a run that ignored both clicks
    // would pass otherwise. Only elements are counted, as one simulated frame may already have
    // moved the bodies.
    const std::string s = state_after(base, 1, click(1, 4) + click(1, 5));
    EXPECT_EQ(count_lines(s, "element="),
              count_lines(read_file(base.scn("default.scn")), "element="));
}

TEST(AppShell, ResetToBWithAMissingBoosterKeepsPlanetsAndDebrisAndSaysSo) {
    temp_base base;
    fs::remove(base.scn("tiny_booster.scn"));
    const run_result r = run_headless(base, 3, click(1, 4), {"--save", base.path("after.scn")});
    // A reset that cannot load its craft is reported, but the run goes on and ends normally.
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("tiny_booster.scn"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("No such file or directory"), std::string::npos) << r.err;
    // One message only, although preset B uses the booster file for two boosters.
    EXPECT_EQ(count_lines(r.err, "tessaly: "), 1) << r.err;
    const std::string s = read_file(base.path("after.scn"));
    // The count is the debris alone, so the ship is left out too when a booster is missing.
    EXPECT_EQ(count_lines(s, "element="),
              count_lines(read_file(base.scn("debris.scn")), "element="));
}

TEST(AppShell, SpacePausesAndSpaceAgainResumes) {
    temp_base base;
    const std::string start = start_state(base);
    // The pause comes in frame 1, before any step, so 30 frames later the bodies still have their
    // start positions.
    EXPECT_EQ(body_blocks(state_after(base, 30, key(1, 1, key_space))), body_blocks(start));
    // Without a pause the bodies do move. This guards the check above, which would also pass in a
    // scene where nothing happens.
    EXPECT_NE(body_blocks(state_after(base, 30, "")), body_blocks(start));
    // Paused in frames 1 to 9 and running again from frame 10, so the later frames must change the
    // bodies.
    EXPECT_NE(body_blocks(state_after(base, 30, key(1, 1, key_space) + key(10, 10, key_space))),
              body_blocks(start));
}

TEST(AppShell, RunningButtonPausesLikeSpace) {
    temp_base base;
    EXPECT_EQ(body_blocks(state_after(base, 30, click(1, 7))), body_blocks(start_state(base)));
}

TEST(AppShell, FastForwardRunsFourTimesTheSteps) {
    // By these numbers a frame has 240 / 40 = 6 sub-steps, and 24 with ">>". The text matches only
    // if fast-forward adds steps of the same length instead of longer ones, and if the click in
    // frame 1 acts before that frame is simulated.
    temp_base base;
    // 10 frames with ">>" are 240 sub-steps, as are 40 frames without it.
    EXPECT_EQ(body_blocks(state_after(base, 10, click(1, 6))),
              body_blocks(state_after(base, 40, "", "b.scn")));
}

TEST(AppShell, ZeroRelinksAlongTheLinksWithoutDeletingAnything) {
    // Two objects welded by a link that the loader leaves as two bodies until a relink.
    temp_base base;
    // Both bodies stand at 0,5000, and the second element is shifted by 3, so the two boxes do not
    // overlap. The scene replaces default.scn in the temporary base only.
    write_file(base.scn("default.scn"),
               "[sim]\npan=0,0\nzoom=0.05\ntrack=0\n"
               "[body]\npos=0,5000\nelement=id:0;type:1;col_mask:00000001;dens:1;"
               "surf:-1,-1|1,-1|1,1|-1,1;\n"
               "[body]\npos=0,5000\nelement=id:1;type:1;col_mask:00000001;dens:1;off:3,0;"
               "surf:-1,-1|1,-1|1,1|-1,1;\n"
               "[links]\n0,1\n");
    const std::string plain = state_after(base, 1, "");
    const std::string relinked = state_after(base, 1, key(1, 1, key_zero), "r.scn");
    EXPECT_EQ(count_lines(plain, "[body]"), 2);
    EXPECT_EQ(count_lines(relinked, "[body]"), 1);
    EXPECT_EQ(count_lines(relinked, "element="), 2);
    // The relink joins the bodies from the links and must leave the links themselves as they were.
    EXPECT_EQ(link_lines(relinked), link_lines(plain));
}

TEST(AppShell, KeysDriveMotorsAndDropTheirParts) {
    temp_base base;
    const std::string scene = read_file(base.scn("default.scn"));
    // Counts the elements bound to a key by searching the scene text. The step ++p goes past the
    // start of each match; without it find would return the same match for ever.
    const auto bound = [&](const std::string& name) {
        int n = 0;
        for (std::size_t p = 0;
             (p = scene.find("del_key:\"" + name + "\";", p)) != std::string::npos; ++p)
            ++n;
        return n;
    };
    // The cases below would prove little if the default scene had no parts on these keys.
    ASSERT_GT(bound("1"), 0);
    ASSERT_GT(bound("2"), 0);
    ASSERT_NE(scene.find("_key=\"d\""), std::string::npos); // a motor bound to d
    // The same 50 frames without input are the baseline for both the element count and the flight.
    const std::string plain = state_after(base, 50, "", "plain.scn");
    const int elements = count_lines(plain, "element=");
    // dropped is the number of elements the key must remove, and same_flight tells whether the
    // save must equal the baseline byte for byte.
    struct key_case {
        const char* what;
        std::string events;
        int dropped;
        bool same_flight;
    };
    // Keys are character codes: 100 is d, 68 is D, 120 is x. The x row adapts to the scene: if
    // nothing is bound to x, it expects no loss and an unchanged flight.
    const key_case cases[] = {
        {"d runs the wheel motors", key(2, 40, 100), 0, false},
        {"D (shifted) is not bound", key(2, 40, 68), 0, true},
        {"x drops what it binds", key(2, 3, 120), bound("x"), bound("x") == 0},
        {"1 drops its parts on release", key(2, 3, 49), bound("1"), false},
        {"2 drops its parts on release", key(2, 3, 50), bound("2"), false},
    };
    for (const key_case& c : cases) {
        const std::string s = state_after(base, 50, c.events);
        EXPECT_EQ(count_lines(s, "element="), elements - c.dropped) << c.what;
        EXPECT_EQ(s == plain, c.same_flight) << c.what;
    }
}

TEST(AppShell, ArrowsAndWheelZoom) {
    temp_base base;
    const double z0 = std::stod(value_of(start_state(base), "zoom"));
    // Zoom is world units per pixel, as the panning test shows, so a smaller value means a closer
    // view.
    struct zoom_case {
        std::string events;
        double zoom;
    };
    // An arrow key scales by 1.5 and a wheel notch by 1.1. The second row has two key presses in
    // one frame, and both must count.
    const zoom_case cases[] = {
        {key(1, 1, key_up), z0 / 1.5},
        {key(1, 1, key_down) + key(1, 1, key_down), z0 * 1.5 * 1.5},
        {"1 7 900 500 0 0x2000\n1 6 900 500 0 0\n", z0 / 1.1},
        {"1 7 900 500 0 0x4000\n1 6 900 500 0 0\n", z0 * 1.1},
    };
    for (const zoom_case& c : cases)
        EXPECT_EQ(value_of(state_after(base, 1, c.events), "zoom"), fixed6(c.zoom)) << c.events;
}

TEST(AppShell, DraggingPansWithTheLeftAndRightButtonsButNotTheMiddle) {
    temp_base base;
    const std::string start = start_state(base);
    const double zoom = std::stod(value_of(start, "zoom"));
    const std::string pan0 = value_of(start, "pan");
    // The saved pan is "x,y", split here at the comma.
    const double px = std::stod(pan0.substr(0, pan0.find(',')));
    const double py = std::stod(pan0.substr(pan0.find(',') + 1));
    // The drag goes from 900,500 to 940,480, which is 40 pixels right and 20 up. At a zoom of 0.05
    // the pan would fall by 2 in x and by 1 in y.
    const std::string moved = fixed6(px - 40 * zoom) + "," + fixed6(py - 20 * zoom);
    for (const auto& [button, expected] :
         {std::pair{"0x0200", moved}, std::pair{"0x0400", moved}, std::pair{"0x0800", pan0}}) {
        const std::string b = button;
        // The way is split into two moves of 20 and -10 pixels, so the result is right only if
        // each move adds its own difference to the pan.
        const std::string drag = "1 5 900 500 0 0\n1 7 900 500 0 " + b + "\n1 5 920 490 0 " + b +
                                 "\n1 5 940 480 0 " + b + "\n1 6 940 480 0 0\n";
        EXPECT_EQ(value_of(state_after(base, 1, drag), "pan"), expected) << button;
    }
}

TEST(AppShell, EqualsSwitchesTheSpringsOff) {
    // Two free bodies far from every planet, joined by a stretched spring.
    temp_base base;
    const std::string bodies = "[sim]\npan=0,0\nzoom=0.05\ntrack=0\n"
                               "[body]\npos=0,5000\nelement=id:0;type:1;col_mask:00000001;dens:1;"
                               "surf:-1,-1|1,-1|1,1|-1,1;\n"
                               "[body]\npos=10,5000\nelement=id:1;type:1;col_mask:00000001;dens:1;"
                               "surf:-1,-1|1,-1|1,1|-1,1;\n";
    // The bodies are 10 apart and the spring's length is 2, so it pulls from the first step.
    const std::string spring = "[spring]\nid_a=0\nid_b=1\nlen=2\nk=50\n";
    write_file(base.scn("default.scn"), bodies + spring);
    const std::string off = body_blocks(state_after(base, 20, key(1, 1, key_equals)));
    const std::string on = body_blocks(state_after(base, 20, ""));
    // The file is rewritten only after both spring runs have finished, since each run reads
    // default.scn at start.
    write_file(base.scn("default.scn"), bodies);
    const std::string none = body_blocks(state_after(base, 20, ""));
    // Switched off, the spring must have no effect at all: the bodies match those of a scene that
    // never had one.
    EXPECT_EQ(off, none);
    // This shows that the spring does act when on, without which the equality above would mean
    // nothing.
    EXPECT_NE(on, none);
}

TEST(AppShell, ButtonsShowTheirPressedStateInRed) {
    temp_base base;
    // Each call is a fresh run of one frame that overwrites s.png, so the pressed states do not
    // carry over from one call to the next.
    const auto shot = [&](const std::string& events) {
        const run_result r = run_headless(
            base, 1, events, {"--size", "640x480", "--screenshot", base.path("s.png")});
        EXPECT_EQ(r.status, 0) << r.err;
        return read_png(base.path("s.png"));
    };
    // A pixel inside each button, left of the caption.
    const auto px = [](const rgb_image& img, int k) { return img.at(14, 480 - 25 * k + 3); };
    constexpr std::uint32_t red = 0xFF0000, normal = 0x4F6183; // 79, 97, 131
    const rgb_image before = shot("");
    // The pixel position is worked out from a height of 480, so a wrong size has to stop the test
    // before any pixel is read.
    ASSERT_EQ(before.width, 640);
    ASSERT_EQ(before.height, 480);
    // Button 7 is read at y = 480 - 25 * 7 + 3 = 308.
    EXPECT_EQ(px(before, 7), red);    // "Running" is down while running
    EXPECT_EQ(px(before, 6), normal); // ">>" is up
    // Both toggles are clicked in the one frame of the run, and the screenshot shows the state
    // after them.
    const rgb_image after = shot(click(1, 6, 480) + click(1, 7, 480));
    EXPECT_EQ(px(after, 7), normal);
    EXPECT_EQ(px(after, 6), red);
}

TEST(AppShell, ScreenshotHasTheInsetAtTheTopAndTheButtonsAtTheBottom) {
    temp_base base;
    const run_result r = run_headless(base, 1, "", {"--screenshot", base.path("s.png")});
    ASSERT_EQ(r.status, 0) << r.err;
    const rgb_image img = read_png(base.path("s.png"));
    ASSERT_EQ(img.width, 1920);
    ASSERT_EQ(img.height, 1080);
    EXPECT_EQ(img.at(0, 0), 0xFFFFFFu);              // the inset's white border, top-left corner
    // The border's corners are at 0,0 and 767,127, so the inset covers 768 x 128 pixels.
    EXPECT_EQ(img.at(767, 127), 0xFFFFFFu);          // its bottom-right corner
    EXPECT_EQ(img.at(14, 1080 - 25 + 3), 0x4F6183u); // "Exit", bottom-left
    // The bottom-right corner has no button and must stay black.
    EXPECT_EQ(img.at(1900, 1070), 0u);
}

TEST(AppShell, InsetAndSpeedShowOnlyWhileTheTrackedObjectHasABody) {
    temp_base base;
    // Runs a scene that differs only in the flags and returns the top-left pixel, which is white
    // when the inset's border is drawn and black otherwise.
    const auto corner = [&](const char* flags) {
        // One tracked box far above planet 0; flag 8 makes it start outside the world.
        write_file(
            base.scn("default.scn"),
            std::string("[sim]\npan=0,0\nzoom=0.05\ntrack=0\n[body]\npos=0,5000\nflags=") + flags +
                "\nelement=id:0;type:1;col_mask:00000001;dens:1;surf:-1,-1|1,-1|1,1|-1,1;\n");
        const run_result r = run_headless(base, 1, "", {"--screenshot", base.path("s.png")});
        EXPECT_EQ(r.status, 0) << r.err;
        return read_png(base.path("s.png")).at(0, 0);
    };
    EXPECT_EQ(corner("00000000"), 0xFFFFFFu); // the inset's border
    EXPECT_EQ(corner("00000008"), 0x000000u); // debris: no inset, no readout
}

TEST(AppShell, NoRenderSimulatesTheSameFlight) {
    temp_base base;
    // The a key is held from frame 2 to 20, so the comparison covers input as well as free flight.
    const std::string events = key(2, 20, 97);
    const std::string drawn = state_after(base, 30, events, "a.scn");
    const run_result r =
        run_headless(base, 30, events, {"--no-render", "--save", base.path("b.scn")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(base.path("b.scn")), drawn);
}

TEST(AppShell, ReplayingTheSameEventsTwiceGivesTheSameBytes) {
    temp_base base;
    // Hold d from frame 2 to 40, zoom at 10, ">>" at 50, a drag, then relink.
    const std::string events = "2 4 0 0 100 0\n" + key(10, 10, key_up) + "40 3 0 0 100 0\n" +
                               click(50, 6) +
                               "60 5 900 500 0 0\n61 7 900 500 0 0x0200\n62 5 950 520 0 0x0200\n"
                               "63 6 950 520 0 0\n" +
                               key(70, 71, key_zero);
    // Two file names keep the saves apart. The whole text is compared, so a result that depended
    // on real time or on chance would show up in pan, zoom or bodies.
    EXPECT_EQ(state_after(base, 90, events, "one.scn"), state_after(base, 90, events, "two.scn"));
}

TEST(AppShell, RecordingAHeadlessReplayWritesTheSameEvents) {
    temp_base base;
    // The flags are written with four hex digits, the recorder's own form, so that its output can
    // be compared byte for byte.
    const std::string events = "1 5 900 500 0 0x0000\n3 7 900 500 0 0x2000\n3 6 900 500 0 0x0000\n"
                               "4 4 0 0 97 0x0003\n9 3 0 0 97 0x0000\n";
    // The extra event is for frame 11 of a 10-frame run. It is not delivered, must not appear in
    // the recording, and gives the note checked below.
    const run_result r =
        run_headless(base, 10, events + "11 4 0 0 97 0\n", {"--record", base.path("rec.txt")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(base.path("rec.txt")),
              "# FRAME CODE X Y KEY SHIFT\n# size 1920x1080\n" + events);
    EXPECT_NE(r.err.find("note: 1 event of " + base.path("events.txt") +
                         " comes after the last frame (10) and will not be delivered"),
              std::string::npos)
        << r.err;
}

TEST(AppShell, AReplayRunsAtTheRecordedSizeAndFollowsReshapes) {
    // Recorded at 640 x 480: a click on "Exit" there, which saves.
    temp_base first;
    const run_result r = run_headless(first, 5, click(2, 1, 480),
                                      {"--size", "640x480", "--record", first.path("rec.txt")});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string recording = read_file(first.path("rec.txt"));
    EXPECT_NE(recording.find("# size 640x480\n"), std::string::npos) << recording;
    // Replayed without --size, the same click hits "Exit" again.
    temp_base again;
    // The size comes from the "# size" line of the recording. At the default height of 1080 the
    // same click would miss the button near the bottom edge.
    const run_result replay = run_headless(again, 5, recording);
    EXPECT_EQ(replay.status, 0) << replay.err;
    EXPECT_EQ(read_file(again.scn("current.scn")), read_file(first.scn("current.scn")));
    // A reshape event moves the buttons to the new bottom edge and resizes the screen.
    temp_base reshaped;
    // Code 100 is a reshape, with the new width and height in the x and y fields.
    const run_result shot =
        run_headless(reshaped, 1, "1 100 640 480 0 0\n", {"--screenshot", reshaped.path("s.png")});
    ASSERT_EQ(shot.status, 0) << shot.err;
    EXPECT_EQ(read_png(reshaped.path("s.png")).width, 640);
    EXPECT_EQ(read_png(reshaped.path("s.png")).height, 480);
    // The reshape in frame 1 has to come before the click in frame 2, which aims at the new bottom
    // edge. The run above had no exit event, so the current.scn found below comes from this click.
    const run_result exit = run_headless(reshaped, 5, "1 100 640 480 0 0\n" + click(2, 1, 480));
    EXPECT_EQ(exit.status, 0) << exit.err;
    EXPECT_TRUE(fs::exists(reshaped.scn("current.scn")));
}

TEST(AppShell, AnExitByEventStillWritesTheScreenshotAndTheSave) {
    temp_base base;
    const run_result r =
        run_headless(base, 10, key(5, 5, key_esc),
                     {"--screenshot", base.path("s.png"), "--save", base.path("s.scn")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_png(base.path("s.png")).width, 1920);
    ASSERT_TRUE(fs::exists(base.scn("current.scn")));
    // Esc ends the run in frame 5 of 10. Both files hold the state at that moment, so they must be
    // equal.
    EXPECT_EQ(read_file(base.path("s.scn")), read_file(base.scn("current.scn")));
}

TEST(AppShell, PanningBetweenFarApartPointerPositionsDoesNotOverflow) {
    temp_base base;
    const std::string start = start_state(base);
    const double zoom = std::stod(value_of(start, "zoom"));
    const std::string pan0 = value_of(start, "pan");
    const double px = std::stod(pan0.substr(0, pan0.find(',')));
    const double py = std::stod(pan0.substr(pan0.find(',') + 1));
    // From (2147483647, -2147483648) to (-2147483648, 2147483647) with the left button held.
    const std::string drag = "1 5 2147483647 -2147483648 0 0\n1 7 2147483647 -2147483648 0 0x0200\n"
                             "1 5 -2147483648 2147483647 0 0x0200\n1 6 0 0 0 0\n";
    // The pointer moves by 2147483647 + 2147483648 = 4294967295 pixels, too far for a 32-bit int,
    // so the difference needs a wider type. The release at 0,0 must not move the pan again.
    EXPECT_EQ(value_of(state_after(base, 1, drag), "pan"),
              fixed6(px + 4294967295.0 * zoom) + "," + fixed6(py + 4294967295.0 * zoom));
}

TEST(AppShell, StartUpWithoutAnySceneFailsWithOneClearLine) {
    // With false the base starts without the shipped scenes, so neither current.scn nor
    // default.scn can be read.
    temp_base base(false);
    const run_result r = run_headless(base, 1, "");
    EXPECT_EQ(r.status, 1);
    // Every line starts with the empty prefix, so this counts all lines of the error output.
    EXPECT_EQ(count_lines(r.err, ""), 1) << r.err;
    EXPECT_NE(r.err.find("scn/default.scn"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("No such file or directory"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(base.scn("current.scn")));
}

TEST(AppShell, AnUnreadableSavedStateFailsAndIsLeftAlone) {
    temp_base base;
    fs::create_directory(base.scn("current.scn")); // exists, but is not a readable file
    // The script asks for Esc, so a program that fell back to default.scn would go on to save over
    // the player's state. It has to stop at start-up instead.
    const run_result r = run_headless(base, 1, key(1, 1, key_esc));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(count_lines(r.err, ""), 1) << r.err;
    EXPECT_NE(r.err.find("scn/current.scn"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_directory(base.scn("current.scn")));
}

TEST(AppShell, AFailedSaveAtExitSaysSoExitsOneAndKeepsThePreviousSave) {
    temp_base base;
    const std::string previous = read_file(base.scn("default.scn"));
    // An earlier save must be in place, so that the test can tell whether the failed one damaged
    // it.
    write_file(base.scn("current.scn"), previous);
    // Every file the program writes is capped at 64 bytes, so the save cannot complete.
    std::vector<std::string> args = {"--base", base.dir.string(), "--headless",        "--frames",
                                     "3",      "--events",        base.path("esc.txt")};
    write_file(base.dir / "esc.txt", key(2, 2, key_esc));
    const int files_before = count_files(base.dir / "scn");
    const run_result r = run(args, 64);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("current.scn"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("File too large"), std::string::npos) << r.err;
    // The old text survives only if the new state is not written straight into current.scn.
    EXPECT_EQ(read_file(base.scn("current.scn")), previous);
    EXPECT_EQ(count_files(base.dir / "scn"), files_before); // no temporary file left behind
}

TEST(AppShell, OutputsThatCannotBeWrittenAreReported) {
    temp_base base;
    for (const char* option : {"--screenshot", "--save", "--record"}) {
        // The name ends in .png for all three options because --screenshot refuses other endings
        // as a usage error, and the failure here has to come from writing the file.
        const run_result r = run_headless(base, 1, "", {option, "/nonexistent/out.png"});
        EXPECT_EQ(r.status, 1) << option;
        EXPECT_NE(r.err.find("/nonexistent/out.png: No such file or directory"), std::string::npos)
            << option << ": " << r.err;
    }
}

// A recording that cannot be written (a full disk from the start, or a file size limit
// reached part way) is a failure with the reason, not an empty file and status 0.
TEST(AppShell, ARecordingThatCannotBeWrittenIsReported) {
    // /dev/full exists on Linux, where it can be opened but each write fails for lack of space. On
    // systems without it this part is skipped.
    if (fs::exists("/dev/full")) {
        temp_base base;
        const run_result r = run_headless(base, 3, "", {"--record", "/dev/full"});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("cannot write the recording: /dev/full: No space left on device"),
                  std::string::npos)
            << r.err;
    }
    // The header fits in 64 bytes, the events after it do not.
    temp_base base;
    std::string events;
    // The header takes 27 + 17 = 44 bytes, which leaves 20. A press and a release in each of 20
    // frames need far more, so the write fails after the recording has begun.
    for (int f = 1; f <= 20; ++f) events += key(f, f, 'q');
    write_file(base.dir / "events.txt", events);
    const run_result r =
        run({"--base", base.dir.string(), "--headless", "--frames", "20", "--events",
             base.path("events.txt"), "--record", base.path("rec.txt")},
            64);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(
        r.err.find("cannot write the recording: " + base.path("rec.txt") + ": File too large"),
        std::string::npos)
        << r.err;
}

// Below the smallest supported size the run says that the buttons may cover the craft.
TEST(AppShell, SizesBelowTheSmallestSupportedOneGetANote) {
    struct size_case {
        const char* size;
        bool note;
    };
    // 800x480 itself gets no note. 2000x479 and 799x900 are each one pixel short on one side,
    // which is enough for the note however large the other side is.
    for (const size_case c :
         {size_case{"800x480", false}, size_case{"1920x1080", false}, size_case{"640x480", true},
          size_case{"2000x479", true}, size_case{"799x900", true}}) {
        temp_base base;
        const run_result r = run_headless(base, 1, "", {"--size", c.size});
        // The size is only remarked on; the run still succeeds.
        EXPECT_EQ(r.status, 0) << c.size << r.err;
        EXPECT_EQ(r.err.find("note: the smallest supported screen is 800x480") != std::string::npos,
                  c.note)
            << c.size << ": " << r.err;
    }
}

TEST(AppShell, MalformedEventsStopBeforeStartWithFileAndLine) {
    temp_base base;
    const run_result r = run_headless(base, 5, "1 4 0 0 97 0\n2 4 zero 0 97 0\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("events.txt:2: x \"zero\" is not a decimal integer"), std::string::npos)
        << r.err;
    // Calls run directly because run_headless writes an events file of its own, and this case
    // needs one that does not exist.
    const run_result missing =
        run({"--base", base.dir.string(), "--headless", "--events", base.path("none.txt")});
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("none.txt: No such file or directory"), std::string::npos);
}

TEST(AppShell, UsageErrorsHelpAndVersion) {
    const run_result bad = run({"--frames", "x"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("--help"), std::string::npos);
    const run_result help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--headless"), std::string::npos);
    const run_result version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    // rfind with position 0 tests for a prefix, so the version number after the name can change
    // freely.
    EXPECT_EQ(version.out.rfind("tessaly ", 0), 0u);
}

TEST(AppShell, WindowWithoutADisplaySaysSoInOneLine) {
    temp_base base;
    std::vector<std::string> args = {"--base", base.dir.string()};
    // Run with no DISPLAY in the environment.
    const char* display = std::getenv("DISPLAY");
    // The text is copied because the pointer from getenv may no longer be valid once the variable
    // is removed.
    const std::string saved = display ? display : "";
    ::unsetenv("DISPLAY");
    const run_result r = run(args);
    // DISPLAY is put back for the tests that run later in this process, and left unset if it was
    // unset before.
    if (display) ::setenv("DISPLAY", saved.c_str(), 1);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(count_lines(r.err, ""), 1) << r.err;
    // The one line of output must point the user to --headless, the way to run without a display.
    EXPECT_NE(r.err.find("--headless"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(base.scn("current.scn")));
}

} // namespace
