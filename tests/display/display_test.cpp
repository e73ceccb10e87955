// Display host without a window: timer slots, input translation with its flags, frame
// timing and the title, reshape, palette conversion, and the headless host's frame loop
// with injected events.
#include "display/dogl.h"
#include "display/gl_api.h"
#include "display/sdi_eng_gl.h"
#include "display/sdi_eng_headless.h"
#include "display/sdisdl.h"
#include "display/tim.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// A clock the tests move by hand, microseconds.
std::int64_t fake_now = 0;
// Stands in for tim_monotonic_us through the tim_clock pointer. Time stands still between calls
// unless a test changes fake_now, which makes exact comparisons possible.
std::int64_t fake_clock() { return fake_now; }

struct event_rec {
    std::int32_t code{}, x{}, y{};
    std::uint16_t key{};
    tshiftstate shift{};
    std::int32_t frame{}; // sdi_frames_done + 1 when it arrived
};
// Filled by record_event and shared by the window and headless tests, so both fixtures empty it in
// SetUp.
std::vector<event_rec> events;
void record_event(std::int32_t code, std::int32_t x, std::int32_t y, std::uint16_t key,
                  tshiftstate shift) {
    // During a frame's input sdi_frames_done still counts the finished frames, so adding 1 gives
    // the one-based number of the frame about to run.
    events.push_back({code, x, y, key, shift, sdi_frames_done + 1});
}

int modifiers = 0;
int fake_modifiers() { return modifiers; }

// Puts back the GL and GLUT entry points, the window in use and the resize hooks when a test
// that fakes them ends, however it ends (a failed ASSERT returns early): no fake leaks into
// later tests.
struct fake_host_scope {
    // The saved copies are taken by these initializers when the object is built, so a test must
    // declare the scope before it assigns its first fake. Declared later, it would save the fake
    // and put that back.
    gl_api_rec saved_gla = gla;
    glwin_rec* saved_glw = glw;
    decltype(dogl_on_resize) saved_dogl_on_resize = dogl_on_resize;
    decltype(sdi_on_resize) saved_sdi_on_resize = sdi_on_resize;
    fake_host_scope() = default;
    // A copy would write the saved state back a second time when it is destroyed.
    fake_host_scope(const fake_host_scope&) = delete;
    fake_host_scope& operator=(const fake_host_scope&) = delete;
    ~fake_host_scope() {
        gla = saved_gla;
        glw = saved_glw;
        dogl_on_resize = saved_dogl_on_resize;
        sdi_on_resize = saved_sdi_on_resize;
    }
};

// A window record wired to the recorder, with GLUT absent.
class input_fixture : public ::testing::Test {
protected:
    void SetUp() override {
        events.clear();
        modifiers = 0;
        // The flags persist between events, so a button left pressed by an earlier test would
        // otherwise show up in the first event here.
        dogl_shift = 0;
        win = glwin_rec{};
        win.event_handler = record_event;
        glw = &win;
        saved_modifiers = dogl_get_modifiers;
        dogl_get_modifiers = fake_modifiers;
    }
    void TearDown() override {
        // win is a member of the fixture and goes away with it, so the global pointer must not
        // outlive the test.
        glw = nullptr;
        dogl_get_modifiers = saved_modifiers;
    }
    dogl_modifiers_proc saved_modifiers{};
    glwin_rec win{};
};

// tim_reset makes all 100 slots available again. They are given out from 100 down to 1; after that
// getdt keeps returning 0, which means that none is left.
TEST(tim_slots, slots_are_handed_out_from_the_top_and_run_out_to_zero) {
    tim_reset();
    EXPECT_EQ(getdt(), 100);
    EXPECT_EQ(getdt(), 99);
    for (int i = 98; i >= 1; --i) EXPECT_EQ(getdt(), i);
    EXPECT_EQ(getdt(), 0);
    EXPECT_EQ(getdt(), 0);
    tim_reset();
    EXPECT_EQ(getdt(), 100);
    tim_reset();
}

TEST(tim_slots, readings_are_microseconds_since_start_on_the_set_clock) {
    tim_clock = fake_clock;
    fake_now = 5000000;
    // The reset comes after the clock is switched, so that timing starts from the fake time and
    // not from a reading of the real clock. The same order is used when the real clock is put
    // back.
    tim_reset();
    const std::int32_t s = getdt();
    stdt(s);
    fake_now += 1234000;
    EXPECT_EQ(rtdt(s), 1234000);
    // Slot 0 was not started with stdt here. It gives the same reading because the clock stood
    // still between tim_reset and stdt.
    EXPECT_EQ(rtdt(0), 1234000);
    tim_clock = tim_monotonic_us;
    tim_reset();
    // The real clock has whole milliseconds and never runs backwards.
    const std::int64_t a = tim_monotonic_us();
    const std::int64_t b = tim_monotonic_us();
    EXPECT_EQ(a % 1000, 0);
    EXPECT_GE(b, a);
}

