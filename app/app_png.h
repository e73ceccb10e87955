// Screenshots: a 32-bit screen buffer written as an 8-bit RGB PNG, top row first, alpha
// ignored.
#pragma once

#include "graphics/grph.h"

#include <string>

// Writes the buffer to path as PNG. Returns false with error = "PATH: REASON" on failure;
// a failed write removes the partial file.
bool write_png_screenshot(const typspr& buffer, const std::string& path, std::string& error);
