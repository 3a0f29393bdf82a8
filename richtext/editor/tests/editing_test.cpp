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
        {15, false, "world"},
        {9, false, "big"},
        {3, false, "Hello"},
        {10, false, "world"},
        {10, true, "big"},
        {0, false, "Hello"},
        // Completing before the separator is inserted: the word at the caret.
        {9, true, "big"},
        {15, true, "world"},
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

// A form whose editor shows "Before", a table of two rows of two cells
// ("a1", "b1" / "a2", "b2"), and a second table of one row of two cells
// ("x", "y").
struct TTwoTables {
    TTwoTables() {
        const uint32_t word = f.Look();
        TParagraph* first = f.Add(u"Before", word);
        table = TParagraph::CreateTable(first);
        const char16_t* texts[2][2] = {{u"a1", u"b1"}, {u"a2", u"b2"}};
        for (auto& row : texts) {
            TLXOTableRowStyle* builder = table->BeginRow(nullptr, true);
            for (const char16_t* text : row) builder->AddCell()->SetText(text, word);
            TParagraph::EndRow(builder);
        }
        TParagraph* between = f.Add(u"Between", word);
        other = TParagraph::CreateTable(between);
        TLXOTableRowStyle* builder = other->BeginRow(nullptr, true);
        builder->AddCell()->SetText(u"x", word);
        builder->AddCell()->SetText(u"y", word);
        TParagraph::EndRow(builder);
        f.Show();
        before = first;
    }
    TParagraph* Cell(int32_t row, int32_t col) {
        TParagraph* r = table->FirstChild();
        for (int32_t i = 0; i < row; ++i) r = r->Next();
        TParagraph* c = r->FirstChild();
        for (int32_t i = 0; i < col; ++i) c = c->Next();
        return c;
    }
    // The paragraphs of the body that carry a selection mark.
    int32_t Marked() {
        int32_t n = 0;
        for (TParagraph* p = f.Editor->GetBodyBlock()->GetFirstPar(); p; p = p->NextPar())
            n += p->State().Has(kParSelected) || p->State().Has(kParCellSelected) ? 1 : 0;
        return n;
    }
    TEditorForm f;
    TParagraph* before = nullptr;
    TParagraph* table = nullptr;
    TParagraph* other = nullptr;
};

