// Tabs and line alignment on the fixed-metric backend: the width of left,
// right, centred and decimal tabs, hanging indents, default stops, the
// automatic decimal alignment of cells, and right, centred and justified
// lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "richtext/layout/tests/flow_fixture.h"
#include "richtext/model/document.h"
#include "richtext/model/pagesetup.h"

using namespace richtext;
using namespace richtext::testing;

namespace tabs_test {
namespace {

// One tab stop to be set on a paragraph. Positions convert at 2.4 twips to the unit, so a stop at
// 2400 stands at 1000 units, while the expected widths in the cases are already in units.
struct Stop {
    int32_t pos;  // twips; 240 twips are 100 units
    TTabKind kind;
};

// One paragraph holding a tab, with the stops and indents that decide how wide that tab becomes.
// Stops, indents and the default tab distance are in twips; tabWidth is in layout units.
struct TabCase {
    const char* name;
    std::u16string text;
    std::vector<Stop> stops;
    int32_t indentLeft;
    int32_t indentFirst;
    // Zero means no default stops, so a tab that finds no explicit stop keeps its measured width
    // of 30.
    int32_t defaultTab;
    int32_t tabWidth;  // of the first tab
};

// Checks the width the layout gives to a tab for each kind of stop, and the fallbacks when a stop
// cannot be used.
TEST(Tabs, WidthOfTheTab) {
    using K = TTabKind;
    // The numbers follow from letters and digits 50 units wide and blanks and points 30. "12.50"
    // is 230 wide, so a right stop at 1000 leaves 1000 - 230 = 770 for the tab; a decimal stop
    // subtracts only "12", giving 900; a centred stop subtracts half of "xx", giving 950. With "x"
    // in front, the tab starts at 50 and a stop at 100 leaves 50.
    const TabCase cases[] = {
        {"a right tab puts the end of 12.50 on its stop",
         u"\t12.50",
         {{2400, K::tkRight}},
         0,
         0,
         0,
         770},
        {"a decimal tab puts the point on its stop",
         u"\t12.50",
         {{2400, K::tkDecimal}},
         0,
         0,
         0,
         900},
        {"a centred tab puts the middle of the text on its stop",
         u"\txx",
         {{2400, K::tkCenter}},
         0,
         0,
         0,
         950},
        {"a left tab", u"x\tx", {{240, K::tkLeft}}, 0, 0, 0, 50},
        {"the next default stop", u"x\tx", {}, 0, 0, 720, 250},
        {"no stop at all: the tab keeps its measured width", u"x\tx", {}, 0, 0, 0, 30},
        {"text wider than the room without a blank keeps the measured width",
         u"\txxxx",
         {{240, K::tkRight}},
         0,
         0,
         0,
         30},
        {"with a blank the text up to it ends on the stop",
         u"\txx xxxx",
         {{360, K::tkRight}},
         0,
         0,
         0,
         50},
        {"a tab in front of a hanging paragraph jumps to the left indent",
         u"\txx",
         {},
         720,
         -720,
         720,
         300},
        {"unless a stop lies before the indent", u"\txx", {{240, K::tkLeft}}, 720, -720, 720, 100},
        {"or the next stop beyond it is no left stop",
         u"\txx",
         {{1200, K::tkRight}},
         720,
         -720,
         0,
         400},
        // One screen pixel at 96 dots per inch is 7 units.
        {"a right stop beyond the limit ends the text a pixel before it",
         u"\txx",
         {{9600, K::tkRight}},
         0,
         0,
         0,
         2000 - 7 - 100},
        {"a left stop beyond the page falls back to the default stops",
         u"x\tx",
         {{96000, K::tkLeft}},
         0,
         0,
         720,
         250},
    };
    for (const TabCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each case keeps stops, indents and the default tab distance of one
        // case out of the next.
        TFlowFixture fx;
        TParagraph* p = fx.Add(c.text);
        for (const Stop& s : c.stops) p->TabAdd(s.pos, s.kind, 0, 0);
        if (c.indentLeft) p->SetAttr(AttrCode::IndentLeft, c.indentLeft);
        // A first indent of -720 against a left indent of 720 puts the first line's start at 0 and
        // the left indent at 300 units, which is where the hanging cases expect the tab to end.
        if (c.indentFirst) p->SetAttr(AttrCode::IndentFirst, c.indentFirst);
        // Set even when it is zero, so that the result does not depend on the default a new
        // document starts with.
        fx.doc->Header()->SetDefaultTabstop(c.defaultTab);
        fx.Format(2000, 2000);
        // Metrics are indexed by character position in the text, so the position of the tab is
        // also its index there. Each case must contain a tab.
        const size_t tab = c.text.find(u'\t');
        EXPECT_EQ(p->Metrics()[tab].Width, c.tabWidth);
        // The text has to stay on one line, otherwise the width would belong to a tab whose text
        // had wrapped away from it.
        EXPECT_EQ(p->Lines().size(), 1u);
    }
}

// The resolved width of a tab is read from the same Width field that holds the measured width when
// no stop applies. Formatting repeatedly shows that a pass does not build on the widths left by
// the one before.
TEST(Tabs, LayingOutAgainGivesTheSameWidths) {
    TFlowFixture fx;
    TParagraph* p = fx.Add(u"x\tx\t12.50");
    p->TabAdd(2400, TTabKind::tkDecimal, 0, 0);
    fx.doc->Header()->SetDefaultTabstop(0);
    for (int pass = 0; pass < 3; ++pass) {
        SCOPED_TRACE(pass);
        fx.Format(2000, 2000);
        // The text after the first tab reaches only to the second tab and has no point, so its end
        // goes on the decimal stop: 1000 - 50 for the leading "x" - 50 for the second one = 900.
        EXPECT_EQ(p->Metrics()[1].Width, 900);
        // The second tab finds no stop and measures as a blank.
        EXPECT_EQ(p->Metrics()[3].Width, 30);
    }
}

// One paragraph with a decimal stop at 1000 units and, mostly, no tab character: the alignment
// shows as an offset of the whole line, not as the width of a tab.
struct DecimalCase {
    const char* name;
    std::u16string text;
    // Zero leaves the document without a decimal character of its own; the point is then used.
    uint8_t decimalChar;
    bool cell;
    int32_t stops;
    bool optionOff;
    int32_t textOffset;
};

// A cell paragraph whose single stop is a decimal one is aligned on it without a tab. "12.50"
// moves by 1000 - 100 = 900, and "1250", having no point, by 1000 - 200 = 800. Twenty letters and
// a blank take 1030, already past the stop, so that line stays at 0.
TEST(Tabs, AutomaticDecimalAlignmentInCells) {
    const DecimalCase cases[] = {
        {"the point stands on the stop", u"12.50", 0, true, 1, false, 900},
        {"with a comma as decimal character the last point is used", u"12.50", ',', true, 1, false,
         900},
        {"the comma as decimal character", u"12,50", ',', true, 1, false, 900},
        {"without a point the whole text ends on the stop", u"1250", 0, true, 1, false, 800},
        {"text reaching beyond the stop with its last blank does not move",
         u"xxxxxxxxxxxxxxxxxxxx 1", 0, true, 1, false, 0},
        {"not in a cell", u"12.50", 0, false, 1, false, 0},
        {"not with two stops", u"12.50", 0, true, 2, false, 0},
        {"not with the option", u"12.50", 0, true, 1, true, 0},
        {"not when the text starts with a tab", u"\t12.50", 0, true, 1, false, 0},
    };
    for (const DecimalCase& c : cases) {
        SCOPED_TRACE(c.name);
        TFlowFixture fx;
        TParagraph* p = fx.Add(c.text);
        if (c.cell) p->State().Include(kParCell);
        p->TabAdd(2400, TTabKind::tkDecimal, 0, 0);
        // The second stop lies far beyond the text; its presence alone is enough to turn the
        // automatic alignment off.
        if (c.stops > 1) p->TabAdd(4000, TTabKind::tkLeft, 0, 0);
        fx.doc->Header()->DecimalTabChar = c.decimalChar;
        if (c.optionOff) fx.doc->FormatOptions.Include(TLXOFormatOption::lxofNoAutoDecTabInTable);
        fx.Format(2000, 2000);
        EXPECT_EQ(fx.Page(0)->LineAt(0)->TextOffset, c.textOffset);
    }
}

TEST(Tabs, DecimalAlignmentByTheLastBlank) {
    // "1 xxxxxxxxxxxxxxxxxxxx" is too wide for the stop; the text before its
    // blank is not: the blank starts on the stop.
    TFlowFixture fx;
    TParagraph* p = fx.Add(u"1 xxxxxxxxxxxxxxxxxxxx");
    p->State().Include(kParCell);
    p->TabAdd(2400, TTabKind::tkDecimal, 0, 0);
    // The width is larger than in the other tests because the shifted text needs 950 + 1080 = 2030
    // units and would not fit on one line of 2000.
    fx.Format(5000, 2000);
    EXPECT_EQ(fx.Page(0)->LineAt(0)->TextOffset, 1000 - 50);
}

// 0.84 points: 7 units high, letters 4 wide, blanks 2.
constexpr int32_t kTiny = 84;

// One paragraph in the tiny size with its expected layout. Each entry in lines is the first
// character and the count of a line, so "12+2" starts at character 12 and holds two. Each entry in
// advances is the distance from the previous character's start, so a stretched blank shows up at
// the character after it; a line's first entry is its offset.
struct JustifyCase {
    const char* name;
    std::u16string text;
    int32_t width;
    bool soft;
    bool hard;
    const char* lines;
    const char* advances;
};

TEST(Alignment, Justification) {
    // In the first case the eight letters of the first line take 32 of 39 units. The remaining 7
    // go to the three inner blanks, the odd unit to the first; the blank at the line's end gets no
    // share. For "xx xx" the single blank takes 39 - 16 = 23.
    const JustifyCase cases[] = {
        {"7 units over 3 blanks give 3, 2 and 2; the last line keeps its widths", u"xx xx xx xx xx",
         39, false, false, "0+12 12+2", "0 4 4 3 4 4 2 4 4 2 4 4 0 4"},
        {"a justified line without blanks keeps its natural widths", u"xxxxxxxxxxxx", 39, false,
         false, "0+9 9+3", "0 4 4 4 4 4 4 4 4 0 4 4"},
        {"a line ending in a soft line feed keeps its widths", u"xx xx\nxx", 39, false, false,
         "0+6 6+2", "0 4 4 2 4 4 0 4"},
        {"unless soft line feeds are justified", u"xx xx\nxx", 39, true, false, "0+6 6+2",
         "0 4 4 23 4 4 0 4"},
        {"the last line with hard line feeds justified", u"xx xx", 39, false, true, "0+5",
         "0 4 4 23 4"},
    };
    for (const JustifyCase& c : cases) {
        SCOPED_TRACE(c.name);
        TFlowFixture fx;
        TParagraph* p = fx.AddSized(c.text, kTiny);
        p->SetAttr(AttrCode::Alignment, 3);
        if (c.soft) fx.doc->FormatOptions.Include(TLXOFormatOption::lxoJustifySoftLinebreaks);
        if (c.hard) fx.doc->FormatOptions.Include(TLXOFormatOption::lxoJustifyHardLinebreaks);
        fx.Format(c.width, 2000);
        EXPECT_EQ(LineSplit(p), c.lines);
        EXPECT_EQ(Advances(p), c.advances);
    }
}

TEST(Alignment, TextBeforeATabIsNotStretched) {
    TFlowFixture fx;
    TParagraph* p = fx.AddSized(u"x x\tx x", kTiny);
    p->SetAttr(AttrCode::Alignment, 3);
    p->TabAdd(48, TTabKind::tkLeft, 0, 0);  // 20 units
    // The paragraph has one line, which is also its last, and a last line is stretched only with
    // this option.
    fx.doc->FormatOptions.Include(TLXOFormatOption::lxoJustifyHardLinebreaks);
    fx.Format(39, 2000);
    // Tab from 10 to 20; after it "x x" (10) gets the room up to 39: the
    // blank is 39 - 20 - 8 = 11 wide.
    EXPECT_EQ(Advances(p), "0 4 2 4 10 4 11");
}

// One line whose horizontal position is read from the advance of its first character. The
// alignment values are 0 for left, 1 for centred, 2 for right and 3 for justified.
struct AlignCase {
    const char* name;
    std::u16string text;
    int32_t alignment;
    bool disableJustify;
    int32_t firstAdvance;
};

// "xx" is 100 wide in a line of 1000, so right alignment moves it by 900 and centring by 450.
// Counting the two trailing blanks would give 840 instead of 900.
TEST(Alignment, RightAndCentred) {
    const AlignCase cases[] = {
        {"right", u"xx", 2, false, 900},
        {"right leaves trailing blanks out", u"xx  ", 2, false, 900},
        {"centred", u"xx", 1, false, 450},
        {"left", u"xx", 0, false, 0},
        {"justify switched off counts as left", u"xx x", 3, true, 0},
    };
    for (const AlignCase& c : cases) {
        SCOPED_TRACE(c.name);
        TFlowFixture fx;
        TParagraph* p = fx.Add(c.text);
        p->SetAttr(AttrCode::Alignment, c.alignment);
        if (c.disableJustify) {
            fx.doc->FormatOptions.Include(TLXOFormatOption::lxofDisableJustifiedText);
            fx.doc->FormatOptions.Include(TLXOFormatOption::lxoJustifyHardLinebreaks);
        }
        fx.Format(1000, 2000);
        EXPECT_EQ(p->Metrics()[0].Advance, c.firstAdvance);
    }
}

// A right tab already places the text, so the line is not moved as well: the tab takes 500 - 100 =
// 400 units and the line still starts at 0, although 500 units stay free on its right.
TEST(Alignment, RightAlignedLineWithAPendingRightTabStays) {
    TFlowFixture fx;
    TParagraph* p = fx.Add(u"\txx");
    p->SetAttr(AttrCode::Alignment, 2);
    p->TabAdd(1200, TTabKind::tkRight, 0, 0);  // 500 units
    fx.Format(1000, 2000);
    EXPECT_EQ(p->Metrics()[0].Advance, 0);
    EXPECT_EQ(p->Metrics()[0].Width, 400);
}

}  // namespace
}  // namespace tabs_test
