// Fonts, pens, brushes, the canvas's shared operations and the backend choice.
#include "platform/graphics/graphics.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/graphics/fixed/fixed.h"
#include "platform/system/codepage.h"
#include "platform/system/sysutils.h"

namespace platform {

namespace {

// Not owned. While it is null, GraphicsBackend answers with the built-in fixed backend.
TGraphicsBackend* gBackend = nullptr;

}  // namespace

// ---- TFont ----

TFont::TFont() : FPixelsPerInch(ScreenPixelsPerInch()) {
    // Ten points in pixels, stored negative as SetSize stores it. At 96 pixels per inch 10 * 96 /
    // 72 is 13.33, so the height is -13.
    FData.Height = -MulDiv(10, FPixelsPerInch, 72);
}

void TFont::Assign(const TPersistent* source) {
    // Copies the fields but not OnChange, so the receiver keeps its own listener. Unlike the
    // setters it reports a change even when the values were equal.
    if (auto* f = dynamic_cast<const TFont*>(source)) {
        FData = f->FData;
        FColor = f->FColor;
        FPixelsPerInch = f->FPixelsPerInch;
        Changed();
        return;
    }
    TPersistent::Assign(source);
}

void TFont::Changed() {
    if (OnChange) OnChange(this);
}

void TFont::SetName(const std::string& value) {
    // An empty name is ignored, so a font keeps the name it had. As in the other setters, an equal
    // value returns early and raises no event, which keeps listeners that set the same value again
    // from looping.
    if (value.empty() || value == FData.Name) return;
    FData.Name = value;
    Changed();
}

void TFont::SetHeight(int32_t value) {
    if (value == FData.Height) return;
    FData.Height = value;
    Changed();
}

int32_t TFont::Size() const {
    // Size is derived from the height and not stored, so it is rounded: -13 at 96 pixels per inch
    // is 9.75 and reads as 10. A positive height gives a negative size.
    return -MulDiv(FData.Height, 72, FPixelsPerInch);
}

void TFont::SetSize(int32_t points) {
    SetHeight(-MulDiv(points, FPixelsPerInch, 72));
}

void TFont::SetStyle(TFontStyles value) {
    if (value == FData.Style) return;
    FData.Style = value;
    Changed();
}

void TFont::SetPitch(TFontPitch value) {
    if (value == FData.Pitch) return;
    FData.Pitch = value;
    Changed();
}

void TFont::SetCharset(TFontCharset value) {
    if (value == FData.Charset) return;
    FData.Charset = value;
    Changed();
}

void TFont::SetColor(TColor value) {
    if (value == FColor) return;
    FColor = value;
    Changed();
}

void TFont::SetPixelsPerInch(int32_t value) {
    // Keeps the height and raises no event; only the conversions in Size and SetSize change.
    // Height -13 reads as size 10 at 96 and as 7 at 144. Zero and negative values are refused
    // because Size divides by this field.
    if (value > 0) FPixelsPerInch = value;
}

void TFont::SetData(const TFontData& value) {
    if (value == FData) return;
    FData = value;
    Changed();
}

// ---- TPen, TBrush ----

void TPen::Assign(const TPersistent* source) {
    if (auto* p = dynamic_cast<const TPen*>(source)) {
        Color = p->Color;
        Width = p->Width;
        Style = p->Style;
        return;
    }
    TPersistent::Assign(source);
}

void TBrush::Assign(const TPersistent* source) {
    if (auto* b = dynamic_cast<const TBrush*>(source)) {
        Color = b->Color;
        Style = b->Style;
        return;
    }
    TPersistent::Assign(source);
}

// ---- TClipRegion ----

TClipRegion::TClipRegion(const TRect& rect) {
    // An empty rectangle gives a region without rectangles, which contains no point at all. That
    // differs from having no clip, which TCanvas tracks separately in HasClip.
    if (!rect.IsEmpty()) FRects.push_back(rect);
}

bool TClipRegion::Contains(int32_t x, int32_t y) const {
    // Left and top edges belong to a rectangle, right and bottom ones do not, so rectangles that
    // share an edge never both claim a pixel.
    for (const TRect& r : FRects)
        if (x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom) return true;
    return false;
}

TRect TClipRegion::Bounds() const {
    if (FRects.empty()) return {};
    TRect b = FRects.front();
    for (const TRect& r : FRects) {
        b.Left = std::min(b.Left, r.Left);
        b.Top = std::min(b.Top, r.Top);
        b.Right = std::max(b.Right, r.Right);
        b.Bottom = std::max(b.Bottom, r.Bottom);
    }
    return b;
}

// Cuts each rectangle down to the common part and drops those left empty. An empty argument
// therefore empties the region.
void TClipRegion::Intersect(const TRect& rect) {
    std::vector<TRect> kept;
    for (const TRect& r : FRects) {
        TRect i{std::max(r.Left, rect.Left), std::max(r.Top, rect.Top),
                std::min(r.Right, rect.Right), std::min(r.Bottom, rect.Bottom)};
        if (!i.IsEmpty()) kept.push_back(i);
    }
    FRects = std::move(kept);
}

void TClipRegion::Exclude(const TRect& rect) {
    if (rect.IsEmpty()) return;
    std::vector<TRect> kept;
    for (const TRect& r : FRects) {
        const TRect i{std::max(r.Left, rect.Left), std::max(r.Top, rect.Top),
                      std::min(r.Right, rect.Right), std::min(r.Bottom, rect.Bottom)};
        if (i.IsEmpty()) {
            kept.push_back(r);
            continue;
        }
        // What is left of R around the hole: the bands above and below it,
        // then the pieces left and right of it.
        const TRect pieces[] = {{r.Left, r.Top, r.Right, i.Top},
                                {r.Left, i.Bottom, r.Right, r.Bottom},
                                {r.Left, i.Top, i.Left, i.Bottom},
                                {i.Right, i.Top, r.Right, i.Bottom}};
        for (const TRect& piece : pieces)
            if (!piece.IsEmpty()) kept.push_back(piece);
    }
    FRects = std::move(kept);
}

// ---- TDeviceRotation ----

TPointF TDeviceRotation::Apply(TPointF p) const {
    if (!Active()) return p;
    // With y growing downwards a positive angle turns clockwise: at 90 degrees a point one to the
    // right of the centre lands one below it.
    const double a = Angle * std::numbers::pi / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    const double dx = p.X - Centre.X, dy = p.Y - Centre.Y;
    return {Centre.X + dx * c - dy * s, Centre.Y + dx * s + dy * c};
}

// ---- TDeviceFont ----

void TDeviceFont::CodePageAdvances(uint32_t codePage, std::array<int32_t, 256>& advances) {
    const bool symbol = FData.Charset == SYMBOL_CHARSET;
    for (int32_t b = 0; b < 256; ++b) {
        char16_t c = static_cast<char16_t>(b);
        // Bytes below 0x80 are taken as their own character code, and with a symbol character set
        // all bytes are. The rest are converted one at a time; a byte that does not give exactly
        // one character, such as one half of a double-byte pair, is measured as U+FFFD.
        if (!symbol && b >= 0x80) {
            const char byte = static_cast<char>(b);
            const std::u16string wide = MultiByteToWide(codePage, std::string_view(&byte, 1));
            c = wide.size() == 1 ? wide[0] : u'\xFFFD';
        }
        advances[static_cast<size_t>(b)] = CharAdvance(c);
    }
}

// ---- TCanvas ----

namespace {

// The clip of a canvas that has none: far beyond any device.
constexpr int32_t kUnclipped = 1 << 30;

int32_t ClampCoord(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, -kUnclipped, kUnclipped));
}

