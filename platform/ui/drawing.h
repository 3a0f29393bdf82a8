// The look the standard controls share: raised and sunken 3-D frames, push
// button faces, arrows, check marks and focus rectangles, drawn on the
// graphics canvas in the system colours.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/graphics/graphics.h"

namespace platform {

// A frame Width pixels wide, TopColor on the top and left edges and
// BottomColor on the others; Rect shrinks to the inside.
void Frame3D(TCanvas& canvas, TRect& rect, TColor topColor, TColor bottomColor, int32_t width);
// The two-pixel sunken frame of an edit or list; Rect shrinks to the inside.
void DrawSunkenEdge(TCanvas& canvas, TRect& rect);
// A push button's face in Rect: raised, or pressed when Down; Flat draws
// only the frame of a hot or down button on the face colour.
void DrawButtonFace(TCanvas& canvas, const TRect& rect, bool down, bool flat, bool hot);
enum class TArrowDirection : uint8_t { adUp = 0, adDown = 1, adLeft = 2, adRight = 3 };
// A filled triangle pointing in Direction, centred in Rect.
void DrawArrow(TCanvas& canvas, const TRect& rect, TArrowDirection direction, TColor color);
// A tick inside Rect.
void DrawCheckMark(TCanvas& canvas, const TRect& rect, TColor color);
// The side of a check box's square.
constexpr int32_t kCheckBoxSize = 13;
// A check box's square at Rect's top-left corner (kCheckBoxSize wide): a
// sunken frame (a one-pixel outline when Flat) round a window-coloured face
// (button-coloured when Grayed) with a tick when Checked.
void DrawCheckBoxFrame(TCanvas& canvas, const TRect& rect, bool checked, bool grayed, bool flat);
// A dotted rectangle round Rect.
void DrawFocusRect(TCanvas& canvas, const TRect& rect);
// Text with its top-left at (X, Y), transparent, in Color; greyed (raised
// white beneath grey) when Enabled is false.
void DrawControlText(TCanvas& canvas, int32_t x, int32_t y, std::u16string_view text, TColor color,
                     bool enabled);
// A caption as drawn: "&" marks the next character as the accelerator and
// is not drawn, "&&" draws one "&", a lone "&" at the end is dropped.
// AccelIndex is the place in Text of the first accelerator (-1 when none).
struct TCaptionText {
    std::u16string Text;
    int32_t AccelIndex = -1;
};
TCaptionText SplitCaption(std::u16string_view caption);
// The caption's accelerator character; 0 when it has none.
char16_t CaptionAccel(std::u16string_view caption);
// Whether Key is the caption's accelerator (letters compared ignoring case).
bool IsAccel(char16_t key, std::u16string_view caption);
// DrawControlText of a split caption, its accelerator underlined.
void DrawCaptionText(TCanvas& canvas, int32_t x, int32_t y, const TCaptionText& caption,
                     TColor color, bool enabled);
// The size of the caption's drawn text.
TSize CaptionExtent(TCanvas& canvas, std::u16string_view caption);
// A canvas that measures text as the screen does and draws nowhere, for
// sizes worked out before a control has a window (made for the graphics
// backend installed when it is first asked for).
TCanvas& MeasuringCanvas();
// Shrinks (or grows for negative values) a rectangle on every side.
TRect InflatedRect(const TRect& rect, int32_t dx, int32_t dy);
bool PointInRect(const TRect& rect, int32_t x, int32_t y);

}  // namespace platform
