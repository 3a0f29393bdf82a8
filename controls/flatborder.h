// The one-pixel border that the flat edit and the flat memo draw over their
// frame, and the keys both take for themselves.
#pragma once

#include <cstdint>

#include "platform/ui/stdctrls.h"

namespace controls {

// Draws a one-pixel frame round the control's client area in HotColor while
// Hot, else in Border (clNone: the control's own colour, so the border does
// not show). Nothing while the control has its 3-D look.
void PaintFlatBorder(platform::TCustomEdit& Control, bool Hot, platform::TColor Border,
                     platform::TColor HotColor);

// Ctrl+A selects all and Ctrl+D clears the text; true (Key set to 0) when
// the key was one of them.
bool FlatEditKey(platform::TCustomEdit& Control, uint16_t& Key, platform::TShiftState Shift);

}  // namespace controls
