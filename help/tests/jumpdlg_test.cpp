// The jump-link dialog over the fixture manual, worked with real clicks
// under Qt's offscreen platform: opened on a link, another chapter, the
// "Clear" buttons, a book filter and codes and titles with quotes.
#include "help/jumpdlg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "help/helpdatabase.h"
#include "help/tests/dialog_shots.h"
#include "help/tests/manual_world.h"
#include "platform/system/codepage.h"
#include "platform/ui/qt/uidriver.h"

namespace jumpdlg_test {
namespace {

using help::dialog_shots::CompareFormWithGolden;
using help::dialog_shots::RunModal;
using platform::TUiDriver;
using richtext::testing::ChooseItem;
using richtext::testing::SettleEvents;

// Sets up jump-link forms on targets made of book, chapter and page codes joined by the byte BB,
// and checks that SetUp turns the codes into titles in three combo boxes and that Target gives
// them back. The boxes are read straight after SetUp, without showing the form. Where clicks are
// needed, RunModal hands the open form to a lambda, which picks items by title and ends the dialog
// with a button. The target is then read again from the closed form. The base class fills a new
// database for each test before the UI driver starts.
class JumpDialog : public help::manual_world::ManualWorld {
  protected:
    JumpDialog() { TUiDriver::Start(); }
    static std::u16string Wide(const std::string& Text) {
        return platform::MultiByteToWide(platform::CP_ACP, Text);
    }
    static int32_t IndexOf(platform::TComboBox& Box, const std::string& Title) {
        return Box.Items().IndexOf(Title);
    }
};

TEST_F(JumpDialog, OpenedOnALinkShowsItsTitlesAndAnotherChapterResetsThePage) {
    help::TyorJumpForm Dlg(nullptr);
    // The literal is split after BB because a hex escape takes in as many hex digits as follow:
    // the f of frmMain and the b of btnOK would otherwise become part of it.
    Dlg.SetUp("the OK button",
              "APP\xBB"
              "frmMain\xBB"
              "btnOK",
              *Data->yorDB, "");
    EXPECT_EQ(Dlg.jlText->Caption(), u"the OK button");
    EXPECT_EQ(Dlg.bkLookup->Text(), u"Application");
    EXPECT_EQ(Dlg.chLookup->Text(), u"Main window");
    EXPECT_EQ(Dlg.pgLookup->Text(), u"OK button");
    EXPECT_EQ(Dlg.pgLookup->Items().Count(), 2);
    EXPECT_EQ(Dlg.Target(),
              "APP\xBB"
              "frmMain\xBB"
              "btnOK");

    const bool Ok = RunModal<help::TyorJumpForm>(Dlg, [](help::TyorJumpForm& F) {
        CompareFormWithGolden(F, "jump-dialog.png");
        // A page belongs to its chapter, so choosing another chapter drops it and the target
        // shrinks to two codes. frmOther has no pages in the fixture, hence the empty list.
        ChooseItem(*F.chLookup, IndexOf(*F.chLookup, "Other window"));
        EXPECT_EQ(F.pgLookup->Text(), u"");
        EXPECT_EQ(F.pgLookup->Items().Count(), 0);
        EXPECT_EQ(F.Target(),
                  "APP\xBB"
                  "frmOther");
        ChooseItem(*F.chLookup, IndexOf(*F.chLookup, "Main window"));
        ChooseItem(*F.pgLookup, IndexOf(*F.pgLookup, "Name field"));
        EXPECT_EQ(F.Target(),
                  "APP\xBB"
                  "frmMain\xBB"
                  "edName");
        TUiDriver::ClickCenter(*F.InsertLink);
    });
    EXPECT_TRUE(Ok);
    EXPECT_EQ(Dlg.Target(),
              "APP\xBB"
              "frmMain\xBB"
              "edName");
}

TEST_F(JumpDialog, TheClearButtonsCutTheTargetBack) {
    help::TyorJumpForm Dlg(nullptr);
    Dlg.SetUp("x",
              "APP\xBB"
              "frmMain\xBB"
              "btnOK",
              *Data->yorDB, "");
    RunModal<help::TyorJumpForm>(Dlg, [](help::TyorJumpForm& F) {
        // Clearing the page empties its list as well, although frmMain is still chosen and has two
        // pages.
        TUiDriver::ClickCenter(*F.ClearPage);
        SettleEvents();
        EXPECT_EQ(F.Target(),
                  "APP\xBB"
                  "frmMain");
        EXPECT_EQ(F.pgLookup->Text(), u"");
        EXPECT_EQ(F.pgLookup->Items().Count(), 0);
        EXPECT_EQ(F.chLookup->Text(), u"Main window");
        TUiDriver::ClickCenter(*F.ClearChapter);
        SettleEvents();
        EXPECT_EQ(F.Target(), "APP");
        EXPECT_EQ(F.chLookup->Text(), u"");
        EXPECT_EQ(F.chLookup->Items().Count(), 0);
        EXPECT_EQ(F.bkLookup->Text(), u"Application");
        TUiDriver::ClickCenter(*F.CancelLink);
    });
    // Cancelling does not bring back the target the form was opened on: what the Clear buttons cut
    // away stays cut.
    EXPECT_EQ(Dlg.Target(), "APP");
}

TEST_F(JumpDialog, AFilterLimitsTheBooksAndCodesWithQuotesAreFound) {
    // The rows form one path, 20 to 21 to 22 by their link numbers, with a quote in the code and
    // title at each level. A lookup that put such a code into SQL unescaped would break the
    // statement.
    Data->yorDB->Execute(
        help::testing::InsertEntrySQL({20, "O'B", "", "", 0, "O'Brien's guide", "4", false}));
    Data->yorDB->Execute(
        help::testing::InsertEntrySQL({21, "O'B", "c'h", "", 20, "Chapter 'one'", "1", false}));
    Data->yorDB->Execute(
        help::testing::InsertEntrySQL({22, "O'B", "c'h", "p'g", 21, "It's a page", "1", false}));
    struct TCase {
        const char* Filter;
        std::vector<std::string> Books;
    };
    // Books holds codes here while the box holds titles, so just the counts are compared: 4
    // without a filter, 3 without HID, 1 for O'B alone. The doubled quote is SQL's way of writing
    // one quote inside a string.
    const TCase kCases[] = {
        {"", {"APP", "CO", "HID", "O'B"}},
        {" WHERE _Book <> 'HID'", {"APP", "CO", "O'B"}},
        {" WHERE _Book = 'O''B'", {"O'B"}},
    };
    for (const TCase& Case : kCases) {
        help::TyorJumpForm Dlg(nullptr);
        Dlg.SetUp("", "", *Data->yorDB, Case.Filter);
        std::vector<std::string> Titles;
        for (int32_t i = 0; i < Dlg.bkLookup->Items().Count(); ++i)
            Titles.push_back(Dlg.bkLookup->Items().Get(i));
        EXPECT_EQ(Titles.size(), Case.Books.size()) << Case.Filter;
        EXPECT_EQ(Dlg.Target(), "");
        EXPECT_EQ(Dlg.bkLookup->ItemIndex(), -1);
    }
    help::TyorJumpForm Dlg(nullptr);
    Dlg.SetUp("",
              "O'B\xBB"
              "c'h\xBB"
              "p'g",
              *Data->yorDB, "");
    EXPECT_EQ(Dlg.bkLookup->Text(), u"O'Brien's guide");
    EXPECT_EQ(Dlg.chLookup->Text(), u"Chapter 'one'");
    EXPECT_EQ(Dlg.pgLookup->Text(), u"It's a page");
    EXPECT_EQ(Dlg.Target(),
              "O'B\xBB"
              "c'h\xBB"
              "p'g");
    // A target whose chapter is gone stops at the book.
    help::TyorJumpForm Gone(nullptr);
    Gone.SetUp("",
               "APP\xBB"
               "nothere\xBB"
               "btnOK",
               *Data->yorDB, "");
    EXPECT_EQ(Gone.bkLookup->Text(), u"Application");
    EXPECT_EQ(Gone.chLookup->ItemIndex(), -1);
    // APP does have a page btnOK, but under frmMain. With the chapter not found no pages are
    // offered, so Target loses both codes.
    EXPECT_EQ(Gone.pgLookup->Items().Count(), 0);
    EXPECT_EQ(Gone.Target(), "APP");
}

// The window's filter hides the developer books APP and HID; a link into
// one of them still opens on its target: its own book is added to the
// box alone, with the chapters and pages of that book as ever.
TEST_F(JumpDialog, ALinkIntoABookTheFilterHidesOpensOnItsTarget) {
    const std::string Filter = help::BookFilter("");
    const std::string Target =
        "APP\xBB"
        "frmMain\xBB"
        "btnOK";
    struct TCase {
        const char* Name;
        std::string Filter;
        std::string Target;
        std::vector<std::string> Books;  // the book box's titles
        std::u16string Book, Chapter, Page;
    };
    // HID is missing from each list, even where APP is added or let through, so the exception
    // covers the target's own book and no other. In the last target, x is no hex digit and can
    // follow BB in the same literal.
    const TCase kCases[] = {
        {"no link", Filter, "", {"Company notes"}, u"", u"", u""},
        {"hidden book",
         Filter,
         Target,
         {"Company notes", "Application"},
         u"Application",
         u"Main window",
         u"OK button"},
        {"hidden book alone",
         Filter,
         "APP",
         {"Company notes", "Application"},
         u"Application",
         u"",
         u""},
        {"book the filter lets through",
         help::BookFilter("APP"),
         Target,
         {"Application", "Company notes"},
         u"Application",
         u"Main window",
         u"OK button"},
        {"unknown book", Filter, "NOBOOK\xBBx", {"Company notes"}, u"", u"", u""},
    };
    for (const TCase& Case : kCases) {
        SCOPED_TRACE(Case.Name);
        help::TyorJumpForm Dlg(nullptr);
        Dlg.SetUp("the OK button", Case.Target, *Data->yorDB, Case.Filter);
        std::vector<std::string> Titles;
        for (int32_t i = 0; i < Dlg.bkLookup->Items().Count(); ++i)
            Titles.push_back(Dlg.bkLookup->Items().Get(i));
        // Both lists are sorted first, because the place of the added book in the box is not part
        // of what is checked.
        std::sort(Titles.begin(), Titles.end());
        std::vector<std::string> Books = Case.Books;
        std::sort(Books.begin(), Books.end());
        EXPECT_EQ(Titles, Books);
        EXPECT_EQ(Dlg.bkLookup->Text(), Case.Book);
        EXPECT_EQ(Dlg.chLookup->Text(), Case.Chapter);
        EXPECT_EQ(Dlg.pgLookup->Text(), Case.Page);
        // For the unknown book the target comes back unchanged, NOBOOK with its second code,
        // though the boxes have nothing chosen. A missing chapter is treated differently: in the
        // test above it is cut off.
        EXPECT_EQ(Dlg.Target(), Case.Target);
    }

    // Worked by a person: the hidden book's other pages can be chosen, and
    // another book of the list as well.
    help::TyorJumpForm Dlg(nullptr);
    Dlg.SetUp("the OK button", Target, *Data->yorDB, Filter);
    EXPECT_EQ(Dlg.chLookup->Items().Count(), 2);
    EXPECT_EQ(Dlg.pgLookup->Items().Count(), 2);
    const bool Ok = RunModal<help::TyorJumpForm>(Dlg, [](help::TyorJumpForm& F) {
        ChooseItem(*F.pgLookup, IndexOf(*F.pgLookup, "Name field"));
        EXPECT_EQ(F.Target(),
                  "APP\xBB"
                  "frmMain\xBB"
                  "edName");
        ChooseItem(*F.bkLookup, IndexOf(*F.bkLookup, "Company notes"));
        EXPECT_EQ(F.Target(), "CO");
        EXPECT_EQ(F.chLookup->Items().Count(), 1);
        // The hidden book must still be in the box after another book was chosen, or there would
        // be no way back to it.
        ChooseItem(*F.bkLookup, IndexOf(*F.bkLookup, "Application"));
        ChooseItem(*F.chLookup, IndexOf(*F.chLookup, "Other window"));
        TUiDriver::ClickCenter(*F.InsertLink);
    });
    EXPECT_TRUE(Ok);
    EXPECT_EQ(Dlg.Target(),
              "APP\xBB"
              "frmOther");
}

}  // namespace
}  // namespace jumpdlg_test
