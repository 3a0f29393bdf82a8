// Typed input through the headless test editor: text, Backspace, Delete,
// Enter and page breaks at the caret; the choice between re-wrapping in
// place, laying out the pages around the caret and laying out everything;
// protection and edit fields; one undo step per input; recovery from an
// exception; the repaint of the edited area.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/graphics/recording.h"
#include "richtext/formats/lettrix.h"
#include "richtext/layout/enginepaint.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/cursor.h"
#include "richtext/model/docprops.h"
#include "richtext/model/document.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/textblock.h"
#include "richtext/model/textobj.h"
#include "tests/support/richtext_random_document.h"
#include "tests/support/richtext_test_editor.h"

using namespace richtext;
using namespace richtext::testing;

namespace typing_test {
namespace {

constexpr int32_t kInPlace = 1;
constexpr int32_t kPartial = 2;
constexpr int32_t kFull = 3;

// A sentence long enough to wrap into several lines of an A4 page, its
// last line short.
std::u16string LongText() {
    std::u16string s;
    for (int32_t i = 0; i < 30; ++i) s += u"wording ";
    return s + u"end";
}

struct TTyping : TTestEditor {
    TTyping() { Resize(400, 300); }
    TLXORTFDataCursor* Cursor() { return Document()->Cursor(); }
    // Shows the body laid out, with the caret at (Par, Pos) and the records
    // empty.
    void Start(TParagraph* par, int32_t pos) {
        Layout();
        Engine->SetCursorBlock(Body());
        Cursor()->SetEngine(Engine.get());
        Caret(par, pos);
        // The writing attributes are those at the caret, as after a click.
        Cursor()->ReadCPAttr();
        ClearRecords();
        Invalidated.clear();
        PartialLayouts.clear();
    }
    void Caret(TParagraph* par, int32_t pos) {
        Cursor()->CaretPar = par;
        Cursor()->CaretPos = pos;
        Cursor()->CaretAtLineEnd = false;
    }
    bool Sent(int32_t code) const {
        return std::find(Codes.begin(), Codes.end(), code) != Codes.end();
    }
    std::vector<std::u16string> Texts() {
        std::vector<std::u16string> out;
        for (TParagraph* p = Body()->GetFirstPar(); p; p = p->NextPar())
            out.push_back(p->GetPlainText());
        return out;
    }
    TParagraph* Par(int32_t i) {
        TParagraph* p = Body()->GetFirstPar();
        while (p && i-- > 0) p = p->NextPar();
        return p;
    }
    // A character entry with only the protected style bit.
    uint32_t ProtectedWord() {
        TLXOCharAttrEntry entry;
        entry.SetSlot(AttrCode::CharFontSize, 1200);
        const uint16_t bit =
            static_cast<uint16_t>(1u << static_cast<int>(TOneWrtStyle::afsProtected));
        entry.SetSlot(AttrCode::CharStyleMask, bit);
        entry.SetSlot(AttrCode::CharStyleON, bit);
        return static_cast<uint32_t>(Document()->DocumentProps()->AttrCache().AddEntry(entry));
    }
};

}  // namespace

TEST(Typing, TheOnlyParagraphIsAlwaysReformattedWhole) {
    TTyping t;
    TParagraph* p = t.Add(u"Hello");
    t.Start(p, 5);
    ASSERT_TRUE(t.Type("!"));
    EXPECT_EQ(p->GetPlainText(), u"Hello!");
    EXPECT_EQ(t.Cursor()->CaretPos, 6);
    EXPECT_EQ(t.Engine->LastInputReformat(), kFull);
    EXPECT_TRUE(t.Sent(TLXORTFEnginePaint::kNotifyFullReformat));
    EXPECT_TRUE(t.Document()->TypedSinceLoad);
}

TEST(Typing, LettersInALongParagraphAreRewrappedInPlace) {
    TTyping t;
    t.AddLines(3);
    TParagraph* p = t.Add(LongText());
    t.AddLines(3);
    t.Start(p, 20);
    const int32_t lines = p->LineCount();
    ASSERT_GT(lines, 1);
    const int32_t pages = t.Body()->GetPageCount();
    ASSERT_TRUE(t.Type("ab"));
    EXPECT_EQ(p->GetSubText(16, 10), u"wordabing ");
    EXPECT_EQ(t.Cursor()->CaretPos, 22);
    EXPECT_EQ(t.Engine->LastInputReformat(), kInPlace);
    // No page was laid out again.
    EXPECT_FALSE(t.Sent(TLXORTFEnginePaint::kNotifyFullReformat));
    EXPECT_FALSE(t.Sent(TLXORTFEnginePaint::kNotifyPartialReformat));
    EXPECT_TRUE(t.PartialLayouts.empty());
    EXPECT_EQ(t.Body()->GetPageCount(), pages);
    // The lines cover the longer text.
    EXPECT_EQ(p->LineCount(), lines);
    const TLXOParLine& last = p->Lines().back();
    EXPECT_EQ(last.StartPos + last.CharCount, p->Count());
    // The new characters were measured.
    EXPECT_GT(p->Metrics()[20].Width, 0);
    EXPECT_GT(p->Metrics()[21].Width, 0);
    // Only the paragraph's area of the window is to be painted again.
    ASSERT_EQ(t.Invalidated.size(), 1u);
    EXPECT_LT(t.Invalidated[0].Bottom - t.Invalidated[0].Top, t.Engine->ClientHeight);
}

TEST(Typing, EnterOnPageTenOfThirtyLaysOutPagesEightToFifteen) {
    TTyping t;
    t.AddLines(57 * 30 - 20);
    t.Layout();
    ASSERT_EQ(t.Body()->GetPageCount(), 30);
    // A paragraph in the middle of page 10.
    TParagraph* target = nullptr;
    for (TParagraph* p = t.Body()->GetFirstPar(); p; p = p->NextPar())
        if (!p->Lines().empty() && p->Lines().front().PageIndex == 9) {
            target = p;
            for (int32_t i = 0; i < 20 && target->NextPar(); ++i) target = target->NextPar();
            break;
        }
    ASSERT_NE(target, nullptr);
    ASSERT_EQ(target->Lines().front().PageIndex, 9);
    t.Start(target, 2);
    const int32_t pages = t.Body()->GetPageCount();
    ASSERT_TRUE(t.Type("\r"));
    EXPECT_EQ(t.Engine->LastInputReformat(), kPartial);
    ASSERT_EQ(t.PartialLayouts.size(), 1u);
    EXPECT_EQ(t.PartialLayouts[0].first, 8);
    EXPECT_EQ(t.PartialLayouts[0].second, 15);
    EXPECT_EQ(t.Document()->PartialReformatFirst, 8);
    EXPECT_EQ(t.Document()->PartialReformatLast, 15);
    EXPECT_FALSE(t.Sent(TLXORTFEnginePaint::kNotifyFullReformat));
    // The new paragraph was laid out on page 10 and the pages were
    // collected again.
    TParagraph* made = t.Cursor()->CaretPar;
    ASSERT_NE(made, target);
    ASSERT_FALSE(made->Lines().empty());
    EXPECT_EQ(made->Lines().front().PageIndex, 9);
    EXPECT_EQ(t.Engine->GetPageCount(), t.Body()->GetPageCount());
    EXPECT_GE(t.Body()->GetPageCount(), pages);
}

TEST(Typing, EnterNearTheStartLaysOutEverythingElseThePagesAround) {
    struct Case {
        const char* what;
        int32_t page;  // page index of the caret paragraph
        int32_t mode;
        int32_t first;  // the recorded range, -1 for none
        int32_t last;
    };
    // Six pages: the range from two pages before the caret's page to five
    // after it covers them all when it starts at page 1 or before.
    const Case cases[] = {
        {"first page", 0, kFull, -1, -1},
        {"third page", 2, kFull, -1, -1},
        {"last page", 5, kPartial, 4, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TTyping t;
        t.AddLines(52 * 6 - 20);
        t.Layout();
        ASSERT_EQ(t.Body()->GetPageCount(), 6);
        TParagraph* target = nullptr;
        for (TParagraph* p = t.Body()->GetFirstPar(); p; p = p->NextPar())
            if (!p->Lines().empty() && p->Lines().front().PageIndex == c.page) {
                target = p;
                break;
            }
        ASSERT_NE(target, nullptr);
        t.Start(target, 1);
        ASSERT_TRUE(t.Type("\r"));
        EXPECT_EQ(t.Engine->LastInputReformat(), c.mode);
        EXPECT_EQ(t.Document()->PartialReformatFirst, c.first);
        EXPECT_EQ(t.Document()->PartialReformatLast, c.last);
        if (c.mode == kFull) {
            EXPECT_TRUE(t.Sent(TLXORTFEnginePaint::kNotifyFullReformat));
        }
        EXPECT_EQ(t.PartialLayouts.size(), c.mode == kPartial ? 1u : 0u);
        // Either way the split paragraph is laid out.
        EXPECT_FALSE(t.Cursor()->CaretPar->Lines().empty());
    }
}

TEST(Typing, BackspaceAtTheStartOfACentredParagraphFirstRemovesTheCentring) {
    for (int32_t align : {1, 2}) {
        SCOPED_TRACE(align);
        TTyping t;
        t.Add(u"one");
        TParagraph* p = t.Add(u"two");
        p->SetAttr(AttrCode::Alignment, align);
        t.Start(p, 0);
        ASSERT_TRUE(t.Type("\b"));
        EXPECT_EQ(p->GetAttr(AttrCode::Alignment, -1), -1);
        EXPECT_EQ(t.Texts(), (std::vector<std::u16string>{u"one", u"two"}));
        EXPECT_TRUE(t.Sent(TLXORTFEnginePaint::kNotifyParChanged));
        ASSERT_TRUE(t.Type("\b"));
        EXPECT_EQ(t.Texts(), (std::vector<std::u16string>{u"onetwo"}));
        EXPECT_EQ(t.Cursor()->CaretPar, t.Body()->GetFirstPar());
        EXPECT_EQ(t.Cursor()->CaretPos, 3);
    }
}

TEST(Typing, BackspaceAndDeleteInsideTextAndAtParagraphEnds) {
    struct Case {
        const char* what;
        const char* keys;
        int32_t caret;  // in "two"
        std::vector<std::u16string> texts;
        int32_t caretPar;
        int32_t caretAfter;
    };
    const Case cases[] = {
        {"Backspace", "\b", 2, {u"one", u"to", u"three"}, 1, 1},
        {"two Backspaces", "\b\b", 2, {u"one", u"o", u"three"}, 1, 0},
        {"Delete at the start", "\x7F", 0, {u"one", u"wo", u"three"}, 1, 0},
        {"Delete at the end joins", "\x7F", 3, {u"one", u"twothree"}, 1, 3},
        {"Backspace at the start joins", "\b", 0, {u"onetwo", u"three"}, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TTyping t;
        t.Add(u"one");
        TParagraph* p = t.Add(u"two");
        t.Add(u"three");
        t.Start(p, c.caret);
        ASSERT_TRUE(t.Type(c.keys));
        EXPECT_EQ(t.Texts(), c.texts);
        EXPECT_EQ(t.Cursor()->CaretPar, t.Par(c.caretPar));
        EXPECT_EQ(t.Cursor()->CaretPos, c.caretAfter);
    }
}

TEST(Typing, EnterInAnEmptyListItemEndsTheList) {
    struct Case {
        const char* what;
        int32_t left;
        int32_t first;
        int32_t wantLeft;  // -1: none
    };
    const Case cases[] = {
        {"hanging indent", 720, -360, 360},
        {"equal indents", 360, 360, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TTyping t;
        t.Add(u"item");
        TParagraph* p = t.Add(u"");
        p->SetAttr(AttrCode::NumberStyle, 1);
        p->SetAttr(AttrCode::NumberLevel, 1);
        p->SetAttr(AttrCode::IndentLeft, c.left);
        p->SetAttr(AttrCode::IndentFirst, c.first);
        t.Start(p, 0);
        ASSERT_TRUE(t.Type("\r"));
        // No new paragraph: the item left the list.
        EXPECT_EQ(t.Texts().size(), 2u);
        EXPECT_EQ(p->GetAttr(AttrCode::NumberStyle, -1), -1);
        EXPECT_EQ(p->GetAttr(AttrCode::NumberLevel, -1), -1);
        EXPECT_EQ(p->GetAttr(AttrCode::IndentFirst, -1), -1);
        EXPECT_EQ(p->GetAttr(AttrCode::IndentLeft, -1), c.wantLeft);
    }
}

TEST(Typing, DeleteAtTheEndRemovesAPageBreakBeforeTheParagraphEnd) {
    for (bool after : {true, false}) {
        SCOPED_TRACE(after ? "break after this paragraph" : "break before the next");
        TTyping t;
        TParagraph* p = t.Add(u"one");
        TParagraph* next = t.Add(u"two");
        if (after)
            p->State().Include(3);
        else
            next->SetPageBreak(true);
        t.Start(p, 3);
        ASSERT_TRUE(t.Type("\x7F"));
        EXPECT_EQ(t.Texts(), (std::vector<std::u16string>{u"one", u"two"}));
        EXPECT_FALSE(p->HasState(3));
        EXPECT_FALSE(next->GetPageBreak());
        EXPECT_EQ(t.Engine->LastInputReformat(), kFull);
        // A second Delete joins the paragraphs.
        ASSERT_TRUE(t.Type("\x7F"));
        EXPECT_EQ(t.Texts(), (std::vector<std::u16string>{u"onetwo"}));
    }
}

TEST(Typing, DeleteOnAnEmptyReportBandRemovesTheEmptyParagraphAfterIt) {
    // The body: "one", a band without text, then what follows it; each
    // paragraph written as its type and text.
    struct Case {
        const char* what;
        uint8_t band;
        const char16_t* after;  // the text after the band
        const char* keys;
        bool caretOnBand;  // else on the paragraph after the band, at 0
        std::vector<std::string> shape;
    };
    const Case cases[] = {
        {"Delete on a data band", kParTypeReportData, u"", "\x7F", true, {"0:one", "13:"}},
        {"Delete on a header band", kParTypeReportHeader, u"", "\x7F", true, {"0:one", "12:"}},
        {"Backspace after a footer band", kParTypeReportFooter, u"", "\b", false, {"0:one", "14:"}},
        // Not an empty paragraph after the band: the band itself goes.
        {"Delete with text after the band",
         kParTypeReportData,
         u"two",
         "\x7F",
         true,
         {"0:one", "0:two"}},
        // A plain empty paragraph goes itself.
        {"Delete on an empty plain paragraph", kParTypeDiv, u"", "\x7F", true, {"0:one", "0:"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TTyping t;
        t.Add(u"one");
        TParagraph* band = t.Add(u"");
        band->SetParType(c.band);
        TParagraph* after = t.Add(c.after);
        auto shape = [&t] {
            std::vector<std::string> out;
            for (TParagraph* p = t.Body()->GetFirstPar(); p; p = p->NextPar()) {
                const std::u16string text = p->GetPlainText();
                out.push_back(std::to_string(p->ParType()) + ":" +
                              std::string(text.begin(), text.end()));
            }
            return out;
        };
        const std::vector<std::string> before = shape();
        t.Start(c.caretOnBand ? band : after, 0);
        ASSERT_TRUE(t.Type(c.keys));
        EXPECT_EQ(shape(), c.shape);
        if (c.band != kParTypeDiv && c.after[0] == 0) {
            // The band stays and keeps the caret.
            EXPECT_EQ(t.Cursor()->CaretPar, band);
            EXPECT_EQ(t.Cursor()->CaretPos, 0);
        }
        EXPECT_EQ(t.Engine->LastInputReformat(), kFull);
        // One undo step brings the removed paragraph back.
        t.Document()->Undo();
        EXPECT_EQ(shape(), before);
    }
}

TEST(Typing, TheParagraphRemovedAfterABandPassesItsPageBreakOn) {
    TTyping t;
    t.Add(u"one");
    TParagraph* band = t.Add(u"");
    band->SetParType(kParTypeReportData);
    TParagraph* empty = t.Add(u"");
    TParagraph* last = t.Add(u"last");
    empty->SetPageBreak(true);
    t.Start(band, 0);
    // The first Delete takes the page break away, the second the paragraph.
    ASSERT_TRUE(t.Type("\x7F"));
    EXPECT_FALSE(empty->GetPageBreak());
    EXPECT_EQ(band->NextPar(), empty);
    empty->State().Include(kParSectionStart);
    empty->SectionID = 7u;
    ASSERT_TRUE(t.Type("\x7F"));
    EXPECT_EQ(band->NextPar(), last);
    EXPECT_TRUE(last->HasState(kParSectionStart));
    EXPECT_EQ(static_cast<uint32_t>(last->SectionID), 7u);
}

TEST(Typing, ALetterACarriageReturnAndALetter) {
    TTyping t;
    t.Add(u"first");
    TParagraph* p = t.Add(u"xy");
    t.Start(p, 1);
    ASSERT_TRUE(t.Type("a\rb"));
    EXPECT_EQ(t.Texts(), (std::vector<std::u16string>{u"first", u"xa", u"by"}));
    EXPECT_EQ(t.Cursor()->CaretPar, t.Par(2));
    EXPECT_EQ(t.Cursor()->CaretPos, 1);
}

TEST(Typing, PageBreakSplitsWithABreakBeforeTheNewParagraph) {
    TTyping t;
    t.Add(u"first");
    TParagraph* p = t.Add(u"second");
    t.Start(p, 3);
    ASSERT_TRUE(t.Type("\f"));
    EXPECT_EQ(t.Texts(), (std::vector<std::u16string>{u"first", u"sec", u"ond"}));
    EXPECT_TRUE(t.Par(2)->GetPageBreak());
    EXPECT_FALSE(p->GetPageBreak());
    // Backspace at the start of the new paragraph takes the break away and
    // joins the paragraphs.
    ASSERT_TRUE(t.Type("\b"));
    EXPECT_EQ(t.Texts(), (std::vector<std::u16string>{u"first", u"second"}));
    EXPECT_FALSE(t.Par(1)->GetPageBreak());
}

TEST(Typing, ProtectedTextRefusesWhatProtectionForbids) {
    struct Case {
        const char* what;
        const char* keys;
        int32_t caret;
        std::u16string want;
    };
    // "ab" plain, "PQR" protected, "cd" plain.
    const Case cases[] = {
        {"typing inside", "x", 3, u"abPQRcd"},
        {"typing before", "x", 2, u"abxPQRcd"},
        {"typing after", "x", 5, u"abPQRxcd"},
        {"Backspace over protected", "\b", 4, u"abPQRcd"},
        {"Delete of protected", "\x7F", 3, u"abPQRcd"},
        {"Backspace of plain", "\b", 2, u"aPQRcd"},
        {"Enter inside", "\r", 3, u"abPQRcd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TTyping t;
        t.Add(u"before");
        TParagraph* p = t.Add(u"ab");
        const uint32_t prot = t.ProtectedWord();
        p->InsertText(2, u"PQR", prot);
        p->InsertText(5, u"cd", t.Word);
        t.Engine->ProtectedProp.Include(TProtectPropItem::ppProtected);
        t.Start(p, c.caret);
        ASSERT_TRUE(t.Type(c.keys));
        EXPECT_EQ(t.Par(1)->GetPlainText(), c.want);
        EXPECT_EQ(t.Texts().size(), 2u);
    }
}

TEST(Typing, EditFieldsAreTheOnlyPlacesToTypeWhenAllElseIsProtected) {
    TTyping t;
    TParagraph* p = t.Add(u"Name: ");
    t.Add(u"after");
    // An editable merge field after "Name: " holding "Bob".
    TLXOTextObj* open =
        p->InsertNewObject(6, TLXOTextObjType::lxoobjMergeField, t.Word, false, true);
    ASSERT_NE(open, nullptr);
    open->Mode.Include(TLXOTextObjMode::lxomEditable);
    open->Name = "name";
    p->InsertText(7, u"Bob", t.Word);
    TLXOTextObj* close =
        p->InsertNewObject(10, TLXOTextObjType::lxoobjMergeField, t.Word, true, true);
    ASSERT_NE(close, nullptr);
    t.Engine->ProtectedProp.Include(TProtectPropItem::ppAllExceptForEditFields);
    t.Start(p, 8);
    ASSERT_TRUE(t.Type("x"));
    EXPECT_EQ(p->GetSubText(7, 4), u"Bxob");
    // Outside the field nothing goes in.
    t.Caret(p, 2);
    ASSERT_TRUE(t.Type("y"));
    EXPECT_EQ(p->GetSubText(0, 6), u"Name: ");
    t.Caret(t.Par(1), 2);
    ASSERT_TRUE(t.Type("z\r"));
    EXPECT_EQ(t.Par(1)->GetPlainText(), u"after");
    EXPECT_EQ(t.Texts().size(), 2u);
}

TEST(Typing, EachInputIsOneUndoStep) {
    TTyping t;
    t.Add(u"one");
    TParagraph* p = t.Add(u"two");
    t.Start(p, 3);
    ASSERT_TRUE(t.Type("abc"));
    ASSERT_TRUE(t.Type("\r"));
    ASSERT_TRUE(t.Type("d"));
    EXPECT_EQ(t.Texts(), (std::vector<std::u16string>{u"one", u"twoabc", u"d"}));
    t.Document()->Undo();
    EXPECT_EQ(t.Texts(), (std::vector<std::u16string>{u"one", u"twoabc", u""}));
    t.Document()->Undo();
    EXPECT_EQ(t.Texts(), (std::vector<std::u16string>{u"one", u"twoabc"}));
    t.Document()->Undo();
    EXPECT_EQ(t.Texts(), (std::vector<std::u16string>{u"one", u"two"}));
    // Letters typed one by one into one paragraph are steps of their own.
    t.Caret(p, 3);
    ASSERT_TRUE(t.Type("x"));
    ASSERT_TRUE(t.Type("y"));
    ASSERT_TRUE(t.Type("\b"));
    EXPECT_EQ(p->GetPlainText(), u"twox");
    t.Document()->Undo();
    EXPECT_EQ(p->GetPlainText(), u"twoxy");
    t.Document()->Undo();
    EXPECT_EQ(p->GetPlainText(), u"twox");
    t.Document()->Undo();
    EXPECT_EQ(p->GetPlainText(), u"two");
}

TEST(Typing, AnExceptionLeavesAFullReformatWithTheCaretAtTheBlockStart) {
    TTyping t;
    t.Add(u"one");
    TParagraph* p = t.Add(u"two");
    t.Start(p, 2);
    t.Engine->ProtectedProp.Include(TProtectPropItem::ppCheckAllText);
    t.Engine->OnCheckProtection = [](TLXORTFEngineBasis*, TParagraph*, int32_t, TLXOProtectedMode&,
                                     bool) { throw std::runtime_error("checker failed"); };
    EXPECT_THROW(t.Type("x"), std::runtime_error);
    EXPECT_EQ(t.Cursor()->CaretPar, t.Body()->GetFirstPar());
    EXPECT_EQ(t.Cursor()->CaretPos, 0);
    EXPECT_TRUE(t.Sent(TLXORTFEnginePaint::kNotifyFullReformat));
    EXPECT_EQ(t.Engine->LastInputReformat(), kFull);
}

TEST(Typing, WithoutAParagraphNothingIsInput) {
    TTyping t;
    t.Engine->SetCursorBlock(t.Body());
    TParagraph* first = t.Body()->GetFirstPar();
    t.Body()->FirstPar = nullptr;
    EXPECT_FALSE(t.Type("x"));
    t.Body()->FirstPar = first;
    EXPECT_EQ(first->Count(), 0);
}

TEST(Typing, PendingInputGoesFirst) {
    TTyping t;
    t.Add(u"one");
    TParagraph* p = t.Add(u"");
    t.Start(p, 0);
    t.Engine->PendingInput = "ab";
    ASSERT_TRUE(t.Type("c"));
    EXPECT_EQ(p->GetPlainText(), u"abc");
    EXPECT_TRUE(t.Engine->PendingInput.empty());
}

TEST(Typing, OverwriteModeReplacesCharacters) {
    TTyping t;
    t.Add(u"one");
    TParagraph* p = t.Add(u"abcd");
    t.Start(p, 1);
    t.Cursor()->InsertMode = false;
    ASSERT_TRUE(t.Type("XY"));
    EXPECT_EQ(p->GetPlainText(), u"aXYd");
    EXPECT_EQ(t.Cursor()->CaretPos, 3);
}

TEST(Typing, DeleteCharBeforeHasNoSpecialRules) {
    TTyping t;
    t.Add(u"one");
    TParagraph* p = t.Add(u"abPQ");
    const uint32_t prot = t.ProtectedWord();
    p->InsertText(4, u"RS", prot);
    t.Engine->ProtectedProp.Include(TProtectPropItem::ppProtected);
    t.Start(p, 0);
    EXPECT_FALSE(t.Engine->DeleteCharBefore());  // position 0
    t.Caret(p, 2);
    EXPECT_TRUE(t.Engine->DeleteCharBefore());
    EXPECT_EQ(p->GetPlainText(), u"aPQRS");
    EXPECT_EQ(t.Cursor()->CaretPos, 1);
    t.Caret(p, 5);
    EXPECT_FALSE(t.Engine->DeleteCharBefore());  // protected character
    EXPECT_EQ(p->GetPlainText(), u"aPQRS");
}

TEST(Typing, InsertTextPutsPlainTextAtTheCaret) {
    TTyping t;
    t.AddLines(2);
    TParagraph* p = t.Add(LongText());
    t.Start(p, 7);
    ASSERT_TRUE(t.Engine->InsertText(u"\x00E9t\x00E9", true));
    EXPECT_EQ(p->GetSubText(7, 4), u"\x00E9t\x00E9 ");
    EXPECT_EQ(t.Cursor()->CaretPos, 10);
    EXPECT_EQ(t.Engine->LastTypedPar(), p);
}

TEST(Typing, ControlCharactersClearTheLastTypedParagraph) {
    TTyping t;
    t.Add(u"one");
    TParagraph* p = t.Add(u"two");
    t.Start(p, 3);
    ASSERT_TRUE(t.Type("s"));
    EXPECT_EQ(t.Engine->LastTypedPar(), p);
    ASSERT_TRUE(t.Type("\b"));
    EXPECT_EQ(t.Engine->LastTypedPar(), nullptr);
    ASSERT_TRUE(t.Type("t"));
    EXPECT_EQ(t.Engine->LastTypedPar(), p);
    // A paragraph that left the document is forgotten.
    t.Caret(t.Par(0), 3);
    ASSERT_TRUE(t.Type("\x7F"));  // joins "two" into "one"
    ASSERT_TRUE(t.Type("u"));
    t.Engine->ClearLastTypedPar();
    EXPECT_EQ(t.Engine->LastTypedPar(), nullptr);
}

TEST(Typing, EveryTypedCharacterIsPaintedAtTheCaretAndOnlyThere) {
    TTyping t;
    t.AddLines(5);
    TParagraph* p = t.Add(u"The quick fox");
    t.AddLines(5);
    t.Start(p, 4);
    const std::string word = "brown ";
    for (size_t i = 0; i < word.size(); ++i) {
        SCOPED_TRACE(i);
        // Where the caret is before the character goes in.
        int32_t entry = -1, x = 0, top = 0;
        ASSERT_TRUE(t.Engine->PositionToWindow(t.Body(), p, t.Cursor()->CaretPos, entry, x, top,
                                               TLXORTFEnginePaint::kPosWindowRelative));
        t.Invalidated.clear();
        ASSERT_TRUE(t.Type(word.substr(i, 1)));
        ASSERT_EQ(t.Engine->LastInputReformat(), kInPlace);
        ASSERT_EQ(t.Invalidated.size(), 1u);
        const platform::TRect area = t.Invalidated[0];
        EXPECT_LE(area.Top, top);
        EXPECT_GT(area.Bottom, top);
        // Far less than the window: the line of the paragraph.
        EXPECT_LT(area.Bottom - area.Top, t.Engine->ClientHeight / 4);
        platform::TRecordingCanvas canvas(96, 96);
        t.PaintInvalidated(canvas);
        bool shown = false;
        for (const platform::TCanvasRecord& r : canvas.Records()) {
            // Nothing is drawn outside the edited area.
            ASSERT_TRUE(r.HasClip) << platform::FormatCanvasRecord(r);
            const platform::TRect clip = r.Clip.Bounds();
            EXPECT_TRUE(clip.Top >= area.Top && clip.Bottom <= area.Bottom &&
                        clip.Left >= area.Left && clip.Right <= area.Right)
                << platform::FormatCanvasRecord(r);
            if (r.Kind != platform::TCanvasRecordKind::rkText) continue;
            // The new character, in the caret's line, right of the caret.
            if (r.Text.Origin.Y < top) continue;
            for (size_t k = 0; k < r.Text.Text.size() && k < r.Text.Positions.size(); ++k)
                if (r.Text.Text[k] == static_cast<char16_t>(word[i]) &&
                    std::abs(r.Text.Origin.X + r.Text.Positions[k] - x) <= 1)
                    shown = true;
        }
        EXPECT_TRUE(shown) << "caret at " << x << "," << top << "\n" << canvas.Trace();
    }
    EXPECT_EQ(p->GetPlainText(), u"The brown quick fox");
}

// ---- Enter and page breaks in tables ----

namespace {

// The body's paragraph tree as text: a table "T(...)", a row "R(...)",
// cells joined by "|", a paragraph by its text and its children after "/".
std::string Shape(TParagraph* first) {
    std::string out;
    for (TParagraph* p = first; p; p = p->Next()) {
        if (p != first) out += p->HasState(kParCell) ? "|" : ",";
        if (p->ParType() == kParTypeTable) {
            out += "T(" + Shape(p->FirstChild()) + ")";
        } else if (p->ParType() == kParTypeRow) {
            out += "R(" + Shape(p->FirstChild()) + ")";
        } else {
            const std::u16string text = p->GetPlainText();
            out += std::string(text.begin(), text.end());
            if (p->FirstChild()) out += "/" + Shape(p->FirstChild());
        }
    }
    return out;
}

TParagraph* CellOf(TParagraph* table, int32_t row, int32_t col) {
    TParagraph* r = table->FirstRow();
    for (int32_t i = 0; i < row && r; ++i) r = r->Next();
    TParagraph* c = r ? r->FirstCell() : nullptr;
    for (int32_t i = 0; i < col && c; ++i) c = c->Next();
    return c;
}

}  // namespace

TEST(TypingInTables, EnterInARowDuplicatesItAndPutsTheCaretInTheNewRow) {
    struct Case {
        const char* what;
        const char* key;
        int32_t row;  // the caret's row
        bool breakOption;
        const char* shape;
        bool pageBreak;  // the new row starts a page
    };
    const Case cases[] = {
        {"Enter", "\r", 0, false, "one,T(R(0.0|0.1),R(|),R(1.0|1.1))", false},
        {"page break", "\f", 0, false, "one,T(R(0.0|0.1),R(|),R(1.0|1.1))", true},
        // Breaking a table needs a row after the caret's row.
        {"Enter in the last row with the break option", "\r", 1, true,
         "one,T(R(0.0|0.1),R(1.0|1.1),R(|))", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TTyping t;
        TParagraph* one = t.Add(u"one");
        TParagraph* table = t.AddTable(one, 2, 2);
        if (c.breakOption)
            t.Engine->EditOptions.Include(TLXOEditOption::lxoBreakTableOnReturnInRow);
        TParagraph* row = CellOf(table, c.row, 0)->Row();
        t.Start(row, 0);
        ASSERT_TRUE(t.Type(c.key));
        EXPECT_EQ(Shape(t.Body()->GetFirstPar()), c.shape);
        TParagraph* made = row->Next();
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(t.Cursor()->CaretPar, made->FirstCell());
        EXPECT_EQ(t.Cursor()->CaretPos, 0);
        EXPECT_EQ(made->GetPageBreak(), c.pageBreak);
        EXPECT_FALSE(row->GetPageBreak());
        EXPECT_EQ(t.Engine->LastInputReformat() != kInPlace, true);
        // One undo step takes the row away again.
        t.Document()->Undo();
        EXPECT_EQ(Shape(t.Body()->GetFirstPar()), "one,T(R(0.0|0.1),R(1.0|1.1))");
    }
}

TEST(TypingInTables, EnterInARowWithTheBreakOptionSplitsTheTable) {
    TTyping t;
    TParagraph* one = t.Add(u"one");
    TParagraph* table = t.AddTable(one, 3, 2);
    t.Engine->EditOptions.Include(TLXOEditOption::lxoBreakTableOnReturnInRow);
    TParagraph* row = CellOf(table, 0, 0)->Row();
    t.Start(row, 0);
    ASSERT_TRUE(t.Type("\r"));
    EXPECT_EQ(Shape(t.Body()->GetFirstPar()), "one,T(R(0.0|0.1)),T(R(1.0|1.1),R(2.0|2.1))");
    TParagraph* second = table->Next();
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(second->ParType(), kParTypeTable);
    EXPECT_EQ(t.Cursor()->CaretPar, CellOf(second, 0, 0));
    EXPECT_EQ(t.Cursor()->CaretPos, 0);
    // Both tables are laid out.
    EXPECT_TRUE(t.Sent(TLXORTFEnginePaint::kNotifyFullReformat));
    for (TParagraph* cell : {CellOf(table, 0, 1), CellOf(second, 1, 1)}) {
        EXPECT_FALSE(cell->Lines().empty());
    }
    t.Document()->Undo();
    EXPECT_EQ(Shape(t.Body()->GetFirstPar()), "one,T(R(0.0|0.1),R(1.0|1.1),R(2.0|2.1))");
}

TEST(TypingInTables, EnterInAnEmptyFirstCellLinksAParagraphBeforeTheTable) {
    // What stands before the table; "" for nothing (the table is the
    // body's first paragraph).
    enum class Before : uint8_t { Nothing, Table, Band, Text };
    struct Case {
        const char* what;
        Before before;
        int32_t row;  // of the caret's empty cell
        int32_t pos;
        bool noEditOutside;
        bool linked;  // a paragraph before the table, else the cell is split
    };
    const Case cases[] = {
        {"first in the body", Before::Nothing, 0, 0, false, true},
        {"after a table", Before::Table, 0, 0, false, true},
        {"after a report band", Before::Band, 0, 0, false, true},
        {"after text", Before::Text, 0, 0, false, false},
        {"no edits outside tables", Before::Nothing, 0, 0, true, false},
        {"a second-row cell", Before::Nothing, 1, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TTyping t;
        TParagraph* anchor = t.Add(u"anchor");
        TParagraph* prev = nullptr;
        if (c.before == Before::Table) {
            prev = t.AddTable(anchor, 1, 1);
        } else if (c.before == Before::Band) {
            prev = t.Add(u"");
            prev->SetParType(kParTypeReportData);
        }
        TParagraph* table = t.AddTable(prev ? prev : anchor, 2, 2);
        if (c.before != Before::Text) anchor->DeletePar();
        if (c.noEditOutside) t.Engine->EditOptions.Include(TLXOEditOption::lxoNoEditOutsideTable);
        TParagraph* cell = CellOf(table, c.row, 0);
        cell->SetText(u"", t.Word);
        t.Start(cell, c.pos);
        const int32_t before = [&] {
            int32_t n = 0;
            for (TParagraph* p = t.Body()->GetFirstPar(); p; p = p->Next()) ++n;
            return n;
        }();
        ASSERT_TRUE(t.Type("\r"));
        int32_t after = 0;
        for (TParagraph* p = t.Body()->GetFirstPar(); p; p = p->Next()) ++after;
        if (c.linked) {
            EXPECT_EQ(after, before + 1);
            TParagraph* made = table->Prev();
            ASSERT_NE(made, nullptr);
            EXPECT_EQ(made->ParType(), kParTypeDiv);
            EXPECT_FALSE(made->HasState(kParCell));
            EXPECT_EQ(made->Prev(), prev);
            EXPECT_EQ(t.Cursor()->CaretPar, made);
            EXPECT_EQ(t.Cursor()->CaretPos, 0);
            // Typing goes into the new paragraph, not into the table.
            ASSERT_TRUE(t.Type("x"));
            EXPECT_EQ(made->GetPlainText(), u"x");
            EXPECT_EQ(cell->Count(), 0);
            t.Document()->Undo();
            t.Document()->Undo();
            EXPECT_EQ(table->Prev(), prev);
        } else {
            // The cell itself gets a new paragraph; the body keeps its own.
            EXPECT_EQ(after, before);
            EXPECT_NE(t.Cursor()->CaretPar, cell);
            ASSERT_NE(t.Cursor()->CaretPar, nullptr);
            EXPECT_EQ(t.Cursor()->CaretPar->Cell(), cell);
        }
    }
}

TEST(TypingInTables, EnterAtTheEndOfTheLastCellLinksAParagraphAfterTheTable) {
    struct Case {
        const char* what;
        bool followed;  // a paragraph after the table
        bool noEditOutside;
        bool lastCell;
        bool linked;
    };
    const Case cases[] = {
        {"nothing follows", false, false, true, true},
        {"text follows", true, false, true, false},
        {"no edits outside tables", false, true, true, false},
        {"not the last cell", false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TTyping t;
        TParagraph* one = t.Add(u"one");
        TParagraph* table = t.AddTable(one, 2, 2);
        if (c.followed) table->LinkNext(new TParagraph(t.Body()));
        if (c.noEditOutside) t.Engine->EditOptions.Include(TLXOEditOption::lxoNoEditOutsideTable);
        TParagraph* cell = c.lastCell ? CellOf(table, 1, 1) : CellOf(table, 1, 0);
        t.Start(cell, cell->Count());
        ASSERT_TRUE(t.Type("\r"));
        TParagraph* caret = t.Cursor()->CaretPar;
        ASSERT_NE(caret, nullptr);
        if (c.linked) {
            EXPECT_EQ(caret, table->Next());
            EXPECT_EQ(caret->Parent(), nullptr);
            EXPECT_FALSE(caret->HasState(kParCell));
            EXPECT_EQ(Shape(t.Body()->GetFirstPar()), "one,T(R(0.0|0.1),R(1.0|1.1)),");
            EXPECT_EQ(t.Cursor()->CaretPos, 0);
            t.Document()->Undo();
            EXPECT_EQ(Shape(t.Body()->GetFirstPar()), "one,T(R(0.0|0.1),R(1.0|1.1))");
        } else {
            EXPECT_EQ(caret->Cell(), cell);
            EXPECT_NE(caret, cell);
            EXPECT_EQ(t.Cursor()->CaretPos, 0);
        }
    }
}

TEST(TypingInTables, APageBreakInACellBreaksBeforeItsRow) {
    for (bool header : {false, true}) {
        SCOPED_TRACE(header ? "header row" : "body row");
        TTyping t;
        TParagraph* one = t.Add(u"one");
        TParagraph* table = t.AddTable(one, 2, 2);
        TParagraph* row = header ? table->FirstRow() : table->FirstRow()->Next();
        if (header) row->State().Include(kParHeaderRow);
        TParagraph* cell = row->FirstCell()->Next();
        t.Start(cell, 1);
        ASSERT_TRUE(t.Type("\f"));
        // No paragraph is made and the caret stays.
        EXPECT_EQ(Shape(t.Body()->GetFirstPar()), "one,T(R(0.0|0.1),R(1.0|1.1))");
        EXPECT_EQ(t.Cursor()->CaretPar, cell);
        EXPECT_EQ(t.Cursor()->CaretPos, 1);
        EXPECT_EQ(table->HasState(kParPageBreak), header);
        EXPECT_EQ(row->HasState(kParPageBreak), !header);
        EXPECT_TRUE(row->FirstCell()->HasState(kParPageBreak));
        EXPECT_FALSE(cell->HasState(kParPageBreak));
        EXPECT_EQ(t.Engine->LastInputReformat(), kFull);
        // One undo step takes the breaks away.
        t.Document()->Undo();
        for (TParagraph* p = table; p; p = p->NextPar()) {
            EXPECT_FALSE(p->HasState(kParPageBreak));
        }
    }
}

namespace {

// The line entries of every paragraph of the body: page, first character
// and length of each line, one paragraph a line of text.
std::vector<std::string> LineRecords(TTestEditor& e) {
    std::vector<std::string> out;
    for (TParagraph* p = e.Body()->GetFirstPar(); p; p = p->NextPar()) {
        std::string s;
        for (const TLXOParLine& l : p->Lines())
            s += std::to_string(l.PageIndex) + ":" + std::to_string(l.StartPos) + "+" +
                 std::to_string(l.CharCount) + " ";
        out.push_back(s);
    }
    return out;
}

// A document of Count paragraphs of one to sixty words, the same for a
// seed.
std::vector<std::u16string> Paragraphs(int32_t count, uint32_t seed) {
    std::vector<std::u16string> out;
    uint32_t r = seed;
    auto next = [&r](uint32_t n) {
        r = r * 1103515245u + 12345u;
        return (r >> 16) % n;
    };
    for (int32_t i = 0; i < count; ++i) {
        std::u16string text;
        const uint32_t words = 1 + (next(4) == 0 ? next(60) : next(6));
        for (uint32_t w = 0; w < words; ++w) {
            if (w) text += u' ';
            const uint32_t letters = 1 + next(9);
            for (uint32_t k = 0; k < letters; ++k) text += static_cast<char16_t>(u'a' + next(26));
        }
        out.push_back(text);
    }
    return out;
}

}  // namespace

TEST(Typing, AfterEveryKeyThePartialLayoutEqualsAFullOne) {
    const std::vector<std::u16string> texts = Paragraphs(1900, 7);
    TTyping t;
    for (const std::u16string& s : texts) t.Add(s);
    t.Layout();
    const int32_t pages = t.Body()->GetPageCount();
    ASSERT_GT(pages, 12);
    // The first paragraph of several lines in the middle of the document.
    TParagraph* target = nullptr;
    for (TParagraph* p = t.Body()->GetFirstPar(); p; p = p->NextPar())
        if (p->LineCount() > 2 && p->Lines().front().PageIndex >= pages / 2) {
            target = p;
            break;
        }
    ASSERT_NE(target, nullptr);
    t.Start(target, target->Count() / 2);
    const std::string keys = "the quick brown fox jumps over the lazy dog ";
    for (int32_t k = 0; k < 60; ++k) {
        SCOPED_TRACE(k);
        ASSERT_TRUE(t.Type(std::string(1, keys[static_cast<size_t>(k) % keys.size()])));
        TTyping full;
        for (TParagraph* p = t.Body()->GetFirstPar(); p; p = p->NextPar())
            full.Add(p->GetPlainText());
        full.Layout();
        const std::vector<std::string> partial = LineRecords(t);
        const std::vector<std::string> whole = LineRecords(full);
        ASSERT_EQ(partial.size(), whole.size());
        int32_t differ = 0;
        for (size_t i = 0; i < partial.size(); ++i)
            if (partial[i] != whole[i]) {
                if (++differ <= 3)
                    ADD_FAILURE() << "paragraph " << i << ": " << partial[i] << " | " << whole[i];
            }
        ASSERT_EQ(differ, 0);
    }
}

// Backspace at the start of a paragraph joins it to a heading of larger
// letters kept with the next paragraph, near the bottom of a page: the
// complete layout the engine makes for it equals a second one and one of
// the saved document loaded afresh. The heading's lines of before the join
// are not its height: its keep-with-next chain waits for the lines of its
// new text.
TEST(Typing, AJoinIntoAKeptHeadingLaysOutAsASecondPassAndAFreshLoadDo) {
    StartupRichTextFormats();
    for (int32_t before = 40; before <= 56; ++before) {
        SCOPED_TRACE(before);
        TTyping t;
        TLXOCharAttrEntry large;
        large.SetSlot(AttrCode::CharFontSize, 2700);
        const uint32_t heading =
            static_cast<uint32_t>(t.Document()->DocumentProps()->AttrCache().AddEntry(large));
        t.AddLines(before);
        TParagraph* h = t.Add(u"");
        h->SetText(u"A heading of large letters", heading);
        h->SetParEndWord(heading);
        h->SetAttr(AttrCode::ParKeepN, 1);
        std::u16string text;
        for (int32_t i = 0; i < 4; ++i) text += LongText() + u" ";
        TParagraph* joined = t.Add(text);
        t.Add(u"The paragraph after");
        t.AddLines(30);
        t.Start(joined, 0);
        ASSERT_TRUE(t.Type("\b"));
        ASSERT_EQ(h->Count(), 26 + static_cast<int32_t>(text.size()));
        // The engine laid the whole block out for the join.
        ASSERT_EQ(t.Engine->LastInputReformat(), kFull);
        const std::vector<std::string> once = LineRecords(t);
        t.Engine->ReformatAll(false, false);
        EXPECT_EQ(LineRecords(t), once);
        TTestEditor fresh;
        ASSERT_TRUE(LoadPage(fresh, SavePage(t)));
        fresh.Layout();
        EXPECT_EQ(LineRecords(fresh), once);
    }
}

// Backspace and Delete within the text of a paragraph and of a cell: after
// every key the lines are those of a full layout, where a word of the next
// line fits on the shortened one: broken again in place, or, in a cell
// whose text sizes its column, laid out again.
TEST(Typing, AfterEveryDeletionTheLinesAreThoseOfAFullLayout) {
    StartupRichTextFormats();
    struct Case {
        const char* what;
        bool cell;
        const char* key;
        int32_t caret;
    };
    const Case cases[] = {
        {"Backspace in a paragraph", false, "\b", 12},
        {"Delete in a paragraph", false, "\x7F", 2},
        {"Backspace in a cell", true, "\b", 12},
        {"Delete in a cell", true, "\x7F", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TTyping t;
        t.AddLines(3);
        TParagraph* target = nullptr;
        if (c.cell) {
            TParagraph* table = t.AddTable(t.Add(u"Before the table"), 2, 3);
            target = table->FirstRow()->FirstChild();
            target->SetText(LongText(), t.Word);
        } else {
            target = t.Add(LongText());
        }
        t.AddLines(3);
        t.Start(target, c.caret);
        for (int32_t k = 0; k < 10; ++k) {
            SCOPED_TRACE(k);
            ASSERT_TRUE(t.Type(c.key));
            TTestEditor full;
            ASSERT_TRUE(LoadPage(full, SavePage(t)));
            full.Layout();
            const std::vector<std::string> lines = LineRecords(t);
            EXPECT_EQ(lines, LineRecords(full));
            if (lines != LineRecords(full)) break;
        }
    }
}

}  // namespace typing_test