// Code 4 is a key press and code 3 a release. The modifiers are asked for again at each key event,
// so the release after Shift was let go has empty flags, although no event told of the Shift key
// itself.
TEST_F(input_fixture, shifted_key_press_carries_the_character_and_both_shift_flags) {
    modifiers = dogl_mod_shift;
    keyinp('A', 300, 200);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].code, 4);
    EXPECT_EQ(events[0].key, 'A');
    EXPECT_EQ(events[0].shift, 0x0003);
    EXPECT_EQ(events[0].x, 0); // the pointer position of key events is not forwarded
    EXPECT_EQ(events[0].y, 0);
    modifiers = 0;
    keyupinp('a', 300, 200);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].code, 3);
    EXPECT_EQ(events[1].key, 'a');
    EXPECT_EQ(events[1].shift, 0);
}

// The offset moves GLUT's special key numbers above the 7-bit characters, so both kinds fit in one
// key field: GLUT_KEY_F1 is 1 and becomes 129, GLUT_KEY_LEFT is 100 and becomes 228. Press and
// release must carry the same code.
TEST_F(input_fixture, special_keys_are_offset_by_128) {
    struct row {
        int glut;
        std::uint16_t code;
    };
    const row rows[] = {{GLUT_KEY_F1, 129},      {GLUT_KEY_F12, 140},       {GLUT_KEY_LEFT, 228},
                        {GLUT_KEY_UP, 229},      {GLUT_KEY_RIGHT, 230},     {GLUT_KEY_DOWN, 231},
                        {GLUT_KEY_PAGE_UP, 232}, {GLUT_KEY_PAGE_DOWN, 233}, {GLUT_KEY_HOME, 234},
                        {GLUT_KEY_END, 235},     {GLUT_KEY_INSERT, 236}};
    for (const row& r : rows) {
        events.clear();
        keysinp(r.glut, 10, 10);
        keyupsinp(r.glut, 10, 10);
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[0].code, 4);
        EXPECT_EQ(events[0].key, r.code);
        EXPECT_EQ(events[1].code, 3);
        EXPECT_EQ(events[1].key, r.code);
    }
}

// The rows run one after another on the same state, so they also check that old modifier flags are
// dropped: the Ctrl row must not still hold the Shift flags of the row before.
TEST_F(input_fixture, modifier_flags) {
    struct row {
        int mods;
        tshiftstate flags;
    };
    const row rows[] = {
        {0, 0},
        {dogl_mod_shift, ssShift | sslShift},
        {dogl_mod_ctrl, ssCtrl},
        {dogl_mod_alt, ssAlt},
        {dogl_mod_shift | dogl_mod_ctrl | dogl_mod_alt, ssShift | sslShift | ssCtrl | ssAlt}};
    for (const row& r : rows) {
        events.clear();
        modifiers = r.mods;
        keyinp('x', 0, 0);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].shift, r.flags) << r.mods;
    }
}

// GLUT reports the wheel as buttons 3 (up) and 4 (down), with state 0 for press and 1 for release.
// The flag must be gone on the release, or later motion events would repeat it.
TEST_F(input_fixture, wheel_notch_is_a_press_with_its_flag_then_a_release_without) {
    msdown(3, 0, 40, 50);
    msdown(3, 1, 40, 50);
    msdown(4, 0, 41, 51);
    msdown(4, 1, 41, 51);
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].code, 7);
    EXPECT_EQ(events[0].shift, ssup);
    EXPECT_EQ(events[0].x, 40);
    EXPECT_EQ(events[0].y, 50);
    EXPECT_EQ(events[1].code, 6);
    EXPECT_EQ(events[1].shift, 0);
    EXPECT_EQ(events[2].code, 7);
    EXPECT_EQ(events[2].shift, ssdown);
    EXPECT_EQ(events[3].code, 6);
    EXPECT_EQ(events[3].shift, 0);
}

