// The fixed-metric drawing backend.
#include "platform/graphics/fixed/fixed.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/graphics/raster.h"
#include "platform/graphics/scanline.h"

namespace platform {

namespace {

// Returns a character's width in tenths of the em. The order of the tests matters: 'I' is found
// among the narrow characters and 'M' and 'W' among the wide ones before the capital range can
// give them 6.
int32_t Tenths(char16_t c) {
    static const std::u16string_view kNarrow = u" fijlrtI.,;:!|'`()[]{}";
    static const std::u16string_view kWide = u"mwMW@";
    if (kNarrow.find(c) != std::u16string_view::npos) return 3;
    if (kWide.find(c) != std::u16string_view::npos) return 8;
    if (c >= u'A' && c <= u'Z') return 6;
    return 5;
}

// Limits a 64-bit coordinate to plus or minus 2^30 instead of the full int32 range, which leaves
// room to add small offsets afterwards.
int32_t Clamp32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, -(int64_t{1} << 30), int64_t{1} << 30));
}

// Rectangles that do not meet give a result with Right below Left or Bottom below Top. Loops
// running from Left to Right and Top to Bottom then do nothing.
TRect Intersected(const TRect& a, const TRect& b) {
    return {std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
            std::min(a.Bottom, b.Bottom)};
}

}  // namespace

// ---- TFixedMetrics ----

int32_t TFixedMetrics::Em(const TFontData& font) {
    // The sign of Height is dropped, so -12 and 12 both give an em of 12, and 0 gives 1. INT32_MIN
    // has no positive counterpart in 32 bits, hence its own case.
    int32_t h = font.Height;
    if (h < 0) h = h == INT32_MIN ? INT32_MAX : -h;
    return std::max(1, h);
}

int32_t TFixedMetrics::CharWidth(const TFontData& font, char16_t c) {
    // Control characters take no room. Any other character is at least one pixel wide because of
    // the clamp below.
    if (c < 32) return 0;
    int64_t tenths = Tenths(c) + (font.Style.Contains(TFontStyle::fsBold) ? 1 : 0);
    // Adding 5 rounds to the nearest pixel. With an em of 12, 'a' has 5 tenths and gives 65 / 10 =
    // 6; in bold it has 6 tenths and gives 77 / 10 = 7.
    int64_t w = (static_cast<int64_t>(Em(font)) * tenths + 5) / 10;
    return static_cast<int32_t>(std::clamp<int64_t>(w, 1, INT32_MAX));
}

TTextMetric TFixedMetrics::TextMetrics(const TFontData& font) {
    int32_t em = Em(font);
    TTextMetric m;
    m.Height = em;
    // Four fifths of the em, rounded up. An em of 12 gives an ascent of 52 / 5 = 10 and a descent
    // of 2. Descent is taken as the remainder so that the two add up to Height.
    m.Ascent = static_cast<int32_t>((static_cast<int64_t>(em) * 4 + 4) / 5);
    m.Descent = em - m.Ascent;
    m.AveCharWidth = CharWidth(font, u'x');
    m.MaxCharWidth = CharWidth(font, u'W');
    m.Charset = font.Charset;
    return m;
}

// ---- TFixedFont ----

void TFixedFont::RunExtents(std::u16string_view text, bool, std::vector<int32_t>& extents) {
    extents.clear();
    int64_t sum = 0;
    for (char16_t c : text) {
        // Each entry is the running total up to and including its character. The total stops at
        // INT32_MAX instead of wrapping.
        sum = std::min<int64_t>(sum + CharAdvance(c), INT32_MAX);
        extents.push_back(static_cast<int32_t>(sum));
    }
}

