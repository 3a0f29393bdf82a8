// The cursor's operations on selected content: selected text, contents
// summary, the protection test, and deletion of ranges and selections with
// their undo steps.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "richtext/layout/engine.h"
#include "richtext/model/cursor.h"
#include "richtext/model/parlist.h"
#include "richtext/model/tests/doc_doubles.h"
#include "richtext/model/tests/table_builder.h"
#include "richtext/model/textobj.h"
#include "richtext/model/undo.h"

namespace richtext {
namespace deletion_test {
namespace {

using testing::TEditFixture;
using P = TProtectPropItem;

// Each test builds a small document, runs one deletion through the shared cursor, and compares the
// block, flattened to a string by Dump, with the expected text. Helpers build tables and
// selections, and ExpectOneUndoStep then rolls the deletion back. That check needs an undo stack
// holding nothing but the deletion, so setup that would record undo runs with undo disabled. Undo
// may rebuild paragraphs, so later steps look them up again from body.
struct DeletionTest : ::testing::Test, TEditFixture {
    // The block in document order: tables "T", rows "R", objects "#", other
    // paragraphs their text, "|" between.
    std::string Dump() {
        // An empty paragraph adds nothing between its bars, so "R|b0||R" shows a row whose second
        // cell is empty. A block with one empty paragraph gives "".
        std::string out;
        for (TParagraph* p = body->FirstPar; p; p = p->NextPar()) {
            if (p != body->FirstPar) out += '|';
            if (p->ParType() == kParTypeTable) {
                out += 'T';
            } else if (p->ParType() == kParTypeRow) {
                out += 'R';
            } else {
                // Character codes below 8 stand for embedded objects. Other characters are
                // narrowed to char, so text to be dumped should stay ASCII.
                for (int32_t i = 0; i < p->Count(); ++i)
                    out += p->Text()[i] < 8 ? '#' : static_cast<char>(p->Text()[i]);
            }
        }
        return out;
    }
    // A table built without undo records.
    TParagraph* Table(TParagraph* anchor, std::initializer_list<int> cells) {
        // Building the table with undo on would add levels of its own and upset the count of one
        // in ExpectOneUndoStep.
        doc.DisableUndo();
        TParagraph* table = testing::BuildNamedTable(anchor, cells);
        doc.EnableUndo();
        return table;
    }
    // The caret is placed on the start first, so caret and selection anchor agree before SelectTo
    // extends to the other end. Positions count characters, objects included, and the end is
    // exclusive.
    void Select(TParagraph* from, int32_t fromPos, TParagraph* to, int32_t toPos) {
        Caret(from, fromPos);
        cursor.BeginSelectionAt(from, fromPos);
        cursor.SelectTo(to, toPos, false);
    }
    // Deletes and checks that one undo step brings the block back.
    void ExpectOneUndoStep(const std::string& before) {
        // The level count is read before Undo, so this must directly follow a single deletion. It
        // can be used again later in the same test, since the undone step no longer counts.
        EXPECT_EQ(doc.GetUndoStack()->LevelCount(), 1);
        doc.Undo();
        EXPECT_EQ(Dump(), before);
    }
};

TEST_F(DeletionTest, SelectedTextJoinsParagraphsWithOneReturn) {
    TParagraph* a = Add(u"abc");
    TParagraph* b = Add(u"d\u0096e");
    Select(a, 1, b, 3);
    // From position 1 the first paragraph gives "bc", the paragraph break becomes one "\r", and
    // the character U+0096 comes out as a plain hyphen.
    EXPECT_EQ(cursor.GetSelectedText(0), "bc\rd-e");
    Select(a, 0, a, 2);
    EXPECT_EQ(cursor.GetSelectedText(1252), "ab");
}

TEST_F(DeletionTest, SelectionContentsSummarisesWhatItHolds) {
    TParagraph* a = Add(u"abcd");
    // After both inserts the text is a#b#cd. Positions 0 to 4 thus hold the whole link and 4 to 6
    // only the plain "cd", which gives 0.
    a->InsertNewObject(1, TLXOTextObjType::lxoobjHyperlink, 0, false, true);
    a->InsertNewObject(3, TLXOTextObjType::lxoobjHyperlink, 0, true, true);
    Select(a, 0, a, 4);
    EXPECT_EQ(cursor.GetSelectionContents(), 0x200);
    Select(a, 4, a, 6);
    EXPECT_EQ(cursor.GetSelectionContents(), 0);
    TParagraph* table = Table(a, {1});
    TParagraph* b = Add(u"b");
    Select(a, 0, b, 1);
    // A range across the table keeps the 0x200 that the link gave on its own and adds 0x2F. The
    // row selection below shares only 0x0C with that and brings its own 0x10.
    EXPECT_EQ(cursor.GetSelectionContents(), 0x22F);
    Caret(table->FirstCell(), 0);
    cursor.SelectRow(false);
    EXPECT_EQ(cursor.GetSelectionContents(), 0x1C);
}

TEST_F(DeletionTest, DeletingInsideOneParagraphIsOneUndoStep) {
    TParagraph* a = Add(u"abcdef");
    Caret(a, 5);
    // The range is 1 up to but not including 4, so "bcd" goes. The caret stood behind it and moves
    // back by the three removed characters, from 5 to 2.
    ASSERT_TRUE(cursor.DeleteText(a, 1, false, true, 4, a));
    EXPECT_EQ(Dump(), "aef");
    EXPECT_EQ(cursor.CaretPos, 2);
    ExpectOneUndoStep("abcdef");
}

TEST_F(DeletionTest, ProtectedTextDeletesNothingAndSetsTheHit) {
    TParagraph* a = Add(u"abcdef");
    engine.ProtectedProp.Include(P::ppParProtected);
    engine.ProtectedProp.Include(P::ppProtectSelectedTextToo);
    a->SetAttr(AttrCode::ParProtected, 1);
    // The return value stays true although nothing is deleted. A caller has to read ProtectionHit
    // to learn that protection stopped the deletion.
    EXPECT_TRUE(cursor.DeleteText(a, 1, false, true, 4, a));
    EXPECT_TRUE(cursor.ProtectionHit);
    EXPECT_EQ(Dump(), "abcdef");
    Select(a, 1, a, 3);
    EXPECT_TRUE(cursor.IsSelectionProtected());
    // With force the protection is passed over and the flag left by the refused call is cleared,
    // so ProtectionHit describes the latest call only.
    EXPECT_TRUE(cursor.DeleteText(a, 1, true, true, 4, a));  // force
    EXPECT_FALSE(cursor.ProtectionHit);
    EXPECT_EQ(Dump(), "aef");
}

TEST_F(DeletionTest, RangeIntoAFollowingTableStopsBeforeIt) {
    TParagraph* a = Add(u"abc");
    TParagraph* table = Table(a, {2});
    // The end lies one character into cell "a0", yet that cell keeps its text and is not joined to
    // the paragraph. Only "bc" in front of the table goes.
    ASSERT_TRUE(cursor.DeleteText(a, 1, false, true, 1, table->FirstCell()));
    EXPECT_EQ(Dump(), "a|T|R|a0|a1");
}

TEST_F(DeletionTest, WholeBlockLeavesOneEmptyParagraph) {
    TParagraph* a = Add(u"abc");
    Add(u"def");
    TParagraph* c = Add(u"gh");
    doc.DisableUndo();
    // A distinct attribute on the first paragraph shows later that the paragraph left in the
    // emptied block carries the first one's formatting. It is set without undo to keep the
    // deletion the only step.
    a->SetAttr(AttrCode::VertAlignment, 5);
    doc.EnableUndo();
    ASSERT_TRUE(cursor.DeleteText(a, 0, false, true, 2, c));
    EXPECT_EQ(Dump(), "");
    EXPECT_EQ(cursor.CaretPar, body->FirstPar);
    EXPECT_EQ(cursor.CaretPos, 0);
    EXPECT_EQ(body->FirstPar->GetAttr(AttrCode::VertAlignment, 0), 5);
    ExpectOneUndoStep("abc|def|gh");
}

TEST_F(DeletionTest, SiblingsJoinUnlessKeptApart) {
    TParagraph* a = Add(u"abc");
    Add(u"def");
    TParagraph* c = Add(u"ghi");
    // The caret sits between "h" and "i", behind the range end. After the join it must keep its
    // place in the text: start 1 plus the one character "h" gives position 2 in the first
    // paragraph.
    Caret(c, 2);
    ASSERT_TRUE(cursor.DeleteText(a, 1, false, true, 1, c));
    EXPECT_EQ(Dump(), "ahi");
    EXPECT_EQ(cursor.CaretPar, a);
    EXPECT_EQ(cursor.CaretPos, 2);
    ExpectOneUndoStep("abc|def|ghi");
    TParagraph* x = body->FirstPar;
    // The flag on the first paragraph blocks only the join. The middle paragraph and both cut
    // parts still go, leaving "a" and "hi" as two paragraphs.
    x->SetAttr(AttrCode::ParFlags, kParFlagKeepSeparate);
    ASSERT_TRUE(cursor.DeleteText(x, 1, false, true, 1, x->Next()->Next()));
    EXPECT_EQ(Dump(), "a|hi");
}

TEST_F(DeletionTest, PairedObjectsSurviveWhenTheirPartnerStaysOutside) {
    TParagraph* a = Add(u"abcdef");
    TLXOTextObj* open = a->InsertNewObject(2, TLXOTextObjType::lxoobjMergeField, 0, false, true);
    a->InsertNewObject(6, TLXOTextObjType::lxoobjMergeField, 0, true, true);
    // ab[cde]f: the range "b[c" holds the opening object only.
    ASSERT_TRUE(cursor.DeleteText(a, 1, false, true, 4, a));
    EXPECT_EQ(Dump(), "a#de#f");
    // The surviving object is the same instance, moved from position 2 to 1, not a copy.
    EXPECT_EQ(a->ObjectAt(1), open);
    // Both ends inside: both go.
    ASSERT_TRUE(cursor.DeleteText(a, 0, false, true, 5, a));
    EXPECT_EQ(Dump(), "f");
    // One character that is an opening object takes its partner along.
    TParagraph* b = Add(u"xyz");
    b->InsertNewObject(1, TLXOTextObjType::lxoobjMergeField, 0, false, true);
    b->InsertNewObject(3, TLXOTextObjType::lxoobjMergeField, 0, true, true);
    // The text is x#y#z and the range is just the opening object. Unlike the longer range above,
    // which kept its lone opening object, this removes both ends and leaves the "y" between them.
    ASSERT_TRUE(cursor.DeleteText(b, 1, false, true, 2, b));
    EXPECT_EQ(Dump(), "f|xyz");
}

TEST_F(DeletionTest, UndoBringsObjectsBack) {
    TParagraph* a = Add(u"abc");
    TParagraph* b = Add(u"def");
    doc.DisableUndo();
    a->InsertNewObject(1, TLXOTextObjType::lxoobjHyperlink, 0, false, true);
    b->InsertNewObject(2, TLXOTextObjType::lxoobjHyperlink, 0, true, true);
    a->InsertNewObject(3, TLXOTextObjType::lxoobjImage, 0, false, false);
    doc.EnableUndo();
    const std::string before = Dump();
    // The paragraphs read a#b#c and de#f. The range covers "b#c" and "de#", with the link's
    // closing end in it but its opening end before it. The image has no partner to keep it.
    ASSERT_TRUE(cursor.DeleteText(a, 2, false, true, 3, b));
    EXPECT_EQ(Dump(), "a##f");  // the link's ends survive, the image goes
    ExpectOneUndoStep(before);
    TParagraph* first = body->FirstPar;
    EXPECT_EQ(first->ObjectAt(1)->Type, TLXOTextObjType::lxoobjHyperlink);
    EXPECT_EQ(first->ObjectAt(3)->Type, TLXOTextObjType::lxoobjImage);
    // The link spans two paragraphs, so undo has to restore the pairing across the split as well
    // as the objects.
    EXPECT_EQ(first->ObjectAt(1)->FindClosing(), first->Next()->ObjectAt(2));
}

// A range from a cell into one of its child paragraphs: the cell keeps its
// head and the child's tail, and paired objects whose partner stays outside
// come along to the end of the range.
struct CellContentDeletion : DeletionTest {
    // Undo may replace the cell, so tests fetch it again from body before calling
    // ExpectPairsAsBuilt.
    TParagraph* cell = nullptr;
    // Makes two overlapping pairs: the bookmark runs from the cell's position 0 to position 3 of
    // the first child, the hyperlink from the cell's position 2 to position 2 of the second child.
    // The image between them is unpaired. Insert positions count the objects already placed, so
    // the order of inserts matters.
    void Build() {
        TParagraph* a = Add(u"a");
        TParagraph* table = Table(a, {1});
        doc.DisableUndo();
        cell = table->FirstCell();
        TParagraph* c1 = cell->AppendChild(nullptr);
        TParagraph* c2 = cell->AppendChild(nullptr);
        c1->InsertText(0, u"xyz", 0);
        c2->InsertText(0, u"uvw", 0);
        cell->InsertNewObject(0, TLXOTextObjType::lxoobjBookmark, 0, false, true);
        cell->InsertNewObject(2, TLXOTextObjType::lxoobjHyperlink, 0, false, true);
        c1->InsertNewObject(1, TLXOTextObjType::lxoobjImage, 0, false, false);
        c1->InsertNewObject(3, TLXOTextObjType::lxoobjBookmark, 0, true, true);
        c2->InsertNewObject(2, TLXOTextObjType::lxoobjHyperlink, 0, true, true);
        doc.EnableUndo();
        ASSERT_EQ(Dump(), "a|T|R|#a#0|x#y#z|uv#w");
    }
    // Checks the pairs of the cell as built.
    void ExpectPairsAsBuilt() {
        TParagraph* c1 = cell->FirstChild();
        TParagraph* c2 = c1->Next();
        EXPECT_EQ(cell->ObjectAt(0)->FindClosing(), c1->ObjectAt(3));
        EXPECT_EQ(cell->ObjectAt(2)->FindClosing(), c2->ObjectAt(2));
        EXPECT_EQ(c1->ObjectAt(1)->Type, TLXOTextObjType::lxoobjImage);
    }
};

TEST_F(CellContentDeletion, KeepsObjectsWhosePartnerStaysOutsideAndUndoesInOneStep) {
    Build();
    // The range holds "#0", all of x#y#z and "u". The hyperlink's opening and the bookmark's
    // closing have partners outside, so they stay in document order between the head "#a" and the
    // tail "v#w", at positions 2 and 3.
    ASSERT_TRUE(cursor.DeleteText(cell, 2, false, true, 1, cell->FirstChild()->Next()));
    EXPECT_EQ(Dump(), "a|T|R|#a##v#w");
    EXPECT_FALSE(cell->HasChildren());
    EXPECT_EQ(cell->ObjectAt(2)->Type, TLXOTextObjType::lxoobjHyperlink);
    EXPECT_EQ(cell->ObjectAt(2)->FindClosing(), cell->ObjectAt(5));
    EXPECT_EQ(cell->ObjectAt(3)->Type, TLXOTextObjType::lxoobjBookmark);
    EXPECT_EQ(cell->ObjectAt(0)->FindClosing(), cell->ObjectAt(3));
    ExpectOneUndoStep("a|T|R|#a#0|x#y#z|uv#w");
    cell = body->FirstPar->Next()->FirstCell();
    ExpectPairsAsBuilt();
}

TEST_F(CellContentDeletion, WithoutPreservingFreesTheObjectsAndTheirPartners) {
    Build();
    engine.EditOptionsEx.Include(TLXOEditOptionEx::lxoDontPreserveObjectsAgainstDeletion);
    // With the option set, the two paired objects in the range go, and so do their partners
    // outside it: the bookmark's opening at 0 and the hyperlink's closing behind "v". Undo has to
    // restore both those and the ones inside.
    ASSERT_TRUE(cursor.DeleteText(cell, 2, false, true, 1, cell->FirstChild()->Next()));
    EXPECT_EQ(Dump(), "a|T|R|avw");
    EXPECT_EQ(cell->ObjectAt(0), nullptr);
    ExpectOneUndoStep("a|T|R|#a#0|x#y#z|uv#w");
    cell = body->FirstPar->Next()->FirstCell();
    ExpectPairsAsBuilt();
}

TEST_F(DeletionTest, WholeTableRangesDeleteTheTable) {
    TParagraph* a = Add(u"top");
    TParagraph* table = Table(a, {2, 2});
    Add(u"end");
    TParagraph* last = table->RowAt(1)->CellAt(1);
    // From the start of the first cell to the end of the last, position 2 in "b1", the range
    // covers the table exactly, so its structure goes too, not just the cell texts.
    ASSERT_TRUE(cursor.DeleteText(table->FirstCell(), 0, false, true, 2, last));
    EXPECT_EQ(Dump(), "top|end");
    ExpectOneUndoStep("top|T|R|a0|a1|R|b0|b1|end");
    // A one-cell table only loses its text.
    TParagraph* lone = Table(body->GetLastPar(), {1});
    ASSERT_TRUE(cursor.DeleteText(lone->FirstCell(), 0, false, true, 2, lone->FirstCell()));
    EXPECT_EQ(Dump(), "top|T|R|a0|a1|R|b0|b1|end|T|R|");
}

TEST_F(DeletionTest, SelectionEndingInATablesLastCellDeletesTheTable) {
    TParagraph* a = Add(u"abc");
    TParagraph* table = Table(a, {2, 2});
    // The selection starts in the text before the table and ends at the very end of its last cell.
    // That is enough to remove the whole table along with "bc".
    Select(a, 1, table->RowAt(1)->CellAt(1), 2);
    ASSERT_TRUE(cursor.DeleteSelection(false, true));
    EXPECT_EQ(Dump(), "a");
    EXPECT_EQ(cursor.CaretPar, body->FirstPar);
    EXPECT_EQ(cursor.CaretPos, 1);
    ExpectOneUndoStep("abc|T|R|a0|a1|R|b0|b1");
}

TEST_F(DeletionTest, CellSelectionsDeleteRowsTablesOrEmptyCells) {
    TParagraph* a = Add(u"top");
    TParagraph* table = Table(a, {2, 2, 2});
    Add(u"end");
    Caret(table->RowAt(1)->CellAt(0), 0);
    ASSERT_TRUE(cursor.SelectRow(false));
    ASSERT_TRUE(cursor.DeleteSelection(false, false));
    EXPECT_EQ(Dump(), "top|T|R|a0|a1|R|c0|c1|end");
    ExpectOneUndoStep("top|T|R|a0|a1|R|b0|b1|R|c0|c1|end");
    table = body->FirstPar->Next();
    Caret(table->RowAt(0)->CellAt(1), 0);
    ASSERT_TRUE(cursor.SelectColumn(false));
    ASSERT_TRUE(cursor.DeleteSelection(false, false));
    // A column selection that does not cover the whole table empties its cells and keeps the grid.
    // The three emptied cells are listed in ClearedPars, and the caret stays in the top one.
    EXPECT_EQ(Dump(), "top|T|R|a0||R|b0||R|c0||end");
    EXPECT_EQ(cursor.ClearedPars.size(), 3u);
    EXPECT_EQ(cursor.CaretPar, table->RowAt(0)->CellAt(1));
    EXPECT_EQ(cursor.CellSelCount, 0);
    ExpectOneUndoStep("top|T|R|a0|a1|R|b0|b1|R|c0|c1|end");
    table = body->FirstPar->Next();
    // The first call starts a new cell selection and the next two add to it through their second
    // argument. Once all three rows are selected, the deletion takes the table itself.
    ASSERT_TRUE(cursor.SelectRowCells(table->RowAt(0), false, false));
    ASSERT_TRUE(cursor.SelectRowCells(table->RowAt(1), true, false));
    ASSERT_TRUE(cursor.SelectRowCells(table->RowAt(2), true, false));
    ASSERT_TRUE(cursor.DeleteSelection(false, false));
    EXPECT_EQ(Dump(), "top|end");
    ExpectOneUndoStep("top|T|R|a0|a1|R|b0|b1|R|c0|c1|end");
}

TEST_F(DeletionTest, ProtectedCellsRefuseACellDeletion) {
    TParagraph* a = Add(u"top");
    TParagraph* table = Table(a, {2, 2});
    engine.ProtectedProp.Include(P::ppParProtected);
    engine.ProtectedProp.Include(P::ppProtectSelectedTextToo);
    // Only "a1" is protected. The column selected first, "a0" and "b0", does not contain it;
    // selecting the row brings it in, and this one cell stops the deletion for all selected cells.
    // Here the refusal is reported by a false return, unlike DeleteText on protected text.
    table->RowAt(0)->CellAt(1)->SetAttr(AttrCode::ParProtected, 1);
    Caret(table->RowAt(0)->CellAt(0), 0);
    ASSERT_TRUE(cursor.SelectColumn(false));
    engine.Codes.clear();
    EXPECT_TRUE(cursor.SelectRow(true));
    EXPECT_FALSE(cursor.DeleteSelection(false, false));
    EXPECT_EQ(Dump(), "top|T|R|a0|a1|R|b0|b1");
}

}  // namespace
}  // namespace deletion_test
}  // namespace richtext
