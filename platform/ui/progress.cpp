// The progress bar's range and painting.
#include "platform/ui/progress.h"

#include <algorithm>

#include "platform/ui/drawing.h"

namespace platform {

TProgressBar::TProgressBar(TComponent* owner) : TCustomControl(owner) {
    SetBounds(0, 0, 150, 16);
}

void TProgressBar::SetRange(int32_t min, int32_t max) {
    FMin = min;
    FMax = std::max(min, max);
    // Pulls the old position into the new range: 80 becomes 50 after SetRange(0, 50).
    SetPosition(FPosition);
    // Needed even when the position stays, since SetPosition then returns without repainting
    // though the filled share may differ.
    Invalidate();
}

void TProgressBar::SetPosition(int32_t value) {
    // std::clamp needs FMin <= FMax, which SetRange ensures.
    value = std::clamp(value, FMin, FMax);
    if (value == FPosition) return;
    FPosition = value;
    Invalidate();
}

int32_t TProgressBar::FilledWidth() const {
    // Leaves out the one-pixel frame on either side.
    const int32_t inner = std::max(0, ClientWidth() - 2);
    // An empty range shows no fill and must not reach the division.
    if (FMax == FMin) return 0;
    // Multiplies in 64 bits before dividing, rounding down: client width 150 at 50 of 0..100 gives
    // 148 * 50 / 100 = 74.
    return static_cast<int32_t>(static_cast<int64_t>(inner) * (FPosition - FMin) / (FMax - FMin));
}

void TProgressBar::Paint() {
    TCanvas& canvas = Canvas();
    TRect r = ClientRect();
    canvas.Brush().Color = clBtnFace;
    canvas.Brush().Style = TBrushStyle::bsSolid;
    canvas.FillRect(r);
    Frame3D(canvas, r, clBtnShadow, clBtnHighlight, 1);
    const int32_t filled = FilledWidth();
    if (filled > 0) {
        canvas.Brush().Color = clHighlight;
        canvas.FillRect(TRect{r.Left, r.Top, r.Left + filled, r.Bottom});
    }
    TCustomControl::Paint();
}

}  // namespace platform
