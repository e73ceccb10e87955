// Scene checker: a table of small bad files, each with the finding and line it must produce;
// clean files; unreadable files; the checker leaving the scene and the disk untouched; and
// every shipped scene passing cleanly.
#include "scene_fixture.h"

#include "sim/engine.h"
#include "sim/tsl_check.h"

#include <algorithm>

namespace {

// Feeds scene text to the checker and compares its return value and printed findings with what is
// expected. A test passes text to check, which writes it to a file, runs check_scene_file on it
// and leaves the output in report for the test to search. The result is 0 for a clean file, 1 when
// there are findings, however many, and 2 when the file cannot be read as text. Each call replaces
// report, so it must be read before the next check. The tests on scene state load a scene first,
// change its globals, and compare them after a check.
class CheckTest : public SceneTest {
protected:
    // Writes text to a file, checks it; returns the result and keeps the output in report.
    int check(const std::string& text) {
        // The same name is used for each call, so a later text overwrites the earlier one.
        // Findings start with this path, which is why tests rebuild it to match them.
        const std::string path = (dir / "t.scn").string();
        write_file(path, text);
        std::ostringstream out;
        const int r = check_scene_file(path, out);
        report = out.str();
        return r;
    }
    // Output of the latest check, with one line for each finding; also printed when an expectation
    // fails.
    std::string report{};
};

// There is no pos line, so this body brings a finding of its own on its [body] line. Tests that
// use it look for a particular line and message, and the clean files use bodies with a position
// instead.
const std::string body0 = "[body]\nelement=id:0;type:3;rad:1;\n"; // lines 1-2
const std::string body1 = "[body]\nelement=id:1;type:3;rad:1;\n"; // lines 3-4 after body0

struct bad_case {
    std::string text;
    // Counted from 1 over the whole text, including any bodies put in front.
    int line;
    std::string message; // a part of the finding's message
};

TEST_F(CheckTest, EachBadFileReportsItsFindingAtItsLine) {
    const bad_case cases[] = {
        {"hello\n[body]\n", 1, "line before the first section"},
        {"[body]\n[Body]\npos=1,2\n", 2, "case-sensitive: did you mean \"[body]\"?"},
        {"[stuff]\n", 1, "unknown section \"[stuff]\""},
        {"[body]\ncolour=1\n", 2, "unknown key \"colour\" in [body]"},
        {"[body]\nelemnt=id:0;\n", 2, "did you mean \"element\"?"},
        {"[hinge]\nmotor_sped=1\n", 2, "did you mean \"motor_speed\"?"},
        {"[body]\npos\n", 2, "line without \"=\""},
        {"[body]\ntimer=soon\n", 2, "timer value \"soon\" is not a number: read as 0"},
        {"[body]\npos=1;2\n", 2, "is neither a pair nor a number"},
        {"[body]\nflags=0x10\n", 2, "not hexadecimal digits"},
        {"[sim]\ntrack=1.5\n", 2, "track value \"1.5\" is not an integer"},
        {"[body]\npos=1,2\n\npos=3,4\n", 4, "duplicate key \"pos\""},
        {"[body]\nelement=id:0;type:3;rad:0.5\n", 2, "\"rad:0.5\" has no closing semicolon"},
        {"[body]\nelement=id:0;typ:3;\n", 2, "unknown element item \"typ\""},
        {"[body]\nelement=type:1;surf:0,0|1,0|1,1|0,1|2,2;\n", 2,
         "quadrilateral with 5 vertices instead of 4"},
        {"[body]\nelement=type:1;surf:0,0|1,0|2,0|3,0;\n", 2, "quadrilateral of zero area"},
        {"[body]\nelement=type:2;surf:2,3|3,2|1,0|2,1|3,3;\n", 2, "does not decompose"},
        {"[body]\nelement=type:2;surf:0,0|1,0;\n", 2, "outline with 2 vertices (fewer than 3)"},
        {"[body]\nelement=type:2;surf:0,0|1,0|2,0|2,1|0,1;\n", 2,
         "1 zero-area piece(s) of the outline dropped"},
        {"[body]\nelement=type:3;rad:0;\n", 2, "circle radius 0.000000 is not positive"},
        {"[body]\nelement=type:3;rad:-2;\n", 2, "is not positive"},
        {"[body]\nelement=type:7;\n", 2, "unknown element type 7"},
        {body0 + "[body]\nelement=id:0;type:3;rad:1;\n", 4, "element id 0 already used on line 2"},
        {"[hinge]\nid_a=0\nid_b=1\n" + body0 + body1, 2,
         "hinge id_a 0 names no element yet (element 0 comes later, on line 5"},
        {body0 + "[spring]\nid_a=0\nid_b=5\n", 5, "spring id_b 5 names no element: record dropped"},
        {body0 + body1 + "[links]\n0,7\n", 6, "link second id 7 names no element"},
        {body0 + "[sim]\ntrack=4\n", 4, "track id 4 names no element"},
        {"[body]\nelement=id:0;type:3;rad:1;\nelement=id:1;type:3;rad:1;\n"
         "[hinge]\nid_a=0\nid_b=1\n",
         4, "hinge joins two elements of one object: no joint"},
        {body0 + body1 + "[spring]\nid_a=0\n", 5, "spring without an id_b line"},
        {body0 + body1 + "[spring]\nid_b=0\n", 5, "spring without an id_a line: that end"},
        {body0 + "[hinge]\npos=1,1\n", 3,
         "hinge without an id_a line and without an id_b line: both ends stay element 0"},
        {body0 + "[spring]\nlen=2\n", 3,
         "spring without an id_a line and without an id_b line: both ends stay element 0"},
        {"[body]\nelement=color:256,0,0;\n", 2, "outside 0 to 255"},
        {"[body]\nelement=color:-1,0,0;\n", 2, "outside 0 to 255"},
        {"[body]\nelement=color:1,2;\n", 2, "does not hold three numbers"},
        {body0 + body1 + "[links]\n0 1\n", 6, "link line without a comma"},
        {"[hinge]\nfwd_key=a\n", 2, "fwd_key value \"a\" is not in double quotes"},
        {"[body]\nelement=type:2;surf:0,0|1,0|5;\n", 2, "outline vertex \"5\" has no comma"},
        {"[body]\nelement=type:3;rad:1;thrust:-5;thr_key:\"e\";\n", 2,
         "thrust value -5.000000 is negative: the engine never burns"},
        {"[body]\nelement=type:3;rad:1;thrust:lots;thr_key:\"e\";\n", 2,
         "thrust value \"lots\" is not a number: read as 0"},
        {"[body]\nelement=type:3;rad:1;thrust:9;thr_key:\"e\";fuel:-1;\n", 2,
         "fuel value -1.000000 is negative: the engine never burns"},
        {"[body]\nelement=type:3;rad:1;thrust:9;thr_key:\"e\";fuel:full;\n", 2,
         "fuel value \"full\" is not a number"},
        {"[body]\nelement=type:3;rad:1;thrust:9;thr_key:\"e\";fuel_mass:-0.5;\n", 2,
         "fuel_mass value -0.500000 is negative: the fuel weighs nothing"},
        {"[body]\nelement=type:3;rad:1;thrust:9;thr_key:\"e\";fuel_mass:heavy;\n", 2,
         "fuel_mass value \"heavy\" is not a number"},
        {"[body]\nelement=type:3;rad:1;thrust:9;thr_key:\"z\";\n", 2,
         "thr_key \"z\" is a key name nothing sends"},
        {"[body]\nelement=type:3;rad:1;thrust:9;thr_key:\"tab\";\n", 2,
         "thr_key \"tab\" is a key name nothing sends"},
        {"[body]\nelement=type:3;rad:1;thrust:9;thr_key:'e';\n", 2,
         "thr_key value \"'e'\" is not in double quotes"},
        {"[body]\nelement=type:3;rad:1;thrust:9;fuel:3;\n", 2,
         "engine without a thr_key item: it never burns"},
        {"[body]\nelement=type:3;rad:1;thrst:9;\n", 2, "did you mean \"thrust\"?"},
        {"[sim]\nthrottle=1.5\n", 2, "throttle value 1.500000 is outside 0 to 1: clamped to 1"},
        {"[sim]\nthrottle=half\n", 2, "throttle value \"half\" is not a number"},
        {"[sim]\nthrotle=0.5\n", 2, "did you mean \"throttle\"?"},
        {"[body]\npos=1e999,0\n", 2,
         "pos value \"1e999\" is beyond the range of a double: read as 0"},
        {"[body]\nelement=rest:-1e400;\n", 2,
         "rest value \"-1e400\" is beyond the range of a double"},
        {"[body]\nelement=type:2;surf:0,0|1e39,0|1,1;\n", 2,
         "outline x value \"1e39\" is beyond the range of single precision: read as 0"},
        {"[body]\nelement=color:1e400,0,0;\n", 2, "color channel value \"1e400\" is beyond"},
        {"[body]\nelement=id:0;type:3;rad:1;\n", 1,
         "[body] without a pos line: it sits at (0, 0), the centre of planet 0"},
        {"[sim]\nzoom=1\n[body]\nflags=00000000\n[body]\npos=1,1\n", 3, "without a pos line"},
    };
    for (const bad_case& c : cases) {
        // The result is 1 for one finding or several, and many of these texts also earn the
        // finding about a missing pos line.
        EXPECT_EQ(check(c.text), 1) << c.text << report;
        // The fixed start of a finding: path, line number and severity.
        const std::string expect =
            (dir / "t.scn").string() + ":" + std::to_string(c.line) + ": warning: ";
        bool found = false;
        std::istringstream lines(report);
        // Other findings are allowed, but one line must hold both the expected start and the
        // message. Searching with rfind from position 0 matches the start of the line alone, so a
        // right message on a wrong line does not count.
        for (std::string line; std::getline(lines, line);)
            found = found || (line.rfind(expect, 0) == 0 && line.find(c.message) != line.npos);
        EXPECT_TRUE(found) << c.text << "\n" << report;
    }
}

// One unreadable pair value is one finding, whatever its parts.
TEST_F(CheckTest, APairValueGivesOneFinding) {
    struct pair_case {
        std::string value;
        std::string message;
    };
    // With no comma, \"abc\" gives one finding for both x and y, while \"5\" still gives a usable
    // x. With a comma, each part is read by itself.
    const pair_case cases[] = {
        {"abc", "pos value \"abc\" is neither a pair nor a number: x and y read as 0"},
        {"5", "pos value \"5\" is not a pair: x reads as 0"},
        {"1,zz", "pos value \"zz\" is not a number: read as 0"},
        {"q,zz", "pos value \"q\" is not a number: read as 0"},
    };
    for (const pair_case& c : cases) {
        // The pos line is present, so no finding about a missing position adds to the count.
        EXPECT_EQ(check("[body]\npos=" + c.value + "\n"), 1) << c.value;
        const std::size_t lines = size_t(std::count(report.begin(), report.end(), '\n'));
        // Both parts of \"q,zz\" are bad numbers, so it gives two lines, and the message looked
        // for is the one about the first part. The other values give one line each.
        EXPECT_EQ(lines, c.value == "q,zz" ? 2u : 1u) << report;
        EXPECT_NE(report.find(":2: warning: " + c.message), std::string::npos) << report;
    }
}

// A hint names the nearest known key only for a near miss (about one edit per three
// characters, at least one); a far-off key gets none.
TEST_F(CheckTest, HintsOnlyForNearMisses) {
    struct hint_case {
        std::string text;
        bool hint;
    };
    // \"zom\" is one letter short of zoom, which three characters allow. \"mtr_spd\" lacks four
    // letters of motor_speed, too many for its seven characters, while \"motor_sped\" lacks one.
    const hint_case cases[] = {
        {"[sim]\nfoo=1\n", false},
        {"[sim]\nzom=1\n", true},
        {"[body]\nxyzzy=1\n", false},
        {"[body]\nangel=1\n", true},
        {"[hinge]\nmotor_sped=1\n", true},
        {"[hinge]\nmtr_spd=1\n", false},
        {"[spring]\nstiffness=1\n", false},
        {"[body]\nelement=id:0;tpe:3;\n", true},
        {"[body]\nelement=id:0;q:3;\n", false},
    };
    for (const hint_case& c : cases) {
        // An unknown name is a finding with or without a hint, so the result is 1 in both kinds of
        // case.
        EXPECT_EQ(check(c.text), 1) << c.text;
        EXPECT_EQ(report.find("did you mean") != std::string::npos, c.hint) << c.text << report;
    }
}

TEST_F(CheckTest, OutlineBeyondTheVertexLimit) {
    std::string surf;
    // The loop includes the limit itself, so the outline has one vertex too many. The y values run
    // 0, 1, 4, 2, 2, 4, 1 and repeat, giving \"0,0|1,1|2,4|3,2\" and so on, which keeps the points
    // off a single line.
    for (int i = 0; i <= max_outline_vertices; ++i)
        surf += (i ? "|" : "") + std::to_string(i) + "," + std::to_string(i * i % 7);
    EXPECT_EQ(check("[body]\nelement=type:2;surf:" + surf + ";\n"), 1);
    EXPECT_NE(report.find(":2: warning: outline with " + std::to_string(max_outline_vertices + 1) +
                          " vertices, more than the limit of " +
                          std::to_string(max_outline_vertices) + ": no fixture"),
              std::string::npos)
        << report;
}

// Many findings in one file: one line each, in line order, without the checker slowing to a
// crawl on repeated ids, references or items.
TEST_F(CheckTest, ManyFindings) {
    std::string text = "[body]\n";
    const int n = 20000;
    // The first element takes id 7, and the other n - 1 each repeat it.
    for (int i = 0; i < n; ++i) text += "element=id:7;type:0;\n";
    text += "pos=0,0\n[links]\n";
    // The first id of each link exists and the second does not, so each link gives one finding.
    for (int i = 0; i < n; ++i) text += "7," + std::to_string(100000 + i) + "\n";
    text += "[body]\nelement=";
    // All the items have different names and share one line, so findings cannot be merged by line.
    for (int i = 0; i < n; ++i) text += "k" + std::to_string(i) + ":1;";
    text += "\npos=1,1\n";
    EXPECT_EQ(check(text), 1);
    std::size_t count = 0;
    for (std::size_t at = report.find('\n'); at != std::string::npos;
         at = report.find('\n', at + 1))
        ++count;
    // The repeated ids give n - 1, the links n and the unknown items n: 3n - 1, or 59999 for n =
    // 20000. Both bodies have a pos line, so nothing else is added.
    EXPECT_EQ(count, static_cast<std::size_t>(3 * n - 1));
    EXPECT_NE(report.find(":3: warning: element id 7 already used on line 2"), std::string::npos);
}

TEST_F(CheckTest, CleanFilesReportNothing) {
    // Unlike body0, this body has a position, without which the text could not be clean.
    const std::string placed0 = "[body]\npos=0,990\nelement=id:0;type:3;rad:1;\n";
    const std::string placed1 = "[body]\npos=3,990\nelement=id:1;type:3;rad:1;\n";
    // These are odd but valid forms: an empty file, an outline with an inward corner, Windows line
    // ends with indentation and a pair split by a space, and an engine with no fuel.
    const std::string texts[] = {
        "",
        placed0 + placed1 +
            "[hinge]\nid_a=0\nid_b=1\npos=1,0\nmotor=1\nfwd_key=\"a\"\n"
            "[spring]\nid_a=0\nid_b=1\nlen=2\nk=1\n[links]\n0,1\n[sim]\ntrack=0\n",
        "[body]\npos=0,990\nelement=id:0;type:2;surf:0,0|2,0|2,1|1,1|1,2|0,2;color:0,128,255;\n\n",
        "[body]\r\n  pos=1.5 -2\r\nflags=0000000a\r\nelement=type:0;\r\n",
        "[sim]\nthrottle=0.4\n[body]\npos=0,990\nelement=type:3;rad:1;thrust:450;thr_key:\"e\";"
        "fuel:8;"
        "fuel_mass:0.5;\nelement=id:1;type:3;rad:1;thrust:20;thr_key:\"]\";fuel:0;\n",
    };
    for (const std::string& t : texts) {
        EXPECT_EQ(check(t), 0) << t;
        // The output must be empty as well, so a remark printed with result 0 would fail here.
        EXPECT_EQ(report, "") << t;
    }
}

TEST_F(CheckTest, UnreadableAndBinaryFilesAreErrors) {
    std::ostringstream out;
    const std::string missing = (dir / "missing.scn").string();
    EXPECT_EQ(check_scene_file(missing, out), 2);
    EXPECT_EQ(out.str(), missing + ": error: cannot read the file: No such file or directory\n");
    EXPECT_EQ(check(std::string{"[body]\npos=1,2\nab\0cd\n", 19}), 2);
    EXPECT_NE(report.find(":3: error: not a text file"), std::string::npos) << report;
    std::ostringstream dir_out;
    // A folder in place of a file also gives result 2; its message is not compared.
    EXPECT_EQ(check_scene_file(dir.string(), dir_out), 2);
    const std::string big = (dir / "big.scn").string();
    write_file(big, "[sim]\n");
    // Grows the file to one byte over the limit without building the text in memory. The added
    // bytes are zeros, yet the size error is expected and not the one about text, so the size has
    // to be judged first.
    std::filesystem::resize_file(big, max_scene_file_bytes + 1);
    std::ostringstream big_out;
    EXPECT_EQ(check_scene_file(big, big_out), 2);
    EXPECT_EQ(big_out.str(),
              big + ": error: cannot read the file: file too large (more than 64 MiB)\n");
}

TEST_F(CheckTest, LeavesSceneWorldAndFileUntouched) {
    load("[sim]\nzoom=0.5\n" + body0);
    trk_id = 0;
    // Kept as a pointer, so that a body rebuilt with equal values would still be noticed.
    const pbody_rec body = ob[0].body;
    const int32_t bodies = phys.body_count;
    // Sets values that differ from the loaded scene and adds a body and a hinge, so anything that
    // leaks into the scene changes one of the checks below.
    const std::string text =
        "[sim]\nzoom=9\npan=3,3\nthrottle=0.2\n" + body0 + body1 + "[hinge]\nid_a=0\n";
    EXPECT_EQ(check(text), 1);
    // The checked file must come back byte for byte.
    EXPECT_EQ(read_file(dir / "t.scn"), text);
    EXPECT_EQ(ob.size(), 1u);
    EXPECT_EQ(ob[0].body, body);
    EXPECT_EQ(phys.body_count, bodies);
    EXPECT_EQ(zoom, 0.5);
    // The loaded text sets no throttle, so the default must still stand and not the 0.2 of the
    // checked file.
    EXPECT_EQ(throttle, throttle_default);
    EXPECT_EQ(pan.x, 0.0);
    // Loading id 0 left last_id at 1; id 1 in the checked text must not raise it.
    EXPECT_EQ(last_id, 1);
    EXPECT_TRUE(hinges.empty());
    EXPECT_EQ(planets.size(), 3u);
    // The body's pointer back to its world must still lead to phys, which a count of planets would
    // not show.
    EXPECT_EQ(planets[0].body->world, &phys);
}

// Every part of the scene record comes back, whatever the checked file sets: the records,
// the world, the view, the ids, the throttle and the turned view.
TEST_F(CheckTest, LeavesTheWholeSceneRecordAsItWas) {
    // Loads bodies, a hinge, a spring and a link, so each of these lists has something to lose.
    load(body0 + body1 +
         "[hinge]\nid_a=0\nid_b=1\n[spring]\nid_a=0\nid_b=1\nlen=1\nk=1\n[links]\n0,1\n");
    // The values from here to view_up differ from those in the checked text, so a setting carried
    // over would show.
    pan = {1, 2};
    trk = {3, 4};
    zoom = 0.25;
    trk_id = 1;
    throttle = 0.3;
    view_up = true;
    const int32_t ids = last_id;
    const pbody_rec body = ob[0].body;
    // The result is 1 because the two bodies have no pos line.
    EXPECT_EQ(check("[sim]\npan=9,9\nzoom=9\ntrack=0\nthrottle=0.9\nview=0\n" + body0 + body1 +
                    "[hinge]\nid_a=0\nid_b=1\n[links]\n0,1\n1,0\n"),
              1);
    EXPECT_EQ(pan.x, 1.0);
    EXPECT_EQ(pan.y, 2.0);
    EXPECT_EQ(trk.x, 3.0);
    EXPECT_EQ(trk.y, 4.0);
    EXPECT_EQ(zoom, 0.25);
    EXPECT_EQ(trk_id, 1);
    EXPECT_EQ(throttle, 0.3);
    EXPECT_TRUE(view_up);
    EXPECT_EQ(last_id, ids);
    EXPECT_EQ(ob.size(), 2u);
    EXPECT_EQ(ob[0].body, body);
    EXPECT_EQ(hinges.size(), 1u);
    EXPECT_EQ(springs.size(), 1u);
    // The checked text holds two links and the loaded scene one, so a list left behind by the
    // checker would have the wrong size.
    EXPECT_EQ(links.size(), 1u);
    EXPECT_EQ(planets.size(), 3u);
    EXPECT_EQ(body->world, &phys);
}

TEST_F(CheckTest, FindingsComeInLineOrder) {
    check("[hinge]\nid_a=5\n[body]\nfoo=1\nelement=id:5;type:3;rad:0;\n");
    const std::size_t a = report.find(":2:");
    const std::size_t b = report.find(":4:");
    const std::size_t c = report.find(":5:");
    ASSERT_NE(c, std::string::npos) << report;
    // A finding that is absent also fails here: npos is the largest value, so a missing first or
    // second position cannot be less than the one after it.
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
}

TEST_F(CheckTest, ShippedScenesAreClean) {
    // The build supplies the source folder as a macro, so the test does not depend on the
    // directory it is run from.
    const std::filesystem::path scn = std::filesystem::path{TESSALY_SOURCE_DIR} / "scn";
    if (!std::filesystem::exists(scn)) GTEST_SKIP() << "no scn folder";
    for (const auto& e : std::filesystem::directory_iterator(scn)) {
        // Passes over current.scn and files with another extension. Subfolders are not entered, as
        // the iterator is not recursive.
        if (e.path().extension() != ".scn" || e.path().filename() == "current.scn") continue;
        // A new stream for each scene, so a failure prints the findings of that scene alone.
        std::ostringstream out;
        EXPECT_EQ(check_scene_file(e.path().string(), out), 0) << out.str();
    }
}

} // namespace
