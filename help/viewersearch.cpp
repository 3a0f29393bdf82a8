// The help window's word search over every layer's page texts, its results
// grid, and the merge of the found pages into the page view.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "controls/stripedgrid.h"
#include "help/dialogparts.h"
#include "help/helpdatabase.h"
#include "help/statements.h"
#include "help/viewerform.h"
#include "help/viewerparts.h"
#include "platform/data/fields.h"
#include "platform/system/strings.h"
#include "platform/system/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/formbuild.h"

namespace help {

using viewer::Narrow;
using viewer::TextOf;
using viewer::Wide;

namespace {

// The four search fields stand one step apart, at tops 2, 24, 46 and 68. They begin at 8 + 150 + 4
// = 162, just right of their labels.
constexpr int32_t kFieldTop = 2;
constexpr int32_t kFieldStep = 22;
constexpr int32_t kLabelWidth = 150;
constexpr int32_t kFieldLeft = 8 + kLabelWidth + 4;
constexpr int32_t kSplitterWidth = 4;
constexpr int32_t kColumnWidth = 354;
constexpr int32_t kResultRowHeight = 18;
constexpr platform::TColor kEvenRows = 0xE5E5E5;
constexpr platform::TColor kOddRows = 0xA6CAF0;
// Highlight of the current result row: kInactiveRow until the grid is entered, kActiveRow from
// then until a new search or a collapse sets it back.
constexpr platform::TColor kInactiveRow = 0x808080;
constexpr platform::TColor kActiveRow = 0x00FFFF;
// The caret position past the last character.
constexpr int32_t kTextEnd = 2147483647;
constexpr const char* kTooManyToMerge =
    "There are two many entries to merge. Please refine your selection.";

// Makes a closed query without SQL, owned by Owner. Both the search and the merge use it, so they
// run in the same session on the same database.
dbengine::TBVXQuery* NewSearchQuery(platform::TComponent* Owner, const char* Name) {
    auto* Query = new dbengine::TBVXQuery(Owner);
    Query->SetName(Name);
    Query->SetSessionName(VIEWER_SESSION_NAME);
    Query->SetDatabaseName(VIEWER_DATABASE_NAME);
    Query->SetRequestSensitive(false);
    return Query;
}

// A persistent string field of Query, owned by Owner.
void AddStringField(platform::TComponent* Owner, platform::TDataSet* Query, const char* Name,
                    int32_t Size) {
    auto* Field = new platform::TStringField(Owner);
    // The prefix builds a component name distinct for each field, as names must be unique within
    // Owner: "Book" gives WordSearchBook and "_Book" gives WordSearch_Book.
    Field->SetName(std::string("WordSearch") + Name);
    Field->SetFieldName(Name);
    Field->SetSize(Size);
    Field->SetDataSet(Query);
}

// The words of the any-words field: blanks made commas and the text read
// as a comma list; the empty items that runs of blanks leave are dropped.
std::vector<std::string> AnyWords(const std::string& Any) {
    // For example, "red  blue" with two blanks becomes "red,,blue", which reads as "red", "" and
    // "blue" and returns two words. Empty text returns no words, and the caller then adds no
    // any-words test.
    std::string Text = Any;
    for (char& C : Text)
        if (C == ' ') C = ',';
    platform::TStringList List;
    List.SetCommaText(Text);
    std::vector<std::string> Words;
    for (int32_t i = 0; i < List.Count(); ++i)
        if (!List.Strings(i).empty()) Words.push_back(List.Strings(i));
    return Words;
}

// The rows of the results; counting them row by row shows no page.
int32_t ResultRows(platform::TDataSet& DataSet) {
    if (!DataSet.Active()) return 0;
    // A negative count means the query can't tell its number of rows, and only then are they
    // walked. A closed data set counts as 0 rows.
    const int32_t Count = DataSet.RecordCount();
    if (Count >= 0) return Count;
    // The handler is taken off for the walk, as each Next would otherwise run it and load that
    // row's page.
    platform::TDataSetNotifyEvent AfterScroll = std::move(DataSet.AfterScroll);
    DataSet.AfterScroll = nullptr;
    const platform::TBookmark Mark = DataSet.GetBookmark();
    int32_t Rows = 0;
    for (DataSet.First(); !DataSet.Eof(); DataSet.Next()) ++Rows;
    // The cursor goes back to the row it was on while the handler is still off, so this move shows
    // no page either.
    if (!Mark.empty()) DataSet.GotoBookmark(Mark);
    DataSet.AfterScroll = std::move(AfterScroll);
    return Rows;
}

}  // namespace

// Builds the condition that both the search and the merge statement are made from. With Filter "
// WHERE B=1", All "cat" and Any "dog fox" it gives, blanks aside, (B=1) AND (D._Document CONTAINS
// 'cat' OR D._Document CONTAINS 'dog' OR D._Document CONTAINS 'fox'). Each empty input leaves out
// its own test, and the result is empty when no test was added.
std::string TzuvYORVForm::SearchCondition(const std::string& Filter, const std::string& All,
                                          const std::string& Any, const std::string& Phrase,
                                          const std::string& None) {
    std::string Condition;
    // The book filter without its leading " WHERE".
    if (!Filter.empty())
        Condition = "(" + Filter.substr(Filter.size() < 6 ? Filter.size() : 6) + ")";
    // The all-words and any-words tests are one group, which the filter
    // must pass as well: ANDing the filter with the all-words test alone
    // would let every filtered page through on any one of the any-words.
    std::string Words;
    // The words of All stay together in one CONTAINS test, whereas each word of Any gets a test of
    // its own below, joined by OR.
    if (!All.empty()) Words = " D._Document CONTAINS " + QuotedStr(All) + " ";
    const std::vector<std::string> AnyList = AnyWords(Any);
    for (size_t i = 0; i < AnyList.size(); ++i) {
        if (!Words.empty()) Words += " OR ";
        Words += "D._Document CONTAINS " + QuotedStr(AnyList[i]);
    }
    // The brackets are needed because AND binds tighter than OR: without them the filter and the
    // tests below would each apply to one end of the OR chain only.
    if (!Words.empty()) {
        if (!Condition.empty()) Condition += " AND ";
        Condition += "(" + Words + ")";
    }
    if (!None.empty()) {
        if (!Condition.empty()) Condition += " AND ";
        Condition += "D._Document DOES NOT CONTAIN " + QuotedStr(None);
    }
    if (!Phrase.empty()) {
        if (!Condition.empty()) Condition += " AND ";
        Condition += "D._Document LIKE " + QuotedStr("%" + Phrase + "%");
    }
    return Condition;
}

// Builds the search side of NavPanel once: the splitter, the fields and buttons, the two queries
// and the results grid. Sizes given here are provisional, as ArrangeSearchPanel sets the final
// ones. Until SearchHolder exists, that method gives the tree the whole panel.
void TzuvYORVForm::CreateSearchPanel() {
    using namespace platform;
    SearchSplitter = new TSplitter(this);
    SearchSplitter->SetName("SearchSplitter");
    SearchSplitter->SetParent(NavPanel);
    SearchSplitter->SetHorizontal(false);
    SearchSplitter->SetControl(ToC);
    // The dragged width is kept in FTreeWidth first, because ArrangeSearchPanel works from that
    // field and would otherwise put the tree back to its old width.
    SearchSplitter->OnMoved = [this](TObject*) {
        FTreeWidth = ToC->Width();
        ArrangeSearchPanel(NavPanel->Width(), NavPanel->Height());
    };
    SearchHolder = MakeControl<TPanel>(this, NavPanel, "SearchHolder", 0, 0, 600, 200);
    SearchHolder->SetBevelOuter(TPanelBevel::bvNone);
    SearchHolder->SetColor(VIEWER_COLOR);
    SearchPanel = MakeControl<TPanel>(this, SearchHolder, "SearchPanel", 0, 0, 600, 200);
    SearchPanel->SetBevelOuter(TPanelBevel::bvNone);
    SearchPanel->SetColor(VIEWER_COLOR);

    const char16_t* Labels[] = {u"All of these words", u"OR any of these", u"AND This exact phrase",
                                u"AND None of these words"};
    const char* Names[] = {"wantAll", "wantAny", "wantPhrase", "wantNone"};
    TEdit** Fields[] = {&wantAll, &wantAny, &wantPhrase, &wantNone};
    for (int32_t i = 0; i < 4; ++i) {
        const int32_t Top = kFieldTop + i * kFieldStep;
        MakeCaptioned<TLabel>(this, SearchPanel, "", Labels[i], 8, Top + 3, kLabelWidth, 16);
        TEdit* Field = MakeControl<TEdit>(this, SearchPanel, Names[i], kFieldLeft, Top, 300, 21);
        Field->SetTabStop(true);
        // All four fields share this handler. It uses MergeDocs, WordSearch and SearchResults,
        // which are made further down, so no field's text may be changed before this method has
        // finished.
        Field->OnChange = [this](TObject* S) { wantAllChange(S); };
        *Fields[i] = Field;
    }
    // One step below the last field: 2 + 4 * 22 + 2 = 92. "Merge" starts 96 to the right of
    // "Search", which leaves a gap of 6 after its width of 90.
    const int32_t ButtonTop = kFieldTop + 4 * kFieldStep + 2;
    DoSearch = MakeZuvButton(SearchPanel, "DoSearch", u"Search", kFieldLeft, ButtonTop, 90, 26);
    DoSearch->OnClick = [this](TObject* S) { viewer::Guarded([&] { DoSearchClick(S); }); };
    MergeDocs =
        MakeZuvButton(SearchPanel, "MergeDocs", u"Merge", kFieldLeft + 96, ButtonTop, 90, 26);
    MergeDocs->SetHint(u"Merge the result into a single document");
    // Hidden until a search has found more than one row; DoSearchClick shows it after giving
    // SearchMerger its SQL.
    MergeDocs->SetVisible(false);
    MergeDocs->OnClick = [this](TObject* S) { viewer::Guarded([&] { MergeDocsClick(S); }); };

    WordSearch = NewSearchQuery(this, "WordSearch");
    // The first three fields are the grid's columns. The three with a leading underscore aren't
    // shown; they hold the codes that ShowContext takes and that SearchResultsCellClick compares.
    for (const char* Name : {"Book", "Chapter", "Page"}) AddStringField(this, WordSearch, Name, 50);
    for (const char* Name : {"_Book", "_Chapter", "_Page"})
        AddStringField(this, WordSearch, Name, 64);
    WordSearch->AfterScroll = [this](TDataSet* D) {
        viewer::Guarded([&] { WordSearchAfterScroll(D); });
    };
    SearchMerger = NewSearchQuery(this, "SearchMerger");
    // The same handler as the search's. It reads WordSearch whichever query scrolled, so opening
    // the merge can show the current result row's page again.
    SearchMerger->AfterScroll = [this](TDataSet* D) {
        viewer::Guarded([&] { WordSearchAfterScroll(D); });
    };
    dsWordSearch = new TDataSource(this);
    dsWordSearch->SetName("dsWordSearch");
    dsWordSearch->SetDataSet(WordSearch);

    SearchResults = new controls::TzuvDBGrid(this);
    SearchResults->SetName("SearchResults");
    SearchResults->BeginLoad();
    SearchResults->SetParent(SearchHolder);
    SearchResults->SetBounds(0, 0, 600, 0);
    SearchResults->SetDefaultRowHeight(kResultRowHeight);
    SearchResults->SetDataSource(dsWordSearch);
    // Automatic widths are switched off because FitResultColumns sets the column widths itself.
    SearchResults->SetExOptions(SearchResults->ExOptions() -
                                controls::TExOptions{controls::TExOption::eoAutoWidth});
    // The results are a list to pick from: cells can't be edited, the whole row is selected, and
    // the selection stays visible while the focus is elsewhere.
    SearchResults->SetOptions(
        SearchResults->Options() - TDBGridOptions{TDBGridOption::dgEditing} +
        TDBGridOptions{TDBGridOption::dgRowSelect, TDBGridOption::dgAlwaysShowSelection});
    for (const char* Name : {"Book", "Chapter", "Page"}) {
        TColumn* Column = SearchResults->Columns().Add();
        Column->SetFieldName(Name);
        Column->SetWidth(kColumnWidth);
    }
    controls::TzuvDBGridStyle& Style = SearchResults->GridStyle();
    Style.SetUseStripes(true);
    Style.Stripes().EvenRows().SetColour(kEvenRows);
    Style.Stripes().EvenRows().Font().SetName("Tahoma");
    Style.Stripes().OddRows().SetColour(kOddRows);
    Style.Stripes().OddRows().Font().SetName("Tahoma");
    Style.Highlighting().Active().SetColour(kInactiveRow);
    SearchResults->OnEnter = [this](TObject* S) { SearchResultsEnter(S); };
    SearchResults->OnResize = [this](TObject*) { FitResultColumns(); };
    SearchResults->OnCellClick = [this](TColumn*) {
        viewer::Guarded([&] { SearchResultsCellClick(); });
    };
    SearchResults->EndLoad();
    SearchResults->SetVisible(false);
}

// Lays out the tree, the splitter and the search side within Width by Height. It reads FTreeWidth
// and FSearchResultsShown, so callers must set these before the call.
void TzuvYORVForm::ArrangeSearchPanel(int32_t Width, int32_t Height) {
    if (!SearchHolder) {
        ToC->SetBounds(0, 0, Width, Height);
        return;
    }
    int32_t TreeWidth = FTreeWidth;
    // The tree leaves at least 100 for the search side: at Width 500 it gets no more than 396. The
    // minimum of 40 is applied last and wins in a narrow panel. FTreeWidth itself is left alone,
    // so the chosen width returns when there is room again.
    if (TreeWidth > Width - kSplitterWidth - 100) TreeWidth = Width - kSplitterWidth - 100;
    if (TreeWidth < 40) TreeWidth = 40;
    ToC->SetBounds(0, 0, TreeWidth, Height);
    SearchSplitter->SetBounds(TreeWidth, 0, kSplitterWidth, Height);
    const int32_t Left = TreeWidth + kSplitterWidth;
    const int32_t Right = Width - Left > 0 ? Width - Left : 0;
    SearchHolder->SetBounds(Left, 0, Right, Height);
    // What is left of the search side after the labels and a margin of 8: a side of 300 gives 300
    // - 162 - 8 = 130. Below 60 the fields stop shrinking and are cut off by the panel instead.
    const int32_t FieldWidth = Right - kFieldLeft - 8;
    for (platform::TEdit* Field : {wantAll, wantAny, wantPhrase, wantNone})
        Field->SetBounds(kFieldLeft, Field->Top(), FieldWidth > 60 ? FieldWidth : 60, 21);
    // Shown: the search panel ends just below "Search", the results fill
    // the rest; collapsed: the search panel takes the whole height.
    const int32_t PanelHeight = FSearchResultsShown ? DoSearch->Top() + DoSearch->Height() : Height;
    SearchPanel->SetBounds(0, 0, Right, PanelHeight);
    SearchResults->SetVisible(FSearchResultsShown);
    // Collapsed, the panel takes the full height and Rest is 0. Shown, Rest can go below 0 in a
    // low window and is then taken as 0.
    const int32_t Rest = Height - PanelHeight;
    SearchResults->SetBounds(0, PanelHeight, Right, Rest > 0 ? Rest : 0);
    FitResultColumns();
}

// Shares the grid's inner width evenly when the columns don't fit at full width. Three columns
// want 3 * 354 = 1062; with a Room of 600 each gets 200, and none gets less than 20.
void TzuvYORVForm::FitResultColumns() {
    platform::TDBGridColumns& Columns = SearchResults->Columns();
    const int32_t Count = Columns.Count();
    if (Count == 0) return;
    const int32_t Room = SearchResults->ClientWidth() - Count * SearchResults->GridLineWidth();
    const int32_t Width = Count * kColumnWidth > Room ? std::max(20, Room / Count) : kColumnWidth;
    // Only widths that differ are set, so the repeated calls from resizing and arranging change
    // nothing once the columns fit.
    for (int32_t i = 0; i < Count; ++i)
        if (Columns.Items(i)->Width() != Width) Columns.Items(i)->SetWidth(Width);
}

void TzuvYORVForm::CollapseSearchResults() {
    // The flag is cleared before arranging, because ArrangeSearchPanel hides the grid and
    // stretches the panel according to it.
    FSearchResultsShown = false;
    SearchResults->GridStyle().Highlighting().Active().SetColour(kInactiveRow);
    ArrangeSearchPanel(NavPanel->Width(), NavPanel->Height());
}

// Runs a search from the four fields. The old merge is withdrawn first, so a search that stops
// early or fails leaves no "Merge" button for results that are gone.
void TzuvYORVForm::DoSearchClick(platform::TObject* /*Sender*/) {
    MergeDocs->SetVisible(false);
    SearchMerger->Close();
    SearchMerger->SetSQLText("");
    if (wantAll->CanFocus()) wantAll->SetFocus();
    // Trimming changes the fields, which closes the results as typing does.
    for (platform::TEdit* Field : {wantAll, wantAny, wantNone}) {
        const std::u16string Trimmed = Wide(platform::Trim(Narrow(Field->Text())));
        if (Trimmed != Field->Text()) Field->SetText(Trimmed);
    }
    const std::string All = Narrow(wantAll->Text());
    const std::string Any = Narrow(wantAny->Text());
    const std::string Phrase = Narrow(wantPhrase->Text());
    const std::string None = Narrow(wantNone->Text());
    // Without any search text nothing is run; the book filter alone would list pages without any
    // word test.
    if (All.empty() && Any.empty() && Phrase.empty() && None.empty()) return;
    WordSearch->Close();
    WordSearch->SetSQLText("");
    const std::string Condition = SearchCondition(FBookFilter, All, Any, Phrase, None);
    WordSearch->SetSQLText(WordSearchSQL(Data.wsSQL->GetText(), Condition));
    WordSearch->Open();
    SearchResults->GridStyle().Highlighting().Active().SetColour(kInactiveRow);
    // Set only after Open has succeeded. If the results were collapsed, a scroll event from Open
    // finds the flag false and shows no page; the user picks one. On a repeated search with
    // unchanged fields the flag is still true, and the event shows the current row's page.
    FSearchResultsShown = true;
    ArrangeSearchPanel(NavPanel->Width(), NavPanel->Height());
    // The rows may have brought the vertical scroll bar.
    FitResultColumns();
    // A single row has nothing to merge with. The merge gets the same Condition as the search, so
    // it covers the pages found, but it isn't run until "Merge" is clicked.
    if (ResultRows(*WordSearch) > 1) {
        SearchMerger->SetSQLText(MergeSQL(Condition));
        MergeDocs->SetVisible(true);
    }
}

// Replaces the page view's contents with the found pages, one after another. The work is done by
// SearchMerger, whose SQL DoSearchClick has prepared.
void TzuvYORVForm::MergeDocsClick(platform::TObject* /*Sender*/) {
    // A limit of 0 or less means no limit. The test comes before the merge query is opened, so a
    // refused merge leaves the shown page as it was.
    const int32_t Limit = MergeLimit(FEditLevel);
    if (Limit > 0 && ResultRows(*WordSearch) > Limit) {
        platform::MessageBox(this, Wide(kTooManyToMerge), platform::Application().Title,
                             platform::MB_OK | platform::MB_ICONINFORMATION);
        return;
    }
    SearchMerger->Close();
    SearchMerger->Open();
    std::string Merged;
    // TextOf returns a copy, so the query can be closed before the text is used. No row or a NULL
    // leaves Merged empty, and the page view ends up empty too.
    if (!SearchMerger->IsEmpty()) Merged = TextOf(*SearchMerger, "_Merged");
    SearchMerger->Close();
    // The view is cleared only after the merge query has been opened, because the scroll event of
    // that query may load a result's page into it.
    ViewPage->ClearEx(false, false, false);
    ViewPage->ReformatAll(true, true);
    // The page reader takes no control byte: each document goes in on its
    // own, after a page break (the form feed LIST put between them).
    size_t From = 0;
    // For "A\fB" the first pass inserts "A" and sets From to 2; the second finds no form feed,
    // inserts "B" and ends. An empty text makes one pass with an empty document. A form feed at
    // the very end leaves From equal to the length, which substr accepts, and gives an empty last
    // document.
    for (bool First = true;; First = false) {
        const size_t FormFeed = Merged.find('\f', From);
        const std::string Document = Merged.substr(
            From, FormFeed == std::string::npos ? std::string::npos : FormFeed - From);
        // Each pass moves the caret to the end first, so that the page break and the document are
        // appended whatever the previous insertion did to the caret.
        ViewPage->SetCPPosition(kTextEnd);
        if (!First) ViewPage->InputString("\f");
        ViewPage->InsertText(Document, "AUTO", false);
        if (FormFeed == std::string::npos) break;
        From = FormFeed + 1;
    }
    // Back to the start with nothing selected, so the merged text is shown from its beginning.
    ViewPage->SetSelPosLen(0, 0, false);
    ShowNavigatorClick(ShowNavigator);
}

void TzuvYORVForm::wantAllChange(platform::TObject* /*Sender*/) {
    // "Merge" goes with the results it would merge: left visible, it would
    // merge the closed results without their row count's limit.
    MergeDocs->SetVisible(false);
    WordSearch->Close();
    CollapseSearchResults();
}

// Shows the page of the current result row. The sender isn't looked at, because both queries call
// this. It does nothing while the results are hidden, closed or empty, which covers events raised
// while a search is being opened or closed.
void TzuvYORVForm::WordSearchAfterScroll(platform::TDataSet* /*DataSet*/) {
    if (!FSearchResultsShown || !WordSearch->Active() || WordSearch->IsEmpty()) return;
    ShowContext(TextOf(*WordSearch, "_Book"), TextOf(*WordSearch, "_Chapter"),
                TextOf(*WordSearch, "_Page"));
}

void TzuvYORVForm::SearchResultsCellClick() {
    // The one row of a search, or a row whose page a tree click or a link
    // has since replaced, is current already: a click on it scrolls nothing.
    if (!FSearchResultsShown || !WordSearch->Active() || WordSearch->IsEmpty()) return;
    // The last row of Wanted is taken as the page now in view. Only if all three codes equal those
    // of the clicked row is the click ignored; if Wanted is closed or empty, the page is shown
    // without comparing.
    dbengine::TBVXQuery& Wanted = *Data.Wanted;
    if (Wanted.Active() && !Wanted.IsEmpty()) {
        Wanted.Last();
        bool Shown = true;
        for (const char* Code : {"_Book", "_Chapter", "_Page"})
            Shown = Shown && TextOf(Wanted, Code) == TextOf(*WordSearch, Code);
        if (Shown) return;
    }
    WordSearchAfterScroll(WordSearch);
}

void TzuvYORVForm::SearchResultsEnter(platform::TObject* /*Sender*/) {
    // Marks the current row as active once the grid has the focus. Invalidate then has the grid
    // drawn again in the new colour.
    SearchResults->GridStyle().Highlighting().Active().SetColour(kActiveRow);
    SearchResults->Invalidate();
}

}  // namespace help
