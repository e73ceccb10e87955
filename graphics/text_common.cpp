// Glyph order and advance width tables of the bitmap font, the text width measure and the
// font start-up. Characters are Windows-1251 bytes; the tables are written in UTF-8 below
// and converted to code-page bytes at compile time.
#include "graphics/text_common.h"

#include "graphics/font_atlas.h"
#include "graphics/grph.h"
#include "graphics/png.h"

#include <array>
#include <memory>
#include <string_view>

namespace {

// Next character of a UTF-8 text limited to ASCII and Cyrillic, as its Windows-1251 byte.
constexpr std::uint8_t next_cp1251(std::string_view s, std::size_t& i) {
    const auto b0 = std::uint8_t(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    const unsigned cp = (unsigned(b0 & 0x1F) << 6) | unsigned(std::uint8_t(s[i + 1]) & 0x3F);
    i += 2;
    if (cp == 0x401) return 0xA8;           // Ё
    if (cp == 0x451) return 0xB8;           // ё
    return std::uint8_t(cp - 0x410 + 0xC0); // А..я
}

// Characters of cells 0 to 149 in order; the blank cell 15 is written as a space here and
// skipped when the table is built.
constexpr std::string_view glyph_order = "1234567890"
                                         "!@#$% &*()"
                                         "-=+\\/;:<>?"
                                         "qwertyuiopasdfghjklzxcvbnm"
                                         "QWERTYUIOPASDFGHJKLZXCVBNM"
                                         "йцукенгшщзхъфывапролджэячсмитьбюё"
                                         "ЙЦУКЕНГШЩЗХЪФЫВАПРОЛДЖЭЯЧСМИТЬБЮЁ"
                                         ".,";

constexpr std::array<std::uint8_t, 256> make_charid_table() {
    std::array<std::uint8_t, 256> t{};
    t.fill(std::uint8_t(font_blank_cell));
    std::size_t i = 0;
    for (int cell = 0; i < glyph_order.size(); ++cell) {
        const std::uint8_t c = next_cp1251(glyph_order, i);
        if (cell != font_blank_cell) t[c] = std::uint8_t(cell);
    }
    return t;
}

struct width_group {
    std::int32_t width;
    std::string_view chars;
};

// Advance widths; every character not listed advances 12.
constexpr std::array<width_group, 9> width_groups = {{
    {3, "!:;"},
    {4, " (),./1I\\il"},
    {5, "-=j"},
    {6, "$*<>?f"},
    {7, "+023567890CEFGOSTcdegrstuvxzЁёГЕОСТбвгдезосхэ"},
    {8, "#&4BDJLPRUabhnopqyАБВЗПРУЧЬЭЯаийклнпручья"},
    {9, "AHVYZkДИЙКЛНФЦЪжфцъ"},
    {10, "%@KMNQXmwХШЮмтшыю"},
    {11, "WЖМЩЫщ"},
}};

constexpr std::array<std::uint8_t, 256> make_width_table() {
    std::array<std::uint8_t, 256> t{};
    t.fill(12);
    for (const width_group& g : width_groups)
        for (std::size_t i = 0; i < g.chars.size();)
            t[next_cp1251(g.chars, i)] = std::uint8_t(g.width);
    return t;
}

constexpr std::array<std::uint8_t, 256> charid_table = make_charid_table();
constexpr std::array<std::uint8_t, 256> width_table = make_width_table();

// The atlas record that fnt[0] points at and its decoded pixels; both live until
// done_font or the end of the program.
typspr atlas_record{};
std::unique_ptr<crgba[]> atlas_pixels;

} // namespace

std::int32_t charid(char c) { return charid_table[std::uint8_t(c)]; }

std::int32_t charw(char c) { return width_table[std::uint8_t(c)]; }

std::int32_t gettxtflen(std::string_view text) {
    std::int64_t sum = 0;
    for (char c : text) sum += c == ' ' ? 4 : charw(c);
    return sum > INT32_MAX ? INT32_MAX : std::int32_t(sum);
}

void init_font() {
    if (font_loaded) return;
    std::int32_t w = 0, h = 0;
    crgba* pixels = nullptr;
    ldpngbuf(font_atlas_png, font_atlas_png_size, false, true, gclz, w, h, pixels);
    atlas_pixels.reset(pixels);
    atlas_record = typspr{};
    atlas_record.pixels = pixels;
    atlas_record.width = w;
    atlas_record.height = h;
    atlas_record.centre_x = w / 2;
    atlas_record.centre_y = h / 2;
    atlas_record.kind = 1;
    atlas_record.loaded = pixels != nullptr;
    fnt.assign(1, &atlas_record);
    font_loaded = true;
}

void done_font() {
    fnt.clear();
    atlas_record = typspr{};
    atlas_pixels.reset();
    font_loaded = false;
}
