// The print-selection dialog: its ticks, counter and printing.
#include "help/printsdlg.h"

#include "help/dialogparts.h"
#include "help/helpdatabase.h"
#include "help/viewerparts.h"
#include "platform/data/fields.h"
#include "platform/system/codepage.h"
#include "platform/system/variant.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/formbuild.h"
#include "platform/ui/menus.h"
#include "richtext/model/pagesetup.h"

namespace help {

namespace {

using platform::MakeCaptioned;
using platform::MakeControl;

// Lets the user tick manual entries in a tree and prints the chosen layers of each ticked entry as
// one run of text. The constructor builds the controls and wires the handlers. Each handler that
// changes ticks also moves the counter, whose number lives only in the `SelCount` caption.
// Printing reads that counter as its first check, then walks the tree and gathers the documents in
// the hidden editor `PrintLXO`, which is printed once at the end.
constexpr int32_t kTagTick = 1;
// The character that starts a new page when typed into the editor.
constexpr const char* kFormFeed = "\f";
// A text offset beyond any text: the caret goes to the end.
constexpr int32_t kTextEnd = 2147483647;

// Checks or clears Item and everything below it; the number of items whose
// tick changed.
int32_t SetBranch(platform::TElTreeItem* Item, bool Checked) {
    // The count covers real changes only, so the caller can add or subtract it without knowing how
    // the branch stood before.
    int32_t Changed = 0;
    if (Item->Checked() != Checked) {
        Item->SetChecked(Checked);
        ++Changed;
    }
    // The descent goes on even when Item already had the wanted state, since a tick says nothing
    // about the items below it.
    for (int32_t i = 0; i < Item->Count(); ++i) Changed += SetBranch(Item->Child(i), Checked);
    return Changed;
}

}  // namespace

TyorPrintsForm::TyorPrintsForm(platform::TComponent* Owner) : platform::TForm(Owner) {
    using namespace platform;
    SetName("yorPrintsForm");
    SetCaption(u"yorPrintsForm");
    SetBounds(0, 0, 560, 420);
    SetBorderStyle(TFormBorderStyle::bsDialog);

    Label1 = MakeCaptioned<TLabel>(this, "Label1", u"Selected for printing:", 10, 10, 140, 16);
    // The caption must start as a number, because `Selected` parses it and `std::stoi` throws on
    // text without one.
    SelCount = MakeCaptioned<TLabel>(this, "SelCount", u"0", 150, 10, 60, 16);

    ToC = MakeControl<TElTree>(this, "ToC", 10, 32, 300, 340);
    ToC->SetShowCheckboxes(true);
    ToC->SetShowRootButtons(true);
    ToC->SetShowLines(true);
    ToC->SetLineHeight(17);
    ToC->SetBorderStyle(TBorderStyle::bsSingle);
    ToC->OnItemChecked = [this](TObject* S, TElTreeItem* I) { ToCItemChecked(S, I); };

    // The tick and cross pairs: "All" for the whole tree, "Below" for the
    // selected branch.
    const auto Pair = [this](const char* TickName, const char* CrossName,
                             const std::u16string& Caption, int32_t Top,
                             controls::TzuvPGButton*& Tick, controls::TzuvPGButton*& Cross,
                             void (TyorPrintsForm::*Handler)(TObject*)) {
        Tick = MakePGButton(this, TickName, controls::TzuvPGBtnKind::pgTick, 320, Top, 110, 26);
        Cross = MakePGButton(this, CrossName, controls::TzuvPGBtnKind::pgCross, 436, Top, 110, 26);
        // One handler serves both buttons of a pair and tells them apart by this tag alone.
        Tick->SetTag(kTagTick);
        Cross->SetTag(0);
        for (controls::TzuvPGButton* Button : {Tick, Cross}) {
            Button->SetCaption(Caption);
            // Handler is captured by value, as the lambda outlives this call of Pair.
            Button->OnClick = [this, Handler](TObject* S) { (this->*Handler)(S); };
        }
    };
    Pair("AllTick", "AllCross", u"All", 32, AllTick, AllCross, &TyorPrintsForm::TickCrossAll);
    Pair("BelowTick", "BelowCross", u"Below", 64, BelowTick, BelowCross,
         &TyorPrintsForm::TickCrossSelected);

    Developer = MakeCaptioned<TCheckBox>(this, "Developer", u"Developer", 320, 104, 110, 20);
    Company = MakeCaptioned<TCheckBox>(this, "Company", u"Company", 320, 126, 110, 20);
    Personal = MakeCaptioned<TCheckBox>(this, "Personal", u"Personal", 320, 148, 110, 20);
    Developer->SetChecked(true);
    Company->SetChecked(true);

    Contributions = MakeControl<TCheckGroup>(this, "Contributions", 320, 176, 226, 150);
    Contributions->SetCaption(u" Personal  Contributions ");
    Contributions->SetColumns(3);

    AdvGlowButton5 =
        MakeZuvButton(this, "AdvGlowButton5", u"Print selected pages for:", 320, 340, 226, 30);
    AdvGlowButton5->OnClick = [this](TObject* S) { AdvGlowButton5Click(S); };

    // Hidden and read only, laid out as the help window's page.
    PrintLXO = MakeControl<richtext::TLXORichText>(this, "PrintLXO", 0, 0, 200, 100);
    PrintLXO->SetVisible(false);
    PrintLXO->SetReadonly(true);
    // The page set-up is applied only when the editor has a header; without one the editor keeps
    // its own.
    if (richtext::TTextHeader* Header = PrintLXO->Header()) viewer::UsePageSetUp(*Header);
    PrintLXO->SetLayoutMode(richtext::TLXOLayoutMode::lxolayFullLayout);

    Documents = new controls::TzuvTable(this);
    Documents->SetName("Documents");
    Documents->SetTableName("Documents");
    Documents->SetAllowAutoOpen(true);

    PrinterSetupDialog1 = new TPrinterSetupDialog(this);
    PrinterSetupDialog1->SetName("PrinterSetupDialog1");
}

// Turns codes into captions the group can show. A single "&" in a caption would mark an
// accelerator, so each one is doubled: the code "R&D" becomes the caption "R&&D". The items keep
// the order of Codes, and `ContributorCode` undoes both the doubling and the conversion to wide
// text.
void TyorPrintsForm::SetContributors(const std::vector<std::string>& Codes) {
    std::vector<std::u16string> Captions;
    for (const std::string& Code : Codes) {
        std::u16string Caption;
        for (char16_t C : platform::MultiByteToWide(platform::CP_ACP, Code)) {
            if (C == u'&') Caption += u'&';
            Caption += C;
        }
        Captions.push_back(Caption);
    }
    Contributions->SetItems(Captions);
    Contributions->SetVisible(!Codes.empty());
    Personal->SetVisible(!Codes.empty());
}

std::string TyorPrintsForm::ContributorCode(int32_t Index) const {
    return platform::WideToMultiByte(platform::CP_ACP,
                                     platform::StripAccelerator(Contributions->Items(Index)));
}

// Reads the number back from the label, so nothing but a whole number may be written to that
// caption.
int32_t TyorPrintsForm::Selected() const {
    return std::stoi(platform::WideToMultiByte(platform::CP_ACP, SelCount->Caption()));
}

void TyorPrintsForm::SetSelected(int32_t Count) {
    SelCount->SetCaption(platform::MultiByteToWide(platform::CP_ACP, std::to_string(Count)));
}

void TyorPrintsForm::ToCItemChecked(platform::TObject* /*Sender*/, platform::TElTreeItem* Item) {
    // The item's state is read after the change: now ticked means one more, now cleared one less.
    SetSelected(Selected() + (Item->Checked() ? 1 : -1));
}

// Sets the counter outright instead of adjusting it, so the earlier ticks do not matter: with 12
// items it becomes 12 or 0. A Sender that is not a component counts as a clear.
void TyorPrintsForm::TickCrossAll(platform::TObject* Sender) {
    const auto* Button = dynamic_cast<const platform::TComponent*>(Sender);
    const bool Tick = Button && Button->Tag() == kTagTick;
    platform::TElTreeItems& Items = ToC->Items();
    Items.BeginUpdate();
    for (int32_t i = 0; i < Items.Count(); ++i) Items.Item(i)->SetChecked(Tick);
    Items.EndUpdate();
    SetSelected(Tick ? Items.Count() : 0);
}

void TyorPrintsForm::TickCrossSelected(platform::TObject* Sender) {
    platform::TElTreeItem* Item = ToC->Selected();
    // Without a selected item there is no branch to work on, and ticks and counter stay as they
    // are.
    if (!Item) return;
    const auto* Button = dynamic_cast<const platform::TComponent*>(Sender);
    const bool Tick = Button && Button->Tag() == kTagTick;
    ToC->Items().BeginUpdate();
    // Items already in that state are not counted again.
    const int32_t Changed = SetBranch(Item, Tick);
    ToC->Items().EndUpdate();
    // In a branch of 5 items with 2 ticked, "tick" changes 3 and adds 3; a "cross" after that
    // changes 5 and subtracts 5.
    SetSelected(Selected() + (Tick ? Changed : -Changed));
}

// Looks the document up by entry and layer code together. A missing record, a null field and an
// empty text all return before the editor is touched and leave Appended alone, so a skipped layer
// causes no blank page.
void TyorPrintsForm::AppendLayer(int32_t ID, const std::string& Code, bool& Appended) {
    if (!Documents->FindKey({platform::Variant(ID), platform::Variant(Code)})) return;
    const platform::TField* Text = Documents->FieldByName("_Document");
    if (Text->IsNull()) return;
    const std::string Document = Text->AsString();
    if (Document.empty()) return;
    // Each document follows the ones before it: the caret goes to the end
    // first (inserting leaves it where the text went in).
    PrintLXO->SetCPPosition(kTextEnd);
    // The break goes in front of a document, never after it, so three documents get two breaks and
    // the last is not followed by an empty page.
    if (Appended) PrintLXO->InputString(kFormFeed);
    PrintLXO->InsertText(Document, "AUTO", false);
    Appended = true;
}

void TyorPrintsForm::AdvGlowButton5Click(platform::TObject* /*Sender*/) {
    const bool AnyLayer = Developer->Checked() || Company->Checked() || Personal->Checked();
    // This relies on the counter matching the ticks, so code that changes a tick must move the
    // counter too.
    if (Selected() == 0 || !AnyLayer) {
        platform::MessageBox(this, u"Nothing selected to print.", platform::Application().Title,
                             platform::MB_OK | platform::MB_ICONERROR);
        return;
    }
    // The file choice is asked for only after the set-up dialog was accepted. Giving up at either
    // step leaves before the editor is changed.
    if (!PrinterSetupDialog1->Execute() || !platform::ChooseFileToPrint()) return;
    // The editor outlives a print run; without this the documents of the previous run would be
    // printed again in front of the new ones.
    PrintLXO->Clear();
    Documents->SetIndexName("");
    Documents->Open();
    // Gathered once, before the walk, and used for each ticked entry; it stays empty while
    // "Personal" is not ticked.
    std::vector<std::string> Contributors;
    if (Personal->Checked())
        for (int32_t i = 0; i < Contributions->Count(); ++i)
            if (Contributions->Checked(i)) Contributors.push_back(ContributorCode(i));
    bool Appended = false;
    // Depth first: each top-level item, then the items below it in order.
    platform::TElTreeItems& Items = ToC->Items();
    for (int32_t i = 0; i < Items.Count(); ++i) {
        const platform::TElTreeItem* Item = Items.Item(i);
        // Only this item is passed over; ticked items below an unticked one are still printed.
        if (!Item->Checked()) continue;
        const auto ID = static_cast<int32_t>(Item->Tag());
        // The layers of one entry stay together: developer, company, then the contributors in the
        // group's order. Two entries with both layers and two contributors give at most 8
        // documents.
        if (Developer->Checked()) AppendLayer(ID, DEVELOPER_LAYER_CODE, Appended);
        if (Company->Checked()) AppendLayer(ID, COMPANY_LAYER_CODE, Appended);
        for (const std::string& User : Contributors) AppendLayer(ID, User, Appended);
    }
    PrintLXO->PrintPages("@@DEFAULT@@");
}

}  // namespace help
