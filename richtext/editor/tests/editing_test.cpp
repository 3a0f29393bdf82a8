// The editor's editing interface: the body made on demand, the caret and
// selection by offset and by paragraph, the characters around the caret,
// typed input followed by the caret on screen, the modified state, the
// update lock and whole-text reformatting, and the exception texts.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/caret.h"
#include "richtext/editor/rtfedit.h"
#include "richtext/editor/tests/editor_fixture.h"
#include "richtext/model/attrinterfaces.h"
#include "richtext/model/cursor.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/textblock.h"

namespace richtext {
namespace editing_test {
namespace {

using testing::TEditorForm;
using testing::TRecordingEditor;

TEST(EditingAccess, SetCPPositionOnANewEditorMakesTheBodyAndQueuesOneThreeAndSeven) {
    TEditorForm f;
    // A second editor of the form: its window exists, it has no focus and
    // no document yet.
    auto* e = new TRecordingEditor(f.Form.get());
    e->SetParent(f.Form.get());
    e->SetBounds(0, 0, 200, 100);
    TEditorForm::Settle();
    ASSERT_FALSE(e->Focused());
    ASSERT_EQ(e->GetEngine()->GetDisplayedBlock(), nullptr);
    e->SetCPPosition(0);
    ASSERT_NE(e->GetEngine()->GetDisplayedBlock(), nullptr);
    EXPECT_EQ(e->GetEngine()->GetDisplayedBlock(), e->GetBodyBlock());
    EXPECT_EQ(e->GetCursor()->Block, e->GetBodyBlock());
    EXPECT_EQ(e->CurrentParagraph(), e->GetBodyBlock()->GetFirstPar());
    EXPECT_EQ(e->ActiveParagraph(), e->GetBodyBlock()->GetFirstPar());
    EXPECT_EQ(e->GetFirstDisplayedPar(), e->GetBodyBlock()->GetFirstPar());
    for (int32_t code : {UpdateCode::Reformat, UpdateCode::Repaint, UpdateCode::UndoState}) {
        SCOPED_TRACE(code);
        EXPECT_TRUE(e->IsUpdatePending(code));
    }
    EXPECT_EQ(e->GetCPPosition(), 0);
}

TEST(EditingAccess, TheExceptionTextsAndAnswersWithoutAText) {
    std::unique_ptr<TLXOCustomRtfEdit> e = TLXOCustomRtfEdit::CreateOffscreen();
    // No document yet: answers without making one.
    EXPECT_EQ(e->GetCPTextPos(), 0);
    EXPECT_EQ(e->GetCPPosInPar(), 0);
    EXPECT_EQ(e->GetCPChar(), 0);
    EXPECT_EQ(e->GetCharBeforeCP(), 0);
    EXPECT_FALSE(e->HasSelection());
    EXPECT_EQ(e->GetSelLength(), 0);
    EXPECT_FALSE(e->HideSelection());
    EXPECT_FALSE(e->GetEngine()->HasRTFData());
    try {
        e->CheckActiveText();
        ADD_FAILURE() << "no exception";
    } catch (const platform::Exception& x) {
        EXPECT_STREQ(x.what(), "Undefined ActiveText - please use CheckHasBody()");
    }
    // A caret paragraph lost is found again through CheckHasBody.
    e->CheckHasBody();
    e->GetCursor()->CaretPar = nullptr;
    EXPECT_EQ(e->ActiveParagraph(), e->GetBodyBlock()->GetFirstPar());
    EXPECT_NE(e->GetEnviroment(), nullptr);
}

// A form whose editor shows "Hello" and "World".
struct TTwoParagraphs {
    TTwoParagraphs() {
        const uint32_t word = f.Look();
        first = f.Add(u"Hello", word);
        second = f.Add(u"World", word);
        f.Show();
    }
    TEditorForm f;
    TParagraph* first = nullptr;
    TParagraph* second = nullptr;
};

TEST(EditingCaret, CharactersAroundTheCaretByParagraphAndOffset) {
    TTwoParagraphs t;
    TLXOCustomRtfEdit& e = *t.f.Editor;
    struct TCase {
        int which;
        int32_t pos;
        char at;
        char before;
    };
    const std::vector<TCase> cases = {
        {0, 0, 'H', '\r'}, {0, 2, 'l', 'e'}, {0, 5, '\r', 'o'},
        {1, 0, 'W', '\r'}, {1, 4, 'd', 'l'}, {1, 5, '\r', 'd'},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.which) + ":" + std::to_string(c.pos));
        e.SetActivePar(c.which == 0 ? t.first : t.second);
        e.SetCPPosInPar(c.pos);
        EXPECT_EQ(e.GetCPPosInPar(), c.pos);
        EXPECT_EQ(e.GetCPChar(), c.at);
        EXPECT_EQ(e.GetCharBeforeCP(), c.before);
        // The same place again by its offset.
        const int32_t offset = e.GetCPPosition();
        e.SetCPPosition(0);
        e.SetCPPosition(offset);
        EXPECT_EQ(e.ActiveParagraph(), c.which == 0 ? t.first : t.second);
        EXPECT_EQ(e.GetCPPosInPar(), c.pos);
    }
    // The second paragraph starts after the first and its end.
    e.SetActivePar(t.second);
    e.SetCPPosInPar(0);
    EXPECT_EQ(e.GetCPPosition(), 6);
}

TEST(EditingSelection, SelectAllCoversTheTextAndSelPosLenSelectsByOffset) {
    TTwoParagraphs t;
    TLXOCustomRtfEdit& e = *t.f.Editor;
    e.SetCPPosition(2147483647);
    const int32_t whole = e.GetCPPosition();
    EXPECT_EQ(whole, 11);
    e.SelectAll();
    EXPECT_TRUE(e.HasSelection());
    EXPECT_EQ(e.GetSelStart(), 0);
    EXPECT_EQ(e.GetSelLength(), whole);

    struct TCase {
        int32_t start;
        int32_t length;
        bool selected;
        int32_t selStart;
    };
    const std::vector<TCase> cases = {{1, 3, true, 1}, {4, 4, true, 4}, {7, 0, false, 7}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.start);
        e.SetSelPosLen(c.start, c.length, true);
        TEditorForm::Settle();
        EXPECT_EQ(e.HasSelection(), c.selected);
        EXPECT_EQ(e.GetSelStart(), c.selStart);
        EXPECT_EQ(e.GetSelLength(), c.length);
    }
    e.SetSelPosLen(1, 3, false);
    EXPECT_TRUE(e.HideSelection());
    EXPECT_FALSE(e.HasSelection());
    EXPECT_FALSE(e.HideSelection());
}

