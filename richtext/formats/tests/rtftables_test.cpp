// RTF tables through the document, compared as paragraph trees: row
// definitions and their widths, splits into two tables, row heights, gaps
// and paddings, merges, header, kept and hidden rows, "\tblstart" and
// "\tblend", nested tables, and broken structures that must still give a
// valid tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/system/streams.h"
#include "richtext/formats/plaintext.h"
#include "richtext/formats/rtfreader.h"
#include "richtext/formats/tests/formats_dump.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/tests/doc_doubles.h"
#include "richtext/model/textblock.h"

namespace richtext {
namespace rtftables_test {
namespace {

using testing::TEditFixture;

struct TRTFDoc : TEditFixture {
    TRTFDoc() { env.RegisterReaders({&TLXOTextReader::Class(), &TLXORTFReader::Class()}); }
    TLXORTFDataBlock* Body() {
        for (int32_t i = 0; i < doc.Count(); ++i)
            if (doc.Blocks(i)->Kind() == TLXOPagePropertyKind::lxoIsBody) return doc.Blocks(i);
        return nullptr;
    }
    bool Load(const std::string& bytes, const std::string& format) {
        platform::TMemoryStream s;
        if (!bytes.empty()) s.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
        s.SetPosition(0);
        TLXOLoadParams params;
        params.Stream = &s;
        params.Format = format;
        return doc.LoadFromStream(params);
    }
};

struct TTreeCase {
    const char* rtf;      // between "{\rtf1 " and "}"
    const char* options;  // after "RTF"
    const char* tree;
};

// The body as a tree with attributes and the states of tables: 0 page
// break, 10 cell, 12 and 14 merge continuations, 16 header, 17 footer, 18
// automatic fit, 21 right to left, 25 hidden row.
std::string ReadTree(const std::string& rtf, const std::string& options) {
    TRTFDoc d;
    EXPECT_TRUE(d.Load("{\\rtf1 " + rtf + "}", "RTF" + options));
    // Tables hold rows, rows hold cells.
    for (TParagraph* p = d.Body()->FirstPar; p; p = p->NextPar())
        for (TParagraph* c = p->FirstChild(); c; c = c->Next()) {
            if (p->ParType() == kParTypeTable) {
                EXPECT_EQ(c->ParType(), kParTypeRow);
            }
            if (p->ParType() == kParTypeRow) {
                EXPECT_TRUE(c->HasState(kParCell));
            }
        }
    return formats_dump::BlockTree(d.Body(), true, {0, 10, 12, 14, 16, 17, 18, 21, 25});
}

void ExpectTrees(const std::vector<TTreeCase>& cases) {
    for (const TTreeCase& c : cases) {
        SCOPED_TRACE(std::string(c.rtf) + " " + c.options);
        EXPECT_EQ(ReadTree(c.rtf, c.options), c.tree);
    }
}

// One row of cells "a" and "b" after a row definition.
#define ROW2(def) "\\trowd" def "\\intbl a\\cell b\\cell\\row"

TEST(RTFTables, RowsCellsAndWidths) {
    ExpectTrees({
        {ROW2("\\cellx1000\\cellx2000"), "",
         "(6 [bxW:2000;] (7 (0 s10 [clW:1000;] a)(0 s10 [clW:1000;] b)))(0 )"},
        {"before\\par" ROW2("\\cellx1000\\cellx2000") "\\pard after", "",
         "(0 before)(6 [bxW:2000;] (7 (0 s10 [clW:1000;] a)(0 s10 [clW:1000;] b)))(0 after)"},
        // A boundary below the previous one gives a cell of 30 twips.
        {ROW2("\\cellx1000\\cellx900"), "",
         "(6 [bxW:1030;] (7 (0 s10 [clW:1000;] a)(0 s10 [clW:30;] b)))(0 )"},
        // One cell: its width becomes the table's.
        {"\\trowd\\cellx3000\\intbl a\\cell\\row", "", "(6 [bxW:3000;] (7 (0 s10 a)))(0 )"},
        // Rows 15 twips apart stay one table, 25 twips apart make two, and
        // so does a left edge moved by 21 twips (20 does not).
        {ROW2("\\cellx1000\\cellx2000") ROW2("\\cellx1000\\cellx2015"), "",
         "(6 [bxW:2015;] (7 (0 s10 [clW:1000;] a)(0 s10 [clW:1000;] b))(7 (0 s10 [clW:1000;] a)(0 "
         "s10 [clW:1015;] b)))(0 )"},
        {ROW2("\\cellx1000\\cellx2000") ROW2("\\cellx1000\\cellx2025"), "",
         "(6 [bxW:2000;] (7 (0 s10 [clW:1000;] a)(0 s10 [clW:1000;] b)))(6 [bxW:2025;] (7 (0 s10 "
         "[clW:1000;] a)(0 s10 [clW:1025;] b)))(0 )"},
        {ROW2("\\trleft0\\cellx1000\\cellx2000") ROW2("\\trleft21\\cellx1000\\cellx2021"), "",
         "(6 [bxW:2000;] (7 (0 s10 [clW:1000;] a)(0 s10 [clW:1000;] b)))(6 [bxMargL:21;bxW:2000;] "
         "(7 (0 s10 [clW:979;] a)(0 s10 [clW:1021;] b)))(0 )"},
        {ROW2("\\trleft0\\cellx1000\\cellx2000") ROW2("\\trleft20\\cellx1000\\cellx2020"), "",
         "(6 [bxW:2000;bxMargL:20;] (7 (0 s10 [clW:1000;] a)(0 s10 [clW:1000;] b))(7 (0 s10 "
         "[clW:980;] a)(0 s10 [clW:1020;] b)))(0 )"},
        // Twips and percentage widths of the row and of cells.
        {ROW2("\\trftsWidth3\\trwWidth5000\\clftsWidth3\\clwWidth1500\\cellx1000\\cellx2000"), "",
         "(6 [bxW:5000;] (7 (0 s10 [clW:1500;] a)(0 s10 [clW:1000;] b)))(0 )"},
        {ROW2("\\trftsWidth2\\trwWidth2500\\clftsWidth2\\clwWidth1000\\cellx1000\\cellx2000"), "",
         "(6 [bxWpc:5000;] (7 (0 s10 [clWpc:2000;] a)(0 s10 [clW:1000;] b)))(0 )"},
        {ROW2("\\cellx1000\\cellx2000"), "-ignoretablewidth,",
         "(6 (7 (0 s10 [clW:1000;] a)(0 s10 [clW:1000;] b)))(0 )"},
        // Extremes are clamped.
        {ROW2("\\trleft-999999999\\cellx999999999\\cellx-999999999\\trrh-999999999"), "",
         "(6 [bxMargL:-8388608;bxW:8388607;] (7 [bxMxH:8388607;bxH:8388607;] (0 s10 [clW:8388607;] "
         "a)(0 s10 [clW:30;] b)))(0 )"},
    });
}

TEST(RTFTables, RowHeightsGapsPaddingsAndFlags) {
    ExpectTrees({
        {ROW2("\\trrh-400\\cellx1000\\cellx2000"), "",
         "(6 [bxW:2000;] (7 [bxMxH:400;bxH:400;] (0 s10 [clW:1000;] a)(0 s10 [clW:1000;] b)))(0 )"},
        {ROW2("\\trrh400\\cellx1000\\cellx2000"), "",
         "(6 [bxW:2000;] (7 [bxH:400;] (0 s10 [clW:1000;] a)(0 s10 [clW:1000;] b)))(0 )"},
        {ROW2("\\trrh400\\cellx1000\\cellx2000"), "-ignorerowheight,",
         "(6 [bxW:2000;] (7 (0 s10 [clW:1000;] a)(0 s10 [clW:1000;] b)))(0 )"},
        {ROW2("\\trgaph108\\cellx1000\\cellx2000"), "",
         "(6 [bxW:2000;] (7 [PL:108;PR:108;] (0 s10 [clW:1000;] a)(0 s10 [clW:1000;] b)))(0 )"},
        {ROW2("\\trgaph108\\trpaddl50\\trpaddfl3\\trpaddr60\\trpaddfr3\\cellx1000\\cellx2000"), "",
         "(6 [bxW:2000;] (7 [PL:50;PR:60;] (0 s10 [clW:1000;] a)(0 s10 [clW:1000;] b)))(0 )"},
        {ROW2("\\trpaddt40\\trpaddb50\\trspdl10\\trspdfl3\\trspdt20\\cellx1000\\cellx2000"), "",
         "(6 [bxW:2000;] (7 [clSL:10;] (0 s10 [clW:1000;] a)(0 s10 [clW:1000;] b)))(0 )"},
        {ROW2("\\clpadl100\\clpadfl3\\clpadt20\\cellx1000\\cellx2000"), "",
         "(6 [bxW:2000;] (7 (0 s10 [PL:100;PT:20;clW:1000;] a)(0 s10 [clW:1000;] b)))(0 )"},
        {ROW2("\\trhdr\\trkeep\\trkeepfollow\\cellx1000\\cellx2000"), "",
         "(6 [bxW:2000;] (7 s16 [ParKeep:1;ParKeepN:1;] (0 s10 [clW:1000;] a)(0 s10 [clW:1000;] "
         "b)))(0 )"},
        {ROW2("\\trfooter\\trhidden\\rtlrow\\cellx1000\\cellx2000"), "",
         "(6 [bxW:2000;] (7 s17 s21 s25 (0 s10 [clW:1000;] a)(0 s10 [clW:1000;] b)))(0 )"},
        {ROW2("\\trqc\\cellx1000\\cellx2000"), "",
         "(6 [bxW:2000;bxA:8;] (7 (0 s10 [clW:1000;] a)(0 s10 [clW:1000;] b)))(0 )"},
        {ROW2("\\trqr\\cellx1000\\cellx2000"), "",
         "(6 [bxW:2000;bxA:16;] (7 (0 s10 [clW:1000;] a)(0 s10 [clW:1000;] b)))(0 )"},
        {ROW2("\\clvertalc\\clcbpat2\\clshdng2500\\clbgcross\\cellx1000\\clvertalb\\cellx2000"), "",
         "(6 [bxW:2000;] (7 (0 s10 [VAL:1;bgBC:clNone;shadV:25;shadT:4;clW:1000;] a)(0 s10 "
         "[VAL:2;clW:1000;] b)))(0 )"},
        {ROW2("\\trbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrdb\\brdrw15\\cellx1000\\clbrdrb\\brdrs\\cell"
              "x2000"),
         "",
         "(6 [bxW:2000;] (7 [brFL:2;brT:0;brWT:10;] (0 s10 [brTL:4;brWL:15;brFL:1;clW:1000;] a)(0 "
         "s10 [brFL:8;clW:1000;] b)))(0 )"},
    });
}

TEST(RTFTables, MergedCells) {
    ExpectTrees({
        {ROW2("\\clvmgf\\cellx1000\\cellx2000") ROW2("\\clvmrg\\cellx1000\\cellx2000"), "",
         "(6 [bxW:2000;] (7 (0 s10 [clW:1000;] a)(0 s10 [clW:1000;] b))(7 (0 s10 s14 [clW:1000;] "
         "a)(0 s10 [clW:1000;] b)))(0 )"},
        {ROW2("\\clvmgf\\cellx1000\\cellx2000") ROW2("\\clvmrg\\cellx1000\\cellx2000"),
         "-ignorerowmerge,",
         "(6 [bxW:2000;] (7 (0 s10 [clW:1000;] a)(0 s10 [clW:1000;] b))(7 (0 s10 [clW:1000;] a)(0 "
         "s10 [clW:1000;] b)))(0 )"},
        {ROW2("\\clmgf\\cellx1000\\clmrg\\cellx2000"), "",
         "(6 [bxW:2000;] (7 (0 s10 [clW:1000;] a)(0 s10 s12 [clW:1000;] b)))(0 )"},
    });
}

TEST(RTFTables, ParagraphsPageBreaksAndTheEnd) {
    ExpectTrees({
        // Paragraphs inside a cell, text after the table.
        {"\\trowd\\cellx1000\\cellx2000\\intbl a\\par b\\cell c\\cell\\row\\pard after", "",
         "(6 [bxW:2000;] (7 (0 s10 [clW:1000;] a(0 b))(0 s10 [clW:1000;] c)))(0 after)"},
        {"\\trowd\\cellx1000\\intbl a\\cell\\row\\pard\\par after", "",
         "(6 [bxW:1000;] (7 (0 s10 a)))(0 after)"},
        // A page break in a table goes to its row.
        {"\\trowd\\cellx1000\\intbl a\\page b\\cell\\row", "",
         "(6 [bxW:1000;] (7 s0 (0 s10 a(0 b))))(0 )"},
        {"x\\par\\page\\trowd\\cellx1000\\intbl a\\cell\\row", "",
         "(0 x)(6 [bxW:1000;] (7 s0 (0 s10 a)))(0 )"},
        {"\\trowd\\cellx1000\\intbl a\\cell\\row\\pard\\page b", "",
         "(6 [bxW:1000;] (7 (0 s10 a)))(0 s0 b)"},
        // A text that ends in a table gets an empty paragraph after it.
        {"\\trowd\\cellx1000\\intbl a\\cell\\row", "-clipboardoperation,",
         "(6 [bxW:1000;] (7 (0 s10 a)))"},
        {"\\trowd\\cellx1000\\intbl a\\cell b", "", "(6 [bxW:1000;] (7 (0 s10 a)(0 s10 b)))(0 )"},
        {"\\qc\\trowd\\cellx1000\\intbl a\\cell\\row\\pard b", "",
         "(6 [bxW:1000;] (7 (0 s10 [AL:1;] a)))(0 b)"},
        // Alignment while the current paragraph is the row: the next cells.
        {"\\trowd\\cellx1000\\cellx2000\\intbl a\\cell\\qc b\\cell\\row", "",
         "(6 [bxW:2000;] (7 (0 s10 [clW:1000;] a)(0 s10 [AL:1;clW:1000;] b)))(0 )"},
    });
}

TEST(RTFTables, StartAndEndTagsAndNestedTables) {
    ExpectTrees({
        {"\\tblstart\\trowd\\cellx1000\\intbl a\\cell\\row\\tblend\\trowd\\cellx1000\\intbl "
         "b\\cell\\row",
         "", "(6 [bxW:1000;] (7 (0 s10 a)))(6 [bxW:1000;] (7 (0 s10 b)))(0 )"},
        {"\\tblstart\\trowd\\cellx1000\\intbl a\\cell\\row\\tblend\\trowd\\cellx1000\\intbl "
         "b\\cell\\row",
         "-ignoretablesetags,", "(6 [bxW:1000;] (7 (0 s10 a))(7 (0 s10 b)))(0 )"},
        {"\\trowd\\cellx4000\\intbl outer\\par\\itap2 A\\nestcell B\\nestcell"
         "{\\*\\nesttableprops\\trowd\\cellx1500\\cellx3000\\nestrow}{\\nonesttables\\par}"
         "\\itap1 after\\cell\\row\\pard end",
         "",
         "(6 [bxW:4000;] (7 (0 s10 outer(0 )(6 [bxW:3000;] (7 (0 s10 [clW:1500;] A)(0 s10 "
         "[clW:1500;] B)))(0 after))))(0 end)"},
        {"\\trowd\\cellx4000\\intbl\\itap3 "
         "deep\\nestcell{\\*\\nesttableprops\\trowd\\cellx1000\\nestrow}"
         "\\itap2\\nestcell{\\*\\nesttableprops\\trowd\\cellx2000\\nestrow}\\itap1\\cell\\row",
         "",
         "(6 [bxW:4000;] (7 (0 s10 (6 [bxW:2000;] (7 (0 s10 (6 [bxW:1000;] (7 (0 s10 deep)))(0 "
         ")))))))(0 )"},
    });
}

// Broken structures still give a valid tree.
TEST(RTFTables, BrokenStructuresGiveAValidTree) {
    ExpectTrees({
        {"a\\row b", "", "(0 ab)"},
        {"a\\cell b", "", "(0 ab)"},
        {"\\intbl a\\cell b", "", "(6 (7 (0 s10 a)(0 s10 b)))(0 )"},
        // A row ended at a deeper definition level, then text at the outer
        // one: the new table follows the inner one.
        {"hrs\\tblstart{\\tblstart\\nestrow}{\\itap1 Af}", "",
         "(0 hrs)(6 (7 (0 s10 (6 (7 (0 s10 )))(6 (7 (0 s10 Af))))))(0 )"},
        {"a\\nestrow\\nestcell b", "", "(0 ab)"},
        {"\\trowd\\cellx1000\\intbl\\itap5 a\\itap1 b\\itap3 c\\itap0 d\\cell\\row", "",
         "(6 [bxW:1000;] (7 (0 s10 (6 (7 (0 s10 (6 (7 (0 s10 (6 (7 (0 s10 (6 (7 (0 s10 a))))))(0 "
         "c)))))))(0 bd))))(0 )"},
    });
}

// "\\itap" beyond the deepest level acts at it: the tree stays within the
// depth the native reader allows, and nothing is made per level asked for.
TEST(RTFTables, NestingBeyondTheBoundActsAtTheDeepestLevel) {
    TRTFDoc d;
    ASSERT_TRUE(d.Load(
        "{\\rtf1 \\intbl\\itap999999999 deep\\nestcell\\nestrow\\itap1 x\\cell\\row}", "RTF"));
    int32_t tables = 0;
    int32_t deepest = 0;
    for (TParagraph* p = d.Body()->FirstPar; p; p = p->NextPar()) {
        if (p->ParType() == kParTypeTable) ++tables;
        int32_t depth = 0;
        for (TParagraph* a = p->Parent(); a; a = a->Parent()) ++depth;
        deepest = std::max(deepest, depth);
    }
    EXPECT_EQ(tables, TLXORTFReader::kRTFMaxTableLevel + 1);
    EXPECT_LE(deepest, kMaxParDepth);
    // The text after the nested tables is in the outermost cell.
    const std::string tree = formats_dump::BlockTree(d.Body());
    EXPECT_EQ(tree.substr(tree.size() - 12), "(0 x))))(0 )");
}

TEST(RTFTables, MoreThan301CellDefinitionsAreDropped) {
    std::string rtf = "\\trowd";
    for (int32_t i = 1; i <= 400; ++i) rtf += "\\cellx" + std::to_string(i * 10);
    rtf += "\\intbl";
    for (int32_t i = 0; i < 302; ++i) rtf += " c\\cell";
    rtf += "\\row";
    TRTFDoc d;
    ASSERT_TRUE(d.Load("{\\rtf1 " + rtf + "}", "RTF"));
    TParagraph* table = d.Body()->FirstPar;
    ASSERT_EQ(table->ParType(), kParTypeTable);
    TParagraph* row = table->FirstChild();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->ChildCount(), 302);
    // The 301 definitions give widths; the cell beyond them has none.
    EXPECT_EQ(row->ChildAt(300)->GetAttr(AttrCode::ColWidth, 0), 10);
    EXPECT_EQ(row->ChildAt(301)->GetAttr(AttrCode::ColWidth, 0), 0);
}

#undef ROW2

}  // namespace
}  // namespace rtftables_test
}  // namespace richtext