TEST(EditingSelection, SelectCellTogglesCellsAndRebuildsTheCellSelectionFromTheTable) {
    TTwoTables t;
    TLXOCustomRtfEdit& e = *t.f.Editor;
    TLXORTFDataCursor* cursor = e.GetCursor();
    // Outside a table nothing happens.
    cursor->MoveTo(t.before, 2, false, false);
    e.SelectCell(nullptr, false);
    EXPECT_FALSE(e.HasSelection());
    EXPECT_EQ(cursor->CellSelCount, 0);

    struct TStep {
        int32_t row;  // -1: the other table's first cell
        int32_t col;
        bool add;
        int32_t count;
        int32_t anchorRow;  // the anchor cell (-1: the other table's)
        int32_t anchorCol;
        int32_t endRow;  // the last selected cell
        int32_t endCol;
    };
    const TStep steps[] = {
        {1, 1, false, 1, 1, 1, 1, 1},    // the cell alone
        {0, 0, true, 2, 1, 1, 1, 1},     // added before it: the anchor stays
        {0, 1, true, 3, 1, 1, 1, 1},     // a third cell
        {1, 1, true, 2, 0, 0, 0, 1},     // the anchor unselected: the first takes over
        {0, 1, true, 1, 0, 0, 0, 0},     // toggled off again
        {1, 0, false, 1, 1, 0, 1, 0},    // without Add: this cell alone
        {-1, 0, true, 1, -1, 0, -1, 0},  // another table: its cell alone
    };
    for (const TStep& s : steps) {
        SCOPED_TRACE(std::to_string(s.row) + "," + std::to_string(s.col) + (s.add ? " add" : ""));
        TParagraph* cell = s.row < 0 ? t.other->FirstChild()->FirstChild() : t.Cell(s.row, s.col);
        e.SelectCell(cell, s.add);
        TParagraph* anchor = s.anchorRow < 0 ? t.other->FirstChild()->FirstChild()
                                             : t.Cell(s.anchorRow, s.anchorCol);
        TParagraph* last = s.endRow < 0 ? anchor : t.Cell(s.endRow, s.endCol);
        EXPECT_EQ(cursor->CellSelCount, s.count);
        EXPECT_EQ(cursor->AnchorPar, anchor);
        EXPECT_EQ(cursor->EndPar, last->LastDescendant());
        EXPECT_EQ(cursor->EndPos, last->LastDescendant()->Count());
        EXPECT_TRUE(e.HasSelection());
        // Exactly the selected cells carry both marks, the rest none.
        int32_t selected = 0;
        for (TParagraph* tab : {t.table, t.other})
            for (TParagraph* row = tab->FirstChild(); row; row = row->Next())
                for (TParagraph* c = row->FirstChild(); c; c = c->Next()) {
                    const bool on = c->State().Has(kParCellSelected);
                    EXPECT_EQ(c->State().Has(kParSelected), on);
                    EXPECT_EQ(c->LastDescendant()->State().Has(kParSelected), on);
                    selected += on ? 1 : 0;
                }
        EXPECT_EQ(selected, s.count);
    }
    // The last selected cell toggled off leaves no selection.
    e.SelectCell(t.other->FirstChild()->FirstChild(), true);
    EXPECT_FALSE(e.HasSelection());
    EXPECT_EQ(cursor->CellSelCount, 0);
    EXPECT_EQ(t.Marked(), 0);
    // The caret's own cell when no paragraph is given.
    cursor->MoveTo(t.Cell(0, 1)->LastDescendant(), 1, false, false);
    e.SelectCell(nullptr, false);
    EXPECT_EQ(cursor->AnchorPar, t.Cell(0, 1));
    EXPECT_EQ(cursor->CellSelCount, 1);
}

TEST(EditingSelection, CellsSelectedBeforeTheAnchorAreClearedAndRepaintedAtOnce) {
    TTwoTables t;
    TLXOCustomRtfEdit& e = *t.f.Editor;
    TEditorForm::Settle();
    const std::unique_ptr<platform::TBitmap> plain = t.f.Grab();
    e.SelectCell(t.Cell(1, 1), false);
    e.SelectCell(t.Cell(0, 0), true);
    // Painted without waiting for the message queue.
    const std::unique_ptr<platform::TBitmap> marked = t.f.Grab();
    int32_t changed = 0;
    for (int32_t y = 0; y < plain->Height(); ++y)
        for (int32_t x = 0; x < plain->Width(); ++x)
            changed += (plain->Pixel(x, y) & 0xFFFFFF) != (marked->Pixel(x, y) & 0xFFFFFF) ? 1 : 0;
    EXPECT_GT(changed, 0);
    testing::SavePng(*marked, "/tmp/editing-selectcell.png");
    // Some cells of a table are not deleted; removing the selection clears
    // every mark, also of the cell before the anchor.
    EXPECT_FALSE(e.ClearSelection(false));
    EXPECT_EQ(t.Marked(), 2);
    EXPECT_TRUE(e.HideSelection());
    EXPECT_EQ(t.Marked(), 0);
    EXPECT_EQ(e.GetCursor()->CellSelCount, 0);
}

