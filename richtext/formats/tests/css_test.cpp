// The CSS parser: values and their units, colours, declarations of style
// attributes, rules of style sheets, and the mappings onto text styles and
// character attribute records.
#include "richtext/formats/css.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/system/object.h"
#include "richtext/formats/plaintext.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/attrholder.h"
#include "richtext/model/document.h"
#include "richtext/model/object.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/tests/doc_doubles.h"
#include "tests/support/richtext_test_objects.h"

namespace richtext {
namespace css_test {
namespace {

using testing::TEditFixture;

// Kinds, numbers, texts and both text forms of single values.
TEST(CSSAtoms, ValuesParseIntoKindsWithUnits) {
    const struct {
        const char* text;
        int32_t kind;
        // The number as written, before any unit is applied: 2.54 for 2.54CM, not its length in
        // twips. Identifiers, strings and addresses expect 0.
        double value;
        // The stored text after parsing. Leading blanks, quotes and the url() wrapper are expected
        // to be gone and rgb() to be rewritten as "#" with six digits, while the case of a unit
        // stays. An empty string in this column switches the check off.
        const char* parsed;
        // The form written back as CSS. It is normalised more than the stored text: the unit CM
        // becomes cm, a decimal comma becomes a point, and 12.6% is rounded to 13%.
        const char* css;
        // Lengths are expected as twips: 12pt is 12 * 20 = 240, and 10px at 96 pixels per inch is
        // 10 * 15 = 150. Percentages, plain numbers and unknown units keep their own text. A "-"
        // means that the row does not check this form.
        const char* asText;
    } kCases[] = {
        {"12pt", CSSAtom::Points, 12, "12pt", "12pt", "240"},
        {"10px", CSSAtom::Pixels, 10, "10px", "10px", "150"},
        {"1in", CSSAtom::Inches, 1, "1in", "1in", "1440"},
        {"25.4mm", CSSAtom::Millimetres, 25.4, "25.4mm", "25.4mm", "1440"},
        {"2.54CM", CSSAtom::Centimetres, 2.54, "2.54CM", "2.54cm", "1440"},
        {"50%", CSSAtom::Percent, 50, "50%", "50%", "50%"},
        {"12.6%", CSSAtom::Percent, 12.6, "12.6%", "13%", "12.6%"},
        {"12", CSSAtom::Integer, 12, "12", "12", "12"},
        {"1.5", CSSAtom::Number, 1.5, "1.5", "1.5", "1.5"},
        {"1,5", CSSAtom::Number, 1.5, "1,5", "1.5", "1.5"},
        {"-2pt", CSSAtom::Points, -2, "-2pt", "-2pt", "-40"},
        {"--2pt", CSSAtom::Points, 2, "--2pt", "2pt", "40"},
        {"2-pt", CSSAtom::Points, -2, "2-pt", "-2pt", "-40"},
        {"  3pt", CSSAtom::Points, 3, "3pt", "3pt", "60"},
        {"2em", CSSAtom::Unknown, 2, "2em", "2em", "2em"},
        {"red", CSSAtom::Identifier, 0, "red", "red", "red"},
        {"#ff0000", CSSAtom::Identifier, 0, "#ff0000", "#ff0000", "#ff0000"},
        {"rgb(255, 0, 16)", CSSAtom::Identifier, 0, "#FF0010", "#FF0010", "#FF0010"},
        {"RGB(1 2 3)", CSSAtom::Identifier, 0, "#010203", "#010203", "#010203"},
        {"rgb(100%,0%,300)", CSSAtom::Identifier, 0, "#FF00FF", "#FF00FF", "#FF00FF"},
        {"rgb(", CSSAtom::Identifier, 0, "#000000", "#000000", "#000000"},
        {"'Times New Roman'", CSSAtom::String, 0, "Times New Roman", "\"Times New Roman\"",
         "Times New Roman"},
        {"\"it\"\"s\"", CSSAtom::String, 0, "it\"s", "\"it\"s\"", "it\"s"},
        {"\"unclosed", CSSAtom::String, 0, "unclosed", "\"unclosed\"", "unclosed"},
        {"''", CSSAtom::String, 0, "''", "\"''\"", "''"},
        {"url(a.png)", CSSAtom::URL, 0, "a.png", "url(a.png)", "a.png"},
        {"url('a b.png')", CSSAtom::URL, 0, "a b.png", "url(a b.png)", "a b.png"},
        {"URL(\"x.gif\")", CSSAtom::URL, 0, "x.gif", "url(x.gif)", "x.gif"},
        {"url(open.png", CSSAtom::URL, 0, "open.png", "url(open.png)", "open.png"},
        // Hundreds of digits: nine are taken before and after the point.
        {"123456789012345678901234567890pt", CSSAtom::Points, 123456789, "", "123456789pt", "-"},
        {"", CSSAtom::Unknown, 0, "", "", ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        TLXOCSSParserAtom a;
        a.Parse(c.text);
        EXPECT_EQ(a.Kind, c.kind);
        // Values such as 25.4 have no exact binary form, so the comparison allows a tiny
        // difference instead of asking for equality.
        EXPECT_NEAR(a.Value, c.value, 1e-9);
        if (*c.parsed) {
            EXPECT_EQ(a.Text, c.parsed);
        }
        EXPECT_EQ(a.AsCSS(), c.css);
        if (std::string(c.asText) != "-") {
            EXPECT_EQ(a.AsText(), c.asText);
        }
    }
}

TEST(CSSAtoms, LengthsBecomeTwipsByMode) {
    const struct {
        const char* text;
        // The mode matters only for numbers without a unit. Mode 0 takes them as inches, so 2
        // gives 2 * 1440 = 2880; mode 1 takes them as points, so 2 gives 2 * 20 = 40. With a unit
        // both columns agree: 10mm is 10 / 25.4 * 1440 = 566.9, rounded to 567. Values that are no
        // length give 0.
        int32_t mode0, mode1;
    } kCases[] = {
        {"1pt", 20, 20},
        {"0.5pt", 10, 10},
        {"96px", 1440, 1440},
        {"1px", 15, 15},
        {"2in", 2880, 2880},
        {"10mm", 567, 567},
        {"1cm", 567, 567},
        {"2", 2880, 40},
        {"1.5", 2160, 30},
        {"50%", 0, 0},
        {"red", 0, 0},
        {"2em", 0, 0},
        {"-1in", -1440, -1440},
        // Far beyond any page: clamped, never overflowing.
        {"999999999999in", 1073741824, 1073741824},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        TLXOCSSParserAtom a;
        a.Parse(c.text);
        EXPECT_EQ(a.ToTwips(0), c.mode0);
        EXPECT_EQ(a.ToTwips(1), c.mode1);
    }
    // The pixel density is shared by all atoms and used when converting, not when parsing: the
    // same parsed 12px gives 12 * 1440 / 120 = 144 now and 12 * 1440 / 96 = 180 after the next
    // change.
    SetCSSPixelsPerInch(120);
    TLXOCSSParserAtom px;
    px.Parse("12px");
    EXPECT_EQ(px.ToTwips(0), 144);
    // The density must go back to 96 here, since other tests in this program count on it, for
    // example where 1px is expected to be 15 twips.
    SetCSSPixelsPerInch(96);
    EXPECT_EQ(px.ToTwips(0), 180);
}

TEST(CSSAtoms, AsIntegerTakesNumbersAndRefusesOtherKinds) {
    const struct {
        const char* text;
        // Units are ignored and fractions rounded: 3in gives 3, 2.5px gives 3 and -1.4 gives -1.
        // Rows with an error text do not use this column.
        int32_t value;
        // Null means that a value is expected. Otherwise this is the exact message, which ends in
        // the number of the refused kind, so renumbering the kinds breaks these rows.
        const char* error;
    } kCases[] = {
        {"12pt", 12, nullptr},
        {"2.5px", 3, nullptr},
        {"3in", 3, nullptr},
        {"7", 7, nullptr},
        {"-1.4", -1, nullptr},
        {"red", 0, "Wrong value type 9"},
        {"50%", 0, "Wrong value type 6"},
        {"2mm", 0, "Wrong value type 4"},
        {"'x'", 0, "Wrong value type 10"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        TLXOCSSParserAtom a;
        a.Parse(c.text);
        if (!c.error) {
            EXPECT_EQ(a.AsInteger(), c.value);
            continue;
        }
        try {
            (void)a.AsInteger();
            // Reached only when AsInteger returns normally. Without it a call that stopped
            // throwing would pass unnoticed.
            ADD_FAILURE() << "no exception";
        } catch (const platform::Exception& e) {
            EXPECT_STREQ(e.what(), c.error);
        }
    }
}

TEST(CSSAtoms, ColoursByNameHexRgbAndPlatformNames) {
    constexpr platform::TColor kNone = TLXOCSSParserAtom::kNoColor;
    const struct {
        const char* text;
        // Colour values hold red in the lowest byte, the reverse of the CSS notation: #FF8000 is
        // expected as 0x0080FF. In the short form each digit is doubled, so #f80 means FF, 88, 00
        // and gives 0x0088FF. Plain numbers are values already, with 1.6 rounded to 2; negative
        // ones and 99999999, which is above 0xFFFFFF, give no colour.
        platform::TColor color;
    } kCases[] = {
        {"aqua", 0xFFFF00},
        {"black", 0x000000},
        {"blue", 0xFF0000},
        {"fuchsia", 0xFF00FF},
        {"gray", 0x808080},
        {"green", 0x008000},
        {"lime", 0x00FF00},
        {"maroon", 0x000080},
        {"navy", 0x800000},
        {"olive", 0x008080},
        {"purple", 0x800080},
        {"red", 0x0000FF},
        {"silver", 0xC0C0C0},
        {"teal", 0x808000},
        {"white", 0xFFFFFF},
        {"yellow", 0x00FFFF},
        {"MAGENTA", 0xFF00FF},
        {"'Red'", 0x0000FF},
        {"#FF8000", 0x0080FF},
        {"#ff8000", 0x0080FF},
        {"#f80", 0x0088FF},
        {"rgb(255,128,0)", 0x0080FF},
        // The platform's names and "$" (quoted, else it is no identifier) or
        // "#" with eight digits read as blue, green, red.
        {"clRed", 0x0000FF},
        {"clBlue", 0xFF0000},
        {"'$000080FF'", 0x0080FF},
        {"#00FF0000", 0xFF0000},
        // Numbers are colour values.
        {"255", 0x0000FF},
        {"1.6", 2},
        // No colour.
        {"clNothing", kNone},
        {"bogus", kNone},
        {"#12345", kNone},
        {"#GG0000", kNone},
        {"12pt", kNone},
        {"50%", kNone},
        {"url(red)", kNone},
        {"-5", kNone},
        {"99999999", kNone},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        TLXOCSSParserAtom a;
        a.Parse(c.text);
        EXPECT_EQ(a.AsColor(), c.color);
    }
}

// One style attribute: whether it read cleanly and each declaration's text
// form, "|" between them.
std::string Declarations(const TLXOCSSParserStyle& rule) {
    // The flag comes first so that a single string comparison covers both the verdict and the
    // content. The trailing blanks in the expected texts come from AsText and count in the
    // comparison.
    std::string out = rule.AllOK ? "ok " : "bad ";
    for (int32_t i = 0; i < rule.DeclarationCount(); ++i)
        out += (i ? "|" : "") + rule.GetDeclaration(i)->AsText();
    return out;
}

TEST(CSSDeclarations, StyleAttributesSplitIntoPropertiesAndValues) {
    const struct {
        const char* text;
        // "bad" does not mean empty: width::50% is flagged and still yields its declaration. A
        // comment standing before a property is listed as an entry of its own, while one inside a
        // value disappears. After a line end inside quotes the rest is lost, so the colour in that
        // row is not expected.
        const char* result;
    } kCases[] = {
        {"color:red; font-size:12pt", "ok color:red |font-size:12pt "},
        {"color : red ;;; ", "ok color:red "},
        {"'color:red'", "ok color:red "},
        {"\"'color:red'\"", "ok color:red "},
        {"/* note */ color:red", "ok /* note */|color:red "},
        {"// line\ncolor:red", "ok /* line */|color:red "},
        {"color:/*x*/red", "ok color:red "},
        {"color:red // rest of line\n;margin:0", "ok color:red |margin:0 "},
        {"font-family:\"a;b\", c", "ok font-family:\"a;b\" c "},
        {"color:red}margin:1pt", "ok color:red |margin:1pt "},
        {"font.size:12pt", "ok font-size:12pt "},
        {"Font-Weight:BOLD", "ok font-weight:BOLD "},
        {"x-unknown: 3", "ok x-unknown:3 "},
        {"border:1px solid rgb(1, 2, 3)", "ok border:1px solid #010203 "},
        {"background-image:url(http://example.com/a b.png)",
         "ok background-image:url(http://example.com/a b.png) "},
        {"width::50%", "bad width:50% "},
        {"margin", "ok margin:"},
        {"", "ok "},
        // Malformed: a second colon, a line end inside quotes.
        {"a:b:c", "bad a:b:c "},
        {"font-family:'x\ny';color:red", "bad font-family:\"xy\" "},
        {"color:red /* open", "ok color:red "},
        {"color:'open", "ok color:\"open\" "},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        TLXOCSSParserStyle rule(nullptr);
        rule.ParseDeclarations(c.text);
        EXPECT_EQ(Declarations(rule), c.result);
    }
}

TEST(CSSDeclarations, AccessorsAndListForm) {
    TLXOCSSParserStyle rule(nullptr);
    rule.ParseDeclarations(
        "margin: 1pt 2 auto; font-family: 'Arial', Helvetica; color: #00ff00; x.y-z: 1");
    ASSERT_EQ(rule.DeclarationCount(), 4);
    const TLXOCSSParserStyleElement* margin = rule.GetDeclaration(0);
    // Pins the number of "margin" in the property table. Inserting a property before it would
    // shift this number and the 113 checked further down.
    EXPECT_EQ(margin->Property, 69);
    EXPECT_EQ(margin->AsList(true), "margin:1pt,2,auto");
    EXPECT_EQ(margin->AsList(false), "1pt,2,auto");
    EXPECT_EQ(margin->ValueTwipsAt(0, -1, 0), 20);
    EXPECT_EQ(margin->ValueTwipsAt(1, -1, 0), 2880);
    EXPECT_EQ(margin->ValueTwipsAt(1, -1, 1), 40);
    // The -1 passed in is the default. It comes back both for "auto", which is no length, and for
    // index 3, which lies beyond the three values.
    EXPECT_EQ(margin->ValueTwipsAt(2, -1, 0), -1);
    EXPECT_EQ(margin->ValueTwipsAt(3, -1, 0), -1);
    EXPECT_EQ(margin->ValueText("none"), "none");
    EXPECT_EQ(margin->GetAtom(3), nullptr);
    EXPECT_EQ(margin->GetAtom(-1), nullptr);
    const TLXOCSSParserStyleElement* family = rule.GetDeclaration(1);
    EXPECT_EQ(family->ValueText(""), "Arial");
    // IsValue compares the first value only, ignoring case, so the second name in the list does
    // not match. HasIdent finds that one as well.
    EXPECT_TRUE(family->IsValue("ARIAL"));
    EXPECT_FALSE(family->IsValue("helvetica"));
    EXPECT_TRUE(family->HasIdent("helvetica"));
    EXPECT_EQ(family->AsList(true), "font-family:\"Arial\",Helvetica");
    EXPECT_EQ(rule.GetDeclaration(2)->ValueColor(0x123456), 0x00FF00u);
    // 1pt is no colour, so the default comes back unchanged.
    EXPECT_EQ(margin->ValueColor(0x123456), 0x123456u);
    const TLXOCSSParserStyleElement* unknown = rule.GetDeclaration(3);
    EXPECT_EQ(unknown->Property, 0);
    // An unknown property has index 0, yet its own name is kept as it was written. The dot stays
    // too, whereas font.size in the test above is recognised and reads as font-size.
    EXPECT_EQ(unknown->PropertyName(), "x.y-z");
    EXPECT_EQ(rule.GetDeclaration(4), nullptr);
    EXPECT_EQ(CSSPropertyIndex("MSO-STYLE-PARENT"), 113);
    // Index 0 is the answer for unknown names, and its placeholder text is returned for numbers
    // outside the table as well. Looking up the placeholder itself therefore also gives 0.
    EXPECT_EQ(CSSPropertyIndex("XXnameXX"), 0);
    EXPECT_STREQ(CSSPropertyName(0), "XXnameXX");
    EXPECT_STREQ(CSSPropertyName(114), "XXnameXX");
    EXPECT_STREQ(CSSPropertyName(1), "direction");
}

// A rule as "selector(prefix/tag/class/id)" with its declarations, or
// "comment(text)".
std::string RuleText(const TLXOCSSParserStyle& rule) {
    if (rule.IsComment) return "comment(" + rule.CommentText + ")";
    // The slashes stay even when a part is empty, so it is clear which part was filled: #top gives
    // three empty parts before its ID.
    return rule.Selector + "(" + rule.Prefix + "/" + rule.Tag + "/" + rule.Class + "/" + rule.ID +
           ") " + Declarations(rule);
}

TEST(CSSParser, StyleSheetsSplitIntoRulesAndComments) {
    const struct {
        const char* sheet;
        // The result of the whole parse, which is separate from the flag of each rule: p{a{b:c}
        // fails as a sheet although its only rule reads as ok.
        bool ok;
        // One entry for each rule in sheet order. A list such as h1, h2 is expected as two rules
        // with the same declarations, and comments between rules take their own place. For a:hover
        // the part before the colon is the prefix and the part after it the tag.
        std::vector<std::string> rules;
    } kCases[] = {
        {"p { color: red }", true, {"p(/p//) ok color:red "}},
        {"h1, h2 {margin:0}", true, {"h1(/h1//) ok margin:0 ", "h2(/h2//) ok margin:0 "}},
        {"p.note{font-weight:bold} #top{} div#main.wide{width:50%}",
         true,
         {"p.note(/p/note/) ok font-weight:bold ", "#top(///top) ok ",
          "div#main.wide(/div/wide/main) ok width:50% "}},
        {"/* head */ a:hover{color:blue} // tail",
         true,
         {"comment(/* head */)", "a:hover(a/hover//) ok color:blue ", "comment(// tail)"}},
        {"<!-- p{color:red} -->", true, {"p(/p//) ok color:red ", "-->(/-->//) ok "}},
        {"td{font-family:'Courier New',monospace;background:url(\"bg.png\")}",
         true,
         {"td(/td//) ok font-family:\"Courier New\" monospace |background:url(bg.png) "}},
        // Malformed sheets keep what was read.
        {"p{color:red", true, {"p(/p//) ok color:red "}},
        {"p{a{b:c}", false, {"p(/p//) ok ab:c "}},
        {"p{content:'x\n'}", false, {"p(/p//) bad content:\"x\" "}},
        {"", true, {}},
        {"/* open", true, {"comment(/* open)"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.sheet);
        TLXOCSSParser parser;
        EXPECT_EQ(parser.Parse(c.sheet), c.ok);
        std::vector<std::string> rules;
        for (int32_t i = 0; i < parser.RuleCount(); ++i)
            rules.push_back(RuleText(*parser.GetRule(i)));
        EXPECT_EQ(rules, c.rules);
        // An index equal to the count is the first one out of range and must give null.
        EXPECT_EQ(parser.GetRule(parser.RuleCount()), nullptr);
    }
}

TEST(CSSParser, RulesAreMadeOfTheRuleClassAndClearedByParse) {
    // The parser creates its rules through the function passed here, so the caller chooses their
    // class. The cast below confirms that the derived class was really made.
    TLXOCSSParser parser(&MakeCSSRule<TLXOCSSParserStyleLXO>, nullptr);
    parser.Parse("b{font-weight:bold} i{font-style:italic}");
    ASSERT_EQ(parser.RuleCount(), 2);
    EXPECT_NE(dynamic_cast<TLXOCSSParserStyleLXO*>(parser.GetRule(0)), nullptr);
    parser.Parse("u{text-decoration:underline}");
    // A count of 3 would mean that the second parse had added to the two rules of the first
    // instead of replacing them.
    EXPECT_EQ(parser.RuleCount(), 1);
    parser.Clear();
    EXPECT_EQ(parser.RuleCount(), 0);
}

// A style's attributes other than colours, "code=value" in code order, and
// its colours by value.
struct TMapDoc : TEditFixture {
    std::string Attrs(const TLXOTextStyle& style) {
        std::vector<std::pair<int32_t, int32_t>> pairs;
        for (uint32_t entry : style.Attrs())
            pairs.emplace_back(AttrEntryCode(entry), AttrEntryValue(entry));
        // Sorting by code makes the text independent of the order in which attributes were set, so
        // the expected strings list them by code and not in the order of the declarations.
        std::sort(pairs.begin(), pairs.end());
        std::string out;
        for (const auto& [code, value] : pairs) {
            const TAttrCodeInfo* info = AttrCodeInfo(code);
            out += (info ? std::string(info->LongName) : std::to_string(code)) + "=";
            // Colour attributes store an index into the document's colours, so the colour itself
            // is printed to keep the expectations free of table positions. Red appears as #255,
            // yellow as #65535 and blue as #16711680. Index 15 is printed as 0.
            if (info && info->Kind == TAttrValueKind::ColorIndex)
                out += "#" + std::to_string(value == 15 ? 0 : props.GetColor(value));
            else
                out += std::to_string(value);
            out += ";";
        }
        for (int32_t i = 0; i < style.TabCount(); ++i) {
            int32_t position = 0;
            uint8_t fillColor = 0, fill = 0;
            TTabKind kind = TTabKind::tkLeft;
            style.TabGet(i, position, fillColor, fill, kind);
            // Tabs follow all other attributes as position and kind number. In the expected texts
            // 0 is left, 1 right, 2 centred and 3 decimal, so tab4320/1 is a right tab at three
            // inches.
            out += "tab" + std::to_string(position) + "/" + std::to_string(static_cast<int>(kind)) +
                   ";";
        }
        return out;
    }
    std::string Apply(const std::string& declarations, bool charRule, int32_t level = 0) {
        TLXOCSSParserStyleLXO rule(nullptr);
        rule.CharRule = charRule;
        rule.ParseDeclarations(declarations);
        // Each call starts with a new style, so what is printed comes from these declarations
        // alone. The document's properties are shared between calls, and fonts and colours keep
        // their numbers there.
        TLXOTextStyle style(&props);
        ApplyCSSToStyle(rule, &props, &style, level);
        return Attrs(style);
    }
    // Fonts are stored by number as well. Asking the document for the number keeps the expected
    // texts valid whatever position a font gets.
    std::string Font(const char* name) { return std::to_string(props.GetFontNr(name)); }
};

TEST(CSSMapping, DeclarationsSetTheAttributesOfATextStyle) {
    TMapDoc d;
    const std::string arial = d.Font("Arial");
    const std::string courier = d.Font("Courier New");
    const struct {
        const char* css;
        // Decides where some properties go. As a character rule, vertical-align: super sets a
        // character style and background-color the character background. Otherwise super is
        // ignored, middle and bottom set the vertical alignment, and the background fills the
        // paragraph with a shading of 100.
        bool charRule;
        // Font sizes are in hundredths of a point: 10px is 7.5pt, so 750, and 1000pt stops at
        // 65535. In the character styles the mask says which bits are defined and ON which are
        // set, so a mask of 1 alone means explicitly not bold. Border flags are 1 left, 2 top, 4
        // right and 8 bottom, 15 for all. A width of 50% is stored as 5000.
        std::string attrs;
    } kCases[] = {
        // Fonts.
        {"font: 12pt 'Courier New' red", false,
         "CharFont=" + courier + ";CharFontSize=1200;CharColor=#255;"},
        {"font: bold 10px Arial", false, "CharFontSize=750;"},
        {"font-family: \"@MS Sans Serif\", serif", false, "CharFont=" + arial + ";"},
        {"font-family: 'Courier New', Arial", false, "CharFont=" + courier + ";"},
        {"font-size: 12", false, "CharFontSize=1200;"},
        {"font-size: medium", false, "CharFontSize=1100;"},
        {"font-size: 150%", false, "CharFontSize=1100;"},
        {"font-size: 1000pt", false, "CharFontSize=65535;"},
        {"font-style: italic", false, "CharStyleMask=2;CharStyleON=2;"},
        {"font-style: oblique", false, "CharStyleMask=2;CharStyleON=2;"},
        {"font-style: normal", false, "CharStyleMask=2;"},
        {"font-variant: small-caps", false, "CharStyleMask=256;CharStyleON=256;"},
        {"font-weight: bolder", false, "CharStyleMask=1;CharStyleON=1;"},
        {"font-weight: 700", false, "CharStyleMask=1;CharStyleON=1;"},
        {"font-weight: normal", false, "CharStyleMask=1;"},
        {"text-decoration: underline line-through", false, "CharStyleMask=4;CharStyleON=4;"},
        {"text-decoration: line-through", false, "CharStyleMask=8;CharStyleON=8;"},
        {"text-decoration: normal", false, "CharStyleMask=12;"},
        {"color: #FF0000", false, "CharColor=#255;"},
        {"color: red", false, "CharColor=#255;"},
        {"color: rgb(255, 0, 0)", false, "CharColor=#255;"},
        {"color: black", false, "CharColor=#0;"},
        {"color: nothing", false, ""},
        // Vertical alignment and background by kind of rule.
        {"vertical-align: super", true, "CharStyleMask=48;CharStyleON=16;"},
        {"vertical-align: sub", true, "CharStyleMask=48;CharStyleON=32;"},
        {"vertical-align: normal", true, "CharStyleMask=48;"},
        {"vertical-align: middle", false, "VertAlignment=1;"},
        {"vertical-align: bottom", false, "VertAlignment=2;"},
        {"vertical-align: super", false, ""},
        {"background-color: yellow", true, "CharBGColor=#65535;"},
        {"background-color: yellow", false, "BGColor=#65535;ShadingValue=100;"},
        {"background-color: transparent", false, ""},
        // Paragraph layout.
        {"text-align: center", false, "Alignment=1;"},
        {"text-align: justify", false, "Alignment=3;"},
        {"text-indent: -0.5in", false, "IndentFirst=-720;"},
        {"line-height: 150%", false, "LineHeight=150;"},
        {"line-height: 14pt", false, "SpaceBetween=280;"},
        {"line-height: normal", false, ""},
        // Margins and paddings: one to four values, the floor of -36 twips.
        {"margin: 1pt 2pt 3pt 4pt", false,
         "IndentLeft=80;IndentRight=40;SpaceBefore=20;SpaceAfter=60;"},
        {"margin: 1pt 2pt 3pt", false,
         "IndentLeft=40;IndentRight=40;SpaceBefore=20;SpaceAfter=60;"},
        {"margin: 1pt 2pt", false, "IndentLeft=40;IndentRight=40;SpaceBefore=20;SpaceAfter=20;"},
        {"margin: 2", false, "IndentLeft=2880;IndentRight=2880;SpaceBefore=2880;SpaceAfter=2880;"},
        {"margin: auto 1pt", false, "IndentLeft=20;IndentRight=20;"},
        {"margin-left: -1in; margin-top: 3pt", false, "IndentLeft=-36;SpaceBefore=60;"},
        {"margin-right: 1cm; margin-bottom: 0", false, "IndentRight=567;SpaceAfter=0;"},
        {"padding: auto", false, ""},
        {"padding: -1in", false,
         "PaddingLeft=-36;PaddingRight=-36;PaddingTop=-36;PaddingBottom=-36;"},
        {"padding-left: 2pt; padding-top: 1pt; padding-right: 3pt; padding-bottom: 4pt", false,
         "PaddingLeft=40;PaddingRight=60;PaddingTop=20;PaddingBottom=80;"},
        // Borders.
        {"border-left: 1pt dotted red", false,
         "BorderTypeL=5;BorderWidthL=20;BorderColorL=#255;BorderFlags=1;"},
        {"border-top: groove", false, "BorderTypeT=8;BorderFlags=2;"},
        {"border-right: 1in solid", false, "BorderTypeR=0;BorderFlags=4;"},
        {"border-bottom-style: grooved", false, "BorderTypeB=8;BorderFlags=8;"},
        {"border-bottom-style: ridge", false, "BorderTypeB=12;BorderFlags=8;"},
        {"border-left-style: inherit", false, "BorderFlags=1;"},
        {"border-left-style: wavy", false, "BorderTypeL=0;BorderFlags=1;"},
        {"border-top-style: none", false, "BorderTypeT=1;BorderFlags=2;"},
        {"border-top-width: 2pt", false, "BorderWidthT=40;BorderFlags=2;"},
        {"border-top-width: 1in", false, ""},
        {"border-right-color: blue", false, "BorderColorR=#16711680;"},
        {"border-style: double", false, "BorderType=4;BorderFlags=15;"},
        {"border-width: 1px", false, "BorderWidth=15;BorderFlags=15;"},
        {"border-color: lime", false, "BorderColor=#65280;"},
        {"border: 1pt dashed blue", false,
         "BorderWidthL=20;BorderWidthT=20;BorderWidthR=20;BorderWidthB=20;BorderColorL=#16711680;"
         "BorderColorT=#16711680;BorderColorR=#16711680;BorderColorB=#16711680;BorderType=6;"
         "BorderFlags=15;"},
        // Lists, widths, breaks, tabs and styles.
        {"list-style: decimal", false, "NumberMode=1;"},
        {"list-style: square inside", false, "NumberMode=16;"},
        {"list-style: lower-alpha disc", false, "NumberMode=5;"},
        {"list-style: none", false, "NumberMode=0;"},
        {"width: 50%", false, "COLWIDTH_PC=5000;"},
        {"width: 2in", false, "COLWIDTH=2880;"},
        {"page-break-after: always", false, "ParFlags=8192;"},
        {"page-break-before: always", false, "ParFlags=256;"},
        {"page-break-before: auto", false, ""},
        {"tabstop: 1in 2in; tabstop-right: 3in", false, "tab1440/0;tab2880/0;tab4320/1;"},
        {"tabstop-center: 1cm; tabstop-decimal: 2cm", false, "tab567/2;tab1134/3;"},
        // Unknown properties and values are ignored.
        {"zoom: 2; x-y: 3; direction: rtl", false, ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.css);
        std::string expected = c.attrs;
        EXPECT_EQ(d.Apply(c.css, c.charRule), expected);
    }
}

TEST(CSSMapping, BorderTypeOrderLeavesTheCodesInTheirOwnPlaces) {
    // The attribute dump sorts by code; this checks that "border" gives
    // the all-sides type but per-side widths and colours.
    TMapDoc d;
    TLXOCSSParserStyle rule(nullptr);
    rule.ParseDeclarations("border: 2px double");
    TLXOTextStyle style(&d.props);
    ApplyCSSToStyle(rule, &d.props, &style, 0);
    // The -1 is returned for a missing attribute and differs from all three expected values. 2px
    // is 2 * 15 = 30 twips.
    EXPECT_EQ(style.GetAttr(AttrCode::BorderType, -1), 4);
    EXPECT_EQ(style.GetAttr(AttrCode::BorderWidthB, -1), 30);
    EXPECT_EQ(style.GetAttr(AttrCode::BorderFlags, -1), 15);
}

TEST(CSSMapping, StyleNamesLevelsAndPageBreaksOfParagraphs) {
    TMapDoc d;
    TLXOCSSParserStyle rule(nullptr);
    // The quotes make "Heading 1" a single value. Without them it would be two values, and the
    // second half of this test expects two values to name no style.
    rule.ParseDeclarations(
        "mso-style-next: Normal; mso-style-parent: 'Heading 1'; page-break-before: always");
    TLXOTextStyle style(&d.props);
    ApplyCSSToStyle(rule, &d.props, &style, 3);
    std::u16string text;
    ASSERT_TRUE(style.GetAttrString(AttrCode::NextStyle, text));
    EXPECT_EQ(text, u"Normal");
    // The parent is expected as a name under UnresolvedStyle, not as a link to a style, and this
    // document has not been given one called "Heading 1".
    ASSERT_TRUE(style.GetAttrString(AttrCode::UnresolvedStyle, text));
    EXPECT_EQ(text, u"Heading 1");
    EXPECT_EQ(style.GetAttr(AttrCode::NumberLevel, 0), 3);
    EXPECT_EQ(style.GetAttr(AttrCode::ParFlags, 0), kParFlagBreakBefore);
    // Two values name no style; a paragraph gets the break as its state.
    TLXOCSSParserStyle two(nullptr);
    two.ParseDeclarations("mso-style-next: a b; page-break-before: always");
    TParagraph* par = d.Add(u"x");
    ApplyCSSToStyle(two, &d.props, par, 0);
    EXPECT_FALSE(par->GetAttrString(AttrCode::NextStyle, text));
    EXPECT_TRUE(par->HasState(kParPageBreak));
    // The break must be in one place only: a style carries it in ParFlags, as checked above, and a
    // paragraph in its state.
    EXPECT_EQ(par->GetAttr(AttrCode::ParFlags, 0), 0);
    EXPECT_EQ(par->GetAttr(AttrCode::NumberLevel, 0), 0);
}

// "background-image" with a reader: the picture file beside the document
// becomes the style's picture, kept in the document's object list.
TEST(CSSMapping, BackgroundImagesBecomeTheStylesPicture) {
    TMapDoc d;
    // The document can only create objects of registered classes. Without this step no case could
    // end with a picture, not even those whose file exists.
    d.env.RegisterObjectClasses({&testing::TTestPicture::Class()});
    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char folder[] = "/tmp/css_picture_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/bg.png";
    {
        // The inner block closes the stream, so the content is on disk before any rule looks for
        // the file.
        std::ofstream out(path, std::ios::binary);
        out << "picture";
    }
    d.doc.BasePath = std::string(folder) + "/";
    TLXOTextReader reader(&d.doc);
    const struct {
        const char* css;
        // A picture is expected only with a reader. The same url(bg.png) given to a rule without
        // one leaves the paragraph without an object, and that is no error.
        bool withReader;
        bool picture;
    } kCases[] = {
        {"background-image: url('bg.png')", true, true},
        {"background-image: url(bg.png)", true, true},
        {"background-image: url(bg.png)", false, false},
        {"background-image: url(missing.png)", true, false},
        {"background-image: url(bg.unknown)", true, false},
        {"background-image: bg.png", true, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.css);
        TLXOCSSParserStyle rule(c.withReader ? &reader : nullptr);
        rule.ParseDeclarations(c.css);
        // A new paragraph for each case, so a picture set by an earlier row cannot be taken for
        // the result of this one.
        TParagraph* par = d.Add(u"x");
        ApplyCSSToStyle(rule, &d.props, par, 0);
        TLXOObject* object = par->EmbeddedObject();
        EXPECT_EQ(object != nullptr, c.picture);
        if (object) {
            EXPECT_EQ(object->ObjectClass().ClassName(), "TTestPicture");
            // The picture must also be listed among the document's objects and not just be
            // attached to the paragraph.
            EXPECT_GE(d.doc.Objects()->IndexOf(object), 0);
        }
    }
    // The file goes first because rmdir removes only empty folders.
    std::remove(path.c_str());
    rmdir(folder);
}

// A record as "code=value" for each code in its mask, colours by value.
std::string RecordText(TMapDoc& d, const TLXOCharAttrEntry& record) {
    std::string out;
    for (int32_t code = 1; code <= kAttrLastCharCode; ++code) {
        // Codes outside the mask are skipped, while a code that is present with the value 0 is
        // still printed. That is how CharStyleON=0 appears in the expected texts.
        if (!record.Has(code)) continue;
        out += std::string(AttrCodeInfo(code)->LongName) + "=";
        const int32_t value = record.Slot(code);
        if (code == AttrCode::CharColor || code == AttrCode::CharBGColor)
            out += "#" + std::to_string(value == 15 ? 0 : d.props.GetColor(value));
        else
            out += std::to_string(value);
        out += ";";
    }
    return out;
}

TEST(CSSMapping, DeclarationsSetTheValuesOfACharacterAttributeRecord) {
    TMapDoc d;
    const std::string courier = d.Font("Courier New");
    const struct {
        const char* css;
        bool charRule;
        // The results differ from those for text styles in places: super defines only bit 16
        // instead of the mask 48, text-decoration: none only bit 4, and an unknown colour gives #0
        // where a style stays untouched. When a property is repeated the later one wins, so bold
        // followed by normal leaves the bit defined but off. Paragraph properties such as margin
        // leave no trace.
        std::string record;
    } kCases[] = {
        {"font: 12 'Courier New'", false, "CharFont=" + courier + ";CharFontSize=1200;"},
        {"font-family: \"Courier New\"", false, "CharFont=" + courier + ";"},
        {"font-size: 9pt", false, "CharFontSize=900;"},
        {"font-size: large", false, "CharFontSize=1100;"},
        {"font-size: 1000pt", false, "CharFontSize=65535;"},
        {"font-weight: bold; font-style: italic", false, "CharStyleMask=3;CharStyleON=3;"},
        {"font-weight: bold; font-weight: normal", false, "CharStyleMask=1;CharStyleON=0;"},
        {"font-variant: small-caps", false, "CharStyleMask=256;CharStyleON=256;"},
        {"text-decoration: none", false, "CharStyleMask=4;CharStyleON=0;"},
        {"text-decoration: underline", false, "CharStyleMask=4;CharStyleON=4;"},
        {"text-decoration: line-through", false, "CharStyleMask=8;CharStyleON=8;"},
        {"text-transform: uppercase", false, "CharStyleMask=128;CharStyleON=128;"},
        {"text-transform: capitalize", false, "CharStyleMask=128;CharStyleON=128;"},
        {"text-transform: lowercase", false, "CharStyleMask=128;CharStyleON=0;"},
        {"vertical-align: super", true, "CharStyleMask=16;CharStyleON=16;"},
        {"vertical-align: sub", true, "CharStyleMask=32;CharStyleON=32;"},
        {"vertical-align: normal", true, "CharStyleMask=48;CharStyleON=0;"},
        {"vertical-align: super", false, ""},
        {"background-color: red", true, "CharBGColor=#255;"},
        {"background-color: none", true, "CharBGColor=#16777215;"},
        {"background-color: red", false, ""},
        {"color: #0000FF", false, "CharColor=#16711680;"},
        {"color: bogus", false, "CharColor=#0;"},
        {"margin: 1in; list-style: disc", false, ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.css);
        TLXOCSSParserStyleLXO rule(nullptr);
        rule.CharRule = c.charRule;
        rule.ParseDeclarations(c.css);
        // A fresh record for each row, because ApplyCSSToCharAttr fills in the one it is given,
        // and values left from an earlier row would appear in the text.
        TLXOCharAttrEntry record;
        ApplyCSSToCharAttr(rule, &d.props, record);
        EXPECT_EQ(RecordText(d, record), c.record);
    }
}

}  // namespace
}  // namespace css_test
}  // namespace richtext
