// The help window's entry management on a fixture manual under Qt's
// offscreen platform: the actions menu's commands run, and their title,
// password and printer dialogs and questions answered with real clicks and
// keys; what they wrote read back through a second session.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "dbengine/access/tablecomponent.h"
#include "help/organisetree.h"
#include "help/smalldialogs.h"
#include "help/tests/entries_world.h"
#include "help/tests/viewer_world.h"
#include "help/tidyup.h"
#include "platform/graphics/printers.h"
#include "platform/system/paths.h"
#include "platform/system/variant.h"
#include "richtext/ui/tests/dialog_run.h"
#include "richtext/ui/tests/grab_golden.h"

namespace viewerentries_test {
namespace {

using help::entries_world::Box;
using help::entries_world::Form;
using help::entries_world::Retype;
using help::entries_world::TPerson;
using help::entries_world::TStep;
using help::viewer_world::Narrow;
using help::viewer_world::TRows;
using platform::TUiDriver;

// The tests give this code to the viewer and type it back. Its letters are lower case, and the
// wrong-code test depends on that.
constexpr const char* kAccessCode = "s3cret";
constexpr int32_t kKeyEscape = 0x01000000;

// The fixture for the tests below. Run chooses a command and answers its dialogs from a prepared
// list of steps, Title and Password build such steps, and Count and ReadBack look at the tables
// through the second session, so they see what was really committed.
class Entries : public help::viewer_world::ViewerWorld {
  protected:
    // GoogleTest builds a new fixture for each test, so a test starts with this access code and
    // these bounds whatever the one before it did.
    Entries() {
        Viewer->SetCheck(kAccessCode);
        // Narrow enough that the "Actions" button lies on the desktop, where
        // the title dialog goes beside it.
        Viewer->SetBounds(0, 0, 700, 500);
        Settle();
    }
    // Data definition needs the tables to itself: the window's tables and
    // queries let go of them first.
    void Define(const std::string& SQL) {
        help::TViewerData& D = Viewer->Data;
        // The casts give the braced list one common element type. Without them the members'
        // different classes would leave the loop's type undeduced.
        for (platform::TDataSet* Set : {static_cast<platform::TDataSet*>(D.Contents),
                                        static_cast<platform::TDataSet*>(D.Documents),
                                        static_cast<platform::TDataSet*>(D.Wanted),
                                        static_cast<platform::TDataSet*>(D.DocQry),
                                        static_cast<platform::TDataSet*>(D.gpQry)})
            Set->Close();
        // A prepared query holds its tables.
        D.Wanted->UnPrepare();
        D.DocQry->UnPrepare();
        // The second session too.
        Other.reset();
        // Cleared together with the session. The next ReadBack or Count opens a second session
        // again, so a test may call Define between two checks.
        Reader = nullptr;
        // Runs last, when the window and the second session have let go of the tables. Nothing is
        // reopened here; the next Show or menu command has to do that.
        Execute(SQL);
    }

    // Chooses Item as the menu does while a person answers Steps; what
    // showed, in order.
    std::vector<std::string> Run(platform::TMenuItem* Item, std::vector<TStep> Steps) {
        // The person has to be in place before the click, because the dialogs are answered while
        // Click is still running.
        TPerson Person(std::move(Steps));
        Item->Click();
        Settle();
        // Fails when a step was never used, for example when an expected question did not appear.
        // It is EXPECT because ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(Person.AllDone()) << Narrow(Item->Caption());
        // In this list a form stands as its caption in square brackets and a message box as its
        // plain text, so one comparison checks both the order and the kind of what appeared.
        return Person.Seen;
    }
    // The title dialog: its OK button's caption and the text it held are
    // noted, Text typed, then OK (or Cancel).
    TStep Title(const std::string& Text, bool Ok = true) {
        // Text and Ok are captured by value: the step runs later, inside Run, when this function's
        // parameters are gone.
        return Form<help::TyorDocTitleForm>(
            "yorDocTitleForm", [this, Text, Ok](help::TyorDocTitleForm& F) {
                // Noted before Retype replaces the text. Altering the title of the OK button gives
                // "Alter:OK button", while a new entry gives "Insert:" because the field starts
                // empty.
                Notes.push_back(Narrow(F.AlterBtn->Caption()) + ":" + Narrow(F.zuvEdit1->Text()));
                // Its right edge at the "Actions" button's left, its top at
                // that button's top.
                const platform::TPoint At = Viewer->DoActions->ClientToScreen({0, 0});
                EXPECT_EQ(F.Left() + F.Width(), At.X);
                EXPECT_EQ(F.Top(), At.Y);
                Retype(*F.zuvEdit1, Text);
                // The text has been typed in both cases, so a cancelled step also shows that typed
                // text is dropped.
                TUiDriver::ClickCenter(Ok ? *F.AlterBtn : *F.CancelBtn);
            });
    }
    // Types without naming a field, so the keys go to whichever control has the focus. The step
    // therefore also needs the dialog to open ready for typing.
    static TStep Password(const std::string& Typed) {
        return Form<help::TPasswordDlg>("PasswordDlg", [Typed](help::TPasswordDlg& F) {
            TUiDriver::Type(Typed);
            TUiDriver::ClickCenter(*F.OKBtn);
        });
    }
    // Empties the tree before asking for the context, so that items left by an earlier step cannot
    // stand in for freshly loaded ones. An empty Chapter or Page means that the context stops at
    // the level above.
    void Show(const char* Book, const char* Chapter, const char* Page) {
        Viewer->ToC->Items().Clear();
        Viewer->ShowContext(Book, Chapter, Page);
        Settle();
    }
    // Layer 1 is the page itself, 2 the company version and 3 the personal version, as the delete
    // questions further down word it.
    void PressLayer(int32_t Layer) {
        TUiDriver::ClickCenter(*Viewer->LayerButton(Layer));
        Settle();
    }
    // The number comes back as text, so it is compared with strings such as "10". COUNT(*) gives
    // one row even for an empty table, so at(0) finds it. Table goes into the SQL as it stands and
    // must be a plain table name.
    std::string Count(const char* Table) {
        return ReadBack(std::string("SELECT COUNT(*) FROM ") + Table).at(0);
    }

