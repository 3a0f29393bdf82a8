// The help window on a fixture manual under Qt's offscreen platform: the
// path tree and the full tree, children loaded as items open, the page of a
// selection with its title path and layer marks, the fallback between
// layers, the actions menu, and the entries made at the company's level.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "help/tests/viewer_world.h"
#include "platform/graphics/imagefile.h"
#include "richtext/ui/tests/grab_golden.h"

namespace viewerform_test {
namespace {

using help::viewer_world::kKeyN;
using help::viewer_world::kKeyY;
using help::viewer_world::Narrow;
using help::viewer_world::PageText;
using help::viewer_world::TKeyAnswers;
using help::viewer_world::TRows;
using help::viewer_world::ViewerWorld;

using ViewerTrees = ViewerWorld;
using ViewerPages = ViewerWorld;
using ViewerLookup = ViewerWorld;

// The path tree of a context: its parents up to the book, its siblings
// and the other books the filter shows, ordered by sort number; a book
// context holds only its book.
TEST_F(ViewerTrees, PathTreeShowsTheContextAmongItsParentsSiblingsAndOtherBooks) {
    struct Case {
        const char* Book;
        const char* Chapter;
        const char* Page;
        const char* Tree;
        const char* Selected;
        const char* Title;
    };
    const Case kCases[] = {
        {"APP", "frmMain", "btnOK",
         "(Application 1 [(Main window 3 [(Name field 4) (OK button 4)])]) (Company notes 0)",
         "OK button", "Application \xBB Main window \xBB OK button"},
        {"APP", "frmMain", "",
         "(Application 1 [(Main window 5) (Other window 4)]) (Company notes 0)", "Main window", ""},
        // A page that does not exist: its chapter is the context (which has
        // no page text: no title path either).
        {"APP", "frmMain", "nothing",
         "(Application 1 [(Main window 5) (Other window 4)]) (Company notes 0)", "Main window", ""},
        {"CO", "", "", "(Company notes 0)", "Company notes", ""},
        // The chapter code frmMain of the other book.
        {"CO", "frmMain", "btnOK", "(Company notes 1 [(Company main 3 [(Company OK 4)])])",
         "Company OK", "Company notes \xBB Company main \xBB Company OK"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.Book) + "/" + c.Chapter + "/" + c.Page);
        Viewer->ToC->Items().Clear();
        Viewer->ShowContext(c.Book, c.Chapter, c.Page);
        EXPECT_EQ(help::viewer_world::DumpTree(*Viewer->ToC), c.Tree);
        ASSERT_NE(Viewer->ToC->Selected(), nullptr);
        EXPECT_EQ(Narrow(Viewer->ToC->Selected()->Text()), c.Selected);
        EXPECT_EQ(Narrow(Viewer->TitlePath()), c.Title);
        EXPECT_TRUE(Viewer->ToC->Enabled());
    }
}

// The title path: a book's title followed by the separator, a chapter's
// book and chapter titles each followed by it, a page's three titles with
// the separator between them.
TEST_F(ViewerPages, TitlePathShowsTheContextsLevels) {
    Execute(help::testing::InsertDocumentSQL(6, "!", PageText("About the company")));
    Execute(help::testing::InsertDocumentSQL(2, "&", PageText("About the main window")));
    struct Case {
        const char* Book;
        const char* Chapter;
        const char* Page;
        const char* Title;
        const char* Shown;
    };
    const Case kCases[] = {
        {"CO", "", "", "Company notes \xBB ", "About the company"},
        {"APP", "frmMain", "", "Application \xBB Main window \xBB ", "About the main window"},
        {"APP", "frmMain", "btnOK", "Application \xBB Main window \xBB OK button",
         "Developer text of the OK button"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Title);
        Viewer->ToC->Items().Clear();
        Viewer->ShowContext(c.Book, c.Chapter, c.Page);
        EXPECT_EQ(Narrow(Viewer->TitlePath()), c.Title);
        EXPECT_EQ(PageShown(), c.Shown);
    }
}

// The page's option sets as the form gives them: each listed option is set
// (the create-table command then works inside a table, and the page paints
// through its own buffer).
TEST_F(ViewerPages, ThePageCarriesTheFormsOptions) {
    using richtext::TLXOEditOption;
    using richtext::TLXOFormatOption;
    using richtext::TLXOFormatOptionEx;
    using richtext::TLXOViewOption;
    richtext::TLXORTFEnginePaint* Engine = Viewer->ViewPage->GetEngine();
    for (TLXOEditOption Option :
         {TLXOEditOption::lxoTableResizing, TLXOEditOption::lxoTableColumnResizing,
          TLXOEditOption::lxoTableRowResizing, TLXOEditOption::lxoClearAttrOnStyleChange,
          TLXOEditOption::lxoObjectMoving, TLXOEditOption::lxoObjectResizingWidth,
          TLXOEditOption::lxoObjectResizingHeight, TLXOEditOption::lxoObjectResizingKeepRatio,
          TLXOEditOption::lxoObjectSelecting, TLXOEditOption::lxoObjectDeletion,
          TLXOEditOption::lxoSpreadsheetCursorMovement, richtext::lxoAutoInsertRow,
          TLXOEditOption::lxoActivateUndo, TLXOEditOption::lxoActivateUndoHotkey,
          TLXOEditOption::lxoActivateRedo, TLXOEditOption::lxoActivateRedoHotkey,
          TLXOEditOption::lxoMoveCPOnPageUpDown, richtext::lxoAllowCreateTableInTable}) {
        SCOPED_TRACE(static_cast<int>(Option));
        EXPECT_TRUE(Engine->EditOptions.Contains(Option));
    }
    EXPECT_TRUE(Engine->EditOptionsEx.Contains(richtext::lxoKeepCellsWhenCombiningCells));
    for (TLXOViewOption Option :
         {TLXOViewOption::lxoTraditionalMisspellMarkers, TLXOViewOption::lxoUseOwnDoubleBuffer}) {
        SCOPED_TRACE(static_cast<int>(Option));
        EXPECT_TRUE(Viewer->ViewPage->ViewOptions().Contains(Option));
    }
    EXPECT_TRUE(Viewer->ViewPage->FormatOptions().Contains(TLXOFormatOption::lxoUseHyphenation));
    for (TLXOFormatOptionEx Option :
         {TLXOFormatOptionEx::lxoDisableAutosizeTables, TLXOFormatOptionEx::lxofIgnoreKeep,
          TLXOFormatOptionEx::lxofIgnoreKeepN, TLXOFormatOptionEx::lxofNewKeepNSupport}) {
        SCOPED_TRACE(static_cast<int>(Option));
        EXPECT_TRUE(Viewer->ViewPage->FormatOptionsEx().Contains(Option));
    }
}

TEST_F(ViewerTrees, TheTopmostItemIsBoldWithForcedButtonsAndItemsKeepTheirColumns) {
    Viewer->ShowContext("APP", "frmMain", "btnOK");
    platform::TElTreeItem* Book = Viewer->ToC->Items().RootItem(0);
    EXPECT_TRUE(Book->Bold());
    EXPECT_FALSE(Book->ParentStyle());
    EXPECT_TRUE(Book->ForceButtons());
    platform::TElTreeItem* Page = Viewer->ItemOfEntry(3);
    ASSERT_NE(Page, nullptr);
    EXPECT_EQ(Page->ColumnText(), (std::vector<std::u16string>{u"2", u"Y"}));
    EXPECT_EQ(Viewer->ItemOfEntry(6)->ColumnText(), (std::vector<std::u16string>{u"2", u"N"}));
}

// A context already in the tree is selected there: the tree stays as it is.
TEST_F(ViewerTrees, AContextInTheTreeIsSelectedWithoutRebuildingIt) {
    Viewer->ShowContext("APP", "frmMain", "btnOK");
    const std::string Before = help::viewer_world::DumpTree(*Viewer->ToC);
    platform::TElTreeItem* Field = Viewer->ItemOfEntry(4);
    Viewer->ShowContext("APP", "frmMain", "edName");
    EXPECT_EQ(help::viewer_world::DumpTree(*Viewer->ToC), Before);
    EXPECT_EQ(Viewer->ToC->Selected(), Field);
    EXPECT_EQ(PageShown(), "Developer text of the name field");
    // No entry of the context: nothing changes.
    Viewer->ShowContext("NONE", "x", "y");
    EXPECT_EQ(Viewer->ToC->Selected(), Field);
    EXPECT_EQ(PageShown(), "Developer text of the name field");
}

// The full tree: every entry the book filter shows, an entry whose parent
// is filtered out dropped with it (the chapter of the hidden book); one
// whose parent's id lies below the smallest shown id has no slot to move
// under and stays at the top (the other window of the developer's book).
// Pages with children show image 7.
TEST_F(ViewerTrees, FullTreeHoldsTheFilteredManual) {
    struct Case {
        const char* Books;
        const char* Tree;
    };
    const Case kCases[] = {
        {"", "(Other window 2) (Company notes 0 [(Company main 2 [(Company OK 4)])])"},
        {"APP",
         "(Application 0 [(Main window 2 [(Name field 4) (OK button 4)]) (Other window 2)]) "
         "(Company notes 0 [(Company main 2 [(Company OK 4)])])"},
        {"HID, APP",
         "(Application 0 [(Main window 2 [(Name field 4) (OK button 4)]) (Other window 2)]) "
         "(Company notes 0 [(Company main 2 [(Company OK 4)])]) "
         "(Hidden book 0 [(Orphan chapter 2)])"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Books);
        AtLevel(1, c.Books);
        Viewer->LoadFullTree(*Viewer->ToC);
        EXPECT_EQ(help::viewer_world::DumpTree(*Viewer->ToC), c.Tree);
        EXPECT_EQ(Viewer->TitlePath(), u"");
    }
    // A page with a page below it.
    Execute(help::testing::InsertEntrySQL({11, "CO", "frmMain", "sub", 8, "Below OK", "1", false}));
    AtLevel(1, "");
    Viewer->LoadFullTree(*Viewer->ToC);
    EXPECT_EQ(help::viewer_world::DumpTree(*Viewer->ToC),
              "(Other window 2) (Company notes 0 [(Company main 2 [(Company OK 7 [(Below OK "
              "4)])])])");
}

// The tree's menu, chosen with the mouse, fills the tree with the manual.
TEST_F(ViewerTrees, TheTreeMenuDisplaysAllItems) {
    ShowNavigator();
    Viewer->ShowContext("APP", "frmMain", "btnOK");
    platform::TUiDriver::RightClick(*Viewer->ToC, 40, 8);
    ASSERT_TRUE(platform::TUiDriver::WaitFor([&] { return Viewer->TreePopup->Showing(); }));
    platform::TWinControl* Menu = Viewer->TreePopup->MenuWindow();
    ASSERT_NE(Menu, nullptr);
    platform::TUiDriver::Click(*Menu, 20, 10);
    ASSERT_TRUE(platform::TUiDriver::WaitFor([&] { return !Viewer->TreePopup->Showing(); }));
    Settle();
    EXPECT_EQ(help::viewer_world::DumpTree(*Viewer->ToC),
              "(Other window 2) (Company notes 0 [(Company main 2 [(Company OK 4)])])");
}

// A chapter of 80 pages (entries 110 to 189) of which the first, the last
// and every tenth have a page below them: in the path tree of one of its
// pages, exactly the siblings with children and the context page itself
// (it has a child) show image 5, the others image 4.
TEST_F(ViewerTrees, ManySiblingsShowWhichOfThemHaveChildren) {
    Execute(help::testing::InsertEntrySQL({100, "BIG", "", "", 0, "Big book", "1", true}));
    Execute(help::testing::InsertEntrySQL({101, "BIG", "ch", "", 100, "Big chapter", "1", true}));
    std::set<int32_t> WithChildren = {110, 189};
    for (int32_t ID = 120; ID < 190; ID += 10) WithChildren.insert(ID);
    int32_t Child = 300;
    for (int32_t ID = 110; ID < 190; ++ID) {
        const std::string Code = "p" + std::to_string(ID);
        const std::string Sort = std::to_string(ID);
        Execute(help::testing::InsertEntrySQL(
            {ID, "BIG", "ch", Code.c_str(), 101, Code.c_str(), Sort.c_str(), true}));
        if (WithChildren.count(ID)) {
            const std::string Below = "below" + Code;
            Execute(help::testing::InsertEntrySQL(
                {Child++, "BIG", "ch", Below.c_str(), ID, Below.c_str(), "1", true}));
        }
    }
    Viewer->ShowContext("BIG", "ch", "p150");
    ASSERT_NE(Viewer->ToC->Selected(), nullptr);
    EXPECT_EQ(Narrow(Viewer->ToC->Selected()->Text()), "p150");
    platform::TElTreeItem* Chapter = Viewer->ItemOfEntry(101);
    ASSERT_NE(Chapter, nullptr);
    ASSERT_EQ(Chapter->Count(), 80);
    for (int32_t i = 0; i < Chapter->Count(); ++i) {
        const platform::TElTreeItem* Page = Chapter->Child(i);
        const auto ID = static_cast<int32_t>(Page->Tag());
        SCOPED_TRACE(ID);
        EXPECT_EQ(ID, 110 + i) << "in sort order";
        EXPECT_EQ(Page->ImageIndex(), WithChildren.count(ID) ? 5 : 4);
        EXPECT_FALSE(Page->HasChildren()) << "children are not loaded";
    }
}

// Saves a picture of the navigator panel as <temp>/<Name>.
void ShootNavigator(help::TzuvYORVForm& Viewer, const std::string& Name) {
    std::unique_ptr<platform::TBitmap> Shot =
        richtext::testing::GrabControl(Viewer, *Viewer.NavPanel);
    std::string Png;
    ASSERT_TRUE(platform::ImageCodec()->Encode(*Shot, platform::TImageFileKind::ifPNG, Png));
    std::ofstream(richtext::testing::GrabTempPath(Name), std::ios::binary)
        .write(Png.data(), std::streamsize(Png.size()));
}

// A page with a title longer than the tree is wide: the contents tree shows
// a horizontal scroll bar, whose thumb dragged to the end brings the end of
// the title into view; the wheel then scrolls nothing away across, and
// showing a context with short titles only hides the bar again.
TEST_F(ViewerTrees, ALongTitleGivesTheContentsTreeAHorizontalScrollBar) {
    const char* const kLong = "Printing the monthly reports of all branch offices";
    Execute(help::testing::InsertEntrySQL({11, "APP", "frmMain", "btnPrint", 2, kLong, "3", true}));
    Execute(help::testing::InsertDocumentSQL(11, "!", PageText("How to print the report")));
    ShowNavigator();
    Viewer->ShowContext("APP", "frmMain", "btnPrint");
    Settle();
    platform::TElTree& Tree = *Viewer->ToC;
    ASSERT_NE(Tree.Selected(), nullptr);
    EXPECT_EQ(Narrow(Tree.Selected()->Text()), kLong);
    const auto Across = [&] {
        return platform::TUiDriver::ScrollBarShown(Tree, platform::TScrollBarKind::sbHorizontal);
    };
    ASSERT_TRUE(Across());
    ShootNavigator(*Viewer, "viewer_tree_long_title.png");
    platform::TUiDriver::DragScrollThumb(Tree, platform::TScrollBarKind::sbHorizontal, 400);
    Settle();
    const int32_t End = Tree.LeftPosition();
    EXPECT_GT(End, 0);
    EXPECT_EQ(platform::TUiDriver::ScrollBarState(Tree, platform::TScrollBarKind::sbHorizontal).Max,
              End);
    ShootNavigator(*Viewer, "viewer_tree_long_title_end.png");
    const platform::TRect Line = Tree.GetItemRect(Tree.Selected());
    platform::TUiDriver::Wheel(Tree, 40, (Line.Top + Line.Bottom) / 2, -120);
    Settle();
    EXPECT_EQ(Tree.LeftPosition(), End);
    Viewer->ShowContext("CO", "frmMain", "btnOK");
    Settle();
    EXPECT_FALSE(Across());
    EXPECT_EQ(Tree.LeftPosition(), 0);
}

// An item whose children are not loaded (image 5) loads them when opened
// by a double click; closing it loads them all again and leaves it open
// with image 3. A closed book opens with its children and closes again.
TEST_F(ViewerTrees, ChildrenLoadOnExpansionAndReloadOnCollapse) {
    ShowNavigator();
    Viewer->ShowContext("APP", "frmMain", "");
    platform::TElTreeItem* Main = Viewer->ItemOfEntry(2);
    ASSERT_NE(Main, nullptr);
    EXPECT_FALSE(Main->HasChildren());
    DoubleClickItem(Main);
    EXPECT_TRUE(Main->Expanded());
    EXPECT_EQ(help::viewer_world::Dump(Main), "(Main window 5 [(OK button 4) (Name field 4)])");
    // Another entry comes meanwhile: the collapse reloads.
    Execute(help::testing::InsertEntrySQL(
        {12, "APP", "frmMain", "btnNew", 2, "New button", "0", true}));
    DoubleClickItem(Main);
    EXPECT_TRUE(Main->Expanded());
    EXPECT_EQ(help::viewer_world::Dump(Main),
              "(Main window 3 [(OK button 4) (Name field 4) (New button 4)])");
    // A second collapse closes it as a chapter.
    DoubleClickItem(Main);
    EXPECT_FALSE(Main->Expanded());
    EXPECT_EQ(Main->ImageIndex(), 2);

    platform::TElTreeItem* Company = Viewer->ItemOfEntry(6);
    ASSERT_NE(Company, nullptr);
    DoubleClickItem(Company);
    EXPECT_EQ(help::viewer_world::Dump(Company), "(Company notes 1 [(Company main 2)])");
    DoubleClickItem(Company);
    EXPECT_EQ(Company->ImageIndex(), 0);
    EXPECT_FALSE(Company->Expanded());
}

// A click on an item shows its page: the title path of its context and
// the layers it has (the others struck out); the Developer button stays
// down while the personal text is shown in its place.
TEST_F(ViewerPages, ASelectionShowsTitlePathLayerMarksAndTheChosenLayer) {
    ShowNavigator();
    Viewer->ShowContext("APP", "frmMain", "btnOK");
    EXPECT_EQ(PageShown(), "Developer text of the OK button");
    EXPECT_EQ(Layers(), "D-- ---");
    platform::TElTreeItem* Company = Viewer->ItemOfEntry(6);
    DoubleClickItem(Company);
    DoubleClickItem(Viewer->ItemOfEntry(7));
    platform::TElTreeItem* CompanyOK = Viewer->ItemOfEntry(8);
    ASSERT_NE(CompanyOK, nullptr);
    ClickItem(CompanyOK);
    EXPECT_EQ(Viewer->ToC->Selected(), CompanyOK);
    EXPECT_EQ(Narrow(Viewer->TitlePath()), "Company notes \xBB Company main \xBB Company OK");
    EXPECT_EQ(Layers(), "D-- ss-");
    EXPECT_EQ(PageShown(), "Bob on the company button");
    // A chapter without documents: an empty page, every layer struck out.
    ClickItem(Viewer->ItemOfEntry(7));
    EXPECT_EQ(Viewer->TitlePath(), u"");
    EXPECT_EQ(PageShown(), "");
    EXPECT_EQ(Layers(), "D-- sss");
}

// The fallback orders: 1, 3, 2 from the developer layer, 2, 1, 3 from the
// company's, 3, 2, 1 from the personal one; the pressed button stays down.
TEST_F(ViewerPages, LayerButtonsFallBackInTheirOrder) {
    struct Case {
        int32_t Pressed;
        std::vector<const char*> Present;  // "!", "&", "bob"
        const char* Shown;
    };
    const Case kCases[] = {
        {1, {"!", "&", "bob"}, "text of !"},
        {1, {"&", "bob"}, "text of bob"},
        {1, {"&"}, "text of &amp;"},
        {2, {"!", "&", "bob"}, "text of &amp;"},
        {2, {"!", "bob"}, "text of !"},
        {2, {"bob"}, "text of bob"},
        {3, {"!", "&", "bob"}, "text of bob"},
        {3, {"!", "&"}, "text of &amp;"},
        {3, {"!"}, "text of !"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::to_string(c.Pressed) + " " + std::to_string(c.Present.size()));
        Execute("DELETE FROM Documents WHERE _fkContents = 4");
        for (const char* User : c.Present)
            Execute(help::testing::InsertDocumentSQL(
                4, User,
                PageText(std::string("text of ") + (User == std::string("&") ? "&amp;" : User))));
        Viewer->ToC->Items().Clear();
        Viewer->ShowContext("APP", "frmMain", "edName");
        platform::TUiDriver::ClickCenter(*Viewer->LayerButton(c.Pressed));
        Settle();
        std::string Shown = c.Shown;
        if (Shown == "text of &amp;") Shown = "text of &";
        EXPECT_EQ(PageShown(), Shown);
        for (int32_t L = 1; L <= 3; ++L) EXPECT_EQ(Viewer->LayerButton(L)->Down(), L == c.Pressed);
    }
}

// Pressing a layer on an entry without documents lifts every button; then
// a page with documents shows nothing until a button is pressed.
TEST_F(ViewerPages, NoLayerFoundLiftsAllButtonsAndNoButtonDownLoadsNothing) {
    ShowNavigator();
    Viewer->ShowContext("APP", "frmMain", "");
    platform::TUiDriver::ClickCenter(*Viewer->showCpyHelp);
    Settle();
    EXPECT_EQ(Layers(), "--- sss");
    EXPECT_EQ(PageShown(), "");
    Viewer->ShowContext("APP", "frmMain", "btnOK");
    EXPECT_EQ(Narrow(Viewer->TitlePath()), "Application \xBB Main window \xBB OK button");
    EXPECT_EQ(Layers(), "--- ---");
    EXPECT_EQ(PageShown(), "");
    platform::TUiDriver::ClickCenter(*Viewer->showMyHelp);
    Settle();
    EXPECT_EQ(PageShown(), "Bob on the OK button");
    EXPECT_EQ(Layers(), "--D ---");
}

// The pressed layer button looks pressed (lime green) and the others raised,
// at start, while the pointer rests on a button, after it left, and after
// a click with the pointer still on the clicked button.
TEST_F(ViewerPages, ThePressedLayerButtonLooksPressedBeforeAndAfterAHover) {
    Viewer->ShowContext("APP", "frmMain", "btnOK");
    Settle();
    struct Case {
        const char* Name;
        std::function<void()> Act;
        int32_t Down;
    };
    const Case kCases[] = {
        {"start", [] {}, 1},
        {"resting on Developer",
         [&] { platform::TUiDriver::PointerTo(*Viewer->showAppHelp, 20, 10); }, 1},
        {"resting on Company",
         [&] { platform::TUiDriver::PointerTo(*Viewer->showCpyHelp, 20, 10); }, 1},
        {"left for the title", [&] { platform::TUiDriver::PointerTo(*Viewer->TitlePanel, 5, 5); },
         1},
        {"Company clicked", [&] { platform::TUiDriver::ClickCenter(*Viewer->showCpyHelp); }, 2},
        {"Developer clicked and left",
         [&] {
             platform::TUiDriver::ClickCenter(*Viewer->showAppHelp);
             Settle();
             platform::TUiDriver::PointerTo(*Viewer->TitlePanel, 5, 5);
         },
         1},
    };
    int32_t Shot = 0;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Name);
        c.Act();
        Settle();
        std::unique_ptr<platform::TBitmap> Strip =
            richtext::testing::GrabControl(*Viewer, *Viewer->Ctrl);
        std::string Png;
        ASSERT_TRUE(platform::ImageCodec()->Encode(*Strip, platform::TImageFileKind::ifPNG, Png));
        std::ofstream(
            richtext::testing::GrabTempPath("layer_buttons_" + std::to_string(++Shot) + ".png"),
            std::ios::binary)
            .write(Png.data(), std::streamsize(Png.size()));
        // A point of each face away from its caption and border.
        for (int32_t L = 1; L <= 3; ++L) {
            controls::TzuvButton* B = Viewer->LayerButton(L);
            EXPECT_EQ(B->Down(), L == c.Down) << L;
            const platform::TColor Face = Strip->Pixel(B->Left() + 4, B->Top() + 4) & 0xFFFFFF;
            if (L == c.Down) {
                EXPECT_EQ(Face, platform::clLime) << L;
            } else {
                EXPECT_NE(Face, platform::clLime) << L;
            }
        }
    }
}

