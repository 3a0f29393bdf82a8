// The print-selection dialog: entries of the whole manual ticked in a tree,
// the layers and the personal contributors chosen, and their pages printed
// one after another with a page break between two documents.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "controls/buttons.h"
#include "controls/tidytable.h"
#include "platform/ui/checkgroup.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/eltree.h"
#include "platform/ui/form.h"
#include "platform/ui/stdctrls.h"
#include "richtext/ui/richtext.h"

namespace help {

// TyorPrintsForm: the help window fills the tree (every item with an
// enabled, unchecked check box), the contributions group and the
// `Documents` table's session and database names, shows it modally and
// frees it. The counter `SelCount` follows the ticks.
//
// Ownership: the form owns its controls, the table, the hidden editor and
// the printer set-up dialog.
// Threading: the user-interface thread.
// Failures: engine errors of the table pass on as EBVXError.
class TyorPrintsForm : public platform::TForm {
  public:
    explicit TyorPrintsForm(platform::TComponent* Owner);
    std::string ClassName() const override { return "TyorPrintsForm"; }

    // A tick changed by the user: the counter one up or down.
    void ToCItemChecked(platform::TObject* Sender, platform::TElTreeItem* Item);
    // "All" (tag 1 ticks, tag 0 clears): every item.
    void TickCrossAll(platform::TObject* Sender);
    // "Below" (tag 1 ticks, tag 0 clears): the selected item and all below.
    void TickCrossSelected(platform::TObject* Sender);
    // "Print selected pages for:": the ticked entries' chosen layers, each
    // document on a page of its own, through the printer set-up dialog.
    void AdvGlowButton5Click(platform::TObject* Sender);

    // The users with a layer of some page (the codes "!" and "&" among
    // them) as the contributions group's items; none hides the group and
    // "Personal".
    void SetContributors(const std::vector<std::string>& Codes);
    // The code of the group's item Index (its caption shows each "&"
    // doubled, as captions need).
    std::string ContributorCode(int32_t Index) const;
    // The counter's value.
    int32_t Selected() const;

    platform::TLabel* Label1 = nullptr;
    platform::TLabel* SelCount = nullptr;
    platform::TElTree* ToC = nullptr;
    controls::TzuvPGButton* AllTick = nullptr;
    controls::TzuvPGButton* AllCross = nullptr;
    controls::TzuvPGButton* BelowTick = nullptr;
    controls::TzuvPGButton* BelowCross = nullptr;
    platform::TCheckBox* Developer = nullptr;
    platform::TCheckBox* Company = nullptr;
    platform::TCheckBox* Personal = nullptr;
    platform::TCheckGroup* Contributions = nullptr;
    controls::TzuvButton* AdvGlowButton5 = nullptr;
    richtext::TLXORichText* PrintLXO = nullptr;
    controls::TzuvTable* Documents = nullptr;
    platform::TPrinterSetupDialog* PrinterSetupDialog1 = nullptr;

  private:
    void SetSelected(int32_t Count);
    // Appends layer Code of entry ID to PrintLXO when it has a text, after
    // a page break when something was Appended before (which it then is).
    void AppendLayer(int32_t ID, const std::string& Code, bool& Appended);
};

}  // namespace help
