// Objects and fields in text lines: what the character loop does at an
// object character. Field texts go through the run buffer spread over the
// object's width, code objects and merge fields show as marker boxes, dash
// objects as lines, horizontal lines are drawn across the line, and inline
// pictures are placed on the page for the object layer to paint.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/graphics/graphics.h"
#include "platform/system/sysutils.h"
#include "richtext/layout/enginepaint.h"
#include "richtext/layout/pages.h"
#include "richtext/layout/paintcontext.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/attrholder.h"
#include "richtext/model/attrstack.h"
#include "richtext/model/document.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/textobj.h"

namespace richtext {

namespace {

using M = TLXOPaintMode;
using OM = TLXOTextObjMode;
using T = TLXOTextObjType;
using platform::TBrushStyle;
using platform::TPenStyle;
using platform::TPoint;
using platform::TRect;

constexpr platform::TColor kGrey = 0x808080;
constexpr platform::TColor kRed = 0x0000FF;
constexpr platform::TColor kBoxBrush = 0xF0F0F0;
constexpr char16_t kEllipsis = 0x2026;
// The codes the en dash and em dash objects of the RTF reader carry.
constexpr char16_t kEnDashCode = 2013;
constexpr char16_t kEmDashCode = 2014;
// Longer display texts are output at once, not through the run buffer.
constexpr size_t kLongText = 199;
// Horizontal lines thicker than this (twips) are filled.
constexpr int32_t kThinLine = 10;
constexpr int32_t kLineFeed = 10;
// The largest advance a character metric keeps.
constexpr int32_t kMaxAdvance = 65535;

int32_t Clamp32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2));
}

std::u16string Widen(const std::string& s) {
    std::u16string out;
    out.reserve(s.size());
    for (unsigned char ch : s) out.push_back(Cp1252ToUnicode(ch));
    return out;
}

// The object branch for one object character.
class TObjectBranch {
  public:
    TObjectBranch(TLXORTFEnginePaint& engine, TLXOPagePaintContext& ctx, int32_t position)
        : E(engine),
          C(ctx),
          Canvas(*ctx.Canvas),
          Par(ctx.Par),
          L(position),
          X(ctx.TextX),
          Metric(ctx.Par->Metrics()[static_cast<size_t>(position)]) {}

    void Run();

  private:
    bool Selected() const { return !C.NothingSelected && L >= C.SelStart && L < C.SelEnd; }
    bool Desktop() const { return C.Has(M::lxopInPaintDesktop); }
    int32_t ResX() const { return C.Page && C.Page->ResX > 0 ? C.Page->ResX : E.GetLayoutResX(); }
    int32_t ResY() const { return C.Page && C.Page->ResY > 0 ? C.Page->ResY : E.GetLayoutResY(); }
    TLXORTFDataCollection* Document() const { return C.Document ? C.Document : E.GetRTFData(); }
    void ApplyToStack(const TLXOTextObj* obj) {
        if (obj && C.AttrStack && !Par->HasState(kParNoObjectStyles))
            C.AttrStack->ApplyTextObject(obj);
    }
    void SelectFont();
    int32_t VerticalPlace(const TLXOTextObj* obj, int32_t height) const;
    void KeepPageNumberWidth(const TLXOTextObj* obj, const std::u16string& text);
    void OwnBackground(TLXOTextObj* obj, const std::u16string& text);
    std::u16string TagName(const TLXOTextObj* obj) const;
    void MarkerBox(const TLXOTextObj* obj, bool rounded);
    void DisplayText(const std::u16string& text);
    void DashLine(char16_t code);
    void PlacePicture(TLXOTextObj* obj, int32_t y);
    void HorizontalLine(const TLXOTextObj* obj);
    void EndDecorations();

    TLXORTFEnginePaint& E;
    TLXOPagePaintContext& C;
    platform::TCanvas& Canvas;
    TParagraph* Par;
    const int32_t L;
    const int32_t X;
    TLXOCharMetric& Metric;
    // The object's cell in the line, from the character's metric.
    int32_t Width = 0;
    int32_t Height = 0;
};

