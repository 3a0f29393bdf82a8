// What the help window's dialogs share: keeping a dialog on the desktop
// (after its caller placed it at a point, or centred on the work area), Esc
// closing it, and their gradient buttons made in code as a form resource
// would load them.
#pragma once

#include <cstdint>
#include <string>

#include "controls/buttons.h"
#include "platform/ui/form.h"

namespace help {

// A dialog whose right edge lies beyond the desktop's width moves left to
// desktop width - its width - 20; one whose top is negative moves to 10.
void KeepOnScreen(platform::TForm& Form);

// Form moved into the screen's work area with room for its frame and
// caption, made smaller where it would not fit there.
void KeepInWorkArea(platform::TForm& Form);
// Form centred on the screen's work area, then kept in it as above.
void CentreOnWorkArea(platform::TForm& Form);
// Escape, pressed anywhere on Form, closes it (a modal form answers
// mrCancel); for dialogs without a cancel button.
void CloseOnEscape(platform::TForm& Form);

// A captioned button on Parent, loaded (it paints only once loaded).
controls::TzuvButton* MakeZuvButton(platform::TWinControl* Parent, const std::string& Name,
                                    const std::u16string& Caption, int32_t Left, int32_t Top,
                                    int32_t Width, int32_t Height,
                                    platform::TModalResult Result = platform::mrNone);
// A button with a built-in glyph on Parent, loaded.
controls::TzuvPGButton* MakePGButton(platform::TWinControl* Parent, const std::string& Name,
                                     controls::TzuvPGBtnKind Kind, int32_t Left, int32_t Top,
                                     int32_t Width, int32_t Height,
                                     platform::TModalResult Result = platform::mrNone);

}  // namespace help
