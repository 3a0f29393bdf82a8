// Page-less layout on the fixed-metric backend at 600 dots per inch: plain
// paragraphs broken like the paragraph's own line breaker, the height of
// empty paragraphs, table columns sharing the width, fixed tables too narrow
// for their columns, boxes carried across pages, merged cells, repeated
// passes and damaged or deeply nested tables.
#include "richtext/layout/pageless.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "richtext/layout/pages.h"
#include "richtext/layout/tests/flow_fixture.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/document.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/textblock.h"

using namespace richtext;
using namespace richtext::testing;

namespace pageless_test {
namespace {

// Words of the fixed-metric font: "x" is 50 units wide, a blank 30.
std::u16string Letters(int32_t units) {
    return std::u16string(static_cast<size_t>(units / 50), u'x');
}

struct TWebFixture : TFlowFixture {
    TWebFixture() { doc->AsWebpage.Include(TLXOWebPageFormatOption::lxoFormatAsWebpage); }

    // Pages whose text area is Width by Height units (margins of an inch).
    void Layout(int32_t width, int32_t height) {
        SetArea(width, height);
        body->Reformat(-1, -1);
    }
    // A table after the last top-level paragraph (or inside Cell) with one
    // row per entry of Rows, one cell per text.
    TParagraph* Table(const std::vector<std::vector<std::u16string>>& rows,
                      TParagraph* cell = nullptr) {
        TParagraph* anchor = cell ? cell : body->GetLastPar();
        TParagraph* table = TParagraph::CreateTable(anchor);
        for (const auto& texts : rows) {
            TLXOTableRowStyle* builder = table->BeginRow(nullptr, true);
            for (const std::u16string& t : texts) {
                TParagraph* c = builder->AddCell();
                c->SetText(t, word);
                c->SetParEndWord(word);
                c->State().Include(kParChanged);
            }
            TParagraph::EndRow(builder);
        }
        return table;
    }
    // The records of every page whose flags hold all of Flags.
    std::vector<TLXOPageLine> Boxes(uint32_t flags) {
        std::vector<TLXOPageLine> out;
        for (int32_t i = 0; i < PageCount(); ++i)
            for (int32_t k = 0; k < Page(i)->LineCount(); ++k)
                if ((Page(i)->LineAt(k)->Flags & flags) == flags)
                    out.push_back(*Page(i)->LineAt(k));
        return out;
    }
    // The box record of Par on page I; nil when none.
    TLXOPageLine* BoxOf(const TParagraph* p, int32_t i) {
        for (int32_t k = 0; k < Page(i)->LineCount(); ++k)
            if (Page(i)->LineAt(k)->Par == p && Page(i)->LineAt(k)->IsBox())
                return Page(i)->LineAt(k);
        return nullptr;
    }
    // Every record of every page, page by page.
    std::string Dump() {
        std::string out;
        for (int32_t i = 0; i < PageCount(); ++i) {
            out += '[';
            out += Records(Page(i));
            out += ']';
        }
        return out;
    }
};

TEST(PagelessLayout, PlainParagraphsBreakAsTheirOwnLineBreakerAndStackWithoutSpacing) {
    TWebFixture f;
    const std::u16string kTexts[] = {
        u"xxxx xxxx xxxx xxxx xxxx xxxx xxxx xxxx",
        u"MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM",
        u"short",
        u"a\nline feed and several words that go on and on beyond the width",
    };
    std::vector<TParagraph*> pars;
    for (const std::u16string& t : kTexts) pars.push_back(f.Add(t));
    pars[1]->SetAttr(AttrCode::SpaceBefore, 720);
    pars[2]->SetAttr(AttrCode::SpaceAfter, 720);
    f.Layout(1000, 8000);

    ASSERT_EQ(f.PageCount(), 1);
    TLXOVirtPage* page = f.Page(0);
    std::vector<std::string> splits;
    for (TParagraph* p : pars) splits.push_back(LineSplit(p));
    // The paragraph's own line breaker for the text area's width.
    for (size_t i = 0; i < pars.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(pars[i]->RewrapLines(false, 1000, 1), 0);
        EXPECT_EQ(LineSplit(pars[i]), splits[i]);
    }
    // Four words of 200 and their blanks fill 920 of the 1000 units.
    EXPECT_EQ(splits[0], "0+20 20+19");
    // Every line below the one before it, spacing before and after ignored.
    int32_t y = page->Area(0)->Top;
    int32_t n = 0;
    for (TParagraph* p : pars) n += static_cast<int32_t>(p->Lines().size());
    ASSERT_EQ(page->LineCount(), n);
    for (int32_t k = 0; k < page->LineCount(); ++k) {
        const TLXOPageLine* l = page->LineAt(k);
        EXPECT_EQ(l->Y, y) << k;
        EXPECT_EQ(l->Height, 100) << k;
        EXPECT_EQ(l->X, page->Area(0)->Left) << k;
        EXPECT_EQ(l->Par->Lines()[l->LineNo].PageLineRef, k + 1);
        y += l->Height;
    }
}

TEST(PagelessLayout, IndentsMoveTheTextAndNarrowItsLines) {
    TWebFixture f;
    TParagraph* p = f.Add(u"xxxx xxxx xxxx xxxx xxxx xxxx xxxx xxxx");
    p->SetAttr(AttrCode::IndentLeft, 480);  // 200 units
    p->SetAttr(AttrCode::IndentFirst, 240);
    f.Layout(1000, 8000);
    // 800 units for the text: three words and a half of a line.
    EXPECT_EQ(LineSplit(p), "0+15 15+15 30+9");
    EXPECT_EQ(f.Page(0)->LineAt(0)->TextOffset, 300);
    EXPECT_EQ(f.Page(0)->LineAt(1)->TextOffset, 200);
}

TEST(PagelessLayout, EmptyParagraphsAreASixthOfAnInchHighUnlessTheMinimumIsOff) {
    struct Case {
        const char* name;
        int32_t endMarkSize;  // hundredths of a point
        bool noMinimum;
        uint16_t height;
    };
    const Case kCases[] = {
        {"12 points", 1200, false, 100},
        {"24 points", 2400, false, 200},
        {"no measured height", 0, false, 100},
        {"no measured height, no minimum", 0, true, 0},
        {"24 points, no minimum", 2400, true, 200},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TWebFixture f;
        if (c.noMinimum) f.doc->AsWebpage.Include(TLXOWebPageFormatOption::lxoNoMinimumHeight);
        f.Add(u"text");
        TParagraph* empty = f.Add(u"");
        if (c.endMarkSize > 0) {
            empty->SetParEndWord(f.Word(Entry({{AttrCode::CharFontSize, c.endMarkSize}})));
        } else {
            // Measured before: an end mark without height.
            empty->State().Exclude(kParChanged);
            empty->EmptyLineHeight = empty->EmptyLineAscent = 0;
        }
        f.Add(u"after");
        f.Layout(1000, 8000);
        ASSERT_EQ(f.Page(0)->LineCount(), 3);
        EXPECT_EQ(f.Page(0)->LineAt(1)->Height, c.height);
        EXPECT_EQ(f.Page(0)->LineAt(2)->Y, f.Page(0)->LineAt(1)->Y + c.height);
    }
}

TEST(PagelessLayout, TableWidthsFollowTheColumnsAndTheTablesOwnWidth) {
    // Longest words of one and two inches in a six-inch area; one-line widths
    // of 1230 and 2430 units.
    const std::u16string kOne = Letters(600) + u" " + Letters(600);
    const std::u16string kTwo = Letters(1200) + u" " + Letters(1200);
    struct Case {
        const char* name;
        std::u16string left, right;
        uint8_t code;
        int32_t value;
        int32_t leftWidth, rightWidth, tableWidth;
        bool tooNarrow;
    };
    const Case kCases[] = {
        // 1800 units of extra room in proportion to 1230 : 2430.
        {"flexible columns share the room", kOne, kTwo, 0, 0, 605 + 600, 1195 + 1200, 3600, false},
        {"content narrower than the area", u"xx", u"xxxx", 0, 0, 100, 200, 300, false},
        {"fixed table wider than its content", u"xx", u"xxxx", AttrCode::BoxWidth, 2880, 400, 800,
         1200, false},
        {"half of the area", u"xx", u"xxxx", AttrCode::BoxWidthPercent, 5000, 600, 1200, 1800,
         false},
        {"percent above 100 counts as 100", u"xx", u"xxxx", AttrCode::BoxWidthPercent, 25000, 1200,
         2400, 3600, false},
        {"fixed width below the minimum kept", kOne, kTwo, AttrCode::BoxWidth, 1440, 600, 1200, 600,
         true},
        // The columns grow beyond the area; the table's box stays within it.
        {"no fixed width: the table grows", Letters(3000), Letters(1200), 0, 0, 3000, 1200, 3600,
         false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TWebFixture f;
        f.Add(u"");
        TParagraph* table = f.Table({{c.left, c.right}});
        if (c.code) table->SetAttr(c.code, c.value);
        f.Layout(3600, 8000);
        TParagraph* row = table->FirstChild();
        TLXOPageLine* box = f.BoxOf(table, 0);
        TLXOPageLine* left = f.BoxOf(row->FirstChild(), 0);
        TLXOPageLine* right = f.BoxOf(row->FirstChild()->Next(), 0);
        ASSERT_TRUE(box && left && right);
        EXPECT_EQ(box->Flags, kLineWebTableBox);
        EXPECT_EQ(left->Flags, kLineWebCellBox);
        EXPECT_EQ(box->Width, c.tableWidth);
        EXPECT_EQ(left->Width, c.leftWidth);
        EXPECT_EQ(right->Width, c.rightWidth);
        EXPECT_EQ(right->X, left->X + left->Width);
        EXPECT_EQ(table->HasState(kParTableTooNarrow), c.tooNarrow);
    }
}

TEST(PagelessLayout, FixedAndPercentColumnsAndAlignedTables) {
    struct Case {
        const char* name;
        uint8_t code;
        int32_t value;
        int32_t align;
        int32_t leftWidth, boxX;
    };
    const Case kCases[] = {
        {"fixed column of two inches", AttrCode::ColWidth, 2880, 0, 1200, 600},
        {"column of a quarter", AttrCode::ColWidthPercent, 2500, 0, 900, 600},
        {"centred table", 0, 0, 8, 100, 600 + (3600 - 300) / 2},
        {"right-aligned table", 0, 0, 16, 100, 600 + 3600 - 300},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TWebFixture f;
        f.Add(u"");
        TParagraph* table = f.Table({{u"xx", u"xxxx"}});
        if (c.code) table->FirstChild()->FirstChild()->SetAttr(c.code, c.value);
        if (c.align) table->SetAttr(AttrCode::Box_Align, c.align);
        f.Layout(3600, 8000);
        TLXOPageLine* box = f.BoxOf(table, 0);
        TLXOPageLine* left = f.BoxOf(table->FirstChild()->FirstChild(), 0);
        ASSERT_TRUE(box && left);
        EXPECT_EQ(left->Width, c.leftWidth);
        EXPECT_EQ(box->X, c.boxX);
    }
}

TEST(PagelessLayout, LinesGoOnToNewPagesWithTheirBoxesStretchedAndCarried) {
    TWebFixture f;
    f.Add(u"before");
    TParagraph* table = f.Table({{u"1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12", u"short"}});
    TParagraph* row = table->FirstChild();
    TParagraph* tall = row->FirstChild();
    TParagraph* shortCell = tall->Next();
    f.Layout(2000, 500);

    // One line above the table, then 12 lines of 100 in areas of 500: four
    // on the first page, five on the second, three on the third.
    ASSERT_EQ(f.PageCount(), 3);
    const int32_t top = f.Page(0)->Area(0)->Top;
    const int32_t bottom = top + 500;
    for (TParagraph* p : {table, tall, shortCell}) {
        SCOPED_TRACE(p == table ? "table" : p == tall ? "tall cell" : "short cell");
        TLXOPageLine* first = f.BoxOf(p, 0);
        ASSERT_TRUE(first);
        EXPECT_EQ(first->Y, top + 100);
        EXPECT_EQ(first->Y + first->Height, bottom);
        TLXOPageLine* middle = f.BoxOf(p, 1);
        ASSERT_TRUE(middle);
        EXPECT_EQ(middle->Y, top);
        EXPECT_EQ(middle->Height, 500);
        TLXOPageLine* last = f.BoxOf(p, 2);
        ASSERT_TRUE(last);
        EXPECT_EQ(last->Y, top);
        EXPECT_EQ(last->Height, 300);
        EXPECT_EQ(last->Flags, first->Flags);
    }
    // Lines 0-3 on the first page, 4-8 on the second, 9-11 on the third.
    const int32_t kPages[] = {0, 0, 0, 0, 1, 1, 1, 1, 1, 2, 2, 2};
    ASSERT_EQ(tall->Lines().size(), 12u);
    for (size_t i = 0; i < 12; ++i) EXPECT_EQ(tall->Lines()[i].PageIndex, kPages[i]) << i;
    // The short cell stays on the first page, beside the first line.
    EXPECT_EQ(shortCell->Lines()[0].PageIndex, 0);
}

TEST(PagelessLayout, MergedCellsTakeTheWidthAndHeightOfWhatTheyCover) {
    TWebFixture f;
    f.Add(u"");
    TParagraph* table =
        f.Table({{u"1\n2\n3\n4", u"a", u"b"}, {u"", u"c", u"d"}, {u"", u"e", u"f"}});
    // The first column is merged over three rows, the last row's second cell
    // over two columns.
    TParagraph* row2 = table->FirstChild()->Next();
    TParagraph* row3 = row2->Next();
    row2->FirstChild()->State().Include(kParVMergeCont);
    row3->FirstChild()->State().Include(kParVMergeCont);
    row3->FirstChild()->Next()->SetText(Letters(1000), f.word);
    row3->FirstChild()->Next()->Next()->State().Include(kParHMergeCont);
    f.Layout(3600, 8000);

    TParagraph* owner = table->FirstChild()->FirstChild();
    TLXOPageLine* ownerBox = f.BoxOf(owner, 0);
    TLXOPageLine* tableBox = f.BoxOf(table, 0);
    ASSERT_TRUE(ownerBox && tableBox);
    // Four lines of the owner; the rows hold one line each, so the third row
    // ends with the owner's content.
    EXPECT_EQ(ownerBox->Y, tableBox->Y);
    EXPECT_EQ(ownerBox->Height, 400);
    EXPECT_EQ(tableBox->Height, 400);
    EXPECT_EQ(f.BoxOf(row2->FirstChild(), 0), nullptr);
    // The merged cell spans the second and third columns.
    TLXOPageLine* wide = f.BoxOf(row3->FirstChild()->Next(), 0);
    TLXOPageLine* c = f.BoxOf(row2->FirstChild()->Next(), 0);
    TLXOPageLine* d = f.BoxOf(row2->FirstChild()->Next()->Next(), 0);
    ASSERT_TRUE(wide && c && d);
    EXPECT_EQ(wide->X, c->X);
    EXPECT_EQ(wide->Width, c->Width + d->Width);
    EXPECT_GE(wide->Width, 1000);
    EXPECT_TRUE(row3->FirstChild()->Next()->HasState(kParMergedRight));
}

TEST(PagelessLayout, EveryLineReferenceAfterAPagePassPointsAtItsOwnRecord) {
    TWebFixture f;
    f.Add(u"before");
    TParagraph* table = f.Table({{u"a", u"b"}, {u"c", u"d"}});
    TParagraph* row2 = table->FirstChild()->Next();
    row2->FirstChild()->State().Include(kParVMergeCont);
    table->FirstChild()->LastChild()->State().Include(kParHMergeCont);
    f.doc->AsWebpage.Exclude(TLXOWebPageFormatOption::lxoFormatAsWebpage);
    f.Layout(2000, 2000);
    f.doc->AsWebpage.Include(TLXOWebPageFormatOption::lxoFormatAsWebpage);
    f.body->Reformat(-1, -1);
    int32_t placed = 0;
    for (TParagraph* p = f.body->FirstPar; p; p = p->NextPar())
        for (size_t n = 0; n < p->Lines().size(); ++n) {
            const TLXOParLine& l = p->Lines()[n];
            if (l.PageLineRef == 0) continue;
            ++placed;
            ASSERT_LT(l.PageIndex, f.PageCount());
            const TLXOPageLine* rec = f.Page(l.PageIndex)->LineAt(l.PageLineRef - 1);
            ASSERT_TRUE(rec);
            EXPECT_EQ(rec->Par, p);
            EXPECT_EQ(rec->LineNo, n);
        }
    // "before", "a" (merged down and right) and "d"; the continuations "b"
    // and "c" keep no reference to the page pass's records.
    EXPECT_EQ(placed, 3);
}

TEST(PagelessLayout, ASecondPassGivesTheSameRecords) {
    TWebFixture f;
    f.Add(u"A first paragraph with a few words to wrap");
    TParagraph* table = f.Table({{u"one two three", u"four"}, {u"five", u"six seven eight nine"}});
    f.Table({{u"inner", u"table"}}, table->FirstChild()->FirstChild());
    f.Add(u"");
    // Line breaking widens tabs and the blanks of justified lines and narrows
    // line feeds; the next pass measures them as they are.
    TParagraph* measured = f.Table({{u"tab\tstop", u"justified words that wrap", u"line\nfeed"}});
    measured->FirstChild()->FirstChild()->TabAdd(1440, TTabKind::tkLeft, 0, 0);
    measured->FirstChild()->LastChild()->SetAttr(AttrCode::Alignment, 3);
    f.Add(u"The last paragraph of the page.");
    f.Layout(1200, 700);
    const std::string first = f.Dump();
    const int32_t pages = f.PageCount();
    ASSERT_GT(pages, 1);
    f.body->Reformat(-1, -1);
    EXPECT_EQ(f.PageCount(), pages);
    EXPECT_EQ(f.Dump(), first);
}

TEST(PagelessLayout, ReformatChoosesThePageFormatterWithoutTheWebPageOption) {
    TWebFixture f;
    f.Add(u"text");
    TParagraph* table = f.Table({{u"a", u"b"}});
    f.doc->AsWebpage.Exclude(TLXOWebPageFormatOption::lxoFormatAsWebpage);
    f.Layout(2000, 2000);
    EXPECT_EQ(f.Boxes(kLineWebBox).size(), 0u);
    f.doc->AsWebpage.Include(TLXOWebPageFormatOption::lxoFormatAsWebpage);
    f.body->Reformat(-1, -1);
    EXPECT_EQ(f.Boxes(kLineWebTableBox).size(), 1u);
    EXPECT_EQ(f.BoxOf(table, 0)->Flags, kLineWebTableBox);
    // The format lock keeps the pages as they are.
    ++f.doc->FormatLockCount;
    const std::string before = f.Dump();
    f.Add(u"more");
    f.body->Reformat(-1, -1);
    EXPECT_EQ(f.Dump(), before);
    --f.doc->FormatLockCount;
}

// Damaged tables of stored pages lay out without a crash: every paragraph
// with characters gets lines and every line record lies within 64,000 units.
// The number of ancestors of P.
int32_t Ancestors(const TParagraph* p) {
    int32_t n = 0;
    while ((p = p->Parent()) != nullptr) ++n;
    return n;
}

TEST(PagelessLayout, DamagedTablesLayOutAsRepaired) {
    struct Case {
        const char* name;
        void (*damage)(TWebFixture& f, TParagraph* table);
    };
    const Case kCases[] = {
        {"a row without cells",
         [](TWebFixture&, TParagraph* t) { TParagraph::EndRow(t->BeginRow(nullptr, true)); }},
        {"a table without rows",
         [](TWebFixture&, TParagraph* t) {
             while (t->FirstChild()) t->FirstChild()->DeletePar();
         }},
        {"a child that is no row",
         [](TWebFixture& f, TParagraph* t) {
             auto* p = new TParagraph(t->Props(), t->Block());
             p->SetText(u"stray", f.word);
             t->FirstChild()->LinkNext(p);
         }},
        {"continuations at a row's start and in the first row",
         [](TWebFixture&, TParagraph* t) {
             t->FirstChild()->FirstChild()->State().Include(kParHMergeCont);
             t->FirstChild()->FirstChild()->Next()->State().Include(kParVMergeCont);
         }},
        {"widths of 0, negative and wider than the page",
         [](TWebFixture&, TParagraph* t) {
             t->SetAttr(AttrCode::BoxWidth, 8000000);
             t->FirstChild()->FirstChild()->SetAttr(AttrCode::ColWidth, -5000);
             t->FirstChild()->FirstChild()->Next()->SetAttr(AttrCode::ColWidth, 0);
             t->SetAttr(AttrCode::BoxMarginLeft, 9000000);
             t->SetAttr(AttrCode::BoxMarginRight, -9000000);
         }},
        {"percentages above 100",
         [](TWebFixture&, TParagraph* t) {
             t->SetAttr(AttrCode::BoxWidthPercent, 800000);
             t->FirstChild()->FirstChild()->SetAttr(AttrCode::ColWidthPercent, 700000);
         }},
        {"huge and negative paddings",
         [](TWebFixture&, TParagraph* t) {
             t->SetAttr(AttrCode::PaddingAll, 8000000);
             t->FirstChild()->FirstChild()->SetAttr(AttrCode::PaddingLeft, -8000000);
             t->SetAttr(AttrCode::CellSpacing, 8000000);
         }},
        {"child paragraphs nested as deep as the model takes",
         [](TWebFixture& f, TParagraph* t) {
             TParagraph* p = t->FirstChild()->FirstChild();
             while (Ancestors(p) < kMaxParDepth) {
                 auto* c = new TParagraph(p->Props(), p->Block());
                 c->SetText(u"deep", f.word);
                 c->State().Include(kParChanged);
                 p->LinkFirstChild(c);
                 p = c;
             }
         }},
        {"tables nested as deep as the model takes",
         [](TWebFixture& f, TParagraph* t) {
             TParagraph* cell = t->FirstChild()->FirstChild();
             // A table, its row and its cell take three levels.
             while (Ancestors(cell) + 3 <= kMaxParDepth) {
                 TParagraph* inner = f.Table({{u"in", u"ner"}}, cell);
                 cell = inner->FirstChild()->FirstChild();
             }
         }},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TWebFixture f;
        f.Add(u"before");
        TParagraph* table = f.Table({{u"a b", u"c"}, {u"d", u"e f"}});
        f.Add(u"after");
        c.damage(f, table);
        f.Layout(2000, 1000);
        ASSERT_GE(f.PageCount(), 1);
        EXPECT_LT(f.PageCount(), 5000);
        for (TParagraph* p = f.body->FirstPar; p; p = p->NextPar()) {
            if (p->Count() == 0 || p->HasState(kParHMergeCont) || p->HasState(kParVMergeCont))
                continue;
            EXPECT_FALSE(p->Lines().empty());
        }
        for (int32_t i = 0; i < f.PageCount(); ++i)
            for (int32_t k = 0; k < f.Page(i)->LineCount(); ++k)
                EXPECT_LE(f.Page(i)->LineAt(k)->Width, kMaxWebWidth);
        const std::string first = f.Dump();
        f.body->Reformat(-1, -1);
        EXPECT_EQ(f.Dump(), first);
    }
}

}  // namespace
}  // namespace pageless_test
