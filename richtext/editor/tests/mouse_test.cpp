// The editor's mouse as a person uses it: real mouse events sent to the
// editor in its form place the caret, select by dragging and by
// Shift+click, drag the selected text to another place, scroll while the
// mouse selects beyond the window and pan with the middle button; the frame
// of a picture being resized keeps its opposite corner and its shape.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/graphics/graphics.h"
#include "platform/ui/dragdrop.h"
#include "platform/ui/qt/uidriver.h"
#include "richtext/editor/drawframe.h"
#include "richtext/editor/rtfedit.h"
#include "richtext/editor/tests/editor_fixture.h"
#include "richtext/model/cursor.h"
#include "richtext/model/document.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/specialtext.h"
#include "richtext/model/textblock.h"
#include "richtext/model/textobj.h"

namespace richtext {
namespace mouse_test {
namespace {

using platform::TMouseButton;
using platform::TUiDriver;
using testing::BodyText;
using testing::RedPixels;
using testing::TEditorForm;
constexpr auto kEveryParagraph = testing::TBodySeparators::BeforeEveryParagraph;
using TAction = TUiDriver::TMouseAction;

// The value of Qt's ShiftModifier flag, kept as a plain integer because the driver takes its
// modifiers as int32_t.
constexpr int32_t kShiftModifier = 0x02000000;

// The shared form of these tests, with two paragraphs of 22 characters each. The expected numbers
// rest on their offsets: in the first, "beta" is 6 to 10, "gamma" 11 to 16 and "delta" 17 to 22;
// in the second, "epsilon" ends at 7 and "zeta" starts at 8. Changing either text means
// recomputing the positions used below.
struct TMouseForm {
    explicit TMouseForm(int32_t pages = 0) {
        const uint32_t word = f.Look();
        first = f.Add(u"alpha beta gamma delta", word);
        second = f.Add(u"epsilon zeta eta theta", word);
        // The extra pages go in after the two paragraphs, so first and second stay at the top
        // while the scroll tests get more text than the window holds.
        if (pages > 0) f.AddPages(pages);
        f.Show();
        f.Editor->SetFocus();
        TEditorForm::Settle();
    }
    // The window point in the middle of the line of (Par, Pos), just right
    // of the position's left edge.
    platform::TPoint At(TParagraph* par, int32_t pos) {
        // Two queries give the point: the first yields the left edge and one y of the line, the
        // second, with kPosLineBottom, the line's bottom. With y = 10 and yb = 26 the result is y
        // = 18. The one pixel added to x puts the point inside the character that follows the
        // position.
        int32_t entry = 0, x = 0, y = 0, xb = 0, yb = 0;
        const int32_t flags = TLXORTFEnginePaint::kPosWindowRelative;
        // EXPECT rather than ASSERT, because an ASSERT may only stand in a function that returns
        // void. After a failure the function goes on with the zeros it started from.
        EXPECT_TRUE(
            f.Engine().PositionToWindow(f.Editor->GetBodyBlock(), par, pos, entry, x, y, flags));
        EXPECT_TRUE(f.Engine().PositionToWindow(f.Editor->GetBodyBlock(), par, pos, entry, xb, yb,
                                                flags | TLXORTFEnginePaint::kPosLineBottom));
        return {x + 1, (y + yb) / 2};
    }
    // Sends one event in the editor's client coordinates and settles before returning, so a check
    // that follows a call sees the state after that event. Points outside the client area are
    // allowed; the scroll and two-editor tests depend on it.
    void Mouse(TAction action, platform::TPoint p, int32_t modifiers = 0,
               TMouseButton button = TMouseButton::mbLeft) {
        TUiDriver::Mouse(*f.Editor, action, button, p.X, p.Y, modifiers);
        TEditorForm::Settle();
    }
    // A whole drag in four events. The move to the halfway point comes before the one to the
    // target, so the gesture is under way when the target is reached, and the release happens
    // exactly where the last move ended. To drag selected text, the start must lie inside the
    // selection. Tests that check the state before the release send the events themselves.
    void Drag(platform::TPoint from, platform::TPoint to) {
        Mouse(TAction::maPress, from);
        Mouse(TAction::maMove, {(from.X + to.X) / 2, (from.Y + to.Y) / 2});
        Mouse(TAction::maMove, to);
        Mouse(TAction::maRelease, to);
    }
    TLXORTFDataCursor* Cursor() { return f.Engine().GetCursor(); }
    // TTwoEditors divides this width of 640 into two editors of 320, so its bounds have to follow
    // a change of the size here.
    TEditorForm f{640, 480};
    TParagraph* first = nullptr;
    TParagraph* second = nullptr;
};

TEST(EditorMouse, AClickPlacesTheCaretAndADragSelects) {
    TMouseForm m;
    TUiDriver::Click(*m.f.Editor, m.At(m.first, 6).X, m.At(m.first, 6).Y);
    TEditorForm::Settle();
    EXPECT_EQ(m.Cursor()->CaretPar, m.first);
    EXPECT_EQ(m.Cursor()->CaretPos, 6);
    EXPECT_FALSE(m.f.Editor->HasSelection());

    // From before "beta" to just behind "epsilon", across the paragraph end, which appears in the
    // selected text as a single \r.
    m.Drag(m.At(m.first, 6), m.At(m.second, 7));
    EXPECT_EQ(m.Cursor()->CaretPar, m.second);
    ASSERT_TRUE(m.f.Editor->HasSelection());
    EXPECT_EQ(m.f.Editor->GetSelText(), "beta gamma delta\repsilon");
    // The release has ended the selecting mode; only the selection itself remains.
    EXPECT_FALSE(m.f.Editor->MouseSelecting());
    // A plain click elsewhere ends the selection (once the moment that
    // protects a fresh selection has passed).
    TUiDriver::WaitFor([] { return false; }, 350);
    TUiDriver::Click(*m.f.Editor, m.At(m.first, 2).X, m.At(m.first, 2).Y);
    TEditorForm::Settle();
    EXPECT_FALSE(m.f.Editor->HasSelection());
    EXPECT_EQ(m.Cursor()->CaretPos, 2);
}

TEST(EditorMouse, ShiftClickExtendsTheSelectionFromTheCaret) {
    TMouseForm m;
    // Without the snapping to whole words the ends are where the clicks are.
    m.f.Engine().EditOptions.Include(TLXOEditOption::lxoNoAutoWordSelection);
    // An empty selection at 6 only places the caret, which becomes the anchor of both
    // Shift+clicks: the first selects 6 to 16, the second 6 to 11.
    m.f.Editor->SetSelPosLen(6, 0, false);
    TEditorForm::Settle();
    const platform::TPoint to = m.At(m.first, 16);
    TUiDriver::Click(*m.f.Editor, to.X, to.Y, kShiftModifier);
    TEditorForm::Settle();
    EXPECT_EQ(m.f.Editor->GetSelText(), "beta gamma");
    // A second Shift+click moves the end, the anchor stays.
    const platform::TPoint back = m.At(m.first, 11);
    TUiDriver::Click(*m.f.Editor, back.X, back.Y, kShiftModifier);
    TEditorForm::Settle();
    EXPECT_EQ(m.f.Editor->GetSelText(), "beta ");
}

TEST(EditorMouse, ADragOfTheSelectionStartsAfterTwoPixelsNotOne) {
    TMouseForm m;
    int32_t asked = 0;
    // Counts how often the editor asks whether a drag may start. The bool is left as it came, so
    // the handler does not influence the answer.
    m.f.Editor->OnQueryDrag = [&](platform::TObject*, bool&, int32_t, int32_t) { ++asked; };
    m.f.Editor->SetSelPosLen(6, 4, false);  // "beta"
    TEditorForm::Settle();
    // Position 7 lies inside the selected 6 to 10. A press there can become a drag of the text
    // instead of a new selection.
    const platform::TPoint in = m.At(m.first, 7);
    m.Mouse(TAction::maPress, in);
    m.Mouse(TAction::maMove, {in.X + 1, in.Y});
    EXPECT_FALSE(m.f.Editor->DraggingText());
    EXPECT_EQ(asked, 0);
    // The distance counts from the press and not from the last move: this event is one pixel from
    // the previous one but two from the press, and that starts the drag and asks exactly once.
    m.Mouse(TAction::maMove, {in.X + 2, in.Y});
    EXPECT_TRUE(m.f.Editor->DraggingText());
    EXPECT_EQ(asked, 1);
    // Dropped back into the selection: nothing moves.
    m.Mouse(TAction::maRelease, {in.X + 2, in.Y});
    EXPECT_EQ(BodyText(*m.f.Editor, kEveryParagraph),
              u"alpha beta gamma delta|epsilon zeta eta theta");
}

// Counterpart of the two-pixel test, here in the vertical direction: as the drag has not begun,
// the release acts as a click, which drops the selection and puts the caret at the pressed
// position.
TEST(EditorMouse, AOnePixelWiggleInsideTheSelectionIsAClick) {
    TMouseForm m;
    m.f.Editor->SetSelPosLen(6, 4, false);
    TEditorForm::Settle();
    const platform::TPoint in = m.At(m.first, 8);
    m.Mouse(TAction::maPress, in);
    m.Mouse(TAction::maMove, {in.X, in.Y + 1});
    m.Mouse(TAction::maRelease, {in.X, in.Y + 1});
    EXPECT_FALSE(m.f.Editor->HasSelection());
    EXPECT_EQ(m.Cursor()->CaretPos, 8);
}

TEST(EditorMouse, SelectedTextDraggedElsewhereMovesInOneUndoStep) {
    TMouseForm m;
    TLXOCustomRtfEdit& e = *m.f.Editor;
    // Undo has to be switched on before the drag, otherwise there would be no recorded step for
    // the Undo call below.
    e.GetEngine()->EditOptions.Include(TLXOEditOption::lxoActivateUndo);
    e.SetSelPosLen(6, 5, false);  // "beta "
    TEditorForm::Settle();
    // The press at 7 is within the selected 6 to 11, and the drop at 8 is right before "zeta".
    // Because the selection includes the space behind "beta", both paragraphs keep single spaces
    // between their words.
    m.Drag(m.At(m.first, 7), m.At(m.second, 8));
    EXPECT_FALSE(e.DraggingText());
    EXPECT_EQ(BodyText(*m.f.Editor, kEveryParagraph),
              u"alpha gamma delta|epsilon beta zeta eta theta");
    // The moved text is selected again at its new place.
    EXPECT_EQ(e.GetSelText(), "beta ");
    // A single Undo has to take back both the removal in the first paragraph and the insertion in
    // the second, which shows that they form one step.
    ASSERT_TRUE(e.Undo());
    TEditorForm::Settle();
    EXPECT_EQ(BodyText(*m.f.Editor, kEveryParagraph),
              u"alpha beta gamma delta|epsilon zeta eta theta");
}

TEST(EditorMouse, DropsAreRefusedOnReadOnlyEditorsAndByTheDropEvent) {
    TMouseForm m;
    TLXOCustomRtfEdit& e = *m.f.Editor;
    // The handler captures this variable by reference, so the second half of the test can let
    // drops through without installing another handler.
    bool abort = true;
    e.BeforeDropText = [&](platform::TObject*, int32_t, int32_t, TParagraph*, int32_t,
                           platform::TObject*, bool& a) { a = abort; };
    e.SetSelPosLen(6, 5, false);
    TEditorForm::Settle();
    m.Drag(m.At(m.first, 7), m.At(m.second, 8));
    EXPECT_EQ(BodyText(*m.f.Editor, kEveryParagraph),
              u"alpha beta gamma delta|epsilon zeta eta theta");

    // With the event now permitting the drop, only the read-only state can be what stops the
    // second drag.
    abort = false;
    e.SetReadonly(true);
    // Selects the text anew so that the second drag starts inside a selection, whatever the
    // refused one left behind.
    e.SetSelPosLen(6, 5, false);
    TEditorForm::Settle();
    m.Drag(m.At(m.first, 7), m.At(m.second, 8));
    EXPECT_EQ(BodyText(*m.f.Editor, kEveryParagraph),
              u"alpha beta gamma delta|epsilon zeta eta theta");
}

// ---- Pictures ----

TEST(EditorMouse, APictureIsSelectedByAClickAndResizedByItsTopLeftHandle) {
    TMouseForm m;
    TLXOCustomRtfEdit& e = *m.f.Editor;
    for (TLXOEditOption o :
         {TLXOEditOption::lxoObjectSelecting, TLXOEditOption::lxoObjectResizingWidth,
          TLXOEditOption::lxoObjectResizingHeight, TLXOEditOption::lxoObjectResizingKeepRatio})
        e.GetEngine()->EditOptions.Include(o);
    TLXOTextObj* picture =
        m.first->InsertNewObject(6, TLXOTextObjType::lxoobjImage, m.first->WordAt(0), false, false);
    // A picture placed on the page beside its paragraph.
    picture->SetWidth(1800);
    // 1800 by 1200 is a shape of 3 to 2, which the check after the resize uses in whole numbers:
    // Height * 3 equals Width * 2, here 3600 on both sides.
    picture->SetHeight(1200);
    picture->SetPositionMode(1);
    // Room on its page to grow to the upper left.
    picture->SetRelX(1500);
    picture->SetRelY(600);
    // The properties were set directly on the object, so the text is laid out again before its
    // screen rectangle is read.
    e.ReformatAll(true, true);
    TEditorForm::Settle();
    int32_t ox = 0, oy = 0, ow = 0, oh = 0, entry = -1;
    ASSERT_TRUE(m.f.Engine().GetObjectScreenRect(picture, ox, oy, ow, oh, entry));
    TUiDriver::Click(e, ox + ow / 2, oy + oh / 2);
    TEditorForm::Settle();
    ASSERT_EQ(m.Cursor()->GetSelectedObject(), picture);
    // The mouse over the top-left corner finds its handle.
    platform::TPoint handle{-1, -1};
    // Walks along the diagonal through the corner, from four pixels outside to four inside, and
    // stops at the first point where the editor reports handle 1, the top-left one. A negative X
    // means not found yet, which is why the ASSERT after the loop comes before any use of the
    // point.
    for (int32_t d = -4; d <= 4 && handle.X < 0; ++d) {
        m.Mouse(TAction::maMove, {ox + d, oy + d});
        if (e.Sizing() && e.SizingHandle() == 1) handle = {ox + d, oy + d};
    }
    ASSERT_GE(handle.X, 0);
    EXPECT_EQ(TUiDriver::CursorShape(e), 8);  // the diagonal double arrow
    m.Mouse(TAction::maPress, handle);
    // The press on the handle turns hovering into resizing; from here the moves change the frame.
    EXPECT_TRUE(e.DrawFrame().Active);
    m.Mouse(TAction::maMove, {handle.X - 5, handle.Y - 5});
    m.Mouse(TAction::maMove, {handle.X - 10, handle.Y - 10});
    // The frame grew to the upper left; its lower right corner stayed.
    EXPECT_EQ(e.DrawFrame().X + e.DrawFrame().W, ox + ow);
    EXPECT_EQ(e.DrawFrame().Y + e.DrawFrame().H, oy + oh);
    // With the ratio kept, 10 pixels of added height bring 15 of width in a 3 to 2 picture, so the
    // frame grows by more than the mouse moved sideways.
    EXPECT_GT(e.DrawFrame().W, ow + 10);
    // Compares the two ratios by cross-multiplication, without division. An error of one pixel in
    // both W and H changes the difference by at most ow + oh, which is therefore the tolerance.
    EXPECT_LE(std::abs(e.DrawFrame().W * oh - e.DrawFrame().H * ow), ow + oh);
    m.Mouse(TAction::maRelease, {handle.X - 10, handle.Y - 10});
    EXPECT_FALSE(e.DrawFrame().Active);
    EXPECT_GT(picture->Width, 1800);
    // The shape is kept.
    EXPECT_LE(std::abs(picture->Height * 3 - picture->Width * 2), 2);
    // The picture grew to the upper left: its lower right corner stayed.
    TEditorForm::Settle();
    int32_t nx = 0, ny = 0, nw = 0, nh = 0;
    // Measured anew after the layout has settled. The tolerance of 2 pixels in the checks below
    // leaves room for rounding between the picture's own units and the screen.
    ASSERT_TRUE(m.f.Engine().GetObjectScreenRect(picture, nx, ny, nw, nh, entry));
    EXPECT_NEAR(nx + nw, ox + ow, 2);
    EXPECT_NEAR(ny + nh, oy + oh, 2);
    EXPECT_LT(nx, ox - 5);
}

// ---- Hovering ----

TEST(EditorMouse, ALinkUnderTheMouseIsPaintedInItsHotStyleAndAsksForItsHint) {
    TMouseForm m;
    TLXOCustomRtfEdit& e = *m.f.Editor;
    e.SetSelPosLen(6, 4, false);
    TLXOTextObj* link = e.SetHyperlink("beta.htm");
    ASSERT_NE(link, nullptr);
    // The word is still selected from making the link. The selection is hidden so that the pixel
    // counts below see the link's own colours.
    e.HideSelection();
    TCharacterAttr* look = e.HyperlinkTextAttr();
    look->HotStyleIsActive = true;
    look->UseHotTextColor = true;
    // Red sits in the low byte of this colour. The test tells the hot style from the normal one by
    // counting red pixels.
    look->SetHotTextColor(0x0000FF);
    look->OnHintEventIsActive = true;
    std::vector<std::pair<TLXOTextObj*, int32_t>> hints;
    e.OnActivateHint = [&](platform::TObject*, TLXOTextObj* obj, TParagraph*, int32_t pos) {
        hints.emplace_back(obj, pos);
    };
    e.ReformatAll(true, true);
    TEditorForm::Settle();
    // The link object itself takes up one character position, so the four letters of "beta" run
    // from one to five positions after it.
    const platform::TPoint a = m.At(m.first, link->GetCharPos() + 1);
    const platform::TPoint b = m.At(m.first, link->GetCharPos() + 5);
    // The area of the word: subtracting 1 undoes the pixel that At adds, and 8 pixels up and down
    // from the middle cover the line.
    const platform::TRect word{a.X - 1, a.Y - 8, b.X, a.Y + 8};
    // The count before hovering has to be zero, otherwise the red found later would prove nothing.
    EXPECT_EQ(RedPixels(m.f, word), 0);

    // Two moves over the same link, one pixel apart. The single hint expected below shows that the
    // second move does not ask again.
    m.Mouse(TAction::maMove, {(a.X + b.X) / 2, a.Y});
    m.Mouse(TAction::maMove, {(a.X + b.X) / 2 + 1, a.Y});
    EXPECT_EQ(m.Cursor()->HotFirstPar, m.first);
    EXPECT_GT(RedPixels(m.f, word), 10);
    EXPECT_EQ(TUiDriver::CursorShape(e), 0);  // the arrow of HyperLinkCursor
    ASSERT_EQ(hints.size(), 1u);
    EXPECT_EQ(hints[0].first, link);
    EXPECT_EQ(hints[0].second, link->GetCharPos());

    // Away from the link the hot run ends.
    const platform::TPoint away = m.At(m.second, 3);
    m.Mouse(TAction::maMove, away);
    EXPECT_EQ(m.Cursor()->HotFirstPar, nullptr);
    EXPECT_EQ(RedPixels(m.f, word), 0);
    // Leaving the link asks for no further hint.
    EXPECT_EQ(hints.size(), 1u);
}

// Two editors side by side in one form: the fixture's on the left, a
// second one on the right holding "target text here".
struct TTwoEditors {
    TTwoEditors() {
        TLXOCustomRtfEdit& left = *m.f.Editor;
        // Without an alignment the editor keeps the bounds set next, which leaves the right half
        // of the form free.
        left.SetAlign(platform::TAlign::alNone);
        left.SetBounds(0, 0, 320, 480);
        right = new TLXOCustomRtfEdit(m.f.Form.get());
        right->SetParent(m.f.Form.get());
        right->SetBounds(320, 0, 320, 480);
        right->SetTabStop(true);
        TEditorForm::Settle();
        right->SetAsString("target text here");
        // The test undoes the drop in the right editor, so undo is switched on there.
        right->GetEngine()->EditOptions.Include(TLXOEditOption::lxoActivateUndo);
        TEditorForm::Settle();
        left.SetFocus();
        TEditorForm::Settle();
    }
    // A point of the right editor's first paragraph in the left one's
    // client coordinates (where the dragging mouse is reported).
    platform::TPoint InRight(int32_t pos) {
        // Finds the point as TMouseForm::At does, then converts it through screen coordinates.
        // With the right editor starting at 320, its x of 50 becomes 370 for the left one, beyond
        // that editor's own width.
        TLXORTFEnginePaint& e = *right->GetEngine();
        int32_t entry = 0, x = 0, y = 0, xb = 0, yb = 0;
        TParagraph* par = right->GetBodyBlock()->GetFirstPar();
        const int32_t flags = TLXORTFEnginePaint::kPosWindowRelative;
        EXPECT_TRUE(e.PositionToWindow(right->GetBodyBlock(), par, pos, entry, x, y, flags));
        EXPECT_TRUE(e.PositionToWindow(right->GetBodyBlock(), par, pos, entry, xb, yb,
                                       flags | TLXORTFEnginePaint::kPosLineBottom));
        const platform::TPoint screen = right->ClientToScreen({x + 1, (y + yb) / 2});
        return m.f.Editor->ScreenToClient(screen);
    }
    std::u16string RightText() { return right->GetBodyBlock()->GetFirstPar()->GetPlainText(); }
    // Declared before right, and built before the constructor body runs, because the second editor
    // is placed on this fixture's form.
    TMouseForm m;
    TLXOCustomRtfEdit* right = nullptr;
};

TEST(EditorMouse, SelectedTextDraggedIntoASecondEditorIsCopiedInOneUndoStep) {
    TTwoEditors t;
    TLXOCustomRtfEdit& left = *t.m.f.Editor;
    left.SetSelPosLen(6, 5, false);  // "beta "
    TEditorForm::Settle();
    // Position 7 is right behind "target ". The events go to the left editor throughout, even when
    // the point lies over the right one.
    t.m.Drag(t.m.At(t.m.first, 7), t.InRight(7));
    EXPECT_EQ(t.RightText(), u"target beta text here");
    EXPECT_EQ(BodyText(*t.m.f.Editor, kEveryParagraph),
              u"alpha beta gamma delta|epsilon zeta eta theta");
    EXPECT_FALSE(platform::TDragManager::Active());
    // The drop is undone in the editor that received it; the source had not changed.
    ASSERT_TRUE(t.right->Undo());
    TEditorForm::Settle();
    EXPECT_EQ(t.RightText(), u"target text here");

    // With deleting in the source the text moves.
    left.ClipboardOptions.Include(TLXOClipboardOption::lxocoAlwaysDeleteInDragSource);
    // The selection is set again for the second drag. This time the text goes to position 0 and
    // disappears from the source.
    left.SetSelPosLen(6, 5, false);
    TEditorForm::Settle();
    t.m.Drag(t.m.At(t.m.first, 7), t.InRight(0));
    EXPECT_EQ(t.RightText(), u"beta target text here");
    EXPECT_EQ(BodyText(*t.m.f.Editor, kEveryParagraph),
              u"alpha gamma delta|epsilon zeta eta theta");
}

TEST(EditorMouse, AReadOnlyEditorRefusesDroppedText) {
    TTwoEditors t;
    TLXOCustomRtfEdit& left = *t.m.f.Editor;
    t.right->SetReadonly(true);
    left.SetSelPosLen(6, 5, false);
    TEditorForm::Settle();
    const platform::TPoint from = t.m.At(t.m.first, 7);
    const platform::TPoint to = t.InRight(7);
    // Sent as separate events instead of through Drag, because the drag manager has to be examined
    // after the last move and before the release.
    t.m.Mouse(TAction::maPress, from);
    // Five pixels are past the two-pixel threshold, so the text drag has begun before the mouse
    // leaves the left editor.
    t.m.Mouse(TAction::maMove, {from.X + 5, from.Y});
    t.m.Mouse(TAction::maMove, to);
    EXPECT_TRUE(platform::TDragManager::Active());
    // The read-only editor is still found as the target; it is the acceptance that is missing, so
    // the release changes neither text.
    EXPECT_EQ(platform::TDragManager::Target(), t.right);
    EXPECT_FALSE(platform::TDragManager::Accepted());
    t.m.Mouse(TAction::maRelease, to);
    EXPECT_EQ(t.RightText(), u"target text here");
    EXPECT_EQ(BodyText(*t.m.f.Editor, kEveryParagraph),
              u"alpha beta gamma delta|epsilon zeta eta theta");
}

// ---- Scrolling ----

struct TScrollRecord {
    // One of the codes from UpdateCode::ScrollUp to UpdateCode::ScrollRight.
    int32_t code;
    // The editor's AutoScrollStep at the moment the update arrived, since later moves change it.
    int32_t step;
};

TEST(EditorMouse, SelectingBeyondTheEdgesScrollsWithStepsByTheDistance) {
    TMouseForm m(3);
    TLXOCustomRtfEdit& e = *m.f.Editor;
    std::vector<TScrollRecord> posted;
    e.OnDelayedUpdate = [&](platform::TObject*, int32_t& code, intptr_t) {
        // Other delayed updates pass through the same event. The range test picks out the
        // scrolling ones and relies on their codes lying next to each other.
        if (code >= UpdateCode::ScrollUp && code <= UpdateCode::ScrollRight)
            posted.push_back({code, e.AutoScrollStep()});
    };
    const int32_t w = e.ClientWidth();
    const int32_t h = e.ClientHeight();
    const platform::TPoint start = m.At(m.first, 3);
    m.Mouse(TAction::maPress, start);
    // The press alone is not enough here: the move starts the selecting that edge scrolling
    // depends on.
    m.Mouse(TAction::maMove, {start.X + 20, start.Y});
    ASSERT_TRUE(e.MouseSelecting());
    struct TCase {
        platform::TPoint at;
        int32_t code;
        int32_t step;
    };
    // Outside the window the steps equal half the distance to the edge, rounded down: 9 / 2 = 4, 5
    // / 2 = 2, 2 / 2 = 1. Scrolling already begins just inside: two pixels before the right edge
    // the step is 1, and at three the update still comes, with step 0.
    const TCase cases[] = {
        {{w - 3, 100}, UpdateCode::ScrollRight, 0}, {{w - 2, 100}, UpdateCode::ScrollRight, 1},
        {{w + 2, 100}, UpdateCode::ScrollRight, 1}, {{w + 9, 100}, UpdateCode::ScrollRight, 4},
        {{100, h + 9}, UpdateCode::ScrollDown, 4},  {{100, -5}, UpdateCode::ScrollUp, 2},
        {{100, 1}, UpdateCode::ScrollUp, 1},
    };
    for (const TCase& c : cases) {
        // Back inside first: scrolling that still runs stops.
        m.Mouse(TAction::maMove, {100, 100});
        posted.clear();
        TUiDriver::Mouse(e, TAction::maMove, TMouseButton::mbLeft, c.at.X, c.at.Y);
        TEditorForm::Settle();
        // An ASSERT, because front() on an empty vector is undefined. Only the first record is
        // compared, as scrolling may go on and add more.
        ASSERT_FALSE(posted.empty()) << c.at.X << "," << c.at.Y;
        EXPECT_EQ(posted.front().code, c.code) << c.at.X << "," << c.at.Y;
        EXPECT_EQ(posted.front().step, c.step) << c.at.X << "," << c.at.Y;
    }
    // Inside the window nothing scrolls (once what ran before has ended).
    m.Mouse(TAction::maMove, {100, 100});
    posted.clear();
    m.Mouse(TAction::maMove, {110, 100});
    EXPECT_TRUE(posted.empty());
    m.Mouse(TAction::maRelease, {100, 100});
    // Without selecting, the edges do nothing.
    posted.clear();
    // The same point scrolled down with step 4 while selecting; after the release it has no
    // effect.
    m.Mouse(TAction::maMove, {100, h + 9});
    EXPECT_TRUE(posted.empty());
}

TEST(EditorMouse, SelectingBelowTheWindowScrollsDownAndExtendsTheSelection) {
    TMouseForm m(3);
    TLXOCustomRtfEdit& e = *m.f.Editor;
    const platform::TPoint start = m.At(m.first, 0);
    m.Mouse(TAction::maPress, start);
    m.Mouse(TAction::maMove, {start.X + 20, start.Y + 20});
    const int32_t before = e.GetScrollY();
    // The mouse stays 30 pixels below the window while events are processed, which gives the
    // scrolling time to run before the position is compared.
    m.Mouse(TAction::maMove, {100, e.ClientHeight() + 30});
    TEditorForm::Settle();
    EXPECT_GT(e.GetScrollY(), before);
    m.Mouse(TAction::maRelease, {100, e.ClientHeight() - 20});
    EXPECT_TRUE(e.HasSelection());
    // The two paragraphs of the fixture hold only 44 characters, so more than 100 means that the
    // selection reached into the added pages.
    EXPECT_GT(e.GetSelLength(), 100);
}

TEST(EditorMouse, MiddleButtonPanningStepsByTheDistanceFromTheAnchor) {
    TMouseForm m(3);
    TLXOCustomRtfEdit& e = *m.f.Editor;
    // Starts away from the top, so there is room to scroll up as well as down.
    e.SetScrollY(400);
    TEditorForm::Settle();
    std::vector<TScrollRecord> posted;
    e.OnDelayedUpdate = [&](platform::TObject*, int32_t& code, intptr_t) {
        if (code >= UpdateCode::ScrollUp && code <= UpdateCode::ScrollRight)
            posted.push_back({code, e.AutoScrollStep()});
    };
    // The pressed point becomes the anchor, and the vertical cases below are measured from y =
    // 200.
    m.Mouse(TAction::maPress, {200, 200}, 0, TMouseButton::mbMiddle);
    EXPECT_TRUE(e.Panning());
    struct TCase {
        int32_t y;
        int32_t code;
        int32_t step;
    };
    const TCase cases[] = {
        {205, UpdateCode::ScrollUp, 1},
        {210, UpdateCode::ScrollDown, 2},
        {175, UpdateCode::ScrollUp, 3},
    };
    for (const TCase& c : cases) {
        posted.clear();
        TUiDriver::Mouse(e, TAction::maMove, TMouseButton::mbMiddle, 200, c.y);
        TEditorForm::Settle();
        // Scrolling posted before may still run: the step asked for is
        // among what was performed.
        bool found = false;
        // Code and step must match in the same record; a fitting direction from one and a fitting
        // step from another do not count.
        for (const TScrollRecord& r : posted)
            found = found || (r.code == c.code && r.step == c.step);
        EXPECT_TRUE(found) << c.y;
    }
    m.Mouse(TAction::maRelease, {200, 175}, 0, TMouseButton::mbMiddle);
    EXPECT_FALSE(e.Panning());
    // Panning scrolls without touching the selection.
    EXPECT_FALSE(e.HasSelection());
}

// ---- The frame of moved and resized pictures ----

struct TFrameCase {
    // The handle, numbered clockwise from the top-left corner: odd numbers are corners, even ones
    // the sides, with 2 at the top, 4 right, 6 at the bottom and 8 left.
    int32_t kind;
    // The movement of the mouse in pixels, negative to the left and upwards.
    int32_t dx, dy;
    platform::TRect expected;  // left, top, right, bottom
};

// At a corner, the smaller of the two movements, regardless of sign, sets its side and the other
// side follows the shape. Handle 3 by (8, -6): 6 is smaller, so the height becomes 26 and the
// width 52, from 100 to 152. Handle 7 by (-4, 10): the width becomes 44 and the height 22. When
// both are equal, as in the first case, the height decides: 30 gives 60.
TEST(EditorDrawFrame, ResizingKeepsTheOppositeSideAndTheCornersKeepTheShape) {
    // A frame of 40 x 20 at (100, 100): right 140, bottom 120.
    const TFrameCase cases[] = {
        {1, -10, -10, {80, 90, 140, 120}},  // top-left: bottom-right stays, 2:1 kept
        {1, 10, 4, {108, 104, 140, 120}},   // the smaller movement drives
        {5, 20, 2, {100, 100, 144, 122}},   // bottom-right: the height drives
        {5, 6, 30, {100, 100, 146, 123}},   // the width drives
        {3, 8, -6, {100, 94, 152, 120}},    // top-right: bottom stays
        {7, -4, 10, {96, 100, 140, 122}},   // bottom-left: right stays
        {2, 50, -5, {100, 95, 140, 120}},   // top: only the height, bottom stays
        {4, 7, 50, {100, 100, 147, 120}},   // right: only the width
        {6, 50, 9, {100, 100, 140, 129}},   // bottom
        {8, -3, 50, {97, 100, 140, 120}},   // left: right stays
        {8, 60, 0, {139, 100, 140, 120}},   // never narrower than 1
    };
    for (const TFrameCase& c : cases) {
        TLXODrawFrameVar frame;
        // A fresh frame for each case, so that the movements do not add up. With a null canvas
        // only the geometry is exercised.
        frame.Start(nullptr, nullptr, 100, 100, 40, 20);
        int32_t mx = 0, my = 0;
        // The accumulated movement is passed with y before x, the reverse of the order of the
        // first two arguments. MoveBy has the same order.
        frame.ResizeBy(c.dx, c.dy, c.kind, my, mx);
        // The extra parentheses keep the preprocessor from splitting the braced list at its commas
        // into separate macro arguments.
        EXPECT_EQ((platform::TRect{frame.X, frame.Y, frame.X + frame.W, frame.Y + frame.H}),
                  c.expected)
            << "kind " << c.kind << " by " << c.dx << "," << c.dy;
        // The movement is reported as the mouse made it and not as the frame could follow it: in
        // the last case the left edge moves only 39 pixels, yet mx is 60.
        EXPECT_EQ(mx, c.dx);
        EXPECT_EQ(my, c.dy);
    }
}

TEST(EditorDrawFrame, DrawingTwiceLeavesThePixelsAsTheyWere) {
    auto bitmap = platform::GraphicsBackend().CreateBitmap();
    bitmap->SetSize(200, 200);
    bitmap->Canvas().Brush().Color = platform::clWhite;
    bitmap->Canvas().FillRect(platform::TRect{0, 0, 200, 200});
    TLXODrawFrameVar frame;
    frame.Start(&bitmap->Canvas(), nullptr, 50, 60, 30, 20);
    EXPECT_TRUE(frame.Visible);
    // The mask drops the top byte, so only the colour is compared. Black at both (50, 60) and (49,
    // 59) shows that the outline also covers a pixel outside the frame's corner, while the middle
    // at (65, 70) stays white.
    EXPECT_EQ(bitmap->Pixel(50, 60) & 0xFFFFFF, 0u);
    EXPECT_EQ(bitmap->Pixel(49, 59) & 0xFFFFFF, 0u);
    EXPECT_EQ(bitmap->Pixel(65, 70) & 0xFFFFFF, 0xFFFFFFu);
    int32_t mx = 0, my = 0;
    // Moving removes the outline from its old place and draws it at the new one: the old corner is
    // white again and (60, 65) is black.
    frame.MoveBy(10, 5, my, mx);
    EXPECT_EQ(bitmap->Pixel(50, 60) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(bitmap->Pixel(60, 65) & 0xFFFFFF, 0u);
    EXPECT_EQ(mx, 10);
    EXPECT_EQ(my, 5);
    frame.SetActive(false);
    EXPECT_FALSE(frame.Visible);
    // Checks the whole bitmap, so a leftover anywhere is found. ASSERT ends the test at the first
    // wrong pixel instead of reporting thousands.
    for (int32_t y = 0; y < 200; ++y)
        for (int32_t x = 0; x < 200; ++x)
            ASSERT_EQ(bitmap->Pixel(x, y) & 0xFFFFFF, 0xFFFFFFu) << x << "," << y;
}

}  // namespace
}  // namespace mouse_test
}  // namespace richtext
