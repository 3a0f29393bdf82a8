// The shared look of the standard controls.
#include "platform/ui/drawing.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/system/casemap.h"

namespace platform {

// Draws one ring a pass and insets rect by a pixel after it, stopping early once rect is empty.
// The bottom colour is painted second and so owns the two shared corners: for {0, 0, 10, 10},
// pixels (9, 0) and (0, 9) get bottomColor.
void Frame3D(TCanvas& canvas, TRect& rect, TColor topColor, TColor bottomColor, int32_t width) {
    for (int32_t i = 0; i < width && !rect.IsEmpty(); ++i) {
        canvas.Brush().Style = TBrushStyle::bsSolid;
        canvas.Brush().Color = topColor;
        canvas.FillRect(TRect{rect.Left, rect.Top, rect.Right, rect.Top + 1});
        canvas.FillRect(TRect{rect.Left, rect.Top, rect.Left + 1, rect.Bottom});
        canvas.Brush().Color = bottomColor;
        canvas.FillRect(TRect{rect.Left, rect.Bottom - 1, rect.Right, rect.Bottom});
        canvas.FillRect(TRect{rect.Right - 1, rect.Top, rect.Right, rect.Bottom});
        rect = InflatedRect(rect, -1, -1);
    }
}

void DrawSunkenEdge(TCanvas& canvas, TRect& rect) {
    Frame3D(canvas, rect, clBtnShadow, clBtnHighlight, 1);
    Frame3D(canvas, rect, cl3DDkShadow, cl3DLight, 1);
}

// The face is filled first and the edges go over it, the outer ring before the inner. For a flat
// button down wins over hot, and with neither only the plain face remains.
void DrawButtonFace(TCanvas& canvas, const TRect& rect, bool down, bool flat, bool hot) {
    TRect r = rect;
    canvas.Brush().Style = TBrushStyle::bsSolid;
    canvas.Brush().Color = clBtnFace;
    canvas.FillRect(r);
    if (flat) {
        if (down)
            Frame3D(canvas, r, clBtnShadow, clBtnHighlight, 1);
        else if (hot)
            Frame3D(canvas, r, clBtnHighlight, clBtnShadow, 1);
        return;
    }
    if (down) {
        Frame3D(canvas, r, cl3DDkShadow, clBtnHighlight, 1);
        Frame3D(canvas, r, clBtnShadow, clBtnFace, 1);
    } else {
        Frame3D(canvas, r, clBtnHighlight, cl3DDkShadow, 1);
        Frame3D(canvas, r, clBtnFace, clBtnShadow, 1);
    }
}

void DrawArrow(TCanvas& canvas, const TRect& rect, TArrowDirection direction, TColor color) {
    // Half the length of the triangle's base: a third of the shorter side, but at least 2 so that
    // it stays visible. In a 16 by 16 rect at (0, 0) size is 5 and the centre (8, 8), so adDown
    // gives (3, 6), (13, 6) and (8, 10).
    int32_t size = std::max(2, std::min(rect.Width(), rect.Height()) / 3);
    int32_t cx = rect.Left + rect.Width() / 2, cy = rect.Top + rect.Height() / 2;
    std::vector<TPoint> points;
    switch (direction) {
        case TArrowDirection::adUp:
            points = {{cx - size, cy + size / 2}, {cx + size, cy + size / 2}, {cx, cy - size / 2}};
            break;
        case TArrowDirection::adDown:
            points = {{cx - size, cy - size / 2}, {cx + size, cy - size / 2}, {cx, cy + size / 2}};
            break;
        case TArrowDirection::adLeft:
            points = {{cx + size / 2, cy - size}, {cx + size / 2, cy + size}, {cx - size / 2, cy}};
            break;
        case TArrowDirection::adRight:
            points = {{cx - size / 2, cy - size}, {cx - size / 2, cy + size}, {cx + size / 2, cy}};
            break;
    }
    canvas.Pen().Color = color;
    canvas.Pen().Style = TPenStyle::psSolid;
    canvas.Pen().Width = 1;
    canvas.Brush().Style = TBrushStyle::bsSolid;
    canvas.Brush().Color = color;
    canvas.Polygon(points);
}

void DrawCheckMark(TCanvas& canvas, const TRect& rect, TColor color) {
    int32_t w = rect.Width(), h = rect.Height();
    int32_t x = rect.Left + w / 5, y = rect.Top + h / 2;
    canvas.Pen().Color = color;
    canvas.Pen().Style = TPenStyle::psSolid;
    canvas.Pen().Width = 1;
    // The same two strokes are drawn three times, a pixel lower each time, for a thick tick. In a
    // 7 by 7 rect the middle pass runs from (1, 3) through (2, 4) to (6, 1), counted from the
    // top-left corner.
    for (int32_t t = 0; t < 3; ++t) {
        canvas.MoveTo(x, y + t - 1);
        canvas.LineTo(x + w / 5, y + h / 5 + t - 1);
        canvas.LineTo(rect.Right - w / 5, rect.Top + h / 4 + t - 1);
    }
}

// Inverts pixels, so drawing the same rectangle a second time restores what was there.
void DrawFocusRect(TCanvas& canvas, const TRect& rect) {
    for (int32_t x = rect.Left; x < rect.Right; x += 2) {
        canvas.XorPixel(x, rect.Top, 0xFFFFFF);
        canvas.XorPixel(x, rect.Bottom - 1, 0xFFFFFF);
    }
    // Starts two pixels down and stops before the bottom row, because a corner inverted twice
    // would vanish again.
    for (int32_t y = rect.Top + 2; y < rect.Bottom - 1; y += 2) {
        canvas.XorPixel(rect.Left, y, 0xFFFFFF);
        canvas.XorPixel(rect.Right - 1, y, 0xFFFFFF);
    }
}

void DrawControlText(TCanvas& canvas, int32_t x, int32_t y, std::u16string_view text, TColor color,
                     bool enabled) {
    canvas.SetBkMode(TBkMode::bkTransparent);
    canvas.Brush().Style = TBrushStyle::bsClear;
    if (enabled) {
        canvas.SetTextColor(color);
        canvas.TextOut(x, y, text);
    } else {
        // The highlight copy goes first, a pixel down and right, so that the shadow-coloured text
        // lies on top of it.
        canvas.SetTextColor(clBtnHighlight);
        canvas.TextOut(x + 1, y + 1, text);
        canvas.SetTextColor(clBtnShadow);
        canvas.TextOut(x, y, text);
    }
    // Leaves the brush solid for the caller's next fill; the clear style was needed so the text
    // gets no background.
    canvas.Brush().Style = TBrushStyle::bsSolid;
}

// Copies the caption without its marks. "&Save && &Exit" gives the text "Save & Exit" with
// AccelIndex 0: the mark before E is dropped too, but only the first one sets the index.
TCaptionText SplitCaption(std::u16string_view caption) {
    TCaptionText result;
    result.Text.reserve(caption.size());
    for (size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] != u'&') {
            result.Text += caption[i];
            continue;
        }
        if (++i == caption.size()) break;
        // The length of Text before the character is added is the place it will take, so marks
        // already dropped do not shift the index.
        if (caption[i] != u'&' && result.AccelIndex < 0)
            result.AccelIndex = static_cast<int32_t>(result.Text.size());
        result.Text += caption[i];
    }
    return result;
}