    // Filled by the Title steps and never emptied by them. A test that runs several dialogs clears
    // it before each one it compares.
    std::vector<std::string> Notes;
};

using Strings = std::vector<std::string>;

// The newest entry's row with its new code written "*" (a 36-character
// code of hexadecimal digits in groups).
std::string WithoutCode(const std::string& Row) {
    // Only capital hexadecimal digits in groups of 8-4-4-4-12 match. A code in any other form
    // stays in the row and makes the comparison fail, so the replacement also checks the form of
    // new codes.
    return std::regex_replace(Row,
                              std::regex("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-"
                                         "[0-9A-F]{12}"),
                              "*");
}

TEST_F(Entries, NewBooksChaptersAndPagesGetTheirParentsCodesAndSortValues) {
    // One insert: where the window stands, what is chosen and answered, and the row that must
    // result. The cases run in order on the same tables, so rows added by earlier ones are still
    // there.
    struct Case {
        int32_t Level;
        const char* Book;
        const char* Chapter;
        const char* Page;
        int32_t Tag;               // 1 book, 2 chapter, 3 page
        const char16_t* Original;  // the answer to "Mark as original?"; nullptr: not asked
        const char* Title;
        const char* Row;  // _Book|_Chapter|_Page|_Link|_Sort|_Developer|_Title
    };
    // A new book has link 0 and sort value 0. A chapter or page links to its parent's id and takes
    // 2147483647, the largest 32-bit signed value, which puts it last. "Settings" under APP thus
    // links to entry 1, and "Help page" under frmMain to entry 2. The question about an original
    // appears at level 1 only, and _Developer is True just where the answer is Yes.
    const Case kCases[] = {
        {1, "APP", "frmMain", "btnOK", 1, u"Yes", "O'Brien's guide",
         "*|||0|0|True|O'Brien's guide"},
        {1, "APP", "frmMain", "btnOK", 2, u"No", "Settings", "APP|*||1|2147483647|False|Settings"},
        {1, "APP", "frmMain", "btnOK", 3, u"Yes", "Help page",
         "APP|frmMain|*|2|2147483647|True|Help page"},
        // A book context: the page goes under the book, without a chapter.
        {1, "CO", "", "", 3, u"No", "Loose page", "CO||*|6|2147483647|False|Loose page"},
        {2, "CO", "frmMain", "", 3, nullptr, "Company page",
         "CO|frmMain|*|7|2147483647|False|Company page"},
        {2, "CO", "", "", 2, nullptr, "Company chapter",
         "CO|*||6|2147483647|False|Company chapter"},
        {3, "CO", "", "", 1, nullptr, "Personal book", "*|||0|0|False|Personal book"},
    };
    // Indexed by Tag - 1, so the order must stay book, chapter, page.
    platform::TMenuItem* const Inserts[] = {Viewer->InsertBook, Viewer->InsertChapter,
                                            Viewer->InsertPage};
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.Title));
        // The level is set before the context is shown, so the page and the commands that follow
        // work at that level.
        AtLevel(c.Level);
        Show(c.Book, c.Chapter, c.Page);
        Notes.clear();
        std::vector<TStep> Steps = {Title(c.Title)};
        // Added only where the question is expected. If it appeared unasked for, or stayed away,
        // the comparison of Seen or the AllDone check in Run would fail.
        if (c.Original) Steps.push_back(Box(c.Original));
        const Strings Seen = Run(Inserts[c.Tag - 1], Steps);
        const char* Level = c.Tag == 1 ? "Book" : c.Tag == 2 ? "Chapter" : "Page";
        Strings Expected = {std::string("[Enter the title for the new ") + Level + "]"};
        if (c.Original) Expected.push_back("Mark as original?");
        EXPECT_EQ(Seen, Expected);
        EXPECT_EQ(Notes, Strings{"Insert:"});
        // Ids grow with each insert, so descending order puts the entry just made in Rows[0].
        const TRows Rows = ReadBack(
            "SELECT _Book, _Chapter, _Page, _Link, _Sort, _Developer, _Title FROM "
            "Contents ORDER BY _ID DESC");
        ASSERT_FALSE(Rows.empty());
        EXPECT_EQ(WithoutCode(Rows[0]), c.Row);
    }
    // The new chapter sorts after the book's other chapters.
    AtLevel(1, "APP");
    Viewer->LoadFullTree(*Viewer->ToC);
    platform::TElTreeItem* Book = Viewer->ItemOfEntry(1);
    ASSERT_NE(Book, nullptr);
    // Three chapters: the two that the fixture manual has under APP and the new "Settings". "Help
    // page" hangs under entry 2 and does not count here. The assertion also guards Child(2) below.
    ASSERT_EQ(Book->Count(), 3);
    EXPECT_EQ(Narrow(Book->Child(2)->Text()), "Settings");
}

