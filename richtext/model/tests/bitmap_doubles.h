// Bitmaps for painting tests: the colours they paint with, one filled with a
// colour, and the area of a bitmap that holds painted (not white) pixels.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>

#include "platform/graphics/graphics.h"
#include "platform/system/graphtypes.h"

namespace richtext::testing {

constexpr platform::TColor kWhite = 0xFFFFFF;
constexpr platform::TColor kRed = 0x0000FF;
constexpr platform::TColor kBlue = 0xFF0000;

inline std::unique_ptr<platform::TBitmap> Filled(int32_t w, int32_t h, platform::TColor color) {
    std::unique_ptr<platform::TBitmap> b = platform::GraphicsBackend().CreateBitmap();
    b->SetSize(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) b->SetPixel(x, y, color);
    return b;
}

// The smallest rectangle holding every pixel that is not white; empty when
// all are white.
inline platform::TRect PaintedArea(const platform::TBitmap& b) {
    platform::TRect r{b.Width(), b.Height(), 0, 0};
    for (int32_t y = 0; y < b.Height(); ++y)
        for (int32_t x = 0; x < b.Width(); ++x)
            if (b.Pixel(x, y) != kWhite) {
                r.Left = std::min(r.Left, x);
                r.Top = std::min(r.Top, y);
                r.Right = std::max(r.Right, x + 1);
                r.Bottom = std::max(r.Bottom, y + 1);
            }
    return r.IsEmpty() ? platform::TRect{} : r;
}

}  // namespace richtext::testing
