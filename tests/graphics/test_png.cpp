// PNG decoding: small images built in the test for every supported colour type and depth,
// each filter, split IDAT and refused types; damaged input; and the PNG suite files.
#include "graphics/png.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using bytes = std::vector<std::uint8_t>;

void put32(bytes& out, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(std::uint8_t(v >> s));
}

void add_chunk(bytes& out, const char* type, const bytes& data) {
    put32(out, std::uint32_t(data.size()));
    bytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    put32(out, std::uint32_t(crc32(0, body.data(), uInt(body.size()))));
}

bytes zlib_compress(const bytes& raw) {
    uLongf n = compressBound(uLong(raw.size()));
    bytes out(n);
    EXPECT_EQ(compress2(out.data(), &n, raw.data(), uLong(raw.size()), 9), Z_OK);
    out.resize(n);
    return out;
}

int paeth_predictor(int a, int b, int c) {
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// Filters one row of raw bytes with the given type (the encoder side of the PNG filters).
bytes filter_row(int type, const bytes& row, const bytes& prev, int bpp) {
    bytes out(row.size());
    for (std::size_t i = 0; i < row.size(); ++i) {
        const int a = i >= std::size_t(bpp) ? row[i - bpp] : 0;
        const int b = prev[i];
        const int c = i >= std::size_t(bpp) ? prev[i - bpp] : 0;
        int pred = 0;
        if (type == 1) pred = a;
        if (type == 2) pred = b;
        if (type == 3) pred = (a + b) / 2;
        if (type == 4) pred = paeth_predictor(a, b, c);
        out[i] = std::uint8_t(row[i] - pred);
    }
    return out;
}

// Description of a test image: unfiltered rows of packed samples.
struct png_spec {
    std::uint32_t width = 1, height = 1;
    int depth = 8, colour_type = 2;
    std::vector<bytes> rows;  // unfiltered row bytes
    std::vector<int> filters; // filter per row (0 when missing)
    bytes palette;            // PLTE data (RGB triples)
    int idat_parts = 1;       // IDAT split into this many chunks
    bool with_ihdr = true, with_idat = true;
};

int bytes_per_pixel(const png_spec& s) {
    const int channels = s.colour_type == 2   ? 3
                         : s.colour_type == 6 ? 4
                         : s.colour_type == 4 ? 2
                                              : 1;
    return std::max(1, channels * s.depth / 8);
}

bytes raw_image_data(const png_spec& s) {
    bytes raw;
    bytes prev(s.rows.empty() ? 0 : s.rows[0].size(), 0);
    for (std::size_t y = 0; y < s.rows.size(); ++y) {
        const int f = y < s.filters.size() ? s.filters[y] : 0;
        raw.push_back(std::uint8_t(f));
        const bytes filtered =
            f <= 4 ? filter_row(f, s.rows[y], prev, bytes_per_pixel(s)) : s.rows[y];
        raw.insert(raw.end(), filtered.begin(), filtered.end());
        prev = s.rows[y];
    }
    return raw;
}

bytes encode(const png_spec& s, const bytes* idat_override = nullptr) {
    bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (s.with_ihdr) {
        bytes ihdr;
        put32(ihdr, s.width);
        put32(ihdr, s.height);
        ihdr.insert(ihdr.end(), {std::uint8_t(s.depth), std::uint8_t(s.colour_type), 0, 0, 0});
        add_chunk(out, "IHDR", ihdr);
    }
    if (!s.palette.empty()) add_chunk(out, "PLTE", s.palette);
    add_chunk(out, "tEXt", bytes{'a', 0, 'b'});
    if (s.with_idat) {
        const bytes z = idat_override ? *idat_override : zlib_compress(raw_image_data(s));
        const std::size_t part = z.size() / std::size_t(s.idat_parts) + 1;
        for (std::size_t at = 0; at < z.size(); at += part)
            add_chunk(out, "IDAT",
                      bytes(z.begin() + at, z.begin() + std::min(z.size(), at + part)));
    }
    add_chunk(out, "IEND", {});
    return out;
}

// Result of one decode, with the pixels copied out and released.
struct decoded {
    bool ok = false;
    std::int32_t width = -1, height = -1;
    std::vector<crgba> pixels;
};

decoded decode(const bytes& file, bool keyed = false, bool opaque = true, crgb key = gclz) {
    decoded d{};
    crgba* out = reinterpret_cast<crgba*>(&d); // overwritten by the call
    crgba* r = ldpngbuf(file.data(), std::int32_t(file.size()), keyed, opaque, key, d.width,
                        d.height, out);
    EXPECT_EQ(r, out);
    d.ok = r != nullptr;
    if (r) {
        d.pixels.assign(r, r + std::size_t(d.width) * std::size_t(d.height));
        delete[] r;
    }
    return d;
}

void expect_failure(const decoded& d, const std::string& what) {
    EXPECT_FALSE(d.ok) << what;
    EXPECT_EQ(d.width, 0) << what;
    EXPECT_EQ(d.height, 0) << what;
}

png_spec one_row(int colour_type, int depth, std::uint32_t width, bytes row) {
    png_spec s{};
    s.colour_type = colour_type;
    s.depth = depth;
    s.width = width;
    s.height = 1;
    s.rows = {std::move(row)};
    return s;
}

bytes read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return bytes(std::istreambuf_iterator<char>(in), {});
}

} // namespace

