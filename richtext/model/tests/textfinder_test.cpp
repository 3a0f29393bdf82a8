// The text finder: forward and backward search with wildcards, whole words,
// letter case, required attributes and the limit; replacing found text
// with undo and protection; replacing all.
#include "richtext/model/textfinder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "richtext/layout/engine.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/cursor.h"
#include "richtext/model/docprops.h"
#include "richtext/model/tests/doc_doubles.h"
#include "richtext/model/undo.h"

namespace richtext {
namespace textfinder_test {
namespace {

using testing::TEditFixture;

// Finder options of a case.
constexpr int kWords = 1, kCase = 2, kToWordEnd = 4, kToBlank = 8, kStopHash = 16;

// One finder serves a whole test, so options, SearchText and the limit stay as last set until the
// test or the finder changes them. The reference is bound after the TEditFixture base is built,
// when cursor already exists.
struct FinderTest : ::testing::Test, TEditFixture {
    TLXOTextFinder& finder = *cursor.Finder();

    // Paragraphs separated by "|".
    void Fill(const std::u16string& text) {
        size_t from = 0;
        while (true) {
            const size_t bar = text.find(u'|', from);
            // Without a further bar the count is npos minus from, which substr cuts to the end of
            // the text. "|xy" gives an empty paragraph and then "xy".
            Add(text.substr(from, bar - from));
            if (bar == std::u16string::npos) break;
            from = bar + 1;
        }
        cursor.CaretPar = body->FirstPar;
    }
    int32_t Index(const TParagraph* par) const {
        int32_t i = 0;
        for (TParagraph* p = body->FirstPar; p; p = p->NextPar(), ++i)
            if (p == par) return i;
        return -1;
    }
    // Every match of repeated searches as "paragraph:start-end", in order.
    std::string Matches(bool backward, const std::string& text) {
        std::string out;
        // The bound ends a search that keeps finding without moving on; the comparison then fails
        // instead of the test hanging.
        for (int guard = 0; guard < 20; ++guard) {
            const bool found = backward ? finder.FindPrev(text) : finder.FindNext(text);
            if (!found) break;
            if (!out.empty()) out += ' ';
            // MatchPos is the side from which the search came, so a backward match prints the
            // larger position first: "1:3-1" covers characters 1 and 2 of the second paragraph.
            out += std::to_string(Index(finder.MatchPar)) + ':' + std::to_string(finder.MatchPos) +
                   '-' + std::to_string(finder.MatchEndPos);
        }
        return out;
    }
    // Reverses Fill, with a bar in front of each paragraph but the first, so empty paragraphs stay
    // visible.
    std::u16string Dump() const {
        std::u16string out;
        for (TParagraph* p = body->FirstPar; p; p = p->NextPar()) {
            if (p != body->FirstPar) out += u'|';
            out.append(p->Text(), static_cast<size_t>(p->Count()));
        }
        return out;
    }
    // Sets bit 0 in both the mask slot and the ON slot. The number of the cache entry is what
    // SetWordAt stores as a character's attribute word.
    uint32_t BoldWord() {
        TLXOCharAttrEntry e;
        e.SetSlot(AttrCode::CharStyleMask, 1);
        e.SetSlot(AttrCode::CharStyleON, 1);
        return static_cast<uint32_t>(props.AttrCache().AddEntry(e));
    }
};

// The search text is passed as bytes, so "\xe9" stands for one character of the UTF-16 text. An
// empty forward or backward string means that no match is expected.
struct SearchCase {
    const char16_t* text;
    int options;
    const char* search;
    const char* forward;   // matches of FindNext from the start
    const char* backward;  // matches of FindPrev from the end
};

// In the whole-word row "the" also occurs inside "other" at 5 and at the start of "theme" at 10;
// both are dropped. In "a12b a#b axb" the candidate at 5 meets the stop character, so the second
// match is 9-12. Wildcard rows expect nothing from the backward search.
const SearchCase kSearches[] = {
    // Plain text, letter case ignored, adjacent occurrences.
    {u"abab|xAB", 0, "ab", "0:0-2 0:2-4 1:1-3", "1:3-1 0:4-2 0:2-0"},
    {u"abab|xAB", kCase, "AB", "1:1-3", "1:3-1"},
    // Characters above 254 through the Unicode upper-casing.
    {u"x \u00ff|\u0178", 0, "\xff", "0:2-3 1:0-1", "1:1-0 0:3-2"},
    {u"caf\u00e9 CAF\u00c9", 0, "caf\xe9", "0:0-4 0:5-9", "0:9-5 0:4-0"},
    // Whole words: not inside a longer word; a full stop ends a word.
    {u"the other theme. the.", kWords, "the", "0:0-3 0:17-20", "0:20-17 0:3-0"},
    {u"cat scatter cat", 0, "cat", "0:0-3 0:5-8 0:12-15", "0:15-12 0:8-5 0:3-0"},
    // A trailing wildcard: to the paragraph end, the word end, a blank, a
    // stop character; at least one character.
    {u"abcd efg|ab", 0, "ab*", "0:0-8", ""},
    {u"abcd efg|ab", kToWordEnd, "ab*", "0:0-4", ""},
    {u"abcd,efg hi", kToBlank, "ab*", "0:0-8", ""},
    {u"abcd#efg", kStopHash, "ab*", "0:0-4", ""},
    // An inner wildcard: any run, not across a stop character.
    {u"a12b a#b axb", kStopHash, "a*b", "0:0-4 0:9-12", ""},
    {u"a12b", 0, "a*b", "0:0-4", ""},
    {u"a b", kToBlank, "a*b", "", ""},
};

TEST_F(FinderTest, SearchesBothWaysWithTheWildcardRules) {
    for (const SearchCase& c : kSearches) {
        SCOPED_TRACE(c.search);
        // Clear drops the block of the previous case, so body and the cursor's block must point to
        // a new one before Fill.
        doc.Clear(false, false, false);
        body = doc.AddBlock(TLXOPagePropertyKind::lxoIsBody, TLXOPagePropertyRange::lxoraOnAllPages,
                            "");
        cursor.Block = body;
        Fill(c.text);
        // All five options are assigned in each round, otherwise the finder would carry them over
        // from the row before.
        finder.WholeWords = (c.options & kWords) != 0;
        finder.MatchCase = (c.options & kCase) != 0;
        finder.WildcardToWordEnd = (c.options & kToWordEnd) != 0;
        finder.WildcardToBlank = (c.options & kToBlank) != 0;
        finder.StopChar = (c.options & kStopHash) ? u'#' : 0;
        finder.SearchText.clear();
        finder.Reset();
        EXPECT_EQ(Matches(false, c.search), c.forward);
        finder.PrepareBackward();
        EXPECT_EQ(Matches(true, c.search), c.backward);
    }
}

TEST_F(FinderTest, CaseAboveTheCodePageGoesThroughUnicodeUpperCasing) {
    Fill(u"x \u03b1\u03b2\u03b3 \u0444\u044b");
    finder.Reset();
    // Greek and Cyrillic letters do not fit the byte argument, so they go straight into
    // SearchText, and the empty argument of the search keeps them.
    finder.SearchText = u"\u0391\u0392\u0393";
    EXPECT_EQ(Matches(false, ""), "0:2-5");
    finder.Reset();
    finder.SearchText = u"\u0424\u042b";
    EXPECT_EQ(Matches(false, ""), "0:6-8");
    finder.MatchCase = true;
    finder.Reset();
    EXPECT_EQ(Matches(false, ""), "");
}

// The first paragraph has no character to stand at, so the empty match lands at position 0 of
// "xy", with start and end equal.
TEST_F(FinderTest, EmptySearchTextMatchesEmptyAtTheFirstCharacter) {
    Fill(u"|xy");
    finder.Reset();
    ASSERT_TRUE(finder.FindNext(""));
    EXPECT_EQ(finder.MatchPar, body->FirstPar->Next());
    EXPECT_EQ(finder.MatchPos, 0);
    EXPECT_EQ(finder.MatchEndPos, 0);
    finder.PrepareBackward();
    EXPECT_FALSE(finder.FindPrev(""));
}

TEST_F(FinderTest, FindPrevAfterAMatchFindsItAgainFromItsEnd) {
    Fill(u"ab ab ab");
    finder.Reset();
    ASSERT_TRUE(finder.FindNext("ab"));
    // An empty argument repeats the last search text and finds 3-5. FindPrev then goes on from
    // MatchEndPos, here 5, and so returns the same occurrence with its ends swapped before it
    // reaches the one at 0.
    ASSERT_TRUE(finder.FindNext(""));
    EXPECT_EQ(finder.MatchPos, 3);
    ASSERT_TRUE(finder.FindPrev(""));
    EXPECT_EQ(finder.MatchPos, 5);
    EXPECT_EQ(finder.MatchEndPos, 3);
    ASSERT_TRUE(finder.FindPrev(""));
    EXPECT_EQ(finder.MatchEndPos, 0);
    EXPECT_FALSE(finder.FindPrev(""));
    EXPECT_FALSE(finder.Found);
}

TEST_F(FinderTest, LimitEndsAForwardSearch) {
    Fill(u"xx abc abc|abc");
    finder.Reset();
    finder.LimitPar = body->FirstPar;
    // The second occurrence covers 7-10 and ends past 9, so it is rejected; a limit of 10 just
    // admits it. LimitPar outlasts Reset, which keeps the second paragraph out of the later runs
    // too.
    finder.LimitPos = 9;  // inside the second "abc"
    EXPECT_EQ(Matches(false, "abc"), "0:3-6");
    finder.Reset();
    finder.LimitPos = 10;
    EXPECT_EQ(Matches(false, "abc"), "0:3-6 0:7-10");
    // A trailing wildcard's run is not held by the limit.
    finder.Reset();
    // The fixed part "ab" ends at 5, right at the limit, and the run then goes on to 10.
    finder.LimitPos = 5;
    EXPECT_EQ(Matches(false, "ab*"), "0:3-10");
}

TEST_F(FinderTest, RequiredAttributesSkipAnOccurrenceWithAPlainCharacter) {
    Fill(u"word word");
    TParagraph* p = body->FirstPar;
    const uint32_t bold = BoldWord();
    // Character 2 stays plain, so "word" at 0-4 fails although its other three letters are bold.
    for (int32_t i : {0, 1, 3, 5, 6, 7, 8}) p->SetWordAt(i, bold);
    finder.AttrToMatch()->IncludeStyle(0);
    finder.Reset();
    EXPECT_EQ(Matches(false, "word"), "0:5-9");
    finder.PrepareBackward();
    EXPECT_EQ(Matches(true, "word"), "0:9-5");
    // An empty match never carries attributes.
    finder.SearchText.clear();
    finder.Reset();
    EXPECT_FALSE(finder.FindNext(""));
}

// A paragraph end counts as one position: "abc" starts at 0, "de" at 4 and "fgh" at 7. Offset 5 is
// thus character 1 of "de".
TEST_F(FinderTest, PositionsAndLengthsAsBlockOffsets) {
    Fill(u"abc|de|fgh");
    finder.Reset();
    EXPECT_EQ(finder.GetFoundPos(), 0);
    finder.SetSearchStart(5);
    EXPECT_EQ(finder.MatchPar, body->FirstPar->Next());
    EXPECT_EQ(finder.MatchPos, 1);
    ASSERT_TRUE(finder.FindNext("f"));
    EXPECT_EQ(finder.GetFoundPos(), 7);
    EXPECT_EQ(finder.GetFoundLength(), 1);
    EXPECT_EQ(finder.GetFoundPar(), body->FirstPar->Next()->Next());
    // The start moves to offset 1 while the end stays behind "f" at offset 8, which makes the
    // length 7.
    finder.MatchPar = body->FirstPar;
    finder.MatchPos = 1;
    EXPECT_EQ(finder.GetFoundLength(), 7);
    cursor.Block = nullptr;
    EXPECT_EQ(finder.GetFoundPos(), -1);
    EXPECT_EQ(finder.GetFoundPar(), nullptr);
    EXPECT_FALSE(finder.FindNext("a"));
}

TEST_F(FinderTest, ResetPutsACursorWithoutBlockIntoTheBody) {
    Fill(u"abc");
    cursor.Block = nullptr;
    finder.Reset();
    EXPECT_EQ(cursor.GetBlock(), body);
    EXPECT_TRUE(finder.FindNext("b"));
}

TEST_F(FinderTest, ReplaceInsideAParagraphRecordsOneUndoStep) {
    Fill(u"one two one");
    TParagraph* p = body->FirstPar;
    const uint32_t bold = BoldWord();
    p->SetWordAt(4, bold);
    cursor.EndPar = p;
    cursor.EndPos = 11;
    finder.LimitPar = p;
    finder.LimitPos = 10;
    finder.Reset();
    ASSERT_TRUE(finder.FindNext("two"));
    // The new text is three characters longer, so later positions move by 3: the cursor end from
    // 11 to 14, the limit from 10 to 13. The match now ends at 4 + 6 = 10. All inserted characters
    // take the attribute word of the first one replaced.
    finder.ReplaceFound("three!");
    EXPECT_FALSE(finder.ReplaceRefused);
    EXPECT_EQ(Dump(), u"one three! one");
    EXPECT_EQ(p->WordAt(4), bold);
    EXPECT_EQ(p->WordAt(9), bold);
    EXPECT_EQ(cursor.EndPos, 14);
    EXPECT_EQ(finder.LimitPos, 13);
    EXPECT_EQ(finder.MatchEndPos, 10);
    EXPECT_TRUE(p->HasState(kParChanged));
    EXPECT_TRUE(p->HasState(kParLinesOutdated));
    EXPECT_EQ(doc.GetUndoStack()->LevelCount(), 1);
    doc.Undo();
    EXPECT_EQ(Dump(), u"one two one");
}

TEST_F(FinderTest, ReplaceAfterABackwardSearchTakesTheTextOrder) {
    Fill(u"ab cd ab");
    finder.PrepareBackward();
    ASSERT_TRUE(finder.FindPrev("ab"));
    // This match runs from 8 back to 6, so the two positions must be put in order before the text
    // is exchanged. The next FindPrev continues in front of the inserted "X".
    finder.ReplaceFound("X");
    EXPECT_EQ(Dump(), u"ab cd X");
    ASSERT_TRUE(finder.FindPrev(""));
    finder.ReplaceFound("Y");
    EXPECT_EQ(Dump(), u"Y cd X");
}

TEST_F(FinderTest, ProtectedTextRefusesTheReplacement) {
    Fill(u"aXb|cd");
    engine.ProtectedProp = {TProtectPropItem::ppProtected, TProtectPropItem::ppCheckAllText,
                            TProtectPropItem::ppProtectSelectedTextToo};
    // Deleting is forbidden for the letter X alone, and one such character inside the match
    // refuses the whole replacement. The range check keeps positions outside the text from being
    // read.
    engine.OnCheckProtection = [](TLXORTFEngineBasis*, TParagraph* par, int32_t pos,
                                  TLXOProtectedMode& mode, bool) {
        if (pos >= 0 && pos < par->Count() && par->Text()[pos] == u'X')
            mode.Include(TLXOProtectedModeItem::lxoNoDeleteChar);
    };
    finder.Reset();
    ASSERT_TRUE(finder.FindNext("aXb"));
    finder.ReplaceFound("z");
    EXPECT_TRUE(finder.ReplaceRefused);
    EXPECT_EQ(Dump(), u"aXb|cd");
    // Across paragraphs through the cursor's deletion.
    finder.Reset();
    // The match is built by hand, from "X" in the first paragraph to behind "c" in the second.
    finder.SetSearchStart(1);
    finder.MatchEndPar = body->FirstPar->Next();
    finder.MatchEndPos = 1;
    finder.Found = true;
    finder.ReplaceFound("z");
    EXPECT_TRUE(finder.ReplaceRefused);
    EXPECT_EQ(Dump(), u"aXb|cd");
    // Suspended protection lets it through.
    engine.DisableProtection();
    finder.Reset();
    ASSERT_TRUE(finder.FindNext("X"));
    finder.ReplaceFound("z");
    EXPECT_FALSE(finder.ReplaceRefused);
    EXPECT_EQ(Dump(), u"azb|cd");
    engine.EnableProtection();
}

// What goes is "bc", the paragraph end and "de". The rest joins in the first paragraph, and the
// match end moves there, to 1 + 2 = 3.
TEST_F(FinderTest, ReplaceAcrossParagraphsDeletesAndInsertsWithTheFoundAttributes) {
    Fill(u"abc|def");
    TParagraph* first = body->FirstPar;
    const uint32_t bold = BoldWord();
    for (int32_t i = 0; i < 3; ++i) first->SetWordAt(i, bold);
    for (int32_t i = 0; i < 2; ++i) first->Next()->SetWordAt(i, bold);
    finder.Reset();
    finder.MatchPar = first;
    finder.MatchPos = 1;
    finder.MatchEndPar = first->Next();
    finder.MatchEndPos = 2;
    finder.Found = true;
    finder.ReplaceFound("XY");
    EXPECT_FALSE(finder.ReplaceRefused);
    EXPECT_EQ(Dump(), u"aXYf");
    EXPECT_EQ(finder.MatchEndPar, first);
    EXPECT_EQ(finder.MatchEndPos, 3);
    TLXOCharAttrEntry entry;
    props.AttrCache().GetEntry(first->WordAt(1), entry);
    EXPECT_EQ(entry.Slot(AttrCode::CharStyleON) & 1, 1);
    doc.Undo();
    EXPECT_EQ(Dump(), u"abc|def");
}

TEST_F(FinderTest, ReplaceAllContinuesAfterTheInsertedText) {
    Fill(u"banana|a");
    finder.Reset();
    finder.Found = true;
    // The search must go on behind each insertion; looking at the new "aa" again would find
    // another "a" without end.
    EXPECT_EQ(finder.ReplaceAll("a", "aa"), 4);
    EXPECT_EQ(Dump(), u"baanaanaa|aa");
    EXPECT_TRUE(finder.Found);
    // Without a search text nothing is replaced.
    finder.SearchText.clear();
    finder.Reset();
    EXPECT_EQ(finder.ReplaceAll("", "x"), 0);
    EXPECT_EQ(Dump(), u"baanaanaa|aa");
    // A previous search text is used again.
    finder.Reset();
    finder.SearchText = u"aa";
    EXPECT_EQ(finder.ReplaceAll("", "b"), 4);
    EXPECT_EQ(Dump(), u"bbnbnb|b");
}

TEST_F(FinderTest, ReplaceAllSkipsRefusedMatches) {
    Fill(u"a1 a2 a3");
    engine.ProtectedProp = {TProtectPropItem::ppProtected, TProtectPropItem::ppCheckAllText};
    engine.OnCheckProtection = [](TLXORTFEngineBasis*, TParagraph* par, int32_t pos,
                                  TLXOProtectedMode& mode, bool) {
        if (pos >= 0 && pos < par->Count() && par->Text()[pos] == u'2')
            mode.Include(TLXOProtectedModeItem::lxoNoDeleteChar);
    };
    finder.WildcardToBlank = true;
    finder.Reset();
    // Each match runs up to the blank, so "a2" contains the locked character. It is refused and
    // not counted, and the search still has to pass it to reach "a3".
    EXPECT_EQ(finder.ReplaceAll("a*", "b"), 2);
    EXPECT_EQ(Dump(), u"b a2 b");
}

TEST_F(FinderTest, FreedParagraphsLeaveNoMatchOrLimit) {
    Fill(u"abc|def");
    TParagraph* second = body->FirstPar->Next();
    finder.Reset();
    ASSERT_TRUE(finder.FindNext("de"));
    finder.LimitPar = second;
    // The second paragraph holds both the match and the limit. The finder must have let go of it
    // once DeletePar returns, or its pointers would lead to freed memory.
    doc.DisableUndo();
    second->DeletePar();
    doc.EnableUndo();
    EXPECT_EQ(finder.MatchPar, nullptr);
    EXPECT_EQ(finder.MatchEndPar, nullptr);
    EXPECT_EQ(finder.LimitPar, nullptr);
    EXPECT_FALSE(finder.Found);
}

}  // namespace
}  // namespace textfinder_test
}  // namespace richtext
