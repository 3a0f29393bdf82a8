// Table column widths: the grid with its merged runs, MeasureWidths over
// fixed, percentage and flexible cells, and the stored widths written back
// by CalcTableWidth, GetMaxTableWidth and FitTableWidths.
#include "richtext/model/tablewidths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "richtext/model/tests/doc_doubles.h"
#include "richtext/model/tests/table_builder.h"

namespace richtext {
namespace tablewidths_test {
namespace {

using testing::TEditFixture;

// 150 twips of cell padding at the test properties' 96 dots per inch.
constexpr int32_t kPad = 10;

// Fixture for the column width tests. TEditFixture supplies the document, its body and Add, and
// the helpers build a table, measure it and flatten its cell values into one vector in row order,
// so that a whole table compares against one literal list. Widths come in two units: measured
// widths are pixels at 96 dots per inch, stored attributes and layout widths are twips, and 15
// twips make a pixel.
struct TableWidthsTest : ::testing::Test, TEditFixture {
    // Undo stays off for the whole test. TEditFixture is a base, so doc already exists here and
    // still exists when the destructor turns undo on again.
    TableWidthsTest() { doc.DisableUndo(); }
    ~TableWidthsTest() override { doc.EnableUndo(); }

    // A table after a new paragraph, one row per entry, cells holding the
    // given texts.
    TParagraph* Table(const std::vector<std::vector<std::u16string>>& rows) {
        // Each call adds its own anchor, so a test can build several tables that do not depend on
        // each other.
        TParagraph* anchor = Add(u"");
        TParagraph* table = TParagraph::CreateTable(anchor);
        for (const auto& texts : rows) {
            TLXOTableRowStyle* builder = table->BeginRow(nullptr, true);
            for (const std::u16string& t : texts) builder->AddCell()->SetText(t, 0);
            TParagraph::EndRow(builder);
        }
        return table;
    }
    // Measured widths in pixels, row after row: in a table of two rows with two cells each, index
    // 2 is the first cell of the second row. Rows may differ in length.
    std::vector<int32_t> CellWidths(TParagraph* table) {
        std::vector<int32_t> out;
        for (TParagraph* row = table->FirstChild(); row; row = row->Next())
            for (TParagraph* cell = row->FirstChild(); cell; cell = cell->Next())
                out.push_back(cell->MeasuredWidth());
        return out;
    }
    // The same flat order as CellWidths, with -1 for a cell that lacks the attribute, so a missing
    // width can be told from a stored 0.
    std::vector<int32_t> Attrs(TParagraph* table, uint8_t code) {
        std::vector<int32_t> out;
        for (TParagraph* row = table->FirstChild(); row; row = row->Next())
            for (TParagraph* cell = row->FirstChild(); cell; cell = cell->Next())
                out.push_back(cell->GetAttr(code, -1));
        return out;
    }
    // For tests that need just the returned width. Both outputs start at zero because
    // MeasureWidths raises them and leaves larger values standing.
    int32_t Measure(TParagraph* par, int32_t available, bool final) {
        int32_t natural = 0, minimum = 0;
        return MeasureWidths(par, available, final, natural, minimum);
    }
};

// Rows of 4, 2 and 3 cells give a grid as wide as the longest row, with zero flags where a shorter
// row has no cell. A run begins at the cell before the first continuation: cells 1 and 2 of the
// first row continue, so cell 0 carries the start and cell 2 both continue and end.
TEST_F(TableWidthsTest, GridMarksMergedRuns) {
    TParagraph* table = Table({{u"a", u"b", u"c", u"d"}, {u"e", u"f"}, {u"g", u"h", u"i"}});
    TParagraph* r0 = table->FirstChild();
    r0->CellAt(1)->State().Include(kParHMergeCont);
    r0->CellAt(2)->State().Include(kParHMergeCont);
    TParagraph* r1 = r0->Next();
    // Set on a first cell on purpose. Building the grid removes this state from the paragraph
    // itself, so the constructor changes the table it reads.
    r1->CellAt(0)->State().Include(kParHMergeCont);
    r1->CellAt(1)->State().Include(kParHMergeCont);
    TParagraph* r2 = r1->Next();
    r2->CellAt(2)->State().Include(kParHMergeCont);
    TLXORowColArray grid(table);
    EXPECT_EQ(grid.RowCount(), 3);
    EXPECT_EQ(grid.ColCount(), 4);
    EXPECT_FALSE(grid.EqualColumns());
    // One more than the 3 * 4 = 12 positions of rows times columns.
    EXPECT_EQ(grid.EntryCount(), 13);
    const uint16_t kExpected[3][4] = {
        {kGridRunStart, kGridRunContinue, kGridRunContinue | kGridRunEnd, 0},
        {kGridRunStart, kGridRunContinue | kGridRunEnd, 0, 0},
        {0, kGridRunStart, kGridRunContinue | kGridRunEnd, 0},
    };
    for (int32_t r = 0; r < 3; ++r)
        for (int32_t c = 0; c < 4; ++c) {
            SCOPED_TRACE(std::to_string(r) + "," + std::to_string(c));
            EXPECT_EQ(grid.GetFlags(r, c), kExpected[r][c]);
        }
    // A continuation cannot begin a row.
    EXPECT_FALSE(r1->CellAt(0)->HasState(kParHMergeCont));
    EXPECT_EQ(grid.GetCell(1, 1), r1->CellAt(1));
    // Column 2 lies inside the grid, but the second row has just two cells, so there is no
    // paragraph to return.
    EXPECT_EQ(grid.GetCell(1, 2), nullptr);
    EXPECT_EQ(grid.GetCell(3, 0), nullptr);
    EXPECT_EQ(grid.GetCell(0, -1), nullptr);
    // Writes outside the grid are dropped and reads there give 0, so callers may step over an edge
    // without checking first.
    grid.SetRightEdge(5, 5, 7);
    grid.SetFlags(-1, 0, 7);
    EXPECT_EQ(grid.GetRightEdge(5, 5), 0);
    EXPECT_EQ(grid.GetNaturalEdge(0, 4), 0);
}

TEST_F(TableWidthsTest, GridRefusesOtherParagraphs) {
    TParagraph* p = Add(u"x");
    // A try block rather than EXPECT_THROW, because the message is compared too.
    try {
        TLXORowColArray grid(p);
        ADD_FAILURE() << "no exception";
    } catch (const platform::Exception& e) {
        EXPECT_STREQ(e.what(), "TLXORowColArray can only be used with tables.");
    }
}

// A percentage counts relative to the sum of the first row, not to 10000: two cells of 1000 sum to
// 2000, so each gets 1000 / 2000 of the 1000 pixels, which is 500.
TEST_F(TableWidthsTest, PercentagesReadAgainstTheFirstRowSum) {
    TParagraph* table = Table({{u"a", u"b"}, {u"c", u"d"}});
    for (TParagraph* cell = table->FirstRow()->FirstChild(); cell; cell = cell->Next())
        cell->SetAttr(AttrCode::ColWidthPercent, 1000);
    for (TParagraph* cell = table->LastRow()->FirstChild(); cell; cell = cell->Next())
        cell->SetAttr(AttrCode::ColWidthPercent, 1000);
    Measure(table, 1000, true);
    EXPECT_EQ(CellWidths(table), (std::vector<int32_t>{500, 500, 500, 500}));
    EXPECT_TRUE(table->HasState(kParTableLayoutValid));
    // The same cells in a nested table are not fixed.
    TParagraph* nested = testing::BuildNamedTable(table->FirstRow()->FirstCell(), {2});
    // The anchor is a cell, so the table must have become its child. The expectations below mean
    // nothing if it landed after the cell instead.
    ASSERT_EQ(nested->Parent(), table->FirstRow()->FirstCell());
    for (TParagraph* cell = nested->FirstRow()->FirstChild(); cell; cell = cell->Next())
        cell->SetAttr(AttrCode::ColWidthPercent, 1000);
    Measure(nested, 1000, true);
    EXPECT_FALSE(nested->HasState(kParTableLayoutValid));
    const std::vector<int32_t> widths = CellWidths(nested);
    // Without fixed widths the split depends on the cells' contents, so just the total is checked.
    EXPECT_EQ(widths[0] + widths[1], 1000);
}

// The first cell of a merged run takes the width of both columns and the continuation gets 0. The
// second row is not merged and still has to fill the same 600 pixels.
TEST_F(TableWidthsTest, MergedPairSpansBothColumns) {
    TParagraph* table = Table({{u"a", u"b"}, {u"c", u"d"}});
    table->FirstRow()->CellAt(1)->State().Include(kParHMergeCont);
    Measure(table, 600, true);
    const std::vector<int32_t> widths = CellWidths(table);
    EXPECT_EQ(widths[0], 600);
    EXPECT_EQ(widths[1], 0);
    EXPECT_EQ(widths[2] + widths[3], 600);
}

TEST_F(TableWidthsTest, TooNarrowForTheColumnsGivesOneUnitEach) {
    TParagraph* table = Table({{u"a", u"b", u"c"}});
    // Two pixels cannot give three columns one each. The result stays at the available 2 while the
    // cells add up to 3.
    EXPECT_EQ(Measure(table, 2, true), 2);
    EXPECT_EQ(CellWidths(table), (std::vector<int32_t>{1, 1, 1}));
}

TEST_F(TableWidthsTest, ExcessIsTakenFromTheWideColumn) {
    TParagraph* table = Table({{u"aaaaaaaaaa aaaaaaaaaa", u"b"}});
    TParagraph* a = table->FirstRow()->CellAt(0);
    TParagraph* b = table->FirstRow()->CellAt(1);
    int32_t natural = 0, minimum = 0;
    // A first pass that is not final, run to obtain the minimum widths from which the tight width
    // below is computed.
    MeasureWidths(table, 5000, false, natural, minimum);
    const int32_t minA = a->MinWidth() + kPad, minB = b->MinWidth() + kPad;
    // Seven pixels less than both minimums together. The whole shortage comes off the wide column,
    // giving minA - 7, and the narrow one keeps its minimum.
    const int32_t available = minA + minB - 7;
    // Reset, since values left from the first pass would survive in the outputs.
    natural = minimum = 0;
    EXPECT_EQ(MeasureWidths(table, available, true, natural, minimum), available);
    EXPECT_EQ(CellWidths(table), (std::vector<int32_t>{minA - 7, minB}));
    // The table's totals include the padding of both cells, while NaturalWidth and MinWidth of a
    // cell leave it out.
    EXPECT_EQ(natural, a->NaturalWidth() + b->NaturalWidth() + 2 * kPad);
    EXPECT_EQ(minimum, minA + minB);
}

TEST_F(TableWidthsTest, SpareRoomGoesToColumnsUpToTheirNaturalWidth) {
    TParagraph* table = Table({{u"aaaa aaaa", u"b"}});
    TParagraph* a = table->FirstRow()->CellAt(0);
    EXPECT_EQ(Measure(table, 400, true), 400);
    const int32_t natA = a->NaturalWidth() + kPad;
    // The first column stops at its natural width plus padding, and what remains of the 400 pixels
    // goes to the last column, so the row is filled exactly.
    EXPECT_EQ(CellWidths(table), (std::vector<int32_t>{natA, 400 - natA}));
    // Not final and narrower than the room: the natural widths.
    TParagraph* b = table->FirstRow()->CellAt(1);
    EXPECT_EQ(Measure(table, 400, false), natA + b->NaturalWidth() + kPad);
    EXPECT_EQ(CellWidths(table), (std::vector<int32_t>{natA, b->NaturalWidth() + kPad}));
}

TEST_F(TableWidthsTest, FixedCellsSettleTheTableWidth) {
    TParagraph* table = Table({{u"a", u"b"}});
    for (TParagraph* cell = table->FirstRow()->FirstChild(); cell; cell = cell->Next())
        cell->SetAttr(AttrCode::ColWidth, 1440);
    // 1440 twips are 96 pixels. With 10 pixels of padding each, two cells make 212, and the 1000
    // available pixels are not filled.
    EXPECT_EQ(Measure(table, 1000, true), 2 * (96 + kPad));
    EXPECT_EQ(CellWidths(table), (std::vector<int32_t>{96, 96}));
    EXPECT_TRUE(table->HasState(kParTableLayoutValid));
    // The settled width is stored back on the table in twips: 212 * 15 = 3180.
    EXPECT_EQ(table->GetAttr(AttrCode::BoxWidth, 0), 2 * (96 + kPad) * 15);
    // A box width narrows the available width.
    TParagraph* boxed = Table({{u"a", u"b"}});
    boxed->SetAttr(AttrCode::BoxWidth, 4500);
    // 4500 twips / 15 = 300 pixels.
    EXPECT_EQ(Measure(boxed, 1000, true), 300);
    const std::vector<int32_t> widths = CellWidths(boxed);
    EXPECT_EQ(widths[0] + widths[1], 300);
    TParagraph* percent = Table({{u"a", u"b"}});
    percent->SetAttr(AttrCode::BoxWidthPercent, 5000);
    // 5000 is half of 10000, so half of the 1000 available pixels.
    EXPECT_EQ(Measure(percent, 1000, true), 500);
}

TEST_F(TableWidthsTest, OtherParagraphsAreMeasuredWithTheirFirstChildren) {
    TParagraph* p = Add(u"abc defgh");
    p->State().Include(kParChanged);
    int32_t natural = 0, minimum = 0;
    // An ordinary paragraph takes the full width offered, and its own natural and minimum widths
    // come back through the outputs.
    EXPECT_EQ(MeasureWidths(p, 700, true, natural, minimum), 700);
    EXPECT_EQ(natural, p->NaturalWidth());
    EXPECT_EQ(minimum, p->MinWidth());
    // The text can break at its space, so the minimum is narrower than the whole line.
    EXPECT_GT(p->NaturalWidth(), p->MinWidth());
    // Larger values already in the outputs must remain. This lets one pair of variables collect
    // the maximum over several calls.
    natural = minimum = 5000;
    MeasureWidths(p, 700, false, natural, minimum);
    EXPECT_EQ(natural, 5000);
    EXPECT_EQ(minimum, 5000);
}

TEST_F(TableWidthsTest, GridStepRoundsHalfToEven) {
    struct Case {
        int32_t layoutWidth, step, expected;
    };
    // The ties sit one twip below the half step, as if 1 were added before dividing: 1449 gives
    // 14.5 and goes down to 14 steps, 1349 gives 13.5 and goes up to 14, both even. Their
    // neighbours 1450 and 1348 are no ties and go to 15 and 13. Step 0 means no rounding, and a
    // negative width gives 0.
    const Case kCases[] = {{1449, 100, 1400}, {1450, 100, 1500}, {1348, 100, 1300},
                           {1349, 100, 1400}, {1000, 0, 1000},   {-5, 100, 0}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.layoutWidth);
        TParagraph* table = Table({{u"a"}});
        TParagraph* cell = table->FirstRow()->FirstCell();
        cell->SetLayoutWidth(c.layoutWidth);
        cell->SetAttr(AttrCode::ColWidthPercent, 300);
        EXPECT_EQ(CalcTableWidth(cell, c.step), c.expected);
        // A positive result is stored as the cell's width and replaces the percentage. A result of
        // 0 writes nothing and leaves the percentage in place.
        EXPECT_EQ(cell->GetAttr(AttrCode::ColWidth, -1), c.expected > 0 ? c.expected : -1);
        EXPECT_EQ(cell->GetAttr(AttrCode::ColWidthPercent, -1), c.expected > 0 ? -1 : 300);
    }
}

TEST_F(TableWidthsTest, StoredWidthsWithinTheirSlackAreKept) {
    struct Case {
        int32_t box, expected, stored;
    };
    // Two cells of 1000 compute to 2000. A stored box width up to 20 twips away on either side is
    // kept and returned, so 2020 and 1980 stay, while 2021 is replaced by 2000.
    const Case kCases[] = {
        {2020, 2020, 2020}, {1980, 1980, 1980}, {2021, 2000, 2000}, {0, 2000, 2000}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.box);
        TParagraph* table = Table({{u"a", u"b"}});
        for (TParagraph* cell = table->FirstRow()->FirstChild(); cell; cell = cell->Next())
            cell->SetLayoutWidth(1000);
        // A box of 0 stands for a table without the attribute.
        if (c.box) table->SetAttr(AttrCode::BoxWidth, c.box);
        table->SetAttr(AttrCode::BoxWidthPercent, 5000);
        EXPECT_EQ(CalcTableWidth(table, 0), c.expected);
        EXPECT_EQ(table->GetAttr(AttrCode::BoxWidth, -1), c.stored);
        EXPECT_EQ(table->GetAttr(AttrCode::BoxWidthPercent, -1), -1);
    }
    // A cell within 15 twips keeps its own width unless a grid step is given.
    TParagraph* table = Table({{u"a", u"b"}});
    TParagraph* row = table->FirstRow();
    row->CellAt(0)->SetAttr(AttrCode::ColWidth, 1010);
    row->CellAt(1)->SetLayoutWidth(990);
    // 1010 + 990, with the first cell's own width left alone.
    EXPECT_EQ(CalcTableWidth(row, 0), 2000);
    // The step makes both cells be computed again: 1010 and 990 each round to 1000. The sum is the
    // same as before, so the stored widths below are what show the change.
    EXPECT_EQ(CalcTableWidth(row, 100), 2000);
    EXPECT_EQ(Attrs(table, AttrCode::ColWidth), (std::vector<int32_t>{1000, 1000}));
    // Every cell with its own width and no grid step: nothing to do.
    EXPECT_EQ(CalcTableWidth(row, 0), 0);
}

TEST_F(TableWidthsTest, BorrowingRowsTakeTheirModelRowsWidths) {
    TParagraph* table = Table({{u"a", u"b"}, {u"c"}, {u"d", u"e"}});
    TParagraph* model = table->FirstRow();
    model->CellAt(0)->SetLayoutWidth(700);
    model->CellAt(1)->SetLayoutWidth(800);
    table->RowAt(1)->FirstCell()->SetLayoutWidth(400);
    TParagraph* borrowing = table->LastRow();
    // This state makes the row borrow. It receives 700 and 800 from the first row, which also has
    // two cells, and not the 400 of the row directly above it.
    borrowing->State().Include(kParMergedRight);
    borrowing->CellAt(0)->SetAttr(AttrCode::ColWidthPercent, 100);
    // The width of the widest row: 700 + 800 against 400.
    EXPECT_EQ(CalcTableWidth(table, 0), 1500);
    EXPECT_EQ(Attrs(table, AttrCode::ColWidth), (std::vector<int32_t>{700, 800, 400, 700, 800}));
    EXPECT_EQ(borrowing->CellAt(0)->GetAttr(AttrCode::ColWidthPercent, -1), -1);
    TParagraph* alone = Table({{u"a"}});
    alone->FirstRow()->State().Include(kParMergedRight);
    // With no other row to borrow from, the result is 0.
    EXPECT_EQ(CalcTableWidth(alone->FirstRow(), 0), 0);
}

TEST_F(TableWidthsTest, MaxTableWidthOverAReportGroup) {
    TParagraph* group = Add(u"");
    group->SetParType(kParTypeReportGroup);
    auto* child = new TParagraph(body);
    group->AppendChild(child);
    // Built after child, so the table becomes its sibling inside the group, beside the inner group
    // that holds the wider table.
    TParagraph* narrow = testing::BuildNamedTable(child, {1});
    narrow->FirstRow()->FirstCell()->SetLayoutWidth(900);
    auto* inner = new TParagraph(body);
    inner->SetParType(kParTypeReportGroup);
    group->AppendChild(inner);
    auto* innerChild = new TParagraph(body);
    inner->AppendChild(innerChild);
    TParagraph* wide = testing::BuildNamedTable(innerChild, {1});
    wide->FirstRow()->FirstCell()->SetLayoutWidth(1300);
    // Asked from the outer group's child, the search also goes into the nested group, where 1300
    // beats 900.
    EXPECT_EQ(GetMaxTableWidth(child, 0), 1300);
    EXPECT_EQ(GetMaxTableWidth(innerChild, 100), 1300);
    TParagraph* plain = Add(u"x");
    plain->SetLayoutWidth(444);
    // Outside a group and not a table, a paragraph answers with its own layout width.
    EXPECT_EQ(GetMaxTableWidth(plain, 0), 444);
}

TEST_F(TableWidthsTest, FitTableWidthsScalesToTheTarget) {
    struct Case {
        std::vector<int32_t> widths;
        bool proportional;
        int32_t target;
        std::vector<int32_t> expected;
        int32_t overflow;
    };
    // Proportional fitting rounds each cell and gives the last one the remainder, so the row meets
    // the target exactly: 1000 over three equal cells gives 333, 333 and 334. Without it the last
    // cell alone absorbs the difference, 3000 - 1000 = 2000. If the other cells already exceed the
    // target, the widths stay and the excess is returned: 2500 + 500 - 2000 = 1000.
    const Case kCases[] = {
        {{1000, 3000}, true, 2000, {500, 1500}, 0},
        {{1, 1, 1}, true, 1000, {333, 333, 334}, 0},
        {{1, 3}, true, 2, {0, 2}, 0},  // 0.5 rounds to the even 0
        {{3, 1}, true, 6, {4, 2}, 0},  // 4.5 rounds to the even 4
        {{1000, 500}, false, 3000, {1000, 2000}, 0},
        {{2500, 500}, false, 2000, {2500, 500}, 1000},
        // A row without width stays as it is.
        {{0, 0}, true, 2000, {0, 0}, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.target);
        // One text per width, so that the table gets as many cells as the case lists.
        std::vector<std::u16string> texts(c.widths.size(), u"x");
        TParagraph* table = Table({texts});
        int32_t i = 0;
        for (TParagraph* cell = table->FirstRow()->FirstChild(); cell; cell = cell->Next())
            cell->SetAttr(AttrCode::ColWidth, c.widths[static_cast<size_t>(i++)]);
        EXPECT_EQ(FitTableWidths(table, c.proportional, c.target, false), c.overflow);
        EXPECT_EQ(Attrs(table, AttrCode::ColWidth), c.expected);
    }
}

TEST_F(TableWidthsTest, FitTableWidthsTargetsAndPercentages) {
    TParagraph* table = Table({{u"a", u"b"}, {u"c", u"d"}});
    table->FirstRow()->CellAt(0)->SetAttr(AttrCode::ColWidth, 1000);
    table->FirstRow()->CellAt(1)->SetAttr(AttrCode::ColWidth, 3000);
    table->SetAttr(AttrCode::BoxWidth, 8000);
    // The table's box width wins over the target passed in: 1000 and 3000 are scaled to 8000, not
    // to 2000.
    EXPECT_EQ(FitTableWidths(table, true, 2000, false), 0);
    // The second row has no own widths and no measured widths: unchanged.
    EXPECT_EQ(Attrs(table, AttrCode::ColWidth), (std::vector<int32_t>{2000, 6000, -1, -1}));
    // The last argument asks for percentages. 2000 of 8000 becomes 2500, in hundredths of a
    // percent, and the twip widths are removed from the cells.
    EXPECT_EQ(FitTableWidths(table, true, 0, true), 0);
    EXPECT_EQ(Attrs(table, AttrCode::ColWidth), (std::vector<int32_t>{-1, -1, -1, -1}));
    EXPECT_EQ(Attrs(table, AttrCode::ColWidthPercent), (std::vector<int32_t>{2500, 7500, -1, -1}));
    // Without a box width, the measured width; without that, nothing.
    TParagraph* plain = Table({{u"a", u"b"}});
    plain->FirstRow()->CellAt(0)->SetAttr(AttrCode::ColWidth, 100);
    plain->FirstRow()->CellAt(1)->SetAttr(AttrCode::ColWidth, 100);
    EXPECT_EQ(FitTableWidths(plain, true, 0, false), 0);
    EXPECT_EQ(Attrs(plain, AttrCode::ColWidth), (std::vector<int32_t>{100, 100}));
    // Measured widths are pixels: 96 * 15 = 1440 twips, split evenly into 720 each.
    plain->SetMeasuredWidth(96);
    EXPECT_EQ(FitTableWidths(plain, true, 0, false), 0);
    EXPECT_EQ(Attrs(plain, AttrCode::ColWidth), (std::vector<int32_t>{720, 720}));
    // A paragraph that is not a table is accepted and gives 0.
    EXPECT_EQ(FitTableWidths(Add(u"x"), true, 1000, false), 0);
}

}  // namespace
}  // namespace tablewidths_test
}  // namespace richtext
