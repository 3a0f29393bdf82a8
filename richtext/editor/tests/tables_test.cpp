// The editor's tables: new tables by flag, the indents of an inserted table,
// widths as shares of the room available, rows, columns and cells changed
// at the caret and undone in one step, and borders applied by template,
// flag and mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "richtext/editor/rtfedit.h"
#include "richtext/editor/tests/editor_fixture.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/attrinterfaces.h"
#include "richtext/model/charattrs.h"
#include "richtext/model/cursor.h"
#include "richtext/model/docprops.h"
#include "richtext/model/pagesetup.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/textblock.h"

namespace richtext {
namespace tables_test {
namespace {

using testing::TEditorForm;
namespace A = AttrCode;

// The caret starts at position 6, the end of the six-letter "Before", so a table added there
// follows that paragraph instead of splitting it. Tests later reach the table again through
// before->Next().
struct TTablePage {
    TTablePage() {
        const uint32_t word = f.Look();
        before = f.Add(u"Before", word);
        f.Show();
        e().SetCPPosition(6);
    }
    TLXOCustomRtfEdit& e() { return *f.Editor; }
    // A table of Cols x Rows after the first paragraph, the caret in its
    // first cell.
    TParagraph* Table(int32_t cols, int32_t rows, int32_t flags = 16) {
        // Flags passed here must include 16: with it AddTable hands back a cell, which is what the
        // step to cell->Table() starts from. Without it the table paragraph itself comes back.
        TLXOTextStyle style(e().GetDataCollection()->DocumentProps());
        TParagraph* cell = e().AddTable(cols, rows, nullptr, 0, &style, flags);
        EXPECT_NE(cell, nullptr);
        return cell ? cell->Table() : nullptr;
    }
    // Row and column count from 0 and must exist, as nothing is checked here. The selection is
    // dropped first so that the next command works from the caret alone.
    void CaretIn(TParagraph* table, int32_t row, int32_t col) {
        e().HideSelection();
        e().GetCursor()->CaretPar = table->RowAt(row)->CellAt(col);
        e().GetCursor()->CaretPos = 0;
    }
    TEditorForm f;
    TParagraph* before = nullptr;
};

// One entry per row, because rows of the same table can differ in length: combining a whole row of
// a 3 x 3 table gives {3, 3, 1}.
std::vector<int32_t> CellCounts(TParagraph* table) {
    std::vector<int32_t> counts;
    for (TParagraph* r = table->FirstChild(); r; r = r->Next()) counts.push_back(r->ChildCount());
    return counts;
}

// Must run before the edits that a test wants to take back; the tests that call Undo do this
// before they add their first table.
void WithUndo(TLXOCustomRtfEdit& e) {
    e.GetEngine()->EditOptions.Include(TLXOEditOption::lxoActivateUndo);
}

TEST(AddTable, AHeaderRowAndWidthsThatAddUpToTenThousand) {
    TTablePage t;
    TLXOTextStyle style(t.e().GetDataCollection()->DocumentProps());
    style.SetAttr(A::SpaceAfter, 60);
    TParagraph* table = t.e().AddTable(3, 2, nullptr, 0, &style, 2);
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->ParType(), kParTypeTable);
    EXPECT_EQ(table->Prev(), t.before);
    // Flag 2 adds the header on top of the two rows asked for, hence three.
    ASSERT_EQ(table->RowCount(), 3);
    EXPECT_TRUE(table->RowAt(0)->HasState(kParHeaderRow));
    EXPECT_FALSE(table->RowAt(1)->HasState(kParHeaderRow));
    for (int32_t r = 0; r < 3; ++r) {
        SCOPED_TRACE(r);
        TParagraph* row = table->RowAt(r);
        ASSERT_EQ(row->ColCount(), 3);
        // The shares are hundredths of a percent. 10000 / 3 gives 3333 for each column, and the
        // last one takes the remaining 1, so that the row adds up to exactly 10000.
        const int32_t expected[] = {3333, 3333, 3334};
        for (int32_t c = 0; c < 3; ++c) {
            EXPECT_EQ(row->CellAt(c)->GetAttr(A::ColWidthPercent, 0), expected[c]);
            EXPECT_EQ(row->CellAt(c)->GetAttr(A::SpaceAfter, 0), 60);
            // Flag 1 was not given, so the cells carry no border bits.
            EXPECT_FALSE(row->CellAt(c)->GetAttr(A::BorderFlags, 0));
        }
    }
    // Zero rows give no table at all, even though flag 2 would have added a header row.
    EXPECT_EQ(t.e().AddTable(3, 0, nullptr, 0, &style, 2), nullptr);
}

TEST(AddTable, FlagsForBordersFooterCaretEndAndAnAbortingCallback) {
    TTablePage t;
    TLXOCustomRtfEdit& e = t.e();
    TLXOTextStyle style(e.GetDataCollection()->DocumentProps());
    // Borders, a footer row, the caret into the first cell.
    TParagraph* cell = e.AddTable(2, 2, nullptr, 0, &style, 1 | 4 | 16);
    ASSERT_NE(cell, nullptr);
    EXPECT_TRUE(cell->HasState(kParCell));
    EXPECT_EQ(e.GetCursor()->CaretPar, cell);
    TParagraph* table = cell->Table();
    // Two data rows and the footer that flag 4 adds below them.
    ASSERT_EQ(table->RowCount(), 3);
    EXPECT_TRUE(table->RowAt(2)->HasState(kParFooterRow));
    for (int32_t r = 0; r < 3; ++r)
        for (int32_t c = 0; c < 2; ++c) {
            // Row and column share one trace number: 21 stands for row 2, column 1.
            SCOPED_TRACE(r * 10 + c);
            TParagraph* x = table->RowAt(r)->CellAt(c);
            // The edge bits are 1 left, 2 top, 4 right and 8 bottom. Upper rows have 1 + 2 + 4 = 7
            // and leave the line below to the next row's top edge; only the last row adds 8,
            // giving 15.
            EXPECT_EQ(x->GetAttr(A::BorderFlags, 0), r == 2 ? 15 : 7);
            EXPECT_EQ(x->GetAttr(A::BorderWidth, 0), 10);
        }
    // At the end of the text: the table paragraph comes back.
    TParagraph* last = e.AddTable(1, 1, nullptr, 0, &style, 32);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->ParType(), kParTypeTable);
    // The caret was still in a cell of the first table. No next paragraph and no parent show that
    // flag 32 ignored it and put the table at the top level, after everything else.
    EXPECT_EQ(last->Next(), nullptr);
    EXPECT_EQ(last->Parent(), nullptr);
    // The callback hears every cell and stops after the second data row;
    // the footer row still comes.
    std::vector<std::string> heard;
    // Each call is recorded as "user:kind:column". Data rows report their number from 1 as the
    // kind, the footer reports -2, and columns count from 1.
    const auto callback = [&](intptr_t user, int32_t kind, int32_t column, TParagraph* c) {
        heard.push_back(std::to_string(user) + ":" + std::to_string(kind) + ":" +
                        std::to_string(column));
        EXPECT_TRUE(c->HasState(kParCell));
        // Set during the second data row, this keeps that row and drops the other three of the
        // five. The test never resets it, yet the second call below still gets its two rows, so a
        // leftover value does not cut the next table short.
        if (kind == 2) e.AbortTable = true;
    };
    TParagraph* stopped = e.AddTable(1, 5, callback, 9, &style, 8 | 4);
    ASSERT_NE(stopped, nullptr);
    EXPECT_EQ(heard, (std::vector<std::string>{"9:1:1", "9:2:1", "9:-2:1"}));
    EXPECT_EQ(stopped->RowCount(), 3);
    heard.clear();
    e.HideSelection();
    e.GetCursor()->CaretPar = t.before;
    e.GetCursor()->CaretPos = 0;
    TParagraph* noFooter = e.AddTable(1, 5, callback, 1, &style, 8);
    // The same stop without flag 4 leaves just the two data rows.
    EXPECT_EQ(noFooter->RowCount(), 2);
}

TEST(AddTable, CellsTakeTheWritingAttributesUnlessTheyKeepTheirOwn) {
    TTablePage t;
    TLXOCustomRtfEdit& e = t.e();
    // Bold makes the writing attributes differ from the plain look, so that comparing attribute
    // indexes below can tell a cell that took them from one that did not.
    e.GetWritingAttr()->IncludeStyle(static_cast<int32_t>(TOneWrtStyle::afsBold));
    const uint32_t writing = e.GetDataCollection()->WritingAttributes()->GetCharAttrIndex();
    TLXOTextStyle style(e.GetDataCollection()->DocumentProps());
    TParagraph* taking = e.AddTable(2, 1, nullptr, 0, &style, 8 | 16);
    ASSERT_NE(taking, nullptr);
    EXPECT_EQ(taking->ParEndWord(), writing);
    e.HideSelection();
    e.GetCursor()->CaretPar = t.before;
    e.GetCursor()->CaretPos = 6;
    // The flags differ from the first call only by 64, so that bit alone accounts for the
    // different outcome.
    TParagraph* keeping = e.AddTable(2, 1, nullptr, 0, &style, 8 | 16 | 64);
    ASSERT_NE(keeping, nullptr);
    EXPECT_NE(keeping->ParEndWord(), writing);
}

TEST(AddTable, InsertTableLimitsTheIndentsOfTheCaretParagraph) {
    TTablePage t;
    // All three indents lie beyond what a cell accepts, so each one has to be cut back: 720 to
    // 360, -900 to -360 and 1000 to 360.
    t.before->SetAttr(A::IndentLeft, 720);
    t.before->SetAttr(A::IndentFirst, -900);
    t.before->SetAttr(A::IndentRight, 1000);
    TParagraph* cell = t.e().InsertTable(2, 2, true);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(t.e().GetActiveCell(), cell);
    EXPECT_EQ(t.e().GetActiveTable(), cell->Table());
    EXPECT_EQ(t.e().GetActiveRow(), cell->Row());
    EXPECT_TRUE(t.e().InTable());
    EXPECT_EQ(cell->GetAttr(A::IndentLeft, 0), 360);
    // The first line may hang back only as far as the left indent reaches: 360 - 360 = 0, the edge
    // of the cell.
    EXPECT_EQ(cell->GetAttr(A::IndentFirst, 0), -360);
    EXPECT_EQ(cell->GetAttr(A::IndentRight, 0), 360);
    // The cell is in the upper of two rows, so it has left, top and right (7) but no bottom edge.
    EXPECT_EQ(cell->GetAttr(A::BorderFlags, 0), 15 & ~8);
}

TEST(AddTable, ANewTableIsOneUndoStep) {
    TTablePage t;
    TLXOCustomRtfEdit& e = t.e();
    WithUndo(e);
    // Closes whatever was recorded before, so that the single Undo below can take back the table
    // and nothing else.
    e.GetDataCollection()->StartNewUndoStep();
    ASSERT_NE(e.InsertTable(2, 2, false), nullptr);
    ASSERT_NE(t.before->Next(), nullptr);
    ASSERT_TRUE(e.Undo());
    // The paragraph is fetched from the body again after Undo instead of through the pointer held
    // from before the edit.
    EXPECT_EQ(e.GetBodyBlock()->GetFirstPar()->Next(), nullptr);
    EXPECT_EQ(e.GetBodyBlock()->GetFirstPar()->GetAnsiText(1252), "Before");
    // A paragraph split at the caret for the table comes back whole.
    e.SetCPPosition(3);
    e.GetDataCollection()->StartNewUndoStep();
    TParagraph* cell = e.InsertTable(1, 1, false);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->Table()->Prev()->GetAnsiText(1252), "Bef");
    ASSERT_TRUE(e.Undo());
    TParagraph* first = e.GetBodyBlock()->GetFirstPar();
    EXPECT_EQ(first->GetAnsiText(1252), "Before");
    EXPECT_EQ(first->Next(), nullptr);
}

