// Attribute changes through the cursor: the character opcodes on entries,
// runs translated once, paragraph commands, protected text left alone, cell
// selections, and one undo step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "richtext/layout/engine.h"
#include "richtext/model/attrholder.h"
#include "richtext/model/charattrs.h"
#include "richtext/model/cursor.h"
#include "richtext/model/tests/doc_doubles.h"
#include "richtext/model/tests/table_builder.h"
#include "richtext/model/undo.h"

namespace richtext {
namespace attrchanges_test {
namespace {

using Op = TLXOAttrOpcode;
using testing::TEditFixture;

// Packs the operands in the order the opcodes read them. What Value2 means depends on the opcode:
// the bits to change for CharSetBits, CharClearBits and WordFlagsOn, the least value for
// CharIncSlot. It stays 0 where a case has no use for it.
TLXOAttrCommand Cmd(Op op, int32_t code, int32_t value, int32_t value2 = 0) {
    TLXOAttrCommand r;
    r.Opcode = static_cast<uint8_t>(op);
    r.Code = code;
    r.Value = value;
    r.Value2 = value2;
    return r;
}

// One row applies its records in order to a fresh start entry. For CharStyleBits, Code holds the
// new bit values and Value the bits touched: from mask 1 and on 1, (2, 2) gives 3 and 3, while (0,
// 1) leaves mask 1 and turns on to 0.
struct EntryCase {
    const char* what;
    std::vector<TLXOAttrCommand> records;
    // The whole expected mask, with bit code - 1 set for each code present. Codes 3, 6 and 7 give
    // 0x04 + 0x20 + 0x40 = 0x64; adding code 2 gives 0x66.
    uint16_t mask;
    // Codes left out here are not compared, though the mask still shows whether they are present.
    // A removed code is expected to read 0.
    std::vector<std::pair<int, uint16_t>> slots;  // code, value
};

// Start entry: font size (3) 24, style mask (6) 1, style on (7) 1.
const EntryCase kEntries[] = {
    {"set a slot",
     {Cmd(Op::CharSetSlot, AttrCode::CharCharset, 7)},
     0x66,
     {{AttrCode::CharCharset, 7}, {AttrCode::CharFontSize, 24}}},
    {"values above 65535 are ignored",
     {Cmd(Op::CharSetSlot, AttrCode::CharCharset, 70000)},
     0x64,
     {{AttrCode::CharFontSize, 24}}},
    {"codes outside 1..16 are ignored",
     {Cmd(Op::CharSetSlot, kAttrLastCharCode + 1, 7)},
     0x64,
     {{AttrCode::CharFontSize, 24}}},
    {"clear the entry whatever its code field", {Cmd(Op::CharClearAll, 0, 0)}, 0, {}},
    {"set bits of style on",
     {Cmd(Op::CharSetBits, AttrCode::CharStyleON, 0, 4)},
     0x64,
     {{AttrCode::CharStyleMask, 5}, {AttrCode::CharStyleON, 5}}},
    {"clear bits of style on",
     {Cmd(Op::CharClearBits, AttrCode::CharStyleON, 0, 1)},
     0x64,
     {{AttrCode::CharStyleMask, 1}, {AttrCode::CharStyleON, 0}}},
    {"remove a slot",
     {Cmd(Op::CharRemoveSlot, AttrCode::CharFontSize, 0)},
     0x60,
     {{AttrCode::CharFontSize, 0}}},
    {"style bits on",
     {Cmd(Op::CharStyleBits, 2, 2)},
     0x64,
     {{AttrCode::CharStyleMask, 3}, {AttrCode::CharStyleON, 3}}},
    {"style bits off",
     {Cmd(Op::CharStyleBits, 0, 1)},
     0x64,
     {{AttrCode::CharStyleMask, 1}, {AttrCode::CharStyleON, 0}}},
    {"add to a slot",
     {Cmd(Op::CharIncSlot, AttrCode::CharFontSize, 4, 0)},
     0x64,
     {{AttrCode::CharFontSize, 28}}},
    {"a sum below the least value",
     {Cmd(Op::CharIncSlot, AttrCode::CharFontSize, -20, 10)},
     0x64,
     {{AttrCode::CharFontSize, 10}}},
    {"a sum above 65535",
     {Cmd(Op::CharIncSlot, AttrCode::CharFontSize, 70000, 0)},
     0x64,
     {{AttrCode::CharFontSize, 65535}}},
    {"an absent code starts at its default",
     {Cmd(Op::CharIncSlot, AttrCode::CharCharset, 5, 3)},
     0x66,
     {{AttrCode::CharCharset, 8}}},
    {"in record order",
     {Cmd(Op::CharClearAll, 0, 0), Cmd(Op::CharSetSlot, AttrCode::CharFont, 9)},
     0x01,
     {{AttrCode::CharFont, 9}}},
};

// CharIncSlot takes most of the arithmetic here. From 24, adding -20 gives 4, which is raised to
// the least value 10, and adding 70000 is capped at 65535. For an absent code Value2 is also the
// starting value, so 3 + 5 gives 8.
TEST(CharCommands, ChangeEntriesAsTheirOpcodesSay) {
    for (const EntryCase& c : kEntries) {
        SCOPED_TRACE(c.what);
        // Declared inside the loop so that no case starts from what the case before it left
        // behind.
        TLXOCharAttrEntry e;
        e.SetSlot(AttrCode::CharFontSize, 24);
        e.SetSlot(AttrCode::CharStyleMask, 1);
        e.SetSlot(AttrCode::CharStyleON, 1);
        TLXORTFDataCursor::ApplyCharCommands(e, c.records.data(),
                                             static_cast<int32_t>(c.records.size()), nullptr);
        EXPECT_EQ(e.Mask, c.mask);
        for (auto [code, value] : c.slots) EXPECT_EQ(e.Slot(code), value) << code;
    }
}

struct AttrChangeTest : ::testing::Test, TEditFixture {
    // The low bits of a character word are an index into the shared attribute cache, and the mask
    // strips the flag bits above them. Pos must name an existing character, so an empty paragraph
    // has to be read through its end word instead.
    uint16_t SlotAt(TParagraph* p, int32_t pos, int code) {
        TLXOCharAttrEntry e;
        props.AttrCache().GetEntry(p->Words()[static_cast<size_t>(pos)] & kMaxAttrIndex, e);
        return e.Slot(code);
    }
    // The caret comes first, then the anchor at the same place, then the moving end. ToPos is
    // exclusive: ending at 0 leaves the characters of To outside the selection.
    void Select(TParagraph* from, int32_t fromPos, TParagraph* to, int32_t toPos) {
        Caret(from, fromPos);
        cursor.BeginSelectionAt(from, fromPos);
        cursor.SelectTo(to, toPos, false);
    }
};

TEST_F(AttrChangeTest, TextSelectionChangesCharactersAndParagraphsAsOneStep) {
    TParagraph* a = Add(u"abcd");
    TParagraph* b = Add(u"efgh");
    TParagraph* c = Add(u"ijkl");
    Select(a, 2, c, 0);
    const TLXOAttrCommand records[] = {Cmd(Op::CharSetSlot, 2, 11), Cmd(Op::SetAttr, 30, 7)};
    // Both counts are taken just before the call, so the later checks measure this call alone and
    // not the setup.
    const int32_t entriesBefore = props.AttrCache().Count();
    const int32_t levels = doc.GetUndoStack()->LevelCount();
    cursor.ApplyAttrChanges(true, true, 0, 0, nullptr, nullptr, 2, records);
    EXPECT_EQ(SlotAt(a, 1, 2), 0);
    EXPECT_EQ(SlotAt(a, 2, 2), 11);
    EXPECT_EQ(SlotAt(b, 0, 2), 11);
    EXPECT_EQ(props.AttrCache().Count(), entriesBefore + 1);  // one new entry for all runs
    // Only half of the paragraph is selected, yet the paragraph command applies to it as a whole.
    EXPECT_EQ(a->GetAttr(AttrCode::VertAlignment, 0), 7);
    EXPECT_EQ(b->GetAttr(AttrCode::VertAlignment, 0), 7);
    EXPECT_EQ(c->GetAttr(AttrCode::VertAlignment, 0), 0);  // the selection only touches its start
    EXPECT_EQ(doc.GetUndoStack()->LevelCount(), levels + 1);
    doc.Undo();
    // Fetched again through the body, so the check does not depend on undo keeping the same
    // paragraph object that a points to.
    EXPECT_EQ(SlotAt(body->FirstPar, 2, 2), 0);
    EXPECT_EQ(body->FirstPar->GetAttr(AttrCode::VertAlignment, 0), 0);
}

TEST_F(AttrChangeTest, ProtectedTextKeepsItsAttributes) {
    TParagraph* a = Add(u"abcd");
    TParagraph* b = Add(u"efgh");
    b->SetAttr(AttrCode::ParProtected, 1);
    engine.ProtectedProp.Include(TProtectPropItem::ppParProtected);
    engine.ProtectedProp.Include(TProtectPropItem::ppProtectSelectedTextToo);
    Select(a, 0, b, 4);
    const TLXOAttrCommand records[] = {Cmd(Op::CharSetSlot, 2, 11)};
    cursor.ApplyAttrChanges(true, true, 0, 0, nullptr, nullptr, 1, records);
    EXPECT_EQ(SlotAt(a, 0, 2), 11);
    // An untouched paragraph may hold no character attributes at all, so that is tested first and
    // its words are read only when they exist.
    EXPECT_FALSE(b->HasCharAttrs() && SlotAt(b, 0, 2) == 11);
    engine.ProtectedProp.Include(TProtectPropItem::ppDontProtectAttributes);
    // The same records run again without a new Select, so this relies on the first call leaving
    // the selection in place.
    cursor.ApplyAttrChanges(true, true, 0, 0, nullptr, nullptr, 1, records);
    EXPECT_EQ(SlotAt(b, 0, 2), 11);
}

TEST_F(AttrChangeTest, CellSelectionChangesOnlyMarkedCells) {
    TParagraph* a = Add(u"top");
    // Undo is off only while the table is built and must be on again before the change under test.
    doc.DisableUndo();
    TParagraph* table = testing::BuildNamedTable(a, {2, 2});
    doc.EnableUndo();
    Caret(table->RowAt(0)->CellAt(1), 0);
    // An assertion, because without a column selection the checks below would say nothing about
    // marked cells. The caret's cell picks the column.
    ASSERT_TRUE(cursor.SelectColumn(false));
    const TLXOAttrCommand records[] = {Cmd(Op::CharSetSlot, 2, 5),
                                       Cmd(Op::WordFlagsOn, 0, 0, 0x01000000)};
    cursor.ApplyAttrChanges(true, true, 0, 0, nullptr, nullptr, 2, records);
    EXPECT_EQ(SlotAt(table->RowAt(0)->CellAt(1), 0, 2), 5);
    // The caret was in row 0, so this cell shows that the change follows the column into the next
    // row.
    EXPECT_EQ(SlotAt(table->RowAt(1)->CellAt(1), 1, 2), 5);
    // The mask drops the attribute index and compares the whole top byte, so any other flag set
    // there would fail too.
    EXPECT_EQ(table->RowAt(1)->CellAt(1)->Words()[0] & 0xFF000000u, 0x01000000u);
    EXPECT_FALSE(table->RowAt(0)->CellAt(0)->HasCharAttrs() &&
                 SlotAt(table->RowAt(0)->CellAt(0), 0, 2) == 5);
}

TEST_F(AttrChangeTest, IndexResetAndEmptyParagraphs) {
    TParagraph* a = Add(u"ab");
    TParagraph* e = Add(u"");
    Select(a, 0, e, 0);
    const TLXOAttrCommand set[] = {Cmd(Op::CharSetSlot, 2, 5)};
    cursor.ApplyAttrChanges(false, true, 0, 0, nullptr, nullptr, 1, set);
    EXPECT_EQ(SlotAt(a, 1, 2), 5);
    TLXOCharAttrEntry end;
    // With no characters to index, the attributes of the empty paragraph are looked up from its
    // end word.
    props.AttrCache().GetEntry(e->ParEndWord() & kMaxAttrIndex, end);
    EXPECT_EQ(end.Slot(AttrCode::CharCharset), 5);  // an empty paragraph changes its end word
    const TLXOAttrCommand reset[] = {Cmd(Op::DeleteCharCodes, 0, 0)};
    cursor.ApplyAttrChanges(true, true, 0, 0, nullptr, nullptr, 1, reset);
    // Here only the index bits must be 0, while the end word below must be 0 as a whole, flags
    // included.
    EXPECT_EQ(a->Words()[0] & kMaxAttrIndex, 0u);
    EXPECT_EQ(e->ParEndWord(), 0u);
}

}  // namespace
}  // namespace attrchanges_test
}  // namespace richtext
