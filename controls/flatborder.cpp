// The flat border and keys shared by the flat edit and memo.
#include "controls/flatborder.h"

using namespace platform;

namespace controls {

void PaintFlatBorder(TCustomEdit& Control, bool Hot, TColor Border, TColor HotColor) {
    // Without a window there is no surface to draw on, and asking for the canvas is avoided.
    if (Control.Ctl3D() || !Control.HandleAllocated()) return;
    TCanvas& canvas = Control.Canvas();
    canvas.Brush().Style = TBrushStyle::bsSolid;
    // Hot is tested first, so even a border of clNone shows under the mouse.
    canvas.Brush().Color = Hot ? HotColor : Border == clNone ? Control.Color() : Border;
    canvas.FrameRect(Control.ClientRect());
}

bool FlatEditKey(TCustomEdit& Control, uint16_t& Key, TShiftState Shift) {
    // Only Ctrl is required; Shift or Alt held with it makes no difference.
    if (!Shift.Contains(TShiftStateItem::ssCtrl) || (Key != 'A' && Key != 'D')) return false;
    if (Key == 'A')
        Control.SelectAll();
    else
        Control.Clear();
    Key = 0;
    return true;
}

}  // namespace controls
