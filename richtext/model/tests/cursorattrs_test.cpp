// The cursor's attribute interfaces: the character at the caret, the
// selected text, the found text and the writing attributes, the older
// accessors, and the writing attributes read at the caret.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "richtext/model/attrinterfaces.h"
#include "richtext/model/tests/doc_doubles.h"
#include "richtext/model/tests/entry_builder.h"
#include "richtext/model/tests/table_builder.h"
#include "richtext/model/textfinder.h"
#include "richtext/model/textobj.h"
#include "richtext/model/undo.h"

namespace richtext {
namespace cursorattrs_test {
namespace {

using namespace testing::charcodes;

using testing::MakeEntry;

// Joins the editing fixture with helpers that work directly on character words. A word holds the
// index of an entry in the attribute cache in some of its bits and flags such as misspelled in the
// others.
struct CursorAttrsTest : ::testing::Test, testing::TEditFixture {
    CursorAttrsTest() { props.Clear("Arial", false); }

    // Gives characters From..To-1 of Par an entry (their flags kept).
    void Format(TParagraph* par, int32_t from, int32_t to, const TLXOCharAttrEntry& entry) {
        // Makes sure the paragraph has its character words before they are read and written below.
        par->EnsureCharAttrs();
        // The entry is added once and its index is shared by the whole range, so a later change to
        // one character must give that character another index and leave the shared entry alone.
        const uint32_t index = static_cast<uint32_t>(props.AttrCache().AddEntry(entry));
        for (int32_t i = from; i < to; ++i)
            par->SetWordAt(i, (par->WordAt(i) & kAttrWordFlagMask) | index);
    }
    // Looks up the entry behind a character's word. The word is passed with its flags, which must
    // not influence the lookup.
    TLXOCharAttrEntry EntryAt(TParagraph* par, int32_t pos) {
        TLXOCharAttrEntry e;
        props.AttrCache().GetEntry(par->WordAt(pos), e);
        return e;
    }
    // Selects from one place to the other and leaves the caret at the far end. The caret fields
    // are assigned directly at the end, so the final placing goes through no cursor move.
    void Select(TParagraph* from, int32_t fromPos, TParagraph* to, int32_t toPos) {
        Caret(from, fromPos);
        cursor.BeginSelectionAt(from, fromPos);
        cursor.SelectTo(to, toPos, false);
        cursor.CaretPar = to;
        cursor.CaretPos = toPos;
    }
    int32_t UndoCount() { return doc.GetUndoStack()->UndoCount(); }
    // Counts one notification code in everything recorded so far; a test that wants the codes of
    // one step clears engine.Codes first.
    int32_t Count(int32_t code) {
        return static_cast<int32_t>(std::count(engine.Codes.begin(), engine.Codes.end(), code));
    }
};

// The same calls on every kind of target read back what they set.
TEST_F(CursorAttrsTest, OneCallWorksOnEveryTarget) {
    TParagraph* p = Add(u"abcdef");
    TParagraph* q = Add(u"ghij");
    TLXOStoredCharAttrInterface stored(&doc);
    TLXOOwnedCharAttrInterface owned(&doc, nullptr);
    TLXOTextFinder* finder = cursor.Finder();
    // The match is put in by hand as characters 1 and 2 of "ghij", with the end position 3 not
    // included. It lies in another paragraph than the selection, so changes by the two targets
    // cannot be confused.
    finder->MatchPar = q;
    finder->MatchPos = 1;
    finder->MatchEndPar = q;
    finder->MatchEndPos = 3;
    struct Target {
        const char* name;
        TLXOAbstractCharAttrInterface* attrs;
    };
    // The table holds six kinds of target behind one base class, so the loop can run the same
    // calls on each.
    const Target targets[] = {
        {"caret character", cursor.CursorAttrs()},
        {"selected text", cursor.SelectedTextAttrs()},
        {"found text", finder->FoundAttr()},
        {"writing attributes", cursor.WritingAttrs()},
        {"stored entry", &stored},
        {"owned entry", &owned},
    };
    for (const Target& t : targets) {
        SCOPED_TRACE(t.name);
        // Characters 1 to 3 are selected and the caret is set to 2 inside them, giving both the
        // caret target and the selection target something to work on in each round.
        Select(p, 1, p, 4);
        cursor.CaretPos = 2;
        t.attrs->SetAttr(AttrCode::CharFontSize, 1200);
        // The three changes inside the update come after a size that was applied by itself, so the
        // read below also shows that the batch kept the earlier attribute.
        t.attrs->BeginUpdate();
        t.attrs->SetFontName("Verdana");
        // IncludeStyle takes a style number, not a bit: number 0 is the style whose bit is kBold,
        // as the read below confirms.
        t.attrs->IncludeStyle(0);
        t.attrs->SetColor(0x00C0FFEE);
        EXPECT_TRUE(t.attrs->EndUpdate());
        // Asks for a fresh reading, because a target such as the selection answers from what it
        // read last.
        t.attrs->ReadAttrs(true);
        int32_t value = 0;
        ASSERT_TRUE(t.attrs->GetAttr(AttrCode::CharFontSize, value));
        EXPECT_EQ(value, 1200);
        EXPECT_EQ(t.attrs->GetFontName(), "Verdana");
        EXPECT_EQ(t.attrs->GetColor(), 0x00C0FFEEu);
        uint16_t styles = 0;
        ASSERT_TRUE(t.attrs->GetStyles(styles));
        EXPECT_EQ(styles, kBold);
        t.attrs->DeleteAttr(AttrCode::CharFontSize);
        t.attrs->ReadAttrs(true);
        EXPECT_FALSE(t.attrs->GetAttr(AttrCode::CharFontSize, value));
        cursor.HideSelection();
    }
    // Where each change went in the text.
    EXPECT_EQ(EntryAt(p, 0).Mask, 0);
    // A colour slot holds a number from the colour table and not the colour itself, so the
    // expected value is looked up.
    EXPECT_EQ(EntryAt(p, 1).Slot(AttrCode::CharColor), props.GetColorNr(0x00C0FFEE));
    EXPECT_EQ(EntryAt(p, 4).Mask, 0);
    EXPECT_EQ(EntryAt(q, 0).Mask, 0);
    // The match ended before 3, so character 2 is the last one changed.
    EXPECT_EQ(EntryAt(q, 2).Slot(AttrCode::CharColor), props.GetColorNr(0x00C0FFEE));
    EXPECT_EQ(EntryAt(q, 3).Mask, 0);
    // The writing attributes have no text of their own; their change is found in the document.
    EXPECT_EQ(doc.WritingAttributes()->GetFontName(), "Verdana");
}

TEST_F(CursorAttrsTest, CaretCharacterGetsANewWordKeepingItsFlags) {
    TParagraph* p = Add(u"abc");
    Format(p, 0, 3, MakeEntry({{AttrCode::CharColor, 2}}));
    // The flags share the word with the entry index, so replacing the index must carry them over.
    p->SetWordAt(1, p->WordAt(1) | kAttrWordMisspelled | kAttrWordOptionalHyphen);
    Caret(p, 1);
    TLXOCursorCharAttrInterface* attrs = cursor.CursorAttrs();
    attrs->SetAttr(AttrCode::CharFontSize, 1200);
    EXPECT_TRUE(EntryAt(p, 1).SameAttrs(
        MakeEntry({{AttrCode::CharFontSize, 1200}, {AttrCode::CharColor, 2}})));
    EXPECT_EQ(p->WordAt(1) & kAttrWordFlagMask, kAttrWordMisspelled | kAttrWordOptionalHyphen);
    // All three characters shared one entry. The neighbours still show the old attributes, so the
    // change made a new entry and did not alter the shared one.
    EXPECT_TRUE(EntryAt(p, 0).SameAttrs(MakeEntry({{AttrCode::CharColor, 2}})));
    EXPECT_TRUE(EntryAt(p, 2).SameAttrs(MakeEntry({{AttrCode::CharColor, 2}})));
    int32_t value = 0;
    ASSERT_TRUE(attrs->GetAttr(AttrCode::CharFontSize, value));
    EXPECT_EQ(value, 1200);

    // At and beyond the paragraph end nothing changes.
    const std::vector<uint32_t> words = {p->WordAt(0), p->WordAt(1), p->WordAt(2)};
    const int32_t entries = props.AttrCache().Count();
    // The three positions are the end of "abc", one far beyond it and one before the start.
    // Besides the words, the cache size and the changed state are compared, so a refused call may
    // not leave an unused entry or mark the paragraph.
    for (int32_t pos : {3, 7, -1}) {
        SCOPED_TRACE(pos);
        // The change made above may have set this state, so it is cleared before each try.
        p->State().Exclude(kParChanged);
        Caret(p, pos);
        attrs->SetAttr(AttrCode::CharFontSize, 900);
        attrs->SetStyleBits(kBold, kBold);
        EXPECT_FALSE(attrs->GetAttr(AttrCode::CharFontSize, value));
        EXPECT_EQ((std::vector<uint32_t>{p->WordAt(0), p->WordAt(1), p->WordAt(2)}), words);
        EXPECT_EQ(props.AttrCache().Count(), entries);
        EXPECT_FALSE(p->State().Has(kParChanged));
    }
}

TEST_F(CursorAttrsTest, OneUpdateMakesOneNewWordAndOneUndoEntry) {
    TParagraph* p = Add(u"abc");
    p->EnsureCharAttrs();
    // The word is a flag with index 0, that is, a character without attributes.
    p->SetWordAt(2, kAttrWordSpellChecked);
    Caret(p, 2);
    TLXOCursorCharAttrInterface* attrs = cursor.CursorAttrs();
    const int32_t entries = props.AttrCache().Count();
    const int32_t undo = UndoCount();
    attrs->BeginUpdate();
    attrs->SetAttr(AttrCode::CharFontSize, 1200);
    attrs->SetAttr(AttrCode::CharColor, 3);
    // Font number 0 is a real value: the slot has to be marked present and must not be mistaken
    // for a missing font.
    attrs->SetAttr(AttrCode::CharFont, 0);
    EXPECT_EQ(p->WordAt(2), kAttrWordSpellChecked);  // nothing before the end
    EXPECT_EQ(props.AttrCache().Count(), entries);
    // The end of the update merges the three values and asks the cache once, so the cache grows by
    // one entry. Applying each value separately would have added the entries in between and more
    // undo steps.
    EXPECT_TRUE(attrs->EndUpdate());
    EXPECT_EQ(props.AttrCache().Count(), entries + 1);
    EXPECT_TRUE(EntryAt(p, 2).SameAttrs(MakeEntry(
        {{AttrCode::CharFont, 0}, {AttrCode::CharFontSize, 1200}, {AttrCode::CharColor, 3}})));
    EXPECT_EQ(p->WordAt(2) & kAttrWordFlagMask, kAttrWordSpellChecked);
    EXPECT_EQ(UndoCount(), undo + 1);
    // Without an open update the call returns false.
    EXPECT_FALSE(attrs->EndUpdate());  // unbalanced

    doc.Undo();
    // One undo takes back all three values and returns the character to index 0.
    EXPECT_EQ(p->WordAt(2) & kAttrWordIndexMask, 0u);
}

TEST_F(CursorAttrsTest, EmptyParagraphTakesTheUpdateAtItsEnd) {
    TParagraph* p = Add(u"");
    Caret(p, 0);
    TLXOCursorCharAttrInterface* attrs = cursor.CursorAttrs();
    attrs->BeginUpdate();
    // With no character at the caret, the paragraph's end word takes the attributes. This holds
    // for an empty paragraph; at the end of a paragraph with text the same interface changes
    // nothing.
    attrs->SetStyleBits(kItalic, kItalic);
    EXPECT_TRUE(attrs->EndUpdate());
    TLXOCharAttrEntry e;
    props.AttrCache().GetEntry(p->ParEndWord(), e);
    // The mask slot says which styles are decided and the ON slot which of those are switched on,
    // so turning italic on fills both.
    EXPECT_TRUE(e.SameAttrs(
        MakeEntry({{AttrCode::CharStyleMask, kItalic}, {AttrCode::CharStyleON, kItalic}})));
    EXPECT_EQ(attrs->GetCharAttrIndex(), p->ParEndWord());
}

TEST_F(CursorAttrsTest, ClearAndDeleteWorkOnTheCaretCharacter) {
    TParagraph* p = Add(u"ab");
    Format(p, 0, 2, MakeEntry({{AttrCode::CharFontSize, 1000}, {AttrCode::CharColor, 4}}));
    p->SetWordAt(0, p->WordAt(0) | kAttrWordWebAddress);
    Caret(p, 0);
    TLXOCursorCharAttrInterface* attrs = cursor.CursorAttrs();
    engine.Codes.clear();
    attrs->DeleteAttr(AttrCode::CharColor);
    EXPECT_TRUE(EntryAt(p, 0).SameAttrs(MakeEntry({{AttrCode::CharFontSize, 1000}})));
    // A single change outside an update is reported by these two codes, in this order.
    EXPECT_EQ(engine.Codes, (std::vector<int32_t>{1006, 1000}));
    attrs->Clear();
    // Clearing sets the index to 0 and keeps the flag, so the whole word equals the web address
    // flag. The second character still has its entry.
    EXPECT_EQ(p->WordAt(0), kAttrWordWebAddress);
    EXPECT_TRUE(EntryAt(p, 1).SameAttrs(
        MakeEntry({{AttrCode::CharFontSize, 1000}, {AttrCode::CharColor, 4}})));
    // Cleared inside an update: the update ends with an empty entry.
    Caret(p, 1);
    attrs->BeginUpdate();
    attrs->Clear();
    attrs->SetAttr(AttrCode::CharFontSize, 800);
    // The steps take effect in their order: the clearing removes size 1000 and colour 4, and the
    // size set after it remains as the sole attribute.
    EXPECT_TRUE(attrs->EndUpdate());
    EXPECT_TRUE(EntryAt(p, 1).SameAttrs(MakeEntry({{AttrCode::CharFontSize, 800}})));
}

TEST_F(CursorAttrsTest, ParagraphOperationsGoToTheParagraphOrItsCell) {
    TParagraph* p = Add(u"ab");
    Caret(p, 1);
    TLXOCursorCharAttrInterface* attrs = cursor.CursorAttrs();
    attrs->SetParAttr(AttrCode::SpaceBefore, 720);
    EXPECT_EQ(p->GetAttr(AttrCode::SpaceBefore, 0), 720);
    int32_t value = 0;
    ASSERT_TRUE(attrs->GetParAttr(AttrCode::SpaceBefore, value));
    EXPECT_EQ(value, 720);
    // 720 + 100 = 820, written back to the paragraph itself.
    attrs->IncParAttr(AttrCode::SpaceBefore, 100, 0);
    EXPECT_EQ(p->GetAttr(AttrCode::SpaceBefore, 0), 820);
    // For this call the value 0 means removal, so the attribute is gone and not stored as 0.
    attrs->SetParAttrOrDelete(AttrCode::SpaceBefore, 0);
    EXPECT_FALSE(p->FindAttr(AttrCode::SpaceBefore, value));
    EXPECT_TRUE(attrs->TabAdd(1440, TTabKind::tkRight, 0, 1));
    EXPECT_EQ(attrs->TabCount(), 1);
    int32_t position = 0;
    // The start values differ from those the tab was given, so the fill checked below must have
    // been written by TabGet.
    uint8_t fillColor = 9, fill = 9;
    TTabKind kind = TTabKind::tkLeft;
    attrs->TabGet(0, position, fillColor, fill, kind);
    EXPECT_EQ(position, 1440);
    EXPECT_EQ(kind, TTabKind::tkRight);
    EXPECT_EQ(fill, 1);
    // The tab is found by its old position; later calls have to name it by the new one.
    attrs->TabMove(1440, 2880);
    attrs->TabGet(0, position, fillColor, fill, kind);
    EXPECT_EQ(position, 2880);
    EXPECT_TRUE(attrs->TabDelete(2880));
    EXPECT_EQ(attrs->TabCount(), 0);

    TParagraph* table = testing::BuildNamedTable(p, {1});
    TParagraph* cell = table->FirstCell();
    // A paragraph inside the cell, so that the caret's paragraph and its cell are two different
    // objects.
    TParagraph* inner = cell->AppendChild(new TParagraph(&props, body));
    inner->SetText(u"x", 0);
    Caret(inner, 0);
    // With CellsOnly on, paragraph operations go to the cell around the caret's paragraph. Setting
    // bits 6 and clearing bit 2 leaves 4 there, and the inner paragraph gets nothing.
    attrs->CellsOnly = true;
    attrs->SetParAttrBits(AttrCode::SpaceBefore, 6);
    attrs->ClearParAttrBits(AttrCode::SpaceBefore, 2);
    EXPECT_EQ(cell->GetAttr(AttrCode::SpaceBefore, 0), 4);
    EXPECT_FALSE(inner->FindAttr(AttrCode::SpaceBefore, value));
    attrs->CellsOnly = false;
}

TEST_F(CursorAttrsTest, FixedPlaceIsUsedAndRecordsNoUndo) {
    TParagraph* a = Add(u"abc");
    TParagraph* b = Add(u"de");
    Caret(a, 0);
    // An interface built with a paragraph and position works there instead of at the caret. The
    // caret's own character stays at word 0, and no undo step is added.
    TLXOCursorCharAttrInterface fixed(&cursor, b, 1);
    const int32_t undo = UndoCount();
    fixed.BeginUpdate();
    fixed.SetAttr(AttrCode::CharFontSize, 1100);
    EXPECT_TRUE(fixed.EndUpdate());
    EXPECT_TRUE(EntryAt(b, 1).SameAttrs(MakeEntry({{AttrCode::CharFontSize, 1100}})));
    EXPECT_EQ(a->WordAt(0), 0u);
    EXPECT_EQ(UndoCount(), undo);
}

TEST_F(CursorAttrsTest, EmulatorReadsTheCaretCharacter) {
    TParagraph* p = Add(u"ab");
    const int32_t courier = props.GetFontNr("Courier New");
    Format(p, 0, 1,
           MakeEntry({{AttrCode::CharFont, static_cast<uint16_t>(courier)},
                      {AttrCode::CharCharset, 2},
                      {AttrCode::CharStyleON, kBold | kItalic}}));
    TLXOTAttrEmulator* emulator = cursor.GetAttrEmulator();
    Caret(p, 0);
    EXPECT_EQ(emulator->GetFontName(), "Courier New");
    EXPECT_EQ(emulator->GetCharset(), 2);
    EXPECT_EQ(emulator->GetStyle(), kBold | kItalic);
    // The second character has no attributes: the font name comes back empty and the numbers as 0.
    Caret(p, 1);
    EXPECT_EQ(emulator->GetFontName(), "");
    EXPECT_EQ(emulator->GetCharset(), 0);
    EXPECT_EQ(emulator->GetStyle(), 0);
}

TEST_F(CursorAttrsTest, SelectionChangesEveryCharacterAndParagraphInOneUndoStep) {
    TParagraph* a = Add(u"abcd");
    TParagraph* b = Add(u"efgh");
    // The size is the same on all characters, bold is on the first two and the colour is in the
    // second paragraph alone. The selection from 1 to 3 thus has one common value and two mixed
    // ones.
    Format(a, 0, 2,
           MakeEntry({{AttrCode::CharStyleMask, kBold},
                      {AttrCode::CharStyleON, kBold},
                      {AttrCode::CharFontSize, 1200}}));
    Format(a, 2, 4, MakeEntry({{AttrCode::CharFontSize, 1200}}));
    Format(b, 0, 4, MakeEntry({{AttrCode::CharFontSize, 1200}, {AttrCode::CharColor, 5}}));
    Select(a, 1, b, 3);
    TLXOSelectedTextAttrInterface* sel = cursor.SelectedTextAttrs();
    // While text is selected, the cursor hands out the interface for the selection as the general
    // one.
    EXPECT_EQ(cursor.GetAttrInterface(), sel);

    int32_t value = 0;
    ASSERT_TRUE(sel->GetAttr(AttrCode::CharFontSize, value));
    EXPECT_EQ(value, 1200);
    EXPECT_FALSE(sel->GetAttr(AttrCode::CharColor, value));
    uint16_t styles = 0;
    // Mixed bold may be shown in two ways, by a failing call or by a result without the bit, and
    // the test accepts both.
    EXPECT_FALSE(sel->GetStyles(styles) && (styles & kBold));

    const int32_t undo = UndoCount();
    engine.Codes.clear();
    // Outside an update the command is applied at once: the list is empty again, and the last
    // reading is out of date since the text has changed. Two paragraphs are touched, but each code
    // is reported once.
    sel->IncludeStyle(0);
    EXPECT_TRUE(sel->Commands().empty());
    EXPECT_TRUE(sel->ReadNeeded());
    EXPECT_EQ(Count(1006), 1);
    EXPECT_EQ(Count(1000), 1);
    // The first row was bold from the beginning and lies before the selection; the last is the
    // character right behind it and must not turn bold. Each size has to survive the style change.
    for (auto [par, pos, bold] : std::vector<std::tuple<TParagraph*, int32_t, bool>>{
             {a, 0, true}, {a, 1, true}, {a, 3, true}, {b, 0, true}, {b, 2, true}, {b, 3, false}}) {
        SCOPED_TRACE(pos);
        const TLXOCharAttrEntry e = EntryAt(par, pos);
        EXPECT_EQ((e.Slot(AttrCode::CharStyleON) & kBold) != 0, bold);
        EXPECT_EQ(e.Slot(AttrCode::CharFontSize), 1200);
    }
    ASSERT_TRUE(sel->GetStyles(styles));
    EXPECT_EQ(styles & kBold, kBold);

    // Three changes in one update: one application, one undo step, both
    // paragraphs changed.
    const int32_t afterBold = UndoCount();
    EXPECT_GT(afterBold, undo);
    // Within the update the calls just add commands to a list; the text is changed when the update
    // ends.
    sel->BeginUpdate();
    sel->SetAttr(AttrCode::CharFontSize, 1400);
    sel->SetColor(0x00FF0000);
    sel->SetParAttr(AttrCode::SpaceBefore, 360);
    EXPECT_EQ(sel->Commands().size(), 3u);
    EXPECT_TRUE(sel->EndUpdate());
    EXPECT_EQ(EntryAt(a, 1).Slot(AttrCode::CharFontSize), 1400);
    EXPECT_EQ(EntryAt(b, 2).Slot(AttrCode::CharFontSize), 1400);
    // Character attributes stop at the edges of the selection, whereas a paragraph attribute goes
    // to the whole paragraph even if a part of it is selected, as the next two checks show.
    EXPECT_EQ(EntryAt(a, 0).Slot(AttrCode::CharFontSize), 1200);
    EXPECT_EQ(a->GetAttr(AttrCode::SpaceBefore, 0), 360);
    EXPECT_EQ(b->GetAttr(AttrCode::SpaceBefore, 0), 360);
    ASSERT_TRUE(sel->GetParAttr(AttrCode::SpaceBefore, value));
    EXPECT_EQ(value, 360);
    // One undo reverts both the character and the paragraph changes of the batch. Bold came in an
    // earlier step and stays.
    doc.Undo();
    EXPECT_EQ(EntryAt(a, 1).Slot(AttrCode::CharFontSize), 1200);
    EXPECT_EQ(EntryAt(b, 2).Slot(AttrCode::CharFontSize), 1200);
    EXPECT_FALSE(a->FindAttr(AttrCode::SpaceBefore, value));
    EXPECT_FALSE(b->FindAttr(AttrCode::SpaceBefore, value));
    EXPECT_EQ(EntryAt(a, 1).Slot(AttrCode::CharStyleON) & kBold, kBold);

    // A style's character codes replace the selection's in one application.
    TLXOTextStyle style(&props);
    style.SetAttr(AttrCode::CharColor, 6);
    // A paragraph code in the style: AssignStyle here carries over the character codes, so 999
    // must not reach the paragraphs.
    style.SetAttr(AttrCode::SpaceBefore, 999);
    engine.Codes.clear();
    EXPECT_TRUE(sel->AssignStyle(&style));
    EXPECT_EQ(Count(1006), 1);
    EXPECT_EQ(EntryAt(a, 2).Slot(AttrCode::CharColor), 6);
    EXPECT_EQ(EntryAt(b, 0).Slot(AttrCode::CharColor), 6);
    EXPECT_FALSE(a->FindAttr(AttrCode::SpaceBefore, value));
}

TEST_F(CursorAttrsTest, SelectionStyleSwitchesHandleUnderline) {
    TParagraph* a = Add(u"abcd");
    Format(a, 0, 4,
           MakeEntry({{AttrCode::CharStyleMask, kUnderline},
                      {AttrCode::CharStyleON, kUnderline},
                      {AttrCode::UnderlineMode, 3},
                      {AttrCode::UnderlineColor, 2}}));
    // Two of the four characters are selected, and the other two serve as the unchanged
    // comparison.
    Select(a, 0, a, 2);
    TLXOSelectedTextAttrInterface* sel = cursor.SelectedTextAttrs();
    // Switched off, underline stays decided (CharStyleON present with 0);
    // its mode and colour go with it.
    sel->ToggleStyles(kUnderline);
    EXPECT_TRUE(EntryAt(a, 0).SameAttrs(
        MakeEntry({{AttrCode::CharStyleMask, kUnderline}, {AttrCode::CharStyleON, 0}})));
    EXPECT_TRUE(EntryAt(a, 3).SameAttrs(MakeEntry({{AttrCode::CharStyleMask, kUnderline},
                                                   {AttrCode::CharStyleON, kUnderline},
                                                   {AttrCode::UnderlineMode, 3},
                                                   {AttrCode::UnderlineColor, 2}})));
    // Switched on again, underline comes back plain: mode 3 and colour 2 were removed with the
    // first toggle and are not restored.
    sel->ToggleStyles(kUnderline);
    EXPECT_TRUE(EntryAt(a, 1).SameAttrs(
        MakeEntry({{AttrCode::CharStyleMask, kUnderline}, {AttrCode::CharStyleON, kUnderline}})));
    // ExcludeStyle takes a style number and RemoveStyles a bit mask. Removing a style that is
    // already off leaves it decided as off, not undecided.
    sel->ExcludeStyle(2);
    sel->RemoveStyles(kUnderline);
    EXPECT_TRUE(EntryAt(a, 1).SameAttrs(
        MakeEntry({{AttrCode::CharStyleMask, kUnderline}, {AttrCode::CharStyleON, 0}})));
    // The first argument holds the flags to set and the second those to clear.
    sel->SetCharFlags(kAttrWordMisspelled, 0);
    EXPECT_EQ(a->WordAt(1) & kAttrWordFlagMask, kAttrWordMisspelled);
    EXPECT_EQ(a->WordAt(2) & kAttrWordFlagMask, 0u);
    // Takes the attributes away but not the flags, so the selected words shrink to the misspelled
    // flag alone. The third character is outside and keeps its entry.
    sel->DeleteCharCodes();
    EXPECT_EQ((std::vector<uint32_t>{a->WordAt(0), a->WordAt(1), a->WordAt(2) & kAttrWordFlagMask}),
              (std::vector<uint32_t>{kAttrWordMisspelled, kAttrWordMisspelled, 0u}));
    EXPECT_NE(a->WordAt(2), 0u);
}

TEST_F(CursorAttrsTest, SelectionParagraphCommandsReachEverySelectedParagraph) {
    TParagraph* a = Add(u"ab");
    TParagraph* b = Add(u"cd");
    TParagraph* c = Add(u"ef");
    // Puts the style with number 3 into the sheet, the one SetParStyleID names below.
    sheet.Add(3, &props, "Note");
    // Just one of the two paragraphs has a value to start from. The step of 50 therefore gives 150
    // here and 50 in the other, where the missing value counts as 0.
    a->SetAttr(AttrCode::SpaceBefore, 100);
    Select(a, 1, b, 1);
    TLXOSelectedTextAttrInterface* sel = cursor.SelectedTextAttrs();
    sel->BeginUpdate();
    sel->TabAdd(720, TTabKind::tkCenter, 0, 2);
    sel->IncParAttr(AttrCode::SpaceBefore, 50, 0);
    sel->SetParAttrBits(AttrCode::NumberFONTSIZE, 12);
    // Commands are carried out in the order they were given: 12 is set first and clearing 4 leaves
    // 8. The other way round the result would be 12.
    sel->ClearParAttrBits(AttrCode::NumberFONTSIZE, 4);
    sel->SetAttr(AttrCode::NumberFONTColor, 9);  // a paragraph code through SetAttr
    sel->SetParStyleID(3);
    sel->EndUpdate();
    // Both paragraphs are selected in part, and each receives all paragraph commands in full. The
    // third one lies outside and stays as it was.
    for (TParagraph* p : {a, b}) {
        SCOPED_TRACE(p == a ? "a" : "b");
        ASSERT_EQ(p->TabCount(), 1);
        int32_t position = 0;
        uint8_t fillColor = 0, fill = 0;
        TTabKind kind = TTabKind::tkLeft;
        p->TabGet(0, position, fillColor, fill, kind);
        EXPECT_EQ(position, 720);
        EXPECT_EQ(kind, TTabKind::tkCenter);
        EXPECT_EQ(fill, 2);
        EXPECT_EQ(p->GetAttr(AttrCode::SpaceBefore, 0), p == a ? 150 : 50);
        EXPECT_EQ(p->GetAttr(AttrCode::NumberFONTSIZE, 0), 8);
        EXPECT_EQ(p->GetAttr(AttrCode::NumberFONTColor, 0), 9);
        EXPECT_EQ(p->StyleID(), 3);
    }
    EXPECT_EQ(c->TabCount(), 0);
    EXPECT_EQ(c->StyleID(), 0);
    sel->BeginUpdate();
    // The tab set by the update before is moved in both paragraphs, so deleting it later has to
    // use 1000.
    sel->TabMove(720, 1000);
    sel->SetParAttrOrDelete(AttrCode::NumberFONTSIZE, 0);
    sel->EndUpdate();
    int32_t position = 0, value = 0;
    uint8_t fillColor = 0, fill = 0;
    TTabKind kind = TTabKind::tkLeft;
    b->TabGet(0, position, fillColor, fill, kind);
    EXPECT_EQ(position, 1000);
    EXPECT_FALSE(b->FindAttr(AttrCode::NumberFONTSIZE, value));
    sel->TabDelete(1000);
    sel->TabClear();
    EXPECT_EQ(a->TabCount(), 0);
}

TEST_F(CursorAttrsTest, SelectionReadsTabsStylesAndDefaults) {
    TParagraph* a = Add(u"ab");
    TParagraph* b = Add(u"cd");
    // The paragraphs share the tab at 1440, and each has one that the other lacks. This is what
    // splits the tabs below into common and differing ones.
    a->TabAdd(720, TTabKind::tkLeft, 0, 0);
    a->TabAdd(1440, TTabKind::tkLeft, 0, 0);
    b->TabAdd(1440, TTabKind::tkLeft, 0, 0);
    b->TabAdd(2160, TTabKind::tkLeft, 0, 0);
    a->SetAttr(AttrCode::SpaceBefore, 100);
    b->SetAttr(AttrCode::SpaceBefore, 200);
    // Equal values in both paragraphs can be read as one, while the differing 100 and 200 of
    // SpaceBefore cannot.
    a->SetAttr(AttrCode::NumberFONT, 5);
    b->SetAttr(AttrCode::NumberFONT, 5);
    sheet.Add(3, &props, "Note");
    // Style 3 is set on one paragraph only; the other keeps 0. The reading then gives 0 as the
    // style number and reports the difference separately.
    a->SetStyleID(3);
    // 10.0 is read back as 1000 below, so the slot holds the size in hundredths. The default
    // colour must lose against the colour the characters carry.
    doc.DefaultAttributes()->SetFontSize(10.0f);
    doc.DefaultAttributes()->SetColor(0x00008000);
    Format(a, 0, 2, MakeEntry({{AttrCode::CharColor, 7}}));
    Format(b, 0, 2, MakeEntry({{AttrCode::CharColor, 7}}));
    Select(a, 0, b, 2);
    cursor.CaretPar = a;
    cursor.CaretPos = 0;
    TLXOSelectedTextAttrInterface* sel = cursor.SelectedTextAttrs();
    ASSERT_TRUE(sel->ReadAttrs(true));
    int32_t value = 0;
    EXPECT_FALSE(sel->GetParAttr(AttrCode::SpaceBefore, value));
    ASSERT_TRUE(sel->GetParAttr(AttrCode::NumberFONT, value));
    EXPECT_EQ(value, 5);
    EXPECT_EQ(sel->GetParStyleIDValue(), 0);
    EXPECT_TRUE(sel->BaseStyleDiffers());
    ASSERT_EQ(sel->TabCount(), 1);
    int32_t position = 0;
    uint8_t fillColor = 0, fill = 0;
    TTabKind kind = TTabKind::tkLeft;
    sel->TabGet(0, position, fillColor, fill, kind);
    EXPECT_EQ(position, 1440);
    // The one listed is the first paragraph's tab at 720; the tab at 2160 of the second paragraph
    // is not counted.
    ASSERT_EQ(sel->DifferingTabCount(), 1);
    sel->DifferingTabGet(0, position, fillColor, fill, kind);
    EXPECT_EQ(position, 720);
    // Characters keep their colour; the size comes from the defaults.
    ASSERT_TRUE(sel->GetAttr(AttrCode::CharColor, value));
    EXPECT_EQ(value, 7);
    ASSERT_TRUE(sel->GetAttr(AttrCode::CharFontSize, value));
    EXPECT_EQ(value, 1000);
    // With this switch on, the defaults no longer fill in what the characters lack, so the size
    // that was found a moment ago is missing after a new reading.
    engine.KeepsDefaultAttrsOutOfSelection = true;
    sel->ReadAttrs(true);
    EXPECT_FALSE(sel->GetAttr(AttrCode::CharFontSize, value));
    // A reading is kept until something marks it out of date.
    b->SetAttr(AttrCode::NumberFONT, 6);
    ASSERT_TRUE(sel->GetParAttr(AttrCode::NumberFONT, value));
    EXPECT_EQ(value, 5);
    cursor.ReadCPAttr();
    EXPECT_FALSE(sel->GetParAttr(AttrCode::NumberFONT, value));

    // Without a selection there is nothing to read.
    cursor.HideSelection();
    EXPECT_FALSE(sel->ReadAttrs(true));
    // Without a selection the general interface is the one for the writing attributes.
    EXPECT_EQ(cursor.GetAttrInterface(), cursor.WritingAttrs());
}

TEST_F(CursorAttrsTest, FoundTextIsTheFindersRange) {
    TParagraph* a = Add(u"abcdef");
    TLXOTextFinder* finder = cursor.Finder();
    TLXOFoundTextAttrInterface* found = finder->FoundAttr();
    // No match has been set yet, so there is no range to read.
    EXPECT_FALSE(found->ReadAttrs(true));
    finder->MatchPar = a;
    // A backward search leaves the match start behind its end, here 4 and 1. The range is taken in
    // text order, so characters 1, 2 and 3 get the size.
    finder->MatchPos = 4;
    finder->MatchEndPar = a;
    finder->MatchEndPos = 1;
    finder->SearchBackward = true;
    Caret(a, 0);
    found->SetAttr(AttrCode::CharFontSize, 900);
    for (int32_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(EntryAt(a, i).Slot(AttrCode::CharFontSize), i >= 1 && i < 4 ? 900 : 0);
    }
    int32_t value = 0;
    ASSERT_TRUE(found->GetAttr(AttrCode::CharFontSize, value));
    EXPECT_EQ(value, 900);
    // The match goes with its paragraph.
    finder->Found = true;
    // A second paragraph stays in the block when the matched one is deleted.
    Add(u"next");
    // Deleting the paragraph resets both ends of the match and Found, so the finder keeps no
    // pointer to a paragraph that is gone.
    a->DeletePar();
    EXPECT_EQ(finder->MatchPar, nullptr);
    EXPECT_EQ(finder->MatchEndPar, nullptr);
    EXPECT_FALSE(finder->Found);
    EXPECT_FALSE(found->ReadAttrs(true));
}

TEST_F(CursorAttrsTest, WritingAttributesTakeCharacterCommandsInOneChange) {
    TParagraph* p = Add(u"ab");
    Caret(p, 1);
    TLXOCurrentWritingmodeAttrInterface* writing = cursor.WritingAttrs();
    EXPECT_EQ(cursor.GetAttrInterface(), writing);
    TLXOOwnedCharAttrInterface* owned = doc.WritingAttributes();
    int32_t reports = 0;
    // Counts how often the writing attributes report a change, to show that three commands in one
    // update arrive as a single one.
    owned->OnChange = [&](TLXOOwnedCharAttrInterface*, const TLXOCharAttrEntry&) { ++reports; };
    writing->BeginUpdate();
    writing->SetAttr(AttrCode::CharFontSize, 1400);
    writing->SetAttr(AttrCode::CharColor, 3);
    writing->IncludeStyle(1);
    EXPECT_EQ(reports, 0);
    EXPECT_TRUE(writing->EndUpdate());
    EXPECT_EQ(reports, 1);
    EXPECT_TRUE(owned->Entry().SameAttrs(MakeEntry({{AttrCode::CharFontSize, 1400},
                                                    {AttrCode::CharStyleMask, kItalic},
                                                    {AttrCode::CharStyleON, kItalic},
                                                    {AttrCode::CharColor, 3}})));
    EXPECT_EQ(p->WordAt(1), 0u);  // the text is untouched
    int32_t value = 0;
    ASSERT_TRUE(writing->GetAttr(AttrCode::CharFontSize, value));
    EXPECT_EQ(value, 1400);
    // The interface passes on the index of the document's own writing attributes, so both must
    // agree.
    EXPECT_EQ(writing->GetCharAttrIndex(), owned->GetCharAttrIndex());

    // Style bits whose code field holds no attribute code, and the clearing
    // opcode, act all the same.
    writing->SetStyleBits(kBold, 0);
    EXPECT_TRUE(owned->Entry().SameAttrs(MakeEntry({{AttrCode::CharFontSize, 1400},
                                                    {AttrCode::CharStyleMask, kBold | kItalic},
                                                    {AttrCode::CharStyleON, kItalic},
                                                    {AttrCode::CharColor, 3}})));
    writing->DeleteCharCodes();
    EXPECT_EQ(owned->Entry().Mask, 0);

    // A step from the document's defaults when the writing attributes lack
    // the code.
    doc.DefaultAttributes()->SetFontSize(10.0f);
    // A character code given to the paragraph method goes to the writing attributes. They lack a
    // size after the clearing, so the step starts from the default: 1000 + 200 = 1200.
    writing->IncParAttr(AttrCode::CharFontSize, 200, 0);
    ASSERT_TRUE(owned->GetAttr(AttrCode::CharFontSize, value));
    EXPECT_EQ(value, 1200);
    // 1200 + 70000 = 71200 does not fit into 16 bits, so the old size stays. The recorded step
    // command of the next test behaves differently and stops at 65535.
    writing->IncParAttr(AttrCode::CharFontSize, 70000, 0);
    ASSERT_TRUE(owned->GetAttr(AttrCode::CharFontSize, value));
    EXPECT_EQ(value, 1200);  // a value beyond a slot is not applied

    writing->ToggleStyles(kUnderline);
    ASSERT_TRUE(owned->GetAttr(AttrCode::CharStyleON, value));
    EXPECT_EQ(value, kUnderline);
    // The second toggle leaves underline in the mask and removes the ON slot. On selected text the
    // same call keeps the ON slot present with 0.
    writing->ToggleStyles(kUnderline);
    ASSERT_TRUE(owned->GetAttr(AttrCode::CharStyleMask, value));
    EXPECT_EQ(value, kUnderline);
    EXPECT_FALSE(owned->GetAttr(AttrCode::CharStyleON, value));

    writing->Clear();
    EXPECT_EQ(owned->Entry().Mask, 0);
}

// A writing-mode interface whose commands a test records one by one.
struct TWritingRecorder : TLXOCurrentWritingmodeAttrInterface {
    using TLXOCurrentWritingmodeAttrInterface::TLXOCurrentWritingmodeAttrInterface;
    using TLXOSelectedTextAttrInterface::Record;
};

TEST_F(CursorAttrsTest, WritingModeCharacterCommandsCheckTheirCodeField) {
    TParagraph* p = Add(u"ab");
    Caret(p, 0);
    // The recorder belongs to the same cursor, so its commands end in the document's writing
    // attributes, which are examined through the owned interface.
    TWritingRecorder recorder(&cursor);
    TLXOOwnedCharAttrInterface* owned = doc.WritingAttributes();
    const TLXOCharAttrEntry start =
        MakeEntry({{AttrCode::CharFontSize, 1000}, {AttrCode::CharColor, 2}});
    // The three numbers change their role with the opcode: value is the new value or the step,
    // value2 the bits or the lower limit, and code is for some opcodes not an attribute code at
    // all.
    struct Case {
        const char* title;
        TLXOAttrOpcode opcode;
        int32_t code;
        int32_t value;
        int32_t value2;
        TLXOCharAttrEntry expected;
    };
    // Examples: a step of -2000 from 1000 falls below the limit 600 and gives 600; a step of 65000
    // would give 66000 and is cut to 65535. Clearing bit 2 of colour 2 leaves a present slot with
    // 0. An unsuitable code or a value of 65536 leaves the entry as it was.
    const Case cases[] = {
        {"set", TLXOAttrOpcode::CharSetSlot, AttrCode::CharFont, 4, 0,
         MakeEntry(
             {{AttrCode::CharFont, 4}, {AttrCode::CharFontSize, 1000}, {AttrCode::CharColor, 2}})},
        {"set beyond a slot", TLXOAttrOpcode::CharSetSlot, AttrCode::CharFont, 65536, 0, start},
        {"set a paragraph code", TLXOAttrOpcode::CharSetSlot, 17, 4, 0, start},
        {"bits on", TLXOAttrOpcode::CharSetBits, AttrCode::CharStyleON, 0, kBold,
         MakeEntry({{AttrCode::CharFontSize, 1000},
                    {AttrCode::CharStyleMask, kBold},
                    {AttrCode::CharStyleON, kBold},
                    {AttrCode::CharColor, 2}})},
        // CharStyleMask is marked present whatever the code.
        {"bits off", TLXOAttrOpcode::CharClearBits, AttrCode::CharColor, 0, 2,
         MakeEntry({{AttrCode::CharFontSize, 1000},
                    {AttrCode::CharStyleMask, 0},
                    {AttrCode::CharColor, 0}})},
        {"remove", TLXOAttrOpcode::CharRemoveSlot, AttrCode::CharColor, 0, 0,
         MakeEntry({{AttrCode::CharFontSize, 1000}})},
        {"remove code 0", TLXOAttrOpcode::CharRemoveSlot, 0, 0, 0, start},
        {"step", TLXOAttrOpcode::CharIncSlot, AttrCode::CharFontSize, 250, 0,
         MakeEntry({{AttrCode::CharFontSize, 1250}, {AttrCode::CharColor, 2}})},
        {"step to the minimum", TLXOAttrOpcode::CharIncSlot, AttrCode::CharFontSize, -2000, 600,
         MakeEntry({{AttrCode::CharFontSize, 600}, {AttrCode::CharColor, 2}})},
        {"step capped", TLXOAttrOpcode::CharIncSlot, AttrCode::CharFontSize, 65000, 0,
         MakeEntry({{AttrCode::CharFontSize, 65535}, {AttrCode::CharColor, 2}})},
        {"clear, code field 99", TLXOAttrOpcode::CharClearAll, 99, 0, 0, TLXOCharAttrEntry{}},
        {"delete character codes, code field 0", TLXOAttrOpcode::DeleteCharCodes, 0, 0, 0,
         TLXOCharAttrEntry{}},
        {"style bits with the on bits in the code field", TLXOAttrOpcode::CharStyleBits, 0, kItalic,
         0,
         MakeEntry({{AttrCode::CharFontSize, 1000},
                    {AttrCode::CharStyleMask, kItalic},
                    {AttrCode::CharStyleON, 0},
                    {AttrCode::CharColor, 2}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // The recorder and the attributes are shared by all cases, so each starts again from the
        // same entry.
        owned->SetEntry(start);
        recorder.Record(static_cast<uint8_t>(c.opcode), c.code, c.value, c.value2);
        // In writing mode a recorded command outside an update is carried out at once and leaves
        // nothing in the list.
        EXPECT_TRUE(recorder.Commands().empty());
        EXPECT_TRUE(owned->Entry().SameAttrs(c.expected));
    }
    EXPECT_EQ(p->WordAt(0), 0u);
}

TEST_F(CursorAttrsTest, WritingModeParagraphCommandsChangeTheCaretParagraph) {
    TParagraph* p = Add(u"ab");
    TParagraph* q = Add(u"cd");
    Caret(p, 1);
    TLXOCurrentWritingmodeAttrInterface* writing = cursor.WritingAttrs();
    const int32_t undo = UndoCount();
    // The update mixes both kinds of command: the paragraph attribute goes to the caret's
    // paragraph, and the size goes to the writing attributes. Together they add one undo step.
    writing->BeginUpdate();
    writing->SetParAttr(AttrCode::SpaceBefore, 500);
    writing->SetAttr(AttrCode::CharFontSize, 800);
    writing->EndUpdate();
    EXPECT_EQ(p->GetAttr(AttrCode::SpaceBefore, 0), 500);
    EXPECT_EQ(q->GetAttr(AttrCode::SpaceBefore, 0), 0);
    EXPECT_EQ(UndoCount(), undo + 1);
    int32_t value = 0;
    ASSERT_TRUE(writing->ReadAttrs(true));
    ASSERT_TRUE(writing->GetParAttr(AttrCode::SpaceBefore, value));
    EXPECT_EQ(value, 500);
    // The value set on the paragraph itself also satisfies the inherited lookup.
    ASSERT_TRUE(writing->GetInheritedParAttr(AttrCode::SpaceBefore, value));
    EXPECT_EQ(value, 500);
    doc.Undo();
    EXPECT_FALSE(p->FindAttr(AttrCode::SpaceBefore, value));
    // One paragraph is read here, so no tabs can differ.
    EXPECT_EQ(writing->DifferingTabCount(), 0);
    // The caret moved: the next paragraph's attributes are read.
    q->SetAttr(AttrCode::SpaceBefore, 70);
    // Unlike a reading of selected text, which is kept until marked, this one is renewed when the
    // caret has changed paragraph, with no call of ReadAttrs in between.
    Caret(q, 0);
    ASSERT_TRUE(writing->GetParAttr(AttrCode::SpaceBefore, value));
    EXPECT_EQ(value, 70);
}

TEST_F(CursorAttrsTest, ReadCPAttrCopiesTheCaretCharacter) {
    TParagraph* p = Add(u"abc");
    // Two sizes make it visible which character was read: 1000 belongs to the first, 1600 to the
    // two after it.
    Format(p, 0, 1, MakeEntry({{AttrCode::CharFontSize, 1000}}));
    Format(p, 1, 3, MakeEntry({{AttrCode::CharFontSize, 1600}}));
    TLXOOwnedCharAttrInterface* writing = doc.WritingAttributes();
    engine.Codes.clear();
    Caret(p, 0);
    cursor.ReadCPAttr();
    EXPECT_TRUE(writing->Entry().SameAttrs(MakeEntry({{AttrCode::CharFontSize, 1000}})));
    Caret(p, 3);  // at the end: the last character
    cursor.ReadCPAttr();
    EXPECT_TRUE(writing->Entry().SameAttrs(MakeEntry({{AttrCode::CharFontSize, 1600}})));
    // Taking over the attributes at the caret is no change to the text, so 1006 must not appear.
    EXPECT_EQ(Count(1006), 0);

    cursor.FreezeCPAttr(true);
    // Emptied by hand, so that a copy made in spite of the freeze would show up as a filled entry.
    writing->SetEntry(TLXOCharAttrEntry{});
    cursor.ReadCPAttr();
    EXPECT_EQ(writing->Entry().Mask, 0);
    cursor.FreezeCPAttr(false);
    // A second, separate switch with the same effect. The freeze is lifted first, so the next
    // refusal comes from this switch, and with both off the copy works again.
    cursor.KeepWritingAttr = true;
    cursor.ReadCPAttr();
    EXPECT_EQ(writing->Entry().Mask, 0);
    cursor.KeepWritingAttr = false;
    cursor.ReadCPAttr();
    EXPECT_TRUE(writing->Entry().SameAttrs(MakeEntry({{AttrCode::CharFontSize, 1600}})));

    // An empty paragraph gives its end word.
    TParagraph* empty = Add(u"");
    empty->SetParEndWord(
        static_cast<uint32_t>(props.AttrCache().AddEntry(MakeEntry({{AttrCode::CharColor, 6}}))));
    Caret(empty, 0);
    cursor.ReadCPAttr();
    EXPECT_TRUE(writing->Entry().SameAttrs(MakeEntry({{AttrCode::CharColor, 6}})));
}

TEST_F(CursorAttrsTest, ReadCPAttrInAnEmptyPairTakesTheOpeningObject) {
    TParagraph* p = Add(u"ab");
    const uint32_t bold = static_cast<uint32_t>(props.AttrCache().AddEntry(
        MakeEntry({{AttrCode::CharStyleMask, kBold}, {AttrCode::CharStyleON, kBold}})));
    // Builds "a", opening, closing, "b". The opening object is bold and the closing one has index
    // 0, so the result tells which of the two was read. The caret at 2 stands between them, with
    // the closing object right at it.
    ASSERT_NE(p->InsertNewObject(1, TLXOTextObjType::lxoobjHyperlink, bold, false, true), nullptr);
    ASSERT_NE(p->InsertNewObject(2, TLXOTextObjType::lxoobjHyperlink, 0, true, true), nullptr);
    Caret(p, 2);
    cursor.ReadCPAttr();
    EXPECT_TRUE(doc.WritingAttributes()->Entry().SameAttrs(
        MakeEntry({{AttrCode::CharStyleMask, kBold}, {AttrCode::CharStyleON, kBold}})));
}

TEST_F(CursorAttrsTest, BorderContinuationCounterKeepsTheBoxOnSplit) {
    TParagraph* p = Add(u"ab");
    p->SetAttr(AttrCode::BorderFlags, 0xF);
    // Splitting at 2, the end of "ab", makes a new empty paragraph, which by default does not take
    // over the border flags.
    TParagraph* plain = p->SplitAt(2, false);
    int32_t value = 0;
    EXPECT_FALSE(plain->FindAttr(AttrCode::BorderFlags, value));
    // While the counter is above 0, the paragraph made by a split gets the flags too, here 0xF =
    // 15. The same paragraph is split again, so the counter is the only difference.
    cursor.WritingAttrs()->ContinueBorderCount = 1;
    TParagraph* boxed = p->SplitAt(2, false);
    ASSERT_TRUE(boxed->FindAttr(AttrCode::BorderFlags, value));
    EXPECT_EQ(value, 15);
    // Brings the counter back to 0, so that later splits would drop the border again.
    cursor.WritingAttrs()->ContinueBorderCount = 0;
}

}  // namespace
}  // namespace cursorattrs_test
}  // namespace richtext
