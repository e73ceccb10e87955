// Controls end to end through the headless host: the staging of "Reset to B" survives Esc and
// a restart, and motors follow the keys still held.
#include "app_test_util.h"

#include <gtest/gtest.h>

namespace {

using namespace app_test;

constexpr int key_tab = 9, key_esc = 27;

} // namespace

TEST(AppControls, ResetToBThenEscAndARestartTabStillReleasesTheBoosters) {
    temp_base base;
    // Session 1: Reset to B, then Esc saves scn/current.scn.
    const run_result first = run_headless(base, 3, click(1, 4) + key(2, 2, key_esc));
    ASSERT_EQ(first.status, 0) << first.err;
    const std::string saved = read_file(base.scn("current.scn"));
    ASSERT_NE(saved.find("\n[link_keys]\n"), std::string::npos) << saved;
    // Session 2 starts from it: without a key the welds hold, tab releases both.
    const std::string held = state_after(base, 3, "", "held.scn");
    const std::string released = state_after(base, 3, key(1, 2, key_tab), "released.scn");
    EXPECT_EQ(count_lines(released, "[body]"), count_lines(held, "[body]") + 2);
    EXPECT_EQ(link_lines(released).size() + 2, link_lines(held).size());
    EXPECT_EQ(count_lines(released, "element="), count_lines(held, "element="));
    EXPECT_EQ(released.find("[link_keys]"), std::string::npos) << released;
}

namespace {

// x of the tracked element's body in a saved scene.
double tracked_x(const std::string& scene) {
    const std::string id = value_of(scene, "track");
    std::string pos;
    for (const std::string& l : lines_of(scene)) {
        if (l.rfind("pos=", 0) == 0) pos = l.substr(4);
        if (l.rfind("element=id:" + id + ";", 0) == 0) return std::stod(pos);
    }
    return 0;
}

} // namespace

TEST(AppControls, HoldingDAndTappingATheRoverDrivesOnD) {
    temp_base base;
    const double start = tracked_x(state_after(base, 0, "", "start.scn"));
    const std::string d_held = key(2, 200, 100);
    const double on_d = tracked_x(state_after(base, 200, d_held)) - start;
    const double tapped = tracked_x(state_after(base, 200,
                                                "2 4 0 0 100 0\n60 4 0 0 97 0\n"
                                                "62 3 0 0 97 0\n200 3 0 0 100 0\n")) -
                          start;
    const double coasting = tracked_x(state_after(base, 200, key(2, 62, 100))) - start;
    EXPECT_GT(on_d, 10.0);
    EXPECT_GT(tapped, 0.95 * on_d);   // a brief reverse, then on d again
    EXPECT_LT(coasting, 0.85 * on_d); // what stopping the motors at the tap would give
}