// The box a character is drawn as, relative to a baseline at y = 0 with negative values above it.
// Spaces, control characters and advances of zero or less give an empty box, which callers skip.
TRect TFixedFont::GlyphBox(char16_t c, int32_t x, int32_t advance) {
    if (c <= 32 || advance <= 0) return {};
    const TTextMetric m = Metrics();
    // Three quarters of the ascent: 10 gives 7, so the box covers rows -7 to -1.
    const int32_t height = std::max(1, m.Ascent * 3 / 4);
    // One pixel is left free on each side so that neighbouring boxes stay apart: x = 10 with an
    // advance of 6 covers 11 to 14. Below an advance of 3 that gap would leave nothing, so the
    // whole advance is used.
    const int64_t left = advance >= 3 ? int64_t{x} + 1 : x;
    const int64_t right = advance >= 3 ? int64_t{x} + advance - 1 : int64_t{x} + advance;
    return {Clamp32(left), -height, Clamp32(right), 0};
}

void TFixedFont::AppendOutline(std::u16string_view text, std::span<const int32_t> advances,
                               std::vector<TFigure>& figures) {
    int64_t x = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // Characters beyond the end of advances use the font's own width.
        const int32_t advance = i < advances.size() ? advances[i] : CharAdvance(text[i]);
        const TRect box = GlyphBox(text[i], Clamp32(x), advance);
        if (!box.IsEmpty()) {
            const double l = box.Left, t = box.Top, r = box.Right, b = box.Bottom;
            figures.push_back({{l, t}, {r, t}, {r, b}, {l, b}});
        }
        // The position moves on for characters without a box too, so a space still separates its
        // neighbours. It is kept in 64 bits and clamped only when handed to GlyphBox.
        x += advance;
    }
}

// ---- TFixedCanvas ----

TFixedCanvas::TFixedCanvas(int32_t pixelsPerInchX, int32_t pixelsPerInchY, TCanvasKind kind)
    : FPixelsPerInchX(pixelsPerInchX > 0 ? pixelsPerInchX : 96),
      FPixelsPerInchY(pixelsPerInchY > 0 ? pixelsPerInchY : 96),
      FKind(kind) {
    // The font follows the vertical resolution. By now the initialisers have replaced a value of
    // zero or less by 96.
    Font().SetPixelsPerInch(FPixelsPerInchY);
}

std::unique_ptr<TDeviceFont> TFixedCanvas::RealiseFont(const TFontData& data) {
    return std::make_unique<TFixedFont>(data);
}

// ---- TFixedBitmapCanvas ----

TFixedBitmapCanvas::TFixedBitmapCanvas(TFixedBitmap& bitmap)
    : TFixedCanvas(ScreenPixelsPerInch(), ScreenPixelsPerInch()), FBitmap(bitmap) {}

int32_t TFixedBitmapCanvas::BitsPerPixel() const {
    return PixelFormatBits(FBitmap.PixelFormat());
}

// Cuts rect down to the bitmap, the clip and the optional limit. The result is a single box, so
// where the clip has several rectangles callers must still test InClip for each pixel.
TRect TFixedBitmapCanvas::Visible(const TRect& rect, const TRect* limit) const {
    TRect d = Intersected(rect, {0, 0, FBitmap.Width(), FBitmap.Height()});
    if (HasClip()) d = Intersected(d, DeviceClip());
    if (limit) d = Intersected(d, *limit);
    return d;
}

TRect TFixedBitmapCanvas::DeviceExtent() const {
    return {0, 0, FBitmap.Width(), FBitmap.Height()};
}

// The test for a single pixel, with the right and bottom edges of limit excluded, as in the loops
// over Visible.
bool TFixedBitmapCanvas::Writable(int32_t x, int32_t y, const TRect* limit) const {
    if (x < 0 || y < 0 || x >= FBitmap.Width() || y >= FBitmap.Height() || !InClip(x, y))
        return false;
    return !limit || (x >= limit->Left && x < limit->Right && y >= limit->Top && y < limit->Bottom);
}

