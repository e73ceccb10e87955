// Font tables, the embedded glyph atlas and the bounds of both text writers.
#include "graphics/font_atlas.h"
#include "graphics/text32.h"
#include "graphics/text_common.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Windows-1251 bytes of a few Cyrillic letters.
constexpr char cyr_a_upper = char(0xC0);  // А
constexpr char cyr_yo_upper = char(0xA8); // Ё
constexpr char cyr_yo_lower = char(0xB8); // ё
constexpr char cyr_shcha = char(0xF9);    // щ
constexpr char cyr_short_i = char(0xE9);  // й

struct canvas {
    std::vector<crgba> pix;
    typspr spr{};
    canvas(int w, int h) : pix(std::size_t(w) * h, gclaz) {
        spr.pixels = pix.data();
        spr.width = w;
        spr.height = h;
        spr.loaded = true;
    }
    int count() const {
        int n = 0;
        for (const crgba& c : pix) n += crgba_value(c) != 0;
        return n;
    }
    // Smallest column and row and largest column and row of the set pixels.
    void bounds(int& x1, int& y1, int& x2, int& y2) const {
        x1 = y1 = 1 << 30;
        x2 = y2 = -1;
        for (int y = 0; y < spr.height; ++y)
            for (int x = 0; x < spr.width; ++x)
                if (crgba_value(pix[std::size_t(y) * spr.width + x]) != 0) {
                    x1 = std::min(x1, x), y1 = std::min(y1, y);
                    x2 = std::max(x2, x), y2 = std::max(y2, y);
                }
    }
};

// Characters listed in the glyph order, with their cells.
std::vector<std::pair<char, int>> listed_characters() {
    std::vector<std::pair<char, int>> out;
    for (int b = 0; b < 256; ++b) {
        const int cell = charid(char(b));
        if (cell != font_blank_cell) out.push_back({char(b), cell});
    }
    return out;
}

class font_test : public ::testing::Test {
protected:
    void SetUp() override {
        init_font();
        saved_x = scrx, saved_y = scry;
        scrx = 1920, scry = 1080;
    }
    void TearDown() override { scrx = saved_x, scry = saved_y; }
    std::int32_t saved_x = 0, saved_y = 0;
};

} // namespace

TEST(font_tables, glyph_cells) {
    EXPECT_EQ(charid('1'), 0);
    EXPECT_EQ(charid('0'), 9);
    EXPECT_EQ(charid('!'), 10);
    EXPECT_EQ(charid('&'), 16);
    EXPECT_EQ(charid('?'), 29);
    EXPECT_EQ(charid('q'), 30);
    EXPECT_EQ(charid('m'), 55);
    EXPECT_EQ(charid('Q'), 56);
    EXPECT_EQ(charid('A'), 66);
    EXPECT_EQ(charid(cyr_short_i), 82);
    EXPECT_EQ(charid(cyr_yo_lower), 114);
    EXPECT_EQ(charid(char(0xC9)), 115); // Й
    EXPECT_EQ(charid(cyr_yo_upper), 147);
    EXPECT_EQ(charid('.'), 148);
    EXPECT_EQ(charid(','), 149);
    for (char c : std::string("\x01 \"'[]^_`{}|~\x7f") + char(0x80) + char(0xBF))
        EXPECT_EQ(charid(c), font_blank_cell) << int(std::uint8_t(c));
    // Every cell except the blank one holds exactly one character.
    std::vector<int> uses(150, 0);
    for (auto [c, cell] : listed_characters()) ++uses[std::size_t(cell)];
    for (int cell = 0; cell < 150; ++cell) EXPECT_EQ(uses[std::size_t(cell)], cell == 15 ? 0 : 1);
}

TEST(font_tables, advance_widths) {
    const std::vector<std::pair<char, int>> cases = {
        {'!', 3},         {' ', 4},         {'1', 4},        {'i', 4},          {'j', 5},
        {'f', 6},         {'0', 7},         {'E', 7},        {cyr_yo_upper, 7}, {'4', 8},
        {cyr_a_upper, 8}, {'A', 9},         {'k', 9},        {'%', 10},         {'@', 10},
        {'m', 10},        {'W', 11},        {cyr_shcha, 11}, {'"', 12},         {'\x05', 12},
        {char(0x80), 12}, {char(0xBF), 12}, {'~', 12},
    };
    for (auto [c, w] : cases) EXPECT_EQ(charw(c), w) << int(std::uint8_t(c));
    EXPECT_EQ(gettxtflen("Exit"), 25);
    EXPECT_EQ(gettxtflen(""), 0);
    EXPECT_EQ(gettxtflen("a b"), 20);
}

