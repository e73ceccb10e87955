// The small screen buffer the GUI tests draw into: a fresh toolkit, the font, the screen
// globals and gg_spr pointing at a buffer cleared to gclaz.
#pragma once

#include "graphics/text_common.h"
#include "gui/gg_sys.h"
#include "gui/grpgui.h"

#include <cstdint>
#include <vector>

struct gui_test_screen {
    std::vector<crgba> pixels;
    typspr screen{};

    void reset(std::int32_t w, std::int32_t h) {
        gg_reset();
        init_font();
        scrx = w;
        scry = h;
        pixels.assign(std::size_t(w) * std::size_t(h), gclaz);
        screen.pixels = pixels.data();
        screen.width = w;
        screen.height = h;
        screen.loaded = true;
        gg_spr = &screen;
    }
};