// Code 7 is a button press and code 6 a release. A press adds its flag before the event is sent
// and a release removes it before, so the release no longer shows its own button. It carries its
// own position, here 7, 8.
TEST_F(input_fixture, buttons_set_their_flags_while_held) {
    const struct {
        int button;
        tshiftstate flag;
    } rows[] = {{0, ssLeft}, {1, ssMiddle}, {2, ssRight}};
    for (const auto& r : rows) {
        events.clear();
        msdown(r.button, 0, 5, 6);
        msdown(r.button, 1, 7, 8);
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[0].code, 7);
        EXPECT_EQ(events[0].shift, r.flag);
        EXPECT_EQ(events[1].code, 6);
        EXPECT_EQ(events[1].shift, 0);
        EXPECT_EQ(events[1].x, 7);
    }
    // Two buttons held together add up; the second press must not replace the flag of the first.
    msdown(0, 0, 1, 1);
    msdown(2, 0, 1, 1);
    EXPECT_EQ(events.back().shift, ssLeft | ssRight);
}

// Motion has code 5 and sends the stored flags as they are. A modifier pressed during a drag is
// therefore seen after the next key or button event: Ctrl is missing at 21, 31 and present at 22,
// 32, once keyinp has refreshed the flags.
TEST_F(input_fixture, motion_reuses_the_flags_of_the_last_key_or_button_event) {
    msmove(3, 4);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].code, 5);
    EXPECT_EQ(events[0].shift, 0); // initially empty
    EXPECT_EQ(events[0].key, 0);
    msdown(0, 0, 10, 10);
    msmove(20, 30);
    EXPECT_EQ(events.back().code, 5);
    EXPECT_EQ(events.back().x, 20);
    EXPECT_EQ(events.back().y, 30);
    EXPECT_EQ(events.back().shift, ssLeft);
    modifiers = dogl_mod_ctrl; // not looked at by motion events
    msmove(21, 31);
    EXPECT_EQ(events.back().shift, ssLeft);
    keyinp('c', 0, 0);
    msmove(22, 32);
    // The key event renews the modifier part and leaves the button part alone, so the held left
    // button is still there.
    EXPECT_EQ(events.back().shift, ssLeft | ssCtrl);
}

TEST_F(input_fixture, no_event_handler_means_no_event) {
    win.event_handler = nullptr;
    keyinp('a', 0, 0);
    msdown(0, 0, 1, 1);
    msmove(1, 1);
    EXPECT_TRUE(events.empty());
}

// Runs frames at the given clock readings (microseconds since the loop started).
std::vector<frame_times_rec> run_frames(glwin_rec& w, const std::vector<std::int64_t>& times) {
    // The clock must be replaced before the slot is started, because the first dt is measured from
    // that start. The real clock is put back before returning, so callers need no clean-up.
    tim_clock = fake_clock;
    fake_now = 777000; // any origin
    tim_reset();
    const std::int32_t slot = getdt();
    stdt(slot);
    const std::int64_t origin = fake_now;
    std::vector<frame_times_rec> out;
    for (std::int64_t t : times) {
        // The times count from the loop start and not from the previous frame, so they must be
        // given in rising order.
        fake_now = origin + t;
        out.push_back(dogl_frame_times(w, slot));
    }
    tim_clock = tim_monotonic_us;
    tim_reset();
    return out;
}

// The readings are 37, 57 and 100 ms, so the steps are 37 - 0, 57 - 37 and 100 - 57 ms, given in
// seconds.
TEST(frame_timing, first_dt_is_the_time_since_the_loop_started_then_frame_to_frame) {
    glwin_rec w{};
    const auto ft = run_frames(w, {37000, 57000, 100000});
    EXPECT_DOUBLE_EQ(ft[0].dt, 0.037);
    EXPECT_DOUBLE_EQ(ft[1].dt, 0.020);
    EXPECT_DOUBLE_EQ(ft[2].dt, 0.043);
}