TEST(ldpngbuf, rgb_pixel_alpha_rules) {
    const bytes file = encode(one_row(2, 8, 1, {10, 20, 30}));
    const decoded d = decode(file);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.width, 1);
    EXPECT_EQ(d.height, 1);
    EXPECT_EQ(d.pixels[0], (crgba{30, 20, 10, 255}));
    EXPECT_EQ(decode(file, true, true, crgb{30, 20, 10}).pixels[0], (crgba{30, 20, 10, 0}));
    EXPECT_EQ(decode(file, true, true, crgb{10, 20, 30}).pixels[0], (crgba{30, 20, 10, 255}));
    EXPECT_EQ(decode(file, false, false).pixels[0], (crgba{30, 20, 10, 0}));
}

TEST(ldpngbuf, grey_depths) {
    struct grey_case {
        int depth;
        std::uint32_t width;
        bytes row;
        std::vector<int> expected;
    };
    const std::vector<grey_case> cases = {
        {1, 10, {0b10110000, 0b01000000}, {255, 0, 255, 255, 0, 0, 0, 0, 0, 255}},
        {2, 5, {0b11100100, 0b01000000}, {192, 128, 64, 0, 64}},
        {4, 3, {0xF1, 0x80}, {240, 16, 128}},
        {8, 3, {0, 77, 255}, {0, 77, 255}},
        {16, 2, {0x12, 0x34, 0xAB, 0xCD}, {0x12, 0xAB}},
    };
    for (const grey_case& c : cases) {
        const decoded d = decode(encode(one_row(0, c.depth, c.width, c.row)));
        ASSERT_TRUE(d.ok) << c.depth;
        ASSERT_EQ(d.pixels.size(), c.expected.size());
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            const auto v = std::uint8_t(c.expected[i]);
            EXPECT_EQ(d.pixels[i], (crgba{v, v, v, 255})) << c.depth << " pixel " << i;
        }
    }
}

