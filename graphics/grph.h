// Colour types, the pixel-buffer record, named colours and the screen globals shared by every
// drawing module and the display host. No drawing code lives here.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Colour of four bytes in memory order blue, green, red, alpha. Read as a little-endian
// 32-bit word it is alpha << 24 | red << 16 | green << 8 | blue.
using crgba = std::array<std::uint8_t, 4>;

// Colour of three bytes in memory order blue, green, red (palette entries, colour keys).
using crgb = std::array<std::uint8_t, 3>;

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

// Black key colour (0, 0, 0).
extern const crgb gclz;
// Fully transparent black: the 32-bit value 0, skipped by buffer copies.
extern const crgba gclaz;
// Opaque white.
extern const crgba gclwhite;
// Opaque black: the 32-bit value 0xFF000000, the font atlas background.
extern const crgba gclblack;
// Opaque red.
extern const crgba gclred;
// Opaque green.
extern const crgba gclgreen;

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

// Builds a colour from red, green, blue and alpha.
inline crgba tcrgba(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    return crgba{b, g, r, a};
}

// The colour as its little-endian 32-bit pixel value.
inline std::uint32_t crgba_value(const crgba& c) {
    return std::uint32_t(c[0]) | std::uint32_t(c[1]) << 8 | std::uint32_t(c[2]) << 16 |
           std::uint32_t(c[3]) << 24;
}

// The pixels of a 32-bit buffer.
inline crgba* pixels32(const typspr& s) { return static_cast<crgba*>(s.pixels); }
