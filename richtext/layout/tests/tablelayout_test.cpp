// Table layout on pages: row heights and vertical alignment, cell widths,
// table width and placement, repeated header and footer rows, exact row
// heights, vertical merges, rows split across pages with their boxes
// continued, kept rows and tables, nested tables, automatic widths, the
// repairs of damaged tables, and a second pass that gives the same pages.
#include "richtext/layout/tablelayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/system/object.h"
#include "richtext/layout/pages.h"
#include "richtext/layout/tests/flow_fixture.h"
#include "richtext/model/docprops.h"
#include "richtext/model/document.h"
#include "richtext/model/numbering.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/tablewidths.h"

namespace richtext {
namespace tablelayout_test {
namespace {

using testing::k12pt;
using testing::Records;
using testing::TFlowFixture;
using testing::TTestFlow;

constexpr int32_t kLine = 100;  // one 12-point line at 600 dots per inch

// A test flow whose page ends close and carry the open boxes, as the
// block's new-page routine does.
class TBoxFlow : public TTestFlow {
  public:
    using TTestFlow::TTestFlow;
    void NewPage() override {
        const int32_t from = State->Page;
        const TLXOPageArea* area = GetPage(from)->Area(0);
        Tables->CloseBoxes(from, 0, area->Top + area->UsableHeight - State->ReservedBottom, true,
                           false);
        TTestFlow::NewPage();
        if (State->Page != from)
            Tables->CarryBoxes(from, 0, State->Page, GetPage(State->Page)->Area(0)->Top);
    }
};

struct TableLayoutTest : ::testing::Test, TFlowFixture {
    TableLayoutTest() {
        doc->DisableUndo();
        Add(u"x");
    }
    ~TableLayoutTest() override { doc->EnableUndo(); }

