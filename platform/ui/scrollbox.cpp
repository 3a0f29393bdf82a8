// The scroll box: the children's extent as the scroll range, and scrolling
// by bars, wheel and ScrollInView that moves the children.
#include "platform/ui/scrollbox.h"

#include <algorithm>

#include "platform/ui/messages.h"

namespace platform {

// Scrolling here moves the children themselves: two positions hold how far they are shifted, and
// each child's Left and Top already have that shift taken off. The setters, the bar messages, the
// wheel and ScrollInView each work out a target and hand it to ScrollTo, which clamps it, shifts
// the children by the difference and brings the bars into line. UpdateScrollRange measures the
// children and sets up the bars, then calls ScrollTo to pull the positions back into range. It
// runs when the window is made and on resizing; other changes to the children need a call to it.
TScrollBox::TScrollBox(TComponent* owner) : TCustomControl(owner) {
    SetBorderStyle(TBorderStyle::bsSingle);
    SetScrollBars(TScrollStyle::ssBoth);
    SetBounds(0, 0, 185, 41);
}

// Max is the last position inside the range, hence the 1 taken off: range 200 and page 50 give Max
// 199 and a last thumb position of 199 - 50 + 1 = 150, the same limit ScrollTo uses. An empty
// range gives Max 0, so no bar shows.
void TScrollBox::SetBar(TScrollBarKind kind, int32_t range, int32_t page, int32_t position) {
    TScrollInfo& info = ScrollInfo(kind);
    info.Min = 0;
    info.Max = std::max(range - 1, 0);
    info.Page = std::max(page, 0);
    info.Pos = position;
    info.TrackPos = position;
    ApplyScrollBar(kind);
}

void TScrollBox::UpdateScrollRange() {
    // Should setting a bar below bring on a Resize, the nested call ends here instead of
    // recursing.
    if (FUpdating) return;
    FUpdating = true;
    int32_t right = 0, bottom = 0;
    for (int32_t i = 0; i < ControlCount(); ++i) {
        const TWinControl* c = Controls(i);
        if (!c->Visible()) continue;
        // Adding the position back gives the place at position 0: a child at Left -30, 100 wide,
        // with the box scrolled by 50, reaches to 120.
        right = std::max(right, c->Left() + c->Width() + FHorzPos);
        bottom = std::max(bottom, c->Top() + c->Height() + FVertPos);
    }
    for (int32_t i = 0; i < GraphicControlCount(); ++i) {
        const TGraphicControl* c = GraphicControls(i);
        if (!c->Visible()) continue;
        right = std::max(right, c->Left() + c->Width() + FHorzPos);
        bottom = std::max(bottom, c->Top() + c->Height() + FVertPos);
    }
    FHorzRange = right;
    FVertRange = bottom;
    // One bar showing narrows the client area and may call for the other.
    for (int pass = 0; pass < 2; ++pass) {
        const TRect client = ClientRect();
        SetBar(TScrollBarKind::sbHorizontal, right, client.Width(), FHorzPos);
        SetBar(TScrollBarKind::sbVertical, bottom, client.Height(), FVertPos);
    }
    // The positions may now lie beyond a shrunken range: with range 120, client width 100 and
    // position 150, ScrollTo goes to 20 and moves the children right by 130.
    FUpdating = false;
    ScrollTo(FHorzPos, FVertPos);
}

void TScrollBox::ScrollTo(int32_t horz, int32_t vert) {
    const TRect client = ClientRect();
    // The inner max keeps the upper bound from falling below 0 when the children fit, as
    // std::clamp needs.
    horz = std::clamp(horz, 0, std::max(FHorzRange - client.Width(), 0));
    vert = std::clamp(vert, 0, std::max(FVertRange - client.Height(), 0));
    const int32_t dx = horz - FHorzPos, dy = vert - FVertPos;
    FHorzPos = horz;
    FVertPos = vert;
    if (dx != 0 || dy != 0) {
        // Hidden children move too, so they are in the right place when shown again, though
        // UpdateScrollRange leaves them out of the extent.
        for (int32_t i = 0; i < ControlCount(); ++i) {
            TWinControl* c = Controls(i);
            c->SetBounds(c->Left() - dx, c->Top() - dy, c->Width(), c->Height());
        }
        for (int32_t i = 0; i < GraphicControlCount(); ++i) {
            TGraphicControl* c = GraphicControls(i);
            c->SetBounds(c->Left() - dx, c->Top() - dy, c->Width(), c->Height());
        }
        Invalidate();
    }
    // Runs even when nothing moved, since SetBar may have stored a position that the clamping
    // above then changed.
    for (TScrollBarKind kind : {TScrollBarKind::sbHorizontal, TScrollBarKind::sbVertical}) {
        TScrollInfo& info = ScrollInfo(kind);
        const int32_t pos = kind == TScrollBarKind::sbHorizontal ? FHorzPos : FVertPos;
        if (info.Pos == pos && info.TrackPos == pos) continue;
        info.Pos = pos;
        info.TrackPos = pos;
        ApplyScrollBar(kind);
    }
}

void TScrollBox::SetHorzPosition(int32_t position) {
    ScrollTo(position, FVertPos);
}

void TScrollBox::SetVertPosition(int32_t position) {
    ScrollTo(FHorzPos, position);
}

// With a client width of 200, a child at Left 150 and 80 wide ends at 230, so the box scrolls 30
// further. A child at Left -20 is brought back by the min below, which lowers the position by 20.
void TScrollBox::ScrollInView(TWinControl* control) {
    if (!control || control->Parent() != this) return;
    const TRect client = ClientRect();
    int32_t horz = FHorzPos, vert = FVertPos;
    if (control->Left() + control->Width() > client.Width())
        horz += control->Left() + control->Width() - client.Width();
    if (control->Top() + control->Height() > client.Height())
        vert += control->Top() + control->Height() - client.Height();
    // The top-left corner wins over the bottom-right one.
    horz = std::min(horz, FHorzPos + control->Left());
    vert = std::min(vert, FVertPos + control->Top());
    ScrollTo(horz, vert);
}

void TScrollBox::Scroll(TScrollBarKind kind, uint16_t code, int32_t thumb) {
    const bool across = kind == TScrollBarKind::sbHorizontal;
    const int32_t pos = across ? FHorzPos : FVertPos;
    const int32_t page = across ? ClientWidth() : ClientHeight();
    const int32_t range = across ? FHorzRange : FVertRange;
    int32_t target = pos;
    switch (code) {
        case SB_LINEUP:
            target = pos - Increment;
            break;
        case SB_LINEDOWN:
            target = pos + Increment;
            break;
        case SB_PAGEUP:
            target = pos - page;
            break;
        case SB_PAGEDOWN:
            target = pos + page;
            break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK:
            target = thumb;
            break;
        case SB_TOP:
            target = 0;
            break;
        case SB_BOTTOM:
            // Beyond the last position on purpose: ScrollTo clamps it to the range less the client
            // size, as it does the overshoot of the line and page steps.
            target = range;
            break;
        default:
            // Other codes, SB_ENDSCROLL among them, leave the position alone.
            return;
    }
    if (across)
        ScrollTo(target, FVertPos);
    else
        ScrollTo(FHorzPos, target);
}

void TScrollBox::WndProc(TMessage& message) {
    if (message.Msg == WM_HSCROLL || message.Msg == WM_VSCROLL) {
        Scroll(
            message.Msg == WM_HSCROLL ? TScrollBarKind::sbHorizontal : TScrollBarKind::sbVertical,
            static_cast<uint16_t>(message.WParam & 0xFFFF),
            static_cast<int32_t>(message.WParam >> 16));
        return;
    }
    TCustomControl::WndProc(message);
}

void TScrollBox::Resize() {
    TCustomControl::Resize();
    UpdateScrollRange();
}

void TScrollBox::CreateWnd() {
    TCustomControl::CreateWnd();
    UpdateScrollRange();
}

// The wheel scrolls vertically only, by three increments (24 pixels at the default of 8), and
// returns true even when the position is already at its end.
bool TScrollBox::DoMouseWheelDown(TShiftState, TPoint) {
    ScrollTo(FHorzPos, FVertPos + 3 * Increment);
    return true;
}

bool TScrollBox::DoMouseWheelUp(TShiftState, TPoint) {
    ScrollTo(FHorzPos, FVertPos - 3 * Increment);
    return true;
}

}  // namespace platform
