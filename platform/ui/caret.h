// The caret of a window: a block the platform inverts over the window's
// pixels while it is shown (drawn steadily; no desktop setting such as the
// blink time is touched). One caret per window; it goes with the window.
#pragma once

#include <cstdint>

#include "platform/system/graphtypes.h"

namespace platform {

class TWinControl;

// Makes the caret of Window, Width × Height pixels (at least 1 × 1), hidden,
// at its last position; replaces an earlier caret of that window.
void CreateCaret(TWinControl& window, int32_t width, int32_t height);
// Removes the caret of Window (nothing when it has none).
void DestroyCaret(TWinControl& window);
// Moves the caret's top-left corner to a client point.
void SetCaretPos(TWinControl& window, int32_t x, int32_t y);
void ShowCaret(TWinControl& window);
void HideCaret(TWinControl& window);
// Where the caret of Window is shown (client pixels); an empty rectangle
// when it has none or it is hidden.
TRect CaretRect(const TWinControl& window);

}  // namespace platform
