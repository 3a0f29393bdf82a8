// The canvas's pixel rules for backends that set pixels themselves: line
// pixels with dash patterns, hatch patterns, round-rectangle coverage and
// polygon spans, so that every such backend draws the same pixels.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "platform/graphics/graphics.h"

namespace platform {

// The on and off runs of a dash style, in line pixels; empty for a solid
// line (psDash 18 on 6 off, psDot 3 on 3 off, psDashDot 9 6 3 6,
// psDashDotDot 9 3 3 3 3 3).
std::span<const int32_t> PenDashPattern(TPenStyle style);

// Whether a brush of the style sets the device pixel (x, y): hatches are
// aligned to the device's (0, 0); solid sets every pixel.
bool BrushCovers(TBrushStyle style, int32_t x, int32_t y);

// Visits the pixels of a polyline in order: each segment by Bresenham's
// rule without its end point, only the pixels the dash pattern of Style
// leaves on, the pattern running on from segment to segment. The pen's
// width is left to the caller. With Bounds only the pixels inside them are
// visited, in time that grows with the part of the line inside them (the
// pixels outside still count for the pattern).
void ForEachLinePixel(std::span<const TPoint> points, TPenStyle style,
                      const std::function<void(int32_t x, int32_t y)>& visit,
                      const TRect* bounds = nullptr);

// Whether the point (X, Y) lies inside the round rectangle (L, T, R, B)
// whose corners are quarters of an ellipse Cw by Ch (an ellipse when they
// span it; R and B outside).
bool InsideRoundRect(double x, double y, double l, double t, double r, double b, double cw,
                     double ch);

// Where a pixel lies in a filled round rectangle or ellipse whose outline
// the pen draws W pixels wide (0: no pen): outside it, on the outline (its
// centre inside the shape but not inside the shape shrunk by W on every
// side), or inside (the brush's).
enum class TShapePixel : uint8_t { spOutside = 0, spOutline = 1, spInside = 2 };
TShapePixel RoundRectPixel(int32_t x, int32_t y, const TRect& rect, TSize corner, double w);

// The closed line a rectangle's pen frame runs along: through the corner
// pixels (L, T), (R - 1, T), (R - 1, B - 1), (L, B - 1) and back; for a
// one-pixel rectangle the one segment that sets its pixel.
std::vector<TPoint> RectangleOutline(const TRect& rect);

// Visits, row by row within the rows Top to Bottom - 1, the runs of pixels
// whose centres (x + 0.5, y + 0.5) lie inside the rings (edges through the
// points, the fill rule deciding): row Y, columns From to To - 1 (not
// limited to any device).
void ForEachPolygonSpan(const std::vector<std::vector<TPointF>>& rings, TPolyFillMode mode,
                        int32_t top, int32_t bottom,
                        const std::function<void(int32_t y, int32_t from, int32_t to)>& visit);

}  // namespace platform
