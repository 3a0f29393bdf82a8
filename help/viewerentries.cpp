// The help window's entry management: inserting books, chapters and pages,
// deleting an entry with its subtree or one layer of a page, changing a
// title or a code, and opening the organise, tidy-up and print dialogs.
#include <exception>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "controls/routines.h"
#include "help/contentstree.h"
#include "help/helpdatabase.h"
#include "help/organisetree.h"
#include "help/printsdlg.h"
#include "help/smalldialogs.h"
#include "help/statements.h"
#include "help/tidyup.h"
#include "help/viewerform.h"
#include "help/viewerparts.h"
#include "platform/data/fields.h"
#include "platform/system/codepage.h"
#include "platform/system/variant.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace help {

using viewer::CancelInsert;
using viewer::ErrorBox;
using viewer::Narrow;
using viewer::Wide;

namespace {

// The tags of the insert and amend items: the level they work on.
constexpr int32_t kLevelBook = 1;
constexpr int32_t kLevelChapter = 2;
constexpr int32_t kLevelPage = 3;
// A new chapter or page sorts after its existing siblings.
constexpr int32_t kSortLast = 2147483647;
// How long the delete of a subtree waits for its transaction to start.
constexpr int32_t kDeleteTransactionWait = 10000;
// The users with a layer of some page: the print dialog's contributors.
constexpr const char* kLayerUsersSQL = "SELECT DISTINCT _fkUser FROM Documents";

bool Confirmed(platform::TWinControl* Owner, const std::u16string& Text) {
    return platform::MessageBox(Owner, Text, platform::Application().Title,
                                platform::MB_YESNO | platform::MB_ICONQUESTION) == platform::IDYES;
}

// One row of the context query: the book, chapter and page rows in order.
struct TContextRow {
    int32_t ID = 0;
    std::string Book;
    std::string Chapter;
    std::string Page;

    const std::string& Code(int32_t Level) const {
        return Level == kLevelBook ? Book : Level == kLevelChapter ? Chapter : Page;
    }
};

std::vector<TContextRow> ContextRows(dbengine::TBVXQuery& Wanted) {
    std::vector<TContextRow> Rows;
    if (!Wanted.Active()) return Rows;
    const auto Text = [&Wanted](const char* Name) {
        const platform::TField* Field = Wanted.FieldByName(Name);
        return Field->IsNull() ? std::string() : Field->AsString();
    };
    for (Wanted.First(); !Wanted.Eof(); Wanted.Next()) {
        const platform::TField* ID = Wanted.FieldByName("_ID");
        Rows.push_back(
            {ID->IsNull() ? 0 : ID->AsInteger(), Text("_Book"), Text("_Chapter"), Text("_Page")});
    }
    return Rows;
}

// The title dialog with Caption and its OK button captioned Ok, holding
// Text, placed with its top at the "Actions" button's top and its right
// edge at that button's left edge. True when confirmed; Text is then what
// the user left in the edit.
bool AskTitle(TzuvYORVForm& Form, const std::u16string& Caption, const std::u16string& Ok,
              std::u16string& Text) {
    auto Dlg = std::make_unique<TyorDocTitleForm>(nullptr);
    Dlg->SetCaption(Caption);
    Dlg->AlterBtn->SetCaption(Ok);
    Dlg->zuvEdit1->SetText(Text);
    const platform::TPoint At = Form.DoActions->ClientToScreen({0, 0});
    Dlg->SetBounds(At.X - Dlg->Width(), At.Y, Dlg->Width(), Dlg->Height());
    if (Dlg->ShowModal() != platform::mrOk) return false;
    Text = Dlg->zuvEdit1->Text();
    return true;
}

}  // namespace

