// The tree control worked as a user works it, under Qt's offscreen platform
// with real mouse and key events: buttons, double clicks and keys expand and
// collapse with an event each (children added on expansion, as a tree that
// loads them late does), clicks and arrows move the selection with its
// event, items move and sort, the selected line's colours, and the scroll
// bars of lines that do not fit, down and across.
#include "platform/ui/eltree.h"

#include <gtest/gtest.h>

#include <Qt>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/ui/form.h"
#include "platform/ui/imglist.h"
#include "platform/ui/qt/uidriver.h"

using namespace platform;

namespace eltree_test {
namespace {

using TDriver = TUiDriver;
using TAction = TUiDriver::TMouseAction;

void Settle() {
    for (int i = 0; i < 3; ++i) Application().ProcessMessages();
}

// Two 8 x 8 test images: a green square and a red one.
void RegisterTestImages() {
    static const bool kDone = [] {
        static const std::string kGreen(64, 'g');
        static const std::string kRed(64, 'r');
        static const TNamedImage kImages[] = {
            {"ELTREETEST_GREEN", 8, 8, "g 00C000", kGreen.c_str()},
            {"ELTREETEST_RED", 8, 8, "r E00000", kRed.c_str()},
        };
        RegisterNamedImages(std::span<const TNamedImage>(kImages));
        return true;
    }();
    (void)kDone;
}

struct TTreeForm {
    TTreeForm() {
        TDriver::Start();
        RegisterTestImages();
        Form = std::make_unique<TForm>(nullptr);
        Form->SetBounds(40, 40, 320, 260);
        Images = new TImageList(Form.get());
        Images->SetWidth(8);
        Images->SetHeight(8);
        Images->AddNamed("ELTREETEST_GREEN", clNone);
        Images->AddNamed("ELTREETEST_RED", clNone);
        Tree = new TElTree(Form.get());
        Tree->SetName("ToC");
        Tree->SetParent(Form.get());
        Tree->SetBorderStyle(TBorderStyle::bsNone);
        Tree->SetBounds(10, 10, 280, 200);
        Tree->SetImages(Images);
        Tree->SetShowButtons(false);
        Tree->SetFocusedSelectColor(clYellow);
        Tree->SetFocusedSelectTextColor(clBlue);
        Tree->SetHideSelection(true);
        Tree->OnItemExpand = [this](TObject*, TElTreeItem* item) {
            Log += "expand " + Name(item) + ";";
            // Children loaded on the first expansion.
            if (!item->HasChildren() && item->ForceButtons()) {
                Tree->Items().AddChild(item, item->Text() + u".1")->SetImageIndex(1);
                Tree->Items().AddChild(item, item->Text() + u".2")->SetImageIndex(1);
            }
        };
        Tree->OnItemCollapse = [this](TObject*, TElTreeItem* item) {
            Log += "collapse " + Name(item) + ";";
        };
        Tree->OnAfterSelectionChange = [this](TObject*) {
            Log += "select " + (Tree->Selected() ? Name(Tree->Selected()) : "none") + ";";
        };
        TElTreeItems& Items = Tree->Items();
        Items.BeginUpdate();
        Book = Items.AddChild(nullptr, u"Book");
        Book->SetForceButtons(true);
        Book->SetParentStyle(false);
        Book->SetBold(true);
        Book->SetImageIndex(0);
        Other = Items.AddChild(nullptr, u"Other");
        Other->SetImageIndex(0);
        Chapter = Items.AddChild(Other, u"Chapter");
        Chapter->SetImageIndex(1);
        Items.EndUpdate();
        TDriver::ShowActive(*Form);
        Tree->SetFocus();
        Settle();
    }
    ~TTreeForm() {
        Form.reset();
        Application().ProcessMessages();
    }
    static std::string Name(const TElTreeItem* item) {
        std::string text;
        for (char16_t c : item->Text()) text += static_cast<char>(c);
        return text;
    }
    // The middle of Item's line, at X.
    TPoint At(const TElTreeItem* item, int32_t x) const {
        const TRect r = Tree->GetItemRect(item);
        return TPoint{x, (r.Top + r.Bottom) / 2};
    }
    void Click(const TElTreeItem* item, int32_t x) {
        const TPoint p = At(item, x);
        TDriver::Click(*Tree, p.X, p.Y);
        Settle();
    }
    void Key(int key) {
        TDriver::KeyClick(key, 0, u"");
        Settle();
    }
    TColor Pixel(int32_t x, int32_t y) {
        Settle();
        auto grab = GraphicsBackend().CreateBitmap();
        Form->GrabWindow(*grab);
        return grab->Pixel(Tree->Left() + x, Tree->Top() + y) & 0xFFFFFF;
    }
    std::vector<std::string> Shown() const {
        std::vector<std::string> names;
        for (const TElTreeItem* item : Tree->ShownItems()) names.push_back(Name(item));
        return names;
    }