// Does no clip test of its own: callers must have checked the clip and the limit. SetPixel ignores
// positions outside the bitmap and reduces the colour to the bitmap's format.
void TFixedBitmapCanvas::Plot(int32_t x, int32_t y, TColor color) {
    FBitmap.SetPixel(x, y, color);
}

void TFixedBitmapCanvas::Fill(const TRect& rect, const TDeviceBrush& brush, const TRect* limit) {
    if (!brush.Visible()) return;
    const TRect d = Visible(rect, limit);
    // With no clip, or a clip of one rectangle, Visible has already applied it in full and the
    // test for each pixel can be skipped.
    const bool plain = !HasClip() || ClipRegion().Rects().size() == 1;
    for (int32_t y = d.Top; y < d.Bottom; ++y)
        for (int32_t x = d.Left; x < d.Right; ++x)
            if ((plain || InClip(x, y)) && BrushCovers(brush.Style, x, y)) Plot(x, y, brush.Color);
}

void TFixedBitmapCanvas::DeviceFillRect(const TRect& rect, const TDeviceBrush& brush) {
    Fill(rect, brush);
}

void TFixedBitmapCanvas::DeviceInvertRect(const TRect& rect) {
    const TRect d = Visible(rect);
    // XOR with white flips all 24 colour bits, so black becomes white and 0x0000FF becomes
    // 0xFFFF00.
    for (int32_t y = d.Top; y < d.Bottom; ++y)
        for (int32_t x = d.Left; x < d.Right; ++x)
            if (InClip(x, y)) DeviceSetPixel({x, y}, clWhite, TPixelMode::pmXor);
}

// Reading is not limited by the clip. A point outside the bitmap gives clNone.
TColor TFixedBitmapCanvas::DeviceGetPixel(TPoint p) {
    return FBitmap.Pixel(p.X, p.Y);
}

void TFixedBitmapCanvas::DeviceSetPixel(TPoint p, TColor color, TPixelMode mode) {
    if (!Writable(p.X, p.Y)) return;
    // The present pixel is read before Plot replaces it. The mask keeps the result to the three
    // colour bytes.
    if (mode == TPixelMode::pmXor) color = (FBitmap.Pixel(p.X, p.Y) ^ color) & 0xFFFFFF;
    Plot(p.X, p.Y, color);
}

void TFixedBitmapCanvas::DevicePolyline(std::span<const TPoint> points, const TDevicePen& pen) {
    if (!pen.Visible() || points.size() < 2) return;
    // Each line pixel (x, y) sets the pen's W by W square from
    // (x - back, y - back).
    const int64_t w = std::max(1, pen.Width), back = (w - 1) / 2;
    const TRect reach = Visible({0, 0, FBitmap.Width(), FBitmap.Height()});
    if (reach.IsEmpty()) return;
    // The line pixels whose square meets the visible pixels.
    const auto bound = [](int64_t v) {
        return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    };
    // A line pixel outside the visible box can still reach into it with its square, so the box is
    // widened by the pen. For width 3 and a visible range of 0 up to 100, line pixels from -1 to
    // 100 count. The 64-bit sums are clamped because wide pens can push them past int32.
    const TRect squares{bound(reach.Left - (w - back) + 1), bound(reach.Top - (w - back) + 1),
                        bound(reach.Right + back), bound(reach.Bottom + back)};
    ForEachLinePixel(
        points, pen.Style,
        [&](int32_t x, int32_t y) {
            // The square is cut to reach before looping, so a very wide pen costs no more than the
            // visible pixels for each line pixel.
            for (int64_t py = std::max<int64_t>(y - back, reach.Top);
                 py < std::min<int64_t>(y - back + w, reach.Bottom); ++py)
                for (int64_t px = std::max<int64_t>(x - back, reach.Left);
                     px < std::min<int64_t>(x - back + w, reach.Right); ++px)
                    if (InClip(static_cast<int32_t>(px), static_cast<int32_t>(py)))
                        Plot(static_cast<int32_t>(px), static_cast<int32_t>(py), pen.Color);
        },
        &squares);
}