TEST(EditingInput, TypedTextEditsTheParagraphAndTheCaretFollowsOnScreen) {
    TTwoParagraphs t;
    TLXOCustomRtfEdit& e = *t.f.Editor;
    struct TCase {
        int32_t at;
        std::string typed;
        std::u16string first;
        std::u16string second;
        int32_t caret;
    };
    const std::vector<TCase> cases = {
        {5, ", you", u"Hello, you", u"World", 10},
        {10, "\b\b\b\b\b", u"Hello", u"World", 5},
        {2, "\r", u"He", u"llo", 3},
        {3, "\b", u"Hello", u"World", 2},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.typed);
        e.SetCPPosition(c.at);
        e.InputString(c.typed);
        TEditorForm::Settle();
        TLXORTFDataBlock* body = e.GetBodyBlock();
        EXPECT_EQ(body->GetFirstPar()->GetPlainText(), c.first);
        EXPECT_EQ(body->GetFirstPar()->NextPar()->GetPlainText(), c.second);
        EXPECT_EQ(e.GetCPPosition(), c.caret);
        int32_t x = 0, y = 0, w = 0, h = 0;
        ASSERT_TRUE(t.f.Engine().GetCaretRect(x, y, w, h, nullptr, 0));
        EXPECT_EQ(platform::CaretRect(e).Left, x);
        EXPECT_EQ(platform::CaretRect(e).Top, y);
    }
    std::unique_ptr<platform::TBitmap> grab = t.f.Grab();
    testing::SavePng(*grab, "/tmp/edit108-typed.png");
}

