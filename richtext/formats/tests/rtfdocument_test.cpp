// The RTF document level through the document: information items and user
// properties as variables, binary variables, the generator's producer
// version, header and footer blocks by facing pages and title page, page
// setup words, sections with their own page setup and breaks, page borders
// and numbering, report bands grouped into containers, and hostile input.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "richtext/formats/rtfreader.h"
#include "richtext/formats/tests/formats_dump.h"
#include "richtext/layout/printparam.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/document.h"
#include "richtext/model/docvariables.h"
#include "richtext/model/pagesetup.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/textblock.h"

namespace richtext {
namespace rtfdocument_test {
namespace {

using TRTFDoc = formats_dump::TRTFDocument;
using K = TLXOPagePropertyKind;
using R = TLXOPagePropertyRange;
using Opt = TLXORTFExtraDataOption;

// Joins the paragraph texts with "|". The separator is added once some text is there, so empty
// paragraphs at the start leave no trace, while a later empty one shows as a doubled or trailing
// "|". Characters are cut to 8 bits, so the helper suits ASCII text.
std::string Text(const TParagraph* first) {
    std::string out;
    for (const TParagraph* p = first; p; p = p->NextPar()) {
        if (!out.empty()) out += "|";
        for (int32_t i = 0; i < p->Count(); ++i) out += static_cast<char>(p->Text()[i]);
    }
    return out;
}

// The header and footer blocks as "<kind>/<range>[name]:text", in order.
std::string Blocks(TLXORTFDataCollection& doc) {
    std::string out;
    for (int32_t i = 0; i < doc.Count(); ++i) {
        TLXORTFDataBlock* b = doc.Blocks(i);
        // Body blocks are left out, so a document without headers and footers gives an empty
        // string. Kind and range are printed as numbers, which ties the expected strings to the
        // values of the enumerations.
        if (b->Kind() == K::lxoIsBody || b->Kind() == K::lxoIsLoadedBody) continue;
        if (!out.empty()) out += " ";
        out += std::to_string(static_cast<int>(b->Kind())) + "/" +
               std::to_string(static_cast<int>(b->Range));
        if (!b->Name.empty()) out += "[" + b->Name + "]";
        out += ":" + Text(b->FirstPar);
    }
    return out;
}

std::string Variable(TLXORTFDataCollection& doc, const std::string& name) {
    TLXORTFExtraDataItem* v = doc.RTFVariables()->Find(name, TLXORTFExtraDataKind::lxoxkText);
    return v ? v->Text : "<none>";
}

TEST(RtfDocumentInfo, ItemsAndUserPropertiesBecomeVariables) {
    struct Case {
        const char* name;
        std::string body;
        std::string options;
        uint32_t flags;
        std::vector<std::pair<const char*, const char*>> expected;  // name, text
    };
    const std::string info = "{\\info{\\title Report}{\\author A}{\\company Firm}}";
    // The load flag and the option word are tried separately, and either one keeps the information
    // items out. User properties arrive as the text of "\staticval", so the boolean in the fourth
    // row reads "1".
    const Case cases[] = {
        {"information items",
         info,
         "",
         0,
         {{"Title", "Report"}, {"Author", "A"}, {"Company", "Firm"}}},
        {"load flag 3", info, "", kLoadNoVariables, {{"Title", "<none>"}, {"Author", "<none>"}}},
        {"-novariables,", info, "-novariables,", 0, {{"Title", "<none>"}}},
        {"user properties",
         "{\\*\\userprops{\\propname Count}\\proptype3{\\staticval 12}"
         "{\\propname Done}\\proptype11{\\staticval 1}}",
         "",
         0,
         {{"Count", "12"}, {"Done", "1"}}},
        // An item in "\upr" takes its "\ud" form.
        {"ANSI and Unicode forms",
         "{\\info{\\upr{\\title Ansi}{\\*\\ud{\\title Wide}}}{\\author A}}",
         "",
         0,
         {{"Title", "Wide"}, {"Author", "A"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRTFDoc d;
        // The plain word after the group shows where the group ends for the reader: if an item
        // leaked out of it, the body would hold more than "text".
        ASSERT_TRUE(d.Load(c.body + "text", c.options, c.flags));
        EXPECT_EQ(Text(d.Body()->FirstPar), "text");
        for (const auto& [name, text] : c.expected) EXPECT_EQ(Variable(d.doc, name), text) << name;
    }
}

TEST(RtfDocumentInfo, SubTypesAndOptions) {
    TRTFDoc d;
    ASSERT_TRUE(
        d.Load("{\\*\\userprops{\\propname N}\\proptype3{\\staticval 1}{\\propname B}"
               "\\proptype11{\\staticval 0}{\\propname S}\\proptype30{\\staticval x}"
               "{\\propname D}\\proptype64{\\staticval 2024}{\\propname O}\\proptype7"
               "{\\staticval y}}{\\info{\\title T}}"));
    // The type number picks the subtype: 3 is a number, 11 a boolean, 30 a string and 64 a date.
    // Type 7 falls back to the default, as does an item of "\info", which has no type number. All
    // six are marked to be saved to RTF again.
    const std::pair<const char*, TLXORTFExtraSubType> expected[] = {
        {"N", TLXORTFExtraSubType::lxoxNumber},  {"B", TLXORTFExtraSubType::lxoxBoolean},
        {"S", TLXORTFExtraSubType::lxoxString},  {"D", TLXORTFExtraSubType::lxoxDate},
        {"O", TLXORTFExtraSubType::lxoxDefault}, {"Title", TLXORTFExtraSubType::lxoxDefault}};
    for (const auto& [name, subType] : expected) {
        TLXORTFExtraDataItem* v = d.doc.RTFVariables()->Find(name, TLXORTFExtraDataKind::lxoxkText);
        ASSERT_NE(v, nullptr) << name;
        EXPECT_EQ(v->SubType, subType) << name;
        EXPECT_TRUE(v->Options.Contains(Opt::lxoxSaveToRTF)) << name;
    }
}

TEST(RtfDocumentInfo, ExistingVariablesChangeOnlyWhenLoadedFromRtf) {
    struct Case {
        const char* name;
        uint32_t flags;
        const char* title;
        const char* kept;
        const char* author;
    };
    // "Title" may be loaded from RTF and changes in both rows. "Subject" has that option removed
    // and keeps "Old" in both. "Author" does not exist beforehand, so it shows whether the flags
    // allow new variables.
    const Case cases[] = {
        {"all", 0, "New", "Old", "A"},
        {"load flag 4: only existing ones", kLoadUpdateVariablesOnly, "New", "Old", "<none>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRTFDoc d;
        TLXORTFExtraDataCollection* vars = d.doc.RTFVariables();
        vars->Locked = true;  // the load keeps them
        vars->AddText("Title", "Old", false);
        vars->AddText("Subject", "Old", false);
        vars->Find("Subject", TLXORTFExtraDataKind::lxoxkText)
            ->Options.Exclude(Opt::lxoxLoadFromRTF);
        ASSERT_TRUE(d.Load("{\\info{\\title New}{\\subject New}{\\author A}}x", "", c.flags));
        EXPECT_EQ(Variable(d.doc, "Title"), c.title);
        EXPECT_EQ(Variable(d.doc, "Subject"), c.kept);
        EXPECT_EQ(Variable(d.doc, "Author"), c.author);
    }
}

TEST(RtfDocumentInfo, BinaryVariables) {
    struct Case {
        const char* name;
        std::string options;
        uint32_t flags;
        bool existing;     // "Blob" exists before, changeable
        const char* data;  // expected, nullptr: no variable
    };
    // The switches for text variables, word and flag together, do not hold back a binary one.
    // "-dontaddrtfvariables" and load flag 4 block new variables, but the fourth row shows that
    // the word still lets an existing one take new data.
    const Case cases[] = {
        {"added", "", 0, false, "Hello"},
        {"-novariables, does not apply", "-novariables,", kLoadNoVariables, false, "Hello"},
        {"-dontaddrtfvariables", "-dontaddrtfvariables", 0, false, nullptr},
        {"-dontaddrtfvariables changes an existing one", "-dontaddrtfvariables", 0, true, "Hello"},
        {"load flag 4", "", kLoadUpdateVariablesOnly, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRTFDoc d;
        TLXORTFExtraDataCollection* vars = d.doc.RTFVariables();
        vars->Locked = true;
        // The old content must be replaced and not extended: the expected result is "Hello" and
        // not "zzHello".
        if (c.existing) vars->GetDataItem("Blob")->GetData().WriteBuffer("zz", 2);
        // The data are pairs of hex digits, 48 65 6c 6c 6f for "Hello". The line break between the
        // digits is skipped and does not end the data.
        ASSERT_TRUE(
            d.Load("{\\*\\lxobininfo{\\*\\lxobinname Blob}{\\*\\lxobindata 48656c\r\n6c6f}}x",
                   c.options, c.flags));
        EXPECT_EQ(Text(d.Body()->FirstPar), "x");
        TLXORTFExtraDataItem* v = vars->Find("Blob", TLXORTFExtraDataKind::lxoxkBinary);
        if (!c.data) {
            EXPECT_EQ(v, nullptr);
            continue;
        }
        ASSERT_NE(v, nullptr);
        platform::TMemoryStream& data = v->GetData();
        // The load has to leave the stream at its start, so that code reading the variable next
        // gets the data from the first byte.
        EXPECT_EQ(data.Position(), 0);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.Memory()),
                              static_cast<size_t>(data.Size())),
                  c.data);
    }
}

TEST(RtfDocumentInfo, BinaryVariableCharacterAbove255EndsTheParse) {
    TRTFDoc d;
    // The two digits before the bad character are valid, so the failure comes in the middle of the
    // data. The value 300 does not fit in a byte, and the load throws instead of skipping it.
    // ReadError remains set afterwards.
    EXPECT_ANY_THROW(d.Load("{\\*\\lxobininfo{\\*\\lxobinname B}{\\*\\lxobindata 41\\u300?}}x"));
    EXPECT_TRUE(d.reader.ReadError);
}

TEST(RtfDocumentInfo, GeneratorGivesTheProducerVersion) {
    struct Case {
        const char* generator;
        long double version;
        bool keepNext;
    };
    // The version decides whether "\keepn" counts. Lettrix 5.0 and 5.1 lose the attribute, while
    // 5.11 and 6 keep it, so the limit lies above 5.1 and no higher than 5.11. A foreign generator
    // gives version 0 and keeps the attribute too, so 0 must not be taken for an old version. Text
    // after the number, as in "5.1 build 3;", does not disturb it.
    const Case cases[] = {
        {"Lettrix_5.0;", 5.0L, false},     {"Lettrix_5.1 build 3;", 5.1L, false},
        {"Lettrix_5.11;", 5.11L, true},    {"Lettrix_6;", 6.0L, true},
        {"Riched20 10.0.19041;", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.generator);
        TRTFDoc d;
        ASSERT_TRUE(d.Load(std::string("{\\*\\generator ") + c.generator + "}\\keepn a\\par b"));
        // The comparison is exact, so the reader must arrive at the same long double value as the
        // literal, without a detour through a narrower type.
        EXPECT_EQ(d.reader.ProducerVersion, c.version);
        EXPECT_EQ(d.reader.GeneratorText, c.generator);
        EXPECT_EQ(Variable(d.doc, "generator"), c.generator);
        int32_t keep = 0;
        // FindAttr runs first and fills the value that the second half tests. A missing attribute
        // and one stored as 0 therefore both count as not kept.
        EXPECT_EQ(d.Body()->FirstPar->FindAttr(AttrCode::ParKeepN, keep) && keep != 0, c.keepNext);
    }
}

TEST(RtfHeadersFooters, RangesByFacingPagesAndTitlePage) {
    struct Case {
        const char* name;
        std::string body;
        std::string blocks;
    };
    // In the expected strings kind 1 is a header and 2 a footer; range 0 stands for all pages, 1
    // for right, 2 for left and 3 for the first page. A dropped block does not vanish but turns up
    // as "5/8" with its text. The choice falls when the group is read: "\titlepg" after "\headerf"
    // comes too late, and "\headerr" serves all pages when no header came before it.
    const Case cases[] = {
        {"all pages", "{\\header H}{\\footer F}", "1/0:H 2/0:F"},
        {"right header serves all pages when first", "{\\headerr R}", "1/0:R"},
        {"right header after an all-pages one is dropped", "{\\header A}{\\headerr R}",
         "1/0:A 5/8:R"},
        {"left header without facing pages is dropped", "{\\headerl L}", "5/8:L"},
        {"facing pages keep left and right", "\\facingp{\\headerl L}{\\headerr R}", "1/2:L 1/1:R"},
        {"title page before the first-page header", "\\titlepg{\\headerf F}{\\footerf G}",
         "1/3:F 2/3:G"},
        {"title page after the first-page header", "{\\headerf F}\\titlepg ", "5/8:F"},
        {"named header", "{\\*\\lxoelementname Cover}{\\*\\lxoheader7 N}{\\*\\lxofooter4 L}",
         "1/7[Cover]:N 2/4[Cover]:L"},
        {"range outside 0 to 9 kept", "{\\*\\lxoheader12 X}", "1/12:X"},
        {"paragraphs of a header", "{\\header one\\par two\\par}", "1/0:one|two"},
        {"header inside a header", "{\\header A{\\footer B}C}", "1/0:AC 2/0:B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRTFDoc d;
        // The body must read "xy", as if the group between the letters were not there. The row
        // that ends in "\titlepg" needs its trailing space, or the "y" would become part of the
        // control word.
        ASSERT_TRUE(d.Load("x" + c.body + "y\\par z"));
        EXPECT_EQ(Blocks(d.doc), c.blocks);
        EXPECT_EQ(Text(d.Body()->FirstPar), "xy|z");
    }
}

TEST(RtfHeadersFooters, SkippedByOptionsAndLoadFlag) {
    struct Case {
        const char* options;
        uint32_t flags;
    };
    const Case cases[] = {
        {"-onlybody,", 0}, {"-clipboardoperation,", 0}, {"", kLoadNoHeaderFooter}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        TRTFDoc d;
        // The field and the footnote test that the skip covers nested groups as well: nothing from
        // inside the header may reach the body, and the text after it continues the same
        // paragraph.
        ASSERT_TRUE(
            d.Load("a{\\header H{\\field{\\*\\fldinst PAGE}}{\\footnote n}}b", c.options, c.flags));
        EXPECT_EQ(Blocks(d.doc), "");
        EXPECT_EQ(Text(d.Body()->FirstPar), "ab");
    }
}

TEST(RtfHeadersFooters, TableInHeaderLeavesTheBodyTableAlone) {
    TRTFDoc d;
    // The header opens while the body's row is unfinished, between the cells A and B, and defines
    // a row of its own. The reader has to set the body's table state aside and take it up again,
    // otherwise B would land in the wrong row or outside the table.
    ASSERT_TRUE(
        d.Load("\\trowd\\cellx1000\\intbl A\\cell{\\header\\trowd\\cellx500\\intbl H\\cell"
               "\\row}B\\cell\\row\\pard after"));
    // The table and row paragraphs have no text of their own, so Text adds no separators for them
    // and the cell reads as a plain "H". In the tree below, 6 is the table, 7 the row and 0 a cell
    // or an ordinary paragraph.
    EXPECT_EQ(Blocks(d.doc), "1/0:H");
    EXPECT_EQ(formats_dump::BlockTree(d.Body(), false, {}), "(6 (7 (0 A)(0 B)))(0 after)");
}

TEST(RtfPageSetup, LandscapeBeforeAndAfterTheSizes) {
    struct Case {
        const char* name;
        std::string words;
        int32_t paperw, paperh, pageWidth;
    };
    // Sizes that follow "\landscape" are stored swapped, so 15840 by 12240 becomes paperw 12240
    // and paperh 15840. Sizes that came before it stay as read. PageWidth returns paperh for a
    // landscape page, which gives 15840 in the first row and 12240 in the second, so the order of
    // the words changes the result.
    const Case cases[] = {
        {"landscape first", "\\landscape\\paperw15840\\paperh12240", 12240, 15840, 15840},
        {"landscape last", "\\paperw15840\\paperh12240\\landscape", 15840, 12240, 12240},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRTFDoc d;
        ASSERT_TRUE(d.Load(c.words + " x"));
        TTextHeader* h = d.doc.Header();
        EXPECT_TRUE(h->Landscape());
        EXPECT_EQ(h->Layout().paperw, c.paperw);
        EXPECT_EQ(h->Layout().paperh, c.paperh);
        EXPECT_EQ(h->PageWidth(), c.pageWidth);
    }
}

TEST(RtfPageSetup, DocumentWordsAndTheirConditions) {
    TRTFDoc d;
    ASSERT_TRUE(
        d.Load("\\paperw11906\\paperh16838\\margl1000\\margr900\\margt800\\margb700"
               "\\deftab500\\headery400\\footery300\\margmirror\\facingp\\titlepg"
               "\\pgbrdrt\\pgbrdrl\\pgnstart7 x"));
    TTextHeader* h = d.doc.Header();
    EXPECT_EQ(h->PageWidth(), 11906);
    EXPECT_EQ(h->PageHeight(), 16838);
    EXPECT_EQ(h->LeftMargin(), 1000);
    EXPECT_EQ(h->RightMargin(), 900);
    EXPECT_EQ(h->TopMargin(), 800);
    EXPECT_EQ(h->BottomMargin(), 700);
    EXPECT_EQ(h->DefaultTabstop(), 500);
    EXPECT_EQ(h->MarginHeader(), 400);
    EXPECT_EQ(h->MarginFooter(), 300);
    EXPECT_TRUE(h->MarginMirror());
    EXPECT_TRUE(h->FacingPages());
    EXPECT_TRUE(h->TitlePage());
    // The two border words together give 0x29, the sum of 1, 8 and 0x20. The rows further down
    // expect the same number wherever borders are allowed.
    EXPECT_EQ(h->PageFrame, 1 | 8 | 0x20);
    EXPECT_EQ(d.doc.StartPageNumber, 7);

    // Without page words the document gets the reader's start values.
    TRTFDoc plain;
    ASSERT_TRUE(plain.Load("x"));
    EXPECT_EQ(plain.doc.Header()->PageWidth(), 12240);
    EXPECT_EQ(plain.doc.Header()->LeftMargin(), 1800);
    EXPECT_EQ(plain.doc.Header()->TopMargin(), 1440);
    EXPECT_EQ(plain.doc.Header()->MarginHeader(), 720);

    struct Case {
        const char* name;
        std::string options;
        uint32_t flags;
        int32_t margin, tab;
        uint8_t frame;
    };
    // A margin or tab of -1 means that the document keeps the value it had before the load.
    // "-nopageinfo," holds back both but lets the borders through. Load flag 1 stops the margin
    // alone, flag 0 the tab alone and flag 27 the borders alone.
    const Case cases[] = {
        {"-nopageinfo,", "-nopageinfo,", 0, -1, -1, 0x29},
        {"load flag 1", "", kLoadNoPageFormat, -1, 500, 0x29},
        {"load flag 0", "", kLoadNoDefaultTab, 1000, -1, 0x29},
        {"load flag 27", "", kLoadNoPageBorders, 1000, 500, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRTFDoc e;
        // Both values must be taken before the load. Read afterwards, they would be compared with
        // themselves and the rows with -1 could not fail.
        const int32_t margin = e.doc.Header()->LeftMargin();
        const int32_t tab = e.doc.Header()->DefaultTabstop();
        ASSERT_TRUE(
            e.Load("\\margl1000\\deftab500\\pgbrdrt\\pgbrdrl\\margh400 x", c.options, c.flags));
        EXPECT_EQ(e.doc.Header()->LeftMargin(), c.margin < 0 ? margin : c.margin);
        EXPECT_EQ(e.doc.Header()->DefaultTabstop(), c.tab < 0 ? tab : c.tab);
        EXPECT_EQ(e.doc.Header()->PageFrame, c.frame);
    }
}

TEST(RtfPageSetup, PrintHeaderFooterOnlyWithLoadFlag10) {
    for (uint32_t flags : {0u, kLoadPrintHeaderFooter}) {
        TRTFDoc d;
        const int before = static_cast<int>(d.doc.PrintParameter()->PrintHeaderFooter);
        // If the start value were already 2, the run without the flag could not show that the word
        // was ignored.
        ASSERT_NE(before, 2);
        ASSERT_TRUE(d.Load("\\lxoprheadfoot2 x", "", flags));
        EXPECT_EQ(static_cast<int>(d.doc.PrintParameter()->PrintHeaderFooter), flags ? 2 : before);
    }
}

// A section's page values as "w x h, l r t b".
std::string PageOf(const TLXORTFSectionProps* s) {
    // The document's header can be passed here as well as a section, so both are compared in the
    // same form.
    return std::to_string(s->PageWidth()) + "x" + std::to_string(s->PageHeight()) + " " +
           std::to_string(s->LeftMargin()) + " " + std::to_string(s->RightMargin()) + " " +
           std::to_string(s->TopMargin()) + " " + std::to_string(s->BottomMargin());
}

TEST(RtfSections, EachSectionKeepsItsOwnPageSetup) {
    // As word processors write it: the words of a section right after the
    // "\sect" that starts it.
    TRTFDoc d;
    // The text has three sections. The words of the first go to the document's header and replace
    // the earlier values, so the left margin ends at 1000 and not 1800. The other two get section
    // entries of their own.
    ASSERT_TRUE(d.Load(
        "\\paperw12240\\paperh15840\\margl1800\\margr1800\\margt1440\\margb1440"
        "\\sectd\\pgwsxn12240\\pghsxn15840\\marglsxn1000\\margrsxn1100\\margtsxn1200\\margbsxn1300"
        "\\pard first\\par\\sect"
        "\\sectd\\sbkpage\\lndscpsxn\\pgwsxn15840\\pghsxn12240\\marglsxn700\\margrsxn600"
        "\\margtsxn500\\margbsxn400\\pard second\\par\\sect"
        "\\sectd\\sbknone\\marglsxn2000\\pard third"));
    EXPECT_EQ(PageOf(d.doc.Header()), "12240x15840 1000 1100 1200 1300");
    // Two entries stand for three sections, because the first has none. Index 0 is therefore the
    // second section of the text and index 1 the third.
    ASSERT_EQ(d.doc.SectionCount(), 2);
    const TLXORTFSectionProps* s1 = d.doc.GetSectionProperty(0);
    const TLXORTFSectionProps* s2 = d.doc.GetSectionProperty(1);
    EXPECT_TRUE(s1->Landscape());
    EXPECT_EQ(PageOf(s1), "15840x12240 700 600 500 400");
    EXPECT_EQ(s1->Select() & 15, 15);
    // The third section does not name an orientation. "\sectd" has reset it, so the landscape
    // setting of the section before does not carry over.
    EXPECT_FALSE(s2->Landscape());
    EXPECT_EQ(s2->LeftMargin(), 2000);
    const TParagraph* p = d.Body()->FirstPar;
    ASSERT_EQ(Text(p), "first|second|third");
    EXPECT_FALSE(p->HasState(kParSectionStart));
    EXPECT_EQ(static_cast<uint32_t>(p->NextPar()->SectionID),
              static_cast<uint32_t>(s1->SectionID()));
    EXPECT_TRUE(p->NextPar()->HasState(kParSectionStart));
    EXPECT_TRUE(p->NextPar()->HasState(kParPageBreak));
    // "\sbknone" starts the section on the same page: the paragraph is marked as a section start
    // but gets no page break, unlike the one before it.
    const TParagraph* third = p->NextPar()->NextPar();
    EXPECT_EQ(static_cast<uint32_t>(third->SectionID), static_cast<uint32_t>(s2->SectionID()));
    EXPECT_TRUE(third->HasState(kParSectionStart));
    EXPECT_FALSE(third->HasState(kParPageBreak));
}

TEST(RtfSections, BreakKindsAndRestarts) {
    struct Case {
        const char* name;
        std::string text;
        bool pageBreak, restartState;
        uint8_t select;  // the section's select flags above 15
    };
    // The page break is the default: the rows with no break word expect it too, and "\sbkcol"
    // takes it away. "\pgnrestart" before the section's text marks the coming paragraph. After the
    // text it goes to the section's select flags, where the three words of that row add up to
    // 0xE0.
    const Case cases[] = {
        {"page", "a\\par\\sect\\sbkpage b", true, false, 0},
        {"odd", "a\\par\\sect\\sbkodd b", true, false, 0},
        {"column", "a\\par\\sect\\sbkcol b", false, false, 0},
        {"restart pending for the next paragraph", "a\\par\\sect\\pgnrestart b", true, true, 0},
        {"restart on the section", "a\\par\\sect b\\pgnrestart\\sectionpg\\lxoresoutl1", true,
         false, 0x80 | 0x20 | 0x40},
        // Text and "\sect" in one paragraph: the break word starts the
        // section with a new paragraph.
        {"break after text", "a\\sect\\sbkpage b", true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRTFDoc d;
        ASSERT_TRUE(d.Load(c.text));
        ASSERT_EQ(d.doc.SectionCount(), 1);
        const TParagraph* b = d.Body()->FirstPar->NextPar();
        ASSERT_NE(b, nullptr);
        // One character means that "b" stands alone. In the last row there is no "\par" before
        // "\sect", so without the new paragraph the "a" would share its text.
        EXPECT_EQ(b->Count(), 1);
        EXPECT_TRUE(b->HasState(kParSectionStart));
        EXPECT_EQ(b->HasState(kParPageBreak), c.pageBreak);
        EXPECT_EQ(b->HasState(kParRestartPageNumbers), c.restartState);
        // The mask hides the four low flags, which belong to the page setup and are tested with
        // the section words above.
        EXPECT_EQ(d.doc.GetSectionProperty(0)->Select() & 0xF0, c.select);
    }
}

TEST(RtfSections, IgnoredSectionsChangeNoPageSetup) {
    TRTFDoc d;
    // Once the ignored "\sect" is passed, even the document word "\margl500" has no effect, and
    // the margin stays at the 1000 read before it. Page width and header margin remain at the
    // reader's start values. The "\par" still separates the paragraphs, but the second one does
    // not become a section start.
    ASSERT_TRUE(d.Load("\\margl1000 a\\par\\sect\\sectd\\margl500\\pgwsxn9000\\margh100 b",
                       "-ignoresections,"));
    EXPECT_EQ(d.doc.SectionCount(), 0);
    EXPECT_EQ(d.doc.Header()->LeftMargin(), 1000);
    EXPECT_EQ(d.doc.Header()->PageWidth(), 12240);
    EXPECT_EQ(d.doc.Header()->MarginHeader(), 720);
    EXPECT_FALSE(d.Body()->FirstPar->NextPar()->HasState(kParSectionStart));
}

TEST(RtfSections, SectionWordsInHeadersAreIgnored) {
    TRTFDoc d;
    // In the body, "\paperw" and "\margl" would change the document's page. Inside a header they
    // must leave it alone, while the header's own text is still kept.
    ASSERT_TRUE(d.Load("a{\\header \\sect\\sectd\\paperw5000\\margl10 H}b"));
    EXPECT_EQ(d.doc.SectionCount(), 0);
    EXPECT_EQ(d.doc.Header()->PageWidth(), 12240);
    EXPECT_EQ(d.doc.Header()->LeftMargin(), 1800);
    EXPECT_EQ(Blocks(d.doc), "1/0:H");
}

TEST(RtfReportBands, BandKindsAndGroups) {
    struct Case {
        const char* name;
        std::string text;
        std::string tree;
    };
    // The number after "\lxomergepar" picks the paragraph type: 0 gives a group (11), 1 and 2 give
    // data (13), 3 a header (12) and 4 a footer (14). Without a readable number the type stays 0,
    // but the state is still set. In the nested row B lies inside A and takes x; after B closes, y
    // belongs to A again. The text behind the outer end mark becomes A's last child, whereas an
    // end mark without text leaves no paragraph.
    const Case cases[] = {
        {"report header", "\\lxomergestart{\\*\\lxomergepar 3;x}h\\par t", "(12 s23 h)(0 t)"},
        {"report data", "\\lxomergestart{\\*\\lxomergepar 1;}d\\par t", "(13 s23 d)(0 t)"},
        {"report footer", "\\lxomergeend{\\*\\lxomergepar 4;}f\\par t", "(14 s24 f)(0 t)"},
        {"no number", "\\lxomergestart{\\*\\lxomergepar x;}n\\par t", "(0 s23 n)(0 t)"},
        {"group with its children",
         "\\lxomergestart{\\*\\lxomergepar 0;g}G\\par\\lxomergestart{\\*\\lxomergepar 2;}D\\par"
         "\\lxomergeend{\\*\\lxomergepar 0;}\\par after",
         "(11 s23 G(13 s23 D))(0 after)"},
        {"nested groups",
         "\\lxomergestart{\\*\\lxomergepar 0;}A\\par\\lxomergestart{\\*\\lxomergepar 0;}B\\par"
         " x\\par\\lxomergeend{\\*\\lxomergepar 0;}\\par y\\par\\lxomergeend{\\*\\lxomergepar 0;}"
         "end\\par z",
         "(11 s23 A(11 s23 B(0 x))(0 y)(0 end))(0 z)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRTFDoc d;
        ASSERT_TRUE(d.Load(c.text));
        // The list asks the dump to print the states 23 and 24, which show as s23 on a paragraph
        // with a start mark and s24 on one with an end mark.
        EXPECT_EQ(formats_dump::BlockTree(d.Body(), false, {23, 24}), c.tree);
    }
}

TEST(RtfReportBands, BandTextIsKeptOnTheParagraph) {
    TRTFDoc d;
    ASSERT_TRUE(d.Load("\\lxomergestart{\\*\\lxomergepar 3;Customers}h\\par t"));
    const TParagraph* p = d.Body()->FirstPar;
    int32_t index = 0;
    // The attribute holds an index and not the text itself, so IndexToString has to resolve it.
    // The whole group text is kept, number and semicolon included, which means the band's kind can
    // still be read from it.
    ASSERT_TRUE(p->FindAttr(133, index));
    EXPECT_EQ(p->IndexToString(index), u"3;Customers");
}

TEST(RtfFixtures, SectionsKeepTheirPageSetupAndHeaders) {
    TRTFDoc d;
    ASSERT_TRUE(d.LoadBytes(formats_dump::FixtureFile("sections.rtf")));
    EXPECT_EQ(Blocks(d.doc),
              "1/3:First page header 1/0:Running header 2/3:First page footer 2/0:Page footer");
    TTextHeader* h = d.doc.Header();
    EXPECT_EQ(PageOf(h), "12240x15840 1800 1800 1440 1440");
    EXPECT_FALSE(h->Landscape());
    EXPECT_TRUE(h->TitlePage());
    EXPECT_EQ(h->MarginHeader(), 708);
    // A single entry means two sections in the text, since the page setup of the first is the
    // document's header checked above.
    ASSERT_EQ(d.doc.SectionCount(), 1);
    const TLXORTFSectionProps* s = d.doc.GetSectionProperty(0);
    EXPECT_TRUE(s->Landscape());
    EXPECT_EQ(PageOf(s), "15840x12240 720 720 1080 1080");
    EXPECT_EQ(s->MarginHeader(), 500);
    int32_t starts = 0;
    for (const TParagraph* p = d.Body()->FirstPar; p; p = p->NextPar())
        if (p->HasState(kParSectionStart)) {
            ++starts;
            EXPECT_EQ(static_cast<uint32_t>(p->SectionID), static_cast<uint32_t>(s->SectionID()));
            EXPECT_TRUE(p->HasState(kParPageBreak));
            // The comparison reads exactly 18 characters, the length of the expected text, and
            // would also accept a longer paragraph that begins with it.
            EXPECT_EQ(std::u16string(p->Text(), 18), u"The second section");
        }
    // The checks in the loop run only for paragraphs that start a section. Without this count the
    // test would pass if there were none.
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(Variable(d.doc, "Title"), "Sections, headers and footers");
}

TEST(RtfDocumentRobustness, HostileDocumentLevelInput) {
    std::string manySections = "{\\rtf1 ";
    // No paragraph end stands between the marks, so the reader meets a long run of section starts
    // without any text to attach them to.
    for (int i = 0; i < 100000; ++i) manySections += "\\sect";
    manySections += " x}";
    std::string deepHeaders = "{\\rtf1 ";
    // The groups are left open on purpose: the reader has to cope with 2000 nested headers and
    // then with the end of the input while all of them are unfinished.
    for (int i = 0; i < 2000; ++i) deepHeaders += "{\\header a";
    struct Case {
        const char* name;
        std::string text;
    };
    // These rows combine values and orders that ordinary documents do not have. The paper sizes
    // include both ends of the 32-bit range, and since -2147483648 has no positive counterpart
    // there, arithmetic on such a width can overflow.
    const Case cases[] = {
        {"a hundred thousand sections", manySections},
        {"headers inside headers, never closed", deepHeaders},
        {"header ranges far outside", "{\\rtf1 {\\*\\lxoheader-7 a}{\\*\\lxofooter999999 b}x}"},
        {"bands without paragraphs", "{\\rtf1 \\lxomergestart\\lxomergeend{\\*\\lxomergepar 0;"},
        {"unbalanced band groups",
         "{\\rtf1 \\lxomergeend{\\*\\lxomergepar 0;}\\par"
         "\\lxomergestart{\\*\\lxomergepar 0;}a\\par}"},
        {"page words at the limits",
         "{\\rtf1 \\paperw-2147483648\\paperh2147483647\\landscape"
         "\\paperh999999999\\margl-5\\pgbrdrl99\\lxoprheadfoot-1 x}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRTFDoc d;
        // LoadBytes gets complete documents here, with their own "{\rtf1" start. The flag is
        // needed because "\lxoprheadfoot" is ignored without it, and the value -1 would then go
        // untested. Unlike the bad binary data further up, all of this input must load without an
        // exception and leave ReadError unset.
        EXPECT_TRUE(d.LoadBytes(c.text, "", kLoadPrintHeaderFooter));
        EXPECT_FALSE(d.reader.ReadError);
    }
}

}  // namespace
}  // namespace rtfdocument_test
}  // namespace richtext
