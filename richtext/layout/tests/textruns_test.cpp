// Text runs, decorations and tabs: where runs are cut, the underline kinds on
// screen and printer, trimmed underlines, strike-outs, spelling waves, tab
// fills, the line-end hyphen and right-to-left stretches, as recorded traces.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <set>
#include <string>
#include <vector>

#include "richtext/layout/tests/line_paint.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/charattrs.h"
#include "richtext/model/document.h"
#include "richtext/model/textblock.h"

using namespace richtext;
using namespace richtext::testing;
using platform::TCanvasRecordKind;
using platform::TPenStyle;

namespace textruns_test {
using S = TOneWrtStyle;

namespace {

// Fills a paragraph in a line-paint fixture, lays it out, paints one of its lines and checks the
// text outputs, pen lines and filled rectangles that the canvas recorded. The order of steps
// matters: text and attributes come before Layout(), while changed widths, paint modes and
// selection bounds are set between Layout() and RunLine(), so that they act on the painting alone.
// Expected values are device units worked out from a 100 unit em and from the fixture's line
// origin, so a change to either moves nearly all the numbers here.
constexpr int32_t k12pt = 1200;  // an em of 100 units at 600 dpi: "a" 50, " " 30
// The expected rectangles and points put the line at x 1000 and y 2000 to 2200, which makes the
// baseline 2160.
constexpr int32_t kBaseline = TLinePaintFixture::kLineY + 160;

// Widens byte by byte, so it suits ASCII literals only; text with other letters is written as a
// u"" literal instead.
std::u16string U(const char* s) {
    return std::u16string(s, s + std::char_traits<char>::length(s));
}

// Summary of the pen lines drawn: how many, their y values relative to the
// baseline, and the pens.
struct TLines {
    // The count keeps repeats, while the sets below collapse equal values. A set with one element
    // therefore proves that all the lines share that value.
    int32_t Count = 0;
    std::set<int32_t> Ys;
    std::set<TPenStyle> Styles;
    std::set<int32_t> Widths;
    // True as soon as one line had a cosmetic pen, so false means that none had.
    bool Cosmetic = false;
};

TLines LinesOf(const TLinePaintFixture& f) {
    TLines out;
    for (const auto* r : f.Of(TCanvasRecordKind::rkPolyline)) {
        ++out.Count;
        // Both ends and every corner of a line are entered, so a wave contributes each height it
        // touches. Positive values lie below the baseline.
        for (const auto& p : r->Points[0]) out.Ys.insert(p.Y - kBaseline);
        out.Styles.insert(r->Pen.Style);
        out.Widths.insert(r->Pen.Width);
        out.Cosmetic = out.Cosmetic || r->Pen.Cosmetic;
    }
    return out;
}

TEST(TextRuns, FourHundredFiftyEqualCharactersMakeThreeOutputs) {
    TLinePaintFixture f;
    f.Text(std::u16string(450, u'a'), Entry({{AttrCode::CharFontSize, k12pt}}));
    f.Layout();
    f.RunLine();
    const auto texts = f.Texts();
    ASSERT_EQ(texts.size(), 3u);
    // 450 = 200 + 200 + 50: an output holds at most 200 characters, even where nothing about the
    // look changes.
    const size_t lengths[] = {200, 200, 50};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(texts[i].Text.size(), lengths[i]);
        // Outputs follow each other without a gap: they start at 1000, 11000 and 21000, as 200
        // characters of 50 units take 10000.
        EXPECT_EQ(texts[i].X, TLinePaintFixture::kLineX + static_cast<int32_t>(i) * 200 * 50);
        EXPECT_EQ(texts[i].Y, kBaseline);
        // One position per character and the end.
        ASSERT_EQ(texts[i].Positions.size(), lengths[i] + 1);
        // Positions count from the output's own X and begin again at 0 in each one. The extra last
        // entry is the right edge, for example 2500 for the 50 characters of the third output.
        for (size_t k = 0; k <= lengths[i]; ++k)
            ASSERT_EQ(texts[i].Positions[k], static_cast<int32_t>(k) * 50);
    }
}

TEST(TextRuns, RunsAreCutWhereTheLookOrTheWordChanges) {
    struct Case {
        const char* name;
        // A hex escape swallows every hex digit after it, so the row with the control character
        // splits its literal. Written in one piece, "\x01b" would be the single character 0x1B.
        const char* text;
        // True keeps the paint modes the fixture starts with; false clears them all before
        // painting.
        bool desktop;
        // 0 leaves the attribute unset; 3 is justified.
        int32_t alignment;
        int32_t boldFrom;  // -1: one look
        std::vector<const char*> runs;
    };
    const Case cases[] = {
        {"a space opens the next run", "hello world", true, 0, -1, {"hello", " world"}},
        {"word delimiters cut runs on screen", "ab,cd", true, 0, -1, {"ab", ",cd"}},
        {"but not on the printer", "ab,cd", false, 0, -1, {"ab,cd"}},
        {"a changed look", "abcd", false, 0, 2, {"ab", "cd"}},
        {"a tab outputs the run before it", "a\tb", false, 0, -1, {"a", "b"}},
        {"justified text outputs its spaces at once", "ab cd", false, 3, -1, {"ab", " ", "cd"}},
        {"control characters become spaces",
         "a\x01"
         "b",
         false,
         0,
         -1,
         {"a", " b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TLinePaintFixture f;
        f.Text(U(c.text), Entry({{AttrCode::CharFontSize, k12pt}}));
        if (c.boldFrom >= 0) {
            const uint32_t bold =
                f.Word(Entry({{AttrCode::CharFontSize, k12pt}}, {int32_t(S::afsBold)}));
            // Only the characters from boldFrom on get the second attribute word: with 2 in "abcd"
            // the words are plain, plain, bold, bold, and the cut falls between "b" and "c".
            for (int32_t p = c.boldFrom; p < f.par->Count(); ++p) f.par->SetWordAt(p, bold);
        }
        if (c.alignment) f.par->SetAttr(AttrCode::Alignment, c.alignment);
        f.Layout();
        // Comes after Layout(), so both kinds of row are laid out under the same modes and differ
        // only in how the line is painted.
        if (!c.desktop) f.ctx.PaintModes = {};
        f.RunLine();
        std::vector<std::u16string> expected;
        for (const char* r : c.runs) expected.push_back(U(r));
        EXPECT_EQ(f.TextStrings(), expected);
    }
}

// Offsets and pen widths are multiples of u: 6 is u, 12 is 2u, 18 is 3u. Kinds 2 and 3 appear
// twice because the output device decides how a pattern is made: on screen one cosmetic line with
// a dotted or dashed pen, on the printer many short solid pieces of width u.
TEST(TextRuns, UnderlineKindsOnScreenAndPrinter) {
    // u = 6 (600 / 96); lines are relative to the baseline.
    struct Case {
        int32_t kind;
        bool printer;
        int32_t lines;  // -1: many (waves, patterns)
        // All the heights touched, not just the first: the double line of kind 6 gives 6 and 18,
        // and the wave of kind 17 gives five heights from 6 to 30.
        std::set<int32_t> ys;
        TPenStyle style;
        int32_t width;  // device width of the pen
        bool cosmetic;
        // Tells dots from dashes where both are solid pieces: on the printer kind 2 has pieces 1
        // long and kind 3 pieces up to 75 long.
        int32_t longest;  // the longest piece drawn; 0: not checked
    };
    const std::vector<Case> cases = {
        {1, false, 1, {12}, TPenStyle::psSolid, 6, false, 760},
        {16, false, 1, {12}, TPenStyle::psSolid, 6, false, 0},
        {99, false, 1, {12}, TPenStyle::psSolid, 6, false, 0},
        {2, false, 1, {6}, TPenStyle::psDot, 1, true, 0},
        {3, false, 1, {6}, TPenStyle::psDash, 1, true, 0},
        {4, false, 1, {6}, TPenStyle::psDashDot, 1, true, 0},
        {5, false, 1, {6}, TPenStyle::psDashDotDot, 1, true, 0},
        {2, true, -1, {6}, TPenStyle::psSolid, 6, false, 1},
        {3, true, -1, {6}, TPenStyle::psSolid, 6, false, 75},
        {6, false, 2, {6, 18}, TPenStyle::psSolid, 6, false, 0},
        {8, false, -1, {6}, TPenStyle::psSolid, 6, false, 120},
        {9, false, 1, {12}, TPenStyle::psSolid, 12, false, 0},
        {10, false, -1, {12}, TPenStyle::psSolid, 12, false, 1},
        {11, false, -1, {12}, TPenStyle::psSolid, 12, false, 0},
        {14, false, -1, {12}, TPenStyle::psSolid, 12, false, 0},
        {17, false, -1, {6, 12, 18, 24, 30}, TPenStyle::psSolid, 1, true, 0},
        {18, false, -1, {12, 18}, TPenStyle::psSolid, 1, true, 0},
        {7, false, -1, {6, 18, 30, 42, 54}, TPenStyle::psSolid, 1, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "kind " << c.kind << (c.printer ? " printer" : ""));
        TLinePaintFixture f;
        f.Text(u"abcdefghabcdefgh",
               Entry({{AttrCode::CharFontSize, k12pt}, {AttrCode::UnderlineMode, c.kind}}));
        f.Layout();
        // Replaces the whole set of modes, so the fixture's starting modes are gone too.
        if (c.printer) f.ctx.PaintModes = {TLXOPaintMode::lxopOutputToPrinter};
        f.RunLine();
        const TLines lines = LinesOf(f);
        if (c.lines >= 0)
            EXPECT_EQ(lines.Count, c.lines);
        else
            EXPECT_GT(lines.Count, 2);
        if (!c.ys.empty()) {
            EXPECT_EQ(lines.Ys, c.ys);
        }
        if (lines.Count > 0) {
            // Compared as a set, so one stray line with another pen fails the row even if the rest
            // are right.
            EXPECT_EQ(lines.Styles, std::set<TPenStyle>{c.style});
            EXPECT_EQ(lines.Widths, std::set<int32_t>{c.width});
            EXPECT_EQ(lines.Cosmetic, c.cosmetic);
        }
        if (c.longest > 0) {
            int32_t longest = 0;
            for (const auto* r : f.Of(TCanvasRecordKind::rkPolyline))
                longest = std::max(longest, r->Points[0].back().X - r->Points[0].front().X);
            EXPECT_EQ(longest, c.longest);
        }
        // Every line stays within the underlined text (16 characters of 50).
        for (const auto* r : f.Of(TCanvasRecordKind::rkPolyline))
            for (const auto& p : r->Points[0]) {
                // Both bounds are inclusive: x may run from 1000 to 1800. Patterns and waves are
                // built from pieces, and this catches a last piece that overshoots the text.
                EXPECT_GE(p.X, TLinePaintFixture::kLineX);
                EXPECT_LE(p.X, TLinePaintFixture::kLineX + 800);
            }
        // The underline kept in the context has to be closed once the line is painted; a kind left
        // here would still be open when the next line begins.
        EXPECT_EQ(f.ctx.Underline.Kind, 0);
    }
}

TEST(TextRuns, UnderlineKind200AndNoTextDrawNothing) {
    for (bool noText : {false, true}) {
        TLinePaintFixture f;
        // The second round uses kind 1, which draws a line in the table above, so an empty result
        // there comes from the paint mode and not from the kind.
        const int32_t kind = noText ? 1 : 200;
        f.Text(u"abcd", Entry({{AttrCode::CharFontSize, k12pt}, {AttrCode::UnderlineMode, kind}}));
        f.Layout();
        if (noText) f.ctx.PaintModes = {TLXOPaintMode::lxopNoTextAtAll};
        f.RunLine();
        EXPECT_TRUE(f.Of(TCanvasRecordKind::rkPolyline).empty());
        // With kind 200 the text itself must still appear; only the no-text mode removes it as
        // well.
        EXPECT_EQ(f.Texts().empty(), noText);
    }
}

TEST(TextRuns, UnderlinesEndAtTheLastNonSpaceOfALine) {
    TLinePaintFixture f;
    // "ab   " underlined, then "cd" on the next line.
    f.Text(u"ab   cd", Entry({{AttrCode::CharFontSize, k12pt}}, {int32_t(S::afsUnderline)}));
    f.Layout({0, 5});
    f.RunLine(0);
    const auto lines = f.Of(TCanvasRecordKind::rkPolyline);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]->Points[0].front().X, TLinePaintFixture::kLineX);
    // Two letters of 50 make 100. Had the three trailing spaces of 30 been underlined too, the
    // line would end at 190.
    EXPECT_EQ(lines[0]->Points[0].back().X, TLinePaintFixture::kLineX + 100);
}

TEST(TextRuns, StrikeOutSingleAndDouble) {
    // The value serves both as the choice of style and as the number of lines expected.
    for (int32_t kind : {1, 2}) {
        SCOPED_TRACE(kind);
        TLinePaintFixture f;
        const S style = kind == 1 ? S::afsStrikeOut : S::afsDoubleStrikeOut;
        f.Text(u"abcd", Entry({{AttrCode::CharFontSize, k12pt}}, {int32_t(style)}));
        f.Layout();
        f.RunLine();
        const auto lines = f.Of(TCanvasRecordKind::rkPolyline);
        ASSERT_EQ(lines.size(), static_cast<size_t>(kind));
        // Font height 100: a third above the baseline; the second 20 above.
        EXPECT_EQ(lines[0]->Points[0][0].Y, kBaseline - 33);
        EXPECT_EQ(lines[0]->Points[0][1].X, TLinePaintFixture::kLineX + 200);
        if (kind == 2) {
            // The second line is placed from the first: 33 + 20 = 53 above the baseline.
            EXPECT_EQ(lines[1]->Points[0][0].Y, kBaseline - 33 - 20);
        }
    }
}

TEST(TextRuns, SpellingWavesOnlyInBlockKindsThatShowThem) {
    for (bool shown : {true, false}) {
        SCOPED_TRACE(shown);
        TLinePaintFixture f;
        f.Text(u"abcd", Entry({{AttrCode::CharFontSize, k12pt}}));
        // The mark is a bit of the character's attribute word, so it is or-ed in; assigning it
        // alone would lose the index of the font entry.
        for (int32_t p = 0; p < 4; ++p) f.par->SetWordAt(p, f.par->WordAt(p) | kAttrWordMisspelled);
        f.Layout();
        // In the shown round the set of block kinds and the switch below are both on; in the other
        // round the switch is off and the set stays as the fixture has it.
        if (shown) f.ctx.SpellMarkKinds = {TLXOPagePropertyKind::lxoIsBody};
        f.ctx.ShowSpellMarks = shown;
        f.RunLine();
        // A wave may still be pending after the line, as marked characters are gathered into a
        // stretch, so it is flushed before the records are read. The argument is the colour
        // expected on the pens. In the hidden round the same call must draw nothing.
        f.engine.FlushSpellMark(255);
        const auto lines = f.Of(TCanvasRecordKind::rkPolyline);
        EXPECT_EQ(!lines.empty(), shown);
        for (const auto* r : lines) EXPECT_EQ(r->Pen.Color, 255);
        // One output either way: the mark bits do not cut runs when hidden.
        EXPECT_EQ(f.Texts().size(), 1u);
    }
}

// The font size of 1992 hundredths of a point gives 19.92 * 600 / 72 = 166 units for the em, which
// makes the dot a round 50 units wide.
TEST(TextRuns, TabFillOfDotsEndsOneUnitBeforeTheStop) {
    TLinePaintFixture f;
    // "." is 50 units wide at an em of 166.
    f.Text(u"\tx", Entry({{AttrCode::CharFontSize, 1992}}));
    f.par->TabAdd(1440, TTabKind::tkLeft, 0, 1);
    f.Layout();
    // Overwrites the measured tab so that the sums do not depend on where the stop falls. The
    // width of the tab and the advance of the "x" after it must agree, or the text would not start
    // where the fill ends.
    f.par->Metrics()[0].Width = 1000;
    f.par->Metrics()[1].Advance = 1000;
    f.RunLine();
    const auto texts = f.Texts();
    ASSERT_EQ(texts.size(), 2u);
    // 1000 / 50 = 20 dots fill the tab exactly.
    EXPECT_EQ(texts[0].Text, std::u16string(20, u'.'));
    // The fill is shifted left by one unit: it runs from 999 to 999 + 1000 = 1999, and the "x"
    // stands at 2000.
    EXPECT_EQ(texts[0].X, 999);
    EXPECT_EQ(texts[0].Positions.back(), 1000);
    EXPECT_EQ(texts[1].Text, u"x");
    EXPECT_EQ(texts[1].X, 2000);
}

TEST(TextRuns, TabFillsOfEveryKindAndAnEmptyFill) {
    struct Case {
        uint8_t fill;
        // The character that is repeated across the tab. Fill 0 leaves the gap empty, and fill 7
        // is drawn with pen lines, so neither adds a text output.
        const char16_t* text;  // nullptr: no text
        int32_t lines;
    };
    const Case cases[] = {
        {0, nullptr, 0}, {1, u".", 0}, {3, u"-", 0}, {4, u"_", 0}, {6, u"=", 0}, {7, nullptr, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.fill));
        TLinePaintFixture f;
        f.Text(u"\tx", Entry({{AttrCode::CharFontSize, k12pt}}));
        f.par->TabAdd(1440, TTabKind::tkLeft, 0, c.fill);
        f.Layout();
        f.par->Metrics()[0].Width = 1000;
        f.par->Metrics()[1].Advance = 1000;
        f.RunLine();
        const auto texts = f.Texts();
        // The "x" is always one output; a fill made of characters comes before it as a second.
        ASSERT_EQ(texts.size(), c.text ? 2u : 1u);
        if (c.text) {
            // Only the first character is compared, as the number of repeats depends on the width
            // of each fill character.
            EXPECT_EQ(texts[0].Text.substr(0, 1), c.text);
        }
        EXPECT_EQ(static_cast<int32_t>(f.Of(TCanvasRecordKind::rkPolyline).size()), c.lines);
    }
}