void TFixedBitmapCanvas::FillRings(const std::vector<std::vector<TPointF>>& rings,
                                   const TDeviceBrush& brush, TPolyFillMode mode,
                                   const TRect* limit) {
    if (!brush.Visible()) return;
    const TRect area = Visible({0, 0, FBitmap.Width(), FBitmap.Height()}, limit);
    if (area.IsEmpty()) return;
    // Rows are restricted by area.Top and area.Bottom, and each span is cut to area's columns
    // inside the callback. Figures reaching far outside the bitmap therefore plot only what is
    // visible.
    ForEachPolygonSpan(
        rings, mode, area.Top, area.Bottom, [&](int32_t y, int32_t from, int32_t to) {
            for (int32_t x = std::max(from, area.Left); x < std::min(to, area.Right); ++x)
                if (Writable(x, y, limit) && BrushCovers(brush.Style, x, y))
                    Plot(x, y, brush.Color);
        });
}

void TFixedBitmapCanvas::DevicePolygon(const std::vector<std::vector<TPoint>>& rings,
                                       const TDevicePen& pen, const TDeviceBrush& brush,
                                       TPolyFillMode mode) {
    std::vector<std::vector<TPointF>> shapes;
    for (const auto& ring : rings) {
        std::vector<TPointF> f;
        for (const TPoint& p : ring)
            f.push_back({static_cast<double>(p.X), static_cast<double>(p.Y)});
        shapes.push_back(std::move(f));
    }
    // All rings are filled together so that mode can decide about overlaps and holes. The outlines
    // follow, because they must lie on top of the filling.
    FillRings(shapes, brush, mode);
    if (!pen.Visible()) return;
    for (const auto& ring : rings) {
        if (ring.empty()) continue;
        std::vector<TPoint> closed = ring;
        // Repeating the first point draws the closing edge. It also gives a ring of one point the
        // two points that DevicePolyline requires.
        closed.push_back(ring.front());
        DevicePolyline(closed, pen);
    }
}

void TFixedBitmapCanvas::DeviceRectangle(const TRect& rect, const TDevicePen& pen,
                                         const TDeviceBrush& brush) {
    // The filling covers the whole rectangle, and the outline is then drawn over its border
    // pixels.
    Fill(rect, brush);
    if (!pen.Visible()) return;
    DevicePolyline(RectangleOutline(rect), pen);
}

void TFixedBitmapCanvas::FillShape(const TRect& rect, TSize corner, const TDevicePen& pen,
                                   const TDeviceBrush& brush) {
    const TRect d = Visible(rect);
    // The outline case below plots without asking whether the pen is visible. It relies on width 0
    // to keep RoundRectPixel from reporting outline pixels.
    const double w = pen.Visible() ? std::max(1, pen.Width) : 0;
    for (int32_t y = d.Top; y < d.Bottom; ++y)
        for (int32_t x = d.Left; x < d.Right; ++x) {
            if (!InClip(x, y)) continue;
            switch (RoundRectPixel(x, y, rect, corner, w)) {
                case TShapePixel::spOutside:
                    break;
                case TShapePixel::spOutline:
                    Plot(x, y, pen.Color);
                    break;
                case TShapePixel::spInside:
                    if (brush.Visible() && BrushCovers(brush.Style, x, y)) Plot(x, y, brush.Color);
                    break;
            }
        }
}

void TFixedBitmapCanvas::DeviceEllipse(const TRect& rect, const TDevicePen& pen,
                                       const TDeviceBrush& brush) {
    // An ellipse is handled as a rounded rectangle whose corner size is the full size of the
    // rectangle.
    FillShape(rect, {rect.Width(), rect.Height()}, pen, brush);
}

void TFixedBitmapCanvas::DeviceRoundRect(const TRect& rect, TSize corner, const TDevicePen& pen,
                                         const TDeviceBrush& brush) {
    FillShape(rect, corner, pen, brush);
}

