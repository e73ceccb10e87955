// GUI colours, target buffer and the rectangle and text helpers.
#include "gui/gg_sys.h"

#include "display/sdi_rec.h"
#include "graphics/graph32.h"
#include "graphics/text32.h"

#include <cmath>
#include <limits>

// Holds the shared GUI colours and the target buffer pointer, and draws rectangles and centred
// text through the lower graphics routines. gg_sys_reset fills in the colours once at start-up
// through a static object. List, field, toggle and button records copy their colours when made, so
// changing these variables later does not recolour them. Both drawing helpers call check_spr
// first, which binds the buffer on first use.
crgba wswcl_widget_transparent{};
crgba wswcl_header{};
crgba wswcl_downed{};
crgba wswcl_border{};
crgba wswcl_base_transparent{};
crgba wswcl_header_text{};
crgba wswcl_text{};
ptypspr gg_spr = nullptr;

namespace {

std::uint8_t scale_by_alpha(std::uint8_t v, std::uint8_t a) {
    // For example, 96 at alpha 210 is 79.06 and gives 79.
    return static_cast<std::uint8_t>(std::nearbyint(double(a) * double(v) / 255.0));
}

// Nearest integer, ties to even, limited to the 32-bit range (NaN gives 0).
std::int32_t round_to_pixel(double v) {
    // NaN needs its own test because fmax would turn it into lo. The limits matter because
    // converting a double outside the integer's range is undefined.
    if (std::isnan(v)) return 0;
    constexpr double lo = std::numeric_limits<std::int32_t>::min();
    constexpr double hi = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(std::nearbyint(std::fmin(std::fmax(v, lo), hi)));
}

// Sets the start-up colours when the program starts.
struct colours_startup {
    colours_startup() { gg_sys_reset(); }
};
// Objects in one source file are initialised in order of definition, so this must stay below the
// colours it sets.
const colours_startup startup{};

} // namespace

crgba atcrgba(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    return tcrgba(scale_by_alpha(r, a), scale_by_alpha(g, a), scale_by_alpha(b, a), a);
}

bool check_spr() {
    // A buffer that is already set is kept; only null is replaced.
    if (!gg_spr) gg_spr = &sdiscrp;
    return gg_spr != nullptr;
}

void sqr_rnd2d(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, std::int32_t,
               const crgba& fill, const crgba& border) {
    if (!check_spr()) return;
    drfrectx32(gg_spr, x, y, w, h, fill);
    // Drawn after the fill so that the fill cannot cover it.
    if (border[3] != 0) drrectx32(gg_spr, x, y, w, h, border);
}

void txtcnt2d(std::string_view text, std::int32_t, double x, double y, const crgba& colour,
              std::uint8_t) {
    if (!check_spr()) return;
    wrftxtcnt32(gg_spr, round_to_pixel(x), round_to_pixel(y + 3), text, 0, colour);
}

void gg_sys_reset() {
    wswcl_widget_transparent = atcrgba(96, 118, 159, 210);
    wswcl_header = atcrgba(96, 118, 159, 188);
    wswcl_downed = atcrgba(96, 138, 159, 210);
    wswcl_border = atcrgba(225, 225, 255, 190);
    wswcl_base_transparent = atcrgba(128, 128, 128, 210);
    wswcl_header_text = atcrgba(225, 255, 225, 255);
    wswcl_text = atcrgba(255, 255, 255, 255);
    gg_spr = nullptr;
}