// The embedded atlas decodes to 110 x 165, its background is exactly gclblack and every
// listed character's cell has glyph pixels inside the cell and within its advance.
TEST_F(font_test, embedded_atlas) {
    ASSERT_TRUE(font_loaded);
    ASSERT_EQ(fnt.size(), 1u);
    const typspr& atlas = *fnt[0];
    ASSERT_NE(atlas.pixels, nullptr);
    EXPECT_EQ(atlas.width, 110);
    EXPECT_EQ(atlas.height, 165);
    EXPECT_EQ(atlas.centre_x, 55);
    EXPECT_EQ(atlas.centre_y, 82);
    EXPECT_EQ(atlas.kind, 1);
    const crgba* p = pixels32(atlas);
    std::uint32_t glyph_value = 0;
    for (int i = 0; i < 110 * 165; ++i) {
        const std::uint32_t v = crgba_value(p[i]);
        if (v == 0xFF000000u) continue;
        if (glyph_value == 0) glyph_value = v;
        EXPECT_EQ(v, glyph_value) << "glyphs are in one colour";
        EXPECT_EQ(v >> 24, 0xFFu);
    }
    auto ink_at = [&](int cell, int k, int r) {
        return crgba_value(p[((cell / 10) * 11 + r) * 110 + (cell % 10) * 11 + k]) != 0xFF000000u;
    };
    for (auto [c, cell] : listed_characters()) {
        int ink = 0, right = -1, left = 11, top = 11;
        for (int r = 0; r < 11; ++r)
            for (int k = 0; k < 11; ++k)
                if (ink_at(cell, k, r))
                    ++ink, right = std::max(right, k), left = std::min(left, k),
                           top = std::min(top, r);
        EXPECT_GT(ink, 0) << "cell " << cell;
        EXPECT_LT(right, charw(c)) << "cell " << cell << " wider than its advance";
        EXPECT_EQ(left, 0) << "cell " << cell << " not at the left of its cell";
    }
    for (int r = 0; r < 11; ++r)
        for (int k = 0; k < 11; ++k) EXPECT_FALSE(ink_at(font_blank_cell, k, r));
    EXPECT_TRUE(ink_at(66, 0, 8) || ink_at(66, 1, 8)) << "A stands on the baseline row 8";
}

TEST_F(font_test, left_aligned_bounds) {
    canvas cv(100, 40);
    wrftxt32(&cv.spr, 0, 0, "A", 0, gclgreen);
    int x1, y1, x2, y2;
    cv.bounds(x1, y1, x2, y2);
    EXPECT_EQ(x1, 0);
    EXPECT_EQ(y1, 0);
    EXPECT_LT(x2, charw('A'));
    EXPECT_LE(y2, 10);

    // Ten W on a 100-wide buffer: nine are drawn, pens 0 to 88.
    canvas ten(100, 20);
    wrftxt32(&ten.spr, 0, 0, std::string(10, 'W'), 0, gclwhite);
    ten.bounds(x1, y1, x2, y2);
    canvas nine(100, 20);
    wrftxt32(&nine.spr, 0, 0, std::string(9, 'W'), 0, gclwhite);
    EXPECT_EQ(ten.pix, nine.pix);
    EXPECT_GE(x2, 88);

    canvas rows(50, 30);
    wrftxt32(&rows.spr, 5, 30 - 11, "8", 0);
    EXPECT_GT(rows.count(), 0);
    rows.bounds(x1, y1, x2, y2);
    EXPECT_LE(y2, 29);
    canvas low(50, 30);
    wrftxt32(&low.spr, 5, 30 - 10, "8", 0);
    wrftxt32(&low.spr, -1, 0, "8", 0);
    wrftxt32(&low.spr, 0, -1, "8", 0);
    wrftxt32(&low.spr, 0, 0, "", 0);
    wrftxt32(&low.spr, 0, 0, "8", 1); // no such font
    EXPECT_EQ(low.count(), 0);
}

TEST_F(font_test, default_colour_is_red_and_blank_cells_draw_nothing) {
    canvas cv(60, 20);
    wrftxt32(&cv.spr, 2, 2, "0", 0);
    bool any = false;
    for (const crgba& c : cv.pix) {
        if (crgba_value(c) == 0) continue;
        any = true;
        EXPECT_EQ(crgba_value(c), crgba_value(gclred));
    }
    EXPECT_TRUE(any);
    canvas blank(60, 20);
    wrftxt32(&blank.spr, 0, 0, std::string(" \"_~") + char(0x80), 0, gclwhite);
    EXPECT_EQ(blank.count(), 0);
    // A space advances 4 and an unlisted character 12.
    canvas a(60, 20), b(60, 20), c(60, 20);
    wrftxt32(&a.spr, 0, 0, " 1", 0, gclwhite);
    wrftxt32(&b.spr, 4, 0, "1", 0, gclwhite);
    wrftxt32(&c.spr, 12, 0, "1", 0, gclwhite);
    EXPECT_EQ(a.pix, b.pix);
    canvas d(60, 20);
    wrftxt32(&d.spr, 0, 0, "_1", 0, gclwhite);
    EXPECT_EQ(d.pix, c.pix);
}

