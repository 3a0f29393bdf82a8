// Numbering styles: texts around the number, kinds and modes, the style a
// paragraph is numbered with, names of the text form and the defaults.
#include "richtext/model/numbering.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/graphics/fixed/fixed.h"
#include "richtext/model/tests/attr_doubles.h"

namespace richtext {
namespace numbering_test {
namespace {

using testing::TTestProps;
using TNS = TLXONumberStyle;

// Checks that a numbering style keeps its look as attributes of its text style, and that the
// collection finds, adds, resolves and rebuilds such styles. The setters write attributes that the
// tests read back by code, and GetNumberString joins the text before, the number in its kind and
// the text after. Most tests start from Numbering, whose constructor empties the collection. Its
// props member must stay declared before styles, since the reference is bound from it. Paragraph
// numbering comes last in the chain: a reference in a holder or its named style, together with a
// level, picks the style in the collection.
struct Numbering {
    TTestProps props;
    TLXORTFNumberStyleCollection& styles = *props.NumberStyles();
    // A fresh property set already holds 28 default styles; with them in place the counts, indexes
    // and IDs expected below would be off.
    Numbering() { styles.Clear(); }
    TLXORTFNumberingStyle* Add() {
        // The empty name asks for a new ID from the counter. AddStyle returns the base element
        // type, so the cast is needed to reach the numbering properties.
        return dynamic_cast<TLXORTFNumberingStyle*>(styles.AddStyle("", 0xFFFFFFFFu));
    }
};

TEST(NumberingStyle, TextsAroundTheNumberFromTheLevelTemplate) {
    struct Case {
        std::u16string text;
        const char* before;
        const char* after;
    };
    // A control character in the template stands for the number of a level. TextB is what precedes
    // the first one and TextA what follows the last one, so "(\x0009-\x0002)" gives "(" and ")"
    // and the "-" between them is dropped. With no placeholder the whole text counts as the text
    // after. When adding rows, keep hex digits from directly following an escape, because the
    // compiler would read them as part of it.
    const Case kCases[] = {
        {u"\x0001.", "", "."},
        {u"(\x0001)", "(", ")"},
        {u"Chapter \x0001", "Chapter ", ""},
        {u"\x0001.\x0002.", "", "."},
        {u"(\x0009-\x0002)", "(", ")"},
        {u"no placeholder", "", "no placeholder"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.before + std::string("|") + c.after);
        Numbering n;
        TLXORTFNumberingStyle* s = n.Add();
        // Both separate texts are filled first, so the getters would return "ignored" if they did
        // not prefer the template.
        s->SetTextB("ignored");
        s->SetTextA("ignored");
        s->TextStyle()->SetAttrString(AttrCode::NumberTEXT, c.text);
        EXPECT_EQ(s->TextB(), c.before);
        EXPECT_EQ(s->TextA(), c.after);
    }
    // Without the template the texts are their own attributes.
    Numbering n;
    TLXORTFNumberingStyle* s = n.Add();
    s->SetTextB("(");
    s->SetTextA(")");
    EXPECT_EQ(s->TextB(), "(");
    EXPECT_EQ(s->TextA(), ")");
    // Setting an empty text removes the attribute instead of storing an empty string, and the
    // other text keeps its own attribute.
    s->SetTextB("");
    std::u16string text;
    EXPECT_FALSE(s->TextStyle()->GetAttrString(AttrCode::NumberTEXTB, text));
    EXPECT_TRUE(s->TextStyle()->GetAttrString(AttrCode::NumberTEXTA, text));
}

TEST(NumberingStyle, KindsAndModes) {
    struct Case {
        TNS kind;
        int32_t mode;
    };
    // The stored mode is a numbering of its own and not the enum value: the capital roman kind has
    // the value 4, as the fourth default style shows, but is stored as mode 2.
    const Case kCases[] = {
        {TNS::lxo_bullet, 24}, {TNS::lxo_circle, 19}, {TNS::lxo_1, 1},        {TNS::lxo_lg_i, 2},
        {TNS::lxo_i, 3},       {TNS::lxo_lg_a, 4},    {TNS::lxo_a, 5},        {TNS::lxo_1st, 6},
        {TNS::lxo_One, 7},     {TNS::lxo_First, 8},   {TNS::lxo_unicode, 15}, {TNS::lxo_char, 16},
        {TNS::lxo_01, 23},
    };
    Numbering n;
    TLXORTFNumberingStyle* s = n.Add();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.mode);
        s->SetStyle(c.kind);
        // The fallback -1 is no mode of the table, so a setter that wrote nothing would be noticed
        // here.
        EXPECT_EQ(s->TextStyle()->GetAttr(AttrCode::NumberMode, -1), c.mode);
        EXPECT_EQ(s->Style(), c.kind);
    }
    // The kind "none" is expressed by the absence of the attribute, so a mode set earlier has to
    // be deleted and not overwritten with 0.
    s->SetStyle(TNS::lxo_none);
    int32_t mode = 0;
    EXPECT_FALSE(s->TextStyle()->FindAttr(AttrCode::NumberMode, mode));
    // A stored mode without a kind reads as "none" although the attribute is present. The values
    // include 0, gaps between the modes in use and numbers above the highest one, 24.
    for (int32_t noKind : {0, 9, 12, 14, 17, 18, 20, 22, 25, 99}) {
        SCOPED_TRACE(noKind);
        s->TextStyle()->SetAttr(AttrCode::NumberMode, noKind);
        EXPECT_EQ(s->Style(), TNS::lxo_none);
    }
}

TEST(NumberingStyle, PropertiesKeptInTheHolder) {
    Numbering n;
    TLXORTFNumberingStyle* s = n.Add();
    s->SetSize(11);
    // The size is held in hundredths, 11 as 1100. Reading divides and drops the rest, so 1150 also
    // comes back as 11.
    EXPECT_EQ(s->TextStyle()->GetAttr(AttrCode::CharFontSize, 0), 1100);
    s->TextStyle()->SetAttr(AttrCode::CharFontSize, 1150);
    EXPECT_EQ(s->Size(), 11);
    // A hundred times this value is 200000000000, which does not fit 32 bits. The 83886 read back
    // means that the stored hundredths were limited to a value from 8388600 to 8388699.
    s->SetSize(2000000000);  // never wraps
    EXPECT_EQ(s->Size(), 83886);
    s->SetIndent(360);
    s->SetIndentLeft(720);
    s->SetIndentFirst(-360);
    EXPECT_EQ(s->TextStyle()->GetAttr(AttrCode::NumberINDENT, 0), 360);
    EXPECT_EQ(s->Indent(), 360);
    EXPECT_EQ(s->IndentLeft(), 720);
    EXPECT_EQ(s->IndentFirst(), -360);
    EXPECT_FALSE(s->UsePrev());
    // Another bit is set beforehand to show that SetUsePrev touches only bit 2: 0x800 becomes
    // 0x802 and then 0x800 again.
    s->TextStyle()->SetAttr(AttrCode::NumberFLAGS, 0x800);
    s->SetUsePrev(true);
    EXPECT_TRUE(s->UsePrev());
    EXPECT_EQ(s->TextStyle()->GetAttr(AttrCode::NumberFLAGS, 0), 0x802);
    s->SetUsePrev(false);
    EXPECT_EQ(s->TextStyle()->GetAttr(AttrCode::NumberFLAGS, 0), 0x800);
    s->SetFont("Symbol");
    EXPECT_EQ(s->Font(), "Symbol");
    EXPECT_EQ(s->Number(), s->ID());
}

TEST(NumberingStyle, NumberStrings) {
    struct Case {
        TNS kind;
        const char* before;
        const char* after;
        int32_t number;
        const char* text;
    };
    // Capital roman 5 with "." after it gives "V.", and the two-digit kind pads 5 to "05". A
    // bullet shows its text alone and ignores the number, while the ordinal kind yields no number
    // text.
    const Case kCases[] = {
        {TNS::lxo_lg_i, "", ".", 5, "V."},  {TNS::lxo_01, "", "", 5, "05"},
        {TNS::lxo_bullet, "l", "", 5, "l"}, {TNS::lxo_a, "(", ")", 3, "(c)"},
        {TNS::lxo_1, "", ".", 12, "12."},   {TNS::lxo_1st, "", "", 3, ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        Numbering n;
        TLXORTFNumberingStyle* s = n.Add();
        s->SetStyle(c.kind);
        s->SetTextB(c.before);
        s->SetTextA(c.after);
        EXPECT_EQ(s->GetNumberString(c.number), c.text);
    }
}

TEST(NumberStyles, AddStyleByTextFormName) {
    Numbering n;
    // The digits after "NumSty_" become the ID, and group 0 marks a simple style that belongs to
    // no outline.
    TLXORTFStyleElement* simple = n.styles.AddStyle("NumSty_7", 1);
    EXPECT_EQ(simple->ID(), 7);
    EXPECT_EQ(simple->Group, 0);
    EXPECT_EQ(simple->Name(), "");  // the name itself is not kept
    EXPECT_EQ(simple->UsedBy(), 1u);
    EXPECT_EQ(n.styles.SelectedStyle(), simple);
    EXPECT_EQ(n.styles.LastID(), 100);  // explicit IDs leave the counter alone
    // In the outline form the digit before the underscore is the group. ID 7 exists already, so
    // the same element is returned and moved from group 0 to 1. Its use value is 2 afterwards and
    // not 3, so the two values passed are not combined.
    TLXORTFStyleElement* outline = n.styles.AddStyle("OutSty1_7", 2);
    EXPECT_EQ(outline, simple);
    EXPECT_EQ(outline->Group, 1);
    EXPECT_EQ(outline->UsedBy(), 2u);
    // A suffix that is not a 32-bit number gives the ID -1, be it a letter, nothing or
    // 99999999999. Such styles are not merged by that ID: three of them and style 7 make the count
    // of 4.
    EXPECT_EQ(n.styles.AddStyle("NumSty_x", 1)->ID(), -1);
    EXPECT_EQ(n.styles.AddStyle("NumSty_", 1)->ID(), -1);
    EXPECT_EQ(n.styles.AddStyle("NumSty_99999999999", 1)->ID(), -1);
    EXPECT_EQ(n.styles.Count(), 4);
    TLXORTFStyleElement* nameless = n.styles.AddStyle("", 1);
    EXPECT_EQ(nameless->ID(), 101);
    EXPECT_EQ(n.styles.CurrentID(), 101);
    // Numbers given by ID (as a file gives them) are skipped by new styles.
    n.styles.FindOrCreateByID(102);
    n.styles.FindOrCreateByID(103);
    // The counter stands at 101, and 102 and 103 are taken, so the next free number is 104. The
    // four new elements raise the count from 4 to 8.
    EXPECT_EQ(n.styles.AddStyle("", 1)->ID(), 104);
    EXPECT_EQ(n.styles.Count(), 8);
    EXPECT_TRUE(nameless->IsNumbering());
    EXPECT_NE(dynamic_cast<TLXORTFNumberingStyle*>(nameless), nullptr);
    // The message is compared as well as the type, hence the explicit try. FAIL() records the
    // failure and leaves the test if nothing is thrown.
    try {
        n.styles.AddStyle("Heading", 1);
        FAIL() << "a name without the prefixes was taken";
    } catch (const platform::Exception& e) {
        EXPECT_STREQ(e.what(), "Numberstyle name does not start with NumSty_");
    }
}

TEST(NumberStyles, FindOrAddNumberAndOutlineStyles) {
    Numbering n;
    // The result is the ID of the style and not the style itself, so the element has to be fetched
    // with FindByID.
    const int32_t a =
        n.styles.FindOrAddNumberStyle(TNS::lxo_1, "(", ")", "Arial", 0, 0, false, 360, 12);
    TLXORTFNumberingStyle* s = dynamic_cast<TLXORTFNumberingStyle*>(n.styles.FindByID(a));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Style(), TNS::lxo_1);
    EXPECT_EQ(s->Indent(), 360);
    EXPECT_EQ(s->Size(), 12);
    EXPECT_EQ(s->GetNumberString(4), "(4)");
    struct Case {
        const char* title;
        TNS kind;
        const char* before;
        const char* font;
        bool usePrev;
        int32_t indent, size;
        bool same;
    };
    // Each row is compared with the style made above. An indent of 0 and a size of -1 mean "not
    // given" and match whatever the style has. Rows that differ add a style that stays for the
    // rows after them, so a new row must not equal an earlier one that was added.
    const Case kCases[] = {
        {"all equal", TNS::lxo_1, "(", "Arial", false, 360, 12, true},
        {"font case ignored", TNS::lxo_1, "(", "ARIAL", false, 360, 12, true},
        {"indent and size not given", TNS::lxo_1, "(", "Arial", false, 0, -1, true},
        {"other kind", TNS::lxo_i, "(", "Arial", false, 360, 12, false},
        {"text case kept", TNS::lxo_1, "[", "Arial", false, 360, 12, false},
        {"other indent", TNS::lxo_1, "(", "Arial", false, 720, 12, false},
        {"use previous", TNS::lxo_1, "(", "Arial", true, 360, 12, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.title);
        const int32_t count = n.styles.Count();
        const int32_t id = n.styles.FindOrAddNumberStyle(c.kind, c.before, ")", c.font, 0, 0,
                                                         c.usePrev, c.indent, c.size);
        EXPECT_EQ(id == a, c.same);
        EXPECT_EQ(n.styles.Count(), count + (c.same ? 0 : 1));
    }
    // The level is kept twice, in LevelInGroup and as the attribute NumberLevel, and both have to
    // agree.
    TLXORTFNumberingStyle* level3 = n.styles.FindOrAddOutlineStyle(2, 3);
    ASSERT_NE(level3, nullptr);
    EXPECT_EQ(level3->Group, 2);
    EXPECT_EQ(level3->LevelInGroup, 3);
    EXPECT_EQ(level3->TextStyle()->GetAttr(AttrCode::NumberLevel, 0), 3);
    EXPECT_EQ(n.styles.FindOrAddOutlineStyle(2, 3), level3);
    // A level above 9 is limited to 9. Group 0 is the mark of simple styles, so the next call gets
    // no outline style for it.
    EXPECT_EQ(n.styles.FindOrAddOutlineStyle(1, 12)->LevelInGroup, 9);
    EXPECT_EQ(n.styles.FindOrAddOutlineStyle(0, 1), nullptr);
    TLXORTFNumberingStyle* made = n.styles.FindOrCreateByID(40);
    EXPECT_EQ(made->ID(), 40);
    EXPECT_EQ(n.styles.FindOrCreateByID(40), made);
    EXPECT_EQ(n.styles.SelectedStyle(), made);
}

TEST(NumberStyles, DefaultStyles) {
    Numbering n;
    // The 28 styles lie in a fixed order that the indexes below rely on: 13 simple kinds at 0 to
    // 12, six bullets at 13 to 18 and nine outline levels at 19 to 27.
    n.styles.CreateDefaultStyles(false);
    ASSERT_EQ(n.styles.Count(), 28);
    for (int32_t id = 1; id <= 13; ++id) {
        SCOPED_TRACE(id);
        auto* s = dynamic_cast<TLXORTFNumberingStyle*>(n.styles.ElementAt(id - 1));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->ID(), id);
        EXPECT_EQ(static_cast<int32_t>(s->Style()), id);
        EXPECT_EQ(s->Indent(), 360);
        EXPECT_EQ(s->Group, 0);
    }
    auto style = [&n](int32_t index) {
        return dynamic_cast<TLXORTFNumberingStyle*>(n.styles.ElementAt(index));
    };
    EXPECT_EQ(style(0)->TextB(), "l");
    EXPECT_EQ(style(0)->Font(), "Wingdings");
    EXPECT_EQ(style(2)->GetNumberString(3), "3.");
    EXPECT_EQ(style(3)->GetNumberString(4), "IV.");
    EXPECT_EQ(style(6)->GetNumberString(2), "b)");
    EXPECT_EQ(style(7)->GetNumberString(2), "");
    struct Bullet {
        std::string text;
        const char* font;
    };
    const Bullet kBullets[] = {{"p", "Wingdings"},    {"n", "Wingdings"}, {"v", "Wingdings"},
                               {"\x9F", "Wingdings"}, {"\xB7", "Symbol"}, {"\xA7", "Wingdings"}};
    for (int32_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        TLXORTFNumberingStyle* s = style(13 + i);
        EXPECT_EQ(s->Style(), TNS::lxo_bullet);
        EXPECT_EQ(s->TextB(), kBullets[i].text);
        EXPECT_EQ(s->TextA(), "");
        EXPECT_EQ(s->Font(), kBullets[i].font);
        // The simple styles have the IDs 1 to 13, whereas the first bullet gets 13 + 101 = 114 and
        // the others follow up to 119.
        EXPECT_EQ(s->ID(), style(12 + i)->ID() + (i == 0 ? 101 : 1));
    }
    const char* kOutline[] = {"I.", "A.", "1.", "a)", "(i)", "(a)", "(1)", "(1)", "(1)"};
    // GetLevelStyle reads a table of levels, which this call fills for group 1. Level 1 is the
    // element at index 19, hence 18 + level below.
    EXPECT_EQ(n.styles.CollectOutlineGroup(1), 9);
    for (int32_t level = 1; level <= 9; ++level) {
        SCOPED_TRACE(level);
        TLXORTFNumberingStyle* s = n.styles.GetLevelStyle(level);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s, style(18 + level));
        EXPECT_EQ(s->Group, 1);
        EXPECT_EQ(s->GetNumberString(1), kOutline[level - 1]);
    }
    EXPECT_EQ(n.styles.GetLevelStyle(0), nullptr);
    EXPECT_EQ(n.styles.GetLevelStyle(10), nullptr);

    // Locked styles survive, and their numbers are not made again.
    style(2)->SetLocked(
        TLXORTFStyleElementLock{TLXORTFStyleElementLockOption::lxoClearDoesNotDelete});
    // The changed text marks this very style: a newly made one with the ID 3 would have "." again.
    style(2)->SetTextA(":");
    // With true the unlocked styles are only removed. The following call with false adds the 27
    // that are missing, behind the locked one, which therefore has index 0.
    n.styles.CreateDefaultStyles(true);
    EXPECT_EQ(n.styles.Count(), 1);
    n.styles.CreateDefaultStyles(false);
    EXPECT_EQ(n.styles.Count(), 28);
    EXPECT_EQ(n.styles.FindByID(3)->Index(), 0);
    EXPECT_EQ(dynamic_cast<TLXORTFNumberingStyle*>(n.styles.FindByID(3))->TextA(), ":");
    // Freed styles leave the level table.
    n.styles.ClearUnlocked();
    EXPECT_EQ(n.styles.GetLevelStyle(1), nullptr);
}

