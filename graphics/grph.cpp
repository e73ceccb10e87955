// The screen and font globals.
#include "graphics/grph.h"

std::int32_t scrx = 0;
std::int32_t scry = 0;
std::int32_t scrbit = 32;
std::int32_t scrbitbin = 4;
std::array<crgb, 256> thepal{};

std::vector<ptypspr> fnt;
bool font_loaded = false;