TEST(TextRuns, TabOfZeroWidthAndTabArrow) {
    TLinePaintFixture f;
    f.Text(u"\tx", Entry({{AttrCode::CharFontSize, k12pt}}));
    f.par->TabAdd(1440, TTabKind::tkLeft, 0, 1);
    f.Layout();
    // The stop asks for dots, but a tab without width has no room for one, so only the "x" may
    // come out.
    f.par->Metrics()[0].Width = 0;
    f.RunLine();
    EXPECT_EQ(f.TextStrings(), std::vector<std::u16string>{u"x"});

    // A second fixture, so that the records of the first part are not counted with the arrow. This
    // tab has no fill, which leaves the arrow as the only source of pen lines.
    TLinePaintFixture g;
    g.Text(u"\tx", Entry({{AttrCode::CharFontSize, k12pt}}));
    g.Layout();
    g.par->Metrics()[0].Width = 600;
    g.par->Metrics()[1].Advance = 600;
    // The view option is set on the engine and the matching paint mode on the context; this part
    // turns both on before painting.
    g.engine.SetViewOptions({TLXOViewOption::lxoShowTAB});
    g.ctx.PaintModes = {TLXOPaintMode::lxopShowSymbolsOptional};
    g.RunLine();
    // The arrow: a shaft 30 above the baseline and a head.
    const auto lines = g.Of(TCanvasRecordKind::rkPolyline);
    // One line for the shaft and two for the head.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0]->Points[0][0], (platform::TPoint{1000, kBaseline - 30}));
    // The shaft stops 20 units short of the tab's end: 1000 + 600 - 20 = 1580.
    EXPECT_EQ(lines[0]->Points[0][1], (platform::TPoint{1000 + 600 - 20, kBaseline - 30}));
}

