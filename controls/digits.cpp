// The seven-segment digits display.
#include "controls/digits.h"

#include <algorithm>

#include "platform/system/variant.h"

using namespace platform;

namespace controls {

namespace {

// Segment bits: 0 top, 1 middle, 2 bottom, 3 upper left, 4 upper right,
// 5 lower left, 6 lower right, 7 decimal point.
constexpr int32_t kBlank = 10;
// Continues the code range after digits 0 to 9 and the blank, so it is also the last valid index
// into the 12-entry segment table.
constexpr int32_t kDecimalPoint = 11;
constexpr uint8_t kDecimalPointBit = 0x80;

// Code must be 0 to 11. There is no bounds check here, so callers have to filter out the -1 of
// CharacterCode first.
uint8_t Segments(int32_t Code) {
    static constexpr uint8_t kTable[12] = {0x7D, 0x50, 0x37, 0x57, 0x5A, 0x4F,
                                           0x6F, 0x51, 0x7F, 0x5F, 0x00, 0x80};
    return kTable[Code];
}

// The character code of a text character; -1 for one that is not shown.
int32_t CharacterCode(char c) {
    if (c == ' ') return kBlank;
    if (c == ',' || c == '.') return kDecimalPoint;
    if (c >= '0' && c <= '9') return c - '0';
    return -1;
}

// Has to accept the same characters CharacterCode maps to kDecimalPoint, because PaintTo measures
// with this test while DrawCharacter advances by the code.
bool IsDecimalPoint(char c) {
    return c == ',' || c == '.';
}

}  // namespace

TglDigits::TglDigits(TComponent* Owner)
    : TGraphicControl(Owner),
      FDigitSize(std::make_unique<TPointClass>(this)),
      FBevel(std::make_unique<TglExtBevel>(this)),
      FGradient(std::make_unique<TGradient>(this)) {
    SetBounds(0, 0, 160, 28);
    SetColor(clBlack);
    FDigitSize->SetX(10);
    FDigitSize->SetY(21);
    // Hooked up after the initial digit size is set, so those two assignments do not reach this
    // handler. A later change to the size, bevel or gradient repaints at once.
    const auto paint = [this](TObject*) { PaintNow(); };
    FDigitSize->OnChange = paint;
    FBevel->OnChange = paint;
    FGradient->OnChange = paint;
}

TglDigits::~TglDigits() = default;

void TglDigits::Redraw() {
    FFullRedraw = true;
    Invalidate();
}

// Paints immediately instead of waiting for a paint message, which needs a visible control and a
// parent whose window handle already exists.
void TglDigits::PaintNow() {
    if (!Parent() || !Visible() || !Parent()->HandleAllocated()) return;
    TCanvas& canvas = Canvas();
    const int32_t level = canvas.SaveState();
    try {
        // The clip uses bounds in the parent's coordinates, so it must be set before the origin
        // moves. After the move PaintTo can draw from (0, 0).
        canvas.IntersectClipRect(BoundsRect());
        const TPoint origin = canvas.Origin();
        canvas.SetOrigin(TPoint{origin.X + Left(), origin.Y + Top()});
        PaintTo(canvas);
    } catch (...) {
        // Painting swallows every error.
    }
    // Placed after the catch so that the clip and origin are undone even when painting failed.
    canvas.RestoreState(level);
}

// Repaints without clearing the background, relying on unlit segments being drawn over the old lit
// ones. The flag is set back here because PaintNow can return early, before PaintTo resets it.
void TglDigits::RepaintSegments() {
    FFullRedraw = false;
    PaintNow();
    FFullRedraw = true;
}

void TglDigits::SetValue(double Value) {
    if (FValue == Value) return;
    FValue = Value;
    const int32_t length = static_cast<int32_t>(FloatToStr(Value).size());
    // An equal length normally keeps every character in place, so 10 to 11 only redraws segments,
    // while 9 to 10 shifts the layout and needs a cleared background.
    if (length == FLastLength) {
        RepaintSegments();
    } else {
        FLastLength = length;
        Redraw();
    }
}

void TglDigits::SetActiveColor(TColor Value) {
    if (FActiveColor == Value) return;
    FActiveColor = Value;
    RepaintSegments();
}

void TglDigits::SetPassiveColor(TColor Value) {
    if (FPassiveColor == Value) return;
    FPassiveColor = Value;
    RepaintSegments();
}

void TglDigits::SetPenStyle(TPenStyle Value) {
    if (FPenStyle == Value) return;
    FPenStyle = Value;
    RepaintSegments();
}

void TglDigits::SetBackgrColor(TColor Value) {
    StoreRedraw(FBackgrColor, Value);
}
void TglDigits::SetPositions(uint16_t Value) {
    StoreRedraw(FPositions, Value);
}
void TglDigits::SetPenWidth(uint16_t Value) {
    StoreRedraw(FPenWidth, Value);
}
void TglDigits::SetGap(uint16_t Value) {
    StoreRedraw(FGap, Value);
}
void TglDigits::SetInterspace(uint16_t Value) {
    StoreRedraw(FInterspace, Value);
}
void TglDigits::SetTransparent(bool Value) {
    StoreRedraw(FTransparent, Value);
}
void TglDigits::SetAlignment(TAlignment Value) {
    StoreRedraw(FAlignment, Value);
}
void TglDigits::SetInteriorOffset(uint16_t Value) {
    StoreRedraw(FInteriorOffset, Value);
}
void TglDigits::SetDigitCount(int32_t Value) {
    StoreRedraw(FDigitCount, Value);
}

void TglDigits::SetSpecialSymbol(TSpSymbol Value) {
    // The position is dropped too, because PaintTo reserves extra width for a positive position
    // within the text even when no symbol is chosen.
    if (Value == TSpSymbol::_none_) FInsertSpSymbolAt = -1;
    StoreRedraw(FSpecialSymbol, Value);
}

// The position is 1-based and the symbol goes before that character: 3 with a colon shows 1230 as
// 12:30. Characters after it shift, hence the full redraw.
void TglDigits::SetInsertSpSymbolAt(int32_t Value) {
    if (FInsertSpSymbolAt == Value) return;
    FInsertSpSymbolAt = Value;
    FFullRedraw = true;
    PaintNow();
}

void TglDigits::Paint() {
    try {
        PaintTo(Canvas());
    } catch (...) {
        // Painting swallows every error.
    }
}

void TglDigits::PaintTo(TCanvas& Canvas) {
    FDrawRect = ClientRect();
    const bool gradient = FGradient->Active();
    if (gradient) {
        const int32_t o = FInteriorOffset;
        FDrawRect =
            TRect{FDrawRect.Left + o, FDrawRect.Top + o, FDrawRect.Right - o, FDrawRect.Bottom - o};
        DrawGradient(*FGradient, Canvas, FDrawRect, FBevel->BevelPenWidth(),
                     FBevel->BevelPenStyle());
    }
    if (FBevel->Active()) {
        TRect client = ClientRect();
        Canvas.Pen().Width = FBevel->BevelPenWidth();
        Canvas.Pen().Style = FBevel->BevelPenStyle();
        TRect inner;
        DrawBevel(Canvas, {client.Left, client.Top, client.Right - 1, client.Bottom - 1},
                  FBevel->Sides(), inner, true, 0, FBevel->Bold(), FBevel->Outer(),
                  FBevel->Inner());
        // The bevel was given inclusive right and bottom edges, so one is added to get back to an
        // exclusive rectangle. This replaces any inset made for the gradient.
        FDrawRect = TRect{inner.Left, inner.Top, inner.Right + 1, inner.Bottom + 1};
    }

    std::string text = FloatToStr(FValue);
    // Zeros are added before blanks: 7 with a digit count of 3 and 5 positions becomes two blanks
    // followed by 007. A digit count of -1 turns zero padding off.
    if (FDigitCount != -1 && static_cast<int32_t>(text.size()) < FDigitCount)
        text.insert(0, static_cast<size_t>(FDigitCount) - text.size(), '0');
    if (FPositions != 0 && text.size() < FPositions)
        text.insert(0, Blanks(FPositions - static_cast<int32_t>(text.size())));

    const int32_t dx = FDigitSize->X(), dy = FDigitSize->Y(), space = FInterspace;
    int32_t s = 0;
    for (char c : text) s += IsDecimalPoint(c) ? space : dx + space;
    // With digit width 10 and interspace 2, 12.5 gives s = 12 + 12 + 2 + 12 = 38 and a = 40. In a
    // 100-wide area x is then 2 left-aligned, 32 centred and 62 right-aligned.
    int32_t a = s + space;
    // The extra width must match what DrawCharacter adds to X for the symbol: three interspaces
    // for a colon, a digit width plus one interspace for a slash.
    if (FInsertSpSymbolAt > 0 && static_cast<int32_t>(text.size()) >= FInsertSpSymbolAt)
        a = FSpecialSymbol == TSpSymbol::_colon_ ? s + 4 * space : s + 2 * space + dx;
    int32_t x = space;
    if (FAlignment == TAlignment::taCenter) x += (FDrawRect.Width() - a) / 2;
    if (FAlignment == TAlignment::taRightJustify) x += FDrawRect.Width() - a;
    const int32_t y = (Height() - dy) / 2;

    const size_t point = text.find_first_of(",.");
    // A decimal point that moved shifts the digits around it, so overdrawing segments would leave
    // traces and the background is cleared instead.
    if (point != std::string::npos && static_cast<int32_t>(point) + 1 != FLastDecimalPoint)
        FFullRedraw = true;
    if (FFullRedraw && !FTransparent && !gradient) {
        Canvas.Brush().Style = TBrushStyle::bsSolid;
        Canvas.Brush().Color = FBackgrColor;
        Canvas.FillRect(FDrawRect);
    }

    Canvas.Pen().Color = FActiveColor;
    Canvas.Pen().Style = FPenStyle;
    Canvas.Pen().Width = FPenWidth;
    for (size_t i = 0; i < text.size(); ++i) {
        const int32_t code = CharacterCode(text[i]);
        // Drawing stops at the first character without a code, such as a minus sign, so Segments
        // never sees a negative index.
        if (code < 0) break;
        // Over a gradient the unlit segments are left out, as the gradient itself is painted anew
        // on each pass.
        DrawCharacter(Canvas, code, static_cast<int32_t>(i) + 1, x, y, !gradient);
    }
    FFullRedraw = true;
}

// Draws one character, preceded by the special symbol if Position matches, and moves X on to where
// the next one starts.
void TglDigits::DrawCharacter(TCanvas& Canvas, int32_t Code, int32_t Position, int32_t& X,
                              int32_t Y, bool DrawUnlit) {
    const int32_t dx = FDigitSize->X(), dy = FDigitSize->Y(), space = FInterspace;
    const auto line = [&](TColor color, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
        Canvas.Pen().Color = color;
        Canvas.MoveTo(x1, y1);
        Canvas.LineTo(x2, y2);
    };
    if (Position == FInsertSpSymbolAt) {
        switch (FSpecialSymbol) {
            case TSpSymbol::_colon_:
                Canvas.SetPixel(X + space, Y + dy / 3, FActiveColor);
                Canvas.SetPixel(X + space, Y + dy - dy / 3, FActiveColor);
                X += 3 * space;
                break;
            case TSpSymbol::_slash_:
                line(FActiveColor, X + dx, Y + 1, X, Y + dy);
                X += dx + space;
                break;
            case TSpSymbol::_backslash_:
                line(FActiveColor, X, Y + 1, X + dx, Y + dy);
                X += dx + space;
                break;
            case TSpSymbol::_none_:
                break;
        }
    }
    // X is not advanced here, so once a character starts beyond the right edge the following ones
    // are skipped as well.
    if (X > Width()) return;
    const uint8_t lit = Segments(Code);
    const int32_t left = X, top = Y, right = X + dx, bottom = Y + dy;
    if (lit & kDecimalPointBit) {
        FLastDecimalPoint = Position;
        Canvas.SetPixel(X, bottom, FActiveColor);
        // A point takes only one interspace, as measured in PaintTo, and has no unlit segments to
        // draw.
        X += space;
        return;
    }
    const int32_t pw = FPenWidth;
    const int32_t middle = top + (dy - pw) / 2;
    // LineTo leaves out its end pixel, so one-pixel lines are extended by e. The lower verticals
    // run upwards, which is why e is subtracted there.
    const int32_t e = pw == 1 ? 1 : 0, g = FGap;
    struct TSegment {
        int32_t X1, Y1, X2, Y2;
    };
    const TSegment segments[7] = {
        {left + g, top, right + e - g, top},
        {left + g, middle, right + e - g, middle},
        {left + g, bottom, right + e - g, bottom},
        {left, top + g, left, middle + e - g},
        {right, top + g, right, middle + e - g},
        {left, bottom - g, left, pw + middle + g - e},
        {right, bottom - g, right, pw + middle + g - e},
    };
    for (int bit = 0; bit < 7; ++bit) {
        const TSegment& s = segments[bit];
        if (lit & (1u << bit))
            line(FActiveColor, s.X1, s.Y1, s.X2, s.Y2);
        else if (DrawUnlit)
            line(FPassiveColor, s.X1, s.Y1, s.X2, s.Y2);
    }
    X += dx + space;
}

}  // namespace controls
