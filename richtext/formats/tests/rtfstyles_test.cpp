// RTF style sheets, list and override tables and old-style numbering
// through the document: entries becoming document styles, the words that
// refer to them, the options and load flags that change them, and what
// normalisation keeps against a paragraph's style.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "platform/system/streams.h"
#include "richtext/formats/plaintext.h"
#include "richtext/formats/rtfreader.h"
#include "richtext/formats/tests/formats_dump.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/attrinterfaces.h"
#include "richtext/model/docprops.h"
#include "richtext/model/numbering.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/stylesheet.h"
#include "richtext/model/tests/doc_doubles.h"
#include "richtext/model/textblock.h"

namespace richtext {
namespace rtfstyles_test {
namespace {

constexpr uint32_t kFlag(int bit) {
    return 1u << bit;
}

struct TRTFDoc : formats_dump::TRTFDocument {
    // The paragraph whose text is Text.
    TParagraph* Par(const std::u16string& text) {
        for (TParagraph* p = Body()->FirstPar; p; p = p->NextPar())
            if (p->GetPlainText() == text) return p;
        ADD_FAILURE() << "no paragraph with that text";
        return nullptr;
    }
    TLXORTFStyleCollection* Sheet() { return props.StyleSheet(); }
    std::string StyleOf(const std::u16string& text) {
        TParagraph* p = Par(text);
        return p ? Sheet()->GetStyleName(p->StyleID()) : "?";
    }
    TLXOTextStyle* Style(const std::string& name) {
        TLXORTFStyleElement* e = Sheet()->FindByName(name);
        return e ? e->TextStyle() : nullptr;
    }
    TLXORTFNumberingStyle* Numbering(int32_t id) {
        return dynamic_cast<TLXORTFNumberingStyle*>(props.NumberStyles()->FindByID(id));
    }
    // The attribute text of a paragraph or style.
    static std::string Attrs(const TLXOTextStyle* s) {
        return s ? s->WriteAttrString(false, true, true, false, true) : "none";
    }
};

const char kSheet[] =
    "{\\stylesheet{\\ql\\li0 Normal;}"
    "{\\s1\\sbasedon0\\snext2\\keepn\\li720\\sb240\\b\\fs32 heading 1;}"
    "{\\s2\\sbasedon0\\snext2\\li360\\sa120 Body Text;}"
    "{\\s3\\sbasedon2\\snext3\\sdefault\\i Quote;}"
    "{\\*\\cs10\\additive\\i\\cf1 Emphasis;}}";

TEST(RTFStyleSheet, EntriesBecomeDocumentStylesWithTheirAttributesAndLinks) {
    TRTFDoc d;
    ASSERT_TRUE(d.Load(std::string(kSheet) + "\\pard\\s1 Title\\par\\pard\\s3 Words\\par", "",
                       kLoadNoParNormalise));
    TLXOTextStyle* heading = d.Style("heading 1");
    ASSERT_NE(heading, nullptr);
    // The words of the entry, none of them on the document's paragraphs.
    EXPECT_EQ(d.Attrs(heading), "ParKeepN:1;IL:720;SB:240;cSM:1;cSO:1;cS:1600;");
    EXPECT_EQ(d.StyleOf(u"Title"), "heading 1");
    EXPECT_EQ(d.StyleOf(u"Words"), "Quote");
    // \snext names the next style; \sbasedon0 refers to nothing, \sbasedon2
    // to "Body Text"; \sdefault marks the default style.
    EXPECT_EQ(d.Sheet()->FindByName("heading 1")->NextStyleName(), "Body Text");
    EXPECT_EQ(heading->StyleID(), 0);
    EXPECT_EQ(d.Style("Quote")->GetStyleName(), "Body Text");
    EXPECT_TRUE(d.Sheet()->FindByName("Quote")->IsDefault());
    EXPECT_FALSE(d.Sheet()->FindByName("Body Text")->IsDefault());
    // The character style: its flags and the style of the characters.
    TLXOTextStyle* emphasis = d.Style("Emphasis");
    ASSERT_NE(emphasis, nullptr);
    EXPECT_EQ(emphasis->GetAttr(AttrCode::StyleFlags, 0), 512);
    EXPECT_NE(d.Sheet()->FindByName("Normal"), nullptr);
}

TEST(RTFStyleSheet, CharacterStylesReachTheCharacters) {
    for (const auto& [options, flags, styled] :
         std::vector<std::tuple<std::string, uint32_t, bool>>{
             {"", 0, true}, {"-nocharstyles,", 0, false}, {"", kFlag(20), false}}) {
        SCOPED_TRACE(options + std::to_string(flags));
        TRTFDoc d;
        ASSERT_TRUE(d.Load(std::string(kSheet) + "{\\cs10\\i x}", options, flags));
        TParagraph* p = d.Par(u"x");
        ASSERT_NE(p, nullptr);
        TLXOStoredCharAttrInterface attrs(&d.doc);
        attrs.SetCharAttrIndex(p->WordAt(0) & 0xFFFFFF);
        int32_t id = 0;
        EXPECT_EQ(attrs.GetAttr(AttrCode::CharStyleSheet, id), styled);
        if (styled) {
            EXPECT_EQ(d.Sheet()->GetStyleName(id), "Emphasis");
        }
    }
}

TEST(RTFStyleSheet, NumbersNameEntriesAndPositionsWhenNoEntryHasTheNumber) {
    struct TCase {
        const char* rtf;
        const char* style;  // of the paragraph "x"
    };
    const TCase kCases[] = {
        // Without numbers "\s2" is the third entry.
        {"{\\stylesheet{Normal;}{First;}{Second;}}\\s2 x", "Second"},
        // Numbers win over positions.
        {"{\\stylesheet{\\s5 Five;}{\\s0 Zero;}{\\s2 Two;}}\\s2 x", "Two"},
        {"{\\stylesheet{\\s5 Five;}{\\s0 Zero;}{\\s2 Two;}}\\s1 x", "Zero"},
        // The first of two entries with one number.
        {"{\\stylesheet{\\s4 A;}{\\s4 B;}}\\s4 x", "A"},
        // Numbers naming nothing, negative numbers and 0 give no style.
        {"{\\stylesheet{\\s1 A;}}\\s7 x", ""},
        {"{\\stylesheet{\\s1 A;}}\\s-3 x", ""},
        {"{\\stylesheet{\\s1 A;}}\\s0 x", ""},
        {"{\\stylesheet{\\s1 A;}}\\s99999999 x", ""},
        // A style sheet written without groups has no entries.
        {"{\\stylesheet\\s1 A;}\\s1 x", ""},
        // "\s" is a paragraph word: "\pard" takes it back.
        {"{\\stylesheet{\\s1 A;}}\\s1\\pard x", ""},
        // A skipped entry ("\*\ts") keeps the next entries' numbers.
        {"{\\stylesheet{\\*\\ts11\\tsrowd Table;}{\\s1 A;}}\\s1 x", "A"},
    };
    for (const TCase& c : kCases) {
        SCOPED_TRACE(c.rtf);
        TRTFDoc d;
        ASSERT_TRUE(d.Load(c.rtf));
        EXPECT_EQ(d.StyleOf(u"x"), c.style);
    }
}

TEST(RTFStyleSheet, OptionsAndLoadFlagsDecideWhichEntriesBecomeStyles) {
    struct TCase {
        const char* options;
        uint32_t flags;
        const char* styles;  // the document's styles after the load
        const char* used;    // the style of the paragraph "x"
    };
    const TCase kCases[] = {
        {"", 0, "A,B,C", "B"},
        // Only the entries the text refers to.
        {"-onlyusedstyles,", 0, "B", "B"},
        {"", kFlag(14), "B", "B"},
        // The style sheet skipped.
        {"-nostyles,", 0, "", ""},
        {"", kFlag(11), "", ""},
        // "\s" ignored.
        {"-noparstyles,", 0, "A,B,C", ""},
        // The paragraphs lose their style after the parse.
        {"-dontuseparstyles,", 0, "A,B,C", ""},
    };
    for (const TCase& c : kCases) {
        SCOPED_TRACE(std::string(c.options) + std::to_string(c.flags));
        TRTFDoc d;
        ASSERT_TRUE(d.Load("{\\stylesheet{\\s1 A;}{\\s2 B;}{\\s3 C;}}\\s2 x", c.options, c.flags));
        std::string styles;
        for (int32_t i = 0; i < d.Sheet()->Count(); ++i)
            styles += (styles.empty() ? "" : ",") + d.Sheet()->ElementAt(i)->Name();
        EXPECT_EQ(styles, c.styles);
        EXPECT_EQ(d.StyleOf(u"x"), c.used);
    }
}

TEST(RTFStyleSheet, ExistingStylesAreKeptWithDontOverwriteStyles) {
    struct TCase {
        const char* options;
        uint32_t flags;
        const char* heading;  // the document's "Heading" after the load
        const char* x;        // the style of "x" and its attributes
        const char* y;
    };
    const TCase kCases[] = {
        // The file's attributes replace the document's.
        {"", 0, "IL:720;", "Heading []", "[IL:100;]"},
        // The document's style stays; paragraphs are compared with the
        // style as the file has it.
        {"-dontoverwritestyles,", 0, "IL:100;", "Heading []", "[IL:100;]"},
        {"", kFlag(13), "IL:100;", "Heading []", "[IL:100;]"},
        // A name the document lacks is made, unless load flag 12 is set too.
        {"", kFlag(13) | kFlag(12), "IL:100;", "Heading []", "[IL:100;]"},
    };
    for (const TCase& c : kCases) {
        SCOPED_TRACE(std::string(c.options) + std::to_string(c.flags));
        TRTFDoc d;
        d.Sheet()
            ->AddStyle("Heading", TLXORTFStyleCollection::kAnyUser)
            ->TextStyle()
            ->SetAttr(AttrCode::IndentLeft, 100);
        ASSERT_TRUE(
            d.Load("{\\stylesheet{\\s1\\li720 Heading;}{\\s2\\li50 Other;}}"
                   "\\pard\\s1\\li720 x\\par\\pard\\s1\\li100 y\\par\\pard\\s2 z",
                   c.options, c.flags));
        EXPECT_EQ(d.Attrs(d.Style("Heading")), c.heading);
        TParagraph* x = d.Par(u"x");
        TParagraph* y = d.Par(u"y");
        ASSERT_TRUE(x && y);
        EXPECT_EQ(d.Sheet()->GetStyleName(x->StyleID()) + " [" + d.Attrs(x) + "]", c.x);
        EXPECT_EQ("[" + d.Attrs(y) + "]", c.y);
        const bool made = !(c.flags & kFlag(12));
        EXPECT_EQ(d.Sheet()->FindByName("Other") != nullptr, made);
        EXPECT_EQ(d.StyleOf(u"z"), made ? "Other" : "");
    }
}

TEST(RTFStyleSheet, NormalisationKeepsWhatDiffersFromTheStyle) {
    struct TCase {
        const char* par;    // after the style sheet
        const char* attrs;  // of the paragraph "x" after normalisation
    };
    const TCase kCases[] = {
        {"\\s1\\li0 x", "IL:0;SB:0;"},
        {"\\s1\\li720 x", "SB:0;"},
        // Values the text leaves unset become explicit zeros.
        {"\\s1\\li720\\sb120 x", "SB:120;"},
        {"\\s1\\li720\\sb240 x", ""},
        {"\\s1\\li720\\sb240\\qc x", "AL:1;"},
        // Without a style nothing is compared.
        {"\\li720 x", "IL:720;"},
    };
    for (const TCase& c : kCases) {
        SCOPED_TRACE(c.par);
        TRTFDoc d;
        ASSERT_TRUE(
            d.Load(std::string("{\\stylesheet{\\s1\\li720\\sb240 Indented;}}\\pard") + c.par));
        EXPECT_EQ(d.Attrs(d.Par(u"x")), c.attrs);
    }
}

TEST(RTFStyleSheet, SuperscriptOfTheStyleIsNotRepeatedByTheText) {
    TRTFDoc d;
    ASSERT_TRUE(d.Load("{\\stylesheet{\\s1\\super Up;}}\\super\\s1 x"));
    TParagraph* p = d.Par(u"x");
    ASSERT_NE(p, nullptr);
    TLXOStoredCharAttrInterface attrs(&d.doc);
    attrs.SetCharAttrIndex(p->WordAt(0) & 0xFFFFFF);
    int32_t on = 0;
    attrs.GetAttr(AttrCode::CharStyleON, on);
    EXPECT_EQ(on & (1 << static_cast<int>(TOneWrtStyle::afsSuper)), 0);
}

TEST(RTFStyleSheet, ManyThousandEntriesAreRead) {
    std::string rtf = "{\\stylesheet";
    for (int i = 1; i <= 5000; ++i)
        rtf += "{\\s" + std::to_string(i) + "\\sbasedon" + std::to_string(i - 1) + " S" +
               std::to_string(i) + ";}";
    rtf += "}\\s4999 x";
    TRTFDoc d;
    ASSERT_TRUE(d.Load(rtf));
    EXPECT_EQ(d.StyleOf(u"x"), "S4999");
    EXPECT_EQ(d.Style("S4999")->GetStyleName(), "S4998");
}

// ---- Lists ----

// A list table of one bulleted list (id 10) and one three-level numbered
// list (id 20), with overrides 1 (list 10), 2 and 3 (list 20).
const char kLists[] =
    "{\\*\\listtable"
    "{\\list\\listtemplateid1\\listsimple{\\listlevel\\levelnfc23\\leveljc0\\levelfollow0"
    "\\levelstartat1{\\leveltext\\'01\\u8226 ?;}{\\levelnumbers;}\\f1\\fi-360\\li720}"
    "{\\listname ;}\\listid10}"
    "{\\list\\listtemplateid2"
    "{\\listlevel\\levelnfc0\\levelstartat1{\\leveltext\\'02\\'00.;}{\\levelnumbers\\'01;}"
    "\\fi-360\\li720}"
    "{\\listlevel\\levelnfc4\\levelstartat1\\levelprev1{\\leveltext\\'02\\'01);}"
    "{\\levelnumbers\\'01;}\\fi-360\\li1440}"
    "{\\listlevel\\levelnfc2\\levelstartat3\\levellegal1{\\leveltext\\'03\\'00.\\'02;}"
    "{\\levelnumbers\\'01\\'03;}\\fi-180\\li2160}"
    "{\\listname Steps;}\\listid20}}"
    "{\\*\\listoverridetable{\\listoverride\\listid10\\listoverridecount0\\ls1}"
    "{\\listoverride\\listid20\\listoverridecount0\\ls2}"
    "{\\listoverride\\listid20\\listoverridecount0\\ls3}}";

TEST(RTFLists, OverridesGiveParagraphsTheListsNumberingStyles) {
    TRTFDoc d;
    ASSERT_TRUE(d.Load(std::string(kLists) +
                           "\\pard\\ls1 dot\\par\\pard\\ls2\\ilvl0 one\\par"
                           "\\pard\\ls2\\ilvl2 three\\par\\pard\\ls3 ls3\\par\\pard\\ls2 ls2\\par"
                           "\\pard\\ls9 none\\par\\pard\\ls2\\ilvl9 bad\\par",
                       "", kLoadNoParNormalise));
    // The bulleted list: one level, group 0, no level.
    TParagraph* dot = d.Par(u"dot");
    ASSERT_NE(dot, nullptr);
    TLXORTFNumberingStyle* bullet = d.Numbering(dot->GetAttr(AttrCode::NumberStyle, 0));
    ASSERT_NE(bullet, nullptr);
    EXPECT_EQ(bullet->Name(), "Outline_1");
    EXPECT_EQ(bullet->Group, 0);
    EXPECT_EQ(bullet->ListID, 10);
    EXPECT_EQ(bullet->TextStyle()->GetAttr(AttrCode::NumberMode, 0), 24);
    EXPECT_EQ(
        bullet->TextStyle()->IndexToString(bullet->TextStyle()->GetAttr(AttrCode::NumberTEXT, 0)),
        u"\u2022");
    EXPECT_EQ(bullet->TextStyle()->GetAttr(AttrCode::IndentLeft, 0), 720);
    EXPECT_EQ(dot->GetAttr(AttrCode::NumberLevel, -1), 1);
    // The numbered list: three styles "Outline_1" to "Outline_3" in a new
    // group; "\ls" names the first, "\ilvl" the level.
    TParagraph* one = d.Par(u"one");
    ASSERT_NE(one, nullptr);
    TLXORTFNumberingStyle* first = d.Numbering(one->GetAttr(AttrCode::NumberStyle, 0));
    ASSERT_NE(first, nullptr);
    EXPECT_GT(first->Group, 1);
    EXPECT_EQ(first->LevelInGroup, 1);
    EXPECT_EQ(one->GetAttr(AttrCode::NumberLevel, 0), 1);
    EXPECT_EQ(d.Par(u"three")->GetAttr(AttrCode::NumberLevel, 0), 3);
    int levels = 0;
    for (int32_t i = 0; i < d.props.NumberStyles()->Count(); ++i) {
        auto* s = dynamic_cast<TLXORTFNumberingStyle*>(d.props.NumberStyles()->ElementAt(i));
        if (!s || s->Group != first->Group) continue;
        ++levels;
        EXPECT_EQ(s->Name(), "Outline_" + std::to_string(s->LevelInGroup));
        EXPECT_EQ(s->TextStyle()->GetAttr(AttrCode::NumberLevel, 0), s->LevelInGroup);
    }
    EXPECT_EQ(levels, 3);
    // Level texts: the length character, then the text with placeholders.
    EXPECT_EQ(
        first->TextStyle()->IndexToString(first->TextStyle()->GetAttr(AttrCode::NumberTEXT, 0)),
        std::u16string(u"\0.", 2));
    EXPECT_EQ(first->TextStyle()->GetAttr(AttrCode::NumberMode, 0), 1);
    // The second override of list 20 is its second: level 2 unless "\ilvl".
    EXPECT_EQ(d.Par(u"ls3")->GetAttr(AttrCode::NumberLevel, 0), 2);
    EXPECT_EQ(d.Par(u"ls3")->GetAttr(AttrCode::NumberStyle, 0), first->ID());
    EXPECT_EQ(d.Par(u"ls2")->GetAttr(AttrCode::NumberLevel, 0), 1);
    // Overrides beyond the records and levels outside 1 to 9 do nothing.
    EXPECT_EQ(d.Par(u"none")->GetAttr(AttrCode::NumberStyle, 0), 0);
    EXPECT_EQ(d.Par(u"bad")->GetAttr(AttrCode::NumberLevel, 0), 1);
}

TEST(RTFLists, LevelWordsGoIntoTheLevelStyle) {
    TRTFDoc d;
    ASSERT_TRUE(d.Load(std::string(kLists) + "\\pard\\ls2\\ilvl2 x", "", kLoadNoParNormalise));
    TParagraph* x = d.Par(u"x");
    ASSERT_NE(x, nullptr);
    TLXORTFNumberingStyle* first = d.Numbering(x->GetAttr(AttrCode::NumberStyle, 0));
    ASSERT_NE(first, nullptr);
    TLXORTFNumberingStyle* second = nullptr;
    TLXORTFNumberingStyle* third = nullptr;
    for (int32_t i = 0; i < d.props.NumberStyles()->Count(); ++i) {
        auto* s = dynamic_cast<TLXORTFNumberingStyle*>(d.props.NumberStyles()->ElementAt(i));
        if (s && s->Group == first->Group && s->LevelInGroup == 2) second = s;
        if (s && s->Group == first->Group && s->LevelInGroup == 3) third = s;
    }
    ASSERT_TRUE(second && third);
    EXPECT_EQ(d.Attrs(second->TextStyle()),
              "NMOD:5;NST:1;NFLAGS:2;NumberTextW:'\x1)';IF:-360;IL:1440;NLVL:2;");
    EXPECT_EQ(third->TextStyle()->GetAttr(AttrCode::Number_STARTAT, 0), 3);
    EXPECT_EQ(third->TextStyle()->GetAttr(AttrCode::NumberFLAGS, 0), 32);
    EXPECT_EQ(
        third->TextStyle()->IndexToString(third->TextStyle()->GetAttr(AttrCode::NumberTEXT, 0)),
        std::u16string(u"\0.\2", 3));
}

TEST(RTFLists, BrokenListsAreReadWithoutHarm) {
    struct TCase {
        const char* rtf;
        int32_t numberStyle;  // 1: "x" has one, 0: none
        const char* levelText;
    };
    const TCase kCases[] = {
        // A length character beyond the text keeps what there is.
        {"{\\*\\listtable{\\list{\\listlevel{\\leveltext\\'09ab;}}\\listid1}}"
         "{\\*\\listoverridetable{\\listoverride\\listid1\\ls1}}\\ls1 x",
         1, "ab;"},
        // An empty level text.
        {"{\\*\\listtable{\\list{\\listlevel{\\leveltext}}\\listid1}}"
         "{\\*\\listoverridetable{\\listoverride\\listid1\\ls1}}\\ls1 x",
         1, ""},
        // A tenth level is skipped; the list keeps nine.
        {"{\\*\\listtable{\\list{\\listlevel}{\\listlevel}{\\listlevel}{\\listlevel}{\\listlevel}"
         "{\\listlevel}{\\listlevel}{\\listlevel}{\\listlevel}{\\listlevel{\\leveltext\\'01x;}}"
         "\\listid1}}{\\*\\listoverridetable{\\listoverride\\listid1\\ls1}}\\ls1 x",
         1, ""},
        // An override of a list that does not exist, and one without a list.
        {"{\\*\\listoverridetable{\\listoverride\\listid5\\ls1}{\\listoverride}}\\ls1\\ls2 x", 0,
         ""},
        // A list level and level text outside a list.
        {"{\\*\\listtable{\\listlevel\\levelnfc3}{\\leveltext\\'01x;}}\\ls1 x", 0, ""},
        // Overrides of negative numbers.
        {"{\\*\\listtable{\\list{\\listlevel}\\listid1}}"
         "{\\*\\listoverridetable{\\listoverride\\listid1\\ls1}}\\ls-1\\ls0 x",
         0, ""},
    };
    for (const TCase& c : kCases) {
        SCOPED_TRACE(c.rtf);
        TRTFDoc d;
        ASSERT_TRUE(d.Load(c.rtf, "", kLoadNoParNormalise));
        TParagraph* x = d.Par(u"x");
        ASSERT_NE(x, nullptr);
        const int32_t id = x->GetAttr(AttrCode::NumberStyle, 0);
        EXPECT_EQ(id != 0, c.numberStyle != 0);
        if (TLXORTFNumberingStyle* s = id ? d.Numbering(id) : nullptr) {
            std::string text;
            for (char16_t ch :
                 s->TextStyle()->IndexToString(s->TextStyle()->GetAttr(AttrCode::NumberTEXT, 0)))
                text += static_cast<char>(ch);
            EXPECT_EQ(text, c.levelText);
        }
    }
}

TEST(RTFLists, OptionsAndFlagsSkipListsAndKeepTheirTextAsText) {
    struct TCase {
        const char* options;
        uint32_t flags;
        bool numbered;
        const char* text;  // of the first paragraph
    };
    const std::string rtf = std::string(kLists) + "\\pard{\\listtext\\'b7\\tab}\\ls1 a";
    const TCase kCases[] = {
        {"", 0, true, "a"},
        {"-nonumstyles,", 0, false, "\xB7\ta"},
        {"", kFlag(15), false, "a"},
        {"", kFlag(18), true, "\xB7\ta"},
    };
    for (const TCase& c : kCases) {
        SCOPED_TRACE(std::string(c.options) + std::to_string(c.flags));
        TRTFDoc d;
        ASSERT_TRUE(d.Load(rtf, c.options, c.flags | kLoadNoParNormalise));
        TParagraph* p = d.Body()->FirstPar;
        ASSERT_NE(p, nullptr);
        std::string text;
        for (char16_t ch : p->GetPlainText()) text += static_cast<char>(ch);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(p->GetAttr(AttrCode::NumberStyle, 0) != 0, c.numbered);
    }
}

TEST(RTFLists, ManyListsAndOverridesAreRead) {
    std::string rtf = "{\\*\\listtable";
    for (int i = 1; i <= 3000; ++i)
        rtf += "{\\list{\\listlevel\\levelnfc0}{\\listlevel\\levelnfc4}\\listid" +
               std::to_string(i) + "}";
    rtf += "}{\\*\\listoverridetable";
    for (int i = 1; i <= 3000; ++i)
        rtf += "{\\listoverride\\listid" + std::to_string(i) + "\\ls" + std::to_string(i) + "}";
    rtf += "}";
    for (int i = 1; i <= 3000; i += 7) rtf += "\\pard\\ls" + std::to_string(i) + " p\\par";
    TRTFDoc d;
    ASSERT_TRUE(d.Load(rtf + "\\pard\\ls3000 x", "", kLoadNoParNormalise));
    TLXORTFNumberingStyle* s = d.Numbering(d.Par(u"x")->GetAttr(AttrCode::NumberStyle, 0));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->ListID, 3000);
}

// ---- Old-style numbering ----

TEST(RTFOldNumbering, PnGroupsGiveNumberingStyles) {
    struct TCase {
        const char* pn;
        TLXONumberStyle kind;
        const char* before;
        const char* after;
        int32_t level;
    };
    const TCase kCases[] = {
        {"{\\*\\pn\\pnlvlblt\\pnf1\\pnindent360{\\pntxtb \\'b7}}", TLXONumberStyle::lxo_bullet,
         "\xB7", "", 0},
        {"{\\*\\pn\\pnlvl1\\pndec\\pnstart1{\\pntxta .}}", TLXONumberStyle::lxo_1, "", ".", 1},
        {"{\\*\\pn\\pnlvl2\\pnlcltr\\pnprev{\\pntxtb (}{\\pntxta )}}", TLXONumberStyle::lxo_a, "(",
         ")", 2},
        {"{\\*\\pn\\pnlvl3\\pnucrm}", TLXONumberStyle::lxo_lg_i, "", "", 3},
        // An unknown kind gives no number; a level outside 1 to 9 none.
        {"{\\*\\pn\\pnlvl12\\pndecd}", TLXONumberStyle::lxo_none, "", "", 0},
    };
    for (const TCase& c : kCases) {
        SCOPED_TRACE(c.pn);
        TRTFDoc d;
        ASSERT_TRUE(d.Load(std::string("{\\fonttbl{\\f0 Arial;}{\\f1 Symbol;}}\\pard") + c.pn + "x",
                           "", kLoadNoParNormalise));
        TParagraph* x = d.Par(u"x");
        ASSERT_NE(x, nullptr);
        TLXORTFNumberingStyle* s = d.Numbering(x->GetAttr(AttrCode::NumberStyle, 0));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->Style(), c.kind);
        EXPECT_EQ(s->TextB(), c.before);
        EXPECT_EQ(s->TextA(), c.after);
        EXPECT_EQ(x->GetAttr(AttrCode::NumberLevel, 0), c.level);
    }
}

TEST(RTFOldNumbering, PnSecLevelsDefineLevelsThatPnlvlUses) {
    TRTFDoc d;
    ASSERT_TRUE(
        d.Load("{\\*\\pnseclvl3\\pnlcrm\\pnstart1\\pnindent720{\\pntxta )}}"
               "{\\*\\pnseclvl12\\pndec}\\pard\\pnlvl3 x\\par\\pard\\pnlvlbody y\\par"
               "\\pard\\pnlvl4 z",
               "", kLoadNoParNormalise));
    TParagraph* x = d.Par(u"x");
    ASSERT_NE(x, nullptr);
    TLXORTFNumberingStyle* s = d.Numbering(x->GetAttr(AttrCode::NumberStyle, 0));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Name(), "pnlvl3");
    EXPECT_EQ(s->LevelInGroup, 2);
    EXPECT_GT(s->Group, 1);
    EXPECT_EQ(x->GetAttr(AttrCode::NumberLevel, 0), 3);
    TLXOTextStyle* level = s->TextStyle();
    EXPECT_EQ(level->GetAttr(AttrCode::NumberMode, 0), 3);
    EXPECT_EQ(level->GetAttr(AttrCode::Number_STARTAT, 0), 1);
    EXPECT_EQ(level->GetAttr(AttrCode::NumberINDENT, 0), 720);
    EXPECT_EQ(level->IndexToString(level->GetAttr(AttrCode::NumberTEXTA, 0)), u")");
    // "\pnlvlbody": level 10 and no style; a level without "\pnseclvl"
    // gives no style.
    EXPECT_EQ(d.Par(u"y")->GetAttr(AttrCode::NumberLevel, 0), 10);
    EXPECT_EQ(d.Par(u"y")->GetAttr(AttrCode::NumberStyle, -1), 0);
    EXPECT_EQ(d.Par(u"z")->GetAttr(AttrCode::NumberStyle, -1), 0);
    EXPECT_EQ(d.Par(u"z")->GetAttr(AttrCode::NumberLevel, 0), 4);
}

