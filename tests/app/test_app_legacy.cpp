// Files without engine items load, run and save exactly as before engines existed: the old
// shipped scenes (tests/app/legacy) flown with the recorded keys give the recorded save, byte
// for byte, and the recorded screenshot, pixel for pixel.
#include "app_test_util.h"

#include <gtest/gtest.h>

namespace {

using namespace app_test;

const fs::path legacy = fs::path(TESSALY_SOURCE_DIR) / "tests/app/legacy";

} // namespace

TEST(AppLegacy, OldScenesFlyAndSaveAsBefore) {
    for (const char* preset : {"a", "b", "c", "d"}) {
        temp_base base(false);
        for (const auto& e : fs::directory_iterator(legacy / "scn"))
            fs::copy_file(e.path(), base.scn(e.path().filename().string()));
        const std::string events = (legacy / ("events_" + std::string(preset) + ".txt")).string();
        const run_result r = run({"--base", base.dir.string(), "--headless", "--frames", "160",
                                  "--size", "480x270", "--events", events, "--save",
                                  base.path("saved.scn"), "--screenshot", base.path("shot.png")});
        ASSERT_EQ(r.status, 0) << preset << ": " << r.err;
        EXPECT_EQ(read_file(base.path("saved.scn")),
                  read_file(legacy / ("saved_" + std::string(preset) + ".scn")))
            << preset;
        const rgb_image shot = read_png(base.path("shot.png"));
        const rgb_image expected = read_png(legacy / ("shot_" + std::string(preset) + ".png"));
        ASSERT_EQ(expected.width, 480) << preset;
        EXPECT_EQ(shot.width, expected.width) << preset;
        EXPECT_EQ(shot.height, expected.height) << preset;
        EXPECT_TRUE(shot.rgb == expected.rgb) << preset;
    }
}
