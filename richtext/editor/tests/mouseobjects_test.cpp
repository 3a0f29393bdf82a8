// Pictures and text objects under the editor's mouse as a person uses it:
// real mouse events move a positioned picture to another place on its page
// in one undo step, leave a picture behind the text to the text unless
// Shift is held, tell the object's own mouse events (a handler may end the
// gesture), report clicks on clickable pairs, paint protected text and
// merge fields in their hot looks, fire hints, follow the mouse with a
// caret preview and refuse drops into merge fields by the field options.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/ui/qt/uidriver.h"
#include "richtext/editor/rtfedit.h"
#include "richtext/editor/tests/editor_fixture.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/charattrs.h"
#include "richtext/model/cursor.h"
#include "richtext/model/docprops.h"
#include "richtext/model/document.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/specialtext.h"
#include "richtext/model/textblock.h"
#include "richtext/model/textobj.h"

namespace richtext {
namespace mouseobjects_test {
namespace {

using platform::TMouseButton;
using platform::TUiDriver;
using testing::BodyText;
using testing::RedPixels;
using testing::TEditorForm;
// Body text is read with a separator before every paragraph, the first included, so a
// before-and-after comparison also notices text that has moved from one paragraph to the other.
constexpr auto kEveryParagraph = testing::TBodySeparators::BeforeEveryParagraph;
using TAction = TUiDriver::TMouseAction;

// The value of Qt::ShiftModifier, handed to the driver as a plain integer.
constexpr int32_t kShiftModifier = 0x02000000;
// Qt's pointing-hand cursor shape.
constexpr int32_t kHandShape = 13;

// The common stage of most tests: a shown, focused editor with two paragraphs of 22 characters
// each. In the first, "beta" starts at 6. In the second, "zeta" starts at 8, "eta" at 13 and
// "theta" at 17. Document positions count one place for the paragraph end, so the second paragraph
// starts at 22 + 1 = 23, and later by as many places as a test inserts into the first. Expected
// positions throughout rest on these two strings; changing a word shifts them.
struct TObjectForm {
    TObjectForm() {
        word = f.Look();
        first = f.Add(u"alpha beta gamma delta", word);
        second = f.Add(u"epsilon zeta eta theta", word);
        f.Show();
        f.Editor->SetFocus();
        TEditorForm::Settle();
    }
    // Sends one left-button event and settles, so a check on the next line reads the state the
    // editor reached after that event. A gesture is built from several calls: press, one or more
    // moves, release.
    void Mouse(TAction action, platform::TPoint p, int32_t modifiers = 0) {
        TUiDriver::Mouse(*f.Editor, action, TMouseButton::mbLeft, p.X, p.Y, modifiers);
        TEditorForm::Settle();
    }
    // A click, and the time that keeps the next press from being its
    // double click.
    void Click(platform::TPoint p, int32_t modifiers = 0) {
        TUiDriver::Click(*f.Editor, p.X, p.Y, modifiers);
        TEditorForm::Settle();
        // The condition is never true, so the wait runs its full 600 ms. It is a plain delay, and
        // each click in a test costs that much time.
        TUiDriver::WaitFor([] { return false; }, 600);
    }
    // A picture of Width x Height twips at Pos of the first paragraph,
    // positioned by Mode (0 in the line).
    TLXOTextObj* Picture(int32_t pos, int32_t width, int32_t height, int32_t mode) {
        // The object is inserted with the paragraph's own character attributes. Size and mode are
        // set only afterwards, hence the reformat below: without it Rect would read a layout made
        // before they were known.
        TLXOTextObj* picture =
            first->InsertNewObject(pos, TLXOTextObjType::lxoobjImage, word, false, false);
        picture->SetWidth(width);
        picture->SetHeight(height);
        picture->SetPositionMode(mode);
        f.Editor->ReformatAll(true, true);
        TEditorForm::Settle();
        return picture;
    }
    // Turns the engine's origin and size into edges, in window pixels as the mouse calls take
    // them. A failed lookup is recorded as a test failure but does not stop the test. Take the
    // rectangle again after a move, an undo or a reformat; it is a snapshot.
    platform::TRect Rect(TLXOTextObj* obj) {
        int32_t x = 0, y = 0, w = 0, h = 0, entry = -1;
        EXPECT_TRUE(f.Engine().GetObjectScreenRect(obj, x, y, w, h, entry));
        return {x, y, x + w, y + h};
    }
    // The first picture of the text (undo makes its objects anew).
    TLXOTextObj* FindPicture() {
        // Walks the body paragraph by paragraph and place by place. ObjectAt gives null at places
        // without an object, which are passed over.
        for (TParagraph* p = f.Engine().GetBodyBlock()->GetFirstPar(); p; p = p->NextPar())
            for (int32_t i = 0; i < p->Count(); ++i)
                if (TLXOTextObj* obj = p->ObjectAt(i))
                    if (obj->Type == TLXOTextObjType::lxoobjImage) return obj;
        // Null when the body holds no picture; callers assert on it before they use the result.
        return nullptr;
    }
    // Looked up through the engine at each call, so no test depends on a stored cursor of this
    // struct.
    TLXORTFDataCursor* Cursor() { return f.Engine().GetCursor(); }
    // Objects are selected and moved by the mouse; edits are undone.
    void AllowMoving() {
        for (TLXOEditOption o : {TLXOEditOption::lxoObjectSelecting,
                                 TLXOEditOption::lxoObjectMoving, TLXOEditOption::lxoActivateUndo})
            f.Engine().EditOptions.Include(o);
    }
    // Built before the constructor's body runs, which already adds paragraphs through it.
    TEditorForm f{640, 480};
    // Index of the character attributes both paragraphs are written with. Inserted pictures take
    // it too, and the protected look of a later test is derived from it.
    uint32_t word = 0;
    // Good for direct checks as long as nothing has been undone. After an undo the tests fetch the
    // paragraphs again from the body block.
    TParagraph* first = nullptr;
    TParagraph* second = nullptr;
};

// A click selects the picture, a second press drags its frame, and the release moves the picture
// itself. The count of 45 is 22 + 22 characters plus the one place the picture takes, so it shows
// that the drag neither lost nor doubled anything. A single undo must then restore the place.
TEST(EditorMouseObjects, APositionedPictureIsMovedOnItsPageInOneUndoStep) {
    TObjectForm m;
    TLXOCustomRtfEdit& e = *m.f.Editor;
    m.AllowMoving();
    TLXOTextObj* picture = m.Picture(6, 1800, 1200, 1);
    // The offsets are set after Picture has already formatted the text, so a second reformat is
    // needed before the starting rectangle is measured.
    picture->SetRelX(1500);
    picture->SetRelY(900);
    e.ReformatAll(true, true);
    TEditorForm::Settle();
    // Drops the steps recorded while the picture was set up. The one Undo further down can then
    // only take back the drag.
    m.f.Document()->ClearUndo();
    int32_t moves = 0;
    e.OnTextObjectMovePosition = [&](platform::TObject*, TLXOTextObj* obj, TLXOObject*) {
        EXPECT_EQ(obj, picture);
        ++moves;
    };
    const platform::TRect before = m.Rect(picture);
    const platform::TPoint middle{(before.Left + before.Right) / 2,
                                  (before.Top + before.Bottom) / 2};
    m.Click(middle);
    ASSERT_EQ(m.Cursor()->GetSelectedObject(), picture);
    // Pressed 5 pixels beside the middle on purpose: the frame has to follow the distance
    // travelled and not jump its middle or corner to the mouse.
    m.Mouse(TAction::maPress, {middle.X + 5, middle.Y});
    m.Mouse(TAction::maMove, {middle.X + 25, middle.Y + 10});
    EXPECT_TRUE(e.DrawFrame().Active);
    m.Mouse(TAction::maMove, {middle.X + 65, middle.Y + 40});
    // From the press at +5 to this move at +65 the mouse went 60 pixels right, and from 0 to +40
    // it went 40 down. The frame's corner has to be shifted by just that.
    EXPECT_EQ(e.DrawFrame().X, before.Left + 60);
    EXPECT_EQ(e.DrawFrame().Y, before.Top + 40);
    m.Mouse(TAction::maRelease, {middle.X + 65, middle.Y + 40});
    EXPECT_FALSE(e.DrawFrame().Active);
    // The event comes once for the whole gesture, on the finished move, not for each mouse move.
    EXPECT_EQ(moves, 1);
    const platform::TRect after = m.Rect(picture);
    // The frame is exact, while the picture is laid out anew from its stored position; two pixels
    // leave room for rounding on the way.
    EXPECT_NEAR(after.Left, before.Left + 60, 2);
    EXPECT_NEAR(after.Top, before.Top + 40, 2);
    EXPECT_EQ(after.Right - after.Left, before.Right - before.Left);
    // The text keeps its characters.
    EXPECT_EQ(m.first->Count() + m.second->Count(), 45);
    ASSERT_TRUE(e.Undo());
    TEditorForm::Settle();
    // The undo made the objects anew, so the old pointer must not be used any more.
    picture = m.FindPicture();
    ASSERT_NE(picture, nullptr);
    const platform::TRect undone = m.Rect(picture);
    EXPECT_NEAR(undone.Left, before.Left, 1);
    EXPECT_NEAR(undone.Top, before.Top, 1);
}

// Counterpart to the test above, with the same kind of picture and gesture but selecting allowed
// and moving not. The picture can be clicked, yet a drag of 40 by 30 pixels neither starts a frame
// nor shifts it.
TEST(EditorMouseObjects, WithoutObjectMovingTheFrameDoesNotStart) {
    TObjectForm m;
    TLXOCustomRtfEdit& e = *m.f.Editor;
    e.GetEngine()->EditOptions.Include(TLXOEditOption::lxoObjectSelecting);
    // Excluded outright, so the test does not lean on the editor's default options.
    e.GetEngine()->EditOptions.Exclude(TLXOEditOption::lxoObjectMoving);
    TLXOTextObj* picture = m.Picture(6, 1800, 1200, 1);
    const platform::TRect before = m.Rect(picture);
    const platform::TPoint middle{(before.Left + before.Right) / 2,
                                  (before.Top + before.Bottom) / 2};
    m.Click(middle);
    m.Mouse(TAction::maPress, {middle.X + 5, middle.Y});
    m.Mouse(TAction::maMove, {middle.X + 45, middle.Y + 30});
    EXPECT_FALSE(e.DrawFrame().Active);
    m.Mouse(TAction::maRelease, {middle.X + 45, middle.Y + 30});
    EXPECT_EQ(m.Rect(picture).Left, before.Left);
}

TEST(EditorMouseObjects, APictureBehindTheTextLeavesTheClickToTheTextUnlessShiftIsHeld) {
    TObjectForm m;
    TLXOCustomRtfEdit& e = *m.f.Editor;
    e.GetEngine()->EditOptions.Include(TLXOEditOption::lxoObjectSelecting);
    // Picture lays the object out as an ordinary positioned one first. Mode, wrap and vertical
    // offset change after that, which is why the text is formatted once more before the rectangle
    // is read.
    TLXOTextObj* picture = m.Picture(3, 1500, 900, 1);
    picture->Mode.Include(TLXOTextObjMode::lxomBehindText);
    picture->SetWrap(3);
    // Below the text, where no line lies.
    picture->SetRelY(1400);
    e.ReformatAll(true, true);
    TEditorForm::Settle();
    const platform::TRect r = m.Rect(picture);
    const platform::TPoint middle{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
    // Both clicks hit the same point; only the modifier differs. The plain one must select nothing
    // and still leave the cursor in a paragraph, although no line lies under it.
    m.Click(middle);
    EXPECT_EQ(m.Cursor()->GetSelectedObject(), nullptr);
    EXPECT_NE(m.Cursor()->CaretPar, nullptr);
    m.Click(middle, kShiftModifier);
    EXPECT_EQ(m.Cursor()->GetSelectedObject(), picture);
}

// One call of an object mouse handler: which of the three handlers ran, for which object, and the
// coordinates it was given. The pointer is only compared, never followed.
struct TObjectEventRecord {
    std::string kind;
    TLXOTextObj* obj;
    int32_t x, y;
};

// Three handlers write into one list, so the order of events can be checked as well as their
// content. The first half runs an ordinary click, the second repeats it with a handler that
// cancels on the press.
TEST(EditorMouseObjects, AnObjectHearsItsMouseRelativeToItselfAndAHandlerMayEndTheGesture) {
    TObjectForm m;
    TLXOCustomRtfEdit& e = *m.f.Editor;
    e.GetEngine()->EditOptions.Include(TLXOEditOption::lxoObjectSelecting);
    TLXOTextObj* picture = m.Picture(6, 900, 600, 0);
    std::vector<TObjectEventRecord> heard;
    bool cancel = false;
    // Makes a handler for one kind of event. The kind is captured by value, since each handler
    // needs its own; the list and the cancel flag are captured by reference, so flipping the flag
    // later changes handlers already installed.
    const auto record = [&](const char* kind) {
        return
            [&heard, &cancel, &e, kind](TLXOCustomRtfEdit*, TLXOTextObj* obj, TLXOObject*,
                                        TMouseButton, platform::TShiftState, int32_t x, int32_t y) {
                heard.push_back({kind, obj, x, y});
                // The cancel is called from within the press handler, while the editor is still
                // working on that press. Moves and releases never cancel.
                if (cancel && std::string(kind) == "down") e.CancelMouseSelection();
            };
    };
    e.OnTextObjectMouseDown = record("down");
    e.OnTextObjectMouseMove = record("move");
    e.OnTextObjectMouseUp = record("up");
    const platform::TRect r = m.Rect(picture);
    // Seven pixels right of and five below the picture's corner: the handlers have to report
    // exactly 7 and 5, not window coordinates.
    const platform::TPoint inside{r.Left + 7, r.Top + 5};
    // No button is down here, so plain hovering must already reach the object's move handler.
    m.Mouse(TAction::maMove, inside);
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.back().kind, "move");
    EXPECT_EQ(heard.back().obj, picture);
    EXPECT_EQ(heard.back().x, 7);
    EXPECT_EQ(heard.back().y, 5);
    heard.clear();
    m.Click(inside);
    // The number of moves around a click is not part of the contract. They are dropped, leaving
    // the press and the release in their order.
    std::erase_if(heard, [](const TObjectEventRecord& r) { return r.kind == "move"; });
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].kind, "down");
    EXPECT_EQ(heard[1].kind, "up");
    EXPECT_EQ(heard[1].x, 7);
    EXPECT_EQ(m.Cursor()->GetSelectedObject(), picture);