void TFixedBitmapCanvas::FillTurned(const TRect& rect, const TDeviceRotation& rotation,
                                    TColor color, const TRect* limit) {
    if (rect.IsEmpty()) return;
    const TDeviceBrush brush{color, TBrushStyle::bsSolid};
    // Without rotation the rectangle is filled directly, without going through polygon spans.
    if (!rotation.Active()) {
        Fill(rect, brush, limit);
        return;
    }
    const double l = rect.Left, t = rect.Top, r = rect.Right, b = rect.Bottom;
    std::vector<TPointF> ring;
    // The corners are taken in order around the rectangle, so the turned ring does not cross
    // itself and the fill mode makes no difference.
    for (TPointF p : {TPointF{l, t}, TPointF{r, t}, TPointF{r, b}, TPointF{l, b}})
        ring.push_back(rotation.Apply(p));
    FillRings({ring}, brush, TPolyFillMode::pfAlternate, limit);
}

void TFixedBitmapCanvas::DeviceText(const TDeviceText& text) {
    const TRect* limit = text.Clipped ? &text.ClipRect : nullptr;
    // Declared outside the block below because limit may point to it until the end of the method.
    TRect turnedLimit;
    if (limit && text.Rotation.Active()) {
        // A turned clip rectangle clips by its device box.
        turnedLimit = text.Rotation.Box(*limit);
        limit = &turnedLimit;
    }
    // The background goes first so that the characters and lines are drawn over it.
    if (text.Opaque) FillTurned(text.OpaqueRect, text.Rotation, text.BackColor, limit);
    TFixedFont font(text.Font);
    const TTextMetric m = font.Metrics();
    const int64_t ox = text.Origin.X, oy = text.Origin.Y;
    int64_t end = ox;
    for (size_t i = 0; i < text.Text.size(); ++i) {
        // Positions are offsets from the origin. With ox = 10 and positions 0 and 7, the first
        // character runs from 10 to 17 and the second starts at 17. The last one has no following
        // position and ends after its own advance.
        const int64_t x = ox + (i < text.Positions.size() ? text.Positions[i] : 0);
        const int64_t next = i + 1 < text.Positions.size() ? ox + text.Positions[i + 1]
                                                           : x + font.CharAdvance(text.Text[i]);
        // Positions may step backwards, so the furthest end is kept. Underline and strikeout run
        // from the origin to it.
        end = std::max(end, next);
        TRect box = font.GlyphBox(text.Text[i], Clamp32(x), Clamp32(next - x));
        if (box.IsEmpty()) continue;
        // GlyphBox measures from a baseline at 0, so the origin's Y is added here. The box is
        // turned only afterwards, as rotation works on device positions.
        box.Top = Clamp32(box.Top + oy);
        box.Bottom = Clamp32(box.Bottom + oy);
        FillTurned(box, text.Rotation, text.Color, limit);
    }
    const TFontStyles style = text.Font.Style;
    // The character boxes end just above row oy, so a line on row oy + 1 leaves one row free
    // beneath them.
    if (style.Contains(TFontStyle::fsUnderline))
        FillTurned({Clamp32(ox), Clamp32(oy + 1), Clamp32(end), Clamp32(oy + 2)}, text.Rotation,
                   text.Color, limit);
    if (style.Contains(TFontStyle::fsStrikeOut)) {
        const int64_t y = oy - std::max(1, m.Ascent / 3);
        FillTurned({Clamp32(ox), Clamp32(y), Clamp32(end), Clamp32(y + 1)}, text.Rotation,
                   text.Color, limit);
    }
}