TEST(EditingSelection, TheSelectedObjectAndTheSelectionRectangle) {
    TEditorForm f;
    const uint32_t word = f.Look();
    TParagraph* first = f.Add(u"Hello world", word);
    TParagraph* second = f.Add(u"ab", word);
    f.Show();
    TLXOCustomRtfEdit& e = *f.Editor;
    TLXORTFEnginePaint& engine = f.Engine();
    // Window points of positions: left and top, and the line's bottom.
    const int32_t flags = TLXORTFEnginePaint::kPosWindowRelative;
    auto at = [&](TParagraph* par, int32_t pos, bool bottom) {
        int32_t entry = 0, x = 0, y = 0;
        EXPECT_TRUE(
            engine.PositionToWindow(par->Block(), par, pos, entry, x, y,
                                    flags | (bottom ? TLXORTFEnginePaint::kPosLineBottom : 0)));
        return platform::TPoint{x, y};
    };
    struct TCase {
        TParagraph* startPar;
        int32_t startPos;
        TParagraph* endPar;
        int32_t endPos;
        TParagraph* leftPar;  // where left and right come from
        int32_t leftPos;
        TParagraph* rightPar;
        int32_t rightPos;
    };
    // "Hello" ends where the space after it ends; from the middle of the
    // first line to the start of the second the end lies left of the start.
    const TCase cases[] = {
        {first, 0, first, 5, first, 0, first, 6},
        {first, 6, second, 1, second, 2, first, 6},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.startPos);
        const int32_t start = c.startPar == first ? c.startPos : 12 + c.startPos;
        const int32_t end = c.endPar == first ? c.endPos : 12 + c.endPos;
        e.SetSelPosLen(start, end - start, false);
        const platform::TRect r = e.GetSelectionRect();
        EXPECT_NEAR(r.Left, at(c.leftPar, c.leftPos, false).X, 1);
        EXPECT_NEAR(r.Right, at(c.rightPar, c.rightPos, false).X, 1);
        EXPECT_EQ(r.Top, at(c.startPar, c.startPos, false).Y);
        EXPECT_EQ(r.Bottom, at(c.endPar, c.endPos, true).Y);
        EXPECT_LT(r.Left, r.Right);
    }

    // A link around "world": the selection of its two objects and the text
    // between them is the link; anything else is no object.
    e.SetSelPosLen(6, 5, false);
    TLXOTextObj* link = e.SetHyperlink("target.htm");
    ASSERT_NE(link, nullptr);
    struct TObjCase {
        int32_t start;
        int32_t length;
        bool isLink;
    };
    const TObjCase objCases[] = {{6, 7, true}, {7, 5, false}, {6, 6, false}, {0, 0, false}};
    for (const TObjCase& c : objCases) {
        SCOPED_TRACE(c.start);
        e.SetSelPosLen(c.start, c.length, false);
        EXPECT_EQ(e.GetSelectedObject(), c.isLink ? link : nullptr);
    }
    // Without a document: nothing, and none is made.
    std::unique_ptr<TLXOCustomRtfEdit> bare = TLXOCustomRtfEdit::CreateOffscreen();
    EXPECT_EQ(bare->GetSelectedObject(), nullptr);
    const platform::TRect none = bare->GetSelectionRect();
    EXPECT_EQ(none.Right - none.Left, 0);
    EXPECT_EQ(bare->GetDragLinePar(), nullptr);
    bare->SetDragLinePar(first);
    bare->SetMouseSizePar(first);
    EXPECT_EQ(bare->GetMouseSizePar(), nullptr);
    EXPECT_FALSE(bare->GetEngine()->HasRTFData());
}