    // A handler that ends the gesture: nothing is selected, the caret
    // stays and no mouse-up follows.
    m.Cursor()->SelectObject(nullptr);
    // The picture takes one place in the first paragraph, so the second starts at 24 and position
    // 30 lies six characters into "epsilon". That is well away from the picture, so a caret
    // wrongly set by the click would show.
    e.SetSelPosLen(30, 0, false);
    TEditorForm::Settle();
    heard.clear();
    cancel = true;
    m.Click(inside);
    std::erase_if(heard, [](const TObjectEventRecord& r) { return r.kind == "move"; });
    // Only the press is left: the cancelled gesture reports no release, although the button was
    // let go over the picture.
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].kind, "down");
    EXPECT_EQ(m.Cursor()->GetSelectedObject(), nullptr);
    EXPECT_EQ(e.GetCPPosition(), 30);
    // The next gesture runs again.
    cancel = false;
    // An ordinary click into the other paragraph shows that the cancel ended one gesture and left
    // no lasting state behind.
    m.Click(testing::PointAt(m.f, m.second, 3));
    EXPECT_EQ(m.Cursor()->CaretPar, m.second);
}

// The same point is clicked with the link type first missing from and then present in
// ClickableCodes, and last a point on plain text. Only the middle click may be reported.
TEST(EditorMouseObjects, AMouseUpOnAClickablePairTellsThePair) {
    TObjectForm m;
    TLXOCustomRtfEdit& e = *m.f.Editor;
    // Selects "beta", which the hyperlink then encloses with an opening and a closing object. The
    // pointer returned is used as the opening one, and positions are counted from it.
    e.SetSelPosLen(6, 4, false);
    TLXOTextObj* link = e.SetHyperlink("beta.htm");
    ASSERT_NE(link, nullptr);
    e.HideSelection();
    e.ReformatAll(true, true);
    TEditorForm::Settle();
    std::vector<std::pair<TLXOTextObj*, int32_t>> clicks;
    e.OnClickHotText = [&](platform::TObject*, TParagraph*, int32_t pos, int32_t, int32_t,
                           TMouseButton, platform::TShiftState,
                           TLXOTextObj* obj) { clicks.emplace_back(obj, pos); };
    // Counted from the opening object: "b" is one place on, "e" two and "t" three. The point
    // therefore lies on the link's text and not on one of its objects.
    const platform::TPoint onLink = testing::PointAt(m.f, m.first, link->GetCharPos() + 3);
    // Links are not clickable until the editor says so.
    e.ClickableCodes = TLXOTextObjTypes();
    m.Click(onLink);
    EXPECT_TRUE(clicks.empty());
    e.ClickableCodes.Include(TLXOTextObjType::lxoobjHyperlink);
    m.Click(onLink);
    ASSERT_EQ(clicks.size(), 1u);
    // The handler gets the pair's object although the mouse was over a letter between the two,
    // while the position it gets is that of the letter.
    EXPECT_EQ(clicks[0].first, link);
    EXPECT_EQ(clicks[0].second, link->GetCharPos() + 3);
    m.Click(testing::PointAt(m.f, m.second, 3));
    EXPECT_EQ(clicks.size(), 1u);
}

