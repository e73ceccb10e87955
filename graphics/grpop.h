// Clipping of a buffer-to-buffer copy: which part of a source placed at (x, y) lands on the
// destination, as start pointers, a size in pixels and row strides in bytes.
#pragma once

#include "graphics/grph.h"

#include <cstdint>

// Clips src placed with its top-left pixel at (x, y) on dst; sb and db are the source and
// destination bytes per pixel. On true the copy is height rows of width pixels starting at
// src_start and dst_start; after each row the positions advance by the row bytes minus the
// copied row bytes. Returns false (outputs untouched) when nothing is to be copied: a missing
// buffer, an unloaded source, an empty pixel pointer or a placement entirely outside dst.
bool calc_border(ptypspr dst, ptypspr src, std::int32_t x, std::int32_t y, std::int32_t sb,
                 std::int32_t db, std::uint8_t*& src_start, std::uint8_t*& dst_start,
                 std::int32_t& width, std::int32_t& height, std::int32_t& dst_row_bytes,
                 std::int32_t& src_row_bytes, std::int32_t& copy_row_bytes);