TEST(EditingAccess, SetRTFDataBindsAnotherDocumentAndResetEngineLeavesIt) {
    // The document's owner outlives the form's editor that borrows it.
    std::unique_ptr<TLXOCustomRtfEdit> owner = TLXOCustomRtfEdit::CreateOffscreen();
    owner->SetAsString("Other text");
    TLXORTFDataCollection* doc = owner->GetDataCollection();
    const int32_t engines = doc->EngineCount();
    TEditorForm f;
    TLXOCustomRtfEdit& e = *f.Editor;
    e.SetAsString("Own text");
    // A view of the form's editor follows it to the new document.
    auto* view = new TRecordingEditor(f.Form.get());
    view->SetParent(f.Form.get());
    view->SetBounds(0, 0, 200, 100);
    view->SetSourceEditor(&e);
    TEditorForm::Settle();
    e.ClearPendingUpdates();

    e.SetRTFData(doc);
    EXPECT_EQ(e.GetDataCollection(), doc);
    EXPECT_EQ(doc->EngineCount(), engines + 2);
    EXPECT_EQ(e.GetEngine()->GetDisplayedBlock(), e.GetBodyBlock());
    EXPECT_EQ(e.GetCursor()->Block, e.GetBodyBlock());
    EXPECT_EQ(e.GetCursor()->CaretPar, e.GetBodyBlock()->GetFirstPar());
    EXPECT_EQ(e.GetCursor()->GetEngine(), e.GetEngine());
    EXPECT_TRUE(e.IsUpdatePending(UpdateCode::Reformat));
    EXPECT_EQ(view->GetDataCollection(), doc);
    TEditorForm::Settle();
    EXPECT_GE(f.Engine().GetPageCount(), 1);
    // Typing edits the borrowed document.
    e.SetCPPosition(0);
    e.InputString("My ");
    std::string text;
    owner->GetPlainText(text);
    EXPECT_EQ(text.substr(0, 13), "My Other text");

    // Leaving it: the document goes on without this editor, which makes a
    // new one of its own on its next use; the view follows.
    e.ResetEngine();
    EXPECT_EQ(e.GetEngine()->GetDisplayedBlock(), nullptr);
    EXPECT_EQ(doc->EngineCount(), engines);
    EXPECT_NE(view->GetDataCollection(), doc);
    EXPECT_EQ(view->GetDataCollection(), e.GetDataCollection());
    e.SetCPPosition(0);
    e.InputString("fresh");
    e.GetPlainText(text);
    EXPECT_EQ(text.substr(0, 5), "fresh");
    // The new document hears the editor's hooks as the first one did.
    EXPECT_TRUE(static_cast<bool>(e.GetDataCollection()->OnRequestHTTPString));
    EXPECT_TRUE(static_cast<bool>(e.GetDataCollection()->OnPrepareImageforSaving));
    owner->GetPlainText(text);
    EXPECT_EQ(text.substr(0, 13), "My Other text");
    // Nil binds a new own document.
    e.SetRTFData(nullptr);
    EXPECT_EQ(e.GetCursor()->CaretPar, e.GetBodyBlock()->GetFirstPar());
    EXPECT_TRUE(e.GetBodyBlock()->IsEmpty());
    EXPECT_EQ(view->GetDataCollection(), e.GetDataCollection());
    TEditorForm::Settle();
}

TEST(EditingAccess, TheDragLineAndMouseSizeParagraphsAndTheirEnd) {
    TTwoTables t;
    TLXOCustomRtfEdit& e = *t.f.Editor;
    TLXORTFEnginePaint& engine = t.f.Engine();
    e.SetMouseSizePar(t.table);
    EXPECT_EQ(e.GetMouseSizePar(), t.table);
    EXPECT_EQ(e.GetCursor()->MouseSizePar, t.table);
    // Removing the selection, and deleting it, end a drag line that shows.
    for (int how = 0; how < 2; ++how) {
        SCOPED_TRACE(how);
        engine.SetDragLine(3, 100);
        e.SetDragLinePar(t.table);
        EXPECT_EQ(e.GetDragLinePar(), t.table);
        if (how == 0) e.HideSelection();
        if (how == 1) e.ClearSelection(false);
        EXPECT_EQ(engine.DragLineKind(), 0);
        EXPECT_EQ(e.GetDragLinePar(), nullptr);
    }
    // A paragraph that goes is forgotten by both slots: freed by itself, and
    // when the document is emptied.
    e.SetDragLinePar(t.Cell(0, 1));
    e.SetMouseSizePar(t.Cell(1, 1));
    t.Cell(0, 1)->DeletePar();
    EXPECT_EQ(e.GetDragLinePar(), nullptr);
    EXPECT_NE(e.GetMouseSizePar(), nullptr);
    t.other->DeletePar();
    EXPECT_EQ(e.GetMouseSizePar(), t.Cell(1, 1));
    e.SetDragLinePar(t.table);
    e.ClearEx(false, false, false);
    EXPECT_EQ(e.GetDragLinePar(), nullptr);
    EXPECT_EQ(e.GetMouseSizePar(), nullptr);
}

