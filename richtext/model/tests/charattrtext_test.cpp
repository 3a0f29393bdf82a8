// Character-attribute text of the attribute interfaces: written in raw,
// long and short form, read back into another document's tables, style bits
// taken or merged, hostile text, one update per reading.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "richtext/model/attrinterfaces.h"
#include "richtext/model/attrtext.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/tests/doc_doubles.h"
#include "richtext/model/tests/entry_builder.h"
#include "richtext/model/undo.h"

namespace richtext {
namespace charattrtext_test {
namespace {

using testing::TEditFixture;
using testing::TTestProps;

using testing::CodeList;
using testing::Codes;

// Checks that character attributes survive the way through text: GetCharAttrText writes what an
// interface holds, and SetCharAttrText reads it into the same or another document's tables. The
// fixture gives "other" an extra font and colour first, so equal fonts and colours get different
// numbers in the two documents, and a number copied without translation shows up. The constructor
// clears both tables before a test adds entries; the interfaces point at the properties declared
// above them, so that member order must stay. The last two tests use documents of their own, for
// change reports and for paragraph copies.
struct CharTextTest : ::testing::Test {
    CharTextTest() {
        props.Clear("Arial", false);
        other.Clear("Arial", false);
        other.GetFontNr("Verdana");  // so that indices differ
        other.GetColorNr(0x123456);
    }
    TTestProps props;
    TTestProps other;
    TLXOStoredCharAttrInterface stored{&props};
    TLXOStoredCharAttrInterface target{&other};
};

TEST_F(CharTextTest, WritesTheCodesItHasInEachForm) {
    stored.SetFontName("Georgia");
    const int32_t font = stored.GetFontNr();
    // A value of 0 is still a set code and has to appear in the text, as CharCharset:0.
    stored.SetAttr(AttrCode::CharCharset, 0);
    stored.SetAttr(AttrCode::CharFontSize, 1200);
    // Bits 1 and 4 are decided but only bit 1 is on, so the two style items differ, 5 and 1, and
    // cannot be swapped unnoticed.
    stored.SetStyleBits(5, 1);
    stored.SetColor(0x0000FF);
    const int32_t red = stored.GetColorNr();
    // This colour is written in hexadecimal while 0x0000FF above becomes clRed, so both ways of
    // writing a colour are covered.
    stored.SetUnderlineColor(0x123456);
    stored.SetCharStyleSheet(4);
    const int32_t underline = stored.GetUnderlineColorNr();
    EXPECT_EQ(GetCharAttrText(stored, false, false),
              "CharFont:'Georgia';CharCharset:0;CharFontSize:1200;CharStyleMask:5;CharStyleON:1;"
              "CharColor:clRed;UnderlineColor:$00123456;CharStyleSheet:4;");
    EXPECT_EQ(GetCharAttrText(stored, false, true),
              "cF:'Georgia';cCS:0;cS:1200;cSM:5;cSO:1;cC:clRed;cUC:$00123456;cSTY:4;");
    // The raw form writes codes as P numbers, with fonts and colours as table numbers instead of
    // names. These mean something only together with this document's tables, so the expected text
    // is built from the numbers read above.
    EXPECT_EQ(GetCharAttrText(stored, true, false),
              "P1:" + std::to_string(font) + ";P2:0;P3:1200;P6:5;P7:1;P8:" + std::to_string(red) +
                  ";P14:" + std::to_string(underline) + ";P16:4;");
    // This writer leaves out the style sheet, although the interface holds one; its flag chooses
    // the short names.
    EXPECT_EQ(GetCharAttrTextShort(stored, true),
              "cF:'Georgia';cCS:0;cS:1200;cSM:5;cSO:1;cC:clRed;cUC:$00123456;");
    TLXOStoredCharAttrInterface empty(&props);
    EXPECT_EQ(GetCharAttrText(empty, false, false), "");
    // A font name with a single quote keeps it.
    TLXOStoredCharAttrInterface quoted(&props);
    quoted.SetFontName("Sam's Hand");
    EXPECT_EQ(GetCharAttrTextShort(quoted, false), "CharFont:\"Sam's Hand\";");
    // The name is written between double quotes, and the reader has to accept those as well as
    // single ones.
    SetCharAttrText(target, GetCharAttrTextShort(quoted, false), false, false);
    EXPECT_EQ(target.GetFontName(), "Sam's Hand");
}

TEST_F(CharTextTest, ReadsBackIntoAnotherDocumentsTables) {
    stored.SetFontName("Georgia");
    stored.SetAttr(AttrCode::CharFontSize, 1200);
    stored.SetStyleBits(3, 1);
    stored.SetColor(0x0000FF);
    stored.SetBGColor(0x00FF00);
    stored.SetAttr(AttrCode::CharSpacing, 40);
    for (bool shortNames : {false, true}) {
        SCOPED_TRACE(shortNames);
        target.SetAttr(AttrCode::CharWidth, 7);  // removed by reading without merge
        SetCharAttrText(target, GetCharAttrText(stored, false, shortNames), false, shortNames);
        EXPECT_EQ(target.GetFontName(), "Georgia");
        // The same name has different numbers because Verdana was added to the other document
        // before Georgia.
        EXPECT_NE(target.GetFontNr(), stored.GetFontNr());
        EXPECT_EQ(target.GetColor(), 0x0000FF);
        EXPECT_EQ(target.GetBGColor(), 0x00FF00);
        // The full list is compared, so a CharWidth left from before the reading would fail here.
        // Font and colours are expected under the target's own numbers.
        EXPECT_EQ(Codes(target), (CodeList{{AttrCode::CharFont, target.GetFontNr()},
                                           {AttrCode::CharFontSize, 1200},
                                           {AttrCode::CharStyleMask, 3},
                                           {AttrCode::CharStyleON, 1},
                                           {AttrCode::CharColor, target.GetColorNr()},
                                           {AttrCode::CharBGColor, target.GetBGColorNr()},
                                           {AttrCode::CharSpacing, 40}}));
    }
}

TEST_F(CharTextTest, ItemsAsListed) {
    struct Case {
        const char* text;
        bool shortNames;
        CodeList codes;
    };
    // A quoted size that is no number gives 1100, and a quoted cS is read with either kind of
    // names, while a plain cW needs the short ones. P items are read by code, and P0 and P300 are
    // dropped. Width 0 and values that are negative or over 16 bits set nothing, and the items
    // after them are still read. CharStyleON alone also decides its bits; CharStyleMask alone
    // switches them off.
    const Case kCases[] = {
        {"CharFontSize:'abc';", false, {{AttrCode::CharFontSize, 1100}}},
        {"cS:\"900\";", false, {{AttrCode::CharFontSize, 900}}},
        {"cS:\"900\";", true, {{AttrCode::CharFontSize, 900}}},
        {"CharWidth:'5';TextLanguage:'7';", false, {}},  // other quoted items are ignored
        {"CharWidth:0;CharSpacing:12;", false, {{AttrCode::CharSpacing, 12}}},
        {"P4:9;P16:3;P300:1;P0:1;",
         false,
         {{AttrCode::CharWidth, 9}, {AttrCode::CharStyleSheet, 3}}},
        {"cW:9;", false, {}},
        {"cW:9;", true, {{AttrCode::CharWidth, 9}}},
        {"CharWidth:70000;CharLevel:-3;", false, {}},
        {"CharWidth:99999999999;CharLevel:2;", false, {{AttrCode::CharLevel, 2}}},
        {"CharColor:clNone;CharHighlight:4;", false, {{AttrCode::CharHighlight, 4}}},
        {"ParKeepN:1;paresC:1;IndentLeft:9;", true, {}},  // paragraph codes: not held here
        {"CharStyleON:5;", false, {{AttrCode::CharStyleMask, 5}, {AttrCode::CharStyleON, 5}}},
        {"CharStyleMask:3;", false, {{AttrCode::CharStyleMask, 3}, {AttrCode::CharStyleON, 0}}},
        {"CharStyleMask:3;CharStyleON:1;",
         false,
         {{AttrCode::CharStyleMask, 3}, {AttrCode::CharStyleON, 1}}},
        {"CharFont:'", false, {}},
        {"", false, {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        TLXOStoredCharAttrInterface attrs(&props);
        attrs.SetAttr(AttrCode::CharEffect, 1);  // removed without merge
        SetCharAttrText(attrs, c.text, false, c.shortNames);
        EXPECT_EQ(Codes(attrs), c.codes);
    }
    // Name look-up stops at code 127.
    EXPECT_EQ(FindAttrCode("paresC", false, 127), 0);
    EXPECT_EQ(FindAttrCode("ParKeepN", true, 127), 94);
    // A font name the font list refuses leaves the font unset.
    TLXOStoredCharAttrInterface font(&props);
    // The refused empty name comes second on purpose: it must not take away the font that the
    // first item has set.
    SetCharAttrText(font, "CharFont:'Georgia';CharFont:'';", false, false);
    EXPECT_EQ(font.GetFontName(), "Georgia");
}

TEST_F(CharTextTest, MergingStyleBitsKeepsTheOtherCodesAndBits) {
    struct Case {
        const char* text;
        CodeList codes;
    };
    // The start is decided 2, on 2. CharStyleON:1 decides and switches on bit 1, giving 3 and 3.
    // Mask 3 with on 1 overrides both bits, so on is (2 & ~3) | 1 = 1. Mask 1 alone switches bit 1
    // off and leaves bit 2: decided 3, on 2.
    const Case kCases[] = {
        {"CharStyleON:1;",
         {{AttrCode::CharFontSize, 1000},
          {AttrCode::CharStyleMask, 3},
          {AttrCode::CharStyleON, 3}}},
        {"CharStyleMask:3;CharStyleON:1;",
         {{AttrCode::CharFontSize, 1000},
          {AttrCode::CharStyleMask, 3},
          {AttrCode::CharStyleON, 1}}},
        {"CharStyleMask:1;",
         {{AttrCode::CharFontSize, 1000},
          {AttrCode::CharStyleMask, 3},
          {AttrCode::CharStyleON, 2}}},
        {"CharFontSize:1200;",
         {{AttrCode::CharFontSize, 1200},
          {AttrCode::CharStyleMask, 2},
          {AttrCode::CharStyleON, 2}}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        TLXOStoredCharAttrInterface attrs(&props);
        attrs.SetAttr(AttrCode::CharFontSize, 1000);
        attrs.SetStyleBits(2, 2);
        SetCharAttrText(attrs, c.text, true, false);
        EXPECT_EQ(Codes(attrs), c.codes);
    }
}

TEST(CharText, OneChangeReportPerReading) {
    TEditFixture f;
    // The callback holds a reference to this list, so the list is declared before the interface
    // and outlives it.
    std::vector<TLXOCharAttrEntry> reports;
    TLXOOwnedCharAttrInterface owned(
        &f.doc, [&](TLXOOwnedCharAttrInterface*, const TLXOCharAttrEntry& change) {
            reports.push_back(change);
        });
    SetCharAttrText(owned, "CharFontSize:1200;CharWidth:3;CharStyleON:1;", false, false);
    ASSERT_EQ(reports.size(), 1u);
    // Four codes are reported for three items, because CharStyleON:1 sets the style mask, code 6,
    // along with code 7.
    EXPECT_EQ(reports[0].Mask, TLXOCharAttrEntry::Bit(3) | TLXOCharAttrEntry::Bit(4) |
                                   TLXOCharAttrEntry::Bit(6) | TLXOCharAttrEntry::Bit(7));
    EXPECT_EQ(Codes(owned), (CodeList{{AttrCode::CharFontSize, 1200},
                                      {AttrCode::CharWidth, 3},
                                      {AttrCode::CharStyleMask, 1},
                                      {AttrCode::CharStyleON, 1}}));
}

TEST(CharText, CopiesBetweenDocumentsTranslateTheParagraphEndWord) {
    TEditFixture f;
    TTestProps other;
    other.Clear("Arial", false);
    other.GetFontNr("Verdana");
    TLXOStoredCharAttrInterface source(&other);
    source.SetFontName("Georgia");
    source.SetColor(0x0000FF);
    source.SetAttr(AttrCode::CharFontSize, 1400);
    TParagraph src(&other, nullptr);
    // The word joins an index that is valid in the source's table with a flag that needs no table.
    // The copy must translate the first and keep the second unchanged.
    src.SetParEndWord(source.GetCharAttrIndex() | kAttrWordOptionalHyphen);
    src.SetAttr(AttrCode::IndentLeft, 360);
    TParagraph* dst = f.Add(u"");
    dst->CopyFrom(&src, true, {});
    EXPECT_EQ(dst->ParEndWord() & kAttrWordFlagMask, kAttrWordOptionalHyphen);
    TLXOStoredCharAttrInterface copied(&f.props);
    // The whole word is passed, flag included; the attributes are then read through the
    // destination's own tables.
    copied.SetCharAttrIndex(dst->ParEndWord());
    EXPECT_EQ(copied.GetFontName(), "Georgia");
    EXPECT_EQ(copied.GetColor(), 0x0000FF);
    EXPECT_EQ(Codes(copied), (CodeList{{AttrCode::CharFont, copied.GetFontNr()},
                                       {AttrCode::CharFontSize, 1400},
                                       {AttrCode::CharColor, copied.GetColorNr()}}));
    EXPECT_NE(copied.GetFontNr(), source.GetFontNr());
    EXPECT_EQ(dst->GetAttr(AttrCode::IndentLeft, 0), 360);
    // Assigning another document's attributes records no undo step and
    // leaves no half-read attributes behind.
    src.SetAttr(AttrCode::IndentRight, 720);
    // Set on the destination alone: it must be gone after AssignAttrs, which replaces the
    // attributes and does not merge them.
    dst->SetAttr(AttrCode::IndentFirst, 5);
    f.Add(u"y")->SetAttr(AttrCode::IndentLeft, 1);  // the last undo record is another paragraph's
    // Counted after the setting calls above, so steps that they may record do not disturb the
    // comparison.
    const int32_t undo = f.doc.GetUndoStack()->UndoCount();
    dst->AssignAttrs(&src);
    EXPECT_EQ(f.doc.GetUndoStack()->UndoCount(), undo);
    EXPECT_EQ(dst->GetAttr(AttrCode::IndentLeft, 0), 360);
    EXPECT_EQ(dst->GetAttr(AttrCode::IndentRight, 0), 720);
    EXPECT_EQ(dst->GetAttr(AttrCode::IndentFirst, 0), 0);
    // A word without index stays as it is.
    src.SetParEndWord(kAttrWordOptionalHyphen);
    dst->CopyFrom(&src, true, {});
    // The word is equal as a whole, so the index that the first copy gave this paragraph is gone
    // too.
    EXPECT_EQ(dst->ParEndWord(), kAttrWordOptionalHyphen);
}

}  // namespace
}  // namespace charattrtext_test
}  // namespace richtext
