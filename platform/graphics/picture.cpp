// Graphics that canvases draw: bitmaps as graphics, recorded drawings and
// the canvas that records them, and the picture that holds one graphic.
#include <algorithm>
#include <cmath>

#include "platform/graphics/graphics.h"
#include "platform/graphics/scanline.h"

namespace platform {

namespace {

// V scaled from a length of From onto one of To, from Base (floor).
int32_t Scale(int32_t v, int32_t from, int32_t to, int32_t base) {
    // The product of two 32-bit values fits into 64 bits. From divides and must not be 0.
    int64_t scaled = static_cast<int64_t>(v) * to;
    int64_t q = scaled / from;
    // C++ division rounds towards zero, so one is taken off when a remainder is left and the signs
    // differ. Scaling -3 from 2 to 1 gives -1 and then -2. Without this, -1 and 1 would both land
    // on 0 at half size.
    if ((scaled % from != 0) && ((scaled < 0) != (from < 0))) --q;
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t{base} + q, INT32_MIN, INT32_MAX));
}

}  // namespace

// ---- TBitmap ----

void TBitmap::SetMonochrome(bool value) {
    // Turning monochrome off selects the device format, not the format the bitmap had before.
    SetPixelFormat(value ? TPixelFormat::pf1bit : TPixelFormat::pfDevice);
}

void TBitmap::Assign(const TPersistent* source) {
    if (auto* b = dynamic_cast<const TBitmap*>(source)) {
        // Assigning a bitmap to itself must stop here, since the next step would discard the
        // pixels to be copied.
        if (b == this) return;
        // The bitmap is emptied first, so that the change of format has no old pixels to convert.
        SetSize(0, 0);
        // The copy is made in 32 bits whatever the source's format, because the loop writes each
        // pixel of a row as one uint32_t.
        SetPixelFormat(TPixelFormat::pf32bit);
        SetSize(b->Width(), b->Height());
        for (int32_t y = 0; y < b->Height(); ++y) {
            uint32_t* row = ScanLine(y);
            for (int32_t x = 0; x < b->Width(); ++x)
                row[x] = SwapRedBlue(static_cast<uint32_t>(b->Pixel(x, y)));
        }
        // The source's format is taken on last; set earlier, it would break the row access above.
        SetPixelFormat(b->PixelFormat());
        return;
    }
    TGraphic::Assign(source);
}

std::unique_ptr<TGraphic> TBitmap::Clone() const {
    std::unique_ptr<TBitmap> copy = GraphicsBackend().CreateBitmap();
    copy->Assign(this);
    return copy;
}

void TBitmap::Draw(TCanvas& canvas, const TRect& rect) {
    canvas.StretchBitmap(rect, *this, {0, 0, Width(), Height()});
}

// ---- TMetafile ----

TMetafile::TMetafile(const TMetafile& other)
    : TGraphic(other), FWidth(other.FWidth), FHeight(other.FHeight), FRecords(other.FRecords) {}

TMetafile& TMetafile::operator=(const TMetafile& other) {
    FWidth = other.FWidth;
    FHeight = other.FHeight;
    FRecords = other.FRecords;
    return *this;
}

void TMetafile::SetSize(int32_t width, int32_t height) {
    // Negative sides become 0, so the divisors used for scaling in Draw are never negative.
    FWidth = std::max(width, 0);
    FHeight = std::max(height, 0);
}

std::unique_ptr<TGraphic> TMetafile::Clone() const {
    return std::make_unique<TMetafile>(*this);
}

void TMetafile::Assign(const TPersistent* source) {
    if (auto* m = dynamic_cast<const TMetafile*>(source)) {
        *this = *m;
        return;
    }
    TGraphic::Assign(source);
}