char16_t CaptionAccel(std::u16string_view caption) {
    TCaptionText split = SplitCaption(caption);
    return split.AccelIndex < 0 ? 0 : split.Text[split.AccelIndex];
}

// Both zero tests matter: a caption without an accelerator yields 0, which would otherwise match a
// key of 0.
bool IsAccel(char16_t key, std::u16string_view caption) {
    char16_t accel = CaptionAccel(caption);
    return accel != 0 && key != 0 && WideCharUpper(accel) == WideCharUpper(key);
}

void DrawCaptionText(TCanvas& canvas, int32_t x, int32_t y, const TCaptionText& caption,
                     TColor color, bool enabled) {
    DrawControlText(canvas, x, y, caption.Text, color, enabled);
    if (caption.AccelIndex < 0) return;
    std::u16string_view text = caption.Text;
    auto index = static_cast<size_t>(caption.AccelIndex);
    // The underline runs between the widths of the text before and through the accelerator, so it
    // follows the text as laid out instead of a character measured alone.
    int32_t left = x + canvas.TextWidth(text.substr(0, index));
    int32_t right = x + canvas.TextWidth(text.substr(0, index + 1));
    int32_t under = y + canvas.GetTextMetrics().Ascent + 1;
    canvas.Brush().Style = TBrushStyle::bsSolid;
    // Greyed, the line gets the same raised look as the text, with the highlight first, offset by
    // one pixel.
    if (!enabled) {
        canvas.Brush().Color = clBtnHighlight;
        canvas.FillRect(TRect{left + 1, under + 1, right + 1, under + 2});
    }
    canvas.Brush().Color = enabled ? color : clBtnShadow;
    canvas.FillRect(TRect{left, under, right, under + 1});
}

