// The editing cursor: caret placement and moves by character, line, offset,
// object and marker, forms mode with the edit-field focus event, and the
// paragraph list that hands out selected cells.
#include "richtext/model/cursor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "richtext/model/parlist.h"
#include "richtext/model/tests/doc_doubles.h"
#include "richtext/model/tests/table_builder.h"
#include "richtext/model/textobj.h"

namespace richtext {
namespace cursor_test {
namespace {

using testing::TEditFixture;

struct CursorTest : ::testing::Test, TEditFixture {
    // Lays a paragraph out in lines of at most Width device units.
    void Lay(TParagraph* p, int32_t width) {
        // Measuring comes first because wrapping depends on the character widths it stores in the
        // paragraph.
        engine.MeasureParagraph(body, p, 0, p->Count());
        // A failed ASSERT leaves just this helper; the calling test runs on with a paragraph that
        // was not wrapped as expected.
        ASSERT_EQ(p->RewrapLines(false, width, 1), 0);
    }
    // Hands over the notification codes recorded since the last call and empties the engine's list
    // by the swap. Tests call it once before the step they check, to drop the codes of their own
    // preparation.
    std::vector<int32_t> TakeCodes() {
        std::vector<int32_t> codes;
        codes.swap(engine.Codes);
        return codes;
    }
};

TEST_F(CursorTest, MoveToClampsAndNotifiesOnlyWhenItMoved) {
    TParagraph* a = Add(u"abc");
    TParagraph* b = Add(u"de");
    Caret(a, 1);
    TakeCodes();
    // A move to the present place succeeds but reports nothing: the result says that the move was
    // accepted, not that the caret changed.
    EXPECT_TRUE(cursor.MoveTo(a, 1, false, true));
    EXPECT_TRUE(TakeCodes().empty());
    // Position 99 is cut to 2, the length of "de".
    EXPECT_TRUE(cursor.MoveTo(b, 99, false, true));
    EXPECT_EQ(cursor.CaretPar, b);
    EXPECT_EQ(cursor.CaretPos, 2);
    EXPECT_TRUE(cursor.MoveDone);
    EXPECT_EQ(TakeCodes(), (std::vector<int32_t>{1007, 1028}));
    // A negative position becomes 0. The last argument is false here, and the move stays silent
    // although the caret changes paragraph.
    EXPECT_TRUE(cursor.MoveTo(a, -5, false, false));
    EXPECT_EQ(cursor.CaretPos, 0);
    EXPECT_TRUE(TakeCodes().empty());
    // With ProgramMove set the first code is 1025 where the user's move gave 1007; 1028 follows in
    // both cases.
    cursor.ProgramMove = true;
    EXPECT_TRUE(cursor.MoveTo(a, 2, false, true));
    EXPECT_EQ(TakeCodes(), (std::vector<int32_t>{1025, 1028}));
    // Either switch alone makes MoveTo fail. MovesBlocked is reset before FieldFocusMuted is
    // tried, so that the second refusal has one possible cause, and the caret must still be in the
    // first paragraph at the end.
    cursor.MovesBlocked = true;
    EXPECT_FALSE(cursor.MoveTo(b, 0, false, true));
    cursor.MovesBlocked = false;
    cursor.FieldFocusMuted = true;
    EXPECT_FALSE(cursor.MoveTo(b, 0, false, true));
    EXPECT_FALSE(cursor.MoveDone);
    EXPECT_EQ(cursor.CaretPar, a);
}

TEST_F(CursorTest, MoveToNeverRestsOnTablesRowsOrMergeContinuations) {
    TParagraph* a = Add(u"before");
    TParagraph* table = testing::BuildNamedTable(a, {2, 2});
    Caret(a, 0);
    // A table has no text to stand in, so the caret goes to its first cell, and the requested
    // position 3 is dropped for 0. A row is resolved the same way to its own first cell.
    EXPECT_TRUE(cursor.MoveTo(table, 3, false, false));
    EXPECT_EQ(cursor.CaretPar, table->RowAt(0)->CellAt(0));
    EXPECT_EQ(cursor.CaretPos, 0);
    EXPECT_TRUE(cursor.MoveTo(table->RowAt(1), 0, false, false));
    EXPECT_EQ(cursor.CaretPar, table->RowAt(1)->CellAt(0));
    TParagraph* cont = table->RowAt(1)->CellAt(1);
    // Marks the second cell of the second row as a continuation of the cell to its left. The caret
    // is then sent to that left cell, behind its two characters.
    cont->State().Include(kParHMergeCont);
    EXPECT_TRUE(cursor.MoveTo(cont, 0, false, false));
    EXPECT_EQ(cursor.CaretPar, table->RowAt(1)->CellAt(0));
    EXPECT_EQ(cursor.CaretPos, 2);  // the end of its merge owner
}

TEST_F(CursorTest, CharacterMovesCrossParagraphsAndSkipTablesAndRows) {
    TParagraph* a = Add(u"ab");
    TParagraph* table = testing::BuildNamedTable(a, {1});
    TParagraph* b = Add(u"c");
    TParagraph* cell = table->RowAt(0)->CellAt(0);
    Caret(a, 2);
    EXPECT_TRUE(cursor.MoveRight(1, false));
    EXPECT_EQ(cursor.CaretPar, cell);
    EXPECT_EQ(cursor.CaretPos, 0);
    // Crossing a paragraph end costs one step like a character does. From 0 in the two-character
    // cell, three steps go to 1, to 2 and then to the start of the next paragraph; the table and
    // row in between cost nothing.
    EXPECT_TRUE(cursor.MoveRight(3, false));
    EXPECT_EQ(cursor.CaretPar, b);
    EXPECT_EQ(cursor.CaretPos, 0);
    EXPECT_EQ(cursor.LastStep, 3);
    EXPECT_TRUE(cursor.MoveLeft(1, false));
    EXPECT_EQ(cursor.CaretPar, cell);
    EXPECT_EQ(cursor.CaretPos, 2);
    // The mirror image: 2 to 1, 1 to 0, then the end of the paragraph before the table. LastStep
    // keeps the count with its sign, negative for a move to the left.
    EXPECT_TRUE(cursor.MoveLeft(3, false));
    EXPECT_EQ(cursor.CaretPar, a);
    EXPECT_EQ(cursor.CaretPos, 2);
    EXPECT_EQ(cursor.LastStep, -3);
}

TEST_F(CursorTest, TextEndAndStartRefuseMovesWithTheirNotices) {
    TParagraph* a = Add(u"ab");
    Caret(a, 2);
    TakeCodes();
    // The two ends differ: at the end of the text the refusal is silent, while at the start it is
    // reported with 1007.
    EXPECT_FALSE(cursor.MoveRight(1, false));
    EXPECT_TRUE(TakeCodes().empty());
    Caret(a, 0);
    EXPECT_FALSE(cursor.MoveLeft(1, false));
    EXPECT_EQ(TakeCodes(), (std::vector<int32_t>{1007}));
}

TEST_F(CursorTest, HiddenCharactersAreSteppedOverOnRequest) {
    TParagraph* a = Add(u"abxyc");
    engine.MeasureParagraph(body, a, 0, a->Count());
    // A character of width 0 counts as hidden. The widths are overwritten after measuring, since
    // measuring is what fills them.
    a->Metrics()[2].Width = 0;
    a->Metrics()[3].Width = 0;
    Caret(a, 1);
    // The step passes "b" and then also "x" and "y", so the caret goes from 1 to 4. With false as
    // the second argument it stops at 2, before the hidden pair.
    EXPECT_TRUE(cursor.MoveRight(1, true));
    EXPECT_EQ(cursor.CaretPos, 4);  // right before the next visible character
    Caret(a, 1);
    EXPECT_TRUE(cursor.MoveRight(1, false));
    EXPECT_EQ(cursor.CaretPos, 2);
    Caret(a, 4);
    // Backwards the hidden pair is skipped first and then one visible character is passed: 4, over
    // "y" and "x" to 2, over "b" to 1.
    EXPECT_TRUE(cursor.MoveLeft(1, true));
    EXPECT_EQ(cursor.CaretPos, 1);
}

TEST_F(CursorTest, NextAndPrevPosWalkWithoutNotices) {
    TParagraph* a = Add(u"a");
    TParagraph* b = Add(u"b");
    Caret(a, 1);
    TakeCodes();
    // From the end of "a" the walk goes to the start of "b", then to its end, and there it fails.
    // Unlike the ordinary moves, it leaves no code even when refused at the start of the text.
    EXPECT_TRUE(cursor.NextPos());
    EXPECT_EQ(cursor.CaretPar, b);
    EXPECT_TRUE(cursor.NextPos());
    EXPECT_FALSE(cursor.NextPos());
    Caret(b, 0);
    EXPECT_TRUE(cursor.PrevPos());
    EXPECT_EQ(cursor.CaretPar, a);
    EXPECT_EQ(cursor.CaretPos, 1);
    Caret(a, 0);
    EXPECT_FALSE(cursor.PrevPos());
    EXPECT_TRUE(TakeCodes().empty());
}

TEST_F(CursorTest, TextOffsetsAndObjectsPlaceTheCaret) {
    TParagraph* a = Add(u"abc");
    TParagraph* b = Add(u"de");
    Caret(a, 0);
    // The offset 5 less those 4 leaves position 1 in the second paragraph, and GetCPTextPos has to
    // give the same 5 back.
    EXPECT_TRUE(cursor.MoveToTextPos(5));  // "abc" and its end count 4
    EXPECT_EQ(cursor.CaretPar, b);
    EXPECT_EQ(cursor.CaretPos, 1);
    EXPECT_EQ(cursor.GetCPTextPos(), 5);
    // The object takes a character place of its own, giving "ab", object, "c". The caret lands
    // directly before it, so the object is at the caret, while the character before the caret is
    // the plain "b".
    TLXOTextObj* obj = a->InsertNewObject(2, TLXOTextObjType::lxoobjBookmark, 0, false, false);
    EXPECT_TRUE(cursor.MoveToObject(obj));
    EXPECT_EQ(cursor.CaretPar, a);
    EXPECT_EQ(cursor.CaretPos, 2);
    EXPECT_EQ(cursor.GetObjectAtCP(), obj);
    EXPECT_EQ(cursor.GetObjectBeforeCP(), nullptr);
    // An object that was never put into a paragraph has no place to go to, so the move is refused.
    TLXOTextObj loose;
    EXPECT_FALSE(cursor.MoveToObject(&loose));
}

TEST_F(CursorTest, VerticalMovesKeepTheirColumnAcrossLinesAndParagraphs) {
    TParagraph* a = Add(u"abcd abcd abcd");
    TParagraph* b = Add(u"ab");
    TParagraph* c = Add(u"abcd");
    // Vertical moves work on lines, so all three paragraphs are laid out before the first move.
    Lay(a, 60);
    Lay(b, 60);
    Lay(c, 60);
    ASSERT_EQ(a->LineCount(), 3);
    const int32_t line1 = a->LineStartPos(1), line2 = a->LineStartPos(2);
    // Column 3 is the goal that the following moves carry along. It survives the two-character
    // paragraph, where the caret can get no further than 2, and applies again in the paragraph
    // below.
    Caret(a, 3);
    EXPECT_TRUE(cursor.MoveDown());
    EXPECT_EQ(cursor.CaretPos, line1 + 3);
    EXPECT_TRUE(cursor.MoveDown());
    EXPECT_EQ(cursor.CaretPos, line2 + 3);
    EXPECT_TRUE(cursor.MoveDown());
    EXPECT_EQ(cursor.CaretPar, b);
    EXPECT_EQ(cursor.CaretPos, 2);  // a short line: its end
    EXPECT_TRUE(cursor.MoveDown());
    EXPECT_EQ(cursor.CaretPar, c);
    EXPECT_EQ(cursor.CaretPos, 3);  // the remembered column again
    // The first step up returns to the short paragraph and the second enters the long one from
    // below, so it arrives on that one's last line.
    EXPECT_TRUE(cursor.MoveUp());
    EXPECT_TRUE(cursor.MoveUp());
    EXPECT_EQ(cursor.CaretPar, a);
    EXPECT_EQ(cursor.CaretPos, line2 + 3);
    EXPECT_TRUE(cursor.MoveTo(a, 1, false, false));
    EXPECT_EQ(cursor.GoalColumn, 0);  // another move forgets the column
}

// From the end of a line MoveDown goes before the last character of the next
// line of the same paragraph (to its start when it opens with a line feed);
// elsewhere it keeps the remembered column.
TEST_F(CursorTest, MoveDownFromALineEndGoesBeforeTheNextLinesLastCharacter) {
    // One layout and caret with the place expected after a single MoveDown. The line starts are
    // listed so that a changed wrapping fails on its own check instead of as a wrong caret
    // position.
    struct Case {
        const char16_t* text;
        int32_t caretPos;
        bool shownAtLineEnd;
        std::vector<int32_t> lineStarts;
        int32_t expectedPos;
        int32_t expectedLine;
    };
    const Case cases[] = {
        // Lines "abcd ", "ab ", "abcd".
        {u"abcd ab abcd", 4, false, {0, 5, 8}, 7, 1},   // before the space of "ab "
        {u"abcd ab abcd", 5, true, {0, 5, 8}, 7, 1},    // shown at the end of line 0
        {u"abcd ab abcd", 1, false, {0, 5, 8}, 6, 1},   // not at the end: the column
        {u"ab\ncd", 2, false, {0, 3}, 4, 1},            // before the line feed
        {u"ab\n\ncd", 2, false, {0, 3, 4}, 3, 1},       // next line opens with a line feed
        {u"abcd ab abcd", 7, false, {0, 5, 8}, 11, 2},  // "ab " end: before the last "d"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::u16string(c.text).size());
        SCOPED_TRACE(c.caretPos);
        TParagraph* p = Add(c.text);
        Lay(p, 45);
        std::vector<int32_t> starts;
        for (int32_t i = 0; i < p->LineCount(); ++i) starts.push_back(p->LineStartPos(i));
        ASSERT_EQ(starts, c.lineStarts);
        Caret(p, c.caretPos);
        // Set after the caret is placed. The goal column and x are cleared too, as a goal left
        // from the preceding case would otherwise decide where this one lands.
        cursor.CaretAtLineEnd = c.shownAtLineEnd;
        cursor.GoalColumn = 0;
        cursor.GoalX = 0;
        EXPECT_TRUE(cursor.MoveDown());
        EXPECT_EQ(cursor.CaretPar, p);
        EXPECT_EQ(cursor.CaretPos, c.expectedPos);
        // The caret is now at a place inside the next line, so the flag must be gone; left on, it
        // could make GetCPLine answer with the line above.
        EXPECT_FALSE(cursor.CaretAtLineEnd);
        EXPECT_EQ(cursor.GetCPLine(), c.expectedLine);
    }
}

TEST_F(CursorTest, VerticalMovesGoToTheCellBelowAndAbove) {
    TParagraph* a = Add(u"top");
    TParagraph* table = testing::BuildNamedTable(a, {2, 2});
    TParagraph* after = Add(u"after");
    // Inside a table a move down keeps the cell's index and changes the row. It leaves the table
    // from the last row to the paragraph behind it, and from the first row upwards to the one
    // before.
    Caret(table->RowAt(0)->CellAt(1), 1);
    EXPECT_TRUE(cursor.MoveDown());
    EXPECT_EQ(cursor.CaretPar, table->RowAt(1)->CellAt(1));
    EXPECT_TRUE(cursor.MoveDown());
    EXPECT_EQ(cursor.CaretPar, after);
    Caret(table->RowAt(1)->CellAt(0), 0);
    EXPECT_TRUE(cursor.MoveUp());
    EXPECT_EQ(cursor.CaretPar, table->RowAt(0)->CellAt(0));
    EXPECT_TRUE(cursor.MoveUp());
    EXPECT_EQ(cursor.CaretPar, a);
    // The caret is in the first paragraph of the text, so nothing lies above it.
    EXPECT_FALSE(cursor.MoveUp());
}

TEST_F(CursorTest, MarkersFollowEditsAndGotoChecksTheStack) {
    TParagraph* a = Add(u"abcdef");
    TParagraph* b = Add(u"gh");
    Caret(a, 4);
    // Both push methods return the new height of the stack, so the first marker has number 1
    // although it sits at index 0 of Markers. The position -3 is raised to 0.
    EXPECT_EQ(cursor.PushMarker(), 1);
    EXPECT_EQ(cursor.PushMarkerAt(b, -3), 2);
    EXPECT_EQ(cursor.Markers[1].Pos, 0);
    // The marker at 4 moves by the length of an edit before it: two characters inserted at 1 make
    // it 6, two deleted at 0 make it 4 again.
    a->InsertText(1, u"xy", 0);
    EXPECT_EQ(cursor.Markers[0].Pos, 6);
    a->DeleteChars(0, 2);
    EXPECT_EQ(cursor.Markers[0].Pos, 4);
    EXPECT_FALSE(cursor.GotoMarker(false, 0));
    EXPECT_FALSE(cursor.GotoMarker(false, 3));  // above the stack height
    // Positive numbers count from the bottom, starting at 1, and negative ones from the top, so -1
    // is the marker in the second paragraph. With false the stack keeps its height.
    EXPECT_TRUE(cursor.GotoMarker(false, -1));
    EXPECT_EQ(cursor.CaretPar, b);
    EXPECT_EQ(cursor.MarkerTop, 2);
    // With true the stack is cut as well: -2 names the lower of two markers, and that one and the
    // one above it are dropped, leaving height 0.
    EXPECT_TRUE(cursor.GotoMarker(true, -2));
    EXPECT_EQ(cursor.CaretPar, a);
    EXPECT_EQ(cursor.CaretPos, 4);
    EXPECT_EQ(cursor.MarkerTop, 0);
    // Twelve pushes leave 20 entries in Markers, so the size of the vector is not the height;
    // MarkerTop is. Dropping from marker 5 leaves the four below it.
    for (int i = 0; i < 12; ++i) cursor.PushMarkerAt(nullptr, 0);
    EXPECT_EQ(cursor.Markers.size(), 20u);
    cursor.DropMarkers(5);
    EXPECT_EQ(cursor.MarkerTop, 4);
    EXPECT_TRUE(cursor.GotoMarker(false, 4));  // a marker without a block
    EXPECT_EQ(cursor.Block, nullptr);
}

TEST_F(CursorTest, FormsEnableWithoutDisableRaises) {
    cursor.DisableForms();
    // This call balances the one before it, so the next EnableForms has no partner and raises.
    cursor.EnableForms();
    try {
        cursor.EnableForms();
        FAIL() << "no exception";
    } catch (const platform::Exception& e) {
        EXPECT_STREQ(e.what(), "DisableForms/EnableForms calls do not match");
    }
}

TEST_F(CursorTest, SetBlockRefusesForeignBlocksAndHonoursTheHook) {
    TParagraph* a = Add(u"a");
    Caret(a, 0);
    TLXORTFDataBlock* other =
        doc.AddBlock(TLXOPagePropertyKind::lxoIsHeader, TLXOPagePropertyRange::lxoraOnAllPages, "");
    // A block of a second document: the cursor accepts blocks of its own document and raises for
    // this one before it gives up the current block.
    testing::TUndoDocument stranger;
    TLXORTFDataBlock* foreign = stranger.AddBlock(TLXOPagePropertyKind::lxoIsBody,
                                                  TLXOPagePropertyRange::lxoraOnAllPages, "");
    try {
        cursor.SetBlock(foreign);
        FAIL() << "no exception";
    } catch (const platform::Exception& e) {
        EXPECT_STREQ(e.what(), "Text buffer corrupted!");
    }
    EXPECT_EQ(cursor.Block, body);
    // A hook that sets cancel makes the change a silent refusal, with no exception and the old
    // block kept.
    doc.OnBlockChange = [](TLXORTFDataCollection*, TLXORTFDataBlock*, bool& cancel) {
        cancel = true;
    };
    cursor.SetBlock(other);
    EXPECT_EQ(cursor.Block, body);
    doc.OnBlockChange = nullptr;
    // Empties the list so that the 1020 below can come from the accepted change alone. That change
    // also puts the caret into the new block's first paragraph.
    TakeCodes();
    cursor.SetBlock(other);
    EXPECT_EQ(cursor.Block, other);
    EXPECT_EQ(cursor.CaretPar, other->FirstPar);
    EXPECT_EQ(TakeCodes(), (std::vector<int32_t>{1020}));
}

// Paragraph: "x" [ "in" ] "y" [ "two" ] "z" with both fields editable:
// objects at 1, 4, 6 and 10.
struct FormsTest : CursorTest {
    // The objects go in from left to right, so each position already counts those before it: the 8
    // characters grow to 12. The caret places inside are 2 to 4 for the first field and 7 to 10
    // for the second, where the upper one is right before the closing object.
    FormsTest() {
        par = Add(u"xinytwoz");
        first = par->InsertNewObject(1, TLXOTextObjType::lxoobjMergeField, 0, false, true);
        par->InsertNewObject(4, TLXOTextObjType::lxoobjMergeField, 0, true, true);  // x[in]y
        second = par->InsertNewObject(6, TLXOTextObjType::lxoobjMergeField, 0, false, true);
        par->InsertNewObject(10, TLXOTextObjType::lxoobjMergeField, 0, true, true);
        first->Name = "first";
        second->Name = "second";
        // Name and the editable mode are set on the opening object of each pair; the closing ones
        // are left as inserted.
        first->Mode.Include(TLXOTextObjMode::lxomEditable);
        second->Mode.Include(TLXOTextObjMode::lxomEditable);
        // This protection, together with the editable fields, is what confines the caret in these
        // tests.
        engine.ProtectedProp.Include(TProtectPropItem::ppAllExceptForEditFields);
        // Records a leave as "-name" and an entry as "+name" in the order they come, and answers
        // with refuse, so that a test can veto a focus change.
        engine.OnEditFieldFocus = [this](TLXORTFEngineBasis*, const std::string& name, bool enter,
                                         TLXOTextObj*, bool& abort) {
            focus.push_back((enter ? "+" : "-") + name);
            abort = refuse;
        };
    }
    TParagraph* par;
    TLXOTextObj *first, *second;
    std::vector<std::string> focus;
    bool refuse = false;
};

TEST_F(FormsTest, CaretRestsOnlyInsideEditFields) {
    Caret(par, 2);  // inside the first field
    EXPECT_TRUE(cursor.MoveTo(par, 3, false, false));
    EXPECT_TRUE(focus.empty());
    // Out of the field forwards: into the next edit field.
    EXPECT_TRUE(cursor.MoveTo(par, 6, false, false));
    EXPECT_EQ(cursor.CaretPos, 7);
    EXPECT_TRUE(cursor.AtEditField);
    EXPECT_EQ(focus, (std::vector<std::string>{"-first", "+second"}));
    // Forwards out of the last field: stays at its closing object.
    focus.clear();
    // The first call still moves, from 7 to 10, and succeeds. The second finds the caret at the
    // last allowed place and fails, and neither raises a focus event because the field stays the
    // same.
    EXPECT_TRUE(cursor.MoveTo(par, 12, false, false));
    EXPECT_EQ(cursor.CaretPos, 10);
    EXPECT_FALSE(cursor.MoveTo(par, 12, false, false));
    EXPECT_TRUE(focus.empty());
    // Backwards out of a field: into the previous edit field.
    EXPECT_TRUE(cursor.MoveTo(par, 0, false, false));
    EXPECT_EQ(cursor.CaretPos, 2);
    EXPECT_EQ(focus, (std::vector<std::string>{"-second", "+first"}));
    // Backwards out of the first field: stays right after its opening.
    EXPECT_FALSE(cursor.MoveTo(par, 0, false, false));
    EXPECT_EQ(cursor.CaretPos, 2);
    // A place right after a closing object counts as inside.
    focus.clear();
    // Position 11 follows the second closing object and is drawn back to 10.
    EXPECT_TRUE(cursor.MoveTo(par, 11, false, false));
    EXPECT_EQ(cursor.CaretPos, 10);
    EXPECT_EQ(focus, (std::vector<std::string>{"-first", "+second"}));
    // A refusing focus event keeps the caret.
    refuse = true;
    EXPECT_FALSE(cursor.MoveTo(par, 2, false, false));
    EXPECT_EQ(cursor.CaretPos, 10);
    refuse = false;
    // With forms mode off the caret may stand outside the fields, so the same request for 0 that
    // failed above now succeeds.
    cursor.DisableForms();
    EXPECT_TRUE(cursor.MoveTo(par, 0, false, false));
    EXPECT_EQ(cursor.CaretPos, 0);
}

TEST(ParagraphList, WalksForwardsAndBackwards) {
    TEditFixture fx;
    TParagraph* a = fx.Add(u"a");
    TParagraph* b = fx.Add(u"b");
    TParagraph* c = fx.Add(u"c");
    TLXOParagraphList empty;
    // An empty list has no current paragraph, and moving to the last or the previous one fails
    // without raising.
    EXPECT_EQ(empty.GetCurrent(), nullptr);
    EXPECT_FALSE(empty.Last());
    EXPECT_FALSE(empty.Prev());
    TLXOParagraphList list;
    for (TParagraph* p : {a, b, c}) list.Add(p);
    std::vector<TParagraph*> seen;
    // The current paragraph turns null once Next has gone past the last one, which ends the loop;
    // a further Next fails. Last brings the list back into range for the walk the other way.
    for (TParagraph* p = list.GetCurrent(); p; p = list.GetCurrent()) {
        seen.push_back(p);
        list.Next();
    }
    EXPECT_EQ(seen, (std::vector<TParagraph*>{a, b, c}));
    EXPECT_FALSE(list.Next());
    seen.clear();
    EXPECT_TRUE(list.Last());
    for (TParagraph* p = list.GetCurrent(); p; p = list.GetCurrent()) {
        seen.push_back(p);
        list.Prev();
    }
    EXPECT_EQ(seen, (std::vector<TParagraph*>{c, b, a}));
    // Walking back past the first paragraph leaves the index at -1, the place before index 0.
    EXPECT_EQ(list.Current(), -1);
}

}  // namespace
}  // namespace cursor_test
}  // namespace richtext