// At the listed times t is (rounded seconds - 1) / 1000, and not below 0. 1.48 s rounds to 1 and
// gives 0; 1.52 s rounds to 2 and gives 0.001. The rows lie 20 ms to either side of the half
// seconds, so the rounding of an exact half is not pinned down.
TEST(frame_timing, t_settles_one_second_below_the_rounded_elapsed_time) {
    std::vector<std::int64_t> times;
    for (std::int64_t us = 20000; us <= 4000000; us += 20000) times.push_back(us);
    times.insert(times.end(), {4020000});
    glwin_rec w{};
    const auto ft = run_frames(w, times);
    // Looks up the frame drawn at exactly that time. A time that is not a multiple of 20000 finds
    // no frame and gives -1, which matches no row, so a wrong row fails.
    auto t_at = [&](std::int64_t us) {
        for (std::size_t i = 0; i < times.size(); ++i)
            if (times[i] == us) return ft[i].t;
        return -1.0;
    };
    struct row {
        std::int64_t us;
        double t;
    };
    const row rows[] = {{20000, 0.0},     {1000000, 0.0},   {1480000, 0.0},
                        {1520000, 0.001}, {2480000, 0.001}, {2520000, 0.002},
                        {3480000, 0.002}, {3520000, 0.003}, {4000000, 0.003}};
    for (const row& r : rows) EXPECT_DOUBLE_EQ(t_at(r.us), r.t) << r.us;
}

// The 49th frame comes at 980 ms, still inside the interval. The one at 1001 ms passes the full
// second: it is counted as the 50th, fps takes the count and frame_count starts again at 0.
TEST(frame_timing, a_second_of_fifty_frames_shows_fps_50_in_the_title) {
    // 49 frames inside the first second, the 50th just after it closes the interval.
    std::vector<std::int64_t> times;
    for (int k = 1; k <= 49; ++k) times.push_back(k * 20000);
    times.push_back(1001000);
    glwin_rec w{};
    w.title = "Vantix test";
    run_frames(w, times);
    EXPECT_EQ(w.fps, 50);
    EXPECT_EQ(w.frame_count, 0);
    EXPECT_EQ(dogl_fps_title(w), "Vantix test (FPS=50)");
}

// Timer registrations and titles seen by the fake GLUT entry points.
std::vector<std::pair<unsigned, int>> timer_calls;
std::vector<std::string> titles;
int redisplays = 0;
// Records the registration without running the callback, so the test decides when a tick happens.
void fake_timer(unsigned ms, void (*)(int), int value) { timer_calls.push_back({ms, value}); }
void fake_title(const char* t) { titles.push_back(t); }
void fake_redisplay() { ++redisplays; }

TEST(frame_pacing, timer_redisplays_every_20_ms_and_sets_the_title_every_50th_tick) {
    timer_calls.clear();
    titles.clear();
    redisplays = 0;
    // Declared ahead of the assignments below, so that it holds the real entry points.
    const fake_host_scope scope;
    gla.glutTimerFunc = fake_timer;
    gla.glutSetWindowTitle = fake_title;
    gla.glutPostRedisplay = fake_redisplay;
    glwin_rec w{};
    w.title = "Vantix test";
    w.fps = 49;
    glw = &w;
    int value = 0;
    std::vector<int> title_ticks;
    for (int tick = 1; tick <= 151; ++tick) {
        const std::size_t before = titles.size();
        // Calling ontimer by hand with the value it registered last plays the part of the GLUT
        // main loop. The tick count travels in that value, which starts at 0; this is why the
        // first title comes on tick 51 and the next ones 50 ticks later.
        ontimer(value);
        if (titles.size() != before) title_ticks.push_back(tick);
        ASSERT_EQ(timer_calls.back().first, 20u);
        value = timer_calls.back().second;
    }
    EXPECT_EQ(redisplays, 151);
    EXPECT_EQ(title_ticks, (std::vector<int>{51, 101, 151}));
    ASSERT_FALSE(titles.empty());
    EXPECT_EQ(titles[0], "Vantix test (FPS=49)");
}

std::vector<std::pair<std::int32_t, std::int32_t>> resize_calls;
void record_resize(std::int32_t w, std::int32_t h) { resize_calls.push_back({w, h}); }

