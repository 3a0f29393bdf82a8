// The status bar's panels and painting.
#include "platform/ui/statusbar.h"

#include <algorithm>

#include "platform/ui/drawing.h"

namespace platform {

// Lays out and paints a strip of text panels. A panel tells its bar of a new text or width through
// Invalidate, and Paint then works out the positions afresh with PanelRect, so no layout is
// stored.
void TStatusPanel::SetText(const std::u16string& value) {
    if (value == FText) return;
    FText = value;
    FBar->Invalidate();
}

void TStatusPanel::SetWidth(int32_t value) {
    FWidth = std::max(0, value);
    FBar->Invalidate();
}

TStatusBar::TStatusBar(TComponent* owner) : TCustomControl(owner) {
    SetBounds(0, 0, 200, 19);
}

TStatusPanel& TStatusBar::AddPanel(int32_t width) {
    FPanels.push_back(std::make_unique<TStatusPanel>(this));
    FPanels.back()->SetWidth(width);
    return *FPanels.back();
}

// The widths of the panels before Index add up to its left edge, and the last panel reaches the
// client's right edge: widths 50, 60 and 70 in a client 200 wide give 0-50, 50-110 and 110-200.
// When the earlier panels already overrun the client, max leaves the last one empty.
TRect TStatusBar::PanelRect(int32_t index) const {
    int32_t left = 0;
    for (int32_t i = 0; i < index; ++i) left += FPanels.at(i)->Width();
    const int32_t last = static_cast<int32_t>(FPanels.size()) - 1;
    const int32_t right =
        index == last ? std::max(left, ClientWidth()) : left + FPanels.at(index)->Width();
    return TRect{left, 0, right, ClientHeight()};
}

void TStatusBar::Paint() {
    TCanvas& canvas = Canvas();
    canvas.Brush().Color = clBtnFace;
    canvas.Brush().Style = TBrushStyle::bsSolid;
    canvas.FillRect(ClientRect());
    canvas.Font().Assign(&Font());
    for (int32_t i = 0; i < PanelCount(); ++i) {
        TRect r = PanelRect(i);
        r.Right -= 2;
        r.Top += 2;
        if (r.Right <= r.Left) continue;
        Frame3D(canvas, r, clBtnShadow, clBtnHighlight, 1);
        canvas.Brush().Style = TBrushStyle::bsClear;
        canvas.TextRect(TRect{r.Left + 2, r.Top, r.Right, r.Bottom}, FPanels[i]->Text(),
                        TTextRectOptions{TTextRectOption::trVerticalCenter});
    }
    TCustomControl::Paint();
}

}  // namespace platform