// Checks the hot look twice over: by the range the cursor keeps and by the pixels in the window.
// Red is counted before, during and after hovering, so the colour must both come and go.
TEST(EditorMouseObjects, ProtectedTextUnderTheMouseIsPaintedInItsHotLook) {
    TEditorForm f;
    TLXOCharAttrEntry entry;
    entry.SetSlot(AttrCode::CharFont,
                  static_cast<uint16_t>(f.Document()->DocumentProps()->GetFontNr("Arial")));
    entry.SetSlot(AttrCode::CharFontSize, 1200);
    // AddEntry gives the index that characters carry in their attribute word. The same entry is
    // then extended and added again, so the two looks differ in nothing but protection.
    const uint32_t plain =
        static_cast<uint32_t>(f.Document()->DocumentProps()->AttrCache().AddEntry(entry));
    // A style's bit is found by its ordinal in the enumeration. The same bit goes into both the ON
    // and the Mask slot below.
    const uint16_t protectedBit = 1u << static_cast<int>(TOneWrtStyle::afsProtected);
    entry.SetSlot(AttrCode::CharStyleON, protectedBit);
    entry.SetSlot(AttrCode::CharStyleMask, protectedBit);
    const uint32_t locked =
        static_cast<uint32_t>(f.Document()->DocumentProps()->AttrCache().AddEntry(entry));
    TParagraph* par = f.Add(u"open ", plain);
    par->SetText(u"open LOCKED open", plain);
    // In "open LOCKED open" the word fills places 5 to 10; the blank at 4 and the one at 11 stay
    // unprotected.
    for (int32_t i = 5; i < 11; ++i) par->Words()[static_cast<size_t>(i)] = locked;
    f.Show();
    TLXOCustomRtfEdit& e = *f.Editor;
    TCharacterAttr* look = e.ProtectedTextAttr();
    look->HotStyleIsActive = true;
    look->UseHotTextColor = true;
    // Red, the colour RedPixels counts; another colour here would make the pixel checks
    // meaningless.
    look->SetHotTextColor(0x0000FF);
    e.ReformatAll(true, true);
    TEditorForm::Settle();
    const platform::TPoint a = testing::PointAt(f, par, 5);
    const platform::TPoint b = testing::PointAt(f, par, 11);
    // A box around the word alone, 8 pixels above and below the point on its line. The points of
    // places 5 and 11 give its sides, each drawn in by one pixel to the left.
    const platform::TRect word{a.X - 1, a.Y - 8, b.X - 1, a.Y + 8};
    EXPECT_EQ(RedPixels(f, word), 0);
    TUiDriver::Mouse(e, TAction::maMove, TMouseButton::mbLeft, testing::PointAt(f, par, 7).X, a.Y);
    TEditorForm::Settle();
    TLXORTFDataCursor* cursor = f.Engine().GetCursor();
    EXPECT_EQ(cursor->HotFirstPar, par);
    // The range is half open: 5 is the first hot place and 11 the first one past it. It covers the
    // whole word, though the mouse points at place 7.
    EXPECT_EQ(cursor->HotState[0], 5);
    EXPECT_EQ(cursor->HotState[1], 11);
    EXPECT_GT(RedPixels(f, word), 10);
    // The open text beside it is not hot.
    TUiDriver::Mouse(e, TAction::maMove, TMouseButton::mbLeft, testing::PointAt(f, par, 2).X, a.Y);
    TEditorForm::Settle();
    EXPECT_EQ(cursor->HotFirstPar, nullptr);
    EXPECT_EQ(RedPixels(f, word), 0);
}

