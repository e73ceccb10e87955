// Whole frames of the program in this process, with the global allocator replaced: a
// running preset's frames allocate nothing once warmed up, and an allocation failure inside
// a frame ends the program with a message and status 1. A binary of its own, so the
// replaced allocator touches no other test.
#include "app/app_shell.h"
#include "base/asys.h"
#include "display/sdisdl.h"
#include "graphics/text_common.h"
#include "sim/tsl.h"
#include "sim/tsl_rec.h"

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

// The program started headless once per process on the shipped scenes.
void start_program() {
    static bool started = false;
    if (started) return;
    started = true;
    ce_curdir = TESSALY_SOURCE_DIR "/";
    tsl_start();
    init_font();
    sdi_host_options_rec o;
    o.kind = sdi_host_kind::headless;
    o.frames = 0;
    sdi_choose_host(o);
    app_startup(1920, 1080);
}

void run_frames(int n) {
    for (int i = 0; i < n; ++i) maintim_32(0.001 * i, 0.02);
}

struct preset_case {
    const char* name;
    void (*load)();
};

class AppFrames : public ::testing::TestWithParam<preset_case> {};

TEST_P(AppFrames, RunningPresetFramesAllocateNothingOnceWarm) {
    start_program();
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

INSTANTIATE_TEST_SUITE_P(Presets, AppFrames,
                         ::testing::Values(preset_case{"A", load_def}, preset_case{"B", load_b},
                                           preset_case{"C", load_c}, preset_case{"D", load_d}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AppFramesDeathTest, AFailureInsideAFrameEndsWithAMessageAndStatusOne) {
    start_program();
    // Leaving and entering the world makes and frees bodies, which allocates.
    clr_sys();
    load_def();
    running = true;
    EXPECT_EXIT(
        {
            for (ob_rec& o : ob) o.flags |= ob_flag_detachable;
            failing = true;
            run_frames(1);
            failing = false;
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "tessaly: frame [0-9]+ failed: std::bad_alloc");
}

} // namespace