// The texts of the body's paragraphs.
std::vector<std::u16string> Texts(TLXOCustomRtfEdit& e) {
    std::vector<std::u16string> texts;
    for (TParagraph* p = e.GetBodyBlock()->GetFirstPar(); p; p = p->NextPar())
        texts.push_back(p->GetPlainText());
    return texts;
}

TEST(EditingInput, WideTextGoesInByRunsWithItsKeysTyped) {
    struct TCase {
        std::u16string text;
        std::vector<std::u16string> paragraphs;
    };
    const std::vector<TCase> cases = {
        {u"ab\r\nc", {u"Hello", u"Worldab", u"c"}},          {u"x\ty", {u"Hello", u"Worldx\ty"}},
        {u"\u00e9\u4e2d", {u"Hello", u"World\u00e9\u4e2d"}}, {u"\b\bR", {u"Hello", u"WorR"}},
        {u"\r\r", {u"Hello", u"World", u"", u""}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        TTwoParagraphs t;
        TLXOCustomRtfEdit& e = *t.f.Editor;
        e.SetCPPosition(11);
        e.InputWideString(c.text);
        TEditorForm::Settle();
        EXPECT_EQ(Texts(e), c.paragraphs);
    }
}

TEST(EditingInput, TheWordBeforeTheCaretAndItsReplacement) {
    TEditorForm f;
    TParagraph* par = f.Add(u"Hello big world", f.Look());
    f.Show();
    TLXOCustomRtfEdit& e = *f.Editor;
    struct TCase {
        int32_t caret;
        bool completing;
        std::string word;
    };
    const std::vector<TCase> cases = {
        {15, false, "world"}, {9, false, "big"}, {3, false, "Hello"},
        {10, false, "world"}, {10, true, "big"}, {0, false, "Hello"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.caret);
        e.SetCPPosition(c.caret);
        e.CompletingWord = c.completing;
        EXPECT_EQ(e.GetWordBeforeCP(), c.word);
    }
    e.CompletingWord = false;
    e.SetCPPosition(9);
    TEditorForm::Settle();
    e.ReplaceWordBeforeCP("large");
    EXPECT_EQ(par->GetPlainText(), u"Hello large world");
    EXPECT_EQ(e.GetCPPosition(), 11);
    EXPECT_TRUE(e.WordReplaced);
    EXPECT_TRUE(e.IsUpdatePending(UpdateCode::Reformat));
    TEditorForm::Settle();
    EXPECT_EQ(e.GetWordBeforeCP(), "large");
}

TEST(EditingSelection, SetSelTextReplacesAndSelectsWhatItInserted) {
    struct TCase {
        int32_t start;
        int32_t length;
        std::string text;
        std::vector<std::u16string> paragraphs;
        int32_t selStart;
        int32_t selLength;
    };
    const std::vector<TCase> cases = {
        {1, 3, "ipp", {u"Hippo", u"World"}, 1, 3},
        {11, 0, "!", {u"Hello", u"World!"}, 11, 1},
        {3, 5, "p, Wo", {u"Help, World"}, 3, 5},
        {0, 0, "A\rB ", {u"A", u"B Hello", u"World"}, 0, 4},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.text);
        TTwoParagraphs t;
        TLXOCustomRtfEdit& e = *t.f.Editor;
        e.SetSelPosLen(c.start, c.length, false);
        e.SetSelText(c.text);
        TEditorForm::Settle();
        EXPECT_EQ(Texts(e), c.paragraphs);
        EXPECT_EQ(e.GetSelStart(), c.selStart);
        EXPECT_EQ(e.GetSelLength(), c.selLength);
    }
    // A deletion that protection refused (the cursor's abort flag set):
    // nothing is inserted.
    TEditorForm f;
    f.Add(u"Hello", f.Look());
    f.Show();
    struct TRefusingEditor : TLXOCustomRtfEdit {
        using TLXOCustomRtfEdit::TLXOCustomRtfEdit;
        bool ClearSelection(bool) override {
            GetCursor()->ProtectionHit = true;
            return false;
        }
    };
    auto* refusing = new TRefusingEditor(f.Form.get());
    refusing->SetParent(f.Form.get());
    refusing->SetBounds(0, 0, 300, 200);
    refusing->SetCPPosition(0);
    refusing->InputString("Hello");
    refusing->SetSelPosLen(1, 3, false);
    refusing->SetSelText("ipp");
    EXPECT_EQ(Texts(*refusing), (std::vector<std::u16string>{u"Hello"}));
    // Without a selection nothing is deleted and the text goes in.
    refusing->HideSelection();
    refusing->SetCPPosition(5);
    refusing->SetSelText("!");
    EXPECT_EQ(Texts(*refusing), (std::vector<std::u16string>{u"Hello!"}));
}

