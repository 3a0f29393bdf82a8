// The jump-link dialog: the boxes, their lists of codes and the target.
#include "help/jumpdlg.h"

#include "controls/routines.h"
#include "help/dialogparts.h"
#include "help/helpdatabase.h"
#include "help/statements.h"
#include "help/viewerdata.h"
#include "platform/data/fields.h"
#include "platform/system/codepage.h"
#include "platform/ui/formbuild.h"

namespace help {

using platform::MakeControl;

namespace {

// The separator of a context's codes (character 187).
constexpr char kCodeSeparator = '\xBB';

// Replaces the whole statement. The old lines must go first, because SetUp can give bkInfo a
// second statement.
void SetLines(dbengine::TBVXQuery& Query, const TStatementLines& Lines) {
    Query.SQL().Clear();
    for (const std::string& Line : Lines) Query.SQL().Add(Line);
}

// Titles and codes are matched by index, so both lists are emptied together. A code list left
// behind would pair new titles with old codes.
void Empty(platform::TComboBox& Box, platform::TStringList& Codes) {
    Box.Items().Clear();
    Box.SetItemIndex(-1);
    Box.SetText(u"");
    Codes.Clear();
}

platform::TComboBox* MakeLookup(platform::TWinControl* Parent, const std::string& Name,
                                int32_t Top) {
    auto* Box = MakeControl<platform::TComboBox>(Parent, Name, 70, Top, 300, 22);
    // The drop-down list style allows no typed text, so a choice is always an item that has a code
    // at the same index.
    Box->SetStyle(platform::TComboBoxStyle::csDropDownList);
    Box->SetDropDownCount(8);
    return Box;
}

}  // namespace

TyorJumpForm::TyorJumpForm(platform::TComponent* Owner) : platform::TForm(Owner) {
    SetName("yorJumpForm");
    SetCaption(u"Jump Link");
    SetBorderStyle(platform::TFormBorderStyle::bsDialog);
    SetBounds(0, 0, 460, 200);
    jlText = platform::MakeLabel(this, u"", 10, 8, 440);
    jlText->SetName("jlText");
    Destination = MakeControl<platform::TGroupBox>(this, "Destination", 6, 28, 448, 120);
    Destination->SetCaption(u" Destination of jump link ");
    platform::MakeLabel(Destination, u"Book", 12, 26, 50);
    platform::MakeLabel(Destination, u"Chapter", 12, 56, 50);
    platform::MakeLabel(Destination, u"Page", 12, 86, 50);
    bkLookup = MakeLookup(Destination, "bkLookup", 22);
    chLookup = MakeLookup(Destination, "chLookup", 52);
    pgLookup = MakeLookup(Destination, "pgLookup", 82);
    ClearChapter = MakeZuvButton(Destination, "ClearChapter", u"Clear", 378, 51, 60, 24);
    ClearPage = MakeZuvButton(Destination, "ClearPage", u"Clear", 378, 81, 60, 24);
    InsertLink =
        MakeZuvButton(this, "InsertLink", u"Insert Link", 270, 162, 90, 24, platform::mrOk);
    CancelLink = MakeZuvButton(this, "CancelLink", u"Cancel", 366, 162, 80, 24, platform::mrCancel);
    bkInfo = new dbengine::TBVXQuery(this);
    chInfo = new dbengine::TBVXQuery(this);
    pgInfo = new dbengine::TBVXQuery(this);
    // The chapter and page statements are fixed and take their codes as parameters. The book
    // statement depends on the filter and waits for SetUp.
    SetLines(*chInfo, JumpChaptersLines());
    SetLines(*pgInfo, JumpPagesLines());

    // Each list runs parallel to its box: the code at index i belongs to the title at index i.
    FBookCodes = std::make_unique<platform::TStringList>();
    FChapterCodes = std::make_unique<platform::TStringList>();
    FPageCodes = std::make_unique<platform::TStringList>();
    bkLookup->Items().Clear();
    chLookup->Items().Clear();
    pgLookup->Items().Clear();
    bkLookup->OnSelect = [this](platform::TObject*) { bkLookupSelect(true); };
    // Each "Clear" runs the handler of the level above with FromBox false: clearing the chapter
    // goes back to the book alone, clearing the page back to book and chapter.
    ClearChapter->OnClick = [this](platform::TObject*) { bkLookupSelect(false); };
    chLookup->OnSelect = [this](platform::TObject*) { chLookupSelect(true); };
    ClearPage->OnClick = [this](platform::TObject*) { chLookupSelect(false); };
    pgLookup->OnSelect = [this](platform::TObject*) { pgLookupSelect(); };
}

TyorJumpForm::~TyorJumpForm() = default;

void TyorJumpForm::DoShow() {
    KeepOnScreen(*this);
    platform::TForm::DoShow();
}

std::string TyorJumpForm::CodeAt(const platform::TComboBox& Box,
                                 const platform::TStringList& Codes) {
    const int32_t Index = Box.ItemIndex();
    // With nothing chosen the index is -1 and the code is "".
    return Index >= 0 && Index < Codes.Count() ? Codes.Get(Index) : std::string();
}

void TyorJumpForm::Fill(dbengine::TBVXQuery& Query, const char* CodeField, platform::TComboBox& Box,
                        platform::TStringList& Codes) {
    // Appends to what Box and Codes already hold, so callers empty them first unless they want to
    // add. The query's parameters must be set by now.
    Query.Open();
    for (Query.First(); !Query.Eof(); Query.Next()) {
        // Title and code are added in the same pass, which keeps the two lists in step.
        Box.Items().Add(Query.FieldByName("_Title")->AsString());
        Codes.Add(Query.FieldByName(CodeField)->AsString());
    }
    Query.Close();
}

void TyorJumpForm::SetUp(const std::string& DisplayText, const std::string& CurrentTarget,
                         dbengine::TBVXDatabase& Database, const std::string& BookFilter) {
    jlText->SetCaption(platform::MultiByteToWide(platform::CP_ACP, DisplayText));
    // Kept as it came until a book is found, so a link whose book is unknown keeps its target
    // unless the user chooses another.
    FTarget = CurrentTarget;
    // Session and database must be set before the queries are opened or prepared below.
    for (dbengine::TBVXQuery* Query : {bkInfo, chInfo, pgInfo}) {
        Query->SetSessionName(Database.SessionName());
        Query->SetDatabaseName(Database.DatabaseName());
    }
    SetLines(*bkInfo, JumpBooksLines(BookFilter));
    Fill(*bkInfo, "_Book", *bkLookup, *FBookCodes);
    chInfo->Prepare();
    pgInfo->Prepare();
    if (CurrentTarget.empty()) return;
    // The target is split at the separator, counting from 1: "B1»C2»P3" gives "B1", then "C2",
    // then "P3".
    const std::string BookCode = controls::GetField(CurrentTarget, kCodeSeparator, 1);
    int32_t Book = FBookCodes->IndexOf(BookCode);
    if (Book < 0 && !BookFilter.empty()) {
        // The link's own book hidden by the filter (a developer book): it is
        // added alone, so that the link's target shows and stays choosable.
        SetLines(*bkInfo, JumpBooksLines(" WHERE _Book = " + QuotedStr(BookCode)));
        // The boxes are not emptied here: the link's book goes behind the filtered ones. After
        // three filtered books it stands at index 3.
        Fill(*bkInfo, "_Book", *bkLookup, *FBookCodes);
        Book = FBookCodes->IndexOf(BookCode);
    }
    if (Book < 0) return;
    bkLookup->SetItemIndex(Book);
    // Called directly to load the chapters, which must be in FChapterCodes before the chapter code
    // is looked up.
    bkLookupSelect(true);
    const int32_t Chapter =
        FChapterCodes->IndexOf(controls::GetField(CurrentTarget, kCodeSeparator, 2));
    // The target has already shrunk to the part that was found: "B1»C9»P3" with no chapter "C9"
    // leaves "B1".
    if (Chapter < 0) return;
    chLookup->SetItemIndex(Chapter);
    chLookupSelect(true);
    const int32_t Page = FPageCodes->IndexOf(controls::GetField(CurrentTarget, kCodeSeparator, 3));
    if (Page < 0) return;
    pgLookup->SetItemIndex(Page);
    pgLookupSelect();
}

// Chapters and pages belong to the book chosen before, so both boxes are emptied before the target
// becomes the book's code alone.
void TyorJumpForm::bkLookupSelect(bool FromBox) {
    Empty(*chLookup, *FChapterCodes);
    Empty(*pgLookup, *FPageCodes);
    const std::string Book = CodeAt(*bkLookup, *FBookCodes);
    FTarget = Book;
    // "Clear" ends here with the chapter box empty; it fills again when a book is selected.
    if (!FromBox) return;
    chInfo->Close();
    SetParamValues(*chInfo, "_Book", platform::Variant(Book));
    Fill(*chInfo, "_Chapter", *chLookup, *FChapterCodes);
}

// Only the pages depend on the chapter, so the chapter box keeps its list and its choice.
void TyorJumpForm::chLookupSelect(bool FromBox) {
    Empty(*pgLookup, *FPageCodes);
    const std::string Book = CodeAt(*bkLookup, *FBookCodes);
    const std::string Chapter = CodeAt(*chLookup, *FChapterCodes);
    FTarget = Book + kCodeSeparator + Chapter;
    if (!FromBox) return;
    pgInfo->Close();
    // A page is looked up by book and chapter together, so both parameters are set before the
    // fill.
    SetParamValues(*pgInfo, "_Book", platform::Variant(Book));
    SetParamValues(*pgInfo, "_Chapter", platform::Variant(Chapter));
    Fill(*pgInfo, "_Page", *pgLookup, *FPageCodes);
}

void TyorJumpForm::pgLookupSelect() {
    // Builds the full target from the three boxes, for example "B1»C2»P3".
    FTarget = CodeAt(*bkLookup, *FBookCodes) + kCodeSeparator + CodeAt(*chLookup, *FChapterCodes) +
              kCodeSeparator + CodeAt(*pgLookup, *FPageCodes);
}

}  // namespace help
