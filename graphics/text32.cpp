// Text drawing into 32-bit buffers from the glyph atlas in fnt. Each character is drawn as
// its whole 11 x 11 cell: atlas pixels other than gclblack become the text colour.
#include "graphics/text32.h"

#include "graphics/text_common.h"

namespace {

// The atlas of fnt[font] when it can be drawn from: pixels present and at least the size
// of the cell grid, so every cell read stays inside it.
const typspr* usable_font(std::uint8_t font) {
    if (!font_loaded || font >= fnt.size() || fnt[font] == nullptr) return nullptr;
    const typspr* atlas = fnt[font];
    if (atlas->pixels == nullptr || atlas->width != font_atlas_width ||
        atlas->height < font_atlas_height)
        return nullptr;
    return atlas;
}

bool has_pixels(const typspr* dst) {
    return dst != nullptr && dst->pixels != nullptr && dst->width > 0 && dst->height > 0;
}

// Draws the cell of c with its top-left pixel at (x, y). When clip is set, pixels outside
// dst are skipped; otherwise the caller has checked that the cell lies inside dst.
void draw_cell(const typspr& dst, const typspr& atlas, std::int64_t x, std::int64_t y, char c,
               const crgba& colour, bool clip) {
    const std::uint32_t background = crgba_value(gclblack);
    const std::int32_t g = charid(c);
    const std::int64_t ax = (g % font_cells_per_row) * font_cell;
    const std::int64_t ay = (g / font_cells_per_row) * font_cell;
    const crgba* src = pixels32(atlas);
    crgba* out = pixels32(dst);
    for (std::int64_t r = 0; r < font_cell; ++r) {
        for (std::int64_t k = 0; k < font_cell; ++k) {
            if (crgba_value(src[(ay + r) * font_atlas_width + ax + k]) == background) continue;
            const std::int64_t px = x + k, py = y + r;
            if (clip && (px < 0 || px >= dst.width || py < 0 || py >= dst.height)) continue;
            out[py * dst.width + px] = colour;
        }
    }
}

std::int32_t advance_of(char c) { return c == ' ' ? 4 : charw(c); }

} // namespace

void wrftxt32(ptypspr dst, std::int32_t x, std::int32_t y, std::string_view text, std::uint8_t font,
              const crgba& colour) {
    const typspr* atlas = usable_font(font);
    if (atlas == nullptr || !has_pixels(dst)) return;
    if (x < 0 || y < 0 || std::int64_t(y) >= std::int64_t(dst->height) - 10) return;
    std::int64_t pen = 0;
    for (char c : text) {
        if (x + pen + 10 >= dst->width) return;
        draw_cell(*dst, *atlas, x + pen, y, c, colour, false);
        pen += advance_of(c);
    }
}

void wrftxt32(ptypspr dst, std::int32_t x, std::int32_t y, std::string_view text,
              std::uint8_t font) {
    wrftxt32(dst, x, y, text, font, gclred);
}

void wrftxtcnt32(ptypspr dst, std::int32_t x, std::int32_t y, std::string_view text,
                 std::uint8_t font, const crgba& colour) {
    const typspr* atlas = usable_font(font);
    if (atlas == nullptr || !has_pixels(dst)) return;
    const std::int64_t half = gettxtflen(text) / 2;
    const std::int64_t x0 = x - half;
    if (!(x0 > 0 && x0 < std::int64_t(scrx) - half - 11 && y > 0 && y < std::int64_t(scry) - 12))
        return;
    // The bounds above use the screen size, so pixels are still clipped to dst itself.
    std::int64_t pen = 0;
    for (char c : text) {
        draw_cell(*dst, *atlas, x0 + pen, y, c, colour, true);
        pen += advance_of(c);
    }
}
