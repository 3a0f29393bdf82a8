// Attribute text forms of the holder: attribute strings written and read
// back, names, raw codes, tabs, quoting, hostile text, copies between
// documents, and CSS declarations.
#include "richtext/model/attrtext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "richtext/model/attrholder.h"
#include "richtext/model/helpers.h"
#include "richtext/model/tests/attr_doubles.h"

namespace richtext {
namespace attrtext_test {
namespace {

using testing::TTestProps;
using testing::TTestStyleSheet;

// A document's tables: properties with a style sheet.
struct Tables {
    TTestProps props;
    TTestStyleSheet sheet;
    Tables() {
        // The two members point at each other, so a Tables object is always declared in place:
        // props.Sheet holds the address of the sibling sheet, and a copied object would still
        // refer to the sheet of the first one.
        props.Sheet = &sheet;
        sheet.SetProps(&props);
    }
};

// A tab stop with its fill colour by name.
std::string TabText(const TLXORTFProps& props, uint32_t t) {
    // The fill colour is a palette index and means nothing outside its own document, so it goes
    // out by name. Position, kind and fill are plain numbers and compare directly.
    return "tab" + std::to_string(TabStopPos(t)) + "/" +
           std::to_string(static_cast<int32_t>(TabStopKind(t))) + "/" +
           std::to_string(TabStopFill(t)) + "/" +
           AttrColorText(props.GetColor(TabStopFillColor(t))) + ";";
}

// "code=value" per entry, in list order, with string codes resolved and
// fonts and colours by name, so that holders of different documents compare.
std::string Dump(const TLXOTextStyle& h) {
    std::string text;
    for (uint32_t e : h.Attrs()) {
        // An entry packs code and value into one 32-bit word. IndentLeft set to 720, for instance,
        // comes out as "17=720;".
        const int32_t code = AttrEntryCode(e);
        const int32_t value = AttrEntryValue(e);
        const TAttrCodeInfo* info = AttrCodeInfo(code);
        text += std::to_string(code) + "=";
        // The font is tested by code before the value kind is looked at. The table information may
        // be null, so the later branches test the pointer first, and a code without information
        // ends up in the last branch as a plain number.
        if (code == AttrCode::CharFont) {
            text += h.Props()->GetFontName(value);
        } else if (info && info->Kind == TAttrValueKind::ColorIndex) {
            text += AttrColorText(h.Props()->GetColor(value));
        } else if ((info && info->Kind == TAttrValueKind::StringIndex) ||
                   code == AttrCode::NextStyle || code == AttrCode::UnresolvedStyle) {
            // NextStyle and UnresolvedStyle are named by code besides the string kind, because
            // their values are string-table indices too. Without that, dumps of two documents
            // would differ by index although the texts agree.
            text += WideToAnsi(1252, h.IndexToString(value));
        } else {
            text += std::to_string(value);
        }
        text += ";";
    }
    // Tabs follow the attributes, so a test can cut off the start of a dump to look at attributes
    // alone.
    for (uint32_t t : h.Tabs()) text += TabText(*h.Props(), t);
    return text;
}

// A holder with one attribute of every way a value is written.
void FillMixed(TLXOTextStyle& h) {
    h.SetFontName("Georgia");
    h.SetAttr(AttrCode::CharFontSize, 1100);
    h.SetAttr(AttrCode::CharStyleMask, 5);
    h.SetAttr(AttrCode::CharStyleON, 1);
    h.SetAttrColor(AttrCode::CharColor, 0x0000FF);
    h.SetAttr(AttrCode::IndentLeft, 720);
    h.SetAttr(AttrCode::IndentFirst, -360);
    h.SetAttrString(AttrCode::NumberTEXTB, u"(");
    h.SetAttrString(AttrCode::NumberTEXT, u"\x01.");
    h.SetAttr(AttrCode::ParKeepN, 1);
    h.SetAttr(AttrCode::ParesC, 2);
    h.SetAttr(AttrCode::ParesO, 3);
    h.SetAttr(AttrCode::ParesP, 4);
    // Code 200 is expected as "P200:77;" in the named forms as well, so it covers the numeric
    // fallback of the writer.
    h.SetAttr(200, 77);
    // The first two tabs share fill 1, and the third goes back to fill 0 with a colour of its own.
    // That makes the writer emit a fill once for two tabs, and then a change of both fill and
    // colour.
    h.TabAdd(720, TTabKind::tkRight, 0, 1);
    h.TabAdd(1440, TTabKind::tkDecimal, 0, 1);
    h.TabAdd(2880, TTabKind::tkLeft, static_cast<uint8_t>(h.Props()->GetColorNr(0x00FF00)), 0);
}

TEST(AttrText, WritesEachFormAsListed) {
    Tables t;
    TLXOTextStyle h(&t.props);
    FillMixed(h);
    // Font and colour indices depend on what the tables already hold, so the numeric form is built
    // from the indices read back instead of from fixed numbers.
    const int32_t font = h.GetAttr(AttrCode::CharFont, 0);
    const int32_t red = h.GetAttr(AttrCode::CharColor, 0);
    struct Case {
        bool charCodesByName, shortNames, raw;
        std::string expected;
    };
    // Fill and fill colour are running settings that apply to the tabs after them and are written
    // only on a change: "TabFill:1;" covers the tabs at 720 and 1440, and "TabFill:0;" must appear
    // again before the one at 2880.
    const std::string tail =
        "TabFill:1;TabR:720;TabD:1440;TabFill:0;TabFillColor:clLime;TabL:2880;";
    // With charCodesByName off, only the character codes turn into numbers (P1, P3, P6, P7, P8),
    // and the colour becomes its index instead of clRed. Paragraph codes such as IndentLeft keep
    // their names.
    const Case kCases[] = {
        {true, false, false,
         "CharFont:'Georgia';CharFontSize:1100;CharStyleMask:5;CharStyleON:1;CharColor:clRed;"
         "IndentLeft:720;IndentFirst:-360;NumberTEXTB:'(';NumberTextW:'\x01.';ParKeepN:1;"
         "paresC:2;paresO:3;paresP:4;P200:77;" +
             tail},
        // Short names: the second code of a shared short name goes raw.
        {true, true, false,
         "cF:'Georgia';cS:1100;cSM:5;cSO:1;cC:clRed;IL:720;IF:-360;NTB:'(';NumberTextW:'\x01.';"
         "ParKeepN:1;P158:2;resO:3;P167:4;P200:77;" +
             tail},
        {false, false, false,
         "P1:" + std::to_string(font) + ";P3:1100;P6:5;P7:1;P8:" + std::to_string(red) +
             ";IndentLeft:720;IndentFirst:-360;NumberTEXTB:'(';NumberTextW:'\x01.';ParKeepN:1;"
             "paresC:2;paresO:3;paresP:4;P200:77;" +
             tail},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.expected);
        // The first argument turns on the name lines and the last one the tabs. Here the name
        // lines stay off, so the texts hold attributes and tabs only.
        EXPECT_EQ(h.WriteAttrString(false, c.charCodesByName, c.shortNames, c.raw, true),
                  c.expected);
    }
    EXPECT_EQ(h.GetAttrText(), kCases[0].expected);
    // Raw: every code as a number, every tab as its packed word.
    std::string raw;
    // The expected text is put together from the packed entries themselves. The tab word is
    // printed as a signed number, so a word with its top bit set would appear negative.
    for (uint32_t e : h.Attrs())
        raw +=
            "P" + std::to_string(AttrEntryCode(e)) + ":" + std::to_string(AttrEntryValue(e)) + ";";
    for (uint32_t tab : h.Tabs()) raw += "Tab:" + std::to_string(static_cast<int32_t>(tab)) + ";";
    EXPECT_EQ(h.WriteAttrString(false, true, false, true, true), raw);
    // Turning tabs off must drop exactly the tail, including its TabFill and TabFillColor
    // settings, and leave the attributes as they were.
    EXPECT_EQ(h.WriteAttrString(false, true, false, false, false),
              kCases[0].expected.substr(0, kCases[0].expected.size() - tail.size()));
}

TEST(AttrText, EveryFormReadsBackToAnEqualHolder) {
    Tables t;
    TLXOTextStyle h(&t.props);
    FillMixed(h);
    struct Case {
        bool charCodesByName, shortNames, raw;
    };
    // The raw rows also vary the name options, which must not disturb a text made of numbers only.
    const Case kCases[] = {{true, false, false}, {true, true, false}, {false, false, false},
                           {false, true, false}, {true, false, true}, {true, true, true}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::to_string(c.charCodesByName) + std::to_string(c.shortNames) +
                     std::to_string(c.raw));
        const std::string text =
            h.WriteAttrString(false, c.charCodesByName, c.shortNames, c.raw, true);
        TLXOTextStyle back(&t.props);
        back.SetAttr(AttrCode::IndentRight, 5);  // cleared by reading without merge
        // The reader has to be told the same shortNames value the writer used: "IL" is unknown
        // when long names are expected, and would be dropped without an error.
        back.ReadAttrString(text, false, c.shortNames);
        // Both holders use the same tables, so indices can be compared directly. Attributes and
        // tabs are separate lists and need one check each.
        EXPECT_TRUE(back.AttrsEqual(&h)) << text << "\n" << Dump(back);
        EXPECT_TRUE(back.TabsEqual(&h)) << text << "\n" << Dump(back);
    }
}

TEST(AttrText, SharedShortNamesReadBackAsTheCodeWritten) {
    struct Case {
        const char* text;
        bool shortNames;
        std::string expected;
    };
    // "ParKeepN" is the short name of 94 and 158, and "resO" that of 166 and 167; a look-up by
    // short name gives the lower code. The numeric form P158 or P167 works in both modes. The long
    // name of 142 ends in a blank, which is why "LINENUM_START :3" is found by long name and
    // "LINENUM_START:4" by short name only.
    const Case kCases[] = {
        {"ParKeepN:1;", true, "94=1;"},
        {"resO:1;", true, "166=1;"},
        {"ParKeepN:1;", false, "94=1;"},  // also the long name of 94
        {"resO:1;", false, ""},
        {"paresC:1;paresP:2;", false, "158=1;167=2;"},
        {"P158:1;P167:2;", true, "158=1;167=2;"},
        // The look-up: short names exact, long names in any case.
        {"IL:720;IF:-360;", true, "17=720;19=-360;"},
        {"IL:720;IF:-360;", false, ""},
        {"il:720;", true, ""},
        {"indentleft:720;INDENTRIGHT:10;", false, "17=720;18=10;"},
        {"LINENUM_START :3;LINENUM_START:4;", false, "142=3;"},
        {"LINENUM_START:4;", true, "142=4;"},
    };
    Tables t;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        TLXOTextStyle h(&t.props);
        h.ReadAttrString(c.text, false, c.shortNames);
        EXPECT_EQ(Dump(h), c.expected);
    }
    // Writing with short names and reading back keeps each code.
    for (uint8_t code :
         {AttrCode::ParKeepN, AttrCode::ParesC, AttrCode::ParesO, AttrCode::ParesP}) {
        SCOPED_TRACE(code);
        TLXOTextStyle h(&t.props);
        h.SetAttr(code, 1);
        TLXOTextStyle back(&t.props);
        // ParesC and ParesP go out as P158 and P167. Written with their shared short names, they
        // would come back as 94 and 166.
        back.ReadAttrString(h.WriteAttrString(false, true, true, false, true), false, true);
        EXPECT_EQ(Dump(back), std::to_string(code) + "=1;");
    }
    EXPECT_EQ(FindAttrCode("ParKeepN", true), AttrCode::ParKeepN);
    EXPECT_EQ(FindAttrCode("resO", true), AttrCode::ParesO);
    // The third argument is the last code searched, and 0 means not found. "cF" belongs to code 1
    // and so lies within the character codes.
    EXPECT_EQ(FindAttrCode("NT", true, kAttrLastCharCode), 0);
    EXPECT_EQ(FindAttrCode("cF", true, kAttrLastCharCode), AttrCode::CharFont);
    EXPECT_STREQ(AttrCodeInfo(AttrCode::ParesC)->ShortName,
                 "ParKeepN");  // the table keeps its names
    EXPECT_STREQ(AttrCodeInfo(AttrCode::ParesP)->ShortName, "resO");
    for (int32_t code = 1; code <= kAttrCodeCount; ++code)
        EXPECT_EQ(ShortNameReadsBack(code), code != AttrCode::ParesC && code != AttrCode::ParesP)
            << code;
}

