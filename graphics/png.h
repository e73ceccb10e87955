// PNG decoder: turns a PNG image held in memory into 32-bit crgba pixels. Supports grey
// 1/2/4/8/16 bits, RGB 8, palette 1/2/4/8 and RGBA 8; damaged input is refused.
#pragma once

#include "graphics/grph.h"

#include <cstdint>
#include <vector>

// One chunk as read from the buffer.
struct pngchklf {
    std::uint32_t length = 0;           // data length in bytes
    char type[4] = {};                  // the four type characters
    const std::uint8_t* data = nullptr; // the chunk's data inside the buffer
    std::uint8_t crc[4] = {};           // CRC bytes as stored (not checked)
};

// Palette: one entry per PLTE triple, stored blue, green, red.
using pngpaltyp = std::vector<crgb>;

// Decodes the PNG in buffer[0, size). On success returns width * height pixels, rows top to
// bottom, allocated with new[] and owned by the caller (release with delete[]); the same
// pointer is stored in pixels. On failure returns null with width, height 0 and pixels null.
// Grey, RGB and palette pixels get alpha 255 when opaque, else 0; when keyed, pixels whose
// blue, green, red equal key get alpha 0. RGBA pixels keep their own alpha.
crgba* ldpngbuf(const std::uint8_t* buffer, std::int32_t size, bool keyed, bool opaque,
                const crgb& key, std::int32_t& width, std::int32_t& height, crgba*& pixels);