// The actions menu by edit level, pressed layer and how-to mode.
TEST_F(ViewerPages, ActionsMenuFollowsEditLevelLayerAndHowToMode) {
    struct Case {
        int32_t Level;
        int32_t Pressed;
        bool HowTo;
        // Advanced, separator, Management, Amend Code, Edit Title, and the
        // chapter and page inserts (over a developer entry), as "1"/"0".
        const char* Visible;
    };
    const Case kCases[] = {
        {1, 1, false, "1111111"},  {1, 3, true, "000----"},  {2, 1, false, "0110000"},
        {2, 2, false, "1110000"},  {2, 3, false, "1110000"}, {2, 3, true, "000----"},
        {3, 1, false, "000----"},  {3, 3, false, "110----"}, {3, 3, true, "000----"},
        {4, 1, false, "1111111"},  {4, 1, true, "000----"},  {0, 3, false, "000----"},
        {-1, 1, false, "000----"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::to_string(c.Level) + " " + std::to_string(c.Pressed) +
                     (c.HowTo ? " how-to" : ""));
        AtLevel(c.Level);
        Viewer->ToC->Items().Clear();
        Viewer->ShowContext("APP", "frmMain", "btnOK");
        platform::TUiDriver::ClickCenter(*Viewer->LayerButton(c.Pressed));
        Settle();
        if (c.HowTo) {
            platform::TUiDriver::ClickCenter(*Viewer->HowTo);
            Settle();
            EXPECT_TRUE(Viewer->HowToMode());
            EXPECT_FALSE(Viewer->hBack->Enabled());
        }
        platform::TUiDriver::PointerTo(*Viewer->DoActions, 10, 10);
        platform::TUiDriver::ClickCenter(*Viewer->DoActions);
        ASSERT_TRUE(platform::TUiDriver::WaitFor([&] { return Viewer->ActionsPopup->Showing(); }));
        const platform::TMenuItem* Items[] = {Viewer->Advanced,   Viewer->N1,
                                              Viewer->Management, Viewer->AmendCode,
                                              Viewer->EditTitle,  Viewer->InsertChapter,
                                              Viewer->InsertPage};
        std::string Seen;
        for (size_t i = 0; i < 7; ++i)
            Seen += c.Visible[i] == '-' ? '-' : Items[i]->Visible() ? '1' : '0';
        EXPECT_EQ(Seen, c.Visible);
        EXPECT_FALSE(Viewer->AmendCode->Visible() && c.Level != 1 && c.Level < 4);
        Viewer->ActionsPopup->CloseMenu();
        Settle();
        // Showing a page ends the how-to mode.
        Viewer->ToC->Items().Clear();
        Viewer->ShowContext("APP", "frmMain", "edName");
        EXPECT_FALSE(Viewer->HowToMode());
    }
}