TEST(AttrText, ItemGrammar) {
    Tables t;
    struct Case {
        // Expected texts are dumps, so an item the reader drops is simply missing, and an empty
        // text means that no attribute or tab was kept. A bad item does not stop the ones after
        // it.
        const char* text;
        std::string expected;
    };
    // Values are limited to the signed 24 bits an entry can hold: 2147483647 becomes 8388607 and
    // -2147483648 becomes -8388608. A number too big for 32 bits, such as 99999999999, drops its
    // item instead. Blanks before a name or after the colon are skipped, but one before the
    // semicolon spoils the number. Numeric codes run from 1 to 255 without leading zeros, so P0,
    // P300 and P01 are ignored.
    const Case kCases[] = {
        {"IndentLeft:720 ;", ""},  // the trailing blank is part of the number
        {"IndentLeft: 720;", "17=720;"},
        {" \t\r\nIndentLeft:720; \n IndentRight:10 \n ;SpaceAfter:1", "17=720;21=1;"},
        {"IndentLeft:720;;IndentRight:10;", "17=720;"},  // the name ";IndentRight" is unknown
        {"IndentLeft:720", "17=720;"},
        {"IndentLeft", ""},
        {"IndentLeft:-", ""},
        {"IndentLeft:+5;", ""},
        {"IndentLeft:0x10;", ""},
        {"IndentLeft:12ab;IndentRight:4;", "18=4;"},
        {"IndentLeft:99999999999;IndentRight:4;", "18=4;"},
        {"IndentLeft:2147483647;IndentRight:-2147483648;", "17=8388607;18=-8388608;"},
        {"IndentLeft:abc;", ""},
        {"CharColor:clRed;", "8=clRed;"},
        {"CharColor:red;IndentLeft:720;IndentLeft:none;", "8=clRed;"},
        {"Name:'abc", ""},
        {"P17:720;P0:5;P300:5;P17x:5;P9999999999:5;P255:6;P1:'x';", "17=720;255=6;"},
        {"P:5;P01:5;", ""},
        {"TabFill:9;TabL:100;", TabText(t.props, MakeTabStop(100, TTabKind::tkLeft, 1, 0))},
        {"TabR:99999999;TabC:-99999999;",
         TabText(t.props, MakeTabStop(kTabPosMax, TTabKind::tkRight, 0, 0)) +
             TabText(t.props, MakeTabStop(kTabPosMin, TTabKind::tkCenter, 0, 0))},
        {"Tab:-1;", TabText(t.props, 0xFFFFFFFFu)},
        {"Tab:5;", TabText(t.props, 5)},
        {"TabBar:10;TabBar:10;", TabText(t.props, MakeTabStop(10, TTabKind::tkBarTab, 0, 0))},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        TLXOTextStyle h(&t.props);
        h.ReadAttrString(c.text, false, false);
        // Tab positions out of range are moved to kTabPosMax or kTabPosMin, not dropped. "Tab:"
        // takes the packed word unchanged, so -1 gives 0xFFFFFFFF. A second bar tab at position 10
        // adds nothing.
        EXPECT_EQ(Dump(h), c.expected);
    }
    // A quoted value is a string-table index whatever the code.
    TLXOTextStyle h(&t.props);
    h.ReadAttrString("CharColor:'clRed';CharFontSize:\"1100\";", false, false);
    // AddString serves as a look-up here: the text is already in the table from the read, and
    // adding it again must give the same index. The colour name in quotes is therefore not turned
    // into a colour.
    EXPECT_EQ(h.GetAttr(AttrCode::CharColor, 0), t.props.AddString(u"clRed"));
    EXPECT_EQ(h.GetAttr(AttrCode::CharFontSize, 0), t.props.AddString(u"1100"));
}

