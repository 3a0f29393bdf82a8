// The password, title and rollover-hint dialogs.
#include "help/smalldialogs.h"

#include "help/dialogparts.h"
#include "platform/ui/application.h"
#include "platform/ui/formbuild.h"

namespace help {

using platform::MakeControl;

TPasswordDlg::TPasswordDlg(platform::TComponent* Owner) : platform::TForm(Owner) {
    SetName("PasswordDlg");
    SetCaption(u"Password Dialog");
    SetBorderStyle(platform::TFormBorderStyle::bsDialog);
    const int32_t width = 236;
    const int32_t height = 108;
    SetBounds((platform::Screen().Width() - width) / 2, (platform::Screen().Height() - height) / 2,
              width, height);
    Label1 = platform::MakeLabel(this, u"Enter password:", 8, 9, 150);
    Password = MakeControl<controls::TzuvEdit>(this, "Password", 8, 27, 220, 21);
    Password->SetPasswordChar(u'*');
    OKBtn = MakeZuvButton(this, "OKBtn", u"OK", 62, 70, 80, 26, platform::mrOk);
    CancelBtn = MakeZuvButton(this, "CancelBtn", u"Cancel", 148, 70, 80, 26, platform::mrCancel);
    SetActiveControl(Password);
}

TyorDocTitleForm::TyorDocTitleForm(platform::TComponent* Owner) : platform::TForm(Owner) {
    SetName("yorDocTitleForm");
    SetCaption(u"Alter title for current manual page");
    SetBorderStyle(platform::TFormBorderStyle::bsDialog);
    SetBounds(0, 0, 380, 84);
    zuvEdit1 = MakeControl<controls::TzuvEdit>(this, "zuvEdit1", 8, 10, 362, 21);
    zuvEdit1->SetMaxLength(50);
    zuvEdit1->SetTrimOnExit(false);
    AlterBtn = MakeZuvButton(this, "AlterBtn", u"Alter", 204, 46, 80, 26, platform::mrOk);
    CancelBtn = MakeZuvButton(this, "CancelBtn", u"Cancel", 290, 46, 80, 26, platform::mrCancel);
    SetActiveControl(zuvEdit1);
}

void TyorDocTitleForm::DoShow() {
    KeepOnScreen(*this);
    platform::TForm::DoShow();
}

TyorROHEditForm::TyorROHEditForm(platform::TComponent* Owner) : platform::TForm(Owner) {
    SetName("yorROHEditForm");
    SetCaption(u"Edit Rollover Hint");
    SetBorderStyle(platform::TFormBorderStyle::bsDialog);
    SetBounds(0, 0, 360, 150);
    rohText = MakeControl<controls::TzuvSpellMemo>(this, "rohText", 6, 6, 348, 96);
    rohText->SetMaxLength(250);
    rohText->SetWantReturns(false);
    rohDisp = MakeControl<platform::TPanel>(this, "rohDisp", 0, 108, 360, 42);
    rohDisp->SetBevelOuter(platform::TPanelBevel::bvLowered);
    CreateRolloverHint =
        MakePGButton(rohDisp, "CreateRolloverHint", controls::TzuvPGBtnKind::pgTick, 264, 8, 40, 26,
                     platform::mrOk);
    CancelHint = MakePGButton(rohDisp, "CancelHint", controls::TzuvPGBtnKind::pgCross, 310, 8, 40,
                              26, platform::mrCancel);
}

void TyorROHEditForm::DoShow() {
    KeepOnScreen(*this);
    platform::TForm::DoShow();
    if (rohText->CanFocus()) rohText->SetFocus();
}

}  // namespace help