int32_t ClampCoord(double v) {
    // Only a NaN differs from itself. It has to be caught first, because clamping does not remove
    // it and its conversion to an integer has no defined result.
    if (!(v == v)) return 0;
    return static_cast<int32_t>(std::llround(std::clamp<double>(v, -kUnclipped, kUnclipped)));
}

// Number * Mul / Div rounded to nearest, halves away from zero (as MulDiv).
int64_t RoundDiv(int64_t number, int64_t mul, int64_t div) {
    // Factors of 31 bits (every mapping of 32-bit coordinates) multiply and
    // divide in 64 bits; the result is the same.
    constexpr int64_t kSmall = int64_t{1} << 31;
    if (number > -kSmall && number < kSmall && mul > -kSmall && mul < kSmall && div > -kSmall &&
        div < kSmall && div != 0) {
        // Both factors are below 2^31 in size, so the product and the added half divisor stay
        // within 64 bits. Working on magnitudes makes the rounding symmetric: 7 * 3 / 2 gives (21
        // + 1) / 2 = 11, and -7 gives -11. The cap of 2^40 lies far above ClampCoord's limit and
        // leaves room to add an origin afterwards.
        const int64_t p = number * mul;
        const bool negative = (p < 0) != (div < 0);
        const int64_t a = p < 0 ? -p : p, d = div < 0 ? -div : div;
        const int64_t r = std::min<int64_t>((a + d / 2) / d, int64_t{1} << 40);
        return negative ? -r : r;
    }
    // The same calculation in 128 bits for larger factors. The divisor must not be zero here; the
    // canvas setters refuse zero extents for that reason.
    __int128 p = static_cast<__int128>(number) * mul;
    __int128 d = div;
    const bool negative = (p < 0) != (d < 0);
    if (p < 0) p = -p;
    if (d < 0) d = -d;
    const __int128 r = (p + d / 2) / d;
    const __int128 limit = int64_t{1} << 40;
    const int64_t v = static_cast<int64_t>(r > limit ? limit : r);
    return negative ? -v : v;
}

TRect Normalised(TRect r) {
    if (r.Left > r.Right) std::swap(r.Left, r.Right);
    if (r.Top > r.Bottom) std::swap(r.Top, r.Bottom);
    return r;
}

// The outline of a round rectangle (an ellipse when the corner is the whole
// size), clockwise from the top edge, with enough points per quarter that
// no point strays by half a pixel.
std::vector<TPointF> RoundRectOutline(double l, double t, double r, double b, double cw,
                                      double ch) {
    if (l > r) std::swap(l, r);
    if (t > b) std::swap(t, b);
    // The corner size is a full ellipse width and height, so it is halved to radii, after being
    // limited to the rectangle. Without the limit the corner centres would cross over and the
    // outline would fold over itself.
    const double rx = std::min(std::fabs(cw), r - l) / 2, ry = std::min(std::fabs(ch), b - t) / 2;
    std::vector<TPointF> points;
    if (rx <= 0 || ry <= 0) return {{l, t}, {r, t}, {r, b}, {l, b}};
    // The number of steps grows with the root of the larger radius: radius 100 gives 20 steps per
    // quarter. The limits keep tiny corners at two steps and huge ones at 90.
    const int32_t steps =
        std::clamp(static_cast<int32_t>(std::ceil(std::sqrt(std::max(rx, ry)) * 2)), 2, 90);
    // Corner centres: top-right, bottom-right, bottom-left, top-left.
    const TPointF centres[] = {
        {r - rx, t + ry}, {r - rx, b - ry}, {l + rx, b - ry}, {l + rx, t + ry}};
    for (int32_t q = 0; q < 4; ++q) {
        // Both ends of each quarter are included, so the straight edges arise between the last
        // point of one quarter and the first of the next. Quarter 0 runs from -90 to 0 degrees,
        // from the top edge to the right one.
        for (int32_t i = 0; i <= steps; ++i) {
            const double a = (q - 1 + static_cast<double>(i) / steps) * std::numbers::pi / 2;
            points.push_back({centres[q].X + rx * std::cos(a), centres[q].Y + ry * std::sin(a)});
        }
    }
    return points;
}

TColor Rgb(TColor c) {
    return ColorToRGB(c) & 0xFFFFFF;
}

}  // namespace

TRect TDeviceRotation::Box(const TRect& rect) const {
    const double l = rect.Left, t = rect.Top, r = rect.Right, b = rect.Bottom;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool first = true;
    // All four corners have to be turned, since any of them may become the extreme one. The first
    // flag seeds the box from a real point; starting from zeros would stretch it to the origin.
    for (TPointF p : {TPointF{l, t}, TPointF{r, t}, TPointF{r, b}, TPointF{l, b}}) {
        p = Apply(p);
        x0 = first ? p.X : std::min(x0, p.X);
        y0 = first ? p.Y : std::min(y0, p.Y);
        x1 = first ? p.X : std::max(x1, p.X);
        y1 = first ? p.Y : std::max(y1, p.Y);
        first = false;
    }
    // Within a millionth of a pixel a coordinate counts as whole.
    auto down = [](double v) { return ClampCoord(std::floor(v + 1e-6)); };
    // Sines and cosines of right angles are not exact in floating point, so an edge meant for 100
    // may come out a hair above it. Without the tolerance the rounding up would make it 101 and
    // widen the box by a pixel.
    auto up = [](double v) { return ClampCoord(std::ceil(v - 1e-6)); };
    return {down(x0), down(y0), up(x1), up(y1)};
}

void TCanvas::SetWindowExt(TSize extent) {
    // Each extent is a divisor in one direction of the mapping, so a pair holding a zero is
    // ignored and the earlier one stays. Negative extents are accepted and mirror the axis.
    if (extent.cx != 0 && extent.cy != 0) FState.WindowExt = extent;
}

