// A cleared 32-bit pixel buffer for the drawing tests, with pixel reads.
#pragma once

#include "graphics/grph.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// A cleared 32-bit buffer of w x h pixels.
struct canvas {
    std::vector<crgba> px;
    typspr spr{};
    canvas(int32_t w, int32_t h) : px(std::size_t(w) * std::size_t(h), gclaz) {
        spr.pixels = px.data();
        spr.width = w;
        spr.height = h;
        spr.loaded = true;
    }
    uint32_t at(int32_t x, int32_t y) const {
        return crgba_value(px[std::size_t(y) * std::size_t(spr.width) + std::size_t(x)]);
    }
    bool set(int32_t x, int32_t y) const { return at(x, y) != 0; }
    int32_t count() const {
        int32_t n = 0;
        for (const crgba& c : px) n += crgba_value(c) != 0 ? 1 : 0;
        return n;
    }
    // Pixel (x, y) as it lies in memory.
    crgba pixel(int32_t x, int32_t y) const {
        return px[std::size_t(y) * std::size_t(spr.width) + std::size_t(x)];
    }
    bool same(const canvas& o) const {
        for (std::size_t i = 0; i < px.size(); ++i) {
            if (crgba_value(px[i]) != crgba_value(o.px[i])) return false;
        }
        return true;
    }
};
