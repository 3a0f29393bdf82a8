// Paragraph edits: splitting and joining with markers, attributes and
// styles, marked characters, deletion keeping children, and joining and
// splitting table cells with their widths.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "richtext/model/tests/doc_doubles.h"
#include "richtext/model/undo.h"
#include "tests/support/richtext_text_format.h"

namespace richtext {
namespace paredit_test {
namespace {

using testing::BlockText;
using testing::Narrow;
using testing::TEditFixture;

// The paragraph's own characters as a narrow string. Children are left out, so for a cell this is
// the text before its first child paragraph.
std::string Text(const TParagraph* p) {
    return Narrow(std::u16string(p->Text(), static_cast<size_t>(p->Count())));
}

// The editing set-up is a second base class and not part of the test class, so a test can also
// create another one as a local object and have a second document with its own properties and
// styles.
class ParEditTest : public ::testing::Test, public TEditFixture {
  protected:
    // A table after Anchor with one row of cells of the given texts.
    TParagraph* Row(TParagraph* anchor, const std::vector<std::u16string>& cells) {
        // Cells are added through the row style that BeginRow returns, and EndRow turns it into
        // the row paragraph. The caller gets the row; the table is its parent and the cells are
        // its children.
        TParagraph* table = TParagraph::CreateTable(anchor);
        TLXOTableRowStyle* row = table->BeginRow(nullptr, true);
        for (const auto& text : cells) row->AddCell()->SetText(text, 0);
        return TParagraph::EndRow(row);
    }
    void Marker(TParagraph* par, int32_t pos) {
        // A marker needs three things in step: the entry, MarkerTop equal to the number of
        // entries, and the state on the paragraph that holds it. The edits are expected to carry
        // the state along with the markers.
        cursor.Markers.push_back({par->Block(), par, pos});
        cursor.MarkerTop = static_cast<int32_t>(cursor.Markers.size());
        par->State().Include(kParHasMarkers);
    }
};

TEST_F(ParEditTest, SplitAtStartMovesKeepToTheSecondParagraph) {
    TParagraph* p = Add(u"text");
    p->SetAttr(AttrCode::ParKeep, 1);
    // Splitting at 0 leaves the first paragraph empty and moves all the text to the second. The
    // keep attribute belongs with the text, so it moves and is not copied.
    TParagraph* second = p->SplitAt(0, false);
    EXPECT_EQ(BlockText(body), "|text");
    EXPECT_EQ(second->GetAttr(AttrCode::ParKeep, 0), 1);
    EXPECT_EQ(p->GetAttr(AttrCode::ParKeep, 0), 0);
    EXPECT_TRUE(doc.RecordsUndo());  // the primitives' recording is back on
}

TEST_F(ParEditTest, SplitPassesTheStyleOnByPlace) {
    // The next style is given by name and not by number, so "Body" has to be found in the sheet;
    // it has number 2.
    sheet.Add(1, &props, "Heading").TextStyle()->SetAttrString(AttrCode::NextStyle, u"Body");
    sheet.Add(2, &props, "Body");
    sheet.Add(3, &props, "Plain");
    sheet.FindByID(3)->SetIsDefault(true);
    struct Case {
        const char* title;
        int32_t style;
        int32_t position;
        int32_t expected;
    };
    const Case kCases[] = {
        {"at the end: the next style", 1, 5, 2},
        {"inside: the same style", 1, 2, 1},
        {"at the end without a next style: the default", 2, 5, 3},
        {"without style: the default", 0, 5, 3},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.title);
        TParagraph* p = Add(u"hello");
        p->SetStyleID(c.style);
        EXPECT_EQ(p->SplitAt(c.position, false)->StyleID(), c.expected);
    }
    doc.FormatOptions.Include(TLXOFormatOption::lxoNoDefaultParStyle);
    TParagraph* p = Add(u"hello");
    // Style 2 names no next style. In the table above that led to the default 3, but with the
    // option set the new paragraph gets no style at all.
    p->SetStyleID(2);
    EXPECT_EQ(p->SplitAt(5, false)->StyleID(), 0);
}

TEST_F(ParEditTest, SplitInsideACellMakesTheTailItsFirstChild) {
    TParagraph* anchor = Add(u"x");
    TParagraph* row = Row(anchor, {u"abcd"});
    TParagraph* cell = row->FirstChild();
    // The children of a row are its cells, so a tail placed beside the cell would become another
    // column. It goes inside the cell instead, as its first child.
    TParagraph* tail = cell->SplitAt(2, false);
    EXPECT_EQ(cell->FirstChild(), tail);
    EXPECT_EQ(Text(cell), "ab");
    EXPECT_EQ(Text(tail), "cd");
}

TEST_F(ParEditTest, LongAndShortTailsSplitAlike) {
    for (int32_t length : {10, 1200}) {
        SCOPED_TRACE(length);
        std::u16string text;
        for (int32_t i = 0; i < length; ++i) text += static_cast<char16_t>(u'a' + i % 26);
        TParagraph* p = Add(text);
        // The words repeat in steps of seven, so a word that slipped by one position is noticed
        // anywhere in the tail.
        for (int32_t i = 0; i < length; ++i) p->SetWordAt(i, static_cast<uint32_t>(i % 7));
        // One marker behind the split point and one before it: the first has to move to the tail
        // and the second has to stay.
        Marker(p, length - 1);
        Marker(p, 1);
        Caret(p, 0);
        doc.BeginUndoGroup();
        TParagraph* tail = p->SplitAt(3, false);
        doc.EndUndoGroup();
        EXPECT_EQ(Text(p) + Text(tail), Narrow(text));
        EXPECT_EQ(p->Count(), 3);
        for (int32_t i = 0; i < tail->Count(); ++i)
            ASSERT_EQ(tail->WordAt(i), static_cast<uint32_t>((i + 3) % 7)) << i;
        EXPECT_EQ(cursor.Markers[cursor.Markers.size() - 2].Par, tail);
        // The marker stood at length - 1 and the tail begins at 3, which makes length - 4. For
        // length 10 that is 9 - 3 = 6.
        EXPECT_EQ(cursor.Markers[cursor.Markers.size() - 2].Pos, length - 4);
        EXPECT_EQ(cursor.Markers.back().Par, p);
        EXPECT_TRUE(tail->HasState(kParHasMarkers));
        // The end word is the word of the character at the split point, 3 % 7 = 3.
        EXPECT_EQ(tail->ParEndWord(), 3u);
        // The split's two records in one group: one undo puts the
        // paragraph back whole.
        doc.Undo();
        EXPECT_EQ(Text(p), Narrow(text));
        EXPECT_EQ(p->Next(), nullptr);
        // Emptied so that the undo for the next length cannot reach back into this one.
        doc.ClearUndo();
    }
}

TEST_F(ParEditTest, CombineWithNext) {
    TParagraph* a = Add(u"abc");
    TParagraph* b = Add(u"defg");
    Marker(b, 2);
    EXPECT_TRUE(a->CombineWithNext());
    EXPECT_EQ(BlockText(body), "abcdefg");
    EXPECT_EQ(cursor.Markers[0].Par, a);
    // Position 2 in "defg" is shifted by the three characters of "abc": 3 + 2 = 5. The marker and
    // its state move to the paragraph that remains.
    EXPECT_EQ(cursor.Markers[0].Pos, 5);
    EXPECT_TRUE(a->HasState(kParHasMarkers));
    // Followed by a table: nothing changes.
    Row(a, {u"c"});
    EXPECT_FALSE(a->CombineWithNext());
    // BlockText writes a bar between paragraphs and goes into children. The table and its row have
    // no text of their own, which gives the three bars before the cell's "c".
    EXPECT_EQ(BlockText(body), "abcdefg|||c");
    // Different styles stay apart with the option.
    TParagraph* c = Add(u"x");
    TParagraph* d = Add(u"y");
    d->SetStyleID(5);
    doc.FormatOptions.Include(TLXOFormatOption::lxofDontCombineDifferentStylePars);
    EXPECT_FALSE(c->CombineWithNext());
    doc.FormatOptions.Exclude(TLXOFormatOption::lxofDontCombineDifferentStylePars);
    // The group joins the records of the combination, so the single undo below takes back all of
    // it.
    doc.BeginUndoGroup();
    EXPECT_TRUE(c->CombineWithNext());
    doc.EndUndoGroup();
    EXPECT_EQ(Text(c), "xy");
    // One undo of the join brings both paragraphs back.
    doc.Undo();
    EXPECT_EQ(BlockText(body), "abcdefg|||c|x|y");
    EXPECT_TRUE(doc.RecordsUndo());
}

TEST_F(ParEditTest, RemoveMarkedCharsKeepsLinesInStep) {
    TParagraph* p = Add(u"abcdef");
    // Each line starts with its first position and its number of characters: "abc" at 0 and "def"
    // at 3.
    p->Lines().push_back({0, 3, 0, 0, 0, 0, 0});
    p->Lines().push_back({3, 3, 0, 0, 0, 0, 0});
    // The remove flag is or-ed onto an ordinary word, here 5, and marks the "b". Taking it out
    // shortens the first line to 2, starts the second at 2 with its count unchanged, and moves the
    // marker from 4 to 3.
    p->SetWordAt(1, kAttrWordRemove | 5u);
    Marker(p, 4);
    EXPECT_TRUE(p->RemoveMarkedChars());
    EXPECT_EQ(Text(p), "acdef");
    EXPECT_EQ(p->Lines()[0].CharCount, 2);
    EXPECT_EQ(p->Lines()[1].StartPos, 2);
    EXPECT_EQ(p->Lines()[1].CharCount, 3);
    EXPECT_EQ(cursor.Markers[0].Pos, 3);
    // The result tells whether anything was removed. No marked character is left, so a second call
    // answers false.
    EXPECT_FALSE(p->RemoveMarkedChars());
}

TEST_F(ParEditTest, DeleteKeepingChildrenAtTheHeadOfTheBlock) {
    TParagraph* first = Add(u"parent");
    TParagraph* next = Add(u"next");
    TParagraph* c1 = new TParagraph(&props, body);
    c1->SetText(u"one", 0);
    TParagraph* c2 = new TParagraph(&props, body);
    c2->SetText(u"two", 0);
    first->AppendChild(c1);
    first->AppendChild(c2);
    // The children take the parent's place in the chain: the first is returned, the last is linked
    // to the paragraph that followed, and their parent becomes null. As the deleted paragraph was
    // the first, the block's FirstPar has to move to the child as well.
    EXPECT_EQ(first->DeleteParKeepChildren(), c1);
    EXPECT_EQ(BlockText(body), "one|two|next");
    EXPECT_EQ(body->FirstPar, c1);
    EXPECT_EQ(c2->Next(), next);
    EXPECT_EQ(c1->Parent(), nullptr);
}

TEST_F(ParEditTest, DeleteEmptyRowsDeletesATableWithoutCells) {
    TParagraph* a = Add(u"a");
    TParagraph* row = Row(a, {u"x"});
    TParagraph* table = row->Parent();
    // Without its cell the row is empty, and without its row so is the table, which then removes
    // itself. Neither the row nor the table pointer may be used after the next call.
    row->FirstChild()->DeletePar();
    table->DeleteEmptyRows();
    EXPECT_EQ(BlockText(body), "a");
}

TEST_F(ParEditTest, MergeCellWithNextAddsTheWidths) {
    TParagraph* row = Row(Add(u"a"), {u"x", u"y"});
    TParagraph* cell = row->FirstChild();
    cell->SetAttr(AttrCode::ColWidth, 1000);
    cell->Next()->SetAttr(AttrCode::ColWidth, 1500);
    // With false the neighbour is really absorbed: its text becomes a child paragraph, the row
    // loses a column, the widths add up to 1000 + 1500 = 2500, and JoinedCells counts the one cell
    // taken in.
    cell->MergeCellWithNext(false);
    EXPECT_EQ(row->ColCount(), 1);
    EXPECT_EQ(cell->GetAttr(AttrCode::ColWidth, 0), 2500);
    EXPECT_EQ(cell->GetAttr(AttrCode::JoinedCells, 0), 1);
    EXPECT_EQ(Text(cell), "x");
    ASSERT_NE(cell->FirstChild(), nullptr);
    EXPECT_EQ(Text(cell->FirstChild()), "y");
    EXPECT_TRUE(doc.UndoRecordingOn());  // switched back on
    // One undo restores the row.
    doc.Undo();
    // The row is looked up again from the block instead of through the old pointers, because undo
    // may put new paragraphs in place of the old ones.
    EXPECT_EQ(body->FirstPar->Next()->FirstChild()->ColCount(), 2);
}

TEST_F(ParEditTest, SplitCellHalvesTheWidth) {
    TParagraph* row = Row(Add(u"a"), {u"abcd"});
    TParagraph* cell = row->FirstChild();
    EXPECT_EQ(cell->SplitCell(0, 1), nullptr);  // not merged: left alone
    EXPECT_EQ(row->ColCount(), 1);
    // An odd width shows where the remainder goes: 5001 halves to 2500 for the old cell, and the
    // new one gets the remaining 2501, so the sum does not change.
    cell->SetAttr(AttrCode::ColWidthPercent, 5001);
    TParagraph* fresh = cell->SplitCell(2, 0);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(row->ColCount(), 2);
    EXPECT_EQ(cell->GetAttr(AttrCode::ColWidthPercent, 0), 2500);
    EXPECT_EQ(fresh->GetAttr(AttrCode::ColWidthPercent, 0), 2501);
    EXPECT_EQ(Text(cell), "ab");
    EXPECT_EQ(Text(fresh), "cd");
    EXPECT_TRUE(fresh->HasState(kParCell));
}

TEST_F(ParEditTest, SplitCellUndoesAMergedRun) {
    TParagraph* row = Row(Add(u"a"), {u"ab", u"", u""});
    TParagraph* cell = row->FirstChild();
    for (TParagraph* c = cell; c; c = c->Next()) c->SetAttr(AttrCode::ColWidth, 1000);
    // With true the neighbours stay in the row as cells and are marked as continuations, unlike
    // the merge that removes them. That is what lets the split give them back.
    cell->MergeCellWithNext(true);
    cell->MergeCellWithNext(true);
    EXPECT_TRUE(cell->Next()->HasState(kParHMergeCont));
    TParagraph* receiver = cell->SplitCell(1, 2);
    // No new cell is made: the text behind position 1 goes to the neighbour that was a
    // continuation. The loop checks that no cell is still marked and that each has its width of
    // 1000.
    ASSERT_EQ(receiver, cell->Next());
    for (TParagraph* c = cell; c; c = c->Next()) {
        EXPECT_FALSE(c->HasState(kParHMergeCont));
        EXPECT_EQ(c->GetAttr(AttrCode::ColWidth, 0), 1000);
    }
    EXPECT_EQ(Text(cell), "a");
    EXPECT_EQ(Text(receiver), "b");
}

TEST_F(ParEditTest, CopiesOfParagraphsAndChains) {
    TParagraph* a = Add(u"one");
    a->SetAttr(AttrCode::ParKeep, 1);
    TParagraph* b = Add(u"two");
    // Up to, not including, the stop; a stop equal to the first copies it
    // alone; without a stop, to the end of the chain.
    TParagraph* copy = TParagraph::CopyChain(a, true, b, false);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(Text(copy), "one");
    EXPECT_EQ(copy->Next(), nullptr);
    EXPECT_EQ(copy->GetAttr(AttrCode::ParKeep, 0), 1);
    // The copies are not part of the block, so the test has to delete them itself.
    delete copy;
    copy = TParagraph::CopyChain(b, true, b, false);
    EXPECT_EQ(Text(copy), "two");
    EXPECT_EQ(copy->Next(), nullptr);
    delete copy;
    // The second argument decides about the text: with false the copies are made, but empty.
    copy = TParagraph::CopyChain(a, false, nullptr, false);
    ASSERT_NE(copy->Next(), nullptr);
    EXPECT_EQ(copy->Count(), 0);
    // The second copy goes first, while the head can still give its address.
    delete copy->Next();
    delete copy;
    // The last argument places the copy before the original, so the copy's next paragraph is the
    // original.
    TParagraph* dup = a->DuplicatePar(true, true, false, true);
    EXPECT_EQ(BlockText(body), "one|one|two");
    EXPECT_EQ(dup->Next(), a);
    TLXOTextObjTypes none;
    TParagraph* deep = TParagraph::CopyParDeep(b, body, none);
    EXPECT_EQ(Text(deep), "two");
    // The target block supplies the properties, but the copy is not linked into it and stays with
    // the caller.
    EXPECT_EQ(deep->Block(), nullptr);
    delete deep;
}

TEST_F(ParEditTest, DuplicateCopiesChildrenOnlyWhenAsked) {
    TParagraph* a = Add(u"one");
    TParagraph* table = Row(a, {u"x", u"y"})->Parent();
    ASSERT_NE(table, nullptr);
    // A table copied without children is an empty table; with them it
    // gets its rows and, with text, their cells' text.
    struct Case {
        const char* what;
        bool withText;
        bool withChildren;
        int32_t rows;
        std::string firstCell;
    };
    const Case cases[] = {
        {"no children", true, false, 0, ""},
        {"children without text", false, true, 1, ""},
        {"children with text", true, true, 1, "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // With false as the last argument the copy goes after the original, where the check on the
        // next paragraph expects it.
        TParagraph* copy = table->DuplicatePar(c.withText, c.withChildren, false, false);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->ParType(), kParTypeTable);
        EXPECT_EQ(table->Next(), copy);
        int32_t rows = 0;
        for (TParagraph* r = copy->FirstChild(); r; r = r->Next()) ++rows;
        EXPECT_EQ(rows, c.rows);
        if (rows > 0) {
            ASSERT_NE(copy->FirstCell(), nullptr);
            EXPECT_EQ(Text(copy->FirstCell()), c.firstCell);
        }
        // Taken out again, so that each case starts with the original table alone.
        copy->DeletePar();
    }
    // The table itself keeps its row.
    EXPECT_NE(table->FirstRow(), nullptr);
}

TEST_F(ParEditTest, DeepCopiesForOtherPropertiesTranslateStyles) {
    sheet.Add(1, &props, "Heading").TextStyle()->SetAttr(AttrCode::ParKeep, 1);
    sheet.Add(2, &props, "Quote");
    // Gives the copied style a base, so that adding it elsewhere also has to translate a style
    // number inside the style.
    sheet.Style(1)->SetStyleID(2);  // Heading is based on Quote
    TEditFixture other;
    // The same name under another number, 40 instead of 2: a copy that kept the number would point
    // to no style of this sheet.
    other.sheet.Add(40, &other.props, "Quote");
    TParagraph* heading = Add(u"head");
    heading->SetStyleID(1);
    TParagraph* quote = Add(u"said");
    quote->SetStyleID(2);
    TLXOTextObjTypes none;
    // A style of the same name is used; a missing one is added with the
    // source style's attributes.
    TParagraph* q = TParagraph::CopyParDeep(quote, other.body, none);
    EXPECT_EQ(q->StyleID(), 40);
    EXPECT_EQ(q->Props(), &other.props);
    delete q;
    TParagraph* h = TParagraph::CopyParDeep(heading, other.body, none);
    // Quote was found and Heading was added, which makes two. A base that was added again instead
    // of found by name would make three.
    ASSERT_EQ(other.sheet.Count(), 2);
    const TLXORTFStyleElement* added = other.sheet.ElementAt(1);
    EXPECT_EQ(h->StyleID(), added->ID());
    EXPECT_EQ(added->ID(), 101);  // styles added by name are numbered from 101
    EXPECT_EQ(added->TextStyle()->GetName(), "Heading");
    EXPECT_EQ(added->TextStyle()->GetAttr(AttrCode::ParKeep, 0), 1);
    // The base was number 2 in the source sheet; through the name "Quote" it becomes 40 here.
    EXPECT_EQ(added->TextStyle()->StyleID(), 40);  // its base by name
    EXPECT_EQ(Text(h), "head");
    delete h;
    // The same properties keep the number.
    TParagraph* same = TParagraph::CopyParDeep(heading, body, none);
    EXPECT_EQ(same->StyleID(), 1);
    delete same;
}

TEST_F(ParEditTest, MovingCharactersWithinAndAcross) {
    TParagraph* a = Add(u"abc");
    TParagraph* b = Add(u"xy");
    // The target position counts the text as it is before the move: 3 is the end of "abc", so the
    // "a" goes behind the "c".
    a->MoveCharTo(0, a, 3);
    EXPECT_EQ(Text(a), "bca");
    a->MoveCharTo(2, b, 1);
    EXPECT_EQ(Text(a), "bc");
    EXPECT_EQ(Text(b), "xay");
    a->MoveCharTo(5, b, 0);  // outside: nothing
    EXPECT_EQ(Text(b), "xay");
    // Positions outside the text are cut to it: both characters of "bc" are copied to the front of
    // "xy" with its "a". The answer is the 9 that was passed in, not the number of characters
    // copied.
    EXPECT_EQ(b->CopyCharsFrom(-4, a, 9), 9);
    EXPECT_EQ(Text(b), "bcxay");
}

TEST_F(ParEditTest, InsertRowOrCellBesideACellOrOutOfCombinedCells) {
    TParagraph* row = Row(Add(u"a"), {u"x", u"y"});
    TParagraph* x = row->FirstChild();
    TParagraph* y = x->Next();
    // An odd width, so that a remainder lost in sharing it would show in the sum checked below.
    x->SetAttr(AttrCode::ColWidthPercent, 5001);
    x->SetAttr(AttrCode::SpaceAfter, 40);
    // Combined cells only: an ordinary cell gets nothing.
    EXPECT_EQ(row->InsertRowOrCell(x, 0, true), nullptr);
    EXPECT_EQ(row->ColCount(), 2);
    // Before X: a copy of its attributes without text, sharing its width.
    TParagraph* before = row->InsertRowOrCell(x, 0, false);
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(before->Next(), x);
    EXPECT_EQ(before->Count(), 0);
    EXPECT_TRUE(before->HasState(kParCell));
    EXPECT_EQ(before->GetAttr(AttrCode::SpaceAfter, 0), 40);
    EXPECT_EQ(
        before->GetAttr(AttrCode::ColWidthPercent, 0) + x->GetAttr(AttrCode::ColWidthPercent, 0),
        5001);
    EXPECT_EQ(Text(x), "x");
    // After Y (any position past 0), given a paragraph inside it.
    TParagraph* after = row->InsertRowOrCell(y, 1, false);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(y->Next(), after);
    // Two cells at the start, one added before X and one after Y.
    EXPECT_EQ(row->ColCount(), 4);
    // A cell that absorbed two neighbours gives the last one back, also
    // when only combined cells may be split.
    TParagraph* wide = Row(Add(u"b"), {u"p", u"q", u"r"});
    TParagraph* p = wide->FirstChild();
    // The merged run is set up by its states alone: the first cell is marked as merged to the
    // right and the two after it as continuations.
    p->State().Include(kParMergedRight);
    p->Next()->State().Include(kParHMergeCont);
    p->Next()->Next()->State().Include(kParHMergeCont);
    TParagraph* back = wide->InsertRowOrCell(p, 1, true);
    // The last cell of the run, "r", is freed and returned while "q" stays merged. It was in the
    // row all along, so the column count is still 3.
    ASSERT_EQ(back, p->Next()->Next());
    EXPECT_FALSE(back->HasState(kParHMergeCont));
    EXPECT_TRUE(p->Next()->HasState(kParHMergeCont));
    EXPECT_EQ(wide->ColCount(), 3);
    // Not a cell of a row: nothing.
    EXPECT_EQ(row->InsertRowOrCell(nullptr, 0, false), nullptr);
    // The first paragraph of the block is the plain "a" and not a cell of this row, so it is
    // refused just like null.
    EXPECT_EQ(row->InsertRowOrCell(body->FirstPar, 0, false), nullptr);
}

}  // namespace
}  // namespace paredit_test
}  // namespace richtext
