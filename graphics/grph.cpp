// Named colours and the screen and font globals.
#include "graphics/grph.h"

const crgb gclz{0, 0, 0};
const crgba gclaz{0, 0, 0, 0};
const crgba gclwhite{255, 255, 255, 255};
const crgba gclblack{0, 0, 0, 255};
const crgba gclred{0, 0, 255, 255};
const crgba gclgreen{0, 255, 0, 255};

std::int32_t scrx = 0;
std::int32_t scry = 0;
std::int32_t scrbit = 32;
std::int32_t scrbitbin = 4;
std::array<crgb, 256> thepal{};

std::vector<ptypspr> fnt;
bool font_loaded = false;
