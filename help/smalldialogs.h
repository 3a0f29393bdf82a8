// The help window's small modal dialogs for one text each: the password,
// an entry's title and a rollover hint. Each is made by its caller just
// before use, shown modally and freed right after.
#pragma once

#include <string>

#include "controls/buttons.h"
#include "controls/edits.h"
#include "controls/spellmemo.h"
#include "platform/ui/extctrls.h"
#include "platform/ui/form.h"
#include "platform/ui/stdctrls.h"

namespace help {

// "Password Dialog": the edit shows "*" for every character typed; centred
// on the screen.
class TPasswordDlg : public platform::TForm {
  public:
    explicit TPasswordDlg(platform::TComponent* Owner);
    std::string ClassName() const override { return "TPasswordDlg"; }

    platform::TLabel* Label1 = nullptr;
    controls::TzuvEdit* Password = nullptr;
    controls::TzuvButton* OKBtn = nullptr;
    controls::TzuvButton* CancelBtn = nullptr;
};

// "Alter title for current manual page" (callers replace the caption and
// re-caption "Alter" as "Insert" or "Amend"): a title of at most 50
// characters, kept as typed.
class TyorDocTitleForm : public platform::TForm {
  public:
    explicit TyorDocTitleForm(platform::TComponent* Owner);
    std::string ClassName() const override { return "TyorDocTitleForm"; }

    controls::TzuvEdit* zuvEdit1 = nullptr;
    controls::TzuvButton* AlterBtn = nullptr;
    controls::TzuvButton* CancelBtn = nullptr;

  protected:
    void DoShow() override;
};

// The hint dialog's bottom panel: its caption, the hinted text, is drawn on
// one line in the room left of the panel's buttons, centred, and cut with
// "..." when it is longer, so that it never runs under the buttons.
class TyorHintPanel : public platform::TPanel {
  public:
    explicit TyorHintPanel(platform::TComponent* Owner) : platform::TPanel(Owner) {}
    std::string ClassName() const override { return "TyorHintPanel"; }
    // Where the caption is drawn: the inside of the bevels from 6 pixels
    // in on the left to 6 pixels before the leftmost visible child window
    // (the buttons).
    platform::TRect TextRect() const;

  protected:
    void Paint() override;
};

// "Edit Rollover Hint": a hint of at most 250 characters on one line; the
// bottom panel shows the hinted text. The memo's spell checker is the
// caller's to give.
class TyorROHEditForm : public platform::TForm {
  public:
    explicit TyorROHEditForm(platform::TComponent* Owner);
    std::string ClassName() const override { return "TyorROHEditForm"; }

    controls::TzuvSpellMemo* rohText = nullptr;
    TyorHintPanel* rohDisp = nullptr;
    controls::TzuvPGButton* CreateRolloverHint = nullptr;
    controls::TzuvPGButton* CancelHint = nullptr;

  protected:
    void DoShow() override;
};

}  // namespace help