void TCanvas::SetViewportExt(TSize extent) {
    if (extent.cx != 0 && extent.cy != 0) FState.ViewportExt = extent;
}

void TCanvas::SetRotation(double angle, TPoint centre) {
    // A whole turn must become exactly 0, because the drawing methods compare the angle with 0 to
    // choose the unturned route. fmod keeps the sign, so -450 becomes -90, and a value that is not
    // finite means no rotation.
    if (!std::isfinite(angle)) angle = 0;
    angle = std::fmod(angle, 360.0);
    FState.RotationAngle = angle;
    FState.RotationCentre = centre;
}

namespace {

// One axis of the mapping: V from the origin From to the origin To, scaled by
// Mul / Div unless in text mode.
int32_t MapAxis(int32_t v, int32_t from, int32_t to, int32_t mul, int32_t div, bool text) {
    // The difference is taken in 64 bits because two 32-bit coordinates can lie further apart than
    // 32 bits hold. With v 30, from 10, to 100 and a scale of 1/3 the result is 20 / 3, rounded to
    // 7, plus 100 = 107.
    const int64_t d = int64_t{v} - from;
    return ClampCoord((text ? d : RoundDiv(d, mul, div)) + to);
}

}  // namespace

TPoint TCanvas::LogicalToDevice(TPoint p) const {
    const TState& s = FState;
    const bool text = s.MapMode == TMapMode::mmText;
    return {MapAxis(p.X, s.WindowOrg.X, s.ViewportOrg.X, s.ViewportExt.cx, s.WindowExt.cx, text),
            MapAxis(p.Y, s.WindowOrg.Y, s.ViewportOrg.Y, s.ViewportExt.cy, s.WindowExt.cy, text)};
}

TRect TCanvas::LogicalToDevice(const TRect& rect) const {
    const TPoint a = LogicalToDevice(TPoint{rect.Left, rect.Top});
    const TPoint b = LogicalToDevice(TPoint{rect.Right, rect.Bottom});
    // Negative extents swap the sides of a rectangle, so it is put in order again; otherwise it
    // would count as empty.
    return Normalised({a.X, a.Y, b.X, b.Y});
}

TPoint TCanvas::DeviceToLogical(TPoint p) const {
    // The same mapping with origins and extents exchanged. Rounding keeps it from being an exact
    // inverse: at a scale of 1/3, with window origin 10 and viewport origin 100, logical 30 maps
    // to 107, and 107 maps back to 31.
    const TState& s = FState;
    const bool text = s.MapMode == TMapMode::mmText;
    return {MapAxis(p.X, s.ViewportOrg.X, s.WindowOrg.X, s.WindowExt.cx, s.ViewportExt.cx, text),
            MapAxis(p.Y, s.ViewportOrg.Y, s.WindowOrg.Y, s.WindowExt.cy, s.ViewportExt.cy, text)};
}

// Maps and turns in floating point, so callers round once at the end. Rounding before the turn
// would distort small turned shapes. Unlike LogicalToDevice, this includes the rotation.
TPointF TCanvas::MapF(TPointF p) const {
    const TState& s = FState;
    TPointF d;
    if (s.MapMode == TMapMode::mmText) {
        d = {p.X - s.WindowOrg.X + s.ViewportOrg.X, p.Y - s.WindowOrg.Y + s.ViewportOrg.Y};
    } else {
        d = {(p.X - s.WindowOrg.X) * s.ViewportExt.cx / s.WindowExt.cx + s.ViewportOrg.X,
             (p.Y - s.WindowOrg.Y) * s.ViewportExt.cy / s.WindowExt.cy + s.ViewportOrg.Y};
    }
    return DeviceRotationNow().Apply(d);
}

TDeviceRotation TCanvas::DeviceRotationNow() const {
    if (FState.RotationAngle == 0) return {};
    // The centre is stored in logical units and mapped on each call, so it follows later changes
    // of the origins and extents.
    const TPoint c = LogicalToDevice(FState.RotationCentre);
    return {FState.RotationAngle, {static_cast<double>(c.X), static_cast<double>(c.Y)}};
}

int32_t TCanvas::DeviceLengthX(int32_t logical) const {
    if (FState.MapMode == TMapMode::mmText) return logical;
    // Lengths use the size of the x scale alone, so a mirrored axis does not give a negative width
    // and pens are equally thick in both directions.
    return ClampCoord(RoundDiv(logical, std::abs(int64_t{FState.ViewportExt.cx}),
                               std::abs(int64_t{FState.WindowExt.cx})));
}

TDevicePen TCanvas::DevicePenNow() const {
    TDevicePen pen;
    pen.Color = Rgb(FState.Pen.Color);
    pen.Style =
        FState.Pen.Style == TPenStyle::psInsideFrame ? TPenStyle::psSolid : FState.Pen.Style;
    // Width 0 or less asks for a line one device pixel wide under any mapping. Other widths are
    // scaled but kept at 1 or more, so a width of 1 at a scale of 1/15 still draws instead of
    // rounding to nothing.
    pen.Cosmetic = FState.Pen.Width <= 0;
    pen.Width = pen.Cosmetic ? 1 : std::clamp(DeviceLengthX(FState.Pen.Width), 1, 1 << 16);
    return pen;
}

TDeviceBrush TCanvas::DeviceBrushNow() const {
    return {Rgb(FState.Brush.Color), FState.Brush.Style};
}

// -- clip --

TRect TCanvas::ClipRect() const {
    if (!FState.HasClip) {
        // Without a clip the answer is the whole coordinate range mapped back, so callers get a
        // very large rectangle and not an empty one, which would mean that nothing can be drawn.
        const TPoint a = DeviceToLogical({-kUnclipped, -kUnclipped});
        const TPoint b = DeviceToLogical({kUnclipped, kUnclipped});
        return Normalised({a.X, a.Y, b.X, b.Y});
    }
    const TRect d = FState.Clip.Bounds();
    const TPoint a = DeviceToLogical({d.Left, d.Top});
    const TPoint b = DeviceToLogical({d.Right, d.Bottom});
    return Normalised({a.X, a.Y, b.X, b.Y});
}

void TCanvas::IntersectClipRect(const TRect& rect) {
    const TRect device = LogicalToDevice(rect);
    if (!FState.HasClip) {
        // The clip is kept in device pixels, so changing the mapping later does not move it.
        // HasClip is set even when the rectangle is empty; the region then lets nothing through.
        FState.Clip = TClipRegion(device);
        FState.HasClip = true;
        return;
    }
    FState.Clip.Intersect(device);
}