void TObjectBranch::SelectFont() {
    // The pairs opened before the object count for its look: the loop keeps
    // no running mask, so the attribute selection scans up to the position.
    if (C.TextColorOverride != platform::clNone) C.TextColor = C.TextColorOverride;
    E.SetContextTextColor(C.TextColor);
    const bool hot = !C.NoHotRange && L >= C.HotStart && L < C.HotEnd;
    E.SelectCharFont(Par, L, Par->Text()[L], true, false, C.AttrStack, C.Extra, !Desktop(), hot,
                     Canvas);
    if (C.Has(M::lxopAllFontsAreBlack) && Canvas.Font().Color() != 0xFFFFFF)
        Canvas.Font().SetColor(0);
    if (C.Extra.BackColorSet) Canvas.Brush().Color = C.Extra.BackColor;
    if (C.Gray) Canvas.Font().SetColor(kGrey);
}

int32_t TObjectBranch::VerticalPlace(const TLXOTextObj* obj, int32_t height) const {
    const TLXOPageLine& line = C.Line;
    if (obj && obj->GetPositionMode() != 0)
        return Clamp32(static_cast<int64_t>(line.Y) - C.LineYOffset);
    int64_t y = line.Y;
    if (line.LineNo == 0)
        y += std::max(0, TwipsToDevice(Par->GetAttrInherited(AttrCode::SpaceBefore, 0), ResY()));
    const int64_t top = y;
    switch (Par->GetAttrInherited(AttrCode::VertAlignment, 0)) {
        case 1:
            return Clamp32(y + (static_cast<int64_t>(line.Height) - height) / 2);
        case 2:
            return Clamp32(static_cast<int64_t>(line.Y) + line.Height - height);
        default:
            break;
    }
    // On the baseline of the line's first character that is neither a line
    // feed nor a picture; a line of pictures alone keeps them at its top.
    const char16_t* text = Par->Text();
    int64_t place = top;
    for (int32_t p = C.FirstPos; p <= C.LastPos; ++p) {
        const TLXOTextObj* o = Par->ObjectAt(p);
        if (text[p] == kLineFeed || (o && o->IsPlainImage())) continue;
        place = std::max<int64_t>(top, static_cast<int64_t>(C.BaselineY) - height);
        break;
    }
    if (Par->HasState(kParCell)) {
        TLXOBorderInfo borders;
        if (Par->GetBorders(borders, false, true) && borders.Enabled != 0) place += C.PixelUnit;
    }
    return Clamp32(place);
}

void TObjectBranch::KeepPageNumberWidth(const TLXOTextObj* obj, const std::u16string& text) {
    if (!obj || obj->Type != T::lxoobjTextObject || text.empty()) return;
    if (obj->Name != "PAGE" && obj->Name != "PAINT_CALC") return;
    // Later lines and the hit test use the width the number was drawn in.
    const int32_t width = E.MeasureWideText(Canvas, text);
    Metric.Width = width;
    if (L + 1 < Par->Count() && width < kMaxAdvance)
        Par->Metrics()[static_cast<size_t>(L) + 1].Advance = width;
}

void TObjectBranch::OwnBackground(TLXOTextObj* obj, const std::u16string& text) {
    if (Selected()) {
        Canvas.Brush().Style = TBrushStyle::bsSolid;
        Canvas.Brush().Color = E.GetSelectionColor();
        E.SelectionPainted = true;
    }
    const int32_t top = C.Line.Y;
    Canvas.FillRect(TRect{X, top, Clamp32(static_cast<int64_t>(X) + Width),
                          Clamp32(static_cast<int64_t>(top) + Metric.Height)});
    if (obj->OnPaint) obj->OnPaint(obj);
    if (!text.empty() && !C.Has(M::lxopNoTextAtAll)) {
        const int32_t w = E.MeasureWideText(Canvas, text);
        const platform::TBkMode old = Canvas.BkMode();
        Canvas.SetBkMode(platform::TBkMode::bkTransparent);
        Canvas.ExtTextOut(Clamp32(static_cast<int64_t>(X) + Width - w), C.BaselineY, {}, TRect{},
                          text);
        Canvas.SetBkMode(old);
    }
}

