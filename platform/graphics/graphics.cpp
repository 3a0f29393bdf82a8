// Fonts, pens, brushes, the canvas's shared operations and the backend choice.
#include "platform/graphics/graphics.h"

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