// Follows the whole chain: resoglwin sets the window size and calls dogl_on_resize, which is
// sdi_resize here; that replaces the screen buffer and calls sdi_on_resize with the new size.
TEST(reshape, reshape_reallocates_a_cleared_buffer_at_the_new_size) {
    resize_calls.clear();
    scrbitbin = 4;
    sdi_alloc_screen(64, 48);
    // Fills the old buffer with a nonzero byte, so that contents carried over to the new one would
    // be noticed by the count below.
    std::fill(sdiscr, sdiscr + 64 * 48 * 4, std::uint8_t{0xAB});
    const fake_host_scope scope;
    glwin_rec w{};
    glw = &w;
    dogl_on_resize = sdi_resize;
    sdi_on_resize = record_resize;
    resoglwin(800, 600);
    EXPECT_EQ(scrx, 800);
    EXPECT_EQ(scry, 600);
    EXPECT_EQ(w.width, 800);
    EXPECT_EQ(w.height, 600);
    EXPECT_EQ(xres, 800);
    EXPECT_EQ(yres, 600);
    EXPECT_EQ(sdiscrp.width, 800);
    EXPECT_EQ(sdiscrp.height, 600);
    EXPECT_TRUE(sdiscrp.loaded);
    EXPECT_EQ(sdiscrp.pixels, sdiscr);
    // Counting first gives one failure message instead of up to 1920000, one for each byte.
    std::size_t nonzero = 0;
    for (std::size_t i = 0; i < std::size_t{800} * 600 * 4; ++i) nonzero += sdiscr[i] != 0;
    EXPECT_EQ(nonzero, 0u);
    // With 4 bytes per pixel there is no separate upload buffer; the palette test below shows the
    // other case.
    EXPECT_EQ(sdiscr_real, nullptr);
    ASSERT_EQ(resize_calls.size(), 1u);
    EXPECT_EQ(resize_calls[0], std::make_pair(800, 600));
    // A height of 0: the window keeps 1, the screen takes 0.
    resoglwin(300, 0);
    EXPECT_EQ(w.height, 1);
    EXPECT_EQ(yres, 1);
    EXPECT_EQ(scry, 0);
    EXPECT_EQ(sdiscrp.height, 0);
    sdi_free_screen();
}

TEST(reshape, palette_mode_also_reallocates_the_upload_buffer) {
    // One byte per pixel means palette indices, which have to be widened for the texture. That
    // needs a second buffer, sdiscr_real.
    scrbitbin = 1;
    sdi_resize(10, 4);
    EXPECT_NE(sdiscr_real, nullptr);
    EXPECT_EQ(sdiscrp.width, 10);
    sdi_free_screen();
    // scrbitbin is global, so the 4-byte mode is put back for the tests that follow.
    scrbitbin = 4;
}

TEST(presentation, xlat_palgl_spreads_index_bytes_into_first_texel_bytes) {
    // xlat_palgl takes the pixel count from these globals and not from its arguments: 3 * 2 = 6
    // index bytes are read and 6 * 4 = 24 bytes of texels are spanned.
    scrx = 3;
    scry = 2;
    const std::uint8_t src[6] = {1, 2, 3, 4, 5, 255};
    std::uint8_t dst[24];
    // The filler shows that the other three bytes of a texel are left as they were. The palette
    // shader reads just the first one, through the red channel.
    std::fill(std::begin(dst), std::end(dst), std::uint8_t{0xEE});
    xlat_palgl(dst, src);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(dst[i * 4], src[i]);
        EXPECT_EQ(dst[i * 4 + 1], 0xEE);
        EXPECT_EQ(dst[i * 4 + 2], 0xEE);
        EXPECT_EQ(dst[i * 4 + 3], 0xEE);
    }
    xlat_palgl(nullptr, src); // empty pointers do nothing
    xlat_palgl(dst, nullptr);
}

// thepal stores blue first, so the third byte, 30, becomes component 0 of the float entry as 30 /
// 255. Alpha is set to 1, as crgb has none.
TEST(presentation, set_pal_takes_red_from_the_third_byte) {
    const crgb saved = thepal[5];
    thepal[5] = crgb{10, 20, 30};
    set_pal();
    EXPECT_FLOAT_EQ(sdi_float_pal[5][0], static_cast<float>(30 / 255.0));
    EXPECT_FLOAT_EQ(sdi_float_pal[5][1], static_cast<float>(20 / 255.0));
    EXPECT_FLOAT_EQ(sdi_float_pal[5][2], static_cast<float>(10 / 255.0));
    EXPECT_FLOAT_EQ(sdi_float_pal[5][3], 1.0f);
    thepal[5] = saved;
}

TEST(presentation, default_palette_rows) {
    EXPECT_EQ(defpal[0], (crgb{0, 0, 0}));
    for (int i = 64; i < 160; ++i) EXPECT_EQ(defpal[i], (crgb{255, 7, 215})) << i;
    EXPECT_EQ(defpal[255], (crgb{255, 255, 255}));
}

int programs_created = 0;
// Returns ids from 1 up, since 0 means failure in OpenGL, and counts the calls.
GLuint fake_create_program() { return static_cast<GLuint>(++programs_created); }

