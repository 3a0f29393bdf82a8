// The editor's caret as a person meets it: shown where the engine puts the
// caret while the editor has the focus, following the caret when code moves
// it, gone with the focus, under a selection, in a report band and when the
// caret is disabled.
#include "richtext/editor/caret.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/ui/caret.h"
#include "richtext/editor/tests/editor_fixture.h"
#include "richtext/model/cursor.h"

namespace richtext {
namespace caret_test {
namespace {

using testing::TEditorForm;

// The engine's caret rectangle (window pixels).
platform::TRect EngineCaret(TEditorForm& f) {
    int32_t x = 0, y = 0, w = 0, h = 0;
    EXPECT_TRUE(f.Engine().GetCaretRect(x, y, w, h, nullptr, 0));
    return platform::TRect{x, y, x + std::max(w, 1), y + h};
}

// A form whose editor shows three paragraphs, the second in a large font,
// and a small second editor that can take the focus.
struct TCaretForm {
    TCaretForm() {
        const uint32_t word = f.Look();
        f.Add(u"The first line of text", word);
        TLXOCharAttrEntry big;
        big.SetSlot(AttrCode::CharFont,
                    static_cast<uint16_t>(f.Document()->DocumentProps()->GetFontNr("Arial")));
        big.SetSlot(AttrCode::CharFontSize, 3600);
        second =
            f.Add(u"Large",
                  static_cast<uint32_t>(f.Document()->DocumentProps()->AttrCache().AddEntry(big)));
        third = f.Add(u"The third line", word);
        other = new TLXOCustomRtfEdit(f.Form.get());
        other->SetParent(f.Form.get());
        other->SetBounds(540, 360, 60, 60);
        f.Show();
        cursor = f.Engine().GetCursor();
    }
    // Moves the caret by code as the engine does and lets the editor
    // follow.
    void MoveTo(TParagraph* par, int32_t pos) {
        cursor->MoveTo(par, pos, false, false);
        int32_t code = 1025;
        f.Editor->DataNotification(code, nullptr);
        TEditorForm::Settle();
    }
    platform::TRect Shown() { return platform::CaretRect(*f.Editor); }