TEST(EditingSelection, SelectedCellsAreDeletedOnlyAsAWholeTableOrByACut) {
    struct TCase {
        int32_t endRow;
        int32_t endCol;
        bool cut;
        bool deleted;
    };
    const std::vector<TCase> cases = {
        {0, 1, false, false},
        {0, 1, true, true},
        {1, 1, false, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.endRow) + "," + std::to_string(c.endCol) +
                     (c.cut ? " cut" : ""));
        TEditorForm f;
        const uint32_t word = f.Look();
        TParagraph* first = f.Add(u"Before", word);
        TParagraph* table = TParagraph::CreateTable(first);
        for (int32_t r = 0; r < 2; ++r) {
            TLXOTableRowStyle* builder = table->BeginRow(nullptr, true);
            for (int32_t col = 0; col < 2; ++col) builder->AddCell()->SetText(u"cell", word);
            TParagraph::EndRow(builder);
        }
        f.Show();
        TLXOCustomRtfEdit& e = *f.Editor;
        TLXORTFDataCursor* cursor = e.GetCursor();
        bool add = false;
        TParagraph* row = table->FirstChild();
        for (int32_t r = 0; r <= c.endRow; ++r, row = row->Next()) {
            TParagraph* cell = row->FirstChild();
            for (int32_t col = 0; col <= c.endCol; ++col, cell = cell->Next()) {
                cursor->MoveTo(cell, 0, false, false);
                ASSERT_TRUE(cursor->SelectCell(add));
                add = true;
            }
        }
        e.CutRunning = c.cut;
        EXPECT_EQ(e.ClearSelection(false), c.deleted);
        int32_t cells = 0;
        for (const std::u16string& text : Texts(e)) cells += text == u"cell" ? 1 : 0;
        EXPECT_EQ(cells < 4, c.deleted);
        EXPECT_TRUE(e.IsUpdatePending(UpdateCode::Reformat));
        e.CutRunning = false;
        TEditorForm::Settle();
    }
}