void TFixedBitmapCanvas::DeviceStretchBitmap(const TDeviceImage& image) {
    if (!image.Source || image.Dest.IsEmpty() || image.SourceRect.IsEmpty()) return;
    // Drawing a bitmap onto itself reads from a copy.
    std::unique_ptr<TGraphic> copy;
    TBitmap* from = image.Source;
    if (from == static_cast<TBitmap*>(&FBitmap)) {
        copy = from->Clone();
        from = static_cast<TBitmap*>(copy.get());
    }
    const TRect& dest = image.Dest;
    const TRect& src = image.SourceRect;
    const int64_t dw = dest.Width(), dh = dest.Height();
    const int64_t sw = src.Width(), sh = src.Height();
    // A 32-bit target takes source values unchanged, with their fourth byte. Other formats go
    // through Plot, which expects a colour value, so red and blue are swapped first and SetPixel
    // swaps them back for storage.
    const bool raw = FBitmap.PixelFormat() == TPixelFormat::pf32bit;
    auto sourcePixel = [&](int64_t sx, int64_t sy, uint32_t& v) {
        // A position outside the source reports false, and the destination pixel is then left as
        // it was.
        if (sx < 0 || sy < 0 || sx >= from->Width() || sy >= from->Height()) return false;
        v = from->ScanLine(static_cast<int32_t>(sy))[sx];
        return true;
    };
    auto put = [&](int32_t x, int32_t y, uint32_t v) {
        if (raw)
            FBitmap.ScanLine(y)[x] = v;
        else
            Plot(x, y, static_cast<TColor>(SwapRedBlue(v) & 0xFFFFFF));
    };
    if (image.Rotation.Active()) {
        // Each device pixel whose centre turns back into the destination.
        const double l = dest.Left, t = dest.Top, r = dest.Right, b = dest.Bottom;
        const TRect box = Visible(image.Rotation.Box(dest));
        // Going from device pixels back to the source visits each pixel of the box once, so the
        // turned image has no holes. This path takes a single source pixel whatever image.Mode is.
        TDeviceRotation back = image.Rotation;
        back.Angle = -back.Angle;
        for (int32_t y = box.Top; y < box.Bottom; ++y)
            for (int32_t x = box.Left; x < box.Right; ++x) {
                if (!InClip(x, y)) continue;
                const TPointF p = back.Apply({x + 0.5, y + 0.5});
                // The right and bottom edges are excluded, so neighbouring images do not both
                // claim a pixel centre on a shared edge.
                if (p.X < l || p.X >= r || p.Y < t || p.Y >= b) continue;
                const int64_t sx = src.Left + static_cast<int64_t>(std::floor((p.X - l) * sw / dw));
                const int64_t sy = src.Top + static_cast<int64_t>(std::floor((p.Y - t) * sh / dh));
                uint32_t v = 0;
                if (sourcePixel(sx, sy, v)) put(x, y, v);
            }
        return;
    }
    const TRect d = Visible(dest);
    for (int32_t y = d.Top; y < d.Bottom; ++y) {
        // The source rows from sy0 up to sy1 belong to this destination row. Shrinking ten rows to
        // four gives 0-2, 2-5, 5-7 and 7-10, without gaps or overlaps. When enlarging, both ends
        // can be equal, so sy1 is raised to keep at least one row.
        const int64_t sy0 = src.Top + (y - int64_t{dest.Top}) * sh / dh;
        const int64_t sy1 = std::max(sy0 + 1, src.Top + (y + 1 - int64_t{dest.Top}) * sh / dh);
        for (int32_t x = d.Left; x < d.Right; ++x) {
            if (!InClip(x, y)) continue;
            const int64_t sx0 = src.Left + (x - int64_t{dest.Left}) * sw / dw;
            uint32_t v = 0;
            if (image.Mode == TStretchMode::smNearest) {
                if (sourcePixel(sx0, sy0, v)) put(x, y, v);
                continue;
            }
            const int64_t sx1 =
                std::max(sx0 + 1, src.Left + (x + 1 - int64_t{dest.Left}) * sw / dw);
            // The four bytes of a pixel are summed separately so that none carries into the next.
            uint64_t sum[4] = {0, 0, 0, 0};
            uint64_t count = 0;
            for (int64_t sy = sy0; sy < sy1; ++sy)
                for (int64_t sx = sx0; sx < sx1; ++sx) {
                    uint32_t s = 0;
                    if (!sourcePixel(sx, sy, s)) continue;
                    for (int32_t k = 0; k < 4; ++k) sum[k] += (s >> (8 * k)) & 0xFF;
                    ++count;
                }
            // No source pixel lay inside the bitmap, so there is nothing to average and the
            // division below must not run.
            if (count == 0) continue;
            // Adding half of count rounds to the nearest value: bytes 10 and 11 give (21 + 1) / 2
            // = 11.
            for (int32_t k = 0; k < 4; ++k)
                v |= static_cast<uint32_t>((sum[k] + count / 2) / count) << (8 * k);
            put(x, y, v);
        }
    }
}

