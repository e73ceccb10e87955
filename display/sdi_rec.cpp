// Shared display-host state: callbacks, screen memory, the default palette and the event
// delivery with its observer.
#include "display/sdi_rec.h"

namespace {

// Storage behind sdiscr and sdiscr_real.
std::vector<std::uint8_t> screen_memory;
// Filled only in 8-bit mode; otherwise empty, with sdiscr_real null.
std::vector<std::uint8_t> upload_memory;

// Entry 0 black, 1..63 a grey ramp, 64..159 the filler, 160..254 a hue ramp, 255 white.
std::array<crgb, 256> make_default_palette() {
    std::array<crgb, 256> p{};
    for (int i = 1; i < 64; ++i) {
        // Runs from 4 at entry 1 to 252 at entry 63.
        const auto v = static_cast<std::uint8_t>(i * 4);
        p[i] = crgb{v, v, v};
    }
    for (int i = 64; i < 160; ++i) p[i] = crgb{255, 7, 215};
    for (int i = 160; i < 255; ++i) {
        const int k = i - 160; // 0..94 across six hue sextants
        const int seg = k * 6 / 95;
        // Position within the sextant, scaled from 0..94 to 0..255. Entry 180 gives k = 20, seg =
        // 1 and a remainder of 25, so f = 67, r = 188 and the colour is {0, 255, 188}, a
        // yellow-green.
        const auto f = static_cast<std::uint8_t>((k * 6 % 95) * 255 / 94);
        const auto r = static_cast<std::uint8_t>(255 - f);
        crgb c{};
        switch (seg) {
        case 0:
            c = crgb{0, f, 255};
            break;
        case 1:
            c = crgb{0, 255, r};
            break;
        case 2:
            c = crgb{f, 255, 0};
            break;
        case 3:
            c = crgb{255, r, 0};
            break;
        case 4:
            c = crgb{255, 0, f};
            break;
        // Sextant 5, magenta back towards red; k is at most 94, so seg never exceeds 5.
        default:
            c = crgb{r, 0, 255};
            break;
        }
        p[i] = c;
    }
    p[255] = crgb{255, 255, 255};
    return p;
}

// Copies the default palette into thepal when the program starts.
struct palette_startup {
    palette_startup() { thepal = defpal; }
};

} // namespace

const std::array<crgb, 256> defpal = make_default_palette();

namespace {
// Must stay below defpal: objects in one source file are initialised in order of definition, and
// this one copies the finished table.
const palette_startup startup{};
}

sdi_frame_proc sdi_mainloop = nullptr;
sdi_event_proc sdi_event = nullptr;
sdi_resize_proc sdi_on_resize = nullptr;
sdi_observer_proc sdi_event_observer = nullptr;
std::string sdbasetitle;
bool fullscreen = false;

typspr sdiscrp{};
std::uint8_t* sdiscr = nullptr;
std::uint8_t* sdiscr_real = nullptr;
std::int32_t sdi_frames_done = 0;

// Set scrbitbin before calling. At 640 x 480 in 8-bit mode this gives 307200 bytes of indices and
// 1228800 for upload. Pointers taken from an earlier allocation become invalid.
void sdi_alloc_screen(std::int32_t width, std::int32_t height) {
    // Clamped before the cast, as a negative value would turn into an enormous unsigned size.
    const std::size_t w = width > 0 ? static_cast<std::size_t>(width) : 0;
    const std::size_t h = height > 0 ? static_cast<std::size_t>(height) : 0;
    const std::size_t bpp = scrbitbin == 1 ? 1 : 4;
    upload_memory.clear();
    upload_memory.shrink_to_fit();
    sdiscr_real = nullptr;
    if (bpp == 1) {
        upload_memory.resize(w * h * 4);
        sdiscr_real = upload_memory.data();
    }
    screen_memory.assign(w * h * bpp, 0);
    sdiscr = screen_memory.data();
    sdiscrp.pixels = sdiscr;
    sdiscrp.width = static_cast<std::int32_t>(w);
    sdiscrp.height = static_cast<std::int32_t>(h);
    sdiscrp.loaded = true;
    sdiscrp.extra[0] = 0;
}

void sdi_free_screen() {
    screen_memory.clear();
    screen_memory.shrink_to_fit();
    upload_memory.clear();
    upload_memory.shrink_to_fit();
    // Null pointers make a later xlat_palgl return without copying.
    sdiscr = nullptr;
    sdiscr_real = nullptr;
    sdiscrp = typspr{};
}

void sdi_deliver_event(std::int32_t code, std::int32_t x, std::int32_t y, std::uint16_t key,
                       tshiftstate shift) {
    // The count covers completed frames, so an event arriving before the first frame is reported
    // with frame 1.
    if (sdi_event_observer) sdi_event_observer(sdi_frames_done + 1, code, x, y, key, shift);
    if (sdi_event) sdi_event(code, x, y, key, shift);
}