TEST(AttrText, ScannerStopsAtTheEndOfTheText) {
    struct Case {
        std::string text;
        std::vector<std::string> items;  // name|form|text
    };
    // An unclosed quote takes the rest of the text, so "x;b:1" is one value and b is no item. Text
    // without a colon gives no item, while a lone colon gives one with an empty name. The length 8
    // is passed for the text with a zero byte, since the literal would otherwise end there; the
    // scanner skips that byte before the name b.
    const Case kCases[] = {
        {"a:'x", {"a|q|x"}},
        {"a:\"x;b:1", {"a|q|x;b:1"}},
        {"a:", {"a|p|"}},
        {"a: ", {"a|p|"}},
        {"a b :1;c:-7", {"a b |n|1", "c|n|-7"}},
        {std::string("a:1;\0b:2", 8), {"a|n|1", "b|n|2"}},
        {"x", {}},
        {"", {}},
        {":", {"|p|"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> items;
        ForEachAttrItem(c.text, [&items](const TAttrTextItem& item) {
            // The item text comes without its quotes, so the form has to be recorded beside it to
            // tell a quoted value from a number or plain text.
            const char* form = item.Form == TAttrItemForm::Quoted   ? "q"
                               : item.Form == TAttrItemForm::Number ? "n"
                                                                    : "p";
            items.push_back(std::string(item.Name) + "|" + form + "|" + std::string(item.Text));
        });
        EXPECT_EQ(items, c.items);
    }
}

TEST(AttrText, QuotesInNamesAndValuesReadBackWhole) {
    struct Case {
        std::string name;      // holder name, next style and values
        std::string nameItem;  // how the name line is written
        std::string valueItem;
    };
    // Single quotes are the default, and double quotes are used when the text itself contains a
    // single one. The reader knows no escape, so a text with both kinds cannot be kept whole.
    const Case kCases[] = {
        {"Plain", "Name:'Plain';", "NumberTEXTB:'Plain';"},
        {"O'Brien", "Name:\"O'Brien\";", "NumberTEXTB:\"O'Brien\";"},
        {"say \"hi\"", "Name:'say \"hi\"';", "NumberTEXTB:'say \"hi\"';"},
        // Both quote characters: the name loses its single quotes, the value
        // keeps its form and reads back short.
        {"it's \"x\"", "Name:'its \"x\"';", "NumberTEXTB:'it's \"x\"';"},
    };
    Tables t;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TLXOTextStyle h(&t.props);
        h.SetName(c.name);
        // Holder names are 8-bit text and string attributes are wide, so the same sample passes
        // through code page 1252 to be used for both.
        h.SetAttrString(AttrCode::NumberTEXTB, AnsiToWide(1252, c.name));
        const std::string text = h.WriteAttrString(true, true, false, false, true);
        EXPECT_EQ(text, c.nameItem + c.valueItem);
        TLXOTextStyle back(&t.props);
        back.ReadAttrString(text, false, false);
        // With both quote characters present only the name is checked, against its form without
        // single quotes; a full round trip is expected for the other rows.
        const bool both =
            c.name.find('\'') != std::string::npos && c.name.find('"') != std::string::npos;
        if (!both) {
            EXPECT_EQ(back.GetName(), c.name);
            EXPECT_EQ(Dump(back), "34=" + c.name + ";");
        } else {
            EXPECT_EQ(back.GetName(), "its \"x\"");
        }
    }
    // A font name with a single quote.
    TLXOTextStyle h(&t.props);
    h.SetFontName("Sam's Hand");
    EXPECT_EQ(h.GetAttrText(), "CharFont:\"Sam's Hand\";");
    // The font travels by name, so reading into a document with its own tables must find or add
    // the same font there.
    Tables other;
    TLXOTextStyle back(&other.props);
    back.ReadAttrString(h.GetAttrText(), false, false);
    EXPECT_EQ(Dump(back), "1=Sam's Hand;");
    // NumberTextW drops single quotes only when both kinds are present.
    TLXOTextStyle n(&t.props);
    n.SetAttrString(AttrCode::NumberTEXT, u"a'b");
    EXPECT_EQ(n.GetAttrText(), "NumberTextW:\"a'b\";");
    n.SetAttrString(AttrCode::NumberTEXT, u"a'b\"");
    EXPECT_EQ(n.GetAttrText(), "NumberTextW:'ab\"';");
}

TEST(AttrText, NameLinesAndStyles) {
    Tables t;
    t.sheet.Add(101, &t.props, "Heading 1");
    TLXOTextStyle h(&t.props);
    h.SetName("Body");
    h.SetStyleID(101);
    h.SetAttrString(AttrCode::NextStyle, u"Text");
    h.SetAttr(AttrCode::IndentLeft, 5);
    // Name, style and next style come first and in this order, whatever the order of the calls.
    // The next style is stored as an attribute but is written as "Next:" and not a second time
    // among the attributes.
    EXPECT_EQ(h.WriteAttrString(true, true, false, false, true),
              "Name:'Body';Style:'Heading 1';Next:'Text';IndentLeft:5;");
    EXPECT_EQ(h.GetAttrText(), "IndentLeft:5;");
    // A holder whose style is itself writes no style line.
    t.sheet.Add(102, &t.props, "Self");
    TLXOTextStyle* self = t.sheet.Style(102);
    // The style now names itself as its base. Writing that would make a style refer to itself when
    // read back, so the line is left out.
    self->SetStyleID(102);
    EXPECT_EQ(self->WriteAttrString(true, true, false, false, true), "Name:'Self';");

    struct Case {
        const char* text;
        bool merge;
        const char* name;
        int32_t styleID;
        std::string dump;
    };
    // A style is found by name in any case, so 'heading 1' gives 101. A missing one leaves the ID
    // at 7 and keeps its name under code 182. When merging, the name, style and next lines are
    // skipped. The item "NAME" is accepted in capitals, but "style" and "next" in small letters
    // are not.
    const Case kCases[] = {
        {"Name:'A';Style:'heading 1';Next:'B';", false, "A", 101, "181=B;"},
        {"NAME:'A';Style:'Missing';", false, "A", 7, "182=Missing;"},
        {"Name:'A';Style:'Heading 1';Next:'B';IndentLeft:1;", true, "Old", 7, "17=1;"},
        {"style:'Heading 1';next:'B';", false, "Old", 7, ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        TLXOTextStyle r(&t.props);
        // The holder starts with a name and style ID that the texts do not use, so a line that was
        // ignored shows as "Old" and 7.
        r.SetName("Old");
        r.SetStyleID(7);
        r.ReadAttrString(c.text, c.merge, false);
        EXPECT_EQ(r.GetName(), c.name);
        EXPECT_EQ(r.StyleID(), c.styleID);
        EXPECT_EQ(Dump(r), c.dump);
    }
    // A locked name stays; the reader does not raise.
    TLXOTextStyle locked(&t.props);
    locked.SetName("Fixed");
    // The lock is added to the flags already set, so other state bits stay. It has to come after
    // SetName, which is meant to take effect here.
    locked.SetStateFlags(locked.StateFlags() | TLXOTextStyle::kNameLocked);
    locked.ReadAttrString("Name:'Other';IndentLeft:3;", false, false);
    EXPECT_EQ(locked.GetName(), "Fixed");
    EXPECT_EQ(Dump(locked), "17=3;");
}

TEST(AttrText, MergeKeepsWhatTheTextDoesNotName) {
    Tables t;
    TLXOTextStyle h(&t.props);
    h.SetAttr(AttrCode::IndentLeft, 1);
    h.SetAttr(AttrCode::IndentRight, 2);
    h.TabAdd(100, TTabKind::tkLeft, 0, 0);
    // A named attribute replaces its old value, so IndentRight goes from 2 to 3 without a second
    // entry. Tabs are added to the list, and the one at 100 remains.
    h.ReadAttrString("IndentRight:3;TabR:200;", true, false);
    EXPECT_EQ(Dump(h), "17=1;18=3;" + TabText(t.props, MakeTabStop(100, TTabKind::tkLeft, 0, 0)) +
                           TabText(t.props, MakeTabStop(200, TTabKind::tkRight, 0, 0)));
    // Without merge, locked tabs survive the clearing.
    h.SetLayoutFlags(TLXOTextStyle::kTabsLocked);
    h.ReadAttrString("IndentLeft:4;", false, false);
    EXPECT_EQ(h.TabCount(), 2);
    // Only the first five characters are compared because the texts of the two surviving tabs
    // follow the attribute.
    EXPECT_EQ(Dump(h).substr(0, 5), "17=4;");
}

TEST(AttrText, StyleElementItems) {
    Tables t;
    testing::TTestNumbering numbering;
    TLXORTFNumberingStyle& style = numbering.Add(101, &t.props);
    TLXOTextStyle* holder = style.TextStyle();
    // The element passed along receives LevelInGroup in its own field, while NumberLevel goes into
    // the holder as code 32. Unknown names are skipped.
    holder->ReadAttrStringEx(&style, "LevelInGroup:3;NumberLevel:2;Unknown:5;", false, false);
    EXPECT_EQ(style.LevelInGroup, 3);
    EXPECT_EQ(Dump(*holder), "32=2;");
    holder->ReadAttrStringEx(&style, "LevelInGroup:0;LevelInGroup:-4;", false, false);
    EXPECT_EQ(style.LevelInGroup, 3);  // only positive values
    holder->ReadAttrString("LevelInGroup:5;", false, false);
    EXPECT_EQ(style.LevelInGroup, 3);  // without element
    // A paragraph style has no level; its default mark and lock bits read.
    TLXORTFStyleElement& body = t.sheet.Add(102, &t.props, "Body");
    using Lock = TLXORTFStyleElementLockOption;
    // LevelInGroup has no effect on a paragraph style and stays 0, but Default and NoClear do
    // reach the element.
    body.TextStyle()->ReadAttrStringEx(&body, "LevelInGroup:4;Default:1;NoClear:1;", false, false);
    EXPECT_EQ(body.LevelInGroup, 0);
    EXPECT_TRUE(body.IsDefault());
    EXPECT_EQ(body.Locked(), TLXORTFStyleElementLock{Lock::lxoClearDoesNotDelete});
    // Lock bits add up over several reads: NoClear from the call before stays, and NoOverride
    // joins it. Zero or negative values do not take a bit away.
    body.TextStyle()->ReadAttrStringEx(&body, "NoOverride:1;Default:0;NoClear:-1;", false, false);
    EXPECT_TRUE(body.IsDefault());  // only positive values
    EXPECT_EQ(body.Locked(),
              (TLXORTFStyleElementLock{Lock::lxoClearDoesNotDelete, Lock::lxoLoadDoesNotOverride}));
}

TEST(AttrText, AssignBetweenDocumentsTranslatesFontsColoursStringsAndStyles) {
    Tables a;
    Tables b;
    // Filling the target tables first moves their indices. Without this, a plain copy of the
    // numbers could pass the test by chance.
    b.props.GetFontNr("Verdana");  // so that indices differ
    b.props.GetColorNr(0x123456);
    b.props.AddString(u"filler");
    // The same style name has different IDs, 101 and 105, so the assignment must go by name to end
    // at 105.
    a.sheet.Add(101, &a.props, "Quote");
    b.sheet.Add(105, &b.props, "Quote");
    TLXOTextStyle src(&a.props);
    src.SetAttrString(AttrCode::NextStyle, u"Body");
    FillMixed(src);
    src.SetName("Src");
    src.SetStyleID(101);
    TLXOTextStyle dst(&b.props);
    // This attribute is absent from the source and must be gone afterwards: assigning replaces the
    // list instead of merging into it.
    dst.SetAttr(AttrCode::IndentRight, 9);
    dst.AssignAttrs(&src);
    // Dumps resolve names through each holder's own tables, so equal dumps together with different
    // font indices show that the values were translated.
    EXPECT_EQ(Dump(dst), Dump(src));
    EXPECT_NE(dst.GetAttr(AttrCode::CharFont, 0), src.GetAttr(AttrCode::CharFont, 0));
    EXPECT_EQ(dst.GetName(), "Src");
    EXPECT_EQ(dst.StyleID(), 105);
    // A style the target lacks is kept by name.
    a.sheet.Add(102, &a.props, "Only here");
    src.SetStyleID(102);
    TLXOTextStyle dst2(&b.props);
    dst2.AssignAttrs(&src);
    // The target has no style of that name, so its style ID is 0, and the name is kept as an
    // unresolved style under code 182.
    EXPECT_EQ(dst2.StyleID(), 0);
    EXPECT_NE(Dump(dst2).find("182=Only here;"), std::string::npos);
    // Locked tabs stay.
    TLXOTextStyle locked(&b.props);
    locked.TabAdd(50, TTabKind::tkLeft, 0, 0);
    locked.SetLayoutFlags(TLXOTextStyle::kTabsLocked);
    locked.AssignAttrs(&src);
    ASSERT_EQ(locked.TabCount(), 1);
    EXPECT_EQ(locked.Tabs()[0], MakeTabStop(50, TTabKind::tkLeft, 0, 0));
    // Within one document the list is copied as it is.
    TLXOTextStyle same(&a.props);
    same.AssignAttrs(&src);
    // Shared tables allow the raw entries to be compared. The holder name is not taken over here,
    // unlike in the copy to another document above.
    EXPECT_EQ(same.Attrs(), src.Attrs());
    EXPECT_EQ(same.GetName(), "");
}

TEST(AttrText, ColourIndexZeroIsNoColour) {
    // Palette index 0 is no colour whatever the palette keeps there: a tab
    // fill colour going back to it, and a colour code holding it, are
    // written as no colour; reading that text back sets the code to index 0
    // again (the automatic colour), so that the text is the same.
    Tables t;
    TLXOTextStyle h(&t.props);
    h.SetAttr(AttrCode::CharColor, 0);
    // Index 15 reads as clBlack and gives the next tab a colour to go back from. With both tabs at
    // index 0, the return to clNone would not be covered.
    h.TabAdd(10, TTabKind::tkLeft, 15, 0);
    h.TabAdd(20, TTabKind::tkLeft, 0, 0);
    const std::string text = h.GetAttrText();
    EXPECT_EQ(text, "CharColor:clNone;TabFillColor:clBlack;TabL:10;TabFillColor:clNone;TabL:20;");
    TLXOTextStyle back(&t.props);
    back.ReadAttrString(text, false, false);
    EXPECT_EQ(back.GetAttrText(), text);
    // Starting at -1 makes sure that the 0 checked below was set by FindAttr, whose result also
    // shows that the entry exists and is not just a default.
    int32_t index = -1;
    EXPECT_TRUE(back.FindAttr(AttrCode::CharColor, index));
    EXPECT_EQ(index, 0);
    EXPECT_TRUE(back.TabsEqual(&h));
}

TEST(AttrText, ColourTexts) {
    struct Case {
        platform::TColor color;
        const char* attr;
        const char* css;
    };
    // Colours keep red in the low byte, so 0x123456 becomes "#563412" in CSS, while the attribute
    // text prints the number as it is in eight hex digits. A colour such as clMoneyGreen has an
    // attribute name but goes to CSS in hex. For clWindow the CSS uses the low three bytes only.
    const Case kCases[] = {
        {0x000000, "clBlack", "black"},
        {0x0000FF, "clRed", "red"},
        {0xC0DCC0, "clMoneyGreen", "#C0DCC0"},
        {0xF0CAA6, "clSkyBlue", "#A6CAF0"},
        {0x1FFFFFFF, "clNone", "transparent"},
        {0x123456, "$00123456", "#563412"},
        {platform::clWindow, "$FF000005", "#050000"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.attr);
        EXPECT_EQ(AttrColorText(c.color), c.attr);
        EXPECT_EQ(CSSColorText(c.color), c.css);
    }
}

// The CSS of a holder built from (code, value) pairs.
std::string CSS(std::initializer_list<std::pair<uint8_t, int32_t>> attrs, bool charAttrs = true,
                bool lineEnd = false, bool borders = true, bool withoutIndents = false) {
    // The tables are shared by all calls, which is fine as long as the pairs carry plain numbers;
    // a colour or string index would depend on earlier calls.
    static Tables t;
    TLXOTextStyle h(&t.props);
    for (const auto& a : attrs) h.SetAttr(a.first, a.second);
    return h.WriteCSS(charAttrs, lineEnd, borders, withoutIndents);
}

TEST(AttrText, CSSDeclarations) {
    // Lengths are in twips, 1440 to the inch. With the four margins set, the shortest shorthand is
    // used: two values when top equals bottom and left equals right, one when all are equal,
    // otherwise four.
    EXPECT_EQ(CSS({{AttrCode::IndentLeft, 1440},
                   {AttrCode::IndentRight, 1440},
                   {AttrCode::SpaceBefore, 0},
                   {AttrCode::SpaceAfter, 0}}),
              "margin:0.00in 1.00in;");
    EXPECT_EQ(CSS({{AttrCode::IndentLeft, 720}}), "margin-left:0.50in;");
    EXPECT_EQ(CSS({{AttrCode::IndentLeft, 720},
                   {AttrCode::IndentRight, 720},
                   {AttrCode::SpaceBefore, 720},
                   {AttrCode::SpaceAfter, 720}}),
              "margin:0.50in;");
    // These margins all round to 0.00in, yet four values are written: equality is decided on the
    // twips, not on the rounded text.
    EXPECT_EQ(CSS({{AttrCode::IndentLeft, 1},
                   {AttrCode::IndentRight, 2},
                   {AttrCode::SpaceBefore, 3},
                   {AttrCode::SpaceAfter, 4}},
                  true, false, true, false),
              "margin:0.00in 0.00in 0.00in 0.00in;");
    // The four values go top, right, bottom, left: 720, 2880, 360 and 1440 twips.
    EXPECT_EQ(CSS({{AttrCode::IndentLeft, 1440},
                   {AttrCode::IndentRight, 2880},
                   {AttrCode::SpaceBefore, 720},
                   {AttrCode::SpaceAfter, 360}}),
              "margin:0.50in 2.00in 0.25in 1.00in;");
    // With only some margins set there is no shorthand, and the left one comes before the bottom
    // one although it was set later.
    EXPECT_EQ(CSS({{AttrCode::SpaceAfter, 720}, {AttrCode::IndentLeft, 360}}),
              "margin-left:0.25in;margin-bottom:0.50in;");
    EXPECT_EQ(
        CSS({{AttrCode::IndentLeft, 720}, {AttrCode::IndentFirst, -360}}, true, false, true, true),
        "");
    EXPECT_EQ(CSS({{AttrCode::IndentFirst, -360}}), "text-indent:-0.25in;");
    // 0x31 sets three bits, 0x01, 0x10 and 0x20, but gives only two declarations, as a single
    // vertical-align is written.
    EXPECT_EQ(CSS({{AttrCode::CharStyleON, 0x31}}), "font-weight:bold;vertical-align: super;");
    EXPECT_EQ(CSS({{AttrCode::CharStyleON, 0x1AE}}),
              "font-style:italic;text-decoration:underline;text-decoration: line-through;"
              "font-variant: small-caps;text-transform: uppercase;vertical-align: sub;");
    EXPECT_EQ(CSS({{AttrCode::CharStyleON, 1}}, false), "");
    // Font sizes are in hundredths of a point, so 1050 is 10.50pt.
    EXPECT_EQ(CSS({{AttrCode::CharFontSize, 1050}}), "font-size:10.50pt;");
    // LineHeight is a percentage, while SpaceBetween is a length whose sign is dropped: 240 / 1440
    // gives 0.17in. Both write line-height, so in CSS the later declaration wins.
    EXPECT_EQ(CSS({{AttrCode::LineHeight, 150},
                   {AttrCode::SpaceBetween, -240},
                   {AttrCode::Alignment, 3},
                   {AttrCode::VertAlignment, 1}}),
              "line-height:150%;line-height:0.17in;text-align:justify;vertical-align:middle;");
    EXPECT_EQ(CSS({{AttrCode::PaddingLeft, 100},
                   {AttrCode::PaddingRight, 100},
                   {AttrCode::PaddingTop, 100},
                   {AttrCode::PaddingBottom, 100}},
                  true, false, true, true),
              "padding:0.07in;");
    EXPECT_EQ(CSS({{AttrCode::PaddingTop, 1440}}), "padding-top:1.00in;");
    // Line end: only when the last entry wrote something.
    EXPECT_EQ(CSS({{AttrCode::Alignment, 1}}, true, true), "text-align:center;\r\n");
    // The indent is the last entry, and its margin is only written after the others, so there is
    // no line end although the text is not empty.
    EXPECT_EQ(CSS({{AttrCode::Alignment, 1}, {AttrCode::IndentLeft, 720}}, true, true),
              "text-align:center;margin-left:0.50in;");
}

TEST(AttrText, CSSColoursFontsAndBorders) {
    Tables t;
    TLXOTextStyle h(&t.props);
    h.SetFontName("Times New Roman");
    h.SetAttrColor(AttrCode::CharColor, 0x0000FF);
    h.SetAttrColor(AttrCode::CharBGColor, 0x00FF00);
    EXPECT_EQ(h.WriteCSS(true, false, false, false),
              "font-family:'Times New Roman';color:red;background-color:lime;");
    EXPECT_EQ(h.WriteCSS(false, false, false, false), "");
    // The shading tints the background, which then hides the character one.
    h.SetAttrColor(AttrCode::BGColor, 0x000080);
    h.SetAttr(AttrCode::ShadingValue, 50);
    // The shading mixes the colour with white: at 50 percent red 0x80 becomes 0xBF and the zero
    // channels become 0x7F, both rounded down.
    EXPECT_EQ(h.WriteCSS(true, false, false, false),
              "background-color:#BF7F7F;font-family:'Times New Roman';color:red;");
    h.SetAttr(AttrCode::ShadingValue, 250);  // limited to 100
    // The 25 characters reach one past the colour, so the f shows that the font comes next. At 100
    // the colour is used unmixed.
    EXPECT_EQ(h.WriteCSS(true, false, false, false).substr(0, 25), "background-color:maroon;f");

    TLXOTextStyle b(&t.props);
    b.SetAttr(AttrCode::BorderFlags, 0xF);
    b.SetAttr(AttrCode::BorderWidth, 72);
    b.SetAttrColor(AttrCode::BorderColor, 0xFF0000);
    // The four sides agree in flag, width and colour, so one common set is enough. 72 twips are
    // 0.05in.
    EXPECT_EQ(b.WriteCSS(true, false, true, false),
              "border-style:solid;border-width:0.05in;border-color:blue;");
    EXPECT_EQ(b.WriteCSS(true, false, false, false), "");
    b.SetAttr(AttrCode::BorderWidthT, 14);  // the top width differs and is thin
    // One differing width is enough to switch to separate sides in the order left, top, right,
    // bottom. The top has its own width, the others fall back to BorderWidth, and 14 twips are
    // written as 1px instead of a fraction of an inch.
    EXPECT_EQ(b.WriteCSS(true, false, true, false),
              "border-left-style:solid;border-left-width:0.05in;border-left-color:blue;"
              "border-top-style:solid;border-top-width:1px;border-top-color:blue;"
              "border-right-style:solid;border-right-width:0.05in;border-right-color:blue;"
              "border-bottom-style:solid;border-bottom-width:0.05in;border-bottom-color:blue;");
    // 0x5 keeps the bits 0x1 and 0x4, which are the left and right sides, so the common form
    // cannot be used even though the widths agree again.
    b.SetAttr(AttrCode::BorderFlags, 0x5);
    b.DeleteAttr(AttrCode::BorderWidthT);
    EXPECT_EQ(b.WriteCSS(true, false, true, false),
              "border-left-style:solid;border-left-width:0.05in;border-left-color:blue;"
              "border-right-style:solid;border-right-width:0.05in;border-right-color:blue;");
    // The first argument is placed right after "border" in the property names, so a caller can
    // choose the name part itself.
    EXPECT_EQ(b.WriteBorderCSS("-x", 0),
              "border-x-style:solid;border-x-width:0.05in;border-x-color:blue;");

    TLXOTextStyle s(&t.props);
    s.SetAttrString(AttrCode::NextStyle, u"Body");
    s.SetAttrString(AttrCode::UnresolvedStyle, u"Base");
    // The style names are written even with character attributes off, and the line end follows
    // because the last entry produced text.
    EXPECT_EQ(s.WriteCSS(false, true, false, false),
              "mso-style-next:'Body';mso-style-parent:'Base';\r\n");
}

}  // namespace
}  // namespace attrtext_test
}  // namespace richtext
