// The command line: defaults, every option's value, and the usage errors.
#include "app/app_options.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Turns argument lists into an options record or an exact error text and compares the outcome. All
// tests but the last go through parse, which puts a program name in front because the parser skips
// argument 0; the list is taken by value, so the insert leaves the caller's case unchanged.
// Refused command lines sit in a table of usage_case rows.
bool parse(std::vector<const char*> args, app_options_rec& o, std::string& error) {
    args.insert(args.begin(), "tessaly");
    return parse_app_options(int(args.size()), args.data(), o, error);
}

TEST(AppOptions, NoOptionsIsTheWindowWithDefaults) {
    app_options_rec o;
    std::string error;
    ASSERT_TRUE(parse({}, o, error)) << error;
    EXPECT_FALSE(o.headless);
    EXPECT_EQ(o.frames, 1);
    EXPECT_EQ(o.width, 1920);
    EXPECT_EQ(o.height, 1080);
    EXPECT_TRUE(o.base.empty());
    EXPECT_FALSE(o.no_render);
    EXPECT_FALSE(o.check);
}

TEST(AppOptions, HeadlessRunWithEveryValue) {
    app_options_rec o;
    std::string error;
    // Values come in both spellings, "--size=800x600" and "--frames" "500", so one command line
    // covers the two ways the parser finds a value.
    ASSERT_TRUE(
        parse({"--headless", "--frames", "500", "--size=800x600", "--base", "/tmp/b", "--events",
               "ev.txt", "--record=rec.txt", "--screenshot", "s.png", "--save", "out.scn"},
              o, error))
        << error;
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(o.frames, 500);
    EXPECT_EQ(o.width, 800);
    EXPECT_EQ(o.height, 600);
    EXPECT_EQ(o.base, "/tmp/b");
    EXPECT_EQ(o.events_file, "ev.txt");
    EXPECT_EQ(o.record_file, "rec.txt");
    EXPECT_EQ(o.screenshot_file, "s.png");
    EXPECT_EQ(o.save_file, "out.scn");
    EXPECT_FALSE(o.no_render);
    // --no-render goes with everything but the screenshot, which needs drawing.
    ASSERT_TRUE(
        parse({"--headless", "--no-render", "--save", "out.scn", "--events", "ev.txt"}, o, error))
        << error;
    EXPECT_TRUE(o.no_render);
    // The record is reused, so no_render is still true from the parse before. That old value must
    // not count here, or the clash between --screenshot and --no-render would refuse this line.
    // The capitals show that the .png ending is matched without regard to case.
    ASSERT_TRUE(parse({"--headless", "--screenshot", "S.PNG"}, o, error)) << error;
    EXPECT_EQ(o.screenshot_file, "S.PNG");
}

TEST(AppOptions, VerboseGoesBeforeTheFilesOfCheck) {
    struct verbose_case {
        std::vector<const char*> args;
        bool verbose;
        std::vector<std::string> files;
    };
    // -v is an option only up to the first file name; from there on each argument is a file. So
    // "-v a.scn" after --check gives verbose and one file, while "a.scn -v" gives two files, and
    // "./-v" is a file even in first place.
    const verbose_case cases[] = {
        {{"--check", "a.scn"}, false, {"a.scn"}},
        {{"-v", "--check", "a.scn"}, true, {"a.scn"}},
        {{"--verbose", "--check", "a.scn", "b.scn"}, true, {"a.scn", "b.scn"}},
        {{"--check", "-v", "a.scn"}, true, {"a.scn"}},
        {{"--check", "a.scn", "-v"}, false, {"a.scn", "-v"}},
        {{"--check", "./-v"}, false, {"./-v"}},
    };
    for (const verbose_case& c : cases) {
        app_options_rec o;
        std::string error;
        ASSERT_TRUE(parse(c.args, o, error)) << error;
        EXPECT_EQ(o.verbose, c.verbose) << c.args.size();
        EXPECT_EQ(o.check_files, c.files);
    }
}

TEST(AppOptions, CheckTakesEveryFollowingArgumentAsAFile) {
    app_options_rec o;
    std::string error;
    ASSERT_TRUE(parse({"--check", "a.scn", "--headless", "b.scn"}, o, error)) << error;
    EXPECT_TRUE(o.check);
    EXPECT_EQ(o.check_files, (std::vector<std::string>{"a.scn", "--headless", "b.scn"}));
    EXPECT_FALSE(o.headless);
}

