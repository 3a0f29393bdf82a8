// Paragraph text, attribute-word and object primitives.
#include "richtext/model/paragraph.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "richtext/model/cursor.h"
#include "richtext/model/tests/attr_doubles.h"
#include "richtext/model/tests/test_engine.h"

namespace richtext {
namespace paragraph_test {
namespace {

using testing::TTestDocument;
using testing::TTestProps;

class ParagraphTest : public ::testing::Test {
  protected:
    ParagraphTest() : cursor(&doc) {
        doc.CursorObj = &cursor;
        doc.SetProps(&props);
    }
    TTestProps props;
    TTestDocument doc;
    TLXORTFDataCursor cursor;
    TLXORTFDataBlock block{&doc};
};

// Takes the length from Count() and not from the terminating zero, so a comparison also fails when
// the stored count is wrong.
std::u16string TextOf(const TParagraph& p) {
    return std::u16string(p.Text(), static_cast<size_t>(p.Count()));
}

// Ids come from a counter shared by all paragraphs, so the test compares them with each other and
// not with fixed numbers. The paragraph built from the block alone still ends up with the
// document's props. State bits outside the range, such as 40, read as not set.
TEST_F(ParagraphTest, NewParagraphHasNextIdAndChangedState) {
    TParagraph first(&block);
    TParagraph second(&props, &block);
    EXPECT_EQ(second.ID(), first.ID() + 1);
    EXPECT_EQ(TParagraph::LastID(), second.ID());
    EXPECT_EQ(second.Props(), &props);
    EXPECT_EQ(first.Props(), &props);
    for (int bit = 0; bit < 40; ++bit) EXPECT_EQ(second.HasState(bit), bit == 4 || bit == 5) << bit;
    EXPECT_EQ(second.Count(), 0);
    EXPECT_EQ(second.Capacity(), 0);
    EXPECT_FALSE(second.HasState(40));
}

// The position equal to Count() answers 13 for the paragraph mark, and positions outside the text
// answer 0. A wide character is cut to its low byte, so 0x4142 reads as 0x42.
TEST_F(ParagraphTest, CharAtAnswersParagraphMarkAndLowByte) {
    TParagraph p(&block);
    p.SetText(u"A\u4142c", 0);
    struct Case {
        int32_t pos;
        uint8_t expected;
    };
    const Case kCases[] = {{0, 'A'}, {1, 0x42}, {2, 'c'}, {3, 13}, {-1, 0}, {4, 0}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.pos);
        EXPECT_EQ(p.CharAt(c.pos), c.expected);
    }
}

// Three characters go in and two are kept. The capacity of 4 equals the three given characters
// plus one for the terminator, so it isn't reduced for the dropped carriage return.
TEST_F(ParagraphTest, SetTextDropsCarriageReturnsAndSizesCapacity) {
    TParagraph p(&block);
    p.SetText(u"a\rb", 7);
    EXPECT_EQ(TextOf(p), u"ab");
    EXPECT_EQ(p.Capacity(), 4);
    EXPECT_EQ(p.WordAt(0), 7u);
    EXPECT_EQ(p.WordAt(1), 7u);
    EXPECT_EQ(p.Text()[2], 0);
}

// An insertion can change the words around it, so spelling results next to it no longer hold. The
// optional hyphen bit is no spelling result and has to survive. The return value is the position
// after the inserted text: 3 + 2 = 5 for the first call.
TEST_F(ParagraphTest, InsertTextClearsCheckMarksAroundAndKeepsGivenWord) {
    TParagraph p(&block);
    const uint32_t marked = 5 | kAttrWordSpellChecked | kAttrWordMisspelled | kAttrWordSecondMark |
                            kAttrWordOptionalHyphen;
    p.SetText(u"abcdef", marked);
    // The new word carries a misspelled mark itself, which shows that the clearing touches the old
    // neighbours only and not the inserted characters.
    const uint32_t newWord = 9 | kAttrWordMisspelled;
    EXPECT_EQ(p.InsertText(3, u"XY", newWord), 5);
    EXPECT_EQ(TextOf(p), u"abcXYdef");
    const uint32_t cleared = 5 | kAttrWordOptionalHyphen;
    // The marks go from the characters at 2, 3 and 4 before the insertion.
    const uint32_t expected[] = {marked,  marked,  cleared, newWord,
                                 newWord, cleared, cleared, marked};
    // After the insertion the cleared characters "c", "d" and "e" stand at 2, 5 and 6, while "a",
    // "b" and "f" keep their full word.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(p.WordAt(i), expected[i]) << i;
    EXPECT_TRUE(p.HasState(kParChanged));
    EXPECT_TRUE(p.HasState(kParLinesOutdated));
    // Positions are clamped to the text.
    EXPECT_EQ(p.InsertText(100, u"!", 1), 9);
    // A negative position becomes 0, so the result is 1, just as 100 became the end of the eight
    // characters and gave 9.
    EXPECT_EQ(p.InsertText(-5, u"<", 1), 1);
    EXPECT_EQ(TextOf(p), u"<abcXYdef!");
    EXPECT_EQ(p.Text()[p.Count()], 0);
}

// Recording depends on the document's Undo switch at the time of the edit. A paragraph without a
// block has no way to a document, so its insertion adds no call even while Undo is on.
TEST_F(ParagraphTest, InsertTextRecordsUndoOnlyWhenTheDocumentRecords) {
    TParagraph p(&block);
    p.InsertText(0, u"a", 0);
    EXPECT_TRUE(doc.UndoCalls.empty());
    doc.Undo = true;
    p.InsertText(0, u"b", 0);
    ASSERT_EQ(doc.UndoCalls.size(), 1u);
    EXPECT_EQ(doc.UndoCalls[0].Element, &p);
    EXPECT_EQ(doc.UndoCalls[0].Kind, 2);
    TParagraph loose(&props, nullptr);
    loose.InsertText(0, u"c", 0);
    EXPECT_EQ(doc.UndoCalls.size(), 1u);
}

// GrowCapacity adds one entry for the terminator, so 10 gives 11, and a smaller request leaves the
// arrays as they are. Only TrimCapacity shrinks them, here to two characters plus the terminator.
TEST_F(ParagraphTest, CapacityGrowsExactlyAndNewWordsRepeatTheLastCharacter) {
    TParagraph p(&block);
    p.SetText(u"ab", 3);
    p.GrowCapacity(10);
    EXPECT_EQ(p.Capacity(), 11);
    EXPECT_EQ(p.Words()[2], 0u);  // the entry after the last character
    for (size_t i = 3; i < 11; ++i) EXPECT_EQ(p.Words()[i], 3u) << i;
    p.GrowCapacity(5);
    EXPECT_EQ(p.Capacity(), 11);
    p.TrimCapacity();
    EXPECT_EQ(p.Capacity(), 3);
    p.AppendChar(u'c', 4);
    EXPECT_EQ(p.Capacity(), 9);  // room for count + 6
    EXPECT_EQ(TextOf(p), u"abc");
    EXPECT_EQ(p.WordAt(2), 4u);
}

// The setting is read when words are needed: SetText drops the given 5 while it is on, and
// EnsureCharAttrs succeeds on the same paragraph once it is off.
TEST_F(ParagraphTest, RunsWithoutAttributeWordsWhenThePropertiesSaySo) {
    props.NoCharAttrs = true;
    TParagraph p(&block);
    p.SetText(u"abc", 5);
    EXPECT_FALSE(p.HasCharAttrs());
    EXPECT_EQ(p.WordAt(0), 0u);
    EXPECT_FALSE(p.EnsureCharAttrs());
    props.NoCharAttrs = false;
    EXPECT_TRUE(p.EnsureCharAttrs());
    EXPECT_TRUE(p.HasCharAttrs());
}

// Deleting 2 to 4 leaves the marker at 1 alone, pulls the one at 3 back to the cut at 2 and shifts
// the one at 7 to 7 - 3 = 4. The marker of the other paragraph stays at 7. A start at the end of
// the text or a count of zero deletes nothing and answers false.
TEST_F(ParagraphTest, DeleteCharsMovesMarkersOfThisParagraph) {
    TParagraph p(&block);
    TParagraph other(&block);
    p.SetText(u"0123456789", 0);
    cursor.Markers = {{&block, &p, 1}, {&block, &p, 3}, {&block, &p, 7}, {&block, &other, 7}};
    cursor.MarkerTop = 4;
    // The markers were put into the cursor directly, so the paragraph has to be told by hand that
    // some point into it.
    p.State().Include(kParHasMarkers);
    EXPECT_TRUE(p.DeleteChars(2, 3));
    EXPECT_EQ(TextOf(p), u"0156789");
    EXPECT_EQ(cursor.Markers[0].Pos, 1);
    EXPECT_EQ(cursor.Markers[1].Pos, 2);
    EXPECT_EQ(cursor.Markers[2].Pos, 4);
    EXPECT_EQ(cursor.Markers[3].Pos, 7);
    EXPECT_TRUE(p.HasState(kParHasMarkers));
    EXPECT_FALSE(p.DeleteChars(7, 1));
    EXPECT_FALSE(p.DeleteChars(0, 0));
    // A run reaching past the end is cut at the end.
    EXPECT_TRUE(p.DeleteChars(5, 100));
    EXPECT_EQ(TextOf(p), u"01567");
}

// Each change starts from "abcdef" with markers at 1, 4 and 6. A marker past the new length moves
// to that length, and one inside stays: "abcd" keeps 4 and brings 6 back to 4, while an empty text
// sends all three to 0.
TEST_F(ParagraphTest, MarkersBeyondTheNewTextMoveToItsEnd) {
    struct Case {
        const char* what;
        std::function<void(TParagraph&)> change;
        std::vector<int32_t> positions;
    };
    const Case kCases[] = {
        {"SetText", [](TParagraph& p) { p.SetText(u"abc", 0); }, {1, 3, 3}},
        {"SetTextKeepAttr", [](TParagraph& p) { p.SetTextKeepAttr(u"abcd"); }, {1, 4, 4}},
        {"ClearText", [](TParagraph& p) { p.ClearText(false); }, {0, 0, 0}},
        {"TakeLastChar", [](TParagraph& p) { p.TakeLastChar(true, u'?'); }, {1, 4, 5}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        TParagraph p(&block);
        p.SetText(u"abcdef", 0);
        cursor.Markers = {{&block, &p, 1}, {&block, &p, 4}, {&block, &p, 6}};
        cursor.MarkerTop = 3;
        p.State().Include(kParHasMarkers);
        c.change(p);
        std::vector<int32_t> positions;
        for (const TLXOTextMarker& m : cursor.Markers) positions.push_back(m.Pos);
        EXPECT_EQ(positions, c.positions);
        // The markers still point at p, which ends with this pass of the loop, so the cursor's
        // count of live markers goes back to zero first.
        cursor.MarkerTop = 0;
    }
}

// Only the three spelling marks go at the cut. The rest of the word, here the value 1, has to stay
// on each character.
TEST_F(ParagraphTest, DeleteCharsClearsTheSpellMarksAtTheCut) {
    constexpr uint32_t kMarks = kAttrWordSpellChecked | kAttrWordMisspelled | kAttrWordSecondMark;
    TParagraph p(&block);
    p.SetText(u"abcdef", kMarks | 1);
    ASSERT_TRUE(p.DeleteChars(2, 2));
    EXPECT_EQ(TextOf(p), u"abef");
    // "b" and "e" meet at the cut; "a" and "f" keep their marks.
    const uint32_t expected[] = {kMarks | 1, 1, 1, kMarks | 1};
    for (int32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(p.WordAt(i), expected[i]);
    }
}

// A marker may point at a paragraph nested at any depth, so freeing or removing a subtree must
// redirect the markers of its descendants too. Otherwise the cursor would keep pointers to deleted
// paragraphs.
TEST_F(ParagraphTest, MarkersInsideChildrenMoveAsTheParagraphsMarkersDo) {
    TParagraph* first = new TParagraph(&props, &block);
    TParagraph* parent = new TParagraph(&props, &block);
    TParagraph* after = new TParagraph(&props, &block);
    block.FirstPar = first;
    first->LinkNext(parent);
    parent->LinkNext(after);
    TParagraph* child = parent->AppendChild(nullptr);
    TParagraph* grandchild = child->AppendChild(nullptr);
    grandchild->SetText(u"xyz", 0);
    cursor.Markers = {{&block, child, 0}, {&block, grandchild, 2}};
    cursor.MarkerTop = 2;
    // Freeing the children brings their markers to the paragraph's end.
    parent->SetText(u"ab", 0);
    // The child's marker stood at 0 and still lands at 2, the length of "ab": the position inside
    // the child is not carried over.
    parent->LinkFirstChild(nullptr);
    EXPECT_EQ(cursor.Markers[0].Par, parent);
    EXPECT_EQ(cursor.Markers[0].Pos, 2);
    EXPECT_EQ(cursor.Markers[1].Par, parent);
    EXPECT_TRUE(parent->HasState(kParHasMarkers));
    // Removing a paragraph takes the markers of its subtree past it.
    child = parent->AppendChild(nullptr);
    cursor.Markers = {{&block, child, 0}, {&block, parent, 1}};
    // Unlink hands back the paragraph taken out of the chain, and the caller deletes it. Both
    // markers must by then point at the next paragraph, at its start.
    delete parent->Unlink();
    EXPECT_EQ(cursor.Markers[0].Par, after);
    EXPECT_EQ(cursor.Markers[1].Par, after);
    EXPECT_EQ(cursor.Markers[1].Pos, 0);
    EXPECT_TRUE(after->HasState(kParHasMarkers));
    // The markers point at a paragraph the block is about to give up, so they are dropped before
    // the block is cleared.
    cursor.MarkerTop = 0;
    block.Clear(true);
}

// A marker exactly at the insertion place moves behind the new text, from 2 to 2 + 3 = 5, while
// one before it stays. With the marker count at zero, the next insertion finds none for this
// paragraph and takes the state bit back.
TEST_F(ParagraphTest, InsertTextMovesMarkersAndForgetsWhenNonePointHere) {
    TParagraph p(&block);
    p.SetText(u"abcd", 0);
    cursor.Markers = {{&block, &p, 1}, {&block, &p, 2}};
    cursor.MarkerTop = 2;
    p.State().Include(kParHasMarkers);
    p.InsertText(2, u"xyz", 0);
    EXPECT_EQ(cursor.Markers[0].Pos, 1);
    EXPECT_EQ(cursor.Markers[1].Pos, 5);
    cursor.MarkerTop = 0;
    p.InsertText(0, u"-", 0);
    EXPECT_FALSE(p.HasState(kParHasMarkers));
}

// Deleting one character corrects the line records in place: the first line shrinks from 3 to 2
// characters and the second starts at 2 instead of 3. The two state bits are cleared beforehand to
// show that this path doesn't set them again.
TEST_F(ParagraphTest, DeleteCharKeepsLineRecordsInStep) {
    TParagraph p(&block);
    p.SetText(u"abcdef", 0);
    p.Lines() = {TLXOParLine{0, 3}, TLXOParLine{3, 3}};
    p.State().Exclude(kParChanged);
    p.State().Exclude(kParLinesOutdated);
    EXPECT_FALSE(p.DeleteChar(6));
    EXPECT_FALSE(p.DeleteChar(-1));
    EXPECT_TRUE(p.DeleteChar(1));
    EXPECT_EQ(TextOf(p), u"acdef");
    EXPECT_EQ(p.Lines()[0].CharCount, 2);
    EXPECT_EQ(p.Lines()[1].StartPos, 2);
    EXPECT_EQ(p.Lines()[1].CharCount, 3);
    EXPECT_FALSE(p.HasState(kParChanged));
    EXPECT_FALSE(p.HasState(kParLinesOutdated));
}

// Characters refer to objects by number, so freeing the first object leaves its slot in the list
// and the second keeps its number. Only when the last reference goes are both arrays dropped.
TEST_F(ParagraphTest, DeletingTheLastReferenceFreesTheObjectAndDropsTheArrays) {
    TParagraph p(&block);
    p.SetText(u"ab", 0);
    std::vector<TLXOTextObj*> freed;
    TLXOTextObj* first = p.InsertNewObject(1, TLXOTextObjType::lxoobjBookmark, 0, false, true);
    TLXOTextObj* second = p.InsertNewObject(3, TLXOTextObjType::lxoobjBookmark, 0, true, true);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    first->OnDestroy = [&](TLXOTextObj* o) { freed.push_back(o); };
    second->OnDestroy = [&](TLXOTextObj* o) { freed.push_back(o); };
    EXPECT_TRUE(first->HasMode(TLXOTextObjMode::lxomOpening));
    EXPECT_TRUE(second->HasMode(TLXOTextObjMode::lxomClosing));
    // The literal is split because a hex escape takes every hex digit that follows, so "\x01b"
    // would be read as the single character 0x1B.
    EXPECT_EQ(TextOf(p), std::u16string(u"a\x01"
                                        u"b\x01"));
    EXPECT_EQ(p.ObjectAt(1), first);
    EXPECT_EQ(p.ObjectAt(3), second);
    EXPECT_EQ(p.IndexOfObject(second), 3);
    EXPECT_TRUE(p.DeleteChar(1));
    ASSERT_EQ(freed.size(), 1u);
    EXPECT_EQ(freed[0], first);
    EXPECT_EQ(p.ObjectAt(2), second);
    EXPECT_EQ(p.TextObjects().size(), 2u);
    EXPECT_EQ(doc.DeletedObjects.size(), 1u);
    EXPECT_TRUE(p.DeleteChar(2));
    EXPECT_EQ(freed.size(), 2u);
    EXPECT_TRUE(p.TextObjects().empty());
    EXPECT_TRUE(p.ObjectNumbers().empty());
}

// A trailing object is never taken as a character: the fallback comes back and the count stays at
// 3, though removal was asked for. An empty paragraph also answers the fallback. With false the
// last character is only read.
TEST_F(ParagraphTest, TakeLastCharLeavesATrailingObject) {
    TParagraph p(&block);
    p.SetText(u"ab", 0);
    p.AppendObject(new TLXOTextObj(), 0);
    EXPECT_EQ(p.TakeLastChar(true, u'?'), u'?');
    EXPECT_EQ(p.Count(), 3);
    TParagraph q(&block);
    EXPECT_EQ(q.TakeLastChar(true, u'?'), u'?');
    q.SetText(u"xy", 0);
    EXPECT_EQ(q.TakeLastChar(false, u'?'), u'y');
    EXPECT_EQ(q.Count(), 2);
    EXPECT_EQ(q.TakeLastChar(true, u'?'), u'y');
    EXPECT_EQ(TextOf(q), u"x");
}

TEST_F(ParagraphTest, TextMatchesAtComparesWhole16BitCharacters) {
    TParagraph p(&block);
    p.SetText(u"Hello \u0141\u0161", 0);
    struct Case {
        int32_t pos;
        const char* text;
        bool caseSensitive;
        bool expected;
    };
    // The text has eight characters, so "xx" at 7 reaches past its end. An empty search text
    // doesn't match, even at a valid position.
    const Case kCases[] = {
        {0, "Hello", true, true}, {0, "hello", true, false}, {0, "hELLO", false, true},
        {6, "A", false, false},  // 0x141 has the low byte of "A"
        {7, "a", false, false},  // 0x161 has the low byte of "a"
        {6, "A", true, false},    {4, "o ", false, true},    {7, "xx", false, false},
        {0, "", false, false},    {-1, "H", false, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(c.pos));
        EXPECT_EQ(p.TextMatchesAt(c.pos, c.text, c.caseSensitive), c.expected);
    }
}

// When every number is taken, an insertion must change nothing: the text stays, the object gets no
// paragraph, and the caller still owns it.
TEST_F(ParagraphTest, MoreObjectsThanObjectNumbersAddressAreRefused) {
    TParagraph p(&block);
    p.SetText(u"ab", 0);
    auto* holder = new TLXOTextObj();
    p.TextObjects().assign(TParagraph::kMaxObjectNumber, holder);
    EXPECT_EQ(p.InsertNewObject(1, TLXOTextObjType::lxoobjCustom, 0, false, false), nullptr);
    auto* own = new TLXOTextObj();
    EXPECT_EQ(p.InsertObject(1, own, 1, 0), -1);
    EXPECT_EQ(own->Paragraph(), nullptr);
    EXPECT_EQ(TextOf(p), u"ab");
    EXPECT_EQ(p.TextObjects().size(), static_cast<size_t>(TParagraph::kMaxObjectNumber));
    // A free slot below the limit is still used.
    p.TextObjects()[100] = nullptr;
    EXPECT_EQ(p.InsertObject(1, own, 1, 0), 2);
    // Numbers start at 1, so the object in slot 100 is referred to as 101.
    EXPECT_EQ(p.ObjRefAt(1), 101);
    p.TextObjects()[100] = nullptr;
    // One holder fills nearly all slots, so they are emptied before the paragraph goes away. The
    // test then deletes the holder and its own object once each.
    for (auto*& o : p.TextObjects()) o = nullptr;
    own->SetParagraph(nullptr);
    delete own;
    delete holder;
}

// Blanks and tabs count as empty only when the second argument allows them, and they are no
// content for HasContent. An object counts as content unless its type is in the given set, so the
// same hyperlink gives false with links and true with an empty set.
TEST_F(ParagraphTest, ObjectQueriesAndContentTests) {
    TParagraph p(&block);
    p.SetText(u" \t", 0);
    TLXOTextObjTypes links{TLXOTextObjType::lxoobjHyperlink};
    EXPECT_TRUE(p.IsEmptyExcept(links, true, false));
    EXPECT_FALSE(p.IsEmptyExcept(links, false, false));
    EXPECT_FALSE(p.HasContent(links, false));
    TLXOTextObj* link = p.InsertNewObject(0, TLXOTextObjType::lxoobjHyperlink, 0, false, true);
    EXPECT_TRUE(p.HasTextObjects(true, {}));
    EXPECT_TRUE(p.HasTextObjects(false, links));
    EXPECT_FALSE(p.HasTextObjects(false, {TLXOTextObjType::lxoobjImage}));
    EXPECT_TRUE(p.IsEmptyExcept(links, true, false));
    EXPECT_FALSE(p.IsEmptyExcept(links, false, true));  // only closing objects allowed
    EXPECT_FALSE(p.HasContent(links, false));
    EXPECT_TRUE(p.HasContent({}, false));
    EXPECT_TRUE(p.HasObjectAt(0));
    EXPECT_FALSE(p.HasObjectAt(1));
    EXPECT_EQ(p.GetObjectByNumber(1), link);
    // Zero is the number for "no object", and 2 lies past the single object, so both answer null.
    EXPECT_EQ(p.GetObjectByNumber(0), nullptr);
    EXPECT_EQ(p.GetObjectByNumber(2), nullptr);
    // The placeholder character of the hyperlink is left out of the plain text.
    EXPECT_EQ(p.GetPlainText(), u" \t");
    p.ClearText(false);
    EXPECT_EQ(p.Count(), 0);
    EXPECT_TRUE(p.TextObjects().empty());
}

// Overwriting at 4 replaces "ef" and appends the "Z" that has no character to replace, which gives
// 7. ANSI replacements may be shorter than the run they replace, as "q" for "cd". GetSubText cuts
// the run at the end of the text, and SwapChars ignores a position outside it.
TEST_F(ParagraphTest, OverwriteReplaceAndSubText) {
    TParagraph p(&block);
    p.SetText(u"abcdef", 1);
    EXPECT_EQ(p.OverwriteText(4, u"XYZ", 2), 7);
    EXPECT_EQ(TextOf(p), u"abcdXYZ");
    EXPECT_EQ(p.WordAt(6), 2u);
    p.ReplaceAnsiText(0, 2, "\xE9\xE8");
    EXPECT_EQ(TextOf(p), u"\u00E9\u00E8cdXYZ");
    p.ReplaceAnsiText(2, 2, "q");
    EXPECT_EQ(TextOf(p), u"\u00E9\u00E8qXYZ");
    EXPECT_EQ(p.GetSubText(3, 10), u"XYZ");
    EXPECT_EQ(p.GetSubText(9, 2), u"");
    p.SwapChars(0, 3);
    EXPECT_EQ(TextOf(p), u"X\u00E8q\u00E9YZ");
    p.SwapChars(0, 99);
    EXPECT_EQ(TextOf(p), u"X\u00E8q\u00E9YZ");
}

// Replacing a placeholder in place must also drop its object reference. With the old number left
// behind, an ordinary letter would still answer as an object, and the object would outlive its
// character.
TEST_F(ParagraphTest, ACharacterThatReplacesAPlaceholderIsNoPlaceholder) {
    struct Case {
        const char* what;
        std::function<void(TParagraph&)> replace;
        std::u16string text;
    };
    const Case kCases[] = {
        {"overwritten", [](TParagraph& p) { p.OverwriteText(1, u"X", 5); }, u"aXb\x01"},
        {"overwritten past the end", [](TParagraph& p) { p.OverwriteText(1, u"XYZW", 5); },
         u"aXYZW"},
        {"replaced by as many ANSI characters", [](TParagraph& p) { p.ReplaceAnsiText(1, 1, "Y"); },
         u"aYb\x01"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // The document is shared by all cases, and the check below reads the first recorded
        // deletion, so the record has to start empty.
        doc.DeletedObjects.clear();
        std::vector<TLXOTextObj*> freed;  // before the paragraph, which frees into it
        TParagraph p(&block);
        p.SetText(u"ab", 0);
        TLXOTextObj* first = p.InsertNewObject(1, TLXOTextObjType::lxoobjBookmark, 0, false, true);
        TLXOTextObj* second = p.InsertNewObject(3, TLXOTextObjType::lxoobjBookmark, 0, true, true);
        first->OnDestroy = [&](TLXOTextObj* o) { freed.push_back(o); };
        second->OnDestroy = [&](TLXOTextObj* o) { freed.push_back(o); };
        c.replace(p);
        EXPECT_EQ(TextOf(p), c.text);
        EXPECT_FALSE(p.HasObjectAt(1));
        EXPECT_EQ(p.ObjRefAt(1), 0);
        ASSERT_FALSE(freed.empty());
        EXPECT_EQ(freed[0], first);
        EXPECT_EQ(doc.DeletedObjects.front(), first);
        // The other placeholder keeps its object while its character stays.
        EXPECT_EQ(p.ObjectAt(3), p.Text()[3] == 1 ? second : nullptr);
        EXPECT_EQ(freed.size(), p.Text()[3] == 1 ? 1u : 2u);
    }
}

TEST_F(ParagraphTest, SetTextKeepAttrKeepsObjectsWhereTheirPlaceholdersStay) {
    // SetTextKeepAttr re-sets the characters around objects that stay at
    // their places (a text changed in case, say): objects and their numbers
    // stay.
    TParagraph p(&block);
    p.SetText(u"ab", 3);
    TLXOTextObj* obj = p.InsertNewObject(1, TLXOTextObjType::lxoobjBookmark, 3, false, false);
    p.SetTextKeepAttr(
        u"A\x01"
        u"B");
    EXPECT_EQ(TextOf(p),
              u"A\x01"
              u"B");
    EXPECT_EQ(p.ObjectAt(1), obj);
    // "B" takes the place of "b" at index 2 and keeps its attribute word, as no word is passed in.
    EXPECT_EQ(p.WordAt(2), 3u);
    EXPECT_EQ(p.Capacity(), 4);
}

// Counts the notifications it receives in an integer owned by the test. A clone gets the same
// pointer, so it adds to the same count.
class TCountingAttachment : public TLXOParAttachedObject {
  public:
    explicit TCountingAttachment(uint32_t kind, int* counter)
        : TLXOParAttachedObject(kind), Counter(counter) {}
    void TextChanged() override { ++*Counter; }
    std::unique_ptr<TLXOParAttachedObject> Clone() const override {
        return std::make_unique<TCountingAttachment>(KindID, Counter);
    }
    int* Counter;
};

// A new attachment goes to the head of the list, so kind 7 comes first and the search has to go on
// past it to find the merge data. One insertion notifies each attachment once, which gives 2.
TEST_F(ParagraphTest, AttachedObjectsHearTextChanges) {
    TParagraph p(&block);
    int count = 0;
    p.AddAttachedObject(std::make_unique<TCountingAttachment>(kAttachedMergeData, &count));
    p.AddAttachedObject(std::make_unique<TCountingAttachment>(7, &count));
    EXPECT_EQ(p.AttachedObjects()->KindID, 7u);
    ASSERT_NE(p.FindAttachedObject(kAttachedMergeData), nullptr);
    EXPECT_EQ(p.FindAttachedObject(kAttachedMergeData)->Paragraph, &p);
    EXPECT_EQ(p.FindAttachedObject(5), nullptr);
    p.InsertText(0, u"x", 0);
    EXPECT_EQ(count, 2);
}

TEST_F(ParagraphTest, TestEngineMeasuresWithFixedMetrics) {
    testing::TTestEngine engine;
    TParagraph p(&block);
    p.SetText(u"ab c", 0);
    engine.MeasureParagraph(&block, &p, 0, -1);
    ASSERT_EQ(p.Metrics().size(), static_cast<size_t>(p.Capacity()));
    // 11 points at 96 dpi: em 15, advance of "a" (15 * 5 + 5) / 10 = 8.
    EXPECT_EQ(p.Metrics()[0].Height, 15);
    EXPECT_EQ(p.Metrics()[0].Width, 8);
    EXPECT_EQ(p.Metrics()[0].Ascent, 12);
    EXPECT_EQ(p.EmptyLineHeight, 15);
    // The minimum width is that of the widest word, "ab" with 8 + 8 = 16. The natural width is the
    // whole line with its space, 29.
    EXPECT_EQ(p.MinWidth(), 16);
    EXPECT_EQ(p.NaturalWidth(), 8 + 8 + 5 + 8);
}

}  // namespace
}  // namespace paragraph_test
}  // namespace richtext
