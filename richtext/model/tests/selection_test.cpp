// The cursor's selection: normalisation either way, marks kept in step
// while dragging, the field and word rules, cell rectangles, words,
// sentences and brackets, rows and columns, objects and offsets.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "richtext/model/cursor.h"
#include "richtext/model/parlist.h"
#include "richtext/model/tests/doc_doubles.h"
#include "richtext/model/tests/table_builder.h"
#include "richtext/model/textobj.h"

namespace richtext {
namespace selection_test {
namespace {

using testing::TEditFixture;

// The helpers turn the cursor's state into short texts, so a test can compare ends and marks in
// one line each.
struct SelectionTest : ::testing::Test, TEditFixture {
    // The selection as "start par:pos-end par:pos" by paragraph index.
    std::string Range() {
        int32_t sp = 0, ep = 0;
        TParagraph* s = cursor.GetSelStart(sp);
        TParagraph* e = cursor.GetSelEnd(ep);
        if (!s || !e) return "none";
        return std::to_string(Index(s)) + ":" + std::to_string(sp) + "-" +
               std::to_string(Index(e)) + ":" + std::to_string(ep);
    }
    int Index(TParagraph* p) {
        // The count follows document order and includes tables, rows and cells. In a body with
        // "top" and a table, "top" is 0, the table 1, its first row 2 and the first cell 3. A
        // paragraph outside the body gives -1.
        int i = 0;
        for (TParagraph* q = body->FirstPar; q; q = q->NextPar(), ++i)
            if (q == p) return i;
        return -1;
    }
    // Bit 6 of every paragraph in document order.
    std::string Marks() {
        // A dot means not selected, S a selected paragraph and C a selected cell. The cell bit
        // without kParSelected shows as a dot.
        std::string out;
        for (TParagraph* q = body->FirstPar; q; q = q->NextPar())
            out +=
                q->State().Has(kParSelected) ? (q->State().Has(kParCellSelected) ? 'C' : 'S') : '.';
        return out;
    }
    // The order matters: the caret is placed, BeginSelectionAt sets the fixed end, and SelectTo
    // moves the other end. Later calls of SelectTo alone continue the same drag.
    void Select(TParagraph* from, int32_t fromPos, TParagraph* to, int32_t toPos, bool byWords) {
        Caret(from, fromPos);
        cursor.BeginSelectionAt(from, fromPos);
        cursor.SelectTo(to, toPos, byWords);
    }
};

TEST_F(SelectionTest, EitherDirectionNormalisesToTheSameRange) {
    TParagraph* a = Add(u"abc");
    Add(u"def");
    TParagraph* c = Add(u"ghi");
    // Only the paragraph wholly inside is marked. The first and the last are partly selected and
    // stay unmarked, so the marks read ".S.".
    Select(a, 1, c, 2, false);
    EXPECT_FALSE(cursor.Reversed);
    EXPECT_EQ(Range(), "0:1-2:2");
    EXPECT_EQ(Marks(), ".S.");
    Select(c, 2, a, 1, false);
    EXPECT_TRUE(cursor.Reversed);
    // EndPar is the moving end and lies before the fixed end here. GetSelStart and GetSelEnd put
    // the two in document order, so the range reads as before.
    EXPECT_EQ(cursor.EndPar, a);
    EXPECT_EQ(Range(), "0:1-2:2");
    EXPECT_EQ(Marks(), ".S.");
    // The start belongs to the selection and the end does not: from 0:1 to 2:2, position 1 of the
    // first paragraph is in and position 2 of the last is out.
    EXPECT_TRUE(cursor.IsSelected(a, 1));
    EXPECT_FALSE(cursor.IsSelected(a, 0));
    EXPECT_TRUE(cursor.IsSelected(c, 1));
    EXPECT_FALSE(cursor.IsSelected(c, 2));
    // The length counts one for each paragraph break: 2 from "abc", 1, 3 from "def", 1 and 2 from
    // "ghi" make 9.
    EXPECT_EQ(cursor.GetSelLength(), 9);
    EXPECT_EQ(cursor.GetSelTextPos(), 1);
}

TEST_F(SelectionTest, EmptyAndNonEmptySelections) {
    TParagraph* a = Add(u"abc");
    Select(a, 1, a, 1, false);
    // An empty selection still counts with false. With true it must hold something, which it does
    // once the end moves to 2.
    EXPECT_TRUE(cursor.HasSelection(false));
    EXPECT_FALSE(cursor.HasSelection(true));
    cursor.SelectTo(a, 2, false);
    EXPECT_TRUE(cursor.HasSelection(true));
    engine.Codes.clear();
    EXPECT_TRUE(cursor.HideSelection());
    // Hiding sends 1000 and then 1008, in this order. The second call finds nothing to hide and
    // returns false.
    EXPECT_EQ(engine.Codes, (std::vector<int32_t>{1000, 1008}));
    EXPECT_FALSE(cursor.HasSelection(false));
    EXPECT_EQ(Range(), "none");
    EXPECT_FALSE(cursor.HideSelection());
}

TEST_F(SelectionTest, DraggingKeepsTheMarksOfAFreshSelection) {
    std::vector<TParagraph*> pars;
    // The drag starts in paragraph 5, which is the empty one, so the fixed end has no text around
    // it.
    for (int i = 0; i < 12; ++i) pars.push_back(Add(i == 5 ? u"" : u"text"));
    Caret(pars[5], 0);
    cursor.BeginSelectionAt(pars[5], 0);
    // The targets lengthen the selection, shorten it, cross the fixed end in both directions and
    // jump over many paragraphs. Each step starts from the marks left by the one before, so a mark
    // that was not taken back stays visible.
    const int path[] = {6, 8, 11, 9, 7, 5, 4, 1, 0, 3, 2, 10, 0, 11};
    for (int target : path) {
        SCOPED_TRACE(target);
        cursor.SelectTo(pars[static_cast<size_t>(target)], 2, false);
        const std::string dragged = Marks();
        // A new document for each step selects the same range in one move. Its marks carry no
        // history and serve as the expected result.
        TEditFixture fresh;
        std::vector<TParagraph*> same;
        for (int i = 0; i < 12; ++i) same.push_back(fresh.Add(i == 5 ? u"" : u"text"));
        fresh.Caret(same[5], 0);
        fresh.cursor.BeginSelectionAt(same[5], 0);
        fresh.cursor.SelectTo(same[static_cast<size_t>(target)], 2, false);
        std::string expected;
        for (TParagraph* q : same) expected += q->State().Has(kParSelected) ? 'S' : '.';
        EXPECT_EQ(dragged, expected);
    }
}

TEST_F(SelectionTest, DraggingIntoAFieldTakesTheWholeField) {
    std::vector<TParagraph*> pars;
    for (int i = 0; i < 8; ++i) pars.push_back(Add(u"text"));
    // The field opens in paragraph 3 and closes in paragraph 5. Its closing mark takes position 1
    // there, so a range that includes it ends at 2.
    pars[3]->InsertNewObject(2, TLXOTextObjType::lxoobjMergeField, 0, false, true);
    pars[5]->InsertNewObject(1, TLXOTextObjType::lxoobjMergeField, 0, true, true);
    Caret(pars[0], 1);
    cursor.BeginSelectionAt(pars[0], 1);
    cursor.SelectTo(pars[1], 1, false);
    cursor.SelectTo(pars[2], 1, false);
    EXPECT_EQ(Range(), "0:1-2:1");
    cursor.SelectTo(pars[4], 1, false);  // the field opens in paragraph 3
    EXPECT_EQ(Range(), "0:1-5:2");
    // The caret follows the widened end to paragraph 5, although the drag went to paragraph 4.
    // Paragraphs 1 to 4 are marked, while 5 is selected only in part.
    EXPECT_EQ(cursor.CaretPar, pars[5]);
    EXPECT_EQ(Marks(), ".SSSS...");
    cursor.SelectTo(pars[2], 3, false);  // back before the field
    // The widening is not kept: once the target lies before the field again, the end is the target
    // itself and the marks of paragraphs 2 to 4 are withdrawn.
    EXPECT_EQ(Range(), "0:1-2:3");
    EXPECT_EQ(Marks(), ".S......");
}

TEST_F(SelectionTest, WholeBlockAndOffsetSelections) {
    Add(u"abc");
    Add(u"de");
    Add(u"f");
    // Offset 0 with the largest length means the whole block. Here the first and the last
    // paragraph are marked too, which an ordinary range does not do.
    EXPECT_TRUE(cursor.SetSelPosLen(0, 2147483647));
    EXPECT_EQ(Range(), "0:0-2:1");
    EXPECT_EQ(Marks(), "SSS");
    // Offsets count each paragraph break as one: "abc" covers 0 to 2, its break is 3 and "de"
    // starts at 4. Offset 1 plus 4 is 5, position 1 of the second paragraph.
    EXPECT_TRUE(cursor.SetSelPosLen(1, 4));
    EXPECT_EQ(Range(), "0:1-1:1");
    EXPECT_EQ(Marks(), "...");
    // The sum of 5 and this length does not fit into 32 bits. The end must still come out at the
    // end of the text.
    EXPECT_TRUE(cursor.SetSelPosLen(5, 2147483646));
    EXPECT_EQ(Range(), "1:1-2:1");
    // A length of 0 removes the selection and only places the caret, so the result is false.
    EXPECT_FALSE(cursor.SetSelPosLen(2, 0));
    EXPECT_EQ(Range(), "none");
    EXPECT_EQ(cursor.CaretPos, 2);
    engine.EditOptionsEx.Include(TLXOEditOptionEx::lxoDisableSelection);
    EXPECT_FALSE(cursor.SetSelPosLen(0, 2));
}

// "ab[cd]ef": a merge field from 2 to 5.
struct FieldSelectionTest : SelectionTest {
    FieldSelectionTest() {
        par = Add(u"abcdef");
        par->InsertNewObject(2, TLXOTextObjType::lxoobjMergeField, 0, false, true);
        // The second position counts the first mark, which has moved c and d to 3 and 4. The text
        // now has eight positions.
        par->InsertNewObject(5, TLXOTextObjType::lxoobjMergeField, 0, true, true);
    }
    TParagraph* par;
};

TEST_F(FieldSelectionTest, SelectionsNeverCutAMergeFieldPair) {
    // The end at 4 lies between the marks and moves past the closing one, to 6. The caret moves
    // with it.
    Select(par, 0, par, 4, false);
    EXPECT_EQ(Range(), "0:0-0:6");
    EXPECT_EQ(cursor.CaretPos, 6);
    // Dragging backwards, the moving end at 4 goes to the opening mark at 2 instead.
    Select(par, 8, par, 4, false);
    EXPECT_EQ(Range(), "0:2-0:8");
    // The fixed end can be the one inside the field: it moves from 3 to 2, while the end at 7
    // already lies behind the field.
    Select(par, 3, par, 7, false);
    EXPECT_EQ(Range(), "0:2-0:7");
    // With this option the end stays at 4, between the two marks.
    engine.EditOptions.Include(TLXOEditOption::lxoDontSelectCompleteField);
    Select(par, 0, par, 4, false);
    EXPECT_EQ(Range(), "0:0-0:4");
}

TEST_F(SelectionTest, WordRuleSnapsAndLocksTheFirstWord) {
    TParagraph* p = Add(u"hello world again");
    Select(p, 2, p, 4, true);
    EXPECT_EQ(Range(), "0:2-0:4");  // inside one word: unchanged
    EXPECT_FALSE(cursor.WordLockActive);
    // The words lie at 0 to 5 and 6 to 11. Position 8 is in the second, so both ends move to word
    // borders. The lock remembers the starting point 2 and the end 5 of the first word.
    cursor.SelectTo(p, 8, true);
    EXPECT_EQ(Range(), "0:0-0:11");
    EXPECT_TRUE(cursor.WordLockActive);
    EXPECT_EQ(cursor.WordLockStart, 2);
    EXPECT_EQ(cursor.WordLockEnd, 5);
    cursor.SelectTo(p, 3, true);  // back into the locked word
    // Position 3 lies between the lock's 2 and 5, so the exact range from the starting point comes
    // back.
    EXPECT_EQ(Range(), "0:2-0:3");
    engine.EditOptions.Include(TLXOEditOption::lxoNoAutoWordSelection);
    Select(p, 2, p, 8, true);
    EXPECT_EQ(Range(), "0:2-0:8");
}

TEST_F(SelectionTest, TwoCellsSelectTheirRectangle) {
    TParagraph* a = Add(u"top");
    // The marks have fourteen places: "top", the table and then each row followed by its three
    // cells. The cells of the first row are at 3 to 5, those of the second at 7 to 9 and those of
    // the third at 11 to 13.
    TParagraph* table = testing::BuildNamedTable(a, {3, 3, 3});
    auto cell = [&](int r, int c) { return table->RowAt(r)->CellAt(c); };
    Select(cell(0, 0), 1, cell(1, 1), 1, false);
    EXPECT_EQ(cursor.CellSelCount, 4);
    EXPECT_EQ(Marks(), "...CC..CC.....");
    // The caller owns the returned list. The cells come row by row, so after the two of the first
    // row item 2 is the first cell of the second.
    std::unique_ptr<TLXOParagraphList> cells(cursor.GetSelectedCells(false, false));
    ASSERT_NE(cells, nullptr);
    EXPECT_EQ(cells->Count(), 4);
    EXPECT_EQ(cells->Items(2), cell(1, 0));
    // The larger column is the last of its row: whole rows from the smaller.
    Select(cell(2, 1), 0, cell(0, 2), 0, false);
    // Rows 0 to 2 with columns 1 and 2 make 3 * 2 = 6 cells, although the drag ran upwards and to
    // the right.
    EXPECT_EQ(cursor.CellSelCount, 6);
    EXPECT_EQ(Marks(), "....CC..CC..CC");
    cursor.HideSelection();
    EXPECT_EQ(Marks(), "..............");
    // Without a selection this call returns an empty list and not null.
    EXPECT_EQ(std::unique_ptr<TLXOParagraphList>(cursor.GetSelectedCells(true, false))->Count(), 0);
}

TEST_F(SelectionTest, RowsAndColumnsMarkTheirCells) {
    TParagraph* a = Add(u"top");
    // The rows have two and three cells. In the marks the first row's cells are at 3 and 4, the
    // second row's at 6 to 8.
    TParagraph* table = testing::BuildNamedTable(a, {2, 3});
    Caret(table->RowAt(1)->CellAt(1), 0);
    EXPECT_TRUE(cursor.SelectRow(false));
    EXPECT_EQ(cursor.CellSelCount, 3);
    EXPECT_EQ(Marks(), "......CCC");
    Caret(table->RowAt(0)->CellAt(1), 0);
    EXPECT_TRUE(cursor.SelectColumn(false));
    EXPECT_EQ(cursor.CellSelCount, 2);
    EXPECT_EQ(Marks(), "....C..C.");
    // With true the cell is added to the selection, and the count goes from 2 to 3. SelectRowCells
    // with false starts over and counts only the two cells of row 0.
    EXPECT_TRUE(cursor.SelectCell(true));
    EXPECT_EQ(cursor.CellSelCount, 3);
    EXPECT_TRUE(cursor.SelectRowCells(table->RowAt(0), false, false));
    EXPECT_EQ(cursor.CellSelCount, 2);
    // Row 0 is already selected. With both flags true the call takes it out again, returns false
    // and leaves no cell selected.
    EXPECT_FALSE(cursor.SelectRowCells(table->RowAt(0), true, true));
    EXPECT_EQ(cursor.CellSelCount, 0);
    Caret(a, 0);
    // Outside a table there is no row to select.
    EXPECT_FALSE(cursor.SelectRow(false));
}

// The fields start and end are compared only when result is true.
struct WordCase {
    const char16_t* text;
    int32_t pos;
    bool result;
    int32_t start, end;
};

// A bracket selects up to its partner, both included and inner pairs skipped, from either side: 1
// to 8. Without a partner only the bracket itself is taken. On the comma after "one" the word
// before it is selected, at the end of "end." the full stop is included, and after a trailing
// blank nothing is found.
const WordCase kWords[] = {
    {u"one two", 5, true, 4, 7},
    {u"ab\u0420cd ef", 1, true, 0, 5},  // a letter whose low byte is
                                        // a blank
    {u"x(a(b)c)y", 1, true, 1, 8},
    {u"x(a(b)c)y", 7, true, 1, 8},
    {u"x(ab", 1, true, 1, 2},
    {u"one, two", 3, true, 0, 3},
    {u"end", 3, true, 0, 3},
    {u"end.", 4, true, 0, 4},
    {u"end ", 4, false, 0, 0},
};

TEST_F(SelectionTest, SelectWordAtFindsWordsBracketsAndFields) {
    for (const WordCase& c : kWords) {
        SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
        // Each text gets its own document and cursor, so no selection is left over from the case
        // before.
        TEditFixture fx;
        TParagraph* p = fx.Add(c.text);
        EXPECT_EQ(fx.cursor.SelectWordAt(p, c.pos, false), c.result);
        if (!c.result) continue;
        int32_t s = 0, e = 0;
        fx.cursor.GetSelStart(s);
        fx.cursor.GetSelEnd(e);
        EXPECT_EQ(s, c.start);
        EXPECT_EQ(e, c.end);
    }
}

TEST_F(SelectionTest, SelectWordAtCyclesWordSentenceParagraphCell) {
    TParagraph* a = Add(u"top");
    TParagraph* table = testing::BuildNamedTable(a, {1});
    TParagraph* cell = table->RowAt(0)->CellAt(0);
    // The word at position 9 runs from 8 to 11. The sentence runs from 0 to 13 and takes the blank
    // behind it; the point in 2.5 does not end it. The paragraph has 24 characters.
    cell->SetText(u"One 2.5 two. Three four.", 0);
    EXPECT_TRUE(cursor.SelectWordAt(cell, 9, true));
    EXPECT_EQ(Range(), "3:8-3:11");
    EXPECT_TRUE(cursor.SelectWordAt(cell, 9, true));
    EXPECT_EQ(Range(), "3:0-3:13");
    EXPECT_TRUE(cursor.SelectWordAt(cell, 9, true));
    EXPECT_EQ(Range(), "3:0-3:24");
    // The fourth call at the same place selects the cell. It returns false although one cell is
    // now selected, so the result alone does not tell that nothing happened.
    EXPECT_FALSE(cursor.SelectWordAt(cell, 9, true));
    EXPECT_EQ(cursor.CellSelCount, 1);
}

TEST_F(SelectionTest, ObjectSelectionAnnouncesTheObject) {
    TParagraph* p = Add(u"abcd");
    TLXOTextObj* open = p->InsertNewObject(1, TLXOTextObjType::lxoobjHyperlink, 0, false, true);
    p->InsertNewObject(4, TLXOTextObjType::lxoobjHyperlink, 0, true, true);
    // The bookmark goes in at 0 and moves the link's marks from 1 and 4 to 2 and 5. A range over
    // the whole link therefore ends at 6, while the single bookmark takes 0 to 1.
    TLXOTextObj* mark = p->InsertNewObject(0, TLXOTextObjType::lxoobjBookmark, 0, false, false);
    Caret(p, 0);
    cursor.SelectObject(open);
    EXPECT_TRUE(open->HasMode(TLXOTextObjMode::lxomAnnounced));
    EXPECT_EQ(Range(), "0:2-0:6");
    EXPECT_EQ(cursor.GetSelectedObject(), open);
    EXPECT_EQ(cursor.GetObjectBeforeSelection(), nullptr);
    cursor.SelectObject(mark);
    // Only the object selected last is announced: selecting the bookmark takes the mode off the
    // link.
    EXPECT_FALSE(open->HasMode(TLXOTextObjMode::lxomAnnounced));
    EXPECT_EQ(Range(), "0:0-0:1");
    EXPECT_EQ(cursor.GetSelectedObject(), mark);
    // The range covers the link's text without its marks at 2 and 5. They are found as the
    // neighbours before and after, and no object counts as selected. A hyperlink pair does not
    // widen the range as a merge field does.
    Select(p, 3, p, 5, false);
    EXPECT_EQ(cursor.GetObjectBeforeSelection(), open);
    EXPECT_EQ(cursor.GetObjectAfterSelection(), p->ObjectAt(5));
    EXPECT_EQ(cursor.GetSelectedObject(), nullptr);
    cursor.SelectObject(mark);
    // A deleted object is only forgotten.
    p->DeleteChar(0);
    // The document still knows the object after its character is gone, so the cursor, which had it
    // selected, can recognise it.
    EXPECT_TRUE(doc.IsDeletedObject(mark));
    cursor.SelectObject(nullptr);
    EXPECT_EQ(cursor.SelectedObject, nullptr);
    doc.Clear(false, false, false);
    // Clear ends this record. The pointer is passed as an address only and must not be followed
    // any more.
    EXPECT_FALSE(doc.IsDeletedObject(mark));
}

TEST_F(SelectionTest, MovingTheEndsStaysInsideTheParagraph) {
    TParagraph* p = Add(u"abcdef");
    Select(p, 2, p, 4, false);
    // The start would go to 7 but stops at the selection's end, 4. Afterwards -9 stops at 0 and +9
    // at the paragraph's length, 6.
    cursor.MoveSelStartBy(5);
    EXPECT_EQ(Range(), "0:4-0:4");
    cursor.MoveSelStartBy(-9);
    cursor.MoveSelEndBy(9);
    EXPECT_EQ(Range(), "0:0-0:6");
    // A null pointer stands for the paragraph the cursor is in.
    EXPECT_TRUE(cursor.SelectParagraph(nullptr));
    EXPECT_EQ(Range(), "0:0-0:6");
}

}  // namespace
}  // namespace selection_test
}  // namespace richtext