// ---- TFixedBitmap ----

TFixedBitmap::TFixedBitmap() : FCanvas(*this) {}

void TFixedBitmap::SetSize(int32_t width, int32_t height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    // New area starts white, and the part common to both sizes is copied from the top left corner.
    // The product is formed in size_t, as it may exceed 32 bits.
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height), clWhite);
    for (int32_t y = 0; y < std::min(height, FHeight); ++y)
        for (int32_t x = 0; x < std::min(width, FWidth); ++x)
            pixels[static_cast<size_t>(y) * width + x] =
                FPixels[static_cast<size_t>(y) * FWidth + x];
    // The members change only after the copy, which needs the old width to find rows in the old
    // pixels.
    FPixels = std::move(pixels);
    FWidth = width;
    FHeight = height;
}

namespace {

// A pixel value as a bitmap of the format keeps it (the same for a colour
// value and a scan-line pixel).
uint32_t InFormat(uint32_t v, TPixelFormat format) {
    if (format == TPixelFormat::pf32bit) return v;
    v &= 0xFFFFFF;
    // The sum of the three bytes decides, so the order of red and blue does not matter: 0x7F7F7F
    // sums to 381 and turns black, 0x808080 sums to 384 and turns white.
    if (format == TPixelFormat::pf1bit)
        v = ((v & 0xFF) + ((v >> 8) & 0xFF) + ((v >> 16) & 0xFF)) < 384 ? clBlack : clWhite;
    return v;
}

}  // namespace

void TFixedBitmap::SetPixelFormat(TPixelFormat value) {
    FPixelFormat = value;
    // Stored pixels are converted in place, and what is lost stays lost: greys reduced by pf1bit
    // do not return with a later change of format.
    for (uint32_t& v : FPixels) v = InFormat(v, value);
}

TColor TFixedBitmap::Pixel(int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || x >= FWidth || y >= FHeight) return clNone;
    // The format is applied on reading as well, because values written through ScanLine bypass
    // SetPixel and may not fit it.
    return static_cast<TColor>(
        SwapRedBlue(InFormat(FPixels[static_cast<size_t>(y) * FWidth + x], FPixelFormat)));
}

void TFixedBitmap::SetPixel(int32_t x, int32_t y, TColor color) {
    if (x < 0 || y < 0 || x >= FWidth || y >= FHeight) return;
    // Pixels are stored with red and blue swapped relative to a colour value. The fourth byte is
    // cleared before storing, even for pf32bit.
    FPixels[static_cast<size_t>(y) * FWidth + x] =
        SwapRedBlue(InFormat(static_cast<uint32_t>(ColorToRGB(color)) & 0xFFFFFF, FPixelFormat));
}

uint32_t* TFixedBitmap::ScanLine(int32_t row) {
    if (row < 0 || row >= FHeight) throw Exception("Scan line index out of range");
    // Rows lie one after another, FWidth values each. The pointer is good only until the next
    // SetSize, which replaces the storage.
    return FPixels.data() + static_cast<size_t>(row) * FWidth;
}

}  // namespace platform
