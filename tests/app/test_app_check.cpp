// tessaly --check: every shipped scene is clean, findings come as FILE:LINE lines with the
// exit status of the worst one, and checking changes nothing on disk.
#include "app_test_util.h"

#include <gtest/gtest.h>

namespace {

using namespace app_test;

// Collects the scenes in the source tree's scn directory, leaving out current.scn, which is a
// saved session and not a shipped scene.
std::vector<fs::path> shipped_scenes() {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(fs::path(TESSALY_SOURCE_DIR) / "scn"))
        if (e.path().extension() == ".scn" && e.path().filename() != "current.scn")
            out.push_back(e.path());
    // Directory order is unspecified; sorting keeps the order of checks and failures the same on
    // each run.
    std::sort(out.begin(), out.end());
    return out;
}

TEST(AppCheck, EveryShippedSceneIsClean) {
    const std::vector<fs::path> scenes = shipped_scenes();
    // Without a minimum, an empty or wrong directory would let the loop below pass with nothing
    // checked.
    ASSERT_GE(scenes.size(), 5u);
    for (const fs::path& p : scenes) {
        const run_result r = run({"--check", p.string()});
        EXPECT_EQ(r.status, 0) << p << "\n" << r.out << r.err;
        EXPECT_EQ(r.out, "") << p;
    }
}

TEST(AppCheck, WarningsAndErrorsGiveTheWorstStatusAndChangeNothing) {
    temp_base base;
    write_file(base.scn("typo.scn"), "[body]\npso=1,2\npos=1,2\n");
    const std::string clean = base.scn("default.scn").string();
    const std::string typo = base.scn("typo.scn").string();
    const std::string missing = base.scn("missing.scn").string();
    // Names and contents together, so a file added, removed or rewritten by the check shows up as
    // a difference.
    const auto listing = [&] {
        std::string s;
        for (const auto& e : fs::directory_iterator(base.dir / "scn"))
            s += e.path().filename().string() + ":" + read_file(e.path()) + "\n";
        return s;
    };
    const std::string before = listing();

    const run_result warn = run({"--check", clean, typo});
    EXPECT_EQ(warn.status, 1) << warn.out << warn.err;
    // rfind from position 0 tests for a prefix: the output has to begin with this finding, with
    // nothing about the clean file before it.
    EXPECT_EQ(warn.out.rfind(typo + ":2: warning: ", 0), 0u) << warn.out;
    EXPECT_EQ(count_lines(warn.out, ""), 1) << warn.out;

    // A warning alone gives 1 and an unreadable file gives 2; together the higher one must win.
    const run_result err = run({"--check", typo, missing});
    EXPECT_EQ(err.status, 2) << err.out << err.err;
    EXPECT_NE(err.out.find(missing + ": error: "), std::string::npos) << err.out;

    EXPECT_EQ(listing(), before);
}

// With -v every file checked gets a line of its own after its findings: "ok", or its counts.
TEST(AppCheck, VerboseSaysOneLinePerFile) {
    temp_base base;
    write_file(base.scn("typo.scn"), "[body]\npso=1,2\npos=1,2\n");
    const std::string clean = base.scn("default.scn").string();
    const std::string typo = base.scn("typo.scn").string();
    const std::string missing = base.scn("missing.scn").string();
    for (const char* flag : {"-v", "--verbose"}) {
        const run_result r = run({"--check", flag, clean, typo, missing});
        EXPECT_EQ(r.status, 2) << r.err;
        // The start and end of the output are compared separately, which leaves the wording of the
        // warning itself open.
        const std::string expect_tail = typo + ": 1 warning, 0 errors\n" + missing +
                                        ": error: cannot read the file: No such file or "
                                        "directory\n" +
                                        missing + ": 0 warnings, 1 error\n";
        EXPECT_EQ(r.out.rfind(clean + ": ok\n" + typo + ":2: warning: ", 0), 0u) << r.out;
        // Must stop the test here, since a shorter output would make the subtraction below wrap
        // around and substr throw.
        ASSERT_GE(r.out.size(), expect_tail.size()) << r.out;
        EXPECT_EQ(r.out.substr(r.out.size() - expect_tail.size()), expect_tail) << r.out;
    }
    // Without the flag a clean file prints nothing, not even "ok".
    const run_result quiet = run({"--check", clean});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.out, "");
}

} // namespace
