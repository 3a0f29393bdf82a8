// What the help window's dialogs share.
#include "help/dialogparts.h"

#include <algorithm>

#include "platform/ui/application.h"
#include "platform/ui/formbuild.h"
#include "platform/ui/messages.h"

namespace help {

// Corrects a dialog's place on the screen, ties Escape to closing it and builds its buttons ready
// loaded. KeepOnScreen only shifts a form, checking the desktop's right edge and the top, while
// KeepInWorkArea may also shrink it; CentreOnWorkArea ends by calling the latter. The placement
// functions start from the form's current bounds, so a caller sets its size, and any wanted
// position, first.
void KeepOnScreen(platform::TForm& Form) {
    const int32_t desktop = platform::Screen().Width();
    int32_t left = Form.Left();
    int32_t top = Form.Top();
    if (left + Form.Width() > desktop) left = desktop - Form.Width() - 20;
    if (top < 0) top = 10;
    if (left != Form.Left() || top != Form.Top())
        Form.SetBounds(left, top, Form.Width(), Form.Height());
}

namespace {

// Room for the window system's frame around a form's client area: the
// caption above, a border on the other sides (generous: the real sizes are
// known only once a window shows).
constexpr int32_t kCaptionRoom = 32;
constexpr int32_t kBorderRoom = 8;

}  // namespace

void KeepInWorkArea(platform::TForm& Form) {
    const platform::TRect Area = platform::Screen().WorkAreaRect();
    // Size is capped before position because std::clamp needs a lower bound no greater than its
    // upper one, and the caps guarantee that. On a 1920 by 1080 area at 0,0 they are 1904 and
    // 1040; a form of that full height can only have top 32, as 1080 - 8 - 1040 = 32.
    const int32_t Width = std::min(Form.Width(), Area.Width() - 2 * kBorderRoom);
    const int32_t Height = std::min(Form.Height(), Area.Height() - kCaptionRoom - kBorderRoom);
    const int32_t Left =
        std::clamp(Form.Left(), Area.Left + kBorderRoom, Area.Right - kBorderRoom - Width);
    const int32_t Top =
        std::clamp(Form.Top(), Area.Top + kCaptionRoom, Area.Bottom - kBorderRoom - Height);
    if (Left != Form.Left() || Top != Form.Top() || Width != Form.Width() ||
        Height != Form.Height())
        Form.SetBounds(Left, Top, Width, Height);
}

void CentreOnWorkArea(platform::TForm& Form) {
    const platform::TRect Area = platform::Screen().WorkAreaRect();
    // A form larger than the area gets a negative offset here, such as (1000 - 1200) / 2 = -100;
    // the call below then shrinks it and moves it back inside.
    Form.SetBounds(Area.Left + (Area.Width() - Form.Width()) / 2,
                   Area.Top + (Area.Height() - Form.Height()) / 2, Form.Width(), Form.Height());
    KeepInWorkArea(Form);
}

void CloseOnEscape(platform::TForm& Form) {
    // Without key preview, Escape pressed in a focused child control would not reach the form's
    // handler.
    Form.SetKeyPreview(true);
    Form.OnKeyDown = [&Form](platform::TObject*, uint16_t& Key, platform::TShiftState) {
        if (Key != platform::VK_ESCAPE) return;
        // Zeroing the key marks it as handled, so the focused control does not act on it too.
        Key = 0;
        Form.Close();
    };
}

controls::TzuvButton* MakeZuvButton(platform::TWinControl* Parent, const std::string& Name,
                                    const std::u16string& Caption, int32_t Left, int32_t Top,
                                    int32_t Width, int32_t Height, platform::TModalResult Result) {
    auto* Button = new controls::TzuvButton(Parent);
    // The properties are set between BeginLoad and EndLoad; without the closing call the button
    // would stay unloaded and not paint.
    Button->BeginLoad();
    Button->SetName(Name);
    Button->SetParent(Parent);
    Button->SetBounds(Left, Top, Width, Height);
    Button->SetCaption(Caption);
    Button->SetModalResult(Result);
    Button->EndLoad();
    return Button;
}

controls::TzuvPGButton* MakePGButton(platform::TWinControl* Parent, const std::string& Name,
                                     controls::TzuvPGBtnKind Kind, int32_t Left, int32_t Top,
                                     int32_t Width, int32_t Height, platform::TModalResult Result) {
    auto* Button = new controls::TzuvPGButton(Parent);
    Button->BeginLoad();
    Button->SetName(Name);
    Button->SetParent(Parent);
    Button->SetBounds(Left, Top, Width, Height);
    Button->SetPredefinedGlyph(Kind);
    Button->SetModalResult(Result);
    Button->EndLoad();
    return Button;
}

}  // namespace help
