// Page breaks and keep rules on the fixed-metric backend: where paragraphs
// go when they are kept together or with the next one, widows and orphans,
// forced breaks, sections and page numbers, the space before at a page top,
// report bands, label sheets, and a second pass that repeats the first.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "richtext/layout/blockformat.h"
#include "richtext/layout/pages.h"
#include "richtext/layout/tests/flow_fixture.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/docprops.h"
#include "richtext/model/document.h"
#include "richtext/model/labeldef.h"
#include "richtext/model/pagesetup.h"
#include "richtext/model/stylesheet.h"

using namespace richtext;
using namespace richtext::testing;

namespace pagebreaks_test {
using OX = TLXOFormatOptionEx;

namespace {

// Text areas 1000 units wide and 1000 high: ten 12-point lines a page, four
// words of "aaaa " a line.
constexpr int32_t kArea = 1000;

// Builds a document out of short paragraphs, gives each one a letter in order of creation, and
// turns the laid-out pages back into one string. A test adds its paragraphs, calls Run, and only
// then reads Dump.
struct TBreakFixture : TFlowFixture {
    // A paragraph of N lines, named by the next letter.
    TParagraph* Lines(int32_t n) {
        std::u16string text;
        // At four words a line, 4 * n words fill exactly n lines; n = 3 gives twelve words.
        for (int32_t i = 0; i < 4 * n; ++i) text += u"aaaa ";
        TParagraph* p = Add(text);
        Name(p);
        return p;
    }
    // N paragraphs of one line.
    void Ones(int32_t n) {
        // Each line is a paragraph with its own letter, so Ones(8) uses up a to h and the next
        // paragraph is i. The expected strings below depend on this.
        for (int32_t i = 0; i < n; ++i) Lines(1);
    }
    // A child of Parent with one line.
    TParagraph* Child(TParagraph* parent) {
        // The child is appended straight to its parent instead of going through Add, so its text,
        // paragraph-end word and changed flag are all set here.
        TParagraph* c = parent->AppendChild(new TParagraph(body));
        c->SetText(u"aaaa", word);
        c->SetParEndWord(word);
        c->State().Include(kParChanged);
        Name(c);
        return c;
    }
    void Name(TParagraph* p) {
        // The right side is evaluated before names[p] inserts its entry, so the first paragraph
        // sees size 0 and gets 'a'. After 26 paragraphs the letters start again, and a letter is
        // then no longer unique.
        names[p] = std::string(1, static_cast<char>('a' + static_cast<int>(names.size()) % 26));
    }
    void Run() { Format(kArea, kArea); }
    // The records of every page: a text line as its paragraph's letter and
    // line number, a band as "=" and a closing band as "~" before the letter;
    // pages separated by " / ".
    std::string Dump() {
        // Page 0 opens without a space. Each later page adds " /" and then a space before every
        // record, which gives "a0 b0 / c0".
        std::string out;
        for (int32_t i = 0; i < PageCount(); ++i) {
            if (i) out += " /";
            TLXOVirtPage* page = Page(i);
            for (int32_t k = 0; k < page->LineCount(); ++k) {
                const TLXOPageLine* l = page->LineAt(k);
                if (i || k) out += ' ';
                // The count check comes first because names[...] on an unknown paragraph would
                // insert an empty entry, which would shift later letters and show up in FullDump.
                const std::string name = names.count(l->Par) ? names[l->Par] : "?";
                // The closing flag is read only on band records; any other record prints its line
                // number instead.
                if (l->Flags & kLineBand)
                    out += ((l->Flags & kLineGroupClose) ? "~" : "=") + name;
                else
                    out += name + std::to_string(l->LineNo);
            }
        }
        return out;
    }
    // Keyed by address, so iteration follows pointer order rather than the letters. That order
    // stays the same as long as one fixture lives.
    std::map<const TParagraph*, std::string> names;
};

void Keep(TParagraph* p) {
    p->SetAttr(AttrCode::ParKeep, 1);
}
void KeepNext(TParagraph* p) {
    p->SetAttr(AttrCode::ParKeepN, 1);
}

// One scenario: build fills a fresh fixture before the layout runs, and pages is the exact Dump
// expected afterwards.
struct BreakCase {
    const char* name;
    std::function<void(TBreakFixture&)> build;
    const char* pages;
};

// To check a case by hand, count lines against the ten that fit on a page. Most cases put eight or
// nine single lines first, so that the paragraph under test meets the bottom edge.
const BreakCase kCases[] = {
    {"a paragraph that does not fit runs on to the next page",
     [](TBreakFixture& f) {
         f.Ones(8);
         f.Lines(3);
     },
     "a0 b0 c0 d0 e0 f0 g0 h0 i0 i1 / i2"},
    {"a kept paragraph near the bottom moves whole",
     [](TBreakFixture& f) {
         // Eight lines plus three make eleven, one too many, so all of i moves and two lines stay
         // free on the first page.
         f.Ones(8);
         Keep(f.Lines(3));
     },
     "a0 b0 c0 d0 e0 f0 g0 h0 / i0 i1 i2"},
    {"a kept paragraph longer than a page is laid out once more, then left",
     [](TBreakFixture& f) {
         // Eleven lines fit on no page. The paragraph still moves once to a fresh page, fills its
         // ten lines, and lets i10 run over instead of moving again.
         f.Ones(8);
         Keep(f.Lines(11));
     },
     "a0 b0 c0 d0 e0 f0 g0 h0 / i0 i1 i2 i3 i4 i5 i6 i7 i8 i9 / i10"},
    {"keep together is off with lxofIgnoreKeep",
     [](TBreakFixture& f) {
         f.doc->FormatOptionsEx.Include(OX::lxofIgnoreKeep);
         f.Ones(8);
         Keep(f.Lines(3));
     },
     "a0 b0 c0 d0 e0 f0 g0 h0 i0 i1 / i2"},
    {"a first line alone at the bottom is no widow",
     [](TBreakFixture& f) {
         // Only the tenth line is free after a to i, so j0 would stand there alone; the whole
         // paragraph moves and the page ends one line short.
         f.doc->FormatOptionsEx.Include(OX::lxofAvoidWidows);
         f.Ones(9);
         f.Lines(3);
     },
     "a0 b0 c0 d0 e0 f0 g0 h0 i0 / j0 j1 j2"},
    {"a last line alone at the top brings the line before it",
     [](TBreakFixture& f) {
         // Without the option the break would fall as i0 i1 / i2. Pulling i1 over leaves i0 behind
         // and the first page with nine lines.
         f.doc->FormatOptionsEx.Include(OX::lxofAvoidOrphans);
         f.Ones(8);
         f.Lines(3);
     },
     "a0 b0 c0 d0 e0 f0 g0 h0 i0 / i1 i2"},
    {"a paragraph of two lines across the break moves whole for its orphan",
     [](TBreakFixture& f) {
         // The plain break is j0 / j1. Bringing j0 over to join j1 leaves nothing of the paragraph
         // on the first page.
         f.doc->FormatOptionsEx.Include(OX::lxofAvoidOrphans);
         f.Ones(9);
         f.Lines(2);
     },
     "a0 b0 c0 d0 e0 f0 g0 h0 i0 / j0 j1"},
    {"keep with next moves a heading to its text",
     [](TBreakFixture& f) {
         // Line nine is the heading and its text needs lines ten and eleven, so the text would
         // split; the heading goes over together with both text lines.
         f.Ones(8);
         KeepNext(f.Lines(1));
         f.Lines(2);
     },
     "a0 b0 c0 d0 e0 f0 g0 h0 / i0 j0 j1"},
    {"keep with next that fits stays",
     [](TBreakFixture& f) {
         f.Ones(6);
         KeepNext(f.Lines(1));
         f.Lines(2);
     },
     "a0 b0 c0 d0 e0 f0 g0 h0 h1"},
    {"a keep-with-next chain taller than a page stays",
     [](TBreakFixture& f) {
         // The chain is four times three lines, twelve in all, more than a page. It flows as if
         // nothing were kept: two lines on the first page, ten on the second, and m alone on the
         // third.
         f.Ones(8);
         for (int i = 0; i < 4; ++i) KeepNext(f.Lines(3));
         f.Lines(1);
     },
     "a0 b0 c0 d0 e0 f0 g0 h0 i0 i1 / i2 j0 j1 j2 k0 k1 k2 l0 l1 l2 / m0"},
    {"keep with next is off with lxofIgnoreKeepN",
     [](TBreakFixture& f) {
         f.doc->FormatOptionsEx.Include(OX::lxofIgnoreKeepN);
         f.Ones(8);
         KeepNext(f.Lines(1));
         f.Lines(2);
     },
     "a0 b0 c0 d0 e0 f0 g0 h0 i0 j0 / j1"},
    {"the look-ahead moves a chain that ends near the bottom",
     [](TBreakFixture& f) {
         f.doc->FormatOptionsEx.Include(OX::lxofNewKeepNSupport);
         f.Ones(8);
         KeepNext(f.Lines(1));
         f.Lines(2);
     },
     "a0 b0 c0 d0 e0 f0 g0 h0 / i0 j0 j1"},
    {"the look-ahead keeps a third of an inch free",
     [](TBreakFixture& f) {
         // Six lines, the heading and its text take 800 of the 1000 units. An inch is 600 units,
         // so a third is 200, and leaving exactly that much is already too little: g and h move
         // although they would fit.
         f.doc->FormatOptionsEx.Include(OX::lxofNewKeepNSupport);
         f.Ones(6);
         KeepNext(f.Lines(1));
         f.Lines(1);
     },
     "a0 b0 c0 d0 e0 f0 / g0 h0"},
    {"a heading keeps its first lines with lxofKeepOutlineWithNext",
     [](TBreakFixture& f) {
         // By count alone i0 and j0 would still fit as lines nine and ten. With the option the
         // outline paragraph does not stay with just one line of its text, so both go over.
         f.doc->FormatOptionsEx.Include(OX::lxofKeepOutlineWithNext);
         f.Ones(8);
         f.Lines(1)->SetAttr(AttrCode::ParIsOutline, 1);
         f.Lines(4);
     },
     "a0 b0 c0 d0 e0 f0 g0 h0 / i0 j0 j1 j2 j3"},
    {"a break before the first paragraph of a pass only marks the page",
     [](TBreakFixture& f) {
         // No empty page is put in front: a and b share the first page.
         f.Lines(1)->State().Include(kParPageBreak);
         f.Lines(1);
     },
     "a0 b0"},
    {"a break before a paragraph starts a page",
     [](TBreakFixture& f) {
         f.Ones(2);
         f.Lines(1)->State().Include(kParPageBreak);
         f.Lines(1);
     },
     "a0 b0 / c0 d0"},
    {"a break after a paragraph starts a page",
     [](TBreakFixture& f) {
         // This break is a paragraph attribute, not a state flag like the break before, and it
         // takes effect at the paragraph that follows.
         f.Lines(1)->SetAttr(AttrCode::ParFlags, kParFlagBreakAfter);
         f.Lines(1);
     },
     "a0 / b0"},
    {"report bands with their children and a group's closing band",
     [](TBreakFixture& f) {
         // The letters follow creation: b is the group, c the data band inside it, d the child of
         // c, and e a second child of b. Only the group gets a closing record, ~b, after its last
         // child; the data band gets none.
         f.Ones(1);
         TParagraph* group = f.Lines(1);
         group->SetParType(kParTypeReportGroup);
         TParagraph* data = f.Child(group);
         data->SetParType(kParTypeReportData);
         f.Child(data);
         f.Child(group);
         f.Lines(1);
     },
     "a0 =b =c d0 e0 ~b f0"},
};

// Every case gets its own fixture, because options and letters would otherwise carry over into the
// next case.
TEST(PageBreaks, WhereParagraphsGo) {
    for (const BreakCase& c : kCases) {
        SCOPED_TRACE(c.name);
        TBreakFixture f;
        c.build(f);
        f.Run();
        EXPECT_EQ(f.Dump(), c.pages);
    }
}

// How many passes a formatting takes: keep with next asks for a second one
// when its heights come from the pass itself (look-ahead) or were not known
// yet (a text never laid out before).
TEST(PageBreaks, KeepWithNextAsksForASecondPass) {
    // first is the number of passes of the first Run, again that of a second Run over the same
    // unchanged document.
    struct Case {
        const char* name;
        bool keepNext;
        bool lookAhead;
        int32_t first, again;
    };
    const Case cases[] = {
        {"no keep with next", false, false, 1, 1},
        {"classic keep with next over a new text", true, false, 2, 1},
        {"the look-ahead", true, true, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TBreakFixture f;
        if (c.lookAhead) f.doc->FormatOptionsEx.Include(OX::lxofNewKeepNSupport);
        int32_t passes = 0;
        f.doc->OnTraceFormat = [&passes](platform::TObject*, int32_t code, uint32_t,
                                         const std::string& text) {
            // Passes are counted through the trace callback: only code 4 with exactly this text
            // counts, so changing that trace text would make every count zero.
            if (code == 4 && text == "Reformat Body") ++passes;
        };
        f.Ones(3);
        TParagraph* p = f.Lines(1);
        if (c.keepNext) KeepNext(p);
        f.Ones(3);
        f.Run();
        EXPECT_EQ(passes, c.first);
        // The counter starts over so that again holds the second Run alone. By then the classic
        // rule knows its heights and needs one pass, while the look-ahead still takes two.
        passes = 0;
        f.Run();
        EXPECT_EQ(passes, c.again);
    }
}

TEST(PageBreaks, ForcedBreaksMarkTheirPages) {
    TBreakFixture f;
    // The first break opens no page of its own but still marks page 0, so two breaks give two
    // pages, both marked as forced.
    f.Lines(1)->State().Include(kParPageBreak);
    f.Lines(1)->State().Include(kParPageBreak);
    f.Run();
    ASSERT_EQ(f.PageCount(), 2);
    EXPECT_TRUE(f.Page(0)->ForcedBreak);
    EXPECT_TRUE(f.Page(1)->ForcedBreak);
    EXPECT_EQ(f.Page(1)->FirstPar, f.Page(1)->LineAt(0)->Par);
}

// The space before a paragraph at the top of a page: its first record
// starts at the area's top and is one line high unless the option keeps it.
TEST(PageBreaks, SpaceBeforeAtAPageTop) {
    struct Case {
        const char* name;
        bool keepAtTop;
        bool forced;
        int32_t height;
    };
    const Case cases[] = {
        {"dropped where the page ended", false, false, 100},
        {"kept with lxoDontIgnoreSpacebeforeOnTopOfPage", true, false, 200},
        {"dropped after a forced break", false, true, 100},
        {"dropped after a forced break even with the option", true, true, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TBreakFixture f;
        if (c.keepAtTop) f.doc->FormatOptionsEx.Include(OX::lxoDontIgnoreSpacebeforeOnTopOfPage);
        // Both set-ups put p first on page 1: ten single lines fill page 0 and push it over, while
        // two lines leave room and need the forced break.
        f.Ones(c.forced ? 2 : 10);
        TParagraph* p = f.Lines(1);
        // 240 twips are a sixth of an inch, 100 units at 600 to the inch, exactly one line's
        // height. Space that is kept therefore doubles the record from 100 to 200.
        p->SetAttr(AttrCode::SpaceBefore, 240);  // 100 units
        if (c.forced) p->State().Include(kParPageBreak);
        f.Run();
        ASSERT_EQ(f.PageCount(), 2);
        const TLXOPageLine* first = f.Page(1)->LineAt(0);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->Par, p);
        // Y is the area's top in every case; kept space goes into the record's height and does not
        // push its start down.
        EXPECT_EQ(first->Y, f.Page(1)->Area(0)->Top);
        EXPECT_EQ(first->Height, c.height);
    }
}

// Page numbers: a section whose set-up restarts numbering shows 1 on the
// page it begins, and the pages after it count on from there.
TEST(PageBreaks, SectionStartRestartsPageNumbers) {
    struct Case {
        const char* name;
        uint8_t select;
        bool option;
        std::vector<int32_t> numbers;
    };
    const std::vector<Case> cases = {
        {"no restart", 0, false, {1, 2, 3, 4}},
        {"the section's set-up restarts", kSelectResetPageNumber, false, {1, 2, 1, 2}},
        {"every section restarts", 0, true, {1, 2, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TBreakFixture f;
        if (c.option) f.doc->FormatOptionsEx.Include(OX::lxofSectionsRestartPageNumbers);
        uint32_t id = 0;
        TLXORTFSectionProps* section = f.doc->NewSection(id);
        section->SetSelect(c.select);
        // Twelve lines take one page and two lines of the next. The break then starts the section
        // on page index 2, and its thirteen lines need two pages, which makes four.
        f.Ones(12);
        TParagraph* start = f.Lines(1);
        // The section start is set together with a page break, and SectionID links the paragraph
        // to the properties created above.
        start->State().Include(kParPageBreak);
        start->State().Include(kParSectionStart);
        start->SectionID = id;
        f.Ones(12);
        f.Run();
        ASSERT_EQ(f.PageCount(), 4);
        std::vector<int32_t> numbers;
        for (int32_t i = 0; i < f.PageCount(); ++i) numbers.push_back(f.Page(i)->PageNo);
        EXPECT_EQ(numbers, c.numbers);
        EXPECT_EQ(f.Page(2)->FirstPar, start);
        EXPECT_EQ(f.Page(2)->SectionID, static_cast<int32_t>(id));
    }
}

// State bit 2 of a section start makes its page the origin of the page
// index of the lines.
TEST(PageBreaks, PageNumberOriginCountsLinePages) {
    TBreakFixture f;
    uint32_t id = 0;
    f.doc->NewSection(id);
    f.Ones(12);
    TParagraph* start = f.Lines(1);
    start->State().Include(kParPageBreak);
    start->State().Include(kParSectionStart);
    start->State().Include(kParRestartPageNumbers);
    start->SectionID = id;
    f.Run();
    ASSERT_EQ(f.PageCount(), 3);
    // Twelve lines fill page indexes 0 and 1, so the section starts on index 2. Its lines count
    // from that origin, and 2 - 2 gives the PageIndex of 0 checked next.
    EXPECT_EQ(f.Page(2)->PageNumberOrigin, 2);
    EXPECT_EQ(start->Lines()[0].PageIndex, 0);
}

// On a label sheet a forced break goes on to the next label of the sheet.
TEST(PageBreaks, LabelSheetsFillLabelByLabel) {
    TBreakFixture f;
    f.doc->LabelDef()->SetActive(true);
    constexpr int32_t kLabels = 40;
    for (int i = 0; i < kLabels; ++i) {
        TParagraph* p = f.Lines(1);
        // The first paragraph already stands on the first label, so only the later ones carry a
        // break.
        if (i) p->State().Include(kParPageBreak);
    }
    f.Run();
    TLXOVirtPage* sheet = f.Page(0);
    const int32_t perSheet = sheet->AreaCount();
    // The number of labels comes from the default label definition. The test needs at least two to
    // a sheet, and fewer than 40 so that a second sheet is begun.
    ASSERT_GE(perSheet, 2);
    ASSERT_LT(perSheet, kLabels);
    // This division rounds up: with 24 labels a sheet, (40 + 23) / 24 gives 2 sheets, and the
    // second would hold the remaining 16.
    ASSERT_EQ(f.PageCount(), (kLabels + perSheet - 1) / perSheet);
    for (int32_t i = 0; i < f.PageCount(); ++i) {
        SCOPED_TRACE(i);
        TLXOVirtPage* page = f.Page(i);
        ASSERT_EQ(page->LineCount(), std::min(perSheet, kLabels - i * perSheet));
        for (int32_t k = 0; k < page->LineCount(); ++k) {
            const TLXOPageLine* l = page->LineAt(k);
            // Record k sits at the top left corner of area k, which shows that the labels are
            // filled in area order with one line each.
            EXPECT_EQ(l->Y, page->Area(k)->Top) << k;
            EXPECT_EQ(l->X, page->Area(k)->Left) << k;
        }
    }
}

// The band records: full page width, 300 twips high, and the children below.
TEST(PageBreaks, BandRecordsSpanThePage) {
    TBreakFixture f;
    TParagraph* group = f.Lines(1);
    group->SetParType(kParTypeReportGroup);
    TParagraph* child = f.Child(group);
    f.Run();
    TLXOVirtPage* page = f.Page(0);
    // One child gives three records: the opening band, the child's text line and the closing band.
    // The group's own text produces no text record.
    ASSERT_EQ(page->LineCount(), 3);
    const TLXOPageLine& band = *page->LineAt(0);
    const TLXOPageLine& text = *page->LineAt(1);
    const TLXOPageLine& close = *page->LineAt(2);
    EXPECT_EQ(band.Flags, kLineBand);
    EXPECT_EQ(band.X, 0);
    EXPECT_EQ(band.Width, page->DevWidth);
    // 300 twips at 600 units to the inch are 300 * 600 / 1440 = 125 units.
    EXPECT_EQ(band.Height, 125);
    EXPECT_EQ(band.Y, page->Area(0)->Top);
    EXPECT_EQ(text.Par, child);
    EXPECT_EQ(text.Y, band.Y + 125);
    EXPECT_EQ(close.Flags, kLineBand | kLineGroupClose);
    EXPECT_EQ(close.Y, text.Y + text.Height);
    ASSERT_EQ(group->Lines().size(), 1u);
    // The band stands for the whole text of the group, so its single line covers every character.
    EXPECT_EQ(group->Lines()[0].CharCount, group->Count());
    // The band is record 0 of its page yet the reference is 1: these references count from one.
    EXPECT_EQ(group->Lines()[0].PageLineRef, 1);
}

// Every record of every page with its fields, and the paragraphs' lines.
std::string FullDump(TBreakFixture& f) {
    // Each page gives its number, its forced-break flag as 0 or 1, its records and their NextLine
    // values. Each paragraph then gives its lines as start+count@page#record. A difference in any
    // of these fails the comparison.
    std::string out;
    for (int32_t i = 0; i < f.PageCount(); ++i) {
        TLXOVirtPage* page = f.Page(i);
        out += "page " + std::to_string(page->PageNo) + " " + std::to_string(page->ForcedBreak) +
               ": " + Records(page) + "\n";
        for (int32_t k = 0; k < page->LineCount(); ++k)
            out += std::to_string(page->LineAt(k)->NextLine) + ",";
        out += "\n";
    }
    // The order is that of the addresses, so two dumps can be compared only when they come from
    // the same fixture.
    for (const auto& [par, name] : f.names) {
        out += name + ":";
        for (const TLXOParLine& l : par->Lines())
            for (const std::string& part :
                 {std::string(" "), std::to_string(l.StartPos), std::string("+"),
                  std::to_string(l.CharCount), std::string("@"), std::to_string(l.PageIndex),
                  std::string("#"), std::to_string(l.PageLineRef)})
                out += part;
        out += "\n";
    }
    return out;
}

// Nothing of one pass leaks into the next: a second complete pass over an
// unchanged document repeats the records of the first, whatever rules
// moved its paragraphs.
TEST(PageBreaks, SecondPassRepeatsTheFirst) {
    const std::vector<std::function<void(TBreakFixture&)>> options = {
        [](TBreakFixture&) {},
        [](TBreakFixture& f) {
            f.doc->FormatOptionsEx.Include(OX::lxofAvoidWidows);
            f.doc->FormatOptionsEx.Include(OX::lxofAvoidOrphans);
            f.doc->FormatOptionsEx.Include(OX::lxofKeepOutlineWithNext);
        },
        [](TBreakFixture& f) { f.doc->FormatOptionsEx.Include(OX::lxofNewKeepNSupport); },
    };
    for (size_t o = 0; o < options.size(); ++o) {
        SCOPED_TRACE(o);
        TBreakFixture f;
        options[o](f);
        uint32_t id = 0;
        f.doc->NewSection(id)->SetSelect(kSelectResetPageNumber);
        // The remainders spread the rules unevenly so that some meet on one paragraph: 6 is kept
        // with the next and has space before, and 17 is kept together, has space before and starts
        // the section. The 73 lines of text cross many page ends.
        for (int i = 0; i < 30; ++i) {
            TParagraph* p = f.Lines(1 + i % 4);
            if (i % 5 == 1) KeepNext(p);
            if (i % 7 == 3) Keep(p);
            if (i % 9 == 4) p->SetAttr(AttrCode::ParIsOutline, 1);
            if (i % 11 == 6) p->SetAttr(AttrCode::SpaceBefore, 240);
            if (i == 17) {
                p->State().Include(kParPageBreak);
                p->State().Include(kParSectionStart);
                p->SectionID = id;
            }
            // Paragraph 22 is also an outline paragraph; turning it into a group adds band records
            // to the comparison.
            if (i == 22) {
                p->SetParType(kParTypeReportGroup);
                f.Child(p);
            }
        }
        f.Run();
        // The first dump has to be taken before the second Run, which lays the same document out
        // again.
        const std::string first = FullDump(f);
        f.Run();
        EXPECT_EQ(FullDump(f), first);
    }
}

// A kept paragraph taller than any page is laid out once more and then
// left, and every paragraph in the flow is placed.
TEST(PageBreaks, KeptParagraphsTallerThanAPageEndTheirPass) {
    TBreakFixture f;
    f.doc->FormatOptionsEx.Include(OX::lxofAvoidWidows);
    for (int i = 0; i < 6; ++i) {
        f.Lines(1);
        // At 25 lines, keeping the paragraph whole and keeping it with the next one are both
        // impossible on pages of ten lines.
        TParagraph* p = f.Lines(25);
        Keep(p);
        KeepNext(p);
    }
    f.Run();
    // The worst case for a pair is four pages: the single line alone, then 10, 10 and 5 lines. A
    // layout that kept moving the tall paragraph would exceed the limit.
    EXPECT_LE(f.PageCount(), 6 * 4);
    for (const auto& [par, name] : f.names) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(par->Lines().empty());
        // Because references count from one, a value above zero means the line has a record on a
        // page.
        for (const TLXOParLine& l : par->Lines()) EXPECT_GT(l.PageLineRef, 0);
    }
}

// ---- Tables across pages: the new page's table steps ----

struct TTableBreakFixture : TBreakFixture {
    // Undo is switched off while the table is built and laid out, and the destructor switches it
    // on again, before the base fixture is torn down. The one line is paragraph "a", after which
    // Table puts its table.
    TTableBreakFixture() {
        doc->DisableUndo();
        Lines(1);
    }
    ~TTableBreakFixture() { doc->EnableUndo(); }
    // A table of one-cell rows after the last paragraph: Header rows, then
    // Body rows, then Footer rows; every cell holds one line.
    TParagraph* Table(int32_t header, int32_t rows, int32_t footer) {
        TParagraph* table = TParagraph::CreateTable(body->GetFirstPar()->LastSibling());
        for (int32_t i = 0; i < header + rows + footer; ++i) {
            // A row is built in a fixed order: BeginRow gives the builder, AddCell the cell to
            // fill, and EndRow takes the builder and returns the finished row.
            TLXOTableRowStyle* builder = table->BeginRow(nullptr, true);
            TParagraph* cell = builder->AddCell();
            cell->SetText(u"aaaa", word);
            cell->SetParEndWord(word);
            cell->State().Include(kParChanged);
            TParagraph* row = TParagraph::EndRow(builder);
            // The number is the row's index in the whole table, not within its kind: Table(2, 30,
            // 0) gives H0, H1, r2 and so on, and Table(0, 30, 1) ends with F30.
            const char kind = i < header ? 'H' : (i < header + rows ? 'r' : 'F');
            names[cell] = std::string(1, kind) + std::to_string(i);
            // The header and footer flags belong to the row, while the name belongs to its cell,
            // because the text records point to the cell's paragraph.
            if (kind == 'H') row->State().Include(kParHeaderRow);
            if (kind == 'F') row->State().Include(kParFooterRow);
        }
        table->State().Include(kParChanged);
        return table;
    }
    // The names of the text lines of a page that take no caret, and of
    // those that do.
    std::pair<std::string, std::string> Split(int32_t page) {
        std::string repeated, own;
        TLXOVirtPage* p = Page(page);
        for (int32_t i = 0; i < p->LineCount(); ++i) {
            const TLXOPageLine* l = p->LineAt(i);
            // Boxes and unnamed paragraphs are skipped; looking up a name without the count check
            // would insert an empty one.
            if (l->IsBox() || !names.count(l->Par)) continue;
            // The repeated copies of header and footer rows carry this flag, which tells them
            // apart from the same rows at their own place in the table.
            std::string& out = (l->Flags & kLineNoTarget) ? repeated : own;
            out += (out.empty() ? "" : " ") + names[l->Par];
        }
        return {repeated, own};
    }
};

// Where the rows of a table go: "a" takes the first line of a page of ten,
// the table its 2 units, then eight rows of one line fit below it.
struct RowCase {
    const char* name;
    int32_t rows;
    std::function<void(TTableBreakFixture&, TParagraph*)> build;
    const char* pages;                  // page of each row's line, then of "P" when there
    std::vector<int32_t> numbers = {};  // page numbers, when asked
};

const RowCase kRowCases[] = {
    {"rows fill the page", 9, [](TTableBreakFixture&, TParagraph*) {}, "0 0 0 0 0 0 0 0 1"},
    {"a row kept with the next row goes with it", 9,
     [](TTableBreakFixture&, TParagraph* t) { KeepNext(t->RowAt(7)); }, "0 0 0 0 0 0 0 1 1"},
    {"the last row kept with the paragraph after the table", 8,
     [](TTableBreakFixture& f, TParagraph* t) {
         // Eight rows fill the first page exactly, so P falls on the next one and takes row 7
         // along. P is added with Add rather than Lines so that it gets this name and no letter.
         KeepNext(t->RowAt(7));
         f.names[f.Add(u"aaaa")] = "P";
     },
     "0 0 0 0 0 0 0 1 1"},
    {"a row kept with a next row that fits stays", 9,
     [](TTableBreakFixture&, TParagraph* t) { KeepNext(t->RowAt(6)); }, "0 0 0 0 0 0 0 0 1"},
    {"a kept pair taller than a page stays", 9,
     [](TTableBreakFixture& f, TParagraph* t) {
         // At four words a line, 44 words are eleven lines, so rows 7 and 8 together fit on no
         // page. Row 7 stays, and the page listed for row 8 is the one where it begins.
         KeepNext(t->RowAt(7));
         std::u16string text;
         for (int32_t i = 0; i < 44; ++i) text += u"aaaa ";
         TParagraph* cell = t->RowAt(8)->FirstChild();
         cell->SetText(text, f.word);
     },
     "0 0 0 0 0 0 0 0 1"},
    {"keep with next of rows is off with lxofIgnoreKeepN", 9,
     [](TTableBreakFixture& f, TParagraph* t) {
         f.doc->FormatOptionsEx.Include(OX::lxofIgnoreKeepN);
         KeepNext(t->RowAt(7));
     },
     "0 0 0 0 0 0 0 0 1"},
    {"and with lxofDontIgnoreKeepNInTable", 9,
     [](TTableBreakFixture& f, TParagraph* t) {
         // The expected pages are the same as with lxofIgnoreKeepN: row 7 stays on the first page
         // without row 8.
         f.doc->FormatOptionsEx.Include(OX::lxofDontIgnoreKeepNInTable);
         KeepNext(t->RowAt(7));
     },
     "0 0 0 0 0 0 0 0 1"},
    {"a row's own page break", 9,
     [](TTableBreakFixture&, TParagraph* t) { t->RowAt(3)->State().Include(kParPageBreak); },
     "0 0 0 1 1 1 1 1 1"},
    {"a row whose named style breaks before it", 9,
     [](TTableBreakFixture& f, TParagraph* t) {
         // The row itself has no break attribute here; the break comes only from the style it is
         // given.
         TLXOTextStyle* style = f.props->StyleSheet()->AddTextStyle("Break", 1);
         style->SetAttr(AttrCode::ParFlags, kParFlagBreakBefore);
         t->RowAt(3)->SetNamedStyle(style);
     },
     "0 0 0 1 1 1 1 1 1"},
    {"a row after a row that breaks after itself", 9,
     [](TTableBreakFixture&, TParagraph* t) {
         t->RowAt(2)->SetAttr(AttrCode::ParFlags, kParFlagBreakAfter);
     },
     "0 0 0 1 1 1 1 1 1"},
    {"a row's section start restarts the page numbers",
     20,
     [](TTableBreakFixture& f, TParagraph* t) {
         // Rows 0 to 2 stay below "a". The section's first page takes ten rows, 3 to 12, and the
         // last seven follow. Numbering restarts on the second page, hence 1, 1, 2.
         uint32_t id = 0;
         f.doc->NewSection(id)->SetSelect(kSelectResetPageNumber);
         TParagraph* row = t->RowAt(3);
         row->State().Include(kParPageBreak);
         row->State().Include(kParSectionStart);
         row->SectionID = id;
     },
     "0 0 0 1 1 1 1 1 1 1 1 1 1 2 2 2 2 2 2 2",
     {1, 1, 2}},
};

TEST(PageBreaksInTables, WhereRowsGo) {
    for (const RowCase& c : kRowCases) {
        SCOPED_TRACE(c.name);
        TTableBreakFixture f;
        TParagraph* table = f.Table(0, c.rows, 0);
        c.build(f, table);
        f.Run();
        std::map<std::string, int32_t> pageOf;
        for (int32_t i = 0; i < f.PageCount(); ++i) {
            TLXOVirtPage* page = f.Page(i);
            for (int32_t k = 0; k < page->LineCount(); ++k) {
                const TLXOPageLine* l = page->LineAt(k);
                // Only the first page a name appears on is stored, so a row that runs over several
                // pages counts where it starts.
                if (!l->IsBox() && f.names.count(l->Par) && !pageOf.count(f.names[l->Par]))
                    pageOf[f.names[l->Par]] = i;
            }
        }
        std::string pages;
        for (int32_t r = 0; r < c.rows; ++r) {
            const std::string name = 'r' + std::to_string(r);
            if (r) pages += ' ';
            // A row with no text record on any page shows as "-", so a lost row fails the
            // comparison visibly.
            pages += pageOf.count(name) ? std::to_string(pageOf[name]) : std::string("-");
        }
        if (pageOf.count("P")) {
            pages += ' ';
            pages += std::to_string(pageOf["P"]);
        }
        EXPECT_EQ(pages, c.pages);
        if (!c.numbers.empty()) {
            std::vector<int32_t> numbers;
            for (int32_t i = 0; i < f.PageCount(); ++i) numbers.push_back(f.Page(i)->PageNo);
            EXPECT_EQ(numbers, c.numbers);
        }
    }
}

TEST(PageBreaksInTables, HeaderRowsHeadEveryPageTheTableContinuesOn) {
    struct Case {
        const char* name;
        int32_t header;
        const char* repeated;
    };
    const Case cases[] = {
        {"two header rows", 2, "H0 H1"},
        {"five header rows repeat three", 5, "H0 H1 H2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTableBreakFixture f;
        f.Table(c.header, 30, 0);
        f.Run();
        ASSERT_GE(f.PageCount(), 3);
        // On the table's first page the header rows stand at their own place, so nothing there is
        // a repeat.
        EXPECT_EQ(f.Split(0).first, "");
        for (int32_t i = 1; i < f.PageCount(); ++i) {
            SCOPED_TRACE(i);
            const auto [repeated, own] = f.Split(i);
            EXPECT_EQ(repeated, c.repeated);
            // All the original header rows, even five of them, must be on the first page; later
            // pages carry only the flagged copies.
            EXPECT_EQ(own.find('H'), std::string::npos) << own;
            // The page's body rows start below the repeated rows.
            TLXOVirtPage* page = f.Page(i);
            // The start values let std::max and std::min work from the first line on; a page
            // without rows of its own would keep INT32_MAX and pass the check.
            int32_t lowestRepeated = 0, firstOwn = INT32_MAX;
            for (int32_t k = 0; k < page->LineCount(); ++k) {
                const TLXOPageLine* l = page->LineAt(k);
                if (l->IsBox()) continue;
                if (l->Flags & kLineNoTarget)
                    lowestRepeated = std::max(lowestRepeated, l->Y + l->Height);
                else
                    firstOwn = std::min(firstOwn, l->Y);
            }
            EXPECT_LE(lowestRepeated, firstOwn);
        }
    }
}

TEST(PageBreaksInTables, FooterRowsEndEveryPageTheTableBreaksOn) {
    TTableBreakFixture f;
    f.Table(0, 30, 1);
    f.Run();
    ASSERT_GE(f.PageCount(), 3);
    // The last page is left out because the table ends there, and its footer row is the original
    // rather than a repeat.
    for (int32_t i = 0; i + 1 < f.PageCount(); ++i) {
        SCOPED_TRACE(i);
        const auto [repeated, own] = f.Split(i);
        EXPECT_EQ(repeated, "F30");
        // The footer closes the page below the page's own rows.
        TLXOVirtPage* page = f.Page(i);
        const TLXOPageArea* area = page->Area(0);
        for (int32_t k = 0; k < page->LineCount(); ++k) {
            const TLXOPageLine* l = page->LineAt(k);
            // Boxes are checked too: the repeated footer and everything above it must end within
            // the usable height, so room for the footer has to be held back before the page's last
            // rows are placed.
            EXPECT_LE(l->Y + l->Height, area->Top + area->UsableHeight) << k;
        }
    }
    // The footer row's own place is at the table's end.
    EXPECT_NE(f.Split(f.PageCount() - 1).second.find("F30"), std::string::npos);
}

}  // namespace
}  // namespace pagebreaks_test
