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
namespace {

using testing::TEditFixture;
using testing::TTestProps;

using testing::CodeList;
using testing::Codes;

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
    stored.SetAttr(2, 0);
    stored.SetAttr(3, 1200);
    stored.SetStyleBits(5, 1);
    stored.SetColor(0x0000FF);
    const int32_t red = stored.GetColorNr();
    stored.SetUnderlineColor(0x123456);
    stored.SetCharStyleSheet(4);
    const int32_t underline = stored.GetUnderlineColorNr();
    EXPECT_EQ(GetCharAttrText(stored, false, false),
              "CharFont:'Georgia';CharCharset:0;CharFontSize:1200;CharStyleMask:5;CharStyleON:1;"
              "CharColor:clRed;UnderlineColor:$00123456;CharStyleSheet:4;");
    EXPECT_EQ(GetCharAttrText(stored, false, true),
              "cF:'Georgia';cCS:0;cS:1200;cSM:5;cSO:1;cC:clRed;cUC:$00123456;cSTY:4;");
    EXPECT_EQ(GetCharAttrText(stored, true, false),
              "P1:" + std::to_string(font) + ";P2:0;P3:1200;P6:5;P7:1;P8:" + std::to_string(red) +
                  ";P14:" + std::to_string(underline) + ";P16:4;");
    EXPECT_EQ(GetCharAttrTextShort(stored, true),
              "cF:'Georgia';cCS:0;cS:1200;cSM:5;cSO:1;cC:clRed;cUC:$00123456;");
    TLXOStoredCharAttrInterface empty(&props);
    EXPECT_EQ(GetCharAttrText(empty, false, false), "");
    // A font name with a single quote keeps it.
    TLXOStoredCharAttrInterface quoted(&props);
    quoted.SetFontName("Sam's Hand");
    EXPECT_EQ(GetCharAttrTextShort(quoted, false), "CharFont:\"Sam's Hand\";");
    SetCharAttrText(target, GetCharAttrTextShort(quoted, false), false, false);
    EXPECT_EQ(target.GetFontName(), "Sam's Hand");
}

TEST_F(CharTextTest, ReadsBackIntoAnotherDocumentsTables) {
    stored.SetFontName("Georgia");
    stored.SetAttr(3, 1200);
    stored.SetStyleBits(3, 1);
    stored.SetColor(0x0000FF);
    stored.SetBGColor(0x00FF00);
    stored.SetAttr(10, 40);
    for (bool shortNames : {false, true}) {
        SCOPED_TRACE(shortNames);
        target.SetAttr(4, 7);  // removed by reading without merge
        SetCharAttrText(target, GetCharAttrText(stored, false, shortNames), false, shortNames);
        EXPECT_EQ(target.GetFontName(), "Georgia");
        EXPECT_NE(target.GetFontNr(), stored.GetFontNr());
        EXPECT_EQ(target.GetColor(), 0x0000FF);
        EXPECT_EQ(target.GetBGColor(), 0x00FF00);
        EXPECT_EQ(Codes(target), (CodeList{{1, target.GetFontNr()},
                                           {3, 1200},
                                           {6, 3},
                                           {7, 1},
                                           {8, target.GetColorNr()},
                                           {9, target.GetBGColorNr()},
                                           {10, 40}}));
    }
}