std::u16string TObjectBranch::TagName(const TLXOTextObj* obj) const {
    std::u16string name = Widen(obj->Name);
    const int32_t limit = E.TagLengthLimit;
    if (limit > 0 && name.size() > static_cast<size_t>(limit)) {
        name.resize(static_cast<size_t>(limit));
        name.push_back(kEllipsis);
    }
    return name;
}

void TObjectBranch::MarkerBox(const TLXOTextObj* obj, bool rounded) {
    const std::u16string name = TagName(obj);
    const int32_t h = Canvas.TextHeight(u"Ag");
    const int64_t lineTop = C.Line.Y;
    const int64_t lineBottom = lineTop + C.Line.Height;
    const int32_t top = Clamp32(
        std::max<int64_t>(lineTop, static_cast<int64_t>(C.BaselineY) - platform::MulDiv(h, 4, 5)));
    const int32_t bottom = Clamp32(std::min<int64_t>(static_cast<int64_t>(top) + h, lineBottom));
    const int32_t d = (bottom - top) / 4;
    const int32_t left = X;
    const int32_t right = Clamp32(static_cast<int64_t>(X) + Metric.Width);
    Canvas.Pen().Style = TPenStyle::psSolid;
    Canvas.Pen().Width = 0;
    Canvas.Pen().Color = platform::clBtnShadow;
    Canvas.Brush().Style = TBrushStyle::bsSolid;
    Canvas.Brush().Color = Selected() ? E.GetSelectionColor() : kBoxBrush;
    const int32_t resX = ResX();
    const bool opening = obj->HasMode(OM::lxomOpening);
    if (rounded) {
        const int32_t r = resX / 30;
        Canvas.RoundRect(TRect{left, top, right, bottom}, r, r);
    } else {
        std::vector<TPoint> outline;
        if (opening) {
            // Bevelled on the left, notched on the right.
            outline = {{left + d, top},         {right, top},    {right - d, top + d},
                       {right - d, bottom - d}, {right, bottom}, {left + d, bottom},
                       {left, bottom - d},      {left, top + d}};
        } else if (obj->HasMode(OM::lxomClosing)) {
            outline = {
                {left, top},         {right - d, top}, {right, top + d},       {right, bottom - d},
                {right - d, bottom}, {left, bottom},   {left + d, bottom - d}, {left + d, top + d}};
        } else {
            outline = {{left + d, top},     {right - d, top},    {right, top + d},
                       {right, bottom - d}, {right - d, bottom}, {left + d, bottom},
                       {left, bottom - d},  {left, top + d}};
        }
        Canvas.Polygon(outline);
        if (opening) {
            const int32_t sx = left + d / 2;
            const int32_t sy = (top + bottom) / 2 - d / 2;
            Canvas.Brush().Color = kRed;
            Canvas.FillRect(TRect{sx, sy, sx + d, sy + d});
        }
    }
    if (C.Has(M::lxopNoTextAtAll)) return;
    Canvas.Font().SetColor(0);
    const bool hot = !C.NoHotRange && L >= C.HotStart && L < C.HotEnd;
    E.SelectCharFont(Par, L, Par->Text()[L], true, false, C.AttrStack, C.Extra, !Desktop(), hot,
                     Canvas);
    const platform::TBkMode bk = Canvas.BkMode();
    Canvas.SetTextAlign(platform::TTextAlign::taTop);
    Canvas.SetBkMode(platform::TBkMode::bkTransparent);
    const int32_t tx = rounded ? left + resX / 50 : left + 2 * d;
    Canvas.ExtTextOut(tx, (top + bottom - h) / 2, {}, TRect{}, name);
    Canvas.SetBkMode(bk);
    Canvas.SetTextAlign(platform::TTextAlign::taBaseline);
}

