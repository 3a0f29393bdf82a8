// Text blocks: kind and body rule, positions and tree positions, Clear,
// paragraphs made and appended, and the block's text streamed through a
// reader and a writer.
#include "richtext/model/textblock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <stdexcept>
#include <string>
#include <vector>

#include "richtext/model/cursor.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/tests/attr_doubles.h"
#include "richtext/model/tests/test_engine.h"
#include "tests/support/richtext_text_format.h"

namespace richtext {
namespace textblock_test {
namespace {

using testing::BlockText;
using testing::TTestDocument;
using testing::TTestEngine;
using testing::TTestProps;
using testing::TTestTextReader;
using testing::TTestTextWriter;
using K = TLXOPagePropertyKind;
using R = TLXOPagePropertyRange;

// Fixture that wires one document to its properties, a cursor, a recording engine and the test
// reader and writer, and gives it one body block shown on all pages. The document owns its blocks,
// so body is a plain pointer that goes stale once that block is freed. The tests change blocks
// through their methods, then look at the paragraph chain, the cursor and the notification codes
// the engine has collected.
class TextBlockTest : public ::testing::Test {
  protected:
    // The properties and the engine are attached before the first block is made, so that body is
    // created in a fully wired document.
    TextBlockTest() : cursor(&doc) {
        doc.CursorObj = &cursor;
        doc.SetProps(&props);
        doc.AttachEngine(&engine, true);
        body = doc.AddBlock(K::lxoIsBody, R::lxoraOnAllPages, "");
        doc.Readers.push_back(&TTestTextReader::Class());
        // This name is what a block's FormatName is matched against when its text is written.
        doc.Writers.push_back({"LETTRIX", &TTestTextWriter::Class()});
    }
    // The engine is declared after doc and so destroyed before it. Detaching here keeps the
    // document from holding a dead engine while it is torn down.
    ~TextBlockTest() override { doc.AttachEngine(&engine, false); }

    // Top-level paragraphs of the texts.
    void Fill(TLXORTFDataBlock* block, std::initializer_list<const char16_t*> texts) {
        // Passing nullptr appends at the top level. An empty text still adds a paragraph of its
        // own.
        for (const char16_t* t : texts) block->AppendParagraph(nullptr)->SetText(t, 0);
    }
    // A table after Anchor, cells named by row letter and column digit.
    TParagraph* Table(TParagraph* anchor, int rows, int cols) {
        // Names hold a single digit, so use at most ten columns. The table becomes the anchor's
        // next sibling, or its child if the anchor is a cell.
        TParagraph* table = TParagraph::CreateTable(anchor);
        for (int r = 0; r < rows; ++r) {
            TLXOTableRowStyle* builder = table->BeginRow(nullptr, true);
            for (int c = 0; c < cols; ++c) {
                TParagraph* cell = builder->AddCell();
                cell->SetText(std::u16string{static_cast<char16_t>(u'a' + r),
                                             static_cast<char16_t>(u'0' + c)},
                              0);
            }
            table->EndRow(builder);
        }
        return table;
    }

