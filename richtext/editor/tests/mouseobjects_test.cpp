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
using testing::TEditorForm;
using TAction = TUiDriver::TMouseAction;

constexpr int32_t kShiftModifier = 0x02000000;

std::u16string BodyText(TEditorForm& f) {
    std::u16string text;
    for (TParagraph* p = f.Engine().GetBodyBlock()->GetFirstPar(); p; p = p->NextPar()) {
        if (p != f.Engine().GetBodyBlock()->GetFirstPar()) text += u"|";
        text += p->GetPlainText();
    }
    return text;
}

struct TObjectForm {
    TObjectForm() {
        word = f.Look();
        first = f.Add(u"alpha beta gamma delta", word);
        second = f.Add(u"epsilon zeta eta theta", word);
        f.Show();
        f.Editor->SetFocus();
        TEditorForm::Settle();
    }
    void Mouse(TAction action, platform::TPoint p, int32_t modifiers = 0) {
        TUiDriver::Mouse(*f.Editor, action, TMouseButton::mbLeft, p.X, p.Y, modifiers);
        TEditorForm::Settle();
    }
    // A click, and the time that keeps the next press from being its
    // double click.
    void Click(platform::TPoint p, int32_t modifiers = 0) {
        TUiDriver::Click(*f.Editor, p.X, p.Y, modifiers);
        TEditorForm::Settle();
        TUiDriver::WaitFor([] { return false; }, 600);
    }
    // A picture of Width x Height twips at Pos of the first paragraph,
    // positioned by Mode (0 in the line).
    TLXOTextObj* Picture(int32_t pos, int32_t width, int32_t height, int32_t mode) {
        TLXOTextObj* picture =
            first->InsertNewObject(pos, TLXOTextObjType::lxoobjImage, word, false, false);
        picture->SetWidth(width);
        picture->SetHeight(height);
        picture->SetPositionMode(mode);
        f.Editor->ReformatAll(true, true);
        TEditorForm::Settle();
        return picture;
    }
    platform::TRect Rect(TLXOTextObj* obj) {
        int32_t x = 0, y = 0, w = 0, h = 0, entry = -1;
        EXPECT_TRUE(f.Engine().GetObjectScreenRect(obj, x, y, w, h, entry));
        return {x, y, x + w, y + h};
    }
    // The first picture of the text (undo makes its objects anew).
    TLXOTextObj* FindPicture() {
        for (TParagraph* p = f.Engine().GetBodyBlock()->GetFirstPar(); p; p = p->NextPar())
            for (int32_t i = 0; i < p->Count(); ++i)
                if (TLXOTextObj* obj = p->ObjectAt(i))
                    if (obj->Type == TLXOTextObjType::lxoobjImage) return obj;
        return nullptr;
    }
    TLXORTFDataCursor* Cursor() { return f.Engine().GetCursor(); }
    TEditorForm f{640, 480};
    uint32_t word = 0;
    TParagraph* first = nullptr;
    TParagraph* second = nullptr;
};

TEST(EditorMouseObjects, APositionedPictureIsMovedOnItsPageInOneUndoStep) {
    TObjectForm m;
    TLXOCustomRtfEdit& e = *m.f.Editor;
    for (TLXOEditOption o : {TLXOEditOption::lxoObjectSelecting, TLXOEditOption::lxoObjectMoving,
                             TLXOEditOption::lxoActivateUndo})
        e.GetEngine()->EditOptions.Include(o);
    TLXOTextObj* picture = m.Picture(6, 1800, 1200, 1);
    picture->SetRelX(1500);
    picture->SetRelY(900);
    e.ReformatAll(true, true);
    TEditorForm::Settle();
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
    m.Mouse(TAction::maPress, {middle.X + 5, middle.Y});
    m.Mouse(TAction::maMove, {middle.X + 25, middle.Y + 10});
    EXPECT_TRUE(e.DrawFrame().Active);
    m.Mouse(TAction::maMove, {middle.X + 65, middle.Y + 40});
    EXPECT_EQ(e.DrawFrame().X, before.Left + 60);
    EXPECT_EQ(e.DrawFrame().Y, before.Top + 40);
    m.Mouse(TAction::maRelease, {middle.X + 65, middle.Y + 40});
    EXPECT_FALSE(e.DrawFrame().Active);
    EXPECT_EQ(moves, 1);
    const platform::TRect after = m.Rect(picture);
    EXPECT_NEAR(after.Left, before.Left + 60, 2);
    EXPECT_NEAR(after.Top, before.Top + 40, 2);
    EXPECT_EQ(after.Right - after.Left, before.Right - before.Left);
    // The text keeps its characters.
    EXPECT_EQ(m.first->Count() + m.second->Count(), 45);
    ASSERT_TRUE(e.Undo());
    TEditorForm::Settle();
    picture = m.FindPicture();
    ASSERT_NE(picture, nullptr);
    const platform::TRect undone = m.Rect(picture);
    EXPECT_NEAR(undone.Left, before.Left, 1);
    EXPECT_NEAR(undone.Top, before.Top, 1);
}

