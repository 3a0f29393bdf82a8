// Test helpers of the graphics tests: bitmaps of the current backend and a
// one-letter-per-pixel dump of their pixels.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/graphics/graphics.h"

namespace platform {

// One letter per pixel: '.' white, 'R' red, 'B' blue, 'G' lime, 'K' black,
// 'Y' yellow, 'A' aqua, 'F' fuchsia, '?' any other colour.
inline std::string Dump(const TBitmap& b) {
    std::string out;
    for (int32_t y = 0; y < b.Height(); ++y) {
        for (int32_t x = 0; x < b.Width(); ++x) {
            TColor c = b.Pixel(x, y) & 0xFFFFFF;
            out += c == clWhite     ? '.'
                   : c == clRed     ? 'R'
                   : c == clBlue    ? 'B'
                   : c == clLime    ? 'G'
                   : c == clBlack   ? 'K'
                   : c == clYellow  ? 'Y'
                   : c == clAqua    ? 'A'
                   : c == clFuchsia ? 'F'
                                    : '?';
        }
        out += '\n';
    }
    return out;
}

// The pixels of two bitmaps of one size that differ by more than a small
// step in any channel (antialiased glyph edges may move by a step between
// font renderings).
inline int64_t DifferingPixels(const TBitmap& a, const TBitmap& b) {
    int64_t n = 0;
    for (int32_t y = 0; y < a.Height(); ++y)
        for (int32_t x = 0; x < a.Width(); ++x) {
            const TColor p = a.Pixel(x, y);
            const TColor q = b.Pixel(x, y);
            for (int shift = 0; shift < 24; shift += 8) {
                const int32_t d = static_cast<int32_t>((p >> shift) & 0xFF) -
                                  static_cast<int32_t>((q >> shift) & 0xFF);
                if (d > 48 || d < -48) {
                    ++n;
                    break;
                }
            }
        }
    return n;
}

inline std::unique_ptr<TBitmap> NewBitmap(int32_t w, int32_t h) {
    auto b = GraphicsBackend().CreateBitmap();
    b->SetSize(w, h);
    return b;
}

// A bitmap of one colour.
inline std::unique_ptr<TBitmap> FilledBitmap(int32_t w, int32_t h, TColor color) {
    auto b = NewBitmap(w, h);
    b->Canvas().Brush().Color = color;
    b->Canvas().FillRect(TRect{0, 0, w, h});
    return b;
}

// A 2 x 2 bitmap: red, blue over lime, black.
inline std::unique_ptr<TBitmap> Quad() {
    auto b = NewBitmap(2, 2);
    b->SetPixel(0, 0, clRed);
    b->SetPixel(1, 0, clBlue);
    b->SetPixel(0, 1, clLime);
    b->SetPixel(1, 1, clBlack);
    return b;
}

}  // namespace platform
