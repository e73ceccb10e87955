// The real window on a private Xvfb server that the test starts (skipped only when Xvfb,
// xdotool or ImageMagick is missing): real key and mouse events through xdotool, the presented
// picture against the headless render of the same events, the frame-rate title, Esc saving, held
// keys recorded as one press and one release, and headless replays of the window's recordings
// (driving, staging, springs) that reproduce its saved scene byte for byte. The test starts a
// private Xvfb of its own, so no other test's window can cover or steal events.
#include "app_test_util.h"
#include "tests/private_x_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <memory>
#include <thread>

namespace {

using namespace app_test;

// Output of a shell command (stdout), and its exit status.
std::string shell(const std::string& command, int* status = nullptr) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[512];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        const int st = ::pclose(p);
        if (status) *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }
    return out;
}

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The face of a button that is up, as "Running" shows it while the scene is paused.
constexpr std::uint32_t running_up_colour = 0x4F6183;

// The program started in the background on the given X display, its stderr in a file.
struct background_program {
    pid_t pid = -1;
    background_program(const std::vector<std::string>& args, const std::string& display,
                       const fs::path& log) {
        std::vector<std::string> argv_text = {program()};
        argv_text.insert(argv_text.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : argv_text) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid = ::fork();
        if (pid == 0) {
            std::FILE* f = std::freopen(log.c_str(), "w", stderr);
            (void)f;
            ::setenv("DISPLAY", display.c_str(), 1);
            // The GL driver keeps allocations until the process ends: leak checks of a
            // sanitizer build only hold for the headless runs.
            const char* asan = std::getenv("ASAN_OPTIONS");
            const std::string options =
                std::string(asan ? asan : "") + (asan ? ":" : "") + "detect_leaks=0";
            ::setenv("ASAN_OPTIONS", options.c_str(), 1);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
    }
    // Exit status once the program has ended within the time limit; -1 otherwise.
    int wait(int seconds) {
        for (int i = 0; i < seconds * 20; ++i) {
            int st = 0;
            if (::waitpid(pid, &st, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            }
            pause_ms(50);
        }
        return -1;
    }
    ~background_program() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

// The recording without its lines for key code 27 (Esc), and the frame of the last line.
std::string without_esc(const std::string& recording, int& last_frame) {
    std::string out;
    last_frame = 0;
    for (const std::string& l : lines_of(recording)) {
        if (l.empty() || l[0] == '#') continue;
        std::istringstream in(l);
        int frame = 0, code = 0, x = 0, y = 0, key = 0;
        in >> frame >> code >> x >> y >> key;
        last_frame = frame;
        if (key != 27) out += l + "\n";
    }
    return out;
}

class AppWindow : public ::testing::Test {
protected:
    void SetUp() override {
        int st = 0;
        shell("command -v Xvfb && command -v xdotool && command -v import", &st);
        if (st != 0) GTEST_SKIP() << "Xvfb, xdotool or ImageMagick's import is missing";
        x = std::make_unique<private_x_server>();
        ASSERT_FALSE(x->display.empty()) << "Xvfb did not start";
    }
    // A command line run on the private server.
    std::string on_x(const std::string& command) const {
        return "DISPLAY=" + x->display + " " + command;
    }
    // Waits until the program's window shows its frame-rate title (frames are being drawn);
    // the window's id, empty when it does not show. The time limits in these tests only stop
    // a hung test: a loaded machine is slow.
    std::string shown_window() const {
        const std::string win = shell(on_x("timeout 60 xdotool search --sync --onlyvisible --name "
                                           "'Vantix test \\(FPS=[0-9]+\\)' | head -n 1"));
        return win.substr(0, win.find('\n'));
    }
    bool window_shows() const { return !shown_window().empty(); }
    std::unique_ptr<private_x_server> x;
};

TEST_F(AppWindow, RealEventsGiveTheHeadlessPictureAndAReplayableRecording) {
    temp_base base;
    background_program prog({"--base", base.dir.string(), "--record", base.path("rec.txt")},
                            x->display, base.dir / "window.log");
    // The title with the frame rate shows that frames are being drawn.
    const std::string id = shown_window();
    ASSERT_FALSE(id.empty()) << read_file(base.dir / "window.log");
    const std::string title = shell(on_x("xdotool getwindowname " + id));
    EXPECT_EQ(title.rfind("Vantix test (FPS=", 0), 0u) << title;

    // Drive: hold d, zoom in with the arrow and the wheel, pan with the left button, press
    // ">>", then pause with space so the picture holds still.
    shell(on_x("xdotool mousemove 900 500 keydown d sleep 0.4 keyup d key Up click 4 "
               "mousedown 1 mousemove 950 520 mousemove 990 540 mouseup 1 "
               "mousemove " +
               std::to_string(button_x()) + " " + std::to_string(button_y(6, 1080)) +
               " click 1 mousemove 900 600 key space"));
    // Once the space release is recorded the scene stands still; shots until one shows a
    // paused frame ("Running" up), however long the next frame takes.
    for (int i = 0;
         i < 1200 && read_file(base.path("rec.txt")).find(" 3 0 0 32 ") == std::string::npos; ++i)
        pause_ms(50);
    for (int i = 0; i < 300; ++i) {
        shell(on_x("import -window root " + base.path("window.png")));
        const rgb_image shot = read_png(base.path("window.png"));
        if (shot.width == 1920 && shot.height == 1080 &&
            shot.at(14, 1080 - 175 + 3) == running_up_colour)
            break;
        pause_ms(100);
    }
    shell(on_x("xdotool key Escape"));
    EXPECT_EQ(prog.wait(60), 0) << read_file(base.dir / "window.log");
    ASSERT_TRUE(fs::exists(base.scn("current.scn")));
    const std::string window_scene = read_file(base.scn("current.scn"));

    // The same frames and events headless, stopped before Esc: the same picture.
    const std::string recording = read_file(base.path("rec.txt"));
    int esc_frame = 0;
    const std::string events = without_esc(recording, esc_frame);
    ASSERT_GT(esc_frame, 1) << recording;
    temp_base replay;
    const run_result r =
        run_headless(replay, esc_frame - 1, events, {"--screenshot", replay.path("headless.png")});
    ASSERT_EQ(r.status, 0) << r.err;
    const rgb_image shown = read_png(base.path("window.png"));
    const rgb_image drawn = read_png(replay.path("headless.png"));
    ASSERT_EQ(shown.width, 1920);
    ASSERT_EQ(shown.height, 1080);
    ASSERT_EQ(drawn.width, 1920);
    ASSERT_EQ(drawn.height, 1080);
    long differ = 0;
    for (int y = 0; y < 1080; ++y)
        for (int x = 0; x < 1920; ++x) differ += shown.at(x, y) != drawn.at(x, y);
    EXPECT_EQ(differ, 0);
    // Red stays red (">>" is down) and the top row is at the top (the inset's border).
    EXPECT_EQ(shown.at(14, 1080 - 150 + 3), 0xFF0000u);
    EXPECT_EQ(shown.at(0, 0), 0xFFFFFFu);
    EXPECT_EQ(shown.at(14, 1080 - 175 + 3), running_up_colour); // "Running" is up: paused

    // Replaying the whole recording, Esc included, twice: the window's saved scene exactly.
    for (int i = 0; i < 2; ++i) {
        temp_base again;
        const run_result a = run_headless(again, esc_frame + 1, recording);
        EXPECT_EQ(a.status, 0) << a.err;
        EXPECT_EQ(read_file(again.scn("current.scn")), window_scene) << "replay " << i + 1;
    }
}

} // namespace

namespace {

// Number of recorded events with the code and the key.
int recorded(const std::string& recording, int code, int key) {
    int n = 0;
    for (const std::string& l : lines_of(recording)) {
        if (l.empty() || l[0] == '#') continue;
        std::istringstream in(l);
        int frame = 0, c = 0, x = 0, y = 0, k = 0;
        in >> frame >> c >> x >> y >> k;
        n += c == code && k == key;
    }
    return n;
}

// Replays the whole recording, Esc included, headless on fresh copies of the scenes: the
// scene saved at Esc must be the window's, byte for byte.
void expect_replay_saves(const std::string& recording, const std::string& window_scene) {
    int esc_frame = 0;
    without_esc(recording, esc_frame);
    temp_base replay;
    const run_result r = run_headless(replay, esc_frame + 1, recording);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(replay.scn("current.scn")), window_scene);
}

TEST_F(AppWindow, HeldKeysRecordOnePressAndOneReleaseAndTheFlightReplaysExactly) {
    temp_base base;
    background_program prog({"--base", base.dir.string(), "--record", base.path("rec.txt")},
                            x->display, base.dir / "window.log");
    ASSERT_TRUE(window_shows()) << read_file(base.dir / "window.log");
    // Drive the rover: hold d for 2 s, tap a on the way (held long enough to auto-repeat),
    // let go, drop the crate with 1 (held, too), then Esc.
    shell(on_x("xdotool mousemove 900 500 keydown d sleep 1 keydown a sleep 0.8 keyup a "
               "sleep 1 keyup d sleep 0.2 keydown 1 sleep 1 keyup 1 sleep 0.5 key Escape"));
    EXPECT_EQ(prog.wait(60), 0) << read_file(base.dir / "window.log");
    const std::string recording = read_file(base.path("rec.txt"));
    for (const int k : {100, 97, 49}) {
        EXPECT_EQ(recorded(recording, 4, k), 1) << "presses of key " << k << "\n" << recording;
        EXPECT_EQ(recorded(recording, 3, k), 1) << "releases of key " << k << "\n" << recording;
    }
    ASSERT_TRUE(fs::exists(base.scn("current.scn")));
    const std::string window_scene = read_file(base.scn("current.scn"));
    // The crate is gone, and a headless replay of the recording saves the same bytes.
    EXPECT_LT(count_lines(window_scene, "element="),
              count_lines(read_file(base.scn("default.scn")), "element="));
    expect_replay_saves(recording, window_scene);
}

TEST_F(AppWindow, AStagingAndSpringsFlightReplaysToTheSameSave) {
    temp_base base;
    background_program prog({"--base", base.dir.string(), "--record", base.path("rec.txt")},
                            x->display, base.dir / "window.log");
    ASSERT_TRUE(window_shows()) << read_file(base.dir / "window.log");
    const std::string at_b = std::to_string(button_x()) + " " + std::to_string(button_y(4, 1080));
    const std::string at_d = std::to_string(button_x()) + " " + std::to_string(button_y(2, 1080));
    // Preset B: drop the boosters with tab. Preset D: springs off for a second, on again, and
    // Esc while the legs are still easing out.
    shell(on_x("xdotool mousemove " + at_b + " click 1 sleep 0.5 key Tab sleep 1 mousemove " +
               at_d + " click 1 sleep 0.5 key equal sleep 1 key equal sleep 0.7 key Escape"));
    EXPECT_EQ(prog.wait(60), 0) << read_file(base.dir / "window.log");
    const std::string recording = read_file(base.path("rec.txt"));
    EXPECT_EQ(recorded(recording, 3, 9), 1) << recording;
    EXPECT_EQ(recorded(recording, 3, 61), 2) << recording;
    ASSERT_TRUE(fs::exists(base.scn("current.scn")));
    const std::string window_scene = read_file(base.scn("current.scn"));
    EXPECT_NE(window_scene.find("damp="), std::string::npos); // the lander was saved
    expect_replay_saves(recording, window_scene);
}

TEST_F(AppWindow, ButtonsFollowTheBottomEdgeWhenTheWindowGrows) {
    temp_base base;
    background_program prog(
        {"--base", base.dir.string(), "--size", "800x600", "--record", base.path("rec.txt")},
        x->display, base.dir / "window.log");
    const std::string id = shown_window();
    ASSERT_FALSE(id.empty()) << read_file(base.dir / "window.log");
    shell(on_x("xdotool windowsize " + id + " 1920 1080"));
    // "Exit" is now 25 pixels above the new bottom edge, far below the old one. Click until
    // a frame after the reshape has moved it there (a click on empty screen does nothing).
    int status = -1;
    for (int i = 0; i < 60 && status == -1; ++i) {
        shell(on_x("xdotool mousemove " + std::to_string(button_x()) + " " +
                   std::to_string(button_y(1, 1080)) + " click 1"));
        status = prog.wait(1);
    }
    EXPECT_EQ(status, 0) << read_file(base.dir / "window.log");
    ASSERT_TRUE(fs::exists(base.scn("current.scn")));
    // The recording holds the size and the reshape: replayed headless at that size it ends
    // with the same click on "Exit" and the same saved scene.
    const std::string recording = read_file(base.path("rec.txt"));
    EXPECT_NE(recording.find("# size 800x600\n"), std::string::npos) << recording;
    EXPECT_NE(recording.find(" 100 1920 1080 0 0x0000\n"), std::string::npos) << recording;
    int last_frame = 0;
    without_esc(recording, last_frame);
    temp_base replay;
    const run_result r = run_headless(replay, last_frame + 1, recording);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(replay.scn("current.scn")), read_file(base.scn("current.scn")));
}

} // namespace

namespace {

TEST_F(AppWindow, AWindowManagerCloseRequestSavesLikeEsc) {
#ifndef APP_X_CLOSE
    GTEST_SKIP() << "the close-request helper is not built";
#else
    temp_base base;
    background_program prog({"--base", base.dir.string()}, x->display, base.dir / "window.log");
    const std::string id = shown_window();
    ASSERT_FALSE(id.empty()) << read_file(base.dir / "window.log");
    shell(on_x(std::string(APP_X_CLOSE) + " " + id));
    EXPECT_EQ(prog.wait(60), 0) << read_file(base.dir / "window.log");
    EXPECT_TRUE(fs::exists(base.scn("current.scn")));
    EXPECT_EQ(read_file(base.dir / "window.log"), "");
#endif
}

} // namespace