void TObjectBranch::DashLine(char16_t code) {
    // One third of the height of "a" above the baseline, whatever the
    // script offset.
    const int32_t w = E.MeasureWideText(Canvas, code == kEnDashCode ? u"n" : u"m");
    const int32_t y = C.BaselineY - Canvas.TextHeight(u"a") / 3;
    Canvas.Pen().Style = TPenStyle::psSolid;
    Canvas.Pen().Width = 1;
    Canvas.Pen().Color = Canvas.Font().Color();
    Canvas.MoveTo(X, y);
    Canvas.LineTo(Clamp32(static_cast<int64_t>(X) + w), y);
}

void TObjectBranch::DisplayText(const std::u16string& text) {
    if (text[0] == kEnDashCode || text[0] == kEmDashCode) {
        DashLine(text[0]);
        return;
    }
    if (text.size() > kLongText) {
        const int32_t fontHeight = std::abs(C.Extra.FontHeight);
        int32_t y = C.BaselineY;
        if (C.Extra.Superscript)
            y -= fontHeight / 2;
        else if (C.Extra.Subscript)
            y += fontHeight / 3;
        if (!C.Has(M::lxopNoTextAtAll)) Canvas.ExtTextOut(X, y, {}, TRect{}, text);
        return;
    }
    // Through the run buffer, each character with its measured width; the
    // difference to the object's width is spread over the characters, the
    // remainder one unit at a time from the first on. The run's output
    // raises or lowers the baseline for the script.
    TLXOPendingRun& run = C.Run;
    run.Length = 0;
    const int32_t n = static_cast<int32_t>(text.size());
    int64_t total = 0;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t w =
            E.MeasureWideText(Canvas, std::u16string(1, text[static_cast<size_t>(i)]));
        run.Chars[static_cast<size_t>(i)] = text[static_cast<size_t>(i)];
        run.Advances[static_cast<size_t>(i)] = w;
        total += w;
    }
    if (n > 1) {
        const int64_t diff = static_cast<int64_t>(Width) - total;
        const int64_t each = diff / n;
        int64_t rest = diff - each * n;
        const int32_t step = rest < 0 ? -1 : 1;
        for (int32_t i = 0; i < n; ++i) {
            int64_t adv = run.Advances[static_cast<size_t>(i)] + each;
            if (rest != 0) {
                adv += step;
                rest -= step;
            }
            run.Advances[static_cast<size_t>(i)] = Clamp32(adv);
        }
    }
    run.Length = n;
    run.StartX = X;
    run.X = X;
    run.BaselineY = C.BaselineY;
    const bool selected = Selected();
    run.FirstPos = selected ? L : -1;
    E.FlushTextRun(Par, selected ? L : -1, C.LastPos);
}

void TObjectBranch::PlacePicture(TLXOTextObj* obj, int32_t y) {
    TLXOVirtPage* page = C.Page;
    if (!page) return;
    if (!page->SetImagePosition(obj, X, y)) {
        int32_t index = -1;
        page->AddPositionedImage(index, obj, y, X);
        page->SetImagePosition(obj, X, y);
    }
}

void TObjectBranch::HorizontalLine(const TLXOTextObj* obj) {
    // The indent is the object's CParam, the thickness its Height (twips).
    const int32_t resX = ResX();
    const int32_t indent = obj->CParam != 0 ? TwipsToDevice(obj->CParam, resX) : 0;
    const int32_t left = Clamp32(static_cast<int64_t>(X) + indent);
    const int32_t right =
        obj->Width > 0 ? Clamp32(static_cast<int64_t>(left) + TwipsToDevice(obj->Width, resX))
                       : Clamp32(static_cast<int64_t>(C.LineRight) - indent);
    const int32_t y = C.Line.Y;
    Canvas.Pen().Style = TPenStyle::psSolid;
    Canvas.Pen().Width = 0;
    Canvas.Pen().Color = Canvas.Brush().Color;
    Canvas.MoveTo(left, y);
    Canvas.LineTo(right, y);
    if (obj->Height > kThinLine) {
        const int32_t h = TwipsToDevice(obj->Height, ResY());
        const TBrushStyle style = Canvas.Brush().Style;
        Canvas.Brush().Style = TBrushStyle::bsSolid;
        Canvas.FillRect(TRect{left, y, right, Clamp32(static_cast<int64_t>(y) + h)});
        Canvas.Brush().Style = style;
    }
}