    std::unique_ptr<TForm> Form;
    TImageList* Images = nullptr;
    TElTree* Tree = nullptr;
    TElTreeItem* Book = nullptr;
    TElTreeItem* Other = nullptr;
    TElTreeItem* Chapter = nullptr;
    std::string Log;
};

// The root buttons sit in the first 16 pixels; the text after the image.
constexpr int32_t kButtonX = 10;
constexpr int32_t kTextX = 40;

TEST(TreeAsAUser, ButtonsExpandAndCollapseWithTheirEvents) {
    TTreeForm w;
    EXPECT_EQ(w.Shown(), (std::vector<std::string>{"Book", "Other"}));
    w.Click(w.Book, kButtonX);
    EXPECT_EQ(w.Log, "expand Book;") << "a click on the button does not select";
    EXPECT_EQ(w.Shown(), (std::vector<std::string>{"Book", "Book.1", "Book.2", "Other"}));
    w.Click(w.Book, kButtonX);
    EXPECT_EQ(w.Log, "expand Book;collapse Book;");
    EXPECT_FALSE(w.Book->Expanded());
    EXPECT_EQ(w.Book->Count(), 2) << "collapsing keeps the children";
    // A top-level item with children shows its root button; below the top
    // level only forced buttons show (ShowButtons is off).
    EXPECT_TRUE(w.Other->ShowsButton());
    EXPECT_FALSE(w.Chapter->ShowsButton());
    // A double click on a line selects it, then expands it.
    const TPoint p = w.At(w.Other, kTextX);
    w.Log.clear();
    TDriver::DoubleClick(*w.Tree, p.X, p.Y);
    Settle();
    EXPECT_EQ(w.Log, "select Other;expand Other;");
    EXPECT_EQ(w.Shown(), (std::vector<std::string>{"Book", "Other", "Chapter"}));
}

TEST(TreeAsAUser, ClicksAndKeysMoveTheSelection) {
    TTreeForm w;
    w.Click(w.Other, kTextX);
    EXPECT_EQ(w.Tree->Selected(), w.Other);
    w.Key(Qt::Key_Right);  // expands
    w.Key(Qt::Key_Right);  // into the first child
    EXPECT_EQ(w.Tree->Selected(), w.Chapter);
    w.Key(Qt::Key_Up);
    w.Key(Qt::Key_Up);
    EXPECT_EQ(w.Tree->Selected(), w.Book);
    w.Key(Qt::Key_Up);  // already first: nothing
    w.Key(Qt::Key_End);
    EXPECT_EQ(w.Tree->Selected(), w.Chapter);
    w.Key(Qt::Key_Left);  // to the parent
    w.Key(Qt::Key_Left);  // collapses it
    EXPECT_EQ(w.Log,
              "select Other;expand Other;select Chapter;select Other;select Book;select "
              "Chapter;select Other;collapse Other;");
    EXPECT_EQ(w.Tree->Selected(), w.Other);
    // A program's selection is silent.
    w.Log.clear();
    w.Tree->SetSelected(w.Book);
    EXPECT_EQ(w.Log, "");
}

TEST(TreeAsAUser, TheSelectedLineIsYellowWhileFocusedAndHiddenWithout) {
    TTreeForm w;
    w.Click(w.Other, kTextX);
    // The text starts after the margin, the button column, the image and
    // two pixels; its top line is background.
    const TRect line = w.Tree->GetItemRect(w.Other);
    const TPoint p{2 + 16 + 8 + 2 + 1, line.Top + 1};
    EXPECT_EQ(w.Pixel(p.X, p.Y), static_cast<TColor>(0x00FFFF)) << "yellow behind the text";
    const TPoint image = w.At(w.Other, 16 + 4);
    EXPECT_EQ(w.Pixel(image.X, image.Y), static_cast<TColor>(0x00C000)) << "the green image";
    ASSERT_TRUE(TDriver::SaveGrab(*w.Form, "/tmp/eltree.png"));
    // Without the focus the selection is not shown.
    auto* Edit = new TElTree(w.Form.get());
    Edit->SetParent(w.Form.get());
    Edit->SetBounds(10, 215, 100, 20);
    Edit->SetFocus();
    Settle();
    EXPECT_NE(w.Pixel(p.X, p.Y), static_cast<TColor>(0x00FFFF));
}

TEST(TreeAsAUser, AnItemOfItsOwnStyleIsStruckOut) {
    TTreeForm w;
    w.Tree->SetSelected(nullptr);
    // Dark pixels of Other's text (one grab).
    const auto DarkAcross = [&] {
        Settle();
        auto grab = GraphicsBackend().CreateBitmap();
        w.Form->GrabWindow(*grab);
        const TRect line = w.Tree->GetItemRect(w.Other);
        int32_t dark = 0;
        for (int32_t y = line.Top; y < line.Bottom; ++y)
            for (int32_t x = 28; x < 70; ++x)
                if ((grab->Pixel(w.Tree->Left() + x, w.Tree->Top() + y) & 0xFF) < 0x80) ++dark;
        return dark;
    };
    const int32_t plain = DarkAcross();
    w.Other->SetStrikeOut(true);
    EXPECT_EQ(DarkAcross(), plain) << "the tree's style rules while ParentStyle is on";
    w.Other->SetParentStyle(false);
    EXPECT_GT(DarkAcross(), plain + 10) << "a line through the text";
}

TEST(TreeItems, MovesDeletionsSortAndDepthFirstOrder) {
    TTreeForm w;
    TElTreeItems& Items = w.Tree->Items();
    EXPECT_FALSE(Items.MoveTo(w.Other, w.Chapter)) << "never under its own child";
    EXPECT_TRUE(Items.MoveTo(w.Book, w.Chapter));
    EXPECT_EQ(w.Book->Parent(), w.Chapter);
    EXPECT_EQ(w.Book->Level(), 2);
    EXPECT_EQ(Items.Count(), 3);
    EXPECT_EQ(Items.Item(2), w.Book);
    w.Book->MakeVisible();
    EXPECT_TRUE(w.Other->Expanded() && w.Chapter->Expanded());
    w.Tree->SetSelected(w.Book);
    Items.DeleteItem(w.Chapter);
    EXPECT_EQ(w.Tree->Selected(), nullptr) << "the selection went with its parent";
    EXPECT_EQ(Items.Count(), 1);
    // Sorting by the first column as integers; equal ones keep their order.
    const char16_t* kSorts[] = {u"10", u"9", u"x", u"9"};
    for (const char16_t* s : kSorts) Items.AddChild(nullptr, s)->ColumnText().push_back(s);
    w.Tree->OnCompareItems = [](TObject*, TElTreeItem* a, TElTreeItem* b, int32_t& res) {
        const auto n = [](TElTreeItem* i) {
            return i->ColumnText().empty() ? 0 : std::atoi(TTreeForm::Name(i).c_str());
        };
        res = n(a) - n(b);
    };
    EXPECT_EQ(Items.Item(1), Items.RootItem(1));
    w.Tree->Sort(true);
    std::vector<std::string> Order;
    for (int32_t i = 0; i < Items.RootCount(); ++i)
        Order.push_back(TTreeForm::Name(Items.RootItem(i)));
    EXPECT_EQ(Order, (std::vector<std::string>{"Other", "x", "9", "9", "10"}));
    // Item by index follows the sorted order, and an added child takes its
    // place after its parent.
    const auto ExpectDepthFirst = [&] {
        std::vector<TElTreeItem*> DepthFirst;
        for (int32_t i = 0; i < Items.RootCount(); ++i) {
            DepthFirst.push_back(Items.RootItem(i));
            for (int32_t c = 0; c < Items.RootItem(i)->Count(); ++c)
                DepthFirst.push_back(Items.RootItem(i)->Child(c));
        }
        ASSERT_EQ(Items.Count(), static_cast<int32_t>(DepthFirst.size()));
        for (int32_t i = 0; i < Items.Count(); ++i) EXPECT_EQ(Items.Item(i), DepthFirst[i]) << i;
    };
    ExpectDepthFirst();
    Items.AddChild(Items.RootItem(2), u"under 9");
    ExpectDepthFirst();
    Items.Clear();
    EXPECT_EQ(Items.Count(), 0);
}

// The vertical scroll bar shows while more lines are shown than fit and
// moves them; an item opened on the bottom line brings its children into
// view.
TEST(TreeAsAUser, TheScrollBarShowsWhatDoesNotFitAndOpenedItemsShowTheirChildren) {
    TTreeForm w;
    EXPECT_FALSE(TDriver::ScrollBarShown(*w.Tree, TScrollBarKind::sbVertical));
    TElTreeItems& Items = w.Tree->Items();
    Items.BeginUpdate();
    for (int32_t i = 0; i < 30; ++i) Items.AddChild(nullptr, u"Line")->SetImageIndex(1);
    Items.EndUpdate();
    Settle();
    ASSERT_TRUE(TDriver::ScrollBarShown(*w.Tree, TScrollBarKind::sbVertical));
    TDriver::ClickScrollArrow(*w.Tree, TScrollBarKind::sbVertical, true);
    Settle();
    EXPECT_EQ(w.Tree->TopIndex(), 1);
    TDriver::ClickScrollPage(*w.Tree, TScrollBarKind::sbVertical, true);
    Settle();
    EXPECT_GT(w.Tree->TopIndex(), 2);

    // "Book" made the last line and scrolled to the bottom of the view,
    // then opened by a click on its button: its two children come into
    // view, Book with them.
    Items.BeginUpdate();
    Items.DeleteItem(w.Book);
    w.Book = Items.AddChild(nullptr, u"Book");
    w.Book->SetForceButtons(true);
    w.Book->SetImageIndex(0);
    Items.EndUpdate();
    w.Tree->SetTopIndex(static_cast<int32_t>(w.Tree->ShownItems().size()));
    Settle();
    const int32_t bottom = w.Tree->ClientHeight();
    ASSERT_LE(w.Tree->GetItemRect(w.Book).Bottom, bottom);
    w.Click(w.Book, kButtonX);
    ASSERT_TRUE(w.Book->Expanded());
    ASSERT_EQ(w.Book->Count(), 2);
    for (const TElTreeItem* item : {w.Book, w.Book->Child(0), w.Book->Child(1)}) {
        const TRect r = w.Tree->GetItemRect(item);
        EXPECT_GE(r.Top, 0) << TTreeForm::Name(item);
        EXPECT_LE(r.Bottom, bottom) << TTreeForm::Name(item);
        EXPECT_LT(r.Top, r.Bottom) << TTreeForm::Name(item);
    }
}

// The tree's client area as a grab of its form shows it.
std::unique_ptr<TBitmap> GrabTree(TTreeForm& w) {
    Settle();
    auto form = GraphicsBackend().CreateBitmap();
    w.Form->GrabWindow(*form);
    auto tree = GraphicsBackend().CreateBitmap();
    tree->SetSize(w.Tree->ClientWidth(), w.Tree->ClientHeight());
    for (int32_t y = 0; y < tree->Height(); ++y)
        for (int32_t x = 0; x < tree->Width(); ++x)
            tree->SetPixel(x, y, form->Pixel(w.Tree->Left() + x, w.Tree->Top() + y));
    return tree;
}

// The pixels of After that differ from Before moved Delta pixels to the
// left (over the columns both show).
int32_t DifferingAfterShift(const TBitmap& before, const TBitmap& after, int32_t delta) {
    int32_t differing = 0;
    for (int32_t y = 0; y < after.Height(); ++y)
        for (int32_t x = 0; x + delta < after.Width() && x < after.Width(); ++x)
            differing += (after.Pixel(x, y) & 0xFFFFFF) != (before.Pixel(x + delta, y) & 0xFFFFFF);
    return differing;
}

// Whether a pixel of Color lies on Item's line.
bool LineShows(TTreeForm& w, const TBitmap& grab, const TElTreeItem* item, TColor color) {
    const TRect r = w.Tree->GetItemRect(item);
    for (int32_t y = std::max(0, r.Top); y < std::min(r.Bottom, grab.Height()); ++y)
        for (int32_t x = 0; x < grab.Width(); ++x)
            if ((grab.Pixel(x, y) & 0xFFFFFF) == color) return true;
    return false;
}

// Items wider than the view bring the horizontal bar, which follows the
// widths as items open, close, come and get new texts; its arrow and thumb
// move the painted lines sideways, the wheel keeps the position across
// while Shift and the wheel change it, and the keys bring the selected
// item's start back into view.
TEST(TreeAsAUser, TheHorizontalBarShowsWideItemsAndMovesTheLinesSideways) {
    TTreeForm w;
    const auto Bar = [&] { return TDriver::ScrollBarShown(*w.Tree, TScrollBarKind::sbHorizontal); };
    TElTreeItem* Long = w.Tree->Items().AddChild(
        w.Chapter, u"A long title under the chapter that runs on beyond the view's right edge");
    Long->SetImageIndex(1);
    Settle();
    EXPECT_FALSE(Bar()) << "the wide item is hidden under closed items";

    // Other and Chapter opened by the user: the wide item shows, the bar too.
    w.Click(w.Other, kButtonX);
    w.Click(w.Chapter, kTextX + 16);
    w.Key(Qt::Key_Right);
    ASSERT_EQ(w.Shown(),
              (std::vector<std::string>{"Book", "Other", "Chapter", TTreeForm::Name(Long)}));
    ASSERT_TRUE(Bar());
    EXPECT_FALSE(TDriver::ScrollBarShown(*w.Tree, TScrollBarKind::sbVertical));
    TScrollInfo state = TDriver::ScrollBarState(*w.Tree, TScrollBarKind::sbHorizontal);
    EXPECT_EQ(state.Page, w.Tree->ClientWidth());
    EXPECT_GT(state.Max + state.Page, w.Tree->ClientWidth()) << "the content is wider";
    EXPECT_EQ(state.Pos, 0);

    // The arrow, then the thumb: what shows moved left by the position.
    std::unique_ptr<TBitmap> before = GrabTree(w);
    TDriver::ClickScrollArrow(*w.Tree, TScrollBarKind::sbHorizontal, true);
    Settle();
    const int32_t afterArrow = w.Tree->LeftPosition();
    ASSERT_GT(afterArrow, 0);
    std::unique_ptr<TBitmap> after = GrabTree(w);
    EXPECT_EQ(DifferingAfterShift(*before, *after, afterArrow), 0);
    EXPECT_GT(DifferingAfterShift(*before, *after, 0), 0);
    before = std::move(after);
    TDriver::DragScrollThumb(*w.Tree, TScrollBarKind::sbHorizontal, 1000);
    Settle();
    const int32_t end = w.Tree->LeftPosition();
    state = TDriver::ScrollBarState(*w.Tree, TScrollBarKind::sbHorizontal);
    EXPECT_EQ(end, state.Max) << "dragged to the end";
    EXPECT_EQ(state.Pos, end);
    after = GrabTree(w);
    EXPECT_EQ(DifferingAfterShift(*before, *after, end - afterArrow), 0);
    // Chapter's red image lies left of what shows now.
    EXPECT_FALSE(LineShows(w, *after, w.Chapter, 0x0000E0));

    // The wheel, once more lines are shown than fit, scrolls the lines and
    // keeps the position across; with Shift it scrolls sideways.
    TElTreeItems& Items = w.Tree->Items();
    Items.BeginUpdate();
    for (int32_t i = 0; i < 20; ++i) Items.AddChild(nullptr, u"Line")->SetImageIndex(1);
    Items.EndUpdate();
    Settle();
    ASSERT_TRUE(TDriver::ScrollBarShown(*w.Tree, TScrollBarKind::sbVertical));
    ASSERT_TRUE(Bar());
    const int32_t left = w.Tree->LeftPosition();
    ASSERT_GT(left, 0);
    TDriver::Wheel(*w.Tree, 50, 50, -120);
    Settle();
    EXPECT_EQ(w.Tree->TopIndex(), 3);
    EXPECT_EQ(w.Tree->LeftPosition(), left);
    TDriver::Wheel(*w.Tree, 50, 50, 120, Qt::ShiftModifier);
    Settle();
    EXPECT_EQ(w.Tree->TopIndex(), 3);
    EXPECT_LT(w.Tree->LeftPosition(), left);
    EXPECT_EQ(TDriver::ScrollBarState(*w.Tree, TScrollBarKind::sbHorizontal).Pos,
              w.Tree->LeftPosition());

    // Scrolled to the end, the wide item selected: Left moves to Chapter,
    // whose start comes into view; Home to Book at the far left.
    w.Tree->SetTopIndex(0);
    Settle();
    TDriver::DragScrollThumb(*w.Tree, TScrollBarKind::sbHorizontal, 1000);
    Settle();
    w.Tree->SetSelected(Long);
    w.Key(Qt::Key_Left);
    EXPECT_EQ(w.Tree->Selected(), w.Chapter);
    EXPECT_TRUE(LineShows(w, *GrabTree(w), w.Chapter, 0x0000E0)) << "its image shows";
    EXPECT_LT(w.Tree->LeftPosition(), end);
    TDriver::DragScrollThumb(*w.Tree, TScrollBarKind::sbHorizontal, 1000);
    Settle();
    w.Key(Qt::Key_Home);
    EXPECT_EQ(w.Tree->Selected(), w.Book);
    EXPECT_EQ(w.Tree->LeftPosition(), 0);

    // Renamed short, the bar goes; renamed long again, it comes back.
    Long->SetText(u"Short");
    Settle();
    EXPECT_FALSE(Bar());
    Long->SetText(u"A long title once more, beyond the right edge of the tree's view");
    Settle();
    EXPECT_TRUE(Bar());
    // Other closed by its button: only narrow items show, the bar goes and
    // the lines are back at the left.
    TDriver::DragScrollThumb(*w.Tree, TScrollBarKind::sbHorizontal, 1000);
    Settle();
    ASSERT_GT(w.Tree->LeftPosition(), 0);
    w.Tree->SetLeftPosition(0);
    w.Click(w.Other, kButtonX);
    ASSERT_FALSE(w.Other->Expanded());
    EXPECT_FALSE(Bar());
    EXPECT_EQ(w.Tree->LeftPosition(), 0);
    // A wide top-level item added brings it back.
    Items.AddChild(nullptr, u"A top-level item whose title is wider than the tree's whole view");
    Settle();
    EXPECT_TRUE(Bar());
}

// With columns the header's sections make the width of the lines; a
// section's place follows the position across. A tree without lines has
// nothing to scroll.
TEST(TreeAsAUser, ColumnsWiderThanTheViewScrollSideways) {
    TTreeForm w;
    // The last column's text is wider than its section: it counts whole.
    w.Tree->HeaderSections() = {
        {u"Title", 200, false}, {u"Page", 200, false}, {u"Code", 30, false}};
    w.Book->ColumnText() = {u"page of the book", u"WWWWWWWWWW"};
    w.Tree->SetShowColumns(true);
    auto* Empty = new TElTree(w.Form.get());
    Empty->SetParent(w.Form.get());
    Empty->SetBounds(10, 215, 100, 40);
    Empty->HeaderSections() = {{u"Title", 60, false}, {u"Code", 200, false}};
    Empty->SetShowColumns(true);
    Settle();
    ASSERT_TRUE(TDriver::ScrollBarShown(*w.Tree, TScrollBarKind::sbHorizontal));
    EXPECT_FALSE(TDriver::ScrollBarShown(*Empty, TScrollBarKind::sbHorizontal));
    // A last column's blank end is no content: short codes in a wide last
    // section give no bar, a long one does.
    Empty->Items().BeginUpdate();
    TElTreeItem* Line = Empty->Items().AddChild(nullptr, u"Line");
    Line->ColumnText() = {u"ab"};
    Empty->Items().EndUpdate();
    Settle();
    EXPECT_FALSE(TDriver::ScrollBarShown(*Empty, TScrollBarKind::sbHorizontal));
    Empty->Items().BeginUpdate();
    Line->ColumnText() = {u"a code wider than the tree"};
    Empty->Items().AddChild(nullptr, u"Another");
    Empty->Items().EndUpdate();
    Settle();
    EXPECT_TRUE(TDriver::ScrollBarShown(*Empty, TScrollBarKind::sbHorizontal));
    const TScrollInfo state = TDriver::ScrollBarState(*w.Tree, TScrollBarKind::sbHorizontal);
    EXPECT_EQ(state.Max + state.Page, 430);
    TDriver::ClickScrollPage(*w.Tree, TScrollBarKind::sbHorizontal, true);
    Settle();
    const int32_t left = w.Tree->LeftPosition();
    EXPECT_EQ(left, 430 - w.Tree->ClientWidth()) << "a page on, at the end";
    EXPECT_EQ(w.Tree->GetSectionRect(w.Book, 1).Left, 200 - left);
    w.Tree->SetShowColumns(false);
    Settle();
    EXPECT_FALSE(TDriver::ScrollBarShown(*w.Tree, TScrollBarKind::sbHorizontal));
    EXPECT_EQ(w.Tree->LeftPosition(), 0);
}

}  // namespace
}  // namespace eltree_test
