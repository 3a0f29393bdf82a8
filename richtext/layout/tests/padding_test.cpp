// The base engine's part of measuring: paddings of paragraphs, border boxes,
// tables and rows, the paragraph hooks and the spell mark.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "platform/system/sysutils.h"
#include "richtext/layout/engine.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/docprops.h"
#include "richtext/model/document.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/tests/test_engine.h"
#include "richtext/model/textblock.h"
#include "tests/support/richtext_test_control.h"

using namespace richtext;
using richtext::testing::TTestControl;

namespace padding_test {
namespace {

// Left, top, right and bottom borders enabled.
constexpr int32_t kBox = kBorderFlagLeft | kBorderFlagTop | kBorderFlagRight | kBorderFlagBottom;

// Paddings in layout units, in the order left, top, right, bottom that Units() also returns. The
// defaulted equality compares all four sides, so one EXPECT_EQ checks a whole paragraph.
struct TPads {
    int32_t Left, Top, Right, Bottom;
    bool operator==(const TPads&) const = default;
};
// Lets a failed EXPECT_EQ print the four numbers; without it googletest falls back to dumping the
// bytes of the struct.
std::ostream& operator<<(std::ostream& os, const TPads& p) {
    return os << "{" << p.Left << ", " << p.Top << ", " << p.Right << ", " << p.Bottom << "}";
}

// A control's own document with a body of paragraphs to measure.
struct TPadFixture {
    // The resolutions are read once from the body's own properties, so the expected values follow
    // whatever resolution the control's document has instead of assuming one.
    TPadFixture() {
        body = control.Engine->GetBodyBlock();
        resX = body->Props()->ResolutionX();
        resY = body->Props()->ResolutionY();
    }
    TParagraph* First() { return body->GetFirstPar(); }
    TParagraph* Add() { return body->AppendParagraph(nullptr); }
    // A paragraph of a box: every side has border type 1, which adds no
    // width of its own.
    TParagraph* Boxed(TParagraph* par, int32_t flags, int32_t paddingAll) {
        par->SetAttr(AttrCode::BorderFlags, flags);
        par->SetAttr(AttrCode::BorderType, 1);
        par->SetAttr(AttrCode::PaddingAll, paddingAll);
        return par;
    }
    // Measures the full character range and then reads back the padding fields of the paragraph.
    // Nothing is kept between calls, so a test can change an attribute or option and call this
    // again to see its effect.
    TPads Measure(TParagraph* par) {
        control.Engine->MeasureParagraph(par->Block(), par, 0, INT32_MAX);
        return {par->PaddingLeft, par->PaddingTop, par->PaddingRight, par->PaddingBottom};
    }
    // Twips as layout units.
    TPads Units(int32_t l, int32_t t, int32_t r, int32_t b) const {
        // Left and right scale with the horizontal resolution, top and bottom with the vertical
        // one. An inch is 1440 twips: at 600 units per inch, 720 twips become 300.
        return {platform::MulDiv(l, resX, 1440), platform::MulDiv(t, resY, 1440),
                platform::MulDiv(r, resX, 1440), platform::MulDiv(b, resY, 1440)};
    }