void TCanvas::ExcludeClipRect(const TRect& rect) {
    if (!FState.HasClip) {
        // Exclude can only cut from existing rectangles, so a canvas without a clip first gets one
        // covering the whole coordinate range.
        FState.Clip = TClipRegion({-kUnclipped, -kUnclipped, kUnclipped, kUnclipped});
        FState.HasClip = true;
    }
    FState.Clip.Exclude(LogicalToDevice(rect));
}

void TCanvas::ResetClip() {
    FState.HasClip = false;
    FState.Clip = TClipRegion();
}

// -- state --

int32_t TCanvas::SaveState() {
    // The result is the new depth, counted from 1, and can be passed to RestoreState as a positive
    // level. The path being recorded and the realised fonts lie outside FState and are not saved.
    FSaved.push_back(FState);
    return static_cast<int32_t>(FSaved.size());
}

bool TCanvas::RestoreState(int32_t level) {
    // Positive levels name a saved state from 1 up, negative ones count back from the newest. With
    // three states saved, -1 and 3 both mean index 2, and 1 means index 0. Level 0 or one out of
    // range returns false with the canvas unchanged.
    int64_t index = level < 0 ? static_cast<int64_t>(FSaved.size()) + level : int64_t{level} - 1;
    if (level == 0 || index < 0 || index >= static_cast<int64_t>(FSaved.size())) return false;
    TState& s = FSaved[static_cast<size_t>(index)];
    // The font keeps its own change event and tells it of the change.
    FState.Font.Assign(&s.Font);
    // The state is copied back field by field, so a field added to TState needs a line here or it
    // is saved without being restored.
    FState.Pen.Assign(&s.Pen);
    FState.Brush.Assign(&s.Brush);
    FState.PenPos = s.PenPos;
    FState.BkColor = s.BkColor;
    FState.BkMode = s.BkMode;
    FState.TextAlign = s.TextAlign;
    FState.PolyFillMode = s.PolyFillMode;
    FState.StretchMode = s.StretchMode;
    FState.MapMode = s.MapMode;
    FState.WindowOrg = s.WindowOrg;
    FState.WindowExt = s.WindowExt;
    FState.ViewportOrg = s.ViewportOrg;
    FState.ViewportExt = s.ViewportExt;
    FState.RotationAngle = s.RotationAngle;
    FState.RotationCentre = s.RotationCentre;
    FState.HasClip = s.HasClip;
    // Moving is allowed because this entry and all newer ones are removed on the next line; a
    // level can be restored only once.
    FState.Clip = std::move(s.Clip);
    FSaved.resize(static_cast<size_t>(index));
    return true;
}

// -- measuring --

TDeviceFont& TCanvas::CurrentFont() {
    // The font is realised lazily and kept until the font record differs, so setting a font costs
    // nothing before it is used. The reference returned dies when a later call realises another
    // font, so do not hold it across a font change.
    if (!FFont || !(FFont->Data() == FState.Font.Data())) FFont = RealiseFont(FState.Font.Data());
    return *FFont;
}

TDeviceFont& TCanvas::DeviceFontFor(const TFontData& data) {
    TFontData scaled = data;
    if (FState.MapMode == TMapMode::mmAnisotropic && data.Height != 0) {
        // Scales the height by the y extents: -240 with a viewport of 96 and a window of 1440
        // becomes -16. The sign is kept apart since it is part of the record's meaning, the size
        // is at least 1, and a height of 0 is passed on as it is.
        const int64_t h =
            RoundDiv(std::abs(int64_t{data.Height}), std::abs(int64_t{FState.ViewportExt.cy}),
                     std::abs(int64_t{FState.WindowExt.cy}));
        const int32_t magnitude = static_cast<int32_t>(std::clamp<int64_t>(h, 1, kUnclipped));
        scaled.Height = data.Height < 0 ? -magnitude : magnitude;
    }
    if (scaled == data) return CurrentFont();
    // A second cache beside FFont: measuring uses the logical font and drawing the scaled one, and
    // a single cache would realise a font again at each switch between them.
    if (!FDeviceFont || !(FDeviceFont->Data() == scaled)) FDeviceFont = RealiseFont(scaled);
    return *FDeviceFont;
}

TTextMetric TCanvas::GetTextMetrics() {
    return CurrentFont().Metrics();
}

int32_t TCanvas::CharWidth(char16_t c) {
    return CurrentFont().CharAdvance(c);
}

void TCanvas::GetCharWidths(uint32_t codePage, std::array<int32_t, 256>& advances) {
    CurrentFont().CodePageAdvances(codePage, advances);
}

void TCanvas::GetTextExtents(std::u16string_view text, bool kerning,
                             std::vector<int32_t>& extents) {
    CurrentFont().RunExtents(text, kerning, extents);
}

TSize TCanvas::TextExtent(std::u16string_view text) {
    TDeviceFont& font = CurrentFont();
    int64_t width = 0;
    // Adds up single advances, so kerning is not counted, and sums in 64 bits so that long texts
    // cannot overflow. An empty text has width 0 but still the height of the font.
    for (char16_t c : text) width += font.CharAdvance(c);
    return {ClampCoord(width), font.Metrics().Height};
}

// -- lines and shapes --

void TCanvas::MoveTo(int32_t x, int32_t y) {
    FState.PenPos = {x, y};
    // The next LineTo in an open path starts a new figure at this position instead of continuing
    // the last one.
    FFigureOpen = false;
}

namespace {

TPoint Rounded(TPointF p) {
    return {ClampCoord(p.X), ClampCoord(p.Y)};
}

}  // namespace

TPoint TCanvas::MapPoint(TPoint p) const {
    // Without a rotation the integer mapping is used, so a single point lands on the same pixel as
    // the corner of a rectangle mapped by LogicalToDevice.
    if (FState.RotationAngle == 0) return LogicalToDevice(p);
    return Rounded(MapF({static_cast<double>(p.X), static_cast<double>(p.Y)}));
}

void TCanvas::LineTo(int32_t x, int32_t y) {
    const TPoint from = FState.PenPos;
    // The position moves on even when the pen is invisible or a path is being recorded, so a
    // following LineTo starts from the right place.
    FState.PenPos = {x, y};
    const TPoint a = MapPoint(from), b = MapPoint({x, y});
    if (FPathOpen) {
        // The first line of a figure also stores its start point; later ones add only their end.
        // Points are stored already mapped, so a change of mapping during the path affects only
        // what is added afterwards.
        if (!FFigureOpen || FPath.empty()) FPath.push_back({{a}, false});
        FPath.back().Points.push_back(b);
        FFigureOpen = true;
        return;
    }
    const TDevicePen pen = DevicePenNow();
    if (!pen.Visible()) return;
    const TPoint points[] = {a, b};
    DevicePolyline(points, pen);
}

