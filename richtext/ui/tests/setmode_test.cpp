// The current-attribute facade on a rich-text control holding a loaded
// native page: reads falling back to the caret paragraph, its style and the
// document defaults, the style bits decided source by source, colours,
// spacing, numbering, Assign as one undo step, the cached cursor, and
// borders on paragraphs and cells.
#include "richtext/ui/setmode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/system/errors.h"
#include "richtext/model/attrinterfaces.h"
#include "richtext/model/docprops.h"
#include "richtext/model/numbering.h"
#include "richtext/model/stylesheet.h"
#include "richtext/ui/tests/command_fixture.h"

namespace setmode_test {
namespace {

using namespace richtext;
using richtext::testing::TRichTextForm;

// Handed to ParAttr as the fallback value, so an absent attribute reads back as -999 and cannot be
// mistaken for a stored 0. The border tests pass 0 instead, because there "absent" and "no flags"
// mean the same.
constexpr int32_t kUnset = -999;

TEST(SetModeReads, FontNameAndSizeFallBackToParagraphStyleAndDefaults) {
    TRichTextForm f;
    TLXOSetModeControl& a = *f.Editor->Attr();
    TLXORTFDataCollection* doc = f.Editor->GetRTFData();
    TLXORTFProps* props = doc->DocumentProps();
    f.Caret(0, 2);
    // The writing attributes come from the character at the caret.
    EXPECT_EQ(a.GetFontName(), "Arial");
    f.Caret(1, 2);
    EXPECT_EQ(a.GetFontName(), "Courier New");

    TParagraph* par = f.Par(0);
    f.Caret(0, 2);
    // The writing attributes answer before the paragraph does. Unless they are emptied here, the
    // caret character's font would hide each of the fallbacks checked below.
    doc->WritingAttributes()->Clear();
    par->SetAttr(AttrCode::CharFont, props->GetFontNr("Times New Roman"));
    EXPECT_EQ(a.GetFontName(), "Times New Roman");
    par->DeleteAttr(AttrCode::CharFont);
    doc->DefaultAttributes()->SetFontName("Courier New");
    EXPECT_EQ(a.GetFontName(), "Courier New");
    // With the writing attributes, the paragraph and the defaults all silent, the facade still has
    // to name a font. Arial is that last resort, as 11 points is for the size further down.
    doc->DefaultAttributes()->DeleteAttr(AttrCode::CharFont);
    EXPECT_EQ(a.GetFontName(), "Arial");

    TLXOTextStyle* style = f.Editor->GetStyleCollection()->FindOrAddStyle("Big", 0);
    // The stored attribute is in hundredths of a point, so 1600 reads back as 16.0. SetFontSize,
    // used on the defaults below, takes whole points.
    style->SetAttr(AttrCode::CharFontSize, 1600);
    par->SetNamedStyle(style);
    doc->DefaultAttributes()->SetFontSize(14);
    EXPECT_FLOAT_EQ(a.GetFontSize(), 16.0f);
    // Style ID 0 detaches the paragraph from "Big", which uncovers the 14 points of the defaults
    // that the style's 16 had hidden.
    par->SetStyleID(0);
    EXPECT_FLOAT_EQ(a.GetFontSize(), 14.0f);
    doc->DefaultAttributes()->DeleteAttr(AttrCode::CharFontSize);
    EXPECT_FLOAT_EQ(a.GetFontSize(), 11.0f);
    // Other codes read the caret paragraph with inheritance.
    EXPECT_EQ(a.GetAttrDef(AttrCode::IndentRight, 77), 77);
    // The paragraph is detached at this point, so changing the style has no effect on it until
    // SetNamedStyle links the two again. The 300 then arrives by inheritance, as the paragraph has
    // no indent of its own.
    style->SetAttr(AttrCode::IndentRight, 300);
    par->SetNamedStyle(style);
    EXPECT_EQ(a.GetIndentRight(), 300);
    EXPECT_EQ(a.GetStyleName(), "Big");
}

// A source's CharStyleMask and CharStyleON (-1: unset).
struct TBits {
    // Mask names the bits a source decides and On the values it gives them. A bit in Mask but not
    // in On is decided as off, which differs from not being decided at all.
    int32_t Mask;
    int32_t On;
};
// The four sources stand in the order in which they are asked, and the rows are filled by
// position, so moving a field would silently change the meaning of the whole table.
struct TStyleBitsCase {
    const char* Name;
    TBits Writing, Paragraph, Style, Defaults;
    uint16_t Expected;
};
// Take the row {2,2}, {3,-1}, {7,5}, {8,8}. Writing turns bit 2 on. The paragraph's mask 3 adds
// only bit 1, as off. The style's mask 7 has just bit 4 left to decide, and 5 contains it, so it
// is on; its own bit 1 comes too late. The defaults turn on 8. The result is 2 + 4 + 8 = 14.
const TStyleBitsCase kStyleBits[] = {
    {"nothing decides", {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, 0},
    {"writing bold wins over a paragraph without bold", {1, 1}, {1, -1}, {1, 1}, {-1, -1}, 1},
    {"a paragraph deciding bold off hides the style's bold",
     {-1, -1},
     {1, -1},
     {1, 1},
     {-1, -1},
     0},
    {"each bit from the first source deciding it", {2, 2}, {3, -1}, {7, 5}, {8, 8}, 2 | 4 | 8},
    {"the defaults decide what nothing else does", {-1, -1}, {-1, -1}, {-1, -1}, {1, 1}, 1},
    {"CharStyleON alone decides its own bits", {-1, 1}, {-1, -1}, {3, 3}, {-1, -1}, 1 | 2},
};

// Both attributes are deleted first, so a -1 really leaves them absent and nothing carries over
// from the row before.
void SetBits(TLXOAbstractCharAttrInterface* target, TBits bits) {
    target->DeleteAttr(AttrCode::CharStyleMask);
    target->DeleteAttr(AttrCode::CharStyleON);
    if (bits.Mask >= 0) target->SetAttr(AttrCode::CharStyleMask, bits.Mask);
    if (bits.On >= 0) target->SetAttr(AttrCode::CharStyleON, bits.On);
}
// Must keep the same delete-then-set steps as the overload above, or a -1 in the table would mean
// different things for different sources.
void SetBits(TLXOTextStyle* target, TBits bits) {
    target->DeleteAttr(AttrCode::CharStyleMask);
    target->DeleteAttr(AttrCode::CharStyleON);
    if (bits.Mask >= 0) target->SetAttr(AttrCode::CharStyleMask, bits.Mask);
    if (bits.On >= 0) target->SetAttr(AttrCode::CharStyleON, bits.On);
}

TEST(SetModeReads, StyleBitsTakeEachBitFromTheFirstSourceThatDecidesIt) {
    TRichTextForm f;
    TLXOSetModeControl& a = *f.Editor->Attr();
    TLXORTFDataCollection* doc = f.Editor->GetRTFData();
    TLXOTextStyle* style = f.Editor->GetStyleCollection()->FindOrAddStyle("Marked", 0);
    f.Caret(10, 1);
    TParagraph* par = f.Par(10);
    // The style is linked once. The loop then rewrites the style's attributes in place, and the
    // paragraph has to show each row's values without being linked again.
    par->SetNamedStyle(style);
    for (const TStyleBitsCase& c : kStyleBits) {
        SCOPED_TRACE(c.Name);
        // Placing the caret filled the writing attributes from the character there. They are
        // dropped so that only the row's own bits count.
        doc->WritingAttributes()->Clear();
        SetBits(doc->WritingAttributes(), c.Writing);
        SetBits(par, c.Paragraph);
        SetBits(style, c.Style);
        SetBits(doc->DefaultAttributes(), c.Defaults);
        EXPECT_EQ(a.GetStyleBits(), c.Expected);
    }
    // A selection answers its own bits: the bold words.
    SetBits(doc->DefaultAttributes(), {-1, -1});
    f.Select(1, 0, 1, 4);
    EXPECT_EQ(a.GetStyleBits(), 1);
    f.Select(0, 0, 0, 4);
    EXPECT_EQ(a.GetStyleBits(), 0);
}

TEST(SetModeColours, NoBackgroundFallsBackToTheParagraphAndTheDefaults) {
    TRichTextForm f;
    TLXOSetModeControl& a = *f.Editor->Attr();
    TLXORTFDataCollection* doc = f.Editor->GetRTFData();
    f.Caret(0, 3);
    // With a mere caret and no selection, the colour goes into the writing attributes, the first
    // source to be asked.
    a.SetBKColorNr(7);
    EXPECT_EQ(a.GetAttr(AttrCode::CharBGColor), 7);
    EXPECT_EQ(a.GetBKColorNr(), 7);
    f.Par(0)->SetAttr(AttrCode::CharBGColor, 5);
    a.SetBKColorNr(0);
    int32_t stored = 0;
    // Index 0 must delete the attribute instead of storing a 0, since a stored 0 would count as an
    // answer and hide the paragraph's 5.
    EXPECT_FALSE(doc->WritingAttributes()->GetAttr(AttrCode::CharBGColor, stored));
    EXPECT_EQ(a.GetAttr(AttrCode::CharBGColor), 5);
    f.Par(0)->DeleteAttr(AttrCode::CharBGColor);
    doc->DefaultAttributes()->SetAttr(AttrCode::CharBGColor, 3);
    EXPECT_EQ(a.GetAttr(AttrCode::CharBGColor), 3);
    doc->DefaultAttributes()->DeleteAttr(AttrCode::CharBGColor);
    // The two getters report "no background" differently: GetAttr gives -1 for an attribute that
    // no source has, while GetBKColorNr turns that into palette index 0.
    EXPECT_EQ(a.GetAttr(AttrCode::CharBGColor), -1);
    EXPECT_EQ(a.GetBKColorNr(), 0);
    // The text colour falls back the same way.
    f.Par(0)->SetAttr(AttrCode::CharColor, 2);
    doc->WritingAttributes()->DeleteAttr(AttrCode::CharColor);
    EXPECT_EQ(a.GetColorNr(), 2);

    // On a selection: the selected characters lose their background.
    f.Select(1, 0, 1, 4);
    a.SetBKColorNr(9);
    f.Select(1, 0, 1, 4);
    EXPECT_EQ(a.GetAttr(AttrCode::CharBGColor), 9);
    a.SetBKColorNr(0);
    f.Select(1, 0, 1, 4);
    EXPECT_EQ(a.GetAttr(AttrCode::CharBGColor), -1);
    // A code outside the range raises an error instead of being answered with -1, which would look
    // like an unset attribute.
    EXPECT_THROW(a.GetAttr(256), platform::ERangeError);
}

TEST(SetModeColours, PaletteIndicesAndTheNoColourValue) {
    TRichTextForm f;
    TLXOSetModeControl& a = *f.Editor->Attr();
    TLXORTFProps* props = f.Editor->GetRTFData()->DocumentProps();
    const int32_t size = props->PaletteSize();
    // The no-colour value maps to index 0 and must not take up a palette entry, even though the
    // second argument allows adding one.
    EXPECT_EQ(a.ColorToNr(0x1FFFFFFF, true), 0);
    EXPECT_EQ(props->PaletteSize(), size);
    const int32_t red = a.ColorToNr(0x0000FF, true);
    EXPECT_EQ(a.NrToColor(red), 0x0000FFu);
    const int32_t added = a.ColorToNr(0x123456, true);
    // Index 0 is taken by "no colour", so a real colour has to get an index above it.
    EXPECT_GT(added, 0);
    // With false the palette is only searched. Getting the same index back shows that the earlier
    // call stored the colour.
    EXPECT_EQ(a.ColorToNr(0x123456, false), added);
    EXPECT_EQ(a.NrToColor(added), 0x123456u);
}

TEST(SetModeColours, AFullPaletteRaisesAllColorsInUse) {
    TRichTextForm f;
    TLXOSetModeControl& a = *f.Editor->Attr();
    TLXORTFProps* props = f.Editor->GetRTFData()->DocumentProps();
    platform::TColor next = 0x010101;
    // Fills the palette: each pass asks for a new colour, 0x010101, 0x010102 and so on, until the
    // index returned reaches the facade's limit. The colour tried afterwards, 0xFFFFFE, lies far
    // from the start of this run.
    while (props->GetColorNr(next++) < TLXOSetModeControl::kMaxColorIndex) {
    }
    const int32_t size = props->PaletteSize();
    try {
        a.ColorToNr(0xFFFFFE, true);
        // Reached only if ColorToNr did not throw. The try block is used in place of EXPECT_THROW
        // because the message text is checked too.
        ADD_FAILURE() << "no exception";
    } catch (const platform::Exception& e) {
        EXPECT_EQ(e.Message(), "All colors in palette in use");
    }
    // A plain search in a full palette reports a missing colour as 0 and does not throw. The size
    // check after it covers both this call and the failed one.
    EXPECT_EQ(a.ColorToNr(0xFFFFFE, false), 0);
    EXPECT_EQ(props->PaletteSize(), size);
    // A colour already there is still found.
    EXPECT_GT(a.ColorToNr(0x010101, true), 0);
}

TEST(SetModeParagraph, LineHeightAndSpaceBetweenExcludeEachOther) {
    TRichTextForm f;
    TLXOSetModeControl& a = *f.Editor->Attr();
    f.Caret(0, 1);
    // Set first so that SetLineHeight has a value to remove; the later calls test the opposite
    // direction.
    a.SetSpaceBetween(240);
    a.SetLineHeight(150);
    EXPECT_EQ(f.ParAttr(0, AttrCode::LineHeight, kUnset), 150);
    EXPECT_EQ(f.ParAttr(0, AttrCode::SpaceBetween, kUnset), kUnset);
    a.SetSpaceBetween(240);
    EXPECT_EQ(f.ParAttr(0, AttrCode::SpaceBetween, kUnset), 240);
    EXPECT_EQ(f.ParAttr(0, AttrCode::LineHeight, kUnset), kUnset);
    EXPECT_EQ(a.GetSpaceBetween(), 240);
    EXPECT_EQ(a.GetLineHeight(), 0);
    // The alignment keeps its low byte; the outline flag goes when false.
    a.SetAlignment(0x102);
    // 0x102 & 0xFF = 2, so the higher bit never reaches the paragraph.
    EXPECT_EQ(f.ParAttr(0, AttrCode::Alignment, kUnset), 2);
    a.SetParIsOutline(true);
    EXPECT_TRUE(a.GetParIsOutline());
    a.SetParIsOutline(false);
    EXPECT_EQ(f.ParAttr(0, AttrCode::ParIsOutline, kUnset), kUnset);
    // Shading: the background colour counts while the shading is 0.
    a.SetParColorNr(4);
    EXPECT_EQ(a.GetParColorNr(), 4);
    f.Par(0)->SetAttr(AttrCode::ShadingValue, 0);
    f.Par(0)->SetAttr(AttrCode::BGColor, 6);
    EXPECT_EQ(a.GetParColorNr(), 6);
    // Index 0 has to remove both colours. If BGColor stayed behind, the getter would go on
    // answering 6 while the shading is 0.
    a.SetParColorNr(0);
    EXPECT_EQ(f.ParAttr(0, AttrCode::FGColor, kUnset), kUnset);
    EXPECT_EQ(f.ParAttr(0, AttrCode::BGColor, kUnset), kUnset);
}

TEST(SetModeNumbering, BulletWithoutOutlineBulletAddsAWingdingsStyle) {
    TRichTextForm f;
    TLXOSetModeControl& a = *f.Editor->Attr();
    TLXORTFNumberStyleCollection* styles = f.Editor->GetNumberStyleCollection();
    styles->CollectOutlineGroup(1);
    for (int32_t level = 1; level <= 9; ++level) {
        TLXORTFNumberingStyle* s = styles->GetLevelStyle(level);
        // A precondition for the first part: if a level of the group were already a bullet, that
        // level could be used and no new style would be needed. A level may also have no style,
        // hence the null check.
        ASSERT_TRUE(!s || s->Style() != TLXONumberStyle::lxo_bullet) << "level " << level;
    }
    f.Caret(0, 1);
    a.SetNumberingKind(TLXONumberStyle::lxo_bullet);
    const int32_t number = f.ParAttr(0, AttrCode::NumberStyle, kUnset);
    ASSERT_GT(number, 0);
    // Paragraph 4 supplies a number style from the loaded page for comparison; the bullet must get
    // a style of its own and not borrow that one.
    EXPECT_NE(number, f.ParAttr(4, AttrCode::NumberStyle));
    auto* style = dynamic_cast<TLXORTFNumberingStyle*>(styles->FindByID(number));
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->Style(), TLXONumberStyle::lxo_bullet);
    EXPECT_EQ(style->TextB(), std::string(1, static_cast<char>(108)));
    EXPECT_EQ(style->Font(), "Wingdings");
    EXPECT_EQ(style->Indent(), 360);
    EXPECT_EQ(a.GetNumberingKind(), TLXONumberStyle::lxo_bullet);
    EXPECT_EQ(a.GetNumberingStyle(), style);

    // A kind the outline group has: its level's style and level.
    TLXORTFNumberingStyle* outline = styles->FindOrAddOutlineStyle(1, 2);
    // Changing level 2 of the group in place gives SetNumberingKind a match to find, so paragraph
    // 10 gets this style's number and level 2.
    outline->SetStyle(TLXONumberStyle::lxo_i);
    f.Caret(10, 1);
    a.SetNumberingKind(TLXONumberStyle::lxo_i);
    EXPECT_EQ(f.ParAttr(10, AttrCode::NumberStyle, kUnset), outline->Number());
    EXPECT_EQ(f.ParAttr(10, AttrCode::NumberLevel, kUnset), 2);
    // Another kind without a match changes nothing.
    styles->CollectOutlineGroup(1);
    TLXONumberStyle absent = TLXONumberStyle::lxo_none;
    // Looks downwards from lxo_01 to 3 for a kind that no level of the group uses and stops at the
    // first. If there is none, absent stays lxo_none and the assertion below ends the test.
    for (int32_t k = static_cast<int32_t>(TLXONumberStyle::lxo_01);
         k > 2 && absent == TLXONumberStyle::lxo_none; --k) {
        bool found = false;
        for (int32_t level = 1; level <= 9; ++level) {
            TLXORTFNumberingStyle* s = styles->GetLevelStyle(level);
            found = found || (s && static_cast<int32_t>(s->Style()) == k);
        }
        if (!found) absent = static_cast<TLXONumberStyle>(k);
    }
    ASSERT_NE(absent, TLXONumberStyle::lxo_none);
    f.Caret(6, 1);
    a.SetNumberingKind(absent);
    EXPECT_EQ(f.ParAttr(6, AttrCode::NumberStyle, kUnset), kUnset);
    // A level alone brings the outline style of that level.
    a.SetNumberLevel(2);
    EXPECT_EQ(f.ParAttr(6, AttrCode::NumberStyle, kUnset), outline->Number());
    a.SetNumberStyleNr(0);
    // Style number 0 takes the level away together with the style, so no level is left behind
    // without one.
    EXPECT_EQ(f.ParAttr(6, AttrCode::NumberStyle, kUnset), kUnset);
    EXPECT_EQ(f.ParAttr(6, AttrCode::NumberLevel, kUnset), kUnset);
}

TEST(SetModeAssign, CopiesTheCurrentAttributesAsOneUndoStep) {
    TRichTextForm source;
    TRichTextForm f;
    TLXOSetModeControl& from = *source.Editor->Attr();
    source.Caret(2, 3);
    from.SetIndentLeft(720);
    from.SetSpaceAfter(120);
    from.SetLineHeight(150);
    // The facade answers for the current caret position, so the caret is placed again after the
    // edits and before Assign reads from it.
    source.Caret(2, 3);

    f.Select(0, 0, 1, 5);
    TLXOSetModeControl& a = *f.Editor->Attr();
    a.Assign(&from);
    f.Settle();
    for (int32_t par : {0, 1}) {
        SCOPED_TRACE(par);
        // The alignment was not set above. It is paragraph 2's own from the loaded page, which
        // shows that Assign copies more than what was just changed.
        EXPECT_EQ(f.ParAttr(par, AttrCode::Alignment, kUnset), 1);
        EXPECT_EQ(f.ParAttr(par, AttrCode::IndentLeft, kUnset), 720);
        EXPECT_EQ(f.ParAttr(par, AttrCode::SpaceAfter, kUnset), 120);
        EXPECT_EQ(f.ParAttr(par, AttrCode::LineHeight, kUnset), 150);
    }
    f.Select(1, 0, 1, 4);
    EXPECT_EQ(a.GetFontName(), "Arial");
    // A single Undo has to bring back both paragraphs and the characters' font. If Assign recorded
    // several steps, some of the checks below would still see copied values.
    ASSERT_TRUE(f.Editor->Undo());
    f.Settle();
    for (int32_t par : {0, 1}) {
        SCOPED_TRACE(par);
        EXPECT_EQ(f.ParAttr(par, AttrCode::Alignment, kUnset), kUnset);
        EXPECT_EQ(f.ParAttr(par, AttrCode::IndentLeft, kUnset), kUnset);
        EXPECT_EQ(f.ParAttr(par, AttrCode::LineHeight, kUnset), kUnset);
    }
    f.Select(1, 0, 1, 4);
    EXPECT_EQ(a.GetFontName(), "Courier New");
    // Anything but a facade is the platform's conversion error.
    EXPECT_THROW(a.Assign(f.Editor->GetRTFData()->DocumentProps()), platform::EConvertError);
}

TEST(SetModeCursor, TheCachedCursorFollowsTheBoundDocument) {
    TRichTextForm f;
    TRichTextForm other;
    TLXOSetModeControl& a = *f.Editor->Attr();
    EXPECT_EQ(a.GetCursor(), f.Editor->GetRTFData()->Cursor());
    TLXORTFDataCollection* second = other.Editor->GetRTFData();
    // Empties the second form's page, so that the inserted div is the paragraph its caret stands
    // in.
    other.Editor->ClearEx(false, false, true);
    other.Editor->InsertText("<!Lettrix_Format V=610/><div>Second document</div>", "LRX", true);
    f.Editor->SetRTFData(second);
    // The cache is read before GetCursor is called, which shows that binding the document updates
    // it without a read having to do so.
    EXPECT_EQ(a.CachedCursor(), second->Cursor());
    EXPECT_EQ(a.GetCursor()->CaretPar->GetPlainText(), u"Second document");
    // This also ends the binding to the other form's document in time: other is declared after f
    // and is therefore destroyed first.
    f.Editor->ResetEngine();
    // Checked ahead of GetCursor, since the cache must already be empty after the reset and must
    // not keep pointing at the second document's cursor.
    EXPECT_EQ(a.CachedCursor(), nullptr);
    EXPECT_EQ(a.GetCursor(), f.Editor->GetRTFData()->Cursor());
    EXPECT_NE(a.GetCursor(), second->Cursor());
}

// SetBorders: the selection, the five arguments, and BorderFlags after on
// the paragraphs (or cells) listed.
struct TBorderCase {
    const char* Name;
    std::vector<int32_t> Selection;  // {par, pos} caret; {p1, pos1, p2, pos2} text; cells
    bool Cells;
    // For the four sides 1 sets a line, 2 removes it and 0 leaves it as it is. Inner covers the
    // lines between selected cells.
    int32_t Left, Top, Right, Bottom, Inner;
    // The flag bits are 1 left, 2 top, 4 right and 8 bottom; 0x400 marks the paragraph that closes
    // a box. Neighbours are listed as well, to show what may change outside the selection.
    std::vector<std::pair<int32_t, int32_t>> Expected;  // paragraph, BorderFlags (0: none)
};
// The cell rows use a two by two table, 13 and 14 above 16 and 17. A line between two columns is
// kept as the left edge of the right-hand cell, so bit 4 appears only in the last column. Likewise
// the inner line between the rows is the top of 16 and 17, which is why 17 has 15 in the whole
// table but 1 | 4 | 8 when Inner is 0.
const TBorderCase kBorders[] = {
    {"the caret paragraph gets the sides and closes its box",
     {0, 2},
     false,
     1,
     1,
     1,
     1,
     0,
     {{0, 15 | 0x400}, {1, 0}}},
    {"two selected paragraphs: the box ends on the second",
     {0, 2, 1, 3},
     false,
     1,
     1,
     1,
     1,
     0,
     {{0, 15}, {1, 15 | 0x400}, {2, 0}}},
    {"a far end at a paragraph's start leaves that paragraph out",
     {0, 0, 2, 0},
     false,
     1,
     0,
     0,
     1,
     0,
     {{0, 9}, {1, 9 | 0x400}, {2, 0}}},
    {"the whole table: outer lines and inner lines",
     {13, 14, 16, 17},
     true,
     1,
     1,
     1,
     1,
     1,
     {{13, 1 | 2}, {14, 1 | 2 | 4}, {16, 1 | 2 | 8}, {17, 15}}},
    {"the first column: the right line is the next cell's left edge",
     {13, 16},
     true,
     1,
     1,
     1,
     1,
     0,
     {{13, 1 | 2}, {14, 1}, {16, 1 | 8}, {17, 1}}},
    {"the second column, without inner lines",
     {14, 17},
     true,
     1,
     1,
     1,
     1,
     0,
     {{13, 0}, {14, 1 | 2 | 4}, {16, 0}, {17, 1 | 4 | 8}}},
};

TEST(SetModeBorders, ParagraphsAndCellsAsTheSelectionSays) {
    for (const TBorderCase& c : kBorders) {
        SCOPED_TRACE(c.Name);
        // A new form for each row, so that borders from one case cannot show up in the next.
        TRichTextForm f;
        const std::vector<int32_t>& s = c.Selection;
        // Has to be tested before the size: a cell row such as {13, 16} also has two entries and
        // would otherwise be taken for a caret position.
        if (c.Cells) {
            f.Caret(s[0], 0);
            // The first cell starts the selection with false, and the later ones are added to it
            // with true.
            for (size_t i = 0; i < s.size(); ++i) f.Editor->SelectCell(f.Par(s[i]), i > 0);
            f.Settle();
            // Stops the row here if the cells were not all selected, because the flags expected
            // below would then be meaningless.
            ASSERT_EQ(f.Editor->GetCursor()->CellSelCount, static_cast<int32_t>(s.size()));
        } else if (s.size() == 2) {
            f.Caret(s[0], s[1]);
        } else {
            f.Select(s[0], s[1], s[2], s[3]);
        }
        f.Editor->Attr()->SetBorders(c.Left, c.Top, c.Right, c.Bottom, c.Inner);
        for (const auto& [par, flags] : c.Expected) {
            SCOPED_TRACE(par);
            EXPECT_EQ(f.ParAttr(par, AttrCode::BorderFlags, 0), flags);
        }
        // One undo step takes it all back.
        ASSERT_TRUE(f.Editor->Undo());
        // Goes through the neighbours too, such as cell 14 in the first-column case, whose left
        // edge was set although it was not selected.
        for (const auto& [par, flags] : c.Expected) {
            SCOPED_TRACE(par);
            EXPECT_EQ(f.ParAttr(par, AttrCode::BorderFlags, 0), 0);
        }
    }
}

TEST(SetModeBorders, ClearingASideKeepsTheOthers) {
    TRichTextForm f;
    f.Caret(0, 1);
    f.Editor->Attr()->SetBorders(1, 1, 1, 1, 0);
    // Left and right are removed by the 2s, while the 0s keep top and bottom: 15 becomes 2 | 8,
    // and the box-closing mark 0x400 stays.
    f.Editor->Attr()->SetBorders(2, 0, 2, 0, 0);
    EXPECT_EQ(f.ParAttr(0, AttrCode::BorderFlags, 0), 2 | 8 | 0x400);
}

}  // namespace
}  // namespace setmode_test
