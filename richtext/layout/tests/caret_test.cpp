// Caret display and caret movement through the test editor: keys become
// move kinds; line ends, words, pages, edit fields and table cells; the
// caret rectangle in overwrite mode and in rows; the caret mark drawn and
// removed; the selection's attribute summary.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "richtext/layout/enginepaint.h"
#include "richtext/layout/pages.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/cursor.h"
#include "richtext/model/document.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/textblock.h"
#include "richtext/model/textobj.h"
#include "tests/support/richtext_test_editor.h"

using namespace richtext;
using namespace richtext::testing;

namespace caret_test {
using K = TTestEditor::TKey;
using E = TLXORTFEnginePaint;

namespace {

// A test editor with an 800 by 600 window in the page layout.
struct TCaretEditor : TTestEditor {
    TCaretEditor() {
        Engine->LayoutMode = TLXOLayoutMode::lxolayPageGap;
        Resize(800, 600);
    }
    // A paragraph wrapping over several lines of "word ".
    TParagraph* AddWrapped(int32_t words) {
        std::u16string text;
        for (int32_t i = 0; i < words; ++i) text += u"word ";
        return Add(text);
    }
    // The window rectangle of a position as GetCaretRect answers it.
    platform::TRect RectOf(TParagraph* par, int32_t pos) {
        int32_t x = 0, y = 0, w = 0, h = 0;
        Engine->GetCaretRect(x, y, w, h, par, pos);
        return platform::TRect{x, y, x + w, y + h};
    }
};

TEST(CaretMove, EndOnALineWrappedAfterABlankAndHomeBackToTheSameLine) {
    TCaretEditor ed;
    TParagraph* par = ed.AddWrapped(60);
    ed.Layout();
    ASSERT_GE(par->LineCount(), 3);
    for (int32_t line = 0; line < 2; ++line) {
        SCOPED_TRACE(line);
        const int32_t start = par->LineStartPos(line);
        const int32_t next = par->LineStartPos(line + 1);
        ASSERT_EQ(par->Text()[next - 1], u' ');
        ed.PlaceCaretAt(par, start + 2);
        const platform::TRect lineRect = ed.CaretRect;
        EXPECT_TRUE(ed.KeyDown(K::End));
        // Before the blank that ends the line, shown at that line's end.
        EXPECT_EQ(ed.CaretPos(), next - 1);
        EXPECT_TRUE(ed.Cursor()->CaretAtLineEnd);
        EXPECT_EQ(ed.CaretRect.Top, lineRect.Top);
        EXPECT_GT(ed.CaretRect.Left, lineRect.Left);
        EXPECT_TRUE(ed.KeyDown(K::Home));
        EXPECT_EQ(ed.CaretPos(), start);
        EXPECT_FALSE(ed.Cursor()->CaretAtLineEnd);
        EXPECT_EQ(ed.CaretRect.Top, lineRect.Top);
    }
    // The last line's end is the paragraph's end.
    ed.PlaceCaretAt(par, par->LineStartPos(par->LastLineIndex()));
    EXPECT_TRUE(ed.KeyDown(K::End));
    EXPECT_EQ(ed.CaretPos(), par->Count());
}

TEST(CaretMove, EndOfALineEndedByALineBreakStaysOnThatLine) {
    TCaretEditor ed;
    TParagraph* par = ed.Add(u"first\nsecond");
    ed.Layout();
    ASSERT_EQ(par->LineCount(), 2);
    ed.PlaceCaretAt(par, 1);
    const platform::TRect first = ed.CaretRect;
    EXPECT_TRUE(ed.KeyDown(K::End));
    EXPECT_EQ(ed.CaretPos(), 5);
    EXPECT_EQ(ed.CaretRect.Top, first.Top);
}

TEST(CaretMove, WordRightStopsBeforeACommaThenStepsOverIt) {
    TCaretEditor ed;
    TParagraph* par = ed.Add(u"Hello world, next");
    TParagraph* after = ed.Add(u"More");
    ed.Layout();
    ed.PlaceCaretAt(par, 0);
    // Each Ctrl+Right from the start: the next word, before the comma,
    // over the comma and its blank, the paragraph's end, the next paragraph.
    const std::vector<std::pair<TParagraph*, int32_t>> kStops = {{par, 6},  {par, 11},  {par, 13},
                                                                 {par, 17}, {after, 0}, {after, 4}};
    for (const auto& [p, pos] : kStops) {
        SCOPED_TRACE(pos);
        EXPECT_TRUE(ed.KeyDown(K::Right, false, true));
        EXPECT_EQ(ed.CaretPar(), p);
        EXPECT_EQ(ed.CaretPos(), pos);
    }
    // From inside a word.
    ed.PlaceCaretAt(par, 8);
    EXPECT_TRUE(ed.KeyDown(K::Right, false, true));
    EXPECT_EQ(ed.CaretPos(), 11);
}

TEST(CaretMove, WordRightStepsOverADelimiterThatIsNoBlank) {
    TCaretEditor ed;
    TParagraph* par = ed.Add(u"x - y");
    ed.Layout();
    ed.PlaceCaretAt(par, 2);
    EXPECT_TRUE(ed.KeyDown(K::Right, false, true));
    EXPECT_EQ(ed.CaretPos(), 4);
}

TEST(CaretMove, WordLeft) {
    TCaretEditor ed;
    TParagraph* first = ed.Add(u"First line");
    TParagraph* second = ed.Add(u"Hello world");
    ed.Layout();
    struct Case {
        TParagraph* par;
        int32_t from;
        TParagraph* toPar;
        int32_t to;
    };
    const Case kCases[] = {
        {second, 0, first, 10},  // at the paragraph's start: the previous one's end
        {second, 11, second, 6}, {second, 8, second, 6},
        {second, 6, second, 0},  {first, 10, first, 6},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.from);
        ed.PlaceCaretAt(c.par, c.from);
        EXPECT_TRUE(ed.KeyDown(K::Left, false, true));
        EXPECT_EQ(ed.CaretPar(), c.toPar);
        EXPECT_EQ(ed.CaretPos(), c.to);
    }
}

TEST(CaretMove, KeysAndTheirKinds) {
    TCaretEditor ed;
    TParagraph* first = ed.Add(u"abc");
    ed.Add(u"def");
    TParagraph* last = ed.Add(u"ghij");
    ed.Layout();
    ed.PlaceCaretAt(first, 1);
    EXPECT_TRUE(ed.KeyDown(K::End, false, true));  // Ctrl+End: the text's end
    EXPECT_EQ(ed.CaretPar(), last);
    EXPECT_EQ(ed.CaretPos(), 4);
    EXPECT_TRUE(ed.KeyDown(K::Home, false, true));  // Ctrl+Home: the text's start
    EXPECT_EQ(ed.CaretPar(), first);
    EXPECT_EQ(ed.CaretPos(), 0);
    EXPECT_TRUE(ed.KeyDown(K::Right));
    EXPECT_EQ(ed.CaretPos(), 1);
    EXPECT_TRUE(ed.KeyDown(K::Down));
    EXPECT_EQ(ed.CaretPar(), first->NextPar());
    EXPECT_TRUE(ed.KeyDown(K::Up));
    EXPECT_EQ(ed.CaretPar(), first);
    EXPECT_TRUE(ed.KeyDown(K::Left));
    EXPECT_EQ(ed.CaretPos(), 0);
    EXPECT_FALSE(ed.KeyDown(K::Left));  // nothing before the text
    // Arrow keys call the hook first, the others do not.
    int32_t calls = 0;
    ed.BeforeArrowKey = [&] { ++calls; };
    ed.KeyDown(K::Right);
    ed.KeyDown(K::Home);
    ed.KeyDown(K::Down, false, true);
    EXPECT_EQ(calls, 2);
}

TEST(CaretMove, ShiftExtendsTheSelectionAndSelectionEndsKeepIt) {
    TCaretEditor ed;
    TParagraph* par = ed.Add(u"Hello world");
    ed.Layout();
    ed.PlaceCaretAt(par, 2);
    EXPECT_FALSE(ed.Engine->HasSelection());
    ed.KeyDown(K::Right, true);
    ed.KeyDown(K::Right, true, true);
    EXPECT_TRUE(ed.Engine->HasSelection());
    int32_t s = 0, e = 0;
    EXPECT_EQ(ed.Cursor()->GetSelStart(s), par);
    EXPECT_EQ(ed.Cursor()->GetSelEnd(e), par);
    EXPECT_EQ(s, 2);
    EXPECT_EQ(e, 6);
    // To the selection's start and end: the selecting state is left as it
    // is (the extend flag is not looked at) and the selection stays.
    ed.Cursor()->SetSelecting(false);
    EXPECT_TRUE(ed.Move(E::kMoveSelStart, true));
    EXPECT_FALSE(ed.Cursor()->Extending);
    EXPECT_EQ(ed.CaretPos(), 2);
    EXPECT_TRUE(ed.Move(E::kMoveSelEnd));
    EXPECT_EQ(ed.CaretPos(), 6);
    EXPECT_TRUE(ed.Engine->HasSelection());
    EXPECT_EQ(ed.Cursor()->GetSelStart(s), par);
    EXPECT_EQ(ed.Cursor()->GetSelEnd(e), par);
    EXPECT_EQ(s, 2);
    EXPECT_EQ(e, 6);
    // A move without Shift drops it.
    ed.KeyDown(K::Left);
    EXPECT_FALSE(ed.Engine->HasSelection());
    EXPECT_FALSE(ed.Move(E::kMoveSelStart));
    // Unknown kinds and an engine without a caret do nothing.
    EXPECT_FALSE(ed.Move(22));
    TLXORTFEnginePaint bare(nullptr);
    EXPECT_FALSE(bare.MoveCursor(E::kMoveCharRight, false));
}

TEST(CaretMove, PageDownMovesTheCaretToTheTextEndOnceTheViewStops) {
    TCaretEditor ed;  // the engine moves the caret on page up and down from the start
    ASSERT_TRUE(ed.Engine->EditOptions.Contains(TLXOEditOption::lxoMoveCPOnPageUpDown));
    ed.ShowPages(3, TLXOLayoutMode::lxolayPageGap, 800, 600);
    TParagraph* last = ed.Body()->GetLastPar();
    ed.PlaceCaretAt(ed.Body()->GetFirstPar(), 0);
    int32_t presses = 0;
    while (!(ed.CaretPar() == last && ed.CaretPos() == last->Count()) && presses < 40) {
        const int32_t before = ed.Engine->VertScrollPos();
        const TParagraph* par = ed.CaretPar();
        ed.KeyDown(K::PageDown);
        ++presses;
        // Every step moves the caret or the view.
        EXPECT_TRUE(ed.CaretPar() != par || ed.Engine->VertScrollPos() != before);
    }
    EXPECT_EQ(ed.CaretPar(), last);
    EXPECT_EQ(ed.CaretPos(), last->Count());
    EXPECT_GT(presses, 3);
    EXPECT_TRUE(ed.Engine->VertScrollClamped());
    // And page up back to the start.
    presses = 0;
    TParagraph* first = ed.Body()->GetFirstPar();
    while (!(ed.CaretPar() == first && ed.CaretPos() == 0) && presses < 40) {
        ed.KeyDown(K::PageUp);
        ++presses;
    }
    EXPECT_EQ(ed.CaretPar(), first);
    EXPECT_EQ(ed.CaretPos(), 0);
}

TEST(CaretMove, PageDownWithoutTheOptionScrollsOnly) {
    TCaretEditor ed;
    ed.Engine->EditOptions.Exclude(TLXOEditOption::lxoMoveCPOnPageUpDown);
    ed.ShowPages(3, TLXOLayoutMode::lxolayPageGap, 800, 600);
    TParagraph* first = ed.Body()->GetFirstPar();
    ed.PlaceCaretAt(first, 0);
    ed.KeyDown(K::Right, true);
    ASSERT_TRUE(ed.Engine->HasSelection());
    EXPECT_FALSE(ed.KeyDown(K::PageDown));
    EXPECT_EQ(ed.Engine->VertScrollPos(), 600 * 4 / 5);
    EXPECT_EQ(ed.CaretPar(), first);
    EXPECT_EQ(ed.CaretPos(), 1);
    // Only the view moved: the selection stays.
    EXPECT_TRUE(ed.Engine->HasSelection());
    EXPECT_FALSE(ed.KeyDown(K::PageUp));
    EXPECT_EQ(ed.Engine->VertScrollPos(), 0);
}

TEST(CaretMove, EditFieldsAcrossParagraphs) {
    TCaretEditor ed;
    TParagraph* plain = ed.Add(u"abc");
    TParagraph* fields = ed.Add(u"xyNAMEz");
    TLXOTextObj* open =
        fields->InsertNewObject(2, TLXOTextObjType::lxoobjMergeField, ed.Word, false, true);
    open->Mode.Include(TLXOTextObjMode::lxomEditable);
    fields->InsertNewObject(7, TLXOTextObjType::lxoobjMergeField, ed.Word, true, true);
    ed.Layout();
    // The next edit field lies in the following paragraph: onto its
    // closing tag.
    ed.PlaceCaretAt(plain, 1);
    EXPECT_TRUE(ed.Move(E::kMoveNextField));
    EXPECT_EQ(ed.CaretPar(), fields);
    EXPECT_EQ(ed.CaretPos(), 7);
    // Back to its start: behind the opening tag.
    EXPECT_TRUE(ed.Move(E::kMovePrevField));
    EXPECT_EQ(ed.CaretPos(), 3);
    // No field before it and none after it.
    EXPECT_FALSE(ed.Move(E::kMovePrevField));
    EXPECT_EQ(ed.CaretPos(), 3);
    ed.PlaceCaretAt(fields, 7);
    EXPECT_FALSE(ed.Move(E::kMoveNextField));
}

// "a" [field "X"] "bc" [field "Y"]: positions a0 O1 X2 C3 b4 c5 O6 Y7 C8.
TParagraph* AddTwoFields(TCaretEditor& ed) {
    TParagraph* par = ed.Add(u"aXbcY");
    using T = TLXOTextObjType;
    for (auto [pos, closing] : {std::pair{1, false}, {3, true}, {6, false}, {8, true}}) {
        TLXOTextObj* obj = par->InsertNewObject(pos, T::lxoobjMergeField, ed.Word, closing, true);
        if (!closing) obj->Mode.Include(TLXOTextObjMode::lxomEditable);
    }
    return par;
}

TEST(CaretMove, RightFromAFieldsEndInFormsModeGoesToTheNextField) {
    struct Case {
        bool forms;
        int32_t to;
    };
    for (const Case& c : {Case{true, 7}, Case{false, 4}}) {
        SCOPED_TRACE(c.forms);
        TCaretEditor ed;
        TParagraph* par = AddTwoFields(ed);
        ed.Layout();
        ed.PlaceCaretAt(par, 3);
        ASSERT_EQ(ed.CaretPos(), 3);
        if (c.forms) ed.Engine->ProtectedProp.Include(TProtectPropItem::ppAllExceptForEditFields);
        EXPECT_TRUE(ed.KeyDown(K::Right));
        EXPECT_EQ(ed.CaretPos(), c.to);
    }
}

TEST(CaretMove, WordRightOverAFieldLandsBehindItsClosingTag) {
    TCaretEditor ed;
    TParagraph* par = ed.Add(u"go NAME on");
    par->InsertNewObject(3, TLXOTextObjType::lxoobjMergeField, ed.Word, false, true);
    par->InsertNewObject(8, TLXOTextObjType::lxoobjMergeField, ed.Word, true, true);
    ed.Layout();
    ed.PlaceCaretAt(par, 0);
    EXPECT_TRUE(ed.KeyDown(K::Right, false, true));
    EXPECT_EQ(ed.CaretPos(), 9);
}

TEST(CaretMove, UpAndDownBetweenHeaderAndFooterByTheirNumbers) {
    TCaretEditor ed;
    ed.Add(u"body");
    TLXORTFDataCollection* doc = ed.Document();
    auto add = [&](TLXOPagePropertyKind kind, const char16_t* text) {
        TLXORTFDataBlock* block = doc->AddBlock(kind, TLXOPagePropertyRange::lxoraNamed, "x");
        block->GetFirstPar()->SetText(text, ed.Word);
        return block;
    };
    TLXORTFDataBlock* header = add(TLXOPagePropertyKind::lxoIsHeader, u"head");
    TLXORTFDataBlock* unnumbered = add(TLXOPagePropertyKind::lxoIsFooter, u"none");
    TLXORTFDataBlock* footer = add(TLXOPagePropertyKind::lxoIsFooter, u"foot");
    ed.Layout();
    // The numbers layout gives the blocks it places on pages.
    header->SpecialSeqNo = 1;
    unnumbered->SpecialSeqNo = 0;
    footer->SpecialSeqNo = 3;
    ed.PlaceCaretAt(header->GetFirstPar(), 2);
    ASSERT_EQ(ed.Cursor()->GetBlock(), header);
    EXPECT_TRUE(ed.KeyDown(K::Down));
    EXPECT_EQ(ed.Cursor()->GetBlock(), footer);
    EXPECT_EQ(ed.CaretPar(), footer->GetFirstPar());
    EXPECT_EQ(ed.CaretPos(), 0);
    EXPECT_TRUE(ed.KeyDown(K::Up));
    EXPECT_EQ(ed.Cursor()->GetBlock(), header);
    EXPECT_EQ(ed.CaretPos(), 4);
    // Nothing above the first, and no move from a block without a number.
    EXPECT_FALSE(ed.KeyDown(K::Up));
    ed.PlaceCaretAt(unnumbered->GetFirstPar(), 0);
    EXPECT_FALSE(ed.KeyDown(K::Down));
    EXPECT_EQ(ed.Cursor()->GetBlock(), unnumbered);
}

TEST(CaretMove, DownAtTheLastParagraphScrollsTheSingleColumnView) {
    for (TLXOLayoutMode mode : {TLXOLayoutMode::lxolayNormal, TLXOLayoutMode::lxolayPageGap}) {
        SCOPED_TRACE(static_cast<int>(mode));
        TCaretEditor ed;
        ed.ShowPages(2, mode, 800, 600);
        TParagraph* last = ed.Body()->GetLastPar();
        ed.PlaceCaretAt(last, 0);
        ed.Engine->SetVertScrollPos(0);
        EXPECT_FALSE(ed.KeyDown(K::Down));
        EXPECT_EQ(ed.Engine->VertScrollPos(), mode == TLXOLayoutMode::lxolayNormal ? 100 : 0);
        EXPECT_EQ(ed.CaretPar(), last);
    }
}

TEST(CaretMove, OnlyPageMovesKeepThePageStepRemainder) {
    TCaretEditor ed;
    ed.ShowPages(2, TLXOLayoutMode::lxolayPageGap, 800, 600);
    ed.PlaceCaretAt(ed.Body()->GetFirstPar(), 0);
    struct Case {
        uint8_t kind;
        bool kept;
    };
    const Case kCases[] = {{E::kMovePageUp, true},     {E::kMovePageDown, true},
                           {E::kMoveCharRight, false}, {E::kMoveLineDown, false},
                           {E::kMoveSelEnd, true},     {E::kMoveNextCell, true},
                           {E::kMoveNextField, false}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        ed.Engine->PageStepRemainder = 1000000;  // far below: page moves find no text there
        ed.Move(c.kind);
        if (c.kept)
            EXPECT_NE(ed.Engine->PageStepRemainder, 0);
        else
            EXPECT_EQ(ed.Engine->PageStepRemainder, 0);
    }
}

TEST(CaretMove, TableCells) {
    TCaretEditor ed;
    TParagraph* before = ed.Add(u"before");
    TParagraph* tableA = ed.AddTable(before, 2, 3);
    TParagraph* between = ed.Body()->AppendPar(true);
    between->SetText(u"between", ed.Word);
    TParagraph* tableB = ed.AddTable(between, 2, 3);
    ed.Body()->AppendPar(true)->SetText(u"after", ed.Word);
    ed.Layout();
    auto cell = [](TParagraph* table, int32_t row, int32_t col) {
        TParagraph* r = table->FirstRow();
        for (int32_t i = 0; i < row; ++i) r = r->Next();
        return r->CellAt(col);
    };
    struct Case {
        const char* name;
        TParagraph* from;
        uint8_t kind;
        bool moved;
        TParagraph* to;
    };
    const Case kCases[] = {
        {"cell above in a second row", cell(tableB, 1, 2), E::kMoveCellAbove, true,
         cell(tableB, 0, 2)},
        {"cell above in the first row: the last row of the table before", cell(tableB, 0, 1),
         E::kMoveCellAbove, true, cell(tableA, 1, 1)},
        {"cell below in the last row: the first row of the next table", cell(tableA, 1, 2),
         E::kMoveCellBelow, true, cell(tableB, 0, 2)},
        {"cell below", cell(tableA, 0, 0), E::kMoveCellBelow, true, cell(tableA, 1, 0)},
        {"next cell", cell(tableA, 0, 0), E::kMoveNextCell, true, cell(tableA, 0, 1)},
        {"previous cell", cell(tableA, 0, 2), E::kMovePrevCell, true, cell(tableA, 0, 1)},
        {"no next cell at the row's end", cell(tableA, 0, 2), E::kMoveNextCell, false,
         cell(tableA, 0, 2)},
        {"the previous table from a paragraph", between, E::kMovePrevTable, true,
         cell(tableA, 1, 0)},
        {"the next table from a paragraph", before, E::kMoveNextTable, true, cell(tableA, 0, 0)},
        {"no table before the first", cell(tableA, 0, 1), E::kMovePrevTable, false,
         cell(tableA, 0, 1)},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ed.PlaceCaretAt(c.from, 0);
        ASSERT_EQ(ed.CaretPar(), c.from);
        EXPECT_EQ(ed.Move(c.kind), c.moved);
        EXPECT_EQ(ed.CaretPar(), c.to);
        EXPECT_LE(ed.CaretPos(), ed.CaretPar()->Count());
    }
}

TEST(CaretRect, OverwriteModeIsAsWideAsTheCharacterAndARowIsSquare) {
    TCaretEditor ed;
    TParagraph* par = ed.Add(u"Wi");
    TParagraph* table = ed.AddTable(par, 1, 2);
    ed.Layout();
    auto pixels = [](int32_t units) {
        return static_cast<int32_t>(std::llround(static_cast<double>(units) / 600 * 96));
    };
    ed.PlaceCaretAt(par, 0);
    EXPECT_EQ(ed.CaretRect.Width(), 2);  // insert mode
    ed.Cursor()->InsertMode = false;
    for (int32_t pos : {0, 1}) {
        SCOPED_TRACE(pos);
        ed.PlaceCaretAt(par, pos);
        EXPECT_EQ(ed.CaretRect.Width(), pixels(par->Metrics()[static_cast<size_t>(pos)].Width));
    }
    EXPECT_GT(ed.RectOf(par, 0).Width(), ed.RectOf(par, 1).Width());
    // At the paragraph's end there is no character to replace.
    ed.PlaceCaretAt(par, 2);
    EXPECT_EQ(ed.CaretRect.Width(), 2);
    // A caret standing in a table row.
    ed.Cursor()->SetActivePar(table->FirstRow());
    ed.Cursor()->CaretPos = 0;
    ed.UpdateCaret();
    EXPECT_GT(ed.CaretRect.Height(), 0);
    EXPECT_EQ(ed.CaretRect.Width(), ed.CaretRect.Height());
}

TEST(CaretRect, ARowCaretStandsAtItsFirstCellNotAtTheMargin) {
    // Tables lower on the page and on a later page, seen scrolled.
    for (int32_t lines : {5, 70}) {
        SCOPED_TRACE(lines);
        TCaretEditor ed;
        ed.AddLines(lines);
        TParagraph* anchor = ed.Add(u"before");
        TParagraph* table = ed.AddTable(anchor, 2, 2);
        ed.Layout();
        if (lines > 60) ed.Engine->SetVertScrollPos(900);
        for (TParagraph* row : {table->FirstRow(), table->LastRow()}) {
            TParagraph* cell = row->FirstCell();
            const platform::TRect cellRect = ed.RectOf(cell, 0);
            ed.Cursor()->SetActivePar(row);
            ed.Cursor()->CaretPos = 0;
            ed.UpdateCaret();
            const platform::TRect rowRect = ed.CaretRect;
            // The top left corner of the cell's first line, that line high,
            // square.
            int32_t x = 0, y = 0, w = 0, h = 0;
            ASSERT_TRUE(ed.Engine->CaretPosition(cell, 0, x, y, w, h, false, -1, -1, false));
            EXPECT_EQ(rowRect.Left, x);
            EXPECT_EQ(rowRect.Top, y);
            EXPECT_EQ(rowRect.Height(), h);
            EXPECT_EQ(rowRect.Width(), rowRect.Height());
            // Beside the cell's first character, on its line.
            EXPECT_LE(rowRect.Left, cellRect.Left);
            EXPECT_GE(rowRect.Left, cellRect.Left - 12);
            EXPECT_LE(rowRect.Top, cellRect.Top);
            EXPECT_GE(rowRect.Bottom, cellRect.Bottom);
            EXPECT_EQ(ed.Cursor()->CaretPage, cell->Lines().front().PageIndex);
        }
    }
}

TEST(CaretRect, AgreesWithThePositionMapping) {
    TCaretEditor ed;
    TParagraph* par = ed.AddWrapped(40);
    ed.Layout();
    ed.Engine->SetVertScrollPos(50);
    for (int32_t pos : {0, 3, par->LineStartPos(1), par->LineStartPos(1) + 4}) {
        SCOPED_TRACE(pos);
        int32_t entry = -1, x = 0, y = 0;
        ASSERT_TRUE(
            ed.Engine->PositionToWindow(ed.Body(), par, pos, entry, x, y, E::kPosWindowRelative));
        int32_t cx = 0, cy = 0, w = 0, h = 0;
        EXPECT_TRUE(ed.Engine->GetCaretRect(cx, cy, w, h, par, pos));
        EXPECT_EQ(cx, x);
        // The caret lies within the line.
        int32_t bottom = 0;
        ed.Engine->PositionToWindow(ed.Body(), par, pos, entry, x, bottom,
                                    E::kPosWindowRelative | E::kPosLineBottom);
        EXPECT_GE(cy, y);
        EXPECT_LE(cy + h, bottom);
        EXPECT_EQ(ed.Engine->CaretX, cx);
        EXPECT_EQ(ed.Engine->CaretY, cy);
        EXPECT_EQ(ed.Engine->CaretPage, 0);
    }
    // The caret's own rectangle tells the cursor its page.
    ed.PlaceCaretAt(par, 0);
    EXPECT_EQ(ed.Cursor()->CaretPage, 0);
    // Nothing is found for a paragraph without lines, and the caret then
    // stands at the page margins.
    TParagraph* late = ed.Add(u"late");
    int32_t x = 0, y = 0, w = 0, h = 0;
    EXPECT_FALSE(ed.Engine->GetCaretRect(x, y, w, h, late, 0));
    EXPECT_EQ(x, 96);
    EXPECT_EQ(y, 96);
    EXPECT_FALSE(ed.Engine->CaretPosition(nullptr, 0, x, y, w, h, true, -1, -1, false));
    EXPECT_EQ(ed.Engine->CaretPage, -1);
}

TEST(CaretRect, EmptyLinesOfAlignedParagraphs) {
    TCaretEditor ed;
    TParagraph* left = ed.Add(u"");
    TParagraph* centred = ed.Add(u"");
    centred->SetAttr(AttrCode::Alignment, 1);
    TParagraph* right = ed.Add(u"");
    right->SetAttr(AttrCode::Alignment, 2);
    ed.Layout();
    const int32_t l = ed.RectOf(left, 0).Left;
    const int32_t c = ed.RectOf(centred, 0).Left;
    const int32_t r = ed.RectOf(right, 0).Left;
    EXPECT_LT(l, c);
    EXPECT_LT(c, r);
    EXPECT_NEAR(c - l, (r - l) / 2, 1);
    EXPECT_GT(ed.RectOf(left, 0).Height(), 7);
}

TEST(CaretMark, ASecondDrawingRemovesTheMarkPixelForPixel) {
    TCaretEditor ed;
    // A small window: the desktop buffer shared by every engine keeps the
    // largest size it was asked for.
    ed.Resize(300, 200);
    TParagraph* par = ed.Add(u"Hello world");
    ed.Layout();
    ed.PaintWindow();
    const std::vector<platform::TColor> clean = ed.Window();
    platform::TCanvas& canvas = ed.WindowCanvasBitmap().Canvas();
    for (int32_t kind : {E::kCaretInverted, E::kCaretThin, E::kCaretDotted}) {
        SCOPED_TRACE(kind);
        ed.PlaceCaretAt(par, 2);
        ed.Engine->DrawCaret(kind, nullptr, 0, &canvas, 0, 0);
        EXPECT_TRUE(ed.Engine->CaretMarkShown());
        const std::vector<platform::TColor> marked = ed.Window();
        EXPECT_NE(marked, clean);
        // The same mark again changes nothing.
        ed.Engine->DrawCaret(kind, nullptr, 0, &canvas, 0, 0);
        EXPECT_EQ(ed.Window(), marked);
        // At another place: the old mark goes.
        ed.PlaceCaretAt(par, 6);
        ed.Engine->DrawCaret(kind, nullptr, 0, &canvas, 0, 0);
        const platform::TRect moved = ed.Engine->CaretMarkRect();
        const std::vector<platform::TColor> after = ed.Window();
        for (int32_t y = 0; y < 200; ++y)
            for (int32_t x = 0; x < 300; ++x) {
                const size_t i = static_cast<size_t>(y) * 300 + static_cast<size_t>(x);
                const bool inside =
                    x >= moved.Left && x < moved.Right && y >= moved.Top && y < moved.Bottom;
                if (!inside) {
                    ASSERT_EQ(after[i], clean[i]) << x << "," << y;
                }
            }
        ed.Engine->DrawCaret(E::kCaretRemove, nullptr, 0, &canvas, 0, 0);
        EXPECT_FALSE(ed.Engine->CaretMarkShown());
        EXPECT_EQ(ed.Window(), clean);
    }
    // The thin and dotted marks are one pixel wide; the dotted one sets
    // every third pixel of its column.
    ed.Engine->DrawCaret(E::kCaretDotted, par, 2, &canvas, 0, 0);
    const platform::TRect dotted = ed.Engine->CaretMarkRect();
    EXPECT_EQ(dotted.Width(), 1);
    auto cleanAt = [&](int32_t x, int32_t y) {
        return clean[static_cast<size_t>(y) * 300 + static_cast<size_t>(x)];
    };
    EXPECT_NE(ed.Pixel(dotted.Left, dotted.Top), cleanAt(dotted.Left, dotted.Top));
    EXPECT_EQ(ed.Pixel(dotted.Left, dotted.Top + 1), cleanAt(dotted.Left, dotted.Top + 1));
    EXPECT_NE(ed.Pixel(dotted.Left, dotted.Top + 3), cleanAt(dotted.Left, dotted.Top + 3));
    ed.Engine->HideCaretMark();
    EXPECT_EQ(ed.Window(), clean);
    // A desktop paint over a shown mark replaces it: the mark is not
    // inverted back over the new picture, and the next drawing shows it.
    ed.PlaceCaretAt(par, 2);
    ed.Engine->DrawCaret(E::kCaretInverted, nullptr, 0, &canvas, 0, 0);
    const std::vector<platform::TColor> marked = ed.Window();
    ed.PaintWindow(E::kPaintForce);
    EXPECT_FALSE(ed.Engine->CaretMarkShown());
    EXPECT_EQ(ed.Window(), clean);
    ed.Engine->HideCaretMark();
    EXPECT_EQ(ed.Window(), clean);
    ed.Engine->DrawCaret(E::kCaretInverted, nullptr, 0, &canvas, 0, 0);
    EXPECT_EQ(ed.Window(), marked);
    // Without a canvas the mark goes to the canvas of the last desktop
    // paint.
    ed.Engine->HideCaretMark();
    ed.Engine->DrawCaret(E::kCaretInverted, nullptr, 0, nullptr, 0, 0);
    EXPECT_EQ(ed.Window(), marked);
    ed.Engine->HideCaretMark();
    // A painted caret is black and not remembered; an offset moves it.
    ed.Engine->DrawCaret(E::kCaretPainted, par, 2, &canvas, 5, 7);
    EXPECT_FALSE(ed.Engine->CaretMarkShown());
    const platform::TRect r = ed.RectOf(par, 2);
    EXPECT_EQ(ed.Pixel(r.Left + 5, r.Top + 7), 0x000000u);
}

TEST(CaretSelection, AttributeSummary) {
    TCaretEditor ed;
    TParagraph* a = ed.Add(u"Left text");
    TParagraph* b = ed.Add(u"Centred text");
    b->SetAttr(AttrCode::Alignment, 1);
    a->SetAttr(AttrCode::SpaceBefore, 120);
    b->SetAttr(AttrCode::SpaceBefore, 120);
    ed.Layout();
    TLXOSelectionAttrSummary s;
    ed.PlaceCaretAt(a, 1);
    EXPECT_FALSE(ed.Engine->GetSelectionAttrSummary(s));  // no selection
    // Within one paragraph.
    ed.KeyDown(K::Right, true, true);
    ASSERT_TRUE(ed.Engine->GetSelectionAttrSummary(s));
    EXPECT_FALSE(s.FontSizeMixed);
    EXPECT_FALSE(s.SpaceBeforeMixed);
    EXPECT_FALSE(s.SpansCells);
    // Across both paragraphs: the alignment differs, the spacing does not.
    ed.KeyDown(K::Down, true);
    ASSERT_TRUE(ed.Engine->GetSelectionAttrSummary(s));
    EXPECT_TRUE(s.AlignmentMixed);
    EXPECT_FALSE(s.SpaceBeforeMixed);
    EXPECT_FALSE(s.FontSizeMixed);
    EXPECT_FALSE(s.TabsMixed);
    EXPECT_FALSE(s.SpansCells);
}

}  // namespace
}  // namespace caret_test
