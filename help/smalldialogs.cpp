// The password, title and rollover-hint dialogs.
#include "help/smalldialogs.h"

#include <algorithm>

#include "help/dialogparts.h"
#include "platform/ui/application.h"
#include "platform/ui/formbuild.h"

namespace help {

using platform::MakeControl;

// Builds three small modal dialogs, for a password, a page title and a rollover hint, and the
// panel that displays text beside the hint dialog's buttons. The accepting and cancelling buttons
// carry the modal results `mrOk` and `mrCancel`, so no click handlers are set here. The title and
// hint dialogs are built at 0, 0 and have their position checked when shown, while the password
// dialog centres itself on construction.
TPasswordDlg::TPasswordDlg(platform::TComponent* Owner) : platform::TForm(Owner) {
    SetName("PasswordDlg");
    SetCaption(u"Password Dialog");
    SetBorderStyle(platform::TFormBorderStyle::bsDialog);
    const int32_t width = 236;
    const int32_t height = 108;
    // Half of the space left over goes on each side: on a screen of 1920 by 1080 the dialog starts
    // at 842, 486.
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
    // The position is settled before the inherited `DoShow` runs.
    KeepOnScreen(*this);
    platform::TForm::DoShow();
}

// Finds the room left of the visible child controls, with a gap of 6. Buttons at 264 and 310 give
// limits of 258 and 304, and the smaller one wins. Children are expected at the right: one near
// the left edge would take the whole room.
platform::TRect TyorHintPanel::TextRect() const {
    platform::TRect Room = InnerRect();
    for (int32_t i = 0; i < ControlCount(); ++i) {
        const platform::TWinControl* Child = Controls(i);
        if (Child->Visible()) Room.Right = std::min(Room.Right, Child->Left() - 6);
    }
    Room.Left += 6;
    // Keeps the width from going negative when a child leaves no room; the rectangle is then
    // empty.
    Room.Right = std::max(Room.Left, Room.Right);
    return Room;
}

void TyorHintPanel::Paint() {
    // The face and bevels as any panel has them, but not the caption across
    // the whole inside: that part is left out and filled here instead.
    platform::TCanvas& Canvas = this->Canvas();
    const platform::TRect Inside = InnerRect();
    const int32_t Level = Canvas.SaveState();
    Canvas.ExcludeClipRect(Inside);
    platform::TPanel::Paint();
    // The exclusion has to be lifted first, or the fill below would be clipped away.
    Canvas.RestoreState(Level);
    Canvas.Brush().Style = platform::TBrushStyle::bsSolid;
    Canvas.Brush().Color = Color();
    Canvas.FillRect(Inside);
    // Leaves only after the fill, so a caption that was emptied is still wiped from the panel.
    if (Caption().empty()) return;
    Canvas.Font().Assign(&Font());
    // A clear brush lets the text go over the fill without a background of its own.
    Canvas.Brush().Style = platform::TBrushStyle::bsClear;
    Canvas.TextRect(
        TextRect(), Caption(),
        {platform::TTextRectOption::trCenter, platform::TTextRectOption::trVerticalCenter,
         platform::TTextRectOption::trEndEllipsis});
}

TyorROHEditForm::TyorROHEditForm(platform::TComponent* Owner) : platform::TForm(Owner) {
    SetName("yorROHEditForm");
    SetCaption(u"Edit Rollover Hint");
    SetBorderStyle(platform::TFormBorderStyle::bsDialog);
    SetBounds(0, 0, 360, 150);
    rohText = MakeControl<controls::TzuvSpellMemo>(this, "rohText", 6, 6, 348, 96);
    rohText->SetMaxLength(250);
    rohText->SetWantReturns(false);
    rohDisp = MakeControl<TyorHintPanel>(this, "rohDisp", 0, 108, 360, 42);
    rohDisp->SetBevelOuter(platform::TPanelBevel::bvLowered);
    // The buttons are made on `rohDisp`, not on the form, so `TextRect` meets them among the
    // panel's controls and keeps the text off them.
    CreateRolloverHint =
        MakePGButton(rohDisp, "CreateRolloverHint", controls::TzuvPGBtnKind::pgTick, 264, 8, 40, 26,
                     platform::mrOk);
    CancelHint = MakePGButton(rohDisp, "CancelHint", controls::TzuvPGBtnKind::pgCross, 310, 8, 40,
                              26, platform::mrCancel);
}

void TyorROHEditForm::DoShow() {
    KeepOnScreen(*this);
    platform::TForm::DoShow();
    // Focus is requested only after the inherited `DoShow`, and only if the memo can take it at
    // that point.
    if (rohText->CanFocus()) rohText->SetFocus();
}

}  // namespace help
