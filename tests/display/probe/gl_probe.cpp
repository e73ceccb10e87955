// Window-host probe for the display tests: opens the real window at a given size and shows
// a buffer of known colours (top half red, bottom half blue, left column green). Prints
// every event it receives as "EV frame code x y key shift" and "TITLE" lines on stdout.
//   gl_probe W H check   after 30 frames draws the buffer once more, reads the back buffer, prints
//   "PIXELS ..."
//                        for the top-left, bottom-left and top-right corners and exits 0
//   gl_probe W H check8  the same in 8-bit palette mode (indices 200, 255 and 0)
//   gl_probe W H wait    runs until Esc is released (exit 0) or a close request (exit 3)
#include "display/sdi_eng_gl.h"
#include "display/sdisdl.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool check_mode = false;
bool palette_mode = false;

// Palette mode: index 200 in the top half, 255 in the bottom half, 0 in the left column.
void fill_index_pattern() {
    for (std::int32_t y = 0; y < sdiscrp.height; ++y) {
        for (std::int32_t x = 0; x < sdiscrp.width; ++x) {
            std::uint8_t i = y < sdiscrp.height / 2 ? 200 : 255;
            if (x == 0) i = 0;
            sdiscr[y * sdiscrp.width + x] = i;
        }
    }
}

void fill_pattern() {
    if (palette_mode) {
        fill_index_pattern();
        return;
    }
    crgba* p = pixels32(sdiscrp);
    for (std::int32_t y = 0; y < sdiscrp.height; ++y) {
        for (std::int32_t x = 0; x < sdiscrp.width; ++x) {
            crgba c = y < sdiscrp.height / 2 ? tcrgba(200, 10, 30, 0) : tcrgba(20, 40, 220, 0);
            if (x == 0) c = tcrgba(0, 250, 0, 0);
            p[y * sdiscrp.width + x] = c;
        }
    }
}

void on_frame(double, double) {
    fill_pattern();
    sdiflip();
}

void print_pixel(const char* label, std::int32_t x, std::int32_t y) {
    std::uint8_t px[4] = {};
    sdi_gl_read_pixels(x, y, 1, 1, false, px);
    std::printf("PIXELS %s %d %d %d\n", label, px[0], px[1], px[2]);
}

void after_present() {
    if (!check_mode || sdi_frames_done < 30) return;
    // Draw the frame again into the back buffer and read it before any swap.
    sdi_gl_draw();
    sdi_gl_finish();
    // OpenGL rows count from the bottom.
    print_pixel("top_left", 0, scry - 1);
    print_pixel("top_right", scrx - 1, scry - 1);
    print_pixel("bottom_right", scrx - 1, 0);
    std::fflush(stdout);
    std::exit(0);
}

void on_event(std::int32_t code, std::int32_t, std::int32_t, std::uint16_t key, tshiftstate) {
    if (code == sdi_ev_key_up && key == 27) std::exit(0);
    if (code == sdi_ev_close) std::exit(3);
}

void observe(std::int32_t frame, std::int32_t code, std::int32_t x, std::int32_t y,
             std::uint16_t key, tshiftstate shift) {
    std::printf("EV %d %d %d %d %u 0x%04x\n", frame, code, x, y, unsigned{key}, unsigned{shift});
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: gl_probe W H check|check8|wait\n");
        return 2;
    }
    const int w = std::atoi(argv[1]);
    const int h = std::atoi(argv[2]);
    check_mode = std::strcmp(argv[3], "check") == 0 || std::strcmp(argv[3], "check8") == 0;
    palette_mode = std::strcmp(argv[3], "check8") == 0;
    sdi_host_options_rec o{};
    o.kind = sdi_host_kind::window;
    sdi_choose_host(o);
    sdi_event_observer = observe;
    sdi_gl_after_present = after_present;
    setsdi(w, h, palette_mode ? 8 : 32, false, "Tessaly", on_frame, on_event);
    sdiloop();
    return 1;
}
