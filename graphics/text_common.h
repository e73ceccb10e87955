// The proportional bitmap font: glyph cell and advance width of each Windows-1251 byte, the
// text width measure and the font start-up that decodes the embedded glyph atlas into fnt[0].
#pragma once

#include <cstdint>
#include <string_view>

// Atlas geometry: cells of 11 x 11 pixels, 10 per row, 15 rows.
constexpr std::int32_t font_cell = 11;
constexpr std::int32_t font_cells_per_row = 10;
constexpr std::int32_t font_atlas_width = 110;
constexpr std::int32_t font_atlas_height = 165;
// The blank cell every unlisted character maps to.
constexpr std::int32_t font_blank_cell = 15;

// Glyph cell (0 to 149) of a character.
std::int32_t charid(char c);

// Advance width in pixels of a character.
std::int32_t charw(char c);

// Width in pixels of a text: 4 per space, charw for every other character.
std::int32_t gettxtflen(std::string_view text);

// Font start-up: decodes the embedded atlas into fnt[0] and sets font_loaded. The program
// calls it once at start; calling it again does nothing.
void init_font();

// Releases the atlas pixels and the fnt entry and clears font_loaded.
void done_font();