// Three ways for an insert to come to nothing: an empty title, Cancel, and an error from the
// engine. The row count stays at the fixture's ten after each.
TEST_F(Entries, AnEmptyTitleACancelAndAFailedPostInsertNothing) {
    Show("APP", "frmMain", "btnOK");
    // The empty title is refused straight after the dialog, so the question about an original,
    // which the refused book below does get, is not reached.
    EXPECT_EQ(Run(Viewer->InsertPage, {Title(""), Box(u"OK")}),
              (Strings{"[Enter the title for the new Page]",
                       "No title supplied so not able to insert the new entry."}));
    EXPECT_EQ(Run(Viewer->InsertChapter, {Title("Never", false)}),
              (Strings{"[Enter the title for the new Chapter]"}));
    EXPECT_EQ(Count("Contents"), "10");

    Define(
        "CREATE TRIGGER NoMore BEFORE INSERT ON Contents BEGIN "
        "RAISE ERROR CODE 4711 MESSAGE 'no more entries'; END");
    // The trigger strikes when the row is posted, after the title and the question have been
    // answered. That is why the error box is the last of the three steps.
    EXPECT_EQ(Run(Viewer->InsertBook, {Title("Refused"), Box(u"Yes"), Box(u"OK")}),
              (Strings{"[Enter the title for the new Book]", "Mark as original?",
                       "Unable to complete saving the new item."}));
    EXPECT_EQ(Count("Contents"), "10");
    // The table is not left inserting: the next insert goes through.
    Define("DROP TRIGGER NoMore FROM Contents");
    Run(Viewer->InsertBook, {Title("Accepted"), Box(u"No")});
    // The fixture's entries end at id 10. Asking for all above it, instead of for id 11, holds
    // whether or not the refused insert used up a number.
    EXPECT_EQ(ReadBack("SELECT _Title FROM Contents WHERE _ID > 10"), TRows{"Accepted"});
}

// Goes through the three ways to stop a delete on each layer: a wrong code, No to the question,
// and Cancel in the password dialog.
TEST_F(Entries, AWrongAccessCodeOrACancelDeletesNothingWhicheverLayer) {
    Show("APP", "frmMain", "btnOK");
    const char* kQuestions[] = {
        "Are you certain you want to delete this page?",
        "Are you certain you want to delete the company version of this page?",
        "Are you certain you want to delete your personal version of this page?"};
    for (int32_t Layer = 1; Layer <= 3; ++Layer) {
        SCOPED_TRACE(Layer);
        PressLayer(Layer);
        // "S3cret" differs from the access code only in the case of its first letter, so this also
        // shows that capitals matter.
        EXPECT_EQ(
            Run(Viewer->Delete1, {Box(u"Yes"), Password("S3cret"), Box(u"OK")}),
            (Strings{kQuestions[Layer - 1], "[Password Dialog]", "Your password was incorrect!"}));
        // No ends the command at once: the password dialog is not in the list of what showed.
        EXPECT_EQ(Run(Viewer->Delete1, {Box(u"No")}), Strings{kQuestions[Layer - 1]});
        EXPECT_EQ(Run(Viewer->Delete1, {Box(u"Yes"), Form<help::TPasswordDlg>(
                                                         "PasswordDlg",
                                                         [](help::TPasswordDlg& F) {
                                                             // The right code is typed and then cancelled, so the
                                                             // typed text alone must not let the delete through.
                                                             TUiDriver::Type(kAccessCode);
                                                             TUiDriver::ClickCenter(*F.CancelBtn);
                                                         })}),
                  (Strings{kQuestions[Layer - 1], "[Password Dialog]"}));
        EXPECT_EQ(Count("Contents"), "10");
        EXPECT_EQ(Count("Documents"), "6");
        EXPECT_FALSE(PageShown().empty());
    }
}

