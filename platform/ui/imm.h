// Input methods: the composition an input method builds for a window (its
// text being composed, the text it committed) and where the window wants
// the composition shown. The backend reports compositions with ImmCompose,
// which queues WM_IME_STARTCOMPOSITION, WM_IME_COMPOSITION and
// WM_IME_ENDCOMPOSITION to the window; a window that does not read the
// committed text gets it as WM_IME_CHAR messages, each of which becomes a
// WM_CHAR (the default handling of the composition messages).
#pragma once

#include <cstdint>
#include <string>

#include "platform/system/graphtypes.h"

namespace platform {

class TWinControl;

// Styles of a composition form: shown at a point; shown at the point even
// where the input method would choose another place.
constexpr uint32_t CFS_POINT = 0x0002;
constexpr uint32_t CFS_FORCE_POSITION = 0x0020;

// Where a window wants the composition: a point and the area around it
// (client pixels).
struct TCompositionForm {
    uint32_t Style = 0;
    TPoint CurrentPos;
    TRect Area;
};

// Whether Window has an input context (its window exists).
bool ImmHasContext(const TWinControl& window);
// The text committed by the composition message being handled for Window
// (the oldest committed text not yet handled); "" when none.
std::u16string ImmGetResultString(const TWinControl& window);
// The text being composed for Window ("" when no composition runs).
std::u16string ImmGetCompositionString(const TWinControl& window);
// Places the composition; false without an input context.
bool ImmSetCompositionWindow(TWinControl& window, const TCompositionForm& form);
// The form set last (a zero form when none was set).
TCompositionForm ImmGetCompositionWindow(const TWinControl& window);

// The backend: the input method's text being composed and the text it
// committed (either may be empty) for Window. A composition starts with
// the first text being composed or committed and ends with the commit or
// an empty text being composed.
void ImmCompose(TWinControl& window, const std::u16string& composing,
                const std::u16string& committed);
// The default handling of WM_IME_COMPOSITION: the oldest committed text is
// taken and each of its characters queued as WM_IME_CHAR.
void ImmDefaultComposition(TWinControl& window, intptr_t flags);
// Drops what is kept for Window (its window is going).
void ImmWindowDestroyed(const TWinControl& window);

}  // namespace platform