    TTestControl control;
    TLXORTFDataBlock* body = nullptr;
    int32_t resX = 0, resY = 0;
};

}  // namespace

TEST(EnginePaddings, PaddingAllIsTheDefaultOfEachSide) {
    TPadFixture f;
    TParagraph* plain = f.First();
    EXPECT_EQ(f.Measure(plain), f.Units(0, 0, 0, 0));
    plain->SetAttr(AttrCode::PaddingAll, 1440);
    EXPECT_EQ(f.Measure(plain), f.Units(1440, 1440, 1440, 1440));
    // A side's own value replaces PaddingAll and is not added to it: left becomes 720, not 2160,
    // while top and right still fall back to 1440.
    plain->SetAttr(AttrCode::PaddingLeft, 720);
    plain->SetAttr(AttrCode::PaddingBottom, 360);
    EXPECT_EQ(f.Measure(plain), f.Units(720, 1440, 1440, 360));
    // This paragraph has no PaddingAll, so the two sides it doesn't set come out as 0.
    TParagraph* sides = f.Add();
    sides->SetAttr(AttrCode::PaddingRight, 288);
    sides->SetAttr(AttrCode::PaddingTop, 144);
    EXPECT_EQ(f.Measure(sides), f.Units(0, 144, 288, 0));
}

// All six paragraphs exist before the first is measured, because a bottom padding depends on the
// paragraph that follows and a top padding on the one before. Reordering the Add() calls changes
// the neighbours and with them the expected values.
TEST(EnginePaddings, NeighboursOfOneBorderBoxShareNoPaddingBetweenThem) {
    TPadFixture f;
    TParagraph* a = f.Boxed(f.First(), kBox, 1440);
    TParagraph* b = f.Boxed(f.Add(), kBox, 1440);
    TParagraph* c = f.Boxed(f.Add(), kBox, 1440);
    // Placed between two boxed paragraphs, this one separates them: c above keeps its bottom
    // padding and the paragraph below keeps its top.
    TParagraph* alone = f.Boxed(f.Add(), kBox | kBorderFlagOwnBox, 1440);
    TParagraph* ends = f.Boxed(f.Add(), kBox | kBorderFlagBoxEnd, 1440);
    TParagraph* after = f.Boxed(f.Add(), 0x5, 1440);
    struct Case {
        const char* name;
        TParagraph* par;
        TPads pads;
    };
    const Case kCases[] = {
        {"first of the box keeps its top", a, f.Units(1440, 1440, 1440, 0)},
        {"bordered like its neighbours", b, f.Units(1440, 0, 1440, 0)},
        {"last of the box keeps its bottom", c, f.Units(1440, 0, 1440, 1440)},
        {"kBorderFlagOwnBox joins no neighbour", alone, f.Units(1440, 1440, 1440, 1440)},
        {"kBorderFlagBoxEnd ends the box", ends, f.Units(1440, 1440, 1440, 0)},
        {"after a box that ended", after, f.Units(1440, 0, 1440, 1440)},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(f.Measure(c.par), c.pads);
    }
}

TEST(EnginePaddings, ACellHasNoPreviousAndItsFirstChildCountsItAsPrevious) {
    TPadFixture f;
    TParagraph* table = TParagraph::CreateTable(f.First());
    TLXOTableRowStyle* builder = table->BeginRow(nullptr, true);
    TParagraph* cell = builder->AddCell();
    TParagraph::EndRow(builder);
    // Built with the cell's own properties and block, so that Measure(), which takes the block
    // from the paragraph, works for the child as it does for the cell.
    auto* inner = new TParagraph(cell->Props(), cell->Block());
    cell->LinkFirstChild(inner);
    f.Boxed(cell, kBox, 720);
    f.Boxed(inner, kBox, 720);
    // The cell's next is its first child, bordered alike.
    EXPECT_EQ(f.Measure(cell), f.Units(720, 720, 720, 0));
    // The child's previous is the cell.
    EXPECT_EQ(f.Measure(inner), f.Units(720, 0, 720, 720));
}

TEST(EnginePaddings, MinimumBorderWidthsWidenTheirSides) {
    TPadFixture f;
    TParagraph* par = f.First();
    // Just the left side gets a border, so the other three stay at PaddingAll throughout and show
    // that a border width is added to its own side alone.
    par->SetAttr(AttrCode::BorderFlags, 0x1);
    par->SetAttr(AttrCode::BorderTypeL, 2);
    par->SetAttr(AttrCode::BorderWidthL, 10);
    par->SetAttr(AttrCode::PaddingAll, 100);
    // Type 2 is at least 120 twips wide.
    EXPECT_EQ(f.Measure(par), f.Units(220, 100, 100, 100));
    // Above the minimum of 120 the stored width counts: 100 padding + 200 border = 300.
    par->SetAttr(AttrCode::BorderWidthL, 200);
    EXPECT_EQ(f.Measure(par), f.Units(300, 100, 100, 100));
    // The stored width is still 200, but type 1 adds nothing, which leaves the padding of 100.
    par->SetAttr(AttrCode::BorderTypeL, 1);
    EXPECT_EQ(f.Measure(par), f.Units(100, 100, 100, 100));
    // Back to type 2 with width 200, which gave 300 before; the drop to 100 below therefore comes
    // from the option.
    par->SetAttr(AttrCode::BorderTypeL, 2);
    f.control.Engine->GetRTFData()->FormatOptionsEx.Include(
        TLXOFormatOptionEx::lxoDontUseBorderPadding);
    EXPECT_EQ(f.Measure(par), f.Units(100, 100, 100, 100));
}

TEST(EnginePaddings, HugeStoredValuesStayInRange) {
    TPadFixture f;
    TParagraph* par = f.First();
    par->SetAttr(AttrCode::BorderFlags, 0x1);
    par->SetAttr(AttrCode::BorderTypeL, 2);
    par->SetAttr(AttrCode::BorderWidthL, INT32_MAX);
    par->SetAttr(AttrCode::PaddingAll, INT32_MAX);
    // The attribute store keeps what it can hold of each value.
    const int32_t all = par->GetAttr(AttrCode::PaddingAll, 0);
    const int32_t width = par->GetAttr(AttrCode::BorderWidthL, 0);
    // A stored value of zero would let the comparisons below pass without testing anything large.
    ASSERT_GT(all, 0);
    ASSERT_GT(width, 0);
    const TPads pads = f.Measure(par);
    // Padding and border width are summed in twips and converted once. The sum is formed in 32
    // bits here, so the expectation relies on the two stored values fitting together. The top has
    // no border and takes the padding alone.
    EXPECT_EQ(pads.Left, platform::MulDiv(all + width, f.resX, 1440));
    EXPECT_EQ(pads.Top, platform::MulDiv(all, f.resY, 1440));
}

TEST(EnginePaddings, TablesAndRowsFollowTheirOptionsAndRowsTakeTheirTablesPaddings) {
    TPadFixture f;
    TParagraph* table = TParagraph::CreateTable(f.First());
    TLXOTableRowStyle* builder = table->BeginRow(nullptr, true);
    builder->AddCell();
    TParagraph* row = TParagraph::EndRow(builder);
    ASSERT_EQ(row->ParType(), kParTypeRow);
    table->SetAttr(AttrCode::PaddingAll, 50);
    table->SetAttr(AttrCode::PaddingTop, 70);
    row->SetAttr(AttrCode::PaddingLeft, 10);
    EXPECT_EQ(f.Measure(table), f.Units(50, 70, 50, 50));
    // Left is the row's own 10, top the table's PaddingTop of 70, right and bottom the table's
    // PaddingAll of 50.
    EXPECT_EQ(f.Measure(row), f.Units(10, 70, 50, 50));
    // The row's PaddingAll outranks even the table's side value: top goes from 70 to 5. The table
    // is consulted just for sides the row leaves open both ways.
    row->SetAttr(AttrCode::PaddingAll, 5);
    EXPECT_EQ(f.Measure(row), f.Units(10, 5, 5, 5));

    TLXORTFDataCollection* doc = f.control.Engine->GetRTFData();
    // The option zeroes the table's paddings. The row is unchanged, since by now its own
    // attributes settle all four sides.
    doc->FormatOptionsEx.Include(TLXOFormatOptionEx::lxoDontUseTablePadding);
    EXPECT_EQ(f.Measure(table), f.Units(0, 0, 0, 0));
    EXPECT_EQ(f.Measure(row), f.Units(10, 5, 5, 5));
    doc->FormatOptionsEx.Include(TLXOFormatOptionEx::lxoDontUseRowPadding);
    EXPECT_EQ(f.Measure(row), f.Units(0, 0, 0, 0));
}

TEST(EnginePaddings, BothParagraphHooksRunInOrderAndTheMeasureMarkIsCleared) {
    TPadFixture f;
    std::vector<std::string> calls;
    TParagraph* par = f.First();
    f.control.Engine->OnBeforeInitializePar = [&](platform::TComponent* owner,
                                                  TLXORTFEngineBasis* engine, TParagraph* p,
                                                  TLXORTFDataBlock* block) {
        EXPECT_EQ(owner, &f.control);
        EXPECT_EQ(engine, f.control.Engine.get());
        EXPECT_EQ(p, par);
        EXPECT_EQ(block, f.body);
        calls.push_back("public");
    };
    f.control.Engine->EditorInitializePar = [&](platform::TComponent*, TLXORTFEngineBasis*,
                                                TParagraph*,
                                                TLXORTFDataBlock*) { calls.push_back("editor"); };
    // Set by hand, so that the check at the end sees measuring clear the mark.
    par->State().Include(kParChanged);
    f.Measure(par);
    // Comparing the whole list checks the order and also that each hook ran exactly once.
    EXPECT_EQ(calls, (std::vector<std::string>{"public", "editor"}));
    EXPECT_FALSE(par->HasState(kParChanged));
}

TEST(EnginePaddings, TheSpellStrategyMarksParagraphsForPainting) {
    struct Case {
        TLXOSpellCheckStrategie strategy;
        bool typed;
        bool marked;
    };
    // Checking in paint marks the paragraph whether or not anything was typed; the combined
    // strategy marks it just while nothing has been typed since loading.
    const Case kCases[] = {
        {TLXOSpellCheckStrategie::lxospCheckInInit, false, false},
        {TLXOSpellCheckStrategie::lxospCheckInPaint, false, true},
        {TLXOSpellCheckStrategie::lxospCheckInPaint, true, true},
        {TLXOSpellCheckStrategie::lxospCheckInInitAndPaint, false, true},
        {TLXOSpellCheckStrategie::lxospCheckInInitAndPaint, true, false},
    };
    for (const Case& c : kCases) {
        // Packs both inputs into one number for the failure message: the strategy's value in the
        // tens and above, typed as the last digit.
        SCOPED_TRACE(static_cast<int>(c.strategy) * 10 + (c.typed ? 1 : 0));
        // A new document for each case, so a mark left by one strategy can't show up in the next.
        TPadFixture f;
        f.control.Engine->SpellCheckStrategie = c.strategy;
        f.control.Engine->GetRTFData()->TypedSinceLoad = c.typed;
        f.Measure(f.First());
        EXPECT_EQ(f.First()->HasState(kParSpellPending), c.marked);
    }
}

TEST(EnginePaddings, TheModelsTestEngineMeasuresAfterTheBase) {
    TPadFixture f;
    richtext::testing::TTestEngine engine;
    TParagraph* par = f.First();
    par->SetText(u"ab", 0);
    par->SetAttr(AttrCode::PaddingAll, 1440);
    // Called directly because f.Measure() would go through the control's engine. The call count
    // shows that the test engine's own code ran, the paddings that the base part ran too; 1440
    // twips are one inch, so they equal the resolutions.
    engine.MeasureParagraph(f.body, par, 0, INT32_MAX);
    EXPECT_EQ(engine.MeasureCalls, 1);
    EXPECT_EQ(par->PaddingLeft, f.resX);
    EXPECT_EQ(par->PaddingBottom, f.resY);
}

}  // namespace padding_test