TEST(presentation, mkshader_with_an_empty_source_creates_nothing) {
    programs_created = 0;
    const fake_host_scope scope;
    gla.glCreateProgram = fake_create_program;
    // Starts with nonzero ids, so the check for program 0 proves that mkshader cleared it and did
    // not merely leave it alone. The sources are checked before a program is created, hence the
    // count of 0.
    ogl_shader sh{7, 8, 9};
    EXPECT_FALSE(mkshader("", sdi_straight_fragment_source, sh, "Pal program:"));
    EXPECT_EQ(sh.program, 0u);
    EXPECT_FALSE(mkshader(sdi_vertex_source, "", sh, "Pal program:"));
    EXPECT_EQ(programs_created, 0);
}

// What the headless frame callback saw.
struct frame_rec {
    std::int32_t frames_done_before{};
    double t{}, dt{};
    std::size_t events_before{};
};
std::vector<frame_rec> frames;
void record_frame(double t, double dt) {
    // Noted before sdiflip, so the count of finished frames does not yet include this one, and
    // events.size() covers the input delivered ahead of it.
    frames.push_back({sdi_frames_done, t, dt, events.size()});
    crgba* p = pixels32(sdiscrp);
    // Leaves a mark in the first pixel that a test can look for after the loop has returned.
    p[0] = tcrgba(1, 2, 3, 4);
    sdiflip();
}

std::vector<event_rec> observed;
void observe(std::int32_t frame, std::int32_t code, std::int32_t x, std::int32_t y,
             std::uint16_t key, tshiftstate shift) {
    // The frame number comes first among the arguments but last in event_rec. It is stored as
    // given, so it can be compared with the number record_event worked out itself.
    observed.push_back({code, x, y, key, shift, frame});
}

class headless_fixture : public ::testing::Test {
protected:
    void SetUp() override {
        events.clear();
        frames.clear();
        observed.clear();
    }
    void TearDown() override {
        sdi_event_observer = nullptr;
        // Default options drop the headless choice, along with its frame count and injected
        // events, before the next test.
        sdi_choose_host(sdi_host_options_rec{});
        tim_clock = tim_monotonic_us;
        tim_reset();
        sdi_free_screen();
    }
    void open(std::int32_t frame_count, std::vector<sdi_input_event_rec> injected) {
        sdi_host_options_rec o{};
        o.kind = sdi_host_kind::headless;
        o.frames = frame_count;
        o.events = std::move(injected);
        // The host has to be chosen before setsdi, which opens the screen on it. The loop is not
        // started here; tests call sdiloop themselves and can look at the state before the first
        // frame.
        sdi_choose_host(o);
        setsdi(64, 48, 32, false, "Tessaly", record_frame, record_event);
    }
};

TEST_F(headless_fixture, opens_a_cleared_buffer_without_a_window) {
    open(3, {});
    EXPECT_EQ(scrx, 64);
    EXPECT_EQ(scry, 48);
    EXPECT_EQ(scrbit, 32);
    EXPECT_EQ(scrbitbin, 4);
    EXPECT_EQ(sdbasetitle, "Tessaly");
    EXPECT_EQ(sdiscrp.width, 64);
    EXPECT_EQ(sdiscrp.height, 48);
    EXPECT_TRUE(sdiscrp.loaded);
    std::size_t nonzero = 0;
    for (std::size_t i = 0; i < std::size_t{64} * 48 * 4; ++i) nonzero += sdiscr[i] != 0;
    EXPECT_EQ(nonzero, 0u);
    EXPECT_TRUE(frames.empty()); // frames only come from the loop
    EXPECT_TRUE(sdilock());
    EXPECT_EQ(sdicursor(1), 0);
}

TEST_F(headless_fixture, runs_the_given_frames_on_a_20_ms_clock_and_returns) {
    open(5, {});
    sdiloop();
    ASSERT_EQ(frames.size(), 5u);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].frames_done_before, std::int32_t(i));
        EXPECT_DOUBLE_EQ(frames[i].dt, 0.02);
        // Five frames make 0.1 simulated seconds, which is still in the range where t stays 0.
        EXPECT_DOUBLE_EQ(frames[i].t, 0.0);
    }
    EXPECT_EQ(sdi_frames_done, 5);
    // The buffer the last frame drew stays readable.
    EXPECT_EQ(pixels32(sdiscrp)[0], tcrgba(1, 2, 3, 4));
}