TEST_F(CharTextTest, ItemsAsListed) {
    struct Case {
        const char* text;
        bool shortNames;
        CodeList codes;
    };
    const Case kCases[] = {
        {"CharFontSize:'abc';", false, {{3, 1100}}},
        {"cS:\"900\";", false, {{3, 900}}},
        {"cS:\"900\";", true, {{3, 900}}},
        {"CharWidth:'5';TextLanguage:'7';", false, {}},  // other quoted items are ignored
        {"CharWidth:0;CharSpacing:12;", false, {{10, 12}}},
        {"P4:9;P16:3;P300:1;P0:1;", false, {{4, 9}, {16, 3}}},
        {"cW:9;", false, {}},
        {"cW:9;", true, {{4, 9}}},
        {"CharWidth:70000;CharLevel:-3;", false, {}},
        {"CharWidth:99999999999;CharLevel:2;", false, {{11, 2}}},
        {"CharColor:clNone;CharHighlight:4;", false, {{12, 4}}},
        {"ParKeepN:1;paresC:1;IndentLeft:9;", true, {}},  // paragraph codes: not held here
        {"CharStyleON:5;", false, {{6, 5}, {7, 5}}},
        {"CharStyleMask:3;", false, {{6, 3}, {7, 0}}},
        {"CharStyleMask:3;CharStyleON:1;", false, {{6, 3}, {7, 1}}},
        {"CharFont:'", false, {}},
        {"", false, {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        TLXOStoredCharAttrInterface attrs(&props);
        attrs.SetAttr(5, 1);  // removed without merge
        SetCharAttrText(attrs, c.text, false, c.shortNames);
        EXPECT_EQ(Codes(attrs), c.codes);
    }
    // Name look-up stops at code 127.
    EXPECT_EQ(FindAttrCode("paresC", false, 127), 0);
    EXPECT_EQ(FindAttrCode("ParKeepN", true, 127), 94);
    // A font name the font list refuses leaves the font unset.
    TLXOStoredCharAttrInterface font(&props);
    SetCharAttrText(font, "CharFont:'Georgia';CharFont:'';", false, false);
    EXPECT_EQ(font.GetFontName(), "Georgia");
}

TEST_F(CharTextTest, MergingStyleBitsKeepsTheOtherCodesAndBits) {
    struct Case {
        const char* text;
        CodeList codes;
    };
    const Case kCases[] = {
        {"CharStyleON:1;", {{3, 1000}, {6, 3}, {7, 3}}},
        {"CharStyleMask:3;CharStyleON:1;", {{3, 1000}, {6, 3}, {7, 1}}},
        {"CharStyleMask:1;", {{3, 1000}, {6, 3}, {7, 2}}},
        {"CharFontSize:1200;", {{3, 1200}, {6, 2}, {7, 2}}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        TLXOStoredCharAttrInterface attrs(&props);
        attrs.SetAttr(3, 1000);
        attrs.SetStyleBits(2, 2);
        SetCharAttrText(attrs, c.text, true, false);
        EXPECT_EQ(Codes(attrs), c.codes);
    }
}

TEST(CharText, OneChangeReportPerReading) {
    TEditFixture f;
    std::vector<TLXOCharAttrEntry> reports;
    TLXOOwnedCharAttrInterface owned(
        &f.doc, [&](TLXOOwnedCharAttrInterface*, const TLXOCharAttrEntry& change) {
            reports.push_back(change);
        });
    SetCharAttrText(owned, "CharFontSize:1200;CharWidth:3;CharStyleON:1;", false, false);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].Mask, TLXOCharAttrEntry::Bit(3) | TLXOCharAttrEntry::Bit(4) |
                                   TLXOCharAttrEntry::Bit(6) | TLXOCharAttrEntry::Bit(7));
    EXPECT_EQ(Codes(owned), (CodeList{{3, 1200}, {4, 3}, {6, 1}, {7, 1}}));
}

TEST(CharText, CopiesBetweenDocumentsTranslateTheParagraphEndWord) {
    TEditFixture f;
    TTestProps other;
    other.Clear("Arial", false);
    other.GetFontNr("Verdana");
    TLXOStoredCharAttrInterface source(&other);
    source.SetFontName("Georgia");
    source.SetColor(0x0000FF);
    source.SetAttr(3, 1400);
    TParagraph src(&other, nullptr);
    src.SetParEndWord(source.GetCharAttrIndex() | kAttrWordOptionalHyphen);
    src.SetAttr(17, 360);
    TParagraph* dst = f.Add(u"");
    dst->CopyFrom(&src, true, {});
    EXPECT_EQ(dst->ParEndWord() & kAttrWordFlagMask, kAttrWordOptionalHyphen);
    TLXOStoredCharAttrInterface copied(&f.props);
    copied.SetCharAttrIndex(dst->ParEndWord());
    EXPECT_EQ(copied.GetFontName(), "Georgia");
    EXPECT_EQ(copied.GetColor(), 0x0000FF);
    EXPECT_EQ(Codes(copied),
              (CodeList{{1, copied.GetFontNr()}, {3, 1400}, {8, copied.GetColorNr()}}));
    EXPECT_NE(copied.GetFontNr(), source.GetFontNr());
    EXPECT_EQ(dst->GetAttr(17, 0), 360);
    // Assigning another document's attributes records no undo step and
    // leaves no half-read attributes behind.
    src.SetAttr(18, 720);
    dst->SetAttr(19, 5);
    f.Add(u"y")->SetAttr(17, 1);  // the last undo record is another paragraph's
    const int32_t undo = f.doc.GetUndoStack()->UndoCount();
    dst->AssignAttrs(&src);
    EXPECT_EQ(f.doc.GetUndoStack()->UndoCount(), undo);
    EXPECT_EQ(dst->GetAttr(17, 0), 360);
    EXPECT_EQ(dst->GetAttr(18, 0), 720);
    EXPECT_EQ(dst->GetAttr(19, 0), 0);
    // A word without index stays as it is.
    src.SetParEndWord(kAttrWordOptionalHyphen);
    dst->CopyFrom(&src, true, {});
    EXPECT_EQ(dst->ParEndWord(), kAttrWordOptionalHyphen);
}

}  // namespace
}  // namespace richtext
