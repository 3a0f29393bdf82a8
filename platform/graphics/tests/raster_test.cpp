// The canvas's pixel rules as the pixel-setting backends share them: line
// pixels and dashes, hatches, shapes and polygon spans.
#include "platform/graphics/raster.h"

#include <gtest/gtest.h>

#include <string>

using namespace platform;

namespace raster_test {
namespace {

std::string LinePixels(std::span<const TPoint> points, TPenStyle style) {
    std::string out;
    ForEachLinePixel(points, style, [&](int32_t x, int32_t y) {
        out += "(" + std::to_string(x) + "," + std::to_string(y) + ")";
    });
    return out;
}

}  // namespace

TEST(RasterLines, BresenhamWithoutTheEndPoint) {
    struct Case {
        std::vector<TPoint> points;
        const char* pixels;
    };
    const Case cases[] = {
        {{{0, 0}, {4, 2}}, "(0,0)(1,1)(2,1)(3,2)"},
        {{{4, 2}, {0, 0}}, "(4,2)(3,1)(2,1)(1,0)"},
        {{{0, 0}, {0, 3}, {2, 3}}, "(0,0)(0,1)(0,2)(0,3)(1,3)"},
        {{{5, 5}, {5, 5}}, ""},
        {{{0, 0}, {-2, -2}}, "(0,0)(-1,-1)"},
    };
    for (const Case& c : cases) EXPECT_EQ(LinePixels(c.points, TPenStyle::psSolid), c.pixels);
}

TEST(RasterLines, DashesRunOnOverTheSegments) {
    // psDot: 3 on, 3 off; the second segment goes on where the first stopped.
    const TPoint bent[] = {{0, 0}, {4, 0}, {4, 5}};
    EXPECT_EQ(LinePixels(bent, TPenStyle::psDot), "(0,0)(1,0)(2,0)(4,2)(4,3)(4,4)");
    int32_t on = 0;
    const TPoint longLine[] = {{0, 0}, {48, 0}};
    ForEachLinePixel(longLine, TPenStyle::psDash, [&](int32_t x, int32_t) {
        EXPECT_LT(x % 24, 18) << x;
        ++on;
    });
    EXPECT_EQ(on, 36);
    const int32_t dashDotDot[] = {9, 3, 3, 3, 3, 3};
    EXPECT_TRUE(std::equal(PenDashPattern(TPenStyle::psDashDotDot).begin(),
                           PenDashPattern(TPenStyle::psDashDotDot).end(), std::begin(dashDotDot)));
    EXPECT_TRUE(PenDashPattern(TPenStyle::psSolid).empty());
}

TEST(RasterLines, SegmentsOutsideTheBoundsArePassedOverInStep) {
    // The first segment lies far outside: its 2,000,000 pixels are not
    // visited, yet the dots of the last go on where they would have.
    const TPoint far[] = {{-3000000, -5}, {-1000000, -5}, {-1000000, 0}, {-999990, 0}};
    const TRect bounds{-1000000, 0, 0, 10};
    std::string seen;
    int32_t visits = 0;
    ForEachLinePixel(
        far, TPenStyle::psDot,
        [&](int32_t x, int32_t y) {
            ++visits;
            seen += "(" + std::to_string(x) + "," + std::to_string(y) + ")";
        },
        &bounds);
    // 2,000,005 pixels come before (-1000000, 0): 2,000,005 mod 6 = 1, so
    // the dots (3 on, 3 off) stand at their second pixel there.
    EXPECT_EQ(seen, "(-1000000,0)(-999999,0)(-999995,0)(-999994,0)(-999993,0)");
    EXPECT_EQ(visits, 5);
}

TEST(RasterLines, BoundsLeaveThePixelsInsideAsTheyWere) {
    // The same pixels inside the bounds with and without them, for lines
    // of every direction and slope through and beside the bounds.
    const TRect bounds{3, 2, 17, 11};
    for (int32_t tx = -12; tx <= 30; tx += 7)
        for (int32_t ty = -9; ty <= 24; ty += 5) {
            const TPoint line[] = {{tx, ty}, {20 - tx, 13 - ty}, {tx / 2, 20}};
            SCOPED_TRACE(std::to_string(tx) + "," + std::to_string(ty));
            std::string all, bounded;
            ForEachLinePixel(line, TPenStyle::psDashDot, [&](int32_t x, int32_t y) {
                if (x >= bounds.Left && x < bounds.Right && y >= bounds.Top && y < bounds.Bottom)
                    all += "(" + std::to_string(x) + "," + std::to_string(y) + ")";
            });
            ForEachLinePixel(
                line, TPenStyle::psDashDot,
                [&](int32_t x, int32_t y) {
                    bounded += "(" + std::to_string(x) + "," + std::to_string(y) + ")";
                },
                &bounds);
            EXPECT_EQ(bounded, all);
        }
}

TEST(RasterBrushes, HatchesAlignToTheDeviceOrigin) {
    struct Case {
        TBrushStyle style;
        TPoint set, unset;
    };
    const Case cases[] = {
        {TBrushStyle::bsHorizontal, {3, 16}, {3, 15}}, {TBrushStyle::bsVertical, {-8, 3}, {-7, 3}},
        {TBrushStyle::bsFDiagonal, {10, 2}, {10, 3}},  {TBrushStyle::bsBDiagonal, {5, 3}, {5, 4}},
        {TBrushStyle::bsCross, {1, 8}, {1, 7}},        {TBrushStyle::bsDiagCross, {-3, 5}, {-3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.style));
        EXPECT_TRUE(BrushCovers(c.style, c.set.X, c.set.Y));
        EXPECT_FALSE(BrushCovers(c.style, c.unset.X, c.unset.Y));
    }
    EXPECT_TRUE(BrushCovers(TBrushStyle::bsSolid, 7, 7));
}

TEST(RasterShapes, EllipsePixelsAndRectangleOutlines) {
    // A 10 x 6 ellipse with a one-pixel pen: the middle row's ends are outline.
    const TRect r{0, 0, 10, 6};
    EXPECT_EQ(RoundRectPixel(0, 3, r, {10, 6}, 1), TShapePixel::spOutline);
    EXPECT_EQ(RoundRectPixel(5, 3, r, {10, 6}, 1), TShapePixel::spInside);
    EXPECT_EQ(RoundRectPixel(0, 0, r, {10, 6}, 1), TShapePixel::spOutside);
    EXPECT_EQ(RoundRectPixel(0, 0, r, {0, 0}, 1), TShapePixel::spOutline);  // square corners
    EXPECT_EQ(RoundRectPixel(5, 3, r, {10, 6}, 3), TShapePixel::spOutline);
    EXPECT_EQ(RoundRectPixel(0, 3, r, {10, 6}, 0), TShapePixel::spInside);  // no pen
    EXPECT_EQ(RectangleOutline({2, 3, 5, 4}),
              (std::vector<TPoint>{{2, 3}, {4, 3}, {4, 3}, {2, 3}, {2, 3}}));
    EXPECT_EQ(RectangleOutline({2, 3, 3, 4}), (std::vector<TPoint>{{2, 3}, {3, 3}}));
}

TEST(RasterPolygons, SpansCoverThePixelCentresInside) {
    // A square with a square hole: alternate leaves the hole, winding (both
    // rings turning the same way) fills it.
    const std::vector<std::vector<TPointF>> rings = {{{0, 0}, {6, 0}, {6, 4}, {0, 4}},
                                                     {{2, 1}, {4, 1}, {4, 3}, {2, 3}}};
    std::string alternate, winding;
    ForEachPolygonSpan(
        rings, TPolyFillMode::pfAlternate, 0, 100, [&](int32_t y, int32_t a, int32_t b) {
            alternate +=
                std::to_string(y) + ":" + std::to_string(a) + "-" + std::to_string(b) + " ";
        });
    ForEachPolygonSpan(rings, TPolyFillMode::pfWinding, 1, 3, [&](int32_t y, int32_t a, int32_t b) {
        winding += std::to_string(y) + ":" + std::to_string(a) + "-" + std::to_string(b) + " ";
    });
    EXPECT_EQ(alternate, "0:0-6 1:0-2 1:4-6 2:0-2 2:4-6 3:0-6 ");
    EXPECT_EQ(winding, "1:0-2 1:2-4 1:4-6 2:0-2 2:2-4 2:4-6 ");
    std::string triangle;
    ForEachPolygonSpan({{{0, 0}, {4, 4}, {0, 4}}}, TPolyFillMode::pfAlternate, 0, 10,
                       [&](int32_t y, int32_t a, int32_t b) {
                           triangle += std::to_string(y) + ":" + std::to_string(a) + "-" +
                                       std::to_string(b) + " ";
                       });
    // Row 0's centre line meets the slanted edge at 0.5: no centre lies before it.
    EXPECT_EQ(triangle, "1:0-1 2:0-2 3:0-3 ");
}

}  // namespace raster_test