TEST(ldpngbuf, palette_depths) {
    bytes palette;
    for (int i = 0; i < 16; ++i)
        palette.insert(palette.end(),
                       {std::uint8_t(252 - i), std::uint8_t(i), std::uint8_t(3 * i)});
    struct pal_case {
        int depth;
        std::uint32_t width;
        bytes row;
        std::vector<int> indices;
    };
    const std::vector<pal_case> cases = {
        {1, 3, {0b01100000}, {0, 1, 1}},
        {2, 4, {0b00011011}, {0, 1, 2, 3}},
        {4, 3, {0x0F, 0x70}, {0, 15, 7}},
        {8, 2, {9, 0}, {9, 0}},
    };
    for (const pal_case& c : cases) {
        png_spec s = one_row(3, c.depth, c.width, c.row);
        s.palette = palette;
        const decoded d = decode(encode(s));
        ASSERT_TRUE(d.ok) << c.depth;
        for (std::size_t i = 0; i < c.indices.size(); ++i) {
            const int k = c.indices[i];
            EXPECT_EQ(d.pixels[i],
                      (crgba{std::uint8_t(3 * k), std::uint8_t(k), std::uint8_t(252 - k), 255}))
                << c.depth << " pixel " << i;
        }
    }
    // Keyed palette pixels compare blue, green, red with the key.
    png_spec s = one_row(3, 8, 2, {0, 1});
    s.palette = palette;
    const decoded keyed = decode(encode(s), true, true, crgb{0, 0, 252});
    EXPECT_EQ(keyed.pixels[0][3], 0);
    EXPECT_EQ(keyed.pixels[1][3], 255);
}

TEST(ldpngbuf, rgba_keeps_its_alpha) {
    const bytes file = encode(one_row(6, 8, 2, {1, 2, 3, 4, 10, 20, 30, 0}));
    for (bool opaque : {false, true}) {
        const decoded d = decode(file, true, opaque, crgb{3, 2, 1});
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.pixels[0], (crgba{3, 2, 1, 4}));
        EXPECT_EQ(d.pixels[1], (crgba{30, 20, 10, 0}));
    }
}

// Every filter type on every row of a random RGB and a random 2-bit grey image, and the
// IDAT split over several chunks, decode to the unfiltered pixels.
TEST(ldpngbuf, filters_and_split_idat) {
    std::mt19937 rng(7);
    png_spec s{};
    s.width = 13;
    s.height = 10;
    for (std::uint32_t y = 0; y < s.height; ++y) {
        bytes row(3 * s.width);
        for (auto& b : row) b = std::uint8_t(rng());
        s.rows.push_back(row);
        s.filters.push_back(int(y % 5));
    }
    const decoded one = decode(encode(s));
    ASSERT_TRUE(one.ok);
    for (std::uint32_t y = 0; y < s.height; ++y)
        for (std::uint32_t x = 0; x < s.width; ++x) {
            const bytes& r = s.rows[y];
            EXPECT_EQ(one.pixels[y * s.width + x],
                      (crgba{r[3 * x + 2], r[3 * x + 1], r[3 * x], 255}))
                << "row " << y << " filter " << s.filters[y];
        }
    s.idat_parts = 5;
    EXPECT_EQ(decode(encode(s)).pixels, one.pixels);

    png_spec g{};
    g.colour_type = 0;
    g.depth = 2;
    g.width = 9;
    g.height = 5;
    for (std::uint32_t y = 0; y < g.height; ++y) {
        bytes row(3);
        for (auto& b : row) b = std::uint8_t(rng());
        g.rows.push_back(row);
        g.filters.push_back(int(4 - y));
    }
    const decoded gd = decode(encode(g));
    ASSERT_TRUE(gd.ok);
    for (std::uint32_t y = 0; y < g.height; ++y)
        for (std::uint32_t x = 0; x < g.width; ++x) {
            const int v = (g.rows[y][x / 4] >> (6 - 2 * (x % 4))) & 3;
            EXPECT_EQ(gd.pixels[y * g.width + x][0], v * 64);
        }
}

// A filter type above 4 leaves the row as stored.
TEST(ldpngbuf, unknown_filter_leaves_row) {
    png_spec s = one_row(0, 8, 3, {5, 6, 7});
    s.filters = {9};
    const decoded d = decode(encode(s));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.pixels[2], (crgba{7, 7, 7, 255}));
}