std::vector<TPoint> TCanvas::MapPoints(std::span<const TPoint> points) const {
    std::vector<TPoint> mapped;
    mapped.reserve(points.size());
    for (const TPoint& p : points) mapped.push_back(MapPoint(p));
    return mapped;
}

void TCanvas::Polyline(std::span<const TPoint> points) {
    if (points.size() < 2) return;
    std::vector<TPoint> mapped = MapPoints(points);
    if (FPathOpen) {
        // A polyline is an open figure of its own. Clearing the flag keeps a later LineTo from
        // being attached to its end.
        FPath.push_back({std::move(mapped), false});
        FFigureOpen = false;
        return;
    }
    const TDevicePen pen = DevicePenNow();
    if (pen.Visible()) DevicePolyline(mapped, pen);
}

void TCanvas::Polygon(std::span<const TPoint> points) {
    if (points.size() < 2) return;
    AddShape(MapPoints(points));
}

void TCanvas::AddShape(std::vector<TPoint> ring) {
    // While a path is open the shape is recorded as a closed figure and nothing is drawn; pen and
    // brush are consulted only when the path is drawn.
    if (FPathOpen) {
        FPath.push_back({std::move(ring), true});
        FFigureOpen = false;
        return;
    }
    const TDevicePen pen = DevicePenNow();
    const TDeviceBrush brush = DeviceBrushNow();
    if (!pen.Visible() && !brush.Visible()) return;
    DevicePolygon({std::move(ring)}, pen, brush, FState.PolyFillMode);
}

std::vector<TPoint> TCanvas::MapOutline(const std::vector<TPointF>& outline) const {
    std::vector<TPoint> ring;
    ring.reserve(outline.size());
    for (const TPointF& p : outline) ring.push_back(Rounded(MapF(p)));
    return ring;
}

bool TCanvas::Turned() const {
    // An open path counts as turned as well, because both cases need the shape as points and not
    // as a device rectangle.
    return FState.RotationAngle != 0 || FPathOpen;
}

bool TCanvas::ShapeOnDevice(const TRect& rect, const std::function<std::vector<TPointF>()>& outline,
                            TRect& device, TDevicePen& pen, TDeviceBrush& brush) {
    // Returns true only when the caller still has to draw, with device, pen and brush filled in.
    // On the turned route AddShape has done the work already. The outline comes as a function so
    // that its points are computed only when that route needs them.
    if (Turned()) {
        AddShape(MapOutline(outline()));
        return false;
    }
    device = LogicalToDevice(rect);
    pen = DevicePenNow();
    brush = DeviceBrushNow();
    return !device.IsEmpty() && (pen.Visible() || brush.Visible());
}

void TCanvas::Rectangle(const TRect& rect) {
    TRect d;
    TDevicePen pen;
    TDeviceBrush brush;
    const double l = rect.Left, t = rect.Top, r = rect.Right, b = rect.Bottom;
    if (ShapeOnDevice(
            rect,
            [&] {
                return std::vector<TPointF>{{l, t}, {r, t}, {r, b}, {l, b}};
            },
            d, pen, brush))
        DeviceRectangle(d, pen, brush);
}

void TCanvas::RoundRect(const TRect& rect, int32_t ellipseWidth, int32_t ellipseHeight) {
    TRect d;
    TDevicePen pen;
    TDeviceBrush brush;
    if (!ShapeOnDevice(
            rect,
            [&] {
                return RoundRectOutline(rect.Left, rect.Top, rect.Right, rect.Bottom, ellipseWidth,
                                        ellipseHeight);
            },
            d, pen, brush))
        return;
    // The corner is mapped as a rectangle so that its width and height carry the scale without the
    // shift of the origins, and stay positive on a mirrored axis.
    const TRect corner = LogicalToDevice(TRect{0, 0, ellipseWidth, ellipseHeight});
    const TRect origin = LogicalToDevice(TRect{0, 0, 0, 0});
    DeviceRoundRect(d, {corner.Width() - origin.Width(), corner.Height() - origin.Height()}, pen,
                    brush);
}

void TCanvas::Ellipse(const TRect& rect) {
    TRect d;
    TDevicePen pen;
    TDeviceBrush brush;
    if (ShapeOnDevice(
            rect,
            [&] {
                // A corner as large as the rectangle makes the outline an ellipse. The differences
                // are taken in 64 bits because the sides may lie further apart than 32 bits hold.
                return RoundRectOutline(rect.Left, rect.Top, rect.Right, rect.Bottom,
                                        int64_t{rect.Right} - rect.Left,
                                        int64_t{rect.Bottom} - rect.Top);
            },
            d, pen, brush))
        DeviceEllipse(d, pen, brush);
}

void TCanvas::FillRect(const TRect& rect) {
    const TDeviceBrush brush = DeviceBrushNow();
    if (!brush.Visible() || FPathOpen) return;
    if (FState.RotationAngle != 0) {
        const double l = rect.Left, t = rect.Top, r = rect.Right, b = rect.Bottom;
        // The clear pen matters: FillRect paints with the brush alone, and an outline would add
        // pixels around the turned rectangle.
        DevicePolygon({MapOutline({{l, t}, {r, t}, {r, b}, {l, b}})}, {.Style = TPenStyle::psClear},
                      brush, TPolyFillMode::pfAlternate);
        return;
    }
    const TRect d = LogicalToDevice(rect);
    if (!d.IsEmpty()) DeviceFillRect(d, brush);
}

void TCanvas::FrameRect(const TRect& rect) {
    const TDeviceBrush brush = DeviceBrushNow();
    if (!brush.Visible() || FPathOpen) return;
    if (FState.RotationAngle != 0) {
        const double l = rect.Left, t = rect.Top, r = rect.Right, b = rect.Bottom;
        // The first corner is repeated at the end because a polyline, unlike a polygon, does not
        // close itself.
        std::vector<TPoint> ring = MapOutline({{l, t}, {r, t}, {r, b}, {l, b}, {l, t}});
        DevicePolyline(ring, {.Color = brush.Color, .Width = 1, .Cosmetic = true});
        return;
    }
    const TRect d = LogicalToDevice(rect);
    if (!d.IsEmpty()) DeviceFrameRect(d, brush);
}

void TCanvas::InvertRect(const TRect& rect) {
    if (FPathOpen) return;
    TRect d = LogicalToDevice(rect);
    // The device box of a turned rectangle.
    if (FState.RotationAngle != 0) d = DeviceRotationNow().Box(d);
    if (!d.IsEmpty()) DeviceInvertRect(d);
}

