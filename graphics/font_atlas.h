// The glyph atlas PNG embedded in the program. The array is generated at configure time
// from graphics/font_atlas.png (rebuilt by tools/font/); see graphics/CMakeLists.txt.
#pragma once

#include <cstdint>

// Bytes of the atlas PNG file.
extern const std::uint8_t font_atlas_png[];
// Length of font_atlas_png in bytes.
extern const std::int32_t font_atlas_png_size;
