// Fonts, pens, brushes, the canvas's shared operations and the backend choice.
#include "platform/graphics/graphics.h"

#include <algorithm>

#include "platform/graphics/fixed/fixed.h"
#include "platform/system/sysutils.h"

namespace platform {

namespace {

TGraphicsBackend* gBackend = nullptr;

}  // namespace

// ---- TFont ----

TFont::TFont() : FPixelsPerInch(ScreenPixelsPerInch()) {
    FData.Height = -MulDiv(10, FPixelsPerInch, 72);
}

void TFont::Assign(const TPersistent* source) {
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

// ---- TCanvas ----

TSize TCanvas::TextExtent(std::u16string_view text) {
    int32_t width = 0;
    for (char16_t c : text) width += CharWidth(c);
    return {width, GetTextMetrics().Height};
}

namespace {

// The clip of a canvas that has none: far beyond any device.
constexpr int32_t kUnclipped = 1 << 30;

int32_t ClampCoord(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, -kUnclipped, kUnclipped));
}

TRect Offset(const TRect& r, TPoint by) {
    return {ClampCoord(int64_t{r.Left} + by.X), ClampCoord(int64_t{r.Top} + by.Y),
            ClampCoord(int64_t{r.Right} + by.X), ClampCoord(int64_t{r.Bottom} + by.Y)};
}

}  // namespace

TRect TCanvas::ToDevice(const TRect& rect) const {
    return Offset(rect, FOrigin);
}

TRect TCanvas::ClipRect() const {
    TRect device = FHasClip ? FDeviceClip : TRect{-kUnclipped, -kUnclipped, kUnclipped, kUnclipped};
    return Offset(device, {-FOrigin.X, -FOrigin.Y});
}

void TCanvas::IntersectClipRect(const TRect& rect) {
    TRect device = Offset(rect, FOrigin);
    if (FHasClip) {
        device.Left = std::max(device.Left, FDeviceClip.Left);
        device.Top = std::max(device.Top, FDeviceClip.Top);
        device.Right = std::min(device.Right, FDeviceClip.Right);
        device.Bottom = std::min(device.Bottom, FDeviceClip.Bottom);
    }
    // An empty intersection clips everything away.
    if (device.IsEmpty()) device = {0, 0, 0, 0};
    FDeviceClip = device;
    FHasClip = true;
}

int32_t TCanvas::SaveState() {
    FSaved.push_back({FFont, FPen, FBrush, FOrigin, FHasClip, FDeviceClip});
    return static_cast<int32_t>(FSaved.size());
}

bool TCanvas::RestoreState(int32_t level) {
    int64_t index = level < 0 ? static_cast<int64_t>(FSaved.size()) + level : int64_t{level} - 1;
    if (level == 0 || index < 0 || index >= static_cast<int64_t>(FSaved.size())) return false;
    const TSavedState& s = FSaved[static_cast<size_t>(index)];
    FFont.Assign(&s.Font);
    FPen.Assign(&s.Pen);
    FBrush.Assign(&s.Brush);
    FOrigin = s.Origin;
    FHasClip = s.HasClip;
    FDeviceClip = s.DeviceClip;
    FSaved.resize(static_cast<size_t>(index));
    return true;
}

void TCanvas::StretchDraw(const TRect& rect, TGraphic& graphic) {
    graphic.Draw(*this, rect);
}

void TCanvas::Draw(int32_t x, int32_t y, TGraphic& graphic) {
    graphic.Draw(*this, {x, y, ClampCoord(int64_t{x} + graphic.Width()),
                         ClampCoord(int64_t{y} + graphic.Height())});
}

void TCanvas::StretchBitmap(const TRect&, TBitmap&, const TRect&) {}

// ---- backend ----

TGraphicsBackend& GraphicsBackend() {
    if (gBackend) return *gBackend;
    static TFixedGraphicsBackend fixed;
    return fixed;
}

void SetGraphicsBackend(TGraphicsBackend* backend) {
    gBackend = backend;
}

}  // namespace platform
