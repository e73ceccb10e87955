// Clipping of buffer-to-buffer copies.
#include "graphics/grpop.h"

#include <cstddef>

// Trims the left, top, right and bottom edges in turn, each by adding zero or a negative amount,
// so a source overhanging two opposite edges ends up exactly as large as dst in that direction.
bool calc_border(ptypspr dst, ptypspr src, std::int32_t x, std::int32_t y, std::int32_t sb,
                 std::int32_t db, std::uint8_t*& src_start, std::uint8_t*& dst_start,
                 std::int32_t& width, std::int32_t& height, std::int32_t& dst_row_bytes,
                 std::int32_t& src_row_bytes, std::int32_t& copy_row_bytes) {
    if (dst == nullptr || src == nullptr || !src->loaded) return false;
    if (dst->pixels == nullptr || src->pixels == nullptr) return false;
    if (dst->width <= 0 || dst->height <= 0 || src->width < 0 || src->height < 0) return false;
    // x == -src->width passes and gives width 0, so true can come with an empty copy; y behaves
    // alike.
    if (x < -src->width || x >= dst->width || y < -src->height || y >= dst->height) return false;

    // Offsets in pixels, formed in 64 bits so large buffers cannot overflow them.
    std::int32_t w = src->width;
    std::int32_t h = src->height;
    std::ptrdiff_t src_offset = 0;
    std::ptrdiff_t dst_offset = std::ptrdiff_t(y) * dst->width + x;
    std::int32_t row_len = src->width;
    if (x < 0) {
        w += x;
        // With x = -3, copying starts at source column 3 and destination column 0.
        src_offset += -x;
        dst_offset = std::ptrdiff_t(y) * dst->width;
        row_len = src->width + x;
    }
    if (y < 0) {
        h += y;
        src_offset += std::ptrdiff_t(-y) * src->width;
        // Cancels the negative row term already in dst_offset, bringing it back to row 0.
        dst_offset += std::ptrdiff_t(-y) * dst->width;
    }
    if (std::int64_t(x) + src->width >= dst->width) {
        // A 6-wide source at x = 8 on a 10-wide dst gives -4, leaving 2 columns.
        const std::int32_t grow = dst->width - x - src->width;
        w += grow;
        row_len += grow;
    }
    if (std::int64_t(y) + src->height >= dst->height) h += dst->height - y - src->height;

    width = w;
    height = h;
    dst_row_bytes = db * dst->width;
    src_row_bytes = sb * src->width;
    copy_row_bytes = db * row_len;
    src_start = static_cast<std::uint8_t*>(src->pixels) + sb * src_offset;
    dst_start = static_cast<std::uint8_t*>(dst->pixels) + db * dst_offset;
    return true;
}
