// Character paint attributes: the paint record and the prepared canvas for
// decorations, colours, the looks of special text in normal, mouse-over and
// printing modes, hidden text, small capitals and spell marks.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "platform/graphics/fixed/fixed.h"
#include "richtext/layout/tests/paint_engine.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/specialtext.h"
#include "richtext/model/textobj.h"

using namespace richtext;
using namespace richtext::testing;

namespace charpaint_test {
using S = TOneWrtStyle;
using TS = TThreeState;

namespace {

// Sizes are in hundredths of a point, so 1200 is 12 pt. On the 600 by 600 canvases below that
// gives 12 * 600 / 72 = 100, which is why full-size text is expected at font height -100.
constexpr int32_t k12pt = 1200;
// Red sits in the lowest byte and blue in the highest, the reverse of the usual RRGGBB notation.
constexpr platform::TColor kRed = 0x0000FF, kBlue = 0xFF0000, kGreen = 0x00FF00;

// "a", a hyperlink around "bc", "d": positions 0 a, 1 opening end, 2 b,
// 3 c, 4 closing end, 5 d.
struct TLinkFixture : TPaintFixture {
    TLinkFixture() {
        Text(u"abcd", Entry({{AttrCode::CharFontSize, k12pt}}));
        const uint32_t word = par->WordAt(0);
        // The opening end goes in first and moves b, c and d up by one, so the closing end's index
        // 4 already counts it and lands just before d. Swapping the two insertions would need
        // different indexes.
        par->InsertNewObject(1, TLXOTextObjType::lxoobjHyperlink, word, false, true);
        par->InsertNewObject(4, TLXOTextObjType::lxoobjHyperlink, word, true, true);
        // This is the document's own attribute object, not a copy, so a change made through the
        // pointer is what the engine sees at the next selection.
        link = doc->SpecialTextAttr(kHyperlinkTextAttr);
        // Each case starts from a plain look.
        const TCharacterAttr plain(kHyperlinkTextAttr);
        link->Assign(&plain);
        // Both mouse-over settings are set by hand after the assignment, so that a case sees a
        // mouse-over effect only if its own look asks for one.
        link->HotUnderline = TS::tsIgnore;
        link->UseHotTextColor = false;
    }
    // The paint record is new on each call, but the canvas belongs to the fixture and keeps the
    // font of the latest selection. Canvas checks must therefore come before the next call.
    TLXOPaintExtraParams Select(int32_t position, bool printing = false, bool mouseOver = false) {
        TLXOPaintExtraParams p;
        engine.SelectCharFont(par, position, par->Text()[position], true, false, nullptr, p,
                              printing, mouseOver, canvas);
        return p;
    }
    TCharacterAttr* link = nullptr;
    platform::TFixedCanvas canvas{600, 600};
};

TEST(CharPaint, LooksOfSpecialText) {
    struct Case {
        const char* name;
        std::function<void(TCharacterAttr&)> look;
        bool printing;
        bool mouseOver;
        // Expected underline code: 0 for none, 1 for single, 6 for double.
        int32_t underline;
        platform::TColor textColor;
        uint8_t superscript, subscript;
    };
    const Case cases[] = {
        {"underlined link", [](TCharacterAttr& a) { a.SetUnderline(TS::tsTRUE); }, false, false, 1,
         0, 0, 0},
        {"double underline",
         [](TCharacterAttr& a) {
             a.SetUnderline(TS::tsTRUE);
             a.SetDoubleUnderline(true);
         },
         false, false, 6, 0, 0, 0},
        {"mouse-over with HotUnderline false draws no underline",
         [](TCharacterAttr& a) {
             a.SetUnderline(TS::tsTRUE);
             a.HotUnderline = TS::tsFALSE;
         },
         false, true, 0, 0, 0, 0},
        {"HotUnderline is ignored outside mouse-over",
         [](TCharacterAttr& a) { a.HotUnderline = TS::tsTRUE; }, false, false, 0, 0, 0, 0},
        {"mouse-over hot text colour",
         [](TCharacterAttr& a) {
             // The normal and the hot colour differ, so the result shows which one won: blue under
             // the mouse here, red in the next case with the same look and no mouse-over.
             a.SetUseTextColor(true);
             a.SetTextColor(kRed);
             a.SetHotTextColor(kBlue);
             a.UseHotTextColor = true;
         },
         false, true, 0, kBlue, 0, 0},
        {"text colour outside mouse-over",
         [](TCharacterAttr& a) {
             a.SetUseTextColor(true);
             a.SetTextColor(kRed);
             a.SetHotTextColor(kBlue);
             a.UseHotTextColor = true;
         },
         false, false, 0, kRed, 0, 0},
        {"a look not used for printouts is ignored while printing",
         [](TCharacterAttr& a) {
             a.SetUseTextColor(true);
             a.SetTextColor(kRed);
             a.SetUnderline(TS::tsTRUE);
             // Clearing this one flag drops the whole look in print: both the red colour and the
             // underline are expected to be gone.
             a.AlsoUseForPrintout = false;
         },
         true, false, 0, 0, 0, 0},
        {"a look used for printouts applies while printing",
         [](TCharacterAttr& a) {
             // AlsoUseForPrintout is not set here, so the red result relies on the plain look
             // assigned in the fixture having it on.
             a.SetUseTextColor(true);
             a.SetTextColor(kRed);
         },
         true, false, 0, kRed, 0, 0},
        {"superscript and subscript both set paint superscript",
         [](TCharacterAttr& a) {
             a.SetSuperScript(TS::tsTRUE);
             a.SetSubScript(TS::tsTRUE);
         },
         false, false, 0, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture per case keeps one look from leaking into the next.
        TLinkFixture f;
        c.look(*f.link);
        // Position 2 is the b, the first character inside the link.
        const TLXOPaintExtraParams p = f.Select(2, c.printing, c.mouseOver);
        EXPECT_EQ(p.Underline, c.underline);
        EXPECT_EQ(p.TextColor, c.textColor);
        EXPECT_EQ(p.Superscript, c.superscript);
        EXPECT_EQ(p.Subscript, c.subscript);
        EXPECT_EQ(f.canvas.Font().Color(), c.textColor);
        // While printing with a look that is not meant for printouts, only the visible results are
        // checked; HotStyle is left open.
        if (!c.printing || f.link->AlsoUseForPrintout) {
            // Compares pointers: without a colour event the record refers to the document's own
            // look, not to a copy.
            EXPECT_EQ(p.HotStyle, f.link);
        }
        // Outside the pair the look does not apply.
        EXPECT_EQ(f.Select(0, c.printing, c.mouseOver).HotStyle, nullptr);
        EXPECT_EQ(f.Select(5, c.printing, c.mouseOver).HotStyle, nullptr);
    }
}

TEST(CharPaint, RaisedTextIsRealisedAtTwoThirds) {
    TLinkFixture f;
    f.link->SetSuperScript(TS::tsTRUE);
    const TLXOPaintExtraParams p = f.Select(2);
    // Two thirds of 100 is 66.67, rounded to 67, with the negative sign of the full height kept.
    EXPECT_EQ(p.FontHeight, -67);
    EXPECT_EQ(f.Select(0).FontHeight, -100);
}

TEST(CharPaint, HiddenText) {
    struct Case {
        const char* name;
        uint16_t hiddenStyles;
        bool showInvisible;
        uint8_t hidden;
    };
    const Case cases[] = {
        {"hidden while bit 0 of the hidden-style mask is set", 1, false, 1},
        {"shown without it", 0, false, 0},
        {"shown while the document shows invisible text", 1, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPaintFixture f;
        f.doc->HiddenStyles = c.hiddenStyles;
        if (c.showInvisible) f.doc->FormatOptions.Include(TLXOFormatOption::lxoShowInvisibleText);
        f.Text(u"ab", Entry({{AttrCode::CharFontSize, k12pt}}, {static_cast<int>(S::afsHidden)}));
        platform::TFixedCanvas canvas(600, 600);
        // A height that no selection here would produce, so a font that was left alone can be told
        // from one that was set to -100.
        canvas.Font().SetHeight(-1);
        TLXOPaintExtraParams p;
        // The character has the afsHidden style in all three cases; only the mask and the
        // document's format option decide whether it is really hidden.
        f.engine.SelectCharFont(f.par, 0, u'a', false, false, nullptr, p, false, false, canvas);
        EXPECT_EQ(p.Hidden, c.hidden);
        // Hidden text leaves the canvas font as it was.
        EXPECT_EQ(canvas.Font().Height(), c.hidden ? -1 : -100);
    }
}

TEST(CharPaint, EntryDecorationsColoursAndMarks) {
    TPaintFixture f;
    // Text entries hold indexes into the document's colour table, while the paint record is
    // expected to give back the colours themselves.
    const int32_t red = f.props->GetColorNr(kRed);
    const int32_t green = f.props->GetColorNr(kGreen);
    // The record is expected to report Arial for this name, so the font name stored with the text
    // is not always the one used for painting.
    const int32_t font = f.props->GetFontNr("MS Sans Serif");
    const uint32_t word =
        f.Word(Entry({{AttrCode::CharFont, font},
                      {AttrCode::CharFontSize, k12pt},
                      {AttrCode::CharColor, red},
                      {AttrCode::CharBGColor, green},
                      {AttrCode::CharEffect, 1 << 9}},
                     {static_cast<int>(S::afsUnderline), static_cast<int>(S::afsDoubleStrikeOut),
                      static_cast<int>(S::afsSmallCaps)}));
    f.par->SetText(u"aA", word);
    // The mark is a flag in the character's own attribute word, next to the shared entry. Both
    // letters keep the same formatting and only the second one carries the mark.
    f.par->SetWordAt(1, word | kAttrWordSecondMark);
    platform::TFixedCanvas canvas(600, 600);
    // Text and word are read from the paragraph at call time, so the lambda stays valid after the
    // paragraph is changed further down.
    auto select = [&](int32_t position) {
        TLXOPaintExtraParams p;
        f.engine.SelectCharFont(f.par, position, f.par->Text()[position], false, false, nullptr, p,
                                false, false, canvas);
        return p;
    };
    TLXOPaintExtraParams p = select(0);
    EXPECT_EQ(p.Underline, 1);
    EXPECT_EQ(p.StrikeOut, 2);
    EXPECT_EQ(p.TextColor, kRed);
    EXPECT_EQ(p.UnderlineColor, kRed);  // the text colour without one of its own
    EXPECT_EQ(p.BackColorSet, 1);
    EXPECT_EQ(p.BackColor, kGreen);
    EXPECT_EQ(canvas.Brush().Style, platform::TBrushStyle::bsSolid);
    EXPECT_EQ(canvas.Brush().Color, kGreen);
    // Bit 9 of the stored effect value arrives in the record as effect 1.
    EXPECT_EQ(p.Effect, 1);
    EXPECT_EQ(p.CaseMode, 2);
    EXPECT_EQ(p.SmallCapsReduced, 1);  // a lower-case letter at 85 %
    // 85 % of the full height of 100.
    EXPECT_EQ(p.FontHeight, -85);
    EXPECT_EQ(p.Size, k12pt);
    EXPECT_EQ(p.FontName, "Arial");
    EXPECT_EQ(p.SpellMark, 0);
    p = select(1);
    EXPECT_EQ(p.SmallCapsReduced, 0);  // a capital keeps the full size
    EXPECT_EQ(p.FontHeight, -100);
    EXPECT_EQ(p.SpellMark, 2);
    f.par->SetWordAt(1, word | kAttrWordMisspelled | kAttrWordSecondMark);
    // With both flags set the misspelled mark wins: 1, not the 2 that the second mark gave alone.
    EXPECT_EQ(select(1).SpellMark, 1);
    // No background: none, and a clear brush.
    f.par->SetText(u"a",
                   f.Word(Entry({{AttrCode::CharFontSize, k12pt}, {AttrCode::UnderlineMode, 3}})));
    p = select(0);
    EXPECT_EQ(p.BackColorSet, 0);
    EXPECT_EQ(p.BackColor, 0x1FFFFFFFu);
    // UnderlineMode reaches the record as it is, although this entry has no afsUnderline style.
    EXPECT_EQ(p.Underline, 3);
    // The same canvas held a solid green brush from the calls above, so this proves that the brush
    // is reset and not merely left alone.
    EXPECT_EQ(canvas.Brush().Style, platform::TBrushStyle::bsClear);
    EXPECT_EQ(p.TextColor, f.engine.DefaultTextColor);
}

TEST(CharPaint, ContentsTextKeepsItsColoursUnlessDisabled) {
    TPaintFixture f;
    const int32_t red = f.props->GetColorNr(kRed);
    f.Text(u"a", Entry({{AttrCode::CharFontSize, k12pt}, {AttrCode::CharColor, red}}));
    // This flag marks the character as contents text. On its own it changes no colour; the view
    // option set below is needed as well.
    f.par->SetWordAt(0, f.par->WordAt(0) | kAttrWordCopyCleared);
    platform::TFixedCanvas canvas(600, 600);
    TLXOPaintExtraParams p;
    f.engine.SelectCharFont(f.par, 0, u'a', false, false, nullptr, p, false, false, canvas);
    EXPECT_EQ(p.TextColor, kRed);
    f.engine.SetViewOptionsEx(
        TLXOViewOptionsEx{TLXOViewOptionEx::lxoDisableColorInTableOfContents});
    f.engine.SelectCharFont(f.par, 0, u'a', false, false, nullptr, p, false, false, canvas);
    // The record is reused and held red from the first call, so 0 shows that the colour was
    // written again.
    EXPECT_EQ(p.TextColor, 0u);
}

TEST(CharPaint, AttributeColourEventAnswersForTheLook) {
    TLinkFixture f;
    f.link->SetUseTextColor(true);
    f.link->SetTextColor(kRed);
    f.link->UseOnGetAttrColorEvent = true;
    int32_t calls = 0;
    // The handler gets the style pointer by reference and recolours what it points to. The checks
    // below show that this is a different object from the document's look, so green shows in the
    // record while the link stays red.
    f.engine.OnGetAttributeColor = [&](TLXORTFEnginePaint*, TCharacterAttr*& style, TParagraph*,
                                       int32_t position) {
        ++calls;
        EXPECT_EQ(position, 2);
        style->SetTextColor(kGreen);
    };
    const TLXOPaintExtraParams p = f.Select(2);
    // One selection asks the handler exactly once.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(p.TextColor, kGreen);
    EXPECT_NE(p.HotStyle, f.link);
    EXPECT_EQ(f.link->TextColor(), kRed);  // the document's look is not touched
    // A handler that raises leaves the measuring lock free.
    f.engine.OnGetAttributeColor = [](TLXORTFEnginePaint*, TCharacterAttr*&, TParagraph*, int32_t) {
        throw std::runtime_error("colour");
    };
    EXPECT_THROW(f.Select(2), std::runtime_error);
    // Depth counts the nested holds on the measuring lock, so it must be back at 0 even though the
    // exception left the selection halfway.
    EXPECT_EQ(f.engine.Depth, 0);
}

TEST(CharPaint, MergeFieldsWithNamesShown) {
    TPaintFixture f;
    f.Text(u"xy", Entry({{AttrCode::CharFontSize, k12pt}}));
    const uint32_t word = f.par->WordAt(0);
    TLXOTextObj* open =
        f.par->InsertNewObject(1, TLXOTextObjType::lxoobjMergeField, word, false, true);
    open->Name = "Name";
    // After the first insertion the text is x, opening end, y, so index 3 is the end of the text
    // and the closing end is appended behind the y.
    f.par->InsertNewObject(3, TLXOTextObjType::lxoobjMergeField, word, true, true);
    TCharacterAttr* insertPoint = f.doc->SpecialTextAttr(kInsertPointAttr);
    // Hides insert points through their special-text look, not through a style of the text entry
    // as in the hidden text test.
    insertPoint->SetHidden(true);
    platform::TFixedCanvas canvas(600, 600);
    TLXOPaintExtraParams p;
    // Position 1 is the opening marker itself, so this tests the marker and not the field's
    // content.
    f.engine.SelectCharFont(f.par, 1, f.par->Text()[1], true, false, nullptr, p, false, false,
                            canvas);
    EXPECT_EQ(p.HotStyle, insertPoint);
    EXPECT_EQ(p.Hidden, 1);
    // With the names shown the markers of insert points are never hidden.
    f.engine.ShowMergeFieldNames = true;
    f.engine.SelectCharFont(f.par, 1, f.par->Text()[1], true, false, nullptr, p, false, false,
                            canvas);
    // The record still held 1 from the first selection, so the 0 was written by this one, although
    // the look itself still says hidden.
    EXPECT_EQ(p.Hidden, 0);
}

}  // namespace
}  // namespace charpaint_test