TEST(NumberStyles, StyleOfAParagraphOrHolder) {
    Numbering n;
    n.styles.CreateDefaultStyles(false);
    TLXORTFStyleCollection& sheet = *n.props.StyleSheet();
    TLXORTFStyleElement* heading = sheet.AddStyle("Heading", 0xFFFFFFFFu);
    // A style of outline group 1 stands for its group.
    heading->TextStyle()->SetAttr(AttrCode::NumberStyle,
                                  n.styles.FindOrAddOutlineStyle(1, 1)->ID());
    heading->TextStyle()->SetAttr(AttrCode::NumberLevel, 2);
    // Both results start with values that differ from the expected ones, since the call must set
    // them even when it finds no style.
    int32_t level = -1;
    bool noNumber = true;

    TLXOTextStyle plain(&n.props);
    EXPECT_EQ(n.styles.NumberStyleOf(&plain, level, noNumber), nullptr);
    EXPECT_EQ(level, 0);
    EXPECT_FALSE(noNumber);

    // The holder's own reference; its level through its style chain.
    plain.SetAttr(AttrCode::NumberStyle, 4);
    EXPECT_EQ(n.styles.NumberStyleOf(&plain, level, noNumber), n.styles.FindByID(4));
    EXPECT_EQ(level, 0);

    // The named style's reference wins; the holder's own level first.
    plain.SetStyleID(heading->ID());
    // The heading refers to the style of level 1, but its level is 2, so the style of level 2 in
    // the same group is returned.
    TLXORTFNumberingStyle* found = n.styles.NumberStyleOf(&plain, level, noNumber);
    EXPECT_EQ(level, 2);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->Group, 1);
    EXPECT_EQ(found->LevelInGroup, 2);
    plain.SetAttr(AttrCode::NumberLevel, 5);
    found = n.styles.NumberStyleOf(&plain, level, noNumber);
    EXPECT_EQ(level, 5);
    EXPECT_EQ(found->GetNumberString(2), "(ii)");
    plain.SetAttr(AttrCode::NumberFLAGS, 2048);
    n.styles.NumberStyleOf(&plain, level, noNumber);
    EXPECT_TRUE(noNumber);
    // A reference of 0 or less numbers nothing.
    heading->TextStyle()->SetAttr(AttrCode::NumberStyle, -1);
    // The holder still has its own reference to style 4. It is not used as a fallback, because the
    // named style wins even with -1.
    EXPECT_EQ(n.styles.NumberStyleOf(&plain, level, noNumber), nullptr);
    EXPECT_EQ(n.styles.FindNumberingStyle(-1, 2), n.styles.FindOrAddOutlineStyle(1, 2));

    // A simple style answers at any level; an outline reference needs the
    // level to exist.
    EXPECT_EQ(n.styles.FindNumberingStyle(3, 4), n.styles.FindByID(3));
    // Here a level without a style gives nothing, while FindOrAddOutlineStyle limits 12 to 9.
    EXPECT_EQ(n.styles.FindNumberingStyle(-1, 12), nullptr);
    EXPECT_EQ(n.styles.FindNumberingStyle(0, 0), nullptr);
    const int32_t level1 = n.styles.FindOrAddOutlineStyle(1, 1)->ID();
    EXPECT_EQ(n.styles.FindNumberingStyle(level1, 3), n.styles.FindOrAddOutlineStyle(1, 3));
}

