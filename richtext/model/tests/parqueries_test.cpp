// The small paragraph queries and primitives that layout, formats and the
// cursor ask: neighbouring character positions, places in the block, cell
// attributes, protection, character attributes at a position, objects and
// text in other forms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "richtext/model/attrinterfaces.h"
#include "richtext/model/cursor.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/tests/attr_doubles.h"
#include "richtext/model/tests/table_builder.h"

namespace richtext {
namespace parqueries_test {
namespace {

using testing::TTestDocument;
using testing::TTestProps;
using testing::TTestStyleSheet;

class ParQueriesTest : public ::testing::Test {
  protected:
    ParQueriesTest() {
        doc.SetProps(&props);
        props.Sheet = &sheet;
        block = static_cast<TLXORTFDataBlock*>(doc.Add());
    }

    TParagraph* Make(const char16_t* text) {
        auto* p = new TParagraph(&props, block);
        p->SetText(text, 0);
        return p;
    }
    // The block "a", "" (empty), a table of rows of the given cell counts
    // (cells named by row letter and column digit), "z".
    TParagraph* Build(std::initializer_list<int> cells) {
        TParagraph* a = Make(u"a");
        block->FirstPar = a;
        TParagraph* empty = Make(u"");
        a->LinkNext(empty);
        TParagraph* table = testing::BuildNamedTable(empty, cells);
        table->LinkNext(Make(u"z"));
        return table;
    }
    TParagraph* Cell(TParagraph* table, int row, int column) {
        return table->RowAt(row)->ChildAt(column);
    }
    static std::string Name(const TParagraph* p) {
        std::string out;
        for (int32_t i = 0; i < p->Count(); ++i) out += static_cast<char>(p->Text()[i]);
        return out;
    }

