// The organise-tree dialog over the fixture manual, worked with real mouse
// drags and menu clicks under Qt's offscreen platform.
#include "help/organisetree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "help/tests/dialog_shots.h"
#include "help/tests/manual_world.h"
#include "platform/ui/dragdrop.h"
#include "platform/ui/qt/uidriver.h"

namespace organisetree_test {
namespace {

using help::dialog_shots::CompareFormWithGolden;
using help::manual_world::TRows;
using platform::TElTree;
using platform::TElTreeItem;
using platform::TUiDriver;
using TAction = platform::TUiDriver::TMouseAction;
using richtext::testing::SettleEvents;

// Plays mouse drags on the organise-tree form and checks both what its trees show and what reaches
// the Contents table. Open builds the form at an edit level and has to come first, since Dlg is
// null until then. Drag then carries an item to a point of the same or another tree and keeps what
// the form reported just before the release. An accepted drop within one tree opens the Directions
// menu, where Choose clicks one of the three rows numbered here; a drop on a different tree acts
// without it. Stored rows are checked through ReadBack.
constexpr int32_t kAbove = 0;
constexpr int32_t kBelow = 1;
constexpr int32_t kAsAChild = 2;

class OrganiseTree : public help::manual_world::ManualWorld {
  protected:
    OrganiseTree() { TUiDriver::Start(); }
    // Runs before the base class destructor, so the form goes while the database it was set up on
    // still exists. Settling events afterwards lets what is still queued be handled before that
    // data is taken down.
    ~OrganiseTree() override {
        Dlg.reset();
        SettleEvents();
    }
    void Open(int32_t EditLevel) {
        // Opening again replaces the former form, so tree items found before a second Open must
        // not be used after it.
        Dlg = std::make_unique<help::TyorOrganiseTreeForm>(nullptr);
        // At the size it is drawn for (the test screen is narrower).
        Dlg->SetBounds(20, 20, 900, 420);
        Dlg->SetUp(EditLevel, *Data->yorDB);
        TUiDriver::ShowActive(*Dlg);
        SettleEvents();
    }
    // Searches the tree's flat item list, nested items included, for the first match. Null means
    // the title is absent, which one test expects after a page has moved away.
    static TElTreeItem* Find(TElTree& Tree, const std::u16string& Title) {
        for (int32_t i = 0; i < Tree.Items().Count(); ++i)
            if (Tree.Items().Item(i)->Text() == Title) return Tree.Items().Item(i);
        return nullptr;
    }
    static platform::TPoint On(TElTree& Tree, const TElTreeItem* Item) {
        const platform::TRect R = Tree.GetItemRect(Item);
        return {110, (R.Top + R.Bottom) / 2};
    }
    // Presses on Item of From, moves to a point of To and releases there;
    // what the drag allowed and whether the target accepted, seen before
    // the release.
    void Drag(TElTree& From, const TElTreeItem* Item, TElTree& To, platform::TPoint At) {
        const platform::TPoint Start = On(From, Item);
        TUiDriver::Mouse(From, TAction::maPress, platform::TMouseButton::mbLeft, Start.X, Start.Y);
        TUiDriver::Mouse(From, TAction::maMove, platform::TMouseButton::mbLeft, Start.X + 6,
                         Start.Y + 2);
        // The tree that got the press also gets the later mouse events, even over another tree, so
        // the point is converted to its coordinates by way of the screen. If To starts 300 pixels
        // to the right at the same height, 100, 100 becomes 400, 100.
        const platform::TPoint Local = From.ScreenToClient(To.ClientToScreen(At));
        TUiDriver::Mouse(From, TAction::maMove, platform::TMouseButton::mbLeft, Local.X, Local.Y);
        SettleEvents();
        // These are read while the button is still down, because the end of the drag clears
        // DragAllowed and the panel that names the dragged item.
        AllowedDuring = Dlg->DragAllowed();
        AcceptedDuring = platform::TDragManager::Accepted();
        DraggingText = Dlg->StatusBar1->Panels(2).Text();
        OverText = Dlg->StatusBar1->Panels(4).Text();
        TUiDriver::Mouse(From, TAction::maRelease, platform::TMouseButton::mbLeft, Local.X,
                         Local.Y);
        SettleEvents();
    }
    void Choose(int32_t Row) {
        ASSERT_TRUE(Dlg->Directions->Showing());
        // Clicks the middle of a 20-pixel row: heights 11, 31 and 51 for rows 0, 1 and 2. If the
        // menu is not showing, the assertion above leaves this method but the calling test goes
        // on.
        TUiDriver::Click(*Dlg->Directions->MenuWindow(), 20, 1 + 20 * Row + 10);
        SettleEvents();
    }
    // Shows the chapters of Book, and with Chapter the pages of it.
    void ShowLower(const std::u16string& Book, const std::u16string& Chapter = u"") {
        TElTreeItem* B = Find(*Dlg->bkList, Book);
        ASSERT_NE(B, nullptr);
        // Dropping a book on the chapter tree lists its chapters there and does not move the book;
        // the page tree treats a chapter the same way.
        Drag(*Dlg->bkList, B, *Dlg->chList, {100, 100});
        if (Chapter.empty()) return;
        TElTreeItem* C = Find(*Dlg->chList, Chapter);
        ASSERT_NE(C, nullptr);
        Drag(*Dlg->chList, C, *Dlg->pgList, {100, 100});
    }
    static std::vector<std::u16string> Children(const TElTreeItem* Item) {
        std::vector<std::u16string> Titles;
        for (int32_t i = 0; i < Item->Count(); ++i)
            Titles.push_back(Item->Child(i)->Text() + u"=" + Item->Child(i)->ColumnText()[1]);
        return Titles;
    }