TEST_F(Entries, DeletingAnEntryAsksTwiceForChildrenAndRemovesThemFirst) {
    // Each deleted entry's id, in the order of the deletes.
    Define("CREATE TABLE Gone (Seq INTEGER GENERATED BY DEFAULT AS IDENTITY, Entry INTEGER)");
    // Seq numbers the rows as they are written, so sorting by it gives the order of the deletes.
    // The trigger sees rows deleted by any statement, not just the entry that was chosen.
    Define(
        "CREATE TRIGGER Note AFTER DELETE ON Contents BEGIN "
        "EXECUTE IMMEDIATE 'INSERT INTO Gone (Entry) VALUES (?)' USING OLDROW._ID; END");
    Show("APP", "frmMain", "");
    ASSERT_EQ(Narrow(Viewer->ToC->Selected()->Text()), "Main window");
    // The second question comes after the password, and only for an entry that has others below
    // it.
    const Strings Asked = {"Are you certain you want to delete this page?", "[Password Dialog]",
                           "Are you sure you want to remove this page and all the underlying "
                           "pages?"};
    // No to the second question: nothing goes, the subtree is shown loaded.
    EXPECT_EQ(Run(Viewer->Delete1, {Box(u"Yes"), Password(kAccessCode), Box(u"No")}), Asked);
    EXPECT_EQ(Count("Contents"), "10");
    EXPECT_EQ(help::viewer_world::Dump(Viewer->ItemOfEntry(2)),
              "(Main window 3 [(OK button 4) (Name field 4)])");

    EXPECT_EQ(Run(Viewer->Delete1, {Box(u"Yes"), Password(kAccessCode), Box(u"Yes")}), Asked);
    // Children 3 and 4 go before their parent 2.
    EXPECT_EQ(ReadBack("SELECT Entry FROM Gone ORDER BY Seq"), (TRows{"3", "4", "2"}));
    EXPECT_EQ(ReadBack("SELECT _ID FROM Contents WHERE _ID IN (2, 3, 4)"), TRows{});
    // Deleting the entries takes their documents along: of the six, just Bob's text on entry 8,
    // outside this subtree, is left.
    EXPECT_EQ(ReadBack("SELECT _fkContents, _fkUser FROM Documents ORDER BY _fkContents, _fkUser"),
              (TRows{"8|bob"}));
    EXPECT_EQ(Viewer->ItemOfEntry(2), nullptr);
    EXPECT_EQ(PageShown(), "");

    // An entry without children: one question and the access code.
    Show("APP", "frmOther", "");
    EXPECT_EQ(Run(Viewer->Delete1, {Box(u"Yes"), Password(kAccessCode)}),
              (Strings{"Are you certain you want to delete this page?", "[Password Dialog]"}));
    // Entry 5 follows as the fourth delete; the earlier three are still noted from the first part
    // of the test.
    EXPECT_EQ(ReadBack("SELECT Entry FROM Gone ORDER BY Seq"), (TRows{"3", "4", "2", "5"}));
}

// Two entries whose links loop: reloading the subtree before the delete
// ends, and both go.
TEST_F(Entries, DeletingAnEntryWhoseLinksLoopEnds) {
    // Entry 20 names 21 as its parent and 21 names 20, so following the links down never reaches
    // an end by itself.
    Execute(help::testing::InsertEntrySQL({20, "LOOP", "a", "", 21, "Chapter a", "1", false}));
    Execute(help::testing::InsertEntrySQL({21, "LOOP", "b", "", 20, "Chapter b", "1", false}));
    Show("LOOP", "a", "");
    ASSERT_NE(Viewer->ToC->Selected(), nullptr);
    // An item's Tag holds the id of its entry, which shows that the context landed on "Chapter a"
    // and not on the other half of the loop.
    ASSERT_EQ(Viewer->ToC->Selected()->Tag(), 20);
    // The entry met again is shown but not opened again.
    Run(Viewer->Delete1, {Box(u"Yes"), Password(kAccessCode), Box(u"No")});
    // The chain runs 20, 21, 20 and stops: the second "Chapter a" has no items below it, and this
    // is what makes the loading end.
    EXPECT_EQ(help::viewer_world::Dump(Viewer->ToC->Selected()),
              "(Chapter a 3 [(Chapter b 3 [(Chapter a 2)])])");
    Run(Viewer->Delete1, {Box(u"Yes"), Password(kAccessCode), Box(u"Yes")});
    EXPECT_EQ(ReadBack("SELECT COUNT(*) FROM Contents WHERE _Book = 'LOOP'"), TRows{"0"});
    // Both looping rows are gone and the fixture's ten are untouched.
    EXPECT_EQ(Count("Contents"), "10");
}

