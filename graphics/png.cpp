// PNG decoder on zlib. Walks the chunks, gathers the IDAT data, inflates it, undoes the row
// filters and converts every pixel to crgba. Every read is bounds-checked: a chunk running
// past the buffer, a missing IHDR or IDAT, an absurd size, a short or corrupt zlib stream
// and a palette index beyond the palette all give the failure result.
#include "graphics/png.h"

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>

namespace {

// Largest image accepted, in pixels (64 MiB of output); the program's own atlas is tiny.
constexpr std::int64_t max_pixels = std::int64_t(1) << 24;
// Deflate cannot expand data by more than this factor, so an image needing more inflated
// bytes than this times the compressed size is short and refused before allocating.
constexpr std::int64_t max_inflate_ratio = 1032;

// Image parameters from IHDR.
struct png_header {
    std::int64_t width = 0;
    std::int64_t height = 0;
    int depth = 0;
    int colour_type = 0;
    bool seen = false;
};

// Colour types of IHDR byte 9.
constexpr int png_type_grey = 0;
constexpr int png_type_rgb = 2;
constexpr int png_type_palette = 3;
constexpr int png_type_rgba = 6;

// Pixel layouts the decoder converts.
enum class png_format {
    grey,    // 1, 2, 4 or 8 bits, packed
    grey16,  // 16 bits, the high byte used
    rgb,     // 8 bits per channel
    palette, // 1, 2, 4 or 8 bit indices, packed
    rgba,    // 8 bits per channel
};

// How rows are laid out for one colour type and bit depth.
struct png_plan {
    png_format format = png_format::grey;
    int bits = 8;               // bits per sample (the index for a palette)
    std::int64_t row_bytes = 0; // bytes per unfiltered row, without the filter byte
    int filter_bpp = 1;         // bytes per pixel for the filters, at least 1
};

// The colour type and depth pairs decoded; every other pair is refused.
struct png_layout {
    int colour_type;
    int depth;
    png_format format;
    int channels;
};
constexpr png_layout png_layouts[] = {
    {png_type_grey, 1, png_format::grey, 1},       {png_type_grey, 2, png_format::grey, 1},
    {png_type_grey, 4, png_format::grey, 1},       {png_type_grey, 8, png_format::grey, 1},
    {png_type_grey, 16, png_format::grey16, 1},    {png_type_rgb, 8, png_format::rgb, 3},
    {png_type_palette, 1, png_format::palette, 1}, {png_type_palette, 2, png_format::palette, 1},
    {png_type_palette, 4, png_format::palette, 1}, {png_type_palette, 8, png_format::palette, 1},
    {png_type_rgba, 8, png_format::rgba, 4},
};

std::uint32_t be32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 |
           std::uint32_t(p[3]);
}

bool type_is(const pngchklf& c, const char* t) { return std::memcmp(c.type, t, 4) == 0; }

// Splits buffer into chunks from byte 8 on; false when a chunk runs past the end.
bool read_chunks(const std::uint8_t* buf, std::int64_t size, std::vector<pngchklf>& chunks) {
    std::int64_t pos = 8;
    while (pos < size - 4) {
        if (pos + 8 > size) return false;
        pngchklf c{};
        c.length = be32(buf + pos);
        std::memcpy(c.type, buf + pos + 4, 4);
        if (c.length > 0x7FFFFFFFu) return false;
        const std::int64_t data = pos + 8;
        if (data + std::int64_t(c.length) + 4 > size) return false;
        c.data = buf + data;
        std::memcpy(c.crc, buf + data + c.length, 4);
        chunks.push_back(c);
        pos = data + c.length + 4;
    }
    return true;
}

// Takes IHDR (the last one wins) and PLTE from the chunks; false on a short IHDR.
bool read_header(const std::vector<pngchklf>& chunks, png_header& h, pngpaltyp& palette) {
    for (const pngchklf& c : chunks) {
        if (type_is(c, "IHDR")) {
            if (c.length < 13) return false;
            h.width = be32(c.data);
            h.height = be32(c.data + 4);
            h.depth = c.data[8];
            h.colour_type = c.data[9];
            h.seen = true;
        } else if (type_is(c, "PLTE")) {
            palette.clear();
            for (std::uint32_t i = 0; i + 3 <= c.length; i += 3)
                palette.push_back(crgb{c.data[i + 2], c.data[i + 1], c.data[i]});
        }
    }
    return true;
}

