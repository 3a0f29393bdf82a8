// Number texts of paragraphs: simple numbering, bullets, level templates
// whose placeholders take the numbers of the levels above, levels that
// continue the previous ones, and numbering controlled by paragraph styles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "richtext/model/numbering.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/stylesheet.h"
#include "richtext/model/tests/attr_doubles.h"
#include "richtext/model/textblock.h"

namespace richtext {
namespace numbertext_test {
namespace {

using testing::TTestDocument;
using testing::TTestProps;

class NumberTextTest : public ::testing::Test {
  protected:
    NumberTextTest() {
        doc.SetProps(&props);
        body = doc.AddBlock(TLXOPagePropertyKind::lxoIsBody, TLXOPagePropertyRange::lxoraOnAllPages,
                            "");
    }
    // A paragraph numbered with Style at Level, with its list number.
    TParagraph* Add(int32_t style, int32_t level, int32_t number) {
        TParagraph* p = pars.empty() ? body->GetFirstPar() : body->AppendParagraph(nullptr);
        if (style != 0) p->SetAttr(AttrCode::NumberStyle, style);
        if (level != 0) p->SetAttr(AttrCode::NumberLevel, level);
        p->ListNumber = number;
        pars.push_back(p);
        return p;
    }
    std::u16string Text(TParagraph* p, bool nested = false) {
        TLXOTextStyle* holder = nullptr;
        std::u16string text;
        p->GetNumberText(holder, nested, text);
        Holder = holder;
        return text;
    }
    // The outline style of a level of the default group 1.
    TLXORTFNumberingStyle* Outline(int32_t level) {
        return props.NumberStyles()->FindOrAddOutlineStyle(1, level);
    }

    TTestProps props;
    TTestDocument doc;
    TLXORTFDataBlock* body = nullptr;
    std::vector<TParagraph*> pars;
    TLXOTextStyle* Holder = nullptr;
};

TEST_F(NumberTextTest, SimpleStylesAndBullets) {
    TParagraph* decimal = Add(3, 0, 4);
    EXPECT_EQ(Text(decimal), u"4.");
    EXPECT_EQ(Holder, props.NumberStyles()->FindByID(3)->TextStyle());
    EXPECT_EQ(Text(Add(4, 0, 9)), u"IX.");
    EXPECT_EQ(Text(Add(13, 0, 5)), u"05");
    EXPECT_EQ(Text(Add(1, 0, 5)), u"l");
    TParagraph* none = Add(0, 0, 5);
    EXPECT_EQ(Text(none), u"");
    EXPECT_EQ(Holder, nullptr);
    TParagraph* silenced = Add(3, 0, 5);
    silenced->SetAttr(AttrCode::NumberFLAGS, 2048);
    EXPECT_EQ(Text(silenced), u"");
}

TEST_F(NumberTextTest, TemplatePlaceholdersTakeTheHigherLevels) {
    const int32_t group = Outline(1)->ID();
    Outline(3)->TextStyle()->SetAttrString(AttrCode::NumberTEXT,
                                           std::u16string(u"\x0000.\x0001.\x0002", 5));
    Add(group, 1, 2);
    Add(group, 2, 1);
    Add(group, 3, 7);  // an earlier level 3 is passed over
    Add(group, 2, 3);
    TParagraph* third = Add(group, 3, 1);
    EXPECT_EQ(Text(third), u"II.C.1");
    EXPECT_EQ(Outline(2)->LevelText, u"C");
    // A template without levels above gives the number before it.
    TLXORTFNumberingStyle* simple =
        dynamic_cast<TLXORTFNumberingStyle*>(props.NumberStyles()->FindByID(5));
    simple->TextStyle()->SetAttrString(AttrCode::NumberTEXT, u"-\x0003-");
    EXPECT_EQ(Text(Add(5, 0, 4)), u"iv--");
}

TEST_F(NumberTextTest, ContinuedLevelsPutTheHigherNumbersInFront) {
    const int32_t group = Outline(1)->ID();
    Outline(3)->SetUsePrev(true);
    Add(group, 1, 2);
    Add(group, 2, 3);
    TParagraph* third = Add(group, 3, 1);
    EXPECT_EQ(Text(third), u"II.C.1.");
    EXPECT_EQ(Text(third, true), u"1.");
    // Each level above takes the nearest paragraph of that level.
    TParagraph* fourth = Add(group, 4, 2);
    Outline(4)->SetUsePrev(true);
    EXPECT_EQ(Text(fourth), u"II.C.1.b)");
}

TEST_F(NumberTextTest, NumberingControlledByParagraphStyles) {
    doc.FormatOptionsEx.Include(TLXOFormatOptionEx::lxofNumberingControlledByStyles);
    TLXORTFStyleCollection& sheet = *props.StyleSheet();
    TLXORTFStyleElement* h1 = sheet.AddStyle("H1", 0xFFFFFFFFu);
    h1->TextStyle()->SetAttr(AttrCode::NumberMode, 2);
    h1->TextStyle()->SetAttr(AttrCode::NumberLevel, 1);
    h1->TextStyle()->SetAttrString(AttrCode::NumberTEXTA, u".");
    TLXORTFStyleElement* h2 = sheet.AddStyle("H2", 0xFFFFFFFFu);
    h2->TextStyle()->SetAttr(AttrCode::NumberMode, 1);
    h2->TextStyle()->SetAttr(AttrCode::NumberLevel, 2);
    h2->TextStyle()->SetAttrString(AttrCode::NumberTEXTA, u".");
    TParagraph* a = Add(0, 0, 3);
    a->SetStyleID(h1->ID());
    TParagraph* b = Add(0, 0, 4);
    b->SetStyleID(h2->ID());
    EXPECT_EQ(Text(a), u"III.");
    EXPECT_EQ(Text(b), u"III.4.");
    EXPECT_EQ(Holder, h2->TextStyle());
    // The paragraph's own NumberMode comes first in the chain; without a
    // level of its own nothing goes in front.
    b->SetAttr(AttrCode::NumberMode, 4);
    EXPECT_EQ(Text(b), u"D");
    EXPECT_EQ(Holder, b);
    TParagraph* plain = Add(0, 0, 1);
    EXPECT_EQ(Text(plain), u"");
}

}  // namespace
}  // namespace numbertext_test
}  // namespace richtext