TEST_F(Entries, AFailedDeleteTakesBackTheWholeSubtreeAndShowsTheEnginesMessage) {
    // The parent goes last: its refusal comes after both children went.
    Define(
        "CREATE TRIGGER Keep BEFORE DELETE ON Contents BEGIN IF OLDROW._ID = 2 THEN "
        "RAISE ERROR CODE 4711 MESSAGE 'the main window stays'; END IF; END");
    Show("APP", "frmMain", "");
    const Strings Seen =
        Run(Viewer->Delete1, {Box(u"Yes"), Password(kAccessCode), Box(u"Yes"), Box(u"OK")});
    // Two questions, the password dialog and the error box. It must be ASSERT, since Seen[3] is
    // read next.
    ASSERT_EQ(Seen.size(), 4u);
    // Searches for the trigger's text instead of comparing the whole message, because the engine
    // may put its own words around it.
    EXPECT_NE(Seen[3].find("the main window stays"), std::string::npos) << Seen[3];
    EXPECT_EQ(Count("Contents"), "10");
    EXPECT_EQ(Count("Documents"), "6");
    EXPECT_NE(Viewer->ItemOfEntry(2), nullptr);
    EXPECT_NE(Viewer->ItemOfEntry(3), nullptr);
    // The rollback must also end the transaction. One left open would still hold its locks, and
    // the Define and the second delete below would run into them.
    EXPECT_FALSE(Viewer->Data.yorDB->InTransaction());
    // Once the trigger is gone the same delete goes through.
    Define("DROP TRIGGER Keep FROM Contents");
    Run(Viewer->Delete1, {Box(u"Yes"), Password(kAccessCode), Box(u"Yes")});
    // Entries 2, 3 and 4 are gone: 10 - 3 = 7.
    EXPECT_EQ(Count("Contents"), "7");
}

// Another session editing the parent's row: its DELETE meets the row lock
// after both children went, and the whole delete is taken back.
TEST_F(Entries, ARowLockOfAnotherSessionTakesBackTheWholeDelete) {
    Show("APP", "frmMain", "");
    EXPECT_EQ(Count("Contents"), "10");  // the second session is open now
    auto* Locker = new dbengine::TBVXTable(Other.get());
    // The table belongs to the second session, not the window's. A lock held by the window's own
    // session would not stand in the way of its delete.
    Locker->SetSessionName("reader");
    Locker->SetDatabaseName("seen");
    Locker->SetTableName("Contents");
    Locker->Open();
    // Finds entry 2, "Main window", by its key. The following Edit locks that row and keeps it
    // locked until Cancel.
    ASSERT_TRUE(Locker->FindKey({platform::Variant(2)}));
    Locker->Edit();
    const Strings Seen =
        Run(Viewer->Delete1, {Box(u"Yes"), Password(kAccessCode), Box(u"Yes"), Box(u"OK")});
    ASSERT_EQ(Seen.size(), 4u);
    EXPECT_EQ(Seen[3], "Brevantix Error #1005 Cannot lock the row in the table Contents");
    // Lets go of the row before the counts, and before the fixture takes down the session that the
    // table uses.
    Locker->Cancel();
    Locker->Close();
    EXPECT_EQ(Count("Contents"), "10");
    EXPECT_EQ(Count("Documents"), "6");
}

TEST_F(Entries, DeletingTheCompanyOrPersonalLayerRemovesThatRowOnly) {
    Show("APP", "frmMain", "btnOK");
    PressLayer(2);
    // No question about underlying pages here: the entry itself stays, and just one version of its
    // text goes.
    EXPECT_EQ(Run(Viewer->Delete1, {Box(u"Yes"), Password(kAccessCode)}),
              (Strings{"Are you certain you want to delete the company version of this page?",
                       "[Password Dialog]"}));
    EXPECT_EQ(PageShown(), "");
    PressLayer(3);
    EXPECT_EQ(PageShown(), "Bob on the OK button");
    Run(Viewer->Delete1, {Box(u"Yes"), Password(kAccessCode)});
    // The company and Bob's rows are gone, while the "!" row and Alice's personal text stay. Other
    // users' versions must not be touched.
    EXPECT_EQ(ReadBack("SELECT _fkUser FROM Documents WHERE _fkContents = 3 ORDER BY _fkUser"),
              (TRows{"!", "alice"}));
    // Bob has no personal layer on the name field: nothing goes, the page
    // is cleared all the same.
    Show("APP", "frmMain", "edName");
    PressLayer(3);
    // With no personal text of Bob's, the third layer shows the developer text. The delete must
    // not take that text in its place.
    EXPECT_EQ(PageShown(), "Developer text of the name field");
    Run(Viewer->Delete1, {Box(u"Yes"), Password(kAccessCode)});
    EXPECT_EQ(PageShown(), "");
    // The fixture's six less the two removed above. The last delete found no row, so it changes
    // nothing.
    EXPECT_EQ(Count("Documents"), "4");
    EXPECT_EQ(Count("Contents"), "10");
}

