// Headless host: a memory screen buffer, a synthetic 20 ms clock and injected events.
#include "display/sdi_eng_headless.h"

#include "display/dogl.h"
#include "display/tim.h"

namespace {

std::int64_t synthetic_now = 0; // microseconds since the host opened

// Window-like record for the frame timing; there is no window.
glwin_rec headless_win{};

void headless_setsdi(std::int32_t width, std::int32_t height, std::int32_t bits, bool,
                     const std::string&, sdi_frame_proc, sdi_event_proc) {
    synthetic_now = 0;
    tim_clock = sdi_headless_clock;
    scrx = width;
    scry = height;
    scrbitbin = bits == 8 ? 1 : 4;
    headless_win = glwin_rec{};
    headless_win.title = "Vantix test";
    headless_win.width = scrx;
    headless_win.height = scry;
    headless_win.colour_depth = 32;
    sdi_alloc_screen(scrx, scry);
}

void deliver_events_for(std::int32_t frame) {
    for (const sdi_input_event_rec& e : sdi_host_options().events) {
        if (e.frame == frame) sdi_deliver_event(e.code, e.x, e.y, e.key, e.shift);
    }
}

void headless_sdiloop() {
    sdi_frames_done = 0;
    const std::int32_t slot = getdt();
    stdt(slot);
    const std::int32_t frames = sdi_host_options().frames;
    for (std::int32_t k = 1; k <= frames; ++k) {
        deliver_events_for(k);
        synthetic_now += sdi_headless_frame_us;
        const frame_times_rec ft = dogl_frame_times(headless_win, slot);
        if (sdi_mainloop) sdi_mainloop(ft.t, ft.dt);
        sdi_frames_done += 1;
    }
}

void headless_sdiflip() {}
bool headless_sdilock() { return true; }
std::int32_t headless_sdicursor(std::int32_t) { return 0; }

} // namespace

const sdi_engine_rec sdi_headless_engine{headless_setsdi, headless_sdiflip, headless_sdiloop,
                                         headless_sdilock, headless_sdicursor};

std::int64_t sdi_headless_clock() { return synthetic_now; }
