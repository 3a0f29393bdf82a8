// The tree's check boxes, column sections and drag and drop, and the
// status bar, progress bar and check group, worked with real mouse events
// under Qt's offscreen platform.
#include <gtest/gtest.h>

#include <Qt>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/checkgroup.h"
#include "platform/ui/dragdrop.h"
#include "platform/ui/eltree.h"
#include "platform/ui/form.h"
#include "platform/ui/progress.h"
#include "platform/ui/qt/uidriver.h"
#include "platform/ui/statusbar.h"

using namespace platform;

namespace eltree_drag_test {
namespace {

using TDriver = TUiDriver;
using TAction = TUiDriver::TMouseAction;

// Runs the queue three times because handling one message can post further ones, such as repaints.
// The checks after it then see the finished state.
void Settle() {
    for (int i = 0; i < 3; ++i) Application().ProcessMessages();
}

// Narrows each UTF-16 unit with a cast, which is exact only for the plain ASCII captions used
// here. A null item gives "none", so a handler can log whatever GetItemAt returned.
std::string Name(const TElTreeItem* item) {
    std::string text;
    if (!item) return "none";
    for (char16_t c : item->Text()) text += static_cast<char>(c);
    return text;
}

// Two trees side by side, each with a root and three children.
struct TTwoTrees {
    // The border style is none so that a tree's client coordinates can be added straight to its
    // Left and Top when the tests read pixels from a grab of the form. The second tree starts 210
    // to the right of the first, leaving a gap of 10 between them.
    TTwoTrees() {
        TDriver::Start();
        Form = std::make_unique<TForm>(nullptr);
        Form->SetBounds(40, 40, 440, 220);
        for (int t = 0; t < 2; ++t) {
            Trees[t] = new TElTree(Form.get());
            Trees[t]->SetParent(Form.get());
            Trees[t]->SetBorderStyle(TBorderStyle::bsNone);
            Trees[t]->SetBounds(10 + t * 210, 10, 200, 180);
            const std::u16string prefix = t == 0 ? u"L" : u"R";
            TElTreeItem* root = Trees[t]->Items().AddChild(nullptr, prefix);
            for (int i = 1; i <= 3; ++i)
                Trees[t]->Items().AddChild(root, prefix + std::u16string(1, u'0' + i));
            // The children need shown lines before the tests can aim at them, so the root is
            // opened before the form appears.
            root->Expand(false);
        }
        TDriver::ShowActive(*Form);
        Settle();
    }
    // The trees were made with the form as their owner and are not deleted here. The pointers in
    // Trees must not be used once the form is reset.
    ~TTwoTrees() {
        Form.reset();
        Application().ProcessMessages();
    }
    // The x is fixed at 60 for every item and the y is the middle of its line, both in that tree's
    // own client coordinates.
    TPoint At(int tree, const TElTreeItem* item) const {
        const TRect r = Trees[tree]->GetItemRect(item);
        return TPoint{60, (r.Top + r.Bottom) / 2};
    }
    // The index counts through the whole tree: 0 is the root and 1 to 3 are its children, so
    // Item(0, 2) is L2.
    TElTreeItem* Item(int tree, int index) const { return Trees[tree]->Items().Item(index); }
    // A press on From in tree 0, moves over To in Tree, and the release.
    void Drag(const TPoint& from, int tree, const TPoint& to) {
        TDriver::Mouse(*Trees[0], TAction::maPress, TMouseButton::mbLeft, from.X, from.Y);
        // This short first move turns the press into a drag while the pointer is still over tree
        // 0, which is why the logs show "enter 0" before "enter 1".
        TDriver::Mouse(*Trees[0], TAction::maMove, TMouseButton::mbLeft, from.X + 6, from.Y + 1);
        // Every event goes to tree 0, where the button was pressed, even when the target is the
        // other tree. The point is therefore taken through screen coordinates: x 60 in tree 1
        // becomes 270 in tree 0.
        const TPoint screen = Trees[tree]->ClientToScreen(to);
        const TPoint local = Trees[0]->ScreenToClient(screen);
        TDriver::Mouse(*Trees[0], TAction::maMove, TMouseButton::mbLeft, local.X, local.Y);
        Settle();
        // The manager must be read between the last move and the release, because the release ends
        // the drag and Active() is false afterwards.
        MovedActive = TDragManager::Active();
        MovedAccepted = TDragManager::Accepted();
        TDriver::Mouse(*Trees[0], TAction::maRelease, TMouseButton::mbLeft, local.X, local.Y);
        Settle();
    }