TEST_F(Entries, ATitleWithQuotesIsStoredAsTyped) {
    Show("APP", "frmMain", "btnOK");
    EXPECT_EQ(Run(Viewer->EditTitle, {Title("O'Brien's \"guide\"")}),
              Strings{"[Alter title for current manual page]"});
    EXPECT_EQ(Notes, Strings{"Alter:OK button"});
    // The apostrophe and the double quotes must reach the table unchanged, neither doubled nor cut
    // off at the first quote.
    EXPECT_EQ(ReadBack("SELECT _Title FROM Contents WHERE _ID = 3"), TRows{"O'Brien's \"guide\""});
    EXPECT_EQ(Narrow(Viewer->ToC->Selected()->Text()), "O'Brien's \"guide\"");
    // The tree item and the path both show the new title without the page being shown again. \xBB
    // is the single byte that separates the parts of the path.
    EXPECT_EQ(Narrow(Viewer->TitlePath()), "Application \xBB Main window \xBB O'Brien's \"guide\"");
    // Cancelled: nothing changes.
    Run(Viewer->EditTitle, {Title("Other", false)});
    EXPECT_EQ(ReadBack("SELECT _Title FROM Contents WHERE _ID = 3"), TRows{"O'Brien's \"guide\""});
    // Without a selected item there is no dialog.
    Viewer->ToC->Items().Clear();
    // An empty list of steps: a dialog that appeared would find no answer, and the command must
    // end without showing one.
    EXPECT_EQ(Run(Viewer->EditTitle, {}), Strings{});
}

TEST_F(Entries, AmendCodeChangesEveryRowOfTheLevelOrSaysWhyNot) {
    // A page directly under the CO book with no chapter code, needed by the fifth case. With it
    // the table holds eleven entries.
    Execute(help::testing::InsertEntrySQL({11, "CO", "", "pg", 6, "Loose page", "5", false}));
    // Check and Ids name the rows that must match afterwards. Where nothing may change, they list
    // the rows as they were before.
    struct Case {
        const char* Book;
        const char* Chapter;
        const char* Page;
        int32_t Tag;
        const char* Code;  // typed; nullptr: cancelled
        const char* Seen;  // the dialog's caption or the error
        const char* Check;
        const char* Ids;
    };
    // The cases build on each other. The second renames frmMain, so the third has to ask for
    // frm'Main. A code is changed wherever it occurs: renaming the chapter from the APP book gives
    // entries 2, 3, 4 and also 7 and 8, which belong to CO. The codes hold an apostrophe, doubled
    // in Check as SQL needs it.
    const Case kCases[] = {
        {"CO", "frmMain", "btnOK", 3, "btn'OK", "[Enter the new code for the Page: btnOK]",
         "_Page = 'btn''OK'", "3,8"},
        {"APP", "frmMain", "", 2, "frm'Main", "[Enter the new code for the Chapter: frmMain]",
         "_Chapter = 'frm''Main'", "2,3,4,7,8"},
        {"APP", "frm'Main", "edName", 1, "A'PP", "[Enter the new code for the Book: APP]",
         "_Book = 'A''PP'", "1,2,3,4,5"},
        {"CO", "", "", 2, nullptr, "Unable to amend a code at Chapter level.", "_Book = 'CO'",
         "6,7,8,11"},
        // A book context with a page: its second row has no chapter code.
        {"CO", "", "pg", 2, nullptr, "No existing code to change for the level selected: Chapter",
         "_Chapter = ''", "1,6,9,11"},
        {"CO", "", "", 1, nullptr, "[Enter the new code for the Book: CO]", "_Book = 'CO'",
         "6,7,8,11"},
    };
    platform::TMenuItem* const Amends[] = {Viewer->AmendBook, Viewer->AmendChapter,
                                           Viewer->AmendPage};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Seen);
        Show(c.Book, c.Chapter, c.Page);
        // A leading bracket marks a dialog's caption, anything else is a message box. This one
        // character decides which step is prepared.
        const bool Dialog = c.Seen[0] == '[';
        std::vector<TStep> Steps;
        if (Dialog)
            Steps.push_back(Title(c.Code ? c.Code : "", c.Code != nullptr));
        else
            Steps.push_back(Box(u"OK"));
        Notes.clear();
        EXPECT_EQ(Run(Amends[c.Tag - 1], Steps), Strings{c.Seen});
        if (Dialog) {
            // The field starts empty: the old code is shown in the caption and is not offered for
            // editing.
            EXPECT_EQ(Notes, Strings{"Amend:"});
        }
        // Sorted by id, so that the joined text can be compared with the list in the case.
        const TRows Ids =
            ReadBack(std::string("SELECT _ID FROM Contents WHERE ") + c.Check + " ORDER BY _ID");
        std::string Joined;
        for (const std::string& Id : Ids) Joined += (Joined.empty() ? "" : ",") + Id;
        EXPECT_EQ(Joined, c.Ids);
    }
}