    void Set(TLXOFormatOptionEx option) { doc->FormatOptionsEx.Include(option); }
    void Text(TParagraph* p, const std::u16string& text) {
        p->SetText(text, word);
        p->SetParEndWord(word);
        p->State().Include(kParChanged);
    }
    // A table after Anchor (the last paragraph when nil; inside a cell as
    // its first child), one row per entry, cells holding the texts.
    TParagraph* Table(const std::vector<std::vector<std::u16string>>& rows,
                      TParagraph* anchor = nullptr) {
        if (!anchor) anchor = body->GetFirstPar()->LastSibling();
        TParagraph* table = TParagraph::CreateTable(anchor);
        for (const auto& texts : rows) {
            TLXOTableRowStyle* builder = table->BeginRow(nullptr, true);
            for (const std::u16string& t : texts) Text(builder->AddCell(), t);
            TParagraph::EndRow(builder);
        }
        table->State().Include(kParChanged);
        return table;
    }
    static TParagraph* CellOf(TParagraph* table, int32_t row, int32_t col) {
        return table->RowAt(row)->CellAt(col);
    }
    std::unique_ptr<TBoxFlow> Run(int32_t width, int32_t height) {
        auto flow = std::make_unique<TBoxFlow>(body, &engine, width, height);
        flow->Run(body->GetFirstPar());
        return flow;
    }
    // The records of Par on a page.
    static std::vector<TLXOPageLine> Of(TLXOVirtPage* page, const TParagraph* p, bool boxes) {
        std::vector<TLXOPageLine> out;
        for (int32_t i = 0; i < page->LineCount(); ++i) {
            const TLXOPageLine* l = page->LineAt(i);
            if (l->Par == p && l->IsBox() == boxes) out.push_back(*l);
        }
        return out;
    }
    static TLXOPageLine BoxOf(TLXOVirtPage* page, const TParagraph* p) {
        auto boxes = Of(page, p, true);
        EXPECT_EQ(boxes.size(), 1u);
        return boxes.empty() ? TLXOPageLine() : boxes.front();
    }
    // Pages of a flow that hold a record of Par.
    static std::vector<int32_t> PagesOf(TTestFlow& flow, const TParagraph* p, bool boxes) {
        std::vector<int32_t> out;
        for (size_t i = 0; i < flow.Pages.size(); ++i)
            if (!Of(flow.Pages[i].get(), p, boxes).empty()) out.push_back(static_cast<int32_t>(i));
        return out;
    }
};

// ---- Row heights and vertical alignment ----

TEST_F(TableLayoutTest, ARowIsAsHighAsItsTallestCellAndAlignmentMovesShortCells) {
    Set(TLXOFormatOptionEx::lxoDisableAutosizeTables);
    // Each cell is 1400 twips (583 units) wide: two words of four letters
    // fit on a line, three do not.
    TParagraph* table = Table({{u"aa", u"aaaa aaaa aaaa aaaa aaaa aaaa", u"aaaa aaaa aaaa"}});
    for (int32_t c = 0; c < 3; ++c) CellOf(table, 0, c)->SetAttr(AttrCode::ColWidth, 1400);
    struct Case {
        const char* name;
        int32_t align;  // VertAlignment of the short cell
        int32_t shift;  // its first line's extra height
    };
    const Case kCases[] = {{"top", 0, 0}, {"centre", 1, kLine}, {"bottom", 2, 2 * kLine}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CellOf(table, 0, 0)->SetAttr(AttrCode::VertAlignment, c.align);
        auto flow = Run(3000, 5000);
        TLXOVirtPage* page = flow->Pages[0].get();
        ASSERT_EQ(CellOf(table, 0, 1)->LineCount(), 3);
        ASSERT_EQ(CellOf(table, 0, 2)->LineCount(), 2);
        const TLXOPageLine tall = BoxOf(page, CellOf(table, 0, 1));
        EXPECT_EQ(tall.Height, 3 * kLine);
        for (int32_t col : {0, 2})
            EXPECT_EQ(BoxOf(page, CellOf(table, 0, col)).Height, tall.Height);
        const TLXOPageLine shortLine = Of(page, CellOf(table, 0, 0), false).front();
        EXPECT_EQ(shortLine.Y, tall.Y);
        EXPECT_EQ(shortLine.Height, kLine + c.shift);
        EXPECT_EQ(shortLine.Baseline, 80 + c.shift);
        // The free space of the shorter cells lies inside their boxes, which
        // end at the row's bottom: nothing is drawn below it.
        for (int32_t col = 0; col < 3; ++col)
            EXPECT_EQ(BoxOf(page, CellOf(table, 0, col)).Below, 0);
        // The cells lie side by side, numbered from 1.
        for (int32_t col = 0; col < 3; ++col)
            EXPECT_EQ(BoxOf(page, CellOf(table, 0, col)).CellNo, col + 1);
        // The table box spans the row; the flow goes on below it.
        const TLXOPageLine box = BoxOf(page, table);
        EXPECT_EQ(box.Flags, kLineTableBox);
        EXPECT_EQ(box.Y + box.Height, tall.Y + tall.Height);
    }
}

// ---- Cell widths ----

TEST_F(TableLayoutTest, CellWidthsComeFromTwipsPercentagesAndTheDefaultShare) {
    Set(TLXOFormatOptionEx::lxoDisableAutosizeTables);
    struct Case {
        const char* name;
        std::vector<std::pair<uint8_t, int32_t>> attrs;  // per cell; code 0: none
        std::vector<int32_t> widths;
    };
    // The table is the flow width less one pixel: 2999 units.
    const int32_t row = 2999;
    const Case kCases[] = {
        {"percent 5000 and the default share",
         {{AttrCode::ColWidthPercent, 5000}, {0, 0}},
         {1500, row / 2}},
        {"twips and the default share", {{AttrCode::ColWidth, 1440}, {0, 0}}, {600, row / 2}},
        {"too wide: the second is cut", {{AttrCode::ColWidth, 5760}, {0, 0}}, {2400, row - 2400}},
        {"no room left: clipped at the width asked for",
         {{AttrCode::ColWidthPercent, 10000}, {AttrCode::ColWidth, 1440}},
         {row, 600}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TParagraph* table = Table({{u"a", u"b"}});
        for (size_t i = 0; i < c.attrs.size(); ++i)
            if (c.attrs[i].first)
                CellOf(table, 0, static_cast<int32_t>(i))
                    ->SetAttr(c.attrs[i].first, c.attrs[i].second);
        auto flow = Run(3000, 5000);
        for (size_t i = 0; i < c.widths.size(); ++i)
            EXPECT_EQ(flow->Tables->CellWidthOf(CellOf(table, 0, static_cast<int32_t>(i))),
                      c.widths[i]);
        table->DeletePar();
    }
}

// A cell with no room left in its row is marked clipped and still laid out
// past the row's right edge: at the width it asks for, at least its widest
// word, at most the row's width; every character stays on the page.
TEST_F(TableLayoutTest, ACellWithNoRoomLeftIsClippedAndLaidOutPastTheRowsEdge) {
    Set(TLXOFormatOptionEx::lxoDisableAutosizeTables);
    {
        TParagraph* table = Table({{u"a", u"b"}});
        CellOf(table, 0, 0)->SetAttr(AttrCode::ColWidthPercent, 10000);
        auto flow = Run(3000, 5000);
        TParagraph* second = CellOf(table, 0, 1);
        EXPECT_FALSE(CellOf(table, 0, 0)->HasState(35));
        EXPECT_TRUE(second->HasState(35));
        // Laid out beside the first cell, at the default share it asks for.
        const int32_t width = flow->Tables->CellWidthOf(second);
        EXPECT_EQ(width, 2999 / 2);
        const auto lines = Of(flow->Pages[0].get(), second, false);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_GE(lines[0].X, BoxOf(flow->Pages[0].get(), table).X + 2999);
        // Without clipping the second cell keeps its share too, unmarked.
        Set(TLXOFormatOptionEx::lxoDontClipCells);
        flow = Run(3000, 5000);
        EXPECT_FALSE(second->HasState(35));
        EXPECT_EQ(flow->Tables->CellWidthOf(second), 2999 / 2);
        doc->FormatOptionsEx.Exclude(TLXOFormatOptionEx::lxoDontClipCells);
        table->DeletePar();
    }
    // Ten cells of a 28-letter word, sized automatically, in a row narrower
    // than three of them: the cells that find no room are as wide as their
    // word, so every cell holds its word on one line.
    doc->FormatOptionsEx.Exclude(TLXOFormatOptionEx::lxoDisableAutosizeTables);
    const std::u16string word = u"abcdefghijklmnopqrstuvwxyzab";
    TParagraph* table = Table({std::vector<std::u16string>(10, word)});
    auto flow = Run(3000, 5000);
    ASSERT_EQ(flow->Pages.size(), 1u);
    TLXOVirtPage* page = flow->Pages[0].get();
    int32_t clipped = 0;
    for (int32_t col = 0; col < 10; ++col) {
        SCOPED_TRACE(col);
        TParagraph* cell = CellOf(table, 0, col);
        clipped += cell->HasState(35) ? 1 : 0;
        EXPECT_GT(flow->Tables->CellWidthOf(cell), cell->MinWidth());
        const auto lines = Of(page, cell, false);
        ASSERT_EQ(lines.size(), 1u);
        ASSERT_EQ(cell->Lines().size(), 1u);
        EXPECT_EQ(cell->Lines()[0].CharCount, cell->Count());
    }
    EXPECT_GE(clipped, 7);
    // A second pass gives the same widths.
    const int32_t last = flow->Tables->CellWidthOf(CellOf(table, 0, 9));
    flow = Run(3000, 5000);
    EXPECT_EQ(flow->Tables->CellWidthOf(CellOf(table, 0, 9)), last);
}

// ---- Table width and placement ----

TEST_F(TableLayoutTest, AWideTableReachesIntoTheMarginUnlessKeptInTheTextArea) {
    Set(TLXOFormatOptionEx::lxoDisableAutosizeTables);
    TParagraph* table = Table({{u"a", u"b"}});
    // 4000 units wide; the area is 3000 wide with 600 units of margin on
    // each side.
    table->SetAttr(AttrCode::BoxWidth, 9600);
    auto flow = Run(3000, 5000);
    TLXOVirtPage* page = flow->Pages[0].get();
    TLXOPageLine box = BoxOf(page, table);
    EXPECT_EQ(box.X, 600);
    // Cut at the page's right edge.
    EXPECT_EQ(box.X + box.Width + 1, page->DevWidth);
    Set(TLXOFormatOptionEx::lxofKeepTablesInTextArea);
    flow = Run(3000, 5000);
    box = BoxOf(flow->Pages[0].get(), table);
    EXPECT_EQ(box.X + box.Width, 600 + 2999 - 1);
}

TEST_F(TableLayoutTest, NarrowTablesAreAlignedAndPercentagesAreCappedAtAHundred) {
    Set(TLXOFormatOptionEx::lxoDisableAutosizeTables);
    TParagraph* table = Table({{u"a"}});
    struct Case {
        const char* name;
        int32_t align;
        int32_t x;  // box left from the area's left
    };
    table->SetAttr(AttrCode::BoxWidth, 2400);  // 1000 units
    const Case kCases[] = {{"left", 0, 0}, {"centre", 8, 1000}, {"right", 16, 2000}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        table->SetAttr(AttrCode::Box_Align, c.align);
        auto flow = Run(3000, 5000);
        const TLXOPageLine box = BoxOf(flow->Pages[0].get(), table);
        EXPECT_EQ(box.X, 600 + c.x);
        EXPECT_EQ(box.Width, 1000 - 1);
    }
    table->DeleteAttr(AttrCode::BoxWidth);
    table->SetAttr(AttrCode::Box_Align, 0);
    table->SetAttr(AttrCode::BoxWidthPercent, 25000);
    auto flow = Run(3000, 5000);
    EXPECT_EQ(table->GetAttr(AttrCode::BoxWidthPercent, 0), 10000);
    EXPECT_EQ(BoxOf(flow->Pages[0].get(), table).Width, 2999 - 1);
}

// ---- Exact and minimum row heights ----

TEST_F(TableLayoutTest, ExactRowHeightsCutAndMinimumHeightsStretch) {
    Set(TLXOFormatOptionEx::lxoDisableAutosizeTables);
    TParagraph* table = Table({{u"aaaa aaaa aaaa aaaa aaaa aaaa"}, {u"b"}});
    CellOf(table, 0, 0)->SetAttr(AttrCode::ColWidth, 1400);
    TParagraph* row0 = table->RowAt(0);
    TParagraph* row1 = table->RowAt(1);
    row0->SetAttr(AttrCode::BoxMaxHeight, 120);  // 50 units: less than one line
    row1->SetAttr(AttrCode::BoxMinHeight, 720);  // 300 units
    auto flow = Run(3000, 5000);
    TLXOVirtPage* page = flow->Pages[0].get();
    const TLXOPageLine first = BoxOf(page, CellOf(table, 0, 0));
    const TLXOPageLine second = BoxOf(page, CellOf(table, 1, 0));
    EXPECT_EQ(first.Height, 50);
    EXPECT_EQ(second.Y, first.Y + 50);
    for (const TLXOPageLine& l : Of(page, CellOf(table, 0, 0), false))
        EXPECT_LE(l.Y + l.Height, first.Y + 50);
    EXPECT_EQ(second.Height, 300);
}

// ---- Vertical merges ----

TEST_F(TableLayoutTest, ACellMergedOverThreeRowsMakesTheLastRowTallEnough) {
    Set(TLXOFormatOptionEx::lxoDisableAutosizeTables);
    TParagraph* table = Table(
        {{u"aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa", u"b"}, {u"", u"c"}, {u"", u"d"}});
    for (int32_t r = 0; r < 3; ++r) CellOf(table, r, 0)->SetAttr(AttrCode::ColWidth, 1400);
    CellOf(table, 1, 0)->State().Include(kParVMergeCont);
    CellOf(table, 2, 0)->State().Include(kParVMergeCont);
    auto flow = Run(3000, 5000);
    TLXOVirtPage* page = flow->Pages[0].get();
    TParagraph* owner = CellOf(table, 0, 0);
    ASSERT_EQ(owner->LineCount(), 5);
    ASSERT_NE(flow->Tables->ReformatParamsOf(CellOf(table, 2, 0)), nullptr);
    EXPECT_EQ(flow->Tables->ReformatParamsOf(CellOf(table, 2, 0))->Par, CellOf(table, 2, 0));
    // The merged cells have no boxes of their own; the owner's box reaches
    // the third row's bottom, which lies below the owner's text.
    EXPECT_TRUE(Of(page, CellOf(table, 1, 0), true).empty());
    const TLXOPageLine ownerBox = BoxOf(page, owner);
    const TLXOPageLine d = BoxOf(page, CellOf(table, 2, 1));
    EXPECT_EQ(ownerBox.Y + ownerBox.Height, d.Y + d.Height);
    EXPECT_EQ(ownerBox.Height, 5 * kLine);
    // The first two rows are one line high each.
    EXPECT_EQ(BoxOf(page, CellOf(table, 0, 1)).Height, kLine);
    EXPECT_EQ(BoxOf(page, CellOf(table, 1, 1)).Height, kLine);
}

// ---- Rows across pages ----

TEST_F(TableLayoutTest, ARowSplitAcrossPagesContinuesItsCellBoxes) {
    Set(TLXOFormatOptionEx::lxoDisableAutosizeTables);
    std::u16string many;
    for (int i = 0; i < 8; ++i) many += u"aaaa aaaa ";
    TParagraph* table = Table({{many, u"b"}});
    CellOf(table, 0, 0)->SetAttr(AttrCode::ColWidth, 1400);
    // Pages of five lines: "x", the table's 2 units, then the row.
    auto flow = Run(3000, 5 * kLine);
    ASSERT_GE(flow->Pages.size(), 2u);
    TParagraph* a = CellOf(table, 0, 0);
    TParagraph* b = CellOf(table, 0, 1);
    EXPECT_EQ(PagesOf(*flow, a, true), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(PagesOf(*flow, b, true), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(PagesOf(*flow, table, true), (std::vector<int32_t>{0, 1}));
    TLXOVirtPage* p0 = flow->Pages[0].get();
    TLXOVirtPage* p1 = flow->Pages[1].get();
    for (TParagraph* cell : {a, b}) {
        const TLXOPageLine end = BoxOf(p0, cell);
        EXPECT_TRUE(end.Flags & kLinePageEnd);
        EXPECT_EQ(end.Y + end.Height, p0->Area(0)->Top + p0->Area(0)->UsableHeight);
        const TLXOPageLine cont = BoxOf(p1, cell);
        EXPECT_EQ(cont.Flags & (kLineBox | kLineContinuedBox), kLineBox | kLineContinuedBox);
        EXPECT_EQ(cont.Y, p1->Area(0)->Top);
        EXPECT_EQ(cont.X, end.X);
        EXPECT_EQ(cont.Width, end.Width);
    }
    // The continued boxes end at the row's bottom on the second page.
    const auto lines = Of(p1, a, false);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(BoxOf(p1, a).Y + BoxOf(p1, a).Height, lines.back().Y + lines.back().Height);
    EXPECT_EQ(BoxOf(p1, b).Height, BoxOf(p1, a).Height);
}

TEST_F(TableLayoutTest, TheBlockCarriesSplitRowsUnderRepeatedHeaderRows) {
    Set(TLXOFormatOptionEx::lxoDisableAutosizeTables);
    std::u16string many;
    for (int i = 0; i < 8; ++i) many += u"aaaa aaaa ";
    TParagraph* table = Table({{u"head", u"h"}, {many, u"b"}});
    table->RowAt(0)->State().Include(kParHeaderRow);
    CellOf(table, 1, 0)->SetAttr(AttrCode::ColWidth, 1400);
    Format(3000, 5 * kLine);
    TParagraph* a = CellOf(table, 1, 0);
    TParagraph* header = CellOf(table, 0, 0);
    // Header and the first body row do not fit below "x": the table starts
    // on the next page.
    ASSERT_GE(PageCount(), 4);
    EXPECT_TRUE(Of(Page(0), table, true).empty());
    EXPECT_EQ(BoxOf(Page(1), table).Y, Page(1)->Area(0)->Top);
    EXPECT_FALSE(Of(Page(1), header, false).front().Flags & kLineNoTarget);
    for (int32_t i = 2; i < PageCount(); ++i) {
        SCOPED_TRACE(i);
        TLXOVirtPage* page = Page(i);
        // The header row heads the page and takes no caret.
        const auto head = Of(page, header, false);
        ASSERT_EQ(head.size(), 1u);
        EXPECT_TRUE(head.front().Flags & kLineNoTarget);
        // The split cell's box goes on below it, continued.
        const auto boxes = Of(page, a, true);
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(boxes.front().Flags & (kLineBox | kLineContinuedBox),
                  kLineBox | kLineContinuedBox);
        EXPECT_GE(boxes.front().Y, head.front().Y + head.front().Height);
        EXPECT_TRUE(Of(Page(i - 1), a, true).front().Flags & kLinePageEnd);
    }
    // Every line of the split cell lies within a box of its page.
    for (int32_t i = 0; i < PageCount(); ++i) {
        const auto boxes = Of(Page(i), a, true);
        for (const TLXOPageLine& l : Of(Page(i), a, false)) {
            ASSERT_FALSE(boxes.empty());
            EXPECT_GE(l.Y, boxes.back().Y);
            EXPECT_LE(l.Y + l.Height, boxes.back().Y + boxes.back().Height);
        }
    }
}

TEST_F(TableLayoutTest, UnbreakableRowsMoveToTheNextPageWhole) {
    Set(TLXOFormatOptionEx::lxoDisableAutosizeTables);
    TParagraph* table = Table({{u"r1"}, {u"aaaa aaaa aaaa aaaa aaaa aaaa"}});
    CellOf(table, 1, 0)->SetAttr(AttrCode::ColWidth, 1400);
    struct Case {
        const char* name;
        bool dontBreak;
        std::vector<int32_t> pages;  // pages holding the second row's lines
    };
    const Case kCases[] = {{"rows may break", false, {0, 1}}, {"rows stay whole", true, {1}}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        if (c.dontBreak) Set(TLXOFormatOptionEx::lxofDontBreakTableRows);
        // "x" and the first row take two lines and 2 units of four.
        auto flow = Run(3000, 4 * kLine);
        EXPECT_EQ(PagesOf(*flow, CellOf(table, 1, 0), false), c.pages);
        if (c.dontBreak) {
            // Nothing of the row was left on the first page.
            EXPECT_TRUE(Of(flow->Pages[0].get(), CellOf(table, 1, 0), true).empty());
            // A fresh box, first of its flow at the page top.
            EXPECT_EQ(BoxOf(flow->Pages[1].get(), CellOf(table, 1, 0)).Flags,
                      kLineCellBox | kLineFlowStart);
        }
    }
}

TEST_F(TableLayoutTest, AKeptTableMovesToTheNextPageOnceAndATallOneStaysWhereItFalls) {
    Set(TLXOFormatOptionEx::lxoDisableAutosizeTables);
    Set(TLXOFormatOptionEx::lxofDontBreakTables);
    Add(u"y");
    Add(u"z");
    TParagraph* table = Table({{u"a"}, {u"b"}, {u"c"}});
    // Five lines a page: x, y, z leave room for two rows.
    auto flow = Run(3000, 5 * kLine);
    EXPECT_EQ(PagesOf(*flow, table, true), (std::vector<int32_t>{1}));
    EXPECT_TRUE(Of(flow->Pages[0].get(), CellOf(table, 0, 0), false).empty());
    // A table taller than a page is laid out again from the next page top
    // and then left as it falls.
    Set(TLXOFormatOptionEx::lxoKeepTogetherAlwaysNewPage);
    TParagraph* big = Table({{u"1"}, {u"2"}, {u"3"}, {u"4"}, {u"5"}, {u"6"}, {u"7"}});
    flow = Run(3000, 5 * kLine);
    const auto pages = PagesOf(*flow, big, true);
    ASSERT_GE(pages.size(), 2u);
    EXPECT_EQ(
        Of(flow->Pages[static_cast<size_t>(pages[0])].get(), CellOf(big, 0, 0), true).front().Y,
        flow->Pages[static_cast<size_t>(pages[0])]->Area(0)->Top + 2);
}

// ---- Header and footer rows ----

TEST_F(TableLayoutTest, FooterRowsReserveTheirHeightAtThePageBottom) {
    Set(TLXOFormatOptionEx::lxoDisableAutosizeTables);
    std::vector<std::vector<std::u16string>> rows;
    for (int i = 0; i < 12; ++i) rows.push_back({u"r"});
    rows.push_back({u"foot"});
    TParagraph* table = Table(rows);
    table->RowAt(12)->State().Include(kParFooterRow);
    auto flow = Run(3000, 6 * kLine);
    // Every page leaves a line free for the footer row.
    for (auto& page : flow->Pages) {
        int32_t bottom = 0;
        for (int32_t i = 0; i < page->LineCount(); ++i)
            if (!page->LineAt(i)->IsBox())
                bottom = std::max(bottom, page->LineAt(i)->Y + page->LineAt(i)->Height);
        EXPECT_LE(bottom, page->Area(0)->Top + 5 * kLine);
    }
    EXPECT_GE(flow->Pages.size(), 3u);
}

TEST_F(TableLayoutTest, HeaderRowsKeepTheirBitsAndGiveTheFlowItsFlag) {
    Set(TLXOFormatOptionEx::lxoDisableAutosizeTables);
    TParagraph* table = Table({{u"h"}, {u"a"}});
    TParagraph* header = table->RowAt(0);
    header->State().Include(kParHeaderRow);
    header->State().Include(kParFooterRow);
    header->State().Include(kParPageBreak);
    auto flow = Run(3000, 5000);
    // A header row is no footer row; its page break belongs to the table.
    EXPECT_FALSE(header->HasState(kParFooterRow));
    EXPECT_FALSE(header->HasState(kParPageBreak));
    EXPECT_TRUE(table->HasState(kParPageBreak));
    EXPECT_EQ(PagesOf(*flow, table, true), (std::vector<int32_t>{1}));
}

TEST_F(TableLayoutTest, FooterRowsTallerThanAPageReserveNothing) {
    Set(TLXOFormatOptionEx::lxoDisableAutosizeTables);
    TParagraph* table = Table({{u"a"}, {u"b"}, {u"foot"}});
    TParagraph* footer = table->RowAt(2);
    footer->State().Include(kParFooterRow);
    footer->SetAttr(AttrCode::BoxMinHeight, 4800);  // 2000 units: more than a page
    auto flow = Run(3000, 6 * kLine);
    // The table tries a new page once; there the body rows lie together.
    EXPECT_EQ(PagesOf(*flow, CellOf(table, 0, 0), false), (std::vector<int32_t>{1}));
    EXPECT_EQ(PagesOf(*flow, CellOf(table, 1, 0), false), (std::vector<int32_t>{1}));
    EXPECT_LT(flow->Pages.size(), 10u);
}

// A row of a nested table goes to the next page whole where a row of a
// top-level table splits: every row holds one cell of two lines.
TEST_F(TableLayoutTest, RowsOfNestedTablesMoveToTheNextPageWhole) {
    Set(TLXOFormatOptionEx::lxoDisableAutosizeTables);
    struct Case {
        const char* name;
        bool nested;
        bool split;  // some row has lines on two pages
    };
    const Case kCases[] = {{"top-level rows split", false, true},
                           {"nested rows move whole", true, false}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<std::vector<std::u16string>> rows(6, {u"aaaa aaaa aaaa"});
        TParagraph* outer = c.nested ? Table({{u"", u"b"}}) : nullptr;
        TParagraph* table = Table(rows, outer ? CellOf(outer, 0, 0) : nullptr);
        for (int32_t r = 0; r < 6; ++r) CellOf(table, r, 0)->SetAttr(AttrCode::ColWidth, 1400);
        auto flow = Run(3000, 5 * kLine);
        bool split = false;
        for (int32_t r = 0; r < 6; ++r) {
            const auto pages = PagesOf(*flow, CellOf(table, r, 0), false);
            ASSERT_FALSE(pages.empty());
            EXPECT_EQ(CellOf(table, r, 0)->LineCount(), 2);
            split = split || pages.size() > 1;
        }
        EXPECT_EQ(split, c.split);
        EXPECT_LT(flow->Pages.size(), 10u);
        (outer ? outer : table)->DeletePar();
    }
}

// A nested table's row moved to the next page whole takes back only its
// own lines: the lines that a cell before it in the enclosing row put on
// that page stay there, and so do the row's continued cell boxes.
TEST_F(TableLayoutTest, ANestedRowMovedWholeLeavesTheNextPageOfTheCellsBeforeIt) {
    Set(TLXOFormatOptionEx::lxoDisableAutosizeTables);
    std::u16string many;
    for (int i = 0; i < 8; ++i) many += u"aaaa aaaa ";
    TParagraph* outer = Table({{many, u""}});
    CellOf(outer, 0, 0)->SetAttr(AttrCode::ColWidth, 1400);
    std::vector<std::vector<std::u16string>> rows(6, {u"bbbb bbbb bbbb"});
    TParagraph* inner = Table(rows, CellOf(outer, 0, 1));
    for (int32_t r = 0; r < 6; ++r) CellOf(inner, r, 0)->SetAttr(AttrCode::ColWidth, 1000);
    auto flow = Run(3000, 5 * kLine);
    TParagraph* a = CellOf(outer, 0, 0);
    ASSERT_GT(a->LineCount(), 4);
    for (int32_t i = 0; i < a->LineCount(); ++i) {
        SCOPED_TRACE(i);
        const int32_t page = static_cast<int32_t>(a->Lines()[static_cast<size_t>(i)].PageIndex);
        ASSERT_LT(static_cast<size_t>(page), flow->Pages.size());
        const auto lines = Of(flow->Pages[static_cast<size_t>(page)].get(), a, false);
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [i](const TLXOPageLine& l) {
            return l.LineNo == static_cast<uint32_t>(i);
        }));
    }
    // The row goes on over the pages of the nested rows, both cells' boxes
    // with it.
    const std::vector<int32_t> boxes = PagesOf(*flow, CellOf(outer, 0, 1), true);
    EXPECT_GT(boxes.size(), 2u);
    EXPECT_EQ(PagesOf(*flow, a, true), boxes);
}

// ---- Nested tables ----

TEST_F(TableLayoutTest, ANestedTableLiesInsideItsCellAndStretchesTheRow) {
    TParagraph* outer = Table({{u"", u"b"}});
    TParagraph* inner = Table({{u"1", u"2"}, {u"3", u"4"}, {u"5", u"6"}}, CellOf(outer, 0, 0));
    auto flow = Run(3000, 5000);
    TLXOVirtPage* page = flow->Pages[0].get();
    const TLXOPageLine cell = BoxOf(page, CellOf(outer, 0, 0));
    const TLXOPageLine box = BoxOf(page, inner);
    EXPECT_GE(box.X, cell.X);
    EXPECT_LE(box.X + box.Width, cell.X + cell.Width + 1);
    EXPECT_GE(box.Y, cell.Y);
    // Three inner rows make the outer row three lines high at least.
    EXPECT_GE(cell.Height, 3 * kLine);
    EXPECT_EQ(BoxOf(page, CellOf(outer, 0, 1)).Height, cell.Height);
    EXPECT_EQ(BoxOf(page, CellOf(inner, 2, 1)).CellNo, 2);
}

TEST_F(TableLayoutTest, TablesNestedAsDeepAsTheModelTakesStopAtTheNestingBound) {
    Set(TLXOFormatOptionEx::lxoDisableAutosizeTables);
    TParagraph* table = Table({{u"a"}});
    TParagraph* cell = CellOf(table, 0, 0);
    // Nested until the paragraph tree refuses the next table.
    EXPECT_THROW(
        for (;;) {
            TParagraph* t = Table({{u"a"}}, cell);
            cell = CellOf(t, 0, 0);
        },
        platform::Exception);
    auto flow = Run(3000, 5000);
    int32_t tableBoxes = 0;
    for (auto& page : flow->Pages)
        for (int32_t i = 0; i < page->LineCount(); ++i)
            if (page->LineAt(i)->Flags == kLineTableBox) ++tableBoxes;
    EXPECT_EQ(tableBoxes, kMaxTableNesting);
}

TEST_F(TableLayoutTest, ParagraphsNestedAsDeepAsTheModelTakesAreLaidOut) {
    TParagraph* p = body->GetFirstPar();
    for (int i = 0; i < kMaxParDepth; ++i) {
        TParagraph* child = p->AppendChild(nullptr);
        Text(child, u"c");
        p = child;
    }
    auto flow = Run(3000, 50 * kLine);
    EXPECT_FALSE(p->Lines().empty());
}

// ---- Fitting to the text area and floating objects ----

// kFitToArea asks for a stored width to be fitted to the text area
// once: the width is cut, stored back and the flag cleared.
TEST_F(TableLayoutTest, ATableMarkedToFitTheTextAreaIsCutToItOnce) {
    Set(TLXOFormatOptionEx::lxoDisableAutosizeTables);
    struct Case {
        const char* name;
        int32_t width;  // BoxWidth, twips
        bool mark;
        int32_t stored;  // BoxWidth afterwards
    };
    // The flow is 3000 units (7200 twips) wide.
    const Case kCases[] = {
        {"marked and too wide: cut to the flow", 9600, true, 7200},
        {"not marked: reaches into the margin", 9600, false, 9600},
        {"marked but narrow enough: kept", 2400, true, 2400},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TParagraph* table = Table({{u"a", u"b"}});
        table->SetAttr(AttrCode::BoxWidth, c.width);
        if (c.mark) table->SetLayoutFlags(kFitToArea);
        auto flow = Run(3000, 5000);
        int32_t stored = 0;
        EXPECT_TRUE(table->FindAttr(AttrCode::BoxWidth, stored));
        EXPECT_EQ(stored, c.stored);
        const bool cut = c.stored != c.width;
        EXPECT_EQ((table->Options() & (1u << 14)) != 0, c.mark && !cut);
        const TLXOPageLine box = BoxOf(flow->Pages[0].get(), table);
        if (cut) {
            EXPECT_LE(box.Width, 3000);
        }
        if (c.width == 9600 && !c.mark) {
            EXPECT_GT(box.Width, 3000);
        }
        // A second pass keeps what the first stored.
        flow = Run(3000, 5000);
        EXPECT_TRUE(table->FindAttr(AttrCode::BoxWidth, stored));
        EXPECT_EQ(stored, c.stored);
        table->DeletePar();
    }
}

// A table that finds no room beside a floating object goes on below it, to
// the next page when nothing is left below it.
TEST_F(TableLayoutTest, ATableGoesBelowFloatingObjectsThatBlockIt) {
    Set(TLXOFormatOptionEx::lxoDisableAutosizeTables);
    struct Case {
        const char* name;
        uint8_t wrap;        // image wrap flags; 0: no image
        int32_t x, y, h;     // image from the area's left and top, units
        int32_t tableWidth;  // BoxWidth twips; 0: the flow's
        int32_t page, top;   // where the table box lies (y from the area)
    };
    const Case kCases[] = {
        {"no object", 0, 0, 0, 0, 0, 0, kLine},
        {"an object with no text beside it", kWrapNone, 2000, 150, 200, 0, 0, 351},
        {"text on both sides, the table too wide to pass", kWrapLeft | kWrapRight, 1000, 50, 200, 0,
         0, 251},
        {"a narrow table fits left of it", kWrapLeft | kWrapRight, 2000, 50, 200, 1440, 0, kLine},
        {"nothing left below it: the next page", kWrapNone, 0, 150, 400, 0, 1, 0},
        {"an object right of the flow is no obstacle", kWrapLeft | kWrapRight, 3050, 50, 200, 0, 0,
         kLine},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TParagraph* table = Table({{u"a", u"b"}});
        if (c.tableWidth) table->SetAttr(AttrCode::BoxWidth, c.tableWidth);
        auto flow = std::make_unique<TBoxFlow>(body, &engine, 3000, 5 * kLine);
        TLXOVirtPage* first = flow->GetPage(0);
        const TLXOPageArea* area = first->Area(0);
        if (c.wrap) {
            int32_t index = -1;
            first->AddInlineImage(index, nullptr, area->Left + c.x, area->Top + c.y, 400, c.h,
                                  c.wrap);
        }
        flow->Run(body->GetFirstPar());
        const auto pages = PagesOf(*flow, table, true);
        ASSERT_FALSE(pages.empty());
        EXPECT_EQ(pages.front(), c.page);
        TLXOVirtPage* page = flow->Pages[static_cast<size_t>(c.page)].get();
        EXPECT_EQ(BoxOf(page, table).Y, page->Area(0)->Top + c.top);
        // The rows follow the table box.
        EXPECT_EQ(BoxOf(page, CellOf(table, 0, 0)).Y, page->Area(0)->Top + c.top + 2);
        table->DeletePar();
    }
}

// With lxofNestedNumberingInTableCells the lists of a cell count on their
// own and the list around the table goes on as if the table were not there.
TEST_F(TableLayoutTest, CellsNumberTheirListsOnTheirOwnWithTheOption) {
    Set(TLXOFormatOptionEx::lxoDisableAutosizeTables);
    const int32_t list = props->NumberStyles()->FindOrAddNumberStyle(TLXONumberStyle::lxo_1, "",
                                                                     ".", "", 0, 0, false, 360, 0);
    TParagraph* before = body->GetFirstPar();
    before->SetAttr(AttrCode::NumberStyle, list);
    TParagraph* table = Table({{u"a", u"b"}});
    TParagraph* cell = CellOf(table, 0, 0);
    cell->SetAttr(AttrCode::NumberStyle, list);
    TParagraph* inCell = cell->AppendChild(nullptr);
    Text(inCell, u"c");
    inCell->SetAttr(AttrCode::NumberStyle, list);
    TParagraph* after = Add(u"d");
    after->SetAttr(AttrCode::NumberStyle, list);
    struct Case {
        const char* name;
        bool own;
        std::vector<int32_t> numbers;  // before, the cell, in the cell, after
    };
    const Case kCases[] = {{"one count through the table", false, {1, 2, 3, 4}},
                           {"cells count on their own", true, {1, 1, 2, 2}}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        if (c.own) Set(TLXOFormatOptionEx::lxofNestedNumberingInTableCells);
        Format(3000, 5000);
        std::vector<int32_t> numbers;
        for (TParagraph* p : {before, cell, inCell, after}) numbers.push_back(p->ListNumber);
        EXPECT_EQ(numbers, c.numbers);
    }
}

// ---- Automatic widths ----

TEST_F(TableLayoutTest, AutomaticTablesTakeTheWidthsTheModelGivesThem) {
    TParagraph* table = Table({{u"a", u"aaaa aaaa aaaa"}});
    auto flow = Run(3000, 5000);
    TParagraph* narrow = CellOf(table, 0, 0);
    TParagraph* wide = CellOf(table, 0, 1);
    // Short texts: the table takes its natural width, each cell its own.
    const TLXOPageLine box = BoxOf(flow->Pages[0].get(), table);
    EXPECT_LT(box.Width, 2999 - 1);
    EXPECT_EQ(flow->Tables->CellWidthOf(narrow), narrow->MeasuredWidth());
    EXPECT_EQ(flow->Tables->CellWidthOf(wide), wide->MeasuredWidth());
    EXPECT_LT(flow->Tables->CellWidthOf(narrow), flow->Tables->CellWidthOf(wide));
    EXPECT_EQ(wide->LineCount(), 1);
    // With a percentage width the cells stretch over it.
    table->SetAttr(AttrCode::BoxWidthPercent, 10000);
    flow = Run(3000, 5000);
    EXPECT_EQ(flow->Tables->CellWidthOf(narrow) + flow->Tables->CellWidthOf(wide), 2999);
}

TEST_F(TableLayoutTest, AutoSizeTableAnswersItsWidthAndRaisesTheBounds) {
    TParagraph* table = Table({{u"a", u"b"}});
    int32_t minWidth = 0, maxWidth = 0;
    const int32_t natural = AutoSizeTable(table, 3000, false, minWidth, maxWidth);
    EXPECT_GT(natural, 0);
    EXPECT_LT(natural, 3000);
    EXPECT_EQ(table->MeasuredWidth(), natural);
    EXPECT_GE(maxWidth, natural);
    EXPECT_EQ(AutoSizeTable(table, 3000, true, minWidth, maxWidth), 3000);
    EXPECT_GT(minWidth, 0);
    EXPECT_EQ(CellOf(table, 0, 0)->MeasuredWidth() + CellOf(table, 0, 1)->MeasuredWidth(), 3000);
    // Tables nested deeper than the bound: not sized.
    TParagraph* cell = CellOf(table, 0, 0);
    for (int32_t d = 0; d < kMaxAutoSizeNesting; ++d) cell = CellOf(Table({{u"n"}}, cell), 0, 0);
    EXPECT_GT(AutoSizeTable(table, 3000, false, minWidth, maxWidth), 0);
    Table({{u"n"}}, cell);
    EXPECT_EQ(AutoSizeTable(table, 3000, false, minWidth, maxWidth), -1);
    // Not a table: the width comes back unchanged.
    EXPECT_EQ(AutoSizeTable(body->GetFirstPar(), 1234, false, minWidth, maxWidth), 1234);
}

// Layout gives tabs their widths up to their stops and measures them again
// as characters: the cell keeps the widths of its whole text, and a second
// pass gives its column the width of the first.
TEST_F(TableLayoutTest, TabsMeasuredAgainLeaveTheColumnItsWidth) {
    TParagraph* table = Table({{u"aaaaaaaaaa aaaaaaaaaaaa\taaaaaaaaaaaa aaaaaaaaa", u"b"}});
    TParagraph* cell = CellOf(table, 0, 0);
    auto flow = Run(3000, 5000);
    const int32_t width = flow->Tables->CellWidthOf(cell);
    const int32_t lines = cell->LineCount();
    EXPECT_GT(cell->MinWidth(), 0);
    flow = Run(3000, 5000);
    EXPECT_EQ(flow->Tables->CellWidthOf(cell), width);
    EXPECT_EQ(cell->LineCount(), lines);
}

// ---- Repairs of damaged tables ----

TEST_F(TableLayoutTest, DamagedTablesAreRepairedBeforeLayout) {
    Set(TLXOFormatOptionEx::lxoDisableAutosizeTables);
    // A table without rows is a plain paragraph.
    TParagraph* empty = TParagraph::CreateTable(body->GetFirstPar());
    Text(empty, u"plain");
    // A table whose children are a stray cell, a wrapper around a row, a
    // paragraph with text and a row without cells.
    TParagraph* table = Table({{u"ok"}});
    auto* stray = new TParagraph(table->Props(), body);
    stray->State().Include(kParCell);
    Text(stray, u"stray");
    table->AppendChild(stray);
    auto* wrapper = new TParagraph(table->Props(), body);
    table->AppendChild(wrapper);
    TParagraph* inner = TParagraph::CreateTable(body->GetFirstPar());
    TLXOTableRowStyle* builder = inner->BeginRow(nullptr, true);
    Text(builder->AddCell(), u"wrapped");
    TParagraph* wrappedRow = TParagraph::EndRow(builder);
    wrapper->AppendChild(wrappedRow);
    inner->DeletePar();
    auto* text = new TParagraph(table->Props(), body);
    Text(text, u"outside");
    table->AppendChild(text);
    auto* bare = new TParagraph(table->Props(), body);
    bare->SetParType(kParTypeRow);
    table->AppendChild(bare);
    // Continuation bits without an owner.
    CellOf(table, 0, 0)->State().Include(kParHMergeCont);
    CellOf(table, 0, 0)->State().Include(kParVMergeCont);

    auto flow = Run(3000, 5000);
    EXPECT_EQ(empty->ParType(), kParTypeDiv);
    EXPECT_FALSE(Of(flow->Pages[0].get(), empty, false).empty());
    std::vector<std::string> kinds;
    for (TParagraph* r = table->FirstChild(); r; r = r->Next())
        kinds.push_back(r->ParType() == kParTypeRow ? std::to_string(r->ChildCount()) : "?");
    EXPECT_EQ(kinds, (std::vector<std::string>{"1", "1", "1", "0"}));
    EXPECT_EQ(stray->Parent()->Parent(), table);
    EXPECT_EQ(wrappedRow->Parent(), table);
    EXPECT_EQ(table->Next(), text);
    EXPECT_FALSE(CellOf(table, 0, 0)->HasState(kParHMergeCont));
    EXPECT_FALSE(CellOf(table, 0, 0)->HasState(kParVMergeCont));
    // Every cell was laid out.
    for (TParagraph* cell : {CellOf(table, 0, 0), stray, wrappedRow->FirstChild()})
        EXPECT_FALSE(Of(flow->Pages[0].get(), cell, false).empty());
}

// ---- Boxes ----

TEST_F(TableLayoutTest, CloseBoxesStretchesOpenBoxesToTheAreaBottomAtMost) {
    auto flow = std::make_unique<TBoxFlow>(body, &engine, 3000, 1000);
    TLXOVirtPage* page = flow->GetPage(0);
    TLXOPageLine cell;
    cell.Flags = kLineCellBox;
    cell.Y = page->Area(0)->Top;
    cell.Height = 1;
    TLXOPageLine table = cell;
    table.Flags = kLineTableBox;
    table.Y = page->Area(0)->Top + 200;
    TLXOTableLayout& t = *flow->Tables;
    t.CellBoxes.resize(1);
    t.CellBoxes[0].push_back({nullptr, kLineCellBox, 0, 0, page->AddLine(cell) + 1, 0, 0, 0, 0, 0});
    t.Boxes.push_back({nullptr, kLineTableBox, 0, 0, page->AddLine(table) + 1, 2, 0, 2, 0, 0});
    page->HeaderOverlap = 0;
    t.CloseBoxes(0, 0, 1 << 30, true, true);
    const int32_t bottom = page->Area(0)->Top + page->Area(0)->UsableHeight;
    EXPECT_EQ(page->LineAt(0)->Y + page->LineAt(0)->Height, bottom);
    EXPECT_EQ(page->LineAt(0)->Flags, kLineCellBox | kLinePageEnd | kLineFlowStart);
    EXPECT_EQ(page->LineAt(1)->Y + page->LineAt(1)->Height, bottom);
    EXPECT_EQ(page->LineAt(1)->Flags, kLineTableBox | kLinePageEnd);
    // Done boxes stay as they are and are not carried.
    t.CloseBoxes(0, 0, page->Area(0)->Top + 300, false, false);
    EXPECT_EQ(page->LineAt(1)->Y + page->LineAt(1)->Height, bottom);
    t.CarryBoxes(0, 0, 1, 600);
    EXPECT_EQ(flow->GetPage(1)->LineCount(), 0);
}

// ---- A second pass ----

TEST_F(TableLayoutTest, ASecondPassGivesTheSameRecords) {
    std::vector<std::vector<std::u16string>> rows;
    for (int i = 0; i < 30; ++i) rows.push_back({u"aaaa aaaa", u"b", u"c c c"});
    TParagraph* table = Table(rows);
    table->RowAt(0)->State().Include(kParHeaderRow);
    CellOf(table, 3, 0)->State().Include(0);
    CellOf(table, 4, 0)->State().Include(kParVMergeCont);
    Table({{u"1", u"2"}}, CellOf(table, 6, 1));
    // Rows kept with the next, breaking after themselves, and nested rows
    // that move whole.
    for (int32_t r : {9, 17}) table->RowAt(r)->SetAttr(AttrCode::ParKeepN, 1);
    table->RowAt(12)->SetAttr(AttrCode::ParFlags, kParFlagBreakAfter);
    TParagraph* nested = Table({{u"aaaa aaaa aaaa"}, {u"aaaa aaaa aaaa"}}, CellOf(table, 20, 2));
    nested->SetLayoutFlags(kFitToArea);
    nested->SetAttr(AttrCode::BoxWidth, 20000);
    Add(u"after");
    auto dump = [&]() {
        auto flow = Run(2000, 8 * kLine);
        std::string out;
        for (auto& page : flow->Pages) out += Records(page.get()) + "\n";
        return out;
    };
    const std::string first = dump();
    EXPECT_EQ(dump(), first);
    Format(2000, 8 * kLine);
    const int32_t pages = PageCount();
    std::string viaBlock;
    for (int32_t i = 0; i < pages; ++i) viaBlock += Records(Page(i)) + "\n";
    Format(2000, 8 * kLine);
    std::string again;
    for (int32_t i = 0; i < PageCount(); ++i) again += Records(Page(i)) + "\n";
    EXPECT_EQ(again, viaBlock);
    EXPECT_GT(pages, 1);
}

}  // namespace
}  // namespace tablelayout_test
}  // namespace richtext