TSize CaptionExtent(TCanvas& canvas, std::u16string_view caption) {
    return canvas.TextExtent(SplitCaption(caption).Text);
}

// Keeps one shared canvas and makes it again when the installed backend is another one, which
// destroys the old canvas, so don't store the reference. Font settings stay from the previous
// user; assign your own before measuring.
TCanvas& MeasuringCanvas() {
    static TGraphicsBackend* made = nullptr;
    static std::unique_ptr<TCanvas> canvas;
    if (!canvas || made != &GraphicsBackend()) {
        made = &GraphicsBackend();
        canvas = made->CreateReferenceCanvas(ScreenPixelsPerInch(), ScreenPixelsPerInch());
    }
    return *canvas;
}

// Positive amounts grow the rectangle and negative ones shrink it: {10, 10, 20, 20} with -1, -1
// becomes {11, 11, 19, 19}. Nothing stops a large negative amount from crossing the edges.
TRect InflatedRect(const TRect& rect, int32_t dx, int32_t dy) {
    return TRect{rect.Left - dx, rect.Top - dy, rect.Right + dx, rect.Bottom + dy};
}

// Right and bottom are exclusive, so rectangles that touch share no point and an empty one
// contains none.
bool PointInRect(const TRect& rect, int32_t x, int32_t y) {
    return x >= rect.Left && x < rect.Right && y >= rect.Top && y < rect.Bottom;
}

// Only the top-left corner of rect is used. The 13-pixel square loses 2 pixels a side to the
// sunken edge, leaving a 9-pixel face with the tick in its inner 7; flat, it loses 1 a side and
// the tick gets 9.
void DrawCheckBoxFrame(TCanvas& canvas, const TRect& rect, bool checked, bool grayed, bool flat) {
    TRect inside{rect.Left, rect.Top, rect.Left + kCheckBoxSize, rect.Top + kCheckBoxSize};
    if (flat) {
        canvas.Brush().Style = TBrushStyle::bsSolid;
        canvas.Brush().Color = clBtnShadow;
        canvas.FrameRect(inside);
        inside = InflatedRect(inside, -1, -1);
    } else {
        DrawSunkenEdge(canvas, inside);
    }
    canvas.Brush().Style = TBrushStyle::bsSolid;
    canvas.Brush().Color = grayed ? clBtnFace : clWindow;
    canvas.FillRect(inside);
    if (checked)
        DrawCheckMark(canvas, InflatedRect(inside, -1, -1), grayed ? clBtnShadow : clWindowText);
}

}  // namespace platform