TEST(AddTable, AdjustTableWidthsAsSharesOfThePageAndNoDivisionWithoutRoom) {
    TTablePage t;
    TLXOCustomRtfEdit& e = t.e();
    TParagraph* table = t.Table(2, 1);
    table->SetAttr(A::BoxWidth, 4000);
    TTextHeader* header = e.Header();
    // The room is what the margins leave of the page. The expected share is the table width times
    // 10000 divided by it: 4000 in a room of 8000 would give 5000, which is half.
    const int32_t room = header->PageWidth() - header->LeftMargin() - header->RightMargin();
    ASSERT_GT(room, 0);
    e.AdjustTableWidths(true);
    EXPECT_EQ(table->GetAttr(A::BoxWidthPercent, 0),
              static_cast<int32_t>(std::min(10000.0, std::round(4000.0 * 10000 / room))));
    int32_t box = 0;
    // The share replaces the absolute width; the two are not kept side by side.
    EXPECT_FALSE(table->FindAttr(A::BoxWidth, box));
    // Margins as wide as the page: the table keeps its absolute width.
    table->DeleteAttr(A::BoxWidthPercent);
    table->SetAttr(A::BoxWidth, 4000);
    header->SetLeftMargin(header->PageWidth() / 2);
    // Taking the rest instead of a second half makes the margins add up to the page width even
    // when it is odd: 11907 splits into 5953 and 5954. The room is then exactly 0.
    header->SetRightMargin(header->PageWidth() - header->PageWidth() / 2);
    e.AdjustTableWidths(true);
    EXPECT_EQ(table->GetAttr(A::BoxWidth, 0), 4000);
    EXPECT_FALSE(table->FindAttr(A::BoxWidthPercent, box));
    // Text wrapped at the window: its width less the offset counts; an
    // offset wider than the window leaves the absolute width.
    e.SetWordWrap(true);
    TEditorForm::Settle();
    // Pixels become twips at 1440 to the inch, with 96 pixels per inch assumed when the engine
    // reports no resolution: 960 pixels at 96 are 14400 twips.
    const int32_t windowTwips = e.GetEngine()->ClientWidth * 1440 /
                                (e.GetEngine()->ScreenRes > 0 ? e.GetEngine()->ScreenRes : 96);
    e.SetXOffset(100);
    e.AdjustTableWidths(true);
    // The margins still leave no room on the page, so a share can only have come from the window.
    // The table also still had its absolute width of 4000 from the step before.
    EXPECT_EQ(
        table->GetAttr(A::BoxWidthPercent, 0),
        static_cast<int32_t>(std::min(10000.0, std::round(4000.0 * 10000 / (windowTwips - 100)))));
    table->DeleteAttr(A::BoxWidthPercent);
    table->SetAttr(A::BoxWidth, 4000);
    // The room becomes -500 here, so this covers a negative divisor where the margins above
    // covered zero.
    e.SetXOffset(windowTwips + 500);
    e.AdjustTableWidths(true);
    EXPECT_EQ(table->GetAttr(A::BoxWidth, 0), 4000);
    EXPECT_FALSE(table->FindAttr(A::BoxWidthPercent, box));
}