TColor TCanvas::Pixel(int32_t x, int32_t y) {
    return DeviceGetPixel(MapPoint({x, y}));
}

void TCanvas::SetPixel(int32_t x, int32_t y, TColor color) {
    if (!FPathOpen) DeviceSetPixel(MapPoint({x, y}), Rgb(color), TPixelMode::pmSet);
}

void TCanvas::XorPixel(int32_t x, int32_t y, TColor mask) {
    if (!FPathOpen) DeviceSetPixel(MapPoint({x, y}), Rgb(mask), TPixelMode::pmXor);
}

namespace {

// Strip K of N of a gradient: each channel From + K * (To - From) / N.
TColor GradientColor(TColor from, TColor to, int64_t k, int64_t n) {
    TColor c = 0;
    for (int32_t shift = 0; shift <= 16; shift += 8) {
        // The difference is signed, so channels may fall as well as rise. From 0 to 255 in 4
        // strips gives 0, 63, 127 and 191: the first strip has the start colour exactly, and the
        // last stops one step short of the end colour.
        const int64_t a = (from >> shift) & 0xFF, b = (to >> shift) & 0xFF;
        c |= static_cast<TColor>((a + k * (b - a) / n) & 0xFF) << shift;
    }
    return c;
}

}  // namespace

void TCanvas::GradientFill(const TRect& rect, TColor from, TColor to, bool horizontal) {
    if (FPathOpen) return;
    // GradientColor takes the three channel bytes apart, so both colours must be reduced to plain
    // 24-bit values before either route uses them.
    from = Rgb(from);
    to = Rgb(to);
    const TRect d = LogicalToDevice(rect);
    if (d.IsEmpty()) return;
    if (FState.RotationAngle == 0) {
        DeviceGradient(d, from, to, horizontal);
        return;
    }
    // Turned: each device strip of the unturned rectangle as a polygon.
    const TDeviceRotation rotation = DeviceRotationNow();
    // One strip per device pixel along the direction of the gradient, counted before the turn, so
    // the colours are the same as those of the unturned gradient.
    const int64_t n = std::max(1, horizontal ? d.Width() : d.Height());
    for (int64_t k = 0; k < n; ++k) {
        const double l = horizontal ? d.Left + k : d.Left, t = horizontal ? d.Top : d.Top + k;
        const double r = horizontal ? l + 1 : d.Right, b = horizontal ? d.Bottom : t + 1;
        std::vector<TPoint> ring;
        for (TPointF p : {TPointF{l, t}, TPointF{r, t}, TPointF{r, b}, TPointF{l, b}})
            ring.push_back(Rounded(rotation.Apply(p)));
        DevicePolygon({std::move(ring)}, {.Style = TPenStyle::psClear},
                      {GradientColor(from, to, k, n), TBrushStyle::bsSolid},
                      TPolyFillMode::pfAlternate);
    }
}

// -- text --

void TCanvas::TextOut(int32_t x, int32_t y, std::u16string_view text) {
    const bool fill = FState.Brush.Style != TBrushStyle::bsClear;
    // The cells behind the characters are filled with the brush colour unless the brush is clear;
    // BkMode and BkColor play no part here, while ExtTextOut goes by them.
    OutputText(x, y, text, {}, fill, FState.Brush.Color, false, nullptr, false);
    FState.PenPos = {ClampCoord(int64_t{x} + TextWidth(text)), y};
}

void TCanvas::ExtTextOut(int32_t x, int32_t y, TTextOutOptions options, const TRect& rect,
                         std::u16string_view text, std::span<const int32_t> advances) {
    const bool opaque = options.Contains(TTextOutOption::toOpaque);
    const bool clipped = options.Contains(TTextOutOption::toClipped);
    // The rectangle is handed on only when an option uses it, so callers may pass any rectangle
    // otherwise. The pen position is not moved, unlike in TextOut.
    OutputText(x, y, text, advances, FState.BkMode == TBkMode::bkOpaque, FState.BkColor, opaque,
               opaque || clipped ? &rect : nullptr, clipped);
}

void TCanvas::TextRect(const TRect& rect, std::u16string_view text, TTextRectOptions options) {
    std::u16string shown(text);
    const int32_t room = rect.Width();
    if (options.Contains(TTextRectOption::trEndEllipsis) && TextWidth(shown) > room) {
        static const std::u16string kEllipsis = u"...";
        const int64_t dots = TextWidth(kEllipsis);
        TDeviceFont& font = CurrentFont();
        size_t keep = 0;
        int64_t width = 0;
        while (keep < text.size()) {
            const int64_t next = width + font.CharAdvance(text[keep]);
            // The dots are reserved before a character is accepted. With room 50, dots 9 and
            // advances of 10, four characters fit (40 + 9 = 49) and a fifth would need 59. If not
            // even one fits, the dots stand alone and the clip cuts them.
            if (next + dots > room) break;
            width = next;
            ++keep;
        }
        shown = std::u16string(text.substr(0, keep)) + kEllipsis;
    }
    const TTextMetric m = GetTextMetrics();
    int64_t x = rect.Left;
    // When the text is wider than the rectangle the offset is negative, so the text is cut equally
    // at both sides: room 20 and width 30 start it 5 to the left.
    if (options.Contains(TTextRectOption::trCenter)) x += (int64_t{room} - TextWidth(shown)) / 2;
    int64_t top = rect.Top;
    if (options.Contains(TTextRectOption::trVerticalCenter))
        top += (int64_t{rect.Height()} - m.Height) / 2;
    const TTextAlign align = FState.TextAlign;
    // The position computed above is the top of the line, so the canvas's own alignment must not
    // shift it again; it is put back after the text is drawn.
    FState.TextAlign = TTextAlign::taTop;
    OutputText(ClampCoord(x), ClampCoord(top), shown, {}, false, clWhite, false, &rect, true);
    FState.TextAlign = align;
}