// Frame i of the list is drawn at (i + 1) * 20 ms: index 73 at 74 * 20 = 1480 ms, index 199 at
// 4000 ms. The expected values are those of the window's frame_timing test, so both hosts must
// agree.
TEST_F(headless_fixture, long_runs_smooth_t_like_the_window) {
    open(200, {}); // 4 simulated seconds
    sdiloop();
    ASSERT_EQ(frames.size(), 200u);
    EXPECT_DOUBLE_EQ(frames[73].t, 0.0);   // 1.48 s
    EXPECT_DOUBLE_EQ(frames[75].t, 0.001); // 1.52 s
    EXPECT_DOUBLE_EQ(frames[199].t, 0.003);
}

// The event for frame 1 is not delivered either, since that frame does not run.
TEST_F(headless_fixture, zero_frames_is_start_up_only) {
    open(0, {{1, 4, 0, 0, 'a', 0}});
    sdiloop();
    EXPECT_TRUE(frames.empty());
    EXPECT_TRUE(events.empty());
}

TEST_F(headless_fixture, injected_events_arrive_before_their_frame_in_given_order) {
    sdi_event_observer = observe;
    // An injected event starts with its one-based frame number, followed by code, x, y, key and
    // shift. The list is deliberately out of order: frame 1 comes second, and the three events for
    // frame 3 are split by one for frame 5.
    open(4, {{3, 7, 10, 20, 0, ssLeft},
             {1, 4, 0, 0, 'a', 0},
             {3, 6, 11, 21, 0, 0},
             {5, 4, 0, 0, 'z', 0}, // after the last frame: never delivered
             {3, 5, 12, 22, 0, 0}});
    sdiloop();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].key, 'a');
    EXPECT_EQ(events[0].frame, 1);
    EXPECT_EQ(events[1].code, 7);
    EXPECT_EQ(events[1].shift, ssLeft);
    EXPECT_EQ(events[1].x, 10);
    EXPECT_EQ(events[2].code, 6);
    EXPECT_EQ(events[3].code, 5);
    for (std::size_t i = 1; i < 4; ++i) EXPECT_EQ(events[i].frame, 3);
    ASSERT_EQ(frames.size(), 4u);
    // The counts grow as 1, 1, 4: frame 1 finds its own event, frame 2 has none to add, and frame
    // 3 finds its three already delivered.
    EXPECT_EQ(frames[0].events_before, 1u);
    EXPECT_EQ(frames[1].events_before, 1u);
    EXPECT_EQ(frames[2].events_before, 4u);
    // The observer saw the same events with the frame they came before.
    ASSERT_EQ(observed.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(observed[i].frame, events[i].frame);
        EXPECT_EQ(observed[i].code, events[i].code);
        EXPECT_EQ(observed[i].key, events[i].key);
        EXPECT_EQ(observed[i].shift, events[i].shift);
    }
}

// Whatever order the events are given in, each frame gets exactly the events of its number,
// in the given order, as a scan of the whole list before every frame would deliver them.
TEST_F(headless_fixture, injected_events_are_delivered_as_a_scan_per_frame_would) {
    // The lists cover no events, several in one frame, frame numbers 0 and below that match no
    // frame, unsorted input, and numbers past the last frame, which is 6.
    const std::vector<std::vector<sdi_input_event_rec>> lists = {
        {},
        {{1, 4, 0, 0, 'a', 0}, {1, 3, 0, 0, 'a', 0}, {2, 4, 0, 0, 'b', 0}},
        {{0, 4, 0, 0, 'z', 0}, {-3, 4, 0, 0, 'y', 0}, {2, 4, 0, 0, 'b', 0}},
        {{6, 4, 0, 0, 'f', 0},
         {2, 4, 0, 0, 'b', 0},
         {6, 3, 0, 0, 'f', 0},
         {1, 4, 0, 0, 'a', 0},
         {9, 4, 0, 0, 'x', 0},
         {2, 3, 0, 0, 'b', 0}},
        {{3, 4, 0, 0, 'c', 0}, {3, 4, 0, 0, 'd', 0}, {6, 4, 0, 0, 'f', 0}, {7, 4, 0, 0, 'g', 0}},
    };
    const std::int32_t frame_count = 6;
    for (std::size_t n = 0; n < lists.size(); ++n) {
        // The expected list comes from the plain method, a full scan for each frame. It keeps the
        // given order within a frame and drops numbers outside 1 to 6.
        std::vector<std::pair<std::int32_t, std::uint16_t>> expect;
        for (std::int32_t k = 1; k <= frame_count; ++k)
            for (const sdi_input_event_rec& e : lists[n])
                if (e.frame == k) expect.emplace_back(k, e.key);
        events.clear();
        // Opens the host again for each list. The frame count must start over at 0 each time, or
        // the frame numbers recorded with the events would not match.
        open(frame_count, lists[n]);
        sdiloop();
        std::vector<std::pair<std::int32_t, std::uint16_t>> got;
        for (const event_rec& e : events) got.emplace_back(e.frame, e.key);
        EXPECT_EQ(got, expect) << "list " << n;
    }
}

