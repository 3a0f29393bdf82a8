// The help window's word search as a person uses it: words typed into the
// navigator's search fields, "Search" clicked, the results listed in the
// striped grid, a row chosen, and "Merge" clicked; the conditions the
// fields build, byte for byte, and fields holding SQL's own characters.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "controls/stripedgrid.h"
#include "help/helpdatabase.h"
#include "help/statements.h"
#include "help/tests/dialog_shots.h"
#include "help/tests/viewer_world.h"
#include "help/viewerform.h"
#include "platform/graphics/imagefile.h"
#include "platform/system/strings.h"
#include "platform/system/sysutils.h"
#include "platform/ui/qt/uidriver.h"
#include "richtext/ui/tests/dialog_answers.h"
#include "richtext/ui/tests/grab_golden.h"
#include "tests/support/help_manual.h"

namespace viewersearch_test {
namespace {

using help::viewer_world::Narrow;
using help::viewer_world::PageText;
using platform::TUiDriver;

constexpr int32_t kKeyUp = 0x01000013;
constexpr int32_t kKeyDown = 0x01000015;

class WordSearch : public help::viewer_world::ViewerWorld {
  protected:
    // Replaces what Field holds by Text, typed after a click into it.
    void TypeInto(platform::TEdit* Field, const std::string& Text) {
        Field->SetText(u"");
        TUiDriver::ClickCenter(*Field);
        Settle();
        if (!Text.empty()) TUiDriver::Type(Text);
        Settle();
    }
    // The four fields filled as given (all, any, phrase, none), then
    // "Search" clicked.
    void Search(const std::string& All, const std::string& Any = "", const std::string& Phrase = "",
                const std::string& None = "") {
        ShowNavigator();
        TypeInto(Viewer->wantAll, All);
        TypeInto(Viewer->wantAny, Any);
        TypeInto(Viewer->wantPhrase, Phrase);
        TypeInto(Viewer->wantNone, None);
        TUiDriver::ClickCenter(*Viewer->DoSearch);
        Settle();
    }
    // The result rows as "Book/Chapter/Page" lines, in the grid's order.
    std::vector<std::string> Results() {
        return help::viewer_world::SearchResultRows(*Viewer->WordSearch);
    }
    // The statement of Condition as the query holds it (in lines).
    std::string StatementOf(const std::string& Condition) {
        platform::TStringList Lines;
        Lines.SetText(help::WordSearchSQL(Viewer->Data.wsSQL->GetText(), Condition));
        return Lines.Text();
    }
    int32_t CountOf(const std::string& SQL) {
        Viewer->Data.RunGeneralQuery(SQL);
        const int32_t N = Viewer->Data.gpQry->FieldByName("N")->AsInteger();
        Viewer->Data.gpQry->Close();
        return N;
    }
    // A book "BIG" with a chapter and Pages pages, each with a developer
    // text "Merged page <n>".
    void AddBigBook(int32_t Pages) {
        Execute(help::testing::InsertEntrySQL({100, "BIG", "", "", 0, "Big book", "9", false}));
        Execute(
            help::testing::InsertEntrySQL({101, "BIG", "c", "", 100, "Big chapter", "1", false}));
        for (int32_t i = 0; i < Pages; ++i) {
            const int32_t ID = 102 + i;
            const std::string Code = "p" + std::to_string(ID);
            Execute(help::testing::InsertEntrySQL(
                {ID, "BIG", "c", Code.c_str(), 101, Code.c_str(), "1", false}));
            Execute(help::testing::InsertDocumentSQL(
                ID, "!", PageText("Merged page " + std::to_string(ID))));
        }
    }
};

// The conditions the fields build under the book filter, with the filter
// ANDed to the group of word tests.
TEST_F(WordSearch, ConditionTextsOfTheFields) {
    struct TCase {
        const char* Books;
        const char* All;
        const char* Any;
        const char* Phrase;
        const char* None;
        const char* Condition;
    };
    const TCase kCases[] = {
        {"", "", "a b", "", "",
         "( (NOT _Developer)) AND (D._Document CONTAINS 'a' OR D._Document CONTAINS 'b')"},
        {"", "", "", "the page", "", "( (NOT _Developer)) AND D._Document LIKE '%the page%'"},
        {"", "red car", "", "", "", "( (NOT _Developer)) AND ( D._Document CONTAINS 'red car' )"},
        {"", "red", "a", "", "",
         "( (NOT _Developer)) AND ( D._Document CONTAINS 'red'  OR D._Document CONTAINS 'a')"},
        {"", "", "", "", "old", "( (NOT _Developer)) AND D._Document DOES NOT CONTAIN 'old'"},
        {"APP", "x", "y z", " p ", "n",
         "( (NOT _Developer) OR _Book = 'APP') AND ( D._Document CONTAINS 'x'  OR D._Document "
         "CONTAINS 'y' OR D._Document CONTAINS 'z') AND D._Document DOES NOT CONTAIN 'n' AND "
         "D._Document LIKE '% p %'"},
        {"APP,CO", "", "a", "", "",
         "( (NOT _Developer) OR _Book = 'APP' OR _Book = 'CO') AND (D._Document CONTAINS 'a')"},
        // Blanks round the all-words, any-words and none-words texts are
        // trimmed; runs of blanks between any-words give no empty word.
        {"", "  red ", "  a   b ", "", " old ",
         "( (NOT _Developer)) AND ( D._Document CONTAINS 'red'  OR D._Document CONTAINS 'a' OR "
         "D._Document CONTAINS 'b') AND D._Document DOES NOT CONTAIN 'old'"},
        // Inner quotes doubled.
        {"", "it's", "o'k", "'", "x'y",
         "( (NOT _Developer)) AND ( D._Document CONTAINS 'it''s'  OR D._Document CONTAINS "
         "'o''k') AND D._Document DOES NOT CONTAIN 'x''y' AND D._Document LIKE '%''%'"},
    };
    for (const TCase& C : kCases) {
        SCOPED_TRACE(C.Condition);
        AtLevel(1, C.Books);
        Search(C.All, C.Any, C.Phrase, C.None);
        EXPECT_EQ(Viewer->WordSearch->SQL().Text(), StatementOf(C.Condition));
        EXPECT_TRUE(Viewer->WordSearch->Active());
        EXPECT_TRUE(Viewer->SearchResultsShown());
    }
    // The same conditions built without the window; every field empty
    // builds none, and nothing runs.
    for (const TCase& C : kCases)
        EXPECT_EQ(help::TzuvYORVForm::SearchCondition(help::BookFilter(C.Books),
                                                      platform::Trim(C.All), platform::Trim(C.Any),
                                                      C.Phrase, platform::Trim(C.None)),
                  C.Condition);
    EXPECT_EQ(help::TzuvYORVForm::SearchCondition("", "x", "", "", ""),
              "( D._Document CONTAINS 'x' )");
    Search("", "  ", "", " ");
    EXPECT_FALSE(Viewer->WordSearch->Active());
    EXPECT_FALSE(Viewer->SearchResultsShown());
}

// The any-words alone find only pages holding one of them: the book filter
// no longer lets every page it passes through.
TEST_F(WordSearch, AnyWordsFindOnlyPagesHoldingThem) {
    Execute(help::testing::InsertDocumentSQL(5, "!", PageText("Other window notes")));
    Execute(help::testing::InsertDocumentSQL(6, "!", PageText("Company book notes")));
    Search("", "button zebra");
    EXPECT_EQ(Results(), std::vector<std::string>{"Company notes/Company main/Company OK"});
    // One row: "Merge" stays hidden.
    EXPECT_FALSE(Viewer->MergeDocs->Visible());
}

// A click on the one row of a search shows its page, though the row does
// not move; so does a click on the current row after another page was
// chosen in the tree, while a click on the row of the page shown changes
// nothing (no second history entry).
TEST_F(WordSearch, AClickOnTheCurrentRowShowsItsPage) {
    Execute(help::testing::InsertDocumentSQL(6, "!", PageText("Company book notes")));
    Search("", "zebra bob");
    ASSERT_EQ(Results(), std::vector<std::string>{"Company notes/Company main/Company OK"});
    EXPECT_EQ(PageShown(), "");
    controls::TzuvDBGrid& Grid = *Viewer->SearchResults;
    const platform::TRect First = Grid.CellRect(0, 1);
    const auto ClickFirstRow = [&] {
        TUiDriver::Click(Grid, (First.Left + First.Right) / 2, (First.Top + First.Bottom) / 2);
        Settle();
    };
    ClickFirstRow();
    EXPECT_EQ(Narrow(Viewer->TitlePath()), "Company notes \xBB Company main \xBB Company OK");
    EXPECT_EQ(PageShown(), "Bob on the company button");
    const int32_t Recorded = Viewer->History()->Count();
    ClickFirstRow();
    EXPECT_EQ(Viewer->History()->Count(), Recorded);

    platform::TElTreeItem* Book = Viewer->ItemOfEntry(6);
    ASSERT_NE(Book, nullptr);
    ClickItem(Book);
    EXPECT_EQ(PageShown(), "Company book notes");
    ClickFirstRow();
    EXPECT_EQ(PageShown(), "Bob on the company button");
}

// A page whose text matches in two layers is listed once for each; more
// than one row offers "Merge"; a row chosen in the grid shows its page.
TEST_F(WordSearch, RowsOfLayersAndChosenRowShown) {
    Execute(help::testing::InsertDocumentSQL(4, "&", PageText("Company text of the name field")));
    AtLevel(1, "APP");
    Search("field");
    EXPECT_EQ(Results(), (std::vector<std::string>{"Application/Main window/Name field",
                                                   "Application/Main window/Name field"}));
    EXPECT_TRUE(Viewer->MergeDocs->Visible());

    Search("text");
    ASSERT_EQ(Results(), (std::vector<std::string>{
                             "Application/Main window/Name field",
                             "Application/Main window/Name field",
                             "Application/Main window/OK button",
                             "Application/Main window/OK button",
                         }));
    // A click on the first row enters the grid; two key presses down show
    // the OK button's page (the developer layer is down).
    controls::TzuvDBGrid& Grid = *Viewer->SearchResults;
    const platform::TRect First = Grid.CellRect(0, 1);
    TUiDriver::Click(Grid, (First.Left + First.Right) / 2, (First.Top + First.Bottom) / 2);
    Settle();
    TUiDriver::KeyClick(kKeyDown, 0, u"");
    Settle();
    TUiDriver::KeyClick(kKeyDown, 0, u"");
    Settle();
    EXPECT_EQ(Narrow(Viewer->TitlePath()), "Application \xBB Main window \xBB OK button");
    EXPECT_EQ(PageShown(), "Developer text of the OK button");
    // Entering the grid makes its active row yellow.
    EXPECT_EQ(Grid.GridStyle().Highlighting().Active().Colour(), platform::TColor(0x00FFFF));
    // The key up goes back to a row of the name field.
    TUiDriver::KeyClick(kKeyUp, 0, u"");
    Settle();
    EXPECT_EQ(Narrow(Viewer->TitlePath()), "Application \xBB Main window \xBB Name field");
    EXPECT_EQ(PageShown(), "Developer text of the name field");
}

// Typing into any field closes the results; so does closing the window,
// and a new set-up starts collapsed.
TEST_F(WordSearch, TypingClosesTheResults) {
    for (platform::TEdit* Field :
         {Viewer->wantAll, Viewer->wantAny, Viewer->wantPhrase, Viewer->wantNone}) {
        SCOPED_TRACE(Field->Name());
        Search("", "company");
        ASSERT_TRUE(Viewer->SearchResultsShown());
        ASSERT_TRUE(Viewer->SearchResults->Visible());
        TUiDriver::ClickCenter(*Field);
        Settle();
        TUiDriver::Type("q");
        Settle();
        EXPECT_FALSE(Viewer->WordSearch->Active());
        EXPECT_FALSE(Viewer->SearchResultsShown());
        EXPECT_FALSE(Viewer->SearchResults->Visible());
        EXPECT_EQ(Viewer->SearchPanel->Height(), Viewer->NavPanel->Height());
    }
    Search("", "company");
    ASSERT_TRUE(Viewer->SearchResultsShown());
    EXPECT_EQ(Viewer->SearchPanel->Height(), Viewer->DoSearch->Top() + Viewer->DoSearch->Height());
    Viewer->Close();
    Settle();
    EXPECT_FALSE(Viewer->SearchResultsShown());
    EXPECT_EQ(Viewer->SearchResults->GridStyle().Highlighting().Active().Colour(),
              platform::TColor(0x808080));
}

// "Show Navigator" puts the focus into the first search field.
TEST_F(WordSearch, ShowNavigatorFocusesTheFirstField) {
    ShowNavigator();
    EXPECT_TRUE(Viewer->wantAll->Focused());
    EXPECT_FALSE(Viewer->SearchResults->Visible());
}

// 101 results: merged at edit level 1 (the page view holding every found
// text, one page after another, the navigator hidden); refused with the
// message at level 2.
TEST_F(WordSearch, MergeAtLevelOneAndRefusalAtLevelTwo) {
    AddBigBook(101);
    Search("merged");
    ASSERT_EQ(Results().size(), 101u);
    ASSERT_TRUE(Viewer->MergeDocs->Visible());
    TUiDriver::ClickCenter(*Viewer->MergeDocs);
    Settle();
    EXPECT_FALSE(Viewer->NavPanel->Visible());
    const std::string Page = PageShown();
    for (int32_t ID = 102; ID <= 202; ++ID)
        EXPECT_NE(Page.find("Merged page " + std::to_string(ID)), std::string::npos) << ID;

    AtLevel(2);
    Viewer->ShowNavigator->Click();
    Settle();
    ASSERT_TRUE(Viewer->NavPanel->Visible());
    const std::string Before = PageShown();
    Search("merged");
    ASSERT_EQ(Results().size(), 101u);
    richtext::testing::TDialogAnswers Answers;
    TUiDriver::ClickCenter(*Viewer->MergeDocs);
    ASSERT_TRUE(TUiDriver::WaitFor([&] { return !Answers.Boxes.empty(); }));
    Settle();
    EXPECT_EQ(Narrow(Answers.Boxes[0].Text),
              "There are two many entries to merge. Please refine your selection.");
    EXPECT_TRUE(Viewer->NavPanel->Visible());
    EXPECT_EQ(PageShown(), Before);
    // Typing closes the results and takes "Merge" with them: the closed
    // results cannot be merged past the limit.
    TUiDriver::ClickCenter(*Viewer->wantNone);
    Settle();
    TUiDriver::Type("x");
    Settle();
    EXPECT_FALSE(Viewer->MergeDocs->Visible());
}

// Quotes, "%", "_" and SQL text in the fields are searched for: the
// statement runs as one search and the manual is left as it was.
TEST_F(WordSearch, FieldsHoldingSqlRunOnlyTheSearch) {
    Execute(help::testing::InsertDocumentSQL(5, "!", PageText("It's 100% done_now")));
    const int32_t Entries = CountOf("SELECT COUNT(*) AS N FROM Contents");
    const int32_t Documents = CountOf("SELECT COUNT(*) AS N FROM Documents");
    struct TCase {
        const char* All;
        const char* Any;
        const char* Phrase;
        const char* None;
        size_t Rows;
    };
    const TCase kCases[] = {
        {"", "", "It''s", "", 0},
        {"", "", "It's 100%", "", 1},
        {"", "", "done_now", "", 1},
        {"", "", "%", "", 2},
        {"", "", "_", "", 2},
        {"x' OR 1=1 --", "", "", "", 0},
        {"", "'); DELETE FROM Contents; --", "", "", 0},
        {"", "", "'; DROP TABLE Documents; --", "", 0},
        {"", "", "", "' OR ''='", 2},
    };
    for (const TCase& C : kCases) {
        SCOPED_TRACE(std::string(C.All) + C.Any + C.Phrase + C.None);
        EXPECT_NO_THROW(Search(C.All, C.Any, C.Phrase, C.None));
        EXPECT_EQ(Results().size(), C.Rows);
    }
    EXPECT_EQ(CountOf("SELECT COUNT(*) AS N FROM Contents"), Entries);
    EXPECT_EQ(CountOf("SELECT COUNT(*) AS N FROM Documents"), Documents);
}

// The window with search results, as a person sees it.
TEST_F(WordSearch, ScreenshotWithResults) {
    Execute(help::testing::InsertDocumentSQL(4, "&", PageText("Company text of the name field")));
    AtLevel(1, "APP");
    Search("text");
    ASSERT_EQ(Results().size(), 4u);
    controls::TzuvDBGrid& Grid = *Viewer->SearchResults;
    const platform::TRect Third = Grid.CellRect(0, 3);
    TUiDriver::Click(Grid, (Third.Left + Third.Right) / 2, (Third.Top + Third.Bottom) / 2);
    Settle();
    EXPECT_EQ(Narrow(Viewer->TitlePath()), "Application \xBB Main window \xBB OK button");
    Viewer->SetBounds(0, 0, help::VIEWER_CLIENT_WIDTH, help::VIEWER_CLIENT_HEIGHT);
    Settle();
    help::dialog_shots::CompareFormWithGolden(*Viewer, "viewer_search.png");
}

// More results than the grid shows: the vertical scroll bar stands for
// them and its arrow moves to the next row (showing its page), and the
// three columns lie within the grid, side by side.
TEST_F(WordSearch, ManyResultsScrollAndEveryColumnShows) {
    AddBigBook(30);
    Search("merged");
    ASSERT_EQ(Results().size(), 30u);
    controls::TzuvDBGrid& Grid = *Viewer->SearchResults;
    EXPECT_TRUE(TUiDriver::ScrollBarShown(Grid, platform::TScrollBarKind::sbVertical));
    EXPECT_FALSE(TUiDriver::ScrollBarShown(Grid, platform::TScrollBarKind::sbHorizontal));
    EXPECT_LT(Grid.DataLink().BufferCount(), 30);
    int32_t Right = 0;
    for (int32_t Col = 0; Col < 3; ++Col) {
        SCOPED_TRACE(Col);
        const platform::TRect Cell = Grid.CellRect(Col, 1);
        EXPECT_GT(Cell.Right - Cell.Left, 20);
        EXPECT_GE(Cell.Left, Right);
        EXPECT_LE(Cell.Right, Grid.ClientWidth());
        Right = Cell.Right;
    }
    std::string Png;
    std::unique_ptr<platform::TBitmap> Shot =
        richtext::testing::GrabControl(*Viewer, *Viewer->NavPanel);
    ASSERT_TRUE(platform::ImageCodec()->Encode(*Shot, platform::TImageFileKind::ifPNG, Png));
    std::ofstream(richtext::testing::GrabTempPath("viewer_search_many.png"), std::ios::binary)
        .write(Png.data(), std::streamsize(Png.size()));
    const std::vector<std::string> Rows = Results();
    TUiDriver::ClickScrollArrow(Grid, platform::TScrollBarKind::sbVertical, true);
    Settle();
    const auto Current = [&] {
        platform::TDataSet& R = *Viewer->WordSearch;
        return R.FieldByName("Book")->AsString() + "/" + R.FieldByName("Chapter")->AsString() +
               "/" + R.FieldByName("Page")->AsString();
    };
    EXPECT_EQ(Current(), Rows[1]);
    // The row's page is shown.
    EXPECT_EQ(Narrow(Viewer->TitlePath()),
              "Big book \xBB Big chapter \xBB " + Rows[1].substr(Rows[1].rfind('/') + 1));
}

}  // namespace
}  // namespace viewersearch_test