    TTestProps props;
    TTestStyleSheet sheet;
    TTestDocument doc;
    TLXORTFDataBlock* block;
};

TEST_F(ParQueriesTest, NextAndPreviousCharacterPositionsCrossParagraphs) {
    TParagraph* table = Build({2});
    TParagraph* a = block->FirstPar;
    TParagraph* z = table->Next();
    TParagraph* a0 = Cell(table, 0, 0);
    struct Case {
        const char* what;
        TParagraph* par;
        int32_t pos;
        bool forward;
        bool moved;
        std::string toPar;
        int32_t toPos;
    };
    const Case kCases[] = {
        // Empty paragraphs, tables and rows hold no character: skipped.
        {"from the end of a", a, 1, true, true, "a0", 0},
        {"inside a cell", a0, 0, true, true, "a0", 1},
        {"past the count", a0, 9, true, true, "a1", 0},
        {"at the end of the block", z, 0, true, false, "z", 0},
        {"back out of the first cell", a0, 0, false, true, "a", 0},
        {"back past the count", a0, 9, false, true, "a0", 0},
        {"back from the last paragraph", z, 0, false, true, "a1", 1},
        {"at the start of the block", a, 0, false, false, "a", 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        TParagraph* par = c.par;
        int32_t pos = c.pos;
        const bool moved = c.forward ? c.par->NextCharPos(par, pos) : c.par->PrevCharPos(par, pos);
        EXPECT_EQ(moved, c.moved);
        EXPECT_EQ(Name(par), c.toPar);
        EXPECT_EQ(pos, moved ? c.toPos : c.pos);
    }
    block->Clear(true);
}

TEST_F(ParQueriesTest, PlacesInTheBlock) {
    TParagraph* table = Build({2, 2});
    TParagraph* a = block->FirstPar;
    TParagraph* z = table->Next();
    EXPECT_TRUE(a->IsFirstInBlock());
    EXPECT_FALSE(Cell(table, 0, 0)->IsFirstInBlock());
    EXPECT_TRUE(z->IsLastInBlock());
    EXPECT_FALSE(Cell(table, 1, 1)->IsLastInBlock());
    // In document order: a, "", table, row, a0, a1, row, b0, b1, z.
    EXPECT_EQ(a->IndexInBlock(), 0);
    EXPECT_EQ(table->IndexInBlock(), 2);
    EXPECT_EQ(Cell(table, 1, 0)->IndexInBlock(), 7);
    EXPECT_EQ(z->IndexInBlock(), 9);
    TParagraph loose(&props, block);
    EXPECT_EQ(loose.IndexInBlock(), 0);
    EXPECT_FALSE(loose.IsFirstInBlock());
    // A table that opens the block: its first cell is first in the block.
    delete a->Next()->Unlink();
    delete a->Unlink();
    ASSERT_EQ(block->FirstPar, table);
    EXPECT_TRUE(Cell(table, 0, 0)->IsFirstInBlock());
    EXPECT_FALSE(Cell(table, 0, 1)->IsFirstInBlock());
    block->Clear(true);
}

TEST_F(ParQueriesTest, AttributesOfAColumnGoToRowsOfTheSameShape) {
    TParagraph* table = Build({3, 2, 3});
    Cell(table, 2, 1)->SetAttrInCells(AttrCode::ColWidth, 1500);
    std::vector<int32_t> widths;
    for (int r = 0; r < 3; ++r)
        for (TParagraph* c = table->RowAt(r)->FirstChild(); c; c = c->Next())
            widths.push_back(c->GetAttr(AttrCode::ColWidth, 0));
    // The row of two cells has another shape and keeps its widths.
    EXPECT_EQ(widths, (std::vector<int32_t>{0, 1500, 0, 0, 0, 0, 1500, 0}));
    Cell(table, 0, 1)->DeleteAttrInCells(AttrCode::ColWidth);
    EXPECT_EQ(Cell(table, 2, 1)->GetAttr(AttrCode::ColWidth, 0), 0);
    // Outside a table the paragraph itself.
    TParagraph* a = block->FirstPar;
    a->SetAttrInCells(AttrCode::ColWidth, 7);
    EXPECT_EQ(a->GetAttr(AttrCode::ColWidth, 0), 7);
    a->DeleteAttrInCells(AttrCode::ColWidth);
    EXPECT_EQ(a->GetAttr(AttrCode::ColWidth, 0), 0);
    block->Clear(true);
}

TEST_F(ParQueriesTest, ShadingColoursAndCellAttributes) {
    TParagraph* table = Build({1});
    TParagraph* cell = Cell(table, 0, 0);
    TParagraph* inner = cell->AppendChild(Make(u"in"));
    int32_t fg = -1, bg = -1;
    EXPECT_FALSE(inner->FindShadingColors(fg, bg));
    EXPECT_EQ(fg, 0);
    EXPECT_EQ(bg, 0);
    // The parent's colours, then the paragraph's own.
    cell->SetAttr(AttrCode::BGColor, 4);
    EXPECT_TRUE(inner->FindShadingColors(fg, bg));
    EXPECT_EQ(bg, 4);
    EXPECT_EQ(fg, 0);
    inner->SetAttr(AttrCode::FGColor, 9);
    EXPECT_TRUE(inner->FindShadingColors(fg, bg));
    EXPECT_EQ(fg, 9);
    EXPECT_EQ(bg, 0);
    // Cell attributes are read from the enclosing cell, then the named
    // style.
    int32_t v = 0;
    cell->SetAttr(AttrCode::ColWidth, 2000);
    EXPECT_TRUE(inner->FindCellAttr(AttrCode::ColWidth, v));
    EXPECT_EQ(v, 2000);
    sheet.Add(3, &props).TextStyle()->SetAttr(AttrCode::ParProtected, 1);
    TParagraph* a = block->FirstPar;
    EXPECT_FALSE(a->FindCellAttr(AttrCode::ParProtected, v));
    a->SetStyleID(3);
    EXPECT_TRUE(a->FindCellAttr(AttrCode::ParProtected, v));
    EXPECT_EQ(v, 1);
    block->Clear(true);
}

TEST_F(ParQueriesTest, ATableIsProtectedWhenAnyDescendantIs) {
    TParagraph* table = Build({2, 2});
    EXPECT_FALSE(table->IsProtected());
    // A paragraph inside a cell, two levels below the row.
    TParagraph* inner = Cell(table, 1, 1)->AppendChild(Make(u"in"));
    inner->SetAttr(AttrCode::ParProtected, 1);
    EXPECT_TRUE(inner->IsProtected());
    EXPECT_FALSE(Cell(table, 1, 1)->IsProtected());
    EXPECT_TRUE(table->RowAt(1)->IsProtected());
    EXPECT_FALSE(table->RowAt(0)->IsProtected());
    EXPECT_TRUE(table->IsProtected());
    // Inherited protection: the children of a protected cell.
    inner->DeleteAttr(AttrCode::ParProtected);
    Cell(table, 0, 0)->SetAttr(AttrCode::ParProtected, 1);
    EXPECT_TRUE(Cell(table, 0, 0)->AppendChild(Make(u"x"))->IsProtected());
    block->Clear(true);
}

TEST_F(ParQueriesTest, CharacterAttributesAtAPosition) {
    TLXOCharAttrEntry bold;
    bold.SetSlot(AttrCode::CharStyleMask, 1);
    bold.SetSlot(AttrCode::CharStyleON, 1);
    TLXOCharAttrEntry large;
    large.SetSlot(AttrCode::CharFontSize, 1400);
    TParagraph* p = Make(u"");
    block->FirstPar = p;
    EXPECT_EQ(p->InsertTextWithEntry(0, u"ab", bold), 2);
    EXPECT_EQ(p->InsertTextWithEntry(2, u" cd", large), 5);
    const uint32_t boldIndex = static_cast<uint32_t>(props.AttrCache().AddEntry(bold));
    EXPECT_EQ(p->WordAt(0), boldIndex);
    EXPECT_NE(p->WordAt(3), boldIndex);
    TLXOCharAttrEntry read;
    // Text typed after a word and before a blank continues the word.
    p->GetCharAttrEntryAt(2, read, TLXOSkipCharTest(), nullptr);
    EXPECT_TRUE(read.SameAttrs(bold));
    p->GetCharAttrEntryAt(4, read, TLXOSkipCharTest(), nullptr);
    EXPECT_TRUE(read.SameAttrs(large));
    EXPECT_TRUE(p->CharHasStyle(0, 1));
    EXPECT_FALSE(p->CharHasStyle(0, 2));
    EXPECT_FALSE(p->CharHasStyle(3, 1));
    EXPECT_TRUE(p->CharHasStyle(-1, 1));  // outside the text
    EXPECT_TRUE(p->CharHasStyle(5, 1));
    // A paragraph with text but no attribute words takes the document's
    // default entry.
    TTestProps bare;
    bare.NoCharAttrs = true;
    TParagraph plain(&bare, block);
    plain.SetText(u"x", 0);
    ASSERT_FALSE(plain.HasCharAttrs());
    doc.DefaultAttributes()->SetEntry(large);
    plain.GetCharAttrEntryAt(0, read, TLXOSkipCharTest(), nullptr);
    EXPECT_TRUE(read.SameAttrs(large));
    block->Clear(true);
}

TEST_F(ParQueriesTest, PurgeObjectsFreesObjectsNoCharacterRefersTo) {
    TParagraph p(&props, block);
    p.SetText(u"abc", 0);
    std::vector<TLXOTextObj*> freed;
    TLXOTextObj* kept = p.InsertNewObject(1, TLXOTextObjType::lxoobjBookmark, 0, false, false);
    TLXOTextObj* lost = p.InsertNewObject(3, TLXOTextObjType::lxoobjBookmark, 0, false, false);
    kept->OnDestroy = [&](TLXOTextObj* o) { freed.push_back(o); };
    lost->OnDestroy = [&](TLXOTextObj* o) { freed.push_back(o); };
    // A number left behind at a position that no character holds.
    p.SetObjRefAt(3, 0);
    p.ObjectNumbers()[static_cast<size_t>(p.Count())] = 2;
    p.PurgeObjects();
    EXPECT_EQ(freed, std::vector<TLXOTextObj*>{lost});
    EXPECT_EQ(p.ObjectAt(1), kept);
    EXPECT_EQ(p.TextObjects()[1], nullptr);
    EXPECT_EQ(p.ObjRefAt(p.Count()), 0);
    EXPECT_FALSE(kept->HasMode(TLXOTextObjMode::lxomScratch));
    // No character refers to any object: both arrays go.
    p.SetObjRefAt(1, 0);
    p.PurgeObjects();
    EXPECT_EQ(freed.size(), 2u);
    EXPECT_TRUE(p.TextObjects().empty());
    EXPECT_TRUE(p.ObjectNumbers().empty());
    p.PurgeObjects();  // nothing without objects
    EXPECT_EQ(p.Count(), 5);
}

TEST_F(ParQueriesTest, AnsiTextThroughTheCodePage) {
    TParagraph p(&props, block);
    EXPECT_EQ(p.GetAnsiText(1252), "");
    p.SetText(u"a\u00E9\u20AC", 0);
    EXPECT_EQ(p.GetAnsiText(1252), "a\xE9\x80");
    EXPECT_EQ(p.GetAnsiText(0), "a\xE9\x80");  // the system code page is 1252
}

}  // namespace
}  // namespace parqueries_test
}  // namespace richtext