void TCanvas::OutputText(int32_t x, int32_t y, std::u16string_view text,
                         std::span<const int32_t> advances, bool fillCells, TColor cellColor,
                         bool opaque, const TRect* rect, bool clipped) {
    TDeviceFont& font = CurrentFont();
    const TTextMetric m = font.Metrics();
    int64_t baseline = y;
    // Other alignments take y as the baseline itself. With ascent 13, descent 3 and y 100 the
    // baseline is 113 for taTop and 97 for taBottom.
    if (FState.TextAlign == TTextAlign::taTop) baseline += m.Ascent;
    if (FState.TextAlign == TTextAlign::taBottom) baseline -= m.Descent;
    // Logical positions of the characters from X.
    std::vector<int64_t> positions(text.size() + 1, 0);
    for (size_t i = 0; i < text.size(); ++i) {
        // Characters beyond the end of the given advances use the font's own, so a short or empty
        // list is allowed. The positions hold one entry more than the text: the last is the end of
        // the run.
        const int64_t advance = i < advances.size() ? advances[i] : font.CharAdvance(text[i]);
        positions[i + 1] = std::clamp<int64_t>(positions[i] + advance, -kUnclipped, kUnclipped);
    }
    const int32_t by = ClampCoord(baseline);
    if (FPathOpen) {
        std::vector<int32_t> own;
        for (size_t i = 0; i < text.size(); ++i)
            own.push_back(static_cast<int32_t>(positions[i + 1] - positions[i]));
        // In a path the text adds only its outlines. They are built around a baseline at the
        // origin, moved to the text's place in logical units and then mapped, which also turns
        // them; background and clip rectangle are left out.
        std::vector<TFigure> figures;
        font.AppendOutline(text, own, figures);
        for (const TFigure& f : figures) {
            std::vector<TPointF> moved;
            for (const TPointF& p : f) moved.push_back({p.X + x, p.Y + by});
            FPath.push_back({MapOutline(moved), true});
        }
        FFigureOpen = false;
        return;
    }
    TDeviceText t;
    t.Origin = LogicalToDevice(TPoint{x, by});
    t.Text = std::u16string(text);
    // Only the x axis of each character's position needs mapping.
    const TState& s = FState;
    const bool textMode = s.MapMode == TMapMode::mmText;
    // Each position is mapped by itself, not each advance, so rounding does not add up. Three
    // advances of 5 at a scale of 1/3 from the origin end at device 5, while three rounded
    // advances of 2 would end at 6.
    t.Positions.reserve(positions.size());
    for (const int64_t position : positions)
        t.Positions.push_back(MapAxis(ClampCoord(x + position), s.WindowOrg.X, s.ViewportOrg.X,
                                      s.ViewportExt.cx, s.WindowExt.cx, textMode) -
                              t.Origin.X);
    t.Font = DeviceFontFor(FState.Font.Data()).Data();
    t.Color = Rgb(FState.Font.Color());
    // An opaque rectangle takes precedence over the cell fill, because the text record has room
    // for just one background rectangle.
    if (opaque && rect) {
        t.Opaque = true;
        t.OpaqueRect = LogicalToDevice(*rect);
        t.BackColor = Rgb(FState.BkColor);
    } else if (fillCells && !text.empty()) {
        const int64_t top = baseline - m.Ascent;
        t.Opaque = true;
        t.OpaqueRect = LogicalToDevice(TRect{x, ClampCoord(top), ClampCoord(x + positions.back()),
                                             ClampCoord(top + m.Height)});
        t.BackColor = Rgb(cellColor);
    }
    if (clipped && rect) {
        t.Clipped = true;
        t.ClipRect = LogicalToDevice(*rect);
    }
    // Origin and rectangles were mapped without the turn, so the device has to apply this rotation
    // to them itself.
    t.Rotation = DeviceRotationNow();
    // Empty text still goes to the device when there is a background, so an opaque rectangle can
    // be filled without any characters.
    if (text.empty() && !t.Opaque) return;
    DeviceText(t);
}

// -- paths --

void TCanvas::BeginPath() {
    // Starting a path discards whatever was recorded before, whether it was still open or already
    // ended.
    FPath.clear();
    FPathOpen = true;
    FPathEnded = false;
    FFigureOpen = false;
}

void TCanvas::EndPath() {
    if (!FPathOpen) return;
    FPathOpen = false;
    FPathEnded = true;
}

void TCanvas::AbortPath() {
    FPath.clear();
    FPathOpen = false;
    FPathEnded = false;
}

void TCanvas::DrawPath(bool stroke, bool fill) {
    if (!FPathEnded) return;
    // Drawing uses the path up: a FillPath after StrokePath finds nothing to draw, which is why
    // StrokeAndFillPath does both in one call. A path not yet closed by EndPath is left alone.
    std::vector<TPathFigure> path = std::move(FPath);
    FPath.clear();
    FPathEnded = false;
    TDevicePen pen = DevicePenNow();
    const TDeviceBrush brush = DeviceBrushNow();
    if (fill) {
        // All figures go out in one polygon call, so the fill mode can make holes where they
        // overlap; filling them one by one would cover the holes. Figures of a single point are
        // skipped.
        std::vector<std::vector<TPoint>> rings;
        for (TPathFigure& f : path)
            if (f.Points.size() >= 2) rings.push_back(f.Points);
        if (!stroke) pen.Style = TPenStyle::psClear;
        if (!rings.empty() && (pen.Visible() || brush.Visible()))
            DevicePolygon(rings, pen, brush, FState.PolyFillMode);
        return;
    }
    if (!pen.Visible()) return;
    for (TPathFigure& f : path) {
        if (f.Points.size() < 2) continue;
        // Only shapes recorded as closed get their first point again; lines from LineTo and
        // Polyline stay open.
        if (f.Closed) f.Points.push_back(f.Points.front());
        DevicePolyline(f.Points, pen);
    }
}

void TCanvas::StrokePath() {
    DrawPath(true, false);
}

void TCanvas::FillPath() {
    DrawPath(false, true);
}

void TCanvas::StrokeAndFillPath() {
    DrawPath(true, true);
}

// -- images and comments --

void TCanvas::StretchDraw(const TRect& rect, TGraphic& graphic) {
    graphic.Draw(*this, rect);
}

void TCanvas::Draw(int32_t x, int32_t y, TGraphic& graphic) {
    // Uses one logical unit per unit of the graphic's size, so the mapping still scales the result
    // on the device.
    graphic.Draw(*this, {x, y, ClampCoord(int64_t{x} + graphic.Width()),
                         ClampCoord(int64_t{y} + graphic.Height())});
}

void TCanvas::StretchBitmap(const TRect& rect, TBitmap& source, const TRect& sourceRect) {
    if (FPathOpen || rect.IsEmpty() || sourceRect.IsEmpty()) return;
    TDeviceImage image;
    image.Dest = LogicalToDevice(rect);
    if (image.Dest.IsEmpty()) return;
    // The image only points to the bitmap, so a device that keeps the record beyond this call has
    // to copy the pixels.
    image.Source = &source;
    image.SourceRect = sourceRect;
    image.Mode = FState.StretchMode;
    image.Rotation = DeviceRotationNow();
    DeviceStretchBitmap(image);
}