// At the company's level a missing context asks for each missing level in
// turn; the entries made are found at the next look-up without a question.
TEST_F(ViewerLookup, CompanyLevelCreatesMissingEntriesAfterItsQuestions) {
    AtLevel(2);
    {
        TKeyAnswers Answers({kKeyY, kKeyY, kKeyY});
        Viewer->ShowContext("NEW", "frmX", "btnY");
        EXPECT_EQ(Answers.Texts,
                  (std::vector<std::string>{"NEW not found. Do you want it creating?",
                                            "NEW*frmX not found. Do you want it creating?",
                                            "NEW*frmX*btnY not found. Do you want it creating?"}));
    }
    const TRows Entries = ReadBack(
        "SELECT _Book, _Chapter, _Page, _Title, _Sort, _Developer, "
        "(SELECT P._Title FROM Contents P WHERE P._ID = C._Link) FROM Contents C "
        "WHERE _Book = 'NEW' ORDER BY _ID");
    EXPECT_EQ(Entries, (TRows{"NEW|||NEW|0|True|NULL", "NEW|frmX||NEW*frmX|0|True|NEW",
                              "NEW|frmX|btnY|NEW*frmX*btnY|0|True|NEW*frmX"}));
    EXPECT_EQ(ReadBack("SELECT _fkUser, _Document FROM Documents D JOIN Contents C ON "
                       "C._ID = D._fkContents WHERE _Book = 'NEW' ORDER BY _ID"),
              (TRows{"!|" + PageText("Auto created NEW"), "!|" + PageText("Auto created NEW*frmX"),
                     "!|" + PageText("Auto created NEW*frmX*btnY")}));
    EXPECT_EQ(Narrow(Viewer->ToC->Selected()->Text()), "NEW*frmX*btnY");
    EXPECT_EQ(PageShown(), "Auto created NEW*frmX*btnY");
    {
        TKeyAnswers Answers;
        Viewer->ToC->Items().Clear();
        Viewer->ShowContext("NEW", "frmX", "btnY");
        Settle();
        EXPECT_TRUE(Answers.Texts.empty());
    }
    // Only the page missing: one question.
    {
        TKeyAnswers Answers({kKeyY});
        Viewer->ShowContext("NEW", "frmX", "btnZ");
        EXPECT_EQ(Answers.Texts,
                  std::vector<std::string>{"NEW*frmX*btnZ not found. Do you want it creating?"});
    }
    EXPECT_EQ(ReadBack("SELECT COUNT(*) FROM Contents WHERE _Book = 'NEW'"), TRows{"4"});
    // Without a chapter (no active form) the page hangs below the book and
    // is found again as the second row: it is not made twice.
    for (int32_t Round = 0; Round < 2; ++Round) {
        TKeyAnswers Answers({kKeyY, kKeyY});
        Viewer->ShowContext("LONE", "", "pg");
        EXPECT_EQ(Answers.Texts.size(), Round == 0 ? 2u : 0u);
        EXPECT_EQ(Narrow(Viewer->ToC->Selected()->Text()), "LONE*pg");
    }
    EXPECT_EQ(ReadBack("SELECT _Chapter, _Page FROM Contents WHERE _Book = 'LONE' ORDER BY _ID"),
              (TRows{"|", "|pg"}));
}