TEST(window_host, missing_display_is_reported_not_fatal) {
    const char* old = std::getenv("DISPLAY");
    // Copied before unsetenv, after which the pointer from getenv may no longer be valid. From
    // then on old just tells whether the variable was set, so an unset DISPLAY is not turned into
    // an empty one.
    const std::string saved = old ? old : "";
    unsetenv("DISPLAY");
    std::string reason;
    const bool ok = gl_api_display_available(reason);
    if (old) setenv("DISPLAY", saved.c_str(), 1);
    EXPECT_FALSE(ok);
    EXPECT_NE(reason.find("DISPLAY"), std::string::npos) << reason;
}

TEST(window_host, a_missing_library_is_named_in_the_message) {
    std::string error;
    EXPECT_FALSE(gl_api_load_from("libGL-absent.so.9", {"libglut.so.3.12"}, error));
    // rfind with position 0 matches at the start of the text alone, so this checks the prefix and
    // leaves the loader's own explanation after it open.
    EXPECT_EQ(error.rfind("Could not load OpenGL from libGL-absent.so.9", 0), 0u) << error;
    error.clear();
    // GLUT is tried after OpenGL, so its message can be checked only where the OpenGL library
    // loads. This call with the usual names finds that out; the next one then fails on GLUT alone
    // and must list all the names it tried.
    if (!gl_api_load_from(gl_api_gl_path, {"libglut.so.3.12", "libglut.so.3", "libglut.so"}, error))
        GTEST_SKIP() << "no OpenGL here: " << error;
    error.clear();
    EXPECT_FALSE(
        gl_api_load_from(gl_api_gl_path, {"libglut-absent.so.1", "libglut-absent.so.2"}, error));
    EXPECT_EQ(error.rfind("Could not load Glut from libglut-absent.so.1, libglut-absent.so.2", 0),
              0u)
        << error;
}

TEST(window_host, libraries_load_by_name_with_their_entry_points) {
    std::string error;
    if (!gl_api_load(error)) GTEST_SKIP() << error;
    EXPECT_NE(gla.glTexImage2D, nullptr);
    EXPECT_NE(gla.glutMainLoop, nullptr);
    EXPECT_NE(gla.glutCloseFunc, nullptr);
    // The shader entry points are fetched in a second step after the libraries. Failing to load
    // the libraries skips the test, but failing here is an error.
    ASSERT_TRUE(gl_api_load_shaders(error)) << error;
    EXPECT_NE(gla.glCreateShader, nullptr);
    EXPECT_NE(gla.glUniform4fv, nullptr);
}

// The vertex shader maps -1..1 to texture coordinates 0..1 and turns y over: y = 1 gives -0.5 +
// 0.5 = 0, so the first buffer row appears at the top.
TEST(window_host, shader_sources_are_exact) {
    EXPECT_EQ(std::string(sdi_vertex_source),
              "varying vec2 Pos;\nvoid main(void)\n{\n\tgl_Position=gl_ModelViewProjectionMatrix*"
              "gl_Vertex;\n\tPos=vec2(gl_Vertex.x/2.0+0.5,-gl_Vertex.y/2.0+0.5);\n}");
    // Turns the red channel back into an index: a byte of 5 is read as 5 / 255, and times 255
    // selects pal[5]. This relies on xlat_palgl placing the index in the first texel byte.
    EXPECT_EQ(std::string(sdi_pal_fragment_source),
              "uniform vec4 pal[256];\nuniform sampler2D tex;\nvarying vec2 Pos;\n\nvoid "
              "main(void)\n{\n gl_FragColor=pal[int(255.0*texture2D(tex,Pos).r)]; \n}\n");
    // Swaps red and blue, as the pixels hold blue first, and sets alpha to 1 whatever the fourth
    // byte holds.
    EXPECT_EQ(std::string(sdi_straight_fragment_source),
              "uniform vec4 pal[256];\nuniform sampler2D tex;\nvarying vec2 Pos;\n\nvoid "
              "main(void)\n{\n vec4 col=texture2D(tex,Pos);\n "
              "gl_FragColor=vec4(col.b,col.g,col.r,1.0); \n}\n");
}

} // namespace
