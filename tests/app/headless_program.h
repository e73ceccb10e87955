// Starts the program in this process, headless at 1920 x 1080 on the shipped scenes, once
// per process: shared by the in-process frame tests and the frame benchmark.
#pragma once

#include "app/app_shell.h"
#include "base/asys.h"
#include "display/sdisdl.h"
#include "graphics/text_common.h"
#include "sim/tsl.h"

inline void start_headless_program() {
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
