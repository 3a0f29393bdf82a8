// What the help window's small dialogs share.
#include "help/dialogparts.h"

#include "platform/ui/application.h"
#include "platform/ui/formbuild.h"

namespace help {

void KeepOnScreen(platform::TForm& Form) {
    const int32_t desktop = platform::Screen().Width();
    int32_t left = Form.Left();
    int32_t top = Form.Top();
    if (left + Form.Width() > desktop) left = desktop - Form.Width() - 20;
    if (top < 0) top = 10;
    if (left != Form.Left() || top != Form.Top())
        Form.SetBounds(left, top, Form.Width(), Form.Height());
}

controls::TzuvButton* MakeZuvButton(platform::TWinControl* Parent, const std::string& Name,
                                    const std::u16string& Caption, int32_t Left, int32_t Top,
                                    int32_t Width, int32_t Height, platform::TModalResult Result) {
    auto* Button = new controls::TzuvButton(Parent);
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