// Two separate causes must give the same hyphen: an optional-hyphen bit in the attribute word at
// position 2, the first character after the break, or the hyphen flag of the line record.
TEST(TextRuns, HyphenAtAHyphenatedLineEnd) {
    for (bool optional : {true, false}) {
        SCOPED_TRACE(optional);
        TLinePaintFixture f;
        f.Text(u"abcd", Entry({{AttrCode::CharFontSize, k12pt}}));
        f.Layout({0, 2});
        if (optional)
            f.par->SetWordAt(2, f.par->WordAt(2) | kAttrWordOptionalHyphen);
        else
            f.ctx.Line.Flags = 0;
        f.ctx.Line = f.Record(0);
        // Sets by hand what painting the line needs and calls PaintLineText() directly, so that
        // the flag put into the context's copy of the line is the one used. FirstPos and LastPos
        // are both inclusive: 0 and 1 stand for "ab".
        if (!optional) {
            // The line flag alone asks for the hyphen.
            f.ctx.Line.Flags = kLineHyphen;
            f.ctx.Par = f.par;
            f.ctx.FirstPos = 0;
            f.ctx.LastPos = 1;
            f.ctx.BaselineY = kBaseline;
            f.ctx.TextX = TLinePaintFixture::kLineX;
            f.engine.PaintLineText();
        } else {
            f.RunLine(0);
        }
        const auto lines = f.Of(TCanvasRecordKind::rkPolyline);
        ASSERT_EQ(lines.size(), 1u);
        // From the end of "b" plus one pixel unit, half the font size wide.
        const int32_t x = TLinePaintFixture::kLineX + 100;
        // The hyphen is a pen line and not a text output: from 1106 to 1150, and 33 units, a third
        // of the font height of 100, above the baseline.
        EXPECT_EQ(lines[0]->Points[0][0], (platform::TPoint{x + 6, kBaseline - 33}));
        EXPECT_EQ(lines[0]->Points[0][1], (platform::TPoint{x + 50, kBaseline - 33}));
        EXPECT_EQ(lines[0]->Pen.Width, 10);
    }
}