TEST(EditingAttributes, PushedWritingAttributesComeBackInOrder) {
    TTwoParagraphs t;
    TLXOCustomRtfEdit& e = *t.f.Editor;
    const uint32_t arial = t.f.Look("Arial");
    const uint32_t tahoma = t.f.Look("Tahoma");
    ASSERT_NE(arial, tahoma);
    e.SetCPPosition(2);
    EXPECT_EQ(e.GetWritingAttr(), e.GetCursor()->WritingAttrs());
    EXPECT_EQ(e.GetSelectedTextAttr(), e.GetCursor()->SelectedTextAttrs());
    EXPECT_EQ(e.GetDefaultAttr(), t.f.Document()->DefaultAttributes());
    // Nothing saved: Pop changes nothing.
    e.GetWritingAttr()->SetCharAttrIndex(tahoma);
    e.PopWritingAttr();
    EXPECT_EQ(e.GetWritingAttr()->GetCharAttrIndex(), tahoma);
    e.GetWritingAttr()->SetCharAttrIndex(arial);
    e.PushWritingAttr();
    e.GetWritingAttr()->SetCharAttrIndex(tahoma);
    e.PushWritingAttr();
    e.GetWritingAttr()->SetCharAttrIndex(arial);
    e.PopWritingAttr();
    EXPECT_EQ(e.GetWritingAttr()->GetCharAttrIndex(), tahoma);
    e.PopWritingAttr();
    EXPECT_EQ(e.GetWritingAttr()->GetCharAttrIndex(), arial);
    // Typed text takes the attributes put back.
    e.GetWritingAttr()->SetCharAttrIndex(tahoma);
    e.PushWritingAttr();
    e.GetWritingAttr()->SetCharAttrIndex(arial);
    e.PopWritingAttr();
    e.InputString("x");
    EXPECT_EQ(t.first->GetPlainText(), u"Hexllo");
    EXPECT_EQ(t.first->WordAt(2), tahoma);
}

TEST(EditingState, ChangingDoChangeAndTheUpdateLock) {
    TTwoParagraphs t;
    TRecordingEditor& e = *t.f.Editor;
    int32_t changes = 0;
    e.OnChange = [&](platform::TObject*) { ++changes; };
    e.SetReadonly(true);
    EXPECT_FALSE(e.Changing());
    EXPECT_FALSE(e.GetModified());
    // The engine's read-only override does not let Changing pass.
    e.ReadOnlyOverride = true;
    EXPECT_FALSE(e.Changing());
    e.ReadOnlyOverride = false;
    e.SetReadonly(false);
    EXPECT_TRUE(e.Changing());
    EXPECT_TRUE(e.GetModified());
    EXPECT_EQ(changes, 0);
    e.SetModified(false);
    e.DoChange();
    EXPECT_TRUE(e.GetModified());
    EXPECT_EQ(changes, 1);

    // Inside BeginUpdate ReformatAll does nothing and queued work is not
    // done; EndUpdate at zero queues 1, 4 and 6.
    TEditorForm::Settle();
    e.BeginUpdate();
    e.BeginUpdate();
    t.first->SetText(u"A much longer first line than before", t.f.Look());
    t.f.Document()->SetReformatNeeded(true);
    e.ReformatAll(true, true);
    EXPECT_TRUE(t.f.Document()->ReformatNeeded());
    EXPECT_TRUE(t.f.Engine().ProtectionDisabled());
    e.EndUpdate();
    EXPECT_EQ(e.UpdateLock, 1);
    EXPECT_TRUE(t.f.Engine().ProtectionDisabled());
    e.Forget();
    e.EndUpdate();
    EXPECT_EQ(e.UpdateLock, 0);
    EXPECT_FALSE(t.f.Engine().ProtectionDisabled());
    for (int32_t code : {UpdateCode::Reformat, UpdateCode::AttrChanged, UpdateCode::Caret}) {
        SCOPED_TRACE(code);
        EXPECT_TRUE(e.IsUpdatePending(code));
    }
    TEditorForm::Settle();
    EXPECT_FALSE(t.f.Document()->ReformatNeeded());

    // Outside the lock ReformatAll lays the text out at once and queues
    // the scroll bars.
    t.f.Document()->SetReformatNeeded(true);
    e.ReformatAll(false, false);
    EXPECT_FALSE(t.f.Document()->ReformatNeeded());
    EXPECT_TRUE(e.IsUpdatePending(UpdateCode::ScrollBars));
}

}  // namespace
}  // namespace editing_test
}  // namespace richtext
