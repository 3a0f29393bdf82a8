// Line breaking on the fixed-metric backend: where lines end (long words,
// blanks, signs, line feeds, characters per line, optional hyphens and the
// splits of the hyphenation event), line spacing rules, and lines that move
// to the next page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "richtext/layout/tests/flow_fixture.h"
#include "richtext/model/document.h"

using namespace richtext;
using namespace richtext::testing;

namespace linebreak_test {
namespace {

struct SplitCase {
    const char* name;
    std::u16string text;
    int32_t width;      // flow width in device units
    int32_t perLine;    // paresK (0: none)
    const char* lines;  // start+count of each line
};

TEST(LineBreaking, WhereLinesEnd) {
    const SplitCase cases[] = {
        {"a long word breaks before the first character that does not fit", u"xxxxxxx", 200, 0,
         "0+4 4+3"},
        {"a character that ends exactly at the limit still fits", u"xxxx", 200, 0, "0+4"},
        {"a line keeps at least one character", u"xxx", 30, 0, "0+1 1+1 2+1"},
        {"blanks at a line end cause no break and stay on the line", u"xx   xx", 120, 0, "0+5 5+2"},
        {"the break falls after the last blank", u"xx xx xx", 270, 0, "0+6 6+2"},
        {"after a minus sign", u"xx-xxxx", 200, 0, "0+3 3+4"},
        {"not between two minus signs", u"x--xxxx", 130, 0, "0+3 3+2 5+2"},
        {"a line feed ends the line", u"xx\nxx", 1000, 0, "0+3 3+2"},
        {"paresK 10 breaks after 10 characters without blanks", u"xxxxxxxxxxxxxxx", 2000, 10,
         "0+10 10+5"},
        {"paresK 1: one character per line", u"xyz", 2000, 1, "0+1 1+1 2+1"},
        {"paresK lets blanks pass", u"xx  xx", 2000, 2, "0+4 4+2"},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.name);
        TFlowFixture fx;
        TParagraph* p = fx.Add(c.text);
        if (c.perLine) p->SetAttr(AttrCode::CharsPerLine, c.perLine);
        fx.Format(c.width, 2000);
        EXPECT_EQ(LineSplit(p), c.lines);
    }
}

TEST(LineBreaking, AdvancesAndRecordsOfTheLines) {
    TFlowFixture fx;
    TParagraph* p = fx.Add(u"xx xx");
    fx.Format(120, 2000);
    EXPECT_EQ(LineSplit(p), "0+3 3+2");
    // Each advance is the width of the character before it in the line.
    EXPECT_EQ(Advances(p), "0 50 50 0 50");
    // Two lines of 100 at the area's top (600, 600); the first starts the
    // flow on the page; the second is chained to it.
    EXPECT_EQ(Records(fx.Page(0)), "600:100/80@600+0#8000 700:100/80@600+0");
    EXPECT_EQ(fx.Page(0)->LineAt(0)->NextLine, 1);
    EXPECT_EQ(p->Lines()[0].PageLineRef, 1);
    EXPECT_EQ(p->Lines()[1].PageLineRef, 2);
    EXPECT_EQ(p->Lines()[0].AvailWidth, 0) << "the first line reached the limit";
    EXPECT_EQ(p->Lines()[1].AvailWidth, 120);
}

struct SpacingCase {
    const char* name;
    int32_t size;
    int32_t lineHeight;    // percent
    int32_t spaceBetween;  // twips
    const char* records;
};

TEST(LineBreaking, LineSpacingRules) {
    const SpacingCase cases[] = {
        {"natural", k12pt, 0, 0, "600:100/80@600+0#8000 700:100/80@600+0"},
        // -300 twips: exactly 125 units, the text centred in them.
        {"SpaceBetween -300, 12 points", k12pt, 0, -300, "600:125/92@600+0#8000 725:125/92@600+0"},
        {"SpaceBetween -300, 24 points", 2 * k12pt, 0, -300,
         "600:125/123@600+0#8000 725:125/123@600+0"},
        {"SpaceBetween 300, 12 points: at least 125", k12pt, 0, 300,
         "600:125/92@600+0#8000 725:125/92@600+0"},
        {"SpaceBetween 300, 24 points: taller lines keep their height", 2 * k12pt, 0, 300,
         "600:200/160@600+0#8000 800:200/160@600+0"},
        {"LineHeight 150: 1.5 times, the text in the middle of the added space", k12pt, 150, 0,
         "600:150/105@600+0#8000 750:150/105@600+0"},
        {"LineHeight has priority over SpaceBetween", k12pt, 150, -300,
         "600:150/105@600+0#8000 750:150/105@600+0"},
    };
    for (const SpacingCase& c : cases) {
        SCOPED_TRACE(c.name);
        TFlowFixture fx;
        TParagraph* p = fx.AddSized(u"x\nx", c.size);
        if (c.lineHeight) p->SetAttr(AttrCode::LineHeight, c.lineHeight);
        if (c.spaceBetween) p->SetAttr(AttrCode::SpaceBetween, c.spaceBetween);
        fx.Format(2000, 2000);
        EXPECT_EQ(Records(fx.Page(0)), c.records);
    }
}

TEST(LineBreaking, OptionalHyphens) {
    struct Case {
        const char* name;
        bool useHyphenation;
        bool forbidden;  // state bit 22
        const char* lines;
        bool hyphenFlag;
    };
    const Case cases[] = {
        {"breaks at the optional hyphen", true, false, "0+3 3+4", true},
        {"without the option the word breaks where it overflows", false, false, "0+4 4+3", false},
        {"a paragraph that forbids hyphenation", true, true, "0+4 4+3", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TFlowFixture fx;
        TParagraph* p = fx.Add(u"xxxxxxx");
        p->SetWordAt(3, p->WordAt(3) | kAttrWordOptionalHyphen);
        if (c.forbidden) p->State().Include(22);
        if (c.useHyphenation) fx.doc->FormatOptions.Include(TLXOFormatOption::lxoUseHyphenation);
        fx.Format(200, 2000);
        EXPECT_EQ(LineSplit(p), c.lines);
        const bool flagged = (fx.Page(0)->LineAt(0)->Flags & kLineHyphen) != 0;
        EXPECT_EQ(flagged, c.hyphenFlag);
        EXPECT_EQ(p->HasState(30), c.hyphenFlag);
    }
}

TEST(LineBreaking, SplitsOfTheHyphenationEvent) {
    struct Case {
        const char* name;
        std::vector<uint8_t> offsets;
        const char* lines;
        bool hyphenated;
    };
    // "xx xxxxxxxx" in 300 units: "xx " is 130 and a hyphen 50 (half the
    // font size), so two characters of the word and the hyphen end left of
    // the limit (280), three do not (330).
    const Case cases[] = {
        {"the last split that fits is taken", {2, 3, 6}, "0+5 5+6", true},
        {"splits are tried from the last offset backwards", {1, 2}, "0+5 5+6", true},
        {"one split", {1}, "0+4 4+6 10+1", true},
        {"no split fits: the line ends at the blank", {3, 4}, "0+3 3+6 9+2", false},
        {"no splits", {}, "0+3 3+6 9+2", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TFlowFixture fx;
        TParagraph* p = fx.Add(u"xx xxxxxxxx");
        fx.doc->FormatOptions.Include(TLXOFormatOption::lxoUseHyphenation);
        std::vector<std::pair<int32_t, int32_t>> asked;
        fx.doc->OnHyphenate = [&](TLXORTFDataBlock* block, TParagraph* par, int32_t length,
                                  int32_t start, uint8_t* offsets, int32_t& count) {
            EXPECT_EQ(block, fx.body);
            EXPECT_EQ(par, p);
            asked.emplace_back(start, length);
            count = static_cast<int32_t>(c.offsets.size());
            for (size_t i = 0; i < c.offsets.size(); ++i) offsets[i] = c.offsets[i];
        };
        fx.Format(300, 2000);
        EXPECT_EQ(LineSplit(p), c.lines);
        ASSERT_FALSE(asked.empty());
        EXPECT_EQ(asked[0], std::make_pair(3, 8)) << "the word after the blank";
        EXPECT_EQ((fx.Page(0)->LineAt(0)->Flags & kLineHyphen) != 0, c.hyphenated);
    }
}

TEST(LineBreaking, HandlerCountsBeyondSixteenAreCut) {
    TFlowFixture fx;
    TParagraph* p = fx.Add(u"xx xxxxxxxx");
    fx.doc->FormatOptions.Include(TLXOFormatOption::lxoUseHyphenation);
    fx.doc->OnHyphenate = [&](TLXORTFDataBlock*, TParagraph*, int32_t, int32_t, uint8_t* offsets,
                              int32_t& count) {
        for (int i = 0; i < 16; ++i) offsets[i] = 200;  // beyond the word
        count = 1000;
    };
    fx.Format(300, 2000);
    EXPECT_EQ(LineSplit(p), "0+3 3+6 9+2");
}

TEST(LineBreaking, LinesMoveToTheNextPage) {
    TFlowFixture fx;
    TParagraph* p = fx.Add(u"x\nx\nx\nx\nx");
    // Room for three lines of 100 on a page.
    fx.Format(1000, 300);
    ASSERT_EQ(fx.PageCount(), 2);
    EXPECT_EQ(Records(fx.Page(0)), "600:100/80@600+0#8000 700:100/80@600+0 800:100/80@600+0#10000");
    EXPECT_EQ(Records(fx.Page(1)), "600:100/80@600+0#8000 700:100/80@600+0");
    std::vector<int32_t> pages;
    for (const TLXOParLine& l : p->Lines()) pages.push_back(l.PageIndex);
    EXPECT_EQ(pages, (std::vector<int32_t>{0, 0, 0, 1, 1}));
    EXPECT_EQ(p->Lines()[3].PageLineRef, 1);
}

TEST(LineBreaking, TextTallerThanTheAreaIsCutToIt) {
    // 48-point text (400 units) in an area of 300: the first line is cut to
    // 290 at the top of its page; a flow already holding a line moves on and
    // ends instead of asking for pages forever.
    TFlowFixture fx;
    fx.Add(u"x");
    TParagraph* big = fx.AddSized(u"x", 4 * k12pt);
    fx.Format(1000, 300);
    ASSERT_EQ(fx.PageCount(), 2);
    EXPECT_EQ(big->Metrics()[0].Height, 290);
    EXPECT_EQ(fx.Page(1)->LineCount(), 1);
    EXPECT_EQ(fx.Page(1)->LineAt(0)->Height, 290);
}

TEST(LineBreaking, ATallCharacterEndsItsLineWhenItDoesNotFitBelow) {
    // After a line of 100 in an area of 350, "xx" fits, the 300-unit "X"
    // does not: it starts the next line, which goes to the next page.
    TFlowFixture fx;
    fx.Add(u"x");
    TParagraph* p = fx.Add(u"xx");
    p->InsertTextWithEntry(2, u"X", Entry({{AttrCode::CharFontSize, 3 * k12pt}}));
    p->State().Include(kParChanged);
    fx.Format(1000, 350);
    EXPECT_EQ(LineSplit(p), "0+2 2+1");
    ASSERT_EQ(fx.PageCount(), 2);
    EXPECT_EQ(Records(fx.Page(1)), "600:300/240@600+0#8000");
}

}  // namespace

namespace {

TEST(LineBreaking, LinesCarryTheRangesOpenAtTheirStart) {
    // "x[xxxx xxxx]x" with a hyperlink around the two words: the second line
    // starts inside it; a bookmark met on the way is listed with its page.
    TFlowFixture fx;
    TParagraph* p = fx.Add(u"xxxxx xxxxx");
    TLXOTextObj* open =
        p->InsertNewObject(1, TLXOTextObjType::lxoobjHyperlink, fx.word, false, true);
    TLXOTextObj* close =
        p->InsertNewObject(12, TLXOTextObjType::lxoobjHyperlink, fx.word, true, true);
    ASSERT_TRUE(open && close);
    close->Tag = open->Tag;
    TLXOTextObj* mark =
        p->InsertNewObject(0, TLXOTextObjType::lxoobjBookmark, fx.word, false, true);
    ASSERT_TRUE(mark);
    mark->Name = "top";
    p->State().Include(kParChanged);
    fx.Format(300, 2000);
    ASSERT_EQ(fx.Page(0)->LineCount(), 2);
    EXPECT_EQ(fx.Page(0)->LineAt(0)->Flags & kLineInHyperlink, 0u);
    EXPECT_EQ(fx.Page(0)->LineAt(1)->Flags & kLineInHyperlink, kLineInHyperlink);
    EXPECT_EQ(fx.body->BookmarkPage("top"), 0);
}

}  // namespace
}  // namespace linebreak_test