TEST(ldpngbuf, refused_types) {
    const std::vector<std::pair<int, int>> refused = {{4, 8}, {2, 16}, {6, 16}, {0, 3}, {3, 16},
                                                      {2, 4}, {1, 8},  {5, 8},  {0, 0}, {7, 8}};
    for (auto [type, depth] : refused) {
        png_spec s = one_row(type, depth, 2, bytes(8, 0));
        s.palette = {1, 2, 3};
        expect_failure(decode(encode(s)),
                       "type " + std::to_string(type) + " depth " + std::to_string(depth));
    }
}

TEST(ldpngbuf, damaged_input) {
    png_spec good = one_row(2, 8, 4, bytes(12, 0x55));
    good.height = 2;
    good.rows.push_back(bytes(12, 0x66));
    const bytes file = encode(good);
    ASSERT_TRUE(decode(file).ok);

    png_spec no_ihdr = good;
    no_ihdr.with_ihdr = false;
    expect_failure(decode(encode(no_ihdr)), "no IHDR");
    png_spec no_idat = good;
    no_idat.with_idat = false;
    expect_failure(decode(encode(no_idat)), "no IDAT");

    // Chunk length past the end of the buffer: IHDR claims more data than there is.
    bytes long_chunk = file;
    long_chunk[8 + 3] = 200;
    expect_failure(decode(long_chunk), "chunk length past the end");
    bytes huge_chunk = file;
    huge_chunk[8] = 0xFF;
    expect_failure(decode(huge_chunk), "chunk length above 2^31");

    png_spec pal = one_row(3, 8, 3, {0, 1, 2});
    pal.palette = {1, 1, 1, 2, 2, 2};
    expect_failure(decode(encode(pal)), "palette index beyond the palette");
    pal.palette.clear();
    expect_failure(decode(encode(pal)), "palette image without palette");

    png_spec absurd = good;
    absurd.width = 1u << 20;
    absurd.height = 1u << 20;
    expect_failure(decode(encode(absurd, &file)), "absurd width x height");
    png_spec zero = good;
    zero.width = 0;
    expect_failure(decode(encode(zero)), "zero width");
    png_spec big = good;
    big.width = 0x80000000u;
    expect_failure(decode(encode(big)), "width above 2^31 - 1");

    // Inflated data shorter than the image: a valid stream of one row for two rows.
    png_spec short_image = good;
    short_image.rows.pop_back();
    const bytes one_row_stream = zlib_compress(raw_image_data(short_image));
    expect_failure(decode(encode(good, &one_row_stream)), "stream short of the image");

    // Truncated stream and corrupted stream (wrong check sum, broken block).
    const bytes full = zlib_compress(raw_image_data(good));
    const bytes truncated(full.begin(), full.end() - 6);
    expect_failure(decode(encode(good, &truncated)), "truncated stream");
    bytes bad_check = full;
    bad_check.back() ^= 0xFF;
    expect_failure(decode(encode(good, &bad_check)), "bad adler32");
    bytes bad_header = full;
    bad_header[0] = 0x00;
    expect_failure(decode(encode(good, &bad_header)), "bad zlib header");

    // IHDR too short to hold its fields.
    bytes short_ihdr = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    add_chunk(short_ihdr, "IHDR", {0, 0, 0, 4, 0, 0});
    expect_failure(decode(short_ihdr), "short IHDR");

    expect_failure(decode(bytes{}), "empty");
    decoded d{};
    crgba* out = nullptr;
    EXPECT_EQ(ldpngbuf(nullptr, 100, false, true, gclz, d.width, d.height, out), nullptr);
    EXPECT_EQ(out, nullptr);
}

