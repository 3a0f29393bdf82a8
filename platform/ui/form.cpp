// Forms: top-level windows that host controls, and their grab.
#include "platform/ui/form.h"

namespace platform {

TForm::TForm(TComponent* owner) : TWinControl(owner) {
    SetVisible(false);
    SetColor(0xF0F0F0);
}

void TForm::SetCaption(const std::u16string& caption) {
    FCaption = caption;
    if (HandleAllocated()) Handle().SetCaption(caption);
}

void TForm::CreateWnd() {
    TWinControl::CreateWnd();
    Handle().SetCaption(FCaption);
}

void TForm::GrabWindow(TBitmap& bitmap) {
    Handle().Update();
    Handle().Grab(bitmap);
}

}  // namespace platform
