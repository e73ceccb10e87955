// Character searches used to split text, and trimming. Text is 8-bit, positions are 1-based and 0
// means "not found". Searching for a blank also matches a tab.
#pragma once

#include <cstdint>
#include <string_view>

// Position of the first occurrence of c in text, or 0.
int32_t getfsymp(std::string_view text, char c);

// Position of the n-th occurrence of c in text; 0 when there are fewer, or n < 1.
int32_t getnsymp(std::string_view text, char c, int32_t n);

// text without the blanks and control characters (codes 0 to 32) at either end: how scene
// lines and every value read from text are trimmed.
std::string_view strtrim(std::string_view text);
