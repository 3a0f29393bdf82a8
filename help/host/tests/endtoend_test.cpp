// The help system end to end, as a person uses it through the demonstration
// host under Qt's offscreen platform with real keys and mouse events, on a
// help folder that the manual driver made from the demonstration manual:
// F1 over a control, reading, a rollover hint, a jump link and Back, the
// layers' fallback, word search, merge, a company text typed and posted and
// read back through a second session beside a freshly made folder; damaged
// help folders met by F1, search and post; and screenshots of each.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/stripedgrid.h"
#include "help/helpdatabase.h"
#include "help/host/tests/host_program.h"
#include "help/host/unit1.h"
#include "help/jumpdlg.h"
#include "help/smalldialogs.h"
#include "help/tests/dialog_shots.h"
#include "help/tests/entries_world.h"
#include "help/tests/manual_world.h"
#include "help/tests/viewer_world.h"
#include "help/viewerform.h"
#include "platform/graphics/graphics.h"
#include "platform/ui/qt/uidriver.h"
#include "richtext/layout/enginepaint.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/textblock.h"
#include "richtext/model/textobj.h"
#include "richtext/ui/tests/dialog_answers.h"
#include "richtext/ui/tests/dialog_run.h"
#include "richtext/ui/tests/grab_golden.h"

namespace endtoend_test {
namespace {

namespace fs = std::filesystem;
using help::entries_world::TPerson;
using help::host_program::HostProgram;
using help::host_program::RunDriver;
using help::manual_world::TRows;
using help::viewer_world::ChooseFromMenu;
using help::viewer_world::ClickMenuItem;
using help::viewer_world::Narrow;
using platform::TUiDriver;
using richtext::TLXOTextObjType;

constexpr int32_t kCtrl = 0x04000000;
constexpr int32_t kShift = 0x02000000;
constexpr int32_t kKeyE = 0x45;
constexpr int32_t kKeyHome = 0x01000010;
constexpr int32_t kKeyEnd = 0x01000011;
constexpr int32_t kKeyEscape = 0x01000000;

// Texts of the demonstration manual.
const char* const kStopwatch =
    "The stopwatch shows the hours, minutes and seconds of the current call in three "
    "seven-segment displays.The keys that work in the help window are in the table of keys.";
const char* const kSecondCounter = "The second counter button: the calls taken today.";
const char* const kStopwatchHint = "Each digit is drawn from seven lit bars, as on a clock radio.";

std::string HostGoldenPath(const std::string& Name) {
    if (const char* Dir = std::getenv("HM_SOURCE_DIR"))
        return std::string(Dir) + "/help/host/tests/golden/" + Name;
    const std::string Here = __FILE__;
    return Here.substr(0, Here.find_last_of('/') + 1) + "golden/" + Name;
}

// Form grabbed and compared with the golden <Name> kept beside these tests.
// The window may still be taking a size or zoom it was given (a loaded
// machine delivers the delayed updates late), so it is grabbed again for a
// while until it shows the golden; the last grab is the one reported.
void CompareWithGolden(platform::TForm& Shown, const std::string& Name, int32_t Tolerance = 60) {
    const std::string GoldenPath = HostGoldenPath(Name);
    std::unique_ptr<platform::TBitmap> Golden = richtext::testing::ReadPngFile(GoldenPath);
    std::unique_ptr<platform::TBitmap> Shot = richtext::testing::GrabControl(Shown, Shown);
    for (int32_t Try = 0; Golden && Try < 60; ++Try) {
        if (help::dialog_shots::DifferingPixels(*Shot, *Golden) <= Tolerance) break;
        TUiDriver::WaitFor([] { return false; }, 50);
        Shot = richtext::testing::GrabControl(Shown, Shown);
    }
    help::dialog_shots::CompareShotWithGoldenAt(*Shot, GoldenPath, Name, Tolerance);
}

// Every row of the help folder's two tables, read through a session of its
// own that is gone when this returns.
TRows TablesOf(const std::string& Folder) {
    platform::TComponent Owner(nullptr);
    dbengine::TBVXQuery* Reader = nullptr;
    TRows Rows = help::manual_world::ReadBackRows(
        Owner, Folder, Reader,
        "SELECT _ID, _Book, _Chapter, _Page, _Link, _Title, _Sort, _Developer FROM Contents "
        "ORDER BY _ID");
    for (const std::string& Row : help::manual_world::ReadBackRows(
             Owner, Folder, Reader,
             "SELECT _fkContents, _fkUser, _Document FROM Documents ORDER BY _fkContents, "
             "_fkUser"))
        Rows.push_back(Row);
    return Rows;
}

// The plain text of a page in the native format.
std::string PlainTextOf(const std::string& Page) {
    platform::TForm Holder(nullptr);
    auto* Editor = new richtext::TLXORichText(&Holder);
    Editor->SetParent(&Holder);
    Editor->SetBounds(0, 0, 600, 400);
    EXPECT_TRUE(Editor->InsertText(Page, "AUTO", true));
    std::string Plain;
    Editor->GetPlainText(Plain);
    return Plain;
}

class EndToEnd : public HostProgram {
  protected:
    EndToEnd() {
        EXPECT_EQ(RunDriver(ManualPath()), 0);
        dbengine::Engine()->SetActive(false);
    }