// Declining the first question asks nothing more and changes nothing; at
// the developer's level nothing is asked or made.
TEST_F(ViewerLookup, DeclinedQuestionsAndOtherLevelsCreateNothing) {
    AtLevel(2);
    Viewer->ShowContext("APP", "frmMain", "btnOK");
    const std::string Before = help::viewer_world::DumpTree(*Viewer->ToC);
    {
        TKeyAnswers Answers({kKeyN});
        Viewer->ShowContext("NEW", "frmX", "btnY");
        Settle();
        EXPECT_EQ(Answers.Texts,
                  std::vector<std::string>{"NEW not found. Do you want it creating?"});
    }
    EXPECT_EQ(help::viewer_world::DumpTree(*Viewer->ToC), Before);
    EXPECT_EQ(PageShown(), "Developer text of the OK button");
    for (int32_t Level : {1, 3, 0}) {
        SCOPED_TRACE(Level);
        AtLevel(Level);
        TKeyAnswers Answers;
        Viewer->ShowContext("NEW", "frmX", "btnY");
        Settle();
        EXPECT_TRUE(Answers.Texts.empty());
    }
    EXPECT_EQ(ReadBack("SELECT COUNT(*) FROM Contents WHERE _Book = 'NEW'"), TRows{"0"});
}

}  // namespace
}  // namespace viewerform_test
