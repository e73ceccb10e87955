// The real window host on Mesa under a private Xvfb server (so no other test's window or
// pointer gets in the way): presented colours and orientation read back from OpenGL and
// from a screenshot, real key and mouse events through xdotool (a held key without its
// auto-repeat), the frame-rate title, a close request and Esc. The server picks its own
// display number; the tests are skipped only when the X tools are missing.
#include "display/sdi_rec.h"
#include "tests/private_x_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

bool have_tool(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Output of a shell command (stdout only), without trailing line breaks.
std::string capture(const std::string& cmd) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

std::string read_file(const std::string& path) {
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

bool exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

// An Xvfb server of its own for one test, stopped when the test ends.
class private_x_fixture : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"Xvfb", "xdotool", "import", "convert"})
            if (!have_tool(tool)) GTEST_SKIP() << tool << " is not installed";
        server = std::make_unique<private_x_server>("320x240x24", true);
        display = server->display;
        ASSERT_FALSE(display.empty()) << "could not start Xvfb";
        dir = std::string(TESSALY_BINARY_DIR) + "/display_window_test_" + std::to_string(getpid());
        std::system(("mkdir -p " + dir).c_str());
    }
    void TearDown() override {
        server.reset();
        if (!dir.empty()) std::system(("rm -rf " + dir).c_str());
    }
    std::string env() const { return "DISPLAY=" + display + " "; }
    // The OpenGL driver keeps allocations past exit that a leak checker would report. The
    // time limits here and below only stop a hung test: a loaded machine is slow.
    std::string probe(const std::string& args) const {
        return env() +
               "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" timeout 120 " +
               DISPLAY_GL_PROBE + " " + args;
    }

    // Starts the waiting probe in the background; the id of its window once it shows (empty
    // when it does not).
    std::string start_waiting_probe() const {
        std::system(("(" + probe("64 48 wait") + " >" + dir + "/probe.out 2>&1; echo $? >" + dir +
                     "/probe.rc) &")
                        .c_str());
        return capture(env() + "timeout 60 xdotool search --sync --onlyvisible --name "
                               "'Vantix test' | head -n 1");
    }
    // Waits (up to 60 s) for the probe to end; its output.
    std::string probe_log() const {
        for (int i = 0; i < 600 && !exists(dir + "/probe.rc"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return read_file(dir + "/probe.out");
    }
    // The probe's exit status (after probe_log).
    int probe_status() const { return std::atoi(read_file(dir + "/probe.rc").c_str()); }

    std::unique_ptr<private_x_server> server;
    std::string display;
    std::string dir;
};

struct rgb {
    int r{}, g{}, b{};
    bool operator==(const rgb&) const = default;
};
void PrintTo(const rgb& c, std::ostream* os) {
    *os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// The "PIXELS label r g b" line of the probe's output.
rgb probe_pixel(const std::string& out, const std::string& label) {
    std::istringstream in(out);
    std::string word, name;
    while (in >> word) {
        if (word != "PIXELS") continue;
        rgb c{};
        in >> name >> c.r >> c.g >> c.b;
        if (name == label) return c;
    }
    return rgb{-1, -1, -1};
}

// One pixel of a screenshot, through ImageMagick.
rgb shot_pixel(const std::string& png, int x, int y) {
    const std::string s = capture(
        "convert " + png + " -format '%[fx:int(255*p{" + std::to_string(x) + "," +
        std::to_string(y) + "}.r)] %[fx:int(255*p{" + std::to_string(x) + "," + std::to_string(y) +
        "}.g)] %[fx:int(255*p{" + std::to_string(x) + "," + std::to_string(y) + "}.b)]' info:");
    rgb c{-1, -1, -1};
    std::istringstream(s) >> c.r >> c.g >> c.b;
    return c;
}

TEST_F(private_x_fixture, direct_program_shows_colours_unswapped_and_the_first_row_on_top) {
    const std::string out = capture(probe("64 48 check"));
    EXPECT_EQ(probe_pixel(out, "top_left"), (rgb{0, 250, 0})) << out;
    EXPECT_EQ(probe_pixel(out, "top_right"), (rgb{200, 10, 30})) << out;
    EXPECT_EQ(probe_pixel(out, "bottom_right"), (rgb{20, 40, 220})) << out;
}

TEST_F(private_x_fixture, palette_program_shows_the_palette_colours) {
    const std::string out = capture(probe("64 48 check8"));
    const crgb p200 = defpal[200];
    EXPECT_EQ(probe_pixel(out, "top_left"), (rgb{0, 0, 0})) << out;
    EXPECT_EQ(probe_pixel(out, "top_right"), (rgb{p200[2], p200[1], p200[0]})) << out;
    EXPECT_EQ(probe_pixel(out, "bottom_right"), (rgb{255, 255, 255})) << out;
}

// Events of the probe's output, as "code key shift" lines.
std::vector<std::string> event_lines(const std::string& out) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("EV ", 0) != 0) continue;
        std::istringstream f(line.substr(3));
        std::string frame, code, x, y, key, shift;
        f >> frame >> code >> x >> y >> key >> shift;
        lines.push_back(code + " " + key + " " + shift);
    }
    return lines;
}