TEST(EditorMouseObjects, WithoutObjectMovingTheFrameDoesNotStart) {
    TObjectForm m;
    TLXOCustomRtfEdit& e = *m.f.Editor;
    e.GetEngine()->EditOptions.Include(TLXOEditOption::lxoObjectSelecting);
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
    TLXOTextObj* picture = m.Picture(3, 1500, 900, 1);
    picture->Mode.Include(TLXOTextObjMode::lxomBehindText);
    picture->SetWrap(3);
    // Below the text, where no line lies.
    picture->SetRelY(1400);
    e.ReformatAll(true, true);
    TEditorForm::Settle();
    const platform::TRect r = m.Rect(picture);
    const platform::TPoint middle{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
    m.Click(middle);
    EXPECT_EQ(m.Cursor()->GetSelectedObject(), nullptr);
    EXPECT_NE(m.Cursor()->CaretPar, nullptr);
    m.Click(middle, kShiftModifier);
    EXPECT_EQ(m.Cursor()->GetSelectedObject(), picture);
}

struct TObjectEventRecord {
    std::string kind;
    TLXOTextObj* obj;
    int32_t x, y;
};

TEST(EditorMouseObjects, AnObjectHearsItsMouseRelativeToItselfAndAHandlerMayEndTheGesture) {
    TObjectForm m;
    TLXOCustomRtfEdit& e = *m.f.Editor;
    e.GetEngine()->EditOptions.Include(TLXOEditOption::lxoObjectSelecting);
    TLXOTextObj* picture = m.Picture(6, 900, 600, 0);
    std::vector<TObjectEventRecord> heard;
    bool cancel = false;
    const auto record = [&](const char* kind) {
        return
            [&heard, &cancel, &e, kind](TLXOCustomRtfEdit*, TLXOTextObj* obj, TLXOObject*,
                                        TMouseButton, platform::TShiftState, int32_t x, int32_t y) {
                heard.push_back({kind, obj, x, y});
                if (cancel && std::string(kind) == "down") e.CancelMouseSelection();
            };
    };
    e.OnTextObjectMouseDown = record("down");
    e.OnTextObjectMouseMove = record("move");
    e.OnTextObjectMouseUp = record("up");
    const platform::TRect r = m.Rect(picture);
    const platform::TPoint inside{r.Left + 7, r.Top + 5};
    m.Mouse(TAction::maMove, inside);
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.back().kind, "move");
    EXPECT_EQ(heard.back().obj, picture);
    EXPECT_EQ(heard.back().x, 7);
    EXPECT_EQ(heard.back().y, 5);
    heard.clear();
    m.Click(inside);
    std::erase_if(heard, [](const TObjectEventRecord& r) { return r.kind == "move"; });
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].kind, "down");
    EXPECT_EQ(heard[1].kind, "up");
    EXPECT_EQ(heard[1].x, 7);
    EXPECT_EQ(m.Cursor()->GetSelectedObject(), picture);

    // A handler that ends the gesture: nothing is selected, the caret
    // stays and no mouse-up follows.
    m.Cursor()->SelectObject(nullptr);
    e.SetSelPosLen(30, 0, false);
    TEditorForm::Settle();
    heard.clear();
    cancel = true;
    m.Click(inside);
    std::erase_if(heard, [](const TObjectEventRecord& r) { return r.kind == "move"; });
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].kind, "down");
    EXPECT_EQ(m.Cursor()->GetSelectedObject(), nullptr);
    EXPECT_EQ(e.GetCPPosition(), 30);
    // The next gesture runs again.
    cancel = false;
    m.Click(testing::PointAt(m.f, m.second, 3));
    EXPECT_EQ(m.Cursor()->CaretPar, m.second);
}