void TCanvas::TileBitmap(const TRect& rect, TBitmap& bitmap, TPoint origin) {
    const int64_t w = bitmap.Width(), h = bitmap.Height();
    // The sizes serve as step widths and divisors below, so an empty bitmap has to leave here.
    if (w <= 0 || h <= 0 || FPathOpen) return;
    // Only the part of Rect on the device that the clip lets through needs
    // tiles.
    TRect visible = DeviceExtent();
    if (FState.HasClip) {
        const TRect c = FState.Clip.Bounds();
        visible = {std::max(visible.Left, c.Left), std::max(visible.Top, c.Top),
                   std::min(visible.Right, c.Right), std::min(visible.Bottom, c.Bottom)};
    }
    if (visible.IsEmpty()) return;
    // A device pixel of slack for the rounding of the reverse mapping.
    visible = {ClampCoord(int64_t{visible.Left} - 1), ClampCoord(int64_t{visible.Top} - 1),
               ClampCoord(int64_t{visible.Right} + 1), ClampCoord(int64_t{visible.Bottom} + 1)};
    // On a turned canvas, the box of the visible part turned back.
    TDeviceRotation back = DeviceRotationNow();
    // Turning by the opposite angle about the same centre undoes the rotation, which brings the
    // visible area back to where the unturned tiles lie.
    back.Angle = -back.Angle;
    const TRect turned = back.Active() ? back.Box(visible) : visible;
    const TPoint a = DeviceToLogical({turned.Left, turned.Top});
    const TPoint b = DeviceToLogical({turned.Right, turned.Bottom});
    const TRect box = Normalised({a.X, a.Y, b.X, b.Y});
    const TRect& limit = box;
    const TRect area{std::max(rect.Left, limit.Left), std::max(rect.Top, limit.Top),
                     std::min(rect.Right, limit.Right), std::min(rect.Bottom, limit.Bottom)};
    if (area.IsEmpty()) return;
    auto firstTile = [](int64_t from, int64_t origin, int64_t size) {
        int64_t q = (from - origin) / size;
        // Division rounds towards zero, so a negative remainder needs one tile less. From -5 with
        // origin 0 and size 8 the quotient 0 becomes -1 and the first tile starts at -8, at or
        // before the area.
        if ((from - origin) % size < 0) --q;
        return origin + q * size;
    };
    for (int64_t ty = firstTile(area.Top, origin.Y, h); ty < area.Bottom; ty += h) {
        for (int64_t tx = firstTile(area.Left, origin.X, w); tx < area.Right; tx += w) {
            const int64_t l = std::max<int64_t>(tx, area.Left), t = std::max<int64_t>(ty, area.Top);
            const int64_t r = std::min<int64_t>(tx + w, area.Right);
            const int64_t b = std::min<int64_t>(ty + h, area.Bottom);
            // Tiles at the border are cut, and the source is cut by the same amount: a tile at -8
            // in an area that starts at -5 is drawn from -5 with source column 3 on. The pattern
            // thus stays fixed to its origin whatever part is visible.
            StretchBitmap(
                {ClampCoord(l), ClampCoord(t), ClampCoord(r), ClampCoord(b)}, bitmap,
                {ClampCoord(l - tx), ClampCoord(t - ty), ClampCoord(r - tx), ClampCoord(b - ty)});
        }
    }
}

void TCanvas::Comment(uint32_t tag, std::span<const uint8_t> data) {
    DeviceComment(tag, data);
}

// -- what backends may draw better --

std::vector<TPoint> TCanvas::FlattenRoundRect(const TRect& rect, TSize corner) {
    std::vector<TPoint> ring;
    for (const TPointF& p :
         RoundRectOutline(rect.Left, rect.Top, rect.Right, rect.Bottom, corner.cx, corner.cy))
        ring.push_back(Rounded(p));
    return ring;
}

void TCanvas::DeviceFrameRect(const TRect& rect, const TDeviceBrush& brush) {
    // The left and right edges leave out the top and bottom rows, which already include the
    // corners. For a height of 2 or less they are empty and skipped.
    const TRect edges[] = {{rect.Left, rect.Top, rect.Right, rect.Top + 1},
                           {rect.Left, rect.Bottom - 1, rect.Right, rect.Bottom},
                           {rect.Left, rect.Top + 1, rect.Left + 1, rect.Bottom - 1},
                           {rect.Right - 1, rect.Top + 1, rect.Right, rect.Bottom - 1}};
    for (const TRect& e : edges)
        if (!e.IsEmpty()) DeviceFillRect(e, brush);
}

void TCanvas::DeviceEllipse(const TRect& rect, const TDevicePen& pen, const TDeviceBrush& brush) {
    DevicePolygon({FlattenRoundRect(rect, {rect.Width(), rect.Height()})}, pen, brush,
                  TPolyFillMode::pfAlternate);
}

void TCanvas::DeviceRoundRect(const TRect& rect, TSize corner, const TDevicePen& pen,
                              const TDeviceBrush& brush) {
    DevicePolygon({FlattenRoundRect(rect, corner)}, pen, brush, TPolyFillMode::pfAlternate);
}

void TCanvas::DeviceGradient(const TRect& rect, TColor from, TColor to, bool horizontal) {
    const int64_t n = std::max(1, horizontal ? rect.Width() : rect.Height());
    // The strips share their edges, so they cover the rectangle without gaps or overlap.
    for (int64_t k = 0; k < n; ++k) {
        const TDeviceBrush brush{GradientColor(from, to, k, n), TBrushStyle::bsSolid};
        if (horizontal)
            DeviceFillRect(
                {ClampCoord(rect.Left + k), rect.Top, ClampCoord(rect.Left + k + 1), rect.Bottom},
                brush);
        else
            DeviceFillRect(
                {rect.Left, ClampCoord(rect.Top + k), rect.Right, ClampCoord(rect.Top + k + 1)},
                brush);
    }
}

void TCanvas::DeviceComment(uint32_t, std::span<const uint8_t>) {}

TRect TCanvas::DeviceExtent() const {
    // By default the device has no bounds, so TileBitmap is limited by the clip and the target
    // rectangle alone. TFixedCanvas returns an empty extent instead, which makes TileBitmap leave
    // early.
    return {-kUnclipped, -kUnclipped, kUnclipped, kUnclipped};
}

// ---- backend ----

TGraphicsBackend& GraphicsBackend() {
    if (gBackend) return *gBackend;
    // Created on the first call that finds no other backend and kept until the program ends, so
    // references to it stay valid.
    static TFixedGraphicsBackend fixed;
    return fixed;
}

void SetGraphicsBackend(TGraphicsBackend* backend) {
    // The caller keeps ownership and must keep the backend alive while it is set; null goes back
    // to the fixed one. Objects created by the earlier backend are not touched.
    gBackend = backend;
}

}  // namespace platform