    // F1 over a control of the host: the help window shown, placed at the
    // size of its design for the screenshots.
    template <class TControl>
    help::TzuvYORVForm& OpenOver(TControl& Control) {
        F1Over(Control);
        EXPECT_TRUE(TUiDriver::WaitFor([&] { return ViewerShown(); }));
        help::TzuvYORVForm& V = *Viewer();
        V.SetBounds(0, 0, help::VIEWER_CLIENT_WIDTH, help::VIEWER_CLIENT_HEIGHT);
        Settle();
        return V;
    }
    static void Press(int32_t Key, int32_t Modifiers = 0) {
        TUiDriver::KeyClick(Key, Modifiers, u"");
        Settle();
    }
    template <class TControl>
    static void Click(TControl& Control) {
        TUiDriver::ClickCenter(Control);
        Settle();
    }
    // "Actions", then its first item "Show Navigator".
    void ShowNavigator() {
        help::TzuvYORVForm& V = *Viewer();
        TUiDriver::PointerTo(*V.DoActions, 10, 10);
        TUiDriver::ClickCenter(*V.DoActions);
        ClickMenuItem(*V.ActionsPopup, 0);
        ASSERT_TRUE(V.NavPanel->Visible());
    }
    // Text typed into Field after a click into it, then "Search" clicked.
    void Search(platform::TEdit& Field, const std::string& Text) {
        Click(Field);
        TUiDriver::Type(Text);
        Settle();
        Click(*Viewer()->DoSearch);
    }
    // A click in the middle of Item's line of the contents tree (Double:
    // a double click, which opens or closes it).
    void ClickItem(int32_t Entry, bool Double = false) {
        platform::TElTreeItem* Item = Viewer()->ItemOfEntry(Entry);
        ASSERT_NE(Item, nullptr) << "no item of entry " << Entry;
        const platform::TRect R = Viewer()->ToC->GetItemRect(Item);
        if (Double)
            TUiDriver::DoubleClick(*Viewer()->ToC, R.Left + 40, (R.Top + R.Bottom) / 2);
        else
            TUiDriver::Click(*Viewer()->ToC, R.Left + 40, (R.Top + R.Bottom) / 2);
        Settle();
    }
    TRows Results() { return help::viewer_world::SearchResultRows(*Viewer()->WordSearch); }
    // Which layer buttons are down and which struck out, as "D-- sss".
    std::string Layers() {
        std::string Down, Struck;
        for (int32_t L = 1; L <= 3; ++L) {
            controls::TzuvButton* B = Viewer()->LayerButton(L);
            Down += B->Down() ? "D" : "-";
            Struck += B->Font().Style().Contains(platform::TFontStyle::fsStrikeOut) ? "s" : "-";
        }
        return Down + " " + Struck;
    }
    std::string TitlePath() { return Narrow(Viewer()->TitlePath()); }
    // The page view's point inside the text that the first object of Type
    // opens (two characters past it).
    platform::TPoint PointInObject(TLXOTextObjType Type) {
        richtext::TLXOCustomRtfEdit& Page = *Viewer()->ViewPage;
        for (richtext::TParagraph* Par = Page.GetBodyBlock()->GetFirstPar(); Par;
             Par = Par->NextPar())
            for (int32_t i = 0; i < Par->Count(); ++i) {
                richtext::TLXOTextObj* Obj = Par->ObjectAt(i);
                if (!Obj || Obj->Type != Type ||
                    Obj->HasMode(richtext::TLXOTextObjMode::lxomClosing))
                    continue;
                int32_t Entry = 0, X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
                const int32_t Flags = richtext::TLXORTFEnginePaint::kPosWindowRelative;
                EXPECT_TRUE(Page.GetEngine()->PositionToWindow(Page.GetBodyBlock(), Par, i + 2,
                                                               Entry, X0, Y0, Flags));
                EXPECT_TRUE(Page.GetEngine()->PositionToWindow(Page.GetBodyBlock(), Par, i + 3,
                                                               Entry, X1, Y1, Flags));
                return platform::TPoint{(X0 + X1) / 2, Y0 + 4};
            }
        ADD_FAILURE() << "no text object of type " << static_cast<int>(Type);
        return platform::TPoint{0, 0};
    }
    // The page's text objects as "type:source" (opening ends) and "/type".
    TRows ObjectsOnPage() {
        TRows Out;
        richtext::TParagraph* Par = Viewer()->ViewPage->GetBodyBlock()->GetFirstPar();
        for (; Par; Par = Par->NextPar())
            for (int32_t i = 0; i < Par->Count(); ++i)
                if (richtext::TLXOTextObj* Obj = Par->ObjectAt(i)) {
                    const std::string Type = std::to_string(static_cast<int>(Obj->Type));
                    Out.push_back(Obj->HasMode(richtext::TLXOTextObjMode::lxomClosing)
                                      ? "/" + Type
                                      : Type + ":" + Obj->Source);
                }
        return Out;
    }
    bool StillEditing() {
        return Viewer()->EditMode() && !Viewer()->ViewPage->GetReadonly() &&
               Viewer()->EditPage->Checked();
    }
    // "Company" pressed, the caret at the end of the page, Ctrl+E and Text
    // typed.
    void TypeCompanyText(const std::string& Text) {
        help::TzuvYORVForm& V = *Viewer();
        Click(*V.showCpyHelp);
        ASSERT_TRUE(V.Advanced->Visible());
        TUiDriver::Click(*V.ViewPage, 200, 120);
        Settle();
        Press(kKeyEnd, kCtrl);
        Press(kKeyE, kCtrl);
        ASSERT_TRUE(StillEditing());
        TUiDriver::Type(Text);
        Settle();
    }
    // The host still takes a person's clicks: a check box of its pager.
    void HostStillRuns() {
        BackToHost();
        EXPECT_TRUE(Form->Visible());
        Form->pgMain->SetActivePage(Form->tsDiary);
        Settle();
        const bool Before = Form->cbLegend->Checked();
        Click(*Form->cbLegend);
        EXPECT_NE(Form->cbLegend->Checked(), Before);
    }
};

// F1 over the stopwatch's digits opens its page; resting on the hinted
// words shows the hint; the jump link "keys" shows the table of keys and
// Back returns.
TEST_F(EndToEnd, F1ReadingAHintAndAJumpLinkWithBack) {
    StartHost();
    help::TzuvYORVForm& V = OpenOver(*Form->glSeconds);
    EXPECT_EQ(Seen.Page, "pnlStopwatch");
    EXPECT_EQ(TitlePath(), "Project One \xBB Main form \xBB Stopwatch");
    EXPECT_EQ(ShownText(), kStopwatch);
    EXPECT_EQ(Layers(), "D-- ---");
    TUiDriver::PointerTo(*V.ViewPage, 5, 5);
    Settle();
    CompareWithGolden(V, "e2e-viewer-page.png");

    const platform::TPoint Hinted = PointInObject(TLXOTextObjType::lxoobjCustom);
    TUiDriver::PointerTo(*V.ViewPage, Hinted.X, Hinted.Y);
    ASSERT_TRUE(TUiDriver::WaitFor([&] { return V.rohViewer->Visible(); }));
    Settle();
    EXPECT_EQ(Narrow(V.rohViewer->Text()), kStopwatchHint);
    CompareWithGolden(V, "e2e-viewer-hint.png");
    V.Perform(platform::WM_TIMER, help::TzuvYORVForm::ROH_TIMER, 0);
    EXPECT_FALSE(V.rohViewer->Visible());

    const platform::TPoint Link = PointInObject(TLXOTextObjType::lxoobjHyperlink);
    TUiDriver::Click(*V.ViewPage, Link.X, Link.Y);
    ASSERT_TRUE(TUiDriver::WaitFor([&] { return SelectedTitle() == "Keys"; }));
    Settle();
    EXPECT_EQ(TitlePath(), "User guide \xBB Reference \xBB Keys");
    EXPECT_NE(ShownText().find("Opens the help window at the control under the pointer"),
              std::string::npos);
    EXPECT_TRUE(V.hBack->Enabled());
    Click(*V.hBack);
    EXPECT_EQ(SelectedTitle(), "Stopwatch");
    EXPECT_EQ(ShownText(), kStopwatch);
    EXPECT_TRUE(V.hForward->Enabled());

    // The table of keys says what Esc does, and Esc does it.
    Click(*V.hForward);
    ASSERT_EQ(SelectedTitle(), "Keys");
    EXPECT_NE(ShownText().find("Closes the help window"), std::string::npos) << ShownText();
    EXPECT_EQ(ShownText().find("Cancels"), std::string::npos) << ShownText();
    TUiDriver::Click(*V.ViewPage, 5, 5);
    Settle();
    TUiDriver::KeyClick(kKeyEscape, 0, u"");
    Settle();
    EXPECT_FALSE(V.Visible());
}

// The layers fall back: under "Personal" the personal text, else the
// company's, else the developer's; under "Developer" on a page without a
// developer text the personal one, else the company's. The button pressed
// stays down whichever text shows.
TEST_F(EndToEnd, TheLayersFallBack) {
    StartHost();
    help::TzuvYORVForm& V = OpenOver(*Form->glSeconds);
    ShowNavigator();
    Click(*V.showMyHelp);
    EXPECT_EQ(ShownText(), "My own note: stop the stopwatch before lunch.");
    EXPECT_EQ(Layers(), "--D ---");
    ClickItem(2);  // the chapter: developer and company texts
    EXPECT_EQ(TitlePath(), "Project One \xBB Main form \xBB ");
    EXPECT_EQ(ShownText(), "Our company uses the main form for the call desk.");
    EXPECT_EQ(Layers(), "--D --s");
    ClickItem(1);  // the book: the developer's text alone
    EXPECT_EQ(ShownText(),
              "Project One is the demonstration program of the help facility. Press F1 over any "
              "control to read about it.");
    EXPECT_EQ(Layers(), "--D -ss");

    // Back to the stopwatch, its link to the table of keys, and the call
    // desk pages beside that page in the tree.
    Click(*V.showAppHelp);
    Click(*V.hBack);
    Click(*V.hBack);
    ASSERT_EQ(ShownText(), kStopwatch);
    const platform::TPoint Link = PointInObject(TLXOTextObjType::lxoobjHyperlink);
    TUiDriver::Click(*V.ViewPage, Link.X, Link.Y);
    ASSERT_TRUE(TUiDriver::WaitFor([&] { return SelectedTitle() == "Keys"; }));
    Settle();
    ClickItem(47);
    EXPECT_EQ(TitlePath(), "User guide \xBB Reference \xBB Call desk notes");
    EXPECT_EQ(ShownText(), "I take the telephone queue first each morning.");
    EXPECT_EQ(Layers(), "D-- s--");
    ClickItem(48);
    EXPECT_EQ(TitlePath(), "User guide \xBB Reference \xBB Call desk rota");
    EXPECT_EQ(ShownText(), "The rota of the call desk hangs on the notice board.");
    EXPECT_EQ(Layers(), "D-- s-s");
}

// "Show Navigator" puts the focus into "All of these words"; one word
// typed and "Search" list the one page holding it, and its row shows it.
TEST_F(EndToEnd, ASearchListsThePageAndItsRowShowsIt) {
    StartHost();
    help::TzuvYORVForm& V = OpenOver(*Form->btnCounter2);
    EXPECT_EQ(ShownText(), kSecondCounter);
    ShowNavigator();
    EXPECT_TRUE(V.wantAll->Focused());
    TUiDriver::Type("telephone");
    Settle();
    Click(*V.DoSearch);
    ASSERT_EQ(Results(), TRows{"User guide/Reference/Call desk notes"});
    EXPECT_FALSE(V.MergeDocs->Visible());
    controls::TzuvDBGrid& Grid = *V.SearchResults;
    const platform::TRect First = Grid.CellRect(0, 1);
    TUiDriver::Click(Grid, (First.Left + First.Right) / 2, (First.Top + First.Bottom) / 2);
    Settle();
    EXPECT_EQ(TitlePath(), "User guide \xBB Reference \xBB Call desk notes");
    EXPECT_EQ(ShownText(), "I take the telephone queue first each morning.");
    CompareWithGolden(V, "e2e-viewer-search.png");
}

// At edit level 1 the pages found for a word are merged into the page view,
// one after another, and the navigator goes.
TEST_F(EndToEnd, FoundPagesMergedAtLevelOne) {
    StartHost();
    Form->Helper->EditLevel = 1;
    help::TzuvYORVForm& V = OpenOver(*Form->btnCounter2);
    ShowNavigator();
    Search(*V.wantAny, "rota telephone");
    ASSERT_EQ(Results(), (TRows{"User guide/Reference/Call desk notes",
                                "User guide/Reference/Call desk rota"}));
    ASSERT_TRUE(V.MergeDocs->Visible());
    Click(*V.MergeDocs);
    EXPECT_FALSE(V.NavPanel->Visible());
    const std::string Merged = ShownText();
    EXPECT_NE(Merged.find("I take the telephone queue first each morning."), std::string::npos);
    EXPECT_NE(Merged.find("The rota of the call desk hangs on the notice board."),
              std::string::npos);
    // The second page text, after the page break, brought into view.
    TUiDriver::Click(*V.ViewPage, V.ViewPage->Width() - 60, 300);
    Settle();
    Press(kKeyEnd, kCtrl);
    CompareWithGolden(V, "e2e-viewer-merged.png");
}

// "Company", Ctrl+E, typed words and Post store the company text; a second
// session then reads the company row with the typed words and every other
// row as a freshly made folder holds it.
TEST_F(EndToEnd, ACompanyTextTypedAndPostedIsStoredAndTheRestAsShipped) {
    StartHost();
    help::TzuvYORVForm& V = OpenOver(*Form->btnCounter2);
    TypeCompanyText(" Our desk counts transfers too.");
    EXPECT_EQ(ShownText(), std::string(kSecondCounter) + " Our desk counts transfers too.");
    CompareWithGolden(V, "e2e-viewer-edit.png");
    Click(*V.PostEdits);
    EXPECT_FALSE(V.EditMode());
    EXPECT_EQ(Layers(), "-D- --s");

    const std::string Fresh = Folder.Path + "fresh";
    ASSERT_EQ(RunDriver(Fresh), 0);
    const TRows Shipped = TablesOf(Fresh);
    TRows Now = TablesOf(ManualPath());
    const std::string CompanyRow = "12|&|";
    TRows Company;
    for (auto Row = Now.begin(); Row != Now.end();)
        if (Row->starts_with(CompanyRow)) {
            Company.push_back(Row->substr(CompanyRow.size()));
            Row = Now.erase(Row);
        } else {
            ++Row;
        }
    ASSERT_EQ(Company.size(), 1u);
    EXPECT_NE(PlainTextOf(Company[0])
                  .find(std::string(kSecondCounter) + " Our desk counts transfers too."),
              std::string::npos);
    EXPECT_EQ(Now, Shipped);
    // Every entry and every page file of the demonstration manual.
    const std::string Rows = help::host_program::ReadFile(fs::path(HM_DEMO_MANUAL) / "rows.sql");
    size_t Entries = 0;
    for (size_t At = Rows.find("INSERT INTO"); At != std::string::npos;
         At = Rows.find("INSERT INTO", At + 1))
        ++Entries;
    EXPECT_EQ(Shipped.size(), Entries + help::host_program::PageFiles().size());
}

// The jump-link and hint dialogs as they open over a page of the
// demonstration manual in edit mode; what they make is shown in the page.
TEST_F(EndToEnd, TheJumpLinkAndHintDialogs) {
    StartHost();
    help::TzuvYORVForm& V = OpenOver(*Form->btnCounter2);
    TypeCompanyText("");
    Press(kKeyHome, kCtrl);
    Press(kKeyEnd, kShift);
    {
        TPerson Person({help::entries_world::Form<help::TyorJumpForm>(
            "yorJumpForm", [](help::TyorJumpForm& F) {
                EXPECT_EQ(Narrow(F.jlText->Caption()), kSecondCounter);
                richtext::testing::ChooseItem(*F.bkLookup,
                                              F.bkLookup->Items().IndexOf("User guide"));
                EXPECT_EQ(F.Target(), "guide");
                Settle();
                CompareWithGolden(F, "e2e-jump-dialog.png", 0);
                TUiDriver::ClickCenter(*F.InsertLink);
            })});
        ChooseFromMenu(*V.mbDocument, {3, 1});
        ASSERT_TRUE(TUiDriver::WaitFor([&] { return Person.AllDone(); }));
        Settle();
    }
    EXPECT_EQ(ObjectsOnPage(), (TRows{"2:guide", "/2"}));
    // The page focused by a click beside its text, away from the link.
    TUiDriver::Click(*V.ViewPage, V.ViewPage->Width() - 60, 300);
    Settle();
    Press(kKeyHome, kCtrl);
    Press(kKeyEnd, kShift);
    {
        TPerson Person({help::entries_world::Form<help::TyorROHEditForm>(
            "yorROHEditForm", [](help::TyorROHEditForm& F) {
                EXPECT_EQ(Narrow(F.rohDisp->Caption()), kSecondCounter);
                TUiDriver::Type("Counts the calls answered since midnight.");
                Settle();
                CompareWithGolden(F, "e2e-hint-dialog.png", 0);
                TUiDriver::ClickCenter(*F.CreateRolloverHint);
            })});
        ChooseFromMenu(*V.mbDocument, {3, 2});
        ASSERT_TRUE(TUiDriver::WaitFor([&] { return Person.AllDone(); }));
        Settle();
    }
    const TRows Objects = ObjectsOnPage();
    EXPECT_NE(
        std::find(Objects.begin(), Objects.end(), "0:Counts the calls answered since midnight."),
        Objects.end());
    Click(*V.CancelEdits);
    EXPECT_FALSE(V.EditMode());
    EXPECT_TRUE(ObjectsOnPage().empty());
}

// A manual whose catalog a newer engine wrote: F1 gives the engine's
// message each time and shows no window; the host keeps running.
TEST_F(EndToEnd, ACatalogOfANewerEngineVersion) {
    help::manual_world::StampNewerCatalog(fs::path(ManualPath()) / "Manual" / "BVXDatabase.BVXCat");
    StartHost();
    for (platform::TWinControl* Control :
         std::vector<platform::TWinControl*>{Form->btnCounter2, Form->sgOrders}) {
        richtext::testing::TDialogAnswers Answers;
        F1Over(*Control);
        ASSERT_TRUE(TUiDriver::WaitFor([&] { return !Answers.Boxes.empty(); }));
        Settle();
        ASSERT_EQ(Answers.Boxes.size(), 1u);
        const std::string Text = Narrow(Answers.Boxes[0].Text);
        EXPECT_NE(Text.find("Error #100 "), std::string::npos) << Text;
        EXPECT_NE(Text.find("The object has been updated by a newer version of the engine"),
                  std::string::npos)
            << Text;
        EXPECT_FALSE(ViewerShown());
        HostStillRuns();
    }
}

// A manual whose Documents file was cut while the window is open: the
// search, a page chosen in the tree, the post and F1 that meet it each give
// the engine's message; the window goes on, the failed post keeps the typed
// text in the editor, and the host keeps running.
TEST_F(EndToEnd, ACutDocumentsFile) {
    StartHost();
    help::TzuvYORVForm& V = OpenOver(*Form->btnCounter2);
    ShowNavigator();
    const fs::path Documents = fs::path(ManualPath()) / "Manual" / "Documents.BVXTbl";
    fs::resize_file(Documents, fs::file_size(Documents) / 3);
    const char* const kCorrupt = "Error #601 The table Documents is corrupt";
    const auto Says = [](richtext::testing::TDialogAnswers& Answers, const char* What) {
        EXPECT_TRUE(TUiDriver::WaitFor([&] { return !Answers.Boxes.empty(); })) << What;
        Settle();
        if (Answers.Boxes.empty()) return std::string();
        return Narrow(Answers.Boxes[0].Text);
    };
    {
        richtext::testing::TDialogAnswers Answers;
        Search(*V.wantAll, "telephone");
        EXPECT_NE(Says(Answers, "search").find(kCorrupt), std::string::npos);
    }
    {
        // A page chosen in the tree.
        richtext::testing::TDialogAnswers Answers;
        ClickItem(13);
        EXPECT_NE(Says(Answers, "tree").find(kCorrupt), std::string::npos);
        EXPECT_TRUE(V.Visible());
        ClickItem(12);
    }
    {
        richtext::testing::TDialogAnswers Answers;
        TypeCompanyText(" kept words");
        const std::string Typed = ShownText();
        Click(*V.PostEdits);
        EXPECT_NE(Says(Answers, "post").find(kCorrupt), std::string::npos);
        EXPECT_TRUE(StillEditing());
        EXPECT_EQ(ShownText(), Typed);
        EXPECT_NE(Typed.find("kept words"), std::string::npos);
    }
    V.Close();
    HostStillRuns();
    {
        richtext::testing::TDialogAnswers Answers;
        F1Over(*Form->btnCounter3);
        EXPECT_NE(Says(Answers, "F1").find(kCorrupt), std::string::npos);
    }
    HostStillRuns();
}

// The host in front as it first shows, through these tests' program: the
// same picture as the host's own look test.
TEST_F(EndToEnd, TheHostAsItShows) {
    StartHost();
    TUiDriver::PointerTo(*Form->pnlStatistics, 20, 20);
    Settle();
    help::dialog_shots::CompareFormWithGolden(*Form, "host-form.png", 50);
}

}  // namespace
}  // namespace endtoend_test
