// Paragraph line painting: end marks, backgrounds and shading, dark
// backgrounds, selections in colours and by inversion, section markers,
// numbers and bullets, and a line that fails half-way, as recorded traces.
#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>
#include <string>
#include <vector>

#include "richtext/layout/tests/line_paint.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/charattrs.h"
#include "richtext/model/cursor.h"
#include "richtext/model/document.h"
#include "richtext/model/helpers.h"
#include "richtext/model/specialtext.h"
#include "richtext/model/textblock.h"
#include "richtext/model/textobj.h"

using namespace richtext;
using namespace richtext::testing;
using platform::TCanvasRecordKind;

namespace paintlines_test {
using M = TLXOPaintMode;
using V = TLXOViewOption;

namespace {

// Font sizes are stored in hundredths of a point, so this is 12 points. At 600 dots per inch that
// gives a font height of 100 units, and the selection tests below count on characters that are 50
// units wide.
constexpr int32_t k12pt = 1200;
// The baseline lies 160 units below the top of a line that is 200 units high. With the line's top
// at 2000, numbers and text are expected at a Y of 2160.
constexpr int32_t kBaseline = TLinePaintFixture::kLineY + 160;

// Widens each char on its own without decoding anything, so the argument must be plain ASCII. That
// is why the marks in the tables are written as u"" literals instead.
std::u16string U(const char* s) {
    return std::u16string(s, s + std::char_traits<char>::length(s));
}

// Each case paints one line of a laid-out paragraph and looks through the drawn texts for a run
// that is exactly one of the known marks. The table pairs view options with the symbol paint mode,
// because a mark needs both: the second case sets lxoShowCR alone and expects nothing.
TEST(PaintLines, EndMarks) {
    struct Case {
        const char* name;
        const char* text;
        // The index of the first character of each line. In "ab\ncd" the break itself is character
        // 2 and belongs to the first line, so the second line starts at 3.
        std::vector<int32_t> starts;
        uint32_t line;
        TLXOViewOptions view;
        bool symbols;
        std::u16string mark;  // empty: none
        const char* font;
    };
    const Case cases[] = {
        {"empty paragraph with paragraph marks",
         "",
         {0},
         0,
         {V::lxoShowCR},
         true,
         u"\xB6",
         "Arial"},
        {"without formatting marks", "", {0}, 0, {V::lxoShowCR}, false, u"", ""},
        {"soft break with line-feed marks",
         "ab\ncd",
         {0, 3},
         0,
         {V::lxoShowNL, V::lxoShowCR},
         true,
         u"\xC3",
         "Wingdings"},
        {"soft break without them", "ab\ncd", {0, 3}, 0, {V::lxoShowCR}, true, u"", ""},
        {"the last line after a soft break",
         "ab\ncd",
         {0, 3},
         1,
         {V::lxoShowNL, V::lxoShowCR},
         true,
         u"\xB6",
         "Arial"},
        {"paragraph marks outside cells",
         "ab",
         {0},
         0,
         {V::lxoShowCRButNotInCells},
         true,
         u"\xB6",
         "Arial"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TLinePaintFixture f;
        f.Text(U(c.text), Entry({{AttrCode::CharFontSize, k12pt}}));
        f.Layout(c.starts);
        f.engine.SetViewOptions(c.view);
        f.ctx.PaintModes = {M::lxopInPaintDesktop};
        if (c.symbols) f.ctx.PaintModes.Include(M::lxopShowSymbolsOptional);
        f.PaintLine(c.line);
        // Both strings stay empty when no mark is drawn, which is just what the cases without a
        // mark expect.
        std::u16string mark;
        std::string font;
        for (const TTextOut& t : f.Texts()) {
            // The combined page-break string is searched for too, so that drawing it in place of a
            // plain paragraph mark fails the comparison instead of passing as "no mark".
            if (t.Text == u"\xB6" || t.Text == u"\xC3" || t.Text == u"\xB6\xAC") {
                mark = t.Text;
                font = t.Font;
            }
        }
        EXPECT_EQ(mark, c.mark);
        EXPECT_EQ(font, c.font);
    }
}

TEST(PaintLines, EmptyParagraphMarkStandsAtTheTextOffset) {
    TLinePaintFixture f;
    f.Text(u"", Entry({{AttrCode::CharFontSize, k12pt}}));
    f.Layout();
    f.engine.SetViewOptions({V::lxoShowCR});
    f.ctx.PaintModes = {M::lxopInPaintDesktop, M::lxopShowSymbolsOptional};
    TLXOPageLine record = f.Record();
    // An empty paragraph has no character whose position could place the mark, so the offset in
    // the line record has to: 1000 + 300 = 1300.
    record.TextOffset = 300;
    f.PaintRecord(record);
    const auto texts = f.Texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].Text, u"\xB6");
    EXPECT_EQ(texts[0].X, TLinePaintFixture::kLineX + 300);
}

TEST(PaintLines, PageBreakMarkWhenTheNextParagraphStartsAPage) {
    TLinePaintFixture f;
    f.Text(u"ab", Entry({{AttrCode::CharFontSize, k12pt}}));
    // The split comes after "ab", so the painted paragraph keeps its text and the new one follows
    // it. The break flag goes on the follower, yet the mark is expected at the end of the line
    // before it.
    TParagraph* next = f.par->SplitAt(2, false);
    next->State().Include(kParPageBreak);
    f.Layout();
    f.engine.SetViewOptions({V::lxoShowFF, V::lxoShowCR});
    f.ctx.PaintModes = {M::lxopShowSymbolsOptional};
    f.PaintLine();
    EXPECT_EQ(f.TextStrings().back(), u"\xB6\xAC");
}

// The colour of the text "ab" over a background colour.
platform::TColor TextColourOver(platform::TColor background) {
    TLinePaintFixture f;
    f.Text(u"ab", Entry({{AttrCode::CharFontSize, k12pt}}));
    // The attribute holds a palette index, not a colour, so the colour first has to be turned into
    // its number by GetColorNr.
    f.par->SetAttr(AttrCode::BGColor, f.props->GetColorNr(background));
    f.Layout();
    f.PaintLine();
    const auto texts = f.Texts();
    EXPECT_EQ(texts.size(), 1u);
    // The default text colour is back after the line.
    EXPECT_EQ(f.engine.DefaultTextColor, 0);
    // ASSERT macros return void and cannot be used in a function with a result, so a missing text
    // is guarded here. The -1 equals none of the expected colours, and the calling case fails as
    // well.
    return texts.empty() ? -1 : texts[0].Color;
}

// The cases sit in pairs on either side of the switch to white: one step of red from (16,15,15) to
// (17,15,15), or one step of blue from (0,0,15) to (0,0,16), brings black text back. The plain sum
// of the channels does not decide, since (16,15,15) adds up to 46 and turns white while (0,0,16)
// adds up to 16 and does not.
TEST(PaintLines, DarkBackgroundsTurnTextWhiteAtTheThresholds) {
    struct Case {
        int r, g, b;
        platform::TColor text;
    };
    const Case cases[] = {
        {16, 16, 16, 0},      {16, 15, 15, 0xFFFFFF}, {17, 15, 15, 0},
        {0, 0, 15, 0xFFFFFF}, {0, 0, 16, 0},          {1, 1, 1, 0xFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.r << "," << c.g << "," << c.b);
        // Red is the low byte and blue the high one, so (16,15,15) becomes 16 + 3840 + 983040,
        // which is 0x0F0F10.
        EXPECT_EQ(TextColourOver(c.r + c.g * 256 + c.b * 65536), c.text);
    }
}

TEST(PaintLines, ShadingIsTintedToItsValue) {
    struct Case {
        const char* name;
        platform::TColor bg;  // 0x1FFFFFFF: none
        int32_t value;
        int32_t type;
        bool filled;
        platform::TColor fill;
        int32_t bottom;  // the fill's bottom
    };
    // A fill in a background colour also covers the 40 units of space below the line and ends at
    // 2240. Shading without a colour stops at the line's own bottom, 2200.
    const int32_t withBelow = TLinePaintFixture::kLineY + 200 + 40;
    const int32_t withoutBelow = TLinePaintFixture::kLineY + 200;
    const Case cases[] = {
        {"plain colour", 0x0000FF, 0, 0, true, 0x0000FF, withBelow},
        {"colour at 25 percent", 0x0000FF, 25, 0, true, TintColor(0x0000FF, 25), withBelow},
        {"white is not tinted", 0xFFFFFF, 25, 0, true, 0xFFFFFF, withBelow},
        {"shading without colour tints black", platform::clNone, 25, 0, true, TintColor(0, 25),
         withoutBelow},
        {"shading type 2 fills nothing", 0x0000FF, 25, 2, false, 0, 0},
        {"nothing set", platform::clNone, 0, 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TLinePaintFixture f;
        f.Text(u"ab", Entry({{AttrCode::CharFontSize, k12pt}}));
        // Attributes are set only where the case has a value, so "none" is tried as an attribute
        // that is absent, not as one that is present and zero.
        if (c.bg != platform::clNone) f.par->SetAttr(AttrCode::BGColor, f.props->GetColorNr(c.bg));
        if (c.value) f.par->SetAttr(AttrCode::ShadingValue, c.value);
        if (c.type) f.par->SetAttr(AttrCode::ShadingType, c.type);
        f.Layout();
        TLXOPageLine record = f.Record();
        record.Below = 40;
        f.PaintRecord(record);
        const auto fills = f.Of(TCanvasRecordKind::rkFillRect);
        // The size is asserted before fills[0] is read. A failed ASSERT leaves the whole test, so
        // the cases after it do not run.
        ASSERT_EQ(fills.size(), c.filled ? 1u : 0u);
        if (!c.filled) continue;
        EXPECT_EQ(fills[0]->Brush.Color, c.fill);
        // The fill spans the full line width of 30000 units, although the two characters take up
        // only 100 of them.
        EXPECT_EQ(fills[0]->Rect,
                  (platform::TRect{TLinePaintFixture::kLineX, TLinePaintFixture::kLineY,
                                   TLinePaintFixture::kLineX + 30000, c.bottom}));
    }
}

// Both values are out of range: the palette has no entry 30000, and 250 is more than a full
// percentage. The test asks only that the line's text is still painted once; it does not pin down
// the resulting fill.
TEST(PaintLines, ShadingWithPaletteIndexBeyondThePalette) {
    TLinePaintFixture f;
    f.Text(u"ab", Entry({{AttrCode::CharFontSize, k12pt}}));
    f.par->SetAttr(AttrCode::BGColor, 30000);
    f.par->SetAttr(AttrCode::ShadingValue, 250);
    f.Layout();
    f.PaintLine();
    EXPECT_EQ(f.Texts().size(), 1u);
}

TEST(PaintLines, WholeParagraphSelections) {
    struct Case {
        const char* name;
        bool cellSelected;  // state bit 7 too
        bool inversion;
        bool dontExtend;
        // One fill means a single rectangle up to the right margin. Without the extension each of
        // the two characters gets its own, hence 2.
        int32_t fills;
        platform::TColor colour;
        int32_t inverts;
    };
    const Case cases[] = {
        {"in the selection colour", false, false, false, 1, 0xF2BFB7, 0},
        {"tinted when stale-marked", true, false, false, 1, TintColor(0xF2BFB7, 60), 0},
        {"by inversion", false, true, false, 0, 0, 1},
        {"not extended to the margin", false, false, true, 2, 0xF2BFB7, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TLinePaintFixture f;
        f.Text(u"ab", Entry({{AttrCode::CharFontSize, k12pt}}));
        f.Layout();
        // A selection over the whole paragraph, held by the cursor.
        f.engine.SetCursorBlock(f.body);
        TLXORTFDataCursor* cursor = f.engine.GetCursor();
        cursor->AnchorPar = f.par;
        cursor->AnchorPos = 0;
        cursor->EndPar = f.par;
        cursor->EndPos = 2;
        // The selection is described twice, by the cursor's range and by this state bit on the
        // paragraph. The test sets both by hand because it moves the cursor's fields directly.
        f.par->State().Include(kParSelected);
        if (c.cellSelected) f.par->State().Include(kParCellSelected);
        if (c.dontExtend)
            f.engine.SetViewOptionsEx({TLXOViewOptionEx::lxoDontExtendSelectionToRightMargin});
        f.ctx.InversionMode = c.inversion;
        f.ctx.PaintModes = {M::lxopInPaintDesktop, M::lxopShowSelection};
        f.PaintLine();
        const auto fills = f.Of(TCanvasRecordKind::rkFillRect);
        ASSERT_EQ(static_cast<int32_t>(fills.size()), c.fills);
        // Selecting by inversion draws no fill at all, so there may be no first element to look
        // at.
        if (!fills.empty()) {
            EXPECT_EQ(fills[0]->Brush.Color, c.colour);
        }
        if (c.dontExtend) {
            // Only the characters' cells; the last reaches no further.
            EXPECT_EQ(fills.back()->Rect.Right, TLinePaintFixture::kLineX + 100);
        } else if (c.fills == 1) {
            // The fill runs on to 31000, far beyond the end of the text at 1100.
            EXPECT_EQ(fills[0]->Rect.Right, TLinePaintFixture::kLineX + 30000);
        }
        EXPECT_EQ(static_cast<int32_t>(f.Of(TCanvasRecordKind::rkInvertRect).size()), c.inverts);
    }
}

TEST(PaintLines, PartialSelectionByInversionInvertsEachSelectedCharacter) {
    TLinePaintFixture f;
    f.Text(u"abcd", Entry({{AttrCode::CharFontSize, k12pt}}));
    f.Layout();
    TLXORTFDataCursor* cursor = f.engine.GetCursor();
    cursor->AnchorPar = f.par;
    cursor->AnchorPos = 1;
    cursor->EndPar = f.par;
    // The end position is exclusive: 1 to 3 selects "b" and "c" but not "d".
    cursor->EndPos = 3;
    f.ctx.InversionMode = true;
    f.ctx.PaintModes = {M::lxopShowSelection};
    f.PaintLine();
    const auto inverts = f.Of(TCanvasRecordKind::rkInvertRect);
    // Each selected character is inverted by a rectangle of its own. "b" starts one character in,
    // at 1000 + 50, and "c" begins exactly where "b" ends; if the two overlapped, the shared strip
    // would be inverted twice and look unselected.
    ASSERT_EQ(inverts.size(), 2u);
    EXPECT_EQ(inverts[0]->Rect, (platform::TRect{1050, 2000, 1100, 2200}));
    EXPECT_EQ(inverts[1]->Rect, (platform::TRect{1100, 2000, 1150, 2200}));
    EXPECT_TRUE(f.Of(TCanvasRecordKind::rkFillRect).empty());
}

TEST(PaintLines, SectionMarkerIsRedOnlyInTheCaretsSection) {
    // The paragraph belongs to section 3, so the first pass has the caret in its section and the
    // second has it in another one.
    for (int32_t current : {3, 4}) {
        SCOPED_TRACE(current);
        TLinePaintFixture f;
        f.Text(u"ab", Entry({{AttrCode::CharFontSize, k12pt}}));
        f.par->State().Include(kParSectionStart);
        f.par->SectionID = 3;
        f.engine.CurrentSectionID = current;
        f.Layout();
        f.ctx.PaintModes = {M::lxopShowSelection};
        f.PaintLine();
        const auto lines = f.Of(TCanvasRecordKind::rkPolyline);
        ASSERT_EQ(lines.size(), 5u);
        // Red is the low byte of a colour, so 0x0000FF is pure red; the marker is black otherwise.
        const platform::TColor expected = current == 3 ? 0x0000FF : 0;
        for (const auto* l : lines) EXPECT_EQ(l->Pen.Color, expected);
        // A tenth of an inch in: the stem from the line's top.
        EXPECT_EQ(lines[0]->Points[0][0], (platform::TPoint{60, TLinePaintFixture::kLineY}));
        EXPECT_EQ(lines.back()->Pen.Style, platform::TPenStyle::psDot);
    }
}

// The number is placed to the left of the text, and the text must stay at 1600 in every case. A
// hanging indent of 720 twips is half an inch, or 300 units, and puts the number at 1300. Without
// an indent the number's own width decides, which gives 1600 - 80 - 30 = 1490.
TEST(PaintLines, NumbersInTheirNumberStylesFontAndIndent) {
    struct Case {
        const char* name;
        int32_t ownFirst;
        int32_t size;  // NumberFONTSIZE, 0 none
        int32_t x;     // where the number is drawn
    };
    // The text starts at 1000 + 600; 720 twips are 300 units.
    const Case cases[] = {
        {"hanging indent", -720, 0, 1600 - 300},
        {"number text width", 0, 0, 1600 - (50 + 30) - 30},
        {"own size", -720, 2400, 1600 - 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TLinePaintFixture f;
        f.doc->FormatOptionsEx.Include(TLXOFormatOptionEx::lxofNumberingControlledByStyles);
        f.Text(u"ab", Entry({{AttrCode::CharFontSize, k12pt}}));
        f.par->SetAttr(AttrCode::NumberMode, 1);
        // The attribute stores an index into a string table, so the text goes through
        // StringToIndex. Together with ListNumber 3 it makes the "3." that is expected below.
        f.par->SetAttr(AttrCode::NumberTEXTA, f.par->StringToIndex(u"."));
        if (c.ownFirst) f.par->SetAttr(AttrCode::IndentFirst, c.ownFirst);
        if (c.size) f.par->SetAttr(AttrCode::NumberFONTSIZE, c.size);
        f.par->ListNumber = 3;
        f.Layout();
        TLXOPageLine record = f.Record();
        record.TextOffset = 600;
        f.PaintRecord(record);
        const auto texts = f.Texts();
        // At least two, because texts[0] and texts[1] are read next; the number has to be drawn
        // before the paragraph's text.
        ASSERT_GE(texts.size(), 2u);
        EXPECT_EQ(texts[0].Text, u"3.");
        EXPECT_EQ(texts[0].X, c.x);
        EXPECT_EQ(texts[0].Y, kBaseline);
        EXPECT_EQ(texts[1].Text, u"ab");
        EXPECT_EQ(texts[1].X, 1600);
    }
}

TEST(PaintLines, AFailingLineSkipsItsRestAndRestoresBrushAndTextColour) {
    TLinePaintFixture f;
    // "a", a hyperlink around "bc", "d", over a dark background.
    f.Text(u"abcd", Entry({{AttrCode::CharFontSize, k12pt}}));
    // Read before the characters get their bold look, so that both hyperlink marks carry the plain
    // one.
    const uint32_t word = f.par->WordAt(0);
    // "bc" in a look of its own, so that its font is selected.
    const uint32_t bold =
        f.Word(Entry({{AttrCode::CharFontSize, k12pt}}, {int32_t(TOneWrtStyle::afsBold)}));
    f.par->SetWordAt(1, bold);
    f.par->SetWordAt(2, bold);
    f.par->InsertNewObject(1, TLXOTextObjType::lxoobjHyperlink, word, false, true);
    // The opening mark at 1 has already pushed "bc" on to 2 and 3, so the closing mark goes in at
    // 4, between "c" and "d". Inserting them in the other order would need different positions.
    f.par->InsertNewObject(4, TLXOTextObjType::lxoobjHyperlink, word, true, true);
    f.par->SetAttr(AttrCode::BGColor, f.props->GetColorNr(0x010101));
    TCharacterAttr* link = f.doc->SpecialTextAttr(kHyperlinkTextAttr);
    // Makes link text ask the colour event for its look. The handler below throws there, which is
    // after "a" has been drawn and before "bc" is.
    link->UseOnGetAttrColorEvent = true;
    f.engine.OnGetAttributeColor = [](TLXORTFEnginePaint*, TCharacterAttr*&, TParagraph*, int32_t) {
        throw std::runtime_error("look");
    };
    f.Layout();
    // Values that the line itself has no reason to set, so that finding them afterwards shows they
    // were put back.
    f.canvas.Brush().Color = 0x123456;
    f.canvas.Brush().Style = platform::TBrushStyle::bsClear;
    // The exception must not get out of the painting call, or the test framework would report the
    // test as failed right here.
    f.PaintLine();
    // "a" was drawn in white over the dark background; nothing after it.
    const auto texts = f.Texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].Text, u"a");
    // The background 0x010101 is dark enough to switch the text to white. The engine's default
    // text colour is changed for that, so it has to return to 0 even though the line was cut
    // short.
    EXPECT_EQ(texts[0].Color, 0xFFFFFF);
    EXPECT_EQ(f.canvas.Brush().Color, 0x123456);
    EXPECT_EQ(f.canvas.Brush().Style, platform::TBrushStyle::bsClear);
    EXPECT_EQ(f.engine.DefaultTextColor, 0);
    // The next line paints again.
    f.engine.OnGetAttributeColor = nullptr;
    // Without clearing, the "a" from the failed painting would satisfy the last check on its own.
    f.canvas.ClearRecords();
    f.PaintLine();
    EXPECT_FALSE(f.Texts().empty());
}

// The line covers 2000 to 2200, and a band that merely touches one of its edges still counts. The
// band 0+2000 ends on the top edge and paints, 0+1999 stops one unit short; 2200 starts on the
// bottom edge and paints, 2201 does not. With -1 for both values the line is painted as if there
// were no band.
TEST(PaintLines, LinesOutsideTheBandAreNotPainted) {
    struct Case {
        int32_t top, height;
        bool painted;
    };
    const Case cases[] = {
        {-1, -1, true}, {0, 1999, false}, {0, 2000, true}, {2200, 100, true}, {2201, 100, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.top << "+" << c.height);
        TLinePaintFixture f;
        f.Text(u"ab", Entry({{AttrCode::CharFontSize, k12pt}}));
        f.Layout();
        f.ctx.Params.BandTop = c.top;
        f.ctx.Params.BandHeight = c.height;
        f.PaintLine();
        EXPECT_EQ(!f.Texts().empty(), c.painted);
    }
}

}  // namespace

namespace {

TEST(PaintLines, NumberFontColourAndSizeOfTheNumberStyle) {
    struct Case {
        const char* name;
        const char* font;
        // These are the Windows character set numbers: 2 is the symbol set and 1 the default one.
        int32_t charset;
        // 24 points at 600 dots per inch are 200 units; the minus sign follows the Windows
        // convention for a character height without internal leading.
        int32_t height;
    };
    const Case cases[] = {
        {"a symbol font", "Wingdings", 2, -200},
        {"a text font", "Courier New", 1, -200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TLinePaintFixture f;
        f.doc->FormatOptionsEx.Include(TLXOFormatOptionEx::lxofNumberingControlledByStyles);
        f.Text(u"ab", Entry({{AttrCode::CharFontSize, k12pt}}));
        f.par->SetAttr(AttrCode::NumberMode, 1);
        f.par->SetAttr(AttrCode::NumberFONT, f.props->GetFontNr(c.font));
        f.par->SetAttr(AttrCode::NumberFONTSIZE, 2400);
        f.par->SetAttr(AttrCode::NumberFONTColor, f.props->GetColorNr(0x0000FF));
        f.par->SetAttr(AttrCode::IndentFirst, -720);
        f.par->ListNumber = 2;
        f.Layout();
        f.PaintLine();
        // The checks run only for a run that reads "2". Without this flag a number that is never
        // drawn would pass unnoticed.
        bool found = false;
        for (const auto* r : f.Of(TCanvasRecordKind::rkText)) {
            if (r->Text.Text != u"2") continue;
            found = true;
            EXPECT_EQ(r->Text.Font.Name, c.font);
            EXPECT_EQ(static_cast<int32_t>(r->Text.Font.Charset), c.charset);
            EXPECT_EQ(r->Text.Font.Height, c.height);
            EXPECT_EQ(r->Text.Color, 0x0000FF);
            // No text offset is set here, so the half-inch hanging indent is taken from the line's
            // left edge: 1000 - 300 = 700.
            EXPECT_EQ(r->Text.Origin.X, TLinePaintFixture::kLineX - 300);
        }
        EXPECT_TRUE(found);
        // The text itself keeps its own font.
        EXPECT_EQ(f.Texts().back().Text, u"ab");
        EXPECT_EQ(f.Texts().back().Font, "Arial");
    }
}

TEST(PaintLines, BordersOfParagraphsOutsideTables) {
    for (bool noLines : {false, true}) {
        SCOPED_TRACE(noLines);
        TLinePaintFixture f;
        f.Text(u"ab", Entry({{AttrCode::CharFontSize, k12pt}}));
        // One bit for each of the four sides. The loop then gives each side its type and its width
        // of 15 twips, about 6 units.
        f.par->SetAttr(AttrCode::BorderFlags, 0xF);
        for (int32_t i = 0; i < 4; ++i) {
            f.par->SetAttr(BorderCodes(i)->TypeCode, 0);
            f.par->SetAttr(BorderCodes(i)->WidthCode, 15);
        }
        f.Layout();
        if (noLines) f.ctx.PaintModes.Include(M::lxopNoParLines);
        f.PaintLine();
        // A border may be recorded as a polyline, a thin fill or a rectangle, so the three are
        // added up and the test does not depend on which is used. The paragraph has no background,
        // so no fill comes from shading.
        const size_t lines = f.Of(TCanvasRecordKind::rkPolyline).size() +
                             f.Of(TCanvasRecordKind::rkFillRect).size() +
                             f.Of(TCanvasRecordKind::rkRectangle).size();
        if (noLines) {
            EXPECT_EQ(lines, 0u);
        } else {
            EXPECT_GE(lines, 2u);
        }
    }
}

}  // namespace
}  // namespace paintlines_test