void TzuvYORVForm::WireEntryCommands() {
    using platform::TMenuItem;
    using platform::TObject;
    TMenuItem* const Levels[][2] = {
        {InsertBook, AmendBook}, {InsertChapter, AmendChapter}, {InsertPage, AmendPage}};
    for (int32_t Level = kLevelBook; Level <= kLevelPage; ++Level) {
        TMenuItem* Insert = Levels[Level - 1][0];
        TMenuItem* Amend = Levels[Level - 1][1];
        Insert->SetTag(Level);
        Amend->SetTag(Level);
        Insert->OnClick = [this](TObject* S) { InsertEntry(S); };
        Amend->OnClick = [this](TObject* S) { ChangeCode(S); };
    }
    Delete1->OnClick = [this](TObject* S) { DeletePageClick(S); };
    EditTitle->OnClick = [this](TObject* S) { EditTitleClick(S); };
    ChangePageOrder->OnClick = [this](TObject* S) { TreeManagementClick(S); };
    TidyUp->OnClick = [this](TObject* S) { TidyUp1Click(S); };
    Print1->OnClick = [this](TObject* S) { Print2Click(S); };
    PrintPage->OnClick = [this](TObject* S) { PrintPageClick(S); };
}

// ---- inserting ----

void TzuvYORVForm::InsertEntry(platform::TObject* Sender) {
    const auto* Item = dynamic_cast<const platform::TMenuItem*>(Sender);
    if (!Item) return;
    const int32_t Level = Item->Tag();
    if (Level < kLevelBook || Level > kLevelPage) return;
    std::u16string Title;
    if (!AskTitle(*this,
                  u"Enter the title for the new " + platform::StripAccelerator(Item->Caption()),
                  u"Insert", Title))
        return;
    if (Title.empty()) {
        ErrorBox(this, u"No title supplied so not able to insert the new entry.");
        return;
    }
    const std::string Code = controls::NewCode();
    const std::vector<TContextRow> Rows = ContextRows(*Data.Wanted);
    // A chapter or a page needs the context it goes under.
    if (Level != kLevelBook && Rows.empty()) {
        ErrorBox(this, u"Unable to complete saving the new item.");
        return;
    }
    TContextRow Entry;
    int32_t Sort = kSortLast;
    switch (Level) {
        case kLevelBook:
            Entry.Book = Code;
            Sort = 0;
            break;
        case kLevelChapter:
            Entry.Book = Rows[0].Book;
            Entry.Chapter = Code;
            Entry.ID = Rows[0].ID;
            break;
        default: {
            // Under the chapter; a book context has its page go under the
            // book with no chapter code.
            const TContextRow& Parent = Rows.size() > 1 ? Rows[1] : Rows[0];
            Entry.Book = Parent.Book;
            Entry.Chapter = Rows.size() > 1 ? Parent.Chapter : std::string();
            Entry.Page = Code;
            Entry.ID = Parent.ID;
            break;
        }
    }
    const bool Original =
        AsksForDeveloperEntry(FEditLevel) && Confirmed(this, u"Mark as original?");
    controls::TzuvTable& Contents = *Data.Contents;
    try {
        if (!Contents.Active()) Contents.Open();
        Contents.Insert();
        Contents.FieldByName("_Book")->SetAsString(Entry.Book);
        Contents.FieldByName("_Chapter")->SetAsString(Entry.Chapter);
        Contents.FieldByName("_Page")->SetAsString(Entry.Page);
        Contents.FieldByName("_Link")->SetAsInteger(Entry.ID);
        Contents.FieldByName("_Sort")->SetAsInteger(Sort);
        Contents.FieldByName("_Developer")->SetAsBoolean(Original);
        Contents.FieldByName("_Title")->SetAsString(Narrow(Title));
        Contents.Post();
    } catch (const std::exception&) {
        CancelInsert(Contents);
        ErrorBox(this, u"Unable to complete saving the new item.");
    }
}

// ---- deleting ----