TEST(TextRuns, RightToLeftStretchesExchangeBracketsAndRecordPaintedX) {
    TLinePaintFixture f;
    // Hebrew letters with a bracketed letter, a space and a Latin word:
    // drawn from the right end, the Latin stretch rightwards at the left.
    const std::u16string text = u"\x05D0(\x05D1)\x05D2 ab";
    f.Text(text, Entry({{AttrCode::CharFontSize, k12pt}}));
    // Set before Layout(), whereas the paragraph's direction is switched on only afterwards, just
    // before the line is painted.
    f.doc->FormatOptions.Include(TLXOFormatOption::lxofMixRTLText);
    f.Layout();
    f.par->State().Include(kParRightToLeft);
    f.RunLine();
    // In text order. The line is 340 wide: three Hebrew letters of 50, two brackets and a space of
    // 30, and "ab" of 100. Going left from 1340, the first letter starts at 1290, the bracket at
    // 1260 and so on down to the space at 1100; "a" and "b" then run rightwards from 1000.
    const int32_t expected[] = {1290, 1260, 1210, 1180, 1130, 1100, 1000, 1050};
    std::vector<int32_t> painted;
    for (int32_t p = 0; p < f.par->Count(); ++p) {
        int32_t x = 0, w = 0, h = 0;
        // Read after RunLine(), because painting records these positions. They are relative to the
        // line, hence the kLineX added below.
        ASSERT_TRUE(f.par->GetCharXPos(p, x, w, h)) << p;
        painted.push_back(TLinePaintFixture::kLineX + x);
        EXPECT_EQ(painted.back(), expected[p]) << p;
    }
    // Every drawn character stands where its x was recorded; brackets are
    // drawn as their partners.
    int32_t drawn = 0;
    for (const TTextOut& t : f.Texts()) {
        for (size_t k = 0; k < t.Text.size(); ++k) {
            const int32_t x = t.X + t.Positions[k];
            // The drawn bracket is turned back into its stored partner, since the search below
            // compares with the paragraph's text.
            char16_t c = t.Text[k];
            if (c == u'(')
                c = u')';
            else if (c == u')')
                c = u'(';
            // Character and position must match at the same index; a right letter in a wrong place
            // does not count.
            bool found = false;
            for (int32_t p = 0; p < f.par->Count(); ++p)
                if (text[p] == c && painted[p] == x) found = true;
            EXPECT_TRUE(found) << "character " << int(t.Text[k]) << " at " << x;
            ++drawn;
        }
    }
    // Together with the search above, this rules out characters that were left out or drawn an
    // extra time.
    EXPECT_EQ(drawn, f.par->Count());
    const auto texts = f.Texts();
    const auto at = [&](int32_t x) {
        for (const TTextOut& t : texts)
            if (t.X == x) return t.Text;
        // An empty string means that no output starts at that x, which fails the comparisons
        // below.
        return std::u16string();
    };
    // The bracket stored at index 1 is "(", and its expected x is 1260; on the canvas it has to be
    // ")".
    EXPECT_EQ(at(1260), u")");
    EXPECT_EQ(at(1180), u"(");
    EXPECT_EQ(at(1000), u"ab");
}

