// Headless host: a memory screen buffer, a synthetic 20 ms clock and injected events.
#include "display/sdi_eng_headless.h"

#include "display/dogl.h"
#include "display/tim.h"

#include <algorithm>
#include <vector>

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

// The events in delivery order: by frame, and in the given order within a frame (scripts
// come sorted, so usually this is the given list itself).
struct event_queue {
    std::vector<sdi_input_event_rec> sorted{};
    const std::vector<sdi_input_event_rec>* list{};
    std::size_t next{}; // cursor: the first event not yet delivered or skipped
};

bool earlier_frame(const sdi_input_event_rec& a, const sdi_input_event_rec& b) {
    return a.frame < b.frame;
}

event_queue make_queue(const std::vector<sdi_input_event_rec>& events) {
    event_queue q{};
    q.list = &events;
    if (!std::is_sorted(events.begin(), events.end(), earlier_frame)) {
        q.sorted = events;
        std::stable_sort(q.sorted.begin(), q.sorted.end(), earlier_frame);
        q.list = &q.sorted;
    }
    return q;
}

// Delivers the events of this frame; those of earlier frames (frame 0 or less) are skipped.
// Each event is looked at once over the whole run.
void deliver_events_for(event_queue& q, std::int32_t frame) {
    const std::vector<sdi_input_event_rec>& list = *q.list;
    while (q.next < list.size() && list[q.next].frame <= frame) {
        const sdi_input_event_rec& e = list[q.next++];
        if (e.frame == frame) sdi_deliver_event(e.code, e.x, e.y, e.key, e.shift);
    }
}

void headless_sdiloop() {
    sdi_frames_done = 0;
    const std::int32_t slot = getdt();
    stdt(slot);
    const std::int32_t frames = sdi_host_options().frames;
    event_queue queue = make_queue(sdi_host_options().events);
    for (std::int32_t k = 1; k <= frames; ++k) {
        deliver_events_for(queue, k);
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