    TEditorForm f{640, 480};
    TParagraph* second = nullptr;
    TParagraph* third = nullptr;
    TLXOCustomRtfEdit* other = nullptr;
    TLXORTFDataCursor* cursor = nullptr;
};

TEST(Caret, FollowsTheEngineWhileFocusedAndGoesWithTheFocus) {
    TCaretForm c;
    TLXOCustomRtfEdit& e = *c.f.Editor;
    ASSERT_TRUE(e.Focused());
    c.MoveTo(c.f.Engine().GetBodyBlock()->GetFirstPar(), 4);
    ASSERT_FALSE(c.Shown().IsEmpty());
    EXPECT_EQ(c.Shown(), EngineCaret(c.f));
    EXPECT_TRUE(e.Caret()->IsActive());

    // Into the large paragraph: taller, re-made at its place.
    const platform::TRect small = c.Shown();
    c.MoveTo(c.second, 2);
    EXPECT_EQ(c.Shown(), EngineCaret(c.f));
    EXPECT_GT(c.Shown().Height(), small.Height());
    EXPECT_GT(c.Shown().Top, small.Top);

    // The caret shows in the window's pixels: inverted over the paper.
    e.Repaint();
    TEditorForm::Settle();
    EXPECT_EQ(c.Shown(), EngineCaret(c.f));
    std::unique_ptr<platform::TBitmap> grab = c.f.Grab();
    testing::SavePng(*grab, "/tmp/edit108-caret.png");
    const platform::TPoint origin{e.Left(), e.Top()};
    const platform::TRect r = c.Shown();
    int32_t dark = 0;
    for (int32_t y = r.Top + 1; y < r.Bottom - 1; ++y)
        dark += (grab->Pixel(origin.X + r.Left, origin.Y + y) & 0xFFFFFF) == 0 ? 1 : 0;
    EXPECT_GT(dark, r.Height() / 2);

    // A click on the other editor takes the focus and the caret; a click
    // back brings it again where it was.
    platform::TUiDriver::Click(*c.other, 10, 10);
    TEditorForm::Settle();
    ASSERT_FALSE(e.Focused());
    EXPECT_TRUE(c.Shown().IsEmpty());
    EXPECT_FALSE(e.Caret()->IsActive());
    platform::TUiDriver::Click(e, 2, 2);
    TEditorForm::Settle();
    ASSERT_TRUE(e.Focused());
    EXPECT_EQ(c.Shown(), EngineCaret(c.f));

    // A repaint of the whole window leaves the caret where it is.
    e.Repaint();
    TEditorForm::Settle();
    EXPECT_EQ(c.Shown(), EngineCaret(c.f));
}

TEST(Caret, ASelectionHidesItUnlessTheOptionsKeepIt) {
    struct TCase {
        bool select;
        bool frozen;
        TLXOClipboardOptions options;
        bool shown;
    };
    const std::vector<TCase> cases = {
        {false, false, {}, true},
        {true, false, {}, false},
        {true, true, {}, true},
        {true, true, {TLXOClipboardOption::lxocoDontMoveCursorDuringDrag}, false},
        {true, false, {TLXOClipboardOption::lxoDontHideCaret}, true},
        {true,
         true,
         {TLXOClipboardOption::lxoDontHideCaret,
          TLXOClipboardOption::lxocoDontMoveCursorDuringDrag},
         true},
    };
    TCaretForm c;
    TLXOCustomRtfEdit& e = *c.f.Editor;
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const TCase& k = cases[i];
        e.ClipboardOptions = k.options;
        c.cursor->SelectionFrozen = false;
        c.cursor->HideSelection();
        c.MoveTo(c.third, 1);
        if (k.select) {
            ASSERT_TRUE(c.cursor->SetSelPosLen(2, 6));
            c.cursor->SelectionFrozen = k.frozen;
        }
        e.ShowCursor();
        TEditorForm::Settle();
        EXPECT_EQ(!c.Shown().IsEmpty(), k.shown);
        EXPECT_EQ(e.Caret()->IsActive(), k.shown);
    }
}

TEST(Caret, NeverInAReportBandNorWhenDisabled) {
    TCaretForm c;
    TLXOCustomRtfEdit& e = *c.f.Editor;
    for (uint8_t type :
         {kParTypeReportGroup, kParTypeReportHeader, kParTypeReportData, kParTypeReportFooter}) {
        SCOPED_TRACE(static_cast<int>(type));
        c.third->SetParType(type);
        c.MoveTo(c.third, 1);
        EXPECT_TRUE(c.Shown().IsEmpty());
        c.third->SetParType(kParTypeDiv);
        c.MoveTo(c.third, 2);
        EXPECT_FALSE(c.Shown().IsEmpty());
    }

    // Disabled: the focus coming back brings no caret.
    c.f.Engine().EditOptionsEx.Include(lxoDisableCaret);
    EXPECT_TRUE(e.IsCaretDisabled());
    platform::TUiDriver::Click(*c.other, 10, 10);
    TEditorForm::Settle();
    platform::TUiDriver::Click(e, 2, 2);
    TEditorForm::Settle();
    ASSERT_TRUE(e.Focused());
    EXPECT_TRUE(c.Shown().IsEmpty());
    EXPECT_FALSE(e.Caret()->IsActive());
    c.f.Engine().EditOptionsEx.Exclude(lxoDisableCaret);
    platform::TUiDriver::Click(*c.other, 10, 10);
    TEditorForm::Settle();
    platform::TUiDriver::Click(e, 2, 2);
    TEditorForm::Settle();
    EXPECT_FALSE(c.Shown().IsEmpty());
}

TEST(Caret, WithoutAWindowNothingIsShownAndTheSizeStartsThreeBySixteen) {
    std::unique_ptr<TLXOCustomRtfEdit> e = TLXOCustomRtfEdit::CreateOffscreen();
    TLXOCaret& caret = *e->Caret();
    EXPECT_EQ(caret.Width, 3);
    EXPECT_EQ(caret.Height, 16);
    EXPECT_FALSE(caret.Visible());
    caret.ShowSystemCaret(true);
    caret.UpdateCaret();
    EXPECT_FALSE(caret.IsActive());
    EXPECT_FALSE(caret.Created());
    EXPECT_TRUE(platform::CaretRect(*e).IsEmpty());
}

}  // namespace
}  // namespace caret_test
}  // namespace richtext
