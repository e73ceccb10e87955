// Public face of the display host: one window (or a headless stand-in) whose whole client
// area shows the software screen buffer, a frame callback once per frame, and one stream of
// numbered input events.
//
// How the application uses it
// ---------------------------
// 1. Choose the host (optional; the default is the window host with no arguments):
//        sdi_host_options_rec o{};
//        o.kind = sdi_host_kind::headless;   // or ::window
//        o.frames = 10;                      // headless: frames to run, 0 = start-up only
//        o.events = {...};                   // headless: events replayed before their frame
//        o.argc = argc; o.argv = argv;       // window: handed to glutInit (may stay 0/null)
//        sdi_choose_host(o);
//    sdi_window_available(reason) tells beforehand whether the window host can open here
//    (OpenGL and GLUT load, an X display opens); reason gets a one-line explanation if not.
// 2. setsdi(width, height, 32, false, "Tessaly", frame_cb, event_cb). The size is the
//    application's (pass --size here). On return scrx, scry, scrbitbin are set, the screen
//    buffer sdiscrp (sdi_rec.h) is allocated and zeroed. The window host prints
//    "Could not load OpenGL from <path>", "Could not load Glut from <path>" or a line about
//    the missing X display on stderr and exits with status 1 when it cannot open.
// 3. sdiloop(). Window host: never returns; GLUT's loop calls frame_cb(t, dt) every 20 ms
//    timer tick, and event_cb(code, x, y, key, shift) for every input event (codes and
//    flags in sdi_rec.h; a window-system close request arrives as event 1).
//    Headless host: for frame k = 1 .. frames it first delivers, in the given order, every
//    injected event whose frame is k, then calls frame_cb(t, dt) with a synthetic clock
//    (dt = 0.02 s per frame; t smoothed as in the window host); then sdiloop returns.
//    Events with a frame outside 1 .. frames are never delivered. No X, GL or GLUT is used.
// 4. Recording: set sdi_event_observer (sdi_rec.h) to a procedure; both hosts call it with
//    (frame, code, x, y, key, shift) just before each event reaches event_cb, where frame is
//    the number of the frame the event comes before (sdi_frames_done + 1), which is exactly
//    the FRAME an injected event needs to be replayed at the same point.
// 5. The final buffer: sdiscrp (pixels, width, height; crgba rows top to bottom) stays valid
//    after a headless sdiloop returns, until the next setsdi.
// 6. Quitting: the application ends the process with std::exit(status) whenever it likes
//    (from a frame, an event or after a headless sdiloop). The window host makes sure that
//    freeglut's clean-up during exit does not deliver a second close request.
#pragma once

#include "display/sdi_rec.h"

#include <cstdint>
#include <string>
#include <vector>

// Which host setsdi opens.
enum class sdi_host_kind : std::int32_t { window, headless };

// One input event to replay headless: delivered before frame `frame` (frames count from 1).
struct sdi_input_event_rec {
    std::int32_t frame{}; // >= 1
    std::int32_t code{};  // event code, sdi_ev_*
    std::int32_t x{};     // pointer x, window pixels
    std::int32_t y{};     // pointer y, window pixels
    std::uint16_t key{};  // key code
    tshiftstate shift{};  // modifier and button flags
};

// Host choice and the headless run, taken by setsdi.
struct sdi_host_options_rec {
    sdi_host_kind kind = sdi_host_kind::window;
    std::int32_t frames = 1;                 // headless: frames to run, >= 0
    std::vector<sdi_input_event_rec> events; // headless: events to replay
    int argc = 0;                            // window: arguments for glutInit
    char** argv = nullptr;
};

// Entry points of one host engine.
struct sdi_engine_rec {
    void (*eng_setsdi)(std::int32_t width, std::int32_t height, std::int32_t bits, bool fullscreen,
                       const std::string& title, sdi_frame_proc frame_cb, sdi_event_proc event_cb);
    void (*eng_sdiflip)();
    void (*eng_sdiloop)();
    bool (*eng_sdilock)();
    std::int32_t (*eng_sdicursor)(std::int32_t n);
};

// Sets the host setsdi opens and its options; call before setsdi.
void sdi_choose_host(const sdi_host_options_rec& options);
// The options last given to sdi_choose_host.
const sdi_host_options_rec& sdi_host_options();
// True when the window host can open here; otherwise reason says why, in one line.
bool sdi_window_available(std::string& reason);

// Opens the display: stores the arguments, then the chosen engine opens its window (or the
// headless buffer) of width x height; bits 8 is palette mode, anything else 32-bit.
void setsdi(std::int32_t width, std::int32_t height, std::int32_t bits, bool fullscreen,
            const std::string& title, sdi_frame_proc frame_cb, sdi_event_proc event_cb);
// Runs the display loop (window: never returns; headless: returns after the frames).
void sdiloop();
// True: the buffer may always be drawn.
bool sdilock();
// No effect.
void sdiunlock();
// End of the application's frame: prepares the upload buffer in 8-bit mode.
void sdiflip();
// No effect; returns 0.
std::int32_t sdicursor(std::int32_t n);