    std::unique_ptr<help::TyorOrganiseTreeForm> Dlg;
    bool AllowedDuring = false;
    bool AcceptedDuring = false;
    std::u16string DraggingText;
    std::u16string OverText;
};

TEST_F(OrganiseTree, FixedMarksAndWhatMayBeDraggedAtLevelsOneAndTwo) {
    struct TCase {
        int32_t Level;
        const char16_t* Title;
        bool Draggable;
    };
    // APP and HID are developer books; CO the company's. Roots never move.
    const TCase kCases[] = {
        {2, u"Application", false},    {2, u"Company notes", true}, {2, u"Hidden book", false},
        {2, u"Yorvane System", false}, {1, u"Application", true},   {1, u"Hidden book", true},
        {1, u"Yorvane System", false},
    };
    for (const TCase& Case : kCases) {
        Open(Case.Level);
        TElTreeItem* Item = Find(*Dlg->bkList, Case.Title);
        ASSERT_NE(Item, nullptr);
        // A root has no parent and shows -1 whatever the level. Level 2 marks developer books Y
        // for fixed; level 1 leaves them N, free to move.
        EXPECT_EQ(Item->ColumnText()[0], !Item->Parent() ? u"-1" : Case.Draggable ? u"N" : u"Y");
        // Dragged over the last book of the same tree.
        TElTreeItem* Over = Find(*Dlg->bkList, u"Company notes");
        Drag(*Dlg->bkList, Item, *Dlg->bkList, On(*Dlg->bkList, Over));
        EXPECT_EQ(AllowedDuring, Case.Draggable) << Case.Level << " " << Item->Text().size();
        EXPECT_EQ(DraggingText, Case.Draggable ? std::u16string(Case.Title) : u"");
        EXPECT_EQ(OverText, u"Company notes");
        if (Dlg->Directions->Showing()) Dlg->Directions->CloseMenu();
        EXPECT_FALSE(Dlg->DragAllowed()) << "the drag's end clears it";
        EXPECT_EQ(Dlg->StatusBar1->Panels(2).Text(), u"");
    }
    // The marks: the root's own, red for a fixed entry, none for the others.
    Open(2);
    SettleEvents();
    CompareFormWithGolden(*Dlg, "organise-tree.png");
    auto Grab = platform::GraphicsBackend().CreateBitmap();
    Dlg->GrabWindow(*Grab);
    const auto MarkPixel = [&](const std::u16string& Title) {
        TElTree& T = *Dlg->bkList;
        const platform::TRect Cell = T.GetSectionRect(Find(T, Title), 1);
        // The grab covers the whole form, so the tree's position is added to the cell's before
        // stepping 8 and 10 pixels into the mark.
        return Grab->Pixel(T.Left() + Cell.Left + 8, T.Top() + Cell.Top + 10) & 0xFFFFFF;
    };
    EXPECT_EQ(MarkPixel(u"Application"), 0x0000B0u);  // red, as BGR
    EXPECT_EQ(MarkPixel(u"Company notes"), 0xFFFFFFu);
    EXPECT_NE(MarkPixel(u"Yorvane System"), 0xFFFFFFu);
}

TEST_F(OrganiseTree, BelowTheNextSiblingSwapsAndRenumbersAll) {
    Open(1);
    TElTree& Books = *Dlg->bkList;
    // Books 1, 6 and 9 start with the sort numbers 1, 2 and 3. Putting 1 below 6 gives the order
    // 6, 1, 9, which is numbered again from 1.
    Drag(Books, Find(Books, u"Application"), Books, On(Books, Find(Books, u"Company notes")));
    EXPECT_TRUE(AcceptedDuring);
    Choose(kBelow);
    EXPECT_EQ(
        Children(Books.Items().Item(0)),
        (std::vector<std::u16string>{u"Company notes=1", u"Application=2", u"Hidden book=3"}));
    EXPECT_EQ(ReadBack("SELECT _ID, _Sort FROM Contents WHERE _Link = 0 ORDER BY _Sort"),
              (TRows{"6|1", "1|2", "9|3"}));
    // "Above" the first puts it back.
    Drag(Books, Find(Books, u"Application"), Books, On(Books, Find(Books, u"Company notes")));
    Choose(kAbove);
    EXPECT_EQ(ReadBack("SELECT _ID, _Sort FROM Contents WHERE _Link = 0 ORDER BY _Sort"),
              (TRows{"1|1", "6|2", "9|3"}));
}

TEST_F(OrganiseTree, APageDroppedOnAnotherBooksChapterTakesTheNextSortNumber) {
    // With these two rows chapter 7 has three pages, sorted 1, 2 and 2. A fourth page is expected
    // to get 4, one more than their count; one more than the highest number would give 3.
    for (int32_t ID : {30, 31})
        Data->yorDB->Execute(help::testing::InsertEntrySQL(
            {ID, "CO", "frmMain", ID == 30 ? "p30" : "p31", 7, "More", "2", false}));
    Open(1);
    ShowLower(u"Application", u"Main window");
    TElTree& Pages = *Dlg->pgList;
    EXPECT_EQ(Pages.Items().Item(0)->Text(), u"Main window");
    EXPECT_EQ(Children(Pages.Items().Item(0)),
              (std::vector<std::u16string>{u"Name field=1", u"OK button=2"}));
    // The chapter tree turns to the company's book; the pages stay.
    ShowLower(u"Company notes");
    TElTree& Chapters = *Dlg->chList;
    TElTreeItem* CompanyMain = Find(Chapters, u"Company main");
    ASSERT_NE(CompanyMain, nullptr);
    Drag(Pages, Find(Pages, u"Name field"), Chapters, On(Chapters, CompanyMain));
    EXPECT_TRUE(AcceptedDuring);
    EXPECT_EQ(ReadBack("SELECT _Link, _Sort FROM Contents WHERE _ID = 4"), TRows{"7|4"});
    EXPECT_EQ(Find(Pages, u"Name field"), nullptr);
    // The page left behind keeps its 2: the chapter it stays in is not renumbered.
    EXPECT_EQ(ReadBack("SELECT _Link, _Sort FROM Contents WHERE _ID = 3"), TRows{"2|2"});
}

TEST_F(OrganiseTree, DropsOnItselfBelowItselfOrBesideARootAreRefused) {
    Open(1);
    TElTree& Books = *Dlg->bkList;
    const TRows Before = ReadBack("SELECT _ID, _Link, _Sort FROM Contents ORDER BY _ID");
    TElTreeItem* Company = Find(Books, u"Company notes");
    Drag(Books, Company, Books, On(Books, Company));
    EXPECT_TRUE(AllowedDuring);
    EXPECT_FALSE(AcceptedDuring);
    EXPECT_FALSE(Dlg->Directions->Showing());
    // The book tree's root stands for no entry.
    Drag(Books, Company, Books, On(Books, Books.Items().Item(0)));
    EXPECT_FALSE(AcceptedDuring);
    EXPECT_FALSE(Dlg->Directions->Showing());
    // The chapter tree's root is the book: only "As A Child" is offered.
    ShowLower(u"Application");
    TElTree& Chapters = *Dlg->chList;
    Drag(Chapters, Find(Chapters, u"Other window"), Chapters,
         On(Chapters, Chapters.Items().Item(0)));
    EXPECT_TRUE(AcceptedDuring);
    ASSERT_TRUE(Dlg->Directions->Showing());
    EXPECT_FALSE(Dlg->Above1->Enabled());
    EXPECT_FALSE(Dlg->Below1->Enabled());
    EXPECT_TRUE(Dlg->AsAChild1->Enabled());
    // The row is disabled, so the click must change nothing in the table. The menu may stay open
    // after it, which is why it is closed below before the next drag.
    Choose(kAbove);
    EXPECT_EQ(ReadBack("SELECT _ID, _Link, _Sort FROM Contents ORDER BY _ID"), Before);
    if (Dlg->Directions->Showing()) Dlg->Directions->CloseMenu();
    // As a child of the chapter before it; then that chapter may not go
    // below its own child.
    TElTreeItem* Main = Find(Chapters, u"Main window");
    Drag(Chapters, Find(Chapters, u"Other window"), Chapters, On(Chapters, Main));
    Choose(kAsAChild);
    // The expected number is 1, the first place among child chapters, although pages 3 and 4 are
    // linked to the same entry with numbers 2 and 1.
    EXPECT_EQ(ReadBack("SELECT _Link, _Sort FROM Contents WHERE _ID = 5"), TRows{"2|1"});
    // The child has to be visible before its row can serve as a drop point.
    Main->Expand(false);
    SettleEvents();
    // Accepting this would link entries 2 and 5 to each other and cut both off from their book.
    Drag(Chapters, Main, Chapters, On(Chapters, Find(Chapters, u"Other window")));
    EXPECT_FALSE(AcceptedDuring);
    EXPECT_FALSE(Dlg->Directions->Showing());
}

TEST_F(OrganiseTree, AnItemHeldUnderTheDragOpensInItalicsUntilTheDragEnds) {
    Data->yorDB->Execute(
        help::testing::InsertEntrySQL({40, "SUB", "", "", 1, "Sub book", "1", false}));
    Open(1);
    TElTree& Books = *Dlg->bkList;
    TElTreeItem* App = Find(Books, u"Application");
    ASSERT_NE(App, nullptr);
    ASSERT_EQ(App->Count(), 1);
    EXPECT_FALSE(App->Expanded());
    const platform::TPoint Start = On(Books, Find(Books, u"Company notes"));
    const platform::TPoint Over = On(Books, App);
    // The drag is written out because Drag releases at once, and here the button has to stay down
    // while the expander runs.
    TUiDriver::Mouse(Books, TAction::maPress, platform::TMouseButton::mbLeft, Start.X, Start.Y);
    TUiDriver::Mouse(Books, TAction::maMove, platform::TMouseButton::mbLeft, Start.X, Start.Y + 6);
    TUiDriver::Mouse(Books, TAction::maMove, platform::TMouseButton::mbLeft, Over.X, Over.Y);
    SettleEvents();
    EXPECT_TRUE(Dlg->NodeExpanderRunning());
    EXPECT_TRUE(TUiDriver::WaitFor([App] { return App->Expanded(); }, 3000));
    // Italics mark the item as opened by the drag. ParentStyle goes off with them, and both are
    // undone when the drag ends.
    EXPECT_TRUE(App->Italic());
    EXPECT_FALSE(App->ParentStyle());
    EXPECT_FALSE(Dlg->NodeExpanderRunning());
    TUiDriver::Mouse(Books, TAction::maRelease, platform::TMouseButton::mbLeft, Over.X, Over.Y);
    SettleEvents();
    if (Dlg->Directions->Showing()) Dlg->Directions->CloseMenu();
    EXPECT_FALSE(App->Expanded());
    EXPECT_FALSE(App->Italic());
    EXPECT_TRUE(App->ParentStyle());
}

TEST_F(OrganiseTree, ALinkLoopFillsEveryEntryOnceAndQuotesAreKept) {
    // An entry with the top level's own id lists the books once more below
    // itself.
    Data->yorDB->Execute(
        help::testing::InsertEntrySQL({0, "Z'Z", "", "", 0, "O'Brien's guide", "4", false}));
    Open(1);
    TElTree& Books = *Dlg->bkList;
    // The root and four books. Entry 0 links to itself, so following links without noting what was
    // already added would never end.
    EXPECT_EQ(Books.Items().Count(), 1 + 4);
    TElTreeItem* Quoted = Find(Books, u"O'Brien's guide");
    ASSERT_NE(Quoted, nullptr);
    EXPECT_EQ(Quoted->ColumnText()[2], u"Z'Z");
    Drag(Books, Quoted, Books, On(Books, Find(Books, u"Application")));
    Choose(kAbove);
    EXPECT_EQ(ReadBack("SELECT _ID, _Sort FROM Contents WHERE _Link = 0 AND _Chapter = '' "
                       "ORDER BY _Sort, _ID"),
              (TRows{"0|1", "1|2", "6|3", "9|4"}));
}

}  // namespace
}  // namespace organisetree_test