TEST(EditorMouseObjects, AMouseUpOnAClickablePairTellsThePair) {
    TObjectForm m;
    TLXOCustomRtfEdit& e = *m.f.Editor;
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
    const platform::TPoint onLink = testing::PointAt(m.f, m.first, link->GetCharPos() + 3);
    // Links are not clickable until the editor says so.
    e.ClickableCodes = TLXOTextObjTypes();
    m.Click(onLink);
    EXPECT_TRUE(clicks.empty());
    e.ClickableCodes.Include(TLXOTextObjType::lxoobjHyperlink);
    m.Click(onLink);
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0].first, link);
    EXPECT_EQ(clicks[0].second, link->GetCharPos() + 3);
    m.Click(testing::PointAt(m.f, m.second, 3));
    EXPECT_EQ(clicks.size(), 1u);
}

// Pixels of the window's grab in Rect that are clearly red.
int32_t RedPixels(TEditorForm& f, const platform::TRect& r) {
    std::unique_ptr<platform::TBitmap> grab = f.Grab();
    const platform::TPoint origin = f.Editor->ClientToScreen({0, 0});
    const platform::TPoint form = f.Form->ClientToScreen({0, 0});
    int32_t n = 0;
    for (int32_t y = r.Top; y < r.Bottom; ++y)
        for (int32_t x = r.Left; x < r.Right; ++x) {
            const uint32_t c = grab->Pixel(x + origin.X - form.X, y + origin.Y - form.Y) & 0xFFFFFF;
            const uint32_t red = c & 0xFF, green = (c >> 8) & 0xFF, blue = (c >> 16) & 0xFF;
            n += red > 150 && green < 100 && blue < 100 ? 1 : 0;
        }
    return n;
}

TEST(EditorMouseObjects, ProtectedTextUnderTheMouseIsPaintedInItsHotLook) {
    TEditorForm f;
    TLXOCharAttrEntry entry;
    entry.SetSlot(AttrCode::CharFont,
                  static_cast<uint16_t>(f.Document()->DocumentProps()->GetFontNr("Arial")));
    entry.SetSlot(AttrCode::CharFontSize, 1200);
    const uint32_t plain =
        static_cast<uint32_t>(f.Document()->DocumentProps()->AttrCache().AddEntry(entry));
    const uint16_t protectedBit = 1u << static_cast<int>(TOneWrtStyle::afsProtected);
    entry.SetSlot(AttrCode::CharStyleON, protectedBit);
    entry.SetSlot(AttrCode::CharStyleMask, protectedBit);
    const uint32_t locked =
        static_cast<uint32_t>(f.Document()->DocumentProps()->AttrCache().AddEntry(entry));
    TParagraph* par = f.Add(u"open ", plain);
    par->SetText(u"open LOCKED open", plain);
    for (int32_t i = 5; i < 11; ++i) par->Words()[static_cast<size_t>(i)] = locked;
    f.Show();
    TLXOCustomRtfEdit& e = *f.Editor;
    TCharacterAttr* look = e.ProtectedTextAttr();
    look->HotStyleIsActive = true;
    look->UseHotTextColor = true;
    look->SetHotTextColor(0x0000FF);
    e.ReformatAll(true, true);
    TEditorForm::Settle();
    const platform::TPoint a = testing::PointAt(f, par, 5);
    const platform::TPoint b = testing::PointAt(f, par, 11);
    const platform::TRect word{a.X - 1, a.Y - 8, b.X - 1, a.Y + 8};
    EXPECT_EQ(RedPixels(f, word), 0);
    TUiDriver::Mouse(e, TAction::maMove, TMouseButton::mbLeft, testing::PointAt(f, par, 7).X, a.Y);
    TEditorForm::Settle();
    TLXORTFDataCursor* cursor = f.Engine().GetCursor();
    EXPECT_EQ(cursor->HotFirstPar, par);
    EXPECT_EQ(cursor->HotState[0], 5);
    EXPECT_EQ(cursor->HotState[1], 11);
    EXPECT_GT(RedPixels(f, word), 10);
    // The open text beside it is not hot.
    TUiDriver::Mouse(e, TAction::maMove, TMouseButton::mbLeft, testing::PointAt(f, par, 2).X, a.Y);
    TEditorForm::Settle();
    EXPECT_EQ(cursor->HotFirstPar, nullptr);
    EXPECT_EQ(RedPixels(f, word), 0);
}

