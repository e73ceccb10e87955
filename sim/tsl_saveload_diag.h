// Findings of the scene reader: checks of value text (numbers that read as 0, hex digits,
// quoting, colour ranges), key-name hints and element shape checks. Used only when the
// loader is given a diagnostics sink; the loader's own reading never depends on them.
#pragma once

#include "sim/tsl_saveload.h"

#include <string>
#include <string_view>
#include <vector>

// Text for a message: up to 60 characters, longer text cut to 57 and "...".
std::string shown(std::string_view text);

// " (did you mean \"K\"?)" with the known key nearest to key by edit distance.
std::string nearest_hint(std::string_view key, const std::vector<std::string_view>& known);
// A hint when a section line equals a known one except for letter case; else "".
std::string section_case_hint(std::string_view section_line);

// Each reports to d at line when the text does not read as written.
// A real: not a number, or beyond the range of a double (both read as 0).
void check_real(scene_diag_rec* d, int32_t line, std::string_view text, const char* what);
// An outline coordinate, read in single precision: as check_real, with the float's range.
void check_coord(scene_diag_rec* d, int32_t line, std::string_view text, const char* what);
// check_real, and a warning for a negative spring damping (value is what was read).
void check_damp(scene_diag_rec* d, int32_t line, std::string_view text, double value);
void check_int(scene_diag_rec* d, int32_t line, std::string_view text, int32_t value,
               const char* what);
void check_hex(scene_diag_rec* d, int32_t line, std::string_view text, const char* what);
void check_pair(scene_diag_rec* d, int32_t line, std::string_view text, const char* what);
void check_quoted(scene_diag_rec* d, int32_t line, std::string_view text, const char* what);
void check_colour(scene_diag_rec* d, int32_t line, std::string_view text, vec rgb);

// Reports an element that the builder turns into no fixture or into fewer pieces.
void check_element_shape(scene_diag_rec* d, int32_t line, const ob_elem_rec& e);