TEST(EditingView, TheInvertedRowFollowsTheCaretAndPageFlipCountsTheSourcesPages) {
    TTwoTables t;
    TLXOCustomRtfEdit& e = *t.f.Editor;
    TLXOViewOptionsEx options = e.ViewOptionsEx();
    options.Include(TLXOViewOptionEx::lxoInvertActiveRow);
    e.SetViewOptionsEx(options);
    // The share of dark pixels over the text line of each row's first cell
    // (form coordinates): inverted, the light paper turns dark.
    const platform::TPoint origin = e.ClientToScreen({0, 0});
    const platform::TPoint form = t.f.Form->ClientToScreen({0, 0});
    auto darkShare = [&](const platform::TBitmap& grab, int32_t row) {
        TParagraph* cell = t.Cell(row, 0)->LastDescendant();
        int32_t entry = 0, x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        const int32_t flags = TLXORTFEnginePaint::kPosWindowRelative;
        EXPECT_TRUE(t.f.Engine().PositionToWindow(cell->Block(), cell, 0, entry, x0, y0, flags));
        EXPECT_TRUE(t.f.Engine().PositionToWindow(cell->Block(), cell, cell->Count(), entry, x1, y1,
                                                  flags | TLXORTFEnginePaint::kPosLineBottom));
        int32_t dark = 0, all = 0;
        for (int32_t y = y0 + 1; y < y1 - 1; ++y)
            for (int32_t x = x0; x < x1; ++x) {
                const uint32_t px = grab.Pixel(x + origin.X - form.X, y + origin.Y - form.Y);
                dark += ((px & 0xFF) + ((px >> 8) & 0xFF) + ((px >> 16) & 0xFF)) < 3 * 128 ? 1 : 0;
                ++all;
            }
        EXPECT_GT(all, 0);
        return all > 0 ? static_cast<double>(dark) / all : 0.0;
    };
    for (int32_t row : {0, 1, 0}) {
        SCOPED_TRACE(row);
        e.GetCursor()->MoveTo(t.Cell(row, 0)->LastDescendant(), 0, false, true);
        TEditorForm::Settle();
        const std::unique_ptr<platform::TBitmap> grab = t.f.Grab();
        EXPECT_EQ(darkShare(*grab, 0) > 0.5, row == 0);
        EXPECT_EQ(darkShare(*grab, 1) > 0.5, row == 1);
        if (row == 1) testing::SavePng(*grab, "/tmp/editing-invertedrow.png");
    }

    // Page flip: off unless the engine says so; a page-flip view of another
    // editor counts that editor's pages.
    auto* view = new TRecordingEditor(t.f.Form.get());
    view->SetParent(t.f.Form.get());
    view->SetBounds(0, 0, 200, 100);
    view->SetSourceEditor(&e);
    TEditorForm::Settle();
    EXPECT_FALSE(view->IsPageFlipView());
    view->GetEngine()->ClearDesktopPages();
    ASSERT_GE(e.GetPageCount(), 1);
    EXPECT_EQ(view->GetPageCount(), 0);
    view->GetEngine()->PageFlip = true;
    EXPECT_TRUE(view->IsPageFlipView());
    EXPECT_EQ(view->GetPageCount(), e.GetPageCount());
    // Without a source its own count.
    view->SetSourceEditor(nullptr);
    view->GetEngine()->ClearDesktopPages();
    EXPECT_EQ(view->GetPageCount(), 0);
}

}  // namespace
}  // namespace editing_test
}  // namespace richtext