namespace {

// Loads the children of Item from the database, and theirs below them;
// an entry met before (links that loop) is not loaded again.
void LoadBranch(TzuvYORVForm& Form, platform::TElTreeItem* Item, std::set<intptr_t>& Seen) {
    if (!Seen.insert(Item->Tag()).second) return;
    Form.LoadChildren(Item);
    for (int32_t i = 0; i < Item->Count(); ++i) LoadBranch(Form, Item->Child(i), Seen);
}

// A book or chapter with children shows open, and so does one whose
// children were not all loaded; the same below it.
void ShowOpen(platform::TElTreeItem* Item) {
    if (!Item->HasChildren()) return;
    if (Item->ImageIndex() == IMAGE_CLOSED_BOOK) Item->SetImageIndex(IMAGE_OPEN_BOOK);
    if (Item->ImageIndex() == IMAGE_CLOSED_CHAPTER ||
        Item->ImageIndex() == IMAGE_CHILDREN_NOT_LOADED)
        Item->SetImageIndex(IMAGE_OPEN_CHAPTER);
    for (int32_t i = 0; i < Item->Count(); ++i) ShowOpen(Item->Child(i));
}

// Opens Item and everything below it without the tree's expansion events,
// which would load again what is loaded.
void OpenBranch(platform::TElTree& Tree, platform::TElTreeItem* Item) {
    Tree.SetEnabled(false);
    Item->Expand(true);
    Tree.SetEnabled(true);
    ShowOpen(Item);
}

}  // namespace

void TzuvYORVForm::DeleteSubtree(platform::TElTreeItem* Item) {
    for (int32_t i = 0; i < Item->Count(); ++i) DeleteSubtree(Item->Child(i));
    const auto ID = static_cast<int32_t>(Item->Tag());
    Data.yorDB->Execute(DeleteEntrySQL(ID));
    Data.yorDB->Execute(DeleteEntryDocumentsSQL(ID));
}

void TzuvYORVForm::DeletePageClick(platform::TObject* /*Sender*/) {
    std::u16string Whose;
    if (showCpyHelp->Down())
        Whose = u"the company version of ";
    else if (showMyHelp->Down())
        Whose = u"your personal version of ";
    if (!Confirmed(this, u"Are you certain you want to delete " + Whose + u"this page?")) return;
    {
        auto Dlg = std::make_unique<TPasswordDlg>(nullptr);
        if (Dlg->ShowModal() != platform::mrOk) return;
        if (Narrow(Dlg->Password->Text()) != FCheck) {
            ErrorBox(this, u"Your password was incorrect!");
            return;
        }
    }
    if (showAppHelp->Down()) {
        platform::TElTreeItem* Item = ToC->Selected();
        if (!Item) return;
        // The whole subtree afresh from the database, shown open.
        platform::TElTreeItems& Items = ToC->Items();
        Items.BeginUpdate();
        Items.DeleteChildren(Item);
        std::set<intptr_t> Seen;
        LoadBranch(*this, Item, Seen);
        OpenBranch(*ToC, Item);
        Items.EndUpdate();
        if (Item->HasChildren() &&
            !Confirmed(this,
                       u"Are you sure you want to remove this page and all the underlying "
                       u"pages?"))
            return;
        // One transaction: a failed statement takes back every delete
        // before it, so no entry loses its parent and no text its entry.
        dbengine::TBVXDatabase& DB = *Data.yorDB;
        bool Started = false;
        try {
            DB.StartTransaction(std::vector<std::string>{}, kDeleteTransactionWait);
            Started = true;
            DeleteSubtree(Item);
            DB.Commit(true);
        } catch (const std::exception& Error) {
            try {
                // Only the transaction begun here is taken back.
                if (Started && DB.InTransaction()) DB.Rollback();
            } catch (const std::exception&) {
                // The engine's message below says what went wrong first.
            }
            ErrorBox(this, Wide(Error.what()));
            return;
        }
        Items.DeleteItem(Item);
    } else if (showCpyHelp->Down() || showMyHelp->Down()) {
        dbengine::TBVXQuery& DocQry = *Data.DocQry;
        const std::string Code = showCpyHelp->Down() ? COMPANY_LAYER_CODE : FUser;
        if (DocQry.Active() &&
            DocQry.Locate("_fkUser", platform::Variant(Code), platform::TLocateOptions()))
            DocQry.Delete();
    }
    ViewPage->Clear();
}

