// Colours: the byte orders every module shares (drawing, the GUI, the display host, and the
// drawing colour the physics engine keeps on each fixture), the named colours and the two
// conversions. Plain values; nothing here draws.
#pragma once

#include <array>
#include <cstdint>

// Colour of four bytes in memory order blue, green, red, alpha. Read as a little-endian
// 32-bit word it is alpha << 24 | red << 16 | green << 8 | blue.
using crgba = std::array<std::uint8_t, 4>;

// Colour of three bytes in memory order blue, green, red (palette entries, colour keys).
using crgb = std::array<std::uint8_t, 3>;

// Black key colour (0, 0, 0).
inline constexpr crgb gclz{0, 0, 0};
// Fully transparent black: the 32-bit value 0, skipped by buffer copies.
inline constexpr crgba gclaz{0, 0, 0, 0};
// Opaque white.
inline constexpr crgba gclwhite{255, 255, 255, 255};
// Opaque black: the 32-bit value 0xFF000000, the font atlas background.
inline constexpr crgba gclblack{0, 0, 0, 255};
// Opaque red.
inline constexpr crgba gclred{0, 0, 255, 255};
// Opaque green.
inline constexpr crgba gclgreen{0, 255, 0, 255};

// Builds a colour from red, green, blue and alpha.
inline crgba tcrgba(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    return crgba{b, g, r, a};
}

// The colour as its little-endian 32-bit pixel value.
inline std::uint32_t crgba_value(const crgba& c) {
    return std::uint32_t(c[0]) | std::uint32_t(c[1]) << 8 | std::uint32_t(c[2]) << 16 |
           std::uint32_t(c[3]) << 24;
}