void TMetafile::Draw(TCanvas& canvas, const TRect& rect) {
    if (Empty() || rect.IsEmpty()) return;
    const int32_t w = rect.Width(), h = rect.Height();
    // Recorded coordinates run from 0 to FWidth and FHeight and are stretched onto rect. With
    // FWidth 100 and a rect 50 wide at Left 10, x = 30 maps to 10 + 15 = 25.
    auto mapX = [&](int32_t x) { return Scale(x, FWidth, w, rect.Left); };
    auto mapY = [&](int32_t y) { return Scale(y, FHeight, h, rect.Top); };
    auto mapPoint = [&](TPoint p) -> TPoint { return {mapX(p.X), mapY(p.Y)}; };
    // Edges are mapped, not widths, so two rectangles sharing an edge in the recording still share
    // it after scaling, without gap or overlap.
    auto mapRect = [&](const TRect& r) -> TRect {
        return {mapX(r.Left), mapY(r.Top), mapX(r.Right), mapY(r.Bottom)};
    };
    auto mapPoints = [&](const std::vector<TPoint>& points) {
        std::vector<TPoint> mapped;
        for (const TPoint& p : points) mapped.push_back(mapPoint(p));
        return mapped;
    };
    // The centre is rounded to whole recorded units and then mapped like any other point; the
    // angle is passed on unscaled.
    auto turn = [&](const TDeviceRotation& r) {
        if (r.Active())
            canvas.SetRotation(r.Angle, mapPoint({static_cast<int32_t>(std::lround(r.Centre.X)),
                                                  static_cast<int32_t>(std::lround(r.Centre.Y))}));
    };
    const int32_t outer = canvas.SaveState();
    for (const TCanvasRecord& r : FRecords) {
        // Each record gets its own saved state. Without it, the clips of successive records would
        // intersect with one another, and a rotation would carry over to the next record.
        const int32_t level = canvas.SaveState();
        if (r.HasClip) {
            // The recorded region: its box, less what the box holds beyond it.
            const TRect box = r.Clip.Bounds();
            canvas.IntersectClipRect(mapRect(box));
            // Intersecting with each rectangle in turn would leave only their common part, so the
            // gaps are excluded instead. An L-shape of (0,0)-(10,5) and (0,5)-(5,10) has the box
            // (0,0)-(10,10), and outside is left with (5,5)-(10,10).
            TClipRegion outside(box);
            for (const TRect& c : r.Clip.Rects()) outside.Exclude(c);
            for (const TRect& c : outside.Rects()) canvas.ExcludeClipRect(mapRect(c));
        }
        canvas.Pen().Color = r.Pen.Color;
        canvas.Pen().Style = r.Pen.Style;
        // A cosmetic pen is given width 0. Other widths follow the horizontal scale but stay at
        // least 1: a width of 3 drawn at a quarter size would otherwise become 0.
        canvas.Pen().Width = r.Pen.Cosmetic ? 0 : std::max(1, Scale(r.Pen.Width, FWidth, w, 0));
        canvas.Brush().Color = r.Brush.Color;
        canvas.Brush().Style = r.Brush.Style;
        canvas.SetPolyFillMode(r.FillMode);
        // Mapped for every record, though the kinds that work from points or text do not use it.
        const TRect m = mapRect(r.Rect);
        switch (r.Kind) {
            case TCanvasRecordKind::rkFillRect:
                canvas.FillRect(m);
                break;
            case TCanvasRecordKind::rkFrameRect:
                canvas.FrameRect(m);
                break;
            case TCanvasRecordKind::rkInvertRect:
                canvas.InvertRect(m);
                break;
            case TCanvasRecordKind::rkPixel:
                if (!r.Points.empty() && !r.Points[0].empty()) {
                    const TPoint p = mapPoint(r.Points[0][0]);
                    if (r.PixelMode == TPixelMode::pmXor)
                        canvas.XorPixel(p.X, p.Y, r.Color);
                    else
                        canvas.SetPixel(p.X, p.Y, r.Color);
                }
                break;
            case TCanvasRecordKind::rkPolyline:
                if (!r.Points.empty()) canvas.Polyline(mapPoints(r.Points[0]));
                break;
            case TCanvasRecordKind::rkPolygon:
                // Several rings are gathered into one path and filled together by the record's
                // fill mode, so that inner rings can stay holes. Drawn one by one, each would be
                // filled over the last.
                if (r.Points.size() == 1) {
                    canvas.Polygon(mapPoints(r.Points[0]));
                } else {
                    canvas.BeginPath();
                    for (const auto& ring : r.Points) canvas.Polygon(mapPoints(ring));
                    canvas.EndPath();
                    canvas.StrokeAndFillPath();
                }
                break;
            case TCanvasRecordKind::rkRectangle:
                canvas.Rectangle(m);
                break;
            case TCanvasRecordKind::rkEllipse:
                canvas.Ellipse(m);
                break;
            case TCanvasRecordKind::rkRoundRect:
                // The corner is a size and not a position, so it is scaled from base 0 without the
                // offset of rect.
                canvas.RoundRect(m, Scale(r.Corner.cx, FWidth, w, 0),
                                 Scale(r.Corner.cy, FHeight, h, 0));
                break;
            case TCanvasRecordKind::rkGradient:
                canvas.GradientFill(m, r.Color, r.Color2, r.Horizontal);
                break;
            case TCanvasRecordKind::rkText: {
                const TDeviceText& t = r.Text;
                TFontData font = t.Font;
                // Only the height is scaled; the advances below carry the horizontal scale. A
                // negative height is rounded away from zero by the floor: -11 at half size gives
                // -6.
                font.Height = Scale(font.Height, FHeight, h, 0);
                canvas.Font().SetData(font);
                canvas.Font().SetColor(t.Color);
                canvas.SetTextAlign(TTextAlign::taBaseline);
                canvas.SetBkMode(TBkMode::bkTransparent);
                canvas.SetBkColor(t.BackColor);
                turn(t.Rotation);
                if (t.Clipped) canvas.IntersectClipRect(mapRect(t.ClipRect));
                // Each character at its recorded place.
                const TPoint origin = mapPoint(t.Origin);
                std::vector<int32_t> advances;
                // An advance is the difference of two mapped positions, so rounding does not add
                // up along the text. Positions 0, 5, 10 and 15 from origin 0 at half size map to
                // 0, 2, 5 and 7, giving 2, 3 and 2. Writing i + 1 < size also keeps an empty list
                // out of the loop.
                for (size_t i = 0; i + 1 < t.Positions.size(); ++i)
                    advances.push_back(mapX(t.Origin.X + t.Positions[i + 1]) -
                                       mapX(t.Origin.X + t.Positions[i]));
                TTextOutOptions options;
                if (t.Opaque) options.Include(TTextOutOption::toOpaque);
                canvas.ExtTextOut(origin.X, origin.Y, options, mapRect(t.OpaqueRect), t.Text,
                                  advances);
                break;
            }
            case TCanvasRecordKind::rkImage:
                canvas.SetStretchMode(r.Mode);
                turn(r.Rotation);
                // A record without a bitmap, or with another kind of graphic, draws nothing.
                // SourceRect is passed unmapped because it selects from the bitmap, not from the
                // drawing.
                if (auto* bitmap = dynamic_cast<TBitmap*>(r.Bitmap.get()))
                    canvas.StretchBitmap(m, *bitmap, r.SourceRect);
                break;
            case TCanvasRecordKind::rkComment:
                // Tag and data pass through unscaled, in their place among the drawing records.
                canvas.Comment(r.Tag, r.Data);
                break;
        }
        canvas.RestoreState(level);
    }
    canvas.RestoreState(outer);
}

// ---- TPicture ----

void TPicture::SetGraphic(const TGraphic* graphic) {
    // The picture holds a clone, so the caller keeps its graphic. The clone is finished before the
    // former graphic is released, so even the picture's own graphic may be passed.
    FGraphic = graphic ? graphic->Clone() : nullptr;
}

void TPicture::Assign(const TPersistent* source) {
    if (!source) {
        FGraphic.reset();
        return;
    }
    if (auto* p = dynamic_cast<const TPicture*>(source)) {
        // A picture assigned to itself keeps its graphic without cloning it.
        if (p != this) SetGraphic(p->Graphic());
        return;
    }
    if (auto* g = dynamic_cast<const TGraphic*>(source)) {
        SetGraphic(g);
        return;
    }
    TPersistent::Assign(source);
}

}  // namespace platform