TEST(NumberStyles, FindEqualComparesGroupLevelNameAndHolder) {
    Numbering n;
    TLXORTFNumberingStyle* a = n.Add();
    TLXORTFNumberingStyle* b = n.Add();
    a->SetStyle(TNS::lxo_1);
    b->SetStyle(TNS::lxo_1);
    // The style asked about is itself passed over, and the differing IDs do not count. Level and
    // text are then changed one at a time, with the level reset in between.
    EXPECT_EQ(n.styles.FindEqual(a), b);
    b->LevelInGroup = 2;
    EXPECT_EQ(n.styles.FindEqual(a), nullptr);
    b->LevelInGroup = 0;
    b->SetTextA(".");
    EXPECT_EQ(n.styles.FindEqual(a), nullptr);
}

TEST(NumberStyles, PropertiesClearAndCopyTheDefaults) {
    TTestProps props;
    EXPECT_EQ(props.NumberStyles()->Count(), 28);
    props.NumberStyles()->ClearUnlocked();
    props.Clear(std::string(), false);
    EXPECT_EQ(props.NumberStyles()->Count(), 28);
    TTestProps other;
    other.NumberStyles()->Clear();
    other.StyleSheet()->AddStyle("Body", 1);
    // Assign replaces the number styles even when the source has none, so the 28 defaults are gone
    // afterwards.
    props.Assign(&other);
    EXPECT_EQ(props.NumberStyles()->Count(), 0);
    EXPECT_EQ(props.StyleSheet()->GetStyleName(101), "Body");
}

