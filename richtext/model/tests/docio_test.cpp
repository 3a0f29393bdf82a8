// Loading and saving: the choice of reader and writer, loading into the body
// and at the caret (table cells included), failures of the load, and saving
// a block or the selection.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/system/object.h"
#include "richtext/model/pagesetup.h"
#include "richtext/model/tests/doc_doubles.h"
#include "tests/support/richtext_line_formats.h"

namespace richtext {
namespace docio_test {
namespace {

using testing::BlockText;
using testing::Narrow;
using testing::TEditFixture;
using testing::TLineReader;
using K = TLXOPagePropertyKind;
using R = TLXOPagePropertyRange;

// Writing leaves the position behind the last byte, so the stream is rewound for a reader to find
// the text. Empty input skips the write and gives a stream of size 0.
platform::TMemoryStream StreamOf(const std::string& bytes) {
    platform::TMemoryStream s;
    if (!bytes.empty()) s.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
    s.SetPosition(0);
    return s;
}

// Rewinds before reading, so the whole content comes back wherever the writer stopped. The stream
// is left at its end, and a later call rewinds again.
std::string Written(platform::TMemoryStream& s) {
    std::string out(static_cast<size_t>(s.Size()), '\0');
    s.SetPosition(0);
    if (!out.empty()) s.ReadBuffer(out.data(), static_cast<int32_t>(out.size()));
    return out;
}

// The fixture base is built before this constructor runs, so env is already joined to the
// properties when the readers and writers are registered.
class DocIOTest : public ::testing::Test, public TEditFixture {
  protected:
    DocIOTest() {
        // The HTML reader comes before the RTF reader, so that content
        // sniffing has to pass it over.
        env.RegisterReaders({&testing::AnsiReader(), &testing::HtmlReader(), &testing::RtfReader(),
                             &testing::UniReader(), &testing::LrxReader()});
        // The RTF writer stands first in this list and is also the one AUTO ends up with when the
        // extension is missing or unknown.
        env.RegisterWriters({&testing::RtfWriter(), &testing::HtmlWriter(), &testing::LrxWriter()});
    }
    // No file extension is passed on, so the reader is chosen from the format name and the content
    // alone. An exception from the reader passes through to the test.
    bool Load(const std::string& bytes, bool insert, const std::string& format = "AUTO") {
        platform::TMemoryStream s = StreamOf(bytes);
        TLXOLoadParams params;
        params.Stream = &s;
        params.InsertMode = insert;
        params.Format = format;
        return doc.LoadFromStream(params);
    }
    // Gives one string per block in document order, as kind number, name and text, with paragraphs
    // joined by a bar. For example, "1/Letter/named" is the header called Letter, and
    // "0//first|second" is an unnamed body of two paragraphs.
    std::vector<std::string> Blocks() {
        std::vector<std::string> out;
        for (int32_t i = 0; i < doc.Count(); ++i) {
            TLXORTFDataBlock* b = doc.Blocks(i);
            out.push_back(std::to_string(static_cast<int>(b->Kind())) + "/" + b->Name + "/" +
                          BlockText(b));
        }
        return out;
    }
};

// Besides the class chosen, each case pins the stream position. A byte-order mark is consumed only
// when the Unicode reader is picked, which leaves position 2; in the other cases the look at the
// content has to be undone and the position is 0 again. The format name is case-sensitive here:
// with "auto" the mark is left alone and the ANSI reader is chosen.
TEST_F(DocIOTest, ReaderChoice) {
    struct Case {
        const char* title;
        std::string bytes;
        const char* format;
        const char* extension;
        const char* reader;  // "" for none
        int64_t position;    // of the stream afterwards
    };
    const Case kCases[] = {
        {"byte-order mark with AUTO", "\xFF\xFEh\0i\0", "AUTO", "", "TTestUniReader", 2},
        {"byte-order mark with TXT", "\xFF\xFEh\0", "TXT", "", "TTestUniReader", 2},
        {"byte-order mark with ANSI", "\xFF\xFEh\0", "ANSI", "", "TTestAnsiReader", 0},
        {"byte-order mark, name in lower case", "\xFF\xFEh\0", "auto", "", "TTestAnsiReader", 0},
        {"native marker beats the extension", "<!Lettrix_Format/>x", "AUTO", ".rtf",
         "TTestLrxReader", 0},
        {"only the HTML reader accepts", "<b>x</b>", "AUTO", "", "TTestHTMLReader", 0},
        {"another reader before HTML", "{\\rtf1 <b>", "AUTO", "", "TTestRtfReader", 0},
        {".xml skips sniffing, falls back to ANSI", "<b>x</b>", "AUTO", ".XML", "TTestAnsiReader",
         0},
        {"extension .htm", "plain", "AUTO", ".htm", "TTestHTMLReader", 0},
        {"extension .doc", "plain", "AUTO", "doc", "TTestRtfReader", 0},
        {"extension naming a format", "plain", "AUTO", ".lrx", "TTestLrxReader", 0},
        {"no extension: ANSI", "plain", "AUTO", "", "TTestAnsiReader", 0},
        {"format name with options", "plain", ".lrx-complete,", "", "TTestLrxReader", 0},
        {"class name as format", "plain", "TTestRtfReader", "", "TTestRtfReader", 0},
        {"empty stream", "", "AUTO", "", "TTestAnsiReader", 0},
        {"one byte", "\xFF", "AUTO", "", "TTestAnsiReader", 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.title);
        platform::TMemoryStream s = StreamOf(c.bytes);
        const TLettrixReaderWriterClass* cls = doc.SelectReader(&s, c.format, c.extension);
        // No choice becomes an empty string, so a missing reader shows up as a failed comparison
        // instead of a call through null.
        EXPECT_EQ(cls ? cls->ClassName() : std::string(), c.reader);
        EXPECT_EQ(s.Position(), c.position);
    }
    EXPECT_EQ(doc.SelectReader(nullptr, "AUTO", "")->ClassName(), "TTestAnsiReader");
    // A stream read from the middle comes back to the middle.
    platform::TMemoryStream s = StreamOf("ab\xFF\xFEx");
    // Sniffing begins at the position handed in and not at 0. The mark occupies offsets 2 and 3,
    // so the stream ends up at 4, just behind it.
    s.SetPosition(2);
    EXPECT_EQ(doc.SelectReader(&s, "AUTO", "")->ClassName(), "TTestUniReader");
    EXPECT_EQ(s.Position(), 4);
}

// A format that is named outright beats the extension, as "lettrix-abbreviated," does over ".htm".
// An unknown name such as "XYZ" gives no writer even with ".rtf" beside it; the fall-back to RTF
// belongs to AUTO alone.
TEST_F(DocIOTest, WriterChoice) {
    struct Case {
        const char* format;
        const char* extension;
        const char* writer;
    };
    const Case kCases[] = {
        {"AUTO", "", "TTestRtfWriter"},
        {"auto", ".htm", "TTestHTMLWriter"},
        {"AUTO", ".html", "TTestHTMLWriter"},
        {"LRX", "", "TTestLrxWriter"},
        {"lettrix-abbreviated,", ".htm", "TTestLrxWriter"},
        {".HTM", "", "TTestHTMLWriter"},
        {"AUTO", ".xyz", "TTestRtfWriter"},
        {"XYZ", "", ""},
        {"XYZ", ".rtf", ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.format) + " " + c.extension);
        const TLettrixReaderWriterClass* cls = doc.SelectWriter(c.format, c.extension);
        EXPECT_EQ(cls ? cls->ClassName() : std::string(), c.writer);
    }
}

// With no caret block the load goes to the body. It removes the unnamed header and footer along
// with the old body but keeps the named header. The survivor therefore moves to the front, and the
// new body and header follow in the order they were made.
TEST_F(DocIOTest, LoadingIntoTheBodyReplacesUnnamedHeaders) {
    Add(u"old body");
    doc.AddBlock(K::lxoIsHeader, R::lxoraOnAllPages, "")->GetFirstPar()->SetText(u"old head", 0);
    doc.AddBlock(K::lxoIsFooter, R::lxoraOnAllPages, "")->GetFirstPar()->SetText(u"old foot", 0);
    doc.AddBlock(K::lxoIsHeader, R::lxoraNamed, "Letter")->GetFirstPar()->SetText(u"named", 0);
    cursor.Block = nullptr;
    cursor.CaretPar = nullptr;
    // Forgets the notifications of the set-up above, so that the exact list compared below holds
    // just those of the load.
    engine.Codes.clear();
    EXPECT_TRUE(Load("<!Lettrix_Format/>\nH:new head\nfirst\nsecond", false));
    EXPECT_EQ(Blocks(),
              (std::vector<std::string>{"1/Letter/named", "0//first|second", "1//new head"}));
    EXPECT_EQ(doc.FindBlock(K::lxoIsBody, R::lxoraOnAllPages, 0, "")->Range, R::lxoraOnAllPages);
    // Across these tests the flag is false after a replacing load and after a "complete" insert,
    // and true after a plain insert.
    EXPECT_FALSE(TLineReader::NewBlockSeen());
    // The two new blocks, the old body, header and footer going (each gone
    // block is followed by 1031), the load.
    EXPECT_EQ(engine.Codes, (std::vector<int32_t>{1031, 1031, 1012, 1031, 1012, 1031, 1012, 1031,
                                                  1030, 1006, 1000}));
    EXPECT_FALSE(cursor.Locked());
}

// The fixture's constructor points the cursor at the body, so this is the case of replacing the
// block the caret is in. Only the presence of the body-loaded code is checked; its place among the
// other codes is left open.
TEST_F(DocIOTest, LoadingIntoTheShownBodyReplacesIt) {
    Add(u"old");
    engine.Codes.clear();
    EXPECT_TRUE(Load("new\ntext", false));
    EXPECT_EQ(Blocks(), (std::vector<std::string>{"0//new|text"}));
    EXPECT_NE(std::find(engine.Codes.begin(), engine.Codes.end(), kNotifyBodyLoaded),
              engine.Codes.end());
}

TEST_F(DocIOTest, LoadingIntoAHeaderReplacesItsText) {
    Add(u"body");
    TLXORTFDataBlock* header = doc.AddBlock(K::lxoIsHeader, R::lxoraOnAllPages, "");
    header->GetFirstPar()->SetText(u"old head", 0);
    // Caret also moves cursor.Block to the header, and that makes the header, not the body, the
    // target of the load.
    Caret(header->FirstPar, 3);
    // The header the text brings along is dropped; the shown header keeps
    // its place and takes the text.
    EXPECT_TRUE(Load("<!Lettrix_Format/>\nH:other\nnew|head", false, "LRX-complete,"));
    EXPECT_EQ(Blocks(), (std::vector<std::string>{"0//body", "1//new|head"}));
}

// The text has a header but no footer. The TITLE line has to switch the title page on and bring a
// first-page header into being, while no first-page footer appears.
TEST_F(DocIOTest, TitlePageAddsAnEmptyFirstPageHeader) {
    cursor.Block = nullptr;
    EXPECT_TRUE(Load("<!Lettrix_Format/>\nTITLE\nH:head\nbody", false));
    EXPECT_TRUE(doc.Header()->TitlePage());
    EXPECT_NE(doc.FindBlock(K::lxoIsHeader, R::lxoraOnFirstPage, 0, "*"), nullptr);
    EXPECT_EQ(doc.FindBlock(K::lxoIsFooter, R::lxoraOnFirstPage, 0, "*"), nullptr);
}

// Offset 6 of "hello world" lies just before "world". A single paragraph is merged in place, so
// the caret ends at 6 + 2 = 8. With two, "A" joins the text before the caret and "B" the text
// after it, so the caret stands in the second paragraph at 1, behind the "B".
TEST_F(DocIOTest, InsertingAtTheCaret) {
    struct Case {
        const char* title;
        const char* text;
        const char* result;
        int32_t caretPar;  // index in document order
        int32_t caretPos;
    };
    const Case kCases[] = {
        {"one paragraph", "XY", "hello XYworld", 0, 8},
        {"several paragraphs", "A\nB", "hello A|Bworld", 1, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.title);
        // Both cases share one document, so the text left by the previous one has to go first.
        body->Clear(true);
        TParagraph* p = Add(u"hello world");
        Caret(p, 6);
        EXPECT_TRUE(Load(c.text, true));
        EXPECT_EQ(BlockText(body), c.result);
        TParagraph* expected = body->FirstPar;
        for (int32_t i = 0; i < c.caretPar; ++i) expected = expected->NextPar();
        EXPECT_EQ(cursor.CaretPar, expected);
        EXPECT_EQ(cursor.CaretPos, c.caretPos);
        // The block the text was read into must be gone again once its paragraphs have been moved
        // to the caret.
        EXPECT_EQ(doc.Count(), 1);
        EXPECT_TRUE(TLineReader::NewBlockSeen());
    }
}

TEST_F(DocIOTest, CompleteLoadsAHeaderEvenWhenInserting) {
    Caret(Add(u"text"), 4);
    // The reader's header block exists when the reading ends; inserting
    // drops the unnamed headers that came with the text afterwards.
    std::vector<std::string> read;
    // The handler runs after reading but before the text is moved to the caret, so it sees the
    // temporary block, listed with kind 4. It stays set for the second load and then overwrites
    // what was recorded.
    doc.OnAfterLoad = [&](platform::TObject*, platform::TStream*, TLXORTFDataBlock*&, bool,
                          TLXOCustomTextReader*) { read = Blocks(); };
    EXPECT_TRUE(Load("<!Lettrix_Format/>\nH:head\nmore", true, "LRX-complete,"));
    EXPECT_FALSE(TLineReader::NewBlockSeen());
    EXPECT_EQ(read, (std::vector<std::string>{"0//text", "4//more", "1//head"}));
    EXPECT_EQ(Blocks(), (std::vector<std::string>{"0//textmore"}));
    // Without it, the reader makes no header block in insert mode.
    EXPECT_TRUE(Load("<!Lettrix_Format/>\nH:head\nmore", true, "LRX"));
    EXPECT_TRUE(TLineReader::NewBlockSeen());
    EXPECT_EQ(read, (std::vector<std::string>{"0//textmore", "4//H:head|more"}));
}

// BlockText counts the table and the row as empty paragraphs of their own. So "x|||one||" reads as
// x, table, row, "one" and two blank cells.
TEST_F(DocIOTest, InsertingIntoTableCells) {
    TParagraph* anchor = Add(u"x");
    TParagraph* table = TParagraph::CreateTable(anchor);
    TLXOTableRowStyle* builder = table->BeginRow(nullptr, true);
    for (int i = 0; i < 3; ++i) builder->AddCell();
    TParagraph* row = TParagraph::EndRow(builder);
    // A one-cell table goes into a blank cell as its text.
    Caret(row->CellAt(0), 0);
    EXPECT_TRUE(Load("T:one", true));
    EXPECT_EQ(BlockText(body), "x|||one||");
    // A marked cell paste writes cell by cell from the caret's cell.
    Caret(row->CellAt(1), 0);
    // The caret is in the middle cell, so "a" goes there and "b" into the cell to its right, and
    // no column is added.
    EXPECT_TRUE(Load("CP\nT:a,b", true));
    EXPECT_EQ(BlockText(body), "x|||one|a|b");
    EXPECT_EQ(doc.Count(), 1);
    // The paste clears each cell it writes to, from left to right. The first cell, filled by the
    // load before, is not in the list.
    EXPECT_EQ(cursor.ClearedPars, (std::vector<TParagraph*>{row->CellAt(1), row->CellAt(2)}));
}

TEST_F(DocIOTest, RowPasteGoesBeforeTheBlankCellsRow) {
    TParagraph* anchor = Add(u"x");
    TParagraph* table = TParagraph::CreateTable(anchor);
    TLXOTableRowStyle* builder = table->BeginRow(nullptr, true);
    builder->AddCell();
    builder->AddCell();
    TParagraph* row = TParagraph::EndRow(builder);
    // With this switch on, the two source rows become rows of their own instead of filling cells.
    // The caret's column plays no part: it is in the second cell, yet "a" lands in the first
    // column.
    doc.RowPaste = true;
    Caret(row->CellAt(1), 0);
    EXPECT_TRUE(Load("T:a,b\nT:c,d", true));
    EXPECT_EQ(BlockText(body), "x|||a|b||c|d|||");
    // Two pasted rows and the untouched blank one, which is now last; the caret has moved to the
    // first cell of the first pasted row.
    EXPECT_EQ(table->RowCount(), 3);
    EXPECT_EQ(cursor.CaretPar, table->FirstRow()->FirstCell());
    EXPECT_EQ(doc.Count(), 1);
}

// Unlike a table of one cell, which is reduced to its text, a table of two columns keeps its
// structure and becomes a child of the cell. In the expected text the five empty entries after x
// are the outer table, its row, the cell, the inner table and its row.
TEST_F(DocIOTest, ATableGoesIntoABlankCellAsItsContent) {
    TParagraph* anchor = Add(u"x");
    TParagraph* table = TParagraph::CreateTable(anchor);
    TLXOTableRowStyle* builder = table->BeginRow(nullptr, true);
    builder->AddCell();
    TParagraph* cell = TParagraph::EndRow(builder)->FirstCell();
    Caret(cell, 0);
    EXPECT_TRUE(Load("T:p,q\nafter", true));
    ASSERT_NE(cell->FirstChild(), nullptr);
    EXPECT_EQ(cell->FirstChild()->ParType(), kParTypeTable);
    EXPECT_EQ(cell->FirstChild()->ColCount(), 2);
    EXPECT_EQ(BlockText(body), "x||||||p|q|after");
    // The paragraph after the inner table is also put inside the cell, and the caret stands behind
    // the five letters of "after".
    EXPECT_EQ(cursor.CaretPar, cell->FirstChild()->Next());
    EXPECT_EQ(cursor.CaretPos, 5);
}

// The reader throws in the middle of a replacing load. The old text and the caret have to survive,
// and the cursor must be unlocked, because a cursor left locked would outlast the failed load.
TEST_F(DocIOTest, AFailingReaderLeavesTheDocumentAsItWas) {
    TParagraph* p = Add(u"keep");
    Caret(p, 2);
    engine.Codes.clear();
    try {
        Load("FAIL", false);
        // Reached only if the load did not throw; FAIL records the failure and returns from the
        // test.
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "unreadable text");
    }
    EXPECT_EQ(Blocks(), (std::vector<std::string>{"0//keep"}));
    EXPECT_EQ(cursor.CaretPar, p);
    EXPECT_EQ(cursor.CaretPos, 2);
    EXPECT_FALSE(cursor.Locked());
    // One block came (1031) and went again (1012, 1031). The closing 1006 and 1000 are sent as
    // after a load that worked, but the 1030 of a loaded body is missing.
    EXPECT_EQ(engine.Codes, (std::vector<int32_t>{1031, 1012, 1031, 1006, 1000}));
}

TEST_F(DocIOTest, NoReaderRaisesAndStillNotifies) {
    // This environment has no readers registered. It is local to the test while the properties
    // belong to the fixture and live longer, so the fixture's own environment has to be put back
    // before the test ends.
    TLettrixBasicEnviroment empty(nullptr);
    props.SetEnviroment(&empty);
    engine.Codes.clear();
    try {
        Load("text", false);
        FAIL() << "no error";
    } catch (const platform::Exception& e) {
        EXPECT_EQ(e.Message(), "No reader class was found - please include unit LXOIO");
    }
    // There is no 1031 in the list: the load gives up before it makes a block, yet the closing
    // pair is still sent.
    EXPECT_EQ(engine.Codes, (std::vector<int32_t>{1006, 1000}));
    EXPECT_FALSE(cursor.Locked());
    props.SetEnviroment(&env);
}

TEST_F(DocIOTest, SavingABlockOrTheSelection) {
    TParagraph* a = Add(u"first");
    TParagraph* b = Add(u"second");
    platform::TMemoryStream out;
    // The null block stands for the document's body here, and both of its paragraphs are written.
    EXPECT_TRUE(doc.SaveToStream(nullptr, out, 0, 0, "", "AUTO"));
    EXPECT_EQ(Written(out), "RTF:first|second");
    struct Case {
        const char* title;
        TParagraph* anchor;
        int32_t anchorPos;
        TParagraph* end;
        int32_t endPos;
        bool reversed;
        const char* extension;
        const char* format;
        const char* written;
    };
    // Anchor and end may come in either order; what is written runs from the earlier to the later
    // one, and the later position is exclusive. Positions 4 and 1 of "first" thus give "irs",
    // offsets 1 to 3.
    const Case kCases[] = {
        {"two markers of one paragraph, made backwards", a, 4, a, 1, true, ".htm", "AUTO",
         "HTML:irs"},
        {"from the start to the end", a, 2, b, 3, false, "", "LRX", "LRX:rst|sec"},
        {"made backwards over two paragraphs", b, 3, a, 2, true, "", "RTF", "RTF:rst|sec"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.title);
        cursor.AnchorPar = c.anchor;
        cursor.AnchorPos = c.anchorPos;
        cursor.EndPar = c.end;
        cursor.EndPos = c.endPos;
        // The markers are set directly, so the flag telling that the anchor lies behind the end
        // has to be set to match.
        cursor.Reversed = c.reversed;
        platform::TMemoryStream part;
        EXPECT_TRUE(doc.SaveSelectionToStream(nullptr, part, 0, 0, c.extension, c.format));
        EXPECT_EQ(Written(part), c.written);
    }
    // Without a writer, or without a block, nothing is written.
    platform::TMemoryStream none = StreamOf("untouched");
    EXPECT_FALSE(doc.SaveToStream(nullptr, none, 0, 0, "", "XYZ"));
    EXPECT_FALSE(doc.SaveSelectionToStream(nullptr, none, 0, 0, "", "XYZ"));
    EXPECT_EQ(Written(none), "untouched");
    doc.DeleteBlock(body);
    // The fixture's pointer would otherwise still refer to the deleted block.
    body = nullptr;
    EXPECT_FALSE(doc.SaveToStream(nullptr, none, 0, 0, "", "AUTO"));
    EXPECT_EQ(Written(none), "untouched");
}

TEST_F(DocIOTest, SavingOneSelectedCell) {
    TParagraph* anchor = Add(u"x");
    TParagraph* table = TParagraph::CreateTable(anchor);
    TLXOTableRowStyle* builder = table->BeginRow(nullptr, true);
    builder->AddCell()->SetText(u"left", 0);
    builder->AddCell()->SetText(u"right", 0);
    TParagraph* row = TParagraph::EndRow(builder);
    // The count on the cursor and the state on the cell together describe a cell selection. No
    // positions are set within the cell, and still its whole text "right" is written, without its
    // neighbour "left".
    cursor.CellSelCount = 1;
    row->CellAt(1)->State().Include(kParCellSelected);
    cursor.AnchorPar = row->CellAt(1);
    cursor.EndPar = row->CellAt(1);
    platform::TMemoryStream out;
    EXPECT_TRUE(doc.SaveSelectionToStream(nullptr, out, 0, 0, "", "AUTO"));
    EXPECT_EQ(Written(out), "RTF:right(cells)");
}

}  // namespace
}  // namespace docio_test
}  // namespace richtext