void TObjectBranch::EndDecorations() {
    E.EndDecorationsAt(L, Clamp32(static_cast<int64_t>(X) + Width));
    E.FlushUnderline();
    E.FlushStrikeOut();
}

void TObjectBranch::Run() {
    // 1: the run so far, the object's attributes and look.
    E.FlushTextRun(Par, C.FirstPos, C.LastPos);
    TLXOTextObj* obj = Par->ObjectAt(L);
    if (obj && !obj->HasMode(OM::lxomOpening)) ApplyToStack(obj);
    SelectFont();
    // 2: the cell, and the text or object it shows.
    Width = Metric.Width;
    Height = Metric.Height;
    std::u16string text;
    bool sizeGiven = false;
    TLXOTextObj* toPaint = obj;
    int32_t textHeight = Height;
    int32_t textWidth = Width;
    E.GetTextObjText(8, Par, text, sizeGiven,
                     static_cast<int32_t>(static_cast<uint32_t>(Par->SectionID)), &Canvas, toPaint,
                     textHeight, textWidth, C.Page, 0, 0, 0, 0, C.Params.PageNo, L);
    if (C.Extra.Hidden) text.clear();
    if (obj) {
        // 3: the vertical place; 4: page numbers keep their drawn width.
        const int32_t y = VerticalPlace(obj, Height);
        KeepPageNumberWidth(obj, text);
        const bool ownBackground =
            obj->HasMode(OM::lxomDisplay1) || static_cast<bool>(obj->OnPaint);
        TLXORTFDataCollection* doc = Document();
        if (ownBackground) {
            // 6.
            OwnBackground(obj, text);
        } else if (obj->Type == T::lxoobjHorizontalLine) {
            HorizontalLine(obj);
        } else if (!toPaint) {
            // 7: shown as text.
            if (obj->Type == T::lxoobjCode && doc &&
                doc->HasFormatOption(TLXOFormatOptionEx2::lxofCodeObjectAsXMLTags)) {
                MarkerBox(obj, false);
            } else if (obj->Type == T::lxoobjMergeField && obj->HasMode(OM::lxomOpening) &&
                       E.ShowMergeFieldNames) {
                MarkerBox(obj, true);
            } else if (Width > 0 && !text.empty()) {
                DisplayText(text);
            }
        } else if (toPaint->GetPositionMode() == 0) {
            // 8: placed on the page where the line puts it.
            PlacePicture(toPaint, y);
        }
        // The text inside a pair takes the opening object's look, whichever
        // way the object itself was shown.
        if (obj->HasMode(OM::lxomOpening)) ApplyToStack(obj);
    }
    // 9.
    EndDecorations();
    C.Run.PrevWord = -1;
}

}  // namespace

void TLXORTFEnginePaint::EndDecorationsAt(int32_t position, int32_t right) {
    TLXOPagePaintContext* ctx = PaintContext;
    if (!ctx) return;
    ctx->CurrentPos = position;
    if (ctx->Underline.Kind != 0) {
        ctx->Underline.EndX = right;
        TrimUnderlineEnd();
    }
    if (ctx->SpellMark.Kind != 0) ctx->SpellMark.EndX = right;
    if (ctx->StrikeOut.Kind != 0) ctx->StrikeOut.EndX = right;
}

void TLXORTFEnginePaint::PaintLineObject(int32_t position) {
    TLXOPagePaintContext* ctx = PaintContext;
    if (!ctx || !ctx->Canvas || !ctx->Par) return;
    if (position < 0 || position >= ctx->Par->Count() ||
        static_cast<size_t>(position) >= ctx->Par->Metrics().size())
        return;
    TObjectBranch(*this, *ctx, position).Run();
}

}  // namespace richtext
