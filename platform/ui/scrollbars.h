// A window's own scroll bars: which it shows, their range, page and
// position. Using a bar sends the window WM_HSCROLL or WM_VSCROLL with a
// scroll code (SB_LINEUP ... SB_ENDSCROLL, messages.h) in the low word and,
// for SB_THUMBTRACK and SB_THUMBPOSITION, the thumb's position in the high.
#pragma once

#include <cstdint>

namespace platform {

class TWinControl;

enum class TScrollBarKind : uint8_t { sbHorizontal = 0, sbVertical = 1 };
// The bars a window may show (TWinControl::SetScrollBars).
enum class TScrollStyle : uint8_t { ssNone = 0, ssHorizontal = 1, ssVertical = 2, ssBoth = 3 };

// A bar's state: positions run from Min to Max - Page + 1 (Page 0 counts as
// 1); a bar shows only when Max - Min + 1 exceeds Page and Max > Min.
struct TScrollInfo {
    int32_t Min = 0;
    int32_t Max = 0;
    int32_t Page = 0;
    int32_t Pos = 0;
    // While the thumb is dragged: where it is; else Pos.
    int32_t TrackPos = 0;
};

// Sets a bar of Window (its window made when needed); a bar the window's
// ScrollBars does not include is kept and not shown. Pos is clamped to the
// range. Redraw is accepted for the callers' sake: the bar is always redrawn.
void SetScrollInfo(TWinControl& window, TScrollBarKind kind, const TScrollInfo& info,
                   bool redraw = true);
TScrollInfo GetScrollInfo(const TWinControl& window, TScrollBarKind kind);

}  // namespace platform