TEST_F(font_test, centred_bounds) {
    canvas cv(200, 60);
    const int w = gettxtflen("Exit");
    wrftxtcnt32(&cv.spr, 100, 20, "Exit", 0, gclwhite);
    canvas ref(200, 60);
    wrftxt32(&ref.spr, 100 - w / 2, 20, "Exit", 0, gclwhite);
    EXPECT_EQ(cv.pix, ref.pix);
    EXPECT_GT(cv.count(), 0);

    canvas none(200, 60);
    wrftxtcnt32(&none.spr, w / 2, 20, "Exit", 0, gclwhite); // x0 = 0
    wrftxtcnt32(&none.spr, 100, 0, "Exit", 0, gclwhite);    // y = 0
    wrftxtcnt32(&none.spr, 100, 1080 - 12, "Exit", 0, gclwhite);
    EXPECT_EQ(none.count(), 0);

    // Tests use the screen size, but pixels stay inside a smaller destination.
    canvas small(30, 15);
    wrftxtcnt32(&small.spr, 25, 10, "WWWW", 0, gclwhite);
    int x1, y1, x2, y2;
    small.bounds(x1, y1, x2, y2);
    EXPECT_GT(small.count(), 0);
    EXPECT_LE(x2, 29);
    EXPECT_LE(y2, 14);
}

// Renders a sample of every glyph for a visual check of legibility when asked for.
TEST_F(font_test, sample_text_is_drawn) {
    canvas cv(400, 60);
    const std::string latin = "Tessaly: Exit, Reset 0123456789 +-=/?";
    const std::string cyr = "\xd1\xea\xee\xf0\xee\xf1\xf2\xfc \xc9\xf6\xf3\xea\xe5\xed \xa8\xb8";
    wrftxt32(&cv.spr, 2, 2, latin, 0, gclwhite);
    wrftxt32(&cv.spr, 2, 20, cyr, 0, gclgreen);
    int x1, y1, x2, y2;
    cv.bounds(x1, y1, x2, y2);
    EXPECT_EQ(y1, 2);
    EXPECT_GE(x2, gettxtflen(latin) - 12);
    EXPECT_LT(x2, 2 + gettxtflen(latin));
}

// Punctuation that sits on the baseline reads as what it is: the full stop and the lower
// dot of the colon are solid blocks on the baseline rows with no ink above them, so "9.816"
// does not read as "9+816" (a plus sign has ink on three rows and a bar across its middle).
TEST_F(font_test, full_stop_is_a_dot_on_the_baseline) {
    const crgba* p = pixels32(*fnt[0]);
    struct mark_case {
        char c;
        int top_row; // the rows of the dot looked at start here
    };
    for (const mark_case m : {mark_case{'.', 0}, mark_case{':', 5}}) {
        const int cell = charid(m.c);
        int x1 = 11, y1 = 11, x2 = -1, y2 = -1, ink = 0;
        for (int r = m.top_row; r < 11; ++r)
            for (int k = 0; k < 11; ++k)
                if (crgba_value(p[((cell / 10) * 11 + r) * 110 + (cell % 10) * 11 + k]) !=
                    0xFF000000u) {
                    ++ink;
                    x1 = std::min(x1, k), y1 = std::min(y1, r);
                    x2 = std::max(x2, k), y2 = std::max(y2, r);
                }
        EXPECT_EQ(y2, 8) << m.c << ": on the baseline row";
        EXPECT_LE(y2 - y1, 1) << m.c << ": at most two rows high";
        EXPECT_EQ(ink, (x2 - x1 + 1) * (y2 - y1 + 1)) << m.c << ": a solid block";
    }
    // Drawn, the dot of "9.8" shows between the digits and only in the lower rows.
    canvas cv(40, 12);
    wrftxt32(&cv.spr, 0, 0, ".", 0, gclwhite);
    int x1, y1, x2, y2;
    cv.bounds(x1, y1, x2, y2);
    EXPECT_GE(y1, 7);
    EXPECT_LT(x2, charw('.'));
}

// After done_font nothing is drawn; starting the font again restores it.
TEST_F(font_test, restart) {
    done_font();
    EXPECT_FALSE(font_loaded);
    EXPECT_TRUE(fnt.empty());
    canvas cv(60, 20);
    wrftxt32(&cv.spr, 0, 0, "8", 0, gclwhite);
    EXPECT_EQ(cv.count(), 0);
    init_font();
    ASSERT_TRUE(font_loaded);
    wrftxt32(&cv.spr, 0, 0, "8", 0, gclwhite);
    EXPECT_GT(cv.count(), 0);
}

// The array built into the program holds exactly the committed atlas file.
TEST(font_atlas, embedded_bytes_match_the_committed_png) {
    std::ifstream in(std::string(TESSALY_SOURCE_DIR) + "/graphics/font_atlas.png",
                     std::ios::binary);
    ASSERT_TRUE(in.good());
    const std::vector<char> file{std::istreambuf_iterator<char>(in), {}};
    ASSERT_EQ(std::int64_t(file.size()), std::int64_t(font_atlas_png_size));
    EXPECT_EQ(std::memcmp(file.data(), font_atlas_png, file.size()), 0);
}
