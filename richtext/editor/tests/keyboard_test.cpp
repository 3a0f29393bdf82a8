// The editor's keyboard as a person uses it: real key events sent to the
// editor in its form move the caret, select, type and edit; fast typing
// waits in a short queue; typed web and mail addresses become links.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/graphics.h"
#include "platform/ui/application.h"
#include "platform/ui/qt/uidriver.h"
#include "richtext/editor/rtfedit.h"
#include "richtext/editor/tests/editor_fixture.h"
#include "richtext/model/cursor.h"
#include "richtext/model/document.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/textblock.h"
#include "richtext/model/textobj.h"

namespace richtext {
namespace keyboard_test {
namespace {

using platform::TUiDriver;
using testing::BodyText;
using testing::TEditorForm;
// Makes BodyText set a bar between paragraphs, so a split shows as a new bar and a join as a
// missing one.
constexpr auto kEveryParagraph = testing::TBodySeparators::BeforeEveryParagraph;

// Qt's key and modifier numbers (the driver speaks Qt's numbering).
constexpr int32_t kEscape = 0x01000000;
constexpr int32_t kTab = 0x01000001;
// Qt reports Shift+Tab as a key of its own, so the tests send this one together with kShift.
constexpr int32_t kBacktab = 0x01000002;
constexpr int32_t kBackspace = 0x01000003;
constexpr int32_t kReturn = 0x01000004;
constexpr int32_t kInsert = 0x01000006;
constexpr int32_t kDelete = 0x01000007;
constexpr int32_t kHome = 0x01000010;
constexpr int32_t kEnd = 0x01000011;
constexpr int32_t kLeft = 0x01000012;
constexpr int32_t kUp = 0x01000013;
constexpr int32_t kRight = 0x01000014;
constexpr int32_t kDown = 0x01000015;
constexpr int32_t kSpace = 0x20;
constexpr int32_t kMinus = 0x2D;
constexpr int32_t kNone = 0;
constexpr int32_t kShift = 0x02000000;
constexpr int32_t kCtrl = 0x04000000;

// An editor showing three lines of text with the focus.
struct TTextForm {
    // A paragraph takes one position more than its letters, for its end. With the default lines
    // the second therefore starts at 13 + 1 = 14 and the third at 14 + 9 + 1 = 24; the key table
    // is written in these offsets.
    explicit TTextForm(std::vector<std::u16string> lines = {u"one two three", u"four five",
                                                            u"six"}) {
        const uint32_t word = f.Look();
        for (const std::u16string& line : lines) f.Add(line, word);
        f.Show();
        // Key events go to the control that has the focus, so it is set before a test sends its
        // first key.
        f.Editor->SetFocus();
        TEditorForm::Settle();
    }
    // With a length of zero this only places the caret. Start counts from the beginning of the
    // body, not of a paragraph.
    void Place(int32_t start, int32_t length = 0) {
        f.Editor->SetSelPosLen(start, length, false);
        TEditorForm::Settle();
    }
    // The text is what the key would type and stays empty for keys such as the arrows. Settling
    // after each key lets the editor finish before the next one comes, so nothing queues up here;
    // tests of the type-ahead post their keys instead.
    void Key(int32_t key, int32_t modifiers, const std::u16string& text = u"") {
        TUiDriver::KeyClick(key, modifiers, text);
        TEditorForm::Settle();
    }
    // An offset in the whole text, unlike the cursor's CaretPos, which counts within its
    // paragraph.
    int32_t Caret() { return f.Editor->GetCPPosition(); }
    // Gives -1 when nothing is selected, because 0 is a valid start.
    int32_t SelStart() { return f.Editor->HasSelection() ? f.Editor->GetSelStart() : -1; }
    int32_t SelLength() { return f.Editor->HasSelection() ? f.Editor->GetSelLength() : 0; }
    TLXORTFDataCursor* Cursor() { return f.Engine().GetCursor(); }
    TEditorForm f{640, 480};
};

// The caret is kept apart from the selection because it may be at either end: Shift+Left from 5
// selects one character from 4 and leaves the caret at 4, while Shift+End from 4 selects from 4
// and leaves it at 13.
struct TKeyCase {
    const char* name;
    int32_t key;
    int32_t modifiers;
    const char16_t* typed;
    int32_t start;
    int32_t caret;
    int32_t selStart;  // -1: no selection
    int32_t selLength;
    const char16_t* text;  // nullptr: unchanged
};

// "one two three" (0-13), "four five" (14-23), "six" (24-27).
const TKeyCase kKeyCases[] = {
    {"Right", kRight, kNone, u"", 0, 1, -1, 0, nullptr},
    {"Left", kLeft, kNone, u"", 5, 4, -1, 0, nullptr},
    {"CtrlRight", kRight, kCtrl, u"", 0, 4, -1, 0, nullptr},
    {"CtrlLeftAtWordStart", kLeft, kCtrl, u"", 8, 4, -1, 0, nullptr},
    {"ShiftCtrlRight", kRight, kCtrl | kShift, u"", 0, 4, 0, 4, nullptr},
    {"ShiftLeft", kLeft, kShift, u"", 5, 4, 4, 1, nullptr},
    {"Home", kHome, kNone, u"", 6, 0, -1, 0, nullptr},
    {"End", kEnd, kNone, u"", 2, 13, -1, 0, nullptr},
    {"ShiftEnd", kEnd, kShift, u"", 4, 13, 4, 9, nullptr},
    {"CtrlHome", kHome, kCtrl, u"", 20, 0, -1, 0, nullptr},
    {"CtrlEnd", kEnd, kCtrl, u"", 2, 27, -1, 0, nullptr},
    {"CtrlShiftEndAtTheStart", kEnd, kCtrl | kShift, u"", 0, 27, 0, 27, nullptr},
    {"CtrlShiftHomeAtTheEnd", kHome, kCtrl | kShift, u"", 27, 0, 0, 27, nullptr},
    {"Down", kDown, kNone, u"", 0, 14, -1, 0, nullptr},
    {"Up", kUp, kNone, u"", 14, 0, -1, 0, nullptr},
    {"ShiftUpOnTheFirstLineGoesToItsStart", kUp, kShift, u"", 5, 0, 0, 5, nullptr},
    {"ShiftDownOnTheLastLineGoesToItsEnd", kDown, kShift, u"", 25, 27, 25, 2, nullptr},
    {"Return", kReturn, kNone, u"\r", 3, 4, -1, 0, u"one| two three|four five|six"},
    {"ShiftReturnBreaksTheLine", kReturn, kShift, u"\r", 3, 4, -1, 0,
     u"one\n two three|four five|six"},
    {"Delete", kDelete, kNone, u"", 0, 0, -1, 0, u"ne two three|four five|six"},
    {"CtrlDeleteAWordAndItsSpace", kDelete, kCtrl, u"", 0, 0, -1, 0, u"two three|four five|six"},
    {"CtrlDeleteASpaceAndTheWord", kDelete, kCtrl, u"", 3, 3, -1, 0, u"one three|four five|six"},
    {"CtrlDeleteInsideAWord", kDelete, kCtrl, u"", 5, 5, -1, 0, u"one t three|four five|six"},
    {"Backspace", kBackspace, kNone, u"\b", 3, 2, -1, 0, u"on two three|four five|six"},
    {"CtrlBackspaceAWord", kBackspace, kCtrl, u"", 7, 4, -1, 0, u"one  three|four five|six"},
    {"CtrlBackspaceSpaceAndWord", kBackspace, kCtrl, u"", 8, 4, -1, 0, u"one three|four five|six"},
    {"CtrlBackspaceJoinsAtAParagraphStart", kBackspace, kCtrl, u"", 14, 13, -1, 0,
     u"one two threefour five|six"},
    {"ShiftSpaceTypesASpace", kSpace, kShift, u" ", 3, 4, -1, 0, u"one  two three|four five|six"},
    {"CtrlShiftSpaceTypesANoBreakSpace", kSpace, kCtrl | kShift, u" ", 3, 4, -1, 0,
     u"one\u00a0 two three|four five|six"},
    {"CtrlSpaceTypesNothing", kSpace, kCtrl, u" ", 3, 3, -1, 0, nullptr},
    {"Space", kSpace, kNone, u" ", 3, 4, -1, 0, u"one  two three|four five|six"},
    {"CtrlASelectsAllLeavingTheCaret", 'A', kCtrl, u"", 5, 5, 0, 27, nullptr},
};

// Holds no state; the test body builds its own form, so a row does not see the edits of another.
class KeyTable : public ::testing::TestWithParam<TKeyCase> {};

// An example row: CtrlBackspaceAWord places the caret at 7, right behind "two". The key removes
// the three letters, leaves the caret at 4, and both blanks around the word remain.
TEST_P(KeyTable, MovesSelectsAndEditsAsTheKeyTableSays) {
    const TKeyCase& c = GetParam();
    TTextForm t;
    // Read before the key is sent, to stand in for the rows whose text is null, meaning unchanged.
    const std::u16string before = BodyText(*t.f.Editor, kEveryParagraph);
    t.Place(c.start);
    t.Key(c.key, c.modifiers, c.typed);
    EXPECT_EQ(t.Caret(), c.caret);
    EXPECT_EQ(t.SelStart(), c.selStart);
    EXPECT_EQ(t.SelLength(), c.selLength);
    EXPECT_EQ(BodyText(*t.f.Editor, kEveryParagraph), c.text ? std::u16string(c.text) : before);
}

// The last argument names each test after its row, so a failure can be told by key. GoogleTest
// needs these names to be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Keys, KeyTable, ::testing::ValuesIn(kKeyCases),
                         [](const ::testing::TestParamInfo<TKeyCase>& i) { return i.param.name; });

// A letter typed into a paragraph of a long document re-wraps its line in
// place: the editor lays no page out again and paints only that line's
// area of the window, which then shows what a repaint of the whole window
// shows.
TEST(EditorTyping, ALetterPaintsOnlyTheLineItChanged) {
    TEditorForm f{640, 480};
    f.AddPages(3);
    f.Show();
    // A caret being drawn would add painted areas and differing pixels that have nothing to do
    // with the letter.
    f.Engine().EditOptionsEx.Include(lxoDisableCaret);
    TLXOCustomRtfEdit& e = *f.Editor;
    TParagraph* par = e.GetBodyBlock()->GetFirstPar();
    // Steps to the ninth paragraph, or to null if the text is shorter, which the ASSERT below
    // catches.
    for (int32_t i = 0; i < 8 && par; ++i) par = par->NextPar();
    ASSERT_NE(par, nullptr);
    int32_t entry = 0, x = 0, top = 0, bottom = 0;
    const int32_t flags = TLXORTFEnginePaint::kPosWindowRelative;
    // The first call gives the top of the paragraph's start, the second the bottom of the line at
    // its end; together they bound the area that may be painted.
    ASSERT_TRUE(f.Engine().PositionToWindow(par->Block(), par, 0, entry, x, top, flags));
    ASSERT_TRUE(f.Engine().PositionToWindow(par->Block(), par, par->Count(), entry, x, bottom,
                                            flags | TLXORTFEnginePaint::kPosLineBottom));
    // The paragraph has to be wholly inside the window, with text above it; otherwise the bounds
    // checked below would say little.
    ASSERT_GT(top, 0);
    ASSERT_LT(bottom, e.ClientHeight());
    f.Engine().GetCursor()->MoveTo(par, 2, false, true);
    e.Repaint();
    TEditorForm::Settle();
    const int32_t pages = e.GetPageCount();
    // Drops what has been recorded so far, the full repaint above included, so that the counts and
    // areas below belong to the one key.
    f.Editor->Forget();
    TUiDriver::KeyClick('X', kNone, u"x");
    TEditorForm::Settle();
    // The caret stood behind the second letter, so the x comes third.
    EXPECT_EQ(par->GetPlainText().substr(0, 4), u"Lixn");
    EXPECT_EQ(f.Engine().LastInputReformat(), 1);
    // Neither a full nor a partial reformat may have been performed; the re-wrapping happens as
    // part of the input itself.
    EXPECT_EQ(f.Editor->Count(f.Editor->Performed, UpdateCode::Reformat), 0);
    EXPECT_EQ(f.Editor->Count(f.Editor->Performed, UpdateCode::PartialReformat), 0);
    EXPECT_EQ(e.GetPageCount(), pages);
    // Without this the loop below would pass on an empty list, that is, when nothing had been
    // painted.
    ASSERT_FALSE(f.Editor->Painted.empty());
    for (const platform::TRect& r : f.Editor->Painted) {
        SCOPED_TRACE(std::to_string(r.Left) + "," + std::to_string(r.Top) + ".." +
                     std::to_string(r.Right) + "," + std::to_string(r.Bottom));
        EXPECT_GE(r.Top, top);
        // One pixel beyond the line's bottom is allowed.
        EXPECT_LE(r.Bottom, bottom + 1);
    }
    const std::unique_ptr<platform::TBitmap> typed = f.Grab();
    // Marks the buffered picture as stale so that the repaint draws the text anew. Otherwise the
    // second grab might only show the same buffer again, and the comparison would prove nothing.
    f.Engine().SetDesktopBufferValid(false);
    e.Repaint();
    TEditorForm::Settle();
    const std::unique_ptr<platform::TBitmap> whole = f.Grab();
    // The loops read both pictures at the same coordinates, so their sizes must agree first.
    ASSERT_EQ(typed->Width(), whole->Width());
    ASSERT_EQ(typed->Height(), whole->Height());
    int32_t differ = 0;
    for (int32_t y = 0; y < typed->Height(); ++y)
        for (int32_t x = 0; x < typed->Width(); ++x)
            differ += typed->Pixel(x, y) != whole->Pixel(x, y) ? 1 : 0;
    EXPECT_EQ(differ, 0);
}

TEST(EditorKeys, CtrlReturnTypesAPageBreak) {
    TTextForm t;
    t.Place(3);
    const int32_t pages = t.f.Engine().GetPageCount();
    t.Key(kReturn, kCtrl, u"\r");
    EXPECT_EQ(t.f.Engine().GetPageCount(), pages + 1);
    // The bar directly behind "one" shows that the break also starts a new paragraph at the caret.
    EXPECT_EQ(BodyText(*t.f.Editor, kEveryParagraph).substr(0, 4), u"one|");
}

TEST(EditorKeys, InsertTogglesOverwritingUnlessAlwaysInserting) {
    TTextForm t;
    t.Place(0);
    // The first press switches to overwriting, so X replaces the "o"; the second switches back, so
    // Y goes in between and the "n" stays.
    t.Key(kInsert, kNone);
    t.Key('X', kNone, u"X");
    EXPECT_EQ(BodyText(*t.f.Editor, kEveryParagraph), u"Xne two three|four five|six");
    t.Key(kInsert, kNone);
    t.Key('Y', kNone, u"Y");
    EXPECT_EQ(BodyText(*t.f.Editor, kEveryParagraph), u"XYne two three|four five|six");

    // A third press would switch to overwriting again and Z would replace the "n". With the option
    // on, the key has no effect and Z is inserted.
    t.f.Engine().EditOptions.Include(lxoAlwaysInsert);
    t.Key(kInsert, kNone);
    t.Key('Z', kNone, u"Z");
    EXPECT_EQ(BodyText(*t.f.Editor, kEveryParagraph), u"XYZne two three|four five|six");
}

TEST(EditorKeys, UndoAndRedoKeysWorkOnlyWithTheirOptions) {
    TTextForm t;
    // Undo is recorded by default, its key is off here.
    t.f.Engine().EditOptions.Exclude(TLXOEditOption::lxoActivateUndoHotkey);
    t.Place(0);
    t.Key('X', kNone, u"X");
    t.Key('Z', kCtrl);
    // With its key switched off, Ctrl+Z neither undoes the X nor types a letter.
    EXPECT_EQ(BodyText(*t.f.Editor, kEveryParagraph), u"Xone two three|four five|six");

    t.f.Engine().EditOptions.Include(TLXOEditOption::lxoActivateUndo);
    t.f.Engine().EditOptions.Include(TLXOEditOption::lxoActivateUndoHotkey);
    t.f.Engine().EditOptions.Include(TLXOEditOption::lxoActivateRedo);
    t.Place(0);
    t.Key('Q', kNone, u"Q");
    ASSERT_EQ(BodyText(*t.f.Editor, kEveryParagraph), u"QXone two three|four five|six");
    t.Key('Z', kCtrl);
    // Only the Q goes. The X typed earlier stays, so the two are separate undo steps.
    EXPECT_EQ(BodyText(*t.f.Editor, kEveryParagraph), u"Xone two three|four five|six");
    // Redo needs its own option.
    t.Key('Y', kCtrl);
    // Recording for redo is on by now, but the key is not: the two are separate options.
    EXPECT_EQ(BodyText(*t.f.Editor, kEveryParagraph), u"Xone two three|four five|six");
    t.f.Engine().EditOptions.Include(TLXOEditOption::lxoActivateRedoHotkey);
    t.Key('Y', kCtrl);
    EXPECT_EQ(BodyText(*t.f.Editor, kEveryParagraph), u"QXone two three|four five|six");
    t.Key(kBackspace, 0x08000000);  // Alt+Backspace undoes
    EXPECT_EQ(BodyText(*t.f.Editor, kEveryParagraph), u"Xone two three|four five|six");
    // A second key for redo: it brings back the Q that Alt+Backspace has just taken away.
    t.Key('Z', kCtrl | kShift);
    EXPECT_EQ(BodyText(*t.f.Editor, kEveryParagraph), u"QXone two three|four five|six");
}

TEST(EditorKeys, CtrlMinusTogglesTheOptionalHyphenWithHyphenationOnly) {
    TTextForm t;
    t.Place(1);
    // The attribute word at the caret is watched rather than the text, because the optional hyphen
    // is a mark on a character and adds none to the text.
    const uint32_t word = t.f.Editor->GetCPAttrWord();
    t.Key(kMinus, kCtrl, u"-");
    EXPECT_EQ(t.f.Editor->GetCPAttrWord(), word);
    // Without hyphenation the key does nothing at all, not even type a minus.
    EXPECT_EQ(BodyText(*t.f.Editor, kEveryParagraph), u"one two three|four five|six");

    t.f.Document()->FormatOptions.Include(TLXOFormatOption::lxoUseHyphenation);
    t.Key(kMinus, kCtrl, u"-");
    // The mark is bit 24 of the attribute word. The first press sets it, the second clears it and
    // leaves the other bits as they were.
    EXPECT_EQ(t.f.Editor->GetCPAttrWord(), word | (1u << 24));
    t.Key(kMinus, kCtrl, u"-");
    EXPECT_EQ(t.f.Editor->GetCPAttrWord(), word);
    // On a word delimiter nothing is marked.
    t.Place(3);
    // The caret is now at the blank behind "one".
    const uint32_t blank = t.f.Editor->GetCPAttrWord();
    t.Key(kMinus, kCtrl, u"-");
    EXPECT_EQ(t.f.Editor->GetCPAttrWord(), blank);
    EXPECT_EQ(BodyText(*t.f.Editor, kEveryParagraph), u"one two three|four five|six");
}

TEST(EditorKeys, AReadOnlyEditorMovesAndSelectsButDoesNotEdit) {
    TTextForm t;
    t.f.Editor->SetReadonly(true);
    t.Place(0);
    t.Key(kRight, kShift);
    // Selecting still works. The selected "o" is also at stake in the keys below: an edit let
    // through would remove or replace it.
    EXPECT_EQ(t.SelLength(), 1);
    t.Key('X', kNone, u"X");
    t.Key(kDelete, kNone);
    t.Key(kReturn, kNone, u"\r");
    t.Key(kBackspace, kNone, u"\b");
    EXPECT_EQ(BodyText(*t.f.Editor, kEveryParagraph), u"one two three|four five|six");
}

TEST(EditorKeys, NothingHappensWhileInputIsSuspended) {
    TTextForm t;
    t.Place(2);
    t.f.Editor->InputSuspended = true;
    t.Key(kRight, kNone);
    t.Key('X', kNone, u"X");
    // The arrow key is dropped as well as the letter.
    EXPECT_EQ(t.Caret(), 2);
    EXPECT_EQ(BodyText(*t.f.Editor, kEveryParagraph), u"one two three|four five|six");
    t.f.Editor->InputSuspended = false;
    t.Key('X', kNone, u"X");
    // Exactly one X: keys that came during the suspension are discarded, not kept for later.
    EXPECT_EQ(BodyText(*t.f.Editor, kEveryParagraph), u"onXe two three|four five|six");
}

TEST(EditorKeys, EscapeTakesTheCaretFromAHeaderBackToTheBody) {
    TTextForm t;
    TLXORTFDataCollection* doc = t.f.Document();
    TLXORTFDataBlock* header = doc->GetOrAddBlock(TLXOPagePropertyKind::lxoIsHeader,
                                                  TLXOPagePropertyRange::lxoraOnAllPages, "");
    header->GetFirstPar()->SetText(u"Header text", t.f.Look());
    // The cursor is moved to the header's block first, and only then to a paragraph in it.
    t.f.Engine().SetCursorBlock(header);
    t.Cursor()->MoveTo(header->GetFirstPar(), 3, false, true);
    TEditorForm::Settle();
    ASSERT_EQ(t.Cursor()->GetBlock(), header);
    // Keys move inside the header.
    t.Key(kRight, kNone);
    EXPECT_EQ(t.Cursor()->CaretPar, header->GetFirstPar());
    EXPECT_EQ(t.Cursor()->CaretPos, 4);
    t.Key(kEscape, kNone, u"\x1b");
    EXPECT_EQ(t.Cursor()->GetBlock(), t.f.Engine().GetBodyBlock());
    // The caret lands in the first paragraph of the body.
    EXPECT_EQ(t.Cursor()->CaretPar, t.f.Engine().GetBodyBlock()->GetFirstPar());
    // In the body Escape leaves the caret where it is.
    t.Place(5);
    t.Key(kEscape, kNone, u"\x1b");
    EXPECT_EQ(t.Caret(), 5);
}

TEST(EditorKeys, ReturnFoldsAReportGroupOfAReadOnlyReportWithAPaintHandler) {
    // Both runs build a fresh form, so the second does not start with what the first left behind.
    for (const bool handler : {false, true}) {
        SCOPED_TRACE(handler ? "paint handler" : "no paint handler");
        TTextForm t;
        TParagraph* group = t.f.Engine().GetBodyBlock()->GetFirstPar()->NextPar();
        group->SetParType(kParTypeReportGroup);
        // The handler paints nothing; that one is set at all is what makes Return fold the group.
        if (handler)
            t.f.Document()->OnPaintReportBand = [](TLXORTFEngineBasis*, platform::TCanvas*,
                                                   uint32_t, int32_t, const platform::TRect&,
                                                   TParagraph*) {};
        t.f.Editor->SetReadonly(true);
        t.Cursor()->MoveTo(group, 2, false, true);
        TEditorForm::Settle();
        t.Key(kReturn, kNone, u"\r");
        // With a handler the first Return hides the group's rows; without one the state does not
        // change.
        EXPECT_EQ(group->State().Has(kParHiddenRow), handler);
        t.Key(kReturn, kNone, u"\r");
        // Holds in both runs: the second Return unfolds what the first folded, or there was
        // nothing folded to begin with.
        EXPECT_FALSE(group->State().Has(kParHiddenRow));
        // Nothing was typed.
        EXPECT_EQ(BodyText(*t.f.Editor, kEveryParagraph), u"one two three|four five|six");
    }
}

// ---- Tables ----

struct TTableForm {
    TTableForm() {
        // The table goes after the first paragraph, text follows it.
        t.Place(13);
        // The caret was put at 13, the end of the first paragraph, so that the table comes between
        // it and "four five".
        TParagraph* first = t.f.Editor->InsertTable(2, 2, false);
        TEditorForm::Settle();
        // The returned paragraph may be the table itself or one inside it; both lead to the table.
        table = first->ParType() == kParTypeTable ? first : first->Table();
        // Row by row: 0 and 1 are the first row, 2 and 3 the second, which is also the order in
        // which Tab visits them.
        cells = {table->RowAt(0)->CellAt(0), table->RowAt(0)->CellAt(1), table->RowAt(1)->CellAt(0),
                 table->RowAt(1)->CellAt(1)};
        const uint32_t word = t.f.Look();
        // Only cells 1 and 3 get text. 0 and 2 stay empty on purpose, as Tab treats empty cells
        // differently.
        cells[1]->SetText(u"b1", word);
        cells[3]->SetText(u"d2", word);
        // The text was set on the paragraphs directly, past the editor's input, so the layout has
        // to be brought up to date before the caret moves there.
        t.f.Editor->ReformatAll(true, true);
        // The tests below expect Tab to move from cell to cell, which this option is for.
        t.f.Engine().EditOptions.Include(TLXOEditOption::lxoSpreadsheetCursorMovement);
        TEditorForm::Settle();
    }
    // An old selection is hidden first, so that a later check for one sees only what the key under
    // test did.
    void Into(int32_t cell, int32_t pos = 0) {
        t.Cursor()->HideSelection();
        t.Cursor()->MoveTo(cells[static_cast<size_t>(cell)], pos, false, true);
        TEditorForm::Settle();
    }
    int32_t Rows() { return table->ChildCount(); }
    // Declared ahead of the other fields; the constructor's body needs it ready to insert the
    // table.
    TTextForm t;
    TParagraph* table = nullptr;
    std::vector<TParagraph*> cells;
};

TEST(EditorKeys, TabMovesThroughTheCellsSelectingTheirText) {
    TTableForm tf;
    tf.Into(0);
    tf.t.Key(kTab, kNone, u"\t");
    EXPECT_EQ(tf.t.Cursor()->CaretPar, tf.cells[1]);
    // The whole text of the cell is selected on arrival, not just its first character.
    EXPECT_EQ(tf.t.f.Editor->GetSelText(), "b1");
    // Into an empty cell: nothing selected; Shift+Tab goes back.
    tf.t.Key(kTab, kNone, u"\t");
    EXPECT_EQ(tf.t.Cursor()->CaretPar, tf.cells[2]);
    EXPECT_FALSE(tf.t.f.Editor->HasSelection());
    tf.t.Key(kBacktab, kShift, u"\t");
    EXPECT_EQ(tf.t.Cursor()->CaretPar, tf.cells[1]);
    // Without the selecting of cells, the caret only moves.
    tf.t.f.Engine().EditOptionsEx.Include(lxoDontSelectCellOnSpreadsheetMovement);
    tf.Into(2);
    tf.t.Key(kTab, kNone, u"\t");
    EXPECT_EQ(tf.t.Cursor()->CaretPar, tf.cells[3]);
    // This cell holds "d2", which would have been selected as "b1" was, so the lack of a selection
    // is due to the option.
    EXPECT_FALSE(tf.t.f.Editor->HasSelection());
    EXPECT_EQ(tf.Rows(), 2);
}

TEST(EditorKeys, TabInTheLastCellAddsARowWithAutomaticRowInsertion) {
    TTableForm tf;
    tf.Into(3);
    tf.t.f.Engine().EditOptions.Include(lxoAutoInsertRow);
    tf.t.Key(kTab, kNone, u"\t");
    EXPECT_EQ(tf.Rows(), 3);
    // Without the option Tab leaves the table for the paragraph after it.
    tf.t.f.Engine().EditOptions.Exclude(lxoAutoInsertRow);
    // The table has three rows now. The stored last cell would be one of the second row, from
    // which Tab would only go on to the third.
    tf.cells[3] = tf.table->RowAt(2)->CellAt(1);
    tf.Into(3);
    // Looked up before the key, so that the place the caret reaches can be compared with it.
    TParagraph* after = tf.table->NextSiblingOrUp();
    ASSERT_NE(after, nullptr);
    tf.t.Key(kTab, kNone, u"\t");
    EXPECT_EQ(tf.Rows(), 3);
    // No active cell means that the caret is outside the table.
    EXPECT_EQ(tf.t.f.Editor->GetActiveCell(), nullptr);
    EXPECT_EQ(tf.t.Cursor()->CaretPar, after);
}

TEST(EditorKeys, DownInACellsLastLineGoesToTheLineEnd) {
    TTableForm tf;
    tf.Into(1, 0);
    tf.t.Key(kDown, kNone);
    EXPECT_EQ(tf.t.Cursor()->CaretPar, tf.cells[1]);
    // "b1" is a single line, so the caret goes behind its second letter and does not move to the
    // cell below.
    EXPECT_EQ(tf.t.Cursor()->CaretPos, 2);
}

// ---- Type-ahead ----

TEST(EditorTypeAhead, FifteenWaitingCharactersQueueAtMostTenAndTheEleventhTakesThem) {
    TTextForm t({u"XY"});
    t.Place(2);
    // Both lists are filled in the key-press handler, which runs before the character in hand is
    // queued or inserted; an entry shows the state that its key met.
    std::vector<size_t> pending;
    std::vector<std::u16string> texts;
    t.f.Editor->OnKeyPress = [&](platform::TObject*, char16_t&) {
        pending.push_back(t.f.Engine().PendingInput.size());
        texts.push_back(BodyText(*t.f.Editor, kEveryParagraph));
    };
    const std::string typed = "abcdefghijklmno";
    // The keys are posted, not sent and settled one by one, so later ones are already waiting
    // while an earlier one is handled. Qt numbers letter keys by their capitals, hence the shift
    // from small to capital.
    for (char c : typed)
        TUiDriver::PostKeyClick(c - 'a' + 'A', kNone, std::u16string(1, static_cast<char16_t>(c)));
    TEditorForm::Settle();
    ASSERT_EQ(pending.size(), 15u);
    // The letters a to k meet 0 to 10 waiting characters. With ten waiting, k takes all of them
    // into the text along with itself, so l meets an empty queue and the count starts over, up to
    // 3 for o.
    const std::vector<size_t> expected = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 1, 2, 3};
    EXPECT_EQ(pending, expected);
    // Nothing reached the text while the ten waited; the eleventh brought
    // them in together.
    EXPECT_EQ(texts[10], u"XY");
    // Entry 11 belongs to l, the first key after the queue was emptied.
    EXPECT_EQ(texts[11], u"XYabcdefghijk");
    // The last four have no further key behind them and still reach the text, in the order typed.
    EXPECT_EQ(BodyText(*t.f.Editor, kEveryParagraph), u"XYabcdefghijklmno");
}

TEST(EditorTypeAhead, BackspaceDropsTheLastWaitingCharacterOnly) {
    TTextForm t({u"XY"});
    t.Place(2);
    for (char c : std::string("abc"))
        TUiDriver::PostKeyClick(c - 'a' + 'A', kNone, std::u16string(1, static_cast<char16_t>(c)));
    // Posted behind the letters, so it comes while they wait; it takes away the c and leaves a and
    // b to be inserted.
    TUiDriver::PostKeyClick(kBackspace, kNone, u"\b");
    TEditorForm::Settle();
    EXPECT_EQ(BodyText(*t.f.Editor, kEveryParagraph), u"XYab");
    // Without waiting characters Backspace deletes from the text.
    t.Key(kBackspace, kNone, u"\b");
    EXPECT_EQ(BodyText(*t.f.Editor, kEveryParagraph), u"XYa");
}

TEST(EditorTypeAhead, AWaitingMouseMessageStopsTheQueueing) {
    TTextForm t({u"XY"});
    t.Place(2);
    std::vector<size_t> pending;
    t.f.Editor->OnKeyPress = [&](platform::TObject*, char16_t&) {
        pending.push_back(t.f.Engine().PendingInput.size());
    };
    TUiDriver::PostKeyClick('A', kNone, u"a");
    // The mouse move stands between a and b. While a is handled the next messages include the
    // move, so a goes straight into the text.
    TUiDriver::PostMouse(*t.f.Editor, TUiDriver::TMouseAction::maMove,
                         platform::TMouseButton::mbLeft, 300, 300);
    TUiDriver::PostKeyClick('B', kNone, u"b");
    TUiDriver::PostKeyClick('C', kNone, u"c");
    TEditorForm::Settle();
    ASSERT_EQ(pending.size(), 3u);
    EXPECT_EQ(pending[0], 0u);
    // The b meets an empty queue, which shows that a was not held back.
    EXPECT_EQ(pending[1], 0u);
    EXPECT_EQ(BodyText(*t.f.Editor, kEveryParagraph), u"XYabc");
}

// ---- Automatic links ----

struct TLinkFound {
    bool found = false;
    std::u16string text;  // between the two objects
    std::u16string after;
    bool fromText = false;
};

// A link is a pair of objects in the paragraph, one opening and one closing, which both take up a
// character position. Only the first body paragraph is searched; if it held several links, the
// last objects found would count.
TLinkFound FindLink(TEditorForm& f) {
    TLinkFound link;
    TParagraph* par = f.Engine().GetBodyBlock()->GetFirstPar();
    int32_t open = -1, close = -1;
    for (TLXOTextObj* obj : par->TextObjects()) {
        if (obj->Type != TLXOTextObjType::lxoobjHyperlink) continue;
        if (obj->HasMode(TLXOTextObjMode::lxomOpening)) {
            open = obj->GetCharPos();
            link.fromText = obj->HasMode(TLXOTextObjMode::lxomLinkIsText);
        }
        if (obj->HasMode(TLXOTextObjMode::lxomClosing)) close = obj->GetCharPos();
    }
    // One half of a pair does not count as a link, and the result keeps its empty defaults.
    if (open < 0 || close < 0) return link;
    link.found = true;
    link.text = par->GetSubText(open + 1, close - open - 1);
    link.after = par->GetSubText(close + 1, par->Count() - close - 1);
    return link;
}

// For a row that expects no link, the two texts are not compared.
struct TLinkCase {
    const char* name;
    const char* typed;
    bool found;
    const char16_t* text;
    const char16_t* after;
};

// In the rows that make a link, a blank or a comma follows the address and ends it. A point is
// first taken as part of the address and must move out when a blank comes right behind it.
const TLinkCase kLinkCases[] = {
    {"WebAddress", "see www.example.com now", true, u"www.example.com", u" now"},
    {"PointBeforeTheSpaceMovesBehind", "www.example.com. ", true, u"www.example.com", u". "},
    {"MailWordOfNine", "mail@host.org ", true, u"mail@host.org", u" "},
    {"Https", "https://a.b ", true, u"https://a.b", u" "},
    {"Ftp", "ftp://files ", true, u"ftp://files", u" "},
    {"Mailto", "mailto:me ", true, u"mailto:me", u" "},
    {"CommaClosesTheLink", "www.a.b,c", true, u"www.a.b", u",c"},
    {"PlainWordsMakeNone", "see it. ", false, u"", u""},
};

class AutoLinks : public ::testing::TestWithParam<TLinkCase> {};

TEST_P(AutoLinks, TypedAddressesBecomeLinksOfTheirOwnText) {
    const TLinkCase& c = GetParam();
    // The form starts with a single empty paragraph, so positions and texts come from the typing
    // alone.
    TTextForm t({u""});
    t.f.Engine().EditOptions.Include(lxoAutoDetectHyperlinks);
    t.Place(0);
    TUiDriver::Type(c.typed);
    TEditorForm::Settle();
    const TLinkFound link = FindLink(t.f);
    ASSERT_EQ(link.found, c.found) << std::string(c.typed);
    // Without a link there is nothing further to compare.
    if (!c.found) return;
    EXPECT_TRUE(link.fromText);
    EXPECT_EQ(link.text, std::u16string(c.text));
    EXPECT_EQ(link.after, std::u16string(c.after));
    // The blank or comma has ended the link; what is typed later would not go into it.
    EXPECT_FALSE(t.f.Editor->LinkTyping());
}

INSTANTIATE_TEST_SUITE_P(Links, AutoLinks, ::testing::ValuesIn(kLinkCases),
                         [](const ::testing::TestParamInfo<TLinkCase>& i) { return i.param.name; });

TEST(EditorAutoLinks, ArrowKeysBetweenTheLettersAndThePointMakeNoLink) {
    TTextForm t({u""});
    t.f.Engine().EditOptions.Include(lxoAutoDetectHyperlinks);
    t.Place(0);
    TUiDriver::Type("www");
    // Left and Right bring the caret back to where it was, so the text ends up the same as when
    // typed in one go. Only the run of typed characters is broken, and that is enough to prevent
    // the link.
    t.Key(kLeft, kNone);
    t.Key(kRight, kNone);
    TUiDriver::Type(".x ");
    TEditorForm::Settle();
    EXPECT_FALSE(FindLink(t.f).found);
    EXPECT_EQ(BodyText(*t.f.Editor, kEveryParagraph), u"www.x ");
}

TEST(EditorAutoLinks, WithoutTheOptionNothingBecomesALink) {
    TTextForm t({u""});
    t.Place(0);
    TUiDriver::Type("www.example.com ");
    TEditorForm::Settle();
    EXPECT_FALSE(FindLink(t.f).found);
    EXPECT_EQ(BodyText(*t.f.Editor, kEveryParagraph), u"www.example.com ");
}

TEST(EditorAutoLinks, TheOpenLinkHoldsTheCaretAndAnEmptyLinkLosesItsObjects) {
    TTextForm t({u""});
    t.f.Engine().EditOptions.Include(lxoAutoDetectHyperlinks);
    t.Place(0);
    // The point is what starts the link, and the three letters typed before it are taken in as
    // well.
    TUiDriver::Type("www.");
    TEditorForm::Settle();
    EXPECT_TRUE(t.f.Editor->LinkTyping());
    ASSERT_TRUE(FindLink(t.f).found);
    EXPECT_EQ(FindLink(t.f).text, u"www.");
    EXPECT_NE(t.f.Editor->HyperlinkAtCP(), nullptr);
    // Removes the point and the three letters. The two objects remain, because the link is still
    // open for typing.
    for (int i = 0; i < 4; ++i) t.Key(kBackspace, kNone, u"\b");
    ASSERT_TRUE(FindLink(t.f).found);
    EXPECT_EQ(FindLink(t.f).text, u"");
    // Escape ends the open link, and as it has no text its two objects are removed with it.
    t.Key(kEscape, kNone, u"\x1b");
    EXPECT_FALSE(FindLink(t.f).found);
    EXPECT_FALSE(t.f.Editor->LinkTyping());
    EXPECT_TRUE(t.f.Engine().GetBodyBlock()->GetFirstPar()->TextObjects().empty());
}

// ---- The ring of typed characters ----

TEST(EditorTypedChars, TheRingKeepsFortyAndStopsAtSeparatorsAndWordEnds) {
    TTextForm t({u""});
    TLXOCustomRtfEdit& e = *t.f.Editor;
    // The characters go straight into the ring without key events, so the text of the editor plays
    // no part here.
    for (char16_t c : std::u16string(u"abc")) e.PushTypedChar(c);
    EXPECT_EQ(e.GetTypedChars(2), u"bc");
    // Asking for more than there are gives what there is.
    EXPECT_EQ(e.GetTypedChars(10), u"abc");
    e.PushTypedChar(0);
    // The zero acts as a wall: the letters before it are no longer returned.
    EXPECT_EQ(e.GetTypedChars(5), u"");
    for (char16_t c : std::u16string(u"x y(z@q")) e.PushTypedChar(c);
    // A negative count also stops at separators: going back from the end, the parenthesis ends the
    // run, while the @ does not. The positive count below reads across blanks and parentheses.
    EXPECT_EQ(e.GetTypedChars(-40), u"z@q");
    EXPECT_EQ(e.GetTypedChars(40), u"x y(z@q");
    // Character 8 is Backspace: it is not stored but takes the last one, the q, out of the ring.
    e.PushTypedChar(8);
    EXPECT_EQ(e.GetTypedChars(40), u"x y(z@");
    // Past forty the oldest are overwritten.
    for (int i = 0; i < 45; ++i) e.PushTypedChar(static_cast<char16_t>(u'A' + i % 26));
    const std::u16string all = e.GetTypedChars(40);
    ASSERT_EQ(all.size(), 40u);
    // Of the 45 characters, numbers 5 to 44 are left: the last is 44 % 26 = 18 places after A, an
    // S, and the oldest one kept is an F.
    EXPECT_EQ(all.back(), static_cast<char16_t>(u'A' + 44 % 26));
    EXPECT_EQ(all.front(), static_cast<char16_t>(u'A' + 5 % 26));
}

TEST(EditorTypedChars, WordCompletionHearsDelimitersAndMayChangeThem) {
    TTextForm t({u""});
    std::vector<char16_t> heard;
    // The character is passed by reference, so the change made here reaches the text. It is
    // recorded before the change, which is why the list below holds the semicolon and the text the
    // comma.
    t.f.Editor->WordCompletionHook = [&](TLXOCustomRtfEdit*, char16_t& c, bool&) {
        heard.push_back(c);
        if (c == u';') c = u',';
    };
    int32_t after = 0;
    t.f.Editor->AfterCompleteWordEvent = [&](platform::TObject*, char16_t&) { ++after; };
    t.Place(0);
    TUiDriver::Type("ab;c d");
    TEditorForm::Settle();
    EXPECT_EQ(heard, (std::vector<char16_t>{u';', u' '}));
    // Once for each of the two delimiters; the closing "d" has none behind it and completes no
    // word.
    EXPECT_EQ(after, 2);
    EXPECT_EQ(BodyText(*t.f.Editor, kEveryParagraph), u"ab,c d");
}

}  // namespace
}  // namespace keyboard_test
}  // namespace richtext
