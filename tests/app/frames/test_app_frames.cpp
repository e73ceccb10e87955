// Whole frames of the program in this process, with the global allocator replaced: a
// running preset's frames allocate nothing once warmed up, and an allocation failure inside
// a frame ends the program with a message and status 1. A binary of its own, so the
// replaced allocator touches no other test.
#include "app/app_options.h"
#include "app/app_shell.h"
#include "app/instruments.h"
#include "app/key_help.h"
#include "app/predict.h"
#include "base/asys.h"
#include "display/sdisdl.h"
#include "graphics/text_common.h"
#include "sim/tsl.h"
#include "sim/tsl_rec.h"
#include "tests/app/headless_program.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

namespace {

long allocations = 0;  // operator new calls while counting
bool counting = false; // count allocations
bool failing = false;  // every allocation fails

void* allocate(std::size_t n) {
    if (failing) throw std::bad_alloc();
    if (counting) ++allocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}

} // namespace

void* operator new(std::size_t n) { return allocate(n); }
void* operator new[](std::size_t n) { return allocate(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

void run_frames(int n) {
    for (int i = 0; i < n; ++i) maintim_32(0.001 * i, 0.02);
}

struct preset_case {
    const char* name;
    void (*load)();
};

void PrintTo(const preset_case& c, std::ostream* os) { *os << "preset " << c.name; }

class AppFrames : public ::testing::TestWithParam<preset_case> {};

TEST_P(AppFrames, RunningPresetFramesAllocateNothingOnceWarm) {
    start_headless_program();
    clr_sys();
    GetParam().load();
    running = true;
    app_render = true;
    run_frames(300);
    allocations = 0;
    counting = true;
    run_frames(100);
    counting = false;
    EXPECT_EQ(allocations, 0) << GetParam().name;
}

// Every overlay on: the panel, the help and the map, or the panel, the help and the turned
// view, switched by their keys as a player does; speed-up at its highest level.
TEST_P(AppFrames, FramesWithEveryOverlayAllocateNothingOnceWarm) {
    start_headless_program();
    clr_sys();
    GetParam().load();
    running = true;
    app_render = true;
    const auto key = [](std::uint16_t code) {
        mainevent(sdi_ev_key_down, 0, 0, code, 0);
        mainevent(sdi_ev_key_up, 0, 0, code, 0);
    };
    for (const std::uint16_t world : {109 /* m: map */, 118 /* v: turned view */}) {
        key(world);
        key_help_restart(); // shows for the next 300 frames
        key('.');
        key('.');
        key('.');
        run_frames(60);
        allocations = 0;
        counting = true;
        run_frames(40);
        counting = false;
        EXPECT_EQ(allocations, 0) << GetParam().name << (world == 109 ? " map" : " view");
        key(world);
        key(',');
        key(',');
        key(',');
    }
}

INSTANTIATE_TEST_SUITE_P(Presets, AppFrames,
                         ::testing::Values(preset_case{"A", load_def}, preset_case{"B", load_b},
                                           preset_case{"C", load_c}, preset_case{"D", load_d}),
                         [](const auto& info) { return std::string(info.param.name); });

// Events as the display host delivers them.
void key_press(std::uint16_t code) { mainevent(sdi_ev_key_down, 0, 0, code, 0); }

TEST(AppFrames, BuildModeFramesAllocateNothingOnceWarm) {
    start_headless_program();
    clr_sys();
    load_def();
    app_render = true;
    running = true;
    key_press('b'); // build mode pauses
    // A craft with welds, a hinge with keys and a spring; a part picked, a part being placed.
    key_press('3');
    key_press(13);
    key_press('7');
    for (int i = 0; i < 8; ++i) key_press(230); // the cross to the right
    key_press(13);
    key_press('h');
    key_press(9); // pick the next part with Tab, twice, then use each for the hinge
    key_press(13);
    key_press(9);
    key_press(13);
    key_press('k');
    key_press('d');
    key_press('6');
    mainevent(sdi_ev_move, 960, 300, 0, 0);
    key_press(129); // help
    struct phase {
        const char* name;
        void (*enter)();
    };
    const phase phases[] = {
        {"placing with help", [] {}},
        {"save dialog",
         [] {
             key_press(129);
             key_press(27);
             key_press('s');
             for (const char c : std::string("rocket")) key_press(std::uint16_t(c));
         }},
        {"load dialog",
         [] {
             key_press(27);
             key_press('o');
             key_press(231);
         }},
        {"dragging",
         [] {
             key_press(27);
             mainevent(sdi_ev_move, 960, 540, 0, 0);
             mainevent(sdi_ev_btn_down, 960, 540, 0, ssLeft);
             mainevent(sdi_ev_move, 990, 520, 0, ssLeft);
         }},
    };
    for (const phase& p : phases) {
        p.enter();
        run_frames(20);
        allocations = 0;
        counting = true;
        run_frames(50);
        counting = false;
        EXPECT_EQ(allocations, 0) << p.name;
    }
    mainevent(sdi_ev_btn_up, 990, 520, 0, 0);
    EXPECT_FALSE(running);
    key_press('b'); // back to the game, running again
    EXPECT_TRUE(running);
}

TEST(AppFramesDeathTest, AFailureInsideAFrameEndsWithAMessageAndStatusOne) {
    start_headless_program();
    clr_sys();
    load_def();
    running = true;
    run_frames(300);
    // A detachable object sent far away leaves the world; put back beside the craft, the
    // next frame builds its body again, which allocates.
    ob_rec& o = ob.back();
    ASSERT_TRUE(o.used && o.body);
    o.flags |= ob_flag_detachable;
    body_settransform(o.body, vec2{trk.x + 1000, trk.y}, 0);
    run_frames(1);
    ASSERT_TRUE(o.flags & ob_flag_debris);
    o.pos = trk;
    o.vel = vec2{0, 0};
    EXPECT_EXIT(
        {
            failing = true;
            run_frames(1);
            failing = false;
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "tessaly: frame [0-9]+ failed: std::bad_alloc");
}

// From the smallest supported size up, every button lies left of the middle half of the
// screen (where the tracked craft is drawn) and below the inset map; below it, it need not.
TEST(AppLayout, ButtonsStayClearOfTheMiddleFromTheSmallestSupportedSizeUp) {
    start_headless_program();
    struct size_case {
        std::int32_t w, h;
    };
    // Supported sizes, then two smaller ones where the panel does reach the middle or the map.
    const size_case sizes[] = {{app_min_supported_width, app_min_supported_height},
                               {960, 540},
                               {1920, 1080},
                               {1024, 4000},
                               {8192, 8192},
                               {640, 480},
                               {300, 200}};
    for (const size_case c : sizes) {
        app_reshape(c.w, c.h);
        run_frames(1);
        const bool supported = c.w >= app_min_supported_width && c.h >= app_min_supported_height;
        bool clear = true;
        for (const pgg_btnrec b : app_buttons) {
            const std::int32_t right = app_window.x + b->widget->x + b->widget->width;
            const std::int32_t top = app_window.y + b->widget->y;
            clear = clear && right < c.w / 4 && top >= predict_buffer.height;
        }
        EXPECT_EQ(clear, supported) << c.w << "x" << c.h;
    }
    app_reshape(1920, 1080);
    run_frames(1);
}

} // namespace