TEST(TableRows, DeletingInsertingAndMergesEachUndoneInOneStep) {
    TTablePage t;
    TLXOCustomRtfEdit& e = t.e();
    WithUndo(e);
    TLXORTFDataCollection* doc = e.GetDataCollection();
    // The only row: the table goes, the caret to the end of "Before".
    TParagraph* single = t.Table(2, 1);
    doc->StartNewUndoStep();
    ASSERT_TRUE(e.DeleteRow());
    EXPECT_EQ(t.before->Next(), nullptr);
    EXPECT_EQ(e.GetCursor()->CaretPar, t.before);
    // The table took the caret's cell with it, so the caret falls back to the end of the paragraph
    // before, behind all six letters.
    EXPECT_EQ(e.GetCursor()->CaretPos, 6);
    ASSERT_TRUE(e.Undo());
    // Undo brings the table back, and it is looked up afresh from its neighbour. The later undo
    // steps in this test do the same before they use the table again.
    single = t.before->Next();
    ASSERT_NE(single, nullptr);
    EXPECT_EQ(single->RowCount(), 1);
    // Outside a table nothing happens.
    e.GetCursor()->CaretPar = t.before;
    EXPECT_FALSE(e.DeleteRow());
    EXPECT_FALSE(e.InsertRowBelow());
    EXPECT_FALSE(e.DeleteColumn());
    // Clears the restored table away so that the next one again comes directly after "Before".
    single->DeletePar();

    // The last row with a bottom border passes it on.
    TParagraph* table = t.Table(2, 3, 1 | 16);
    ASSERT_EQ(table->RowAt(2)->CellAt(0)->GetAttr(A::BorderFlags, 0) & 8, 8);
    // Only the last row starts with bit 8, so finding it on row 1 after the deletion proves that
    // it was handed up.
    ASSERT_EQ(table->RowAt(1)->CellAt(1)->GetAttr(A::BorderFlags, 0) & 8, 0);
    t.CaretIn(table, 2, 1);
    doc->StartNewUndoStep();
    ASSERT_TRUE(e.DeleteRow());
    ASSERT_EQ(table->RowCount(), 2);
    for (int32_t c = 0; c < 2; ++c)
        EXPECT_EQ(table->RowAt(1)->CellAt(c)->GetAttr(A::BorderFlags, 0) & 8, 8);
    // The caret goes to the first cell of the row that is now last, though it stood in the second
    // column.
    EXPECT_EQ(e.GetCursor()->CaretPar, table->RowAt(1)->CellAt(0));
    ASSERT_TRUE(e.Undo());
    table = t.before->Next();
    EXPECT_EQ(table->RowCount(), 3);

    // A vertical merge through rows 2 and 3 of column 1: a row below row 2
    // keeps the continuation, a row below row 3 (the merge's last) not.
    table->RowAt(1)->CellAt(0)->State().Include(kParVMergeCont);
    table->RowAt(2)->CellAt(0)->State().Include(kParVMergeCont);
    t.CaretIn(table, 1, 1);
    doc->StartNewUndoStep();
    ASSERT_TRUE(e.InsertRowBelow());
    ASSERT_EQ(table->RowCount(), 4);
    // The row beneath the new one continues the merge, so the new cell must continue it too, or
    // the merged area would be torn in two.
    EXPECT_TRUE(table->RowAt(2)->CellAt(0)->HasState(kParVMergeCont));
    EXPECT_EQ(e.GetCursor()->CaretPar, table->RowAt(2)->CellAt(0));
    t.CaretIn(table, 3, 1);
    ASSERT_TRUE(e.InsertRowBelow());
    ASSERT_EQ(table->RowCount(), 5);
    // Nothing below row 3 belongs to the merge, so copying the state here would have made it one
    // row longer.
    EXPECT_FALSE(table->RowAt(4)->CellAt(0)->HasState(kParVMergeCont));
    t.CaretIn(table, 0, 0);
    ASSERT_TRUE(e.InsertRowAbove());
    ASSERT_EQ(table->RowCount(), 6);
    EXPECT_EQ(e.GetCursor()->CaretPar, table->RowAt(0)->CellAt(0));
    // Each insertion is one undo step.
    for (int32_t rows : {5, 4, 3}) {
        ASSERT_TRUE(e.Undo());
        table = t.before->Next();
        EXPECT_EQ(table->RowCount(), rows);
    }
}

