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