// Two looks are set differently: the merge field's text is hot but asks for no hint, the bookmark
// asks for a hint but is not hot. Hovering each in turn shows that the two switches work apart
// from each other.
TEST(EditorMouseObjects, MergeFieldsAreHotBetweenTheirObjectsAndBookmarksAskForHints) {
    TObjectForm m;
    TLXOCustomRtfEdit& e = *m.f.Editor;
    e.SetSelPosLen(6, 0, false);
    // The field takes seven places: an opening object, the five letters of "value" and a closing
    // object.
    TLXOTextObj* field = e.InsertMergeField("NAME", "value", "", 0, 0);
    ASSERT_NE(field, nullptr);
    e.SetSelPosLen(30 + 8, 4, false);  // "zeta": the first line grew by the field's 7
    // Guards the position arithmetic: the first paragraph now has 29 places, the second starts at
    // 30 and "zeta" at 38. Were that wrong, the bookmark would enclose other text and later
    // failures would mislead.
    ASSERT_EQ(e.GetSelText(), "zeta");
    TLXOTextObj* mark = e.InsertObjectPair(TLXOTextObjType::lxoobjBookmark, "mark", 1, "");
    ASSERT_NE(mark, nullptr);
    e.HideSelection();
    e.AutomaticTextAttr()->HotStyleIsActive = true;
    e.BookmarkTextAttr()->OnHintEventIsActive = true;
    std::vector<std::pair<TLXOTextObj*, int32_t>> hints;
    e.OnActivateHint = [&](platform::TObject*, TLXOTextObj* obj, TParagraph*, int32_t pos) {
        hints.emplace_back(obj, pos);
    };
    e.ReformatAll(true, true);
    TEditorForm::Settle();
    TLXORTFDataCursor* cursor = m.Cursor();
    const int32_t open = field->GetCharPos();
    m.Mouse(TAction::maMove, testing::PointAt(m.f, m.first, open + 3));
    EXPECT_EQ(cursor->HotFirstPar, m.first);
    // With the field at 6, the hot range runs from 7 up to but not including 12. Its objects at 6
    // and 12 are left out.
    EXPECT_EQ(cursor->HotState[0], open + 1);
    EXPECT_EQ(cursor->HotState[1], open + 6);
    EXPECT_TRUE(hints.empty());
    // The bookmark's look is not hot but asks for its hint, once.
    const int32_t markAt = mark->GetCharPos();
    m.Mouse(TAction::maMove, testing::PointAt(m.f, m.second, markAt + 2));
    // A second move within the same bookmark; it must not add another hint to the list.
    m.Mouse(TAction::maMove, testing::PointAt(m.f, m.second, markAt + 3));
    EXPECT_EQ(cursor->HotFirstPar, nullptr);
    ASSERT_EQ(hints.size(), 1u);
    EXPECT_EQ(hints[0].first, mark);
    // The hint names the first place behind the opening object, not the place under the mouse,
    // which was two and then three places on.
    EXPECT_EQ(hints[0].second, markAt + 1);
}

// The preview is a timed mark, so the checks wait for a condition instead of settling. The order
// is: no mark without the option, mark and timer on a move, both gone at rest, the same on another
// line, and no mark once the option is taken away.
TEST(EditorMouseObjects, ACaretPreviewFollowsTheMouseWithTheViewOption) {
    TObjectForm m;
    TLXOCustomRtfEdit& e = *m.f.Editor;
    TLXORTFEnginePaint& engine = m.f.Engine();
    const platform::TPoint at = testing::PointAt(m.f, m.first, 6);
    m.Mouse(TAction::maMove, at);
    EXPECT_FALSE(engine.CaretMarkShown());
    TLXOViewOptionsEx view = e.ViewOptionsEx();
    e.SetViewOptionsEx(view.Include(lxoCursorPreview));
    TEditorForm::Settle();
    // The preview is looked at as soon as the move arrives; its timer
    // takes it away 100 ms after the mouse stopped.
    const auto hover = [&](platform::TPoint p) {
        // Sent straight through the driver, not through Mouse of the form. The mark is
        // short-lived, so the wait for it has to begin right after the event.
        TUiDriver::Mouse(e, TAction::maMove, TMouseButton::mbLeft, p.X, p.Y, 0);
        return TUiDriver::WaitFor([&] { return engine.CaretMarkShown(); }, 1000);
    };
    const auto rests = [&] {
        return TUiDriver::WaitFor([&] { return !engine.CaretMarkShown(); }, 3000);
    };
    // One pixel beside the earlier position, so that the mouse really moves.
    ASSERT_TRUE(hover({at.X + 1, at.Y}));
    EXPECT_EQ(engine.CaretMarkKind(), TLXORTFEnginePaint::kCaretDotted);
    // The points PointAt gives are taken to lie one pixel right of the character's edge, where a
    // caret stands; hence the 1 subtracted here and in similar checks.
    EXPECT_NEAR(engine.CaretMarkRect().Left, at.X - 1, 2);
    EXPECT_TRUE(e.DelayTimerRunning());
    // The mouse rests: the preview goes, the window shows the text alone.
    EXPECT_TRUE(rests());
    EXPECT_FALSE(e.DelayTimerRunning());
    const platform::TPoint other = testing::PointAt(m.f, m.second, 8);
    ASSERT_TRUE(hover(other));
    EXPECT_NEAR(engine.CaretMarkRect().Left, other.X - 1, 2);
    // The mark has to change lines with the mouse, not just its horizontal place.
    EXPECT_GT(engine.CaretMarkRect().Top, at.Y);
    EXPECT_TRUE(rests());
    // The caret itself did not move.
    EXPECT_EQ(e.GetCPPosition(), 0);
    // Without the option no preview shows.
    e.SetViewOptionsEx(view.Exclude(lxoCursorPreview));
    m.Mouse(TAction::maMove, {at.X + 1, at.Y});
    EXPECT_FALSE(engine.CaretMarkShown());
}