TEST(RTFOldNumbering, FlagsSkipTheirParts) {
    const std::string rtf =
        "{\\*\\pnseclvl1\\pndec}\\pard{\\*\\pn\\pnlvl1\\pndec{\\pntxta .}}\\pnlvl1 x";
    struct TCase {
        uint32_t flags;
        bool pnlvl1;  // a "pnlvl1" numbering style was made
        bool styled;  // "x" has a numbering style
    };
    for (const TCase& c :
         {TCase{0, true, true}, TCase{kFlag(16), false, false}, TCase{kFlag(17), true, false}}) {
        SCOPED_TRACE(c.flags);
        TRTFDoc d;
        ASSERT_TRUE(d.Load(rtf, "", c.flags | kLoadNoParNormalise));
        bool made = false;
        for (int32_t i = 0; i < d.props.NumberStyles()->Count(); ++i)
            made |= d.props.NumberStyles()->ElementAt(i)->Name() == "pnlvl1";
        EXPECT_EQ(made, c.pnlvl1);
        EXPECT_EQ(d.Par(u"x")->GetAttr(AttrCode::NumberStyle, 0) != 0, c.styled);
    }
}

// The fixture as a word processor writes it: headings based on one
// another, a character style, a bulleted and a three-level numbered list
// through list and override tables, and old-style numbering.
TEST(RTFStyleFixture, StylesListsAndNumbersOfAWordProcessorsFile) {
    TRTFDoc d;
    ASSERT_TRUE(d.LoadBytes(formats_dump::FixtureFile("styles-lists.rtf")));
    EXPECT_EQ(d.StyleOf(u"Styles and lists"), "heading 1");
    EXPECT_EQ(d.Style("heading 2")->GetStyleName(), "heading 1");
    // "\snext0" names no next style; "\snext20" the entry itself.
    EXPECT_EQ(d.Sheet()->FindByName("heading 1")->NextStyleName(), "");
    EXPECT_EQ(d.Sheet()->FindByName("Quote")->NextStyleName(), "Quote");
    EXPECT_EQ(d.StyleOf(u"A quotation to end the lists."), "Quote");
    EXPECT_NE(d.Style("Strong"), nullptr);
    // The headings keep only the widow control that the style sheet's
    // entries do not take.
    EXPECT_EQ(d.Attrs(d.Par(u"A numbered list")), "FL:32;");
    auto numbering = [&](const std::u16string& text, int32_t& level) {
        TParagraph* p = d.Par(text);
        level = p ? p->GetAttrInherited(AttrCode::NumberLevel, 0) : -1;
        return p ? d.Numbering(p->GetAttrInherited(AttrCode::NumberStyle, 0)) : nullptr;
    };
    int32_t level = 0;
    TLXORTFNumberingStyle* apples = numbering(u"Apples", level);
    ASSERT_NE(apples, nullptr);
    EXPECT_EQ(apples->ListID, 211364470);
    EXPECT_EQ(apples->TextStyle()->GetAttr(AttrCode::NumberMode, 0), 24);
    EXPECT_EQ(level, 1);
    EXPECT_EQ(numbering(u"Green pears", level), apples);
    EXPECT_EQ(level, 2);
    TLXORTFNumberingStyle* prepare = numbering(u"Prepare", level);
    ASSERT_NE(prepare, nullptr);
    // Nine digits of a number are significant.
    EXPECT_EQ(prepare->ListID, 157758883);
    EXPECT_EQ(level, 1);
    EXPECT_EQ(numbering(u"Dry", level), prepare);
    EXPECT_EQ(level, 3);
    EXPECT_EQ(numbering(u"Serve", level), prepare);
    EXPECT_EQ(level, 1);
    TLXORTFNumberingStyle* old = numbering(u"Old-style bullet", level);
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(old->Style(), TLXONumberStyle::lxo_bullet);
    TLXORTFNumberingStyle* number = numbering(u"Second old-style number", level);
    ASSERT_NE(number, nullptr);
    EXPECT_EQ(number->Style(), TLXONumberStyle::lxo_1);
    EXPECT_EQ(number->TextA(), ".");
}

}  // namespace
}  // namespace rtfstyles_test
}  // namespace richtext
