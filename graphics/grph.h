// The pixel-buffer record and the screen and font globals shared by every drawing module and
// the display host, with the colour types and named colours of base/colour.h. No drawing code
// lives here.
#pragma once

#include "base/colour.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Pixel buffer. pixels points at width * height pixels (crgba in 32-bit buffers, one palette
// index byte in 8-bit ones), rows top to bottom with no padding; the creator owns the memory.
// The drawing primitives read only pixels, width, height and loaded.
struct typspr {
    void* pixels = nullptr;      // first byte of the pixel memory, or null
    std::int32_t reserved1 = 0;  // not used
    std::int32_t reserved2 = 0;  // not used
    std::int32_t width = 0;      // pixels per row, >= 0
    std::int32_t height = 0;     // number of rows, >= 0
    std::int32_t centre_x = 0;   // width / 2, set by the font loader; not read
    std::int32_t centre_y = 0;   // height / 2, set by the font loader; not read
    std::int32_t kind = 0;       // 1 for the font atlas; not read
    std::int32_t reserved3 = 0;  // not used
    std::uint32_t reserved4 = 0; // not used
    bool loaded = false;         // pixels are present; copies draw only from loaded sources
    std::string name;            // empty for the font atlas; not read
    std::int32_t extra[4] = {};  // not used; kept zero
};

// Reference to a pixel buffer.
using ptypspr = typspr*;

// Screen width and height in pixels; written by the display host on open and reshape.
extern std::int32_t scrx, scry;
// Requested bits per pixel (8 or 32).
extern std::int32_t scrbit;
// Bytes per screen pixel: 1 in palette mode, 4 otherwise.
extern std::int32_t scrbitbin;
// 256 palette colours for 8-bit mode, each stored blue, green, red.
extern std::array<crgb, 256> thepal;

// Font table: entry 0 is the glyph atlas and the only entry once the font is started.
extern std::vector<ptypspr> fnt;
// True once the font start-up has run.
extern bool font_loaded;

// The pixels of a 32-bit buffer.
inline crgba* pixels32(const typspr& s) { return static_cast<crgba*>(s.pixels); }