// The same press and short move on the field's closing object is run with and without the option.
// Each round builds a new form, so no selection or drag is carried over.
TEST(EditorMouseObjects, InTheFieldSelectionModeAMergeFieldIsDraggedAsAWhole) {
    for (const bool fieldOption : {false, true}) {
        SCOPED_TRACE(fieldOption ? "field option bit 3" : "no option");
        TObjectForm m;
        TLXOCustomRtfEdit& e = *m.f.Editor;
        e.SetSelPosLen(6, 0, false);
        TLXOTextObj* field = e.InsertMergeField("NAME", "value", "", 0, 0);
        ASSERT_NE(field, nullptr);
        e.HideSelection();
        m.f.Engine().FieldSelectionMode = true;
        // 8 is 1 << 3, the option byte with only bit 3 set.
        if (fieldOption) e.FieldOptions = 8;
        e.ReformatAll(true, true);
        TEditorForm::Settle();
        int32_t queried = 0;
        // Counts the queries and leaves the flag it is handed as it came.
        e.OnQueryDrag = [&](platform::TObject*, bool&, int32_t, int32_t) { ++queried; };
        // The point where the field's closing object lies under the mouse.
        TParagraph* par = field->Paragraph();
        // The opening object stands at 6 and five letters follow, so the closing one is at 6 + 6 =
        // 12.
        const int32_t closing = field->GetCharPos() + 6;
        const platform::TPoint near = testing::PointAt(m.f, par, closing);
        platform::TPoint on{-1, -1};
        // An object is only a narrow target, so the nine pixels around its place are tried from
        // left to right and the first that hits a merge field object is kept. A negative X means
        // none found yet, and the assertion after the loop stops the test in that case.
        for (int32_t dx = -4; dx <= 4 && on.X < 0; ++dx) {
            TLXOTextObj* obj = nullptr;
            if (e.ObjectAtPoint(near.X + dx, near.Y, obj) &&
                obj->Type == TLXOTextObjType::lxoobjMergeField)
                on = {near.X + dx, near.Y};
        }
        ASSERT_GE(on.X, 0);
        m.Mouse(TAction::maPress, on);
        // Three pixels are enough to turn the press into a drag.
        m.Mouse(TAction::maMove, {on.X, on.Y + 3});
        if (fieldOption) {
            // Bit 3 keeps the fields to ordinary selecting.
            EXPECT_FALSE(e.DraggingText());
            EXPECT_EQ(queried, 0);
        } else {
            EXPECT_TRUE(e.DraggingText());
            EXPECT_EQ(queried, 1);
            // The whole field from its opening to its closing object.
            EXPECT_EQ(e.GetSelStart(), 6);
            EXPECT_EQ(e.GetSelLength(), 7);
        }
        m.Mouse(TAction::maRelease, {on.X, on.Y + 3});
        // In both rounds the release must leave no drag running.
        EXPECT_FALSE(e.DraggingText());
    }
}

// Each case drags a selection from the first line into the middle of a field's text in the second.
// Whether the drop was taken is read off the body text, which must stay exactly the same when it
// is refused: the dragged text may not vanish from its source either.
TEST(EditorMouseObjects, DropsIntoAMergeFieldFollowTheFieldOptions) {
    struct TCase {
        uint8_t options;
        bool dragField;
        bool taken;
    };
    // The byte is read bit by bit: 1 sets bit 0, 4 sets bit 2. The last row repeats the third with
    // bit 2 set, so that bit alone turns the refusal into a drop.
    const TCase cases[] = {
        {0, false, true},   // plain text goes in
        {1, false, false},  // bit 0: nothing goes into fields
        {0, true, false},   // fields need bit 2
        {4, true, true},
    };
    for (const TCase& c : cases) {
        TObjectForm m;
        TLXOCustomRtfEdit& e = *m.f.Editor;
        e.SetSelPosLen(23 + 8, 0, false);  // after "epsilon " of the second line
        // The target goes in before anything is added to the first line, so 31 is still right. Its
        // place is later read relative to its own paragraph and is not disturbed by the second
        // field.
        TLXOTextObj* field = e.InsertMergeField("NAME", "value", "", 0, 0);
        ASSERT_NE(field, nullptr);
        if (c.dragField) {
            e.SetSelPosLen(6, 0, false);
            ASSERT_NE(e.InsertMergeField("OTHER", "x", "", 0, 0), nullptr);
            e.SetSelPosLen(5, 5, false);  // " " and the field of 3 places, "b"
        } else {
            e.SetSelPosLen(6, 5, false);  // "beta "
        }
        e.FieldOptions = c.options;
        e.ReformatAll(true, true);
        TEditorForm::Settle();
        const std::u16string before = BodyText(*m.f.Editor, kEveryParagraph);
        // Both places lie within the selection made above, 5 to 9 or 6 to 10, so the press takes
        // hold of the selected text instead of starting a new selection.
        const platform::TPoint from = testing::PointAt(m.f, m.first, c.dragField ? 5 : 7);
        const platform::TPoint to =
            testing::PointAt(m.f, field->Paragraph(), field->GetCharPos() + 3);
        m.Mouse(TAction::maPress, from);
        // A short move on the spot starts the drag; the next one carries it to the target.
        m.Mouse(TAction::maMove, {from.X + 5, from.Y});
        m.Mouse(TAction::maMove, to);
        m.Mouse(TAction::maRelease, to);
        // On failure the message shows the option byte and whether a field was dragged, which
        // together identify the row.
        EXPECT_EQ(BodyText(*m.f.Editor, kEveryParagraph) != before, c.taken)
            << int(c.options) << c.dragField;
    }
}