TEST_F(Entries, OrganiseAndTidyUpWorkOnTheWindowsDatabase) {
    EXPECT_EQ(Run(Viewer->ChangePageOrder,
                  {Form<help::TyorOrganiseTreeForm>("yorOrganiseTreeForm",
                                                    [](help::TyorOrganiseTreeForm& F) {
                                                        // The root and the three books of the
                                                        // manual.
                                                        EXPECT_EQ(F.bkList->Items().Count(), 4);
                                                        F.Close();
                                                    })}),
              Strings{"[Organise Tree]"});
    EXPECT_EQ(Run(Viewer->TidyUp, {Form<help::TyorTidyUpForm>(
                                      "yorTidyUpForm",
                                      [](help::TyorTidyUpForm& F) {
                                          TUiDriver::ClickCenter(*F.FetchList);
                                          // The list is filled in answer to the click, so pending
                                          // events are worked off before its items are counted.
                                          richtext::testing::SettleEvents();
                                          EXPECT_EQ(F.Contributors->Count(), 2);
                                          for (int32_t i = 0; i < F.Contributors->Count(); ++i)
                                              if (F.Contributors->Items(i) == u"alice")
                                                  TUiDriver::Click(*F.Contributors->CheckBox(i), 6,
                                                                   10);
                                          richtext::testing::SettleEvents();
                                          TUiDriver::ClickCenter(*F.RemoveChecked);
                                      })}),
              Strings{"[Tidy Up Personal Contributions]"});
    EXPECT_EQ(ReadBack("SELECT COUNT(*) FROM Documents WHERE _fkUser = 'alice'"), TRows{"0"});
    // One of the six documents was Alice's. Bob's texts and the shared ones remain.
    EXPECT_EQ(Count("Documents"), "5");
}

// The management dialogs open with their frames (caption and borders) on
// the screen's work area, and Esc closes them.
TEST_F(Entries, ManagementDialogsOpenOnTheScreenAndEscClosesThem) {
    struct TCase {
        platform::TMenuItem* Item;
        const char* Form;
    };
    const TCase kCases[] = {
        {Viewer->ChangePageOrder, "yorOrganiseTreeForm"},
        {Viewer->TidyUp, "yorTidyUpForm"},
    };
    const platform::TRect Area = platform::Screen().WorkAreaRect();
    for (const TCase& Case : kCases) {
        SCOPED_TRACE(Case.Form);
        // Declared outside the step and set through a reference. That holds because Run returns
        // after the step has finished, while this variable still exists.
        bool ClosedByEsc = false;
        Run(Case.Item, {Form<platform::TForm>(Case.Form, [&](platform::TForm& F) {
                const platform::TRect Frame = TUiDriver::FrameGeometry(F);
                EXPECT_GE(Frame.Left, Area.Left);
                EXPECT_GE(Frame.Top, Area.Top);
                EXPECT_LE(Frame.Right, Area.Right);
                EXPECT_LE(Frame.Bottom, Area.Bottom);
                std::string Png;
                // The picture is saved for a person to look at; no stored image is compared with
                // it.
                std::unique_ptr<platform::TBitmap> Shot = richtext::testing::GrabControl(F, F);
                ASSERT_TRUE(
                    platform::ImageCodec()->Encode(*Shot, platform::TImageFileKind::ifPNG, Png));
                std::ofstream(richtext::testing::GrabTempPath(std::string(Case.Form) + ".png"),
                              std::ios::binary)
                    .write(Png.data(), std::streamsize(Png.size()));
                TUiDriver::KeyClick(kKeyEscape, 0, u"\x1b");
                // The key is handled through the event loop, so the result is waited for, up to
                // 2000 ms, instead of being read at once.
                ClosedByEsc =
                    TUiDriver::WaitFor([&] { return F.ModalResult() == platform::mrCancel; }, 2000);
                // (Else closed here, so that the test goes on.)
                if (!ClosedByEsc) F.Close();
            })});
        EXPECT_TRUE(ClosedByEsc);
    }
}