// ---- titles and codes ----

void TzuvYORVForm::EditTitleClick(platform::TObject* /*Sender*/) {
    platform::TElTreeItem* Item = ToC->Selected();
    if (!Item) return;
    std::u16string Title = Item->Text();
    if (!AskTitle(*this, u"Alter title for current manual page", u"Alter", Title)) return;
    if (Title == Item->Text()) return;
    Data.yorDB->Execute(ChangeTitleSQL(Narrow(Title), static_cast<int32_t>(Item->Tag())));
    Item->SetText(Title);
    ShowPage();
}

void TzuvYORVForm::ChangeCode(platform::TObject* Sender) {
    const auto* Item = dynamic_cast<const platform::TMenuItem*>(Sender);
    if (!Item) return;
    const int32_t Level = Item->Tag();
    if (Level < kLevelBook || Level > kLevelPage) return;
    const std::u16string Name = platform::StripAccelerator(Item->Caption());
    const std::vector<TContextRow> Rows = ContextRows(*Data.Wanted);
    if (static_cast<int32_t>(Rows.size()) < Level) {
        ErrorBox(this, u"Unable to amend a code at " + Name + u" level.");
        return;
    }
    const TContextRow& Row = Level == kLevelPage ? Rows.back() : Rows[Level - 1];
    const std::string Old = Row.Code(Level);
    if (Old.empty()) {
        ErrorBox(this, u"No existing code to change for the level selected: " + Name);
        return;
    }
    std::u16string Code;
    if (!AskTitle(*this, u"Enter the new code for the " + Name + u": " + Wide(Old), u"Amend", Code))
        return;
    Data.yorDB->Execute(AmendCodeSQL(Narrow(Name), Old, Narrow(Code)));
}

// ---- dialogs ----

void TzuvYORVForm::TreeManagementClick(platform::TObject* /*Sender*/) {
    auto Dlg = std::make_unique<TyorOrganiseTreeForm>(nullptr);
    Dlg->SetUp(FEditLevel, *Data.yorDB);
    Dlg->ShowModal();
}

void TzuvYORVForm::TidyUp1Click(platform::TObject* /*Sender*/) {
    auto Dlg = std::make_unique<TyorTidyUpForm>(nullptr);
    Dlg->Tidier->SetSessionName(Data.yorSession->SessionName);
    Dlg->Tidier->SetDatabaseName(Data.yorDB->DatabaseName());
    Dlg->ShowModal();
}

void TzuvYORVForm::Print2Click(platform::TObject* /*Sender*/) {
    auto Dlg = std::make_unique<TyorPrintsForm>(nullptr);
    Dlg->ToC->SetImages(tvImages);
    LoadFullTree(*Dlg->ToC);
    std::vector<std::string> Users;
    Data.RunGeneralQuery(kLayerUsersSQL);
    for (Data.gpQry->First(); !Data.gpQry->Eof(); Data.gpQry->Next())
        Users.push_back(Data.gpQry->FieldByName("_fkUser")->AsString());
    Data.gpQry->Close();
    Dlg->SetContributors(Users);
    Dlg->Documents->SetSessionName(Data.Documents->SessionName());
    Dlg->Documents->SetDatabaseName(Data.Documents->DatabaseName());
    platform::TElTreeItems& Items = Dlg->ToC->Items();
    for (int32_t i = 0; i < Items.Count(); ++i) {
        platform::TElTreeItem* Entry = Items.Item(i);
        Entry->SetShowCheckBox(true);
        Entry->SetCheckBoxEnabled(true);
        Entry->SetChecked(false);
    }
    Dlg->ShowModal();
}

void TzuvYORVForm::PrintPageClick(platform::TObject* /*Sender*/) {
    platform::TPrinterSetupDialog Setup(nullptr);
    if (!Setup.Execute() || !platform::ChooseFileToPrint()) return;
    ViewPage->PrintPages("@@DEFAULT@@");
}

}  // namespace help
