// libFuzzer target for the PNG decoder: any input must decode or fail cleanly, and a
// success must hand back width * height pixels that can be read and released.
#include "graphics/png.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 0x7FFFFFFF) return 0;
    // The first byte picks the alpha options so every path of the conversion is reached.
    const bool keyed = size > 0 && (data[0] & 1) != 0;
    const bool opaque = size > 0 && (data[0] & 2) != 0;
    std::int32_t w = -1, h = -1;
    crgba* pixels = nullptr;
    crgba* r = ldpngbuf(data, std::int32_t(size), keyed, opaque, crgb{0, 0, 0}, w, h, pixels);
    if (r != pixels) std::abort();
    if (r == nullptr) {
        if (w != 0 || h != 0) std::abort();
        return 0;
    }
    if (w <= 0 || h <= 0) std::abort();
    // Read every pixel so the sanitizers see any short allocation.
    std::uint32_t sum = 0;
    for (std::int64_t i = 0; i < std::int64_t(w) * h; ++i) sum += crgba_value(r[i]);
    volatile std::uint32_t sink = sum;
    (void)sink;
    delete[] r;
    return 0;
}