TEST(EditorMouseObjects, MergeFieldsAreHotBetweenTheirObjectsAndBookmarksAskForHints) {
    TObjectForm m;
    TLXOCustomRtfEdit& e = *m.f.Editor;
    e.SetSelPosLen(6, 0, false);
    TLXOTextObj* field = e.InsertMergeField("NAME", "value", "", 0, 0);
    ASSERT_NE(field, nullptr);
    e.SetSelPosLen(30 + 8, 4, false);  // "zeta": the first line grew by the field's 7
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
    EXPECT_EQ(cursor->HotState[0], open + 1);
    EXPECT_EQ(cursor->HotState[1], open + 6);
    EXPECT_TRUE(hints.empty());
    // The bookmark's look is not hot but asks for its hint, once.
    const int32_t markAt = mark->GetCharPos();
    m.Mouse(TAction::maMove, testing::PointAt(m.f, m.second, markAt + 2));
    m.Mouse(TAction::maMove, testing::PointAt(m.f, m.second, markAt + 3));
    EXPECT_EQ(cursor->HotFirstPar, nullptr);
    ASSERT_EQ(hints.size(), 1u);
    EXPECT_EQ(hints[0].first, mark);
    EXPECT_EQ(hints[0].second, markAt + 1);
}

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
    m.Mouse(TAction::maMove, {at.X + 1, at.Y});
    ASSERT_TRUE(engine.CaretMarkShown());
    EXPECT_EQ(engine.CaretMarkKind(), TLXORTFEnginePaint::kCaretDotted);
    EXPECT_NEAR(engine.CaretMarkRect().Left, at.X - 1, 2);
    const platform::TPoint other = testing::PointAt(m.f, m.second, 8);
    m.Mouse(TAction::maMove, other);
    ASSERT_TRUE(engine.CaretMarkShown());
    EXPECT_NEAR(engine.CaretMarkRect().Left, other.X - 1, 2);
    EXPECT_GT(engine.CaretMarkRect().Top, at.Y);
    // The caret itself did not move.
    EXPECT_EQ(e.GetCPPosition(), 0);
    // Without the option the preview goes.
    e.SetViewOptionsEx(view.Exclude(lxoCursorPreview));
    m.Mouse(TAction::maMove, at);
    EXPECT_FALSE(engine.CaretMarkShown());
}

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
        if (fieldOption) e.FieldOptions = 8;
        e.ReformatAll(true, true);
        TEditorForm::Settle();
        int32_t queried = 0;
        e.OnQueryDrag = [&](platform::TObject*, bool&, int32_t, int32_t) { ++queried; };
        // The point where the field's closing object lies under the mouse.
        TParagraph* par = field->Paragraph();
        const int32_t closing = field->GetCharPos() + 6;
        const platform::TPoint near = testing::PointAt(m.f, par, closing);
        platform::TPoint on{-1, -1};
        for (int32_t dx = -4; dx <= 4 && on.X < 0; ++dx) {
            TLXOTextObj* obj = nullptr;
            if (e.ObjectAtPoint(near.X + dx, near.Y, obj) &&
                obj->Type == TLXOTextObjType::lxoobjMergeField)
                on = {near.X + dx, near.Y};
        }
        ASSERT_GE(on.X, 0);
        m.Mouse(TAction::maPress, on);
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
        EXPECT_FALSE(e.DraggingText());
    }
}

TEST(EditorMouseObjects, DropsIntoAMergeFieldFollowTheFieldOptions) {
    struct TCase {
        uint8_t options;
        bool dragField;
        bool taken;
    };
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
        const std::u16string before = BodyText(m.f);
        const platform::TPoint from = testing::PointAt(m.f, m.first, c.dragField ? 5 : 7);
        const platform::TPoint to =
            testing::PointAt(m.f, field->Paragraph(), field->GetCharPos() + 3);
        m.Mouse(TAction::maPress, from);
        m.Mouse(TAction::maMove, {from.X + 5, from.Y});
        m.Mouse(TAction::maMove, to);
        m.Mouse(TAction::maRelease, to);
        EXPECT_EQ(BodyText(m.f) != before, c.taken) << int(c.options) << c.dragField;
    }
}

}  // namespace
}  // namespace mouseobjects_test
}  // namespace richtext
