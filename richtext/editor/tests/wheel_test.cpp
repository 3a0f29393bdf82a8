// The editor's wheel and input methods as a person uses them: real wheel
// turns scroll by a step that does not depend on the zoom, twice as far
// with Shift, tell the document when they hit either end, zoom with Ctrl
// when asked to, and come too close together to count; compositions of an
// input method show at the caret and their committed text goes in there in
// the keyboard's character set, whatever the text holds.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "platform/ui/imm.h"
#include "platform/ui/qt/uidriver.h"
#include "richtext/editor/rtfedit.h"
#include "richtext/editor/tests/editor_fixture.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/attrinterfaces.h"
#include "richtext/model/charattrs.h"
#include "richtext/model/cursor.h"
#include "richtext/model/document.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/textblock.h"

namespace richtext {
namespace wheel_test {
namespace {

using platform::TMouseButton;
using platform::TUiDriver;
using testing::TEditorForm;

constexpr int32_t kShift = 0x02000000;
constexpr int32_t kCtrl = 0x04000000;
constexpr int32_t kNotch = 120;

struct TWheelForm {
    explicit TWheelForm(int32_t pages) {
        f.AddPages(pages);
        f.Show();
        f.Editor->SetFocus();
        TEditorForm::Settle();
        // The wheel's clock moves only when the test says so.
        f.Editor->TickClock = [this] { return now; };
    }
    // One notch (Delta > 0 away from the user), its time 20 ms after the
    // last one.
    void Turn(int32_t delta, int32_t modifiers = 0) {
        now += 20;
        TUiDriver::Wheel(*f.Editor, 100, 100, delta, modifiers);
        TEditorForm::Settle();
    }
    TEditorForm f{640, 480};
    uint32_t now = 100000;
};

TEST(EditorWheel, ANotchScrollsSeventyTwoPixelsAtZoomOneHundredWhateverTheZoom) {
    struct TCase {
        int32_t zoom;
        int32_t modifiers;
        int32_t step;
    };
    const TCase kCases[] = {{100, 0, 72},      {100, kShift, 144}, {150, 0, 48},
                            {150, kShift, 96}, {80, 0, 90},        {200, 0, 36}};
    for (const TCase& k : kCases) {
        SCOPED_TRACE(k.zoom * 10 + (k.modifiers ? 1 : 0));
        TWheelForm w(3);
        TLXOCustomRtfEdit& e = *w.f.Editor;
        e.SetZooming(k.zoom);
        TEditorForm::Settle();
        ASSERT_EQ(e.GetZoomPercent(), k.zoom);
        w.Turn(-kNotch, k.modifiers);
        EXPECT_EQ(e.GetScrollY(), k.step);
        w.Turn(-kNotch, k.modifiers);
        EXPECT_EQ(e.GetScrollY(), 2 * k.step);
        w.Turn(kNotch, k.modifiers);
        EXPECT_EQ(e.GetScrollY(), k.step);
    }
}

TEST(EditorWheel, AtEitherEndTheDocumentHearsOfTheWheelInsteadOfARepaint) {
    TWheelForm w(2);
    TLXOCustomRtfEdit& e = *w.f.Editor;
    ASSERT_EQ(e.GetScrollY(), 0);
    w.f.Editor->Forget();
    w.Turn(kNotch);
    EXPECT_EQ(e.GetScrollY(), 0);
    EXPECT_EQ(w.f.Editor->Count(w.f.Editor->Heard, 1036), 1);
    EXPECT_EQ(w.f.Editor->Count(w.f.Editor->Heard, 1035), 0);
    // Down to the end, and once more.
    int32_t last = -1;
    for (int32_t i = 0; i < 200 && e.GetScrollY() != last; ++i) {
        last = e.GetScrollY();
        w.Turn(-kNotch);
    }
    const int32_t bottom = e.GetScrollY();
    ASSERT_GT(bottom, 0);
    w.f.Editor->Forget();
    w.Turn(-kNotch);
    EXPECT_EQ(e.GetScrollY(), bottom);
    EXPECT_EQ(w.f.Editor->Count(w.f.Editor->Heard, 1035), 1);
}

TEST(EditorWheel, StepsCloserThanTenMillisecondsAndStepsWhileSelectingAreDropped) {
    TWheelForm w(3);
    TLXOCustomRtfEdit& e = *w.f.Editor;
    w.Turn(-kNotch);
    ASSERT_EQ(e.GetScrollY(), 72);
    // 9 ms later: dropped; 10 ms after the last step acted on: taken.
    w.now += 9;
    TUiDriver::Wheel(e, 100, 100, -kNotch);
    TEditorForm::Settle();
    EXPECT_EQ(e.GetScrollY(), 72);
    w.now += 1;
    TUiDriver::Wheel(e, 100, 100, -kNotch);
    TEditorForm::Settle();
    EXPECT_EQ(e.GetScrollY(), 144);
    // While the left button selects, the wheel does nothing.
    TUiDriver::Mouse(e, TUiDriver::TMouseAction::maPress, TMouseButton::mbLeft, 100, 100);
    TEditorForm::Settle();
    ASSERT_TRUE(e.MouseSelecting());
    const int32_t at = e.GetScrollY();
    w.Turn(-kNotch);
    w.Turn(kNotch);
    EXPECT_EQ(e.GetScrollY(), at);
    TUiDriver::Mouse(e, TUiDriver::TMouseAction::maRelease, TMouseButton::mbLeft, 100, 100);
    TEditorForm::Settle();
    // Without vertical scrolling the wheel does nothing either.
    e.GetEngine()->EditOptions.Include(TLXOEditOption::lxoNoVertScrolling);
    w.Turn(-kNotch);
    EXPECT_EQ(e.GetScrollY(), at);
}

TEST(EditorWheel, CtrlAndTheWheelZoomWhenTheOptionAsksForIt) {
    struct TCase {
        int32_t from;
        int32_t delta;
        int32_t to;
    };
    const TCase kCases[] = {{150, -kNotch, 143}, {150, kNotch, 157}, {80, -kNotch, 78},
                            {80, kNotch, 82},    {100, kNotch, 105}, {99, kNotch, 101}};
    for (const TCase& k : kCases) {
        SCOPED_TRACE(k.from * 1000 + k.delta);
        TWheelForm w(2);
        TLXOCustomRtfEdit& e = *w.f.Editor;
        e.GetEngine()->EditOptionsEx.Include(lxoZoomWithMouseWheel);
        e.SetZooming(k.from);
        TEditorForm::Settle();
        w.Turn(k.delta, kCtrl);
        EXPECT_EQ(e.Zooming(), k.to);
        EXPECT_EQ(e.GetScrollY(), 0);
        // Ctrl with Shift is no zoom: the view scrolls (down) instead.
        w.Turn(-kNotch, kCtrl | kShift);
        EXPECT_EQ(e.Zooming(), k.to);
    }
    // Without the option Ctrl+wheel scrolls.
    TWheelForm w(2);
    w.Turn(-kNotch, kCtrl);
    EXPECT_EQ(w.f.Editor->Zooming(), 100);
    EXPECT_EQ(w.f.Editor->GetScrollY(), 72);
}

// ---- Input methods ----

struct TComposeForm {
    TComposeForm() {
        f.Add(u"abcd", f.Look());
        f.Show();
        f.Editor->SetFocus();
        f.Editor->SetSelPosLen(2, 0, false);
        TEditorForm::Settle();
    }
    TEditorForm f{640, 480};
};

TEST(EditorInputMethod, TheCommittedTextGoesInAtTheCaretInTheKeyboardsCharacterSet) {
    TComposeForm c;
    TLXOCustomRtfEdit& e = *c.f.Editor;
    TLXOOwnedCharAttrInterface* writing = c.f.Document()->WritingAttributes();
    // The writing attributes name another character set.
    writing->SetAttr(AttrCode::CharCharset, 161);
    TUiDriver::InputMethod(u"ni", u"");
    TEditorForm::Settle();
    // The composition shows at the caret.
    ASSERT_TRUE(e.Caret()->Updated());
    const platform::TPoint at = TUiDriver::InputMethodCursor();
    EXPECT_EQ(at.X, e.Caret()->X);
    EXPECT_EQ(at.Y, e.Caret()->Y);
    EXPECT_EQ(platform::ImmGetCompositionWindow(e).Style, platform::CFS_FORCE_POSITION);
    EXPECT_EQ(c.f.Engine().GetBodyBlock()->GetFirstPar()->GetPlainText(), u"abcd");
    int32_t changes = 0;
    e.OnChange = [&](platform::TObject*) { ++changes; };
    TUiDriver::InputMethod(u"", u"\u4F60\u597D");
    TEditorForm::Settle();
    TParagraph* par = c.f.Engine().GetBodyBlock()->GetFirstPar();
    // Once, not again through the characters of the default handling.
    EXPECT_EQ(par->GetPlainText(), u"ab\u4F60\u597Dcd");
    EXPECT_EQ(e.GetCursor()->CaretPos, 4);
    EXPECT_GE(changes, 1);
    TLXOCharAttrEntry entry;
    par->GetCharAttrEntryAt(2, entry, nullptr, nullptr);
    int32_t inserted = -1;
    EXPECT_TRUE(entry.Find(AttrCode::CharCharset, inserted));
    EXPECT_EQ(inserted, c.f.Engine().KeyboardCharset());
    int32_t charset = 0;
    ASSERT_TRUE(writing->GetAttr(AttrCode::CharCharset, charset));
    EXPECT_EQ(charset, 161);
    EXPECT_EQ(platform::ImmGetCompositionWindow(e).Style, platform::CFS_POINT);

    // A read-only editor takes none.
    e.SetReadonly(true);
    TUiDriver::InputMethod(u"", u"x");
    TEditorForm::Settle();
    EXPECT_EQ(par->GetPlainText(), u"ab\u4F60\u597Dcd");
}

TEST(EditorInputMethod, CompositionsOfAnyContentGoInWithoutHarm) {
    TComposeForm c;
    TLXOCustomRtfEdit& e = *c.f.Editor;
    std::mt19937 random(111);
    const std::u16string kPieces[] = {u"\U0001F600",   u"\xD800",       u"\xDC00", u"\r\n",
                                      u"\t",           u"\x01\x02\x1F", u"\xFFFF", u"\x7F",
                                      u"plain words ", u"\x0C",         u"\x08",   u"\xFEFF"};
    for (int32_t round = 0; round < 40; ++round) {
        std::u16string text;
        const int32_t n = static_cast<int32_t>(random() % 30) + 1;
        for (int32_t i = 0; i < n; ++i) text += kPieces[random() % std::size(kPieces)];
        if (round == 0) text.assign(20000, u'w');
        TUiDriver::InputMethod(u"x", u"");
        TUiDriver::InputMethod(u"", text);
        TEditorForm::Settle();
    }
    // The editor still works: a plain composition lands at the caret.
    const int32_t count = e.GetCursor()->CaretPar->Count();
    const int32_t pos = e.GetCursor()->CaretPos;
    TUiDriver::InputMethod(u"", u"end");
    TEditorForm::Settle();
    EXPECT_EQ(e.GetCursor()->CaretPar->Count(), count + 3);
    EXPECT_EQ(e.GetCursor()->CaretPar->GetSubText(pos, 3), u"end");
}

}  // namespace
}  // namespace wheel_test
}  // namespace richtext
