// Graphics that canvases draw: bitmaps as graphics, recorded drawings and
// the canvas that records them, and the picture that holds one graphic.
#include <algorithm>

#include "platform/graphics/graphics.h"

namespace platform {

namespace {

// V scaled from a length of From onto one of To, from Base (floor).
int32_t Scale(int32_t v, int32_t from, int32_t to, int32_t base) {
    int64_t scaled = static_cast<int64_t>(v) * to;
    int64_t q = scaled / from;
    if ((scaled % from != 0) && ((scaled < 0) != (from < 0))) --q;
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t{base} + q, INT32_MIN, INT32_MAX));
}

}  // namespace

// ---- TBitmap ----

void TBitmap::SetMonochrome(bool value) {
    SetPixelFormat(value ? TPixelFormat::pf1bit : TPixelFormat::pfDevice);
}

void TBitmap::Assign(const TPersistent* source) {
    if (auto* b = dynamic_cast<const TBitmap*>(source)) {
        if (b == this) return;
        SetSize(0, 0);
        SetPixelFormat(TPixelFormat::pf32bit);
        SetSize(b->Width(), b->Height());
        for (int32_t y = 0; y < b->Height(); ++y) {
            uint32_t* row = ScanLine(y);
            for (int32_t x = 0; x < b->Width(); ++x) row[x] = static_cast<uint32_t>(b->Pixel(x, y));
        }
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
    auto mapRect = [&](const TRect& r) -> TRect {
        return {Scale(r.Left, FWidth, w, rect.Left), Scale(r.Top, FHeight, h, rect.Top),
                Scale(r.Right, FWidth, w, rect.Left), Scale(r.Bottom, FHeight, h, rect.Top)};
    };
    const int32_t outer = canvas.SaveState();
    for (const TRecord& r : FRecords) {
        const int32_t level = canvas.SaveState();
        if (r.HasClip) canvas.IntersectClipRect(mapRect(r.Clip));
        canvas.Pen().Assign(&r.Pen);
        if (r.Pen.Width > 0) canvas.Pen().Width = std::max(1, Scale(r.Pen.Width, FWidth, w, 0));
        canvas.Brush().Assign(&r.Brush);
        TFontData font = r.Font;
        font.Height = Scale(font.Height, FHeight, h, 0);
        canvas.Font().SetData(font);
        canvas.Font().SetColor(r.FontColor);
        TRect m = mapRect(r.Rect);
        switch (r.Kind) {
            case TRecordKind::rkLine:
                canvas.MoveTo(m.Left, m.Top);
                canvas.LineTo(m.Right, m.Bottom);
                break;
            case TRecordKind::rkRectangle:
                canvas.Rectangle(m);
                break;
            case TRecordKind::rkFillRect:
                canvas.FillRect(m);
                break;
            case TRecordKind::rkText:
                canvas.TextOut(m.Left, m.Top, r.Text);
                break;
            case TRecordKind::rkBitmap:
                canvas.StretchBitmap(m, static_cast<TBitmap&>(*r.Bitmap), r.SourceRect);
                break;
        }
        canvas.RestoreState(level);
    }
    canvas.RestoreState(outer);
}

// ---- TMetafileCanvas ----

TMetafileCanvas::TMetafileCanvas(TMetafile& metafile)
    : FMetafile(metafile),
      FReference(
          GraphicsBackend().CreateReferenceCanvas(ScreenPixelsPerInch(), ScreenPixelsPerInch())) {
    Font().SetPixelsPerInch(ScreenPixelsPerInch());
}

TTextMetric TMetafileCanvas::GetTextMetrics() {
    FReference->Font().Assign(&Font());
    return FReference->GetTextMetrics();
}

int32_t TMetafileCanvas::CharWidth(char16_t c) {
    FReference->Font().Assign(&Font());
    return FReference->CharWidth(c);
}

TMetafile::TRecord& TMetafileCanvas::Add(TMetafile::TRecordKind kind, const TRect& rect) {
    TMetafile::TRecord r;
    r.Kind = kind;
    r.Rect = ToDevice(rect);
    r.Pen.Assign(&Pen());
    r.Brush.Assign(&Brush());
    r.Font = Font().Data();
    r.FontColor = Font().Color();
    r.HasClip = HasClip();
    r.Clip = DeviceClip();
    FMetafile.FRecords.push_back(std::move(r));
    return FMetafile.FRecords.back();
}

void TMetafileCanvas::TextOut(int32_t x, int32_t y, std::u16string_view text) {
    TSize size = TextExtent(text);
    Add(TMetafile::TRecordKind::rkText, {x, y, x + size.cx, y + size.cy}).Text = text;
    SetPenPos({x + size.cx, y});
}

void TMetafileCanvas::LineTo(int32_t x, int32_t y) {
    TPoint from = PenPos();
    Add(TMetafile::TRecordKind::rkLine, {from.X, from.Y, x, y});
    SetPenPos({x, y});
}

void TMetafileCanvas::Rectangle(const TRect& rect) {
    Add(TMetafile::TRecordKind::rkRectangle, rect);
}

void TMetafileCanvas::FillRect(const TRect& rect) {
    Add(TMetafile::TRecordKind::rkFillRect, rect);
}

void TMetafileCanvas::StretchBitmap(const TRect& rect, TBitmap& source, const TRect& sourceRect) {
    TMetafile::TRecord& r = Add(TMetafile::TRecordKind::rkBitmap, rect);
    r.Bitmap = std::shared_ptr<TGraphic>(source.Clone());
    r.SourceRect = sourceRect;
}

// ---- TPicture ----

void TPicture::SetGraphic(const TGraphic* graphic) {
    FGraphic = graphic ? graphic->Clone() : nullptr;
}

void TPicture::Assign(const TPersistent* source) {
    if (!source) {
        FGraphic.reset();
        return;
    }
    if (auto* p = dynamic_cast<const TPicture*>(source)) {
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