// Row layout of a supported colour type and depth; false for refused combinations.
bool make_plan(const png_header& h, png_plan& plan) {
    for (const png_layout& l : png_layouts) {
        if (l.colour_type != h.colour_type || l.depth != h.depth) continue;
        const std::int64_t bits_per_pixel = std::int64_t(l.channels) * l.depth;
        plan = {l.format, l.depth, (h.width * bits_per_pixel + 7) / 8,
                int(std::max<std::int64_t>(1, bits_per_pixel / 8))};
        return true;
    }
    return false;
}

// Inflates the zlib stream into exactly out_size bytes; false unless the output is filled
// by a stream that decodes without error (data beyond the image is ignored).
bool inflate_all(const std::vector<std::uint8_t>& in, std::uint8_t* out, std::size_t out_size) {
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) return false;
    zs.next_in = const_cast<Bytef*>(in.data());
    zs.avail_in = uInt(in.size());
    zs.next_out = out;
    zs.avail_out = uInt(out_size);
    bool ok = inflateReset(&zs) == Z_OK;
    if (ok) {
        const int ret = inflate(&zs, Z_FINISH);
        const bool clean = ret == Z_STREAM_END || ret == Z_OK || ret == Z_BUF_ERROR;
        ok = clean && zs.avail_out == 0;
    }
    inflateEnd(&zs);
    return ok;
}

int paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = p > a ? p - a : a - p;
    const int pb = p > b ? p - b : b - p;
    const int pc = p > c ? p - c : c - p;
    if (pa <= pb && pa <= pc) return a;
    if (pb <= pc) return b;
    return c;
}

// Undoes the filter of one row in place; prev is the previous unfiltered row or zeros.
void unfilter_row(int type, std::uint8_t* row, const std::uint8_t* prev, std::int64_t n, int bpp) {
    switch (type) {
    case 1:
        for (std::int64_t i = bpp; i < n; ++i) row[i] = std::uint8_t(row[i] + row[i - bpp]);
        break;
    case 2:
        for (std::int64_t i = 0; i < n; ++i) row[i] = std::uint8_t(row[i] + prev[i]);
        break;
    case 3:
        for (std::int64_t i = 0; i < n; ++i) {
            const int left = i >= bpp ? row[i - bpp] : 0;
            row[i] = std::uint8_t(row[i] + (left + prev[i]) / 2);
        }
        break;
    case 4:
        for (std::int64_t i = 0; i < n; ++i) {
            const int left = i >= bpp ? row[i - bpp] : 0;
            const int upleft = i >= bpp ? prev[i - bpp] : 0;
            row[i] = std::uint8_t(row[i] + paeth(left, prev[i], upleft));
        }
        break;
    default:
        break; // 0 none; types above 4 leave the row as it is
    }
}

// Sample x of a row packed at 1, 2, 4 or 8 bits, most significant bits first.
int packed_sample(const std::uint8_t* row, std::int64_t x, int bits) {
    if (bits == 8) return row[x];
    const std::int64_t per_byte = 8 / bits;
    const int shift = 8 - bits * int(x % per_byte + 1);
    return (row[x / per_byte] >> shift) & ((1 << bits) - 1);
}

// Factor from a packed grey sample to 8 bits: 1 bit to 0 or 255, 2 and 4 bits by shifting
// (3 becomes 192, 15 becomes 240), 8 bits as they are.
int grey_scale(int bits) { return bits == 1 ? 255 : 256 >> bits; }

