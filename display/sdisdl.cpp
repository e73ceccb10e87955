// Public display operations, forwarded to the engine chosen before setsdi.
#include "display/sdisdl.h"

#include "display/gl_api.h"
#include "display/sdi_eng_gl.h"
#include "display/sdi_eng_headless.h"

namespace {

// Holds one selected engine table and forwards the display calls through it, so the choice must
// come before setsdi; switching later would send sdiloop and sdiflip to an engine that was not
// opened.
sdi_host_options_rec options{};
const sdi_engine_rec* engine = &sdi_gl_engine;

} // namespace

void sdi_choose_host(const sdi_host_options_rec& o) {
    options = o;
    engine = o.kind == sdi_host_kind::headless ? &sdi_headless_engine : &sdi_gl_engine;
}

const sdi_host_options_rec& sdi_host_options() { return options; }

bool sdi_window_available(std::string& reason) {
    // The display test runs only once the load has succeeded.
    return gl_api_load(reason) && gl_api_display_available(reason);
}

void setsdi(std::int32_t width, std::int32_t height, std::int32_t bits, bool fs,
            const std::string& title, sdi_frame_proc frame_cb, sdi_event_proc event_cb) {
    // The shared globals are filled first, so they already hold the request while the engine
    // opens.
    scrx = width;
    scry = height;
    scrbit = bits;
    fullscreen = fs;
    sdbasetitle = title;
    sdi_mainloop = frame_cb;
    sdi_event = event_cb;
    engine->eng_setsdi(width, height, bits, fs, title, frame_cb, event_cb);
}

void sdiloop() { engine->eng_sdiloop(); }
bool sdilock() { return engine->eng_sdilock(); }
void sdiunlock() {}
void sdiflip() { engine->eng_sdiflip(); }
std::int32_t sdicursor(std::int32_t n) { return engine->eng_sdicursor(n); }