TEST(TableColumns, DeletedInsertedAndCombinedEachUndoneInOneStep) {
    TTablePage t;
    TLXOCustomRtfEdit& e = t.e();
    WithUndo(e);
    TLXORTFDataCollection* doc = e.GetDataCollection();
    TParagraph* table = t.Table(3, 3);
    // The text in what is both the trace message and the key that picks the command below.
    // Changing it in one place only sends the case to the last branch, which combines cells.
    struct TCase {
        const char* what;
        int32_t row, col;
        std::vector<int32_t> counts;
    };
    // Each case starts from the full 3 x 3 table, because the one before was undone. Inserting at
    // the selection lengthens every row, while inserting beside the caret cell lengthens only the
    // caret's row: {3, 4, 3}.
    const TCase kCases[] = {
        {"delete column", 1, 1, {2, 2, 2}},
        {"insert column left at the selection", 0, 2, {4, 4, 4}},
        {"insert column right of the caret cell", 1, 0, {3, 4, 3}},
        {"combine a selected row", 2, 0, {3, 3, 1}},
    };
    for (const TCase& c : kCases) {
        SCOPED_TRACE(c.what);
        t.CaretIn(table, c.row, c.col);
        doc->StartNewUndoStep();
        const std::string what = c.what;
        bool done = false;
        if (what == "delete column") {
            done = e.DeleteColumn();
            // The former third cell has moved up to index 1, and the caret is in it.
            EXPECT_EQ(e.GetCursor()->CaretPar, table->RowAt(1)->CellAt(1));
        } else if (what == "insert column left at the selection") {
            done = e.InsertColumnAtSelection(true);
            // The new cell takes its width from the caret's cell. Together they still have the
            // 3334 of the old last column, so the row total stays at 10000.
            EXPECT_EQ(table->RowAt(0)->CellAt(2)->GetAttr(A::ColWidthPercent, 0) +
                          table->RowAt(0)->CellAt(3)->GetAttr(A::ColWidthPercent, 0),
                      3334);
        } else if (what == "insert column right of the caret cell") {
            done = e.InsertColumn(false);
        } else {
            // Combining works on selected cells, so the row is selected first; its three cells
            // become one.
            ASSERT_TRUE(e.SelectRow());
            done = e.CombineSelectedCells();
        }
        EXPECT_TRUE(done);
        EXPECT_EQ(CellCounts(table), c.counts);
        ASSERT_TRUE(e.Undo());
        table = t.before->Next();
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(CellCounts(table), (std::vector<int32_t>{3, 3, 3}));
    }
    // Selecting the caret's cell.
    t.CaretIn(table, 1, 1);
    EXPECT_TRUE(e.SelectCurrentCell());
    EXPECT_TRUE(table->RowAt(1)->CellAt(1)->HasState(kParCellSelected));
    EXPECT_FALSE(table->RowAt(1)->CellAt(0)->HasState(kParCellSelected));
}