TEST(TextRuns, SelectedCharactersGetSelectionCells) {
    TLinePaintFixture f;
    f.Text(u"abcd", Entry({{AttrCode::CharFontSize, k12pt}}));
    f.Layout();
    f.ctx.NothingSelected = false;
    f.ctx.SelStart = 1;
    // The end is exclusive: 1 to 3 selects "b" and "c", and "d" gets no cell.
    f.ctx.SelEnd = 3;
    f.RunLine();
    const auto fills = f.Of(TCanvasRecordKind::rkFillRect);
    ASSERT_EQ(fills.size(), 2u);
    // Each selected character has a cell of its own, as wide as the character and as high as the
    // whole line. The cells meet at 1100 without gap or overlap.
    EXPECT_EQ(fills[0]->Rect, (platform::TRect{1050, 2000, 1100, 2200}));
    EXPECT_EQ(fills[1]->Rect, (platform::TRect{1100, 2000, 1150, 2200}));
    EXPECT_EQ(fills[0]->Brush.Color, 0xF2BFB7);
    EXPECT_TRUE(f.engine.SelectionPainted);
}

TEST(TextRuns, SelectionTextColourCutsRunsAtTheSelection) {
    TLinePaintFixture f;
    f.Text(u"abcd", Entry({{AttrCode::CharFontSize, k12pt}}));
    f.Layout();
    // Here the value acts as the text colour for selected characters, so a selection edge becomes
    // a change of look and cuts the run.
    f.engine.SelectionMode = 0xFFFFFF;
    f.ctx.NothingSelected = false;
    f.ctx.SelStart = 1;
    f.ctx.SelEnd = 3;
    f.RunLine();
    const auto texts = f.Texts();
    ASSERT_EQ(f.TextStrings(), (std::vector<std::u16string>{u"a", u"bc", u"d"}));
    EXPECT_EQ(texts[1].Color, 0xFFFFFF);
    // The colour must fall back after the selection and not carry on into "d".
    EXPECT_EQ(texts[2].Color, 0);
}

