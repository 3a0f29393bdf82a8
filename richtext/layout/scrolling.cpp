// The painting engine's window onto its desktop: the scroll position with
// its clamping, the current page, the zoom percentage and the keyboard's
// code page.
#include <algorithm>
#include <cmath>

#include "platform/system/codepage.h"
#include "richtext/layout/enginepaint.h"
#include "richtext/model/helpers.h"

namespace richtext {

// ---- The current page ----

int32_t TLXORTFEnginePaint::GetCurrentPage() {
    int32_t first = -1;
    const int32_t x = FHorzScrollPos;
    const int32_t y = FVertScrollPos;
    for (int32_t i = 0; i < GetPageCount(); ++i) {
        const TLXODesktopPage& e = DesktopPages[static_cast<size_t>(i)];
        if (e.Right < x || e.Left >= x + ClientWidth || e.Bottom < y || e.Top >= y + ClientHeight)
            continue;
        if (i == CurrentPage) return i;
        if (first < 0) first = i;
    }
    return first;
}

void TLXORTFEnginePaint::GoToPage(int32_t i) {
    const int32_t n = GetPageCount();
    if (n == 0) return;
    i = std::clamp(i, 0, n - 1);
    if (i == GetCurrentPage()) return;
    CurrentPage = i;
    const TLXODesktopPage& e = DesktopPages[static_cast<size_t>(i)];
    // More than one page column: the entries do not all start at one x.
    const bool columns = std::any_of(DesktopPages.begin(), DesktopPages.end(),
                                     [&](const TLXODesktopPage& p) { return p.Left != e.Left; });
    if (columns) {
        // XOffset is used as pixels here, as it always was.
        if (EditOptions.Contains(TLXOEditOption::lxoNoHorzScrolling) ||
            EditBoxModes.Contains(TLXOEditBoxMode::lxoemLimitTextWidth) ||
            DesktopWidth <= ClientWidth)
            FHorzScrollPos = 0;
        else
            FHorzScrollPos = e.Left - XOffset;
    }
    if (EditOptions.Contains(TLXOEditOption::lxoNoVertScrolling) || DesktopHeight <= ClientHeight)
        FVertScrollPos = 0;
    else
        FVertScrollPos = e.Top;
    Repaint();
}

int32_t TLXORTFEnginePaint::GetPageTop(int32_t i) const {
    const int32_t n = GetPageCount();
    if (n == 0) return 0;
    return DesktopPages[static_cast<size_t>(std::clamp(i, 0, n - 1))].Top;
}

int32_t TLXORTFEnginePaint::GetPageWidthPx(int32_t i) const {
    if (i < 0 || i >= GetPageCount()) return 0;
    const TLXODesktopPage& e = DesktopPages[static_cast<size_t>(i)];
    return e.Right - e.Left;
}

// ---- Scrolling ----

void TLXORTFEnginePaint::ChangeScrollPos(int32_t& pos, int32_t value, bool horizontal) {
    if (value == pos) return;
    const int32_t old = pos;
    pos = value;
    bool cancel = false;
    if (OnUpdateScrollBars) OnUpdateScrollBars(this, cancel, horizontal);
    // A cancelled scroll did not happen: the editor hears nothing of it.
    if (cancel) {
        pos = old;
        return;
    }
    SendEditorNotification(kNotifyScrolled, nullptr);
    SendEditorNotification(kNotifyScrollRange, nullptr);
}

void TLXORTFEnginePaint::SetHorzScrollPos(int32_t x) {
    if (EditOptions.Contains(TLXOEditOption::lxoNoHorzScrolling) ||
        EditBoxModes.Contains(TLXOEditBoxMode::lxoemLimitTextWidth))
        x = 0;
    x = std::max(0, std::min(x, DesktopWidth - ClientWidth));
    ChangeScrollPos(FHorzScrollPos, x, true);
}

void TLXORTFEnginePaint::SetVertScrollPos(int32_t y) {
    SetDesktopBufferValid(false);
    FVertScrollClamped = false;
    if (EditOptions.Contains(TLXOEditOption::lxoNoVertScrolling)) y = 0;
    if (!GetViewOptions().Contains(TLXOViewOption::lxoInfiniteTextArea) &&
        y > DesktopHeight - ClientHeight) {
        y = DesktopHeight - ClientHeight;
        FVertScrollClamped = true;
    }
    if (y < 0) {
        y = 0;
        FVertScrollClamped = true;
    }
    ChangeScrollPos(FVertScrollPos, y, false);
}

int32_t TLXORTFEnginePaint::GetVertScrollUnzoomed() const {
    if (ZoomFactor <= 0) return FVertScrollPos;
    return static_cast<int32_t>(std::lround(FVertScrollPos / ZoomFactor));
}

void TLXORTFEnginePaint::SetVertScrollUnzoomed(int32_t y) {
    SetVertScrollPos(static_cast<int32_t>(std::lround(y * ZoomFactor)));
}

// ---- Zoom ----

void TLXORTFEnginePaint::SetZooming(int32_t percent) {
    FZooming = std::max(1, percent);
}

// ---- Keyboard ----

int32_t TLXORTFEnginePaint::UpdateKeyboardCodePage() {
    // No keyboard layout to ask: the system ANSI code page stands for the
    // keyboard's language.
    const int32_t codePage = static_cast<int32_t>(platform::GetACP());
    if (codePage != FKeyboardCodePage) {
        FKeyboardCodePage = codePage;
        const int32_t charset = CodePageToCharset(codePage);
        FKeyboardCharset = charset < 0 ? 1 : charset;
    }
    return FKeyboardCodePage;
}

}  // namespace richtext