// The first text object (not a picture) of the text (undo makes its
// objects anew).
TLXOTextObj* FindTextObject(TEditorForm& f) {
    // The same walk as FindPicture with another object type. It takes the form itself, as it needs
    // nothing else from TObjectForm.
    for (TParagraph* p = f.Engine().GetBodyBlock()->GetFirstPar(); p; p = p->NextPar())
        for (int32_t i = 0; i < p->Count(); ++i)
            if (TLXOTextObj* obj = p->ObjectAt(i))
                if (obj->Type == TLXOTextObjType::lxoobjTextObject) return obj;
    // Null when the body has no text object, for instance if an undo took back its insertion too.
    return nullptr;
}

// Unlike a picture, the field shows its frame as soon as the mouse is over it, without a click.
// The test goes through no option, hover, leaving, a text selection elsewhere, the drag into the
// second line, and undo.
TEST(EditorMouseObjects, ATextObjectIsMovedByItsFrameIntoOtherTextInOneUndoStep) {
    TObjectForm m;
    TLXOCustomRtfEdit& e = *m.f.Editor;
    TLXORTFEnginePaint& engine = m.f.Engine();
    engine.EditOptions.Include(TLXOEditOption::lxoObjectMoving);
    engine.EditOptions.Include(TLXOEditOption::lxoActivateUndo);
    e.SetSelPosLen(6, 0, false);
    TLXOTextObj* field = e.InsertTextObject("DATE", "");
    ASSERT_NE(field, nullptr);
    e.ReformatAll(true, true);
    TEditorForm::Settle();
    // The insertion must not be on the undo list, or the final check could not tell that the move
    // is a single step.
    m.f.Document()->ClearUndo();
    std::vector<TLXOTextObj*> moved;
    e.OnTextObjectMovePosition = [&](platform::TObject*, TLXOTextObj* obj, TLXOObject*) {
        moved.push_back(obj);
    };
    // The engine gives the field's window rectangle: the box of its text.
    const platform::TRect box = m.Rect(field);
    EXPECT_GT(box.Right - box.Left, 20);
    // The field counts as one place, at 6, however wide its text is. Place 7 is therefore the next
    // letter, which must start at or behind the right edge of the box.
    const platform::TPoint wordAfter = testing::PointAt(m.f, m.first, 7);
    EXPECT_GE(wordAfter.X, box.Right - 1);
    const platform::TPoint on{box.Left + 3, (box.Top + box.Bottom) / 2};
    // Without the option the field shows no frame.
    m.Mouse(TAction::maMove, on);
    EXPECT_FALSE(e.DrawFrame().Active);
    // Switched on while the mouse is already over the field; the next move has to show the frame
    // without a reformat.
    engine.EditOptionsEx.Include(lxoTextObjectMoving);
    m.Mouse(TAction::maMove, {on.X + 1, on.Y});
    ASSERT_TRUE(e.DrawFrame().Active);
    EXPECT_EQ(e.DrawFrame().WorkObject, field);
    EXPECT_EQ(e.DrawFrame().X, box.Left);
    EXPECT_EQ(e.DrawFrame().Y, box.Top);
    EXPECT_EQ(e.DrawFrame().W, box.Right - box.Left);
    // The offset leads from the mouse to the frame's corner. The mouse is now at box.Left + 4, so
    // the value is -4; it keeps the grabbed spot under the mouse during the drag.
    EXPECT_EQ(e.DrawFrame().ObjectOffsetX, box.Left - on.X - 1);
    // Off the field the frame goes; text selected by dragging there stays
    // text selected.
    const platform::TPoint text = testing::PointAt(m.f, m.second, 2);
    m.Mouse(TAction::maMove, text);
    EXPECT_FALSE(e.DrawFrame().Active);
    m.Mouse(TAction::maPress, text);
    m.Mouse(TAction::maMove, testing::PointAt(m.f, m.second, 6));
    m.Mouse(TAction::maRelease, testing::PointAt(m.f, m.second, 6));
    // From place 2 to place 6. A frame left over from hovering would have turned this into an
    // object move.
    EXPECT_EQ(e.GetSelLength(), 4);
    EXPECT_TRUE(moved.empty());
    // Keeps the coming press from being joined with the last one into a double click.
    TUiDriver::WaitFor([] { return false; }, 600);

    // Back on the field: pressed and dragged behind "epsilon " the field
    // moves there.
    m.Mouse(TAction::maMove, on);
    ASSERT_TRUE(e.DrawFrame().Active);
    const platform::TPoint target = testing::PointAt(m.f, m.second, 8);
    m.Mouse(TAction::maPress, on);
    m.Mouse(TAction::maMove, {(on.X + target.X) / 2, (on.Y + target.Y) / 2});
    m.Mouse(TAction::maMove, target);
    EXPECT_TRUE(e.DrawFrame().Active);
    // The corner is the old one plus the way from the press to the target, regardless of the stop
    // halfway.
    EXPECT_EQ(e.DrawFrame().X, box.Left + target.X - on.X);
    EXPECT_EQ(e.DrawFrame().Y, box.Top + target.Y - on.Y);
    // The frame on its way, as the window shows it.
    std::unique_ptr<platform::TBitmap> dragging = m.f.Grab();
    // Only the saving is checked; the picture is for looking at and is compared with nothing.
    EXPECT_TRUE(testing::SavePng(*dragging, "/tmp/w110c_text_object_frame.png"));
    m.Mouse(TAction::maRelease, target);
    EXPECT_FALSE(e.DrawFrame().Active);
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0], field);
    // The object itself has changed paragraphs: the pointer from before the drag is still the one
    // in the document. Only undo replaces it.
    EXPECT_EQ(field->Paragraph(), m.second);
    EXPECT_EQ(field->GetCharPos(), 8);
    // The first paragraph is back to 22 places and the second has grown to 23, so the field was
    // moved and not copied.
    EXPECT_EQ(m.first->Count(), 22);
    EXPECT_EQ(m.second->Count(), 23);
    EXPECT_EQ(m.Cursor()->GetSelectedObject(), field);
    // The moved field as the window shows it.
    e.HideSelection();
    TEditorForm::Settle();
    std::unique_ptr<platform::TBitmap> grab = m.f.Grab();
    EXPECT_TRUE(testing::SavePng(*grab, "/tmp/w110c_text_object_moved.png"));
    const platform::TRect after = m.Rect(field);
    EXPECT_NEAR(after.Left, target.X - 1, 2);
    EXPECT_GT(after.Top, box.Bottom);
    // One undo step puts it back.
    ASSERT_TRUE(e.Undo());
    TEditorForm::Settle();
    field = FindTextObject(m.f);
    ASSERT_NE(field, nullptr);
    // Compared with the paragraph fetched just now, not with the one kept by the form, since the
    // undo may have replaced it.
    EXPECT_EQ(field->Paragraph(), m.f.Engine().GetBodyBlock()->GetFirstPar());
    EXPECT_EQ(field->GetCharPos(), 6);
}