    std::unique_ptr<TForm> Form;
    TElTree* Trees[2] = {nullptr, nullptr};
    // State of the drag manager just before the release of the latest Drag; each call overwrites
    // both flags.
    bool MovedActive = false;
    bool MovedAccepted = false;
};

TEST(TreeCheckBoxes, AClickOnTheBoxTogglesItAndADisabledOneStays) {
    TTwoTrees w;
    TElTree& tree = *w.Trees[0];
    tree.SetShowCheckboxes(true);
    std::string log;
    tree.OnItemChecked = [&log](TObject*, TElTreeItem* item) {
        log += Name(item) + (item->Checked() ? "+" : "-") + ";";
    };
    Settle();
    TElTreeItem* l1 = w.Item(0, 1);
    TElTreeItem* l2 = w.Item(0, 2);
    l2->SetCheckBoxEnabled(false);
    // The box sits at the item's indentation, before its text.
    const TRect line = tree.GetItemRect(l1);
    // This gives 39: a margin of 2, two indentation steps of 16 for a child of the root, and 5
    // more to land inside the box.
    const int32_t boxX = 2 + 2 * 16 + 5;
    const int32_t middle = (line.Top + line.Bottom) / 2;
    TDriver::Click(tree, boxX, middle);
    Settle();
    EXPECT_TRUE(l1->Checked());
    EXPECT_EQ(tree.Selected(), nullptr);  // the box is not the text
    TDriver::Click(tree, boxX, middle);
    Settle();
    EXPECT_FALSE(l1->Checked());
    const TRect line2 = tree.GetItemRect(l2);
    TDriver::Click(tree, boxX, (line2.Top + line2.Bottom) / 2);
    Settle();
    EXPECT_FALSE(l2->Checked());
    // Two entries for three clicks: the one on the disabled box neither ticked it nor raised the
    // event.
    EXPECT_EQ(log, "L1+;L1-;");
    // A click on the text selects and leaves the box alone.
    TDriver::Click(tree, 120, middle);
    Settle();
    EXPECT_EQ(tree.Selected(), l1);
    EXPECT_FALSE(l1->Checked());
    // Set by the program the box is ticked without the event.
    l1->SetChecked(true);
    Settle();
    EXPECT_EQ(log, "L1+;L1-;");
    auto grab = GraphicsBackend().CreateBitmap();
    w.Form->GrabWindow(*grab);
    // Counts pure black pixels in the 9 by 9 square around the point that was clicked, x 35 to 43.
    // The mask drops the top byte so that only the colour is compared.
    int dark = 0;
    for (int32_t x = boxX - 4; x < boxX + 5; ++x)
        for (int32_t y = middle - 4; y < middle + 5; ++y)
            if ((grab->Pixel(tree.Left() + x, tree.Top() + y) & 0xFFFFFF) == 0) ++dark;
    EXPECT_GT(dark, 4) << "the tick shows";
}

TEST(TreeColumns, OwnerDrawnSectionsAreAskedPerLineAndTextSectionsShowTheirColumn) {
    TTwoTrees w;
    TElTree& tree = *w.Trees[0];
    // Section 0 shows the item's own text, and the true flag marks section 1 as drawn by the
    // handler. Section n takes ColumnText n - 1, so "WWWW" at index 1 appears under Code.
    tree.HeaderSections() = {{u"Title", 100, false}, {u"Mark", 30, true}, {u"Code", 60, false}};
    for (int i = 0; i < tree.Items().Count(); ++i)
        tree.Items().Item(i)->ColumnText() = {u"Y", u"WWWW"};
    std::vector<std::string> drawn;
    // Runs once per line on every paint, so drawn grows with each repaint.
    tree.OnItemDraw = [&](TObject*, TElTreeItem* item, TCanvas& canvas, const TRect& rect,
                          int32_t section) {
        EXPECT_EQ(section, 1);
        const TRect expected = tree.GetSectionRect(item, 1);
        EXPECT_EQ(rect.Left, expected.Left);
        EXPECT_EQ(rect.Top, expected.Top);
        EXPECT_EQ(rect.Right, expected.Right);
        canvas.Brush().Color = clRed;
        canvas.Brush().Style = TBrushStyle::bsSolid;
        // The red block covers offsets 2 to 9 from the cell's corner, so the pixel read later at
        // offset 5 falls inside it.
        canvas.FillRect(TRect{rect.Left + 2, rect.Top + 2, rect.Left + 10, rect.Top + 10});
        drawn.push_back(Name(item));
    };
    tree.SetShowColumns(true);
    Settle();
    auto grab = GraphicsBackend().CreateBitmap();
    w.Form->GrabWindow(*grab);
    // Each tree has four lines, so any number of full paints gives a multiple of 4. Zero would
    // pass too, hence the check for empty that follows, which also guards drawn[0].
    EXPECT_EQ(drawn.size() % 4, 0u);
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(drawn[0], "L");
    const TRect cell = tree.GetSectionRect(w.Item(0, 1), 1);
    EXPECT_EQ(cell.Left, 100);
    EXPECT_EQ(grab->Pixel(tree.Left() + cell.Left + 5, tree.Top() + cell.Top + 5) & 0xFFFFFF,
              static_cast<TColor>(clRed) & 0xFFFFFF);
    // The third section shows column text 1 in the font's colour.
    const TRect code = tree.GetSectionRect(w.Item(0, 1), 2);
    int dark = 0;
    for (int32_t x = code.Left; x < code.Right; ++x)
        for (int32_t y = code.Top; y < code.Bottom; ++y) {
            const TColor c = grab->Pixel(tree.Left() + x, tree.Top() + y);
            // The three channels must add up to less than 384, an average below 128 each, so
            // softened glyph edges count as well as solid strokes.
            if ((c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF) < 0x180) ++dark;
        }
    EXPECT_GT(dark, 10);
    // There are sections 0 to 2 only; an index past the last yields a rectangle whose Right is 0.
    EXPECT_EQ(tree.GetSectionRect(w.Item(0, 1), 3).Right, 0);
}

TEST(TreeDragging, ADragStartsAtThePressAndDropsOnTheTreeThatAccepts) {
    TTwoTrees w;
    std::string log;
    w.Trees[0]->SetDragAllowed(true);
    // The handler receives the point of the press, not the point the pointer had reached when the
    // drag began, so GetItemAt names the item that was grabbed.
    w.Trees[0]->OnStartDrag = [&](TObject*, int32_t x, int32_t y) {
        log += "start " + Name(w.Trees[0]->GetItemAt(x, y)) + ";";
    };
    for (int t = 0; t < 2; ++t) {
        // t is captured by value because the handlers run after the loop has ended, when a
        // reference to it would dangle.
        w.Trees[t]->OnDragOver = [&, t](TObject* sender, TObject* source, int32_t x, int32_t y,
                                        TDragState state, bool& accept) {
            auto* tree = static_cast<TElTree*>(sender);
            TElTreeItem* over = tree->GetItemAt(x, y);
            // Tree 1 takes drops on its children only; tree 0 none.
            accept = t == 1 && source == w.Trees[0] && over && over->Parent();
            if (state == TDragState::dsDragEnter) log += "enter " + std::to_string(t) + ";";
        };
        w.Trees[t]->OnDragDrop = [&, t](TObject*, TObject* source, int32_t x, int32_t y) {
            log += "drop " + std::to_string(t) + " on " + Name(w.Trees[t]->GetItemAt(x, y)) +
                   (source == w.Trees[0] ? " from 0" : "") + ";";
        };
    }
    // A refused drag ends with a null target, logged as "none"; "?" would reveal a target other
    // than tree 1.
    w.Trees[0]->OnEndDrag = [&](TObject*, TObject* target, int32_t, int32_t) {
        log += std::string("end ") + (target == w.Trees[1] ? "1" : target ? "?" : "none") + ";";
    };

    w.Drag(w.At(0, w.Item(0, 2)), 1, w.At(1, w.Item(1, 3)));
    EXPECT_TRUE(w.MovedActive);
    EXPECT_TRUE(w.MovedAccepted);
    EXPECT_FALSE(TDragManager::Active());
    EXPECT_EQ(log, "start L2;enter 0;enter 1;drop 1 on R3 from 0;end 1;");

    // Refused on the root of tree 1: no drop, the end without a target.
    log.clear();
    // The root has no parent, so the handler refuses it. "enter 1" is still logged, since entering
    // is recorded whatever the answer.
    w.Drag(w.At(0, w.Item(0, 1)), 1, w.At(1, w.Item(1, 0)));
    EXPECT_TRUE(w.MovedActive);
    EXPECT_FALSE(w.MovedAccepted);
    EXPECT_EQ(log, "start L1;enter 0;enter 1;end none;");

    // A tree whose drag is not allowed starts none.
    log.clear();
    w.Trees[0]->SetDragAllowed(false);
    w.Drag(w.At(0, w.Item(0, 1)), 1, w.At(1, w.Item(1, 2)));
    EXPECT_FALSE(w.MovedActive);
    EXPECT_EQ(log, "");
}

TEST(TreeScrolling, OneLineAtATimeWithinTheTreesOwnLimits) {
    TTwoTrees w;
    TElTree& tree = *w.Trees[0];
    TElTreeItem* root = tree.Items().Item(0);
    // With the root and its three children this makes 24 lines, more than the height of 180 can
    // show.
    for (int i = 0; i < 20; ++i) tree.Items().AddChild(root, u"more");
    Settle();
    EXPECT_FALSE(tree.ScrollBy(-1));
    EXPECT_TRUE(tree.ScrollBy(1));
    EXPECT_EQ(tree.TopIndex(), 1);
    int32_t steps = 0;
    while (tree.ScrollBy(1)) ++steps;
    const int32_t lines = static_cast<int32_t>(tree.ShownItems().size());
    // The last top line leaves a full page below it. If a line were 18 high, 10 would fit and the
    // top would stop at 24 - 10 = 14.
    EXPECT_EQ(tree.TopIndex(), lines - 180 / tree.LineHeight());
    // The single step made before the loop is not in steps, hence the minus one.
    EXPECT_EQ(steps, tree.TopIndex() - 1);
}

TEST(TreeMoves, APositionIsCountedOnceTheItemLeftItsPlace) {
    TTwoTrees w;
    TElTreeItem* root = w.Item(0, 0);
    const auto order = [root] {
        std::string names;
        for (int32_t i = 0; i < root->Count(); ++i) names += Name(root->Child(i)) + " ";
        return names;
    };
    TElTreeItems& items = w.Trees[0]->Items();
    TElTreeItem* l1 = root->Child(0);
    // Taking L1 out leaves L2 L3, and position 2 is then the end. Counted before the removal, it
    // would have landed between them.
    EXPECT_TRUE(items.MoveTo(l1, root, 2));
    EXPECT_EQ(order(), "L2 L3 L1 ");
    EXPECT_TRUE(items.MoveTo(l1, root, 0));
    EXPECT_EQ(order(), "L1 L2 L3 ");
    // A position beyond the end is cut back to the end instead of being refused.
    EXPECT_TRUE(items.MoveTo(l1, root, 99));
    EXPECT_EQ(order(), "L2 L3 L1 ");
    EXPECT_TRUE(items.MoveTo(root->Child(0), l1, 0));
    EXPECT_EQ(order(), "L3 L1 ");
    EXPECT_EQ(l1->Child(0)->Text(), u"L2");
    // An item cannot move beneath its own child, which would cut the pair off from the root in a
    // loop.
    EXPECT_FALSE(items.MoveTo(l1, l1->Child(0), 0));
}

TEST(StatusBarProgressAndCheckGroup, PanelsBarAndBoxesInColumns) {
    TDriver::Start();
    auto form = std::make_unique<TForm>(nullptr);
    form->SetBounds(40, 40, 420, 220);
    auto* bar = new TStatusBar(form.get());
    bar->SetParent(form.get());
    bar->SetBounds(0, 196, 420, 24);
    bar->AddPanel(120).SetText(u"Book: Guide");
    bar->AddPanel(60).SetText(u"Dragging");
    bar->AddPanel(80);
    EXPECT_EQ(bar->PanelRect(1).Left, 120);
    EXPECT_EQ(bar->PanelRect(1).Right, 180);
    // The panel was added with a width of 80 but runs from 180 to the bar's right edge at 420.
    EXPECT_EQ(bar->PanelRect(2).Right, 420);  // the last takes the rest
    EXPECT_THROW(bar->Panels(3), std::out_of_range);

    auto* progress = new TProgressBar(form.get());
    progress->SetParent(form.get());
    progress->SetBounds(10, 170, 202, 16);
    progress->SetPosition(50);
    // Half of the range fills 100, so 200 of the control's 202 pixels can be filled.
    EXPECT_EQ(progress->FilledWidth(), 100);
    progress->SetPosition(250);
    // Positions outside the range are clamped: 250 becomes 100, and -3 below fills nothing.
    EXPECT_EQ(progress->Position(), 100);
    progress->SetPosition(-3);
    EXPECT_EQ(progress->FilledWidth(), 0);
    progress->SetPosition(25);

    auto* group = new TCheckGroup(form.get());
    group->SetParent(form.get());
    group->SetCaption(u" Contributions ");
    group->SetBounds(10, 10, 390, 150);
    group->SetColumns(3);
    group->SetItems({u"alice", u"bob", u"carol", u"dave", u"eve"});
    // Five in three columns: two rows, down the columns.
    EXPECT_EQ(group->CheckBox(1)->Left(), group->CheckBox(0)->Left());
    // Indices 0 and 1 share the first column, 2 and 3 the second, and 4 stands alone in the third.
    EXPECT_GT(group->CheckBox(1)->Top(), group->CheckBox(0)->Top());
    EXPECT_GT(group->CheckBox(2)->Left(), group->CheckBox(0)->Left());
    EXPECT_EQ(group->CheckBox(2)->Top(), group->CheckBox(0)->Top());
    std::vector<int32_t> clicked;
    group->OnItemClick = [&](TObject*, int32_t index) { clicked.push_back(index); };
    TDriver::ShowActive(*form);
    Settle();
    // The click goes to the check box itself, and the group reports it by its index, 3 for "dave".
    TDriver::Click(*group->CheckBox(3), 6, 10);
    Settle();
    EXPECT_TRUE(group->Checked(3));
    EXPECT_FALSE(group->Checked(0));
    EXPECT_EQ(clicked, std::vector<int32_t>{3});
    ASSERT_TRUE(TDriver::SaveGrab(*form, "/tmp/w125a-panels.png"));
    // The form goes first, while the vector its click handler refers to still exists.
    form.reset();
    Application().ProcessMessages();
}

}  // namespace
}  // namespace eltree_drag_test