    TTestProps props;
    TTestDocument doc;
    TLXORTFDataCursor cursor;
    TTestEngine engine;
    TLXORTFDataBlock* body = nullptr;
};

TEST_F(TextBlockTest, NewBlocksAndTheBodyRule) {
    // Add makes a block of kind body but with an ignored range, which is why it does not compete
    // with the fixture's body for the role of plain body.
    TLXORTFDataBlock* fresh = static_cast<TLXORTFDataBlock*>(doc.Add());
    EXPECT_EQ(fresh->Kind(), K::lxoIsBody);
    EXPECT_EQ(fresh->Range, R::lxoraIgnored);
    EXPECT_TRUE(fresh->NeedsLayout);
    EXPECT_TRUE(fresh->Changed);
    EXPECT_GT(fresh->BlockID(), body->BlockID());
    EXPECT_EQ(fresh->Props(), &props);
    // Making another block the body frees the plain body.
    TLXORTFDataBlock* loaded = doc.AddBlock(K::lxoIsLoadedBody, R::lxoraIgnored, "");
    // Frees the fixture's body and takes over its range on all pages. From here on body dangles
    // and must not be dereferenced.
    loaded->SetKind(K::lxoIsBody);
    EXPECT_FALSE(doc.HasBlock(body));
    EXPECT_EQ(loaded->Range, R::lxoraOnAllPages);
    EXPECT_TRUE(doc.HasBlock(fresh));  // its range is not the plain body's
}

TEST_F(TextBlockTest, NewBodyParagraphsTakeTheDefaultStyle) {
    TLXORTFStyleCollection& sheet = *props.StyleSheet();
    TLXORTFStyleElement* plain = sheet.AddStyle("Plain", 0xFFFFFFFFu);
    struct Case {
        const char* title;
        K kind;
        bool isDefault;
        bool suppressed;
        int32_t style;
    };
    // The style applies when three things meet: the block is a body, a default style exists and
    // the option that suppresses default styles is off. Each later row breaks one of them, and 0
    // stands for no style.
    const Case kCases[] = {
        {"body with a default style", K::lxoIsBody, true, false, 101},
        {"no default style", K::lxoIsBody, false, false, 0},
        {"default styles suppressed", K::lxoIsBody, true, true, 0},
        {"not a body", K::lxoIsHeader, true, false, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.title);
        plain->SetIsDefault(c.isDefault);
        if (c.suppressed)
            doc.FormatOptions.Include(TLXOFormatOption::lxoNoDefaultParStyle);
        else
            doc.FormatOptions.Exclude(TLXOFormatOption::lxoNoDefaultParStyle);
        TLXORTFDataBlock* block = doc.AddBlock(c.kind, R::lxoraIgnored, "");
        // GetFirstPar makes the first paragraph on demand, so the style flag and the option have
        // to be set before this call.
        EXPECT_EQ(block->GetFirstPar()->StyleID(), c.style);
    }
    // A default ID that no style has gives no style.
    doc.FormatOptions.Exclude(TLXOFormatOption::lxoNoDefaultParStyle);
    sheet.SetDefaultStyleID(999);
    EXPECT_EQ(doc.AddBlock(K::lxoIsBody, R::lxoraIgnored, "")->GetFirstPar()->StyleID(), 0);
}

TEST_F(TextBlockTest, ClearingTheDocumentClearsItsStyles) {
    props.StyleSheet()->AddStyle("Plain", 0xFFFFFFFFu);
    props.NumberStyles()->ClearUnlocked();
    props.NumberStyles()->AddStyle("NumSty_40", 1);
    doc.Clear(false, false, false);
    EXPECT_EQ(props.StyleSheet()->Count(), 1);  // styles are kept without ClearStyles
    doc.Clear(true, true, false);
    EXPECT_EQ(props.StyleSheet()->Count(), 0);
    // The number styles return to a set of 28 instead of becoming empty, and the added one is
    // gone. Their IDs run on from 100, so the last is 100 + 28 = 128.
    EXPECT_EQ(props.NumberStyles()->Count(), 28);
    EXPECT_EQ(props.NumberStyles()->FindByID(40), nullptr);
    EXPECT_EQ(props.NumberStyles()->LastID(), 128);  // numbered on from 100 again
    // Dropped so that nothing after the document's Clear can use the old block.
    body = nullptr;
}

TEST_F(TextBlockTest, EmptinessAndTheFirstParagraph) {
    EXPECT_TRUE(body->IsEmpty());
    // Has to come before GetFirstPar: asking for the last paragraph creates nothing, asking for
    // the first one does.
    EXPECT_EQ(body->GetLastPar(), nullptr);
    TParagraph* first = body->GetFirstPar();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Block(), body);
    EXPECT_EQ(body->GetFirstPar(), first);
    // One paragraph without text still counts as empty. Two paragraphs do not, even if both have
    // no text, as the end of the test shows.
    EXPECT_TRUE(body->IsEmpty());
    first->SetText(u"x", 0);
    EXPECT_FALSE(body->IsEmpty());
    first->SetText(u"", 0);
    body->AppendPar(true);
    EXPECT_FALSE(body->IsEmpty());
}

TEST_F(TextBlockTest, AppendAndInsertParagraphs) {
    TParagraph* first = body->AppendPar(false);
    EXPECT_EQ(first, body->FirstPar);
    first->SetText(u"one", 0);
    first->SetAttr(AttrCode::IndentLeft, 720);
    // With false the new paragraph copies the attributes of the last one but not its text; with
    // true it starts without them.
    TParagraph* second = body->AppendPar(false);
    EXPECT_EQ(second->GetAttr(AttrCode::IndentLeft, 0), 720);
    EXPECT_EQ(second->Count(), 0);
    EXPECT_EQ(body->AppendPar(true)->GetAttr(AttrCode::IndentLeft, 0), 0);
    // Inserts in front of the given paragraph. Without one, the new paragraph goes to the end, and
    // in a block with no paragraphs it becomes the first.
    TParagraph* before = body->InsertNewPar(second, kParTypeCode);
    EXPECT_EQ(before->Next(), second);
    EXPECT_EQ(before->ParType(), kParTypeCode);
    TParagraph* end = body->InsertNewPar(nullptr, kParTypeDiv);
    EXPECT_EQ(body->GetLastPar(), end);
    TLXORTFDataBlock* header = doc.AddBlock(K::lxoIsHeader, R::lxoraOnAllPages, "");
    EXPECT_EQ(header->InsertNewPar(nullptr, kParTypeDiv), header->FirstPar);
}

TEST_F(TextBlockTest, AppendedParagraphReplacesAnEmptyPlaceholder) {
    Fill(body, {u"a"});
    TParagraph* placeholder = body->AppendParagraph(nullptr);
    // The states mark this paragraph as one to be replaced. An empty paragraph without them stays
    // in the chain, as in CharacterIndexesRoundTrip.
    placeholder->State().Include(26);
    placeholder->State().Include(kParPageBreak);
    placeholder->State().Include(kParSectionStart);
    placeholder->SectionID = 7;
    placeholder->SetAttr(AttrCode::NumberStart, 5);
    TParagraph* p = body->AppendParagraph(nullptr, placeholder);
    // Two paragraphs, not three: the new one took the placeholder's position instead of following
    // it. The page break, section start, section ID and number start move over to it, and
    // placeholder must not be used any more.
    EXPECT_EQ(BlockText(body), "a|");
    EXPECT_EQ(body->FirstPar->Next(), p);
    EXPECT_TRUE(p->HasState(kParPageBreak));
    EXPECT_TRUE(p->HasState(kParSectionStart));
    EXPECT_EQ(p->SectionID, 7u);
    EXPECT_EQ(p->GetAttr(AttrCode::NumberStart, 0), 5);
    // A placeholder that was all the block had: the page break goes.
    TLXORTFDataBlock* other = doc.AddBlock(K::lxoIsFooter, R::lxoraOnAllPages, "");
    TParagraph* only = other->AppendParagraph(nullptr);
    only->State().Include(26);
    only->State().Include(kParPageBreak);
    // No placeholder is passed this time; the block finds it by itself as its last paragraph. As
    // nothing stands before it, a page break would have nothing to separate and is not carried
    // over.
    TParagraph* q = other->AppendParagraph(nullptr);
    EXPECT_EQ(other->FirstPar, q);
    EXPECT_FALSE(q->HasState(kParPageBreak));
    EXPECT_EQ(q->Next(), nullptr);
}

TEST_F(TextBlockTest, CharacterIndexesRoundTrip) {
    // The empty paragraph in the middle checks that a paragraph without text still takes up one
    // index.
    Fill(body, {u"abc", u"", u"defgh"});
    TParagraph* table = Table(body->GetLastPar(), 2, 2);
    ASSERT_NE(table, nullptr);
    std::vector<TParagraph*> all;
    for (TParagraph* p = body->FirstPar; p; p = p->NextPar()) all.push_back(p);
    for (TParagraph* p : all) {
        // Start and end are the positions where an index could be confused with that of a
        // neighbouring paragraph.
        for (int32_t pos : {0, p->Count()}) {
            SCOPED_TRACE(
                testing::Narrow(std::u16string(p->Text(), static_cast<size_t>(p->Count()))));
            const int32_t index = body->CharIndexOf(p, pos);
            int32_t back = -1;
            TParagraph* found = body->ParAtCharIndex(index, back);
            // Table and row paragraphs hold no text: their index is that of
            // their first cell.
            if (p->ParType() != kParTypeTable && p->ParType() != kParTypeRow) {
                EXPECT_EQ(found, p);
                EXPECT_EQ(back, pos);
            }
            // Holds for tables and rows too: the paragraph found may be another one, but it leads
            // back to the same index.
            EXPECT_EQ(body->CharIndexOf(found, back), index);
        }
    }
    int32_t pos = -1;
    // Each paragraph counts its characters plus one for its end: abc takes 4, the empty one 1, and
    // position 3 in defgh makes 4 + 1 + 3 = 8.
    EXPECT_EQ(body->CharIndexOf(all[2], 3), 8);
    EXPECT_EQ(body->ParAtCharIndex(8, pos), all[2]);
    EXPECT_EQ(pos, 3);
    // Indexes outside the text are clamped: negative ones to the start of the first paragraph, too
    // large ones to the end of the last.
    EXPECT_EQ(body->ParAtCharIndex(-4, pos), all[0]);
    EXPECT_EQ(pos, 0);
    EXPECT_EQ(body->ParAtCharIndex(100000, pos), all.back());
    EXPECT_EQ(pos, all.back()->Count());
    // A paragraph that belongs to no block: the index is -1, which cannot be mistaken for a real
    // one.
    TParagraph loose(&props, nullptr);
    EXPECT_EQ(body->CharIndexOf(&loose, 0), -1);
    EXPECT_FALSE(body->Contains(&loose));
    EXPECT_TRUE(body->Contains(all.back()));
}

TEST_F(TextBlockTest, LastParagraphByIndexOfLargestInteger) {
    Fill(body, {u"ab", u"cde"});
    int32_t pos = 0;
    // With the largest integer, a search that added to the index would overflow. The answer has to
    // be the end of the last paragraph, position 3 in cde.
    EXPECT_EQ(body->ParAtCharIndex(INT32_MAX, pos), body->GetLastPar());
    EXPECT_EQ(pos, 3);
}

TEST_F(TextBlockTest, TreePositionsFollowInsertionsAndRemovals) {
    Fill(body, {u"a", u"b", u"c", u"d"});
    // Gives the position among the top-level paragraphs, counted from 1. The numbers are asked for
    // again after each change to the chain, so a result kept from an earlier call must not show
    // through.
    auto number = [&](TParagraph* p) {
        int32_t firstLevel = 0, child = 0, second = 0;
        body->TreePosOf(p, firstLevel, child, second);
        return firstLevel;
    };
    TParagraph* b = body->FirstPar->Next();
    TParagraph* c = b->Next();
    TParagraph* d = c->Next();
    EXPECT_EQ((std::vector<int32_t>{number(b), number(c), number(d)}),
              (std::vector<int32_t>{2, 3, 4}));
    auto* early = new TParagraph(&props, body);
    b->LinkPrev(early);
    // The new paragraph sits at 2 and moves b to 3, c to 4 and d to 5. It is asked for last
    // although it comes first in the chain, so the lookup also has to work backwards.
    EXPECT_EQ((std::vector<int32_t>{number(c), number(d), number(early)}),
              (std::vector<int32_t>{4, 5, 2}));
    b->DeletePar();
    EXPECT_EQ((std::vector<int32_t>{number(c), number(d)}), (std::vector<int32_t>{3, 4}));
    // A first paragraph replaced by hand.
    TParagraph* first = body->FirstPar;
    // FirstPar is a plain field, so no method learns of this change. Counting from early, c is
    // second; with the old first paragraph back, it is third again.
    body->FirstPar = early;
    EXPECT_EQ(number(c), 2);
    body->FirstPar = first;
    EXPECT_EQ(number(c), 3);
}

TEST_F(TextBlockTest, TreePositionsRoundTrip) {
    Fill(body, {u"top", u"after"});
    TParagraph* table = Table(body->FirstPar, 2, 2);
    TParagraph* cell = table->RowAt(1)->ChildAt(1);
    ASSERT_NE(cell, nullptr);
    // A nested table inside a cell of the outer table.
    TParagraph* holder = table->RowAt(0)->ChildAt(0);
    TParagraph* inCell = new TParagraph(&props, body);
    inCell->SetText(u"in", 0);
    holder->AppendChild(inCell);
    // The nested table follows inCell inside the first cell, so deep lies two tables down and
    // needs the deeper parts of the position as well.
    TParagraph* nested = Table(inCell, 1, 2);
    TParagraph* deep = nested->RowAt(0)->ChildAt(1);
    ASSERT_NE(deep, nullptr);
    for (TParagraph* p :
         {body->FirstPar, body->GetLastPar(), table, table->RowAt(1), cell, inCell, deep}) {
        int32_t firstLevel = 0, child = 0, second = 0;
        body->TreePosOf(p, firstLevel, child, second);
        // The argument order differs between the two methods: TreePosOf fills firstLevel, child,
        // second, while ParAtTreePos takes firstLevel, second, child. Swapping the last two still
        // compiles.
        EXPECT_EQ(body->ParAtTreePos(firstLevel, second, child), p);
    }
    int32_t firstLevel = 0, child = 0, second = 0;
    body->TreePosOf(body->GetLastPar(), firstLevel, child, second);
    // The table was put between top and after, so after is the third top-level paragraph. Having
    // no deeper position, it leaves the other two parts at 0.
    EXPECT_EQ(firstLevel, 3);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(child, 0);
    // Positions that do not exist give null: 9 is past the three top-level paragraphs, the table
    // has no fifth row, and counting starts at 1, so 0 is no position.
    EXPECT_EQ(body->ParAtTreePos(9, 0, 0), nullptr);
    EXPECT_EQ(body->ParAtTreePos(2, 5, 0), nullptr);
    EXPECT_EQ(body->ParAtTreePos(0, 0, 0), nullptr);
}

TEST_F(TextBlockTest, ClearKeepsParagraphAttributesOfTheFirstParagraph) {
    Fill(body, {u"one", u"two"});
    body->FirstPar->SetAttr(AttrCode::IndentLeft, 720);  // a paragraph code
    body->FirstPar->SetAttr(AttrCode::BoxWidth, 3);      // beyond the paragraph codes
    cursor.Block = body;
    // The caret stands in a paragraph that Clear removes. It has to be moved to the remaining one,
    // or it would point to freed memory.
    cursor.CaretPar = body->GetLastPar();
    cursor.CaretPos = 2;
    // Set to values Clear must change, so that the checks below cannot pass by default.
    body->LayoutHeight = 40;
    body->NeedsLayout = false;
    // Forget the codes from setting up. The list compared below then holds just what Clear sends:
    // a single 1031, with the block as its object.
    engine.Codes.clear();
    body->Clear(false);
    ASSERT_NE(body->FirstPar, nullptr);
    EXPECT_EQ(body->FirstPar->Next(), nullptr);
    EXPECT_EQ(body->FirstPar->Count(), 0);
    EXPECT_EQ(body->FirstPar->GetAttr(AttrCode::IndentLeft, 0), 720);
    EXPECT_EQ(body->FirstPar->GetAttr(AttrCode::BoxWidth, 0), 0);
    EXPECT_EQ(cursor.CaretPar, body->FirstPar);
    EXPECT_EQ(cursor.CaretPos, 0);
    EXPECT_FALSE(cursor.MovesBlocked);
    EXPECT_EQ(body->LayoutHeight, 0);
    EXPECT_TRUE(body->NeedsLayout);
    EXPECT_EQ(engine.Codes, std::vector<int32_t>{1031});
    EXPECT_EQ(engine.Objects.back(), body);
    // With true no paragraph is kept, so the caret has none to go to and becomes null.
    body->Clear(true);
    EXPECT_EQ(body->FirstPar, nullptr);
    EXPECT_EQ(cursor.CaretPar, nullptr);
}

TEST_F(TextBlockTest, FieldValuesByName) {
    body->FieldValues[0] = {{"Name", 3}, {"Date", 4}};
    body->FieldValues[1] = {{"Name", 9}};
    EXPECT_EQ(body->FindFieldValue("name"), 3);
    // The name is matched without regard to case and ends at the blank; the switches behind it are
    // ignored.
    EXPECT_EQ(body->FindFieldValue("Date  \\@ \"d\""), 4);
    EXPECT_EQ(body->FindFieldValue("Other"), -1);
    // The selector chooses one of the two lists. There is no fall back to the first, so Date is no
    // longer found.
    body->FieldValueSelector = 1;
    EXPECT_EQ(body->FindFieldValue("Name"), 9);
    EXPECT_EQ(body->FindFieldValue("Date"), -1);
}

TEST_F(TextBlockTest, ContentsAreWrittenThroughTheChosenWriter) {
    Fill(body, {u"one", u"two"});
    EXPECT_EQ(body->RtfText().FormatName, "LETTRIX");
    // The test writer refuses unless it is limited to the block it is given, so getting text back
    // also shows that GetAsString set OnlyThisBlock and Block.
    EXPECT_EQ(body->RtfText().GetAsString("LETTRIX"), "TXT:one\ntwo");
    // LastOptions is static and outlives each writer, so it has to be read right after the call it
    // belongs to.
    EXPECT_EQ(TTestTextWriter::LastOptions(), "LETTRIX");
    // An extension no writer takes falls back to the stored format name.
    EXPECT_EQ(body->RtfText().GetAsString(".unknown"), "TXT:one\ntwo");
    // Now neither the requested format nor the stored name has a writer. Saving reports false and
    // leaves the stream untouched, and the string form is empty.
    body->RtfText().FormatName = "NONE";
    platform::TMemoryStream stream;
    EXPECT_FALSE(body->RtfText().SaveToStream(stream, "unknown"));
    EXPECT_EQ(stream.Size(), 0);
    EXPECT_EQ(body->RtfText().GetAsString("unknown"), "");
}

TEST_F(TextBlockTest, ContentsAreReadIntoTheBlock) {
    Fill(body, {u"old"});
    TLXORTFDataBlock* header = doc.AddBlock(K::lxoIsHeader, R::lxoraOnAllPages, "");
    engine.Codes.clear();
    // The reader parses into a loaded-body block it adds to the document. The paragraphs then move
    // to header, their Block has to follow, and the extra block is removed, leaving body and
    // header.
    EXPECT_TRUE(header->RtfText().SetAsString("TXT:first\nsecond"));
    EXPECT_EQ(BlockText(header), "first|second");
    EXPECT_EQ(header->FirstPar->Block(), header);
    EXPECT_EQ(header->FirstPar->Next()->Block(), header);
    EXPECT_EQ(doc.Count(), 2);  // the reader's block is gone again
    EXPECT_NE(std::find(engine.Codes.begin(), engine.Codes.end(), 1030), engine.Codes.end());
    // 1030 may come at any point during the read, but 1000 has to be the last code.
    EXPECT_EQ(engine.Codes.back(), 1000);
    EXPECT_EQ(BlockText(body), "old");
}

TEST_F(TextBlockTest, FailedReadsKeepTheOldText) {
    Fill(body, {u"old", u"text"});
    // No reader accepts the text.
    EXPECT_FALSE(body->RtfText().SetAsString("plain"));
    EXPECT_EQ(BlockText(body), "old|text");
    EXPECT_FALSE(body->RtfText().SetAsString(""));
    EXPECT_EQ(BlockText(body), "old|text");
    // The reader fails after it made its block.
    EXPECT_THROW(body->RtfText().SetAsString("TXT:FAIL"), std::runtime_error);
    EXPECT_EQ(BlockText(body), "old|text");
    EXPECT_EQ(doc.Count(), 1);
    // No reader class at all.
    doc.Readers.clear();
    EXPECT_FALSE(body->RtfText().SetAsString("TXT:new"));
    EXPECT_EQ(BlockText(body), "old|text");
}

TEST_F(TextBlockTest, BlocksAssignTheirText) {
    Fill(body, {u"alpha", u"beta"});
    TLXORTFDataBlock* copy = doc.AddBlock(K::lxoIsFooter, R::lxoraOnAllPages, "");
    engine.Codes.clear();
    copy->Assign(body);
    EXPECT_EQ(BlockText(copy), "alpha|beta");
    // Stops the test here if there are too few codes, since the next line indexes two from the
    // end.
    ASSERT_GE(engine.Codes.size(), 2u);
    EXPECT_EQ(engine.Codes[engine.Codes.size() - 2], 1006);
    EXPECT_EQ(engine.Codes.back(), 1000);
    TLXORTFDataBlock* other = doc.AddBlock(K::lxoIsFooter, R::lxoraOnEvenPages, "");
    other->SetRtfText(&body->RtfText());
    EXPECT_EQ(BlockText(other), "alpha|beta");
    // Assigning null to the block or through SetRtfText leaves no paragraph at all, unlike null
    // assigned to the contents at the end of this test.
    other->SetRtfText(nullptr);
    EXPECT_EQ(other->FirstPar, nullptr);
    copy->Assign(nullptr);
    EXPECT_EQ(copy->FirstPar, nullptr);
    // Contents assigned nil keep one empty paragraph.
    body->RtfText().Assign(nullptr);
    ASSERT_NE(body->FirstPar, nullptr);
    EXPECT_TRUE(body->IsEmpty());
}

TEST_F(TextBlockTest, BlobsHoldBytesApartFromDocuments) {
    Fill(body, {u"alpha"});
    TLXORTFBlobContents blob;
    EXPECT_TRUE(blob.IsEmpty());
    // A blob has no paragraphs, so the block's text is run through its writer and the resulting
    // bytes are kept together with the format name.
    blob.Assign(&body->RtfText());
    EXPECT_EQ(blob.AsString(), "TXT:alpha");
    EXPECT_EQ(blob.FormatName, "LETTRIX");
    TLXORTFBlobContents copy;
    copy.FormatName = "OTHER";
    copy.Assign(&blob);
    EXPECT_EQ(copy.AsString(), "TXT:alpha");
    EXPECT_EQ(copy.FormatName, "LETTRIX");
    // Clear with false keeps the bytes; true is needed to drop them.
    copy.Clear(false);
    EXPECT_FALSE(copy.IsEmpty());
    copy.Clear(true);
    EXPECT_TRUE(copy.IsEmpty());
    // A block takes a blob's bytes as they are.
    blob.SetAsString("TXT:from\nblob");
    TLXORTFDataBlock* header = doc.AddBlock(K::lxoIsHeader, R::lxoraOnAllPages, "");
    // The direction back: the blob's bytes are parsed by the document's reader into paragraphs of
    // the header.
    header->Assign(&blob);
    EXPECT_EQ(BlockText(header), "from|blob");
    platform::TStringStream in("TXT:streamed");
    // LoadFromStream takes the stream from its start, whatever its position, so the four
    // characters already passed are loaded too.
    in.SetPosition(4);
    blob.LoadFromStream(&in);
    EXPECT_EQ(blob.AsString(), "TXT:streamed");
    platform::TStringStream out;
    blob.SaveToStream(out);
    EXPECT_EQ(out.DataString(), "TXT:streamed");
    blob.LoadFromStream(nullptr);
    EXPECT_TRUE(blob.IsEmpty());
}

TEST_F(TextBlockTest, DocumentAssignCopiesEveryBlock) {
    Fill(body, {u"body"});
    TLXORTFDataBlock* footer = doc.AddBlock(K::lxoIsFooter, R::lxoraOnLastPage, "f");
    Fill(footer, {u"foot"});
    TTestDocument other;
    other.SetProps(&props);
    // The target has its own reader and writer lists, filled by hand before Assign. It shares the
    // properties, which outlive it.
    other.Readers = doc.Readers;
    other.Writers = doc.Writers;
    other.AddBlock(K::lxoIsHeader, R::lxoraOnAllPages, "");
    other.Assign(&doc);
    // The target's own header is gone: its blocks are replaced, not added to. Order, kind, range
    // and name come from the source.
    ASSERT_EQ(other.Count(), 2);
    EXPECT_EQ(other.Blocks(0)->Kind(), K::lxoIsBody);
    EXPECT_EQ(BlockText(other.Blocks(0)), "body");
    EXPECT_EQ(other.Blocks(1)->Range, R::lxoraOnLastPage);
    EXPECT_EQ(other.Blocks(1)->Name, "f");
    EXPECT_EQ(BlockText(other.Blocks(1)), "foot");
}

}  // namespace
}  // namespace textblock_test
}  // namespace richtext
