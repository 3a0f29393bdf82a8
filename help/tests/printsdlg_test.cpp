// The print-selection dialog opened by the help window's "Print" on a
// fixture manual under Qt's offscreen platform: ticks by real clicks, the
// counter, "All" and "Below", and the chosen pages printed into a PDF file
// read back with Poppler's pdftotext.
#include "help/printsdlg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "help/tests/dialog_shots.h"
#include "help/tests/entries_world.h"
#include "help/tests/viewer_world.h"

namespace printsdlg_test {
namespace {

using help::TyorPrintsForm;
using help::entries_world::Box;
using help::entries_world::Form;
using help::entries_world::TPdfPrinter;
using help::entries_world::TPerson;
using help::entries_world::TStep;
using help::viewer_world::Narrow;
using platform::TElTreeItem;
using platform::TUiDriver;
using richtext::testing::SettleEvents;

using Strings = std::vector<std::string>;

// The helpers reach the dialog's tree by clicks at computed pixel positions, so a row has to be
// visible before it is clicked. The click helpers settle the pending events before they return, so
// that the next check reads the finished state.
class Prints : public help::viewer_world::ViewerWorld {
  protected:
    // The developer book APP shows too.
    Prints() { AtLevel(1, "APP"); }

    // "Print" chosen while Work handles the dialog and a person answers
    // what follows; what showed, in order.
    Strings Open(const std::function<void(TyorPrintsForm&)>& Work, std::vector<TStep> Then = {}) {
        // The dialog itself is the first step. The steps of Then answer the windows that Work's
        // own clicks bring up, in the order they are expected.
        std::vector<TStep> Steps = {Form<TyorPrintsForm>("yorPrintsForm", Work)};
        for (TStep& Step : Then) Steps.push_back(std::move(Step));
        TPerson Person(std::move(Steps));
        Viewer->Print1->Click();
        Settle();
        // Catches a step whose window did not show. Without it a Work that was not run would leave
        // its expectations unchecked; the last test throws the returned list away and relies on
        // this line.
        EXPECT_TRUE(Person.AllDone());
        return Person.Seen;
    }
    // The item list is flat and holds nested items too, so a page under a closed parent is found
    // as well. The first match wins, which is why the titles asked for have to be unique in the
    // tree.
    static TElTreeItem* Find(TyorPrintsForm& F, const std::string& Title) {
        platform::TElTreeItems& Items = F.ToC->Items();
        for (int32_t i = 0; i < Items.Count(); ++i)
            if (Narrow(Items.Item(i)->Text()) == Title) return Items.Item(i);
        ADD_FAILURE() << "no item " << Title;
        return nullptr;
    }
    // Opens the item's closed parents by clicks on their buttons, the
    // topmost first.
    static void Reveal(TyorPrintsForm& F, TElTreeItem* Item) {
        // Walking up and inserting at the front puts the root first: for "OK button" the list is
        // Application, Main window. A parent that sits in a closed branch has no row to click
        // until the one above it is open.
        std::vector<TElTreeItem*> Parents;
        for (TElTreeItem* P = Item->Parent(); P; P = P->Parent())
            Parents.insert(Parents.begin(), P);
        for (TElTreeItem* P : Parents) {
            // The button toggles, so a click on an open parent would close it.
            if (P->Expanded()) continue;
            // Read inside the loop, because opening the parent before moves the rows below it.
            const platform::TRect R = F.ToC->GetItemRect(P);
            // The x position grows by 16 a level: 10 for a root item, 26 for one at level 1.
            TUiDriver::Click(*F.ToC, 2 + P->Level() * 16 + 8, (R.Top + R.Bottom) / 2);
            SettleEvents();
        }
    }
    // A click on the item's check box (a root button's width in from its
    // level's indent) or on its text.
    static void ClickBox(TyorPrintsForm& F, const std::string& Title) {
        TElTreeItem* Item = Find(F, Title);
        Reveal(F, Item);
        const platform::TRect R = F.ToC->GetItemRect(Item);
        // For "Main window" at level 1 this gives x = 39, for a page at level 2 it gives 55.
        TUiDriver::Click(*F.ToC, 2 + (Item->Level() + 1) * 16 + 5, (R.Top + R.Bottom) / 2);
        SettleEvents();
    }
    static void ClickText(TyorPrintsForm& F, const std::string& Title) {
        TElTreeItem* Item = Find(F, Title);
        Reveal(F, Item);
        const platform::TRect R = F.ToC->GetItemRect(Item);
        // At level 1 this is x = 84, well to the right of the box at 39. The click chooses the
        // item that "Below" starts from.
        TUiDriver::Click(*F.ToC, 2 + (Item->Level() + 1) * 16 + 50, (R.Top + R.Bottom) / 2);
        SettleEvents();
    }
    static void Press(platform::TWinControl& Control) {
        TUiDriver::ClickCenter(Control);
        SettleEvents();
    }
    // Counts the boxes in the tree itself, apart from the dialog's own Selected() and counter, so
    // that a test can compare the two.
    static int32_t Ticked(TyorPrintsForm& F) {
        int32_t N = 0;
        for (int32_t i = 0; i < F.ToC->Items().Count(); ++i) N += F.ToC->Items().Item(i)->Checked();
        return N;
    }
};

TEST_F(Prints, TheCounterFollowsTicksAllAndBelow) {
    const Strings Seen = Open([](TyorPrintsForm& F) {
        EXPECT_EQ(F.Caption(), u"yorPrintsForm");
        EXPECT_EQ(F.SelCount->Caption(), u"0");
        // The whole manual as the help window's filter shows it, unticked.
        EXPECT_EQ(help::viewer_world::DumpTree(*F.ToC),
                  "(Application 0 [(Main window 2 [(Name field 4) (OK button 4)]) (Other window "
                  "2)]) (Company notes 0 [(Company main 2 [(Company OK 4)])])");
        // Taken from the tree, not written as a number; with the tree above it is 8.
        const int32_t All = F.ToC->Items().Count();
        EXPECT_EQ(Ticked(F), 0);
        Strings Users;
        for (int32_t i = 0; i < F.Contributions->Count(); ++i)
            Users.push_back(F.ContributorCode(i));
        // Sorts the local copy alone, since the order of the list is not under test. The caption
        // check below uses an index in the dialog's own order.
        std::sort(Users.begin(), Users.end());
        EXPECT_EQ(Users, (Strings{"!", "&", "alice", "bob"}));
        // The company's code shows as it is, not as an accelerator mark.
        EXPECT_EQ(F.Contributions->Items(1), u"&&");
        // Shown because the fixture has texts of alice and bob, yet unticked at the start. The
        // printing tests build on these opening states.
        EXPECT_TRUE(F.Personal->Visible());
        EXPECT_TRUE(F.Developer->Checked());
        EXPECT_TRUE(F.Company->Checked());
        EXPECT_FALSE(F.Personal->Checked());

        ClickBox(F, "OK button");
        EXPECT_EQ(F.SelCount->Caption(), u"1");
        ClickBox(F, "Company OK");
        EXPECT_EQ(F.SelCount->Caption(), u"2");
        // A second click on the same box takes the tick back, which leaves "Company OK".
        ClickBox(F, "OK button");
        EXPECT_EQ(F.SelCount->Caption(), u"1");
        // One item is already ticked here; it must not be counted twice.
        Press(*F.AllTick);
        EXPECT_EQ(F.Selected(), All);
        EXPECT_EQ(Ticked(F), All);
        Press(*F.AllCross);
        EXPECT_EQ(F.SelCount->Caption(), u"0");
        EXPECT_EQ(Ticked(F), 0);
        // "Below" on the main window: it and its two pages; a second tick
        // touches nothing new.
        ClickBox(F, "Other window");
        ClickText(F, "Main window");
        Press(*F.BelowTick);
        // "Other window" was ticked before and is a sibling, not below: 1 + 3 = 4.
        EXPECT_EQ(F.Selected(), 4);
        EXPECT_TRUE(Find(F, "Name field")->Checked());
        Press(*F.BelowTick);
        EXPECT_EQ(F.Selected(), 4);
        ClickBox(F, "OK button");
        EXPECT_EQ(F.Selected(), 3);
        // "OK button" is already unticked, so two ticks go and 3 becomes 1. The one left is "Other
        // window", outside the branch.
        Press(*F.BelowCross);
        EXPECT_EQ(F.Selected(), 1);
        EXPECT_EQ(Ticked(F), 1);
        ClickBox(F, "Name field");
        help::dialog_shots::CompareFormWithGolden(F, "prints-dialog.png");
        F.Close();
    });
    EXPECT_EQ(Seen, Strings{"[yorPrintsForm]"});
}

TEST_F(Prints, TheTickedLayersPrintOneDocumentAPageWithoutEmptyOnes) {
    if (help::entries_world::Output("command -v pdftotext").empty())
        GTEST_SKIP() << "pdftotext is not installed";
    // Ticked holds titles to click, the three flags the wanted state of the layer boxes,
    // Contributors the user codes to tick, and Pages the text expected on the PDF's pages in
    // order.
    struct Case {
        Strings Ticked;
        bool Developer, Company, Personal;
        Strings Contributors;
        Strings Pages;
    };
    // Pages follow the tree, not the order of the clicks: the first case ticks "OK button" first,
    // yet "Name field" prints first. An entry with two layers gives two pages, developer before
    // company.
    const Case kCases[] = {
        {{"OK button", "Name field"},
         true,
         false,
         false,
         {},
         {"Developer text of the name field", "Developer text of the OK button"}},
        // The main window has no text in any layer: no page, no break.
        {{"Main window", "OK button"},
         true,
         true,
         false,
         {},
         {"Developer text of the OK button", "Company text of the OK button"}},
        {{"OK button", "Company OK"},
         false,
         false,
         true,
         {"alice", "bob"},
         {"Alice on the OK button", "Bob on the OK button", "Bob on the company button"}},
        // A user id with a quote is looked up as it is.
        {{"Name field"}, false, false, true, {"o'neil"}, {"O'Neil on the name field"}},
    };
    // Entry 4 is "Name field". The row has to exist before the dialog opens and lists the
    // contributors.
    Execute(help::testing::InsertDocumentSQL(
        4, "o'neil", help::viewer_world::PageText("O'Neil on the name field")));
    for (const Case& c : kCases) {
        // The first expected page names the case, so Pages must not be empty.
        SCOPED_TRACE(c.Pages.front());
        TPdfPrinter Pdf("prints.pdf");
        const Strings Seen = Open(
            [&c](TyorPrintsForm& F) {
                for (const std::string& Title : c.Ticked) ClickBox(F, Title);
                // Pressed only on a difference, since a press toggles. In the first case Developer
                // is left alone and Company is pressed once.
                if (F.Developer->Checked() != c.Developer) Press(*F.Developer);
                if (F.Company->Checked() != c.Company) Press(*F.Company);
                if (F.Personal->Checked() != c.Personal) Press(*F.Personal);
                for (int32_t i = 0; i < F.Contributions->Count(); ++i) {
                    // Compared by code, not by caption, because a caption may have its "&"
                    // doubled.
                    const std::string User = F.ContributorCode(i);
                    if (std::find(c.Contributors.begin(), c.Contributors.end(), User) !=
                        c.Contributors.end())
                        TUiDriver::Click(*F.Contributions->CheckBox(i), 6, 10);
                }
                SettleEvents();
                Press(*F.AdvGlowButton5);
                F.Close();
            },
            {Form<platform::TForm>("PrinterSetupDialog",
                                   help::entries_world::ConfirmPrinterSetup)});
        EXPECT_EQ(Seen, (Strings{"[yorPrintsForm]", "[Print Setup]"}));
        EXPECT_EQ(Pdf.Pages(), c.Pages);
    }
}

// Two ways to have nothing to print: no entry ticked, then an entry ticked with the three layers
// off. Personal needs no click, as it starts unticked.
TEST_F(Prints, NothingTickedOrNoLayerPrintsNothing) {
    TPdfPrinter Pdf("nothing.pdf");
    const Strings Seen = Open(
        [](TyorPrintsForm& F) {
            Press(*F.AdvGlowButton5);
            ClickBox(F, "OK button");
            Press(*F.Developer);
            Press(*F.Company);
            Press(*F.AdvGlowButton5);
            F.Close();
        },
        {Box(u"OK"), Box(u"OK")});
    // The same message comes twice and no printer setup window shows, so the dialog gives up
    // before asking for a printer.
    EXPECT_EQ(Seen, (Strings{"[yorPrintsForm]", "Nothing selected to print.",
                             "Nothing selected to print."}));
    EXPECT_FALSE(Pdf.Exists());
}

TEST_F(Prints, WithoutAnyDocumentTheContributionsAndPersonalAreHidden) {
    // Done before Open, because the dialog decides what to show from the documents present when it
    // opens.
    Execute("DELETE FROM Documents");
    Open([](TyorPrintsForm& F) {
        EXPECT_FALSE(F.Contributions->Visible());
        EXPECT_FALSE(F.Personal->Visible());
        EXPECT_TRUE(F.Developer->Visible());
        F.Close();
    });
}

}  // namespace
}  // namespace printsdlg_test