// Every prefix of a valid file decodes cleanly or fails cleanly; only prefixes that keep
// all the image data succeed, and then with the full image.
TEST(ldpngbuf, every_truncation) {
    png_spec s = one_row(3, 4, 7, {0x01, 0x23, 0x45, 0x60});
    s.palette = bytes(7 * 3, 9);
    const bytes file = encode(s);
    const decoded whole = decode(file);
    ASSERT_TRUE(whole.ok);
    for (std::size_t n = 0; n < file.size(); ++n) {
        const bytes cut(file.begin(), file.begin() + std::ptrdiff_t(n));
        const decoded d = decode(cut);
        if (d.ok)
            EXPECT_EQ(d.pixels, whole.pixels) << n;
        else
            expect_failure(d, "prefix " + std::to_string(n));
    }
}

// The PNG suite: expected results follow this decoder's rules (supported types decode,
// interlaced images decode as if not interlaced, ancillary chunks and the signature and
// CRCs are not checked).
TEST(ldpngbuf, png_suite) {
    const std::filesystem::path root = "../shared/testdata/pngsuite";
    if (!std::filesystem::exists(root)) GTEST_SKIP() << "no PNG suite at " << root;
    const std::set<std::string> refused = {
        "basn4a08", "basi4a08", "bgai4a08", "bgbn4a08", "basn2c16", "basi2c16", "basn4a16",
        "basi4a16", "basn6a16", "basi6a16", "bgai4a16", "bgan6a16", "bggn4a16", "bgyn6a16",
        "oi1n2c16", "oi2n2c16", "oi4n2c16", "oi9n2c16", "tbbn2c16", "tbgn2c16",
        // corrupt: bad colour type, bad depth, missing image data, line-ending damage
        // that shortens the IHDR length
        "xc1n0g08", "xc9n2c08", "xd0n2c08", "xd3n2c08", "xd9n2c08", "xdtn0g01", "xlfn0g04"};
    int files = 0;
    std::map<std::string, std::vector<crgba>> decoded_images;
    for (const char* dir : {"primary", "16bit", "corrupt"}) {
        for (const auto& entry : std::filesystem::directory_iterator(root / dir)) {
            const std::string name = entry.path().stem().string();
            const decoded d = decode(read_file(entry.path()));
            ++files;
            if (refused.count(name)) {
                expect_failure(d, name);
                continue;
            }
            // Palette images decoded as non-interlaced data can index past the palette.
            const bool interlaced = name[3] == 'i';
            if (interlaced && !d.ok) {
                expect_failure(d, name);
                continue;
            }
            ASSERT_TRUE(d.ok) << name;
            int size = 32;
            if (name[0] == 's' && name[1] != 'x') size = std::stoi(name.substr(1, 2));
            EXPECT_EQ(d.width, size) << name;
            EXPECT_EQ(d.height, size) << name;
            decoded_images[name] = d.pixels;
        }
    }
    EXPECT_GE(files, 100);
    // Same image at different compression levels and with IDAT split differently.
    for (const char* n : {"z03n2c08", "z06n2c08", "z09n2c08"})
        EXPECT_EQ(decoded_images[n], decoded_images["z00n2c08"]) << n;
    for (const char* n : {"oi2n0g16", "oi4n0g16", "oi9n0g16"})
        EXPECT_EQ(decoded_images[n], decoded_images["oi1n0g16"]) << n;
    // A damaged signature or header CRC does not stop decoding: same image as the original.
    EXPECT_EQ(decoded_images["xs1n0g01"], decoded_images["basn0g01"]);
    EXPECT_EQ(decoded_images["xhdn0g08"], decoded_images["basn0g08"]);
    EXPECT_EQ(decoded_images["xcrn0g04"], decoded_images["basn0g04"]);
    // basn0g08 is a grey ramp: the first pixels run 0, 1, 2, ... along the top row.
    EXPECT_EQ(decoded_images["basn0g08"][1], (crgba{1, 1, 1, 255}));
    EXPECT_EQ(decoded_images["basn0g16"][0][3], 255);
}