TEST(NumberingStyle, DrawsItsNumberStringWithItsFontAndColour) {
    Numbering n;
    TLXORTFNumberingStyle* s = n.Add();
    s->SetStyle(TNS::lxo_lg_i);
    s->SetTextA(".");
    platform::TFixedBitmap bitmap;
    bitmap.SetSize(200, 60);
    platform::TCanvas& canvas = bitmap.Canvas();
    canvas.Font().SetName("Arial");
    canvas.Font().SetSize(10);
    canvas.Brush().Color = 0x0000FF;
    // Without font, size or colour of its own: the canvas font in the
    // window-text colour.
    s->DrawTo(canvas, 4, 10, 5, 99);
    EXPECT_EQ(canvas.Font().Name(), "Arial");
    EXPECT_EQ(canvas.Font().Size(), 10);
    EXPECT_EQ(canvas.Font().Color(), platform::clWindowText);
    // DrawTo leaves the font it used selected in the canvas, so the width measured here is that of
    // the drawn text. The pen ends at the start position plus this width.
    const int32_t width = canvas.TextExtent(u"IV.").cx;
    EXPECT_EQ(canvas.PenPos().X, 10 + width);
    // The text background is filled with the brush colour from the start position on; the pixel to
    // its left keeps the colour of the empty bitmap.
    EXPECT_EQ(bitmap.Pixel(10, 5), 0x0000FF);
    EXPECT_EQ(bitmap.Pixel(9, 5), bitmap.Pixel(0, 0));
    s->SetFont("Courier New");
    s->SetSize(20);
    s->TextStyle()->SetAttrColor(AttrCode::CharColor, 0x00FF00);
    s->DrawTo(canvas, 4, 10, 5, 0);
    EXPECT_EQ(canvas.Font().Name(), "Courier New");
    EXPECT_EQ(canvas.Font().Size(), 20);
    EXPECT_EQ(canvas.Font().Color(), 0x00FF00);
    EXPECT_EQ(canvas.PenPos().X, 10 + canvas.TextExtent(u"IV.").cx);
    EXPECT_GT(canvas.TextExtent(u"IV.").cx, width);
}

}  // namespace
}  // namespace numbering_test
}  // namespace richtext