// The BorderFlags of every cell of a 3 x 3 table, row by row.
std::vector<int32_t> FlagsOf(TParagraph* table, uint8_t code = A::BorderFlags) {
    // A cell without the attribute reads as 0, so a missing value and a stored zero look the same
    // here. Passing another code reads widths or types in the same order.
    std::vector<int32_t> out;
    for (TParagraph* r = table->FirstChild(); r; r = r->Next())
        for (TParagraph* c = r->FirstChild(); c; c = c->Next()) out.push_back(c->GetAttr(code, 0));
    return out;
}

TEST(Borders, OuterAndInnerBordersOfAWholeTable) {
    TTablePage t;
    TLXOCustomRtfEdit& e = t.e();
    TParagraph* table = t.Table(3, 3);
    t.CaretIn(table, 1, 1);
    ASSERT_TRUE(e.SetOuterBorders(true, 20, 5));
    // Each cell gets only the edges it has on the outside: the top left corner 1 + 2 = 3, the
    // bottom right 4 + 8 = 12, the middle none.
    EXPECT_EQ(FlagsOf(table), (std::vector<int32_t>{3, 2, 6, 1, 0, 4, 9, 8, 12}));
    EXPECT_EQ(FlagsOf(table, A::BorderWidthL),
              (std::vector<int32_t>{20, 0, 0, 20, 0, 0, 20, 0, 0}));
    EXPECT_EQ(FlagsOf(table, A::BorderWidthT),
              (std::vector<int32_t>{20, 20, 20, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(FlagsOf(table, A::BorderWidthR),
              (std::vector<int32_t>{0, 0, 20, 0, 0, 20, 0, 0, 20}));
    EXPECT_EQ(FlagsOf(table, A::BorderWidthB),
              (std::vector<int32_t>{0, 0, 0, 0, 0, 0, 20, 20, 20}));
    // The inner edges on a fresh table after "Before".
    e.HideSelection();
    e.GetCursor()->CaretPar = t.before;
    e.GetCursor()->CaretPos = 6;
    TParagraph* second = t.Table(3, 3, 8 | 16);
    t.CaretIn(second, 0, 0);
    ASSERT_TRUE(e.SetInnerBorders(true, 10, 5));
    // Each inner line is flagged once, by the cell to its right as a left edge or by the cell
    // below it as a top edge. The middle cell thus has 1 + 2 = 3, and bits 4 and 8 do not occur.
    EXPECT_EQ(FlagsOf(second), (std::vector<int32_t>{0, 1, 1, 2, 3, 3, 2, 3, 3}));
    EXPECT_EQ(FlagsOf(second, A::BorderWidthL),
              (std::vector<int32_t>{0, 10, 10, 0, 10, 10, 0, 10, 10}));
    EXPECT_EQ(FlagsOf(second, A::BorderWidthT),
              (std::vector<int32_t>{0, 0, 0, 10, 10, 10, 10, 10, 10}));
    // The widths, unlike the flags, are written on both sides of an inner line: the first two
    // columns get a right width although their right bit is not set.
    EXPECT_EQ(FlagsOf(second, A::BorderWidthR),
              (std::vector<int32_t>{10, 10, 0, 10, 10, 0, 10, 10, 0}));
    EXPECT_EQ(FlagsOf(second, A::BorderWidthB),
              (std::vector<int32_t>{10, 10, 10, 10, 10, 10, 0, 0, 0}));
}

TEST(Borders, ModesOfRowsColumnsAndSelectedCells) {
    struct TCase {
        int32_t mode;
        bool selectRow;  // the caret's row selected as cells
        std::vector<int32_t> flags;
    };
    // Outer has every edge, Inner none; the caret in the middle cell.
    const TCase kCases[] = {
        {3, false, {0, 7, 0, 0, 5, 0, 0, 13, 0}},      {4, false, {0, 0, 0, 11, 10, 14, 0, 0, 0}},
        {6, false, {11, 10, 14, 0, 0, 0, 0, 0, 0}},    {7, false, {0, 0, 0, 0, 0, 0, 11, 10, 14}},
        {8, false, {11, 10, 14, 0, 0, 0, 11, 10, 14}}, {9, false, {0, 0, 0, 11, 10, 14, 0, 0, 0}},
        {0, true, {0, 0, 0, 11, 10, 14, 0, 0, 0}},
    };
    for (const TCase& c : kCases) {
        SCOPED_TRACE(c.mode);
        // A new editor for each case, so that no borders are carried over from the mode before.
        TTablePage t;
        TLXOCustomRtfEdit& e = t.e();
        TParagraph* table = t.Table(3, 3);
        t.CaretIn(table, 1, 1);
        if (c.selectRow) {
            ASSERT_TRUE(e.SelectRow());
        }
        TLXORTFProps* props = e.GetDataCollection()->DocumentProps();
        // Inner stays empty, which is why edges between two cells of the same box get no bit.
        TLXOTextStyle inner(props), outer(props);
        outer.SetAttr(A::BorderFlags, 15);
        outer.SetAttr(A::BorderTypeL, 2);
        ASSERT_TRUE(e.ApplyBorders(&inner, &outer, 1 | 2, c.mode));
        EXPECT_EQ(FlagsOf(table), c.flags);
        // Types follow the same edges: the left type only on cells that had
        // an outer left edge.
        std::vector<int32_t> types = FlagsOf(table, A::BorderTypeL);
        // Only the left type was set in Outer, so it may appear just where bit 1 is: a cell with
        // 11 has type 2, its neighbour with 10 has 0.
        for (size_t k = 0; k < types.size(); ++k) EXPECT_EQ(types[k], (c.flags[k] & 1) ? 2 : 0);
    }
}

TEST(Borders, ParagraphsOfASelectionRemovingCodesAndAReadOnlyEditor) {
    TEditorForm f;
    const uint32_t word = f.Look();
    std::vector<TParagraph*> pars;
    for (const char16_t* text : {u"one", u"two", u"three", u"four"})
        pars.push_back(f.Add(text, word));
    f.Show();
    TLXOCustomRtfEdit& e = *f.Editor;
    TLXORTFProps* props = e.GetDataCollection()->DocumentProps();
    TLXOTextStyle inner(props), outer(props);
    outer.SetAttr(A::BorderFlags, 15);
    outer.SetAttr(A::BorderWidth, 30);
    // "two" starts with the group bit 1024 already set, so the test also sees that the bit is
    // taken away from a paragraph that is not the last of the selection.
    pars[1]->SetAttr(A::BorderFlags, 15 | 1024);
    // "two" to "three" selected: the group bit on the last only.
    e.SetSelPosLen(5, 6, false);
    ASSERT_TRUE(e.ApplyBorders(&inner, &outer, 1 | 4, 0));
    const std::vector<int32_t> expected = {0, 15, 15 | 1024, 0};
    for (size_t k = 0; k < pars.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(pars[k]->GetAttr(A::BorderFlags, 0), expected[k]);
        EXPECT_EQ(pars[k]->GetAttr(A::BorderWidth, 0), expected[k] ? 30 : 0);
    }
    // Flags 1 with an Outer without BorderFlags: every border code goes.
    pars[3]->SetAttr(A::BorderTypeL, 2);
    pars[3]->SetAttr(A::BorderColorB, 4);
    pars[3]->SetAttr(A::BorderFlags, 9);
    pars[3]->SetAttr(A::BGColor, 3);
    e.HideSelection();
    e.GetCursor()->CaretPar = pars[3];
    TLXOTextStyle none(props);
    ASSERT_TRUE(e.ApplyBorders(&inner, &none, 1, 1));
    // The loop relies on the border codes being numbered without a gap from BorderTypeL up to
    // BorderFlags. FindAttr is used because GetAttr with a default of 0 could not tell a removed
    // code from one stored as 0.
    for (uint8_t code = A::BorderTypeL; code <= A::BorderFlags; ++code) {
        int32_t v = 0;
        EXPECT_FALSE(pars[3]->FindAttr(code, v)) << int(code);
    }
    EXPECT_EQ(pars[3]->GetAttr(A::BGColor, 0), 3);
    // A read-only editor changes nothing.
    e.SetReadonly(true);
    // "one" has had no borders so far, so a remaining 0 shows that both refused calls left it
    // untouched.
    e.GetCursor()->CaretPar = pars[0];
    EXPECT_FALSE(e.ApplyBorders(&inner, &outer, 1, 1));
    EXPECT_FALSE(e.SetOuterBorders(true, 20, 1));
    EXPECT_EQ(pars[0]->GetAttr(A::BorderFlags, 0), 0);
}

}  // namespace
}  // namespace tables_test
}  // namespace richtext
