// The scripted flights of tests/app/flights are what the autopilot (flight_autopilot.h) flies
// today, event for event. When a change to the physics or to the shipped craft makes this test
// fail, fly them again with TESSALY_FLY_AGAIN=1 (the test then rewrites the files, keeping their
// comment lines), check the flights with the program's flight tests (test_app, AppFlight.*),
// and review the new scripts with git diff.
#include "tests/sim/flight_autopilot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

using namespace flight_autopilot;

const std::string flights = std::string(TESSALY_SOURCE_DIR) + "/tests/app/flights/";

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The comment lines and the event lines of a script.
void split_script(const std::string& text, std::string& comments, std::string& events) {
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        (l.rfind('#', 0) == 0 ? comments : events) += l + "\n";
}

struct flight_case {
    const char* file;
    char preset;      // 'B', 'C', 'D', or 0 for the worked example two_stage.scn
    ascent_plan plan; // unused for D
};

std::string fly(const flight_case& c) {
    if (c.preset == 0) {
        fresh_scene();
        trk_id = load_sim(flights + "two_stage.scn", zvec2);
        upd_tracker();
        return fly_ascent(c.plan);
    }
    load_preset(c.preset);
    const int button = c.preset == 'B'   ? button_reset_b
                       : c.preset == 'C' ? button_reset_c
                                         : button_reset_d;
    const std::string reset = click_at(1, button);
    return reset + (c.preset == 'D' ? fly_landing(8.0) : fly_ascent(c.plan));
}

} // namespace

TEST(FlightScripts, AreWhatTheAutopilotFliesToday) {
    const ascent_plan c{60, 20, 70, -1.3, 110, 0.8, false, false};
    ascent_plan c_down = c;
    c_down.come_down = true;
    const flight_case cases[] = {
        {"ascent_c.txt", 'C', c},
        {"descent_c.txt", 'C', c_down},
        {"ascent_b.txt", 'B', {40, 5, 40, -1.4, 70, 0.12, true, false}},
        {"two_stage_ascent.txt", 0, {40, 5, 30, -1.3, 80, 0.4, true, false}},
        {"landing_d.txt", 'D', {}},
    };
    const bool again = std::getenv("TESSALY_FLY_AGAIN") != nullptr;
    for (const flight_case& fc : cases) {
        std::string comments, events;
        split_script(read_text(flights + fc.file), comments, events);
        ASSERT_FALSE(events.empty()) << fc.file;
        const std::string flown = fly(fc);
        if (again) {
            std::ofstream(flights + fc.file, std::ios::binary) << comments << flown;
            continue;
        }
        EXPECT_EQ(flown, events) << fc.file
                                 << ": the autopilot flies differently now; fly the scripts again "
                                    "with TESSALY_FLY_AGAIN=1 and check them with AppFlight.*";
    }
    drop_scene();
}
