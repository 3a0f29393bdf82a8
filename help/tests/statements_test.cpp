// Every statement of the help windows: its text byte for byte, and what it
// gives on the fixture manual.
#include "help/statements.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "help/contentstree.h"
#include "help/helpdatabase.h"
#include "help/tests/manual_world.h"
#include "platform/data/params.h"

namespace help {
namespace statements_test {
namespace {

using manual_world::ManualWorld;
using manual_world::TRows;

// The filter of a viewer that shows the developer entries of book APP.
const std::string kFilter = " WHERE (NOT _Developer) OR _Book = 'APP'";

// Needs no database: the builders return plain strings. Texts made through LinesText end each line
// with CR LF, the last one too, while the one-piece statements have no line end after them. A
// changed space or line break fails here even if the database would accept it.
TEST(StatementTexts, ByteForByte) {
    // Name labels the case in a failure, Text is what the builder returned and Expected the
    // literal it has to equal.
    struct Case {
        const char* Name;
        std::string Text;
        const char* Expected;
    };
    // The filter argument starts with " WHERE". Statements with conditions of their own drop that
    // word and put the rest in brackets after AND, which leaves the double space in "( (NOT"; with
    // an empty filter the jump dialog's books query has no such line. Numbers are pasted with
    // their sign, so a bound of -2 gives "_ID--2", that is _ID + 2. Quotes in values are doubled,
    // as in 'Bob''s page', and each $$$ of the search template is replaced, not just the first.
    const Case kCases[] = {
        {"context query", LinesText(ContextQueryLines()),
         "SELECT * from Contents\r\nWHERE\r\n_Book = :_Book\r\n AND\r\n(\r\n"
         "(_Chapter = '' AND _Page = '')\r\nOR\r\n(_Chapter = :_Chapter AND _Page = '')\r\nOR\r\n"
         "(_Chapter = :_Chapter AND _Page = :_Page)\r\n)\r\n"},
        {"document query", LinesText(DocumentQueryLines()),
         "SELECT * FROM Documents\r\nWHERE\r\n _fkContents = :DocID\r\n AND\r\n (\r\n"
         "  _fkUser = :UserID\r\n  OR\r\n  _fkUser = '!'\r\n  OR\r\n  _fkUser = '&'\r\n )\r\n"},
        {"full tree range", FullTreeRangeSQL(kFilter),
         "SELECT MIN(_ID), MAX(_ID) FROM Contents WHERE (NOT _Developer) OR _Book = 'APP'"},
        {"full tree rows", FullTreeRowsSQL(3, " WHERE (NOT _Developer)"),
         "SELECT _ID, (_ID-3) AS tmpID,\r\n(_Link-3) AS tmpLINK,\r\n_Title,\r\n_Sort,\r\n"
         "_Developer,\r\nIF(_Book <> '' AND _Chapter = '' AND _Page = '', 0,IF(_Chapter<>'' AND "
         "_Page = '',2,4)) AS ImgIdx\r\nFROM Contents WHERE (NOT _Developer)"},
        {"full tree rows, negative bound", FullTreeRowsSQL(-2, ""),
         "SELECT _ID, (_ID--2) AS tmpID,\r\n(_Link--2) AS tmpLINK,\r\n_Title,\r\n_Sort,\r\n"
         "_Developer,\r\nIF(_Book <> '' AND _Chapter = '' AND _Page = '', 0,IF(_Chapter<>'' AND "
         "_Page = '',2,4)) AS ImgIdx\r\nFROM Contents"},
        {"children", ChildrenSQL(12), "SELECT * FROM Contents WHERE _Link = 12"},
        {"siblings", SiblingsSQL(2, 3),
         "SELECT _ID, _Title, _Sort, _Developer FROM Contents WHERE _Link = 2 AND _ID <> 3"},
        {"other books, no books shown", OtherBooksSQL(1, " WHERE (NOT _Developer)"),
         "SELECT _ID, _Title, _Sort, _Developer FROM Contents WHERE _Link = 0 AND _ID <> 1\r\n"
         "  AND ( (NOT _Developer))"},
        {"other books, two shown", OtherBooksSQL(0, BookFilter("a,b")),
         "SELECT _ID, _Title, _Sort, _Developer FROM Contents WHERE _Link = 0 AND _ID <> 0\r\n"
         "  AND ( (NOT _Developer) OR _Book = 'a' OR _Book = 'b')"},
        {"delete an entry", DeleteEntrySQL(7), "DELETE FROM Contents WHERE _ID = 7"},
        {"delete its documents", DeleteEntryDocumentsSQL(7),
         "DELETE FROM Documents WHERE _fkContents  = 7"},
        {"change a title", ChangeTitleSQL("Bob's page", 4),
         "UPDATE Contents SET _Title = 'Bob''s page' WHERE _ID = 4"},
        {"amend a code", AmendCodeSQL("Chapter", "frmMain", "frm'New"),
         "UPDATE Contents SET _Chapter = 'frm''New' WHERE _Chapter = 'frmMain'"},
        {"word search template", LinesText(WordSearchTemplateLines()),
         "SELECT\r\nCAST(\r\n(SELECT _Title FROM Contents X WHERE X._Book = Y._Book AND "
         "X._Chapter = '' AND X._Page = '')\r\nAS VARCHAR(50)) AS Book,\r\nCAST(\r\nIF(\r\n"
         "_Chapter<>'' OR _Page<>''\r\nTHEN\r\n(SELECT _Title FROM Contents Z WHERE Z._Book = "
         "Y._Book AND Z._Chapter = Y._Chapter AND Z._Page = '')\r\nELSE ''\r\n) AS VARCHAR(50)) "
         "AS Chapter,\r\nCAST(\r\nIF(_Page<>'' THEN _Title ELSE '')\r\nAS VARCHAR(50)) AS "
         "Page,\r\n_Book,\r\n_Chapter,\r\n_Page\r\nFROM\r\nContents Y\r\nJOIN Documents D ON _ID "
         "= _fkContents\r\nWHERE\r\n$$$\r\nORDER BY Page, Book, Chapter\r\n"},
        {"word search", WordSearchSQL("a\r\n$$$\r\nb $$$", "_Document CONTAINS 'x'"),
         "a\r\n_Document CONTAINS 'x'\r\nb _Document CONTAINS 'x'"},
        {"merge", MergeSQL("_Document CONTAINS 'ok'"),
         "SELECT LIST(_Document,#12) AS _Merged FROM Contents JOIN Documents D ON _ID = "
         "_fkContents WHERE _Document CONTAINS 'ok'"},
        {"layers present", LayersPresentSQL(), "SELECT DISTINCT _fkUser FROM Documents"},
        {"personal contributors", PersonalContributorsSQL(4294967295u),
         "SELECT LIST(_fkUser ,#13) AS PC FROM (SELECT DISTINCT _fkUser FROM Documents WHERE NOT "
         "_fkUser IN ('!','&')) XX4294967295"},
        {"remove contributors", RemoveContributorsSQL({"bob", "o'hara"}),
         "DELETE FROM Documents WHERE _fkUser IN ('bob','o''hara')"},
        {"jump dialog, books", LinesText(JumpBooksLines(kFilter)),
         "SELECT\r\n/*\r\nLIST(_Book ,#13) AS Books,\r\nLIST( _Title,#13) AS Titles\r\n*/\r\n"
         "_Book, _Title\r\nFROM Contents\r\nWHERE\r\n_Chapter = ''\r\n AND\r\n_Page = ''\r\n"
         " AND ( (NOT _Developer) OR _Book = 'APP')\r\n"},
        {"jump dialog, books without a filter", LinesText(JumpBooksLines("")),
         "SELECT\r\n/*\r\nLIST(_Book ,#13) AS Books,\r\nLIST( _Title,#13) AS Titles\r\n*/\r\n"
         "_Book, _Title\r\nFROM Contents\r\nWHERE\r\n_Chapter = ''\r\n AND\r\n_Page = ''\r\n"},
        {"jump dialog, chapters", LinesText(JumpChaptersLines()),
         "SELECT\r\n/*\r\nLIST(_Chapter ,#13) AS Chapters,\r\nLIST( _Title,#13) AS Titles\r\n"
         "*/\r\n_Chapter, _Title\r\nFROM Contents\r\nWHERE\r\n_Book = :_Book\r\nAND\r\n"
         "_Chapter <> ''\r\n AND\r\n_Page = ''\r\n"},
        {"jump dialog, pages", LinesText(JumpPagesLines()),
         "SELECT\r\n/*\r\nLIST(_Page ,#13) AS Pages,\r\nLIST( _Title,#13) AS Titles\r\n*/\r\n"
         "_Page, _Title\r\nFROM Contents\r\nWHERE\r\n_Book = :_Book\r\nAND\r\n"
         "_Chapter = :_Chapter\r\nAND\r\n_Page <> ''\r\n"},
        {"organise dialog, books", LinesText(OrganiseBooksLines()),
         "SELECT\r\n_ID,\r\n_Book AS _Code,\r\n_Title,\r\nIF(_Developer,'Y','N') AS _Fixed,\r\n"
         "IFNULL(_Sort,0,_Sort) AS _Sequence\r\nFROM Contents\r\nWHERE\r\n_Chapter = ''\r\n"
         " AND\r\n_Page = ''\r\nAND\r\n_Link = :_Link\r\n"},
        {"organise dialog, chapters", LinesText(OrganiseChaptersLines()),
         "SELECT\r\n_ID,\r\n_Chapter AS _Code,\r\n_Title,\r\nIF(_Developer,'Y','N') AS "
         "_Fixed,\r\nIFNULL(_Sort,0,_Sort) AS _Sequence\r\nFROM Contents\r\nWHERE\r\n"
         "_Page = ''\r\nAND\r\n_Link = :_Link\r\n"},
        {"organise dialog, pages", LinesText(OrganisePagesLines()),
         "SELECT\r\n_ID,\r\n_Page AS _Code,\r\n_Title,\r\nIF(_Developer,'Y','N') AS _Fixed,\r\n"
         "IFNULL(_Sort,0,_Sort) AS _Sequence\r\nFROM Contents\r\nWHERE\r\n_Page <> ''\r\n"
         "AND\r\n_Link = :_Link\r\n"},
        {"organise dialog, updater", LinesText(UpdaterLines()),
         "UPDATE Contents\r\nSET _Link = :Link, _Sort = :Sort\r\nWHERE\r\n_ID = :ID\r\n"},
        {"organise dialog, up a level", LinesText(UpALevelLines()),
         "UPDATE Contents\r\nSET _Link = :Link, _Sort = (SELECT COUNT(*) FROM Contents WHERE "
         "_Link = :Link) + 1\r\nWHERE\r\n_ID = :ID\r\n"},
    };
    for (const Case& C : kCases) {
        // The cases share one EXPECT line, so the name is what tells them apart in a failure.
        SCOPED_TRACE(C.Name);
        EXPECT_EQ(C.Text, C.Expected);
    }
}

// Adds a way to run the dialogs' parameterised statements outside their dialogs, on the viewer's
// session and database. Statements without parameters go through the base fixture's helpers
// instead.
class Statements : public ManualWorld {
  protected:
    // A query of the viewer's on Lines with each parameter of Values set by
    // name (every occurrence).
    TRows Run(const TStatementLines& Lines,
              const std::vector<std::pair<std::string, platform::Variant>>& Values) {
        auto* Q = new dbengine::TBVXQuery(Form.get());
        Q->SetSessionName(VIEWER_SESSION_NAME);
        Q->SetDatabaseName(VIEWER_DATABASE_NAME);
        Q->SetSQLText(LinesText(Lines));
        // Comes after the text is set, since the values belong to the :names found in it. A name
        // may occur more than once, as :Link does when an entry moves up a level, and setting one
        // occurrence would leave the other without a value.
        for (const auto& [Name, Value] : Values) SetParamValues(*Q, Name, Value);
        Q->ExecSQL();
        TRows Rows;
        // An UPDATE opens no result set, so the query is not active and the caller gets an empty
        // list. The rows are copied out before the query is deleted.
        if (Q->Active()) Rows = manual_world::RowsOf(*Q);
        delete Q;
        return Rows;
    }
};

TEST_F(Statements, TheContextQueryGivesBookChapterAndPageOfTheGivenBookOnly) {
    // An empty Chapter or Page asks for the level above it. IDs are the expected entries, compared
    // in the order the query gives them.
    struct Case {
        const char* Book;
        const char* Chapter;
        const char* Page;
        TRows IDs;
    };
    // The query's three conditions pick the book's own row, the chapter's row and the page's row:
    // APP, frmMain, btnOK gives 1, 2 and 3. An unknown page still gives the two levels above it.
    // With an empty page the second and third conditions match the same row, yet entry 5 comes
    // once, because they are joined by OR in one WHERE. With chapter and page both empty the three
    // conditions all mean the book's row, so just 1 is left.
    const Case kCases[] = {
        {"APP", "frmMain", "btnOK", {"1", "2", "3"}},
        {"CO", "frmMain", "btnOK", {"6", "7", "8"}},  // frmMain occurs in APP too
        {"APP", "frmMain", "none", {"1", "2"}},
        {"APP", "frmOther", "", {"1", "5"}},
        {"APP", "", "", {"1"}},
        {"NONE", "frmMain", "btnOK", {}},
    };
    for (const Case& C : kCases) {
        SCOPED_TRACE(std::string(C.Book) + "/" + C.Chapter + "/" + C.Page);
        // The same query object is run again for each case, so rows left over from the case before
        // would show up here.
        Data->RunContextQuery(C.Book, C.Chapter, C.Page);
        TRows IDs;
        for (Data->Wanted->First(); !Data->Wanted->Eof(); Data->Wanted->Next())
            IDs.push_back(Data->Wanted->FieldByName("_ID")->AsString());
        EXPECT_EQ(IDs, C.IDs);
    }
}

TEST_F(Statements, TheDocumentQueryGivesThreeLayersAndNeverAnotherUsers) {
    // Rows read as entry, user and text. The user "!" marks the developer's text, "&" the
    // company's, and a personal text carries its author's id.
    Data->RunDocumentQuery(3, "alice");
    EXPECT_EQ(manual_world::RowsOf(*Data->DocQry),
              (TRows{"3|!|developer text of the OK button", "3|&|company text of the OK button",
                     "3|alice|personal text of alice"}));
    // The user id was assigned once, when the query was first prepared.
    Data->RunDocumentQuery(8, "bob");
    // Entry 8 does hold a text of bob's, but the query still asks for alice, so nothing comes
    // back. The entry number, in contrast, is set anew on each call, as the next check on entry 4
    // shows.
    EXPECT_EQ(manual_world::RowsOf(*Data->DocQry), TRows{});
    Data->RunDocumentQuery(4, "bob");
    EXPECT_EQ(manual_world::RowsOf(*Data->DocQry), TRows{"4|!|developer text of the name field"});
}

TEST_F(Statements, TheBuiltStatementsGiveThePartsRows) {
    // With "APP" the filter lets that book's developer entries through; with an empty list, used
    // in several cases below, just the entries not marked as developer's remain.
    const std::string Filter = BookFilter("APP");
    struct Case {
        const char* Name;
        std::string SQL;
        TRows Rows;
    };
    // In "rows" the lowest shown id, 5, is taken off both columns: entry 7 under 6 becomes 2 under
    // 1, and 1 is the new number of entry 6. A parent that the filter hides leads nowhere: entry 5
    // under 1 gets -4, and entry 10 under 9 gets 4, a number no listed row has. The last column is
    // 0 for a book, 2 for a chapter and 4 for a page. The word search joins the documents, so an
    // entry comes once for each text that matches: "OK button" twice, for the developer's and the
    // company's.
    const Case kCases[] = {
        {"range", FullTreeRangeSQL(Filter), {"1|10"}},
        {"range without developer books", FullTreeRangeSQL(BookFilter("")), {"5|10"}},
        {"rows",
         FullTreeRowsSQL(5, BookFilter("")),
         {"5|0|-4|Other window|2|False|2", "6|1|-5|Company notes|2|False|0",
          "7|2|1|Company main|NULL|False|2", "8|3|2|Company OK|1|False|4",
          "10|5|4|Orphan chapter|1|False|2"}},
        {"children",
         ChildrenSQL(2) + " ORDER BY _ID",
         {"3|APP|frmMain|btnOK|2|OK button|2|True", "4|APP|frmMain|edName|2|Name field|1|True"}},
        {"siblings", SiblingsSQL(1, 2), {"5|Other window|2|False"}},
        {"other books", OtherBooksSQL(1, Filter), {"6|Company notes|2|False"}},
        {"other books, no book shown",
         OtherBooksSQL(0, BookFilter("")),
         {"6|Company notes|2|False"}},
        {"layers present", LayersPresentSQL() + " ORDER BY _fkUser", {"!", "&", "alice", "bob"}},
        {"personal contributors", PersonalContributorsSQL(123), {"alice\rbob"}},
        {"word search",
         WordSearchSQL(LinesText(WordSearchTemplateLines()), "_Document CONTAINS 'button'"),
         {"Company notes|Company main|Company OK|CO|frmMain|btnOK",
          "Application|Main window|OK button|APP|frmMain|btnOK",
          "Application|Main window|OK button|APP|frmMain|btnOK"}},
        {"merge", MergeSQL("_fkContents = 4"), {"developer text of the name field"}},
    };
    for (const Case& C : kCases) {
        SCOPED_TRACE(C.Name);
        // The order of the rows counts as well. That is why an ORDER BY is added to the children
        // and layers statements, which have none of their own.
        EXPECT_EQ(Query(C.SQL), C.Rows);
    }
}

TEST_F(Statements, TheDialogsQueriesWithTheirParameters) {
    // Application is a developer entry, so it is missing until its book is named in the filter, as
    // in the next check.
    EXPECT_EQ(Run(JumpBooksLines(BookFilter("")), {}), (TRows{"CO|Company notes"}));
    EXPECT_EQ(Run(JumpBooksLines(BookFilter("APP")), {}),
              (TRows{"APP|Application", "CO|Company notes"}));
    // The book's own row has an empty chapter and the pages have a page code, so both stay out of
    // the list of chapters.
    EXPECT_EQ(Run(JumpChaptersLines(), {{"_Book", "APP"}}),
              (TRows{"frmMain|Main window", "frmOther|Other window"}));
    EXPECT_EQ(Run(JumpPagesLines(), {{"_Book", "APP"}, {"_Chapter", "frmMain"}}),
              (TRows{"btnOK|OK button", "edName|Name field"}));
    // No filter is applied here, unlike in the jump dialog: "Hidden book" is listed too. A _Link
    // of 0 marks the top level.
    EXPECT_EQ(Run(OrganiseBooksLines(), {{"_Link", 0}}),
              (TRows{"1|APP|Application|Y|1", "6|CO|Company notes|N|2", "9|HID|Hidden book|Y|3"}));
    // The sort value of "Company main" is NULL in the table; IFNULL turns it into the 0 seen here.
    EXPECT_EQ(Run(OrganiseChaptersLines(), {{"_Link", 6}}), (TRows{"7|frmMain|Company main|N|0"}));
    EXPECT_EQ(Run(OrganisePagesLines(), {{"_Link", 2}}),
              (TRows{"3|btnOK|OK button|Y|2", "4|edName|Name field|Y|1"}));
    // UpALevel: both :Link occurrences take the one value; the entry becomes
    // the new parent's last child.
    Run(UpALevelLines(), {{"Link", 1}, {"ID", 8}});
    // Entry 1 already has the children 2 and 5, so the count is 2 and the moved entry gets 2 + 1 =
    // 3.
    EXPECT_EQ(ReadBack("SELECT _Link, _Sort FROM Contents WHERE _ID = 8"), (TRows{"1|3"}));
    // Puts the entry back under 6. This statement stores the sort value as given: 9 stays 9,
    // though the parent has no other children.
    Run(UpdaterLines(), {{"Link", 6}, {"Sort", 9}, {"ID", 8}});
    EXPECT_EQ(ReadBack("SELECT _Link, _Sort FROM Contents WHERE _ID = 8"), (TRows{"6|9"}));
}

// The changes go through the viewer's database component and are read back through another
// session, so a change that stayed inside the first session would not pass.
TEST_F(Statements, TheChangingStatementsAsASecondSessionSeesThem) {
    Data->yorDB->Execute(ChangeTitleSQL("Bob's page", 4));
    // Runs after the title change, so entry 4 has to show both the new code and the new title.
    Data->yorDB->Execute(AmendCodeSQL("Chapter", "frmMain", "frmFirst"));
    EXPECT_EQ(ReadBack("SELECT _ID, _Chapter, _Title FROM Contents WHERE _Chapter = 'frmFirst'"),
              (TRows{"2|frmFirst|Main window", "3|frmFirst|OK button", "4|frmFirst|Bob's page",
                     "7|frmFirst|Company main", "8|frmFirst|Company OK"}))
        << "amending a chapter code changes every row that carries it, in any book";
    Data->yorDB->Execute(RemoveContributorsSQL({"bob"}));
    // A plain SELECT that finds nothing gives no rows at all, whereas the COUNT checks below give
    // one row holding "0".
    EXPECT_EQ(ReadBack("SELECT _fkContents, _fkUser FROM Documents WHERE _fkUser = 'bob'"),
              TRows{});
    Data->yorDB->Execute(DeleteEntrySQL(3));
    // Entry and texts live in two tables and each statement names one of them, so removing an
    // entry takes both. Entry 3 is a good subject because it has texts in several layers.
    Data->yorDB->Execute(DeleteEntryDocumentsSQL(3));
    EXPECT_EQ(ReadBack("SELECT COUNT(*) FROM Contents WHERE _ID = 3"), TRows{"0"});
    EXPECT_EQ(ReadBack("SELECT COUNT(*) FROM Documents WHERE _fkContents = 3"), TRows{"0"});
}

}  // namespace
}  // namespace statements_test
}  // namespace help