bool contains(const std::vector<std::string>& v, const std::string& s) {
    for (const auto& e : v)
        if (e == s) return true;
    return false;
}

TEST_F(private_x_fixture, real_window_events_title_screenshot_and_close_request) {
    const std::string out = dir + "/probe.out";
    const std::string rc = dir + "/probe.rc";
    std::system(("(" + probe("64 48 wait") + " >" + out + " 2>&1; echo $? >" + rc + ") &").c_str());
    // A title with a non-zero frame rate means frames are being drawn.
    const std::string wid = capture(env() + "timeout 60 xdotool search --sync --onlyvisible "
                                            "--name 'Vantix test \\(FPS=[1-9]' | head -n 1");
    ASSERT_FALSE(wid.empty()) << read_file(out);
    const std::string title = capture(env() + "xdotool getwindowname " + wid);
    EXPECT_EQ(title.rfind("Vantix test (FPS=", 0), 0u) << title;

    const std::string png = dir + "/shot.png";
    ASSERT_EQ(std::system((env() + "import -window root " + png).c_str()), 0);
    EXPECT_EQ(shot_pixel(png, 0, 0), (rgb{0, 250, 0}));   // left column, top row
    EXPECT_EQ(shot_pixel(png, 1, 0), (rgb{200, 10, 30})); // top half red, not blue
    EXPECT_EQ(shot_pixel(png, 63, 23), (rgb{200, 10, 30}));
    EXPECT_EQ(shot_pixel(png, 63, 24), (rgb{20, 40, 220})); // bottom half blue
    EXPECT_EQ(shot_pixel(png, 1, 47), (rgb{20, 40, 220}));

    // A resize reallocates the buffer; the next frames fill and show the new size (shots
    // until the new bottom-right corner is drawn: the next frame may take a while).
    ASSERT_EQ(std::system((env() + "xdotool windowsize " + wid + " 80 60").c_str()), 0);
    const std::string png2 = dir + "/shot2.png";
    for (int i = 0; i < 300; ++i) {
        ASSERT_EQ(std::system((env() + "import -window root " + png2).c_str()), 0);
        if (shot_pixel(png2, 79, 59) == (rgb{20, 40, 220})) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(shot_pixel(png2, 79, 0), (rgb{200, 10, 30}));
    EXPECT_EQ(shot_pixel(png2, 79, 29), (rgb{200, 10, 30}));
    EXPECT_EQ(shot_pixel(png2, 79, 30), (rgb{20, 40, 220}));
    EXPECT_EQ(shot_pixel(png2, 79, 59), (rgb{20, 40, 220}));
    EXPECT_EQ(shot_pixel(png2, 0, 59), (rgb{0, 250, 0}));

    // Keyboard focus follows the pointer.
    const std::string x = env() + "xdotool ";
    ASSERT_EQ(std::system((x + "mousemove 10 10 sleep 0.2 key shift+a key Up click 4 "
                               "mousedown 1 mousemove 20 30 mouseup 1 sleep 0.3")
                              .c_str()),
              0);
    ASSERT_EQ(std::system((env() + DISPLAY_X_CLOSE + " " + wid).c_str()), 0);
    for (int i = 0; i < 600 && !exists(rc); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::string log = read_file(out);
    EXPECT_EQ(std::atoi(read_file(rc).c_str()), 3) << log; // the probe's exit on event 1
    const auto ev = event_lines(log);
    EXPECT_TRUE(contains(ev, "4 65 0x0003")) << log;  // Shift+a: 'A' with both shift flags
    EXPECT_TRUE(contains(ev, "4 229 0x0000")) << log; // Up pressed
    EXPECT_TRUE(contains(ev, "3 229 0x0000")) << log; // and released
    EXPECT_TRUE(contains(ev, "7 0 0x2000")) << log;   // wheel up
    EXPECT_TRUE(contains(ev, "5 0 0x0200")) << log;   // dragging with the left button
    EXPECT_TRUE(contains(ev, "6 0 0x0000")) << log;
    int closes = 0;
    for (const auto& e : ev) closes += e.rfind("1 ", 0) == 0 ? 1 : 0;
    EXPECT_EQ(closes, 1) << log; // not again while the process exits
}

TEST_F(private_x_fixture, esc_release_ends_the_probe_without_a_close_event) {
    const std::string wid = start_waiting_probe();
    ASSERT_FALSE(wid.empty()) << probe_log();
    ASSERT_EQ(std::system((env() + "xdotool mousemove 10 10 sleep 0.2 key Escape").c_str()), 0);
    const std::string log = probe_log();
    EXPECT_EQ(probe_status(), 0) << log;
    const auto ev = event_lines(log);
    EXPECT_TRUE(contains(ev, "3 27 0x0000")) << log;
    for (const auto& e : ev) EXPECT_NE(e.rfind("1 ", 0), 0u) << log;
}

TEST_F(private_x_fixture, a_held_key_is_one_press_and_one_release) {
    const std::string wid = start_waiting_probe();
    ASSERT_FALSE(wid.empty()) << probe_log();
    // All well past the window system's auto-repeat delay: a character key, a special key,
    // and a shifted key whose Shift is let go first (its repeats turn from 'A' into 'a').
    ASSERT_EQ(std::system((env() + "xdotool mousemove 10 10 sleep 0.2 keydown d sleep 2 keyup d "
                                   "keydown Up sleep 1.5 keyup Up keydown shift keydown a sleep 1 "
                                   "keyup shift sleep 1 keyup a sleep 0.2 key Escape")
                              .c_str()),
              0);
    const std::string log = probe_log();
    const auto ev = event_lines(log);
    const struct {
        const char* event;
        int count;
    } rows[] = {{"4 100 0x0000", 1}, {"3 100 0x0000", 1}, {"4 229 0x0000", 1},
                {"3 229 0x0000", 1}, {"4 65 0x0003", 1},  {"4 97 0x0000", 0},
                {"3 97 0x0000", 1},  {"3 65 0x0003", 0},  {"4 240 0x0000", 1}};
    for (const auto& r : rows) {
        int n = 0;
        for (const auto& line : ev) n += line == r.event;
        EXPECT_EQ(n, r.count) << r.event << "\n" << log;
    }
}

TEST(window_host_process, no_display_gives_a_clear_message_and_status_1) {
    const std::string out = capture(std::string("env -u DISPLAY ") + DISPLAY_GL_PROBE +
                                    " 64 48 check 2>&1; echo rc=$?");
    EXPECT_NE(out.find("DISPLAY is not set"), std::string::npos) << out;
    EXPECT_NE(out.find("rc=1"), std::string::npos) << out;
    EXPECT_EQ(out.find("freeglut"), std::string::npos) << out;
}

} // namespace