TEST(TextRuns, StoredValuesBeyondTheirRangesPaint) {
    // Any underline kind, a zero-width fill and a palette index beyond the
    // palette: no crash, and the text still comes out.
    for (int32_t kind : {0, 19, 255, 1000, 65535}) {
        TLinePaintFixture f;
        f.Text(u"ab cd", Entry({{AttrCode::CharFontSize, k12pt},
                                {AttrCode::UnderlineMode, kind},
                                {AttrCode::UnderlineColor, 5000}}));
        f.Layout();
        f.RunLine();
        // Asks only for some output; how these values are drawn is left open.
        EXPECT_FALSE(f.Texts().empty());
    }
}

}  // namespace

namespace {

TEST(TextRuns, CharacterLooksAndPaintModes) {
    struct Case {
        const char* name;
        std::vector<int32_t> styles;
        // Replaces the fixture's modes altogether, so a row with an empty set paints without any
        // mode.
        TLXOPaintModes modes;
        bool gray;
        platform::TColor overrideColour;  // clNone: none
        std::vector<const char*> runs;
        // Only the direction counts: -1 raised, 0 on the baseline, 1 lowered.
        int32_t y;                // baseline offset of the first output
        // Colours hold red in the lowest byte, so 0x0000FF is red and 0x00FF00 green.
        platform::TColor colour;  // of the first output
        int32_t blocks;           // filled blocks (text as blocks)
    };
    const TLXOPaintModes none;
    const Case cases[] = {
        {"plain red text", {}, none, false, platform::clNone, {"abc"}, 0, 0x0000FF, 0},
        {"all fonts black",
         {},
         {TLXOPaintMode::lxopAllFontsAreBlack},
         false,
         platform::clNone,
         {"abc"},
         0,
         0,
         0},
        {"grey text", {}, none, true, platform::clNone, {"abc"}, 0, 0x808080, 0},
        {"a line's text colour", {}, none, false, 0x00FF00, {"abc"}, 0, 0x00FF00, 0},
        {"small capitals: one character each",
         {int32_t(S::afsSmallCaps)},
         none,
         false,
         platform::clNone,
         {"A", "B", "C"},
         0,
         0x0000FF,
         0},
        {"upper case",
         {int32_t(S::afsUppercaseStyle)},
         none,
         false,
         platform::clNone,
         {"ABC"},
         0,
         0x0000FF,
         0},
        {"superscript raised by half the height",
         {int32_t(S::afsSuper)},
         none,
         false,
         platform::clNone,
         {"abc"},
         -1,
         0x0000FF,
         0},
        {"subscript lowered by a third",
         {int32_t(S::afsSub)},
         none,
         false,
         platform::clNone,
         {"abc"},
         1,
         0x0000FF,
         0},
        {"hidden text", {int32_t(S::afsHidden)}, none, false, platform::clNone, {}, 0, 0, 0},
        {"text as blocks",
         {},
         {TLXOPaintMode::lxopTextAsBlocks},
         false,
         platform::clNone,
         {},
         0,
         0,
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TLinePaintFixture f;
        // A character entry stores a palette index and not the colour itself, so the colour has to
        // be looked up in the document's properties first.
        const int32_t red = f.props->GetColorNr(0x0000FF);
        TLXOCharAttrEntry entry =
            Entry({{AttrCode::CharFontSize, k12pt}, {AttrCode::CharColor, red}});
        uint16_t bits = 0;
        // Each style is the bit at its enum value, and several styles of one row would be
        // combined.
        for (int32_t b : c.styles) bits = static_cast<uint16_t>(bits | (1u << b));
        if (bits) {
            // The mask names the styles this entry decides and the second slot those that are on.
            // With the same bits in both, each listed style is set and the others are left
            // undecided.
            entry.SetSlot(AttrCode::CharStyleMask, bits);
            entry.SetSlot(AttrCode::CharStyleON, bits);
        }
        f.Text(u"abc", entry);
        f.Layout();
        f.ctx.PaintModes = c.modes;
        f.ctx.Gray = c.gray;
        f.ctx.TextColorOverride = c.overrideColour;
        f.RunLine();
        std::vector<std::u16string> expected;
        for (const char* r : c.runs) expected.push_back(U(r));
        EXPECT_EQ(f.TextStrings(), expected);
        const auto texts = f.Texts();
        // Hidden text and text as blocks give no text output, so the offset and colour in their
        // rows are not compared.
        if (!texts.empty()) {
            const int32_t dy = texts[0].Y - kBaseline;
            // Reduces the offset to its sign, which keeps the row independent of how superscript
            // and subscript distances are rounded.
            EXPECT_EQ(dy == 0 ? 0 : dy < 0 ? -1 : 1, c.y) << dy;
            EXPECT_EQ(texts[0].Color, c.colour);
        }
        // Checked for each row: "abc" as blocks gives three rectangles, one per character, and the
        // other looks must not fill anything.
        EXPECT_EQ(static_cast<int32_t>(f.Of(TCanvasRecordKind::rkFillRect).size()), c.blocks);
    }
}

}  // namespace
}  // namespace textruns_test