TEST(AppOptions, FramesZeroMeansStartUpOnly) {
    app_options_rec o;
    std::string error;
    ASSERT_TRUE(parse({"--headless", "--frames", "0"}, o, error));
    EXPECT_EQ(o.frames, 0);
}

// One refused command line and its full message. The pointers are not owned, so they must point at
// text that outlives the test, such as the literals below.
struct usage_case {
    std::vector<const char*> args;
    const char* error;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// usage_case. A failing case then shows its command line instead of raw bytes.
void PrintTo(const usage_case& c, std::ostream* os) {
    for (const char* a : c.args) *os << a << ' ';
}

class AppOptionsBad : public ::testing::TestWithParam<usage_case> {};

TEST_P(AppOptionsBad, IsRefusedWithAReason) {
    app_options_rec o;
    std::string error;
    EXPECT_FALSE(parse(GetParam().args, o, error));
    // The whole text is compared, so a change of wording in the parser needs the same change in
    // the table.
    EXPECT_EQ(error, GetParam().error);
}

// Several rows sit just outside a rule: 99999999999 is above the 32-bit limit of 2147483647, 9000
// is above 8192, and "png" lacks the dot. "/dev/../dev/null" names the same file as "/dev/null" in
// another spelling, so the overwrite check cannot compare plain text. Tests are named by index, so
// a row added in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    Cases, AppOptionsBad,
    ::testing::Values(
        usage_case{{"--fly"}, "unknown option \"--fly\""},
        usage_case{{"scene.scn"}, "unexpected argument \"scene.scn\""},
        usage_case{{"--headless", "--frames"}, "option --frames needs a value"},
        usage_case{{"--headless", "--frames", "-1"},
                   "--frames needs a whole number of frames from 0 up, not \"-1\""},
        usage_case{{"--headless", "--frames", "10x"},
                   "--frames needs a whole number of frames from 0 up, not \"10x\""},
        usage_case{{"--headless", "--frames", "99999999999"},
                   "--frames needs a whole number of frames from 0 up, not \"99999999999\""},
        usage_case{{"--size", "0x600"},
                   "--size needs WIDTHxHEIGHT with both from 1 to 8192, not \"0x600\""},
        usage_case{{"--size", "800"},
                   "--size needs WIDTHxHEIGHT with both from 1 to 8192, not \"800\""},
        usage_case{{"--size", "9000x10"},
                   "--size needs WIDTHxHEIGHT with both from 1 to 8192, not \"9000x10\""},
        usage_case{{"--base="}, "option --base needs a non-empty value"},
        usage_case{{"--headless=1"}, "option --headless takes no value"},
        usage_case{{"--check"}, "--check needs at least one scene file"},
        usage_case{{"--frames", "5"}, "--frames works only with --headless"},
        usage_case{{"--events", "e.txt"}, "--events works only with --headless"},
        usage_case{{"--screenshot", "s.png"}, "--screenshot works only with --headless"},
        usage_case{{"--save", "s.scn"}, "--save works only with --headless"},
        usage_case{{"-v"}, "--verbose works only with --check"},
        usage_case{
            {"--headless", "--screenshot", "x.jpg"},
            "--screenshot writes a PNG image: the file name must end in .png, not \"x.jpg\""},
        usage_case{{"--headless", "--screenshot", "png"},
                   "--screenshot writes a PNG image: the file name must end in .png, not \"png\""},
        usage_case{{"--headless", "--no-render", "--screenshot", "s.png"},
                   "--screenshot needs drawing: it does not work with --no-render"},
        usage_case{{"--headless", "--events", "e.txt", "--record", "e.txt"},
                   "--record would overwrite the events file it replays (\"e.txt\"): record to "
                   "another file"},
        usage_case{{"--headless", "--events", "/dev/null", "--record", "/dev/../dev/null"},
                   "--record would overwrite the events file it replays (\"/dev/../dev/null\"): "
                   "record to another file"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(AppOptions, BaseDirectoryGetsATrailingSlash) {
    EXPECT_EQ(base_dir_from_option("/tmp/x"), "/tmp/x/");
    // A slash that is already there is not doubled.
    EXPECT_EQ(base_dir_from_option("/tmp/x/"), "/tmp/x/");
    EXPECT_EQ(base_dir_from_option("rel"), "rel/");
}

} // namespace