// Two drops that must change nothing: one that ends where it began and one into the middle of a
// protected word. In each the frame shows and goes as usual, but no move event comes and every
// place keeps its count.
TEST(EditorMouseObjects, AFieldDroppedOnItselfOrOnProtectedTextStays) {
    TObjectForm m;
    TLXOCustomRtfEdit& e = *m.f.Editor;
    TLXORTFEnginePaint& engine = m.f.Engine();
    engine.EditOptions.Include(TLXOEditOption::lxoObjectMoving);
    engine.EditOptionsEx.Include(lxoTextObjectMoving);
    // "zeta" is protected.
    TLXOCharAttrEntry entry;
    // Starts from the attributes the paragraphs already have, so the protected letters differ from
    // their neighbours in that one style only.
    m.f.Document()->DocumentProps()->AttrCache().GetEntry(m.word, entry);
    entry.SetSlot(AttrCode::CharStyleON, 1u << static_cast<int>(TOneWrtStyle::afsProtected));
    entry.SetSlot(AttrCode::CharStyleMask, 1u << static_cast<int>(TOneWrtStyle::afsProtected));
    const uint32_t protectedWord =
        static_cast<uint32_t>(m.f.Document()->DocumentProps()->AttrCache().AddEntry(entry));
    for (int32_t i = 8; i < 12; ++i) m.second->Words()[static_cast<size_t>(i)] = protectedWord;
    engine.ProtectedProp.Include(TProtectPropItem::ppProtected);
    // Inserted into the first paragraph, so "zeta" keeps its places 8 to 11 in the second and the
    // drop at 10 hits it.
    e.SetSelPosLen(6, 0, false);
    TLXOTextObj* field = e.InsertTextObject("DATE", "");
    ASSERT_NE(field, nullptr);
    e.ReformatAll(true, true);
    TEditorForm::Settle();
    int32_t moves = 0;
    e.OnTextObjectMovePosition = [&](platform::TObject*, TLXOTextObj*, TLXOObject*) { ++moves; };
    const platform::TRect box = m.Rect(field);
    const platform::TPoint on{box.Left + 3, (box.Top + box.Bottom) / 2};
    struct TCase {
        const char* name;
        platform::TPoint to;
    };
    const TCase cases[] = {
        {"a few pixels within itself", {on.X + 4, on.Y}},
        {"onto protected text", testing::PointAt(m.f, m.second, 10)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Hovering comes first because it is what brings up the frame; the press then takes hold
        // of it. As neither drop moves the field, the same point serves for both cases.
        m.Mouse(TAction::maMove, on);
        ASSERT_TRUE(e.DrawFrame().Active);
        m.Mouse(TAction::maPress, on);
        m.Mouse(TAction::maMove, c.to);
        m.Mouse(TAction::maRelease, c.to);
        TUiDriver::WaitFor([] { return false; }, 600);
        EXPECT_FALSE(e.DrawFrame().Active);
        EXPECT_EQ(moves, 0);
        EXPECT_EQ(field->Paragraph(), m.first);
        EXPECT_EQ(field->GetCharPos(), 6);
        EXPECT_EQ(m.second->Count(), 22);
    }
}

// An in-line picture has no free position, so dropping it changes its place in the text. It needs
// a click to be selected before the drag, where a text object needs only hovering.
TEST(EditorMouseObjects, ASelectedInLinePictureDraggedIntoTextMovesThereInOneUndoStep) {
    TObjectForm m;
    TLXOCustomRtfEdit& e = *m.f.Editor;
    m.AllowMoving();
    TLXOTextObj* picture = m.Picture(6, 600, 450, 0);
    m.f.Document()->ClearUndo();
    int32_t moves = 0;
    e.OnTextObjectMovePosition = [&](platform::TObject*, TLXOTextObj* obj, TLXOObject*) {
        EXPECT_EQ(obj, picture);
        ++moves;
    };
    const platform::TRect r = m.Rect(picture);
    const platform::TPoint middle{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
    m.Click(middle);
    ASSERT_EQ(m.Cursor()->GetSelectedObject(), picture);
    // Dropped in front of "theta".
    const platform::TPoint target = testing::PointAt(m.f, m.second, 17);
    // Pressed on the picture that is already selected; the click before has had its delay, so this
    // is a press of its own.
    m.Mouse(TAction::maPress, middle);
    // Two pixels on the picture start its frame.
    m.Mouse(TAction::maMove, {middle.X + 2, middle.Y + 1});
    EXPECT_TRUE(e.DrawFrame().Active);
    m.Mouse(TAction::maMove, target);
    m.Mouse(TAction::maRelease, target);
    EXPECT_FALSE(e.DrawFrame().Active);
    EXPECT_EQ(moves, 1);
    EXPECT_EQ(picture->Paragraph(), m.second);
    // "epsilon zeta eta " is 8 + 5 + 4 = 17 places long, so the picture now stands right before
    // "theta".
    EXPECT_EQ(picture->GetCharPos(), 17);
    EXPECT_EQ(m.first->Count(), 22);
    EXPECT_EQ(m.Cursor()->GetSelectedObject(), picture);
    // It is a picture in the line still: its box moved with it.
    const platform::TRect after = m.Rect(picture);
    // The size has to stay the same and the bottom edge must be lower, as the second paragraph
    // lies below the first.
    EXPECT_EQ(after.Right - after.Left, r.Right - r.Left);
    EXPECT_GT(after.Bottom, r.Bottom);
    ASSERT_TRUE(e.Undo());
    TEditorForm::Settle();
    picture = m.FindPicture();
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->Paragraph(), m.f.Engine().GetBodyBlock()->GetFirstPar());
    EXPECT_EQ(picture->GetCharPos(), 6);
    // The second paragraph has lost the picture again, so the undo took back both halves of the
    // move together.
    EXPECT_EQ(m.f.Engine().GetBodyBlock()->GetFirstPar()->NextPar()->Count(), 22);
}

// Undo and redo make the paragraphs' objects anew: the selected object the
// cursor kept is then the document's or none, and the picture, hovered and
// clicked again, is selected afresh (the old one is not touched).
TEST(EditorMouseObjects, AfterUndoAndRedoTheSelectedObjectIsALiveOne) {
    TObjectForm m;
    TLXOCustomRtfEdit& e = *m.f.Editor;
    m.AllowMoving();
    // AllowMoving covers undo only; the redo in the loop needs this option as well.
    m.f.Engine().EditOptions.Include(TLXOEditOption::lxoActivateRedo);
    TLXOTextObj* picture = m.Picture(6, 600, 450, 0);
    m.f.Document()->ClearUndo();
    const platform::TRect r = m.Rect(picture);
    const platform::TPoint middle{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
    m.Click(middle);
    // The field is read directly here and below, next to GetSelectedObject, so that the pointer
    // the cursor really holds is what gets checked.
    ASSERT_EQ(m.Cursor()->SelectedObject, picture);
    // Dragged in front of "theta": both paragraphs change.
    const platform::TPoint target = testing::PointAt(m.f, m.second, 17);
    m.Mouse(TAction::maPress, middle);
    m.Mouse(TAction::maMove, {middle.X + 2, middle.Y + 1});
    m.Mouse(TAction::maMove, target);
    m.Mouse(TAction::maRelease, target);
    ASSERT_EQ(picture->Paragraph(), m.second);
    // Undo, redo, undo: the picture changes between place 6 of the first paragraph and place 17 of
    // the second, and each round replaces the objects again.
    for (const bool undo : {true, false, true}) {
        SCOPED_TRACE(undo ? "undone" : "redone");
        ASSERT_TRUE(undo ? e.Undo() : e.Redo());
        TEditorForm::Settle();
        TLXOTextObj* kept = m.Cursor()->SelectedObject;
        // The document is asked whether it owns the pointer. This has to come before any use of
        // it, as it might belong to an object that is gone.
        EXPECT_TRUE(kept == nullptr || m.f.Document()->HasTextObject(kept));
        picture = m.FindPicture();
        ASSERT_NE(picture, nullptr);
        // Hovered and clicked, the picture of the text is the selected one.
        const platform::TRect now = m.Rect(picture);
        const platform::TPoint on{(now.Left + now.Right) / 2, (now.Top + now.Bottom) / 2};
        // Hovering before the click sends the mouse over the new object while the cursor may still
        // remember something from the previous round.
        m.Mouse(TAction::maMove, on);
        m.Click(on);
        EXPECT_EQ(m.Cursor()->SelectedObject, picture);
        EXPECT_EQ(m.Cursor()->GetSelectedObject(), picture);
    }
}

// Both rounds lay out the same section start and look for the hand in the margin. Without the
// option neither the hand nor the dialog may appear; with it, one click has to open the page setup
// for exactly this section.
TEST(EditorMouseObjects, ASectionMarkShowsTheHandAndOpensItsPageSetUpWithTheOption) {
    for (const bool option : {false, true}) {
        SCOPED_TRACE(option ? "with the option" : "without the option");
        TObjectForm m;
        TLXOCustomRtfEdit& e = *m.f.Editor;
        // The mark stands in the page margin, so the test asks for the layout that shows full
        // pages.
        e.SetLayoutMode(TLXOLayoutMode::lxolayFullLayout);
        uint32_t id = 0;
        TLXORTFSectionProps* section = m.f.Document()->NewSection(id);
        // The paragraph is tied to the new section in two ways, by its start flag and by the
        // section's id. Both are set before the reformat that lays out the mark.
        m.first->State().Include(kParSectionStart);
        m.first->SectionID = id;
        if (option) e.GetEngine()->EditOptionsEx.Include(lxoTriggerOpenDialogForSectionProps);
        e.ReformatAll(true, true);
        e.Repaint();
        TEditorForm::Settle();
        std::vector<TLXOCustomRtfEditDialog> opened;
        // Takes the place of a real dialog: it notes which one was asked for and answers with
        // true.
        e.OnOpenDialog = [&](platform::TObject*, TLXOCustomRtfEditDialog dialog, bool& result) {
            opened.push_back(dialog);
            result = true;
        };
        // The mark stands in the margin left of the section's first line,
        // a tenth of an inch into the page.
        const TLXODesktopPage& page = m.f.Engine().DesktopPages[0];
        const platform::TPoint line = testing::PointAt(m.f, m.first, 0);
        int32_t entry = 0, x = 0, top = 0;
        // Only the top of the line is needed from this call; the scan runs a little below it. The
        // window-relative form matches the coordinates of the mouse events.
        ASSERT_TRUE(m.f.Engine().PositionToWindow(m.first->Block(), m.first, 0, entry, x, top,
                                                  TLXORTFEnginePaint::kPosWindowRelative));
        platform::TPoint mark{-1, -1};
        // Scans the margin from 4 pixels inside the page towards the text in steps of 2, until the
        // cursor turns into the hand. Subtracting the scroll offset turns the page's left edge
        // into a window coordinate. If no hand comes up, mark.X stays -1.
        for (int32_t dx = 4; dx < line.X - (page.Left - e.GetScrollX()) && mark.X < 0; dx += 2) {
            const platform::TPoint p{page.Left - e.GetScrollX() + dx, top + 4};
            m.Mouse(TAction::maMove, p);
            if (TUiDriver::CursorShape(e) == kHandShape) mark = p;
        }
        // One check for both rounds: a spot with the hand must be found with the option and must
        // not be found without it.
        EXPECT_EQ(mark.X >= 0, option);
        if (!option) {
            // The mark's place all the same: a click there opens nothing.
            m.Click({page.Left - e.GetScrollX() + 20, top + 4});
            EXPECT_TRUE(opened.empty());
            continue;
        }
        ASSERT_GE(mark.X, 0);
        // Well inside the page's left margin, left of the text.
        EXPECT_LT(mark.X, line.X - 10);
        m.Click(mark);
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened[0], TLXOCustomRtfEditDialog::lxodiaSectionPageSetup);
        // The dialog must be offered the section created above, not merely some section of the
        // document.
        EXPECT_EQ(e.SectionForDialog(), section);
        // Off the mark the hand goes.
        m.Mouse(TAction::maMove, testing::PointAt(m.f, m.second, 3));
        EXPECT_NE(TUiDriver::CursorShape(e), kHandShape);
    }
}

}  // namespace
}  // namespace mouseobjects_test
}  // namespace richtext