TEST_F(Entries, PrintPagePrintsTheShownPageAfterThePrinterSetUp) {
    // The printed text is read back out of the PDF with this tool. Without it there is nothing to
    // compare, so the test is skipped and does not fail.
    if (help::entries_world::Output("command -v pdftotext").empty())
        GTEST_SKIP() << "pdftotext is not installed";
    help::entries_world::TPdfPrinter Pdf("page.pdf");
    Show("APP", "frmMain", "btnOK");
    PressLayer(2);
    // Cancelled: nothing printed.
    Run(Viewer->PrintPage, {Form<platform::TForm>("PrinterSetupDialog", [](platform::TForm& F) {
            F.SetModalResult(platform::mrCancel);
        })});
    // Shows that a cancelled set-up leaves no file, so the file found later can only come from the
    // second attempt.
    EXPECT_FALSE(Pdf.Exists());
    // "Print Page", the third item of the actions menu, chosen with the
    // mouse.
    TPerson Person(
        {Form<platform::TForm>("PrinterSetupDialog", help::entries_world::ConfirmPrinterSetup)});
    // Run is not used here, since it would click the item directly. The pointer is moved onto the
    // button first, as a person's would be, and the menu must be showing before an item can be
    // clicked.
    TUiDriver::PointerTo(*Viewer->DoActions, 10, 10);
    TUiDriver::ClickCenter(*Viewer->DoActions);
    ASSERT_TRUE(TUiDriver::WaitFor([&] { return Viewer->ActionsPopup->Showing(); }));
    // The height is 1 + 20 * 2 + 10 = 51: one pixel of border, two items of 20 pixels, then 10
    // more to the middle of the third.
    TUiDriver::Click(*Viewer->ActionsPopup->MenuWindow(), 20, 1 + 20 * 2 + 10);
    // Both have to be waited for: the dialog may be answered before the file has been written.
    ASSERT_TRUE(TUiDriver::WaitFor([&] { return Person.AllDone() && Pdf.Exists(); }));
    Settle();
    EXPECT_EQ(Person.Seen, Strings{"[Print Setup]"});
    EXPECT_EQ(Pdf.Pages(), Strings{"Company text of the OK button"});
}

// On a machine without printers and with no file given to the PDF file
// printer, Print Page offers that printer in the set-up dialog, asks for
// the file and writes the shown page into it.
TEST_F(Entries, PrintPageWithoutPrintersWritesThePageToTheNamedPdfFile) {
    if (help::entries_world::Output("command -v pdftotext").empty())
        GTEST_SKIP() << "pdftotext is not installed";
    platform::InstallQtPrinters();
    platform::SetQtPdfPrinterFile("");
    // Has the editor look at the printers again now that the PDF file printer is installed, before
    // the page is printed.
    richtext::EditorEnviroment()->CheckPrintersInstalled();
    // The process id keeps test programs that run at the same time from writing to the same file.
    const std::string Path =
        richtext::testing::GrabTempPath("entries_" + std::to_string(::getpid()) + "_named.pdf");
    // Removes a file left by an earlier run, so that finding one afterwards proves that this run
    // wrote it.
    std::remove(Path.c_str());
    Show("APP", "frmMain", "btnOK");
    PressLayer(2);
    std::vector<std::string> Offered;
    const std::vector<std::string> Seen =
        Run(Viewer->PrintPage,
            {Form<platform::TForm>("PrinterSetupDialog",
                                   [&](platform::TForm& F) {
                                       auto* Box = dynamic_cast<platform::TComboBox*>(
                                           TUiDriver::Find(F, "PrinterBox"));
                                       ASSERT_NE(Box, nullptr);
                                       // Stays -1 when the printer is not offered, which the
                                       // assertion after the loop catches. The loop runs to the
                                       // end so that Offered holds the full list.
                                       int32_t Pdf = -1;
                                       for (int32_t i = 0; i < Box->Items().Count(); ++i) {
                                           Offered.push_back(Box->Items().Strings(i));
                                           if (Offered.back() == "PDF file") Pdf = i;
                                       }
                                       ASSERT_GE(Pdf, 0);
                                       // Chosen only when it is not the current printer already;
                                       // picking the current item again would test nothing more.
                                       if (Box->ItemIndex() != Pdf)
                                           richtext::testing::ChooseItem(*Box, Pdf);
                                       help::entries_world::ConfirmPrinterSetup(F);
                                   }),
             help::entries_world::SaveAs(Path)});
    // The angle brackets mark the file dialog, which comes after the set-up dialog has been
    // confirmed.
    EXPECT_EQ(Seen, (Strings{"[Print Setup]", "<Print to File>"}));
    EXPECT_NE(std::find(Offered.begin(), Offered.end(), "PDF file"), Offered.end());
    ASSERT_TRUE(TUiDriver::WaitFor([&] { return platform::FileExists(Path); }));
    EXPECT_EQ(help::entries_world::PdfPages(Path), Strings{"Company text of the OK button"});
    std::remove(Path.c_str());
    // The printers are shared by the whole test program, so the file name is taken off again and
    // the tests that follow do not print into this path.
    platform::Printers().SetFileToPrint("PDF file", "");
}

}  // namespace
}  // namespace viewerentries_test