// Converts one unfiltered row into out; false on a palette index beyond the palette.
bool convert_row(const png_plan& plan, const std::uint8_t* row, std::int64_t width,
                 const pngpaltyp& palette, bool keyed, bool opaque, const crgb& key, crgba* out) {
    const std::uint8_t alpha = opaque ? 255 : 0;
    for (std::int64_t x = 0; x < width; ++x) {
        crgba px{};
        switch (plan.format) {
        case png_format::grey:
            px[0] = std::uint8_t(packed_sample(row, x, plan.bits) * grey_scale(plan.bits));
            break;
        case png_format::grey16:
            px[0] = row[2 * x];
            break;
        case png_format::rgb:
            px = crgba{row[3 * x + 2], row[3 * x + 1], row[3 * x], 0};
            break;
        case png_format::rgba:
            px = crgba{row[4 * x + 2], row[4 * x + 1], row[4 * x], row[4 * x + 3]};
            break;
        case png_format::palette: {
            const std::size_t index = std::size_t(packed_sample(row, x, plan.bits));
            if (index >= palette.size()) return false;
            px = crgba{palette[index][0], palette[index][1], palette[index][2], 0};
        }
        }
        const bool grey = plan.format == png_format::grey || plan.format == png_format::grey16;
        if (grey) px[1] = px[2] = px[0];
        if (plan.format != png_format::rgba) {
            px[3] = alpha;
            if (keyed && px[0] == key[0] && px[1] == key[1] && px[2] == key[2]) px[3] = 0;
        }
        out[x] = px;
    }
    return true;
}

// The whole decode; null on any failure.
crgba* decode(const std::uint8_t* buf, std::int64_t size, bool keyed, bool opaque, const crgb& key,
              std::int64_t& width, std::int64_t& height) {
    std::vector<pngchklf> chunks;
    if (!read_chunks(buf, size, chunks)) return nullptr;
    png_header h{};
    pngpaltyp palette;
    if (!read_header(chunks, h, palette) || !h.seen) return nullptr;
    if (h.width <= 0 || h.height <= 0 || h.width > 0x7FFFFFFF || h.height > 0x7FFFFFFF)
        return nullptr;
    if (h.width * h.height > max_pixels) return nullptr;

    std::vector<std::uint8_t> gathered;
    bool any_idat = false;
    for (const pngchklf& c : chunks)
        if (type_is(c, "IDAT")) {
            any_idat = true;
            gathered.insert(gathered.end(), c.data, c.data + c.length);
        }
    if (!any_idat) return nullptr;

    png_plan plan{};
    if (!make_plan(h, plan)) return nullptr;
    const std::int64_t stride = plan.row_bytes + 1;
    const std::int64_t raw_size = h.height * stride;
    if (raw_size > std::int64_t(gathered.size()) * max_inflate_ratio + 1024) return nullptr;
    std::vector<std::uint8_t> raw(std::size_t(raw_size), 0);
    if (!inflate_all(gathered, raw.data(), raw.size())) return nullptr;
    gathered = {};

    std::unique_ptr<crgba[]> pixels(new crgba[std::size_t(h.width * h.height)]{});
    const std::vector<std::uint8_t> zeros(std::size_t(plan.row_bytes), 0);
    for (std::int64_t y = 0; y < h.height; ++y) {
        std::uint8_t* line = raw.data() + y * stride;
        const std::uint8_t* prev = y == 0 ? zeros.data() : line - stride + 1;
        unfilter_row(line[0], line + 1, prev, plan.row_bytes, plan.filter_bpp);
        if (!convert_row(plan, line + 1, h.width, palette, keyed, opaque, key,
                         pixels.get() + y * h.width))
            return nullptr;
    }
    width = h.width;
    height = h.height;
    return pixels.release();
}

} // namespace

crgba* ldpngbuf(const std::uint8_t* buffer, std::int32_t size, bool keyed, bool opaque,
                const crgb& key, std::int32_t& width, std::int32_t& height, crgba*& pixels) {
    width = 0;
    height = 0;
    pixels = nullptr;
    if (buffer == nullptr || size <= 0) return nullptr;
    std::int64_t w = 0, h = 0;
    crgba* result = decode(buffer, size, keyed, opaque, key, w, h);
    if (result == nullptr) return nullptr;
    width = std::int32_t(w);
    height = std::int32_t(h);
    pixels = result;
    return result;
}
