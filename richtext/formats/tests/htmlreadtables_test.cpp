// The HTML reader's tables: rows and cells with row and column spans,
// widths, borders and paddings, implicit rows and tables, the tags around
// tables, the load messages of repaired tables, wide rows, deep nesting and
// end tags in every wrong order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/system/streams.h"
#include "richtext/formats/htmlread.h"
#include "richtext/formats/htmlwrite.h"
#include "richtext/formats/lettrix.h"
#include "richtext/formats/plaintext.h"
#include "richtext/formats/rtfreader.h"
#include "richtext/formats/tests/formats_dump.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/document.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/tests/doc_doubles.h"
#include "richtext/model/textblock.h"

namespace richtext {
namespace htmlreadtables_test {
namespace {

// A document reading HTML that collects the load messages (trace code 20)
// as "message;".
struct TTableRead : testing::TEditFixture {
    TTableRead() {
        env.RegisterReaders({&TLXOTextReader::Class(), &TLXORTFReader::Class(),
                             &TLXOHTMLReader::Class(), &TLETTRIXReader::Class()});
        env.RegisterWriters({&TLXOHTMLWriter::Class(), &TLETTRIXWriter::Class()});
        doc.OnTraceFormat = [this](platform::TObject*, int32_t code, uint32_t,
                                   const std::string& text) {
            if (code == 20) Messages += text + ";";
        };
    }
    TLXORTFDataBlock* Body() { return formats_dump::BodyBlock(doc); }
    bool Load(const std::string& bytes, const std::string& format = "HTML") {
        return formats_dump::LoadBytesAs(doc, bytes, format);
    }
    // The tree with the cell (10), merge continuation (12, 14), header (16)
    // and read-from-HTML (19) states, with or without attributes.
    std::string Tree(bool attrs = false) {
        return formats_dump::BlockTree(Body(), attrs, {10, 12, 14, 16, 19});
    }
    std::vector<TParagraph*> Pars() {
        std::vector<TParagraph*> out;
        for (TParagraph* p = Body() ? Body()->FirstPar : nullptr; p; p = p->NextPar())
            out.push_back(p);
        return out;
    }
    // The first paragraph of that type in document order.
    TParagraph* First(uint8_t type) {
        for (TParagraph* p : Pars())
            if (p->ParType() == type) return p;
        return nullptr;
    }
    int32_t Attr(TParagraph* p, uint8_t code) {
        int32_t value = -1;
        if (p) p->FindAttr(code, value);
        return value;
    }
    std::string Messages;
};

struct TTreeCase {
    const char* name;
    const char* html;
    const char* tree;
    const char* messages;
};

void RunTreeCases(const std::vector<TTreeCase>& cases, bool attrs) {
    for (const TTreeCase& c : cases) {
        SCOPED_TRACE(c.name);
        TTableRead d;
        ASSERT_TRUE(d.Load(c.html));
        EXPECT_EQ(d.Tree(attrs), c.tree);
        EXPECT_EQ(d.Messages, c.messages);
    }
}

TEST(HtmlReaderTables, SpansBecomeContinuationCells) {
    RunTreeCases(
        {
            {"rowspan 2 gives the second row a vertical continuation first",
             "<table><tr><td rowspan=2>a</td><td>b</td></tr><tr><td>c</td></tr></table>",
             "(6 s19 (7 s19 (0 s10 a)(0 s10 b))(7 s19 (0 s10 s14 )(0 s10 c)))", ""},
            {"colspan 3 copies its rowspan counter to the columns it covers",
             "<table><tr><td colspan=3 rowspan=2>a</td><td>b</td></tr>"
             "<tr><td>c</td></tr></table>",
             "(6 s19 (7 s19 (0 s10 a)(0 s10 s12 )(0 s10 s12 )(0 s10 b))"
             "(7 s19 (0 s10 s14 )(0 s10 s14 )(0 s10 s14 )(0 s10 c)))",
             ""},
            {"a span ended by the row's end tag",
             "<table><tr><td>a</td><td colspan=2>b</tr><tr><td>c<td>d<td>e</tr></table>",
             "(6 s19 (7 s19 (0 s10 a)(0 s10 b)(0 s10 s12 ))(7 s19 (0 s10 c)(0 s10 d)(0 s10 e)))",
             ""},
            {"a column still covered after the last cell of a row",
             "<table><tr><td>a</td><td rowspan=3>b</td></tr><tr><td>c</td></tr>"
             "<tr><td>d</td></tr></table>",
             "(6 s19 (7 s19 (0 s10 a)(0 s10 b))(7 s19 (0 s10 c)(0 s10 s14 ))"
             "(7 s19 (0 s10 d)(0 s10 s14 )))",
             ""},
            {"zero and negative spans are single cells",
             "<table><tr><td colspan=0 rowspan=-4>a</td><td colspan=x>b</td></tr>"
             "<tr><td>c</td></tr></table>",
             "(6 s19 (7 s19 (0 s10 a)(0 s10 b))(7 s19 (0 s10 c)))", ""},
            {"th is a header cell, tdx a cell", "<table><tr><th>h</th><tdx>x</tdx></tr></table>",
             "(6 s19 (7 s19 (0 s10 s16 h)(0 s10 x)))", ""},
        },
        false);
}

TEST(HtmlReaderTables, ImplicitRowsTablesAndRepairs) {
    RunTreeCases(
        {
            {"a cell right after the table start: an implicit row", "<table><td>x</td></table>",
             "(6 s19 (7 s19 (0 s10 x)))", "Wrong Table closings;</tr> is missing;"},
            {"text before the first row is dropped",
             "<table>junk <b>more</b><tr><td>a</td></tr></table>", "(6 s19 (7 s19 (0 s10 a)))", ""},
            {"a table without content is a normal paragraph", "<table></table>", "(0 s19 )", ""},
            {"a table without rows is a normal paragraph that takes the text after it",
             "a<table>x</table>b", "(0 a)(0 s19 b)", ""},
            {"the first paragraph, empty, becomes the table", "<table><tr><td>a</td></tr></table>",
             "(6 s19 (7 s19 (0 s10 a)))", ""},
            {"after text the table follows", "t<table><tr><td>a</td></tr></table>",
             "(0 t)(6 s19 (7 s19 (0 s10 a)))", ""},
            {"after a paragraph's end the paragraph started is taken over",
             "<p>t</p><table><tr><td>a</td></tr></table>u", "(1 t)(6 s19 (7 s19 (0 s10 a)))(0 u)",
             ""},
            {"a cell without a table starts a paragraph", "<td>x</td>", "(0 )(0 x)", ""},
            {"a row without a table makes an implicit table", "<tr><td>a</td></tr>",
             "(6 (7 s19 (0 s10 a)))", ""},
            {"a table directly in a row gets a cell of its own",
             "<table><tr><table><tr><td>in</td></tr></table></tr></table>",
             "(6 s19 (7 s19 (0 s10 (6 s19 (7 s19 (0 s10 in))))))", "missing </TD> or </TH>;"},
            {"a table end in a cell's paragraph",
             "<table><tr><td>a<table><tr><td>b</td></tr></table>c</td></tr></table>",
             "(6 s19 (7 s19 (0 s10 a(6 s19 (7 s19 (0 s10 b)))(0 c))))", ""},
            {"text after the table starts a paragraph after it",
             "<table><tr><td>a</td></tr></table>after <i>it</i>",
             "(6 s19 (7 s19 (0 s10 a)))(0 after it)", ""},
        },
        false);
}

TEST(HtmlReaderTables, TagsAroundTables) {
    RunTreeCases(
        {
            {"pre and an empty p on a row start no paragraph among the rows",
             "<tr><pre>a</pre><p/>b<td>c</td></tr>", "(6 (7 s19 (0 s10 c)))", ""},
            {"paragraphs in a cell: the first uses the cell",
             "<table><tr><td><p>a</p><p>b</p></td><td>c<p>d</p></td></tr></table>",
             "(6 s19 (7 s19 (0 s10 a(1 b))(0 s10 c(1 d))))", ""},
            {"a heading in a cell leaves it a cell",
             "<table><tr><td><h2>a</h2></td><td>b</td></tr></table>",
             "(6 s19 (7 s19 (0 s10 a)(0 s10 b)))", ""},
            {"tbody and thead are dropped",
             "<table><thead><tr><th>h</th></tr></thead><tbody><tr><td>a</td></tr></tbody>"
             "</table>",
             "(6 s19 (7 s19 (0 s10 s16 h))(7 s19 (0 s10 a)))", ""},
            {"a list in a cell", "<table><tr><td><ul><li>a</li><li>b</li></ul></td></tr></table>",
             "(6 s19 (7 s19 (0 s10 a(2 b))))", ""},
            {"a division's end does not close across the row",
             "<div><table><tr><td>x</div>y</td></tr></table>z</div>w",
             "(6 s19 (7 s19 (0 s10 xy)))(0 z)(0 w)", ""},
            {"a cell's end does not close across a nested row; text in the row is dropped",
             "<table><tr><td><table><tr><td>a</td></td>b</td></tr></table>c</td></tr></table>",
             "(6 s19 (7 s19 (0 s10 (6 s19 (7 s19 (0 s10 a)))(0 c))))", ""},
            {"end tags of a row close its cells", "<table><tr><td>a<td>b</tr><tr><td>c</table>",
             "(6 s19 (7 s19 (0 s10 a)(0 s10 b))(7 s19 (0 s10 c)))", ""},
        },
        false);
}

TEST(HtmlReaderTables, WidthsBordersPaddingsAndAlignment) {
    RunTreeCases(
        {
            {"pixel widths are taken from the row above, percentages are not",
             "<table><tr><td width=100>a</td><td width=\"50%\">b</td></tr>"
             "<tr><td>c</td><td>d</td></tr></table>",
             "(6 s19 (7 s19 (0 s10 [clW:1500;VAL:1;] a)(0 s10 [clWpc:5000;VAL:1;] b))"
             "(7 s19 (0 s10 [clW:1500;VAL:1;] c)(0 s10 [VAL:1;] d)))",
             ""},
            {"border 1: the table's width and every cell's four sides",
             "<table border=1><tr><td colspan=2>a</td></tr></table>",
             "(6 s19 [brW:15;] (7 s19 (0 s10 [brFL:15;VAL:1;] a)(0 s10 s12 )))", ""},
            {"width 80 percent", "<table width=\"80%\"><tr><td>a</td></tr></table>",
             "(6 s19 [bxWpc:8000;HTMSTX:8;] (7 s19 (0 s10 [VAL:1;] a)))", ""},
            {"a style width of 50 percent overrides it and clears the bit",
             "<table width=\"80%\" style=\"width:50%\"><tr><td>a</td></tr></table>",
             "(6 s19 [clWpc:5000;bxWpc:5000;HTMSTX:0;] (7 s19 (0 s10 [VAL:1;] a)))", ""},
            {"a style width in points replaces a percentage",
             "<table width=\"80%\" style=\"width:300pt\"><tr><td>a</td></tr></table>",
             "(6 s19 [clW:6000;HTMSTX:0;bxW:6000;] (7 s19 (0 s10 [VAL:1;] a)))", ""},
            {"a style width beyond 100 percent is not the table's",
             "<table style=\"width:250%\"><tr><td>a</td></tr></table>",
             "(6 s19 [clWpc:25000;] (7 s19 (0 s10 [VAL:1;] a)))", ""},
            {"a pixel width, spacing and padding",
             "<table width=600 cellspacing=2 cellpadding=\"4\"><tr><td>a</td></tr></table>",
             "(6 s19 [bxW:9000;HTMSTX:8;resE:30;resD:60;Pall:60;] (7 s19 (0 s10 [VAL:1;] a)))", ""},
            {"alignment of the table and its cells",
             "<table align=center><tr><td align=right valign=bottom>a</td></tr></table>",
             "(6 s19 [bxA:8;HTMSTX:1;] (7 s19 (0 s10 [VAL:2;AL:2;HTMSTX:1;] a)))", ""},
            {"center where text cannot go centres the table",
             "<table><center><tr><td>a</td></tr></center></table>",
             "(6 s19 [bxA:8;] (7 s19 (0 s10 [VAL:1;] a)))", ""},
            {"hr in a table does nothing, on a row it sets the row's top border",
             "<table><hr><tr><hr><td>a</td></tr></table>",
             "(6 s19 (7 s19 [brFL:2;] (0 s10 [VAL:1;] a)))", ""},
            {"negative and unreadable sizes give nothing",
             "<table width=-5 cellspacing=-1 cellpadding=x border=-2><tr><td width=\"-3%\">a"
             "</td></tr></table>",
             "(6 s19 [HTMSTX:8;resD:0;Pall:0;] (7 s19 (0 s10 [VAL:1;] a)))", ""},
        },
        true);
}

// A row of 150 cells, each spanning two rows, then a short second row: the
// read goes on past column 100; the first 100 columns continue into the
// second row, the others are ordinary cells.
TEST(HtmlReaderTables, RowsOfMoreThanAHundredCellsAreRead) {
    std::string html = "<table><tr>";
    for (int i = 0; i < 150; ++i) html += "<td rowspan=2 colspan=2>c</td>";
    html += "</tr><tr><td>last</td></tr></table>after";
    TTableRead d;
    ASSERT_TRUE(d.Load(html));
    TParagraph* table = d.First(kParTypeTable);
    ASSERT_NE(table, nullptr);
    TParagraph* first = table->FirstChild();
    ASSERT_NE(first, nullptr);
    TParagraph* second = first->Next();
    ASSERT_NE(second, nullptr);
    // 50 cells with a continuation each cover the first 100 columns; the
    // other 100 cells stand alone.
    EXPECT_EQ(first->ChildCount(), 150 + 50);
    int32_t vertical = 0;
    for (TParagraph* c = second->FirstChild(); c; c = c->Next()) {
        EXPECT_TRUE(c->HasState(kParCell));
        if (c->HasState(kParVMergeCont)) ++vertical;
    }
    EXPECT_EQ(vertical, 100);
    EXPECT_EQ(second->ChildCount(), 101);
    EXPECT_EQ(second->LastChild()->Count(), 4);
    ASSERT_NE(table->Next(), nullptr);
    EXPECT_EQ(table->Next()->Count(), 5);
}

// The load messages go to the trace event with code 20; the read goes on
// and repairs.
TEST(HtmlReaderTables, LoadMessagesOfRepairedTables) {
    RunTreeCases(
        {
            {"a cell after the row's end: the table is current",
             "<table><tr><td>a</td></tr><td>b</td></table>",
             "(6 s19 (7 s19 (0 s10 a))(7 s19 (0 s10 b)))",
             "Wrong Table closings;</tr> is missing;"},
            {"a table started where the table was current follows it, so the first table's "
             "end finds no table",
             "<table><tr><td>a</td></tr><table></table></table>x",
             "(6 s19 (7 s19 (0 s10 a)))(0 s19 x)", "</Table> is not in correct level;"},
            {"a nested table's empty paragraph at the end of the cell is dropped",
             "<table><tr><td>a<table><tr><td>b</table></td></tr></table>",
             "(6 s19 (7 s19 (0 s10 a(6 s19 (7 s19 (0 s10 b))))))", ""},
            {"end tags in the wrong order: a row's end closes its cell, later ones find nothing",
             "<table><tr><td>a</tr></td><td>b</table></tr></td>c",
             "(6 s19 (7 s19 (0 s10 a))(7 s19 (0 s10 b)))(0 c)",
             "Wrong Table closings;</tr> is missing;"},
            {"a table's end closes its row and cell", "<table><tr><td>a</table></tr></td>c",
             "(6 s19 (7 s19 (0 s10 a)))(0 c)", ""},
        },
        false);
}

// The table fixtures as a browser and a word processor save them: the
// shape of their tables, spans, widths and borders.
TEST(HtmlReaderTablesFixtures, BrowserAndWordProcessorPages) {
    {
        TTableRead d;
        ASSERT_TRUE(d.Load(formats_dump::TestFile("html", "tables-browser.html")));
        EXPECT_EQ(d.Messages, "");
        std::vector<TParagraph*> tables;
        for (TParagraph* p : d.Pars())
            if (p->ParType() == kParTypeTable) tables.push_back(p);
        ASSERT_EQ(tables.size(), 4u);
        // The timetable: a header row of th cells, Chess over two rows,
        // Drama over two columns, Lunch over three.
        EXPECT_EQ(d.Attr(tables[0], AttrCode::BoxWidthPercent), 9000);
        EXPECT_EQ(tables[0]->RowCount(), 4);
        EXPECT_TRUE(tables[0]->FirstChild()->FirstChild()->HasState(kParHeaderRow));
        EXPECT_EQ(d.Attr(tables[0]->FirstChild()->FirstChild(), AttrCode::ColWidth), 1800);
        TParagraph* third = tables[0]->RowAt(2);
        ASSERT_NE(third, nullptr);
        EXPECT_EQ(third->ChildCount(), 4);
        EXPECT_TRUE(third->CellAt(1)->HasState(kParVMergeCont));
        EXPECT_TRUE(third->CellAt(3)->HasState(kParHMergeCont));
        EXPECT_EQ(tables[0]->RowAt(3)->CellAt(1)->MergedCellsRight(), 2);
        // The fees: a border, paddings, percentage widths.
        EXPECT_EQ(d.Attr(tables[1], AttrCode::BorderWidth), 15);
        EXPECT_EQ(d.Attr(tables[1], AttrCode::PaddingAll), 45);
        EXPECT_EQ(d.Attr(tables[1]->FirstChild()->FirstChild(), AttrCode::ColWidthPercent), 5000);
        EXPECT_EQ(d.Attr(tables[1]->RowAt(1)->FirstChild(), AttrCode::BorderFlags), 15);
        // The contacts: a table nested in the second cell of the first row.
        EXPECT_EQ(tables[2]->Table(), nullptr);
        EXPECT_EQ(tables[3]->Parent(), tables[2]->FirstChild()->CellAt(1));
        EXPECT_EQ(d.Attr(tables[2]->RowAt(1)->CellAt(1), AttrCode::ColWidth), 4800);
    }
    {
        TTableRead d;
        ASSERT_TRUE(d.Load(formats_dump::TestFile("html", "tables-word.html")));
        TParagraph* table = d.First(kParTypeTable);
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->RowCount(), 4);
        for (TParagraph* row = table->FirstChild(); row; row = row->Next())
            EXPECT_EQ(row->ChildCount(), 4);
        // The cells' paragraphs are the cells themselves, still cells.
        EXPECT_EQ(table->FirstChild()->CellAt(0)->ParType(), kParTypeDiv);
        EXPECT_EQ(d.Attr(table->FirstChild()->CellAt(2), AttrCode::Alignment), 2);
        EXPECT_TRUE(table->RowAt(2)->CellAt(0)->HasState(kParVMergeCont));
    }
    {
        TTableRead d;
        ASSERT_TRUE(d.Load(formats_dump::TestFile("html", "tables-wide.html")));
        TParagraph* table = d.First(kParTypeTable);
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->FirstChild()->ChildCount(), 120);
        EXPECT_EQ(table->RowAt(1)->ChildCount(), 120);
        // The colspan covers the 100 tracked columns.
        EXPECT_EQ(table->RowAt(2)->ChildCount(), 100);
        EXPECT_NE(d.Tree().find("End of log."), std::string::npos);
    }
}

// The tree a table reader must leave whatever the input: tables hold rows,
// rows hold cells, no paragraph deeper than the native reader allows.
// Answers the number of tables and of the characters Letter.
struct TShape {
    int32_t Tables = 0;
    int32_t Letters = 0;
    int32_t Deepest = 0;
};
TShape CheckShape(TTableRead& d, char16_t letter) {
    TShape shape;
    for (TParagraph* p : d.Pars()) {
        int32_t depth = 0;
        for (TParagraph* a = p->Parent(); a; a = a->Parent()) ++depth;
        shape.Deepest = std::max(shape.Deepest, depth);
        if (p->ParType() == kParTypeTable) ++shape.Tables;
        for (TParagraph* c = p->FirstChild(); c; c = c->Next()) {
            if (p->ParType() == kParTypeTable) {
                EXPECT_EQ(c->ParType(), kParTypeRow);
            }
            if (p->ParType() == kParTypeRow) {
                EXPECT_TRUE(c->HasState(kParCell));
            }
        }
        if (p->ParType() == kParTypeRow) {
            EXPECT_EQ(p->Parent()->ParType(), kParTypeTable);
        }
        for (int32_t i = 0; i < p->Count(); ++i)
            if (p->Text()[i] == letter) ++shape.Letters;
    }
    EXPECT_LE(shape.Deepest, kMaxParDepth);
    return shape;
}

// The document saves in the native format and reads back with the same
// tree.
void CheckSavesAndReadsBack(TTableRead& d) {
    platform::TMemoryStream s;
    ASSERT_TRUE(d.doc.SaveToStream(d.Body(), s, 0, 0, "", "LETTRIX"));
    TTableRead back;
    ASSERT_TRUE(back.Load(
        std::string(reinterpret_cast<const char*>(s.Memory()), static_cast<size_t>(s.Size())),
        "LETTRIX"));
    EXPECT_EQ(back.Tree(), d.Tree());
}

// 10,000 tables nested in each other's cells, closed in several orders:
// the tables that fit nest, the deeper ones leave their text in the
// deepest cell; every letter is kept and the document saves and reads back.
TEST(HtmlReaderTablesRobustness, DeepNestingStaysWithinTheBound) {
    struct Case {
        const char* open;
        const char* close;
        int32_t fewestTables;
    };
    // A table nests three levels (table, row, cell) below its cell.
    constexpr int32_t kNested = kMaxParDepth / 3 - 2;
    const Case kCases[] = {
        {"<table><tr><td>x", "</td></tr></table>", kNested},
        {"<table><tr><td>x", "</table>", kNested},
        {"<table><tr><td>x", "</tr></td></table>", kNested},
        {"<table><tr>x<table>", "</table></tr>", kNested},
        {"<tr><td>x<table>", "</td></table>", kNested},
        // A cell tag right after a nested table's start goes back to the
        // enclosing row: the tables stay empty and one table is left.
        {"<table><td>x", "", 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.open);
        std::string html;
        for (int i = 0; i < 10000; ++i) html += c.open;
        for (int i = 0; i < 10000; ++i) html += c.close;
        html += "<p>after</p>";
        TTableRead d;
        ASSERT_TRUE(d.Load(html));
        const TShape shape = CheckShape(d, 'x');
        EXPECT_GE(shape.Tables, c.fewestTables);
        EXPECT_LE(shape.Tables, kMaxParDepth / 3 + 1);
        const bool dropsText = std::string(c.open).find(">x<table>") != std::string::npos;
        if (!dropsText) {
            EXPECT_EQ(shape.Letters, 10000);
        }
        EXPECT_NE(d.Tree().find("after"), std::string::npos);
        CheckSavesAndReadsBack(d);
    }
}

// Start and end tags of cells, rows and tables in every order after an
// open cell: the tree keeps its shape and the text after them is read.
TEST(HtmlReaderTablesRobustness, TableTagsInEveryOrder) {
    std::vector<std::string> tags = {"</td>", "</tr>", "</table>", "<td>", "<tr>", "<table>"};
    std::sort(tags.begin(), tags.end());
    int32_t orders = 0;
    do {
        std::string html = "<table><tr><td>x";
        for (const std::string& t : tags) html += t + "x";
        html += "</table></table>y";
        SCOPED_TRACE(html);
        TTableRead d;
        ASSERT_TRUE(d.Load(html));
        CheckShape(d, 'x');
        EXPECT_NE(d.Tree().find('y'), std::string::npos);
        ++orders;
    } while (std::next_permutation(tags.begin(), tags.end()));
    EXPECT_EQ(orders, 720);
}

// Spans of a billion rows and columns, a row of 100,000 cells under one of
// as many, and sizes at their extremes: continuation cells only for the
// tracked columns and rows that exist, attributes within their range.
TEST(HtmlReaderTablesRobustness, HugeSpansWideRowsAndExtremeSizes) {
    {
        std::string html = "<table><tr><td colspan=1000000000 rowspan=1000000000>a</td></tr>";
        for (int i = 0; i < 1000; ++i) html += "<tr><td>b</td></tr>";
        html += "</table><td colspan=2147483647 rowspan=-2147483648>c";
        TTableRead d;
        ASSERT_TRUE(d.Load(html));
        CheckShape(d, 'b');
        TParagraph* table = d.First(kParTypeTable);
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->FirstChild()->ChildCount(), 100);
        EXPECT_EQ(table->LastChild()->ChildCount(), 101);
        EXPECT_EQ(table->RowCount(), 1001);
    }
    {
        std::string row;
        for (int i = 0; i < 100000; ++i) row += "<td width=7>c";
        std::string plain;
        for (int i = 0; i < 100000; ++i) plain += "<td>d";
        TTableRead d;
        ASSERT_TRUE(d.Load("<table><tr>" + row + "<tr>" + plain + "</table>"));
        const TShape shape = CheckShape(d, 'd');
        EXPECT_EQ(shape.Letters, 100000);
        TParagraph* second = d.First(kParTypeTable)->LastChild();
        // Every cell of the second row takes its width from the cell above.
        EXPECT_EQ(d.Attr(second->FirstChild(), AttrCode::ColWidth), 105);
        EXPECT_EQ(d.Attr(second->LastChild(), AttrCode::ColWidth), 105);
    }
    {
        TTableRead d;
        ASSERT_TRUE(
            d.Load("<table width=99999999999 cellspacing=2147483647 cellpadding=2147483647 "
                   "border=2147483647><tr><td width=2147483647>a</td><td width=\"99999999%\">b"
                   "</td></tr></table><table width=\"2147483647%\"><tr><td>c</td></tr></table>"));
        CheckShape(d, 'a');
        for (TParagraph* p : d.Pars())
            for (uint8_t code :
                 {AttrCode::BoxWidth, AttrCode::BoxWidthPercent, AttrCode::CellSpacing,
                  AttrCode::TablePadding, AttrCode::PaddingAll, AttrCode::BorderWidth,
                  AttrCode::ColWidth, AttrCode::ColWidthPercent}) {
                int32_t value = 0;
                if (!p->FindAttr(code, value)) continue;
                EXPECT_GT(value, 0) << static_cast<int>(code);
                EXPECT_LE(value, kAttrValueMax) << static_cast<int>(code);
            }
        CheckSavesAndReadsBack(d);
    }
}

}  // namespace
}  // namespace htmlreadtables_test
}  // namespace richtext
